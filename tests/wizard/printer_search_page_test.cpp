// The printer-search page over the real framework: found devices into the UI
// controller's vectors, the lists and the moves between them, sorting, a
// search with a discovery of the test's own (done, cancel, never done), the
// port checks over the registry and list 0 on Next.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/base/utf.h"
#include "host/registry/registry.h"
#include "host/ui/afxwin.h"
#include "host/ui/ui.h"
#include "tests/wizard/page_probe.h"
#include "tests/wizard/ui_fixture.h"
#include "wizard/printer_search_page.h"
#include "wizard/ui_controller.h"

namespace printer_search_page_test {

using namespace wizardtest;
using namespace wizard;

// One device the test's discovery reports; MakeInfo turns it into the HovaDeviceInfo the page's
// found-device callback receives. By default it is a printer that gave three values.
struct Device {
    std::u16string model = u"";
    std::vector<std::u16string> addresses = {};  // each with MAC "mac-<address>"
    std::u16string name = u"";
    std::u16string type = u"Printer";
    // Copied into info.valueCount as it stands; the table rows use 0 for a device that answered
    // but gave no values.
    INT valueCount = 3;
    std::u16string answeredFrom = u"";  // empty: the first address
    std::u16string mac = u"";           // the printer's MAC address object ("": none)
};

// Copies text into a fixed WCHAR array. The array is zero-filled first and at most N-1 characters
// are copied, so the last element always stays zero. For example, with N = 4, "abcdef" becomes
// "abc" followed by a zero.
template <size_t N>
void Put(WCHAR (&field)[N], const std::u16string& text) {
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(text.data(), std::min(text.size(), N - 1), field);
}

HovaDeviceInfo MakeInfo(const Device& d) {
    HovaDeviceInfo info = {};
    info.valueCount = d.valueCount;
    Put(info.modelName, d.model);
    // The answering address is answeredFrom when it is set, otherwise the first listed address.
    // With no addresses and no answeredFrom it stays empty.
    Put(info.address, d.answeredFrom.empty() && !d.addresses.empty() ? d.addresses[0] : d.answeredFrom);
    // The third OID slot is written either way, but it is counted only when the device has a MAC,
    // so a device without one reports two OIDs.
    info.oidCount = d.mac.empty() ? 2 : 3;
    Put(info.oids[0].name, kOidDeviceName);
    Put(info.oids[0].value, d.name);
    Put(info.oids[1].name, kOidDeviceType);
    Put(info.oids[1].value, d.type);
    Put(info.oids[2].name, kOidMacAddress);
    Put(info.oids[2].value, d.mac);
    // Each address entry gets the MAC text "mac-" plus its address. The last check of the first
    // test reads that text back from the stored record.
    info.addressCount = static_cast<INT>(d.addresses.size());
    for (size_t i = 0; i < d.addresses.size(); ++i) {
        Put(info.addresses[i].address, d.addresses[i]);
        Put(info.addresses[i].mac, u"mac-" + d.addresses[i]);
    }
    return info;
}

// Builds a record as the controller's vectors hold them. An empty name falls back to the model,
// and a nonzero chosen marks the record as one of the selected list's rows.
DiscoveredPrinterRecord Rec(const std::u16string& address, const std::u16string& model, INT chosen = 0,
                            const std::u16string& name = u"", const std::u16string& type = u"Printer") {
    DiscoveredPrinterRecord r;
    SetField(r, kFieldAddress, address);
    SetField(r, kFieldModelName, model);
    SetField(r, kFieldDeviceName, name.empty() ? model : name);
    SetField(r, kFieldDeviceType, type);
    r.chosen = chosen;
    return r;
}

// The page with a discovery of the test's own: StartDiscovery runs `discovery`
// on a thread of its own (which calls the page's callbacks); StopDiscovery
// ends it when `answersTerminate`.
class TestPage : public Probe<CPrinterSearchPageEx> {
public:
    // Sets g_CurrentSearchPage to this page before DoModal, so the page is registered for its
    // whole life.
    explicit TestPage(std::function<void(CDialog&)> atShow) : Probe<CPrinterSearchPageEx>(std::move(atShow)) {
        g_CurrentSearchPage = this;
    }
    // Setting stop first ends a discovery still waiting in Finds' endAfterStop loop. The join then
    // keeps the worker from outliving the page, because destroying a joinable std::thread calls
    // std::terminate.
    ~TestPage() override {
        stop = true;
        if (worker.joinable()) worker.join();
    }
    // Counts every pass, even one without a discovery. The previous worker is joined before the
    // thread object is reused, because assigning to a joinable std::thread terminates. Without a
    // discovery it returns nullptr. Otherwise RunEvent's handle becomes the user value handed to
    // the callbacks, and a fixed non-null handle is returned.
    HANDLE StartDiscovery() override {
        ++passes;
        if (worker.joinable()) worker.join();
        if (!discovery) return nullptr;
        stop = false;
        // Casting through UINT_PTR to DWORD keeps only the low 32 bits of the handle value.
        const DWORD user = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(RunEvent()));
        worker = std::thread([this, user] { discovery(user, stop); });
        return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0x5150));
    }
    // Counts every call and reports 1 either way. When answersTerminate is false, stop is not set,
    // so a discovery waiting for it keeps waiting until the destructor sets it.
    INT StopDiscovery() override {
        ++terminations;
        if (answersTerminate) stop = true;
        return 1;
    }
    // The test can force either theme answer; when theme is unset, the framework's answer stands.
    INT IsThemeActive() override { return theme ? *theme : Probe<CPrinterSearchPageEx>::IsThemeActive(); }
    // These expose the page's backup vectors, so a test can preload earlier choices before
    // AddFoundDevice runs.
    std::vector<DiscoveredPrinterRecord>& Backup4() { return backup4_; }
    std::vector<DiscoveredPrinterRecord>& Backup6() { return backup6_; }

    // Runs on worker with the user value from StartDiscovery and the shared stop flag. When it is
    // empty, StartDiscovery starts no thread.
    std::function<void(DWORD user, std::atomic<bool>& stop)> discovery;
    bool answersTerminate = true;
    std::optional<INT> theme;  // what IsThemeActive reports, when set
    // Written on the UI thread by StartDiscovery and StopDiscovery, and read by the tests from
    // inside the atShow callback.
    int passes = 0, terminations = 0;
    // Atomic because the worker reads it while the UI thread and the destructor write it.
    std::atomic<bool> stop{false};
    std::thread worker;
};

// A discovery that finds `devices` and ends (or, when `endAfterStop`, finds
// them and waits until it is stopped before it sends done).
std::function<void(DWORD, std::atomic<bool>&)> Finds(std::vector<Device> devices, bool endAfterStop = false,
                                                     bool sendsDone = true) {
    // Captures devices by value so the lambda outlives Finds. Each device is reported through the
    // static OnDeviceFound with the user value. The discovery then optionally polls stop every
    // millisecond, and sends done unless sendsDone is false, which is the case of a library that
    // never ends.
    return [devices, endAfterStop, sendsDone](DWORD user, std::atomic<bool>& stop) {
        for (const Device& d : devices) {
            const HovaDeviceInfo info = MakeInfo(d);
            CPrinterSearchPage::OnDeviceFound(&info, user);
        }
        if (endAfterStop)
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (sendsDone) CPrinterSearchPage::OnDiscoveryDone(0, user);
    };
}

std::vector<std::string> Addresses(const std::vector<DiscoveredPrinterRecord>& v) {
    std::vector<std::string> out;
    for (const auto& r : v) out.push_back(host::U8(FieldOf(r, kFieldAddress)) + (r.chosen ? "*" : ""));
    return out;
}

// Reads column 2 of each row; the tests compare it with addresses, so that column shows the
// address.
std::vector<std::string> Rows(CListCtrl& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(host::U8(list.GetItemText(i, 2)));
    return out;
}

class PrinterSearchPage : public UiFixture {
protected:
    // Points the shared state at the controller and gives the driver set two models, which the
    // tests' devices and records use.
    void SetUp() override {
        UiFixture::SetUp();
        s.ui = &ui;
        s.Set(u"TEMPPATH", u"C:\\Work\\");
        s.models = {u"Ordal P-100", u"Ordal P-200"};
    }
    // Shows the page (the libraries are not there: their box is answered) and
    // runs `atShow` once it is shown; the script then cancels it.
    INT_PTR Show(std::function<void(TestPage&)> atShow, const std::string& steps = "click IDCANCEL\n",
                 std::function<void(TestPage&)> setUp = {}) {
        // "box any OK" answers the box the page raises because the libraries are absent. The given
        // steps follow; the default steps cancel the page once it is shown.
        host::ui::UseScript("box any OK\ndialog 3039\n" + steps);
        // The dialog DoModal shows is this TestPage, so the cast in the callback is exact.
        TestPage page([&](CDialog& d) { atShow(static_cast<TestPage&>(d)); });
        // setUp runs before DoModal, so a discovery or theme answer is in place before the page's
        // first showing.
        if (setUp) setUp(page);
        return page.DoModal();
    }
    // Clears every row's selection first, so only the listed rows end up selected.
    void SelectRows(CListCtrl& list, const std::vector<int>& rows) {
        for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED);
        for (int r : rows) list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    }
};

// ---- found devices -----------------------------------------------------------------------------------

TEST_F(PrinterSearchPage, FoundDevicesEnterTheirSideOrAreDropped) {
    // One case: the device found, the addresses expected on each side afterwards (with "*" for
    // chosen), and whether the shared-install flags are set.
    struct Row {
        const char* what;
        Device device;
        std::vector<std::string> v4, v6;
        bool shareInstall = false;
    };
    const std::vector<Row> rows = {
        {"a device without values", {u"Ordal P-100", {u"10.0.0.1"}, u"A", u"Printer", 0}, {}, {}},
        {"a device at 0.0.0.0", {u"Ordal P-100", {u"10.0.0.1"}, u"A", u"Printer", 3, u"0.0.0.0"}, {}, {}},
        {"a model the driver set lacks", {u"Other X", {u"10.0.0.1"}}, {}, {}},
        {"a known shared printer's driver", {u"ordal p-100", {u"10.0.0.1"}}, {}, {}, true},
        {"two addresses: one record on each side", {u"Ordal P-100", {u"10.0.0.2", u"fe80::2"}}, {"10.0.0.2"}, {"fe80::2"}},
        {"an earlier choice is carried over by address", {u"Ordal P-200", {u"10.0.0.3", u"FE80::3"}}, {"10.0.0.3*"}, {"FE80::3*"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from empty vectors and a fresh page, so no row's results reach the next.
        ui.DiscoveredPrinters().clear();
        ui.DiscoveredPrinters6().clear();
        s.Set(u"SHAREINSTALL", row.shareInstall ? u"1" : u"0");
        s.Set(u"OLDNETPRT_EXIST", row.shareInstall ? u"1" : u"0");
        s.netShareDrivers = {u"Ordal P-100"};
        // The lower-case model is in the driver set, so the shared-driver row can be dropped only
        // by the shared-driver check, not for lacking a driver.
        s.models = {u"Ordal P-100", u"Ordal P-200", u"ordal p-100"};
        // The page is never shown here: AddFoundDevice is called directly, and the script only
        // answers the box.
        host::ui::UseScript("box any OK\n");
        TestPage page(nullptr);
        page.Backup4() = {Rec(u"10.0.0.3", u"Ordal P-200", 1), Rec(u"10.0.0.9", u"Ordal P-200", 1)};
        page.Backup6() = {Rec(u"fe80::3", u"Ordal P-200", 1)};
        page.AddFoundDevice(MakeInfo(row.device));
        EXPECT_EQ(Addresses(ui.DiscoveredPrinters()), row.v4);
        EXPECT_EQ(Addresses(ui.DiscoveredPrinters6()), row.v6);
    }
    // The name falls back to the model; the MAC is the address entry's text.
    ui.DiscoveredPrinters().clear();
    host::ui::UseScript("box any OK\n");
    TestPage page(nullptr);
    page.AddFoundDevice(MakeInfo({u"Ordal P-100", {u"10.0.0.4"}, u""}));
    ASSERT_EQ(ui.DiscoveredPrinters().size(), 1u);
    EXPECT_EQ(FieldOf(ui.DiscoveredPrinters()[0], kFieldDeviceName), u"Ordal P-100");
    EXPECT_EQ(FieldOf(ui.DiscoveredPrinters()[0], kFieldMacAddress), u"mac-10.0.0.4");
}

// ---- lists and moves --------------------------------------------------------------------------------------

TEST_F(PrinterSearchPage, ListsShowTheStoredResultsChosenIpv6RowsFirst) {
    // Two IPv4 records and one IPv6 record are chosen. The test expects the unchosen ones in the
    // side lists and the chosen ones in the selected list, IPv6 first and then IPv4 in stored
    // order.
    ui.DiscoveredPrinters() = {Rec(u"10.0.0.1", u"Ordal P-100", 1), Rec(u"10.0.0.2", u"Ordal P-100"),
                               Rec(u"10.0.0.3", u"Ordal P-200", 1)};
    ui.DiscoveredPrinters6() = {Rec(u"fe80::1", u"Ordal P-100", 1), Rec(u"fe80::2", u"Ordal P-100")};
    // Index 1 is the tab the test expects visible, which is the IPv6 list with the IPv4 list
    // hidden.
    ui.SetSelectedIndex(1);
    std::vector<std::string> v4, v6, selected;
    bool v6Shown = false, searched = false;
    Show([&](TestPage& p) {
        v4 = Rows(p.m_ipv4List);
        v6 = Rows(p.m_ipv6List);
        selected = Rows(p.m_selectedList);
        v6Shown = p.m_ipv6List.IsWindowVisible() && !p.m_ipv4List.IsWindowVisible();
        // Any StartDiscovery call would raise passes, so zero proves no search ran while the
        // stored results were shown.
        searched = p.passes > 0;
    });
    EXPECT_EQ(v4, (std::vector<std::string>{"10.0.0.2"}));
    EXPECT_EQ(v6, (std::vector<std::string>{"fe80::2"}));
    EXPECT_EQ(selected, (std::vector<std::string>{"fe80::1", "10.0.0.1", "10.0.0.3"}));
    EXPECT_TRUE(v6Shown);
    EXPECT_FALSE(searched) << "stored results are shown without a search";
    // SETPP stays empty because the page is cancelled; the Next test below expects "1".
    EXPECT_EQ(s.Get(u"SETPP"), u"");
    EXPECT_TRUE(s.Ran("SelectDiscoveryXml"));
    EXPECT_TRUE(errors_.empty()) << Errors();
}

TEST_F(PrinterSearchPage, CtrlTabSwitchesTabsAndTheHollowTextFollowsTheTheme) {
    ui.DiscoveredPrinters() = {Rec(u"10.0.0.1", u"Ordal P-100")};
    ui.DiscoveredPrinters6() = {Rec(u"fe80::1", u"Ordal P-100")};
    struct Row {
        const char* steps;
        INT tab;
    } rows[] = {{"key CTRL+TAB\n", 1}, {"key CTRL+TAB\nkey CTRL+TAB\n", 0}};
    for (const Row& row : rows) {
        ui.SetSelectedIndex(0);
        Show([](TestPage&) {}, std::string(row.steps) + "click IDCANCEL\n");
        EXPECT_EQ(ui.GetSelectedIndex(), row.tab) << row.steps;
        // An empty UnusedSteps shows that every key step was consumed by the page.
        EXPECT_TRUE(host::ui::UnusedSteps().empty()) << row.steps;
    }
    // Control 3013 is drawn hollow only while visual themes are active.
    for (INT theme : {0, 1}) {
        host::ui::ControlColors hollowText, otherText;
        Show(
            [&](TestPage& p) {
                // Sends WM_PAINT to each control, then records its colors. IDC_SEARCH_SETPP is the
                // control that must never be hollow.
                for (auto [id, colors] : {std::pair{IDC_SEARCH_HOLLOW, &hollowText}, std::pair{IDC_SEARCH_SETPP, &otherText}}) {
                    const HWND control = p.GetDlgItem(id)->m_hWnd;
                    SendMessageW(control, WM_PAINT, 0, 0);
                    *colors = host::ui::ColorsOf(control);
                }
            },
            "click IDCANCEL\n", [theme](TestPage& p) { p.theme = theme; });
        EXPECT_EQ(hollowText.hollow, theme == 1);
        EXPECT_FALSE(otherText.hollow);
    }
    EXPECT_TRUE(errors_.empty()) << Errors();
}

TEST_F(PrinterSearchPage, MovesKeepRowsAndChoicesTogetherAndRefuseOverflow) {
    struct Row {
        const char* what;
        int available, alreadyChosen;
        std::vector<int> select;  // rows of the IPv4 list to select, then Add
        std::vector<DWORD> messages;
        int chosenAfter;
    };
    // With nothing selected, message 131 is shown and nothing moves. Two of three selected become
    // chosen. Selecting all 250 rows onto 60 already chosen is refused with message 30, whose
    // arguments are "300" twice, and the 60 stay.
    const std::vector<Row> rows = {
        {"nothing selected", 3, 0, {}, {131}, 0},
        {"two of three", 3, 0, {0, 2}, {}, 2},
        {"250 onto 60", 250, 60, {}, {30}, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ui.DiscoveredPrinters().clear();
        // All records sit on the IPv4 side: the available ones in 10.1.0.x unchosen, and the
        // already chosen ones in 10.2.0.x.
        for (int i = 0; i < row.available; ++i)
            ui.DiscoveredPrinters().push_back(Rec(u"10.1.0." + host::U16(std::to_string(i)), u"Ordal P-100"));
        for (int i = 0; i < row.alreadyChosen; ++i)
            ui.DiscoveredPrinters().push_back(Rec(u"10.2.0." + host::U16(std::to_string(i)), u"Ordal P-100", 1));
        s.messages.clear();
        s.messageArgs.clear();
        int selectedRows = -1;
        Show([&](TestPage& p) {
            std::vector<int> select = row.select;
            // The 250 row selects every available row by this loop instead of listing them in the
            // table.
            if (row.available == 250)
                for (int i = 0; i < 250; ++i) select.push_back(i);
            SelectRows(p.m_ipv4List, select);
            p.OnAdd();
            selectedRows = p.m_selectedList.GetItemCount();
        });
        EXPECT_EQ(s.messages, row.messages);
        // The arguments are checked only in the refusing row, where message 30 is the last one
        // shown.
        if (row.messages == std::vector<DWORD>{30}) {
            EXPECT_EQ(s.messageArgs.back(), (std::vector<std::string>{"300", "300"}));
        }
        EXPECT_EQ(selectedRows, row.chosenAfter);
        // Summing chosen in the vector checks that a move updates the stored records as well as
        // the list.
        int chosen = 0;
        for (const auto& r : ui.DiscoveredPrinters()) chosen += r.chosen;
        EXPECT_EQ(chosen, row.chosenAfter);
    }
}

TEST_F(PrinterSearchPage, RemoveSendsRowsBackToTheirSideAndDoubleClicksRespectTheLimit) {
    ui.DiscoveredPrinters() = {Rec(u"10.0.0.1", u"Ordal P-100", 1)};
    ui.DiscoveredPrinters6() = {Rec(u"fe80::1", u"Ordal P-100", 1)};
    std::vector<std::string> v4, v6;
    bool nextEnabled = true;
    Show([&](TestPage& p) {
        // Row 0 and row 1 of the selected list are the IPv6 and the IPv4 record. OnRemove must
        // send each back to its own side.
        SelectRows(p.m_selectedList, {0, 1});
        p.OnRemove();
        v4 = Rows(p.m_ipv4List);
        v6 = Rows(p.m_ipv6List);
        nextEnabled = p.m_next.IsWindowEnabled();
    });
    EXPECT_EQ(v4, (std::vector<std::string>{"10.0.0.1"}));
    EXPECT_EQ(v6, (std::vector<std::string>{"fe80::1"}));
    // With the selected list emptied, the test expects Next to be disabled.
    EXPECT_FALSE(nextEnabled);
    EXPECT_EQ(Addresses(ui.DiscoveredPrinters()), (std::vector<std::string>{"10.0.0.1"}));
    EXPECT_EQ(Addresses(ui.DiscoveredPrinters6()), (std::vector<std::string>{"fe80::1"}));

    // A full selected list refuses a double click.
    ui.DiscoveredPrinters().clear();
    ui.DiscoveredPrinters6().clear();
    for (int i = 0; i < 301; ++i)
        ui.DiscoveredPrinters().push_back(Rec(u"10.3.0." + host::U16(std::to_string(i)), u"Ordal P-100", i < 300));
    s.messages.clear();
    int selected = 0;
    Show([&](TestPage& p) {
        SelectRows(p.m_ipv4List, {0});
        LRESULT result = 0;
        // The handler is called directly with a null NMHDR; its result is not checked.
        p.OnDblClkIpv4List(nullptr, &result);
        selected = p.m_selectedList.GetItemCount();
    });
    EXPECT_EQ(s.messages, (std::vector<DWORD>{30}));
    EXPECT_EQ(selected, 300);
}

TEST_F(PrinterSearchPage, ColumnClicksSortOneDirectionForAllLists) {
    // Three unchosen records named B, C and A, and two chosen ones named Z and Y, so that the IPv4
    // list and the selected list can be sorted separately.
    ui.DiscoveredPrinters() = {Rec(u"10.0.0.2", u"Ordal P-100", 0, u"B"), Rec(u"10.0.0.1", u"Ordal P-100", 0, u"C"),
                               Rec(u"10.0.0.3", u"Ordal P-100", 0, u"A"), Rec(u"10.0.0.9", u"Ordal P-100", 1, u"Z"),
                               Rec(u"10.0.0.8", u"Ordal P-100", 1, u"Y")};
    std::vector<std::vector<std::string>> seen;
    Show([&](TestPage& p) {
        // Only iSubItem is set, and the header's hdr is passed because the handlers take NMHDR*.
        // After each click, the clicked list's column 2 is recorded.
        auto click = [&](CListCtrl& list, int column, void (CPrinterSearchPage::*handler)(NMHDR*, LRESULT*)) {
            NMLISTVIEW header = {};
            header.iSubItem = column;
            LRESULT result = 0;
            (p.*handler)(&header.hdr, &result);
            seen.push_back(Rows(list));
        };
        click(p.m_ipv4List, 0, &CPrinterSearchPage::OnColumnClickIpv4List);          // by name, ascending
        click(p.m_ipv4List, 2, &CPrinterSearchPage::OnColumnClickIpv4List);          // by address, descending
        click(p.m_selectedList, 2, &CPrinterSearchPage::OnColumnClickSelectedList);  // ascending again
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"10.0.0.3", "10.0.0.2", "10.0.0.1"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"10.0.0.3", "10.0.0.2", "10.0.0.1"}));
    EXPECT_EQ(seen[2], (std::vector<std::string>{"10.0.0.8", "10.0.0.9"}));
}

// ---- the search --------------------------------------------------------------------------------------

TEST_F(PrinterSearchPage, FirstShowingSearchesAtOnceAndSearchRunToItsEndEmptiesList0) {
    // One old install-list entry. The start timer's search must keep it, and OnSearch must leave
    // the list empty.
    s.installList = {{u"Ordal P-100", u"Old", u"IP_1"}};
    std::vector<std::string> v4, v6;
    int passes = 0;
    Show(
        [&](TestPage& p) {
            // The start timer's search (run now if the timer has not come yet) leaves list 0 alone.
            p.OnTimer(kStartTimer);
            v4 = Addresses(ui.DiscoveredPrinters());
            EXPECT_EQ(s.installList.size(), 1u);
            // A second search, run by hand; its IPv6 result is read right after the call.
            p.OnSearch();
            v6 = Addresses(ui.DiscoveredPrinters6());
            passes = p.passes;
        },
        "click IDCANCEL\n",
        [&](TestPage& p) { p.discovery = Finds({{u"Ordal P-100", {u"10.0.0.5", u"fe80::5"}}}); });
    EXPECT_EQ(v4, (std::vector<std::string>{"10.0.0.5"}));
    EXPECT_EQ(v6, (std::vector<std::string>{"fe80::5"}));
    // Two passes, one from the start timer and one from OnSearch.
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(s.installList.empty());
    EXPECT_TRUE(errors_.empty()) << Errors();
}

// An address at which a found printer answers is that printer's: a printer
// that only lists it is not listed there; nor is any of the printers that list
// one address at which none answers.
TEST_F(PrinterSearchPage, APrinterIsNotListedAtAnotherPrintersAddress) {
    std::vector<std::string> v4, names;
    Show(
        [&](TestPage& p) {
            p.OnTimer(kStartTimer);
            v4 = Addresses(ui.DiscoveredPrinters());
            for (const auto& r : ui.DiscoveredPrinters()) names.push_back(host::U8(FieldOf(r, kFieldDeviceName)));
        },
        "click IDCANCEL\n",
        [&](TestPage& p) {
            p.discovery = Finds({{u"Ordal P-100", {u"10.0.0.6", u"10.0.0.7"}, u"other"},
                                 {u"Ordal P-200", {u"10.0.0.7"}, u"victim"},
                                 {u"Ordal P-100", {u"10.0.0.8", u"10.0.0.9"}, u"left"},
                                 {u"Ordal P-200", {u"10.0.0.10", u"10.0.0.9"}, u"right"}});
        });
    EXPECT_EQ(v4, (std::vector<std::string>{"10.0.0.6", "10.0.0.7", "10.0.0.8", "10.0.0.10"}));
    // Names come in the same order as the listed addresses, one record per device.
    EXPECT_EQ(names, (std::vector<std::string>{"other", "victim", "left", "right"}));
    // Each explanation must appear verbatim as a line of s.log.
    for (const std::string line :
         {"The printer other (Ordal P-100) at 10.0.0.6 lists 10.0.0.7 among its addresses, at which the printer victim "
          "answers, so it is not listed there.",
          "The printer left (Ordal P-100) at 10.0.0.8 lists 10.0.0.9 among its addresses, which another printer found "
          "lists too and none answers at, so it is not listed there.",
          "The printer right (Ordal P-200) at 10.0.0.10 lists 10.0.0.9 among its addresses, which another printer found "
          "lists too and none answers at, so it is not listed there."})
        EXPECT_NE(std::find(s.log.begin(), s.log.end(), line), s.log.end()) << line;
    EXPECT_TRUE(errors_.empty()) << Errors();
}

// Every device that answered owns its address, whether the search could
// describe it or not, whatever its model: the printer that only lists it is
// not listed there. Devices of one MAC address are one printer, which keeps
// the address it answers at once. An address that names no printer is not
// listed.
TEST_F(PrinterSearchPage, AnAddressIsTheAnsweringDevicesWhateverItIs) {
    const Device other{u"Ordal P-100", {u"10.0.0.6", u"10.0.0.7"}, u"other"};
    struct Row {
        const char* what;
        std::vector<Device> devices;
        std::vector<std::string> v4;  // the addresses listed
        std::vector<std::string> lines;
    };
    const std::vector<Row> rows = {
        {"the maker's model without a driver in the set",
         {other, {u"Ordal P-999", {u"10.0.0.7"}, u"new"}},
         {"10.0.0.6"},
         {"The printer other (Ordal P-100) at 10.0.0.6 lists 10.0.0.7 among its addresses, at which the printer new "
          "answers, so it is not listed there."}},
        {"another maker's printer, without the maker's objects",
         {other, {u"", {u"10.0.0.7"}, u"laser7"}},
         {"10.0.0.6"},
         {"The printer other (Ordal P-100) at 10.0.0.6 lists 10.0.0.7 among its addresses, at which the printer laser7 "
          "answers, so it is not listed there."}},
        {"a device that answered and gave no values",
         {other, {u"", {u"10.0.0.7"}, u"", u"", 0}},
         {"10.0.0.6"},
         {"The printer other (Ordal P-100) at 10.0.0.6 lists 10.0.0.7 among its addresses, at which a device answers, "
          "so it is not listed there."}},
        {"one printer answering at two addresses",
         {{u"Ordal P-100", {u"10.0.0.8"}, u"wired", u"Printer", 3, u"", u"00:80:77:00:01:08"},
          {u"Ordal P-100", {u"10.0.0.9", u"10.0.0.8"}, u"wireless", u"Printer", 3, u"", u"0080.7700.0108"}},
         {"10.0.0.8", "10.0.0.9"},
         {"The printer wireless (Ordal P-100) at 10.0.0.9 lists 10.0.0.8 among its addresses, which the same printer "
          "(one MAC address) holds through another of its devices, so it is taken there once."}},
        {"addresses that name no printer",
         {{u"Ordal P-100", {u"10.0.0.11", u"127.0.0.1", u"0.0.0.0", u"224.0.0.251", u"255.255.255.255", u"127.0.0.12"},
           u"self"}},
         {"10.0.0.11", "127.0.0.12"},
         {"The printer at 10.0.0.11 (Ordal P-100) reports \"127.0.0.1\" as one of its addresses, the loopback address, "
          "by which every device names itself, not a printer of the network, so it is not listed there.",
          "The printer at 10.0.0.11 (Ordal P-100) reports \"0.0.0.0\" as one of its addresses, the unspecified "
          "address, which names no device, so it is not listed there.",
          "The printer at 10.0.0.11 (Ordal P-100) reports \"224.0.0.251\" as one of its addresses, a multicast "
          "address, which names a group of devices, so it is not listed there.",
          "The printer at 10.0.0.11 (Ordal P-100) reports \"255.255.255.255\" as one of its addresses, the broadcast "
          "address, which names every device of the network, so it is not listed there."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ui.DiscoveredPrinters().clear();
        // The log is cleared per row, so only that row's lines can satisfy its checks.
        s.log.clear();
        std::vector<std::string> v4;
        Show([&](TestPage& p) {
            p.OnTimer(kStartTimer);
            v4 = Addresses(ui.DiscoveredPrinters());
        },
             "click IDCANCEL\n", [&](TestPage& p) { p.discovery = Finds(row.devices); });
        EXPECT_EQ(v4, row.v4);
        for (const std::string& line : row.lines)
            EXPECT_NE(std::find(s.log.begin(), s.log.end(), line), s.log.end()) << line;
    }
    EXPECT_TRUE(errors_.empty()) << Errors();
}

TEST_F(PrinterSearchPage, CancelOrAPassWithoutDoneBringsTheEarlierResultsBack) {
    struct Row {
        const char* what;
        bool answersTerminate;
    };
    // In the first row StopDiscovery sets stop and the discovery sends done. In the second, stop
    // is never set by StopDiscovery and done is never sent; the worker ends only when the
    // destructor sets stop.
    const std::vector<Row> rows = {
        {"cancel in the busy dialog", true},
        {"a library that never sends done", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ui.DiscoveredPrinters() = {Rec(u"10.0.0.1", u"Ordal P-100", 1)};
        s.installList = {{u"Ordal P-100", u"Old", u"IP_1"}};
        s.log.clear();
        std::vector<std::string> after;
        int terminations = 0;
        // The script lets dialog 1028 come without a step of its own; its Cancel is pressed by the
        // discovery's posted message instead.
        host::ui::UseScript("box any OK\nignore dialog 1028\ndialog 3039\nclick IDCANCEL\n");
        TestPage page([&](CDialog& d) {
            auto& p = static_cast<TestPage&>(d);
            auto finds = Finds({{u"Ordal P-200", {u"10.0.0.7"}}}, true, row.answersTerminate);
            const bool cancels = row.answersTerminate;
            // The person presses the busy dialog's Cancel while the library searches.
            p.discovery = [&p, finds, cancels](DWORD user, std::atomic<bool>& stop) {
                // Posted rather than sent, because this runs on the worker thread; the command is
                // queued to the busy dialog.
                if (cancels) ::PostMessageW(p.m_busy.m_hWnd, WM_COMMAND, IDCANCEL, 0);
                finds(user, stop);
            };
            p.answersTerminate = row.answersTerminate;
            p.OnSearch();
            after = Rows(p.m_selectedList);
            terminations = p.terminations;
        });
        page.DoModal();
        EXPECT_EQ(after, (std::vector<std::string>{"10.0.0.1"}));
        EXPECT_EQ(Addresses(ui.DiscoveredPrinters()), (std::vector<std::string>{"10.0.0.1*"}));
        EXPECT_EQ(s.installList.size(), 1u) << "list 0 stays";
        // StopDiscovery is called exactly once in both rows.
        EXPECT_EQ(terminations, 1);
        if (!row.answersTerminate) {
            bool logged = false;
            for (const auto& line : s.log) logged = logged || line.find("did not end in time") != std::string::npos;
            EXPECT_TRUE(logged);
        }
        EXPECT_TRUE(errors_.empty()) << Errors();
        // Cleared so that the next row's check sees only its own errors.
        errors_.clear();
    }
}

// ---- Next: ports and list 0 ---------------------------------------------------------------------------

TEST_F(PrinterSearchPage, PortKeysTellWhetherTheSelectionStillMatchesList0) {
    const std::u16string base = u"System\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
    // Creates the port key under HKEY_LOCAL_MACHINE and writes one REG_SZ value. The byte size
    // counts the terminating zero.
    auto setPort = [&](const std::u16string& port, const std::u16string& name, const std::u16string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (base + port).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    };
    setPort(u"IP_10.0.0.1", u"IPAddress", u"10.0.0.1");
    // IP_host has an empty IPAddress and a HostName, so only the host name can match it.
    setPort(u"IP_host", u"IPAddress", u"");
    setPort(u"IP_host", u"HostName", u"PRN.example");
    setPort(u"IP_v6", u"IPAddress", u"FE80::1");
    struct Row {
        const char* port;
        const char* address;
        INT expected;
    };
    // A port matches its own address and not another one. The host name matches in another case, a
    // port without a key never matches, and the IPv6 address matches in another case.
    const Row rows[] = {{"IP_10.0.0.1", "10.0.0.1", 1}, {"IP_10.0.0.1", "10.0.0.2", 0}, {"IP_host", "prn.example", 1},
                        {"IP_none", "10.0.0.1", 0},      {"IP_v6", "fe80::1", 1}};
    std::vector<INT> got;
    INT changedSame = -1, changedOther = -1;
    ui.DiscoveredPrinters() = {Rec(u"10.0.0.1", u"Ordal P-100", 1)};
    s.installList = {{u"Ordal P-100", u"P", u"IP_10.0.0.1"}};
    Show([&](TestPage& p) {
        for (const Row& r : rows) got.push_back(p.IsPortForAddress(host::U16(r.port).c_str(), host::U16(r.address).c_str()));
        changedSame = p.IsSelectionChanged();
        s.installList[0].port = u"IP_v6";
        changedOther = p.IsSelectionChanged();
    });
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(got[i], rows[i].expected) << rows[i].port << " " << rows[i].address;
    EXPECT_EQ(changedSame, 0);
    EXPECT_EQ(changedOther, 1);
}

TEST_F(PrinterSearchPage, NextRebuildsList0WithDistinctNamesAndEndsWith3000) {
    // Copies the port name with its terminating zero into portName.
    auto withPort = [](DiscoveredPrinterRecord r, const std::u16string& port) {
        std::copy_n(port.c_str(), port.size() + 1, r.portName);
        return r;
    };
    ui.DiscoveredPrinters() = {withPort(Rec(u"10.0.0.1", u"Ordal P-100", 1, u"Office"), u"IP_1"),
                               withPort(Rec(u"10.0.0.2", u"Ordal P-100", 1, u"Office"), u"IP_2"),
                               withPort(Rec(u"10.0.0.3", u"Ordal P-200", 1, u""), u"IP_3"), Rec(u"10.0.0.4", u"Ordal P-100")};
    // The device name of the third is empty: its type names it.
    SetField(ui.DiscoveredPrinters()[2], kFieldDeviceName, u"");
    SetField(ui.DiscoveredPrinters()[2], kFieldDeviceType, u"Lab printer");
    // The created names include each chosen record's port, the first in another case.
    ui.CreatedPortNames() = {u"ip_1", u"IP_2", u"IP_3"};
    // An old entry that the rebuilt list must replace.
    s.installList = {{u"Old", u"Old", u"LPT1:"}};
    s.Set(u"DEFAULTINDEX", u"2");
    // The script checks control 3023 and clicks 3000. The test expects DoModal to return 3000.
    const INT_PTR code = Show([](TestPage&) {}, "check 3023\nclick 3000\n");
    EXPECT_EQ(code, 3000) << Errors();
    ASSERT_EQ(s.installList.size(), 3u);
    EXPECT_EQ(s.installList[0].printer, u"Office");
    // The second Office gets " (2)", so every install name is distinct.
    EXPECT_EQ(s.installList[1].printer, u"Office (2)");
    // With its device name emptied, the third record is named by its type.
    EXPECT_EQ(s.installList[2].printer, u"Lab printer");
    EXPECT_EQ(s.installList[2].driver, u"Ordal P-200");
    EXPECT_EQ(s.installList[1].port, u"IP_2");
    EXPECT_EQ(s.Get(u"DEFAULTINDEX"), u"-1");
    EXPECT_EQ(s.Get(u"InstallPrinterCount"), u"3");
    EXPECT_EQ(s.Get(u"PortSelectCount"), u"0");
    EXPECT_EQ(s.Get(u"SETPP"), u"1");
}

TEST_F(PrinterSearchPage, GenericControllerShowsThePageAsPage1007) {
    ui.DiscoveredPrinters() = {Rec(u"10.0.0.1", u"Ordal P-100")};
    // The page is shown once and ended by clicking 3002; JournalDialogs must then list dialog 3039
    // alone.
    host::ui::UseScript("box any OK\ndialog 3039\nclick 3002\n");
    INT code = 0;
    // The generic launcher (the product's controller shows its own dialog).
    ui.CUiController::ShowPrinterSearchPage(&code);
    EXPECT_EQ(code, 3002) << Errors();
    EXPECT_TRUE(s.Ran("ExtractDiscoveryCabinet"));
    EXPECT_EQ(JournalDialogs(), (std::vector<int>{3039}));
}

// ---- port creation and board drivers ------------------------------------------------------------

// The library's CreatePort as the test's: names a port per address ("" for the
// addresses in `refused`) and records its arguments.
struct PortLibrary {
    // Shared across tests, so each test clears calls and sets refused before use.
    static inline std::vector<std::string> calls;
    static inline std::vector<std::u16string> refused;
    // Records every call as its arguments joined by "|". A refused address returns
    // kHovaPortCreationFailed without setting *portName. Otherwise it returns a newly allocated
    // BSTR padded with spaces on both sides; the expected created names show the page stores them
    // without the spaces.
    static INT CreatePort(BSTR monitor, LPCWSTR address, BSTR queue, BSTR options, INT flag, BSTR* portName) {
        calls.push_back(host::U8(monitor) + "|" + host::U8(address) + "|" + host::U8(queue) + "|" + host::U8(options) +
                        "|" + std::to_string(flag));
        for (const auto& r : refused)
            if (r == address) return kHovaPortCreationFailed;
        *portName = SysAllocString((u"  IP_" + std::u16string(address) + u" ").c_str());
        return kHovaSuccess;
    }
};

class PortPage : public TestPage {
public:
    using TestPage::TestPage;
    // Routes the page's port creation through CreatePorts with the test's CreatePort.
    INT CreatePortForDevice() override { return CreatePorts(&PortLibrary::CreatePort); }
};

TEST_F(PrinterSearchPage, NextMakesOnePortPerChosenPrinterOnceAndStaysWhenOneIsMissing) {
    PortLibrary::calls.clear();
    PortLibrary::refused = {};
    ui.DiscoveredPrinters() = {Rec(u"10.0.0.1", u"Ordal P-100", 1, u"A"), Rec(u"10.0.0.2", u"Ordal P-100")};
    ui.DiscoveredPrinters6() = {Rec(u"fe80::1", u"Ordal P-200", 1, u"B")};
    // Each run uses a fresh PortPage, while the controller's vectors and created names persist
    // between runs.
    auto next = [&](const std::string& steps) {
        host::ui::UseScript("box any OK\nignore dialog 1028\ndialog 3039\n" + steps);
        PortPage page([](CDialog&) {});
        return page.DoModal();
    };
    EXPECT_EQ(next("click 3000\n"), 3000) << Errors();
    // One call per chosen record, the IPv4 one first, each with flag 1.
    EXPECT_EQ(PortLibrary::calls, (std::vector<std::string>{
                                      "Standard TCP/IP Port|10.0.0.1|queue-Ordal P-100|options-10.0.0.1|1",
                                      "Standard TCP/IP Port|fe80::1|queue-Ordal P-200|options-fe80::1|1"}));
    EXPECT_EQ(ui.CreatedPortNames(), (std::vector<std::u16string>{u"IP_10.0.0.1", u"IP_fe80::1"}));
    ASSERT_EQ(s.installList.size(), 2u);
    EXPECT_EQ(s.installList[1].port, u"IP_fe80::1");
    // A second Next with nothing new makes no port.
    EXPECT_EQ(next("click 3000\n"), 3000) << Errors();
    // The second Next finds both ports already made, so CreatePort is not called again.
    EXPECT_EQ(PortLibrary::calls.size(), 2u);

    // A printer whose port was not made: message 9053 and the page stays.
    ui.DiscoveredPrinters()[1].chosen = 1;
    PortLibrary::refused = {u"10.0.0.2"};
    s.messages.clear();
    // The page stays after message 9053, so only the script's cancel ends it.
    EXPECT_EQ(next("click 3000\nclick IDCANCEL\n"), IDCANCEL) << Errors();
    EXPECT_EQ(s.messages, (std::vector<DWORD>{9053}));
    EXPECT_EQ(s.installList.size(), 2u) << "list 0 stays";
}

TEST_F(PrinterSearchPage, BoardDriversFollowThePortsIpv4Address) {
    // With PDL_TYPE set to MERA4, the test expects a board-driver lookup for the chosen printers.
    s.Set(u"PDL_TYPE", u"MERA4");
    ui.DiscoveredPrinters() = {Rec(u"10.0.0.1", u"Ordal M-1", 1)};
    ui.DiscoveredPrinters6() = {Rec(u"fe80::1", u"Ordal M-1", 1)};
    // 12 and 11 are the texts' lengths plus their terminating zeros.
    std::copy_n(u"IP_10.0.0.1", 12, ui.DiscoveredPrinters()[0].portName);
    std::copy_n(u"IP_fe80::1", 11, ui.DiscoveredPrinters6()[0].portName);
    ui.CreatedPortNames() = {u"IP_10.0.0.1", u"IP_fe80::1"};
    // Keyed by model, "@" and IPv4 address; the IPv6 record has no key of its own.
    s.boardDrivers[u"Ordal M-1@10.0.0.1"] = u"Ordal M-1 Board B";
    host::ui::UseScript("box any OK\ndialog 3039\nclick 3000\n");
    TestPage page([](CDialog&) {});
    EXPECT_EQ(page.DoModal(), 3000) << Errors();
    ASSERT_EQ(s.installList.size(), 2u);
    EXPECT_EQ(s.installList[0].driver, u"Ordal M-1 Board B");
    EXPECT_EQ(s.installList[1].driver, u"Ordal M-1") << "no IPv4 record: the driver stays";
    // Only one board request is made, for the IPv4 address.
    EXPECT_EQ(s.boardRequests, (std::vector<std::u16string>{u"Ordal M-1@10.0.0.1"}));
}

}  // namespace printer_search_page_test
