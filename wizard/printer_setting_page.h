// The printer settings page (page 1008, template 3040), shown once for each
// printer of list 0: PortSelectCount names the record (from 1), InstallPrinterCount
// the number of printers. The user chooses the port (or adds one through the
// port list dialog), the printer name, the default printer and the sharing, and
// opens the additional drivers dialog. A port of the maker's IPP plug-in is
// checked on a worker thread behind the busy dialog before Next goes on.
#pragma once

#include <atomic>
#include <string>

#include "wizard/page_frame.h"

namespace wizard {

constexpr int IDC_SETTING_TITLE = 3007, IDC_SETTING_SUBTITLE = 3008;
constexpr int IDC_SETTING_DRIVER = 3024, IDC_SETTING_LANGUAGE = 3025;
constexpr int IDC_SETTING_PORT_LABEL = 3031, IDC_SETTING_NAME_LABEL = 3030, IDC_SETTING_SHARE_LABEL = 3027;
constexpr int IDC_SETTING_NUMBER = 3028, IDC_SETTING_COUNT = 3029;
constexpr int IDC_SETTING_PORT = 3026, IDC_SETTING_NAME = 3074, IDC_SETTING_SHARE = 3052;
constexpr int IDC_SETTING_DEFAULT = 3057, IDC_SETTING_SHARING = 3056;
constexpr int IDC_SETTING_ADD_PORT = 3064, IDC_SETTING_ADDITIONAL = 3054;
// Texts: the port placeholder, the language format (PDL, version), the busy text.
constexpr UINT IDS_PORT_PLACEHOLDER = 166, IDS_LANGUAGE_FORMAT = 1209, IDS_CHECKING_PRINTERS = 59;
// Messages of the IPP check: another driver (its name), nothing read.
constexpr DWORD kMsgIppOtherDriver = 53, kMsgIppNoInformation = 54;
// Ports that never appear in the port box.
constexpr const char16_t* kFaxPortPrefix = u"SHRFAX:";

// The environment bits of the additional drivers still open for `driver`:
// ADDITIONALS without the running system's bit, without the environments that
// already have the driver, kept to those the driver set serves.
DWORD RemainingEnvironments(LPCWSTR driver);

}  // namespace wizard

class CPrinterSettingPage : public CWizardPage {
public:
    CPrinterSettingPage(UINT templateId, CWnd* parent);

    virtual void OnNext();
    virtual void OnBack();
    void OnCancel() override;
    virtual void OnPortSelChange();
    virtual void OnAddPort();
    virtual void OnSharingChanged();
    virtual void OnAdditional();
    virtual void LimitPrinterNameLength();
    virtual void LimitShareNameLength();
    // On the worker thread: the printer behind an "http://" port; the result
    // (1 go on) goes to the check result.
    virtual void CheckIppPrinter();
    virtual void ArrangeControls();
    void SaveToProperties() override;
    virtual void LoadFromProperties();
    // The local ports in the installer's order, without fax ports: 1, or 0 when
    // they cannot be read (the box stays empty).
    virtual INT FillPortList();
    void PositionHeaderBitmap() override;
    void UpdateBackButton() override {}

    // The worker thread's procedure: CheckIppPrinter on the page it is given.
    static UINT CheckPortThreadProc(LPVOID page);

    CWhiteBkStaticEx m_title;
    CWhiteBkStaticEx m_subtitle;
    CComboBox m_port;
    CEdit m_printerName;
    CEdit m_shareName;
    CButton m_default;
    CButton m_sharing;
    CButton m_addPort;
    CButton m_additional;
    CButton m_back;
    std::atomic<INT> m_checkResult{1};
    std::atomic<INT> m_busyCloseRequest{0};

protected:
    void InitPage() override;
    // The selected port's text ("" when none is selected).
    std::u16string SelectedPort() const;
    // Selects `port`, appending it when the box has no entry of exactly that text.
    void SelectPort(const std::u16string& port);
    // Deletes the placeholder entry unless it is the selection.
    void DropPlaceholder();
    // After a port choice: the name box from PrinterName (PortState 2), or a
    // fresh name when the state went from 2 back to 0.
    void FollowPortState(bool wasShared);

    // The port the worker checks, read before it starts.
    std::u16string checkedPort_;
};

class CPrinterSettingPageEx : public CPrinterSettingPage {
public:
    explicit CPrinterSettingPageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { OnNext(); }

protected:
    DECLARE_MESSAGE_MAP()
};
