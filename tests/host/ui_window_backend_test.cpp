// The window backend under a private X server: the resource module's dialogs
// laid out as their templates say, the person's clicks and keys reaching the
// controls through the framework, message boxes, and screenshots.
#include <gtest/gtest.h>
#include <png.h>

#include <FL/Enumerations.H>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/kernel/sync.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "host/spooler/model.h"
#include "host/spooler/winspool.h"
#include "host/ui/afxwin.h"
#include "host/ui/backend.h"
#include "host/ui/dialog_font.h"
#include "host/ui/internal.h"
#include "host/ui/resources.h"
#include "host/ui/ui.h"
#include "host/ui/window_backend.h"
#include "tests/support/temp_machine.h"
#include "tests/support/xvfb.h"

namespace ui_window_backend_test {

using namespace testsupport;
namespace win = host::ui::window;
namespace fs = std::filesystem;

constexpr UINT IDD_TEST = 1900;
enum {
    IDC_NAME = 1901, IDC_AGREE, IDC_LOCAL, IDC_NETWORK, IDC_MODEL, IDC_PORTS, IDC_PRINTERS, IDC_TREE, IDC_PROGRESS,
    IDC_ANIMATION, IDC_TABS, IDC_BANNER, IDC_STATUS, IDC_APPLY
};
constexpr int kHeaderBand = 3014;  // the wizard's header bitmap: texts stand over it
constexpr int kLine = host::ui::kFontHeight;  // a line of text, a list box's row

// Dialog units in pixels.
int X(int du) { return host::ui::DialogUnitsToPixelsX(du); }
int Y(int du) { return host::ui::DialogUnitsToPixelsY(du); }

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // How many pixels of a rectangle are dark (text, lines).
    int Dark(int x, int y, int rw, int rh) const {
        int n = 0;
        for (int yy = std::max(0, y); yy < std::min(h, y + rh); ++yy)
            for (int xx = std::max(0, x); xx < std::min(w, x + rw); ++xx) {
                const unsigned char* p = &rgb[(static_cast<size_t>(yy) * static_cast<size_t>(w) + static_cast<size_t>(xx)) * 3];
                if (p[0] + p[1] + p[2] < 200) ++n;
            }
        return n;
    }
    int Colours() const {
        std::set<int> seen;
        for (size_t i = 0; i + 2 < rgb.size() && seen.size() < 50; i += 3) seen.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
        return static_cast<int>(seen.size());
    }
};

Image ReadPng(const fs::path& path) {
    Image out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return Image{};
    out.w = static_cast<int>(image.width);
    out.h = static_cast<int>(image.height);
    return out;
}

// Waits (real time) until `ready` holds.
bool Eventually(const std::function<bool()>& ready, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

// A dialog that says when it is up, with every control kind filled.
class CShownDialog : public CDialog {
public:
    explicit CShownDialog(UINT id) : CDialog(id) {}
    std::atomic<HWND> shown{nullptr};

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        Fill();
        shown = m_hWnd;
        return TRUE;
    }
    virtual void Fill() {}
};

class CControlDialog : public CShownDialog {
public:
    CControlDialog() : CShownDialog(IDD_TEST) {}
    std::u16string name;
    int agree = -1, kind = -1, port = -1, model = -1, tab = -1;
    bool printerChecked = false, treeChildChecked = false;

protected:
    void Fill() override {
        auto* model = static_cast<CComboBox*>(GetDlgItem(IDC_MODEL));
        model->AddString(u"Model A");
        model->AddString(u"Model B");
        model->SetCurSel(0);
        auto* ports = static_cast<CListBox*>(GetDlgItem(IDC_PORTS));
        ports->AddString(u"LPT1:");
        ports->AddString(u"USB001");
        CheckRadioButton(IDC_LOCAL, IDC_NETWORK, IDC_LOCAL);
        HWND list = GetDlgItem(IDC_PRINTERS)->m_hWnd;
        ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 120;
        col.pszText = const_cast<LPWSTR>(u"Printer");
        ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
        col.cx = 100;
        col.pszText = const_cast<LPWSTR>(u"Port");
        ::SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
        for (const char16_t* name : {u"Printer 1", u"Printer 2"}) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = 9;
            item.pszText = const_cast<LPWSTR>(name);
            ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        HWND tree = GetDlgItem(IDC_TREE)->m_hWnd;
        TVINSERTSTRUCTW ins{};
        ins.hParent = TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<LPWSTR>(u"Drivers");
        auto root = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
        ins.hParent = root;
        ins.item.pszText = const_cast<LPWSTR>(u"PCL");
        ::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
        HWND tabs = GetDlgItem(IDC_TABS)->m_hWnd;
        for (const char16_t* name : {u"General", u"Ports"}) {
            TCITEMW t{};
            t.mask = TCIF_TEXT;
            t.pszText = const_cast<LPWSTR>(name);
            ::SendMessageW(tabs, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&t));
        }
        ::SendMessageW(GetDlgItem(IDC_PROGRESS)->m_hWnd, PBM_SETPOS, 60, 0);
    }
    void OnOK() override {
        WCHAR text[64] = {};
        ::GetWindowTextW(GetDlgItem(IDC_NAME)->m_hWnd, text, 64);
        name = text;
        agree = IsDlgButtonChecked(IDC_AGREE);
        kind = IsDlgButtonChecked(IDC_NETWORK) ? 1 : 0;
        port = static_cast<int>(::SendMessageW(GetDlgItem(IDC_PORTS)->m_hWnd, LB_GETCURSEL, 0, 0));
        model = static_cast<int>(::SendMessageW(GetDlgItem(IDC_MODEL)->m_hWnd, CB_GETCURSEL, 0, 0));
        tab = static_cast<int>(::SendMessageW(GetDlgItem(IDC_TABS)->m_hWnd, TCM_GETCURSEL, 0, 0));
        printerChecked = (::SendMessageW(GetDlgItem(IDC_PRINTERS)->m_hWnd, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK)) ==
                         INDEXTOSTATEIMAGEMASK(2);
        HWND tree = GetDlgItem(IDC_TREE)->m_hWnd;
        auto order = host::ui::TreeOrder(tree);
        TVITEMW item{};
        item.mask = TVIF_STATE | TVIF_HANDLE;
        item.hItem = order.at(1);
        item.stateMask = TVIS_STATEIMAGEMASK;
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        treeChildChecked = item.state == INDEXTOSTATEIMAGEMASK(2);
        CDialog::OnOK();
    }
};

class WindowBackendTest : public MachineTest {
protected:
    void SetUp() override {
        std::string why;
        if (StartXvfb(why).empty()) GTEST_SKIP() << why;
        MachineTest::SetUp();
        fs::create_directories(M().Linux("C:\\Stage"));
        fs::copy_file(testsupport::SetupUiModule(), M().Linux("C:\\Stage\\SetupUI.dll"));
        module_ = LoadLibraryW(u"C:\\Stage\\SetupUI.dll");
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
        host::ui::UseScript("");
        host::ui::SetFailureHandler([this](const std::string& e) { errors_.push_back(e); });
        setenv("HOST_UI", "window", 1);
        shots_ = M().Folder() / "shots";
    }
    void TearDown() override {
        if (!module_) return;
        host::ui::SetFailureHandler({});
        host::ui::ResetScript();
        unsetenv("HOST_UI");
        unsetenv("HOST_UI_SHOTS");
        AfxSetResourceHandle(nullptr);
        FreeLibrary(module_);
        MachineTest::TearDown();
    }
    // Runs the dialog on this thread while `person` acts from another once it is shown.
    INT_PTR RunWith(CShownDialog& dialog, const std::function<void(HWND)>& person) {
        std::thread helper([&] {
            if (!Eventually([&] {
                    int w, h;
                    std::vector<win::WidgetBox> boxes;
                    return dialog.shown.load() && win::Widgets(dialog.shown, w, h, boxes);
                })) {
                ADD_FAILURE() << "the dialog was not shown";
                return;
            }
            const HWND shown = dialog.shown;
            person(shown);
            // The person gave up, or their last click or key did not end the
            // dialog: it ends, so the test fails rather than waits for ever.
            if (HasFatalFailure() || !Eventually([&] { return !::IsWindow(shown); })) {
                if (!HasFatalFailure()) ADD_FAILURE() << "the dialog stayed open after the person's last action";
                ::EndDialog(shown, -1);
            }
        });
        INT_PTR result = dialog.DoModal();
        helper.join();
        return result;
    }
    HWND Item(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }
    // The widget of a dialog's control as it is shown now (empty when there is none).
    static win::WidgetBox Widget(HWND dialog, int id) {
        int w = 0, h = 0;
        std::vector<win::WidgetBox> boxes;
        win::Widgets(dialog, w, h, boxes);
        for (const auto& b : boxes)
            if (b.id == id) return b;
        return win::WidgetBox{};
    }

    HMODULE module_ = nullptr;
    std::vector<std::string> errors_;
    fs::path shots_;
};

// The controls of the test dialog, drawn where the template puts them, used with
// the mouse and the keyboard; Enter presses the default button.
TEST_F(WindowBackendTest, APersonUsesEveryControlKind) {
    CControlDialog dialog;
    fs::path shot = M().Folder() / "controls.png";
    std::vector<win::WidgetBox> boxes;
    int width = 0, height = 0;
    int focusAfterTab = 0;
    INT_PTR result = RunWith(dialog, [&](HWND d) {
        ASSERT_TRUE(win::Widgets(d, width, height, boxes));
        ASSERT_TRUE(win::Shot(d, shot.string()));
        ASSERT_TRUE(win::Click(Item(d, IDC_NAME)));
        ASSERT_TRUE(win::Type(d, "Office"));
        win::Click(Item(d, IDC_AGREE));
        win::Click(Item(d, IDC_NETWORK));
        win::Click(Item(d, IDC_PORTS), 20, 2 + kLine + 7);     // the second port
        win::Click(Item(d, IDC_PRINTERS), 8, 2 + 19 + 17 + 8);  // the second printer's check box
        win::Click(Item(d, IDC_TREE), 4 + 16 + 6, 2 + 17 + 8);  // the child item's check box
        win::Click(Item(d, IDC_TABS), 75, 8);                   // the second tab
        win::Click(Item(d, IDC_NAME));
        win::Key(d, FL_Tab);
        Eventually([&] { return win::Focused(d) != Item(d, IDC_NAME); });
        auto focused = host::ui::Local(win::Focused(d));
        focusAfterTab = focused ? focused->id : 0;
        win::Key(d, FL_Enter);
    });
    EXPECT_EQ(result, IDOK) << ::testing::PrintToString(errors_);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(host::U8(dialog.name), "Office");
    EXPECT_EQ(dialog.agree, BST_CHECKED);
    EXPECT_EQ(dialog.kind, 1);
    EXPECT_EQ(dialog.port, 1);
    EXPECT_EQ(dialog.model, 0);
    EXPECT_TRUE(dialog.printerChecked);
    EXPECT_TRUE(dialog.treeChildChecked);
    EXPECT_EQ(dialog.tab, 1);
    // Tab goes from the name to the next control of the template that takes the focus.
    EXPECT_EQ(focusAfterTab, IDC_AGREE);

    // The template's dialog units with the dialog font's base units (7 × 15): OK at (205, 200) 50 × 14.
    EXPECT_EQ(width, X(320));
    EXPECT_EQ(height, Y(220));
    bool sawOk = false;
    for (const auto& b : boxes)
        if (b.id == IDOK) {
            sawOk = true;
            EXPECT_EQ(b.x, X(205));
            EXPECT_EQ(b.y, Y(200));
            EXPECT_EQ(b.w, X(50));
            EXPECT_EQ(b.h, Y(14));
            EXPECT_EQ(b.label, "OK");
        }
    EXPECT_TRUE(sawOk);

    // What the screenshot shows: the banner bitmap, the label's text, the list view's rows.
    Image image = ReadPng(shot);
    ASSERT_EQ(image.w, width);
    ASSERT_EQ(image.h, height + 22);  // with the title bar
    EXPECT_GT(image.Colours(), 8);
    const int bar = 22;
    EXPECT_GT(image.Dark(X(7), bar + Y(36), X(60), Y(8)), 10) << "the label's text";
    EXPECT_GT(image.Dark(X(7), bar + Y(110), X(150), Y(60)), 30) << "the list view's rows";
    EXPECT_GT(image.Dark(X(205), bar + Y(200), X(50), Y(14)), 10) << "the OK button";
}

// The windows without a close button (no system menu: the cable waits 1108
// and 3052, the search's wait 9025, the wait 1028) take no close from the
// window manager: the close asked first reaches nothing, and Enter, which
// follows it, ends the dialog (by its Cancel where that has the keyboard).
class CCloseWatchDialog : public CShownDialog {
public:
    explicit CCloseWatchDialog(UINT id) : CShownDialog(id) {}
    std::atomic<bool> closeAsked{false};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CLOSE || (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE)) closeAsked = true;
        return CShownDialog::WindowProc(message, wParam, lParam);
    }
};

TEST_F(WindowBackendTest, AWindowWithoutACloseButtonIsNotClosedByTheWindowManager) {
    for (const auto& [id, ended] : {std::pair{1108u, IDOK}, std::pair{3052u, IDOK}, std::pair{9025u, IDOK},
                                    std::pair{1028u, IDCANCEL}}) {
        CCloseWatchDialog dialog(id);
        const INT_PTR result = RunWith(dialog, [&](HWND d) {
            unsigned long window = 0;
            ASSERT_TRUE(Eventually([&] { return (window = win::ScreenWindow(d)) != 0; })) << "not on the screen";
            ASSERT_TRUE(CloseOnScreen(window));
            ASSERT_TRUE(KeyOnScreen(window, "Return"));
        });
        EXPECT_FALSE(dialog.closeAsked) << id << ": the window manager's close reached the dialog";
        EXPECT_EQ(result, ended) << id;
    }
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// A list box of multiple selection (the printer page's template): a click
// selects one item, Ctrl+click adds another, and a double click activates one;
// the widget shows every selected row.
class CChoiceDialog : public CShownDialog {
public:
    explicit CChoiceDialog(std::vector<std::u16string> models = {u"Model A", u"Model B", u"Model C"})
        : CShownDialog(3038), models_(std::move(models)) {}
    std::vector<int> selected;
    int activated = -1;

protected:
    std::vector<std::u16string> models_;
    void Fill() override {
        for (const std::u16string& model : models_)
            ::SendMessageW(GetDlgItem(3018)->m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(model.c_str()));
    }
    void OnActivated() {
        HWND list = GetDlgItem(3018)->m_hWnd;
        INT items[8] = {};
        const auto n = ::SendMessageW(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items));
        if (n == 1) activated = items[0];
    }
    void OnOK() override {
        HWND list = GetDlgItem(3018)->m_hWnd;
        INT items[8] = {};
        const auto n = ::SendMessageW(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items));
        selected.assign(items, items + n);
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CChoiceDialog, CShownDialog)
    ON_LBN_DBLCLK(3018, &CChoiceDialog::OnActivated)
    ON_BN_CLICKED(3000, &CChoiceDialog::OnOK)
END_MESSAGE_MAP()

TEST_F(WindowBackendTest, ListBoxOfMultipleSelectionTakesCtrlClickAndDoubleClick) {
    CChoiceDialog dialog;
    const fs::path shot = M().Folder() / "choice.png";
    // Both selected rows are drawn highlighted (filled), the one between them not.
    const int bar = 22, left = X(10) + 4, top = bar + Y(54) + 2;
    const auto highlighted = [&](const Image& image) {
        const int unselected = image.Dark(left, top + kLine, 100, kLine);
        return image.Dark(left, top, 100, kLine) > 2 * unselected + 100 &&
               image.Dark(left, top + 2 * kLine, 100, kLine) > 2 * unselected + 100;
    };
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        HWND list = Item(d, 3018);
        const auto count = [&] { return ::SendMessageW(list, LB_GETSELCOUNT, 0, 0); };
        win::Click(list, 20, 2 + kLine * 2 + 7, false, false);  // the third model
        win::Click(list, 20, 2 + kLine * 2 + 7, false, true);   // ... twice: activated
        EXPECT_TRUE(Eventually([&] { return dialog.activated == 2; }));
        win::Click(list, 20, 2 + 8, true);                   // Ctrl+click on the first
        EXPECT_TRUE(Eventually([&] { return count() == 2; }));
        // The window shows the dialog's state at its next refresh, a moment later.
        EXPECT_TRUE(Eventually([&] { return win::Shot(d, shot.string()) && highlighted(ReadPng(shot)); }));
        win::Click(Item(d, 3000));
    });
    EXPECT_EQ(result, IDOK) << ::testing::PrintToString(errors_);
    EXPECT_EQ(dialog.selected, (std::vector<int>{0, 2}));
}

// The models list (several models can be chosen) as Windows' extended
// selection: Shift+Down and Shift+Up choose the range from the model last
// chosen alone, a plain arrow chooses one model again, Ctrl+click adds one,
// and Shift+click chooses the range from the model last clicked.
TEST_F(WindowBackendTest, TheModelsListChoosesARangeByShiftAndAddsByCtrl) {
    CChoiceDialog dialog({u"Model A", u"Model B", u"Model C", u"Model D", u"Model E"});
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const HWND list = Item(d, 3018);
        const auto chosen = [&] {
            INT items[8] = {};
            const auto n = ::SendMessageW(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items));
            return std::vector<int>(items, items + std::max<LRESULT>(n, 0));
        };
        win::Place place;
        ASSERT_TRUE(Eventually([&] { return win::WindowPlace(d, place); }));
        const win::WidgetBox box = Widget(d, 3018);
        const auto click = [&](int row, const char* held) {
            return ClickOnScreen(place.x + box.x + 20, place.y + box.y + 2 + row * kLine + 7, held);
        };
        const auto expect = [&](const std::string& what, std::vector<int> rows) {
            EXPECT_TRUE(Eventually([&] { return chosen() == rows; })) << what << ": " << ::testing::PrintToString(chosen());
        };
        ASSERT_TRUE(click(0, ""));
        expect("a click on A", {0});
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == list; }));
        for (const auto& [key, rows] : {std::pair{"Down", std::vector<int>{0, 1}}, std::pair{"Down", std::vector<int>{0, 1, 2}},
                                        std::pair{"Up", std::vector<int>{0, 1}}}) {
            ASSERT_TRUE(KeyOnScreen(win::ScreenWindow(d), key, false, true));
            expect(std::string("Shift+") + key, rows);
        }
        ASSERT_TRUE(KeyOnScreen(win::ScreenWindow(d), "Down"));
        expect("Down", {2});
        ASSERT_TRUE(click(4, "Control_L"));
        expect("Ctrl+click on E", {2, 4});
        ASSERT_TRUE(click(1, "Shift_L"));
        expect("Shift+click on B", {1, 2, 3, 4});
        win::Click(Item(d, 3000));
    });
    EXPECT_EQ(result, IDOK) << ::testing::PrintToString(errors_);
    EXPECT_EQ(dialog.selected, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// A static that paints itself (as the installation types' pictures do) shows
// what it painted, and what it paints again after it asked to be.
class CSwatch : public CStatic {
public:
    COLORREF colour = RGB(255, 0, 0);
    void OnPaint() {
        CPaintDC dc(this);
        RECT r{};
        GetClientRect(&r);
        HBRUSH brush = ::CreateSolidBrush(colour);
        ::FillRect(dc.m_hDC, &r, brush);
        ::DeleteObject(brush);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSwatch, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

class CSwatchDialog : public CShownDialog {
public:
    CSwatchDialog() : CShownDialog(IDD_TEST) {}
    CSwatch swatch;

protected:
    void Fill() override { swatch.SubclassDlgItem(IDC_STATUS, this); }
    void OnAgree() {
        swatch.colour = RGB(0, 0, 255);
        swatch.Invalidate(FALSE);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSwatchDialog, CShownDialog)
    ON_BN_CLICKED(IDC_AGREE, &CSwatchDialog::OnAgree)
END_MESSAGE_MAP()

TEST_F(WindowBackendTest, SelfPaintedStaticShowsWhatItPainted) {
    CSwatchDialog dialog;
    const fs::path shot = M().Folder() / "swatch.png";
    // The status line (7, 190) 150 x 8 in dialog units, under the 22-pixel title bar.
    const int bar = 22, left = X(7), top = bar + Y(190);
    const auto shows = [&](int r, int g, int b) {
        if (!win::Shot(dialog.shown, shot.string())) return false;
        const Image image = ReadPng(shot);
        int n = 0;
        for (int y = top + 2; y < top + 10 && y < image.h; ++y)
            for (int x = left + 2; x < left + 200 && x < image.w; ++x) {
                const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * static_cast<size_t>(image.w) + static_cast<size_t>(x)) * 3];
                if (std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40) ++n;
            }
        return n > 8 * 150;
    };
    EXPECT_EQ(RunWith(dialog, [&](HWND d) {
                  EXPECT_TRUE(Eventually([&] { return shows(255, 0, 0); }));
                  win::Click(Item(d, IDC_AGREE));
                  EXPECT_TRUE(Eventually([&] { return shows(0, 0, 255); }));
                  win::Click(Item(d, IDCANCEL));
              }),
              IDCANCEL);
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// A modeless dialog (the busy dialog's template) is drawn while its thread
// pumps, follows what that thread writes into it, takes the person's click on
// that thread, and goes when it is destroyed.
TEST_F(WindowBackendTest, ModelessDialogShowsWhileItsThreadPumps) {
    class CBusy : public CDialog {
    public:
        CBusy() : CDialog(1028) {}
        std::atomic<bool> cancelled{false};
        DWORD cancelThread = 0;
        void OnCancel() override {
            cancelThread = GetCurrentThreadId();
            cancelled = true;
        }
    } busy;
    ASSERT_TRUE(busy.Create(1028, nullptr));
    HWND d = busy.m_hWnd;
    const auto label = [&](int id) {
        int w = 0, h = 0;
        std::vector<win::WidgetBox> boxes;
        if (!win::Widgets(d, w, h, boxes)) return std::string("(no window)");
        for (const auto& b : boxes)
            if (b.id == id) return b.label;
        return std::string("(no control)");
    };
    EXPECT_EQ(label(1000), "(no window)");  // hidden: not drawn

    std::atomic<int> step{0};
    std::thread person([&] {
        EXPECT_TRUE(Eventually([&] { return label(IDCANCEL) == "Cancel"; }));
        step = 1;  // the thread now writes the message
        EXPECT_TRUE(Eventually([&] { return label(1000) == "Searching for printers"; }));
        win::Click(::GetDlgItem(d, IDCANCEL));
    });
    busy.ShowWindow(SW_SHOW);
    bool written = false;
    // The pump of a thread that waits for a worker.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!busy.cancelled && std::chrono::steady_clock::now() < until) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            std::this_thread::yield();
        }
        if (step == 1 && !written) {
            ::SetDlgItemTextW(d, 1000, u"Searching for printers");
            written = true;
        }
    }
    person.join();
    EXPECT_TRUE(busy.cancelled);
    EXPECT_EQ(busy.cancelThread, GetCurrentThreadId());
    busy.DestroyWindow();
    EXPECT_EQ(label(1000), "(no window)");
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// Escape is Cancel; Alt and a mnemonic presses the control; Enter on the ready
// page presses its default button, which is not OK.
TEST_F(WindowBackendTest, KeysAsOnWindows) {
    CControlDialog dialog;
    EXPECT_EQ(RunWith(dialog, [&](HWND d) {
                  win::Key(d, 'a', true);  // "I &agree"
                  win::Key(d, FL_Escape);
              }),
              IDCANCEL);

    CControlDialog again;
    EXPECT_EQ(RunWith(again, [&](HWND d) {
                  win::Key(d, 'a', true);
                  win::Key(d, FL_Enter);
              }),
              IDOK);
    EXPECT_EQ(again.agree, BST_CHECKED);

    // The ready page: Enter presses "&Install" (3032), the default button.
    class CReady : public CShownDialog {
    public:
        CReady() : CShownDialog(3048) {}
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_COMMAND && LOWORD(wParam) == 3032) {
                EndDialog(3032);
                return 0;
            }
            return CShownDialog::WindowProc(message, wParam, lParam);
        }
    } ready;
    EXPECT_EQ(RunWith(ready, [&](HWND d) { win::Key(d, FL_Enter); }), 3032);
}

// The person's keys on the X server's keyboard (XTest) go to the dialog's window.
bool KeyIn(HWND dialog, const std::string& key, bool alt = false) {
    unsigned long window = 0;
    if (!Eventually([&] { return (window = win::ScreenWindow(dialog)) != 0; })) return false;
    return KeyOnScreen(window, key, alt);
}

// The tests' dialog with "I &agree" and "&Apply" (enabled) sharing A, and the
// label "Printer &name:" and the radio button "&Network printer" sharing N.
class CSharedLettersDialog : public CShownDialog {
public:
    CSharedLettersDialog() : CShownDialog(IDD_TEST) {}
    int applied = 0, agreed = 0, network = 0;

protected:
    void Fill() override { GetDlgItem(IDC_APPLY)->EnableWindow(TRUE); }
    void OnApply() { ++applied; }
    void OnAgree() { ++agreed; }
    void OnNetwork() { ++network; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSharedLettersDialog, CShownDialog)
    ON_BN_CLICKED(IDC_APPLY, &CSharedLettersDialog::OnApply)
    ON_BN_CLICKED(IDC_AGREE, &CSharedLettersDialog::OnAgree)
    ON_BN_CLICKED(IDC_NETWORK, &CSharedLettersDialog::OnNetwork)
END_MESSAGE_MAP()

// A letter that two controls share moves the keyboard from one to the other
// and presses neither, as Windows does; a label's letter gives the keyboard to
// the control after it.
TEST_F(WindowBackendTest, ALetterTwoControlsShareMovesTheKeyboardAndPressesNothing) {
    CSharedLettersDialog dialog;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const auto focusedOn = [&](int id) { return Eventually([&] { return win::Focused(d) == Item(d, id); }); };
        // From the first control that takes the keyboard (the name box) on:
        // "I agree", then "Apply", then "I agree" again.
        ASSERT_TRUE(focusedOn(IDC_NAME));
        for (int id : {IDC_AGREE, IDC_APPLY, IDC_AGREE}) {
            ASSERT_TRUE(KeyIn(d, "a", true));
            EXPECT_TRUE(focusedOn(id)) << id;
        }
        // N: the radio button after "I agree" (not checked), then, round the
        // end, the label's: the name box after it.
        ASSERT_TRUE(KeyIn(d, "n", true));
        EXPECT_TRUE(focusedOn(IDC_NETWORK));
        ASSERT_TRUE(KeyIn(d, "n", true));
        EXPECT_TRUE(focusedOn(IDC_NAME));
        ASSERT_TRUE(KeyIn(d, "Escape"));
    });
    EXPECT_EQ(result, IDCANCEL) << ::testing::PrintToString(errors_);
    // Escape came after every letter, and nothing was pressed.
    EXPECT_EQ(dialog.applied, 0);
    EXPECT_EQ(dialog.agreed, 0);
    EXPECT_EQ(dialog.network, 0);
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// A page with a group of radio buttons (its template's), the first of them
// checked: which button each BN_CLICKED named, and the checked one when the
// page's Next was pressed.
class CRadioPage : public CShownDialog {
public:
    CRadioPage(UINT templateId, int first, int last, int checked, int next)
        : CShownDialog(templateId), first_(first), last_(last), checked_(checked), next_(next) {}
    std::vector<int> clicked;
    int checkedAtNext = 0;

protected:
    void Fill() override { CheckRadioButton(first_, last_, checked_); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            const int id = LOWORD(wParam);
            if (id >= first_ && id <= last_) clicked.push_back(id);
            if (id == next_) {
                for (int radio = first_; radio <= last_; ++radio)
                    if (IsDlgButtonChecked(radio) == BST_CHECKED) checkedAtNext = radio;
                EndDialog(next_);
                return 0;
            }
        }
        return CShownDialog::WindowProc(message, wParam, lParam);
    }

private:
    int first_, last_, checked_, next_;
};

// Up, Down, Left and Right in a group of radio buttons go to the previous or
// next button of the group, round its ends, and check it as a click does (the
// page hears it); Enter then acts on the button checked: the installation type
// page and the driver page, their groups as the templates make them.
TEST_F(WindowBackendTest, ArrowsInARadioGroupCheckTheButtonTheyReach) {
    struct Case {
        const char* page;
        UINT templateId;
        int first, last, next;
        std::vector<std::pair<const char*, int>> keys;  // a key and the button it checks
    } cases[] = {
        {"installation type", 3046, 3063, 3068, IDOK,
         {{"Down", 3065}, {"Down", 3066}, {"Up", 3065}, {"Right", 3066}, {"Down", 3068}, {"Down", 3063}, {"Left", 3068}}},
        {"driver", 3037, 3058, 3060, 3000, {{"Down", 3059}, {"Down", 3060}, {"Down", 3058}, {"Up", 3060}, {"Up", 3059}}},
        // A person who presses Down to come round to the first choice stays in the group.
        {"PCL driver", 3051, 3069, 3070, IDOK, {{"Down", 3070}, {"Down", 3069}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        CRadioPage page(c.templateId, c.first, c.last, c.first, c.next);
        std::vector<int> reached;
        const INT_PTR result = RunWith(page, [&](HWND d) {
            const auto checked = [&] {
                for (int radio = c.first; radio <= c.last; ++radio)
                    if (::IsDlgButtonChecked(d, radio) == BST_CHECKED) return radio;
                return 0;
            };
            // The driver page starts on its check box before the group: Tab reaches the group.
            if (c.templateId == 3037) {
                ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, 3003); }));
                ASSERT_TRUE(KeyIn(d, "Tab"));
            }
            ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, c.first); }));
            for (const auto& step : c.keys) {
                const std::string key = step.first;
                const int radio = step.second;
                ASSERT_TRUE(KeyIn(d, key));
                EXPECT_TRUE(Eventually([&] { return checked() == radio && win::Focused(d) == Item(d, radio); }))
                    << key << ": " << checked();
                reached.push_back(radio);
            }
            ASSERT_TRUE(KeyIn(d, "Return"));
        });
        EXPECT_EQ(result, c.next);
        EXPECT_EQ(page.checkedAtNext, c.keys.back().second);
        EXPECT_EQ(page.clicked, reached);
    }
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// Tab goes from control to control of the template that is a tab stop, and
// enters a group of radio buttons at its checked button, whichever of them
// is the group's tab stop; Shift+Tab goes back the same way, round the ends:
// the installation type page, and the Set address window, whose group Tab
// reaches from the edit and the buttons after it.
TEST_F(WindowBackendTest, TabEntersARadioGroupAtItsCheckedButton) {
    struct Step {
        bool back;
        int to;
    };
    const struct Case {
        const char* dialog;
        UINT templateId;
        int first, last, checked;
        std::vector<Step> steps;
    } cases[] = {
        {"installation type", 3046, 3063, 3068, 3066,
         {{false, 3011}, {true, 3066}, {true, IDCANCEL}, {false, 3066}, {false, 3011}, {false, 3002}}},
        {"set address", 9011, 9019, 9020, 9020,
         {{false, 9024}, {false, IDOK}, {false, IDCANCEL}, {false, 9020}, {true, IDCANCEL}, {false, 9020}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        CRadioPage page(c.templateId, c.first, c.last, c.checked, IDOK);
        const INT_PTR result = RunWith(page, [&](HWND d) {
            const auto focusedOn = [&](int id) { return Eventually([&] { return win::Focused(d) == Item(d, id); }); };
            ASSERT_TRUE(focusedOn(c.checked)) << "the dialog starts at the group's checked button";
            for (const Step& step : c.steps) {
                if (step.back) ASSERT_TRUE(win::Key(d, FL_Tab, false, true));
                else ASSERT_TRUE(KeyIn(d, "Tab"));
                EXPECT_TRUE(focusedOn(step.to)) << (step.back ? "Shift+Tab to " : "Tab to ") << step.to;
            }
            ::EndDialog(d, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(page.clicked.empty()) << "Tab checks nothing";
    }
    EXPECT_EQ(::testing::PrintToString(errors_), "{}");
}

// An edit given the keyboard by Tab, Shift+Tab or its label's letter has its
// whole text selected, so that what is typed replaces it.
TEST_F(WindowBackendTest, AnEditReachedByTheKeyboardHasItsTextSelected) {
    class CNamed : public CShownDialog {
    public:
        CNamed() : CShownDialog(IDD_TEST) {}

    protected:
        void Fill() override { SetDlgItemText(IDC_NAME, u"Office"); }
    } dialog;
    std::vector<std::string> texts;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const HWND name = Item(d, IDC_NAME);
        const auto text = [&] {
            WCHAR buffer[64] = {};
            ::GetWindowTextW(name, buffer, 64);
            return host::U8(buffer);
        };
        const auto selectedWhole = [&] {
            const win::WidgetBox box = Widget(d, IDC_NAME);
            return win::Focused(d) == name && box.selectionFrom == 0 &&
                   box.selectionTo == static_cast<int>(host::U16(box.label).size()) && box.selectionTo > 0;
        };
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == name; }));
        // Away by Tab and back by Shift+Tab.
        ASSERT_TRUE(KeyIn(d, "Tab"));
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, IDC_AGREE); }));
        ASSERT_TRUE(win::Key(d, FL_Tab, false, true));
        ASSERT_TRUE(Eventually(selectedWhole)) << "Shift+Tab";
        ASSERT_TRUE(win::Type(d, "Lab"));
        EXPECT_TRUE(Eventually([&] { return text() == "Lab"; })) << text();
        texts.push_back(text());
        // Away by Tab, back by the label's letter ("Printer &name:"; the radio
        // button "&Network printer" after "I agree" has it first).
        ASSERT_TRUE(KeyIn(d, "Tab"));
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, IDC_AGREE); }));
        ASSERT_TRUE(KeyIn(d, "n", true));
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, IDC_NETWORK); }));
        ASSERT_TRUE(KeyIn(d, "n", true));
        ASSERT_TRUE(Eventually(selectedWhole)) << "the label's letter";
        ASSERT_TRUE(win::Type(d, "Desk"));
        EXPECT_TRUE(Eventually([&] { return text() == "Desk"; })) << text();
        texts.push_back(text());
        ::EndDialog(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(texts, (std::vector<std::string>{"Lab", "Desk"}));
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The printer settings page's template: "&Port:" gives the keyboard to the
// port box, where Up and Down choose the port before or after (the page hears
// each choice); "Printer na&me:" gives it to the name box, which takes what is
// typed. The labels' letters are drawn underlined.
class CPortsDialog : public CShownDialog {
public:
    CPortsDialog() : CShownDialog(3040) {}
    std::vector<int> chosen;
    int addPort = 0;  // "&Add Port..." pressed

protected:
    void Fill() override {
        for (const char16_t* port : {u"LPT1:", u"LPT2:", u"LPT3:", u"FILE:"})
            ::SendMessageW(GetDlgItem(3026)->m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(port));
        ::SendMessageW(GetDlgItem(3026)->m_hWnd, CB_SETCURSEL, 0, 0);
    }
    void OnPortChosen() { chosen.push_back(static_cast<int>(::SendMessageW(GetDlgItem(3026)->m_hWnd, CB_GETCURSEL, 0, 0))); }
    void OnAddPort() { ++addPort; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPortsDialog, CShownDialog)
    ON_CBN_SELCHANGE(3026, &CPortsDialog::OnPortChosen)
    ON_BN_CLICKED(3064, &CPortsDialog::OnAddPort)
END_MESSAGE_MAP()

TEST_F(WindowBackendTest, LabelLettersReachTheControlAfterThemAndArrowsChooseInADropDown) {
    CPortsDialog dialog;
    const fs::path shot = M().Folder() / "settings.png";
    std::u16string typed;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const auto focusedOn = [&](int id) { return Eventually([&] { return win::Focused(d) == Item(d, id); }); };
        const auto port = [&] { return static_cast<int>(::SendMessageW(Item(d, 3026), CB_GETCURSEL, 0, 0)); };
        ASSERT_TRUE(KeyIn(d, "p", true));
        ASSERT_TRUE(focusedOn(3026));
        for (const auto& step : {std::pair{"Down", 1}, std::pair{"Down", 2}, std::pair{"Up", 1}, std::pair{"End", 3}}) {
            ASSERT_TRUE(KeyIn(d, step.first));
            EXPECT_TRUE(Eventually([&] { return port() == step.second; })) << step.first << ": " << port();
            EXPECT_EQ(win::Focused(d), Item(d, 3026)) << step.first;
        }
        // A letter without Alt in the drop-down is not "&Add Port..."'s.
        ASSERT_TRUE(KeyIn(d, "a"));
        ASSERT_TRUE(KeyIn(d, "m", true));
        ASSERT_TRUE(focusedOn(3074));
        for (const char* key : {"O", "k"}) ASSERT_TRUE(KeyIn(d, key));
        EXPECT_TRUE(Eventually([&] {
            WCHAR text[32] = {};
            ::GetWindowTextW(Item(d, 3074), text, 32);
            typed = text;
            return typed == u"ok";
        })) << host::U8(typed);
        ASSERT_TRUE(win::Shot(d, shot.string()));
        ::EndDialog(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.chosen, (std::vector<int>{1, 2, 1, 3}));
    EXPECT_EQ(dialog.addPort, 0);
    // Under the baseline of "&Port:" its P is underlined; "Driver:" has nothing there.
    const Image image = ReadPng(shot);
    const int bar = 22, below = kLine - 3;
    EXPECT_GT(image.Dark(X(10), bar + Y(88) + below, host::ui::TextWidth(u"P"), 3), 2) << "the underline of &Port:";
    EXPECT_EQ(image.Dark(X(10), bar + Y(58) + below, X(58), 3), 0) << "Driver:";
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The port box of the printer settings page answers the keys of Windows'
// drop-down list: Right and Left choose as Down and Up do and keep the
// keyboard, a letter goes to the next port starting with it (round the end),
// and Alt+Down opens the list, where Down and Enter choose without pressing
// the page's default button.
TEST_F(WindowBackendTest, ThePortDropDownAnswersArrowsLettersAndAltDown) {
    CPortsDialog dialog;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const HWND box = Item(d, 3026);
        const auto port = [&] { return static_cast<int>(::SendMessageW(box, CB_GETCURSEL, 0, 0)); };
        ASSERT_TRUE(KeyIn(d, "p", true));
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == box; }));
        // LPT1:, LPT2:, LPT3:, FILE:
        for (const auto& step : {std::pair{"Right", 1}, std::pair{"Right", 2}, std::pair{"Left", 1}, std::pair{"f", 3},
                                 std::pair{"l", 0}, std::pair{"l", 1}, std::pair{"Down", 2}}) {
            ASSERT_TRUE(KeyIn(d, step.first));
            EXPECT_TRUE(Eventually([&] { return port() == step.second; })) << step.first << ": " << port();
            EXPECT_TRUE(Eventually([&] { return win::Focused(d) == box; })) << step.first;
        }
        const unsigned long window = win::ScreenWindow(d);
        const size_t windows = WindowsOnScreen().size();
        ASSERT_TRUE(KeyIn(d, "Down", true));
        ASSERT_TRUE(Eventually([&] { return WindowsOnScreen().size() > windows; })) << "the list did not open";
        // The open list has the keyboard; the dialog's window waits for it to close.
        ASSERT_TRUE(KeyOnScreen(window, "Down"));
        ASSERT_TRUE(KeyOnScreen(window, "Return"));
        EXPECT_TRUE(Eventually([&] { return port() == 3 && WindowsOnScreen().size() == windows; })) << port();
        ::EndDialog(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL) << "Enter in the open list pressed the page's button";
    EXPECT_EQ(dialog.chosen, (std::vector<int>{1, 2, 1, 3, 0, 1, 2, 3}));
    EXPECT_EQ(dialog.addPort, 0);
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The completion page's template, its Exit button named as the page names it
// ("&Finish", or "&Restart" while the restart box is checked): R reaches no
// control while the button says Finish, the box has a letter of its own, and
// Alt+R twice never restarts.
class CCompletionDialog : public CShownDialog {
public:
    CCompletionDialog() : CShownDialog(3050) {}
    bool restarted = false;

protected:
    void OnRestartBox() {
        const bool checked = IsDlgButtonChecked(3016) == BST_CHECKED;
        ::SetDlgItemTextW(m_hWnd, 3009, checked ? u"&Restart" : u"&Finish");
    }
    void OnExit() {
        restarted = IsDlgButtonChecked(3016) == BST_CHECKED;
        EndDialog(3009);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCompletionDialog, CShownDialog)
    ON_BN_CLICKED(3016, &CCompletionDialog::OnRestartBox)
    ON_BN_CLICKED(3009, &CCompletionDialog::OnExit)
END_MESSAGE_MAP()

TEST_F(WindowBackendTest, TheCompletionPagesLettersRestartOnlyWhenAsked) {
    CCompletionDialog dialog;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const auto box = [&] { return ::SendMessageW(Item(d, 3016), BM_GETCHECK, 0, 0); };
        const auto exitText = [&] { return Widget(d, 3009).label; };
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(KeyIn(d, "r", true));
        // The box's letter: checked, and the button says Restart; again: unchecked.
        ASSERT_TRUE(KeyIn(d, "n", true));
        EXPECT_TRUE(Eventually([&] { return box() == BST_CHECKED && exitText() == "&Restart"; })) << exitText();
        ASSERT_TRUE(KeyIn(d, "n", true));
        EXPECT_TRUE(Eventually([&] { return box() == BST_UNCHECKED && exitText() == "&Finish"; })) << exitText();
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(KeyIn(d, "r", true));
        ASSERT_TRUE(KeyIn(d, "f", true));
    });
    EXPECT_EQ(result, 3009) << ::testing::PrintToString(errors_);
    EXPECT_FALSE(dialog.restarted);
}

// At real windows the Local Port and Standard TCP/IP Port monitors ask for the
// port in a window of their own: the port's name; the printer's address (the
// port named after it when no name is typed). OK stays disabled while the
// first box is empty; Cancel is the person's cancel.
TEST_F(WindowBackendTest, PortMonitorsAskForThePortInAWindowOfTheirOwn) {
    struct Case {
        const char16_t* monitor;
        const char16_t* title;
        std::vector<std::pair<int, std::string>> typed;  // (edit, text)
        bool ok;
        std::string port;
    } cases[] = {
        {u"Local Port", u"Port Name", {{102, "ORDFRONT"}}, true, "ORDFRONT\tLocal Port"},
        {u"Standard TCP/IP Port", u"Add Standard TCP/IP Printer Port", {{102, "192.168.10.30"}}, true,
         "IP_192.168.10.30\tStandard TCP/IP Port"},
        {u"Standard TCP/IP Port", u"Add Standard TCP/IP Printer Port", {{102, "192.168.10.31"}, {104, "LAB_PORT"}},
         true, "LAB_PORT\tStandard TCP/IP Port"},
        {u"Local Port", u"Port Name", {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::U8(c.monitor) + " " + c.port);
        std::thread person([&] {
            HWND d = nullptr;
            ASSERT_TRUE(Eventually([&] {
                int w, h;
                std::vector<win::WidgetBox> boxes;
                d = ::FindWindowW(nullptr, c.title);
                return d != nullptr && win::Widgets(d, w, h, boxes);
            }));
            EXPECT_FALSE(::IsWindowEnabled(Item(d, IDOK)));
            for (const auto& typed : c.typed) {
                win::Click(Item(d, typed.first));
                ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, typed.first); }));
                win::Type(d, typed.second);
            }
            if (!c.ok) {
                win::Click(Item(d, IDCANCEL));
                return;
            }
            ASSERT_TRUE(Eventually([&] { return Widget(d, IDOK).enabled; }));
            ASSERT_TRUE(win::Key(d, FL_Enter));
        });
        SetLastError(0);
        const BOOL added = AddPortW(nullptr, nullptr, const_cast<LPWSTR>(c.monitor));
        const DWORD error = GetLastError();
        person.join();
        EXPECT_EQ(added != FALSE, c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error, ERROR_CANCELLED);
            continue;
        }
        const std::string ports = MachineTool({"ports"}).out;
        EXPECT_NE(ports.find(c.port), std::string::npos) << ports;
    }
    // The TCP/IP ports know their printer's address.
    for (const auto& [port, address] : {std::pair{u"IP_192.168.10.30", u"192.168.10.30"}, std::pair{u"LAB_PORT", u"192.168.10.31"}}) {
        const auto value = host::reg::Get(HKEY_LOCAL_MACHINE, host::spooler::TcpPortKey(port), u"IPAddress");
        ASSERT_TRUE(value.has_value()) << host::U8(port);
        EXPECT_EQ(value->data, host::reg::Sz(address)) << host::U8(port);
    }
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// Every set of buttons a message box has: side by side in Windows' order, each
// the size of a dialog's push button, the default one marked and holding the
// keyboard; the box centred on its owner's window. A click of the X server's
// own pointer on each button answers with that button; the box's picture shows
// every label.
TEST_F(WindowBackendTest, MessageBoxButtonsStandSideBySideAndEachAnswersWhenClicked) {
    setenv("HOST_UI_SHOTS", shots_.c_str(), 1);
    struct Set {
        UINT style;
        std::vector<std::pair<std::string, int>> buttons;
        size_t byDefault;
    };
    const std::vector<Set> sets = {
        {MB_OK, {{"OK", IDOK}}, 0},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, {{"OK", IDOK}, {"Cancel", IDCANCEL}}, 0},
        {MB_YESNO | MB_ICONQUESTION, {{"Yes", IDYES}, {"No", IDNO}}, 0},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}}, 2},
        {MB_RETRYCANCEL | MB_ICONHAND, {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}}, 0},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}}, 1},
        {MB_CANCELTRYCONTINUE, {{"Cancel", IDCANCEL}, {"Try Again", IDTRYAGAIN}, {"Continue", IDCONTINUE}}, 0},
    };
    std::vector<win::BoxView> seen;  // each box as it was shown, in the order of the pictures
    CShownDialog owner(3048);
    RunWith(owner, [&](HWND d) {
        win::Place page;
        ASSERT_TRUE(win::WindowPlace(d, page));
        for (const Set& set : sets)
            for (const auto& button : set.buttons) {
                const std::string& label = button.first;
                const int id = button.second;
                SCOPED_TRACE(label + " of a box of " + std::to_string(set.buttons.size()) + " buttons");
                win::BoxView box;
                std::thread person([&] {
                    ASSERT_TRUE(Eventually([&] { return win::ShownBox(box); }));
                    for (const auto& b : box.buttons) {
                        if (b.label == label) {
                            EXPECT_TRUE(ClickOnScreen(b.place.x + b.place.w / 2, b.place.y + b.place.h / 2));
                        }
                    }
                });
                EXPECT_EQ(MessageBoxW(d, u"Do you want to continue?", u"Setup", set.style), id);
                person.join();
                seen.push_back(box);

                EXPECT_EQ(box.text, "Do you want to continue?");
                ASSERT_EQ(box.buttons.size(), set.buttons.size());
                for (size_t i = 0; i < box.buttons.size(); ++i) {
                    const auto& b = box.buttons[i].place;
                    EXPECT_EQ(box.buttons[i].label, set.buttons[i].first);
                    EXPECT_EQ(box.buttons[i].isDefault, i == set.byDefault) << box.buttons[i].label;
                    EXPECT_EQ(box.buttons[i].focused, i == set.byDefault) << box.buttons[i].label;
                    EXPECT_EQ(b.w, X(50));
                    EXPECT_EQ(b.h, Y(14));
                    EXPECT_EQ(b.y, box.buttons[0].place.y);
                    EXPECT_TRUE(b.x >= box.place.x && b.x + b.w <= box.place.x + box.place.w && b.y + b.h <= box.place.y + box.place.h);
                    if (i > 0) {
                        EXPECT_GT(b.x, box.buttons[i - 1].place.x + box.buttons[i - 1].place.w) << "side by side";
                    }
                }
                EXPECT_NEAR(box.place.x + box.place.w / 2, page.x + page.w / 2, 1);
                EXPECT_NEAR(box.place.y + box.place.h / 2, page.y + page.h / 2, 1);
            }
        ::EndDialog(d, IDCANCEL);
    });
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
    // HOST_UI_SHOTS: a picture of the page, then of every box as it was shown,
    // with each button's label in it.
    std::vector<fs::path> pictures;
    for (const auto& e : fs::directory_iterator(shots_))
        if (e.path().filename().string().find("-box") != std::string::npos) pictures.push_back(e.path());
    std::sort(pictures.begin(), pictures.end());
    ASSERT_EQ(pictures.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        const Image image = ReadPng(pictures[i]);
        ASSERT_EQ(image.w, seen[i].place.w) << pictures[i];
        for (const auto& b : seen[i].buttons)
            EXPECT_GT(image.Dark(b.place.x - seen[i].place.x + 4, 22 + b.place.y - seen[i].place.y + 4, b.place.w - 8, b.place.h - 8), 10)
                << pictures[i] << ": " << b.label;
    }
}

// The printer page's lists (LBS_EXTENDEDSEL): "Add >" appends a printer to the
// printers to install and makes it the selected entry and the top index, as the
// page does.
class CGrowingListDialog : public CShownDialog {
public:
    CGrowingListDialog() : CShownDialog(3038) {}

protected:
    void OnAdd() {
        HWND list = GetDlgItem(3019)->m_hWnd;
        const std::u16string name = u"Ordal LP " + host::U16(std::to_string(1000 + ::SendMessageW(list, LB_GETCOUNT, 0, 0)));
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        const auto last = ::SendMessageW(list, LB_GETCOUNT, 0, 0) - 1;
        ::SendMessageW(list, LB_SETSEL, FALSE, -1);
        ::SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(last), 0);
        ::SendMessageW(list, LB_SETSEL, TRUE, last);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CGrowingListDialog, CShownDialog)
    ON_BN_CLICKED(3020, &CGrowingListDialog::OnAdd)
END_MESSAGE_MAP()

// A list shows every entry it has room for; once the entries pass its bottom a
// vertical scroll bar shows, and each entry is reached with the keyboard (the
// focus kept in view) and with the scroll bar (a click of the X server's
// pointer on its arrow); a click on a row then chooses that entry.
TEST_F(WindowBackendTest, ListsThatOverflowScrollToEveryEntry) {
    CGrowingListDialog dialog;
    constexpr int kEntries = 20;
    RunWith(dialog, [&](HWND d) {
        HWND list = Item(d, 3019);
        const auto widget = [&] { return Widget(d, 3019); };
        const auto caret = [&] { return static_cast<int>(::SendMessageW(list, LB_GETCARETINDEX, 0, 0)); };
        const int rows = widget().rows;
        ASSERT_GT(rows, 3);
        ASSERT_LT(rows, kEntries);
        // Add after Add: the list fills from the top; past its bottom the newest entry is its last row.
        for (int n = 1; n <= kEntries; ++n) {
            win::Click(Item(d, 3020));
            ASSERT_TRUE(Eventually([&] {
                const auto b = widget();
                return caret() == n - 1 && b.firstRow == std::max(0, n - rows) && b.verticalBar == (n > rows);
            })) << n << " entries: first row " << widget().firstRow << " of " << rows;
        }
        // A key moves on from the row the list shows chosen, which a picture
        // of the dialog taken before the last key's choice was carried out
        // can still turn back. So before each key the caret is on the entry
        // and, asked after it, the list shows it chosen there too: a picture
        // taken before the caret came there is shown by then.
        const auto shownAt = [&](int i) {
            if (caret() != i) return false;
            const auto b = widget();
            return b.chosenRow == i && i >= b.firstRow && i < b.firstRow + rows;
        };
        // The keyboard: Home, then Down through every entry, each one shown.
        win::Click(list, 20, 2 + 7);
        win::Key(d, FL_Home);
        for (int i = 0; i < kEntries; ++i) {
            ASSERT_TRUE(Eventually([&] { return shownAt(i); }))
                << "entry " << i << ": caret " << caret() << ", shown chosen " << widget().chosenRow << ", first row "
                << widget().firstRow;
            win::Key(d, FL_Down);
        }
        // The mouse: from the top, the scroll bar's lower arrow brings each entry into view.
        win::Key(d, FL_Home);
        ASSERT_TRUE(Eventually([&] { return shownAt(0) && widget().firstRow == 0; }));
        win::Place place;
        ASSERT_TRUE(win::WindowPlace(d, place));
        const auto b = widget();
        const int arrowX = place.x + b.x + b.w - 2 - 17 / 2, arrowY = place.y + b.y + b.h - 2 - 17 / 2;
        for (int first = 1; first <= kEntries - rows; ++first) {
            ASSERT_TRUE(ClickOnScreen(arrowX, arrowY));
            ASSERT_TRUE(Eventually([&] { return widget().firstRow == first; })) << "first row " << widget().firstRow;
        }
        // ... and a click on the lowest row chooses the last entry.
        ASSERT_TRUE(ClickOnScreen(place.x + b.x + 20, place.y + b.y + 2 + (rows - 1) * kLine + 7));
        EXPECT_TRUE(Eventually([&] { return caret() == kEntries - 1; }));
        ::EndDialog(d, IDCANCEL);
    });
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The ready page's summary, one line wider than the list: a horizontal scroll
// bar; more lines than fit: a vertical one too, and End reaches the last line.
TEST_F(WindowBackendTest, ListSummaryWiderAndLongerThanItsListShowsBothScrollBars) {
    class CReady : public CShownDialog {
    public:
        CReady() : CShownDialog(3048) {}
        size_t lines = 0;

    protected:
        void Fill() override {
            CListBox* list = static_cast<CListBox*>(GetDlgItem(3073));
            int widest = 0;
            for (size_t p = 1; p <= lines / 4; ++p)
                for (const std::u16string& line :
                     {u"Printer: Ordal LP 1200 PCL6 (" + host::U16(std::to_string(p)) + u")", std::u16string(u"    Driver: Ordal LP 1200 PCL6"),
                      std::u16string(u"    Port: IP_192.168.10.20, shared as LP1200 for the whole office on the third floor, room 3.14"),
                      std::u16string(u"    Language: PCL (version 3.20)")}) {
                    list->AddString(line.c_str());
                    widest = std::max(widest, host::ui::TextWidth(line));
                }
            list->SetHorizontalExtent(widest + 4);
        }
    };
    for (size_t lines : {size_t{24}, size_t{4}}) {
        CReady ready;
        ready.lines = lines;
        win::WidgetBox box;
        RunWith(ready, [&](HWND d) {
            const auto widget = [&] { return Widget(d, 3073); };
            box = widget();
            win::Click(Item(d, 3073), 20, 2 + 7);
            win::Key(d, FL_End);
            EXPECT_TRUE(Eventually([&] {
                const auto b = widget();
                return b.firstRow + b.rows >= static_cast<int>(lines);
            })) << "first row " << widget().firstRow << " of " << widget().rows;
            ::EndDialog(d, IDCANCEL);
        });
        EXPECT_EQ(box.verticalBar, lines == 24) << lines << " lines";
        EXPECT_TRUE(box.horizontalBar) << lines << " lines";
    }
}

// A list view (the network search's found printers) with more rows than fit
// and columns wider than it: both scroll bars, and End reaches the last row.
TEST_F(WindowBackendTest, ListViewWithMoreRowsThanFitScrolls) {
    class CFound : public CShownDialog {
    public:
        CFound() : CShownDialog(9026) {}

    protected:
        void Fill() override {
            HWND list = GetDlgItem(9013)->m_hWnd;
            for (const auto& [title, width] : {std::pair{u"Model", 250}, std::pair{u"IP address", 200}, std::pair{u"MAC address", 150}}) {
                LVCOLUMNW col{};
                col.mask = LVCF_TEXT | LVCF_WIDTH;
                col.cx = width;
                col.pszText = const_cast<LPWSTR>(title);
                ::SendMessageW(list, LVM_INSERTCOLUMNW, 9, reinterpret_cast<LPARAM>(&col));
            }
            for (int i = 0; i < 12; ++i) {
                const std::u16string name = u"Ordal LP " + host::U16(std::to_string(1200 + i));
                LVITEMW item{};
                item.mask = LVIF_TEXT;
                item.iItem = i;
                item.pszText = const_cast<LPWSTR>(name.c_str());
                ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            }
        }
    } found;
    RunWith(found, [&](HWND d) {
        const auto widget = [&] { return Widget(d, 9013); };
        const auto b = widget();
        EXPECT_TRUE(b.verticalBar);
        EXPECT_TRUE(b.horizontalBar);
        EXPECT_LT(b.rows, 12);
        win::Click(Item(d, 9013), 20, 2 + 19 + 8);
        win::Key(d, FL_End);
        EXPECT_TRUE(Eventually([&] {
            const auto now = widget();
            return now.firstRow + now.rows == 12;
        })) << "first row " << widget().firstRow;
        ::EndDialog(d, IDCANCEL);
    });
}

// The GDI measures each character of the dialog font's table as wide as FLTK
// draws it, and a line as high, so what the program measures (a list's
// extent, the templates' texts) holds on the screen.
TEST_F(WindowBackendTest, TheGdiMeasuresTextsAsTheWindowsDrawThem) {
    EXPECT_EQ(win::ScreenLineHeight(), host::ui::kFontHeight);
    std::string differ;
    for (const auto& [from, to] : {std::pair{0x20, 0x7E}, std::pair{0xA0, 0x17F}, std::pair{0x2010, 0x2027}})
        for (int c = from; c <= to; ++c) {
            const std::u16string one(1, static_cast<char16_t>(c));
            const int screen = win::ScreenTextWidth(host::U8(one));
            if (screen != host::ui::CharWidth(one[0]))
                differ += "U+" + host::ui::Hex(static_cast<ULONG_PTR>(c), 4) + " " + std::to_string(screen) + "; ";
        }
    EXPECT_EQ(differ, "") << "the table in host/ui/dialog_font.cpp is not the font FLTK draws with";
    const std::u16string text = u"AVATAR \"Yes\" \u2013 Printers to install: W\u00e4rme, \u0152uvre\u2026";
    EXPECT_EQ(win::ScreenTextWidth(host::U8(text)), host::ui::TextWidth(text));
}

// The wizard's pages follow each other in one window: a page opens in the
// window of the page before it, at the place the program gives it; where the
// person dragged the window, it stays while the program keeps the place it
// gave before.
TEST_F(WindowBackendTest, PagesFollowEachOtherInOneWindow) {
    class CPlacedPage : public CShownDialog {
    public:
        CPlacedPage(UINT id, int x, int y) : CShownDialog(id), x_(x), y_(y) {}

    protected:
        void Fill() override { SetWindowPos(nullptr, x_, y_, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }
        int x_, y_;
    };
    const auto show = [&](UINT id, int x, int y, const std::function<void(HWND, unsigned long, const win::Place&)>& person) {
        CPlacedPage page(id, x, y);
        RunWith(page, [&](HWND d) {
            win::Place place;
            ASSERT_TRUE(win::WindowPlace(d, place));
            unsigned long window = 0;
            EXPECT_TRUE(Eventually([&] { return (window = win::ScreenWindow(d)) != 0; })) << "not on the screen";
            person(d, window, place);
            ::EndDialog(d, IDCANCEL);
        });
    };
    unsigned long first = 0;
    show(3044, 100, 80, [&](HWND d, unsigned long window, const win::Place& place) {
        first = window;
        EXPECT_NE(window, 0u);
        EXPECT_EQ(place.x, 100);
        EXPECT_EQ(place.y, 80);
        ASSERT_TRUE(MoveOnScreen(window, 300, 200));
        EXPECT_TRUE(Eventually([&] {
            win::Place moved;
            return win::WindowPlace(d, moved) && moved.x == 300 && moved.y == 200;
        }));
    });
    show(3045, 100, 80, [&](HWND d, unsigned long window, const win::Place& place) {
        EXPECT_EQ(window, first) << "a window of its own";
        EXPECT_EQ(place.x, 300);
        EXPECT_EQ(place.y, 200);
        int w = 0, h = 0;
        std::vector<win::WidgetBox> boxes;
        ASSERT_TRUE(win::Widgets(d, w, h, boxes));
        EXPECT_EQ(boxes.size(), 9u);  // the licence page's controls, none of the welcome page's
    });
    show(3049, 150, 90, [&](HWND, unsigned long window, const win::Place& place) {
        EXPECT_EQ(window, first);
        EXPECT_EQ(place.x, 150);
        EXPECT_EQ(place.y, 90);
        EXPECT_EQ(place.h, Y(140));
    });
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// ---- the printer browser's tree, the ports window, the first control -------------------------

// The rows a list or tree shows.
std::vector<std::string> RowsOf(HWND dialog, int id) {
    int w = 0, h = 0;
    std::vector<win::WidgetBox> boxes;
    win::Widgets(dialog, w, h, boxes);
    for (const auto& b : boxes)
        if (b.id == id) return b.rowTexts;
    return {};
}

// Where to click in a tree's widget (its template's style has TVS_LINESATROOT):
// the button or the text of the row shown at `row`, of the item at `depth`.
int TreeButtonX(int depth) { return 4 + depth * win::kTreeIndent + win::kTreeIndent / 2; }
int TreeTextX(int depth) { return 4 + (depth + 1) * win::kTreeIndent + 8; }
int TreeRowY(int row) { return 2 + row * win::kTreeRow + win::kTreeRow / 2; }

// The printer browser's template with a small network as the browser shows
// one: every item but a printer marked as having children, which are filled
// (anew) each time it opens; SRV2 shares nothing. OK takes a printer only.
class CNetworkTreeDialog : public CShownDialog {
public:
    CNetworkTreeDialog() : CShownDialog(1001) {}
    static constexpr int kTree = 212;
    std::u16string chosen;
    std::vector<std::string> filled;  // the items the program was asked to fill, in order

    static std::u16string TextOf(HWND tree, HTREEITEM item) {
        WCHAR text[64] = {};
        TVITEMW it{};
        it.mask = TVIF_HANDLE | TVIF_TEXT;
        it.hItem = item;
        it.pszText = text;
        it.cchTextMax = 64;
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        return text;
    }
    // The item of this text, and whether it is still marked as having children.
    static HTREEITEM Find(HWND tree, const std::u16string& text) {
        for (HTREEITEM item : host::ui::TreeOrder(tree))
            if (TextOf(tree, item) == text) return item;
        return nullptr;
    }
    static bool Marked(HWND tree, const std::u16string& text) {
        TVITEMW it{};
        it.mask = TVIF_HANDLE | TVIF_CHILDREN;
        it.hItem = Find(tree, text);
        return it.hItem && ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) && it.cChildren != 0;
    }

protected:
    HWND Tree() { return GetDlgItem(kTree)->m_hWnd; }
    HTREEITEM Insert(HTREEITEM parent, const char16_t* text, bool children) {
        TVINSERTSTRUCTW ins{};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_CHILDREN;
        ins.item.pszText = const_cast<LPWSTR>(text);
        ins.item.cChildren = children ? 1 : 0;
        return reinterpret_cast<HTREEITEM>(::SendMessageW(Tree(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    }
    void Fill() override {
        const HTREEITEM root = Insert(TVI_ROOT, u"Entire Network", true);
        Insert(root, u"Microsoft Windows Network", true);
        ::SendMessageW(Tree(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
        GetDlgItem(IDOK)->EnableWindow(FALSE);
    }
    void OnExpanding(NMHDR* header, LRESULT* result) {
        *result = 0;
        const auto* note = reinterpret_cast<const NMTREEVIEWW*>(header);
        if (note->action != TVE_EXPAND) return;
        const HTREEITEM item = note->itemNew.hItem;
        const std::u16string name = TextOf(Tree(), item);
        filled.push_back(host::U8(name));
        while (auto child = reinterpret_cast<HTREEITEM>(::SendMessageW(Tree(), TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))))
            ::SendMessageW(Tree(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
        if (name == u"Microsoft Windows Network") Insert(item, u"WORKGROUP", true);
        if (name == u"WORKGROUP") {
            Insert(item, u"SRV1", true);
            Insert(item, u"SRV2", true);
        }
        if (name == u"SRV1") {
            Insert(item, u"LASER", false);
            Insert(item, u"INKJET", false);
        }
    }
    void OnSelected(NMHDR* header, LRESULT* result) {
        *result = 0;
        const std::u16string name = TextOf(Tree(), reinterpret_cast<const NMTREEVIEWW*>(header)->itemNew.hItem);
        const bool printer = name == u"LASER" || name == u"INKJET";
        chosen = printer ? u"\\\\SRV1\\" + name : u"";
        GetDlgItem(IDOK)->EnableWindow(printer ? TRUE : FALSE);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNetworkTreeDialog, CShownDialog)
    ON_NOTIFY(TVN_ITEMEXPANDINGW, CNetworkTreeDialog::kTree, &CNetworkTreeDialog::OnExpanding)
    ON_NOTIFY(TVN_SELCHANGEDW, CNetworkTreeDialog::kTree, &CNetworkTreeDialog::OnSelected)
END_MESSAGE_MAP()

using Rows = std::vector<std::string>;

// The printer browser's tree by the keyboard alone (the X server's keys, and
// "+", "-", "*" of the main keyboard): it starts with the keyboard; Right
// opens an item (the program fills it) and goes on to its first child, Left
// goes back to the parent and closes an open item, the keypad's and the main
// keyboard's "+" open, "-" close, "*" opens everything under an item. An item
// that turns out to hold nothing loses its button. Enter takes the printer.
TEST_F(WindowBackendTest, ThePrinterBrowsersTreeOpensByTheKeyboard) {
    CNetworkTreeDialog dialog;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const HWND tree = Item(d, CNetworkTreeDialog::kTree);
        const auto shows = [&](const Rows& rows, int chosen) {
            return Eventually([&] {
                const win::WidgetBox box = Widget(d, CNetworkTreeDialog::kTree);
                return box.rowTexts == rows && box.chosenRow == chosen;
            }) || (ADD_FAILURE() << ::testing::PrintToString(RowsOf(d, CNetworkTreeDialog::kTree)) << " chosen "
                                 << Widget(d, CNetworkTreeDialog::kTree).chosenRow,
                   false);
        };
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == tree; })) << "the tree is the first control";
        const Rows top{"Entire Network", "Microsoft Windows Network"};
        ASSERT_TRUE(shows(top, -1));
        ASSERT_TRUE(KeyIn(d, "Down"));
        ASSERT_TRUE(KeyIn(d, "Down"));
        ASSERT_TRUE(shows(top, 1));
        ASSERT_TRUE(KeyIn(d, "Right"));  // opens
        Rows rows{"Entire Network", "Microsoft Windows Network", "WORKGROUP"};
        ASSERT_TRUE(shows(rows, 1));
        ASSERT_TRUE(KeyIn(d, "Right"));  // to the first child
        ASSERT_TRUE(shows(rows, 2));
        ASSERT_TRUE(KeyIn(d, "KP_Add"));
        rows = {"Entire Network", "Microsoft Windows Network", "WORKGROUP", "SRV1", "SRV2"};
        ASSERT_TRUE(shows(rows, 2));
        ASSERT_TRUE(KeyIn(d, "End"));
        ASSERT_TRUE(shows(rows, 4));
        ASSERT_TRUE(KeyIn(d, "Right"));  // SRV2 holds nothing: no button, nothing shown under it
        EXPECT_TRUE(Eventually([&] { return !CNetworkTreeDialog::Marked(tree, u"SRV2"); }));
        ASSERT_TRUE(KeyIn(d, "Up"));
        ASSERT_TRUE(shows(rows, 3));
        ASSERT_TRUE(win::Key(d, '*'));  // everything under SRV1
        rows = {"Entire Network", "Microsoft Windows Network", "WORKGROUP", "SRV1", "LASER", "INKJET", "SRV2"};
        ASSERT_TRUE(shows(rows, 3));
        ASSERT_TRUE(KeyIn(d, "Right"));
        ASSERT_TRUE(shows(rows, 4));
        EXPECT_TRUE(Eventually([&] { return Widget(d, IDOK).enabled; })) << "a printer is chosen";
        ASSERT_TRUE(KeyIn(d, "Left"));  // a printer has nothing to close: to its server
        ASSERT_TRUE(shows(rows, 3));
        ASSERT_TRUE(KeyIn(d, "minus"));
        rows = {"Entire Network", "Microsoft Windows Network", "WORKGROUP", "SRV1", "SRV2"};
        ASSERT_TRUE(shows(rows, 3));
        ASSERT_TRUE(win::Key(d, '+'));  // filled anew, not twice
        rows = {"Entire Network", "Microsoft Windows Network", "WORKGROUP", "SRV1", "LASER", "INKJET", "SRV2"};
        ASSERT_TRUE(shows(rows, 3));
        ASSERT_TRUE(KeyIn(d, "KP_Subtract"));
        ASSERT_TRUE(KeyIn(d, "Left"));  // closed: to its parent
        ASSERT_TRUE(shows({"Entire Network", "Microsoft Windows Network", "WORKGROUP", "SRV1", "SRV2"}, 2));
        ASSERT_TRUE(KeyIn(d, "Down"));
        ASSERT_TRUE(KeyIn(d, "KP_Multiply"));
        ASSERT_TRUE(KeyIn(d, "Down"));
        ASSERT_TRUE(shows(rows, 4));
        ASSERT_TRUE(Eventually([&] { return Widget(d, IDOK).enabled; }));
        ASSERT_TRUE(KeyIn(d, "Return"));
    });
    EXPECT_EQ(result, IDOK) << ::testing::PrintToString(errors_);
    EXPECT_EQ(host::U8(dialog.chosen), "\\\\SRV1\\LASER");
    EXPECT_EQ(dialog.filled, (std::vector<std::string>{"Microsoft Windows Network", "WORKGROUP", "SRV2", "SRV1", "SRV1",
                                                       "SRV1"}));
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The same tree with the mouse: a click on a closed item's button opens it,
// a double click on an item opens it, a click on an open item's button closes
// it (the printer chosen under it gives way to the item), a click chooses.
TEST_F(WindowBackendTest, ThePrinterBrowsersTreeOpensByTheMouse) {
    CNetworkTreeDialog dialog;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const HWND tree = Item(d, CNetworkTreeDialog::kTree);
        const auto shows = [&](const Rows& rows) {
            return Eventually([&] { return RowsOf(d, CNetworkTreeDialog::kTree) == rows; }) ||
                   (ADD_FAILURE() << ::testing::PrintToString(RowsOf(d, CNetworkTreeDialog::kTree)), false);
        };
        const auto okEnabled = [&](bool on) {
            return Eventually([&] { return Widget(d, IDOK).enabled == on; });
        };
        ASSERT_TRUE(shows({"Entire Network", "Microsoft Windows Network"}));
        ASSERT_TRUE(win::Click(tree, TreeButtonX(1), TreeRowY(1)));
        ASSERT_TRUE(shows({"Entire Network", "Microsoft Windows Network", "WORKGROUP"}));
        ASSERT_TRUE(win::Click(tree, TreeTextX(2), TreeRowY(2)));
        ASSERT_TRUE(win::Click(tree, TreeTextX(2), TreeRowY(2), false, true));
        ASSERT_TRUE(shows({"Entire Network", "Microsoft Windows Network", "WORKGROUP", "SRV1", "SRV2"}));
        ASSERT_TRUE(win::Click(tree, TreeButtonX(3), TreeRowY(3)));
        const Rows open{"Entire Network", "Microsoft Windows Network", "WORKGROUP", "SRV1", "LASER", "INKJET", "SRV2"};
        ASSERT_TRUE(shows(open));
        ASSERT_TRUE(win::Click(tree, TreeTextX(4), TreeRowY(4)));
        ASSERT_TRUE(okEnabled(true));
        ASSERT_TRUE(win::Click(tree, TreeButtonX(3), TreeRowY(3)));
        ASSERT_TRUE(shows({"Entire Network", "Microsoft Windows Network", "WORKGROUP", "SRV1", "SRV2"}));
        ASSERT_TRUE(okEnabled(false)) << "SRV1 is chosen now";
        EXPECT_TRUE(Eventually([&] { return Widget(d, CNetworkTreeDialog::kTree).chosenRow == 3; }));
        ASSERT_TRUE(win::Click(tree, TreeButtonX(3), TreeRowY(3)));
        ASSERT_TRUE(shows(open));
        ASSERT_TRUE(win::Click(tree, TreeTextX(4), TreeRowY(5)));
        ASSERT_TRUE(okEnabled(true));
        ASSERT_TRUE(win::Click(Item(d, IDOK)));
    });
    EXPECT_EQ(result, IDOK) << ::testing::PrintToString(errors_);
    EXPECT_EQ(host::U8(dialog.chosen), "\\\\SRV1\\INKJET");
    EXPECT_EQ(dialog.filled, (std::vector<std::string>{"Microsoft Windows Network", "WORKGROUP", "SRV1", "SRV1"}));
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The ports window (Add Port...) starts with the keyboard on its list of
// monitors: Down, End and Up choose in it, and Enter presses OK.
class CPortListWindow : public CShownDialog {
public:
    explicit CPortListWindow(std::vector<std::u16string> monitors = {u"Local Port", u"Standard TCP/IP Port",
                                                                    u"USB Monitor", u"Network printer"})
        : CShownDialog(1003), monitors_(std::move(monitors)) {}
    int chosen = -1;

protected:
    std::vector<std::u16string> monitors_;
    void Fill() override {
        for (const std::u16string& monitor : monitors_)
            ::SendMessageW(GetDlgItem(211)->m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(monitor.c_str()));
        ::SendMessageW(GetDlgItem(211)->m_hWnd, LB_SETCURSEL, 0, 0);
    }
    void OnOK() override {
        chosen = static_cast<int>(::SendMessageW(GetDlgItem(211)->m_hWnd, LB_GETCURSEL, 0, 0));
        EndDialog(IDOK);
    }
};

TEST_F(WindowBackendTest, ThePortsWindowsKeysChooseAMonitor) {
    CPortListWindow dialog;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const HWND list = Item(d, 211);
        const auto chosen = [&] { return static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0)); };
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == list; })) << "the list is the first control";
        for (const auto& step : {std::pair{"Down", 1}, std::pair{"End", 3}, std::pair{"Up", 2}}) {
            ASSERT_TRUE(KeyIn(d, step.first));
            EXPECT_TRUE(Eventually([&] { return chosen() == step.second; })) << step.first << ": " << chosen();
        }
        ASSERT_TRUE(KeyIn(d, "Return"));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.chosen, 2);
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// A ports window with more monitors than its list shows: PageDown and
// PageUp move by the rows shown less one, as far as the ends; a letter goes
// to the next monitor starting with it, round the end; Right and Left go as
// Down and Up; and Enter takes the monitor the keys chose.
TEST_F(WindowBackendTest, ThePortsListAnswersPagesLettersAndRightAndLeft) {
    std::vector<std::u16string> monitors{u"Local Port", u"LPR Port"};
    for (int i = 1; i <= 16; ++i) monitors.push_back(u"Monitor " + host::U16(std::to_string(100 + i).substr(1)));
    monitors.push_back(u"Standard TCP/IP Port");
    monitors.push_back(u"USB Monitor");
    const int last = static_cast<int>(monitors.size()) - 1;
    CPortListWindow dialog(monitors);
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        const HWND list = Item(d, 211);
        const auto chosen = [&] { return static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0)); };
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == list && Widget(d, 211).rows > 2; }));
        const int page = Widget(d, 211).rows - 1;
        ASSERT_LT(page, last) << "the list shows every monitor";
        const std::pair<const char*, int> steps[] = {{"Next", page},     {"Next", std::min(2 * page, last)},
                                                     {"Next", last},     {"Prior", last - page},
                                                     {"s", last - 1},    {"l", 0},
                                                     {"l", 1},           {"m", 2},
                                                     {"Right", 3},       {"Left", 2}};
        for (const auto& step : steps) {
            ASSERT_TRUE(KeyIn(d, step.first));
            EXPECT_TRUE(Eventually([&] { return chosen() == step.second; })) << step.first << ": " << chosen();
        }
        ASSERT_TRUE(KeyIn(d, "Return"));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.chosen, 2);
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// Adds a port of `monitor` on this thread while `person` acts in the
// monitor's window (titled `title`) from another, once it is shown; a person
// who gives up cancels the window. The call's result, and its last error.
BOOL AddPortWith(const char16_t* monitor, const char16_t* title, const std::function<void(HWND)>& person, DWORD& error) {
    std::thread helper([&] {
        HWND d = nullptr;
        const bool shown = Eventually([&] {
            int w, h;
            std::vector<win::WidgetBox> boxes;
            d = ::FindWindowW(nullptr, title);
            return d != nullptr && win::Widgets(d, w, h, boxes);
        });
        if (shown) person(d);
        else ADD_FAILURE() << "the monitor's window was not shown";
        if (::testing::Test::HasFatalFailure() && d != nullptr) ::EndDialog(d, IDCANCEL);
    });
    SetLastError(0);
    const BOOL added = AddPortW(nullptr, nullptr, const_cast<LPWSTR>(monitor));
    error = GetLastError();
    helper.join();
    return added;
}

// The message box on the screen, answered by a click on its one button: its text ("" when none came).
std::string AnswerTheBox() {
    win::BoxView box;
    if (!Eventually([&] { return win::ShownBox(box); }) || box.buttons.size() != 1) return "";
    const win::Place& button = box.buttons[0].place;
    if (!ClickOnScreen(button.x + button.w / 2, button.y + button.h / 2)) return "";
    win::BoxView after;
    return Eventually([&] { return !win::ShownBox(after); }) ? box.text : "";
}

// The Local Port monitor's window refuses the name of a port that exists: it
// says so, stays with the name typed, and takes it once corrected.
TEST_F(WindowBackendTest, TheLocalPortWindowRefusesAPortThatExists) {
    std::string said;
    std::u16string kept;
    DWORD error = 0;
    const BOOL added = AddPortWith(u"Local Port", u"Port Name", [&](HWND d) {
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, 102); })) << "the name box is the first control";
        ASSERT_TRUE(win::Type(d, "LPT1:"));
        ASSERT_TRUE(Eventually([&] { return Widget(d, IDOK).enabled; }));
        ASSERT_TRUE(KeyIn(d, "Return"));
        said = AnswerTheBox();
        WCHAR text[32] = {};
        ::GetWindowTextW(Item(d, 102), text, 32);
        kept = text;
        // Corrected in place once the dialog has the keyboard back from the
        // closed box, as a person sees it: the name box focused, the name in
        // it chosen whole; then the colon and the digit taken back, another typed.
        ASSERT_TRUE(Eventually([&] {
            const win::WidgetBox name = Widget(d, 102);
            return win::Focused(d) == Item(d, 102) && name.selectionFrom == 0 && name.selectionTo == 5;
        })) << "the name box has the keyboard again, the name chosen";
        ASSERT_TRUE(KeyIn(d, "End"));
        ASSERT_TRUE(KeyIn(d, "BackSpace"));
        ASSERT_TRUE(KeyIn(d, "BackSpace"));
        ASSERT_TRUE(win::Type(d, "7:"));
        ASSERT_TRUE(Eventually([&] {
            ::GetWindowTextW(Item(d, 102), text, 32);
            return std::u16string(text) == u"LPT7:";
        })) << host::U8(text);
        ASSERT_TRUE(KeyIn(d, "Return"));
    }, error);
    EXPECT_TRUE(added) << error;
    EXPECT_NE(said.find("LPT1: already exists"), std::string::npos) << said;
    EXPECT_EQ(host::U8(kept), "LPT1:");
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_EQ(LinesWith(ports, "LPT7:\tLocal Port").size(), 1u) << ports;
    EXPECT_EQ(LinesWith(ports, "LPT1:\t").size(), 1u) << ports;
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The Standard TCP/IP Port monitor's window does the same with the port its
// address would name: it stays, and a port name typed beside the address is taken.
TEST_F(WindowBackendTest, TheTcpIpPortWindowRefusesAPortThatExists) {
    ASSERT_EQ(MachineTool({"port", "add", "IP_10.0.0.5", "--monitor", "Standard TCP/IP Port"}).exitCode, 0);
    std::string said;
    DWORD error = 0;
    const BOOL added = AddPortWith(u"Standard TCP/IP Port", u"Add Standard TCP/IP Printer Port", [&](HWND d) {
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, 102); }));
        ASSERT_TRUE(win::Type(d, "10.0.0.5"));
        ASSERT_TRUE(Eventually([&] { return Widget(d, IDOK).enabled; }));
        ASSERT_TRUE(KeyIn(d, "Return"));
        said = AnswerTheBox();
        ASSERT_TRUE(win::Click(Item(d, 104)));
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, 104); }));
        ASSERT_TRUE(win::Type(d, "LAB2"));
        ASSERT_TRUE(KeyIn(d, "Return"));
    }, error);
    EXPECT_TRUE(added) << error;
    EXPECT_NE(said.find("IP_10.0.0.5 already exists"), std::string::npos) << said;
    const auto address = host::reg::Get(HKEY_LOCAL_MACHINE, host::spooler::TcpPortKey(u"LAB2"), u"IPAddress");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->data, host::reg::Sz(u"10.0.0.5"));
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The port monitors' windows refuse a name they cannot take, with a message,
// and keep it in its box, selected (shown so), so that what the person types
// next replaces it: a comma in the name of either monitor's port (it would
// split the printer's port list), a name the Local Port monitor's own check
// finds nothing to print to, and a name in use. Nothing is made of the refused
// name; the corrected one is the port made.
TEST_F(WindowBackendTest, ThePortWindowsRefuseANameTheyCannotTakeAndTypingReplacesIt) {
    struct Case {
        const char* what;
        const char16_t* monitor;
        std::vector<std::pair<int, std::string>> typed;  // (edit, text)
        int refusedIn;                                   // the box that keeps the name
        const char* said;
        const char* correction;
        const char* port;     // the port made: its name and monitor in the listing
        const char* notMade;  // the beginning of a port's line that must not be listed ("" for none)
    } cases[] = {
        {"a comma in a local port", u"Local Port", {{102, "C:\\out,1.prn"}}, 102, "comma", "C:\\out1.prn",
         "C:\\out1.prn\tLocal Port", "C:\\out\t"},
        {"a comma in a TCP/IP port", u"Standard TCP/IP Port", {{102, "10.0.0.7"}, {104, "A,B"}}, 104, "comma", "AB",
         "AB\tStandard TCP/IP Port", "A\t"},
        {"a file in a folder that does not exist", u"Local Port", {{102, "C:\\nofolder\\out.prn"}}, 102,
         "cannot find the path", "C:\\out.prn", "C:\\out.prn\tLocal Port", "C:\\nofolder"},
        {"a folder", u"Local Port", {{102, "C:\\Windows"}}, 102, "Access is denied", "C:\\out2.prn",
         "C:\\out2.prn\tLocal Port", "C:\\Windows\t"},
        {"a name in use", u"Local Port", {{102, "LPT1:"}}, 102, "already exists", "C:\\out3.prn",
         "C:\\out3.prn\tLocal Port", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool tcp = std::u16string(c.monitor) == u"Standard TCP/IP Port";
        std::string said, kept;
        DWORD error = 0;
        const BOOL added = AddPortWith(c.monitor, tcp ? u"Add Standard TCP/IP Printer Port" : u"Port Name", [&](HWND d) {
            for (const auto& typed : c.typed) {
                const int edit = typed.first;
                const std::string& text = typed.second;
                if (edit != 102) {
                    ASSERT_TRUE(win::Click(Item(d, edit)));
                }
                ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, edit); }));
                ASSERT_TRUE(win::Type(d, text));
            }
            ASSERT_TRUE(Eventually([&] { return Widget(d, IDOK).enabled; }));
            ASSERT_TRUE(KeyIn(d, "Return"));
            said = AnswerTheBox();
            // The name stays in its box with the keyboard, shown selected.
            const std::string typed = c.typed.back().second;
            ASSERT_TRUE(Eventually([&] {
                const win::WidgetBox box = Widget(d, c.refusedIn);
                kept = box.label;
                return win::Focused(d) == Item(d, c.refusedIn) && box.label == typed && box.selectionFrom == 0 &&
                       box.selectionTo == static_cast<int>(typed.size());
            })) << "kept " << kept;
            ASSERT_TRUE(win::Type(d, c.correction));
            ASSERT_TRUE(Eventually([&] {
                WCHAR text[64] = {};
                ::GetWindowTextW(Item(d, c.refusedIn), text, 64);
                return host::U8(text) == c.correction;
            }));
            ASSERT_TRUE(KeyIn(d, "Return"));
        }, error);
        EXPECT_TRUE(added) << error;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find(c.typed.back().second), std::string::npos) << said;
        const std::string ports = MachineTool({"ports"}).out;
        EXPECT_EQ(LinesWith(ports, c.port).size(), 1u) << ports;
        if (*c.notMade) {
            EXPECT_EQ(("\n" + ports).find(std::string("\n") + c.notMade), std::string::npos) << ports;
        }
    }
    const auto address = host::reg::Get(HKEY_LOCAL_MACHINE, host::spooler::TcpPortKey(u"AB"), u"IPAddress");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->data, host::reg::Sz(u"10.0.0.7"));
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// A dialog that gives the keyboard to a control itself (WM_INITDIALOG answers
// FALSE) starts there, and the window follows the program when it moves the
// keyboard later: the ready page's template, started on "&Install", whose
// click here moves the keyboard to Cancel; Enter then presses Cancel.
class CPlacedKeyboardDialog : public CShownDialog {
public:
    CPlacedKeyboardDialog() : CShownDialog(3048) {}
    int installs = 0;

protected:
    BOOL OnInitDialog() override {
        CShownDialog::OnInitDialog();
        GotoDlgCtrl(GetDlgItem(3032));
        return FALSE;
    }
    void OnInstall() {
        ++installs;
        GotoDlgCtrl(GetDlgItem(IDCANCEL));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPlacedKeyboardDialog, CShownDialog)
    ON_BN_CLICKED(3032, &CPlacedKeyboardDialog::OnInstall)
END_MESSAGE_MAP()

TEST_F(WindowBackendTest, TheKeyboardStartsWhereTheDialogPutsItAndFollowsItsMoves) {
    CPlacedKeyboardDialog dialog;
    const fs::path shot = M().Folder() / "cancel.png";
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, 3032); }));
        ASSERT_TRUE(KeyIn(d, "Return"));
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, IDCANCEL); }));
        ASSERT_TRUE(win::Shot(d, shot.string()));
        ASSERT_TRUE(KeyIn(d, "Return"));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.installs, 1);
    // Cancel, which has the keyboard, is marked as Enter's button (its black
    // edge); Install, the default button, is not while it does not have it.
    const Image image = ReadPng(shot);
    const int bar = 22, middle = bar + Y(206) + Y(14) / 2;
    EXPECT_GT(image.Dark(X(268), middle - 2, 1, 4), 3) << "Cancel";
    EXPECT_EQ(image.Dark(X(204), middle - 2, 1, 4), 0) << "Install";
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// ---- the person's keys in the order pressed, the keyboard kept, the window's journal -------------

// The window backend's lines in the journal that begin with `start`.
std::vector<std::string> WindowLines(const std::string& start = "") {
    std::vector<std::string> out;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "window" && e.text.rfind(start, 0) == 0) out.push_back(e.text);
    return out;
}

// The printer page's template: Next (3000) disabled until Add (3020) is
// pressed; Next ends the dialog. WM_APP keeps the dialog's thread busy until
// `release` (a program at work between two of the person's keys); WM_APP + 1
// disables the dialog.
class CAddThenNextDialog : public CShownDialog {
public:
    CAddThenNextDialog() : CShownDialog(3038) {}
    std::atomic<bool> busy{false}, release{false};
    int adds = 0;

protected:
    void Fill() override { GetDlgItem(3000)->EnableWindow(FALSE); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP) {
            busy = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        }
        if (message == WM_APP + 1) {
            ::EnableWindow(m_hWnd, FALSE);
            return 0;
        }
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 3020) {
            ++adds;
            GetDlgItem(3000)->EnableWindow(TRUE);
            return 0;
        }
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 3000) {
            EndDialog(3000);
            return 0;
        }
        return CShownDialog::WindowProc(message, wParam, lParam);
    }
};

// The person presses Alt+A and at once Alt+N while the program is still at
// work: the window shows Next disabled when Alt+N comes, yet Add is taken
// first, enables Next, and Alt+N then presses it, as Windows takes keys from
// its input queue in order. Neither key is dropped.
TEST_F(WindowBackendTest, AButtonTheKeyBeforeEnabledIsPressedByItsLetter) {
    CAddThenNextDialog dialog;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        ::PostMessageW(d, WM_APP, 0, 0);
        ASSERT_TRUE(Eventually([&] { return dialog.busy.load(); }));
        ASSERT_TRUE(win::Key(d, 'a', true));
        ASSERT_TRUE(win::Key(d, 'n', true));
        dialog.release = true;
    });
    EXPECT_EQ(result, 3000);
    EXPECT_EQ(dialog.adds, 1);
    EXPECT_EQ(WindowLines("dropped"), std::vector<std::string>{});
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The window leaves the screen and comes back (a window manager's minimize
// and restore; the page's window taken again by the next page before the X
// server said it had left): the control that had the keyboard has it again,
// and Enter presses it.
TEST_F(WindowBackendTest, AWindowOffTheScreenAndBackKeepsItsKeyboard) {
    CPlacedKeyboardDialog dialog;
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, 3032); }));
        unsigned long window = 0;
        ASSERT_TRUE(Eventually([&] { return (window = win::ScreenWindow(d)) != 0; }));
        ASSERT_TRUE(HideAndShowOnScreen(window));
        // Moved afterwards: once the window is where it was moved, it has taken the two before.
        ASSERT_TRUE(MoveOnScreen(window, 210, 170));
        ASSERT_TRUE(Eventually([&] {
            win::Place place;
            return win::WindowPlace(d, place) && place.x == 210 && place.y == 170;
        }));
        EXPECT_EQ(win::Focused(d), Item(d, 3032));
        ASSERT_TRUE(KeyIn(d, "Return"));
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == Item(d, IDCANCEL); }));
        ASSERT_TRUE(KeyIn(d, "Return"));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.installs, 1);
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// The journal says when the dialog is on the screen, with the control that
// has the keyboard, and every key the window could not hand on: a letter that
// no shown, enabled control has (Next is disabled; no control has Q), and a
// key to the dialog once it is disabled.
TEST_F(WindowBackendTest, TheJournalSaysWhenADialogTakesKeysAndEachKeyItDrops) {
    CAddThenNextDialog dialog;
    RunWith(dialog, [&](HWND d) {
        ASSERT_TRUE(Eventually([&] { return !WindowLines("on the screen").empty(); }));
        ASSERT_TRUE(win::Key(d, 'n', true));
        ASSERT_TRUE(win::Key(d, 'q', true));
        ASSERT_TRUE(Eventually([&] { return WindowLines("dropped").size() == 2; }));
        ::PostMessageW(d, WM_APP + 1, 0, 0);
        ASSERT_TRUE(Eventually([&] { return !::IsWindowEnabled(d); }));
        ASSERT_TRUE(win::Key(d, FL_Enter));
        ASSERT_TRUE(Eventually([&] { return WindowLines("dropped").size() == 3; }));
        ::EndDialog(d, IDCANCEL);
    });
    EXPECT_EQ(WindowLines(), (std::vector<std::string>{
                                 "on the screen: template=3038 keyboard=3018",
                                 "dropped: the key Alt+N in template=3038: no control shown and enabled has the letter N",
                                 "dropped: the key Alt+Q in template=3038: no control shown and enabled has the letter Q",
                                 "dropped: the key Return in template=3038: the dialog is disabled",
                             }));
    EXPECT_EQ(dialog.adds, 0);
    EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
}

// Every dialog template of the resource module: no control lies outside its
// dialog, and no two visible controls overlap (texts over the header band, and
// alternatives at one place that the program shows one at a time, excepted).
// Each dialog's screenshot shows something. Each starts with the keyboard on
// its first control that takes it (shown, enabled, WS_TABSTOP), as a dialog
// whose WM_INITDIALOG answers TRUE does on Windows.
TEST_F(WindowBackendTest, EveryTemplateIsLaidOutWithoutOverlapsAndStartsAtItsFirstTabStop) {
    setenv("HOST_UI_SHOTS", shots_.c_str(), 1);
    const HostResourceTable* table = host::ui::ResourceTable(module_);
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->dialogCount, 10u);
    for (unsigned i = 0; i < table->dialogCount; ++i) {
        const unsigned id = table->dialogs[i].id;
        SCOPED_TRACE("dialog " + std::to_string(id));
        CShownDialog dialog(id);
        int width = 0, height = 0;
        std::vector<win::WidgetBox> boxes;
        HWND focused = nullptr, first = nullptr;
        std::string firstShown = "none";
        RunWith(dialog, [&](HWND d) {
            win::Widgets(d, width, height, boxes);
            const std::vector<HWND> controls = host::ui::ChildrenOf(d);
            for (unsigned k = 0; k < table->dialogs[i].controlCount && first == nullptr; ++k) {
                const unsigned style = table->dialogs[i].controls[k].style;
                if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) first = controls.at(k);
            }
            if (first != nullptr) firstShown = host::ui::DescribeControl(first);
            Eventually([&] { return (focused = win::Focused(d)) == first; });
            ::EndDialog(d, IDCANCEL);
        });
        EXPECT_EQ(focused, first) << "the keyboard is not on the first control that takes it, " << firstShown;
        ASSERT_EQ(boxes.size(), table->dialogs[i].controlCount);
        for (size_t a = 0; a < boxes.size(); ++a) {
            const auto& p = boxes[a];
            EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.w <= width && p.y + p.h <= height)
                << "control " << p.id << " at " << p.x << "," << p.y << " " << p.w << "x" << p.h << " is outside "
                << width << "x" << height;
            for (size_t b = a + 1; b < boxes.size(); ++b) {
                const auto& q = boxes[b];
                if (!p.visible || !q.visible || p.w == 0 || p.h == 0 || q.w == 0 || q.h == 0) continue;
                if (p.id == kHeaderBand || q.id == kHeaderBand) continue;
                if (p.x == q.x && p.y == q.y && p.w == q.w && p.h == q.h) continue;
                const bool overlap = p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h;
                EXPECT_FALSE(overlap) << "controls " << p.id << " and " << q.id << " overlap";
            }
        }
    }
    int pictures = 0;
    for (const auto& e : fs::directory_iterator(shots_)) {
        Image image = ReadPng(e.path());
        EXPECT_GT(image.w, 0) << e.path();
        EXPECT_GT(image.Colours(), 2) << e.path() << " is blank";
        ++pictures;
    }
    EXPECT_EQ(pictures, static_cast<int>(table->dialogCount));
}

}  // namespace ui_window_backend_test
