// The start-up checks: the order of the initial checks and what stops them,
// the USB and IEEE 1394 scans, the connections that leave no model to install,
// the catalogue question and the Windows INF scan.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/status.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace startup_checks_test {

using namespace enginetest;
using testsupport::WriteFile;

// The checks of the printer utility, recorded in order with the companion steps.
class CheckingUtil : public RecordingPrinterUtil {
public:
// Each generated override passes its own name to Answer. That name is what tests find in calls and
// can steer through answers.
#define CHECK_RECORD(name) \
    DWORD name() override { return Answer(#name); }
    CHECK_RECORD(CheckSystemPrerequisite)
    CHECK_RECORD(CheckScreenResolution)
    CHECK_RECORD(CheckSpoolerDependencies)
    CHECK_RECORD(CheckInfCatalogSupport)
    CHECK_RECORD(ReadFetchorLevel)
    CHECK_RECORD(CheckNetworkSupport)
    CHECK_RECORD(SetSelectJob)
#undef CHECK_RECORD
    DWORD SaveOrRestoreLindqoAutostart(DWORD flag) override {
        // The flag is part of the recorded name, so save and restore calls show up as distinct
        // entries.
        return Answer("SaveOrRestoreLindqoAutostart(" + std::to_string(flag) + ")");
    }
    // Replaces names with the connected list and returns its size.
    INT ApplyPrinterObjects(CStringArray& names) override {
        names.RemoveAll();
        for (const auto& name : connected) names.Add(name.c_str());
        return static_cast<INT>(connected.size());
    }
    std::vector<std::u16string> connected;
};

class CheckingProxy : public CInstallerOpsProxyEx {
public:
    // calls points at the utility's list from SetUp on, so proxy and utility steps interleave in
    // one ordered record. It is null until then.
    DWORD DeleteInsDrvIniAtReboot() override {
        calls->push_back("DeleteInsDrvIniAtReboot");
        return 1;
    }
    DWORD ScanUsbPrintDevices(DWORD value) override {
        calls->push_back("ScanUsbPrintDevices(" + std::to_string(value) + ")");
        return 1;
    }
    DWORD ScanLptEnumDevices(DWORD value) override {
        calls->push_back("ScanLptEnumDevices(" + std::to_string(value) + ")");
        return 1;
    }
    // Returns shares; 0 turns NOSHARE into "1".
    DWORD EnumNetworkShares(CStringArray*) override {
        calls->push_back("EnumNetworkShares");
        return shares;
    }
    void InstallColorProfiles() override { calls->push_back("InstallColorProfiles"); }
    std::vector<std::string>* calls = nullptr;
    DWORD shares = 1;
};

class ModelDriverSet : public FakeDriverSet {
public:
    // 0 here ends RunInitialChecks before any check is recorded.
    INT LoadDriverSetInfo() override { return loaded; }
    INT GetModelCount() override { return static_cast<INT>(models.size()); }
    // at() throws for an index beyond the models.
    void CopyModelName(LPWSTR out, INT index) override { lstrcpynW(out, models.at(index).c_str(), 1024); }
    // Returns the length of newSpec, which is copied into buffers of 64 characters.
    INT GetNewSpecDriverVersion(LPWSTR out) override {
        lstrcpynW(out, newSpec, 64);
        return lstrlenW(newSpec);
    }
    INT loaded = 1;
    std::vector<std::u16string> models = {u"Ordal LP 1200 PCL6", u"Ordal LP 1200 PCL5e"};
    const char16_t* newSpec = u"0.00";
};

class CheckContext : public FakeContext {
public:
    CDriverSetInfoEx* GetDriverSetInfo() override { return &models; }
    ModelDriverSet models;
};

class StartupChecksTest : public ::testing::Test {
protected:
    // The proxy writes into the utility's call list. String 52 becomes the error text of the
    // failing catalogue case.
    void SetUp() override {
        g_LastInstallError = 0;
        util = new CheckingUtil();
        proxy = new CheckingProxy();
        proxy->calls = &util->calls;
        actions.Adopt(proxy, util, new CInsCmnLibEx());
        context.actions = &actions;
        context.strings = {{52, u"catalogue missing"}};
        context.store.ResetToDefaults();
    }
    // Services that carry only the context's property store.
    static AppServices Over(CPropertyStore* store) {
        AppServices services;
        services.propertyStore = store;
        return services;
    }
    std::u16string Get(const char16_t* name) { return engine::GetProp(name); }
    std::vector<DWORD> Shown() {
        std::vector<DWORD> numbers;
        for (const auto& m : context.messages) numbers.push_back(m.number);
        return numbers;
    }

    testsupport::TempMachine machine_;
    CheckContext context;
    // Declared after context, so Over receives the store of a context that is already built, and
    // the scope ends before the context goes.
    ScopedAppServices scope_{Over(&context.store)};
    AdoptingActions actions;
    CheckingUtil* util = nullptr;
    CheckingProxy* proxy = nullptr;
};

using Calls = std::vector<std::string>;

// Runs every check in sequence. The answer of SetSelectJob, the last step, becomes the result
// unchanged.
TEST_F(StartupChecksTest, InitialChecksRunInOrderAndEndWithTheJobChoice) {
    context.models.newSpec = u"3.10";
    context.Set(u"USBEXIST", u"1");
    context.Set(u"IEEE1394EXIST", u"1");
    util->answers["SetSelectJob"] = 0x80010002u;
    EXPECT_EQ(actions.RunInitialChecks(), 0x80010002u);
    EXPECT_EQ(util->calls,
              (Calls{"CheckInfCatalogSupport", "DeleteInsDrvIniAtReboot", "SaveOrRestoreLindqoAutostart(0)",
                     "CheckSystemPrerequisite", "CheckScreenResolution", "StopFennixForInstall", "CheckSpoolwatch",
                     "CheckLindqo", "SetFirstSpoolerStop", "StopKeloServiceForInstall", "CheckPyleServiceState",
                     "CheckSpoolerDependencies", "ScanUsbPrintDevices(0)", "ScanLptEnumDevices(0)",
                     "EnumNetworkShares", "InstallColorProfiles", "ReadFetchorLevel", "CheckNetworkSupport",
                     "SetSelectJob"}));
    // With shares left at 1, NOSHARE is "0". A newSpec of 3.10 sets RZK3_BORDER to "1".
    EXPECT_EQ(Get(u"RETCODE"), u"1");
    EXPECT_EQ(Get(u"RZK3_BORDER"), u"1");
    EXPECT_EQ(Get(u"NOSHARE"), u"0");
}

TEST_F(StartupChecksTest, AStoppedCheckStillSetsTheBorder) {
    struct Case {
        const char* failing;
        const char16_t* newSpec;
        const char16_t* border;
    } cases[] = {
        {"CheckScreenResolution", u"3.10", u"1"},
        {"CheckPyleServiceState", u"0.00", u"0"},
        {"CheckNetworkSupport", u"2.00", u"1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        util->calls.clear();
        // Only the named check fails. The last recorded call being that check shows nothing runs
        // after it.
        util->answers = {{c.failing, 0x80010011u}};
        // 3.10 and 2.00 give the border "1" and 0.00 gives "0", even when the failing check comes
        // early.
        context.models.newSpec = c.newSpec;
        EXPECT_EQ(actions.RunInitialChecks(), 0x80010011u);
        EXPECT_EQ(Get(u"RZK3_BORDER"), c.border);
        EXPECT_EQ(util->calls.back(), c.failing);
    }
}

TEST_F(StartupChecksTest, DriverSetSettingsAndSharesBecomeProperties) {
    // A driver set that cannot be read ends the checks at once.
    context.models.loaded = 0;
    // The preset RETCODE survives because no check runs.
    context.Set(u"RETCODE", u"0");
    EXPECT_EQ(actions.RunInitialChecks(), 0u);
    EXPECT_EQ(Get(u"RETCODE"), u"0");
    EXPECT_TRUE(util->calls.empty());

    context.models.loaded = 1;
    // With both noRegistDriverStore values set, USEPRINTUI becomes "0" and CATSUPPORT becomes
    // "No".
    context.driverSet.noRegistDriverStore = 1;
    context.models.noRegistDriverStore = 1;
    proxy->shares = 0;
    EXPECT_EQ(actions.RunInitialChecks(), 0u);
    EXPECT_EQ(Get(u"USEPRINTUI"), u"0");
    EXPECT_EQ(Get(u"CATSUPPORT"), u"No");
    EXPECT_EQ(Get(u"NOSHARE"), u"1");
}

// Argument 1 asks about USB and runs the USB scan. Argument 2 asks about IEEE 1394 and runs the
// LPT enumeration scan. Only "0" suppresses a scan, so an empty USBEXIST still scans. Any other
// argument, such as 3, returns an error.
TEST_F(StartupChecksTest, DeviceScansRunUnlessTheirPropertyIsZero) {
    struct Case {
        const char16_t* usb;
        const char16_t* ieee1394;
        Calls scans;
    } cases[] = {
        {u"0", u"0", {}},
        {u"", u"1", {"ScanUsbPrintDevices(0)", "ScanLptEnumDevices(0)"}},
        {u"1", u"0", {"ScanUsbPrintDevices(0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.usb) + "/" + host::U8(c.ieee1394));
        util->calls.clear();
        context.Set(u"USBEXIST", c.usb);
        context.Set(u"IEEE1394EXIST", c.ieee1394);
        EXPECT_EQ(actions.IsUsbOrIeee1394Present(1), 0u);
        EXPECT_EQ(actions.IsUsbOrIeee1394Present(2), 0u);
        EXPECT_EQ(util->calls, c.scans);
    }
    EXPECT_EQ(actions.IsUsbOrIeee1394Present(3), 0x80010001u);
}

// Models match connected names without regard to case, as the lowercase first case shows.
// Connecting every model stops with 159. With one driver and the medium's printer present, it
// stops with 2612. In silent mode (runMode 1) a remaining model passes quietly. Asked mode shows
// 1119 and goes on after answer 6. A USB printer on the medium that is declined with 7 stops with
// 2615.
TEST_F(StartupChecksTest, ConnectionsThatLeaveNoModelStopTheInstallation) {
    struct Case {
        const char* name;
        DWORD runMode;
        std::vector<std::u16string> connected;
        const char16_t* oneDriver;
        const char16_t* sameOnMedium;
        const char16_t* usb;
        INT answer;
        DWORD result;
        std::vector<DWORD> shown;
    } cases[] = {
        {"every model connected", 1, {u"ordal lp 1200 pcl6", u"Ordal LP 1200 PCL5e"}, u"0", u"OFF", u"0", 6,
         0x80010038u, {159}},
        {"the one driver connected, medium's printer", 1, {u"Ordal LP 1200 PCL6"}, u"1", u"ON", u"0", 6, 0x80010038u,
         {2612}},
        {"a model left, silent", 1, {u"Ordal LP 1200 PCL6"}, u"0", u"OFF", u"0", 6, 0, {}},
        {"a model left, asked", 0, {u"Ordal LP 1200 PCL6"}, u"0", u"OFF", u"0", 6, 0, {1119}},
        {"USB, medium's printer, declined", 0, {}, u"0", u"ON", u"1", 7, 0x80010038u, {2615}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context.messages.clear();
        context.runMode = c.runMode;
        util->connected = c.connected;
        context.Set(u"ONEDRV", c.oneDriver);
        context.Set(u"SAMENETPRT_EXIST_CD", c.sameOnMedium);
        context.Set(u"USB_USE", c.usb);
        context.Set(u"OLDDRIVERFOUND", u"Yes");
        // One answer serves both questions so each case steers whichever is asked.
        context.answers = {{1119, c.answer}, {2615, c.answer}};
        EXPECT_EQ(actions.DetectUsbIeee1394Drivers(), c.result);
        EXPECT_EQ(Shown(), c.shown);
        // OLDDRIVERFOUND is reset to "No" only when asked mode succeeds.
        EXPECT_EQ(Get(u"OLDDRIVERFOUND"), c.runMode == 0 && c.result == 0 ? u"No" : u"Yes");
    }
}

// "NO" skips everything, and "yes" counts like "YES". In asked mode, answer 7 stops without an
// error text and answer 1 continues. In silent mode the Silent.ini restore answer decides: 1
// continues, 0 stops and records string 52.
TEST_F(StartupChecksTest, MissingCatalogueFiles) {
    struct Case {
        const char16_t* missing;
        DWORD runMode;
        INT answer;
        DWORD accepted;  // the restore-mode answer of Silent.ini
        DWORD result;
        std::vector<std::u16string> errors;
    } cases[] = {
        {u"NO", 1, 6, 0, 0, {}},
        {u"yes", 0, 7, 0, 0x80010067u, {}},
        {u"YES", 0, 1, 0, 0, {}},
        {u"YES", 1, 6, 1, 0, {}},
        {u"YES", 1, 6, 0, 0x80010067u, {u"catalogue missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.missing) + " " + std::to_string(c.runMode) + " " + std::to_string(c.answer));
        context.errors.clear();
        context.runMode = c.runMode;
        context.answers = {{50, c.answer}};
        context.noRegistDriverStoreSelect = c.accepted;
        context.Set(u"NotFoundCATFileExistInDriverSet", c.missing);
        EXPECT_EQ(actions.CheckCatalogInDriverSet(), c.result);
        EXPECT_EQ(context.errors, c.errors);
    }
}

TEST_F(StartupChecksTest, AModelOfAWindowsInfOrADetectedPrinterConflicts) {
    context.Set(u"WindowsFolder", u"C:\\Windows\\");
    context.Set(u"INSTALLATION_SELECT", u"0");
    // The Windows path mapped to a file inside the temporary machine.
    const auto inf = machine_.Linux("C:\\Windows\\inf\\oem7.inf");
    auto writeInf = [&](const std::string& model) {
        // A printer-class INF that lists one model for the NTamd64 section.
        WriteFile(inf, "[Version]\r\nClass=Printer\r\nProvider=Other\r\n[Manufacturer]\r\nOther=Models,NTamd64\r\n"
                       "[Models.NTamd64]\r\n\"" + model + "\"=S,USBPRINT\\X\r\n");
    };
    writeInf("Another Printer");
    EXPECT_EQ(actions.ScanWindowsInfForDrivers(), 0u);
    EXPECT_TRUE(context.messages.empty());
    EXPECT_TRUE(context.modelTables.empty());

    std::filesystem::remove(inf);
    // The uppercase name matches a driver-set model without regard to case, so message 51 and the
    // error follow while no model table is filled.
    writeInf("ORDAL LP 1200 PCL5E");
    EXPECT_EQ(actions.ScanWindowsInfForDrivers(), 0x80010068u);
    EXPECT_EQ(Shown(), std::vector<DWORD>{51});
    EXPECT_TRUE(context.modelTables.empty());

    // A printer the detection left to install is a conflict without any INF.
    std::filesystem::remove(inf);
    context.messages.clear();
    // Opens the list so the list-1 record below is what the scan finds.
    ASSERT_EQ(context.printerList.OpenPrinterObjectList(), 0u);
    ASSERT_EQ(context.printerList.AddPrinterObject(1, u"Ordal LP 1200 PCL6", u"Old", u"LPT1:", 3, u"", nullptr, 0, 0,
                                                   nullptr, 0, 0, 0),
              1);
    EXPECT_EQ(actions.ScanWindowsInfForDrivers(), 0x80010068u);
    EXPECT_EQ(Shown(), std::vector<DWORD>{51});
}

}  // namespace startup_checks_test
