/*
 * Holds the process-wide error number and three run-wide flags; the flags are reachable only
 * through these functions, which set them but never clear them.
 */
#include "core/status.h"

DWORD g_LastInstallError = 0;

namespace {
bool g_printerLeftOut = false;
bool g_serviceNotRestarted = false;
bool g_printersNotAsked = false;
}  // namespace

void ReportPrinterLeftOut() { g_printerLeftOut = true; }
bool PrinterLeftOut() { return g_printerLeftOut; }
void ReportServiceNotRestarted() { g_serviceNotRestarted = true; }
bool ServiceNotRestarted() { return g_serviceNotRestarted; }
void ReportPrintersNotAsked() { g_printersNotAsked = true; }
bool PrintersNotAsked() { return g_printersNotAsked; }
