// A silent installation whose settings ask to resume ([Restore Info]
// RestoreMode=Yes), killed (SIGKILL) inside each of its ten steps or cut off
// by a restart, or at any change it makes to the machine (a sample of them,
// half-way through writes included), then run again on the same machine with
// the same settings: the real Setup from the medium on a fresh machine per
// row. The second run starts (the killed run's mutexes are free), state.db is
// whole, and the next run leaves the machine as one clean run leaves it,
// whatever the killed run had made. Also: a run that fails after its printers
// exist, damaged restore data, restore data without a seal, printers of
// the earlier run's names that are not its own, and a run killed between a
// copy for the restart and the move that puts it in place.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/registry/pending.h"
#include "host/machine/ini.h"
#include "host/spooler/winspool.h"
#include "records/install_info_ini.h"
#include "records/printer_object_list.h"
#include "tests/support/kill_sample.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"
#include "tests/support/version_medium.h"

namespace kill_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kTrace = "C:\\setup.log";
constexpr const char* kSettings = "C:\\Silent.ini";
constexpr const char* kRestoreFolder = "C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\";
constexpr const char* kResume = "[Restore Info]\r\nRestoreMode=Yes\r\n";

// Every file and folder under `root` (relative, sorted), with its size.
std::string Tree(const fs::path& root) {
    std::vector<std::string> entries;
    std::error_code ec;
    if (!fs::exists(root, ec)) return "(none)\n";
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string line = fs::relative(it->path(), root).string();
        if (it->is_regular_file()) line += " " + std::to_string(it->file_size());
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto& e : entries) out += e + "\n";
    return out;
}

// Times and other values that differ between any two runs.
std::string WithoutTimes(std::string text) {
    static const std::regex stamps(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d(\.\d+)?)");
    return std::regex_replace(text, stamps, "<time>");
}

// What one clean run leaves (Snapshot() with the listings, and without them
// in `registryView`) and the number of changes it makes to the machine.
struct CleanRun {
    long long changes = 0;
    std::string snapshot;
    std::string registryView;
};

class KillE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Prepare();
    }
    // The medium, the settings and the integrating installer on the machine.
    void Prepare() {
        PlaceMedium(M());
        Settings(true);
        Integrator();
    }
    // The integrating installer's window the runs report to.
    void Integrator() {
        const RunResult window = MachineVerb({"window", "add", "IntegratorClass", "Integrator"});
        window_ = window.out.substr(0, window.out.find_first_of("\r\n"));
    }
    // A restart, which ends every program: the integrating installer starts again.
    void Restart() {
        ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
        Integrator();
    }
    // The sample settings, asking to resume an interrupted run or not.
    void Settings(bool resume) {
        WriteFile(M().Linux(kSettings), ReadFile(M().Folder() / "medium" / "Silent.ini") + (resume ? kResume : ""));
    }
    // A silent run reporting to an integrating installer's window; with
    // `killAt`, the run kills itself just after writing a trace line or
    // journal entry that holds that text.
    RunResult RunSetup(const std::string& killAt = "", long long killAtChange = 0) {
        std::map<std::string, std::string> env;
        if (!killAt.empty()) env["HOST_KILL_AT"] = killAt;
        if (killAtChange > 0) env["HOST_KILL_AT_CHANGE"] = std::to_string(killAtChange);
        std::vector<std::string> argv{((medium_.empty() ? M().Folder() / "medium" : medium_) / "Setup.exe").string(), "/S",
                                      "/CONFIG", kSettings,
                                      "/W", window_, "/LOG", kTrace};
        argv.insert(argv.end(), moreArgs_.begin(), moreArgs_.end());
        return testsupport::Run(argv, env);
    }
    // A run killed at `killAt`, inside the step it names.
    void Kill(const std::string& step, const std::string& killAt) {
        const RunResult killed = RunSetup(killAt);
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err << Trace();
        const std::string trace = Trace();
        EXPECT_NE(trace.find("Action start " + step + "."), std::string::npos) << trace;
        EXPECT_EQ(trace.find("Action ended " + step + "."), std::string::npos) << trace;
    }
    // A whole run: the error number it reports ("0" for success).
    std::string Complete() {
        const RunResult run = RunSetup();
        EXPECT_EQ(run.exitCode, 1) << run.err;
        return LastIntegratorReport();
    }
    std::string Trace() { return ReadUtf16File(M().Linux(kTrace)); }
    fs::path Restore(const std::string& name) { return M().Linux(kRestoreFolder + name); }
    // Whether the run killed last had done its job (written Status 1000): its
    // restore data say so, or are gone in its finish. Such a run is not
    // resumed; the next run finds its printers as any second run does.
    bool JobDone();
    // What a clean run leaves that a user or the next installer sees. The
    // spooler's printers, drivers, ports and monitors are its registry keys;
    // `listings` adds them as the `machine` tool lists them, and the firewall.
    // The `machine` commands run in this process, unless `read` says otherwise.
    using Reader = RunResult (*)(const std::vector<std::string>&);
    std::string Snapshot(bool listings = true, Reader read = MachineVerb) {
        std::string out;
        if (listings) {
            for (const char* verb : {"printers", "drivers", "ports", "monitors"})
                out += std::string("## ") + verb + "\n" + read({verb}).out;
            out += "## firewall\n" + read({"firewall", "list"}).out;
        }
        out += "## default printer\n" +
               read({"reg", "query", "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Device"}).out;
        for (const char* key : {"HKLM\\SOFTWARE\\Ordal", "HKLM\\System\\CurrentControlSet\\Control\\Print"})
            out += std::string("## ") + key + "\n" + read({"reg", "export", key}).out;
        for (const char* folder : {"C:\\Program Files\\Ordal", "C:\\Windows\\system32\\spool\\drivers",
                                   "C:\\Windows\\INF", "C:\\Windows\\Temp", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"})
            out += std::string("## ") + folder + "\n" + Tree(M().Linux(folder));
        // The files the next restart deletes or moves.
        out += "## pending\n" +
               read({"reg", "query", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations"})
                   .out;
        return WithoutTimes(out);
    }
    // What a completed run leaves as a user sees it: each printer once, on its
    // port, the first the default; the uninstaller registered; no restore
    // data and no work folder. (The kill table compares the whole machine.)
    void ExpectCompleted() {
        const std::string printers = MachineVerb({"printers"}).out;
        EXPECT_EQ(LinesWith(printers, "driver=").size(), 2u) << printers;
        EXPECT_EQ(LinesWith(printers, "Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=OFFICE_PORT\tdefault").size(), 1u)
            << printers;
        EXPECT_EQ(LinesWith(printers, "Ordal LP 1200 PCL6 (Lab)\tdriver=Ordal LP 1200 PCL6\tport=LAB_PORT\t").size(), 1u)
            << printers;
        const std::string uninstaller = MachineVerb({"reg", "export", "HKLM\\SOFTWARE\\Ordal\\PrnUninst\\ORDAL_PCL6"}).out;
        EXPECT_NE(uninstaller.find("\"exePath\""), std::string::npos) << uninstaller;
        EXPECT_FALSE(fs::exists(Restore("RST_LIST.ini")));
        EXPECT_FALSE(fs::exists(M().Linux("C:\\Program Files\\Ordal\\InstTemp")));
    }
    // What one clean run leaves: made on a machine of its own once per build
    // and environment (KeptReference), so that every test compares with the
    // same run, whatever ran before it. Nothing when the clean run failed.
    std::optional<CleanRun> Clean() {
        const std::optional<std::string> kept = KeptReference("kill-clean-run", [this] {
            std::unique_ptr<TempMachine> own = std::move(machine_);
            const std::string ownWindow = window_;
            machine_ = std::make_unique<TempMachine>();
            std::optional<std::string> made;
            Prepare();
            const RunResult run = RunSetup("", kNoKill);
            std::smatch changes;
            if (run.exitCode == 1 && LastIntegratorReport() == "0" &&
                std::regex_search(run.err, changes, std::regex(R"(host: (\d+) changes)"))) {
                const std::string snapshot = Snapshot();
                made = changes[1].str() + "\n" + std::to_string(snapshot.size()) + "\n" + snapshot + Snapshot(false);
            } else {
                ADD_FAILURE() << "the clean run failed (" << run.exitCode << "): " << run.err << Trace();
            }
            own->Use();
            machine_ = std::move(own);
            window_ = ownWindow;
            return made;
        });
        if (!kept) return std::nullopt;
        std::istringstream in(*kept);
        CleanRun clean;
        size_t length = 0;
        in >> clean.changes >> length;
        in.ignore(1);
        clean.snapshot.resize(length);
        in.read(clean.snapshot.data(), static_cast<std::streamsize>(length));
        clean.registryView.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return clean;
    }
    // A break point past every change: the run counts them and is not killed.
    static constexpr long long kNoKill = 1000000000LL;

    std::string window_;
    std::vector<std::string> moreArgs_;  // after the switches every run has
    fs::path medium_;                    // the medium the runs start from ("": the sample's)
};

// The integrity check of the machine's state.db: "ok", or what is wrong.
std::string IntegrityCheck(const fs::path& db) {
    sqlite3* handle = nullptr;
    std::string result;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        result = "cannot open";
    } else {
        sqlite3_exec(
            handle, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                return 0;
            },
            &result, nullptr);
    }
    sqlite3_close(handle);
    return result;
}

// The lines of `a` missing from `b` ("-") and of `b` missing from `a` ("+").
std::string LineDiff(const std::string& a, const std::string& b) {
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto left = lines(a), right = lines(b);
    std::vector<std::string> gone, added;
    std::set_difference(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(gone));
    std::set_difference(right.begin(), right.end(), left.begin(), left.end(), std::back_inserter(added));
    std::string out;
    for (const auto& line : gone) out += "- " + line + "\n";
    for (const auto& line : added) out += "+ " + line + "\n";
    return out;
}

// The Status RST_LIST.ini says, -1 without one.
int ListStatus(const fs::path& list) {
    if (!fs::exists(list)) return -1;
    std::smatch status;
    const std::string text = ReadUtf16File(list);
    return std::regex_search(text, status, std::regex(R"((^|\n)Status=(\d+))")) ? std::stoi(status[2].str()) : -1;
}

bool KillE2eTest::JobDone() {
    const int status = ListStatus(Restore("RST_LIST.ini"));
    return status == 1000 || (status < 0 && Trace().find("Action start FinishSilent.") != std::string::npos);
}

struct KillRow {
    const char* step;
    const char* killAt;     // a trace line or journal entry inside the step
    bool restart;           // the machine restarts before the next run
    bool jobDone = false;   // the killed run had written Status 1000: it is not resumed
};

void PrintTo(const KillRow& row, std::ostream* out) {
    *out << row.step << " at \"" << row.killAt << "\"" << (row.restart ? ", then a restart" : "");
}

constexpr const char* kPrinters[] = {"Ordal LP 1200 PCL6\tdriver=", "Ordal LP 1200 PCL6 (Lab)\tdriver="};
constexpr const char* kNameTaken =
    "*** ERROR : A printer, connection or share with this name already exists on this computer. Enter another "
    "name. (printer Ordal LP 1200 PCL6)";
constexpr const char* kDamaged = "The data kept to resume the earlier installation are damaged or cannot be read.";
constexpr const char* kNotRestored = "Some printers of the earlier installation could not be restored.";

class KillAtStepTest : public KillE2eTest, public ::testing::WithParamInterface<KillRow> {};

// Whatever the killed run had made, no person deletes anything: the next run
// with the same settings completes it. A run that had done its job (Status
// 1000) is not resumed: the next run completes its finish and then finds the
// printers taken, as any second run does.
TEST_P(KillAtStepTest, TheNextRunCompletesTheKilledOne) {
    const KillRow& row = GetParam();
    const std::optional<CleanRun> clean = Clean();
    ASSERT_TRUE(clean);
    Kill(row.step, row.killAt);
    EXPECT_EQ(IntegrityCheck(M().Folder() / "state.db"), "ok");
    if (row.restart) Restart();

    // The next run starts (the killed run's mutexes are free) and ends as one clean run.
    EXPECT_EQ(Complete(), row.jobDone ? "44" : "0") << Trace();
    const std::string trace = Trace();
    EXPECT_NE(trace.find(row.jobDone ? kNameTaken : "Setup completed successfully."), std::string::npos) << trace;
    if (row.jobDone) {
        EXPECT_EQ(trace.find("resumes"), std::string::npos) << trace;
    }
    EXPECT_EQ(trace.find("were discarded"), std::string::npos) << trace;
    EXPECT_EQ(LineDiff(clean->snapshot, Snapshot()), "");
    EXPECT_EQ(IntegrityCheck(M().Folder() / "state.db"), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, KillAtStepTest,
    ::testing::Values(KillRow{"StartupChecksSilent", "Action start StartupChecksSilent.", false},
                      // Between the two ports.
                      KillRow{"ReadSettingsAndPrepare", "add port \"LAB_PORT\"", false},
                      KillRow{"ResolveSourcePaths", "Action start ResolveSourcePaths.", false},
                      KillRow{"CheckAndCopyDriverFiles", "Copying the driver files...", false},
                      KillRow{"ActionNoOp", "Action start ActionNoOp.", true},
                      // The restore data saved, no printer made yet.
                      KillRow{"InstallDriversAndPrinters", "Installing the printer drivers and printers...", false},
                      // The spooler's calls: the first printer made, not yet set up; then set up.
                      KillRow{"InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6\" ", false},
                      KillRow{"InstallDriversAndPrinters", "set printer \"Ordal LP 1200 PCL6\"", true},
                      // The second printer made, the first finished.
                      KillRow{"InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6 (Lab)\"", false},
                      KillRow{"SaveColorFolderAndCleanup", "Action start SaveColorFolderAndCleanup.", false},
                      KillRow{"RegisterCompanionVersion", "Action start RegisterCompanionVersion.", true},
                      KillRow{"InstallUninstallerStep", "Action start InstallUninstallerStep.", false},
                      // Restore point 1000 written: the finish is left.
                      KillRow{"AddRpcFirewallException", "Action start FinishSilent.", false, true},
                      KillRow{"AddRpcFirewallException", "Action start FinishSilent.", true, true}),
    [](const ::testing::TestParamInfo<KillRow>& info) {
        return std::to_string(info.index + 1) + "_" + info.param.step + (info.param.restart ? "_Restart" : "");
    });

// The kill at any change the run makes to the machine: a file made, emptied,
// written (also half-way through a write), moved or removed, a registry or
// other state.db commit. The changes of a clean run are cut into 200 equal
// stretches; each takes one change, drawn with a fixed seed. Each row of the
// table kills runs at five of them, one every 40 stretches, each on a copy
// of the machine its SetUp() prepared (the sanitizer build runs a few rows).
// A restore file, an OEM INF copy, a staged or spooler driver file cut
// short, a restart entry asked for twice or an uninstaller registered in part
// shows here as a machine that differs from a clean run's, or as a next run
// that cannot finish.
class KillAtChangeTest : public KillE2eTest, public ::testing::WithParamInterface<int> {};

constexpr int kChangeSamples = 200;
constexpr int kChangeRows = 40;

TEST_P(KillAtChangeTest, TheNextRunCompletesTheKilledOne) {
    const std::optional<CleanRun> clean = Clean();
    ASSERT_TRUE(clean);
    ASSERT_GT(clean->changes, kChangeSamples);
    const std::vector<long long> points =
        RowOfSamples(SampledChanges(clean->changes, kChangeSamples), GetParam(), kChangeRows);
    const std::unique_ptr<TempMachine> prepared = std::move(machine_);
    for (const long long at : points) {
        SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(clean->changes));
        machine_ = TempMachine::Copy(*prepared);
        const RunResult killed = RunSetup("", at);
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err;
        EXPECT_EQ(IntegrityCheck(M().Folder() / "state.db"), "ok");
        const bool finished = JobDone();

        EXPECT_EQ(Complete(), finished ? "44" : "0") << Trace();
        EXPECT_EQ(Trace().find("were discarded"), std::string::npos) << Trace();
        EXPECT_EQ(LineDiff(clean->registryView, Snapshot(false)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sample, KillAtChangeTest, ::testing::Range(0, RowsRun(kChangeRows, 3)),
                         [](const ::testing::TestParamInfo<int>& info) { return RowName(info.param, kChangeRows); });

// The kills of the sample install and of an update of it (SelectJob 3: both
// printers removed and made again with their settings), where an integrating
// installer holds the shared printer list across the runs (/V MEMFILENAME=,
// the list made with its empty header and kept open), as only a list of the
// run's own dies with it. The list then keeps what the run cut off recorded
// in it: the next run must neither record the printers it finds again nor
// take the cut-off run's records for those it resumes. Each row kills runs
// at five changes drawn from 20 equal stretches of a whole run's (one every
// four stretches from the row's own), each on a copy of the machine, and the
// next run leaves the machine as a whole run does (the sanitizer build runs
// the first row of each, at two of its changes).
enum class HeldRun { Install, Update };

struct HeldListRow {
    HeldRun run;
    int row;
};

void PrintTo(const HeldListRow& row, std::ostream* out) {
    *out << (row.run == HeldRun::Install ? "install" : "update") << " row " << row.row;
}

constexpr int kHeldSamples = 20;
constexpr int kHeldRows = 4;

class HeldListKillTest : public KillE2eTest, public ::testing::WithParamInterface<HeldListRow> {
protected:
    void SetUp() override {
        KillE2eTest::SetUp();
        if (GetParam().run == HeldRun::Update) {
            // The sample installed first, with a list of its own.
            ASSERT_EQ(Complete(), "0") << Trace();
            WriteFile(M().Linux(kSettings), ReadFile(M().Folder() / "medium" / "Silent.ini") +
                                                "[SelectJob]\r\nSelectJob=3\r\n" + kResume);
        }
        moreArgs_ = {"/V", "MEMFILENAME=IU"};
    }
    void TearDown() override {
        Release();
        KillE2eTest::TearDown();
    }
    // The integrating installer makes the list and keeps it open.
    void Hold() {
        list_ = std::make_unique<CPrinterObjectListEx>();
        list_->SetServices(&listServices_);
        ASSERT_EQ(list_->OpenPrinterObjectList(), 0u);
        ASSERT_NE(list_->GetView(), nullptr);
    }
    void Release() {
        if (list_) list_->ClosePrinterObjectList();
        list_.reset();
    }
    // A whole run with the list held: its number of changes and the
    // machine it leaves (Snapshot(false)), once per build and environment.
    std::optional<std::pair<long long, std::string>> Whole() {
        const std::string name =
            std::string("held-list-") + (GetParam().run == HeldRun::Install ? "install" : "update");
        const std::optional<std::string> kept = KeptReference(name, [this] {
            std::unique_ptr<TempMachine> own = std::move(machine_);
            const std::string ownWindow = window_;
            std::optional<std::string> made;
            SetUp();
            if (!HasFatalFailure()) Hold();
            if (!HasFatalFailure()) {
                const RunResult run = RunSetup("", kNoKill);
                std::smatch changes;
                if (run.exitCode == 1 && LastIntegratorReport() == "0" &&
                    std::regex_search(run.err, changes, std::regex(R"(host: (\d+) changes)")))
                    made = changes[1].str() + "\n" + Snapshot(false);
                else
                    ADD_FAILURE() << "the whole run failed (" << run.exitCode << "): " << run.err << Trace();
            }
            Release();
            own->Use();
            machine_ = std::move(own);
            window_ = ownWindow;
            return made;
        });
        if (!kept) return std::nullopt;
        const size_t line = kept->find('\n');
        return std::make_pair(std::stoll(kept->substr(0, line)), kept->substr(line + 1));
    }

    MappingListServices listServices_{u"IU"};
    std::unique_ptr<CPrinterObjectListEx> list_;
};

TEST_P(HeldListKillTest, TheNextRunCompletesTheKilledOne) {
    const auto whole = Whole();
    ASSERT_TRUE(whole);
    const auto& [changes, snapshot] = *whole;
    ASSERT_GT(changes, kHeldSamples);
    std::vector<long long> points = RowOfSamples(SampledChanges(changes, kHeldSamples), GetParam().row, kHeldRows);
    // The sanitizer build, where a run costs five to ten times as much, kills at the row's first two.
    points.resize(static_cast<size_t>(RowsRun(static_cast<int>(points.size()), 2)));
    const std::unique_ptr<TempMachine> prepared = std::move(machine_);
    for (const long long at : points) {
        SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(changes));
        machine_ = TempMachine::Copy(*prepared);
        ASSERT_NO_FATAL_FAILURE(Hold());
        const RunResult killed = RunSetup("", at);
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err;
        // An update done again changes nothing.
        const bool finished = GetParam().run == HeldRun::Install && JobDone();

        EXPECT_EQ(Complete(), finished ? "44" : "0") << Trace();
        EXPECT_EQ(Trace().find("were discarded"), std::string::npos) << Trace();
        EXPECT_EQ(LineDiff(snapshot, Snapshot(false)), "");
        // The finish emptied the lists; the integrating installer's header stays.
        EXPECT_EQ(list_->GetInstallCount(), 0);
        EXPECT_EQ(list_->GetExistingCount(), 0);
        EXPECT_EQ(reinterpret_cast<const PrinterListHeader*>(list_->GetView())->ExistingCapacity, 350);
        Release();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sample, HeldListKillTest,
    ::testing::ValuesIn([] {
        std::vector<HeldListRow> rows;
        for (const HeldRun run : {HeldRun::Install, HeldRun::Update})
            for (int row = 0; row < RowsRun(kHeldRows, 1); ++row) rows.push_back({run, row});
        return rows;
    }()),
    [](const ::testing::TestParamInfo<HeldListRow>& info) {
        return std::string(info.param.run == HeldRun::Install ? "Install" : "Update") +
               RowName(info.param.row, kHeldRows);
    });

// Restore data without a seal line (kept by an earlier build, or written by
// another program in the same format) are judged by the loading's own checks:
// whole, they are resumed; cut short, or with a seal that is there and wrong,
// they are refused as damaged (error 6) and change nothing.
TEST_F(KillE2eTest, RestoreDataWithoutASealAreJudgedByTheirContent) {
    const std::optional<CleanRun> clean = Clean();
    ASSERT_TRUE(clean);
    Kill("RegisterCompanionVersion", "Action start RegisterCompanionVersion.");
    const fs::path list = Restore("RST_LIST.ini");
    const std::string sealed = ReadFile(list);
    const std::string sealKey = std::string("C\0h\0e\0c\0k\0s\0u\0m\0=\0", 18);
    const size_t seal = sealed.find(sealKey);
    ASSERT_NE(seal, std::string::npos);
    const std::string unsealed = sealed.substr(0, seal) + sealed.substr(sealed.find(std::string("\n\0", 2), seal) + 2);
    std::string wrong = sealed;
    wrong[seal + sealKey.size()] = wrong[seal + sealKey.size()] == '0' ? '1' : '0';
    const std::string printers = MachineVerb({"printers"}).out;
    struct Case {
        const char* what;
        std::string bytes;
    } refused[] = {{"a seal that is there and wrong", wrong},
                   {"without a seal, cut short", unsealed.substr(0, unsealed.size() / 2)}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        WriteFile(list, c.bytes);
        EXPECT_EQ(Complete(), "6");
        EXPECT_NE(Trace().find(kDamaged), std::string::npos) << Trace();
        EXPECT_EQ(MachineVerb({"printers"}).out, printers);
        EXPECT_EQ(ReadFile(list), c.bytes);
    }
    WriteFile(list, unsealed);
    EXPECT_EQ(Complete(), "0") << Trace();
    EXPECT_EQ(LineDiff(clean->snapshot, Snapshot()), "");
}

// The kill tables read the machine in the test process (MachineVerb): it
// answers what the `machine` tool prints, also where this process had read
// the machine before other processes changed it.
TEST_F(KillE2eTest, TheMachineReadInThisProcessIsWhatTheToolPrints) {
    const std::string fresh = Snapshot();
    EXPECT_EQ(fresh, Snapshot(true, MachineProgram));
    Kill("InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6 (Lab)\"");
    const std::string killed = Snapshot();
    EXPECT_NE(killed, fresh);
    EXPECT_EQ(killed, Snapshot(true, MachineProgram));
    EXPECT_EQ(Complete(), "0") << Trace();
    const std::string completed = Snapshot();
    EXPECT_NE(completed, killed);
    EXPECT_EQ(completed, Snapshot(true, MachineProgram));
}

// A resumed run cut off in its turn is resumed by the next.
TEST_F(KillE2eTest, AResumedRunCutOffIsResumedAgain) {
    Kill("InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6 (Lab)\"");
    Kill("InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6 (Lab)\"");
    EXPECT_NE(Trace().find("Action start StartupChecksSilent."), std::string::npos);
    EXPECT_EQ(Trace().find("Action start ReadSettingsAndPrepare."), std::string::npos) << Trace();  // resumed
    EXPECT_EQ(Complete(), "0") << Trace();
    ExpectCompleted();
}

// Without [Restore Info] RestoreMode=Yes nothing of the earlier run is resumed:
// its restore data go (the trace log says so), and its printers' names are
// taken, as for any printer already there.
TEST_F(KillE2eTest, WithoutResumeTheEarlierPrintersNamesAreTaken) {
    Kill("InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6 (Lab)\"");
    const std::string printers = MachineVerb({"printers"}).out;
    Settings(false);
    EXPECT_EQ(Complete(), "44");
    const std::string trace = Trace();
    EXPECT_NE(trace.find("The restore data of an earlier run were discarded: the silent settings do not ask to resume "
                         "it ([Restore Info] RestoreMode=Yes)."),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find(kNameTaken), std::string::npos) << trace;
    EXPECT_EQ(MachineVerb({"printers"}).out, printers);
    EXPECT_FALSE(fs::exists(Restore("RST_LIST.ini")));
}

// A run that fails after its printers exist keeps its restore data: the
// uninstaller's copy meets a full disk; once space is freed, the next run
// completes it.
TEST_F(KillE2eTest, AFullDiskDuringTheUninstallersCopyIsCompletedOnceSpaceIsFreed) {
    // What the run copies before its uninstaller, learnt from a run cut off there.
    constexpr long long kPlenty = 1000000000000LL;
    ASSERT_EQ(MachineTool({"disk", "fills-after", std::to_string(kPlenty)}).exitCode, 0);
    Kill("InstallUninstallerStep", "Action start InstallUninstallerStep.");
    const long long before =
        kPlenty - host::MachineIni::Load(M().Folder() / "machine.ini").GetInt("Disk", "FillsAfterBytes", kPlenty);
    ASSERT_GT(before, 0);
    machine_ = std::make_unique<TempMachine>();
    SetUp();

    ASSERT_EQ(MachineTool({"disk", "fills-after", std::to_string(before)}).exitCode, 0);
    EXPECT_EQ(Complete(), "30") << Trace();  // the disk is full
    std::string trace = Trace();
    EXPECT_NE(trace.find("Action start InstallUninstallerStep."), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Action ended InstallUninstallerStep. Return value 00000000."), std::string::npos) << trace;
    EXPECT_NE(trace.find("There is not enough space on the disk."), std::string::npos) << trace;
    EXPECT_NE(trace.find("Setup ended with a failure."), std::string::npos) << trace;
    for (const char* printer : kPrinters) EXPECT_EQ(LinesWith(MachineVerb({"printers"}).out, printer).size(), 1u);
    for (const char* file : {"RST_LIST.ini", "RST_PROP.dat"}) EXPECT_TRUE(fs::exists(Restore(file))) << file;

    ASSERT_EQ(MachineTool({"disk", "fills-after", std::to_string(kPlenty)}).exitCode, 0);
    EXPECT_EQ(Complete(), "0") << Trace();
    ExpectCompleted();
}

// The files a run keeps to be resumed, none of which a finished run leaves.
constexpr const char* kRestoreFiles[] = {"RST_LIST.ini", "RST_LIST.ini.work", "RST_LIST.ini.new", "RST_PROP.dat",
                                         "RST_PRN.dat"};
constexpr const char* kHeld = "The process cannot access the file because it is being used by another process.";

// Settings of a run that asks to resume and, for a run of its own, for one
// printer on LPT3:.
std::string ThirdFloorSettings() {
    return std::string("[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\n"
                       "Printer1=Third Floor,Ordal LP 1200 PCL6,LPT3:\r\n[Port Address]\r\nCreatePorts=0\r\n") +
           kResume;
}

// At the smallest budget at which the run succeeds, its last restore points
// meet the full disk: it still leaves none of its restore data, so that a
// later run that asks to resume makes its own printer rather than resume the
// finished one.
TEST_F(KillE2eTest, ARunThatSucceedsOnAFullDiskLeavesNothingToResume) {
    constexpr long long kPlenty = 1000000000000LL;
    auto used = [this] {
        return kPlenty - host::MachineIni::Load(M().Folder() / "machine.ini").GetInt("Disk", "FillsAfterBytes", kPlenty);
    };
    // Bounds learnt from a run cut off before its uninstaller's copy (which
    // must then fit whole) and from a whole run.
    ASSERT_EQ(MachineTool({"disk", "fills-after", std::to_string(kPlenty)}).exitCode, 0);
    Kill("InstallUninstallerStep", "Action start InstallUninstallerStep.");
    long long fails = used() - 1;
    machine_ = std::make_unique<TempMachine>();
    SetUp();
    ASSERT_EQ(MachineTool({"disk", "fills-after", std::to_string(kPlenty)}).exitCode, 0);
    ASSERT_EQ(Complete(), "0") << Trace();
    long long succeeds = used();
    for (const auto& file : fs::directory_iterator(M().Linux("C:\\Program Files\\Ordal\\PrnUninstall\\ORDAL_PCL6")))
        fails += static_cast<long long>(file.file_size());
    ASSERT_LT(fails, succeeds);
    auto runWith = [this](long long budget) {
        machine_ = std::make_unique<TempMachine>();
        SetUp();
        EXPECT_EQ(MachineTool({"disk", "fills-after", std::to_string(budget)}).exitCode, 0);
        return Complete();
    };
    // The lowest budget that can do is tried first: the uninstaller's files
    // are the last copies the run needs, so it is the smallest when the
    // restore points are the only copies after them.
    long long last = -1;  // the budget of the machine in use
    while (succeeds - fails > 1) {
        last = last < 0 ? fails + 1 : fails + (succeeds - fails) / 2;
        (runWith(last) == "0" ? succeeds : fails) = last;
    }
    SCOPED_TRACE("budget " + std::to_string(succeeds));
    if (last != succeeds) {
        ASSERT_EQ(runWith(succeeds), "0") << Trace();
    }
    std::string trace = Trace();
    EXPECT_NE(trace.find("There is not enough space on the disk."), std::string::npos) << trace;
    EXPECT_NE(trace.find("Setup completed successfully."), std::string::npos) << trace;
    for (const char* file : kRestoreFiles) EXPECT_FALSE(fs::exists(Restore(file))) << file;

    ASSERT_EQ(MachineTool({"disk", "fills-after", std::to_string(kPlenty)}).exitCode, 0);
    WriteFile(M().Linux(kSettings), ThirdFloorSettings());
    EXPECT_EQ(Complete(), "0") << Trace();
    trace = Trace();
    EXPECT_EQ(trace.find("resumes"), std::string::npos) << trace;
    EXPECT_EQ(LinesWith(MachineVerb({"printers"}).out, "Third Floor\tdriver=Ordal LP 1200 PCL6\tport=LPT3:").size(), 1u)
        << MachineVerb({"printers"}).out;
    for (const char* file : kRestoreFiles) EXPECT_FALSE(fs::exists(Restore(file))) << file;
}

// An update that failed keeps its restore data; the run that resumes it, with
// the working copy of its install information held by another program,
// completes it and removes the install information, but cannot remove the
// held copy: it does not end in plain success, and says what is left and
// why. A later run that asks to resume has nothing to resume: the printer an
// administrator deleted since stays deleted; while the copy is held, the run
// cannot keep its own restore data and stops before it changes anything,
// naming the copy; once it is released, the printer its settings ask for is
// made.
TEST_F(KillE2eTest, AResumedRunWithAHeldRestoreFileLeavesNoFinishedRunToResume) {
    ASSERT_EQ(Complete(), "0") << Trace();
    WriteFile(M().Linux(kSettings),
              ReadFile(M().Folder() / "medium" / "Silent.ini") + "[SelectJob]\r\nSelectJob=3\r\n" + kResume);
    ASSERT_EQ(MachineTool({"spooler", "inject", "add", "Ordal LP 1200 PCL6"}).exitCode, 0);
    ASSERT_EQ(Complete(), "60") << Trace();
    ASSERT_TRUE(fs::exists(Restore("RST_LIST.ini")));
    ASSERT_EQ(MachineTool({"spooler", "clear"}).exitCode, 0);
    const std::string work = std::string(kRestoreFolder) + "RST_LIST.ini.work";
    ASSERT_EQ(MachineTool({"lock", work}).exitCode, 0);

    EXPECT_EQ(Complete(), "14") << Trace();
    std::string trace = Trace();
    EXPECT_NE(trace.find("The run resumes the installation of an earlier run"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Setup completed, but restore data of the run are left: " + work + ": " + kHeld),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("Setup completed successfully."), std::string::npos) << trace;
    for (const char* printer : kPrinters) EXPECT_EQ(LinesWith(MachineVerb({"printers"}).out, printer).size(), 1u);
    EXPECT_FALSE(fs::exists(Restore("RST_LIST.ini")));

    ASSERT_EQ(MachineTool({"printer", "delete", "Ordal LP 1200 PCL6 (Lab)"}).exitCode, 0);
    WriteFile(M().Linux(kSettings), ThirdFloorSettings());
    const std::string before = MachineVerb({"printers"}).out;
    EXPECT_EQ(Complete(), "7") << Trace();
    trace = Trace();
    EXPECT_EQ(trace.find("resumes"), std::string::npos) << trace;
    EXPECT_NE(trace.find("The restore data could not be saved: " + work + ": " + kHeld), std::string::npos) << trace;
    EXPECT_EQ(MachineVerb({"printers"}).out, before);

    ASSERT_EQ(MachineTool({"unlock", work}).exitCode, 0);
    EXPECT_EQ(Complete(), "0") << Trace();
    EXPECT_EQ(Trace().find("resumes"), std::string::npos) << Trace();
    const std::string printers = MachineVerb({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "Ordal LP 1200 PCL6 (Lab)\t").size(), 0u) << printers;
    EXPECT_EQ(LinesWith(printers, "Third Floor\tdriver=Ordal LP 1200 PCL6\tport=LPT3:").size(), 1u) << printers;
    for (const char* file : kRestoreFiles) EXPECT_FALSE(fs::exists(Restore(file))) << file;
}

// A run that asks to resume resumes an unfinished earlier run, and says so:
// it completes that run's printers, and does not end in success without the
// printer its own settings ask for.
TEST_F(KillE2eTest, AResumeIsSaidAndIsNoSuccessWithoutThePrinterItsSettingsAskFor) {
    Kill("InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6 (Lab)\"");
    WriteFile(M().Linux(kSettings), ThirdFloorSettings());
    EXPECT_EQ(Complete(), "60") << Trace();
    const std::string trace = Trace();
    EXPECT_NE(trace.find("The run resumes the installation of an earlier run, which did not finish"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("*** ERROR : C:\\Silent.ini [Printer Info] Printer1: the printer \"Third Floor\" is not made"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Setup ended with a failure."), std::string::npos) << trace;
    for (const char* printer : kPrinters) EXPECT_EQ(LinesWith(MachineVerb({"printers"}).out, printer).size(), 1u);
    for (const char* file : kRestoreFiles) EXPECT_FALSE(fs::exists(Restore(file))) << file;
}

// A restore file held by another program: the lines about it name it and
// say so. Held install information is neither said to be discarded (it
// stays) nor taken for damaged data without its cause.
TEST_F(KillE2eTest, AHeldRestoreFileIsNamedWithItsCause) {
    Kill("RegisterCompanionVersion", "Action start RegisterCompanionVersion.");
    const std::string list = std::string(kRestoreFolder) + "RST_LIST.ini";
    struct Case {
        bool resume;
        const char* report;
        std::string line;  // the trace line that names the file
    } cases[] = {
        {true, "6", "The restore data file " + list + " cannot be read: " + kHeld},
        {false, "44", "The restore data of an earlier run could not be discarded: " + list + ": " + kHeld},
    };
    const std::unique_ptr<TempMachine> killed = std::move(machine_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resume ? "resumed" : "not resumed");
        machine_ = TempMachine::Copy(*killed);
        Settings(c.resume);
        ASSERT_EQ(MachineTool({"lock", list}).exitCode, 0);
        EXPECT_EQ(Complete(), c.report) << Trace();
        const std::string trace = Trace();
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        EXPECT_EQ(trace.find("were discarded"), std::string::npos) << trace;
    }
}

// Damaged restore data are refused (error 6), never taken for "nothing to
// resume", and the refusal changes nothing. (Every cut and bit flip of the
// file is a unit test of its seal.)
TEST_F(KillE2eTest, DamagedRestoreDataAreRefused) {
    Kill("RegisterCompanionVersion", "Action start RegisterCompanionVersion.");
    const fs::path list = Restore("RST_LIST.ini");
    const std::string good = ReadFile(list);
    ASSERT_GT(good.size(), 200u);
    const std::string printers = MachineVerb({"printers"}).out;
    auto flipped = [&](const std::u16string& text, size_t offset, int bit) {
        std::string units;
        for (char16_t c : text) units += std::string{static_cast<char>(c), '\0'};
        const size_t at = good.find(units);
        EXPECT_NE(at, std::string::npos) << host::U8(text);
        std::string bytes = good;
        if (at != std::string::npos) bytes[at + 2 * offset] = static_cast<char>(bytes[at + 2 * offset] ^ (1 << bit));
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"a bit of the Status flipped", flipped(u"Status=4", 7, 0)},  // "40" reads "50"
        {"a bit of a printer name flipped", flipped(u"(Lab)", 1, 5)},  // "(lab)"
        {"zeroed", std::string(good.size(), '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(list, c.bytes);
        EXPECT_EQ(Complete(), "6");
        const std::string trace = Trace();
        EXPECT_NE(trace.find(kDamaged), std::string::npos) << trace;
        EXPECT_NE(trace.find("Setup ended with a failure."), std::string::npos) << trace;
        EXPECT_EQ(MachineVerb({"printers"}).out, printers);
        EXPECT_EQ(ReadFile(list), c.bytes);  // kept as found
    }
}

// Whole restore data whose Status is no state of an installation are
// discarded, and the trace log says so: the run starts anew, and finds the
// printers' names taken.
TEST_F(KillE2eTest, RestoreDataWithAStatusOfNoStateAreDiscarded) {
    Kill("RegisterCompanionVersion", "Action start RegisterCompanionVersion.");
    CInstallInfoIniEx ini;
    ini.SetIniPath(host::U16(std::string(kRestoreFolder) + "RST_LIST.ini").c_str());
    ASSERT_EQ(ini.SetInstallStatus(35), 0u);
    EXPECT_EQ(Complete(), "44");
    const std::string trace = Trace();
    EXPECT_NE(trace.find("The restore data of an earlier run were discarded: their Status \"35\" is no state of an "
                         "installation to resume."),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find(kNameTaken), std::string::npos) << trace;
}

// A printer of a record's name that the earlier run did not make (another
// driver, another port) is still refused on resume, and left as it is.
TEST_F(KillE2eTest, APrinterOfARecordsNameThatIsNotTheEarlierRunsIsRefused) {
    Kill("InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6\" ");  // the Lab printer is not made yet
    ASSERT_EQ(MachineTool({"driver", "add", "Other Driver", "--env", "Windows x64"}).exitCode, 0);
    struct Case {
        const char* what;
        const char* driver;
        const char* port;
    } cases[] = {{"another driver", "Other Driver", "LAB_PORT"}, {"another port", "Ordal LP 1200 PCL6", "LPT1:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MachineTool({"printer", "delete", "Ordal LP 1200 PCL6 (Lab)"});
        ASSERT_EQ(MachineTool({"printer", "add", "Ordal LP 1200 PCL6 (Lab)", "--driver", c.driver, "--port", c.port})
                      .exitCode,
                  0);
        const std::string printers = MachineVerb({"printers"}).out;
        EXPECT_EQ(Complete(), "83");
        const std::string trace = Trace();
        const size_t named = trace.find(
            "*** ERROR : The printer Ordal LP 1200 PCL6 (Lab) of the earlier installation is not restored: its name is "
            "taken by a printer, connection or share that the earlier run did not make.");
        EXPECT_NE(named, std::string::npos) << trace;
        EXPECT_GT(trace.find(kNotRestored), named) << trace;
        EXPECT_EQ(MachineVerb({"printers"}).out, printers);
    }
    // Without the printer that stood in the way, the next run completes the killed one.
    MachineTool({"printer", "delete", "Ordal LP 1200 PCL6 (Lab)"});
    EXPECT_EQ(Complete(), "0") << Trace();
    ExpectCompleted();
}

// The port of a printer the earlier run had not made yet, deleted by another
// administrator: the resumed run names the printer and says that its port
// is gone; once the port is made again, the next run completes the killed one.
TEST_F(KillE2eTest, APortDeletedSinceTheEarlierRunIsNamed) {
    Kill("InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6\" ");  // the Lab printer is not made yet
    ASSERT_TRUE(DeletePortW(nullptr, nullptr, const_cast<LPWSTR>(u"LAB_PORT"))) << GetLastError();
    const std::string printers = MachineVerb({"printers"}).out;
    EXPECT_EQ(Complete(), "83");
    const std::string trace = Trace();
    const size_t named = trace.find(
        "*** ERROR : The printer Ordal LP 1200 PCL6 (Lab) of the earlier installation is not restored: its port "
        "LAB_PORT is not on this computer any more: it was deleted after the earlier run began.");
    EXPECT_NE(named, std::string::npos) << trace;
    EXPECT_GT(trace.find(kNotRestored), named) << trace;
    EXPECT_EQ(MachineVerb({"printers"}).out, printers);

    ASSERT_EQ(MachineTool({"port", "add", "LAB_PORT", "--monitor", "Standard TCP/IP Port"}).exitCode, 0);
    EXPECT_EQ(Complete(), "0") << Trace();
    EXPECT_EQ(LinesWith(MachineVerb({"printers"}).out, "Ordal LP 1200 PCL6 (Lab)\tdriver=").size(), 1u);
}


// A file of the set another program holds, older than the set's: the sample
// install (or an update of it) copies the set's file beside it and schedules the copy's move for
// the next restart. A run killed at each change from the one before that
// copy is there to the last before its move is scheduled (found as the kill
// tables find changes: the runs count them, and kills at a change tell
// whether the copy, and its move, are there yet), then run again: the copy
// the killed run made is not left named by nothing, and the machine's files
// and moves for the restart are those of one whole run.
struct HeldFileRow {
    const char* name;
    const char* held;  // the file another program holds
    const char* copy;  // the copy a whole run makes beside it
    bool withoutPrintUi;
    bool update = false;  // the sample installed first, then updated (SelectJob 3)
};

void PrintTo(const HeldFileRow& row, std::ostream* out) { *out << row.name; }

class KilledRestartCopyTest : public KillE2eTest, public ::testing::WithParamInterface<HeldFileRow> {
public:
    // The files beside the held one of its name (with their sizes) and the moves for the restart.
    std::string RestartState() {
        const fs::path held = M().Linux(GetParam().held);
        const std::string stem = held.stem().string();
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(held.parent_path()))
            if (entry.path().filename().string().rfind(stem, 0) == 0)
                files.push_back(entry.path().filename().string() + " " + std::to_string(entry.file_size()));
        std::sort(files.begin(), files.end());
        std::string out;
        for (const std::string& file : files) out += file + "\n";
        for (const auto& [from, to] : host::PendingFileRenames()) out += host::U8(from) + " -> " + host::U8(to) + "\n";
        return out;
    }
    bool CopyThere() { return fs::exists(M().Linux(GetParam().copy)); }
    bool MoveThere() {
        for (const auto& [from, to] : host::PendingFileRenames())
            if (host::EqualNoCase(to, u"\\??\\" + host::U16(GetParam().held))) return true;
        return false;
    }
};

TEST_P(KilledRestartCopyTest, TheNextRunFindsTheCopy) {
    const HeldFileRow& row = GetParam();
    if (row.withoutPrintUi) {
        ASSERT_TRUE(EditMediumFile(M().Folder() / "medium" / "MISC" / "InsDrv.ini",
                                   {{"[Installer Info]\r\n", "[Installer Info]\r\nUsePrintUI=0\r\n"}}));
    }
    if (row.update) {
        ASSERT_EQ(Complete(), "0") << Trace();
        WriteFile(M().Linux(kSettings), ReadFile(M().Folder() / "medium" / "Silent.ini") +
                                            "[SelectJob]\r\nSelectJob=3\r\n" + kResume);
    }
    WriteFile(M().Linux(row.held), "the file another program holds");
    fs::last_write_time(M().Linux(row.held), fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 6));
    ASSERT_EQ(MachineTool({"lock", row.held}).exitCode, 0);
    const std::unique_ptr<TempMachine> prepared = std::move(machine_);

    machine_ = TempMachine::Copy(*prepared);
    const RunResult whole = RunSetup("", kNoKill);
    ASSERT_EQ(whole.exitCode, 1) << whole.err;
    std::smatch counted;
    ASSERT_TRUE(std::regex_search(whole.err, counted, std::regex(R"(host: (\d+) changes)"))) << whole.err;
    ASSERT_TRUE(CopyThere() && MoveThere()) << RestartState();
    const std::string expected = RestartState();

    // The first change after which `made` holds in a run killed there.
    auto firstKillWith = [&](bool (KilledRestartCopyTest::*made)()) {
        long long low = 1, high = std::stoll(counted[1].str());
        while (low < high) {
            const long long at = (low + high) / 2;
            machine_ = TempMachine::Copy(*prepared);
            EXPECT_EQ(RunSetup("", at).exitCode, 128 + SIGKILL);
            if ((this->*made)())
                high = at;
            else
                low = at + 1;
        }
        return low;
    };
    const long long copied = firstKillWith(&KilledRestartCopyTest::CopyThere);
    const long long scheduled = firstKillWith(&KilledRestartCopyTest::MoveThere);
    ASSERT_LT(copied, scheduled);
    for (long long at = copied - 1; at < scheduled; ++at) {
        SCOPED_TRACE("killed at change " + std::to_string(at) + " (the copy at " + std::to_string(copied) +
                     ", its move at " + std::to_string(scheduled) + ")");
        machine_ = TempMachine::Copy(*prepared);
        ASSERT_EQ(RunSetup("", at).exitCode, 128 + SIGKILL);
        EXPECT_EQ(Complete(), "0") << Trace();
        EXPECT_EQ(RestartState(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, KilledRestartCopyTest,
    ::testing::Values(HeldFileRow{"ColourProfile", "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalRGB.icc",
                                  "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalRGBnew.icc", false},
                      HeldFileRow{"MonitorFile", "C:\\Windows\\system32\\ORDPMON.DLL",
                                  "C:\\Windows\\system32\\ORDPMONnew.DLL", true},
                      HeldFileRow{"ColourProfileOnAnUpdate",
                                  "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalRGB.icc",
                                  "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalRGBnew.icc", false, true}),
    [](const ::testing::TestParamInfo<HeldFileRow>& info) { return std::string(info.param.name); });

}  // namespace kill_e2e_test

namespace kill_e2e_test {

// A run cut off in its finish, after its restore data say Status 1000 (at the
// first change where they do, found by halving as the full-disk row finds
// its budget) and before the finish deletes them, had done its job: the next
// run, with settings of its own, does not resume it but completes its finish
// and makes its own printer, and an update from a 4.20 set after it runs as
// after any whole run.
TEST_F(KillE2eTest, ARunCutOffAfterItsJobIsNeverResumed) {
    const std::optional<CleanRun> clean = Clean();
    ASSERT_TRUE(clean);
    const std::unique_ptr<TempMachine> prepared = std::move(machine_);
    // Whether the run killed at `at` had written Status 1000.
    auto reached = [&](long long at) {
        machine_ = TempMachine::Copy(*prepared);
        const RunResult killed = RunSetup("", at);
        EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err;
        return JobDone();
    };
    long long before = 0, at = clean->changes;
    while (at - before > 1) {
        const long long middle = before + (at - before) / 2;
        (reached(middle) ? at : before) = middle;
    }
    SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(clean->changes));
    ASSERT_TRUE(reached(at));
    ASSERT_EQ(ListStatus(Restore("RST_LIST.ini")), 1000) << Trace();

    WriteFile(M().Linux(kSettings), ThirdFloorSettings());
    EXPECT_EQ(Complete(), "0") << Trace();
    std::string trace = Trace();
    EXPECT_EQ(trace.find("resumes"), std::string::npos) << trace;
    EXPECT_NE(trace.find("[InstallInfo] Status=1000) were deleted; what it stopped is started again as this run ends."),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Setup completed successfully."), std::string::npos) << trace;
    std::string printers = MachineVerb({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "Third Floor\tdriver=Ordal LP 1200 PCL6\tport=LPT3:").size(), 1u) << printers;
    for (const char* printer : kPrinters) EXPECT_EQ(LinesWith(printers, printer).size(), 1u) << printers;
    for (const char* file : kRestoreFiles) EXPECT_FALSE(fs::exists(Restore(file))) << file;

    medium_ = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(medium_, "4.20", 24));
    WriteFile(M().Linux(kSettings),
              ReadFile(M().Folder() / "medium" / "Silent.ini") + "[SelectJob]\r\nSelectJob=3\r\n" + kResume);
    EXPECT_EQ(Complete(), "0") << Trace();
    trace = Trace();
    EXPECT_EQ(trace.find("resumes"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Setup completed successfully."), std::string::npos) << trace;
    printers = MachineVerb({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "Third Floor\tdriver=Ordal LP 1200 PCL6\tport=LPT3:").size(), 1u) << printers;
    for (const char* printer : kPrinters) EXPECT_EQ(LinesWith(printers, printer).size(), 1u) << printers;
    for (const char* file : kRestoreFiles) EXPECT_FALSE(fs::exists(Restore(file))) << file;
}

// A resumed run is judged by what its own settings make it do: a printer of
// a line without a key name is one of its settings too (the lines after it
// are read), as is each line of a key given twice and a second [Printer Info]
// header, and a /DDI run, which reads no [Printer Info], is not judged by
// one.
TEST_F(KillE2eTest, AResumedRunIsJudgedByItsOwnSettings) {
    Kill("InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6 (Lab)\"");
    const std::unique_ptr<TempMachine> killed = std::move(machine_);
    struct Case {
        const char* what;
        std::string settings;
        std::vector<std::string> args;
        const char* report;
        std::vector<std::string> lines;  // in the trace log
    } cases[] = {
        {"a keyless first line",
         "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\n"
         "=Lager,Ordal LP 1200 PCL6,LPT2:\r\nPrinter1=Third Floor,Ordal LP 1200 PCL6,LPT3:\r\n" +
             std::string(kResume),
         {},
         "60",
         {"C:\\Silent.ini [Printer Info] the line \"=Lager,Ordal LP 1200 PCL6,LPT2:\": the printer \"Lager\" is not made",
          "C:\\Silent.ini [Printer Info] Printer1: the printer \"Third Floor\" is not made",
          "Setup ended with a failure."}},
        // Each line is read by its own value, a key given twice as a run of
        // these settings refuses it, and so is a second header.
        {"a key given twice",
         "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\n"
         "P1=Ordal LP 1200 PCL6,Ordal LP 1200 PCL6,OFFICE_PORT\r\nP1=Keller,Ordal LP 1200 PCL6,LPT3:\r\n" +
             std::string(kResume),
         {},
         "60",
         {"C:\\Silent.ini [Printer Info] the line \"P1=Keller,Ordal LP 1200 PCL6,LPT3:\": the printer \"Keller\" is not "
          "made: the run resumed an earlier run's installation; a run of these settings refuses the line: the key P1 "
          "is given on an earlier line too",
          "Setup ended with a failure."}},
        {"a second [Printer Info] header",
         "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\n"
         "P1=Ordal LP 1200 PCL6,Ordal LP 1200 PCL6,OFFICE_PORT\r\n[Printer Info]\r\nP2=Keller,Ordal LP 1200 PCL6,"
         "LPT3:\r\n" +
             std::string(kResume),
         {},
         "60",
         {"C:\\Silent.ini [Printer Info]: the printers under this header are not made: the run resumed an earlier "
          "run's installation; a run of these settings refuses the header: the section [Printer Info] is given a "
          "second time",
          "Setup ended with a failure."}},
        {"a /DDI run", ThirdFloorSettings(), {"/DDI"}, "0",
         {"it did not search the network for printers (/DDI).", "Setup completed successfully."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine_ = TempMachine::Copy(*killed);
        WriteFile(M().Linux(kSettings), c.settings);
        moreArgs_ = c.args;
        EXPECT_EQ(Complete(), c.report) << Trace();
        const std::string trace = Trace();
        EXPECT_NE(trace.find("The run resumes the installation of an earlier run"), std::string::npos) << trace;
        for (const auto& line : c.lines) EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
        for (const char* printer : kPrinters) EXPECT_EQ(LinesWith(MachineVerb({"printers"}).out, printer).size(), 1u);
    }
}

}  // namespace kill_e2e_test
