// Message queues, one per thread, and timers on the virtual clock. Messages to
// windows of other programs and to HWND_BROADCAST are journalled and answered
// as an idle window answers them.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <map>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/ui/internal.h"
#include "host/ui/ui.h"
#include "host/kernel/sync.h"
#include "host/system/reboot.h"

namespace host::ui {
namespace {

// The error PostThreadMessageW reports when the target thread has no queue.
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

// One SendMessage to a window of another thread. It lives on the sender's stack and the target's
// queue holds only a pointer to it. The target writes `result` and `done` under g_queueLock, and
// the sender waits on g_cv until `done` is set.
struct Sent {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    std::uint64_t due;  // virtual ms
    TIMERPROC proc;
};

// A thread's queue. WM_QUIT is kept as a flag with its code rather than as a posted message, and
// Peek makes the message only after the matching posted ones.
struct Queue {
    DWORD thread = 0;
    std::deque<MSG> posted;
    std::deque<Sent*> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    std::array<bool, 256> keysDown{};  // as of the last keyboard message taken
};

// One lock guards every queue, g_wakes and g_nextTimerId. The condition variable is shared by all
// waiting threads, so each change calls notify_all and every waiter checks its own condition
// again.
std::mutex g_queueLock;
std::condition_variable g_cv;
// Counts WakeAll calls. WaitLocked notes the count on entry and returns when it changes, even
// without input.
std::uint64_t g_wakes = 0;
UINT_PTR g_nextTimerId = 1;

// The map is allocated and never destroyed, so QueueHolder destructors that run as threads end
// still find it.
std::map<DWORD, std::shared_ptr<Queue>>& Queues() {
    static auto* queues = new std::map<DWORD, std::shared_ptr<Queue>>;
    return *queues;
}

// The calling thread's queue lives as long as the thread.
struct QueueHolder {
    std::shared_ptr<Queue> queue;
    // Senders still waiting on this thread see `done` with `result` left at 0 and are woken.
    // Erasing the entry makes later posts and sends to this thread id fail instead of queueing for
    // no one.
    ~QueueHolder() {
        if (!queue) return;
        std::lock_guard<std::mutex> guard(g_queueLock);
        // Senders waiting on this thread get 0, as when a window's thread ends.
        for (Sent* s : queue->sent) s->done = true;
        queue->sent.clear();
        Queues().erase(queue->thread);
        g_cv.notify_all();
    }
};
thread_local QueueHolder t_queue;

// With g_queueLock held.
Queue& Mine() {
    // Made on first use, so a thread has a queue only once it touches one. The caller must hold
    // g_queueLock because the map is shared.
    if (!t_queue.queue) {
        t_queue.queue = std::make_shared<Queue>();
        t_queue.queue->thread = ThreadId();
        Queues()[t_queue.queue->thread] = t_queue.queue;
    }
    return *t_queue.queue;
}

// The calling thread gets its queue made. Other threads are found only if they already have one,
// so posting to a thread that never made a queue fails. Call with g_queueLock held.
std::shared_ptr<Queue> QueueOf(DWORD thread) {
    if (thread == ThreadId()) {
        Mine();
        return t_queue.queue;
    }
    auto it = Queues().find(thread);
    return it == Queues().end() ? nullptr : it->second;
}

// Takes only TableLock and releases it before returning. Callers call it before taking
// g_queueLock, so the two locks are not nested here.
DWORD ThreadOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(hwnd);
    return w ? w->thread : 0;
}

// A window of -1 selects only thread messages (null hwnd), and a null window accepts any. A range
// of 0..0 accepts every message; otherwise both ends are inclusive.
bool InFilter(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
        if (m.hwnd) return false;
    } else if (hwnd && m.hwnd != hwnd) {
        return false;
    }
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

MSG Make(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    // The time is the virtual clock's elapsed ms, cut to 32 bits.
    m.time = static_cast<DWORD>(host::clock::ElapsedMs());
    return m;
}

// Serves the messages other threads sent to this one. With `lock` held on entry and exit.
void ServeSent(std::unique_lock<std::mutex>& lock) {
    // The lock is released while the procedure runs, so it can post or send messages itself.
    // `result` and `done` are set under the lock, and notify_all wakes the sender blocked in
    // SendAcross.
    Queue& q = Mine();
    while (!q.sent.empty()) {
        Sent* s = q.sent.front();
        q.sent.pop_front();
        lock.unlock();
        LRESULT r = CallProc(s->hwnd, s->msg, s->wParam, s->lParam);
        lock.lock();
        s->result = r;
        s->done = true;
        g_cv.notify_all();
    }
}

// The next message for this thread, as PeekMessage finds it.
bool Peek(MSG& out, HWND hwnd, UINT lo, UINT hi, bool remove) {
    // The search order is: sent messages are served (never returned), then posted messages in
    // arrival order that pass the filter, then WM_QUIT, then due timers. Key state changes only
    // when a key message is removed: a key-down message marks the key down and the other messages
    // in the range clear it.
    std::unique_lock<std::mutex> lock(g_queueLock);
    ServeSent(lock);
    Queue& q = Mine();
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!InFilter(*it, hwnd, lo, hi)) continue;
        out = *it;
        if (remove) {
            q.posted.erase(it);
            if (out.message >= WM_KEYDOWN && out.message <= WM_SYSKEYUP && out.message != WM_CHAR &&
                out.message != WM_SYSCHAR && out.wParam < q.keysDown.size())
                q.keysDown[out.wParam] = out.message == WM_KEYDOWN || out.message == WM_SYSKEYDOWN;
        }
        return true;
    }
    // The quit flag survives a peek without PM_REMOVE, so a later GetMessage still sees WM_QUIT.
    if (q.quit && (lo == 0 || (WM_QUIT >= lo && WM_QUIT <= hi))) {
        out = Make(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
        if (remove) q.quit = false;
        return true;
    }
    // A timer is due when `due` is at or before now. Its TIMERPROC travels in lParam for
    // DispatchMessageW. Removing one reschedules it from now, so a late timer yields one WM_TIMER:
    // with elapse 100, taken at 1350, it is next due at 1450.
    std::uint64_t now = host::clock::ElapsedMs();
    for (Timer& t : q.timers) {
        if (t.due > now) continue;
        MSG m = Make(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
        if (!InFilter(m, hwnd, lo, hi)) continue;
        out = m;
        if (remove) t.due = now + t.elapse;  // WM_TIMER messages do not pile up
        return true;
    }
    return false;
}

// Virtual ms until this thread's next timer, or UINT64_MAX. With g_queueLock held.
std::uint64_t UntilNextTimer() {
    // Overdue timers count as 0. A timer due at 1200 with the clock at 1150 gives 50.
    std::uint64_t now = host::clock::ElapsedMs(), best = UINT64_MAX;
    for (const Timer& t : Mine().timers) best = std::min(best, t.due > now ? t.due - now : 0);
    return best;
}

// Call with g_queueLock held. A due timer counts as input, just like a queued message or the quit
// flag.
bool HasInput() {
    Queue& q = Mine();
    return !q.posted.empty() || !q.sent.empty() || q.quit || UntilNextTimer() == 0;
}

// Waits (g_queueLock held) until input arrives, a wake happens or `virtualMs` passes.
bool WaitLocked(std::unique_lock<std::mutex>& lock, std::uint64_t virtualMs) {
    // The loop checks its condition again after every wake, because notify_all also wakes threads
    // for other threads' events. Each wait is cut at this thread's next timer, so timers are
    // noticed on time. Virtual ms are turned into real time, and one more microsecond makes even a
    // zero slice a real wait. With 500 ms allowed and a timer in 120, the first wait lasts 120
    // virtual ms. It returns false only on time-out.
    std::uint64_t wakes = g_wakes;
    std::uint64_t start = host::clock::ElapsedMs();
    while (!HasInput() && g_wakes == wakes) {
        std::uint64_t waited = host::clock::ElapsedMs() - start;
        if (virtualMs != UINT64_MAX && waited >= virtualMs) return false;
        std::uint64_t left = virtualMs == UINT64_MAX ? UINT64_MAX : virtualMs - waited;
        std::uint64_t slice = std::min(left, UntilNextTimer());
        if (slice == UINT64_MAX) {
            g_cv.wait(lock);
        } else {
            double real = host::clock::RealMsFor(slice);
            g_cv.wait_for(lock, std::chrono::microseconds(static_cast<long long>(real * 1000) + 1));
        }
    }
    return true;
}

// The message number as four hex digits, for the journal.
std::string Message(UINT msg) { return "0x" + Hex(msg, 4); }

}  // namespace

void EnsureQueue() {
    std::lock_guard<std::mutex> guard(g_queueLock);
    Mine();
}

// Every thread in WaitLocked returns, since each compares g_wakes with the value it saw on entry.
void WakeAll() {
    std::lock_guard<std::mutex> guard(g_queueLock);
    ++g_wakes;
    g_cv.notify_all();
}

bool WaitForInputOrWake(std::uint64_t virtualMs) {
    std::unique_lock<std::mutex> lock(g_queueLock);
    return WaitLocked(lock, virtualMs);
}

// All queues are searched, because the window's timers sit on its own thread's queue, not the
// caller's.
void DropTimers(HWND hwnd) {
    std::lock_guard<std::mutex> guard(g_queueLock);
    for (auto& [thread, q] : Queues()) {
        auto& t = q->timers;
        t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
    }
}

bool CurrentThreadHasInput() {
    std::lock_guard<std::mutex> guard(g_queueLock);
    return HasInput();
}

// A broadcast is always journalled and answered with 0. An unknown foreign handle gives 0 and is
// not journalled. For WM_SETTEXT, and WM_SETTINGCHANGE with a nonzero lParam, lParam is read as a
// UTF-16 string and journalled as text.
LRESULT ForeignMessage(const char* via, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::string target;
    ForeignWindow f{};
    bool broadcast = hwnd == HWND_BROADCAST;
    if (broadcast) {
        target = "hwnd=" + Hex(0xFFFF) + " (broadcast)";
    } else {
        if (!FindForeign(hwnd, f)) return 0;
        target = "hwnd=" + Hex(reinterpret_cast<ULONG_PTR>(hwnd)) + " class=" + Quote(U16(f.className)) +
                 " title=" + Quote(U16(f.title));
    }
    std::string params = " wParam=" + std::to_string(static_cast<unsigned long long>(wParam)) +
                         " lParam=" + std::to_string(static_cast<long long>(lParam));
    if (msg == WM_SETTEXT || (msg == WM_SETTINGCHANGE && lParam)) {
        auto text = reinterpret_cast<LPCWSTR>(lParam);
        params = " wParam=" + std::to_string(static_cast<unsigned long long>(wParam)) + " text=" + Quote(text ? text : u"");
    }
    Journal("message", std::string(via) + " " + target + " msg=" + Message(msg) + params);
    if (broadcast) return 0;
    // An idle window's answers.
    switch (msg) {
        case WM_CLOSE:
            RemoveForeignWindow(hwnd);
            return 0;
        case WM_SETTEXT: {
            auto text = reinterpret_cast<LPCWSTR>(lParam);
            Db& db = Machine::Current().State();
            Db::Transaction tx(db);
            // The new title is stored in state.db, so later FindForeign calls and GetWindowText
            // see it.
            db.Run("UPDATE ui_windows SET title = ? WHERE handle = ?", U8(text ? text : u""),
                   static_cast<std::int64_t>(reinterpret_cast<ULONG_PTR>(hwnd)));
            tx.Commit();
            return TRUE;
        }
        case WM_GETTEXTLENGTH:
            // The title as FindForeign read it before the message was journalled.
            return static_cast<LRESULT>(U16(f.title).size());
        case WM_GETTEXT: {
            auto buffer = reinterpret_cast<LPWSTR>(lParam);
            if (!buffer || !wParam) return 0;
            std::u16string title = U16(f.title);
            // Room is kept for the terminator: the title "Untitled" with wParam 5 copies "Unti"
            // and returns 4.
            size_t n = std::min<size_t>(title.size(), wParam - 1);
            std::copy(title.begin(), title.begin() + static_cast<long>(n), buffer);
            buffer[n] = 0;
            return static_cast<LRESULT>(n);
        }
        default:
            return 0;
    }
}

}  // namespace host::ui

using namespace host::ui;

// A null window posts to the calling thread's own queue. Foreign windows and broadcasts are only
// journalled but reported as posted. A local window whose thread has no queue any more fails like
// an unknown handle.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) return PostThreadMessageW(ThreadId(), msg, wParam, lParam);
    if (hwnd == HWND_BROADCAST || IsForeign(hwnd)) {
        ForeignMessage("PostMessageW", hwnd, msg, wParam, lParam);
        return TRUE;
    }
    DWORD thread = ThreadOf(hwnd);
    if (!thread) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(g_queueLock);
    auto q = QueueOf(thread);
    if (!q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    q->posted.push_back(Make(hwnd, msg, wParam, lParam));
    g_cv.notify_all();
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> guard(g_queueLock);
    auto q = QueueOf(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    q->posted.push_back(Make(nullptr, msg, wParam, lParam));
    g_cv.notify_all();
    return TRUE;
}

namespace {

// A message to a window of another thread of this process: queued for that
// thread, served when it reads its queue. `virtualMs` bounds the wait.
bool SendAcross(HWND hwnd, DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam, std::uint64_t virtualMs,
                LRESULT& result) {
    // While waiting, the sender serves messages sent to its own thread, so two threads sending to
    // each other both progress. On time-out, a request not yet taken is withdrawn and the call
    // fails. A request already being served must be waited out, because the target writes into `s`
    // on this stack frame. If the target thread ends, `done` comes from QueueHolder and the result
    // is 0.
    Sent s{hwnd, msg, wParam, lParam};
    std::unique_lock<std::mutex> lock(g_queueLock);
    auto q = QueueOf(thread);
    if (!q) return false;
    q->sent.push_back(&s);
    g_cv.notify_all();
    std::uint64_t start = host::clock::ElapsedMs();
    while (!s.done) {
        ServeSent(lock);  // messages sent to this thread meanwhile are served, as on Windows
        if (s.done) break;
        std::uint64_t waited = host::clock::ElapsedMs() - start;
        if (virtualMs != UINT64_MAX && waited >= virtualMs) {
            // Timed out: withdraw the request if it has not been taken yet.
            auto target = QueueOf(thread);
            if (target) {
                auto& sent = target->sent;
                auto it = std::find(sent.begin(), sent.end(), &s);
                if (it != sent.end()) {
                    sent.erase(it);
                    return false;
                }
            }
            while (!s.done) g_cv.wait(lock);  // being served: it finishes with our stack frame
            break;
        }
        if (virtualMs == UINT64_MAX)
            g_cv.wait(lock);
        else
            g_cv.wait_for(lock, std::chrono::microseconds(static_cast<long long>(host::clock::RealMsFor(virtualMs - waited) * 1000) + 1));
    }
    result = s.result;
    return true;
}

}  // namespace

// Local windows are checked before foreign ones. A window of the calling thread is called
// directly, without the queue. When the target's queue is gone, the answer is 0 with no error set.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST || (!Local(hwnd) && IsForeign(hwnd))) return ForeignMessage("SendMessageW", hwnd, msg, wParam, lParam);
    DWORD thread = ThreadOf(hwnd);
    if (!thread) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (thread == ThreadId()) return CallProc(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    SendAcross(hwnd, thread, msg, wParam, lParam, UINT64_MAX, result);
    return result;
}

// The flags are ignored, and the timeout counts virtual ms. A call on the window's own thread
// cannot time out. Foreign windows and broadcasts always succeed.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout, PDWORD_PTR result) {
    if (result) *result = 0;
    if (hwnd == HWND_BROADCAST || (!Local(hwnd) && IsForeign(hwnd))) {
        LRESULT r = ForeignMessage("SendMessageTimeoutW", hwnd, msg, wParam, lParam);
        if (result) *result = static_cast<DWORD_PTR>(r);
        return TRUE;
    }
    DWORD thread = ThreadOf(hwnd);
    if (!thread) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT r = 0;
    if (thread == ThreadId()) {
        r = CallProc(hwnd, msg, wParam, lParam);
    } else if (!SendAcross(hwnd, thread, msg, wParam, lParam, timeout, r)) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result) *result = static_cast<DWORD_PTR>(r);
    return TRUE;
}

// When nothing matches, modeless dialogs get an idle turn. A null `msg` still removes the message
// with PM_REMOVE.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    MSG m;
    if (!Peek(m, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0)) {
        PumpModeless();
        return FALSE;
    }
    if (msg) *msg = m;
    return TRUE;
}

// Each empty pass gives modeless dialogs an idle turn and then waits at most the time PumpModeless
// returns. A wake, input or due timer leads to another Peek. The result is -1 for a null `msg` or
// an unknown filter window (other than -1), and FALSE once WM_QUIT is taken.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !Local(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    while (!Peek(*msg, hwnd, filterMin, filterMax, true)) {
        const std::uint64_t wait = PumpModeless();
        std::unique_lock<std::mutex> lock(g_queueLock);
        WaitLocked(lock, wait);
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Only the down bit 0x8000 is reported, from key messages removed from this thread's queue; the
// toggle bit is never set. Keys outside 0..255 give 0.
SHORT GetKeyState(int virtualKey) {
    std::lock_guard<std::mutex> guard(g_queueLock);
    if (virtualKey < 0 || virtualKey >= 256) return 0;
    return Mine().keysDown[static_cast<size_t>(virtualKey)] ? static_cast<SHORT>(0x8000) : 0;
}

// No WM_CHAR is posted; the result only says whether the message is a key-down.
BOOL TranslateMessage(const MSG* msg) {
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

// A timer with a TIMERPROC calls it with the tick count instead of the window procedure. Messages
// for windows that are not local are dropped with 0.
LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd || !Local(msg->hwnd)) return 0;
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// The walk climbs parents only through WS_CHILD windows, so owned popups are not the dialog's.
// Enter uses the first BS_DEFPUSHBUTTON among the dialog's direct children in creation order, else
// IDOK. When no control has that id, WM_COMMAND is still sent with a null lParam. Cancel needs
// only to be enabled. Every other message of the dialog is dispatched and reported as handled.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
    if (!dialog || !msg || !msg->hwnd) return FALSE;
    // Messages for the dialog or one of its controls are the dialog's: keys
    // become its commands (Enter: the default button, Escape: Cancel).
    HWND h = msg->hwnd;
    bool mine = false;
    for (HWND w = h; w; w = (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
        if (w == dialog) mine = true;
    if (!mine) return FALSE;
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        // Enter presses the default push button (IDOK when there is none) while
        // it can be pressed (enabled and shown); Escape is Cancel while enabled.
        int id = IDCANCEL;
        if (msg->wParam == VK_RETURN) {
            id = IDOK;
            for (HWND child : ChildrenOf(dialog)) {
                auto c = Local(child);
                if (c && c->className == u"Button" && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                    id = c->id;
                    break;
                }
            }
        }
        HWND button = GetDlgItem(dialog, id);
        if (!button || (IsWindowEnabled(button) && (id == IDCANCEL || IsWindowVisible(button))))
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
    }
    DispatchMessageW(msg);
    return TRUE;
}

// A second call before WM_QUIT is taken only replaces the exit code, so one WM_QUIT comes out.
void PostQuitMessage(int exitCode) {
    std::lock_guard<std::mutex> guard(g_queueLock);
    Queue& q = Mine();
    q.quit = true;
    q.quitCode = exitCode;
    g_cv.notify_all();
}

BOOL WaitMessage() {
    std::unique_lock<std::mutex> lock(g_queueLock);
    WaitLocked(lock, UINT64_MAX);
    return TRUE;
}

// Window timers go on the queue of the window's thread, and anything under 10 ms becomes 10. A
// thread timer ignores the id it is given and gets a fresh one, e.g. 0x7FFF0003 when the counter
// is 3, so it never restarts an existing timer. A new window timer returns its id, or 1 for id 0;
// a restarted one returns 1.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    DWORD thread = ThreadId();
    if (hwnd) {
        thread = ThreadOf(hwnd);
        if (!thread) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    elapse = std::max<UINT>(elapse, 10);  // USER_TIMER_MINIMUM
    std::lock_guard<std::mutex> guard(g_queueLock);
    auto q = QueueOf(thread);
    if (!q) return 0;
    if (!hwnd) id = g_nextTimerId++ | 0x7FFF0000;  // thread timers get ids of their own
    std::uint64_t due = host::clock::ElapsedMs() + elapse;
    for (Timer& t : q->timers) {
        if (t.hwnd == hwnd && t.id == id) {  // the same timer again: restarted
            t = Timer{hwnd, id, elapse, due, proc};
            g_cv.notify_all();
            return hwnd ? 1 : id;
        }
    }
    q->timers.push_back(Timer{hwnd, id, elapse, due, proc});
    g_cv.notify_all();
    return hwnd ? (id ? id : 1) : id;
}

// All queues are searched for the pair. A thread timer is found with a null window and the id
// SetTimer returned.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard<std::mutex> guard(g_queueLock);
    bool found = false;
    for (auto& [thread, q] : Queues()) {
        auto& t = q->timers;
        auto it = std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
        found = found || it != t.end();
        t.erase(it, t.end());
        // A WM_TIMER already queued is not removed on Windows either.
    }
    return found ? TRUE : FALSE;
}

namespace {
// MsgWaitForMultipleObjects also ends when the calling thread's queue has input.
struct QueueProbeRegistrar {
    // Built at static initialisation, so MsgWaitForMultipleObjects can see this file's queues from
    // the program's start.
    QueueProbeRegistrar() { host::SetMessageQueueProbe(&host::ui::CurrentThreadHasInput); }
} g_queueProbe;
// At the restart the other programs' windows are gone.
host::RebootRegistrar g_uiReboot(450, "windows of other programs", &host::ui::ForgetForeignWindows);
}  // namespace
