/*
 * Runs a modal tree browser over the spooler's print providers, domains, servers and printers. The
 * tree fills lazily: the root's children come from a level-1 EnumPrintersW with no name, and each
 * later expansion enumerates the expanded item's full name and replaces its children. Each tree
 * item carries a numeric id in its item data; three parallel string vectors (m_names, m_types,
 * m_ids) keep its full name, type and id, and IndexOf finds its slot by id. Selecting a printer
 * test-opens it and enables OK only on success; RunPrinterBrowse runs the dialog and copies the
 * accepted name to the caller.
 */
#include "wizard/printer_browse_dialog.h"

#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/fs/env.h"
#include "wizard/page_frame.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

// Size of the first enumeration buffer; a larger one is tried once if the spooler reports it too
// small.
constexpr DWORD kFirstBufferBytes = 8192;
constexpr size_t kRootTextMax = 64;
// Caller buffer size RunPrinterBrowse relies on: 519 characters plus the terminator.
constexpr size_t kNameChars = 520;
// Icons are 16 by 16 pixels.
constexpr int kSmallIcon = 16;
// The shell library's icons, in the order of the images.
constexpr INT kShellIcons[] = {-14, -15, -16, -140, -19, -42, -171, -18};

// The process-wide item id counter.
INT g_lastItemId = 0;

std::u16string Text(LPCWSTR text) { return text != nullptr ? text : u""; }

// Text after the last `mark`, or all of `text` when it has none: "a!b!c" with '!' gives "c".
std::u16string AfterLast(const std::u16string& text, char16_t mark) {
    const size_t at = text.rfind(mark);
    return at == std::u16string::npos ? text : text.substr(at + 1);
}

}  // namespace

namespace wizard {

// The flags are tested in the order ICON1, ICON2, ICON3, ICON8; the first set flag decides, and
// none of them gives kBrowseHidden. The type also serves as the item's image index.
INT BrowseItemTypeOf(DWORD flags) {
    if (flags & PRINTER_ENUM_ICON1) return kBrowseProvider;
    if (flags & PRINTER_ENUM_ICON2) return kBrowseDomain;
    if (flags & PRINTER_ENUM_ICON3) return kBrowseServer;
    if (flags & PRINTER_ENUM_ICON8) return kBrowsePrinter;
    return kBrowseHidden;
}

// Providers and servers drop everything up to the last backslash, then up to the last '!' if one
// remains. Example: a server \\SRV shows as SRV, a domain A!WORK as WORK, a printer \\SRV\P1 as
// P1.
std::u16string BrowseDisplayName(INT type, const std::u16string& name) {
    switch (type) {
        case kBrowseProvider:
        case kBrowseServer: {
            const std::u16string last = AfterLast(name, u'\\');
            return last.find(u'!') != std::u16string::npos ? AfterLast(last, u'!') : last;
        }
        case kBrowseDomain: return AfterLast(name, u'!');
        case kBrowsePrinter: return AfterLast(name, u'\\');
        default: return name;
    }
}

bool IsBrowsableProvider(DWORD flags, const std::u16string& name) {
    // Only providers are filtered: one whose name contains either quoted text is left out of the
    // tree, and every other entry passes.
    if (!(flags & PRINTER_ENUM_ICON1)) return true;
    return name.find(u"Local Print Providor") == std::u16string::npos &&
           name.find(u"Internet Provider") == std::u16string::npos;
}

INT RunPrinterBrowse(LPWSTR name) {
    CUiControllerEx* ui = Services().GetUiController();
    // The dialog's parent is the UI controller's current dialog, or none when there is no
    // controller.
    CPrinterBrowseDialogEx dialog(ui != nullptr ? ui->GetCurrentDialog() : nullptr);
    const INT code = static_cast<INT>(dialog.DoModal());
    if (name != nullptr) {
        // On OK the name is cut to 519 characters; on any other result an empty string is written.
        // name must hold at least 520 WCHARs.
        const std::u16string chosen = code == IDOK ? dialog.m_printerName.substr(0, kNameChars - 1) : u"";
        std::copy(chosen.begin(), chosen.end(), name);
        name[chosen.size()] = 0;
    }
    // Any DoModal code but IDOK, a failure included, is reported as IDCANCEL.
    return code == IDOK ? IDOK : IDCANCEL;
}

}  // namespace wizard

CPrinterBrowseDialog::CPrinterBrowseDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

BOOL CPrinterBrowseDialog::DestroyWindow() {
    // Frees the icon images and forgets every item record before the window goes.
    m_icons.DeleteImageList();
    m_names.clear();
    m_types.clear();
    m_ids.clear();
    return CDialog::DestroyWindow();
}

INT CPrinterBrowseDialog::LoadShellIcons(LPCWSTR file, CImageList& list, const INT* ordinals, INT count, BOOL) {
    std::u16string path = Text(file);
    // A null or empty file means SHELL32.DLL in the system directory.
    if (path.empty()) {
        WCHAR system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        path = std::u16string(system) + u"\\SHELL32.DLL";
    }
    UINT colour = ILC_COLOR | ILC_MASK;
    if (HDC screen = ::GetDC(nullptr)) {
        // Displays of 24 bits per pixel or more get 32-bit images; others get the device-default
        // depth.
        if (GetDeviceCaps(screen, BITSPIXEL) > 23) colour = ILC_COLOR32 | ILC_MASK;
        ::ReleaseDC(nullptr, screen);
    }
    // Initial room for 8 images, growing by 8 at a time.
    if (!list.Create(kSmallIcon, kSmallIcon, colour, 8, 8)) return 0;
    INT added = 0;
    for (INT i = 0; i < count; ++i) {
        HICON icon = nullptr;
        // Negative ordinals name icon resource ids, and only the small icon is extracted. An icon
        // that cannot be extracted is skipped, so the return value counts only images actually
        // added.
        if (ExtractIconExW(path.c_str(), ordinals[i], nullptr, &icon, 1) == 0 || icon == nullptr) continue;
        if (ImageList_ReplaceIcon(list.m_hImageList, -1, icon) >= 0) ++added;
    }
    return added;
}

BOOL CPrinterBrowseDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_windowTitle != nullptr) SetWindowText(m_windowTitle);
    LoadShellIcons(nullptr, m_icons, kShellIcons, static_cast<INT>(std::size(kShellIcons)), TRUE);
    m_tree.SetImageList(&m_icons, TVSIL_NORMAL);
    m_names.clear();
    m_types.clear();
    m_ids.clear();
    // Root caption cut to 64 characters; the root uses the kBrowseRoot image.
    m_rootText = LoadText(IDS_BROWSE_ROOT).substr(0, kRootTextMax);
    HTREEITEM root = m_tree.InsertItem(m_rootText.c_str(), kBrowseRoot, kBrowseRoot);
    // Item data -1 matches no id in m_ids, since ids start at 1, so IndexOf gives -1 for the root
    // and expanding it does not re-enumerate.
    m_tree.SetItemData(root, static_cast<DWORD_PTR>(-1));
    std::vector<BYTE> block;
    DWORD count = 0;
    // No name with PRINTER_ENUM_NAME lists the top-level print providers; on failure the root
    // stays without children.
    if (EnumPrintersOfProvider(PRINTER_ENUM_NAME, nullptr, block, count) == 0)
        FormatItemText(root, reinterpret_cast<const PRINTER_INFO_1W*>(block.data()), count);
    m_tree.Expand(root, TVE_EXPAND);
    // OK stays disabled until OnSelectionChanged accepts a printer.
    EnableOk(false);
    if (CUiControllerEx* ui = Services().GetUiController()) ui->SetCurrentDialog(this);
    return TRUE;
}

DWORD CPrinterBrowseDialog::EnumPrintersOfProvider(DWORD flags, LPCWSTR name, std::vector<BYTE>& block, DWORD& count) {
    count = 0;
    // The first call uses 8192 bytes; on ERROR_INSUFFICIENT_BUFFER the spooler's needed count is
    // used for one more try, and a second shortfall gives up.
    DWORD needed = kFirstBufferBytes;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            block.assign(needed, 0);
        } catch (const std::bad_alloc&) {
            block.clear();
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        DWORD returned = 0;
        if (EnumPrintersW(flags, const_cast<LPWSTR>(name), 1, block.data(), needed, &needed, &returned)) {
            // Success with no entries returns 0 with an empty block and count 0.
            if (returned == 0) block.clear();
            count = returned;
            return 0;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    block.clear();
    const DWORD error = GetLastError();
    // On failure the last error is returned, or ERROR_INSUFFICIENT_BUFFER when it reads 0, so any
    // nonzero result means failure.
    return error != 0 ? error : ERROR_INSUFFICIENT_BUFFER;
}

INT CPrinterBrowseDialog::GetIconIndex(const PRINTER_INFO_1W& entry) { return BrowseItemTypeOf(entry.Flags); }

INT CPrinterBrowseDialog::NextItemId() {
    // The counter is shared by every dialog in the process, so ids start at 1 and keep rising
    // across runs; a value below -1 restarts at 1.
    g_lastItemId = g_lastItemId < -1 ? 1 : g_lastItemId + 1;
    return g_lastItemId;
}

INT CPrinterBrowseDialog::IndexOf(HTREEITEM item) const {
    // Item data is formatted as decimal and matched against m_ids by a linear scan; -1 when
    // absent.
    const std::u16string id = host::FormatW(u"%d", static_cast<INT>(m_tree.GetItemData(item)));
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id) return static_cast<INT>(i);
    return -1;
}

HTREEITEM CPrinterBrowseDialog::InsertTreeItem(HTREEITEM parent, const std::u16string& text, INT image, INT id,
                                               bool children) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<LPWSTR>(text.c_str());
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    // Non-printer items get an expand button before their children are known, so the user's first
    // expansion triggers the enumeration; printers are leaves.
    insert.item.cChildren = children ? 1 : 0;
    // lParam carries the id that IndexOf later formats and looks up.
    insert.item.lParam = id;
    return m_tree.InsertItem(&insert);
}

void CPrinterBrowseDialog::FormatItemText(HTREEITEM parent, const PRINTER_INFO_1W* entries, DWORD count) {
    // Existing children and their records are removed first, so expanding an item again refreshes
    // its list instead of adding duplicates; the next sibling is read before the current child is
    // deleted.
    for (HTREEITEM child = m_tree.GetChildItem(parent); child != nullptr;) {
        const HTREEITEM next = m_tree.GetNextSiblingItem(child);
        const INT at = IndexOf(child);
        if (at >= 0) {
            m_names.erase(m_names.begin() + at);
            m_types.erase(m_types.begin() + at);
            m_ids.erase(m_ids.begin() + at);
        }
        m_tree.DeleteItem(child);
        child = next;
    }
    for (DWORD i = 0; entries != nullptr && i < count; ++i) {
        const PRINTER_INFO_1W& entry = entries[i];
        const std::u16string name = Text(entry.pName);
        // Entries that are filtered out or of hidden type get neither a tree item nor an id.
        if (!IsBrowsableProvider(entry.Flags, name)) continue;
        const INT type = GetIconIndex(entry);
        if (type == kBrowseHidden) continue;
        const INT id = NextItemId();
        InsertTreeItem(parent, BrowseDisplayName(type, name), type, id, type != kBrowsePrinter);
        // The three vectors are appended together, so index i describes the same item in each.
        m_names.push_back(name);
        m_types.push_back(host::FormatW(u"%d", type));
        m_ids.push_back(host::FormatW(u"%d", id));
    }
}

// Handles item expansion (bound to TVN_ITEMEXPANDINGW below).
void CPrinterBrowseDialog::OnTreeSelChanged(NMHDR* header, LRESULT* result) {
    if (result != nullptr) *result = 0;  // the expansion is always allowed
    const auto* tree = reinterpret_cast<const NMTREEVIEWW*>(header);
    // Collapsing is ignored by the action test.
    if (tree == nullptr || (tree->action & TVE_EXPAND) != TVE_EXPAND) return;
    const HTREEITEM item = tree->itemNew.hItem;
    const INT at = IndexOf(item);
    // The root and unknown items are not enumerated.
    if (at < 0) return;
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // The name is copied because FormatItemText erases entries from m_names, which can move the
    // element a reference would point to.
    const std::u16string name = m_names[static_cast<size_t>(at)];
    const std::u16string& type = m_types[static_cast<size_t>(at)];
    // Servers and domains count as containers: an empty result for them is reported as an error,
    // while an empty provider just loses its children.
    const bool container = type == host::FormatW(u"%d", static_cast<INT>(kBrowseServer)) ||
                           type == host::FormatW(u"%d", static_cast<INT>(kBrowseDomain));
    std::vector<BYTE> block;
    DWORD count = 0;
    const DWORD status = EnumPrintersOfProvider(PRINTER_ENUM_NAME, name.c_str(), block, count);
    // On failure the item keeps its previous children, and the cursor is restored before the
    // message box.
    if (status != 0 || (count == 0 && container)) {
        SetCursor(before);
        ShowMessage(kMsgNothingListed);
        return;
    }
    FormatItemText(item, reinterpret_cast<const PRINTER_INFO_1W*>(block.data()), count);
    SetCursor(before);
}

void CPrinterBrowseDialog::EnableOk(bool enable) {
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(enable ? TRUE : FALSE);
}

void CPrinterBrowseDialog::OnSelectionChanged(NMHDR* header, LRESULT* result) {
    if (result != nullptr) *result = 0;
    const auto* tree = reinterpret_cast<const NMTREEVIEWW*>(header);
    const HTREEITEM item = tree != nullptr ? tree->itemNew.hItem : nullptr;
    const INT at = item != nullptr ? IndexOf(item) : -1;
    // Every selection change first clears the chosen name and disables OK, so only the last
    // accepted printer counts.
    m_printerName.clear();
    EnableOk(false);
    // Only printer items are checked; selecting the root, a provider, a domain or a server leaves
    // OK disabled.
    if (at < 0 || m_types[static_cast<size_t>(at)] != host::FormatW(u"%d", static_cast<INT>(kBrowsePrinter))) return;
    const std::u16string name = m_names[static_cast<size_t>(at)];
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE | READ_CONTROL};
    DWORD outcome = 0;
    // The printer is opened only as a reachability test and closed at once; outcome stays 0 on
    // success or takes the open error.
    if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &defaults)) ClosePrinter(printer);
    else outcome = GetLastError();
    SetCursor(before);
    // MapErrorCode turns the error into a verdict, where -1 gives the unreachable message and -2
    // the unusable one.
    const INT verdict = Services().MapErrorCode(outcome);
    // A printer that cannot be opened is never accepted, whatever the verdict says.
    if (verdict == -1) {
        ShowMessage(kMsgPrinterUnreachable);
    } else if (verdict == -2 || outcome != 0) {
        ShowMessage(kMsgPrinterUnusable, name.c_str());
    } else {
        m_printerName = name;
        EnableOk(true);
    }
}

void CPrinterBrowseDialog::OnOkClicked() {
    // UpdateData(TRUE) runs the data exchange; the dialog closes only if it succeeds.
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

// Expanding a tree item drives OnTreeSelChanged; selecting one drives OnSelectionChanged.
BEGIN_MESSAGE_MAP(CPrinterBrowseDialogEx, CPrinterBrowseDialog)
    ON_NOTIFY(TVN_ITEMEXPANDINGW, IDC_BROWSE_TREE, &CPrinterBrowseDialogEx::OnTreeSelChanged)
    ON_NOTIFY(TVN_SELCHANGEDW, IDC_BROWSE_TREE, &CPrinterBrowseDialogEx::OnSelectionChanged)
END_MESSAGE_MAP()

CPrinterBrowseDialogEx::CPrinterBrowseDialogEx(CWnd* parent) : CPrinterBrowseDialog(IDD_PRINTER_BROWSE, parent) {}

void CPrinterBrowseDialogEx::DoDataExchange(CDataExchange* dx) {
    CPrinterBrowseDialog::DoDataExchange(dx);
    // Attaches m_tree to the IDC_BROWSE_TREE control of IDD_PRINTER_BROWSE.
    DDX_Control(dx, IDC_BROWSE_TREE, m_tree);
}
