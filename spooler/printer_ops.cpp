// The installer operations on printers, ports and the default printer: a
// printer's attributes and default device modes, the Windows default-printer
// entry, the Internet port test, network printers and shares.
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/wstr.h"
#include "host/fs/profile.h"
#include "host/net/netapi.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "host/ui/winuser.h"
#include "spooler/installer_ops.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/port_list.h"
#include "spooler/printer_records.h"

namespace {

constexpr DWORD kNameChars = 520;
constexpr LPCWSTR kDevicesKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Devices";

HANDLE OpenWithAllAccess(LPCWSTR printer) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (printer == nullptr || !OpenPrinterW(const_cast<LPWSTR>(printer), &handle, &defaults)) return nullptr;
    return handle;
}

// Closes the printer and leaves `error` as the thread's last error.
void CloseKeepingError(HANDLE printer, DWORD error) {
    ClosePrinter(printer);
    SetLastError(error);
}

// One level of an open printer, read with the two-call pattern; empty when it
// cannot be read (the spooler's error left as the last error).
std::vector<BYTE> ReadLevel(HANDLE printer, DWORD level) {
    DWORD needed = 0;
    if (GetPrinterW(printer, level, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    std::vector<BYTE> info(needed, 0);
    if (!GetPrinterW(printer, level, info.data(), needed, &needed)) return {};
    return info;
}

}  // namespace

// ---- the family -----------------------------------------------------------------------

DWORD CInstallerOps::EnumNetworkPrinters(LPVOID resource, LPVOID buffer, DWORD size) {
    HANDLE enumeration = nullptr;
    if (WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, static_cast<LPNETRESOURCEW>(resource), &enumeration) !=
        NO_ERROR)
        return 0;
    DWORD count = 0xFFFFFFFF, bytes = size;
    const DWORD read = WNetEnumResourceW(enumeration, &count, buffer, &bytes);
    WNetCloseEnum(enumeration);
    return read == NO_ERROR ? count : 0;
}

INT CInstallerOps::IsProfileName(LPWSTR out, LPCWSTR name, INT type) {
    if ((type != 3 && type != 4) || name == nullptr) return 1;
    const INT comparison = wcsncmp(name, u"PROFILE", 7);
    if (comparison == 0 && out != nullptr) out[0] = 0;
    return comparison;
}

INT CInstallerOps::ResolveDefaultPrinterFlag(INT flag) {
    if (flag == 1) return 1;
    const DWORD which = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, returned = 0;
    if (EnumPrintersW(which, nullptr, 4, nullptr, 0, &needed, &returned)) return returned == 0 ? 1 : flag;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
    std::vector<BYTE> block(needed, 0);
    if (EnumPrintersW(which, nullptr, 4, block.data(), needed, &needed, &returned) && returned == 0) return 1;
    return flag;
}

INT CInstallerOps::IsDefaultPrinter(LPCWSTR printer) {
    if (printer == nullptr) return 0;
    WCHAR device[kNameChars] = {};
    if (GetProfileStringW(u"windows", u"device", u"", device, kNameChars) == 0) return 0;
    if (WCHAR* comma = wcschr(device, u',')) *comma = 0;
    return lstrcmpiW(device, printer) == 0 ? 1 : 0;
}

DWORD CInstallerOps::SetDefaultPrinterEntry(LPCWSTR entry, DWORD flag) {
    // A missing entry would delete the default printer's entry instead of writing one.
    if (flag != 0 && entry != nullptr) {
        WriteProfileStringW(u"windows", u"device", entry);
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0, SMTO_NORMAL, 1000, &answer);
    }
    return 1;
}

// ---- the proxy's own ------------------------------------------------------------------

DWORD CInstallerOpsProxy::SetPrinterAttributes(PrinterInstallRecord* record, DWORD attributes) {
    if (record == nullptr) return 0;
    HANDLE printer = OpenWithAllAccess(record->printerName);
    if (printer == nullptr) return 0;
    std::vector<BYTE> info = ReadLevel(printer, 5);
    if (info.empty()) {
        CloseKeepingError(printer, GetLastError());
        return 0;
    }
    auto* level5 = reinterpret_cast<PRINTER_INFO_5W*>(info.data());
    level5->Attributes = attributes;
    level5->DeviceNotSelectedTimeout = static_cast<DWORD>(record->deviceNotSelectedTimeout);
    level5->TransmissionRetryTimeout = static_cast<DWORD>(record->transmissionRetryTimeout);
    DWORD result = SetPrinterW(printer, 5, info.data(), 0);
    CloseKeepingError(printer, GetLastError());
    if ((attributes & PRINTER_ATTRIBUTE_SHARED) == 0) return result;

    printer = OpenWithAllAccess(record->printerName);
    if (printer == nullptr) return 0;
    info = ReadLevel(printer, 2);
    if (info.empty()) {
        CloseKeepingError(printer, GetLastError());
        return 0;
    }
    auto* level2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    level2->Attributes = attributes;
    level2->pShareName = record->shareName;
    result = SetPrinterW(printer, 2, info.data(), 0);
    CloseKeepingError(printer, GetLastError());
    return result;
}

void CInstallerOpsProxy::DisableDevModeIcm(LPCWSTR printerName) {
    HANDLE printer = OpenWithAllAccess(printerName);
    if (printer == nullptr) return;
    for (DWORD level : {8u, 9u}) {
        std::vector<BYTE> info = ReadLevel(printer, level);
        if (info.empty()) continue;
        // Levels 8 and 9 hold one pointer: the global and the user's default DEVMODE.
        LPDEVMODEW devMode = reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode;
        if (devMode == nullptr) continue;
        AdjustDevModeIcm(devMode);
        SetPrinterW(printer, level, info.data(), 0);
    }
    ClosePrinter(printer);
}

DWORD CInstallerOpsProxy::AdjustDevModeIcm(LPVOID devModeBlock) {
    auto* devMode = static_cast<LPDEVMODEW>(devModeBlock);
    if (devMode == nullptr) return 0;
    devMode->dmICMMethod = DMICMMETHOD_NONE;
    if ((devMode->dmFields & DM_COLOR) == 0 || devMode->dmColor == DMCOLOR_MONOCHROME)
        devMode->dmFields &= ~DM_ICMMETHOD;
    return devMode->dmFields;
}

void CInstallerOpsProxy::ReadDevicesEntry(LPWSTR text) {
    if (text == nullptr) return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDevicesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    WCHAR value[kNameChars + 1] = {};
    DWORD type = 0, size = kNameChars * sizeof(WCHAR);
    const LSTATUS status = RegQueryValueExW(key, text, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return;
    // "name,value" must fit the caller's 520 characters; otherwise the text stays.
    const int nameLength = lstrlenW(text), valueLength = lstrlenW(value);
    if (nameLength + 1 + valueLength >= static_cast<int>(kNameChars)) return;
    text[nameLength] = u',';
    lstrcpynW(text + nameLength + 1, value, valueLength + 1);
}

DWORD CInstallerOpsProxy::IsIppPluginPort(LPCWSTR port) {
    if (port == nullptr || port[0] == 0) return 0;
    CPortList ports;
    if (!ports.Read()) return 0;
    const PORT_INFO_2W* found = ports.Find(port);
    if (found == nullptr || found->pDescription == nullptr) return 0;
    return lstrcmpiW(found->pDescription, u"Internet Port") == 0 ||
                   lstrcmpiW(found->pDescription, u"Ordal IPP Plugin") == 0
               ? 1
               : 0;
}
