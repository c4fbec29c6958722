// The add-ins of installed drivers. A driver of the maker may list among its
// dependent files add-in description files (".CPI", a profile file whose
// [Add-Ins] section holds ProductName, Version and DependentFiles). Before the
// installation replaces such a driver, the manager records its add-ins in three
// data files of the restore folder, keeps a copy of the add-ins' files, puts
// them back beside the new driver and into its "Dependent Files", and carries
// the printers' "ADDIN_" printer-data values across their re-creation.
//
// The data files (little-endian u32 words, UTF-16LE texts; a fixed field is
// zero-terminated and zero-filled, a counted text has no terminator):
//   file       u32 FileBegin, u32 Format, u32 RecordCount, records, u32 FileEnd
//   AddinInfofile.dat record (one per scanned printer):
//              InfoRecordBegin, driver 1040, u32 EntryCount, entries, InfoRecordEnd
//     entry    EntryBegin, product 512, version 512, u32 Flag, u32 Length,
//              Length x 2 bytes of DependentFiles, EntryEnd      (1,040 + 2 x Length)
//   AddinTransInfo.dat record (one per add-in file):
//              EntryBegin, file name 520, product 512, version 512, u32 Flag,
//              u32 Length, Length x 2 bytes, EntryEnd            (1,560 + 2 x Length)
//   AddinPrnTransInfo.dat record (one per removed printer):
//              PrnRecordBegin, printer 1040, u32 ValueCount, values, PrnRecordEnd
//     value    PrnValueBegin, value name 1040, u32 type, u32 Size, Size bytes,
//              PrnValueEnd                                       (1,056 + Size)
// A record of AddinInfofile.dat or AddinPrnTransInfo.dat takes 1,052 bytes plus
// its entries or values. Appending rewrites the header with the new count and
// puts the record where the old FileEnd stood. The markers are in `addinfile`.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/whole_file.h"
#include "host/base/types.h"

class CPrinterObjectList;
class CDriverSetInfo;

namespace addinfile {
// The seventeen markers, one table for the three files.
constexpr DWORD kInfoFileBegin = 0xA0DD0001u;
constexpr DWORD kInfoFileEnd = 0xA0DD0002u;
constexpr DWORD kInfoFormat = 0xA0DD0003u;
constexpr DWORD kTransFileBegin = 0xA0DD0004u;
constexpr DWORD kTransFileEnd = 0xA0DD0005u;
constexpr DWORD kTransFormat = 0xA0DD0006u;
constexpr DWORD kPrnFileBegin = 0xA0DD0007u;
constexpr DWORD kPrnFileEnd = 0xA0DD0008u;
constexpr DWORD kPrnFormat = 0xA0DD0009u;
constexpr DWORD kInfoRecordBegin = 0xA0DD000Au;
constexpr DWORD kInfoRecordEnd = 0xA0DD000Bu;
constexpr DWORD kEntryBegin = 0xA0DD000Cu;
constexpr DWORD kEntryEnd = 0xA0DD000Du;
constexpr DWORD kPrnRecordBegin = 0xA0DD000Eu;
constexpr DWORD kPrnRecordEnd = 0xA0DD000Fu;
constexpr DWORD kPrnValueBegin = 0xA0DD0010u;
constexpr DWORD kPrnValueEnd = 0xA0DD0011u;

// Field widths in characters.
constexpr size_t kDriverChars = 520;
constexpr size_t kProductChars = 256;
constexpr size_t kVersionChars = 256;
constexpr size_t kFileNameChars = 260;
constexpr size_t kPrinterChars = 520;
constexpr size_t kValueNameChars = 520;
// Limits of a DependentFiles text and of a value's data.
constexpr DWORD kMaxTextChars = 32767;
constexpr DWORD kMaxValueBytes = 32768;

constexpr size_t kHeaderSize = 12;
constexpr size_t kInfoEntryFixed = 1040;
constexpr size_t kTransRecordFixed = 1560;
constexpr size_t kRecordFixed = 1052;  // an AddinInfofile.dat or AddinPrnTransInfo.dat record
constexpr size_t kValueFixed = 1056;

constexpr const char16_t* kInfoFileName = u"AddinInfofile.dat";
constexpr const char16_t* kTransFileName = u"AddinTransInfo.dat";
constexpr const char16_t* kPrnFileName = u"AddinPrnTransInfo.dat";
}  // namespace addinfile

// One add-in of one driver (AddinInfofile.dat) or one add-in file (AddinTransInfo.dat).
struct AddinInfoEntry {
    std::u16string ProductName;
    std::u16string Version;
    INT Flag = 0;    // 1: files to carry over; 0: "notsupport"
    INT Length = 0;  // characters of DependentFiles
    std::u16string DependentFiles;
};

// Driver name to its add-ins, in the order read (keys compared exactly).
using AddinInfoMap = std::multimap<std::u16string, AddinInfoEntry>;
// Add-in file name to its description; the first record of a name is kept.
using AddinTransMap = std::map<std::u16string, AddinInfoEntry>;

// One printer-data value of a printer.
struct AddinRegValue {
    DWORD Index = 0;
    std::u16string Name;
    DWORD Type = 0;
    DWORD Size = 0;
    std::vector<BYTE> Data;  // Size bytes, at most addinfile::kMaxValueBytes
};
using AddinRegValueList = std::vector<AddinRegValue>;

// What the add-in manager needs from the layers above the records.
class AddinServices {
public:
    virtual ~AddinServices() = default;
    virtual CPrinterObjectList* GetPrinterObjectList() = 0;
    virtual CDriverSetInfo* GetDriverSetInfo() = 0;
    // The spooler's printer-driver folder of the running environment (no
    // backslash at its end); "" when it cannot be had.
    virtual std::u16string GetPrinterDriverDirectory() = 0;
    // The version-3 drivers key of the running environment under
    // HKEY_LOCAL_MACHINE; "" when there is none.
    virtual std::u16string GetDriversRegistryKey() = 0;
    // Shows the add-in warning list (the wizard's dialog type 6): its status.
    virtual DWORD ShowAddinWarningList() = 0;
};

class CAddinManager {
public:
    CAddinManager();
    virtual ~CAddinManager();
    CAddinManager(const CAddinManager&) = delete;
    CAddinManager& operator=(const CAddinManager&) = delete;

    // The services (not owned); without them there are no printers to scan,
    // no driver folder and no dialog.
    void SetServices(AddinServices* services) { services_ = services; }

    // Rebuilds the three paths (the restore folder created when missing) and
    // empties the recorded names: 0, or the restore folder's failure.
    virtual DWORD Init();
    virtual DWORD ClearList();
    // Flag non-zero: the three data files become empty.
    virtual DWORD ResetDataFiles(INT flag);
    // Deletes the copied add-in files and the three data files (a data file
    // that stays is added to `left`).
    virtual DWORD DeleteDataFiles(std::vector<FileLeft>* left = nullptr);
    virtual DWORD ScanAddins();
    // The ".CPI" dependent files of the driver: 1, or 0 when the drivers cannot be enumerated.
    virtual INT FindDriverAddins(LPCWSTR driverName, TextList& names);
    // Appends the driver's record to AddinInfofile.dat after dropping the names
    // whose file is missing: 1, or 0 when the file cannot be written. The files
    // of an add-in that has some end with the driver's extra file and the
    // add-in's own ".CPI" file.
    virtual INT WriteAddinInfoFile(LPCWSTR driverName, INT version, TextList& names);
    // 1 (also for a missing file, the map then unchanged), or 0 for a damaged file.
    virtual INT ReadAddinInfoFile(AddinInfoMap& map);
    virtual DWORD SetAddinExistProperties();
    // Connection 1 USB, 2 IEEE 1394: 1 when a name is a model of that list.
    virtual INT IsAddinForConnection(INT connection, const TextList& names);
    // Appends each name not yet recorded in this run to AddinTransInfo.dat; the
    // flag rises when one of them has no files that can be carried over.
    virtual DWORD MatchAddinNames(INT version, const TextList& names, INT* flag);
    virtual DWORD AppendTransInfo(INT version, LPCWSTR fileName);
    virtual DWORD ReadTransInfo(AddinTransMap& map);
    virtual DWORD BackupAddinFiles(INT version, LPCWSTR driverName);
    virtual DWORD RestoreAddinFiles(INT version, LPCWSTR driverName);
    virtual DWORD CollectAddinFiles(INT version, LPCWSTR driverName);
    virtual DWORD ReadPrinterAddinValues(LPCWSTR printerName);
    virtual DWORD WritePrinterAddinValues(LPCWSTR printerName);
    virtual DWORD AppendPrnTransInfo(LPCWSTR printerName, const AddinRegValueList& values);
    virtual DWORD ReadPrnTransInfo(LPCWSTR printerName, AddinRegValueList& values);
    virtual INT PrinterHasAddins(LPCWSTR printerName);
    // Twice the size in bytes of the add-in files that lie in the version folder.
    virtual ULONGLONG GetAddinFilesSize(INT version);
    virtual DWORD CleanupAddinFiles();
    virtual DWORD CopyAddinFile(INT version, LPCWSTR source, LPCWSTR target, LPCWSTR driverName);
    virtual DWORD EnumAddinValues(HKEY key, LPCWSTR prefix, AddinRegValueList& values);
    virtual DWORD SetRegValue(HKEY key, const AddinRegValueList& values);
    // The version folder (the spooler's driver folder, then nothing for 0 and
    // 1024, "2\" for 2, "3\" otherwise): its length, or 0 (out empty) when it
    // does not fit in `capacity` characters.
    virtual DWORD GetArchFolder(INT version, DWORD capacity, LPWSTR out);
    // The driver's extra add-in file (a "qxadz*.ini" dependent file): 1, or 0.
    virtual INT FindAddinInDependentFiles(LPCWSTR driverName, LPWSTR out, DWORD capacity);

    LPCWSTR InfoFilePath() const { return infoPath_; }
    LPCWSTR TransFilePath() const { return transPath_; }
    LPCWSTR PrnFilePath() const { return prnPath_; }
    const TextList& RecordedNames() const { return recorded_; }

protected:
    // The add-in file names of the Flag-1 entries of AddinInfofile.dat (of
    // the driver named, compared without regard to case, or of all).
    TextList AddinFileNames(LPCWSTR driverName);
    DWORD BuildPaths();

    TextList recorded_;
    WCHAR infoPath_[MAX_PATH] = {};
    WCHAR transPath_[MAX_PATH] = {};
    WCHAR prnPath_[MAX_PATH] = {};
    AddinServices* services_ = nullptr;
};

class CAddinManagerEx : public CAddinManager {
public:
    CAddinManagerEx() = default;
    ~CAddinManagerEx() override = default;
};

// A file name that may be joined to a folder: not empty, not "." or "..",
// without "..", "\", "/" or ":".
bool IsBareAddinFileName(const std::u16string& name);
