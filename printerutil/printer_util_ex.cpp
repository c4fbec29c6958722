// The product's printer utility: the nine operations it overrides. Until the
// theme of an override is built, it gives the same default answer as the generic
// operation.
#include "printerutil/printer_util.h"

CPrinterUtilEx::CPrinterUtilEx() : CPrinterUtil(nullptr) {}

CPrinterUtilEx::~CPrinterUtilEx() = default;

DWORD CPrinterUtilEx::GetSelectedDriverEntry(INT) { return 0; }

INT CPrinterUtilEx::IsDriverInstalled(LPCWSTR, INT* driverVersion) {
    if (driverVersion != nullptr) *driverVersion = 0;
    return -2;
}

DWORD CPrinterUtilEx::DetectUsbPrinterAsk(DWORD, LPCWSTR) { return 0; }

DWORD CPrinterUtilEx::CheckInstalledDriversPerEnvironment(LPCWSTR, LPCWSTR, DWORD* outUpdateMask) {
    if (outUpdateMask != nullptr) *outUpdateMask = 0;
    return 0;
}
