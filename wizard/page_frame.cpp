/*
 * Implements the shared wizard page frame, its small window helpers, the modal side dialogs and
 * the two cable dialogs. CWizardPage::OnInitDialog fills in the frame step by step and calls the
 * virtual hooks (InitPage, OffersBack, RemovesClose, InitResult) that each page overrides. Next,
 * Back and Exit copy the controls into the properties and run the page's virtual action. Every
 * page end goes through EndPage, which records the window position with the UI controller.
 * OnDestroy then drops the dialog from the controller. Most helpers do nothing when there is no UI
 * controller or the control is missing.
 */
#include "wizard/page_frame.h"

#include "core/status.h"
#include "wizard/button_actions.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

// Opens a dialog of the wizard where the last one was closed, with the title.
void PlaceAndTitle(CWnd* dialog) {
    // Without a UI controller the dialog keeps its template position and caption, and an empty
    // controller title also leaves the template caption in place.
    if (CUiControllerEx* ui = Ui()) {
        ui->RestoreDialogPosition(dialog);
        if (!ui->GetTitle().empty()) dialog->SetWindowText(ui->GetTitle().c_str());
    }
}

void Forget(CWnd* dialog) {
    if (CUiControllerEx* ui = Ui()) ui->ForgetDialog(dialog);
}

}  // namespace

// ---- the frame's helpers ------------------------------------------------------------------------

namespace wizard {

HICON LoadPageIcon() { return LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_PAGE_ICON)); }

void PlaceHeaderBitmap(CDialog* dialog, CBitmapStatic& bitmap, int frameId, INT kind) {
    RECT band{};
    // With no controller the band stays an all-zero rectangle, and it is still handed to the
    // bitmap.
    if (CUiControllerEx* ui = Ui()) ui->GetChildRect(dialog, dialog->GetDlgItem(frameId), &band);
    bitmap.SetRectAndFlag(band, kind);
}

void ApplyIconAndTitle(CDialog* dialog, HICON icon) {
    dialog->SetIcon(icon, FALSE);
    dialog->SetIcon(icon, TRUE);
    if (CUiControllerEx* ui = Ui()) dialog->SetWindowText(ui->GetTitle().c_str());
}

void RemoveCloseItem(CDialog* dialog) {
    if (CMenu* menu = dialog->GetSystemMenu(FALSE)) menu->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
}

bool IsCloseKey(const MSG* msg) {
    return (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4) || msg->wParam == VK_ESCAPE;
}

std::u16string LoadText(UINT id) {
    WCHAR text[1024] = {};
    // The buffer is 1024 characters, so a longer text is cut to 1023. An unknown id leaves the
    // buffer zeroed, which gives an empty string.
    LoadStringW(AfxGetResourceHandle(), id, text, 1024);
    return text;
}

RECT ChildRect(CWnd* dialog, int id) {
    RECT rect{};
    if (CWnd* item = dialog->GetDlgItem(id)) {
        item->GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates, which MoveControl cannot use directly, so they
        // are converted to the dialog's client area.
        dialog->ScreenToClient(&rect);
    }
    return rect;
}

void ShowControl(CWnd* dialog, int id, bool show) {
    CWnd* item = dialog->GetDlgItem(id);
    if (item == nullptr) return;
    if (show) {
        item->ShowWindow(SW_SHOW);
    } else {
        // Hiding also disables the control, but showing does not enable it again, so a control
        // hidden here stays disabled after ShowControl(..., true).
        item->EnableWindow(FALSE);
        item->ShowWindow(SW_HIDE);
    }
}

void HideControl(CWnd* dialog, int id) {
    if (CWnd* item = dialog->GetDlgItem(id)) item->ShowWindow(SW_HIDE);
}

void MoveControl(CWnd* dialog, int id, const RECT& rect) {
    if (CWnd* item = dialog->GetDlgItem(id))
        item->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

bool IsButtonChecked(CWnd* dialog, int id) {
    CWnd* item = dialog->GetDlgItem(id);
    // A missing control reads as unchecked, and so does BST_INDETERMINATE.
    return item != nullptr && ::SendMessageW(item->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetButtonChecked(CWnd* dialog, int id, bool on) {
    if (CWnd* item = dialog->GetDlgItem(id))
        ::SendMessageW(item->m_hWnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace wizard

// ---- the page frame ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWizardPage, CDialog)
    ON_BN_CLICKED(IDC_WIZ_BACK, &CWizardPage::OnBack)
    ON_BN_CLICKED(IDC_WIZ_EXIT, &CWizardPage::OnExit)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWizardPage::CWizardPage(UINT templateId, INT pageId, CWnd* parent, INT headerKind)
    : CDialog(templateId, parent), m_hIcon(LoadPageIcon()), pageId_(pageId), headerKind_(headerKind) {}

void CWizardPage::DoDataExchange(CDataExchange* dx) {
    // A template without the header bitmap gets none.
    const int id = headerKind_ == kHeaderKindWelcome ? IDC_HEADER_BITMAP_WELCOME : IDC_HEADER_BITMAP;
    // For example, header kind 1 binds control 3012 and any other kind binds 3014. The control is
    // bound only when the template contains it, because DDX_Control on an absent control would
    // fail.
    if (::GetDlgItem(m_hWnd, id) != nullptr) DDX_Control(dx, id, m_headerBitmap);
}

BOOL CWizardPage::OnInitDialog() {
    CDialog::OnInitDialog();
    PositionHeaderBitmap();
    ApplyIconAndTitle(this, m_hIcon);
    InitPage();
    UpdateBackButton();
    if (RemovesClose()) RemoveCloseItem(this);
    if (CUiControllerEx* ui = Ui()) ui->RestoreDialogPosition(this);
    SetForegroundWindow();
    // A page returns FALSE here once it has set the focus itself, which stops the framework from
    // moving the focus to the first control.
    return InitResult();
}

void CWizardPage::PositionHeaderBitmap() {
    if (headerKind_ == kHeaderKindWelcome) PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME_WELCOME, headerKind_);
    else PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, headerKind_);
}

void CWizardPage::UpdateBackButton() {
    // The first page of the walk offers no way back.
    if (CWnd* back = GetDlgItem(IDC_WIZ_BACK)) {
        // Back is hidden when the page opts out or when this page is the services' first page,
        // even if the template shows the button.
        if (!OffersBack() || Services().GetFirstPageId() == pageId_) back->ShowWindow(SW_HIDE);
    }
}

bool CWizardPage::InBrowser() const {
    CUiControllerEx* ui = Ui();
    // Only browser mode 1 counts, and in that mode every button handler returns without acting.
    return ui != nullptr && ui->GetBrowserMode() == 1;
}

void CWizardPage::EndPage(int code) {
    // The position is saved before EndDialog, so the next dialog opens where this one closed.
    if (CUiControllerEx* ui = Ui()) ui->SaveDialogPosition(this);
    EndDialog(code);
}

DWORD CWizardPage::RunNextAction(CWizardButtonActionsEx&) { return 0; }
DWORD CWizardPage::RunBackAction(CWizardButtonActionsEx&) { return 0; }
DWORD CWizardPage::RunExitAction(CWizardButtonActionsEx&) { return 0; }

void CWizardPage::OnOK() { OnNext(); }

void CWizardPage::OnNext() {
    if (InBrowser()) return;
    // When validation fails, no properties are written and no action runs, so the page stays open.
    if (!UpdateData(TRUE)) return;
    SaveToProperties();
    CWizardButtonActionsEx actions;
    const DWORD result = RunNextAction(actions);
    // For example, a result of 0x01000005 keeps the page open, while 0x00000005 ends it with
    // kEndNext.
    if (result & kStayOnPage) return;
    EndPage(kEndNext);
}

void CWizardPage::OnBack() {
    if (InBrowser()) return;
    if (!UpdateData(TRUE)) return;
    SaveToProperties();
    CWizardButtonActionsEx actions;
    const DWORD result = RunBackAction(actions);
    if (result & kStayOnPage) return;
    EndPage(kEndBack);
}

void CWizardPage::OnCancel() {
    if (InBrowser()) return;
    CWizardButtonActionsEx actions;
    actions.BtnCancel();
    // BtnCancel asks the question, and the page ends only when property YESNO reads "Yes". Any
    // other answer leaves the wizard on this page.
    if (PropIs(u"YESNO", u"Yes")) EndPage(IDCANCEL);
}

void CWizardPage::OnExit() {
    if (InBrowser()) return;
    // Unlike Next and Back, Exit ends the page whatever UpdateData and the action return.
    UpdateData(TRUE);
    SaveToProperties();
    CWizardButtonActionsEx actions;
    RunExitAction(actions);
    EndPage(kEndExit);
}

void CWizardPage::OnClose() {
    // The completion and interruption pages end through Exit; the others as a Cancel.
    if (GetDlgItem(IDC_WIZ_EXIT) != nullptr) OnExit();
    else Default();
}

void CWizardPage::OnDestroy() {
    // The controller forgets the dialog before the window is destroyed, so it never holds a
    // destroyed window as the current dialog.
    Forget(this);
    Default();
}

BOOL CExitPage::PreTranslateMessage(MSG* msg) {
    // Returning TRUE swallows the key before dialog processing, so Esc and Alt+F4 never reach
    // OnCancel or the close handling.
    if (IsCloseKey(msg)) return TRUE;
    return CWizardPage::PreTranslateMessage(msg);
}


// ---- the side dialogs --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWizardDialog, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWizardDialog::CWizardDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

BOOL CWizardDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceAndTitle(this);
    return TRUE;
}

void CWizardDialog::OnDestroy() {
    Forget(this);
    Default();
}


// ---- the cable dialogs -------------------------------------------------------------------------

CCableDialog::CCableDialog(UINT templateId, UINT titleId, int firstId, UINT firstText, int secondId, UINT secondText,
                           CWnd* parent)
    : CDialog(templateId, parent),
      titleId_(titleId),
      firstId_(firstId),
      secondId_(secondId),
      firstText_(firstText),
      secondText_(secondText) {}

BOOL CCableDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // A title set before creation takes precedence. When titleId_ has no string, the template
    // caption is kept.
    if (!m_title.empty()) {
        SetWindowText(m_title.c_str());
    } else {
        WCHAR text[256] = {};
        if (LoadStringW(AfxGetResourceHandle(), titleId_, text, 256) > 0) SetWindowText(text);
    }
    SetDlgItemText(firstId_, LoadText(firstText_).c_str());
    SetDlgItemText(secondId_, LoadText(secondText_).c_str());
    return TRUE;
}

// The base gets title text 152, and the text controls 1105 and 1106 receive texts 1103 and 1104.
CUsbCableDialogEx::CUsbCableDialogEx(CWnd* parent) : CCableDialog(IDD_USB_CABLE, 152, 1105, 1103, 1106, 1104, parent) {}
void CUsbCableDialogEx::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, IDC_USB_ANIMATION, m_animation);
    DDX_Control(dx, IDC_USB_PROGRESS, m_progress);
    DDX_Control(dx, IDC_USB_PICTURE, m_picture);
}

CIeee1394CableDialogEx::CIeee1394CableDialogEx(CWnd* parent)
    : CCableDialog(IDD_IEEE1394_CABLE, 175, 3009, 1215, 3010, 1216, parent) {}
void CIeee1394CableDialogEx::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, IDC_1394_ANIMATION, m_animation);
    DDX_Control(dx, IDC_1394_PROGRESS, m_progress);
    DDX_Control(dx, IDC_1394_PICTURE, m_picture);
}
