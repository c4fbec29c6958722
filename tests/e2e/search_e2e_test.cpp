// The real Setup from the assembled medium on a fresh machine with printers
// answering SNMP (Debian's snmpd), walked by a UI script through the network
// printer search dialog: the search finds the maker's printer and the printer
// without an address and drops the foreign one; the chosen printer gets a
// port and a printer; Back and Next again make no second port. A test build of
// Setup whose controller keeps the generic printer-search page walks the same
// way through that page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/machine/machine.h"
#include "discovery/discovery_settings.h"
#include "host/net/winsock.h"
#include "tests/support/snmp_agent.h"
#include "tests/support/temp_machine.h"

namespace search_e2e_test {

namespace fs = std::filesystem;
using namespace testsupport;

class NetSearchWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = std::make_unique<TempMachine>("win7-x64", 0.2);  // real agents need real time
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        ASSERT_TRUE(fs::exists(BuildDir() / "medium" / "Setup.exe")) << "the medium is not assembled";
        medium_ = PlaceMedium(*machine_);
    }
    void TearDown() override {
        agents_.clear();
        silent_.clear();
        WSACleanup();
        machine_.reset();
    }

    // A printer at `ip` reporting `address` as its own (empty: none, as a
    // printer that has not been given one yet).
    void Printer(const char* name, const char* ip, const std::string& model, const std::string& mac,
                 const std::string& address) {
        std::vector<std::string> extra{"sysname " + std::string(name), OverrideOctets(MakerOid(6), mac)};
        if (!model.empty()) extra.push_back(OverrideText(MakerOid(4), model));
        extra.push_back(OverrideText(MakerOid(8), address.empty() ? "0.0.0.0" : address));
        agents_.push_back(std::make_unique<SnmpAgent>(machine_->Folder() / "agents" / name, name, ip,
                                                      snmp::kDefaultReadCommunity, "Ordal printer", extra));
        ASSERT_TRUE(agents_.back()->Ready());
    }

    // Another maker's printer at `ip` (OtherMakersAgent).
    void OtherMakersPrinter(const char* name, const char* ip) {
        agents_.push_back(OtherMakersAgent(machine_->Folder() / "agents" / name, name, ip, snmp::kDefaultReadCommunity));
        ASSERT_TRUE(agents_.back()->Ready());
    }

    // The sample driver set with the installation type page (dynamic
    // installation) and the extra lines in [Installer Info].
    void DriverSet(const std::string& extraInstallerInfo) {
        const fs::path ini = medium_ / "MISC" / "InsDrv.ini";
        std::string text = ReadFile(ini);
        fs::remove(ini);  // a link to the build's medium
        text.replace(text.find("Dynamic=0"), 9, "Dynamic=1");
        text.insert(text.find('\n', text.find("[Installer Info]")) + 1, extraInstallerInfo);
        WriteFile(ini, text);
    }

    RunResult RunSetup(const std::string& script) {
        const fs::path scriptPath = machine_->Folder() / "ui-script.txt";
        WriteFile(scriptPath, "timeout 300000\n" + script);
        return testsupport::Run({(medium_ / "Setup.exe").string(), "/LOG", "C:\\search-trace.log"},
                                {{"HOST_UI_SCRIPT", scriptPath.string()}});
    }

    std::vector<int> Dialogs() {
        std::vector<int> out;
        for (const auto& e : host::ReadJournal()) {
            if (e.kind != "dialog") continue;
            const auto at = e.text.find("template=");
            if (at != std::string::npos) out.push_back(std::stoi(e.text.substr(at + 9)));
        }
        return out;
    }

    // The journal's line of the `n`th dialog shown from `templateId` (from 0).
    std::string Shown(int templateId, int n) {
        const std::string key = "template=" + std::to_string(templateId) + " ";
        for (const auto& e : host::ReadJournal())
            if (e.kind == "dialog" && e.text.rfind(key, 0) == 0 && n-- == 0) return e.text;
        return "";
    }

    int Count(const std::string& kind, const std::string& prefix) {
        int n = 0;
        for (const auto& e : host::ReadJournal()) n += e.kind == kind && e.text.rfind(prefix, 0) == 0;
        return n;
    }

    std::string Journal() {
        std::string out;
        for (const auto& e : host::ReadJournal()) out += e.kind + ": " + e.text + "\n";
        return out;
    }

    std::unique_ptr<TempMachine> machine_;
    std::vector<std::unique_ptr<SnmpAgent>> agents_;
    std::vector<std::unique_ptr<BroadcastOnlyAgent>> silent_;  // printers that answer the broadcast only
    fs::path medium_;
};

// The wizard's way to the printer search: the first two pages, the
// installation type (network) and the PCL driver page.
constexpr const char* kToTheSearch = R"(
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3046
check 3065
click "&Next >"
box "Windows Firewall" YES
dialog 3051
check 3070
click "&Next >"
)";

// The maker's printer chosen in the list of found printers and added.
constexpr const char* kAddTheLp1200 = "select 9013 \"Ordal LP 1200 PCL6\"\nclick 9015\n";

// To the search dialog: the search it starts when it opens (no click on
// Search), the maker's printer chosen and added (`add`), Next to the ready
// page, Back to the dialog (its lists kept, no search), Next again, and the
// installation. `extraBoxes` answers what the port path asks on Next,
// `installBoxes` what the installation asks first.
std::string Walk(const std::string& extraBoxes, const std::string& installBoxes,
                 const std::string& add = kAddTheLp1200) {
    return "ignore dialog 9025" + std::string(kToTheSearch) + "dialog 9026\n" + add + R"(click "&Next >"
)" + extraBoxes + R"(
dialog 3048
click "< &Back"
dialog 9026
click "&Next >"
dialog 3048
click "&Install"
)" + installBoxes + R"(
box 186 YES
ignore dialog 3049
dialog 3050
click "&Finish"
)";
}

TEST_F(NetSearchWalkTest, OwnPortsTheChosenPrinterGetsOnePortAndAPrinter) {
    DriverSet("");
    Printer("maker", "127.0.0.101", "Ordal LP 1200 PCL6", "00:80:77:00:01:01", "127.0.0.101");
    Printer("foreign", "127.0.0.102", "Ordal LP 1200 PCL6", "00:11:22:00:01:02", "127.0.0.102");
    Printer("fresh", "127.0.0.103", "", "00:80:77:00:01:03", "");
    const RunResult r = RunSetup(Walk("", "box \"printing module\" YES"));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Journal();
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3046, 3051, 9026, 3048, 9026, 3048, 3049, 3050}));
    // Shown again after Back: the maker's printer chosen, the printer without
    // an address found with its texts, the foreign printer nowhere.
    const std::string again = Shown(9026, 1);
    EXPECT_NE(again.find("9013 SysListView32 \"\" rows: (unknown model) | 00-80-77-00-01-03 | (no address) | fresh;"),
              std::string::npos)
        << again;
    EXPECT_NE(again.find("9014 SysListView32 \"\" rows: Ordal LP 1200 PCL6 | 00-80-77-00-01-01 | 127.0.0.101 | maker;"),
              std::string::npos)
        << again;
    EXPECT_EQ(again.find("00-11-22"), std::string::npos) << again;
    // One Standard TCP/IP port, made on the first Next only.
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_NE(ports.find("IP_127.0.0.101\tStandard TCP/IP Port"), std::string::npos) << ports;
    for (const char* other : {"127.0.0.102", "127.0.0.103"}) EXPECT_EQ(ports.find(other), std::string::npos) << ports;
    EXPECT_EQ(Count("spooler", "add port "), 1) << Journal();
    EXPECT_EQ(Count("porthelper", ""), 0);
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_NE(printers.find("Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.101"), std::string::npos)
        << printers;
}

// The medium goes before the search page (its folder leaves as the search
// library is copied from it): the trace log and a box name the file, the
// medium's folder and the system's reason; the page opens with Search and
// Search by address unusable, and nothing is searched.
TEST_F(NetSearchWalkTest, AMediumGoneBeforeTheSearchIsNamedAndNothingIsSearched) {
    DriverSet("");
    Printer("maker", "127.0.0.101", "Ordal LP 1200 PCL6", "00:80:77:00:01:01", "127.0.0.101");
    ASSERT_EQ(MachineTool({"disk", "leaves-at", "OrdSearch.dll"}).exitCode, 0);
    const RunResult r = RunSetup("ignore dialog 9025" + std::string(kToTheSearch) + R"(
box "OrdSearch.dll of the network printer search could not be copied from" OK
dialog 9026
click "Cancel"
box "cancel the installation" YES
dialog 3047
click "&Finish"
)");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Journal();
    const std::string trace = ReadUtf16File(machine_->Linux("C:\\search-trace.log"));
    const size_t line = trace.find("*** ERROR : The file OrdSearch.dll of the network printer search could not be copied from ");
    ASSERT_NE(line, std::string::npos) << trace;
    const std::string error = trace.substr(line, trace.find_first_of("\r\n", line) - line);
    EXPECT_NE(error.find("\\NETSRCH: The system cannot find the "), std::string::npos) << error;
    const std::string page = Shown(9026, 0);
    EXPECT_NE(page.find("9016 Button \"Search\" disabled"), std::string::npos) << page;
    EXPECT_NE(page.find("9017 Button \"Search by address...\" disabled"), std::string::npos) << page;
    EXPECT_EQ(Count("search", ""), 0) << Journal();
}

// A printer whose panel shows its address with leading zeros reports it so:
// the parts are decimal, and the port prints to that printer (read as octal,
// 127.000.000.0104 would be 127.0.0.68, another device).
TEST_F(NetSearchWalkTest, AnAddressReportedWithLeadingZerosIsTheAddressItsNumbersSay) {
    DriverSet("");
    Printer("panel", "127.0.0.104", "Ordal LP 1200 PCL6", "00:80:77:00:01:04", "127.000.000.0104");
    const RunResult r = RunSetup(Walk("", "box \"printing module\" YES"));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Journal();
    EXPECT_NE(Shown(9026, 1).find("Ordal LP 1200 PCL6 | 00-80-77-00-01-04 | 127.0.0.104 | panel;"), std::string::npos)
        << Shown(9026, 1);
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_EQ(LinesWith(ports, "IP_").size(), 1u) << ports;
    EXPECT_EQ(LinesWith(ports, "IP_127.0.0.104\tStandard TCP/IP Port").size(), 1u) << ports;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_NE(printers.find("\tport=IP_127.0.0.104"), std::string::npos) << printers;
}

TEST_F(NetSearchWalkTest, PortHelperInstallsItsMonitorAndMakesOnePort) {
    DriverSet("StandardTcpIpPort=No\n");
    Printer("maker", "127.0.0.111", "Ordal LP 1200 PCL6", "00:80:77:00:01:11", "127.0.0.111");
    Printer("foreign", "127.0.0.112", "Ordal LP 1200 PCL6", "00:11:22:00:01:12", "127.0.0.112");
    Printer("fresh", "127.0.0.113", "", "00:80:77:00:01:13", "");
    // The helper's option is off: question 9046, answered Yes.
    const RunResult r = RunSetup(Walk("box 9046 YES", ""));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Journal();
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3046, 3051, 9026, 3048, 9026, 3048, 3049, 3050}));
    // The helper's component installed once, its option on, one port made on
    // the first Next only.
    EXPECT_NE(MachineTool({"monitors"}).out.find("Ordal LPR Port"), std::string::npos);
    EXPECT_EQ(Count("porthelper", "HelperInstall "), 1) << Journal();
    EXPECT_EQ(Count("porthelper", "HelperApplyOptionOn"), 1) << Journal();
    EXPECT_EQ(Count("porthelper", "HelperCreatePort 127.0.0.111: made"), 1) << Journal();
    EXPECT_EQ(Count("porthelper", "HelperCreatePort"), 1) << Journal();
    EXPECT_EQ(Count("spooler", "add port "), 1) << Journal();
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_NE(ports.find("127.0.0.111:"), std::string::npos) << ports;
    for (const char* other : {"127.0.0.112", "127.0.0.113"}) EXPECT_EQ(ports.find(other), std::string::npos) << ports;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_NE(printers.find("Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=127.0.0.111:"), std::string::npos)
        << printers;
}

// Printers as a site with DHCP and printers of its own language has them: a
// printer that reports another's address as its own, MAC texts without the
// usual separators (and one that is none), a name in UTF-8. The walk chooses
// the LP 1200; after Back the lists show each printer once, on its own
// address, under its own name, and the one port is the chosen printer's.
struct Rows {
    const char* name;
    std::vector<std::tuple<const char*, const char*, const char*, std::string, const char*>> printers;  // name, ip, model, MAC, address
    std::vector<std::string> found;   // rows of the list of found printers after Back
    std::string chosen;               // the chosen row
    std::vector<std::string> search;  // lines of the search library's journal
    std::string port;                 // the one port made
    std::vector<std::pair<const char*, const char*>> otherMakers = {};  // name, ip: printers of another maker
    std::vector<const char*> asleep = {};  // addresses of printers that answer the broadcast and then nothing
    // When given, the person searches this address (Search by address) and
    // then adds the two printers found by a double click each: the second
    // row, then the first (where the search put the printer it found).
    const char* searchedAddress = nullptr;
};

void PrintTo(const Rows& c, std::ostream* os) { *os << c.name; }

class NetSearchRowsTest : public NetSearchWalkTest, public ::testing::WithParamInterface<Rows> {};

TEST_P(NetSearchRowsTest, EachPrinterIsListedOnceOnItsOwnAddress) {
    const Rows& c = GetParam();
    DriverSet("");
    for (const auto& [name, ip, model, mac, address] : c.printers) Printer(name, ip, model, mac, address);
    for (const auto& [name, ip] : c.otherMakers) OtherMakersPrinter(name, ip);
    for (const char* ip : c.asleep)
        silent_.push_back(std::make_unique<BroadcastOnlyAgent>((std::string("asleep-") + ip).c_str(), ip,
                                                                snmp::kDefaultReadCommunity, "Ordal printer"));
    const std::string add =
        c.searchedAddress == nullptr
            ? std::string(kAddTheLp1200)
            : "click 9017\ndialog 9010\nset 9018 \"" + std::string(c.searchedAddress) + "\"\nclick IDOK\n" +
                  "activate 9013 #1\nactivate 9013 #0\n";
    const RunResult r = RunSetup(Walk("", "box \"printing module\" YES", add));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Journal();
    const std::string again = Shown(9026, 1);
    std::string found;  // the list of found printers, all its rows
    for (const auto& row : c.found) found += (found.empty() ? "" : "; ") + row;
    EXPECT_NE(again.find("9013 SysListView32 \"\" rows: " + found + "; 9015 "), std::string::npos) << again;
    EXPECT_NE(again.find("9014 SysListView32 \"\" rows: " + c.chosen + ";"), std::string::npos) << again;
    for (const auto& line : c.search) EXPECT_NE(Count("search", line), 0) << line << "\n" << Journal();
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_EQ(LinesWith(ports, "IP_").size(), 1u) << ports;
    EXPECT_EQ(LinesWith(ports, c.port + "\tStandard TCP/IP Port").size(), 1u) << ports;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "\tport=" + c.port).size(), 1u) << printers;
}

const Rows kRows[] = {
    // Its former lease, now the other printer's: the one answering at the
    // address keeps it; the other is listed without one, for Set address.
    {"one reports the address another answers at",
     {{"owner", "127.0.0.141", "Ordal LP 1200 PCL6", "00:80:77:00:01:41", "127.0.0.141"},
      {"claimer", "127.0.0.142", "Ordal LP 1600 PCL6", "00:80:77:00:01:42", "127.0.0.141"}},
     {"(unknown model) | 00-80-77-00-01-42 | (no address) | claimer"},
     "Ordal LP 1200 PCL6 | 00-80-77-00-01-41 | 127.0.0.141 | owner",
     {"The printer at 127.0.0.142 reports 127.0.0.141, an address another printer has too, as its own: it is listed "
      "without an address."},
     "IP_127.0.0.141"},
    {"MAC texts of 12 digits with and without separators, and a name in UTF-8",
     {{"B\xC3\xBCro-Drucker", "127.0.0.151", "Ordal LP 1200 PCL6", "008077000312", "127.0.0.151"},
      {"dotted", "127.0.0.152", "Ordal LP 1600 PCL6", "0080.7700.0313", "127.0.0.152"},
      {"broken", "127.0.0.153", "Ordal LP 1600 PCL6", "00:80:77:00:03", "127.0.0.153"}},
     {"Ordal LP 1600 PCL6 | 00-80-77-00-03-13 | 127.0.0.152 | dotted",
      "Ordal LP 1600 PCL6 |  | 127.0.0.153 | broken"},
     "Ordal LP 1200 PCL6 | 00-80-77-00-03-12 | 127.0.0.151 | B\xC3\xBCro-Drucker",
     {"The printer at 127.0.0.153 reports \"00:80:77:00:03\" as its MAC address, which is no MAC address: it is "
      "listed without one."},
     "IP_127.0.0.151"},
    // The device answering at the address the claimer reports is none of the
    // set's printers, yet the address is its own.
    {"the address is the maker's printer's of a model without a driver in the set",
     {{"claimer", "127.0.0.161", "Ordal LP 1600 PCL6", "00:80:77:00:01:61", "127.0.0.162"},
      {"newer", "127.0.0.162", "Ordal LP 9999", "00:80:77:00:01:62", "127.0.0.162"},
      {"chosen", "127.0.0.163", "Ordal LP 1200 PCL6", "00:80:77:00:01:63", "127.0.0.163"}},
     {"(unknown model) | 00-80-77-00-01-61 | (no address) | claimer"},
     "Ordal LP 1200 PCL6 | 00-80-77-00-01-63 | 127.0.0.163 | chosen",
     {"The printer at 127.0.0.161 reports 127.0.0.162, an address another printer has too, as its own: it is listed "
      "without an address."},
     "IP_127.0.0.163"},
    {"the address is another maker's printer's",
     {{"claimer", "127.0.0.171", "Ordal LP 1600 PCL6", "00:80:77:00:01:71", "127.0.0.172"},
      {"chosen", "127.0.0.173", "Ordal LP 1200 PCL6", "00:80:77:00:01:73", "127.0.0.173"}},
     {"(unknown model) | 00-80-77-00-01-71 | (no address) | claimer"},
     "Ordal LP 1200 PCL6 | 00-80-77-00-01-73 | 127.0.0.173 | chosen",
     {"The printer at 127.0.0.171 reports 127.0.0.172, an address another printer has too, as its own: it is listed "
      "without an address."},
     "IP_127.0.0.173",
     {{"laser", "127.0.0.172"}}},
    {"the address is a printer's that answers the broadcast and then nothing",
     {{"claimer", "127.0.0.181", "Ordal LP 1600 PCL6", "00:80:77:00:01:81", "127.0.0.182"},
      {"chosen", "127.0.0.183", "Ordal LP 1200 PCL6", "00:80:77:00:01:83", "127.0.0.183"}},
     {"(unknown model) | 00-80-77-00-01-81 | (no address) | claimer"},
     "Ordal LP 1200 PCL6 | 00-80-77-00-01-83 | 127.0.0.183 | chosen",
     {"The printer at 127.0.0.181 reports 127.0.0.182, an address another printer has too, as its own: it is listed "
      "without an address."},
     "IP_127.0.0.183",
     {},
     {"127.0.0.182"}},
    // The person finds the printer listed without an address by Search by
    // address, at the address it answers at, and chooses every row: it is
    // still listed without one, and only the owner is installed there.
    {"the claimer found by Search by address",
     {{"owner", "127.0.0.191", "Ordal LP 1200 PCL6", "00:80:77:00:01:91", "127.0.0.191"},
      {"claimer", "127.0.0.192", "Ordal LP 1600 PCL6", "00:80:77:00:01:92", "127.0.0.191"}},
     {"(unknown model) | 00-80-77-00-01-92 | (no address) | claimer"},
     "Ordal LP 1200 PCL6 | 00-80-77-00-01-91 | 127.0.0.191 | owner",
     {"The printer at 127.0.0.192 reports 127.0.0.191, an address another printer has too, as its own: it is listed "
      "without an address."},
     "IP_127.0.0.191",
     {},
     {},
     "127.0.0.192"},
    {"the claimer found by Search by address, the owner answering the broadcast only",
     {{"claimer", "127.0.0.195", "Ordal LP 1600 PCL6", "00:80:77:00:01:95", "127.0.0.196"},
      {"chosen", "127.0.0.197", "Ordal LP 1200 PCL6", "00:80:77:00:01:97", "127.0.0.197"}},
     {"(unknown model) | 00-80-77-00-01-95 | (no address) | claimer"},
     "Ordal LP 1200 PCL6 | 00-80-77-00-01-97 | 127.0.0.197 | chosen",
     {"The printer at 127.0.0.195 reports 127.0.0.196, an address another printer has too, as its own: it is listed "
      "without an address."},
     "IP_127.0.0.197",
     {},
     {"127.0.0.196"},
     "127.0.0.195"},
    // Addresses that name no printer: the printer is listed without an
    // address, for Set address.
    {"addresses that name no printer",
     {{"loop", "127.0.0.201", "Ordal LP 1600 PCL6", "00:80:77:00:02:01", "127.0.0.1"},
      {"everyone", "127.0.0.202", "Ordal LP 1600 PCL6", "00:80:77:00:02:02", "255.255.255.255"},
      {"group", "127.0.0.203", "Ordal LP 1600 PCL6", "00:80:77:00:02:03", "224.0.0.251"},
      {"chosen", "127.0.0.204", "Ordal LP 1200 PCL6", "00:80:77:00:02:04", "127.0.0.204"}},
     {"(unknown model) | 00-80-77-00-02-01 | (no address) | loop",
      "(unknown model) | 00-80-77-00-02-02 | (no address) | everyone",
      "(unknown model) | 00-80-77-00-02-03 | (no address) | group"},
     "Ordal LP 1200 PCL6 | 00-80-77-00-02-04 | 127.0.0.204 | chosen",
     {"The printer at 127.0.0.201 reports 127.0.0.1 as its address, the loopback address, by which every device names "
      "itself, not a printer of the network: it is listed without an address.",
      "The printer at 127.0.0.202 reports 255.255.255.255 as its address, the broadcast address, which names every "
      "device of the network: it is listed without an address.",
      "The printer at 127.0.0.203 reports 224.0.0.251 as its address, a multicast address, which names a group of "
      "devices: it is listed without an address."},
     "IP_127.0.0.204"},
    // Its wired and wireless interfaces on one subnet: one MAC address, both
    // reporting the first's address; one row, at that address, to be added.
    {"one printer answering at two addresses",
     {{"wired", "127.0.0.211", "Ordal LP 1200 PCL6", "00:80:77:00:02:11", "127.0.0.211"},
      {"wireless", "127.0.0.212", "Ordal LP 1200 PCL6", "00:80:77:00:02:11", "127.0.0.211"}},
     {},
     "Ordal LP 1200 PCL6 | 00-80-77-00-02-11 | 127.0.0.211 | wireless",
     {},
     "IP_127.0.0.211"},
    // Embedded agents pad their texts.
    {"a MAC text with a trailing blank",
     {{"padded", "127.0.0.221", "Ordal LP 1200 PCL6", "00:80:77:00:02:21 ", "127.0.0.221"}},
     {},
     "Ordal LP 1200 PCL6 | 00-80-77-00-02-21 | 127.0.0.221 | padded",
     {},
     "IP_127.0.0.221"},
    {"a MAC text with a NUL",
     {{"nul", "127.0.0.222", "Ordal LP 1200 PCL6", std::string("00:80:77:00:02:22\0", 18), "127.0.0.222"}},
     {},
     "Ordal LP 1200 PCL6 | 00-80-77-00-02-22 | 127.0.0.222 | nul",
     {},
     "IP_127.0.0.222"},
};

INSTANTIATE_TEST_SUITE_P(Search, NetSearchRowsTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::to_string(info.index); });

// The test build of Setup in place of the medium's: page 1007 is the generic
// printer-search page. Its start timer searches; the maker's printer is chosen
// and added, Next makes its port and the printer to install; Back from the
// ready page and Next again; the installation.
TEST_F(NetSearchWalkTest, GenericSearchPageTheChosenPrinterGetsOnePortAndAPrinter) {
    DriverSet("");
    LinkOrCopy(GENERIC_SEARCH_SETUP, medium_ / "Setup.exe");
    Printer("maker", "127.0.0.121", "Ordal LP 1200 PCL6", "00:80:77:00:01:21", "127.0.0.121");
    Printer("other", "127.0.0.122", "Ordal LP 1200 PCL6", "00:80:77:00:01:22", "127.0.0.122");
    const RunResult r = RunSetup(std::string(kToTheSearch) + R"(dialog 3039
wait 3061 "maker"
select 3061 "maker"
click 3020
click "&Next >"
dialog 3048
click "< &Back"
dialog 3039
click "&Next >"
dialog 3048
click "&Install"
box "printing module" YES
box 186 YES
ignore dialog 3049
dialog 3050
click "&Finish"
)");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Journal();
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3046, 3051, 3039, 3048, 3039, 3048, 3049, 3050}));
    // The ready page names the printer (its device name), the driver of its
    // model and its new port; after Back the page shows the choice kept.
    const std::string ready = Shown(3048, 1);
    EXPECT_NE(ready.find("items: \"Printers to install:\", \"    Printer: maker\", \"    Driver: Ordal LP 1200 PCL6\", "
                         "\"    Port: IP_127.0.0.121\"; no selection"),
              std::string::npos)
        << ready;
    const std::string again = Shown(3039, 1);
    EXPECT_NE(again.find("3061 SysListView32 \"\" rows: other |  | 127.0.0.122 |"), std::string::npos) << again;
    EXPECT_NE(again.find("3062 SysListView32 \"\" rows: maker |  | 127.0.0.121 |"), std::string::npos) << again;
    // One Standard TCP/IP port, made on the first Next only, whose key holds
    // the printer's address.
    EXPECT_EQ(Count("spooler", "add port "), 1) << Journal();
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_NE(ports.find("IP_127.0.0.121\tStandard TCP/IP Port"), std::string::npos) << ports;
    EXPECT_EQ(ports.find("127.0.0.122"), std::string::npos) << ports;
    const std::string key = MachineTool({"reg", "export", "HKLM\\System\\CurrentControlSet\\Control\\Print\\Monitors\\"
                                                          "Standard TCP/IP Port\\Ports\\IP_127.0.0.121"}).out;
    EXPECT_NE(key.find("\"IPAddress\"=\"127.0.0.121\""), std::string::npos) << key;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_NE(printers.find("maker\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.121"), std::string::npos) << printers;
    EXPECT_EQ(printers.find("127.0.0.122"), std::string::npos) << printers;
}

// The way from the search dialog to the end: Cancel, confirmed, and the
// interruption page's Exit.
constexpr const char* kCancelTheSearch = R"(click "Cancel"
box "cancel the installation" YES
dialog 3047
click "&Finish"
)";

// A search that finds nothing makes the dialog start its search library
// afresh and search once more: every context the library gave is ended once,
// and no call uses one that was ended. Search finds nothing again, with the
// same restart.
TEST_F(NetSearchWalkTest, ASearchThatFindsNothingRestartsTheSearchLibrary) {
    DriverSet("");
    const RunResult r = RunSetup("ignore dialog 9025" + std::string(kToTheSearch) + "dialog 9026\nclick 9016\n" +
                                 kCancelTheSearch);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Journal();
    std::vector<std::string> calls;
    std::string live;  // the context the library gave last, while it is not ended
    for (const auto& e : host::ReadJournal()) {
        if (e.kind != "search") continue;
        const std::string call = e.text.substr(0, e.text.find(' '));
        calls.push_back(call == "SearchBroadcast" ? call + e.text.substr(e.text.find(" -> ")) : call);
        if (call == "SearchInitialize") {
            EXPECT_TRUE(live.empty()) << Journal();
            live = e.text.substr(e.text.find(" -> ") + 4);
        } else {
            const std::string context = e.text.substr(call.size() + 1, e.text.find(' ', call.size() + 1) - call.size() - 1);
            EXPECT_EQ(context, live) << e.text;
            if (call == "SearchTerminate") live.clear();
        }
    }
    const std::vector<std::string> restart = {"SearchTerminate", "SearchInitialize", "SearchBroadcast -> 0 nodes"};
    std::vector<std::string> expected = {"SearchInitialize", "SearchBroadcast -> 0 nodes"};
    expected.insert(expected.end(), restart.begin(), restart.end());
    expected.push_back("SearchBroadcast -> 0 nodes");  // Search
    expected.insert(expected.end(), restart.begin(), restart.end());
    expected.push_back("SearchTerminate");  // the dialog closes
    EXPECT_EQ(calls, expected) << Journal();
    EXPECT_EQ(Count("message", "9027"), 0);  // finding nothing is no message
}

// A printer without an address takes the one the person gives it, and then
// answers nothing of its configuration any more (the snmpd agent's maker
// objects come from a script that falls silent once written to): the status
// polls run into the driver set's time-out, the search afterwards does not
// find that printer again, and the person is told that it does not answer.
TEST_F(NetSearchWalkTest, APrinterThatFallsSilentAfterTakingItsAddressRunsIntoTheTimeOut) {
    DriverSet("SetAddressTimeout=3\n");
    const fs::path folder = machine_->Folder() / "agents" / "silent";
    fs::create_directories(folder);
    const std::string maker = "." + snmp::FormatOid(MakerOid(4)).substr(0, snmp::FormatOid(MakerOid(4)).size() - 4);
    // The maker's objects come from one process that snmpd keeps
    // (pass_persist), which answers each request as it comes: its MAC and no
    // address until an address is set (a file the set leaves), then nothing.
    const fs::path script = folder / "maker.sh";
    WriteFile(script, "#!/bin/sh\n"
                      "written=\"" + (folder / "written").string() + "\"\n"
                      "while read -r command; do\n"
                      "  case \"$command\" in\n"
                      "  PING) echo PONG ;;\n"
                      "  set) read -r oid; read -r value; : > \"$written\"; echo DONE ;;\n"
                      "  get) read -r oid\n"
                      "    [ -e \"$written\" ] && oid=\"written$oid\"\n"
                      "    case \"$oid\" in\n"
                      "    " + maker + ".6.0) printf '%s\\nstring\\n%s\\n' \"$oid\" 00:80:77:00:01:31 ;;\n"
                      "    " + maker + ".8.0) printf '%s\\nstring\\n%s\\n' \"$oid\" 0.0.0.0 ;;\n"
                      "    *) echo NONE ;;\n"
                      "    esac ;;\n"
                      "  getnext) read -r oid; echo NONE ;;\n"
                      "  *) exit 0 ;;\n"
                      "  esac\n"
                      "done\n");
    fs::permissions(script, fs::perms::owner_all);
    agents_.push_back(std::make_unique<SnmpAgent>(
        folder, "silent", "127.0.0.131", snmp::kDefaultReadCommunity, "Ordal printer",
        std::vector<std::string>{"sysname silent",
                                 "rwcommunity " + std::string(discovery::kDefaultWriteCommunity) + " 127.0.0.0/8",
                                 "pass_persist " + maker + " " + script.string()}));
    ASSERT_TRUE(agents_.back()->Ready());
    const RunResult r = RunSetup("ignore dialog 9025" + std::string(kToTheSearch) + R"walk(dialog 9026
select 9013 "(unknown model)"
click 9021
dialog 9011
check 9020
set 9024 "127.0.0.135"
click IDOK
box 9037 OK
)walk" + kCancelTheSearch);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Journal();
    EXPECT_EQ(Count("search", "SetDeviceAddress 127.0.0.131 127.0.0.135 -> 0"), 1) << Journal();
}

}  // namespace search_e2e_test
