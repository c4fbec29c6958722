// The TCP/IP port utility: the address check, the name and host limits, the
// ports it leaves in the spooler with the values the monitor stored, and its
// two settings.
#include <gtest/gtest.h>

#include <string>

#include "core/app_access.h"
#include "core/property_store.h"
#include "host/base/codepage.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/net/winsock.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "spooler/port_util.h"
#include "tests/support/spooler_state.h"
#include "tests/support/temp_machine.h"

namespace port_util_test {

using namespace testsupport;

// The monitor of a port, "" when the spooler does not list it.
std::u16string PortMonitor(const char16_t* name) {
    // Two passes: the first call only learns the size needed, and the second fills a buffer of
    // that size.
    DWORD needed = 0, returned = 0;
    EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> block(needed);
    // A failing enumeration reads the same as a port the spooler does not list.
    if (!EnumPortsW(nullptr, 2, block.data(), needed, &needed, &returned)) return u"";
    auto* ports = reinterpret_cast<PORT_INFO_2W*>(block.data());
    for (DWORD i = 0; i < returned; ++i)
        if (std::u16string(ports[i].pPortName) == name) return ports[i].pMonitorName;
    return u"";
}

// The number of transceive calls the spooler journalled.
int XcvCalls() {
    // Counts journal entries of kind spooler whose text starts with "xcv ", rfind at position 0
    // being a prefix test.
    int calls = 0;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "spooler" && e.text.rfind("xcv ", 0) == 0) ++calls;
    return calls;
}

struct AddressCase {
    const char16_t* text;
    BOOL valid;
    const char* parsed;  // the address it stands for, when valid
};

TEST(PortUtilAddress, DottedDecimalAddressesOnly) {
    const AddressCase cases[] = {
        {u"192.168.001.010", TRUE, "192.168.1.10"},
        {u"10.0.0.1", TRUE, "10.0.0.1"},
        // Leading zeros never make a number octal.
        {u"10.0.0.0010", TRUE, "10.0.0.10"},
        {u"008.1.1.1", TRUE, "8.1.1.1"},
        {u"1.2.3.010", TRUE, "1.2.3.10"},
        {u"000.1.2.3", TRUE, "0.1.2.3"},
        {u"1.0.00.0", TRUE, "1.0.0.0"},
        {u"00.00.00.00", FALSE, nullptr},
        {u"0.0.0.0", FALSE, nullptr},
        {u"255.255.255.255", FALSE, nullptr},
        {u"1.2.3.256", FALSE, nullptr},
        {u"192.168.10.300", FALSE, nullptr},
        {u"300.1.1.1", FALSE, nullptr},
        {u"1.2.3.0256", FALSE, nullptr},
        {u"1..2.3", FALSE, nullptr},
        {u"1.2.3.4.5", FALSE, nullptr},
        {u"1.2.3", FALSE, nullptr},
        {u"1.2.3.a", FALSE, nullptr},
        {u"1.2.3.", FALSE, nullptr},
        {u".1.2.3", FALSE, nullptr},
        {u" 1.2.3.4", FALSE, nullptr},
        {u"1.2.3.4 ", FALSE, nullptr},
        {u"0x1.2.3.4", FALSE, nullptr},
        {u"", FALSE, nullptr},
    };
    CPortUtil util;
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.text));
        // Seeded so the checks can tell whether the call wrote its outputs; hostName starts TRUE,
        // and every case, valid or not, must set it to FALSE.
        DWORD value = 0x12345678;
        BOOL hostName = TRUE;
        EXPECT_EQ(util.ValidateIpAddress(c.text, &value, &hostName), c.valid);
        EXPECT_EQ(hostName, FALSE);
        if (c.valid) {
            // The plain form through inet_addr gives the expected value in network byte order.
            EXPECT_EQ(value, inet_addr(c.parsed));
        }
    }
}

TEST(PortUtilText, WideToMultiByte) {
    char out[8] = {'x', 'x'};
    EXPECT_EQ(WideToMultiByte(out, u"1.2.3.4", sizeof out, CP_ACP), out);
    EXPECT_STREQ(out, "1.2.3.4");
    // One byte short of the terminator: the conversion fails.
    EXPECT_EQ(WideToMultiByte(out, u"1.2.3.45", sizeof out, CP_ACP), nullptr);
    // A null output or a null input answers nullptr.
    EXPECT_EQ(WideToMultiByte(nullptr, u"x", 8, CP_ACP), nullptr);
    EXPECT_EQ(WideToMultiByte(out, nullptr, 8, CP_ACP), nullptr);
}

class PortUtilTest : public MachineTest {};

TEST_F(PortUtilTest, PortForAddressHoldsTheRecordTheMonitorWasGiven) {
    CPortUtil util;
    WCHAR name[520] = {};
    // The port name is IP_ followed by the address as typed, leading zeros included, while the
    // record holds the plain address.
    ASSERT_EQ(util.CreatePortForAddress(u"192.168.001.010", name, 520), 0u);
    EXPECT_EQ(std::u16string(name), u"IP_192.168.001.010");
    EXPECT_EQ(PortMonitor(name), u"Standard TCP/IP Port");
    const std::u16string key = kTcpPortsKey + name;
    EXPECT_EQ(RegText(key, u"IPAddress"), u"192.168.1.10");  // the address, whatever zeros it was written with
    // A new port's defaults: protocol 1 on port 9100, SNMP on with index 1 and the utility's
    // community, no double spooling and no queue.
    EXPECT_EQ(RegNumber(key, u"Protocol"), 1u);
    EXPECT_EQ(RegNumber(key, u"PortNumber"), 9100u);
    EXPECT_EQ(RegNumber(key, u"SNMP Enabled"), 1u);
    EXPECT_EQ(RegNumber(key, u"SNMP Index"), 1u);
    EXPECT_EQ(RegText(key, u"SNMP Community"), portutil::kSnmpCommunity);
    EXPECT_EQ(RegNumber(key, u"Double Spool"), 0u);
    EXPECT_EQ(RegText(key, u"Queue"), u"");
}

TEST_F(PortUtilTest, PortForAddressResults) {
    CPortUtil util;
    WCHAR name[520] = {u'x'};
    // An invalid address answers ERROR_BAD_ARGUMENTS and clears the name.
    EXPECT_EQ(util.CreatePortForAddress(u"1.2.3", name, 520), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(name[0], 0);

    // "IP_10.1.1.1" is 11 characters: a buffer of 11 has no room for the NUL.
    name[0] = u'x';
    EXPECT_EQ(util.CreatePortForAddress(u"10.1.1.1", name, 11), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(name[0], 0);
    // A name that does not fit also leaves no port behind.
    EXPECT_FALSE(util.PortExists(u"IP_10.1.1.1"));
    EXPECT_EQ(util.CreatePortForAddress(u"10.1.1.1", name, 12), 0u);
    EXPECT_EQ(std::u16string(name), u"IP_10.1.1.1");

    // The port exists now: no second transceive call.
    const int calls = XcvCalls();
    EXPECT_EQ(util.CreatePortForAddress(u"10.1.1.1", name, 12), 0u);
    EXPECT_EQ(XcvCalls(), calls);

    // The monitor refuses: 1223, and no port.
    ASSERT_EQ(MachineTool({"spooler", "inject", "xcv-addport", "*"}).exitCode, 0);
    EXPECT_EQ(util.CreatePortForAddress(u"10.1.1.2", name, 520), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_FALSE(util.PortExists(u"IP_10.1.1.2"));
}

TEST_F(PortUtilTest, PortNameAndHostLimits) {
    // 63 characters are accepted and 64 refused; host48 is 44 characters plus .lan, 48 in all, and
    // is accepted, while the 49-character host49 is refused.
    const std::u16string name63(63, u'p'), name64(64, u'q');
    const std::u16string host48 = std::u16string(44, u'h') + u".lan", host49 = u"x" + host48;
    struct Case {
        std::u16string host, port;
        DWORD result;
    } cases[] = {
        {u"10.0.0.5", name63, 0},
        {u"10.0.0.6", name64, ERROR_BAD_ARGUMENTS},
        {host48, u"PortHost48", 0},
        {host49, u"PortHost49", ERROR_BAD_ARGUMENTS},
        {u"", u"PortEmptyHost", ERROR_BAD_ARGUMENTS},
        {u"10.0.0.7", u"", ERROR_BAD_ARGUMENTS},
        {u"10.0.0.8", u"Port,Comma", ERROR_BAD_ARGUMENTS},
        {u"10.0.0.9", u"Port\\Slash", ERROR_BAD_ARGUMENTS},
        {u"printer one", u"PortBlank", ERROR_BAD_ARGUMENTS},
        {u"printer@lan", u"PortAt", ERROR_BAD_ARGUMENTS},
        {u"10.0.0.10", u"Port\x01Control", ERROR_BAD_ARGUMENTS},
        {u"10.0.0.11", u"Port\tTab", ERROR_BAD_ARGUMENTS},
    };
    CPortUtil util;
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.host) + " / " + host::U8(c.port));
        EXPECT_EQ(util.CreatePortWithName(c.host.c_str(), c.port.c_str()), c.result);
        // A port exists afterwards exactly when the call answered 0.
        EXPECT_EQ(util.PortExists(c.port.c_str()), c.result == 0 ? TRUE : FALSE);
    }
    // A host name is stored as the host, with no IP address.
    const std::u16string key = kTcpPortsKey + u"PortHost48";
    // The host goes into HostName and IPAddress stays empty, unlike an address, which fills both.
    EXPECT_EQ(RegText(key, u"HostName"), host48);
    EXPECT_EQ(RegText(key, u"IPAddress"), u"");
}

// A text of digits and dots only is an address: one that is not valid is
// refused, never made a port whose host is that text. Each refusal says why.
TEST_F(PortUtilTest, AddressesThatAreNotAddressesAreNoHostNames) {
    const char16_t* kNotAnAddress =
        u"the address is not four numbers from 0 to 255 separated by dots (other than 0.0.0.0 and 255.255.255.255)";
    const struct {
        const char16_t* host;
        const char16_t* port;
        DWORD result;
        const char16_t* why;
    } cases[] = {
        {u"192.168.10.300", u"OFFICE_PORT", ERROR_BAD_ARGUMENTS, kNotAnAddress},
        {u"192.168..20", u"P1", ERROR_BAD_ARGUMENTS, kNotAnAddress},
        {u"192.168.10.20.5", u"P2", ERROR_BAD_ARGUMENTS, kNotAnAddress},
        {u"192.168.10", u"P3", ERROR_BAD_ARGUMENTS, kNotAnAddress},
        {u"1234", u"P4", ERROR_BAD_ARGUMENTS, kNotAnAddress},
        {u"0.0.0.0", u"P5", ERROR_BAD_ARGUMENTS, kNotAnAddress},
        {u"192.168.10.20.", u"P6", ERROR_BAD_ARGUMENTS, kNotAnAddress},
        {u"", u"P7", ERROR_BAD_ARGUMENTS, u"no address is given"},
        {u"printer one", u"P8", ERROR_BAD_ARGUMENTS, u"the host name holds a character that host names must not hold"},
        {u"10.0.0.12", u"P\x7", ERROR_BAD_ARGUMENTS, u"the port name holds a comma, a backslash or a control character"},
        {u"192.168.10.20", u"OFFICE_PORT", 0, u""},
        {u"printer1.lan", u"P9", 0, u""},
    };
    CPortUtil util;
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.host));
        std::u16string why;
        // The reason is written for every refusal and is empty on success.
        EXPECT_EQ(util.CreatePortWithName(c.host, c.port, &why), c.result);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(util.PortExists(c.port), c.result == 0 ? TRUE : FALSE);
    }
    // With the monitor refusing, a valid request gets ERROR_CANCELLED and its own reason.
    ASSERT_EQ(MachineTool({"spooler", "inject", "xcv-addport", "*"}).exitCode, 0);
    std::u16string why;
    EXPECT_EQ(util.CreatePortWithName(u"10.0.0.13", u"P10", &why), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_EQ(why, u"the Standard TCP/IP port monitor did not create the port");
}

// An address written with leading zeros is the address its numbers say, and
// the port holds it in its plain form: as typed it may not fit the record's
// 15-character address field, and cut it would be another printer's address,
// or none.
TEST_F(PortUtilTest, ZeroPaddedAddressesGoIntoThePortPlain) {
    // 0010.0000.0000.0001 is 19 characters, longer than the 15-character field, and goes in as
    // 10.0.0.1.
    const struct {
        const char16_t* typed;
        const char16_t* plain;
    } cases[] = {
        {u"192.168.010.0200", u"192.168.10.200"},
        {u"0192.168.001.020", u"192.168.1.20"},
        {u"0010.0000.0000.0001", u"10.0.0.1"},
        {u"192.168.001.010", u"192.168.1.10"},
        {u"10.0.0.5", u"10.0.0.5"},
    };
    CPortUtil util;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.typed));
        EXPECT_EQ(util.PlainIpAddress(c.typed), c.plain);
        // NAMED_A, NAMED_B and so on, a new name for each case, so no case finds an earlier case's
        // port.
        const std::u16string named = u"NAMED_" + std::u16string(1, static_cast<char16_t>(u'A' + n++));
        ASSERT_EQ(util.CreatePortWithName(c.typed, named.c_str()), 0u);
        EXPECT_EQ(RegText(kTcpPortsKey + named, u"IPAddress"), c.plain);
        // An address fills HostName with the plain form as well.
        EXPECT_EQ(RegText(kTcpPortsKey + named, u"HostName"), c.plain);
        WCHAR name[520] = {};
        // The port made from the address alone holds the same plain form.
        ASSERT_EQ(util.CreatePortForAddress(c.typed, name, 520), 0u);
        EXPECT_EQ(RegText(kTcpPortsKey + name, u"IPAddress"), c.plain);
        EXPECT_EQ(RegText(kTcpPortsKey + name, u"HostName"), c.plain);
    }
    // Neither an address nor a host name: no plain form.
    EXPECT_EQ(util.PlainIpAddress(u"192.168.10.300"), u"");
    EXPECT_EQ(util.PlainIpAddress(u"printer.lan"), u"");
}

TEST(PortUtilHostChars, PercentAcceptedFromVistaOn) {
    const struct {
        const char* preset;
        DWORD percent, colon;
    } cases[] = {
        {"win7-x64", 0, 0},
        {"xp-x86", ERROR_BAD_ARGUMENTS, ERROR_BAD_ARGUMENTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        TempMachine machine(c.preset);
        CPortUtil util;
        // On 7 x64 a percent sign and a colon are allowed in the host; on XP x86 both are refused;
        // a tilde is refused on both.
        EXPECT_EQ(util.CreatePortWithName(u"fe80%eth0", u"PortPercent"), c.percent);
        EXPECT_EQ(util.CreatePortWithName(u"host:9100", u"PortColon"), c.colon);
        EXPECT_EQ(util.CreatePortWithName(u"host~1", u"PortTilde"), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
    }
}

TEST_F(PortUtilTest, AddTcpIpPortPassesEveryFieldOfTheRecord) {
    CPortUtil util;
    const std::u16string community(40, u'c');
    // The record reads back as protocol 2 on port 515 with double spooling, queue lpqueue, SNMP
    // off with index 3, and the given host and address.
    ASSERT_TRUE(util.AddTcpIpPort(u"LprPort", u"10.9.8.7", u"spool.lan", 2, 515, 1, u"lpqueue", 0, community.c_str(),
                                  3));
    const std::u16string key = kTcpPortsKey + u"LprPort";
    EXPECT_EQ(RegNumber(key, u"Protocol"), 2u);
    EXPECT_EQ(RegNumber(key, u"PortNumber"), 515u);
    EXPECT_EQ(RegNumber(key, u"Double Spool"), 1u);
    EXPECT_EQ(RegText(key, u"Queue"), u"lpqueue");
    EXPECT_EQ(RegNumber(key, u"SNMP Enabled"), 0u);
    EXPECT_EQ(RegNumber(key, u"SNMP Index"), 3u);
    // The 40-character community is stored cut to its first 32 characters.
    EXPECT_EQ(RegText(key, u"SNMP Community"), community.substr(0, 32));
    EXPECT_EQ(RegText(key, u"HostName"), u"spool.lan");
    EXPECT_EQ(RegText(key, u"IPAddress"), u"10.9.8.7");
    // Port names are compared without regard to case.
    EXPECT_TRUE(util.PortExists(u"LPRPORT"));
    EXPECT_FALSE(util.PortExists(u"LprPort2"));
}

// An existing port against the one CreatePortWithName would make for an
// address: each setting that differs, the address first; a setting the port
// does not record is not compared.
TEST_F(PortUtilTest, AnExistingPortsDifferencesFromANewOne) {
    CPortUtil util;
    ASSERT_EQ(util.CreatePortWithName(u"10.0.0.5", u"Same"), 0u);
    EXPECT_TRUE(util.DifferencesFromNewPort(u"Same", u"010.000.000.005").empty());  // leading zeros: the same address
    // An LPR port on 515 with SNMP off, a different community and index 3, so every compared
    // setting differs from a new port's.
    ASSERT_TRUE(util.AddTcpIpPort(u"Other", u"10.9.8.7", u"10.9.8.7", 2, 515, 0, u"", 0, u"private", 3));
    const std::vector<portutil::PortSettingDifference> other = util.DifferencesFromNewPort(u"Other", u"10.0.0.5");
    std::vector<std::u16string> lines;
    // Each difference becomes "setting: current / wanted", in the order the utility reports them.
    for (const auto& d : other) lines.push_back(d.setting + u": " + d.current + u" / " + d.wanted);
    // The community is the printer's SNMP password: that it differs, without either value.
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"address: 10.9.8.7 / 10.0.0.5", u"protocol: LPR / RAW",
                                                    u"port number: 515 / 9100", u"SNMP status: off / on",
                                                    u"SNMP community:  / ", u"SNMP device index: 3 / 1"}));
    // A port whose key holds no settings but its host name; a local port.
    HKEY bare = nullptr;
    // A key holding only HostName: the settings it lacks are skipped, and a host differing only in
    // case matches.
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, (kTcpPortsKey + u"Bare").c_str(), &bare), ERROR_SUCCESS);
    const std::u16string host = u"printer.lan";
    ASSERT_EQ(RegSetValueExW(bare, u"HostName", 0, REG_SZ, reinterpret_cast<const BYTE*>(host.c_str()),
                             static_cast<DWORD>((host.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(bare);
    EXPECT_TRUE(util.DifferencesFromNewPort(u"Bare", u"PRINTER.lan").empty());
    // A host name longer than a new port's field is read whole.
    const std::u16string longHost = std::u16string(70, u'h') + u".lan";
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kTcpPortsKey + u"Bare").c_str(), 0, KEY_ALL_ACCESS, &bare),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(bare, u"HostName", 0, REG_SZ, reinterpret_cast<const BYTE*>(longHost.c_str()),
                             static_cast<DWORD>((longHost.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(bare);
    EXPECT_TRUE(util.DifferencesFromNewPort(u"Bare", longHost.c_str()).empty());
    const auto far = util.DifferencesFromNewPort(u"Bare", u"10.0.0.5");
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].current, longHost);
    // LPT1: is not under the TCP ports key, so the only difference reported is the address, with
    // the text for a port that is not a Standard TCP/IP port.
    const auto local = util.DifferencesFromNewPort(u"LPT1:", u"10.0.0.5");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].setting, u"address");
    EXPECT_EQ(local[0].current, u"none (not a Standard TCP/IP port)");
}

TEST_F(PortUtilTest, NoPortWhileTheSpoolerIsStopped) {
    // With the spooler stopped, the address port fails with ERROR_CANCELLED.
    ASSERT_EQ(MachineTool({"service", "stop", "Spooler"}).exitCode, 0);
    CPortUtil util;
    WCHAR name[520] = {};
    EXPECT_EQ(util.CreatePortForAddress(u"10.2.2.2", name, 520), static_cast<DWORD>(ERROR_CANCELLED));
}

TEST_F(PortUtilTest, IniTextFromThePortAddressSection) {
    // PORT1 has leading blanks and a tab; BLANK holds only spaces; PORT2 has a space inside and
    // one at the end; PORT3 is in another section.
    WriteFile(M().Linux("C:\\cfg\\Silent.ini"),
              "[Port Address]\r\nPORT1=  \t10.0.0.1\r\nBLANK=   \r\nPORT2=a b \r\n[Other]\r\nPORT3=10.0.0.3\r\n");
    const char16_t* ini = u"C:\\cfg\\Silent.ini";
    const struct {
        const char16_t* path;
        const char16_t* key;
        BOOL found;
        const char16_t* text;
    } cases[] = {
        {ini, u"PORT1", TRUE, u"10.0.0.1"},
        {ini, u"PORT2", TRUE, u"a b"},
        {ini, u"BLANK", FALSE, u""},
        {ini, u"PORT3", FALSE, u""},
        {ini, u"", FALSE, u""},
        {u"", u"PORT1", FALSE, u""},
        {u"C:\\cfg\\Missing.ini", u"PORT1", FALSE, u""},
    };
    CPortUtil util;
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.key));
        // Seeded so the checks show the output is emptied for every case that finds nothing.
        CString out = u"old";
        EXPECT_EQ(util.GetIniText(c.path, c.key, out), c.found);
        EXPECT_EQ(out, c.text);
    }
}

TEST(PortUtilSettings, InstallerInfoSwitch) {
    const struct {
        const char* label;
        const char* insDrv;  // null: no file
        // Only No, in any case, turns the switch off; no file, an empty value, Yes and Not all
        // leave it on.
        BOOL enabled;
    } cases[] = {
        {"no file", nullptr, TRUE},
        {"No", "[Installer Info]\r\nStandardTcpIpPort=No\r\n", FALSE},
        {"no", "[Installer Info]\r\nStandardTcpIpPort=no\r\n", FALSE},
        {"empty", "[Installer Info]\r\nStandardTcpIpPort=\r\n", TRUE},
        {"Yes", "[Installer Info]\r\nStandardTcpIpPort=Yes\r\n", TRUE},
        {"Not", "[Installer Info]\r\nStandardTcpIpPort=Not\r\n", TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new machine for each case, so a case without a file finds none left by an earlier one.
        TempMachine machine;
        if (c.insDrv) WriteFile(machine.Linux("C:\\work\\InsDrv.ini"), c.insDrv);
        CPropertyStoreEx store;
        store.SetProperty(u"TEMPPATH", u"C:\\work");  // the backslash is added
        AppServices services;
        services.propertyStore = &store;
        ScopedAppServices scope(services);
        EXPECT_EQ(CPortUtil().IsInstallerInfoEnabled(), c.enabled);
    }
}

TEST(PortUtilSettings, InstallerInfoOffOutsideTheNtFamily) {
    TempMachine machine("xp-x86");
    // Platform id 1 with version 4.10 answers FALSE with no property store and no InsDrv.ini set
    // up.
    machine.SetIni("Windows", "PlatformId", "1");
    machine.SetIni("Windows", "MajorVersion", "4");
    machine.SetIni("Windows", "MinorVersion", "10");
    EXPECT_EQ(CPortUtil().IsInstallerInfoEnabled(), FALSE);
}

}  // namespace port_util_test
