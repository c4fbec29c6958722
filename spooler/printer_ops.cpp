// The installer operations on printers, ports and the default printer: a
// printer's attributes and default device modes, the Windows default-printer
// entry, the port checks, the Standard TCP/IP port options, network printers
// and shares, the MERA4 capability keys and the printer name of a port
// selection.
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/ini_settings.h"
#include "core/predicates.h"
#include "core/status.h"
#include "host/base/clock.h"
#include "host/base/cstring.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/fs/profile.h"
#include "host/kernel/module.h"
#include "host/net/netapi.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "host/ui/winuser.h"
#include "records/printer_list_layout.h"
#include "records/printer_object_list.h"
#include "spooler/installer_ops.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/port_list.h"
#include "spooler/port_util.h"
#include "spooler/printer_records.h"
#include "spooler/spooler_access.h"

namespace {

// Capacity in characters, NUL included, of the printer-name buffers; ReadDevicesEntry also treats
// it as the size of the caller's text.
constexpr DWORD kPrinterNameChars = 520;
// Per-user key read by ReadDevicesEntry, whose value names are printer names.
constexpr LPCWSTR kDevicesKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
// The key's values are named after printers, and the first byte of each selects that printer's
// "Printer<n>" subkey; see DeletePrinterCapKeys.
constexpr LPCWSTR kCapKey = u"SOFTWARE\\ORDAL\\MERA4_Printer_Driver\\CAP";
constexpr LPCWSTR kMakerKey = u"SOFTWARE\\ORDAL\\";
// Capacity of each buffer GetTcpIpPortOptions fills (monitor, queue, options); longer text is cut.
constexpr DWORD kOptionChars = 260;
// Resource strings of the error line for a port the spooler does not have.
constexpr UINT kStrPortErrorTitle = 149;
constexpr UINT kStrPortMissing = 145;

using NetShareEnumFn = NET_API_STATUS (*)(LMSTR, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD, LPDWORD);
using NetApiBufferFreeFn = NET_API_STATUS (*)(LPVOID);

void CopyOut(LPWSTR out, DWORD capacity, LPCWSTR text) {
    // A null out is skipped and a null text writes an empty string; lstrcpynW keeps at most
    // capacity - 1 characters and always ends with NUL.
    if (out != nullptr) lstrcpynW(out, text ? text : u"", static_cast<int>(capacity));
}

// A value of an Envini.INI section, with the [CommonIniData] value as its default.
CString EnvIniValue(LPCWSTR path, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, DWORD chars) {
    CString value;
    // The result is cut to chars - 1 characters; a missing key, section or file yields the
    // default.
    GetPrivateProfileStringW(section, key, defaultValue ? defaultValue : u"", value.GetBuffer(static_cast<int>(chars)),
                             chars, path);
    value.ReleaseBuffer();
    return value;
}

// The copy of a port text that names the printer's server: cut before its
// third "/" (before its only "/" when it has one; whole with two); a text that
// begins with "/" stays whole.
CString CutAtThirdSlash(const CString& port) {
    if (port.IsEmpty() || port[0] == u'/') return port;
    int start = 0, found = -1;
    for (int search = 0; search < 3; ++search) {
        // After a failed search, start goes back to 0, so the next search finds the first slash
        // again: "srv/q" finds 3, misses, finds 3 again and gives "srv"; "a/b/c" finds 1, then 3,
        // then misses, so it stays whole.
        found = port.Find(u'/', start);
        start = found >= 0 ? found + 1 : 0;
    }
    return found >= 0 ? port.Left(found) : port;
}

HANDLE OpenWithAllAccess(LPCWSTR printer) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    // Null on a null name or a failed open; the caller must close a returned handle.
    if (printer == nullptr || !OpenPrinterW(const_cast<LPWSTR>(printer), &handle, &defaults)) return nullptr;
    return handle;
}

// Closes the printer and leaves `error` as the thread's last error.
void CloseKeepingError(HANDLE printer, DWORD error) {
    // ClosePrinter can change the last error, so the failing call's error is put back for the
    // caller to read.
    ClosePrinter(printer);
    SetLastError(error);
}

// One level of an open printer, read with the two-call pattern; empty when it
// cannot be read (the spooler's error left as the last error).
std::vector<BYTE> ReadLevel(HANDLE printer, DWORD level) {
    DWORD needed = 0;
    // The size query must fail with ERROR_INSUFFICIENT_BUFFER; success with no buffer, or any
    // other error, means there is nothing to read.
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
    // 0xFFFFFFFF asks for as many entries as fit in size bytes; only this one batch is read.
    DWORD count = 0xFFFFFFFF, bytes = size;
    const DWORD read = WNetEnumResourceW(enumeration, &count, buffer, &bytes);
    WNetCloseEnum(enumeration);
    // The number of NETRESOURCEW entries placed in buffer, or 0 on any failure, including a
    // container with no entries.
    return read == NO_ERROR ? count : 0;
}

INT CInstallerOps::IsProfileName(LPWSTR out, LPCWSTR name, INT type) {
    // Only types 3 and 4 are tested; any other type, or a null name, returns 1, meaning no match.
    if ((type != 3 && type != 4) || name == nullptr) return 1;
    // Case-sensitive prefix test: "PROFILE2" matches (0) but "profile" does not; a match empties
    // out.
    const INT comparison = wcsncmp(name, u"PROFILE", 7);
    if (comparison == 0 && out != nullptr) out[0] = 0;
    return comparison;
}

INT CInstallerOps::ResolveDefaultPrinterFlag(INT flag) {
    if (flag == 1) return 1;
    const DWORD which = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, returned = 0;
    // A size query with no buffer succeeds only when nothing is returned, that is, no local or
    // connected printer, so this printer becomes the default (1).
    if (EnumPrintersW(which, nullptr, 4, nullptr, 0, &needed, &returned)) return returned == 0 ? 1 : flag;
    // Any other enumeration failure gives 0, so no default entry is written.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
    std::vector<BYTE> block(needed, 0);
    // When printers exist, or the second call fails, the caller's flag stands.
    if (EnumPrintersW(which, nullptr, 4, block.data(), needed, &needed, &returned) && returned == 0) return 1;
    return flag;
}

INT CInstallerOps::IsDefaultPrinter(LPCWSTR printer) {
    if (printer == nullptr) return 0;
    WCHAR device[kPrinterNameChars] = {};
    // Without a [windows] device entry, no printer is the default.
    if (GetProfileStringW(u"windows", u"device", u"", device, kPrinterNameChars) == 0) return 0;
    // Only the part before the first comma is compared, case-insensitively:
    // "Office,winspool,Ne01:" matches "office".
    if (WCHAR* comma = wcschr(device, u',')) *comma = 0;
    return lstrcmpiW(device, printer) == 0 ? 1 : 0;
}

DWORD CInstallerOps::SetDefaultPrinterEntry(LPCWSTR entry, DWORD flag) {
    // A missing entry would delete the default printer's entry instead of writing one.
    if (flag != 0 && entry != nullptr) {
        WriteProfileStringW(u"windows", u"device", entry);
        DWORD_PTR answer = 0;
        // Tells top-level windows the setting changed; each window gets at most 1000 ms, so a hung
        // window cannot stall the call.
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0, SMTO_NORMAL, 1000, &answer);
    }
    // Always 1, whether or not anything was written.
    return 1;
}

INT CInstallerOps::BrowsePrinter(LPWSTR name) {
    WCHAR chosen[kPrinterNameChars] = {};
    const INT result = RunPrinterBrowseDialog(chosen);
    // Keeps the text terminated even if the dialog filled the whole buffer.
    chosen[kPrinterNameChars - 1] = 0;
    // name gets the choice only on IDOK and is emptied otherwise; the dialog's result is returned
    // as it is.
    CopyOut(name, kPrinterNameChars, result == IDOK ? chosen : u"");
    return result;
}

DWORD CInstallerOps::EnumNetworkShares(CStringArray* shares) {
    if (shares == nullptr) return 0;
    // Earlier content is dropped, so after a failure the array holds only the names of batches
    // read before it.
    shares->RemoveAll();
    CCommonUtil* util = CurrentAppServices().commonUtil;
    HMODULE netapi = util ? util->LoadModule(u"netapi32.dll") : LoadLibraryW(u"netapi32.dll");
    if (netapi == nullptr) return 1;
    auto shareEnum = reinterpret_cast<NetShareEnumFn>(GetProcAddress(netapi, "NetShareEnum"));
    auto bufferFree = reinterpret_cast<NetApiBufferFreeFn>(GetProcAddress(netapi, "NetApiBufferFree"));
    if (shareEnum == nullptr || bufferFree == nullptr) return 0;
    DWORD resume = 0;
    NET_API_STATUS status = NERR_Success;
    do {
        LPBYTE block = nullptr;
        DWORD read = 0, total = 0;
        // Level 0 gives only share names; with MAX_PREFERRED_LENGTH the API allocates the block,
        // which must go back through NetApiBufferFree.
        status = shareEnum(nullptr, 0, &block, MAX_PREFERRED_LENGTH, &read, &total, &resume);
        // The server service may still be starting.
        for (int retry = 0; status == NERR_ServerNotStarted && retry < 50; ++retry) {
            // At most 50 waits of 100 ms, about 5 seconds in all.
            Sleep(100);
            status = shareEnum(nullptr, 0, &block, MAX_PREFERRED_LENGTH, &read, &total, &resume);
        }
        // ERROR_MORE_DATA is a partial success: this batch is copied and the loop calls again from
        // resume.
        if (status != NERR_Success && status != ERROR_MORE_DATA) {
            if (block != nullptr) bufferFree(block);
            return 0;
        }
        const auto* entries = reinterpret_cast<const SHARE_INFO_0*>(block);
        for (DWORD i = 0; entries != nullptr && i < read; ++i) {
            WCHAR name[kPrinterNameChars] = {};
            // Each name is cut to 519 characters.
            CopyOut(name, kPrinterNameChars, entries[i].shi0_netname);
            shares->Add(name);
        }
        if (block != nullptr) bufferFree(block);
    } while (status == ERROR_MORE_DATA);
    return 1;
}

DWORD CInstallerOps::CheckPrinterPortExists(LPCWSTR port, LPCWSTR text) {
    // port[1] is read only after port[0] is a backslash, so a one-character port is not read past;
    // "\\server\queue" counts as a network printer.
    const bool networkPrinter = port != nullptr && port[0] == u'\\' && port[1] == u'\\';
    // A network printer passes without a port check when the NETWORKSUPPORT property is "Yes", in
    // any case.
    if (networkPrinter && lstrcmpiW(SpoolerProperty(u"NETWORKSUPPORT").c_str(), u"Yes") == 0) return 0;
    CPortList ports;
    // 0 means the spooler knows the port; a port list that cannot be read counts as a missing
    // port.
    if (ports.Read() && ports.Find(port) != nullptr) return 0;
    CString line = CString(SpoolerString(kStrPortErrorTitle)) + u" ";
    line.AppendFormat(SpoolerString(kStrPortMissing).c_str(), text ? text : u"");
    SpoolerLogError(line);
    return Fail(ErrPortConfig);
}

INT CInstallerOps::GetTcpIpPortOptions(LPCWSTR sectionBase, LPCWSTR address, HMODULE module, LPWSTR monitor,
                                       LPWSTR queue, LPWSTR options, INT* referTcpmon) {
    // Defaults, replaced below when a queue is found.
    CopyOut(monitor, kOptionChars, u"Standard TCP/IP Port");
    CopyOut(queue, kOptionChars, u"lp");
    // The caller's own options survive only when detection finds a protocol other than RAW or LPR.
    CString text = options ? options : u"";

    CString path = SpoolerProperty(u"TEMPPATH");
    // A backslash is added only when missing; with an empty TEMPPATH the path is just
    // "Envini.INI".
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'\\') path += u'\\';
    path += u"Envini.INI";
    WCHAR section[MAX_PATH] = {};
    AppendEnvironmentSuffix(section, sectionBase ? sectionBase : u"");
    CEnvIniData* defaults = SpoolerEnvIniData();

    TcpmonDeviceInfo device = {};
    CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
    // A detected device's tcpmon.ini entry decides protocol and queue; Envini.INI is consulted for
    // them only otherwise.
    if (util != nullptr && util->DetectTcpPortType(module, address, &device)) {
        // How tcpmon.ini says the printer wants to be driven.
        if (lstrcmpiW(device.protocol, u"RAW") == 0) {
            // RAW on port 9100 gives "porttype=9100"; on any other port the value stays empty,
            // "porttype=".
            text = CString(u"porttype=") + (device.portNumber == 9100 ? u"9100" : u"");
            CopyOut(queue, kOptionChars, device.queue[0] ? device.queue : u"9100");
        } else if (lstrcmpiW(device.protocol, u"LPR") == 0) {
            // "bytecount=true" only with LPR double spooling, else "bytecount=".
            text = CString(u"bytecount=") + (device.lprDoubleSpool ? u"true" : u"");
            if (device.queue[0]) CopyOut(queue, kOptionChars, device.queue);
        }
    } else {
        const CString queueName =
            EnvIniValue(path, section, u"Device Queue Name", defaults ? defaults->QueryDeviceQueueName() : u"", 128);
        if (!queueName.IsEmpty()) CopyOut(queue, kOptionChars, queueName);
        const CString protocol =
            EnvIniValue(path, section, u"ProtocolType", defaults ? defaults->GetProtocolType() : u"", 128);
        // No protocol, or "LPR,ON" in any case, means LPR with byte counting; "9100" means RAW;
        // any other value leaves no protocol option.
        if (protocol.IsEmpty() || protocol.CompareNoCase(u"LPR,ON") == 0) {
            text = u"bytecount=true";
        } else if (protocol.CompareNoCase(u"9100") == 0) {
            text = u"porttype=9100";
        } else {
            text.Empty();
        }
        // An LPR port's queue that its field cannot hold: the port is not
        // made, and the line names where the name comes from (the section's
        // own key, else the common one).
        if (queueName.GetLength() > portutil::kMaxQueueChars && text.Find(u"porttype=") != 0) {
            // Read with an empty default to tell whether the section itself holds the key.
            const bool own = !EnvIniValue(path, section, u"Device Queue Name", u"", 128).IsEmpty();
            WCHAR common[MAX_PATH] = {};
            if (!own) AppendEnvironmentSuffix(common, u"CommonIniData");
            SpoolerLog(RefusedValueText(path.GetString(), own ? section : common, u"Device Queue Name",
                                        portutil::kQueueTooLong));
        }
    }

    const CString refer = EnvIniValue(path, section, u"referTCPMON", defaults ? defaults->GetReferTcpmon() : u"", 32);
    // Only "NO", in any case, gives 0; an empty or other value gives 1.
    if (referTcpmon != nullptr) *referTcpmon = refer.CompareNoCase(u"NO") == 0 ? 0 : 1;
    const CString snmp = EnvIniValue(path, section, u"enableSNMP", defaults ? defaults->GetEnableSnmp() : u"", 32);
    // enableSNMP is always appended, after ";" when options precede: protocol "9100" and snmp
    // "yes" give "porttype=9100;enableSNMP=YES"; an unknown value gives AUTO.
    if (!text.IsEmpty()) text += u";";
    text += u"enableSNMP=";
    text += snmp.CompareNoCase(u"YES") == 0 ? u"YES" : snmp.CompareNoCase(u"NO") == 0 ? u"NO" : u"AUTO";
    // The options are cut to 259 characters; the call returns 1 in every case.
    CopyOut(options, kOptionChars, text);
    return 1;
}

// ---- the proxy's own ------------------------------------------------------------------

DWORD CInstallerOpsProxy::SetPrinterAttributes(PrinterInstallRecord* record, DWORD attributes) {
    if (record == nullptr) return 0;
    HANDLE printer = OpenWithAllAccess(record->printerName);
    if (printer == nullptr) return 0;
    // Level 5 carries the attributes and both timeouts but no share name.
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
    // For an unshared printer, the level-5 result is the answer.
    if ((attributes & PRINTER_ATTRIBUTE_SHARED) == 0) return result;

    // A shared printer is opened again and written at level 2, which carries the share name; only
    // the level-2 result is then returned.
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
    // Level 8 is the global default and level 9 the user's; a level that cannot be read, or has no
    // DEVMODE, is skipped, and write results are not checked.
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
    // With color unset or monochrome, the DM_ICMMETHOD flag is cleared; a color DEVMODE keeps the
    // flag with the none method. Returns dmFields after the change, or 0 for null.
    if ((devMode->dmFields & DM_COLOR) == 0 || devMode->dmColor == DMCOLOR_MONOCHROME)
        devMode->dmFields &= ~DM_ICMMETHOD;
    return devMode->dmFields;
}

void CInstallerOpsProxy::ReadDevicesEntry(LPWSTR text) {
    // text is both the value name to look up and the buffer that receives "name,value", so it must
    // hold 520 characters.
    if (text == nullptr) return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDevicesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    WCHAR value[kPrinterNameChars + 1] = {};
    // size leaves out the buffer's last WCHAR, which stays NUL, so the value ends even if it was
    // stored without a NUL.
    DWORD type = 0, size = kPrinterNameChars * sizeof(WCHAR);
    const LSTATUS status = RegQueryValueExW(key, text, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    // With a missing key or value, text is left unchanged.
    if (status != ERROR_SUCCESS) return;
    // "name,value" must fit the caller's 520 characters; otherwise the text stays.
    const int nameLength = lstrlenW(text), valueLength = lstrlenW(value);
    // A 100-character name and a 418-character value need 519 characters plus NUL, which fits; one
    // more character leaves text unchanged.
    if (nameLength + 1 + valueLength >= static_cast<int>(kPrinterNameChars)) return;
    text[nameLength] = u',';
    // Copies the value and its NUL after the comma, giving the "name,value" form that the
    // registration later hands to SetDefaultPrinterEntry.
    lstrcpynW(text + nameLength + 1, value, valueLength + 1);
}

DWORD CInstallerOpsProxy::IsIppPluginPort(LPCWSTR port) {
    if (port == nullptr || port[0] == 0) return 0;
    CPortList ports;
    if (!ports.Read()) return 0;
    const PORT_INFO_2W* found = ports.Find(port);
    if (found == nullptr || found->pDescription == nullptr) return 0;
    // The test is case-insensitive against exactly two descriptions; a port without a description
    // is neither.
    const bool internetPort = lstrcmpiW(found->pDescription, u"Internet Port") == 0 ||
                              lstrcmpiW(found->pDescription, u"Ordal IPP Plugin") == 0;
    return internetPort ? 1 : 0;
}

INT CInstallerOpsProxy::DeletePrinterCapKeys(LPCWSTR printer) {
    HKEY key = nullptr;
    // Every open and delete here uses the 64-bit registry view.
    if (printer == nullptr ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCapKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return 0;
    BYTE value[4] = {};
    DWORD type = 0, size = sizeof value;
    // A value of more than 4 bytes is not an entry of this key.
    const bool entry = RegQueryValueExW(key, printer, nullptr, &type, value, &size) == ERROR_SUCCESS && size > 0;
    // Only the printer's value is deleted; a missing, empty or oversized value ends the call with
    // 0, and no key is removed.
    if (entry) RegDeleteValueW(key, printer);
    RegCloseKey(key);
    if (!entry) return 0;

    CString printerKey;
    // The value's first byte numbers the subkey: a first byte of 3 gives "...\CAP\Printer3".
    printerKey.Format(u"%s\\Printer%d", kCapKey, static_cast<INT>(value[0]));
    CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
    // Subkeys go first because RegDeleteKeyExW removes only a key without subkeys.
    if (util != nullptr) util->DeleteRegistrySubkeys(HKEY_LOCAL_MACHINE, printerKey);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, printerKey, KEY_WOW64_64KEY, 0);
    // CAP is removed only once no subkey is left under it, and then the maker key likewise;
    // without util neither is tried.
    if (util != nullptr && util->HasNoRegistrySubkeys(HKEY_LOCAL_MACHINE, kCapKey)) {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kCapKey, KEY_WOW64_64KEY, 0);
        if (util->HasNoRegistrySubkeys(HKEY_LOCAL_MACHINE, kMakerKey))
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kMakerKey, KEY_WOW64_64KEY, 0);
    }
    // 1 once the value is deleted, whether or not the keys went with it.
    return 1;
}

void CInstallerOpsProxyEx::ApplyPrinterSelection(LPCWSTR port) {
    if (port == nullptr) return;
    CPrinterObjectList* list = SpoolerPrinterObjectList();
    // The last port selection's record; with none selected the index is -1 and nothing is set.
    const INT index = GetPortSelectCount() - 1;
    const PrinterListRecord* record = list != nullptr && index >= 0 ? list->GetInstallRecord(index) : nullptr;
    if (record == nullptr) return;
    // Case-insensitive prefix test over the port's length: a record port "LPT1:" matches "LPT1",
    // and an empty port matches any record.
    if (_wcsnicmp(record->PortName, port, static_cast<size_t>(lstrlenW(port))) == 0) {
        SetSpoolerProperty(u"PrinterName", record->PrinterName);
        return;
    }
    const std::u16string driver = SpoolerModulePropertyOr(SpoolerProperty(u"SelDriverList").c_str());
    WCHAR name[kPrinterNameChars] = {};
    // "\\" + the port cut before its third slash + "\" + driver: port "srv/q" with driver "D"
    // gives "\\srv\D".
    CopyOut(name, kPrinterNameChars, CString(u"\\\\") + CutAtThirdSlash(port) + u"\\" + driver.c_str());
    WCHAR unique[kPrinterNameChars] = {};
    // Without util, unique stays empty and PrinterName is set to "".
    if (CSpoolerPrinterUtil* util = SpoolerPrinterUtil()) util->MakeUniquePrinterName(name, unique, -1);
    SetSpoolerProperty(u"PrinterName", unique);
}
