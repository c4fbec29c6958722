/*
 * Implements the installation type page and the PCL driver page. The type page keeps the index of
 * its checked radio button in m_choice: LoadFromProperties reads INSTALLATION_SELECT and
 * DYNAMICWAKEUP onto the controls, UpdateControlStates shows the current choice's description and
 * picture and sets the wake-up box's enabled state, and SaveToProperties writes both back before
 * Next or Back. The Ex class's ArrangeControls hides and moves the choices the driver set or the
 * machine cannot use and applies a one-time preset. The PCL page maps its two buttons onto
 * PCLTYPE, or onto USBPCL for a USB installation.
 */
#include "wizard/installation_pages.h"

#include "core/module_names.h"
#include "wizard/button_actions.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

bool InBrowserMode() {
    // Browser mode as the UI controller reports it; false when there is no controller.
    CUiControllerEx* ui = Ui();
    return ui != nullptr && ui->GetBrowserMode() == 1;
}

// The choice a property names ("0" ... `last` compared without regard to case), else 0.
INT ChoiceOf(LPCWSTR name, INT last) {
    // Example: INSTALLATION_SELECT "2" with last 3 tries "0" and "1", then matches "2" and returns
    // 2; "7" or an empty value returns 0, the standard choice. last must stay at most 9 for every
    // tried text to be one digit.
    for (INT choice = 0; choice <= last; ++choice) {
        const char16_t digit[2] = {static_cast<char16_t>(u'0' + choice), 0};
        if (PropIsNoCase(name, digit)) return choice;
    }
    return 0;
}

// Button ids in choice order, index 0 to 3; m_choice, ReadChoice, PushChoice and the picture's
// state index all use these indexes.
constexpr int kChoiceButtons[] = {IDC_INSTALL_STANDARD, IDC_INSTALL_DYNAMIC, IDC_INSTALL_USB, IDC_INSTALL_IEEE1394};

}  // namespace


// ---- installation type ---------------------------------------------------------------------------

CInstallationSelectPage::CInstallationSelectPage(UINT templateId, CWnd* parent)
    : CWizardPage(templateId, kPageInstallationSelect, parent) {}

void CInstallationSelectPage::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, kHeaderKindInner);
}

void CInstallationSelectPage::InitPage() {
    LoadFromProperties();
    ArrangeControls();
}

// Back shows unless this page is the first page of the run.
void CInstallationSelectPage::UpdateBackButton() { ShowControl(this, IDC_WIZ_BACK, Services().GetFirstPageId() != pageId_); }

void CInstallationSelectPage::ReadChoice() {
    // The first checked button wins; with none checked m_choice stays -1.
    m_choice = -1;
    for (INT i = 0; i < 4; ++i)
        if (IsButtonChecked(this, kChoiceButtons[i])) {
            m_choice = i;
            break;
        }
}

void CInstallationSelectPage::PushChoice() {
    // Checks exactly the button at m_choice and clears the others; -1 clears all four.
    for (INT i = 0; i < 4; ++i) SetButtonChecked(this, kChoiceButtons[i], i == m_choice);
}

void CInstallationSelectPage::LoadFromProperties() {
    m_choice = ChoiceOf(u"INSTALLATION_SELECT", 3);
    PushChoice();
    // Only ever checks the box: any other DYNAMICWAKEUP value leaves it as it stands.
    if (PropIs(u"DYNAMICWAKEUP", u"1")) m_wakeup.SetCheck(BST_CHECKED);
    // UpdateControlStates reads m_choice back from the buttons just pushed.
    UpdateControlStates();
}

// Nothing to arrange on the base page; the Ex class overrides this.
void CInstallationSelectPage::ArrangeControls() {}

void CInstallationSelectPage::UpdateControlStates() {
    // m_choice is refreshed from the buttons first, so each click handler can just call this
    // method.
    ReadChoice();
    std::u16string description;
    switch (m_choice) {
        case 0:
            m_wakeup.EnableWindow(FALSE);
            description = LoadText(IDS_INSTALL_STANDARD);
            break;
        case 1:
            // The box is enabled only when ArrangeControls left it visible; a hidden box keeps its
            // enabled state.
            if (m_wakeup.IsWindowVisible()) m_wakeup.EnableWindow(TRUE);
            description = LoadText(IDS_INSTALL_DYNAMIC);
            break;
        case 2:
            m_wakeup.EnableWindow(FALSE);
            description = LoadText(IDS_INSTALL_USB);
            // Example: USB with USBADDINEXIST "1" shows the USB text, a line break and the add-in
            // text.
            if (PropIs(u"USBADDINEXIST", u"1")) description += u"\n" + LoadText(IDS_INSTALL_ADDIN);
            break;
        case 3:
            m_wakeup.EnableWindow(FALSE);
            description = LoadText(IDS_INSTALL_IEEE1394);
            if (PropIs(u"IEEE1394ADDINEXIST", u"1")) description += u"\n" + LoadText(IDS_INSTALL_ADDIN);
            break;
        // With no choice (-1) the description is set empty and the picture gets state index -1.
        default: break;
    }
    m_description.SetWindowText(description.c_str());
    m_picture.SetStateIndex(m_choice);
}

void CInstallationSelectPage::SaveToProperties() {
    ReadChoice();
    static const char16_t* const kValues[] = {u"0", u"1", u"2", u"3"};
    // An out-of-range choice, such as -1 with no button checked, is saved as "0".
    SetProp(u"INSTALLATION_SELECT", m_choice >= 0 && m_choice <= 3 ? kValues[m_choice] : u"0");
    // A hidden box keeps the state it was loaded with.
    SetProp(u"DYNAMICWAKEUP", m_wakeup.GetCheck() == BST_CHECKED ? u"1" : u"0");
}

void CInstallationSelectPage::OnStandardClicked() { UpdateControlStates(); }
void CInstallationSelectPage::OnDynamicClicked() { UpdateControlStates(); }
void CInstallationSelectPage::OnUsbClicked() { UpdateControlStates(); }
void CInstallationSelectPage::OnIeee1394Clicked() { UpdateControlStates(); }

void CInstallationSelectPage::OnNext() {
    if (InBrowser()) return;
    SaveToProperties();
    CWizardButtonActionsEx actions;
    const DWORD result = actions.BtnInstallationSelectNext();
    // kStayOnPage in the action's result keeps the page open instead of moving on.
    if (result & kStayOnPage) {
        // The action may have changed what the page shows.
        LoadFromProperties();
        return;
    }
    EndPage(kEndNext);
}

void CInstallationSelectPage::OnBack() {
    if (InBrowser()) return;
    // Back saves the choices too, so they are shown again when the page is reached later.
    SaveToProperties();
    EndPage(kEndBack);
}

void CInstallationSelectPage::OnCancel() { CWizardPage::OnCancel(); }

BEGIN_MESSAGE_MAP(CInstallationSelectPageEx, CInstallationSelectPage)
    ON_BN_CLICKED(IDC_WIZ_BACK, &CInstallationSelectPageEx::OnBack)
    ON_BN_CLICKED(IDC_INSTALL_STANDARD, &CInstallationSelectPageEx::OnStandardClicked)
    ON_BN_CLICKED(IDC_INSTALL_DYNAMIC, &CInstallationSelectPageEx::OnDynamicClicked)
    ON_BN_CLICKED(IDC_INSTALL_USB, &CInstallationSelectPageEx::OnUsbClicked)
    ON_BN_CLICKED(IDC_INSTALL_IEEE1394, &CInstallationSelectPageEx::OnIeee1394Clicked)
END_MESSAGE_MAP()

CInstallationSelectPageEx::CInstallationSelectPageEx(CWnd* parent)
    : CInstallationSelectPage(IDD_INSTALLATION_SELECT, parent) {}

void CInstallationSelectPageEx::DoDataExchange(CDataExchange* dx) {
    CInstallationSelectPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_PAGE_TITLE, m_title);
    DDX_Control(dx, IDC_PAGE_SUBTITLE, m_subtitle);
    DDX_Control(dx, IDC_INSTALL_PICTURE, m_picture);
    DDX_Control(dx, IDC_INSTALL_WAKEUP, m_wakeup);
    DDX_Control(dx, IDC_INSTALL_DESCRIPTION, m_description);
    DDX_Control(dx, IDC_WIZ_BACK, m_back);
}

void CInstallationSelectPageEx::ArrangeControls() {
    UpdateBackButton();
    // The wake-up box shows only when both DYNAMICINST and DYNAMICWAKEUPSUPPORT are Yes.
    ShowControl(this, IDC_INSTALL_WAKEUP, PropIs(u"DYNAMICINST", u"Yes") && PropIs(u"DYNAMICWAKEUPSUPPORT", u"Yes"));

    // Slots are taken before anything moves: with the dynamic choice hidden, USB moves into its
    // slot and IEEE 1394 into USB's.
    const RECT slotA = ChildRect(this, IDC_INSTALL_DYNAMIC);
    const RECT slotB = ChildRect(this, IDC_INSTALL_USB);

    // The driver set's installation-type preset picks its choice once.
    INT preset = 0;
    if (!PropIs(modulenames::kLevelProperty, u"0")) {
        preset = PropInt(modulenames::kLevelProperty);
        // The level property is reset to "0" once read, so a later ArrangeControls finds no preset
        // and keeps the user's choice.
        if (preset != 0) SetProp(modulenames::kLevelProperty, u"0");
    }

    const bool browser = InBrowserMode();
    RECT usbSlot = slotB;
    // Browser mode always keeps the dynamic choice; a preset of 1 selects it only when it stays
    // visible.
    if (PropIs(u"DYNAMICINST", u"Yes") || browser) {
        if (preset == 1) {
            m_choice = 1;
            PushChoice();
            UpdateControlStates();
        }
    } else {
        HideControl(this, IDC_INSTALL_DYNAMIC);
        MoveControl(this, IDC_INSTALL_USB, slotA);
        MoveControl(this, IDC_INSTALL_IEEE1394, slotB);
        // usbSlot records where USB now sits, so IEEE 1394 can move there if USB is hidden as
        // well.
        usbSlot = slotA;
    }

    CUiControllerEx* ui = Ui();
    // In browser mode the label follows the controller's page variant 0, false without a
    // controller; otherwise the services' option setting decides.
    const bool optionLabel = browser ? ui != nullptr && ui->GetPageVariant() == 0 : Services().IsOptionYes() != 0;
    SetDlgItemText(IDC_INSTALL_DYNAMIC, LoadText(optionLabel ? IDS_DYNAMIC_LABEL_OPTION : IDS_DYNAMIC_LABEL).c_str());

    // USB is offered when USB_USE is "1" and USBEXIST is not "1"; only then can the preset 2
    // select it.
    if (PropIs(u"USB_USE", u"1") && !PropIs(u"USBEXIST", u"1")) {
        if (preset == 2) {
            m_choice = 2;
            PushChoice();
            UpdateControlStates();
        }
    } else {
        HideControl(this, IDC_INSTALL_USB);
        MoveControl(this, IDC_INSTALL_IEEE1394, usbSlot);
    }

    // IEEE 1394 follows the same rule with its own two properties; being last, it needs no move
    // when hidden.
    if (!(PropIs(u"IEEE1394_USE", u"1") && !PropIs(u"IEEE1394EXIST", u"1"))) HideControl(this, IDC_INSTALL_IEEE1394);

    // When IsNoRegistDriverStore returns 1, USB and IEEE 1394 are hidden whatever was decided
    // above, and nothing is moved back.
    if (Services().IsNoRegistDriverStore() == 1) {
        HideControl(this, IDC_INSTALL_USB);
        HideControl(this, IDC_INSTALL_IEEE1394);
    }
}

// ---- PCL driver --------------------------------------------------------------------------------------

CPclDriverSelectPage::CPclDriverSelectPage(UINT templateId, CWnd* parent)
    : CWizardPage(templateId, kPagePclDriverSelect, parent) {}

void CPclDriverSelectPage::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, kHeaderKindInner);
}

void CPclDriverSelectPage::InitPage() {
    LoadFromProperties();
    ArrangeControls();
}

void CPclDriverSelectPage::LoadFromProperties() {
    // A USB installation keeps its own choice in USBPCL.
    if (PropInt(u"INSTALLATION_SELECT") == 2) m_choice = PropIsNoCase(u"USBPCL", u"2") ? 1 : 0;
    else m_choice = PropIsNoCase(u"PCLTYPE", u"6") ? 1 : 0;
    // Exactly one of the two buttons ends up checked.
    SetButtonChecked(this, IDC_PCL5, m_choice == 0);
    SetButtonChecked(this, IDC_PCL6, m_choice == 1);
}

void CPclDriverSelectPage::SaveToProperties() {
    // With neither button checked m_choice is -1, which is saved as PCL5.
    m_choice = IsButtonChecked(this, IDC_PCL6) ? 1 : IsButtonChecked(this, IDC_PCL5) ? 0 : -1;
    // USBPCL uses "2" for PCL6 and "1" for PCL5, where PCLTYPE uses "6" and "5".
    if (PropInt(u"INSTALLATION_SELECT") == 2) SetProp(u"USBPCL", m_choice == 1 ? u"2" : u"1");
    else SetProp(u"PCLTYPE", m_choice == 1 ? u"6" : u"5");
}

// UpdateControlStates is empty on this page; the buttons are read only when saving.
void CPclDriverSelectPage::OnPcl5Clicked() { UpdateControlStates(); }
void CPclDriverSelectPage::OnPcl6Clicked() { UpdateControlStates(); }

void CPclDriverSelectPage::OnNext() {
    if (InBrowser()) return;
    SaveToProperties();
    CWizardButtonActionsEx actions;
    // Unlike the type page, staying on the page does not reload the properties.
    if (actions.BtnPCLDriverSelectNext() & kStayOnPage) return;
    EndPage(kEndNext);
}

void CPclDriverSelectPage::OnBack() {
    if (InBrowser()) return;
    SaveToProperties();
    EndPage(kEndBack);
}

void CPclDriverSelectPage::OnCancel() { CWizardPage::OnCancel(); }

BEGIN_MESSAGE_MAP(CPclDriverSelectPageEx, CPclDriverSelectPage)
    ON_BN_CLICKED(IDC_WIZ_BACK, &CPclDriverSelectPageEx::OnBack)
    ON_BN_CLICKED(IDC_PCL5, &CPclDriverSelectPageEx::OnPcl5Clicked)
    ON_BN_CLICKED(IDC_PCL6, &CPclDriverSelectPageEx::OnPcl6Clicked)
END_MESSAGE_MAP()

CPclDriverSelectPageEx::CPclDriverSelectPageEx(CWnd* parent) : CPclDriverSelectPage(IDD_PCL_DRIVER_SELECT, parent) {}

void CPclDriverSelectPageEx::DoDataExchange(CDataExchange* dx) {
    CPclDriverSelectPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_PAGE_TITLE, m_title);
    DDX_Control(dx, IDC_PAGE_SUBTITLE, m_subtitle);
}
