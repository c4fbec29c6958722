// The simulated Windows machine: one folder (HOST_MACHINE, default
// ~/.local/state/host-machine) with machine.ini, drives/ and state.db.
// Separate processes that name the same folder see one computer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/types.h"
#include "host/machine/db.h"
#include "host/machine/ini.h"

namespace host {

// A machine folder that cannot be used: its machine.ini or state.db is
// missing, damaged or cannot be written. The message names the file and says why.
class MachineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Machine {
public:
    // The machine of this process: the folder named by HOST_MACHINE, which
    // must hold one (MachineError), or the default folder, created from the
    // default preset when it does not exist yet.
    static Machine& Current();
    // Switches this process to another machine folder (tests); it must exist.
    static void Use(const std::filesystem::path& folder);
    // The default folder when HOST_MACHINE is not set.
    static std::filesystem::path DefaultFolder();

    const std::filesystem::path& Folder() const { return folder_; }
    MachineIni& Ini() { return ini_; }
    void SaveIni();  // writes Ini() back to machine.ini
    Db& State() { return *db_; }

    // The machine's ANSI code page (machine.ini [Windows] AnsiCodePage): 1252,
    // as on a Western Windows, or 65001 (UTF-8). Every ANSI text of the machine
    // is in it: CP_ACP conversions and ANSI INI and INF files alike.
    UINT AnsiCodePage() const;

    // The Linux folder behind a drive letter ('C' is drives/c; others from
    // machine.ini [Drives]; 'Z' is the Linux root). Empty when not mapped.
    // A letter mapped to a share ([Drives] N=\\server\share) is a network
    // drive: its folder is the share's.
    std::filesystem::path DriveRoot(char16_t letter) const;
    // The share a network drive maps ("server\share"), "" for any other letter.
    std::string DriveShare(char16_t letter) const;
    // The Linux folder of a share of machine.ini [Shares] (keys "server\share",
    // in any case); empty when the machine knows no such share.
    std::filesystem::path ShareRoot(std::string_view share) const;

    // Opens an existing machine folder; MachineError when machine.ini is no
    // text or maps no drive C:, or when state.db is missing, empty, damaged
    // or cannot be written. `fresh` makes the state of a machine being created,
    // which no other process uses until it is filled and shared (Db::Share).
    explicit Machine(const std::filesystem::path& folder, bool fresh = false);
    ~Machine();

private:
    std::filesystem::path folder_;
    MachineIni ini_;
    std::unique_ptr<Db> db_;
};

// Ends this process's use of its machine: state.db is checkpointed and closed,
// so the file alone holds every change. Runs when the process ends (at exit,
// and in ExitProcess); a later call of this process on the machine's state
// waits for the end or fails with DbError.
void CloseMachineState();

// ---- presets and creation ---------------------------------------------------

struct Preset {
    std::string name;
    std::string description;
    std::string ini;  // machine.ini contents
};
const std::vector<Preset>& Presets();
const Preset* FindPreset(const std::string& name);
constexpr const char* kDefaultPreset = "win7-x64";

// Creates a fresh machine in `folder` from a preset. An existing machine folder
// (one with machine.ini) or an empty folder is replaced; any other existing
// folder is refused. Returns "" or an error text.
// The new machine is then opened as its programs open it: where its folder
// cannot hold it, what was made is removed and the error says why.
std::string CreateMachine(const std::filesystem::path& folder, const std::string& preset);
// What a program says of a folder named for the machine that holds none.
std::string NoMachineIn(const std::filesystem::path& folder);

// ---- hooks the host areas register -------------------------------------------

// The schema of one area of state.db: migration i brings the area from version i
// to i + 1. Applied in order when a machine is opened.
struct SchemaRegistrar {
    SchemaRegistrar(const char* area, std::vector<std::string> migrations);
};
// Fills a freshly created machine (registry keys, services, folders) after the
// schema exists. Seeders run by ascending order.
using Seeder = void (*)(Machine&);
struct SeederRegistrar {
    SeederRegistrar(int order, const char* name, Seeder seeder);
};
// Called whenever Machine::Use switches folders, so areas can drop caches.
using ResetHook = void (*)();
struct ResetRegistrar {
    explicit ResetRegistrar(ResetHook hook);
};

// ---- the journal -------------------------------------------------------------

// Records what a person would have seen or a peer received. `kind` is one of
// kJournalKinds, `text` the details, UTF-8.
void Journal(const std::string& kind, const std::string& text);
// Every kind of entry the system and its stand-in modules journal.
inline constexpr const char* kJournalKinds[] = {
    "dialog",  "drvhelper", "fwhelper",       "message", "messagebox", "modhelper", "pnp",     "porthelper",
    "process", "reboot",    "reboot-request", "search",  "service",    "service-held", "snmp", "spooler", "ui",
    "window"};

// A break point for tests of abrupt ends: when the environment's HOST_KILL_AT
// is set and `written` (a journal entry's text, a line a program writes with
// fputws) contains it, the process kills itself with SIGKILL, as a power cut
// or a task kill ends it: no exit handlers, files and the machine state left
// as they are.
bool KillPointSet();
void KillAtText(std::string_view written);
// The other break point: with HOST_KILL_AT_CHANGE=N the process kills itself
// right after the N-th change it makes to the machine: a file made, emptied,
// written (also half-way through a write), moved or removed, a folder made or
// removed, a commit to state.db that changed a row. Each place that changes
// something calls ChangeMade after it. A process that runs to its end with
// the variable set says on its standard error how many changes it made
// ("host: N changes"), so a test learns the range of N from one whole run.
bool ChangeKillSet();
void ChangeMade();
// Changes that are one change of the machine, as Windows makes them at once
// (a held file moved and its hold that goes with it): while an object of
// this class lives, the changes its thread makes count as one, made when the
// object ends, so a kill at a change falls before all of them or after.
class OneChange {
public:
    OneChange();
    ~OneChange();
    OneChange(const OneChange&) = delete;
    OneChange& operator=(const OneChange&) = delete;
};
// The bytes of a write of `size` to make before a change of its own, so that
// a kill can fall inside the write: half of them while the break point is
// set, else all.
inline std::uint64_t FirstPart(std::uint64_t size) { return ChangeKillSet() && size > 1 ? size / 2 : size; }

struct JournalEntry {
    std::int64_t id;
    std::int64_t realMs;
    std::int64_t pid;
    std::string kind;
    std::string text;
};
std::vector<JournalEntry> ReadJournal(std::int64_t afterId = 0);

}  // namespace host
