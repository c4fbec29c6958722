// What a person does to a control, as Windows' controls take it: the same for
// every backend (the script's steps and the window's clicks and keys).
#include <algorithm>
#include <functional>

#include "host/ui/backend.h"
#include "host/ui/internal.h"

namespace host::ui {

// Lists the items depth-first, each one followed by its descendants before its next sibling, and
// including items inside collapsed branches. For example, A with children A1 and A2, then B, gives
// A, A1, A2, B, so index 3 is B. The recursion goes as deep as the tree does.
std::vector<HTREEITEM> TreeOrder(HWND tree) {
    std::vector<HTREEITEM> out;
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
        for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
            out.push_back(item);
            walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))));
        }
    };
    walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    return out;
}

namespace {

// Gives an empty name when Local finds no window, so every class test below fails and the action
// reports the wrong kind of control.
std::u16string ClassOf(HWND control) {
    auto w = Local(control);
    return w ? w->className : u"";
}

}  // namespace

// A non-empty result is a refusal reason starting with a space or a colon; an empty one means the
// step was done.
std::string PressButton(HWND control) {
    if (ClassOf(control) != u"Button") return " is not a button";
    SendMessageW(control, BM_CLICK, 0, 0);
    return "";
}

// Replaces the whole text, cut to the current limit: with a limit of 5, "abcdefg" becomes "abcde".
// The modify flag is then set, so the program sees a user edit.
std::string TypeText(HWND control, std::u16string text) {
    if (ClassOf(control) != u"Edit") return " is not an edit";
    if (StyleOf(control) & ES_READONLY) return " is read-only";
    size_t limit = static_cast<size_t>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0));
    if (text.size() > limit) text.resize(limit);
    SetWindowTextW(control, text.c_str());
    SendMessageW(control, EM_SETMODIFY, TRUE, 0);
    return "";
}

// Clicks only when the state must change, so the program gets the same notifications a real click
// would cause. Any state other than BST_CHECKED counts as unchecked.
std::string SetChecked(HWND control, bool on) {
    DWORD type = StyleOf(control) & BS_TYPEMASK;
    if (ClassOf(control) != u"Button" || type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX)
        return " is not a check box or radio button";
    bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked == on) return "";
    if (!on && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON))
        return ": a radio button is unchecked by checking another one";
    SendMessageW(control, BM_CLICK, 0, 0);
    return "";
}

std::string CheckItem(HWND control, size_t index, bool on) {
    const std::u16string cls = ClassOf(control);
    // State image 2 is the checked box and 1 is the unchecked one.
    UINT image = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    if (cls == u"SysListView32") {
        if (!(SendMessageW(control, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES)) return " has no check boxes";
        LVITEMW item{};
        item.state = image;
        item.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageW(control, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
        return "";
    }
    if (cls == u"SysTreeView32") {
        if (!(StyleOf(control) & TVS_CHECKBOXES)) return " has no check boxes";
        auto order = TreeOrder(control);
        if (index >= order.size()) return " has no such item";
        TVITEMW item{};
        item.mask = TVIF_STATE | TVIF_HANDLE;
        item.hItem = order[index];
        item.state = image;
        item.stateMask = TVIS_STATEIMAGEMASK;
        // The state is set first, then NM_CLICK is sent, so the parent already reads the new check
        // state.
        SendMessageW(control, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        NMHDR click{};
        click.code = NM_CLICK;
        NotifyParent(control, click);
        return "";
    }
    return " has no items with check boxes";
}

namespace {

// A list view allows multiple selection unless it has LVS_SINGLESEL. A list box allows it with
// either multiple-selection style. Combo boxes, trees and tabs allow one item only.
bool MultipleSelection(HWND control) {
    const std::u16string cls = ClassOf(control);
    if (cls == u"SysListView32") return (StyleOf(control) & LVS_SINGLESEL) == 0;
    return cls == u"ListBox" && (StyleOf(control) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// The focus bit is in the mask only when focus is asked for, so deselecting rows leaves the focus
// where it is.
void SetRowSelected(HWND control, size_t index, bool on, bool focus) {
    LVITEMW item{};
    item.state = on ? LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0u) : 0u;
    item.stateMask = LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0u);
    SendMessageW(control, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
}

void NotifyRowClick(HWND control, size_t index, UINT code) {
    NMITEMACTIVATE click{};
    click.hdr.code = code;
    click.iItem = static_cast<int>(index);
    NotifyParent(control, click.hdr);
}

void NotifyList(HWND control, UINT code) {
    // As with the real control, a list box sends its notifications only when it has LBS_NOTIFY.
    if (StyleOf(control) & LBS_NOTIFY) NotifyCommand(control, code);
}

}  // namespace

std::string SelectItem(HWND control, size_t index) { return SelectItems(control, {index}); }

// A multiple-selection control accepts an empty list and does nothing. Every other control needs
// exactly one index, and only the first index is used on the single-selection paths.
std::string SelectItems(HWND control, const std::vector<size_t>& indexes) {
    const std::u16string cls = ClassOf(control);
    if (indexes.size() != 1 && !MultipleSelection(control)) return " selects one item only";
    if (indexes.empty()) return "";
    const size_t index = indexes.front();
    if (cls == u"SysListView32") {
        // A click on the first row, Ctrl+click on the others: only these stay selected.
        const auto count = static_cast<size_t>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        // Every index is checked before anything changes, so a bad index leaves the selection as
        // it was.
        for (size_t i : indexes)
            if (i >= count) return " has no such item";
        for (size_t i = 0; i < count; ++i)
            if (std::find(indexes.begin(), indexes.end(), i) == indexes.end()) SetRowSelected(control, i, false, false);
        // Each row takes the focus in turn, so the focus ends on the last index given.
        for (size_t i : indexes) {
            SetRowSelected(control, i, true, true);
            NotifyRowClick(control, i, NM_CLICK);
        }
    } else if (MultipleSelection(control)) {
        // A click on the first, Ctrl+click on the others: only these stay selected.
        const auto count = static_cast<size_t>(SendMessageW(control, LB_GETCOUNT, 0, 0));
        for (size_t i : indexes)
            if (i >= count) return " has no such item";
        // An index of -1 with FALSE clears every selection first.
        SendMessageW(control, LB_SETSEL, FALSE, -1);
        for (size_t i : indexes) SendMessageW(control, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        NotifyList(control, LBN_SELCHANGE);
    } else if (cls == u"ListBox") {
        SendMessageW(control, LB_SETCURSEL, index, 0);
        NotifyList(control, LBN_SELCHANGE);
    } else if (cls == u"ComboBox") {
        SendMessageW(control, CB_SETCURSEL, index, 0);
        NotifyCommand(control, CBN_SELCHANGE);
    } else if (cls == u"SysTreeView32") {
        auto order = TreeOrder(control);
        if (index >= order.size()) return " has no such item";
        SendMessageW(control, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(order[index]));
    } else if (cls == u"SysTabControl32") {
        NMHDR hdr{};
        hdr.code = TCN_SELCHANGING;
        // A non-zero answer to TCN_SELCHANGING keeps the current tab. TCM_SETCURSEL sends no
        // notifications itself, so both are sent here.
        if (NotifyParent(control, hdr)) return "";  // the program keeps the current tab
        SendMessageW(control, TCM_SETCURSEL, index, 0);
        hdr.code = TCN_SELCHANGE;
        NotifyParent(control, hdr);
    } else {
        return " has no items to select";
    }
    return "";
}

std::string ToggleItem(HWND control, size_t index) {
    if (!MultipleSelection(control)) return SelectItem(control, index);
    if (ClassOf(control) == u"SysListView32") {
        // Ctrl+click on a row.
        if (index >= static_cast<size_t>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0))) return " has no such item";
        // The row's selection is flipped: it becomes selected only if it was not selected before.
        const bool on = (SendMessageW(control, LVM_GETITEMSTATE, index, LVIS_SELECTED) & LVIS_SELECTED) == 0;
        SetRowSelected(control, index, on, true);
        NotifyRowClick(control, index, NM_CLICK);
        return "";
    }
    const LRESULT state = SendMessageW(control, LB_GETSEL, index, 0);
    // LB_GETSEL gives LB_ERR for a bad index, and otherwise 0 for an unselected item.
    if (state == LB_ERR) return " has no such item";
    SendMessageW(control, LB_SETSEL, state == 0, static_cast<LPARAM>(index));
    NotifyList(control, LBN_SELCHANGE);
    return "";
}

// Selects from the anchor to the index and deselects every other row. For example, anchor 5 and
// index 2 selects 5, 4, 3 and 2, with the focus only on 2. A single-selection list view, or a list
// box without LBS_EXTENDEDSEL, falls back to SelectItem.
std::string SelectRange(HWND control, size_t anchor, size_t index) {
    if (ClassOf(control) == u"SysListView32" && MultipleSelection(control)) {
        // Shift+click on a row: the rows from the anchor to it, the focus on it.
        const auto count = static_cast<size_t>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        if (anchor >= count || index >= count) return " has no such item";
        for (size_t i = 0; i < count; ++i)
            if (i < std::min(anchor, index) || i > std::max(anchor, index)) SetRowSelected(control, i, false, false);
        // Each step moves i one row toward index, so the loop stops after |anchor − index| + 1
        // rows.
        for (size_t i = anchor;; i = i < index ? i + 1 : i - 1) {
            SetRowSelected(control, i, true, i == index);
            if (i == index) break;
        }
        NotifyRowClick(control, index, NM_CLICK);
        return "";
    }
    if (ClassOf(control) != u"ListBox" || !(StyleOf(control) & LBS_EXTENDEDSEL)) return SelectItem(control, index);
    const auto count = static_cast<size_t>(SendMessageW(control, LB_GETCOUNT, 0, 0));
    if (anchor >= count || index >= count) return " has no such item";
    SendMessageW(control, LB_SETSEL, FALSE, -1);
    // From the anchor to the item, so that the focus ends on the item.
    for (size_t i = anchor;; i = i < index ? i + 1 : i - 1) {
        SendMessageW(control, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        if (i == index) break;
    }
    NotifyList(control, LBN_SELCHANGE);
    return "";
}

std::string ActivateItem(HWND control, size_t index) {
    if (ClassOf(control) == u"SysListView32") {
        // A double click on a row: selected, then activated.
        const auto count = static_cast<size_t>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        if (index >= count) return " has no such item";
        // Produces NM_CLICK from the selection, then NM_DBLCLK, then LVN_ITEMACTIVATE.
        std::string refused = SelectItem(control, index);
        if (!refused.empty()) return refused;
        NotifyRowClick(control, index, NM_DBLCLK);
        // The program may have moved or removed rows on the double click; the
        // activation names the row only while it is still there.
        if (index < static_cast<size_t>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0)))
            NotifyRowClick(control, index, LVN_ITEMACTIVATE);
        return "";
    }
    if (ClassOf(control) == u"SysTreeView32") {
        // A double click on an item: selected, then NM_DBLCLK; unless the
        // program takes that, the item opens or closes.
        auto order = TreeOrder(control);
        if (index >= order.size()) return " has no such item";
        std::string refused = SelectItem(control, index);
        if (!refused.empty()) return refused;
        NMHDR click{};
        click.code = NM_DBLCLK;
        if (NotifyParent(control, click)) return "";
        // If the item does not open, because it is already open, has no children or the program
        // refuses, the item is closed instead. A closed item with nothing under it stays as it is.
        if (!ExpandTreeItem(control, order[index], TVE_EXPAND)) ExpandTreeItem(control, order[index], TVE_COLLAPSE);
        return "";
    }
    if (ClassOf(control) != u"ListBox") return " is not a list box";
    // A double click: the first click selects the item alone, the second activates it.
    std::string refused = SelectItem(control, index);
    if (!refused.empty()) return refused;
    // LBN_DBLCLK also depends on LBS_NOTIFY.
    NotifyList(control, LBN_DBLCLK);
    return "";
}

}  // namespace host::ui

namespace host::ui {

// Returns true only when the item opened, closed, or lost its button. A step that would change
// nothing, or that the program refuses, returns false.
bool ExpandTreeItem(HWND tree, HTREEITEM item, UINT action) {
    // Children are counted fresh each time, because the program may add them while handling
    // TVN_ITEMEXPANDING.
    const auto child = [&] { return SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) != 0; };
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    it.hItem = item;
    it.stateMask = TVIS_EXPANDED;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return false;
    // An item counts as open only when it has the expanded flag and at least one child.
    const bool open = (it.state & TVIS_EXPANDED) && child();
    // Opening is skipped when the item is already open or cChildren is 0. Closing is skipped when
    // the item is not open.
    if (action == TVE_EXPAND ? open || it.cChildren == 0 : !open) return false;
    // The program is asked first (it may fill the children) and may refuse.
    NMTREEVIEWW nm{};
    nm.hdr.code = TVN_ITEMEXPANDINGW;
    nm.action = action;
    nm.itemNew.hItem = item;
    nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemNew.lParam = it.lParam;
    // A non-zero reply refuses the step, and no TVN_ITEMEXPANDED follows.
    if (NotifyParent(tree, nm.hdr)) return false;
    if (action == TVE_EXPAND && !child()) {
        // Nothing under it after all: the item loses its button.
        it.mask = TVIF_HANDLE | TVIF_CHILDREN | TVIF_STATE;
        it.cChildren = 0;
        it.state = 0;
        SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        return true;
    }
    if (action == TVE_COLLAPSE) {
        // The selection inside the closed branch moves to the item.
        auto caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        // The walk starts at the caret and climbs through its parents. It moves the selection only
        // when the item is a true ancestor; the caret sitting on the item itself does not count.
        for (HTREEITEM up = caret; up;
             up = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(up))))
            if (up != caret && up == item) {
                SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
                break;
            }
    }
    // The control's own TVM_EXPAND runs between the two notifications, so TVN_ITEMEXPANDED reports
    // the new state.
    SendMessageW(tree, TVM_EXPAND, action, reinterpret_cast<LPARAM>(item));
    nm.hdr.code = TVN_ITEMEXPANDEDW;
    NotifyParent(tree, nm.hdr);
    return true;
}

namespace {

std::string OpenOrClose(HWND control, size_t index, UINT action) {
    if (ClassOf(control) != u"SysTreeView32") return " is not a tree";
    auto order = TreeOrder(control);
    if (index >= order.size()) return " has no such item";
    // The result is ignored, so a step that changes nothing, or is refused, still succeeds.
    ExpandTreeItem(control, order[index], action);
    return "";
}

}  // namespace

std::string ExpandItem(HWND control, size_t index) { return OpenOrClose(control, index, TVE_EXPAND); }
std::string CollapseItem(HWND control, size_t index) { return OpenOrClose(control, index, TVE_COLLAPSE); }

}  // namespace host::ui
