// The 64-bit driver helper library of a driver set: its exports and the fixed
// fields of the request block the installer operations hand it. The library
// lies in the spooler's x64 driver folder (<system>\SPOOL\DRIVERS\x64\3\) under
// the name the module information forms from MODULENAME
// (modulenames::kX64DriverHelper). The stand-in tools/standins/x64helper/ is
// built from this header too.
//
// Order of the calls: the block size (kExports[0]), then exports 1, 2, 3, the
// optional 8, then 4, 5, 6, 7, each with the block; every one must answer 0.
#pragma once

#include <cstddef>

#include "host/base/types.h"

namespace x64helper {

inline constexpr int kExportCount = 9;
// E0 to E7 are required, E8 is optional.
inline constexpr const char* kExports[kExportCount] = {
    "DrvHlpGetBlockSize",   // E0: () -> the block size in bytes
    "DrvHlpBegin",          // E1..E8: (block) -> 0 on success
    "DrvHlpReadDriver",
    "DrvHlpCheckDriver",
    "DrvHlpSetupDriver",
    "DrvHlpSetupPrinter",
    "DrvHlpRegister",
    "DrvHlpEnd",
    "DrvHlpUpdateSettings",  // E8
};
inline constexpr int kOptionalExport = 8;
// The order in which the block's exports are called.
inline constexpr int kCallOrder[] = {1, 2, 3, 8, 4, 5, 6, 7};

using BlockSizeFn = DWORD (*)();
using BlockFn = DWORD (*)(BYTE* block);

// The fixed fields of the request block (the library defines the rest).
inline constexpr size_t kReservedOffset = 0;       // 64-bit, 0
inline constexpr size_t kKindOffset = 8;           // 16-bit, 0
inline constexpr size_t kPortFlagOffset = 10;      // 16-bit: 1, 0 for a port name with a backslash
inline constexpr size_t kDriverNameOffset = 540;   // WCHAR[260]
inline constexpr size_t kDirectoryOffset = 2632;   // WCHAR[260]: "<driver directory>\<version>"
inline constexpr size_t kOneOffset = 3164;         // 32-bit, 1
inline constexpr size_t kPrinterOffset = 3168;     // pointer to the printer name, or null
inline constexpr size_t kNameChars = 260;
// The smallest block that holds every fixed field.
inline constexpr size_t kMinimumBlockSize = kPrinterOffset + sizeof(void*);
static_assert(kMinimumBlockSize == 3176);

}  // namespace x64helper
