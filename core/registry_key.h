// One key below HKEY_LOCAL_MACHINE, in the default registry view: open (or
// create), read a value into a block of its own, write a value, close.
#pragma once

#include "host/base/types.h"

class CRegistryKey {
public:
    CRegistryKey() = default;
    virtual ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Opens HKEY_LOCAL_MACHINE\subKey; a missing key is created when `access`
    // holds KEY_CREATE_SUB_KEY. The Windows error code; no key after a failure.
    LONG Open(LPCWSTR subKey, REGSAM access);
    // Closes the key: the closing call's code (0 when none was open).
    LONG Close();
    // The value in a zero-filled block of its size + 4 bytes (so texts are
    // always terminated), which the caller frees with GlobalFree; null on
    // failure. `size` receives the value's size in bytes.
    LPBYTE QueryValue(LPCWSTR name, LPDWORD type, LPDWORD size);
    LONG SetValue(LPCWSTR name, DWORD type, DWORD size, const BYTE* data);

    HKEY Handle() const { return key_; }

protected:
    HKEY key_ = nullptr;
    LPBYTE buffer_ = nullptr;  // the last block handed out; the caller owns it
};

class CRegistryKeyEx : public CRegistryKey {
public:
    CRegistryKeyEx() = default;
    ~CRegistryKeyEx() override;
};
