// The printer browse dialog over the simulated network, the add-in warning
// list, the cable dialogs' texts, and the developer's page browser and
// message table, over their real templates and driven by UI scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/message_service.h"
#include "records/printer_object_list.h"
#include "tests/support/temp_machine.h"
#include "tests/wizard/page_probe.h"
#include "tests/wizard/ui_fixture.h"
#include "wizard/debug_tools.h"
#include "wizard/printer_browse_dialog.h"
#include "wizard/printer_setting_page.h"
#include "wizard/warning_list_dialog.h"
#include "wizard/wizard_ids.h"

namespace tool_dialogs_test {

using namespace wizardtest;
using namespace wizard;

// Loads a resource string by id, so expected texts come from the same resources the dialogs use
// and no wording is hardcoded.
std::u16string Text(UINT id) { return LoadText(id); }

// ---- the printer browse dialog --------------------------------------------------------------------

TEST(BrowseNames, WhatTheTreeShowsOfEachEntry) {
    // One case: the enumeration flags and raw name passed in, the text the tree should show, the
    // item type the flags should map to, and whether IsBrowsableProvider accepts the entry.
    struct Row {
        DWORD flags;
        const char16_t* name;
        const char16_t* shown;
        INT type;
        bool listed;
    };
    // As the rows show, a name with '!' is shown from after the '!' ("LanMan\\Net!Work" shows
    // "Work"), and a server loses its leading backslashes. A printer path shows only its share
    // name, two icon flags together map to the domain type, and zero flags give the hidden type.
    // The local and internet provider rows expect not to be listed.
    const Row rows[] = {
        {PRINTER_ENUM_ICON1, u"Microsoft Windows Network", u"Microsoft Windows Network", kBrowseProvider, true},
        {PRINTER_ENUM_ICON1, u"Local Print Providor", u"Local Print Providor", kBrowseProvider, false},
        {PRINTER_ENUM_ICON1, u"Internet Provider", u"Internet Provider", kBrowseProvider, false},
        {PRINTER_ENUM_ICON1, u"LanMan\\Net!Work", u"Work", kBrowseProvider, true},
        {PRINTER_ENUM_ICON2, u"Net!WORKGROUP", u"WORKGROUP", kBrowseDomain, true},
        {PRINTER_ENUM_ICON3, u"\\\\PRNSRV", u"PRNSRV", kBrowseServer, true},
        {PRINTER_ENUM_ICON8, u"\\\\PRNSRV\\laser", u"laser", kBrowsePrinter, true},
        {PRINTER_ENUM_ICON2 | PRINTER_ENUM_ICON3, u"D!x", u"x", kBrowseDomain, true},
        {0, u"odd", u"odd", kBrowseHidden, true},
    };
    for (const Row& row : rows) {
        // Labels any failure with the row's name, converted to UTF-8, so a mismatch points at its
        // case.
        SCOPED_TRACE(host::U8(row.name));
        EXPECT_EQ(BrowseItemTypeOf(row.flags), row.type);
        EXPECT_EQ(BrowseDisplayName(row.type, row.name), row.shown);
        EXPECT_EQ(IsBrowsableProvider(row.flags, row.name), row.listed);
    }
}

class ToolDialogs : public UiFixture {
public:
    // Quotes a UTF-16 text for a UI script line, because the script's expand and select commands
    // name tree items in quotes.
    static std::string Q(const std::u16string& text) { return Quoted(host::U8(text)); }
};

// The dialog with its tree's items (text, in tree order) kept when it ends.
class BrowseLook : public CPrinterBrowseDialogEx {
public:
    // With a null parent the dialog runs as its own modal window under the script.
    BrowseLook() : CPrinterBrowseDialogEx(nullptr) {}
    // The snapshot is taken before the base handler runs, so it records the tree and the OK state
    // as the user left them.
    void OnOkClicked() override {
        Snap();
        CPrinterBrowseDialogEx::OnOkClicked();
    }
    void OnCancel() override {
        Snap();
        CPrinterBrowseDialogEx::OnCancel();
    }
    // Walks the tree depth first. Each item gets one leading space per nesting level and is
    // followed directly by its children, so the expected vector reads as an indented outline.
    void Snap() {
        items.clear();
        // A std::function is used instead of a plain lambda because the walk calls itself for each
        // item's children.
        std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
            for (; item != nullptr; item = m_tree.GetNextSiblingItem(item)) {
                items.push_back(std::u16string(static_cast<size_t>(depth), u' ') + m_tree.GetItemText(item));
                walk(m_tree.GetChildItem(item), depth + 1);
            }
        };
        walk(m_tree.GetRootItem(), 0);
        okEnabled = GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;
    }
    std::vector<std::u16string> items;
    bool okEnabled = false;
};

TEST_F(ToolDialogs, BrowseASmallNetworkAndAcceptOnlyAPrinterThatOpens) {
    // Builds the simulated network: two servers in one workgroup, three printers on PRNSRV, and
    // injected open failures for two of them. Every tool call must exit with 0, and a failure
    // reports its subcommand.
    for (auto args : std::vector<std::vector<std::string>>{
             {"net", "server", "add", "PRNSRV", "--domain", "WORKGROUP"},
             {"net", "server", "add", "EMPTYSRV", "--domain", "WORKGROUP"},
             {"net", "share", "add", "PRNSRV", "laser", "--printer"},
             {"net", "share", "add", "PRNSRV", "far", "--printer"},
             {"net", "share", "add", "PRNSRV", "locked", "--printer"},
             {"spooler", "inject", "open", "\\\\PRNSRV\\far", "1707"},
             {"spooler", "inject", "open", "\\\\PRNSRV\\locked", "5"}})
        ASSERT_EQ(testsupport::MachineTool(args).exitCode, 0) << args[2];
    // Gives code 1707, the failure injected for "far", a verdict of -1. The message list expected
    // below reports 182 for that printer, not 1707.
    s.errorVerdicts[1707] = -1;
    // Expands PRNSRV twice, so its printers are refilled. It then expands the empty server,
    // selects both failing printers before "laser", and accepts.
    host::ui::UseScript("dialog 1001\n"
                        "expand 212 \"Microsoft Windows Network\"\n"
                        "expand 212 \"WORKGROUP\"\n"
                        "expand 212 \"PRNSRV\"\n"
                        "expand 212 \"PRNSRV\"\n"
                        "expand 212 \"EMPTYSRV\"\n"
                        "select 212 \"far\"\n"
                        "select 212 \"locked\"\n"
                        "select 212 \"laser\"\n"
                        "click IDOK\n");
    BrowseLook dialog;
    // Errors() is streamed in, so script or service errors show whenever DoModal does not return
    // IDOK.
    EXPECT_EQ(dialog.DoModal(), IDOK) << Errors();
    // Only the last selection, the printer that opened, is kept as the result.
    EXPECT_EQ(dialog.m_printerName, u"\\\\PRNSRV\\laser");
    EXPECT_TRUE(dialog.okEnabled);
    // Local and Internet providers never show; re-expanding replaced the server's printers.
    EXPECT_EQ(dialog.items, (std::vector<std::u16string>{Text(9), u" Microsoft Windows Network", u"  WORKGROUP",
                                                         u"   EMPTYSRV", u"   PRNSRV", u"    laser", u"    far",
                                                         u"    locked"}));
    // An empty server: 5; the unreachable printer: 182; the refusing one: 2 with its name.
    EXPECT_EQ(s.messages, (std::vector<DWORD>{5, 182, 2}));
    // The last message is the only one checked for an argument: the refusing printer's full path.
    EXPECT_EQ(s.messageArgs.back(), std::vector<std::string>{"\\\\PRNSRV\\locked"});

    // Selecting the root after a printer empties the choice and disables OK.
    host::ui::UseScript("dialog 1001\nexpand 212 \"Microsoft Windows Network\"\nexpand 212 \"WORKGROUP\"\n"
                        "expand 212 \"PRNSRV\"\nselect 212 \"laser\"\nselect 212 " + Q(Text(9)) + "\nclick IDCANCEL\n");
    BrowseLook again;
    EXPECT_EQ(again.DoModal(), IDCANCEL) << Errors();
    EXPECT_EQ(again.m_printerName, u"");
    EXPECT_FALSE(again.okEnabled);

    // Through the hook the installer operations call: the chosen name, 520 characters at most.
    host::ui::UseScript("dialog 1001\nexpand 212 \"Microsoft Windows Network\"\nexpand 212 \"WORKGROUP\"\n"
                        "expand 212 \"PRNSRV\"\nselect 212 \"laser\"\nclick IDOK\n");
    // The buffer starts non-empty, so the check below shows that RunPrinterBrowse wrote the chosen
    // name into it.
    WCHAR name[520] = {u'x'};
    EXPECT_EQ(RunPrinterBrowse(name), IDOK) << Errors();
    EXPECT_EQ(std::u16string(name), u"\\\\PRNSRV\\laser");
    EXPECT_EQ(Errors(), "");
}

// ---- the warning list and the cable texts --------------------------------------------------------

TEST(WarningLines, HeadersPerDriverAndOneLinePerProduct) {
    using W = CWizardServices::AddinWarning;
    // Texts as the resource module has them are not loaded here: the formats are empty, so
    // the lines are compared by count and order through their header/entry shape below.
    const std::vector<W> entries = {
        {u"Driver A", u"Stamp", u"1.0", 0}, {u"Driver A", u"Stamp", u"2.0", 0}, {u"Driver A", u"Hidden", u"1", 1},
        {u"Driver A", u"", u"3.0", 0},      {u"Driver B", u"Stamp", u"1.0", 0}, {u"Driver B", u"", u"", 0},
        {u"Driver B", u"Watermark", u"", 0}, {u"Driver C", u"Only", u"1", 1},
    };
    // Traced: entries flagged 1 are dropped ("Hidden", "Only"), and Driver A's second "Stamp" is
    // dropped because its product already appeared. Driver C has nothing left, so it gets no
    // header. That leaves two headers plus five lines, which is 7.
    EXPECT_EQ(WarningLines(entries).size(), 7u);
    // A driver whose only entry is flagged 1 gets no header, so the result is empty.
    EXPECT_TRUE(WarningLines({{u"D", u"P", u"1", 1}}).empty());
}

TEST_F(ToolDialogs, WarningListLinesOkAndClose) {
    s.addinWarnings = {
        {u"Driver A", u"Stamp", u"1.0", 0}, {u"Driver A", u"Stamp", u"2.0", 0}, {u"Driver A", u"Hidden", u"1", 1},
        {u"Driver A", u"", u"3.0", 0},      {u"Driver B", u"Stamp", u"1.0", 0}, {u"Driver B", u"", u"", 0},
        {u"Driver B", u"Watermark", u"", 0},
    };
    // Builds the expected lines with host::FormatW from the loaded format strings, so the
    // comparison follows whatever the resources contain.
    const auto line = [](const std::u16string& a, const std::u16string& b, const std::u16string& c) {
        return host::FormatW(Text(IDS_ADDIN_LINE).c_str(), a.c_str(), b.c_str(), c.c_str());
    };
    const auto header = [](const char16_t* driver) { return host::FormatW(Text(IDS_ADDIN_HEADER).c_str(), driver); };
    const std::u16string sep = Text(IDS_ADDIN_SEPARATOR);
    // An empty product with a version shows the no-name text. Empty product and empty version show
    // the unknown text with no separator or version. A named product with no version shows the
    // no-version text with no separator.
    const std::vector<std::u16string> expected = {
        header(u"Driver A"), line(u"Stamp", sep, u"1.0"),         line(Text(IDS_ADDIN_NO_NAME), sep, u"3.0"),
        header(u"Driver B"), line(u"Stamp", sep, u"1.0"),         line(Text(IDS_ADDIN_UNKNOWN), u"", u""),
        line(u"Watermark", u"", Text(IDS_ADDIN_NO_VERSION)),
    };
    EXPECT_EQ(WarningLines(s.addinWarnings), expected);

    std::vector<std::u16string> shown;
    int extent = 0;
    // Starts true and is set false inside the probe, so a probe that never runs fails the check.
    bool closeItem = true;
    // Preset to "0", so the check after the dialog shows that showing it set the value to "1".
    s.Set(u"ADDINEXIST", u"0");
    host::ui::UseScript("dialog 3002\nclick IDOK\n");
    // The probe callback reads the live dialog: its list lines, the list's horizontal extent, and
    // whether the system menu still has a close command.
    EXPECT_EQ(Probe<CWarningListDialogEx>([&](CDialog& d) {
                  auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_WARNING_LIST));
                  shown = ListItems(*list);
                  extent = list->GetHorizontalExtent();
                  CMenu* menu = d.GetSystemMenu(FALSE);
                  closeItem = false;
                  for (UINT i = 0; menu != nullptr && i < menu->GetMenuItemCount(); ++i)
                      closeItem = closeItem || menu->GetMenuItemID(static_cast<int>(i)) == SC_CLOSE;
              }).DoModal(),
              IDOK)
        << Errors();
    EXPECT_EQ(shown, expected);
    // An extent above a few pixels shows that the list was given a horizontal scroll width for its
    // lines.
    EXPECT_GT(extent, 4);
    EXPECT_FALSE(closeItem);
    EXPECT_EQ(s.Get(u"ADDINEXIST"), u"1");

    // The close request still cancels; the controller records the cancellation.
    host::ui::UseScript("dialog 3002\nclose\n");
    // Run through the controller, a close request still returns nonzero and marks the run as
    // cancelled.
    EXPECT_NE(ui.ShowWarningListDialog(), 0u);
    EXPECT_EQ(ui.GetCancelled(), 1);
    // A file that cannot be read lists nothing.
    s.addinsReadable = false;
    host::ui::UseScript("dialog 3002\nclick IDOK\n");
    // Preset so that the empty check proves the list was read, and not just left untouched.
    shown = {u"x"};
    Probe<CWarningListDialogEx>([&](CDialog& d) {
        shown = ListItems(*static_cast<CListBox*>(d.GetDlgItem(IDC_WARNING_LIST)));
    }).DoModal();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Errors(), "");
}

// ---- the message table ---------------------------------------------------------------------------

TEST(MessageTableText, ControlCharactersShownAsEscapes) {
    // CR, LF and tab each become a two-character backslash escape. Other text, including % format
    // markers, passes through unchanged.
    EXPECT_EQ(EscapeControlCharacters(u"a\r\nb\tc"), u"a\\r\\nb\\tc");
    EXPECT_EQ(EscapeControlCharacters(u"plain %s"), u"plain %s");
}

TEST_F(ToolDialogs, MessageTableListsByNameAndShowsThePreview) {
    CMessageServiceEx messages;
    // The dialog reaches the message service through the fixture state, so the test can observe
    // its preview flag.
    s.messageService = &messages;
    std::vector<std::u16string> names;
    std::u16string textOf53;
    // Activates the row with that message name, answers NO to the box containing "uses the
    // driver", then closes with OK.
    host::ui::UseScript("dialog 3003\nactivate 3000 \"IDS_MSG_PRINTER_SETTING_DRIVER\"\nbox \"uses the driver\" NO\nclick IDOK\n");
    {
        Probe<CMessageTableDialogEx> dialog([&](CDialog& d) {
            auto* list = static_cast<CListCtrl*>(d.GetDlgItem(IDC_MESSAGE_LIST));
            for (int i = 0; i < list->GetItemCount(); ++i) {
                names.push_back(list->GetItemText(i, 0));
                // Each row's item data holds the message id. For id 53, the second column holds
                // the text shown, which is compared after the dialog closes.
                if (list->GetItemData(i) == 53) textOf53 = list->GetItemText(i, 1);
            }
            // The preview flag is 1 while the dialog is open. The check after the scope shows it
            // returns to 0 once the dialog is destroyed.
            EXPECT_EQ(messages.GetPreview(), 1u);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK) << Errors();
    }
    EXPECT_EQ(messages.GetPreview(), 0u);
    ASSERT_GT(names.size(), 50u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // No row is listed under the name IDS_END.
    EXPECT_EQ(std::count(names.begin(), names.end(), u"IDS_END"), 0);
    EXPECT_EQ(textOf53, EscapeControlCharacters(Text(53)));
    EXPECT_EQ(Errors(), "");
}

// ---- the page browser --------------------------------------------------------------------------

class Browser : public CPageBrowserDlgEx {
public:
    Browser() : CPageBrowserDlgEx(nullptr) {}
    // Wraps ShowPage to record, for each switch: the page id shown, and whether the previous page
    // object was replaced. It also records whether the page sits beside the browser, whether a
    // Next click leaves the page open, and the browser's dialog list.
    void ShowPage(INT pageId) override {
        CDialog* before = m_currentPage;
        CPageBrowserDlgEx::ShowPage(pageId);
        // earlierGone stays true only if every switch produces a different page object from the
        // one before.
        if (before != nullptr) earlierGone = earlierGone && before != m_currentPage;
        pages.push_back(m_currentPage != nullptr ? static_cast<CWizardPage*>(m_currentPage)->PageId() : 0);
        if (auto* page = m_currentPage) {
            RECT mine{}, its{};
            GetWindowRect(&mine);
            page->GetWindowRect(&its);
            // "Beside" means the page's left edge is one pixel right of the browser's right edge,
            // with the same top.
            besides = besides && its.left == mine.right + 1 && its.top == mine.top;
            // Next does nothing while the browser shows the page.
            page->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
            nextInert = nextInert && page->m_hWnd != nullptr;
            dialogs.clear();
            for (int i = 0; i < m_dialogs.GetCount(); ++i) {
                std::u16string t;
                m_dialogs.GetText(i, t);
                dialogs.push_back(t);
            }
        }
    }
    // After the base creates a child, records whether the port list was parented to the current
    // page. When a busy dialog exists, it also records whether that page was disabled.
    void CreateChildDialog(INT key) override {
        CPageBrowserDlgEx::CreateChildDialog(key);
        if (key == IDD_PORT_LIST && m_childDialog != nullptr)
            portListOverPage = m_currentPage != nullptr && ::GetParent(m_childDialog->m_hWnd) == m_currentPage->m_hWnd;
        if (m_busyDialog != nullptr) pageDisabledByBusy = m_currentPage != nullptr && !m_currentPage->IsWindowEnabled();
    }
    std::vector<INT> pages;
    std::vector<std::u16string> dialogs;
    bool earlierGone = true, besides = true, nextInert = true, pageDisabledByBusy = false;
    bool portListOverPage = false;
};

TEST_F(ToolDialogs, PageBrowserShowsOnePageBesidesItWithSampleRecords) {
    CPrinterObjectListEx list;
    // A real printer object list is opened, and must return 0, before being handed to the state as
    // sample records.
    ASSERT_EQ(list.OpenPrinterObjectList(), 0u);
    s.printerList = &list;
    s.models = {u"Ordal LP 1200 PCL6", u"Ordal LP 1200 PCL5e"};
    // Selects the settings page, the drivers page, then settings again from list 3023. It then
    // opens the port list and busy dialogs from list 3024, and cancels.
    host::ui::UseScript("dialog 3006\n"
                        "select 3023 \"1008 Printer settings\"\n"
                        "select 3023 \"1005 Printer drivers\"\n"
                        "select 3023 \"1008 Printer settings\"\n"
                        "select 3024 \"Port list\"\n"
                        "select 3024 \"Busy\"\n"
                        "click IDCANCEL\n");
    INT browserModeInside = 0;
    {
        Browser browser;
        // Read after the browser is constructed but before it runs: 1 inside, and 0 again once the
        // browser is destroyed.
        browserModeInside = ui.GetBrowserMode();
        EXPECT_EQ(browser.DoModal(), IDCANCEL) << Errors();
        // Each selection shows a page, including the repeat of the settings page, so three ids are
        // recorded.
        EXPECT_EQ(browser.pages, (std::vector<INT>{kPagePrinterSetting, kPageDriverSelect, kPagePrinterSetting}));
        EXPECT_TRUE(browser.earlierGone);
        EXPECT_TRUE(browser.besides);
        EXPECT_TRUE(browser.nextInert);
        EXPECT_EQ(browser.dialogs,
                  (std::vector<std::u16string>{u"Port list", u"Additional drivers", u"Printer browse", u"Busy"}));
        EXPECT_TRUE(browser.pageDisabledByBusy);
        EXPECT_TRUE(browser.portListOverPage);
        // Browsing pages records no wizard steps.
        EXPECT_TRUE(s.steps.empty());
    }
    EXPECT_EQ(browserModeInside, 1);
    EXPECT_EQ(ui.GetBrowserMode(), 0);
    // Closing empties both lists again; the sample properties stay.
    EXPECT_EQ(list.GetInstallCount(), 0);
    EXPECT_EQ(list.GetExistingCount(), 0);
    EXPECT_EQ(s.Get(u"PortSelectCount"), u"1");
    EXPECT_EQ(s.Get(u"InstallPrinterCount"), u"1");
    EXPECT_EQ(s.selectedEntries, std::vector<INT>{1});
    EXPECT_EQ(Errors(), "");
}

}  // namespace tool_dialogs_test
