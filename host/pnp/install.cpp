// The installation Windows does when a printer arrives, as
// UpdateDriverForPlugAndPlayDevicesW starts it for the present devices with a
// hardware id: the driver from the INF through the spooler, the device's
// dynamic port, its printer, the device's driver key; PreConfigStatus follows
// a while later. And CMP_WaitNoPendingInstallEvents on the virtual clock.
//
// The INF is read as the printer class installer reads it: [Manufacturer]
// gives the models section (decorated for the machine's processor,
// "Ordal.NTamd64", when the line lists that decoration), the model line whose
// hardware or compatible ids match the device's gives the driver name (its
// description) and the install section (decorated ".NTamd64" or ".NT" when
// such a section exists). That section and its DataSection entries give
// DriverFile, DataFile, ConfigFile, HelpFile, DefaultDataType and
// LanguageMonitor; its CopyFiles sections (or "@file" entries) name the
// files, found through [SourceDisksFiles] and [SourceDisksNames] (".amd64"
// and the like first) below the INF's folder, else in that folder. The files
// of a list that [DestinationDirs] sends elsewhere than the spooler's driver
// folder (66003 the colour folder, 66001 the print processor folder, 66002 or
// 11 the system folder ...) are put there as well. A "Reboot"
// or "Restart" entry asks for a restart. Include/Needs of the system's own INFs are not followed.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/pnp/pnp.h"
#include "host/registry/registry.h"
#include "host/setupapi/setupapi.h"
#include "host/spooler/model.h"
#include "host/spooler/winspool.h"
#include "host/system/identity.h"

using namespace host;
using namespace host::pnp;

namespace {

constexpr char16_t kClassKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Class";
constexpr char16_t kUsbMonitor[] = u"USB Monitor";
constexpr DWORD kNothingPending = 0;  // WAIT_OBJECT_0

// ---- the INF --------------------------------------------------------------------

struct Line {
    std::u16string key;  // "" for a line without one
    std::vector<std::u16string> fields;
};

std::u16string FieldOf(const INFCONTEXT& ctx, DWORD index) {
    DWORD need = 0;
    if (!SetupGetStringFieldW(&ctx, index, nullptr, 0, &need) || need == 0) return u"";
    std::u16string buf(need, u'\0');
    if (!SetupGetStringFieldW(&ctx, index, buf.data(), need, &need)) return u"";
    buf.resize(need ? need - 1 : 0);
    return buf;
}

class Inf {
public:
    explicit Inf(HINF h) : h_(h) {}
    ~Inf() { SetupCloseInfFile(h_); }
    Inf(const Inf&) = delete;
    Inf& operator=(const Inf&) = delete;

    bool Has(const std::u16string& section) const {
        return SetupGetLineCountW(h_, section.c_str()) >= 0;
    }
    std::vector<Line> Lines(const std::u16string& section) const {
        std::vector<Line> out;
        INFCONTEXT ctx;
        if (!SetupFindFirstLineW(h_, section.c_str(), nullptr, &ctx)) return out;
        do {
            Line l;
            l.key = FieldOf(ctx, 0);
            DWORD n = SetupGetFieldCount(&ctx);
            for (DWORD i = 1; i <= n; ++i) l.fields.push_back(FieldOf(ctx, i));
            out.push_back(std::move(l));
        } while (SetupFindNextLine(&ctx, &ctx));
        return out;
    }
    // Sets the printer class's directory ids for a driver of the environment:
    // 66000 the spooler's driver folder, 66001 its print processor folder,
    // 66002 the system folder, 66003 the colour folder.
    void SetPrinterDirectoryIds(const spooler::Environment& env) const {
        const std::u16string system = fs::MachineFolder("System");
        SetupSetDirectoryIdW(h_, 66000, spooler::DriverDirectory(env).c_str());
        SetupSetDirectoryIdW(h_, 66001, (system + u"\\spool\\prtprocs\\" + env.dir).c_str());
        SetupSetDirectoryIdW(h_, 66002, system.c_str());
        SetupSetDirectoryIdW(h_, 66003, spooler::ColorDirectory().c_str());
    }
    // The folder [DestinationDirs] sends a file list to ("": DefaultDestDir);
    // "" for none known.
    std::u16string Target(const std::u16string& list) const {
        WCHAR folder[MAX_PATH] = {};
        return SetupGetTargetPathW(h_, nullptr, list.empty() ? nullptr : list.c_str(), folder, MAX_PATH, nullptr)
                   ? folder
                   : u"";
    }
    // The first field of the entries named `key` in a section.
    std::u16string Value(const std::u16string& section, const char16_t* key) const {
        for (const auto& l : Lines(section))
            if (EqualNoCase(l.key, key) && !l.fields.empty()) return l.fields[0];
        return u"";
    }

private:
    HINF h_;
};

// The processor decoration of the machine's native environment.
std::u16string Decoration() {
    std::u16string dir = spooler::NativeEnvironment().dir;
    if (EqualNoCase(dir, u"x64")) return u"NTamd64";
    if (EqualNoCase(dir, u"IA64")) return u"NTia64";
    return u"NTx86";
}

struct Model {
    std::u16string description;  // the driver name
    std::u16string installSection;
    std::u16string hardwareId;   // the id of the model line that matched
    std::u16string manufacturer;
    size_t rank = 0;             // lower is better
};

// The best model for a device: its first hardware id on a model's first id
// ranks best, compatible ids and a model's further ids after that.
std::optional<Model> FindModel(const Inf& inf, const Device& d) {
    std::vector<std::u16string> deviceIds = d.hardwareIds;
    deviceIds.insert(deviceIds.end(), d.compatibleIds.begin(), d.compatibleIds.end());
    std::u16string deco = Decoration();
    std::optional<Model> best;
    for (const auto& mfg : inf.Lines(u"Manufacturer")) {
        if (mfg.fields.empty()) continue;
        std::u16string section = mfg.fields[0];
        for (size_t i = 1; i < mfg.fields.size(); ++i) {
            const auto& t = mfg.fields[i];
            if (t.size() >= deco.size() && EqualNoCase(std::u16string_view(t).substr(0, deco.size()), deco) &&
                (t.size() == deco.size() || t[deco.size()] == u'.') && inf.Has(mfg.fields[0] + u"." + t)) {
                section = mfg.fields[0] + u"." + t;
                break;
            }
        }
        for (const auto& model : inf.Lines(section)) {
            if (model.fields.size() < 2) continue;
            for (size_t m = 1; m < model.fields.size(); ++m) {
                for (size_t k = 0; k < deviceIds.size(); ++k) {
                    if (!EqualNoCase(model.fields[m], deviceIds[k])) continue;
                    size_t rank = k * 2 + (m == 1 ? 0 : 1);
                    if (!best || rank < best->rank)
                        best = Model{model.key, model.fields[0], model.fields[m], mfg.key, rank};
                }
            }
        }
    }
    return best;
}

std::u16string InstallSection(const Inf& inf, const std::u16string& name) {
    for (const auto& suffix : {u"." + Decoration(), std::u16string(u".NT")})
        if (inf.Has(name + suffix)) return name + suffix;
    return name;
}

struct DriverFiles {
    std::u16string driver, data, config, help, datatype, monitor;
    std::vector<std::u16string> files;  // every file the sections name
    std::vector<std::u16string> lists;  // the CopyFiles list of each file ("": DefaultDestDir)
    bool reboot = false;
};

std::vector<std::u16string> ListOf(const Line& l) {
    std::vector<std::u16string> out;
    for (const auto& f : l.fields)
        if (!f.empty()) out.push_back(f);
    return out;
}

DriverFiles ReadFiles(const Inf& inf, const std::u16string& section) {
    DriverFiles df;
    std::vector<std::u16string> sections{section};
    for (const auto& l : inf.Lines(section))
        if (EqualNoCase(l.key, u"DataSection"))
            for (const auto& s : ListOf(l)) sections.push_back(s);
    std::u16string list;
    auto add = [&](const std::u16string& file) {
        if (file.empty()) return;
        for (const auto& f : df.files)
            if (EqualNoCase(f, file)) return;
        df.files.push_back(file);
        df.lists.push_back(list);
    };
    for (const auto& s : sections) {
        for (const auto& l : inf.Lines(s)) {
            const std::u16string first = l.fields.empty() ? u"" : l.fields[0];
            if (EqualNoCase(l.key, u"DriverFile") && df.driver.empty()) df.driver = first;
            else if (EqualNoCase(l.key, u"DataFile") && df.data.empty()) df.data = first;
            else if (EqualNoCase(l.key, u"ConfigFile") && df.config.empty()) df.config = first;
            else if (EqualNoCase(l.key, u"HelpFile") && df.help.empty()) df.help = first;
            else if (EqualNoCase(l.key, u"DefaultDataType") && df.datatype.empty()) df.datatype = first;
            else if (EqualNoCase(l.key, u"LanguageMonitor") && df.monitor.empty()) df.monitor = first;
            else if (EqualNoCase(l.key, u"Reboot") || EqualNoCase(l.key, u"Restart")) df.reboot = true;
            else if (EqualNoCase(l.key, u"CopyFiles")) {
                for (const auto& item : ListOf(l)) {
                    list = item[0] == u'@' ? u"" : item;
                    if (item[0] == u'@') {
                        add(item.substr(1));
                        continue;
                    }
                    for (const auto& f : inf.Lines(item)) add(f.fields.empty() ? f.key : f.fields[0]);
                }
            }
        }
    }
    if (df.driver.empty()) {
        for (const auto& f : df.files)
            if (f.size() > 4 && EqualNoCase(std::u16string_view(f).substr(f.size() - 4), u".DLL")) {
                df.driver = f;
                break;
            }
    }
    if (df.driver.empty() && !df.files.empty()) df.driver = df.files.front();
    return df;
}

// "a.b.c.d" as the spooler keeps a driver's version.
ULONGLONG ParseVersion(const std::u16string& text) {
    unsigned a = 0, b = 0, c = 0, e = 0;
    if (std::sscanf(U8(text).c_str(), " %u.%u.%u.%u", &a, &b, &c, &e) < 1) return 0;
    return (ULONGLONG(a & 0xFFFF) << 48) | (ULONGLONG(b & 0xFFFF) << 32) | (ULONGLONG(c & 0xFFFF) << 16) | (e & 0xFFFF);
}

std::u16string VersionText(ULONGLONG v) {
    return U16(std::to_string(v >> 48) + "." + std::to_string((v >> 32) & 0xFFFF) + "." + std::to_string((v >> 16) & 0xFFFF) +
               "." + std::to_string(v & 0xFFFF));
}

// "mm/dd/yyyy[,a.b.c.d]" from [Version] DriverVer.
void ParseDriverVer(const std::u16string& text, FILETIME& date, ULONGLONG& version) {
    std::string s = U8(text);
    unsigned mo = 0, d = 0, y = 0;
    if (std::sscanf(s.c_str(), "%u/%u/%u", &mo, &d, &y) == 3 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31) {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(y);
        st.wMonth = static_cast<WORD>(mo);
        st.wDay = static_cast<WORD>(d);
        SystemTimeToFileTime(&st, &date);
    }
    size_t comma = s.find(',');
    if (comma != std::string::npos) version = ParseVersion(U16(s.substr(comma + 1)));
}

// The platform suffix of [SourceDisksNames] and [SourceDisksFiles].
std::u16string PlatformSuffix() {
    std::u16string dir = spooler::NativeEnvironment().dir;
    if (EqualNoCase(dir, u"x64")) return u".amd64";
    if (EqualNoCase(dir, u"IA64")) return u".ia64";
    return u".x86";
}

// Where a file comes from: [SourceDisksFiles] names its disk and folder,
// [SourceDisksNames] the disk's path, both below the INF's folder; a file
// they do not list is in the INF's folder.
std::u16string SourceOf(const Inf& inf, const std::u16string& folder, const std::u16string& file) {
    std::u16string suffix = PlatformSuffix();
    auto entry = [&](const char16_t* section, const std::u16string& key) -> std::optional<Line> {
        for (const auto& name : {std::u16string(section) + suffix, std::u16string(section)})
            for (auto& l : inf.Lines(name))
                if (EqualNoCase(l.key, key)) return l;
        return std::nullopt;
    };
    auto trim = [](std::u16string p) {
        while (!p.empty() && (p.front() == u'\\' || p.front() == u'/')) p.erase(0, 1);
        while (!p.empty() && (p.back() == u'\\' || p.back() == u'/')) p.pop_back();
        return p;
    };
    std::u16string path = folder;
    auto f = entry(u"SourceDisksFiles", file);
    if (f && !f->fields.empty()) {
        if (auto disk = entry(u"SourceDisksNames", f->fields[0]); disk && disk->fields.size() >= 4) {
            std::u16string sub = trim(disk->fields[3]);
            if (!sub.empty()) path += u"\\" + sub;
        }
        if (f->fields.size() >= 2) {
            std::u16string sub = trim(f->fields[1]);
            if (!sub.empty()) path += u"\\" + sub;
        }
    }
    return path + u"\\" + file;
}

// The folder of an INF file ("." for a bare file name).
std::u16string InfFolderOf(const std::u16string& path) {
    size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? u"." : path.substr(0, cut);
}

// ---- the spooler's side ---------------------------------------------------------

std::u16string DeviceKey(const Device& d) { return std::u16string(kEnumKey) + u"\\" + d.id; }

std::u16string PortFor(const Device& d) {
    // A device keeps the port it was given.
    if (auto v = reg::Get(HKEY_LOCAL_MACHINE, DeviceKey(d) + u"\\Device Parameters", u"PortName")) {
        std::u16string port = reg::TextOf(v->data);
        if (!port.empty() && spooler::FindPort(port)) return port;
    }
    if (d.bus == Bus::Parallel) {
        // The parallel port the instance is on ("1&5b8e21d&0&LPT2"), else the first.
        std::u16string instance = d.id.substr(d.id.find_last_of(u'\\') + 1);
        size_t at = ToUpper(instance).rfind(u"LPT");
        std::u16string port = at == std::u16string::npos ? u"LPT1" : instance.substr(at);
        port += u":";
        if (!spooler::FindPort(port)) spooler::CreatePort(spooler::kLocalMonitor, port);
        return port;
    }
    std::u16string base = d.bus == Bus::Usb ? u"USB" : u"1394_";
    std::u16string port;
    for (int n = 1; n < 1000; ++n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%03d", n);
        port = base + U16(buf);
        if (!spooler::FindPort(port)) break;
    }
    // Dynamic ports belong to the USB monitor where the machine has it.
    if (spooler::FindMonitor(kUsbMonitor)) {
        spooler::CreatePort(kUsbMonitor, port);
        reg::Put(HKEY_LOCAL_MACHINE,
                 std::u16string(spooler::kPrintKey) + u"\\Monitors\\" + kUsbMonitor + u"\\Ports\\" + port, u"Description",
                 REG_SZ, reg::Sz(d.bus == Bus::Usb ? u"Virtual printer port for USB" : u"Virtual printer port for IEEE 1394"));
    } else {
        spooler::CreatePort(spooler::kLocalMonitor, port);
    }
    return port;
}

std::u16string FreePrinterName(const std::u16string& driver) {
    if (!spooler::FindPrinter(driver)) return driver;
    for (int n = 1;; ++n) {
        std::u16string name = driver + u" (Copy " + U16(std::to_string(n)) + u")";
        if (!spooler::FindPrinter(name)) return name;
    }
}

// The driver key under Control\Class of a device: the one it has, or a new one.
std::u16string DriverKeyFor(const Device& d) {
    if (auto v = reg::Get(HKEY_LOCAL_MACHINE, DeviceKey(d), u"Driver")) {
        std::u16string k = reg::TextOf(v->data);
        if (!k.empty()) return k;
    }
    std::u16string cls = std::u16string(kClassKey) + u"\\" + kPrinterClassGuid;
    for (int n = 0;; ++n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d", n);
        if (!reg::KeyExists(HKEY_LOCAL_MACHINE, cls + u"\\" + U16(buf))) return std::u16string(kPrinterClassGuid) + u"\\" + U16(buf);
    }
}

struct Installed {
    std::u16string printer, port;
    bool reboot = false;
};

DWORD InstallOn(const Device& d, const Inf& inf, const std::u16string& infPath, const Model& model, DWORD flags,
                Installed& out) {
    std::u16string section = InstallSection(inf, model.installSection);
    DriverFiles df = ReadFiles(inf, section);
    if (df.driver.empty()) return ERROR_NO_COMPAT_DRIVERS;
    std::u16string provider = inf.Value(u"Version", u"Provider");
    std::u16string driverVer = inf.Value(u"Version", u"DriverVer");
    FILETIME date{};
    ULONGLONG version = 0;
    ParseDriverVer(driverVer, date, version);

    // Without the force flag, a driver no better than the one the device has stays.
    std::u16string driverKey = DriverKeyFor(d);
    std::u16string classPath = std::u16string(kClassKey) + u"\\" + driverKey;
    if (!(flags & INSTALLFLAG_FORCE)) {
        auto desc = reg::Get(HKEY_LOCAL_MACHINE, classPath, u"DriverDesc");
        auto ver = reg::Get(HKEY_LOCAL_MACHINE, classPath, u"DriverVersion");
        if (desc && EqualNoCase(reg::TextOf(desc->data), model.description) && ver &&
            ParseVersion(reg::TextOf(ver->data)) >= version)
            return ERROR_NO_MORE_ITEMS;
    }

    // The files come from the INF's source disks; a read-only installation
    // takes them from where the spooler keeps them.
    std::u16string source = InfFolderOf(infPath);
    auto named = [&](const std::u16string& f) {
        if (f.empty() || (flags & INSTALLFLAG_READONLY)) return f;
        return SourceOf(inf, source, f);
    };
    std::vector<std::u16string> dependents;
    for (const auto& f : df.files)
        if (!EqualNoCase(f, df.driver) && !EqualNoCase(f, df.data) && !EqualNoCase(f, df.config) && !EqualNoCase(f, df.help))
            dependents.push_back(named(f));
    std::u16string depBlock;
    for (const auto& f : dependents) depBlock += f + u'\0';
    depBlock += u'\0';
    std::u16string env = spooler::NativeEnvironment().name;
    std::u16string driverPath = named(df.driver), dataPath = named(df.data), configPath = named(df.config),
                   helpPath = named(df.help);
    std::u16string name = model.description;
    DRIVER_INFO_6W di{};
    di.cVersion = 3;
    di.pName = name.data();
    di.pEnvironment = env.data();
    di.pDriverPath = driverPath.data();
    di.pDataFile = dataPath.empty() ? nullptr : dataPath.data();
    di.pConfigFile = configPath.empty() ? nullptr : configPath.data();
    di.pHelpFile = helpPath.empty() ? nullptr : helpPath.data();
    di.pDependentFiles = dependents.empty() ? nullptr : depBlock.data();
    di.pMonitorName = df.monitor.empty() ? nullptr : df.monitor.data();
    di.pDefaultDataType = df.datatype.empty() ? nullptr : df.datatype.data();
    di.ftDriverDate = date;
    di.dwlDriverVersion = version;
    std::u16string mfg = model.manufacturer, hwid = model.hardwareId;
    di.pszMfgName = mfg.data();
    di.pszHardwareID = hwid.data();
    di.pszProvider = provider.data();
    DWORD copy = APD_COPY_NEW_FILES | ((flags & INSTALLFLAG_FORCE) ? APD_COPY_ALL_FILES : 0);
    if (!AddPrinterDriverExW(nullptr, 6, reinterpret_cast<LPBYTE>(&di), copy)) return GetLastError();
    // The files the INF sends elsewhere than the driver folder (a colour
    // profile to the colour folder ...) go there too; one held open stays.
    const std::u16string drivers = spooler::DriverDirectory(spooler::NativeEnvironment());
    inf.SetPrinterDirectoryIds(spooler::NativeEnvironment());
    for (size_t i = 0; i < df.files.size() && !(flags & INSTALLFLAG_READONLY); ++i) {
        const std::u16string folder = inf.Target(df.lists[i]);
        if (folder.empty() || EqualNoCase(folder, drivers)) continue;
        for (size_t cut = folder.find(u'\\', 3); cut != std::u16string::npos; cut = folder.find(u'\\', cut + 1))
            CreateDirectoryW(folder.substr(0, cut).c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        CopyFileW(named(df.files[i]).c_str(), (folder + u"\\" + df.files[i]).c_str(), FALSE);
    }

    // The printer on the device's port: the one already there, or a new one.
    // One transaction from the port to the device's keys, so installations in
    // two processes do not take the same port.
    Db::Transaction tx(Machine::Current().State());
    std::u16string port = PortFor(d);
    std::optional<spooler::Printer> printer;
    for (auto& p : spooler::Printers())
        if (EqualNoCase(p.port, port)) printer = p;
    if (printer) {
        if (!EqualNoCase(printer->driver, model.description)) {
            std::u16string old = printer->name;
            printer->driver = model.description;
            if (DWORD rc = spooler::UpdatePrinter(old, *printer)) return rc;
        }
    } else {
        spooler::Printer p;
        p.name = FreePrinterName(model.description);
        PRINTER_INFO_2W pi{};
        std::u16string processor = u"winprint", datatype = u"RAW";
        pi.pPrinterName = p.name.data();
        pi.pPortName = port.data();
        pi.pDriverName = name.data();
        pi.pPrintProcessor = processor.data();
        pi.pDatatype = datatype.data();
        pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
        if (!h) return GetLastError();
        ClosePrinter(h);
        printer = p;
    }

    // The device's keys point at what was installed.
    std::u16string key = DeviceKey(d);
    auto sz = [](const std::u16string& k, const char16_t* name, std::u16string_view text) {
        reg::Put(HKEY_LOCAL_MACHINE, k, name, REG_SZ, reg::Sz(text));
    };
    sz(key, u"DeviceDesc", model.description);
    sz(key, u"Mfg", model.manufacturer);
    sz(key, u"Driver", driverKey);
    sz(key + u"\\Device Parameters", u"PortName", port);
    sz(classPath, u"DriverDesc", model.description);
    sz(classPath, u"ProviderName", provider);
    sz(classPath, u"DriverVersion", VersionText(version));
    sz(classPath, u"DriverDate", driverVer.substr(0, driverVer.find(u',')));
    sz(classPath, u"InfPath", infPath);
    sz(classPath, u"InfSection", section);
    sz(classPath, u"MatchingDeviceId", model.hardwareId);
    SchedulePreConfig(printer->name);
    tx.Commit();

    out.printer = printer->name;
    out.port = port;
    out.reboot = df.reboot || Machine::Current().Ini().GetBool("PnP", "RebootRequired", false);
    Journal("pnp", "install \"" + U8(model.description) + "\" device=\"" + U8(d.id) + "\" printer=\"" + U8(out.printer) +
                       "\" port=" + U8(port) + " inf=\"" + U8(infPath) + "\"" + (out.reboot ? " reboot" : ""));
    return ERROR_SUCCESS;
}

bool Matches(const Device& d, std::u16string_view id) {
    for (const auto* list : {&d.hardwareIds, &d.compatibleIds})
        for (const auto& h : *list)
            if (EqualNoCase(h, id)) return true;
    return false;
}

}  // namespace

BOOL UpdateDriverForPlugAndPlayDevicesW(HWND, LPCWSTR hardwareId, LPCWSTR fullInfPath, DWORD installFlags,
                                        PBOOL rebootRequired) {
    if (rebootRequired) *rebootRequired = FALSE;
    if (installFlags & ~INSTALLFLAG_BITS) return Fail(ERROR_INVALID_FLAGS);
    BOOL wow64 = FALSE;
    if (IsWow64Process(CurrentProcessPseudoHandle(), &wow64) && wow64) return Fail(ERROR_IN_WOW64);
    if (!hardwareId || !*hardwareId || !fullInfPath || !*fullInfPath) return Fail(ERROR_INVALID_PARAMETER);
    std::u16string infPath;
    DWORD error = ERROR_FILE_NOT_FOUND;
    if (!fs::FullPath(fullInfPath, infPath, &error)) return Fail(error);
    std::error_code ec;
    auto local = fs::ToLinux(infPath, &error);
    if (local.empty() || !std::filesystem::is_regular_file(local, ec)) return Fail(ERROR_FILE_NOT_FOUND);
    HINF h = SetupOpenInfFileW(infPath.c_str(), u"Printer", INF_STYLE_WIN4, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    Inf inf(h);

    std::vector<Device> targets;
    for (auto& d : Devices())
        if (d.present && Matches(d, hardwareId)) targets.push_back(std::move(d));
    if (targets.empty()) return Fail(ERROR_NO_SUCH_DEVINST);

    DWORD failure = ERROR_NO_COMPAT_DRIVERS;
    bool any = false, reboot = false;
    for (const auto& d : targets) {
        auto model = FindModel(inf, d);
        if (!model) continue;
        Installed done;
        DWORD rc = InstallOn(d, inf, infPath, *model, installFlags, done);
        if (rc != ERROR_SUCCESS) {
            failure = rc;
            continue;
        }
        any = true;
        reboot = reboot || done.reboot;
    }
    if (!any) return Fail(failure);
    if (rebootRequired) {
        *rebootRequired = reboot ? TRUE : FALSE;
    } else if (reboot) {
        Journal("pnp", "restart needed after the installation");
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD CMP_WaitNoPendingInstallEvents(DWORD timeout) {
    std::uint64_t waited = 0;
    for (;;) {
        RunDueWork();
        std::int64_t due = LastPendingDueMs();
        if (!due) return kNothingPending;
        if (timeout != INFINITE && waited >= timeout) return WAIT_TIMEOUT;
        double scale = clock::Scale() > 0 ? clock::Scale() : 1.0;
        auto left = static_cast<std::uint64_t>(static_cast<double>(due - clock::RealNowMs()) / scale) + 1;
        if (timeout != INFINITE) left = std::min<std::uint64_t>(left, timeout - waited);
        clock::SleepVirtual(left);
        waited += left;
    }
}

namespace {
host::SystemExport g_update("newdev.dll", "UpdateDriverForPlugAndPlayDevicesW",
                            host::AsProc(&UpdateDriverForPlugAndPlayDevicesW));
host::SystemExport g_waitCfg("cfgmgr32.dll", "CMP_WaitNoPendingInstallEvents",
                             host::AsProc(&CMP_WaitNoPendingInstallEvents));
host::SystemExport g_waitSetup("setupapi.dll", "CMP_WaitNoPendingInstallEvents",
                               host::AsProc(&CMP_WaitNoPendingInstallEvents));
}  // namespace
