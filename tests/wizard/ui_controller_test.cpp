// The UI controller over the real framework: pages from the resource module's
// templates driven by a UI script, the journal of what was shown, the progress
// dialog on its own thread, the modeless and progress calls and the silent run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/status.h"
#include "host/base/lasterror.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/ui/afxwin.h"
#include "host/ui/ui.h"
#include "tests/support/temp_machine.h"
#include "tests/wizard/ui_fixture.h"
#include "tests/wizard/wizard_fake.h"
#include "wizard/busy_dialog.h"
#include "wizard/page_runner.h"
#include "wizard/progress_dialog.h"
#include "wizard/ui_controller.h"

namespace ui_controller_test {

using namespace testsupport;
using namespace wizardtest;

using UiController = UiFixture;

// Walks a full interactive install over the scripted pages. Dispatch(1) runs the pages up to
// Install. The progress dialog is then opened, fed and closed directly, as an install would do
// between the two dispatches. Dispatch(3) then shows the last pages, which end with Finish. The
// journal's 3049 comes from that progress dialog, which is why the script lists it with no click.
TEST_F(UiController, InteractiveWalkInstallAndCompletion) {
    s.models = {u"Ordal P-100"};
    // The printer page starts the printer settings anew; each Next there goes one printer on.
    s.effects["UpdatePortState"] = [&] {
        // Reads PortSelectCount as text, parses it, adds one and writes it back. Starting from the
        // fixture's "2", the first Next leaves "3". std::stoi throws if the property is ever not a
        // number.
        s.Set(u"PortSelectCount", host::U16(std::to_string(std::stoi(host::U8(s.Get(u"PortSelectCount"))) + 1)).c_str());
    };
    // The steps are consumed in order. Each "dialog N" must match the next template shown, and
    // clicks name a control by caption, by IDOK/IDCANCEL or by number. A mismatch goes to the
    // fixture's failure handler, so it surfaces through Errors().
    host::ui::UseScript(R"(
dialog 3044
click "&Next >"
dialog 3045
click IDOK
dialog 3046
click IDOK
dialog 3038
click 3020
click 3000
dialog 3040
click IDOK
dialog 3048
click "&Install"
dialog 3049
dialog 3050
click "&Finish"
)");
    CWizardPageRunnerEx runner;
    // Errors() is streamed into the assertion so that a script mismatch explains why the dispatch
    // did not return 0.
    ASSERT_EQ(runner.Dispatch(1), 0u) << Errors();
    // The progress dialog must be ended before Dispatch(3), so that no dialog is left current at
    // the end.
    void* progress = ui.BeginModelessDialog(1010);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(ui.SetProgressRange(1010, 100), 0u);
    EXPECT_EQ(ui.SetStatusText(1010, u"Copying files"), 0u);
    EXPECT_EQ(ui.EndModelessDialog(1010, progress), 0u);
    EXPECT_EQ(runner.Dispatch(3), 0u);
    EXPECT_EQ(Errors(), "");
    // Checks that every scripted step was consumed, so the walk did not stop short of the Finish
    // click.
    EXPECT_TRUE(host::ui::UnusedSteps().empty());
    EXPECT_EQ(JournalDialogs(), (std::vector<int>{3044, 3045, 3046, 3038, 3040, 3048, 3049, 3050}));
    EXPECT_EQ(s.Get(u"DYNLEVEL"), u"0");  // set after the printer page
    EXPECT_EQ(s.Get(u"ISFINISH"), u"1");
    EXPECT_EQ(ui.GetCancelled(), 0);
    EXPECT_EQ(ui.GetCurrentDialog(), nullptr);  // no dialog outlives its launcher
}

TEST_F(UiController, BackReturnsToThePreviousPageAndTheFirstPageHasNoBack) {
    host::ui::UseScript(R"(
dialog 3044
click IDOK
dialog 3045
click "< &Back"
dialog 3044
click IDOK
dialog 3045
click IDCANCEL
dialog 3047
click "&Finish"
)");
    s.effects["AskYesNo"] = [this] { s.Set(u"YESNO", u"Yes"); };
    CWizardPageRunnerEx runner;
    // A cancel confirmed with Yes makes the dispatch return 0x11111111 and sets the cancelled
    // flag; Dispatch(4) then shows the 3047 page.
    EXPECT_EQ(runner.Dispatch(1), 0x11111111u) << Errors();
    EXPECT_EQ(ui.GetCancelled(), 1);
    EXPECT_EQ(runner.Dispatch(4), 0u);
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(JournalDialogs(), (std::vector<int>{3044, 3045, 3044, 3045, 3047}));
    // The welcome page has no Back button; the licence page's shows.
    const auto journal = host::ReadJournal();
    // Checks every journal entry for both pages, including the revisits after Back. Page 3044 must
    // not mention "< Back" at all. Page 3045 may list the button, but never as hidden.
    for (const auto& e : journal) {
        if (e.kind != "dialog") continue;
        if (e.text.find("template=3044") != std::string::npos) {
            EXPECT_EQ(e.text.find("< Back"), std::string::npos) << e.text;
        } else if (e.text.find("template=3045") != std::string::npos) {
            EXPECT_EQ(e.text.find("\"< Back\" hidden"), std::string::npos) << e.text;
        }
    }
    EXPECT_TRUE(s.Ran("FinishInstall"));
}

// The first Cancel is answered No, so the page must stay open for the second Cancel. That one is
// answered Yes, ends the page with id 0 and records the cancellation.
TEST_F(UiController, CancelAnsweredNoKeepsThePage) {
    host::ui::UseScript(R"(
dialog 3044
click IDCANCEL
click IDCANCEL
)");
    int asked = 0;
    // The counter makes the first question answer No and every later one Yes. asked == 2 then
    // proves that the page asked once per Cancel.
    s.effects["AskYesNo"] = [&] { s.Set(u"YESNO", ++asked == 1 ? u"No" : u"Yes"); };
    // ShowPage takes the page id in and writes the next page id back into the same variable; here
    // 0 means the run ends.
    INT page = 1001;
    EXPECT_EQ(ui.ShowPage(&page), 0u);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ui.GetCancelled(), 1);
    EXPECT_EQ(Errors(), "");
}

TEST_F(UiController, PageThatShowsAMessageStaysOpen) {
    host::ui::UseScript(R"(
dialog 3046
click IDOK
click IDOK
)");
    s.Set(u"INSTALLATION_SELECT", u"1");
    int asked = 0;
    // The step runs on each OK press. The first press gets No, so the page stays and the script's
    // second OK press is needed; that press gets Yes.
    s.effects["AuthorizeSetupInFirewall"] = [&] { s.Set(u"YESNO", ++asked == 1 ? u"No" : u"Yes"); };
    INT page = 1003;
    EXPECT_EQ(ui.ShowPage(&page), 0u);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(page, 0);  // IS 1 without an LPR port: the rule chooses nothing after the failed first press
    // Only page 1003 was pushed, so the failed first press pushed nothing onto the history.
    EXPECT_EQ(s.history, (std::vector<INT>{1003}));
    EXPECT_EQ(Errors(), "");
}

// The position set before the first page is still reported after it closes. The second ShowPage,
// for page 1002's template 3045, must run through its script without failures.
TEST_F(UiController, NextPageOpensWhereThePreviousWasClosed) {
    host::ui::UseScript("dialog 3044\nclick IDOK\ndialog 3045\nclick IDOK\n");
    ui.SetPosX(40);
    ui.SetPosY(30);
    INT page = 1001;
    ui.ShowPage(&page);
    EXPECT_EQ(ui.GetPosX(), 40);
    EXPECT_EQ(ui.GetPosY(), 30);
    ui.ShowPage(&page);
    EXPECT_EQ(Errors(), "");
}

TEST_F(UiController, PageIdsAndDialogTypesOutsideTheHandledOnes) {
    INT page = 1010;
    g_LastInstallError = 0;
    // An unknown page id yields 0x80010001, clears the page id and records a cancellation.
    EXPECT_EQ(ui.ShowPage(&page), 0x80010001u);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(ui.GetCancelled(), 1);
    INT argument = 0;
    EXPECT_EQ(ui.ShowDialogByType(5, &argument), 0x80010001u);
    // An unknown type gets no window. EndModelessDialog rejects a null pointer for 1010 and any
    // pointer for an unknown type.
    EXPECT_EQ(ui.BeginModelessDialog(77), nullptr);
    EXPECT_EQ(ui.EndModelessDialog(1010, nullptr), 0x80010001u);
    EXPECT_EQ(ui.EndModelessDialog(77, &argument), 0x80010001u);
    EXPECT_EQ(ui.SetProgressRange(3, 10), 0x80010001u);
    EXPECT_EQ(ui.SetStatusText(4, u"x"), 0x80010001u);
}

// Each row gives, for one run mode and type, the results expected when no dialog is open. Only run
// mode 1 with type 1010 succeeds on all three calls.
TEST_F(UiController, ProgressCallsWithoutADialog) {
    struct Case {
        DWORD runMode;
        INT type;
        DWORD range, pos, status;
    } cases[] = {
        {0, 1010, 0x80010004u, 0x80010004u, 0x80010004u},
        {0, 4, 0x80010004u, 0x80010004u, 0x80010001u},
        {0, 5, 0x80010004u, 0x80010004u, 0x80010001u},
        {1, 1010, 0, 0, 0},
        {1, 4, 0x80010004u, 0x80010004u, 0x80010001u},
    };
    for (const Case& c : cases) {
        // GetRunMode reads this field on each call, so changing it between rows changes how the
        // controller behaves without rebuilding anything.
        s.runMode = c.runMode;
        EXPECT_EQ(ui.SetProgressRange(c.type, 10), c.range) << c.runMode << " " << c.type;
        EXPECT_EQ(ui.SetProgressPos(c.type, 1), c.pos) << c.runMode << " " << c.type;
        EXPECT_EQ(ui.SetStatusText(c.type, u"Copying"), c.status) << c.runMode << " " << c.type;
    }
}

TEST_F(UiController, SilentRunWritesTheStatusToTheTraceLogAndOpensNoWindow) {
    s.runMode = 1;
    // In run mode 1 the status text goes to the trace log through Log, as UTF-8, instead of to a
    // window.
    EXPECT_EQ(ui.SetStatusText(1010, u"Installing the printer driver"), 0u);
    EXPECT_EQ(s.log, (std::vector<std::string>{"Installing the printer driver"}));
    // The cable dialogs need the progress dialog as their parent.
    g_LastInstallError = 0;
    EXPECT_EQ(ui.BeginModelessDialog(4), nullptr);
    // With no progress dialog to parent it, the start fails, returns null and leaves 2 in
    // g_LastInstallError.
    EXPECT_EQ(g_LastInstallError, 2u);
    EXPECT_EQ(ui.BeginModelessDialog(5), nullptr);
    EXPECT_TRUE(JournalDialogs().empty());
}

TEST_F(UiController, ProgressDialogOnItsOwnThread) {
    // Slows the clock before the start so that the progress thread has real time to create its
    // window within the 51 polls.
    ClockForTheProgressThread();
    host::ui::UseScript("ignore dialog 3049\n");
    s.Set(u"PDL", u"PCL6");
    // The returned pointer is the dialog object, and the controller also keeps it as both its
    // progress dialog and its current dialog.
    auto* dialog = static_cast<CProgressDialogEx*>(ui.BeginModelessDialog(1010));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsReady());
    EXPECT_EQ(ui.GetProgressDialog(), dialog);
    EXPECT_EQ(ui.GetCurrentDialog(), dialog);

    EXPECT_EQ(ui.SetProgressRange(1010, 100), 0u);
    // SetProgressPos adds its amount instead of setting the position: three calls of 10 leave the
    // bar at 30.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ui.SetProgressPos(1010, 10), 0u);
    EXPECT_EQ(dialog->m_progress.SendMessage(PBM_GETPOS), 30);
    // Setting a new range resets the position to 0. The following step of 5 therefore leaves 5,
    // not 35.
    EXPECT_EQ(ui.SetProgressRange(1010, 50), 0u);
    EXPECT_EQ(ui.GetProgressPosition(), 0);
    EXPECT_EQ(ui.SetProgressPos(1010, 5), 0u);
    EXPECT_EQ(dialog->m_progress.SendMessage(PBM_GETPOS), 5);
    EXPECT_EQ(ui.SetStatusText(1010, u"Copying the driver files"), 0u);
    std::u16string text;
    dialog->m_statusText.GetWindowText(text);
    EXPECT_EQ(text, u"Copying the driver files");
    dialog->GetDlgItemText(3012, text);
    // The heading is built from the PDL property set above, so "PCL6" shows up inside the text.
    EXPECT_EQ(text, u"Installing the PCL6 printer driver...");
    dialog->GetWindowText(text);
    EXPECT_EQ(text, u"Ordal P-100 Setup");
    // Esc and Enter do not close it.
    MSG esc{};
    esc.hwnd = dialog->m_hWnd;
    esc.message = WM_KEYDOWN;
    esc.wParam = VK_ESCAPE;
    // PreTranslateMessage returning true means the dialog consumed the Esc key before the default
    // handling could close it.
    EXPECT_TRUE(dialog->PreTranslateMessage(&esc));

    EXPECT_EQ(ui.EndModelessDialog(1010, dialog), 0u);
    EXPECT_EQ(ui.GetProgressDialog(), nullptr);
    EXPECT_EQ(ui.GetCurrentDialog(), nullptr);
    // After the end, progress calls on 1010 give the same 0x80010004 as when no dialog was ever
    // opened.
    EXPECT_EQ(ui.SetProgressPos(1010, 1), 0x80010004u);
    EXPECT_EQ(Errors(), "");
}

TEST_F(UiController, ProgressDialogThatNeverBecomesReadyDoesNotHangTheRun) {
    // Without its template the dialog cannot be made: the start gives up after
    // its polls, says so in the trace log, and the stop still finishes.
    AfxSetResourceHandle(nullptr);
    // Clearing the resource handle removes the template. The start still returns its dialog
    // object, but that object never becomes ready.
    void* dialog = ui.BeginModelessDialog(1010);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(static_cast<CProgressDialogEx*>(dialog)->IsReady());
    ASSERT_FALSE(s.log.empty());
    // 5100 ms is the full wait of 51 polls at 100 virtual ms each.
    EXPECT_EQ(s.log.back(), "The progress dialog was not ready after 5100 ms.");
    EXPECT_EQ(ui.SetProgressRange(1010, 10), 0u);  // no window yet: ignored
    EXPECT_EQ(ui.SetStatusText(1010, u"x"), 0u);
    EXPECT_EQ(ui.EndModelessDialog(1010, dialog), 0u);
    EXPECT_EQ(ui.GetProgressDialog(), nullptr);
}

// The inner controller is destroyed while its progress dialog and thread are still open. Its
// destructor must close them itself. s.ui is pointed at it while it lives, then restored before
// Errors() is read.
TEST_F(UiController, ControllerDestroyedWithTheProgressDialogOpen) {
    ClockForTheProgressThread();
    host::ui::UseScript("ignore dialog 3049\n");
    {
        CUiControllerEx other;
        s.ui = &other;
        ASSERT_NE(other.BeginModelessDialog(1010), nullptr);
    }
    s.ui = &ui;
    EXPECT_EQ(Errors(), "");
}

// In each row the browse result, the PortList property and whether ApplyPrinterSharing ran all
// come from the queued names. A non-zero selectResult rejects every name. So in the third row P1
// and P2 are refused, the empty name cancels, and the result is 2.
TEST_F(UiController, BrowseRepeatsUntilANameIsAccepted) {
    struct Case {
        std::vector<std::u16string> names;
        DWORD selectResult;
        INT result;
        std::u16string portList;
    } cases[] = {
        {{u"\\\\srv\\P1"}, 0, 1, u"\\\\srv\\P1"},
        {{}, 0, 2, u"before"},
        {{u"\\\\srv\\P1", u"\\\\srv\\P2", u""}, 1, 2, u"before"},
    };
    for (const Case& c : cases) {
        s.browseNames = c.names;
        s.selectPortResult = c.selectResult;
        s.sharedPorts.clear();
        s.Set(u"PortList", u"before");
        INT result = -1;
        EXPECT_EQ(ui.ShowDialogByType(1, &result), 0u);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(s.Get(u"PortList"), c.portList);
        // ApplyPrinterSharing records a port only when a name was accepted; rows that end with
        // PortList still "before" share nothing.
        EXPECT_EQ(s.sharedPorts.empty(), c.portList == u"before");
        // Every queued name must be consumed, which proves that the dialog asked again after each
        // rejected name.
        EXPECT_TRUE(s.browseNames.empty());
    }
}

TEST_F(UiController, WarningListCancelRecordsTheCancellation) {
    host::ui::UseScript("dialog 3002\nclick IDOK\ndialog 3002\nclick IDCANCEL\n");
    g_LastInstallError = 0;
    // Type 6 shows the 3002 list. OK returns 0 with no cancellation; Cancel returns 0x8001FFFF and
    // leaves the low 16 bits, 65535, in g_LastInstallError.
    EXPECT_EQ(ui.ShowDialogByType(6, nullptr), 0u);
    EXPECT_EQ(ui.GetCancelled(), 0);
    EXPECT_EQ(ui.ShowDialogByType(6, nullptr), 0x8001FFFFu);
    EXPECT_EQ(g_LastInstallError, 65535u);
    EXPECT_EQ(ui.GetCancelled(), 1);
    EXPECT_EQ(Errors(), "");
}

TEST_F(UiController, PrinterSearchPageStartsTheSpooler) {
    // Without its libraries (a box names the file that could not be staged)
    // the page opens with its lists empty; Back leaves it.
    host::ui::UseScript("box \"of the network printer search could not be copied\" OK\ndialog 9026\nclick 3002\n");
    // Seeding the history with 1006 lets Back pop it, so the page id comes back as 1006.
    s.history = {1006};
    INT page = 1007;
    EXPECT_EQ(ui.ShowPage(&page), 0u);
    EXPECT_EQ(page, 1006);
    EXPECT_EQ(s.startedServices, (std::vector<std::u16string>{u"SPOOLER"}));
    EXPECT_EQ(Errors(), "");
}

TEST_F(UiController, ChildRectIsTheBandAboveTheHeaderFrame) {
    RECT rect{1, 2, 3, 4};
    // With null windows, the right and bottom edges come out as 0; left and top are not checked.
    ui.GetChildRect(nullptr, nullptr, &rect);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
}

TEST_F(UiController, BusyDialogDisablesItsOwnerWhileOpen) {
    host::ui::UseScript("ignore dialog 1028\n");
    struct Case {
        bool ownerDisabledBefore;
        bool ownerEnabledAfter;
    } cases[] = {{false, true}, {true, false}};
    // The owner is re-enabled after the busy dialog closes only if it was enabled before the
    // dialog opened. An owner disabled beforehand stays disabled.
    for (const Case& c : cases) {
        CBusyDialogEx owner;
        ASSERT_TRUE(owner.Create(nullptr));
        if (c.ownerDisabledBefore) owner.EnableWindow(FALSE);
        CBusyDialogEx busy;
        busy.m_message = u"Checking the printers...";
        ASSERT_TRUE(busy.Create(&owner));
        EXPECT_FALSE(owner.IsWindowEnabled());
        std::u16string text;
        busy.GetDlgItemText(1000, text);
        EXPECT_EQ(text, u"Checking the printers...");
        // OnCancel only records the request and disables the Cancel button; the dialog stays open
        // until DestroyWindow.
        busy.OnCancel();
        EXPECT_EQ(busy.m_cancelRequested, 1);
        EXPECT_FALSE(busy.GetDlgItem(IDCANCEL)->IsWindowEnabled());
        EXPECT_TRUE(busy.DestroyWindow());
        EXPECT_EQ(owner.IsWindowEnabled() != FALSE, c.ownerEnabledAfter);
        owner.CDialog::DestroyWindow();
    }
    EXPECT_EQ(Errors(), "");
}

// Cable dialogs of type 4 and 5 are parented to the progress dialog, so it is opened once before
// the rows. The bar's upper limit depends on the type and PDL_TYPE: 120 for type 4 with PCL or PS,
// and 60 for MERA4 and for type 5.
TEST_F(UiController, CableDialogsOverTheProgressDialog) {
    ClockForTheProgressThread();
    host::ui::UseScript("ignore dialog 3049\n");
    struct Case {
        INT type;
        const char16_t* pdlType;
        int range;
    } cases[] = {{4, u"PCL", 120}, {4, u"PS", 120}, {4, u"MERA4", 60}, {5, u"PCL", 60}};
    void* progress = ui.BeginModelessDialog(1010);
    ASSERT_NE(progress, nullptr);
    for (const Case& c : cases) {
        s.Set(u"PDL_TYPE", c.pdlType);
        auto* cable = static_cast<CDialog*>(ui.BeginModelessDialog(c.type));
        ASSERT_NE(cable, nullptr);
        ASSERT_NE(cable->m_hWnd, nullptr);
        EXPECT_TRUE(cable->IsWindowVisible());
        CWnd* bar = cable->GetDlgItem(c.type == 4 ? 1107 : 3011);
        ASSERT_NE(bar, nullptr);
        // PBM_GETRANGE with FALSE returns the bar's upper limit.
        EXPECT_EQ(bar->SendMessage(PBM_GETRANGE, FALSE, 0), c.range) << host::U8(c.pdlType);
        // No animation file on the medium: the still picture shows instead.
        EXPECT_TRUE(cable->GetDlgItem(c.type == 4 ? 1102 : 3008)->IsWindowVisible());
        EXPECT_FALSE(cable->GetDlgItem(c.type == 4 ? 1101 : 3007)->IsWindowVisible());
        // A new cable bar starts at 0, so one step of 12 reads back as 12.
        EXPECT_EQ(ui.SetProgressPos(c.type, 12), 0u);
        EXPECT_EQ(bar->SendMessage(PBM_GETPOS), 12);
        EXPECT_EQ(ui.EndModelessDialog(c.type, cable), 0u);
        EXPECT_EQ(ui.SetProgressPos(c.type, 1), 0x80010004u);
    }
    EXPECT_EQ(ui.EndModelessDialog(1010, progress), 0u);
    EXPECT_EQ(Errors(), "");
}

TEST_F(UiController, HiddenWelcomeAndLicencePagesRunTheirActionsOnly) {
    // Mirrors the interactive walk, but DWEL and DAGR are OFF. The welcome and licence pages then
    // never reach the journal, while their Next actions still run and are logged.
    s.models = {u"Ordal P-100"};
    // The printer page starts the printer settings anew; each Next there goes one printer on.
    s.effects["UpdatePortState"] = [&] {
        s.Set(u"PortSelectCount", host::U16(std::to_string(std::stoi(host::U8(s.Get(u"PortSelectCount"))) + 1)).c_str());
    };
    host::ui::UseScript(R"(
dialog 3046
click IDOK
dialog 3038
click 3020
click "< &Back"
dialog 3046
click IDOK
dialog 3038
click 3000
dialog 3040
click IDOK
dialog 3048
click "&Install"
)");
    s.Set(u"DWEL", u"OFF");
    s.Set(u"DAGR", u"OFF");
    CWizardPageRunnerEx runner;
    ASSERT_EQ(runner.Dispatch(1), 0u) << Errors();
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(JournalDialogs(), (std::vector<int>{3046, 3038, 3046, 3038, 3040, 3048}));
    std::vector<std::string> started;
    for (const auto& line : s.log)
        if (line.rfind("Action start ", 0) == 0) started.push_back(line.substr(13, line.size() - 14));
    // BtnInstallationSelectNext appears twice because Back from the printer page returns to 3046.
    // Leaving 3038 by Back logs no BtnPrinterSelectNext.
    EXPECT_EQ(started, (std::vector<std::string>{"BtnInstallWelcomeNext", "BtnLicenseAgreementNext",
                                                 "BtnInstallationSelectNext", "BtnInstallationSelectNext",
                                                 "BtnPrinterSelectNext", "BtnPrinterSettingNext",
                                                 "BtnRedyToInstallStart"}));
}

}  // namespace ui_controller_test
