/*
 * Implements three wizard pages on the shared page frame. The ready page shows the install
 * engine's summary in a list box and passes Start and Back to the button actions. The completion
 * page loads the restart choice from RebootYesNo, keeps Exit's text and the second text in step
 * with the restart box, and writes the choice back before it runs its exit action. The
 * interruption page only binds its four texts and runs its exit action. Each page does its set-up
 * in InitPage, and each Ex class binds the template's controls and routes clicks through its
 * message map.
 */
#include "wizard/end_pages.h"

#include <algorithm>

#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/ui/ui.h"
#include "wizard/button_actions.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

// Control ids of the end pages' templates; 3014 and 3015 are bound both as completion texts here
// and as interruption texts in kInterruptedTexts.
constexpr int IDC_TITLE = 3007, IDC_SUBTITLE = 3008, IDC_SUMMARY = 3073;
constexpr int IDC_COMPLETE_FIRST = 3014, IDC_COMPLETE_SECOND = 3015, IDC_COMPLETE_ADDIN = 3075,
              IDC_COMPLETE_RESTART = 3016;
// The interruption template's four text controls, bound in this order to m_texts[0] to m_texts[3].
constexpr int kInterruptedTexts[4] = {3014, 3015, 3033, 3034};
// IDS_COMPLETE_FIRST is a format filled with the PDL property; the other two label Exit without
// and with a restart.
constexpr UINT IDS_COMPLETE_FIRST = 1213, IDS_EXIT = 1217, IDS_EXIT_RESTART = 1218;
// Message shown through ShowMessage when a requested restart is left unchecked; only an IDYES
// answer checks the box again.
constexpr DWORD kRestartQuestion = 1500;

}  // namespace

// ---- ready to install ------------------------------------------------------------------------------

CReadyToInstallPage::CReadyToInstallPage(UINT templateId, CWnd* parent)
    : CWizardPage(templateId, kPageReadyToInstall, parent) {}

void CReadyToInstallPage::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, kHeaderKindInner);
}

void CReadyToInstallPage::InitPage() {
    // Focus and the default button go to Start when the template has one.
    if (CWnd* start = GetDlgItem(IDC_WIZ_START)) GotoDlgCtrl(start);
    FillSummary();
    // A horizontal scroll range as wide as the widest line, in the list box's font.
    if (CDC* dc = m_summary.GetDC()) {
        // The list box's own font is selected so GetTextExtent measures each line as the list box
        // draws it; the previous object is put back afterwards.
        HGDIOBJ old = dc->SelectObject(m_summary.GetFont());
        int widest = 0;
        for (int i = 0; i < m_summary.GetCount(); ++i) {
            std::u16string line;
            m_summary.GetText(i, line);
            widest = std::max(widest, static_cast<int>(dc->GetTextExtent(line.c_str(), static_cast<int>(line.size())).cx));
        }
        // Four pixels of margin past the widest line; with an empty summary widest stays 0 and the
        // extent is 4.
        m_summary.SetHorizontalExtent(widest + 4);
        if (old != nullptr) dc->SelectObject(old);
        // The DC from GetDC is released to the same list box, after the old object is selected
        // back.
        m_summary.ReleaseDC(dc);
    }
}

// The service fills m_summary directly; InitPage measures the lines only after this returns.
void CReadyToInstallPage::FillSummary() { Services().CheckDriverSets(&m_summary); }

void CReadyToInstallPage::UpdateBackButton() {
    // A resumed run begins here: there is no page to go back to.
    if (Services().GetFirstPageId() == kPageReadyToInstall) {
        // Disabled as well as hidden; the other branch only shows the button and leaves its
        // enabled state as it was.
        m_back.EnableWindow(FALSE);
        m_back.ShowWindow(SW_HIDE);
    } else {
        m_back.ShowWindow(SW_SHOW);
    }
}

// Start runs the engine's start action and Back its back action.
DWORD CReadyToInstallPage::RunNextAction(CWizardButtonActionsEx& actions) { return actions.BtnRedyToInstallStart(); }
DWORD CReadyToInstallPage::RunBackAction(CWizardButtonActionsEx& actions) { return actions.BtnRedyToInstallBack(); }
// Start is handled as the base page's Next.
void CReadyToInstallPage::OnStart() { CWizardPage::OnNext(); }
void CReadyToInstallPage::OnBack() { CWizardPage::OnBack(); }

BEGIN_MESSAGE_MAP(CReadyToInstallPageEx, CReadyToInstallPage)
    ON_BN_CLICKED(IDC_WIZ_START, &CReadyToInstallPageEx::OnStart)
    ON_BN_CLICKED(IDC_WIZ_BACK, &CReadyToInstallPageEx::OnBack)
END_MESSAGE_MAP()

CReadyToInstallPageEx::CReadyToInstallPageEx(CWnd* parent) : CReadyToInstallPage(IDD_READY_TO_INSTALL, parent) {}

// The base exchange runs first; then the title, subtitle, summary list and Back button of the
// template are bound to the members.
void CReadyToInstallPageEx::DoDataExchange(CDataExchange* dx) {
    CReadyToInstallPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_TITLE, m_title);
    DDX_Control(dx, IDC_SUBTITLE, m_subtitle);
    DDX_Control(dx, IDC_SUMMARY, m_summary);
    DDX_Control(dx, IDC_WIZ_BACK, m_back);
}

// ---- completion ------------------------------------------------------------------------------------

CInstallCompletePage::CInstallCompletePage(UINT templateId, CWnd* parent)
    : CExitPage(templateId, kPageInstallComplete, parent) {}

void CInstallCompletePage::PositionHeaderBitmap() {
    // The completion and interruption pages use the welcome frame and header kind, where the ready
    // page uses the inner one.
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME_WELCOME, kHeaderKindWelcome);
}

void CInstallCompletePage::InitPage() {
    // Properties are loaded first, because ArrangeControls reads the restart box that
    // LoadFromProperties sets.
    LoadFromProperties();
    ArrangeControls();
}

void CInstallCompletePage::LoadFromProperties() {
    // A PCL or PS driver set that asks for a restart proposes it.
    if ((PropIs(u"PDL_TYPE", u"PCL") || PropIs(u"PDL_TYPE", u"PS")) && PropIs(u"PSPCLREBOOT", u"ON"))
        SetProp(u"RebootYesNo", u"Yes");
    // The box is checked only when RebootYesNo reads Yes, whether the proposal above set it or an
    // earlier step did.
    m_firstText.SetWindowText(host::FormatW(LoadText(IDS_COMPLETE_FIRST).c_str(), Prop(u"PDL")).c_str());
    m_restart.SetCheck(PropIs(u"RebootYesNo", u"Yes") ? BST_CHECKED : BST_UNCHECKED);
}

void CInstallCompletePage::ArrangeControls() {
    // The add-in text shows only when ADDINEXIST reads as 2; every other value hides it.
    m_addinText.ShowWindow(PropInt(u"ADDINEXIST") == 2 ? SW_SHOW : SW_HIDE);
    // Exit's text follows the box's state as just loaded.
    UpdateExitButton();
}

void CInstallCompletePage::UpdateExitButton() {
    // Checked: Exit reads IDS_EXIT_RESTART and the second text is hidden; unchecked: IDS_EXIT with
    // the second text shown. OnRestartClicked calls this after each click on the box.
    const bool restart = m_restart.GetCheck() == BST_CHECKED;
    m_exit.SetWindowText(LoadText(restart ? IDS_EXIT_RESTART : IDS_EXIT).c_str());
    m_secondText.ShowWindow(restart ? SW_HIDE : SW_SHOW);
}

void CInstallCompletePage::SaveToProperties() {
    // RebootYesNo is overwritten with the box, so a proposal from LoadFromProperties that the user
    // unchecks is saved as No.
    SetProp(u"RebootYesNo", m_restart.GetCheck() == BST_CHECKED ? u"Yes" : u"No");
}

void CInstallCompletePage::OnExitButton() {
    // In browser mode Exit does nothing and the page stays.
    if (InBrowser()) return;
    // Nobody is at the windows any more (their display went): the restart is
    // left to the person, whatever the box proposes.
    if (host::ui::DisplayLost()) m_restart.SetCheck(BST_UNCHECKED);
    // The install asks for a restart the user declined: ask once more.
    if (m_restart.GetCheck() != BST_CHECKED && host::EqualNoCase(Prop(u"RebootYesNo"), u"Yes")) {
        // Any answer other than IDYES leaves the restart declined.
        if (Services().ShowMessage(kRestartQuestion, nullptr) == IDYES) m_restart.SetCheck(BST_CHECKED);
    }
    // The box's final state, after the display check and the question, is saved before the exit
    // action runs.
    SaveToProperties();
    CWizardButtonActionsEx actions;
    RunExitAction(actions);
    // The action's result is not looked at; the page always ends with kEndExit.
    EndPage(kEndExit);
}

// Closing the window takes the same path as Exit, including the restart question.
void CInstallCompletePage::OnCloseRequest() { OnExitButton(); }

DWORD CInstallCompletePage::RunExitAction(CWizardButtonActionsEx& actions) { return actions.BtnInstallCompleteExit(); }

BEGIN_MESSAGE_MAP(CInstallCompletePageEx, CInstallCompletePage)
    ON_BN_CLICKED(IDC_WIZ_EXIT, &CInstallCompletePageEx::OnExitButton)
    ON_BN_CLICKED(IDC_COMPLETE_RESTART, &CInstallCompletePageEx::OnRestartClicked)
    {WM_CLOSE, 0, 0, AFX_CALL_VOID(OnCloseRequest())},
END_MESSAGE_MAP()

CInstallCompletePageEx::CInstallCompletePageEx(CWnd* parent) : CInstallCompletePage(IDD_INSTALL_COMPLETE, parent) {}

void CInstallCompletePageEx::DoDataExchange(CDataExchange* dx) {
    CInstallCompletePage::DoDataExchange(dx);
    DDX_Control(dx, IDC_COMPLETE_FIRST, m_firstText);
    DDX_Control(dx, IDC_COMPLETE_SECOND, m_secondText);
    DDX_Control(dx, IDC_COMPLETE_ADDIN, m_addinText);
    DDX_Control(dx, IDC_COMPLETE_RESTART, m_restart);
    DDX_Control(dx, IDC_WIZ_EXIT, m_exit);
}

// ---- interruption ----------------------------------------------------------------------------------

CSetupInterruptedPage::CSetupInterruptedPage(UINT templateId, CWnd* parent)
    : CExitPage(templateId, kPageSetupInterrupted, parent) {}

void CSetupInterruptedPage::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME_WELCOME, kHeaderKindWelcome);
}

void CSetupInterruptedPage::InitPage() {
    LoadFromProperties();
    ArrangeControls();
}

void CSetupInterruptedPage::OnExitButton() {
    // No restart handling here: the empty SaveToProperties runs, then the exit action, then the
    // page ends with kEndExit.
    if (InBrowser()) return;
    SaveToProperties();
    CWizardButtonActionsEx actions;
    RunExitAction(actions);
    EndPage(kEndExit);
}

void CSetupInterruptedPage::OnCloseRequest() { OnExitButton(); }

DWORD CSetupInterruptedPage::RunExitAction(CWizardButtonActionsEx& actions) { return actions.BtnSetupInterruptedExit(); }

BEGIN_MESSAGE_MAP(CSetupInterruptedPageEx, CSetupInterruptedPage)
    ON_BN_CLICKED(IDC_WIZ_EXIT, &CSetupInterruptedPageEx::OnExitButton)
    {WM_CLOSE, 0, 0, AFX_CALL_VOID(OnCloseRequest())},
END_MESSAGE_MAP()

CSetupInterruptedPageEx::CSetupInterruptedPageEx(CWnd* parent) : CSetupInterruptedPage(IDD_SETUP_INTERRUPTED, parent) {}

void CSetupInterruptedPageEx::DoDataExchange(CDataExchange* dx) {
    CSetupInterruptedPage::DoDataExchange(dx);
    // kInterruptedTexts and m_texts both hold four entries, which the loop count must match.
    for (int i = 0; i < 4; ++i) DDX_Control(dx, kInterruptedTexts[i], m_texts[i]);
}
