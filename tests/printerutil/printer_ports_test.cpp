// Ports and the printer walk: the port order, the default port of a new
// printer, ports made known to the Ports key, printer names that are paths to
// another computer's printer, and the counters of the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini_settings.h"
#include "host/base/clock.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "host/spooler/winspool.h"
#include "records/printer_object_list.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace printer_ports_test {

using namespace putest;

// Work folder stored in TEMPPATH; InsDrv.ini and Envini.INI are written under it.
constexpr const char16_t* kTemp = u"C:\\Program Files\\Ordal\\InstTemp\\";
// Registry key whose values are the local ports; AddLocalPort puts a name there as an empty REG_SZ
// value.
constexpr const char16_t* kPortsKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
// Text of string 166, expected wherever no usable default port is found and used as the
// placeholder port in the walk.
constexpr const char16_t* kNoPort = u"<Choose a port>";

// The walk's entry copies, counted.
class WalkUtil : public CPrinterUtilEx {
public:
    // Entry numbers in call order; loaded comes from GetSelectedDriverEntry and applied from
    // ApplySelectedDriver, so the test can trace which printer the walk touches on each call.
    std::vector<INT> loaded, applied;
    DWORD GetSelectedDriverEntry(INT entry) override {
        loaded.push_back(entry);
        return 0;
    }
    INT ApplySelectedDriver(INT entry) override {
        applied.push_back(entry);
        return 1;
    }
};

// Two install records whose names are "\\SRV\printer" paths, so connection checks can meet an
// earlier printer of this run ("Earlier", record 1) and the current one ("Current", record 2).
class PrinterPortsTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        Set(u"TEMPPATH", kTemp);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        Site().envIniData = &envIni_;
        Site().strings = {{145, u"(printer %s)"}, {27, u"Exists."}, {28, u"In this run."}, {166, kNoPort},
                          {168, u"Connection exists."}, {169, u"Earlier printer."}};
        for (const char16_t* printer : {u"\\\\SRV\\Earlier", u"\\\\SRV\\Current"}) {
            ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal A", printer, u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0),
                      1);
        }
    }
    void Write(const char16_t* file, const std::string& text) {
        testsupport::WriteFile(M().Linux(host::U8(std::u16string(kTemp) + file)), text);
    }
    void Clear() {
        Site().messages.clear();
        Site().errors.clear();
        g_LastInstallError = 0;
    }
    UINT Shown() { return Site().messages.empty() ? 0 : Site().messages.back().id; }
    // EnumPortsSorted allocates the PORT_INFO_1W block and returns the count; the caller frees it
    // with GlobalFree, and a null block means nothing to free.
    std::vector<std::u16string> SortedPorts() {
        LPBYTE block = nullptr;
        const INT count = util_.EnumPortsSorted(&block);
        std::vector<std::u16string> names;
        for (INT i = 0; i < count; ++i) names.push_back(reinterpret_cast<PORT_INFO_1W*>(block)[i].pName);
        if (block != nullptr) GlobalFree(block);
        return names;
    }
    void AddLocalPort(const char16_t* name) {
        ASSERT_EQ(host::reg::Put(HKEY_LOCAL_MACHINE, kPortsKey, name, REG_SZ, host::reg::Sz(u"")), ERROR_SUCCESS);
    }

    CPrinterObjectListEx list_;
    CEnvIniDataEx envIni_;
    WalkUtil util_;
};

TEST_F(PrinterPortsTest, PortsComeInTheInstallersOrder) {
    AddLocalPort(u"IP_10.0.0.5");
    const std::vector<std::u16string> ports = SortedPorts();
    std::vector<std::u16string> seen;
    for (const auto& port : ports) {
        for (const char16_t* wanted : {u"COM1:", u"FILE:", u"LPT2:", u"IP_10.0.0.5", u"LPT1:"}) {
            if (port == wanted) seen.push_back(port);
        }
    }
    // The expected order is LPT, then FILE:, then COM, then other ports such as the added IP port.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"LPT1:", u"LPT2:", u"FILE:", u"COM1:", u"IP_10.0.0.5"}));
    // Each group together: every LPT port before FILE:, every COM port after it.
    size_t lastLpt = 0, firstCom = ports.size(), file = 0;
    for (size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].rfind(u"LPT", 0) == 0) lastLpt = i;
        if (ports[i].rfind(u"COM", 0) == 0 && firstCom == ports.size()) firstCom = i;
        if (ports[i] == u"FILE:") file = i;
    }
    EXPECT_LT(lastLpt, file);
    EXPECT_LT(file, firstCom);
}

// Only DefaultPort=MANUAL (in any case, as "manual" shows) makes the default come from Envini: the
// model's "<model>_X64_2003VISTA" section first, then the common section. Otherwise the local
// default port is used, and a port that does not exist becomes kNoPort.
TEST_F(PrinterPortsTest, DefaultPort) {
    struct Case {
        const char* label;
        std::string insDrv, envini;
        const char16_t* model;
        const char16_t* localDefault;
        const char16_t* expected;
    } cases[] = {
        {"no key", "", "", u"Ordal A", u"LPT1:", u"LPT1:"},
        {"no key, local default missing", "", "", u"Ordal A", u"LPT9:", kNoPort},
        {"another setting", "DefaultPort=AUTO", "", u"Ordal A", u"LPT1:", u"LPT1:"},
        {"manual without a model", "DefaultPort=MANUAL", "", nullptr, u"LPT1:", u"LPT1:"},
        {"manual, the model's section", "DefaultPort=manual",
         "[Ordal A_X64_2003VISTA]\r\nDefaultPort=LPT2:\r\n[CommonIniData_X64_2003VISTA]\r\nDefaultPort=COM1:\r\n",
         u"Ordal A", u"LPT1:", u"LPT2:"},
        {"manual, the defaults", "DefaultPort=MANUAL", "[CommonIniData_X64_2003VISTA]\r\nDefaultPort=COM1:\r\n",
         u"Ordal A", u"LPT1:", u"COM1:"},
        {"manual, no section", "DefaultPort=MANUAL", "", u"Ordal A", u"LPT1:", kNoPort},
        {"manual, a port that does not exist", "DefaultPort=MANUAL", "[Ordal A_X64_2003VISTA]\r\nDefaultPort=LPT7:\r\n",
         u"Ordal A", u"LPT1:", kNoPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(u"InsDrv.ini", "[Installer Info]\r\n" + c.insDrv + "\r\n");
        Write(u"Envini.INI", c.envini);
        // Reloaded each case so the fixture's Envini data match the file just written.
        envIni_.ReadCommonIniDataFrom((std::u16string(kTemp) + u"Envini.INI").c_str(), u"CommonIniData_X64_2003VISTA");
        Site().defaultLocalPort = c.localDefault;
        // The buffer starts as "x" so an unwritten output would fail the comparison.
        WCHAR out[520] = {u'x'};
        EXPECT_EQ(util_.GetDefaultPort(c.model, out), 0u);
        EXPECT_EQ(Text(out), c.expected);
    }
    // A null output buffer fails with 0x80010001.
    EXPECT_EQ(util_.GetDefaultPort(u"Ordal A", nullptr), 0x80010001u);
}

TEST_F(PrinterPortsTest, EnsurePortRegistered) {
    // The second argument asks for the port to be added when unknown. The expected answers are 0
    // for an empty or unknown name, 1 for a known one (in any case), and 2 after adding it as an
    // empty REG_SZ value.
    EXPECT_EQ(util_.EnsurePortRegistered(u"", 1), 0);
    EXPECT_EQ(util_.EnsurePortRegistered(u"lpt1:", 0), 1);
    EXPECT_EQ(util_.EnsurePortRegistered(u"ORDPORT", 0), 0);
    EXPECT_EQ(util_.EnsurePortRegistered(u"ORDPORT", 1), 2);
    auto value = host::reg::Get(HKEY_LOCAL_MACHINE, kPortsKey, u"ORDPORT");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
    EXPECT_TRUE(value->data.empty());
    EXPECT_EQ(util_.EnsurePortRegistered(u"ordport", 1), 1);
    // The machine's own reg tool must also list ORDPORT, not just the host registry wrapper.
    auto query = testsupport::MachineTool({"reg", "query", "HKLM\\" + host::U8(kPortsKey)});
    EXPECT_NE(query.out.find("ORDPORT"), std::string::npos) << query.out;

    // With a spooler that lists no port at all, the Ports key alone tells.
    host::services::Stop(u"Spooler", true);
    // Polls at most 100 times 100 ms, about ten seconds, for the spooler to stop before the ports
    // are listed.
    for (int poll = 0; poll < 100 && host::services::StateOf(u"Spooler") != SERVICE_STOPPED; ++poll) Sleep(100);
    EXPECT_EQ(SortedPorts().size(), 0u);
    // With the spooler listing nothing, ORDPORT is still found through the Ports key, while OTHER,
    // found nowhere, is not added since the flag is 0.
    EXPECT_EQ(util_.EnsurePortRegistered(u"ORDPORT", 0), 1);
    EXPECT_EQ(util_.EnsurePortRegistered(u"OTHER", 0), 0);
}

TEST_F(PrinterPortsTest, NetworkPrinterNames) {
    for (auto args : std::vector<std::vector<std::string>>{{"net", "server", "add", "PRNSRV"},
                                                           {"net", "share", "add", "PRNSRV", "Laser1", "--printer"}}) {
        ASSERT_EQ(testsupport::MachineTool(args).exitCode, 0);
    }
    ASSERT_TRUE(AddPrinterConnectionW(const_cast<LPWSTR>(u"\\\\PRNSRV\\Laser1")));
    // 6 characters of "\\SRV\" plus 200 make 206, over the 200 limit, so the silent case gives 32.
    const std::u16string tooLong = u"\\\\SRV\\" + std::u16string(200, u'p');
    struct Case {
        const char16_t* support;
        std::u16string printerName;  // the property
        const char16_t* given;       // the argument
        INT number;
        const char16_t* portState;
        DWORD silent;
        DWORD status;
        UINT message;
        // PortState chooses the wording: "1" gives 27 or 28, "2" the connection messages 168 or
        // 169. The given argument replaces the PrinterName property, and a path with extra parts
        // between server and printer still matches "\\PRNSRV\Laser1". With number 1 nothing comes
        // before it, so "earlier" is no duplicate.
        const char16_t* error;
    } cases[] = {
        {u"Yes", u"\\\\prnsrv\\laser1", nullptr, 2, u"1", 0, 0x0101002C, 27, nullptr},
        {u"Yes", u"\\\\prnsrv\\laser1", nullptr, 2, u"2", 0, 0x0101002C, 168, nullptr},
        {u"Yes", u"", u"\\\\PRNSRV\\a\\b\\Laser1", 2, u"1", 0, 0x0101002C, 168, nullptr},
        {u"Yes", u"\\\\srv\\earlier", nullptr, 2, u"1", 0, 0x0101002D, 28, nullptr},
        {u"Yes", u"\\\\srv\\earlier", nullptr, 2, u"2", 0, 0x0101002D, 169, nullptr},
        {u"Yes", u"\\\\srv\\earlier", nullptr, 2, u"1", 1, 0x8001002D, 0, u"In this run. (printer \\\\srv\\earlier)"},
        {u"Yes", u"\\\\srv\\earlier", nullptr, 1, u"1", 0, 0, 0, nullptr},  // nothing before the first
        {u"Yes", u"\\\\srv\\current", nullptr, 2, u"1", 0, 0, 0, nullptr},  // its own record
        {u"Yes", u"Plain name", nullptr, 2, u"1", 0, 0, 0, nullptr},
        {u"Yes", tooLong, nullptr, 2, u"1", 1, 0x8001002B, 32, nullptr},
        {u"No", u"\\\\srv\\earlier", nullptr, 2, u"1", 0, 0, 0, nullptr},
    };
    Set(u"PortSelectCount", u"2");
    for (const Case& c : cases) {
        SCOPED_TRACE(host::U8(c.printerName.substr(0, 20)) + " " + host::U8(c.portState) + (c.silent ? " silent" : ""));
        Clear();
        Set(u"NETWORKSUPPORT", c.support);
        Set(u"PrinterName", c.printerName);
        Set(u"PortState", c.portState);
        Site().runMode = c.silent;
        EXPECT_EQ(util_.ValidateNetworkPrinterName(c.number, c.given), c.status);
        EXPECT_EQ(Shown(), c.message);
        EXPECT_EQ(g_LastInstallError, c.silent ? c.status & 0xFFFF : 0u);
        EXPECT_EQ(Site().errors, c.error ? std::vector<std::u16string>{c.error} : std::vector<std::u16string>{});
    }
    // -1: the current printer from PortSelectCount.
    Site().runMode = 0;
    Set(u"NETWORKSUPPORT", u"Yes");
    Set(u"PrinterName", u"\\\\srv\\earlier");
    EXPECT_EQ(util_.ValidateNetworkPrinterName(-1, nullptr), 0x0101002Du);
    Set(u"PortSelectCount", u"1");
    EXPECT_EQ(util_.ValidateNetworkPrinterName(-1, nullptr), 0u);
}

// The same walk runs in the wizard and in a silent run, with the hook records cleared each time.
TEST_F(PrinterPortsTest, TheWalkOverTwoPrinters) {
    for (DWORD silent : {0u, 1u}) {
        SCOPED_TRACE(silent);
        Clear();
        Site().runMode = silent;
        util_.loaded.clear();
        util_.applied.clear();
        // Counting sets InstallPrinterCount to the two records and restarts the walk at 0.
        EXPECT_EQ(util_.CountPrintersAndPorts(), 0u);
        EXPECT_EQ(Get(u"InstallPrinterCount"), u"2");
        EXPECT_EQ(Get(u"PortSelectCount"), u"0");
        Set(u"PortState", u"2");
        Set(u"PrinterName", u"");  // not looked at on the first call
        // The first call only loads record 1 and moves to it; it checks no name and applies
        // nothing.
        EXPECT_EQ(util_.UpdatePortState(), 0u);
        EXPECT_EQ(Get(u"PortSelectCount"), u"1");
        EXPECT_EQ(util_.loaded, std::vector<INT>{1});
        EXPECT_TRUE(util_.applied.empty());

        // A name refused: the walk stays.
        EXPECT_EQ(util_.UpdatePortState(), silent ? 0x8001002Au : 0x0101002Au);
        EXPECT_EQ(Get(u"PortSelectCount"), u"1");
        // A valid name on the placeholder port: refused with 167 (silently error 63).
        Clear();
        Set(u"PrinterName", u"First");
        Set(u"PortList", kNoPort);
        EXPECT_EQ(util_.UpdatePortState(), silent ? 0x8001003Fu : 0x0101003Fu);
        EXPECT_EQ(Shown(), silent ? 0u : 167u);
        EXPECT_EQ(g_LastInstallError, silent ? 63u : 0u);
        EXPECT_EQ(Get(u"PortSelectCount"), u"1");
        // On a port: the next printer is loaded.
        Set(u"PortList", u"LPT1:");
        EXPECT_EQ(util_.UpdatePortState(), 0u);
        EXPECT_EQ(Get(u"PortSelectCount"), u"2");
        EXPECT_EQ(util_.loaded, (std::vector<INT>{1, 2}));
        // The last printer: nothing further to load. A printer shared by
        // another computer has its path name validated as a connection, and
        // without network support every such name passes.
        Set(u"PortState", u"2");
        Set(u"NETWORKSUPPORT", u"No");
        Set(u"PrinterName", u"\\\\SRV\\Earlier");
        EXPECT_EQ(util_.UpdatePortState(), 0u);
        EXPECT_EQ(Get(u"PortSelectCount"), u"3");
        EXPECT_EQ(util_.loaded, (std::vector<INT>{1, 2}));
        // ApplySelectedDriver runs for the current record on every call after the first, refused
        // ones included: three calls on record 1 (two refused, one accepted), then one on record
        // 2.
        EXPECT_EQ(util_.applied, (std::vector<INT>{1, 1, 1, 2}));
    }
}

// Which check a name meets on Next: a printer shared by another computer
// (PortState "2", its "\\server\printer" name) the connection's, speaking of
// connections (168, 169); every other name the printer name's, an empty one
// and a typed path included, whatever PortState says.
TEST_F(PrinterPortsTest, NextChecksAConnectionAsAConnectionAndEveryOtherNameAsTyped) {
    // PortSelectCount is reset to 2 in every case, the last of two printers, so an accepted name
    // moves it to 3 and a refused one leaves it at 2.
    struct Case {
        const char16_t* portState;
        const char16_t* printerName;
        DWORD status;
        UINT message;
    } cases[] = {
        {u"2", u"\\\\srv\\earlier", 0x0101002D, 169},  // an earlier printer of this run
        {u"2", u"\\\\srv\\other", 0, 0},
        {u"0", u"\\\\srv\\other", 0x0101001A, 26},  // typed: a backslash is refused
        {u"0", u"Bad\\Name", 0x0101001A, 26},
        {u"0", u"", 0x0101002A, 31},
        {u"2", u"", 0x0101002A, 31},  // no connection without its name
        {u"2", u"Bad,Name", 0x0101001A, 26},
        {u"0", u"Front desk", 0, 0},
    };
    Set(u"NETWORKSUPPORT", u"Yes");
    Set(u"InstallPrinterCount", u"2");
    Set(u"PortList", u"LPT1:");
    for (const Case& c : cases) {
        SCOPED_TRACE(host::U8(c.portState) + " " + host::U8(c.printerName));
        Clear();
        Set(u"PortSelectCount", u"2");
        Set(u"PortState", c.portState);
        Set(u"PrinterName", c.printerName);
        EXPECT_EQ(util_.UpdatePortState(), c.status);
        EXPECT_EQ(Shown(), c.message);
        EXPECT_EQ(Get(u"PortSelectCount"), c.status == 0 ? u"3" : u"2");
    }
}

}  // namespace printer_ports_test
