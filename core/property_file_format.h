// RST_PROP.dat, the saved property table. Little-endian numbers, UTF-16LE texts:
//
//   0      4        file marker 0xD0FFFFF0
//   4      4        format version 0x00010000
//   8      512      product text, 256 units, zero-filled
//   520    4        N, the number of properties
//   524    4104 N   records in ascending name order:
//                     4 record start 0xD0FFFFE0, 2048 name, 2048 value,
//                     4 record end 0xD0FFFFEE (texts zero-filled, 1024 units)
//   +0     4        end marker 0xD0FFFFFF
//   +4     4        checksum: the wrapping 32-bit sum of every byte before it
//
// A file of N properties is 532 + 4104 N bytes long.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/property_store.h"
#include "host/base/types.h"

namespace propfile {

constexpr DWORD kFileMarker = 0xD0FFFFF0u;
constexpr DWORD kFormatVersion = 0x00010000u;
constexpr DWORD kRecordStart = 0xD0FFFFE0u;
constexpr DWORD kRecordEnd = 0xD0FFFFEEu;
constexpr DWORD kEndMarker = 0xD0FFFFFFu;
constexpr size_t kProductUnits = 256;
constexpr size_t kFieldUnits = 1024;
constexpr size_t kHeaderSize = 4 + 4 + kProductUnits * 2 + 4;      // 524
constexpr size_t kRecordSize = 4 + kFieldUnits * 2 * 2 + 4;        // 4104
constexpr size_t kTrailerSize = 8;
constexpr size_t FileSize(size_t count) { return kHeaderSize + kRecordSize * count + kTrailerSize; }
static_assert(FileSize(165) == 677692);

// The wrapping 32-bit sum of the bytes.
DWORD ByteSum(const BYTE* data, size_t size);

// The whole file for a table, its checksum in place.
std::vector<BYTE> Encode(const PropertyTable& table, const WCHAR* productText);

// Compares the saved product text with the current one: 0, or a failure status
// (which the comparison has stored as the error number).
using ProductCheck = std::function<DWORD(const WCHAR* savedProductText)>;

// Reads a whole file into `loaded` (names in `overrides` take the override's
// value). Returns 0, 0x80010006 for a bad marker, version or a file cut short,
// the product check's failure, or 0x80010052 for a wrong checksum; `count` is
// the number of properties the file declares. Never reads outside `data`, and
// never beyond a text field that holds no zero unit.
DWORD Decode(const BYTE* data, size_t size, const ProductCheck& checkProduct, const PropertyTable& overrides,
             PropertyTable& loaded, DWORD& count);

}  // namespace propfile
