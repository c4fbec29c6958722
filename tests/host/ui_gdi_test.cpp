// The GDI over pixel surfaces, the rich edit control, screen coordinates, the
// system menu and the keys a UI script presses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/ui/afxwin.h"
#include "host/ui/ui.h"
#include "tests/support/temp_machine.h"

using namespace testsupport;

namespace {

class GdiTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(M().Linux("C:\\Stage"));
        std::filesystem::copy_file(SETUPUI_MODULE, M().Linux("C:\\Stage\\SetupUI.dll"));
        module_ = LoadLibraryW(u"C:\\Stage\\SetupUI.dll");
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
        host::ui::SetFailureHandler([this](const std::string& e) { errors_ += e + "\n"; });
    }
    void TearDown() override {
        host::ui::SetFailureHandler({});
        host::ui::ResetScript();
        AfxSetResourceHandle(nullptr);
        FreeLibrary(module_);
        MachineTest::TearDown();
    }
    // A memory DC holding `bitmap`.
    HDC Holding(HBITMAP bitmap) {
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
    EXPECT_EQ(GetPixel(m, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(m, 1, 0), RGB(255, 255, 255));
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
    for (const Row& row : rows) {
        SetPixel(t, 0, 0, row.destination);
        SetPixel(p, 0, 0, row.source);
        EXPECT_TRUE(BitBlt(t, 0, 0, 1, 1, p, 0, 0, row.rop));
        EXPECT_EQ(GetPixel(t, 0, 0), row.expected) << std::hex << row.rop;
    }
    // Stretched twice as large: each source pixel covers 2 × 2.
    SetPixel(p, 0, 0, RGB(255, 0, 0));
    EXPECT_TRUE(StretchBlt(t, 0, 0, 8, 4, p, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(t, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(t, 7, 3), RGB(100, 110, 120));
    // A pattern of the selected brush; drawing outside the surface is clipped.
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    HGDIOBJ old = SelectObject(t, brush);
    EXPECT_TRUE(PatBlt(t, 6, 2, 10, 10, PATCOPY));
    SelectObject(t, old);
    EXPECT_EQ(GetPixel(t, 7, 3), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(t, 5, 3), RGB(70, 80, 90));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
    SIZE extent{};
    EXPECT_TRUE(GetTextExtentPoint32W(t, u"Printer", 7, &extent));
    EXPECT_EQ(extent.cx, 7 * host::ui::kCharWidth);
    EXPECT_EQ(extent.cy, host::ui::kCharHeight);
    for (HDC dc : {p, m, t}) EXPECT_TRUE(DeleteDC(dc));
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(picture), static_cast<HGDIOBJ>(mask), static_cast<HGDIOBJ>(target),
                      static_cast<HGDIOBJ>(brush)})
        EXPECT_TRUE(DeleteObject(o));
    EXPECT_FALSE(DeleteObject(brush));
    // Bytes that are no bitmap.
    const unsigned char junk[] = "BM not a bitmap at all, just text of some length....................";
    EXPECT_EQ(host::ui::BitmapFromBytes(junk, sizeof junk), nullptr);
}

DWORD StreamFromString(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done) {
    auto* rest = reinterpret_cast<std::string*>(cookie);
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
    EXPECT_EQ(host::ui::RichEditRtf(edit), rtf);
    SendMessageW(edit, EM_SETOPTIONS, ECOOP_SET, ECO_AUTOVSCROLL);
    EXPECT_EQ(SendMessageW(edit, EM_SETOPTIONS, ECOOP_OR, ECO_SAVESEL), static_cast<LRESULT>(ECO_AUTOVSCROLL | ECO_SAVESEL));
    EXPECT_EQ(SendMessageW(edit, EM_GETOPTIONS, 0, 0), static_cast<LRESULT>(ECO_AUTOVSCROLL | ECO_SAVESEL));
    DestroyWindow(parent);
}

TEST_F(GdiTest, ChildRectanglesInScreenCoordinates) {
    HWND parent = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 100, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(0, u"Static", u"", WS_CHILD, 10, 20, 30, 40, parent, nullptr, nullptr, nullptr);
    RECT r{};
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 70);
    EXPECT_EQ(r.right, 140);
    EXPECT_EQ(r.bottom, 110);
    POINT pt{r.left, r.top};
    EXPECT_TRUE(ScreenToClient(parent, &pt));
    EXPECT_EQ(pt.x, 10);
    EXPECT_EQ(pt.y, 20);
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 40);
    DestroyWindow(parent);
}

// The test dialog (template 1900) with the Close item removed or its OK disabled.
class KeyDialog : public CDialog {
public:
    KeyDialog(bool removeClose, bool disableOk) : CDialog(1900), removeClose_(removeClose), disableOk_(disableOk) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (removeClose_) GetSystemMenu(FALSE)->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
        if (disableOk_) GetDlgItem(IDOK)->EnableWindow(FALSE);
        static_cast<CListBox*>(GetDlgItem(1906))->AddString(u"LPT1:");
        return TRUE;
    }
    bool removeClose_, disableOk_;
};

TEST_F(GdiTest, KeysAndCloseFromTheScript) {
    struct Row {
        const char* steps;
        bool removeClose, disableOk;
        INT_PTR result;
    } rows[] = {
        {"key ENTER", false, false, IDOK},
        {"key ESC", false, false, IDCANCEL},
        {"key ALT+F4", false, false, IDCANCEL},
        {"close", false, false, IDCANCEL},
        {"key ALT+F4\nkey ENTER", true, false, IDOK},  // Close is gone: Alt+F4 does nothing
        {"key ENTER\nkey ESC", false, true, IDCANCEL},   // a disabled default button takes no Enter
    };
    for (const Row& row : rows) {
        host::ui::UseScript(std::string("dialog 1900\n") + row.steps + "\n");
        KeyDialog dialog(row.removeClose, row.disableOk);
        EXPECT_EQ(dialog.DoModal(), row.result) << row.steps;
        EXPECT_TRUE(host::ui::UnusedSteps().empty()) << row.steps;
    }
    EXPECT_EQ(errors_, "");
    // The journal shows a list box's items.
    bool listed = false;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "dialog" && e.text.find("1906 ListBox \"\" items: \"LPT1:\"; no selection") != std::string::npos)
            listed = true;
    EXPECT_TRUE(listed);
}

}  // namespace
