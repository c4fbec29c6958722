// The button actions: their chains of engine steps, the failures that end the
// walk, the messages that keep a page open, and the trace log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "tests/wizard/wizard_fake.h"
#include "wizard/button_actions.h"

namespace button_actions_test {

using namespace wizardtest;

using Steps = std::vector<std::string>;

// Each test gets a fresh FakeServices and action object. The fake records the engine steps the
// actions call, the properties, the page states, the next page and the trace log.
class ButtonActions : public ::testing::Test {
protected:
    void SetUp() override {
        // Baseline properties the actions read, so each test sets only what its case changes.
        // SEARCHFLAG OFF is what makes the licence page's first pass run the detection.
        for (auto [name, value] : {std::pair{u"SEARCHFLAG", u"OFF"}, {u"INSTALLATION_SELECT", u"0"},
                                   {u"PRINTERTYPE", u"0"}, {u"DYNAMICINST", u"No"}, {u"OLDNETPRT_EXIST", u"0"},
                                   {u"USBEXIST", u"0"}, {u"IEEE1394EXIST", u"0"}, {u"ONEDRV", u"1"},
                                   {u"OLDDRIVERFOUND", u"No"}, {u"KELOREGISTVERSION", u"None"}, {u"KELO_USE", u"0"},
                                   {u"ADDINSUPPORT", u"No"}, {u"DAGR", u"ON"}, {u"YESNO", u"Yes"},
                                   {u"INTEGRATEDINSTALLER", u"NULL"}, {u"PDL_TYPE", u"PS"}})
            s.Set(name, value);
        // A page none of these tests expects. An action that fails or keeps its page writes 0 over
        // it, and one that chooses nothing leaves it, so each outcome can be told apart.
        s.nextPage = 4242;
    }
    FakeServices s;
    CWizardButtonActionsEx actions;
};

// The first pass finds SEARCHFLAG OFF, so it runs the driver detection and both companion steps
// before the old-driver check. It then sets SEARCHFLAG to ON and marks page 1002.
TEST_F(ButtonActions, LicenceNextRunsTheDetectionOnlyOnTheFirstPass) {
    EXPECT_EQ(actions.BtnLicenseAgreementNext(), 0u);
    EXPECT_EQ(s.steps, (Steps{"DetectInstalledDrivers", "FindPrintersUsingDriver", "RunCompanionStep(1)",
                              "RunCompanionStep(2)", "CheckOldDriverFound"}));
    EXPECT_EQ(s.Get(u"SEARCHFLAG"), u"ON");
    EXPECT_EQ(s.nextPage, 1003);
    EXPECT_EQ(s.GetPageState(1002), 1);

    // Cleared so the second pass's chain is compared on its own.
    s.steps.clear();
    // With SEARCHFLAG now ON and a different selection, the second pass runs only the printer
    // lookup and the old-driver check.
    s.Set(u"INSTALLATION_SELECT", u"2");
    EXPECT_EQ(actions.BtnLicenseAgreementNext(), 0u);
    EXPECT_EQ(s.steps, (Steps{"FindPrintersUsingDriver", "CheckOldDriverFound"}));
    EXPECT_EQ(s.Get(u"PRINTERTYPE"), u"0");  // only the first pass records the type
}

TEST_F(ButtonActions, LicenceNextOptionalSteps) {
    s.Set(u"SEARCHFLAG", u"on");  // compared without regard to case
    s.Set(u"OLDNETPRT_EXIST", u"1");
    s.Set(u"KELOREGISTVERSION", u"2.1");
    s.Set(u"KELO_USE", u"1");
    s.Set(u"USBEXIST", u"1");
    s.Set(u"IEEE1394EXIST", u"1");
    s.Set(u"ONEDRV", u"0");
    s.Set(u"ADDINSUPPORT", u"Yes");
    // noRegistDriverStore adds the Windows INF scan, which runs here even though SEARCHFLAG is on
    // and the installed-driver detection is skipped.
    s.noRegistDriverStore = 1;
    // The switches above turn on the USB/IEEE 1394 detection, the registration step, the printer
    // counts and the add-in scan, each in the order listed.
    EXPECT_EQ(actions.BtnLicenseAgreementNext(), 0u);
    EXPECT_EQ(s.steps, (Steps{"ScanWindowsInfForDrivers", "FindPrintersUsingDriver", "DetectUsbIeee1394Drivers",
                              "RegisterKeloIcf", "CheckOldDriverFound", "PreparePrinterCounts", "ScanAddins",
                              "SetAddinExistFlags"}));
}

TEST_F(ButtonActions, LicenceNextFailureEndsTheWalkAndStillMarksThePage) {
    // The first companion step fails, so the walk stops there and returns its code unchanged. The
    // next page becomes 0, yet page 1002 is still marked.
    s.results["RunCompanionStep(1)"] = 0x80010011u;
    EXPECT_EQ(actions.BtnLicenseAgreementNext(), 0x80010011u);
    EXPECT_EQ(s.steps.back(), "RunCompanionStep(1)");
    EXPECT_EQ(s.nextPage, 0);
    EXPECT_EQ(s.GetPageState(1002), 1);
    // SEARCHFLAG stays OFF, so the next click runs the detection again.
    EXPECT_EQ(s.Get(u"SEARCHFLAG"), u"OFF");
}

TEST_F(ButtonActions, LicenceNextScanOfWindowsInfFiles) {
    s.noRegistDriverStore = 1;
    s.results["ScanWindowsInfForDrivers"] = 0x80010068u;
    // The uninstaller's own result, success or failure, does not change what comes back. The
    // scan's code is returned both times, and nothing runs after the uninstaller.
    for (DWORD uninstaller : {0u, 0x80010024u}) {
        s.steps.clear();
        s.results["InstallUninstaller(1)"] = uninstaller;
        EXPECT_EQ(actions.BtnLicenseAgreementNext(), 0x80010068u) << uninstaller;
        EXPECT_EQ(s.steps, (Steps{"DetectInstalledDrivers", "ScanWindowsInfForDrivers", "InstallUninstaller(1)"}));
        EXPECT_EQ(s.nextPage, 0);
    }
}

TEST_F(ButtonActions, LicenceNextAllocationFailureIsCaught) {
    // An allocation failure thrown inside a step is caught by the action and turned into
    // 0x80010002, with g_LastInstallError set to 2.
    s.effects["FindPrintersUsingDriver"] = [] { AfxThrowMemoryException(); };
    // Reset so that the 2 seen afterwards can only come from this call.
    g_LastInstallError = 0;
    EXPECT_EQ(actions.BtnLicenseAgreementNext(), 0x80010002u);
    EXPECT_EQ(g_LastInstallError, 2u);
    EXPECT_EQ(s.nextPage, 0);
    EXPECT_EQ(s.GetPageState(1002), 1);
    // The closing log line prints the return value as eight hex digits without a prefix.
    EXPECT_EQ(s.log.back(), "Action ended BtnLicenseAgreementNext. Return value 80010002.");
}

TEST_F(ButtonActions, EveryActionLogsItsStartAndEnd) {
    // Exactly two lines are logged for the one action, and the failure code appears in lowercase
    // hex, 8002003f, in the closing line.
    s.results["UpdatePortState"] = 0x8002003Fu;
    actions.BtnPrinterSelectNext();
    EXPECT_EQ(s.log, (std::vector<std::string>{"Action start BtnPrinterSelectNext.",
                                               "Action ended BtnPrinterSelectNext. Return value 8002003f."}));
    EXPECT_EQ(s.nextPage, 0);
}

TEST_F(ButtonActions, WelcomeNextResetsTheLicencePageState) {
    // Set beforehand so that the welcome page's reset to 0 is visible.
    s.SetPageState(1002, 1);
    EXPECT_EQ(actions.BtnInstallWelcomeNext(), 0u);
    EXPECT_EQ(s.GetPageState(1001), 1);
    EXPECT_EQ(s.GetPageState(1002), 0);
    EXPECT_EQ(s.nextPage, 1002);
}

TEST_F(ButtonActions, InstallationTypeChangeDropsAnEarlierSearch) {
    // The UI controller is attached so the action can reach its search results and created ports.
    // One found printer and its port make up an earlier search.
    CUiControllerEx ui;
    s.ui = &ui;
    ui.SearchResults().push_back({u"127.0.0.5", u"Ordal P-100", {}, {}, 1});
    ui.CreatedPorts().push_back({u"127.0.0.5", u"IP_127.0.0.5"});
    s.Set(u"INSTALLATION_SELECT", u"0");
    s.Set(u"PRINTERTYPE", u"0");
    EXPECT_EQ(actions.BtnInstallationSelectNext(), 0u);
    EXPECT_EQ(ui.SearchResults().size(), 1u);  // same type: kept

    // Type 2 differs from the recorded PRINTERTYPE 0, so both lists are emptied and the companion
    // flags and print UI switch are set. Type 2 also becomes the recorded type.
    s.Set(u"INSTALLATION_SELECT", u"2");
    EXPECT_EQ(actions.BtnInstallationSelectNext(), 0u);
    EXPECT_TRUE(ui.SearchResults().empty());
    EXPECT_TRUE(ui.CreatedPorts().empty());
    EXPECT_TRUE(s.Ran("DecideCompanionInstallFlags"));
    EXPECT_TRUE(s.Ran("SetUsePrintUI1"));
    EXPECT_EQ(s.Get(u"PRINTERTYPE"), u"2");
    EXPECT_EQ(s.nextPage, 1010);
}

TEST_F(ButtonActions, NetworkInstallationAsksTheFirewallQuestion) {
    s.Set(u"INSTALLATION_SELECT", u"1");
    // The firewall step's effect writes the person's answer into YESNO.
    s.effects["AuthorizeSetupInFirewall"] = [this] { s.Set(u"YESNO", u"No"); };
    // A No answer keeps the page: the result carries the 0x01000000 message bit and the next page
    // is 0.
    EXPECT_EQ(actions.BtnInstallationSelectNext(), 0x01020100u);
    EXPECT_EQ(s.nextPage, 0);
    EXPECT_EQ(s.Get(u"PRINTERCHECKBOX"), u"1");

    s.effects["AuthorizeSetupInFirewall"] = [this] { s.Set(u"YESNO", u"Yes"); };
    // With a Yes answer and an LPR port already installed, the action succeeds and moves to page
    // 1007.
    s.Set(u"INSTALLED_LPR", u"1");
    EXPECT_EQ(actions.BtnInstallationSelectNext(), 0u);
    EXPECT_EQ(s.nextPage, 1007);
}

TEST_F(ButtonActions, PclInstallationWithoutPdlSupport) {
    s.Set(u"PDL_TYPE", u"PCL");
    s.Set(u"SupportPDL", u"0");
    s.Set(u"INSTALLATION_SELECT", u"2");
    s.Set(u"OLDRZKFOUND", u"1");
    s.Set(u"ONEDRV", u"0");
    s.versionNt = 400;
    // With PCL, no PDL support, versionNt 400 and ONEDRV 0, the action runs just the four steps
    // below.
    EXPECT_EQ(actions.BtnInstallationSelectNext(), 0u);
    EXPECT_EQ(s.steps, (Steps{"DecideCompanionInstallFlags", "CheckLprPort", "ReportInstallTypeMessage",
                              "PreparePrinterCounts"}));
}

TEST_F(ButtonActions, MessageShownKeepsThePage) {
    s.Set(u"INSTALLATION_SELECT", u"2");
    s.Set(u"OLDRZKFOUND", u"1");
    s.results["ReportInstallTypeMessage"] = 0x01010047u;
    const DWORD r = actions.BtnInstallationSelectNext();
    EXPECT_EQ(r, 0x01010047u);
    // The 0x01000000 bit marks a message shown. With it the next page is 0, so the page stays
    // open.
    EXPECT_NE(r & 0x01000000u, 0u);
    EXPECT_EQ(s.nextPage, 0);
}

TEST_F(ButtonActions, ReadyStartChain) {
    s.noRegistDriverStore = 1;
    s.Set(u"YESNO", u"No");
    // The chain renames the installed driver, checks the driver set and its catalog, then asks for
    // confirmation. With no effect on ConfirmYesNo, the action picks page 1010.
    EXPECT_EQ(actions.BtnRedyToInstallStart(), 0u);
    EXPECT_EQ(s.steps, (Steps{"RenameInstalledDriver", "CheckDriverSetExists", "CheckCatalogInDriverSet",
                              "ConfirmYesNo"}));
    EXPECT_EQ(s.nextPage, 1010);

    // The confirmation answered No: the rule chooses nothing and the ready page
    // is shown again (the navigator keeps what the previous rule stored).
    s.nextPage = 1009;
    s.effects["ConfirmYesNo"] = [this] { s.Set(u"YESNO", u"No"); };
    EXPECT_EQ(actions.BtnRedyToInstallStart(), 0u);
    EXPECT_EQ(s.nextPage, 1009);
}

TEST_F(ButtonActions, BackActionsUpdateThePrinterCountOnlyWhenNeeded) {
    // Each row gives INSTALLATION_SELECT, SELECTJOB and SETPP, and whether the port-select count
    // is updated. Type 0 updates for job 1 but not job 3, and type 1 updates only with SETPP 1.
    // Type 2 with job 1 and SETPP 1 does not update.
    struct Case {
        const char16_t* is;
        const char16_t* selectJob;
        const char16_t* setpp;
        bool updates;
    } cases[] = {
        {u"0", u"1", u"0", true}, {u"0", u"3", u"0", false}, {u"1", u"1", u"0", false},
        {u"1", u"1", u"1", true}, {u"2", u"1", u"1", false},
    };
    for (const Case& c : cases) {
        s.steps.clear();
        s.Set(u"INSTALLATION_SELECT", c.is);
        s.Set(u"SELECTJOB", c.selectJob);
        s.Set(u"SETPP", c.setpp);
        EXPECT_EQ(actions.BtnRedyToInstallBack(), 0u);
        EXPECT_EQ(s.Ran("UpdatePortSelectCount"), c.updates) << host::U8(c.is) << host::U8(c.selectJob);
    }
}

TEST_F(ButtonActions, InterruptedExitReportsTheCancellationToAnIntegratingInstaller) {
    // A NULL INTEGRATEDINSTALLER writes no reboot state even after a cancel. Setup.exe gets state
    // One when cancelled and Zero otherwise.
    struct Case {
        const char16_t* integrated;
        INT cancelled;
        Steps steps;
    } cases[] = {
        {u"NULL", 1, {"GetQuaylinkFolder", "CopyLprComponent", "FinishInstall"}},
        {u"Setup.exe", 0, {"GetQuaylinkFolder", "CopyLprComponent", "WriteRebootStateZero", "FinishInstall"}},
        {u"Setup.exe", 1, {"GetQuaylinkFolder", "CopyLprComponent", "WriteRebootStateOne", "FinishInstall"}},
    };
    for (const Case& c : cases) {
        // The controller lives for one row only, so s.ui is pointed at it here and cleared at the
        // row's end before it is destroyed.
        CUiControllerEx ui;
        ui.SetCancelled(c.cancelled);
        s.ui = &ui;
        s.steps.clear();
        s.Set(u"INTEGRATEDINSTALLER", c.integrated);
        EXPECT_EQ(actions.BtnSetupInterruptedExit(), 0u);
        EXPECT_EQ(s.steps, c.steps);
        s.ui = nullptr;
    }
    // The console's IME loading is switched back on first; the printer
    // utility answers 1 when it wrote the setting, and the exit goes on.
    s.steps.clear();
    s.Set(u"INTEGRATEDINSTALLER", u"NULL");
    s.Set(u"PROCESS_CONIME_RUN", u"YES");
    s.results["SetConsoleImeLoading(0)"] = 1;
    EXPECT_EQ(actions.BtnSetupInterruptedExit(), 0u);
    EXPECT_EQ(s.steps, (Steps{"SetConsoleImeLoading(0)", "GetQuaylinkFolder", "CopyLprComponent", "FinishInstall"}));
}

TEST_F(ButtonActions, CompleteExitMarksTheFinish) {
    // The complete exit only records ISFINISH and finishes the install.
    EXPECT_EQ(actions.BtnInstallCompleteExit(), 0u);
    EXPECT_EQ(s.Get(u"ISFINISH"), u"1");
    EXPECT_EQ(s.steps, (Steps{"FinishInstall"}));
}

TEST_F(ButtonActions, DirectNextChecksThePortsOnlyForPrinterSettings) {
    // Without SETPP the action runs no step and goes straight to page 1009. With SETPP 1 it
    // updates the port state, and a failure there keeps the page.
    EXPECT_EQ(actions.BtnPrinterSelectDirectNext(), 0u);
    EXPECT_TRUE(s.steps.empty());
    EXPECT_EQ(s.nextPage, 1009);
    s.Set(u"SETPP", u"1");
    s.results["UpdatePortState"] = 0x8001003Fu;
    EXPECT_EQ(actions.BtnPrinterSelectDirectNext(), 0x8001003Fu);
    EXPECT_EQ(s.nextPage, 0);
}

TEST_F(ButtonActions, DriverNextChain) {
    // A network installation with an old driver, job 1, both boxes checked and KELO_USE 1. The
    // checkbox steps come first, then the registration, the firewall authorization and the printer
    // counts, ending on page 1007.
    s.Set(u"INSTALLATION_SELECT", u"1");
    s.Set(u"OLDDRIVERFOUND", u"Yes");
    s.Set(u"SELECTJOB", u"1");
    s.Set(u"PRINTERCHECKBOX", u"1");
    s.Set(u"ONEDRV", u"0");
    s.Set(u"JNQCHECKBOX", u"1");
    s.Set(u"KELO_USE", u"1");
    EXPECT_EQ(actions.BtnDriverSelectNext(), 0u);
    EXPECT_EQ(s.steps, (Steps{"ApplyPrinterCheckbox", "ApplyCompanionCheckbox", "RegisterKeloIcf",
                              "AuthorizeSetupInFirewall", "PreparePrinterCounts"}));
    EXPECT_EQ(s.nextPage, 1007);
}

}  // namespace button_actions_test
