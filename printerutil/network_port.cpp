// A Standard TCP/IP port for an address through the maker's port SDK in the
// work folder's discovery folder.
#include <string>

#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "printerutil/hova_library.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/text_helpers.h"
#include "spooler/installer_ops_proxy.h"

using namespace printerutil;

INT CPrinterUtil::CreateNetworkPort(LPCWSTR address) {
    const std::u16string host = address != nullptr ? address : u"";
    if (host.empty()) return 0;
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const std::u16string library = WithBackslash(Property(u"TEMPPATH")) + u"DDI\\" + kHovaSdkLibrary;
    HMODULE sdk = LoadLibraryW(library.c_str());
    if (sdk == nullptr) return 0;
    INT made = 0;
    if (auto createPort = reinterpret_cast<CreatePortFn>(GetProcAddress(sdk, kCreatePortExport))) {
        // The port's settings as the installer operations choose them; the
        // SDK's folder holds the SNMP library they may ask the printer through.
        WCHAR monitor[520] = u"Standard TCP/IP Port", queue[260] = u"lp", options[260] = {};
        INT referTcpmon = 1;
        if (CInstallerOpsProxy* proxy = site.GetInstallerOpsProxy())
            proxy->GetTcpIpPortOptions(u"", host.c_str(), sdk, monitor, queue, options, &referTcpmon);
        BSTR monitorText = SysAllocString(monitor), queueText = SysAllocString(queue);
        BSTR optionsText = SysAllocString(options), portName = nullptr;
        const INT code = createPort(monitorText, host.c_str(), queueText, optionsText, referTcpmon, &portName);
        made = portName != nullptr && portName[0] != 0 ? 1 : 0;
        site.Log(made ? host::FormatW(u"Port %s created for %s.", portName, host)
                      : host::FormatW(u"No port created for %s (%s).", host, host::U16(HovaCodeName(code))));
        SysFreeString(monitorText);
        SysFreeString(queueText);
        SysFreeString(optionsText);
        SysFreeString(portName);
    }
    FreeLibrary(sdk);
    return made;
}
