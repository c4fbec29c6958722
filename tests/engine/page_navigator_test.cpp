// The page navigator: its navigation state and the run it drives.
#include <gtest/gtest.h>

#include "core/property_store.h"
#include "core/status.h"
#include "engine/page_navigator.h"
#include "tests/engine/engine_fakes.h"

namespace page_navigator_test {

using namespace enginetest;

TEST(PageNavigatorState, PageStatesExistForWelcomeAndLicenceOnly) {
    CPageNavigatorEx navigator;
    for (INT page : {1001, 1002, 1003, 1012, 0}) EXPECT_EQ(navigator.GetPageState(page), 0) << page;
    navigator.SetPageState(1001, 1);
    navigator.SetPageState(1002, 5);
    navigator.SetPageState(1009, 1);
    EXPECT_EQ(navigator.GetPageState(1001), 1);
    EXPECT_EQ(navigator.GetPageState(1002), 5);
    EXPECT_EQ(navigator.GetPageState(1009), 0);
}

TEST(PageNavigatorState, HistoryGivesPagesBackLastFirstThenZero) {
    CPageNavigatorEx navigator;
    EXPECT_EQ(navigator.PopPage(), 0);
    navigator.PushPage(1001);
    navigator.PushPage(1003);
    EXPECT_EQ(navigator.PopPage(), 1003);
    navigator.PushPage(1005);
    EXPECT_EQ(navigator.PopPage(), 1005);
    EXPECT_EQ(navigator.PopPage(), 1001);
    EXPECT_EQ(navigator.PopPage(), 0);
    EXPECT_EQ(navigator.GetStartPage(), 0);
    navigator.SetStartPage(1003);
    navigator.GoToPage(1009);
    EXPECT_EQ(navigator.GetStartPage(), 1003);
    EXPECT_EQ(navigator.GetNextPageId(), 1009);
}

// A navigator whose page runs and install sequence answer from the test.
class ScriptedNavigator : public CPageNavigatorEx {
public:
    DWORD RunPages(INT type) override {
        calls.push_back("pages " + std::to_string(type));
        return type == 1 ? walk : type == 3 ? 0x3u : 0x4u;
    }
    DWORD RunInstallSequence() override {
        calls.push_back("sequence");
        return sequence;
    }
    std::vector<std::string> calls;
    DWORD walk = 0;
    DWORD sequence = 0;
};

// The walk's result when the pages ended without reaching the install step.
constexpr DWORD kWalkEndedForTest = 0x11111111u;

// Its completion and interruption pages answer from the test too.
class InterruptibleNavigator : public ScriptedNavigator {
public:
    DWORD RunPages(INT type) override {
        const DWORD result = ScriptedNavigator::RunPages(type);
        return type == 4 ? interruption : type == 3 ? 0 : result;
    }
    DWORD interruption = 0;
};

class RunWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_LastInstallError = 0;
        library = new RecordingLibrary;
        actions.Adopt(nullptr, nullptr, library);
        context.actions = &actions;
    }
    FakeContext context;
    StubActions actions;
    RecordingLibrary* library = nullptr;
};

// A restart asked for on the command line (RebootYesNo "Yes") stands only for
// a wizard that got through: a cancelled or failed one never restarts.
TEST_F(RunWizardTest, RunsThePagesOrTheSequenceByRunMode) {
    struct Case {
        DWORD mode, walk, sequence;
        std::vector<std::string> calls;
        DWORD result;
        const char16_t* reboot;  // RebootYesNo afterwards
    } cases[] = {
        {0, 0, 0, {"pages 1", "sequence", "pages 3"}, 0x3, u"Yes"},
        {0, 0, 0x80010026u, {"pages 1", "sequence", "pages 4"}, 0x4, u"No"},
        {0, 0x11111111u, 0, {"pages 1", "pages 4"}, 0x4, u"No"},
        {0, 0x80010011u, 0, {"pages 1", "pages 4"}, 0x4, u"No"},
        {1, 0, 0, {"sequence"}, 0, u"Yes"},
        {1, 0, 0x80010026u, {"sequence"}, 0x80010026u, u"Yes"},  // the silent finish decides
    };
    for (const auto& c : cases) {
        context.runMode = c.mode;
        context.Set(u"RebootYesNo", u"Yes");
        ScriptedNavigator navigator;
        navigator.walk = c.walk;
        navigator.sequence = c.sequence;
        EXPECT_EQ(navigator.RunWizard(), c.result);
        EXPECT_EQ(navigator.calls, c.calls);
        WCHAR reboot[kPropertyBufferSize] = {};
        context.store.GetProperty(u"RebootYesNo", reboot);
        EXPECT_EQ(std::u16string(reboot), c.reboot);
    }
}

TEST_F(RunWizardTest, TraceLogIsOpenedAndClosedWithTheResultLine) {
    // Restore data that could not be saved: the run succeeds, and its line says
    // that it could not have been resumed.
    const std::u16string notResumable = std::u16string(kRunSucceededLine) + u" " + kRunNotResumableReason;
    struct Case {
        const char16_t* traceFile;
        DWORD sequence;
        bool restoreDataNotSaved;
        const WCHAR* lastLine;
    } cases[] = {{u"", 0, false, nullptr},
                 {u"C:\\trace.log", 0, false, kRunSucceededLine},
                 {u"C:\\trace.log", 0x80010026u, false, kRunFailedLine},
                 {u"C:\\trace.log", 0x01010005u, false, kRunFailedLine},
                 {u"C:\\trace.log", 0, true, notResumable.c_str()},
                 {u"C:\\trace.log", 0x80010026u, true, kRunFailedLine}};
    for (const auto& c : cases) {
        ClearRestoreDataNotSaved();
        if (c.restoreDataNotSaved) ReportRestoreDataNotSaved(u"C:\\RST_PROP.dat: Access is denied.");
        FakeContext local;
        local.actions = &actions;
        local.Set(u"TraceFile", c.traceFile);
        ScriptedNavigator navigator;
        navigator.sequence = c.sequence;
        navigator.RunWizard();
        if (c.lastLine == nullptr) {
            EXPECT_TRUE(local.opened.empty());
            EXPECT_EQ(local.closed, 0);
            EXPECT_TRUE(local.log.empty());
        } else {
            EXPECT_EQ(local.opened, std::vector<std::u16string>{c.traceFile});
            EXPECT_EQ(local.closed, 1);
            ASSERT_FALSE(local.log.empty());
            EXPECT_EQ(local.log.back(), c.lastLine);
        }
    }
    ClearRestoreDataNotSaved();
}

// A wizard that ends at its interruption page installed nothing, whatever
// that page answers: its last line says that the person cancelled (a page
// ended with Cancel) or that the run failed.
TEST_F(RunWizardTest, AnInterruptedWizardNeverClosesWithTheSuccessLine) {
    struct Case {
        const char* what;
        DWORD walk, sequence, interruption;
        INT cancelled;
        const WCHAR* lastLine;
    } cases[] = {
        {"completed", 0, 0, 0, 0, kRunSucceededLine},
        {"cancelled on a page", kWalkEndedForTest, 0, 0, 1, kRunCancelledLine},
        {"the walk failed", 0x80010017u, 0, 0, 0, kRunFailedLine},
        {"the install sequence failed", 0, 0x80010026u, 0, 0, kRunFailedLine},
        {"cancelled, then the interruption page failed", kWalkEndedForTest, 0, 0x80010002u, 1, kRunFailedLine},
    };
    for (const auto& c : cases) {
        FakeContext local;
        local.actions = &actions;
        local.runMode = 0;
        local.ui.SetCancelled(c.cancelled);
        local.Set(u"TraceFile", u"C:\\trace.log");
        InterruptibleNavigator navigator;
        navigator.walk = c.walk;
        navigator.sequence = c.sequence;
        navigator.interruption = c.interruption;
        navigator.RunWizard();
        ASSERT_FALSE(local.log.empty()) << c.what;
        EXPECT_EQ(local.log.back(), c.lastLine) << c.what;
    }
}

TEST_F(RunWizardTest, FileListOfAnEarlierRunDecidesTheDriverFolderCleanUp) {
    struct Case {
        DWORD cacheStatus;
        bool cleaned;
    } cases[] = {{0, true}, {0x80010005u, false}, {0x00010000u, true}, {0x80010022u, false}};
    for (const auto& c : cases) {
        actions.calls.clear();
        library->cacheStatus = c.cacheStatus;
        g_LastInstallError = 41;
        ScriptedNavigator navigator;
        navigator.RunWizard();
        EXPECT_EQ(actions.Called("CleanDriverDirectories"), c.cleaned) << c.cacheStatus;
        EXPECT_TRUE(actions.Called("EnsureSpoolerRunning"));
        // A list that cannot be read leaves the error number as it was.
        if (!c.cleaned) {
            EXPECT_EQ(g_LastInstallError, 41u);
        }
    }
}

TEST_F(RunWizardTest, InteractiveRunCancelledOnTheFirstPageEndsOnTheInterruptionPage) {
    context.runMode = 0;
    context.Set(u"TraceFile", u"C:\\t.log");
    context.ui.nextPage = 0;  // the welcome page ends without a next page
    CPageNavigatorEx navigator;
    EXPECT_EQ(navigator.RunWizard(), 0u);
    // The install sequence did not run: no progress dialog, only the two pages.
    EXPECT_EQ(context.ui.calls, (std::vector<std::string>{"ShowPage 1001", "ShowPage 1012"}));
}

}  // namespace page_navigator_test
