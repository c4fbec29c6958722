// The `machine` tool as a person meets it: a machine folder that is none, the
// arguments it cannot use, empty listings and the environments' short names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace machine_tool_test {

using namespace testsupport;

std::string Tool() {
    const char* tool = std::getenv("MACHINE_TOOL");
    return tool && *tool ? tool : (BuildDir() / "tools" / "machine").string();
}

// A folder named for the machine, by --machine or HOST_MACHINE, that holds
// none (missing, or without machine.ini) fails every verb but init with one
// line naming it, and nothing is made there.
TEST(MachineTool, AFolderThatIsNoMachineIsNamedAndLeftAlone) {
    const auto dir = std::filesystem::temp_directory_path() / ("no-machine-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    const std::string told = "machine: " + dir.string() + " is no machine folder (it has no machine.ini); \"machine init " +
                             dir.string() + "\" makes one\n";
    for (const bool exists : {false, true}) {
        if (exists) WriteFile(dir / "notes.txt", "mine");
        for (const std::vector<std::string>& verb : {std::vector<std::string>{"printers"}, {"show"}, {"journal"},
                                                      {"reg", "query", "HKLM\\SOFTWARE"}}) {
            SCOPED_TRACE(verb[0] + (exists ? " (folder exists)" : ""));
            std::vector<std::string> argv{Tool(), "--machine", dir.string()};
            argv.insert(argv.end(), verb.begin(), verb.end());
            RunResult r = testsupport::Run(argv);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, told);
            EXPECT_EQ(r.out, "");
            argv = {Tool()};
            argv.insert(argv.end(), verb.begin(), verb.end());
            r = testsupport::Run(argv, {{"HOST_MACHINE", dir.string()}});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, told);
        }
        EXPECT_EQ(std::filesystem::exists(dir), exists);
        if (exists) {
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
        }
    }
    // What needs no machine works; init makes it, and then every verb works.
    EXPECT_EQ(testsupport::Run({Tool(), "--machine", dir.string(), "presets"}).exitCode, 0);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(testsupport::Run({Tool(), "--machine", dir.string(), "init"}).exitCode, 0);
    RunResult r = testsupport::Run({Tool(), "--machine", dir.string(), "printers"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::filesystem::remove_all(dir);
}

// A folder whose file system takes the machine's files but cannot carry the
// state its programs share (a FUSE FAT driver cannot size the state's shared
// index; a library loaded before the C library plays it): `machine init`
// opens the new machine as its programs will before it says "created", so it
// says why instead, and leaves no machine there that every verb would fail on.
TEST(MachineTool, InitRefusesAFolderItsProgramsCannotOpen) {
    const auto dir = std::filesystem::temp_directory_path() / ("unopenable-machine-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    const std::map<std::string, std::string> fat = {{"LD_PRELOAD", REFUSED_SHM_TRUNCATE}};
    RunResult r = testsupport::Run({Tool(), "init", dir.string()}, fat);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "machine init: the machine made in " + dir.string() +
                         " cannot be opened there (the machine's state cannot be used: disk I/O error); its file "
                         "system cannot hold a machine\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "machine.ini"));
    r = testsupport::Run({Tool(), "--machine", dir.string(), "show"}, fat);
    EXPECT_EQ(r.err, "machine: " + dir.string() + " is no machine folder (it has no machine.ini); \"machine init " +
                         dir.string() + "\" makes one\n");
    // Where its state can be shared, the same folder takes one.
    EXPECT_EQ(testsupport::Run({Tool(), "init", dir.string()}).exitCode, 0);
    EXPECT_EQ(testsupport::Run({Tool(), "--machine", dir.string(), "show"}).exitCode, 0);
    std::filesystem::remove_all(dir);
}

// A value a verb cannot use is named in one line, never answered with the
// verb's whole usage.
TEST_F(MachineTest, ArgumentsItCannotUseAreNamed) {
    std::string kinds;
    for (const char* k : host::kJournalKinds) kinds += (kinds.empty() ? "" : ", ") + std::string(k);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"printer", "jobs", "Office", "many"}, 2, "machine printer: COUNT 'many' is not a number from 0 to 999999999\n"},
        {{"disk", "fills-after", "1e6"}, 2,
         "machine disk: BYTES '1e6' is not a number from 0 to 9223372036854775807\n"},
        {{"firewall", "add", "C:\\Tools\\A.exe", "A", "--enabled", "yes"}, 2,
         "machine firewall: --enabled 'yes' is not a number from -32768 to 32767\n"},
        {{"firewall", "fail", "Add", "E_FAIL"}, 2,
         "machine firewall: HRESULT 'E_FAIL' is not a number from -2147483648 to 4294967295\n"},
        {{"window", "remove", "zz"}, 2, "machine window: HWND 'zz' is not a window handle (hexadecimal)\n"},
        {{"device", "pending", "--seconds", "soon"}, 2, "machine device: --seconds 'soon' is not a number not below 0\n"},
        {{"device", "add", "usb", "USBPRINT\\X", "--connect-after", "-1"}, 2,
         "machine device: --connect-after '-1' is not a number not below 0\n"},
        {{"journal", "--kind", "messagebx"}, 2, "machine journal: --kind 'messagebx' is no kind of entry (" + kinds + ")\n"},
        {{"driver", "add", "Ordal", "--env", "amd64"}, 1,
         "machine driver: unknown environment amd64 (Windows 4.0 or WIN40, Windows IA64 or IA64, Windows NT x86 or "
         "W32X86, Windows x64 or x64)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunResult r = MachineProgram(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(MachineProgram({"firewall", "fail", "Add", "0x80070005"}).exitCode, 0);
    EXPECT_NE(MachineProgram({"firewall", "list"}).out.find("fault\tAdd\t0x80070005"), std::string::npos);
}

TEST_F(MachineTest, EmptyListingsSayNone) {
    for (const std::vector<std::string>& listing :
         {std::vector<std::string>{"journal"}, {"journal", "--kind", "pnp"}, {"device", "list"}, {"window", "list"},
          {"mutex", "list"}, {"drivers"}, {"drivers", "IA64"}}) {
        SCOPED_TRACE(listing.back());
        RunResult r = MachineProgram(listing);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "(none)\n");
    }
}

// `driver add --env` and `drivers` take an environment's name or its driver
// folder, without regard to case.
TEST_F(MachineTest, EnvironmentsByNameOrDriverFolder) {
    ASSERT_EQ(MachineProgram({"driver", "add", "Ordal A", "--env", "x64"}).exitCode, 0);
    ASSERT_EQ(MachineProgram({"driver", "add", "Ordal B", "--env", "w32x86"}).exitCode, 0);
    ASSERT_EQ(MachineProgram({"driver", "add", "Ordal C", "--env", "Windows NT x86"}).exitCode, 0);
    EXPECT_EQ(LinesWith(MachineProgram({"drivers", "Windows x64"}).out, "Ordal").size(), 1u);
    const std::string x86 = MachineProgram({"drivers", "W32X86"}).out;
    EXPECT_EQ(LinesWith(x86, "Ordal B\tWindows NT x86").size(), 1u) << x86;
    EXPECT_EQ(LinesWith(x86, "Ordal C\tWindows NT x86").size(), 1u) << x86;
    EXPECT_EQ(LinesWith(MachineProgram({"drivers", "X64"}).out, "Ordal A\tWindows x64").size(), 1u);
}

// Every kind of entry the sources journal is one that `journal --kind` takes.
TEST(MachineTool, EveryJournalledKindIsKnown) {
    const std::set<std::string> known(std::begin(host::kJournalKinds), std::end(host::kJournalKinds));
    const std::regex call(R"re(Journal\("([^"]*)")re");
    size_t calls = 0;
    for (const char* folder : {"app", "core", "discovery", "engine", "host", "printerutil", "records", "spooler",
                               "tools", "wizard"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceDir() / folder)) {
            const auto extension = entry.path().extension();
            if (extension != ".cpp" && extension != ".h") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it, ++calls)
                EXPECT_EQ(known.count((*it)[1]), 1u) << (*it)[1] << " in " << entry.path();
        }
    }
    EXPECT_GT(calls, 20u);
}

}  // namespace machine_tool_test
