/*
 * Runs a wizard page that searches the network for printers through a library copied to the temp
 * folder and loaded at run time, lets the user move found printers into a chosen list and set an
 * address on one that has none, and on Next creates a port for each chosen printer and fills the
 * install list. Each library call runs on a worker thread that reaches the dialog through
 * g_CurrentNetSearchDlg while RunInWorkerThread pumps messages; results come back in m_results,
 * m_libraryResult and m_helperResult. Lists and created ports are kept in the UI controller, so a
 * return visit neither searches nor creates ports again.
 */
#include "wizard/net_search_dialog.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/common_util.h"
#include "core/ip_address.h"
#include "core/status.h"
#include "host/base/clock.h"
#include "host/base/codepage.h"
#include "host/base/format.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/fs/env.h"
#include "host/kernel/module.h"
#include "host/kernel/sync.h"
#include "host/net/winsock.h"
#include "spooler/port_util.h"
#include "wizard/button_actions.h"
#include "wizard/printer_select_page.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

// Set by the constructor and cleared by the destructor; every worker thread procedure takes the
// dialog from here and ignores its parameter, so only one search dialog may exist at a time.
CNetPrinterSearchDlg* g_CurrentNetSearchDlg = nullptr;

namespace {

// Most characters kept from a text read out of a library buffer.
constexpr size_t kNodeTextChars = 259;
// Size in characters of the port-name buffers passed to CPortUtil and to the helper.
constexpr int kPortNameChars = 520;

std::u16string WithBackslash(std::u16string path) {
    // Appends one backslash unless the path already ends in one; an empty path becomes a lone
    // backslash.
    if (path.empty() || path.back() != u'\\') path += u'\\';
    return path;
}

// Upper case as the system maps it everywhere else (every letter, not only English ones).
std::u16string Upper(std::u16string text) {
    // CharUpperBuffW works in place on exactly size characters, so no terminator is needed.
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The case-blind comparison used for MAC texts, addresses, port names and model names throughout
// the page.
bool EqualNoCase(const std::u16string& a, const std::u16string& b) { return Upper(a) == Upper(b); }

// The text in the ANSI code page with its terminating zero; false when it cannot be converted.
bool ToAnsi(const std::u16string& text, std::string& out) {
    // A length of -1 makes the conversion include the terminating zero, so the first call's size
    // counts it.
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    out.assign(static_cast<size_t>(needed), '\0');
    // Succeeds only when the second call writes every byte the first call reported.
    return WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), needed, nullptr, nullptr) == needed;
}

bool FileThere(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Directories and missing paths both count as absent.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

template <size_t N>
void PutField(WCHAR (&field)[N], const std::u16string& text, size_t most) {
    // The field is zeroed, then at most the smallest of the text length, most and N - 1 characters
    // are copied, so the last element stays zero. Example: 300 characters into WCHAR[260] with
    // most 258 copies 258.
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(text.data(), std::min({text.size(), most, N - 1}), field);
}

// Every read of the installer settings goes to InsDrv.ini in the TEMPPATH folder.
std::u16string InsDrvPath() { return WithBackslash(Prop(u"TEMPPATH")) + u"InsDrv.ini"; }

}  // namespace

namespace wizard {

std::u16string MacText(const BYTE (&mac)[6]) {
    // Upper-case hex pairs joined by hyphens, such as 00-1A-2B-3C-4D-5E; RefreshDeviceList takes
    // the first eight characters as the vendor prefix.
    return host::FormatW(u"%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

std::u16string AddressText(const BYTE (&ipv4)[4]) {
    // Dotted decimal from the four bytes in array order.
    return host::FormatW(u"%d.%d.%d.%d", ipv4[0], ipv4[1], ipv4[2], ipv4[3]);
}

std::u16string NodeText(const char* field, size_t width, bool utf8) {
    // The library's text may lack its zero: it is read inside its field only.
    const size_t length = static_cast<size_t>(std::find(field, field + width, '\0') - field);
    if (length == 0) return {};
    std::u16string out(length, u'\0');
    // The output has one UTF-16 unit per input byte, enough for either code page; a failed
    // conversion gives an empty string.
    const int n = MultiByteToWideChar(utf8 ? CP_UTF8 : CP_ACP, 0, field, static_cast<int>(length), out.data(),
                                      static_cast<int>(length));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // Longer texts are cut to kNodeTextChars characters.
    if (out.size() > kNodeTextChars) out.resize(kNodeTextChars);
    return out;
}

// With a parent and an address CPortUtil accepts, stores the typed text and its value, hands the
// controller's current dialog back to the parent and closes with IDOK. Otherwise shows
// kMsgInvalidAddress, selects the whole edit text for retyping and leaves the dialog open.
bool CheckTypedAddress(CDialog* dialog, CWnd* parent, int editId, std::u16string& text, DWORD& value) {
    std::u16string typed;
    dialog->GetDlgItemText(editId, typed);
    DWORD address = 0;
    CPortUtil ports;
    // A null parent fails even for a valid address.
    if (parent != nullptr && ports.ValidateIpAddress(CString(typed.c_str()), &address)) {
        text = typed;
        value = address;
        if (CUiControllerEx* ui = Ui()) ui->SetCurrentDialog(parent);
        dialog->EndDialog(IDOK);
        return true;
    }
    ShowMessage(kMsgInvalidAddress);
    if (CWnd* edit = dialog->GetDlgItem(editId)) {
        // Selecting from 0 to -1 covers the whole text, and the caret is scrolled into view.
        edit->SetFocus();
        ::SendMessageW(edit->m_hWnd, EM_SETSEL, 0, static_cast<LPARAM>(-1));
        ::SendMessageW(edit->m_hWnd, EM_SCROLLCARET, 0, 0);
    }
    return false;
}

}  // namespace wizard

// ---- the wait dialog --------------------------------------------------------------------------------

CSearchWaitDlg::CSearchWaitDlg(CWnd* parent) : CDialog(IDD_SEARCH_WAIT, parent) {}

BOOL CSearchWaitDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Centred only when there is a parent window.
    if (GetParent() != nullptr) CenterWindow();
    return TRUE;
}

// ---- the search option and address entry dialogs ------------------------------------------------------

BEGIN_MESSAGE_MAP(CSearchOptionDlg, CDialog)
    ON_BN_CLICKED(IDC_OPTION_AUTOMATIC, &CSearchOptionDlg::OnAutomatic)
    ON_BN_CLICKED(IDC_OPTION_TYPED, &CSearchOptionDlg::OnTyped)
END_MESSAGE_MAP()

CSearchOptionDlg::CSearchOptionDlg(CWnd* parent) : CDialog(IDD_SEARCH_OPTION, parent), m_parent(parent) {}

BOOL CSearchOptionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Opens with automatic chosen, the edit disabled and no address left from an earlier use of
    // the object.
    OnAutomatic();
    m_addressText.clear();
    if (CWnd* automatic = GetDlgItem(IDC_OPTION_AUTOMATIC)) automatic->SetFocus();
    // The controller treats this dialog as current until OK or Cancel hands that back to m_parent.
    if (CUiControllerEx* ui = Ui()) ui->SetCurrentDialog(this);
    // FALSE keeps the focus set on the automatic button instead of the dialog's default.
    return FALSE;
}

void CSearchOptionDlg::OnAutomatic() {
    SetButtonChecked(this, IDC_OPTION_AUTOMATIC, true);
    SetButtonChecked(this, IDC_OPTION_TYPED, false);
    if (CWnd* edit = GetDlgItem(IDC_OPTION_EDIT)) edit->EnableWindow(FALSE);
}

void CSearchOptionDlg::OnTyped() {
    SetButtonChecked(this, IDC_OPTION_TYPED, true);
    SetButtonChecked(this, IDC_OPTION_AUTOMATIC, false);
    if (CWnd* edit = GetDlgItem(IDC_OPTION_EDIT)) edit->EnableWindow(TRUE);
}

void CSearchOptionDlg::OnOK() {
    // Automatic closes at once with m_automatic 1; typed closes only through CheckTypedAddress,
    // and m_automatic becomes 0 only when that succeeds.
    if (IsButtonChecked(this, IDC_OPTION_AUTOMATIC)) {
        m_automatic = 1;
        if (CUiControllerEx* ui = Ui()) ui->SetCurrentDialog(m_parent);
        EndDialog(IDOK);
        return;
    }
    if (CheckTypedAddress(this, m_parent, IDC_OPTION_EDIT, m_addressText, m_addressValue)) m_automatic = 0;
}

void CSearchOptionDlg::OnCancel() {
    if (CUiControllerEx* ui = Ui()) ui->SetCurrentDialog(m_parent);
    EndDialog(IDCANCEL);
}

CAddressEntryDlg::CAddressEntryDlg(CWnd* parent) : CDialog(IDD_ADDRESS_ENTRY, parent), m_parent(parent) {}

BOOL CAddressEntryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The address text starts empty, so OnAddressSearch sees empty when the user cancels.
    m_addressText.clear();
    if (CWnd* edit = GetDlgItem(IDC_ADDRESS_EDIT)) edit->SetFocus();
    if (CUiControllerEx* ui = Ui()) ui->SetCurrentDialog(this);
    return FALSE;
}

// OK closes only for a valid address; otherwise the dialog stays open with the error shown.
void CAddressEntryDlg::OnOK() { CheckTypedAddress(this, m_parent, IDC_ADDRESS_EDIT, m_addressText, m_addressValue); }

void CAddressEntryDlg::OnCancel() {
    if (CUiControllerEx* ui = Ui()) ui->SetCurrentDialog(m_parent);
    EndDialog(IDCANCEL);
}

// ---- the search dialog: construction and start ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CNetPrinterSearchDlg, CWizardPage)
    ON_BN_CLICKED(IDC_NS_SEARCH, &CNetPrinterSearchDlg::OnSearchButton)
    ON_MESSAGE(WM_SEARCH_ALL, &CNetPrinterSearchDlg::OnSearchAll)
    ON_BN_CLICKED(IDC_NS_ADDRESS_SEARCH, &CNetPrinterSearchDlg::OnAddressSearch)
    ON_BN_CLICKED(IDC_NS_SET_ADDRESS, &CNetPrinterSearchDlg::OnSetAddress)
    ON_BN_CLICKED(IDC_NS_ADD, &CNetPrinterSearchDlg::AddToSelection)
    ON_BN_CLICKED(IDC_NS_REMOVE, &CNetPrinterSearchDlg::RemoveFromSelection)
    ON_BN_CLICKED(IDC_NS_NEXT, &CNetPrinterSearchDlg::OnOkSelected)
    ON_BN_CLICKED(IDC_NS_BACK, &CNetPrinterSearchDlg::OnBackButton)
    ON_NOTIFY(NM_DBLCLK, IDC_NS_FOUND_LIST, &CNetPrinterSearchDlg::OnFoundDblClk)
    ON_NOTIFY(NM_DBLCLK, IDC_NS_CHOSEN_LIST, &CNetPrinterSearchDlg::OnChosenDblClk)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_NS_FOUND_LIST, &CNetPrinterSearchDlg::OnItemChanged)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_NS_CHOSEN_LIST, &CNetPrinterSearchDlg::OnItemChanged)
    {WM_DESTROY, 0, 0, AFX_CALL_VOID(OnDestroyDialog())},
END_MESSAGE_MAP()

CNetPrinterSearchDlg::CNetPrinterSearchDlg(CWnd* parent)
    : CWizardPage(IDD_NET_PRINTER_SEARCH, kPagePrinterSearch, parent) {
    // The worker thread procedures reach this dialog through the global from here on.
    g_CurrentNetSearchDlg = this;
}

CNetPrinterSearchDlg::~CNetPrinterSearchDlg() {
    // Libraries are also freed on WM_DESTROY; FreeLibraries nulls each handle and the Winsock
    // flag, so a second call does nothing more.
    FreeLibraries();
    // The global is cleared only while it still points at this dialog.
    if (g_CurrentNetSearchDlg == this) g_CurrentNetSearchDlg = nullptr;
}

void CNetPrinterSearchDlg::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_NS_FOUND_LIST, m_found);
    DDX_Control(dx, IDC_NS_CHOSEN_LIST, m_chosen);
    DDX_Control(dx, IDC_NS_ADD, m_add);
    DDX_Control(dx, IDC_NS_REMOVE, m_remove);
    DDX_Control(dx, IDC_NS_SET_ADDRESS, m_setAddress);
    DDX_Control(dx, IDC_NS_NEXT, m_next);
    DDX_Control(dx, IDC_NS_BACK, m_back);
    DDX_Control(dx, IDC_NS_SETPP, m_setpp);
    DDX_Control(dx, IDC_NS_SEARCH, m_search);
    DDX_Control(dx, IDC_NS_ADDRESS_SEARCH, m_addressSearch);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDC_PAGE_TITLE, m_title);
    DDX_Control(dx, IDC_PAGE_SUBTITLE, m_subtitle);
}

std::u16string CNetPrinterSearchDlg::NoModel() const { return LoadText(IDS_NS_NO_MODEL); }
std::u16string CNetPrinterSearchDlg::NoAddress() const { return LoadText(IDS_NS_NO_ADDRESS); }

BOOL CNetPrinterSearchDlg::OnInitDialog() {
    // The frame: header bitmap, icon, title, position, foreground.
    CWizardPage::OnInitDialog();
    // ready_ stays 0 until set-up succeeds, so OnItemChanged ignores the list notifications the
    // set-up causes.
    ready_ = 0;
    m_context = 0;
    CPortUtil ports;
    // ownPorts_ 1: ports are made through CPortUtil, and the helper library is neither staged nor
    // loaded.
    ownPorts_ = ports.IsInstallerInfoEnabled() ? 1 : 0;

    RECT client{};
    m_found.GetClientRect(&client);
    // The four columns share the client width: at 400 pixels w is 100 and the widths are 100, 110,
    // 110 and 80.
    const int w = (client.right - client.left) / 4;
    const UINT titles[4] = {IDS_NS_COLUMN_MODEL, IDS_NS_COLUMN_MAC, IDS_NS_COLUMN_ADDRESS, IDS_NS_COLUMN_NODE};
    const int widths[4] = {w, w + 10, w + 10, w - 20};
    // Image indexes follow the load order: 0 for IDB_DEVICE, 1 for IDB_DEVICE_NO_ADDRESS, the
    // values the row inserts pass.
    m_images.Create(16, 16, ILC_COLOR8 | ILC_MASK, 4, 2);
    for (UINT id : {IDB_DEVICE, IDB_DEVICE_NO_ADDRESS}) {
        CBitmap bitmap;
        // Pixels of the mask colour become transparent in the image list.
        if (bitmap.LoadBitmap(id)) m_images.Add(&bitmap, RGB(255, 0, 255));
    }
    for (CListCtrl* list : {&m_found, &m_chosen}) {
        list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT);
        for (int c = 0; c < 4; ++c) list->InsertColumn(c, LoadText(titles[c]).c_str(), LVCFMT_LEFT, widths[c], c);
        list->SetImageList(&m_images, LVSIL_SMALL);
    }

    // Every early failure returns FALSE after UpdateControls, which enables the search buttons
    // only if a search context exists.
    auto fail = [this] {
        UpdateControls();
        return FALSE;
    };
    WSADATA data{};
    if (WSAStartup(0x202, &data) != 0) return fail();
    // winsock_ records the successful start so FreeLibraries calls WSACleanup exactly once.
    winsock_ = true;
    if (!StageFiles()) {
        // The medium no longer gives a file (taken out, its share dropped):
        // said in the trace log and to the person, not taken for an empty network.
        if (!stageFailure_.empty()) {
            // stageFailure_ is set only by a failed copy; a failed attribute change fails staging
            // with no message.
            Services().Log((u"*** ERROR : " + stageFailure_).c_str());
            CUiControllerEx* ui = Ui();
            // The controller's title captions the box; without a controller a null caption is
            // passed.
            MessageBox(stageFailure_.c_str(), ui != nullptr ? ui->GetTitle().c_str() : nullptr, MB_OK | MB_ICONEXCLAMATION);
        }
        return fail();
    }
    // The settings and the two lists are read after staging, from InsDrv.ini in the temp folder.
    ReadSearchSettings();
    ReadIniList(models_, kSearchModelsKey);
    ReadIniList(prefixes_, kSearchVendorPrefixesKey);
    if (!LoadSearchLibrary()) return fail();
    // The helper library is loaded only when CPortUtil does not make the ports.
    if (!ownPorts_ && !LoadHelperLibrary()) return fail();

    m_setpp.SetCheck(PropIs(u"SETPP", u"1") ? BST_CHECKED : BST_UNCHECKED);
    // The page counts as ready only after both libraries are bound and SETPP is shown.
    ready_ = 1;
    if (CUiControllerEx* ui = Ui()) ui->RestoreDialogPosition(this);
    ShowWindow(SW_SHOW);
    SetForegroundWindow();

    // Three starts: browser mode shows two sample rows, one without model or address; no kept
    // results start a full search; kept results from an earlier visit are put back without
    // searching.
    CUiControllerEx* ui = Ui();
    if (InBrowser()) {
        InsertRow(m_found, 0, NoModel(), kBrowserSampleMac, NoAddress(), kBrowserSampleNode, 1);
        InsertRow(m_found, 1, kBrowserSampleNode, kBrowserSampleMac, kBrowserSampleAddress, kBrowserSampleNode, 0);
        UpdateControls();
    } else if (ui == nullptr || ui->SearchResults().empty()) {
        // Posted rather than called, so the search starts after OnInitDialog returns and the
        // dialog is on screen.
        PostMessage(WM_SEARCH_ALL);
    } else {
        RestoreLists();
        UpdateControls();
    }
    // TRUE lets the dialog give the focus to its first control.
    return TRUE;
}

BOOL CNetPrinterSearchDlg::StageFiles() {
    // The files come from the search folder under SOURCEDIR and go into TEMPPATH; both paths end
    // in a backslash.
    const std::u16string source = WithBackslash(Prop(u"SOURCEDIR")) + kSearchFolder + u"\\";
    const std::u16string work = WithBackslash(Prop(u"TEMPPATH"));
    stageFailure_.clear();
    auto stage = [&](const char16_t* name, std::u16string& path) {
        const std::u16string target = work + name;
        // FALSE lets the copy overwrite a file left from an earlier run.
        if (!CopyFileW((source + name).c_str(), target.c_str(), FALSE)) {
            const DWORD error = GetLastError();
            stageFailure_ = host::FormatW(u"The file %s of the network printer search could not be copied from %s: %s",
                                          name, source.substr(0, source.size() - 1), SystemErrorText(error));
            return false;
        }
        path = target;
        // The staged copy keeps only the archive attribute, clearing read-only taken over from the
        // medium, so DeleteFileW can remove it later.
        return SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE) != FALSE;
    };
    // The helper and its two companions are staged only when the helper will be used; the first
    // failure stops the rest.
    if (!ownPorts_) {
        if (!stage(kHelperLibrary, m_helperPath) || !stage(kHelperCompanionB, m_companionBPath) ||
            !stage(kHelperCompanionC, m_companionCPath))
            return FALSE;
    }
    // Platform 310 stages its own search library file.
    const char16_t* search = Services().IsPlatform(310) ? kSearchLibrary310 : kSearchLibrary;
    return stage(search, m_searchPath) ? TRUE : FALSE;
}

void CNetPrinterSearchDlg::ReadSearchSettings() {
    const std::u16string ini = InsDrvPath();
    WCHAR text[260] = {};
    // Missing keys give an empty option text, a 30 second timeout and option number 3.
    GetPrivateProfileStringW(u"Installer Info", kSearchOptionTextKey, u"", text, 260, ini.c_str());
    optionText_ = text;
    timeout_ = static_cast<INT>(GetPrivateProfileIntW(u"Installer Info", kSetAddressTimeoutKey, 30, ini.c_str()));
    optionNumber_ = static_cast<INT>(GetPrivateProfileIntW(u"Installer Info", kSearchOptionNumberKey, 3, ini.c_str()));
}

// Splits a comma-separated value into trimmed, non-empty pieces, at most 99. Example: " A, ,B ,"
// gives A and B. Returns FALSE for an empty key, an empty value or no pieces left.
BOOL CNetPrinterSearchDlg::ReadIniList(std::vector<std::u16string>& list, LPCWSTR key) {
    list.clear();
    if (key == nullptr || key[0] == 0) return FALSE;
    WCHAR value[260] = {};
    GetPrivateProfileStringW(u"Installer Info", key, u"", value, 260, InsDrvPath().c_str());
    const std::u16string text = value;
    if (text.empty()) return FALSE;
    size_t start = 0;
    while (start <= text.size() && list.size() < 99) {
        const size_t comma = text.find(u',', start);
        // The last piece runs to the end of the text when no comma follows.
        std::u16string piece = text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
        const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
        while (!piece.empty() && blank(piece.back())) piece.pop_back();
        size_t lead = 0;
        while (lead < piece.size() && blank(piece[lead])) ++lead;
        piece.erase(0, lead);
        if (!piece.empty()) list.push_back(piece);
        // A trailing comma still leads to one more, empty, piece that is dropped.
        if (comma == std::u16string::npos) break;
        start = comma + 1;
    }
    list.shrink_to_fit();
    return list.empty() ? FALSE : TRUE;
}

// All eight search entries are bound before SearchInitialize; any missing one returns FALSE with
// the library still loaded, and FreeLibraries unloads it later.
BOOL CNetPrinterSearchDlg::LoadSearchLibrary() {
    m_searchModule = LoadLibraryW(m_searchPath.c_str());
    if (m_searchModule == nullptr) return FALSE;
    // The result of GetProcAddress is cast to the member's own pointer type, so one lambda binds
    // entries of any signature.
    auto bind = [this](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(m_searchModule, name));
        return entry != nullptr;
    };
    if (!bind(m_searchTerminate, "SearchTerminate") || !bind(m_searchEntry2, "SearchEntry2") ||
        !bind(m_searchEntry3, "SearchEntry3") || !bind(m_searchBroadcast, "SearchBroadcast") ||
        !bind(m_searchAddressFn, "SearchAddress") || !bind(m_setDeviceAddress, "SetDeviceAddress") ||
        !bind(m_getSetAddressStatus, "GetSetAddressStatus") || !bind(m_setSearchOptions, "SetSearchOptions"))
        return FALSE;
    if (!bind(m_searchInitialize, "SearchInitialize")) return FALSE;
    // Each later search call and SearchTerminate get this context; UpdateControls enables
    // searching only while it is non-zero.
    m_context = m_searchInitialize();
    std::string option;
    if (!ToAnsi(optionText_, option)) return FALSE;
    // The option number and option text from InsDrv.ini are passed with the fixed value 5; a text
    // that cannot be converted to ANSI fails the load.
    m_setSearchOptions(m_context, optionNumber_, 5, option.c_str());
    return TRUE;
}

BOOL CNetPrinterSearchDlg::LoadHelperLibrary() {
    m_helperModule = LoadLibraryW(m_helperPath.c_str());
    if (m_helperModule == nullptr) return FALSE;
    auto bind = [this](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(m_helperModule, name));
        return entry != nullptr;
    };
    // Every entry is tried even after one fails, since bind runs before the && test; HelperEntry2
    // must be present for success, though its pointer is only stored.
    HelperEntry2Fn unused = nullptr;
    bool all = bind(m_helperGetPackageVersion, "HelperGetPackageVersion");
    all = bind(unused, "HelperEntry2") && all;
    all = bind(m_helperGetInstalledVersion, "HelperGetInstalledVersion") && all;
    all = bind(m_helperCreatePort, "HelperCreatePort") && all;
    all = bind(m_helperIsOptionSupported, "HelperIsOptionSupported") && all;
    all = bind(m_helperGetOptionState, "HelperGetOptionState") && all;
    all = bind(m_helperSetOption, "HelperSetOption") && all;
    all = bind(m_helperApplyOptionOn, "HelperApplyOptionOn") && all;
    all = bind(m_helperApplyOptionOff, "HelperApplyOptionOff") && all;
    all = bind(m_helperInstall, "HelperInstall") && all;
    m_helperEntry2 = unused;
    return all ? TRUE : FALSE;
}

// The search context is terminated before its library unloads, and each staged file is deleted
// only after its module is freed, because a loaded module's file cannot be deleted.
void CNetPrinterSearchDlg::FreeLibraries() {
    if (m_searchModule != nullptr) {
        if (m_searchTerminate != nullptr) m_searchTerminate(m_context);
        FreeLibrary(m_searchModule);
        m_searchModule = nullptr;
        // m_results came from the library and is not kept past its unload.
        m_results = nullptr;
        m_context = 0;
        DeleteFileW(m_searchPath.c_str());
    }
    if (m_helperModule != nullptr) {
        FreeLibrary(m_helperModule);
        m_helperModule = nullptr;
        for (const auto* path : {&m_helperPath, &m_companionBPath, &m_companionCPath})
            if (!path->empty()) DeleteFileW(path->c_str());
    }
    // The system helper is only unloaded; its file in the system folder is left in place.
    if (m_systemHelperModule != nullptr) {
        FreeLibrary(m_systemHelperModule);
        m_systemHelperModule = nullptr;
    }
    if (winsock_) {
        WSACleanup();
        winsock_ = false;
    }
}

void CNetPrinterSearchDlg::OnDestroyDialog() {
    // The wait dialog goes first, then the libraries, and the base handler runs last.
    CloseWaitDialog();
    FreeLibraries();
    CWizardPage::OnDestroy();
}

// ---- workers and the wait dialog --------------------------------------------------------------------

void CNetPrinterSearchDlg::RunInWorkerThread(AFX_THREADPROC proc) {
    // The caller returns only after the worker ends, so members the worker set can be read at
    // once; meanwhile messages are dispatched so the windows keep painting. A thread that cannot
    // be created leaves the results as they were.
    if (proc == nullptr) return;
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    HCURSOR before = SetCursor(wait);
    CWinThread* thread = AfxBeginThread(proc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (thread == nullptr) {
        SetCursor(before);
        return;
    }
    // Keeps the CWinThread and its handle alive after the thread ends so the loop can poll
    // m_hThread and delete the object itself; set before ResumeThread so the thread cannot end
    // first.
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    while (WaitForSingleObject(thread->m_hThread, 0) == WAIT_TIMEOUT) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            // When idle, the wait cursor is put back, as dispatched messages may have changed it.
            SetCursor(wait);
            Sleep(1);
        }
    }
    delete thread;
    SetCursor(before);
}

// Stores the broadcast's list in m_results; without a context or an entry it does nothing and
// m_results keeps its value.
UINT CNetPrinterSearchDlg::SearchBroadcastThreadProc(LPVOID) {
    CNetPrinterSearchDlg* d = g_CurrentNetSearchDlg;
    if (d == nullptr || d->m_context == 0 || d->m_searchBroadcast == nullptr) return 0;
    d->m_results = d->m_searchBroadcast(d->m_context);
    if (d->m_results != nullptr) return 0;
    // No list: the library starts afresh once.
    if (d->m_context != 0 && d->m_searchTerminate != nullptr) d->m_searchTerminate(d->m_context);
    d->m_context = 0;
    if (d->m_searchModule != nullptr) FreeLibrary(d->m_searchModule);
    d->m_searchModule = nullptr;
    // The retry reloads the library from m_searchPath and broadcasts only with a new context; if
    // that fails too, m_results stays null.
    if (d->LoadSearchLibrary() && d->m_context != 0) d->m_results = d->m_searchBroadcast(d->m_context);
    return 0;
}

UINT CNetPrinterSearchDlg::AddressSearchThreadProc(LPVOID) {
    CNetPrinterSearchDlg* d = g_CurrentNetSearchDlg;
    if (d == nullptr || d->m_context == 0 || d->m_searchAddressFn == nullptr) return 0;
    // Searches the single address m_searchAddress, passed in both address arguments.
    d->m_results = d->m_searchAddressFn(d->m_context, d->m_searchAddress, d->m_searchAddress);
    return 0;
}

UINT CNetPrinterSearchDlg::SetAddressThreadProc(LPVOID) {
    CNetPrinterSearchDlg* d = g_CurrentNetSearchDlg;
    if (d == nullptr) return 0;
    // Preset to 99 so a missing node or entry gives a non-zero result, which OnSetAddress reports
    // as refused.
    d->m_libraryResult = 99;
    if (d->m_currentNode != nullptr && d->m_setDeviceAddress != nullptr)
        d->m_libraryResult = d->m_setDeviceAddress(d->m_currentNode, d->m_searchAddress);
    return 0;
}

UINT CNetPrinterSearchDlg::AddressStatusThreadProc(LPVOID) {
    CNetPrinterSearchDlg* d = g_CurrentNetSearchDlg;
    if (d == nullptr) return 0;
    // Same preset as SetAddressThreadProc, used when there is no node or status entry.
    d->m_libraryResult = 99;
    if (d->m_currentNode != nullptr && d->m_getSetAddressStatus != nullptr)
        d->m_libraryResult = d->m_getSetAddressStatus(d->m_currentNode);
    return 0;
}

UINT CNetPrinterSearchDlg::HelperInstallThreadProc(LPVOID) {
    CNetPrinterSearchDlg* d = g_CurrentNetSearchDlg;
    // m_helperResult keeps its earlier value when the entry is missing.
    if (d != nullptr && d->m_helperInstall != nullptr) d->m_helperResult = d->m_helperInstall();
    return 0;
}

UINT CNetPrinterSearchDlg::CreatePortThreadProc(LPVOID) {
    if (CNetPrinterSearchDlg* d = g_CurrentNetSearchDlg) d->CreatePortForDevice();
    return 0;
}

void CNetPrinterSearchDlg::ShowWaitDialog(UINT textId) {
    // One wait dialog at a time: a call while one is open changes nothing, not even its text.
    if (m_wait.m_hWnd != nullptr) return;
    if (!m_wait.Create(IDD_SEARCH_WAIT, this)) return;
    m_wait.SetDlgItemText(IDC_WAIT_TEXT, LoadText(textId).c_str());
    m_wait.ShowWindow(SW_SHOW);
    m_wait.CenterWindow();
}

void CNetPrinterSearchDlg::CloseWaitDialog() {
    if (m_wait.m_hWnd == nullptr) return;
    // While this dialog is disabled, as DisableControls leaves it, it is enabled only for the
    // moment the wait dialog is destroyed, then disabled again.
    const bool enabledForNow = m_hWnd != nullptr && !IsWindowEnabled();
    if (enabledForNow) EnableWindow(TRUE);
    m_wait.DestroyWindow();
    if (enabledForNow) EnableWindow(FALSE);
}

// ---- control states ---------------------------------------------------------------------------------

void CNetPrinterSearchDlg::EnableButton(int id, bool on) {
    if (CWnd* item = GetDlgItem(id)) item->EnableWindow(on ? TRUE : FALSE);
}

// Used while a search or port creation runs: the page is marked not ready and the window, every
// button and the system menu's Close are disabled; UpdateControls undoes all of it.
void CNetPrinterSearchDlg::DisableControls() {
    ready_ = 0;
    EnableWindow(FALSE);
    for (int id : {IDC_NS_ADD, IDC_NS_REMOVE, IDC_NS_SET_ADDRESS, IDC_NS_NEXT, IDC_NS_BACK, IDC_NS_SETPP,
                   IDC_NS_SEARCH, IDC_NS_ADDRESS_SEARCH, IDCANCEL})
        EnableButton(id, false);
    if (CMenu* menu = GetSystemMenu(FALSE)) menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

// Add needs a selection of found rows that all have an address; Set address needs exactly one
// selected row, without an address. Example: two rows selected, one without an address, enables
// neither.
void CNetPrinterSearchDlg::UpdateControls() {
    const std::u16string noAddress = NoAddress();
    bool add = false, setAddress = false;
    int selected = 0;
    bool anyWithoutAddress = false;
    for (int i = m_found.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_found.GetNextItem(i, LVNI_SELECTED)) {
        ++selected;
        // A row is without an address when its address column equals the no-address text, whatever
        // the case.
        if (EqualNoCase(m_found.GetItemText(i, 2), noAddress)) anyWithoutAddress = true;
    }
    if (selected == 1) {
        add = !anyWithoutAddress;
        setAddress = anyWithoutAddress;
    } else if (selected >= 2) {
        add = !anyWithoutAddress;
    }
    EnableButton(IDC_NS_ADD, add);
    EnableButton(IDC_NS_SET_ADDRESS, setAddress);
    EnableButton(IDC_NS_REMOVE, m_chosen.GetNextItem(-1, LVNI_SELECTED) >= 0);
    // Next needs at least one chosen printer.
    EnableButton(IDC_NS_NEXT, m_chosen.GetItemCount() > 0);
    for (int id : {IDC_NS_BACK, IDC_NS_SETPP, IDCANCEL}) EnableButton(id, true);
    // Searching needs the search library loaded (its context).
    for (int id : {IDC_NS_SEARCH, IDC_NS_ADDRESS_SEARCH}) EnableButton(id, m_context != 0);
    if (CMenu* menu = GetSystemMenu(FALSE)) menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    // ready_ is set again before the window is enabled.
    ready_ = 1;
    EnableWindow(TRUE);
}

// ---- the lists ------------------------------------------------------------------------------------------

void CNetPrinterSearchDlg::InsertRow(CListCtrl& list, int at, const std::u16string& model, const std::u16string& mac,
                                     const std::u16string& address, const std::u16string& node, int image) {
    // The index InsertItem returns is used, as the list may place the row elsewhere; a failed
    // insert adds nothing.
    const int row = list.InsertItem(at, model.c_str(), image);
    if (row < 0) return;
    list.SetItemText(row, 1, mac.c_str());
    list.SetItemText(row, 2, address.c_str());
    list.SetItemText(row, 3, node.c_str());
}

bool CNetPrinterSearchDlg::InModels(const std::u16string& model) const {
    // Models match the set's list case-blind.
    const std::u16string upper = Upper(model);
    for (const auto& m : models_)
        if (Upper(m) == upper) return true;
    return false;
}

namespace {
// First row whose column equals the text case-blind, or -1.
int FindRowByText(CListCtrl& list, int column, const std::u16string& text) {
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (EqualNoCase(list.GetItemText(i, column), text)) return i;
    return -1;
}
// The row of a printer without a MAC address at `address`.
int FindMaclessRow(CListCtrl& list, const std::u16string& address) {
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i, 1).empty() && EqualNoCase(list.GetItemText(i, 2), address)) return i;
    return -1;
}
}  // namespace

// Keeps nodes that pass the vendor and model tests and puts a fresh row for each into the found
// list, removing any row for the same printer from both lists first. Returns the rows inserted;
// clear empties both lists beforehand.
INT CNetPrinterSearchDlg::RefreshDeviceList(BOOL clear) {
    if (clear) {
        m_found.DeleteAllItems();
        m_chosen.DeleteAllItems();
    }
    const bool platform310 = Services().IsPlatform(310) != 0;
    const std::u16string noModel = NoModel(), noAddress = NoAddress();
    INT count = 0;
    int at = 0;
    for (const SearchResultNode* node = m_results; node != nullptr; node = node->next) {
        // A node without a MAC address (six zero bytes: the library could not
        // read the printer's) has none shown, and its row is found by its address.
        const bool macless = MacAddressKey(node->mac).empty();
        const std::u16string mac = macless ? std::u16string() : MacText(node->mac);
        // UTF-8 is used only on platform 310 with the node's flag at 1; otherwise the ANSI code
        // page.
        const bool utf8 = platform310 && node->utf8 == 1;
        const std::u16string name = NodeText(node->nodeName, sizeof node->nodeName, utf8);
        std::u16string model = NodeText(node->modelName, sizeof node->modelName, utf8);
        std::u16string address;
        int image = 0;
        // A node without a model shows the no-model text, the no-address text and image 1 instead
        // of its address.
        if (model.empty()) {
            model = noModel;
            address = noAddress;
            image = 1;
        } else {
            address = AddressText(node->ipv4);
        }
        // The option number is only compared on platform 310.
        const WORD option = platform310 ? node->optionNumber : 0;

        const bool in = InModels(model);
        // The maker's printer is known by its MAC address's vendor prefix; one
        // without a MAC address by a model of the set alone.
        const std::u16string prefix = Upper(mac.substr(0, 8));
        // The first eight characters cover three bytes, such as 00-1A-2B; prefixes_ entries are
        // compared in that form, case-blind.
        const bool vendor = macless ? in : std::any_of(prefixes_.begin(), prefixes_.end(), [&](const auto& p) {
            return Upper(p) == prefix;
        });
        if (!vendor) continue;
        // unknown: the model contains the no-model text. On platform 310 such a printer passes
        // only when its option number equals the services' option number; elsewhere it always
        // passes.
        const bool unknown = model.find(noModel) != std::u16string::npos;
        const bool passes = platform310
                                ? in || (unknown && option == static_cast<WORD>(Services().GetOptionNumber()))
                                : in || unknown;
        if (!passes) continue;

        // Rows are matched by MAC text, or by address for a node without a MAC.
        auto rowOf = [&](CListCtrl& list) { return macless ? FindMaclessRow(list, address) : FindRowByText(list, 1, mac); };
        const int old = rowOf(m_found);
        // The old row goes and the new one is inserted at position at, so the found list follows
        // the results' order; if another row for the same printer still remains, nothing is
        // inserted or counted.
        if (old >= 0) m_found.DeleteItem(old);
        if (rowOf(m_found) < 0) {
            InsertRow(m_found, at, model, mac, address, name, image);
            ++count;
        }
        // A printer found again leaves the chosen list, so it never sits in both.
        const int chosen = rowOf(m_chosen);
        if (chosen >= 0) m_chosen.DeleteItem(chosen);
        // at advances for every node that passed, inserted or not.
        ++at;
    }
    return count;
}

// Moves each selected, movable row to the end of the other list. Rows with an empty model never
// move, and adding also skips rows whose model is the no-model text. Selection and focus then
// return near the old focused row.
void CNetPrinterSearchDlg::MoveRows(CListCtrl& from, CListCtrl& to, bool adding) {
    // ready_ 0 keeps each insert's and delete's LVN_ITEMCHANGED from calling UpdateControls once
    // per row.
    ready_ = 0;
    const int focused = from.GetNextItem(-1, LVNI_FOCUSED);
    const std::u16string noModel = NoModel(), noAddress = NoAddress();
    // i advances only past rows that stay, because DeleteItem shifts the next row into i.
    for (int i = 0; i < from.GetItemCount();) {
        const std::u16string model = from.GetItemText(i, 0);
        const bool movable = !model.empty() && (!adding || model != noModel);
        if ((from.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) == 0 || !movable) {
            ++i;
            continue;
        }
        const std::u16string address = from.GetItemText(i, 2);
        // Added rows always get image 0; removed rows get image 1 when their address is the
        // no-address text.
        const int image = adding ? 0 : (address == noAddress ? 1 : 0);
        InsertRow(to, to.GetItemCount(), model, from.GetItemText(i, 1), address, from.GetItemText(i, 3), image);
        from.DeleteItem(i);
    }
    if (from.GetItemCount() > 0) {
        // Example: focus was on row 5 and 3 rows remain, so row 2 is selected and focused; with no
        // focused row (-1) row 0.
        const int row = std::clamp(focused, 0, from.GetItemCount() - 1);
        from.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    if (to.GetItemCount() > 0) to.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    UpdateControls();
    CWnd* button = GetDlgItem(adding ? IDC_NS_ADD : IDC_NS_REMOVE);
    // When the button just used became disabled, keyboard focus moves to a list instead.
    if (button != nullptr && !button->IsWindowEnabled()) {
        if (adding) (m_found.GetItemCount() > 0 ? m_found : m_chosen).SetFocus();
        else m_found.SetFocus();
    }
    ready_ = 1;
}

void CNetPrinterSearchDlg::AddToSelection() {
    if (InBrowser()) return;
    MoveRows(m_found, m_chosen, true);
}

void CNetPrinterSearchDlg::RemoveFromSelection() {
    if (InBrowser()) return;
    MoveRows(m_chosen, m_found, false);
}

void CNetPrinterSearchDlg::OnFoundDblClk(NMHDR*, LRESULT* result) {
    AddToSelection();
    *result = 0;
}

void CNetPrinterSearchDlg::OnChosenDblClk(NMHDR*, LRESULT* result) {
    RemoveFromSelection();
    *result = 0;
}

void CNetPrinterSearchDlg::OnItemChanged(NMHDR*, LRESULT* result) {
    // List changes update the buttons only while the page is ready.
    if (ready_) UpdateControls();
    *result = 0;
}

// Found rows are stored first, then chosen ones, each with a chosen flag; OnInitDialog restores
// from these on the next visit instead of searching.
void CNetPrinterSearchDlg::SaveLists() {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr) return;
    auto& records = ui->SearchResults();
    records.clear();
    for (CListCtrl* list : {&m_found, &m_chosen}) {
        for (int i = 0; i < list->GetItemCount(); ++i) {
            SearchResultRecord r;
            // Each text is cut to the given length and to its field, and the field is zero-filled.
            PutField(r.address, list->GetItemText(i, 2), 258);
            PutField(r.model, list->GetItemText(i, 0), 518);
            PutField(r.nodeName, list->GetItemText(i, 3), 1038);
            PutField(r.mac, list->GetItemText(i, 1), 258);
            r.chosen = list == &m_chosen ? 1 : 0;
            records.push_back(r);
        }
    }
}

void CNetPrinterSearchDlg::RestoreLists() {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr) return;
    const std::u16string noAddress = NoAddress();
    for (const SearchResultRecord& r : ui->SearchResults()) {
        CListCtrl& list = r.chosen == 1 ? m_chosen : m_found;
        const std::u16string address = r.address;
        // The image is worked out again from the address text, as the records do not keep it.
        InsertRow(list, list.GetItemCount(), r.model, r.mac, address, r.nodeName, EqualNoCase(address, noAddress) ? 1 : 0);
    }
}

// ---- searches -------------------------------------------------------------------------------------------

void CNetPrinterSearchDlg::OnSearchButton() {
    if (InBrowser()) return;
    PostMessage(WM_SEARCH_ALL);
}

LRESULT CNetPrinterSearchDlg::OnSearchAll(WPARAM, LPARAM) {
    // A full search drops the kept results and the remembered ports, so the next Next creates
    // every port again.
    if (CUiControllerEx* ui = Ui()) {
        ui->SearchResults().clear();
        ui->CreatedPorts().clear();
    }
    DisableControls();
    ShowWaitDialog(IDS_NS_SEARCHING);
    RunInWorkerThread(&SearchBroadcastThreadProc);
    // Both lists are rebuilt from the broadcast, so earlier choices are cleared.
    RefreshDeviceList(TRUE);
    CloseWaitDialog();
    UpdateControls();
    m_search.SetFocus();
    return 0;
}

void CNetPrinterSearchDlg::OnAddressSearch() {
    if (InBrowser()) return;
    CAddressEntryDlg entry(this);
    entry.DoModal();
    // An entry dialog cancelled, or closed without a valid address, leaves the text empty and
    // nothing is searched.
    if (entry.m_addressText.empty()) return;
    DisableControls();
    ShowWaitDialog(IDS_NS_SEARCHING);
    m_searchAddress = entry.m_addressValue;
    m_results = nullptr;
    RunInWorkerThread(&AddressSearchThreadProc);
    // The address search's results join the lists without clearing them; the broadcast after it
    // only refreshes m_results for later lookups such as OnSetAddress.
    if (m_results != nullptr) {
        const INT n = RefreshDeviceList(FALSE);
        RunInWorkerThread(&SearchBroadcastThreadProc);
        CloseWaitDialog();
        // n 0: a printer answered but no row passed the vendor and model tests.
        if (n == 0) ShowMessage(kMsgPrinterNotSupported);
    } else {
        RunInWorkerThread(&SearchBroadcastThreadProc);
        CloseWaitDialog();
        ShowMessage(kMsgNoPrinterAnswered);
    }
    UpdateControls();
    m_found.SetFocus();
}

// Asks for an automatic or typed address, calls SetDeviceAddress, polls GetSetAddressStatus once a
// second up to timeout_ seconds, and searches again so the lists show the outcome.
void CNetPrinterSearchDlg::OnSetAddress() {
    if (InBrowser()) return;
    const int row = m_found.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    const std::u16string mac = m_found.GetItemText(row, 1);
    // Only a row without an address qualifies.
    if (!EqualNoCase(m_found.GetItemText(row, 2), NoAddress())) return;
    SearchResultNode* node = nullptr;
    // The node is found by comparing MAC texts; when none matches, node stays null and the
    // set-address call returns the preset 99, shown as refused.
    for (SearchResultNode* n = m_results; n != nullptr && node == nullptr; n = n->next)
        if (EqualNoCase(MacText(n->mac), mac)) node = n;

    CSearchOptionDlg option(this);
    const INT_PTR answer = option.DoModal();
    if (answer == IDCANCEL || answer == -1) return;
    // A typed choice that never got an address sets nothing.
    if (option.m_addressText.empty() && option.m_automatic == 0) return;

    DisableControls();
    ShowWaitDialog(IDS_NS_SETTING_ADDRESS);
    // An automatic choice passes 0 as the address.
    m_searchAddress = option.m_automatic ? 0 : option.m_addressValue;
    m_currentNode = node;
    RunInWorkerThread(&SetAddressThreadProc);
    INT elapsed = 0;
    if (m_libraryResult != 0) {
        CloseWaitDialog();
        DWORD message = kMsgSetAddressRefused;
        // The set-address result picks the message; any code not listed, including the preset 99,
        // shows the refusal.
        switch (m_libraryResult) {
            case 3:
            case 4: message = kMsgAddressInUse; break;
            case 5: message = kMsgAddressRejected; break;
            case 7: message = kMsgAddressUnreachable; break;
            case 8:
            case 10: message = kMsgAddressNotAllowed; break;
            default: break;
        }
        ShowMessage(message);
    } else {
        const DWORD start = GetTickCount();
        bool done = false;
        for (;;) {
            RunInWorkerThread(&AddressStatusThreadProc);
            if (m_libraryResult == kSetAddressDone) {
                done = true;
                break;
            }
            if (m_libraryResult == kSetAddressRunning) {
                Sleep(1000);
                const DWORD t = GetTickCount() - start;
                // elapsed counts whole seconds since start, or goes up by one when the tick
                // difference is 0; with timeout_ 30 polling stops after about thirty one-second
                // waits.
                elapsed = t > 0 ? static_cast<INT>(t / 1000) : elapsed + 1;
                if (elapsed >= timeout_) break;
                continue;
            }
            // Any other status ends the poll: code 11 shows kMsgPrinterLost, others the refusal,
            // and a fresh broadcast rebuilds the lists.
            CloseWaitDialog();
            ShowMessage(m_libraryResult == 11 ? kMsgPrinterLost : kMsgSetAddressRefused);
            ShowWaitDialog(IDS_NS_SEARCHING);
            RunInWorkerThread(&SearchBroadcastThreadProc);
            RefreshDeviceList(TRUE);
            break;
        }
        if (done) {
            // Platform 310 relies on a broadcast alone. Elsewhere the node's ipv4 bytes are
            // searched as one address first, and the model of the answer is checked against the
            // set before the broadcast.
            if (Services().IsPlatform(310)) {
                RunInWorkerThread(&SearchBroadcastThreadProc);
                RefreshDeviceList(TRUE);
            } else {
                // A null node gives address 0.
                m_searchAddress = node != nullptr ? *reinterpret_cast<const DWORD*>(node->ipv4) : 0;
                m_results = nullptr;
                RunInWorkerThread(&AddressSearchThreadProc);
                if (m_results == nullptr) {
                    CloseWaitDialog();
                    ShowMessage(kMsgNoPrinterAnswered);
                    ShowWaitDialog(IDS_NS_SEARCHING);
                    RunInWorkerThread(&SearchBroadcastThreadProc);
                } else {
                    const bool in = InModels(NodeText(m_results->modelName, sizeof m_results->modelName, false));
                    RunInWorkerThread(&SearchBroadcastThreadProc);
                    CloseWaitDialog();
                    // Checked after the broadcast, so m_results here is the broadcast's list, not
                    // the address search's.
                    if (in && m_results == nullptr) ShowMessage(kMsgNoPrinterAnswered);
                    if (!in) ShowMessage(kMsgModelNotSupported);
                }
                RefreshDeviceList(TRUE);
            }
        }
        // After a timed-out poll a broadcast looks for the printer's MAC; a list without it shows
        // kMsgPrinterLost, a null list shows nothing.
        if (elapsed >= timeout_) {
            RunInWorkerThread(&SearchBroadcastThreadProc);
            if (m_results != nullptr) {
                bool found = false;
                for (SearchResultNode* n = m_results; n != nullptr && !found; n = n->next)
                    found = EqualNoCase(MacText(n->mac), mac);
                if (!found) {
                    CloseWaitDialog();
                    ShowMessage(kMsgPrinterLost);
                }
            }
            RefreshDeviceList(TRUE);
        }
    }
    // m_currentNode is valid only during this call; the wait dialog is closed on every path before
    // the controls come back.
    m_currentNode = nullptr;
    CloseWaitDialog();
    UpdateControls();
}

// ---- Next and Back --------------------------------------------------------------------------------------

void CNetPrinterSearchDlg::SaveToProperties() { SetProp(u"SETPP", m_setpp.GetCheck() == BST_CHECKED ? u"1" : u"0"); }

// The set's model name that matches the row's model case-blind, else the first model, else empty.
std::u16string CNetPrinterSearchDlg::DriverOfRow(int row, const std::vector<std::u16string>& models) const {
    const std::u16string model = m_chosen.GetItemText(row, 0);
    for (const std::u16string& m : models)
        if (EqualNoCase(m, model)) return m;
    return models.empty() ? std::u16string() : models.front();
}

std::u16string CNetPrinterSearchDlg::PortOfAddress(const std::u16string& address) const {
    // The remembered port for an address, or empty when none is remembered or there is no
    // controller.
    if (CUiControllerEx* ui = Ui())
        for (const CreatedPortEntry& e : ui->CreatedPorts())
            if (EqualNoCase(e.address, address)) return e.portName;
    return {};
}

// TRUE as soon as one chosen address has no remembered port.
BOOL CNetPrinterSearchDlg::NeedsPortCreation() {
    CUiControllerEx* ui = Ui();
    for (int i = 0; i < m_chosen.GetItemCount(); ++i) {
        const std::u16string address = m_chosen.GetItemText(i, 2);
        bool known = false;
        if (ui != nullptr)
            for (const CreatedPortEntry& e : ui->CreatedPorts()) known = known || EqualNoCase(e.address, address);
        if (!known) return TRUE;
    }
    return FALSE;
}

// TRUE when the install port list differs in size from the chosen list, or a chosen address has no
// remembered port or one missing from that list; order is not compared.
BOOL CNetPrinterSearchDlg::SelectionDiffers() {
    const std::vector<std::u16string> ports = Services().GetInstallPortNames();
    if (ports.size() != static_cast<size_t>(m_chosen.GetItemCount())) return TRUE;
    CUiControllerEx* ui = Ui();
    for (int i = 0; i < m_chosen.GetItemCount(); ++i) {
        const std::u16string address = m_chosen.GetItemText(i, 2);
        const CreatedPortEntry* entry = nullptr;
        if (ui != nullptr)
            for (const CreatedPortEntry& e : ui->CreatedPorts())
                if (entry == nullptr && EqualNoCase(e.address, address)) entry = &e;
        if (entry == nullptr) return TRUE;
        bool listed = false;
        for (const auto& p : ports) listed = listed || EqualNoCase(p, entry->portName);
        if (!listed) return TRUE;
    }
    return FALSE;
}

void CNetPrinterSearchDlg::RememberCreatedPort(LPCWSTR address, LPCWSTR portName) {
    CUiControllerEx* ui = Ui();
    if (address == nullptr || ui == nullptr) return;
    // An address already remembered keeps its first port name.
    for (const CreatedPortEntry& e : ui->CreatedPorts())
        if (EqualNoCase(e.address, address)) return;
    CreatedPortEntry entry;
    PutField(entry.address, address, 259);
    PutField(entry.portName, portName ? portName : u"", 519);
    ui->CreatedPorts().push_back(entry);
}

// Runs on a worker thread, with m_createdPort holding the name and m_helperResult the status; the
// preset 160 stays for no address, a failed conversion or a missing entry, so each of these counts
// as failed.
void CNetPrinterSearchDlg::CreatePortForDevice() {
    m_helperResult = 160;
    m_createdPort.clear();
    if (m_portAddress.empty()) return;
    if (ownPorts_) {
        WCHAR buffer[kPortNameChars] = {};
        CPortUtil ports;
        m_helperResult = static_cast<INT>(ports.CreatePortForAddress(m_portAddress.c_str(), buffer, kPortNameChars));
        // The name is taken only on status 0.
        if (m_helperResult == 0) m_createdPort = buffer;
        return;
    }
    std::string address;
    if (!ToAnsi(m_portAddress, address) || m_helperCreatePort == nullptr) return;
    char buffer[kPortNameChars] = {};
    INT unused = 0;
    m_helperResult = m_helperCreatePort(address.c_str(), buffer, kPortNameChars, &unused);
    // The helper's name is read inside its buffer only.
    const std::u16string name = NodeText(buffer, sizeof buffer, false);
    if (m_helperResult == 0) m_createdPort = name;
}

// When the staged helper file is still there, its six port and option entries are bound again.
// Then a helper in the system folder is looked up, kHelperSystemName before kHelperLibrary, and
// loaded once into m_systemHelperModule before the entries are bound once more.
BOOL CNetPrinterSearchDlg::CheckHelperLibrary() {
    if (ownPorts_) return TRUE;
    auto bindSix = [this] {
        if (m_helperModule == nullptr) return false;
        auto bind = [this](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(m_helperModule, name));
            return entry != nullptr;
        };
        bool all = bind(m_helperCreatePort, "HelperCreatePort");
        all = bind(m_helperIsOptionSupported, "HelperIsOptionSupported") && all;
        all = bind(m_helperGetOptionState, "HelperGetOptionState") && all;
        all = bind(m_helperSetOption, "HelperSetOption") && all;
        all = bind(m_helperApplyOptionOn, "HelperApplyOptionOn") && all;
        all = bind(m_helperApplyOptionOff, "HelperApplyOptionOff") && all;
        return all;
    };
    if (!m_helperPath.empty() && FileThere(m_helperPath)) {
        if (!bindSix()) return FALSE;
    }
    WCHAR system[261] = {};
    GetSystemDirectoryW(system, 261);
    const std::u16string folder = WithBackslash(system);
    std::u16string found;
    for (const char16_t* name : {kHelperSystemName, kHelperLibrary})
        if (found.empty() && FileThere(folder + name)) found = folder + name;
    // No helper file in the system folder fails the check.
    if (found.empty()) return FALSE;
    m_systemHelperPath = found;
    if (m_systemHelperModule == nullptr) m_systemHelperModule = LoadLibraryW(found.c_str());
    return bindSix() ? TRUE : FALSE;
}

// Used when some chosen printer has no port: checks the count, installs or updates the helper
// component when needed, sets the helper option, then creates a port and adds an install record
// for each chosen printer. Each failure closes the wait dialog, shows a message and returns FALSE.
BOOL CNetPrinterSearchDlg::ApplySelection() {
    const int n = m_chosen.GetItemCount();
    if (n <= 0) return FALSE;
    if (n > kMaxChosenPrinters) {
        ShowMessage(kMsgTooManyPrinters, kMaxChosenPrinters, kMaxChosenPrinters);
        return FALSE;
    }
    if (!ownPorts_) {
        // The helper's entries are called only when all of them are bound.
        if (m_helperGetPackageVersion == nullptr || m_helperGetInstalledVersion == nullptr ||
            m_helperCreatePort == nullptr || m_helperIsOptionSupported == nullptr ||
            m_helperGetOptionState == nullptr || m_helperSetOption == nullptr || m_helperApplyOptionOn == nullptr ||
            m_helperApplyOptionOff == nullptr || m_helperInstall == nullptr) {
            CloseWaitDialog();
            ShowMessage(kMsgPortNotCreated);
            return FALSE;
        }
        DWORD installed[4] = {}, packaged[4] = {};
        bool install = m_helperGetInstalledVersion(&installed[0], &installed[1], &installed[2], &installed[3]) == 0;
        if (!install) {
            m_helperGetPackageVersion(&packaged[0], &packaged[1], &packaged[2], &packaged[3]);
            for (int i = 0; i < 4; ++i) {
                if (installed[i] == packaged[i]) continue;
                install = installed[i] < packaged[i];
                break;
            }
        }
        if (install) {
            RunInWorkerThread(&HelperInstallThreadProc);
            // PMRESTARTREQUIRED records whether the component's install asked for a restart.
            if (m_helperResult == kHelperInstalled) {
                SetProp(u"PMRESTARTREQUIRED", u"0");
            } else if (m_helperResult == kHelperInstalledRestart) {
                SetProp(u"PMRESTARTREQUIRED", u"1");
            } else {
                SetProp(u"PMRESTARTREQUIRED", u"0");
                CloseWaitDialog();
                ShowMessage(kMsgComponentNotInstalled);
                return FALSE;
            }
        }
        if (!CheckHelperLibrary()) {
            CloseWaitDialog();
            ShowMessage(kMsgPortNotCreated);
            return FALSE;
        }
        // Version 600 or later also applies the option state after setting it.
        const bool vista = Services().GetVersionNt() >= 600;
        INT supported = 0;
        // A zero return from the support check skips the option step.
        if (m_helperIsOptionSupported(&supported) != 0) {
            INT state = 0;
            m_helperGetOptionState(&state);
            // An option already on is set on again; when it is off the user is asked, with the
            // wait dialog closed during the question and shown again afterwards.
            if (state != 0) {
                m_helperSetOption(1, 0);
                if (vista) m_helperApplyOptionOn();
            } else {
                CloseWaitDialog();
                if (ShowMessage(kMsgTurnOptionOn, kHelperOptionName) == IDYES) {
                    m_helperSetOption(1, 0);
                    if (vista) m_helperApplyOptionOn();
                } else {
                    m_helperSetOption(0, 0);
                    if (vista) m_helperApplyOptionOff();
                }
                ShowWaitDialog(IDS_NS_APPLYING);
            }
        }
    }
    const std::vector<std::u16string> models = Services().GetModelNames();
    Services().ClearInstallList();
    // The install list is rebuilt from scratch and no default printer is marked.
    SetProp(u"DEFAULTINDEX", u"-1");
    for (int i = 0; i < n; ++i) {
        m_portAddress = m_chosen.GetItemText(i, 2);
        RunInWorkerThread(&CreatePortThreadProc);
        // Cut to 519 characters, the length RememberCreatedPort copies into its field.
        std::u16string port = m_createdPort.substr(0, 519);
        if (m_helperResult != 0 || port.empty()) {
            // A printer never enters list 0 without its port.
            CloseWaitDialog();
            ShowMessage(kMsgPortNotCreated);
            return FALSE;
        }
        // Remembered so a return visit with the same addresses can rebuild the list without
        // creating ports.
        RememberCreatedPort(m_portAddress.c_str(), port.c_str());
        const std::u16string driver = DriverOfRow(i, models);
        // Each printer name is made unique against the others, so several printers of one model
        // each get their own name.
        const std::u16string printer = Services().MakeUniquePrinterName(driver.c_str());
        Services().AddInstallRecord(driver.c_str(), printer.c_str(), port.c_str());
    }
    // The count is the number of chosen rows, all of which got a port on this path.
    SetProp(u"InstallPrinterCount", host::FormatW(u"%d", n).c_str());
    return TRUE;
}

void CNetPrinterSearchDlg::RebuildPrinterList() {
    // Refills the install list from the remembered ports without creating any.
    const int n = m_chosen.GetItemCount();
    if (n <= 0) return;
    const std::vector<std::u16string> models = Services().GetModelNames();
    Services().ClearInstallList();
    SetProp(u"DEFAULTINDEX", u"-1");
    for (int i = 0; i < n; ++i) {
        const std::u16string port = PortOfAddress(m_chosen.GetItemText(i, 2));
        const std::u16string driver = DriverOfRow(i, models);
        const std::u16string printer = Services().MakeUniquePrinterName(driver.c_str());
        Services().AddInstallRecord(driver.c_str(), printer.c_str(), port.c_str());
    }
    SetProp(u"InstallPrinterCount", host::FormatW(u"%d", n).c_str());
}

// Three cases: a chosen address has no port, so ApplySelection creates ports; all have ports but
// the install list no longer matches, so it is rebuilt; or nothing changed. A failure sets
// kStayOnPage in status and skips the Next action.
void CNetPrinterSearchDlg::OnOkSelected() {
    if (InBrowser()) return;
    SaveToProperties();
    DisableControls();
    DWORD status = 0;
    if (NeedsPortCreation()) {
        ShowWaitDialog(IDS_NS_APPLYING);
        if (!ApplySelection()) {
            // A failure keeps the page; BtnPrinterSelectDirectNext runs only while status is still
            // 0.
            status = kStayOnPage | 0x00020100;
            UpdateControls();
        }
        CloseWaitDialog();
    } else if (SelectionDiffers()) {
        if (m_chosen.GetItemCount() > kMaxChosenPrinters) {
            ShowMessage(kMsgTooManyPrinters, kMaxChosenPrinters, kMaxChosenPrinters);
            status = kStayOnPage | 0x00020100;
            UpdateControls();
        } else {
            RebuildPrinterList();
        }
    }
    SetProp(u"PortSelectCount", u"0");
    CWizardButtonActionsEx actions;
    if (status == 0) status = actions.BtnPrinterSelectDirectNext();
    if (status & kStayOnPage) {
        UpdateControls();
        return;
    }
    // The lists are kept only when the page really moves on.
    SaveLists();
    EndPage(kEndNext);
}

void CNetPrinterSearchDlg::OnOK() {
    // Enter acts as Next only while Next is enabled.
    if (m_next.m_hWnd != nullptr && m_next.IsWindowEnabled()) OnOkSelected();
}

void CNetPrinterSearchDlg::OnBackButton() {
    if (InBrowser()) return;
    SaveToProperties();
    // Back keeps SETPP and the lists, but creates no ports.
    SaveLists();
    EndPage(kEndBack);
}
