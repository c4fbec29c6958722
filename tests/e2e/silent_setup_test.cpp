// The real Setup from the assembled medium, run silently with a trace log: the
// run driver's steps appear in the trace log in their order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/page_navigator.h"
#include "host/base/utf.h"
#include "tests/support/temp_machine.h"

using namespace testsupport;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

using SilentSetupTest = MachineTest;

TEST_F(SilentSetupTest, LogsTheTenStepsInOrder) {
    RunResult run = testsupport::Run({(BuildDir() / "medium" / "Setup.exe").string(), "/S", "/LOG", "C:\\setup-trace.log"});
    EXPECT_EQ(run.exitCode, 1) << run.err;

    const std::vector<std::string> lines = Lines(ReadFile(M().Linux("C:\\setup-trace.log")));
    std::vector<std::string> actions;
    for (const auto& line : lines)
        if (line.rfind("Action ", 0) == 0) actions.push_back(line);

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
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), host::U8(kRunSucceededLine));
}

}  // namespace
