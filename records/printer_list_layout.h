// The layout of the shared printer list: one named file mapping that holds a
// header, the install list (list 0, 300 records) and the list of printers found
// on the system (list 1, which grows by 350 records at a time). Integers are
// little-endian signed 32-bit values; texts are UTF-16LE, zero-terminated
// inside their field. An integrating installer reads and writes the same bytes.
#pragma once

#include <cstddef>
#include <string>

#include "host/base/types.h"

namespace printerlist {

constexpr SIZE_T kRecordSize = 15588;
constexpr SIZE_T kTextChars = 520;        // DriverName, PrinterName, PortName, ShareName
constexpr SIZE_T kTextCopyChars = 519;    // copy limit with the terminating zero: 518 characters stored
constexpr SIZE_T kVersionTextChars = 32;  // OldDrverVer
constexpr SIZE_T kVersionCopyChars = 32;  // 31 characters stored
constexpr SIZE_T kSettingsSize = 11332;   // the printer settings block, as bytes

constexpr SIZE_T kHeaderSize = 20;
constexpr SIZE_T kHeaderAreaSize = 1048576;
constexpr SIZE_T kRebootStateOffset = 18452;
constexpr SIZE_T kInstallListOffset = kHeaderSize + kHeaderAreaSize;  // 1,048,596
constexpr INT kInstallCapacity = 300;
constexpr SIZE_T kExistingListOffset = kInstallListOffset + kInstallCapacity * kRecordSize;  // 5,724,996
constexpr INT kExistingGrowth = 350;
constexpr SIZE_T kGrowthSize = kExistingGrowth * kRecordSize;  // 5,455,800
constexpr SIZE_T kInitialSize = kExistingListOffset + kGrowthSize;  // 11,180,796

// The mapping's name when MEMFILENAME names none, and after each growth, is
// this prefix followed by the mapping number.
constexpr const char16_t* kNumberedNamePrefix = u"WI_PRINTER_OBJECT";
constexpr SIZE_T kNumberedNamePrefixLength = 17;

// The error number of a mapping whose header does not fit it.
constexpr DWORD kErrDataSize = 82;

// Checks a mapping's header against the number of bytes that are mapped: the
// counts must fit the lists, and the capacity and the size must agree with each
// other and with the mapping. 0, or kErrDataSize with the fault described.
DWORD CheckHeader(const BYTE* view, SIZE_T mappedSize, std::u16string* fault = nullptr);
// The mapping number of a mapping name: the number after its first 17 characters
// (blanks, a sign and digits; 0 without digits).
INT MappingNumberOf(const std::u16string& name);

}  // namespace printerlist

// The companion state texts in the header area: decimal numbers at these byte
// offsets, which the printer utility writes as the start-up checks stop the
// maker's companion programs and services and as the companion setups end,
// and reads at the finish to start again what was stopped (0: nothing). The
// restore data keep them, each under its key of RST_LIST.ini's
// [InstallInfo], so that the finish of a resumed run starts what the run cut
// off had stopped.
namespace listheader {
constexpr SIZE_T kFennixManager = 2068;
constexpr SIZE_T kFennixAgent = 6164;
constexpr SIZE_T kSpoolwatchList = 10260;
constexpr SIZE_T kLindqoService = 14356;
constexpr SIZE_T kPyleService = 22548;
constexpr SIZE_T kKeloService = 26644;

// The number of the network suite's or the driver-information service's
// field when this run stopped the service by name (the finish starts it
// again, and reports one it cannot), beside 1 when a companion setup left it
// to be started.
constexpr INT kStoppedByName = 2;

// Each field with its key in the restore data, and what it names: how the
// trace log calls it, and its service's name (the window's or the program's
// for the two that are no service).
struct CompanionField {
    SIZE_T offset;
    const char16_t* key;
    const char16_t* kind;
    const char16_t* name;
};
inline constexpr CompanionField kCompanionFields[] = {
    {kFennixManager, u"FennixManager", u"printer-buddy manager", u"Fennix Manager"},
    {kFennixAgent, u"FennixAgent", u"printer-buddy agent service", u"VODivaZA"},
    {kSpoolwatchList, u"SpoolwatchList", u"job monitor's list program", u"QvList.EXE"},
    {kLindqoService, u"LindqoService", u"network suite's service", u"Ordal Lindqo Suite Service"},
    {kPyleService, u"PyleService", u"output manager's service", u"Ordal Pyle Service"},
    {kKeloService, u"KeloService", u"driver-information service", u"Ordal Kelo Service"},
};

// A field's number: 0 when the view does not hold the field. A write to a
// view that does not hold it does nothing.
INT ReadNumber(const BYTE* view, SIZE_T viewSize, SIZE_T offset);
void WriteNumber(BYTE* view, SIZE_T viewSize, SIZE_T offset, INT value);
}  // namespace listheader

// The first bytes of the mapping.
struct PrinterListHeader {
    INT InstallCount;      // records in list 0
    INT ExistingCount;     // records in list 1
    INT ExistingCapacity;  // room of list 1 in records
    INT TotalSize;         // size of the mapping in bytes
    INT Reserved;
};

// One printer of either list.
struct PrinterListRecord {
    INT Kind;   // 0 in list 0; in list 1 the category the adding step gave
    INT Proc;   // 0 nothing, 1 install, 2 and 3 the two ways of removing an existing printer
    WCHAR DriverName[printerlist::kTextChars];
    WCHAR PrinterName[printerlist::kTextChars];
    WCHAR PortName[printerlist::kTextChars];
    WCHAR ShareName[printerlist::kTextChars];
    BYTE Settings[printerlist::kSettingsSize];  // the printer settings block (all zero when none)
    INT cVersion;
    INT Additionals;
    INT NetShare;
    INT CompleteDel;
    INT CompleteAdd;
    WCHAR OldDrverVer[printerlist::kVersionTextChars];
    INT AuxValue;
};

static_assert(sizeof(PrinterListHeader) == printerlist::kHeaderSize);
static_assert(offsetof(PrinterListHeader, InstallCount) == 0);
static_assert(offsetof(PrinterListHeader, ExistingCount) == 4);
static_assert(offsetof(PrinterListHeader, ExistingCapacity) == 8);
static_assert(offsetof(PrinterListHeader, TotalSize) == 12);
static_assert(offsetof(PrinterListHeader, Reserved) == 16);

static_assert(sizeof(PrinterListRecord) == printerlist::kRecordSize);
static_assert(offsetof(PrinterListRecord, Kind) == 0);
static_assert(offsetof(PrinterListRecord, Proc) == 4);
static_assert(offsetof(PrinterListRecord, DriverName) == 8);
static_assert(offsetof(PrinterListRecord, PrinterName) == 1048);
static_assert(offsetof(PrinterListRecord, PortName) == 2088);
static_assert(offsetof(PrinterListRecord, ShareName) == 3128);
static_assert(offsetof(PrinterListRecord, Settings) == 4168);
static_assert(offsetof(PrinterListRecord, cVersion) == 15500);
static_assert(offsetof(PrinterListRecord, Additionals) == 15504);
static_assert(offsetof(PrinterListRecord, NetShare) == 15508);
static_assert(offsetof(PrinterListRecord, CompleteDel) == 15512);
static_assert(offsetof(PrinterListRecord, CompleteAdd) == 15516);
static_assert(offsetof(PrinterListRecord, OldDrverVer) == 15520);
static_assert(offsetof(PrinterListRecord, AuxValue) == 15584);

static_assert(printerlist::kInstallListOffset == 1048596);
static_assert(printerlist::kExistingListOffset == 5724996);
static_assert(printerlist::kGrowthSize == 5455800);
static_assert(printerlist::kInitialSize == 11180796);
static_assert(printerlist::kInstallListOffset % alignof(PrinterListRecord) == 0);
static_assert(printerlist::kRebootStateOffset > printerlist::kHeaderSize &&
              printerlist::kRebootStateOffset < printerlist::kInstallListOffset);
