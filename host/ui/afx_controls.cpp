// The framework's control classes: thin objects over their windows' messages.
#include "host/ui/afxwin.h"

namespace {
// Turns a pointer into the LPARAM a message carries. The LPCWSTR overload is the exact match for
// wide text arguments.
LPARAM P(const void* p) { return reinterpret_cast<LPARAM>(p); }
LPARAM P(LPCWSTR p) { return reinterpret_cast<LPARAM>(p); }
}  // namespace

// ---- CButton, CStatic, CEdit -------------------------------------------------------------------

int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
// Only the low byte of the window style is kept. Higher bits, such as the BS_CENTER alignment
// bits, are dropped.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFF; }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { SendMessage(BM_SETSTYLE, style, redraw); }
HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
    // Returns the image the button held before, as BM_SETIMAGE reports it.
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, P(bitmap)));
}
HICON CButton::SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, P(icon))); }

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, P(bitmap)));
}
HBITMAP CStatic::GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
// Icons go through STM_SETICON with the handle in wParam, unlike SetBitmap, which uses
// STM_SETIMAGE and puts the handle in lParam.
HICON CStatic::SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }

// As EM_LIMITTEXT defines it, 0 sets the control's largest limit rather than an empty one.
void CEdit::SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
BOOL CEdit::SetReadOnly(BOOL readOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
void CEdit::SetModify(BOOL modified) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
// The third argument is not passed on; only start and end reach EM_SETSEL. For example, SetSel(0,
// -1) selects all text.
void CEdit::SetSel(int start, int end, BOOL) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }

// ---- CListBox, CComboBox ---------------------------------------------------------------------------

int CListBox::AddString(LPCWSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, P(text))); }
int CListBox::InsertString(int index, LPCWSTR text) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), P(text)));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
int CListBox::GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
int CListBox::GetText(int index, LPWSTR buffer) const {
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
void CListBox::GetText(int index, std::u16string& text) const {
    // The string is sized to LB_GETTEXTLEN plus one for the terminator the control writes, then
    // trimmed; a length of 5 allocates 6 and leaves 5. A negative length, which LB_ERR gives for a
    // bad index, yields an empty string.
    int n = GetTextLen(index);
    if (n < 0) {
        text.clear();
        return;
    }
    text.assign(static_cast<size_t>(n) + 1, u'\0');
    GetText(index, text.data());
    text.resize(static_cast<size_t>(n));
}
int CListBox::GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
DWORD_PTR CListBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
int CListBox::FindStringExact(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), P(text)));
}
int CListBox::SelectString(int start, LPCWSTR text) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), P(text)));
}

int CListBox::GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
int CListBox::SetSel(int index, BOOL select) {
    // LB_SETSEL takes the flag in wParam and the index in lParam, the reverse of this method's
    // parameter order. An index of -1 applies the flag to every item.
    return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(select), index));
}
int CListBox::GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
int CListBox::GetSelItems(int maxItems, LPINT indexes) const {
    // Writes at most maxItems indexes into the caller's array and returns how many were written.
    return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(maxItems), reinterpret_cast<LPARAM>(indexes)));
}
int CListBox::GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
int CListBox::SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
int CListBox::GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }

// The combo box methods mirror the list box ones with CB_ messages, and negative returns mean
// errors in the same way.
int CComboBox::AddString(LPCWSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, P(text))); }
int CComboBox::InsertString(int index, LPCWSTR text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), P(text)));
}
int CComboBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
int CComboBox::GetLBText(int index, LPWSTR buffer) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
void CComboBox::GetLBText(int index, std::u16string& text) const {
    // Uses the same sizing as CListBox::GetText: the length plus a terminator, trimmed afterwards,
    // and an empty string when the length is negative.
    int n = GetLBTextLen(index);
    if (n < 0) {
        text.clear();
        return;
    }
    text.assign(static_cast<size_t>(n) + 1, u'\0');
    GetLBText(index, text.data());
    text.resize(static_cast<size_t>(n));
}
int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}
DWORD_PTR CComboBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
int CComboBox::FindStringExact(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), P(text)));
}
int CComboBox::SelectString(int start, LPCWSTR text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), P(text)));
}

// ---- CImageList, CBitmap -------------------------------------------------------------------------

CImageList::~CImageList() { DeleteImageList(); }
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList ? TRUE : FALSE;
}
BOOL CImageList::DeleteImageList() {
    // Returns FALSE when no list is held, so a second call does nothing.
    if (!m_hImageList) return FALSE;
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return TRUE;
}
int CImageList::Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
int CImageList::Add(HBITMAP bitmap, HBITMAP mask) { return ImageList_Add(m_hImageList, bitmap, mask); }
int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    // Pixels of the mask color become transparent. A null bitmap returns -1 without touching the
    // list.
    return bitmap ? ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(bitmap->m_hObject), mask) : -1;
}
int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }

CBitmap::~CBitmap() { DeleteObject(); }
BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEW(id)); }
BOOL CBitmap::LoadBitmap(LPCWSTR name) {
    // Any bitmap already held is deleted first, so loading replaces it. If the load fails,
    // m_hObject ends up null.
    DeleteObject();
    m_hObject = LoadBitmapW(AfxGetResourceHandle(), name);
    return m_hObject ? TRUE : FALSE;
}
BOOL CBitmap::DeleteObject() {
    if (!m_hObject) return FALSE;
    ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return TRUE;
}

// ---- CListCtrl ---------------------------------------------------------------------------------------

int CListCtrl::InsertColumn(int column, LPCWSTR heading, int format, int width, int subItem) {
    LVCOLUMNW c{};
    // Text and format are always sent. Width and subitem join the mask only when they are not -1,
    // so -1 leaves them to the control's defaults.
    c.mask = LVCF_TEXT | LVCF_FMT;
    c.fmt = format;
    c.pszText = const_cast<LPWSTR>(heading);
    if (width != -1) {
        c.mask |= LVCF_WIDTH;
        c.cx = width;
    }
    if (subItem != -1) {
        c.mask |= LVCF_SUBITEM;
        c.iSubItem = subItem;
    }
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), P(&c)));
}
BOOL CListCtrl::DeleteColumn(int column) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column))); }
BOOL CListCtrl::SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width));
}
int CListCtrl::InsertItem(int item, LPCWSTR text) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = item;
    it.pszText = const_cast<LPWSTR>(text);
    // Both convenience forms fill a zeroed LVITEMW for subitem 0 and return the new item's index,
    // or -1 on failure.
    return InsertItem(&it);
}
int CListCtrl::InsertItem(int item, LPCWSTR text, int image) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = item;
    it.pszText = const_cast<LPWSTR>(text);
    it.iImage = image;
    return InsertItem(&it);
}
int CListCtrl::InsertItem(const LVITEMW* item) { return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, P(item))); }
BOOL CListCtrl::SetItemText(int item, int subItem, LPCWSTR text) {
    LVITEMW it{};
    // LVM_SETITEMTEXTW reads only iSubItem and pszText from the struct; the item index travels in
    // wParam.
    it.iSubItem = subItem;
    it.pszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), P(&it)));
}
int CListCtrl::GetItemText(int item, int subItem, LPWSTR text, int maxCount) const {
    LVITEMW it{};
    it.iSubItem = subItem;
    it.pszText = text;
    it.cchTextMax = maxCount;
    return static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), P(&it)));
}
std::u16string CListCtrl::GetItemText(int item, int subItem) const {
    // Reads into a 1024-character buffer and trims it to the returned count, so longer text comes
    // back cut to what fits.
    std::u16string buffer(1024, u'\0');
    int n = GetItemText(item, subItem, buffer.data(), static_cast<int>(buffer.size()));
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    it.lParam = static_cast<LPARAM>(data);
    return SetItem(&it);
}
DWORD_PTR CListCtrl::GetItemData(int item) const {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    // Returns 0 when the item does not exist, which cannot be told apart from data that was set to
    // 0.
    return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    LVITEMW it{};
    it.state = state;
    it.stateMask = mask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), P(&it)));
}
UINT CListCtrl::GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
}
BOOL CListCtrl::SetItem(const LVITEMW* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, P(item))); }
BOOL CListCtrl::GetItem(LVITEMW* item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, P(item))); }
BOOL CListCtrl::SetCheck(int item, BOOL check) {
    // Checkbox state uses state image 1 for unchecked and 2 for checked, placed from bit 12 upward
    // by INDEXTOSTATEIMAGEMASK.
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}
BOOL CListCtrl::GetCheck(int item) const {
    // For example, a checked item gives 0x2000 >> 12 = 2, then 2 - 1 = 1, which is TRUE. An
    // unchecked item gives 1 - 1 = 0. An item with no state image wraps below zero as UINT, which
    // is also FALSE.
    return ((GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1 ? TRUE : FALSE;
}
int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
BOOL CListCtrl::DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
int CListCtrl::GetNextItem(int item, int flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), flags));
}
int CListCtrl::GetSelectedCount() const { return static_cast<int>(SendMessage(LVM_GETSELECTEDCOUNT)); }
// Returns the first selected item from the top, or -1 when nothing is selected.
int CListCtrl::GetSelectionMark() const { return GetNextItem(-1, LVNI_SELECTED); }
BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    // LVM_SORTITEMS takes the caller's data in wParam and the compare function in lParam. The
    // function is given each item's lParam, not its index.
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)));
}
DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
    // A wParam of 0 replaces every extended style bit with exStyle. The styles that were set
    // before are returned.
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(exStyle)));
}
DWORD CListCtrl::GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
HIMAGELIST CListCtrl::SetImageList(CImageList* list, int which) {
    // A null list detaches the image list of the kind that which names (LVSIL_ values). The handle
    // held before is returned.
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), P(list ? list->m_hImageList : nullptr)));
}
BOOL CListCtrl::EnsureVisible(int item, BOOL partialOK) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOK));
}

// ---- CTreeCtrl ---------------------------------------------------------------------------------------

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
    // The zeroed struct leaves item fields other than text unset. A null parent inserts at the
    // root.
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPWSTR>(text);
    return InsertItem(&ins);
}
HTREEITEM CTreeCtrl::InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<LPWSTR>(text);
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    return InsertItem(&ins);
}
HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCTW* insert) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, P(insert)));
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, P(item))); }
// Deleting TVI_ROOT removes every item in the tree.
BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) { return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, P(item))); }
UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
namespace {
// Every navigation getter goes through TVM_GETNEXTITEM with a TVGN_ flag. ROOT and CARET ignore
// the item argument, and null means there is no such item.
HTREEITEM Next(const CTreeCtrl* tree, UINT flag, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(tree->SendMessage(TVM_GETNEXTITEM, flag, reinterpret_cast<LPARAM>(item)));
}
}  // namespace
HTREEITEM CTreeCtrl::GetRootItem() const { return Next(this, TVGN_ROOT, nullptr); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const { return Next(this, TVGN_CHILD, item); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const { return Next(this, TVGN_NEXT, item); }
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const { return Next(this, TVGN_PREVIOUS, item); }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return Next(this, TVGN_PARENT, item); }
HTREEITEM CTreeCtrl::GetSelectedItem() const { return Next(this, TVGN_CARET, nullptr); }
BOOL CTreeCtrl::SelectItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, P(item))); }
// Looks for an actual first child, so an item that has no child items yet reports FALSE.
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
std::u16string CTreeCtrl::GetItemText(HTREEITEM item) const {
    std::u16string buffer(1024, u'\0');
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = buffer.data();
    it.cchTextMax = static_cast<int>(buffer.size());
    // TVIF_HANDLE makes hItem name the item. A failed lookup gives an empty string, and text
    // longer than the 1024-character buffer comes back cut.
    if (!SendMessage(TVM_GETITEMW, 0, P(&it))) return u"";
    return std::u16string(buffer.c_str());
}
BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCWSTR text) {
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, P(&it)));
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    TVITEMW it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    // As in the list control, 0 is returned for a missing item as well as for data that was set to
    // 0.
    return SendMessage(TVM_GETITEMW, 0, P(&it)) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    TVITEMW it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    it.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, P(&it)));
}
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
}
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    TVITEMW it{};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.hItem = item;
    it.state = state;
    it.stateMask = mask;
    return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, P(&it)));
}
BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
    // A state image of 2 means checked. Here the raw index is compared, while CListCtrl::GetCheck
    // subtracts one first.
    return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2 ? TRUE : FALSE;
}
BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}
HIMAGELIST CTreeCtrl::SetImageList(CImageList* list, int which) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which), P(list ? list->m_hImageList : nullptr)));
}

// ---- CProgressCtrl, CAnimateCtrl, CTabCtrl ------------------------------------------------------------

void CProgressCtrl::SetRange(short low, short high) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)); }
// SetRange packs both limits into the 16-bit halves of lParam, while SetRange32 passes two full
// ints.
void CProgressCtrl::SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
void CProgressCtrl::GetRange(int& low, int& high) const {
    PBRANGE r{};
    // With wParam TRUE, the control fills r with both limits; only r is read.
    SendMessage(PBM_GETRANGE, TRUE, P(&r));
    low = r.iLow;
    high = r.iHigh;
}
int CProgressCtrl::SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
// Moves by delta from the current position and returns the position held before.
int CProgressCtrl::OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
int CProgressCtrl::SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }

BOOL CAnimateCtrl::Open(LPCWSTR fileName) {
    return static_cast<BOOL>(SendMessage(ACM_OPENW, 0, P(fileName)));
}
BOOL CAnimateCtrl::Open(UINT resourceId) {
    // The clip is loaded from the resource module, whose handle goes in wParam, with the id as a
    // resource name.
    return static_cast<BOOL>(SendMessage(ACM_OPENW, reinterpret_cast<WPARAM>(AfxGetResourceHandle()), P(MAKEINTRESOURCEW(resourceId))));
}
BOOL CAnimateCtrl::Play(UINT from, UINT to, UINT repeat) {
    return static_cast<BOOL>(SendMessage(ACM_PLAY, repeat, MAKELPARAM(from, to)));
}
BOOL CAnimateCtrl::Stop() { return static_cast<BOOL>(SendMessage(ACM_STOP)); }
// Opening a null name closes the clip that is currently open.
BOOL CAnimateCtrl::Close() { return static_cast<BOOL>(SendMessage(ACM_OPENW, 0, 0)); }

LONG CTabCtrl::InsertItem(int index, LPCWSTR text) {
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPWSTR>(text);
    // The tab gets only text and is inserted at index. The new tab's index, or -1, is returned.
    return InsertItem(index, &it);
}
LONG CTabCtrl::InsertItem(int index, const TCITEMW* item) {
    return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), P(item)));
}
BOOL CTabCtrl::DeleteItem(int index) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index))); }
BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
int CTabCtrl::GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
int CTabCtrl::GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
int CTabCtrl::SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
BOOL CTabCtrl::GetItem(int index, TCITEMW* item) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMW, static_cast<WPARAM>(index), P(item)));
}
