// Test support: a fresh simulated machine per test, and running real programs
// (the `machine` tool, Setup) against it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh machine folder made from a preset in a temporary folder; this process
// uses it (Machine::Use) and child processes get it through HOST_MACHINE. The
// clock runs at `scale` (0.001: a virtual second takes a real millisecond).
class TempMachine {
public:
    explicit TempMachine(const std::string& preset = "win7-x64", double scale = 0.001);
    // A copy of a machine that a test prepared (no program may be changing
    // it): its files with their times, its state.db with what its log holds,
    // and its medium as hard links to the prepared machine's (copies where
    // the file system has no second links); drives mapped
    // into the prepared machine's folder are mapped into the copy's, and the
    // attributes kept for its files are the copies'. This process uses the copy.
    static std::unique_ptr<TempMachine> Copy(const TempMachine& prepared);
    ~TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }
    // The Linux path of a Windows path on drive C: ("C:\\Windows" → .../drives/c/Windows).
    std::filesystem::path Linux(const std::string& windowsPath) const;
    // Copies the stand-in InsCmn.dll into <Program Files>\Ordal\InstTemp\, where
    // the start-up stages it and the dispatcher loads it.
    void StageInsCmn() const;
    // Changes a machine.ini value and reloads it in this process.
    void SetIni(const std::string& section, const std::string& key, const std::string& value);
    // Makes this the machine of this process and of the programs it starts
    // again (after another TempMachine was made).
    void Use() const;

private:
    struct Copying {};
    explicit TempMachine(Copying) {}
    std::filesystem::path folder_;
};

// A test fixture with a fresh machine of the default preset.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { machine_ = std::make_unique<TempMachine>(); }
    void TearDown() override { machine_.reset(); }
    TempMachine& M() { return *machine_; }
    std::unique_ptr<TempMachine> machine_;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs a program (no shell) with extra environment variables, capturing its
// output; in the folder `cwd` when one is given (else in this process's).
RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
              const std::string& input = "", const std::filesystem::path& cwd = {});
// The full path of a program that PATH finds and this user may run; empty when there is none.
std::string ProgramOnPath(const std::string& name);
// Runs a `machine` command against the current test machine. A command
// that only reads the machine (a listing, `reg query`, `cat` ...) or writes
// rows of state.db and ends (`reg set`, `driver add`, `printer add`,
// `service add`, `window add` ...) runs in this process as MachineVerb does,
// when this process uses the machine that HOST_MACHINE names; any other
// starts the tool (MachineProgram).
RunResult MachineTool(const std::vector<std::string>& args);
// Starts the `machine` tool itself, whatever the command: for tests of the
// tool as a program, of what another process reads or leaves, and of a
// person's or another program's commands beside what the test runs.
RunResult MachineProgram(const std::vector<std::string>& args);
// Runs a `machine` command in this process, against the machine it uses:
// what the tool prints and its exit code, without starting the tool. The
// state.db reads of this process follow what other processes commit, so this
// answers as the tool would (a test of the kill tables checks it for the
// listings they compare).
RunResult MachineVerb(const std::vector<std::string>& args);
// A text that tests compare against, made once per build and environment by
// `make` and kept in the build tree ("test-references/NAME-...") with a key
// of what it comes from: this test program, the assembled medium and the
// `machine` tool (sizes and times of their files), and the environment's
// HOST_ switches (other than HOST_MACHINE) and the folder the machines are
// made in (TMPDIR), which also name the file, so that tests registered again
// under other switches, or run on another file system, keep their own. A
// missing or stale text is made again, by one process at a time (the others
// wait for it and read it). `make` returns nothing when it fails (its test
// has said why): nothing is kept, and neither does this return anything.
std::optional<std::string> KeptReference(const std::string& name, const std::function<std::optional<std::string>()>& make);
// Build-tree paths.
std::filesystem::path BuildDir();
std::filesystem::path SourceDir();
// The resource module the build made (SetupUI.dll).
std::filesystem::path SetupUiModule();
// The stand-in common installer library the build made (InsCmn.dll).
std::filesystem::path InsCmnModule();
// The loader tests' sample module the build made (SampleModule.dll).
std::filesystem::path SampleModule();

// Places the assembled medium on the machine's drive D: (the folder "medium"
// of the machine folder), in `subfolder` (Windows form, no leading
// backslash), its files hard links to the build's where possible: a test
// that changes a file removes the link first. Returns the Linux folder.
std::filesystem::path PlaceMedium(TempMachine& machine, const std::string& subfolder = "");
// Puts `from` at `to` (replacing it) as a hard link, or a copy where no link can be made.
void LinkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to);
// Replaces the first `from` of each change by its `to` in a file of a placed
// medium, which becomes a file of its own (not a link to the build's). False,
// with the file unchanged, when a `from` is not in it.
bool EditMediumFile(const std::filesystem::path& path,
                    const std::vector<std::pair<std::string, std::string>>& changes);

// Writes a file, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
// A UTF-16LE text file (a trace log) as UTF-8, without its byte-order mark.
std::string ReadUtf16File(const std::filesystem::path& path);
// The bytes of a UTF-8 text as a UTF-16LE file with its byte-order mark, as
// Windows' own editors save a settings file with names outside the machine's
// ANSI code page.
std::string Utf16Text(const std::string& text);

// The lParam of the last report (message 0x401) to an integrating installer's
// window, as the journal has it; "" without one.
std::string LastIntegratorReport();
// The lines of a `machine` listing that contain `text`.
std::vector<std::string> LinesWith(const std::string& listing, const std::string& text);

}  // namespace testsupport
