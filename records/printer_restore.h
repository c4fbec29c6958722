// The restore data of an installation: the printers the run removes and
// creates again (RST_PRN.dat), the run's progress, the records of the shared
// printer list and the companion state of its header (RST_LIST.ini through
// CInstallInfoIni), the printers read back
// from RST_PRN.dat, and caches of the ports, drivers and printers the system
// has. The install steps save the data before the first change to the spooler,
// mark their progress, resume an interrupted run from them and delete them at
// the end.
//
// RST_PRN.dat (little-endian u32, UTF-16LE texts zero-padded to their field):
//   header   u32 0xE0FFFFF0, u32 0x00010000, product text 512 bytes, u32 count
//   printer  u32 0xE0FFFFE0; printer part; printer-data part; [Windows 9x
//            block on Windows 9x]; [NT block on Windows NT]; name list;
//            u32 0xE0FFFFEE                                    (count times)
//   trailer  u32 0xE0FFFFFF, u32 checksum (wrapping byte sum of all before it)
// printer part: server 520, printer 1040, share 1040, port 1040, driver 1040,
//   comment 2080, location 2080 bytes; DEVMODE (0xFA0000FA + dmSize +
//   dmDriverExtra bytes, or 0xDA0000DA); separator file, print processor, data
//   type, parameters 520 bytes each; Attributes, Priority, DefaultPriority,
//   StartTime, UntilTime, Status, cJobs, AveragePPM, default flag (u32 each).
// printer-data part: u32 N; N x (key 520, value name 520, u32 type, u32 size S, S bytes).
// Windows 9x block: 0xDA0000DA, or 0xFA0000FA + 232 bytes + u32 + u32.
// NT block: 0xDA0000DA, or 0xFA0000FA + u32 S + S bytes + u32 value + DEVMODE
//   (0xFA0000FA + bytes, or 0xDA0000DA).
// name list: u32 M; M names of 520 bytes.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/whole_file.h"
#include "host/base/types.h"
#include "records/printer_save_info.h"
#include "records/restore_stream.h"

class CPrinterObjectList;
class CInstallInfoIni;
class CDriverSetInfo;
class CDriverConfig;
class CAddinManager;

namespace restorefile {
constexpr DWORD kFileMarker = 0xE0FFFFF0u;
constexpr DWORD kFormatVersion = 0x00010000u;
constexpr DWORD kPrinterStart = 0xE0FFFFE0u;
constexpr DWORD kPrinterEnd = 0xE0FFFFEEu;
constexpr DWORD kEndMarker = 0xE0FFFFFFu;
constexpr DWORD kBlockPresent = 0xFA0000FAu;
constexpr DWORD kBlockAbsent = 0xDA0000DAu;
constexpr size_t kProductUnits = 256;
constexpr size_t kHeaderSize = 4 + 4 + kProductUnits * 2 + 4;  // 524
constexpr size_t kTrailerSize = 8;
constexpr size_t kDevModeFixedSize = 220;                       // the fixed part of DEVMODEW
// The bytes of a printer without DEVMODE, printer data, NT block data or names
// on Windows NT.
constexpr size_t kMinimalPrinterSize = 10980;
}  // namespace restorefile

// One printer-data value of a saved printer.
struct PrinterDataEntry {
    WCHAR keyName[260] = {};
    WCHAR valueName[260] = {};
    std::vector<BYTE> data;
    DWORD type = 0;
    DWORD size = 0;
};

struct PrinterRestoreNtBlock {
    std::vector<BYTE> data;
    DWORD dataSize = 0;
    DWORD value = 0;
    std::vector<BYTE> devMode;  // empty: none
};

// One printer read back from RST_PRN.dat.
struct PrinterRestoreRecord {
    WCHAR serverName[260] = {};
    WCHAR printerName[520] = {};
    WCHAR shareName[520] = {};
    WCHAR portName[520] = {};
    WCHAR driverName[520] = {};
    WCHAR comment[1040] = {};
    WCHAR location[1040] = {};
    std::vector<BYTE> devMode;  // empty: none
    WCHAR sepFile[260] = {};
    WCHAR printProcessor[260] = {};
    WCHAR dataType[260] = {};
    WCHAR parameters[260] = {};
    void* securityDescriptor = nullptr;  // never stored
    DWORD attributes = 0, priority = 0, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0, jobs = 0,
          averagePpm = 0;
    DWORD defaultFlag = 0;
    DWORD dataCount = 0;
    std::vector<PrinterDataEntry> data;
    std::unique_ptr<PrinterSaveWin9xBlock> win9x;
    std::unique_ptr<PrinterRestoreNtBlock> nt;
    DWORD nameCount = 0;
    std::vector<std::array<WCHAR, 260>> names;

    const DEVMODEW* DevMode() const {
        return devMode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devMode.data());
    }
};

// What the restore data need from the layers above the records: the
// components of the run, the common installer library and the printer utility.
class PrinterRestoreServices {
public:
    virtual ~PrinterRestoreServices() = default;
    virtual CPrinterObjectList* GetPrinterObjectList() = 0;
    virtual CInstallInfoIni* GetInstallInfoIni() = 0;
    virtual CDriverSetInfo* GetDriverSetInfo() = 0;
    virtual CDriverConfig* GetDriverConfig() = 0;
    virtual CAddinManager* GetAddinManager() = 0;
    // The library's description of a printer (0, or a failure status) and its release.
    virtual DWORD GetPrinterSaveInfo(LPCWSTR printerName, PrinterSaveInfo** info) = 0;
    virtual void FreePrinterSaveInfo(PrinterSaveInfo* info) = 0;
    // Whether the library's next re-creation applies the saved DEVMODE and data.
    virtual DWORD SetApplySavedSettings(DWORD apply) = 0;
    // Creates the printer from the description (or applies it to a printer of
    // that name), then the default-printer rule.
    virtual DWORD AddPrinterFromSaveInfo(LPCWSTR printerName, PrinterSaveInfo* info) = 0;
    // The printer utility's names in use (list-0 printers and shares but the one
    // at `leaveOut`, this computer's shares, the local printers).
    virtual void CollectNamesInUse(INT leaveOut, std::vector<std::u16string>& names) = 0;
    // The environment bits in which the driver is installed, and those of the running system.
    virtual DWORD GetDriverEnvironments(LPCWSTR driverName, DWORD* installed, DWORD* running) = 0;
};

class CPrinterRestore {
public:
    using DriverMap = std::map<std::u16string, INT>;
    using PrinterDriverMap = std::map<std::u16string, std::u16string>;
    using SectionList = std::vector<std::u16string>;

    CPrinterRestore();
    virtual ~CPrinterRestore();
    CPrinterRestore(const CPrinterRestore&) = delete;
    CPrinterRestore& operator=(const CPrinterRestore&) = delete;

    // The services (not owned); without them the gated operations do nothing.
    void SetServices(PrinterRestoreServices* services) { services_ = services; }
    PrinterRestoreServices* Services() const { return services_; }

    virtual DWORD InitRestoreFilePaths();
    virtual DWORD ClearRecords();
    virtual INT IsResumable();
    virtual DWORD ResetPrinterDataFile();
    virtual DWORD CloseStreams();
    // Also deletes the data, whatever their Status, once this run has done
    // the job they describe (it reached Status 1000, written or not). What
    // stays is in FilesLeft().
    virtual DWORD DeleteRestoreData(INT force);
    virtual DWORD SaveInstallInfo();
    virtual DWORD LoadInstallInfo();
    virtual DWORD GetDeletedDriverMap(DriverMap& map);
    virtual DWORD GetAddedDriverMap(DriverMap& map);
    virtual DWORD MarkPrinterDeleted(LPCWSTR printerName, LPCWSTR driverName, INT flag);
    virtual DWORD SetDeletedDriver(LPCWSTR driverName, INT value);
    virtual DWORD GetDeletedDriver(LPCWSTR driverName, INT* value);
    virtual DWORD AddAddedDriverFlags(LPCWSTR driverName, INT flags);
    virtual DWORD MarkPrinterAdded(LPCWSTR printerName, LPCWSTR driverName, INT flag);
    virtual DWORD SetInstallStatus(INT status);
    // The output is left alone while the driver set does not ask for restore data.
    virtual DWORD GetInstallStatus(INT* value);
    virtual DWORD WritePrinterDataFile(LPCWSTR printerName, INT defaultFlag);
    virtual DWORD ReadPrinterDataFile();
    virtual const PrinterRestoreRecord* LookupSavedPrinter(LPCWSTR printerName);
    virtual DWORD RestoreSavedPrinter(LPCWSTR printerName, INT skipSettings, LPCWSTR portName, DWORD value);
    virtual INT CompareSavedDriverVersion(LPCWSTR printerName, LPCWSTR modelName);
    virtual INT IsSameRunMode();
    // Every local and connected printer's name to its driver name; 1 on success.
    virtual INT EnumInstalledPrinters(PrinterDriverMap& map);
    virtual INT GetPrinterPortName(LPCWSTR printerName, LPWSTR out);
    virtual INT CheckUpdateDiffVersionPrinterInfo(LPCWSTR printerName, LPCWSTR modelName, INT* outFlag);

    // Stream primitives: writers give 0x80010007 on a stream that is not open,
    // readers 0x80010006.
    virtual DWORD WriteU32(CRestoreStream& s, DWORD value);
    virtual DWORD ReadU32(CRestoreStream& s, DWORD* value);
    virtual DWORD WriteU16(CRestoreStream& s, WORD value);
    virtual DWORD ReadU16(CRestoreStream& s, WORD* value);
    virtual DWORD WriteBytes(CRestoreStream& s, DWORD count, const void* buffer);
    virtual DWORD ReadBytes(CRestoreStream& s, DWORD count, void* buffer);
    virtual DWORD WriteDevMode(CRestoreStream& s, const DEVMODEW* devMode);
    // With a null buffer: the length (dmSize + dmDriverExtra) of the DEVMODE
    // that follows, the position unchanged; else reads `*length` bytes.
    virtual DWORD ReadDevMode(CRestoreStream& s, BYTE* buffer, DWORD* length);

    virtual DWORD SavePrinterRecordsOfProc(INT proc, INT* counter);
    virtual DWORD RestorePrinterRecords(const SectionList& sections);

    // Part writers and readers.
    virtual DWORD WritePrinterInfo2(CRestoreStream& s, const PRINTER_INFO_2W* info, DWORD defaultFlag);
    virtual DWORD ReadPrinterInfo2(CRestoreStream& s, PrinterRestoreRecord* record);
    virtual DWORD WritePrinterDataEntries(CRestoreStream& s, DWORD count, const PrinterSaveDataEntry* entries);
    virtual DWORD ReadPrinterDataEntries(CRestoreStream& s, PrinterRestoreRecord* record);
    virtual DWORD WriteWin9xBlock(CRestoreStream& s, const PrinterSaveWin9xBlock* block);
    virtual DWORD ReadWin9xBlock(CRestoreStream& s, PrinterRestoreRecord* record);
    virtual DWORD WriteNtBlock(CRestoreStream& s, const PrinterSaveNtBlock* block);
    virtual DWORD ReadNtBlock(CRestoreStream& s, PrinterRestoreRecord* record);
    virtual DWORD WriteNameList(CRestoreStream& s, DWORD count, const LPWSTR* names);
    virtual DWORD ReadNameList(CRestoreStream& s, PrinterRestoreRecord* record);

    virtual DWORD FindSavedPrinter(LPCWSTR printerName);
    virtual DWORD CheckPrinterNamesFree(INT index, LPCWSTR printerName, LPCWSTR shareName);
    virtual DWORD CheckPortExists(LPCWSTR portName);
    virtual DWORD CheckDriverExists(LPCWSTR driverName);
    virtual INT GetDriverEnvironmentState(LPCWSTR driverName, DWORD mask);
    virtual DWORD CheckPrinterExists(LPCWSTR printerName);
    virtual INT MakeSectionName(LPCWSTR printerName, LPCWSTR driverName, LPWSTR out);
    virtual INT IsDriverSectionName(LPCWSTR name);

    // The printers that the earlier run began to make and did not finish, as
    // the resumed records found them: removed (and the trace log says so), so
    // that the install step makes them again whole.
    virtual void RemoveUnfinishedPrinters();

    // Whether RST_LIST.ini of an earlier run is there, and its Status as it
    // stands ("" when it has none).
    virtual bool HasInstallInfo() const;
    virtual std::u16string InstallStatusText();
    // 1 when the install information is whole and says Status 1000: the data
    // of a run that had done its job and was cut off in its finish, which is
    // never resumed.
    virtual INT IsFinishedRun();
    // The companion state the install information keeps, put into the shared
    // printer list's header, so that this run's finish starts again what the
    // earlier run stopped (each named in the trace log); what this run
    // stopped itself stays recorded too. Not what the record of stops of
    // this start held as the run began (SetHeldByRecord), and nothing of
    // data written before the computer's last start: each is named as no
    // longer held, and the data forget it.
    void RestoreCompanionState();
    void SetHeldByRecord(std::vector<std::u16string> services);
    // Whether the install information was last written before the computer's
    // last start (judged at the first ask after InitRestoreFilePaths, so that
    // what this run writes to it does not change the answer): what the
    // earlier run found running or stopped then, the restart has changed.
    bool OfAnEarlierStart();

    // The restore files the last deletion could not delete, with the reason.
    const std::vector<FileLeft>& FilesLeft() const { return left_; }
    // The restore files that are there and cannot be read, with the reason.
    std::vector<FileLeft> UnreadableFiles() const;

    // The paths ("" before InitRestoreFilePaths) and the saved printers.
    LPCWSTR ListPath() const { return listPath_; }
    LPCWSTR PrinterFilePath() const { return printerFilePath_; }
    size_t SavedPrinterCount() const { return records_.size(); }

protected:
    // A printer of a record as the earlier run made it: its names in use
    // (printer and share), left out of the check of the names.
    struct OwnPrinter {
        bool found = false;
        bool made = false;  // the run makes it (else it keeps it)
        std::vector<std::u16string> names;
    };
    static constexpr INT kKindDriverOnly = 6;  // a replaced record whose printer is kept

    bool RestoreInstallOn();
    // The companion state of the shared printer list's header, kept in the
    // install information and put back from it.
    DWORD SaveCompanionState();
    DWORD CheckNamesFree(INT index, LPCWSTR printerName, LPCWSTR shareName, std::vector<std::u16string> leaveOut);
    OwnPrinter FindOwnPrinter(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR portName, INT proc, INT kind);
    CInstallInfoIni* Ini();
    // The whole file's printers into `records`; 0 or the reading's failure.
    DWORD ParsePrinterFile(CRestoreStream& s, LPCWSTR currentProduct, bool compareProduct,
                           std::map<std::u16string, std::unique_ptr<PrinterRestoreRecord>>& records,
                           size_t* printerEnd);
    // The printers of a whole file image into the saved printers (a name there
    // already keeps its record), its product text compared unless null.
    DWORD TakeSavedPrinters(std::vector<BYTE> bytes, LPCWSTR currentProduct);
    DWORD WritePrinter(CRestoreStream& s, const PrinterSaveInfo& info, DWORD defaultFlag);
    DWORD ReadBlockMarker(CRestoreStream& s, const PrinterRestoreRecord* record);
    void FillCache(int which);

    WCHAR listPath_[MAX_PATH] = {};
    WCHAR printerFilePath_[MAX_PATH] = {};
    CRestoreStream in_;
    CRestoreStream out_;
    std::map<std::u16string, std::unique_ptr<PrinterRestoreRecord>> records_;
    std::vector<std::u16string> portCache_;
    std::vector<std::u16string> driverCache_;
    std::vector<std::u16string> printerCache_;
    bool cacheFilled_[3] = {};
    DWORD cacheError_[3] = {};  // the spooler's error when a listing failed
    std::u16string notRestoredWhy_;  // why the check of the restoring that failed last failed
    std::vector<std::u16string> unfinished_;  // printers the earlier run began, found by the restoring
    bool jobDone_ = false;                    // this run reached Status 1000
    std::vector<FileLeft> left_;
    std::vector<std::u16string> heldByRecord_;  // the services the record of stops held as the run began
    int earlierStart_ = -1;                     // OfAnEarlierStart's answer, -1 before the first ask
    PrinterRestoreServices* services_ = nullptr;
};

class CPrinterRestoreEx : public CPrinterRestore {
public:
    CPrinterRestoreEx() = default;
    ~CPrinterRestoreEx() override = default;
};
