/*
 * Tracks named kernel objects shared by the processes of a machine in its state database, and
 * identifies each process by its pid plus its Linux start time. StartTimeOf reads that start time
 * from /proc, and IsAlive compares it with the recorded one, so a reused pid counts as a different
 * process that has ended. ObjectKey turns a name into its namespace key. AddHolder and DropHolder
 * count one holder's references, and CollectName drops dead holders and then an unheld name
 * together with its mapping file.
 */
#include "host/kernel/objects.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/system/reboot.h"

namespace host::kernel {
namespace {

// Holders are keyed by name, pid and start together, so repeated opens by one process raise refs
// on a single row instead of adding rows.
SchemaRegistrar g_schema("kernel", {R"sql(
CREATE TABLE kernel_names(
    name TEXT PRIMARY KEY,
    kind TEXT NOT NULL,                -- 'mutex' or 'mapping'
    denied INTEGER NOT NULL DEFAULT 0, -- 1: create and open answer 5; 2: create gives a handle and 5
    size INTEGER NOT NULL DEFAULT 0,   -- a mapping's size in bytes
    owner_pid INTEGER,                 -- the process owning a mutex
    owner_start INTEGER);
CREATE TABLE kernel_holders(
    name TEXT NOT NULL,
    pid INTEGER NOT NULL,
    start INTEGER NOT NULL,
    refs INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY(name, pid, start));
CREATE TABLE kernel_processes(
    pid INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    state TEXT NOT NULL,               -- 'added', 'removed' (a Running entry), 'child', 'simulated'
    start INTEGER NOT NULL DEFAULT 0,  -- a real child's start time
    due_ms INTEGER,                    -- when a simulated child ends (real wall time)
    parent INTEGER NOT NULL DEFAULT 0);
)sql"});

}  // namespace

// Parses /proc/<pid>/stat after its last ')', because the command name before it may itself hold
// spaces or parentheses. The next token is field 3 (the state), and the loop counts on to field
// 22, the start time. A missing process gives empty text, no ')' and so -1.
std::int64_t StartTimeOf(std::int64_t pid) {
    if (pid <= 0) return -1;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    rest >> state;  // field 3
    if (state == "Z" || state == "X" || state == "x") return -1;
    std::string field;
    for (int i = 4; i <= 22 && rest >> field; ++i) {
        if (i == 22) return std::stoll(field);
    }
    return -1;
}

// The identity is cached on the first call; a process whose pid no longer matches the cached one
// recomputes it on every call instead.
ProcessIdentity Self() {
    static const ProcessIdentity self{getpid(), StartTimeOf(getpid())};
    // A forked child that has not exec'd yet has another pid.
    if (self.pid != getpid()) return ProcessIdentity{getpid(), StartTimeOf(getpid())};
    return self;
}

ProcessIdentity MachineHolder() { return ProcessIdentity{0, 0}; }

// Pid 0 is always alive, so CollectName never collects a name the machine holds.
bool IsAlive(const ProcessIdentity& p) {
    if (p.pid == 0) return true;  // the machine itself
    return StartTimeOf(p.pid) == p.start;
}

bool ObjectKey(std::u16string_view name, std::u16string& key, DWORD& error) {
    std::u16string_view ns = u"Local\\";
    auto hasPrefix = [&](std::u16string_view prefix) {
        return name.size() >= prefix.size() && EqualNoCase(name.substr(0, prefix.size()), prefix);
    };
    if (hasPrefix(u"Global\\")) {
        ns = u"Global\\";
        name.remove_prefix(7);
    } else if (hasPrefix(u"Local\\")) {
        name.remove_prefix(6);
    }
    if (name.empty()) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    if (name.find(u'\\') != std::u16string_view::npos) {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    key = std::u16string(ns) + std::u16string(name);
    return true;
}

std::filesystem::path MappingFile(std::int64_t row) {
    return Machine::Current().Folder() / "objects" / "mappings" / std::to_string(row);
}

void CollectName(Db& db, const std::string& key) {
    for (const auto& row : db.Query("SELECT pid, start FROM kernel_holders WHERE name = ?", key)) {
        ProcessIdentity p{row[0].Int(), row[1].Int()};
        if (!IsAlive(p)) db.Run("DELETE FROM kernel_holders WHERE name = ? AND pid = ? AND start = ?", key, p.pid, p.start);
    }
    auto left = db.QueryOne("SELECT COUNT(*) FROM kernel_holders WHERE name = ?", key);
    if (left && (*left)[0].Int() > 0) {
        // A mutex owned by a process that has ended stays abandoned until taken.
        return;
    }
    // The rowid is read before the row is deleted because the mapping's file is named after it.
    auto kind = db.QueryOne("SELECT kind, rowid FROM kernel_names WHERE name = ?", key);
    if (!kind) return;
    db.Run("DELETE FROM kernel_names WHERE name = ?", key);
    if ((*kind)[0].Text() == "mapping") {
        std::error_code ec;
        // The error_code form keeps a missing file from throwing, so the row deletion above can
        // still commit.
        std::filesystem::remove(MappingFile((*kind)[1].Int()), ec);
    }
}

// An upsert: the first reference inserts refs 1, and each later one from the same identity adds
// one.
void AddHolder(Db& db, const std::string& key, const ProcessIdentity& holder) {
    db.Run("INSERT INTO kernel_holders(name, pid, start, refs) VALUES(?, ?, ?, 1) "
           "ON CONFLICT(name, pid, start) DO UPDATE SET refs = refs + 1",
           key, holder.pid, holder.start);
}

// Uses its own transaction: it decrements, deletes the row once refs reaches 0, then collects, so
// dropping the last reference frees the name at once.
void DropHolder(const std::string& key, const ProcessIdentity& holder) {
    try {
        Db& db = Machine::Current().State();
        Db::Transaction tx(db);
        db.Run("UPDATE kernel_holders SET refs = refs - 1 WHERE name = ? AND pid = ? AND start = ?", key, holder.pid,
               holder.start);
        db.Run("DELETE FROM kernel_holders WHERE name = ? AND pid = ? AND start = ? AND refs <= 0", key, holder.pid,
               holder.start);
        CollectName(db, key);
        tx.Commit();
    } catch (const std::exception&) {
        // The machine may be switched or gone (end of a test); the name is
        // collected later because this process no longer holds it.
    }
}

}  // namespace host::kernel

namespace host {

// Only 'added' and 'removed' process rows survive, as they are edits of the process list rather
// than running programs; a missing mappings folder is ignored.
void ClearKernelObjectsAtReboot() {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    db.Run("DELETE FROM kernel_holders");
    db.Run("DELETE FROM kernel_names");
    db.Run("DELETE FROM kernel_processes WHERE state IN ('child', 'simulated')");
    tx.Commit();
    std::error_code ec;
    std::filesystem::remove_all(Machine::Current().Folder() / "objects" / "mappings", ec);
}

}  // namespace host

namespace {
// At the restart every kernel object is gone: names, holders, mappings, children.
host::RebootRegistrar g_kernelReboot(400, "kernel objects", host::ClearKernelObjectsAtReboot);
}  // namespace
