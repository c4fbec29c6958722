// The pages of the start and the end of the walk over the real templates and
// framework, driven by UI scripts: the frame they share (header band, icon,
// title, Close, Back, end codes, keys, browser mode), the welcome texts, the
// licence from its RTF file, the ready page's summary, the completion page's
// restart question, and the progress dialog's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/base/handles.h"
#include "host/fs/files.h"
#include "host/ui/dialog_font.h"
#include "host/ui/wingdi.h"
#include "tests/wizard/page_probe.h"
#include "tests/wizard/ui_fixture.h"
#include "wizard/end_pages.h"
#include "wizard/progress_dialog.h"
#include "wizard/welcome_pages.h"

namespace pages_test {

using namespace wizardtest;

// What the frame shows of a page.
struct Frame {
    // band is the header frame control's rectangle in the page's client coordinates; header is the
    // bitmap control's window rectangle converted to the same coordinates.
    RECT band{}, header{};
    // Pixels sampled from the header window's painting; both stay 0 when the captured image is too
    // small to hold the band's corners.
    COLORREF topLeft = 0, bottomRight = 0;
    HICON smallIcon = nullptr, bigIcon = nullptr;
    std::u16string title;
    // True when the system menu lists SC_CLOSE.
    bool closeItem = false;
    // Whether the Back button (3002) is visible.
    bool back = false;
    // The colours the control named by whiteId was painted with.
    host::ui::ControlColors white;
};

// Fixture that shows single pages modally under a UI script and reads back what they show. It also
// reads the action log in s.log.
class Pages : public UiFixture {
public:
    // The script must be installed before DoModal, because it drives the dialog from the moment it
    // appears. atShow runs once through Probe's posted message, after the page is shown and before
    // the script's steps. The return value is the page's end code.
    template <class Page>
    INT_PTR Show(const std::string& script, std::function<void(CDialog&)> atShow = {}) {
        host::ui::UseScript(script);
        Probe<Page> page(std::move(atShow));
        return page.DoModal();
    }

    // Reads the frame of a page that is already shown and painted. The caller passes the ids of
    // the bitmap control, the header frame and one white text control.
    Frame FrameOf(CDialog& page, int headerId, int frameId, int whiteId) {
        Frame f;
        ui.GetChildRect(&page, page.GetDlgItem(frameId), &f.band);
        CWnd* header = page.GetDlgItem(headerId);
        header->GetWindowRect(&f.header);
        page.ScreenToClient(&f.header);
        const host::ui::Pixels pixels = host::ui::WindowPixels(header->m_hWnd);
        // Samples only when the captured image reaches the band's right edge and its last header
        // row. With a band bottom of 60, the header ends at 59, so the bottom-right sample is row
        // 58, the header's last row.
        if (pixels.width >= f.band.right && pixels.height >= f.band.bottom - 1 && f.band.bottom > 1) {
            f.topLeft = pixels.At(0, 0);
            f.bottomRight = pixels.At(f.band.right - 1, f.band.bottom - 2);
        }
        f.smallIcon = page.GetIcon(FALSE);
        f.bigIcon = page.GetIcon(TRUE);
        page.GetWindowText(f.title);
        const auto items = host::ui::SystemMenuItems(page.m_hWnd);
        // closeItem is true only if SC_CLOSE is among the system menu's items.
        f.closeItem = std::find(items.begin(), items.end(), SC_CLOSE) != items.end();
        f.back = Visible(page, 3002);
        // Dereferences the control directly, so whiteId must exist on the page.
        f.white = host::ui::ColorsOf(page.GetDlgItem(whiteId)->m_hWnd);
        return f;
    }

    // The first and the last pixel of a header bitmap of the module.
    std::pair<COLORREF, COLORREF> Corners(UINT bitmapId) {
        // The bitmap is selected into a memory DC so GetPixel can read it, and its size comes from
        // GetObjectW. The old object is selected back before the DC and bitmap are deleted,
        // because a bitmap still selected into a DC cannot be deleted.
        HBITMAP bitmap = LoadBitmapW(module_, MAKEINTRESOURCEW(bitmapId));
        BITMAP size{};
        GetObjectW(bitmap, sizeof size, &size);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        std::pair<COLORREF, COLORREF> corners{GetPixel(dc, 0, 0), GetPixel(dc, size.bmWidth - 1, size.bmHeight - 1)};
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
        return corners;
    }

    // Counts log lines that start with "Action start "; rfind with position 0 only matches at the
    // start of the line.
    int ActionsStarted() const {
        return static_cast<int>(std::count_if(s.log.begin(), s.log.end(), [](const std::string& line) {
            return line.rfind("Action start ", 0) == 0;
        }));
    }
    // Needs the whole line, including the trailing period, so "Action start BtnCancel." is found
    // for "BtnCancel" but a longer action name with the same prefix is not.
    bool Started(const std::string& action) const {
        return std::find(s.log.begin(), s.log.end(), "Action start " + action + ".") != s.log.end();
    }
};

// ---- the frame ----------------------------------------------------------------------------------------

TEST_F(Pages, FrameOfEveryPage) {
    // Per page: how to show it; the template the script expects; the ids of the bitmap, frame and
    // white text controls; the header bitmap resource; whether Close and Back are expected; the
    // script step that ends the page and the code it ends with.
    struct Row {
        const char* name;
        std::function<INT_PTR(Pages&, const std::string&, std::function<void(CDialog&)>)> show;
        int templateId, headerId, frameId;
        UINT bitmap;
        int whiteId;
        bool closeItem, back;
        const char* endStep;
        INT_PTR endCode;
    };
    const Row rows[] = {
        {"welcome", [](Pages& t, auto sc, auto f) { return t.Show<CWelcomePageEx>(sc, f); }, 3044, 3012, 3013, 3036,
         3014, true, false, "click IDOK", 3000},
        {"licence", [](Pages& t, auto sc, auto f) { return t.Show<CLicensePageEx>(sc, f); }, 3045, 3014, 3015, 3035,
         3007, true, true, "click IDOK", 3000},
        {"ready", [](Pages& t, auto sc, auto f) { return t.Show<CReadyToInstallPageEx>(sc, f); }, 3048, 3014, 3015,
         3035, 3007, true, true, "click 3032", 3000},
        {"completion", [](Pages& t, auto sc, auto f) { return t.Show<CInstallCompletePageEx>(sc, f); }, 3050, 3012,
         3013, 3036, 3014, false, false, "click 3009", 3009},
        {"interruption", [](Pages& t, auto sc, auto f) { return t.Show<CSetupInterruptedPageEx>(sc, f); }, 3047, 3012,
         3013, 3036, 3014, false, false, "click 3009", 3009},
    };
    // Icon 4000 of the module; both the small and the big icon of every page must be this handle.
    const HICON icon = LoadIconW(module_, MAKEINTRESOURCEW(4000));
    ASSERT_NE(icon, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Frame f;
        // For the welcome row this is "dialog 3044\nclick IDOK\n".
        const std::string script = "dialog " + std::to_string(row.templateId) + "\n" + row.endStep + "\n";
        // The frame is read while the page is up, before the script's last step ends it.
        const INT_PTR code = row.show(*this, script, [&](CDialog& page) {
            f = FrameOf(page, row.headerId, row.frameId, row.whiteId);
        });
        EXPECT_EQ(code, row.endCode) << Errors();
        // The band reaches from the top of the page to its header frame; the
        // bitmap control covers it, one pixel less high.
        EXPECT_EQ(f.band.left, 0);
        EXPECT_EQ(f.band.top, 0);
        EXPECT_GT(f.band.right, 0);
        EXPECT_GT(f.band.bottom, 1);
        EXPECT_EQ(f.header.left, 0);
        EXPECT_EQ(f.header.top, 0);
        EXPECT_EQ(f.header.right, f.band.right);
        // The bitmap control stops one pixel above the band's bottom, which is why FrameOf reads
        // its last row at band.bottom - 2.
        EXPECT_EQ(f.header.bottom, f.band.bottom - 1);
        const auto corners = Corners(row.bitmap);
        EXPECT_EQ(f.topLeft, corners.first);
        EXPECT_EQ(f.bottomRight, corners.second);
        EXPECT_EQ(f.smallIcon, icon);
        EXPECT_EQ(f.bigIcon, icon);
        EXPECT_EQ(f.title, u"Ordal P-100 Setup");
        EXPECT_EQ(f.closeItem, row.closeItem);
        EXPECT_EQ(f.back, row.back);
        // White texts: a white brush, a transparent background and black text.
        EXPECT_TRUE(f.white.painted);
        EXPECT_TRUE(f.white.brush);
        EXPECT_EQ(f.white.background, RGB(255, 255, 255));
        EXPECT_EQ(f.white.text, RGB(0, 0, 0));
        EXPECT_EQ(f.white.bkMode, TRANSPARENT);
        // Every step of the script must have been used, so a row cannot pass by ending early.
        EXPECT_TRUE(host::ui::UnusedSteps().empty());
    }
    EXPECT_EQ(Errors(), "");
}

// Each row sends keys or a close request through the script and checks the end code and that
// exactly one action ran.
TEST_F(Pages, KeysAndTheWindowsCloseRequest) {
    struct Row {
        const char* name;
        std::function<INT_PTR(Pages&, const std::string&, std::function<void(CDialog&)>)> show;
        int templateId;
        const char* steps;
        bool disableDefault;
        INT_PTR endCode;
        const char* action;  // the one action the keys ran
    };
    auto welcome = [](Pages& t, auto sc, auto f) { return t.Show<CWelcomePageEx>(sc, f); };
    auto licence = [](Pages& t, auto sc, auto f) { return t.Show<CLicensePageEx>(sc, f); };
    auto ready = [](Pages& t, auto sc, auto f) { return t.Show<CReadyToInstallPageEx>(sc, f); };
    auto completion = [](Pages& t, auto sc, auto f) { return t.Show<CInstallCompletePageEx>(sc, f); };
    auto interruption = [](Pages& t, auto sc, auto f) { return t.Show<CSetupInterruptedPageEx>(sc, f); };
    const Row rows[] = {
        {"welcome Enter", welcome, 3044, "key ENTER", false, 3000, "BtnInstallWelcomeNext"},
        {"licence Enter", licence, 3045, "key ENTER", false, 3000, "BtnLicenseAgreementNext"},
        {"licence Enter on a disabled Next", licence, 3045, "key ENTER\nkey ESC", true, IDCANCEL, "BtnCancel"},
        {"licence Alt+F4", licence, 3045, "key ALT+F4", false, IDCANCEL, "BtnCancel"},
        {"ready Enter presses Start", ready, 3048, "key ENTER", false, 3000, "BtnRedyToInstallStart"},
        {"completion Esc, Alt+F4, Enter", completion, 3050, "key ESC\nkey ALT+F4\nkey ENTER", false, 3009,
         "BtnInstallCompleteExit"},
        {"completion close", completion, 3050, "key ESC\nclose", false, 3009, "BtnInstallCompleteExit"},
        {"interruption Esc, Alt+F4, close", interruption, 3047, "key ESC\nkey ALT+F4\nclose", false, 3009,
         "BtnSetupInterruptedExit"},
        {"interruption Enter", interruption, 3047, "key ENTER", false, 3009, "BtnSetupInterruptedExit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The log is cleared per row, so ActionsStarted counts only this row's actions.
        s.log.clear();
        const std::string script = "dialog " + std::to_string(row.templateId) + "\n" + row.steps + "\n";
        const INT_PTR code = row.show(*this, script, [&](CDialog& page) {
            // With Next disabled before the script runs, Enter must start nothing, which leaves
            // Esc's BtnCancel as the only action.
            if (row.disableDefault) page.GetDlgItem(IDOK)->EnableWindow(FALSE);
        });
        EXPECT_EQ(code, row.endCode) << Errors();
        // Several keys in one row still start exactly one action. For the completion row with Esc,
        // Alt+F4 and Enter, only BtnInstallCompleteExit is in the log.
        EXPECT_EQ(ActionsStarted(), 1);
        EXPECT_TRUE(Started(row.action));
        EXPECT_TRUE(host::ui::UnusedSteps().empty());
    }
    EXPECT_EQ(Errors(), "");
}

// The script only opens the page; all clicks are sent from atShow. SendMessage handles them before
// it returns, so the count taken afterwards covers them all.
TEST_F(Pages, InTheBrowserTheButtonsDoNothing) {
    struct Row {
        const char* name;
        std::function<INT_PTR(Pages&, const std::string&, std::function<void(CDialog&)>)> show;
        int templateId;
    } rows[] = {
        {"licence", [](Pages& t, auto sc, auto f) { return t.Show<CLicensePageEx>(sc, f); }, 3045},
        {"ready", [](Pages& t, auto sc, auto f) { return t.Show<CReadyToInstallPageEx>(sc, f); }, 3048},
        {"completion", [](Pages& t, auto sc, auto f) { return t.Show<CInstallCompletePageEx>(sc, f); }, 3050},
        {"interruption", [](Pages& t, auto sc, auto f) { return t.Show<CSetupInterruptedPageEx>(sc, f); }, 3047},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s.log.clear();
        int actions = -1;
        const INT_PTR code = row.show(*this, "dialog " + std::to_string(row.templateId) + "\n", [&](CDialog& page) {
            ui.SetBrowserMode(1);
            // Sends every button id the pages use, then WM_CLOSE, while browser mode is 1.
            for (int id : {IDOK, 3002, 3032, 3009, IDCANCEL}) page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED));
            page.SendMessage(WM_CLOSE);
            actions = ActionsStarted();
            // Browser mode is reset before the page ends, so later rows and tests start with it
            // off.
            ui.SetBrowserMode(0);
            // The unusual code -5 shows that none of the buttons or WM_CLOSE ended the page, since
            // any of them would have ended it with another code first.
            page.EndDialog(-5);
        });
        EXPECT_EQ(code, -5);
        EXPECT_EQ(actions, 0);
    }
    EXPECT_EQ(Errors(), "");
}

TEST_F(Pages, ProgressDialogFrame) {
    ClockForTheProgressThread();
    // The progress dialog's template is marked ignore, so the script runs no steps on it.
    host::ui::UseScript("ignore dialog 3049\n");
    // Set before the dialog is created so it starts from this installation type.
    s.Set(u"INSTALLATION_SELECT", u"2");
    // Opened modeless through ui under id 1010; the test checks it is ready before reading
    // anything.
    auto* dialog = static_cast<CProgressDialogEx*>(ui.BeginModelessDialog(1010));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsReady());
    // Painting the tree first gives FrameOf pixels to sample.
    host::ui::PaintWindowTree(dialog->m_hWnd);
    const Frame f = FrameOf(*dialog, 3014, 3015, 3007);
    EXPECT_EQ(f.header.right, f.band.right);
    EXPECT_EQ(f.header.bottom, f.band.bottom - 1);
    EXPECT_EQ(f.topLeft, Corners(3035).first);
    EXPECT_EQ(f.smallIcon, LoadIconW(module_, MAKEINTRESOURCEW(4000)));
    EXPECT_EQ(f.title, u"Ordal P-100 Setup");
    EXPECT_FALSE(f.closeItem);
    EXPECT_EQ(TextOf(*dialog, 3012), u"Installing the PS printer software...");
    // Esc, Enter and Alt+F4 are refused.
    for (auto [message, key] : {std::pair{WM_KEYDOWN, VK_ESCAPE}, {WM_KEYDOWN, VK_RETURN}, {WM_SYSKEYDOWN, VK_F4}}) {
        MSG msg{};
        msg.hwnd = dialog->m_hWnd;
        msg.message = message;
        msg.wParam = key;
        EXPECT_TRUE(dialog->PreTranslateMessage(&msg)) << key;
    }
    // The dialog is ended through the same id it was begun with, and the call must return 0.
    EXPECT_EQ(ui.EndModelessDialog(1010, dialog), 0u);
    EXPECT_EQ(Errors(), "");
}

// ---- welcome and licence ---------------------------------------------------------------------------------

TEST_F(Pages, WelcomeTextsReadmeAndDebugButtons) {
    // The third row uses lowercase "on" for both switches and expects neither the readme nor the
    // debug controls, so only the exact value "ON" turns them on.
    struct Row {
        const char16_t* dispReadme;
        const char16_t* debugMsg;
        const char16_t* third;
        bool readme, debug;
    } rows[] = {
        {u"ON", u"OFF", u"To read about this driver first, click Readme. Click Next to continue.", true, false},
        {u"OFF", u"ON", u"Click Next to continue.", false, true},
        {u"on", u"on", u"Click Next to continue.", false, false},
    };
    // The PDL value is quoted into the welcome texts, as the expected first and second lines show.
    s.Set(u"PDL", u"PCL6");
    for (const Row& row : rows) {
        s.Set(u"DispReadme", row.dispReadme);
        s.Set(u"DEBUGMSG", row.debugMsg);
        s.log.clear();
        std::u16string first, second, third;
        bool readme = false, readmeEnabled = false, debug = false, debugDialog = false;
        // Readme (3017) is clicked only when the row expects it. The page must stay open
        // afterwards, so IDOK still ends it with 3000.
        const std::string script = row.readme ? "dialog 3044\nclick 3017\nclick IDOK\n" : "dialog 3044\nclick IDOK\n";
        const INT_PTR code = Show<CWelcomePageEx>(script, [&](CDialog& page) {
            first = TextOf(page, 3014);
            second = TextOf(page, 3015);
            third = TextOf(page, 3033);
            readme = Visible(page, 3017);
            readmeEnabled = Enabled(page, 3017);
            debug = Visible(page, 3055);
            debugDialog = Visible(page, 3027);
        });
        // The trace is set after Show, so it labels only the expectations that follow.
        SCOPED_TRACE(host::U8(row.dispReadme) + " " + host::U8(row.debugMsg));
        EXPECT_EQ(code, 3000) << Errors();
        EXPECT_EQ(first, u"Welcome to the setup of the PCL6 printer driver");
        EXPECT_NE(second.find(u"Ordal PCL6 printer driver"), std::u16string::npos);
        EXPECT_EQ(third, row.third);
        EXPECT_EQ(readme, row.readme);
        EXPECT_EQ(readmeEnabled, row.readme);
        EXPECT_EQ(debug, row.debug);
        EXPECT_EQ(debugDialog, row.debug);
        // The readme opens and the page stays.
        EXPECT_EQ(Started("BtnInstallWelcomeReadme"), row.readme);
        EXPECT_TRUE(Started("BtnInstallWelcomeNext"));
    }
    EXPECT_EQ(Errors(), "");
}

// The RTF has a bold group, a \'e9 escape, a \tab and two \par. The expected text shows them as
// plain text, é, a tab character and \r\n line ends.
TEST_F(Pages, LicenceFromItsRtfFile) {
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\n"
        "\\f0\\fs20 {\\b Licence} for the caf\\'e9\\par\n"
        "Second\\tab line.\\par\n}";
    std::filesystem::create_directories(M().Linux("C:\\Lic"));
    testsupport::WriteFile(M().Linux("C:\\Lic\\EULA.RTF"), rtf);
    testsupport::WriteFile(M().Linux("C:\\Lic\\Held.rtf"), rtf);
    // Opened with share mode 0, so the page cannot open Held.rtf while this handle is held.
    HANDLE held = CreateFileW(u"C:\\Lic\\Held.rtf", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    struct Row {
        const char16_t* path;
        const char16_t* text;
    } rows[] = {
        {u"C:\\Lic\\EULA.RTF", u"Licence for the caf\u00e9\r\nSecond\tline.\r\n"},
        {u"", u""},
        {u"C:\\Lic\\Missing.rtf", u""},
        {u"C:\\Lic\\Held.rtf", u""},  // open elsewhere without sharing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(host::U8(row.path));
        s.Set(u"EULAPATH", row.path);
        s.log.clear();
        std::u16string text;
        LRESULT options = 0;
        const INT_PTR code = Show<CLicensePageEx>("dialog 3045\nclick IDOK\n", [&](CDialog& page) {
            text = TextOf(page, 3013);
            options = page.SendDlgItemMessage(3013, EM_GETOPTIONS);
        });
        EXPECT_EQ(code, 3000) << Errors();
        EXPECT_EQ(text, row.text);
        // The licence control must keep ECO_SAVESEL in its options.
        EXPECT_TRUE(options & ECO_SAVESEL);
        EXPECT_TRUE(Started("BtnLicenseAgreementNext"));
    }
    // Closed only after all rows, so the Held.rtf row really meets a file it cannot open.
    CloseHandle(held);
    // As the first page of the walk it has no Back button.
    s.firstPage = 1002;
    bool back = true, backEnabled = true;
    Show<CLicensePageEx>("dialog 3045\nclick IDOK\n", [&](CDialog& page) {
        back = Visible(page, 3002);
        backEnabled = Enabled(page, 3002);
    });
    EXPECT_FALSE(back);
    EXPECT_FALSE(backEnabled);
    EXPECT_EQ(Errors(), "");
}

// ---- ready ----------------------------------------------------------------------------------------------

TEST_F(Pages, ReadySummaryScrollsToItsWidestLineAndStartHasTheFocus) {
    // The second line is the widest and so sets the list's horizontal extent.
    s.summaryLines = {u"Printer driver: Ordal LP 1200 PCL6",
                      u"Printer: Ordal LP 1200 PCL6 on IP_192.168.10.20, shared as LP1200 for the whole office"};
    int extent = 0;
    std::vector<std::u16string> lines;
    HWND focus = nullptr, start = nullptr;
    bool back = false;
    // The Back button is clicked by its caption. The end code is 3002, Back's own id.
    INT_PTR code = Show<CReadyToInstallPageEx>("dialog 3048\nclick \"< &Back\"\n", [&](CDialog& page) {
        auto* list = static_cast<CListBox*>(page.GetDlgItem(3073));
        extent = list->GetHorizontalExtent();
        for (int i = 0; i < list->GetCount(); ++i) {
            std::u16string line;
            list->GetText(i, line);
            lines.push_back(line);
        }
        focus = ::GetFocus();
        start = page.GetDlgItem(3032)->m_hWnd;
        back = Visible(page, 3002);
    });
    EXPECT_EQ(code, 3002) << Errors();
    EXPECT_EQ(lines, s.summaryLines);
    // The extent is the widest line's text width plus 4.
    EXPECT_EQ(extent, host::ui::TextWidth(s.summaryLines[1]) + 4);
    // Start (3032) must have the focus when the page is shown.
    EXPECT_EQ(focus, start);
    EXPECT_TRUE(back);
    EXPECT_TRUE(Started("BtnRedyToInstallBack"));
    // A resumed run begins at this page: no Back.
    s.firstPage = 1009;
    Show<CReadyToInstallPageEx>("dialog 3048\nclick 3032\n", [&](CDialog& page) {
        back = Visible(page, 3002) || Enabled(page, 3002);
    });
    EXPECT_FALSE(back);
    EXPECT_EQ(Errors(), "");
}

// ---- completion ------------------------------------------------------------------------------------------

TEST_F(Pages, CompletionRestartQuestion) {
    // answer is the reply the services give to message 1500, and 0 means the message must never be
    // shown. rebootAfter is the RebootYesNo value expected once Exit has run.
    struct Row {
        const char16_t *pdlType, *psPclReboot, *reboot, *addinExist;
        const char* steps;  // before Exit
        int answer;         // to 1500 (0: not asked)
        bool checked;       // when the page opens
        const char16_t* exitText;
        bool addin;
        // With PCL and ON, the box starts checked, Exit reads &Restart and RebootYesNo becomes Yes
        // without a question. With PCL, OFF and "YES", the question is asked and answered IDYES,
        // which gives Yes. Unchecking the box before Exit asks the question, and IDNO then gives
        // No.
        const char16_t* rebootAfter;
    } rows[] = {
        {u"PCL", u"ON", u"No", u"0", "", 0, true, u"&Restart", false, u"Yes"},
        {u"PS", u"ON", u"", u"2", "", 0, true, u"&Restart", true, u"Yes"},
        {u"MERA4", u"ON", u"No", u"1", "", 0, false, u"&Finish", false, u"No"},
        {u"PCL", u"OFF", u"yes", u"0", "", IDNO, false, u"&Finish", false, u"No"},
        {u"PCL", u"OFF", u"YES", u"0", "", IDYES, false, u"&Finish", false, u"Yes"},
        {u"PCL", u"ON", u"", u"0", "uncheck 3016\n", IDNO, true, u"&Restart", false, u"No"},
        {u"PS", u"OFF", u"No", u"0", "check 3016\n", 0, false, u"&Finish", false, u"Yes"},
    };
    s.Set(u"PDL", u"PCL6");
    for (const Row& row : rows) {
        SCOPED_TRACE(host::U8(row.pdlType) + " " + host::U8(row.psPclReboot) + " " + host::U8(row.reboot) + " " + row.steps);
        s.Set(u"PDL_TYPE", row.pdlType);
        s.Set(u"PSPCLREBOOT", row.psPclReboot);
        s.Set(u"RebootYesNo", row.reboot);
        s.Set(u"ADDINEXIST", row.addinExist);
        s.messages.clear();
        // Replies are given per message id; messages records every id shown.
        s.answers = {{1500, row.answer}};
        s.log.clear();
        bool checked = false, addin = false, second = false;
        std::u16string exitText, first;
        const INT_PTR code = Show<CInstallCompletePageEx>(
            std::string("dialog 3050\n") + row.steps + "click 3009\n", [&](CDialog& page) {
                checked = page.IsDlgButtonChecked(3016) == BST_CHECKED;
                exitText = TextOf(page, 3009);
                addin = Visible(page, 3075);
                second = Visible(page, 3015);
                first = TextOf(page, 3014);
            });
        EXPECT_EQ(code, 3009) << Errors();
        EXPECT_EQ(checked, row.checked);
        EXPECT_EQ(exitText, row.exitText);
        // The second text (3015) is visible exactly when the restart box starts unchecked.
        EXPECT_EQ(second, !row.checked);
        EXPECT_EQ(addin, row.addin);
        EXPECT_EQ(first, u"The PCL6 printer driver has been installed.");
        // Message 1500 must appear once when the row gives an answer and never otherwise.
        EXPECT_EQ(s.messages, row.answer ? std::vector<DWORD>{1500} : std::vector<DWORD>{});
        EXPECT_EQ(s.Get(u"RebootYesNo"), row.rebootAfter);
        EXPECT_TRUE(Started("BtnInstallCompleteExit"));
    }
    EXPECT_EQ(Errors(), "");
}

}  // namespace pages_test
