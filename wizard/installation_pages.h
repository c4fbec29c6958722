// The installation type page (page 1003, template 3046): how the printer is
// connected, as one of four choices with a picture and a description of the
// current one and the DYNAMICWAKEUP check box; and the PCL driver page (page
// 1004, template 3051): the PCL5 or the PCL6 driver.
#pragma once

#include "wizard/page_frame.h"

namespace wizard {

// Control ids of the installation type page.
constexpr int IDC_INSTALL_PICTURE = 3010, IDC_INSTALL_WAKEUP = 3011, IDC_INSTALL_DESCRIPTION = 3012;
constexpr int IDC_INSTALL_STANDARD = 3063, IDC_INSTALL_DYNAMIC = 3065, IDC_INSTALL_USB = 3066,
              IDC_INSTALL_IEEE1394 = 3068;
// Texts: the four choices' descriptions, the add-in line, the dynamic choice's two labels.
constexpr UINT IDS_INSTALL_STANDARD = 1203, IDS_INSTALL_DYNAMIC = 1204, IDS_INSTALL_USB = 1205,
               IDS_INSTALL_IEEE1394 = 1206, IDS_INSTALL_ADDIN = 1207;
constexpr UINT IDS_DYNAMIC_LABEL_OPTION = 9055, IDS_DYNAMIC_LABEL = 9056;
// The PCL driver page's choices.
constexpr int IDC_PCL5 = 3069, IDC_PCL6 = 3070;

}  // namespace wizard

class CInstallationSelectPage : public CWizardPage {
public:
    CInstallationSelectPage(UINT templateId, CWnd* parent);

    virtual void OnNext();
    virtual void OnBack();
    void OnCancel() override;
    virtual void OnStandardClicked();
    virtual void OnDynamicClicked();
    virtual void OnUsbClicked();
    virtual void OnIeee1394Clicked();
    void SaveToProperties() override;
    virtual void LoadFromProperties();
    virtual void ArrangeControls();
    virtual void UpdateControlStates();
    void PositionHeaderBitmap() override;

    CWhiteBkStaticEx m_title;
    CWhiteBkStaticEx m_subtitle;
    CBitmapStaticEx m_picture;
    CButton m_wakeup;
    CStatic m_description;
    CButton m_back;
    // 0-3: the checked choice (3063, 3065, 3066, 3068); -1: none.
    INT m_choice = 0;

protected:
    void InitPage() override;
    void UpdateBackButton() override;
    // The buttons into m_choice, and m_choice onto the buttons.
    void ReadChoice();
    void PushChoice();
};

class CInstallationSelectPageEx : public CInstallationSelectPage {
public:
    explicit CInstallationSelectPageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { OnNext(); }
    void ArrangeControls() override;

protected:
    DECLARE_MESSAGE_MAP()
};

class CPclDriverSelectPage : public CWizardPage {
public:
    CPclDriverSelectPage(UINT templateId, CWnd* parent);

    virtual void OnNext();
    virtual void OnBack();
    void OnCancel() override;
    virtual void OnPcl5Clicked();
    virtual void OnPcl6Clicked();
    void SaveToProperties() override;
    virtual void LoadFromProperties();
    virtual void ArrangeControls() {}
    virtual void UpdateControlStates() {}
    void PositionHeaderBitmap() override;

    CWhiteBkStaticEx m_title;
    CWhiteBkStaticEx m_subtitle;
    // 0: PCL5 (3069), 1: PCL6 (3070), -1: none.
    INT m_choice = 0;

protected:
    void InitPage() override;
};

class CPclDriverSelectPageEx : public CPclDriverSelectPage {
public:
    explicit CPclDriverSelectPageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { OnNext(); }

protected:
    DECLARE_MESSAGE_MAP()
};
