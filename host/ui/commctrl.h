// The common controls: list view, tree view, progress bar, animation, tabs,
// image lists and the notifications they send (WM_NOTIFY).
#pragma once

#include "host/ui/winuser.h"

// dwICC takes an OR of the ICC_ flags below.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;
// ICC_WIN95_CLASSES (0xFF) covers every other ICC_ bit listed here except ICC_STANDARD_CLASSES
// (0x4000).
constexpr DWORD ICC_LISTVIEW_CLASSES = 0x1, ICC_TREEVIEW_CLASSES = 0x2, ICC_BAR_CLASSES = 0x4,
                ICC_TAB_CLASSES = 0x8, ICC_PROGRESS_CLASS = 0x20, ICC_ANIMATE_CLASS = 0x80, ICC_WIN95_CLASSES = 0xFF,
                ICC_STANDARD_CLASSES = 0x4000;
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
void InitCommonControls();

// ---- image lists (handles and counts, no pixels) -------------------------------------------
struct IMAGELIST_;
using HIMAGELIST = IMAGELIST_*;
// The colour depths are values, not separate bits. ILC_COLOR24 (0x18) shares its bits with
// ILC_COLOR8 and ILC_COLOR16, and ILC_COLOR is 0. ILC_MASK is the only bit outside them.
constexpr UINT ILC_MASK = 0x1, ILC_COLOR = 0x0, ILC_COLOR4 = 0x4, ILC_COLOR8 = 0x8, ILC_COLOR16 = 0x10,
               ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20;
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);  // -1 appends
// This is ImageList_ReplaceIcon with index -1, so it appends and answers whatever ReplaceIcon
// answers.
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Adds an image whose pixels of colour `mask` are transparent (CLR_NONE: none are).
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1 removes all
namespace host::ui {
// The colour left out when an image of the list is drawn (CLR_NONE: none).
COLORREF ImageMaskColor(HIMAGELIST list, int index);
}  // namespace host::ui

// ---- notifications ---------------------------------------------------------------------------
struct NMHDR {
    // Every notification struct here (NMLISTVIEW, NMITEMACTIVATE, NMTREEVIEWW) starts with an
    // NMHDR. A WM_NOTIFY handler can therefore read `code` from an LPNMHDR and then cast to the
    // full struct.
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;

// Notification codes count down from 0 in unsigned arithmetic, matching Windows' negative codes
// read as UINT. For example, NM_CLICK = 0u - 2 = 0xFFFFFFFE. Each family's codes lie below its own
// *_FIRST.
constexpr UINT NM_FIRST = 0u;
constexpr UINT NM_CLICK = NM_FIRST - 2, NM_DBLCLK = NM_FIRST - 3, NM_RETURN = NM_FIRST - 4,
               NM_RCLICK = NM_FIRST - 5, NM_SETFOCUS = NM_FIRST - 7, NM_KILLFOCUS = NM_FIRST - 8;
// LVN_ITEMCHANGED = 0u - 101 = 0xFFFFFF9B. The list view in controls.cpp sends LVN_ITEMCHANGING,
// LVN_ITEMCHANGED, LVN_DELETEITEM and LVN_DELETEALLITEMS with an NMLISTVIEW.
constexpr UINT LVN_FIRST = 0u - 100;
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0, LVN_ITEMCHANGED = LVN_FIRST - 1, LVN_INSERTITEM = LVN_FIRST - 2,
               LVN_DELETEITEM = LVN_FIRST - 3, LVN_DELETEALLITEMS = LVN_FIRST - 4, LVN_COLUMNCLICK = LVN_FIRST - 8,
               LVN_KEYDOWN = LVN_FIRST - 55, LVN_ITEMACTIVATE = LVN_FIRST - 14;
constexpr UINT TVN_FIRST = 0u - 400;
// Only the W forms exist here. The tree view in controls.cpp sends TVN_SELCHANGINGW,
// TVN_SELCHANGEDW and TVN_DELETEITEMW with an NMTREEVIEWW.
constexpr UINT TVN_SELCHANGINGW = TVN_FIRST - 50, TVN_SELCHANGEDW = TVN_FIRST - 51,
               TVN_ITEMEXPANDINGW = TVN_FIRST - 54, TVN_ITEMEXPANDEDW = TVN_FIRST - 55,
               TVN_DELETEITEMW = TVN_FIRST - 58, TVN_KEYDOWN = TVN_FIRST - 12;
// The unsuffixed names are the W codes, as in a Unicode build.
constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGW, TVN_SELCHANGED = TVN_SELCHANGEDW,
               TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDW,
               TVN_DELETEITEM = TVN_DELETEITEMW;
constexpr UINT TCN_FIRST = 0u - 550;
// Listed for the tab control; the Tabs control in controls.cpp changes its selection without
// sending any of them.
constexpr UINT TCN_KEYDOWN = TCN_FIRST - 0, TCN_SELCHANGE = TCN_FIRST - 1, TCN_SELCHANGING = TCN_FIRST - 2;
// The animation control sends these as WM_COMMAND notification codes through NotifyCommand, not
// through WM_NOTIFY.
constexpr UINT ACN_START = 1, ACN_STOP = 2;

// ---- list view ----------------------------------------------------------------------------------
#define WC_LISTVIEWW u"SysListView32"
// The view is a value in LVS_TYPEMASK (0 to 3). The other LVS_ flags are separate bits; the list
// view constructor reads LVS_SINGLESEL.
constexpr DWORD LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_TYPEMASK = 0x3,
                LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_SORTASCENDING = 0x10, LVS_SORTDESCENDING = 0x20,
                LVS_NOCOLUMNHEADER = 0x4000;
// Extended styles are kept apart from the window style and are set with
// LVM_SETEXTENDEDLISTVIEWSTYLE. LVS_EX_CHECKBOXES is the one the list view acts on.
constexpr DWORD LVS_EX_GRIDLINES = 0x1, LVS_EX_CHECKBOXES = 0x4, LVS_EX_FULLROWSELECT = 0x20,
                LVS_EX_LABELTIP = 0x4000, LVS_EX_DOUBLEBUFFER = 0x10000;
// Message numbers are offsets from LVM_FIRST and are not listed in numeric order; LVM_SORTITEMS is
// LVM_FIRST + 48.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2, LVM_SETIMAGELIST = LVM_FIRST + 3, LVM_GETITEMCOUNT = LVM_FIRST + 4,
               LVM_DELETEITEM = LVM_FIRST + 8, LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETNEXTITEM = LVM_FIRST + 12,
               LVM_ENSUREVISIBLE = LVM_FIRST + 19, LVM_DELETECOLUMN = LVM_FIRST + 28,
               LVM_GETCOLUMNWIDTH = LVM_FIRST + 29, LVM_SETCOLUMNWIDTH = LVM_FIRST + 30,
               LVM_SETITEMSTATE = LVM_FIRST + 43, LVM_GETITEMSTATE = LVM_FIRST + 44,
               LVM_SETITEMCOUNT = LVM_FIRST + 47, LVM_GETSELECTEDCOUNT = LVM_FIRST + 50,
               LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54, LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55,
               LVM_GETITEMW = LVM_FIRST + 75, LVM_SETITEMW = LVM_FIRST + 76, LVM_INSERTITEMW = LVM_FIRST + 77,
               LVM_FINDITEMW = LVM_FIRST + 83, LVM_GETCOLUMNW = LVM_FIRST + 95, LVM_SETCOLUMNW = LVM_FIRST + 96,
               LVM_INSERTCOLUMNW = LVM_FIRST + 97, LVM_GETITEMTEXTW = LVM_FIRST + 115,
               LVM_SETITEMTEXTW = LVM_FIRST + 116, LVM_SORTITEMS = LVM_FIRST + 48;
// LVM_SORTITEMS' callback: the two items' data and the caller's value.
using PFNLVCOMPARE = int (*)(LPARAM first, LPARAM second, LPARAM sort);
// The LVIF_ bits in LVITEMW.mask say which fields a get fills or a set reads.
constexpr UINT LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
// LVIS_STATEIMAGEMASK holds the state image index in bits 12 to 15. INDEXTOSTATEIMAGEMASK(1) =
// 0x1000 is the unchecked box the list view gives new rows, and INDEXTOSTATEIMAGEMASK(2) = 0x2000
// counts as checked.
constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_STATEIMAGEMASK = 0xF000;
// LVM_GETNEXTITEM flags. LVNI_ALL (0) matches any row, and both bits together match only rows that
// have both states.
constexpr UINT LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;
constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8;
constexpr int LVCFMT_LEFT = 0x0, LVCFMT_RIGHT = 0x1, LVCFMT_CENTER = 0x2;
constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2;
// LVFI_PARTIAL changes an LVFI_STRING search from a whole-text match to a prefix match.
constexpr UINT LVFI_PARAM = 0x1, LVFI_STRING = 0x2, LVFI_PARTIAL = 0x8;
// Negative widths. The list view in controls.cpp stores any width it is given, these included.
constexpr int LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2;
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)

// iItem is the row and iSubItem the column, 0 being the item itself. state is read and written
// under stateMask. pszText with cchTextMax is the caller's buffer when text is fetched.
struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};
using LPLVITEMW = LVITEMW*;
// For a get, pszText with cchTextMax is the buffer the column's text is copied into.
struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
};
using LPLVCOLUMNW = LVCOLUMNW*;
struct LVFINDINFOW {
    UINT flags;
    LPCWSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
};
// iItem is -1 when the notification covers all rows (LVN_DELETEALLITEMS). uNewState and uOldState
// are the whole state words before and after a change.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
using LPNMLISTVIEW = NMLISTVIEW*;
// Same layout as NMLISTVIEW, with uKeyFlags added at the end.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;

// ---- tree view -----------------------------------------------------------------------------------
#define WC_TREEVIEWW u"SysTreeView32"
// Item handles are opaque. The tree view in controls.cpp hands out counter values starting at
// 0x100 as handles.
struct _TREEITEM;
using HTREEITEM = _TREEITEM*;
// TVI_ROOT and the insert positions below are small negative numbers cast to pointers. They lie
// far from the handles the tree view hands out, and its Key() maps TVI_ROOT to 0, the same as a
// null handle.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFD));
// The tree view reads TVS_CHECKBOXES when it is made, to give new items the unchecked state image.
constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_CHECKBOXES = 0x100;
constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1, TVM_EXPAND = TV_FIRST + 2, TVM_GETCOUNT = TV_FIRST + 5,
               TVM_SETIMAGELIST = TV_FIRST + 9, TVM_GETNEXTITEM = TV_FIRST + 10, TVM_SELECTITEM = TV_FIRST + 11,
               TVM_ENSUREVISIBLE = TV_FIRST + 20, TVM_GETITEMSTATE = TV_FIRST + 39,
               TVM_INSERTITEMW = TV_FIRST + 50, TVM_GETITEMW = TV_FIRST + 62, TVM_SETITEMW = TV_FIRST + 63;
// TVM_GETNEXTITEM's wParam. TVGN_CARET also selects with TVM_SELECTITEM; the tree view ignores any
// other kind there.
constexpr UINT TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3, TVGN_CHILD = 0x4,
               TVGN_CARET = 0x9;
// TVE_TOGGLE is TVE_COLLAPSE | TVE_EXPAND, which is why the tree view masks wParam with 3.
constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
               TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
// TVIS_EXPANDED is the open flag. TVIS_SELECTED is not stored on items: the tree view derives it
// from its caret.
constexpr UINT TVIS_SELECTED = 0x2, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20, TVIS_STATEIMAGEMASK = 0xF000;
// The cause a tree view reports in NMTREEVIEWW.action for a selection change.
constexpr UINT TVC_UNKNOWN = 0x0, TVC_BYMOUSE = 0x1, TVC_BYKEYBOARD = 0x2;
constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;

// hItem names the item for gets and sets. cChildren non-zero marks an item as having children
// before any are inserted.
struct TVITEMW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};
using LPTVITEMW = TVITEMW*;
// A null or TVI_ROOT hParent inserts at the top level. hInsertAfter is a sibling's handle, or
// TVI_FIRST, TVI_LAST or TVI_SORT.
struct TVINSERTSTRUCTW {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    TVITEMW item;
};
// For a selection change itemOld and itemNew carry handle and lParam; for a deletion only itemOld
// is filled.
struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action;
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};
using LPNMTREEVIEWW = NMTREEVIEWW*;
using NMTREEVIEW = NMTREEVIEWW;
using LPNMTREEVIEW = NMTREEVIEWW*;

// ---- progress bar, animation, tabs -------------------------------------------------------------------
#define PROGRESS_CLASSW u"msctls_progress32"
// PBM_SETRANGE packs low and high into the 16-bit halves of lParam. PBM_SETRANGE32 takes full ints
// in wParam and lParam.
constexpr UINT PBM_SETRANGE = WM_USER + 1, PBM_SETPOS = WM_USER + 2, PBM_DELTAPOS = WM_USER + 3,
               PBM_SETSTEP = WM_USER + 4, PBM_STEPIT = WM_USER + 5, PBM_SETRANGE32 = WM_USER + 6,
               PBM_GETRANGE = WM_USER + 7, PBM_GETPOS = WM_USER + 8, PBM_SETMARQUEE = WM_USER + 10;
// Filled by PBM_GETRANGE when lParam points to one.
struct PBRANGE {
    int iLow;
    int iHigh;
};

#define ANIMATE_CLASSW u"SysAnimate32"
// ACM_OPENW's lParam is a name or an integer resource id.
constexpr UINT ACM_PLAY = WM_USER + 101, ACM_STOP = WM_USER + 102, ACM_OPENW = WM_USER + 103,
               ACM_ISPLAYING = WM_USER + 104;

#define WC_TABCONTROLW u"SysTabControl32"
constexpr UINT TCM_FIRST = 0x1300;
// TCM_SETCURSEL answers the previous selection, or -1 for an index out of range.
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_DELETEITEM = TCM_FIRST + 8, TCM_DELETEALLITEMS = TCM_FIRST + 9,
               TCM_GETCURSEL = TCM_FIRST + 11, TCM_SETCURSEL = TCM_FIRST + 12, TCM_GETITEMW = TCM_FIRST + 60,
               TCM_SETITEMW = TCM_FIRST + 61, TCM_INSERTITEMW = TCM_FIRST + 62;
constexpr UINT TCIF_TEXT = 0x1, TCIF_IMAGE = 0x2, TCIF_PARAM = 0x8;
// Only TCIF_TEXT and TCIF_PARAM are acted on by the Tabs control; pszText with cchTextMax is the
// buffer for a get.
struct TCITEMW {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
