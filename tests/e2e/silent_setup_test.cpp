// The real Setup from the assembled medium, run silently with a trace log: the
// run driver's steps appear in the trace log in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/page_navigator.h"
#include "host/base/utf.h"
#include "tests/support/temp_machine.h"

using namespace testsupport;

namespace {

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

using SilentSetupTest = MachineTest;

TEST_F(SilentSetupTest, LogsTheTenStepsInOrder) {
    // The medium's sample settings, reached through drive Z: (the Linux root);
    // backslashes, as "/" begins a switch.
    std::string settings = "Z:" + (BuildDir() / "medium" / "Silent.ini").string();
    std::replace(settings.begin(), settings.end(), '/', '\\');
    RunResult run = testsupport::Run(
        {(BuildDir() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", settings, "/LOG", "C:\\setup-trace.log"});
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

}  // namespace
