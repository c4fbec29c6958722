// The companion steps: which printer-utility operation each type runs, the
// restore points of the long steps and their skipping in a resumed run, and
// the device-information tool's decision for MERA4 driver sets.
#include <gtest/gtest.h>

#include "core/status.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace companion_steps_test {

using namespace enginetest;

// Fixture in which the actions hold a recording printer utility, so each step's calls and returned
// statuses can be checked against the answers set on that recorder.
class CompanionStepsTest : public testsupport::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // g_LastInstallError is a global that outlives a test, so it is cleared here before the
        // tests compare the error number a step leaves behind.
        g_LastInstallError = 0;
        util = new RecordingPrinterUtil();
        // The fixture keeps `util` only to read and set the recorder; it never deletes the object
        // it passes to Adopt.
        actions.Adopt(new CInstallerOpsProxyEx(), util, new CInsCmnLibEx());
        context.actions = &actions;
        // ReadKeloVersion reads InsDrv.ini from this folder, so the device-information test writes
        // its file to C:\Temp\InsDrv.ini.
        context.Set(u"TEMPPATH", u"C:\\Temp");
    }
    FakeContext context;
    AdoptingActions actions;
    RecordingPrinterUtil* util = nullptr;
};

// Each listed type must call exactly one printer-utility operation and return that operation's
// status as it is. Types 0, 6 and 11 are outside the table and fail with error 1. Type 3 calls no
// operation, as the restore-point test shows, so it is left out here.
TEST_F(CompanionStepsTest, EachTypeRunsItsOperation) {
    const std::vector<std::pair<INT, std::string>> cases = {
        {1, "CheckJnqVersion"},         {2, "CheckKeloVersion"},           {4, "RunJnqStep"},
        {5, "RunKeloSetup"},            {7, "RestartLindqoUnlessKelo"},    {8, "StartKeloServiceForFetchor"},
        {9, "CopyFetchorFiles"},        {10, "RunFetchor"},
    };
    for (const auto& [type, operation] : cases) {
        util->calls.clear();
        // The answer is a failure status, so a returned 0x80010028 proves the step forwards the
        // operation's status without wrapping it.
        util->answers[operation] = 0x80010028;
        EXPECT_EQ(actions.RunCompanionStep(type), 0x80010028u) << type;
        EXPECT_EQ(util->calls, std::vector<std::string>{operation}) << type;
    }
    // Every step in the loop failed, so none of them wrote a restore point.
    EXPECT_TRUE(context.restore.statuses.empty());  // no restore point after a failure
    for (INT type : {0, 6, 11}) {
        g_LastInstallError = 0;
        // The failure status carries the error number in its low word: 0x80010001 gives error 1,
        // which is why g_LastInstallError reads 1.
        EXPECT_EQ(actions.RunCompanionStep(type), 0x80010001u) << type;
        EXPECT_EQ(g_LastInstallError, 1u);
    }
}

// With restore data on, the six steps record five restore points in call order: 70, 50, 80, 90,
// 100. One of the six types records none. Each point is followed by one save of the property
// table, so `saves` matches the five statuses.
TEST_F(CompanionStepsTest, RestorePointsFollowTheLongSteps) {
    context.driverSet.SetRestoreInstall(1);
    for (INT type : {3, 4, 5, 8, 9, 10}) EXPECT_EQ(actions.RunCompanionStep(type), 0u) << type;
    EXPECT_EQ(context.restore.statuses, (std::vector<INT>{70, 50, 80, 90, 100}));
    EXPECT_EQ(context.store.saves, 5);

    // A property table that cannot be saved leaves the run's error number as it was.
    context.store.saveStatus = StatusFailure(ErrFileOpen);
    // A failed save does not turn a successful step into a failure. Each type still returns 0, and
    // the error number stays 0.
    for (INT type : {3, 5, 8, 9, 10}) {
        g_LastInstallError = 0;
        EXPECT_EQ(actions.RunCompanionStep(type), 0u) << type;
        EXPECT_EQ(g_LastInstallError, 0u) << type;
    }
    context.store.saveStatus = 0;

    // Without restore data the operations run in every run and nothing is recorded.
    context.driverSet.SetRestoreInstall(0);
    context.restore.statuses.clear();
    context.resume = 1;  // without restore data no status is kept
    util->calls.clear();
    for (INT type : {3, 5, 8, 9, 10}) EXPECT_EQ(actions.RunCompanionStep(type), 0u) << type;
    // Four calls for five types: type 3 runs no printer-utility operation.
    EXPECT_EQ(util->calls, (std::vector<std::string>{"RunKeloSetup", "StartKeloServiceForFetchor", "CopyFetchorFiles",
                                                      "RunFetchor"}));
    EXPECT_TRUE(context.restore.statuses.empty());
}

// The earlier run saved status 85, which lies between 80 and 90. Only CopyFetchorFiles and
// RunFetchor run again, and only their points 90 and 100 are recorded.
TEST_F(CompanionStepsTest, AResumedRunSkipsTheStepsItReached) {
    context.driverSet.SetRestoreInstall(1);
    context.resume = 1;
    context.restore.savedStatus = 85;
    for (INT type : {3, 5, 8, 9, 10}) EXPECT_EQ(actions.RunCompanionStep(type), 0u) << type;
    EXPECT_EQ(util->calls, (std::vector<std::string>{"CopyFetchorFiles", "RunFetchor"}));
    EXPECT_EQ(context.restore.statuses, (std::vector<INT>{90, 100}));
}

// Traced through the table: FETCHORLEVEL must be "10", or nothing runs. KELOINSTALLFLAG "Yes" goes
// straight to ReadFetchorInfoPrinters. Otherwise the service version is checked first, and an
// answer of 0 stops the step. DDI "yes", in any case, or INSTALLATION_SELECT "2" skips both calls.
// FETCHOR_USE becomes "1" only where ReadFetchorInfoPrinters answered 1.
TEST_F(CompanionStepsTest, TheDeviceInformationToolForMera4) {
    struct Case {
        const char* name;
        const char16_t* level;
        const char16_t* keloInstall;
        const char16_t* ddi;
        const char16_t* selection;
        DWORD versionAnswer;
        std::vector<std::string> calls;
        const char16_t* fetchorUse;
    } cases[] = {
        {"level not 10", u"5", u"Yes", u"No", u"0", 1, {}, u"0"},
        {"KELO installed here", u"10", u"Yes", u"No", u"0", 1, {"ReadFetchorInfoPrinters"}, u"1"},
        {"installed service too old", u"10", u"No", u"No", u"0", 0,
         {"CheckKeloServiceVersion(,,ORDAL_PCL6)"}, u"0"},
        {"service fits", u"10", u"No", u"no", u"0", 1,
         {"CheckKeloServiceVersion(,,ORDAL_PCL6)", "ReadFetchorInfoPrinters"}, u"1"},
        {"discovery", u"10", u"Yes", u"yes", u"0", 1, {}, u"0"},
        {"USB", u"10", u"Yes", u"No", u"2", 1, {}, u"0"},
    };
    // InsDrv.ini without a [KELO] section: the version test gets empty texts.
    testsupport::WriteFile(M().Linux("C:\\Temp\\InsDrv.ini"), "[Installer Info]\r\nProduct=ORDAL_PCL6\r\n");
    // This answer of 1 is what makes FETCHOR_USE "1" in the cases that reach
    // ReadFetchorInfoPrinters.
    util->answers["ReadFetchorInfoPrinters"] = 1;
    for (const auto& c : cases) {
        util->calls.clear();
        context.Set(u"FETCHORLEVEL", c.level);
        context.Set(u"KELOINSTALLFLAG", c.keloInstall);
        context.Set(u"DDI", c.ddi);
        context.Set(u"INSTALLATION_SELECT", c.selection);
        // FETCHOR_USE is reset to "0" for each case, so a "1" can only come from the current case.
        context.Set(u"FETCHOR_USE", u"0");
        // The recorded call embeds the major version, the minor version and the product. The
        // [KELO] section is missing, so both versions are empty and the call reads
        // "(,,ORDAL_PCL6)".
        util->answers["CheckKeloServiceVersion(,,ORDAL_PCL6)"] = c.versionAnswer;
        // The step returns 0 in every case, including the one where the version check answered 0.
        // Only the calls and FETCHOR_USE show which way it went.
        EXPECT_EQ(actions.ReadKeloVersion(), 0u) << c.name;
        EXPECT_EQ(util->calls, c.calls) << c.name;
        WCHAR value[kPropertyBufferSize];
        context.store.GetProperty(u"FETCHOR_USE", value);
        EXPECT_EQ(std::u16string(value), c.fetchorUse) << c.name;
    }
    // The [KELO] version is handed to the test.
    testsupport::WriteFile(M().Linux("C:\\Temp\\InsDrv.ini"),
                           "[Installer Info]\r\nProduct=ORDAL_PCL6\r\n[KELO]\r\nMajorVersion=2\r\nMinorVersion=15\r\n");
    util->calls.clear();
    // FETCHORLEVEL is still "10" from the last table row, so this call reaches the version check.
    context.Set(u"KELOINSTALLFLAG", u"No");
    context.Set(u"DDI", u"No");
    context.Set(u"INSTALLATION_SELECT", u"0");
    actions.ReadKeloVersion();
    ASSERT_FALSE(util->calls.empty());
    // MajorVersion=2 and MinorVersion=15 from the new [KELO] section are passed in as texts,
    // giving "(2,15,ORDAL_PCL6)".
    EXPECT_EQ(util->calls[0], "CheckKeloServiceVersion(2,15,ORDAL_PCL6)");
}

}  // namespace companion_steps_test
