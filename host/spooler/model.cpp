/*
 * Keeps the machine's print spooler state in the registry and in the machine's state database:
 * environments and their drivers, local printers, per-user connections, printers shared on the
 * simulated network, ports and monitors, queued-job counts and injected refusals. Registry reads
 * go through Values, which matches value names without regard to case. Environment lists, driver
 * lookups, monitors and ports are cached against registry key stamps. AddPrinter, UpdatePrinter
 * and DeletePrinter check names, share, driver and ports first, then write the printer key, the
 * user's Devices and PrinterPorts entries and the [windows] device profile string inside one
 * database transaction.
 */
#include "host/spooler/model.h"

#include <cstring>
#include <filesystem>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/path.h"
#include "host/fs/profile.h"
#include "host/machine/machine.h"
#include "host/net/netstate.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "host/spooler/winspool.h"

namespace host::spooler {

const char16_t kPrintKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print";
const char16_t kLocalPortsKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
const char16_t kTcpMonitor[] = u"Standard TCP/IP Port";
const char16_t kLocalMonitor[] = u"Local Port";

namespace {

constexpr char16_t kDevicesKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
constexpr char16_t kPrinterPortsKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts";
constexpr char16_t kConnectionsKey[] = u"Printers\\Connections";

// Builds a path below the Print key, e.g. Print(u"Monitors") gives
// "SYSTEM\CurrentControlSet\Control\Print\Monitors"; every HKLM path of the spooler except the
// local ports key is built this way.
std::u16string Print(std::u16string_view sub) { return std::u16string(kPrintKey) + u"\\" + std::u16string(sub); }

// A printer's row of queued jobs, by its name upper-cased as every name of the
// machine is compared (the table's own NOCASE folds English letters only).
std::u16string JobsKey(std::u16string_view printer) { return ToUpper(printer); }

// The values of one key, looked up by name without regard to case.
struct Values {
    std::vector<reg::Value> all;
    Values(HKEY root, std::u16string_view path) : all(reg::Values(root, path)) {}
    // A linear scan in enumeration order; the first value whose name matches case-insensitively is
    // returned.
    const reg::Value* Find(std::u16string_view name) const {
        for (const auto& v : all)
            if (EqualNoCase(v.name, name)) return &v;
        return nullptr;
    }
    // A missing value and an empty stored string both give "", so callers cannot tell them apart.
    std::u16string Str(std::u16string_view name) const {
        auto v = Find(name);
        return v ? reg::TextOf(v->data) : u"";
    }
    // The first four bytes are taken in host order whatever the value's type; a missing value or
    // one shorter than four bytes gives `def`, e.g. a two-byte value reads as the default.
    DWORD Dw(std::u16string_view name, DWORD def = 0) const {
        auto v = Find(name);
        if (!v || v->data.size() < 4) return def;
        DWORD d;
        std::memcpy(&d, v->data.data(), 4);
        return d;
    }
    std::vector<std::u16string> Multi(std::u16string_view name) const {
        auto v = Find(name);
        return v ? reg::ItemsOf(v->data) : std::vector<std::u16string>{};
    }
    Blob Bin(std::u16string_view name) const {
        auto v = Find(name);
        return v ? v->data : Blob{};
    }
};

// Both helpers always write under HKEY_LOCAL_MACHINE; the per-user entries call reg::Put with
// HKEY_CURRENT_USER directly.
LSTATUS PutSz(const std::u16string& key, std::u16string_view name, std::u16string_view text) {
    return reg::Put(HKEY_LOCAL_MACHINE, key, name, REG_SZ, reg::Sz(text));
}
LSTATUS PutDw(const std::u16string& key, std::u16string_view name, DWORD v) {
    return reg::Put(HKEY_LOCAL_MACHINE, key, name, REG_DWORD, reg::Dword(v));
}

std::u16string SystemFolder() { return fs::MachineFolder("System"); }

// Fallback folder names for environments whose key has no Directory value; DirOf matches the
// environment name case-insensitively.
const struct {
    const char16_t* env;
    const char16_t* dir;
} kKnownDirs[] = {
    {u"Windows NT x86", u"W32X86"},
    {u"Windows x64", u"x64"},
    {u"Windows IA64", u"IA64"},
    {u"Windows 4.0", u"WIN40"},
};

// An explicit Directory value wins, then the table, then the environment's own name: "Windows x64"
// without a Directory value gives "x64", while an unlisted "Foo" gives "Foo".
std::u16string DirOf(std::u16string_view env, const Values& v) {
    std::u16string dir = v.Str(u"Directory");
    if (!dir.empty()) return dir;
    for (const auto& k : kKnownDirs)
        if (EqualNoCase(k.env, env)) return k.dir;
    return std::u16string(env);
}

// Every transaction, job row and injection row of the spooler goes to the current machine's
// database.
Db& State() { return Machine::Current().State(); }

// What stands in [windows] device for a printer.
std::u16string DeviceEntry(const Printer& p) { return p.name + u",winspool," + p.port; }

// For port "LPT1:" the Devices entry is "winspool,LPT1:"; both entries are keyed by the printer's
// name, so a rename must remove the old pair first.
void WriteUserEntries(const Printer& p) {
    reg::Put(HKEY_CURRENT_USER, kDevicesKey, p.name, REG_SZ, reg::Sz(u"winspool," + p.port));
    reg::Put(HKEY_CURRENT_USER, kPrinterPortsKey, p.name, REG_SZ, reg::Sz(u"winspool," + p.port + u",15,45"));
}

void RemoveUserEntries(std::u16string_view name) {
    reg::DeleteValue(HKEY_CURRENT_USER, kDevicesKey, name);
    reg::DeleteValue(HKEY_CURRENT_USER, kPrinterPortsKey, name);
}

// A local printer's name holds no comma, "!" or backslash; one with the
// NETWORK attribute, the printer a print provider keeps on this computer for
// a printer of another (an Internet printer), is named "\\server\printer".
bool ValidPrinterName(std::u16string_view name, DWORD attributes) {
    // An empty name, or one longer than 220 characters, is refused whatever the attributes.
    if (name.empty() || name.size() > 220) return false;
    if ((attributes & PRINTER_ATTRIBUTE_NETWORK) && name.starts_with(u"\\\\")) {
        // `cut` is the backslash that ends the server part: cut == 2 means an empty server
        // ("\\\p"), npos means no printer part, and cut + 1 == size means a trailing backslash.
        // E.g. "\\srv\laser" gives cut 5, server "srv", printer "laser", and is valid.
        const size_t cut = name.find(u'\\', 2);
        if (cut == 2 || cut == std::u16string_view::npos || cut + 1 == name.size()) return false;
        return name.substr(2, cut - 2).find_first_of(u",!") == std::u16string_view::npos &&
               name.substr(cut + 1).find_first_of(u",!\\") == std::u16string_view::npos;
    }
    // A name starting with "\\" but without the NETWORK attribute lands here and is refused for
    // its backslashes.
    return name.find_first_of(u",!\\") == std::u16string_view::npos;
}

// A shared printer's share name: none of the characters Windows refuses in a
// share name (control characters included), and no share of this computer
// already (another shared printer's, or a folder's) has it (`self` is the
// printer's own name before a change).
DWORD CheckShareName(const Printer& p, std::u16string_view self) {
    // Unshared printers, and shared ones with an empty share name, skip every check.
    if (!(p.attributes & PRINTER_ATTRIBUTE_SHARED) || p.share.empty()) return ERROR_SUCCESS;
    for (char16_t c : p.share)
        if (c < 0x20) return ERROR_INVALID_SHARENAME;
    if (p.share.find_first_of(u"\"/\\[]:|<>+=;,?*") != std::u16string::npos) return ERROR_INVALID_SHARENAME;
    // A failed share query counts as no shares at all.
    for (const auto& share : net::Shares(u"").value_or(std::vector<net::Share>{})) {
        // Skips the share the printer already holds under its old name, so an update that keeps
        // its share name does not collide with itself; AddPrinter passes "" and skips nothing.
        if (!self.empty() && EqualNoCase(share.printer, self)) continue;
        if (EqualNoCase(share.name, p.share)) return ERROR_INVALID_SHARENAME;
    }
    return ERROR_SUCCESS;
}

// Writes every field, so fields left empty in `p` overwrite stored ones. The DEFAULT bit is
// dropped because the default is kept in the [windows] device entry instead; an empty GUID deletes
// the value so ReadPrinter reads "" back; PrinterDriverData is created even when empty.
void WritePrinterValues(const Printer& p) {
    std::u16string key = PrinterKey(p.name);
    PutSz(key, u"Name", p.name);
    PutSz(key, u"Port", p.port);
    PutSz(key, u"Printer Driver", p.driver);
    PutSz(key, u"Share Name", p.share);
    PutSz(key, u"Description", p.comment);
    PutSz(key, u"Location", p.location);
    PutSz(key, u"Print Processor", p.printProcessor);
    PutSz(key, u"Datatype", p.datatype);
    PutSz(key, u"Separator File", p.sepFile);
    PutSz(key, u"Parameters", p.parameters);
    PutDw(key, u"Attributes", p.attributes & ~PRINTER_ATTRIBUTE_DEFAULT);
    PutDw(key, u"Priority", p.priority);
    PutDw(key, u"Default Priority", p.defaultPriority);
    PutDw(key, u"StartTime", p.startTime);
    PutDw(key, u"UntilTime", p.untilTime);
    PutDw(key, u"Status", p.status);
    PutDw(key, u"dnsTimeout", p.dnsTimeout);
    PutDw(key, u"txTimeout", p.txTimeout);
    PutDw(key, u"Action", p.action);
    if (p.guid.empty()) {
        reg::DeleteValue(HKEY_LOCAL_MACHINE, key, u"ObjectGUID");
    } else {
        PutSz(key, u"ObjectGUID", p.guid);
    }
    reg::Put(HKEY_LOCAL_MACHINE, key, u"Default DevMode", REG_BINARY, p.devMode);
    reg::Put(HKEY_LOCAL_MACHINE, key, u"Security Descriptor", REG_BINARY, p.security);
    reg::CreateKey(HKEY_LOCAL_MACHINE, key + u"\\PrinterDriverData");
}

// `keyName` is the subkey as the registry spells it; when there is no Name value, commas are
// turned back into backslashes, undoing PrinterKey (",,srv,p" becomes "\\srv\p").
Printer ReadPrinter(const std::u16string& keyName) {
    Values v(HKEY_LOCAL_MACHINE, Print(u"Printers\\" + keyName));
    Printer p;
    p.name = v.Str(u"Name");
    if (p.name.empty()) {
        p.name = keyName;
        for (auto& c : p.name)
            if (c == u',') c = u'\\';
    }
    p.port = v.Str(u"Port");
    p.driver = v.Str(u"Printer Driver");
    p.share = v.Str(u"Share Name");
    p.comment = v.Str(u"Description");
    p.location = v.Str(u"Location");
    p.printProcessor = v.Str(u"Print Processor");
    p.datatype = v.Str(u"Datatype");
    p.sepFile = v.Str(u"Separator File");
    p.parameters = v.Str(u"Parameters");
    // Masked on read as on write, so a stored DEFAULT bit never shows in a printer read back.
    p.attributes = v.Dw(u"Attributes") & ~PRINTER_ATTRIBUTE_DEFAULT;
    // Defaults for missing values: priority 1, DNS timeout 15000, transmission timeout 45000,
    // action DSPRINT_UNPUBLISH; other numbers read as 0.
    p.priority = v.Dw(u"Priority", 1);
    p.defaultPriority = v.Dw(u"Default Priority");
    p.startTime = v.Dw(u"StartTime");
    p.untilTime = v.Dw(u"UntilTime");
    p.status = v.Dw(u"Status");
    p.dnsTimeout = v.Dw(u"dnsTimeout", 15000);
    p.txTimeout = v.Dw(u"txTimeout", 45000);
    p.action = v.Dw(u"Action", DSPRINT_UNPUBLISH);
    p.guid = v.Str(u"ObjectGUID");
    p.devMode = v.Bin(u"Default DevMode");
    p.security = v.Bin(u"Security Descriptor");
    // With no row in spooler_jobs, jobs keeps whatever Printer starts it with.
    if (auto row = State().QueryOne("SELECT jobs FROM spooler_jobs WHERE printer = ?", JobsKey(p.name)))
        p.jobs = static_cast<DWORD>((*row)[0].Int());
    return p;
}

}  // namespace

// On false the last error is already RPC_S_SERVER_UNAVAILABLE, so callers can return at once.
bool SpoolerUp() {
    if (services::IsRunning(u"Spooler")) return true;
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return false;
}

bool UserIsAdministrator() {
    // A missing setting counts as "yes"; only the exact lowercase "yes", "1" or "true" grant it,
    // so "Yes" or "no" do not.
    std::string admin = Machine::Current().Ini().Get("User", "Administrator", "yes");
    return admin == "yes" || admin == "1" || admin == "true";
}

// ---- environments ----------------------------------------------------------------

namespace {

// What the spooler reads again and again, kept while the keys it comes from
// stay as they were (here or in another process): the environments and the
// drivers found under them, the monitors, the ports.
reg::StampedCache<int, std::vector<Environment>> g_environmentCache;
// Keyed by the string FindDriver builds from environment name, folder and upper-cased driver name.
reg::StampedCache<std::u16string, std::optional<Driver>> g_driverCache;  // by environment and upper-cased name
reg::StampedCache<int, std::vector<Monitor>> g_monitorCache;
reg::StampedCache<int, std::vector<Port>> g_portCache;
// A machine reset empties all four caches so nothing read from the previous machine is served.
ResetRegistrar g_reset([] {
    g_environmentCache.Forget();
    g_driverCache.Forget();
    g_monitorCache.Forget();
    g_portCache.Forget();
});

// FindDriver uses this same stamp, so the driver cache relies on driver keys below Environments
// moving it as well.
std::uint64_t EnvironmentsStamp() { return reg::Stamp(HKEY_LOCAL_MACHINE, Print(u"Environments")); }

}  // namespace

std::vector<Environment> Environments() {
    // One cached entry (key 0), rebuilt when the Environments stamp changes: one Environment per
    // subkey with its folder from DirOf.
    return g_environmentCache.Get({EnvironmentsStamp()}, 0, [] {
        std::vector<Environment> out;
        for (const auto& name : reg::SubKeys(HKEY_LOCAL_MACHINE, Print(u"Environments")))
            out.push_back({name, DirOf(name, Values(HKEY_LOCAL_MACHINE, Print(u"Environments\\" + name)))});
        return out;
    });
}

Environment NativeEnvironment() {
    // A missing setting means "AMD64"; only "x86" and "IA64" pick other environments, and any
    // other value, e.g. "ARM64", picks "Windows x64".
    std::string arch = Machine::Current().Ini().Get("Processor", "NativeArchitecture", "AMD64");
    const char16_t* name = arch == "x86" ? u"Windows NT x86" : arch == "IA64" ? u"Windows IA64" : u"Windows x64";
    // When the registry lacks the environment, one is made up with its known folder, so this never
    // fails; FindEnvironment is called with a non-empty name here, so the two do not recurse.
    if (auto e = FindEnvironment(name)) return *e;
    return Environment{name, arch == "x86" ? u"W32X86" : arch == "IA64" ? u"IA64" : u"x64"};
}

std::optional<Environment> FindEnvironment(const WCHAR* name) {
    // A null or empty name means the native environment, so callers passing no environment get the
    // machine's own.
    if (!name || !*name) return NativeEnvironment();
    for (auto& e : Environments())
        if (EqualNoCase(e.name, name)) return e;
    return std::nullopt;
}

std::u16string DriverDirectory(const Environment& env) { return SystemFolder() + u"\\spool\\drivers\\" + env.dir; }

std::u16string ColorDirectory() { return SystemFolder() + u"\\spool\\drivers\\color"; }

// ---- drivers -----------------------------------------------------------------------

std::u16string VersionKey(const Driver& d) {
    // E.g. driver "Foo", version 3, environment "Windows x64" gives Print\Environments\Windows
    // x64\Drivers\Version-3\Foo.
    return Print(u"Environments\\" + d.env.name + u"\\Drivers\\Version-" + U16(std::to_string(d.version)) + u"\\" +
                 d.name);
}

namespace {

// The driver a version key holds under `name`, as the registry spells it.
Driver ReadDriver(const Environment& env, DWORD version, const std::u16string& key, const std::u16string& name) {
    Values v(HKEY_LOCAL_MACHINE, key);
    Driver d;
    d.name = name;
    d.env = env;
    d.version = version;
    d.driverPath = v.Str(u"Driver");
    d.dataFile = v.Str(u"Data File");
    d.configFile = v.Str(u"Configuration File");
    d.helpFile = v.Str(u"Help File");
    d.dependentFiles = v.Multi(u"Dependent Files");
    d.previousNames = v.Multi(u"Previous Names");
    d.monitor = v.Str(u"Monitor");
    d.datatype = v.Str(u"Datatype");
    d.manufacturer = v.Str(u"Manufacturer");
    d.oemUrl = v.Str(u"OEM Url");
    d.hardwareId = v.Str(u"HardwareID");
    d.provider = v.Str(u"Provider");
    Blob date = v.Bin(u"DriverDate");
    // The date and version are copied only when the stored value has at least eight bytes; shorter
    // values leave the Driver's defaults.
    if (date.size() >= sizeof(FILETIME)) std::memcpy(&d.date, date.data(), sizeof(FILETIME));
    Blob ver = v.Bin(u"DriverVersion");
    if (ver.size() >= 8) std::memcpy(&d.driverVersion, ver.data(), 8);
    return d;
}

// Calls `each(version, key path)` for the version keys of an environment's
// drivers, in enumeration order, until it returns true.
template <class Each>
void ForVersionKeys(const Environment& env, Each each) {
    std::u16string base = Print(u"Environments\\" + env.name + u"\\Drivers");
    for (const auto& versionKey : reg::SubKeys(HKEY_LOCAL_MACHINE, base)) {
        // Only subkeys named "Version-" (any case) plus at least one more character count; the
        // rest is read as a decimal version, e.g. "Version-3" gives 3.
        if (versionKey.size() < 9 || !EqualNoCase(versionKey.substr(0, 8), u"Version-")) continue;
        DWORD version = static_cast<DWORD>(std::stoul(U8(versionKey.substr(8))));
        if (each(version, base + u"\\" + versionKey)) return;
    }
}

}  // namespace

// Reads every version key and is not cached; a name present under two versions appears twice.
std::vector<Driver> Drivers(const Environment& env) {
    std::vector<Driver> out;
    ForVersionKeys(env, [&](DWORD version, const std::u16string& key) {
        for (const auto& name : reg::SubKeys(HKEY_LOCAL_MACHINE, key))
            out.push_back(ReadDriver(env, version, key + u"\\" + name, name));
        return false;
    });
    return out;
}

// Reads only the driver asked for: the first version key that has it.
std::optional<Driver> FindDriver(const Environment& env, std::u16string_view name) {
    // Names differing only in case share one cache entry; newlines separate the parts, since none
    // of them holds one.
    const std::u16string key = env.name + u'\n' + env.dir + u'\n' + ToUpper(name);
    return g_driverCache.Get({EnvironmentsStamp()}, key, [&] {
        std::optional<Driver> found;
        ForVersionKeys(env, [&](DWORD version, const std::u16string& versionKey) {
            // SubKeySpelt gives the registry's own spelling, so the Driver carries the stored
            // name, not the caller's; the first version key in enumeration order that has it wins.
            auto spelt = reg::SubKeySpelt(HKEY_LOCAL_MACHINE, versionKey, name);
            if (!spelt) return false;
            found = ReadDriver(env, version, versionKey + u"\\" + *spelt, *spelt);
            return true;
        });
        return found;
    });
}

std::u16string DriverFilePath(const Driver& d, const std::u16string& file) {
    if (file.empty()) return u"";
    // An empty name stays empty and a name with a folder is kept; a bare "x.dll" of version 3
    // becomes <driver directory>\3\x.dll.
    if (file.find(u'\\') != std::u16string::npos) return file;  // kept with its folder
    return DriverDirectory(d.env) + u"\\" + U16(std::to_string(d.version)) + u"\\" + file;
}

DWORD ReportedVersion(const Driver& d) {
    // Drivers of "Windows 4.0" report 0x400 whatever version key they sit under.
    if (EqualNoCase(d.env.name, u"Windows 4.0")) return 0x400;
    return d.version;
}

bool WriteDriver(const Driver& d) {
    Db::Transaction tx(State());
    std::u16string key = VersionKey(d);
    // The whole key is deleted first so values of an earlier driver under this name and version
    // cannot survive; success depends on the Driver value's write alone.
    reg::DeleteTree(HKEY_LOCAL_MACHINE, key);
    bool ok = PutSz(key, u"Driver", d.driverPath) == ERROR_SUCCESS;
    PutSz(key, u"Data File", d.dataFile);
    PutSz(key, u"Configuration File", d.configFile);
    PutSz(key, u"Help File", d.helpFile);
    reg::Put(HKEY_LOCAL_MACHINE, key, u"Dependent Files", REG_MULTI_SZ, reg::MultiSz(d.dependentFiles));
    reg::Put(HKEY_LOCAL_MACHINE, key, u"Previous Names", REG_MULTI_SZ, reg::MultiSz(d.previousNames));
    PutSz(key, u"Monitor", d.monitor);
    PutSz(key, u"Datatype", d.datatype);
    // Stored for completeness; ReadDriver takes the version from the key's name, not from this
    // value.
    PutDw(key, u"Version", d.version);
    PutSz(key, u"Manufacturer", d.manufacturer);
    PutSz(key, u"OEM Url", d.oemUrl);
    PutSz(key, u"HardwareID", d.hardwareId);
    PutSz(key, u"Provider", d.provider);
    Blob date(sizeof(FILETIME));
    std::memcpy(date.data(), &d.date, sizeof(FILETIME));
    reg::Put(HKEY_LOCAL_MACHINE, key, u"DriverDate", REG_BINARY, date);
    reg::Put(HKEY_LOCAL_MACHINE, key, u"DriverVersion", REG_BINARY, reg::Qword(d.driverVersion));
    tx.Commit();
    return ok;
}

bool RemoveDriver(const Driver& d) { return reg::DeleteTree(HKEY_LOCAL_MACHINE, VersionKey(d)) == ERROR_SUCCESS; }

// ---- printers ----------------------------------------------------------------------

std::u16string PrinterKey(std::u16string_view name) {
    // Registry key names cannot contain backslashes, so "\\srv\p" is stored as ",,srv,p";
    // ReadPrinter and Connections reverse this.
    std::u16string key(name);
    for (auto& c : key)
        if (c == u'\\') c = u',';
    return Print(u"Printers\\" + key);
}

std::vector<Printer> Printers() {
    std::vector<Printer> out;
    // In enumeration order; DeletePrinter picks the first of these as the new default.
    for (const auto& key : reg::SubKeys(HKEY_LOCAL_MACHINE, Print(u"Printers"))) out.push_back(ReadPrinter(key));
    return out;
}

std::optional<Printer> FindPrinter(std::u16string_view name) {
    if (name.empty()) return std::nullopt;
    std::u16string key(name);
    for (auto& c : key)
        if (c == u'\\') c = u',';
    // Found case-insensitively, then read under the registry's spelling of the key.
    if (auto spelt = reg::SubKeySpelt(HKEY_LOCAL_MACHINE, Print(u"Printers"), key)) return ReadPrinter(*spelt);
    return std::nullopt;
}

// The list is comma-separated; each item loses leading spaces only, empty items are skipped, and
// every other item must name an existing port case-insensitively. An empty list is refused.
DWORD CheckPorts(std::u16string_view portList) {
    if (portList.empty()) return ERROR_UNKNOWN_PORT;
    auto ports = Ports();
    size_t start = 0;
    // `<=` lets the text after the last comma be checked: "LPT1:, COM1:" checks "LPT1:" then
    // "COM1:", and "LPT1:," checks "LPT1:" then skips the empty tail.
    while (start <= portList.size()) {
        size_t cut = portList.find(u',', start);
        if (cut == std::u16string_view::npos) cut = portList.size();
        std::u16string_view one = portList.substr(start, cut - start);
        while (!one.empty() && one.front() == u' ') one.remove_prefix(1);
        if (!one.empty()) {
            bool found = false;
            for (const auto& p : ports) found = found || EqualNoCase(p.name, one);
            if (!found) return ERROR_UNKNOWN_PORT;
        }
        start = cut + 1;
    }
    return ERROR_SUCCESS;
}

Blob DefaultDevMode(std::u16string_view printerName) {
    DEVMODEW dm{};
    // The name is cut to CCHDEVICENAME - 1 characters; the zero-initialised struct supplies the
    // terminator.
    size_t n = std::min<size_t>(printerName.size(), CCHDEVICENAME - 1);
    std::memcpy(dm.dmDeviceName, printerName.data(), n * sizeof(WCHAR));
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmDriverVersion = 0x0100;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLOR | DM_DUPLEX | DM_ICMMETHOD | DM_ICMINTENT;
    dm.printer.dmOrientation = DMORIENT_PORTRAIT;
    dm.printer.dmPaperSize = DMPAPER_A4;
    dm.printer.dmScale = 100;
    dm.printer.dmCopies = 1;
    dm.printer.dmPrintQuality = 600;
    dm.dmColor = DMCOLOR_COLOR;
    dm.dmDuplex = 1;
    dm.dmYResolution = 600;
    // Three characters copy "A4" with its terminating zero.
    std::memcpy(dm.dmFormName, u"A4", 3 * sizeof(WCHAR));
    dm.dmICMMethod = DMICMMETHOD_SYSTEM;
    dm.dmICMIntent = 1;
    Blob out(sizeof dm);
    std::memcpy(out.data(), &dm, sizeof dm);
    return out;
}

Blob DefaultSecurity() {
    // A self-relative descriptor with no owner, group or lists: everyone may print.
    return Blob{1, 0, 0x04, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

DWORD AddPrinter(Printer p, bool makeDefault) {
    // The name is checked before the transaction starts; everything that reads state happens
    // inside it.
    if (!ValidPrinterName(p.name, p.attributes)) return ERROR_INVALID_PRINTER_NAME;
    Db::Transaction tx(State());
    if (FindPrinter(p.name)) return ERROR_PRINTER_ALREADY_EXISTS;
    if (DWORD rc = CheckShareName(p, u"")) return rc;
    if (!FindDriver(NativeEnvironment(), p.driver)) return ERROR_UNKNOWN_PRINTER_DRIVER;
    if (DWORD rc = CheckPorts(p.port)) return rc;
    // Empty fields get defaults: processor "winprint", datatype "RAW", a generated DEVMODE and the
    // default descriptor.
    if (p.printProcessor.empty()) p.printProcessor = u"winprint";
    if (p.datatype.empty()) p.datatype = u"RAW";
    if (p.devMode.empty()) p.devMode = DefaultDevMode(p.name);
    if (p.security.empty()) p.security = DefaultSecurity();
    p.attributes |= PRINTER_ATTRIBUTE_LOCAL;
    if (p.attributes & PRINTER_ATTRIBUTE_DEFAULT) makeDefault = true;
    WritePrinterValues(p);
    WriteUserEntries(p);
    // The first printer on a machine without a default becomes the default, as does one asked for
    // by flag or by the DEFAULT attribute.
    if (makeDefault || DefaultPrinter().empty()) SetDefault(p);
    tx.Commit();
    Journal("spooler", "add printer \"" + U8(p.name) + "\" driver=\"" + U8(p.driver) + "\" port=\"" + U8(p.port) + "\"");
    return ERROR_SUCCESS;
}

DWORD UpdatePrinter(const std::u16string& oldName, const Printer& p) {
    Db::Transaction tx(State());
    if (!FindPrinter(oldName)) return ERROR_INVALID_PRINTER_NAME;
    bool renamed = oldName != p.name;
    if (renamed) {
        if (!ValidPrinterName(p.name, p.attributes)) return ERROR_INVALID_PRINTER_NAME;
        // A change of case only skips the existence check, since FindPrinter would find the
        // printer itself.
        if (!EqualNoCase(oldName, p.name) && FindPrinter(p.name)) return ERROR_PRINTER_ALREADY_EXISTS;
    }
    if (DWORD rc = CheckShareName(p, oldName)) return rc;
    if (!FindDriver(NativeEnvironment(), p.driver)) return ERROR_UNKNOWN_PRINTER_DRIVER;
    if (DWORD rc = CheckPorts(p.port)) return rc;
    // Taken before any key moves, since the default entry still names the old printer.
    bool wasDefault = EqualNoCase(DefaultPrinter(), oldName);
    if (renamed) {
        // Move the key with everything below it (printer data included).
        std::u16string from = PrinterKey(oldName), to = PrinterKey(p.name);
        std::vector<std::pair<std::u16string, std::u16string>> keys{{from, to}};
        if (!EqualNoCase(from, to)) {
            // Copies breadth-first by index, not by iterator, because subkeys are appended to
            // `keys` while it is walked; each pair holds a source and its destination path.
            for (size_t i = 0; i < keys.size(); ++i) {
                for (const auto& v : reg::Values(HKEY_LOCAL_MACHINE, keys[i].first))
                    reg::Put(HKEY_LOCAL_MACHINE, keys[i].second, v.name, v.type, v.data);
                reg::CreateKey(HKEY_LOCAL_MACHINE, keys[i].second);
                for (const auto& sub : reg::SubKeys(HKEY_LOCAL_MACHINE, keys[i].first))
                    keys.emplace_back(keys[i].first + u"\\" + sub, keys[i].second + u"\\" + sub);
            }
            reg::DeleteTree(HKEY_LOCAL_MACHINE, from);
        } else {
            // From and to name the same key case-insensitively, so copying would write onto
            // itself; the key is deleted and WritePrinterValues creates it again under the new
            // spelling.
            reg::DeleteTree(HKEY_LOCAL_MACHINE, from);  // a change of case only: rewritten below
        }
        RemoveUserEntries(oldName);
        // The job row follows the printer to its new name.
        State().Run("UPDATE spooler_jobs SET printer = ? WHERE printer = ?", JobsKey(p.name), JobsKey(oldName));
    }
    WritePrinterValues(p);
    WriteUserEntries(p);
    // A renamed default printer gets a new device entry naming its new name and port.
    if (wasDefault || (p.attributes & PRINTER_ATTRIBUTE_DEFAULT)) SetDefault(p);
    tx.Commit();
    Journal("spooler", "set printer \"" + U8(p.name) + "\"");
    return ERROR_SUCCESS;
}

DWORD DeletePrinter(std::u16string_view name) {
    Db::Transaction tx(State());
    auto p = FindPrinter(name);
    if (!p) return ERROR_INVALID_PRINTER_NAME;
    bool wasDefault = EqualNoCase(DefaultPrinter(), p->name);
    reg::DeleteTree(HKEY_LOCAL_MACHINE, PrinterKey(p->name));
    RemoveUserEntries(p->name);
    State().Run("DELETE FROM spooler_jobs WHERE printer = ?", JobsKey(p->name));
    // The default passes to the first remaining printer in enumeration order, or is cleared when
    // none remain.
    if (wasDefault) {
        auto rest = Printers();
        if (rest.empty()) {
            ClearDefault();
        } else {
            SetDefault(rest.front());
        }
    }
    tx.Commit();
    Journal("spooler", "delete printer \"" + U8(p->name) + "\"");
    return ERROR_SUCCESS;
}

std::u16string DefaultPrinter() {
    WCHAR buf[520] = {};
    // The entry looks like "Laser,winspool,LPT1:", and the text before the first comma, "Laser",
    // is the name; with no entry the result is "".
    DWORD n = GetProfileStringW(u"windows", u"device", u"", buf, 520);
    std::u16string entry(buf, n);
    return entry.substr(0, entry.find(u','));
}

void SetDefault(const Printer& p) { WriteProfileStringW(u"windows", u"Device", DeviceEntry(p).c_str()); }

// A null value removes the device entry from the profile section.
void ClearDefault() { WriteProfileStringW(u"windows", u"Device", nullptr); }

// ---- connections and the network's printers ----------------------------------------

std::vector<std::u16string> Connections() {
    std::vector<std::u16string> out;
    for (auto key : reg::SubKeys(HKEY_CURRENT_USER, kConnectionsKey)) {
        for (auto& c : key)
            if (c == u',') c = u'\\';
        out.push_back(key);
    }
    return out;
}

// Only a printer found on the simulated network can be connected; the key uses the server as the
// network spells it, so "\\srv\p" is stored as ",,srv,p".
bool AddConnection(std::u16string_view name) {
    auto r = FindRemotePrinter(name);
    if (!r) return false;
    std::u16string key = r->server + u"\\" + r->share;
    for (auto& c : key)
        if (c == u'\\') c = u',';
    std::u16string path = std::u16string(kConnectionsKey) + u"\\" + key;
    reg::Put(HKEY_CURRENT_USER, path, u"Server", REG_SZ, reg::Sz(r->server));
    reg::Put(HKEY_CURRENT_USER, path, u"Provider", REG_SZ, reg::Sz(u"win32spl.dll"));
    Journal("spooler", "add connection \"" + U8(r->server + u"\\" + r->share) + "\"");
    return true;
}

bool DeleteConnection(std::u16string_view name) {
    for (const auto& c : Connections()) {
        // The first case-insensitive match is removed; false when the user has no such connection.
        if (!EqualNoCase(c, name)) continue;
        std::u16string key = c;
        for (auto& ch : key)
            if (ch == u'\\') ch = u',';
        reg::DeleteTree(HKEY_CURRENT_USER, std::u16string(kConnectionsKey) + u"\\" + key);
        Journal("spooler", "delete connection \"" + U8(c) + "\"");
        return true;
    }
    return false;
}

std::vector<RemotePrinter> RemotePrinters(std::u16string_view server) {
    std::vector<RemotePrinter> out;
    std::u16string s(server);
    while (!s.empty() && s[0] == u'\\') s.erase(0, 1);
    if (s.empty()) return out;
    std::u16string proper = u"\\\\" + s;
    for (const auto& srv : net::Servers())
        if (EqualNoCase(srv.name, s) || EqualNoCase(srv.name, proper)) proper = u"\\\\" + srv.name;
    auto shares = net::Shares(u"\\\\" + s);
    if (!shares) return out;
    for (const auto& sh : *shares)
        if ((sh.type & 0xFF) == STYPE_PRINTQ) out.push_back({proper, sh.name, sh.remark});
    return out;
}

std::optional<RemotePrinter> FindRemotePrinter(std::u16string_view name) {
    // Needs at least "\\" plus server, backslash and share; `server` keeps its leading
    // backslashes.
    if (name.size() < 5 || name.substr(0, 2) != u"\\\\") return std::nullopt;
    size_t cut = name.find(u'\\', 2);
    if (cut == std::u16string_view::npos) return std::nullopt;
    std::u16string_view server = name.substr(0, cut), share = name.substr(cut + 1);
    // A share of this computer is not a network printer, so it is never returned here.
    if (net::IsThisComputer(server)) return std::nullopt;
    for (auto& r : RemotePrinters(server))
        if (EqualNoCase(r.share, share)) return r;
    return std::nullopt;
}

// ---- ports and monitors --------------------------------------------------------------

std::u16string TcpPortKey(std::u16string_view port) {
    return Print(u"Monitors\\" + std::u16string(kTcpMonitor) + u"\\Ports\\" + std::u16string(port));
}

std::vector<Monitor> Monitors() {
    // Cached against the Monitors key's stamp; each monitor carries its Driver value, "" when it
    // has none.
    return g_monitorCache.Get({reg::Stamp(HKEY_LOCAL_MACHINE, Print(u"Monitors"))}, 0, [] {
        std::vector<Monitor> out;
        for (const auto& name : reg::SubKeys(HKEY_LOCAL_MACHINE, Print(u"Monitors")))
            out.push_back({name, Values(HKEY_LOCAL_MACHINE, Print(u"Monitors\\" + name)).Str(u"Driver")});
        return out;
    });
}

std::optional<Monitor> FindMonitor(std::u16string_view name) {
    for (auto& m : Monitors())
        if (EqualNoCase(m.name, name)) return m;
    return std::nullopt;
}

std::vector<Port> Ports() {
    // Two stamps, so adding a local port or any monitor port drops the cached list.
    const std::vector<std::uint64_t> stamps{reg::Stamp(HKEY_LOCAL_MACHINE, kLocalPortsKey),
                                            reg::Stamp(HKEY_LOCAL_MACHINE, Print(u"Monitors"))};
    return g_portCache.Get(stamps, 0, [] {
        std::vector<Port> out;
        // Local ports are the value names of the Ports key, not subkeys of a monitor.
        for (const auto& v : reg::Values(HKEY_LOCAL_MACHINE, kLocalPortsKey))
            out.push_back({v.name, kLocalMonitor, u"Local Port", PORT_TYPE_WRITE | PORT_TYPE_READ});
        for (const auto& m : Monitors()) {
            // The local monitor's ports were listed from the Ports key above, so its monitor key
            // is skipped.
            if (EqualNoCase(m.name, kLocalMonitor)) continue;
            std::u16string base = Print(u"Monitors\\" + m.name + u"\\Ports");
            bool tcp = EqualNoCase(m.name, kTcpMonitor);
            for (const auto& port : reg::SubKeys(HKEY_LOCAL_MACHINE, base)) {
                std::u16string description = Values(HKEY_LOCAL_MACHINE, base + u"\\" + port).Str(u"Description");
                // A port without a Description shows the TCP monitor's name for TCP ports and its
                // own monitor's name otherwise.
                if (description.empty()) description = tcp ? std::u16string(kTcpMonitor) : m.name;
                out.push_back({port, m.name, description, PORT_TYPE_WRITE | PORT_TYPE_READ});
            }
        }
        return out;
    });
}

std::optional<Port> FindPort(std::u16string_view name) {
    for (auto& p : Ports())
        if (EqualNoCase(p.name, name)) return p;
    return std::nullopt;
}

bool CreatePort(std::u16string_view monitor, std::u16string_view name) {
    LSTATUS rc;
    // A local port is an empty REG_SZ value named after the port; other monitors' ports are
    // subkeys below their monitor.
    if (EqualNoCase(monitor, kLocalMonitor)) {
        rc = reg::Put(HKEY_LOCAL_MACHINE, kLocalPortsKey, name, REG_SZ, reg::Sz(u""));
    } else {
        rc = reg::CreateKey(HKEY_LOCAL_MACHINE, Print(u"Monitors\\" + std::u16string(monitor) + u"\\Ports\\" +
                                                       std::u16string(name)));
    }
    if (rc == ERROR_SUCCESS) Journal("spooler", "add port \"" + U8(name) + "\" monitor=\"" + U8(monitor) + "\"");
    return rc == ERROR_SUCCESS;
}

bool RemovePort(const Port& port) {
    LSTATUS rc;
    if (EqualNoCase(port.monitor, kLocalMonitor)) {
        rc = reg::DeleteValue(HKEY_LOCAL_MACHINE, kLocalPortsKey, port.name);
    } else {
        rc = reg::DeleteTree(HKEY_LOCAL_MACHINE, Print(u"Monitors\\" + port.monitor + u"\\Ports\\" + port.name));
    }
    // Journaled only when the registry change succeeded.
    if (rc == ERROR_SUCCESS) Journal("spooler", "delete port \"" + U8(port.name) + "\"");
    return rc == ERROR_SUCCESS;
}
DWORD SetQueuedJobs(std::u16string_view name, DWORD jobs) {
    Db::Transaction tx(State());
    auto p = FindPrinter(name);
    if (!p) return ERROR_INVALID_PRINTER_NAME;
    // Zero deletes the row instead of storing 0, so ReadPrinter finds no row; the row is keyed by
    // the stored name, not by the spelling passed in.
    if (jobs == 0) {
        State().Run("DELETE FROM spooler_jobs WHERE printer = ?", JobsKey(p->name));
    } else {
        State().Run("INSERT OR REPLACE INTO spooler_jobs(printer, jobs) VALUES(?, ?)", JobsKey(p->name),
                    static_cast<std::int64_t>(jobs));
    }
    tx.Commit();
    return ERROR_SUCCESS;
}

// ---- injected refusals ---------------------------------------------------------------

namespace {
// The third script adds `skip` to the table the first creates, so it must stay after it.
SchemaRegistrar g_schema("spooler", {R"sql(
    CREATE TABLE spooler_injections(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        kind TEXT NOT NULL,
        name TEXT NOT NULL COLLATE NOCASE,
        value TEXT NOT NULL,
        remaining INTEGER NOT NULL);
)sql",
                                      R"sql(
    CREATE TABLE spooler_jobs(
        printer TEXT PRIMARY KEY COLLATE NOCASE,
        jobs INTEGER NOT NULL);
)sql",
                                      R"sql(
    ALTER TABLE spooler_injections ADD COLUMN skip INTEGER NOT NULL DEFAULT 0;
)sql"});
}  // namespace

std::optional<std::string> TakeInjection(const char* kind, std::u16string_view name) {
    Db::Transaction tx(State());
    for (const auto& row :
         State().Query("SELECT id, name, value, remaining, skip FROM spooler_injections WHERE kind = ? ORDER BY id",
                       kind)) {
        std::u16string pattern = row[1].Text16();
        // A pattern matches when it is "*", equals the name case-insensitively, or ends in "*" and
        // the name starts with the rest: "Laser*" matches "LaserJet" but not "Las".
        bool match = pattern == u"*" || EqualNoCase(pattern, name) ||
                     (pattern.size() > 1 && pattern.back() == u'*' &&
                      EqualNoCase(name.substr(0, pattern.size() - 1), std::u16string_view(pattern).substr(0, pattern.size() - 1)));
        if (!match) continue;
        // Only the first matching row in id order decides; while its skip count is positive the
        // call passes and the count drops by one.
        if (row[4].Int() > 0) {
            // The refusal applies only after this many matching calls pass.
            State().Run("UPDATE spooler_injections SET skip = skip - 1 WHERE id = ?", row[0].Int());
            tx.Commit();
            return std::nullopt;
        }
        std::int64_t remaining = row[3].Int();
        // One remaining use deletes the row, more decrements it, and zero or less leaves it in
        // place, so such a refusal never runs out.
        if (remaining == 1) {
            State().Run("DELETE FROM spooler_injections WHERE id = ?", row[0].Int());
        } else if (remaining > 1) {
            State().Run("UPDATE spooler_injections SET remaining = remaining - 1 WHERE id = ?", row[0].Int());
        }
        tx.Commit();
        return row[2].Text();
    }
    return std::nullopt;
}

// `count` becomes the remaining uses, so a count of zero or less never expires; the name may end
// in "*" as TakeInjection allows.
void Inject(const std::string& kind, const std::string& name, const std::string& value, int count, int skip) {
    State().Run("INSERT INTO spooler_injections(kind, name, value, remaining, skip) VALUES(?, ?, ?, ?, ?)", kind, name,
                value, count, skip);
}

void ClearInjections() { State().Run("DELETE FROM spooler_injections"); }

// ---- a fresh machine's driver folders -------------------------------------------------

namespace {
void SeedFolders(Machine& m) {
    reg::UsingMachine use(m);
    std::string sys = m.Ini().Get("Folders", "System");
    // The System folder setting, e.g. "C:\Windows\System32", needs drive, colon and backslash;
    // those three characters are dropped and the rest is joined below the C drive root.
    if (sys.size() < 3) return;
    std::filesystem::path root = m.DriveRoot(u'C');
    std::string rel = sys.substr(3);
    for (auto& c : rel)
        if (c == '\\') c = '/';
    std::filesystem::path drivers = root / rel / "spool" / "drivers";
    for (const auto& env : reg::SubKeys(HKEY_LOCAL_MACHINE, Print(u"Environments"))) {
        std::u16string dir = DirOf(env, Values(HKEY_LOCAL_MACHINE, Print(u"Environments\\" + env)));
        // Folder creation errors are collected in `ec` and ignored, so an existing folder or a
        // failure does not stop seeding.
        std::error_code ec;
        std::filesystem::create_directories(drivers / U8(dir), ec);
        for (const auto& v : reg::SubKeys(HKEY_LOCAL_MACHINE, Print(u"Environments\\" + env + u"\\Drivers")))
            if (v.size() > 8) std::filesystem::create_directories(drivers / U8(dir) / U8(v.substr(8)), ec);
    }
}
SeederRegistrar g_folders(150, "spooler folders", SeedFolders);
}  // namespace

}  // namespace host::spooler
