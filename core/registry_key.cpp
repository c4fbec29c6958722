/*
 * Wraps one HKEY below HKEY_LOCAL_MACHINE. Open closes any earlier key first, QueryValue hands out
 * a GlobalAlloc block that the caller frees, and the destructors close a key that is still open.
 * QueryValue and SetValue on a key that is not open pass a null handle to the registry functions.
 */
#include "core/registry_key.h"

#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/registry/registry.h"

CRegistryKey::~CRegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = nullptr;
}

CRegistryKeyEx::~CRegistryKeyEx() { Close(); }

LONG CRegistryKey::Open(LPCWSTR subKey, REGSAM access) {
    Close();
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, access, &key);
    // Only a missing key leads to creation; access denied or any other error is returned as it is.
    if (result == ERROR_FILE_NOT_FOUND && (access & KEY_CREATE_SUB_KEY)) {
        DWORD disposition = 0;
        result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                 &key, &disposition);
    }
    key_ = result == ERROR_SUCCESS ? key : nullptr;
    return result;
}

LONG CRegistryKey::Close() {
    if (key_ == nullptr) return ERROR_SUCCESS;
    LONG result = RegCloseKey(key_);
    key_ = nullptr;
    return result;
}

LPBYTE CRegistryKey::QueryValue(LPCWSTR name, LPDWORD type, LPDWORD size) {
    DWORD valueType = 0, bytes = 0;
    // The first query asks only for the size in bytes, with no buffer.
    if (RegQueryValueExW(key_, name, nullptr, &valueType, nullptr, &bytes) != ERROR_SUCCESS) return nullptr;
    // GPTR zero-fills the block, so the 4 extra bytes stay zero, and a REG_SZ stored without its
    // terminator still ends in two zero WCHARs.
    auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes) + 4));
    if (block == nullptr) return nullptr;
    // The second read can report fewer bytes if the value shrank between the calls; size receives
    // that count.
    DWORD read = bytes;
    if (RegQueryValueExW(key_, name, nullptr, &valueType, block, &read) != ERROR_SUCCESS) {
        GlobalFree(block);
        return nullptr;
    }
    if (type != nullptr) *type = valueType;
    if (size != nullptr) *size = read;
    buffer_ = block;
    return block;
}

LONG CRegistryKey::SetValue(LPCWSTR name, DWORD type, DWORD size, const BYTE* data) {
    return RegSetValueExW(key_, name, 0, type, data, size);
}
