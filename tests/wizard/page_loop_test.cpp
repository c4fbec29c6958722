// The page loop over pages that the test answers: start page, hidden pages'
// Next actions, history, cancel, resume, failures and the finish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "tests/wizard/wizard_fake.h"
#include "wizard/button_actions.h"
#include "wizard/page_runner.h"

namespace page_loop_test {

using namespace wizardtest;

using Pages = std::vector<INT>;

// Runs the page's Next action as its button would; the end code of the page.
INT PressNext(INT page) {
    // A new action object is built for every press, so nothing carries over between pages except
    // what the actions store in the shared services.
    CWizardButtonActionsEx a;
    DWORD r = 0;
    switch (page) {
        case 1001: r = a.BtnInstallWelcomeNext(); break;
        case 1002: r = a.BtnLicenseAgreementNext(); break;
        case 1003: r = a.BtnInstallationSelectNext(); break;
        case 1004: r = a.BtnPCLDriverSelectNext(); break;
        case 1005: r = a.BtnDriverSelectNext(); break;
        case 1006: r = a.BtnPrinterSelectNext(); break;
        case 1007: r = a.BtnPrinterSelectDirectNext(); break;
        case 1008: r = a.BtnPrinterSettingNext(); break;
        case 1009: r = a.BtnRedyToInstallStart(); break;
        // Page numbers outside 1001–1009 run no action and leave r at 0, which passes the check
        // below.
        default: break;
    }
    // The action's result only feeds this expectation; a set bit fails the test but does not stop
    // the walk.
    EXPECT_EQ(r & 0x01000000u, 0u);
    // Every page ends with 3000 whatever the action returned; tests that need Back (3002), Cancel
    // (2) or 3009 install their own pageEndCode instead.
    return 3000;
}

class PageLoop : public ::testing::Test {
protected:
    void SetUp() override {
        // Baseline properties for every test: all three display flags ON and the other switches at
        // fixed values; tests override single keys afterwards.
        for (auto [name, value] : {std::pair{u"DWEL", u"ON"}, {u"DAGR", u"ON"}, {u"DCMP", u"ON"},
                                   {u"SEARCHFLAG", u"OFF"}, {u"INSTALLATION_SELECT", u"0"}, {u"PRINTERTYPE", u"0"},
                                   {u"DYNAMICINST", u"No"}, {u"OLDNETPRT_EXIST", u"0"}, {u"ONEDRV", u"1"},
                                   {u"OLDDRIVERFOUND", u"No"}, {u"YESNO", u"Yes"}, {u"PDL_TYPE", u"PS"},
                                   {u"PortSelectCount", u"2"}, {u"InstallPrinterCount", u"1"},
                                   {u"INTEGRATEDINSTALLER", u"NULL"}, {u"RebootYesNo", u"No"}})
            s.Set(name, value);
        // Default page handler: press Next on each page that is shown.
        s.pageEndCode = [](INT page) { return PressNext(page); };
    }
    // The "Action start" lines of the log, by action name.
    std::vector<std::string> ActionsRun() const {
        std::vector<std::string> out;
        for (const auto& line : s.log)
            if (line.rfind("Action start ", 0) == 0) out.push_back(line.substr(13, line.size() - 14));
        return out;
    }
    FakeServices s;
    CWizardPageRunnerEx runner;
};

TEST_F(PageLoop, WalksFromWelcomeToTheInstallStep) {
    // With the baseline properties, pages 1004, 1005 and 1007 are never shown, and history ends up
    // equal to the shown pages.
    EXPECT_EQ(runner.Dispatch(1), 0u);
    EXPECT_EQ(s.shownPages, (Pages{1001, 1002, 1003, 1006, 1008, 1009}));
    EXPECT_EQ(s.firstPage, 1001);
    EXPECT_EQ(s.history, (Pages{1001, 1002, 1003, 1006, 1008, 1009}));
    EXPECT_EQ(s.steps.front(), "StartupChecks");
}

TEST_F(PageLoop, StartPageAndHiddenPages) {
    struct Case {
        const char16_t* dwel;
        const char16_t* dagr;
        BOOL resume;
        INT first;
        std::vector<std::string> hiddenActions;  // actions run before the first page
    } cases[] = {
        {u"ON", u"ON", FALSE, 1001, {}},
        {u"OFF", u"ON", FALSE, 1002, {"BtnInstallWelcomeNext"}},
        {u"OFF", u"OFF", FALSE, 1003, {"BtnInstallWelcomeNext", "BtnLicenseAgreementNext"}},
        {u"OFF", u"OFF", TRUE, 1009, {}},
        {u"ON", u"ON", TRUE, 1009, {}},
    };
    for (const Case& c : cases) {
        // Each case gets its own services holding a copy of the fixture's properties, so one
        // case's changes cannot reach the next.
        FakeServices fresh;
        fresh.store.MergeProperties(s.store.Properties());
        fresh.Set(u"DWEL", c.dwel);
        fresh.Set(u"DAGR", c.dagr);
        fresh.resume = c.resume;
        // The actions that ran before the first page was shown.
        std::vector<std::string> before;
        bool firstShown = false;
        // The log is read once, when the first page ends, so `before` holds only the actions that
        // ran before any page was shown.
        fresh.pageEndCode = [&](INT page) {
            if (!firstShown) {
                firstShown = true;
                for (const auto& line : fresh.log)
                    if (line.rfind("Action start ", 0) == 0) before.push_back(line.substr(13, line.size() - 14));
            }
            return PressNext(page);
        };
        // Each case also uses its own runner, which starts from a clean state.
        CWizardPageRunnerEx r;
        EXPECT_EQ(r.WalkPages(), 0u);
        ASSERT_FALSE(fresh.shownPages.empty());
        EXPECT_EQ(fresh.shownPages.front(), c.first);
        EXPECT_EQ(fresh.firstPage, c.first);
        EXPECT_EQ(before, c.hiddenActions) << host::U8(c.dwel) << host::U8(c.dagr) << c.resume;
    }
}

TEST_F(PageLoop, HiddenLicenceActionFailingEndsTheWalkBeforeAnyPage) {
    s.Set(u"DWEL", u"OFF");
    s.Set(u"DAGR", u"OFF");
    // With both early pages hidden, this failure ends the walk with 0x11111111 instead of the
    // step's own code, and no page is shown.
    s.results["DetectInstalledDrivers"] = 0x80010014u;
    EXPECT_EQ(runner.WalkPages(), 0x11111111u);
    EXPECT_TRUE(s.shownPages.empty());
}

TEST_F(PageLoop, HiddenLicenceActionRunsAfterEveryWelcomeNext) {
    s.Set(u"DAGR", u"OFF");
    int welcomeShown = 0;
    s.pageEndCode = [&](INT page) {
        // When 1003 is first reached after one welcome, the handler returns 3002 (Back), giving
        // 1001, 1003, 1001, 1003 before the walk moves on.
        if (page == 1003 && welcomeShown == 1) return 3002;  // back to the welcome page once
        if (page == 1001) ++welcomeShown;
        return PressNext(page);
    };
    EXPECT_EQ(runner.WalkPages(), 0u);
    EXPECT_EQ(s.shownPages, (Pages{1001, 1003, 1001, 1003, 1006, 1008, 1009}));
    std::vector<std::string> licence;
    for (const auto& a : ActionsRun())
        if (a == "BtnLicenseAgreementNext") licence.push_back(a);
    EXPECT_EQ(licence.size(), 2u);
    // The second pass skipped the detection: SEARCHFLAG was already on.
    int detections = 0;
    // The licence action ran twice, but the detection step ran only once.
    for (const auto& st : s.steps) detections += st == "DetectInstalledDrivers";
    EXPECT_EQ(detections, 1);
}

TEST_F(PageLoop, BackKeepsTheHistoryOfShownPagesOnly) {
    s.Set(u"DWEL", u"OFF");
    bool wentBack = false;
    s.pageEndCode = [&](INT page) {
        if (page == 1006 && !wentBack) {
            wentBack = true;
            // Back from 1006 lands on 1003, not on the hidden 1001, because history holds only
            // pages that were shown.
            return 3002;
        }
        return PressNext(page);
    };
    EXPECT_EQ(runner.WalkPages(), 0u);
    EXPECT_EQ(s.shownPages, (Pages{1002, 1003, 1006, 1003, 1006, 1008, 1009}));
}

TEST_F(PageLoop, BackOnTheFirstPageEndsTheWalk) {
    // Back on the first shown page has no earlier page to go to, so the walk ends with 0x11111111.
    s.pageEndCode = [](INT) { return 3002; };
    EXPECT_EQ(runner.WalkPages(), 0x11111111u);
    EXPECT_EQ(s.shownPages, (Pages{1001}));
}

TEST_F(PageLoop, CancelEndsTheWalk) {
    // End code 2 on page 1003 stops the walk with 0x11111111 and shows no later page.
    s.pageEndCode = [](INT page) { return page == 1003 ? 2 : PressNext(page); };
    EXPECT_EQ(runner.WalkPages(), 0x11111111u);
    EXPECT_EQ(s.shownPages.back(), 1003);
}

TEST_F(PageLoop, FailingStartupChecksShowNoPage) {
    s.results["StartupChecks"] = 0x80010011u;
    // A failing startup check's code is passed through unchanged.
    EXPECT_EQ(runner.WalkPages(), 0x80010011u);
    EXPECT_TRUE(s.shownPages.empty());
}

TEST_F(PageLoop, ReadyPageShownAgainWhenTheConfirmationSaysNo) {
    s.resume = TRUE;
    int confirmations = 0;
    // The first confirmation sets YESNO to No, which shows 1009 again; the second sets Yes and
    // lets the walk finish.
    s.effects["ConfirmYesNo"] = [&] { s.Set(u"YESNO", ++confirmations == 1 ? u"No" : u"Yes"); };
    s.nextPage = 1009;
    EXPECT_EQ(runner.WalkPages(), 0u);
    EXPECT_EQ(s.shownPages, (Pages{1009, 1009}));
}

TEST_F(PageLoop, AllocationFailureEndsTheWalk) {
    s.pageEndCode = [](INT page) -> INT {
        if (page == 1002) AfxThrowMemoryException();
        return PressNext(page);
    };
    // Reset first so the check below proves that the walk itself set the error.
    g_LastInstallError = 0;
    EXPECT_EQ(runner.WalkPages(), 0x80010002u);
    EXPECT_EQ(g_LastInstallError, 2u);
}

TEST_F(PageLoop, FinishWithoutTheCompletionPage) {
    struct Case {
        const char16_t* code;
        const char16_t* reboot;
    } cases[] = {{u"Y", u"Yes"}, {u"N", u"No"}, {u"E", u"Kept"}, {u"y", u"Kept"}};
    for (const Case& c : cases) {
        // The fixture's services are reused by every case, so the recorded steps and pages are
        // cleared each time.
        s.steps.clear();
        s.shownPages.clear();
        s.Set(u"DCMP", u"OFF");
        s.Set(u"DCMP_RBT", c.code);
        // Pre-setting "Kept" makes an untouched value visible in the check below.
        s.Set(u"RebootYesNo", u"Kept");
        EXPECT_EQ(runner.Dispatch(3), 0u);
        EXPECT_EQ(s.Get(u"RebootYesNo"), c.reboot) << host::U8(c.code);
        EXPECT_EQ(s.steps, (std::vector<std::string>{"RunRebootControl", "FinishInstall"}));
        EXPECT_TRUE(s.shownPages.empty());
    }
}

TEST_F(PageLoop, FinishAndInterruptShowTheirPages) {
    s.pageEndCode = [](INT) { return 3009; };
    EXPECT_EQ(runner.Dispatch(3), 0u);
    EXPECT_EQ(runner.Dispatch(4), 0u);
    EXPECT_EQ(runner.Dispatch(2), 0u);
    // Three dispatches show two pages between them and record a single RunRebootControl step.
    EXPECT_EQ(s.shownPages, (Pages{1011, 1012}));
    EXPECT_EQ(s.steps, (std::vector<std::string>{"RunRebootControl"}));
}

}  // namespace page_loop_test
