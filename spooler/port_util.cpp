/*
 * Creates Standard TCP/IP ports by opening the TCP/IP monitor's transceive handle and sending it
 * an AddPort record through XcvDataW, looked up in winspool.drv at run time. Address text passes
 * ValidateIpAddress, which takes only four dot-separated decimal numbers, and PlainIpAddress gives
 * the form stored in the port. CreatePortWithName runs CheckPortWithName first, so a refused text
 * makes nothing, and AddTcpIpPort confirms the port with a second read of the port list.
 * DifferencesFromNewPort reads an existing port's registry values and compares them with the same
 * protocol, port number and SNMP constants the creation uses.
 */
#include "spooler/port_util.h"

#include <cstring>

#include "core/common_util.h"
#include "host/base/codepage.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/fs/profile.h"
#include "host/kernel/module.h"
#include "host/net/winsock.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "spooler/port_list.h"
#include "spooler/spooler_access.h"

using namespace portutil;

namespace {

using XcvDataFn = BOOL (*)(HANDLE, LPCWSTR, PBYTE, DWORD, PBYTE, DWORD, PDWORD, PDWORD);

// Settings every port made here gets: protocol 1 (shown as RAW, beside 2 for LPR), port 9100 and
// SNMP device index 1.
constexpr DWORD kRawProtocol = 1;
constexpr DWORD kRawPortNumber = 9100;
constexpr DWORD kSnmpDeviceIndex = 1;

// Copies a text into a fixed field of the port record, cut to leave room for the NUL.
template <size_t N>
void CopyField(WCHAR (&field)[N], LPCWSTR text) {
    // lstrcpynW copies at most N-1 characters and always ends the field with a NUL; a null text
    // gives an empty field.
    lstrcpynW(field, text ? text : u"", static_cast<int>(N));
}

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// A text of digits and dots only is written as an address: when it is not a
// valid one it is a mistake (a number above 255, a part too many or missing),
// never a host name.
bool WrittenAsAddress(LPCWSTR text) {
    if (text == nullptr || *text == 0) return false;
    for (; *text; ++text)
        if (!IsDigit(*text) && *text != u'.') return false;
    return true;
}

bool HasControlChar(LPCWSTR text) {
    for (; text != nullptr && *text; ++text)
        if (*text < 0x20 || *text == 0x7F) return true;
    return false;
}

// The address with every number's leading zeros dropped ("000" keeps one "0"),
// so that the sockets' parser reads each number as decimal.
CString WithoutLeadingZeros(const CString& address) {
    CString copy;
    const int length = address.GetLength();
    for (int i = 0; i < length; ++i) {
        const WCHAR c = address[i];
        // A number starts at the first character or after a dot, so zeros inside a number, as in
        // "100", stay.
        const bool startsNumber = i == 0 || address[i - 1] == u'.';
        if (c == u'0' && startsNumber) {
            int next = i + 1;
            while (next < length && address[next] == u'0') ++next;
            if (next < length && IsDigit(address[next])) {
                i = next - 1;  // the zeros go; the first other digit comes next
                continue;
            }
            // For "000" the index moves to the last zero, which the append below keeps as the
            // single "0".
            i = next - 1;  // a number of zeros only keeps one
        }
        copy.AppendChar(c);
    }
    return copy;
}

}  // namespace

BOOL CPortUtil::PortExists(LPCWSTR portName) {
    // The whole port list is read on each call; a failed read counts as the port not existing.
    CPortList ports;
    return ports.Read() && ports.Find(portName) != nullptr;
}

BOOL CPortUtil::AddTcpIpPort(LPCWSTR portName, LPCWSTR ipAddress, LPCWSTR hostAddress, DWORD protocol,
                             DWORD portNumber, DWORD doubleSpool, LPCWSTR queue, DWORD snmpEnabled,
                             LPCWSTR snmpCommunity, DWORD snmpIndex) {
    // A port of that name counts as made whatever its settings; DifferencesFromNewPort is what
    // compares them.
    if (PortExists(portName)) return TRUE;
    HMODULE spooler = LoadLibraryW(u"winspool.drv");
    if (spooler == nullptr) return FALSE;
    bool added = false;
    if (auto xcvData = reinterpret_cast<XcvDataFn>(GetProcAddress(spooler, kXcvDataExport))) {
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
        HANDLE monitor = nullptr;
        // The monitor's transceive name opens a handle to the Standard TCP/IP monitor itself,
        // which needs administer access on the server.
        if (OpenPrinterW(const_cast<LPWSTR>(kTcpMonitorXcvName), &monitor, &defaults)) {
            PORT_DATA_1 data;
            // Zero-filling leaves every field not set below at 0 and every text field empty.
            std::memset(&data, 0, sizeof data);
            CopyField(data.sztPortName, portName);
            data.dwVersion = 1;
            data.dwProtocol = protocol;
            data.cbSize = sizeof data;
            CopyField(data.sztHostAddress, hostAddress);
            CopyField(data.sztSNMPCommunity, snmpCommunity);
            data.dwDoubleSpool = doubleSpool;
            CopyField(data.sztQueue, queue);
            CopyField(data.sztIPAddress, ipAddress);
            data.dwPortNumber = portNumber;
            data.dwSNMPEnabled = snmpEnabled;
            data.dwSNMPDevIndex = snmpIndex;
            DWORD needed = 0, status = 0;
            // The port is taken as added only when the call succeeds and the monitor's own status
            // is 0; no output is asked for.
            added = xcvData(monitor, kAddPortCommand, reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0, &needed,
                            &status) &&
                    status == 0;
            ClosePrinter(monitor);
        }
    }
    // The library is freed only after the monitor handle is closed.
    FreeLibrary(spooler);
    // The port must also show in a fresh read of the port list.
    return added && PortExists(portName);
}

BOOL CPortUtil::ValidateIpAddress(CString address, DWORD* value, BOOL* isHostName) {
    if (isHostName != nullptr) *isHostName = FALSE;
    if (address.IsEmpty()) return FALSE;
    int dots = 0;
    for (int i = 0; i < address.GetLength(); ++i) {
        const WCHAR c = address[i];
        if (c == u'.') {
            // A dot right after a dot, or a fourth dot, ends the check at once: "1..2.3" and
            // "1.2.3.4.5" are refused, and "1.2.3" fails the count of three below.
            if ((i > 0 && address[i - 1] == u'.') || ++dots > 3) return FALSE;
        } else if (!IsDigit(c)) {
            return FALSE;
        }
    }
    if (dots != 3) return FALSE;

    const CString copy = WithoutLeadingZeros(address);
    if (copy.GetLength() >= 16) return FALSE;
    char narrow[16] = {};
    if (WideToMultiByte(narrow, copy, sizeof narrow, CP_ACP) == nullptr) return FALSE;
    const ULONG parsed = inet_addr(narrow);
    if (value != nullptr) *value = parsed;
    if (parsed == INADDR_NONE || copy == u"0.0.0.0") return FALSE;
    return TRUE;
}

CString CPortUtil::PlainIpAddress(LPCWSTR address) {
    DWORD value = 0;
    if (address == nullptr || !ValidateIpAddress(address, &value)) return CString();
    return CString(PlainAddressText(address).c_str());
}

BOOL CPortUtil::HasNoInvalidChars(LPCWSTR text, LPCWSTR set) {
    // A null text or set counts as holding no refused character.
    if (text == nullptr || set == nullptr) return TRUE;
    for (LPCWSTR c = text; *c; ++c) {
        if (wcschr(set, *c) != nullptr) return FALSE;
    }
    return TRUE;
}

DWORD CPortUtil::CreatePortForAddress(LPCWSTR address, LPWSTR buffer, DWORD size) {
    // The buffer is emptied first, so a refusal leaves no name in it.
    if (buffer != nullptr && size > 0) buffer[0] = 0;
    const CString plain = PlainIpAddress(address);
    if (plain.IsEmpty()) return ERROR_BAD_ARGUMENTS;
    CString name;
    name.Format(kAddressPortNameFormat, address);
    if (buffer == nullptr || static_cast<DWORD>(name.GetLength()) + 1 > size) return ERROR_INSUFFICIENT_BUFFER;
    lstrcpynW(buffer, name, static_cast<int>(size));
    const BOOL added = AddTcpIpPort(name, plain, plain, kRawProtocol, kRawPortNumber, 0, u"", 1, kSnmpCommunity,
                                    kSnmpDeviceIndex);
    return added ? 0 : ERROR_CANCELLED;
}

DWORD CPortUtil::CheckPortWithName(LPCWSTR hostAddress, LPCWSTR portName, std::u16string* why) {
    auto refuse = [&](const char16_t* reason) {
        if (why != nullptr) *why = reason;
        return static_cast<DWORD>(ERROR_BAD_ARGUMENTS);
    };
    // The checks run in order, host text first, and only the first failure is reported; lstrlenW
    // counts a null text as empty.
    const int hostLength = lstrlenW(hostAddress);
    if (hostLength == 0) return refuse(u"no address is given");
    if (hostLength > kMaxHostAddressChars) return refuse(u"the address is longer than 48 characters");
    if (PlainIpAddress(hostAddress).IsEmpty()) {
        // Digits and dots that do not form a valid address are refused as a bad address rather
        // than tried as a host name.
        if (WrittenAsAddress(hostAddress))
            return refuse(u"the address is not four numbers from 0 to 255 separated by dots "
                          u"(other than 0.0.0.0 and 255.255.255.255)");
        // The earlier set also refuses "%", "[", "]", ":" and "/", which the Vista set lets
        // through.
        const LPCWSTR refused =
            SpoolerSystemInfo().IsVistaOrLater() ? kRefusedHostCharsVista : kRefusedHostCharsEarlier;
        if (!HasNoInvalidChars(hostAddress, refused))
            return refuse(u"the host name holds a character that host names must not hold");
    }
    const int portLength = lstrlenW(portName);
    if (portLength == 0) return refuse(u"the port name is empty");
    if (portLength > kMaxPortNameChars) return refuse(u"the port name is longer than 63 characters");
    if (!HasNoInvalidChars(portName, kRefusedPortNameChars) || HasControlChar(portName))
        return refuse(u"the port name holds a comma, a backslash or a control character");
    return 0;
}

DWORD CPortUtil::CreatePortWithName(LPCWSTR hostAddress, LPCWSTR portName, std::u16string* why) {
    if (const DWORD refused = CheckPortWithName(hostAddress, portName, why)) return refused;
    // An address goes into the port as its plain dotted form: the text as
    // given may be longer than the record's address field, and a leading zero
    // would read as octal to a parser that takes it so. A host name (any text
    // that is not an address) leaves the IP address empty.
    const CString plain = PlainIpAddress(hostAddress);
    // A host name goes only into the host field and leaves the IP address empty; an address fills
    // both.
    const BOOL added = AddTcpIpPort(portName, plain, plain.IsEmpty() ? hostAddress : plain.GetString(), kRawProtocol,
                                    kRawPortNumber, 0, u"", 1, kSnmpCommunity, kSnmpDeviceIndex);
    if (added) return 0;
    if (why != nullptr) *why = u"the Standard TCP/IP port monitor did not create the port";
    return ERROR_CANCELLED;
}

std::vector<PortSettingDifference> CPortUtil::DifferencesFromNewPort(LPCWSTR portName, LPCWSTR hostAddress) {
    std::vector<PortSettingDifference> differences;
    const std::u16string wanted = hostAddress != nullptr ? hostAddress : u"";
    const std::u16string path = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP "
                                               u"Port\\Ports\\") +
                                (portName != nullptr ? portName : u"");
    HKEY key = nullptr;
    if (portName == nullptr ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        differences.push_back({u"address", u"none (not a Standard TCP/IP port)", wanted});
        return differences;
    }
    // A text value whatever its length (a host name may be longer than a new
    // port's field).
    auto text = [key](LPCWSTR name, std::u16string& out) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
        // One more character than the stored size leaves room for a NUL the value may lack; the
        // c_str copy below stops at the first NUL.
        std::u16string value(size / sizeof(WCHAR) + 1, u'\0');
        size = static_cast<DWORD>(value.size() * sizeof(WCHAR));
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return false;
        out = value.c_str();
        return true;
    };
    auto number = [key](LPCWSTR name, DWORD& out) {
        DWORD type = 0, size = sizeof out;
        // A value that cannot be read or is not a DWORD gives false, and that setting is then not
        // compared.
        return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&out), &size) == ERROR_SUCCESS &&
               type == REG_DWORD;
    };

    // The address: the port's IP address, else its host name; two addresses
    // are the same whatever their spelling (zeros leading their parts, an
    // IPv4-mapped form of an IPv4 address, the groups of an IPv6 address).
    std::u16string address;
    // A port whose IP address is empty, as a host-name port made here is, is compared by its host
    // name.
    if (!text(u"IPAddress", address) || address.empty()) text(u"HostName", address);
    if (!SameAddress(address, wanted)) differences.push_back({u"address", address.empty() ? u"none" : address, wanted});

    auto compare = [&](LPCWSTR name, LPCWSTR setting, DWORD value, auto shown) {
        DWORD current = 0;
        if (number(name, current) && current != value) differences.push_back({setting, shown(current), shown(value)});
    };
    auto decimal = [](DWORD v) { return host::FormatW(u"%u", v); };
    compare(u"Protocol", u"protocol", kRawProtocol,
            [&](DWORD v) { return v == kRawProtocol ? std::u16string(u"RAW") : v == 2 ? u"LPR" : decimal(v); });
    compare(u"PortNumber", u"port number", kRawPortNumber, decimal);
    compare(u"SNMP Enabled", u"SNMP status", 1, [](DWORD v) { return std::u16string(v != 0 ? u"on" : u"off"); });
    std::u16string community;
    if (text(u"SNMP Community", community) && community != kSnmpCommunity)
        differences.push_back({u"SNMP community", u"", u""});
    compare(u"SNMP Index", u"SNMP device index", kSnmpDeviceIndex, decimal);
    RegCloseKey(key);
    return differences;
}

BOOL CPortUtil::GetIniText(LPCWSTR iniPath, LPCWSTR key, CString& out) {
    out.Empty();
    if (lstrlenW(iniPath) == 0 || lstrlenW(key) == 0) return FALSE;
    constexpr int kValueChars = 32767;
    CString value;
    const DWORD read =
        GetPrivateProfileStringW(kPortAddressSection, key, u"", value.GetBuffer(kValueChars), kValueChars, iniPath);
    value.ReleaseBuffer();
    if (read == 0) return FALSE;
    // TrimLeft changes `value` and the result is copied out, so a value of blanks and tabs only
    // becomes empty and gives false.
    out = value.TrimLeft(kIniTextTrimSet);
    return out.IsEmpty() ? FALSE : TRUE;
}

BOOL CPortUtil::IsInstallerInfoEnabled() {
    // Outside the NT family the answer is false without reading the file.
    if (!SpoolerSystemInfo().IsWinNT()) return FALSE;
    CString path = SpoolerProperty(u"TEMPPATH");
    if (path.IsEmpty() || path[path.GetLength() - 1] != u'\\') path += u'\\';
    path += u"InsDrv.ini";
    WCHAR value[MAX_PATH] = {};
    // The default "Yes" keeps the switch on when the file or key is missing; only "No", in any
    // case, turns it off.
    GetPrivateProfileStringW(u"Installer Info", kInstallerInfoSwitchKey, u"Yes", value, MAX_PATH, path);
    return lstrcmpiW(value, u"No") == 0 ? FALSE : TRUE;
}

LPSTR WideToMultiByte(LPSTR out, LPCWSTR text, INT outBytes, UINT codePage) {
    if (out == nullptr || text == nullptr || outBytes <= 0) return nullptr;
    out[0] = 0;
    // With length -1 the NUL is converted too, so a text that does not fit with its NUL fails
    // instead of being cut short.
    if (WideCharToMultiByte(codePage, 0, text, -1, out, outBytes, nullptr, nullptr) == 0) return nullptr;
    return out;
}
