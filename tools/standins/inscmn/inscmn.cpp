// Stand-in for the common installer library InsCmn.dll: a shared object that
// loads like the maker's library, exports its factory and offers the table of
// 44 functions. The functions the setup program calls work for real over the
// host of the process that loaded the library: driver INF files are read with
// the Setup API, drivers and printers are made through the print spooler,
// cabinets are unpacked and the default printer is kept. The others answer
// E_NOTIMPL.
//
// Driver INF files are printer INF files in Windows' own form:
//   [Version]       Class=Printer, Provider, CatalogFile, DriverVer=date,a.b.c.d
//   [Manufacturer]  "Ordal"=Ordal,NTx86,NTamd64,NTia64
//   [Ordal.NTamd64] "<model>"=<install section>,<hardware id>   (also [Ordal] undecorated)
//   [<install section>] DriverFile, DataFile, ConfigFile, HelpFile, CopyFiles
//                   (@file entries or names of file-list sections), LanguageMonitor,
//                   DefaultDataType, PrintProcessor, VendorSetup, PortMonitorFile,
//                   DefaultColor, DefaultDuplex
// A model's files lie in the INF's folder. [DestinationDirs] sends the files
// of each CopyFiles list (DefaultDestDir: the four main files, files named
// with @, and lists it does not name) to a folder, as the Setup API reads it,
// with the printer class's directory ids set for the driver's environment
// (66000 the spooler's driver folder, 66001 its print processor folder, 66002
// the system folder, 66003 the colour folder); an id that names no folder
// sends them nowhere known (an empty folder).
// A model is looked up in the models section decorated for the environment of
// the call, then in the undecorated one, and last, in an INF decorated for one
// architecture only, in that architecture's section: asked with the running
// x64 system's codes, a 32-bit INF gives its own models and drivers.
//
// The slots whose meaning is the library's own:
//   3   a driver from its INF (the flag is not used) and, in 29, the printer's:
//       the driver folder of every environment takes the INF's files of the
//       driver by one rule, the spooler's for new files: a file goes in
//       unless the one there is as new or newer (its version resource, then
//       its time), so no driver takes back a file another driver, or a newer
//       version of its own, put there; a driver whose DriverVer is above the
//       one installed replaces it whole, but for the files other drivers
//       keep (AddPrinterDriverExW). A file the INF sends elsewhere that
//       cannot be replaced now (a program holds it open) is replaced at the
//       next restart by a copy beside it, unless the one there is the newer.
//   25  the model's files of an INF (its path; the INF's folder is the source)
//       copied into a destination folder, with the INF and its catalogue beside
//       them; the items and the count name the model's files, each with the
//       folder the INF's [DestinationDirs] sends it to (below).
//   37  the bytes of the files of the models named in a multi-string of an INF:
//       (INF, models, out first, out second, mode, codes); first = each file
//       once as it lies on the medium, second = the same again (the spooler's
//       copy). Sizes are 64-bit counts of bytes.
//   43  the bytes of a driver folder: (folder, out first, out second); first =
//       the files directly in it, second = the files of the whole tree.
//   18  a PRINTER_INFO_2 whose name begins with "\\" and whose attributes
//       hold NETWORK becomes a connection to that shared printer, unless it
//       holds LOCAL too and its port is the Internet port monitor's: then it
//       is the local printer of that Internet printer, on that port.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/types.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/com/shobjidl.h"
#include "host/fs/compress.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/newer_file.h"
#include "host/fs/shell.h"
#include "host/setupapi/setupapi.h"
#include "host/system/identity.h"
#include "records/restart_moves.h"
#include "spooler/inscmn_table.h"

#include "host/spooler/winspool.h"

namespace {

using u16 = std::u16string;

constexpr LONG kOk = 0;
constexpr LONG kNotImplemented = static_cast<LONG>(0x80004001u);
constexpr LONG kFail = static_cast<LONG>(0x80004005u);
constexpr LONG kInvalidArg = static_cast<LONG>(0x80070057u);

LONG FromWin32(DWORD error) {
    if (error == 0) return kFail;
    return static_cast<LONG>(0x80070000u | (error & 0xFFFFu));
}
LONG LastErrorStatus() { return FromWin32(GetLastError()); }

u16 Text(LPCWSTR s) { return s ? u16(s) : u16(); }

bool SameText(const u16& a, const u16& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

u16 FolderOf(const u16& path) {
    size_t cut = path.find_last_of(u"\\/");
    return cut == u16::npos ? u16() : path.substr(0, cut);
}

u16 WithBackslash(u16 folder) {
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder;
}

// Makes a folder and the missing folders above it.
void MakeFolders(const u16& folder) {
    if (folder.empty() || GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    MakeFolders(FolderOf(folder));
    CreateDirectoryW(folder.c_str(), nullptr);
}

// ---- environments -----------------------------------------------------------------

struct Environment {
    u16 name;        // spooler environment
    DWORD version;   // driver version
    const char16_t* decoration;
};

// The environment of an architecture code and version code.
Environment EnvironmentOfCodes(DWORD architecture, DWORD version) {
    switch (architecture) {
        case 1: return {u"Windows 4.0", 0, u""};
        case 3: return {u"Windows NT x86", version == 4 ? 2u : 3u, u"NTx86"};
        case 4: return {u"Windows IA64", 3, u"NTia64"};
        case 5: return {u"Windows x64", 3, u"NTamd64"};
        default: return {u"", 0, u""};
    }
}

// The environment of the machine itself.
Environment RunningEnvironment() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) return EnvironmentOfCodes(5, 6);
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64) return EnvironmentOfCodes(4, 6);
    return EnvironmentOfCodes(3, 6);
}

// ---- INF files ---------------------------------------------------------------------

// The spooler's driver folder of an environment ("" when it has none).
u16 DriverFolderOf(const Environment& env) {
    WCHAR folder[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(env.name.c_str()), 1, reinterpret_cast<LPBYTE>(folder),
                                    sizeof folder, &needed)) {
        return u16();
    }
    return folder;
}

// Sets the directory ids of the printer class in an open INF for a driver of
// the environment: 66000 the spooler's driver folder, 66001 its print
// processor folder, 66002 the system folder, 66003 the colour folder.
void SetPrinterDirectoryIds(HINF inf, const Environment& env) {
    WCHAR system[MAX_PATH] = {}, color[MAX_PATH] = {};
    DWORD size = sizeof color;
    if (const u16 drivers = DriverFolderOf(env); !drivers.empty()) {
        // <system>\spool\drivers\<dir> and <system>\spool\prtprocs\<dir>
        const u16 spool = FolderOf(FolderOf(drivers));
        SetupSetDirectoryIdW(inf, 66000, drivers.c_str());
        SetupSetDirectoryIdW(inf, 66001, (spool + u"\\prtprocs" + drivers.substr(FolderOf(drivers).size())).c_str());
    }
    if (GetSystemDirectoryW(system, MAX_PATH)) SetupSetDirectoryIdW(inf, 66002, system);
    if (GetColorDirectoryW(nullptr, color, &size)) SetupSetDirectoryIdW(inf, 66003, color);
}

class Inf {
public:
    explicit Inf(LPCWSTR path) : path_(Text(path)) {
        if (path != nullptr) handle_ = SetupOpenInfFileW(path, nullptr, INF_STYLE_WIN4, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) handle_ = nullptr;
    }
    ~Inf() {
        if (handle_ != nullptr) SetupCloseInfFile(handle_);
    }
    Inf(const Inf&) = delete;
    Inf& operator=(const Inf&) = delete;

    bool Ok() const { return handle_ != nullptr; }
    const u16& Path() const { return path_; }
    // 0, or the failure of a field that was there but could not be read whole:
    // what was built from the INF is then not to be used.
    LONG Status() const { return readError_ == 0 ? kOk : FromWin32(readError_); }

    // A field read whole; "" when the line has no such field.
    u16 Field(const INFCONTEXT& context, DWORD index) const {
        DWORD needed = 0;
        if (!SetupGetStringFieldW(&context, index, nullptr, 0, &needed) || needed == 0) return u16();
        std::vector<WCHAR> buffer(needed, 0);
        if (!SetupGetStringFieldW(&context, index, buffer.data(), needed, nullptr)) {
            if (readError_ == 0) readError_ = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_DATA;
            return u16();
        }
        return buffer.data();
    }

    // The first field of a key of a section, "" when missing.
    u16 Value(const u16& section, const u16& key, DWORD index = 1) const {
        INFCONTEXT context{};
        if (!SetupFindFirstLineW(handle_, section.c_str(), key.c_str(), &context)) return u16();
        return Field(context, index);
    }

    // Every line of a section: its key (field 0) and fields.
    std::vector<std::vector<u16>> Lines(const u16& section) const {
        std::vector<std::vector<u16>> lines;
        INFCONTEXT context{};
        if (!SetupFindFirstLineW(handle_, section.c_str(), nullptr, &context)) return lines;
        do {
            std::vector<u16> line;
            const DWORD count = SetupGetFieldCount(&context);
            for (DWORD i = 0; i <= count; ++i) line.push_back(Field(context, i));
            lines.push_back(std::move(line));
        } while (SetupFindNextLine(&context, &context));
        return lines;
    }

    struct Model {
        u16 name, section, hardwareId, manufacturer;
        Environment env;  // the environment of the driver: the one asked for, or the INF's own
    };

    bool FindModel(const u16& model, const Environment& env, Model& out) const {
        for (const auto& line : Lines(u"Manufacturer")) {
            if (line.size() < 2) continue;
            for (const auto& [section, sectionEnv] : ModelSectionsOf(line, env)) {
                for (const auto& entry : Lines(section)) {
                    if (entry.size() >= 2 && SameText(entry[0], model)) {
                        out = {entry[0], entry[1], entry.size() > 2 ? entry[2] : u16(), line[0], sectionEnv};
                        return true;
                    }
                }
            }
        }
        return false;
    }

    std::vector<u16> ModelNames(const Environment& env) const {
        std::vector<u16> names;
        for (const auto& line : Lines(u"Manufacturer")) {
            if (line.size() < 2) continue;
            // The most specific section that exists gives the models.
            for (const auto& [section, sectionEnv] : ModelSectionsOf(line, env)) {
                auto entries = Lines(section);
                if (entries.empty()) continue;
                for (const auto& entry : entries) {
                    bool listed = false;
                    for (const auto& n : names) listed = listed || SameText(n, entry[0]);
                    if (!listed && !entry[0].empty()) names.push_back(entry[0]);
                }
                break;
            }
        }
        return names;
    }

    // The files of an install section: the four main ones and the CopyFiles
    // lists; `lists`, when asked, gets the CopyFiles list of each file ("" for
    // those that go to DefaultDestDir).
    std::vector<u16> Files(const u16& section, std::vector<u16>* lists = nullptr) const {
        std::vector<u16> files;
        u16 list;
        auto add = [&files, &list, lists](const u16& name) {
            if (name.empty()) return;
            for (const auto& f : files) {
                if (SameText(f, name)) return;
            }
            files.push_back(name);
            if (lists != nullptr) lists->push_back(list);
        };
        for (const char16_t* key : {u"DriverFile", u"DataFile", u"ConfigFile", u"HelpFile"}) add(Value(section, key));
        INFCONTEXT context{};
        if (SetupFindFirstLineW(handle_, section.c_str(), u"CopyFiles", &context)) {
            do {
                const DWORD count = SetupGetFieldCount(&context);
                for (DWORD i = 1; i <= count; ++i) {
                    u16 item = Field(context, i);
                    if (item.empty()) continue;
                    if (item[0] == u'@') {
                        list.clear();
                        add(item.substr(1));
                    } else {
                        list = item;
                        for (const auto& line : Lines(item)) add(line[0]);
                    }
                }
            } while (SetupFindNextMatchLineW(&context, u"CopyFiles", &context));
        }
        return files;
    }

    // The folder [DestinationDirs] sends a CopyFiles list to ("": DefaultDestDir)
    // for a driver of the environment; "" when that is no folder known.
    u16 Destination(const u16& list, const Environment& env) const {
        if (!SameText(directoryIdsOf_, env.name)) {
            SetPrinterDirectoryIds(handle_, env);
            directoryIdsOf_ = env.name;
        }
        WCHAR folder[MAX_PATH] = {};
        if (!SetupGetTargetPathW(handle_, nullptr, list.empty() ? nullptr : list.c_str(), folder, MAX_PATH, nullptr)) {
            return u16();
        }
        return folder;
    }

private:
    // The models sections of a manufacturer line for an environment, in the
    // order they are read, each with the environment of its drivers. The last,
    // of a line that decorates for one architecture only (a 32-bit INF in its
    // usual form lists its models only under [<maker>.NTx86]), gives the INF's
    // own drivers, as a library handed an INF of another environment finds them.
    std::vector<std::pair<u16, Environment>> ModelSectionsOf(const std::vector<u16>& manufacturerLine,
                                                             const Environment& env) const {
        std::vector<std::pair<u16, Environment>> sections;
        const u16& base = manufacturerLine[1];
        std::vector<Environment> own;  // the architectures the line decorates for
        for (size_t i = 2; i < manufacturerLine.size(); ++i) {
            const u16& decoration = manufacturerLine[i];
            if (env.decoration[0] != 0 && SameText(decoration, env.decoration)) {
                sections.emplace_back(base + u"." + decoration, env);
            }
            for (DWORD architecture : {3u, 4u, 5u}) {
                const Environment e = EnvironmentOfCodes(architecture, 6);
                if (SameText(decoration, e.decoration)) own.push_back(e);
            }
        }
        sections.emplace_back(base, env);
        if (own.size() == 1 && !SameText(own[0].decoration, env.decoration)) {
            sections.emplace_back(base + u"." + own[0].decoration, own[0]);
        }
        return sections;
    }

    u16 path_;
    HINF handle_ = nullptr;
    mutable u16 directoryIdsOf_;  // the environment the printer directory ids are set for
    mutable DWORD readError_ = 0;
};

// ---- library blocks ---------------------------------------------------------------

// One block with fixed data at its start and texts after it; freed by slot 2.
class BlockBuilder {
public:
    explicit BlockBuilder(size_t fixedSize) : fixed_(fixedSize) {}
    // Reserves a text and returns its offset into the text area.
    size_t Add(const u16& text) {
        size_t at = texts_.size();
        texts_.insert(texts_.end(), text.begin(), text.end());
        texts_.push_back(0);
        return at;
    }
    size_t AddMulti(const std::vector<u16>& items) {
        size_t at = texts_.size();
        for (const auto& t : items) {
            texts_.insert(texts_.end(), t.begin(), t.end());
            texts_.push_back(0);
        }
        texts_.push_back(0);
        return at;
    }
    BYTE* Build() {
        auto* block = static_cast<BYTE*>(std::calloc(1, fixed_ + texts_.size() * sizeof(WCHAR) + sizeof(WCHAR)));
        if (block != nullptr) std::memcpy(block + fixed_, texts_.data(), texts_.size() * sizeof(WCHAR));
        return block;
    }
    static LPWSTR At(BYTE* block, size_t fixed, size_t offset) {
        return reinterpret_cast<LPWSTR>(block + fixed) + offset;
    }

private:
    size_t fixed_;
    std::vector<WCHAR> texts_;
};

// "a.b.c.d" → the spooler's 64-bit driver version.
ULONGLONG PackedVersion(const u16& text) {
    ULONGLONG parts[4] = {};
    int index = 0;
    for (char16_t c : text) {
        if (c == u'.') {
            if (++index == 4) break;
        } else if (c >= u'0' && c <= u'9') {
            parts[index] = parts[index] * 10 + (c - u'0');
        }
    }
    return (parts[0] & 0xFFFF) << 48 | (parts[1] & 0xFFFF) << 32 | (parts[2] & 0xFFFF) << 16 | (parts[3] & 0xFFFF);
}

// The record of a model for an environment (or, found in the section of the
// INF's own architecture, for that one); null when the model is not listed.
InsCmnDriverRecord* BuildRecord(const Inf& inf, const u16& model, const Environment& env) {
    Inf::Model found;
    if (!inf.FindModel(model, env, found)) return nullptr;
    const u16& section = found.section;
    std::vector<u16> files = inf.Files(section);
    std::vector<u16> dependent;
    const u16 driver = inf.Value(section, u"DriverFile"), data = inf.Value(section, u"DataFile"),
              config = inf.Value(section, u"ConfigFile"), help = inf.Value(section, u"HelpFile");
    for (const auto& f : files) {
        if (!SameText(f, driver) && !SameText(f, data) && !SameText(f, config) && !SameText(f, help)) {
            dependent.push_back(f);
        }
    }
    const u16 driverVer = inf.Value(u"Version", u"DriverVer", 2);

    constexpr size_t fixed = sizeof(InsCmnDriverRecord);
    BlockBuilder b(fixed);
    const size_t name = b.Add(found.name), envName = b.Add(found.env.name), drv = b.Add(driver), dat = b.Add(data),
                 cfg = b.Add(config), hlp = b.Add(help), dep = b.AddMulti(dependent),
                 mon = b.Add(inf.Value(section, u"LanguageMonitor")), dtype = b.Add(inf.Value(section, u"DefaultDataType")),
                 mfg = b.Add(found.manufacturer), url = b.Add(inf.Value(u"Version", u"OEMUrl")),
                 hwid = b.Add(found.hardwareId), provider = b.Add(inf.Value(u"Version", u"Provider")),
                 proc = b.Add(inf.Value(section, u"PrintProcessor")), vendor = b.Add(inf.Value(section, u"VendorSetup")),
                 monFile = b.Add(inf.Value(section, u"PortMonitorFile"));
    BYTE* block = b.Build();
    if (block == nullptr) return nullptr;
    auto* r = reinterpret_cast<InsCmnDriverRecord*>(block);
    r->cVersion = found.env.version;
    r->pName = BlockBuilder::At(block, fixed, name);
    r->pEnvironment = BlockBuilder::At(block, fixed, envName);
    r->pDriverPath = BlockBuilder::At(block, fixed, drv);
    r->pDataFile = BlockBuilder::At(block, fixed, dat);
    r->pConfigFile = BlockBuilder::At(block, fixed, cfg);
    r->pHelpFile = BlockBuilder::At(block, fixed, hlp);
    r->pDependentFiles = BlockBuilder::At(block, fixed, dep);
    r->pMonitorName = BlockBuilder::At(block, fixed, mon);
    r->pDefaultDataType = BlockBuilder::At(block, fixed, dtype);
    r->pszMfgName = BlockBuilder::At(block, fixed, mfg);
    r->pszOEMUrl = BlockBuilder::At(block, fixed, url);
    r->pszHardwareID = BlockBuilder::At(block, fixed, hwid);
    r->pszProvider = BlockBuilder::At(block, fixed, provider);
    r->pPrintProcessor = BlockBuilder::At(block, fixed, proc);
    r->pVendorSetup = BlockBuilder::At(block, fixed, vendor);
    r->pMonitorFile = BlockBuilder::At(block, fixed, monFile);
    r->dwlDriverVersion = PackedVersion(driverVer);
    r->packedVersion = r->dwlDriverVersion;
    const u16 color = inf.Value(section, u"DefaultColor"), duplex = inf.Value(section, u"DefaultDuplex");
    r->defaultColor = color.empty() ? 0 : static_cast<DWORD>(_wtoi(color.c_str()));
    r->defaultDuplex = duplex.empty() ? 0 : static_cast<DWORD>(_wtoi(duplex.c_str()));
    if (inf.Status() != kOk) {
        std::free(r);
        return nullptr;
    }
    return r;
}

// Why no record was built: a field that could not be read, or no such model.
LONG NotBuilt(const Inf& inf) { return inf.Status() != kOk ? inf.Status() : FromWin32(ERROR_UNKNOWN_PRINTER_DRIVER); }

// Replaces a file that cannot be replaced now (a program holds it open) at
// the next restart by a copy beside it, unless the file there is as new as
// the new one or newer. The installation's record of its moves for the
// restart (records/restart_moves.h) makes it once however often the driver
// is installed before the restart, and leaves another program's moves and
// files as they are. 0 or a Windows error.
DWORD ReplaceAtRestart(const u16& source, const u16& target) {
    if (host::fs::CompareFileAge(source.c_str(), target.c_str()) <= 0) return ERROR_SUCCESS;
    return restartmoves::ReplaceAtRestart(source, target);
}

// Puts the model's files that the INF sends to a folder other than the
// spooler's driver folder (a colour profile to the colour folder ...) there,
// from the INF's folder. A file there that cannot be replaced now (another
// program holds it open) is replaced at the next restart (ReplaceAtRestart);
// a file that can be neither put in place nor replaced then fails the
// installation. 0 or a failure status.
LONG PlaceOtherFiles(const u16& infPath, const InsCmnDriverRecord& r) {
    Environment env{};
    for (DWORD architecture : {1u, 3u, 4u, 5u}) {
        if (SameText(EnvironmentOfCodes(architecture, 6).name, Text(r.pEnvironment))) {
            env = EnvironmentOfCodes(architecture, 6);
        }
    }
    Inf inf(infPath.c_str());
    Inf::Model found;
    if (env.name.empty() || !inf.Ok() || !inf.FindModel(Text(r.pName), env, found)) return kOk;
    std::vector<u16> lists;
    const std::vector<u16> files = inf.Files(found.section, &lists);
    const u16 from = WithBackslash(FolderOf(infPath)), drivers = DriverFolderOf(found.env);
    for (size_t i = 0; i < files.size(); ++i) {
        const u16 to = inf.Destination(lists[i], found.env);
        if (to.empty() || SameText(to, drivers)) continue;
        MakeFolders(to);
        const u16 source = from + files[i], target = WithBackslash(to) + files[i];
        if (CopyFileW(source.c_str(), target.c_str(), FALSE)) {
            // In place now: a replacement by an older copy that an earlier
            // run left for the restart would put that copy back, and so
            // would another program's entry for the restart: the copy is put
            // in place again after it (the program's trace log has no line
            // from the library; the installation's record names the move).
            restartmoves::KeepPlaced(source, target);
            continue;
        }
        // A file that cannot be replaced now (held open, read-only ...) is
        // replaced at the restart; a full disk fails at once.
        DWORD error = GetLastError();
        if (error != ERROR_DISK_FULL) error = ReplaceAtRestart(source, target);
        if (error != ERROR_SUCCESS) return FromWin32(error);
    }
    return kOk;
}

// Installs a driver record's driver for its environment from the INF's folder.
LONG InstallRecord(const u16& infPath, const InsCmnDriverRecord& r) {
    const u16 folder = WithBackslash(FolderOf(infPath));
    auto full = [&folder](LPCWSTR name) { return name && *name ? folder + name : u16(); };
    u16 driver = full(r.pDriverPath), data = full(r.pDataFile), config = full(r.pConfigFile), help = full(r.pHelpFile);
    std::vector<WCHAR> dependent;
    for (LPCWSTR p = r.pDependentFiles; p && *p; p += lstrlenW(p) + 1) {
        u16 item = folder + p;
        dependent.insert(dependent.end(), item.begin(), item.end());
        dependent.push_back(0);
    }
    dependent.push_back(0);
    dependent.push_back(0);
    auto w = [](const u16& s) { return s.empty() ? nullptr : const_cast<LPWSTR>(s.c_str()); };
    DRIVER_INFO_6W info{};
    info.cVersion = r.cVersion;
    info.pName = r.pName;
    info.pEnvironment = r.pEnvironment;
    info.pDriverPath = w(driver);
    info.pDataFile = w(data);
    info.pConfigFile = w(config);
    info.pHelpFile = w(help);
    info.pDependentFiles = dependent.data();
    info.pMonitorName = r.pMonitorName && *r.pMonitorName ? r.pMonitorName : nullptr;
    info.pDefaultDataType = r.pDefaultDataType && *r.pDefaultDataType ? r.pDefaultDataType : nullptr;
    info.ftDriverDate = r.ftDriverDate;
    info.dwlDriverVersion = r.dwlDriverVersion;
    info.pszMfgName = r.pszMfgName;
    info.pszOEMUrl = r.pszOEMUrl;
    info.pszHardwareID = r.pszHardwareID;
    info.pszProvider = r.pszProvider;
    // One rule for every environment of a driver: the spooler's for new
    // files, which never puts an older file over a newer one. Whether an
    // installed driver may be replaced at all is the installer's decision.
    if (!AddPrinterDriverExW(nullptr, 6, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES)) return LastErrorStatus();
    return PlaceOtherFiles(infPath, r);
}

LONG CreatePrinter(PRINTER_INFO_2W* info) {
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(info));
    if (printer == nullptr) return LastErrorStatus();
    ClosePrinter(printer);
    return kOk;
}

DWORD g_applySavedSettings = 0;

// ---- the table's functions ---------------------------------------------------------

LONG Initialize() { return kOk; }
LONG Uninitialize() { return kOk; }

LONG FreeBuffer(void* block) {
    std::free(block);
    return kOk;
}

LONG NotImplemented() { return kNotImplemented; }

// A slot that callers use but this library does not implement answers E_NOTIMPL
// through a function of the slot's own type: a call through a pointer of
// another function type is undefined.
template <class Fn>
struct NotImplementedAs;
template <class... Args>
struct NotImplementedAs<LONG (*)(Args...)> {
    static LONG Call(Args...) { return kNotImplemented; }
};
template <class Fn>
void* NotImplementedSlot() {
    return reinterpret_cast<void*>(&NotImplementedAs<Fn>::Call);
}

LONG InstallPrinterDriver(LPCWSTR inf, LPCWSTR driver, DWORD version, DWORD envFlag, void* record, DWORD flag) {
    (void)version;
    (void)envFlag;
    (void)flag;  // one copy rule for every environment (InstallRecord)
    if (inf == nullptr || driver == nullptr || record == nullptr) return kInvalidArg;
    return InstallRecord(inf, *static_cast<InsCmnDriverRecord*>(record));
}

LONG DeleteDriver(INT index, LPCWSTR driver, DWORD envFlag, DWORD, void*, DWORD, DWORD printUi) {
    (void)printUi;
    if (driver == nullptr) return kInvalidArg;
    Environment env;
    switch (index) {
        case 0: case 1024: env = EnvironmentOfCodes(1, 0); break;
        case 2: env = EnvironmentOfCodes(3, 4); break;
        case 3: env = envFlag == 1 ? EnvironmentOfCodes(4, 5) : envFlag == 2 ? EnvironmentOfCodes(5, 5) : EnvironmentOfCodes(3, 5); break;
        case 6: env = EnvironmentOfCodes(3, 6); break;
        case 7: env = EnvironmentOfCodes(4, 6); break;
        case 8: env = EnvironmentOfCodes(5, 6); break;
        default: return kInvalidArg;
    }
    if (!DeletePrinterDriverExW(nullptr, const_cast<LPWSTR>(env.name.c_str()), const_cast<LPWSTR>(driver),
                                DPD_DELETE_UNUSED_FILES | DPD_DELETE_SPECIFIC_VERSION, env.version)) {
        return LastErrorStatus();
    }
    return kOk;
}

// 1 when a file of an installed driver of that name (any environment) is
// held open by a program so that it cannot be replaced now (a finding), else 0.
LONG QueryDriver(LPCWSTR driver) {
    if (driver == nullptr) return 0;
    DWORD needed = 0, returned = 0;
    WCHAR all[] = u"all";
    EnumPrinterDriversW(nullptr, all, 3, nullptr, 0, &needed, &returned);
    if (needed == 0) return 0;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversW(nullptr, all, 3, buffer.data(), needed, &needed, &returned)) return 0;
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    auto held = [](LPCWSTR path) {
        if (path == nullptr || path[0] == 0) return false;
        HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return false;
        }
        return GetLastError() == ERROR_SHARING_VIOLATION;
    };
    for (DWORD i = 0; i < returned; ++i) {
        if (drivers[i].pName == nullptr || _wcsicmp(drivers[i].pName, driver) != 0) continue;
        if (held(drivers[i].pDriverPath) || held(drivers[i].pDataFile) || held(drivers[i].pConfigFile)) return 1;
    }
    return 0;
}

LONG ModelDriverInfo(LPCWSTR infPath, LPCWSTR model, DWORD architecture, DWORD version, DWORD flag,
                     InsCmnDriverRecord** record) {
    (void)flag;
    if (infPath == nullptr || model == nullptr || record == nullptr) return kInvalidArg;
    *record = nullptr;
    Inf inf(infPath);
    if (!inf.Ok()) return LastErrorStatus();
    const Environment env = EnvironmentOfCodes(architecture, version);
    if (env.name.empty()) return kInvalidArg;
    *record = BuildRecord(inf, model, env);
    return *record != nullptr ? kOk : NotBuilt(inf);
}

// number 1: the model's install section; 2: its hardware id; 0: its manufacturer.
LONG ModelString(LPCWSTR infPath, LPCWSTR model, DWORD architecture, DWORD version, DWORD flag, DWORD number,
                 LPWSTR buffer, DWORD* size) {
    (void)flag;
    if (buffer == nullptr || size == nullptr || *size == 0) return kInvalidArg;
    buffer[0] = 0;
    Inf inf(infPath);
    if (!inf.Ok()) return LastErrorStatus();
    Inf::Model found;
    if (!inf.FindModel(Text(model), EnvironmentOfCodes(architecture, version), found)) {
        return NotBuilt(inf);
    }
    if (inf.Status() != kOk) return inf.Status();
    const u16& text = number == 1 ? found.section : number == 2 ? found.hardwareId : found.manufacturer;
    if (text.size() + 1 > *size) {
        *size = static_cast<DWORD>(text.size() + 1);
        return FromWin32(ERROR_INSUFFICIENT_BUFFER);
    }
    lstrcpynW(buffer, text.c_str(), static_cast<int>(*size));
    return kOk;
}

LONG InfStringList(LPCWSTR infPath, DWORD architecture, DWORD version, DWORD flag, LPWSTR** block, DWORD* count) {
    (void)flag;
    if (infPath == nullptr || block == nullptr || count == nullptr) return kInvalidArg;
    *block = nullptr;
    *count = 0;
    Inf inf(infPath);
    if (!inf.Ok()) return LastErrorStatus();
    const std::vector<u16> names = inf.ModelNames(EnvironmentOfCodes(architecture, version));
    if (inf.Status() != kOk) return inf.Status();
    const size_t fixed = names.size() * sizeof(LPWSTR);
    BlockBuilder b(fixed);
    std::vector<size_t> offsets;
    for (const auto& n : names) offsets.push_back(b.Add(n));
    BYTE* memory = b.Build();
    if (memory == nullptr) return FromWin32(ERROR_NOT_ENOUGH_MEMORY);
    auto** list = reinterpret_cast<LPWSTR*>(memory);
    for (size_t i = 0; i < names.size(); ++i) list[i] = BlockBuilder::At(memory, fixed, offsets[i]);
    *block = list;
    *count = static_cast<DWORD>(names.size());
    return kOk;
}

// The printer's saved description (PrinterSaveInfo) in one block: its level-2
// information with the DEVMODE; every value of its printer-data key (entries
// without key name); when it has a DEVMODE, the NT block with the same DEVMODE
// as the per-user one (no data, value 0); and, for a printer pooled over
// several ports, the port names as the name list.
class SaveBlock {
public:
    // Reserves `size` bytes (8-aligned) and returns their offset.
    size_t Reserve(size_t size) {
        const size_t at = (bytes_.size() + 7) & ~size_t(7);
        bytes_.resize(at + size);
        return at;
    }
    size_t Add(const void* data, size_t size) {
        const size_t at = Reserve(size);
        if (size) std::memcpy(bytes_.data() + at, data, size);
        return at;
    }
    size_t AddText(LPCWSTR text) { return text ? Add(text, (std::u16string(text).size() + 1) * sizeof(WCHAR)) : 0; }
    std::vector<BYTE>& Bytes() { return bytes_; }

private:
    std::vector<BYTE> bytes_;
};

LONG SaveInfo(LPCWSTR name, void** block) {
    if (name == nullptr || block == nullptr) return kInvalidArg;
    *block = nullptr;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &printer, nullptr)) return LastErrorStatus();
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> level2(needed);
    BOOL ok = needed && GetPrinterW(printer, 2, level2.data(), needed, &needed);
    DWORD error = GetLastError();
    std::vector<BYTE> values;
    DWORD valueCount = 0;
    if (ok) {
        DWORD size = 0;
        DWORD rc = EnumPrinterDataExW(printer, u"PrinterDriverData", nullptr, 0, &size, &valueCount);
        if (rc == ERROR_MORE_DATA && size) {
            values.resize(size);
            rc = EnumPrinterDataExW(printer, u"PrinterDriverData", values.data(), size, &size, &valueCount);
        }
        if (rc != ERROR_SUCCESS) valueCount = 0;
    }
    ClosePrinter(printer);
    if (!ok) return FromWin32(error);

    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(level2.data());
    const auto* entries = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(values.data());
    std::vector<u16> ports;
    for (size_t start = 0, comma; info->pPortName; start = comma + 1) {
        const u16 all = info->pPortName;
        comma = all.find(u',', start);
        const u16 port = all.substr(start, comma == u16::npos ? u16::npos : comma - start);
        if (!port.empty()) ports.push_back(port);
        if (comma == u16::npos) break;
    }
    if (ports.size() < 2) ports.clear();

    // Offsets first, pointers once the block has its place.
    SaveBlock b;
    const size_t head = b.Reserve(sizeof(PrinterSaveInfo));
    LPWSTR PRINTER_INFO_2W::*texts[] = {&PRINTER_INFO_2W::pServerName, &PRINTER_INFO_2W::pPrinterName,
                                        &PRINTER_INFO_2W::pShareName,  &PRINTER_INFO_2W::pPortName,
                                        &PRINTER_INFO_2W::pDriverName, &PRINTER_INFO_2W::pComment,
                                        &PRINTER_INFO_2W::pLocation,   &PRINTER_INFO_2W::pSepFile,
                                        &PRINTER_INFO_2W::pPrintProcessor, &PRINTER_INFO_2W::pDatatype,
                                        &PRINTER_INFO_2W::pParameters};
    std::vector<size_t> textAt;
    for (auto member : texts) textAt.push_back(info->*member ? b.AddText(info->*member) : 0);
    const DEVMODEW* devMode = info->pDevMode;
    const size_t devModeSize = devMode ? devMode->dmSize + devMode->dmDriverExtra : 0;
    const size_t devModeAt = devMode ? b.Add(devMode, devModeSize) : 0;
    const size_t entriesAt = b.Reserve(valueCount * sizeof(PrinterSaveDataEntry));
    std::vector<size_t> nameAt, dataAt;
    for (DWORD i = 0; i < valueCount; ++i) {
        nameAt.push_back(b.AddText(entries[i].pValueName ? entries[i].pValueName : u""));
        dataAt.push_back(b.Add(entries[i].pData, entries[i].cbData));
    }
    const size_t ntAt = devMode ? b.Reserve(sizeof(PrinterSaveNtBlock)) : 0;
    const size_t ntDevModeAt = devMode ? b.Add(devMode, devModeSize) : 0;
    const size_t namesAt = b.Reserve(ports.size() * sizeof(LPWSTR));
    std::vector<size_t> portAt;
    for (const auto& port : ports) portAt.push_back(b.AddText(port.c_str()));

    std::vector<BYTE>& bytes = b.Bytes();
    auto* memory = static_cast<BYTE*>(std::calloc(1, bytes.size()));
    if (memory == nullptr) return FromWin32(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(memory, bytes.data(), bytes.size());
    auto* saved = reinterpret_cast<PrinterSaveInfo*>(memory + head);
    saved->info = *info;
    for (size_t i = 0; i < std::size(texts); ++i)
        saved->info.*texts[i] = info->*texts[i] ? reinterpret_cast<LPWSTR>(memory + textAt[i]) : nullptr;
    saved->info.pDevMode = devMode ? reinterpret_cast<LPDEVMODEW>(memory + devModeAt) : nullptr;
    saved->info.pSecurityDescriptor = nullptr;
    saved->dataCount = valueCount;
    saved->data = valueCount ? reinterpret_cast<PrinterSaveDataEntry*>(memory + entriesAt) : nullptr;
    for (DWORD i = 0; i < valueCount; ++i) {
        PrinterSaveDataEntry& e = saved->data[i];
        e.keyName = nullptr;
        e.valueName = reinterpret_cast<LPWSTR>(memory + nameAt[i]);
        e.data = entries[i].cbData ? memory + dataAt[i] : nullptr;
        e.type = entries[i].dwType;
        e.size = entries[i].cbData;
    }
    saved->win9x = nullptr;
    if (devMode) {
        saved->nt = reinterpret_cast<PrinterSaveNtBlock*>(memory + ntAt);
        *saved->nt = PrinterSaveNtBlock{};
        saved->nt->devMode = reinterpret_cast<LPDEVMODEW>(memory + ntDevModeAt);
    }
    saved->nameCount = static_cast<DWORD>(ports.size());
    saved->names = ports.empty() ? nullptr : reinterpret_cast<LPWSTR*>(memory + namesAt);
    for (size_t i = 0; i < ports.size(); ++i) saved->names[i] = reinterpret_cast<LPWSTR>(memory + portAt[i]);
    *block = memory;
    return kOk;
}

// Creates the printer of a saved description under `name`, or applies the
// description to a printer of that name that exists. The DEVMODE and the
// printer data are applied only when function 38 allowed it.
LONG AddFromRecord(LPCWSTR name, void* record) {
    if (name == nullptr || record == nullptr) return kInvalidArg;
    const auto* saved = static_cast<const PrinterSaveInfo*>(record);
    PRINTER_INFO_2W info = saved->info;
    info.pServerName = nullptr;
    info.pPrinterName = const_cast<LPWSTR>(name);
    info.pSecurityDescriptor = nullptr;
    if (!g_applySavedSettings) info.pDevMode = nullptr;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(const_cast<LPWSTR>(name), &printer, &defaults)) {
        if (!SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&info), 0)) {
            const LONG status = LastErrorStatus();
            ClosePrinter(printer);
            return status;
        }
    } else {
        printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        if (printer == nullptr) return LastErrorStatus();
    }
    LONG status = kOk;
    if (g_applySavedSettings) {
        for (DWORD i = 0; i < saved->dataCount && status == kOk; ++i) {
            const PrinterSaveDataEntry& e = saved->data[i];
            const u16 key = e.keyName && *e.keyName ? u16(u"PrinterDriverData\\") + e.keyName : u16(u"PrinterDriverData");
            const DWORD rc = SetPrinterDataExW(printer, key.c_str(), e.valueName ? e.valueName : u"", e.type, e.data, e.size);
            if (rc != ERROR_SUCCESS) status = FromWin32(rc);
        }
    }
    ClosePrinter(printer);
    return status;
}

// True when the port is one of the Internet port monitor's.
bool IsInternetPort(LPCWSTR port) {
    if (port == nullptr || *port == 0) return false;
    DWORD needed = 0, returned = 0;
    EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> block(needed);
    if (needed == 0 || !EnumPortsW(nullptr, 2, block.data(), needed, &needed, &returned)) return false;
    const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(block.data());
    for (DWORD i = 0; i < returned; ++i)
        if (lstrcmpiW(ports[i].pPortName, port) == 0)
            return ports[i].pMonitorName != nullptr && lstrcmpiW(ports[i].pMonitorName, u"Internet Port") == 0;
    return false;
}

// A name that begins with "\\" and the NETWORK attribute make a connection to
// the shared printer (the spooler takes no backslash in a local printer's
// name); with the LOCAL attribute too on a port of the Internet port monitor,
// they make the local printer the spooler keeps for an Internet printer.
LONG AddFromInfo(void* printerInfo2, void* extra) {
    (void)extra;
    if (printerInfo2 == nullptr) return kInvalidArg;
    auto* info = static_cast<PRINTER_INFO_2W*>(printerInfo2);
    const LPCWSTR name = info->pPrinterName;
    constexpr DWORD kInternetPrinter = PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_LOCAL;
    if (name != nullptr && name[0] == u'\\' && name[1] == u'\\' && (info->Attributes & PRINTER_ATTRIBUTE_NETWORK) &&
        !((info->Attributes & kInternetPrinter) == kInternetPrinter && IsInternetPort(info->pPortName))) {
        return AddPrinterConnectionW(info->pPrinterName) ? kOk : LastErrorStatus();
    }
    return CreatePrinter(info);
}

LONG RemovePrinter(LPCWSTR name, DWORD, DWORD, DWORD) {
    if (name == nullptr) return kInvalidArg;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &printer, &defaults)) return LastErrorStatus();
    const BOOL ok = DeletePrinter(printer);
    const DWORD error = GetLastError();
    ClosePrinter(printer);
    return ok ? kOk : FromWin32(error);
}

LONG PrinterFromInf(LPCWSTR infPath, LPCWSTR printer, LPCWSTR driver, LPCWSTR port, LPCWSTR share, INT defaultMode,
                    INT shared) {
    (void)defaultMode;
    if (infPath == nullptr || printer == nullptr || driver == nullptr || port == nullptr) return kInvalidArg;
    Inf inf(infPath);
    if (!inf.Ok()) return LastErrorStatus();
    InsCmnDriverRecord* record = BuildRecord(inf, driver, RunningEnvironment());
    if (record == nullptr) return NotBuilt(inf);
    LONG status = InstallRecord(infPath, *record);
    if (status == kOk) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<LPWSTR>(printer);
        info.pShareName = share && *share ? const_cast<LPWSTR>(share) : nullptr;
        info.pPortName = const_cast<LPWSTR>(port);
        info.pDriverName = record->pName;
        info.pPrintProcessor = const_cast<LPWSTR>(record->pPrintProcessor && *record->pPrintProcessor
                                                      ? record->pPrintProcessor
                                                      : u"WinPrint");
        info.pDatatype = const_cast<LPWSTR>(u"RAW");
        info.Attributes = PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST | (shared ? PRINTER_ATTRIBUTE_SHARED : 0);
        status = CreatePrinter(&info);
    }
    std::free(record);
    return status;
}

LONG SetDefault(LPCWSTR printer) {
    if (printer == nullptr || *printer == 0) return kOk;  // no default to set or give back
    return SetDefaultPrinterW(printer) ? kOk : LastErrorStatus();
}

LONG GetDefault(LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return kInvalidArg;
    buffer[0] = 0;
    DWORD length = size;
    if (GetDefaultPrinterW(buffer, &length)) return kOk;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return kOk;  // no default printer
    return FromWin32(error);
}

// Makes <folder>\<link>.lnk pointing at the target, through the shell's link
// object: 0 made, 1 replaced, negative failure. A folder given by name alone
// is a folder of the all users' program menu.
LONG Shortcut(LPCWSTR folder, LPCWSTR link, LPCWSTR target, LPCWSTR workFolder) {
    if (folder == nullptr || link == nullptr || target == nullptr) return kInvalidArg;
    u16 place = Text(folder);
    if (place.find_first_of(u"\\/:") == u16::npos) {
        WCHAR programs[MAX_PATH] = {};
        if (!SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, TRUE)) return LastErrorStatus();
        place = WithBackslash(Text(programs)) + place;
    }
    CreateDirectoryW(place.c_str(), nullptr);
    u16 path = WithBackslash(place) + Text(link);
    if (path.size() < 4 || !SameText(path.substr(path.size() - 4), u".lnk")) path += u".lnk";
    const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* shellLink = nullptr;
    IPersistFile* file = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&shellLink));
    if (SUCCEEDED(hr)) hr = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) hr = shellLink->SetPath(target);
    if (SUCCEEDED(hr)) hr = shellLink->SetWorkingDirectory(workFolder);
    if (SUCCEEDED(hr)) hr = file->Save(path.c_str(), TRUE);
    if (file != nullptr) file->Release();
    if (shellLink != nullptr) shellLink->Release();
    if (SUCCEEDED(initialised)) CoUninitialize();
    if (FAILED(hr)) return hr;
    return existed ? 1 : kOk;
}

LONG Cabinet(LPCWSTR cabinet, LPCWSTR destination) {
    if (cabinet == nullptr || destination == nullptr) return kInvalidArg;
    return host::ExtractCabinet(cabinet, destination) ? kOk : LastErrorStatus();
}

// 1 when the INF is a printer INF of the manufacturer.
LONG InfTest(LPCWSTR infPath, LPCWSTR manufacturer, LPCWSTR className) {
    if (infPath == nullptr || manufacturer == nullptr) return 0;
    Inf inf(infPath);
    if (!inf.Ok()) return 0;
    if (className != nullptr && !SameText(inf.Value(u"Version", u"Class"), className)) return 0;
    for (const auto& line : inf.Lines(u"Manufacturer")) {
        if (SameText(line[0], manufacturer)) return 1;
    }
    return 0;
}

// The catalogue file that an INF's [Version] names (CatalogFile or a decorated
// CatalogFile.<platform>), "" when it names none.
u16 CatalogOf(const Inf& inf) {
    for (const auto& line : inf.Lines(u"Version")) {
        if (line[0].size() >= 11 && SameText(line[0].substr(0, 11), u"CatalogFile") && line.size() > 1) return line[1];
    }
    return u16();
}

// The model's driver files copied from the folder of the given INF into the
// destination folder, and the INF itself with its catalogue beside them (a
// catalogue that is missing is passed over). The items and the count list the
// model's files, not the INF or the catalogue.
LONG ModelFileList(LPCWSTR infPath, LPCWSTR model, LPCWSTR folder, DWORD* count, INT mode, DWORD* itemCount,
                   InsCmnFileItem** items, DWORD architecture, DWORD version, DWORD flag) {
    (void)mode;
    (void)flag;
    if (infPath == nullptr || model == nullptr || folder == nullptr || itemCount == nullptr || items == nullptr) {
        return kInvalidArg;
    }
    *itemCount = 0;
    *items = nullptr;
    if (count) *count = 0;
    Inf inf(infPath);
    if (!inf.Ok()) return LastErrorStatus();
    Inf::Model found;
    if (!inf.FindModel(Text(model), EnvironmentOfCodes(architecture, version), found)) return NotBuilt(inf);
    std::vector<u16> lists;
    const std::vector<u16> files = inf.Files(found.section, &lists);
    if (inf.Status() != kOk) return inf.Status();
    const u16 from = WithBackslash(FolderOf(Text(infPath))), to = WithBackslash(Text(folder));
    CreateDirectoryW(Text(folder).c_str(), nullptr);
    auto* list = static_cast<InsCmnFileItem*>(std::calloc(files.size() + 1, sizeof(InsCmnFileItem)));
    if (list == nullptr) return FromWin32(ERROR_NOT_ENOUGH_MEMORY);
    DWORD copied = 0;
    for (const auto& f : files) {
        if (!CopyFileW((from + f).c_str(), (to + f).c_str(), FALSE)) {
            const LONG status = LastErrorStatus();
            std::free(list);
            return status;
        }
        lstrcpynW(list[copied].folder, inf.Destination(lists[copied], found.env).c_str(), 260);
        lstrcpynW(list[copied].file, f.c_str(), 260);
        ++copied;
    }
    const u16 infName = Text(infPath).substr(from.size());
    if (!CopyFileW(infPath, (to + infName).c_str(), FALSE)) {
        const LONG status = LastErrorStatus();
        std::free(list);
        return status;
    }
    const u16 catalog = CatalogOf(inf);
    if (!catalog.empty()) CopyFileW((from + catalog).c_str(), (to + catalog).c_str(), FALSE);
    *items = list;
    *itemCount = copied;
    if (count) *count = copied;
    return kOk;
}

// The size of a file in bytes, 0 when it cannot be read.
ULONGLONG SizeOf(const u16& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The bytes of the files of a folder: those directly in it, and those of the
// whole tree below it.
void FolderBytes(const u16& folder, ULONGLONG& direct, ULONGLONG& tree, bool top) {
    const u16 base = WithBackslash(folder);
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((base + u"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const u16 name = data.cFileName;
        if (name == u"." || name == u"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            FolderBytes(base + name, direct, tree, false);
            continue;
        }
        const ULONGLONG size = static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
        tree += size;
        if (top) direct += size;
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// The disk space of the driver files of the named models (a multi-string) of
// an INF, in bytes, for the environment of the codes: the first size counts
// each file of the models once, as it lies in the INF's folder; the second is
// the same files again, the copy the spooler keeps in its driver folder. A
// model that the INF does not list adds nothing.
LONG ModelSizes(LPCWSTR infPath, LPCWSTR models, ULONGLONG* first, ULONGLONG* second, INT mode, DWORD architecture,
                DWORD version, DWORD flag) {
    (void)mode;
    (void)flag;
    if (first) *first = 0;
    if (second) *second = 0;
    if (infPath == nullptr || models == nullptr) return kInvalidArg;
    Inf inf(infPath);
    if (!inf.Ok()) return LastErrorStatus();
    const Environment env = EnvironmentOfCodes(architecture, version);
    const u16 folder = WithBackslash(FolderOf(Text(infPath)));
    std::vector<u16> files;
    for (LPCWSTR name = models; *name != 0; name += lstrlenW(name) + 1) {
        Inf::Model found;
        if (!inf.FindModel(name, env, found)) continue;
        for (const auto& f : inf.Files(found.section)) {
            bool listed = false;
            for (const auto& known : files) listed = listed || SameText(known, f);
            if (!listed) files.push_back(f);
        }
    }
    if (inf.Status() != kOk) return inf.Status();
    ULONGLONG total = 0;
    for (const auto& f : files) total += SizeOf(folder + f);
    if (first) *first = total;
    if (second) *second = total;
    return kOk;
}

// The disk space of a driver folder in bytes: the first size the files
// directly in it, the second those of the folder and every sub-folder. An
// empty or missing folder has none.
LONG FolderSizes(LPCWSTR folder, ULONGLONG* first, ULONGLONG* second) {
    ULONGLONG direct = 0, tree = 0;
    if (folder != nullptr && folder[0] != 0) FolderBytes(Text(folder), direct, tree, true);
    if (first) *first = direct;
    if (second) *second = tree;
    return kOk;
}

LONG MessageText(DWORD number, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return kInvalidArg;
    const char16_t* text = number == 16050   ? u"Windows 95, 98 and Me"
                           : number == 16055 ? u"Windows NT 4.0 or 2000 (Version 2)"
                           : number == 16056 ? u"Windows 2000 or XP (Version 3)"
                                             : nullptr;
    if (text == nullptr) return kInvalidArg;
    lstrcpynW(buffer, text, static_cast<int>(size));
    return kOk;
}

LONG ApplySavedSettings(DWORD flag) {
    g_applySavedSettings = flag;
    return kOk;
}

// State 1 with the catalogue's name when the INF names a catalogue that lies beside it.
LONG CatalogState(LPCWSTR infPath, DWORD* state, LPWSTR text) {
    if (infPath == nullptr || state == nullptr) return kInvalidArg;
    *state = 0;
    if (text) text[0] = 0;
    Inf inf(infPath);
    if (!inf.Ok()) return LastErrorStatus();
    const u16 catalog = CatalogOf(inf);
    if (inf.Status() != kOk) return inf.Status();
    if (catalog.empty()) return kOk;
    if (text) lstrcpynW(text, catalog.c_str(), 260);
    const u16 path = WithBackslash(FolderOf(inf.Path())) + catalog;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) *state = 1;
    return kOk;
}

InsCmnFunctionTable MakeTable() {
    InsCmnFunctionTable t{};
    for (auto& s : t.slot) s = reinterpret_cast<void*>(&NotImplemented);
    t.slot[6] = NotImplementedSlot<inscmn::Fn6>();
    t.slot[7] = NotImplementedSlot<inscmn::Fn7>();
    t.slot[12] = NotImplementedSlot<inscmn::Fn12>();
    t.slot[13] = NotImplementedSlot<inscmn::Fn13>();
    t.slot[14] = NotImplementedSlot<inscmn::Fn14>();
    t.slot[15] = NotImplementedSlot<inscmn::Fn15>();
    t.slot[24] = NotImplementedSlot<inscmn::Fn24>();
    t.slot[26] = NotImplementedSlot<inscmn::Fn26>();
    t.slot[33] = NotImplementedSlot<inscmn::Fn33>();
    t.slot[0] = reinterpret_cast<void*>(&Initialize);
    t.slot[1] = reinterpret_cast<void*>(&Uninitialize);
    t.slot[2] = reinterpret_cast<void*>(&FreeBuffer);
    t.slot[3] = reinterpret_cast<void*>(&InstallPrinterDriver);
    t.slot[4] = reinterpret_cast<void*>(&DeleteDriver);
    t.slot[5] = reinterpret_cast<void*>(&QueryDriver);
    t.slot[8] = reinterpret_cast<void*>(&ModelDriverInfo);
    t.slot[9] = reinterpret_cast<void*>(&ModelString);
    t.slot[11] = reinterpret_cast<void*>(&InfStringList);
    t.slot[16] = reinterpret_cast<void*>(&SaveInfo);
    t.slot[17] = reinterpret_cast<void*>(&AddFromRecord);
    t.slot[18] = reinterpret_cast<void*>(&AddFromInfo);
    t.slot[19] = reinterpret_cast<void*>(&RemovePrinter);
    t.slot[29] = reinterpret_cast<void*>(&PrinterFromInf);
    t.slot[34] = reinterpret_cast<void*>(&SetDefault);
    t.slot[40] = reinterpret_cast<void*>(&GetDefault);
    t.slot[21] = reinterpret_cast<void*>(&Shortcut);
    t.slot[22] = reinterpret_cast<void*>(&Cabinet);
    t.slot[23] = reinterpret_cast<void*>(&InfTest);
    t.slot[25] = reinterpret_cast<void*>(&ModelFileList);
    t.slot[37] = reinterpret_cast<void*>(&ModelSizes);
    t.slot[43] = reinterpret_cast<void*>(&FolderSizes);
    t.slot[28] = reinterpret_cast<void*>(&MessageText);
    t.slot[38] = reinterpret_cast<void*>(&ApplySavedSettings);
    t.slot[42] = reinterpret_cast<void*>(&CatalogState);
    return t;
}

InsCmnFunctionTable g_table = MakeTable();

}  // namespace

extern "C" {

// Asked with the table version (256), the factory returns the library's table;
// any other version has none.
__attribute__((visibility("default"))) InsCmnFunctionTable* InsCmnGetFunctionTable(LONG version) {
    return version == kInsCmnTableVersion ? &g_table : nullptr;
}
}
