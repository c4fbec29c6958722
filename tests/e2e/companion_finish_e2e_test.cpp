// What the finish of a silent run gives back and reports around the maker's
// companion products, as a user and an integrating installer see it: the real
// Setup from the medium on a fresh machine. The printer-buddy agent service
// the start-up stopped runs again however the run ends, at a clock where its
// stop outlasts the rest of the run; a companion setup the settings asked for
// that could not set its product up is reported as such (closing line,
// message 0x401), never as a success, and a restart the installation needs
// beside it is in the trace log and in the integrating installer's own list;
// a run starts again the services it stopped, by name or not, however long
// their stop (or says it did not), and nothing that an earlier run over a
// kept list stopped; a run whose integrating installer's window is gone by
// its end says so and decides about the restart itself; and a run killed
// after it stopped a companion service or set one up is resumed into one
// clean run, companions included.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "records/printer_object_list.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"
#include "tests/support/xvfb.h"

namespace companion_finish_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kTrace = "C:\\setup.log";
constexpr const char* kSettings = "C:\\Silent.ini";
constexpr const char* kAgent = "VODivaZA";
constexpr const char* kKeloService = "Ordal Kelo Service";
constexpr const char* kSucceeded = "Setup completed successfully.";
constexpr const char* kFailed = "Setup ended with a failure.";
constexpr const char* kCompanionFailed = "Setup completed, but a companion product could not be set up.";
constexpr const char* kNotGivenBack = "Setup completed, but a service it stopped could not be started again.";

class CompanionFinishTest : public ::testing::Test {
protected:
    // A machine whose clock runs at `scale`, with the medium and an
    // integrating installer's window.
    void Prepare(double scale) {
        machine_ = std::make_unique<TempMachine>("win7-x64", scale);
        PlaceMedium(*machine_);
        OpenIntegratorsWindow();
    }
    // The integrating installer's window (again after a restart of the computer).
    void OpenIntegratorsWindow() {
        const RunResult window = MachineVerb({"window", "add", "IntegratorClass", "Integrator"});
        window_ = window.out.substr(0, window.out.find_first_of("\r\n"));
    }
    TempMachine& M() { return *machine_; }
    fs::path Medium(const std::string& file) { return M().Folder() / "medium" / file; }
    // Changes of a file of the medium (it becomes a file of its own).
    void Edit(const std::string& file, const std::vector<std::pair<std::string, std::string>>& changes) {
        ASSERT_TRUE(EditMediumFile(Medium(file), changes)) << file;
    }
    // The medium's Silent.ini with `changes` and `extra` lines, as C:\Silent.ini.
    void Settings(const std::vector<std::pair<std::string, std::string>>& changes, const std::string& extra = "") {
        std::string text = ReadFile(Medium("Silent.ini"));
        for (const auto& [from, to] : changes) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        WriteFile(M().Linux(kSettings), text + extra);
    }
    // A program of the machine: a shell script with these lines, in which
    // "$M" is the machine tool.
    void Program(const fs::path& path, const std::string& body) {
        const char* tool = std::getenv("MACHINE_TOOL");
        const std::string machine = tool && *tool ? tool : (BuildDir() / "tools" / "machine").string();
        fs::create_directories(path.parent_path());
        WriteFile(path, "#!/bin/sh\nM=\"" + machine + "\"\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }
    // A driver set that brings the driver-information service (newer than
    // none installed), whose service the machine has, stopped.
    void KeloMedium() {
        Edit("MISC/InsDrv.ini",
             {{"KELO_USE=0", "KELO_USE=1"},
              {"[DriverSetPath]", "[KELO]\r\nMajorVersion=2.00\r\nMinorVersion=0200\r\n\r\n[DriverSetPath]"}});
        ASSERT_EQ(MachineVerb({"service", "add", kKeloService, "--state", "stopped"}).exitCode, 0);
    }
    // A silent run reporting to the integrating installer's window; with
    // `killAt`, killed just after the trace line or journal entry that holds it.
    RunResult RunSetup(const std::string& killAt = "") { return RunSetupWith({}, killAt); }
    // The same with more arguments.
    RunResult RunSetupWith(const std::vector<std::string>& more, const std::string& killAt = "") {
        std::map<std::string, std::string> env;
        if (!killAt.empty()) env["HOST_KILL_AT"] = killAt;
        std::vector<std::string> argv{Medium("Setup.exe").string(), "/S", "/CONFIG", kSettings, "/W", window_,
                                      "/LOG", kTrace};
        argv.insert(argv.end(), more.begin(), more.end());
        return testsupport::Run(argv, env);
    }
    std::string Trace() { return ReadUtf16File(M().Linux(kTrace)); }
    // The journal's entries from here on: those of the runs that follow.
    void SkipJournal() {
        const auto entries = host::ReadJournal(journalAfter_);
        if (!entries.empty()) journalAfter_ = entries.back().id;
    }
    std::vector<host::JournalEntry> Journal() const { return host::ReadJournal(journalAfter_); }
    // The reports to the integrating installer as "wParam=W lParam=L", in order.
    std::vector<std::string> Reports() const {
        std::vector<std::string> reports;
        for (const auto& e : Journal()) {
            const size_t at = e.text.find("wParam=");
            if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos && at != std::string::npos)
                reports.push_back(e.text.substr(at));
        }
        return reports;
    }
    // The journal's service entries, in order ("stop NAME", "start NAME").
    std::vector<std::string> ServiceChanges(const std::string& service) const {
        std::vector<std::string> changes;
        for (const auto& e : Journal())
            if (e.kind == "service" && e.text.find(service) != std::string::npos) changes.push_back(e.text);
        return changes;
    }
    // The service's state as `machine service list` shows it.
    std::string State(const std::string& service) {
        const std::string name = service + "\t";
        for (const std::string& line : LinesWith(MachineVerb({"service", "list"}).out, name)) {
            if (line.rfind(name, 0) != 0) continue;
            return line.substr(name.size(), line.find('\t', name.size()) - name.size());
        }
        return "(none)";
    }
    static bool Started(const std::string& state) { return state == "running" || state == "start-pending"; }
    std::string Printers() { return MachineVerb({"printers"}).out; }
    // A run during which `service`'s stop is held: each look at it is
    // journalled. The start-up's wait looks again and again, the run goes on
    // (entries of other kinds), and the finish's first look finds the service
    // still stopping; then the hold is lifted, and the stop ends. Whether it
    // was lifted so.
    bool RunLiftingTheHoldAtTheFinish(const std::string& service, RunResult& run) {
        std::atomic<bool> ended{false};
        std::thread setup([&] {
            run = RunSetup();
            ended = true;
        });
        enum { Before, StartUpWaits, RunGoesOn } phase = Before;
        const std::string held = "stop-pending " + service;
        std::int64_t after = journalAfter_;
        bool lifted = false;
        while (!lifted) {
            const bool last = ended;  // what the journal holds now is all the run wrote
            for (const auto& e : host::ReadJournal(after)) {
                after = e.id;
                const bool look = e.kind == "service-held" && e.text == held;
                if (look && phase == Before) phase = StartUpWaits;
                else if (!look && phase == StartUpWaits) phase = RunGoesOn;
                else if (look && phase == RunGoesOn) {
                    lifted = MachineVerb({"service", "set", service, "--hold", "no"}).exitCode == 0;
                    break;
                }
            }
            if (last) break;
            // The journal is read again shortly: what decides is what it holds.
            if (!lifted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        setup.join();
        return lifted;
    }

    std::unique_ptr<TempMachine> machine_;
    std::string window_;
    std::int64_t journalAfter_ = 0;
};

// ---- the printer-buddy agent ------------------------------------------------------------------

// The start-up stops the agent and, however the run ends, the finish starts it
// again. The agent takes 12 virtual seconds to stop, 2.4 real seconds at this
// clock: longer than the rest of the run, so a finish that did not wait for
// the stop would find it still stopping and could not start it. A stop that
// outlasts the start-up's wait (15) is held by the test, however slow the run,
// until the finish has found it still stopping: the finish waits for it once
// more, and the test lets it end then. One that outlasts both waits is held
// through the whole run: the run says that it did not give the agent back.
constexpr double kAgentScale = 0.2;
constexpr const char* kAgentStopMs = "12000";

enum class End { Install, OutputManagerRefused, DeviceListOpen, RefusedAddress };
// Whether the test holds the agent's stop: not at all, until the finish has
// looked at it once (then it ends), or through the whole run.
enum class Hold { None, UntilTheFinishLooks, WholeRun };

struct AgentRow {
    const char* label;
    End end;  // where the run ends
    const char* closing;
    const char* report;  // the report to the integrating installer
    const char* line;    // a line the trace log holds too (or "")
    const char* stopMs = kAgentStopMs;  // how long the agent takes to stop, in virtual milliseconds
    bool runsAgain = true;              // the agent runs when the run has ended
    Hold hold = Hold::None;
};

void PrintTo(const AgentRow& row, std::ostream* out) { *out << row.label; }

class AgentTest : public CompanionFinishTest, public ::testing::WithParamInterface<AgentRow> {};

TEST_P(AgentTest, TheAgentRunsAgainHoweverTheRunEnds) {
    const AgentRow& row = GetParam();
    Prepare(kAgentScale);
    ASSERT_EQ(MachineVerb({"service", "add", kAgent, "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineVerb({"service", "set", kAgent, "--delay", row.stopMs}).exitCode, 0);
    switch (row.end) {
    case End::Install: Settings({}); break;
    case End::OutputManagerRefused:
        ASSERT_EQ(MachineVerb({"reg", "set", "HKLM\\SOFTWARE\\Ordal\\PYLE", "Version", "REG_SZ", "1"}).exitCode, 0);
        Edit("MISC/InsDrv.ini", {{"KELO_USE=0", "KELO_USE=0\r\nPyleServiceNAME=Ordal Output"}});
        Settings({}, "[PYLE]\r\nPyleServiceCheck=No\r\n");
        break;
    case End::DeviceListOpen:
        ASSERT_EQ(MachineVerb({"window", "add", "LQDEVLIST", "Devices"}).exitCode, 0);
        Edit("MISC/InsDrv.ini", {{"KELO_USE=0", "KELO_USE=0\r\nCheckLindqo=ON"}});
        Settings({});
        break;
    case End::RefusedAddress: Settings({{"OFFICE_PORT=192.168.10.20", "OFFICE_PORT=192.168.10.300"}}); break;
    }

    if (row.hold != Hold::None) {
        ASSERT_EQ(MachineVerb({"service", "set", kAgent, "--hold", "yes"}).exitCode, 0);
    }

    RunResult run;
    if (row.hold == Hold::UntilTheFinishLooks) {
        EXPECT_TRUE(RunLiftingTheHoldAtTheFinish(kAgent, run));
    } else {
        run = RunSetup();
    }
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find(row.closing), std::string::npos) << trace;
    if (*row.line) {
        EXPECT_NE(trace.find(row.line), std::string::npos) << trace;
    }
    EXPECT_EQ(Reports(), std::vector<std::string>{row.report});
    if (!row.runsAgain) {
        EXPECT_EQ(ServiceChanges(kAgent), std::vector<std::string>{"stop VODivaZA"}) << trace;
        EXPECT_FALSE(Started(State(kAgent))) << State(kAgent);
        return;
    }
    EXPECT_EQ(ServiceChanges(kAgent), (std::vector<std::string>{"stop VODivaZA", "start VODivaZA"})) << trace;
    EXPECT_TRUE(Started(State(kAgent))) << State(kAgent);
    EXPECT_EQ(trace.find("could not be started again"), std::string::npos) << trace;
}

INSTANTIATE_TEST_SUITE_P(
    EachEnd, AgentTest,
    ::testing::Values(AgentRow{"SampleInstall", End::Install, kSucceeded, "wParam=2 lParam=0", ""},
                      AgentRow{"StopOutlastsTheWait", End::Install, kSucceeded, "wParam=2 lParam=0", "", "20000", true,
                               Hold::UntilTheFinishLooks},
                      AgentRow{"StopOutlastsBothWaits", End::Install, kNotGivenBack, "wParam=0 lParam=40",
                               "*** ERROR : The printer-buddy agent service VODivaZA, which this installation stopped, "
                               "could not be started again",
                               "120000", false, Hold::WholeRun},
                      // The silent settings refuse to stop the output manager: the run
                      // ends right after the checks, and the trace log shows their answer.
                      AgentRow{"OutputManagerRefused", End::OutputManagerRefused, kFailed, "wParam=0 lParam=18",
                               "Message: The service Ordal Output must be stopped for the installation. Do you want "
                               "to stop Ordal Output now?   Answered: No"},
                      AgentRow{"DeviceListOpen", End::DeviceListOpen, kFailed, "wParam=0 lParam=17", ""},
                      AgentRow{"RefusedPortAddress", End::RefusedAddress, kFailed, "wParam=0 lParam=29",
                               "[Port Address] OFFICE_PORT is refused"}),
    [](const ::testing::TestParamInfo<AgentRow>& info) { return std::string(info.param.label); });

// ---- companion setups that fail --------------------------------------------------------------

enum class Product { Kelo, Jnq };
enum class Setup { Missing, Fails, AsksForRestart, Works };

struct SetupRow {
    const char* label;
    Product product;
    bool printers;  // [SelectMenu] Printer=1, else the companion product only
    Setup setup;
    const char* closing;
    const char* report;
    // An update of the sample installed first (SelectJob 3: its printers made
    // again, which needs a restart).
    bool update = false;
    // The shared printer list of the update: the run's own, or one the
    // integrating installer made and passed (MEMFILENAME), into which the
    // list may have to grow.
    enum class List { RunsOwn, Passed, PassedAndGrown } list = List::RunsOwn;
};

void PrintTo(const SetupRow& row, std::ostream* out) { *out << row.label; }

class CompanionSetupTest : public CompanionFinishTest, public ::testing::WithParamInterface<SetupRow> {
protected:
    void TearDown() override {
        if (list_) list_->ClosePrinterObjectList();
    }
    // The integrating installer's list, as it reads RebootState.
    std::string RebootState() const {
        return host::U8(reinterpret_cast<const char16_t*>(list_->GetView() + printerlist::kRebootStateOffset));
    }
    MappingListServices listServices_{u"PASSED"};
    std::unique_ptr<CPrinterObjectListEx> list_;
};

// The driver-information setup (KELOsetup.exe) or the virtual-device setup
// (JNQ\Setup.EXE) of the medium, as the settings ask for it. A setup that is
// missing or fails has its message and error number in the trace log; the
// run's closing line and its report say the product was not set up, and the
// printers the run made stay (the log names them). One that asks for a
// restart has set its product up: the run reports the restart.
TEST_P(CompanionSetupTest, AFailedSetupIsReportedAsSuch) {
    const SetupRow& row = GetParam();
    Prepare(0.001);
    const bool kelo = row.product == Product::Kelo;
    if (row.update) {
        Settings({});
        ASSERT_EQ(RunSetup().exitCode, 1);
        ASSERT_NE(Trace().find(kSucceeded), std::string::npos) << Trace();
        SkipJournal();
    }
    std::vector<std::string> more;
    if (row.list != SetupRow::List::RunsOwn) {
        list_ = std::make_unique<CPrinterObjectListEx>();
        list_->SetServices(&listServices_);
        ASSERT_EQ(list_->OpenPrinterObjectList(), 0u);
        // 350 records of the integrating installer's own (of a kind no job
        // of the run takes up) fill the room for printers found: the update's
        // first one makes the list grow into a mapping of the run's own.
        for (int i = 0; row.list == SetupRow::List::PassedAndGrown && i < 350; ++i) {
            const std::u16string name = u"Other printer " + host::U16(std::to_string(i));
            ASSERT_EQ(list_->AddPrinterObject(6, u"Other driver", name.c_str(), u"LPT1:", 3, u"", nullptr, 0, 0,
                                              nullptr, 0, 0, 0),
                      1);
        }
        more = {"/V", "MEMFILENAME=PASSED"};
    }
    const std::string menu = std::string(row.printers ? "Printer=1" : "Printer=0") + "\r\n" +
                             (kelo ? "DrvInf=" : "Lindqo=") + (row.printers ? "1" : "2");
    Settings({{"Printer=1", menu}}, row.update ? "[SelectJob]\r\nSelectJob=3\r\n" : "");
    if (kelo) {
        KeloMedium();
        const std::string key = "'HKLM\\SOFTWARE\\Ordal\\KELO\\SETUP'";
        switch (row.setup) {
        case Setup::Missing: break;
        case Setup::Fails: Program(Medium("MISC/KELOsetup.exe"), "exit 1603\n"); break;
        case Setup::AsksForRestart:
            Program(Medium("MISC/KELOsetup.exe"), "\"$M\" reg set " + key + " KELODone REG_SZ Reboot\n");
            break;
        case Setup::Works:
            Program(Medium("MISC/KELOsetup.exe"), "\"$M\" reg set " + key + " KELODone REG_SZ Noboot\n");
            break;
        }
    } else {
        Edit("MISC/InsDrv.ini", {{"JNQ_USE=0", "JNQ_USE=1"}, {"[DriverSetPath]", "[JNQ]\r\nMajorVersion=2.10\r\n"
                                                                                 "MinorVersion=1200\r\n\r\n"
                                                                                 "[DriverSetPath]"}});
        // A setup that fails writes no result file.
        ASSERT_EQ(row.setup, Setup::Fails);
        Program(Medium("MISC/JNQ/Setup.EXE"), "exit 1\n");
    }

    const RunResult run = RunSetupWith(more);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find(row.closing), std::string::npos) << trace;
    for (const char* other : {kSucceeded, kFailed, kCompanionFailed})
        if (std::string(other) != row.closing) {
            EXPECT_EQ(trace.find(other), std::string::npos) << other;
        }
    EXPECT_EQ(Reports(), std::vector<std::string>{row.report});
    // Each run told another result than the restart needs one (an update
    // made printers again; a setup that failed left no answer of its own):
    // the trace log says it, with what the message told and where the
    // integrating installer finds the need. Its own list holds it in
    // RebootState, after a growth too; the run's own list has ended with
    // the run, which leaves the trace log alone.
    const std::string restart =
        std::string("The installation needs a restart of the computer: Setup does not restart it. The integrating "
                    "installer was told ") +
        row.report + " (message 0x401) and " +
        (row.list == SetupRow::List::RunsOwn
             ? "learns the need from this trace log only: the shared printer list was this run's own"
             : "finds the need in RebootState of its shared printer list PASSED.");
    EXPECT_EQ(trace.find(restart) != std::string::npos, std::string(row.report).rfind("wParam=0", 0) == 0)
        << trace;
    if (list_) {
        EXPECT_EQ(RebootState(), "3");
    }

    const bool setUp = row.setup == Setup::AsksForRestart || row.setup == Setup::Works;
    const std::string printers = Printers();
    EXPECT_EQ(LinesWith(printers, "driver=").size(), row.printers ? 2u : 0u) << printers;
    const char* named =
        "The printers this installation made stay installed: \"Ordal LP 1200 PCL6\", \"Ordal LP 1200 PCL6 (Lab)\".";
    EXPECT_EQ(trace.find(named) != std::string::npos, row.printers && !setUp) << trace;
    // The service a set-up product brings is started by the finish, unless it waits for the restart.
    if (kelo) {
        EXPECT_EQ(Started(State(kKeloService)), row.setup == Setup::Works) << State(kKeloService);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachSetup, CompanionSetupTest,
    ::testing::Values(
        SetupRow{"KeloMissingWithPrinters", Product::Kelo, true, Setup::Missing, kCompanionFailed,
                 "wParam=0 lParam=81"},
        SetupRow{"KeloFailsWithPrinters", Product::Kelo, true, Setup::Fails, kCompanionFailed, "wParam=0 lParam=40"},
        SetupRow{"KeloAsksForRestartWithPrinters", Product::Kelo, true, Setup::AsksForRestart, kSucceeded,
                 "wParam=3 lParam=0"},
        SetupRow{"KeloMissingAlone", Product::Kelo, false, Setup::Missing, kFailed, "wParam=0 lParam=81"},
        SetupRow{"KeloFailsAlone", Product::Kelo, false, Setup::Fails, kFailed, "wParam=0 lParam=40"},
        SetupRow{"KeloWorksAlone", Product::Kelo, false, Setup::Works, kSucceeded, "wParam=2 lParam=0"},
        SetupRow{"JnqFailsAlone", Product::Jnq, false, Setup::Fails, kFailed, "wParam=0 lParam=40"},
        SetupRow{"KeloFailsInAnUpdate", Product::Kelo, true, Setup::Fails, kCompanionFailed, "wParam=0 lParam=40",
                 true},
        SetupRow{"JnqFailsInAnUpdate", Product::Jnq, true, Setup::Fails, kCompanionFailed, "wParam=0 lParam=40",
                 true},
        SetupRow{"KeloFailsInAnUpdateOverThePassedList", Product::Kelo, true, Setup::Fails, kCompanionFailed,
                 "wParam=0 lParam=40", true, SetupRow::List::Passed},
        SetupRow{"KeloFailsInAnUpdateThatGrowsThePassedList", Product::Kelo, true, Setup::Fails, kCompanionFailed,
                 "wParam=0 lParam=40", true, SetupRow::List::PassedAndGrown}),
    [](const ::testing::TestParamInfo<SetupRow>& info) { return std::string(info.param.label); });

// ---- a run killed, then resumed ----------------------------------------------------------------

struct KillRow {
    const char* label;
    const char* killAt;  // a trace line or journal entry after the stop or the setup
    bool kelo;           // the driver-information service, set up by the run; else the agent, stopped by it
};

void PrintTo(const KillRow& row, std::ostream* out) { *out << row.label; }

class ResumedRunTest : public CompanionFinishTest, public ::testing::WithParamInterface<KillRow> {};

// A run that resumes one killed after the start-up stopped the agent, or
// after the driver-information setup, starts them at its finish as an uncut
// run does, although its own start-up found them stopped.
TEST_P(ResumedRunTest, StartsWhatTheKilledRunStoppedOrSetUp) {
    const KillRow& row = GetParam();
    Prepare(0.001);
    Settings({{"Printer=1", row.kelo ? "Printer=1\r\nDrvInf=1" : "Printer=1"}},
             "[Restore Info]\r\nRestoreMode=Yes\r\n");
    const std::string service = row.kelo ? kKeloService : kAgent;
    if (row.kelo) {
        KeloMedium();
        Program(Medium("MISC/KELOsetup.exe"),
                "\"$M\" reg set 'HKLM\\SOFTWARE\\Ordal\\KELO\\SETUP' KELODone REG_SZ Noboot\n");
    } else {
        ASSERT_EQ(MachineVerb({"service", "add", kAgent, "--state", "running"}).exitCode, 0);
    }

    const RunResult killed = RunSetup(row.killAt);
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err << Trace();
    EXPECT_EQ(State(service), "stopped");

    const RunResult resumed = RunSetup();
    EXPECT_EQ(resumed.exitCode, 1) << resumed.err;
    const std::string trace = Trace();
    EXPECT_EQ(trace.find("Action start ReadSettingsAndPrepare."), std::string::npos) << trace;  // resumed
    EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
    EXPECT_EQ(Reports(), std::vector<std::string>{"wParam=2 lParam=0"});
    const std::vector<std::string> changes = ServiceChanges(service);
    EXPECT_TRUE(!changes.empty() && changes.back() == "start " + service) << trace;
    EXPECT_TRUE(Started(State(service))) << State(service);
    EXPECT_EQ(LinesWith(Printers(), "driver=").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EachCompanion, ResumedRunTest,
    ::testing::Values(
        // The restore data saved, the first printer made.
        KillRow{"AgentKilledAtTheSecondPrinter", "add printer \"Ordal LP 1200 PCL6 (Lab)\"", false},
        // Restore point 50 written after the setup.
        KillRow{"KeloServiceKilledAfterItsSetup", "Action start InstallUninstallerStep.", true}),
    [](const ::testing::TestParamInfo<KillRow>& info) { return std::string(info.param.label); });

// A run killed after its job was done (Status 1000), before its finish
// started the agent again, is not resumed: the next run, with settings of its
// own, completes that finish, starting the agent as its restore data say, and
// makes its own printer.
TEST_F(CompanionFinishTest, TheNextRunStartsWhatARunKilledAfterItsJobStopped) {
    Prepare(0.001);
    Settings({}, "[Restore Info]\r\nRestoreMode=Yes\r\n");
    ASSERT_EQ(MachineVerb({"service", "add", kAgent, "--state", "running"}).exitCode, 0);
    const RunResult killed = RunSetup("Action start FinishSilent.");
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err << Trace();
    EXPECT_EQ(State(kAgent), "stopped");

    WriteFile(M().Linux(kSettings), "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\n"
                                    "Printer1=Third Floor,Ordal LP 1200 PCL6,LPT3:\r\n[Restore Info]\r\nRestoreMode=Yes\r\n");
    SkipJournal();
    const RunResult next = RunSetup();
    EXPECT_EQ(next.exitCode, 1) << next.err;
    const std::string trace = Trace();
    EXPECT_EQ(trace.find("resumes"), std::string::npos) << trace;
    EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
    // Success (wParam 3: the driver of the earlier run's printers was in use).
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0] == "wParam=2 lParam=0" || reports[0] == "wParam=3 lParam=0") << reports[0];
    const std::vector<std::string> changes = ServiceChanges(kAgent);
    EXPECT_TRUE(!changes.empty() && changes.back() == "start " + std::string(kAgent)) << trace;
    EXPECT_TRUE(Started(State(kAgent))) << State(kAgent);
    EXPECT_EQ(LinesWith(Printers(), "Third Floor\tdriver=Ordal LP 1200 PCL6\tport=LPT3:").size(), 1u) << Printers();
}

// Restore data of the run left and the agent not given back in one run: the
// closing line and the report to the integrating installer give one result,
// the data left, and the trace log names both. The run resumes one killed
// after the agent's stop, whose install information's working copy another
// program holds; the agent's stop, held by the test through both runs,
// outlasts every wait.
TEST_F(CompanionFinishTest, RestoreDataLeftAndAServiceNotGivenBackAreOneResult) {
    Prepare(0.001);
    Settings({}, "[Restore Info]\r\nRestoreMode=Yes\r\n");
    ASSERT_EQ(MachineVerb({"service", "add", kAgent, "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineVerb({"service", "set", kAgent, "--hold", "yes"}).exitCode, 0);
    const RunResult killed = RunSetup("Action start RegisterCompanionVersion.");
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err << Trace();
    const std::string work = "C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_LIST.ini.work";
    ASSERT_EQ(MachineVerb({"lock", work}).exitCode, 0);

    SkipJournal();
    const RunResult resumed = RunSetup();
    EXPECT_EQ(resumed.exitCode, 1) << resumed.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Setup completed, but restore data of the run are left: " + work), std::string::npos) << trace;
    EXPECT_NE(trace.find("*** ERROR : The printer-buddy agent service VODivaZA, which this installation stopped, could "
                         "not be started again"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("*** ERROR : The restore data could not be deleted: " + work), std::string::npos) << trace;
    EXPECT_EQ(Reports(), std::vector<std::string>{"wParam=0 lParam=14"});
}

// ---- what a run stops and starts again --------------------------------------------------------

constexpr const char* kPyleService = "Ordal Pyle Service";
constexpr const char* kLindqoService = "Ordal Lindqo Suite Service";


enum class SecondRun { Refused, WithoutProduct };

struct KeptListRow {
    const char* label;
    SecondRun second;
};

void PrintTo(const KeptListRow& row, std::ostream* out) { *out << row.label; }

class KeptListTest : public CompanionFinishTest, public ::testing::WithParamInterface<KeptListRow> {
protected:
    void TearDown() override {
        if (list_) list_->ClosePrinterObjectList();
    }
    MappingListServices listServices_{u"KEPT"};
    std::unique_ptr<CPrinterObjectListEx> list_;
};

// An integrating installer keeps its printer list across two runs. The first
// stops the output manager and starts it again; the administrator stops it
// then. The second run, which does not stop it (the settings refuse, or the
// product is gone), starts nothing: what the first run recorded in the list
// is not this run's.
TEST_P(KeptListTest, ASecondRunStartsNothingItDidNotStop) {
    Prepare(0.001);
    list_ = std::make_unique<CPrinterObjectListEx>();
    list_->SetServices(&listServices_);
    ASSERT_EQ(list_->OpenPrinterObjectList(), 0u);
    // The output manager: its product key and its service, running.
    ASSERT_EQ(MachineVerb({"reg", "set", "HKLM\\SOFTWARE\\Ordal\\PYLE", "Version", "REG_SZ", "1"}).exitCode, 0);
    ASSERT_EQ(MachineVerb({"service", "add", kPyleService, "--state", "running"}).exitCode, 0);
    Edit("MISC/InsDrv.ini", {{"KELO_USE=0", "KELO_USE=0\r\nPyleServiceNAME=Ordal Output"}});
    Settings({});
    ASSERT_EQ(RunSetupWith({"/V", "MEMFILENAME=KEPT"}).exitCode, 1);
    ASSERT_NE(Trace().find(kSucceeded), std::string::npos) << Trace();
    ASSERT_EQ(ServiceChanges(kPyleService), (std::vector<std::string>{"stop Ordal Pyle Service",
                                                                      "start Ordal Pyle Service"}));

    ASSERT_EQ(MachineVerb({"service", "stop", kPyleService}).exitCode, 0);
    if (GetParam().second == SecondRun::Refused) {
        Settings({}, "[PYLE]\r\nPyleServiceCheck=No\r\n");
    } else {
        ASSERT_EQ(MachineVerb({"reg", "delete", "HKLM\\SOFTWARE\\Ordal\\PYLE"}).exitCode, 0);
        Settings({}, "[SelectJob]\r\nSelectJob=3\r\n");
    }
    SkipJournal();
    ASSERT_EQ(RunSetupWith({"/V", "MEMFILENAME=KEPT"}).exitCode, 1);
    EXPECT_EQ(ServiceChanges(kPyleService), std::vector<std::string>{}) << Trace();
    EXPECT_EQ(State(kPyleService), "stopped");
}

INSTANTIATE_TEST_SUITE_P(EachSecondRun, KeptListTest,
                         ::testing::Values(KeptListRow{"TheSettingsRefuseTheStop", SecondRun::Refused},
                                           KeptListRow{"WithoutTheOutputManager", SecondRun::WithoutProduct}),
                         [](const ::testing::TestParamInfo<KeptListRow>& info) { return std::string(info.param.label); });

// The output manager's stop outlasts the 30 seconds the start-up waits for
// it: the test holds it until the finish has found it still stopping. The
// stop was sent, so the run stopped it, and the finish waits for it once more
// (the test lets it end then) and starts it again. The agent's clock: the
// test must lift the hold within the finish's wait, real seconds at this scale.
TEST_F(CompanionFinishTest, AnOutputManagerStopOutlastingItsWaitRunsAgain) {
    Prepare(kAgentScale);
    ASSERT_EQ(MachineVerb({"reg", "set", "HKLM\\SOFTWARE\\Ordal\\PYLE", "Version", "REG_SZ", "1"}).exitCode, 0);
    ASSERT_EQ(MachineVerb({"service", "add", kPyleService, "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineVerb({"service", "set", kPyleService, "--hold", "yes"}).exitCode, 0);
    Edit("MISC/InsDrv.ini", {{"KELO_USE=0", "KELO_USE=0\r\nPyleServiceNAME=Ordal Output"}});
    Settings({});
    RunResult run;
    EXPECT_TRUE(RunLiftingTheHoldAtTheFinish(kPyleService, run));
    ASSERT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
    EXPECT_EQ(Reports(), std::vector<std::string>{"wParam=2 lParam=0"});
    EXPECT_EQ(ServiceChanges(kPyleService),
              (std::vector<std::string>{"stop Ordal Pyle Service", "start Ordal Pyle Service"}))
        << trace;
    EXPECT_TRUE(Started(State(kPyleService))) << State(kPyleService);
}

// A driver set without PrintUI stops the network suite's and the
// driver-information service by name before it updates the port-monitor
// files (they do not depend on the spooler, so no spooler stop takes them
// down): the finish starts them again, as it does the agent. One that was
// not running stays stopped.
TEST_F(CompanionFinishTest, ServicesStoppedByNameRunAgain) {
    Prepare(0.001);
    ASSERT_EQ(MachineVerb({"service", "add", kLindqoService, "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineVerb({"service", "add", kKeloService, "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineVerb({"service", "add", kPyleService, "--state", "stopped"}).exitCode, 0);
    Edit("MISC/InsDrv.ini", {{"KELO_USE=0", "KELO_USE=0\r\nUsePrintUI=0"}});
    Settings({});
    ASSERT_EQ(RunSetup().exitCode, 1);
    const std::string trace = Trace();
    EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
    for (const char* service : {kLindqoService, kKeloService}) {
        SCOPED_TRACE(service);
        const std::vector<std::string> changes = ServiceChanges(service);
        EXPECT_NE(std::find(changes.begin(), changes.end(), std::string("stop ") + service), changes.end()) << trace;
        EXPECT_TRUE(!changes.empty() && changes.back() == std::string("start ") + service) << trace;
        EXPECT_TRUE(Started(State(service))) << State(service);
    }
    EXPECT_EQ(State(kPyleService), "stopped");
}

// The same services, each taking long to stop. Each net stop waits 15 virtual
// seconds, and the finish waits up to 30 more for a stop still under way: a
// stop of 40 seconds is over by then, and both services run again. One the
// test holds through the whole run is still under way at its end: the run
// names each service it did not give back, and says so in its closing line
// and its report. No message claims a restart that the run does not report.
struct LongStopRow {
    const char* label;
    double scale;
    const char* stopMs;  // in virtual milliseconds
    bool runsAgain;
    bool held = false;  // the stops are held through the whole run
};

void PrintTo(const LongStopRow& row, std::ostream* out) { *out << row.label; }

class LongStopTest : public CompanionFinishTest, public ::testing::WithParamInterface<LongStopRow> {};

TEST_P(LongStopTest, ServicesStoppedByNameRunAgainOrTheRunSaysSo) {
    const LongStopRow& row = GetParam();
    Prepare(row.scale);
    for (const char* service : {kLindqoService, kKeloService}) {
        ASSERT_EQ(MachineVerb({"service", "add", service, "--state", "running"}).exitCode, 0);
        ASSERT_EQ(MachineVerb({"service", "set", service, "--delay", row.stopMs}).exitCode, 0);
        if (row.held) {
            ASSERT_EQ(MachineVerb({"service", "set", service, "--hold", "yes"}).exitCode, 0);
        }
    }
    Edit("MISC/InsDrv.ini", {{"KELO_USE=0", "KELO_USE=0\r\nUsePrintUI=0"}});
    Settings({});
    ASSERT_EQ(RunSetup().exitCode, 1);
    const std::string trace = Trace();
    EXPECT_NE(trace.find(row.runsAgain ? kSucceeded : kNotGivenBack), std::string::npos) << trace;
    EXPECT_EQ(Reports(), std::vector<std::string>{row.runsAgain ? "wParam=2 lParam=0" : "wParam=0 lParam=40"});
    for (const char* restart : {"The driver information service needs a restart",
                                "The virtual device component needs a restart"}) {
        EXPECT_EQ(trace.find(restart), std::string::npos) << trace;
    }
    for (const auto& [service, what] : {std::pair{kLindqoService, "network suite's service"},
                                        std::pair{kKeloService, "driver-information service"}}) {
        SCOPED_TRACE(service);
        const std::vector<std::string> changes = ServiceChanges(service);
        EXPECT_NE(std::find(changes.begin(), changes.end(), std::string("stop ") + service), changes.end()) << trace;
        const std::string line = std::string("*** ERROR : The ") + what + " " + service +
                                 ", which this installation stopped, could not be started again";
        EXPECT_EQ(trace.find(line) == std::string::npos, row.runsAgain) << trace;
        EXPECT_EQ(!changes.empty() && changes.back() == std::string("start ") + service, row.runsAgain) << trace;
        EXPECT_EQ(Started(State(service)), row.runsAgain) << State(service);
    }
}

INSTANTIATE_TEST_SUITE_P(EachStop, LongStopTest,
                         ::testing::Values(LongStopRow{"FortySeconds", 0.2, "40000", true},
                                           LongStopRow{"StillStoppingAtTheEnd", 0.001, "400000", false, true}),
                         [](const ::testing::TestParamInfo<LongStopRow>& info) { return std::string(info.param.label); });

// The driver-information service, stopped by name, is set up by the run
// (its setup confirms it: KELODone=Noboot) while its stop, held by the test
// through the whole run, is still under way: the finish starts it by the
// rule of every service the run stopped, so it asks no start of a service
// still stopping (whose refusal showed message 185, a restart the run did
// not report), names it, and reports that it did not give it back.
TEST_F(CompanionFinishTest, KeloConfirmedByItsSetupWhileItsStopIsUnderWayIsNamed) {
    Prepare(0.001);
    Edit("MISC/InsDrv.ini",
         {{"KELO_USE=0", "KELO_USE=1\r\nUsePrintUI=0"},
          {"[DriverSetPath]", "[KELO]\r\nMajorVersion=2.00\r\nMinorVersion=0200\r\n\r\n[DriverSetPath]"}});
    ASSERT_EQ(MachineVerb({"service", "add", kKeloService, "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineVerb({"service", "set", kKeloService, "--hold", "yes"}).exitCode, 0);
    Program(Medium("MISC/KELOsetup.exe"), "\"$M\" reg set 'HKLM\\SOFTWARE\\Ordal\\KELO\\SETUP' KELODone REG_SZ Noboot\n");
    Settings({{"Printer=1", "Printer=1\r\nDrvInf=1"}});
    ASSERT_EQ(RunSetup().exitCode, 1);
    const std::string trace = Trace();
    EXPECT_NE(trace.find(kNotGivenBack), std::string::npos) << trace;
    EXPECT_EQ(Reports(), std::vector<std::string>{"wParam=0 lParam=40"});
    EXPECT_EQ(trace.find("The driver information service needs a restart"), std::string::npos) << trace;
    EXPECT_NE(trace.find("*** ERROR : The driver-information service Ordal Kelo Service, which this installation "
                         "stopped, could not be started again"),
              std::string::npos)
        << trace;
    EXPECT_EQ(ServiceChanges(kKeloService).back(), "net stop \"Ordal Kelo Service\" /Y -> 0") << trace;
    EXPECT_FALSE(Started(State(kKeloService)));
}

// ---- the integrating installer's window ---------------------------------------------------------

// The integrating installer's window is closed during an update that needs a
// restart (the driver-information setup closes it here): the run tells it
// nothing, says what it was not told, and decides about the restart as
// without /W, so the settings' Reboot=1 restarts the computer.
TEST_F(CompanionFinishTest, TheIntegratorsWindowClosedDuringTheRun) {
    Prepare(0.001);
    Settings({});
    ASSERT_EQ(RunSetup().exitCode, 1);
    ASSERT_NE(Trace().find(kSucceeded), std::string::npos) << Trace();
    SkipJournal();
    Settings({{"Reboot=0", "Reboot=1"}, {"Printer=1", "Printer=1\r\nDrvInf=1"}}, "[SelectJob]\r\nSelectJob=3\r\n");
    KeloMedium();
    Program(Medium("MISC/KELOsetup.exe"), "\"$M\" reg set 'HKLM\\SOFTWARE\\Ordal\\KELO\\SETUP' KELODone REG_SZ Noboot\n"
                                          "\"$M\" window remove " + window_ + "\n");

    ASSERT_EQ(RunSetup().exitCode, 1);
    const std::string trace = Trace();
    EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
    char window[16] = {};
    std::snprintf(window, sizeof window, "%lX", std::stoul(window_, nullptr, 16));
    EXPECT_NE(trace.find(std::string("The integrating installer's window ") + window +
                         " no longer exists: it was not told wParam=3 lParam=0 (message 0x401)"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("The installation needs a restart of the computer: Setup restarts it now."),
              std::string::npos)
        << trace;
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    size_t restarts = 0;
    for (const auto& e : Journal()) restarts += e.kind == "reboot-request" ? 1 : 0;
    EXPECT_EQ(restarts, 1u) << trace;
}

// ---- what a run stopped, whichever run comes next ---------------------------------------------

// A run stops a companion's services; how it ends, or what the next run
// finds, varies; the next run follows. After every pair the same holds: what
// was running before the first run runs after the next one, and the runs
// started nothing they did not stop. The stops are the printer-buddy agent's
// and the output manager's at the start-up, and those by name of a set
// without PrintUI: KELO and Lindqo, and KELO with another program's service
// that depends on it (which "net stop /Y" stops first). What the next run
// stops as well it takes over from the earlier run, as it is: it never starts
// and stops it again, so the service starting (two virtual seconds) refuses no
// stop, and no spooler change meets it running. A run that restarts the
// computer, by its settings or by the person's choice, leaves nothing to a
// later run: the restart brings back what starts with the computer, and what
// the administrator stops afterwards stays stopped. A cancelled wizard tells
// its integrating installer of the cancel, also when it could not give a
// service back.
constexpr const char* kDependant = "Other Inventory Agent";
// Another program's service that depends on the spooler: each stop of the
// spooler takes it down, and the run's finish starts it again.
constexpr const char* kSpoolerDependant = "Other Print Agent";
constexpr const char* kRestoreList = "C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_LIST.ini";
constexpr const char* kResume = "[Restore Info]\r\nRestoreMode=Yes\r\n";
constexpr const char* kStoppedServices = "C:\\Program Files\\Ordal\\StoppedServices.txt";

enum class Stopped { Agent, OutputManager, KeloAndLindqoByName, DependantOfKelo, DependantOfTheSpooler };
enum class Meanwhile {
    KilledBeforeTheFirstRestorePoint,  // after the stops, before RST_LIST.ini is there; the same settings again
    KilledAfterTheStopsByName,         // at the second printer's add; resumed (RestoreMode=Yes)
    DiscardedWithoutRestoreMode,       // killed there; the next settings do not ask to resume
    DamagedRestoreData,                // killed there; a byte of RST_LIST.ini changed
    KilledInItsFinish,                 // killed with its job done (Status 1000)
    AdministratorsStopUnderWay,        // the administrator's stop of the service is under way as the first run looks
    DisplayLostAt2603,                 // a wizard killed; the next wizard's display goes at its resume question
    KilledBeforeItsCopyAtTheDefaultStart,  // clock 0.01, starts of 2 s; killed at the driver copy; the same settings,
                                           // the service's transitions held until the next run changes the spooler
    RestartedTheComputer,              // the run restarts the computer; the administrator stops and disables the service
    CancelledWithAStopHeld,            // a wizard under /W cancelled while the service's stop is held through it
    StopOutlastsNetsWait,              // KELO's stop held past net's wait; killed after the stops by name, resumed
    // Killed at the driver copy, the computer restarted (the service starts
    // with it), the administrator's stop; a later run.
    CutOffThenRestarted,
    CutOffThenRestartedAndDisabled,    // ... the administrator stops and disables it
    ResumedAfterARestart,              // killed at the second printer's add; restarted; stopped and disabled; resumed
    EarlierRecordAfterARestart,        // a record without its start, as the version before wrote it; restarted
    EarlierFormDiscarded,              // killed there; only the restore data keep the stop (RST_LIST.ini
                                       // FennixAgent=1, no record), as earlier versions kept it; not resumed
    HeldStarting,                      // the service's start held through the first run
};

struct PairRow {
    Stopped stopped;
    Meanwhile meanwhile;
};

std::string NameOf(const PairRow& row) {
    static const char* stopped[] = {"Agent", "OutputManager", "KeloAndLindqoByName", "DependantOfKelo",
                                    "DependantOfTheSpooler"};
    static const char* meanwhile[] = {"KilledBeforeTheFirstRestorePoint",
                                      "KilledAfterTheStopsByName",
                                      "DiscardedWithoutRestoreMode",
                                      "DamagedRestoreData",
                                      "KilledInItsFinish",
                                      "AdministratorsStopUnderWay",
                                      "DisplayLostAt2603",
                                      "KilledBeforeItsCopyAtTheDefaultStart",
                                      "RestartedTheComputer",
                                      "CancelledWithAStopHeld",
                                      "StopOutlastsNetsWait",
                                      "CutOffThenRestarted",
                                      "CutOffThenRestartedAndDisabled",
                                      "ResumedAfterARestart",
                                      "EarlierRecordAfterARestart",
                                      "EarlierFormDiscarded",
                                      "HeldStarting"};
    return std::string(stopped[static_cast<int>(row.stopped)]) + "_" + meanwhile[static_cast<int>(row.meanwhile)];
}
void PrintTo(const PairRow& row, std::ostream* out) { *out << NameOf(row); }

class StoppedByARunTest : public CompanionFinishTest, public ::testing::WithParamInterface<PairRow> {
protected:
    // The companion's services, running (started with the computer: `start`
    // "auto"), and the driver set that has the run stop them.
    void Companion(Stopped stopped, const char* start = "demand") {
        switch (stopped) {
        case Stopped::Agent: services_ = {kAgent}; break;
        case Stopped::OutputManager:
            services_ = {kPyleService};
            ASSERT_EQ(MachineVerb({"reg", "set", "HKLM\\SOFTWARE\\Ordal\\PYLE", "Version", "REG_SZ", "1"}).exitCode, 0);
            Edit("MISC/InsDrv.ini", {{"KELO_USE=0", "KELO_USE=0\r\nPyleServiceNAME=Ordal Output"}});
            break;
        case Stopped::KeloAndLindqoByName:
            services_ = {kLindqoService, kKeloService};
            Edit("MISC/InsDrv.ini", {{"KELO_USE=0", "KELO_USE=0\r\nUsePrintUI=0"}});
            break;
        case Stopped::DependantOfKelo:
            services_ = {kKeloService, kDependant};
            Edit("MISC/InsDrv.ini", {{"KELO_USE=0", "KELO_USE=0\r\nUsePrintUI=0"}});
            break;
        case Stopped::DependantOfTheSpooler: services_ = {kSpoolerDependant}; break;
        }
        for (const std::string& service : services_) {
            std::vector<std::string> add{"service", "add", service, "--state", "running", "--start", start};
            if (service == kDependant) add.insert(add.end(), {"--depend", kKeloService});
            if (service == kSpoolerDependant) add.insert(add.end(), {"--depend", "Spooler"});
            ASSERT_EQ(MachineVerb(add).exitCode, 0);
        }
    }
    // Whether the stop of the row's service the administrator sends, held, is still under way.
    const std::string& AdministratorsService() const { return services_.back(); }

    // A wizard walked by this script, with these arguments.
    RunResult Wizard(const std::string& script, std::vector<std::string> arguments,
                     std::map<std::string, std::string> env = {}) {
        const fs::path file = M().Folder() / "ui-script.txt";
        WriteFile(file, "timeout 60000000\n" + script);
        arguments.insert(arguments.begin(), Medium("Setup.exe").string());
        arguments.insert(arguments.end(), {"/LOG", kTrace});
        env["HOST_UI_SCRIPT"] = file.string();
        return testsupport::Run(arguments, env);
    }
    // A run during which `service`'s transitions are held until the run has
    // changed the spooler: a start made at the run's start-up is still under
    // way when the run's own stop comes, however fast the machine, as a start
    // of two seconds is on a real one. The hold is lifted at the first look at
    // a held transition after the run's first change of the spooler (its
    // finish's start), else as the run ends.
    RunResult RunHoldingUntilTheSpoolerChanges(const std::string& service) {
        EXPECT_EQ(MachineVerb({"service", "set", service, "--hold", "yes"}).exitCode, 0);
        RunResult run;
        std::atomic<bool> ended{false};
        std::thread setup([&] {
            run = RunSetup();
            ended = true;
        });
        std::int64_t after = JournalNow();
        bool changed = false, lifted = false;
        while (!lifted) {
            const bool last = ended;  // what the journal holds now is all the run wrote
            for (const auto& e : host::ReadJournal(after)) {
                after = e.id;
                changed = changed || e.kind == "spooler";
                if (changed && e.kind == "service-held" && e.text.find(service) != std::string::npos) {
                    lifted = true;
                    break;
                }
            }
            if (last || lifted) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(MachineVerb({"service", "set", service, "--hold", "no"}).exitCode, 0);
        setup.join();
        return run;
    }
    // The id of the journal's last entry: the entries after it are those of the runs that follow.
    std::int64_t JournalNow() const {
        const auto entries = host::ReadJournal(journalAfter_);
        return entries.empty() ? journalAfter_ : entries.back().id;
    }
    // The wizard's walk to its completion page, installing the first model on
    // LPT1:; the output manager's question answered Yes first.
    static std::string WalkToCompletionPage(Stopped stopped) {
        return std::string(stopped == Stopped::OutputManager ? "box 161 YES\n" : "") +
               "dialog 3044\nclick \"&Next >\"\ndialog 3045\nclick \"&Next >\"\ndialog 3038\nclick 3020\n"
               "click \"&Next >\"\ndialog 3040\nclick \"&Next >\"\ndialog 3048\nclick \"&Install\"\nbox 186 YES\n"
               "ignore dialog 3049\ndialog 3050\n";
    }

    // How the service was stopped before the computer restarts. A run that
    // ends in a restart of the computer: silent without /W with Reboot=1 (the
    // agent), or the person's "Restart" on the wizard's completion page (the
    // output manager); the installation needs a restart. Or a run cut off (as
    // by a power cut) after its stop: at the driver copy, before any restore
    // data, or at the second printer's add, with restore data to resume. Or
    // the record of an earlier version, which names no start of the computer,
    // written (with the service's stop) before the restart. Then the computer
    // restarts, which starts the service again (it starts with the computer),
    // and the administrator stops it, and disables it unless the row says
    // otherwise. A later run leaves it so, with no line of an earlier run's
    // stop, and completes; what was kept from before the restart is named as
    // no longer held. Another program's service that depends on the spooler,
    // which the cut-off run found running (the finish starts the spooler's
    // dependants it found, after its stops of the spooler), is kept in the
    // restore data's saved properties: the resumed run does not start it
    // either.
    void RestartThenAdministratorsStop(Stopped stopped, Meanwhile meanwhile) {
        const std::string service = services_.front();
        const bool resume = meanwhile == Meanwhile::ResumedAfterARestart;
        std::string trace;
        if (meanwhile == Meanwhile::RestartedTheComputer) {
            RunResult first;
            if (stopped == Stopped::OutputManager) {
                first = Wizard(WalkToCompletionPage(stopped) + "click \"&Restart\"\n", {"/V", "FETCHORREBOOT=Yes"});
            } else {
                Settings({{"Reboot=0", "Reboot=1"}});
                first = testsupport::Run({Medium("Setup.exe").string(), "/S", "/CONFIG", kSettings, "/V",
                                          "FETCHORREBOOT=Yes", "/LOG", kTrace});
            }
            ASSERT_EQ(first.exitCode, 1) << first.err;
            trace = Trace();
            EXPECT_NE(trace.find("The installation needs a restart of the computer: Setup restarts it now."),
                      std::string::npos)
                << trace;
            EXPECT_NE(trace.find("The services this installation stopped are left to the restart of the computer"),
                      std::string::npos)
                << trace;
            size_t restarts = 0;
            for (const auto& e : Journal()) restarts += e.kind == "reboot-request" ? 1 : 0;
            EXPECT_EQ(restarts, 1u) << trace;
            EXPECT_FALSE(fs::exists(M().Linux(kStoppedServices))) << ReadFile(M().Linux(kStoppedServices));
        } else if (meanwhile == Meanwhile::EarlierRecordAfterARestart) {
            ASSERT_EQ(MachineVerb({"service", "stop", service}).exitCode, 0);
            WriteFile(M().Linux(kStoppedServices), Utf16Lines({service}));
        } else {
            Settings({}, resume ? kResume : "");
            const RunResult killed =
                RunSetup(resume ? "add printer \"Ordal LP 1200 PCL6 (Lab)\"" : "Action start CheckAndCopyDriverFiles.");
            ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err << Trace();
            EXPECT_EQ(fs::exists(M().Linux(kStoppedServices)), stopped != Stopped::DependantOfTheSpooler);
            EXPECT_EQ(fs::exists(M().Linux(kRestoreList)), resume);
        }

        ASSERT_EQ(MachineVerb({"reboot"}).exitCode, 0);
        OpenIntegratorsWindow();
        ASSERT_TRUE(Started(State(service))) << State(service);
        ASSERT_EQ(MachineVerb({"service", "stop", service}).exitCode, 0);
        // The spooler's dependant is only stopped: a start of it refused is no error of the run.
        if (meanwhile != Meanwhile::CutOffThenRestarted && stopped != Stopped::DependantOfTheSpooler) {
            ASSERT_EQ(MachineVerb({"service", "add", service, "--state", "stopped", "--start", "disabled"}).exitCode, 0);
        }

        // A printer of its own, beside those of the first run; or the cut-off
        // run's settings again, resumed.
        if (!resume)
            WriteFile(M().Linux(kSettings), "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n"
                                            "[Printer Info]\r\nPrinter1=Third Floor,Ordal LP 1200 PCL6,LPT3:\r\n");
        SkipJournal();
        EXPECT_EQ(RunSetup().exitCode, 1);
        trace = Trace();
        EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
        EXPECT_EQ(trace.find("an earlier run of Setup"), std::string::npos) << trace;
        if (meanwhile != Meanwhile::RestartedTheComputer && stopped != Stopped::DependantOfTheSpooler) {
            EXPECT_NE(trace.find(", which a run of Setup stopped before the computer's last start, is no longer "
                                 "held: the restart gave back what starts with the computer"),
                      std::string::npos)
                << trace;
        }
        if (resume) {
            EXPECT_NE(trace.find("The run resumes the installation of an earlier run"), std::string::npos) << trace;
        }
        // Success (wParam 3: the driver of the first run's printers is in use).
        const std::vector<std::string> reports = Reports();
        ASSERT_EQ(reports.size(), 1u) << trace;
        EXPECT_TRUE(reports[0] == "wParam=2 lParam=0" || reports[0] == "wParam=3 lParam=0") << reports[0];
        EXPECT_EQ(State(service), "stopped");
        EXPECT_EQ(ServiceChanges("start " + service), std::vector<std::string>{}) << trace;
        EXPECT_FALSE(fs::exists(M().Linux(kStoppedServices))) << ReadUtf16File(M().Linux(kStoppedServices));
    }
    // A file of UTF-16LE lines with its byte-order mark, as the record is written.
    static std::string Utf16Lines(const std::vector<std::string>& lines) {
        std::string bytes = "\xFF\xFE";
        for (const std::string& line : lines)
            for (char c : line + "\r\n") bytes += std::string{c, '\0'};
        return bytes;
    }

    // A wizard under an integrating installer, cancelled at its first page,
    // whose agent's stop the test holds through the run: the finish cannot
    // start the agent again and names it, and the integrating installer is
    // told of the cancel (RebootState 1), not of a run that got through.
    void CancelledWizardWithAServiceNotGivenBack() {
        const std::string service = services_.front();
        ASSERT_EQ(MachineVerb({"service", "set", service, "--hold", "yes"}).exitCode, 0);
        SkipJournal();
        const RunResult run = Wizard("dialog 3044\nclick \"Cancel\"\nbox \"cancel the installation\" YES\n"
                                     "dialog 3047\nclick \"&Finish\"\n",
                                     {"/W", window_});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err.find("UI script error"), std::string::npos) << run.err;
        const std::string trace = Trace();
        EXPECT_NE(trace.find("Setup was cancelled."), std::string::npos) << trace;
        EXPECT_NE(trace.find("*** ERROR : The printer-buddy agent service VODivaZA, which this installation stopped, "
                             "could not be started again"),
                  std::string::npos)
            << trace;
        EXPECT_NE(trace.find("The integrating installer is told that Setup was cancelled (wParam 1, lParam 0); a "
                             "service the run stopped and could not start again is named above."),
                  std::string::npos)
            << trace;
        EXPECT_EQ(Reports(), std::vector<std::string>{"wParam=1 lParam=0"}) << trace;
        ASSERT_EQ(MachineVerb({"service", "set", service, "--hold", "no"}).exitCode, 0);
    }

    // A wizard walked by a script to its install, killed as it adds the first printer.
    RunResult KilledWizard(Stopped stopped) {
        const fs::path script = M().Folder() / "ui-script.txt";
        WriteFile(script, std::string("timeout 60000000\n") +
                              (stopped == Stopped::OutputManager ? "box 161 YES\n" : "") +
                              "dialog 3044\nclick \"&Next >\"\ndialog 3045\nclick \"&Next >\"\ndialog 3038\n"
                              "click 3020\nclick \"&Next >\"\ndialog 3040\nclick \"&Next >\"\ndialog 3048\n"
                              "click \"&Install\"\nbox 186 YES\nignore dialog 3049\n");
        return testsupport::Run({Medium("Setup.exe").string(), "/LOG", kTrace},
                                {{"HOST_UI_SCRIPT", script.string()}, {"HOST_KILL_AT", "add printer"}});
    }
    // A wizard in real windows on the private X server `display_`: a person
    // answers the output manager's question (Yes), and the display goes while
    // the question whether to resume the earlier run shows.
    RunResult WizardLosingItsDisplayAtTheResumeQuestion(Stopped stopped) {
        const fs::path shots = M().Folder() / "shots";
        RunResult run;
        std::thread setup([&] {
            run = testsupport::Run({Medium("Setup.exe").string(), "/LOG", kTrace},
                                   {{"HOST_UI", "window"}, {"DISPLAY", display_}, {"HOST_UI_SHOTS", shots.string()}});
        });
        // Each box's picture is written once it is on the screen.
        const auto boxes = [&](size_t count) {
            for (int waited = 0; waited < 60000; waited += 10) {
                size_t n = 0;
                std::error_code error;
                for (const auto& e : fs::directory_iterator(shots, error)) {
                    const std::string name = e.path().filename().string();
                    n += name.size() > 8 && name.compare(name.size() - 8, 8, "-box.png") == 0;
                }
                if (n >= count) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        };
        bool shown = boxes(1);
        if (shown && stopped == Stopped::OutputManager) {
            const std::vector<unsigned long> windows = WindowsOnScreen();
            shown = !windows.empty() && KeyOnScreen(windows.back(), "Return") && boxes(2);
        }
        for (unsigned long window : WindowsOnScreen()) KillClientOnScreen(window);
        setup.join();
        EXPECT_TRUE(shown) << "the resume question was not shown";
        return run;
    }

    std::vector<std::string> services_;
    std::string display_;
};

TEST_P(StoppedByARunTest, WhatRanRunsAfterTheNextRunAndNothingElseIsStarted) {
    const PairRow& row = GetParam();
    if (row.meanwhile == Meanwhile::DisplayLostAt2603) {
        std::string why;
        display_ = StartXvfb(why);
        if (display_.empty()) GTEST_SKIP() << why;
    }
    const bool defaultStart = row.meanwhile == Meanwhile::KilledBeforeItsCopyAtTheDefaultStart;
    const bool restarted =
        row.meanwhile == Meanwhile::RestartedTheComputer || row.meanwhile == Meanwhile::CutOffThenRestarted ||
        row.meanwhile == Meanwhile::CutOffThenRestartedAndDisabled ||
        row.meanwhile == Meanwhile::ResumedAfterARestart || row.meanwhile == Meanwhile::EarlierRecordAfterARestart;
    Prepare(defaultStart ? 0.01 : 0.001);
    Companion(row.stopped, restarted ? "auto" : "demand");
    if (restarted) return RestartThenAdministratorsStop(row.stopped, row.meanwhile);
    if (row.meanwhile == Meanwhile::CancelledWithAStopHeld) return CancelledWizardWithAServiceNotGivenBack();
    if (defaultStart) {
        for (const std::string& service : services_)
            ASSERT_EQ(MachineVerb({"service", "set", service, "--delay", "2000"}).exitCode, 0);
    }
    // KELO's stop is held through the first run: it outlasts net's wait.
    if (row.meanwhile == Meanwhile::StopOutlastsNetsWait) {
        ASSERT_EQ(MachineVerb({"service", "set", kKeloService, "--hold", "yes"}).exitCode, 0);
    }
    const bool heldStarting = row.meanwhile == Meanwhile::HeldStarting;
    const bool resume = row.meanwhile != Meanwhile::KilledBeforeTheFirstRestorePoint &&
                        row.meanwhile != Meanwhile::AdministratorsStopUnderWay && !defaultStart && !heldStarting;
    Settings({}, resume ? kResume : "");
    if (row.meanwhile == Meanwhile::AdministratorsStopUnderWay) {
        const std::string service = AdministratorsService();
        ASSERT_EQ(MachineVerb({"service", "set", service, "--hold", "yes"}).exitCode, 0);
        ASSERT_EQ(MachineVerb({"service", "stop", service, "--yes"}).exitCode, 0);
    }
    // Each service is starting, and its start is held until the first run has ended.
    if (heldStarting) {
        for (const std::string& service : services_) {
            ASSERT_EQ(MachineVerb({"service", "add", service, "--state", "stopped"}).exitCode, 0);
            ASSERT_EQ(MachineVerb({"service", "set", service, "--hold", "yes"}).exitCode, 0);
            const RunResult start = MachineVerb({"service", "start", service});
            ASSERT_EQ(start.exitCode, 0) << start.err;
            ASSERT_EQ(State(service), "start-pending");
        }
    }
    std::map<std::string, bool> ranBefore;
    for (const std::string& service : services_) ranBefore[service] = Started(State(service));
    SkipJournal();

    // The first run.
    const char* killAt = nullptr;
    switch (row.meanwhile) {
    case Meanwhile::KilledBeforeTheFirstRestorePoint: killAt = "Action start InstallDriversAndPrinters."; break;
    case Meanwhile::KilledAfterTheStopsByName:
    case Meanwhile::DiscardedWithoutRestoreMode:
    case Meanwhile::DamagedRestoreData:
    case Meanwhile::EarlierFormDiscarded:
    case Meanwhile::StopOutlastsNetsWait: killAt = "add printer \"Ordal LP 1200 PCL6 (Lab)\""; break;
    case Meanwhile::KilledInItsFinish: killAt = "Action start FinishSilent."; break;
    case Meanwhile::KilledBeforeItsCopyAtTheDefaultStart: killAt = "Action start CheckAndCopyDriverFiles."; break;
    default: break;
    }
    if (row.meanwhile == Meanwhile::DisplayLostAt2603) {
        const RunResult killed = KilledWizard(row.stopped);
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err << Trace();
    } else if (killAt != nullptr) {
        const RunResult killed = RunSetup(killAt);
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err << Trace();
    } else if (heldStarting) {
        // A service still starting when the run's wait for it runs out cannot
        // take the stop: the trace log names it, and the run goes on. No stop
        // is asked of it (by name: no "net stop"), so none is waited for.
        ASSERT_EQ(RunSetup().exitCode, 1);
        const std::string trace = Trace();
        EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
        for (const std::string& service : services_) {
            EXPECT_NE(trace.find(" " + service + " is still starting after the run waited 15 seconds for it: it is "
                                 "not stopped, and the installation goes on with it starting."),
                      std::string::npos)
                << service << "\n" << trace;
            for (const auto& e : Journal())
                EXPECT_FALSE(e.kind == "process" && e.text.find("net stop \"" + service + "\"") != std::string::npos)
                    << e.text;
        }
        for (const std::string& service : services_)
            ASSERT_EQ(MachineVerb({"service", "set", service, "--hold", "no"}).exitCode, 0);
    } else {
        // A stop another party sent is not the run's: the run neither starts
        // the service nor names it as one it did not give back.
        ASSERT_EQ(RunSetup().exitCode, 1);
        const std::string trace = Trace();
        EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
        EXPECT_EQ(Reports(), std::vector<std::string>{"wParam=2 lParam=0"}) << trace;
        EXPECT_EQ(trace.find(AdministratorsService() + ", which this installation stopped"), std::string::npos) << trace;
        ASSERT_EQ(MachineVerb({"service", "set", AdministratorsService(), "--hold", "no"}).exitCode, 0);
    }
    EXPECT_EQ(fs::exists(M().Linux(kRestoreList)), row.meanwhile != Meanwhile::KilledBeforeTheFirstRestorePoint &&
                                                        row.meanwhile != Meanwhile::AdministratorsStopUnderWay &&
                                                        !defaultStart && !heldStarting)
        << "the restore data";
    // The restore data alone keep the stop, as an earlier version kept it.
    if (row.meanwhile == Meanwhile::EarlierFormDiscarded) {
        ASSERT_TRUE(fs::remove(M().Linux(kStoppedServices)));
        EXPECT_NE(ReadUtf16File(M().Linux(kRestoreList)).find("FennixAgent=1"), std::string::npos);
    }
    if (row.meanwhile == Meanwhile::StopOutlastsNetsWait) {
        // Net gave up waiting on KELO's stop, which went on: the stop is the
        // run's all the same. It ends before the next run.
        size_t gaveUp = 0;
        for (const auto& e : Journal())
            gaveUp += e.kind == "process" && e.text.find("net stop \"Ordal Kelo Service\" /Y") != std::string::npos &&
                      e.text.find("net exit=2") != std::string::npos;
        EXPECT_EQ(gaveUp, 1u);
        ASSERT_EQ(MachineVerb({"service", "set", kKeloService, "--hold", "no"}).exitCode, 0);
    }
    const std::int64_t nextRun = JournalNow();

    // The next run.
    if (row.meanwhile == Meanwhile::DiscardedWithoutRestoreMode || row.meanwhile == Meanwhile::EarlierFormDiscarded)
        Settings({});
    if (row.meanwhile == Meanwhile::DamagedRestoreData) {
        std::string bytes = ReadFile(M().Linux(kRestoreList));
        bytes[bytes.size() / 2] ^= 0x20;
        WriteFile(M().Linux(kRestoreList), bytes);
    }
    if (row.meanwhile == Meanwhile::DisplayLostAt2603) {
        const RunResult next = WizardLosingItsDisplayAtTheResumeQuestion(row.stopped);
        EXPECT_EQ(next.exitCode, 1) << next.err;
        // Nobody answered: the earlier run's restore data stay, and no line
        // says that a person chose.
        const std::string trace = Trace();
        EXPECT_NE(trace.find("Nobody answered whether to resume the earlier run"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("chose"), std::string::npos) << trace;
        EXPECT_TRUE(fs::exists(M().Linux(kRestoreList)));
        bool unanswered = false;
        for (const auto& e : Journal())
            unanswered |= e.kind == "messagebox" && e.text.find("An earlier installation was interrupted") !=
                                                        std::string::npos &&
                          e.text.find("answer=0 (none)") != std::string::npos;
        EXPECT_TRUE(unanswered) << trace;
    } else if (defaultStart) {
        // The killed run's stop has ended (two virtual seconds).
        for (int look = 0; look < 1000 && State(services_.front()) != "stopped"; ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(State(services_.front()), "stopped");
        EXPECT_EQ(RunHoldingUntilTheSpoolerChanges(services_.front()).exitCode, 1);
    } else {
        EXPECT_EQ(RunSetup().exitCode, 1);
    }

    // What ran before the first run runs; each start the runs made is of a
    // service they had stopped.
    const std::string trace = Trace();
    // The discarded data's stop is given back, with its line.
    if (row.meanwhile == Meanwhile::EarlierFormDiscarded) {
        EXPECT_NE(trace.find("The restore data of the earlier run say that it stopped the printer-buddy agent service "
                             "VODivaZA: this run starts it again as it ends."),
                  std::string::npos)
            << trace;
    }
    if (defaultStart) {
        // The next run stops the service as well: it takes the earlier run's
        // stop over, and the service is stopped at every change of the
        // spooler the next run makes; its finish starts it.
        const std::string service = services_.front();
        EXPECT_NE(trace.find(", which an earlier run of Setup stopped, is left stopped: this run stops it as well, and "
                             "starts it again as it ends."),
                  std::string::npos)
            << trace;
        std::string last;
        size_t changes = 0;
        for (const auto& e : Journal()) {
            if (e.kind == "service" && (e.text == "stop " + service || e.text == "start " + service)) last = e.text;
            if (e.id <= nextRun || e.kind != "spooler") continue;
            ++changes;
            EXPECT_EQ(last, "stop " + service) << e.text << "\n" << trace;
        }
        EXPECT_GT(changes, 0u);
        EXPECT_EQ(last, "start " + service) << trace;
        EXPECT_FALSE(fs::exists(M().Linux(kStoppedServices)));
    }
    for (const std::string& service : services_) {
        SCOPED_TRACE(service);
        if (ranBefore[service]) {
            EXPECT_TRUE(Started(State(service))) << State(service) << "\n" << trace;
        } else {
            EXPECT_FALSE(Started(State(service))) << State(service) << "\n" << trace;
        }
    }
    std::set<std::string> stoppedByTheRuns;
    for (const auto& e : Journal()) {
        if (e.kind != "service") continue;
        if (e.text.rfind("stop ", 0) == 0) stoppedByTheRuns.insert(e.text.substr(5));
        if (e.text.rfind("start ", 0) == 0) {
            EXPECT_TRUE(stoppedByTheRuns.count(e.text.substr(6)) != 0) << e.text << "\n" << trace;
        }
    }
}

// Every pair in the plain build; the ways added later meet only the
// companions named for them. In the sanitizer build, where a run of Setup
// costs five to ten times as much, each way a run ends once, with the
// companions taking turns, so that every way and every companion is met.
std::vector<PairRow> EveryPair() {
    std::vector<PairRow> rows;
    constexpr int kCompanions = 4;
    for (int stopped = 0; stopped < kCompanions; ++stopped)
        for (int meanwhile = 0; meanwhile <= static_cast<int>(Meanwhile::DisplayLostAt2603); ++meanwhile) {
#ifdef SANITIZED_BUILD
            if (meanwhile % kCompanions != stopped) continue;
#endif
            rows.push_back({static_cast<Stopped>(stopped), static_cast<Meanwhile>(meanwhile)});
        }
    const std::vector<PairRow> later = {
        {Stopped::Agent, Meanwhile::KilledBeforeItsCopyAtTheDefaultStart},
        {Stopped::Agent, Meanwhile::RestartedTheComputer},
        {Stopped::Agent, Meanwhile::CancelledWithAStopHeld},
        {Stopped::KeloAndLindqoByName, Meanwhile::StopOutlastsNetsWait},
        {Stopped::Agent, Meanwhile::CutOffThenRestarted},
        {Stopped::Agent, Meanwhile::CutOffThenRestartedAndDisabled},
        {Stopped::Agent, Meanwhile::EarlierFormDiscarded},
        {Stopped::Agent, Meanwhile::HeldStarting},
        {Stopped::KeloAndLindqoByName, Meanwhile::HeldStarting},
        {Stopped::DependantOfTheSpooler, Meanwhile::ResumedAfterARestart},
#ifndef SANITIZED_BUILD
        {Stopped::OutputManager, Meanwhile::KilledBeforeItsCopyAtTheDefaultStart},
        {Stopped::OutputManager, Meanwhile::RestartedTheComputer},
        {Stopped::OutputManager, Meanwhile::CutOffThenRestartedAndDisabled},
        {Stopped::Agent, Meanwhile::ResumedAfterARestart},
        {Stopped::Agent, Meanwhile::EarlierRecordAfterARestart},
        {Stopped::OutputManager, Meanwhile::HeldStarting},
#endif
    };
    rows.insert(rows.end(), later.begin(), later.end());
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Pairs, StoppedByARunTest, ::testing::ValuesIn(EveryPair()),
                         [](const ::testing::TestParamInfo<PairRow>& info) { return NameOf(info.param); });

}  // namespace companion_finish_e2e_test
