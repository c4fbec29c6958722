// Driver file sets: the driver set's INI files in the work folder, the file-list
// properties of [DriverSetPath], the environments the medium serves (MEDIATYPE,
// ADDITIONALS, ADDDRIVERLEVEL), a model against the driver set, the job states
// of the shared printer list, the one-driver printer, the disk space of the
// driver files and the staging of a driver folder in the work folder.
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/status.h"
#include "host/base/text.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "printerutil/environments.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "spooler/inscmn_lib.h"

using printerutil::CopyText;
using printerutil::FolderOf;
using printerutil::IsFolder;
using printerutil::kMsgDiskFull;
using printerutil::kMsgSourceMissing;
using printerutil::NameOf;
using printerutil::Property;
using printerutil::WithBackslash;

namespace {

// Buffer size, in characters, for reading one whole profile section.
constexpr DWORD kSectionChars = 32767;

// [DriverSetPath] keys and the properties that receive their folders.
struct DriverSetPathRow {
    LPCWSTR key;
    LPCWSTR property;
};
// ReadDriverFileSets turns each key found in the work InsDrv.ini into a path relative to SOURCEDIR
// and stores it in the paired property; a missing key sets the property to an empty text.
constexpr DriverSetPathRow kDriverSetPaths[] = {
    {u"PDriver98ME", u"DRIVERFILE_98ME"},        {u"PDriverNT40", u"DRIVERFILE_NT40"},
    {u"PDriver2KVISTA", u"DRIVERFILE_2KXP"},     {u"PDriverIA64", u"DRIVERFILE_IA64"},
    {u"PDriverx64", u"DRIVERFILE_X64"},          {u"USBDriver98", u"USBFILE_WIN98"},
    {u"USBDriverME", u"USBFILE_WINME"},          {u"IEEE1394Driver2KXP", u"IEEE1394FILE_WIN2KXP"},
    {u"IEEE1394DriverME", u"IEEE1394FILE_WINME"},
};

// The work folder's copy of InsDrv.ini.
std::u16string WorkInsDrvIni() { return WithBackslash(Property(u"TEMPPATH")) + u"InsDrv.ini"; }

DWORD DriverFolderMask(CPrinterUtilSite& site) {
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    // Without driver-set information the mask is 0, which every caller treats as the layout
    // without variant subfolders.
    return driverSet != nullptr ? driverSet->GetDriverFolderMask() : 0;
}

// A missing or non-numeric property gives 0, which callers treat like a detected installation
// (below 2).
INT InstallationSelect() { return _wtoi(Property(u"INSTALLATION_SELECT").c_str()); }

// The first character of a property ("" gives 0).
WCHAR FirstChar(LPCWSTR name) {
    const std::u16string value = Property(name);
    return value.empty() ? 0 : value[0];
}

// Calls fn(record) for each record of list 0 or list 1.
template <class Fn>
void ForEachRecord(CPrinterObjectList& list, bool installList, Fn fn) {
    // true walks the install list and false the existing list. A null record ends the walk early,
    // so later records are not visited.
    const INT count = installList ? list.GetInstallCount() : list.GetExistingCount();
    for (INT i = 0; i < count; ++i) {
        PrinterListRecord* record = installList ? list.GetInstallRecord(i) : list.GetExistingRecord(i);
        if (record == nullptr) break;
        fn(*record);
    }
}

}  // namespace

// ---- the driver set's INI files and folders --------------------------------------------

DWORD CPrinterUtil::CopyEnviniToTemp(LPWSTR outPath) {
    const std::u16string source = WithBackslash(Property(u"SOURCEDIR"));
    const std::u16string temp = WithBackslash(Property(u"TEMPPATH"));
    // InsDrv.ini is copied first and the first failure stops the method, so Envini.INI is not
    // tried if InsDrv.ini fails.
    for (LPCWSTR name : {u"InsDrv.ini", u"Envini.INI"}) {
        const std::u16string target = temp + name;
        if (!CopyFileW((source + name).c_str(), target.c_str(), FALSE)) {
            const DWORD error = GetLastError();
            CPrinterUtilSite& site = CurrentPrinterUtilSite();
            site.Log(FailedCopyLine(name, temp, error));
            // A full disk gets its own message and error; every other copy error is reported as a
            // missing source file.
            if (error == ERROR_DISK_FULL) {
                site.ShowMessage(kMsgDiskFull, {});
                return Fail(ErrDiskSpace);
            }
            site.ShowMessage(kMsgSourceMissing, {name});
            return Fail(ErrSourceMissing);
        }
        // Files copied from a read-only medium keep their read-only attribute; resetting to
        // archive makes the copy writable.
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        // Only the InsDrv.ini copy's path is handed back.
        if (outPath != nullptr && name == std::u16string_view(u"InsDrv.ini")) CopyText(outPath, MAX_PATH, target);
    }
    return 0;
}

DWORD CPrinterUtil::ReadDriverFileSets(LPWSTR outFileList) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const std::u16string ini = WorkInsDrvIni();
    const std::u16string source = Property(u"SOURCEDIR");
    for (const auto& row : kDriverSetPaths) {
        WCHAR value[MAX_PATH] = {};
        GetPrivateProfileStringW(u"DriverSetPath", row.key, u"", value, MAX_PATH, ini.c_str());
        // A non-empty entry is combined with SOURCEDIR in place before it is stored.
        if (value[0] != 0) CombineRelativePath(source.c_str(), value);
        site.SetProperty(row.property, value);
    }
    if (outFileList == nullptr) return 0;
    // The running Windows's folder: the property of its environment bit.
    const INT index = envs::IndexOfMask(envs::RunningBitOfVersions(site.GetOsFacts()));
    const INT folderIndex = index > 0 ? index - 1 : index;  // the driver folders leave out index 1
    if (folderIndex < 0) {
        // With no known environment for the running Windows, the CAT folder of the medium is used.
        CopyText(outFileList, MAX_PATH, WithBackslash(source) + u"CAT");
    } else {
        CopyText(outFileList, MAX_PATH, Property(envs::FileListProperty(folderIndex)));
    }
    return 0;
}

INT CPrinterUtil::ReadDriverSection(LPCWSTR modelName) {
    if (modelName == nullptr) return 0;
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const std::u16string ini = WorkInsDrvIni();
    SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    const std::u16string section = u"Driver" + site.GetRunningEnvironmentSuffix();
    std::vector<WCHAR> buffer(kSectionChars, 0);
    // The section comes back as "key=value" strings, each ending in a null, with an extra null
    // ending the list; 0 means the section is missing or empty.
    const DWORD length = GetPrivateProfileSectionW(section.c_str(), buffer.data(), kSectionChars, ini.c_str());
    if (length == 0) {
        site.ShowMessage(kMsgSourceMissing, {u"InsDrv.ini"});
        return 0;
    }
    bool listed = false;
    for (LPCWSTR line = buffer.data(); *line != 0 && !listed; line += lstrlenW(line) + 1) {
        const std::u16string text = line;
        // Only the text before "=" is compared, exactly and case-sensitively; a line without "="
        // is compared whole.
        listed = text.substr(0, text.find(u'=')) == modelName;
    }
    if (!listed) return 0;
    // When a driver configuration is active, the model must also match it. The final test inverts
    // IsModelOutsideDriverSet, so 1 means listed, configured and inside the set.
    if (site.GetDriverConfigState() != 0 && site.MatchDriverConfigValue(modelName) == 0) return 0;
    return IsModelOutsideDriverSet(modelName) == 0 ? 1 : 0;
}

INT CPrinterUtil::IsModelOutsideDriverSet(LPCWSTR modelName) {
    if (modelName == nullptr) return 1;
    const std::u16string supportPdl = Property(u"SupportPDL");
    const bool pcl6 = std::u16string_view(modelName).find(u"PCL6") != std::u16string_view::npos;
    // SupportPDL "2" admits only names containing "PCL6" and "1" only names without it (the test
    // is case-sensitive); any other value filters nothing.
    if ((supportPdl == u"2" && !pcl6) || (supportPdl == u"1" && pcl6)) return 1;
    CDriverSetInfo* driverSet = CurrentPrinterUtilSite().GetDriverSetInfo();
    if (driverSet == nullptr) return 1;
    const INT count = driverSet->GetModelCount();
    for (INT i = 0; i < count; ++i) {
        WCHAR name[1024] = {};
        driverSet->CopyModelName(name, i);
        // Names are compared case-insensitively; 0 means the model is in the set, and 1 means
        // outside or no set.
        if (host::EqualNoCase(name, modelName)) return 0;
    }
    return 1;
}

INT CPrinterUtil::MatchDriverNames(LPCWSTR driverName) {
    CDriverSetInfo* driverSet = CurrentPrinterUtilSite().GetDriverSetInfo();
    if (driverName == nullptr || driverSet == nullptr) return 1;
    for (CStringArray* list : {&driverSet->GetUsbModelList(), &driverSet->GetIeee1394ModelList()}) {
        for (INT_PTR i = 0; i < list->GetSize(); ++i) {
            // 0 means the driver is named in the USB or IEEE 1394 model list. A null name, no
            // driver set or no match gives 1.
            if (host::EqualNoCase(list->GetAt(i).GetString(), driverName)) return 0;
        }
    }
    return 1;
}

// ---- the environments the medium serves -----------------------------------------------------

INT CPrinterUtil::ReadMediaType() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const OsFacts os = site.GetOsFacts();
    const DWORD flags = site.GetSupportedSystemFlags();
    const bool xp2003 = os.winXP || os.win2003;
    // Each Windows row below requires its own bit in the supported-system flags; Vista and later
    // read a different bit for workstations than for servers.
    const bool vistaFamily = os.vistaOrLater && (os.workstation ? (flags & 0x800) != 0 : (flags & 0x1000) != 0);
    // The own environment index and the highest index to test, by the first row that matches.
    INT own = -1, highest = -1;
    auto choose = [&](INT ownIndex, INT highestIndex) {
        own = ownIndex;
        highest = highestIndex;
    };
    if ((os.win95 && (flags & 0x8)) || (os.win98 && (flags & 0x10)) || (os.winMe && (flags & 0x20))) {
        choose(0, 0);
    } else if (os.nt4 && (flags & 0x80)) {
        choose(2, 2);
    } else if (os.win2000 && (flags & 0x100)) {
        choose(3, 3);
    } else if (xp2003 && ((os.winXP && (flags & 0x200)) || (os.win2003 && (flags & 0x400)))) {
        // An XP or 2003 row sets indices only for IA64 or x64. Otherwise own stays -1, the result
        // is -1 and the mask is 0.
        if (os.ia64 && (flags & 0x10000000)) {
            // XP from SP2 or 2003 from SP1 on IA64 also lets the x64 index (5) be tested.
            const bool current = os.winXP ? os.servicePack >= 2 : os.servicePack >= 1;
            choose(4, current ? 5 : 4);
        } else if (os.x64 && (flags & 0x20000000)) {
            choose(5, 5);
        }
    } else if (vistaFamily) {
        if (os.x64 && (flags & 0x20000000)) {
            choose(5, 5);
        } else if (os.ia64 && (flags & 0x10000000)) {
            choose(4, 5);
        } else if (!os.x64 && !os.ia64) {
            choose(3, 5);
        }
    }

    const bool variants = DriverFolderMask(site) != 0;
    auto search = [&](INT index, INT requireAll, INT* tooLong) {
        return variants ? FindInfNearInsDrvEx(index, 220, tooLong, requireAll) : FindInfNearInsDrv(index, 220, tooLong);
    };
    INT result = -1;
    DWORD mask = 0;
    if (own >= 0) {
        INT tooLong = 0;
        const INT found = search(own, 1, &tooLong);
        if (!found || tooLong) {
            // -2 means the own environment's INF was not found and -3 that its path was too long.
            // The too-long case wins when both apply.
            result = tooLong ? -3 : -2;
        } else {
            result = 0;
            mask = 1u << own;
            constexpr LPCWSTR kKeys[] = {u"PDriver98ME", nullptr, u"PDriverNT40", u"PDriver2KVISTA", u"PDriverIA64",
                                         u"PDriverx64"};
            const std::u16string ini = WorkInsDrvIni();
            // Every index from 0 up to highest is tried except the own one and index 1, which has
            // no key; for example own 3 and highest 5 tests 0, 2, 4 and 5.
            for (INT index = 0; index <= highest; ++index) {
                if (index == own || kKeys[index] == nullptr) continue;
                WCHAR value[MAX_PATH] = {};
                GetPrivateProfileStringW(u"DriverSetPath", kKeys[index], u"", value, MAX_PATH, ini.c_str());
                if (value[0] == 0) continue;
                // Other environments are searched with requireAll 0. For example, own 3 with an
                // x64 INF found gives 0x08 | 0x20 = 0x28, and MEDIATYPE becomes "28".
                if (search(index, 0, &tooLong)) mask |= 1u << index;
                if (tooLong) {
                    result = -3;
                    break;
                }
            }
        }
    }
    // Any failure publishes an empty mask. The mask is then cut to the environments the site
    // supports before it becomes MEDIATYPE and the additional drivers.
    if (result != 0) mask = 0;
    mask &= site.GetSupportedEnvironments();
    site.SetProperty(u"MEDIATYPE", host::FormatW(u"%x", mask).c_str());
    BuildAdditionalDrivers(mask);
    return result;
}

// ---- job states of the shared printer list --------------------------------------------------

DWORD CPrinterUtil::SelectJobA() {
    CPrinterObjectList* list = CurrentPrinterUtilSite().GetPrinterObjectList();
    if (list == nullptr) return 0;
    const WCHAR job = FirstChar(u"SELECTJOB");
    // Below 2 counts as a detected installation (Plug and Play selections give 2 and 3, as
    // EstimateDriverDiskSpace treats them).
    const bool detected = InstallationSelect() < 2;
    auto setInstall = [&](INT proc) { ForEachRecord(*list, true, [&](PrinterListRecord& r) { r.Proc = proc; }); };
    auto setFoundButKind6 = [&](INT proc) {
        ForEachRecord(*list, false, [&](PrinterListRecord& r) {
            if (r.Kind != 6) r.Proc = proc;
        });
    };
    // Job "1" installs all listed printers and, for detected installs, marks every existing record
    // except Kind 6 with 3. Job "3" installs nothing and always marks them.
    if (job == u'1') {
        setInstall(1);
        if (detected) setFoundButKind6(3);
    } else if (job == u'3') {
        setInstall(0);
        setFoundButKind6(3);
    } else {
        setInstall(1);
        // DELETEDRV "1" marks the existing records, except Kind 6, with 2 instead.
        if (FirstChar(u"DELETEDRV") == u'1') {
            setFoundButKind6(2);
        } else if (detected) {
            ForEachRecord(*list, false, [&](PrinterListRecord& r) {
                if (r.Kind == 3) r.Proc = 3;
            });
            // Only existing records of one kind (2 with RZK3_BORDER "1", else 1) whose driver
            // matches an install record, case-insensitively, are marked 3. Kind 3 records are
            // marked regardless of driver.
            const INT kind = FirstChar(u"RZK3_BORDER") == u'1' ? 2 : 1;
            std::vector<std::u16string> drivers;
            ForEachRecord(*list, true, [&](PrinterListRecord& r) { drivers.emplace_back(r.DriverName); });
            for (const auto& driver : drivers) {
                ForEachRecord(*list, false, [&](PrinterListRecord& r) {
                    if (r.Kind == kind && host::EqualNoCase(r.DriverName, driver)) r.Proc = 3;
                });
            }
        }
    }
    return 0;
}

DWORD CPrinterUtil::SelectJobB() {
    CPrinterObjectList* list = CurrentPrinterUtilSite().GetPrinterObjectList();
    if (list == nullptr) return 0;
    const WCHAR job = FirstChar(u"SELECTJOB");
    // Job "1", job "3" and driver deletion follow SelectJobA unchanged.
    if (job == u'1' || job == u'3' || FirstChar(u"DELETEDRV") == u'1') return SelectJobA();
    ForEachRecord(*list, true, [&](PrinterListRecord& r) { r.Proc = 1; });
    if (InstallationSelect() < 2) {
        std::vector<std::u16string> drivers;
        ForEachRecord(*list, true, [&](PrinterListRecord& r) { drivers.emplace_back(r.DriverName); });
        // Unlike SelectJobA, any kind matches here and the driver names are compared exactly, with
        // case.
        ForEachRecord(*list, false, [&](PrinterListRecord& r) {
            for (const auto& driver : drivers) {
                if (driver == r.DriverName) r.Proc = 3;
            }
        });
    }
    // Every existing record not marked 3 is reset to 0, so values left by an earlier selection do
    // not remain.
    ForEachRecord(*list, false, [&](PrinterListRecord& r) {
        if (r.Proc != 3) r.Proc = 0;
    });
    return 0;
}

DWORD CPrinterUtil::SetSelectJob() {
    const OsFacts os = CurrentPrinterUtilSite().GetOsFacts();
    // "1" only when a 9x version of at least 400 is known and no NT version is; every other case
    // gives "2".
    CurrentPrinterUtilSite().SetProperty(u"SELECTJOB", os.version9x >= 400 && os.versionNt == 0 ? u"1" : u"2");
    return 0;
}

// The one-driver printer: the driver set's first model as a printer to install,
// named from the module's printer-name base and on the default port.
DWORD CPrinterUtilEx::UpdateOneDriverFlag() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // Runs only while ONEDRV is 1. It is set to 2 afterwards even if adding the printer failed; a
    // missing driver set or list returns first and leaves it at 1.
    if (_wtoi(Property(u"ONEDRV").c_str()) != 1) return 0;
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    CPrinterObjectList* list = site.GetPrinterObjectList();
    if (driverSet == nullptr || list == nullptr) return 0;
    WCHAR model[1024] = {};
    driverSet->CopyModelName(model, 0);
    // Printer names and ports take up to 520 characters.
    WCHAR base[520] = {}, printerName[520] = {}, port[520] = {};
    CopyText(base, 520, site.GetModulePropertyOr(model));
    // -1 and the base name produce a printer name that does not clash with existing printers.
    MakeUniquePrinterName(base, printerName, -1);
    GetDefaultPort(model, port);
    if (list->AddPrinterObject(0, model, printerName, port, -1, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0)) {
        list->SetCurrentProc(1);
    }
    site.SetProperty(u"ONEDRV", u"2");
    return 0;
}

// ---- disk space of the driver files --------------------------------------------------------

ULONGLONG CPrinterUtil::EstimateDriverDiskSpace() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CPrinterObjectList* list = site.GetPrinterObjectList();
    CInsCmnLib* library = site.GetInsCmnLib();
    const OsFacts os = site.GetOsFacts();
    const DWORD runningBit = site.GetRunningEnvironmentBit();
    const bool variants = DriverFolderMask(site) != 0;
    const bool usePrintUi = Property(u"USEPRINTUI") == u"1";

    // The records that count: the install list, or only its first record for a
    // Plug and Play installation.
    std::vector<const PrinterListRecord*> records;
    if (list != nullptr) {
        ForEachRecord(*list, true, [&](PrinterListRecord& r) { records.push_back(&r); });
        const std::u16string select = Property(u"INSTALLATION_SELECT");
        // A Plug and Play selection (2 or 3) counts only the first install record.
        if ((select == u"2" || select == u"3") && records.size() > 1) records.resize(1);
    }

    ULONGLONG driverTotal = 0, runningTotal = 0;
    DWORD joined = 0;
    for (const PrinterListRecord* r : records) joined |= static_cast<DWORD>(r->Additionals);
    for (DWORD bit : envs::kBits) {
        INT index = 0;
        const bool running = GetEnvironmentIndexForBit(bit, &index) != 0;
        std::vector<std::u16string> names;
        for (const PrinterListRecord* r : records) {
            // A driver is counted for an environment bit only when its record is to be installed
            // (Proc 1) and the record's additional environments, or the running one, include that
            // bit. Names are kept once, compared case-insensitively.
            if (r->Proc != 1 || !((static_cast<DWORD>(r->Additionals) | runningBit) & bit)) continue;
            bool known = false;
            for (const auto& name : names) known = known || host::EqualNoCase(name, r->DriverName);
            if (!known) names.emplace_back(r->DriverName);
        }
        if (names.empty() || library == nullptr) continue;
        std::u16string models;
        // The model names are passed as a list of null-terminated strings ended by an extra null.
        for (const auto& name : names) models += name + u'\0';
        models += u'\0';
        // Index 1024 is treated as 0. Other non-zero indices are shifted down by one, and a
        // non-zero result selects mode 2.
        if (index == 1024) index = 0;
        if (index != 0) --index;
        const INT mode = index != 0 ? 2 : 1;
        // The first name whose INF is found, installed or on the medium, measures all the models
        // once and ends the pass. Without everyName, only the first name is tried.
        auto measure = [&](INT folderNumber, bool everyName) {
            for (const auto& name : names) {
                WCHAR installed[MAX_PATH] = {}, medium[MAX_PATH] = {};
                FindModelInf(name.c_str(), index, installed, medium, folderNumber, 1);
                const LPCWSTR inf = installed[0] != 0 ? installed : medium;
                if (inf[0] != 0) {
                    ULONGLONG first = 0, second = 0;
                    library->CallFunction37(inf, models.c_str(), index, &first, &second, mode);
                    driverTotal += first;
                    // Only an environment that GetEnvironmentIndexForBit reports as found adds to
                    // the running total.
                    if (running) runningTotal += second;
                    return;
                }
                if (!everyName) return;
            }
        };
        // With variant folders, folders 0 and 1 are measured separately and both amounts are
        // added.
        if (variants) {
            measure(0, true);
            measure(1, true);
        } else {
            measure(-1, false);
        }
    }

    DWORD folderMask = joined;
    // The running environment's driver folder is added except on 2000/XP/2003/64-bit when
    // USEPRINTUI is "1". On 9x and Vista or later it is always added.
    if (!usePrintUi && (os.win2000 || os.win2003 || os.winXP || os.ia64 || os.x64)) folderMask |= runningBit;
    if (os.IsWin9x() || os.vistaOrLater) folderMask |= runningBit;
    ULONGLONG folderTotal = 0, secondFolderTotal = 0;
    for (DWORD bit : envs::kBits) {
        LPCWSTR property = bit == 1 ? u"DRIVERFILE_98ME" : bit == 8 ? u"DRIVERFILE_2KXP"
                           : bit == 16 ? u"DRIVERFILE_IA64" : bit == 32 ? u"DRIVERFILE_X64" : nullptr;
        // Bits without a file-list property, or not in the folder mask, measure an empty folder
        // text.
        const std::u16string folder = property != nullptr && (folderMask & bit) ? Property(property) : u"";
        ULONGLONG first = 0, second = 0;
        if (library != nullptr) library->CallFunction43(folder.c_str(), &first, &second);
        folderTotal += first;
        secondFolderTotal += second;
    }

    if (os.IsWin9x()) return folderTotal + driverTotal * 2;
    if (os.nt4) return folderTotal + driverTotal * 3;
    if (os.win2000) return folderTotal + driverTotal * 2;
    // Example: on XP, folders of 30, a running total of 5 and drivers of 10 give 30 + 5 + 10 × 2 =
    // 55.
    if (os.winXP || os.win2003) return folderTotal + runningTotal + driverTotal * 2;
    // On Vista or later, USEPRINTUI "1" leaves out the first folder amount and keeps only the
    // second.
    if (os.vistaOrLater) return (usePrintUi ? secondFolderTotal : secondFolderTotal + folderTotal) + driverTotal * 2;
    return 0;
}

// ---- the work folder ---------------------------------------------------------------------

DWORD CPrinterUtil::PrepareDriverFile(INT folderIndex, LPCWSTR sourcePath, LPWSTR outFolder) {
    if (sourcePath == nullptr || outFolder == nullptr) return Fail(ErrInvalidParameter);
    WCHAR work[MAX_PATH] = {};
    // When no work folder is known for the index, 0 is returned and outFolder is left unchanged.
    if (GetTempOsFolder(folderIndex, work) == 0) return 0;
    std::u16string folder = work;
    if (!IsFolder(folder) && !CreateDirectoryW(folder.c_str(), nullptr)) return Fail(ErrCreateFolder);
    const std::u16string source = FolderOf(sourcePath);
    // With variant folders, the files go into a subfolder named after the source folder's last
    // part, so copies from several variants do not mix.
    if (DriverFolderMask(CurrentPrinterUtilSite()) != 0) {
        folder += u"\\" + NameOf(source);
        if (!IsFolder(folder)) CreateDirectoryW(folder.c_str(), nullptr);
    }
    std::u16string failed;
    if (CurrentPrinterUtilSite().GetCommonUtil().CopyFolderFiles(source.c_str(), folder.c_str(), &failed) != 1) {
        // The folder gone (the INF is the file looked for), or a file of it that could not be read.
        unreadError_ = GetLastError();
        if (unreadError_ == 0) unreadError_ = ERROR_FILE_NOT_FOUND;
        unreadFile_ = failed.empty() ? NameOf(sourcePath) : failed;
        unreadFolder_ = source;
        return Fail(ErrFileNotFound);
    }
    CopyText(outFolder, MAX_PATH, folder);
    return 0;
}

DWORD CPrinterUtil::DeleteInfCacheFiles() {
    WCHAR windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::u16string folder = WithBackslash(windows);
    for (LPCWSTR name : {u"INF\\DrvData.BIN", u"INF\\DrvIDX.BIN"}) {
        const std::u16string path = folder + name;
        // Setting the attributes fails for a missing file, so only existing cache files are
        // deleted, after their read-only attribute is cleared.
        if (SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE)) DeleteFileW(path.c_str());
    }
    return 0;
}
