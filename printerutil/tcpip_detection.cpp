// TCP/IP port detection and SNMP queries: the printer's system description
// (through the maker's SNMP library) looked up in the port monitor's device
// table tcpmon.ini, the device text read with one SNMP request of our own, and
// the discovery's wake-up switch.
//
// The read community of that request is InsDrv.ini [Installer Info]
// SnmpReadCommunity of the work folder, snmp::kDefaultReadCommunity when the
// driver set names none. It is a secret of the printers' owner: it is never
// written to the trace log.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "core/common_util.h"
#include "host/base/codepage.h"
#include "host/fs/env.h"
#include "host/fs/profile.h"
#include "host/kernel/module.h"
#include "host/net/winsock.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_types.h"
#include "printerutil/snmp_library.h"
#include "printerutil/snmp_message.h"
#include "printerutil/snmp_socket.h"
#include "printerutil/text_helpers.h"
#include "spooler/port_util.h"
#include "spooler/printer_records.h"

using namespace printerutil;

namespace {

constexpr DWORD kSystemFolderChars = 10240;
constexpr DWORD kKeyListChars = 10240;
constexpr DWORD kIniValueChars = 520;
constexpr DWORD kShortFieldChars = 260;  // PROTOCOL1 and QUEUE1 keep 259 characters
constexpr DWORD kSectionNameChars = 256;
constexpr int kDeviceTextBytes = 259;

std::u16string TcpmonIniPath() {
    std::u16string folder(kSystemFolderChars, u'\0');
    const UINT length = GetSystemDirectoryW(folder.data(), kSystemFolderChars);
    // When GetSystemDirectoryW fails (0) or needs more room, the folder is emptied and the path
    // becomes "\tcpmon.ini".
    folder.resize(length < kSystemFolderChars ? length : 0);
    return folder + u"\\tcpmon.ini";
}

// The C run time's decimal conversion: blanks, a sign, the leading digits.
INT LeadingNumber(const WCHAR* text) {
    // For example, " -12abc" gives -12. Past 0x7FFFFFFF the value is held at 0x80000000, so
    // "99999999999" ends as 0x7FFFFFFF and "-99999999999" as INT_MIN.
    while (*text == u' ' || *text == u'\t' || *text == u'\n' || *text == u'\r' || *text == u'\v' || *text == u'\f')
        ++text;
    bool negative = false;
    if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
    long long value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + (*text - u'0');
        if (value > 0x7FFFFFFFLL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    return static_cast<INT>(value);
}

// The read community as the bytes of the request.
std::string ReadCommunity() {
    const std::u16string ini = WithBackslash(Property(u"TEMPPATH")) + u"InsDrv.ini";
    WCHAR value[kIniValueChars] = {};
    GetPrivateProfileStringW(u"Installer Info", snmp::kReadCommunityKey, u"", value, kIniValueChars, ini.c_str());
    if (value[0] == 0) return snmp::kDefaultReadCommunity;
    char bytes[kIniValueChars * 2] = {};
    // n counts the terminating NUL, so n − 1 bytes are kept. A failed conversion (0) falls back to
    // the default community.
    const int n = WideCharToMultiByte(CP_ACP, 0, value, -1, bytes, sizeof bytes, nullptr, nullptr);
    return n > 1 ? std::string(bytes, static_cast<size_t>(n - 1)) : std::string(snmp::kDefaultReadCommunity);
}

}  // namespace

// The result is 1 only when DYNAMICWAKEUPSUPPORT is "Yes" and DYNAMICWAKEUP is "1", both compared
// without regard to case.
INT CPrinterUtil::IsDynamicWakeup() {
    return lstrcmpiW(Property(u"DYNAMICWAKEUPSUPPORT").c_str(), u"Yes") == 0 &&
                   lstrcmpiW(Property(u"DYNAMICWAKEUP").c_str(), u"1") == 0
               ? 1
               : 0;
}

// The result is 0 when tcpmon.ini is missing or no system description can be read. Otherwise it is
// the result of ReadTcpmonPorts.
INT CPrinterUtil::DetectTcpPortType(HMODULE module, LPCWSTR address, TcpmonDeviceInfo* out) {
    const CString path(TcpmonIniPath());
    if (!FileExists(path)) return 0;
    CString description;
    if (!GetSnmpSysDescr(module, address, description)) return 0;
    return ReadTcpmonPorts(description.GetString(), out);
}

// A null key name makes GetPrivateProfileStringW list every [Ports] key, separated by NULs. Each
// key is a wildcard pattern matched against the description in double quotes, and its value names
// the device section to read.
INT CPrinterUtil::ReadTcpmonPorts(LPCWSTR systemDescription, TcpmonDeviceInfo* out) {
    const std::u16string path = TcpmonIniPath();
    const std::u16string quoted = u"\"" + std::u16string(systemDescription ? systemDescription : u"") + u"\"";
    std::u16string keys(kKeyListChars, u'\0');
    const DWORD length = GetPrivateProfileStringW(u"Ports", nullptr, u"", keys.data(), kKeyListChars, path.c_str());
    if (length == 0) return 0;
    keys.resize(length);
    CCommonUtil& common = CurrentPrinterUtilSite().GetCommonUtil();
    for (size_t start = 0; start < keys.size();) {
        size_t end = keys.find(u'\0', start);
        if (end == std::u16string::npos) end = keys.size();
        const std::u16string pattern = keys.substr(start, end - start);
        start = end + 1;
        // Empty names from the separators are skipped.
        if (pattern.empty() || !common.MatchWildcard(pattern.c_str(), quoted.c_str())) continue;
        WCHAR section[kSectionNameChars] = {};
        GetPrivateProfileStringW(u"Ports", pattern.c_str(), u"", section, kSectionNameChars, path.c_str());
        // ReadTcpmonDevice returns 1 here, so the first matching pattern ends the search.
        if (ReadTcpmonDevice(path.c_str(), section, out)) return 1;
    }
    return 0;
}

// Fills `out` from the device section. A null `out` still reports the device as found.
INT CPrinterUtil::ReadTcpmonDevice(LPCWSTR iniPath, LPCWSTR section, TcpmonDeviceInfo* out) {
    if (out == nullptr) return 1;
    WCHAR value[kIniValueChars] = {};
    // One buffer serves every read. It is cleared first, so a missing key reads as "".
    auto read = [&](LPCWSTR key) {
        value[0] = 0;
        GetPrivateProfileStringW(section, key, u"", value, kIniValueChars, iniPath);
        value[kIniValueChars - 1] = 0;
        return value;
    };
    CopyText(out->name, kIniValueChars, read(u"NAME"));
    out->ports = LeadingNumber(read(u"PORTS"));
    CopyText(out->protocol, kShortFieldChars, read(u"PROTOCOL1"));
    out->portNumber = LeadingNumber(read(u"PORTNUMBER1"));
    // SNMP1 must be exactly "Yes" and LPRDspool1 exactly "1", with case counting.
    out->snmp = lstrcmpW(read(u"SNMP1"), u"Yes") == 0;
    CopyText(out->queue, kShortFieldChars, read(u"QUEUE1"));
    out->lprDoubleSpool = lstrcmpW(read(u"LPRDspool1"), u"1") == 0;
    // An LPR queue that a Standard TCP/IP port cannot hold: its port is not made.
    if (lstrcmpiW(out->protocol, u"LPR") == 0 && lstrlenW(out->queue) > portutil::kMaxQueueChars)
        CurrentPrinterUtilSite().Log(RefusedValueText(iniPath, section, u"QUEUE1", portutil::kQueueTooLong));
    // An over-long LPR queue is only logged, and the device is still reported as found.
    return 1;
}

// Loads kSnmpLibraryName from the folder of `module` and asks it for the single object
// kSysDescrOidText. A zero return from the export counts as success.
INT CPrinterUtil::GetSnmpSysDescr(HMODULE module, LPCWSTR address, CString& out) {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    path[MAX_PATH - 1] = 0;
    std::u16string library = path;
    // Without a backslash, rfind gives npos, and npos + 1 wraps to 0, so the bare library name is
    // loaded through the search order.
    library = library.substr(0, library.rfind(u'\\') + 1) + kSnmpLibraryName;
    HMODULE snmpLibrary = LoadLibraryW(library.c_str());
    if (snmpLibrary == nullptr) return 0;
    INT result = 0;
    auto getValues = reinterpret_cast<GetSnmpValuesFn>(GetProcAddress(snmpLibrary, kGetSnmpValuesExport));
    if (getValues != nullptr) {
        SnmpValueItem item;
        std::memset(&item, 0, sizeof item);
        CopyText(item.oid, std::size(item.oid), kSysDescrOidText);
        if (getValues(address ? address : u"", &item, 1) == 0) {
            // Terminated before copying, in case the library filled the whole field.
            item.value[std::size(item.value) - 1] = 0;
            out = item.value;
            result = 1;
        }
    }
    FreeLibrary(snmpLibrary);
    return result;
}

// Starts Windows Sockets 1.1 for the one exchange and cleans up after a successful start. Any
// failure gives an empty string.
CString CPrinterUtil::GetSnmpDeviceText(LPCWSTR address) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return CString();
    CString text;
    ULONG agent = 0;
    if (ParseDecimalIpv4(address, agent)) {
        const snmp::Oid object = snmp::MakerDeviceTextOid();
        // The community comes from ReadCommunity and is used only inside the request.
        const auto answer = snmp::Exchange(agent, snmp::BuildGetRequest(ReadCommunity(), {object}, 0));
        const auto value = answer ? snmp::AnswerText(reinterpret_cast<const std::uint8_t*>(answer->data()),
                                                      answer->size(), 0, object)
                                  : std::nullopt;
        if (value) {
            // The text ends at its first NUL and keeps at most 259 bytes.
            char bytes[kDeviceTextBytes + 1] = {};
            // A 300-byte value keeps bytes 0 to 258. The conversion below stops at the first NUL,
            // so a NUL at byte 10 leaves 10 characters.
            std::memcpy(bytes, value->data(), std::min<size_t>(value->size(), kDeviceTextBytes));
            WCHAR wide[kDeviceTextBytes + 1] = {};
            MultiByteToWideChar(CP_ACP, 0, bytes, -1, wide, kDeviceTextBytes + 1);
            wide[kDeviceTextBytes] = 0;
            text = wide;
        }
    }
    WSACleanup();
    return text;
}
