// Records the printer utility fills for the installer operations: one printer
// and its driver for one environment, the engine's item it is built from, and a
// device entry of tcpmon.ini.
#pragma once

#include <cstddef>

#include "host/base/types.h"
#include "records/printer_list_layout.h"

// One printer and its driver for one Windows environment, as the printer
// utility builds it before the installer operations create the driver and the
// printer. Zero-filled before it is written; the layout is fixed.
struct PrinterInstallRecord {
    WCHAR printerName[520];
    WCHAR shareName[520];
    WCHAR portName[520];
    WCHAR driverName[520];
    WCHAR monitorName[260];
    WCHAR printProcessor[260];
    WCHAR environment[260];
    WCHAR driverPath[260];
    WCHAR dataFile[260];
    WCHAR configFile[260];
    WCHAR dependentFiles[4096];  // names, each with its NUL, ended by an empty name
    WCHAR helpFile[260];
    WCHAR dataType[260];
    INT environmentIndex;          // 1024 for "Windows 4.0"
    INT priority;
    INT transmissionRetryTimeout;  // milliseconds
    INT deviceNotSelectedTimeout;  // milliseconds
    INT isDefault;
    WCHAR portMonitorFiles[260];
    WCHAR reserved1[520];
    WCHAR hardwareId[260];
    WCHAR reserved2[780];
    BYTE deviceSettings[printerlist::kSettingsSize];
};

static_assert(sizeof(PrinterInstallRecord) == 31504);
static_assert(offsetof(PrinterInstallRecord, shareName) == 1040);
static_assert(offsetof(PrinterInstallRecord, portName) == 2080);
static_assert(offsetof(PrinterInstallRecord, driverName) == 3120);
static_assert(offsetof(PrinterInstallRecord, monitorName) == 4160);
static_assert(offsetof(PrinterInstallRecord, printProcessor) == 4680);
static_assert(offsetof(PrinterInstallRecord, environment) == 5200);
static_assert(offsetof(PrinterInstallRecord, driverPath) == 5720);
static_assert(offsetof(PrinterInstallRecord, dataFile) == 6240);
static_assert(offsetof(PrinterInstallRecord, configFile) == 6760);
static_assert(offsetof(PrinterInstallRecord, dependentFiles) == 7280);
static_assert(offsetof(PrinterInstallRecord, helpFile) == 15472);
static_assert(offsetof(PrinterInstallRecord, dataType) == 15992);
static_assert(offsetof(PrinterInstallRecord, environmentIndex) == 16512);
static_assert(offsetof(PrinterInstallRecord, priority) == 16516);
static_assert(offsetof(PrinterInstallRecord, transmissionRetryTimeout) == 16520);
static_assert(offsetof(PrinterInstallRecord, deviceNotSelectedTimeout) == 16524);
static_assert(offsetof(PrinterInstallRecord, isDefault) == 16528);
static_assert(offsetof(PrinterInstallRecord, portMonitorFiles) == 16532);
static_assert(offsetof(PrinterInstallRecord, reserved1) == 17052);
static_assert(offsetof(PrinterInstallRecord, hardwareId) == 18092);
static_assert(offsetof(PrinterInstallRecord, reserved2) == 18612);
static_assert(offsetof(PrinterInstallRecord, deviceSettings) == 20172);

// One printer for one Windows environment as the install engine hands it to the
// installer operations, the record builder and the x64 driver helper. The engine
// fills it; the record builder writes the section name and the three driver
// file names (name and extension). The layout is fixed.
struct PrinterSetupItem {
    WCHAR iniPath[520];      // the file of the per-model sections: TEMPPATH\Envini.INI
    WCHAR sectionName[520];  // written by the record builder: driver name and environment suffix
    WCHAR driverName[520];
    WCHAR printerName[520];  // empty: the driver only; "\\" at the start: a connection
    WCHAR portName[520];     // a port or a comma-separated port list
    WCHAR driverFile[260];   // written by the record builder
    WCHAR dataFile[260];
    WCHAR configFile[260];
    INT isDefault;
    INT environmentIndex;  // 0 "Windows 4.0" (1024 read as 0), 2 or 3 x86, 4 IA64, 5 x64
    WCHAR shareName[520];
    BYTE deviceSettings[printerlist::kSettingsSize];
    BYTE reserved[12];
};

static_assert(sizeof(PrinterSetupItem) == 19152);
static_assert(offsetof(PrinterSetupItem, driverName) == 2080);
static_assert(offsetof(PrinterSetupItem, driverFile) == 5200);
static_assert(offsetof(PrinterSetupItem, isDefault) == 6760);
static_assert(offsetof(PrinterSetupItem, environmentIndex) == 6764);
static_assert(offsetof(PrinterSetupItem, shareName) == 6768);
static_assert(offsetof(PrinterSetupItem, deviceSettings) == 7808);

// A device section of tcpmon.ini, the Standard TCP/IP monitor's table of
// printers: how the printer wants to be driven. Cleared by its callers.
struct TcpmonDeviceInfo {
    WCHAR name[520];      // NAME
    INT ports;            // PORTS
    WCHAR protocol[260];  // PROTOCOL1: "RAW" or "LPR"
    WCHAR queue[260];     // QUEUE1: the LPR queue
    INT portNumber;       // PORTNUMBER1
    bool snmp;            // SNMP1 is exactly "Yes"
    bool lprDoubleSpool;  // LPRDspool1 is exactly "1"
};
