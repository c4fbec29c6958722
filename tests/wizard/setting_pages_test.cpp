// The printer settings page and its port list and additional drivers dialogs
// over their real templates and the simulated spooler, driven by UI scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/predicates.h"
#include "host/spooler/winspool.h"
#include "records/printer_object_list.h"
#include "tests/support/temp_machine.h"
#include "tests/wizard/page_probe.h"
#include "tests/wizard/ui_fixture.h"
#include "wizard/port_dialogs.h"
#include "wizard/printer_setting_page.h"
#include "wizard/wizard_ids.h"

namespace setting_pages_test {

using namespace wizardtest;
using namespace wizard;

std::u16string Text(UINT id) { return LoadText(id); }

std::string Q(const std::string& text) { return Quoted(text); }

// Returns the combo box's item texts in index order.
std::vector<std::u16string> ComboItems(CDialog& page, int id) {
    auto* box = static_cast<CComboBox*>(page.GetDlgItem(id));
    std::vector<std::u16string> out;
    for (int i = 0; i < box->GetCount(); ++i) {
        std::u16string text;
        box->GetLBText(i, text);
        out.push_back(text);
    }
    return out;
}

// Returns an empty string when nothing is selected, because GetCurSel then returns a negative
// value.
std::u16string ComboSelection(CDialog& page, int id) {
    auto* box = static_cast<CComboBox*>(page.GetDlgItem(id));
    std::u16string text;
    if (box->GetCurSel() >= 0) box->GetLBText(box->GetCurSel(), text);
    return text;
}

// The spooler's ports in the installer's order, as the printer utility answers them.
bool SpoolerPortsSorted(std::vector<std::u16string>& out) {
    out.clear();
    DWORD needed = 0, returned = 0;
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> block(needed);
    if (needed == 0 || !EnumPortsW(nullptr, 1, block.data(), needed, &needed, &returned)) return false;
    auto* ports = reinterpret_cast<PORT_INFO_1W*>(block.data());
    // Sorts the PORT_INFO_1W records in place. Their name pointers point into the same block, so
    // they stay valid after the records move.
    std::qsort(ports, returned, sizeof(PORT_INFO_1W), ComparePortNamesIndirect);
    for (DWORD i = 0; i < returned; ++i) out.emplace_back(ports[i].pName);
    return true;
}

// Fixture for the settings page. SetUp loads a baseline printer: driver, PDL and version, name
// "Office", port LPT1:, printer 1 of 2, sharing off, ADDITIONALS "8".
class SettingPages : public UiFixture {
public:
    void SetUp() override {
        UiFixture::SetUp();
        for (auto [name, value] : {std::pair{u"SelDriverList", u"Ordal LP 1200 PCL6"}, {u"PDL", u"PCL6"},
                                   {u"SelDriverVer", u"4.10"}, {u"PrinterName", u"Office"}, {u"PortList", u"LPT1:"},
                                   {u"Check1", u"0"}, {u"SHARING", u"0"}, {u"SHARENAME", u""},
                                   {u"PortSelectCount", u"1"}, {u"InstallPrinterCount", u"2"}, {u"PortState", u"0"},
                                   {u"ADDITIONALS", u"8"}, {u"NOSHARE", u"0"}, {u"DSHARE", u"0"}})
            s.Set(name, value);
        // The first test shows Back visible with this first page and hidden with
        // kPagePrinterSetting, both at PortSelectCount "1".
        s.firstPage = 1006;
    }
    template <class Page>
    INT_PTR Show(const std::string& script, std::function<void(CDialog&)> atShow = {}) {
        host::ui::UseScript(script);
        Probe<Page> page(std::move(atShow));
        return page.DoModal();
    }
    // Shows the page, looks at it and closes it without an action.
    void Look(std::function<void(CDialog&)> look) {
        Show<CPrinterSettingPageEx>("dialog 3040\n", [&](CDialog& page) {
            look(page);
            page.EndDialog(-5);
        });
    }
};

// ---- the page ---------------------------------------------------------------------------------------

TEST_F(SettingPages, ControlsFollowTheSelectionPortStateAndSharingSettings) {
    struct Row {
        const char* name;
        std::map<std::u16string, std::u16string> props;
        // A nonzero version9x hides sharing. modelMask is handed to s.modelMask, and a mask of 0
        // hides the Additional button.
        INT version9x;
        DWORD modelMask;  // environments the driver set serves
        bool portEnabled, nameEnabled, sharingShown, sharingEnabled, shareEnabled, additionalShown, sharingChecked;
    };
    const Row rows[] = {
        {"ordinary port, sharing off", {}, 0, 0xFF, true, true, true, true, false, true, false},
        {"sharing on enables the share name", {{u"SHARING", u"1"}}, 0, 0xFF, true, true, true, true, true, true, true},
        {"chosen printers fix the port and sharing", {{u"INSTALLATION_SELECT", u"1"}, {u"SHARING", u"1"}}, 0, 0xFF,
         false, true, true, false, false, true, false},
        {"DSHARE lets chosen printers share", {{u"INSTALLATION_SELECT", u"1"}, {u"DSHARE", u"1"}, {u"SHARING", u"1"}},
         0, 0xFF, false, true, true, true, true, true, true},
        {"a shared port fixes the name and turns sharing off", {{u"PortState", u"2"}, {u"SHARING", u"1"}}, 0, 0xFF,
         true, false, true, false, false, true, false},
        {"Windows 9x hides sharing", {{u"SHARING", u"1"}}, 410, 0xFF, true, true, false, false, false, false, true},
        {"NOSHARE hides sharing", {{u"NOSHARE", u"1"}}, 0, 0xFF, true, true, false, false, false, false, false},
        {"no environment left hides Additional", {{u"SHARING", u"1"}}, 0, 0, true, true, true, true, true, false, true},
        {"only the running environment offered", {{u"ADDITIONALS", u"32"}}, 0, 0xFF, true, true, true, true, false,
         false, false},
    };
    // Each row resets the sharing, port-state and ADDITIONALS properties before applying its own,
    // so no row inherits the one before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (auto [name, value] : {std::pair{u"SHARING", u"0"}, {u"INSTALLATION_SELECT", u"0"}, {u"DSHARE", u"0"},
                                   {u"PortState", u"0"}, {u"NOSHARE", u"0"}, {u"ADDITIONALS", u"8"}})
            s.Set(name, value);
        for (const auto& [name, value] : row.props) s.Set(name.c_str(), value.c_str());
        s.version9x = row.version9x;
        s.modelMask = row.modelMask;
        Look([&](CDialog& page) {
            EXPECT_EQ(Enabled(page, IDC_SETTING_PORT), row.portEnabled);
            EXPECT_EQ(Enabled(page, IDC_SETTING_ADD_PORT), row.portEnabled);
            EXPECT_EQ(Enabled(page, IDC_SETTING_NAME), row.nameEnabled);
            EXPECT_EQ(Visible(page, IDC_SETTING_SHARING), row.sharingShown);
            EXPECT_EQ(Enabled(page, IDC_SETTING_SHARING), row.sharingEnabled);
            EXPECT_EQ(Enabled(page, IDC_SETTING_SHARE), row.shareEnabled);
            EXPECT_EQ(Visible(page, IDC_SETTING_ADDITIONAL), row.additionalShown);
            EXPECT_EQ(IsButtonChecked(&page, IDC_SETTING_SHARING), row.sharingChecked);
            EXPECT_EQ(TextOf(page, IDC_SETTING_DRIVER), u"Ordal LP 1200 PCL6");
            // The language line is Text(1209) formatted with the PDL and the version from SetUp.
            EXPECT_EQ(TextOf(page, IDC_SETTING_LANGUAGE), host::FormatW(Text(1209).c_str(), u"PCL6", u"4.10"));
            // Built from PortSelectCount "1" and InstallPrinterCount "2" in SetUp.
            EXPECT_EQ(TextOf(page, IDC_SETTING_NUMBER) + u"/" + TextOf(page, IDC_SETTING_COUNT), u"1/2");
        });
    }
    // The limits of the name boxes; Back hidden only for the first printer of a walk that began here.
    Look([&](CDialog& page) {
        EXPECT_EQ(static_cast<CEdit*>(page.GetDlgItem(IDC_SETTING_NAME))->GetLimitText(), 200u);
        EXPECT_EQ(static_cast<CEdit*>(page.GetDlgItem(IDC_SETTING_SHARE))->GetLimitText(), 80u);
        EXPECT_TRUE(Visible(page, IDC_WIZ_BACK));
    });
    // Back is hidden only when the walk began on this page and this is its first printer. With
    // PortSelectCount "2" it is shown again.
    s.firstPage = kPagePrinterSetting;
    Look([&](CDialog& page) { EXPECT_FALSE(Visible(page, IDC_WIZ_BACK)); });
    s.Set(u"PortSelectCount", u"2");
    Look([&](CDialog& page) { EXPECT_TRUE(Visible(page, IDC_WIZ_BACK)); });
    EXPECT_EQ(Errors(), "");
}

TEST_F(SettingPages, PortsInInstallerOrderWithoutFaxPortsAndThePlaceholder) {
    // Adds ports of each sort the ordering is checked against, one of which is a fax port that the
    // page is expected to leave out.
    for (const char* port : {"COM7:", "SHRFAX:1", "ZZPORT", "FILE2:"})
        ASSERT_EQ(testsupport::MachineTool({"port", "add", port, "--monitor", "Local Port"}).exitCode, 0) << port;
    std::vector<std::u16string> expected;
    ASSERT_TRUE(SpoolerPortsSorted(expected));
    // The fax port is taken out of the spooler's list, since the page does not offer it.
    expected.erase(std::remove(expected.begin(), expected.end(), u"SHRFAX:1"), expected.end());
    // LPT first, then FILE, then COM, then the others.
    const auto at = [&](const std::u16string& p) { return std::find(expected.begin(), expected.end(), p) - expected.begin(); };
    ASSERT_LT(at(u"LPT1:"), at(u"FILE:"));
    ASSERT_LT(at(u"FILE2:"), at(u"COM7:"));
    ASSERT_LT(at(u"COM7:"), at(u"ZZPORT"));

    // PortList holds the placeholder text, so the page is expected to list the placeholder first
    // and select it.
    s.Set(u"PortList", Text(166).c_str());
    std::vector<std::u16string> items;
    std::u16string selected;
    // The selection is read at show time. The scripted choice of COM7: and Next then write
    // PortList "COM7:".
    const INT_PTR code = Show<CPrinterSettingPageEx>("dialog 3040\nselect 3026 \"COM7:\"\nclick IDOK\n",
                                                     [&](CDialog& page) {
                                                         items = ComboItems(page, IDC_SETTING_PORT);
                                                         selected = ComboSelection(page, IDC_SETTING_PORT);
                                                     });
    EXPECT_EQ(code, 3000) << Errors();
    std::vector<std::u16string> withPlaceholder = expected;
    withPlaceholder.insert(withPlaceholder.begin(), Text(166));
    EXPECT_EQ(items, withPlaceholder);
    EXPECT_EQ(selected, Text(166));
    EXPECT_EQ(s.Get(u"PortList"), u"COM7:");
    EXPECT_TRUE(s.Ran("UpdatePortState"));

    // A port the spooler does not list is appended and selected; the texts go back on Next.
    s.Set(u"PortList", u"\\\\srv\\laser");
    // Cleared so that the second show's steps are not mixed with the first's.
    s.steps.clear();
    // The script types a printer name into 3074 and checks 3057. Next is expected to write them to
    // PrinterName and Check1.
    Show<CPrinterSettingPageEx>("dialog 3040\nset 3074 \"Front desk\"\ncheck 3057\nclick IDOK\n", [&](CDialog& page) {
        items = ComboItems(page, IDC_SETTING_PORT);
        selected = ComboSelection(page, IDC_SETTING_PORT);
    });
    EXPECT_EQ(items.back(), u"\\\\srv\\laser");
    EXPECT_EQ(selected, u"\\\\srv\\laser");
    EXPECT_EQ(s.Get(u"PortList"), u"\\\\srv\\laser");
    EXPECT_EQ(s.Get(u"PrinterName"), u"Front desk");
    EXPECT_EQ(s.Get(u"Check1"), u"1");
    EXPECT_EQ(Errors(), "");
}

TEST_F(SettingPages, SharedPortFixesTheNameAndALocalPortMakesAFreshOne) {
    // The fakes report this path as a shared printer port whose printer is named the same as the
    // path.
    s.sharedPrinterPorts = {u"\\\\srv\\laser"};
    s.printerNameOfPort[u"\\\\srv\\laser"] = u"\\\\srv\\laser";
    s.Set(u"PortList", u"\\\\srv\\laser");
    s.Set(u"SHARING", u"1");
    s.Set(u"SHARENAME", u"keep");
    std::u16string nameAfterShared;
    bool nameEnabledShared = true, sharingCheckedShared = true;
    // Selects LPT2:, then the shared port, then LPT1:, and presses Next, so the page passes
    // through the shared port and leaves it for a local one.
    const INT_PTR code = Show<CPrinterSettingPageEx>(
        "dialog 3040\nselect 3026 \"LPT2:\"\nselect 3026 " + Q("\\\\srv\\laser") + "\nselect 3026 \"LPT1:\"\nclick IDOK\n");
    EXPECT_EQ(code, 3000) << Errors();
    // One entry is expected for each selection, in the order they were made.
    EXPECT_EQ(s.sharedPorts, (std::vector<std::u16string>{u"LPT2:", u"\\\\srv\\laser", u"LPT1:"}));
    // Back on a local port after the shared one: a fresh name for printer 1.
    EXPECT_EQ(s.Get(u"PrinterName"), u"Ordal LP 1200 PCL6 #1");
    EXPECT_EQ(s.Get(u"PortState"), u"0");
    // The share name typed earlier is kept.
    EXPECT_EQ(s.Get(u"SHARENAME"), u"keep");

    // Stopping on the shared port: its name, fixed, sharing off.
    s.Set(u"PortState", u"0");
    s.Set(u"SHARING", u"1");
    s.Set(u"PortList", u"\\\\srv\\laser");
    host::ui::UseScript("dialog 3040\nselect 3026 " + Q("\\\\srv\\laser") + "\nclick IDOK\n");
    // Reads the name box and the sharing box when Next is pressed, before the page's own Next
    // runs.
    class Watch : public CPrinterSettingPageEx {
    public:
        explicit Watch(std::function<void(CDialog&)> f) : CPrinterSettingPageEx(nullptr), f_(std::move(f)) {}
        void OnNext() override {
            f_(*this);
            CPrinterSettingPageEx::OnNext();
        }
        std::function<void(CDialog&)> f_;
    } page([&](CDialog& p) {
        nameAfterShared = TextOf(p, IDC_SETTING_NAME);
        nameEnabledShared = Enabled(p, IDC_SETTING_NAME);
        sharingCheckedShared = IsButtonChecked(&p, IDC_SETTING_SHARING);
    });
    EXPECT_EQ(page.DoModal(), 3000) << Errors();
    EXPECT_EQ(nameAfterShared, u"\\\\srv\\laser");
    EXPECT_FALSE(nameEnabledShared);
    EXPECT_FALSE(sharingCheckedShared);
    // Next writes sharing as off, matching the unchecked box.
    EXPECT_EQ(s.Get(u"SHARING"), u"0");
    EXPECT_EQ(Errors(), "");
}

TEST_F(SettingPages, SharingFillsAnEmptyShareNameOnly) {
    // The empty string and a typed name, so the test covers both filling in a share name and
    // keeping one.
    for (const char16_t* typed : {u"", u"mine"}) {
        SCOPED_TRACE(host::U8(typed));
        s.Set(u"SHARENAME", typed);
        s.Set(u"SHARING", u"0");
        // Cleared each pass, so that the size check below only counts this pass's share-name
        // numbering.
        s.sharedNumbers.clear();
        Show<CPrinterSettingPageEx>("dialog 3040\ncheck 3056\nclick IDOK\n");
        EXPECT_EQ(s.Get(u"SHARING"), u"1");
        // An empty share name becomes "SHARE1" and adds one entry to sharedNumbers; a typed name
        // is kept and adds none.
        EXPECT_EQ(s.Get(u"SHARENAME"), *typed ? typed : u"SHARE1");
        EXPECT_EQ(s.sharedNumbers.size(), *typed ? 0u : 1u);
    }
    EXPECT_EQ(Errors(), "");
}

TEST_F(SettingPages, IppPortIsCheckedOnAWorkerBeforeNext) {
    const std::u16string url = u"http://printers.example/ipp/lp";
    // `injection` is what the simulated spooler answers when the IPP printer is opened. `message`
    // is the expected prompt, and `answer` is the reply the prompt gets.
    struct Row {
        const char* name;
        const char* injection;  // nullptr: none (the open fails)
        DWORD message;          // 0: none
        INT answer;             // IDYES / IDNO
        bool next;
    };
    // Row 1 needs no prompt, for a driver name that is the selected driver followed by " (v2)". A
    // different driver prompts 53 with its name. Reading nothing, failing to open, or being
    // refused all prompt 54. Answering No keeps the page open.
    const Row rows[] = {
        {"the printer has the driver", "open:Ordal LP 1200 PCL6 (v2)", 0, IDYES, true},
        {"another driver, Yes", "open:Other Laser", 53, IDYES, true},
        {"another driver, No", "open:Other Laser", 53, IDNO, false},
        {"nothing read, Yes", "open", 54, IDYES, true},
        {"open fails, No", nullptr, 54, IDNO, false},
        {"open refused, Yes", "5", 54, IDYES, true},
    };
    s.ippPorts = {url};
    s.printerNameOfPort[url] = u"Lobby IPP";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears earlier injections, so each row sees only its own answer from the spooler.
        testsupport::MachineTool({"spooler", "clear"});
        if (row.injection) testsupport::MachineTool({"spooler", "inject", "http", host::U8(url), row.injection});
        s.Set(u"PortList", url.c_str());
        s.messages.clear();
        s.messageArgs.clear();
        // Both prompts get the row's answer, whichever one the page shows.
        s.answers[53] = s.answers[54] = row.answer;
        s.steps.clear();
        const INT_PTR code =
            Show<CPrinterSettingPageEx>(row.next ? "dialog 3040\nclick IDOK\n" : "dialog 3040\nclick IDOK\nclick IDCANCEL\n");
        EXPECT_EQ(code, row.next ? 3000 : IDCANCEL) << Errors();
        EXPECT_EQ(s.messages, row.message ? std::vector<DWORD>{row.message} : std::vector<DWORD>{});
        if (row.message == 53) {
            EXPECT_EQ(s.messageArgs.back(), std::vector<std::string>{"Other Laser"});
        }
        // UpdatePortState runs only when Next goes on.
        EXPECT_EQ(s.Ran("UpdatePortState"), row.next);
    }
    EXPECT_EQ(Errors(), "");
}

// ---- the port list -----------------------------------------------------------------------------

TEST(PortListOrder, TheAddedPortIsTheFirstDifferenceOrThePortPastTheOldList) {
    struct Row {
        std::vector<std::u16string> before, after;
        const char16_t* added;
    };
    const Row rows[] = {
        {{u"LPT1:", u"COM1:"}, {u"LPT0:", u"LPT1:", u"COM1:"}, u"LPT0:"},
        {{u"LPT1:", u"COM1:"}, {u"lpt1:", u"COM1:", u"ZZ"}, u"ZZ"},
        {{u"LPT1:", u"COM1:"}, {u"LPT1:", u"FILE:", u"COM1:"}, u"FILE:"},
        {{u"LPT1:", u"COM1:"}, {u"LPT1:", u"COM1:"}, u""},
        {{u"LPT1:", u"COM1:"}, {u"LPT1:"}, u""},
    };
    for (const Row& row : rows) EXPECT_EQ(FindAddedPort(row.before, row.after), row.added);
}

// Answers the sorted port list from the simulated spooler, or reports it unreadable when
// `readable` is false.
class RealPorts : public FakeServices {
public:
    bool readable = true;
    bool EnumPortsSorted(std::vector<std::u16string>& out) override { return readable && SpoolerPortsSorted(out); }
};

// Calls AddPortForMonitor directly with the monitor window's answer scripted. Rows map an added
// port, a cancel, two error codes and an unreadable port list to the four results.
TEST_F(SettingPages, AddPortForMonitorByWhatTheMonitorsWindowDid) {
    struct Row {
        const char* name;
        const char* answer;  // the monitor's window, scripted
        bool readable;
        INT result;
        const char16_t* port;
    };
    const Row rows[] = {
        {"a port that sorts first", "port:LPT0:", true, kPortAdded, u"LPT0:"},
        {"a port that sorts last", "port:ZZ_NEW", true, kPortAdded, u"ZZ_NEW"},
        {"cancelled", "cancel", true, kNoPortAdded, u""},
        {"invalid parameter", "error:87", true, kNoPortAdded, u""},
        {"access denied", "error:5", true, kAddPortFailed, u""},
        {"port list unreadable", "port:NEVER", false, kPortListUnreadable, u""},
    };
    RealPorts real;
    real.store.SetProperty(u"YESNO", u"Yes");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::MachineTool({"spooler", "clear"});
        testsupport::MachineTool({"spooler", "inject", "addport", "Local Port", row.answer});
        real.readable = row.readable;
        // A fresh dialog for each row. It is never shown, and the call gets a null parent window.
        CPortListDialogEx dialog(nullptr);
        std::u16string port;
        EXPECT_EQ(dialog.AddPortForMonitor(nullptr, u"Local Port", port), row.result);
        EXPECT_EQ(port, row.port);
    }
}

TEST_F(SettingPages, PortListOffersMonitorsAndTheNetworkEntryAndEndsWithTheNewPort) {
    RealPorts real;
    for (auto [name, value] : {std::pair{u"YESNO", u"Yes"}, {u"PortState", u"0"}}) real.store.SetProperty(name, value);
    real.ui = &ui;
    // Cancel in the monitor's window keeps the dialog; the second try adds a port.
    testsupport::MachineTool({"spooler", "inject", "addport", "Local Port", "cancel", "--count", "1"});
    testsupport::MachineTool({"spooler", "inject", "addport", "Local Port", "port:ORD_NEW"});
    // Selects the monitor and presses OK twice: the first OK meets the cancel and leaves the
    // dialog open, the second adds the port.
    host::ui::UseScript("dialog 1003\nselect 211 \"Local Port\"\nclick IDOK\nclick IDOK\n");
    std::vector<std::u16string> items;
    CPortListDialogEx dialog(nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK) << Errors();
    EXPECT_EQ(dialog.m_portName, u"ORD_NEW");

    // The list: the monitors, then the network entry; none with NoRegistDriverStore.
    for (INT noRegist : {0, 1}) {
        real.noRegistDriverStore = noRegist;
        host::ui::UseScript("dialog 1003\nclick IDCANCEL\n");
        // Captures the list right after the base OnInitDialog has filled it.
        class Look : public CPortListDialogEx {
        public:
            Look() : CPortListDialogEx(nullptr) {}
            BOOL OnInitDialog() override {
                const BOOL r = CPortListDialogEx::OnInitDialog();
                items = ListItems(m_list);
                return r;
            }
            std::vector<std::u16string> items;
        } look;
        look.DoModal();
        ASSERT_FALSE(look.items.empty());
        EXPECT_EQ(look.items.front(), u"Local Port");
        // The network entry Text(1210) comes last only when NoRegistDriverStore is 0.
        EXPECT_EQ(look.items.back() == Text(1210), noRegist == 0);
    }
    // The network entry runs the browse through the UI controller; a printer accepted ends with IDOK.
    real.noRegistDriverStore = 0;
    // The names that the browse returns.
    real.browseNames = {u"\\\\srv\\laser"};
    host::ui::UseScript("dialog 1003\nselect 211 " + Q(host::U8(Text(1210))) + "\nclick IDOK\n");
    CPortListDialogEx network(nullptr);
    EXPECT_EQ(network.DoModal(), IDOK) << Errors();
    // After a browse, the dialog's own port name stays empty, and the chosen path goes to PortList
    // in the services' store instead.
    EXPECT_EQ(network.m_portName, u"");
    EXPECT_EQ(real.Get(u"PortList"), u"\\\\srv\\laser");
    EXPECT_EQ(Errors(), "");
}

// ---- the additional drivers ----------------------------------------------------------------------

TEST(EnvironmentTable, RowsForMasksOfOneToFourBitsWithoutTheThreeNewest) {
    const auto& table = EnvironmentTable();
    ASSERT_EQ(table.size(), 28u);
    EXPECT_EQ(table.back().mask, -1);
    // The loop stops at the second-to-last row, so the final -1 row is left out of the ordering
    // check.
    for (size_t i = 1; i + 1 < table.size(); ++i) EXPECT_LT(table[i - 1].mask, table[i].mask);
    // Mask 13 is bits 1, 4 and 8. Its texts 219, 220 and 221 pair with those bits in order, with 0
    // filling the fourth place.
    const EnvironmentRow* row = FindEnvironmentRow(13);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->texts, (std::array<UINT, 4>{219, 220, 221, 0}));
    EXPECT_EQ(row->bits, (std::array<INT, 4>{1, 4, 8, 0}));
    for (INT none : {0, 2, 56, 57, 61, 63, -1}) EXPECT_EQ(FindEnvironmentRow(none), nullptr) << none;
    // Mask 29 (1 + 4 + 8 + 16) has a row, while 56, 57, 61 and 63 do not.
    EXPECT_NE(FindEnvironmentRow(29), nullptr);  // 1, 4, 8, 16
}

// Fixture for the additional drivers dialog. It opens a printer object list with one record in
// list 0, points the store at it, and stages TEMPPATH for InsDrv.ini.
class AdditionalDrivers : public SettingPages {
public:
    void SetUp() override {
        SettingPages::SetUp();
        ASSERT_EQ(list.OpenPrinterObjectList(), 0u);
        list.ClearList(0);
        // The single current printer: the baseline driver named "Office" on LPT1:.
        list.AddPrinterObject(0, u"Ordal LP 1200 PCL6", u"Office", u"LPT1:", -1, u"", nullptr, 5, 0, nullptr, 0, 0, 0);
        s.printerList = &list;
        s.Set(u"TEMPPATH", u"C:\\Stage\\");
    }
    // Writes the staged InsDrv.ini at the host path for C:\Stage. Binary mode keeps the "\r\n"
    // line ends exactly as given.
    void WriteInsDrv(const std::string& text) {
        FILE* f = std::fopen(M().Linux("C:\\Stage\\InsDrv.ini").c_str(), "wb");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    // Shows the dialog with `script` after it has listed its entries.
    std::vector<std::u16string> ShowList(const std::string& script, INT_PTR* code = nullptr) {
        host::ui::UseScript("dialog 1006\n" + script);
        class Look : public CAdditionalDriversDialogEx {
        public:
            Look() : CAdditionalDriversDialogEx(nullptr) {}
            BOOL OnInitDialog() override {
                const BOOL r = CAdditionalDriversDialogEx::OnInitDialog();
                for (int i = 0; i < m_list.GetCount(); ++i) {
                    std::u16string t;
                    m_list.GetText(i, t);
                    items.push_back(m_list.GetSel(i) > 0 ? u"*" + t : t);
                }
                return r;
            }
            std::vector<std::u16string> items;
        } look;
        const INT_PTR r = look.DoModal();
        if (code) *code = r;
        return look.items;
    }
    // Owned by the fixture, so it outlives every dialog the test shows; s.printerList points at
    // it.
    CPrinterObjectListEx list;
};

TEST_F(AdditionalDrivers, PclSetNarrowedByItsDriverSectionsAndRestored) {
    // Running on x64; NT 4.0's section does not name the driver.
    WriteInsDrv("[Driver_98Me]\r\nA=Ordal LP 1200 PCL6\r\n[Driver_NT40]\r\nA=Other\r\n[Driver_2KVISTA]\r\n"
                "B=Ordal LP 1200 PCL6,x\r\n[Driver_IA64_2003]\r\nC=Ordal LP 1200 PCL6\r\n");
    // ADDITIONALS 13 offers the environments for bits 1, 4 and 8 (texts 219, 220, 221). The PCL
    // set is narrowed by the INI sections, which removes 220.
    s.Set(u"PDL_TYPE", u"PCL");
    s.Set(u"ADDITIONALS", u"13");
    INT_PTR code = 0;
    // Record Additionals 5: 1 preselected, 4 not offered.
    EXPECT_EQ(ShowList("select 214 " + Q(host::U8(Text(221))) + "\nclick IDOK\n", &code),
              (std::vector<std::u16string>{u"*" + Text(219), Text(221)}));
    EXPECT_EQ(code, IDOK) << Errors();
    EXPECT_EQ(s.Get(u"ADDITIONALS"), u"13");
    EXPECT_EQ(list.GetInstallRecord(0)->Additionals, 8);

    // A driver installed in a newer version drops its environment; a PS set is not narrowed.
    s.Set(u"PDL_TYPE", u"PS");
    // Marks the driver as installed in a newer version for bit 8, so Text(221) drops. The PS set
    // is not narrowed, so Text(220) comes back.
    s.installedNewer[u"Ordal LP 1200 PCL6"] = 8;
    EXPECT_EQ(ShowList("click IDCANCEL\n"), (std::vector<std::u16string>{Text(219), Text(220)}));
    // Cancel leaves the record's choice from the first dialog untouched.
    EXPECT_EQ(list.GetInstallRecord(0)->Additionals, 8);
    EXPECT_EQ(Errors(), "");
}

TEST_F(AdditionalDrivers, NothingToOfferOrNoPrinter) {
    s.Set(u"PDL_TYPE", u"PS");
    // ADDITIONALS 0: an empty list, OK clears the record's choice.
    s.Set(u"ADDITIONALS", u"0");
    INT_PTR code = 0;
    EXPECT_TRUE(ShowList("click IDOK\n", &code).empty());
    EXPECT_EQ(code, IDOK);
    EXPECT_EQ(list.GetInstallRecord(0)->Additionals, 0);
    // A mask without a row lists nothing.
    s.Set(u"ADDITIONALS", u"61");
    s.runningBit = 2;
    EXPECT_TRUE(ShowList("click IDCANCEL\n").empty());
    // No current printer: empty, and OK does nothing.
    s.Set(u"ADDITIONALS", u"8");
    s.runningBit = 32;
    // With PortSelectCount "0" there is no current printer. The first OK does not end the dialog,
    // so the Cancel that follows sets the end code.
    s.Set(u"PortSelectCount", u"0");
    EXPECT_TRUE(ShowList("click IDOK\nclick IDCANCEL\n", &code).empty());
    EXPECT_EQ(code, IDCANCEL);
    EXPECT_EQ(Errors(), "");
}

}  // namespace setting_pages_test
