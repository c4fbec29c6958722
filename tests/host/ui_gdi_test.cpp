// The GDI over pixel surfaces, the rich edit control, screen coordinates, the
// system menu and the keys a UI script presses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/ui/afxwin.h"
#include "host/ui/richedit.h"
#include "host/ui/ui.h"
#include "tests/support/temp_machine.h"

namespace ui_gdi_test {

using namespace testsupport;

class GdiTest : public MachineTest {
protected:
    // Each test gets the module copied into a staged C:\Stage folder on the machine's disk and
    // loaded from there. It is made the resource handle so that dialog templates and bitmaps given
    // only by number resolve from it. Every reported UI failure is appended, one per line, to
    // errors_, which tests compare with "" at the end.
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(M().Linux("C:\\Stage"));
        std::filesystem::copy_file(testsupport::SetupUiModule(), M().Linux("C:\\Stage\\SetupUI.dll"));
        module_ = LoadLibraryW(u"C:\\Stage\\SetupUI.dll");
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
        host::ui::SetFailureHandler([this](const std::string& e) { errors_ += e + "\n"; });
    }
    // Undoes SetUp in reverse: the handler and script are cleared and the resource handle dropped
    // before the module is freed, so nothing still points into a released module.
    void TearDown() override {
        host::ui::SetFailureHandler({});
        host::ui::ResetScript();
        AfxSetResourceHandle(nullptr);
        FreeLibrary(module_);
        MachineTest::TearDown();
    }
    // A memory DC holding `bitmap`.
    HDC Holding(HBITMAP bitmap) {
        // A memory DC made with no reference DC; selecting the bitmap makes GetPixel, SetPixel and
        // the blits act on that bitmap's pixels. The caller owns the DC and deletes it.
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        return dc;
    }
    HMODULE module_ = nullptr;
    std::string errors_;
};

TEST_F(GdiTest, BitmapsDecodedAndRasterOperations) {
    // A 24-bit picture and a 1-bit mask from the module.
    HBITMAP picture = LoadBitmapW(module_, MAKEINTRESOURCEW(1993));
    HBITMAP mask = LoadBitmapW(module_, MAKEINTRESOURCEW(1994));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(mask, nullptr);
    BITMAP size{};
    ASSERT_EQ(GetObjectW(picture, sizeof size, &size), static_cast<int>(sizeof size));
    EXPECT_EQ(size.bmWidth, 4);
    EXPECT_EQ(size.bmHeight, 2);
    HDC p = Holding(picture), m = Holding(mask);
    EXPECT_EQ(GetPixel(p, 0, 0), RGB(255, 0, 0));  // rows from the top
    EXPECT_EQ(GetPixel(p, 3, 1), RGB(100, 110, 120));
    // The mask's single bits read back as pure black or pure white.
    EXPECT_EQ(GetPixel(m, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(m, 1, 0), RGB(255, 255, 255));
    // A point past the 4-pixel width returns CLR_INVALID rather than a colour.
    EXPECT_EQ(GetPixel(p, 4, 0), 0xFFFFFFFFu);  // outside

    HBITMAP target = CreateCompatibleBitmap(p, 8, 4);
    HDC t = Holding(target);
    struct Row {
        DWORD rop;
        COLORREF destination, source, expected;
    } rows[] = {
        {SRCCOPY, RGB(1, 2, 3), RGB(255, 0, 0), RGB(255, 0, 0)},
        {SRCAND, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0xFF, 0x00), RGB(0x30, 0x0F, 0x00)},
        {SRCPAINT, RGB(0xF0, 0x00, 0x01), RGB(0x0F, 0x00, 0x02), RGB(0xFF, 0x00, 0x03)},
        {NOTSRCCOPY, RGB(9, 9, 9), RGB(0xFF, 0x00, 0x0F), RGB(0x00, 0xFF, 0xF0)},
    };
    // Each case writes one destination and one source pixel, then blits just that 1 × 1 cell. For
    // SRCAND, 0xF0 & 0x3C = 0x30, 0x0F & 0xFF = 0x0F and 0xFF & 0x00 = 0x00. For SRCPAINT, 0xF0 |
    // 0x0F = 0xFF and 0x01 | 0x02 = 0x03. NOTSRCCOPY inverts the source, so 0xFF, 0x00, 0x0F
    // become 0x00, 0xFF, 0xF0.
    for (const Row& row : rows) {
        SetPixel(t, 0, 0, row.destination);
        SetPixel(p, 0, 0, row.source);
        EXPECT_TRUE(BitBlt(t, 0, 0, 1, 1, p, 0, 0, row.rop));
        EXPECT_EQ(GetPixel(t, 0, 0), row.expected) << std::hex << row.rop;
    }
    // Stretched twice as large: each source pixel covers 2 × 2.
    SetPixel(p, 0, 0, RGB(255, 0, 0));
    // Target pixel (1,1) maps back to source (0,0), just reset to red, and (7,3) maps to source
    // (3,1), the picture's bottom-right pixel.
    EXPECT_TRUE(StretchBlt(t, 0, 0, 8, 4, p, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(t, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(t, 7, 3), RGB(100, 110, 120));
    // A pattern of the selected brush; drawing outside the surface is clipped.
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    // The previous object is kept and put back, so the brush is no longer selected in a DC when it
    // is deleted below.
    HGDIOBJ old = SelectObject(t, brush);
    // The 10 × 10 pattern starting at (6,2) is clipped to columns 6–7 and rows 2–3 of the 8 × 4
    // surface.
    EXPECT_TRUE(PatBlt(t, 6, 2, 10, 10, PATCOPY));
    SelectObject(t, old);
    EXPECT_EQ(GetPixel(t, 7, 3), RGB(10, 20, 30));
    // Column 5 lies outside the pattern and keeps its stretched colour, which comes from source
    // pixel (2,1).
    EXPECT_EQ(GetPixel(t, 5, 3), RGB(70, 80, 90));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
    SIZE extent{};
    EXPECT_TRUE(GetTextExtentPoint32W(t, u"Printer", 7, &extent));
    // Summing the listed advances gives 7+5+3+8+5+7+5 = 40.
    EXPECT_EQ(extent.cx, 40);  // the dialog font's advances: P 7, r 5, i 3, n 8, t 5, e 7, r 5
    EXPECT_EQ(extent.cy, 15);
    EXPECT_TRUE(GetTextExtentPoint32W(t, u"iiii", 4, &extent));
    EXPECT_EQ(extent.cx, 4 * 3);
    for (HDC dc : {p, m, t}) EXPECT_TRUE(DeleteDC(dc));
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(picture), static_cast<HGDIOBJ>(mask), static_cast<HGDIOBJ>(target),
                      static_cast<HGDIOBJ>(brush)})
        EXPECT_TRUE(DeleteObject(o));
    // The brush handle was already freed in the loop above, so deleting it again fails.
    EXPECT_FALSE(DeleteObject(brush));
    // Bytes that are no bitmap.
    const unsigned char junk[] = "BM not a bitmap at all, just text of some length....................";
    // The bytes begin with the two letters of a bitmap file header but are text after that, so the
    // decoder returns no bitmap.
    EXPECT_EQ(host::ui::BitmapFromBytes(junk, sizeof junk), nullptr);
}

// An EDITSTREAM callback whose cookie is the address of the std::string still to be read. It
// copies the next bytes into the control's buffer, removes them from the string and returns 0.
// Once the string is empty it reports 0 bytes done, which ends the stream.
DWORD StreamFromString(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done) {
    auto* rest = reinterpret_cast<std::string*>(cookie);
    // Capping each piece at 5 bytes splits the RTF across many calls, so control words and \'hh
    // escapes arrive cut in the middle and the control has to join them.
    const LONG n = std::min<LONG>({count, 5, static_cast<LONG>(rest->size())});  // in small pieces
    std::copy(rest->begin(), rest->begin() + n, buffer);
    rest->erase(0, static_cast<size_t>(n));
    *done = n;
    return 0;
}

TEST_F(GdiTest, RichEditKeepsTheRtfAndShowsItsText) {
    HWND parent = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExW(0, RICHEDIT_CLASSW, u"", WS_CHILD | ES_MULTILINE, 0, 0, 90, 90, parent, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\*\\generator Ordal;}\\f0 {\\b Terms}\\par\n"
        "Use \\{it\\} \\'93well\\'94\\tab\\u8364?5.\\par}";
    std::string rest = rtf;
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&rest), 0, &StreamFromString};
    EXPECT_GT(SendMessageW(edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream)), 0);
    WCHAR text[256] = {};
    GetWindowTextW(edit, text, 256);
    EXPECT_EQ(std::u16string(text), u"Terms\r\nUse {it} \u201Cwell\u201D\t\u20AC5.\r\n");
    // The control also keeps the streamed RTF byte for byte, apart from the plain text it shows.
    EXPECT_EQ(host::ui::RichEditRtf(edit), rtf);
    SendMessageW(edit, EM_SETOPTIONS, ECOOP_SET, ECO_AUTOVSCROLL);
    // ECOOP_SET replaced the options with ECO_AUTOVSCROLL; ECOOP_OR adds ECO_SAVESEL to them, and
    // the message returns the resulting options.
    EXPECT_EQ(SendMessageW(edit, EM_SETOPTIONS, ECOOP_OR, ECO_SAVESEL), static_cast<LRESULT>(ECO_AUTOVSCROLL | ECO_SAVESEL));
    EXPECT_EQ(SendMessageW(edit, EM_GETOPTIONS, 0, 0), static_cast<LRESULT>(ECO_AUTOVSCROLL | ECO_SAVESEL));
    DestroyWindow(parent);
}

// The bytes of an RTF's text (\'hh, and bytes above 127) as the rich edit
// control reads them: in the code page of the current font's character set
// (\fcharsetN), else of the document (\ansicpgN), else 1252; the two bytes of
// a character of code page 932 (the second may be a plain letter) make one.
TEST(RtfPlainTextTest, ReadsTheBytesInTheCodePageTheDocumentNames) {
    struct Row {
        const char* what;
        std::string rtf;
        std::u16string text;
    };
    const std::vector<Row> rows = {
        {"1251 by \\ansicpg", "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 \\'cb\\'e8\\'f6\\'e5\\'ed\\'e7\\'e8\\'ff\\par}",
         u"\u041B\u0438\u0446\u0435\u043D\u0437\u0438\u044F\r\n"},
        {"1251 by the font's \\fcharset204", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\\f0 \\'cb\\'e8\\'f6\\'e5\\'ed\\'e7\\'e8\\'ff\\par}",
         u"\u041B\u0438\u0446\u0435\u043D\u0437\u0438\u044F\r\n"},
        {"1252", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 Caf\\'e9 \\'93ok\\'94\\par}",
         u"Caf\u00E9 \u201Cok\u201D\r\n"},
        {"932 (\\fcharset128)", "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Gothic;}}\\f0 \\'83\\'89\\'83C\\'83Z\\'83\\'93\\'83X\\par}",
         u"\u30E9\u30A4\u30BB\u30F3\u30B9\r\n"},
        {"no \\ansicpg: 1252", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\'cb\\'e8\\par}", u"\u00CB\u00E8\r\n"},
        {"a font of another set for a group", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial CYR;}}\\f0 Caf\\'e9 {\\f1 \\'cb\\'e8}\\'e9\\par}",
         u"Caf\u00E9 \u041B\u0438\u00E9\r\n"},
    };
    // In the last row the \f1 group switches to the Cyrillic set only inside its braces, so the
    // \'e9 after the group reads as é in 1252 again.
    for (const Row& row : rows) EXPECT_EQ(host::ui::RtfPlainText(row.rtf), row.text) << row.what;
}

TEST_F(GdiTest, ChildRectanglesInScreenCoordinates) {
    HWND parent = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 100, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(0, u"Static", u"", WS_CHILD, 10, 20, 30, 40, parent, nullptr, nullptr, nullptr);
    RECT r{};
    GetWindowRect(child, &r);
    // The child's client-relative origin (10,20) plus the parent's position (100,50) gives
    // (110,70). The right edge is 110 + 30 = 140 and the bottom is 70 + 40 = 110.
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 70);
    EXPECT_EQ(r.right, 140);
    EXPECT_EQ(r.bottom, 110);
    POINT pt{r.left, r.top};
    // Converting back through the parent gives the child's original offset, so this borderless
    // popup's client origin coincides with its window origin.
    EXPECT_TRUE(ScreenToClient(parent, &pt));
    EXPECT_EQ(pt.x, 10);
    EXPECT_EQ(pt.y, 20);
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 40);
    DestroyWindow(parent);
}

enum class CloseItem { Kept, Removed, Grayed };

// The test dialog (template 1900) with the Close item removed or grayed or its
// OK disabled; it counts the Tab keys pressed with Ctrl down.
class KeyDialog : public CDialog {
public:
    KeyDialog(CloseItem close, bool disableOk) : CDialog(1900), close_(close), disableOk_(disableOk) {}
    // Runs after the base class has created the controls, so the system menu and the dialog items
    // already exist here.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (close_ == CloseItem::Removed) GetSystemMenu(FALSE)->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
        if (close_ == CloseItem::Grayed) {
            // EnableMenuItem returns the item's state before the change, so MF_ENABLED shows Close
            // started enabled.
            EXPECT_EQ(GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
            EXPECT_EQ(GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND), MF_GRAYED);
        }
        if (disableOk_) GetDlgItem(IDOK)->EnableWindow(FALSE);
        // Control 1906 is used as a list box; the item added here is what the journal check at the
        // end of the key test looks for.
        static_cast<CListBox*>(GetDlgItem(1906))->AddString(u"LPT1:");
        return TRUE;
    }
    // The high bit of GetKeyState tells whether Ctrl is down as each key arrives. The message
    // still goes to the base class, so Enter and Esc keep closing the dialog.
    BOOL PreTranslateMessage(MSG* msg) override {
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) ctrlTabs += ctrl ? 1 : 0;
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) ctrlAtEnter = ctrl;
        return CDialog::PreTranslateMessage(msg);
    }
    CloseItem close_;
    bool disableOk_;
    int ctrlTabs = 0;
    bool ctrlAtEnter = false;
};

TEST_F(GdiTest, KeysAndCloseFromTheScript) {
    struct Row {
        const char* steps;
        CloseItem close;
        bool disableOk;
        INT_PTR result;
        int ctrlTabs;
    } rows[] = {
        {"key ENTER", CloseItem::Kept, false, IDOK, 0},
        {"key ESC", CloseItem::Kept, false, IDCANCEL, 0},
        {"key ALT+F4", CloseItem::Kept, false, IDCANCEL, 0},
        {"close", CloseItem::Kept, false, IDCANCEL, 0},
        {"key ALT+F4\nkey ENTER", CloseItem::Removed, false, IDOK, 0},  // Close is gone: Alt+F4 does nothing
        {"key ALT+F4\nkey ENTER", CloseItem::Grayed, false, IDOK, 0},   // ... nor while it is grayed
        {"key ENTER\nkey ESC", CloseItem::Kept, true, IDCANCEL, 0},     // a disabled default button takes no Enter
        {"key CTRL+TAB\nkey ENTER", CloseItem::Kept, false, IDOK, 1},   // Ctrl is down for the Tab only
    };
    for (const Row& row : rows) {
        // Every script opens with the dialog line for template 1900, followed by that row's steps,
        // one per line.
        host::ui::UseScript(std::string("dialog 1900\n") + row.steps + "\n");
        KeyDialog dialog(row.close, row.disableOk);
        EXPECT_EQ(dialog.DoModal(), row.result) << row.steps;
        // An empty list of unused steps means the dialog consumed every scripted step before it
        // closed.
        EXPECT_TRUE(host::ui::UnusedSteps().empty()) << row.steps;
        EXPECT_EQ(dialog.ctrlTabs, row.ctrlTabs) << row.steps;
        // Ctrl must be up again by the time Enter arrives, so a CTRL+ prefix holds the key down
        // for its own step only.
        EXPECT_FALSE(dialog.ctrlAtEnter) << row.steps;
    }
    EXPECT_EQ(errors_, "");
    // The journal shows a list box's items.
    bool listed = false;
    // The journal records the dialog's controls; the line for 1906 must list the "LPT1:" item
    // added in OnInitDialog, with nothing selected.
    for (const auto& e : host::ReadJournal())
        if (e.kind == "dialog" && e.text.find("1906 ListBox \"\" items: \"LPT1:\"; no selection") != std::string::npos)
            listed = true;
    EXPECT_TRUE(listed);
}


// A static that answers its own colour question with white.
class WhiteStatic : public CStatic {
public:
    // Reached through the reflected WM_CTLCOLOR; a stock brush is returned, and stock objects are
    // not deleted.
    HBRUSH CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(WhiteStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

// A parent that answers for its control 1 with a hollow brush and for no other.
class HollowParent : public CWnd {
public:
    // The hollow brush is created lazily in OnCtlColor, so it exists only if control 1 was ever
    // asked about.
    ~HollowParent() override {
        if (hollow_) DeleteObject(hollow_);
    }
    // Every question is logged with its kind, whether or not it is answered. Returning nullptr for
    // any control other than 1 leaves the answer to the control itself or to the system.
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
        asked.push_back(kind);
        EXPECT_NE(dc, nullptr);
        if (control == nullptr || control->GetDlgCtrlID() != 1) return nullptr;
        // The brush is made once and the same handle is returned on later calls.
        if (!hollow_) {
            const LOGBRUSH hollow{BS_HOLLOW, 0, 0};
            hollow_ = CreateBrushIndirect(&hollow);
        }
        return hollow_;
    }
    std::vector<UINT> asked;
    HBRUSH hollow_ = nullptr;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(HollowParent, CWnd)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// The test dialog with a list view of three rows that allows several selected
// rows; it records the double clicks and, at OK, the selected rows.
class RowsDialog : public CDialog {
public:
    RowsDialog() : CDialog(1900) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The list view is created at run time as child 1950 of the dialog, in report style, so
        // the message map's notifications for 1950 reach this dialog.
        const HWND h = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 100, 60,
                                       m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(1950)), nullptr, nullptr);
        rows_.Attach(h);
        rows_.InsertColumn(0, u"Name");
        // Each item is inserted at the current count, which gives A, B and C the indexes 0, 1 and
        // 2.
        for (const char16_t* name : {u"A", u"B", u"C"}) rows_.InsertItem(rows_.GetItemCount(), name);
        return TRUE;
    }
    void OnOK() override {
        // Starting from -1 returns the first selected index; each later call searches after i,
        // until -1 ends the loop.
        for (int i = rows_.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = rows_.GetNextItem(i, LVNI_SELECTED))
            selected.push_back(i);
        // The wrapper lets go of the handle before the base class ends the dialog, so it no longer
        // holds a window the dialog's end destroys.
        rows_.Detach();
        CDialog::OnOK();
    }
    void OnDblClk(NMHDR* header, LRESULT* result) {
        // For a list view's double click the header heads an NMITEMACTIVATE, whose iItem gives the
        // row clicked.
        doubleClicks.push_back(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
        *result = 0;
    }
    void OnActivate(NMHDR*, LRESULT* result) {
        ++activations;
        *result = 0;
    }
    CListCtrl rows_;
    std::vector<int> selected, doubleClicks;
    int activations = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RowsDialog, CDialog)
    ON_NOTIFY(NM_DBLCLK, 1950, &RowsDialog::OnDblClk)
    ON_NOTIFY(LVN_ITEMACTIVATE, 1950, &RowsDialog::OnActivate)
END_MESSAGE_MAP()

TEST_F(GdiTest, ScriptSelectsSeveralRowsOfAListViewAndDoubleClicksOne) {
    struct Row {
        const char* steps;
        std::vector<int> selected, doubleClicks;
    } rows[] = {
        {"select 1950 \"A\" \"C\"", {0, 2}, {}},
        {"select 1950 \"A\" \"C\"\nselect 1950 \"b\"", {1}, {}},  // a plain click leaves one row selected
        {"select 1950 \"A\" \"B\"\nactivate 1950 \"C\"", {2}, {2}},
        {"select 1950 #1 #2", {1, 2}, {}},
    };
    for (const Row& row : rows) {
        // The final click on OK makes OnOK run, and that is where the selected rows are read.
        host::ui::UseScript(std::string("dialog 1900\n") + row.steps + "\nclick IDOK\n");
        RowsDialog dialog;
        EXPECT_EQ(dialog.DoModal(), IDOK) << row.steps;
        EXPECT_TRUE(host::ui::UnusedSteps().empty()) << row.steps;
        EXPECT_EQ(dialog.selected, row.selected) << row.steps;
        EXPECT_EQ(dialog.doubleClicks, row.doubleClicks) << row.steps;
        // Each scripted activation causes exactly one double click and one item activation, so the
        // two counts match.
        EXPECT_EQ(dialog.activations, static_cast<int>(row.doubleClicks.size())) << row.steps;
    }
    EXPECT_EQ(errors_, "");
}

TEST_F(GdiTest, AParentAnswersColourQuestionsBeforeItsControls) {
    const HWND parent = CreateWindowExW(0, u"#32770", u"Test", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND controls[3];
    for (int i = 0; i < 3; ++i)
        controls[i] = CreateWindowExW(0, u"Static", u"Text", WS_CHILD | WS_VISIBLE, 0, 20 * i, 60, 12, parent,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)), nullptr, nullptr);
    HollowParent page;
    // The page must be subclassed before the controls paint, so that it sees the colour questions
    // they send to their parent.
    ASSERT_TRUE(page.SubclassWindow(parent));
    WhiteStatic white1, white2;
    ASSERT_TRUE(white1.SubclassWindow(controls[0]));  // the parent's answer comes first
    ASSERT_TRUE(white2.SubclassWindow(controls[1]));  // no answer from the parent: the control's own
    // Painting each static makes it ask its parent, and then itself, for colours.
    for (HWND c : controls) SendMessageW(c, WM_PAINT, 0, 0);
    const host::ui::ControlColors hollow = host::ui::ColorsOf(controls[0]), own = host::ui::ColorsOf(controls[1]),
                                  system = host::ui::ColorsOf(controls[2]);
    // All three are unsubclassed before the checks, so the C++ objects no longer own the windows
    // when they are destroyed.
    white1.UnsubclassWindow();
    white2.UnsubclassWindow();
    page.UnsubclassWindow();
    // The parent is asked once for each of the three statics, including the two it declines.
    EXPECT_EQ(page.asked, (std::vector<UINT>{CTLCOLOR_STATIC, CTLCOLOR_STATIC, CTLCOLOR_STATIC}));
    EXPECT_TRUE(hollow.brush && hollow.hollow);
    EXPECT_TRUE(own.brush && !own.hollow);
    EXPECT_EQ(own.background, RGB(255, 255, 255));
    // Control 3 has neither a parent answer nor its own, so the system colours apply and no brush
    // is recorded.
    EXPECT_FALSE(system.brush || system.hollow);
    DestroyWindow(parent);
}

TEST_F(GdiTest, MenuItemsGrayAndEnableByCommandOrPosition) {
    const HWND window = CreateWindowExW(0, u"#32770", u"Test", WS_POPUP | WS_SYSMENU, 0, 0, 200, 100, nullptr, nullptr,
                                        nullptr, nullptr);
    const HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);  // Close is the second item
    EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND), MF_ENABLED);
    // Enabling again by command returns the gray state set through the item's position just
    // before.
    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), MF_ENABLED);
    // An unknown command and a position past the menu's last item both return -1.
    EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));
    EXPECT_EQ(EnableMenuItem(menu, 5, MF_BYPOSITION | MF_GRAYED), static_cast<UINT>(-1));
    DestroyWindow(window);
}

TEST_F(GdiTest, ImagesKeepTheirMaskColour) {
    CImageList images;
    // The list holds 16 × 16 images with 8-bit colour and a mask; 4 is its initial size and 2 its
    // growth step.
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR8 | ILC_MASK, 4, 2));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(1990));
    EXPECT_EQ(images.Add(&bitmap, RGB(255, 0, 255)), 0);
    // Adding with a null mask bitmap gives the next index but no mask colour.
    EXPECT_EQ(images.Add(static_cast<HBITMAP>(bitmap.m_hObject), nullptr), 1);
    // A null bitmap is refused, and -1 means no image was added.
    EXPECT_EQ(images.Add(nullptr, RGB(255, 0, 255)), -1);
    EXPECT_EQ(host::ui::ImageMaskColor(images, 0), RGB(255, 0, 255));
    EXPECT_EQ(host::ui::ImageMaskColor(images, 1), CLR_NONE);
    ImageList_Remove(images, 0);
    // Removing image 0 moves the former image 1 down to index 0, and its lack of a mask colour
    // moves with it.
    EXPECT_EQ(host::ui::ImageMaskColor(images, 0), CLR_NONE);
}

}  // namespace ui_gdi_test
