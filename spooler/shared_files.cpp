// Which file lies in the spooler's folders where the driver set's driver
// meets files of its names already there (shared_files.h).
#include "spooler/shared_files.h"

#include <algorithm>
#include <optional>
#include <set>

#include "core/common_util.h"
#include "core/whole_file.h"
#include "host/base/format.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/newer_file.h"
#include "host/spooler/winspool.h"
#include "records/driver_set_info.h"
#include "records/restart_moves.h"
#include "spooler/inscmn_lib.h"
#include "spooler/inscmn_table.h"
#include "spooler/newer_than_set.h"
#include "spooler/spooler_access.h"

namespace sharedfiles {
namespace {

using u16 = std::u16string;

bool Exists(const u16& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

u16 NameOf(const u16& path) { return path.substr(path.find_last_of(u"\\/") + 1); }

// The files this run put in place, by upper-cased path.
std::set<u16>& Placed() {
    static std::set<u16> placed;
    return placed;
}

// A trace line once a run, however many drivers meet the same file.
void LogOnce(const u16& line) {
    static std::set<u16> logged;
    if (logged.insert(line).second) SpoolerLog(line);
}

// An installed driver of the version folder, with the names of its files.
struct Installed {
    u16 name, environment, driverPath;
    std::vector<u16> files;
    bool otherParty = false;  // neither a model of the set nor an old model it maps
    bool setsModel = false;   // a model of the set with a version in InsDrv.ini
    u16 setVersion;           // that version
    bool Lists(const u16& file) const {
        for (const u16& listed : files)
            if (host::EqualNoCase(listed, file)) return true;
        return false;
    }
    // For a model of the set newer than the set (newer_than_set.h): the
    // verdict, whose answer is above 0; none for another driver.
    std::optional<newerthanset::Verdict> NewerSetModel() const {
        if (!setsModel) return std::nullopt;
        newerthanset::Verdict verdict =
            newerthanset::Judge(name.c_str(), environment.c_str(), driverPath.c_str(), setVersion.c_str());
        if (verdict.answer <= 0) return std::nullopt;
        return verdict;
    }
};

// The drivers of an environment's version folder (every version folder's for kAnyVersion).
constexpr DWORD kAnyVersion = ~0u;
std::vector<Installed> InstalledDrivers(LPCWSTR environment, DWORD version) {
    std::vector<Installed> drivers;
    LPWSTR env = const_cast<LPWSTR>(environment);
    DWORD needed = 0, returned = 0;
    const DWORD error = GetLastError();
    EnumPrinterDriversW(nullptr, env, 6, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    CDriverSetInfo* driverSet = SpoolerDriverSetInfo();
    if (needed != 0 && EnumPrinterDriversW(nullptr, env, 6, buffer.data(), needed, &needed, &returned)) {
        const auto* entries = reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            const DRIVER_INFO_6W& entry = entries[i];
            if (entry.pName == nullptr || (version != kAnyVersion && entry.cVersion != version)) continue;
            Installed installed;
            installed.name = entry.pName;
            installed.environment = entry.pEnvironment != nullptr ? entry.pEnvironment : environment;
            installed.driverPath = entry.pDriverPath != nullptr ? entry.pDriverPath : u"";
            WCHAR text[MAX_PATH] = {};
            const INT lookup = driverSet != nullptr ? driverSet->GetModelDriverName(entry.pName, text, -1) : -1;
            installed.setsModel = lookup == 1;
            installed.setVersion = text;
            installed.otherParty = newerthanset::IsOtherParty(entry.pName);
            for (LPCWSTR path : {entry.pDriverPath, entry.pDataFile, entry.pConfigFile, entry.pHelpFile})
                if (path != nullptr && *path != 0) installed.files.push_back(NameOf(path));
            for (LPCWSTR path = entry.pDependentFiles; path != nullptr && *path != 0; path += lstrlenW(path) + 1)
                installed.files.push_back(NameOf(path));
            drivers.push_back(std::move(installed));
        }
    }
    SetLastError(error);
    return drivers;
}

// Whether the staged copy lies in the installation's own folder, which the
// run may change.
bool Staged(const u16& path) {
    const u16 folder = SpoolerProperty(u"INSTALLDIR");
    return !folder.empty() && path.size() > folder.size() && host::EqualNoCase(path.substr(0, folder.size()), folder);
}

// Gives `to` the time `from` was last written.
void SameWriteTime(const u16& from, const u16& to) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &data)) return;
    HANDLE file = CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    SetFileTime(file, nullptr, nullptr, &data.ftLastWriteTime);
    CloseHandle(file);
}

}  // namespace

DriverFiles::DriverFiles(LPCWSTR infPath, const InsCmnDriverRecord& model) {
    driver_ = model.pName != nullptr ? model.pName : u"";
    const u16 inf = infPath;
    const u16 from = inf.substr(0, inf.find_last_of(u'\\') + 1);
    WCHAR directory[MAX_PATH] = {};
    if (model.pEnvironment == nullptr || SpoolerDriverDirectory(model.pEnvironment, directory) == 0 ||
        directory[0] == 0)
        return;
    const u16 folder = host::FormatW(u"%s\\%u\\", directory, static_cast<unsigned>(model.cVersion));
    auto add = [&](LPCWSTR name) {
        if (name == nullptr || *name == 0) return;
        const u16 bare = NameOf(name);
        for (const File& file : files_)
            if (host::EqualNoCase(file.name, bare)) return;
        File file;
        file.source = from + bare;
        file.installed = folder + bare;
        file.name = bare;
        files_.push_back(std::move(file));
    };
    for (LPCWSTR name : {model.pDriverPath, model.pDataFile, model.pConfigFile, model.pHelpFile}) add(name);
    for (LPCWSTR name = model.pDependentFiles; name != nullptr && *name != 0; name += lstrlenW(name) + 1) add(name);

    // The installed drivers are asked only where a file of another content
    // lies at a file's place: the set's copy over the same bytes changes nothing.
    std::vector<Installed> drivers;
    bool listed = false;
    for (File& file : files_) {
        // A file not there yet is the spooler's to place (the library fails
        // for a staged copy that is missing).
        if (!Exists(file.installed)) continue;
        file.staged = Exists(file.source);
        if (!file.staged) continue;
        file.decision = Decision::Place;
        file.same = SameFileContent(file.source.c_str(), file.installed.c_str());
        if (file.same) continue;
        if (!listed) {
            drivers = InstalledDrivers(model.pEnvironment, model.cVersion);
            listed = true;
        }
        std::vector<const Installed*> listers;
        for (const Installed& installed : drivers) {
            if (!installed.Lists(file.name)) continue;
            listers.push_back(&installed);
            if (installed.otherParty) file.others.push_back(installed.name);
        }
        // A file no installed driver lists protects nothing.
        if (listers.empty()) continue;
        file.setVersion = StatedVersionOf(file.source.c_str());
        file.installedVersion = StatedVersionOf(file.installed.c_str());
        if (CompareStatedVersions(file.setVersion, file.installedVersion) != -1) continue;
        // Another party's newer file stays as it is.
        if (!file.others.empty()) {
            file.decision = Decision::Keep;
            file.keepers = file.others;
            continue;
        }
        // Only the set's own models list it: the set's copy takes its place,
        // unless one of them is registered newer than the set.
        file.older = true;
        for (const Installed* installed : listers) {
            const std::optional<newerthanset::Verdict> newer = installed->NewerSetModel();
            if (!newer) continue;
            file.refusal = host::FormatW(
                u"*** ERROR : The file %s, which the driver \"%s\" of this driver set lists, states %s, newer than "
                u"this driver set's copy %s (%s); that driver (version %s) is newer than this driver set's "
                u"(version %s): placing the driver \"%s\" would make that file older, so nothing is changed. %s",
                file.installed, installed->name, file.installedVersion.Text(), file.source, file.setVersion.Text(),
                newer->installed, newer->set, driver_, newer->compared);
            // Where no check before the changes refused the run, the file stays.
            file.decision = Decision::Keep;
            file.keepers = {installed->name};
            break;
        }
    }
}

std::u16string DriverFiles::Refusal() const {
    for (const File& file : files_)
        if (!file.refusal.empty()) return file.refusal;
    return u"";
}

void DriverFiles::Prepare() const {
    const DWORD error = GetLastError();
    for (const File& file : files_) {
        if (file.decision == Decision::Missing) {
            NotePlaced(file.installed);
            continue;
        }
        if (!file.staged) continue;
        if (file.decision == Decision::Keep) {
            LogOnce(host::FormatW(u"The file %s, which %s lists, states %s, newer than this driver set's copy (%s): "
                                  u"it is kept.",
                                  file.installed, newerthanset::NamedDrivers(file.keepers), file.installedVersion.Text(),
                                  file.setVersion.Text()));
            // The spooler takes a copy dated later where neither states a
            // version in a version resource (a GPD, the module's version
            // file): the staged copy, the medium's, gets the kept file's date.
            if (Staged(file.source) && host::fs::CompareFileAge(file.source.c_str(), file.installed.c_str()) > 0)
                SameWriteTime(file.installed, file.source);
            continue;
        }
        NotePlaced(file.installed);
        if (file.same) continue;
        if (!file.others.empty())
            LogOnce(host::FormatW(u"The file %s, which %s lists too, states %s; this driver set's copy (%s) takes "
                                  u"its place.",
                                  file.installed, newerthanset::NamedDrivers(file.others), file.installedVersion.Text(),
                                  file.setVersion.Text()));
        else if (file.older)
            LogOnce(host::FormatW(u"The file %s states %s, newer than this driver set's copy (%s), but only drivers "
                                  u"of this driver set list it, none registered newer than this driver set: this "
                                  u"driver set's copy takes its place.",
                                  file.installed, file.installedVersion.Text(), file.setVersion.Text()));
        // A read-only file (an administrator's, a hardening tool's, another
        // driver's older one) would fail the copy.
        const DWORD attributes = GetFileAttributesW(file.installed.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
            SetFileAttributesW(file.installed.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        // A copy the spooler's rule would keep out (not newer by its version
        // resource or date) is put in place first; a file a program holds
        // stays the spooler's to move aside.
        if (host::fs::CompareFileAge(file.source.c_str(), file.installed.c_str()) <= 0)
            CopyFileW(file.source.c_str(), file.installed.c_str(), FALSE);
    }
    SetLastError(error);
}

void DriverFiles::KeepAfterRestart() const {
    const DWORD error = GetLastError();
    const std::vector<u16> named = restartmoves::PathsNamedAtRestart();
    for (const File& file : files_) {
        if (file.decision == Decision::Keep) continue;
        if (std::none_of(named.begin(), named.end(), [&](const u16& path) { return host::EqualNoCase(path, file.installed); }))
            continue;
        if (!Exists(file.source) || !Exists(file.installed)) continue;
        const restartmoves::Kept kept = restartmoves::KeepPlaced(file.source, file.installed);
        if (!kept.undone) continue;
        LogOnce(kept.error == ERROR_SUCCESS
                    ? host::FormatW(u"The file %s, which this driver set placed, is deleted or replaced at the next "
                                    u"restart by another program's entry; the driver set's copy is put in place "
                                    u"again after it.",
                                    file.installed)
                    : host::FormatW(u"*** ERROR : The file %s, which this driver set placed, is deleted or replaced "
                                    u"at the next restart by another program's entry, and the driver set's copy "
                                    u"could not be put in place again after it: %s",
                                    file.installed, SystemErrorText(kept.error)));
    }
    SetLastError(error);
}

std::vector<std::u16string> DriverFiles::FilesToWrite() const {
    std::vector<u16> files;
    for (const File& file : files_)
        if (file.decision == Decision::Place) files.push_back(file.installed);
    return files;
}

namespace {

// Whether an installed driver of the set's models, in any environment, is
// registered at a version newer than the set's.
bool AnyNewerSetDriver() {
    for (LPCWSTR environment : {u"Windows NT x86", u"Windows IA64", u"Windows x64", u"Windows 4.0"})
        for (const Installed& installed : InstalledDrivers(environment, kAnyVersion))
            if (installed.NewerSetModel()) return true;
    return false;
}

// The driver of a model for an environment as the registration finds it.
template <class Use>
void WithDriverFiles(LPCWSTR driver, INT environmentIndex, Use use) {
    CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
    CInsCmnLib* library = SpoolerInsCmnLib();
    CDriverSetInfo* driverSet = SpoolerDriverSetInfo();
    if (driver == nullptr || util == nullptr || library == nullptr) return;
    const DWORD error = GetLastError();
    const INT index = environmentIndex == 1024 ? 0 : environmentIndex;
    const INT folderIndex = index == 0 ? 0 : index - 1;
    WCHAR inf[MAX_PATH] = {}, medium[MAX_PATH] = {};
    if (driverSet == nullptr || driverSet->GetDriverFolderMask() == 0) {
        util->FindModelInf(driver, folderIndex, inf, medium, -1, 1);
    } else {
        util->FindModelInf(driver, folderIndex, inf, medium, 0, 1);
        if (inf[0] == 0) util->FindModelInf(driver, folderIndex, inf, medium, 1, 1);
    }
    InsCmnDriverRecord model{};
    if (inf[0] != 0 && library->GetModelDriverInfo(inf, driver, &model, environmentIndex) == 0)
        use(DriverFiles(inf, model));
    SetLastError(error);
}

}  // namespace

std::u16string RefusalFor(LPCWSTR driver, INT environmentIndex) {
    // Only an installed driver of the set's models newer than the set
    // refuses a run: without one, no INF is read.
    if (!AnyNewerSetDriver()) return u"";
    u16 refusal;
    WithDriverFiles(driver, environmentIndex, [&](const DriverFiles& files) { refusal = files.Refusal(); });
    return refusal;
}

std::vector<std::u16string> FilesToWriteFor(LPCWSTR driver, INT environmentIndex) {
    std::vector<u16> files;
    WithDriverFiles(driver, environmentIndex, [&](const DriverFiles& found) { files = found.FilesToWrite(); });
    return files;
}

void NotePlaced(const std::u16string& path) { Placed().insert(host::ToUpper(path)); }

bool PlacedByThisRun(const std::u16string& path) { return Placed().count(host::ToUpper(path)) != 0; }

}  // namespace sharedfiles
