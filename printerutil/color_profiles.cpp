// Colour profiles and colour folders: a model's files copied to the folders its
// INF names (a file of the system folder never replaced by an older version, a
// locked one replaced at the next restart), the test whether a profile in use
// would have to be replaced, the run's list of the colour-profile names of the
// models being installed, and the save of those profiles into the restore
// folder before the installation with the return of the newer saved ones after
// it.
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/module_names.h"
#include "core/status.h"
#include "host/base/handles.h"
#include "host/fs/env.h"
#include "host/base/text.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"
#include "host/registry/registry.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "records/restart_moves.h"
#include "spooler/inscmn_lib.h"

using printerutil::CopyText;
using printerutil::FolderOf;
using printerutil::IsFolder;
using printerutil::kMsgDiskFull;
using printerutil::NameOf;
using printerutil::Property;
using printerutil::WithBackslash;

namespace {

std::u16string SystemDirectory() {
    WCHAR folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    folder[MAX_PATH - 1] = 0;
    return folder;
}

bool IsPlainFile(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string VersionText(CCommonUtil& util, const std::u16string& file) {
    WCHAR text[MAX_PATH] = {};
    if (!util.GetFileVersionText(file.c_str(), text, 1, 0, MAX_PATH)) return {};
    text[MAX_PATH - 1] = 0;
    return text;
}

// A file just put in place: the installation's older moves onto it are
// withdrawn, and where another program's entry for the restart would undo
// it, the set's copy is put in place again after it, with a line.
void KeepPlaced(CPrinterUtilSite& site, const std::u16string& from, const std::u16string& to) {
    const restartmoves::Kept kept = restartmoves::KeepPlaced(from, to);
    if (kept.undone && kept.error == ERROR_SUCCESS)
        site.Log(u"The file " + to + u", which this driver set placed, is deleted or replaced at the next restart by "
                 u"another program's entry; the driver set's copy is put in place again after it.");
    else if (kept.undone)
        site.Log(u"*** ERROR : The file " + to + u", which this driver set placed, is deleted or replaced at the next "
                 u"restart by another program's entry, and the driver set's copy could not be put in place again "
                 u"after it: " + SystemErrorText(kept.error));
}

// Makes sure the colour folder the colour-management library reports exists.
void EnsureColorDirectory() {
    using ColorDirectoryFn = BOOL (*)(LPCWSTR, LPWSTR, PDWORD);
    HMODULE library = LoadLibraryW((SystemDirectory() + u"\\mscms.dll").c_str());
    if (library == nullptr) return;
    auto query = reinterpret_cast<ColorDirectoryFn>(GetProcAddress(library, "GetColorDirectoryW"));
    WCHAR folder[MAX_PATH] = {};
    DWORD size = sizeof folder;
    if (query != nullptr && query(nullptr, folder, &size)) {
        folder[MAX_PATH - 1] = 0;
        if (!IsFolder(folder)) CreateDirectoryW(folder, nullptr);
    }
    FreeLibrary(library);
}

// The profile's name as the medium keeps it: upper case, ".ICC" as ".IC_".
std::u16string MediumProfileName(LPCWSTR fileName) {
    std::u16string name = host::ToUpper(std::u16string(fileName ? fileName : u""));
    for (size_t at = name.find(u".ICC"); at != std::u16string::npos; at = name.find(u".ICC", at + 4)) {
        name.replace(at, 4, u".IC_");
    }
    return name;
}

bool LastWriteTime(const std::u16string& path, FILETIME& time) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL read = GetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return read != FALSE;
}

ULONGLONG Ticks(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool ListsNoCase(const std::vector<CString>& names, LPCWSTR name) {
    for (const auto& entry : names) {
        if (host::EqualNoCase(entry.GetString(), name)) return true;
    }
    return false;
}

// The environment index of a driver version: 1024 counts as 0, else the
// version less one (0 for 0).
INT EnvironmentIndexOf(INT driverVersion) {
    if (driverVersion == 1024) driverVersion = 0;
    return driverVersion == 0 ? 0 : driverVersion - 1;
}

}  // namespace

INT CPrinterUtil::HasProfileValue(HKEY key, LPCWSTR name) {
    if (key == nullptr || name == nullptr) return 0;
    for (DWORD index = 0;; ++index) {
        WCHAR valueName[256] = {};
        DWORD nameLength = 256;
        BYTE data[2048] = {};
        DWORD size = sizeof data - sizeof(WCHAR);
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type, data, &size);
        if (status == ERROR_NO_MORE_ITEMS) return 0;
        if (status != ERROR_SUCCESS) continue;
        const std::u16string valueText(valueName, nameLength);
        if (valueText.size() != 9 || !host::EqualNoCase(valueText.substr(0, 7), u"Profile")) continue;
        if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
        std::u16string text(reinterpret_cast<const WCHAR*>(data), size / sizeof(WCHAR));
        text.resize(std::u16string_view(text.c_str()).size());
        if (host::EqualNoCase(text, name)) return 1;
    }
}

INT CPrinterUtilEx::CopyModelDestinationFiles(LPCWSTR sourceFolder, INT driverVersion, LPCWSTR modelName,
                                              LPCWSTR destinationFolder) {
    if (sourceFolder == nullptr || sourceFolder[0] == 0) return 0;
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CCommonUtil& util = site.GetCommonUtil();
    const std::u16string system = SystemDirectory();
    EnsureColorDirectory();

    // The model's file items, as the library placed them in this run: a list
    // the file-list cache file gave for a key this run did not list is an
    // earlier run's (of another release on the same medium path, say), unless
    // this run resumes that one.
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    const bool variants = driverSet != nullptr && driverSet->GetDriverFolderMask() != 0;
    const std::vector<INT> folderNumbers = variants ? std::vector<INT>{0, 1} : std::vector<INT>{-1, 0, 1};
    CInsCmnLib* library = site.GetInsCmnLib();
    DWORD count = 0;
    InsCmnFileItem* items = nullptr;
    std::u16string mediumInf;
    bool found = false;
    for (INT number : folderNumbers) {
        if (library == nullptr || modelName == nullptr) break;
        WCHAR installed[MAX_PATH] = {}, medium[MAX_PATH] = {};
        if (FindModelInf(modelName, EnvironmentIndexOf(driverVersion), installed, medium, number, 1) != 0) continue;
        if (!site.IsResumeMode() && !library->ListedInThisRun(medium, modelName)) continue;
        if (library->LookupCache(medium, modelName, &count, &items) != 0) continue;
        mediumInf = medium;
        found = true;
        break;
    }
    if (!found) return 1;

    std::u16string source = WithBackslash(sourceFolder);
    if (variants) source += NameOf(FolderOf(mediumInf)) + u"\\";
    const bool nt = !site.GetOsFacts().IsWin9x();
    for (DWORD i = 0; i < count && items != nullptr; ++i) {
        const std::u16string folder(items[i].folder, std::u16string_view(items[i].folder).size() < 260
                                                         ? std::u16string_view(items[i].folder).size()
                                                         : 260);
        if (folder.empty()) continue;
        const size_t nameLength = std::u16string_view(items[i].file).size();
        const std::u16string file(items[i].file, nameLength < 260 ? nameLength : 260);
        const std::u16string from = source + file;
        const std::u16string to =
            WithBackslash(destinationFolder != nullptr && destinationFolder[0] != 0 ? destinationFolder : folder) + file;

        // A file of the system folder is never replaced by an older version.
        if (host::EqualNoCase(folder, system) && IsPlainFile(to)) {
            const std::u16string sourceVersion = VersionText(util, from);
            const std::u16string targetVersion = VersionText(util, to);
            if (!sourceVersion.empty() && !targetVersion.empty() &&
                util.CompareVersionText(sourceVersion.c_str(), targetVersion.c_str()) < 0)
                continue;
        }
        if (CopyFileW(from.c_str(), to.c_str(), FALSE)) {
            // In place now: an older copy an earlier run left for the restart
            // would put that file back, and so would another program's entry.
            KeepPlaced(site, from, to);
            continue;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_DISK_FULL) {
            site.Log(FailedCopyLine(file, to.substr(0, to.size() - file.size()), error));
            site.ShowMessage(kMsgDiskFull, {});
            return 0;
        }
        if (!nt) continue;
        // Held open: a copy beside it replaces it at the next restart.
        restartmoves::ReplaceAtRestart(from, to);
    }
    return 1;
}

ULONGLONG CPrinterUtil::SumFileSizes(LPCWSTR folder, const CStringArray& fileNames) {
    const std::u16string base = folder ? folder : u"";
    ULONGLONG sum = 0;
    for (INT_PTR i = 0; i < fileNames.GetSize(); ++i) {
        const std::u16string name = fileNames.GetAt(i).GetString();
        HANDLE file = CreateFileW((base + name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
            file = CreateFileW((base + u"COLOR\\" + name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        }
        if (file == INVALID_HANDLE_VALUE) continue;
        DWORD high = 0;
        const DWORD low = GetFileSize(file, &high);
        if (!(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)) {
            sum += (static_cast<ULONGLONG>(high) << 32) | low;
        }
        CloseHandle(file);
    }
    return sum;
}

INT CPrinterUtil::CheckProfilesInUse(const CStringArray& profileNames) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // The colour folder beside the spooler's driver folder; without a driver
    // folder nothing can be in use there.
    WCHAR driverFolder[MAX_PATH] = {};
    GetPrinterDriverDirectory(driverFolder, site.GetSpoolerEnvironment().c_str());
    driverFolder[MAX_PATH - 1] = 0;
    const std::u16string parent = FolderOf(driverFolder);
    if (driverFolder[0] != 0 && !parent.empty()) {
        const std::u16string colorFolder = parent + u"\\color\\";
        for (INT_PTR i = 0; i < profileNames.GetSize(); ++i) {
            const std::u16string name = profileNames.GetAt(i).GetString();
            const std::u16string path = colorFolder + name;
            HANDLE file =
                CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
                continue;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) continue;
            if (IsMediumProfileNewer(path.c_str(), name.c_str()) == 1) {
                site.SetProperty(u"RETCODE", u"0");
                return 1;
            }
        }
    }
    site.SetProperty(u"RETCODE", u"1");
    return 0;
}

INT CPrinterUtil::IsMediumProfileNewer(LPCWSTR installedPath, LPCWSTR fileName) {
    if (installedPath == nullptr || fileName == nullptr) return 0;
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const std::u16string mediumName = MediumProfileName(fileName);
    WCHAR medium[1024] = {};
    GetDriverFolderForOs(2, nullptr, medium, 2);
    medium[1023] = 0;

    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    const DWORD mask = driverSet != nullptr ? driverSet->GetDriverFolderMask() : 0;
    std::vector<std::u16string> candidates;
    if (mask == 0) {
        candidates.push_back(WithBackslash(medium) + mediumName);
    } else {
        const UINT entries = Property(u"PDL_TYPE") == u"PCL" ? 4 : 2;
        for (UINT entry = 0; entry < entries; ++entry) {
            if (!(mask & (1u << entry))) continue;
            candidates.push_back(WithBackslash(medium) + driverSet->GetDriverFolderName(entry) + u"\\" + mediumName);
        }
    }
    FILETIME installedTime = {};
    for (const auto& candidate : candidates) {
        FILETIME mediumTime = {};
        if (!LastWriteTime(candidate, mediumTime) || !LastWriteTime(installedPath, installedTime)) continue;
        return Ticks(mediumTime) > Ticks(installedTime) ? 1 : 0;
    }
    return 0;
}

namespace {

// Appends the names of a model's file list to the run's colour-profile names.
void AddModelFiles(CPrinterUtil& util, std::vector<CString>& names, LPCWSTR model, INT driverVersion) {
    CStringArray files;
    util.GetModelFileList(model, files, driverVersion);
    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        if (!ListsNoCase(names, files.GetAt(i).GetString())) names.push_back(files.GetAt(i));
    }
}

}  // namespace

DWORD CPrinterUtil::CollectColorProfileNames() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (CPrinterObjectList* list = site.GetPrinterObjectList()) {
        std::vector<CString> drivers;
        for (INT proc : {1, 3}) {
            // The walk is finished before each driver's file list is asked for.
            std::vector<std::pair<CString, INT>> models;
            for (PrinterListRecord* record = list->FindFirstPrinterObject(proc); record != nullptr;
                 record = list->FindNextPrinterObject()) {
                WCHAR driver[printerlist::kTextChars] = {};
                CopyText(driver, printerlist::kTextChars, record->DriverName);
                if (ListsNoCase(drivers, driver)) continue;
                drivers.emplace_back(driver);
                models.emplace_back(CString(driver), record->cVersion);
            }
            for (const auto& [driver, version] : models) {
                AddModelFiles(*this, colorProfileNames_, driver.GetString(), version);
            }
        }
    }

    // A resumed run handles again what the interrupted one saved.
    CPrinterRestore* restore = site.GetPrinterRestore();
    INT status = 0;
    if (site.IsResumeMode() && restore != nullptr && restore->GetInstallStatus(&status) == 0 && status >= 10) {
        const std::u16string saved = Property(u"RESTORE_COLOR_FOLDER");
        if (!saved.empty() && IsFolder(saved)) {
            CStringArray files;
            site.GetCommonUtil().ListFiles(saved.c_str(), files, 0);
            for (INT_PTR i = 0; i < files.GetSize(); ++i) {
                const std::u16string name = NameOf(files.GetAt(i).GetString());
                if (!ListsNoCase(colorProfileNames_, name.c_str())) colorProfileNames_.emplace_back(name);
            }
        }
    }
    return 0;
}

DWORD CPrinterUtil::CollectPnpColorProfileNames() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    if (driverSet == nullptr) return 0;
    const bool usb = _wtoi(Property(u"INSTALLATION_SELECT").c_str()) == 2;
    const CStringArray& models = usb ? driverSet->GetUsbModelList() : driverSet->GetIeee1394ModelList();
    const INT version = static_cast<INT>(site.GetDriverVersionNumber());
    std::vector<CString> seen;
    for (INT_PTR i = 0; i < models.GetSize(); ++i) {
        if (ListsNoCase(seen, models.GetAt(i).GetString())) continue;
        seen.push_back(models.GetAt(i));
        AddModelFiles(*this, colorProfileNames_, models.GetAt(i).GetString(), version);
    }
    return 0;
}

DWORD CPrinterUtil::SaveColorProfiles() {
    const std::u16string saved = Property(u"RESTORE_COLOR_FOLDER");
    const std::u16string color = Property(u"COLOR_FOLDER");
    if (saved.empty() || color.empty() || !IsFolder(saved) || !IsFolder(color)) return 0;
    for (const auto& name : colorProfileNames_) {
        const std::u16string from = WithBackslash(color) + name.GetString();
        const std::u16string to = WithBackslash(saved) + name.GetString();
        if (!IsPlainFile(from) || IsPlainFile(to)) continue;  // the first saved copy stays
        if (CopyFileW(from.c_str(), to.c_str(), TRUE)) SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    }
    return 0;
}

namespace {

// Puts back each saved profile of the names that is newer than the colour folder's.
void RestoreNewerProfiles(const std::vector<CString>& names) {
    const std::u16string saved = Property(u"RESTORE_COLOR_FOLDER");
    const std::u16string color = Property(u"COLOR_FOLDER");
    if (saved.empty() || color.empty() || !IsFolder(saved) || !IsFolder(color)) return;
    CCommonUtil& util = CurrentPrinterUtilSite().GetCommonUtil();
    for (const auto& name : names) {
        const std::u16string from = WithBackslash(saved) + name.GetString();
        const std::u16string to = WithBackslash(color) + name.GetString();
        if (util.CompareFiles(from.c_str(), to.c_str(), 1) != 1) continue;
        SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        // In place now: an older copy of the installation's for the restart
        // would put that file back, and so would another program's entry.
        if (CopyFileW(from.c_str(), to.c_str(), FALSE)) KeepPlaced(CurrentPrinterUtilSite(), from, to);
    }
}

// Whether a program holds the file open, so that it cannot be replaced now.
bool HeldOpen(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A profile of the names in the colour folder that could not be replaced
// while Windows runs (a program holds it open still), and that the
// installation replaces at the next restart (its record holds the move; another
// program's move is not the installation's), asks for the restart. One this
// run put in place asks for none, whatever an earlier run left for the restart.
void AskRestartForHeldProfiles(const std::vector<CString>& names) {
    const std::u16string color = Property(u"COLOR_FOLDER");
    if (color.empty() || names.empty()) return;
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    for (const auto& name : names) {
        const std::u16string profile = WithBackslash(color) + name.GetString();
        if (!restartmoves::Waits(profile) || !HeldOpen(profile)) continue;
        site.Log(host::FormatW(u"The colour profile %s could not be replaced while Windows runs (a program may "
                               u"hold it open); the driver set's copy replaces it at the next restart.",
                               profile.c_str()));
        site.SetProperty(u"PMRESTARTREQUIRED", u"1");
    }
}

}  // namespace

DWORD CPrinterUtil::RestoreNewerColorProfiles() {
    RestoreNewerProfiles(colorProfileNames_);
    AskRestartForHeldProfiles(colorProfileNames_);
    return 0;
}

DWORD CPrinterUtil::RestoreNewerAddedDriverProfiles() {
    const bool usb = _wtoi(Property(u"INSTALLATION_SELECT").c_str()) == 2;
    const std::u16string driver = Property(usb ? u"USB_ADDED_DRIVERNAME" : u"IEEE1394_ADDED_DRIVERNAME");
    CStringArray files;
    GetModelFileList(driver.c_str(), files, static_cast<INT>(CurrentPrinterUtilSite().GetDriverVersionNumber()));
    std::vector<CString> names;
    for (INT_PTR i = 0; i < files.GetSize(); ++i) names.push_back(files.GetAt(i));
    RestoreNewerProfiles(names);
    AskRestartForHeldProfiles(names);
    return 0;
}
