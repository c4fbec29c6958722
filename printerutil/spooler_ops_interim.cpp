// Until the print spooler is part of this system, the spooler operations find
// nothing: no driver directory (after the ten service starts) and no printer.
#include "printerutil/printer_util.h"

INT CPrinterUtil::GetPrinterDriverDirectory(LPWSTR out, LPCWSTR) {
    for (int retry = 0; retry < 10; ++retry) NetStartService(u"SPOOLER");
    if (out != nullptr) out[0] = 0;
    return 0;
}

INT CPrinterUtil::SecurityDescriptorToString(DWORD, LPCWSTR, BYTE*, BOOL) { return 0; }

INT CPrinterUtil::StringToSecurityDescriptor(DWORD, LPCWSTR, LPCWSTR) { return 0; }
