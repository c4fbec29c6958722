// The detection of installed printers and drivers on machines set up through
// the spooler: install states to record kinds and properties, the border of
// the new driver generation, connections, and drivers no printer uses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/status.h"
#include "engine/printer_util_site_engine.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/spooler/winspool.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace installed_driver_detection_test {

using namespace enginetest;
using testsupport::WriteFile;

// The install state of each model, as the installer operations would compare
// the installed driver with the driver set.
class StateOps : public CInstallerOpsEx {
public:
    // Unknown drivers, such as "Other Maker", answer -2, the same value the map gives "Ordal
    // Newer".
    INT GetDriverInstallState(LPCWSTR driver, LPCWSTR, DWORD, LPCWSTR) override {
        auto state = states->find(driver);
        return state != states->end() ? state->second : -2;
    }
    // Not owned: it points at the fixture's map, so a test's later edit of the map reaches the
    // next lookup.
    const std::map<std::u16string, INT>* states = nullptr;
};

class DetectProxy : public CInstallerOpsProxyEx {
public:
    // SetUp calls this after Init, so ReleaseImpl runs on whatever Init set before impl_ takes the
    // state-driven operations.
    void UseStates(const std::map<std::u16string, INT>* states) {
        ReleaseImpl();
        auto* ops = new StateOps();
        ops->states = states;
        impl_ = ops;
        hasImpl_ = 1;
    }
    // Each reboot check is logged in call order, as "PCL <driver>" here or "PS <driver>" below,
    // and answers 1. Tests use the log to see which drivers were checked and by which PDL type.
    DWORD CheckPclRebootVersion(LPCWSTR, LPCWSTR driver) override {
        rebootChecks.push_back(u"PCL " + std::u16string(driver));
        return 1;
    }
    DWORD CheckPsRebootVersion(LPCWSTR, LPCWSTR driver) override {
        rebootChecks.push_back(u"PS " + std::u16string(driver));
        return 1;
    }
    std::vector<std::u16string> rebootChecks;
};

// The driver set holds the "Ordal" models but "Ordal Gone"; "Ordal Legacy" is
// an old model; connections report the answer the test sets.
class DetectUtil : public CPrinterUtilEx {
public:
    // rfind from position 0 is a prefix test: any "Ordal…" model answers 0 and "Other Maker"
    // answers 1.
    INT IsModelOutsideDriverSet(LPCWSTR model) override { return std::u16string(model).rfind(u"Ordal", 0) == 0 ? 0 : 1; }
    // Only exactly "Ordal Gone" is missing from the set; "Ordal Gone Too" is in it.
    INT IsModelInDriverSet(LPCWSTR model, INT, INT) override { return std::u16string(model) != u"Ordal Gone"; }
    // Logs every driver asked about. It then defers to the real query when installedQuery is set,
    // or otherwise reports version 3 and the connection answer.
    INT IsDriverInstalled(LPCWSTR driver, INT* version) override {
        connectionDrivers.emplace_back(driver);
        if (installedQuery) return CPrinterUtilEx::IsDriverInstalled(driver, version);
        *version = 3;
        return connection;
    }
    std::vector<std::u16string> connectionDrivers;
    // Set per case in ConnectionsOfTheDriverSet to pick the install state that the connection's
    // driver reports.
    INT connection = -2;
    bool installedQuery = false;  // the printer utility's own installed-driver query answers
};

class LegacyDriverSet : public FakeDriverSet {
public:
    // "Ordal Legacy" is rewritten to "Ordal LP 900" and answers 5, which tests see as record kind
    // 5. Other models are copied unchanged and answer 0.
    INT GetOldModel(LPWSTR out, LPCWSTR model) override {
        const bool old = std::u16string(model) == u"Ordal Legacy";
        lstrcpynW(out, old ? u"Ordal LP 900" : model, 520);
        return old ? 5 : 0;
    }
    INT IsUpdateNoQueueDriver() override { return noQueue; }
    INT noQueue = 0;
};

class StateConfig : public CDriverConfigEx {
public:
    INT GetState() override { return state; }
    INT state = 0;
};

class DetectContext : public FakeContext {
public:
    // The getters hand out the context's own members, so tests can change models.noQueue and
    // config.state between runs.
    CDriverSetInfoEx* GetDriverSetInfo() override { return &models; }
    CDriverConfigEx* GetDriverConfig() override { return &config; }
    LegacyDriverSet models;
    StateConfig config;
};

// Registers a version-3 Windows x64 driver whose three files all name the C:\src\ORD.DLL that
// SetUp writes. ASSERT_TRUE here ends only this helper, not the calling test.
void AddDriver(const char16_t* name) {
    DRIVER_INFO_3W driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(name);
    driver.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
    driver.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\ORD.DLL");
    driver.pDataFile = const_cast<LPWSTR>(u"C:\\src\\ORD.DLL");
    driver.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\ORD.DLL");
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver), APD_COPY_NEW_FILES))
        << GetLastError();
}

// The driver goes in first because the printer names it; the handle is closed at once since tests
// need only the queue to exist.
void AddPrinter(const char16_t* name, const char16_t* driver) {
    AddDriver(driver);
    PRINTER_INFO_2W printer = {};
    printer.pPrinterName = const_cast<LPWSTR>(name);
    printer.pPortName = const_cast<LPWSTR>(u"LPT1:");
    printer.pDriverName = const_cast<LPWSTR>(driver);
    printer.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    ASSERT_NE(handle, nullptr) << GetLastError();
    ClosePrinter(handle);
}

class DetectionTest : public ::testing::Test {
protected:
    // Order matters: the driver file must exist before any AddDriver, Init comes before UseStates,
    // and the list opens before detection. Tests start from network support on, no share
    // installation and border 0.
    void SetUp() override {
        g_LastInstallError = 0;
        WriteFile(machine_.Linux("C:\\src\\ORD.DLL"), "driver");
        util = new DetectUtil();
        proxy = new DetectProxy();
        proxy->Init();
        proxy->UseStates(&states);
        // util and proxy stay as plain pointers after the handover so tests can read their logs
        // and set their answers.
        actions.Adopt(proxy, util, new CInsCmnLibEx());
        context.actions = &actions;
        context.store.ResetToDefaults();
        context.Set(u"TEMPPATH", u"C:\\Program Files\\Ordal\\InstTemp\\");
        context.Set(u"NETWORKSUPPORT", u"Yes");
        context.Set(u"SHAREINSTALL", u"0");
        context.Set(u"RZK3_BORDER", u"0");
        ASSERT_EQ(context.printerList.OpenPrinterObjectList(), 0u);
    }
    void TearDown() override { context.printerList.ClosePrinterObjectList(); }
    static AppServices Over(CPropertyStore* store) {
        AppServices services;
        services.propertyStore = store;
        return services;
    }
    std::u16string Get(const char16_t* name) { return engine::GetProp(name); }
    // The list-1 records as "kind printer|driver|port|netShare".
    std::vector<std::u16string> Found() {
        std::vector<std::u16string> out;
        for (INT i = 0; i < context.printerList.GetExistingCount(); ++i) {
            const PrinterListRecord* r = context.printerList.GetExistingRecord(i);
            // A driver-only record has an empty printer and port, as in "3 |Ordal Rzk||0".
            out.push_back(host::U16(std::to_string(r->Kind)) + u" " + r->PrinterName + u"|" + r->DriverName + u"|" +
                          r->PortName + u"|" + host::U16(std::to_string(r->NetShare)));
        }
        return out;
    }
    std::vector<DWORD> Shown() {
        std::vector<DWORD> numbers;
        for (const auto& m : context.messages) numbers.push_back(m.number);
        return numbers;
    }
    // Creates server PRNSRV with printer share Laser1 through the machine tool, then connects to
    // it; every step must succeed.
    void AddConnection() {
        for (auto args : std::vector<std::vector<std::string>>{
                 {"net", "server", "add", "PRNSRV"}, {"net", "share", "add", "PRNSRV", "Laser1", "--printer"}})
            ASSERT_EQ(testsupport::MachineTool(args).exitCode, 0);
        ASSERT_TRUE(AddPrinterConnectionW(const_cast<LPWSTR>(u"\\\\PRNSRV\\Laser1")));
    }

    testsupport::TempMachine machine_;
    DetectContext context;
    // Built from &context.store, so it must stay declared after context, because members are
    // constructed in declaration order.
    ScopedAppServices scope_{Over(&context.store)};
    ScopedPrinterUtilSite site_{EnginePrinterUtilSite()};
    AdoptingActions actions;
    DetectUtil* util = nullptr;
    DetectProxy* proxy = nullptr;
    // 0 means same, 1 older, 2 is for the Rzk driver, -2 newer and -1 a failed scan.
    std::map<std::u16string, INT> states = {{u"Ordal Same", 0},  {u"Ordal Older", 1}, {u"Ordal Rzk", 2},
                                            {u"Ordal Newer", -2}, {u"Ordal Broken", -1}};
};

using Texts = std::vector<std::u16string>;

TEST_F(DetectionTest, InstallStatesBecomeKindsAndProperties) {
    AddPrinter(u"A Same", u"Ordal Same");
    AddPrinter(u"B Older", u"Ordal Older");
    AddPrinter(u"C Rzk", u"Ordal Rzk");
    AddPrinter(u"D Legacy", u"Ordal Legacy");
    AddPrinter(u"E Other", u"Other Maker");
    AddPrinter(u"F Newer", u"Ordal Newer");
    context.Set(u"PDL_TYPE", u"PS");
    // Traced: Same (0) and Rzk (2) give kind 3, Older (1) gives kind 1, and Legacy takes
    // GetOldModel's 5. Other Maker is outside the set and Newer (-2) is not listed.
    EXPECT_EQ(actions.DetectInstalledDrivers(), 0u);
    EXPECT_EQ(Found(), (Texts{u"3 A Same|Ordal Same|LPT1:|0", u"1 B Older|Ordal Older|LPT1:|0",
                              u"3 C Rzk|Ordal Rzk|LPT1:|0", u"5 D Legacy|Ordal Legacy|LPT1:|0"}));
    EXPECT_EQ(Get(u"JNQUSERFOUND"), u"1");
    EXPECT_EQ(Get(u"OLDRZKFOUND"), u"1");
    // The last printer's driver is newer than the driver set's: no old driver.
    EXPECT_EQ(Get(u"OLDDRIVERFOUND"), u"No");
    // Only Older (1) and Rzk (2) get a reboot check, through the PS path set above.
    EXPECT_EQ(proxy->rebootChecks, (Texts{u"PS Ordal Older", u"PS Ordal Rzk"}));
    EXPECT_EQ(Get(u"RETCODE"), u"1");
}

TEST_F(DetectionTest, TheBorderLeavesUpdatedDriversAloneAndAFailedScanIsReportedOnce) {
    AddPrinter(u"A Broken", u"Ordal Broken");
    AddPrinter(u"B Older", u"Ordal Older");
    AddPrinter(u"C Broken", u"Ordal Broken");
    AddPrinter(u"D Same", u"Ordal Same");
    // With the border on, Older is neither listed nor checked.
    context.Set(u"RZK3_BORDER", u"1");
    context.Set(u"PDL_TYPE", u"PCL");
    // Two printers share the broken driver, yet the failure is reported once. The result's low
    // byte 0x13 matches the 19 in g_LastInstallError, and message 46 shows a single time.
    EXPECT_EQ(actions.DetectInstalledDrivers(), 0x80010013u);
    EXPECT_EQ(g_LastInstallError, 19u);
    EXPECT_EQ(Shown(), std::vector<DWORD>{46});
    EXPECT_EQ(Found(), (Texts{u"3 D Same|Ordal Same|LPT1:|0"}));
    EXPECT_TRUE(proxy->rebootChecks.empty());
}

TEST_F(DetectionTest, APclDriverOutsideTheSetIsCheckedWhenListed) {
    AddPrinter(u"A Gone", u"Ordal Gone");
    AddPrinter(u"B Gone Too", u"Ordal Gone Too");
    states[u"Ordal Gone Too"] = -2;
    // The driver is listed in lower case under TEMPPATH, yet the check reaches "Ordal Gone", so
    // the match ignores case. "Ordal Gone Too" (in the set, state -2) gets no check, and neither
    // printer is recorded.
    WriteFile(machine_.Linux("C:\\Program Files\\Ordal\\InstTemp\\InsDrv.ini"),
              "[PclRebootDrivers]\r\nordal gone\r\n");
    context.Set(u"PDL_TYPE", u"PCL");
    EXPECT_EQ(actions.DetectInstalledDrivers(), 0u);
    EXPECT_TRUE(Found().empty());
    EXPECT_EQ(proxy->rebootChecks, (Texts{u"PCL Ordal Gone"}));
}

TEST_F(DetectionTest, ConnectionsOfTheDriverSet) {
    AddConnection();
    struct Case {
        const char* name;
        INT installed;  // the connection's driver: install state, or -2
        INT configState;
        const char16_t* shareInstall;
        DWORD result;
        Texts found;
        std::vector<DWORD> shown;
        const char16_t* oldNetwork;
    } cases[] = {
        {"customized, share installation", 0, 1, u"1", 0, {u"3 \\\\PRNSRV\\Laser1||\\\\PRNSRV\\Laser1|1"}, {}, u"1"},
        {"customized, no share installation", 0, 1, u"0", 0x80010038u, {u"3 \\\\PRNSRV\\Laser1||\\\\PRNSRV\\Laser1|0"},
         {2612}, u"0"},
        {"updated driver, share installation", 2, 0, u"1", 0, {u"3 \\\\PRNSRV\\Laser1||\\\\PRNSRV\\Laser1|1"}, {}, u"1"},
        {"old model, no share installation", 5, 0, u"0", 0x80010038u, {}, {159}, u"0"},
        {"not the driver set's", -2, 0, u"1", 0, {}, {}, u"0"},
        {"scan failed", -1, 0, u"1", 0x80010013u, {}, {46}, u"0"},
    };
    // List 1, the messages and OLDNETPRT_EXIST are reset per case so nothing carries over from the
    // case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context.printerList.ClearList(1);
        context.messages.clear();
        context.Set(u"OLDNETPRT_EXIST", u"0");
        context.Set(u"SHAREINSTALL", c.shareInstall);
        context.config.state = c.configState;
        util->connection = c.installed;
        EXPECT_EQ(actions.DetectInstalledDrivers(), c.result);
        EXPECT_EQ(Found(), c.found);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(Get(u"OLDNETPRT_EXIST"), c.oldNetwork);
    }
    // Without network support connections are not even listed.
    util->connectionDrivers.clear();
    // The last case's settings stay in place; only network support changes, and then no driver is
    // asked about.
    context.Set(u"NETWORKSUPPORT", u"No");
    EXPECT_EQ(actions.DetectInstalledDrivers(), 0u);
    EXPECT_TRUE(util->connectionDrivers.empty());
}

// The generic bodies ask the printer utility's installed-driver query (which
// maps old models and asks the installer operations itself) for each driver.
TEST_F(DetectionTest, TheGenericBodiesClassifyThroughThePrinterUtility) {
    // IsDriverInstalled now defers to CPrinterUtilEx while still logging each driver asked about.
    util->installedQuery = true;
    AddPrinter(u"A Same", u"Ordal Same");
    AddPrinter(u"B Older", u"Ordal Older");
    AddPrinter(u"C Legacy", u"Ordal Legacy");
    AddPrinter(u"D Other", u"Other Maker");
    AddDriver(u"Ordal Rzk");
    AddDriver(u"Ordal Newer");
    context.Set(u"PDL_TYPE", u"PS");
    // The qualified call runs the CCustomActions body, bypassing any override. Only the drivers of
    // the three in-set printers are asked about, in printer order.
    EXPECT_EQ(actions.CCustomActions::DetectInstalledDrivers(), 0u);
    EXPECT_EQ(Found(), (Texts{u"3 A Same|Ordal Same|LPT1:|0", u"1 B Older|Ordal Older|LPT1:|0",
                              u"5 C Legacy|Ordal Legacy|LPT1:|0"}));
    EXPECT_EQ(util->connectionDrivers, (Texts{u"Ordal Same", u"Ordal Older", u"Ordal Legacy"}));
    EXPECT_EQ(proxy->rebootChecks, (Texts{u"PS Ordal Older"}));

    util->connectionDrivers.clear();
    // DetectOldSoftware asks about the two printerless drivers. Only Ordal Rzk (2) is added, as a
    // kind-3 driver-only record; Ordal Newer (-2) is dropped.
    EXPECT_EQ(actions.CCustomActions::DetectOldSoftware(), 0u);
    EXPECT_EQ(Found(), (Texts{u"3 A Same|Ordal Same|LPT1:|0", u"1 B Older|Ordal Older|LPT1:|0",
                              u"5 C Legacy|Ordal Legacy|LPT1:|0", u"3 |Ordal Rzk||0"}));
    EXPECT_EQ(util->connectionDrivers, (Texts{u"Ordal Newer", u"Ordal Rzk"}));
    EXPECT_EQ(Get(u"OLDRZKFOUND"), u"1");
}

TEST_F(DetectionTest, DriversWithoutPrintersAreRecordedWhenAsked) {
    AddPrinter(u"A Same", u"Ordal Same");
    AddDriver(u"Ordal Older");
    AddDriver(u"Ordal Newer");
    AddDriver(u"Ordal Gone");
    AddDriver(u"Other Maker");
    context.Set(u"RZK3_BORDER", u"0");
    // Only when the driver set asks for drivers without a queue.
    EXPECT_EQ(actions.DetectInstalledDrivers(), 0u);
    EXPECT_EQ(Found(), (Texts{u"3 A Same|Ordal Same|LPT1:|0"}));

    // Both lists are emptied so the rerun's records stand alone: list 1 is read through Found and
    // list 0 through the install records.
    context.printerList.ClearList(1);
    context.printerList.ClearList(0);
    context.models.noQueue = 1;
    // Older (1) becomes a kind-1 driver-only record; Newer (-2) and Other Maker are left out.
    EXPECT_EQ(actions.DetectInstalledDrivers(), 0u);
    // The printer's driver is not recorded twice; a model the driver set does
    // not hold keeps kind 0 and so goes to list 0.
    EXPECT_EQ(Found(), (Texts{u"3 A Same|Ordal Same|LPT1:|0", u"1 |Ordal Older||0"}));
    ASSERT_EQ(context.printerList.GetInstallCount(), 1);
    EXPECT_EQ(std::u16string(context.printerList.GetInstallRecord(0)->DriverName), u"Ordal Gone");

    // A failing scan of Older makes DetectOldSoftware fail. Messages were never cleared, so the
    // lone 46 also shows that the earlier runs showed none.
    states[u"Ordal Older"] = -1;
    context.printerList.ClearList(1);
    context.printerList.ClearList(0);
    EXPECT_EQ(actions.DetectOldSoftware(), 0x80010013u);
    EXPECT_EQ(Shown(), std::vector<DWORD>{46});
}

}  // namespace installed_driver_detection_test
