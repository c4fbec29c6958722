// The engine's item for one printer in one Windows environment: built by the
// printer-registration step, passed whole to the installer operations, to the
// printer utility's record builder and to the 64-bit driver helper library.
// Zero-filled before it is written; the layout is fixed.
#pragma once

#include <cstddef>

#include "host/base/types.h"

struct PrinterSetupItem {
    WCHAR iniPath[260];       // the INI file of the per-model sections (TEMPPATH\Envini.INI)
    WCHAR sectionName[260];   // written by the record builder
    WCHAR driverName[520];
    WCHAR printerName[520];   // empty: the driver alone; "\\" first: a connection to a shared printer
    WCHAR portName[520];      // a port, or ports separated by commas
    WCHAR driverFile[260];    // the three file names (no folder), written by the record builder
    WCHAR dataFile[260];
    WCHAR configFile[260];
    INT isDefault;            // 1 when the printer becomes the default printer
    INT environmentIndex;     // 0 "Windows 4.0" (1024 reads as 0), 2 or 3 NT x86, 4 IA64, 5 x64
    WCHAR shareName[520];
    BYTE deviceSettings[11332];
    BYTE reserved[1052];
};

static_assert(sizeof(PrinterSetupItem) == 19152);
static_assert(offsetof(PrinterSetupItem, driverName) == 1040);
static_assert(offsetof(PrinterSetupItem, printerName) == 2080);
static_assert(offsetof(PrinterSetupItem, portName) == 3120);
static_assert(offsetof(PrinterSetupItem, isDefault) == 5720);
static_assert(offsetof(PrinterSetupItem, environmentIndex) == 5724);
static_assert(offsetof(PrinterSetupItem, shareName) == 5728);
static_assert(offsetof(PrinterSetupItem, deviceSettings) == 6768);
