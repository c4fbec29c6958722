// The frame every wizard page shares: the window opens where the previous one
// was closed, carries the UI controller's title, hides Back on the first page
// of the walk, and its buttons run the page's named actions. While the debug
// page browser shows a page its buttons do nothing.
//
// Next is IDOK (the ready page's Start is 3032), Back 3002, Cancel IDCANCEL and
// the Exit of the completion and interruption pages 3009. A Next or Back action
// whose result has bit 0x01000000 set (a message was shown) keeps the page open.
#pragma once

#include "host/ui/afxwin.h"

class CWizardButtonActionsEx;

class CWizardPage : public CDialog {
public:
    CWizardPage(UINT templateId, INT pageId, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    INT PageId() const { return pageId_; }

protected:
    // The page's actions (0 when it has none).
    virtual DWORD RunNextAction(CWizardButtonActionsEx& actions);
    virtual DWORD RunBackAction(CWizardButtonActionsEx& actions);
    virtual DWORD RunExitAction(CWizardButtonActionsEx& actions);
    // Pages without a Back button of their own (the first page of the walk hides it too).
    virtual bool OffersBack() const { return true; }

    void OnNext();
    void OnBack();
    void OnExit();
    void OnClose();
    void OnDestroy();
    // Ends the page with `code` after saving its position.
    void EndPage(int code);
    bool InBrowser() const;

    INT pageId_;
    DECLARE_MESSAGE_MAP()
};

// The completion and interruption pages: Exit ends them with 3009; Esc does
// nothing and the window's close request runs Exit.
class CExitPage : public CWizardPage {
public:
    using CWizardPage::CWizardPage;
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    bool OffersBack() const override { return false; }
};

// ---- the pages -----------------------------------------------------------------------------

class CWelcomePageEx : public CWizardPage {
public:
    explicit CWelcomePageEx(CWnd* parent);
protected:
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
    bool OffersBack() const override { return false; }
};

class CLicensePageEx : public CWizardPage {
public:
    explicit CLicensePageEx(CWnd* parent);
protected:
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
};

class CInstallationSelectPageEx : public CWizardPage {
public:
    explicit CInstallationSelectPageEx(CWnd* parent);
protected:
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
};

class CPclDriverSelectPageEx : public CWizardPage {
public:
    explicit CPclDriverSelectPageEx(CWnd* parent);
protected:
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
};

class CDriverSelectPageEx : public CWizardPage {
public:
    explicit CDriverSelectPageEx(CWnd* parent);
protected:
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
};

class CPrinterSelectPageEx : public CWizardPage {
public:
    explicit CPrinterSelectPageEx(CWnd* parent);
protected:
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
};

// Page 1007: the network printer search dialog; OK runs the direct Next action.
class CNetPrinterSearchDlg : public CWizardPage {
public:
    explicit CNetPrinterSearchDlg(CWnd* parent);
protected:
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
};

class CPrinterSettingPageEx : public CWizardPage {
public:
    explicit CPrinterSettingPageEx(CWnd* parent);
protected:
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
    DWORD RunBackAction(CWizardButtonActionsEx& actions) override;
};

class CReadyToInstallPageEx : public CWizardPage {
public:
    explicit CReadyToInstallPageEx(CWnd* parent);
protected:
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
    DWORD RunBackAction(CWizardButtonActionsEx& actions) override;
    void OnStart() { OnNext(); }
    DECLARE_MESSAGE_MAP()
};

class CInstallCompletePageEx : public CExitPage {
public:
    explicit CInstallCompletePageEx(CWnd* parent);
protected:
    DWORD RunExitAction(CWizardButtonActionsEx& actions) override;
};

class CSetupInterruptedPageEx : public CExitPage {
public:
    explicit CSetupInterruptedPageEx(CWnd* parent);
protected:
    DWORD RunExitAction(CWizardButtonActionsEx& actions) override;
};

// ---- the modal side dialogs ------------------------------------------------------------------

// A side dialog of the wizard: opens at the remembered place with the title and
// is forgotten as the current dialog when it is destroyed.
class CWizardDialog : public CDialog {
public:
    CWizardDialog(UINT templateId, CWnd* parent);
    BOOL OnInitDialog() override;

protected:
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CPortListDialogEx : public CWizardDialog {
public:
    explicit CPortListDialogEx(CWnd* parent);
    // The port the user chose (empty when none).
    std::u16string m_portName;
};

class CAdditionalDriversDialogEx : public CWizardDialog {
public:
    explicit CAdditionalDriversDialogEx(CWnd* parent);
};

class CWarningListDialogEx : public CWizardDialog {
public:
    explicit CWarningListDialogEx(CWnd* parent);
};

class CMessageTableDialogEx : public CWizardDialog {
public:
    explicit CMessageTableDialogEx(CWnd* parent);
};

class CPageBrowserDlgEx : public CWizardDialog {
public:
    explicit CPageBrowserDlgEx(CWnd* parent);
};

// ---- the modeless cable dialogs --------------------------------------------------------------

class CCableDialog : public CDialog {
public:
    CCableDialog(UINT templateId, UINT titleId, CWnd* parent);
    BOOL OnInitDialog() override;
    // When not empty, replaces the default window title.
    std::u16string m_title;
    CAnimateCtrl m_animation;
    CProgressCtrl m_progress;
    CStatic m_picture;

protected:
    UINT titleId_;
};

class CUsbCableDialogEx : public CCableDialog {
public:
    explicit CUsbCableDialogEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
};

class CIeee1394CableDialogEx : public CCableDialog {
public:
    explicit CIeee1394CableDialogEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
};
