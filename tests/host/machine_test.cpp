// The machine folder: presets, state.db, the journal, the clock and the tool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/machine/db.h"
#include "host/machine/machine.h"
#include "host/system/reboot.h"
#include "tests/support/temp_machine.h"

namespace machine_test {

using namespace testsupport;

TEST(Presets, EveryPresetCreatesAConsistentMachine) {
    for (const auto& preset : host::Presets()) {
        SCOPED_TRACE(preset.name);
        TempMachine m(preset.name);
        auto& ini = host::Machine::Current().Ini();
        EXPECT_EQ(ini.Get("Machine", "Preset"), preset.name);
        const bool x64 = ini.Get("Processor", "NativeArchitecture") != "x86";
        EXPECT_EQ(ini.Has("Folders", "ProgramFilesX86"), x64);
        if (ini.GetBool("Windows", "ServerCore")) {
            EXPECT_NE(ini.GetInt("Windows", "ProductType"), 1);
            EXPECT_NE(ini.GetInt("Windows", "ProductInfo"), 0);
        }
        EXPECT_TRUE(std::filesystem::is_directory(m.Linux(ini.Get("Folders", "Windows"))));
        EXPECT_TRUE(std::filesystem::is_directory(m.Linux(ini.Get("Folders", "ProgramFiles"))));
        EXPECT_TRUE(std::filesystem::is_directory(m.Linux(ini.Get("Folders", "Temp"))));
    }
}

TEST(Presets, UnknownPresetAndForeignFolderAreRefused) {
    auto dir = std::filesystem::temp_directory_path() / ("not-a-machine-" + std::to_string(getpid()));
    WriteFile(dir / "precious.txt", "keep me");
    EXPECT_NE(host::CreateMachine(dir, "win7-x64"), "");
    EXPECT_EQ(ReadFile(dir / "precious.txt"), "keep me");
    EXPECT_NE(host::CreateMachine(dir / "sub", "no-such-preset"), "");
    std::filesystem::remove_all(dir);
}

TEST_F(MachineTest, JournalRoundTripAcrossProcesses) {
    host::Journal("messagebox", "title=\"Setup\" text=\"Hello\" answer=IDOK");
    host::Journal("process", "cmd.exe /C net stop \"Spooler\" /Y");
    auto entries = host::ReadJournal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, "messagebox");
    EXPECT_EQ(entries[1].text, "cmd.exe /C net stop \"Spooler\" /Y");
    EXPECT_LT(entries[0].id, entries[1].id);

    RunResult r = MachineTool({"journal", "--kind", "process"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(entries[1].id) + "\tprocess\tcmd.exe /C net stop \"Spooler\" /Y\n");
}

TEST_F(MachineTest, DriveRoots) {
    auto& m = host::Machine::Current();
    EXPECT_EQ(m.DriveRoot(u'C'), M().Folder() / "drives" / "c");
    EXPECT_EQ(m.DriveRoot(u'c'), M().Folder() / "drives" / "c");
    EXPECT_EQ(m.DriveRoot(u'Z'), std::filesystem::path("/"));
    EXPECT_TRUE(m.DriveRoot(u'Q').empty());
    M().SetIni("Drives", "D", "/tmp/medium");
    EXPECT_EQ(host::Machine::Current().DriveRoot(u'D'), std::filesystem::path("/tmp/medium"));
}

TEST_F(MachineTest, ClockRunsAtTheMachineScale) {
    // Scale 0.001: 2 virtual seconds of sleep take about 2 real milliseconds.
    auto realBefore = host::clock::RealNowMs();
    ULONGLONG before = GetTickCount64();
    Sleep(2000);
    ULONGLONG after = GetTickCount64();
    EXPECT_GE(after - before, 2000u);
    EXPECT_LT(host::clock::RealNowMs() - realBefore, 1000);
    // A due moment is 30 real milliseconds after the moment it was asked for,
    // which lies between two readings, however long the machine took between them.
    auto askedFrom = host::clock::RealNowMs();
    auto due = host::clock::RealDueMs(30000);
    auto askedUntil = host::clock::RealNowMs();
    EXPECT_GE(due, askedFrom + 30);
    EXPECT_LE(due, askedUntil + 30);

    std::time_t t0 = crt::time(nullptr);
    std::clock_t c0 = crt::clock();
    Sleep(5000);
    EXPECT_GE(crt::time(nullptr) - t0, 4);
    EXPECT_GE(crt::clock() - c0, 5000);
}

// The tick count counts from the computer's start, which a restart moves:
// the system time less the tick count is that start, in every process, and
// a file whose last write lies before it was written in an earlier start.
TEST(Clock, TheTickCountCountsFromTheComputersStart) {
    TempMachine m("win7-x64", 1.0);
    const auto start = [] {
        const ULONGLONG up = GetTickCount64();
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        return ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - up * 10000;
    };
    const auto written = [](const char* path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExW(host::U16(path).c_str(), GetFileExInfoStandard, &data)) << path;
        return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
               data.ftLastWriteTime.dwLowDateTime;
    };
    constexpr std::uint64_t kMs = 10000;  // FILETIME units
    const std::uint64_t made = start();
    WriteFile(m.Linux("C:\\before.txt"), "x");
    EXPECT_LE(made, written("C:\\before.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const std::int64_t realBefore = host::clock::RealNowMs();
    ASSERT_EQ(MachineVerb({"reboot"}).exitCode, 0);
    const std::int64_t realAfter = host::clock::RealNowMs();
    const std::uint64_t restarted = start();
    EXPECT_GT(restarted, made);
    EXPECT_LT(written("C:\\before.txt"), restarted);
    // The system time less the tick count is the moment of the restart, to
    // the tick count's millisecond.
    const std::uint64_t unixOffset = 116444736000000000ULL;
    EXPECT_GE(restarted + kMs, unixOffset + static_cast<std::uint64_t>(realBefore) * kMs);
    EXPECT_LE(restarted, unixOffset + static_cast<std::uint64_t>(realAfter + 1) * kMs);
    WriteFile(m.Linux("C:\\after.txt"), "x");
    EXPECT_GE(written("C:\\after.txt") + kMs, restarted);

    // Every process of the machine reads the start from its state.
    host::Db state((m.Folder() / "state.db").string());
    const auto row = state.QueryOne("SELECT started_ms FROM boot WHERE id = 1");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ((*row)[0].Int(), host::StartedAtMs());
    EXPECT_NEAR(static_cast<double>(restarted / kMs - unixOffset / kMs), static_cast<double>(host::StartedAtMs()), 1.0);
}

TEST(Clock, SystemTimeConversions) {
    struct Case {
        SYSTEMTIME st;
        ULONGLONG ticks;
    };
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ULL},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2026, 12, 6, 12, 18, 27, 45, 123}, 0},  // checked by round trip only
    };
    for (const auto& c : cases) {
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        if (c.ticks) {
            EXPECT_EQ(ticks, c.ticks);
        }
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    }
    SYSTEMTIME thursday{1970, 1, 0, 1, 0, 0, 0, 0};
    FILETIME ft;
    SystemTimeToFileTime(&thursday, &ft);
    FileTimeToSystemTime(&ft, &thursday);
    EXPECT_EQ(thursday.wDayOfWeek, 4);
    SYSTEMTIME bad{2026, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
    EXPECT_EQ(GetLastError(), 87u);
}

TEST(MachineTool, InitEveryPresetAndShow) {
    auto dir = std::filesystem::temp_directory_path() / ("tool-machine-" + std::to_string(getpid()));
    for (const auto& preset : host::Presets()) {
        RunResult r = MachineTool({"init", "--preset", preset.name, dir.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = MachineTool({"--machine", dir.string(), "show"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(preset.name), std::string::npos) << r.out;
    }
    EXPECT_EQ(MachineTool({"no-such-verb"}).exitCode, 2);
    std::filesystem::remove_all(dir);
}

TEST(Memory, BlocksAreSizedAndZeroed) {
    auto* g = static_cast<unsigned char*>(GlobalAlloc(GPTR, 100));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GlobalSize(g), 100u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(g[i], 0);
    g = static_cast<unsigned char*>(GlobalReAlloc(g, 200, GMEM_ZEROINIT));
    EXPECT_EQ(GlobalSize(g), 200u);
    EXPECT_EQ(g[199], 0);
    EXPECT_EQ(GlobalFree(g), nullptr);
    void* h = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 7);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, h), 7u);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, h));
    EXPECT_EQ(LocalFree(LocalAlloc(LPTR, 0)), nullptr);
}

TEST(MachineFolder, ProcessesStartingTogetherShareOneFreshMachine) {
    // Several programs started at once while the default machine folder does not exist yet.
    auto state = std::filesystem::temp_directory_path() / ("fresh-machine-" + std::to_string(getpid()));
    std::filesystem::remove_all(state);
    const auto dir = state / "host-machine";
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            unsetenv("HOST_MACHINE");
            setenv("XDG_STATE_HOME", state.c_str(), 1);
            execl(std::getenv("MACHINE_TOOL") ? std::getenv("MACHINE_TOOL") : (BuildDir() / "tools/machine").c_str(),
                  "machine", "show", static_cast<char*>(nullptr));
            _exit(127);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "machine.ini"));
    for (const auto& entry : std::filesystem::directory_iterator(state))
        EXPECT_EQ(entry.path().filename().string().find(dir.filename().string() + ".new-"), std::string::npos);
    std::filesystem::remove_all(state);
}

// A machine folder whose machine.ini or state.db is missing, empty, damaged
// or cannot be written is refused with one message that names the file and
// says why; the files stay as they were.
TEST(MachineFolder, DamagedMachineIsRefusedWithItsName) {
    TempMachine damaged;
    const auto folder = damaged.Folder();
    const auto db = folder / "state.db";
    const auto ini = folder / "machine.ini";
    TempMachine other;  // this process closes the damaged machine's state
    const std::string whole = ReadFile(db), identity = ReadFile(ini);
    ASSERT_GT(whole.size(), 64u * 1024);
    const auto withoutMachine = folder / "other.db";
    host::Db(withoutMachine.string()).ExecScript("CREATE TABLE t(x);");
    const std::string again = "; run \"machine init\" to create the machine again\n";
    std::string noDrives = identity;
    noDrives.replace(noDrives.find("[Drives]"), 8, "[Disks]");
    std::string shiftJis = identity;
    ASSERT_NE(shiftJis.find("AnsiCodePage=1252"), std::string::npos);
    shiftJis.replace(shiftJis.find("AnsiCodePage=1252"), 17, "AnsiCodePage=932");
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::filesystem::path file;
        std::string message;  // after "<file>: "
    };
    auto put = [](std::filesystem::path file, std::string bytes) { return [file, bytes] { WriteFile(file, bytes); }; };
    const Case cases[] = {
        {"state missing", [&] { std::filesystem::remove(db); }, db, "the machine's state is missing" + again},
        {"state emptied", put(db, ""), db, "the machine's state is empty" + again},
        {"state garbage", put(db, std::string(8192, 'x')), db,
         "the machine's state cannot be used: file is not a database\n"},
        {"state cut to 20,000 bytes", put(db, whole.substr(0, 20000)), db,
         "the machine's state cannot be used: database disk image is malformed\n"},
        {"state cut to half", put(db, whole.substr(0, whole.size() / 2)), db, "the machine's state cannot be used: "},
        {"a database without the machine", put(db, ReadFile(withoutMachine)), db,
         "the machine's state is empty" + again},
        {"the state's log cannot be made", [&] { std::filesystem::create_directory(folder / "state.db-wal"); }, db,
         "the machine's state cannot be used: unable to open database file\n"},
        {"identity empty", put(ini, ""), ini, "no folder for drive C: ([Drives] C)" + again},
        {"identity binary", put(ini, std::string("\x7f" "ELF\x02\x01\x01\0\0\xff", 10)), ini,
         "not a text file" + again},
        {"identity without drives", put(ini, noDrives), ini, "no folder for drive C: ([Drives] C)" + again},
        {"a code page the host cannot read files in", put(ini, shiftJis), ini,
         "[Windows] AnsiCodePage=932 is a code page this machine cannot serve: it serves 1252 (Western European) "
         "and 65001 (UTF-8)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"state.db", "state.db-wal", "state.db-shm"}) std::filesystem::remove_all(folder / name);
        WriteFile(db, whole);
        WriteFile(ini, identity);
        c.damage();
        const bool existed = std::filesystem::exists(c.file);
        const std::string before = existed ? ReadFile(c.file) : "";
        const std::string told = c.file.string() + ": " + c.message;
        RunResult r = MachineTool({"--machine", folder.string(), "show"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.substr(0, ("machine show: " + told).size()), "machine show: " + told);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::filesystem::exists(c.file), existed);
        if (existed) {
            EXPECT_EQ(ReadFile(c.file), before);
        }
        // This process is told the same way, and keeps the machine it had.
        try {
            host::Machine::Use(folder);
            ADD_FAILURE() << "the damaged machine was opened";
        } catch (const host::MachineError& e) {
            EXPECT_EQ((std::string(e.what()) + "\n").substr(0, told.size()), told);
        }
        EXPECT_EQ(host::Machine::Current().Folder(), other.Folder());
    }
}

// A process that ends has closed the machine's state: state.db alone holds
// what it changed, without its log.
TEST_F(MachineTest, StateFileAloneHoldsWhatAnEndedProcessChanged) {
    ASSERT_EQ(MachineProgram({"reg", "set", "HKLM\\SOFTWARE\\Ordal\\Copy", "v", "REG_SZ", "kept"}).exitCode, 0);
    // (This process has the state open too: the copy holds what the other wrote all the same.)
    auto copy = std::filesystem::temp_directory_path() / ("state-copy-" + std::to_string(getpid()));
    std::filesystem::remove_all(copy);
    std::filesystem::create_directories(copy);
    std::filesystem::copy_file(M().Folder() / "machine.ini", copy / "machine.ini");
    std::filesystem::copy_file(M().Folder() / "state.db", copy / "state.db");
    RunResult r = MachineTool({"--machine", copy.string(), "reg", "query", "HKLM\\SOFTWARE\\Ordal\\Copy", "v"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("REG_SZ    kept"), std::string::npos) << r.out;
    // The last process to end removes the log.
    EXPECT_FALSE(std::filesystem::exists(copy / "state.db-wal"));
    std::filesystem::remove_all(copy);
}

// A machine that a newer build brought to a later schema keeps it when an
// older build (here: this one, against a version raised past what it knows)
// opens the machine: nothing is taken back and no lower version recorded.
TEST_F(MachineTest, ANewerMachinesSchemaVersionIsKept) {
    auto versions = [&] {
        std::vector<std::pair<std::string, std::int64_t>> out;
        auto& state = host::Machine::Current().State();
        for (const auto& row : state.Query("SELECT area, version FROM schema_versions ORDER BY area"))
            out.emplace_back(row[0].Text(), row[1].Int());
        return out;
    };
    const auto known = versions();
    ASSERT_FALSE(known.empty());
    const std::string area = known.front().first;
    host::Machine::Current().State().Run("UPDATE schema_versions SET version = version + 7 WHERE area = ?", area);
    auto raised = known;
    raised.front().second += 7;
    // Another process opens the machine and brings it to this build's schema.
    RunResult r = MachineTool({"show"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("state     " + area + " v" + std::to_string(raised.front().second)), std::string::npos)
        << r.out;
    EXPECT_EQ(versions(), raised);
}

// The state's generation, which caches over state.db follow: another
// connection's or process's commit, a rolled-back write and a failed statement
// move it; this connection's own writes and a transaction that wrote nothing
// do not.
TEST_F(MachineTest, StateGenerationMovesWithWhatThisConnectionDidNotWrite) {
    host::Db& db = host::Machine::Current().State();
    db.ExecScript("CREATE TABLE kept(x INTEGER)");
    host::Db other(db.Path());
    EXPECT_NE(other.Generation(), db.Generation());  // never shared by two connections
    auto write = [](host::Db& on, int x, bool commit) {
        host::Db::Transaction tx(on);
        on.Run("INSERT INTO kept VALUES(?)", x);
        if (commit) tx.Commit();
    };
    std::uint64_t last = db.Generation();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    const Step steps[] = {
        {"own commit", [&] { write(db, 1, true); }, false},
        {"own read-only transaction rolled back", [&] { host::Db::Transaction tx(db); db.Query("SELECT x FROM kept"); },
         false},
        {"own write rolled back", [&] { write(db, 2, false); }, true},
        {"another connection's commit", [&] { write(other, 3, true); }, true},
        {"another connection's rollback", [&] { write(other, 4, false); }, false},
        {"another process's commit",
         [&] { ASSERT_EQ(MachineProgram({"reg", "set", "HKLM\\SOFTWARE\\Ordal", "v", "REG_SZ", "x"}).exitCode, 0); }, true},
        {"nothing done", [] {}, false},
        {"a failed statement", [&] { EXPECT_THROW(db.Run("INSERT INTO nowhere VALUES(1)"), host::DbError); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const std::uint64_t now = db.Generation();
        EXPECT_EQ(now != last, step.moves);
        last = now;
    }
    EXPECT_EQ(db.Query("SELECT x FROM kept ORDER BY x").size(), 2u);
}

// A statement is compiled once per connection; a schema that another
// connection changes since still gives the rows as they are.
TEST_F(MachineTest, KeptStatementsFollowAnotherConnectionsSchemaChange) {
    host::Db& db = host::Machine::Current().State();
    db.ExecScript("CREATE TABLE wide(a INTEGER); INSERT INTO wide VALUES(1);");
    ASSERT_EQ(db.Query("SELECT * FROM wide").at(0).size(), 1u);
    host::Db(db.Path()).ExecScript("ALTER TABLE wide ADD COLUMN b INTEGER DEFAULT 7");
    const auto rows = db.Query("SELECT * FROM wide");
    ASSERT_EQ(rows.at(0).size(), 2u);
    EXPECT_EQ(rows[0][1].Int(), 7);
}

}  // namespace machine_test
