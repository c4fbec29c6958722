// The real Setup from the assembled medium, run silently with a trace log: the
// run driver's steps appear in the trace log in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/page_navigator.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace silent_setup_test {

using namespace testsupport;

// The trace log's lines: UTF-16LE text (after its byte-order mark) as UTF-8.
std::vector<std::string> Lines(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    std::vector<std::string> lines;
    std::istringstream in(host::U8(text));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The medium's sample settings, reached through drive Z: (the Linux root);
// backslashes, as "/" begins a switch.
std::string SampleSettings() {
    std::string settings = "Z:" + (BuildDir() / "medium" / "Silent.ini").string();
    std::replace(settings.begin(), settings.end(), '/', '\\');
    return settings;
}

using SilentSetupTest = MachineTest;

TEST_F(SilentSetupTest, LogsTheTenStepsInOrder) {
    RunResult run = testsupport::Run({(BuildDir() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", SampleSettings(),
                                      "/LOG", "C:\\setup-trace.log"});
    EXPECT_EQ(run.exitCode, 1) << run.err;

    const std::vector<std::string> lines = Lines(ReadFile(M().Linux("C:\\setup-trace.log")));
    std::vector<std::string> actions;
    for (const auto& line : lines) {
        // Each line begins with its time stamp.
        const size_t action = line.find("Action ");
        if (action != std::string::npos) actions.push_back(line.substr(action));
    }

    std::vector<std::string> expected;
    for (const char* step : {"StartupChecksSilent", "ReadSettingsAndPrepare", "ResolveSourcePaths",
                             "CheckAndCopyDriverFiles", "ActionNoOp", "InstallDriversAndPrinters",
                             "SaveColorFolderAndCleanup", "RegisterCompanionVersion", "InstallUninstallerStep"}) {
        expected.push_back(std::string("Action start ") + step + ".");
        expected.push_back(std::string("Action ended ") + step + ". Return value 00000000.");
    }
    expected.push_back("Action start AddRpcFirewallException.");
    expected.push_back("Action start FinishSilent.");
    expected.push_back("Action ended FinishSilent. Return value 00000000.");
    expected.push_back("Action ended AddRpcFirewallException. Return value 00000000.");
    EXPECT_EQ(actions, expected);
    // The run's closing line follows the last step, before the log's own footer.
    ASSERT_GE(lines.size(), 3u);
    const std::string closing = lines[lines.size() - 2];
    EXPECT_EQ(closing.substr(closing.size() - host::U8(kRunSucceededLine).size()), host::U8(kRunSucceededLine));
    EXPECT_NE(lines[lines.size() - 3].find(expected.back()), std::string::npos);
    EXPECT_EQ(lines.back().rfind("=== Trace log closed", 0), 0u);
}

// Restore data that cannot be saved are said in the trace log, and the closing
// line of a run that succeeds says that it could not have been resumed; with a
// restart pending the run that would need them after it ends as a failure.
TEST_F(SilentSetupTest, RestoreDataThatCannotBeSaved) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::u16string closing;
        unsigned errorNumber;  // lParam of 0x401
    };
    const Case cases[] = {
        {"no restart pending", {}, std::u16string(kRunSucceededLine) + u" " + kRunNotResumableReason, 0},
        {"a restart pending", {"/V", "RebootYesNo=Yes"}, kRunFailedLine, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine_ = std::make_unique<TempMachine>();
        // A folder where the file would go.
        std::filesystem::create_directories(
            M().Linux("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_PROP.dat"));
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
        std::vector<std::string> argv{(BuildDir() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", SampleSettings(),
                                      "/W", handle, "/LOG", "C:\\setup-trace.log"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult run = testsupport::Run(argv);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const std::vector<std::string> lines = Lines(ReadFile(M().Linux("C:\\setup-trace.log")));
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        EXPECT_NE(all.find(" The restore data could not be saved: C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\"
                           "RST_PROP.dat: Access is denied.\n"),
                  std::string::npos)
            << all;
        ASSERT_GE(lines.size(), 2u);
        const std::string closing = lines[lines.size() - 2];
        EXPECT_EQ(closing.substr(closing.size() - host::U8(c.closing).size()), host::U8(c.closing)) << all;
        std::vector<std::string> reports;
        for (const auto& e : host::ReadJournal())
            if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) reports.push_back(e.text);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("lParam=" + std::to_string(c.errorNumber)), std::string::npos) << reports[0];
    }
}

// A driver set with two driver folders of which only some carry a
// customization code cannot be installed: message 60, error 107.
TEST_F(SilentSetupTest, PartlyCustomizedDriverFoldersStopTheRun) {
    struct Case {
        const char* what;
        bool both;
        const char* firstStep;
    };
    const Case cases[] = {
        {"one folder customized", false, "Action ended StartupChecksSilent. Return value 8001006b."},
        {"both folders customized", true, "Action ended StartupChecksSilent. Return value 00000000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine_ = std::make_unique<TempMachine>();
        const std::filesystem::path medium = M().Folder() / "medium";
        std::filesystem::copy(BuildDir() / "medium", medium, std::filesystem::copy_options::recursive);
        const std::filesystem::path x64 = medium / "MISC" / "Win2003VISTA_x64";
        auto customize = [&](const std::filesystem::path& inf) {
            WriteFile(inf, "; Customization Code=R3TEST01\r\n" + ReadFile(inf));
        };
        customize(x64 / "PCL6" / "OrdalP6.inf");
        if (c.both) customize(x64 / "PCL5e_5c" / "OrdalP5.inf");
        WriteFile(medium / "MISC" / "InsDrv.ini",
                  ReadFile(medium / "MISC" / "InsDrv.ini") + "\r\n[DriverFolderName]\r\nFOLDER_A1=PCL6\r\nFOLDER_A2=PCL5e_5c\r\n");
        std::string settings = "Z:" + (medium / "Silent.ini").string();
        std::replace(settings.begin(), settings.end(), '/', '\\');
        RunResult run = testsupport::Run(
            {(medium / "Setup.exe").string(), "/S", "/CONFIG", settings, "/LOG", "C:\\setup-trace.log"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        std::string all;
        for (const auto& line : Lines(ReadFile(M().Linux("C:\\setup-trace.log")))) all += line + "\n";
        EXPECT_NE(all.find(c.firstStep), std::string::npos) << all;
        EXPECT_EQ(all.find("not all customized alike") != std::string::npos, !c.both) << all;
    }
}

// A person's `machine` commands while a silent run writes the registry and the
// spooler: afterwards the run has done its work and every command's write is there.
TEST_F(SilentSetupTest, MachineCommandsDuringARunLoseNoWrite) {
    ASSERT_EQ(MachineTool({"driver", "add", "Bystander Driver", "--env", "Windows x64"}).exitCode, 0);
    RunResult run;
    std::thread setup([&] {
        run = testsupport::Run({(BuildDir() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", SampleSettings(), "/LOG",
                                "C:\\setup-trace.log"});
    });
    constexpr int kWrites = 30;
    for (int i = 0; i < kWrites; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(MachineProgram({"reg", "set", "HKLM\\SOFTWARE\\Bystander", "Value" + n, "REG_DWORD", n}).exitCode, 0);
        if (i % 10 == 0) {
            EXPECT_EQ(MachineProgram({"printer", "add", "Bystander " + n, "--driver", "Bystander Driver", "--port", "LPT1:"}).exitCode, 0);
        }
    }
    setup.join();
    EXPECT_EQ(run.exitCode, 1) << run.err;

    const std::string values = MachineTool({"reg", "export", "HKLM\\SOFTWARE\\Bystander"}).out;
    for (int i = 0; i < kWrites; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "\"Value%d\"=dword:%08x", i, i);
        EXPECT_NE(values.find(line), std::string::npos) << line;
    }
    const std::string printers = MachineTool({"printers"}).out;
    for (const char* name : {"Bystander 0", "Bystander 10", "Bystander 20"}) EXPECT_NE(printers.find(name), std::string::npos) << name;
    // The run's own spooler writes: the sample settings' two Standard TCP/IP ports.
    const std::string ports = MachineTool({"ports"}).out;
    for (const char* port : {"OFFICE_PORT", "LAB_PORT"}) EXPECT_NE(ports.find(port), std::string::npos) << port;
}

}  // namespace silent_setup_test
