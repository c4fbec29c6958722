// The function table of the common installer library InsCmn.dll, its factory
// and the records it hands out. Shared by the wrapper (CInsCmnLib) and the
// stand-in library. Every function returns a 32-bit value: a status (0 success,
// negative failure) or, where noted, a yes/no answer.
#pragma once

#include <cstddef>

#include "host/base/types.h"
// The saved printer description of functions 16 and 17 (PrinterSaveInfo):
// its layout is declared with the restore data, which copy it.
#include "records/printer_save_info.h"

// The factory's export and the table version it is asked for.
inline constexpr const char* kInsCmnFactoryName = "InsCmnGetFunctionTable";
inline constexpr LONG kInsCmnTableVersion = 256;
inline constexpr int kInsCmnSlotCount = 44;

struct InsCmnFunctionTable {
    void* slot[kInsCmnSlotCount];
};
using InsCmnFactory = InsCmnFunctionTable* (*)(LONG version);

// The library's driver record of one model for one environment (184 bytes).
// It begins with the spooler's DRIVER_INFO_6 fields; texts live in the
// library's block and stay valid until the record is freed (slot 2).
struct InsCmnDriverRecord {
    DWORD cVersion;             // 0
    DWORD reserved0;
    LPWSTR pName;               // 8   driver name
    LPWSTR pEnvironment;        // 16  spooler environment name
    LPWSTR pDriverPath;         // 24
    LPWSTR pDataFile;           // 32
    LPWSTR pConfigFile;         // 40
    LPWSTR pHelpFile;           // 48
    LPWSTR pDependentFiles;     // 56  multi-string
    LPWSTR pMonitorName;        // 64  language monitor
    LPWSTR pDefaultDataType;    // 72
    LPWSTR pszzPreviousNames;   // 80
    FILETIME ftDriverDate;      // 88
    ULONGLONG dwlDriverVersion; // 96
    LPWSTR pszMfgName;          // 104
    LPWSTR pszOEMUrl;           // 112
    LPWSTR pszHardwareID;       // 120
    LPWSTR pszProvider;         // 128
    LPWSTR pPrintProcessor;     // 136
    LPWSTR pVendorSetup;        // 144
    LPWSTR pMonitorFile;        // 152 the port-monitor file
    DWORD driverAttributes;     // 160
    DWORD reserved1;
    ULONGLONG packedVersion;    // 168 the driver version again, as the extra block wants it
    DWORD defaultColor;         // 176 1 monochrome, 2 colour
    DWORD defaultDuplex;        // 180 1 simplex, 2 and 3 duplex
};
static_assert(sizeof(InsCmnDriverRecord) == 184);
static_assert(offsetof(InsCmnDriverRecord, pName) == 8 && offsetof(InsCmnDriverRecord, pEnvironment) == 16);
static_assert(offsetof(InsCmnDriverRecord, pMonitorName) == 64 && offsetof(InsCmnDriverRecord, pPrintProcessor) == 136);
static_assert(offsetof(InsCmnDriverRecord, pVendorSetup) == 144 && offsetof(InsCmnDriverRecord, pMonitorFile) == 152);
static_assert(offsetof(InsCmnDriverRecord, driverAttributes) == 160 && offsetof(InsCmnDriverRecord, packedVersion) == 168);
static_assert(offsetof(InsCmnDriverRecord, defaultColor) == 176 && offsetof(InsCmnDriverRecord, defaultDuplex) == 180);

// The block passed with a PRINTER_INFO_2 to slot 18.
struct InsCmnPrinterExtra {
    DWORD defaultColor;         // 0  record offset 176
    DWORD defaultDuplex;        // 4  record offset 180
    DWORD driverAttributes;     // 8  record offset 160
    DWORD reserved;
    ULONGLONG packedVersion;    // 16 record offset 168
};
static_assert(sizeof(InsCmnPrinterExtra) == 24);

// One file of a model's driver-file list (slot 25): two fields of 260 units.
struct InsCmnFileItem {
    WCHAR folder[260];          // destination folder
    WCHAR file[260];            // file name
};
static_assert(sizeof(InsCmnFileItem) == 1040);

// Slot types.
namespace inscmn {
using Void = LONG (*)();
using FreeBuffer = LONG (*)(void* block);
using InstallDriver = LONG (*)(LPCWSTR inf, LPCWSTR driver, DWORD version, DWORD envFlag, void* record, DWORD flag);
using DeleteDriver = LONG (*)(INT index, LPCWSTR driver, DWORD envFlag, DWORD zero, void* none, DWORD one,
                              DWORD printUi);
using QueryDriver = LONG (*)(LPCWSTR driver);
using Fn6 = LONG (*)(LPCWSTR a, LPCWSTR b, DWORD c);
using Fn7 = LONG (*)(LPCWSTR a, LPCWSTR b, LPCWSTR c, DWORD d);
using ModelDriverInfo = LONG (*)(LPCWSTR inf, LPCWSTR model, DWORD arch, DWORD version, DWORD flag,
                                 InsCmnDriverRecord** record);
using ModelString = LONG (*)(LPCWSTR inf, LPCWSTR model, DWORD arch, DWORD version, DWORD flag, DWORD number,
                             LPWSTR buffer, DWORD* size);
using InfStringList = LONG (*)(LPCWSTR inf, DWORD arch, DWORD version, DWORD flag, LPWSTR** block, DWORD* count);
using Fn12 = LONG (*)(LPCWSTR a, DWORD arch, DWORD version, DWORD flag, LPCWSTR b, LPCWSTR c, LPCWSTR d, DWORD e);
using Fn13 = LONG (*)(LPCWSTR a, DWORD arch, DWORD version, DWORD flag, LPCWSTR b, LPCWSTR c, LPCWSTR d, LPCWSTR e,
                      DWORD f);
using Fn14 = LONG (*)(LPCWSTR a, LPCWSTR b, LPCWSTR c);
using Fn15 = LONG (*)(LPCWSTR a, LPCWSTR b, DWORD c, LPCWSTR d, DWORD e, DWORD one, LPCWSTR f, DWORD g);
using SaveInfo = LONG (*)(LPCWSTR name, void** block);
using AddFromRecord = LONG (*)(LPCWSTR name, void* record);
using AddFromInfo = LONG (*)(void* printerInfo2, void* extra);
using DeletePrinter = LONG (*)(LPCWSTR name, DWORD zero1, DWORD zero2, DWORD printUi);
using Shortcut = LONG (*)(LPCWSTR folder, LPCWSTR link, LPCWSTR target, LPCWSTR workFolder);
using Cabinet = LONG (*)(LPCWSTR cabinet, LPCWSTR destination);
using InfTest = LONG (*)(LPCWSTR inf, LPCWSTR manufacturer, LPCWSTR className);
using Fn24 = LONG (*)(LPCWSTR a, LPCWSTR b);
using ModelFileList = LONG (*)(LPCWSTR inf, LPCWSTR model, LPCWSTR folder, DWORD* count, INT mode,
                               DWORD* itemCount, InsCmnFileItem** items, DWORD arch, DWORD version, DWORD flag);
using Fn26 = LONG (*)(LPCWSTR a);
using MessageText = LONG (*)(DWORD number, LPWSTR buffer, DWORD size);
using PrinterFromInf = LONG (*)(LPCWSTR inf, LPCWSTR printer, LPCWSTR driver, LPCWSTR port, LPCWSTR share,
                                INT defaultMode, INT value);
using Fn33 = LONG (*)(LPCWSTR a, LPCWSTR b, DWORD arch, DWORD version, DWORD flag);
using SetDefault = LONG (*)(LPCWSTR printer);
// Slots 37 and 43 answer sizes in bytes (64-bit counts).
using ModelSizes = LONG (*)(LPCWSTR inf, LPCWSTR models, ULONGLONG* first, ULONGLONG* second, INT mode, DWORD arch,
                            DWORD version, DWORD flag);
using Fn38 = LONG (*)(DWORD a);
using GetDefault = LONG (*)(LPWSTR buffer, DWORD size);
using CatalogState = LONG (*)(LPCWSTR inf, DWORD* state, LPWSTR text);
using FolderSizes = LONG (*)(LPCWSTR folder, ULONGLONG* first, ULONGLONG* second);
}  // namespace inscmn
