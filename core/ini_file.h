// An INI file path with the profile functions over it: the base of the
// INI-backed settings (setup.ini, the restore-mode keys of Silent.ini,
// Uninst.ini) and of the install-information file. The class never opens the
// file itself; every operation hands the path to the profile functions.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"

class CIniFile {
public:
    CIniFile();
    virtual ~CIniFile();

    // Stores a copy of the path (null: no path); 1.
    virtual BOOL SetIniPath(LPCWSTR path);
    // The stored path; the object has no path afterwards.
    virtual CString CopyIniPath();
    // The value (at most 4095 characters); the default (null: "") when the file,
    // section or key is missing.
    virtual CString GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue);
    virtual UINT GetInt(LPCWSTR section, LPCWSTR key, UINT defaultValue);
    // 1 when written (file, section and key are created as needed), else 0.
    virtual BOOL WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value);
    // The value as "%d".
    virtual BOOL WriteInt(LPCWSTR section, LPCWSTR key, INT value);
    // The stored path's characters, valid until the path changes.
    virtual LPCWSTR GetIniPath();
    virtual BOOL DeleteSection(LPCWSTR section);
    virtual BOOL DeleteKey(LPCWSTR section, LPCWSTR key);

protected:
    CString path_;
};

class CIniFileEx : public CIniFile {
public:
    CIniFileEx() = default;
    ~CIniFileEx() override = default;
};

// The buffer of GetString, in characters.
constexpr DWORD kIniValueBufferSize = 4096;
