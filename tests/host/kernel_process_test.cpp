// Starting programs, command lines and the process list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/kernel/process.h"
#include "host/kernel/sync.h"
#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace kernel_process_test {

using namespace testsupport;
using host::U16;
using host::U8;

// Fixture for the process tests. It notes where the journal stood at SetUp so Journal() reports
// only this test's process entries. Start() runs CreateProcessW and keeps its BOOL in ok_.
// WaitExit() collects the exit code and closes both handles.
class KernelProcessTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Keeps the id of the newest journal entry, or 0 on an empty journal, as the starting
        // point for ReadJournal. This lets index checks such as Journal()[0] ignore entries that
        // earlier tests wrote.
        journalStart_ = host::ReadJournal().empty() ? 0 : host::ReadJournal().back().id;
    }
    // The process entries journalled by this test.
    std::vector<std::string> Journal() {
        std::vector<std::string> out;
        // Only entries of kind "process" count, so the size checks below see just CreateProcess
        // and ShellExecute records, not other journalled activity.
        for (const auto& e : host::ReadJournal(journalStart_))
            if (e.kind == "process") out.push_back(e.text);
        return out;
    }
    // Writes the content at the Linux path behind the Windows path and marks it 0755, so a shell
    // script under an ".exe" name can actually be executed.
    void Executable(const std::string& windowsPath, const std::string& content) {
        WriteFile(M().Linux(windowsPath), content);
        chmod(M().Linux(windowsPath).c_str(), 0755);
    }
    PROCESS_INFORMATION Start(const std::u16string& commandLine, const char16_t* directory = nullptr,
                              const char16_t* application = nullptr) {
        // CreateProcessW takes a writable command-line buffer, so a local copy is passed instead
        // of the caller's const string.
        std::u16string line = commandLine;
        PROCESS_INFORMATION pi{};
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // Asking for SW_HIDE is why the expected journal lines read show=0.
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        // On failure pi stays zeroed; callers check ok_ and then read GetLastError().
        ok_ = CreateProcessW(application, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &si, &pi);
        return pi;
    }
    // Waits without a timeout and closes both handles, so pi is unusable afterwards; only call it
    // after a successful Start.
    DWORD WaitExit(const PROCESS_INFORMATION& pi) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return code;
    }
    BOOL ok_ = FALSE;
    std::int64_t journalStart_ = 0;
};

// Runs host::SplitCommandLine on a narrow string and converts each argument back, so the cases
// below can be written as plain UTF-8.
std::vector<std::string> Split8(const std::string& line) {
    std::vector<std::string> out;
    for (const auto& a : host::SplitCommandLine(U16(line))) out.push_back(U8(a));
    return out;
}

// The program's own path is a Windows path of the machine.
class KernelCommandLineTest : public MachineTest {};

TEST_F(KernelCommandLineTest, SplitsByWindowsRules) {
    struct Case {
        std::string line;
        std::vector<std::string> args;
    };
    // Backslashes are literal unless they precede a quote. Before a quote, each pair becomes one
    // backslash, and an odd one makes the quote literal. So a\\"b c" gives a\b c (the quote opens
    // quoting), and a\\\"b gives a\"b. Inside quotes, "" yields one literal quote. The first token
    // ends at its closing quote with no escapes, so "C:\a\" stays C:\a\.
    const Case cases[] = {
        {R"(prog a b)", {"prog", "a", "b"}},
        {"  prog \t a\t\tb  ", {"prog", "a", "b"}},
        {R"("C:\Program Files\x.exe" /s "C:\a b\list")", {R"(C:\Program Files\x.exe)", "/s", R"(C:\a b\list)"}},
        {R"(C:\dir\prog.exe C:\dir\ C:\a\\b)", {R"(C:\dir\prog.exe)", R"(C:\dir\)", R"(C:\a\\b)"}},
        {R"(p "a b" c)", {"p", "a b", "c"}},
        {R"(p a\"b)", {"p", R"(a"b)"}},
        {R"(p a\\"b c")", {"p", R"(a\b c)"}},
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},
        {R"(p "a\\" b)", {"p", R"(a\)", "b"}},
        {R"(p "" x)", {"p", "", "x"}},
        {R"(p "a""b" c)", {"p", R"(a"b)", "c"}},
        {R"(p ab"c d"ef)", {"p", "abc def"}},
        {R"(p "unterminated arg)", {"p", "unterminated arg"}},
        {R"(p a&b | c > d)", {"p", "a&b", "|", "c", ">", "d"}},
        {R"("C:\a\"b c)", {R"(C:\a\)", "b", "c"}},  // the program name has no escapes
        {R"(cmd.exe /C net stop "Spooler" /Y)", {"cmd.exe", "/C", "net", "stop", "Spooler", "/Y"}},
        {"", {}},
        {"   ", {}},
    };
    // The failure message carries the input line, so a broken case can be identified.
    for (const auto& c : cases) EXPECT_EQ(Split8(c.line), c.args) << c.line;
}

TEST_F(KernelCommandLineTest, QuotedArgumentsSplitBackToThemselves) {
    const char* args[] = {"plain", "", "a b", R"(a"b)", R"(C:\dir\)", R"(C:\a b\)", R"(x\\"y)", "tab\there", "&|<>"};
    std::u16string line = u"prog";
    // Each quoted argument follows a single space after the program name "prog".
    for (const char* a : args) line += u" " + host::QuoteArgument(U16(a));
    auto back = host::SplitCommandLine(line);
    // One more than the argument count, for "prog" at index 0.
    ASSERT_EQ(back.size(), std::size(args) + 1);
    for (size_t i = 0; i < std::size(args); ++i) EXPECT_EQ(U8(back[i + 1]), args[i]);
    // An argument with nothing special in it comes back without added quotes.
    EXPECT_EQ(U8(host::QuoteArgument(u"plain")), "plain");
}

TEST_F(KernelCommandLineTest, ArgvBlockAndThisProgramsCommandLine) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(u"setup.exe /s \"a b\"", &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::u16string(argv[2]), u"a b");
    // The returned array ends with a null entry at index count.
    EXPECT_EQ(argv[3], nullptr);
    // LocalFree returns null when it frees the block.
    EXPECT_EQ(LocalFree(argv), nullptr);

    // A program started from Linux: its argv, quoted, after its own Windows path.
    argv = CommandLineToArgvW(GetCommandLineW(), &count);
    ASSERT_GE(count, 1);
    WCHAR exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // Compared over GetModuleFileNameW's returned length n, not the whole buffer.
    EXPECT_EQ(std::u16string(argv[0]), std::u16string(exe, n));
    LocalFree(argv);
    // An empty command line yields one argument: this program's own path.
    argv = CommandLineToArgvW(u"", &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::u16string(argv[0]), std::u16string(exe, n));
    LocalFree(argv);
}

std::vector<std::u16string> g_netArgs;
// Saves the arguments it was given and returns 2. Exit code 2 therefore shows this handler ran
// rather than the service manager, whose run ends with exit 0.
int NetHandler(const std::vector<std::u16string>& args) {
    g_netArgs = args;
    return 2;
}

TEST_F(KernelProcessTest, NetCommandsGoToTheServiceManager) {
    auto pi = Start(uR"(C:\Windows\system32\cmd.exe /C net stop "Spooler" /Y)");
    ASSERT_TRUE(ok_);
    EXPECT_EQ(WaitExit(pi), 0u);
    ASSERT_EQ(Journal().size(), 1u);
    // The journal keeps the command line unchanged, its quotes included, and records the net
    // outcome.
    EXPECT_EQ(Journal()[0], R"(CreateProcess application="" command="C:\Windows\system32\cmd.exe /C net stop "Spooler" /Y" )"
                            R"(directory=")" + U8(host::fs::CurrentDirectory()) + R"(" flags=0x00000000 show=0 -> net exit=0)");

    // The service manager's handler comes back afterwards, for the tests that follow.
    const host::NetCommandHandler serviceManager = host::SetNetCommandHandler(NetHandler);
    pi = Start(uR"(cmd.exe /c NET start "Ordal Kelo Service")");
    host::SetNetCommandHandler(serviceManager);
    ASSERT_TRUE(ok_);
    EXPECT_EQ(WaitExit(pi), 2u);
    // The handler gets the words from "NET" on, with the case as written and the quotes removed;
    // cmd.exe and /c are not passed.
    EXPECT_EQ(g_netArgs, (std::vector<std::u16string>{u"NET", u"start", u"Ordal Kelo Service"}));

    // The program named apart: the command line holds cmd's arguments alone.
    host::SetNetCommandHandler(NetHandler);
    // With the application named separately, the command line starts directly with cmd's switches.
    pi = Start(uR"(/C net start "Ordal Kelo Service" /Y)", nullptr, uR"(C:\Windows\system32\cmd.exe)");
    host::SetNetCommandHandler(serviceManager);
    ASSERT_TRUE(ok_);
    EXPECT_EQ(WaitExit(pi), 2u);
    // Here the arguments begin at "net" and keep the trailing "/Y".
    EXPECT_EQ(g_netArgs, (std::vector<std::u16string>{u"net", u"start", u"Ordal Kelo Service", u"/Y"}));
}

TEST_F(KernelProcessTest, RunnableFilesRunWithTheirArgumentsAndNoShell) {
    Executable("C:\\Tools\\printargs.exe", ReadFile(SourceDir() / "tests/fixtures/print_args.sh"));
    std::filesystem::create_directories(M().Linux("C:\\Work Dir"));
    // Mixes cmd operators, a shell variable and backticks; the expected args.txt shows each
    // arrives as a literal argument.
    const std::u16string line = uR"("C:\Tools\printargs.exe" "a b" x&echo "q\"uote" & del C:\dir\ $HOME `id`)";
    auto pi = Start(line, u"C:\\Work Dir");
    ASSERT_TRUE(ok_) << GetLastError();
    // 7 is the exit code the print_args fixture ends with.
    EXPECT_EQ(WaitExit(pi), 7u);
    // One argument per line. "C:\dir\" keeps its trailing backslash, and & and $HOME are not
    // interpreted.
    EXPECT_EQ(ReadFile(M().Linux("C:\\Work Dir\\args.txt")), "a b\nx&echo\nq\"uote\n&\ndel\nC:\\dir\\\n$HOME\n`id`\n");
    // The child also sees the exact command line it was started with.
    EXPECT_EQ(ReadFile(M().Linux("C:\\Work Dir\\cmdline.txt")), U8(line));
    ASSERT_EQ(Journal().size(), 1u);
    EXPECT_NE(Journal()[0].find(R"(directory="C:\Work Dir" flags=0x00000000 show=0 -> ran pid=)"), std::string::npos);

    // Found on the search path without its extension.
    pi = Start(u"printargs", u"C:\\Tools");
    // Naming C:\Tools as the child's working directory does not make "printargs" findable.
    EXPECT_FALSE(ok_);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Once this process's own current directory is C:\Tools, the bare name resolves, with ".exe"
    // supplied by the lookup.
    ASSERT_TRUE(host::fs::SetCurrentDirectory(u"C:\\Tools"));
    pi = Start(u"printargs one", u"C:\\Work Dir");
    ASSERT_TRUE(ok_);
    EXPECT_EQ(WaitExit(pi), 7u);
    // args.txt is rewritten and holds only the single argument.
    EXPECT_EQ(ReadFile(M().Linux("C:\\Work Dir\\args.txt")), "one\n");
}

TEST_F(KernelProcessTest, OtherProgramsAreRecordedWithTheirConfiguredExitCode) {
    // Written without Executable(), so these files get no execute permission; the journal shows
    // them as "recorded", not "ran".
    WriteFile(M().Linux("C:\\Medium\\JNQ\\Setup.EXE"), "MZ not runnable");
    WriteFile(M().Linux("C:\\Temp\\KELOsetup.exe"), "MZ");
    // Exit codes come from the "Programs" section, keyed by file name. A "<name>.seconds" key sets
    // how long the recorded process lasts on the virtual clock.
    M().SetIni("Programs", "Setup.EXE", "1603");
    M().SetIni("Programs", "KELOsetup.exe", "4");
    M().SetIni("Programs", "KELOsetup.exe.seconds", "3");
    struct Case {
        std::u16string line;
        const char16_t* dir;
        DWORD exit;
    };
    const Case cases[] = {
        {uR"("C:\Medium\JNQ\Setup.EXE" /q)", u"C:\\Medium\\JNQ", 1603},
        {uR"(C:\Temp\KELOsetup.exe)", nullptr, 4},  // ends after 3 virtual seconds
        {uR"(C:\Windows\system32\notepad.exe "C:\Medium\readme.txt")", nullptr, 0},
    };
    for (const auto& c : cases) {
        auto pi = Start(c.line, c.dir);
        ASSERT_TRUE(ok_) << U8(c.line);
        EXPECT_EQ(WaitExit(pi), c.exit) << U8(c.line);
    }
    auto journal = Journal();
    ASSERT_EQ(journal.size(), 3u);
    // The journalled command keeps the quotes around the program path.
    EXPECT_NE(journal[0].find(R"(command=""C:\Medium\JNQ\Setup.EXE" /q" directory="C:\Medium\JNQ")"), std::string::npos);
    EXPECT_NE(journal[0].find("-> recorded exit=1603"), std::string::npos);
    EXPECT_NE(journal[2].find(R"(notepad.exe "C:\Medium\readme.txt")"), std::string::npos);

    // A missing program fails with ERROR_FILE_NOT_FOUND and still leaves a journal entry giving
    // error=2.
    auto pi = Start(uR"(C:\Missing\FetchorInfo.exe /s x)");
    EXPECT_FALSE(ok_);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(Journal().back().find("-> failed error=2"), std::string::npos);
    // A working directory that does not exist fails with ERROR_DIRECTORY, not file-not-found, even
    // though x.exe is missing as well.
    pi = Start(u"x.exe", u"C:\\NoSuchFolder");
    EXPECT_FALSE(ok_);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(KernelProcessTest, ShellExecuteOpensDocuments) {
    WriteFile(M().Linux("C:\\Medium\\readme.txt"), "read me");
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS is what makes hProcess available below.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = u"open";
    info.lpFile = u"C:\\Medium\\readme.txt";
    info.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteExW(&info));
    // By the ShellExecute convention, an hInstApp value above 32 means success.
    EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(info.hProcess);
    ASSERT_EQ(Journal().size(), 1u);
    // rfind starting at position 0 tests that the entry begins with this prefix.
    EXPECT_EQ(Journal()[0].rfind(R"(ShellExecute verb="open" file="C:\Medium\readme.txt" parameters="")", 0), 0u);
    // show=1 is the SW_SHOWNORMAL passed in nShow.
    EXPECT_NE(Journal()[0].find("show=1 -> opened"), std::string::npos);

    info.lpFile = u"C:\\Medium\\absent.txt";
    EXPECT_FALSE(ShellExecuteExW(&info));
    // A missing document reports SE_ERR_FNF in hInstApp and ERROR_FILE_NOT_FOUND as the last
    // error.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), SE_ERR_FNF);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // A program goes through CreateProcessW.
    Executable("C:\\Tools\\printargs.exe", ReadFile(SourceDir() / "tests/fixtures/print_args.sh"));
    HINSTANCE r = ShellExecuteW(nullptr, nullptr, u"C:\\Tools\\printargs.exe", u"\"x y\"", u"C:\\Tools", SW_SHOW);
    EXPECT_GT(reinterpret_cast<INT_PTR>(r), 32);
    // "ran pid=" in the journal shows the program was started through the CreateProcessW path.
    EXPECT_NE(Journal().back().find("ran pid="), std::string::npos);
}

TEST_F(KernelProcessTest, TheProcessListShowsRunningProgramsAndLiveChildren) {
    // A program that runs until it is ended, and at the latest until this test program ends.
    Executable("C:\\Tools\\Waiter.exe", "#!/bin/sh\nwhile kill -0 $PPID 2>/dev/null; do sleep 1; done\n");
    WriteFile(M().Linux("C:\\Tools\\Slow.exe"), "MZ");
    // The 100000 virtual seconds keep Slow.exe reported as STILL_ACTIVE for the whole test.
    M().SetIni("Programs", "Slow.exe.seconds", "100000");
    auto real = Start(u"C:\\Tools\\Waiter.exe");
    ASSERT_TRUE(ok_);
    // A check that fails on the way must not leave it running.
    std::unique_ptr<void, void (*)(HANDLE)> endsWithTheTest(real.hProcess, [](HANDLE h) { TerminateProcess(h, 1); });
    auto slow = Start(u"C:\\Tools\\Slow.exe");
    ASSERT_TRUE(ok_);
    DWORD code = 0;
    GetExitCodeProcess(slow.hProcess, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    GetExitCodeProcess(real.hProcess, &code);
    EXPECT_EQ(code, STILL_ACTIVE);

    // The system's way: psapi, looked up at run time.
    HMODULE psapi = LoadLibraryW(u"psapi.dll");
    ASSERT_NE(psapi, nullptr);
    // The psapi entry points are looked up with GetProcAddress and cast to their signatures, so
    // psapi is never linked directly.
    auto enumProcesses = reinterpret_cast<BOOL (*)(DWORD*, DWORD, DWORD*)>(GetProcAddress(psapi, "EnumProcesses"));
    auto enumModules = reinterpret_cast<BOOL (*)(HANDLE, HMODULE*, DWORD, LPDWORD)>(GetProcAddress(psapi, "EnumProcessModules"));
    auto baseName = reinterpret_cast<DWORD (*)(HANDLE, HMODULE, LPWSTR, DWORD)>(GetProcAddress(psapi, "GetModuleBaseNameW"));
    ASSERT_TRUE(enumProcesses && enumModules && baseName);
    // Collects the base name of each listed process's first module. It handles up to 256 ids,
    // skips processes that cannot be opened, and uses a multiset so duplicates show up in count().
    auto names = [&] {
        std::multiset<std::string> out;
        DWORD pids[256], bytes = 0;
        EXPECT_TRUE(enumProcesses(pids, sizeof pids, &bytes));
        for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
            HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pids[i]);
            if (!p) continue;
            HMODULE first;
            DWORD needed;
            WCHAR name[MAX_PATH] = {};
            // baseName returns the number of characters copied, which sizes the string.
            if (enumModules(p, &first, sizeof first, &needed)) out.insert(U8(std::u16string(name, baseName(p, first, name, MAX_PATH))));
            CloseHandle(p);
        }
        return out;
    };
    auto listed = names();
    // Each name appears exactly once: the simulated entries, both children and this test program.
    for (const char* n : {"System", "spoolsv.exe", "explorer.exe", "Waiter.exe", "Slow.exe", "host_tests"})
        EXPECT_EQ(listed.count(n), 1u) << n;
    // Multiset lookups compare case-sensitively, so this checks that spoolsv.exe is listed in its
    // lowercase spelling.
    EXPECT_EQ(listed.count("SPOOLSV.EXE"), 0u);

    // Tests and other areas edit the list.
    ASSERT_EQ(MachineTool({"process", "remove", "spoolsv.exe"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"process", "add", "conime.exe"}).exitCode, 0);
    // Removing a name that is not in the list makes the tool exit non-zero.
    EXPECT_NE(MachineTool({"process", "remove", "nothing.exe"}).exitCode, 0);
    listed = names();
    EXPECT_EQ(listed.count("spoolsv.exe"), 0u);
    EXPECT_EQ(listed.count("conime.exe"), 1u);
    // Re-adding spoolsv.exe gives back the id it had before; conime.exe is removed so later tests
    // see the original list.
    EXPECT_EQ(host::AddSimulatedProcess(u"spoolsv.exe"), 0x1000001Cu);  // back at its place
    EXPECT_TRUE(host::RemoveSimulatedProcess(u"conime.exe"));

    // Toolhelp sees the same list; ended children leave it.
    EXPECT_TRUE(TerminateProcess(real.hProcess, 1));
    endsWithTheTest.release();
    EXPECT_EQ(WaitExit(real), 1u);
    EXPECT_TRUE(TerminateProcess(slow.hProcess, 5));
    EXPECT_EQ(WaitExit(slow), 5u);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    std::multiset<std::string> snapped;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    // Iteration stops when Process32NextW returns FALSE, which leaves ERROR_NO_MORE_FILES as the
    // last error.
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) snapped.insert(U8(e.szExeFile));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    CloseHandle(snap);
    EXPECT_EQ(snapped.count("spoolsv.exe"), 1u);
    // Ended children and the removed conime.exe are gone from the snapshot.
    EXPECT_EQ(snapped.count("Waiter.exe") + snapped.count("Slow.exe") + snapped.count("conime.exe"), 0u);
    // Opening an id that is not in the list fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace kernel_process_test
