/*
 * Gives programs Windows process calls on Linux: command-line splitting and quoting, a process
 * list, process handles, and toolhelp and psapi enumeration. CreateProcessW sends net start/stop
 * to a registered handler, forks and execs a runnable Linux file, or records a simulated process
 * whose exit code and duration come from the machine ini. A detached thread reaps each real child,
 * sets ended under ObjectLock and notifies waiters. Every started or simulated process gets a
 * kernel_processes row so other processes list it. Pids fall in ranges: ini Running entries from
 * kRunningBase, added and simulated ones from kFakeBase, and real children keep their Linux pid.
 */
#include "host/kernel/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/path.h"
#include "host/kernel/internal.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"

extern char** environ;

namespace host {

// ---- command lines ----------------------------------------------------------------

std::vector<std::u16string> SplitCommandLine(std::u16string_view cmd) {
    // The program name is copied up to its closing quote, or to the first blank, with no escape
    // rules; only the arguments after it follow the backslash and quote rules below.
    std::vector<std::u16string> out;
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    size_t i = 0, n = cmd.size();
    while (i < n && blank(cmd[i])) ++i;
    // Blank or empty input gives an empty vector.
    if (i >= n) return out;
    std::u16string first;
    if (cmd[i] == u'"') {
        ++i;
        while (i < n && cmd[i] != u'"') first.push_back(cmd[i++]);
        if (i < n) ++i;
    } else {
        while (i < n && !blank(cmd[i])) first.push_back(cmd[i++]);
    }
    out.push_back(std::move(first));
    for (;;) {
        while (i < n && blank(cmd[i])) ++i;
        if (i >= n) break;
        std::u16string arg;
        bool quoted = false;
        while (i < n) {
            char16_t c = cmd[i];
            if (blank(c) && !quoted) break;
            // Backslashes count only before a quote. Three backslashes then a quote give one
            // backslash and a literal quote. Two give one backslash, and the quote then opens or
            // closes quoting. Backslashes before any other character stay as they are.
            if (c == u'\\') {
                size_t k = 0;
                while (i < n && cmd[i] == u'\\') ++k, ++i;
                if (i < n && cmd[i] == u'"') {
                    arg.append(k / 2, u'\\');
                    if (k % 2) {
                        arg.push_back(u'"');
                        ++i;
                    }
                } else {
                    arg.append(k, u'\\');
                }
            } else if (c == u'"') {
                // Inside quotes, two quotes in a row give one literal quote and quoting continues,
                // so "a""b" yields a"b.
                if (quoted && i + 1 < n && cmd[i + 1] == u'"') {
                    arg.push_back(u'"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(c);
                ++i;
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

std::u16string QuoteArgument(std::u16string_view arg) {
    if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) return std::u16string(arg);
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

namespace {

// The Windows command line a parent on this machine gave (read once, and taken
// out of the environment so that programs this one starts from Linux do not
// inherit it).
struct InheritedCommandLine {
    bool present = false;
    std::u16string text;
    InheritedCommandLine() {
        const char* line = std::getenv("HOST_COMMAND_LINE");
        const char* pid = std::getenv("HOST_COMMAND_LINE_PID");
        // The line is taken only when the recorded pid is this process's own, which Spawn writes
        // in the child after fork. A process that has the variables under another pid falls back
        // to /proc/self/cmdline. Both variables are removed either way.
        if (line && pid && std::atoll(pid) == static_cast<long long>(getpid())) {
            present = true;
            text = U16(line);
        }
        unsetenv("HOST_COMMAND_LINE");
        unsetenv("HOST_COMMAND_LINE_PID");
    }
};
InheritedCommandLine g_inherited;

NetCommandHandler g_netHandler = nullptr;
std::mutex g_netLock;

using fs::BaseName;

// The program's Windows path, as GetModuleFileNameW reports it for a null module; n is the length
// it returns.
std::u16string ExePath() {
    WCHAR buf[4096];
    DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    return std::u16string(buf, n);
}

std::u16string SelfName() { return BaseName(ExePath()); }

}  // namespace

// Returns the previous handler. The lock pairs with the copy that CreateProcessW takes before
// calling the handler.
NetCommandHandler SetNetCommandHandler(NetCommandHandler handler) {
    std::lock_guard<std::mutex> guard(g_netLock);
    return std::exchange(g_netHandler, handler);
}

// ---- the process list ------------------------------------------------------------

namespace {

// Running entries from the ini get kRunningBase + 4*i, by their position i. Added and simulated
// processes count up from kFakeBase in steps of 4.
constexpr DWORD kRunningBase = 0x10000000;
constexpr DWORD kFakeBase = 0x20000000;

// start is used for 'child' rows, checked with IsAlive, and dueMs for 'simulated' rows; both stay
// 0 otherwise.
struct Listed {
    ProcessEntry entry;
    std::string state;  // "running", "added", "self", "child", "simulated"
    std::int64_t start = 0;
    std::int64_t dueMs = 0;
};

// Splits the comma list of [Processes] Running, trims blanks and tabs, and drops empty items; the
// appended comma flushes the last item. Example: " a.exe, ,b.exe" gives a.exe and b.exe.
std::vector<std::string> RunningNames() {
    std::vector<std::string> out;
    std::string cur;
    for (char c : Machine::Current().Ini().Get("Processes", "Running") + ",") {
        if (c == ',') {
            size_t b = cur.find_first_not_of(" \t"), e = cur.find_last_not_of(" \t");
            if (b != std::string::npos) out.push_back(cur.substr(b, e - b + 1));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    return out;
}

// Builds the list in a fixed order: ini Running entries not marked 'removed', then 'added' rows,
// then this process, then live children and simulated processes. It runs in one transaction
// because it deletes the rows of children and simulated processes that have ended.
std::vector<Listed> ListAll() {
    std::vector<Listed> out;
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    std::vector<std::int64_t> removed;
    for (const auto& row : db.Query("SELECT pid FROM kernel_processes WHERE state = 'removed'")) removed.push_back(row[0].Int());
    auto names = RunningNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // A pid follows the entry's position, so reordering the ini renumbers the entries; the
        // third name gets 0x10000008.
        DWORD pid = kRunningBase + static_cast<DWORD>(4 * i);
        if (std::find(removed.begin(), removed.end(), pid) == removed.end())
            out.push_back(Listed{{pid, 0, U16(names[i])}, "running"});
    }
    for (const auto& row : db.Query("SELECT pid, name FROM kernel_processes WHERE state = 'added' ORDER BY pid"))
        out.push_back(Listed{{static_cast<DWORD>(row[0].Int()), 0, row[1].Text16()}, "added"});
    out.push_back(Listed{{static_cast<DWORD>(getpid()), static_cast<DWORD>(getppid()), SelfName()}, "self"});
    std::int64_t now = clock::RealNowMs();
    for (const auto& row : db.Query("SELECT pid, name, state, start, due_ms, parent FROM kernel_processes "
                                    "WHERE state IN ('child', 'simulated') ORDER BY pid")) {
        Listed l{{static_cast<DWORD>(row[0].Int()), static_cast<DWORD>(row[5].Int()), row[1].Text16()}, row[2].Text(),
                 row[3].Int(), row[4].Int()};
        // A child is alive while its pid still has the recorded start time; a simulated process is
        // alive while the real clock is before its due time.
        bool alive = l.state == "child" ? kernel::IsAlive({row[0].Int(), l.start}) : now < l.dueMs;
        if (alive) {
            out.push_back(std::move(l));
        } else {
            db.Run("DELETE FROM kernel_processes WHERE pid = ?", row[0].Int());
        }
    }
    tx.Commit();
    return out;
}

// Returns the highest pid at or above kFakeBase, plus 4. When there is none (MAX gives NULL), the
// first pid is kFakeBase. A pid freed when the top row is deleted can be given out again.
DWORD NextFakePid(Db& db) {
    auto row = db.QueryOne("SELECT MAX(pid) FROM kernel_processes WHERE pid >= ?", static_cast<std::int64_t>(kFakeBase));
    std::int64_t last = row && !(*row)[0].IsNull() ? (*row)[0].Int() : kFakeBase - 4;
    return static_cast<DWORD>(last + 4);
}

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> out;
    for (auto& l : ListAll()) out.push_back(std::move(l.entry));
    return out;
}

// A name that matches a Running entry marked removed brings that entry back under its old pid, by
// deleting the 'removed' row. Otherwise a new 'added' row gets the next fake pid. Only the first
// such entry is restored.
DWORD AddSimulatedProcess(std::u16string_view name) {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    auto names = RunningNames();
    for (size_t i = 0; i < names.size(); ++i) {
        DWORD pid = kRunningBase + static_cast<DWORD>(4 * i);
        if (U16(names[i]) == name && db.QueryOne("SELECT 1 FROM kernel_processes WHERE pid = ? AND state = 'removed'", pid)) {
            db.Run("DELETE FROM kernel_processes WHERE pid = ?", pid);
            tx.Commit();
            return pid;
        }
    }
    DWORD pid = NextFakePid(db);
    db.Run("INSERT INTO kernel_processes(pid, name, state) VALUES(?, ?, 'added')", pid, std::u16string(name));
    tx.Commit();
    return pid;
}

// Hides every Running entry with this exact name and deletes every added row with it. The result
// is true only if a row changed, so removing an entry that is already removed reports false.
bool RemoveSimulatedProcess(std::u16string_view name) {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    bool any = false;
    auto names = RunningNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (U16(names[i]) != name) continue;
        DWORD pid = kRunningBase + static_cast<DWORD>(4 * i);
        db.Run("INSERT OR IGNORE INTO kernel_processes(pid, name, state) VALUES(?, ?, 'removed')", pid, names[i]);
        any = any || db.Changes() > 0;
    }
    db.Run("DELETE FROM kernel_processes WHERE state = 'added' AND name = ?", std::u16string(name));
    any = any || db.Changes() > 0;
    tx.Commit();
    return any;
}

}  // namespace host

// ---- process objects ---------------------------------------------------------------

namespace host::kernel {

// Ending is sticky. Simulated processes end at their due time, and foreign ones when their
// identity is gone. Other types end only when ended is set elsewhere, by the reaper thread in
// Spawn or by TerminateProcess. The flag argument is unused.
bool ProcessObject::IsSignaled(bool) {
    if (ended) return true;
    switch (type) {
        case Type::Simulated:
            if (clock::RealNowMs() >= dueMs) ended = true;
            break;
        case Type::Foreign:
            if (!IsAlive(identity)) ended = true;
            break;
        default:
            break;
    }
    return ended;
}

// Callers hold ObjectLock, as GetExitCodeProcess does.
DWORD ProcessObject::ExitCodeLocked() { return IsSignaled(false) ? exitCode : STILL_ACTIVE; }

}  // namespace host::kernel

using namespace host;
using namespace host::kernel;

namespace {

std::mutex g_childrenLock;
// Maps the pids of processes this one started to their objects without keeping them alive, so
// OpenProcess gives back the same object while a handle to it exists. The map is allocated once
// and never destroyed.
std::map<DWORD, std::weak_ptr<ProcessObject>>& Children() {
    static auto* children = new std::map<DWORD, std::weak_ptr<ProcessObject>>;
    return *children;
}

// Waits until every program this process started has ended: the clock's
// wait where programs take no virtual time (host/base/clock.h).
void WaitForStartedPrograms() {
    // Polls every 5 ms. The started objects are copied under g_childrenLock and their ended flags
    // are read under ObjectLock, so the two locks are never held together.
    for (;;) {
        std::vector<std::shared_ptr<ProcessObject>> started;
        {
            std::lock_guard<std::mutex> guard(g_childrenLock);
            for (const auto& [pid, weak] : Children())
                if (auto p = weak.lock(); p && p->type == ProcessObject::Type::RealChild) started.push_back(p);
        }
        bool running = false;
        {
            std::lock_guard<std::mutex> guard(ObjectLock());
            for (const auto& p : started) running = running || !p->ended;
        }
        if (!running) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the next look at their ends
    }
}
struct ProgramsWaitGiven {
    // Registers the wait with the clock during static initialisation.
    ProgramsWaitGiven() { clock::SetStartedProgramsWait(&WaitForStartedPrograms); }
} g_programsWaitGiven;

// One object for the whole process, shared by every handle to it.
std::shared_ptr<ProcessObject> SelfObject() {
    static auto self = std::make_shared<ProcessObject>(ProcessObject::Type::Self, static_cast<DWORD>(getpid()), SelfName());
    return self;
}

bool IsCurrentProcessPseudo(HANDLE h) { return h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

std::shared_ptr<ProcessObject> ProcessOf(HANDLE h) {
    if (IsCurrentProcessPseudo(h)) return SelfObject();
    auto p = LookupHandleAs<ProcessObject>(h, ObjectKind::Process);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

// Looks at the base name only, so a dot in a folder name does not count.
bool HasExtension(std::u16string_view path) { return BaseName(path).find(u'.') != std::u16string::npos; }

bool IsFile(const std::u16string& windowsPath) {
    auto linux = host::fs::ToLinux(windowsPath);
    std::error_code ec;
    return !linux.empty() && std::filesystem::is_regular_file(linux, ec);
}

// The full path of the program a command names; empty when there is none.
std::u16string ResolveProgram(const std::u16string& name, bool search, const std::u16string& firstDir = u"") {
    // A name without a dot gets .exe. A name with a separator or drive colon, or any name when
    // search is off, resolves only as a path. Otherwise the folders are tried in order: firstDir,
    // the program's own folder, the current directory, then the System and Windows folders. For
    // example, notepad is found first as notepad.exe in the program's folder if that file exists.
    std::u16string file = HasExtension(name) ? name : name + u".exe";
    if (name.find_first_of(u"\\/:") != std::u16string::npos || !search) {
        std::u16string full;
        if (!host::fs::FullPath(file, full)) return u"";
        return IsFile(full) ? full : u"";
    }
    std::u16string exe = ExePath();
    std::vector<std::u16string> dirs;
    if (!firstDir.empty()) dirs.push_back(firstDir);
    dirs.push_back(exe.substr(0, exe.find_last_of(u'\\')));
    dirs.push_back(host::fs::CurrentDirectory());
    dirs.push_back(fs::MachineFolder("System"));
    dirs.push_back(fs::MachineFolder("Windows"));
    for (const auto& dir : dirs) {
        if (dir.empty()) continue;
        std::u16string candidate = dir + (dir.back() == u'\\' ? u"" : u"\\") + file;
        std::u16string full;
        if (host::fs::FullPath(candidate, full) && IsFile(full)) return full;
    }
    return u"";
}

// Needs execute permission and an ELF header or a #! line. Anything else, such as the two-byte MZ
// files that SeedPrograms writes, is not run; CreateProcessW records it as simulated instead.
bool IsRunnable(const std::filesystem::path& file) {
    if (access(file.c_str(), X_OK) != 0) return false;
    std::ifstream f(file, std::ios::binary);
    char head[4] = {};
    f.read(head, 4);
    return (f.gcount() >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) || (f.gcount() >= 2 && head[0] == '#' && head[1] == '!');
}

// Recognises net start and net stop, called directly or through cmd /C, and gives netArgs starting
// at net. Example: cmd /C net start svc gives first = 2 and netArgs net start svc. net.exe stop
// svc gives first = 0, with netArgs[0] set to net.
bool IsNetCommand(const std::u16string& program, const std::vector<std::u16string>& args, std::vector<std::u16string>& netArgs) {
    std::u16string base = BaseName(program);
    auto is = [](const std::u16string& a, std::u16string_view b) { return EqualNoCase(a, b); };
    size_t first = 0;
    if (is(base, u"cmd.exe") || is(base, u"cmd")) {
        // "/C" follows the program's name, or opens a command line that a caller
        // passed apart from the program (cmd reads its own line either way).
        if (args.size() >= 2 && is(args[1], u"/C")) first = 2;
        else if (!args.empty() && is(args[0], u"/C")) first = 1;
        else return false;
        if (args.size() <= first || !(is(args[first], u"net") || is(args[first], u"net.exe"))) return false;
    } else if (!(is(base, u"net.exe") || is(base, u"net"))) {
        return false;
    }
    // A verb must follow net, so net alone is not taken.
    if (args.size() < first + 2) return false;
    if (!is(args[first + 1], u"start") && !is(args[first + 1], u"stop")) return false;
    netArgs.assign(args.begin() + static_cast<long>(first), args.end());
    if (first == 0) netArgs[0] = u"net";
    return true;
}

// Everything the child needs (argv, envp and the folder text) is built before fork, because the
// child may only make async-signal-safe calls. argv[0] is the Linux file and the rest are the
// Windows arguments after the program name, in UTF-8. The environment drops the host variables,
// then adds the machine folder, the command line and a pid slot.
std::shared_ptr<ProcessObject> Spawn(const std::filesystem::path& file, const std::u16string& name,
                                     const std::vector<std::u16string>& args, const std::u16string& commandLine,
                                     const std::filesystem::path& dir, DWORD& error) {
    std::vector<std::string> argv{file.string()};
    for (size_t i = 1; i < args.size(); ++i) argv.push_back(U8(args[i]));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (v.starts_with("HOST_MACHINE=") || v.starts_with("HOST_COMMAND_LINE=") || v.starts_with("HOST_COMMAND_LINE_PID="))
            continue;
        env.emplace_back(v);
    }
    env.push_back("HOST_MACHINE=" + Machine::Current().Folder().string());
    env.push_back("HOST_COMMAND_LINE=" + U8(commandLine));
    // 24 NULs reserve room for the child's pid: the child writes its digits over the start, and
    // the NULs left behind end the value.
    env.push_back("HOST_COMMAND_LINE_PID=" + std::string(24, '\0'));
    std::vector<char*> argvp, envp;
    for (auto& a : argv) argvp.push_back(a.data());
    argvp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Points into env.back(), which envp also points at, so digits written here in the child reach
    // execve. The parent's copy is not touched because fork copies memory.
    char* pidSlot = env.back().data() + std::strlen("HOST_COMMAND_LINE_PID=");
    std::string dirText = dir.string();

    pid_t pid = fork();
    if (pid < 0) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        char digits[24];
        int n = 0;
        // The digits come out last first and are reversed into the slot; pid 407 gives 7, 0, 4 and
        // writes 407.
        for (long v = getpid(); v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
        for (int i = 0; i < n; ++i) pidSlot[i] = digits[n - 1 - i];
        // A failing chdir ends the child with 127, as a failing execve does, and the reaper then
        // reports exit code 127.
        if (chdir(dirText.c_str()) != 0) _exit(127);
        execve(argvp[0], argvp.data(), envp.data());
        _exit(127);
    }
    auto p = std::make_shared<ProcessObject>(ProcessObject::Type::RealChild, static_cast<DWORD>(pid), name);
    p->identity = ProcessIdentity{pid, StartTimeOf(pid)};
    // The reaper retries waitpid on EINTR. Then, under ObjectLock, it keeps any exit code
    // TerminateProcess already set, or else uses the exit status or 128 plus the signal (SIGKILL
    // gives 137). It marks the child ended and wakes waiters.
    std::thread([p] {
        int status = 0;
        while (waitpid(static_cast<pid_t>(p->pid), &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> guard(ObjectLock());
        if (!p->terminated) p->exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 128u + WTERMSIG(status);
        p->ended = true;
        NotifyLocked();
    }).detach();
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    // OR REPLACE overwrites a stale row left by an earlier process with the same pid.
    db.Run("INSERT OR REPLACE INTO kernel_processes(pid, name, state, start, parent) VALUES(?, ?, 'child', ?, ?)",
           static_cast<std::int64_t>(pid), name, p->identity.start, static_cast<std::int64_t>(getpid()));
    tx.Commit();
    return p;
}

// A simulated process has its exit code fixed now and ends when the real clock reaches dueMs. Its
// pid comes from the fake range, in the same transaction as its row.
std::shared_ptr<ProcessObject> Simulated(const std::u16string& name, DWORD exitCode, std::uint64_t delayMs) {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    DWORD pid = NextFakePid(db);
    auto p = std::make_shared<ProcessObject>(ProcessObject::Type::Simulated, pid, name);
    p->exitCode = exitCode;
    p->dueMs = clock::RealDueMs(delayMs);
    db.Run("INSERT OR REPLACE INTO kernel_processes(pid, name, state, due_ms, parent) VALUES(?, ?, 'simulated', ?, ?)",
           pid, name, p->dueMs, static_cast<std::int64_t>(getpid()));
    tx.Commit();
    return p;
}

std::string Quoted(std::u16string_view text) { return "\"" + U8(text) + "\""; }

// Registers the process in Children so OpenProcess by pid returns the same object. It also makes a
// started thread object whose id equals the pid; both handles go to the caller.
void Fill(LPPROCESS_INFORMATION info, const std::shared_ptr<ProcessObject>& p) {
    {
        std::lock_guard<std::mutex> guard(g_childrenLock);
        Children()[p->pid] = p;
    }
    auto t = std::make_shared<ThreadObject>();
    t->process = p;
    t->tid = p->pid;
    t->started = true;
    info->hProcess = AddHandle(p);
    info->hThread = AddHandle(t);
    info->dwProcessId = p->pid;
    info->dwThreadId = p->pid;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD flags, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
    if ((!applicationName && !commandLine) || !processInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without a command line, the application name is split as the line. Without an application
    // name, the first argument names the program, and only then is the program searched for in
    // ResolveProgram's folders.
    std::u16string line = commandLine ? std::u16string(commandLine) : std::u16string(applicationName);
    auto args = SplitCommandLine(line);
    std::u16string program = applicationName ? std::u16string(applicationName) : (args.empty() ? u"" : args[0]);
    std::u16string dir = host::fs::CurrentDirectory();
    if (currentDirectory) {
        std::u16string full;
        std::error_code ec;
        // A given folder must resolve to an existing directory, else the call fails with
        // ERROR_DIRECTORY.
        if (!host::fs::FullPath(currentDirectory, full) || !std::filesystem::is_directory(host::fs::ToLinux(full), ec)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        dir = full;
    }
    char head[64];
    std::snprintf(head, sizeof head, " flags=0x%08X show=", flags);
    std::string show = startupInfo && (startupInfo->dwFlags & STARTF_USESHOWWINDOW)
                           ? std::to_string(startupInfo->wShowWindow)
                           : std::string("default");
    std::string entry = "CreateProcess application=" + Quoted(applicationName ? applicationName : u"") +
                        " command=" + Quoted(line) + " directory=" + Quoted(dir) + head + show + " -> ";

    try {
        std::shared_ptr<ProcessObject> p;
        std::vector<std::u16string> netArgs;
        if (IsNetCommand(program, args, netArgs)) {
            NetCommandHandler handler;
            {
                std::lock_guard<std::mutex> guard(g_netLock);
                handler = g_netHandler;
            }
            // With no handler registered, the net command exits with 0. Either way, a simulated
            // process with no delay stands for it.
            int code = handler ? handler(netArgs) : 0;
            p = Simulated(BaseName(program), static_cast<DWORD>(code), 0);
            Journal("process", entry + "net exit=" + std::to_string(code));
        } else {
            // An empty program name, or one that resolves to no file, fails with
            // ERROR_FILE_NOT_FOUND.
            std::u16string resolved = program.empty() ? u"" : ResolveProgram(program, applicationName == nullptr);
            if (resolved.empty()) {
                Journal("process", entry + "failed error=2");
                SetLastError(ERROR_FILE_NOT_FOUND);
                return FALSE;
            }
            std::u16string name = BaseName(resolved);
            auto linux = host::fs::ToLinux(resolved);
            if (IsRunnable(linux)) {
                DWORD error = 0;
                p = Spawn(linux, name, args, line, host::fs::ToLinux(dir), error);
                if (!p) {
                    Journal("process", entry + "failed error=" + std::to_string(error));
                    SetLastError(error);
                    return FALSE;
                }
                Journal("process", entry + "ran pid=" + std::to_string(p->pid));
            } else {
                auto& ini = Machine::Current().Ini();
                std::string key = U8(name);
                // The exit code comes from [Programs] <name>, else DefaultExitCode, else 0, and
                // the run time from <name>.seconds. Example: notepad.exe=3 and
                // notepad.exe.seconds=1.5 give exit 3 after 1500 ms.
                DWORD code = static_cast<DWORD>(ini.GetInt("Programs", key, ini.GetInt("Programs", "DefaultExitCode", 0)));
                double seconds = ini.GetDouble("Programs", key + ".seconds", 0);
                p = Simulated(name, code, static_cast<std::uint64_t>(seconds * 1000));
                Journal("process", entry + "recorded exit=" + std::to_string(code));
            }
        }
        Fill(processInformation, p);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (const std::exception&) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW) || !info->lpFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string verb = info->lpVerb && *info->lpVerb ? info->lpVerb : u"open";
    std::u16string file = info->lpFile;
    std::u16string params = info->lpParameters ? info->lpParameters : u"";
    std::u16string dir = info->lpDirectory && *info->lpDirectory ? info->lpDirectory : host::fs::CurrentDirectory();
    info->hProcess = nullptr;

    // A relative name is looked for in the working folder first, then as a program.
    std::u16string full;
    // Example: report.txt with folder C:\Work tries C:\Work\report.txt first. It then tries
    // ResolveProgram with C:\Work searched first, which also adds .exe to a name without a dot.
    if (file.find_first_of(u"\\/:") == std::u16string::npos) {
        std::u16string candidate = dir + u"\\" + file;
        if (!(host::fs::FullPath(candidate, full) && IsFile(full))) full = ResolveProgram(file, true, dir);
    } else if (!(host::fs::FullPath(file, full) && IsFile(full))) {
        full.clear();
    }
    if (full.empty()) {
        Journal("process", "ShellExecute verb=" + Quoted(verb) + " file=" + Quoted(file) + " parameters=" + Quoted(params) +
                               " directory=" + Quoted(dir) + " show=" + std::to_string(info->nShow) + " -> failed error=2");
        info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The extension starts at the last dot of the base name. Without a dot, find_last_of gives
    // npos, min gives the size, and the extension is empty.
    std::u16string ext = ToLower(BaseName(full).substr(std::min(BaseName(full).size(), BaseName(full).find_last_of(u'.'))));
    // Runnable files and the listed extensions go through CreateProcessW. Any other file is only
    // journaled and stands as a simulated process that exits 0 at once.
    bool program = IsRunnable(host::fs::ToLinux(full)) || ext == u".exe" || ext == u".com" || ext == u".bat" || ext == u".cmd";
    PROCESS_INFORMATION pi{};
    if (program) {
        std::u16string line = QuoteArgument(full) + (params.empty() ? u"" : u" " + params);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(info->nShow);
        if (!CreateProcessW(full.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
            // A bad folder maps to SE_ERR_PNF, and every other failure to SE_ERR_FNF.
            info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(GetLastError() == ERROR_DIRECTORY ? SE_ERR_PNF : SE_ERR_FNF));
            return FALSE;
        }
        // Only the process handle is used, so the thread handle is closed.
        CloseHandle(pi.hThread);
    } else {
        try {
            Journal("process", "ShellExecute verb=" + Quoted(verb) + " file=" + Quoted(full) + " parameters=" +
                                   Quoted(params) + " directory=" + Quoted(dir) + " show=" + std::to_string(info->nShow) +
                                   " -> opened");
            auto p = Simulated(BaseName(full), 0, 0);
            pi.hProcess = AddHandle(p);
        } catch (const std::exception&) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
    }
    // Any value above 32 marks success for ShellExecute callers.
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    // The process handle is returned only when the caller asks for it; otherwise it is closed
    // here.
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
        info->hProcess = pi.hProcess;
    } else {
        CloseHandle(pi.hProcess);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = hwnd;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = show;
    // A null file fails at once with SE_ERR_FNF; otherwise the result is whatever ShellExecuteExW
    // put in hInstApp.
    if (!file) return reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
    ShellExecuteExW(&info);
    return info.hInstApp;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto p = ProcessOf(process);
    if (!p) return FALSE;
    std::lock_guard<std::mutex> guard(ObjectLock());
    *exitCode = p->ExitCodeLocked();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto p = ProcessOf(process);
    if (!p) return FALSE;
    // Terminating this process exits it and does not return.
    if (p->type == ProcessObject::Type::Self) ExitProcess(exitCode);
    bool kill = false;
    {
        std::lock_guard<std::mutex> guard(ObjectLock());
        // An ended process cannot be terminated again: the call fails with ERROR_ACCESS_DENIED.
        if (p->IsSignaled(false)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // terminated is set before the kill so the reaper keeps this exit code instead of the
        // signal's. A real child is marked ended only by its reaper. A foreign one is marked ended
        // at once, as nothing here reaps it, and so are the others.
        p->terminated = true;
        p->exitCode = exitCode;
        if (p->type == ProcessObject::Type::RealChild || p->type == ProcessObject::Type::Foreign) {
            kill = IsAlive(p->identity);
            if (p->type == ProcessObject::Type::Foreign) p->ended = true;
        } else {
            p->ended = true;
        }
        NotifyLocked();
    }
    // SIGKILL is sent after the lock is released, and only to a process whose pid still has the
    // recorded start time.
    if (kill) ::kill(static_cast<pid_t>(p->pid), SIGKILL);
    try {
        Db& db = Machine::Current().State();
        Db::Transaction tx(db);
        // Listed pids below kFakeBase are ini Running entries, so they get a 'removed' row. Higher
        // ones are 'added' rows and are deleted, as are simulated rows. Real children keep their
        // row until ListAll finds them dead. Database errors are ignored.
        if (p->type == ProcessObject::Type::Listed) {
            if (p->pid < kFakeBase) {
                db.Run("INSERT OR IGNORE INTO kernel_processes(pid, name, state) VALUES(?, ?, 'removed')", p->pid, p->name);
            } else {
                db.Run("DELETE FROM kernel_processes WHERE pid = ?", p->pid);
            }
        } else if (p->type == ProcessObject::Type::Simulated) {
            db.Run("DELETE FROM kernel_processes WHERE pid = ?", p->pid);
        }
        tx.Commit();
    } catch (const std::exception&) {
    }
    return TRUE;
}

// Checks in order: this process, then a live object in Children (the same object, so exit state is
// shared), then the process list. From the list, each call makes a new object: a child becomes
// Foreign with its start time, a simulated process keeps its due time, and running or added
// entries become Listed, which end only when terminated.
HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    if (processId == static_cast<DWORD>(getpid())) return AddHandle(SelfObject());
    {
        std::lock_guard<std::mutex> guard(g_childrenLock);
        auto it = Children().find(processId);
        if (it != Children().end()) {
            if (auto p = it->second.lock()) return AddHandle(p);
            // An expired entry is dropped, so the pid is looked up in the list instead.
            Children().erase(it);
        }
    }
    try {
        for (const auto& l : ListAll()) {
            if (l.entry.pid != processId || l.state == "self") continue;
            std::shared_ptr<ProcessObject> p;
            if (l.state == "child") {
                p = std::make_shared<ProcessObject>(ProcessObject::Type::Foreign, processId, l.entry.name);
                p->identity = ProcessIdentity{processId, l.start};
            } else if (l.state == "simulated") {
                p = std::make_shared<ProcessObject>(ProcessObject::Type::Simulated, processId, l.entry.name);
                p->dueMs = l.dueMs;
            } else {
                p = std::make_shared<ProcessObject>(ProcessObject::Type::Listed, processId, l.entry.name);
            }
            return AddHandle(p);
        }
    } catch (const std::exception&) {
    }
    // An unknown pid, or a failure reading the list, gives ERROR_INVALID_PARAMETER.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

DWORD GetProcessId(HANDLE process) {
    auto p = ProcessOf(process);
    return p ? p->pid : 0;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// Flushes stdio and closes the machine state first, because _exit skips atexit handlers and static
// destructors.
void ExitProcess(UINT exitCode) {
    std::fflush(nullptr);
    CloseMachineState();
    _exit(static_cast<int>(exitCode));
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
    // Both processes must be this one, given as the pseudo handle or as a handle to the Self
    // object; anything else fails with ERROR_NOT_SUPPORTED.
    auto self = [](HANDLE h) {
        if (IsCurrentProcessPseudo(h)) return true;
        auto p = LookupHandleAs<ProcessObject>(h, ObjectKind::Process);
        return p && p->type == ProcessObject::Type::Self;
    };
    if (!self(sourceProcess) || !self(targetProcess)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Duplicating the pseudo handle gives a real handle to this process's object.
    std::shared_ptr<KernelObject> object = IsCurrentProcessPseudo(source) ? SelfObject() : LookupHandle(source);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (target) *target = AddHandle(object);
    if (options & DUPLICATE_CLOSE_SOURCE) RemoveHandle(source);
    return TRUE;
}

LPWSTR GetCommandLineW() {
    // Built once. It is the line a parent passed through Spawn, or else /proc/self/cmdline rebuilt
    // with the Windows program path in place of argv[0], quoted only if it holds a blank or tab,
    // and with every other argument passed through QuoteArgument. The returned buffer lives for
    // the rest of the process.
    static std::u16string line = [] {
        if (g_inherited.present) return g_inherited.text;
        std::ifstream f("/proc/self/cmdline", std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<std::string> argv;
        size_t at = 0;
        while (at < raw.size()) {
            size_t end = raw.find('\0', at);
            if (end == std::string::npos) end = raw.size();
            argv.push_back(raw.substr(at, end - at));
            at = end + 1;
        }
        std::u16string exe = ExePath();
        std::u16string out = exe.find_first_of(u" \t") != std::u16string::npos ? u"\"" + exe + u"\"" : exe;
        for (size_t i = 1; i < argv.size(); ++i) out += u" " + QuoteArgument(U16(argv[i]));
        return out;
    }();
    return line.data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> args;
    // A null or empty line gives the program path as the only argument.
    if (!commandLine || !*commandLine) {
        args.push_back(ExePath());
    } else {
        args = SplitCommandLine(commandLine);
    }
    // One LocalAlloc block holds the pointer array with its terminating null, followed by the
    // strings, so the caller frees everything with one call. Example: a and bc need three
    // pointers, then 2 + 3 characters.
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (const auto& a : args) bytes += (a.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<LPWSTR*>(LocalAlloc(LPTR, bytes));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* text = reinterpret_cast<WCHAR*>(block + args.size() + 1);
    for (size_t i = 0; i < args.size(); ++i) {
        block[i] = text;
        std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(WCHAR));
        text += args[i].size() + 1;
    }
    block[args.size()] = nullptr;
    *count = static_cast<int>(args.size());
    return block;
}

// ---- toolhelp and psapi --------------------------------------------------------------

namespace {

// Holds the process list as it was when the snapshot was taken. next is the cursor that
// Process32FirstW resets and Process32NextW advances.
class Snapshot : public KernelObject {
public:
    Snapshot() : KernelObject(ObjectKind::Other) {}
    std::vector<ProcessEntry> entries;
    size_t next = 0;
};

BOOL SnapshotEntry(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first) {
    auto s = std::dynamic_pointer_cast<Snapshot>(LookupHandle(snapshot));
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // dwSize must cover at least the structure this code fills.
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
        SetLastError(24);  // ERROR_BAD_LENGTH
        return FALSE;
    }
    if (first) s->next = 0;
    if (s->next >= s->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    // The entry is zeroed before filling, so the name, cut to MAX_PATH - 1 characters, is always
    // terminated. The thread count and priority are fixed values.
    const ProcessEntry& e = s->entries[s->next++];
    DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof(PROCESSENTRY32W));
    entry->dwSize = size;
    entry->th32ProcessID = e.pid;
    entry->th32ParentProcessID = e.parentPid;
    entry->cntThreads = 1;
    entry->pcPriClassBase = 8;
    size_t n = std::min<size_t>(e.name.size(), MAX_PATH - 1);
    std::memcpy(entry->szExeFile, e.name.data(), n * sizeof(WCHAR));
    return TRUE;
}

}  // namespace

// Flags and process id are ignored; every snapshot lists all processes from ListProcesses.
HANDLE CreateToolhelp32Snapshot(DWORD, DWORD) {
    auto s = std::make_shared<Snapshot>();
    try {
        s->entries = ListProcesses();
    } catch (const std::exception&) {
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    return AddHandle(s);
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return SnapshotEntry(snapshot, entry, true); }
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return SnapshotEntry(snapshot, entry, false); }

namespace {
// The one module handle that EnumProcessModules reports for every process; GetModuleBaseNameW maps
// it to the process name.
const HMODULE kFirstModule = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x00400000));
}

BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned) {
    if (!processIds || !bytesReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<ProcessEntry> list;
    try {
        list = ListProcesses();
    } catch (const std::exception&) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    // Copies as many ids as fit and reports only the bytes copied, so the result alone shows a cut
    // list only by the buffer coming back full.
    size_t n = std::min<size_t>(list.size(), bytes / sizeof(DWORD));
    for (size_t i = 0; i < n; ++i) processIds[i] = list[i].pid;
    *bytesReturned = static_cast<DWORD>(n * sizeof(DWORD));
    return TRUE;
}

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, LPDWORD bytesNeeded) {
    if (!ProcessOf(process)) return FALSE;
    if (!bytesNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every process reports exactly one module, kFirstModule. bytesNeeded is set even when the
    // buffer is too small or missing.
    if (modules && bytes >= sizeof(HMODULE)) modules[0] = kFirstModule;
    *bytesNeeded = sizeof(HMODULE);
    return TRUE;
}

DWORD GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR baseName, DWORD size) {
    auto p = ProcessOf(process);
    if (!p) return 0;
    std::u16string name = p->name;
    // A null module or kFirstModule names the process itself. Any other module is resolved only
    // for this process, through GetModuleFileNameW.
    if (module && module != kFirstModule) {
        if (p->type != ProcessObject::Type::Self) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        WCHAR buf[4096];
        DWORD n = GetModuleFileNameW(module, buf, 4096);
        if (n == 0) return 0;
        name = BaseName(std::u16string_view(buf, n));
    }
    if (!baseName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The name is cut to size - 1 characters and terminated; the result is the number of
    // characters copied, not counting the terminator.
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(baseName, name.data(), n * sizeof(WCHAR));
    baseName[n] = 0;
    return static_cast<DWORD>(n);
}

namespace {

// The same three functions are exported by psapi.dll and by kernel32.dll under their K32 names.
SystemExport g_psapi1("psapi.dll", "EnumProcesses", AsProc(&EnumProcesses));
SystemExport g_psapi2("psapi.dll", "EnumProcessModules", AsProc(&EnumProcessModules));
SystemExport g_psapi3("psapi.dll", "GetModuleBaseNameW", AsProc(&GetModuleBaseNameW));
SystemExport g_k32a("kernel32.dll", "K32EnumProcesses", AsProc(&EnumProcesses));
SystemExport g_k32b("kernel32.dll", "K32EnumProcessModules", AsProc(&EnumProcessModules));
SystemExport g_k32c("kernel32.dll", "K32GetModuleBaseNameW", AsProc(&GetModuleBaseNameW));

// The programs every Windows has, as files that are only recorded when started.
void SeedPrograms(Machine& m) {
    auto root = m.DriveRoot(u'C');
    auto place = [&](const std::string& windowsFolder, const char* file) {
        if (windowsFolder.size() < 3) return;
        std::string rel = windowsFolder.substr(3);
        std::replace(rel.begin(), rel.end(), '\\', '/');
        auto dir = root / rel;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (std::filesystem::exists(dir / file, ec)) return;
        std::ofstream(dir / file, std::ios::binary) << "MZ";
    };
    place(m.Ini().Get("Folders", "System"), "cmd.exe");
    place(m.Ini().Get("Folders", "System"), "notepad.exe");
    place(m.Ini().Get("Folders", "Windows"), "notepad.exe");
}
SeederRegistrar g_seedPrograms(50, "kernel-programs", SeedPrograms);

}  // namespace
