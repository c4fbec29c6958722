// The Program Files folder of systems before Windows 2000, from the registry.
#include "host/registry/registry.h"

bool ReadProgramFilesDirValue(LPWSTR out, DWORD size) {
    if (out == nullptr || size == 0) return false;
    out[0] = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    // The output's size counts characters; the value's size is in bytes.
    DWORD bytes = size * sizeof(WCHAR), type = 0;
    LSTATUS status = RegQueryValueExW(key, u"ProgramFilesDir", nullptr, &type, reinterpret_cast<LPBYTE>(out), &bytes);
    RegCloseKey(key);
    out[size - 1] = 0;
    if (status != ERROR_SUCCESS) out[0] = 0;
    return status == ERROR_SUCCESS;
}
