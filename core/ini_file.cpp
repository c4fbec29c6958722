/*
 * Holds one INI path and passes it with every read, write and delete to the private-profile
 * functions, so each call sees the file as it is on disk at that moment.
 */
#include "core/ini_file.h"

#include <new>
#include <vector>

#include "host/base/format.h"
#include "host/fs/profile.h"

CIniFile::CIniFile() = default;
CIniFile::~CIniFile() = default;

BOOL CIniFile::SetIniPath(LPCWSTR path) {
    try {
        // A failed allocation answers FALSE instead of throwing.
        path_ = path ? path : u"";
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

CString CIniFile::CopyIniPath() {
    CString copy = path_;
    path_.Empty();
    return copy;
}

CString CIniFile::GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue) {
    std::vector<WCHAR> value(kIniValueBufferSize, 0);
    GetPrivateProfileStringW(section, key, defaultValue ? defaultValue : u"", value.data(), kIniValueBufferSize,
                             path_.GetString());
    // The last character is zeroed again, so the result is always terminated, even at the
    // 4095-character limit.
    value[kIniValueBufferSize - 1] = 0;
    return CString(value.data());
}

UINT CIniFile::GetInt(LPCWSTR section, LPCWSTR key, UINT defaultValue) {
    return GetPrivateProfileIntW(section, key, static_cast<INT>(defaultValue), path_.GetString());
}

BOOL CIniFile::WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    return WritePrivateProfileStringW(section, key, value, path_.GetString()) ? TRUE : FALSE;
}

BOOL CIniFile::WriteInt(LPCWSTR section, LPCWSTR key, INT value) {
    return WriteString(section, key, host::FormatW(u"%d", value).c_str());
}

LPCWSTR CIniFile::GetIniPath() { return path_.GetString(); }

BOOL CIniFile::DeleteSection(LPCWSTR section) {
    // A null key removes the whole section; in DeleteKey a null value removes just that key.
    return WritePrivateProfileStringW(section, nullptr, nullptr, path_.GetString()) ? TRUE : FALSE;
}

BOOL CIniFile::DeleteKey(LPCWSTR section, LPCWSTR key) {
    return WritePrivateProfileStringW(section, key, nullptr, path_.GetString()) ? TRUE : FALSE;
}
