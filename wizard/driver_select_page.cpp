/*
 * Runs the driver-selection page: it loads its check boxes and job choice from setup properties,
 * lays out the controls to suit them, and writes them back when the user leaves by Next or Back.
 * The job choice is held in m_job as 0 to 2, or -1 when no button is checked. ReadJob and PushJob
 * copy it from and to the three job buttons, and SELECTJOB stores it as "1" to "3". The printer
 * and JNQ boxes redo the whole layout, while the job buttons only recompute whether the
 * delete-driver box is enabled. In the page browser, Next and Back do nothing.
 */
#include "wizard/driver_select_page.h"

#include "host/base/text.h"
#include "wizard/button_actions.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

// The order gives m_job's meaning: A is 0, B is 1, C is 2.
constexpr int kJobButtons[] = {IDC_JOB_A, IDC_JOB_B, IDC_JOB_C};

const char16_t* Flag(bool on) { return on ? u"1" : u"0"; }

}  // namespace

CDriverSelectPage::CDriverSelectPage(UINT templateId, CWnd* parent)
    : CWizardPage(templateId, kPageDriverSelect, parent) {}

// Uses the inner header kind, which paints bitmap 3035.
void CDriverSelectPage::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, kHeaderKindInner);
}

void CDriverSelectPage::InitPage() {
    // Properties are loaded before the layout because ArrangeControls reads the check states and
    // m_job.
    LoadFromProperties();
    ArrangeControls();
}

// Back is hidden when this page is the wizard's first page.
void CDriverSelectPage::UpdateBackButton() { ShowControl(this, IDC_WIZ_BACK, Services().GetFirstPageId() != pageId_); }

// The first checked button wins. With none checked, m_job stays -1.
void CDriverSelectPage::ReadJob() {
    m_job = -1;
    for (INT i = 0; i < 3; ++i)
        if (IsButtonChecked(this, kJobButtons[i])) {
            m_job = i;
            break;
        }
}

// Checks exactly the button at m_job and unchecks the others; with -1 all three are cleared.
void CDriverSelectPage::PushJob() {
    for (INT i = 0; i < 3; ++i) SetButtonChecked(this, kJobButtons[i], i == m_job);
}

void CDriverSelectPage::LoadFromProperties() {
    m_printer.SetWindowText(host::FormatW(LoadText(IDS_PRINTER_BOX).c_str(), Prop(u"PDL")).c_str());
    m_printer.SetCheck(PropIs(u"PRINTERCHECKBOX", u"1") ? BST_CHECKED : BST_UNCHECKED);
    // SELECTJOB "2" gives 1 and "3" gives 2. Anything else, including "1" or a missing property,
    // gives 0.
    m_job = PropIsNoCase(u"SELECTJOB", u"2") ? 1 : PropIsNoCase(u"SELECTJOB", u"3") ? 2 : 0;
    PushJob();
    m_deleteDriver.SetCheck(PropIs(u"DELETEDRV", u"1") ? BST_CHECKED : BST_UNCHECKED);
    m_jnq.SetCheck(PropIs(u"JNQCHECKBOX", u"1") ? BST_CHECKED : BST_UNCHECKED);
}

// The base layout does nothing; CDriverSelectPageEx supplies it, and InitPage and the click
// handlers reach it through the virtual call.
void CDriverSelectPage::ArrangeControls() {}

void CDriverSelectPage::UpdateControlStates() {
    ReadJob();
    // The delete-driver box is disabled for jobs A and C. For job B it is enabled only while B is
    // enabled and the box is visible. With no job it keeps its state.
    if (m_job == 0 || m_job == 2) m_deleteDriver.EnableWindow(FALSE);
    else if (m_job == 1 && m_jobB.IsWindowEnabled() && m_deleteDriver.IsWindowVisible()) m_deleteDriver.EnableWindow(TRUE);
}

void CDriverSelectPage::SaveToProperties() {
    ReadJob();
    static const char16_t* const kJobs[] = {u"1", u"2", u"3"};
    // Hidden and disabled boxes are written with the state they hold.
    SetProp(u"PRINTERCHECKBOX", Flag(m_printer.GetCheck() == BST_CHECKED));
    // With no job checked, "1" is written.
    SetProp(u"SELECTJOB", m_job >= 0 && m_job <= 2 ? kJobs[m_job] : u"1");
    SetProp(u"DELETEDRV", Flag(m_deleteDriver.GetCheck() == BST_CHECKED));
    SetProp(u"JNQCHECKBOX", Flag(m_jnq.GetCheck() == BST_CHECKED));
}

void CDriverSelectPage::OnPrinterClicked() { ArrangeControls(); }
void CDriverSelectPage::OnJnqClicked() { ArrangeControls(); }
void CDriverSelectPage::OnJobAClicked() { UpdateControlStates(); }
void CDriverSelectPage::OnJobBClicked() { UpdateControlStates(); }
void CDriverSelectPage::OnJobCClicked() { UpdateControlStates(); }

void CDriverSelectPage::OnNext() {
    if (InBrowser()) return;
    // The properties are written before the Next action runs. If the action's result has
    // kStayOnPage, the page stays open with them already saved.
    SaveToProperties();
    CWizardButtonActionsEx actions;
    if (actions.BtnDriverSelectNext() & kStayOnPage) return;
    EndPage(kEndNext);
}

void CDriverSelectPage::OnBack() {
    if (InBrowser()) return;
    // Back also saves, but runs no action.
    SaveToProperties();
    EndPage(kEndBack);
}

void CDriverSelectPage::OnCancel() { CWizardPage::OnCancel(); }

BEGIN_MESSAGE_MAP(CDriverSelectPageEx, CDriverSelectPage)
    ON_BN_CLICKED(IDC_DRIVER_NEXT, &CDriverSelectPageEx::OnNext)
    ON_BN_CLICKED(IDC_WIZ_BACK, &CDriverSelectPageEx::OnBack)
    ON_BN_CLICKED(IDC_PRINTER_BOX, &CDriverSelectPageEx::OnPrinterClicked)
    ON_BN_CLICKED(IDC_JNQ_BOX, &CDriverSelectPageEx::OnJnqClicked)
    ON_BN_CLICKED(IDC_JOB_A, &CDriverSelectPageEx::OnJobAClicked)
    ON_BN_CLICKED(IDC_JOB_B, &CDriverSelectPageEx::OnJobBClicked)
    ON_BN_CLICKED(IDC_JOB_C, &CDriverSelectPageEx::OnJobCClicked)
END_MESSAGE_MAP()

CDriverSelectPageEx::CDriverSelectPageEx(CWnd* parent) : CDriverSelectPage(IDD_DRIVER_SELECT, parent) {}

void CDriverSelectPageEx::DoDataExchange(CDataExchange* dx) {
    CDriverSelectPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_PAGE_TITLE, m_title);
    DDX_Control(dx, IDC_PAGE_SUBTITLE, m_subtitle);
    DDX_Control(dx, IDC_JNQ_LABEL, m_jnqLabel);
    DDX_Control(dx, IDC_JOB_LABEL, m_jobLabel);
    DDX_Control(dx, IDC_DRIVER_NEXT, m_next);
    DDX_Control(dx, IDC_WIZ_BACK, m_back);
    DDX_Control(dx, IDC_PRINTER_BOX, m_printer);
    DDX_Control(dx, IDC_JNQ_BOX, m_jnq);
    DDX_Control(dx, IDC_DELETE_DRIVER, m_deleteDriver);
    DDX_Control(dx, IDC_JOB_A, m_jobA);
    DDX_Control(dx, IDC_JOB_B, m_jobB);
    DDX_Control(dx, IDC_JOB_C, m_jobC);
    DDX_Control(dx, IDC_JNQ_MARK, m_jnqMark);
    DDX_Control(dx, IDC_JNQ_LABEL_MARK, m_jnqLabelMark);
}

// Next is enabled when the printer box is checked, or when the JNQ box is checked and JNQUSERFOUND
// is "0". The printer box is enabled only for INSTALLATION_SELECT 0, though a later branch may
// change that.
void CDriverSelectPageEx::ArrangeControls() {
    UpdateBackButton();

    const bool printer = m_printer.GetCheck() == BST_CHECKED;
    const bool jnqUserNotFound = PropIs(u"JNQUSERFOUND", u"0");
    m_next.EnableWindow(printer || (m_jnq.GetCheck() == BST_CHECKED && jnqUserNotFound));
    const INT s = PropInt(u"INSTALLATION_SELECT");
    m_printer.EnableWindow(s == 0);
    if (printer) {
        for (CWnd* c : {static_cast<CWnd*>(&m_jobLabel), static_cast<CWnd*>(&m_jobA), static_cast<CWnd*>(&m_jobB),
                        static_cast<CWnd*>(&m_jobC)})
            c->EnableWindow(TRUE);
    } else {
        for (CWnd* c : {static_cast<CWnd*>(&m_jobLabel), static_cast<CWnd*>(&m_jobA), static_cast<CWnd*>(&m_jobB),
                        static_cast<CWnd*>(&m_jobC), static_cast<CWnd*>(&m_deleteDriver)})
            c->EnableWindow(FALSE);
    }
    // The delete-driver box is shown only for PDL "MERA4" or "TUSK".
    ShowControl(this, IDC_DELETE_DRIVER, PropIs(u"PDL", u"MERA4") || PropIs(u"PDL", u"TUSK"));

    // The rectangles are taken before any move, so job C lands in job B's original place.
    const RECT jobB = ChildRect(this, IDC_JOB_B);
    const RECT jnqMark = ChildRect(this, IDC_JNQ_MARK);
    const RECT jnqLabelMark = ChildRect(this, IDC_JNQ_LABEL_MARK);

    const bool old = PropIs(u"OLDDRIVERFOUND", u"Yes");
    const bool net = PropIs(u"OLDNETPRT_EXIST", u"1");
    const bool ren = PropIs(u"RENAMEDRV", u"1") || PropIs(u"RZK3_BORDER", u"1");
    const bool mera = PropIs(u"PDL", u"MERA4");
    const bool one = PropIs(u"ONEDRV", u"0");
    // Four layouts. With selection 0, an old driver, no old network printer, a rename flag or
    // MERA4, and ONEDRV not "0", every job stays. With ONEDRV "0", or selection 0 with neither
    // flag nor MERA4, job B and the delete box go, C takes B's slot, and job B becomes A.
    if (s == 0 && old && !net && (ren || mera) && !one) {
        // Every job stays.
    } else if ((one && old && !net) || (s == 0 && old && !net && !ren && !mera)) {
        HideControl(this, IDC_JOB_B);
        HideControl(this, IDC_DELETE_DRIVER);
        MoveControl(this, IDC_JOB_C, jobB);
        if (m_job == 1) m_job = 0;
        m_deleteDriver.SetCheck(BST_UNCHECKED);
    } else if (s == 1 && !net && ren && old) {
        HideControl(this, IDC_JOB_C);
        if (m_job == 2) m_job = 1;
        m_deleteDriver.EnableWindow(TRUE);
    } else {
        // Otherwise every job control is hidden and the JNQ box and label move to the marks. The
        // printer box stays enabled only if an old network printer exists, or a customized printer
        // is found while JNQUSERFOUND is "0".
        const bool offered = net || (Services().IsCustomizedPrinterFound() != 0 && jnqUserNotFound);
        if (!offered) m_printer.EnableWindow(FALSE);
        else if (s == 0) m_printer.EnableWindow(TRUE);
        for (int id : {IDC_JOB_LABEL, IDC_JOB_A, IDC_JOB_B, IDC_JOB_C}) HideControl(this, id);
        ShowControl(this, IDC_DELETE_DRIVER, false);
        MoveControl(this, IDC_JNQ_BOX, jnqMark);
        MoveControl(this, IDC_JNQ_LABEL, jnqLabelMark);
    }
    // Brings the buttons in line with the adjusted m_job.
    PushJob();

    if (PropIs(u"JNQ_USEMENU", u"1")) {
        m_jnq.ShowWindow(SW_SHOW);
        m_jnqLabel.ShowWindow(SW_SHOW);
    } else {
        ShowControl(this, IDC_JNQ_BOX, false);
        m_jnqLabel.ShowWindow(SW_HIDE);
        ShowControl(this, IDC_PRINTER_BOX, false);
    }
    // Runs last so the delete box's enabled state follows the final job and visibility; a hidden
    // box is never re-enabled here.
    UpdateControlStates();
}
