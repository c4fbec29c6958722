// The spooler's functions as exports of winspool.drv (the system looks some of
// them up at run time) and GetColorDirectoryW as an export of mscms.dll.
#include "host/kernel/module.h"
#include "host/spooler/winspool.h"

namespace {

#define HOST_WINSPOOL_EXPORT(fn) host::SystemExport g_export_##fn("winspool.drv", #fn, host::AsProc(&::fn))
HOST_WINSPOOL_EXPORT(OpenPrinterW);
HOST_WINSPOOL_EXPORT(ClosePrinter);
HOST_WINSPOOL_EXPORT(GetPrinterW);
HOST_WINSPOOL_EXPORT(SetPrinterW);
HOST_WINSPOOL_EXPORT(EnumPrintersW);
HOST_WINSPOOL_EXPORT(AddPrinterW);
HOST_WINSPOOL_EXPORT(DeletePrinter);
HOST_WINSPOOL_EXPORT(GetDefaultPrinterW);
HOST_WINSPOOL_EXPORT(SetDefaultPrinterW);
HOST_WINSPOOL_EXPORT(AddPrinterConnectionW);
HOST_WINSPOOL_EXPORT(DeletePrinterConnectionW);
HOST_WINSPOOL_EXPORT(GetPrinterDataW);
HOST_WINSPOOL_EXPORT(SetPrinterDataW);
HOST_WINSPOOL_EXPORT(GetPrinterDataExW);
HOST_WINSPOOL_EXPORT(SetPrinterDataExW);
HOST_WINSPOOL_EXPORT(EnumPrinterDataExW);
HOST_WINSPOOL_EXPORT(DeletePrinterDataExW);
HOST_WINSPOOL_EXPORT(DeletePrinterKeyW);
HOST_WINSPOOL_EXPORT(AddPrinterDriverW);
HOST_WINSPOOL_EXPORT(AddPrinterDriverExW);
HOST_WINSPOOL_EXPORT(DeletePrinterDriverW);
HOST_WINSPOOL_EXPORT(DeletePrinterDriverExW);
HOST_WINSPOOL_EXPORT(EnumPrinterDriversW);
HOST_WINSPOOL_EXPORT(GetPrinterDriverW);
HOST_WINSPOOL_EXPORT(GetPrinterDriverDirectoryW);
HOST_WINSPOOL_EXPORT(EnumPortsW);
HOST_WINSPOOL_EXPORT(AddPortW);
HOST_WINSPOOL_EXPORT(DeletePortW);
HOST_WINSPOOL_EXPORT(EnumMonitorsW);
HOST_WINSPOOL_EXPORT(AddMonitorW);
HOST_WINSPOOL_EXPORT(XcvDataW);
#undef HOST_WINSPOOL_EXPORT

host::SystemExport g_colorDirectory("mscms.dll", "GetColorDirectoryW", host::AsProc(&GetColorDirectoryW));

// The port monitors a fresh machine has are built-in libraries too: the spooler
// runs them itself, so their initialisation is only ever looked up, never called.
void* InitializePrintMonitor2(void*, HANDLE*) { return nullptr; }
host::SystemExport g_localMonitor("localspl.dll", "InitializePrintMonitor2", host::AsProc(&InitializePrintMonitor2));
host::SystemExport g_tcpMonitor("tcpmon.dll", "InitializePrintMonitor2", host::AsProc(&InitializePrintMonitor2));
host::SystemExport g_usbMonitor("usbmon.dll", "InitializePrintMonitor2", host::AsProc(&InitializePrintMonitor2));

}  // namespace
