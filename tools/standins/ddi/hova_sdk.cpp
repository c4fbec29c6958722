// Stand-in for the maker's port SDK HOVA_SDK.dll. CreatePort makes a real
// Standard TCP/IP port "IP_<address>" (the address plain; a text that is no
// IPv4 or IPv6 address is an unknown device) through the monitor's transceive call:
// options "porttype=<n>" give a RAW port on that number (9100 without one),
// otherwise an LPR port on the queue ("lp" without one; a queue longer than the
// port keeps is refused) with byte counting when "bytecount=true"; "enableSNMP=NO" turns the status queries off. It
// answers HOVA_SUCCESS with the port's name (also for a port that is already
// there), or a failure code and no name. It links no host.
#include <cstring>
#include <string>

#include "core/ip_address.h"
#include "discovery/discovery_library.h"
#include "host/base/handles.h"
#include "host/base/wstr.h"
#include "host/spooler/winspool.h"
#include "spooler/port_util.h"

using namespace portutil;

namespace {

constexpr WCHAR kStandardMonitor[] = u"Standard TCP/IP Port";
constexpr DWORD kDefaultRawPort = 9100;
constexpr DWORD kLprPort = 515;

template <size_t N>
void CopyField(WCHAR (&field)[N], const std::u16string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n * sizeof(WCHAR));
    field[n] = 0;
}

// The value of `key` in "k=v;k=v" (case of the keys ignored); found or not.
bool Option(const std::u16string& options, const std::u16string& key, std::u16string& value) {
    size_t at = 0;
    while (at <= options.size()) {
        size_t end = options.find(u';', at);
        if (end == std::u16string::npos) end = options.size();
        const std::u16string item = options.substr(at, end - at);
        const size_t equals = item.find(u'=');
        if (equals != std::u16string::npos && lstrcmpiW(item.substr(0, equals).c_str(), key.c_str()) == 0) {
            value = item.substr(equals + 1);
            return true;
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) INT CreatePort(BSTR monitor, LPCWSTR address, BSTR queue, BSTR options,
                                                                INT, BSTR* portName) {
    if (portName == nullptr) return kHovaGeneralError;
    *portName = nullptr;
    // The port holds the address plain, whatever its spelling.
    const std::u16string host = PlainAddressText(address != nullptr ? address : u"");
    if (host.empty() || host == u"0.0.0.0") return kHovaUnknownDevice;
    if (monitor == nullptr || std::u16string(monitor) != kStandardMonitor) return kHovaPortMonitorInstallFailed;
    const std::u16string name = std::u16string(u"IP_") + host;
    if (name.size() > static_cast<size_t>(kMaxPortNameChars)) return kHovaPortCreationFailed;

    {
        const std::u16string text = options != nullptr ? options : u"";
        PORT_DATA_1 data;
        std::memset(&data, 0, sizeof data);
        CopyField(data.sztPortName, name);
        data.dwVersion = 1;
        data.cbSize = sizeof data;
        const bool colonForm = host.find(u':') != std::u16string::npos;
        CopyField(data.sztHostAddress, host);
        if (!colonForm) CopyField(data.sztIPAddress, host);
        std::u16string value;
        if (Option(text, u"porttype", value)) {
            data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
            const DWORD number = static_cast<DWORD>(_wtoi(value.c_str()));
            data.dwPortNumber = number > 0 && number < 65536 ? number : kDefaultRawPort;
        } else {
            data.dwProtocol = PROTOCOL_LPR_TYPE;
            data.dwPortNumber = kLprPort;
            const std::u16string q = queue != nullptr && queue[0] != 0 ? std::u16string(queue) : u"lp";
            if (q.size() > static_cast<size_t>(kMaxQueueChars)) return kHovaPortCreationFailed;  // cut, another queue
            CopyField(data.sztQueue, q);
            data.dwDoubleSpool = Option(text, u"bytecount", value) && lstrcmpiW(value.c_str(), u"true") == 0 ? 1 : 0;
        }
        data.dwSNMPEnabled = Option(text, u"enableSNMP", value) && lstrcmpiW(value.c_str(), u"NO") == 0 ? 0 : 1;
        CopyField(data.sztSNMPCommunity, std::u16string(kSnmpCommunity));
        data.dwSNMPDevIndex = 1;
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
        HANDLE xcv = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(kTcpMonitorXcvName), &xcv, &defaults)) return kHovaPortMonitorInstallFailed;
        DWORD needed = 0, status = 0;
        const BOOL sent = XcvDataW(xcv, kAddPortCommand, reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0, &needed,
                                   &status);
        ClosePrinter(xcv);
        if (!sent || (status != 0 && status != ERROR_ALREADY_EXISTS)) return kHovaPortCreationFailed;
    }
    *portName = SysAllocString(name.c_str());
    return *portName != nullptr ? kHovaSuccess : kHovaGeneralError;
}
