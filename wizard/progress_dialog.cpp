/*
 * Sets up and tears down the install progress dialog. On initialisation it places the header
 * bitmap, fills the heading from a string resource formatted with the PDL property, removes the
 * close item and restores the saved position. Only after all that does it set ready_, which the UI
 * controller polls before it feeds or closes the dialog. On destruction the dialog hands its
 * position to the controller and stops being the current dialog.
 */
#include "wizard/progress_dialog.h"

#include "host/base/format.h"
#include "wizard/page_frame.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

BEGIN_MESSAGE_MAP(CProgressDialog, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CProgressDialog::CProgressDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent), m_hIcon(LoadPageIcon()) {}

void CProgressDialog::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, kHeaderKindInner);
}

BOOL CProgressDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    PositionHeaderBitmap();
    ApplyIconAndTitle(this, m_hIcon);
    // The heading: 1211 for a local or network installation, 1212 for the others.
    const UINT headingId = PropInt(u"INSTALLATION_SELECT") > 1 ? 1212 : 1211;
    WCHAR format[512] = {};
    // When the string is missing, the heading keeps the template's text.
    if (LoadStringW(AfxGetResourceHandle(), headingId, format, 512) > 0) {
        SetDlgItemText(IDC_PROGRESS_HEADING, host::FormatW(format, Prop(u"PDL")).c_str());
    }
    RemoveCloseItem(this);
    if (CUiControllerEx* ui = Services().GetUiController()) ui->RestoreDialogPosition(this);
    SetForegroundWindow();
    // Set last, so a poller never sees the dialog as ready before its heading and position are in
    // place.
    ready_.store(1);
    return TRUE;
}

BOOL CProgressDialog::PreTranslateMessage(MSG* msg) {
    // Returning TRUE swallows the key before the dialog's own processing can act on it.
    if (IsCloseKey(msg) || msg->wParam == VK_RETURN) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// The position is saved before the window goes, so the next dialog can open where this one stood;
// Default then finishes the destroy.
void CProgressDialog::OnDestroy() {
    if (CUiControllerEx* ui = Services().GetUiController()) {
        ui->SaveDialogPosition(this);
        ui->ForgetDialog(this);
    }
    Default();
}

CProgressDialogEx::CProgressDialogEx(CWnd* parent) : CProgressDialog(IDD_PROGRESS, parent) {}

void CProgressDialogEx::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, IDC_PROGRESS_STATUS, m_statusText);
    DDX_Control(dx, IDC_PROGRESS_BAR, m_progress);
    DDX_Control(dx, IDC_PROGRESS_TITLE, m_title);
    DDX_Control(dx, IDC_PROGRESS_SUBTITLE, m_subtitle);
    DDX_Control(dx, IDC_PROGRESS_HEADING, m_heading);
    DDX_Control(dx, IDC_HEADER_BITMAP, m_headerBitmap);
}
