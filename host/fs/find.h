// Finding files: FindFirstFileW / FindNextFileW / FindClose with Windows'
// wildcard rules on long names ("*" and "?", "*.*" and a trailing ".*" also
// match names without a dot, case ignored). A folder's entries come sorted by
// their upper-cased names, "." and ".." first in folders other than a root.
#pragma once

#include <string>
#include <string_view>

#include "host/base/types.h"

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using PWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

enum FINDEX_INFO_LEVELS { FindExInfoStandard, FindExInfoBasic, FindExInfoMaxInfoLevel };
enum FINDEX_SEARCH_OPS { FindExSearchNameMatch, FindExSearchLimitToDirectories, FindExSearchLimitToDevices };
constexpr DWORD FIND_FIRST_EX_CASE_SENSITIVE = 0x00000001;
constexpr DWORD FIND_FIRST_EX_LARGE_FETCH = 0x00000002;

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
HANDLE FindFirstFileExW(LPCWSTR fileName, FINDEX_INFO_LEVELS infoLevel, LPVOID findData, FINDEX_SEARCH_OPS searchOp,
                        LPVOID searchFilter, DWORD additionalFlags);
BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE findFile);

namespace host::fs {

// Windows wildcard match of a long file name, case ignored.
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace host::fs
