// An INI file path with the profile functions over it; the base of the
// INI-backed settings (setup.ini, the restore-mode keys of Silent.ini, Envini.INI).
#pragma once

#include <string>

#include "host/base/types.h"

class CIniFile {
public:
    CIniFile();
    virtual ~CIniFile();
    virtual void SetIniPath(LPCWSTR path);
    virtual LPCWSTR GetIniPath();
    // The value into a buffer of 4096 characters; `defaultValue` when missing.
    virtual DWORD GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out);
    virtual INT GetInt(LPCWSTR section, LPCWSTR key, INT defaultValue);

protected:
    std::u16string path_;
};
class CIniFileEx : public CIniFile {};

// setup.ini: [ModuleInfo] and the supported systems of [SupportOS].
class CSetupIni : public CIniFileEx {};
class CSetupIniEx : public CSetupIni {};
// The restore-mode keys of Silent.ini.
class CRestoreModeIni : public CIniFileEx {};
class CRestoreModeIniEx : public CRestoreModeIni {};
// Envini.INI: the printer defaults of [CommonIniData].
class CEnvIniData : public CIniFileEx {};
class CEnvIniDataEx : public CEnvIniData {};
