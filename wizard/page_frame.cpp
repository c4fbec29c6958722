#include "wizard/page_frame.h"

#include "core/status.h"
#include "wizard/button_actions.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

CUiControllerEx* Ui() { return Services().GetUiController(); }

// Opens a dialog of the wizard where the last one was closed, with the title.
void PlaceAndTitle(CWnd* dialog) {
    if (CUiControllerEx* ui = Ui()) {
        ui->RestoreDialogPosition(dialog);
        if (!ui->GetTitle().empty()) dialog->SetWindowText(ui->GetTitle().c_str());
    }
}

void Forget(CWnd* dialog) {
    if (CUiControllerEx* ui = Ui()) ui->ForgetDialog(dialog);
}

}  // namespace

// ---- the page frame ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWizardPage, CDialog)
    ON_BN_CLICKED(IDC_WIZ_BACK, &CWizardPage::OnBack)
    ON_BN_CLICKED(IDC_WIZ_EXIT, &CWizardPage::OnExit)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWizardPage::CWizardPage(UINT templateId, INT pageId, CWnd* parent) : CDialog(templateId, parent), pageId_(pageId) {}

BOOL CWizardPage::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceAndTitle(this);
    // The first page of the walk offers no way back.
    if (CWnd* back = GetDlgItem(IDC_WIZ_BACK)) {
        if (!OffersBack() || Services().GetFirstPageId() == pageId_) back->ShowWindow(SW_HIDE);
    }
    SetForegroundWindow();
    return TRUE;
}

bool CWizardPage::InBrowser() const {
    CUiControllerEx* ui = Ui();
    return ui != nullptr && ui->GetBrowserMode() == 1;
}

void CWizardPage::EndPage(int code) {
    if (CUiControllerEx* ui = Ui()) ui->SaveDialogPosition(this);
    EndDialog(code);
}

DWORD CWizardPage::RunNextAction(CWizardButtonActionsEx&) { return 0; }
DWORD CWizardPage::RunBackAction(CWizardButtonActionsEx&) { return 0; }
DWORD CWizardPage::RunExitAction(CWizardButtonActionsEx&) { return 0; }

void CWizardPage::OnOK() { OnNext(); }

void CWizardPage::OnNext() {
    if (InBrowser()) return;
    if (!UpdateData(TRUE)) return;
    CWizardButtonActionsEx actions;
    const DWORD result = RunNextAction(actions);
    if (result & kStayOnPage) return;
    EndPage(kEndNext);
}

void CWizardPage::OnBack() {
    if (InBrowser()) return;
    if (!UpdateData(TRUE)) return;
    CWizardButtonActionsEx actions;
    const DWORD result = RunBackAction(actions);
    if (result & kStayOnPage) return;
    EndPage(kEndBack);
}

void CWizardPage::OnCancel() {
    if (InBrowser()) return;
    CWizardButtonActionsEx actions;
    actions.BtnCancel();
    if (PropIs(u"YESNO", u"Yes")) EndPage(IDCANCEL);
}

void CWizardPage::OnExit() {
    if (InBrowser()) return;
    UpdateData(TRUE);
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
    Forget(this);
    Default();
}

BOOL CExitPage::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4) return TRUE;
    if (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN) return TRUE;
    return CWizardPage::PreTranslateMessage(msg);
}

// ---- the pages ---------------------------------------------------------------------------------

CWelcomePageEx::CWelcomePageEx(CWnd* parent) : CWizardPage(IDD_WELCOME, kPageWelcome, parent) {}
DWORD CWelcomePageEx::RunNextAction(CWizardButtonActionsEx& a) { return a.BtnInstallWelcomeNext(); }

CLicensePageEx::CLicensePageEx(CWnd* parent) : CWizardPage(IDD_LICENSE, kPageLicense, parent) {}
DWORD CLicensePageEx::RunNextAction(CWizardButtonActionsEx& a) { return a.BtnLicenseAgreementNext(); }

CInstallationSelectPageEx::CInstallationSelectPageEx(CWnd* parent)
    : CWizardPage(IDD_INSTALLATION_SELECT, kPageInstallationSelect, parent) {}
DWORD CInstallationSelectPageEx::RunNextAction(CWizardButtonActionsEx& a) { return a.BtnInstallationSelectNext(); }

CPclDriverSelectPageEx::CPclDriverSelectPageEx(CWnd* parent)
    : CWizardPage(IDD_PCL_DRIVER_SELECT, kPagePclDriverSelect, parent) {}
DWORD CPclDriverSelectPageEx::RunNextAction(CWizardButtonActionsEx& a) { return a.BtnPCLDriverSelectNext(); }

CDriverSelectPageEx::CDriverSelectPageEx(CWnd* parent) : CWizardPage(IDD_DRIVER_SELECT, kPageDriverSelect, parent) {}
DWORD CDriverSelectPageEx::RunNextAction(CWizardButtonActionsEx& a) { return a.BtnDriverSelectNext(); }

CPrinterSelectPageEx::CPrinterSelectPageEx(CWnd* parent)
    : CWizardPage(IDD_PRINTER_SELECT, kPagePrinterSelect, parent) {}
DWORD CPrinterSelectPageEx::RunNextAction(CWizardButtonActionsEx& a) { return a.BtnPrinterSelectNext(); }

CNetPrinterSearchDlg::CNetPrinterSearchDlg(CWnd* parent)
    : CWizardPage(IDD_NET_PRINTER_SEARCH, kPagePrinterSearch, parent) {}
DWORD CNetPrinterSearchDlg::RunNextAction(CWizardButtonActionsEx& a) { return a.BtnPrinterSelectDirectNext(); }

CPrinterSettingPageEx::CPrinterSettingPageEx(CWnd* parent)
    : CWizardPage(IDD_PRINTER_SETTING, kPagePrinterSetting, parent) {}
DWORD CPrinterSettingPageEx::RunNextAction(CWizardButtonActionsEx& a) { return a.BtnPrinterSettingNext(); }
DWORD CPrinterSettingPageEx::RunBackAction(CWizardButtonActionsEx& a) { return a.BtnPrinterSettingBack(); }

BEGIN_MESSAGE_MAP(CReadyToInstallPageEx, CWizardPage)
    ON_BN_CLICKED(IDC_WIZ_START, &CReadyToInstallPageEx::OnStart)
END_MESSAGE_MAP()

CReadyToInstallPageEx::CReadyToInstallPageEx(CWnd* parent)
    : CWizardPage(IDD_READY_TO_INSTALL, kPageReadyToInstall, parent) {}
DWORD CReadyToInstallPageEx::RunNextAction(CWizardButtonActionsEx& a) { return a.BtnRedyToInstallStart(); }
DWORD CReadyToInstallPageEx::RunBackAction(CWizardButtonActionsEx& a) { return a.BtnRedyToInstallBack(); }

CInstallCompletePageEx::CInstallCompletePageEx(CWnd* parent)
    : CExitPage(IDD_INSTALL_COMPLETE, kPageInstallComplete, parent) {}
DWORD CInstallCompletePageEx::RunExitAction(CWizardButtonActionsEx& a) { return a.BtnInstallCompleteExit(); }

CSetupInterruptedPageEx::CSetupInterruptedPageEx(CWnd* parent)
    : CExitPage(IDD_SETUP_INTERRUPTED, kPageSetupInterrupted, parent) {}
DWORD CSetupInterruptedPageEx::RunExitAction(CWizardButtonActionsEx& a) { return a.BtnSetupInterruptedExit(); }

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

CPortListDialogEx::CPortListDialogEx(CWnd* parent) : CWizardDialog(IDD_PORT_LIST, parent) {}
CAdditionalDriversDialogEx::CAdditionalDriversDialogEx(CWnd* parent) : CWizardDialog(IDD_ADDITIONAL_DRIVERS, parent) {}
CWarningListDialogEx::CWarningListDialogEx(CWnd* parent) : CWizardDialog(IDD_WARNING_LIST, parent) {}
CMessageTableDialogEx::CMessageTableDialogEx(CWnd* parent) : CWizardDialog(IDD_MESSAGE_TABLE, parent) {}
CPageBrowserDlgEx::CPageBrowserDlgEx(CWnd* parent) : CWizardDialog(IDD_PAGE_BROWSER, parent) {}

// ---- the cable dialogs -------------------------------------------------------------------------

CCableDialog::CCableDialog(UINT templateId, UINT titleId, CWnd* parent)
    : CDialog(templateId, parent), titleId_(titleId) {}

BOOL CCableDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_title.empty()) {
        SetWindowText(m_title.c_str());
    } else {
        WCHAR text[256] = {};
        if (LoadStringW(AfxGetResourceHandle(), titleId_, text, 256) > 0) SetWindowText(text);
    }
    return TRUE;
}

CUsbCableDialogEx::CUsbCableDialogEx(CWnd* parent) : CCableDialog(IDD_USB_CABLE, 152, parent) {}
void CUsbCableDialogEx::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, IDC_USB_ANIMATION, m_animation);
    DDX_Control(dx, IDC_USB_PROGRESS, m_progress);
    DDX_Control(dx, IDC_USB_PICTURE, m_picture);
}

CIeee1394CableDialogEx::CIeee1394CableDialogEx(CWnd* parent) : CCableDialog(IDD_IEEE1394_CABLE, 175, parent) {}
void CIeee1394CableDialogEx::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, IDC_1394_ANIMATION, m_animation);
    DDX_Control(dx, IDC_1394_PROGRESS, m_progress);
    DDX_Control(dx, IDC_1394_PICTURE, m_picture);
}
