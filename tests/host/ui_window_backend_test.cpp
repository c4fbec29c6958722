// The window backend under a private X server: the resource module's dialogs
// laid out as their templates say, the person's clicks and keys reaching the
// controls through the framework, message boxes, and screenshots.
#include <gtest/gtest.h>
#include <png.h>

#include <FL/Enumerations.H>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <tuple>

#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/kernel/sync.h"
#include "host/machine/machine.h"
#include "host/ui/afxwin.h"
#include "host/ui/backend.h"
#include "host/ui/internal.h"
#include "host/ui/resources.h"
#include "host/ui/ui.h"
#include "host/ui/window_backend.h"
#include "tests/support/temp_machine.h"
#include "tests/support/xvfb.h"

using namespace testsupport;
namespace win = host::ui::window;
namespace fs = std::filesystem;

namespace {

constexpr UINT IDD_TEST = 1900;
enum {
    IDC_NAME = 1901, IDC_AGREE, IDC_LOCAL, IDC_NETWORK, IDC_MODEL, IDC_PORTS, IDC_PRINTERS, IDC_TREE, IDC_PROGRESS,
    IDC_ANIMATION, IDC_TABS, IDC_BANNER, IDC_STATUS, IDC_APPLY
};
constexpr int kHeaderBand = 3014;  // the wizard's header bitmap: texts stand over it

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
        fs::copy_file(SETUPUI_MODULE, M().Linux("C:\\Stage\\SetupUI.dll"));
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
            person(dialog.shown);
        });
        INT_PTR result = dialog.DoModal();
        helper.join();
        return result;
    }
    HWND Item(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }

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
        win::Click(Item(d, IDC_PORTS), 20, 2 + 17 + 8);       // the second port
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

    // The template's dialog units with the dialog font's base units (6 × 13): OK at (205, 200) 50 × 14.
    EXPECT_EQ(width, 320 * 6 / 4);
    EXPECT_EQ(height, 220 * 13 / 8);
    bool sawOk = false;
    for (const auto& b : boxes)
        if (b.id == IDOK) {
            sawOk = true;
            EXPECT_EQ(b.x, 205 * 6 / 4);
            EXPECT_EQ(b.y, 200 * 13 / 8);
            EXPECT_EQ(b.w, 50 * 6 / 4);
            EXPECT_EQ(b.h, 14 * 13 / 8);
            EXPECT_EQ(b.label, "OK");
        }
    EXPECT_TRUE(sawOk);

    // What the screenshot shows: the banner bitmap, the label's text, the list view's rows.
    Image image = ReadPng(shot);
    ASSERT_EQ(image.w, width);
    ASSERT_EQ(image.h, height + 22);  // with the title bar
    EXPECT_GT(image.Colours(), 8);
    const int bar = 22;
    EXPECT_GT(image.Dark(7 * 6 / 4, bar + 36 * 13 / 8, 60 * 6 / 4, 8 * 13 / 8), 10) << "the label's text";
    EXPECT_GT(image.Dark(7 * 6 / 4, bar + 110 * 13 / 8, 150 * 6 / 4, 60 * 13 / 8), 30) << "the list view's rows";
    EXPECT_GT(image.Dark(205 * 6 / 4, bar + 200 * 13 / 8, 50 * 6 / 4, 14 * 13 / 8), 10) << "the OK button";
}

// A list box of multiple selection (the printer page's template): a click
// selects one item, Ctrl+click adds another, and a double click activates one;
// the widget shows every selected row.
class CChoiceDialog : public CShownDialog {
public:
    CChoiceDialog() : CShownDialog(3038) {}
    std::vector<int> selected;
    int activated = -1;

protected:
    void Fill() override {
        for (const char16_t* model : {u"Model A", u"Model B", u"Model C"})
            ::SendMessageW(GetDlgItem(3018)->m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(model));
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
    const int bar = 22, left = 10 * 6 / 4 + 4, top = bar + 54 * 13 / 8 + 2;
    const auto highlighted = [&](const Image& image) {
        const int unselected = image.Dark(left, top + 17, 100, 15);
        return image.Dark(left, top, 100, 15) > 2 * unselected + 100 &&
               image.Dark(left, top + 2 * 17, 100, 15) > 2 * unselected + 100;
    };
    const INT_PTR result = RunWith(dialog, [&](HWND d) {
        HWND list = Item(d, 3018);
        const auto count = [&] { return ::SendMessageW(list, LB_GETSELCOUNT, 0, 0); };
        win::Click(list, 20, 2 + 17 * 2 + 8, false, false);  // the third model
        win::Click(list, 20, 2 + 17 * 2 + 8, false, true);   // ... twice: activated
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
    const int bar = 22, left = 7 * 6 / 4, top = bar + 190 * 13 / 8;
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

// A message box shows its text, icon and buttons; the person's answer is returned.
TEST_F(WindowBackendTest, MessageBoxesAnswerWithThePressedButton) {
    setenv("HOST_UI_SHOTS", shots_.c_str(), 1);
    for (const auto& [style, press, answer] : std::vector<std::tuple<UINT, std::string, int>>{
             {MB_YESNO | MB_ICONQUESTION, "No", IDNO}, {MB_OKCANCEL | MB_ICONEXCLAMATION, "OK", IDOK}, {MB_YESNOCANCEL, "", IDCANCEL}}) {
        std::string text;
        std::vector<std::string> buttons;
        std::thread person([&] {
            ASSERT_TRUE(Eventually([&] { return win::ShownBox(text, buttons); }));
            win::PressBoxButton(press.empty() ? "Cancel" : press);
        });
        EXPECT_EQ(MessageBoxW(nullptr, u"Do you want to remove the printer Office?", u"Setup", style), answer);
        person.join();
        EXPECT_EQ(text, "Do you want to remove the printer Office?");
        if (style & MB_YESNO) {
            EXPECT_EQ(buttons.front(), "Yes");
        }
    }
    // HOST_UI_SHOTS: a picture of every box as it was shown.
    int pictures = 0;
    for (const auto& e : fs::directory_iterator(shots_)) {
        EXPECT_EQ(e.path().extension(), ".png");
        Image image = ReadPng(e.path());
        EXPECT_GT(image.Colours(), 3) << e.path();
        EXPECT_GT(image.Dark(0, 22, image.w, image.h - 22), 50) << e.path();
        ++pictures;
    }
    EXPECT_EQ(pictures, 3);
}

// Every dialog template of the resource module: no control lies outside its
// dialog, and no two visible controls overlap (texts over the header band, and
// alternatives at one place that the program shows one at a time, excepted).
// Each dialog's screenshot shows something.
TEST_F(WindowBackendTest, EveryTemplateIsLaidOutInsideItsDialogWithoutOverlaps) {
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
        RunWith(dialog, [&](HWND d) {
            win::Widgets(d, width, height, boxes);
            ::EndDialog(d, IDCANCEL);
        });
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

}  // namespace
