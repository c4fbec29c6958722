// A silent installation killed (SIGKILL) inside each of its ten steps, then
// run again on the same machine: the real Setup from the medium on a fresh
// machine per step. The second run starts (the killed run's mutexes are
// free), state.db is whole, and the machine ends as one clean run leaves it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTrace = "C:\\setup.log";
constexpr const char* kSettings = "C:\\Silent.ini";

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

class KillE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        PlaceMedium(M());
        WriteFile(M().Linux(kSettings), ReadFile(M().Folder() / "medium" / "Silent.ini"));
    }
    // A silent run of the sample settings; with `killAt`, the run kills
    // itself just after writing a trace line that holds that text.
    RunResult RunSetup(const std::string& killAt = "") {
        std::map<std::string, std::string> env;
        if (!killAt.empty()) env["HOST_KILL_AT"] = killAt;
        return testsupport::Run(
            {(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", kSettings, "/LOG", kTrace}, env);
    }
    std::string Trace() { return ReadUtf16File(M().Linux(kTrace)); }
    // What a clean run leaves that a user or the next installer sees.
    std::string Snapshot() {
        std::string out;
        for (const char* verb : {"printers", "drivers", "ports", "monitors"})
            out += std::string("## ") + verb + "\n" + MachineTool({verb}).out;
        for (const char* key : {"HKLM\\SOFTWARE\\Ordal", "HKLM\\System\\CurrentControlSet\\Control\\Print"})
            out += std::string("## ") + key + "\n" + MachineTool({"reg", "export", key}).out;
        for (const char* folder : {"C:\\Program Files\\Ordal", "C:\\Windows\\system32\\spool\\drivers",
                                   "C:\\Windows\\INF", "C:\\Windows\\Temp"})
            out += std::string("## ") + folder + "\n" + Tree(M().Linux(folder));
        return WithoutTimes(out);
    }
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

struct KillRow {
    const char* step;
    const char* killAt;  // a trace line or journal entry inside the step
    // The killed run had made the first of the sample's printers: the next
    // run refuses the names the settings give, as for any printer already
    // there, and the user removes them before a third run.
    bool printersMade;
};

constexpr const char* kPrinters[] = {"Ordal LP 1200 PCL6", "Ordal LP 1200 PCL6 (Lab)"};
constexpr const char* kNameTaken =
    "*** ERROR : A printer, connection or share with this name already exists on this computer. Enter another "
    "name. (printer Ordal LP 1200 PCL6)";

class KillAtStepTest : public KillE2eTest, public ::testing::WithParamInterface<KillRow> {
protected:
    // What one clean run leaves, learnt once on a machine of its own.
    const std::string& CleanRun() {
        static std::string snapshot;
        if (snapshot.empty()) {
            const RunResult run = RunSetup();
            EXPECT_EQ(run.exitCode, 1) << run.err;
            snapshot = Snapshot();
            machine_ = std::make_unique<TempMachine>();
            SetUp();
        }
        return snapshot;
    }
    // How often each line holding `text` appears in a `machine` listing.
    static int Count(const std::string& listing, const std::string& text) {
        int n = 0;
        for (size_t at = listing.find(text); at != std::string::npos; at = listing.find(text, at + 1)) ++n;
        return n;
    }
};

TEST_P(KillAtStepTest, TheNextRunEndsAsOneCleanRun) {
    const KillRow& row = GetParam();
    const std::string clean = CleanRun();
    const RunResult killed = RunSetup(row.killAt);
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err << Trace();
    // Killed inside the step: it began and did not end.
    std::string trace = Trace();
    EXPECT_NE(trace.find(std::string("Action start ") + row.step + "."), std::string::npos) << trace;
    EXPECT_EQ(trace.find(std::string("Action ended ") + row.step + "."), std::string::npos) << trace;
    EXPECT_EQ(IntegrityCheck(M().Folder() / "state.db"), "ok");

    // The next run starts: the killed run's mutexes are free.
    RunResult again = RunSetup();
    EXPECT_EQ(again.exitCode, 1) << again.err;
    trace = Trace();
    EXPECT_NE(trace.find("Action start StartupChecksSilent."), std::string::npos) << trace;
    if (row.printersMade) {
        EXPECT_NE(trace.find(kNameTaken), std::string::npos) << trace;
        EXPECT_NE(trace.find("Setup ended with a failure."), std::string::npos) << trace;
        // Nothing twice.
        const std::string printers = MachineTool({"printers"}).out;
        const std::string drivers = MachineTool({"drivers"}).out;
        const std::string ports = MachineTool({"ports"}).out;
        EXPECT_EQ(Count(printers, "Ordal LP 1200 PCL6\tdriver="), 1) << printers;
        EXPECT_LE(Count(printers, "Ordal LP 1200 PCL6 (Lab)"), 1) << printers;
        EXPECT_EQ(Count(drivers, "Ordal LP 1200 PCL6\tWindows x64"), 1) << drivers;
        for (const char* port : {"OFFICE_PORT\t", "LAB_PORT\t"}) EXPECT_EQ(Count(ports, port), 1) << ports;
        // No restore data or work folder of the killed run stands in the way.
        for (const char* printer : kPrinters) MachineTool({"printer", "delete", printer});
        again = RunSetup();
        EXPECT_EQ(again.exitCode, 1) << again.err;
    }
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    EXPECT_EQ(LineDiff(clean, Snapshot()), "");
    EXPECT_EQ(IntegrityCheck(M().Folder() / "state.db"), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, KillAtStepTest,
    ::testing::Values(KillRow{"StartupChecksSilent", "Action start StartupChecksSilent.", false},
                      // Between the two ports.
                      KillRow{"ReadSettingsAndPrepare", "add port \"LAB_PORT\"", false},
                      KillRow{"ResolveSourcePaths", "Action start ResolveSourcePaths.", false},
                      KillRow{"CheckAndCopyDriverFiles", "Copying the driver files...", false},
                      KillRow{"ActionNoOp", "Action start ActionNoOp.", false},
                      // Between the two printers.
                      KillRow{"InstallDriversAndPrinters", "add printer \"Ordal LP 1200 PCL6\" ", true},
                      KillRow{"SaveColorFolderAndCleanup", "Action start SaveColorFolderAndCleanup.", true},
                      KillRow{"RegisterCompanionVersion", "Action start RegisterCompanionVersion.", true},
                      KillRow{"InstallUninstallerStep", "Action start InstallUninstallerStep.", true},
                      KillRow{"AddRpcFirewallException", "Action start FinishSilent.", true}),
    [](const ::testing::TestParamInfo<KillRow>& info) {
        return std::to_string(info.index + 1) + "_" + info.param.step;
    });

}  // namespace
