/*
 * Implements the page browser and the message table. The step list comes from the step rows of
 * kBrowserRows. Choosing a step sets the page variant and calls ShowPage, which tears down any
 * child dialog and the current page, opens the new page (or, for the install step, the
 * controller's progress dialog) at the browser's right, and refills the dialog and text lists from
 * the rows owned by that page. Choosing a dialog row calls CreateChildDialog, and choosing a text
 * row writes a resource string into a control of the open window. Browser mode stays 1 from
 * construction to the end of the destructor, and the message table keeps the message service's
 * preview on for its own lifetime.
 */
#include "wizard/debug_tools.h"

#include <algorithm>

#include "core/message_service.h"
#include "host/base/text.h"
#include "records/printer_object_list.h"
#include "wizard/busy_dialog.h"
#include "wizard/driver_select_page.h"
#include "wizard/end_pages.h"
#include "wizard/installation_pages.h"
#include "wizard/net_search_dialog.h"
#include "wizard/page_frame.h"
#include "wizard/port_dialogs.h"
#include "wizard/printer_browse_dialog.h"
#include "wizard/printer_select_page.h"
#include "wizard/printer_setting_page.h"
#include "wizard/progress_dialog.h"
#include "wizard/ui_controller.h"
#include "wizard/warning_list_dialog.h"
#include "wizard/welcome_pages.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace wizard {

// Rows whose id is 0 are skipped by both lists. A step row's value goes to SetPageVariant before
// the page is shown: "1003 Installation type (search variant)" shows kPageInstallationSelect with
// variant 1. A dialog row's value is the page whose dialog list shows it: showing
// kPagePrinterSetting lists Port list, Additional drivers, Printer browse and Busy.
const std::array<BrowserRow, kStepRows + kDialogRows> kBrowserRows{{
    // Steps: name, page id, page variant.
    {u"1002 Licence", kPageLicense, 0},
    {u"1003 Installation type", kPageInstallationSelect, 0},
    {u"1003 Installation type (search variant)", kPageInstallationSelect, 1},
    {u"1005 Printer drivers", kPageDriverSelect, 0},
    {u"1006 Printers", kPagePrinterSelect, 0},
    {u"1007 Printer search", kPagePrinterSearch, 0},
    {u"1008 Printer settings", kPagePrinterSetting, 0},
    {u"1009 Ready to install", kPageReadyToInstall, 0},
    {u"1010 Progress", kPageInstall, 0},
    {u"1011 Completion", kPageInstallComplete, 0},
    {u"1012 Interruption", kPageSetupInterrupted, 0},
    // Dialogs: name, dialog key, the page they belong to.
    {u"Port list", IDD_PORT_LIST, kPagePrinterSetting},
    {u"Additional drivers", IDD_ADDITIONAL_DRIVERS, kPagePrinterSetting},
    {u"Printer browse", IDD_PRINTER_BROWSE, kPagePrinterSetting},
    {u"Busy", IDD_BUSY, kPagePrinterSetting},
    {u"USB cable", IDD_USB_CABLE, kPageInstall},
    {u"IEEE 1394 cable", IDD_IEEE1394_CABLE, kPageInstall},
    {u"Add-in warnings", IDD_WARNING_LIST, kPageLicense},
    {u"Search wait", 9025, kPagePrinterSearch},
}};

// ownerId is matched against the page id passed to ShowPage or the dialog key passed to
// CreateChildDialog. So "Checking the printers" is only listed after the Busy dialog is opened,
// and it writes its string into control 1000 of that dialog.
const std::array<BrowserTextRow, kTextRows> kBrowserTextRows{{
    {u"Language of the driver", IDS_LANGUAGE_FORMAT, kPagePrinterSetting, IDC_SETTING_LANGUAGE},
    {u"No port chosen", IDS_PORT_PLACEHOLDER, kPagePrinterSetting, IDC_SETTING_DRIVER},
    {u"Status: virtual device component", 121, kPageInstall, IDC_PROGRESS_STATUS},
    {u"Status: driver information service", 183, kPageInstall, IDC_PROGRESS_STATUS},
    {u"Status: device information", 157, kPageInstall, IDC_PROGRESS_STATUS},
    {u"Checking the printers", IDS_CHECKING_PRINTERS, IDD_BUSY, 1000},
    {u"Network printer entry", IDS_NETWORK_PRINTER_ENTRY, kPagePrinterSetting, IDC_SETTING_DRIVER},
    {u"Restart question", 1500, kPageInstallComplete, 3015},
}};

// Only CR, LF and tab are rewritten, each as two characters; every other character is copied as it
// is. For example, "A\r\nB" (4 characters) becomes the 6 characters A, backslash, r, backslash, n,
// B.
std::u16string EscapeControlCharacters(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'\r') out += u"\\r";
        else if (c == u'\n') out += u"\\n";
        else if (c == u'\t') out += u"\\t";
        else out.push_back(c);
    }
    return out;
}

}  // namespace wizard

namespace {

// Copies at most size - 1 characters and always writes the terminator after them. With size 260
// and a 300-character text, 259 characters are copied and out[259] is set to 0.
void CopyText(WCHAR* out, size_t size, const std::u16string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::copy(text.begin(), text.begin() + static_cast<long>(n), out);
    out[n] = 0;
}

// A page of the wizard made for the browser (null for an id it cannot show).
CDialog* MakePage(INT pageId, CWnd* parent, UINT& templateId) {
    // The template id is returned through templateId so that the caller can pass it to Create. An
    // id with no case yields nullptr, and ShowPage then shows no page.
    switch (pageId) {
        case kPageLicense: AfxInitRichEdit2(); templateId = IDD_LICENSE; return new CLicensePageEx(parent);
        case kPageInstallationSelect: templateId = IDD_INSTALLATION_SELECT; return new CInstallationSelectPageEx(parent);
        case kPagePclDriverSelect: templateId = IDD_PCL_DRIVER_SELECT; return new CPclDriverSelectPageEx(parent);
        case kPageDriverSelect: templateId = IDD_DRIVER_SELECT; return new CDriverSelectPageEx(parent);
        case kPagePrinterSelect: templateId = IDD_PRINTER_SELECT; return new CPrinterSelectPageEx(parent);
        case kPagePrinterSetting: templateId = IDD_PRINTER_SETTING; return new CPrinterSettingPageEx(parent);
        case kPageReadyToInstall: templateId = IDD_READY_TO_INSTALL; return new CReadyToInstallPageEx(parent);
        case kPageInstallComplete: templateId = IDD_INSTALL_COMPLETE; return new CInstallCompletePageEx(parent);
        case kPageSetupInterrupted: templateId = IDD_SETUP_INTERRUPTED; return new CSetupInterruptedPageEx(parent);
        case IDD_NET_PRINTER_SEARCH: templateId = IDD_NET_PRINTER_SEARCH; return new CNetPrinterSearchDlg(parent);
        default: return nullptr;  // the printer-search page is not part of this program yet
    }
}

}  // namespace

// ---- the page browser --------------------------------------------------------------------------

CPageBrowserDlg::CPageBrowserDlg(CWnd* parent) : CDialog(IDD_PAGE_BROWSER, parent) {
    // Set back to 0 as the last step of the destructor.
    if (CUiControllerEx* ui = Ui()) ui->SetBrowserMode(1);
}

// Child windows go first: the port list and busy dialogs may have the current page as their
// parent, so they are destroyed before that page. The progress and cable dialogs are handed back
// to the controller instead of being deleted, because the controller created them. Pointers are
// not cleared here, since the object is going away.
CPageBrowserDlg::~CPageBrowserDlg() {
    CUiControllerEx* ui = Ui();
    if (m_childDialog != nullptr) {
        m_childDialog->DestroyWindow();
        delete m_childDialog;
    }
    if (ui != nullptr && m_usbCable != nullptr) ui->CloseUsbCableDialog(m_usbCable);
    if (ui != nullptr && m_ieee1394Cable != nullptr) ui->CloseIeee1394CableDialog(m_ieee1394Cable);
    if (m_busyDialog != nullptr) {
        m_busyDialog->DestroyWindow();
        delete m_busyDialog;
    }
    if (ui != nullptr && m_progress != nullptr) ui->EndModelessDialog(kModelessProgress, m_progress);
    if (m_currentPage != nullptr) {
        m_currentPage->DestroyWindow();
        delete m_currentPage;
    }
    if (ui != nullptr) ui->SetBrowserMode(0);
}

BOOL CPageBrowserDlg::OnInitDialog() {
    // CDialog::OnInitDialog runs DoDataExchange, which attaches m_steps to its control; this must
    // happen before AddString is called.
    CDialog::OnInitDialog();
    for (size_t i = 0; i < kStepRows; ++i)
        if (kBrowserRows[i].id != 0) m_steps.AddString(kBrowserRows[i].name);
    // SetCurSel does not send LBN_SELCHANGE, so no page is shown until the user picks a step.
    if (m_steps.GetCount() > 0) m_steps.SetCurSel(0);
    // Seeds sample printer records and properties so that the pages have data to show.
    SetDefaultPrinterEntry();
    return TRUE;
}

// Cancel tears everything down and ends the dialog. OnOK is empty, so Enter does not close the
// browser.
void CPageBrowserDlg::OnCancel() { CloseFrame(); }

// When nothing is selected the result is empty. An empty text matches no row name, so the
// selection handlers then do nothing.
std::u16string CPageBrowserDlg::SelectedText(const CListBox& list) {
    std::u16string text;
    if (list.GetCurSel() >= 0) list.GetText(list.GetCurSel(), text);
    return text;
}

// The window's top-left corner goes one pixel right of the browser's window rectangle, with the
// same top. `after` sets the z-order: pages pass the browser's own handle and go behind it, while
// child dialogs pass HWND_TOPMOST and stay above.
void CPageBrowserDlg::PlaceBesides(CWnd* window, HWND after) {
    RECT rect{};
    GetWindowRect(&rect);
    ::SetWindowPos(window->m_hWnd, after, rect.right + 1, rect.top, 0, 0, SWP_NOSIZE);
    window->ShowWindow(SW_SHOW);
}

void CPageBrowserDlg::FillTexts(INT ownerId) {
    m_texts.ResetContent();
    for (const BrowserTextRow& row : kBrowserTextRows)
        if (row.ownerId == ownerId) m_texts.AddString(row.name);
}

// Child dialogs are destroyed before the page because some of them are parented to it. The dialog
// and text lists are refilled even when no window could be made for pageId.
void CPageBrowserDlg::ShowPage(INT pageId) {
    DestroyChildDialogs();
    DestroyCurrentPage();
    try {
        if (pageId == kPageInstall) {
            // The install step has no page object. The controller's progress dialog stands in for
            // it, and is placed only if its window exists.
            if (CUiControllerEx* ui = Ui()) m_progress = ui->StartProgressDialog();
            if (m_progress != nullptr && m_progress->m_hWnd != nullptr) PlaceBesides(m_progress, m_hWnd);
        } else {
            UINT templateId = 0;
            m_currentPage = MakePage(pageId, this, templateId);
            if (m_currentPage != nullptr) {
                // If Create fails, or a CException is thrown, the page object is freed and
                // m_currentPage is cleared, so the browser is left with no page.
                if (!m_currentPage->Create(templateId, this)) {
                    DestroyCurrentPage();
                } else {
                    PlaceBesides(m_currentPage, m_hWnd);
                }
            }
        }
    } catch (CException* e) {
        e->Delete();
        DestroyCurrentPage();
    }
    m_dialogs.ResetContent();
    for (size_t i = kStepRows; i < kBrowserRows.size(); ++i)
        if (kBrowserRows[i].value == pageId && kBrowserRows[i].id != 0) m_dialogs.AddString(kBrowserRows[i].name);
    FillTexts(pageId);
}

// Only one child exists at a time, because any earlier one is destroyed first. The text list is
// refilled with the rows owned by this key; among the shown rows, only IDD_BUSY owns any.
void CPageBrowserDlg::CreateChildDialog(INT key) {
    DestroyChildDialogs();
    CUiControllerEx* ui = Ui();
    try {
        CDialog* child = nullptr;
        switch (key) {
            case IDD_PRINTER_BROWSE: child = new CPrinterBrowseDialogEx(this); break;
            case IDD_ADDITIONAL_DRIVERS: child = new CAdditionalDriversDialogEx(this); break;
            case IDD_WARNING_LIST: child = new CWarningListDialogEx(this); break;
            // The port list dialog is constructed and created with the current page as its parent;
            // every other generic child uses the browser.
            case IDD_PORT_LIST: child = new CPortListDialogEx(m_currentPage); break;
            // The busy dialog has its own Create and is kept in m_busyDialog, not m_childDialog.
            // It is shown and brought to the foreground, but not placed beside the browser.
            case IDD_BUSY:
                m_busyDialog = new CBusyDialogEx(m_currentPage);
                if (m_busyDialog->Create(m_currentPage)) {
                    m_busyDialog->ShowWindow(SW_SHOW);
                    m_busyDialog->SetForegroundWindow();
                }
                break;
            case IDD_USB_CABLE:
                // The cable dialogs come from the controller and are returned to it by
                // DestroyChildDialogs.
                if (ui != nullptr) m_usbCable = static_cast<CUsbCableDialogEx*>(ui->BeginModelessDialog(kModelessUsbCable));
                break;
            case IDD_IEEE1394_CABLE:
                if (ui != nullptr)
                    m_ieee1394Cable = static_cast<CIeee1394CableDialogEx*>(ui->BeginModelessDialog(kModelessIeee1394Cable));
                break;
            default: break;  // the search dialogs are not part of this program yet
        }
        if (child != nullptr) {
            m_childDialog = child;
            CWnd* parent = key == IDD_PORT_LIST ? static_cast<CWnd*>(m_currentPage) : this;
            UINT templateId = static_cast<UINT>(key);
            // A generic child's template id is the key itself. On failure the object is freed
            // again through DestroyChildDialogs.
            if (!child->Create(templateId, parent)) DestroyChildDialogs();
            else PlaceBesides(child, HWND_TOPMOST);
        }
    } catch (CException* e) {
        e->Delete();
        DestroyChildDialogs();
    }
    FillTexts(key);
}

void CPageBrowserDlg::SetItemTextFromResource(CWnd* window, const BrowserTextRow& row) {
    // Rows without a string or control id are ignored. A control id that the window lacks is
    // skipped silently as well.
    if (window == nullptr || row.stringId == 0 || row.controlId == 0) return;
    const std::u16string text = LoadText(static_cast<UINT>(row.stringId));
    if (CWnd* control = window->GetDlgItem(row.controlId)) control->SetWindowText(text.c_str());
}

void CPageBrowserDlg::OnStepChanged() { SelectStepByText(); }
void CPageBrowserDlg::OnDialogChanged() { SelectChildByText(); }
void CPageBrowserDlg::OnTextChanged() { SelectStepByTextB(); }

// Names are compared without regard to case, and the first matching step row wins. The variant is
// set before ShowPage so that it is already in place when the page is created.
void CPageBrowserDlg::SelectStepByText() {
    const std::u16string text = SelectedText(m_steps);
    for (size_t i = 0; i < kStepRows; ++i) {
        if (!host::EqualNoCase(text, kBrowserRows[i].name)) continue;
        if (auto* ui = Ui()) ui->SetPageVariant(kBrowserRows[i].value);
        ShowPage(kBrowserRows[i].id);
        return;
    }
}

void CPageBrowserDlg::SelectChildByText() {
    const std::u16string text = SelectedText(m_dialogs);
    for (size_t i = kStepRows; i < kBrowserRows.size(); ++i) {
        if (!host::EqualNoCase(text, kBrowserRows[i].name)) continue;
        CreateChildDialog(kBrowserRows[i].id);
        return;
    }
}

// The target is chosen in a fixed order: the progress dialog, then the busy dialog, then the
// current page. After opening Busy on the printer-settings step, "Checking the printers" therefore
// goes to the busy dialog. Generic child dialogs are never a target.
void CPageBrowserDlg::SelectStepByTextB() {
    const std::u16string text = SelectedText(m_texts);
    for (const BrowserTextRow& row : kBrowserTextRows) {
        if (!host::EqualNoCase(text, row.name)) continue;
        CWnd* target = m_progress != nullptr ? static_cast<CWnd*>(m_progress)
                       : m_busyDialog != nullptr ? static_cast<CWnd*>(m_busyDialog)
                                                 : static_cast<CWnd*>(m_currentPage);
        if (target != nullptr) SetItemTextFromResource(target, row);
        return;
    }
}

// Starts from ResetSearchFlags so that earlier sample records are cleared first. The first model
// name is used, or "" when there is none. The sample discovered printer is added only when that
// list is empty, so repeated calls do not stack copies.
void CPageBrowserDlg::SetDefaultPrinterEntry() {
    ResetSearchFlags();
    CWizardServices& services = Services();
    const std::vector<std::u16string> models = services.GetModelNames();
    const std::u16string model = models.empty() ? u"" : models.front();
    const std::u16string printer = services.MakeUniquePrinterName(model.c_str());
    const std::u16string port = services.GetDefaultPort(model.c_str());
    CPrinterObjectListEx* list = services.GetPrinterObjectList();
    if (list != nullptr) {
        list->AddPrinterObject(0, model.c_str(), printer.c_str(), port.c_str(), -1, u"", nullptr, 0, 0, nullptr, 0, 0,
                               0);
        if (PrinterListRecord* record = list->FindFirstPrinterObject(1)) {
            record->Additionals = 8;
            CopyText(record->ShareName, printerlist::kTextChars, printer.c_str());
        }
        list->SetCurrentProc(1);
    }
    services.SelectDriverEntry(1);
    SetProp(u"InstallPrinterCount", u"1");
    SetProp(u"PortSelectCount", u"1");
    SetProp(u"DEFAULTINDEX", u"0");
    if (list != nullptr) {
        list->AddPrinterObject(3, model.c_str(), printer.c_str(), port.c_str(), -1, u"", nullptr, 0, 0, nullptr, 0, 0,
                               0);
        list->SetCurrentProc(3);
    }
    // The driver page reads OLDDRIVERFOUND when it arranges its job choices, so the browser shows
    // it in its "old driver found" layouts.
    SetProp(u"OLDDRIVERFOUND", u"Yes");
    if (CUiControllerEx* ui = Ui(); ui != nullptr && ui->DiscoveredPrinters().empty()) {
        DiscoveredPrinterRecord sample;
        CopyText(sample.texts[6], 260, model.c_str());
        CopyText(sample.texts[4], 260, model.c_str());
        CopyText(sample.texts[1], 260, kSampleAddress);
        CopyText(sample.texts[12], 260, kSampleAddress);
        ui->DiscoveredPrinters().push_back(sample);
    }
}

// Clears printer lists 0 and 1 and sets the search and old-driver properties back. At most one
// discovered printer is removed per call: the last one, which is the sample only if nothing was
// added after it.
void CPageBrowserDlg::ResetSearchFlags() {
    if (CPrinterObjectListEx* list = Services().GetPrinterObjectList()) {
        list->ClearList(0);
        list->ClearList(1);
    }
    SetProp(u"SEARCHFLAG", u"OFF");
    SetProp(u"OLDDRIVERFOUND", u"No");
    if (CUiControllerEx* ui = Ui(); ui != nullptr && !ui->DiscoveredPrinters().empty())
        ui->DiscoveredPrinters().pop_back();
}

// Pointers are cleared, so a second call does nothing; ShowPage relies on this when Create fails
// after the page was already destroyed.
void CPageBrowserDlg::DestroyCurrentPage() {
    if (m_progress != nullptr) {
        if (CUiControllerEx* ui = Ui()) ui->EndModelessDialog(kModelessProgress, m_progress);
        m_progress = nullptr;
    }
    if (m_currentPage != nullptr) {
        m_currentPage->DestroyWindow();
        delete m_currentPage;
        m_currentPage = nullptr;
    }
}

// Each pointer is cleared even when the controller is unavailable, so a later call never closes
// the same dialog twice.
void CPageBrowserDlg::DestroyChildDialogs() {
    if (m_childDialog != nullptr) {
        m_childDialog->DestroyWindow();
        delete m_childDialog;
        m_childDialog = nullptr;
    }
    CUiControllerEx* ui = Ui();
    if (m_usbCable != nullptr) {
        if (ui != nullptr) ui->CloseUsbCableDialog(m_usbCable);
        m_usbCable = nullptr;
    }
    if (m_ieee1394Cable != nullptr) {
        if (ui != nullptr) ui->CloseIeee1394CableDialog(m_ieee1394Cable);
        m_ieee1394Cable = nullptr;
    }
    if (m_busyDialog != nullptr) {
        m_busyDialog->DestroyWindow();
        delete m_busyDialog;
        m_busyDialog = nullptr;
    }
}

// Unlike ResetFrame, this also clears the sample search state before ending the dialog.
void CPageBrowserDlg::CloseFrame() {
    DestroyChildDialogs();
    DestroyCurrentPage();
    ResetSearchFlags();
    EndDialog(IDCANCEL);
}

// Keeps the sample records and the step list and its selection. Only the open windows and the
// dialog and text lists are cleared.
void CPageBrowserDlg::ResetFrame() {
    DestroyChildDialogs();
    DestroyCurrentPage();
    m_dialogs.ResetContent();
    m_texts.ResetContent();
}

// Keeps the current page and its dialog list.
void CPageBrowserDlg::ResetChildFrame() {
    DestroyChildDialogs();
    m_texts.ResetContent();
}

// Empties the text list only.
void CPageBrowserDlg::ClearStepList() { m_texts.ResetContent(); }

// Selections in the three lists and clicks on the three buttons are routed to the base class's
// handlers.
BEGIN_MESSAGE_MAP(CPageBrowserDlgEx, CPageBrowserDlg)
    ON_LBN_SELCHANGE(IDC_BROWSER_STEPS, &CPageBrowserDlgEx::OnStepChanged)
    ON_LBN_SELCHANGE(IDC_BROWSER_DIALOGS, &CPageBrowserDlgEx::OnDialogChanged)
    ON_LBN_SELCHANGE(IDC_BROWSER_TEXTS, &CPageBrowserDlgEx::OnTextChanged)
    ON_BN_CLICKED(IDC_BROWSER_RESET, &CPageBrowserDlgEx::ResetFrame)
    ON_BN_CLICKED(IDC_BROWSER_RESET_CHILD, &CPageBrowserDlgEx::ResetChildFrame)
    ON_BN_CLICKED(IDC_BROWSER_CLEAR_TEXTS, &CPageBrowserDlgEx::ClearStepList)
END_MESSAGE_MAP()

CPageBrowserDlgEx::CPageBrowserDlgEx(CWnd* parent) : CPageBrowserDlg(parent) {
    // The browser starts on variant 0 until a step row sets another.
    if (CUiControllerEx* ui = Ui()) ui->SetPageVariant(0);
}

void CPageBrowserDlgEx::DoDataExchange(CDataExchange* dx) {
    CPageBrowserDlg::DoDataExchange(dx);
    DDX_Control(dx, IDC_BROWSER_STEPS, m_steps);
    DDX_Control(dx, IDC_BROWSER_DIALOGS, m_dialogs);
    DDX_Control(dx, IDC_BROWSER_TEXTS, m_texts);
}

// ---- the message table ---------------------------------------------------------------------------

namespace {

// Column widths in pixels for the name and text columns.
constexpr int kNameColumnWidth = 200, kTextColumnWidth = 500;
// A message text is cut to this many characters before escaping, so the escaped text can be
// longer: 1023 characters containing ten CRLF pairs become 1043.
constexpr size_t kMessageTextMax = 1023;

}  // namespace

// Preview is switched on while the table exists and off again in the destructor.
CMessageTableDialog::CMessageTableDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
    if (CMessageServiceEx* messages = Services().GetMessageService()) messages->SetPreview(1);
}

CMessageTableDialog::~CMessageTableDialog() {
    if (CMessageServiceEx* messages = Services().GetMessageService()) messages->SetPreview(0);
}

void CMessageTableDialog::ShowSelectedMessage() {
    // LVS_SINGLESEL makes the selection mark refer to one row. Its item data is the message number
    // stored in OnInitDialog, and numbers not in the message table are ignored.
    const int mark = m_list.GetSelectionMark();
    if (mark < 0) return;
    const auto number = static_cast<DWORD>(m_list.GetItemData(mark));
    CMessageServiceEx* messages = Services().GetMessageService();
    if (messages == nullptr || messages->FindMessageEntry(number) == nullptr) return;
    messages->ShowMessageArgs(number, nullptr, 0);
}

// LVN_ITEMACTIVATE is sent on a double-click or Enter on a row.
void CMessageTableDialog::OnItemActivate(NMHDR*, LRESULT* result) {
    ShowSelectedMessage();
    if (result != nullptr) *result = 0;
}

BEGIN_MESSAGE_MAP(CMessageTableDialogEx, CMessageTableDialog)
    ON_NOTIFY(LVN_ITEMACTIVATE, IDC_MESSAGE_LIST, &CMessageTableDialogEx::OnItemActivate)
END_MESSAGE_MAP()

CMessageTableDialogEx::CMessageTableDialogEx(CWnd* parent) : CMessageTableDialog(IDD_MESSAGE_TABLE, parent) {}

void CMessageTableDialogEx::DoDataExchange(CDataExchange* dx) {
    CMessageTableDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MESSAGE_LIST, m_list);
}

BOOL CMessageTableDialogEx::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.InsertColumn(0, u"String ID", LVCFMT_LEFT, kNameColumnWidth);
    m_list.InsertColumn(1, u"Message String", LVCFMT_LEFT, kTextColumnWidth);
    CMessageServiceEx* messages = Services().GetMessageService();
    if (messages != nullptr) {
        messages->ClearExcludedNames();
        int row = 0;
        // The table ends at a null pointer or at an entry whose number is 0. The row counter only
        // advances for entries that are not excluded; InsertItem's returned index is used for the
        // text and data, since the list may place the item elsewhere.
        for (const MessageEntry* entry = messages->GetMessageTable(); entry != nullptr && entry->number != 0; ++entry) {
            if (!messages->IsNotExcluded(entry->name)) continue;
            const int at = m_list.InsertItem(row++, entry->name);
            m_list.SetItemData(at, entry->number);
            std::u16string text = LoadText(entry->number);
            if (text.size() > kMessageTextMax) text.resize(kMessageTextMax);
            m_list.SetItemText(at, 1, EscapeControlCharacters(text).c_str());
        }
    }
    m_list.ModifyStyle(0, LVS_SINGLESEL);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // SortItems calls the callback with each item's data, which is its message number. The list
    // handle goes in as the sort parameter so that the callback can look up the rows' names.
    m_list.SortItems(&CMessageTableDialogEx::CompareItems, reinterpret_cast<DWORD_PTR>(m_list.m_hWnd));
    return TRUE;
}

// Each name is found by searching for the first item whose data equals the number, then reading
// column 0 into a 260-character buffer. An item that is not found yields "" and sorts first. The
// result of u16string::compare is exact, case-sensitive order by code unit, and its sign is what
// SortItems expects.
int CMessageTableDialogEx::CompareItems(LPARAM first, LPARAM second, LPARAM list) {
    const auto window = reinterpret_cast<HWND>(list);
    const auto nameOf = [window](LPARAM data) {
        LVFINDINFOW find{};
        find.flags = LVFI_PARAM;
        find.lParam = data;
        const auto at = ::SendMessageW(window, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
        WCHAR text[260] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = 260;
        if (at >= 0) ::SendMessageW(window, LVM_GETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
        return std::u16string(text);
    };
    return nameOf(first).compare(nameOf(second));
}
