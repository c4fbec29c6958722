// The stand-in discovery libraries against real SNMP agents (Debian's snmpd)
// and the spooler, and the whole silent discovery over them: agents found by
// broadcast, their descriptions, the ports made and the install list.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>
#include <tuple>
#include <vector>

#include "host/fs/env.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/net/winsock.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "spooler/installer_ops_proxy.h"
#include "discovery/discovery_settings.h"
#include "discovery/search_library.h"
#include "tests/discovery/discovery_fixture.h"
#include "tests/support/snmp_agent.h"
#include "tests/support/spooler_state.h"

namespace standins_test {

using namespace disctest;
using testsupport::MakerOid;
using testsupport::OverrideText;
using testsupport::SnmpAgent;
using testsupport::kTcpPortsKey;
using testsupport::RegNumber;
using testsupport::RegText;

// The one model the tests treat as kept; it is put in util_.models in SetUp and passed to Record
// in the port tests, so the names built from it can be checked exactly.
const char16_t kModel[] = u"Ordal LP 1200 PCL6";
// Fixture that runs the discovery against live SNMP agents on loopback addresses, with the spooler
// reached through proxy_ and the three discovery modules copied into the folder the discovery
// loads them from.
class StandinTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        // Loosens the clock scale so the agents' answers arrive inside the discovery's time-outs.
        M().SetIni("Clock", "Scale", "0.2");  // real agents need real time
        WSADATA data;
        // Winsock must be started before any discovery or search library opens a socket; TearDown
        // balances it with WSACleanup.
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        ASSERT_EQ(proxy_.Init(), 0u);
        // The site keeps only a pointer to the fixture's proxy, so TearDown clears it before the
        // fixture goes away.
        Site().installerOps = &proxy_;
        Set(u"PDL_TYPE", u"PCL");
        const auto folder = M().Linux("C:\\Work\\DDI");
        std::filesystem::create_directories(folder);
        // Each module is copied under the file name the discovery looks for, into the host folder
        // that C:\Work\DDI maps to.
        std::filesystem::copy_file(DEVICE_DISCOVERY_MODULE, folder / "DeviceDiscovery.dll");
        std::filesystem::copy_file(HOVA_SDK_MODULE, folder / "HOVA_SDK.dll");
        std::filesystem::copy_file(ZURI_MODULE, folder / "ZURIZuzidorir.dll");
        // Search description for the discovery: SNMP, a 1500 ms time-out and no retries, so an
        // address with no agent fails quickly instead of stalling a test.
        testsupport::WriteFile(folder / "ZURIZuzidorir.xml",
                               "<Discovery protocol=\"SNMP\"><Timeout milliseconds=\"1500\"/><Retries count=\"0\"/>"
                               "</Discovery>");
        // Only kModel is offered as an installable model, so agents reporting another model find
        // no driver.
        util_.models = {kModel};
    }
    void TearDown() override {
        Site().installerOps = nullptr;
        WSACleanup();
        DiscoveryTest::TearDown();
    }
    // Each agent gets its own folder under the machine folder, named after the agent.
    std::filesystem::path AgentFolder(const char* name) { return M().Folder() / "agents" / name; }
    // A printer agent with the maker's objects.
    std::unique_ptr<SnmpAgent> Printer(const char* name, const char* ip, const std::string& model,
                                       const std::string& sysName, const std::string& mac,
                                       const std::string& others = "") {
        // The maker's objects 4, 5 and 6 carry the model, the type text "LP-TYPE" and the MAC
        // address; object 7 is added only when others is given, as with the extra IPv6 address in
        // the first test.
        std::vector<std::string> extra = {"sysname " + sysName, "syslocation Floor 2",
                                          OverrideText(MakerOid(4), model), OverrideText(MakerOid(5), "LP-TYPE"),
                                          OverrideText(MakerOid(6), mac)};
        // An empty others leaves object 7 out entirely rather than writing it empty.
        if (!others.empty()) extra.push_back(OverrideText(MakerOid(7), others));
        return std::make_unique<SnmpAgent>(AgentFolder(name), name, ip, snmp::kDefaultReadCommunity, "Ordal printer",
                                           extra);
    }
    // Forwards the installer operations that Site().installerOps reaches; it must return 0 from
    // Init before it is put in place.
    CInstallerOpsProxyEx proxy_;
};

// Three agents answer and a fourth address has no agent; only .41, its IPv6 address fe80::41 and
// .42 pass the model and address filters, so three records and three ports are expected.
TEST_F(StandinTest, TheSilentDiscoveryFindsTheAgentsAndMakesAPortAndARecordPerKeptAddress) {
    auto front = Printer("printer41", "127.0.0.41", "Ordal LP 1200 PCL6", "Front desk", "00:11:22:33:44:41", "fe80::41");
    auto named = Printer("printer42", "127.0.0.42", "Ordal LP 1200 PCL6", "00:11:22:33:44:42", "00:11:22:33:44:42");
    // Reports a model that is not kept, so no port is made for .43 (checked as "<no key>" below).
    auto other = Printer("printer43", "127.0.0.43", "Other Model", "Other", "00:11:22:33:44:43");
    ASSERT_TRUE(front->Ready() && named->Ready() && other->Ready());
    // A host name with no agent behind it, so the discovery must also cope with an address that
    // never answers.
    ASSERT_EQ(testsupport::MachineTool({"net", "host", "add", "printer44", "127.0.0.44"}).exitCode, 0);  // no agent
    WriteSilentIni({"Ordal LP 1200 PCL6"}, {"; only the sample's model", "127.0.0.1/127.0.0.42", "fe80::41"});
    // An existing entry in list 0; the expected install records below do not contain it, so the
    // run rebuilds the list.
    list_.AddPrinterObject(0, u"Old", u"Old", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0, 0, 0);
    // Only journal entries written after this index belong to this run.
    const auto journalStart = host::ReadJournal().size();

    CDeviceDiscoveryEx discovery(util_);
    EXPECT_EQ(discovery.Execute(), 0);

    // The second address of the same printer gets the same name with "(2)"; each record ends with
    // "|1".
    EXPECT_EQ(InstallRecords(), (std::vector<std::string>{"Front desk|Ordal LP 1200 PCL6|IP_127.0.0.41|1",
                                                          "Front desk(2)|Ordal LP 1200 PCL6|IP_fe80::41|1",
                                                          "Ordal LP 1200 PCL6|Ordal LP 1200 PCL6|IP_127.0.0.42|1"}));
    // The count written to the settings matches the three install records.
    EXPECT_EQ(Get(u"InstallPrinterCount"), u"3");
    EXPECT_EQ(RegText(kTcpPortsKey + u"IP_127.0.0.41", u"IPAddress"), u"127.0.0.41");
    // An IPv6 port stores the address as its HostName.
    EXPECT_EQ(RegText(kTcpPortsKey + u"IP_fe80::41", u"HostName"), u"fe80::41");
    EXPECT_EQ(RegText(kTcpPortsKey + u"IP_127.0.0.43", u"IPAddress"), u"<no key>");
    // One broadcast, questions to the agents; the community is in no line.
    int broadcasts = 0, questions = 0;
    const auto journal = host::ReadJournal();
    for (size_t i = journalStart; i < journal.size(); ++i) {
        // Every new journal line, SNMP or not, is checked for the read community text.
        EXPECT_EQ(journal[i].text.find(snmp::kDefaultReadCommunity), std::string::npos) << journal[i].text;
        if (journal[i].kind != "snmp") continue;
        // A line beginning with the broadcast address counts as a broadcast; every other SNMP line
        // counts as a question to one agent.
        if (journal[i].text.rfind("255.255.255.255 ", 0) == 0) ++broadcasts;
        else ++questions;
    }
    EXPECT_EQ(broadcasts, 1);
    // With three agents answering, at least 3 × 7 = 21 question lines are required.
    EXPECT_GE(questions, 3 * 7);
}

TEST_F(StandinTest, NoPrinterKeptGives30AndAnEmptyInstallList) {
    auto agent = Printer("printer45", "127.0.0.45", "Ordal LP 1200 PCL6", "Desk", "00:11:22:33:44:45");
    ASSERT_TRUE(agent->Ready());
    WriteSilentIni({}, {"10.0.0.1/10.0.0.9"});
    list_.AddPrinterObject(0, u"Old", u"Old", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0, 0, 0);
    CDeviceDiscoveryEx discovery(util_);
    EXPECT_EQ(discovery.Execute(), 30);
    EXPECT_EQ(list_.GetInstallCount(), 0);
    // The agent is still found and recorded as a device; only the install list stays empty.
    EXPECT_EQ(discovery.Devices().size(), 1u);
}

// Runs two settings cases against the same agent, counting broadcasts per run through the journal.
TEST_F(StandinTest, WakeUpRunsTwoPassesAndAKnownSharedDriverStopsTheRun) {
    auto agent = Printer("printer47", "127.0.0.47", "Ordal LP 1200 PCL6", "Desk", "00:11:22:33:44:47");
    ASSERT_TRUE(agent->Ready());
    WriteSilentIni({"Ordal LP 1200 PCL6"}, {});
    // what labels the failure messages; code is the expected Execute result, broadcasts the
    // expected broadcast count and records the expected install list.
    struct Case {
        const char* what;
        bool wakeUp, sharedDuplicate;
        INT code;
        int broadcasts;
        std::vector<std::string> records;
    } cases[] = {
        {"wake-up: the first pass only wakes", true, false, 0, 2, {"Desk|Ordal LP 1200 PCL6|IP_127.0.0.47|1"}},
        {"a shared printer's driver", false, true, 40, 1, {}},
    };
    for (const auto& c : cases) {
        // Both lists are emptied for each case, so records from the previous case cannot carry
        // over.
        list_.ClearList(0);
        list_.ClearList(1);
        Set(u"DYNAMICWAKEUPSUPPORT", c.wakeUp ? u"Yes" : u"No");
        Set(u"DYNAMICWAKEUP", c.wakeUp ? u"1" : u"0");
        Set(u"DYNAMICWAKEUPWAITTIME", u"500");
        Set(u"SHAREINSTALL", c.sharedDuplicate ? u"1" : u"0");
        Set(u"OLDNETPRT_EXIST", c.sharedDuplicate ? u"1" : u"0");
        // A shared printer in list 1 whose driver name is the model in lower case; with
        // SHAREINSTALL and OLDNETPRT_EXIST both "1", the test expects the run to stop with 40 and
        // install nothing, while the wake-up case with the same entry still installs.
        list_.AddPrinterObject(1, u"ordal lp 1200 pcl6", u"\\\\server\\share", u"", 3, u"", nullptr, 0, 1, u"", 0, 0, 0);
        // Broadcasts are counted from here so each case sees only its own run.
        const auto journalStart = host::ReadJournal().size();
        CDeviceDiscoveryEx discovery(util_);
        EXPECT_EQ(discovery.Execute(), c.code) << c.what;
        EXPECT_EQ(InstallRecords(), c.records) << c.what;
        int broadcasts = 0;
        const auto journal = host::ReadJournal();
        for (size_t i = journalStart; i < journal.size(); ++i)
            if (journal[i].kind == "snmp" && journal[i].text.rfind("255.255.255.255 ", 0) == 0) ++broadcasts;
        EXPECT_EQ(broadcasts, c.broadcasts) << c.what;
    }
}

// Port creation over records put in place of a discovery.
class PortCreationTest : public StandinTest {
protected:
    // Puts a discovery into the state CreatePorts needs without a search: SetState(2) and the port
    // library loaded by hand.
    void Prepare(CDeviceDiscoveryEx& discovery) {
        discovery.SetState(2);
        sdk_ = LoadLibraryW(u"C:\\Work\\DDI\\HOVA_SDK.dll");
        ASSERT_NE(sdk_, nullptr);
        discovery.SetSdkModule(sdk_);  // the discovery frees it
    }
    // Handed to the discovery, which frees it; the fixture never calls FreeLibrary on it.
    HMODULE sdk_ = nullptr;
};

// Records are passed as address, model, then three texts; the expected names show the third text
// used when the fourth is empty, and the model used when the fourth is empty after cleaning or
// equals the fifth.
TEST_F(PortCreationTest, NamesComeFromTheNameTheTypeOrTheModel) {
    WriteSilentIni({}, {});
    CDeviceDiscoveryEx discovery(util_);
    Prepare(discovery);
    discovery.Devices().push_back(Record(u"127.0.0.60", kModel, u"LP-TYPE", u"", u""));
    // The fourth and fifth texts are equal, so the name falls back to the model.
    discovery.Devices().push_back(Record(u"127.0.0.61", kModel, u"", u"00:aa", u"00:aa"));
    discovery.Devices().push_back(Record(u"127.0.0.62", kModel, u"", u"\\!,", u""));
    // The comma is dropped, giving "Hall east".
    discovery.Devices().push_back(Record(u"127.0.0.63", kModel, u"", u"Hall, east", u""));
    // Named by its MAC address, which the agent pads with a blank.
    discovery.Devices().push_back(Record(u"127.0.0.64", kModel, u"", u"00:80:77:00:00:64", u"00:80:77:00:00:64 "));
    // A return of 0 is expected; the five names are checked in the order the records were added.
    EXPECT_EQ(discovery.CreatePorts(), 0);
    EXPECT_EQ(InstallRecords(), (std::vector<std::string>{
                                    "LP-TYPE|Ordal LP 1200 PCL6|IP_127.0.0.60|1",
                                    "Ordal LP 1200 PCL6|Ordal LP 1200 PCL6|IP_127.0.0.61|1",
                                    "Ordal LP 1200 PCL6(2)|Ordal LP 1200 PCL6|IP_127.0.0.62|1",
                                    "Hall east|Ordal LP 1200 PCL6|IP_127.0.0.63|1",
                                    "Ordal LP 1200 PCL6(3)|Ordal LP 1200 PCL6|IP_127.0.0.64|1"}));
    EXPECT_EQ(Get(u"InstallPrinterCount"), u"5");
}

// 301 records, of which only the first 300 get a port and an install record.
TEST_F(PortCreationTest, PortsForTheFirst300PrintersOnly) {
    WriteSilentIni({}, {});
    CDeviceDiscoveryEx discovery(util_);
    Prepare(discovery);
    for (int i = 0; i < 301; ++i) {
        const std::u16string address = host::U16("127.0." + std::to_string(100 + i / 200) + "." + std::to_string(i % 200 + 1));
        discovery.Devices().push_back(Record(address, kModel, u"", host::U16("P" + std::to_string(i)), u""));
    }
    EXPECT_EQ(discovery.CreatePorts(), 0);
    EXPECT_EQ(list_.GetInstallCount(), 300);
    EXPECT_EQ(Get(u"InstallPrinterCount"), u"300");
    int skipped = 0;
    for (const auto& line : Site().log) skipped += line.find(u"127.0.101.101") != std::u16string::npos ? 1 : 0;
    EXPECT_EQ(skipped, 1);
}

// The library loaded here is expected to offer no port creation; CreatePorts then returns 2 and
// the earlier "Old" entry stays as the only install record.
TEST_F(PortCreationTest, ALibraryWithoutCreatePortLeavesTheInstallListAlone) {
    WriteSilentIni({}, {});
    list_.AddPrinterObject(0, u"Old", u"Old", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0, 0, 0);
    CDeviceDiscoveryEx discovery(util_);
    // Prepare is not used because it would load the port library instead of this one.
    discovery.SetState(2);
    discovery.SetSdkModule(LoadLibraryW(u"C:\\Work\\DDI\\ZURIZuzidorir.dll"));
    discovery.Devices().push_back(Record(u"127.0.0.70", kModel));
    EXPECT_EQ(discovery.CreatePorts(), 2);
    EXPECT_EQ(InstallRecords(), std::vector<std::string>{"Old|Old|LPT1:|1"});
}

// The discovery library's own calls: done comes once, also after an early end.
struct Calls {
    // Atomic because the discovery library calls Found and Done on its own thread.
    std::atomic<int> found{0}, described{0}, done{0};
};
// Set by the termination test for the callbacks, which get no pointer of their own, and cleared at
// its end.
Calls* g_calls = nullptr;
// The threads of this process.
size_t ThreadCount() {
    // Counts the entries of /proc/self/task, one per thread of this process on Linux.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}
void Found(const HovaDeviceInfo* device, DWORD) {
    ++g_calls->found;
    // A device reported with values counts as described; the termination test requires none of
    // these.
    if (device->valueCount > 0) ++g_calls->described;
}
void Done(INT, DWORD user) {
    // Counts only calls carrying the user value 77 passed to start, so a Done from any other
    // discovery is not counted.
    if (user == 77) ++g_calls->done;
}

// The stop comes before the printer has answered anything: the test holds the
// printer's answer to the broadcast until it has called TerminateDiscovery.
// Done comes once; a device the library reports after the stop is one it did
// not ask (without values), whether or not the held answer still reached it.
TEST_F(StandinTest, TerminateEndsTheSearchWithOneDoneAndNoDevice) {
    // The final true is the flag under which the agent holds its broadcast answer until Release.
    testsupport::BroadcastOnlyAgent agent("printer46", "127.0.0.46", snmp::kDefaultReadCommunity, "Ordal printer",
                                          true);
    // Like the other library tests, the current directory is set to the modules' folder before the
    // library is loaded.
    SetCurrentDirectoryW(u"C:\\Work\\DDI\\");
    HMODULE module = LoadLibraryW(u"C:\\Work\\DDI\\DeviceDiscovery.dll");
    ASSERT_NE(module, nullptr);
    auto start = reinterpret_cast<StartDiscoveryFn>(GetProcAddress(module, kStartDiscoveryExport));
    auto terminate = reinterpret_cast<TerminateDiscoveryFn>(GetProcAddress(module, kTerminateDiscoveryExport));
    ASSERT_TRUE(start && terminate);
    Calls calls;
    g_calls = &calls;
    // Thread count before the start; the library's thread has ended once the count drops back to
    // this.
    const size_t threads = ThreadCount();
    HANDLE discovery = start(&Found, &Done, 77, 0);
    ASSERT_NE(discovery, nullptr);
    // Terminate comes before Release, so the stop is requested while the broadcast answer is still
    // held.
    terminate(discovery);
    agent.Release();
    // The library's thread has ended: no call can follow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every millisecond for up to 20 seconds; the ASSERT after it fails if the thread is
    // still alive.
    while (ThreadCount() > threads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ThreadCount(), threads);
    EXPECT_EQ(calls.done, 1);
    // At most one device report, and it may carry no values.
    EXPECT_LE(calls.found, 1);
    EXPECT_EQ(calls.described, 0);
    // A second terminate on the same handle after the thread has ended must leave the counts as
    // they are.
    terminate(discovery);  // a finished discovery: nothing happens
    FreeLibrary(module);
    // The global is cleared so no later callback can reach the local Calls.
    g_calls = nullptr;
}

// 33 copies of 'q'; kQueue33 + 1 skips the first to give a queue of 32.
constexpr const char16_t* kQueue33 = u"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq";
// Guards the length the last two CreatePort cases rely on.
static_assert(std::char_traits<char16_t>::length(kQueue33) == 33);

// Calls the port library's CreatePort directly, once per case, then reads the port's registry
// values.
TEST_F(StandinTest, CreatePortMakesTheStandardPortTheOptionsDescribe) {
    ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", "xcv-addport", "IP_127.0.0.53"}).exitCode, 0);
    HMODULE module = LoadLibraryW(u"C:\\Work\\DDI\\HOVA_SDK.dll");
    ASSERT_NE(module, nullptr);
    auto create = reinterpret_cast<CreatePortFn>(GetProcAddress(module, kCreatePortExport));
    ASSERT_NE(create, nullptr);
    // port is the expected port name, or nullptr when none is expected; values lists registry
    // values to read under that port.
    struct Case {
        const char* what;
        const char16_t *monitor, *address, *queue, *options;
        INT code;
        const char16_t* port;
        std::vector<std::pair<const char16_t*, std::u16string>> values;
    } cases[] = {
        {"RAW", u"Standard TCP/IP Port", u"127.0.0.50", u"lp", u"porttype=9100;enableSNMP=NO", kHovaSuccess,
         u"IP_127.0.0.50", {{u"Protocol", u"1"}, {u"PortNumber", u"9100"}, {u"SNMP Enabled", u"0"}}},
        {"LPR with byte count", u"Standard TCP/IP Port", u"127.0.0.51", u"PASSTHRU", u"bytecount=true;enableSNMP=YES",
         kHovaSuccess, u"IP_127.0.0.51",
         {{u"Protocol", u"2"}, {u"Queue", u"PASSTHRU"}, {u"Double Spool", u"1"}, {u"SNMP Enabled", u"1"}}},
        {"LPR without options", u"Standard TCP/IP Port", u"127.0.0.52", u"", u"", kHovaSuccess, u"IP_127.0.0.52",
         {{u"Protocol", u"2"}, {u"Queue", u"lp"}, {u"Double Spool", u"0"}}},
        {"a port already there", u"Standard TCP/IP Port", u"127.0.0.50", u"", u"", kHovaSuccess, u"IP_127.0.0.50",
         {{u"Protocol", u"1"}}},
        {"AddPort refused", u"Standard TCP/IP Port", u"127.0.0.53", u"lp", u"", kHovaPortCreationFailed, nullptr, {}},
        {"no address", u"Standard TCP/IP Port", u"", u"lp", u"", kHovaUnknownDevice, nullptr, {}},
        // The port holds the address plain, whatever its spelling.
        {"leading zeros", u"Standard TCP/IP Port", u"127.000.000.057", u"", u"porttype=9100", kHovaSuccess,
         u"IP_127.0.0.57", {{u"IPAddress", u"127.0.0.57"}, {u"HostName", u"127.0.0.57"}}},
        {"an IPv6 spelling", u"Standard TCP/IP Port", u"FE80:0:0:0:0:0:0:58", u"", u"porttype=9100", kHovaSuccess,
         u"IP_fe80::58", {{u"HostName", u"fe80::58"}}},
        {"a text that is no address", u"Standard TCP/IP Port", u"127.0.0.59.", u"lp", u"", kHovaUnknownDevice, nullptr,
         {}},
        {"another monitor", u"Other Port", u"127.0.0.54", u"lp", u"", kHovaPortMonitorInstallFailed, nullptr, {}},
        // A queue longer than the port keeps: cut, it would name another queue.
        {"an LPR queue of 33 characters", u"Standard TCP/IP Port", u"127.0.0.55", kQueue33, u"", kHovaPortCreationFailed,
         nullptr, {}},
        {"an LPR queue of 32 characters", u"Standard TCP/IP Port", u"127.0.0.56", kQueue33 + 1, u"", kHovaSuccess,
         u"IP_127.0.0.56", {{u"Queue", kQueue33 + 1}}},
    };
    for (const auto& c : cases) {
        BSTR monitor = SysAllocString(c.monitor), queue = SysAllocString(c.queue), options = SysAllocString(c.options);
        BSTR port = SysAllocString(u"stale");
        EXPECT_EQ(create(monitor, c.address, queue, options, 1, &port), c.code) << c.what;
        EXPECT_EQ(port != nullptr ? std::u16string(port) : std::u16string(u"<none>"),
                  c.port ? std::u16string(c.port) : std::u16string(u"<none>"))
            << c.what;
        // Cases without a port list no values, so c.port is never null inside this loop.
        for (const auto& [name, value] : c.values) {
            // An expected text made only of digits is compared with the DWORD value; any other is
            // compared with the string value, e.g. "9100" reads PortNumber as a number.
            const bool number = value.find_first_not_of(u"0123456789") == std::u16string::npos;
            const std::u16string stored = number ? host::U16(std::to_string(RegNumber(kTcpPortsKey + c.port, name)))
                                                 : RegText(kTcpPortsKey + c.port, name);
            EXPECT_EQ(stored, value) << c.what << " " << host::U8(name);
        }
        // BSTRs from SysAllocString are freed after each case, and so is the returned port.
        SysFreeString(monitor);
        SysFreeString(queue);
        SysFreeString(options);
        SysFreeString(port);
    }
    FreeLibrary(module);
}

// The network search library's nodes, read at the byte offsets callers use.
struct NodeView {
    std::string mac, address, model, name;
    // The two bytes read at offset 488.
    WORD option = 0;
    // The flag read at offset 492; the tests expect 0 for names in the ANSI code page and 1 for
    // names in UTF-8.
    INT utf8 = 0;
};
// Reads a node at fixed byte offsets instead of through its declared members: six bytes at 8 as a
// MAC, four bytes at 16 as a dotted address, and NUL-ended texts at 85 and 213.
NodeView View(const SearchResultNode* node) {
    const auto* bytes = reinterpret_cast<const char*>(node);
    NodeView v;
    char text[32];
    const auto* m = reinterpret_cast<const unsigned char*>(bytes + 8);
    // The 32-byte buffer holds the longest results: 17 characters for the MAC or 15 for the
    // address, plus the ending NUL.
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    v.mac = text;
    const auto* a = reinterpret_cast<const unsigned char*>(bytes + 16);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    v.address = text;
    v.model = bytes + 85;
    v.name = bytes + 213;
    // memcpy reads the numbers without assuming the offsets are aligned for WORD or INT.
    std::memcpy(&v.option, bytes + 488, sizeof v.option);
    std::memcpy(&v.utf8, bytes + 492, sizeof v.utf8);
    return v;
}

TEST_F(StandinTest, TheSearchLibraryListsNodesAndSetsAMissingAddress) {
    // Only the second agent gets a read-write community, so only it accepts an address write.
    const std::string writable = "rwcommunity " + std::string(discovery::kDefaultWriteCommunity) + " 127.0.0.0/8";
    SnmpAgent known(AgentFolder("s1"), "search1", "127.0.0.31", snmp::kDefaultReadCommunity, "Ordal printer",
                    {"sysname Front desk", OverrideText(MakerOid(4), "Ordal LP 1200 PCL6"),
                     OverrideText(MakerOid(6), "00:11:22:33:44:31"), OverrideText(MakerOid(8), "127.0.0.31")});
    SnmpAgent fresh(AgentFolder("s2"), "search2", "127.0.0.32", snmp::kDefaultReadCommunity, "Ordal printer",
                    {"sysname New", writable, OverrideText(MakerOid(4), "Ordal LP 1200 PCL6"),
                     OverrideText(MakerOid(6), "00:11:22:33:44:32"),
                     "override -rw ." + snmp::FormatOid(MakerOid(8)) + " octet_str \"0.0.0.0\""});
    ASSERT_TRUE(known.Ready() && fresh.Ready());
    std::filesystem::copy_file(testsupport::BuildDir() / "medium" / "MISC" / "NETSRCH" / "OrdSearch.dll",
                               M().Linux("C:\\Work\\OrdSearch.dll"));
    HMODULE module = LoadLibraryW(u"C:\\Work\\OrdSearch.dll");
    ASSERT_NE(module, nullptr);
    // Every export the callers use must be present before any is called.
    for (const char* name : kSearchExports) ASSERT_NE(GetProcAddress(module, name), nullptr) << name;
    auto initialize = reinterpret_cast<SearchInitializeFn>(GetProcAddress(module, "SearchInitialize"));
    auto options = reinterpret_cast<SetSearchOptionsFn>(GetProcAddress(module, "SetSearchOptions"));
    auto broadcast = reinterpret_cast<SearchBroadcastFn>(GetProcAddress(module, "SearchBroadcast"));
    auto one = reinterpret_cast<SearchAddressFn>(GetProcAddress(module, "SearchAddress"));
    auto set = reinterpret_cast<SetDeviceAddressFn>(GetProcAddress(module, "SetDeviceAddress"));
    auto status = reinterpret_cast<GetSetAddressStatusFn>(GetProcAddress(module, "GetSetAddressStatus"));
    auto terminate = reinterpret_cast<SearchTerminateFn>(GetProcAddress(module, "SearchTerminate"));

    const DWORD context = initialize();
    ASSERT_NE(context, 0u);
    // The numbers 3 and 5 and the empty text are passed as they stand to set the search options
    // before the broadcast.
    options(context, 3, 5, "");
    // Results come back as a list linked through next; exactly two nodes are expected.
    SearchResultNode* first = broadcast(context);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);
    const NodeView a = View(first), b = View(first->next);
    EXPECT_EQ(a.mac, "00:11:22:33:44:31");
    EXPECT_EQ(a.address, "127.0.0.31");
    EXPECT_EQ(a.model, "Ordal LP 1200 PCL6");
    EXPECT_EQ(a.name, "Front desk");
    EXPECT_EQ(a.utf8, 0);  // OrdSearch.dll: names in the ANSI code page
    EXPECT_EQ(b.address, "0.0.0.0");  // reports no address: no model either
    EXPECT_EQ(b.model, "");
    EXPECT_EQ(b.name, "New");

    // The first agent has no write community, so setting its address returns 2.
    EXPECT_EQ(set(first, inet_addr("127.0.0.35")), 2);  // the agent refuses the write
    // A successful write returns 0, the status reads done, and the node itself now holds the new
    // address.
    EXPECT_EQ(set(first->next, inet_addr("127.0.0.32")), 0);
    EXPECT_EQ(status(first->next), kSetAddressDone);
    EXPECT_EQ(View(first->next).address, "127.0.0.32");
    // Until the agent reports the address it was given, the change still runs.
    EXPECT_EQ(set(first->next, inet_addr("127.0.0.33")), 0);
    ASSERT_TRUE(snmp::Exchange(inet_addr("127.0.0.32"),
                               snmp::BuildSetRequest(discovery::kDefaultWriteCommunity, MakerOid(8), "0.0.0.0", 9), 3000));
    // After that reset, the status of the second change to .33 is still reported as running.
    EXPECT_EQ(status(first->next), kSetAddressRunning);

    // A search of one address passes the same address as both bounds and returns a single node.
    SearchResultNode* single = one(context, inet_addr("127.0.0.31"), inet_addr("127.0.0.31"));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->next, nullptr);
    EXPECT_EQ(View(single).name, "Front desk");
    // No agent answers at .39, so the search returns nullptr.
    EXPECT_EQ(one(context, inet_addr("127.0.0.39"), inet_addr("127.0.0.39")), nullptr);
    // The context from initialize is ended before the library is unloaded.
    terminate(context);
    FreeLibrary(module);
}

// The search library gives an address to the printer that answers there, on
// a search of all devices and on a search of one address alike: a search of
// one address knows the devices of the last search of all devices and the
// addresses their printers report.
TEST_F(StandinTest, TheSearchLibraryGivesEachAddressToItsPrinterOnEverySearch) {
    std::vector<std::unique_ptr<SnmpAgent>> agents;
    // Each tuple holds an agent's name, its loopback address, its MAC and the address it reports
    // in object 8.
    for (const auto& [name, ip, mac, reported] :
         std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
             {"owner", "127.0.0.51", "00:80:77:00:00:51", "127.0.0.51"},
             {"claimer", "127.0.0.52", "00:80:77:00:00:52", "127.0.0.51"},
             {"left", "127.0.0.53", "00:80:77:00:00:53", "127.0.0.59"},
             {"right", "127.0.0.54", "00:80:77:00:00:54", "127.0.0.59"},
             {"wired", "127.0.0.55", "00:80:77:00:00:55", "127.0.0.55"},
             {"wireless", "127.0.0.56", "0080.7700.0055", "127.0.0.55"}}) {
        agents.push_back(std::make_unique<SnmpAgent>(
            AgentFolder(name), name, ip, snmp::kDefaultReadCommunity, "Ordal printer",
            std::vector<std::string>{"sysname " + std::string(name), OverrideText(MakerOid(4), "Ordal LP 1200 PCL6"),
                                     OverrideText(MakerOid(6), mac), OverrideText(MakerOid(8), reported)}));
        ASSERT_TRUE(agents.back()->Ready()) << name;
    }
    std::filesystem::copy_file(testsupport::BuildDir() / "medium" / "MISC" / "NETSRCH" / "OrdSearch.dll",
                               M().Linux("C:\\Work\\OrdSearch.dll"));
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work\\DDI"));  // its search description: short time-outs
    HMODULE module = LoadLibraryW(u"C:\\Work\\OrdSearch.dll");
    ASSERT_NE(module, nullptr);
    auto initialize = reinterpret_cast<SearchInitializeFn>(GetProcAddress(module, "SearchInitialize"));
    auto broadcast = reinterpret_cast<SearchBroadcastFn>(GetProcAddress(module, "SearchBroadcast"));
    auto one = reinterpret_cast<SearchAddressFn>(GetProcAddress(module, "SearchAddress"));
    auto terminate = reinterpret_cast<SearchTerminateFn>(GetProcAddress(module, "SearchTerminate"));
    const DWORD context = initialize();
    ASSERT_NE(context, 0u);
    std::vector<std::string> nodes;
    for (const SearchResultNode* node = broadcast(context); node != nullptr; node = node->next)
        nodes.push_back(View(node).name + " " + View(node).address);
    EXPECT_EQ(nodes, (std::vector<std::string>{"owner 127.0.0.51", "claimer 0.0.0.0", "left 0.0.0.0", "right 0.0.0.0",
                                               "wired 127.0.0.55", "wireless 127.0.0.55"}));
    // Each single-address search must repeat what the broadcast gave that printer.
    for (const auto& [ip, address] : std::vector<std::pair<const char*, const char*>>{
             {"127.0.0.52", "0.0.0.0"}, {"127.0.0.53", "0.0.0.0"}, {"127.0.0.56", "127.0.0.55"}}) {
        const SearchResultNode* node = one(context, inet_addr(ip), inet_addr(ip));
        ASSERT_NE(node, nullptr) << ip;
        EXPECT_EQ(View(node).address, address) << ip;
    }
    terminate(context);
    FreeLibrary(module);
}

// An agent's text is read one way by both search libraries: as UTF-8 when it
// is valid UTF-8 (as printers send it), else in the ANSI code page (1252
// here). The discovery library gives it as it reads it; the search library
// platform 310 uses gives its names in UTF-8 (flag 1), the other in the ANSI
// code page (flag 0), as their callers read them.
std::vector<HovaDeviceInfo>& FoundDevices() {
    // Static so the captureless callback below, which converts to a plain function pointer, can
    // reach it.
    static std::vector<HovaDeviceInfo> devices;
    return devices;
}
// Set by the Done callback; the test thread blocks on it with wait until the library's thread
// calls notify_all.
std::atomic<bool> g_searchDone{false};

TEST_F(StandinTest, BothSearchLibrariesReadAnAgentsTextAlike) {
    // Same name sent as UTF-8 bytes here and as one byte per character on the next agent.
    auto utf8 = Printer("text1", "127.0.0.36", "Ordal LP 1200 PCL6", "B\xC3\xBCro-Drucker", "00:11:22:33:44:36");
    auto ansi = Printer("text2", "127.0.0.37", "Ordal LP 1200 PCL6", "B\xFCro-Drucker", "00:11:22:33:44:37");
    ASSERT_TRUE(utf8->Ready() && ansi->Ready());
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work\\DDI"));
    HMODULE discovery = LoadLibraryW(u"C:\\Work\\DDI\\DeviceDiscovery.dll");
    ASSERT_NE(discovery, nullptr);
    auto start = reinterpret_cast<StartDiscoveryFn>(GetProcAddress(discovery, kStartDiscoveryExport));
    FoundDevices().clear();
    g_searchDone = false;
    // Both lambdas capture nothing, so they convert to the function pointers start takes; each
    // found device is copied, since the pointer is only passed for that call.
    ASSERT_NE(start([](const HovaDeviceInfo* device, DWORD) { FoundDevices().push_back(*device); },
                    [](INT, DWORD) {
                        g_searchDone = true;
                        g_searchDone.notify_all();
                    },
                    0, 0),
              nullptr);
    // Returns only once Done has set the flag to true.
    g_searchDone.wait(false);
    ASSERT_EQ(FoundDevices().size(), 2u);
    // Both devices must give the same decoded name, whichever spelling their agent sent.
    for (const HovaDeviceInfo& device : FoundDevices())
        EXPECT_EQ(OidValue(device, kOidDeviceName), u"B\u00FCro-Drucker") << host::U8(FieldText(device.address, 128));
    FreeLibrary(discovery);

    // Each entry: the file name to load, the name bytes expected in the nodes and the expected
    // text flag.
    for (const auto& [file, names, flag] : {std::tuple{"OrdSearch.dll", "B\xFCro-Drucker", 0},
                                            std::tuple{"OrdSearch310.dll", "B\xC3\xBCro-Drucker", 1}}) {
        const std::string path = std::string("C:\\Work\\") + file;
        // Both names are copies of the same file, so only the file name differs between the two
        // runs.
        std::filesystem::copy_file(testsupport::BuildDir() / "medium" / "MISC" / "NETSRCH" / "OrdSearch.dll",
                                   M().Linux(path));
        HMODULE module = LoadLibraryW(host::U16(path).c_str());
        ASSERT_NE(module, nullptr) << file;
        auto initialize = reinterpret_cast<SearchInitializeFn>(GetProcAddress(module, "SearchInitialize"));
        auto broadcast = reinterpret_cast<SearchBroadcastFn>(GetProcAddress(module, "SearchBroadcast"));
        auto terminate = reinterpret_cast<SearchTerminateFn>(GetProcAddress(module, "SearchTerminate"));
        const DWORD context = initialize();
        int nodes = 0;
        // nodes is counted in the loop step, so it ends as the length of the list.
        for (const SearchResultNode* node = broadcast(context); node != nullptr; node = node->next, ++nodes) {
            EXPECT_EQ(View(node).name, names) << file;
            EXPECT_EQ(View(node).utf8, flag) << file;
        }
        EXPECT_EQ(nodes, 2) << file;
        terminate(context);
        FreeLibrary(module);
    }
}

}  // namespace standins_test
