// The finish of a run: the restart decision, the report to an integrating
// installer (message 0x401 in the machine's journal), the restart of what the
// run stopped, the clean-up, the spooler at the start and the colour folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "engine/install_runner.h"
#include "engine/printer_util_site_engine.h"
#include "host/machine/machine.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace finish_steps_test {

using namespace enginetest;
using testsupport::WriteFile;

// A proxy whose installation asks for a restart or not.
class RebootProxy : public CInstallerOpsProxyEx {
public:
    // The installation's restart answer is whatever each case stores in `needed` beforehand; it
    // starts at 0, so a test that never sets it sees no restart asked for by the installation.
    DWORD IsRebootRequired() override { return needed; }
    DWORD needed = 0;
};

// The printer utility's side of the finish: the restarts and service calls are
// recorded, the spooler driver folder is the test's.
class FinishUtil : public RecordingPrinterUtil {
public:
    // Records the query with the service's name before answering, so the spooler test can check
    // that the state was read even when no start follows, and returns `spoolerState` unchanged.
    DWORD QueryServiceState(LPCWSTR name) override {
        calls.push_back("QueryServiceState " + host::U8(name));
        return spoolerState;
    }
    // The text handed to Answer is what the tests later find in `calls`, so the spooler test can
    // expect "NetStartService SPOOLER" right after the query.
    DWORD NetStartService(LPCWSTR name) override { return Answer("NetStartService " + host::U8(name)); }
    // Copies `driverDirectory` into the caller's buffer, cut to MAX_PATH characters with its
    // terminator, ignores the environment argument and always reports 1.
    INT GetPrinterDriverDirectory(LPWSTR out, LPCWSTR) override {
        lstrcpynW(out, driverDirectory.c_str(), MAX_PATH);
        return 1;
    }
    // Each of the colour-profile steps is only recorded, so the colour test can tell from `calls`
    // which collection and which restore INSTALLATION_SELECT chose.
    DWORD CollectColorProfileNames() override { return Answer("CollectColorProfileNames"); }
    DWORD CollectPnpColorProfileNames() override { return Answer("CollectPnpColorProfileNames"); }
    DWORD SaveColorProfiles() override { return Answer("SaveColorProfiles"); }
    DWORD RestoreNewerColorProfiles() override { return Answer("RestoreNewerColorProfiles"); }
    DWORD RestoreNewerAddedDriverProfiles() override { return Answer("RestoreNewerAddedDriverProfiles"); }
    // The default state is one for which EnsureSpoolerRunning issues no start: only state 1 leads
    // to NetStartService in the spooler test.
    DWORD spoolerState = 4;
    std::u16string driverDirectory = u"C:\\W\\spool\\drivers\\w32x86";
};

// Each test gets a fresh machine and a context whose actions are the adopting dispatcher; `proxy`
// and `util` stay as plain pointers after Adopt, so cases can steer the restart answer and spooler
// state and read the recorded calls.
class FinishTest : public testsupport::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The report to the integrator carries this global in its lParam for failed runs, so it is
        // reset here and no earlier test's value can show up.
        g_LastInstallError = 0;
        proxy = new RebootProxy();
        util = new FinishUtil();
        actions.Adopt(proxy, util, new CInsCmnLibEx());
        context.actions = &actions;
        // The finish closes the printer list, and the first test checks that the view is null
        // afterwards, so the list must be open before any finish step runs.
        ASSERT_EQ(context.printerList.OpenPrinterObjectList(), 0u);
        // The machine tool creates a window of class IntegratorClass and prints its handle; the
        // first line of that output becomes INTEGRATEDINSTALLER in the integrator cases.
        testsupport::RunResult window = testsupport::MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        ASSERT_EQ(window.exitCode, 0) << window.err;
        // Keeps the text up to the first CR or LF; with no line break find_first_of gives npos and
        // substr keeps the whole output.
        integrator = host::U16(window.out.substr(0, window.out.find_first_of("\r\n")));
    }
    // Reads the property into a buffer of kPropertyBufferSize characters and returns it up to its
    // terminator.
    std::u16string Get(const char16_t* name) {
        WCHAR value[kPropertyBufferSize];
        context.store.GetProperty(name, value);
        return value;
    }
    // The 0x401 messages posted since `from`.
    static std::vector<std::string> Reports(size_t from) {
        // Only entries from index `from` onwards are looked at, so a case that takes the journal's
        // size before its step never counts the reports of earlier cases.
        std::vector<std::string> reports;
        const auto journal = host::ReadJournal();
        for (size_t i = from; i < journal.size(); ++i)
            if (journal[i].text.find("msg=0x0401") != std::string::npos) reports.push_back(journal[i].text);
        return reports;
    }
    // True when RestartSpoolerDependents appears among the recorded calls; each case clears
    // `calls` first, so only its own finish counts.
    bool Restarted() const {
        for (const auto& call : util->calls)
            if (call == "RestartSpoolerDependents") return true;
        return false;
    }

    FakeContext context;
    ScopedPrinterUtilSite site_{EnginePrinterUtilSite()};
    AdoptingActions actions;
    RebootProxy* proxy = nullptr;
    FinishUtil* util = nullptr;
    std::u16string integrator;
};

// The run's end as the runner and the wizard make it, for each kind of run:
// what the integrating installer hears and whether the machine restarts.
TEST_F(FinishTest, ReportAndRestartFollowTheRunTheInstallationAndTheSettings) {
    enum Run { SilentSuccess, SilentFailure, WizardComplete, WizardInterrupted };
    enum Window { NoWindow, EmptyWindow, Integrator };  // INTEGRATEDINSTALLER "NULL", "", the integrator's handle
    struct Case {
        const char* name;
        Run run;
        Window window;
        DWORD rebootNeeded;
        const char16_t* silentReboot;
        const char16_t* pageChoice;  // RebootYesNo the completion page leaves ("" none)
        const char* report;          // "" none
        const char16_t* rebootYesNo;
        const char16_t* companionError = u"";  // of a companion setup that could not set its product up
    } cases[] = {
        {"silent, nothing to restart", SilentSuccess, Integrator, 0, u"1", u"", "wParam=2 lParam=0", u"No"},
        {"silent, restart left to the integrator", SilentSuccess, Integrator, 1, u"1", u"", "wParam=3 lParam=0", u"No"},
        {"silent, restart asked for", SilentSuccess, NoWindow, 1, u"1", u"", "", u"Yes"},
        {"silent, restart not allowed", SilentSuccess, NoWindow, 1, u"0", u"", "", u"No"},
        {"silent, nothing needs a restart", SilentSuccess, NoWindow, 0, u"1", u"", "", u"No"},
        {"silent failure", SilentFailure, Integrator, 1, u"1", u"", "wParam=0 lParam=60", u"No"},
        {"silent failure without integrator", SilentFailure, NoWindow, 1, u"1", u"", "", u"No"},
        {"silent failure, an empty window", SilentFailure, EmptyWindow, 1, u"1", u"", "", u"No"},
        {"wizard, no restart", WizardComplete, Integrator, 0, u"0", u"No", "wParam=2 lParam=0", u"No"},
        {"wizard, restart chosen", WizardComplete, Integrator, 1, u"0", u"Yes", "", u"Yes"},
        {"wizard, \"yes\" is not a chosen restart", WizardComplete, Integrator, 1, u"0", u"yes", "wParam=3 lParam=0", u"yes"},
        {"wizard interrupted", WizardInterrupted, Integrator, 1, u"0", u"", "wParam=0 lParam=60", u"No"},
        // A run that got through without a companion product it was to set up
        // reports that product's failure; a run that failed reports its own.
        {"silent, a companion setup failed", SilentSuccess, Integrator, 1, u"1", u"", "wParam=0 lParam=81", u"No", u"81"},
        {"silent failure after a companion setup failed", SilentFailure, Integrator, 1, u"1", u"", "wParam=0 lParam=60",
         u"No", u"81"},
        {"wizard, a companion setup failed", WizardComplete, Integrator, 1, u"0", u"No", "wParam=0 lParam=40", u"No",
         u"40"},
        {"wizard, restart chosen after a companion setup failed", WizardComplete, Integrator, 1, u"0", u"Yes", "",
         u"Yes", u"40"},
    };
    // Take "silent, restart left to the integrator": runMode 1, the integrator's window and an
    // installation that needs a restart give one report with wParam=3 lParam=0, and RebootYesNo
    // stays "No". With no window the same run sets RebootYesNo to "Yes" and reports nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both silent kinds run with runMode 1 and both wizard kinds with 0.
        context.runMode = c.run == SilentSuccess || c.run == SilentFailure ? 1 : 0;
        // INTEGRATEDINSTALLER is set to the integrator's handle, to an empty string or to the text
        // "NULL"; in these cases only the handle leads to a report.
        context.Set(u"INTEGRATEDINSTALLER", c.window == Integrator ? integrator.c_str() : c.window == EmptyWindow ? u"" : u"NULL");
        context.Set(u"SILENTREBOOT", c.silentReboot);
        // RebootYesNo and ISFINISH are put back each time because the context's properties carry
        // over from case to case, and the restart check reads both after the step.
        context.Set(u"RebootYesNo", u"No");
        context.Set(u"ISFINISH", u"0");
        context.Set(companionsetup::kKeloErrorProperty, c.companionError);
        // Opened again because the previous case's finish closed the list.
        ASSERT_EQ(context.printerList.OpenPrinterObjectList(), 0u);
        proxy->needed = c.rebootNeeded;
        util->calls.clear();
        // 60 for a failed or interrupted run, 33 otherwise. Failure reports carry lParam=60, while
        // successful reports show lParam=0 or the companion's error, so 33 never reaches the
        // report.
        g_LastInstallError = c.run == SilentFailure || c.run == WizardInterrupted ? 60 : 33;
        // The journal's size before the step; Reports starts counting from here.
        const size_t from = host::ReadJournal().size();
        CActionGroupFinishEx finish;
        switch (c.run) {
            // A silent success does its whole finish inside AddRpcFirewallException, and that step
            // is expected to return 0.
            case SilentSuccess: EXPECT_EQ(finish.AddRpcFirewallException(), 0u); break;
            case SilentFailure: finish.Finish(); break;
            // The wizard's order: the firewall step, then the restart control, then the completion
            // page's choice, then ISFINISH set to "1" before FinishInstall. With "Yes" on the page
            // no report is sent; with the lower-case "yes" wParam=3 is reported and "yes" is kept
            // as it stands.
            case WizardComplete:
                finish.AddRpcFirewallException();
                finish.RunRebootControl();
                if (*c.pageChoice) context.Set(u"RebootYesNo", c.pageChoice);
                context.Set(u"ISFINISH", u"1");
                EXPECT_EQ(actions.FinishInstall(), 0u);
                break;
            case WizardInterrupted:
                // An interrupted wizard clears the shared restart flag between Finish and
                // FinishInstall, and still reports lParam=60 once.
                finish.Finish();
                actions.ClearSharedRebootFlag();
                EXPECT_EQ(actions.FinishInstall(), 0u);
                break;
        }
        const auto reports = Reports(from);
        // An expected report must be the only 0x401 message of the step, and it must contain the
        // case's wParam/lParam text.
        if (*c.report) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
        } else {
            // googletest evaluates the streamed message only when the check fails, so front() is
            // read only when the list is not empty.
            EXPECT_TRUE(reports.empty()) << reports.front();
        }
        EXPECT_EQ(Get(u"RebootYesNo"), c.rebootYesNo);
        // What the run stopped is restarted unless the machine restarts now.
        const bool chosen = Get(u"ISFINISH") == u"1" && Get(u"RebootYesNo") == u"Yes";
        EXPECT_EQ(Restarted(), !chosen);
        // The finish closes the printer list.
        EXPECT_EQ(context.printerList.GetView(), nullptr);
    }
}

// Each case sets one restart source at a time: the installation's answer, VELIX_REBOOT_FLAG or
// PMRESTARTREQUIRED. SetRebootFlag must turn any single one of them into a shared flag of "1", and
// all three at zero into "0".
TEST_F(FinishTest, RestartFlagCollectsTheModulesReasons) {
    struct Case {
        DWORD needed;
        const char16_t* velix;
        const char16_t* monitor;
        const char16_t* flag;
    } cases[] = {
        {0, u"0", u"0", u"0"},
        {1, u"0", u"0", u"1"},
        {0, u"1", u"0", u"1"},
        {0, u"0", u"1", u"1"},
    };
    for (const auto& c : cases) {
        proxy->needed = c.needed;
        context.Set(u"VELIX_REBOOT_FLAG", c.velix);
        context.Set(u"PMRESTARTREQUIRED", c.monitor);
        EXPECT_EQ(actions.SetRebootFlag(), 0u);
        EXPECT_EQ(engine::SharedRebootFlag(), c.flag);
    }
}

TEST_F(FinishTest, OnlyTheInstallersOwnWorkFolderIsDeleted) {
    WCHAR work[MAX_PATH] = {};
    ASSERT_EQ(context.GetSystemInfo()->GetInstTempFolder(work, MAX_PATH), 0u);
    const std::string workFolder = host::U8(work);
    // M().Linux maps a Windows path on the test machine to the host file that backs it.
    WriteFile(M().Linux(workFolder + "\\InsDrv.ini"), "x");
    WriteFile(M().Linux("C:\\Data\\keep.txt"), "mine");
    context.Set(u"TEMPPATH", u"C:\\Data\\");
    actions.FinishInstall();
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Data\\keep.txt")));
    EXPECT_TRUE(std::filesystem::exists(M().Linux(workFolder + "\\InsDrv.ini")));
    context.Set(u"TEMPPATH", work);
    actions.FinishInstall();
    EXPECT_FALSE(std::filesystem::exists(M().Linux(workFolder + "\\InsDrv.ini")));
    // The restore data go as far as their state allows, every time.
    EXPECT_EQ(context.restore.deleted, (std::vector<INT>{0, 0}));
    EXPECT_EQ(context.restoreFoldersRemoved, 2);
}

TEST_F(FinishTest, SpoolerIsStartedOnlyWhenStopped) {
    // The state is queried every time; only for state 1 does a NetStartService SPOOLER call
    // follow.
    for (DWORD state : {1u, 4u}) {
        util->calls.clear();
        util->spoolerState = state;
        actions.EnsureSpoolerRunning();
        std::vector<std::string> expected{"QueryServiceState SPOOLER"};
        if (state == 1) expected.push_back("NetStartService SPOOLER");
        EXPECT_EQ(util->calls, expected);
    }
}

// Select "0" collects the colour profile names, while "2" and "3" collect the Plug and Play ones,
// and each kind has its own restore step; the folder itself is the same in every case.
TEST_F(FinishTest, ColourFolderSitsBesideTheDriverFolder) {
    struct Case {
        const char16_t* select;
        std::vector<std::string> setCalls;
        std::vector<std::string> saveCalls;
    } cases[] = {
        {u"0", {"CollectColorProfileNames", "SaveColorProfiles"}, {"RestoreNewerColorProfiles"}},
        {u"2", {"CollectPnpColorProfileNames", "SaveColorProfiles"}, {"RestoreNewerAddedDriverProfiles"}},
        {u"3", {"CollectPnpColorProfileNames", "SaveColorProfiles"}, {"RestoreNewerAddedDriverProfiles"}},
    };
    for (const auto& c : cases) {
        context.Set(u"INSTALLATION_SELECT", c.select);
        util->calls.clear();
        actions.SetColorFolder();
        EXPECT_EQ(Get(u"COLOR_FOLDER"), u"C:\\W\\spool\\drivers\\COLOR\\");
        EXPECT_EQ(util->calls, c.setCalls);
        // Clearing the calls between the two steps keeps the set-up's calls out of the save step's
        // expectation.
        util->calls.clear();
        actions.SaveColorFolderStep();
        EXPECT_EQ(util->calls, c.saveCalls);
    }
}

}  // namespace finish_steps_test
