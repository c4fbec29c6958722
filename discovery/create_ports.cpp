// The last step of the silent discovery: a Standard TCP/IP port through the
// discovery SDK for each kept printer, and the install list rebuilt with one
// record per port made.
#include <algorithm>
#include <cwchar>

#include "core/common_util.h"
#include "core/ip_address.h"
#include "discovery/device_discovery.h"
#include "host/base/format.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"
#include "host/spooler/winspool.h"
#include "printerutil/monitor_list.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "records/printer_object_list.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/port_list.h"
#include "spooler/port_util.h"

namespace {

// The maker's LPR port component, copied into the system folder on systems
// outside the NT 4.0-6.x classes; the first is the port monitor's library.
constexpr const char16_t* kLprComponentFiles[] = {u"OLPRMON.DLL", u"OLPRUI.DLL",  u"OLPRRES.DLL", u"OLPRHLP.DLL",
                                                 u"OLPR.INF",    u"OLPR.CAT",    u"OLPRCFG.EXE", u"OLPR.HLP"};
constexpr char16_t kLprComponentFolder[] = u"OLPR";
constexpr size_t kMaxPorts = 300;
constexpr size_t kNameChars = 520;
constexpr char16_t kStandardTcpMonitor[] = u"Standard TCP/IP Port";

std::u16string WithSeparator(std::u16string text) {
    const std::u16string separator = u"\\";
    if (text.empty() || text.substr(text.size() - 1) != separator) text += separator;
    return text;
}

// Why the port the SDK named is not the found printer's ("" when it is): the
// SDK answers with the name of a port that is there already whatever that
// port holds, and one of another monitor, or one that prints to another
// address, would send the printer's jobs elsewhere. A Standard TCP/IP port
// for the address, what the SDK has just made, costs one look at its key; the
// port list is read only for a port that is not.
std::u16string NotThePrintersPort(const std::u16string& port, const std::u16string& monitor,
                                  const std::u16string& address) {
    if (monitor.empty()) return {};
    const bool tcp = lstrcmpiW(monitor.c_str(), kStandardTcpMonitor) == 0;
    std::u16string otherAddress;
    if (tcp) {
        CPortUtil util;
        for (const auto& d : util.DifferencesFromNewPort(port.c_str(), address.c_str()))
            if (d.setting == u"address") otherAddress = d.current;
        if (otherAddress.empty()) return {};
    }
    CPortList ports;
    if (!ports.Read()) return {};
    const PORT_INFO_2W* found = ports.Find(port.c_str());
    if (found == nullptr) return {};
    const std::u16string holder = found->pMonitorName != nullptr ? found->pMonitorName : u"";
    if (lstrcmpiW(holder.c_str(), monitor.c_str()) != 0)
        return host::FormatW(u"the port %s exists already as a port of the %s monitor", port, holder);
    if (tcp) return host::FormatW(u"the port %s exists already with address %s", port, otherAddress);
    return {};
}

// A printer named by its MAC address: the name is the MAC text, or names the
// same MAC address (the text may be padded with blanks, the name is trimmed).
bool IsItsMacAddress(const std::u16string& name, const std::u16string& macText) {
    if (name == macText) return true;
    BYTE a[6] = {}, b[6] = {};
    return ParseMacAddress(std::u16string_view(name), a) && ParseMacAddress(std::u16string_view(macText), b) &&
           std::equal(std::begin(a), std::end(a), std::begin(b));
}

}  // namespace

INT CDeviceDiscovery::CreatePorts() {
    if (state_ != 2) return 3;
    CPrinterUtilSite& site = Site();
    WCHAR tempBuffer[1024] = {};
    if (site.GetProperty(u"TEMPPATH", tempBuffer) != 0) return 4;
    const std::u16string temp = WithSeparator(tempBuffer);
    WCHAR systemBuffer[MAX_PATH] = {};
    if (GetSystemDirectoryW(systemBuffer, MAX_PATH) == 0) return 5;
    const std::u16string system = WithSeparator(systemBuffer);

    const INT osClass = util_.GetOsVersionInfo();
    if (osClass == -1) {
        for (const char16_t* file : kLprComponentFiles) {
            const std::u16string from = temp + kLprComponentFolder + u"\\" + file;
            CopyFileW(from.c_str(), (system + file).c_str(), TRUE);
        }
    }

    auto createPort =
        reinterpret_cast<CreatePortFn>(sdkModule_ != nullptr ? GetProcAddress(sdkModule_, kCreatePortExport) : nullptr);
    if (createPort == nullptr) return 2;

    CPrinterObjectList* list = site.GetPrinterObjectList();
    if (list != nullptr) list->ClearList(0);
    CInstallerOpsProxy* proxy = site.GetInstallerOpsProxy();
    const bool mera4 = Property(u"PDL_TYPE") == u"MERA4";
    INT added = 0;

    for (size_t index = 0; index < devices_.size(); ++index) {
        const DiscoveredDeviceRecord& record = *devices_[index];
        std::u16string name = record.Get(DiscoveredDeviceRecord::DeviceName);
        if (name.empty()) name = record.Get(DiscoveredDeviceRecord::DeviceType);
        const std::u16string model = record.Get(DiscoveredDeviceRecord::ModelName);
        const std::u16string address = record.Get(DiscoveredDeviceRecord::Address);
        if (!PassesDeviceFilter(record)) continue;
        if (index >= kMaxPorts) {
            site.Log(host::FormatW(u"No port for printer %d beyond the first %d: %s (%s) at %s", static_cast<int>(index + 1),
                                   static_cast<int>(kMaxPorts), name, model, address));
            continue;
        }

        WCHAR monitor[520] = {}, queue[260] = {}, options[260] = {};
        INT referTcpmon = 1;
        if (proxy != nullptr)
            proxy->GetTcpIpPortOptions(model.c_str(), address.c_str(), discoveryModule_, monitor, queue, options,
                                       &referTcpmon);

        // The port monitor, when the spooler lacks it.
        CMonitorList monitors;
        monitors.Enumerate(nullptr);
        bool present = false;
        MonitorRecord entry;
        for (bool more = monitors.GetFirst(entry); more; more = monitors.GetNext(entry))
            if (entry.name.Str() == std::u16string(monitor)) present = true;
        if (!present) {
            WCHAR environment[] = u"Windows 4.0";
            WCHAR dll[MAX_PATH] = {};
            if (osClass == -1) lstrcpynW(dll, kLprComponentFiles[0], MAX_PATH);
            MONITOR_INFO_2W info = {monitor, osClass == -1 ? environment : nullptr, dll};
            AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        }

        BSTR monitorText = SysAllocString(monitor);
        BSTR queueText = SysAllocString(queue);
        BSTR optionsText = SysAllocString(options);
        BSTR portName = nullptr;
        std::u16string addressCopy = address;
        createPort(monitorText, addressCopy.c_str(), queueText, optionsText, referTcpmon, &portName);
        const std::u16string port = portName != nullptr ? std::u16string(portName) : std::u16string();
        SysFreeString(monitorText);
        SysFreeString(queueText);
        SysFreeString(optionsText);
        SysFreeString(portName);
        if (port.empty()) {
            site.Log(host::FormatW(u"No port could be made for the printer %s (%s) at %s, so it is left out.", name,
                                   model, address));
            ++portsNotMade_;
            continue;
        }
        const std::u16string notItsPort = NotThePrintersPort(port, monitor, address);
        if (!notItsPort.empty()) {
            site.Log(host::FormatW(u"No port could be made for the printer %s (%s) at %s, so it is left out: %s.", name,
                                   model, address, notItsPort));
            ++portsNotMade_;
            continue;
        }

        WCHAR driver[kNameChars] = {};
        lstrcpynW(driver, model.c_str(), kNameChars - 1);
        std::u16string printer = name.substr(0, kNameChars - 1);
        if (mera4) util_.SelectBoardDriverModel(driver, CString(address));
        CString candidate;
        site.GetCommonUtil().StripPrinterNameChars(printer.c_str(), candidate);
        printer = candidate.IsEmpty() ? std::u16string(driver) : candidate.Str();
        if (IsItsMacAddress(printer, record.Get(DiscoveredDeviceRecord::MacAddress))) printer = model;
        WCHAR unique[kNameChars] = {};
        std::u16string base = printer;
        util_.MakeUniquePrinterNameB(base.data(), unique);
        if (list != nullptr && list->AddPrinterObject(0, driver, unique, port.c_str(), -1, u"", nullptr, 0, 0, u"", 0,
                                                      0, 0)) {
            list->SetCurrentProc(1);
            ++added;
        }
    }
    if (added > 0) site.SetProperty(u"InstallPrinterCount", host::FormatW(u"%d", added).c_str());
    return 0;
}
