// Compressed files and cabinets (libmspack): SZDD files ("x.dl_", WINLZ) and
// Microsoft cabinets (MSZIP, or NTCAB for other methods). The Setup API
// functions are also exports of the built-in "setupapi.dll".
#pragma once

#include <string_view>

#include "host/base/types.h"

constexpr UINT FILE_COMPRESSION_NONE = 0;
constexpr UINT FILE_COMPRESSION_WINLZA = 1;
constexpr UINT FILE_COMPRESSION_MSZIP = 2;
constexpr UINT FILE_COMPRESSION_NTCAB = 3;

BOOL SetupGetFileCompressionInfoExW(LPCWSTR sourceFileName, LPWSTR actualSourceFileNameBuffer,
                                    DWORD actualSourceFileNameBufferLen, LPDWORD requiredBufferLen,
                                    LPDWORD sourceFileSize, LPDWORD targetFileSize, UINT* compressionType);
// The actual name comes in a LocalAlloc block the caller frees with LocalFree.
// Returns NO_ERROR or a Windows error code.
DWORD SetupGetFileCompressionInfoW(LPCWSTR sourceFileName, LPWSTR* actualSourceFileName, LPDWORD sourceFileSize,
                                   LPDWORD targetFileSize, UINT* compressionType);
// Expands (or copies) a file; a cabinet gives its first file. With a type of
// FILE_COMPRESSION_NONE the file is copied as it is. Returns NO_ERROR or a Windows error code.
DWORD SetupDecompressOrCopyFileW(LPCWSTR sourceFileName, LPCWSTR targetFileName, UINT* compressionType);

// The name a compressed file expands to: for an SZDD file whose name ends in
// "_" the character its header keeps in place of it, otherwise the name as it
// is (the path is copied). 1, or -1 when the file cannot be read.
INT GetExpandedNameW(LPWSTR source, LPWSTR buffer);

namespace host {

// Extracts every file of a cabinet into a folder (created when missing),
// keeping the folders named in the cabinet. False with the last error set
// (2/3 missing cabinet, 13 not a cabinet, 112 disk full).
bool ExtractCabinet(std::u16string_view cabinet, std::u16string_view destFolder);

}  // namespace host
