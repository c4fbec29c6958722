// The common utility's registry wrappers. They pass the Windows error code of
// the call through and never touch the process-wide error number.
#include "core/common_util.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/registry/registry.h"

namespace {

// Sub-key names are read into a buffer of this many characters.
constexpr DWORD kSubkeyNameSize = 780;

}  // namespace

// The wrappers that take a REGSAM add KEY_WOW64_64KEY, so a 32-bit process reaches the 64-bit
// registry view instead of the redirected one.
LONG CCommonUtil::RegOpenKey(HKEY root, LPCWSTR subKey, REGSAM access, PHKEY key) {
    return RegOpenKeyExW(root, subKey, 0, access | KEY_WOW64_64KEY, key);
}

LONG CCommonUtil::RegCreateKey(HKEY root, LPCWSTR subKey, REGSAM access, PHKEY key, LPDWORD disposition) {
    return RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access | KEY_WOW64_64KEY, nullptr,
                           key, disposition);
}

// Closing a null key counts as success, so callers may close a key that was never opened.
LONG CCommonUtil::RegCloseKey(HKEY key) { return key == nullptr ? ERROR_SUCCESS : ::RegCloseKey(key); }

LONG CCommonUtil::RegQueryValue(HKEY key, LPCWSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
    return RegQueryValueExW(key, name, nullptr, type, data, size);
}

LONG CCommonUtil::RegSetValue(HKEY key, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
    return RegSetValueExW(key, name, 0, type, data, size);
}

LONG CCommonUtil::RegEnumKey(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPFILETIME lastWrite) {
    return RegEnumKeyExW(key, index, name, nameSize, nullptr, nullptr, nullptr, lastWrite);
}

LONG CCommonUtil::RegDeleteValue(HKEY key, LPCWSTR name) { return RegDeleteValueW(key, name); }

// The type argument is ignored, and the type the registry reports is read and dropped. Unlike
// RegOpenKey, this opens the key without KEY_WOW64_64KEY.
LONG CCommonUtil::QueryMachineValue(LPCWSTR subKey, LPCWSTR name, DWORD, LPBYTE data, LPDWORD size) {
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key);
    if (result != ERROR_SUCCESS) return result;
    DWORD reported = 0;
    result = RegQueryValueExW(key, name, nullptr, &reported, data, size);
    ::RegCloseKey(key);
    return result;
}

// The key is created with full access if it does not exist, one value is written, and the key is
// closed. The disposition is not passed back.
LONG CCommonUtil::SetMachineValue(LPCWSTR subKey, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, &disposition);
    if (result != ERROR_SUCCESS) return result;
    result = RegSetValueExW(key, name, 0, type, data, size);
    ::RegCloseKey(key);
    return result;
}

// Deletes every sub-key beneath subKey, deepest first, but keeps subKey itself and its values.
// Returns 1 on success or when subKey does not exist, and 0 on any other failure.
DWORD CCommonUtil::DeleteRegistrySubkeys(HKEY root, LPCWSTR subKey) {
    HKEY key = nullptr;
    LONG opened = RegOpenKey(root, subKey, KEY_ALL_ACCESS, &key);
    if (opened != ERROR_SUCCESS) return opened == ERROR_FILE_NOT_FOUND ? 1 : 0;
    DWORD result = 0;
    for (;;) {
        WCHAR name[kSubkeyNameSize] = {};
        // Index 0 is always read because each deletion shifts the remaining sub-keys down;
        // ERROR_NO_MORE_ITEMS means the key is empty.
        LONG status = RegEnumKeyW(key, 0, name, kSubkeyNameSize);
        if (status == ERROR_NO_MORE_ITEMS) {
            result = 1;
            break;
        }
        if (status != ERROR_SUCCESS) break;
        // The child is emptied first because RegDeleteKeyW fails on a key that still has sub-keys.
        if (!DeleteRegistrySubkeys(key, name)) break;
        LONG deleted = RegDeleteKeyW(key, name);
        // A sub-key that cannot be deleted would come back at index 0 for ever.
        if (deleted != ERROR_SUCCESS) {
            if (deleted != ERROR_FILE_NOT_FOUND) break;
            // Gone already, yet listed: stop rather than loop.
            WCHAR again[kSubkeyNameSize] = {};
            if (RegEnumKeyW(key, 0, again, kSubkeyNameSize) == ERROR_SUCCESS && wcscmp(again, name) == 0) break;
        }
    }
    ::RegCloseKey(key);
    return result;
}
