#include "host/machine/machine.h"

#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "host/base/clock.h"
#include "host/base/codepage.h"
#include "host/base/utf.h"

namespace host {
namespace fsys = std::filesystem;

namespace {

struct Registries {
    std::vector<std::pair<std::string, std::vector<std::string>>> schemas;
    struct SeederEntry {
        int order;
        std::string name;
        Seeder fn;
    };
    std::vector<SeederEntry> seeders;
    std::vector<ResetHook> resets;
};

Registries& Regs() {
    static Registries* r = new Registries;
    return *r;
}

std::mutex g_currentLock;
Machine* g_current = nullptr;

// The machine of this process becomes current: its ANSI code page becomes the
// one of the narrow text functions, and its state is closed when the process ends.
void BecomeCurrent(Machine* machine) {
    g_current = machine;
    SetNarrowCodePage(machine->AnsiCodePage());
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(CloseMachineState); });
}

const char* kCoreSchema = R"sql(
CREATE TABLE IF NOT EXISTS schema_versions(area TEXT PRIMARY KEY, version INTEGER NOT NULL);
)sql";

const std::vector<std::string> kJournalMigrations = {
    R"sql(CREATE TABLE journal(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        real_ms INTEGER NOT NULL,
        pid INTEGER NOT NULL,
        kind TEXT NOT NULL,
        text TEXT NOT NULL);)sql",
};
SchemaRegistrar g_journalSchema("journal", kJournalMigrations);

void Migrate(Db& db) {
    Db::Transaction tx(db);
    db.ExecScript(kCoreSchema);
    for (const auto& [area, migrations] : Regs().schemas) {
        auto row = db.QueryOne("SELECT version FROM schema_versions WHERE area = ?", area);
        std::int64_t version = row ? (*row)[0].Int() : 0;
        // A machine that a newer build brought further keeps its version: this
        // build adds nothing to it and records no lower one.
        if (version < 0 || static_cast<size_t>(version) >= migrations.size()) continue;
        for (size_t i = static_cast<size_t>(version); i < migrations.size(); ++i) db.ExecScript(migrations[i]);
        db.Run("INSERT OR REPLACE INTO schema_versions(area, version) VALUES(?, ?)", area,
               static_cast<std::int64_t>(migrations.size()));
    }
    tx.Commit();
}

bool LooksLikeMachine(const fsys::path& folder) { return fsys::exists(folder / "machine.ini"); }

// What a machine whose own files are lost or damaged needs.
constexpr const char* kInitAgain = "; run \"machine init\" to create the machine again";

// machine.ini, which must be text and map drive C:.
MachineIni LoadIni(const fsys::path& file) {
    const std::string name = file.string() + ": ";
    std::ifstream in(file, std::ios::binary);
    if (!in) throw MachineError(name + "the machine's identity cannot be read" + kInitAgain);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool replaced = false;
    Utf8ToUtf16(text, &replaced);
    if (replaced || text.find('\0') != std::string::npos) throw MachineError(name + "not a text file" + kInitAgain);
    MachineIni ini = MachineIni::Parse(text);
    if (ini.Get("Drives", "C").empty()) throw MachineError(name + "no folder for drive C: ([Drives] C)" + kInitAgain);
    // A code page the host cannot read files in would be taken as another one,
    // and texts of other scripts would come out garbled without a word.
    const std::string codePage = ini.Get("Windows", "AnsiCodePage");
    if (!codePage.empty() && codePage != "1252" && codePage != "65001")
        throw MachineError(name + "[Windows] AnsiCodePage=" + codePage +
                           " is a code page this machine cannot serve: it serves 1252 (Western European) and 65001 (UTF-8)");
    return ini;
}

// The machine's state.db, checked and brought to the current schema. A
// machine's state is made with the machine: without it the registry, services
// and spooler a fresh machine holds would be missing, so a missing or empty
// one is refused as a damaged one is.
std::unique_ptr<Db> OpenState(const fsys::path& file, bool fresh) {
    const std::string name = file.string();
    std::error_code ec;
    const auto size = fsys::file_size(file, ec);
    if (!fresh && (ec || size == 0))
        throw MachineError(name + ": the machine's state is " + (ec ? "missing" : "empty") + kInitAgain);
    std::string problem;
    bool seeded = true;
    try {
        auto db = fresh ? std::make_unique<Db>(name, Db::Making{}) : std::make_unique<Db>(name);
        if (!fresh) {
            const std::string check = db->QuickCheck();
            if (check != "ok") throw DbError(name, "damaged: " + check, "");
            seeded = db->QueryOne("SELECT 1 FROM sqlite_master WHERE name = 'schema_versions'").has_value();
        }
        if (seeded) {
            Migrate(*db);
            return db;
        }
    } catch (const DbError& e) {
        problem = e.Reason();
    }
    if (!seeded) throw MachineError(name + ": the machine's state is empty" + kInitAgain);
    throw MachineError(name + ": the machine's state cannot be used: " + problem);
}

}  // namespace

SchemaRegistrar::SchemaRegistrar(const char* area, std::vector<std::string> migrations) {
    Regs().schemas.emplace_back(area, std::move(migrations));
}

SeederRegistrar::SeederRegistrar(int order, const char* name, Seeder seeder) {
    Regs().seeders.push_back({order, name, seeder});
}

ResetRegistrar::ResetRegistrar(ResetHook hook) { Regs().resets.push_back(hook); }

Machine::Machine(const fsys::path& folder, bool fresh) : folder_(fsys::absolute(folder)) {
    ini_ = LoadIni(folder_ / "machine.ini");
    db_ = OpenState(folder_ / "state.db", fresh);
}

Machine::~Machine() = default;

void Machine::SaveIni() { ini_.Save(folder_ / "machine.ini"); }

fsys::path Machine::DefaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state) return fsys::path(state) / "host-machine";
    const char* home = std::getenv("HOME");
    return fsys::path(home && *home ? home : "/tmp") / ".local" / "state" / "host-machine";
}

Machine& Machine::Current() {
    std::lock_guard<std::mutex> guard(g_currentLock);
    if (!g_current) {
        const char* env = std::getenv("HOST_MACHINE");
        const bool named = env && *env;
        fsys::path folder = named ? fsys::path(env) : DefaultFolder();
        // A folder named for the machine must hold one (a mistyped name would
        // otherwise get a fresh machine); the default folder is made on first use.
        if (named && !LooksLikeMachine(folder)) throw MachineError(NoMachineIn(folder));
        if (!LooksLikeMachine(folder)) {
            // Made aside and moved into place, so that processes starting at once
            // never see a half-made machine: the first to arrive wins.
            fsys::path staging = folder;
            staging += ".new-" + std::to_string(getpid());
            std::string err = CreateMachine(staging, kDefaultPreset);
            if (!err.empty()) throw MachineError("cannot create the machine: " + err);
            std::error_code ec;
            if (folder.has_parent_path()) fsys::create_directories(folder.parent_path(), ec);
            fsys::rename(staging, folder, ec);
            if (ec) fsys::remove_all(staging, ec);
            if (!LooksLikeMachine(folder)) throw MachineError("cannot create the machine in " + folder.string());
        }
        BecomeCurrent(new Machine(folder));  // lives for the whole process
    }
    return *g_current;
}

void Machine::Use(const fsys::path& folder) {
    {
        std::lock_guard<std::mutex> guard(g_currentLock);
        Machine* old = g_current;
        BecomeCurrent(new Machine(folder));
        delete old;
    }
    clock::SetScale(Current().Ini().GetDouble("Clock", "Scale", 1.0));
    for (ResetHook hook : Regs().resets) hook();
}

UINT Machine::AnsiCodePage() const {
    return ini_.Get("Windows", "AnsiCodePage") == "65001" ? CP_UTF8 : kCodePageWestern;
}

namespace {
// machine.ini [Drives]'s value for a letter ("" for none; Z: is no entry).
std::string DriveMapping(const MachineIni& ini, char16_t letter) {
    char up = static_cast<char>(letter >= u'a' && letter <= u'z' ? letter - 32 : letter);
    if (up < 'A' || up > 'Y') return {};
    return ini.Get("Drives", std::string(1, up));
}
bool IsShareName(const std::string& mapped) {
    return mapped.size() > 2 && (mapped[0] == '\\' || mapped[0] == '/') && (mapped[1] == '\\' || mapped[1] == '/');
}
}  // namespace

fsys::path Machine::DriveRoot(char16_t letter) const {
    if (letter == u'Z' || letter == u'z') return fsys::path("/");
    std::string mapped = DriveMapping(ini_, letter);
    if (mapped.empty()) return {};
    if (IsShareName(mapped)) return ShareRoot(mapped.substr(2));
    fsys::path p(mapped);
    return p.is_absolute() ? p : folder_ / p;
}

std::string Machine::DriveShare(char16_t letter) const {
    std::string mapped = DriveMapping(ini_, letter);
    if (!IsShareName(mapped)) return {};
    mapped.erase(0, 2);
    while (!mapped.empty() && (mapped.back() == '\\' || mapped.back() == '/')) mapped.pop_back();
    for (char& c : mapped)
        if (c == '/') c = '\\';
    return mapped;
}

fsys::path Machine::ShareRoot(std::string_view share) const {
    std::string key(share);
    while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.pop_back();
    for (char& c : key)
        if (c == '/') c = '\\';
    for (const auto& [k, v] : ini_.Section("Shares")) {
        if (CompareNoCase8(k, key) == 0) {
            fsys::path p(v);
            return p.is_absolute() ? p : folder_ / p;
        }
    }
    return {};
}

std::string CreateMachine(const fsys::path& folderIn, const std::string& presetName) {
    const Preset* preset = FindPreset(presetName);
    if (!preset) return "unknown preset '" + presetName + "'";
    std::error_code ec;
    fsys::path folder = fsys::absolute(folderIn, ec);
    if (fsys::exists(folder)) {
        bool empty = fsys::is_directory(folder) && fsys::directory_iterator(folder) == fsys::directory_iterator();
        if (!empty && !LooksLikeMachine(folder)) return folder.string() + " exists and is not a machine folder";
        fsys::remove_all(folder, ec);
        if (ec) return "cannot remove " + folder.string() + ": " + ec.message();
    }
    fsys::create_directories(folder / "drives" / "c", ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();
    MachineIni ini = MachineIni::Parse(preset->ini);
    ini.Save(folder / "machine.ini");

    // The folders every Windows of the preset has.
    auto toLinux = [&](const std::string& win) {
        std::string rel = win.substr(3);  // after "C:\"
        std::replace(rel.begin(), rel.end(), '\\', '/');
        return folder / "drives" / "c" / rel;
    };
    for (const auto& [key, value] : ini.Section("Folders")) {
        if (value.size() > 3 && (value[0] == 'C' || value[0] == 'c')) fsys::create_directories(toLinux(value), ec);
    }
    const std::string win = ini.Get("Folders", "Windows");
    const std::string sys = ini.Get("Folders", "System");
    for (const char* sub : {"\\INF", "\\Temp"}) fsys::create_directories(toLinux(win + sub), ec);
    for (const char* sub : {"\\spool\\drivers\\color", "\\spool\\PRINTERS"}) fsys::create_directories(toLinux(sys + sub), ec);

    try {
        Machine m(folder, true);
        auto seeders = Regs().seeders;
        std::stable_sort(seeders.begin(), seeders.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
        for (const auto& s : seeders) {
            Db::Transaction tx(m.State());
            s.fn(m);
            tx.Commit();
        }
        m.State().Share();
    } catch (const std::exception& e) {
        return std::string("cannot fill the machine: ") + e.what();
    }
    // Opened as its programs open it, before it is called made: a file system
    // that took the files may not carry the shared state (a FUSE FAT driver
    // cannot), and every later use would fail.
    try {
        Machine opened(folder);
    } catch (const std::exception& e) {
        std::string reason = e.what();
        const std::string prefix = (folder / "state.db").string() + ": ";
        if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
        std::vector<fsys::path> made;
        for (const auto& entry : fsys::directory_iterator(folder, ec)) made.push_back(entry.path());
        for (const fsys::path& path : made) fsys::remove_all(path, ec);
        return "the machine made in " + folder.string() + " cannot be opened there (" + reason +
               "); its file system cannot hold a machine";
    }
    return "";
}

std::string NoMachineIn(const fsys::path& folder) {
    return folder.string() + " is no machine folder (it has no machine.ini); \"machine init " + folder.string() +
           "\" makes one";
}

void CloseMachineState() {
    std::lock_guard<std::mutex> guard(g_currentLock);
    if (g_current) g_current->State().CloseAtProcessEnd();
}

void Journal(const std::string& kind, const std::string& text) {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    db.Run("INSERT INTO journal(real_ms, pid, kind, text) VALUES(?, ?, ?, ?)", clock::RealNowMs(),
           static_cast<std::int64_t>(getpid()), kind, text);
    tx.Commit();
    KillAtText(text);
}

namespace {
const std::string& KillPoint() {
    static const std::string at = [] {
        const char* env = std::getenv("HOST_KILL_AT");
        return std::string(env ? env : "");
    }();
    return at;
}
}  // namespace

bool KillPointSet() { return !KillPoint().empty(); }

void KillAtText(std::string_view written) {
    if (KillPointSet() && written.find(KillPoint()) != std::string_view::npos) ::kill(::getpid(), SIGKILL);
}

namespace {
struct ChangeKill {
    long long at = 0;  // 0: not set
    std::atomic<long long> made{0};
    ChangeKill() {
        if (const char* env = std::getenv("HOST_KILL_AT_CHANGE")) at = std::max(0LL, std::atoll(env));
    }
    ~ChangeKill() {
        if (at > 0) std::fprintf(stderr, "host: %lld changes\n", made.load());
    }
};
ChangeKill& Changes() {
    static ChangeKill changes;
    return changes;
}
}  // namespace

bool ChangeKillSet() { return Changes().at > 0; }

namespace {
// The thread's OneChange objects, and whether a change was made inside them.
thread_local int t_oneChangeDepth = 0;
thread_local bool t_oneChangeMade = false;
}  // namespace

void ChangeMade() {
    if (t_oneChangeDepth > 0) {
        t_oneChangeMade = true;
        return;
    }
    ChangeKill& changes = Changes();
    if (changes.at > 0 && ++changes.made == changes.at) ::kill(::getpid(), SIGKILL);
}

OneChange::OneChange() { ++t_oneChangeDepth; }

OneChange::~OneChange() {
    if (--t_oneChangeDepth > 0 || !t_oneChangeMade) return;
    t_oneChangeMade = false;
    ChangeMade();
}

std::vector<JournalEntry> ReadJournal(std::int64_t afterId) {
    std::vector<JournalEntry> out;
    for (const auto& row : Machine::Current().State().Query(
             "SELECT id, real_ms, pid, kind, text FROM journal WHERE id > ? ORDER BY id", afterId)) {
        out.push_back(JournalEntry{row[0].Int(), row[1].Int(), row[2].Int(), row[3].Text(), row[4].Text()});
    }
    return out;
}

}  // namespace host
