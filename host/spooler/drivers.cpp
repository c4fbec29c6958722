// Printer drivers: adding (with the copy of their files into the driver
// folder), deleting, enumerating and the driver folders.
#include <cstring>

#include "host/base/utf.h"
#include "host/base/clock.h"
#include "host/base/handles.h"
#include "host/fs/files.h"
#include "host/fs/newer_file.h"
#include "host/fs/path.h"
#include "host/machine/machine.h"
#include "host/services/pack.h"
#include "host/spooler/handle.h"
#include "host/spooler/model.h"
#include "host/spooler/winspool.h"

using namespace host;
using namespace host::spooler;

namespace {

struct DRIVER_INFO_1W {
    LPWSTR pName;
};

using host::fs::BaseName;

std::u16string FolderOf(const std::u16string& path) {
    size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? u"" : path.substr(0, cut);
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> FileInfo(const std::u16string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return data;
}

// Where one addition of a driver puts the files in use that it replaces: the
// first numbered folder of the version folder's "Old" folder that is not there
// yet ("3\Old\1", "3\Old\2" ...), made when the first such file is met.
class OldFilesFolder {
public:
    explicit OldFilesFolder(std::u16string versionFolder) : versionFolder_(std::move(versionFolder)) {}
    // "" when no folder can be made.
    const std::u16string& Path() {
        if (!path_.empty()) return path_;
        const std::u16string old = versionFolder_ + u"\\Old";
        CreateDirectoryW(old.c_str(), nullptr);
        for (int number = 1; number < 10000; ++number) {
            const std::u16string folder = old + u"\\" + U16(std::to_string(number));
            if (CreateDirectoryW(folder.c_str(), nullptr)) return path_ = folder;
            if (GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
        return path_;
    }

private:
    std::u16string versionFolder_, path_;
};

// Moves a driver file that a program has in use out of the way: the program
// keeps the file it has open (a hold of another process follows it). The
// move and the hold's record are one change: a kill leaves the hold on the
// file the program has open.
bool MoveInUseFile(const std::u16string& from, const std::u16string& to) {
    DWORD error = 0;
    const auto heldAt = host::fs::Resolve(from.c_str(), &error), movedTo = host::fs::Resolve(to.c_str(), &error);
    if (heldAt.empty() || movedTo.empty()) return false;
    const bool held = host::fs::IsHeldByOther(heldAt);
    const OneChange change;
    Db::Transaction tx(Machine::Current().State());
    if (held) host::fs::HoldFile(heldAt, false);
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return false;  // the hold stays where it was
    if (held) host::fs::HoldFile(movedTo, true);
    tx.Commit();
    return true;
}

// Whether a program has a file in use: it cannot be opened for writing, even
// sharing everything (held open without sharing, or loaded).
bool InUse(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

// Puts a driver file into its version folder. A file there that a program has
// in use is moved into the version folder's "Old" folder, as Windows' spooler
// does, and the new file takes its name (a copy that fails then puts the file
// in use back); 0 or a Windows error.
DWORD PlaceDriverFile(const std::u16string& src, const std::u16string& dst, OldFilesFolder& old) {
    if (CopyFileW(src.c_str(), dst.c_str(), FALSE)) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION || !FileInfo(dst) || !InUse(dst)) return error;
    const std::u16string& folder = old.Path();
    const std::u16string aside = folder + u"\\" + BaseName(dst);
    if (folder.empty() || !MoveInUseFile(dst, aside)) return error;
    if (CopyFileW(src.c_str(), dst.c_str(), FALSE)) return ERROR_SUCCESS;
    const DWORD failed = GetLastError();
    MoveInUseFile(aside, dst);
    return failed;
}

// The files of the version folder that a new version of a driver takes
// whatever their dates. Adding a driver at a higher DriverVersion than the one
// installed under its name replaces that driver whole: its files are all the
// new ones afterwards, so its registered version and its files never
// disagree. Two kinds of file keep the newer-file rule: a file another driver
// of the folder lists, whoever made it (the spooler cannot tell whose bytes
// lie there; an installer that can sees to its own files before it adds the
// driver), and a file whose version resource is newer than the new one's,
// which no date makes older.
class WholeDriverFiles {
public:
    explicit WholeDriverFiles(const Driver& added) {
        for (auto& installed : Drivers(added.env)) {
            if (installed.version != added.version) continue;
            if (EqualNoCase(installed.name, added.name)) replacesOlder_ = installed.driverVersion < added.driverVersion;
            else others_.push_back(std::move(installed));
        }
    }
    bool Holds(const std::u16string& file, const std::u16string& src, const std::u16string& dst) const {
        if (!replacesOlder_) return false;
        for (const auto& other : others_) {
            for (const auto* listed : {&other.driverPath, &other.dataFile, &other.configFile, &other.helpFile})
                if (EqualNoCase(*listed, file)) return false;
            for (const auto& listed : other.dependentFiles)
                if (EqualNoCase(listed, file)) return false;
        }
        const int version = host::fs::CompareFileVersion(src.c_str(), dst.c_str());
        return version == host::fs::kNoVersionToCompare || version >= 0;
    }

private:
    bool replacesOlder_ = false;
    std::vector<Driver> others_;  // the other drivers of the version folder
};

// Copies one of a driver's files into its version folder and returns the name
// the registry keeps; 0 or a Windows error. With APD_COPY_NEW_FILES a file is
// copied only over an older one (`CompareFileAge`: the version resource, then
// the time), so a driver never takes back what another driver sharing the
// file, or a newer version of its own, put there; a file of `whole` goes in
// whatever its date.
DWORD StageFile(const std::u16string& named, const std::u16string& sourceFolder, const std::u16string& target,
                DWORD flags, std::u16string& kept, OldFilesFolder& old, const WholeDriverFiles& whole) {
    if (named.empty()) {
        kept.clear();
        return ERROR_SUCCESS;
    }
    kept = BaseName(named);
    std::u16string src = named.find(u'\\') != std::u16string::npos ? named : sourceFolder + u"\\" + named;
    std::u16string dst = target + u"\\" + kept;
    auto from = FileInfo(src);
    auto to = FileInfo(dst);
    // A file named by its path must be there: the driver is not added from
    // the file of that name it holds already. Only a bare name may be one in place.
    if (!from) return to && named.find(u'\\') == std::u16string::npos ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    const bool newer = !to || host::fs::CompareFileAge(src.c_str(), dst.c_str()) > 0;
    bool copy = newer || (flags & APD_COPY_ALL_FILES) || (to && whole.Holds(kept, src, dst));
    if (to && (flags & APD_STRICT_UPGRADE) && !newer) copy = false;
    if (!copy) return ERROR_SUCCESS;
    return PlaceDriverFile(src, dst, old);
}

template <class R>
void FillDriver(R& o, pack::Packer& p, const Driver& d) {
    o.cVersion = ReportedVersion(d);
    o.pName = p.Str(d.name);
    o.pEnvironment = p.Str(d.env.name);
    o.pDriverPath = p.Str(DriverFilePath(d, d.driverPath));
    o.pDataFile = p.Str(DriverFilePath(d, d.dataFile));
    o.pConfigFile = p.Str(DriverFilePath(d, d.configFile));
    if constexpr (sizeof(R) >= sizeof(DRIVER_INFO_3W)) {
        o.pHelpFile = p.Str(DriverFilePath(d, d.helpFile));
        std::vector<std::u16string> deps;
        for (const auto& f : d.dependentFiles) deps.push_back(DriverFilePath(d, f));
        o.pDependentFiles = deps.empty() ? nullptr : p.Multi(deps);
        o.pMonitorName = d.monitor.empty() ? nullptr : p.Str(d.monitor);
        o.pDefaultDataType = d.datatype.empty() ? nullptr : p.Str(d.datatype);
    }
    if constexpr (sizeof(R) >= sizeof(DRIVER_INFO_6W)) {
        o.pszzPreviousNames = d.previousNames.empty() ? nullptr : p.Multi(d.previousNames);
        o.ftDriverDate = d.date;
        o.dwlDriverVersion = d.driverVersion;
        o.pszMfgName = p.Str(d.manufacturer);
        o.pszOEMUrl = p.Str(d.oemUrl);
        o.pszHardwareID = p.Str(d.hardwareId);
        o.pszProvider = p.Str(d.provider);
    }
}

bool PackDrivers(DWORD level, const std::vector<Driver>& list, LPBYTE buffer, DWORD cb, pack::Result& r) {
    switch (level) {
        case 1:
            r = pack::Records<DRIVER_INFO_1W>(list.size(), buffer, cb, [&](size_t i, DRIVER_INFO_1W& o, pack::Packer& p) {
                o.pName = p.Str(list[i].name);
            });
            return true;
        case 2:
            r = pack::Records<DRIVER_INFO_2W>(list.size(), buffer, cb, [&](size_t i, DRIVER_INFO_2W& o, pack::Packer& p) {
                FillDriver(o, p, list[i]);
            });
            return true;
        case 3:
            r = pack::Records<DRIVER_INFO_3W>(list.size(), buffer, cb, [&](size_t i, DRIVER_INFO_3W& o, pack::Packer& p) {
                FillDriver(o, p, list[i]);
            });
            return true;
        case 6:
            r = pack::Records<DRIVER_INFO_6W>(list.size(), buffer, cb, [&](size_t i, DRIVER_INFO_6W& o, pack::Packer& p) {
                FillDriver(o, p, list[i]);
            });
            return true;
        default:
            SetLastError(ERROR_INVALID_LEVEL);
            return false;
    }
}

std::vector<std::u16string> MultiText(const WCHAR* s) {
    std::vector<std::u16string> out;
    if (!s) return out;
    while (*s) {
        out.emplace_back(s);
        s += out.back().size() + 1;
    }
    return out;
}

void EnsureFolder(const std::u16string& path) {
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        // The copy that follows reports the failure.
    }
}

}  // namespace

BOOL AddPrinterDriverExW(LPWSTR name, DWORD level, LPBYTE driverInfo, DWORD fileCopyFlags) {
    if (!SpoolerUp()) return FALSE;
    if (!LocalServer(name)) return Fail(ERROR_INVALID_NAME);
    if (level != 2 && level != 3 && level != 4 && level != 6) return Fail(ERROR_INVALID_LEVEL);
    if (!driverInfo) return Fail(ERROR_INVALID_PARAMETER);
    if (!UserIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
    const auto* i2 = reinterpret_cast<const DRIVER_INFO_2W*>(driverInfo);
    auto env = FindEnvironment(i2->pEnvironment);
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    // A driver needs its name, its driver, data and configuration files.
    for (LPCWSTR required : {i2->pName, i2->pDriverPath, i2->pDataFile, i2->pConfigFile})
        if (!required || !*required) return Fail(ERROR_INVALID_PARAMETER);

    Driver d;
    d.name = i2->pName;
    d.env = *env;
    d.version = EqualNoCase(env->name, u"Windows 4.0") ? 0 : (i2->cVersion >= 1 && i2->cVersion <= 3 ? i2->cVersion : 3);
    std::u16string driverPath = i2->pDriverPath, dataFile = Text(i2->pDataFile), configFile = Text(i2->pConfigFile);
    std::u16string helpFile;
    std::vector<std::u16string> dependents;
    if (level >= 3) {
        const auto* i3 = reinterpret_cast<const DRIVER_INFO_3W*>(driverInfo);
        helpFile = Text(i3->pHelpFile);
        dependents = MultiText(i3->pDependentFiles);
        d.monitor = Text(i3->pMonitorName);
        d.datatype = Text(i3->pDefaultDataType);
    }
    if (level == 6) {
        const auto* i6 = reinterpret_cast<const DRIVER_INFO_6W*>(driverInfo);
        d.previousNames = MultiText(i6->pszzPreviousNames);
        d.date = i6->ftDriverDate;
        d.driverVersion = i6->dwlDriverVersion;
        d.manufacturer = Text(i6->pszMfgName);
        d.oemUrl = Text(i6->pszOEMUrl);
        d.hardwareId = Text(i6->pszHardwareID);
        d.provider = Text(i6->pszProvider);
    }

    // Files named without a folder come from the folder of the driver file, or
    // from the environment's driver folder where callers stage them.
    std::u16string envFolder = DriverDirectory(*env);
    std::u16string source = driverPath.find(u'\\') != std::u16string::npos ? FolderOf(driverPath) : envFolder;
    std::u16string target = envFolder + u"\\" + U16(std::to_string(d.version));
    EnsureFolder(envFolder);
    EnsureFolder(target);
    DWORD flags = fileCopyFlags;
    OldFilesFolder old(target);
    const WholeDriverFiles whole(d);
    auto stage = [&](const std::u16string& named, std::u16string& kept) {
        return StageFile(named, source, target, flags, kept, old, whole);
    };
    DWORD rc = stage(driverPath, d.driverPath);
    if (!rc) rc = stage(dataFile, d.dataFile);
    if (!rc) rc = stage(configFile, d.configFile);
    if (!rc) rc = stage(helpFile, d.helpFile);
    for (const auto& f : dependents) {
        if (rc) break;
        std::u16string kept;
        rc = stage(f, kept);
        bool seen = false;
        for (const auto& k : d.dependentFiles) seen = seen || EqualNoCase(k, kept);
        if (!seen) d.dependentFiles.push_back(kept);
    }
    if (rc) return Fail(rc);
    if (!WriteDriver(d)) return Fail(ERROR_ACCESS_DENIED);
    Journal("spooler", "add driver \"" + U8(d.name) + "\" env=\"" + U8(d.env.name) + "\" version=" + std::to_string(d.version));
    return TRUE;
}

BOOL AddPrinterDriverW(LPWSTR name, DWORD level, LPBYTE driverInfo) {
    return AddPrinterDriverExW(name, level, driverInfo, APD_COPY_NEW_FILES);
}

BOOL DeletePrinterDriverExW(LPWSTR name, LPWSTR environment, LPWSTR driverName, DWORD deleteFlag, DWORD versionFlag) {
    if (!SpoolerUp()) return FALSE;
    if (!LocalServer(name)) return Fail(ERROR_INVALID_NAME);
    auto env = FindEnvironment(environment);
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    if (!driverName || !*driverName) return Fail(ERROR_INVALID_PARAMETER);
    if (!UserIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
    std::vector<Driver> doomed, kept;
    for (auto& d : Drivers(*env)) {
        bool match = EqualNoCase(d.name, driverName) &&
                     (!(deleteFlag & DPD_DELETE_SPECIFIC_VERSION) || d.version == versionFlag);
        (match ? doomed : kept).push_back(d);
    }
    if (doomed.empty()) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    if (EqualNoCase(env->name, NativeEnvironment().name)) {
        for (const auto& p : Printers())
            if (EqualNoCase(p.driver, driverName)) return Fail(ERROR_PRINTER_DRIVER_IN_USE);
    }
    for (const auto& d : doomed) {
        RemoveDriver(d);
        Journal("spooler", "delete driver \"" + U8(d.name) + "\" env=\"" + U8(d.env.name) + "\" version=" + std::to_string(d.version));
        if (!(deleteFlag & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES))) continue;
        std::vector<std::u16string> files{d.driverPath, d.dataFile, d.configFile, d.helpFile};
        files.insert(files.end(), d.dependentFiles.begin(), d.dependentFiles.end());
        for (const auto& f : files) {
            if (f.empty() || f.find(u'\\') != std::u16string::npos) continue;
            bool used = false;
            for (const auto& k : kept) {
                if (k.version != d.version) continue;
                for (const auto* g : {&k.driverPath, &k.dataFile, &k.configFile, &k.helpFile}) used = used || EqualNoCase(*g, f);
                for (const auto& g : k.dependentFiles) used = used || EqualNoCase(g, f);
            }
            if (!used) DeleteFileW(DriverFilePath(d, f).c_str());
        }
    }
    return TRUE;
}

BOOL DeletePrinterDriverW(LPWSTR name, LPWSTR environment, LPWSTR driverName) {
    return DeletePrinterDriverExW(name, environment, driverName, 0, 0);
}

BOOL EnumPrinterDriversW(LPWSTR name, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed,
                         LPDWORD returned) {
    if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
    *needed = 0;
    *returned = 0;
    if (!SpoolerUp()) return FALSE;
    if (!LocalServer(name)) return Fail(ERROR_INVALID_NAME);
    std::vector<Driver> list;
    if (environment && EqualNoCase(environment, u"all")) {
        for (const auto& e : Environments())
            for (auto& d : Drivers(e)) list.push_back(std::move(d));
    } else {
        auto env = FindEnvironment(environment);
        if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
        list = Drivers(*env);
    }
    pack::Result r;
    if (!PackDrivers(level, list, buffer, cbBuf, r)) return FALSE;
    *needed = r.needed;
    if (!r.fits) return Fail(ERROR_INSUFFICIENT_BUFFER);
    *returned = static_cast<DWORD>(list.size());
    return TRUE;
}

BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
    if (!SpoolerUp()) return FALSE;
    auto h = LookupPrinter(printer);
    if (!h) return FALSE;
    if (!needed) return Fail(ERROR_INVALID_PARAMETER);
    if (h->type != PrinterHandle::Type::Printer) return Fail(ERROR_INVALID_HANDLE);
    auto p = FindPrinter(h->name);
    if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
    auto env = FindEnvironment(environment);
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    auto d = FindDriver(*env, p->driver);
    if (!d) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    pack::Result r;
    if (!PackDrivers(level, {*d}, buffer, cbBuf, r)) return FALSE;
    *needed = r.needed;
    if (!r.fits) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
}

BOOL GetPrinterDriverDirectoryW(LPWSTR name, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD cbBuf,
                                LPDWORD needed) {
    if (!SpoolerUp()) return FALSE;
    if (!needed) return Fail(ERROR_INVALID_PARAMETER);
    if (!LocalServer(name)) return Fail(ERROR_INVALID_NAME);
    if (level != 1) return Fail(ERROR_INVALID_LEVEL);
    auto env = FindEnvironment(environment);
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    std::u16string dir = DriverDirectory(*env);
    DWORD bytes = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
    *needed = bytes;
    if (!buffer || cbBuf < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, dir.c_str(), bytes);
    return TRUE;
}

BOOL GetColorDirectoryW(LPCWSTR machineName, LPWSTR buffer, PDWORD size) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    if (!LocalServer(machineName)) return Fail(ERROR_INVALID_NAME);
    std::u16string dir = ColorDirectory();
    DWORD bytes = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
    DWORD have = *size;
    *size = bytes;
    if (!buffer || have < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, dir.c_str(), bytes);
    return TRUE;
}
