// The install runner over stubbed actions: which steps run, where the chain
// stops, and what the failure finish and the messages do for each kind of result.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/status.h"
#include "engine/install_runner.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace install_runner_test {

using namespace enginetest;

// The ten top-level steps in the order the runner starts them, so an index here is a step's
// position in the chain.
const std::vector<std::u16string> kSteps = {
    u"StartupChecksSilent",       u"ReadSettingsAndPrepare",   u"ResolveSourcePaths",
    u"CheckAndCopyDriverFiles",   u"ActionNoOp",               u"InstallDriversAndPrinters",
    u"SaveColorFolderAndCleanup", u"RegisterCompanionVersion", u"InstallUninstallerStep",
    u"AddRpcFirewallException"};

class InstallRunnerTest : public ::testing::Test {
protected:
    // Every step logs and calls its actions through context, and the runner reports into the
    // process-wide error number.
    void SetUp() override {
        // The error number is process-wide and the tests compare it exactly, so a value left over
        // from an earlier test would break those checks.
        g_LastInstallError = 0;
        // The context holds a non-owning pointer, so actions must live as long as context, which
        // both fixture members do.
        context.actions = &actions;
        // Settings under which every step calls an action of its own.
        context.Set(u"INSTALLATION_SELECT", u"2");
        context.Set(u"DRIVERINSTALL", u"Yes");
        context.Set(u"KELO_USE", u"1");
        context.Set(u"KELOINSTALLFLAG", u"Yes");
        context.Set(u"UNINSTALLSUPPORT", u"Yes");
    }
    bool Logged(const std::u16string& line) const {
        return std::find(context.log.begin(), context.log.end(), line) != context.log.end();
    }
    // Builds the exact start line the runner logs, e.g. "Action start ResolveSourcePaths.", so a
    // step counts as started only on an exact match.
    bool Started(const std::u16string& step) const { return Logged(u"Action start " + step + u"."); }
    bool MessageShown(DWORD number) const {
        return std::any_of(context.messages.begin(), context.messages.end(),
                           [&](const ShownMessage& m) { return m.number == number; });
    }
    FakeContext context;
    StubActions actions;
};

// On success the log holds a start and an end line per step, each ending in the zero result
// written as eight hex digits.
TEST_F(InstallRunnerTest, SilentRunWalksTheTenStepsInOrderWithTheirLines) {
    CInstallRunnerEx runner;
    EXPECT_EQ(runner.Run(), 0u);
    std::vector<std::u16string> expected;
    for (const auto& step : kSteps) {
        // The silent finish runs inside the firewall step, so its two lines come between that
        // step's start and end lines.
        if (step == u"AddRpcFirewallException") {
            expected.push_back(u"Action start AddRpcFirewallException.");
            expected.push_back(u"Action start FinishSilent.");
            expected.push_back(u"Action ended FinishSilent. Return value 00000000.");
        } else {
            expected.push_back(u"Action start " + step + u".");
        }
        expected.push_back(u"Action ended " + step + u". Return value 00000000.");
    }
    EXPECT_EQ(context.log, expected);
    // A successful silent run uses only the silent finish; the failure finish, logged as "Finish",
    // must not start, and FinishInstall still runs.
    EXPECT_FALSE(Started(u"Finish"));
    EXPECT_TRUE(actions.Called("FinishInstall"));
    EXPECT_TRUE(context.messages.empty());
}

// Every step that can fail, with the action through which it fails under the
// fixture's settings.
struct FailingStep {
    size_t step;  // index into kSteps
    const char* action;
};
// Index 4, ActionNoOp, and the last step are not listed, so for each entry the chain is expected
// to reach exactly steps 0 through step.
const FailingStep kFailingSteps[] = {
    {0, "InitializeInstallProperties"}, {1, "ReadSilentSettings"}, {2, "GetSourcePath1"},
    {3, "CheckDiskSpace"},              {5, "RemoveReplacedPrinters"}, {6, "InstallPnpDevices1"},
    {7, "RunCompanionStep5"},           {8, "CheckUninstallerVersion"},
};

// Each kind of result and what the runner makes of it.
struct ResultKind {
    const char* what;
    Outcome outcome;
    DWORD returned;    // what the action returns (Outcome::Return)
    DWORD result;      // the run's result
    bool finish;       // the failure finish runs
    DWORD message;     // message shown by the runner, 0 for none
    DWORD errorNumber; // the process-wide error number afterwards
};
// A status with the high bit set, and every exception, runs the failure finish; 0x01010005,
// 0x01020100 and 7 do not. Both exceptions leave an error number equal to the low bits of the
// result: 0x02 is 2, and 0x6C is 108.
const ResultKind kKinds[] = {
    {"failure status", Outcome::Return, 0x80010020u, 0x80010020u, true, 0, 0},
    {"product failure status", Outcome::Return, 0x80020031u, 0x80020031u, true, 0, 0},
    {"out-of-memory status", Outcome::Return, 0x80010002u, 0x80010002u, true, 2617, 0},
    {"message shown, stay", Outcome::Return, 0x01010005u, 0x01010005u, false, 0, 0},
    {"user declined", Outcome::Return, 0x01020100u, 0x01020100u, false, 0, 0},
    {"plain positive value", Outcome::Return, 7u, 7u, false, 0, 0},
    {"out-of-memory exception", Outcome::ThrowOutOfMemory, 0, 0x80010002u, true, 2617, 2},
    {"installer exception", Outcome::ThrowInstaller, 0, 0x8001006Cu, true, 2702, 108},
    {"standard exception", Outcome::ThrowStandard, 0, 0x8001006Cu, true, 2702, 108},
};

// Runs every listed failing step against every kind of result, 8 times 9 runs, each in a fresh
// context so logs, messages and stub calls do not carry over.
TEST_F(InstallRunnerTest, ChainStopsAtTheFirstNonZeroResult) {
    for (const auto& failing : kFailingSteps) {
        for (const auto& kind : kKinds) {
            SCOPED_TRACE(std::string(failing.action) + ": " + kind.what);
            // The checks below read local's log and messages, so the run reports into this context
            // and not into the fixture's.
            FakeContext local;
            StubActions stubs;
            local.actions = &stubs;
            // Copies the fixture's five settings, so every step still calls an action of its own
            // and the stubbed action is reached.
            for (const char16_t* name : {u"INSTALLATION_SELECT", u"DRIVERINSTALL", u"KELO_USE", u"KELOINSTALLFLAG",
                                         u"UNINSTALLSUPPORT"}) {
                WCHAR value[kPropertyBufferSize];
                context.store.GetProperty(name, value);
                local.Set(name, value);
            }
            // Only the failing action is stubbed; the tests that pass expect a zero result from
            // actions that have no stub.
            stubs.stubs[failing.action] = {kind.outcome, kind.returned};
            // Reset for each run, since an exception row in the previous run left 2 or 108 behind.
            g_LastInstallError = 0;

            CInstallRunnerEx runner;
            EXPECT_EQ(runner.Run(), kind.result);

            for (size_t i = 0; i < kSteps.size(); ++i) {
                const bool started = std::find(local.log.begin(), local.log.end(),
                                               u"Action start " + kSteps[i] + u".") != local.log.end();
                // Steps up to and including the failing one start; e.g. for CheckDiskSpace at
                // index 3, steps 0 to 3 start and 4 to 9 never do.
                EXPECT_EQ(started, i <= failing.step) << i;
            }
            const bool finished = std::find(local.log.begin(), local.log.end(), u"Action start Finish.") !=
                                  local.log.end();
            EXPECT_EQ(finished, kind.finish);
            // RunPrinterUtilSteps14To18 is called exactly when the failure finish runs, so both
            // follow the same rule.
            EXPECT_EQ(stubs.Called("RunPrinterUtilSteps14To18"), kind.finish);
            std::vector<DWORD> shown;
            for (const auto& m : local.messages) shown.push_back(m.number);
            // The runner shows at most one message, and none for plain returned statuses other
            // than the out-of-memory one.
            EXPECT_EQ(shown, kind.message ? std::vector<DWORD>{kind.message} : std::vector<DWORD>{});
            // For message 2702 the text comes from the exception: the installer exception's text
            // or the standard exception's text.
            if (kind.message == 2702) {
                EXPECT_EQ(local.messages[0].text,
                          kind.outcome == Outcome::ThrowInstaller ? u"disk 100% gone" : u"standard failure");
            }
            EXPECT_EQ(g_LastInstallError, kind.errorNumber);
            // A returned value keeps its own bits in the end line, e.g. 7 is logged as "Return
            // value 00000007.".
            if (kind.outcome == Outcome::Return) {
                // The failing step's end line carries its result unchanged.
                EXPECT_NE(std::find(local.log.begin(), local.log.end(),
                                    u"Action ended " + kSteps[failing.step] + u". Return value " +
                                        host::FormatW(u"%08x", kind.returned) + u"."),
                          local.log.end());
            }
        }
    }
}

// GetSourcePath1 fails in step 2, so the failure finish runs after a silent run has already chosen
// a reboot.
TEST_F(InstallRunnerTest, FailureFinishResetsTheRebootChoiceOfASilentRun) {
    context.Set(u"SILENTREBOOT", u"1");
    context.Set(u"RebootYesNo", u"Yes");
    actions.stubs["GetSourcePath1"] = {Outcome::Return, 0x80010026u};
    CInstallRunnerEx runner;
    EXPECT_EQ(runner.Run(), 0x80010026u);
    WCHAR value[kPropertyBufferSize];
    context.store.GetProperty(u"SILENTREBOOT", value);
    // The finish clears both reboot settings and sets ISFINISH to "1", besides calling
    // FinishInstall and ClearSharedRebootFlag.
    EXPECT_EQ(std::u16string(value), u"0");
    context.store.GetProperty(u"RebootYesNo", value);
    EXPECT_EQ(std::u16string(value), u"No");
    context.store.GetProperty(u"ISFINISH", value);
    EXPECT_EQ(std::u16string(value), u"1");
    EXPECT_TRUE(actions.Called("FinishInstall"));
    EXPECT_TRUE(actions.Called("ClearSharedRebootFlag"));
}

// A nonzero resume value leaves out step 1 and loads the restore data instead of detecting drivers
// or reading the silent settings.
TEST_F(InstallRunnerTest, ResumedRunLeavesOutTheSettingsStep) {
    context.resume = 1;
    CInstallRunnerEx runner;
    EXPECT_EQ(runner.Run(), 0u);
    EXPECT_FALSE(Started(u"ReadSettingsAndPrepare"));
    EXPECT_TRUE(Started(u"ResolveSourcePaths"));
    EXPECT_TRUE(actions.Called("LoadRestoreData"));
    EXPECT_FALSE(actions.Called("DetectInstalledDrivers"));
    EXPECT_FALSE(actions.Called("ReadSilentSettings"));
}

// runMode 0 makes an interactive run: both first steps still start, but none of the silent-only
// actions listed below is called.
TEST_F(InstallRunnerTest, InteractiveRunSkipsTheSilentActionsAndShowsTheProgressWindow) {
    context.runMode = 0;
    CInstallRunnerEx runner;
    EXPECT_EQ(runner.Run(), 0u);
    EXPECT_TRUE(Started(u"StartupChecksSilent"));
    EXPECT_TRUE(Started(u"ReadSettingsAndPrepare"));
    for (const char* silentOnly : {"InitializeInstallProperties", "AskResumeQuestion", "DetectInstalledDrivers",
                                   "RunCompanionStep1", "ReadSilentSettings", "RenameInstalledDriver",
                                   "FinishInstall", "SetRebootControl"})
        EXPECT_FALSE(actions.Called(silentOnly)) << silentOnly;
    // The progress window is opened and closed once, and no other UI call is made.
    EXPECT_EQ(context.ui.calls, (std::vector<std::string>{"Begin 1010", "End 1010 window"}));
}

TEST_F(InstallRunnerTest, InteractiveFailureClosesTheProgressWindowAfterTheFinish) {
    context.runMode = 0;
    // CheckDriverSets fails after CheckDriverSetExists has run; the window must close only after
    // the failure finish, so the close is the last UI call.
    actions.stubs["CheckDriverSets"] = {Outcome::Return, 0x80010061u};
    CInstallRunnerEx runner;
    EXPECT_EQ(runner.Run(), 0x80010061u);
    EXPECT_TRUE(actions.Called("CheckDriverSetExists"));
    EXPECT_TRUE(Started(u"Finish"));
    EXPECT_EQ(context.ui.calls.back(), "End 1010 window");
}

// With DEBUGMSG set to "ON", the first step is followed by the message dump and then the firewall
// step, which still runs the silent finish.
TEST_F(InstallRunnerTest, SilentDebugRunWritesTheDumpAndRunsOnlyTheFirewallStep) {
    context.Set(u"DEBUGMSG", u"ON");
    CInstallRunnerEx runner;
    EXPECT_EQ(runner.Run(), 0u);
    EXPECT_EQ(context.log, (std::vector<std::u16string>{
                               u"Action start StartupChecksSilent.",
                               u"Action ended StartupChecksSilent. Return value 00000000.",
                               u"<message dump>",
                               u"Action start AddRpcFirewallException.",
                               u"Action start FinishSilent.",
                               u"Action ended FinishSilent. Return value 00000000.",
                               u"Action ended AddRpcFirewallException. Return value 00000000.",
                           }));
    EXPECT_FALSE(actions.Called("InstallDriversAndCreatePrinters"));
}

// The dump happens only for the product runner with the exact value "ON"; the base runner with
// "ON" and the product runner with "on" do a normal run.
TEST_F(InstallRunnerTest, DebugSwitchNeedsTheProductRunnerAndExactCase) {
    struct Case {
        const char16_t* value;
        bool productRunner;
        bool dump;
    } cases[] = {{u"ON", false, false}, {u"on", true, false}, {u"ON", true, true}};
    for (const auto& c : cases) {
        FakeContext local;
        StubActions stubs;
        local.actions = &stubs;
        local.Set(u"DEBUGMSG", c.value);
        if (c.productRunner) CInstallRunnerEx().Run();
        else CInstallRunner().Run();
        const bool dumped = std::find(local.log.begin(), local.log.end(), u"<message dump>") != local.log.end();
        EXPECT_EQ(dumped, c.dump);
        // CheckDiskSpace runs in step 3, so it is called exactly when the dump did not cut the
        // chain short.
        EXPECT_EQ(stubs.Called("CheckDiskSpace"), !c.dump);
    }
}

// RunCompanionStep2 fails after RunCompanionStep1 inside the first step, and its status stops the
// chain before step 1 starts.
TEST_F(InstallRunnerTest, FailedCompanionCheckStopsTheFirstStep) {
    actions.stubs["RunCompanionStep2"] = {Outcome::Return, 0x80010011u};
    CInstallRunnerEx runner;
    EXPECT_EQ(runner.Run(), 0x80010011u);
    EXPECT_TRUE(actions.Called("RunCompanionStep1"));
    EXPECT_FALSE(Started(u"ReadSettingsAndPrepare"));
}

// The copy action follows USEPRINTUI and PDL_TYPE: "0" gives the plain copy, "1" with PCL the Pcl6
// copy, "1" with PS the B copy.
TEST_F(InstallRunnerTest, DriverCopyFollowsThePrintUiAndPdlSettings) {
    struct Case {
        const char16_t* usePrintUi;
        const char16_t* pdl;
        const char* copy;
    } cases[] = {{u"0", u"PCL", "CopyDriverFilesPerEnvironment"},
                 {u"1", u"PCL", "CopyDriverFilesPerEnvironmentPcl6"},
                 {u"1", u"PS", "CopyDriverFilesPerEnvironmentB"}};
    for (const auto& c : cases) {
        FakeContext local;
        StubActions stubs;
        local.actions = &stubs;
        local.Set(u"DRIVERINSTALL", u"Yes");
        local.Set(u"USEPRINTUI", c.usePrintUi);
        local.Set(u"PDL_TYPE", c.pdl);
        // Only the expected copy action fails, so a result equal to its status shows that action
        // was the one chosen.
        stubs.stubs[c.copy] = {Outcome::Return, 0x80010009u};
        EXPECT_EQ(CInstallRunnerEx().Run(), 0x80010009u) << c.copy;
        // A failed copy leaves out the colour folder but still resets the staged files.
        EXPECT_FALSE(stubs.Called("SetColorFolder"));
        EXPECT_TRUE(stubs.Called("ResetStagedFileAttributes"));
    }
}

// StartupChecks calls its four actions in order and returns the first nonzero result.
TEST(PageLoopGroups, StartupChecksRunInOrderAndStopAtTheFirstResult) {
    testsupport::TempMachine machine;  // the runner opens the printer list: never the shared default machine
    const std::vector<std::string> order = {"InitializeInstallProperties", "RunInitialChecks", "ReadMediaTypeStep",
                                            "AskResumeQuestion"};
    // failing runs from 0 to 4; at 4 nothing fails, all four actions run and the result is zero.
    for (size_t failing = 0; failing <= order.size(); ++failing) {
        FakeContext context;
        StubActions actions;
        context.actions = &actions;
        context.runMode = 0;
        if (failing < order.size()) actions.stubs[order[failing]] = {Outcome::Return, 0x80010048u};
        const DWORD result = CActionGroupPrepareEx().StartupChecks();
        EXPECT_EQ(result, failing < order.size() ? 0x80010048u : 0u);
        // The calls stop after the failing action, e.g. failing 1 gives
        // InitializeInstallProperties then RunInitialChecks.
        std::vector<std::string> expected(order.begin(), order.begin() + std::min(failing + 1, order.size()));
        EXPECT_EQ(actions.calls, expected);
        EXPECT_EQ(context.log.front(), u"Action start StartupChecks.");
    }
}

// A resumed run ends the startup checks with LoadRestoreData, and its status is returned
// unchanged.
TEST(PageLoopGroups, ResumedStartupChecksLoadTheRestoreData) {
    testsupport::TempMachine machine;  // the runner opens the printer list: never the shared default machine
    FakeContext context;
    StubActions actions;
    context.actions = &actions;
    context.runMode = 0;
    context.resume = 1;
    actions.stubs["LoadRestoreData"] = {Outcome::Return, 0x80010053u};
    EXPECT_EQ(CActionGroupPrepareEx().StartupChecks(), 0x80010053u);
    EXPECT_EQ(actions.calls.back(), "LoadRestoreData");
}

// RunRebootControl logs under its own name and passes through a positive result such as 5, written
// as "00000005".
TEST(PageLoopGroups, RebootControlIsANamedActionWithItsResult) {
    testsupport::TempMachine machine;  // the runner opens the printer list: never the shared default machine
    FakeContext context;
    StubActions actions;
    context.actions = &actions;
    actions.stubs["SetRebootControl"] = {Outcome::Return, 5};
    EXPECT_EQ(CActionGroupFinishEx().RunRebootControl(), 5u);
    EXPECT_EQ(context.log, (std::vector<std::u16string>{u"Action start RunRebootControl.",
                                                        u"Action ended RunRebootControl. Return value 00000005."}));
}

}  // namespace install_runner_test
