#include "records/restore_support.h"

#include "core/app_access.h"
#include "core/win.h"

namespace restoredata {

CCommonUtil& Util() {
    if (CCommonUtil* util = CurrentAppServices().commonUtil) return *util;
    static CCommonUtilEx local;
    return local;
}

CSystemInfo& System() {
    if (CSystemInfo* info = CurrentAppServices().systemInfo) return *info;
    static CSystemInfoEx local;
    static bool classified = false;
    if (!classified) {
        local.Classify();
        classified = true;
    }
    return local;
}

std::u16string CurrentProductText() {
    WCHAR text[257] = {};
    Util().GetProductText(256, text);
    return text;
}

bool FileExists(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

DWORD ReadWholeFile(LPCWSTR path, std::vector<BYTE>& bytes) {
    bytes.clear();
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
    DWORD error = 0;
    const DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE) {
        error = GetLastError() ? GetLastError() : ERROR_READ_FAULT;
    } else {
        bytes.resize(size);
        DWORD got = 0;
        if (size != 0 && (!ReadFile(file, bytes.data(), size, &got, nullptr) || got != size)) {
            error = GetLastError() ? GetLastError() : ERROR_READ_FAULT;
            bytes.clear();
        }
    }
    CloseHandle(file);
    return error;
}

DWORD ReplaceWholeFile(LPCWSTR path, const std::vector<BYTE>& bytes) {
    const std::u16string temporary = std::u16string(path) + u".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    if (ok && written != bytes.size()) {
        ok = FALSE;
        error = ERROR_DISK_FULL;
    }
    if (!CloseHandle(file) && ok) {
        ok = FALSE;
        error = GetLastError();
    }
    if (ok) {
        if (FileExists(path)) SetFileAttributesW(path, FILE_ATTRIBUTE_ARCHIVE);
        if (!MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
            ok = FALSE;
            error = GetLastError();
        }
    }
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return error ? error : ERROR_WRITE_FAULT;
    }
    return 0;
}

void DeleteArchived(LPCWSTR path) {
    if (!FileExists(path)) return;
    SetFileAttributesW(path, FILE_ATTRIBUTE_ARCHIVE);
    DeleteFileW(path);
}

}  // namespace restoredata
