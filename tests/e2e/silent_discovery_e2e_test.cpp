// The real Setup from the assembled medium, run silently with /DDI against a
// network of SNMP agents (Debian's snmpd): the printers Silent.ini keeps get a
// Standard TCP/IP port each; without the lists the run stops with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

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
        WSACleanup();
        machine_.reset();
    }
    void Agent(const char* name, const char* ip, const std::string& model) {
        agents_.push_back(std::make_unique<SnmpAgent>(
            machine_->Folder() / "agents" / name, name, ip, snmp::kDefaultReadCommunity, "Ordal printer",
            std::vector<std::string>{"sysname " + std::string(name), OverrideText(MakerOid(4), model),
                                     OverrideText(MakerOid(6), "00:11:22:33:44:55")}));
        ASSERT_TRUE(agents_.back()->Ready());
    }
    RunResult RunSetup(const std::string& silentIni) {
        WriteFile(machine_->Linux("C:\\Silent.ini"), silentIni);
        return testsupport::Run({(BuildDir() / "medium" / "Setup.exe").string(), "/S", "/DDI", "/CONFIG", "C:\\Silent.ini", "/LOG",
                    "C:\\setup-trace.log"});
    }
    std::unique_ptr<TempMachine> machine_;
    std::vector<std::unique_ptr<SnmpAgent>> agents_;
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
