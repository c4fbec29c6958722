// Inside the UI area: the window table, the built-in window classes (controls
// that hold their own state), the message queues and the backend hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/ui/commctrl.h"
#include "host/ui/winuser.h"

constexpr int GWLP_WNDPROC = -4;

namespace host::ui {

// The id of the calling thread (the Linux thread id).
DWORD ThreadId();

// ---- built-in window classes -------------------------------------------------------
// What a control shows a person, for a backend that draws it. Filled on the
// control's thread; fields a kind does not use stay as they are.
struct ControlView {
    UINT check = 0;                    // check boxes and radio buttons
    LPARAM image = 0;                  // statics: the bitmap or icon handle
    UINT limit = 0;                    // edits: the text limit
    // Edits: the selection the program set last (EM_SETSEL), from its anchor to
    // the caret in UTF-16 units, and how many times it has set one, so that a
    // backend shows each setting once and leaves the person's own moves be.
    int anchor = 0, caret = 0;
    unsigned selections = 0;
    std::vector<std::u16string> items; // list/combo items, tabs, tree items, list view rows (first column)
    std::vector<std::vector<std::u16string>> cells;  // list view: each row's texts
    std::vector<std::pair<std::u16string, int>> columns;  // list view: heading and width (pixels)
    // Trees show the items whose parents are all open: `items`, `depth`,
    // `checked` and `selected` are of those rows; `handles` names each row's
    // item and `buttons` its button: 0 none, '+' closed, '-' open.
    std::vector<int> depth;
    std::vector<HTREEITEM> handles;
    std::vector<char> buttons;
    std::vector<char> checked;         // list view and tree items: their check box
    std::vector<char> marked;          // list view items and list boxes of multiple selection: selected
    bool multi = false;                // a list box of multiple selection (`selected` is the focus)
    int top = 0;                       // list boxes: the first item shown
    int extent = 0;                    // list boxes: how wide the rows are (LB_SETHORIZONTALEXTENT)
    bool checkboxes = false;
    int selected = -1;                 // lists, combos, tabs, tree rows (index into items)
    int low = 0, high = 100, pos = 0;  // progress bar
    bool open = false, playing = false;  // animation
    bool operator==(const ControlView&) const = default;
};

// The state of one control. Its procedure runs on the window's thread.
class Control {
public:
    virtual ~Control() = default;
    // Handles a message of the class; leaves `handled` false for the generic handling.
    virtual LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
    // The state a person would see, for the journal ("checked", "selected: Port 2" ...).
    virtual std::string Describe() const { return ""; }
    // Items shown by the control (list, combo, list view rows, tree, tabs), for the script.
    virtual std::vector<std::u16string> Items() const { return {}; }
    // What it shows (call on the control's thread).
    virtual void Fill(ControlView&) const {}
};
// A control for a built-in class name (compared without case; `className` is
// set to the class's own spelling); null for any other class.
std::unique_ptr<Control> MakeControl(std::u16string& className, DWORD style);
// The dialog class.
constexpr char16_t kDialogClass[] = u"#32770";

// ---- the window table ----------------------------------------------------------------
struct Window {
    HWND handle = nullptr;
    std::u16string className;
    std::u16string text;
    DWORD style = 0, exStyle = 0;
    HWND parent = nullptr;  // parent of a child, owner of a top-level window
    int id = 0;
    RECT rect{};
    DWORD thread = 0;
    std::vector<HWND> children;  // in creation (tab) order
    std::unique_ptr<Control> control;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR msgResult = 0;  // DWLP_MSGRESULT of a dialog
    int templateId = 0;      // dialogs made from a template
    bool modeless = false;   // a dialog made with CDialog::Create
};

// The table's lock guards every Window; window procedures run without it.
std::recursive_mutex& TableLock();
// A live window of this process, or null.
std::shared_ptr<Window> Local(HWND hwnd);
// Text of a local window (empty for unknown ones).
std::u16string LocalText(HWND hwnd);
// The children of a local window, in order.
std::vector<HWND> ChildrenOf(HWND hwnd);
bool IsForeign(HWND hwnd);

// The built-in procedure of a window's class: controls, dialogs and DefWindowProc.
LRESULT ClassWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Modeless dialogs: CDialog::Create marks one (and says so to the backend when it
// starts visible); showing, hiding and destroying it tell the backend, and the
// pump calls PumpModeless when the thread has no message. PumpModeless answers the
// longest (virtual ms) the caller may then wait, UINT64_MAX without such dialogs
// (nor modal loops running on the thread).
void MarkModeless(HWND dialog);
std::uint64_t PumpModeless();
// The modal loop of a dialog runs on this thread from ModalLoopStarted to
// ModalLoopEnded: the pump's idle moments are the backend's for it too.
void ModalLoopStarted(HWND dialog);
void ModalLoopEnded(HWND dialog);
// Where a dialog's keyboard focus starts, as Windows' dialog manager gives it
// when WM_INITDIALOG returns TRUE: the first shown and enabled control with
// WS_TABSTOP (in a group of radio buttons, the checked one of the group);
// null when no control takes it.
HWND FirstTabStop(HWND dialog);
// Calls a window's current procedure (its subclass, if any) on this thread.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A tree item opened (TVE_EXPAND) or closed (TVE_COLLAPSE) by the person, as a
// click on its button does: the program is asked first (TVN_ITEMEXPANDING,
// which may refuse, and may fill the children of an item marked as having
// some), then told (TVN_ITEMEXPANDED). An item that has no children once asked
// loses its mark and stays closed; closing an item whose descendant has the
// selection selects the item. False when nothing changed.
bool ExpandTreeItem(HWND tree, HTREEITEM item, UINT action);

// Notifications from a control to its parent: WM_COMMAND and WM_NOTIFY.
void NotifyCommand(HWND control, UINT code);
LRESULT NotifyParent(HWND control, NMHDR& header);

// ---- queues ----------------------------------------------------------------------------
// Gives the calling thread its message queue (a thread that makes a window has one).
void EnsureQueue();
// Wakes every thread waiting in a message loop (new messages, script progress).
void WakeAll();
// Waits until the calling thread has input or WakeAll runs, at most `virtualMs`
// of virtual time. False on time-out.
bool WaitForInputOrWake(std::uint64_t virtualMs);
// Removes the timers of a destroyed window.
void DropTimers(HWND hwnd);

// ---- foreign windows (state.db) ------------------------------------------------------------
struct ForeignWindow {
    HWND handle;
    std::string className, title;
    std::int64_t pid;
};
bool FindForeign(HWND hwnd, ForeignWindow& out);
// Journals a message to a foreign window or HWND_BROADCAST and answers it as an
// idle window would.
LRESULT ForeignMessage(const char* via, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A window's style bits (GWL_STYLE).
inline DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

std::string Hex(ULONG_PTR value, int width = 8);
std::string Quote(std::u16string_view text);  // "text" in UTF-8 with \" and \n escaped

}  // namespace host::ui
