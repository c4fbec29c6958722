#include "host/system/reboot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "host/base/clock.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/machine/cli.h"
#include "host/machine/db.h"
#include "host/machine/machine.h"
#include "host/registry/pending.h"
#include "host/registry/registry.h"

namespace host {
namespace {

struct Hook {
    int order;
    std::string name;
    RebootHook fn;
};

std::vector<Hook>& Hooks() {
    static auto* hooks = new std::vector<Hook>;
    return *hooks;
}

std::u16string StripPrefixes(std::u16string path) {
    if (!path.empty() && path[0] == u'!') path.erase(0, 1);
    if (path.rfind(u"\\??\\", 0) == 0) path.erase(0, 4);
    return path;
}

void DropVolatile() { reg::DropVolatileKeys(); }

void CarryOutRenames() {
    namespace sfs = std::filesystem;
    for (const auto& [source, target] : PendingFileRenames()) {
        const std::string shown = U8(source) + (target.empty() ? "" : " -> " + U8(target));
        sfs::path from = fs::ToLinux(StripPrefixes(source));
        std::error_code ec;
        if (from.empty() || !sfs::exists(sfs::symlink_status(from, ec))) {
            Journal("reboot", "skipped (source missing): " + shown);
            continue;
        }
        if (target.empty()) {
            sfs::remove(from, ec);
            Journal("reboot", (ec ? "could not delete: " : "deleted: ") + shown);
            continue;
        }
        sfs::path to = fs::ToLinux(StripPrefixes(target));
        if (to.empty()) {
            Journal("reboot", "could not rename (no such drive): " + shown);
            continue;
        }
        sfs::rename(from, to, ec);
        if (ec) {  // another file system: copy, then remove the source
            ec.clear();
            sfs::copy(from, to, sfs::copy_options::overwrite_existing | sfs::copy_options::recursive, ec);
            if (!ec) sfs::remove_all(from, ec);
        }
        Journal("reboot", (ec ? "could not rename: " : "renamed: ") + shown);
    }
    ClearPendingFileRenames();
}

void RunOnce() {
    const char16_t* path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const std::string rootName = root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU";
        for (const auto& v : reg::Values(root, path)) {
            Journal("reboot", "runonce " + rootName + " " + U8(v.name) + ": " + U8(reg::TextOf(v.data)));
            reg::DeleteValue(root, path, v.name);
        }
    }
}

// The machine's start: made with the machine (or, for a machine made before
// it was kept, as this build first opens it), moved to each restart.
SchemaRegistrar g_bootSchema("boot", {R"sql(
CREATE TABLE boot(id INTEGER PRIMARY KEY CHECK (id = 1), started_ms INTEGER NOT NULL);
INSERT INTO boot(id, started_ms) VALUES(1, CAST(ROUND((julianday('now') - 2440587.5) * 86400000.0) AS INTEGER));
)sql"});

// This process's copy of the machine's start (-1: not read yet).
std::atomic<std::int64_t> g_startedMs{-1};
ResetRegistrar g_startedRead([] { g_startedMs.store(-1); });

// The computer starts again: first of all, so that what the restart itself
// does belongs to the new start. A restart takes its time: the start lies
// milliseconds after the moment the restart began, and the restart ends
// milliseconds after it, so that what was written before the restart lies
// before the start and what is written after it lies after, to the tick
// count's millisecond.
void Started() {
    const std::int64_t now = clock::RealNowMs() + 5;
    while (clock::RealNowMs() < now + 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    db.Run("UPDATE boot SET started_ms = ? WHERE id = 1", now);
    tx.Commit();
    g_startedMs.store(now);
}

RebootRegistrar g_started(0, "the start of the computer", Started);
RebootRegistrar g_volatile(100, "volatile registry keys", DropVolatile);
RebootRegistrar g_renames(200, "pending file renames", CarryOutRenames);
RebootRegistrar g_runOnce(300, "RunOnce entries", RunOnce);

int VerbReboot(const std::vector<std::string>& args) {
    if (!args.empty()) return cli::Usage("reboot");
    SimulateReboot();
    std::cout << "restarted\n";
    return 0;
}
cli::VerbRegistrar g_verb("reboot",
                          "reboot                       restart: volatile keys go, pending renames and RunOnce are done",
                          VerbReboot);

}  // namespace

RebootRegistrar::RebootRegistrar(int order, const char* name, RebootHook hook) {
    Hooks().push_back(Hook{order, name, hook});
}

std::int64_t StartedAtMs() {
    std::int64_t started = g_startedMs.load();
    if (started < 0) {
        const auto row = Machine::Current().State().QueryOne("SELECT started_ms FROM boot WHERE id = 1");
        started = row ? (*row)[0].Int() : 0;
        g_startedMs.store(started);
    }
    return started;
}

void SimulateReboot() {
    auto hooks = Hooks();
    std::stable_sort(hooks.begin(), hooks.end(), [](const Hook& a, const Hook& b) { return a.order < b.order; });
    Journal("reboot", "restarting");
    for (const auto& h : hooks) h.fn();
    Journal("reboot", "restarted");
}

}  // namespace host
