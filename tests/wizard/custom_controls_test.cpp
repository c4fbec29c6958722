// The custom controls' pixels and colours, and the wait for a worker behind
// the busy dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "host/ui/wingdi.h"
#include "tests/wizard/ui_fixture.h"
#include "wizard/custom_controls.h"
#include "wizard/worker_wait.h"

namespace custom_controls_test {

using namespace wizardtest;

// The dialog face colour expected where nothing opaque is drawn over the background: the mask's
// holes in the picture, and a push button left to the system colours.
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kUntouched = RGB(255, 255, 255);  // a surface before anything paints it

// A bare dialog window with one static of 40 × 20 pixels, bound to a CBitmapStaticEx.
class Controls : public UiFixture {
protected:
    // A plain popup of the standard dialog class gives the control a parent that can answer for
    // its children. The 40 × 20 static has id 100.
    void SetUp() override {
        UiFixture::SetUp();
        parent_ = CreateWindowExW(0, u"#32770", u"Test", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        control_ = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, parent_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(100)), nullptr, nullptr);
        // Everything the static paints from here on goes through CBitmapStaticEx.
        ASSERT_TRUE(bitmap_.SubclassWindow(control_));
    }
    void TearDown() override {
        // Detaching first leaves the object without a window before DestroyWindow(parent_)
        // destroys the static along with its parent.
        bitmap_.UnsubclassWindow();
        DestroyWindow(parent_);
        UiFixture::TearDown();
    }
    // Sends WM_PAINT straight to the control, without going through the message loop, and reads
    // back the pixels it drew.
    host::ui::Pixels Paint() {
        SendMessageW(control_, WM_PAINT, 0, 0);
        return host::ui::WindowPixels(control_);
    }
    // Reads one pixel of a bitmap resource from module_ through a memory DC. The old object is
    // selected back before the DC and the bitmap are freed, since GDI will not delete a bitmap
    // still selected into a DC.
    COLORREF BitmapPixel(UINT id, int x, int y) {
        HBITMAP bitmap = LoadBitmapW(module_, MAKEINTRESOURCEW(id));
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        const COLORREF c = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
        return c;
    }
    // The control's place in the parent's client coordinates, the same frame the SetWindowPos and
    // SetRectAndFlag arguments use.
    RECT ControlRect() {
        RECT r{};
        ::GetWindowRect(control_, &r);
        CWnd::FromHandle(parent_)->ScreenToClient(&r);
        return r;
    }

    HWND parent_ = nullptr, control_ = nullptr;
    CBitmapStaticEx bitmap_;
};

TEST_F(Controls, StatePictureThroughItsMask) {
    // The fixture: a 4 × 2 picture; its mask is black at (0,0), (2,0), (1,1), (3,1).
    const StateBitmapRow table[] = {{1993, 1994}, {9990, 9991}};
    // Two rows, each a picture and its mask; index 0 picks the first row.
    bitmap_.SetStateTable(table, 2);
    bitmap_.SetStateIndex(0);
    const host::ui::Pixels p = Paint();
    EXPECT_EQ(p.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(p.At(1, 0), kFace);
    EXPECT_EQ(p.At(2, 0), RGB(0, 0, 255));
    EXPECT_EQ(p.At(3, 0), kFace);
    EXPECT_EQ(p.At(0, 1), kFace);
    EXPECT_EQ(p.At(1, 1), RGB(40, 50, 60));
    EXPECT_EQ(p.At(2, 1), kFace);
    EXPECT_EQ(p.At(3, 1), RGB(100, 110, 120));
    EXPECT_EQ(p.At(4, 0), kUntouched);  // only the picture's own size
    EXPECT_EQ(p.At(0, 2), kUntouched);

    // A row whose bitmaps the module lacks, or no row at all, paints nothing.
    for (INT index : {1, 2, -1}) {
        const HWND other = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 30, 40, 20, parent_, nullptr,
                                           nullptr, nullptr);
        CBitmapStaticEx missing;
        ASSERT_TRUE(missing.SubclassWindow(other));
        missing.SetStateTable(table, 2);
        missing.SetStateIndex(index);
        SendMessageW(other, WM_PAINT, 0, 0);
        const host::ui::Pixels q = host::ui::WindowPixels(other);
        ASSERT_EQ(q.width, 40);
        // 40 × 20 = 800 pixels all still white: not a single one was painted.
        EXPECT_EQ(std::count(q.pixels.begin(), q.pixels.end(), kUntouched), 40 * 20) << index;
        missing.DestroyWindow();
    }
}

TEST_F(Controls, HeaderStretchedOverTheBand) {
    struct Row {
        INT kind;
        UINT bitmap;
    } rows[] = {{1, 3036}, {2, 3035}, {0, 3035}};
    for (const Row& row : rows) {
        // Restores the full 40 × 20 size, since each row leaves the control one pixel shorter.
        SetWindowPos(control_, nullptr, 0, 0, 40, 20, SWP_NOZORDER);
        bitmap_.SetRectAndFlag(RECT{0, 0, 40, 20}, row.kind);
        const host::ui::Pixels p = Paint();
        EXPECT_EQ(p.At(0, 0), BitmapPixel(row.bitmap, 0, 0)) << row.kind;
        // The header is stretched over the band. In integer division, corner pixel (39,19) reads
        // bitmap pixel (39·64/40, 19·8/20) = (62, 7), and the centre (20,10) maps to (32, 4). That
        // is a 64 × 8 source scaled onto 40 × 20.
        EXPECT_EQ(p.At(39, 19), BitmapPixel(row.bitmap, 39 * 64 / 40, 19 * 8 / 20)) << row.kind;
        EXPECT_EQ(p.At(20, 10), BitmapPixel(row.bitmap, 32, 4)) << row.kind;
        // The control now covers the band, one pixel less high.
        const RECT r = ControlRect();
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, 40);
        EXPECT_EQ(r.bottom, 19);
    }
}

TEST_F(Controls, EmptyBandOrMissingHeaderPaintsNothing) {
    struct Row {
        RECT band;
        bool withModule;
    } rows[] = {
        {{0, 0, 0, 0}, true},     // no band
        {{5, 5, 5, 30}, true},    // no width
        {{0, 8, 40, 8}, true},    // no height
        {{10, 0, 4, 20}, true},   // a band turned round
        {{0, 0, 40, 20}, false},  // the module has no header bitmap
    };
    for (const Row& row : rows) {
        // Placed at (3,4) so the check below can see the control was not moved onto the band.
        SetWindowPos(control_, nullptr, 3, 4, 40, 20, SWP_NOZORDER);
        // Drops the previous row's painted surface, so only this paint is counted.
        host::ui::DropSurface(control_);
        // With a null resource handle the header bitmap cannot be loaded.
        if (!row.withModule) AfxSetResourceHandle(nullptr);
        bitmap_.SetRectAndFlag(row.band, 1);
        const host::ui::Pixels p = Paint();
        // Restored right after the paint and before any expectation, so later rows and tests load
        // from module_ again.
        AfxSetResourceHandle(module_);
        EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), kUntouched), 40 * 20)
            << row.band.left << "," << row.band.top << "," << row.band.right << "," << row.band.bottom;
        const RECT r = ControlRect();
        EXPECT_EQ(r.left, 3);  // not moved
        // The height is still 20: an empty or reversed band does not shrink the control.
        EXPECT_EQ(r.bottom - r.top, 20);
    }
}

TEST_F(Controls, WhiteTextsAndBoxesButNotPushButtons) {
    struct Row {
        const char16_t* cls;
        DWORD style;
        bool white;
    } rows[] = {
        {u"Static", SS_LEFT, true},
        {u"Button", BS_AUTOCHECKBOX, true},
        {u"Button", BS_AUTORADIOBUTTON, true},
        {u"Button", BS_PUSHBUTTON, false},
    };
    for (const Row& row : rows) {
        const HWND h = CreateWindowExW(0, row.cls, u"Text", WS_CHILD | WS_VISIBLE | row.style, 0, 40, 60, 12, parent_,
                                       nullptr, nullptr, nullptr);
        CWhiteBkStaticEx text;
        CWhiteBkButtonEx box;
        // Static rows use CWhiteBkStaticEx and Button rows use CWhiteBkButtonEx. Both are held as
        // CWnd so the rest of the loop is shared.
        CWnd& control = row.cls == std::u16string(u"Static") ? static_cast<CWnd&>(text) : static_cast<CWnd&>(box);
        ASSERT_TRUE(control.SubclassWindow(h));
        // The dialog's object answers for its children as the pages' do.
        CDialog page;
        ASSERT_TRUE(page.SubclassWindow(parent_));
        SendMessageW(h, WM_PAINT, 0, 0);
        const host::ui::ControlColors c = host::ui::ColorsOf(h);
        const host::ui::Pixels p = host::ui::WindowPixels(h);
        // Detached again so the next row can bind a new CDialog to the same parent.
        page.UnsubclassWindow();
        EXPECT_TRUE(c.painted);
        // Statics, check boxes and radio buttons get a white brush with black text drawn
        // transparently; the push button gets no brush.
        EXPECT_EQ(c.brush, row.white) << host::U8(row.cls) << row.style;
        if (row.white) {
            EXPECT_EQ(c.background, RGB(255, 255, 255));
            EXPECT_EQ(c.text, RGB(0, 0, 0));
            EXPECT_EQ(c.bkMode, TRANSPARENT);
            EXPECT_EQ(p.At(30, 6), RGB(255, 255, 255));
        } else {
            EXPECT_EQ(p.At(30, 6), kFace);  // the system colours
        }
        control.DestroyWindow();
    }
}

// ---- the worker wait ----------------------------------------------------------------------------------------

struct WorkerState {
    // What the worker saw of the busy dialog and its owner from its own thread; the test reads it
    // after the wait returns.
    HWND owner = nullptr;
    // When set, the worker raises this flag to ask for the busy dialog to close while the worker
    // still runs.
    std::atomic<INT>* close = nullptr;
    bool pumped = false, busyShown = false, cancelHidden = false, ownerDisabled = false, closedWhileRunning = false;
    std::u16string text;
    int result = 0;
};

// The busy dialog is found by its caption.
HWND FindBusy() { return FindWindowW(nullptr, u"Ordal Printer Driver Setup"); }

UINT Worker(LPVOID param) {
    auto* st = static_cast<WorkerState*>(param);
    HWND busy = FindBusy();
    st->busyShown = busy != nullptr && IsWindowVisible(busy);
    if (busy != nullptr) {
        st->cancelHidden = !IsWindowVisible(GetDlgItem(busy, IDCANCEL));
        WCHAR text[256] = {};
        GetDlgItemTextW(busy, 1000, text, 256);  // served by the waiting thread
        st->text = text;
    }
    if (st->owner != nullptr) {
        st->ownerDisabled = !IsWindowEnabled(st->owner);
        // A cross-thread SendMessage returns only once the owner's thread handles it. A nonzero
        // WM_SETTEXT result therefore shows the wait kept serving messages.
        st->pumped = SendMessageW(st->owner, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Checked")) != 0;
    }
    if (st->close != nullptr) {
        st->close->store(1);
        // Polls for up to about 2000 ms for the busy dialog to go away after the close request.
        for (int i = 0; i < 2000 && IsWindow(busy); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        st->closedWhileRunning = !IsWindow(busy);
    }
    // Set last, so a 42 after the wait shows the worker finished before RunWithBusyDialog
    // returned.
    st->result = 42;
    return 0;
}

UINT QuickWorker(LPVOID param) {
    static_cast<WorkerState*>(param)->result = 7;
    return 0;
}

TEST_F(Controls, WorkerWaitBehindTheBusyDialog) {
    host::ui::UseScript("ignore dialog 1028\n");
    struct Row {
        bool ownerDisabledBefore;
        bool closeRequest;
    } rows[] = {{false, false}, {true, false}, {false, true}};
    for (const Row& row : rows) {
        CDialog owner;
        ASSERT_TRUE(owner.SubclassWindow(parent_));
        if (row.ownerDisabledBefore) owner.EnableWindow(FALSE);
        std::atomic<INT> close{0};
        WorkerState st;
        st.owner = parent_;
        st.close = row.closeRequest ? &close : nullptr;
        RunWithBusyDialog(&Worker, &st, &owner, 59, row.closeRequest ? &close : nullptr);
        EXPECT_EQ(st.result, 42);
        EXPECT_TRUE(st.busyShown);
        EXPECT_TRUE(st.cancelHidden);
        EXPECT_EQ(st.text, u"Checking the printers. Please wait...");
        EXPECT_TRUE(st.ownerDisabled);
        EXPECT_TRUE(st.pumped);  // the wait served the worker's message
        EXPECT_EQ(st.closedWhileRunning, row.closeRequest);
        // The close flag the worker raised is back at 0 once the wait returns.
        EXPECT_EQ(close.load(), 0);
        EXPECT_EQ(FindBusy(), nullptr);
        // The owner is given back as the dialog found it.
        EXPECT_EQ(owner.IsWindowEnabled() != FALSE, !row.ownerDisabledBefore);
        owner.EnableWindow(TRUE);
        owner.UnsubclassWindow();
    }
    // A worker that ends at once; the wait leaves the dialog to its caller.
    CWorkerWait wait;
    ASSERT_TRUE(wait.Show(nullptr));
    WorkerState st;
    wait.Run(&QuickWorker, &st);
    EXPECT_EQ(st.result, 7);
    EXPECT_TRUE(wait.IsOpen());  // the caller closes it
    wait.Close();
    EXPECT_FALSE(wait.IsOpen());
    EXPECT_EQ(Errors(), "");
}

}  // namespace custom_controls_test
