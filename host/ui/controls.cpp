// The built-in window classes. Each control holds its own state and answers
// its class's messages as Windows' control does; the backend only shows it.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iconv.h>
#include <map>
#include <string>
#include <string_view>

#include "host/base/codepage.h"
#include "host/base/utf.h"
#include "host/ui/internal.h"
#include "host/ui/richedit.h"

namespace host::ui {
namespace {

// A null buffer copies nothing and answers the full length, the size a caller must allow for. A
// max of 0 writes nothing and answers 0. Otherwise at most max-1 characters and a terminator are
// written, and the count written is answered. For example, u"Hello" with max 4 writes "Hel\0" and
// answers 3.
LRESULT CopyOut(const std::u16string& text, LPWSTR buffer, size_t max) {
    if (!buffer) return static_cast<LRESULT>(text.size());
    if (max == 0) return 0;
    size_t n = std::min(text.size(), max - 1);
    std::copy(text.begin(), text.begin() + static_cast<long>(n), buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}
// A buffer Windows assumes large enough (LB_GETTEXT, CB_GETLBTEXT).
LRESULT CopyAll(const std::u16string& text, LPWSTR buffer) { return CopyOut(text, buffer, text.size() + 1); }

// A null lParam reads as an empty string; otherwise the text is read up to its terminator.
std::u16string TextArg(LPARAM lParam) {
    auto p = reinterpret_cast<LPCWSTR>(lParam);
    return p ? std::u16string(p) : std::u16string();
}

// ---- buttons ----------------------------------------------------------------------------

class Button : public Control {
public:
    // type_ keeps only the BS_TYPEMASK bits of the style; BM_SETSTYLE is the one message that
    // changes it.
    explicit Button(DWORD style) : type_(style & BS_TYPEMASK) {}

    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        handled = true;
        switch (msg) {
            // A button that is not checkable always answers BST_UNCHECKED.
            case BM_GETCHECK: return IsCheckable() ? check_ : BST_UNCHECKED;
            case BM_SETCHECK:
                // Only the low two bits are kept; a non-checkable button ignores the message.
                if (IsCheckable()) check_ = static_cast<UINT>(wParam) & 3;
                return 0;
            // Only the check bits are reported. No pushed or focus state is kept, so BM_SETSTATE
            // has nothing to change.
            case BM_GETSTATE: return (IsCheckable() ? check_ : 0);
            case BM_SETSTATE: return 0;
            case BM_SETSTYLE:
                type_ = static_cast<DWORD>(wParam) & BS_TYPEMASK;
                // The window style is rewritten too, so StyleOf and the radio group walk of other
                // buttons see the new kind.
                SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(hwnd) & ~BS_TYPEMASK) | type_));
                return 0;
            // After the swap lParam holds the previous image, which is the answer.
            case BM_SETIMAGE: std::swap(image_, lParam); return lParam;
            case BM_GETIMAGE: return image_;
            // BM_CLICK goes through Click, so a disabled button ignores it just as it ignores a
            // person's click.
            case BM_CLICK: Click(hwnd); return 0;
            default: handled = false; return 0;
        }
    }

    void Fill(ControlView& v) const override { v.check = IsCheckable() ? check_ : 0; }
    std::string Describe() const override {
        if (!IsCheckable()) return "";
        return check_ == BST_CHECKED ? "checked" : check_ == BST_INDETERMINATE ? "indeterminate" : "unchecked";
    }

private:
    // Push buttons, group boxes and the other kinds are not checkable, so their check state always
    // reads as unchecked.
    bool IsCheckable() const {
        return type_ == BS_CHECKBOX || type_ == BS_AUTOCHECKBOX || type_ == BS_RADIOBUTTON || type_ == BS_3STATE ||
               type_ == BS_AUTO3STATE || type_ == BS_AUTORADIOBUTTON;
    }

    // A click: the automatic kinds change their own state first, then the parent hears BN_CLICKED.
    void Click(HWND hwnd) {
        // A disabled button changes nothing and sends no BN_CLICKED.
        if (!IsWindowEnabled(hwnd)) return;
        if (type_ == BS_AUTOCHECKBOX) check_ = check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        // With BST_UNCHECKED 0, BST_CHECKED 1 and BST_INDETERMINATE 2, each click steps unchecked,
        // checked, indeterminate, then back to unchecked.
        if (type_ == BS_AUTO3STATE) check_ = (check_ + 1) % 3;
        if (type_ == BS_AUTORADIOBUTTON) {
            // The group runs from the nearest earlier sibling with WS_GROUP, or the first child,
            // up to the next one with WS_GROUP. With siblings A(WS_GROUP) B C D(WS_GROUP) E, a
            // click on C clears A and B but leaves D and E.
            check_ = BST_CHECKED;
            // The group: from the nearest WS_GROUP control up to the next one.
            HWND parent = GetParent(hwnd);
            std::vector<HWND> siblings = ChildrenOf(parent);
            auto me = std::find(siblings.begin(), siblings.end(), hwnd);
            if (me != siblings.end()) {
                auto first = me;
                while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
                for (auto it = first; it != siblings.end(); ++it) {
                    if (it != first && (StyleOf(*it) & WS_GROUP)) break;
                    if (*it == hwnd) continue;
                    auto w = Local(*it);
                    // Only other BS_AUTORADIOBUTTON buttons are cleared, through BM_SETCHECK.
                    // Plain radio buttons and check boxes in the group keep their state.
                    if (w && w->className == u"Button" && (w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                        SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
                }
            }
        }
        // Sent after the state change, so the parent's BN_CLICKED handler reads the new check.
        NotifyCommand(hwnd, BN_CLICKED);
    }

    DWORD type_;
    UINT check_ = BST_UNCHECKED;
    LPARAM image_ = 0;
};

// ---- statics ----------------------------------------------------------------------------

class Static : public Control {
public:
    LRESULT Handle(HWND, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        handled = true;
        switch (msg) {
            case STM_SETIMAGE:
                // The image type is recorded so STM_GETIMAGE answers only for the same type. After
                // an STM_SETIMAGE with IMAGE_BITMAP, STM_GETICON answers 0.
                imageType_ = static_cast<UINT>(wParam);
                std::swap(image_, lParam);
                return lParam;
            case STM_GETIMAGE: return static_cast<UINT>(wParam) == imageType_ ? image_ : 0;
            case STM_SETICON: {
                imageType_ = IMAGE_ICON;
                LPARAM previous = image_;
                image_ = static_cast<LPARAM>(wParam);
                return previous;
            }
            case STM_GETICON: return imageType_ == IMAGE_ICON ? image_ : 0;
            default: handled = false; return 0;
        }
    }
    // Reports only whether an image is set, not its kind.
    std::string Describe() const override { return image_ ? "image" : ""; }
    void Fill(ControlView& v) const override { v.image = image_; }

private:
    UINT imageType_ = IMAGE_BITMAP;
    LPARAM image_ = 0;
};

// ---- edits ------------------------------------------------------------------------------

class Edit : public Control {
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        handled = true;
        switch (msg) {
            case WM_SETTEXT:
                // The limit does not apply to WM_SETTEXT; the parent hears EN_CHANGE.
                // The caret goes to the start, nothing selected.
                DefWindowProcW(hwnd, msg, wParam, lParam);
                modified_ = false;
                anchor_ = caret_ = 0;
                NotifyCommand(hwnd, EN_CHANGE);
                return TRUE;
            // A limit of 0 stands for the largest one, 0x7FFFFFFE.
            case EM_LIMITTEXT: limit_ = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE; return 0;
            case EM_GETLIMITTEXT: return limit_;
            case EM_SETREADONLY: {
                DWORD style = StyleOf(hwnd);
                SetWindowLongPtrW(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
                return TRUE;
            }
            case EM_GETMODIFY: return modified_;
            case EM_SETMODIFY: modified_ = wParam != 0; return 0;
            case EM_SETSEL: SetSelection(hwnd, static_cast<INT_PTR>(wParam), lParam); return 0;
            case EM_GETSEL: {
                const DWORD from = static_cast<DWORD>(std::min(anchor_, caret_));
                const DWORD to = static_cast<DWORD>(std::max(anchor_, caret_));
                if (wParam) *reinterpret_cast<DWORD*>(wParam) = from;
                if (lParam) *reinterpret_cast<DWORD*>(lParam) = to;
                // The packed answer holds only 16-bit positions; a larger position answers -1, and
                // the caller must pass pointers instead. For example, a selection 3..70000 answers
                // -1 but still writes 3 and 70000 through the pointers.
                return from > 0xFFFF || to > 0xFFFF ? -1 : MAKELRESULT(from, to);
            }
            case EM_SCROLLCARET: return TRUE;  // a backend shows the caret where it is
            default: handled = false; return 0;
        }
    }
    // selections_ counts every EM_SETSEL, including ones that repeat the same positions, and goes
    // to the view with the positions.
    void Fill(ControlView& v) const override {
        v.limit = limit_;
        v.anchor = anchor_;
        v.caret = caret_;
        v.selections = selections_;
    }

private:
    // EM_SETSEL: from `start` to `end`, the caret at `end`; an end of -1 (or
    // past the text) is the text's end, a start of -1 takes the selection away
    // and leaves the caret where it is.
    void SetSelection(HWND hwnd, INT_PTR start, LPARAM end) {
        // The length is in UTF-16 units, the same units the positions use.
        const auto length = static_cast<INT_PTR>(GetWindowTextLengthW(hwnd));
        if (start == -1) {
            anchor_ = caret_;
        } else {
            // For a 6-character text, EM_SETSEL(2, -1) gives anchor 2 and caret 6, and
            // EM_SETSEL(8, 1) gives anchor 6 and caret 1. EM_GETSEL then answers the lower
            // position first.
            const auto clamp = [&](INT_PTR at) { return static_cast<int>(at < 0 || at > length ? length : at); };
            anchor_ = clamp(start);
            caret_ = clamp(end);
        }
        ++selections_;
    }

    // The default limit. WM_SETTEXT ignores it; TypeText in backend.h applies it.
    UINT limit_ = 30000;
    bool modified_ = false;
    int anchor_ = 0, caret_ = 0;
    unsigned selections_ = 0;
};

// ---- list and combo boxes ------------------------------------------------------------------

struct ListMessages {
    // The message number for each operation, plus the error answer, so that one class answers both
    // list boxes and combo boxes.
    UINT add, insert, remove, reset, count, getCurSel, setCurSel, getText, getTextLen, getData, setData, findExact,
        find, selectString;
    LRESULT err;
};
constexpr ListMessages kListBox{LB_ADDSTRING,  LB_INSERTSTRING, LB_DELETESTRING,    LB_RESETCONTENT, LB_GETCOUNT,
                                LB_GETCURSEL,  LB_SETCURSEL,    LB_GETTEXT,         LB_GETTEXTLEN,   LB_GETITEMDATA,
                                LB_SETITEMDATA, LB_FINDSTRINGEXACT, LB_FINDSTRING, LB_SELECTSTRING, LB_ERR};
constexpr ListMessages kComboBox{CB_ADDSTRING,  CB_INSERTSTRING, CB_DELETESTRING,    CB_RESETCONTENT, CB_GETCOUNT,
                                 CB_GETCURSEL,  CB_SETCURSEL,    CB_GETLBTEXT,       CB_GETLBTEXTLEN, CB_GETITEMDATA,
                                 CB_SETITEMDATA, CB_FINDSTRINGEXACT, CB_FINDSTRING, CB_SELECTSTRING, CB_ERR};

class ListLike : public Control {
public:
    // sorted comes from LBS_SORT or CBS_SORT. multi is true for LBS_MULTIPLESEL or LBS_EXTENDEDSEL
    // and is never set for a combo box.
    ListLike(const ListMessages& m, bool sorted, bool combo, bool multi = false)
        : m_(m), sorted_(sorted), combo_(combo), multi_(multi) {}

    LRESULT Handle(HWND, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        handled = true;
        const LRESULT err = m_.err;
        // The unsigned cast makes an index of -1 out of range.
        auto valid = [&](WPARAM i) { return static_cast<size_t>(i) < items_.size(); };
        // An add on a sorted list goes after every item that compares equal or lower, ignoring
        // case, so equal texts keep the order they were added in. For ["apple", "Cherry"], adding
        // "banana" goes to index 1. An insert never sorts. An insert with -1 appends, and one past
        // the end answers err.
        if (msg == m_.add || msg == m_.insert) {
            Item item{TextArg(lParam), 0, false};
            size_t at = items_.size();
            if (msg == m_.insert) {
                int index = static_cast<int>(wParam);
                if (index > static_cast<int>(items_.size())) return err;
                if (index >= 0) at = static_cast<size_t>(index);
            } else if (sorted_) {
                at = 0;
                while (at < items_.size() && CompareNoCase(items_[at].text, item.text) <= 0) ++at;
            }
            items_.insert(items_.begin() + static_cast<long>(at), item);
            // The selection follows its item when something is inserted at or before it; -1 stays
            // -1 because at is never negative.
            if (selected_ >= static_cast<int>(at)) ++selected_;
            if (caret_ >= static_cast<int>(at) && items_.size() > 1) ++caret_;
            return static_cast<LRESULT>(at);
        }
        // Removing the selected item leaves no selection. The answer is the count of items left.
        if (msg == m_.remove) {
            if (!valid(wParam)) return err;
            items_.erase(items_.begin() + static_cast<long>(wParam));
            if (selected_ == static_cast<int>(wParam)) selected_ = -1;
            else if (selected_ > static_cast<int>(wParam)) --selected_;
            // The caret steps back when an item before it goes, or when it would now point past
            // the end.
            if (caret_ > static_cast<int>(wParam) || caret_ >= static_cast<int>(items_.size())) --caret_;
            // The first shown item is kept within the list, and is 0 when the list is empty.
            top_ = std::min(top_, std::max(0, static_cast<int>(items_.size()) - 1));
            return static_cast<LRESULT>(items_.size());
        }
        if (msg == m_.reset) {
            items_.clear();
            selected_ = -1;
            caret_ = -1;
            top_ = 0;
            return combo_ ? CB_OKAY : 0;
        }
        if (msg == m_.count) return static_cast<LRESULT>(items_.size());
        // Handled before the single-selection paths so that a multiple-selection list's meanings
        // win.
        if (multi_) {
            LRESULT answer = 0;
            if (HandleMulti(msg, wParam, lParam, answer)) return answer;
        }
        if (msg == m_.getCurSel) return selected_ < 0 ? err : selected_;
        if (msg == m_.setCurSel) {
            int index = static_cast<int>(wParam);
            // Passing -1 clears the selection and still answers err.
            if (index < 0 || !valid(wParam)) {
                selected_ = -1;
                return err;
            }
            selected_ = index;
            // A combo box answers the new index; a list box answers 0.
            return combo_ ? index : 0;
        }
        // CopyAll assumes the caller's buffer is large enough. A null buffer answers the length.
        if (msg == m_.getText) return valid(wParam) ? CopyAll(items_[wParam].text, reinterpret_cast<LPWSTR>(lParam)) : err;
        if (msg == m_.getTextLen) return valid(wParam) ? static_cast<LRESULT>(items_[wParam].text.size()) : err;
        if (msg == m_.getData) return valid(wParam) ? items_[wParam].data : err;
        if (msg == m_.setData) {
            if (!valid(wParam)) return err;
            items_[wParam].data = lParam;
            return 0;
        }
        // The search starts after the index in wParam and wraps around. LB_SELECTSTRING and
        // CB_SELECTSTRING select only when an item is found.
        if (msg == m_.findExact || msg == m_.find || msg == m_.selectString) {
            int found = Find(static_cast<int>(wParam), TextArg(lParam), msg == m_.findExact);
            if (msg == m_.selectString) {
                if (found < 0) return err;
                selected_ = found;
            }
            return found < 0 ? err : found;
        }
        // A combo box's window text is its selected item's text, or empty with no selection;
        // wParam is the buffer size.
        if (combo_ && (msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH)) {
            // A drop-down list shows the selected item.
            std::u16string text = selected_ >= 0 ? items_[static_cast<size_t>(selected_)].text : u"";
            if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
            return CopyOut(text, reinterpret_cast<LPWSTR>(lParam), wParam);
        }
        // With single selection, only the selected item reads as selected.
        if (!combo_ && msg == LB_GETSEL) return valid(wParam) ? (selected_ == static_cast<int>(wParam)) : err;
        if (!combo_ && msg == LB_SETSEL) {
            // A single-selection list box treats this as LB_SETCURSEL.
            int index = static_cast<int>(lParam);
            // wParam non-zero selects the lParam item. Zero clears the selection only for the
            // selected item or -1.
            if (wParam) selected_ = index;
            else if (index == selected_ || index == -1) selected_ = -1;
            return 0;
        }
        if (!combo_ && msg == LB_GETSELCOUNT) return selected_ < 0 ? 0 : 1;
        if (!combo_ && msg == LB_SETHORIZONTALEXTENT) {
            extent_ = static_cast<int>(wParam);
            return 0;
        }
        if (!combo_ && msg == LB_GETHORIZONTALEXTENT) return extent_;
        if (!combo_ && msg == LB_GETTOPINDEX) return top_;
        if (!combo_ && msg == LB_SETTOPINDEX) {
            if (!valid(wParam)) return err;
            top_ = static_cast<int>(wParam);
            return 0;
        }
        // The caret in a multiple-selection list, the selected item in any other; 0 when there is
        // none.
        if (!combo_ && msg == LB_GETCARETINDEX) return multi_ ? std::max(caret_, 0) : std::max(selected_, 0);
        // Accepted and answered TRUE without any stored state.
        if (combo_ && (msg == CB_SHOWDROPDOWN || msg == CB_LIMITTEXT)) return TRUE;
        handled = false;
        return 0;
    }

    // Every item is quoted. A multiple-selection list lists each selected item, quoted; a
    // single-selection one names its selected item unquoted.
    std::string Describe() const override {
        std::string items;
        for (const auto& i : items_) items += (items.empty() ? "" : ", ") + Quote(i.text);
        std::string out = items.empty() ? "no items; " : "items: " + items + "; ";
        if (multi_) {
            std::string chosen;
            for (const auto& i : items_)
                if (i.sel) chosen += (chosen.empty() ? "" : ", ") + Quote(i.text);
            out += chosen.empty() ? "no selection" : "selected: " + chosen;
        } else {
            out += selected_ < 0 ? "no selection" : "selected: " + U8(items_[static_cast<size_t>(selected_)].text);
        }
        if (extent_ > 0) out += "; extent " + std::to_string(extent_);
        return out;
    }
    std::vector<std::u16string> Items() const override {
        std::vector<std::u16string> out;
        for (const auto& i : items_) out.push_back(i.text);
        return out;
    }
    // In a multiple-selection list `selected` carries the caret, and `marked` holds 1 or 0 for
    // each item in order.
    void Fill(ControlView& v) const override {
        v.items = Items();
        v.selected = selected_;
        v.top = top_;
        v.extent = extent_;
        if (multi_) {
            v.multi = true;
            v.selected = caret_;
            for (const auto& i : items_) v.marked.push_back(i.sel ? 1 : 0);
        }
    }

private:
    // The messages whose meaning a list box with multiple selection changes.
    bool HandleMulti(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& answer) {
        // Called only when multi_ is set. False lets Handle answer the message as a
        // single-selection list would.
        const auto valid = [&](size_t i) { return i < items_.size(); };
        switch (msg) {
            // LB_GETCURSEL answers the caret, the focused item, rather than a selection.
            case LB_GETCURSEL: answer = caret_ < 0 ? LB_ERR : caret_; return true;
            case LB_SETCURSEL:
            case LB_SELECTSTRING: answer = LB_ERR; return true;  // single selection only
            case LB_GETSEL:
                answer = valid(wParam) ? (items_[wParam].sel ? 1 : 0) : LB_ERR;
                return true;
            case LB_SETSEL: {
                const int index = static_cast<int>(lParam);
                // -1 sets or clears every item and leaves the caret where it is; a single item
                // also becomes the caret.
                if (index == -1) {
                    for (auto& i : items_) i.sel = wParam != 0;
                } else if (index < 0 || !valid(static_cast<size_t>(index))) {
                    answer = LB_ERR;
                    return true;
                } else {
                    items_[static_cast<size_t>(index)].sel = wParam != 0;
                    caret_ = index;
                }
                answer = 0;
                return true;
            }
            case LB_GETSELCOUNT:
                answer = std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.sel; });
                return true;
            case LB_GETSELITEMS: {
                // Writes the selected indexes in ascending order, at most wParam of them. A null
                // buffer writes none and answers 0.
                auto* out = reinterpret_cast<INT*>(lParam);
                LRESULT n = 0;
                for (size_t i = 0; i < items_.size() && static_cast<WPARAM>(n) < wParam && out; ++i)
                    if (items_[i].sel) out[n++] = static_cast<INT>(i);
                answer = n;
                return true;
            }
            default: return false;
        }
    }

    int extent_ = 0;
    struct Item {
        std::u16string text;
        LPARAM data;
        bool sel = false;
    };
    // The item at `start` is examined last. A start of -1 or out of range begins at item 0. For
    // [Ab, Ac, B], Find(0, "a", false) looks at Ac first and answers 1. An exact search compares
    // whole texts ignoring case; the others compare prefixes, so an empty text matches the first
    // item examined.
    int Find(int start, const std::u16string& text, bool exact) const {
        size_t n = items_.size();
        if (n == 0) return -1;
        size_t first = start < 0 || static_cast<size_t>(start) >= n ? 0 : static_cast<size_t>(start) + 1;
        for (size_t k = 0; k < n; ++k) {
            const auto& t = items_[(first + k) % n].text;
            bool hit = exact ? EqualNoCase(t, text) : (t.size() >= text.size() && EqualNoCase(t.substr(0, text.size()), text));
            if (hit) return static_cast<int>((first + k) % n);
        }
        return -1;
    }
    ListMessages m_;
    bool sorted_, combo_, multi_;
    std::vector<Item> items_;
    int selected_ = -1;
    int caret_ = -1;  // the item with the focus (multiple selection)
    int top_ = 0;     // the first item shown
};

// ---- list view ----------------------------------------------------------------------------

class ListView : public Control {
public:
    // singleSel_ is fixed when the control is made; no message here changes it.
    explicit ListView(DWORD style) : singleSel_((style & LVS_SINGLESEL) != 0) {}

    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        handled = true;
        // The int cast rejects negative indexes as well as those past the end.
        auto valid = [&](WPARAM i) { return static_cast<size_t>(static_cast<int>(i)) < rows_.size() && static_cast<int>(i) >= 0; };
        switch (msg) {
            case LVM_INSERTCOLUMNW: {
                auto* c = reinterpret_cast<LVCOLUMNW*>(lParam);
                if (!c) return -1;
                // The position is clamped to the end. Missing fields default to empty text, width
                // 50 and left alignment.
                size_t at = std::min<size_t>(wParam, columns_.size());
                columns_.insert(columns_.begin() + static_cast<long>(at),
                                Column{(c->mask & LVCF_TEXT) && c->pszText ? c->pszText : u"", (c->mask & LVCF_WIDTH) ? c->cx : 50,
                                       (c->mask & LVCF_FMT) ? c->fmt : LVCFMT_LEFT});
                return static_cast<LRESULT>(at);
            }
            case LVM_DELETECOLUMN:
                if (wParam >= columns_.size()) return FALSE;
                columns_.erase(columns_.begin() + static_cast<long>(wParam));
                return TRUE;
            case LVM_SETCOLUMNWIDTH:
                if (wParam >= columns_.size()) return FALSE;
                columns_[wParam].width = static_cast<int>(lParam);
                return TRUE;
            case LVM_GETCOLUMNWIDTH: return wParam < columns_.size() ? columns_[wParam].width : 0;
            case LVM_GETCOLUMNW:
            case LVM_SETCOLUMNW: {
                auto* c = reinterpret_cast<LVCOLUMNW*>(lParam);
                if (!c || wParam >= columns_.size()) return FALSE;
                Column& col = columns_[wParam];
                if (msg == LVM_SETCOLUMNW) {
                    if (c->mask & LVCF_TEXT) col.text = c->pszText ? c->pszText : u"";
                    if (c->mask & LVCF_WIDTH) col.width = c->cx;
                    if (c->mask & LVCF_FMT) col.fmt = c->fmt;
                } else {
                    // The column text is copied into the caller's buffer, cut to cchTextMax-1
                    // characters.
                    if (c->mask & LVCF_TEXT) CopyOut(col.text, c->pszText, static_cast<size_t>(std::max(c->cchTextMax, 0)));
                    if (c->mask & LVCF_WIDTH) c->cx = col.width;
                    if (c->mask & LVCF_FMT) c->fmt = col.fmt;
                }
                return TRUE;
            }
            case LVM_INSERTITEMW: {
                auto* it = reinterpret_cast<LVITEMW*>(lParam);
                // Only the item itself, column 0, can be inserted; the other columns' texts are
                // set with LVM_SETITEMW or LVM_SETITEMTEXTW.
                if (!it || it->iSubItem != 0) return -1;
                Row row;
                row.texts.push_back((it->mask & LVIF_TEXT) && it->pszText ? it->pszText : u"");
                if (it->mask & LVIF_PARAM) row.param = it->lParam;
                if (it->mask & LVIF_IMAGE) row.image = it->iImage;
                if (it->mask & LVIF_STATE) row.state = it->state & it->stateMask;
                // With check boxes on, a row inserted without a state image gets image 1, the
                // unchecked box.
                if ((exStyle_ & LVS_EX_CHECKBOXES) && !(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
                // A negative iItem inserts at the front; one past the end appends.
                size_t at = std::min<size_t>(static_cast<size_t>(std::max(it->iItem, 0)), rows_.size());
                rows_.insert(rows_.begin() + static_cast<long>(at), row);
                return static_cast<LRESULT>(at);
            }
            case LVM_SETITEMW: {
                auto* it = reinterpret_cast<LVITEMW*>(lParam);
                if (!it || !valid(static_cast<WPARAM>(it->iItem))) return FALSE;
                Row& row = rows_[static_cast<size_t>(it->iItem)];
                // Text can be set for any column. The other fields belong to the item, so they are
                // only set through column 0. State goes through SetState, so the parent hears
                // about it and may refuse.
                if (it->mask & LVIF_TEXT) SetText(row, it->iSubItem, it->pszText);
                if (it->iSubItem == 0) {
                    if (it->mask & LVIF_PARAM) row.param = it->lParam;
                    if (it->mask & LVIF_IMAGE) row.image = it->iImage;
                    if (it->mask & LVIF_STATE) SetState(hwnd, it->iItem, it->state, it->stateMask);
                }
                return TRUE;
            }
            case LVM_GETITEMW: {
                auto* it = reinterpret_cast<LVITEMW*>(lParam);
                if (!it || !valid(static_cast<WPARAM>(it->iItem))) return FALSE;
                const Row& row = rows_[static_cast<size_t>(it->iItem)];
                if (it->mask & LVIF_TEXT) CopyOut(TextOf(row, it->iSubItem), it->pszText, static_cast<size_t>(std::max(it->cchTextMax, 0)));
                if (it->mask & LVIF_PARAM) it->lParam = row.param;
                if (it->mask & LVIF_IMAGE) it->iImage = row.image;
                // Only the bits in the caller's stateMask are answered.
                if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
                return TRUE;
            }
            case LVM_SETITEMTEXTW: {
                auto* it = reinterpret_cast<LVITEMW*>(lParam);
                if (!it || !valid(wParam)) return FALSE;
                SetText(rows_[wParam], it->iSubItem, it->pszText);
                return TRUE;
            }
            case LVM_GETITEMTEXTW: {
                auto* it = reinterpret_cast<LVITEMW*>(lParam);
                if (!it || !valid(wParam)) return 0;
                return CopyOut(TextOf(rows_[wParam], it->iSubItem), it->pszText, static_cast<size_t>(std::max(it->cchTextMax, 0)));
            }
            case LVM_SETITEMSTATE: {
                auto* it = reinterpret_cast<LVITEMW*>(lParam);
                if (!it) return FALSE;
                int index = static_cast<int>(wParam);
                // -1 applies the change to every row, each with its own notifications.
                if (index == -1) {
                    for (size_t i = 0; i < rows_.size(); ++i) SetState(hwnd, static_cast<int>(i), it->state, it->stateMask);
                    return TRUE;
                }
                if (!valid(wParam)) return FALSE;
                SetState(hwnd, index, it->state, it->stateMask);
                return TRUE;
            }
            // lParam is the mask of state bits wanted.
            case LVM_GETITEMSTATE: return valid(wParam) ? static_cast<LRESULT>(rows_[wParam].state & static_cast<UINT>(lParam)) : 0;
            case LVM_GETITEMCOUNT: return static_cast<LRESULT>(rows_.size());
            // Accepted without creating any rows.
            case LVM_SETITEMCOUNT: return TRUE;
            case LVM_DELETEITEM: {
                if (!valid(wParam)) return FALSE;
                // The parent hears LVN_DELETEITEM while the row still exists, with its lParam, and
                // the row goes afterwards.
                NMLISTVIEW nm{};
                nm.hdr.code = LVN_DELETEITEM;
                nm.iItem = static_cast<int>(wParam);
                nm.lParam = rows_[wParam].param;
                NotifyParent(hwnd, nm.hdr);
                rows_.erase(rows_.begin() + static_cast<long>(wParam));
                return TRUE;
            }
            case LVM_DELETEALLITEMS: {
                NMLISTVIEW nm{};
                nm.hdr.code = LVN_DELETEALLITEMS;
                nm.iItem = -1;
                // One notification with iItem -1 covers all rows; no LVN_DELETEITEM is sent per
                // row.
                NotifyParent(hwnd, nm.hdr);
                rows_.clear();
                return TRUE;
            }
            case LVM_GETNEXTITEM: {
                int start = static_cast<int>(wParam);
                // Only the low byte of flags is read. The search starts after wParam (-1 starts at
                // row 0) and does not wrap, answering -1 when nothing matches.
                UINT flags = static_cast<UINT>(lParam) & 0xFF;
                for (size_t i = static_cast<size_t>(start + 1); i < rows_.size(); ++i) {
                    if ((flags & LVNI_SELECTED) && !(rows_[i].state & LVIS_SELECTED)) continue;
                    if ((flags & LVNI_FOCUSED) && !(rows_[i].state & LVIS_FOCUSED)) continue;
                    return static_cast<LRESULT>(i);
                }
                return -1;
            }
            case LVM_GETSELECTEDCOUNT:
                return std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
            case LVM_SETEXTENDEDLISTVIEWSTYLE: {
                DWORD old = exStyle_;
                // A mask of 0 replaces every bit. For example, wParam 0 with lParam
                // LVS_EX_CHECKBOXES leaves checkboxes as the only extended style. Turning
                // checkboxes on gives each row without a state image the unchecked one. The answer
                // is the previous style.
                DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
                exStyle_ = (exStyle_ & ~mask) | (static_cast<DWORD>(lParam) & mask);
                if ((exStyle_ & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
                    for (Row& r : rows_)
                        if (!(r.state & LVIS_STATEIMAGEMASK)) r.state |= INDEXTOSTATEIMAGEMASK(1);
                return static_cast<LRESULT>(old);
            }
            case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(exStyle_);
            case LVM_SETIMAGELIST: {
                // Image lists are kept per LVSIL_ slot; a slot never set reads as 0. The previous
                // list is answered.
                LPARAM& slot = images_[static_cast<int>(wParam)];
                std::swap(slot, lParam);
                return lParam;
            }
            case LVM_GETIMAGELIST: return images_[static_cast<int>(wParam)];
            case LVM_FINDITEMW: {
                auto* f = reinterpret_cast<LVFINDINFOW*>(lParam);
                if (!f) return -1;
                // Starts after wParam and does not wrap. Only column 0 text is compared, and
                // LVFI_PARAM is checked before the text on each row.
                for (size_t i = static_cast<size_t>(static_cast<int>(wParam) + 1); i < rows_.size(); ++i) {
                    const auto& t = rows_[i].texts[0];
                    if ((f->flags & LVFI_PARAM) && rows_[i].param == f->lParam) return static_cast<LRESULT>(i);
                    if ((f->flags & LVFI_STRING) && f->psz) {
                        std::u16string want = f->psz;
                        bool hit = (f->flags & LVFI_PARTIAL) ? (t.size() >= want.size() && EqualNoCase(t.substr(0, want.size()), want))
                                                             : EqualNoCase(t, want);
                        if (hit) return static_cast<LRESULT>(i);
                    }
                }
                return -1;
            }
            case LVM_ENSUREVISIBLE: return TRUE;
            case LVM_SORTITEMS: {
                auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
                if (!compare) return FALSE;
                // The callback may look the rows up while they are sorted: sort a copy.
                std::vector<Row> sorted = rows_;
                // stable_sort keeps rows that compare equal in their order. The callback gets the
                // rows' lParam values, not their indexes.
                std::stable_sort(sorted.begin(), sorted.end(), [&](const Row& a, const Row& b) {
                    return compare(a.param, b.param, static_cast<LPARAM>(wParam)) < 0;
                });
                rows_ = std::move(sorted);
                return TRUE;
            }
            default: handled = false; return 0;
        }
    }

    std::string Describe() const override {
        std::string out;
        for (const Row& r : rows_) {
            if (!out.empty()) out += "; ";
            // A row reads like "[x] *Name | 12": the box only with check boxes on, "*" when
            // selected, then the column texts joined by " | ".
            if (exStyle_ & LVS_EX_CHECKBOXES) out += (r.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? "[x] " : "[ ] ";
            if (r.state & LVIS_SELECTED) out += "*";
            std::string line;
            for (const auto& t : r.texts) line += (line.empty() ? "" : " | ") + U8(t);
            out += line;
        }
        return "rows: " + out;
    }
    std::vector<std::u16string> Items() const override {
        std::vector<std::u16string> out;
        for (const Row& r : rows_) out.push_back(r.texts[0]);
        return out;
    }
    void Fill(ControlView& v) const override {
        v.items = Items();
        v.checkboxes = (exStyle_ & LVS_EX_CHECKBOXES) != 0;
        // Without LVS_SINGLESEL the rows are chosen as a list box of extended
        // selection's: each row's state is shown, and `selected` is the focus.
        v.multi = !singleSel_;
        if (v.multi)
            for (size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].state & LVIS_FOCUSED) v.selected = static_cast<int>(i);
        for (const Column& c : columns_) v.columns.emplace_back(c.text, c.width);
        for (const Row& r : rows_) {
            v.cells.push_back(r.texts);
            v.checked.push_back((r.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2));
            v.marked.push_back((r.state & LVIS_SELECTED) != 0);
        }
    }

private:
    struct Column {
        std::u16string text;
        int width;
        int fmt;
    };
    struct Row {
        std::vector<std::u16string> texts;
        LPARAM param = 0;
        int image = 0;
        UINT state = 0;
    };
    // Setting a column past the row's texts fills the gap with empty texts; a negative column is
    // ignored.
    static void SetText(Row& row, int sub, LPCWSTR text) {
        if (sub < 0) return;
        if (row.texts.size() <= static_cast<size_t>(sub)) row.texts.resize(static_cast<size_t>(sub) + 1);
        row.texts[static_cast<size_t>(sub)] = text ? text : u"";
    }
    static std::u16string TextOf(const Row& row, int sub) {
        return sub >= 0 && static_cast<size_t>(sub) < row.texts.size() ? row.texts[static_cast<size_t>(sub)] : u"";
    }
    // Changes an item's state; the parent hears LVN_ITEMCHANGING (may refuse) and LVN_ITEMCHANGED.
    void SetState(HWND hwnd, int index, UINT state, UINT mask) {
        // With single selection, selecting a row first clears every other selected row, each
        // through SetState, so the parent hears each change.
        if (singleSel_ && (mask & LVIS_SELECTED) && (state & LVIS_SELECTED)) {
            for (size_t i = 0; i < rows_.size(); ++i)
                if (static_cast<int>(i) != index && (rows_[i].state & LVIS_SELECTED))
                    SetState(hwnd, static_cast<int>(i), 0, LVIS_SELECTED);
        }
        // One row at a time has the focus.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
            for (size_t i = 0; i < rows_.size(); ++i)
                if (static_cast<int>(i) != index && (rows_[i].state & LVIS_FOCUSED))
                    SetState(hwnd, static_cast<int>(i), 0, LVIS_FOCUSED);
        }
        Row& row = rows_[static_cast<size_t>(index)];
        UINT old = row.state;
        // Only the bits in mask change. For example, old 0x1003 (state image 1, selected, focused)
        // with mask LVIS_SELECTED and state 0 gives 0x1001. An unchanged state sends nothing.
        UINT now = (old & ~mask) | (state & mask);
        if (now == old) return;
        NMLISTVIEW nm{};
        nm.hdr.code = LVN_ITEMCHANGING;
        nm.iItem = index;
        nm.uNewState = now;
        nm.uOldState = old;
        nm.uChanged = LVIF_STATE;
        nm.lParam = row.param;
        // A non-zero answer to LVN_ITEMCHANGING refuses the change: the state stays as it was and
        // no LVN_ITEMCHANGED is sent.
        if (NotifyParent(hwnd, nm.hdr)) return;
        if (static_cast<size_t>(index) >= rows_.size()) return;  // the handler changed the list
        // The row is looked up again because the handler may have changed rows_, which would leave
        // the earlier reference dangling.
        rows_[static_cast<size_t>(index)].state = now;
        nm.hdr.code = LVN_ITEMCHANGED;
        NotifyParent(hwnd, nm.hdr);
    }

    bool singleSel_;
    DWORD exStyle_ = 0;
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    std::map<int, LPARAM> images_;
};

// ---- tree view --------------------------------------------------------------------------------

class TreeView : public Control {
public:
    // checkboxes_ is fixed when the control is made.
    explicit TreeView(DWORD style) : checkboxes_((style & TVS_CHECKBOXES) != 0) {}

    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        handled = true;
        switch (msg) {
            case TVM_INSERTITEMW: {
                auto* ins = reinterpret_cast<TVINSERTSTRUCTW*>(lParam);
                if (!ins) return 0;
                // A null or TVI_ROOT parent is the top level. An unknown parent answers 0, no
                // item.
                ULONG_PTR parent = Key(ins->hParent);
                if (parent && !nodes_.count(parent)) return 0;
                // Handles come from an increasing counter, so a deleted item's handle is never
                // given out again.
                ULONG_PTR key = next_++;
                Node n;
                n.parent = parent;
                const TVITEMW& it = ins->item;
                if (it.mask & TVIF_TEXT) n.text = it.pszText ? it.pszText : u"";
                if (it.mask & TVIF_PARAM) n.param = it.lParam;
                if (it.mask & TVIF_IMAGE) n.image = it.iImage;
                if (it.mask & TVIF_STATE) n.state = it.state & it.stateMask;
                if (it.mask & TVIF_CHILDREN) n.mark = it.cChildren != 0;
                if (checkboxes_ && !(n.state & TVIS_STATEIMAGEMASK)) n.state |= INDEXTOSTATEIMAGEMASK(1);
                auto& siblings = ChildList(parent);
                auto pos = siblings.end();
                // TVI_FIRST goes to the front. TVI_SORT goes before the first sibling whose text
                // compares greater, ignoring case, so for siblings [b, d] an item "c" goes between
                // them. TVI_LAST, null or an unknown sibling appends.
                if (ins->hInsertAfter == TVI_FIRST) {
                    pos = siblings.begin();
                } else if (ins->hInsertAfter == TVI_SORT) {
                    pos = std::find_if(siblings.begin(), siblings.end(),
                                       [&](ULONG_PTR s) { return CompareNoCase(nodes_[s].text, n.text) > 0; });
                } else if (ins->hInsertAfter != TVI_LAST && ins->hInsertAfter) {
                    auto after = std::find(siblings.begin(), siblings.end(), Key(ins->hInsertAfter));
                    if (after != siblings.end()) pos = after + 1;
                }
                nodes_[key] = n;
                ChildList(parent).insert(pos, key);
                return reinterpret_cast<LRESULT>(Item(key));
            }
            case TVM_DELETEITEM: {
                ULONG_PTR key = Key(reinterpret_cast<HTREEITEM>(lParam));
                // A null or TVI_ROOT handle deletes the whole tree. The roots are copied first
                // because Remove edits roots_.
                if (key == 0) {
                    for (ULONG_PTR k : std::vector<ULONG_PTR>(roots_)) Remove(hwnd, k);
                    return TRUE;
                }
                if (!nodes_.count(key)) return FALSE;
                Remove(hwnd, key);
                return TRUE;
            }
            case TVM_EXPAND: {
                ULONG_PTR key = Key(reinterpret_cast<HTREEITEM>(lParam));
                if (!nodes_.count(key)) return FALSE;
                UINT& s = nodes_[key].state;
                // Only the low two bits are read. This changes the flag alone and sends no
                // notification.
                UINT code = static_cast<UINT>(wParam) & 3;
                if (code == TVE_EXPAND) s |= TVIS_EXPANDED;
                else if (code == TVE_COLLAPSE) s &= ~TVIS_EXPANDED;
                else if (code == TVE_TOGGLE) s ^= TVIS_EXPANDED;
                return TRUE;
            }
            // Counts every item, including those under closed parents.
            case TVM_GETCOUNT: return static_cast<LRESULT>(nodes_.size());
            case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(Item(Next(static_cast<UINT>(wParam), Key(reinterpret_cast<HTREEITEM>(lParam)))));
            case TVM_SELECTITEM: {
                ULONG_PTR key = Key(reinterpret_cast<HTREEITEM>(lParam));
                // Selection kinds other than TVGN_CARET answer TRUE without effect. A null handle
                // clears the selection, still through Select's notifications.
                if ((wParam & 0xFF) != TVGN_CARET) return TRUE;
                if (key && !nodes_.count(key)) return FALSE;
                Select(hwnd, key, TVC_UNKNOWN);
                return TRUE;
            }
            case TVM_GETITEMW:
            case TVM_SETITEMW: {
                auto* it = reinterpret_cast<TVITEMW*>(lParam);
                if (!it || !nodes_.count(Key(it->hItem))) return FALSE;
                Node& n = nodes_[Key(it->hItem)];
                if (msg == TVM_SETITEMW) {
                    if (it->mask & TVIF_TEXT) n.text = it->pszText ? it->pszText : u"";
                    if (it->mask & TVIF_PARAM) n.param = it->lParam;
                    if (it->mask & TVIF_IMAGE) n.image = it->iImage;
                    // A set merges state under stateMask. A get answers through StateOf, so
                    // TVIS_SELECTED reflects the caret.
                    if (it->mask & TVIF_STATE) n.state = (n.state & ~it->stateMask) | (it->state & it->stateMask);
                    if (it->mask & TVIF_CHILDREN) n.mark = it->cChildren != 0;
                } else {
                    if (it->mask & TVIF_TEXT) CopyOut(n.text, it->pszText, static_cast<size_t>(std::max(it->cchTextMax, 0)));
                    if (it->mask & TVIF_PARAM) it->lParam = n.param;
                    if (it->mask & TVIF_IMAGE) it->iImage = n.image;
                    if (it->mask & TVIF_STATE) it->state = StateOf(Key(it->hItem)) & it->stateMask;
                    // 1 when the item has children or was inserted marked as having them.
                    if (it->mask & TVIF_CHILDREN) it->cChildren = HasButton(n) ? 1 : 0;
                }
                return TRUE;
            }
            case TVM_GETITEMSTATE: {
                ULONG_PTR key = Key(reinterpret_cast<HTREEITEM>(wParam));
                return nodes_.count(key) ? static_cast<LRESULT>(StateOf(key) & static_cast<UINT>(lParam)) : 0;
            }
            case TVM_SETIMAGELIST: {
                LPARAM& slot = images_[static_cast<int>(wParam)];
                std::swap(slot, lParam);
                return lParam;
            }
            case TVM_ENSUREVISIBLE: return TRUE;
            case WM_KEYDOWN: {
                // Only keys that Key knows count as handled; any other falls to default
                // processing.
                handled = Key(hwnd, static_cast<UINT>(wParam));
                return 0;
            }
            default: handled = false; return 0;
        }
    }

    std::string Describe() const override {
        std::string out;
        // Every item is listed, including those under closed parents. Each is indented two spaces
        // per level of depth, and the caret item has "*".
        Walk(roots_, 0, [&](ULONG_PTR k, int depth) {
            const Node& n = nodes_.at(k);
            if (!out.empty()) out += "; ";
            out += std::string(static_cast<size_t>(depth) * 2, ' ');
            if (checkboxes_) out += (n.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? "[x] " : "[ ] ";
            if (k == caret_) out += "*";
            out += U8(n.text);
        });
        return "items: " + out;
    }
    std::vector<std::u16string> Items() const override {
        std::vector<std::u16string> out;
        Walk(roots_, 0, [&](ULONG_PTR k, int) { out.push_back(nodes_.at(k).text); });
        return out;
    }
    // The rows a person sees: the items whose parents are all open.
    void Fill(ControlView& v) const override {
        v.checkboxes = checkboxes_;
        for (ULONG_PTR k : Shown()) {
            const Node& n = nodes_.at(k);
            // `selected` is only set when the caret item is among the shown rows.
            if (k == caret_) v.selected = static_cast<int>(v.items.size());
            v.items.push_back(n.text);
            v.depth.push_back(Depth(k));
            v.checked.push_back((n.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2));
            v.handles.push_back(Item(k));
            v.buttons.push_back(!HasButton(n) ? 0 : Open(n) ? '-' : '+');
        }
    }
private:
    struct Node {
        ULONG_PTR parent = 0;
        std::vector<ULONG_PTR> children;
        std::u16string text;
        LPARAM param = 0;
        int image = 0;
        UINT state = 0;
        bool mark = false;  // inserted as having children (TVIF_CHILDREN), before it has any
    };
    static bool HasButton(const Node& n) { return n.mark || !n.children.empty(); }
    // An item flagged expanded but without children counts as closed, so it shows '+' when marked
    // and is not opened by Right.
    static bool Open(const Node& n) { return (n.state & TVIS_EXPANDED) && !n.children.empty(); }
    // Depth first with a stack: children are pushed in reverse so they come out in order. For
    // roots A (open, with A1 and A2) and B, the rows are A, A1, A2, B.
    std::vector<ULONG_PTR> Shown() const {
        std::vector<ULONG_PTR> out;
        std::vector<ULONG_PTR> pending(roots_.rbegin(), roots_.rend());
        while (!pending.empty()) {
            const ULONG_PTR k = pending.back();
            pending.pop_back();
            out.push_back(k);
            const Node& n = nodes_.at(k);
            if (Open(n)) pending.insert(pending.end(), n.children.rbegin(), n.children.rend());
        }
        return out;
    }
    int Depth(ULONG_PTR k) const {
        int depth = 0;
        for (ULONG_PTR p = nodes_.at(k).parent; p; p = nodes_.at(p).parent) ++depth;
        return depth;
    }
    // The tree view's keys, as Windows' tree view takes them: Up, Down, Home
    // and End move the selection among the rows shown; Right opens a closed
    // item (asking the program) and goes from an open one to its first child;
    // Left closes an open item and goes from a closed one to its parent; "+"
    // opens, "-" closes and "*" opens the item and everything under it.
    bool Key(HWND hwnd, UINT key) {
        // With no shown rows nothing is handled. When the caret is hidden or absent, Up and Down
        // go to the first row, and Right, Left, +, - and * do nothing.
        const std::vector<ULONG_PTR> rows = Shown();
        if (rows.empty()) return false;
        const auto at = std::find(rows.begin(), rows.end(), caret_);
        const bool current = at != rows.end();
        const ULONG_PTR item = current ? caret_ : 0;
        switch (key) {
            // Up on the first row, or Down on the last, selects the same item, which Select treats
            // as no change.
            case VK_UP: Select(hwnd, !current ? rows.front() : at == rows.begin() ? *at : *(at - 1), TVC_BYKEYBOARD); break;
            case VK_DOWN: Select(hwnd, !current ? rows.front() : at + 1 == rows.end() ? *at : *(at + 1), TVC_BYKEYBOARD); break;
            case VK_HOME: Select(hwnd, rows.front(), TVC_BYKEYBOARD); break;
            case VK_END: Select(hwnd, rows.back(), TVC_BYKEYBOARD); break;
            case VK_RIGHT:
                if (!item) break;
                // Open guarantees at least one child, so front() has an item to name.
                if (Open(nodes_.at(item))) Select(hwnd, nodes_.at(item).children.front(), TVC_BYKEYBOARD);
                else ExpandTreeItem(hwnd, Item(item), TVE_EXPAND);
                break;
            case VK_LEFT:
                if (!item) break;
                if (Open(nodes_.at(item))) ExpandTreeItem(hwnd, Item(item), TVE_COLLAPSE);
                else if (nodes_.at(item).parent) Select(hwnd, nodes_.at(item).parent, TVC_BYKEYBOARD);
                break;
            case VK_ADD:
            case VK_OEM_PLUS:
                if (item) ExpandTreeItem(hwnd, Item(item), TVE_EXPAND);
                break;
            case VK_SUBTRACT:
            case VK_OEM_MINUS:
                if (item) ExpandTreeItem(hwnd, Item(item), TVE_COLLAPSE);
                break;
            case VK_MULTIPLY:
                if (item) ExpandAll(hwnd, item);
                break;
            default: return false;
        }
        return true;
    }
    // Opens the item, then each of its children as the program has filled them.
    void ExpandAll(HWND hwnd, ULONG_PTR item) {
        // Each child is expanded after its parent, so children the program adds when the parent
        // opens are included. The list is copied, and counts are checked, because an expansion
        // handler may add or delete items.
        ExpandTreeItem(hwnd, Item(item), TVE_EXPAND);
        if (!nodes_.count(item)) return;
        for (ULONG_PTR child : std::vector<ULONG_PTR>(nodes_.at(item).children))
            if (nodes_.count(child)) ExpandAll(hwnd, child);
    }
    static ULONG_PTR Key(HTREEITEM item) {
        // TVI_ROOT and null both map to 0, the key for "none" or the top level.
        return item == TVI_ROOT ? 0 : reinterpret_cast<ULONG_PTR>(item);
    }
    static HTREEITEM Item(ULONG_PTR key) { return reinterpret_cast<HTREEITEM>(key); }
    std::vector<ULONG_PTR>& ChildList(ULONG_PTR parent) { return parent ? nodes_[parent].children : roots_; }
    UINT StateOf(ULONG_PTR key) const {
        // TVIS_SELECTED is never taken from the stored state; it is set only for the caret item.
        UINT s = nodes_.at(key).state & ~TVIS_SELECTED;
        return key == caret_ ? (s | TVIS_SELECTED) : s;
    }
    template <class F>
    void Walk(const std::vector<ULONG_PTR>& list, int depth, F&& f) const {
        for (ULONG_PTR k : list) {
            f(k, depth);
            Walk(nodes_.at(k).children, depth + 1, f);
        }
    }
    // Only the low byte of flag is read. TVGN_CHILD with key 0 gives the first root. TVGN_NEXT and
    // TVGN_PREVIOUS move among siblings, and 0 means none at either end or for an unknown item.
    ULONG_PTR Next(UINT flag, ULONG_PTR key) {
        switch (flag & 0xFF) {
            case TVGN_ROOT: return roots_.empty() ? 0 : roots_.front();
            case TVGN_CARET: return caret_;
            case TVGN_CHILD: {
                const auto& c = ChildList(key);
                return c.empty() ? 0 : c.front();
            }
            case TVGN_PARENT: return nodes_.count(key) ? nodes_[key].parent : 0;
            case TVGN_NEXT:
            case TVGN_PREVIOUS: {
                if (!nodes_.count(key)) return 0;
                auto& s = ChildList(nodes_[key].parent);
                auto it = std::find(s.begin(), s.end(), key);
                if ((flag & 0xFF) == TVGN_NEXT) return it + 1 < s.end() ? *(it + 1) : 0;
                return it != s.begin() ? *(it - 1) : 0;
            }
            default: return 0;
        }
    }
    void Select(HWND hwnd, ULONG_PTR key, UINT action) {
        // Selecting the current item sends nothing.
        if (key == caret_) return;
        NMTREEVIEWW nm{};
        nm.hdr.code = TVN_SELCHANGINGW;
        nm.action = action;
        nm.itemOld.hItem = Item(caret_);
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemOld.lParam = caret_ && nodes_.count(caret_) ? nodes_[caret_].param : 0;
        nm.itemNew.hItem = Item(key);
        nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemNew.lParam = key ? nodes_[key].param : 0;
        // A non-zero answer to TVN_SELCHANGINGW refuses the change, so the caret stays and no
        // TVN_SELCHANGEDW is sent.
        if (NotifyParent(hwnd, nm.hdr)) return;
        caret_ = key;
        nm.hdr.code = TVN_SELCHANGEDW;
        NotifyParent(hwnd, nm.hdr);
    }
    void Remove(HWND hwnd, ULONG_PTR key) {
        // Children are removed first, so the parent hears TVN_DELETEITEMW for each descendant
        // before the item itself. The child list is copied because each removal edits it.
        for (ULONG_PTR c : std::vector<ULONG_PTR>(nodes_[key].children)) Remove(hwnd, c);
        NMTREEVIEWW nm{};
        nm.hdr.code = TVN_DELETEITEMW;
        nm.itemOld.hItem = Item(key);
        nm.itemOld.lParam = nodes_[key].param;
        NotifyParent(hwnd, nm.hdr);
        auto& s = ChildList(nodes_[key].parent);
        s.erase(std::remove(s.begin(), s.end(), key), s.end());
        nodes_.erase(key);
        // Deleting the caret item leaves no selection, without TVN_SELCHANGEDW.
        if (caret_ == key) caret_ = 0;
    }

    bool checkboxes_;
    std::map<ULONG_PTR, Node> nodes_;
    std::vector<ULONG_PTR> roots_;
    // Handles are never 0, so 0 can stand for none and for the root.
    ULONG_PTR next_ = 0x100;
    ULONG_PTR caret_ = 0;
    std::map<int, LPARAM> images_;
};

// ---- progress bar, animation, tabs -------------------------------------------------------------

class Progress : public Control {
public:
    LRESULT Handle(HWND, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        handled = true;
        // Captured before any change, because most messages answer the previous position.
        int old = pos_;
        switch (msg) {
            case PBM_SETRANGE:
            case PBM_SETRANGE32: {
                // The previous range is answered in 16-bit halves, whichever message set it.
                LRESULT previous = MAKELRESULT(low_, high_);
                if (msg == PBM_SETRANGE) {
                    // LOWORD and HIWORD are unsigned 16-bit values, so PBM_SETRANGE cannot set a
                    // negative bound.
                    low_ = LOWORD(lParam);
                    high_ = HIWORD(lParam);
                } else {
                    low_ = static_cast<int>(wParam);
                    high_ = static_cast<int>(lParam);
                }
                // The position is moved into the new range, so it never lies outside it.
                pos_ = Clamp(pos_);
                return previous;
            }
            case PBM_SETPOS: pos_ = Clamp(static_cast<int>(wParam)); return old;
            case PBM_DELTAPOS: pos_ = Clamp(pos_ + static_cast<int>(wParam)); return old;
            case PBM_SETSTEP: {
                int previous = step_;
                step_ = static_cast<int>(wParam);
                return previous;
            }
            case PBM_STEPIT:
                // Past the end the bar starts over from the beginning.
                pos_ += step_;
                // For range 0..100, position 95 and step 10, the sum 105 becomes 0 + 5 = 5. A
                // negative step is only clamped at the low end.
                if (pos_ > high_) pos_ = low_ + (pos_ - high_);
                pos_ = Clamp(pos_);
                return old;
            case PBM_GETPOS: return pos_;
            case PBM_GETRANGE: {
                if (auto* r = reinterpret_cast<PBRANGE*>(lParam)) *r = PBRANGE{low_, high_};
                // A non-zero wParam answers the low bound, zero the high one.
                return wParam ? low_ : high_;
            }
            case PBM_SETMARQUEE: return TRUE;
            default: handled = false; return 0;
        }
    }
    void Fill(ControlView& v) const override {
        v.low = low_;
        v.high = high_;
        v.pos = pos_;
    }
    std::string Describe() const override {
        return "position " + std::to_string(pos_) + " of " + std::to_string(low_) + ".." + std::to_string(high_);
    }

private:
    // When low_ exceeds high_, every value clamps to low_.
    int Clamp(int v) const { return std::max(low_, std::min(high_, v)); }
    int low_ = 0, high_ = 100, pos_ = 0, step_ = 10;
};

class Animation : public Control {
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM, LPARAM lParam, bool& handled) override {
        handled = true;
        switch (msg) {
            case ACM_OPENW: {
                auto name = reinterpret_cast<LPCWSTR>(lParam);
                // Opening stops playback without sending ACN_STOP.
                playing_ = false;
                if (!name) open_.clear();
                else if (IS_INTRESOURCE(name)) open_ = "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
                else open_ = U8(name);
                return TRUE;
            }
            case ACM_PLAY:
                // Playing needs an opened clip; otherwise it answers FALSE and sends nothing.
                if (open_.empty()) return FALSE;
                playing_ = true;
                NotifyCommand(hwnd, ACN_START);
                return TRUE;
            case ACM_STOP:
                // ACN_STOP goes out only when something was playing.
                if (playing_) NotifyCommand(hwnd, ACN_STOP);
                playing_ = false;
                return TRUE;
            case ACM_ISPLAYING: return playing_;
            default: handled = false; return 0;
        }
    }
    void Fill(ControlView& v) const override {
        v.open = !open_.empty();
        v.playing = playing_;
    }
    std::string Describe() const override {
        if (open_.empty()) return "closed";
        return "open " + open_ + (playing_ ? ", playing" : ", stopped");
    }

private:
    std::string open_;
    bool playing_ = false;
};

class Tabs : public Control {
public:
    LRESULT Handle(HWND, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        handled = true;
        auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<size_t>(i) < tabs_.size(); };
        switch (msg) {
            case TCM_INSERTITEMW: {
                auto* it = reinterpret_cast<TCITEMW*>(lParam);
                if (!it) return -1;
                // A negative position inserts at the front, and one past the end appends.
                size_t at = std::min<size_t>(static_cast<size_t>(std::max<int>(static_cast<int>(wParam), 0)), tabs_.size());
                tabs_.insert(tabs_.begin() + static_cast<long>(at),
                             Tab{(it->mask & TCIF_TEXT) && it->pszText ? it->pszText : u"", (it->mask & TCIF_PARAM) ? it->lParam : 0});
                // The first tab becomes selected. An insert at or before the selected tab shifts
                // the selection so it stays on the same tab.
                if (selected_ < 0) selected_ = 0;
                else if (selected_ >= static_cast<int>(at) && tabs_.size() > 1) ++selected_;
                return static_cast<LRESULT>(at);
            }
            case TCM_GETITEMW:
            case TCM_SETITEMW: {
                auto* it = reinterpret_cast<TCITEMW*>(lParam);
                if (!it || !valid(wParam)) return FALSE;
                Tab& t = tabs_[wParam];
                if (msg == TCM_SETITEMW) {
                    if (it->mask & TCIF_TEXT) t.text = it->pszText ? it->pszText : u"";
                    if (it->mask & TCIF_PARAM) t.param = it->lParam;
                } else {
                    if (it->mask & TCIF_TEXT) CopyOut(t.text, it->pszText, static_cast<size_t>(std::max(it->cchTextMax, 0)));
                    if (it->mask & TCIF_PARAM) it->lParam = t.param;
                }
                return TRUE;
            }
            case TCM_GETITEMCOUNT: return static_cast<LRESULT>(tabs_.size());
            case TCM_DELETEITEM:
                if (!valid(wParam)) return FALSE;
                tabs_.erase(tabs_.begin() + static_cast<long>(wParam));
                // The selected index is kept unless it now lies past the end; deleting the last
                // tab leaves -1. No notification is sent.
                if (selected_ >= static_cast<int>(tabs_.size())) selected_ = static_cast<int>(tabs_.size()) - 1;
                return TRUE;
            case TCM_DELETEALLITEMS: tabs_.clear(); selected_ = -1; return TRUE;
            case TCM_GETCURSEL: return selected_;
            case TCM_SETCURSEL: {
                // Answers the old selection, or -1 for an index out of range; no TCN_
                // notifications are sent.
                if (!valid(wParam)) return -1;
                int old = selected_;
                selected_ = static_cast<int>(wParam);
                return old;
            }
            default: handled = false; return 0;
        }
    }
    std::string Describe() const override {
        return selected_ < 0 ? "no selection" : "selected: " + U8(tabs_[static_cast<size_t>(selected_)].text);
    }
    std::vector<std::u16string> Items() const override {
        std::vector<std::u16string> out;
        for (const auto& t : tabs_) out.push_back(t.text);
        return out;
    }
    void Fill(ControlView& v) const override {
        v.items = Items();
        v.selected = selected_;
    }

private:
    struct Tab {
        std::u16string text;
        LPARAM param;
    };
    std::vector<Tab> tabs_;
    int selected_ = -1;
};

// ---- rich edit -------------------------------------------------------------------------------

class RichEdit : public Control {
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        handled = true;
        switch (msg) {
            case EM_STREAMIN: {
                auto* stream = reinterpret_cast<EDITSTREAM*>(lParam);
                // Only the low two bits pick the format, and only SF_RTF and SF_TEXT are read;
                // anything else answers 0 and changes nothing.
                const UINT format = static_cast<UINT>(wParam) & 3;
                if (!stream || !stream->pfnCallback || (format != SF_RTF && format != SF_TEXT)) return 0;
                // The callback is asked for more until it gives no bytes or fails.
                std::string bytes;
                stream->dwError = 0;
                BYTE buffer[4096];
                for (;;) {
                    LONG done = 0;
                    // The loop ends on a callback error, which is recorded in dwError with the
                    // bytes read so far kept, or on a call that gives no bytes. A count larger
                    // than the buffer is cut to its size.
                    DWORD error = stream->pfnCallback(stream->dwCookie, buffer, sizeof buffer, &done);
                    if (error != 0) {
                        stream->dwError = error;
                        break;
                    }
                    if (done <= 0) break;
                    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::min<LONG>(done, sizeof buffer)));
                }
                std::u16string text;
                // RTF is kept only when the bytes start with "{\rtf"; any other bytes, SF_RTF
                // included, are converted with U16 as plain text.
                if (format == SF_RTF && bytes.rfind("{\\rtf", 0) == 0) {
                    rtf_ = bytes;
                    text = RtfPlainText(bytes);
                } else {
                    rtf_.clear();
                    text = U16(bytes);
                }
                // Calling DefWindowProcW directly skips this control's WM_SETTEXT case, which
                // would clear rtf_ just set.
                DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
                // The answer is the length of the plain text in UTF-16 units.
                return static_cast<LRESULT>(text.size());
            }
            case EM_SETOPTIONS:
                // An unknown operation leaves the options as they were; the answer is always the
                // options afterwards.
                switch (static_cast<UINT>(wParam)) {
                    case ECOOP_SET: options_ = static_cast<DWORD>(lParam); break;
                    case ECOOP_OR: options_ |= static_cast<DWORD>(lParam); break;
                    case ECOOP_AND: options_ &= static_cast<DWORD>(lParam); break;
                    case ECOOP_XOR: options_ ^= static_cast<DWORD>(lParam); break;
                    default: break;
                }
                return options_;
            case EM_GETOPTIONS: return options_;
            case WM_SETTEXT:
                // Text set any other way drops the stored RTF. handled = false lets the default
                // processing store the text.
                rtf_.clear();
                handled = false;
                return 0;
            case EM_SETREADONLY: {
                DWORD style = StyleOf(hwnd);
                SetWindowLongPtrW(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
                return TRUE;
            }
            default: handled = false; return 0;
        }
    }
    std::string Describe() const override { return rtf_.empty() ? "" : "rtf " + std::to_string(rtf_.size()) + " bytes"; }
    // The RTF from the last EM_STREAMIN, or empty once plain text has replaced it.
    const std::string& Rtf() const { return rtf_; }

private:
    std::string rtf_;
    DWORD options_ = 0;
};

// The code page a font's character set (\fcharsetN) names, as the rich edit
// control takes it: 0 the Western one; 0 for the default set (1) and one it
// does not know, which take the document's.
UINT CharsetCodePage(long charset) {
    static const std::map<long, UINT> kPages = {{0, 1252},   {77, 10000}, {128, 932}, {129, 949}, {130, 1361},
                                                {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
                                                {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
                                                {238, 1250}};
    const auto at = kPages.find(charset);
    // A character set not in the table answers 0, which the RTF reader takes as "use the
    // document's code page".
    return at != kPages.end() ? at->second : 0;
}

// Bytes of a text in a Windows code page (the C library's tables); 1252 for
// a code page it cannot read. A byte the code page does not have, or a lead
// byte without its trail, shows as the replacement character.
std::u16string CodePageText(UINT codePage, std::string_view bytes) {
    // Empty input, the Western code page and UTF-8 are converted by AnsiToUtf16 without iconv;
    // every other page goes through iconv under the name "CP" followed by its number.
    if (bytes.empty() || codePage == host::kCodePageWestern || codePage == CP_UTF8)
        return host::AnsiToUtf16(codePage == CP_UTF8 ? CP_UTF8 : host::kCodePageWestern, bytes);
    iconv_t convert = iconv_open("UTF-16LE", ("CP" + std::to_string(codePage)).c_str());
    // A code page iconv does not know is read as the Western one.
    if (convert == reinterpret_cast<iconv_t>(-1)) return host::AnsiToUtf16(host::kCodePageWestern, bytes);
    // The output room is four bytes per input byte plus some spare, more than UTF-16 needs for any
    // byte sequence.
    std::string in(bytes), out(in.size() * 4 + 8, '\0');
    char* from = in.data();
    size_t left = in.size();
    std::u16string text;
    for (;;) {
        char* to = out.data();
        size_t room = out.size();
        // iconv stops at a byte it cannot convert, after writing what came before. That part is
        // appended, then one U+FFFD, and the bad byte is skipped before trying again. For bytes
        // 0x41, a byte the page lacks, then 0x42, the text is "A", U+FFFD, "B".
        const bool whole = iconv(convert, &from, &left, &to, &room) != static_cast<size_t>(-1);
        // Each pair of output bytes is joined little-endian into one UTF-16 unit.
        for (size_t k = 0; k + 1 < out.size() - room; k += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(out[k]) |
                                                 static_cast<unsigned char>(out[k + 1]) << 8));
        // The loop ends once iconv has converted everything. An incomplete sequence at the end
        // also stops iconv, and is skipped one byte at a time with a U+FFFD each.
        if (whole || left == 0) break;
        text.push_back(0xFFFD);
        ++from;
        --left;
    }
    iconv_close(convert);
    return text;
}

}  // namespace

std::u16string RtfPlainText(std::string_view rtf) {
    // Groups whose first word names one of these destinations show nothing.
    static const char* const kHidden[] = {"fonttbl", "colortbl", "stylesheet", "info",    "pict",
                                          "header",  "footer",   "object",     "themedata", "listtable",
                                          "listoverridetable", "generator", "latentstyles", "datastore"};
    // A group's state is copied when a '{' opens it and dropped at its '}', so inner groups
    // inherit it and closing restores the outer one.
    struct Group {
        bool hidden;
        int skipAfterUnicode;
        bool fontTable;  // inside the font table: \fN names the font being described
        long font;       // the current font (\fN), -1 for none
    };
    // The bottom entry is never popped, so unmatched '}' cannot empty the stack.
    std::vector<Group> stack{{false, 1, false, -1}};
    std::u16string out;
    int pendingSkip = 0;  // characters still to drop after \uN
    bool groupStart = false;
    size_t i = 0;
    // The bytes of a text (\'hh and bytes above 127) are read in the code page
    // of the current font's character set, else of the document (\ansicpgN),
    // else 1252; bytes in a row are read together, so that a character of two
    // bytes (code page 932) is one.
    UINT documentPage = host::kCodePageWestern;
    long defaultFont = -1;
    std::map<long, UINT> fontPages;  // the fonts that name a character set (\fcharsetN) or a code page (\cpgN)
    std::string bytes;
    UINT bytesPage = 0;
    // Uses the group's font, else the \deff font. That font's code page is used when one is known
    // and non-zero, otherwise the document's.
    const auto currentPage = [&] {
        const long font = stack.back().font >= 0 ? stack.back().font : defaultFont;
        const auto at = fontPages.find(font);
        return at != fontPages.end() && at->second != 0 ? at->second : documentPage;
    };
    auto emit = [&](char16_t c) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!stack.back().hidden) out.push_back(c);
    };
    // Bytes pending since the last flush are converted together in the code page they were
    // gathered under.
    auto flush = [&] {
        if (bytes.empty()) return;
        out += CodePageText(bytesPage, bytes);
        bytes.clear();
    };
    // One byte of the text: dropped after \uN as a character is; the bytes
    // that follow a byte above 127 are read with it (the trail byte of a
    // character of two bytes may be below 128).
    auto emitByte = [&](unsigned char b) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (stack.back().hidden) return;
        // An ASCII byte with nothing pending goes straight out. Once a byte above 127 is pending,
        // later bytes join it, because a trail byte may be below 128.
        if (b < 0x80 && bytes.empty()) {
            out.push_back(static_cast<char16_t>(b));
            return;
        }
        const UINT page = currentPage();
        // A change of code page converts what is pending first, so each run of bytes is read in
        // its own page.
        if (!bytes.empty() && page != bytesPage) flush();
        bytesPage = page;
        bytes.push_back(static_cast<char>(b));
    };
    while (i < rtf.size()) {
        const char c = rtf[i];
        // Pending bytes are flushed before the group opens, so they are read in the outer group's
        // font.
        if (c == '{') {
            flush();
            stack.push_back(stack.back());
            groupStart = true;
            ++i;
            continue;
        }
        if (c == '}') {
            flush();
            if (stack.size() > 1) stack.pop_back();
            groupStart = false;
            ++i;
            continue;
        }
        // Line breaks in the RTF source are not text; only \par and \line make one.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            groupStart = false;
            emitByte(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        // A control symbol or word.
        ++i;
        if (i >= rtf.size()) break;
        const char s = rtf[i];
        if (!std::isalpha(static_cast<unsigned char>(s))) {
            ++i;
            // \'hh takes the next two characters as hex and passes the byte through emitByte, so
            // it joins the bytes around it.
            if (s == '\'' && i + 1 < rtf.size()) {
                const std::string hex(rtf.substr(i, 2));
                i += 2;
                emitByte(static_cast<unsigned char>(std::strtoul(hex.c_str(), nullptr, 16) & 0xFF));
                groupStart = false;
                continue;
            }
            flush();
            // \* at the start of a group hides the whole group, whatever destination it names.
            if (s == '*' && groupStart) stack.back().hidden = true;
            else if (s == '\\' || s == '{' || s == '}') emit(static_cast<char16_t>(s));
            else if (s == '~') emit(0xA0);
            else if (s == '-' || s == '_') emit(s == '_' ? u'-' : 0xAD);
            groupStart = false;
            continue;
        }
        flush();
        size_t end = i;
        while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
        const std::string word(rtf.substr(i, end - i));
        bool hasParam = false;
        long param = 0;
        size_t p = end;
        if (p < rtf.size() && (rtf[p] == '-' || std::isdigit(static_cast<unsigned char>(rtf[p])))) {
            size_t q = p + 1;
            while (q < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[q]))) ++q;
            param = std::strtol(std::string(rtf.substr(p, q - p)).c_str(), nullptr, 10);
            hasParam = true;
            p = q;
        }
        if (p < rtf.size() && rtf[p] == ' ') ++p;  // the delimiter belongs to the word
        i = p;
        const bool first = groupStart;
        groupStart = false;
        // Set for any \fonttbl, even where it hides the group, so \fN and \fcharsetN are still
        // read inside it.
        if (word == "fonttbl") stack.back().fontTable = true;
        if (first && std::find_if(std::begin(kHidden), std::end(kHidden), [&](const char* h) { return word == h; }) != std::end(kHidden)) {
            stack.back().hidden = true;
        } else if (word == "par" || word == "line") {
            emit(u'\r');
            emit(u'\n');
        } else if (word == "tab") {
            emit(u'\t');
        } else if (word == "uc" && hasParam) {
            stack.back().skipAfterUnicode = static_cast<int>(std::max(0L, param));
        } else if (word == "u" && hasParam) {
            emit(static_cast<char16_t>(param < 0 ? param + 65536 : param));
            // The skip count is set after the character is emitted, so only the fallback
            // characters that follow it are dropped.
            pendingSkip = stack.back().skipAfterUnicode;
        } else if (word == "ansicpg" && hasParam && param > 0) {
            documentPage = static_cast<UINT>(param);
        } else if (word == "deff" && hasParam) {
            defaultFont = param;
        } else if (word == "f" && hasParam) {
            stack.back().font = param;
        } else if (word == "plain") {
            // \plain returns to the \deff font for the rest of the group.
            stack.back().font = -1;
        } else if ((word == "fcharset" || word == "cpg") && hasParam && stack.back().fontTable && stack.back().font >= 0) {
            // A code page of its own (\cpgN) stands before the character set's.
            const long font = stack.back().font;
            // \cpgN always wins, because \fcharsetN only fills a font that has no entry yet,
            // whichever comes first. A stored 0 falls back to the document's page in currentPage.
            if (word == "cpg" && param > 0) fontPages[font] = static_cast<UINT>(param);
            else if (word == "fcharset" && !fontPages.count(font)) fontPages[font] = CharsetCodePage(param);
        }
    }
    // Bytes still pending at the end of the input are converted too.
    flush();
    return out;
}

std::string RichEditRtf(HWND control) {
    // TableLock is held while the window is looked up and its RTF is copied out. A gone window, or
    // a control that is not a rich edit, gives an empty string.
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(control);
    auto* edit = w ? dynamic_cast<RichEdit*>(w->control.get()) : nullptr;
    return edit ? edit->Rtf() : std::string();
}

// The class name is matched ignoring case and rewritten to the spelling in kClasses, so the window
// keeps the canonical name. An unknown class answers nullptr.
std::unique_ptr<Control> MakeControl(std::u16string& className, DWORD style) {
    static const char16_t* const kClasses[] = {u"Button",        u"Static",         u"Edit",
                                               u"ListBox",       u"ComboBox",       u"SysListView32",
                                               u"SysTreeView32", u"msctls_progress32", u"SysAnimate32",
                                               u"SysTabControl32", u"RichEdit20W"};
    int which = -1;
    // The loop bound, the order of kClasses and the case numbers of the switch must change
    // together; the default case is index 10, RichEdit20W.
    for (int i = 0; i < 11; ++i)
        if (EqualNoCase(className, kClasses[i])) which = i;
    if (which < 0) return nullptr;
    className = kClasses[which];
    switch (which) {
        case 0: return std::make_unique<Button>(style);
        case 1: return std::make_unique<Static>();
        case 2: return std::make_unique<Edit>();
        case 3:
            return std::make_unique<ListLike>(kListBox, (style & LBS_SORT) != 0, false,
                                              (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0);
        case 4: return std::make_unique<ListLike>(kComboBox, (style & CBS_SORT) != 0, true);
        case 5: return std::make_unique<ListView>(style);
        case 6: return std::make_unique<TreeView>(style);
        case 7: return std::make_unique<Progress>();
        case 8: return std::make_unique<Animation>();
        case 9: return std::make_unique<Tabs>();
        default: return std::make_unique<RichEdit>();
    }
}

}  // namespace host::ui
