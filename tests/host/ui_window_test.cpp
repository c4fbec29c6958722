// Windows, queues, timers, controls, resources and windows of other programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/ui/commctrl.h"
#include "host/ui/internal.h"
#include "host/ui/ui.h"
#include "tests/support/temp_machine.h"

namespace ui_window_test {

using namespace testsupport;

// Rereads the whole journal on every call and keeps only the entries of one kind, in their order,
// so a result taken earlier does not include later entries.
std::vector<host::JournalEntry> JournalOf(const std::string& kind) {
    std::vector<host::JournalEntry> out;
    for (auto& e : host::ReadJournal())
        if (e.kind == kind) out.push_back(e);
    return out;
}

// Builds the string from the count GetWindowTextW returns rather than from a terminator; the
// 256-unit buffer cuts any longer text.
std::u16string TextOf(HWND h) {
    WCHAR buffer[256];
    int n = GetWindowTextW(h, buffer, 256);
    return std::u16string(buffer, static_cast<size_t>(n));
}

// A parentless popup of the dialog class that the control tests use as the parent of their
// children; destroying it also takes the children, as the list box check at the end of
// ControlsKeepTheirState shows.
HWND Dialog() { return CreateWindowExW(0, u"#32770", u"Host", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr); }
// The id travels in the HMENU slot, which is where IsDlgButtonChecked finds a child by its id;
// every child is visible, and any extra style bits are ORed in.
HWND Child(HWND parent, const char16_t* cls, int id, DWORD style = 0, const char16_t* text = u"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

TEST_F(MachineTest, ForeignWindowGetsJournalledMessages) {
    RunResult added = MachineTool({"window", "add", "IntegratedInstallerClass", "Printer Suite Setup"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // The tool prints the new handle in hexadecimal, and the test turns that text back into a
    // handle.
    HWND installer = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::stoull(added.out, nullptr, 16)));
    EXPECT_TRUE(IsWindow(installer));
    // Both lookups differ from the added names only in case, so class and title matching must
    // ignore case.
    EXPECT_EQ(FindWindowW(u"integratedinstallerclass", nullptr), installer);
    EXPECT_EQ(FindWindowW(nullptr, u"PRINTER SUITE SETUP"), installer);
    EXPECT_EQ(TextOf(installer), u"Printer Suite Setup");

    // Each post to the foreign window becomes one "message" journal entry, in posting order;
    // WM_USER + 1 is written as 0x0401.
    EXPECT_TRUE(PostMessageW(installer, WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostMessageW(installer, WM_USER + 1, 0, 105));
    auto messages = JournalOf("message");
    ASSERT_EQ(messages.size(), 2u);
    // The journal names the window by eight hex digits, so the tool's output must begin with
    // exactly those eight.
    EXPECT_NE(messages[0].text.find("PostMessageW hwnd=" + added.out.substr(0, 8)), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find("msg=0x0401 wParam=1 lParam=0"), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[1].text.find("msg=0x0401 wParam=0 lParam=105"), std::string::npos) << messages[1].text;

    // A broadcast after a settings change is recorded and answered.
    DWORD_PTR result = 99;
    // The result starts at 99, so the check on the next line proves the call writes 0 into it;
    // HWND_BROADCAST appears as 0000FFFF in the journal.
    EXPECT_TRUE(SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0, SMTO_NORMAL, 1000, &result));
    EXPECT_EQ(result, 0u);
    EXPECT_NE(JournalOf("message").back().text.find("SendMessageTimeoutW hwnd=0000FFFF (broadcast) msg=0x001A"),
              std::string::npos);

    // WM_CLOSE closes another program's window; the list shows what is left.
    RunResult manager = MachineTool({"window", "add", "FennixClass", "Fennix Manager"});
    HWND fennix = FindWindowW(nullptr, u"Fennix Manager");
    ASSERT_NE(fennix, nullptr);
    // A sent WM_CLOSE answers 0 and removes the window at once, so IsWindow and FindWindowW no
    // longer see it.
    EXPECT_EQ(SendMessageW(fennix, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(fennix));
    EXPECT_EQ(FindWindowW(nullptr, u"Fennix Manager"), nullptr);
    // A failed FindWindowW leaves ERROR_FILE_NOT_FOUND as the last error.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    RunResult list = MachineTool({"window", "list"});
    EXPECT_NE(list.out.find("IntegratedInstallerClass"), std::string::npos);
    EXPECT_EQ(list.out.find("Fennix"), std::string::npos);
    // Removal takes the same eight-digit handle text that the journal uses.
    EXPECT_EQ(MachineTool({"window", "remove", added.out.substr(0, 8)}).exitCode, 0);
    EXPECT_FALSE(IsWindow(installer));
    // Once the window has been removed, a post fails with ERROR_INVALID_WINDOW_HANDLE instead of
    // being journalled.
    EXPECT_FALSE(PostMessageW(installer, WM_USER + 1, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A window of another program that is closed or removed does not give its
// handle to the next one (a message meant for it would reach that one),
// whichever process adds it, also after a restart; handles stay 32-bit.
TEST_F(MachineTest, AWindowGoneLeavesItsHandleToNoOther) {
    // Fails the test without aborting it if the add does not succeed, and returns the parsed
    // handle.
    auto add = [](const char* title) {
        const RunResult added = MachineVerb({"window", "add", "SomeClass", title});
        EXPECT_EQ(added.exitCode, 0) << added.err;
        return std::stoull(added.out, nullptr, 16);
    };
    const RunResult first = MachineVerb({"window", "add", "SomeClass", "First"});
    std::vector<unsigned long long> handles{std::stoull(first.out, nullptr, 16)};
    // The output may end in a newline, so only the text before it is passed as the handle.
    ASSERT_EQ(MachineVerb({"window", "remove", first.out.substr(0, first.out.find('\n'))}).exitCode, 0);
    handles.push_back(add("Second"));
    // The second window is closed by a message instead of being removed, which covers the other
    // way a window goes.
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(handles[1])), WM_CLOSE, 0, 0), 0);
    const RunResult tool = MachineProgram({"window", "add", "SomeClass", "Third"});
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    handles.push_back(std::stoull(tool.out, nullptr, 16));
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    handles.push_back(add("Fourth"));
    // All four handles, from removal, closing, another process and after a restart, are checked
    // pairwise for distinctness and for fitting in 32 bits.
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_LE(handles[i], 0xFFFFFFFFull);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(handles[i], handles[j]) << i << " " << j;
    }
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(handles[0]))));
    // Only the window added after the reboot is expected to be live.
    EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(handles[3]))));
}

TEST_F(MachineTest, PostedMessagesPeekAndQuit) {
    // The thread's queue starts with no input, so the post below is the only thing that changes
    // it.
    EXPECT_FALSE(host::ui::CurrentThreadHasInput());
    ASSERT_TRUE(PostThreadMessageW(host::ui::ThreadId(), WM_USER + 7, 3, 4));
    EXPECT_TRUE(host::ui::CurrentThreadHasInput());
    MSG msg{};
    // PM_NOREMOVE leaves the message queued, so the PM_REMOVE peek that follows gets the same
    // message with its parameters 3 and 4.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 7u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.lParam, 4);
    // After that removal the queue is empty again and a peek answers FALSE.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    PostQuitMessage(9);
    // Because the quit is already pending, GetMessageW returns at once with FALSE and carries the
    // exit code 9 in wParam.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 9u);
    EXPECT_FALSE(PostThreadMessageW(1, WM_USER, 0, 0));  // no such thread
}

// Installed on the worker's window: WM_USER answers with the id of the thread the procedure runs
// on, WM_USER + 1 ends the worker's loop with WM_QUIT, and every other message goes to the class
// procedure, so WM_SETTEXT still sets the text.
LRESULT ThreadProbe(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) return static_cast<LRESULT>(host::ui::ThreadId());
    if (msg == WM_USER + 1) {
        PostQuitMessage(0);
        return 0;
    }
    return host::ui::ClassWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(MachineTest, SendMessageToAnotherThreadWaitsUntilServed) {
    std::mutex lock;
    std::condition_variable cv;
    HWND window = nullptr;
    DWORD workerId = 0;
    // The worker creates the window, so the window belongs to the worker's thread and its
    // procedure must run there.
    std::thread worker([&] {
        HWND h = CreateWindowExW(0, u"Static", u"before", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ThreadProbe));
        {
            std::lock_guard<std::mutex> guard(lock);
            window = h;
            workerId = host::ui::ThreadId();
        }
        cv.notify_all();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        DestroyWindow(h);
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        cv.wait(guard, [&] { return window != nullptr; });
    }
    // The procedure runs on the window's thread; the sender gets its result.
    EXPECT_EQ(static_cast<DWORD>(SendMessageW(window, WM_USER, 0, 0)), workerId);
    // The ids differ, so matching ids on the line above prove that the call crossed threads.
    EXPECT_NE(workerId, host::ui::ThreadId());
    EXPECT_EQ(SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"after")), TRUE);
    EXPECT_EQ(TextOf(window), u"after");
    // A bound far beyond any real wait (virtual ms; the clock runs 1000 times fast here).
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(window, WM_USER, 0, 0, SMTO_NORMAL, 60000000, &result));
    EXPECT_EQ(static_cast<DWORD>(result), workerId);
    // This stops the worker's loop; after that the worker destroys its own window and join
    // returns.
    SendMessageW(window, WM_USER + 1, 0, 0);
    worker.join();
    EXPECT_FALSE(IsWindow(window));
}

// Raised only by CountTimer, which is reached through the message loop below; the loop keeps going
// until the value is nonzero.
int g_timerCalls = 0;
void CountTimer(HWND, UINT, UINT_PTR, DWORD) { ++g_timerCalls; }

TEST_F(MachineTest, TimersFireOnTheVirtualClock) {
    HWND dialog = Dialog();
    // Read before the timers are set: a timer counts from its own setting.
    std::uint64_t start = GetTickCount64();
    // A window timer returns the id it was given, 5.
    ASSERT_EQ(SetTimer(dialog, 5, 2000, nullptr), 5u);
    // A thread timer with no window gets a fresh nonzero id and is served through its callback.
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 1000, &CountTimer);
    ASSERT_NE(threadTimer, 0u);
    MSG msg;
    bool windowTimer = false;
    // Every message that arrives must be WM_TIMER; the loop ends once the window's timer has
    // arrived and the callback has run at least once.
    while (!windowTimer || g_timerCalls == 0) {
        ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
        ASSERT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
        if (msg.hwnd == dialog) {
            EXPECT_EQ(msg.wParam, 5u);
            windowTimer = true;
        }
        DispatchMessageW(&msg);
    }
    // The window timer's interval is 2000, so at least that many virtual milliseconds have passed
    // since start.
    EXPECT_GE(GetTickCount64() - start, 2000u);
    EXPECT_TRUE(KillTimer(dialog, 5));
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
    // A timer that has already been killed cannot be killed a second time.
    EXPECT_FALSE(KillTimer(dialog, 5));
    DestroyWindow(dialog);
}

TEST_F(MachineTest, ControlsKeepTheirState) {
    HWND dialog = Dialog();
    // WS_GROUP starts a new radio group, so a and b share one group and other has a group of its
    // own; the lowercase class name must match as well.
    HWND a = Child(dialog, u"button", 10, BS_AUTORADIOBUTTON | WS_GROUP);
    HWND b = Child(dialog, u"Button", 11, BS_AUTORADIOBUTTON);
    HWND other = Child(dialog, u"Button", 12, BS_AUTORADIOBUTTON | WS_GROUP);
    SendMessageW(other, BM_CLICK, 0, 0);
    SendMessageW(a, BM_CLICK, 0, 0);
    // Clicking b unchecks a in its group, while other, in its own group, stays checked.
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 10), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 11), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 12), BST_CHECKED);  // another group
    EnableWindow(a, FALSE);
    SendMessageW(a, BM_CLICK, 0, 0);  // a disabled button ignores clicks
    EXPECT_EQ(IsDlgButtonChecked(dialog, 10), BST_UNCHECKED);

    HWND list = Child(dialog, u"ListBox", 20, LBS_SORT);
    // LBS_SORT puts the items in the order Apple, fig, pear.
    for (const char16_t* s : {u"pear", u"Apple", u"fig"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // The search starts from -1, meaning the whole list, and matches without regard to case, so
    // "FIG" finds fig at index 1.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"FIG")), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // With three items, index 5 is out of range and the current selection stays unset.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 5, 0), LB_ERR);

    HWND combo = Child(dialog, u"ComboBox", 21, CBS_DROPDOWNLIST);
    // Without CBS_SORT the items keep their insertion order, so LPT1: is at index 1; selecting it
    // also sets the combo's text.
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"USB001"));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"LPT1:"));
    SendMessageW(combo, CB_SETITEMDATA, 1, 77);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(TextOf(combo), u"LPT1:");
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 77);

    HWND bar = Child(dialog, u"msctls_progress32", 22);
    // The range is 0 to 50 with a step of 20: two steps reach 40, and a third step would reach 60,
    // which lands at 10, the overshoot past 50.
    SendMessageW(bar, PBM_SETRANGE32, 0, 50);
    SendMessageW(bar, PBM_SETSTEP, 20, 0);
    SendMessageW(bar, PBM_STEPIT, 0, 0);
    SendMessageW(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 40);
    SendMessageW(bar, PBM_STEPIT, 0, 0);  // past the end: starts over
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10);
    // PBM_SETPOS returns the previous position, 10, and clamps 500 to the top of the range, 50.
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 500, 0), 10);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50);

    HWND view = Child(dialog, u"SysListView32", 23, LVS_REPORT | LVS_SINGLESEL);
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    for (const char16_t* s : {u"P-100", u"P-200"}) {
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        // An insert index of 99 is past the end, so each item is added at the end: P-100 at 0 and
        // P-200 at 1.
        it.iItem = 99;
        it.pszText = const_cast<LPWSTR>(s);
        SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    }
    LVITEMW sel{};
    sel.state = sel.stateMask = LVIS_SELECTED;
    SendMessageW(view, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&sel));
    // LVS_SINGLESEL makes selecting item 1 drop the selection of item 0, which leaves one selected
    // item at index 1.
    SendMessageW(view, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));
    EXPECT_EQ(SendMessageW(view, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    // With LVS_EX_CHECKBOXES an unchecked item carries state image 1.
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));
    DestroyWindow(dialog);
    EXPECT_FALSE(IsWindow(list));
}

// An edit keeps the selection EM_SETSEL gives it, as EM_GETSEL answers it:
// rows of (selection before, EM_SETSEL start and end -> from, to), over the
// text "LPT1:". A new text puts the caret at its start.
TEST_F(MachineTest, AnEditKeepsTheSelectionItIsGiven) {
    HWND dialog = Dialog();
    // The starting text "LPT1:" is 5 characters long, which is the length the table's rows clamp
    // to.
    HWND edit = Child(dialog, u"Edit", 40, ES_AUTOHSCROLL, u"LPT1:");
    const struct {
        const char* what;
        int beforeStart, beforeEnd;
        INT_PTR start;
        LPARAM end;
        DWORD from, to;
    } cases[] = {
        {"the whole text", 0, 0, 0, -1, 0, 5},
        {"a part", 0, 0, 1, 3, 1, 3},
        {"backwards: the caret at the start", 0, 0, 4, 2, 2, 4},
        {"an end past the text", 0, 0, 3, 99, 3, 5},
        {"a start of -1 takes the selection away, the caret stays", 1, 3, -1, 0, 3, 3},
        {"a caret alone", 0, 5, 2, 2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row first sets a known selection, so no case depends on the one before it.
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.beforeStart), c.beforeEnd);
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        // The outputs start at 99, so a missed write shows as a mismatch.
        DWORD from = 99, to = 99;
        const LRESULT both = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
        // The return value packs the start of the selection in its low word and the end in its
        // high word.
        EXPECT_EQ(both, MAKELRESULT(c.from, c.to));
    }
    // The whole text is selected first, so the zero selection afterwards proves that
    // SetWindowTextW reset it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SetWindowTextW(edit, u"COM2:");
    EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), MAKELRESULT(0, 0));
    DestroyWindow(dialog);
}

// A list box of multiple selection keeps a state per item: the selection
// follows insertions and deletions, LB_GETSELITEMS answers in ascending order,
// and the single-selection messages are refused.
TEST_F(MachineTest, ListBoxWithMultipleSelection) {
    HWND dialog = Dialog();
    // The list has no LBS_SORT, so A, B, C and D sit at indexes 0 to 3.
    HWND list = Child(dialog, u"ListBox", 30, LBS_EXTENDEDSEL);
    auto add = [&](const char16_t* s) { SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)); };
    for (const char16_t* s : {u"A", u"B", u"C", u"D"}) add(s);
    auto selected = [&] {
        INT items[8] = {};
        const auto n = SendMessageW(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items));
        return std::vector<INT>(items, items + n);
    };
    // For LB_SETSEL, wParam is the select flag and lParam the index; a valid index answers 0.
    EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 3), 0);
    EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 1), 0);
    EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 9), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 2);
    EXPECT_EQ(selected(), (std::vector<INT>{1, 3}));
    EXPECT_EQ(SendMessageW(list, LB_GETSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETSEL, 2, 0), 0);
    // The caret follows the last item set, which is index 1.
    EXPECT_EQ(SendMessageW(list, LB_GETCARETINDEX, 0, 0), 1);
    // The states move with the items.
    SendMessageW(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"first"));
    SendMessageW(list, LB_DELETESTRING, 2, 0);  // B
    EXPECT_EQ(selected(), (std::vector<INT>{3}));  // D
    // No room: nothing copied; -1 selects or clears every item.
    EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 0, 0), 0);
    SendMessageW(list, LB_SETSEL, TRUE, -1);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 4);
    SendMessageW(list, LB_SETSEL, FALSE, -1);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
    // A list with multiple selection refuses the single-selection LB_SETCURSEL.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 1, 0), LB_ERR);
    // The first item shown.
    EXPECT_EQ(SendMessageW(list, LB_SETTOPINDEX, 3, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list, LB_SETTOPINDEX, 4, 0), LB_ERR);
    // LB_RESETCONTENT clears the selection count and sets the top index back to 0.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    DestroyWindow(dialog);
}

class ResourceTest : public MachineTest {
protected:
    // Copies the support module into the machine's C:\Stage and loads it only as data; if loading
    // fails, the ASSERT stops the test before it uses module_.
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(M().Linux("C:\\Stage"));
        std::filesystem::copy_file(testsupport::SetupUiModule(), M().Linux("C:\\Stage\\SetupUI.dll"));
        module_ = LoadLibraryExW(u"C:\\Stage\\SetupUI.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override {
        // The module is freed before the machine is torn down, the reverse of the order used in
        // SetUp.
        FreeLibrary(module_);
        MachineTest::TearDown();
    }
    HMODULE module_ = nullptr;
};

TEST_F(ResourceTest, LoadStringFromTheResourceModule) {
    WCHAR buffer[256];
    // The count is the number of characters without the terminator: 60.
    int n = LoadStringW(module_, 17, buffer, 256);
    EXPECT_EQ(std::u16string(buffer), u"This version of Windows is not supported by this driver set.");
    EXPECT_EQ(n, 60);

    // The first unit is set to 'x' and the last error to 0, so the checks that follow prove that
    // the failure writes an empty string and sets the error.
    buffer[0] = u'x';
    SetLastError(0);
    EXPECT_EQ(LoadStringW(module_, 9999, buffer, 256), 0);  // a missing string: 0 and ""
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

    // A buffer of 6 holds 5 characters plus the terminator.
    EXPECT_EQ(LoadStringW(module_, 1, buffer, 6), 5);  // cut to the buffer
    EXPECT_EQ(std::u16string(buffer), u"Ordal");

    LPCWSTR direct = nullptr;
    // A buffer size of 0 makes the call store a pointer into the resource; the string there has no
    // terminator, so the length of 49 is used.
    EXPECT_EQ(LoadStringW(module_, 2703, reinterpret_cast<LPWSTR>(&direct), 0), 49);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::u16string(direct, 49), u"The options /DDI and /CP cannot be used together.");

    // The program's own table (add_resource_table) answers for the program's handle.
    EXPECT_GT(LoadStringW(nullptr, 4242, buffer, 256), 0);
    EXPECT_EQ(std::u16string(buffer), u"Shown before the module is loaded.");
    // The program's own handle has no id 17, even though the data module loaded above has one.
    EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 17, buffer, 256), 0);
}

TEST_F(ResourceTest, FindResourceAndBitmaps) {
    HRSRC bitmap = FindResourceW(module_, MAKEINTRESOURCEW(1990), RT_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    // The bitmap resource is 78 bytes long and begins with "BM".
    EXPECT_EQ(SizeofResource(module_, bitmap), 78u);
    auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, bitmap)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, 2), "BM");
    EXPECT_NE(LoadBitmapW(module_, MAKEINTRESOURCEW(1990)), nullptr);

    // Strings are also there as Windows' string blocks: block 2 holds ids 16..31.
    HRSRC block = FindResourceW(module_, MAKEINTRESOURCEW(2), RT_STRING);
    ASSERT_NE(block, nullptr);
    auto* units = static_cast<const WORD*>(LockResource(LoadResource(module_, block)));
    EXPECT_EQ(units[0], 0);   // 16: empty
    EXPECT_EQ(units[1], 60);  // 17

    // "#1900" is the string form of the numeric id 1900.
    EXPECT_NE(FindResourceW(module_, u"#1900", RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(1991), RT_BITMAP), nullptr);
    // A missing resource sets ERROR_RESOURCE_NAME_NOT_FOUND.
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(4000)), nullptr);
}

TEST_F(MachineTest, ScreenComesFromMachineIni) {
    // The ini values are set before GetDC, and the DC reports them; LOGPIXELSX is not set here and
    // reads 96.
    M().SetIni("Screen", "Width", "800");
    M().SetIni("Screen", "Height", "600");
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 600);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&icc));
}

}  // namespace ui_window_test
