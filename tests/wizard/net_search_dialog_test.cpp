// The network printer search dialog over the real framework, with a search
// library and a port-monitor helper of the test's own: the filtering of found
// devices, the list settings of InsDrv.ini, the button states, setting an
// address, Next with its component install, option question and ports, and
// the address check of the small dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_access.h"
#include "host/base/utf.h"
#include "host/ui/afxwin.h"
#include "host/ui/backend.h"
#include "host/ui/ui.h"
#include "host/ui/window_backend.h"
#include "tests/support/temp_machine.h"
#include "tests/support/xvfb.h"
#include "tests/wizard/page_probe.h"
#include "tests/wizard/ui_fixture.h"
#include "wizard/net_search_dialog.h"
#include "wizard/ui_controller.h"

namespace net_search_dialog_test {

using namespace wizardtest;
using namespace wizard;

// ---- the test's search library ----

// The searches of all devices: counted, and one the test holds runs until it
// lets it end.
struct HeldSearch {
    std::mutex lock;
    std::condition_variable changed;
    bool hold = false;     // the next search waits while this is set
    bool waiting = false;  // a search is held now
    int searches = 0;      // searches begun

    void Reset() {
        std::lock_guard<std::mutex> guard(lock);
        hold = waiting = false;
        searches = 0;
    }
    // On the search's worker thread.
    void Enter() {
        std::unique_lock<std::mutex> guard(lock);
        ++searches;
        waiting = hold;
        changed.notify_all();
        // Bounded, so that a test that gives up does not hang the dialog.
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return !hold; });
        waiting = false;
        changed.notify_all();
    }
    void Hold(bool on) {
        std::lock_guard<std::mutex> guard(lock);
        hold = on;
        changed.notify_all();
    }
    bool Await(const std::function<bool()>& ready) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), ready);
    }
};
HeldSearch g_held;

struct FakeNode {
    std::vector<BYTE> mac;
    std::vector<BYTE> ipv4;
    std::string model, name;
    WORD option = 0;
};

std::vector<SearchResultNode> g_nodes;        // the list the next search returns
std::vector<FakeNode> g_broadcast;            // what a search of all devices finds
std::vector<FakeNode> g_addressAnswer;        // what a search of one address finds
std::vector<DWORD> g_searchedAddresses;
INT g_setAddressCode = 0;
std::deque<INT> g_statuses;                   // statuses in turn (then 0)
int g_broadcasts = 0;

SearchResultNode* Publish(const std::vector<FakeNode>& nodes) {
    g_nodes.assign(nodes.size(), SearchResultNode{});
    for (size_t i = 0; i < nodes.size(); ++i) {
        SearchResultNode& n = g_nodes[i];
        std::memset(&n, 0, sizeof n);
        std::copy(nodes[i].mac.begin(), nodes[i].mac.end(), n.mac);
        std::copy(nodes[i].ipv4.begin(), nodes[i].ipv4.end(), n.ipv4);
        std::memcpy(n.modelName, nodes[i].model.data(), std::min(nodes[i].model.size(), sizeof n.modelName));
        std::memcpy(n.nodeName, nodes[i].name.data(), std::min(nodes[i].name.size(), sizeof n.nodeName));
        n.optionNumber = nodes[i].option;
    }
    for (size_t i = 0; i + 1 < g_nodes.size(); ++i) g_nodes[i].next = &g_nodes[i + 1];
    return g_nodes.empty() ? nullptr : &g_nodes[0];
}

SearchResultNode* FakeBroadcast(DWORD) {
    g_held.Enter();
    ++g_broadcasts;
    return Publish(g_broadcast);
}
SearchResultNode* FakeAddress(DWORD, DWORD address, DWORD) {
    g_searchedAddresses.push_back(address);
    return Publish(g_addressAnswer);
}
INT FakeSetAddress(SearchResultNode*, DWORD) { return g_setAddressCode; }
INT FakeStatus(SearchResultNode*) {
    if (g_statuses.empty()) return 0;
    const INT s = g_statuses.front();
    g_statuses.pop_front();
    return s;
}
void FakeTerminate(DWORD) {}

// ---- the test's port-monitor helper ----

struct Helper {
    INT installed = 0;  // HelperGetInstalledVersion's result
    DWORD installedVersion[4] = {1, 2, 3, 4};
    DWORD packageVersion[4] = {1, 2, 3, 4};
    INT installResult = 0;
    INT optionSupported = 1, optionState = 1;
    INT createResult = 0;
    std::vector<std::string> calls;
};
Helper g_helper;

void PackageVersion(DWORD* a, DWORD* b, DWORD* c, DWORD* d) {
    *a = g_helper.packageVersion[0], *b = g_helper.packageVersion[1], *c = g_helper.packageVersion[2],
    *d = g_helper.packageVersion[3];
}
INT InstalledVersion(DWORD* a, DWORD* b, DWORD* c, DWORD* d) {
    *a = g_helper.installedVersion[0], *b = g_helper.installedVersion[1], *c = g_helper.installedVersion[2],
    *d = g_helper.installedVersion[3];
    return g_helper.installed;
}
INT Install() {
    g_helper.calls.push_back("install");
    return g_helper.installResult;
}
INT CreatePort(const char* address, char* name, INT size, INT*) {
    g_helper.calls.push_back(std::string("port ") + address);
    if (g_helper.createResult != 0) return g_helper.createResult;
    const std::string port = std::string("ORD_") + address;
    std::memset(name, 'x', static_cast<size_t>(size));  // no zero: the name is read within the buffer
    std::memcpy(name, port.c_str(), port.size() + 1);
    return 0;
}
INT OptionSupported(INT*) { return g_helper.optionSupported; }
void OptionState(INT* state) { *state = g_helper.optionState; }
void SetOption(INT on, INT) { g_helper.calls.push_back(on ? "option on" : "option off"); }
void ApplyOn() { g_helper.calls.push_back("apply on"); }
void ApplyOff() { g_helper.calls.push_back("apply off"); }

class TestDialog : public Probe<CNetPrinterSearchDlg> {
public:
    explicit TestDialog(std::function<void(CDialog&)> atShow) : Probe<CNetPrinterSearchDlg>(std::move(atShow)) {}
    BOOL StageFiles() override { return TRUE; }
    BOOL LoadSearchLibrary() override {
        m_searchTerminate = &FakeTerminate;
        m_searchBroadcast = &FakeBroadcast;
        m_searchAddressFn = &FakeAddress;
        m_setDeviceAddress = &FakeSetAddress;
        m_getSetAddressStatus = &FakeStatus;
        m_context = 7;
        return TRUE;
    }
    BOOL LoadHelperLibrary() override {
        m_helperGetPackageVersion = &PackageVersion;
        m_helperGetInstalledVersion = &InstalledVersion;
        m_helperInstall = &Install;
        m_helperCreatePort = &CreatePort;
        m_helperIsOptionSupported = &OptionSupported;
        m_helperGetOptionState = &OptionState;
        m_helperSetOption = &SetOption;
        m_helperApplyOptionOn = &ApplyOn;
        m_helperApplyOptionOff = &ApplyOff;
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = Probe<CNetPrinterSearchDlg>::WindowProc(message, wParam, lParam);
        if (message == WM_SEARCH_ALL) searched = true;
        return result;
    }
    bool searched = false;
    // The check binds the entries again from the loaded helper, which the
    // test's dialog has none of: it keeps the test's entries.
    BOOL CheckHelperLibrary() override { return TRUE; }
};

FakeNode Node(BYTE last, const std::string& model, BYTE prefix = 0x11, std::vector<BYTE> ipv4 = {}) {
    FakeNode n;
    n.mac = {0x00, 0x80, prefix, 0x00, 0x00, last};
    n.ipv4 = ipv4.empty() ? std::vector<BYTE>{10, 0, 0, last} : ipv4;
    n.model = model;
    n.name = "NODE" + std::to_string(last);
    return n;
}

std::vector<std::string> Column(CListCtrl& list, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(host::U8(list.GetItemText(i, column)));
    return out;
}

void AddChosen(CListCtrl& list, const std::u16string& address, const char16_t* model = u"Ordal P-100") {
    const int row = list.InsertItem(list.GetItemCount(), model, 0);
    list.SetItemText(row, 1, (u"00-80-11-00-00-" + address.substr(address.size() - 1)).c_str());
    list.SetItemText(row, 2, address.c_str());
    list.SetItemText(row, 3, u"NODE");
}

class NetSearchDialog : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        g_broadcast = {};
        g_addressAnswer = {};
        g_searchedAddresses.clear();
        g_setAddressCode = 0;
        g_statuses.clear();
        g_broadcasts = 0;
        g_held.Reset();
        g_helper = Helper{};
        std::filesystem::create_directories(M().Linux("C:\\Work"));
        s.Set(u"TEMPPATH", u"C:\\Work\\");
        s.models = {u"Ordal P-100", u"Ordal P-200", u"Ordal B\u00FCro"};
        WriteInsDrv("SearchModels=Ordal P-100, ordal p-200, Ordal B\xFCro\nSearchMacPrefixes=00-80-11\nStandardTcpIpPort=No\n");
        // The port utility reads the own-port-creation switch through the application's properties.
        AppServices services;
        services.propertyStore = &s.store;
        app_ = std::make_unique<ScopedAppServices>(services);
    }
    void TearDown() override {
        app_.reset();
        UiFixture::TearDown();
    }
    std::unique_ptr<ScopedAppServices> app_;
    void WriteInsDrv(const std::string& installerInfo) {
        testsupport::WriteFile(M().Linux("C:\\Work\\InsDrv.ini"), "[Installer Info]\n" + installerInfo);
    }
    // Shows the dialog and runs `atShow` once it is shown and its first search
    // has ended (`steps` answer the dialogs it opens); a dialog still open
    // afterwards is cancelled.
    INT_PTR Show(std::function<void(TestDialog&)> atShow, const std::string& steps = "") {
        host::ui::UseScript("dialog 9026\n" + steps);
        const bool searches = ui.SearchResults().empty() && ui.GetBrowserMode() == 0;
        bool looked = false;
        TestDialog dialog([&](CDialog& d) {
            // The first search pumps messages: the look waits for its end.
            auto& t = static_cast<TestDialog&>(d);
            if (looked) return;
            if (!t.Ready() || t.WaitShown() || (searches && !t.searched)) {
                t.PostMessage(WM_PROBE);
                return;
            }
            looked = true;
            atShow(t);
            if (t.Ready()) t.EndDialog(IDCANCEL);
        });
        return dialog.DoModal();
    }
    static void Select(CListCtrl& list, const std::vector<int>& rows) {
        for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED);
        for (int r : rows) list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    }
};

// ---- found devices ---------------------------------------------------------------------------------------

TEST_F(NetSearchDialog, FoundDevicesPassTheVendorAndModelTests) {
    struct Row {
        const char* what;
        std::vector<FakeNode> nodes;
        INT platform;
        std::vector<std::string> models;  // column 0 of the found rows
    };
    FakeNode noModel = Node(5, "");
    noModel.option = 4;
    // Printers whose MAC address the library could not read (six zero bytes).
    auto macless = [](BYTE last, const std::string& model) {
        FakeNode n = Node(last, model);
        n.mac.assign(6, 0);
        return n;
    };
    const std::vector<Row> rows = {
        {"a foreign prefix is dropped", {Node(1, "Ordal P-100", 0x22)}, 0, {}},
        {"a model in the list, without regard to case", {Node(1, "ORDAL P-200")}, 0, {"ORDAL P-200"}},
        {"a letter beyond English in another case, in the ANSI code page",
         {Node(1, "ORDAL B\xDCRO")}, 0, {"ORDAL B\u00DCRO"}},
        {"a model outside the list", {Node(1, "Other X")}, 0, {}},
        {"no model: shown as unknown elsewhere", {noModel}, 0, {"(unknown model)"}},
        {"no model on platform 310 with the option number", {noModel}, 310, {"(unknown model)"}},
        {"one MAC twice gives one row", {Node(1, "Ordal P-100"), Node(1, "Ordal P-100")}, 0, {"Ordal P-100"}},
        {"no MAC address: a model of the set shows the maker's printer", {macless(6, "Ordal P-100")}, 0, {"Ordal P-100"}},
        {"no MAC address and a model outside the list", {macless(6, "Other X")}, 0, {}},
        {"no MAC address and no model: nothing shows the maker's", {macless(6, "")}, 0, {}},
        {"no MAC address: two printers at two addresses give two rows, one at one address",
         {macless(6, "Ordal P-100"), macless(7, "Ordal P-200"), macless(6, "Ordal P-100")},
         0,
         {"Ordal P-200", "Ordal P-100"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_broadcast = row.nodes;
        s.platform = row.platform;
        s.optionNumber = 4;
        std::vector<std::string> models, addresses, macs;
        Show([&](TestDialog& d) {
            models = Column(d.FoundList(), 0);
            addresses = Column(d.FoundList(), 2);
            macs = Column(d.FoundList(), 1);
        });
        EXPECT_EQ(models, row.models);
        const bool withoutMac = !row.nodes.empty() && row.nodes[0].mac == std::vector<BYTE>(6, 0);
        for (const std::string& mac : macs) EXPECT_EQ(mac.empty(), withoutMac) << mac;
        if (!models.empty() && models[0] == "(unknown model)") {
            EXPECT_EQ(addresses[0], "(no address)");
        }
    }
    // On platform 310 an unknown model needs the module's option number.
    g_broadcast = {noModel};
    s.platform = 310;
    s.optionNumber = 3;
    std::vector<std::string> models;
    Show([&](TestDialog& d) { models = Column(d.FoundList(), 0); });
    EXPECT_TRUE(models.empty());
    EXPECT_TRUE(errors_.empty()) << Errors();
}

TEST_F(NetSearchDialog, AChosenDeviceFoundAgainByAddressReturnsToTheFoundList) {
    g_broadcast = {Node(1, "Ordal P-100"), Node(2, "Ordal P-100")};
    g_addressAnswer = {Node(1, "Ordal P-100")};
    std::vector<std::string> found, chosen;
    Show(
        [&](TestDialog& d) {
            Select(d.FoundList(), {0, 1});
            d.AddToSelection();
            d.OnAddressSearch();
            found = Column(d.FoundList(), 1);
            chosen = Column(d.ChosenList(), 1);
        },
        "dialog 9010\nset 9018 \"10.0.0.1\"\nclick IDOK\n");
    EXPECT_EQ(found, (std::vector<std::string>{"00-80-11-00-00-01"})) << Errors();
    EXPECT_EQ(chosen, (std::vector<std::string>{"00-80-11-00-00-02"}));
    ASSERT_FALSE(g_searchedAddresses.empty());
    EXPECT_EQ(g_searchedAddresses.back(), 0x0100000Au);
}

TEST_F(NetSearchDialog, IniListsTakeAtMost99EntriesWithoutBlanks) {
    // 100 entries within the value's 260 characters.
    std::string hundred = " m0\t";
    for (int i = 1; i < 100; ++i) hundred += ",m";
    WriteInsDrv("SearchModels=" + hundred + "\nSearchMacPrefixes= , 00-80-11 ,,\nSetAddressTimeout=0\n");
    Show([&](TestDialog& d) {
        EXPECT_EQ(d.Models().size(), 99u);
        EXPECT_EQ(d.Models().front(), u"m0");
        EXPECT_EQ(d.VendorPrefixes(), (std::vector<std::u16string>{u"00-80-11"}));
        EXPECT_EQ(d.SetAddressTimeout(), 0);
        EXPECT_EQ(d.OptionNumber(), 3);
        std::vector<std::u16string> list;
        EXPECT_FALSE(d.ReadIniList(list, u"Missing"));
        EXPECT_FALSE(d.ReadIniList(list, u""));
    });
}

// ---- buttons ------------------------------------------------------------------------------------------------

TEST_F(NetSearchDialog, AddAndSetAddressFollowTheSelectedRows) {
    g_broadcast = {Node(1, "Ordal P-100"), Node(2, "Ordal P-100"), Node(3, "")};
    struct Row {
        std::vector<int> selected;
        bool add, setAddress;
    };
    const std::vector<Row> rows = {
        {{}, false, false}, {{0}, true, false}, {{2}, false, true}, {{0, 1}, true, false}, {{0, 2}, false, false},
    };
    Show([&](TestDialog& d) {
        ASSERT_EQ(d.FoundList().GetItemCount(), 3);
        for (const Row& row : rows) {
            Select(d.FoundList(), row.selected);
            d.UpdateControls();
            EXPECT_EQ(Enabled(d, IDC_NS_ADD), row.add) << row.selected.size();
            EXPECT_EQ(Enabled(d, IDC_NS_SET_ADDRESS), row.setAddress) << row.selected.size();
        }
        // A device without an address never moves.
        Select(d.FoundList(), {0, 1, 2});
        d.AddToSelection();
        EXPECT_EQ(Column(d.FoundList(), 2), (std::vector<std::string>{"(no address)"}));
        EXPECT_EQ(d.ChosenList().GetItemCount(), 2);
        EXPECT_TRUE(Enabled(d, IDC_NS_NEXT));
    });
}

TEST_F(NetSearchDialog, ClicksAndDoubleClicksMoveRowsAndCloseIsGrayedWhileBusy) {
    g_broadcast = {Node(1, "Ordal P-100"), Node(2, "Ordal P-100"), Node(3, "Ordal P-100")};
    Show([&](TestDialog& d) {
        // The row images leave out their magenta background.
        ASSERT_EQ(d.m_images.GetImageCount(), 2);
        for (int i : {0, 1}) EXPECT_EQ(host::ui::ImageMaskColor(d.m_images, i), RGB(255, 0, 255)) << i;

        // Two rows clicked (Ctrl+click on the second), then Add; a double click moves one row back.
        ASSERT_EQ(host::ui::SelectItems(d.FoundList().m_hWnd, {0, 2}), "");
        EXPECT_TRUE(Enabled(d, IDC_NS_ADD));
        d.SendDlgItemMessage(IDC_NS_ADD, BM_CLICK, 0, 0);
        EXPECT_EQ(Column(d.ChosenList(), 2), (std::vector<std::string>{"10.0.0.1", "10.0.0.3"}));
        ASSERT_EQ(host::ui::ActivateItem(d.ChosenList().m_hWnd, 0), "");
        EXPECT_EQ(Column(d.ChosenList(), 2), (std::vector<std::string>{"10.0.0.3"}));
        ASSERT_EQ(host::ui::ActivateItem(d.FoundList().m_hWnd, 0), "");
        EXPECT_EQ(d.ChosenList().GetItemCount(), 2);

        // The Close command is grayed while the dialog is busy.
        CMenu* menu = d.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        d.DisableControls();
        EXPECT_EQ(menu->GetMenuState(SC_CLOSE, MF_BYCOMMAND), MF_GRAYED);
        d.UpdateControls();
        EXPECT_EQ(menu->GetMenuState(SC_CLOSE, MF_BYCOMMAND), MF_ENABLED);
    });
    EXPECT_TRUE(errors_.empty()) << Errors();
}

TEST_F(NetSearchDialog, SetAddressMapsCodesAndStatusesToMessages) {
    struct Row {
        const char* what;
        INT code;
        std::deque<INT> statuses;
        INT timeout;
        std::vector<FakeNode> answer;
        std::vector<DWORD> messages;
    };
    const std::vector<Row> rows = {
        {"code 3", 3, {}, 30, {}, {9032}},
        {"code 5", 5, {}, 30, {}, {9033}},
        {"code 7", 7, {}, 30, {}, {9034}},
        {"code 10", 10, {}, 30, {}, {9036}},
        {"an unknown code", 42, {}, 30, {}, {9028}},
        {"status 11", 0, {11}, 30, {}, {9037}},
        {"5, 5, 0: done, found with a known model", 0, {5, 5, 0}, 30, {Node(9, "Ordal P-100")}, {}},
        {"done, found with another model", 0, {0}, 30, {Node(9, "Other X")}, {9042}},
        {"done, nobody answers", 0, {0}, 30, {}, {9027}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_broadcast = {Node(9, "")};
        g_setAddressCode = row.code;
        g_statuses = row.statuses;
        g_addressAnswer = row.answer;
        s.messages.clear();
        host::clock::SetScale(0.001);
        Show(
            [&](TestDialog& d) {
                Select(d.FoundList(), {0});
                d.OnSetAddress();
            },
            "dialog 9011\ncheck 9020\nset 9024 \"10.0.0.9\"\nclick IDOK\n");
        EXPECT_EQ(s.messages, row.messages);
    }
    EXPECT_TRUE(errors_.empty()) << Errors();
}

// ---- Next ------------------------------------------------------------------------------------------------

TEST_F(NetSearchDialog, NextInstallsTheComponentWhenAbsentOrOlder) {
    struct Row {
        const char* what;
        INT installed;
        DWORD installedVersion[4];
        INT installResult;
        bool installs;
        const char16_t* restart;  // PMRESTARTREQUIRED after
        std::vector<DWORD> messages;
        INT_PTR end;
    };
    const std::vector<Row> rows = {
        {"absent, installed", 0, {0, 0, 0, 0}, 0, true, u"0", {}, 3000},
        {"older, installed with a restart", 1, {1, 2, 2, 9}, 3011, true, u"1", {}, 3000},
        {"older, install fails", 1, {1, 2, 3, 3}, 5, true, u"0", {9052}, IDCANCEL},
        {"equal: nothing installed", 1, {1, 2, 3, 4}, 5, false, u"", {}, 3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_helper = Helper{};
        g_helper.installed = row.installed;
        std::copy(std::begin(row.installedVersion), std::end(row.installedVersion), g_helper.installedVersion);
        g_helper.installResult = row.installResult;
        s.Set(u"PMRESTARTREQUIRED", u"");
        s.messages.clear();
        s.installList.clear();
        ui.CreatedPorts().clear();
        ui.SearchResults().clear();
        const INT_PTR end = Show([&](TestDialog& d) {
            AddChosen(d.ChosenList(), u"10.0.0.1");
            d.OnOkSelected();
        });
        EXPECT_EQ(end, row.end) << Errors();
        EXPECT_EQ(!g_helper.calls.empty() && g_helper.calls[0] == "install", row.installs);
        EXPECT_EQ(s.Get(u"PMRESTARTREQUIRED"), row.restart);
        EXPECT_EQ(s.messages, row.messages);
        EXPECT_EQ(s.installList.size(), row.end == 3000 ? 1u : 0u);
    }
}

TEST_F(NetSearchDialog, TheOptionQuestionAndItsAnswerByWindowsVersion) {
    struct Row {
        INT versionNt;
        INT answer;
        std::vector<std::string> calls;
    };
    const std::vector<Row> rows = {
        {501, IDYES, {"option on", "port 10.0.0.1"}},
        {501, IDNO, {"option off", "port 10.0.0.1"}},
        {600, IDYES, {"option on", "apply on", "port 10.0.0.1"}},
        {600, IDNO, {"option off", "apply off", "port 10.0.0.1"}},
    };
    for (const Row& row : rows) {
        g_helper = Helper{};
        g_helper.installed = 1;
        g_helper.optionState = 0;
        s.versionNt = row.versionNt;
        s.answers[9046] = row.answer;
        s.messages.clear();
        ui.CreatedPorts().clear();
        ui.SearchResults().clear();
        Show([&](TestDialog& d) {
            AddChosen(d.ChosenList(), u"10.0.0.1");
            d.OnOkSelected();
        });
        EXPECT_EQ(g_helper.calls, row.calls) << row.versionNt << " " << row.answer;
        EXPECT_EQ(s.messages, (std::vector<DWORD>{9046}));
    }
}

TEST_F(NetSearchDialog, NextMakesPortsOnceAndRebuildsListZeroOnlyWhenTheChoiceChanged) {
    g_helper.installed = 1;
    g_helper.optionSupported = 0;
    s.Set(u"PortSelectCount", u"2");
    // First Next: two ports, two printers of the first model.
    INT_PTR end = Show(
        [&](TestDialog& d) {
            AddChosen(d.ChosenList(), u"10.0.0.1");
            AddChosen(d.ChosenList(), u"10.0.0.2");
            d.OnOkSelected();
        });
    EXPECT_EQ(end, 3000);
    EXPECT_EQ(g_helper.calls, (std::vector<std::string>{"port 10.0.0.1", "port 10.0.0.2"}));
    ASSERT_EQ(s.installList.size(), 2u);
    EXPECT_EQ(s.installList[0].port, u"ORD_10.0.0.1");
    EXPECT_EQ(s.installList[0].driver, u"Ordal P-100");
    EXPECT_NE(s.installList[0].printer, s.installList[1].printer);
    EXPECT_EQ(s.Get(u"InstallPrinterCount"), u"2");
    EXPECT_EQ(s.Get(u"DEFAULTINDEX"), u"-1");
    EXPECT_EQ(s.Get(u"PortSelectCount"), u"0");
    ASSERT_EQ(ui.CreatedPorts().size(), 2u);
    ASSERT_EQ(ui.SearchResults().size(), 2u);

    // Back-Next with the same choice: the lists come back without a search,
    // no port is made and list 0 is left as it is.
    g_helper.calls.clear();
    s.Set(u"DEFAULTINDEX", u"untouched");
    const int broadcasts = g_broadcasts;
    end = Show([&](TestDialog& d) {
        EXPECT_EQ(d.ChosenList().GetItemCount(), 2);
        d.OnOkSelected();
    });
    EXPECT_EQ(end, 3000);
    EXPECT_EQ(g_broadcasts, broadcasts);
    EXPECT_TRUE(g_helper.calls.empty());
    EXPECT_EQ(s.Get(u"DEFAULTINDEX"), u"untouched");

    // One row removed: list 0 is rebuilt without it, still no port.
    end = Show(
        [&](TestDialog& d) {
            Select(d.ChosenList(), {0});
            d.RemoveFromSelection();
            d.OnOkSelected();
        });
    EXPECT_EQ(end, 3000);
    EXPECT_TRUE(g_helper.calls.empty());
    ASSERT_EQ(s.installList.size(), 1u);
    EXPECT_EQ(s.installList[0].port, u"ORD_10.0.0.2");
    EXPECT_EQ(s.Get(u"InstallPrinterCount"), u"1");
    EXPECT_EQ(s.Get(u"DEFAULTINDEX"), u"-1");
}

// Each device gets the driver of the model it reports when the driver set
// has that model (its letters as the driver set writes them), else the
// driver set's first model; the same when list 0 is rebuilt.
TEST_F(NetSearchDialog, EachDeviceGetsTheDriverOfItsOwnModel) {
    g_helper.installed = 1;
    g_helper.optionSupported = 0;
    INT_PTR end = Show([&](TestDialog& d) {
        AddChosen(d.ChosenList(), u"10.0.0.1", u"ordal p-200");
        AddChosen(d.ChosenList(), u"10.0.0.2", u"Ordal P-100");
        AddChosen(d.ChosenList(), u"10.0.0.3", u"Ordal P-900");
        d.OnOkSelected();
    });
    EXPECT_EQ(end, 3000);
    EXPECT_EQ(s.GetInstallDriverNames(), (std::vector<std::u16string>{u"Ordal P-200", u"Ordal P-100", u"Ordal P-100"}));
    EXPECT_EQ(s.installList[0].printer.find(u"Ordal P-200"), 0u);

    end = Show([&](TestDialog& d) {
        Select(d.ChosenList(), {1});
        d.RemoveFromSelection();
        d.OnOkSelected();
    });
    EXPECT_EQ(end, 3000);
    EXPECT_EQ(s.GetInstallDriverNames(), (std::vector<std::u16string>{u"Ordal P-200", u"Ordal P-100"}));
}

TEST_F(NetSearchDialog, Exactly300RowsAreAppliedAnd301Refused) {
    g_helper.installed = 1;
    for (int n : {300, 301}) {
        s.messages.clear();
        s.messageArgs.clear();
        s.installList.clear();
        ui.CreatedPorts().clear();
        ui.SearchResults().clear();
        const INT_PTR end = Show(
            [&](TestDialog& d) {
                for (int i = 0; i < n; ++i)
                    AddChosen(d.ChosenList(), u"10.1." + host::U16(std::to_string(i / 250)) + u"." +
                                                  host::U16(std::to_string(i % 250)));
                d.OnOkSelected();
            });
        if (n == 300) {
            EXPECT_EQ(end, 3000);
            EXPECT_EQ(s.installList.size(), 300u);
        } else {
            EXPECT_EQ(end, IDCANCEL);
            EXPECT_EQ(s.messages, (std::vector<DWORD>{30}));
            EXPECT_EQ(s.messageArgs.back(), (std::vector<std::string>{"300", "300"}));
            EXPECT_TRUE(s.installList.empty());
        }
    }
}

TEST_F(NetSearchDialog, AFailedPortKeepsThePageAndThePrinterOutOfListZero) {
    g_helper.installed = 1;
    g_helper.createResult = 5;
    const INT_PTR end = Show([&](TestDialog& d) {
        AddChosen(d.ChosenList(), u"10.0.0.1");
        d.OnOkSelected();
    });
    EXPECT_EQ(end, IDCANCEL);
    EXPECT_EQ(s.messages, (std::vector<DWORD>{9053}));
    EXPECT_TRUE(s.installList.empty());
    EXPECT_TRUE(ui.CreatedPorts().empty());
}

TEST_F(NetSearchDialog, BrowserModeShowsTwoSampleRowsAndNoHandlerActs) {
    ui.SetBrowserMode(1);
    const INT_PTR end = Show(
        [&](TestDialog& d) {
            EXPECT_EQ(Column(d.FoundList(), 0), (std::vector<std::string>{"(unknown model)", "ORDAL-SAMPLE"}));
            Select(d.FoundList(), {1});
            d.AddToSelection();
            EXPECT_EQ(d.ChosenList().GetItemCount(), 0);
        });
    ui.SetBrowserMode(0);
    EXPECT_EQ(end, IDCANCEL);
    EXPECT_EQ(g_broadcasts, 0);
}

// The medium went (taken out, renamed) before the search page: its first
// file cannot be staged. The trace log and a box name the file, the medium's
// folder and the system's reason, and Search stays unusable without a search
// library; nothing is searched.
TEST_F(NetSearchDialog, AMediumGoneBeforeTheSearchIsNamedAndSearchStaysUnusable) {
    std::filesystem::create_directories(M().Linux("C:\\Medium\\NETSRCH"));
    std::filesystem::rename(M().Linux("C:\\Medium"), M().Linux("C:\\Medium-old"));
    s.Set(u"SOURCEDIR", u"C:\\Medium");
    class StagingDialog : public TestDialog {
    public:
        using TestDialog::TestDialog;
        BOOL StageFiles() override { return CNetPrinterSearchDlg::StageFiles(); }
    };
    const std::string why = "The file OrdPortHelper.dll of the network printer search could not be copied from "
                            "C:\\Medium\\NETSRCH: The system cannot find the path specified.";
    host::ui::UseScript("box \"OrdPortHelper.dll of the network printer search could not be copied\" OK\ndialog 9026\n");
    bool searchUsable = true;
    StagingDialog dialog([&](CDialog& d) {
        searchUsable = Enabled(d, IDC_NS_SEARCH) || Enabled(d, IDC_NS_ADDRESS_SEARCH);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(errors_.empty()) << Errors();
    EXPECT_NE(std::find(s.log.begin(), s.log.end(), "*** ERROR : " + why), s.log.end()) << ::testing::PrintToString(s.log);
    EXPECT_FALSE(searchUsable);
    EXPECT_EQ(g_broadcasts, 0);
}

// ---- the address check -------------------------------------------------------------------------------------

TEST_F(NetSearchDialog, TheAddressCheckRefusesBadTextsAndHandsTheOwnerBack) {
    for (const char* text : {"0.0.0.0", "", "1.2.3.4."}) {
        SCOPED_TRACE(text);
        s.messages.clear();
        host::ui::UseScript(std::string("dialog 9010\nset 9018 \"") + text + "\"\nclick IDOK\nclick IDCANCEL\n");
        CDialog owner;
        CAddressEntryDlg entry(&owner);
        EXPECT_EQ(entry.DoModal(), IDCANCEL);
        EXPECT_EQ(s.messages, (std::vector<DWORD>{9038}));
        EXPECT_TRUE(entry.m_addressText.empty());
        EXPECT_EQ(ui.GetCurrentDialog(), &owner);
    }
    host::ui::UseScript("dialog 9011\ncheck 9020\nset 9024 \"10.0.0.5\"\ncheck 9019\nclick IDOK\n");
    CDialog owner;
    CSearchOptionDlg option(&owner);
    EXPECT_EQ(option.DoModal(), IDOK);
    EXPECT_EQ(option.m_automatic, 1);
    EXPECT_TRUE(option.m_addressText.empty());
    EXPECT_EQ(ui.GetCurrentDialog(), &owner);

    host::ui::UseScript("dialog 9010\nset 9018 \"10.0.0.5\"\nclick IDOK\n");
    CAddressEntryDlg entry(&owner);
    EXPECT_EQ(entry.DoModal(), IDOK);
    EXPECT_EQ(entry.m_addressText, u"10.0.0.5");
    EXPECT_EQ(entry.m_addressValue, 0x0500000Au);
    EXPECT_TRUE(errors_.empty()) << Errors();
}

// ---- at real windows -------------------------------------------------------------------------------------

namespace win = host::ui::window;

// Waits (real time) until `ready` holds.
bool Eventually(const std::function<bool()>& ready, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

// The widget of a dialog's control as the window shows it now (empty when there is none).
win::WidgetBox Widget(HWND dialog, int id) {
    int w = 0, h = 0;
    std::vector<win::WidgetBox> boxes;
    win::Widgets(dialog, w, h, boxes);
    for (const auto& b : boxes)
        if (b.id == id) return b;
    return win::WidgetBox{};
}

// A key of the X server's keyboard (XTest) in the dialog's window.
bool KeyIn(HWND dialog, const std::string& key, bool alt = false) {
    unsigned long window = 0;
    if (!Eventually([&] { return (window = win::ScreenWindow(dialog)) != 0; })) return false;
    return testsupport::KeyOnScreen(window, key, alt);
}

// The search dialog in a window of its own under a private X server, used by
// a person (X events) from another thread.
class NetSearchWindow : public NetSearchDialog {
protected:
    void SetUp() override {
        std::string why;
        if (testsupport::StartXvfb(why).empty()) GTEST_SKIP() << why;
        NetSearchDialog::SetUp();
        host::ui::UseScript("");
        setenv("HOST_UI", "window", 1);
        running_ = true;
    }
    void TearDown() override {
        if (!running_) return;
        unsetenv("HOST_UI");
        NetSearchDialog::TearDown();
    }
    // Runs the dialog while `person` acts once its first search has ended; a
    // dialog the person leaves open is ended with 4242.
    INT_PTR RunWithPerson(const std::function<void(HWND)>& person) {
        std::atomic<HWND> shown{nullptr};
        TestDialog dialog([&](CDialog& d) { shown = d.m_hWnd; });
        std::thread helper([&] {
            // The first search has begun, and ended once the dialog takes input again.
            if (!g_held.Await([] { return g_held.searches >= 1; }) ||
                !Eventually([&] {
                    return shown.load() != nullptr && ::IsWindowEnabled(shown) && Widget(shown, IDC_NS_SEARCH).enabled;
                })) {
                ADD_FAILURE() << "the dialog was not shown";
                if (shown.load() != nullptr) ::EndDialog(shown, 4242);
                return;
            }
            person(shown);
            g_held.Hold(false);
            // A person who gave up leaves the address window open: it goes first.
            if (HWND entry = ::FindWindowW(nullptr, u"Search by Address")) ::EndDialog(entry, IDCANCEL);
            if (::IsWindow(shown)) ::EndDialog(shown, 4242);
        });
        const INT_PTR end = dialog.DoModal();
        helper.join();
        return end;
    }
    bool running_ = false;
};

// While a search runs, the dialog and its buttons are drawn disabled, and what
// the person does to it meanwhile is dropped, as Windows drops input to a
// disabled window: Alt+S and Alt+B at once search and do not go back
// afterwards; Escape, a close request and a click on Back ask nothing and end
// nothing. Once the search has ended the dialog takes the person's keys again.
TEST_F(NetSearchWindow, InputDuringASearchIsDroppedAndItsButtonsAreDrawnDisabled) {
    g_broadcast = {Node(1, "Ordal P-100")};
    bool drawnDisabled = false, stayed = false;
    const INT_PTR end = RunWithPerson([&](HWND d) {
        ASSERT_TRUE(g_held.Await([] { return g_held.searches == 1; }));
        g_held.Hold(true);
        ASSERT_TRUE(KeyIn(d, "s", true));
        ASSERT_TRUE(KeyIn(d, "b", true));
        ASSERT_TRUE(g_held.Await([] { return g_held.waiting; })) << "the search did not start";
        drawnDisabled = Eventually([&] {
            return !Widget(d, IDC_NS_BACK).enabled && !Widget(d, IDCANCEL).enabled &&
                   !Widget(d, IDC_NS_ADDRESS_SEARCH).enabled && !Widget(d, IDC_NS_SEARCH).enabled;
        });
        ASSERT_TRUE(KeyIn(d, "Escape"));
        ASSERT_TRUE(testsupport::CloseOnScreen(win::ScreenWindow(d)));
        win::Place place;
        ASSERT_TRUE(win::WindowPlace(d, place));
        const win::WidgetBox back = Widget(d, IDC_NS_BACK);
        ASSERT_TRUE(testsupport::ClickOnScreen(place.x + back.x + back.w / 2, place.y + back.y + back.h / 2));
        // The window has taken all of it before the search may end.
        win::Focused(d);
        win::Focused(d);
        g_held.Hold(false);
        // The next key after the search: another search, run after anything left over.
        ASSERT_TRUE(Eventually([&] { return Widget(d, IDC_NS_SEARCH).enabled; })) << "the search did not end";
        // The keyboard is back on Search, where the dialog puts it after a search.
        EXPECT_TRUE(Eventually([&] { return win::Focused(d) == ::GetDlgItem(d, IDC_NS_SEARCH); }));
        ASSERT_TRUE(KeyIn(d, "s", true));
        ASSERT_TRUE(g_held.Await([] { return g_held.searches == 3; })) << "the dialog took no key after the search";
        stayed = Eventually([&] { return Widget(d, IDC_NS_SEARCH).enabled; });
    });
    EXPECT_TRUE(drawnDisabled) << "Back, Cancel and the search buttons were drawn enabled during the search";
    EXPECT_TRUE(stayed);
    EXPECT_EQ(end, 4242) << "the dialog ended by what came during the search";
    EXPECT_FALSE(s.Ran("AskYesNo")) << "a cancel question was asked";
    EXPECT_TRUE(errors_.empty()) << Errors();
}

// Search by address: an address the check refuses (message 9038) stays in the
// box selected, shown so, and the address typed next replaces it.
TEST_F(NetSearchWindow, ARefusedAddressIsSelectedSoThatTheNextOneReplacesIt) {
    g_broadcast = {Node(1, "Ordal P-100")};
    g_addressAnswer = {Node(101, "Ordal P-100", 0x11, {127, 0, 0, 101})};
    std::string kept;
    const INT_PTR end = RunWithPerson([&](HWND d) {
        ASSERT_TRUE(KeyIn(d, "y", true));
        HWND entry = nullptr;
        ASSERT_TRUE(Eventually([&] {
            // Found once it exists, before its controls do: shown with the keyboard in its edit.
            entry = ::FindWindowW(nullptr, u"Search by Address");
            const HWND edit = entry != nullptr ? ::GetDlgItem(entry, 9018) : nullptr;
            return edit != nullptr && win::Focused(entry) == edit;
        }));
        const HWND edit = ::GetDlgItem(entry, 9018);
        const auto text = [&] {
            WCHAR buffer[64] = {};
            ::GetWindowTextW(edit, buffer, 64);
            return host::U8(buffer);
        };
        ASSERT_TRUE(win::Type(entry, "10.0.0"));
        ASSERT_TRUE(Eventually([&] { return text() == "10.0.0"; }));
        ASSERT_TRUE(KeyIn(entry, "Return"));
        ASSERT_TRUE(Eventually([&] {
            const win::WidgetBox box = Widget(entry, 9018);
            kept = box.label + " [" + std::to_string(box.selectionFrom) + "," + std::to_string(box.selectionTo) + "] " +
                   (win::Focused(entry) == edit ? "focused" : "not focused");
            return win::Focused(entry) == edit && box.label == "10.0.0" && box.selectionFrom == 0 && box.selectionTo == 6;
        })) << "kept " << kept;
        ASSERT_TRUE(win::Type(entry, "127.0.0.101"));
        ASSERT_TRUE(Eventually([&] { return text() == "127.0.0.101"; })) << text();
        ASSERT_TRUE(KeyIn(entry, "Return"));
        ASSERT_TRUE(Eventually([&] { return !::IsWindow(entry); }));
        ASSERT_TRUE(Eventually([&] { return Widget(d, IDC_NS_SEARCH).enabled; }));
    });
    EXPECT_EQ(end, 4242);
    EXPECT_EQ(s.messages, (std::vector<DWORD>{9038}));
    EXPECT_EQ(g_searchedAddresses, (std::vector<DWORD>{0x6500007Fu}));
    EXPECT_TRUE(errors_.empty()) << Errors();
}

// The found printers are chosen as in a Windows list view: Shift+click
// chooses the range from the row clicked before, Shift+Up narrows it, and
// Ctrl+click adds a row; Add takes the three at once.
TEST_F(NetSearchWindow, FoundPrintersAreChosenByRangesAndAddedRows) {
    g_broadcast = {Node(1, "Ordal P-100"), Node(2, "Ordal P-100"), Node(3, "Ordal P-100"), Node(4, "Ordal P-100")};
    const INT_PTR end = RunWithPerson([&](HWND d) {
        const HWND found = ::GetDlgItem(d, IDC_NS_FOUND_LIST), chosen = ::GetDlgItem(d, IDC_NS_CHOSEN_LIST);
        const auto selected = [&] {
            std::vector<int> rows;
            const auto n = static_cast<int>(::SendMessageW(found, LVM_GETITEMCOUNT, 0, 0));
            for (int i = 0; i < n; ++i)
                if (::SendMessageW(found, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED)
                    rows.push_back(i);
            return rows;
        };
        const auto expect = [&](const std::string& what, const std::vector<int>& rows) {
            EXPECT_TRUE(Eventually([&] { return selected() == rows; })) << what << ": " << ::testing::PrintToString(selected());
        };
        ASSERT_TRUE(Eventually([&] { return ::SendMessageW(found, LVM_GETITEMCOUNT, 0, 0) == 4; }));
        win::Place place;
        ASSERT_TRUE(win::WindowPlace(d, place));
        const win::WidgetBox box = Widget(d, IDC_NS_FOUND_LIST);
        // Below the list's header, a row of 17 pixels each.
        const auto click = [&](int row, const char* held) {
            return testsupport::ClickOnScreen(place.x + box.x + 40, place.y + box.y + 2 + 19 + row * 17 + 8, held);
        };
        ASSERT_TRUE(click(0, ""));
        expect("a click on the first", {0});
        ASSERT_TRUE(click(2, "Shift_L"));
        expect("Shift+click on the third", {0, 1, 2});
        ASSERT_TRUE(Eventually([&] { return win::Focused(d) == found; }));
        ASSERT_TRUE(testsupport::KeyOnScreen(win::ScreenWindow(d), "Up", false, true));
        expect("Shift+Up", {0, 1});
        ASSERT_TRUE(click(3, "Control_L"));
        expect("Ctrl+click on the fourth", {0, 1, 3});
        ASSERT_TRUE(Eventually([&] { return Widget(d, IDC_NS_ADD).enabled; })) << "Add stays disabled";
        ASSERT_TRUE(KeyIn(d, "a", true));
        ASSERT_TRUE(Eventually([&] { return ::SendMessageW(chosen, LVM_GETITEMCOUNT, 0, 0) == 3; }))
            << ::SendMessageW(chosen, LVM_GETITEMCOUNT, 0, 0) << " rows added";
        EXPECT_EQ(::SendMessageW(found, LVM_GETITEMCOUNT, 0, 0), 1);
    });
    EXPECT_EQ(end, 4242);
    EXPECT_TRUE(errors_.empty()) << Errors();
}

}  // namespace net_search_dialog_test
