// The developer's tools of the welcome page: the page browser (template 3006)
// shows any page, the progress dialog and the smaller dialogs as modeless
// windows at its right, with sample records, so that their layout and texts
// can be looked at without an installation (every page's buttons do nothing
// while it exists); the message table (template 3003) lists every message
// with its text and shows the chosen one as the user would see it.
#pragma once

#include <array>
#include <string>

#include "host/ui/afxwin.h"

class CBusyDialogEx;
class CProgressDialogEx;
class CUsbCableDialogEx;
class CIeee1394CableDialogEx;

namespace wizard {

constexpr int IDC_BROWSER_STEPS = 3023, IDC_BROWSER_DIALOGS = 3024, IDC_BROWSER_TEXTS = 3026;
constexpr int IDC_BROWSER_RESET = 3030, IDC_BROWSER_RESET_CHILD = 3031, IDC_BROWSER_CLEAR_TEXTS = 3033;
constexpr int IDC_MESSAGE_LIST = 3000;

// A row of the step and dialog tables: a name, a page id or dialog key (0: an
// empty row) and the page variant (step rows) or page id (dialog rows).
struct BrowserRow {
    const char16_t* name;
    INT id;
    INT value;
};
// A row of the text table: a name, a string id, the page or dialog id and the control.
struct BrowserTextRow {
    const char16_t* name;
    INT stringId;
    INT ownerId;
    INT controlId;
};
constexpr size_t kStepRows = 11, kDialogRows = 8, kTextRows = 8;
// The step rows, then the dialog rows, in one array.
extern const std::array<BrowserRow, kStepRows + kDialogRows> kBrowserRows;
extern const std::array<BrowserTextRow, kTextRows> kBrowserTextRows;
// The sample printer's address.
constexpr const char16_t* kSampleAddress = u"192.0.2.10";

// A message text as the table lists it: CR, LF and tab as "\r", "\n", "\t".
std::u16string EscapeControlCharacters(const std::u16string& text);

}  // namespace wizard

class CPageBrowserDlg : public CDialog {
public:
    explicit CPageBrowserDlg(CWnd* parent);
    ~CPageBrowserDlg() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}

    virtual void ShowPage(INT pageId);
    virtual void CreateChildDialog(INT key);
    virtual void SetItemTextFromResource(CWnd* window, const wizard::BrowserTextRow& row);
    virtual void OnStepChanged();
    virtual void OnDialogChanged();
    virtual void OnTextChanged();
    virtual void SelectStepByText();
    virtual void SelectChildByText();
    virtual void SelectStepByTextB();
    virtual void SetDefaultPrinterEntry();
    virtual void ResetSearchFlags();
    virtual void DestroyCurrentPage();
    virtual void DestroyChildDialogs();
    virtual void CloseFrame();
    virtual void ResetFrame();
    virtual void ResetChildFrame();
    virtual void ClearStepList();

    CListBox m_steps;
    CListBox m_dialogs;
    CListBox m_texts;
    CDialog* m_currentPage = nullptr;
    CDialog* m_childDialog = nullptr;
    CBusyDialogEx* m_busyDialog = nullptr;
    CUsbCableDialogEx* m_usbCable = nullptr;
    CIeee1394CableDialogEx* m_ieee1394Cable = nullptr;
    CProgressDialogEx* m_progress = nullptr;

protected:
    // The list's selected text ("" when none).
    static std::u16string SelectedText(const CListBox& list);
    // Places `window` at the browser's right edge, its top at the browser's, and shows it.
    void PlaceBesides(CWnd* window, HWND after);
    void FillTexts(INT ownerId);
};

class CPageBrowserDlgEx : public CPageBrowserDlg {
public:
    explicit CPageBrowserDlgEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;

protected:
    DECLARE_MESSAGE_MAP()
};

class CMessageTableDialog : public CDialog {
public:
    CMessageTableDialog(UINT templateId, CWnd* parent);
    ~CMessageTableDialog() override;
    virtual void ShowSelectedMessage();
    void OnItemActivate(NMHDR* header, LRESULT* result);

    CListCtrl m_list;
};

class CMessageTableDialogEx : public CMessageTableDialog {
public:
    explicit CMessageTableDialogEx(CWnd* parent);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The list's sort: the two rows' names (column 0), compared exactly.
    static int CompareItems(LPARAM first, LPARAM second, LPARAM list);

protected:
    DECLARE_MESSAGE_MAP()
};
