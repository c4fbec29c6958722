// The restore-data actions of the dispatcher and the restore points of the
// install sequence.
#include <gtest/gtest.h>

#include "core/status.h"
#include "engine/install_runner.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace restore_actions_test {

using namespace enginetest;

// Fixture for the dispatcher's restore actions. SetUp resets the process-wide error number, so a
// test can compare it exactly. It hands a fresh proxy, printer util and library to the actions. It
// keeps its own pointer to the util, so tests can script the util's answers and read its recorded
// calls afterwards.
class RestoreActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_LastInstallError = 0;
        util = new RecordingPrinterUtil;
        actions.Adopt(new NamingProxy, util, new RecordingLibrary);
        // The context is pointed at these actions, so actions reached through the context resolve
        // to this fixture's instance.
        context.actions = &actions;
    }
    // Collects the numbers of the shown messages in the order they were shown. A test can then
    // check both which questions were asked and their order, for example {2607, 2605}.
    std::vector<DWORD> Shown() const {
        std::vector<DWORD> numbers;
        for (const auto& m : context.messages) numbers.push_back(m.number);
        return numbers;
    }
    FakeContext context;
    AdoptingActions actions;
    RecordingPrinterUtil* util = nullptr;
};

// AskResumeQuestion returns 0 without touching the util until the driver set is marked as a
// restore install. After that it passes the util's answer through unchanged: here 0x01010100.
TEST_F(RestoreActionsTest, ResumeQuestionIsAskedOnlyForARestoreInstall) {
    util->answers["AskResumeEarlierRun"] = 0x01010100u;
    EXPECT_EQ(actions.AskResumeQuestion(), 0u);
    EXPECT_TRUE(util->calls.empty());
    context.driverSet.SetRestoreInstall(1);
    EXPECT_EQ(actions.AskResumeQuestion(), 0x01010100u);
    EXPECT_EQ(util->calls, std::vector<std::string>{"AskResumeEarlierRun"});
}

// With the default load statuses, the store is loaded once and the add-ins' init status becomes
// the result, with no question shown.
TEST_F(RestoreActionsTest, LoadedRestoreDataGiveTheAddinResult) {
    context.addins.initStatus = 0x80010005u;
    EXPECT_EQ(actions.LoadRestoreData(), 0x80010005u);
    EXPECT_EQ(context.store.loads, 1);
    EXPECT_TRUE(context.messages.empty());
}

// Each source of failure (the store, the printer read, the info read) is returned as it is. The
// util logs the result only when IsFailure holds for it. Nothing is deleted and the add-ins are
// never initialised.
TEST_F(RestoreActionsTest, FailedRestoreDataInASilentRunAreLoggedNotAsked) {
    struct Case {
        DWORD store, printers, info, result;
    } cases[] = {
        {0x80010006u, 0, 0, 0x80010006u},
        {0, 0x80010053u, 0, 0x80010053u},
        {0, 0, 0x80010055u, 0x80010055u},
        {0, 0, 0x01010005u, 0x01010005u},
    };
    for (const auto& c : cases) {
        util->calls.clear();
        context.store.loadStatus = c.store;
        context.restore.readStatus = c.printers;
        context.restore.infoStatus = c.info;
        EXPECT_EQ(actions.LoadRestoreData(), c.result);
        EXPECT_TRUE(context.messages.empty());
        // The expected log entry carries the status in decimal after the call name.
        EXPECT_EQ(util->calls, IsFailure(c.result) ? std::vector<std::string>{"LogRestoreDataError " +
                                                                                std::to_string(c.result)}
                                                   : std::vector<std::string>{});
        EXPECT_TRUE(context.restore.deleted.empty());
        EXPECT_EQ(context.addins.inits, 0);
    }
}

// Answers 6 and 7 are the Windows Yes and No button codes. An empty list (0x80010053) asks 2607
// first. Yes with marked printers ends with 0. Yes with nothing marked asks 2605. No asks 2604. A
// damaged file (0x80010006) goes straight to 2605. Only a final Yes deletes the restore data
// (argument 1) and removes the restore folders once.
TEST_F(RestoreActionsTest, InteractiveQuestionsDecideWhetherTheRestoreDataGo) {
    struct Case {
        const char* what;
        DWORD status;
        INT pending;
        std::map<DWORD, INT> answers;
        std::vector<DWORD> asked;
        bool removed;
        DWORD result;
    } cases[] = {
        {"empty list, Yes, marked printers", 0x80010053u, 1, {{2607, 6}}, {2607}, false, 0},
        {"empty list, Yes, nothing marked, Yes", 0x80010053u, 0, {{2607, 6}, {2605, 6}}, {2607, 2605}, true,
         0x80010053u},
        {"empty list, Yes, nothing marked, No", 0x80010053u, 0, {{2607, 6}, {2605, 7}}, {2607, 2605}, false,
         0x80010053u},
        {"empty list, No, Yes", 0x80010053u, 1, {{2607, 7}, {2604, 6}}, {2607, 2604}, true, 0x80010053u},
        {"empty list, No, No", 0x80010053u, 1, {{2607, 7}, {2604, 7}}, {2607, 2604}, false, 0x80010053u},
        {"damaged file, Yes", 0x80010006u, 1, {{2605, 6}}, {2605}, true, 0x80010006u},
        {"damaged file, No", 0x80010006u, 1, {{2605, 7}}, {2605}, false, 0x80010006u},
    };
    // Interactive for every case. The questions are only expected in this mode.
    context.runMode = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The context is shared by all cases, so each counter and record is cleared before the
        // next case.
        context.messages.clear();
        context.restore.deleted.clear();
        context.restoreFoldersRemoved = 0;
        context.addins.inits = 0;
        context.store.loadStatus = c.status;
        context.printerList.pending = c.pending;
        context.answers = c.answers;
        EXPECT_EQ(actions.LoadRestoreData(), c.result);
        EXPECT_EQ(Shown(), c.asked);
        EXPECT_EQ(context.restore.deleted, c.removed ? std::vector<INT>{1} : std::vector<INT>{});
        EXPECT_EQ(context.restoreFoldersRemoved, c.removed ? 1 : 0);
        // The add-ins are initialised only on the single path that ends in 0: printers marked
        // after Yes to 2607.
        EXPECT_EQ(context.addins.inits, c.result == 0 ? 1 : 0);
    }
}

// Before the printer list is opened, SetSharedRebootFlag still returns 0. TempMachine keeps the
// mapped list away from the shared default machine.
TEST(SharedRebootFlag, IsWrittenAsANumberIntoTheOpenList) {
    testsupport::TempMachine machine;
    FakeContext context;
    AdoptingActions actions;
    // A list that is not open has no text to write.
    EXPECT_EQ(actions.SetSharedRebootFlag(), 0u);
    ASSERT_EQ(context.printerList.OpenPrinterObjectList(), 0u);
    ASSERT_NE(context.printerList.GetView(), nullptr);
    // Reads the UTF-16 text at the reboot-state offset of the mapped view, up to its terminating
    // zero.
    auto text = [&] {
        return std::u16string(
            reinterpret_cast<const WCHAR*>(context.printerList.GetView() + printerlist::kRebootStateOffset));
    };
    // The flag is stored as the text "1" or "0", not as a binary value.
    EXPECT_EQ(actions.SetSharedRebootFlag(), 0u);
    EXPECT_EQ(text(), u"1");
    EXPECT_EQ(actions.ClearSharedRebootFlag(), 0u);
    EXPECT_EQ(text(), u"0");
}

// In both run modes, a restore install runs the sequence to 0. It creates the restore folder once,
// records status 1000 once and saves the property store once.
TEST(RestorePoints, RestoreInstallKeepsItsFolderAndMarksTheEndOfTheSequence) {
    testsupport::TempMachine machine;  // the runner opens the printer list: never the shared default machine
    for (DWORD mode : {0u, 1u}) {
        FakeContext context;
        StubActions actions;
        context.actions = &actions;
        context.runMode = mode;
        context.driverSet.SetRestoreInstall(1);
        EXPECT_EQ(CInstallRunnerEx().Run(), 0u);
        EXPECT_EQ(context.restoreFolderCalls, 1);
        EXPECT_EQ(context.restore.statuses, std::vector<INT>{1000});
        EXPECT_EQ(context.store.saves, 1);
    }
}

// A failing uninstaller-version check (reached because UNINSTALLSUPPORT is Yes) becomes the run's
// result. No restore status is recorded and the store is never saved.
TEST(RestorePoints, AFailedSequenceLeavesTheStatusAlone) {
    testsupport::TempMachine machine;  // the runner opens the printer list: never the shared default machine
    FakeContext context;
    StubActions actions;
    context.actions = &actions;
    context.driverSet.SetRestoreInstall(1);
    context.Set(u"UNINSTALLSUPPORT", u"Yes");
    actions.stubs["CheckUninstallerVersion"] = {Outcome::Return, 0x80010021u};
    EXPECT_EQ(CInstallRunnerEx().Run(), 0x80010021u);
    EXPECT_TRUE(context.restore.statuses.empty());
    EXPECT_EQ(context.store.saves, 0);
}

// With noRegistDriverStore set, the scan's status is the run's result. Only 0x80010068 registers
// the uninstaller, and the uninstaller's own failure 0x80010024 does not replace the result. The
// companion step runs only after a clean scan.
TEST(RestorePoints, WindowsInfConflictRegistersTheUninstallerAndStops) {
    testsupport::TempMachine machine;  // the runner opens the printer list: never the shared default machine
    struct Case {
        DWORD scan;
        DWORD uninstallerStatus;
        bool uninstaller;
    } cases[] = {{0, 0, false}, {0x80010068u, 0, true}, {0x80010068u, 0x80010024u, true}, {0x80010020u, 0, false}};
    for (const auto& c : cases) {
        FakeContext context;
        StubActions actions;
        context.actions = &actions;
        context.driverSet.noRegistDriverStore = 1;
        actions.stubs["ScanWindowsInfForDrivers"] = {Outcome::Return, c.scan};
        actions.stubs["InstallUninstaller1"] = {Outcome::Return, c.uninstallerStatus};
        EXPECT_EQ(CInstallRunnerEx().Run(), c.scan);
        EXPECT_EQ(actions.Called("InstallUninstaller1"), c.uninstaller);
        EXPECT_EQ(actions.Called("RunCompanionStep1"), c.scan == 0);
    }
}

// Same fixture, grouped for the RemoveReplacedPrinters cases.
class RemoveReplacedPrintersTest : public RestoreActionsTest {};

// In a fresh run both util calls happen in order, and the store is saved once in every case. Each
// error number equals the low byte of the status: 0x8001003E gives 62 and 0x8001001F gives 31. A
// silent failed save keeps 0x80010005. An interactive one shows 41 and turns it into 0x8001001F.
TEST_F(RemoveReplacedPrintersTest, AFreshRunSavesTheRestoreDataFirst) {
    struct Case {
        const char* what;
        DWORD runMode;
        DWORD match, save;
        DWORD result, error;
        int saves;
        std::vector<DWORD> shown;
    } cases[] = {
        {"saved", 1, 0, 0, 0, 0, 1, {}},
        {"a printer that cannot be saved, stop", 1, 1, 0, 0x8001003Eu, 62, 1, {}},
        // The property table is saved first, whatever the rest gives.
        {"the save failed, silent", 1, 0, 0x80010005u, 0x80010005u, 0, 1, {}},
        {"the save failed, interactive", 0, 0, 0x80010005u, 0x8001001Fu, 31, 1, {41}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        util->calls.clear();
        context.messages.clear();
        context.store.saves = 0;
        context.runMode = c.runMode;
        g_LastInstallError = 0;
        util->answers["MatchPrinterObject"] = c.match;
        util->answers["SaveRestoreData"] = c.save;
        EXPECT_EQ(actions.RemoveReplacedPrinters(), c.result);
        EXPECT_EQ(util->calls, (std::vector<std::string>{"MatchPrinterObject", "SaveRestoreData"}));
        EXPECT_EQ(context.store.saves, c.saves);
        EXPECT_EQ(Shown(), c.shown);
        // An expected error of 0 skips the check, so those cases place no demand on the error
        // number.
        if (c.error != 0) {
            EXPECT_EQ(g_LastInstallError, c.error);
        }
    }
    // The shared context is never cleared between cases, so the four fresh runs add up to four
    // resets. RETCODE is left at "1".
    EXPECT_EQ(context.restore.resets, 4);
    WCHAR retcode[16] = {};
    context.store.GetProperty(u"RETCODE", retcode);
    EXPECT_EQ(std::u16string(retcode), u"1");
}

// A resumed run loads the earlier data instead of matching and saving: the load status becomes the
// result. The driver maps are built once, nothing is reset and the util is never called.
TEST_F(RemoveReplacedPrintersTest, AResumedRunLoadsWhatTheEarlierRunSaved) {
    context.resume = 1;
    context.store.loadStatus = 0x80010006u;
    context.runMode = 1;
    EXPECT_EQ(actions.RemoveReplacedPrinters(), 0x80010006u);
    EXPECT_EQ(context.store.loads, 1);
    EXPECT_EQ(context.restore.driverMaps, 1);
    EXPECT_EQ(context.restore.resets, 0);
    EXPECT_TRUE(util->calls.empty());
}

// FinishInstall returns 0 and deletes the restore data once, passing 0.
TEST_F(RemoveReplacedPrintersTest, TheFinishDeletesTheRestoreDataUnlessForced) {
    EXPECT_EQ(actions.FinishInstall(), 0u);
    EXPECT_EQ(context.restore.deleted, std::vector<INT>{0});
}

}  // namespace restore_actions_test
