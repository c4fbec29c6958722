// The printer install record and the questions put to the spooler about the
// printers that exist: by name, by count, as connections to other computers, as
// printers the user may not fully control; a printer's port list; and the
// shared printer list's printers that the common installer library reports.
#include <cstring>
#include <string>

#include "core/ini_settings.h"
#include "core/status.h"
#include "host/base/format.h"
#include "host/base/memory.h"
#include "host/base/text.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/spooler/winspool.h"
#include "printerutil/printer_util.h"
#include "printerutil/spooler_blocks.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "spooler/inscmn_lib.h"
#include "spooler/inscmn_table.h"
#include "spooler/printer_records.h"

using printerutil::CopyText;
using printerutil::NameOf;
using printerutil::PrinterBlock;
using printerutil::Property;

namespace {

// Fills a PrinterInstallRecord for one environment from a setup item's INI section, the common INI
// defaults and the common installer library's driver record, and asks the spooler about existing
// printers: by name, by count, as connections to other computers, as printers that cannot be
// opened with full access. It also rewrites a printer's port list. Each spooler query reads level
// 2 or level 5 printer info through PrinterBlock. The last two methods walk the shared printer
// list: one collects the driver names of shared existing records, the other probes records through
// the common installer library and may ask message 57.
constexpr DWORD kLocalAndConnections = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
// The capacity of the record's dependentFiles array in characters; MultiTextLength must not exceed
// it before the memcpy of the list.
constexpr size_t kDependentChars = sizeof(PrinterInstallRecord::dependentFiles) / sizeof(WCHAR);

// Only a NETWORKSUPPORT value equal to "Yes", ignoring case, counts; an empty or any other value
// means no network support.
bool NetworkSupport() { return host::EqualNoCase(Property(u"NETWORKSUPPORT"), u"Yes"); }

bool HasText(LPCWSTR text) { return text != nullptr && text[0] != 0; }

// A connection that network support accepts: a name that begins with a
// backslash and a server name.
bool IsRemoteConnection(const PRINTER_INFO_2W& printer) {
    return printer.pPrinterName != nullptr && printer.pPrinterName[0] == u'\\' && HasText(printer.pServerName);
}

// A key of the item's section, with the [CommonIniData] value as default.
std::u16string SectionText(const PrinterSetupItem& item, LPCWSTR key, LPCWSTR fallback, DWORD chars) {
    // The buffer is sized to `chars` and then cut at its first terminator, so the result's size is
    // the text's length; a null fallback reads as "".
    std::u16string value(chars, u'\0');
    GetPrivateProfileStringW(item.sectionName, key, fallback != nullptr ? fallback : u"", value.data(), chars,
                             item.iniPath);
    value.resize(std::char_traits<char16_t>::length(value.c_str()));
    return value;
}

// The fallback is formatted as decimal text so that a missing key returns it; _wtoi turns
// non-numeric text into 0. For example, fallback 45 gives "45" and then 45.
INT SectionNumber(const PrinterSetupItem& item, LPCWSTR key, DWORD fallback) {
    const std::u16string decimal = host::FormatW(u"%u", fallback);
    return _wtoi(SectionText(item, key, decimal.c_str(), 260).c_str());
}

// The length of a list of names, each with its terminator, up to and with the
// empty name that ends it.
size_t MultiTextLength(LPCWSTR list) {
    // A null list counts as the closing empty name alone. For "a\0bc\0\0": at 0 the length 1 plus
    // 1 gives 2, at 2 the length 2 plus 1 gives 5, list[5] is 0, so the result is 6.
    if (list == nullptr) return 1;
    size_t at = 0;
    while (list[at] != 0) at += std::char_traits<char16_t>::length(list + at) + 1;
    return at + 1;
}

// A name as message 153 shows it: 50 characters or more as the first 49 and "...".
std::u16string ShownPrinterName(const std::u16string& name) {
    // A 50-character name becomes 52 characters (49 plus "..."); a 49-character name is shown
    // whole.
    return name.size() >= 50 ? name.substr(0, 49) + u"..." : name;
}

}  // namespace

// ---- the record --------------------------------------------------------------------------

INT CPrinterUtil::BuildPrinterInstallRecord(PrinterSetupItem* item, PrinterInstallRecord* record,
                                            InsCmnDriverRecord* model, INT forRunningEnvironment) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // The record is zeroed only after these checks pass, so every later return of 0 leaves a
    // partly filled record.
    if (item == nullptr || record == nullptr || model == nullptr || !HasText(model->pName)) return 0;
    std::memset(record, 0, sizeof *record);
    const bool running = forRunningEnvironment == 1;

    // The environment: index 0 (or 1024) is stored as 1024.
    const INT index = item->environmentIndex == 1024 ? 0 : item->environmentIndex;
    std::u16string environment;
    // Indexes 2 and 3 both name x86 and keep their own number.
    switch (index) {
        case 0: record->environmentIndex = 1024; environment = u"Windows 4.0"; break;
        case 2:
        case 3: record->environmentIndex = index; environment = u"Windows NT x86"; break;
        case 4: record->environmentIndex = 4; environment = u"Windows IA64"; break;
        case 5: record->environmentIndex = 5; environment = u"Windows x64"; break;
        default:
            // Any other index, 1 included, takes the running spooler's driver version number and
            // environment.
            record->environmentIndex = static_cast<INT>(site.GetDriverVersionNumber());
            environment = site.GetSpoolerEnvironment();
            break;
    }
    CopyText(record->environment, 260, environment);

    // Without the item's INI file the build stops with 0, the environment fields already written.
    if (GetFileAttributesW(item->iniPath) == INVALID_FILE_ATTRIBUTES) return 0;
    WCHAR driverDirectory[MAX_PATH] = {};
    GetPrinterDriverDirectory(driverDirectory, record->environment);  // starts the spooler when needed
    // The item's sectionName is the output of AppendOsSuffix (520 characters), so the section
    // reads below use the section name it writes there.
    AppendOsSuffix(item->sectionName, item->driverName, index, 520);

    std::memcpy(record->deviceSettings, item->deviceSettings, sizeof record->deviceSettings);
    CommonIniData defaults = {};
    // Without environment INI data the defaults stay zeroed; SectionText treats a null fallback as
    // empty.
    if (CEnvIniData* envIni = site.GetEnvIniData()) envIni->CopyCommonIniData(&defaults);

    if (running) {
        struct Name {
            LPCWSTR key;
            LPCWSTR fallback;
            LPCWSTR own;
            LPWSTR field;
        } names[] = {{u"Printer Name", defaults.printerName, item->printerName, record->printerName},
                     {u"Port Name", defaults.portName, item->portName, record->portName},
                     {u"Driver Name", defaults.driverName, item->driverName, record->driverName},
                     {u"Share Name", defaults.shareName, item->shareName, record->shareName}};
        // Each name is the section's value, else the default's; when that read is empty, the
        // item's own value is used.
        for (const Name& name : names) {
            const std::u16string value = SectionText(*item, name.key, name.fallback, 520);
            CopyText(name.field, 520, value.empty() ? std::u16string(name.own) : value);
        }
    }

    // Only the exact text "1" turns PrintUI on.
    const bool printUi = Property(u"USEPRINTUI") == u"1";
    if (!printUi && running) {
        CopyText(record->monitorName, 260, model->pMonitorName ? model->pMonitorName : u"");
        const std::u16string monitorFiles = model->pMonitorFile ? model->pMonitorFile : u"";
        CopyText(record->portMonitorFiles, 260, monitorFiles);
        // USEMONITORFILE gets the monitor file with a trailing "/", or "" when the model names
        // none.
        site.SetProperty(u"USEMONITORFILE", monitorFiles.empty() ? u"" : (monitorFiles + u"/").c_str());

        // The folder of the model's INF, else the work folder.
        WCHAR folder[MAX_PATH] = {};
        CDriverSetInfo* driverSet = site.GetDriverSetInfo();
        if (driverSet != nullptr && driverSet->GetDriverFolderMask() != 0) {
            // The folder index is the environment index less one, with 0 kept as 0; index 5 gives
            // 4.
            const INT folderIndex = index == 0 ? 0 : index - 1;
            WCHAR installed[MAX_PATH] = {}, medium[MAX_PATH] = {};
            // An installed INF wins over one on the medium.
            auto found = [&] { return installed[0] != 0 ? installed : medium; };
            FindModelInf(item->driverName, folderIndex, installed, medium, 0, 0);
            // Folder number 1 is searched only when the first search found neither INF.
            if (found()[0] == 0) FindModelInf(item->driverName, folderIndex, installed, medium, 1, 0);
            CopyText(folder, MAX_PATH, printerutil::FolderOf(found()) + u"\\");
        } else {
            CopyText(folder, MAX_PATH, Property(u"TEMPPATH"));
        }
        // A failed stop of the spooler and its services ends the build with 0.
        if (site.StopSpoolerAndServices(folder) == 0) return 0;
    }

    // The driver files are taken from the model unless this is the running environment with
    // PrintUI.
    if (!printUi || !running) {
        // A list that the record cannot hold would install the driver with files missing.
        if (MultiTextLength(model->pDependentFiles) > kDependentChars) {
            site.Log(host::FormatW(u"The dependent files of %s do not fit in the printer install record.",
                                   model->pName));
            return 0;
        }
        struct File {
            LPCWSTR path;
            LPWSTR field;
            LPWSTR itemName;
        } files[] = {{model->pDriverPath, record->driverPath, item->driverFile},
                     {model->pDataFile, record->dataFile, item->dataFile},
                     {model->pConfigFile, record->configFile, item->configFile}};
        for (const File& file : files) {
            const std::u16string path = file.path ? file.path : u"";
            CopyText(file.field, 260, path);
            // The item keeps only the name part of each path, the record the whole path.
            CopyText(file.itemName, 260, NameOf(path));
        }
        if (model->pDependentFiles != nullptr) {
            // The copy includes the closing empty name, whose length the check above bounded.
            std::memcpy(record->dependentFiles, model->pDependentFiles,
                        MultiTextLength(model->pDependentFiles) * sizeof(WCHAR));
        }
        CopyText(record->helpFile, 260, model->pHelpFile ? model->pHelpFile : u"");
    }

    if (running) {
        CopyText(record->dataType, 260, SectionText(*item, u"Data Type", defaults.dataType, 260));
        CopyText(record->printProcessor, 260, SectionText(*item, u"PrintProcessor", defaults.printProcessor, 260));
        record->priority = SectionNumber(*item, u"Priority", defaults.priority);
        // The section number is multiplied by 1000, so 45 becomes 45000.
        record->transmissionRetryTimeout =
            SectionNumber(*item, u"TransmissionRetryTimeout", defaults.transmissionRetryTimeout) * 1000;
        record->deviceNotSelectedTimeout =
            SectionNumber(*item, u"DeviceNotSelectedTimeout", defaults.deviceNotSelectedTimeout) * 1000;
    }
    record->isDefault = item->isDefault;
    if (!printUi || !running) CopyText(record->hardwareId, 260, model->pszHardwareID ? model->pszHardwareID : u"");
    return 1;
}

// ---- the printers that exist ---------------------------------------------------------

INT CPrinterUtil::FindPrinterByName(LPCWSTR name) {
    PrinterBlock printers;
    // 0 means a local printer has the name, ignoring case; 1 means none has, also when the read
    // fails or name is null.
    if (!printers.Read(PRINTER_ENUM_LOCAL, 5)) return 1;
    for (DWORD i = 0; i < printers.count; ++i) {
        const auto& printer = printers.At<PRINTER_INFO_5W>(i);
        if (name != nullptr && printer.pPrinterName != nullptr && host::EqualNoCase(printer.pPrinterName, name)) {
            return 0;
        }
    }
    return 1;
}

INT CPrinterUtil::CountInstalledPrinters() {
    PrinterBlock printers;
    // A failed read counts as 0 printers.
    return printers.Read(kLocalAndConnections, 2) ? static_cast<INT>(printers.count) : 0;
}

DWORD CPrinterUtil::CheckNetworkSupport() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // RETCODE is set to "1" before any check, so it stays "1" on every return.
    site.SetProperty(u"RETCODE", u"1");
    const bool network = NetworkSupport();
    PrinterBlock printers;
    // With network support, connections are read too; a failed read fails as out of memory or as
    // an enumeration error.
    if (!printers.Read(network ? kLocalAndConnections : PRINTER_ENUM_LOCAL, 2)) {
        return Fail(printers.noMemory ? ErrOutOfMemory : ErrEnumPrinters);
    }
    for (DWORD i = 0; i < printers.count; ++i) {
        const auto& printer = printers.At<PRINTER_INFO_2W>(i);
        if (printer.pPrinterName == nullptr || printer.pDriverName == nullptr) continue;
        // Models that IsModelOutsideDriverSet reports are left alone.
        if (IsModelOutsideDriverSet(printer.pDriverName) != 0) continue;
        PRINTER_DEFAULTSW defaults = {};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        HANDLE handle = nullptr;
        // A printer opened with full access needs nothing more.
        if (OpenPrinterW(printer.pPrinterName, &handle, &defaults)) {
            ClosePrinter(handle);
            continue;
        }
        // Only access denied stops the run, and with network support a remote connection is
        // exempt; the first denied printer shows message 153 and fails.
        if (GetLastError() != ERROR_ACCESS_DENIED || (network && IsRemoteConnection(printer))) continue;
        site.ShowMessage(153, {ShownPrinterName(printer.pPrinterName)});
        return Fail(ErrNotAdministrator);
    }
    return 0;
}

INT CPrinterUtil::FindNetworkPrinterConnection(LPCWSTR name) {
    PrinterBlock printers;
    // 0 means a connection matches; 1 means none does, also for a null name or a failed read.
    if (name == nullptr || !printers.Read(kLocalAndConnections, 2)) return 1;
    for (DWORD i = 0; i < printers.count; ++i) {
        const auto& printer = printers.At<PRINTER_INFO_2W>(i);
        if (printer.pPrinterName == nullptr) continue;
        const std::u16string printerName = printer.pPrinterName;
        // Only names beginning with two backslashes are connections.
        if (printerName.rfind(u"\\\\", 0) != 0) continue;
        std::u16string text = printerName;
        if (HasText(printer.pServerName)) {
            // With a server name the share replaces the queue: "\\srv\queue" with share "q" gives
            // "\\srv\q"; with no slash after position 2 the whole name is kept before the share.
            const size_t slash = printerName.find(u'\\', 2);
            text = printerName.substr(0, slash) + u"\\" + (printer.pShareName ? printer.pShareName : u"");
        }
        if (host::EqualNoCase(text, name)) return 0;
    }
    return 1;
}

BOOL CPrinterUtil::CheckNetworkPrinters(LPCWSTR printerName) {
    PrinterBlock printers;
    if (printerName == nullptr || !NetworkSupport() || !printers.Read(kLocalAndConnections, 2)) return FALSE;
    for (DWORD i = 0; i < printers.count; ++i) {
        const auto& printer = printers.At<PRINTER_INFO_2W>(i);
        if (printer.pPrinterName != nullptr && host::EqualNoCase(printer.pPrinterName, printerName)) {
            // The first name match decides, TRUE only for a remote connection.
            return IsRemoteConnection(printer) ? TRUE : FALSE;
        }
    }
    return FALSE;
}

// Every failed write is a failure: a port list the spooler refused for any
// reason leaves the printer on its old port.
BOOL CPrinterUtil::SetPrinterPort(LPCWSTR printerName, LPCWSTR ports) {
    if (printerName == nullptr || ports == nullptr) return FALSE;
    PRINTER_DEFAULTSW defaults = {};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &handle, &defaults)) return FALSE;
    BOOL result = FALSE;
    PrinterBlock info;
    if (info.ReadPrinter(handle, 5)) {
        // A copy of the current level 5 info with only the port list replaced, so its other fields
        // are written back as read.
        PRINTER_INFO_5W changed = info.At<PRINTER_INFO_5W>(0);
        changed.pPortName = const_cast<LPWSTR>(ports);
        result = SetPrinterW(handle, 5, reinterpret_cast<LPBYTE>(&changed), 0);
    }
    // The error of the read or the write is kept across ClosePrinter so the caller sees it.
    const DWORD error = GetLastError();
    ClosePrinter(handle);
    SetLastError(error);
    return result;
}

// ---- the shared printer list -------------------------------------------------------------

INT CPrinterUtil::ApplyPrinterObjects(CStringArray& outDriverNames) {
    // Cleared first, so the result holds only this call's names and its size is the return value.
    outDriverNames.RemoveAll();
    if (CPrinterObjectList* list = CurrentPrinterUtilSite().GetPrinterObjectList()) {
        const INT count = list->GetExistingCount();
        for (INT i = 0; i < count; ++i) {
            PrinterListRecord* record = list->GetExistingRecord(i);
            // A null record ends the walk, not just that entry.
            if (record == nullptr) break;
            if (record->NetShare == 1) outDriverNames.Add(CString(record->DriverName));
        }
    }
    return static_cast<INT>(outDriverNames.GetSize());
}

DWORD CPrinterUtil::MatchPrinterObject() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CPrinterObjectList* list = site.GetPrinterObjectList();
    CInsCmnLib* library = site.GetInsCmnLib();
    // Without the list or the library nothing is probed and the result is 0.
    if (list == nullptr || library == nullptr) return 0;
    DWORD result = 0;
    auto probe = [&](PrinterListRecord& record) {
        // Only records whose Proc is 3 and that have a printer name are probed.
        if (record.Proc != 3 || record.PrinterName[0] == 0) return;
        void* block = nullptr;
        const DWORD found = library->CallFunction16(record.PrinterName, &block);
        // The library's block is freed whether or not the probe found anything.
        if (block != nullptr) library->FreeBuffer(block);
        if (found == 0) return;
        // A found record's Proc becomes 0; message 57 is asked for each found record until one
        // answer is 6, which sets the result to 1 and asks no more.
        record.Proc = 0;
        if (result == 0 && site.ShowMessage(57, {record.PrinterName, record.PrinterName}) == 6) result = 1;
    };
    // The install list is probed first, then the existing list.
    for (bool installList : {true, false}) {
        const INT count = installList ? list->GetInstallCount() : list->GetExistingCount();
        for (INT i = 0; i < count; ++i) {
            PrinterListRecord* record = installList ? list->GetInstallRecord(i) : list->GetExistingRecord(i);
            if (record == nullptr) break;
            probe(*record);
        }
    }
    return result;
}
