#include "core/ini_file.h"

#include "core/win.h"

CIniFile::CIniFile() = default;
CIniFile::~CIniFile() = default;

void CIniFile::SetIniPath(LPCWSTR path) { path_ = path ? path : u""; }

LPCWSTR CIniFile::GetIniPath() { return path_.c_str(); }

DWORD CIniFile::GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out) {
    return GetPrivateProfileStringW(section, key, defaultValue, out, 4096, path_.c_str());
}

INT CIniFile::GetInt(LPCWSTR section, LPCWSTR key, INT defaultValue) {
    return static_cast<INT>(GetPrivateProfileIntW(section, key, defaultValue, path_.c_str()));
}
