// The service manager's model: configuration from the registry, run state
// in state.db, transitions on the virtual clock.
#include "host/services/services.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/kernel/process.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "host/system/reboot.h"

namespace host::services {
namespace {

// Models service control on a simulated machine: each service's configuration is read from the
// registry's Services key, and its run state is a row in the machine's state database. State is
// worked out when asked, by comparing a row's due time with the wall clock, so no timer moves a
// service from pending to its target. Start and Stop write rows inside a transaction, committed
// only on success, and add or remove the service's program in the process list. Per-service delay,
// hold and refuse-stop settings sit in the same rows, and Reboot clears every row's run state back
// to the start-up state.
constexpr char16_t kServicesKey[] = u"SYSTEM\\CurrentControlSet\\Services";
constexpr std::uint64_t kDefaultDelayMs = 2000;

// One row per service whose state has been changed since the last restart;
// without a row (or with a null target) a service is in its start-up state.
//   target   1 stopped or 4 running: where the service is or is going
//   pending  0, or 2 / 3 while starting / stopping
//   due_ms   the real wall time at which the pending state ends
//   delay_ms the virtual time a transition takes (null: machine.ini [Services] Delay)
//   held     1: a transition stays pending whatever its due time, until the
//            hold is lifted (`machine service set NAME --hold no`), which ends it
SchemaRegistrar g_schema("services", {R"sql(
    CREATE TABLE services(
        name TEXT PRIMARY KEY COLLATE NOCASE,
        target INTEGER,
        pending INTEGER NOT NULL DEFAULT 0,
        due_ms INTEGER NOT NULL DEFAULT 0,
        delay_ms INTEGER,
        refuse_stop INTEGER NOT NULL DEFAULT 0);
)sql", R"sql(
    ALTER TABLE services ADD COLUMN held INTEGER NOT NULL DEFAULT 0;
)sql"});

std::u16string KeyPath(std::u16string_view name) { return std::u16string(kServicesKey) + u"\\" + std::u16string(name); }

struct Config {
    std::u16string name, display, imagePath;
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD start = SERVICE_DEMAND_START;
    std::vector<std::u16string> dependOn;
};

// The configuration under a service's key, named as the key is spelt.
Config ReadConfig(const std::u16string& key) {
    Config c;
    c.name = key;
    // Value names match without regard to case; when a name appears twice, the later value wins.
    for (const auto& v : reg::Values(HKEY_LOCAL_MACHINE, KeyPath(key))) {
        auto dword = [&] {
            DWORD d = 0;
            // Data shorter than four bytes reads as 0 rather than running past the buffer.
            if (v.data.size() >= 4) std::memcpy(&d, v.data.data(), 4);
            return d;
        };
        if (EqualNoCase(v.name, u"DisplayName")) c.display = reg::TextOf(v.data);
        else if (EqualNoCase(v.name, u"ImagePath")) c.imagePath = reg::TextOf(v.data);
        else if (EqualNoCase(v.name, u"Type")) c.type = dword();
        else if (EqualNoCase(v.name, u"Start")) c.start = dword();
        else if (EqualNoCase(v.name, u"DependOnService")) c.dependOn = reg::ItemsOf(v.data);
    }
    // A service without a DisplayName shows its key name.
    if (c.display.empty()) c.display = c.name;
    return c;
}

// Every service's configuration in the order of the keys, read again once
// anything under the Services key has changed (here or in another process).
reg::StampedCache<int, std::vector<Config>> g_configs;
// Dropping the cache on reset makes the next LoadAll read the registry again.
ResetRegistrar g_reset([] { g_configs.Forget(); });

std::vector<Config> LoadAll() {
    // The registry stamp of the Services key decides whether the cached list is still good; the
    // int key is always 0 because there is only one list.
    return g_configs.Get({reg::Stamp(HKEY_LOCAL_MACHINE, kServicesKey)}, 0, [] {
        std::vector<Config> out;
        for (const auto& key : reg::SubKeys(HKEY_LOCAL_MACHINE, kServicesKey)) out.push_back(ReadConfig(key));
        return out;
    });
}

// Case-insensitive scan in key order; the first match wins.
std::optional<Config> LoadConfig(std::u16string_view name) {
    for (auto& c : LoadAll())
        if (EqualNoCase(c.name, name)) return std::move(c);
    return std::nullopt;
}

bool DependsOn(const Config& c, std::u16string_view other) {
    for (const auto& d : c.dependOn)
        if (EqualNoCase(d, other)) return true;
    return false;
}

std::u16string Expand(const std::u16string& text) {
    WCHAR buf[2048];
    DWORD n = ExpandEnvironmentStringsW(text.c_str(), buf, 2048);
    // When expansion fails (0) or needs more than the buffer holds, the text is returned
    // unexpanded.
    return n > 0 && n <= 2048 ? std::u16string(buf) : text;
}

// The program a running service shows in the process list.
std::u16string ProgramOf(const Config& c) {
    // The own-process bit is tested first, so a type with both bits set counts as its own process.
    if (c.type & SERVICE_WIN32_OWN_PROCESS) {
        std::u16string path = Expand(c.imagePath);
        std::u16string first;
        // A quoted path runs to the closing quote, so `"C:\Program Files\x\svc.exe" -a` gives
        // svc.exe; an unquoted path ends at the first space, so `C:\Windows\spoolsv.exe -k` gives
        // spoolsv.exe. The last `\` or `/` then cuts off the directory.
        if (!path.empty() && path[0] == u'"') {
            size_t close = path.find(u'"', 1);
            first = path.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
        } else {
            first = path.substr(0, path.find(u' '));
        }
        size_t cut = first.find_last_of(u"\\/");
        return cut == std::u16string::npos ? first : first.substr(cut + 1);
    }
    if (c.type & SERVICE_WIN32_SHARE_PROCESS) return u"svchost.exe";
    return u"";
}

// An in-memory copy of one services row; an empty target means there is no row or its target is
// null, so the service is in its start-up state.
struct Run {
    std::optional<DWORD> target;
    DWORD pending = 0;
    std::int64_t dueMs = 0;
    std::optional<std::uint64_t> delayMs;
    bool refuseStop = false;
    bool held = false;
};

Db& State() { return Machine::Current().State(); }

// The services' rows as last read, by name as asked, kept beside the
// connection while its generation stays (nobody else has committed); this
// connection's own writes empty them.
struct Runs {
    std::uint64_t generation = 0;
    std::unordered_map<std::u16string, Run> byName;
};

Run LoadRun(std::u16string_view name) {
    Db& db = State();
    Db::Held hold(db);
    Runs& runs = db.Kept<Runs>();
    const std::uint64_t generation = db.Generation();
    // A changed generation means another connection has committed, so every kept row may be stale.
    if (runs.generation != generation) {
        runs.byName.clear();
        runs.generation = generation;
    }
    // The cache is keyed by the name as spelt, while the SQL match ignores case, so two spellings
    // of one service give two entries holding the same row.
    std::u16string key(name);
    if (auto it = runs.byName.find(key); it != runs.byName.end()) return it->second;
    Run r;
    auto row = db.QueryOne("SELECT target, pending, due_ms, delay_ms, refuse_stop, held FROM services WHERE name = ?", key);
    if (row) {
        if (!(*row)[0].IsNull()) r.target = static_cast<DWORD>((*row)[0].Int());
        r.pending = static_cast<DWORD>((*row)[1].Int());
        r.dueMs = (*row)[2].Int();
        if (!(*row)[3].IsNull()) r.delayMs = static_cast<std::uint64_t>((*row)[3].Int());
        r.refuseStop = (*row)[4].Int() != 0;
        r.held = (*row)[5].Int() != 0;
    }
    // A missing row is cached too, as a default Run, so repeated lookups of untouched services
    // skip the query.
    runs.byName.emplace(std::move(key), r);
    return r;
}

// Runs `sql` over the services' rows.
template <class... Args>
void WriteRuns(const char* sql, const Args&... args) {
    Db& db = State();
    Db::Held hold(db);
    db.Run(sql, args...);
    // The kept rows are cleared so the next LoadRun reads back what was just written.
    db.Kept<Runs>().byName.clear();
}

void SaveRun(std::u16string_view name, DWORD target, DWORD pending, std::int64_t dueMs) {
    // The upsert touches only target, pending and due_ms, so delay, refuse-stop and hold settings
    // survive a start or stop.
    WriteRuns(
        "INSERT INTO services(name, target, pending, due_ms) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(name) DO UPDATE SET target = excluded.target, pending = excluded.pending, due_ms = excluded.due_ms",
        std::u16string(name), target, pending, dueMs);
}

std::uint64_t DelayOf(const Run& r) {
    // The order of precedence is the per-service delay, then machine.ini [Services] Delay, then
    // 2000 virtual ms.
    if (r.delayMs) return *r.delayMs;
    return static_cast<std::uint64_t>(
        Machine::Current().Ini().GetInt("Services", "Delay", static_cast<long long>(kDefaultDelayMs)));
}

// Running after a restart: automatic services and what they depend on.
bool BootRunning(const Config& c, const std::vector<Config>& all, int depth = 0) {
    if (c.start == SERVICE_DISABLED) return false;
    // Boot, system and auto start (0 to 2) run; a demand-start service runs only if some service
    // depending on it runs after boot. For example, auto A depending on demand B makes B run. The
    // depth cap of 16 ends loops in the dependency lists.
    if (c.start <= SERVICE_AUTO_START) return true;
    if (depth > 16) return false;
    for (const auto& other : all)
        if (DependsOn(other, c.name) && BootRunning(other, all, depth + 1)) return true;
    return false;
}

DWORD StateNow(const Config& c, const Run& r, const std::vector<Config>* all) {
    // Without a run row the answer comes from the configuration; passing `all` avoids reloading it
    // for the dependency walk.
    if (!r.target) {
        if (c.start == SERVICE_DISABLED) return SERVICE_STOPPED;
        if (c.start <= SERVICE_AUTO_START) return SERVICE_RUNNING;
        if (all) return BootRunning(c, *all) ? SERVICE_RUNNING : SERVICE_STOPPED;
        return BootRunning(c, LoadAll()) ? SERVICE_RUNNING : SERVICE_STOPPED;
    }
    // A held transition reports its pending state however long past due_ms it is.
    if (r.pending && r.held) {
        // Each look at a held transition is journalled: a test that holds
        // one sees who looked, and when, before it lifts the hold.
        Journal("service-held", std::string(r.pending == SERVICE_STOP_PENDING ? "stop-pending " : "start-pending ") +
                                    U8(c.name));
        return r.pending;
    }
    // Once the due time has passed, the target is reported, and the row keeps its pending value
    // until it is written again.
    if (r.pending && clock::RealNowMs() < r.dueMs) return r.pending;
    return *r.target;
}

DWORD StateNow(const Config& c) { return StateNow(c, LoadRun(c.name), nullptr); }

DWORD PidOf(const Config& c, DWORD state) {
    // Only the process name links a service to a pid, so a shared service reports the first
    // svchost.exe listed, whichever one that is.
    if (state == SERVICE_STOPPED) return 0;
    std::u16string program = ProgramOf(c);
    if (program.empty()) return 0;
    for (const auto& p : ListProcesses())
        if (EqualNoCase(p.name, program)) return p.pid;
    return 0;
}

ServiceInfo InfoOf(const Config& c, const std::vector<Config>& all) {
    ServiceInfo i;
    i.name = c.name;
    i.display = c.display;
    i.type = c.type;
    i.start = c.start;
    i.imagePath = Expand(c.imagePath);
    i.dependOn = c.dependOn;
    Run r = LoadRun(c.name);
    i.state = StateNow(c, r, &all);
    i.pid = PidOf(c, i.state);
    i.delayMs = DelayOf(r);
    i.refuseStop = r.refuseStop;
    i.program = ProgramOf(c);
    return i;
}

void ShowProgram(const Config& c, bool running) {
    // Only own-process services get their own entry in the list; shared ones leave svchost.exe
    // alone.
    if (!(c.type & SERVICE_WIN32_OWN_PROCESS)) return;
    std::u16string program = ProgramOf(c);
    if (program.empty()) return;
    bool listed = false;
    // This check compares names case-sensitively, unlike PidOf.
    for (const auto& p : ListProcesses()) listed = listed || p.name == program;
    if (running && !listed) AddSimulatedProcess(program);
    if (!running && listed) RemoveSimulatedProcess(program);
}

// Starts `c` after what it depends on; `due` receives the moment it runs.
DWORD StartImpl(const Config& c, std::int64_t& due, int depth) {
    // More than 16 levels of nested dependencies counts as a circle.
    if (depth > 16) return ERROR_CIRCULAR_DEPENDENCY;
    if (c.start == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
    Run r = LoadRun(c.name);
    DWORD state = StateNow(c, r, nullptr);
    if (state == SERVICE_RUNNING || state == SERVICE_START_PENDING) {
        // An already starting service hands its own due time to the caller, so a dependant that
        // starts later becomes ready only after it.
        due = r.pending == SERVICE_START_PENDING ? r.dueMs : clock::RealNowMs();
        return ERROR_SERVICE_ALREADY_RUNNING;
    }
    // A stop-pending service can be neither started nor counted as running.
    if (state != SERVICE_STOPPED) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    std::int64_t ready = clock::RealNowMs();
    for (const auto& name : c.dependOn) {
        auto dep = LoadConfig(name);
        if (!dep) return ERROR_SERVICE_DEPENDENCY_DELETED;
        std::int64_t depDue = 0;
        DWORD rc = StartImpl(*dep, depDue, depth + 1);
        if (rc != ERROR_SUCCESS && rc != ERROR_SERVICE_ALREADY_RUNNING) return ERROR_SERVICE_DEPENDENCY_FAIL;
        // The service's own delay begins when its last dependency is due; dependencies already
        // running count as ready now.
        ready = std::max(ready, depDue);
    }
    // The virtual delay is turned into real milliseconds and rounded to the nearest by +0.5; for
    // example, 1000.6 becomes 1001.
    due = ready + static_cast<std::int64_t>(clock::RealMsFor(DelayOf(r)) + 0.5);
    SaveRun(c.name, SERVICE_RUNNING, SERVICE_START_PENDING, due);
    // The program appears at once, while the state stays start-pending until due.
    ShowProgram(c, true);
    Journal("service", "start " + U8(c.name));
    return ERROR_SUCCESS;
}

std::vector<std::u16string> DependantsOf(std::u16string_view name, const std::vector<Config>& all) {
    std::vector<std::u16string> out;
    // Each dependant is added after its own dependants, so the deepest come first and the direct
    // ones last. For example, C depending on B, which depends on A, gives {C, B} for A. Duplicates
    // reached by several paths are kept once.
    std::function<void(std::u16string_view, int)> walk = [&](std::u16string_view n, int depth) {
        if (depth > 16) return;
        for (const auto& c : all) {
            if (!DependsOn(c, n)) continue;
            walk(c.name, depth + 1);
            bool seen = false;
            for (const auto& o : out) seen = seen || EqualNoCase(o, c.name);
            if (!seen) out.push_back(c.name);
        }
    };
    walk(name, 0);
    return out;
}

}  // namespace

std::u16string Resolve(std::u16string_view nameOrDisplay) {
    // A key name is tried before display names, so a display name equal to another service's key
    // resolves to that key.
    if (auto c = LoadConfig(nameOrDisplay)) return c->name;
    for (const auto& c : LoadAll())
        if (EqualNoCase(c.display, nameOrDisplay)) return c.name;
    return u"";
}

bool Describe(std::u16string_view name, ServiceInfo& out) {
    auto c = LoadConfig(name);
    if (!c) return false;
    out = InfoOf(*c, LoadAll());
    return true;
}

std::vector<ServiceInfo> All() {
    std::vector<ServiceInfo> out;
    auto all = LoadAll();
    // The configurations are loaded once and shared by every InfoOf call.
    for (const auto& c : all) out.push_back(InfoOf(c, all));
    return out;
}

DWORD StateOf(std::u16string_view name) {
    auto c = LoadConfig(name);
    // A service missing from the registry reports as stopped.
    return c ? StateNow(*c) : SERVICE_STOPPED;
}

// Pending states count as not running.
bool IsRunning(std::u16string_view name) { return StateOf(name) == SERVICE_RUNNING; }

std::vector<std::u16string> Dependants(std::u16string_view name) { return DependantsOf(name, LoadAll()); }

DWORD Start(std::u16string_view name) {
    auto c = LoadConfig(name);
    if (!c) return ERROR_SERVICE_DOES_NOT_EXIST;
    // Every row written by StartImpl, dependencies included, is committed together, and only when
    // the whole start succeeds.
    Db::Transaction tx(State());
    std::int64_t due = 0;
    DWORD rc = StartImpl(*c, due, 0);
    if (rc == ERROR_SUCCESS) tx.Commit();
    return rc;
}

DWORD Stop(std::u16string_view name, bool withDependants) {
    auto c = LoadConfig(name);
    if (!c) return ERROR_SERVICE_DOES_NOT_EXIST;
    Db::Transaction tx(State());
    auto all = LoadAll();
    Run r = LoadRun(c->name);
    DWORD state = StateNow(*c, r, &all);
    if (state == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    // Only a fully running service can be stopped; start-pending and stop-pending both answer
    // 1061, as does a service set to refuse stop.
    if (state != SERVICE_RUNNING || r.refuseStop) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    std::vector<Config> active;
    for (const auto& d : DependantsOf(c->name, all)) {
        auto dc = LoadConfig(d);
        // Dependants already stopped are skipped, and a pending one still counts as active.
        if (dc && StateNow(*dc, LoadRun(dc->name), &all) != SERVICE_STOPPED) active.push_back(*dc);
    }
    if (!active.empty() && !withDependants) return ERROR_DEPENDENT_SERVICES_RUNNING;
    // The dependants stop one after another, deepest first; then the service.
    std::int64_t at = clock::RealNowMs();
    for (const auto& d : active) {
        Run dr = LoadRun(d.name);
        // A refusing dependant ends the stop with 1061, returning without a commit after rows may
        // already have been written for earlier dependants.
        if (dr.refuseStop) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        at += static_cast<std::int64_t>(clock::RealMsFor(DelayOf(dr)) + 0.5);
        SaveRun(d.name, SERVICE_STOPPED, SERVICE_STOP_PENDING, at);
        ShowProgram(d, false);
        Journal("service", "stop " + U8(d.name));
    }
    at += static_cast<std::int64_t>(clock::RealMsFor(DelayOf(r)) + 0.5);
    SaveRun(c->name, SERVICE_STOPPED, SERVICE_STOP_PENDING, at);
    ShowProgram(*c, false);
    Journal("service", "stop " + U8(c->name));
    tx.Commit();
    return ERROR_SUCCESS;
}

bool Add(const NewService& s) {
    Db::Transaction tx(State());
    std::u16string path = KeyPath(s.name);
    std::u16string image = s.imagePath;
    // An empty image path makes a shared svchost service; any given path makes it its own process.
    DWORD type = SERVICE_WIN32_SHARE_PROCESS;
    if (image.empty()) {
        image = u"%SystemRoot%\\System32\\svchost.exe -k netsvcs";
    } else {
        type = SERVICE_WIN32_OWN_PROCESS;
    }
    // && stops at the first failed write, and the service is then not given a run row.
    bool ok = reg::Put(HKEY_LOCAL_MACHINE, path, u"Type", REG_DWORD, reg::Dword(type)) == ERROR_SUCCESS &&
              reg::Put(HKEY_LOCAL_MACHINE, path, u"Start", REG_DWORD, reg::Dword(s.start)) == ERROR_SUCCESS &&
              reg::Put(HKEY_LOCAL_MACHINE, path, u"ErrorControl", REG_DWORD, reg::Dword(SERVICE_ERROR_NORMAL)) ==
                  ERROR_SUCCESS &&
              reg::Put(HKEY_LOCAL_MACHINE, path, u"ImagePath", REG_EXPAND_SZ, reg::Sz(image)) == ERROR_SUCCESS &&
              reg::Put(HKEY_LOCAL_MACHINE, path, u"DisplayName", REG_SZ,
                       reg::Sz(s.display.empty() ? s.name : s.display)) == ERROR_SUCCESS &&
              reg::Put(HKEY_LOCAL_MACHINE, path, u"ObjectName", REG_SZ, reg::Sz(u"LocalSystem")) == ERROR_SUCCESS;
    if (ok && !s.dependOn.empty())
        ok = reg::Put(HKEY_LOCAL_MACHINE, path, u"DependOnService", REG_MULTI_SZ, reg::MultiSz(s.dependOn)) ==
             ERROR_SUCCESS;
    // Deleting the value when no dependencies are given keeps a replaced service from keeping its
    // old dependencies.
    if (ok && s.dependOn.empty()) reg::DeleteValue(HKEY_LOCAL_MACHINE, path, u"DependOnService");
    if (!ok) return false;
    // Pending 0 puts the service straight into its requested state, with no transition.
    SaveRun(s.name, s.running ? SERVICE_RUNNING : SERVICE_STOPPED, 0, 0);
    // The configuration is read back from the registry so the process list follows the type that
    // was just written.
    if (auto c = LoadConfig(s.name)) ShowProgram(*c, s.running);
    tx.Commit();
    return true;
}

void SetDelay(std::u16string_view name, std::uint64_t virtualMs) {
    // The virtual delay is stored as a signed 64-bit integer, as the column is.
    WriteRuns("INSERT INTO services(name, delay_ms) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET delay_ms = excluded.delay_ms",
              std::u16string(name), static_cast<std::int64_t>(virtualMs));
}

void SetHold(std::u16string_view name, bool hold) {
    // A transition whose time is over has ended: a hold set afterwards holds
    // the next one, not that one again.
    const std::int64_t now = clock::RealNowMs();
    // `held` without `excluded.` is the stored value. Holding a row that was not held, with a due
    // time already past, clears pending so an old transition is not held again. Lifting a hold
    // pulls due_ms back to now at the latest, so a transition due at 5000 when lifted at 3000 ends
    // at 3000.
    WriteRuns("INSERT INTO services(name, held) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET held = excluded.held, "
              "pending = CASE WHEN excluded.held AND NOT held AND due_ms <= ? THEN 0 ELSE pending END, "
              "due_ms = CASE WHEN excluded.held THEN due_ms ELSE MIN(due_ms, ?) END",
              std::u16string(name), hold ? 1 : 0, now, now);
}

void SetRefuseStop(std::u16string_view name, bool refuse) {
    // Stop checks this flag for the service itself and for each dependant it would stop.
    WriteRuns(
        "INSERT INTO services(name, refuse_stop) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET refuse_stop = excluded.refuse_stop",
        std::u16string(name), refuse ? 1 : 0);
}

void Reboot() {
    Db::Transaction tx(State());
    // Delay, refuse-stop and hold settings stay, and every service returns to its start-up state
    // worked out from configuration.
    WriteRuns("UPDATE services SET target = NULL, pending = 0, due_ms = 0");
    auto all = LoadAll();
    // The process list is set to match the start-up state of each own-process service.
    for (const auto& c : all) ShowProgram(c, BootRunning(c, all));
    tx.Commit();
}

namespace {
// Reboot is registered under "services" so a machine reboot resets service state.
RebootRegistrar g_reboot(500, "services", [] { Reboot(); });
}  // namespace

}  // namespace host::services
