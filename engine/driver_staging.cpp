// The staging of the driver files before the spooler is changed: the disk
// space check, the copies of every selected driver's files per environment
// into INSTALLDIR\<environment folder>\, the class-driver files, the
// comparison of the staged files with the spooler's, the attribute reset and
// the spooler preparation.
//
// The staged files of one driver and environment lie as the printer utility's
// copy puts them: right in the environment folder, or in the driver set's
// declared variant folder below it. The model search of the printer
// registration finds an INF in either place.
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/common_util.h"
#include "core/stated_version.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/compress.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/profile.h"
#include "records/printer_list_layout.h"
#include "wizard/ui_controller.h"

using namespace engine;

namespace {

constexpr INT kProgressWindow = 1010;
constexpr ULONGLONG kMegabyte = 1048576;
constexpr LPCWSTR kMakerPrefix = u"Ordal";
// The staging folders by environment class (0 to 4) and the Windows 4.0 colour folder.
constexpr LPCWSTR kStagingFolders[] = {u"Win98Me", u"WinNT40", u"Win2KVISTA", u"Win2003VISTA_IA64",
                                       u"Win2003VISTA_x64"};
constexpr LPCWSTR kWin40ColorFolder = u"Win98Me\\Color";

// Sums and products that stop at the largest value instead of wrapping.
ULONGLONG Add(ULONGLONG a, ULONGLONG b) { return a > ~0ull - b ? ~0ull : a + b; }
ULONGLONG Times(ULONGLONG a, ULONGLONG b) { return b != 0 && a > ~0ull / b ? ~0ull : a * b; }

// The copy operations' environment class of a bit: 1 and 2 give 0, 4 gives 1,
// 8 gives 2, 16 gives 3, 32 gives 4.
INT EnvironmentClass(DWORD bit) {
    switch (bit) {
    case 4: return 1;
    case 8: return 2;
    case 16: return 3;
    case 32: return 4;
    default: return 0;
    }
}

CUiControllerEx* Ui() {
    CEngineContext* context = GetEngineContext();
    return context ? context->GetUiController() : nullptr;
}

void ProgressRange(INT range) {
    if (CUiControllerEx* ui = Ui()) ui->SetProgressRange(kProgressWindow, range);
}
void ProgressStep() {
    if (CUiControllerEx* ui = Ui()) ui->SetProgressPos(kProgressWindow, 1);
}
void StatusText(UINT id) {
    CEngineContext* context = GetEngineContext();
    CUiControllerEx* ui = Ui();
    if (context != nullptr && ui != nullptr) ui->SetStatusText(kProgressWindow, context->LoadResourceString(id).c_str());
}

bool EndsWithNoCase(const std::u16string& name, std::u16string_view end) {
    return name.size() >= end.size() && host::EqualNoCase(std::u16string_view(name).substr(name.size() - end.size()), end);
}

bool IsFolder(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The name that the file decompressor gives to a compressed file.
std::u16string ExpandedName(const std::u16string& folder, const std::u16string& name) {
    std::u16string path = folder + name;
    WCHAR expanded[MAX_PATH] = {};
    if (path.size() >= MAX_PATH || GetExpandedNameW(path.data(), expanded) != 1) return name;
    const std::u16string full = expanded;
    const size_t slash = full.rfind(u'\\');
    return slash == std::u16string::npos ? full : full.substr(slash + 1);
}

}  // namespace

DWORD CCustomActions::CheckDiskSpace() {
    const std::u16string ini = WithBackslash(GetProp(u"TEMPPATH")) + u"InsDrv.ini";
    const ULONGLONG border = GetPrivateProfileIntW(u"DiskSpaceCheck", u"Border", 500, ini.c_str());
    const ULONGLONG margin = GetPrivateProfileIntW(u"DiskSpaceCheck", u"Margin", 25, ini.c_str());
    const ULONGLONG workMargin = GetPrivateProfileIntW(u"DiskSpaceCheck", u"WorkMargin", 5, ini.c_str());

    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    ULARGE_INTEGER available = {};
    GetDiskFreeSpaceExW(system, &available, nullptr, nullptr);
    const ULONGLONG free = available.QuadPart;
    if (free >= std::min<ULONGLONG>(border, 2000) * kMegabyte) return 0;

    ULONGLONG base = std::max<ULONGLONG>(margin, 10) * kMegabyte;
    if (PropIs(u"PRINTERCHECKBOX", u"1") && printerUtil_ != nullptr) {
        ULONGLONG need = printerUtil_->EstimateDriverDiskSpace();
        const DWORD running = proxy_ != nullptr ? proxy_->GetRunningEnvironmentBit() : 0;
        for (DWORD bit = 1; bit <= 32; bit <<= 1) {
            INT index = 0;
            if (printerUtil_->GetEnvironmentIndexForBit(bit, &index) == 0) continue;
            if ((bit & running) == 0) continue;
            if (CAddinManagerEx* addins = AddinManager()) need = Add(need, addins->GetAddinFilesSize(index));
            break;
        }
        const ULONGLONG freed = printerUtil_->CollectDriverEntries();
        if (need > freed) base = Add(base, need - freed);
    }

    const ULONGLONG work = workMargin * kMegabyte;
    ULONGLONG found = 0;
    CPrinterObjectListEx* list = PrinterList();
    if (list != nullptr && list->FindFirstPrinterObject(3) != nullptr) {
        const ULONGLONG updated = static_cast<ULONGLONG>(std::max(list->GetMatchCount(), 0));
        found = Add(102400, Times(updated, Add(work, 10240)));
    }
    ULONGLONG printers = list != nullptr ? static_cast<ULONGLONG>(std::max(list->GetInstallCount(), 0)) : 0;
    if (PropIs(u"INSTALLATION_SELECT", u"2") || PropIs(u"INSTALLATION_SELECT", u"3")) printers = 1;
    if (printers > 0) found = Add(found, Times(printers, work));

    if (Add(base, found) > free) {
        ShowMessage(164);
        return Fail(ErrDiskSpace);
    }
    return 0;
}

namespace {

// Walks the records whose files are staged: the printers to create, then the
// installed printers whose driver is updated, each with its environment mask
// (the running system's bit and the additional drivers), advancing the
// progress bar after each record of both lists.
template <class StageBit>
void StageSelectedDrivers(CPrinterObjectListEx* list, DWORD runningBit, StageBit stageBit) {
    if (list == nullptr) return;
    auto stageRecord = [&](const PrinterListRecord& record) {
        const DWORD mask = runningBit | static_cast<DWORD>(record.Additionals);
        for (DWORD bit = 1; bit <= 32; bit <<= 1) {
            if ((mask & bit) != 0 && !stageBit(record, bit)) break;
        }
    };
    std::vector<PrinterListRecord*> created;
    for (PrinterListRecord* r = list->FindFirstPrinterObject(1); r != nullptr; r = list->FindNextPrinterObject())
        created.push_back(r);
    for (PrinterListRecord* record : created) {
        stageRecord(*record);
        ProgressStep();
    }
    const INT installed = list->GetExistingCount();
    for (INT i = 0; i < installed; ++i) {
        PrinterListRecord* record = list->GetExistingRecord(i);
        if (record != nullptr && record->Proc == 3) stageRecord(*record);
        ProgressStep();
    }
}

}  // namespace

namespace {

// Which bits of a record take the PDL variant folder's copy instead of the
// library's copy of the driver's files.
using VariantRule = std::function<bool(const PrinterListRecord&, DWORD)>;
// The done-marks of a record's group: the bits whose variant folders are
// copied once only (when the driver set declares no variant folders).
using DoneMarks = std::function<DWORD&(const PrinterListRecord&)>;

// Another environment's driver on a system older than Windows Vista comes
// from the library's copy; every other one from the variant folder.
VariantRule PrintUiVariantRule(CInstallerOpsProxyEx* proxy) {
    const DWORD running = proxy != nullptr ? proxy->GetRunningEnvironmentBit() : 0;
    CSystemInfo* system = SystemInfo();
    const bool vista = system != nullptr && system->IsVistaOrLater() == 1;
    return [running, vista](const PrinterListRecord&, DWORD bit) { return bit == running || vista; };
}

// Deletes a staging folder, its read-only files too.
void EmptyStagingFolder(CCommonUtil& common, const std::u16string& folder) {
    CStringArray files;
    common.ListFiles(folder.c_str(), files, 1);
    for (INT_PTR i = 0; i < files.GetSize(); ++i) SetFileAttributesW(files.GetAt(i).GetString(), FILE_ATTRIBUTE_ARCHIVE);
    common.DeleteFolderRecursive(folder.c_str());
}

// The set carries one copy of a file for each PDL variant that lists it (the
// port monitor, the module's version file, the helper library): its copy of
// the name for an environment is the newest of them by the version each
// states (core/stated_version.h), whichever variant a run stages. Every
// staged file of such a name becomes that copy, so that a PCL5e folder of an
// earlier release never takes back what the PCL6 folder brings.
void StageNewestCopies(CPrinterUtilEx& util, CCommonUtil& common, INT environment) {
    WCHAR staged[MAX_PATH] = {}, medium[MAX_PATH] = {};
    if (!util.GetDriverFolderForOs(environment, staged, medium, 3) || staged[0] == 0 || medium[0] == 0) return;
    CStringArray carried;
    common.ListFiles(medium, carried, 1);
    std::map<std::u16string, std::vector<std::u16string>> copies;  // by upper-cased name
    for (INT_PTR i = 0; i < carried.GetSize(); ++i) {
        const std::u16string& path = carried[i].Str();
        copies[host::ToUpper(path.substr(path.rfind(u'\\') + 1))].push_back(path);
    }
    std::map<std::u16string, std::pair<std::u16string, StatedVersion>> newest;
    for (const auto& [name, paths] : copies) {
        if (paths.size() < 2) continue;
        std::u16string best = paths.front();
        StatedVersion version = StatedVersionOf(best.c_str());
        for (size_t i = 1; i < paths.size(); ++i) {
            StatedVersion other = StatedVersionOf(paths[i].c_str());
            if (CompareStatedVersions(other, version) != 1) continue;
            best = paths[i];
            version = std::move(other);
        }
        if (version.kind != StatedVersion::Kind::None) newest.emplace(name, std::pair{best, std::move(version)});
    }
    if (newest.empty()) return;
    // The staged copies of those names lie where the copies put the medium's:
    // right in the staging folder, or in the folder of the medium's name
    // below it (declared variant folders).
    const std::u16string from = WithBackslash(medium), to = WithBackslash(staged);
    for (const auto& [name, best] : newest) {
        std::set<std::u16string> places{u""};  // upper-cased folders below the staging folder
        for (const std::u16string& path : copies[name]) {
            const std::u16string relative = path.substr(from.size());
            places.insert(host::ToUpper(relative.substr(0, relative.rfind(u'\\') + 1)));
        }
        for (const std::u16string& place : places) {
            const std::u16string path = to + place + name;
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            if (CompareStatedVersions(best.second, StatedVersionOf(path.c_str())) != 1) continue;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE);
            CopyFileW(best.first.c_str(), path.c_str(), FALSE);
        }
    }
}

DWORD StageDriverFiles(CInstallerOpsProxyEx* proxy, CPrinterUtilEx* util, CInsCmnLibEx* library,
                       const VariantRule& variants, const DoneMarks& done) {
    CPrinterObjectListEx* list = PrinterList();
    const INT records = list != nullptr ? list->GetInstallCount() + list->GetExistingCount() : 0;
    ProgressRange(records);
    StatusText(172);
    const std::u16string installDir = WithBackslash(GetProp(u"INSTALLDIR"));
    CCommonUtil* common = CommonUtil();
    if (!IsFolder(installDir) && common != nullptr) common->CreateFolderPath(installDir.c_str());
    if (util == nullptr) return Fail(ErrNotAvailable);
    // A run installs from its own medium only: what a run cut off after its
    // staging left in the staging folders goes first, whatever its dates
    // (the copies below take a staged file only when it is the newer) and
    // its attributes (a file an earlier version of the program copied there
    // read-only). A run that resumes the cut-off one empties them too: the
    // folders are every product's of the maker on the module, while the
    // restore data are each product's own, so what they hold may be another
    // product's cut-off run's; the resumed run stages its own drivers again,
    // from a medium of the version it resumes.
    // The model searches have looked at the medium alone until here; from
    // now on the staging folders are this run's.
    if (common != nullptr)
        for (LPCWSTR folder : kStagingFolders)
            if (IsFolder(installDir + folder)) EmptyStagingFolder(*common, installDir + folder);
    if (common != nullptr) util->OwnStagingFolders();

    const DWORD running = proxy != nullptr ? proxy->GetRunningEnvironmentBit() : 0;
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    const DWORD folders = driverSet != nullptr ? driverSet->GetDriverFolderMask() : 0;
    // A copy that ran out of disk space (the utility has shown why), or that
    // could not read a file of the medium (gone since the ready page: a stick
    // pulled, a share dropped), stops the staging: installing from a
    // half-staged folder fails later without a reason.
    DWORD diskFull = 0, unread = 0;
    auto stopsStaging = [&](DWORD status) {
        if (status == StatusFailure(ErrDiskSpace)) diskFull = status;
        else if (status == StatusFailure(ErrFileNotFound) && !util->FailedCopy().empty()) unread = status;
        return diskFull != 0 || unread != 0;
    };
    DWORD stagedEnvironments = 0;  // by environment class
    StageSelectedDrivers(list, running, [&](const PrinterListRecord& record, DWORD bit) {
        if (diskFull != 0 || unread != 0) return false;
        const INT environment = EnvironmentClass(bit);
        stagedEnvironments |= 1u << environment;
        // A replaced printer is made again with the driver it gets.
        const std::u16string driver = record.Proc == 3 ? ReplacingDriver(record) : std::u16string(record.DriverName);
        if (!variants(record, bit)) {
            INT number = 0;
            const DWORD status = util->CopyModelDriverFiles(environment, driver.c_str(), &number);
            return !stopsStaging(status) && !IsFailure(status);
        }
        DWORD* marks = done ? &done(record) : nullptr;
        if (marks != nullptr && folders == 0 && (*marks & bit) != 0) return true;
        if (stopsStaging(util->CopyVariantFolder(environment, driver.c_str()))) return false;
        if (marks != nullptr && folders == 0) *marks |= bit;
        return true;
    });
    if (diskFull != 0) {
        g_LastInstallError = ErrDiskSpace;
        return diskFull;
    }
    if (unread != 0) {
        // The first file that could not be copied, where it was looked for and
        // why: in the trace log, and in a box before the interruption page.
        const std::u16string why = util->FailedCopy();
        CEngineContext* context = GetEngineContext();
        if (!IsSilent() && context != nullptr) context->LogLine((u"*** ERROR : " + why).c_str());
        if (CCustomActionsEx* actions = context != nullptr ? context->GetCustomActions() : nullptr)
            actions->ShowErrorMessage(why.c_str(), nullptr);
        // As a driver that could not be installed for a missing file.
        g_LastInstallError = ErrInstallPrinter;
        return StatusFailure(ErrInstallPrinter);
    }
    if (common != nullptr)
        for (INT environment = 0; environment < static_cast<INT>(std::size(kStagingFolders)); ++environment)
            if ((stagedEnvironments & (1u << environment)) != 0) StageNewestCopies(*util, *common, environment);
    if (library != nullptr) library->SaveFileListCache();
    ProgressStep();
    return util->CheckDriverFilesInUse();
}

}  // namespace

DWORD CCustomActions::CopyDriverFilesPerEnvironment() {
    return StageDriverFiles(proxy_, printerUtil_, insCmnLib_, [](const PrinterListRecord&, DWORD) { return false; },
                            nullptr);
}

DWORD CCustomActions::CopyDriverFilesPerEnvironmentB() {
    DWORD done = 0;
    return StageDriverFiles(proxy_, printerUtil_, insCmnLib_, PrintUiVariantRule(proxy_),
                            [&done](const PrinterListRecord&) -> DWORD& { return done; });
}

DWORD CCustomActions::CopyDriverFilesPerEnvironmentPcl6() {
    if (!PropIs(u"SupportPDL", u"0")) return CopyDriverFilesPerEnvironmentB();
    DWORD donePcl6 = 0, doneOther = 0;
    return StageDriverFiles(proxy_, printerUtil_, insCmnLib_, PrintUiVariantRule(proxy_),
                            [&](const PrinterListRecord& record) -> DWORD& {
                                const std::u16string_view name = record.DriverName;
                                return name.find(u"PCL6") != std::u16string_view::npos ? donePcl6 : doneOther;
                            });
}

DWORD CCustomActions::CopyUsbClassDriverFiles() { return CopyClassDriverFiles(1); }
DWORD CCustomActions::CopyIeee1394ClassDriverFiles() { return CopyClassDriverFiles(2); }

DWORD CCustomActions::CopyClassDriverFiles(INT type) {
    if (type != 1 && type != 2) return Fail(ErrInvalidParameter);
    if (proxy_ == nullptr) return 0;
    WCHAR source[1024] = {}, target[1024] = {};
    const DWORD found =
        type == 1 ? proxy_->GetUsbClassDriverFolders(source, target) : proxy_->PrepareIeee1394InfFolder(source, target);
    if (found == 0) return 0;
    const std::u16string from = WithBackslash(source);
    const std::u16string to = WithBackslash(target);
    WIN32_FIND_DATAW entry = {};
    HANDLE search = FindFirstFileW((from + u"*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::u16string name = entry.cFileName;
        if (name == u"." || name == u".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (EndsWithNoCase(name, u".EXE")) continue;
        std::u16string destination;
        if (EndsWithNoCase(name, u".INF")) {
            const bool prefixed = name.size() >= 5 && host::EqualNoCase(std::u16string_view(name).substr(0, 5), kMakerPrefix);
            destination = to + u"INF\\" + (prefixed ? name : kMakerPrefix + name);
        } else if (EndsWithNoCase(name, u".cat")) {
            destination = to + u"INF\\" + name;
        } else {
            destination = to + ExpandedName(from, name);
        }
        proxy_->ExpandCompressedFile((from + name).c_str(), destination.c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return 0;
}

namespace {

// The staging folders against the spooler's driver folders; the print UI's
// variant leaves out the running system's own environment.
DWORD CompareStagedDriverFiles(bool additionalOnly) {
    SetProp(u"DRVMDLEXIST", u"OFF");
    CCommonUtil* util = CommonUtil();
    CSystemInfo* system = SystemInfo();
    if (util == nullptr || system == nullptr) return 0;
    const std::u16string staging = WithBackslash(GetProp(u"INSTALLDIR"));
    WCHAR systemFolder[MAX_PATH] = {};
    GetSystemDirectoryW(systemFolder, MAX_PATH);
    const std::u16string sys = WithBackslash(systemFolder);
    const std::u16string drivers = sys + u"SPOOL\\DRIVERS\\";
    const bool win9x = system->IsWin9x() != 0;
    const INT nt = system->GetVersionNt();
    const bool xpOrLater = nt > 500;
    const bool nt2000 = nt >= 500;
    const bool is64 = system->GetVersionNt64() != 0;

    struct Pair {
        std::u16string stagingA, stagingB, installedA, installedB;
        bool compare;
    };
    auto folder = [&](INT environment) { return staging + kStagingFolders[environment] + u"\\"; };
    const std::u16string color = win9x ? std::u16string() : drivers + u"COLOR\\";
    const Pair pairs[] = {
        {folder(0), staging + kWin40ColorFolder + u"\\", win9x ? sys : drivers + u"WIN40\\0\\",
         win9x ? sys + u"COLOR\\" : drivers + u"WIN40\\0\\COLOR\\", true},
        {folder(1), folder(1), win9x ? u"" : drivers + u"W32X86\\2\\", u"", true},
        {folder(2), folder(2), win9x || !nt2000 ? u"" : drivers + u"W32X86\\3\\", nt2000 ? color : u"",
         !additionalOnly || (xpOrLater && is64)},
        {folder(3), folder(3), win9x ? u"" : drivers + u"IA64\\3\\", color,
         xpOrLater && (!additionalOnly || system->IsIA64() == 0)},
        {folder(4), folder(4), win9x ? u"" : drivers + u"x64\\3\\", color,
         xpOrLater && (!additionalOnly || system->IsX64() == 0)},
    };
    for (const Pair& pair : pairs) {
        if (!pair.compare) continue;
        util->UpdateDriverFiles(pair.stagingA.c_str(), pair.stagingB.c_str(), pair.installedA.c_str(),
                                pair.installedB.c_str());
    }
    return 0;
}

}  // namespace

DWORD CCustomActions::CompareInstalledDriverFiles() { return CompareStagedDriverFiles(false); }
DWORD CCustomActions::CompareAdditionalDriverFiles() { return CompareStagedDriverFiles(true); }

DWORD CCustomActions::ResetStagedFileAttributes() {
    CCommonUtil* util = CommonUtil();
    if (util == nullptr) return 0;
    const std::u16string staging = WithBackslash(GetProp(u"INSTALLDIR"));
    std::vector<std::u16string> folders = {staging + kWin40ColorFolder};
    for (LPCWSTR name : kStagingFolders) folders.push_back(staging + name);
    std::swap(folders[0], folders[1]);  // Win98Me first, then its colour folder
    for (const std::u16string& folder : folders) {
        CStringArray files;
        util->ListFiles(folder.c_str(), files, 1);
        for (INT_PTR i = 0; i < files.GetSize(); ++i) SetFileAttributesW(files.GetAt(i).GetString(), FILE_ATTRIBUTE_ARCHIVE);
    }
    return 0;
}

DWORD CCustomActions::PrepareSpoolerForCopy() {
    ProgressRange(0);
    StatusText(118);
    WCHAR temp[MAX_PATH] = {};
    lstrcpynW(temp, GetProp(u"TEMPPATH").c_str(), MAX_PATH);
    if (proxy_ != nullptr && proxy_->StopSpoolerAndServices(temp) != 0) {
        SetProp(u"RETCODE", u"1");
        return 0;
    }
    if (IsSilent()) return 0;
    ShowMessage(41);
    return Fail(ErrInstallStep);
}
