// The printer utility's registry helpers: deleting a key's subkeys, testing
// for subkeys and for a value, and the console's input-method loader switch.
#include "host/base/wstr.h"
#include "host/registry/registry.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"

// Empties root\path of all its subkeys, depth first, and leaves the key itself in place. It
// returns 1 on success or when the key does not exist, and 0 otherwise. KEY_WOW64_64KEY opens the
// 64-bit view.
INT CPrinterUtil::DeleteRegistrySubkeys(HKEY root, LPCWSTR path) {
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
    if (opened != ERROR_SUCCESS) return opened == ERROR_FILE_NOT_FOUND ? 1 : 0;
    INT result = 0;
    for (;;) {
        // The walk always enumerates index 0, because each delete shifts the next subkey down. For
        // subkeys A, B and C: A is at 0 and deleted, then B is at 0; a growing index would skip B.
        WCHAR name[520] = {};
        DWORD length = 520;
        const LSTATUS enumerated = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (enumerated == ERROR_NO_MORE_ITEMS) {
            result = 1;
            break;
        }
        if (enumerated != ERROR_SUCCESS) {
            result = 0;
            break;
        }
        // The child is emptied first, because RegDeleteKeyExW does not delete a key that still has
        // subkeys.
        result = DeleteRegistrySubkeys(key, name);
        if (result == 0) break;
        const LSTATUS deleted = RegDeleteKeyExW(key, name, KEY_WOW64_64KEY, 0);
        if (deleted == ERROR_SUCCESS) continue;
        // A subkey already gone at delete time leaves the result at the child's 1.
        if (deleted != ERROR_FILE_NOT_FOUND) result = 0;
        break;
    }
    RegCloseKey(key);
    return result;
}

// Returns 1 when the key has no subkeys or does not exist. Any other open failure returns 0, as
// does any subkey.
DWORD CPrinterUtil::HasNoRegistrySubkeys(HKEY root, LPCWSTR path) {
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
    if (opened != ERROR_SUCCESS) return opened == ERROR_FILE_NOT_FOUND ? 1 : 0;
    WCHAR name[520] = {};
    DWORD length = 520;
    // A first subkey name longer than the buffer gives ERROR_MORE_DATA, which counts as having
    // subkeys.
    const LSTATUS enumerated = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return enumerated == ERROR_NO_MORE_ITEMS ? 1 : 0;
}

// Case-insensitive search for a value name under HKLM\path: 1 when found, 0 for a null name, an
// unopened key or no match.
INT CPrinterUtil::FindRegistryValue(LPCWSTR valueName, LPCWSTR path) {
    HKEY key = nullptr;
    if (valueName == nullptr || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    INT found = 0;
    for (DWORD index = 0;; ++index) {
        WCHAR name[520] = {};
        DWORD length = 520;
        const LSTATUS status = RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A value whose name does not fit is not the one sought; the walk goes on past it.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        if (_wcsicmp(name, valueName) == 0) {
            found = 1;
            break;
        }
    }
    RegCloseKey(key);
    return found;
}

// A switchOff of 1 clears a nonzero LoadConIme, and any other value sets it to 1. A missing key or
// value returns 0, so the value is never created.
DWORD CPrinterUtil::SetConsoleImeLoading(DWORD switchOff) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Console", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0, type = 0, size = sizeof(value);
    if (RegQueryValueExW(key, u"LoadConIme", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
        ERROR_SUCCESS) {
        RegCloseKey(key);
        return 0;
    }
    bool switchedOff = false;
    if (switchOff == 1) {
        if (value != 0) {
            value = 0;
            switchedOff = true;
        }
    } else {
        value = 1;
    }
    INT result = 0;
    if (RegSetValueExW(key, u"LoadConIme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
        ERROR_SUCCESS) {
        // YES only when this call turned a nonzero value to 0. For example, a value of 1 with
        // switchOff 1 writes 0 and records YES, while a value already 0 records NO.
        CurrentPrinterUtilSite().SetProperty(u"PROCESS_CONIME_RUN", switchedOff ? u"YES" : u"NO");
        result = 1;
    }
    RegCloseKey(key);
    return result;
}

