// The window table: windows of this process (small, stable handles of our own)
// and windows of other programs, kept in state.db so that any process finds them.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/machine/cli.h"
#include "host/machine/machine.h"
#include "host/kernel/sync.h"
#include "host/ui/backend.h"
#include "host/ui/internal.h"
#include "host/ui/ui.h"
#include "host/ui/wingdi.h"

namespace host::ui {
namespace {

// Handles: the desktop, then windows of this process from 0x20000 up in steps
// of 2; windows of other programs (state.db) from 0xA0002 up, never given
// twice in a row (ui_last_window).
constexpr ULONG_PTR kDesktop = 0x00010010;
// Local handles come from WindowTable::next, which starts here and only grows by 2 per window, so
// a destroyed window's handle is not handed out again within the process.
constexpr ULONG_PTR kFirstLocal = 0x00020000;
// FindForeign accepts only values strictly above this and at most 0xFFFFFFFF, and
// AddForeignWindow's first handle is this plus 2.
constexpr ULONG_PTR kFirstForeign = 0x000A0000;
constexpr ULONG_PTR kLastForeign = 0xFFFFFFFE;  // handles keep to 32 bits

// Process-wide table of this process's windows keyed by handle value; the map, next and foreground
// are read and written under lock, which is recursive because helpers such as Local take it again
// while a caller already holds it.
struct WindowTable {
    std::recursive_mutex lock;
    std::map<ULONG_PTR, std::shared_ptr<Window>> windows;
    ULONG_PTR next = kFirstLocal;
    HWND foreground = nullptr;
};
// Allocated once and never deleted, so no static destructor ever runs on the table.
WindowTable& W() {
    static WindowTable* t = new WindowTable;
    return *t;
}

// The active and focus windows are per thread; the getters still check that the handle is in the
// table, and Destroy clears them only on the thread that destroys the window.
thread_local HWND t_active = nullptr;
thread_local HWND t_focus = nullptr;

// The visible modeless dialogs of each thread, for the pump's idle moments.
std::mutex g_modelessLock;
// Keyed by thread id and guarded by g_modelessLock, not by the table lock; a thread's entry is
// erased once its list is empty.
std::map<DWORD, std::vector<HWND>>& Modeless() {
    static auto* shown = new std::map<DWORD, std::vector<HWND>>;
    return *shown;
}

// A modeless dialog became visible or stopped being so: the backend hears it.
void ModelessVisible(HWND dialog, DWORD thread, bool visible) {
    {
        std::lock_guard<std::mutex> guard(g_modelessLock);
        auto& list = Modeless()[thread];
        // Removing before pushing keeps a dialog in the list at most once, even when it is
        // reported visible twice.
        list.erase(std::remove(list.begin(), list.end(), dialog), list.end());
        if (visible) list.push_back(dialog);
        // Dropping empty lists lets PumpModeless find no entry at all for a thread with nothing
        // shown.
        if (list.empty()) Modeless().erase(thread);
    }
    // The backend is told after g_modelessLock is released, so the backend call never runs while
    // that non-recursive mutex is held.
    if (visible)
        CurrentBackend().ModelessShown(dialog);
    else
        CurrentBackend().ModelessHidden(dialog);
}

// Handles as integers, for map keys and range checks, and back.
ULONG_PTR V(HWND h) { return reinterpret_cast<ULONG_PTR>(h); }
HWND H(ULONG_PTR v) { return reinterpret_cast<HWND>(v); }

// The INSERT seeds ui_last_window with the highest stored handle or 655360 (0xA0000,
// kFirstForeign), so on an empty table AddForeignWindow's first handle is 0xA0002.
const std::vector<std::string> kWindowSchema = {
    R"sql(CREATE TABLE ui_windows(
        handle INTEGER PRIMARY KEY,
        class TEXT NOT NULL,
        title TEXT NOT NULL,
        pid INTEGER NOT NULL);)sql",
    // The last handle given to a window of another program: a window removed
    // does not give its handle to the next one.
    R"sql(CREATE TABLE ui_last_window(handle INTEGER NOT NULL);
        INSERT INTO ui_last_window SELECT COALESCE(MAX(handle), 655360) FROM ui_windows;)sql",
};
// Hands kWindowSchema to SchemaRegistrar under the name "ui" during static initialisation.
SchemaRegistrar g_schema("ui", kWindowSchema);

// A null wanted value matches anything, as a null class or title does in FindWindowW; otherwise
// the comparison ignores case.
bool Matches(const std::u16string& value, LPCWSTR wanted) { return !wanted || EqualNoCase(value, wanted); }

void Destroy(HWND hwnd);

}  // namespace

DWORD ThreadId() { return GetCurrentThreadId(); }

// Exposed so callers can hold the table across several calls; being recursive, the calls inside
// may lock it again.
std::recursive_mutex& TableLock() { return W().lock; }

// Returns a shared_ptr copy, so the Window stays alive for the caller even if Destroy removes it
// from the map meanwhile; nullptr for any handle not in the table.
std::shared_ptr<Window> Local(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(W().lock);
    auto it = W().windows.find(V(hwnd));
    return it == W().windows.end() ? nullptr : it->second;
}

// An unknown handle gives an empty text, so WM_GETTEXT on a gone window yields 0 characters.
std::u16string LocalText(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(W().lock);
    auto w = Local(hwnd);
    return w ? w->text : u"";
}

// Returns a copy: Destroy iterates it while each child's own Destroy erases that child from the
// parent's vector.
std::vector<HWND> ChildrenOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(W().lock);
    auto w = Local(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

// Only a dialog already visible enters the modeless list here; a hidden one is added later by
// ShowWindow, which checks the modeless flag when visibility changes.
void MarkModeless(HWND dialog) {
    DWORD thread = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(W().lock);
        auto w = Local(dialog);
        if (!w) return;
        w->modeless = true;
        if (!(w->style & WS_VISIBLE)) return;
        thread = w->thread;
    }
    // Called after the table lock is released, like every ModelessVisible call.
    ModelessVisible(dialog, thread, true);
}

namespace {
thread_local std::vector<HWND> t_modalLoops;  // the modal loops running on this thread, outermost first
}  // namespace

// Paired with ModalLoopEnded; PumpModeless hands each of these dialogs to the backend's
// DialogPumped.
void ModalLoopStarted(HWND dialog) { t_modalLoops.push_back(dialog); }

void ModalLoopEnded(HWND dialog) {
    // Removes every occurrence of the dialog, so an unbalanced start leaves no stale entry.
    t_modalLoops.erase(std::remove(t_modalLoops.begin(), t_modalLoops.end(), dialog), t_modalLoops.end());
}

// Returns the smallest wait any backend call asked for, or UINT64_MAX when this thread has no
// visible modeless dialog and no modal loop running.
std::uint64_t PumpModeless() {
    thread_local bool pumping = false;  // an action run from here may pump again
    // A nested call, from an action the backend runs, reports nothing to wait for rather than
    // pumping the same dialogs again.
    if (pumping) return UINT64_MAX;
    std::vector<HWND> dialogs;
    {
        std::lock_guard<std::mutex> guard(g_modelessLock);
        auto it = Modeless().find(ThreadId());
        // Copied so that the backend runs without g_modelessLock held; a dialog hidden meanwhile
        // is still pumped this one time.
        if (it != Modeless().end()) dialogs = it->second;
    }
    if (dialogs.empty() && t_modalLoops.empty()) return UINT64_MAX;
    pumping = true;
    Backend& backend = CurrentBackend();
    std::uint64_t wait = UINT64_MAX;
    // Iterates a copy, because a backend call may start or end a modal loop and so change
    // t_modalLoops during the loop.
    for (HWND dialog : std::vector<HWND>(t_modalLoops)) wait = std::min(wait, backend.DialogPumped(dialog));
    for (HWND dialog : dialogs) wait = std::min(wait, backend.ModelessIdle(dialog));
    pumping = false;
    return wait;
}

// Upper-case hexadecimal padded with zeros to width digits, e.g. Hex(0xA0002, 8) gives "000A0002".
std::string Hex(ULONG_PTR value, int width) {
    char buf[32];
    snprintf(buf, sizeof buf, "%0*llX", width, static_cast<unsigned long long>(value));
    return buf;
}

// Works on the UTF-8 bytes: quote and backslash get a backslash, CR and LF become \r and \n, so
// say "hi" followed by LF comes out as "say \"hi\"\n" in quotes. Multi-byte characters pass
// unchanged, since their bytes never equal these ASCII ones.
std::string Quote(std::u16string_view text) {
    std::string out = "\"";
    for (char c : U8(text)) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        out.push_back(c);
    }
    return out + "\"";
}

// ---- foreign windows ---------------------------------------------------------------------

bool IsForeign(HWND hwnd) {
    ForeignWindow f;
    return FindForeign(hwnd, f);
}

bool FindForeign(HWND hwnd, ForeignWindow& out) {
    // Cheap range check before the query: the desktop, the low local handles and any value over 32
    // bits never reach the database.
    if (V(hwnd) <= kFirstForeign || V(hwnd) > 0xFFFFFFFF) return false;
    auto row = Machine::Current().State().QueryOne("SELECT class, title, pid FROM ui_windows WHERE handle = ?",
                                                    static_cast<std::int64_t>(V(hwnd)));
    if (!row) return false;
    // Columns come back in SELECT order: class, title, pid.
    out = ForeignWindow{hwnd, (*row)[0].Text(), (*row)[1].Text(), (*row)[2].Int()};
    return true;
}

HWND AddForeignWindow(const std::string& className, const std::string& title) {
    Db& db = Machine::Current().State();
    // The read of the last handle, the insert and the rewrite of ui_last_window commit together or
    // not at all.
    Db::Transaction tx(db);
    // As on Windows, a new window does not get the handle of one just
    // destroyed, which a message meant for that one would reach: each takes
    // the next handle, until the 32 bits are used up and the first free
    // one from the bottom is taken.
    constexpr auto first = static_cast<std::int64_t>(kFirstForeign), last = static_cast<std::int64_t>(kLastForeign);
    auto row = db.QueryOne("SELECT handle FROM ui_last_window");
    // With ui_last_window at 0xA0000 the handle is 0xA0002, then 0xA0004, even when 0xA0002 has
    // been removed meanwhile; a missing row or a value below first is lifted to first before the
    // step.
    std::int64_t handle = std::max<std::int64_t>(row ? (*row)[0].Int() : 0, first) + 2;
    // Past kLastForeign the search restarts at first + 2 and steps by 2 over handles still in
    // ui_windows, stopping at last at the latest.
    if (handle > last) {
        handle = first + 2;
        while (handle < last && db.QueryOne("SELECT 1 FROM ui_windows WHERE handle = ?", handle)) handle += 2;
    }
    db.Run("INSERT INTO ui_windows(handle, class, title, pid) VALUES(?, ?, ?, ?)", handle, className, title,
           static_cast<std::int64_t>(getpid()));
    // ui_last_window holds a single row: deleted and written again with the handle just given.
    db.Run("DELETE FROM ui_last_window");
    db.Run("INSERT INTO ui_last_window(handle) VALUES(?)", handle);
    tx.Commit();
    return H(static_cast<ULONG_PTR>(handle));
}

bool RemoveForeignWindow(HWND hwnd) {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    db.Run("DELETE FROM ui_windows WHERE handle = ?", static_cast<std::int64_t>(V(hwnd)));
    // Changes() after the DELETE tells whether the handle was there; ui_last_window is left as is,
    // so the removed handle is not the next one given.
    bool removed = db.Changes() > 0;
    tx.Commit();
    return removed;
}

void ForgetForeignWindows() {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    // Only ui_windows is emptied; ui_last_window keeps its value, so numbering goes on from there.
    db.Run("DELETE FROM ui_windows");
    tx.Commit();
}

// ---- procedures -----------------------------------------------------------------------------

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The procedure is read under the lock and called after it is released, so a procedure that
    // blocks does not hold the table; an unknown handle gets no message and 0.
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(W().lock);
        auto w = Local(hwnd);
        if (!w) return 0;
        proc = w->proc;
    }
    // A window without a procedure of its own goes to ClassWindowProc.
    return proc ? proc(hwnd, msg, wParam, lParam) : ClassWindowProc(hwnd, msg, wParam, lParam);
}

// The window's control answers first; the dialog rules and DefWindowProcW run only when its
// handler leaves handled false.
LRESULT ClassWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto w = Local(hwnd);
    if (!w) return 0;
    if (w->control) {
        bool handled = false;
        LRESULT r = w->control->Handle(hwnd, msg, wParam, lParam, handled);
        if (handled) return r;
    }
    // Exact compare works because CreateWindowExW stores the dialog class in kDialogClass's
    // spelling.
    if (w->className == kDialogClass) {
        switch (msg) {
            case WM_CLOSE: {
                // As a click on Cancel, unless the dialog has a disabled Cancel button.
                HWND cancel = GetDlgItem(hwnd, IDCANCEL);
                // The WM_COMMAND is posted, so it arrives after WM_CLOSE returns, as a click
                // would; a dialog with no Cancel item also gets it, with a null lParam.
                if (!cancel || IsWindowEnabled(cancel))
                    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
                return 0;
            }
            case WM_COMMAND:
            case WM_NOTIFY:
            case WM_INITDIALOG:
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void NotifyCommand(HWND control, UINT code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    // wParam packs the control id in the low word and the notification code in the high one; a
    // control without a parent notifies no one.
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// Fills hwndFrom and idFrom, so callers set only the code; idFrom is also the WM_NOTIFY wParam,
// and the parent's answer is returned (0 without a parent).
LRESULT NotifyParent(HWND control, NMHDR& header) {
    HWND parent = GetParent(control);
    if (!parent) return 0;
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

namespace {

void Destroy(HWND hwnd) {
    // Taken off the modeless list first, so the pump does not idle a dialog being torn down.
    if (auto w = Local(hwnd); w && w->modeless && (w->style & WS_VISIBLE)) ModelessVisible(hwnd, w->thread, false);
    // The window hears WM_DESTROY first, then its children go, then it leaves the table.
    CallProc(hwnd, WM_DESTROY, 0, 0);
    // Depth first: each child gets its own WM_DESTROY, descendants and WM_NCDESTROY before the
    // parent's WM_NCDESTROY.
    for (HWND child : ChildrenOf(hwnd)) Destroy(child);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    DropTimers(hwnd);
    DropSurface(hwnd);
    // Declared before the guard, so it is destroyed after the guard unlocks and the Window's
    // destructor runs outside the table lock.
    std::shared_ptr<Window> gone;  // released after the lock
    std::lock_guard<std::recursive_mutex> guard(W().lock);
    auto it = W().windows.find(V(hwnd));
    // A handle no longer in the table stops here, after its messages and the timer and surface
    // cleanup.
    if (it == W().windows.end()) return;
    gone = it->second;
    // Unlinked from its parent's children, which GetDlgItem and ChildrenOf walk.
    if (auto parent = Local(gone->parent)) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    }
    W().windows.erase(it);
    // Foreground is process-wide and cleared here; the active and focus windows only for this
    // thread.
    if (W().foreground == hwnd) W().foreground = nullptr;
    if (t_active == hwnd) t_active = nullptr;
    if (t_focus == hwnd) t_focus = nullptr;
}

}  // namespace
}  // namespace host::ui

using namespace host::ui;
using host::EqualNoCase;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE, LPVOID) {
    if (!className || IS_INTRESOURCE(className)) {
        SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    std::u16string cls = className;
    // Only classes MakeControl builds and the dialog class can be created; any other name fails
    // with the same error as a missing name.
    std::unique_ptr<Control> control = MakeControl(cls, style);
    if (!control && !EqualNoCase(cls, kDialogClass)) {
        SetLastError(1407);
        return nullptr;
    }
    EnsureQueue();
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    std::shared_ptr<Window> parentWindow = parent ? Local(parent) : nullptr;
    // A top-level window may name any parent, known or not; only WS_CHILD needs its parent in the
    // table.
    if ((style & WS_CHILD) && !parentWindow) {
        SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    auto w = std::make_shared<Window>();
    auto& t = W();
    // Handles go 0x20000, 0x20002, 0x20004 and so on, never reused while the process lives.
    w->handle = H(t.next);
    t.next += 2;
    // The dialog class is stored in kDialogClass's spelling whatever case the caller used.
    w->className = EqualNoCase(cls, kDialogClass) ? std::u16string(kDialogClass) : cls;
    w->text = windowName ? windowName : u"";
    w->style = style;
    w->exStyle = exStyle;
    w->parent = parent;
    // The menu-or-id argument is an id only for a child; a top-level window's menu handle is not
    // kept.
    w->id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<INT_PTR>(menuOrId)) : 0;
    // Width and height become right and bottom: (10, 20, 100, 50) is stored as {10, 20, 110, 70}.
    w->rect = RECT{x, y, x + width, y + height};
    w->thread = ThreadId();
    w->control = std::move(control);
    t.windows[V(w->handle)] = w;
    // Children keep creation order, which GetDlgItem, FirstTabStop and Destroy follow.
    if ((style & WS_CHILD) && parentWindow) parentWindow->children.push_back(w->handle);
    return w->handle;
}

BOOL DestroyWindow(HWND hwnd) {
    // Only windows of this table can be destroyed; a foreign handle fails as an invalid one.
    auto w = Local(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->thread != ThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);  // only the window's own thread may destroy it
        return FALSE;
    }
    Destroy(hwnd);
    return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    {
        std::lock_guard<std::recursive_mutex> guard(TableLock());
        // The map is ordered by handle, so the oldest matching local top-level window wins over
        // newer ones and over any foreign window.
        for (const auto& [value, w] : W().windows) {
            if (w->style & WS_CHILD) continue;
            if (Matches(w->className, className) && Matches(w->text, windowName)) return w->handle;
        }
    }
    // Windows of other programs: class and title compare without case.
    for (const auto& row : host::Machine::Current().State().Query("SELECT handle, class, title FROM ui_windows ORDER BY handle")) {
        if (Matches(row[1].Text16(), className) && Matches(row[2].Text16(), windowName))
            return H(static_cast<ULONG_PTR>(row[0].Int()));
    }
    // No match in either place sets ERROR_FILE_NOT_FOUND.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    // The desktop handle counts as a window though it is never in the table.
    if (V(hwnd) == kDesktop || Local(hwnd)) return TRUE;
    return IsForeign(hwnd) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
    if (!text || maxCount <= 0) return 0;
    // Local windows answer through WM_GETTEXT, so a window's own procedure can supply the text.
    if (Local(hwnd)) return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
    ForeignWindow f;
    if (!FindForeign(hwnd, f)) {
        text[0] = 0;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::u16string title = host::U16(f.title);
    // Truncates to maxCount - 1 units and always terminates: title "Setup" with maxCount 4 copies
    // "Set" and returns 3.
    size_t n = std::min<size_t>(title.size(), static_cast<size_t>(maxCount - 1));
    std::copy(title.begin(), title.begin() + static_cast<long>(n), text);
    text[n] = 0;
    return static_cast<int>(n);
}

int GetWindowTextLengthW(HWND hwnd) {
    if (Local(hwnd)) return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
    ForeignWindow f;
    // The length is counted in UTF-16 units of the stored UTF-8 title.
    if (FindForeign(hwnd, f)) return static_cast<int>(host::U16(f.title).size());
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!Local(hwnd) && !IsForeign(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result is whatever the WM_SETTEXT handling returns; DefWindowProcW's handling answers
    // TRUE for a local window.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount) {
    std::u16string cls;
    if (auto w = Local(hwnd)) {
        cls = w->className;
    } else {
        ForeignWindow f;
        if (!FindForeign(hwnd, f)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        cls = host::U16(f.className);
    }
    // The handle is checked before the buffer, so a null buffer with a valid handle returns 0 and
    // sets no error.
    if (!className || maxCount <= 0) return 0;
    size_t n = std::min<size_t>(cls.size(), static_cast<size_t>(maxCount - 1));
    std::copy(cls.begin(), cls.begin() + static_cast<long>(n), className);
    className[n] = 0;
    return static_cast<int>(n);
}

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(dialog);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Only direct children are searched, in creation order; the first with the id wins.
    for (HWND child : w->children) {
        auto c = Local(child);
        if (c && c->id == id) return child;
    }
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    auto w = Local(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A top-level window answers 0 even when GWLP_ID has been set on it.
    return (w->style & WS_CHILD) ? w->id : 0;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // A missing item leaves an empty string in the buffer; GetDlgItem has already set the
        // error.
        if (text && maxCount > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, text, maxCount));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageW(item, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    // TRUE whatever the button answers to BM_SETCHECK.
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    if (!Local(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Each existing id in [firstId, lastId] is set; gaps are skipped. With 101..103 and checkId
    // 102, 101 and 103 are unchecked and 102 checked.
    for (int id = firstId; id <= lastId; ++id) {
        if (HWND item = GetDlgItem(dialog, id)) SendMessageW(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

// The first child, in creation order, that is a visible, enabled tab stop; nullptr when there is
// none.
HWND host::ui::FirstTabStop(HWND dialog) {
    const std::vector<HWND> children = ChildrenOf(dialog);
    const auto isRadio = [](HWND h) {
        const auto w = Local(h);
        const DWORD type = StyleOf(h) & BS_TYPEMASK;
        return w && w->className == u"Button" && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
    };
    for (size_t i = 0; i < children.size(); ++i) {
        const HWND h = children[i];
        const DWORD style = StyleOf(h);
        if (!(style & WS_TABSTOP) || !(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
        if (!isRadio(h)) return h;
        // A group of radio buttons is entered at its checked button.
        for (size_t j = i; j < children.size() && (j == i || !(StyleOf(children[j]) & WS_GROUP)); ++j) {
            const DWORD other = StyleOf(children[j]);
            if (isRadio(children[j]) && (other & WS_VISIBLE) && !(other & WS_DISABLED) &&
                SendMessageW(children[j], BM_GETCHECK, 0, 0) == BST_CHECKED)
                return children[j];
        }
        return h;
    }
    return nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Returns the previous disabled state, not the new one.
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = Local(hwnd);
    // Foreign windows always count as enabled.
    if (!w) return IsForeign(hwnd) ? TRUE : FALSE;
    return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
    BOOL wasVisible = FALSE;
    bool modeless = false;
    DWORD thread = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(TableLock());
        auto w = Local(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
        // Any command other than SW_HIDE shows the window.
        if (command == SW_HIDE)
            w->style &= ~WS_VISIBLE;
        else
            w->style |= WS_VISIBLE;
        modeless = w->modeless;
        thread = w->thread;
    }
    const bool visible = command != SW_HIDE;
    // Only an actual change of visibility of a modeless dialog is reported, and after the table
    // lock is released.
    if (modeless && visible != (wasVisible != FALSE)) ModelessVisible(hwnd, thread, visible);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(hwnd);
    if (!w) return IsForeign(hwnd) ? TRUE : FALSE;
    // Visible when it and every parent have WS_VISIBLE.
    for (; w; w = (w->style & WS_CHILD) ? Local(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

HWND GetParent(HWND hwnd) {
    auto w = Local(hwnd);
    if (!w) {
        // A foreign window has no parent here and sets no error.
        if (!IsForeign(hwnd)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w->parent;
}

HWND GetForegroundWindow() {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    // A foreground window that has since been destroyed reads as none.
    return W().foreground && Local(W().foreground) ? W().foreground : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    // A foreign handle is accepted and returns TRUE, but only a local one becomes the foreground.
    if (Local(hwnd)) W().foreground = hwnd;
    return TRUE;
}

HWND GetActiveWindow() { return t_active && Local(t_active) ? t_active : nullptr; }

HWND SetActiveWindow(HWND hwnd) {
    HWND previous = GetActiveWindow();
    if (hwnd && !Local(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // nullptr clears the active window but leaves the foreground as it was.
    t_active = hwnd;
    if (hwnd) {
        std::lock_guard<std::recursive_mutex> guard(TableLock());
        W().foreground = hwnd;
    }
    return previous;
}

HWND GetFocus() { return t_focus && Local(t_focus) ? t_focus : nullptr; }

HWND SetFocus(HWND hwnd) {
    HWND previous = GetFocus();
    if (hwnd && !Local(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Only this thread's handle changes; no focus messages are sent.
    t_focus = hwnd;
    return previous;
}

HWND GetDesktopWindow() { return H(kDesktop); }

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    if (V(hwnd) == kDesktop) {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // In screen coordinates: a child's rectangle is kept in its parent's client coordinates.
    *rect = w->rect;
    if (w->style & WS_CHILD) {
        POINT origin{0, 0};
        // The parent's client origin on the screen, as ClientToScreen reports it: a child
        // {10,10,60,30} under a parent whose client origin is (100,200) gives {110,210,160,230}.
        ClientToScreen(w->parent, &origin);
        rect->left += origin.x;
        rect->right += origin.x;
        rect->top += origin.y;
        rect->bottom += origin.y;
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    RECT r;
    if (!rect || !GetWindowRect(hwnd, &r)) return FALSE;
    *rect = RECT{0, 0, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top)};
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The repaint flag is ignored; nothing is redrawn here.
    w->rect = RECT{x, y, x + width, y + height};
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT r = w->rect;
    // A move keeps the size: {0,0,100,50} moved to (20,30) becomes {20,30,120,80}.
    if (!(flags & SWP_NOMOVE)) {
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    // The size is applied after the move, from the new left and top.
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    w->rect = r;
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    // An invalid window of this process is painted now.
    if (Local(hwnd) && TakeInvalid(hwnd)) SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    // A null window returns TRUE with nothing marked; the rectangle and erase flag are ignored and
    // the whole window is marked.
    if (hwnd == nullptr) return TRUE;
    if (!IsWindow(hwnd)) return FALSE;
    if (Local(hwnd)) MarkInvalid(hwnd);
    return TRUE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
        case GWLP_ID: return w->id;
        case GWLP_USERDATA: return w->userData;
        // Without a procedure of its own this gives ClassWindowProc, so a subclass can chain to it
        // through CallWindowProcW.
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc ? w->proc : &ClassWindowProc);
        case DWLP_MSGRESULT: return w->msgResult;
        default: SetLastError(1413); return 0;  // ERROR_INVALID_INDEX
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The old value is read first, with the recursive lock taken again; an unknown index has
    // already set the error there.
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    switch (index) {
        case GWL_STYLE: w->style = static_cast<DWORD>(value); break;
        case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
        case GWLP_ID: w->id = static_cast<int>(value); break;
        case GWLP_USERDATA: w->userData = value; break;
        case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
        case DWLP_MSGRESULT: w->msgResult = value; break;
        default: SetLastError(1413); return 0;
    }
    return old;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    if (auto w = Local(hwnd)) {
        if (processId) *processId = static_cast<DWORD>(getpid());
        return w->thread;
    }
    ForeignWindow f;
    if (FindForeign(hwnd, f)) {
        // For a foreign window the pid also stands as the returned thread id.
        if (processId) *processId = static_cast<DWORD>(f.pid);
        return static_cast<DWORD>(f.pid);
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SETTEXT: {
            std::lock_guard<std::recursive_mutex> guard(TableLock());
            auto w = Local(hwnd);
            if (!w) return FALSE;
            auto text = reinterpret_cast<LPCWSTR>(lParam);
            // A null text clears the window's text.
            w->text = text ? text : u"";
            return TRUE;
        }
        case WM_GETTEXT: {
            auto buffer = reinterpret_cast<LPWSTR>(lParam);
            if (!buffer || wParam == 0) return 0;
            std::u16string text = LocalText(hwnd);
            // wParam is the buffer size including the terminator: "Cancel" with wParam 4 gives
            // "Can" and returns 3.
            size_t n = std::min<size_t>(text.size(), wParam - 1);
            std::copy(text.begin(), text.begin() + static_cast<long>(n), buffer);
            buffer[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(LocalText(hwnd).size());
        case WM_CLOSE:
            // DestroyWindow refuses windows of another thread, so WM_CLOSE sent from there
            // destroys nothing.
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            // Close is refused once it is gone from the window's system menu.
            if ((wParam & 0xFFF0) == SC_CLOSE && CloseAllowed(hwnd)) SendMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 asks the top-level window to close.
            if (wParam == VK_F4) {
                HWND top = hwnd;
                while (top && (GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
                if (top) SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_PAINT:
            DefaultPaint(hwnd);
            return 0;
        case WM_SETICON:
            return reinterpret_cast<LRESULT>(SwapIcon(hwnd, wParam != 0, reinterpret_cast<HICON>(lParam)));
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(IconOf(hwnd, wParam != 0));
        case WM_GETFONT:
            // Every window answers with the stock GUI font; none is kept per window.
            return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
        default:
            return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A null procedure goes to ClassWindowProc, matching what GWLP_WNDPROC reports for a window
    // without its own.
    return proc ? proc(hwnd, msg, wParam, lParam) : ClassWindowProc(hwnd, msg, wParam, lParam);
}

// ---- machine window add|remove|list ----------------------------------------------------------

namespace {

bool ParseHandle(const std::string& text, HWND& out) {
    try {
        size_t used = 0;
        // Hexadecimal only, an optional 0x prefix included; every character must be used, so
        // "A0002" parses and "A0002z" does not.
        unsigned long long v = std::stoull(text, &used, 16);
        if (used != text.size()) return false;
        out = H(static_cast<ULONG_PTR>(v));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int VerbWindow(const std::vector<std::string>& args) {
    if (args.empty()) return host::cli::Usage("window");
    // Each verb needs its exact argument count; any other count falls through to the usage text.
    if (args[0] == "add" && args.size() == 3) {
        HWND h = AddForeignWindow(args[1], args[2]);
        // Prints the new handle in hex, the form remove and list use.
        std::cout << Hex(V(h)) << "\n";
        return 0;
    }
    if (args[0] == "remove" && args.size() == 2) {
        HWND h;
        if (!ParseHandle(args[1], h)) throw host::cli::BadArgument("HWND '" + args[1] + "' is not a window handle (hexadecimal)");
        // A handle not in ui_windows gives exit status 1 with a message on stderr.
        if (!RemoveForeignWindow(h)) {
            std::cerr << "machine window: no window " << args[1] << "\n";
            return 1;
        }
        return 0;
    }
    if (args[0] == "list" && args.size() == 1) {
        const auto rows = host::Machine::Current().State().Query(
            "SELECT handle, class, title, pid FROM ui_windows ORDER BY handle");
        for (const auto& row : rows)
            std::cout << Hex(static_cast<ULONG_PTR>(row[0].Int())) << "\t" << row[1].Text() << "\t" << row[2].Text()
                      << "\t" << row[3].Int() << "\n";
        host::cli::EndListing(!rows.empty());
        return 0;
    }
    return host::cli::Usage("window");
}

// Registers the "window" verb with its usage line and VerbWindow as handler.
host::cli::VerbRegistrar g_windowVerb(
    "window", "window add CLASS TITLE | remove HWND | list   windows of other programs (handles in hex)", VerbWindow);

}  // namespace
