// The silent settings: Silent.ini fixtures turned into properties and
// statuses, [Printer Info] entries into list-0 records, and the discovery
// descriptions chosen for the printer language.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/module_names.h"
#include "core/status.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "records/printer_list_layout.h"
#include "spooler/port_util.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace silent_settings_test {

using namespace enginetest;
using testsupport::WriteFile;

using Props = std::map<std::u16string, std::u16string>;

// Driver configuration whose customized-printer check answers from oldDriver. A test can set
// oldDriver directly, or call Found, which also fills the inherited printer and code fields that
// the refusal line in ACustomizedPrintersRefusalNamesIt reports.
class OldDriverConfig : public CDriverConfigEx {
public:
    // Any nonzero oldDriver reports a customized printer. The default of 0 reports none, so the
    // old-driver refusal stays off unless a test turns it on.
    INT IsCustomizedPrinterFound() override { return oldDriver; }
    // What the scan of the installed printers found.
    void Found(const char16_t* printer, INT code, const char16_t* setCode) {
        // Each call overwrites all four values. A table loop can call it once per case without
        // clearing anything first.
        oldDriver = 1;
        customizedPrinter_ = printer;
        customizedPrinterCode_ = code;
        customizationCode_ = setCode;
    }
    // Public so that AnOldDriverInUseNeedsTheReplaceAnswer can set it alone, leaving the printer
    // name and the codes at their inherited values.
    INT oldDriver = 0;
};

// Context that hands the engine the test's OldDriverConfig. The config is a member, so the
// returned pointer lives as long as the fixture's context.
class SilentContext : public FakeContext {
public:
    // The same object is returned on every call, so changes made through context.config are what
    // the code under test sees.
    CDriverConfigEx* GetDriverConfig() override { return &config; }
    OldDriverConfig config;
};

// The printer utility's checks of an entry, answered from the test's tables.
class EntryUtil : public CPrinterUtilEx {
public:
    // Logs the position and the PrinterName property, not a parameter. The log therefore shows the
    // name the code under test stored before it asked. Returns nameStatus, which defaults to 0.
    DWORD ValidatePrinterName(INT position) override {
        calls.push_back("name " + std::to_string(position) + " " + host::U8(engine::GetProp(u"PrinterName")));
        return nameStatus;
    }
    // Takes the place of the name check for a network path. It always accepts; the log line is
    // "network <position> <name>", for example "network 4 \\server\desk".
    DWORD ValidateNetworkPrinterName(INT position, LPCWSTR name) override {
        calls.push_back("network " + std::to_string(position) + " " + host::U8(name));
        return 0;
    }
    // Returns 1 for any driver name except "Unknown Driver" and 0 for that one. The refusal cases
    // use this to reject an entry's driver.
    INT ReadDriverSection(LPCWSTR driver) override { return std::u16string(driver) != u"Unknown Driver"; }
    // The share and the additional text are logged in brackets, so an empty value shows as "[]".
    // For the entry "LPT2:,* ,LabShare,8,more" the line is "share 2 [LabShare] [8,more]".
    DWORD ValidateShareSettings(LPCWSTR share, LPCWSTR additional, INT position) override {
        calls.push_back("share " + std::to_string(position) + " [" + host::U8(share) + "] [" + host::U8(additional) +
                        "]");
        return 0;
    }
    // Keeps only the bits of the asked mask that are also in inDriverSet. With inDriverSet at
    // 0x20, an asked mask of 28 gives 28 & 0x20 = 0.
    DWORD GetModelEnvironmentMask(LPCWSTR, DWORD mask) override { return mask & inDriverSet; }
    // Replaces the caller's list with the connected names and returns their count. The
    // share-installation test fills it with the driver name in upper case, and still expects a
    // refusal.
    INT ApplyPrinterObjects(CStringArray& names) override {
        names.RemoveAll();
        for (const auto& name : connected) names.Add(name.c_str());
        return static_cast<INT>(connected.size());
    }
    // Ordered log of every check. Tests compare it whole, so an added, dropped or reordered check
    // fails them.
    std::vector<std::string> calls;
    DWORD nameStatus = 0;
    // Default mask for every test. RefusalsStopAtTheEntryAndKeepTheEarlierOnes lowers it to 0x20
    // in each case.
    DWORD inDriverSet = 0x3F;
    std::vector<std::u16string> connected;
};

// The proxy's port checks: a "\\" port is a network printer; every port exists.
class EntryProxy : public NamingProxy {
public:
    // Sets PortState to "2" for a port beginning with two backslashes and to "0" otherwise. The &&
    // stops at port[0], so an empty string never reads past its terminator.
    DWORD ApplyPrinterSharing(LPCWSTR port) override {
        const bool network = port[0] == u'\\' && port[1] == u'\\';
        engine::SetProp(u"PortState", network ? u"2" : u"0");
        return 0;
    }
    DWORD IsIppPluginPort(LPCWSTR) override { return 0; }
    // Records each checked port in call order and always reports success.
    // TheGenericFormRegistersPortsInsteadOfCreatingThem compares this list to see which ports were
    // checked.
    DWORD CheckPrinterPortExists(LPCWSTR port, LPCWSTR) override {
        checkedPorts.emplace_back(port);
        return 0;
    }
    std::vector<std::u16string> checkedPorts;
};

// Fixture shared by every test here. Member order matters: context is declared before scope_,
// whose initializer takes context.store's address, and actions comes after both.
class SilentSettingsTest : public ::testing::Test {
protected:
    // g_LastInstallError is reset so the 25, 30 and 110 that tests expect come from this run. util
    // and proxy stay as plain pointers, so tests can read their logs after Adopt has them.
    void SetUp() override {
        g_LastInstallError = 0;
        util = new EntryUtil();
        proxy = new EntryProxy();
        actions.Adopt(proxy, util, new CInsCmnLibEx());
        context.actions = &actions;
        // Message numbers mapped to texts. Errors arrive in context.errors already formatted: 142
        // with the driver "Unknown Driver" becomes "no driver Unknown Driver".
        context.strings = {{142, u"no driver %s"}, {159, u"old network printer"}, {197, u"nothing to install"},
                           {1106, u"no settings"}, {9053, u"no port"}, {9052, u"no helper"}};
        // Defaults first, then the three paths. Tests that reset the store later must set again
        // the paths they need.
        context.store.ResetToDefaults();
        context.Set(u"SILENTPATH", u"C:\\Windows\\Silent.ini");
        context.Set(u"TEMPPATH", u"C:\\Program Files\\Ordal\\InstTemp\\");
        context.Set(u"SOURCEDIR", u"C:\\Medium\\MISC\\");
    }
    // Maps a Windows-style path to its file inside the temporary machine.
    std::filesystem::path M(const std::string& path) { return machine_.Linux(path); }
    // Each fixture is a file of its own: the profile functions keep what they
    // read of a file while its size and time stay.
    void Silent(const std::string& text) {
        // The counter runs for the whole test, so successive fixtures are named Silent1.ini,
        // Silent2.ini and so on. No name is written twice, even inside a table loop.
        const std::string name = "C:\\Windows\\Silent" + std::to_string(++files_) + ".ini";
        WriteFile(M(name), text);
        context.Set(u"SILENTPATH", host::U16(name).c_str());
    }
    int files_ = 0;
    // Reads through engine::GetProp, so a test sees the property exactly as the code under test
    // does.
    std::u16string Get(const char16_t* name) { return engine::GetProp(name); }
    // Checks only the listed names and leaves every other property unchecked. A failure message
    // carries the property's name.
    void ExpectProps(const Props& expected) {
        for (const auto& [name, value] : expected) EXPECT_EQ(Get(name.c_str()), value) << host::U8(name);
    }

    testsupport::TempMachine machine_;
    SilentContext context;
    // The predicates and the port utility read the test's properties.
    static AppServices Over(CPropertyStore* store) {
        AppServices services;
        services.propertyStore = store;
        return services;
    }
    // Installs the services for the fixture's whole life and points them at the test's store.
    ScopedAppServices scope_{Over(&context.store)};
    AdoptingActions actions;
    EntryUtil* util = nullptr;
    EntryProxy* proxy = nullptr;
};

TEST_F(SilentSettingsTest, GeneralSectionsBecomeProperties) {
    // before holds properties set after the fixture file is written. result is the expected return
    // value, and errors are the expected texts in order.
    struct Case {
        const char* name;
        const char* ini;  // null: no Silent.ini
        Props before;
        DWORD result;
        Props expected;
        std::vector<std::u16string> errors;
    } cases[] = {
        {"missing file", nullptr, {{u"PDL_TYPE", u"PCL"}}, 0x80010019u,
         {{u"PCLTYPE", u"5"}, {u"DYNAMICWAKEUP", u"0"}, {u"SILENTREBOOT", u"1"}, {u"PRINTERCHECKBOX", u"0"}},
         {u"nothing to install"}},
        {"reboot 0, printers",
         "[InstallComplete]\nReboot=0\n[SelectMenu]\nPrinter=1\n[PrinterSelect]\nDynamicWakeup=3\n", {}, 0,
         {{u"SILENTREBOOT", u"0"}, {u"PRINTERCHECKBOX", u"1"}, {u"DYNAMICWAKEUP", u"1"}, {u"DRIVERINSTALL", u"Yes"},
          {u"KELOINSTALLFLAG", u"No"}, {u"JNQINSTALLFLAG", u"No"}},
         {}},
        {"empty reboot", "[InstallComplete]\nReboot=\n[SelectMenu]\nPrinter=1\n", {}, 0, {{u"SILENTREBOOT", u"1"}}, {}},
        {"pcl6 any case", "[SelectPCLType]\nPCLType=pcl6\n[SelectMenu]\nPrinter=1\n", {{u"PDL_TYPE", u"PCL"}}, 0,
         {{u"PCLTYPE", u"6"}}, {}},
        {"PCL5e", "[SelectPCLType]\nPCLType=PCL5e\n[SelectMenu]\nPrinter=1\n",
         {{u"PDL_TYPE", u"PCL"}, {u"PCLTYPE", u"6"}}, 0, {{u"PCLTYPE", u"5"}}, {}},
        {"PCL type of another language", "[SelectPCLType]\nPCLType=PCL6\n[SelectMenu]\nPrinter=1\n",
         {{u"PDL_TYPE", u"PS"}, {u"PCLTYPE", u"7"}}, 0, {{u"PCLTYPE", u"7"}}, {}},
        {"companion 2 without printers", "[SelectMenu]\nPrinter=0\nLindqo=2\n",
         {{u"JNQ_USEMENU", u"1"}, {u"KELO_USE", u"0"}, {u"JNQUSERFOUND", u"0"}}, 0,
         {{u"DRIVERINSTALL", u"No"}, {u"JNQINSTALLFLAG", u"Yes"}, {u"KELOINSTALLFLAG", u"No"}, {u"JNQCHECKBOX", u"1"}},
         {}},
        {"KELO companion with printers", "[SelectMenu]\nPrinter=1\nDrvInf=1\nLindqo=0\n",
         {{u"JNQ_USEMENU", u"1"}, {u"KELO_USE", u"1"}, {u"KELOINSTALLFLAG", u"No"}, {u"JNQINSTALLFLAG", u"No"}}, 0,
         {{u"DRIVERINSTALL", u"Yes"}, {u"KELOINSTALLFLAG", u"Yes"}, {u"JNQINSTALLFLAG", u"No"}, {u"JNQCHECKBOX", u"1"}},
         {}},
        {"companion 1 needs a user of the virtual device", "[SelectMenu]\nPrinter=0\nLindqo=1\n",
         {{u"JNQ_USEMENU", u"1"}, {u"KELO_USE", u"0"}, {u"JNQUSERFOUND", u"0"}}, 0x80010019u, {}, {u"nothing to install"}},
        {"companion 1 with its user", "[SelectMenu]\nPrinter=0\nLindqo=1\n",
         {{u"JNQ_USEMENU", u"1"}, {u"KELO_USE", u"0"}, {u"JNQUSERFOUND", u"1"}}, 0, {{u"DRIVERINSTALL", u"No"}}, {}},
        {"companion from the property", "[SelectMenu]\nPrinter=0\nLindqo=0\n",
         {{u"JNQ_USEMENU", u"0"}, {u"KELO_USE", u"0"}, {u"JNQCHECKBOX", u"1"}, {u"JNQUSERFOUND", u"1"}}, 0,
         {{u"JNQCHECKBOX", u"1"}, {u"JNQINSTALLFLAG", u"Yes"}}, {}},
        {"delete driver", "[SelectMenu]\nPrinter=1\n[SelectJob]\nSelectJob=2\nDeleteDriver=1\n",
         {{u"OLDDRIVERFOUND", u"Yes"}, {u"RENAMEDRV", u"1"}}, 0,
         {{u"SELECTJOB", u"2"}, {u"SET_ADDPRINTER", u"1"}, {u"DELETEDRV", u"1"}}, {}},
        {"no old driver asks nothing", "[SelectMenu]\nPrinter=1\n[SelectJob]\nSelectJob=3\n",
         {{u"OLDDRIVERFOUND", u"No"}, {u"SELECTJOB", u"0"}}, 0, {{u"SELECTJOB", u"0"}}, {}},
        {"old network printers of a share installation", "[SelectMenu]\nPrinter=1\n[SelectJob]\nSelectJob=1\n",
         {{u"OLDDRIVERFOUND", u"No"}, {u"OLDNETPRT_EXIST", u"1"}, {u"SHAREINSTALL", u"1"}}, 0x80010038u,
         {{u"SELECTJOB", u"1"}, {u"SET_ADDPRINTER", u"1"}}, {u"old network printer"}},
    };
    // Each case starts from default properties and the plain Silent.ini path. The "missing file"
    // case never writes that path, so it runs with no settings file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context.store.ResetToDefaults();
        context.Set(u"SILENTPATH", u"C:\\Windows\\Silent.ini");
        context.errors.clear();
        // The file is written before the before properties are set. SILENTPATH then points at the
        // new file, and no before entry touches it.
        if (c.ini) Silent(c.ini);
        for (const auto& [name, value] : c.before) context.Set(name.c_str(), value.c_str());
        // In "empty reboot", an empty Reboot value leaves SILENTREBOOT at "1", while Reboot=0
        // gives "0". In "PCL type of another language", PCLTYPE keeps its "7" because PDL_TYPE is
        // PS.
        EXPECT_EQ(actions.ReadSilentSettings(), c.result);
        ExpectProps(c.expected);
        EXPECT_EQ(context.errors, c.errors);
    }
}

// With OLDDRIVERFOUND Yes, the SELECTJOB answer depends on the key, the rename flag, the PDL and
// DDI. For SelectJob 3 without rename, DDI Yes gives 2 and DDI No gives 3. With no key, no rename
// and DDI No, the answer is 1.
TEST_F(SilentSettingsTest, OldDriverAnswerFollowsTheSelectJobTable) {
    struct Case {
        const char* selectJob;  // null: no key
        bool rename;
        const char16_t* pdl;
        const char16_t* ddi;
        const char16_t* expected;
    } cases[] = {
        {"1", true, u"PCL", u"Yes", u"1"},      {"2", true, u"PCL", u"No", u"2"},
        {"2", false, u"tusk", u"No", u"2"},     {"2", false, u"PCL", u"Yes", u"1"},
        {"3", false, u"PCL", u"Yes", u"2"},     {"3", false, u"PCL", u"No", u"3"},
        {"3", true, u"PCL", u"No", u"3"},       {"3", true, u"PCL", u"Yes", u"2"},
        {nullptr, true, u"PCL", u"No", u"2"},   {"7", false, u"MERA4", u"No", u"2"},
        {nullptr, false, u"PCL", u"Yes", u"2"}, {nullptr, false, u"PCL", u"No", u"1"},
    };
    for (const auto& c : cases) {
        // The trace reads, for example, "none R PCL No": the key or "none", R or - for the rename
        // flag, then PDL and DDI.
        SCOPED_TRACE(std::string(c.selectJob ? c.selectJob : "none") + (c.rename ? " R " : " - ") + host::U8(c.pdl) +
                     " " + host::U8(c.ddi));
        context.store.ResetToDefaults();
        context.Set(u"SILENTPATH", u"C:\\Windows\\Silent.ini");
        context.Set(u"OLDDRIVERFOUND", u"Yes");
        context.Set(u"RENAMEDRV", u"0");
        // The rename flag goes into RZK3_BORDER, while RENAMEDRV is held at 0 in every case.
        context.Set(u"RZK3_BORDER", c.rename ? u"1" : u"0");
        context.Set(u"PDL", c.pdl);
        context.Set(u"DDI", c.ddi);
        // A null selectJob leaves out the whole [SelectJob] section, not just its key.
        Silent(std::string("[SelectMenu]\nPrinter=1\n") +
               (c.selectJob ? std::string("[SelectJob]\nSelectJob=") + c.selectJob + "\n" : ""));
        EXPECT_EQ(actions.ReadSilentSettings(), 0u);
        EXPECT_EQ(Get(u"SELECTJOB"), c.expected);
        // SET_ADDPRINTER is expected to be "0" only when the answer is 3, and "1" for answers 1
        // and 2.
        EXPECT_EQ(Get(u"SET_ADDPRINTER"), std::u16string(c.expected) == u"3" ? u"0" : u"1");
    }
}

TEST_F(SilentSettingsTest, AnOldDriverInUseNeedsTheReplaceAnswer) {
    // A customized printer is reported, with no [SelectJob] in the settings. The run must refuse
    // with last error 25 and the "no settings" text.
    context.config.oldDriver = 1;
    context.Set(u"OLDDRIVERFOUND", u"Yes");
    Silent("[SelectMenu]\nPrinter=1\n");
    EXPECT_EQ(actions.ReadSilentSettings(), 0x80010019u);
    EXPECT_EQ(g_LastInstallError, 25u);
    EXPECT_EQ(context.errors, std::vector<std::u16string>{u"no settings"});

    // With the answer 2 the old driver stays: nothing is deleted.
    context.errors.clear();
    Silent("[SelectMenu]\nPrinter=1\n[SelectJob]\nSelectJob=2\nDeleteDriver=1\n");
    context.Set(u"RENAMEDRV", u"1");
    EXPECT_EQ(actions.ReadSilentSettings(), 0u);
    ExpectProps({{u"SELECTJOB", u"2"}, {u"SET_ADDPRINTER", u"1"}, {u"DELETEDRV", u""}});
}

// The refusal names the customized printer, what makes it one, the answer
// the settings give and the one that is allowed, before the general line.
TEST_F(SilentSettingsTest, ACustomizedPrintersRefusalNamesIt) {
    // code is the CustomCode reported for the printer, and setCode is the customization code of
    // the driver set. The third case, with code 0 and a non-empty setCode, expects the driver-set
    // wording.
    struct Case {
        const char16_t* printer;
        INT code;
        const char16_t* setCode;
        const char* selectJob;  // null: no [SelectJob]
        std::u16string line;
    } cases[] = {
        {u"Front Desk", 7, u"", "3",
         u"*** ERROR : The installed printer \"Front Desk\" carries the CustomCode 7 in its printer data: a customized "
         u"printer allows only the answer [SelectJob] SelectJob=2 of the silent settings, which give SelectJob=3; "
         u"nothing is changed."},
        {u"Front Desk", 255, u"", nullptr,
         u"*** ERROR : The installed printer \"Front Desk\" carries the CustomCode 255 in its printer data: a "
         u"customized printer allows only the answer [SelectJob] SelectJob=2 of the silent settings, which give none; "
         u"nothing is changed."},
        {u"Back Office", 0, u"ACME01", "1",
         u"*** ERROR : This driver set is customized (customization code ACME01) and the printer \"Back Office\" is "
         u"installed: a customized printer allows only the answer [SelectJob] SelectJob=2 of the silent settings, "
         u"which give SelectJob=1; nothing is changed."},
    };
    // The store is not reset between cases. Found and Silent overwrite what matters, and the log
    // and errors are cleared so each case checks only its own output.
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.line));
        context.log.clear();
        context.errors.clear();
        context.config.Found(c.printer, c.code, c.setCode);
        context.Set(u"OLDDRIVERFOUND", u"Yes");
        Silent(std::string("[SelectMenu]\nPrinter=1\n") +
               (c.selectJob ? std::string("[SelectJob]\nSelectJob=") + c.selectJob + "\n" : ""));
        EXPECT_EQ(actions.ReadSilentSettings(), 0x80010019u);
        EXPECT_EQ(context.errors, std::vector<std::u16string>{u"no settings"});
        // Only presence in the log is checked. Lines before or after the refusal do not fail the
        // test.
        EXPECT_NE(std::find(context.log.begin(), context.log.end(), c.line), context.log.end());
    }
}

// InsDrv.ini with Dynamic=1 sits in TEMPPATH for every case. Platform 210 with RpcFirewall=1 gives
// "1" and helper answer "1". Adding FirewallHelper=0 with RpcFirewall=2 gives "0" and "2".
// Platform 310 leaves SILENTRPCSICFCONFIG at "0" and the helper answer empty.
TEST_F(SilentSettingsTest, ModuleFirewallChoicesOfTheProduct) {
    WriteFile(M("C:\\Program Files\\Ordal\\InstTemp\\InsDrv.ini"), "[Installer Info]\r\nDynamic=1\r\n");
    struct Case {
        const char16_t* platform;
        const char* menu;
        Props expected;
    } cases[] = {
        {u"210", "RpcFirewall=1\n", {{u"SILENTRPCSICFCONFIG", u"1"}, {modulenames::kHelperAnswerProperty, u"1"}}},
        {u"210", "RpcFirewall=2\nFirewallHelper=0\n",
         {{u"SILENTRPCSICFCONFIG", u"0"}, {modulenames::kHelperAnswerProperty, u"2"}}},
        {u"310", "RpcFirewall=1\nFirewallHelper=0\n",
         {{u"SILENTRPCSICFCONFIG", u"0"}, {modulenames::kHelperAnswerProperty, u""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.platform));
        // The reset drops the SetUp values, so SILENTPATH and TEMPPATH are set again before each
        // case.
        context.store.ResetToDefaults();
        context.Set(u"SILENTPATH", u"C:\\Windows\\Silent.ini");
        context.Set(u"TEMPPATH", u"C:\\Program Files\\Ordal\\InstTemp\\");
        context.Set(u"DYNAMICINST", u"Yes");
        context.Set(modulenames::kPlatformProperty, c.platform);
        Silent(std::string("[SelectMenu]\nPrinter=1\n") + c.menu);
        EXPECT_EQ(actions.ReadSilentSettings(), 0u);
        ExpectProps(c.expected);
    }
    // The generic body knows no module choices.
    context.store.ResetToDefaults();
    context.Set(u"SILENTPATH", u"C:\\Windows\\Silent.ini");
    context.Set(modulenames::kPlatformProperty, u"210");
    Silent("[SelectMenu]\nPrinter=1\nRpcFirewall=1\n");
    // The qualified call skips virtual dispatch and runs the CCustomActions version. RpcFirewall=1
    // on platform 210 then leaves SILENTRPCSICFCONFIG at "0".
    EXPECT_EQ(actions.CCustomActions::ReadSilentSettings(), 0u);
    EXPECT_EQ(Get(u"SILENTRPCSICFCONFIG"), u"0");
}

// ---- [Printer Info]

class PrinterInfoTest : public SilentSettingsTest {
public:
    // One install record reduced to the fields the tests compare. additionals holds the record's
    // Additionals number.
    struct Record {
        std::u16string driver, printer, port, share;
        INT additionals;
    };

protected:
    // The printer list must open before any entry can be stored. DEFAULTINDEX starts as "none", so
    // a test can tell whether an entry set a default.
    void SetUp() override {
        SilentSettingsTest::SetUp();
        ASSERT_EQ(context.printerList.OpenPrinterObjectList(), 0u);
        context.Set(u"ADDDRIVERLEVEL", u"63");
        context.Set(u"DEFAULTINDEX", u"none");
        context.Set(u"SHAREINSTALL", u"0");
    }
    // more is appended after the [Printer Info] lines, which is how tests add a [Port Address]
    // section.
    void Entries(const std::string& lines, const std::string& more = "") {
        Silent("[Printer Info]\n" + lines + more);
    }
    // Walks the install records in order. Each must be of kind 0; a record of another kind fails
    // the test but is still returned.
    std::vector<Record> Records() {
        std::vector<Record> out;
        for (INT i = 0; i < context.printerList.GetInstallCount(); ++i) {
            const PrinterListRecord* r = context.printerList.GetInstallRecord(i);
            EXPECT_EQ(r->Kind, 0);
            out.push_back({r->DriverName, r->PrinterName, r->PortName, r->ShareName, r->Additionals});
        }
        return out;
    }
    // Each message becomes "number text". A message 159 with empty text shows as "159 ".
    std::vector<std::u16string> Shown() {
        std::vector<std::u16string> out;
        for (const auto& m : context.messages) out.push_back(host::U16(std::to_string(m.number)) + u" " + m.text);
        return out;
    }
};

// Defined in the test's namespace beside Record, so argument-dependent lookup lets gtest's
// EXPECT_EQ find it.
bool operator==(const PrinterInfoTest::Record& a, const PrinterInfoTest::Record& b) {
    return a.driver == b.driver && a.printer == b.printer && a.port == b.port && a.share == b.share &&
           a.additionals == b.additionals;
}

// gtest calls this to print a mismatching Record, as printer/driver/port/share/additionals.
void PrintTo(const PrinterInfoTest::Record& r, std::ostream* out) {
    *out << host::U8(r.printer) << "/" << host::U8(r.driver) << "/" << host::U8(r.port) << "/" << host::U8(r.share)
         << "/" << r.additionals;
}

constexpr char16_t kDriver[] = u"Ordal LP 1200 PCL6";

// Entry B's mark "* " has a trailing space, so it is not a default mark. Its sixth field "8,more"
// reaches the share check whole, yet the record keeps 8. D's network path is also its printer
// name.
TEST_F(PrinterInfoTest, EntriesBecomeListZeroRecords) {
    Entries("A=Office,Ordal LP 1200 PCL6,LPT1:\n"
            "B=Lab,Ordal LP 1200 PCL6,LPT2:,* ,LabShare,8,more\n"
            "C=Hall,Ordal LP 1200 PCL6,LPT3:,*,HallShare,\n"
            "D=Desk,Ordal LP 1200 PCL6,\\\\server\\desk,*\n");
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0u);
    EXPECT_EQ(Records(), (std::vector<Record>{{kDriver, u"Office", u"LPT1:", u"", 0},
                                              {kDriver, u"Lab", u"LPT2:", u"LabShare", 8},
                                              {kDriver, u"Hall", u"LPT3:", u"HallShare", 0},
                                              {kDriver, u"\\\\server\\desk", u"\\\\server\\desk", u"", 0}}));
    // The sixth field takes the rest of the value; a network path is its own printer name.
    EXPECT_EQ(util->calls, (std::vector<std::string>{"name 1 Office", "share 1 [] []", "name 2 Lab",
                                                     "share 2 [LabShare] [8,more]", "name 3 Hall",
                                                     "share 3 [HallShare] []", "network 4 \\\\server\\desk",
                                                     "share 4 [] []"}));
    // Only a mark of exactly "*" counts; the last one wins.
    EXPECT_EQ(Get(u"DEFAULTINDEX"), u"3");
    // The network entry's path is expected in PortList after the run.
    EXPECT_EQ(Get(u"PortList"), u"\\\\server\\desk");
}

TEST_F(PrinterInfoTest, ThreeFieldsSetNoDefaultAndNoShare) {
    Entries("Printer1=Office,Ordal LP 1200 PCL6,LPT1:\n");
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0u);
    EXPECT_EQ(Records(), (std::vector<Record>{{kDriver, u"Office", u"LPT1:", u"", 0}}));
    EXPECT_EQ(Get(u"DEFAULTINDEX"), u"none");
    // PrinterName keeps the name of the last entry checked, which here is the only one.
    EXPECT_EQ(Get(u"PrinterName"), u"Office");
}

TEST_F(PrinterInfoTest, NoShareDropsSharesAndAdditionalDrivers) {
    // With NOSHARE at "1", an entry's share and additional drivers are dropped. The record keeps
    // an empty share and 0.
    context.Set(u"NOSHARE", u"1");
    Entries("A=Lab,Ordal LP 1200 PCL6,LPT2:,,LabShare,8\n");
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0u);
    EXPECT_EQ(Records(), (std::vector<Record>{{kDriver, u"Lab", u"LPT2:", u"", 0}}));
}

TEST_F(PrinterInfoTest, RefusalsStopAtTheEntryAndKeepTheEarlierOnes) {
    // A name of 32767 characters makes the value exceed the stated limit of 32,765 characters.
    const std::string tooLong(32767, 'x');
    struct Case {
        const char* name;
        std::string entries;
        DWORD result;
        std::vector<std::u16string> errors;
        std::vector<std::u16string> shown;
        size_t kept;
        // kept is how many records of the earlier entries must remain after the refusal.
        const char16_t* line;  // the trace line that names the entry, after the file's name
    } cases[] = {
        {"no section", "", 0x80010019u, {u"no settings"}, {}, 0, u" names no printer in [Printer Info]."},
        {"empty value", "A=Office,Ordal LP 1200 PCL6,LPT1:\nB=\n", 0x80010019u, {u"no settings"}, {}, 1,
         u" [Printer Info] B is refused: it is empty."},
        {"one comma", "A=Office,Ordal LP 1200 PCL6\n", 0x80010019u, {u"no settings"}, {}, 0,
         u" [Printer Info] A is refused: it does not give a printer name, a driver and a port separated by commas."},
        {"longer than a profile value", "A=" + tooLong + ",Ordal LP 1200 PCL6,LPT1:\n", 0x80010019u, {u"no settings"},
         {}, 0, u" [Printer Info] A is refused: it is longer than 32,765 characters."},
        {"unknown driver", "A=Office,Ordal LP 1200 PCL6,LPT1:\nB=Lab,Unknown Driver,LPT2:\n", 0x8001001Bu,
         {u"no driver Unknown Driver"}, {}, 1, u" [Printer Info] B is refused: the driver is not in this driver set."},
        {"missing environment", "A=Lab,Ordal LP 1200 PCL6,LPT2:,,LabShare,28\n", 0x80010061u, {},
         {u"1221 Windows NT x86"}, 0,
         u" [Printer Info] A is refused: the driver set lacks the driver of an additional environment."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context.printerList.ClearList(0);
        context.errors.clear();
        context.messages.clear();
        context.log.clear();
        // Set in each case. With 0x20, the additional-drivers value 28 in the "missing
        // environment" case gets message 1221.
        util->inDriverSet = 0x20;
        // An empty entry list writes a file with no [Printer Info] section at all, rather than an
        // empty one.
        if (c.entries.empty()) Silent("[Other]\nA=1\n");
        else Entries(c.entries);
        EXPECT_EQ(actions.ReadSilentPrinterInfo(), c.result);
        EXPECT_EQ(context.errors, c.errors);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(Records().size(), c.kept);
        // A kept entry (A) was accepted, with its line before the refusal's.
        std::vector<std::u16string> log;
        // When entry A was kept, its acceptance line must come before the refusal line. Nothing
        // else may be logged.
        if (c.kept == 1)
            log.push_back(Get(u"SILENTPATH") + u" [Printer Info] A is accepted: the printer \"Office\", the driver "
                                               u"\"Ordal LP 1200 PCL6\", the port LPT1:.");
        log.push_back(u"*** ERROR : " + Get(u"SILENTPATH") + c.line);
        EXPECT_EQ(context.log, log);
    }
}

// Exactly 300 entries are accepted. Adding P301 refuses with last error 110 and message 30.
TEST_F(PrinterInfoTest, AtMostThreeHundredEntries) {
    std::string lines;
    for (int i = 1; i <= 300; ++i) lines += "P" + std::to_string(i) + "=Printer " + std::to_string(i) + ",Ordal LP 1200 PCL6,LPT1:\n";
    Entries(lines);
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0u);
    EXPECT_EQ(Records().size(), 300u);
    // The list is not cleared between the two runs, yet only 300 records must remain after the
    // refusal.
    Entries(lines, "P301=Printer 301,Ordal LP 1200 PCL6,LPT1:\n");
    // Cleared so the log compared below holds only the second run's 300 acceptances and the one
    // refusal.
    context.log.clear();
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0x8001006Eu);
    EXPECT_EQ(g_LastInstallError, 110u);
    std::vector<std::u16string> log;
    for (int i = 1; i <= 300; ++i)
        log.push_back(host::FormatW(u"%s [Printer Info] P%d is accepted: the printer \"Printer %d\", the driver "
                                    u"\"Ordal LP 1200 PCL6\", the port LPT1:.",
                                    Get(u"SILENTPATH"), i, i));
    log.push_back(u"*** ERROR : " + Get(u"SILENTPATH") + u" [Printer Info] P301 is refused: more than 300 printers are given.");
    EXPECT_EQ(context.log, log);
    ASSERT_EQ(context.messages.size(), 1u);
    EXPECT_EQ(context.messages[0].number, 30u);
    EXPECT_EQ(Records().size(), 300u);
}

// Share installation with old network printers present and the entry's driver connected, in a
// different letter case. The entry is refused with message 159 and nothing is recorded.
TEST_F(PrinterInfoTest, AConnectedDriverOfAShareInstallationIsRefused) {
    context.Set(u"SHAREINSTALL", u"1");
    context.Set(u"OLDNETPRT_EXIST", u"1");
    util->connected = {u"ORDAL LP 1200 PCL6"};
    Entries("A=Office,Ordal LP 1200 PCL6,LPT1:\n");
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0x80010038u);
    EXPECT_EQ(Shown(), std::vector<std::u16string>{u"159 "});
    EXPECT_TRUE(Records().empty());
}

// CreatePorts=1 makes each port named in [Port Address] on the temporary machine, and the record
// keeps the port's name.
TEST_F(PrinterInfoTest, PortsOfThePortAddressSectionAreCreatedOnceEveryEntryPassed) {
    Entries("A=Office,Ordal LP 1200 PCL6,LAB_PORT\n",
            "[Port Address]\nCreatePorts=1\nLAB_PORT=127.0.0.5\n");
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0u);
    EXPECT_TRUE(CPortUtil().PortExists(u"LAB_PORT"));
    EXPECT_EQ(Records(), (std::vector<Record>{{kDriver, u"Office", u"LAB_PORT", u"", 0}}));

    // A later entry refused: the port of the one before it is not made.
    context.printerList.ClearList(0);
    Entries("A=Office,Ordal LP 1200 PCL6,HALL_PORT\nB=Lab,Unknown Driver,DESK_PORT\n",
            "[Port Address]\nCreatePorts=1\nHALL_PORT=127.0.0.6\nDESK_PORT=127.0.0.7\n");
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0x8001001Bu);
    EXPECT_FALSE(CPortUtil().PortExists(u"HALL_PORT"));

    // A port without its address, or with one that is not an address, creates
    // nothing and stops the entries; the trace log says which and why.
    for (const auto& [address, why] :
         {std::pair{"", u"no address is given"},
          std::pair{"HALL_PORT=192.168.10.300\n", u"the address is not four numbers from 0 to 255 separated by dots "
                                                  u"(other than 0.0.0.0 and 255.255.255.255)"}}) {
        SCOPED_TRACE(address);
        context.printerList.ClearList(0);
        context.errors.clear();
        context.log.clear();
        Entries("A=Office,Ordal LP 1200 PCL6,HALL_PORT\n", std::string("[Port Address]\nCreatePorts=1\n") + address);
        EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0x8002001Du);
        EXPECT_EQ(context.errors, std::vector<std::u16string>{u"no port"});
        EXPECT_EQ(context.log, std::vector<std::u16string>{u"*** ERROR : " + Get(u"SILENTPATH") +
                                                          u" [Port Address] HALL_PORT is refused: " + why + u"."});
        EXPECT_FALSE(CPortUtil().PortExists(u"HALL_PORT"));
    }

    // With the switch off the port is taken as it stands.
    context.errors.clear();
    // CreatePorts=2 takes the port as written and makes nothing, even though its address is valid.
    Entries("A=Office,Ordal LP 1200 PCL6,HALL_PORT\n", "[Port Address]\nCreatePorts=2\nHALL_PORT=127.0.0.6\n");
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0u);
    EXPECT_FALSE(CPortUtil().PortExists(u"HALL_PORT"));
}

TEST_F(PrinterInfoTest, TheHelperLibraryCreatesPortsWhenTheInstallerDoesNot) {
    // StandardTcpIpPort=No in InsDrv.ini sends port creation to the helper library. With no
    // library on the medium, both DYNAMICINST values fail with "no helper" and store no record.
    WriteFile(M("C:\\Program Files\\Ordal\\InstTemp\\InsDrv.ini"), "[Installer Info]\r\nStandardTcpIpPort=No\r\n");
    // Loaded up front for a dynamic installation, else before the first port;
    // a library that cannot be prepared stops the step either way.
    for (const char16_t* dynamic : {u"Yes", u"No"}) {
        SCOPED_TRACE(host::U8(dynamic));
        context.errors.clear();
        context.Set(u"DYNAMICINST", dynamic);
        Entries("A=Office,Ordal LP 1200 PCL6,LAB_PORT\n", "[Port Address]\nCreatePorts=1\nLAB_PORT=127.0.0.5\n");
        EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0x8002001Du);
        EXPECT_EQ(context.errors, std::vector<std::u16string>{u"no helper"});
        EXPECT_TRUE(Records().empty());
    }
    // A disk that fills while the library is staged is a full disk.
    WriteFile(M("C:\\Medium\\MISC\\NETSRCH\\OrdPortHelper.dll"), "helper");
    machine_.SetIni("Disk", "FillsAfterBytes", "0");
    context.errors.clear();
    context.messages.clear();
    Entries("A=Office,Ordal LP 1200 PCL6,LAB_PORT\n", "[Port Address]\nCreatePorts=1\nLAB_PORT=127.0.0.5\n");
    EXPECT_EQ(actions.ReadSilentPrinterInfo(), 0x8002001Eu);
    EXPECT_EQ(g_LastInstallError, 30u);
    EXPECT_EQ(Shown(), std::vector<std::u16string>{u"164 "});
    EXPECT_TRUE(context.errors.empty());
}

// The generic body: no port-address section; the installer operations check
// the port of an "IP_" port or of a run with the CP option, the printer
// utility registers any other port.
TEST_F(PrinterInfoTest, TheGenericFormRegistersPortsInsteadOfCreatingThem) {
    // Entry A's port has no IP_ prefix and entry B's does. That difference decides which of the
    // two ports gets checked and which gets registered.
    const std::string entries = "A=Office,Ordal LP 1200 PCL6,LAB_PORT\nB=Hall,Ordal LP 1200 PCL6,IP_127.0.0.7\n";
    Entries(entries, "[Port Address]\nCreatePorts=1\nLAB_PORT=127.0.0.5\n");
    EXPECT_EQ(actions.CCustomActions::ReadSilentPrinterInfo(), 0u);
    // Registered as a port of the local monitor, not made as a Standard TCP/IP port.
    const std::string ports = testsupport::MachineTool({"ports"}).out;
    EXPECT_NE(ports.find("LAB_PORT\tLocal Port"), std::string::npos) << ports;
    EXPECT_EQ(proxy->checkedPorts, std::vector<std::u16string>{u"IP_127.0.0.7"});
    EXPECT_EQ(Records(), (std::vector<Record>{{kDriver, u"Office", u"LAB_PORT", u"", 0},
                                              {kDriver, u"Hall", u"IP_127.0.0.7", u"", 0}}));

    context.printerList.ClearList(0);
    proxy->checkedPorts.clear();
    // With CP set to Yes, the second run has no [Port Address] section. Both ports are expected to
    // be checked through the proxy, in entry order.
    context.Set(u"CP", u"Yes");
    Entries(entries);
    EXPECT_EQ(actions.CCustomActions::ReadSilentPrinterInfo(), 0u);
    EXPECT_EQ(proxy->checkedPorts, (std::vector<std::u16string>{u"LAB_PORT", u"IP_127.0.0.7"}));
}

// ---- Discovery descriptions

TEST_F(SilentSettingsTest, DiscoveryDescriptionsFollowThePrinterLanguage) {
    // Each source file holds its own name, so reading a target file shows which source was copied
    // there.
    const std::string medium = "C:\\Medium\\MISC\\DDI\\XML\\";
    for (const char* name : {"ZURIZuzidorirP5.xml", "SLPDiscoveryP5.xml", "ZURIZuzidorirP6.xml", "SLPDiscoveryP6.xml",
                             "ZURIZuzidorir.xml", "SLPDiscovery.xml", "SLPDiscoveryTU1.xml"})
        WriteFile(M(medium + name), name);
    // The target directory is created by the test before the first selection.
    const auto work = M("C:\\Program Files\\Ordal\\InstTemp\\DDI");
    std::filesystem::create_directories(work);
    struct Case {
        const char16_t* pdl;
        const char16_t* pclType;
        const char* snmp;  // null: no SNMP description
        const char* slp;
    } cases[] = {
        {u"pcl", u"6", "ZURIZuzidorirP6.xml", "SLPDiscoveryP6.xml"},
        {u"PCL", u"", "ZURIZuzidorirP6.xml", "SLPDiscoveryP6.xml"},
        {u"PCL", u"5", "ZURIZuzidorirP5.xml", "SLPDiscoveryP5.xml"},
        {u"PS", u"5", "ZURIZuzidorir.xml", "SLPDiscovery.xml"},
        {u"TUSK", u"5", nullptr, "SLPDiscoveryTU1.xml"},
    };
    // Properties are not reset between cases. "pcl" in lower case and an empty PCLTYPE both pick
    // the P6 pair, PCL 5 picks the P5 pair, and PS picks the unsuffixed pair.
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.pdl) + " " + host::U8(c.pclType));
        context.Set(u"PDL", c.pdl);
        context.Set(u"PCLTYPE", c.pclType);
        EXPECT_EQ(actions.SelectDiscoveryXml(), 0u);
        // The TUSK case expects no SNMP description in the target, even though earlier cases
        // copied one there, and expects the TU1 SLP file.
        if (c.snmp) EXPECT_EQ(testsupport::ReadFile(work / "ZURIZuzidorir.xml"), c.snmp);
        else EXPECT_FALSE(std::filesystem::exists(work / "ZURIZuzidorir.xml"));
        EXPECT_EQ(testsupport::ReadFile(work / "SLPDiscovery.xml"), c.slp);
    }
}

}  // namespace silent_settings_test
