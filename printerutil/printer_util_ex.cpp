// The product's printer utility: the nine operations it overrides. Until the
// theme of an override is built, it gives the same default answer as the generic
// operation.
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
