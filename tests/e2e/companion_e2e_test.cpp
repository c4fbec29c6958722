// The companion programs around a silent installation: the real Setup from the
// medium closes the printer manager's window and stops its agent service before
// it changes drivers and printers, and starts both again at the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace companion_e2e_test {

using namespace testsupport;

constexpr const char* kTrace = "C:\\setup.log";

class CompanionE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        PlaceMedium(M());
        WriteFile(M().Linux("C:\\Silent.ini"), ReadFile(M().Folder() / "medium" / "Silent.ini"));
    }
    RunResult RunSetup() {
        return testsupport::Run({(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Silent.ini",
                                 "/LOG", kTrace});
    }
    std::string Trace() { return ReadUtf16File(M().Linux(kTrace)); }
    // The journal's entries as "kind: text", in order.
    static std::vector<std::string> Journal() {
        std::vector<std::string> out;
        for (const auto& e : host::ReadJournal()) out.push_back(e.kind + ": " + e.text);
        return out;
    }
    // The index of the first entry after `from` that holds `text`, or -1.
    static int Find(const std::vector<std::string>& journal, const std::string& text, int from = 0) {
        for (int i = std::max(from, 0); i < static_cast<int>(journal.size()); ++i)
            if (journal[i].find(text) != std::string::npos) return i;
        return -1;
    }
    static std::string Lines(const std::vector<std::string>& journal) {
        std::string out;
        for (const auto& line : journal) out += line + "\n";
        return out;
    }
};

TEST_F(CompanionE2eTest, TheManagerAndItsServiceStopForTheInstallationAndComeBack) {
    ASSERT_EQ(MachineTool({"window", "add", "FennixWnd", "Fennix Manager"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "add", "VODivaZA", "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"reg", "set", "HKLM\\Software\\Ordal\\Fennix\\Install", "InstalledPath", "REG_SZ",
                           "C:\\Program Files\\Ordal\\Fennix"})
                  .exitCode,
              0);
    const RunResult run = RunSetup();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Action ended AddRpcFirewallException. Return value 00000000."), std::string::npos) << trace;

    const std::vector<std::string> journal = Journal();
    // The window is asked to close and the service stops before the first
    // driver is installed; the manager is started from its installed folder
    // and the service again after the last printer.
    const int close = Find(journal, "title=\"Fennix Manager\" msg=0x0010");
    const int stop = Find(journal, "service: stop VODivaZA");
    const int printer = Find(journal, "Ordal LP 1200 PCL6 (Lab)");
    const int manager = Find(journal, "command=\"C:\\Program Files\\Ordal\\Fennix\\ZOvorav.exe\"");
    const int start = Find(journal, "service: start VODivaZA");
    ASSERT_GE(close, 0) << Lines(journal);
    ASSERT_GE(stop, 0) << Lines(journal);
    ASSERT_GE(manager, 0) << Lines(journal);
    ASSERT_GE(start, 0) << Lines(journal);
    EXPECT_LT(close, manager) << Lines(journal);
    EXPECT_LT(stop, start) << Lines(journal);
    if (printer >= 0) {
        EXPECT_LT(stop, printer) << Lines(journal);
        EXPECT_GT(start, printer) << Lines(journal);
    }
    // Once each: the finish starts what the checks stopped, nothing more.
    EXPECT_EQ(Find(journal, "title=\"Fennix Manager\" msg=0x0010", close + 1), -1) << Lines(journal);
    EXPECT_EQ(Find(journal, "ZOvorav.exe", manager + 1), -1) << Lines(journal);
    EXPECT_EQ(Find(journal, "service: start VODivaZA", start + 1), -1) << Lines(journal);
    // The user finds the window gone and the service running again.
    EXPECT_EQ(MachineTool({"window", "list"}).out.find("Fennix Manager"), std::string::npos);
    EXPECT_NE(MachineTool({"service", "list"}).out.find("VODivaZA"), std::string::npos);
}

// Neither window nor a running service: the run closes and starts nothing.
TEST_F(CompanionE2eTest, NothingRunningIsNothingStarted) {
    ASSERT_EQ(MachineTool({"service", "add", "VODivaZA", "--state", "stopped"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"reg", "set", "HKLM\\Software\\Ordal\\Fennix\\Install", "InstalledPath", "REG_SZ",
                           "C:\\Program Files\\Ordal\\Fennix"})
                  .exitCode,
              0);
    const RunResult run = RunSetup();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::string> journal = Journal();
    EXPECT_EQ(Find(journal, "ZOvorav.exe"), -1) << Lines(journal);
    EXPECT_EQ(Find(journal, "VODivaZA"), -1) << Lines(journal);
}

}  // namespace companion_e2e_test
