// The shell's folder browser (SHBrowseForFolderW) over the network
// neighbourhood: a modal dialog of the shell's own template whose tree is
// filled from the network enumeration (WNet) as its items are expanded.
#include <algorithm>
#include <string>
#include <vector>

#include "host/base/lasterror.h"
#include "host/fs/shell.h"
#include "host/net/netapi.h"
#include "host/ui/afxwin.h"
#include "host/ui/resource_table.h"

namespace {

constexpr UINT kBrowseTemplate = 1079;
// Starting size of the enumeration buffer; Fill grows it whenever WNetEnumResourceW reports that
// one entry needs more room than this.
constexpr DWORD kEnumBufferBytes = 16384;

// The tree's id is the one DoDataExchange binds to tree_ and the message map takes expand and
// selection notifications from.
const HostResourceControl kBrowseControls[] = {
    {u"Static", u"", IDC_BROWSE_FOR_FOLDER_TITLE, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 7, 7, 213, 20},
    {u"SysTreeView32", u"", IDC_BROWSE_FOR_FOLDER_TREE,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 7, 30, 213,
     170},
    {u"Button", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 116, 208, 50, 14},
    {u"Button", u"Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 170, 208, 50, 14},
};
const HostResourceDialog kBrowseDialog = {kBrowseTemplate,
                                          u"Browse For Folder",
                                          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          0,
                                          0,
                                          0,
                                          227,
                                          229,
                                          u"MS Shell Dlg",
                                          8,
                                          4,
                                          kBrowseControls};

// A resource of the network as the enumeration gave it.
struct Resource {
    // Empty when the enumeration gave no remote name; the tree item's text is taken from this
    // string when the item is inserted.
    std::u16string remote;
    DWORD type = RESOURCETYPE_ANY;
    DWORD displayType = RESOURCEDISPLAYTYPE_GENERIC;
    DWORD usage = 0;
    // Set on the first expansion, before enumerating, so children are listed only once; a failed
    // enumeration still leaves it set, so that item is never retried.
    bool filled = false;
};

// Each tree item's lParam is its Resource's index in resources_ plus one, so Of can map a tree
// item back to its resource; the accepted remote name is kept in chosen_ for the caller.
class FolderBrowser : public CDialog {
public:
    explicit FolderBrowser(const BROWSEINFOW& info) : info_(info) { InitModalIndirect(&kBrowseDialog); }

    // The base call runs DoDataExchange, which binds tree_; that has to happen before Fill inserts
    // the top level of the network. OK starts disabled because nothing is selected yet.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (info_.lpszTitle != nullptr) SetDlgItemTextW(m_hWnd, IDC_BROWSE_FOR_FOLDER_TITLE, info_.lpszTitle);
        Fill(TVI_ROOT, nullptr);
        EnableOk(false);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, IDC_BROWSE_FOR_FOLDER_TREE, tree_);
    }
    // Checks the selection again instead of trusting the button's state; returning without
    // EndDialog leaves the dialog open.
    void OnOK() override {
        const Resource* chosen = Of(tree_.GetSelectedItem());
        if (chosen == nullptr || !Acceptable(*chosen)) return;
        chosen_ = chosen->remote;
        EndDialog(IDOK);
    }
    // A result of 0 lets the expansion go ahead; collapses and already filled items only pass
    // through.
    void OnExpanding(NMHDR* header, LRESULT* result) {
        *result = 0;
        const auto* note = reinterpret_cast<const NMTREEVIEWW*>(header);
        if ((note->action & TVE_EXPAND) == 0) return;
        Resource* resource = Of(note->itemNew.hItem);
        if (resource == nullptr || resource->filled) return;
        resource->filled = true;
        NETRESOURCEW under{};
        under.dwScope = RESOURCE_GLOBALNET;
        under.dwType = resource->type;
        under.dwDisplayType = resource->displayType;
        under.dwUsage = resource->usage;
        under.lpRemoteName = resource->remote.data();
        Fill(note->itemNew.hItem, &under);
    }
    // Items that Of cannot map, and a cleared selection, give nullptr and disable OK.
    void OnSelChanged(NMHDR* header, LRESULT* result) {
        *result = 0;
        const Resource* resource = Of(reinterpret_cast<const NMTREEVIEWW*>(header)->itemNew.hItem);
        EnableOk(resource != nullptr && Acceptable(*resource));
    }

    const std::u16string& Chosen() const { return chosen_; }

private:
    DECLARE_MESSAGE_MAP()

    // The resources below `under` (the top of the network for none) as children of `parent`.
    void Fill(HTREEITEM parent, NETRESOURCEW* under) {
        // For printers the enumeration is limited to print resources, and Acceptable then also
        // requires them to be connectable.
        const DWORD type = (info_.ulFlags & BIF_BROWSEFORPRINTER) ? RESOURCETYPE_PRINT : RESOURCETYPE_ANY;
        HANDLE enumeration = nullptr;
        // If the enumeration cannot be opened, nothing is inserted: a container keeps its expand
        // button but gets no children.
        if (WNetOpenEnumW(RESOURCE_GLOBALNET, type, 0, under, &enumeration) != NO_ERROR) return;
        std::vector<BYTE> buffer(kEnumBufferBytes);
        for (;;) {
            // Asks for as many entries as fit in the buffer on each call.
            DWORD count = 0xFFFFFFFF;
            DWORD size = static_cast<DWORD>(buffer.size());
            const DWORD status = WNetEnumResourceW(enumeration, &count, buffer.data(), &size);
            // Example: the buffer has 16384 bytes and the call reports 20000, so it grows to 20000
            // and the same call is made again; a too-small report that is not larger falls through
            // and ends the loop.
            if (status == ERROR_MORE_DATA && size > buffer.size()) {
                buffer.resize(size);
                continue;
            }
            // No more items, or any other error, ends the enumeration with whatever was already
            // inserted.
            if (status != NO_ERROR) break;
            const auto* entries = reinterpret_cast<const NETRESOURCEW*>(buffer.data());
            for (DWORD i = 0; i < count; ++i) {
                Resource r;
                r.remote = entries[i].lpRemoteName ? entries[i].lpRemoteName : u"";
                r.type = entries[i].dwType;
                r.displayType = entries[i].dwDisplayType;
                r.usage = entries[i].dwUsage;
                // Containers get cChildren 1, so the tree draws an expand button and sends
                // TVN_ITEMEXPANDING for them.
                const bool children = (r.usage & RESOURCEUSAGE_CONTAINER) != 0;
                resources_.push_back(r);
                TVINSERTSTRUCTW insert{};
                insert.hParent = parent;
                insert.hInsertAfter = TVI_LAST;
                insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
                insert.item.pszText = resources_.back().remote.data();
                insert.item.cChildren = children ? 1 : 0;
                // Taken after push_back, so the first resource gets 1; item data 0 therefore maps
                // to no resource.
                insert.item.lParam = static_cast<LPARAM>(resources_.size());
                tree_.InsertItem(&insert);
            }
        }
        WNetCloseEnum(enumeration);
    }

    // Returns nullptr for no item, for item data 0, and for any index beyond resources_.
    Resource* Of(HTREEITEM item) {
        if (item == nullptr) return nullptr;
        const auto at = static_cast<size_t>(tree_.GetItemData(item));
        return at >= 1 && at <= resources_.size() ? &resources_[at - 1] : nullptr;
    }

    // Without the printer flag any resource is accepted, containers included.
    bool Acceptable(const Resource& r) const {
        if (info_.ulFlags & BIF_BROWSEFORPRINTER)
            return r.type == RESOURCETYPE_PRINT && (r.usage & RESOURCEUSAGE_CONNECTABLE) != 0;
        return true;
    }

    void EnableOk(bool enable) {
        if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(enable ? TRUE : FALSE);
    }

    // Refers to the caller's BROWSEINFOW, which must outlive the dialog; in SHBrowseForFolderW the
    // browser is a local object, so it does.
    const BROWSEINFOW& info_;
    CTreeCtrl tree_;
    std::vector<Resource> resources_;  // item data: index + 1
    std::u16string chosen_;
};

BEGIN_MESSAGE_MAP(FolderBrowser, CDialog)
    ON_NOTIFY(TVN_ITEMEXPANDINGW, IDC_BROWSE_FOR_FOLDER_TREE, &FolderBrowser::OnExpanding)
    ON_NOTIFY(TVN_SELCHANGEDW, IDC_BROWSE_FOR_FOLDER_TREE, &FolderBrowser::OnSelChanged)
END_MESSAGE_MAP()

}  // namespace

// Only a root that names the network folder is browsed; any other root, or a null info, returns
// nullptr without showing a dialog. Example: a chosen name of 300 characters copies 259 characters
// into pszDisplayName and writes the terminator at index 259.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info) {
    if (info == nullptr || host::fs::ItemIdListText(info->pidlRoot) != host::fs::kNetworkFolder) return nullptr;
    FolderBrowser browser(*info);
    browser.m_pParentWnd = info->hwndOwner != nullptr ? CWnd::FromHandle(info->hwndOwner) : nullptr;
    if (browser.DoModal() != IDOK) return nullptr;
    if (info->pszDisplayName != nullptr) {
        const size_t n = std::min<size_t>(browser.Chosen().size(), MAX_PATH - 1);
        browser.Chosen().copy(info->pszDisplayName, n);
        info->pszDisplayName[n] = 0;
    }
    info->iImage = 0;
    return host::fs::MakeItemIdList(browser.Chosen());
}
