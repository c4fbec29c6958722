// The real Setup from the assembled medium, run silently with /DDI against a
// network of SNMP agents (Debian's snmpd): the printers Silent.ini keeps get a
// Standard TCP/IP port each; without the lists the run stops with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/machine/machine.h"
#include "host/net/winsock.h"
#include "tests/support/snmp_agent.h"
#include "tests/support/temp_machine.h"

namespace silent_discovery_e2e_test {

using namespace testsupport;

class SilentDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = std::make_unique<TempMachine>("win7-x64", 0.2);  // real agents need real time
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        agents_.clear();
        silent_.clear();
        WSACleanup();
        machine_.reset();
    }
    // A printer at `ip`; `addresses` is the list of its addresses it reports;
    // its MAC address is its own (made of its IP address's last three
    // numbers) unless `mac` gives one.
    void Agent(const char* name, const char* ip, const std::string& model, const std::string& addresses = "",
               std::string mac = "") {
        if (mac.empty()) {
            const ULONG a = ntohl(inet_addr(ip));
            char text[32];
            std::snprintf(text, sizeof text, "00:11:22:%02X:%02X:%02X", static_cast<unsigned>(a >> 16 & 0xFF),
                          static_cast<unsigned>(a >> 8 & 0xFF), static_cast<unsigned>(a & 0xFF));
            mac = text;
        }
        std::vector<std::string> extra{"sysname " + std::string(name), OverrideText(MakerOid(4), model),
                                       OverrideText(MakerOid(6), mac)};
        if (!addresses.empty()) extra.push_back(OverrideText(MakerOid(7), addresses));
        agents_.push_back(std::make_unique<SnmpAgent>(machine_->Folder() / "agents" / name, name, ip,
                                                      snmp::kDefaultReadCommunity, "Ordal printer", extra));
        ASSERT_TRUE(agents_.back()->Ready());
    }
    // Another maker's printer at `ip` (OtherMakersAgent).
    void OtherMakersPrinter(const char* name, const char* ip) {
        agents_.push_back(OtherMakersAgent(machine_->Folder() / "agents" / name, name, ip, snmp::kDefaultReadCommunity));
        ASSERT_TRUE(agents_.back()->Ready());
    }
    // A printer at `ip` that answers the broadcast and then nothing.
    void AsleepPrinter(const char* ip) {
        silent_.push_back(std::make_unique<BroadcastOnlyAgent>((std::string("asleep-") + ip).c_str(), ip,
                                                                snmp::kDefaultReadCommunity, "Ordal printer"));
    }
    RunResult RunSetup(const std::string& silentIni) {
        WriteFile(machine_->Linux("C:\\Silent.ini"), silentIni);
        return testsupport::Run({(BuildDir() / "medium" / "Setup.exe").string(), "/S", "/DDI", "/CONFIG", "C:\\Silent.ini", "/LOG",
                    "C:\\setup-trace.log"});
    }
    std::unique_ptr<TempMachine> machine_;
    std::vector<std::unique_ptr<SnmpAgent>> agents_;
    std::vector<std::unique_ptr<BroadcastOnlyAgent>> silent_;
};

TEST_F(SilentDiscoveryTest, KeptPrintersGetAPortAndTheOthersNone) {
    Agent("kept", "127.0.0.81", "Ordal LP 1200 PCL6");
    Agent("unknown", "127.0.0.82", "Ordal LP 9999");
    Agent("outside", "127.0.0.90", "Ordal LP 1200 PCL6");
    const RunResult run = RunSetup(
        "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Discovery Models]\r\nOrdal LP 1200 PCL6\r\n"
        "[Discovery Addresses]\r\n; the office\r\n127.0.0.80/127.0.0.85\r\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;

    const RunResult ports = MachineTool({"ports"});
    EXPECT_NE(ports.out.find("IP_127.0.0.81"), std::string::npos) << ports.out;
    EXPECT_EQ(ports.out.find("IP_127.0.0.82"), std::string::npos) << ports.out;
    EXPECT_EQ(ports.out.find("IP_127.0.0.90"), std::string::npos) << ports.out;
    const std::string trace = ReadUtf16File(machine_->Linux("C:\\setup-trace.log"));
    EXPECT_EQ(trace.find("*** ERROR"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(snmp::kDefaultReadCommunity), std::string::npos);

    bool broadcast = false, askedKept = false, spoolerStarted = false;
    for (const auto& e : host::ReadJournal()) {
        EXPECT_EQ(e.text.find(snmp::kDefaultReadCommunity), std::string::npos) << e.text;
        broadcast |= e.kind == "snmp" && e.text.rfind("255.255.255.255 ", 0) == 0;
        askedKept |= e.kind == "snmp" && e.text.rfind("127.0.0.81 ", 0) == 0;
        spoolerStarted |= e.kind == "process" && e.text.find("/C net start \"SPOOLER\" /Y") != std::string::npos;
    }
    EXPECT_TRUE(broadcast);
    EXPECT_TRUE(askedKept);
    EXPECT_TRUE(spoolerStarted);
}

TEST_F(SilentDiscoveryTest, WithoutTheListsTheRunStopsWithItsMessage) {
    const RunResult run = RunSetup("[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = ReadUtf16File(machine_->Linux("C:\\setup-trace.log"));
    EXPECT_NE(trace.find("*** ERROR : The silent settings name no printers or addresses to search for, or do not allow the "
                         "installation."),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Setup ended with a failure."), std::string::npos);
}

// Silent.ini up to the lines of [Discovery Addresses], for the sample model.
constexpr const char* kSampleModelHead =
    "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Discovery Models]\r\nOrdal LP 1200 PCL6\r\n"
    "[Discovery Addresses]\r\n";

// What the discovery leaves out has its trace line: a kept printer whose port
// cannot be made, and an address line that is no address or range; a run
// whose kept printers got no port at all says so, not that none was found.
struct LeftOut {
    const char* name;
    std::vector<std::pair<const char*, const char*>> agents;  // name and address of printers of the sample model
    std::vector<std::string> inject;                          // `machine spooler inject` arguments
    const char* addresses;                                    // [Discovery Addresses]
    std::vector<std::string> trace;                           // lines of the trace log
    std::vector<std::string> ports;                           // the ports made
    bool succeeds;
    std::vector<std::vector<std::string>> prepare = {};       // `machine` commands before the run
    std::vector<std::pair<const char*, std::string>> files = {};  // files of the machine before the run
    const char* notPrintedTo = nullptr;                       // a port no printer is on afterwards
};

void PrintTo(const LeftOut& c, std::ostream* os) { *os << c.name; }

class DiscoveryLeftOutTest : public SilentDiscoveryTest, public ::testing::WithParamInterface<LeftOut> {};

TEST_P(DiscoveryLeftOutTest, IsNamedWithItsReason) {
    const LeftOut& c = GetParam();
    for (const auto& [name, ip] : c.agents) Agent(name, ip, "Ordal LP 1200 PCL6");
    if (!c.inject.empty()) {
        std::vector<std::string> inject{"spooler", "inject"};
        inject.insert(inject.end(), c.inject.begin(), c.inject.end());
        ASSERT_EQ(MachineTool(inject).exitCode, 0);
    }
    for (const auto& command : c.prepare) ASSERT_EQ(MachineTool(command).exitCode, 0) << command[0];
    for (const auto& [path, text] : c.files) WriteFile(machine_->Linux(path), text);
    const RunResult run = RunSetup(std::string(kSampleModelHead) + c.addresses + "\r\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = ReadUtf16File(machine_->Linux("C:\\setup-trace.log"));
    for (const auto& line : c.trace) EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    EXPECT_NE(trace.find(c.succeeds ? "Setup completed successfully." : "Setup ended with a failure."), std::string::npos)
        << trace;
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_EQ(LinesWith(ports, "IP_127.").size(), c.ports.size()) << ports;
    for (const auto& port : c.ports) EXPECT_EQ(LinesWith(ports, port + "\t").size(), 1u) << port << "\n" << ports;
    if (c.notPrintedTo != nullptr) {
        const std::string printers = MachineTool({"printers"}).out;
        EXPECT_TRUE(LinesWith(printers, std::string("\tport=") + c.notPrintedTo).empty()) << printers;
    }
}

const LeftOut kLeftOut[] = {
    {"a printer whose port cannot be made",
     {{"front", "127.0.0.81"}, {"back", "127.0.0.82"}},
     {"xcv-addport", "IP_127.0.0.82", "5"},
     "127.0.0.80/127.0.0.85",
     {"No port could be made for the printer back (Ordal LP 1200 PCL6) at 127.0.0.82, so it is left out."},
     {"IP_127.0.0.81"},
     true},
    {"no port for any printer kept",
     {{"front", "127.0.0.81"}},
     {"xcv-addport", "*", "5"},
     "127.0.0.81",
     {"No port could be made for the printer front (Ordal LP 1200 PCL6) at 127.0.0.81, so it is left out.",
      "*** ERROR : Network printers were found, but no port could be made for any of them, so no printer was added."},
     {},
     false},
    {"an address line that is no range",
     {{"front", "127.0.0.81"}},
     {},
     "127.0.0.80-127.0.0.85",
     {"C:\\Silent.ini [Discovery Addresses] \"127.0.0.80-127.0.0.85\" is no address or range of addresses, so it matches "
      "nothing (an IPv4 range is written first/last, an IPv6 range first-last).",
      "*** ERROR : No network printer was found that this installation can install."},
     {},
     false},
    // A port of the name the SDK gives that is there already and is not the
    // found printer's: of another monitor, or printing to another address.
    {"a port of its name of another monitor",
     {{"front", "127.0.0.81"}, {"back", "127.0.0.82"}},
     {},
     "127.0.0.80/127.0.0.85",
     {"No port could be made for the printer back (Ordal LP 1200 PCL6) at 127.0.0.82, so it is left out: the port "
      "IP_127.0.0.82 exists already as a port of the Local Port monitor."},
     {"IP_127.0.0.81", "IP_127.0.0.82"},
     true,
     {{"port", "add", "IP_127.0.0.82", "--monitor", "Local Port"}},
     {},
     "IP_127.0.0.82"},
    {"a port of its name for another address",
     {{"front", "127.0.0.81"}},
     {},
     "127.0.0.81",
     {"No port could be made for the printer front (Ordal LP 1200 PCL6) at 127.0.0.81, so it is left out: the port "
      "IP_127.0.0.81 exists already with address 10.9.9.9.",
      "*** ERROR : Network printers were found, but no port could be made for any of them, so no printer was added."},
     {"IP_127.0.0.81"},
     false,
     {{"port", "add", "IP_127.0.0.81", "--monitor", "Standard TCP/IP Port"},
      {"reg", "set",
       "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_127.0.0.81",
       "IPAddress", "REG_SZ", "10.9.9.9"}},
     {},
     "IP_127.0.0.81"},
    // An LPR queue longer than a Standard TCP/IP port keeps: cut, it would be
    // another queue.
    {"an LPR queue name that the port cannot hold",
     {{"front", "127.0.0.81"}},
     {},
     "127.0.0.81",
     {"C:\\Windows\\system32\\tcpmon.ini [DEV_LONG] QUEUE1 is refused: the LPR queue name is longer than the 32 "
      "characters a Standard TCP/IP port keeps.",
      "No port could be made for the printer front (Ordal LP 1200 PCL6) at 127.0.0.81, so it is left out."},
     {},
     false,
     {},
     {{"C:\\Windows\\system32\\tcpmon.ini",
       "[Ports]\r\n*=DEV_LONG\r\n[DEV_LONG]\r\nNAME=Long queue\r\nPROTOCOL1=LPR\r\nQUEUE1=" + std::string(256, 'q') +
           "\r\n"}}},
};

INSTANTIATE_TEST_SUITE_P(Discovery, DiscoveryLeftOutTest, ::testing::ValuesIn(kLeftOut),
                         [](const auto& info) { return std::to_string(info.index); });

// A printer that lists its own address in several spellings is one printer
// per address: addresses are compared as addresses, and the port gets the
// plain form; a listed text that is no address is named and left out.
struct Spellings {
    const char* name;
    const char* listed;                // the addresses the printer at 127.0.97.86 lists
    const char* filter;                // [Discovery Addresses] ("": none, every address of the model)
    std::vector<std::string> ports;    // the ports made, each with one printer
    std::vector<std::string> trace;    // lines of the trace log
};

void PrintTo(const Spellings& c, std::ostream* os) { *os << c.name; }

class DiscoverySpellingsTest : public SilentDiscoveryTest, public ::testing::WithParamInterface<Spellings> {};

TEST_P(DiscoverySpellingsTest, OnePrinterPerAddress) {
    const Spellings& c = GetParam();
    Agent("self", "127.0.97.86", "Ordal LP 1200 PCL6", c.listed);
    const RunResult run = RunSetup(std::string(kSampleModelHead) + c.filter + "\r\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = ReadUtf16File(machine_->Linux("C:\\setup-trace.log"));
    EXPECT_NE(trace.find("Setup completed successfully."), std::string::npos) << trace;
    for (const auto& line : c.trace) EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_EQ(LinesWith(ports, "IP_").size(), c.ports.size()) << ports;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "driver=Ordal LP 1200 PCL6").size(), c.ports.size()) << printers;
    for (const auto& port : c.ports) {
        EXPECT_EQ(LinesWith(ports, port + "\t").size(), 1u) << port << "\n" << ports;
        EXPECT_EQ(LinesWith(printers, "\tport=" + port).size(), 1u) << port << "\n" << printers;
    }
}

const Spellings kSpellings[] = {
    {"IPv4 in three spellings", "127.0.97.86 127.000.097.086 127.0.97.86.", "127.0.97.80/127.0.97.90",
     {"IP_127.0.97.86"},
     {"The printer at 127.0.97.86 (Ordal LP 1200 PCL6) reports \"127.0.97.86.\" as one of its addresses, which is no "
      "IPv4 or IPv6 address, so no port is made for it."}},
    {"IPv6 in three spellings", "fe80::85 FE80:0:0:0:0:0:0:85 fe80:0::85", "",
     {"IP_127.0.97.86", "IP_fe80::85"},
     {}},
    // The IPv4-mapped form of its own IPv4 address is that address.
    {"its IPv4 address in the IPv4-mapped form", "::ffff:127.0.97.86 ::FFFF:7f00:6156", "",
     {"IP_127.0.97.86"},
     {}},
    {"a zoned IPv6 address", "fe80::14%3", "",
     {"IP_127.0.97.86"},
     {"The printer at 127.0.97.86 (Ordal LP 1200 PCL6) reports \"fe80::14%3\" as one of its addresses, the address "
      "fe80::14 in its own zone 3, which names no network of this computer, so no port is made for it."}},
    // Addresses that name no printer of the network (the library reports
    // eight addresses of a printer); another address of 127/8 is a printer's
    // on this machine's network.
    {"addresses that name no printer",
     "127.0.97.87 127.0.0.1 ::1 0.0.0.0 224.0.0.251 ff02::fb 255.255.255.255", "",
     {"IP_127.0.97.86", "IP_127.0.97.87"},
     {"The printer at 127.0.97.86 (Ordal LP 1200 PCL6) reports \"127.0.0.1\" as one of its addresses, the loopback "
      "address, by which every device names itself, not a printer of the network, so no port is made for it.",
      "The printer at 127.0.97.86 (Ordal LP 1200 PCL6) reports \"::1\" as one of its addresses, the loopback "
      "address, by which every device names itself, not a printer of the network, so no port is made for it.",
      "The printer at 127.0.97.86 (Ordal LP 1200 PCL6) reports \"0.0.0.0\" as one of its addresses, the unspecified "
      "address, which names no device, so no port is made for it.",
      "The printer at 127.0.97.86 (Ordal LP 1200 PCL6) reports \"224.0.0.251\" as one of its addresses, a multicast "
      "address, which names a group of devices, so no port is made for it.",
      "The printer at 127.0.97.86 (Ordal LP 1200 PCL6) reports \"ff02::fb\" as one of its addresses, a multicast "
      "address, which names a group of devices, so no port is made for it.",
      "The printer at 127.0.97.86 (Ordal LP 1200 PCL6) reports \"255.255.255.255\" as one of its addresses, the "
      "broadcast address, which names every device of the network, so no port is made for it."}},
};

INSTANTIATE_TEST_SUITE_P(Discovery, DiscoverySpellingsTest, ::testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::to_string(info.index); });

// Printers found together: an address at which one printer answers is that
// printer's, whoever else lists it; an address that two printers list and
// none answers at is neither's; a name the printer sends in UTF-8 is the name
// it gives, on a machine whose ANSI code page is 1252.
struct Together {
    const char* name;
    std::vector<std::tuple<const char*, const char*, const char*, const char*>> agents;  // name, address, model, listed
    std::vector<std::string> printers;  // the lines of `machine printers`, all of them
    std::vector<std::string> trace;     // lines of the trace log
    std::vector<std::pair<const char*, const char*>> otherMakers = {};  // name, address: printers of another maker
    std::vector<const char*> asleep = {};  // addresses of printers that answer the broadcast and then nothing
    const char* mac = nullptr;             // when given, every agent's MAC address: one printer
};

void PrintTo(const Together& c, std::ostream* os) { *os << c.name; }

class DiscoveryTogetherTest : public SilentDiscoveryTest, public ::testing::WithParamInterface<Together> {};

TEST_P(DiscoveryTogetherTest, EachPrinterOnceOnItsOwnAddressUnderItsOwnName) {
    const Together& c = GetParam();
    for (const auto& [name, ip, model, listed] : c.agents) Agent(name, ip, model, listed, c.mac ? c.mac : "");
    for (const auto& [name, ip] : c.otherMakers) OtherMakersPrinter(name, ip);
    for (const char* ip : c.asleep) AsleepPrinter(ip);
    const RunResult run = RunSetup(
        "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Discovery Models]\r\nOrdal LP 1200 PCL6\r\n"
        "Ordal LP 1600 PCL6\r\n[Discovery Addresses]\r\n127.0.0.1/127.0.0.254\r\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = ReadUtf16File(machine_->Linux("C:\\setup-trace.log"));
    EXPECT_NE(trace.find("Setup completed successfully."), std::string::npos) << trace;
    for (const auto& line : c.trace) EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "\tport=IP_").size(), c.printers.size()) << printers;
    for (const auto& printer : c.printers) EXPECT_EQ(LinesWith(printers, printer).size(), 1u) << printer << "\n" << printers;
}

const Together kTogether[] = {
    {"one lists the address another answers at",
     {{"other", "127.0.0.91", "Ordal LP 1200 PCL6", "127.0.0.92"}, {"victim", "127.0.0.92", "Ordal LP 1600 PCL6", ""}},
     {"other\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.91", "victim\tdriver=Ordal LP 1600 PCL6\tport=IP_127.0.0.92"},
     {"The printer other (Ordal LP 1200 PCL6) at 127.0.0.91 lists 127.0.0.92 among its addresses, at which the printer "
      "victim answers, so no port is made for it there."}},
    {"two list an address none answers at",
     {{"left", "127.0.0.93", "Ordal LP 1200 PCL6", "127.0.0.95"}, {"right", "127.0.0.94", "Ordal LP 1600 PCL6", "127.0.0.95"}},
     {"left\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.93", "right\tdriver=Ordal LP 1600 PCL6\tport=IP_127.0.0.94"},
     {"The printer left (Ordal LP 1200 PCL6) at 127.0.0.93 lists 127.0.0.95 among its addresses, which another printer "
      "found lists too and none answers at, so no port is made for it there.",
      "The printer right (Ordal LP 1600 PCL6) at 127.0.0.94 lists 127.0.0.95 among its addresses, which another printer "
      "found lists too and none answers at, so no port is made for it there."}},
    {"a name sent in UTF-8",
     {{"B\xC3\xBCro-Drucker", "127.0.0.96", "Ordal LP 1200 PCL6", ""}},
     {"B\xC3\xBCro-Drucker\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.96"},
     {}},
    // The device answering at the address the other printer lists is none of
    // the set's printers, yet the address is its own.
    {"the address is the maker's printer's of a model without a driver in the set",
     {{"other", "127.0.0.11", "Ordal LP 1200 PCL6", "127.0.0.12"}, {"newer", "127.0.0.12", "Ordal LP 9999", ""}},
     {"other\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.11"},
     {"The printer other (Ordal LP 1200 PCL6) at 127.0.0.11 lists 127.0.0.12 among its addresses, at which the printer "
      "newer answers, so no port is made for it there."}},
    {"the address is another maker's printer's",
     {{"other", "127.0.0.13", "Ordal LP 1200 PCL6", "127.0.0.14"}},
     {"other\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.13"},
     {"The printer other (Ordal LP 1200 PCL6) at 127.0.0.13 lists 127.0.0.14 among its addresses, at which the printer "
      "laser answers, so no port is made for it there."},
     {{"laser", "127.0.0.14"}}},
    {"the address is a printer's that answers the broadcast and then nothing",
     {{"other", "127.0.0.15", "Ordal LP 1200 PCL6", "127.0.0.16"}},
     {"other\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.15"},
     {"The printer other (Ordal LP 1200 PCL6) at 127.0.0.15 lists 127.0.0.16 among its addresses, at which a device "
      "answers, so no port is made for it there."},
     {},
     {"127.0.0.16"}},
    // Its wired and wireless interfaces: one MAC address, two devices; each
    // address is the printer's once.
    {"one printer answering at two addresses",
     {{"wired", "127.0.0.17", "Ordal LP 1200 PCL6", ""}, {"wireless", "127.0.0.18", "Ordal LP 1200 PCL6", "127.0.0.17"}},
     {"wired\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.17", "wireless\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.18"},
     {"The printer wireless (Ordal LP 1200 PCL6) at 127.0.0.18 lists 127.0.0.17 among its addresses, which the same "
      "printer (one MAC address) holds through another of its devices, so it is taken there once."},
     {},
     {},
     "00:80:77:00:00:17"},
};

INSTANTIATE_TEST_SUITE_P(Discovery, DiscoveryTogetherTest, ::testing::ValuesIn(kTogether),
                         [](const auto& info) { return std::to_string(info.index); });

// One printer and nine that answer the broadcast and then nothing, at a fast
// virtual clock: each silent one costs the time-out of every question, more
// than the discovery may take; the discovery is stopped within one question,
// the printer it had described is installed, and the run names the printers
// it had not asked.
class SilentAgentsTest : public SilentDiscoveryTest {
protected:
    void SetUp() override {
        machine_ = std::make_unique<TempMachine>("win7-x64", 0.1);  // the good agent answers in real time
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
};

TEST_F(SilentAgentsTest, TheStopKeepsThePrintersFoundAndNamesThoseNotAsked) {
    Agent("good", "127.0.0.61", "Ordal LP 1200 PCL6");
    for (int i = 62; i <= 70; ++i) {
        const std::string ip = "127.0.0." + std::to_string(i);
        silent_.push_back(std::make_unique<BroadcastOnlyAgent>(("asleep" + std::to_string(i)).c_str(), ip.c_str(),
                                                                snmp::kDefaultReadCommunity, "Ordal printer"));
    }
    const RunResult run = RunSetup(std::string(kSampleModelHead) + "127.0.0.61/127.0.0.70\r\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = ReadUtf16File(machine_->Linux("C:\\setup-trace.log"));
    EXPECT_NE(trace.find("The network discovery did not end in time; it is stopped."), std::string::npos) << trace;
    const auto notAsked = LinesWith(trace, "The network discovery was stopped before it had asked the printers at ");
    ASSERT_EQ(notAsked.size(), 1u) << trace;
    EXPECT_NE(notAsked[0].find("127.0.0.70, so they are not installed."), std::string::npos) << notAsked[0];
    EXPECT_EQ(notAsked[0].find("127.0.0.61"), std::string::npos) << notAsked[0];
    EXPECT_EQ(trace.find("*** ERROR"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Setup completed, but the network discovery was stopped before it had asked every printer."),
              std::string::npos)
        << trace;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "\tport=IP_").size(), 1u) << printers;
    EXPECT_EQ(LinesWith(printers, "good\tdriver=Ordal LP 1200 PCL6\tport=IP_127.0.0.61").size(), 1u) << printers;
}

// Ports through the maker's port helper: a driver set with the installer's
// own port creation off and dynamic installation on.
TEST_F(SilentDiscoveryTest, ThePortHelperMakesThePortsOfTheSilentSettings) {
    const auto medium = PlaceMedium(*machine_);
    const auto insDrv = medium / "MISC" / "InsDrv.ini";
    std::string text = ReadFile(insDrv);
    std::filesystem::remove(insDrv);  // a link to the build's file
    text.replace(text.find("Dynamic=0"), 9, "Dynamic=1");
    text.insert(text.find('\n', text.find("[Installer Info]")) + 1, "StandardTcpIpPort=No\n");
    WriteFile(insDrv, text);
    WriteFile(machine_->Linux("C:\\Silent.ini"),
              "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\nPrinter1=Office,Ordal LP 1200 PCL6,LAB_PORT\r\n"
              "[Port Address]\r\nCreatePorts=1\r\nLAB_PORT=127.0.0.5\r\n");
    const RunResult run = testsupport::Run(
        {(medium / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Silent.ini", "/LOG", "C:\\setup-trace.log"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = ReadUtf16File(machine_->Linux("C:\\setup-trace.log"));
    EXPECT_EQ(trace.find("*** ERROR"), std::string::npos) << trace;
    EXPECT_NE(MachineTool({"ports"}).out.find("LAB_PORT:"), std::string::npos);
    std::vector<std::string> calls;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "porthelper") calls.push_back(e.text);
    EXPECT_EQ(calls, (std::vector<std::string>{"HelperEntry2", "HelperSetOption on", "HelperApplyOptionOn",
                                               "HelperCreatePortWithName LAB_PORT: 127.0.0.5 made"}));
    for (const char* name : {"OrdPortHelper.dll", "OrdLprMon.dll", "OrdLprMon.ini"})
        EXPECT_FALSE(std::filesystem::exists(machine_->Linux(std::string("C:\\Program Files\\Ordal\\InstTemp\\") + name)))
            << name;
}

}  // namespace silent_discovery_e2e_test
