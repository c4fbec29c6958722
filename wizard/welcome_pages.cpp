/*
 * Implements the welcome and licence pages on the CWizardPage frame. When set up, each page reads
 * the property store. The welcome page fills its three texts from PDL and DispReadme, and shows
 * the two debug buttons only when DEBUGMSG is ON. The licence page streams the RTF file named by
 * EULAPATH into its rich edit. Button clicks are handed to a fresh CWizardButtonActionsEx, and a
 * page ends with kEndNext, kEndBack or IDCANCEL. The Ex classes bind the control members to
 * template ids through DoDataExchange and map the extra buttons.
 */
#include "wizard/welcome_pages.h"

#include "host/base/handles.h"
#include "host/fs/files.h"
#include "wizard/button_actions.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

constexpr int IDC_WELCOME_FIRST = 3014, IDC_WELCOME_SECOND = 3015, IDC_WELCOME_THIRD = 3033;
constexpr int IDC_WELCOME_README = 3017, IDC_WELCOME_DEBUG = 3055, IDC_WELCOME_DEBUG_DIALOG = 3027;
constexpr int IDC_LICENSE_TITLE = 3007, IDC_LICENSE_SUBTITLE = 3008, IDC_LICENSE_TEXT = 3013;
constexpr UINT IDS_WELCOME_FIRST = 1201, IDS_WELCOME_SECOND = 1202, IDS_WELCOME_README = 1222,
               IDS_WELCOME_NO_README = 1223;

}  // namespace

// ---- welcome ---------------------------------------------------------------------------------------

CWelcomePage::CWelcomePage(UINT templateId, CWnd* parent)
    : CWizardPage(templateId, kPageWelcome, parent, kHeaderKindWelcome) {}

void CWelcomePage::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME_WELCOME, kHeaderKindWelcome);
}

void CWelcomePage::InitPage() {
    LoadFromProperties();
    ArrangeControls();
}

void CWelcomePage::LoadFromProperties() {
    const std::u16string pdl = Prop(u"PDL");
    m_firstText.SetWindowText(host::FormatW(LoadText(IDS_WELCOME_FIRST).c_str(), pdl).c_str());
    m_secondText.SetWindowText(host::FormatW(LoadText(IDS_WELCOME_SECOND).c_str(), pdl).c_str());
    // The readme text is chosen only when DispReadme equals ON; any other value picks the
    // no-readme text.
    m_thirdText.SetWindowText(LoadText(PropIs(u"DispReadme", u"ON") ? IDS_WELCOME_README : IDS_WELCOME_NO_README).c_str());
}

void CWelcomePage::ArrangeControls() {
    const int debug = PropIs(u"DEBUGMSG", u"ON") ? SW_SHOW : SW_HIDE;
    m_debug.ShowWindow(debug);
    m_debugDialog.ShowWindow(debug);
    if (PropIs(u"DispReadme", u"ON")) {
        m_readme.ShowWindow(SW_SHOW);
    } else {
        // The button is disabled as well as hidden when the readme is not offered.
        m_readme.EnableWindow(FALSE);
        m_readme.ShowWindow(SW_HIDE);
    }
}

void CWelcomePage::OnNext() {
    // This page's SaveToProperties does nothing. The page ends with kEndNext whatever the action
    // returns.
    SaveToProperties();
    CWizardButtonActionsEx actions;
    actions.BtnInstallWelcomeNext();
    EndPage(kEndNext);
}

void CWelcomePage::OnReadme() {
    CWizardButtonActionsEx actions;
    actions.BtnInstallWelcomeReadme();
}

void CWelcomePage::OnDebug() {
    CWizardButtonActionsEx actions;
    actions.BtnInstallWelcomeDebug();
}

void CWelcomePage::OnDebugDialog() {
    CWizardButtonActionsEx actions;
    actions.BtnInstallWelcomeDebugDialog();
}

void CWelcomePage::OnCancel() {
    CWizardButtonActionsEx actions;
    actions.BtnCancel();
    // The page closes only if the cancel action left YESNO set to Yes; otherwise it stays open.
    if (PropIs(u"YESNO", u"Yes")) EndPage(IDCANCEL);
}

BEGIN_MESSAGE_MAP(CWelcomePageEx, CWelcomePage)
    ON_BN_CLICKED(IDC_WELCOME_README, &CWelcomePageEx::OnReadme)
    ON_BN_CLICKED(IDC_WELCOME_DEBUG, &CWelcomePageEx::OnDebug)
    ON_BN_CLICKED(IDC_WELCOME_DEBUG_DIALOG, &CWelcomePageEx::OnDebugDialog)
END_MESSAGE_MAP()

CWelcomePageEx::CWelcomePageEx(CWnd* parent) : CWelcomePage(IDD_WELCOME, parent) {}

// Binds the six control members to the template's ids, so the texts and buttons can be set in
// InitPage.
void CWelcomePageEx::DoDataExchange(CDataExchange* dx) {
    CWelcomePage::DoDataExchange(dx);
    DDX_Control(dx, IDC_WELCOME_FIRST, m_firstText);
    DDX_Control(dx, IDC_WELCOME_SECOND, m_secondText);
    DDX_Control(dx, IDC_WELCOME_THIRD, m_thirdText);
    DDX_Control(dx, IDC_WELCOME_README, m_readme);
    DDX_Control(dx, IDC_WELCOME_DEBUG, m_debug);
    DDX_Control(dx, IDC_WELCOME_DEBUG_DIALOG, m_debugDialog);
}

// ---- licence ---------------------------------------------------------------------------------------

CLicensePage::CLicensePage(UINT templateId, CWnd* parent) : CWizardPage(templateId, kPageLicense, parent) {}

void CLicensePage::PositionHeaderBitmap() { PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, kHeaderKindInner); }

void CLicensePage::InitPage() { LoadLicenseText(); }

// Reads up to count bytes into the buffer. On a read error or a count of 0 it reports 0 bytes,
// which the rich edit takes as the end of the stream. It always returns 0, so a read error is not
// reported as a failure.
DWORD CLicensePage::EulaStreamInCallback(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done) {
    DWORD read = 0;
    if (count > 0 && !ReadFile(reinterpret_cast<HANDLE>(cookie), buffer, static_cast<DWORD>(count), &read, nullptr))
        read = 0;
    if (done != nullptr) *done = static_cast<LONG>(read);
    return 0;
}

void CLicensePage::LoadLicenseText() {
    // Read without sharing; a licence that cannot be opened leaves the text empty.
    const std::u16string path = Prop(u"EULAPATH");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        // The cookie carries the open file handle to the callback; the error field starts at 0.
        EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(file), 0, &CLicensePage::EulaStreamInCallback};
        m_licence.StreamIn(SF_RTF, stream);
        // The handle is closed only after StreamIn returns, because the callback reads from it
        // during that call.
        CloseHandle(file);
    }
    // ECO_SAVESEL is added whether or not the file opened; it keeps the selection when the control
    // loses focus.
    m_licence.SetOptions(ECOOP_OR, ECO_SAVESEL);
}

void CLicensePage::UpdateBackButton() {
    // Back is hidden and disabled only when the licence page is the walk's first page, since there
    // is nothing earlier to return to.
    if (Services().GetFirstPageId() == kPageLicense) {
        m_back.EnableWindow(FALSE);
        m_back.ShowWindow(SW_HIDE);
    } else {
        m_back.ShowWindow(SW_SHOW);
    }
}

// Overrides the action the frame runs for Next with the licence-agreement action.
DWORD CLicensePage::RunNextAction(CWizardButtonActionsEx& actions) { return actions.BtnLicenseAgreementNext(); }

void CLicensePage::OnNext() { CWizardPage::OnNext(); }

void CLicensePage::OnBack() {
    // Back does nothing while InBrowser() is true.
    if (InBrowser()) return;
    SaveToProperties();
    EndPage(kEndBack);
}

void CLicensePage::OnCancel() { CWizardPage::OnCancel(); }

BEGIN_MESSAGE_MAP(CLicensePageEx, CLicensePage)
    ON_BN_CLICKED(IDC_WIZ_BACK, &CLicensePageEx::OnBack)
END_MESSAGE_MAP()

CLicensePageEx::CLicensePageEx(CWnd* parent) : CLicensePage(IDD_LICENSE, parent) {}

void CLicensePageEx::DoDataExchange(CDataExchange* dx) {
    CLicensePage::DoDataExchange(dx);
    DDX_Control(dx, IDC_LICENSE_TITLE, m_title);
    DDX_Control(dx, IDC_LICENSE_SUBTITLE, m_subtitle);
    DDX_Control(dx, IDC_WIZ_BACK, m_back);
    DDX_Control(dx, IDC_LICENSE_TEXT, m_licence);
}
