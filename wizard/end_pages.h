// The last page of the walk and the two end pages: the ready page (page 1009,
// template 3048), the completion page (1011, template 3050) and the
// interruption page (1012, template 3047).
#pragma once

#include "wizard/page_frame.h"

// What will be installed, in a list box the install engine fills; Start (3032)
// begins the installation.
class CReadyToInstallPage : public CWizardPage {
public:
    CReadyToInstallPage(UINT templateId, CWnd* parent);

    virtual void OnStart();
    virtual void OnBack();
    void OnCancel() override { CWizardPage::OnCancel(); }
    void SaveToProperties() override {}
    virtual void FillSummary();
    void UpdateBackButton() override;
    void PositionHeaderBitmap() override;

    CWhiteBkStaticEx m_title;
    CWhiteBkStaticEx m_subtitle;
    CListBox m_summary;
    CButton m_back;

protected:
    void InitPage() override;
    BOOL InitResult() override { return FALSE; }
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
    DWORD RunBackAction(CWizardButtonActionsEx& actions) override;
};

class CReadyToInstallPageEx : public CReadyToInstallPage {
public:
    explicit CReadyToInstallPageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;

protected:
    DECLARE_MESSAGE_MAP()
};

// After a successful install sequence: whether to restart now (box 3016) and
// Exit (3009), whose text says which.
class CInstallCompletePage : public CExitPage {
public:
    CInstallCompletePage(UINT templateId, CWnd* parent);

    virtual void OnExitButton();
    virtual void UpdateExitButton();
    virtual void OnCloseRequest();
    void SaveToProperties() override;
    virtual void LoadFromProperties();
    virtual void ArrangeControls();
    void PositionHeaderBitmap() override;

    CWhiteBkStaticEx m_firstText;   // 1213 with PDL
    CWhiteBkStaticEx m_secondText;  // shown while the box is unchecked
    CWhiteBkStaticEx m_addinText;   // shown when ADDINEXIST is 2
    CWhiteBkButtonEx m_restart;
    CButton m_exit;

protected:
    void InitPage() override;
    DWORD RunExitAction(CWizardButtonActionsEx& actions) override;
};

class CInstallCompletePageEx : public CInstallCompletePage {
public:
    explicit CInstallCompletePageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;

protected:
    void OnRestartClicked() { UpdateExitButton(); }
    DECLARE_MESSAGE_MAP()
};

// After a cancelled or failed run: four texts of the template and Exit (3009).
class CSetupInterruptedPage : public CExitPage {
public:
    CSetupInterruptedPage(UINT templateId, CWnd* parent);

    virtual void OnExitButton();
    virtual void OnCloseRequest();
    void SaveToProperties() override {}
    virtual void LoadFromProperties() {}
    virtual void ArrangeControls() {}
    void PositionHeaderBitmap() override;

    CWhiteBkStaticEx m_texts[4];

protected:
    void InitPage() override;
    DWORD RunExitAction(CWizardButtonActionsEx& actions) override;
};

class CSetupInterruptedPageEx : public CSetupInterruptedPage {
public:
    explicit CSetupInterruptedPageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;

protected:
    DECLARE_MESSAGE_MAP()
};
