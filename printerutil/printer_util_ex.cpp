// The product's printer utility. Of the nine operations it overrides, these
// three hand on to the generic body, which holds their work; the other six are
// defined beside the operations of their theme.
#include "printerutil/printer_util.h"

CPrinterUtilEx::CPrinterUtilEx() : CPrinterUtil(nullptr) {}

CPrinterUtilEx::~CPrinterUtilEx() = default;

DWORD CPrinterUtilEx::GetSelectedDriverEntry(INT entry) { return CPrinterUtil::GetSelectedDriverEntry(entry); }

INT CPrinterUtilEx::IsDriverInstalled(LPCWSTR driverName, INT* driverVersion) {
    return CPrinterUtil::IsDriverInstalled(driverName, driverVersion);
}


DWORD CPrinterUtilEx::CheckInstalledDriversPerEnvironment(LPCWSTR driverName, LPCWSTR versionText,
                                                          DWORD* outUpdateMask) {
    return CPrinterUtil::CheckInstalledDriversPerEnvironment(driverName, versionText, outUpdateMask);
}
