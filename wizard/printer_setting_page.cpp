/*
 * Drives the printer settings page. InitPage caps the two name boxes, then LoadFromProperties
 * fills the controls from the installer properties, and ArrangeControls enables or hides them by
 * PortState, INSTALLATION_SELECT, the sharing flags and the environments left for the driver. A
 * port change goes through OnPortSelChange or OnAddPort, which hand the port to the services and
 * then refresh the page through FollowPortState and ArrangeControls. On Next, an IPP plug-in port
 * is first checked by CheckIppPrinter on a worker thread. The worker shares checkedPort_,
 * m_busyCloseRequest and m_checkResult with the page, and the page goes on only when the result is
 * 1.
 */
#include "wizard/printer_setting_page.h"

#include <cstdlib>
#include <vector>

#include "core/predicates.h"
#include "host/base/format.h"
#include "host/base/text.h"
#include "host/base/clock.h"
#include "host/kernel/sync.h"
#include "host/spooler/winspool.h"
#include "wizard/button_actions.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"
#include "wizard/worker_wait.h"

using namespace wizard;

namespace {

// Longest printer name kept when saving; longer text from the name box is cut to this many
// characters.
constexpr size_t kPrinterNameMax = 1023;
// Longest driver name passed to the environment queries; a longer name is cut first.
constexpr size_t kDriverNameMax = 519;
// Interval at which the worker polls m_busyCloseRequest while it waits for the busy dialog to
// close.
constexpr DWORD kWorkerPollMs = 100;

// Returns a window's text as a string so it can be used inside an expression.
std::u16string WindowText(const CWnd& window) {
    std::u16string text;
    window.GetWindowText(text);
    return text;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && host::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

namespace wizard {

// Starts from the ADDITIONALS property as a bit mask, clears the running environment's bit, then
// narrows the mask with the services' two filters. The model query is skipped when the first
// filter already leaves 0. A null driver is treated as an empty name.
DWORD RemainingEnvironments(LPCWSTR driver) {
    CWizardServices& services = Services();
    DWORD mask = static_cast<DWORD>(PropInt(u"ADDITIONALS")) & ~services.GetRunningEnvironmentBit();
    std::u16string name = driver != nullptr ? driver : u"";
    // For example, a 600-character name is passed as its first 519 characters.
    if (name.size() > kDriverNameMax) name.resize(kDriverNameMax);
    mask = services.FilterInstallEnvironments(name.c_str(), mask);
    if (mask != 0) mask = services.GetModelEnvironmentMask(name.c_str(), mask);
    return mask;
}

}  // namespace wizard

CPrinterSettingPage::CPrinterSettingPage(UINT templateId, CWnd* parent)
    : CWizardPage(templateId, kPagePrinterSetting, parent) {}

// Places the header bitmap relative to IDC_HEADER_FRAME, using the inner header kind.
void CPrinterSettingPage::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, kHeaderKindInner);
}

// Caps both edit boxes, resets the check result to 1 (go on), loads the controls and only then
// arranges them. The order matters because ArrangeControls reads the driver text that
// LoadFromProperties writes.
void CPrinterSettingPage::InitPage() {
    CWizardServices& services = Services();
    m_printerName.SetLimitText(static_cast<UINT>(services.GetMaxPrinterNameLength()));
    // Here the share limit is applied whatever the flag says; LimitShareNameLength, which runs on
    // focus, applies it only when the flag is at least 1.
    INT flag = 0;
    m_shareName.SetLimitText(static_cast<UINT>(services.GetMaxShareNameLength(&flag)));
    m_checkResult = 1;
    LoadFromProperties();
    ArrangeControls();
}

// ---- loading and saving ------------------------------------------------------------------------

void CPrinterSettingPage::LoadFromProperties() {
    // Writes each property into its control. The port box is filled from the spooler only while it
    // is empty, so a second load keeps entries added earlier.
    SetDlgItemText(IDC_SETTING_DRIVER, Prop(u"SelDriverList").c_str());
    const std::u16string format = LoadText(IDS_LANGUAGE_FORMAT);
    const std::u16string pdl = Prop(u"PDL"), version = Prop(u"SelDriverVer");
    // The language line is the IDS_LANGUAGE_FORMAT text with the PDL and the driver version filled
    // in.
    SetDlgItemText(IDC_SETTING_LANGUAGE, host::FormatW(format.c_str(), pdl.c_str(), version.c_str()).c_str());
    m_printerName.SetWindowText(Prop(u"PrinterName").c_str());

    if (m_port.GetCount() == 0) FillPortList();
    const std::u16string port = Prop(u"PortList");
    const std::u16string placeholder = LoadText(IDS_PORT_PLACEHOLDER);
    // A PortList equal to the placeholder text, in any case, means no real port yet: the
    // placeholder is put back at the top and selected. Any other value is selected, or appended,
    // through SelectPort.
    if (host::EqualNoCase(port, placeholder)) {
        m_port.InsertString(0, placeholder.c_str());
        m_port.SetCurSel(0);
    } else {
        SelectPort(port);
    }
    // Check1 and SHARING count as set only when they are exactly "1".
    m_default.SetCheck(PropIs(u"Check1", u"1") ? BST_CHECKED : BST_UNCHECKED);
    m_sharing.SetCheck(PropIs(u"SHARING", u"1") ? BST_CHECKED : BST_UNCHECKED);
    m_shareName.SetWindowText(Prop(u"SHARENAME").c_str());
    SetDlgItemText(IDC_SETTING_NUMBER, Prop(u"PortSelectCount").c_str());
    SetDlgItemText(IDC_SETTING_COUNT, Prop(u"InstallPrinterCount").c_str());
}

// Asks the spooler twice for level-2 port data: first with no buffer to learn the size, then into
// a buffer of that size. It returns 0 and leaves the box untouched when no size comes back or the
// second call fails.
INT CPrinterSettingPage::FillPortList() {
    DWORD needed = 0, returned = 0;
    EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) return 0;
    std::vector<BYTE> block(needed);
    if (!EnumPortsW(nullptr, 2, block.data(), needed, &needed, &returned)) return 0;
    auto* ports = reinterpret_cast<PORT_INFO_2W*>(block.data());
    // Only the PORT_INFO_2W structs move during the sort; the strings they point to stay where
    // they are in the block, so the pointers remain valid.
    std::qsort(ports, returned, sizeof(PORT_INFO_2W), ComparePortNamesIndirect);
    const std::u16string fax = kFaxPortPrefix;
    for (DWORD i = 0; i < returned; ++i) {
        const std::u16string name = ports[i].pPortName != nullptr ? ports[i].pPortName : u"";
        // Names starting with kFaxPortPrefix, compared with case, are left out; a null name
        // becomes an empty text and is still added.
        if (name.compare(0, fax.size(), fax) == 0) continue;
        m_port.AddString(name.c_str());
    }
    return 1;
}

// Stores the controls back into the properties. A box with no selection stores "0" as PortList
// rather than an empty text.
void CPrinterSettingPage::SaveToProperties() {
    const std::u16string port = SelectedPort();
    SetProp(u"PortList", m_port.GetCurSel() < 0 ? u"0" : port.c_str());
    std::u16string name = WindowText(m_printerName);
    // For example, an 1100-character name is saved as its first 1023 characters.
    if (name.size() > kPrinterNameMax) name.resize(kPrinterNameMax);
    SetProp(u"PrinterName", name.c_str());
    // The check boxes are stored as "1" or "0", the form that LoadFromProperties reads back.
    SetProp(u"Check1", m_default.GetCheck() == BST_CHECKED ? u"1" : u"0");
    SetProp(u"SHARING", m_sharing.GetCheck() == BST_CHECKED ? u"1" : u"0");
    SetProp(u"SHARENAME", WindowText(m_shareName).c_str());
}

std::u16string CPrinterSettingPage::SelectedPort() const {
    const int at = m_port.GetCurSel();
    std::u16string text;
    if (at >= 0) m_port.GetLBText(at, text);
    return text;
}

void CPrinterSettingPage::SelectPort(const std::u16string& port) {
    int at = m_port.FindStringExact(-1, port.c_str());
    // The box finds without regard to case; the port must match exactly.
    if (at >= 0) {
        std::u16string found;
        m_port.GetLBText(at, found);
        // A match that differs only in case, such as "lpt1:" for "LPT1:", is rejected, and the
        // exact text is appended instead.
        if (found != port) at = -1;
    }
    // AddString returns the new entry's index, so the selection lands on it wherever the box
    // places it.
    if (at < 0) at = m_port.AddString(port.c_str());
    m_port.SetCurSel(at);
}

// Only the first entry that matches the placeholder without regard to case is considered. It is
// kept while it is selected, so this call never leaves the box without a selection.
void CPrinterSettingPage::DropPlaceholder() {
    const std::u16string placeholder = LoadText(IDS_PORT_PLACEHOLDER);
    const int at = m_port.FindStringExact(-1, placeholder.c_str());
    if (at >= 0 && at != m_port.GetCurSel()) m_port.DeleteString(static_cast<UINT>(at));
}

// ---- arranging ---------------------------------------------------------------------------------

void CPrinterSettingPage::ArrangeControls() {
    // Back is hidden only when this page is the wizard's first page and the first record is
    // showing; otherwise Back is shown and enabled.
    CWizardServices& services = Services();
    const bool firstPrinterFirst = services.GetFirstPageId() == kPagePrinterSetting && PropInt(u"PortSelectCount") == 1;
    ShowControl(this, IDC_WIZ_BACK, !firstPrinterFirst);
    if (!firstPrinterFirst) m_back.EnableWindow(TRUE);

    // With INSTALLATION_SELECT 1, the port box, its label and the add button are disabled, so the
    // port cannot be changed.
    const bool fixedPrinters = PropInt(u"INSTALLATION_SELECT") == 1;
    for (int id : {IDC_SETTING_PORT, IDC_SETTING_PORT_LABEL, IDC_SETTING_ADD_PORT})
        if (CWnd* item = GetDlgItem(id)) item->EnableWindow(!fixedPrinters);

    // PortState 2 locks the name box; in that state FollowPortState fills the box from
    // PrinterName.
    const bool portShared = PropIs(u"PortState", u"2");
    for (int id : {IDC_SETTING_NAME, IDC_SETTING_NAME_LABEL})
        if (CWnd* item = GetDlgItem(id)) item->EnableWindow(!portShared);

    const int sharingIds[] = {IDC_SETTING_SHARING, IDC_SETTING_SHARE, IDC_SETTING_SHARE_LABEL, IDC_SETTING_ADDITIONAL};
    // The sharing controls are hidden on a 9x system or when NOSHARE is "1". Otherwise they are
    // shown, and then disabled and unchecked when PortState is anything but "0", or when
    // INSTALLATION_SELECT is 1 without DSHARE "1".
    if (services.GetVersion9x() != 0 || PropIs(u"NOSHARE", u"1")) {
        for (int id : sharingIds) ShowControl(this, id, false);
    } else {
        for (int id : sharingIds) ShowControl(this, id, true);
        if ((fixedPrinters && !PropIs(u"DSHARE", u"1")) || !PropIs(u"PortState", u"0")) {
            for (int id : sharingIds)
                if (CWnd* item = GetDlgItem(id)) item->EnableWindow(FALSE);
            // The SHARING property is later rewritten from this check box by SaveToProperties.
            m_sharing.SetCheck(BST_UNCHECKED);
        } else {
            m_sharing.EnableWindow(TRUE);
            // The share name, its label and the additional-drivers button follow the stored
            // SHARING value, not the current check box.
            const bool sharing = PropIs(u"SHARING", u"1");
            for (int id : {IDC_SETTING_SHARE, IDC_SETTING_SHARE_LABEL, IDC_SETTING_ADDITIONAL})
                if (CWnd* item = GetDlgItem(id)) item->EnableWindow(sharing);
        }
    }

    std::u16string driver;
    GetDlgItemText(IDC_SETTING_DRIVER, driver);
    // Runs last so it overrides the showing above: the additional-drivers button is hidden when no
    // environment is left for the driver shown on the page.
    if (RemainingEnvironments(driver.c_str()) == 0) ShowControl(this, IDC_SETTING_ADDITIONAL, false);
}

// ---- the port --------------------------------------------------------------------------------

void CPrinterSettingPage::FollowPortState(bool wasShared) {
    // A PortState that stays 0, or any state other than 0 or 2, leaves the name box as the user
    // left it.
    if (PropIs(u"PortState", u"2")) {
        m_printerName.SetWindowText(Prop(u"PrinterName").c_str());
    } else if (PropIs(u"PortState", u"0") && wasShared) {
        // The fresh name comes from the services, for the selected driver and this record's
        // number.
        const std::u16string name =
            Services().MakeUniquePrinterNameFor(Prop(u"SelDriverList").c_str(), PropInt(u"PortSelectCount"));
        m_printerName.SetWindowText(name.c_str());
    }
}

// Dropping the placeholder first means that a real choice removes it. PortState is read before the
// services see the new port, so FollowPortState can tell that the state left 2.
void CPrinterSettingPage::OnPortSelChange() {
    DropPlaceholder();
    const bool wasShared = PropIs(u"PortState", u"2");
    // With no selection, the state is reset to 0 directly. Otherwise the port goes to the
    // services, which may change the properties that FollowPortState and ArrangeControls read. An
    // IPP plug-in port first applies its printer selection.
    if (m_port.GetCurSel() < 0) {
        SetProp(u"PortState", u"0");
    } else {
        CWizardServices& services = Services();
        const std::u16string port = SelectedPort();
        if (services.IsIppPluginPort(port.c_str()) == 1) services.ApplyPrinterSelection(port.c_str());
        services.ApplyPrinterSharing(port.c_str());
    }
    FollowPortState(wasShared);
    ArrangeControls();
}

void CPrinterSettingPage::OnAddPort() {
    // Does nothing when InBrowser reports true, as the other button handlers do.
    if (InBrowser()) return;
    const bool wasShared = PropIs(u"PortState", u"2");
    CWizardButtonActionsEx actions;
    INT endCode = IDCANCEL;
    // Afterwards the controller's current dialog is set back to this page, since the dialog that
    // ran in between may have replaced it.
    const DWORD result = actions.BtnPrinterSettingAddPort(&endCode);
    if (CUiControllerEx* ui = Services().GetUiController()) ui->SetCurrentDialog(this);
    // The selection changes only when the action succeeded and was not cancelled. The new
    // selection is the PortList value the dialog stored, appended to the box if it is not yet
    // there.
    if (result == 0 && endCode != IDCANCEL) {
        const std::u16string port = Prop(u"PortList");
        if (!port.empty()) SelectPort(port);
        DropPlaceholder();
    }
    // Any state but "0" turns sharing off in the properties, to match the disabled sharing
    // controls that ArrangeControls will show.
    if (!PropIs(u"PortState", u"0")) SetProp(u"SHARING", u"0");
    // In the shared state, an IPP plug-in port applies the printer selection; the port is read
    // from PortList rather than from the box.
    if (PropIs(u"PortState", u"2")) {
        const std::u16string port = Prop(u"PortList");
        if (Services().IsIppPluginPort(port.c_str()) == 1) Services().ApplyPrinterSelection(port.c_str());
    }
    FollowPortState(wasShared);
    ArrangeControls();
}

// ---- sharing, names, additional drivers -----------------------------------------------------------

void CPrinterSettingPage::OnSharingChanged() {
    // Unchecking disables the share name, its label and the additional-drivers button, and stores
    // SHARING "0".
    if (m_sharing.GetCheck() != BST_CHECKED) {
        for (int id : {IDC_SETTING_SHARE, IDC_SETTING_SHARE_LABEL, IDC_SETTING_ADDITIONAL})
            if (CWnd* item = GetDlgItem(id)) item->EnableWindow(FALSE);
        SetProp(u"SHARING", u"0");
        return;
    }
    for (int id : {IDC_SETTING_SHARE, IDC_SETTING_SHARE_LABEL})
        if (CWnd* item = GetDlgItem(id)) item->EnableWindow(TRUE);
    // The additional-drivers button is enabled only if it is visible, since ArrangeControls hides
    // it when no environment remains.
    if (m_additional.IsWindowVisible()) m_additional.EnableWindow(TRUE);
    SetProp(u"SHARING", u"1");
    // An empty share name is filled in by the services for this record and then read back from
    // SHARENAME; a name the user typed is kept.
    if (WindowText(m_shareName).empty()) {
        Services().ApplySharing(PropInt(u"PortSelectCount"));
        m_shareName.SetWindowText(Prop(u"SHARENAME").c_str());
    }
}

void CPrinterSettingPage::OnAdditional() {
    if (InBrowser()) return;
    CWizardButtonActionsEx actions;
    actions.BtnPrinterSettingAdditional();
}

// Runs when the name box gains focus; the limit is refreshed only on an NT system.
void CPrinterSettingPage::LimitPrinterNameLength() {
    if (Services().GetVersionNt() != 0)
        m_printerName.SetLimitText(static_cast<UINT>(Services().GetMaxPrinterNameLength()));
}

// Runs when the share box gains focus. The limit is applied only when the services report a flag
// of 1 or more, unlike InitPage, which applies it in every case.
void CPrinterSettingPage::LimitShareNameLength() {
    INT flag = 0;
    const INT limit = Services().GetMaxShareNameLength(&flag);
    if (flag >= 1) m_shareName.SetLimitText(static_cast<UINT>(limit));
}

// ---- Next, Back, Cancel ----------------------------------------------------------------------

UINT CPrinterSettingPage::CheckPortThreadProc(LPVOID page) {
    // A null parameter does nothing; the thread's exit code is always 0.
    if (page != nullptr) static_cast<CPrinterSettingPage*>(page)->CheckIppPrinter();
    return 0;
}

void CPrinterSettingPage::CheckIppPrinter() {
    m_checkResult = 1;
    const std::u16string port = checkedPort_;
    std::u16string driver;
    bool read = false;
    if (StartsWithNoCase(port, u"http://")) {
        HANDLE printer = nullptr;
        // Opened with use access plus READ_CONTROL; the data type and the device mode are left to
        // the spooler's defaults.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE | READ_CONTROL};
        if (OpenPrinterW(const_cast<LPWSTR>(port.c_str()), &printer, &defaults)) {
            DWORD needed = 0;
            if (!GetPrinterW(printer, 2, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER &&
                needed != 0) {
                std::vector<BYTE> block(needed);
                if (GetPrinterW(printer, 2, block.data(), needed, &needed)) {
                    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
                    driver = info->pDriverName != nullptr ? info->pDriverName : u"";
                    read = true;
                }
            }
            // The handle is closed whether or not the data could be read.
            ClosePrinter(printer);
        }
    }
    // The busy dialog goes before any message box shows.
    m_busyCloseRequest = 1;
    while (m_busyCloseRequest != 0) Sleep(kWorkerPollMs);

    // With no message shown, the result stays 1. A driver name that starts with SelDriverList
    // counts as a match; for example, "X 1234 PCL6" matches "X 1234". A mismatch, or data that
    // could not be read, asks the user, and only Yes gives 1.
    INT result = 1;
    if (read) {
        const std::u16string expected = Prop(u"SelDriverList");
        if (driver.compare(0, expected.size(), expected) != 0)
            result = ShowMessage(kMsgIppOtherDriver, driver.c_str()) == IDYES ? 1 : 0;
    } else {
        result = ShowMessage(kMsgIppNoInformation) == IDYES ? 1 : 0;
    }
    // m_checkResult is atomic, so the page thread can read the final answer that the worker
    // writes.
    m_checkResult = result;
}

// For an IPP plug-in port, the port is stored in checkedPort_ and both shared values are reset
// before RunWithBusyDialog starts CheckPortThreadProc with this page. Any result but 1 keeps the
// page open without saving. Otherwise the controls are saved, and the Next action can still keep
// the page.
void CPrinterSettingPage::OnNext() {
    if (InBrowser()) return;
    const std::u16string port = SelectedPort();
    if (Services().IsIppPluginPort(port.c_str()) == 1) {
        checkedPort_ = port;
        m_busyCloseRequest = 0;
        m_checkResult = 1;
        RunWithBusyDialog(&CPrinterSettingPage::CheckPortThreadProc, this, this, IDS_CHECKING_PRINTERS,
                          &m_busyCloseRequest);
        if (m_checkResult != 1) return;
    }
    SaveToProperties();
    CWizardButtonActionsEx actions;
    // kStayOnPage is a bit in the action's result; when it is set, the page stays and EndPage is
    // not called.
    if (actions.BtnPrinterSettingNext() & kStayOnPage) return;
    EndPage(kEndNext);
}

// Back saves the controls too, so a later showing of the page loads the user's values again.
void CPrinterSettingPage::OnBack() {
    if (InBrowser()) return;
    SaveToProperties();
    CWizardButtonActionsEx actions;
    if (actions.BtnPrinterSettingBack() & kStayOnPage) return;
    EndPage(kEndBack);
}

// Cancel goes straight to the wizard page base.
void CPrinterSettingPage::OnCancel() { CWizardPage::OnCancel(); }

// ---- the product's page ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPrinterSettingPageEx, CPrinterSettingPage)
    ON_BN_CLICKED(IDC_WIZ_BACK, &CPrinterSettingPageEx::OnBack)
    ON_CBN_SELCHANGE(IDC_SETTING_PORT, &CPrinterSettingPageEx::OnPortSelChange)
    ON_BN_CLICKED(IDC_SETTING_ADD_PORT, &CPrinterSettingPageEx::OnAddPort)
    ON_BN_CLICKED(IDC_SETTING_SHARING, &CPrinterSettingPageEx::OnSharingChanged)
    ON_BN_CLICKED(IDC_SETTING_ADDITIONAL, &CPrinterSettingPageEx::OnAdditional)
    ON_CONTROL(EN_SETFOCUS, IDC_SETTING_NAME, &CPrinterSettingPageEx::LimitPrinterNameLength)
    ON_CONTROL(EN_SETFOCUS, IDC_SETTING_SHARE, &CPrinterSettingPageEx::LimitShareNameLength)
END_MESSAGE_MAP()

CPrinterSettingPageEx::CPrinterSettingPageEx(CWnd* parent) : CPrinterSettingPage(IDD_PRINTER_SETTING, parent) {}

// Binds each control member to its dialog item after the base class's exchange.
void CPrinterSettingPageEx::DoDataExchange(CDataExchange* dx) {
    CPrinterSettingPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_SETTING_TITLE, m_title);
    DDX_Control(dx, IDC_SETTING_SUBTITLE, m_subtitle);
    DDX_Control(dx, IDC_SETTING_PORT, m_port);
    DDX_Control(dx, IDC_SETTING_NAME, m_printerName);
    DDX_Control(dx, IDC_SETTING_SHARE, m_shareName);
    DDX_Control(dx, IDC_SETTING_DEFAULT, m_default);
    DDX_Control(dx, IDC_SETTING_SHARING, m_sharing);
    DDX_Control(dx, IDC_SETTING_ADD_PORT, m_addPort);
    DDX_Control(dx, IDC_SETTING_ADDITIONAL, m_additional);
    DDX_Control(dx, IDC_WIZ_BACK, m_back);
}
