// The first two pages of the walk: the welcome page (page 1001, template 3044)
// and the licence page (page 1002, template 3045).
#pragma once

#include "wizard/page_frame.h"

// Texts naming the driver's PDL, the readme and, with debugging on, the two
// debug tools. Its handlers do not look at the browser mode: the page browser
// never shows it.
class CWelcomePage : public CWizardPage {
public:
    CWelcomePage(UINT templateId, CWnd* parent);

    virtual void OnNext();
    virtual void OnReadme();
    virtual void OnDebug();
    virtual void OnDebugDialog();
    void OnCancel() override;
    void SaveToProperties() override {}
    virtual void LoadFromProperties();
    virtual void ArrangeControls();
    void PositionHeaderBitmap() override;

    CWhiteBkStaticEx m_firstText;   // 1201 with PDL
    CWhiteBkStaticEx m_secondText;  // 1202 with PDL
    CWhiteBkStaticEx m_thirdText;   // 1222 or 1223
    CButton m_readme;
    CButton m_debug;
    CButton m_debugDialog;

protected:
    void InitPage() override;
    bool OffersBack() const override { return false; }
};

class CWelcomePageEx : public CWelcomePage {
public:
    explicit CWelcomePageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { OnNext(); }

protected:
    DECLARE_MESSAGE_MAP()
};

// The licence agreement from the file named by EULAPATH, as RTF in a rich
// edit control; no Back button when the walk begins here.
class CLicensePage : public CWizardPage {
public:
    CLicensePage(UINT templateId, CWnd* parent);

    virtual void OnNext();
    virtual void OnBack();
    void OnCancel() override;
    void SaveToProperties() override {}
    virtual void LoadLicenseText();
    void UpdateBackButton() override;
    void PositionHeaderBitmap() override;

    // The rich edit's stream-in callback: the cookie is the open file.
    static DWORD EulaStreamInCallback(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done);

    CWhiteBkStaticEx m_title;
    CWhiteBkStaticEx m_subtitle;
    CButton m_back;
    CRichEditCtrl m_licence;

protected:
    void InitPage() override;
    DWORD RunNextAction(CWizardButtonActionsEx& actions) override;
};

class CLicensePageEx : public CLicensePage {
public:
    explicit CLicensePageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { OnNext(); }

protected:
    DECLARE_MESSAGE_MAP()
};
