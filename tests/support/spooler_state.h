// What the spooler keeps, as tests read it back: registry values under
// HKEY_LOCAL_MACHINE and the ports the spooler lists.
#pragma once

#include <string>
#include <vector>

#include "host/registry/registry.h"
#include "host/spooler/winspool.h"

namespace testsupport {

// The Standard TCP/IP monitor's port keys.
inline const std::u16string kTcpPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";

// A text value, or "<no key>" / "<no value>".
inline std::u16string RegText(const std::u16string& key, const char16_t* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return u"<no key>";
    WCHAR value[520] = {};
    DWORD size = sizeof value - sizeof(WCHAR), type = 0;
    LSTATUS status = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(k);
    return status == ERROR_SUCCESS ? std::u16string(value) : u"<no value>";
}

// A number value, or 0xDEAD.
inline DWORD RegNumber(const std::u16string& key, const char16_t* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0xDEAD;
    DWORD value = 0, size = sizeof value, type = 0;
    LSTATUS status = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(k);
    return status == ERROR_SUCCESS ? value : 0xDEAD;
}

// True when the spooler lists the port.
inline bool PortListed(const char16_t* name) {
    DWORD needed = 0, count = 0;
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> block(needed);
    if (!EnumPortsW(nullptr, 1, block.data(), needed, &needed, &count)) return false;
    auto* ports = reinterpret_cast<PORT_INFO_1W*>(block.data());
    for (DWORD i = 0; i < count; ++i)
        if (std::u16string(ports[i].pName) == name) return true;
    return false;
}

}  // namespace testsupport
