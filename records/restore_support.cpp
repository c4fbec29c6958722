/*
 * Supplies the restore data's helpers. The utility and system information come from
 * CurrentAppServices when it has them; otherwise process-wide objects are used instead.
 */
#include "records/restore_support.h"

#include <cstdio>

#include "core/app_access.h"
#include "core/win.h"
#include "host/fs/crt.h"

namespace restoredata {

CCommonUtil& Util() {
    if (CCommonUtil* util = CurrentAppServices().commonUtil) return *util;
    static CCommonUtilEx local;
    return local;
}

CSystemInfo& System() {
    if (CSystemInfo* info = CurrentAppServices().systemInfo) return *info;
    static CSystemInfoEx local;
    // Classify runs only on the first call that finds no application information.
    static bool classified = false;
    if (!classified) {
        local.Classify();
        classified = true;
    }
    return local;
}

std::u16string CurrentProductText() {
    // One element beyond the 256 passed keeps the text zero-terminated.
    WCHAR text[257] = {};
    Util().GetProductText(256, text);
    return text;
}

bool FileExists(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    // A directory at the path counts as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

DWORD OpenForReadingError(LPCWSTR path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failure whose last error reads 0 is reported as ERROR_ACCESS_DENIED, because 0 here means
    // the file opens.
    if (file == INVALID_HANDLE_VALUE) return GetLastError() != 0 ? GetLastError() : ERROR_ACCESS_DENIED;
    CloseHandle(file);
    return 0;
}

bool CreateUnicodeProfile(LPCWSTR path) {
    // The file is only created and closed, so it holds nothing but the byte-order mark.
    FILE* file = _wfopen(path, u"w,ccs=UNICODE");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace restoredata
