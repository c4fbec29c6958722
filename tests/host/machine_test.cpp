// The machine folder: presets, state.db, the journal, the clock and the tool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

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
    EXPECT_GE(host::clock::RealDueMs(30000) - host::clock::RealNowMs(), 29);
    EXPECT_LE(host::clock::RealDueMs(30000) - host::clock::RealNowMs(), 31);

    std::time_t t0 = crt::time(nullptr);
    std::clock_t c0 = crt::clock();
    Sleep(5000);
    EXPECT_GE(crt::time(nullptr) - t0, 4);
    EXPECT_GE(crt::clock() - c0, 5000);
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

#include "host/base/memory.h"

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
    // Several programs started at once on a machine folder that does not exist yet.
    auto dir = std::filesystem::temp_directory_path() / ("fresh-machine-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("HOST_MACHINE", dir.c_str(), 1);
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
    for (const auto& entry : std::filesystem::directory_iterator(dir.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(dir.filename().string() + ".new-"), std::string::npos);
    std::filesystem::remove_all(dir);
}
