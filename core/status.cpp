#include "core/status.h"

DWORD g_LastInstallError = 0;

namespace {
bool g_printerLeftOut = false;
}  // namespace

void ReportPrinterLeftOut() { g_printerLeftOut = true; }
bool PrinterLeftOut() { return g_printerLeftOut; }
