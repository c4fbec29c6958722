// An upgrade from an older version of the driver set, as an administrator
// makes it: version 4.00 of the set (its driver files made by the PE
// generator, and an add-in that its x64 driver carries) installs a printer
// shared with the x86 additional driver; then the assembled medium, 4.10,
// updates the installed driver (SelectJob 3, or "Update the installed driver
// only" in the wizard). Both ways of running must bring every environment of
// the share up to 4.10 and keep the add-in with its files and settings, and
// so must every later update of the driver, which finds the add-in again by
// the file that announces it, and an update killed at any change and run
// again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "host/machine/machine.h"
#include "tests/support/kill_sample.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace upgrade_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kDriver = "Ordal LP 1200 PCL6";
constexpr const char* kPrinterData =
    "HKLM\\System\\CurrentControlSet\\Control\\Print\\Printers\\Front Desk\\PrinterDriverData";
constexpr const char* kSpoolFolder = "C:\\Windows\\system32\\spool\\drivers\\";
// The printer both versions install: the default printer on LPT1:, shared as
// FRONT with the driver for "Windows NT x86" (mask 8) as well.
constexpr const char* kPrinterInfo = "[Printer Info]\r\nP1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*,FRONT,8\r\n";
constexpr const char* kSettingsHead = "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n";
// The add-in of version 4.00: its announcing file and its one file.
constexpr const char* kAddinFile = "[Add-Ins]\r\nProductName=Ordal Booklet\r\nVersion=1.0\r\nDependentFiles=ORDBOOK.DLL\r\n";

pegen::VersionInfo Version(const std::string& text) {
    pegen::VersionInfo info;
    pegen::ParseVersion(text, info.fileVersion);
    info.productVersion = info.fileVersion;
    info.strings = {{"FileVersion", text}, {"ProductVersion", text}, {"CompanyName", "Ordal"}};
    return info;
}

class UpgradeE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        PlaceMedium(M(), "Old");
        PlaceMedium(M(), "New");
        MakeOldVersion();
        // Both versions of the set carry add-ins over.
        for (const fs::path& medium : {OldMedium(), NewMedium()})
            ASSERT_TRUE(EditMediumFile(medium / "MISC" / "InsDrv.ini",
                                       {{"[Installer Info]\r\n", "[Installer Info]\r\nAddinCheck=1\r\n"}}));
    }

    // Version 4.00: the PCL6 driver files of both environments made again at
    // that version (a day older than the build's), and the x64 driver with an
    // add-in that its INF copies.
    void MakeOldVersion() {
        const auto built = fs::last_write_time(NewMedium() / "MISC" / "Win2KVISTA" / "PCL6" / "ORDP6DRV.DLL");
        const auto older = built - std::chrono::hours(24);
        for (const char* environment : {"Win2003VISTA_x64", "Win2KVISTA"}) {
            const fs::path folder = OldMedium() / "MISC" / environment / "PCL6";
            for (const char* file : {"ORDP6DRV.DLL", "ORDP6UI.DLL", "ORDP6RES.DLL", "ORDP6.HLP", "ORDPMON.DLL"}) {
                fs::remove(folder / file);  // a link to the build's file
                ASSERT_TRUE(pegen::WriteBytes(folder / file, pegen::MakePe(Version("4.0.0.0"))));
                fs::last_write_time(folder / file, older);
            }
            ASSERT_TRUE(EditMediumFile(folder / "OrdalP6.inf", {{"4.10.0.0", "4.0.0.0"}}));
        }
        const fs::path x64 = OldMedium() / "MISC" / "Win2003VISTA_x64" / "PCL6";
        WriteFile(x64 / "ORDBOOK.CPI", kAddinFile);
        ASSERT_TRUE(pegen::WriteBytes(x64 / "ORDBOOK.DLL", pegen::MakePe(Version("1.0.0.0"))));
        ASSERT_TRUE(EditMediumFile(x64 / "OrdalP6.inf", {{"[ORDP6_FILES]\r\n", "[ORDP6_FILES]\r\nORDBOOK.CPI\r\nORDBOOK.DLL\r\n"},
                                                        {"[SourceDisksFiles]\r\n",
                                                         "[SourceDisksFiles]\r\nORDBOOK.CPI=1\r\nORDBOOK.DLL=1\r\n"}}));
        ASSERT_TRUE(EditMediumFile(OldMedium() / "MISC" / "InsDrv.ini", {{"Version=4.10", "Version=4.00"}}));
    }

    // Version 4.00 installed silently, and the add-in's setting of the printer.
    void InstallOldVersion() {
        WriteFile(M().Linux("C:\\Old.ini"), std::string(kSettingsHead) + kPrinterInfo);
        const RunResult run = testsupport::Run({(OldMedium() / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Old.ini", "/LOG",
                                   "C:\\old.log"});
        ASSERT_EQ(run.exitCode, 1) << run.err;
        ASSERT_NE(ReadUtf16File(M().Linux("C:\\old.log")).find("Setup completed successfully."), std::string::npos)
            << ReadUtf16File(M().Linux("C:\\old.log"));
        const std::string drivers = MachineTool({"drivers"}).out;
        ASSERT_EQ(LinesWith(drivers, "Windows x64").size(), 1u) << drivers;
        ASSERT_NE(LinesWith(drivers, "Windows x64")[0].find("+ORDBOOK.CPI\t+ORDBOOK.DLL"), std::string::npos) << drivers;
        ASSERT_EQ(LinesWith(drivers, "Windows NT x86").size(), 1u) << drivers;
        ASSERT_FALSE(InstalledIsNew("W32X86")) << "4.00 must be installed first";
        ASSERT_EQ(MachineTool({"reg", "set", kPrinterData, "ADDIN_Mode", "REG_SZ", "booklet"}).exitCode, 0);
    }

    // True when the environment's installed driver library is version 4.10's.
    bool InstalledIsNew(const std::string& environmentFolder) {
        const fs::path installed = M().Linux(kSpoolFolder + environmentFolder + "\\3\\ORDP6DRV.DLL");
        const std::string medium = environmentFolder == "x64" ? "Win2003VISTA_x64" : "Win2KVISTA";
        return ReadFile(installed) == ReadFile(NewMedium() / "MISC" / medium / "PCL6" / "ORDP6DRV.DLL");
    }

    enum class Way { Silent, Wizard };

    // One update by the assembled medium: silent with SelectJob 3, or the
    // wizard's "Update the installed driver only". Its trace log.
    std::string Update(Way way) {
        fs::remove(M().Linux("C:\\new.log"));
        RunResult run;
        if (way == Way::Silent) {
            WriteFile(M().Linux("C:\\New.ini"),
                      std::string(kSettingsHead) + "[SelectJob]\r\nSelectJob=3\r\n" + kPrinterInfo);
            run = testsupport::Run(
                {(NewMedium() / "Setup.exe").string(), "/S", "/CONFIG", "C:\\New.ini", "/LOG", "C:\\new.log"});
        } else {
            const fs::path script = M().Folder() / "ui-script.txt";
            WriteFile(script, R"(timeout 60000000
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3037
click 3060
click "&Next >"
dialog 3048
click "&Install"
box 186 YES
ignore dialog 3049
dialog 3050
click "Restart the computer now"
click "&Finish"
box "restart the computer now" NO
)");
            run = testsupport::Run({(NewMedium() / "Setup.exe").string(), "/LOG", "C:\\new.log"},
                                   {{"HOST_UI_SCRIPT", script.string()}});
            EXPECT_EQ(run.err.find("UI script error"), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const std::string log = ReadUtf16File(M().Linux("C:\\new.log"));
        EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
        return log;
    }

    // What the updates leave: the printer as it was, every environment of its
    // share at 4.10 (its x86 driver added once by the install and once by each
    // update), the add-in in the x64 driver with its files, the file that
    // announces it among them, and the printer's add-in setting.
    void ExpectUpdated(const std::string& log, size_t updates = 1) {
        const std::string printers = MachineTool({"printers"}).out;
        EXPECT_EQ(LinesWith(printers, "Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tshare=FRONT\tdefault").size(),
                  1u)
            << printers;
        EXPECT_EQ(LinesWith(printers, "driver=Ordal").size(), 1u) << printers;
        EXPECT_TRUE(InstalledIsNew("x64")) << log;
        EXPECT_TRUE(InstalledIsNew("W32X86")) << log;
        size_t x86Added = 0;
        for (const auto& e : host::ReadJournal())
            x86Added += e.kind == "spooler" &&
                        e.text == "add driver \"" + std::string(kDriver) + "\" env=\"Windows NT x86\" version=3";
        EXPECT_EQ(x86Added, 1 + updates) << "the x86 driver of the share is added again by each update";

        const std::string drivers = MachineTool({"drivers"}).out;
        const std::vector<std::string> x64 = LinesWith(drivers, "Windows x64");
        ASSERT_EQ(x64.size(), 1u) << drivers;
        for (const char* file : {"ORDBOOK.CPI", "ORDBOOK.DLL"}) {
            EXPECT_NE(x64[0].find(std::string("+") + file), std::string::npos) << file << "\n" << drivers << log;
            EXPECT_EQ(ReadFile(M().Linux(std::string(kSpoolFolder) + "x64\\3\\" + file)),
                      ReadFile(OldMedium() / "MISC" / "Win2003VISTA_x64" / "PCL6" / file))
                << file;
        }
        EXPECT_NE(MachineTool({"reg", "query", kPrinterData, "ADDIN_Mode"}).out.find("booklet"), std::string::npos);
    }

    // The two versions' media (placed by PlaceMedium) on this machine.
    fs::path OldMedium() { return M().Folder() / "medium" / "Old"; }
    fs::path NewMedium() { return M().Folder() / "medium" / "New"; }
};

TEST_F(UpgradeE2eTest, ASilentUpdateBringsTheSharesDriversUpToDateAndKeepsTheAddin) {
    InstallOldVersion();
    ExpectUpdated(Update(Way::Silent));
}

TEST_F(UpgradeE2eTest, TheWizardsUpdateDoesTheSame) {
    InstallOldVersion();
    ExpectUpdated(Update(Way::Wizard));
}

// The driver updated again, each way after the other: the add-in carried
// over by one update is found and carried over by the next.
TEST_F(UpgradeE2eTest, LaterUpdatesKeepTheAddinToo) {
    InstallOldVersion();
    const Way ways[] = {Way::Silent, Way::Wizard, Way::Silent};
    for (size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(testing::Message() << "update " << i + 1);
        ExpectUpdated(Update(ways[i]), i + 1);
    }
}




// The silent update killed at a change it makes to the machine (a sample
// drawn with a fixed seed from 40 equal stretches of a whole update's
// changes, five a row, one every eight stretches; the sanitizer build runs a
// few rows), then run again with [Restore Info] RestoreMode=Yes: the machine
// ends as one whole update leaves it. Here the printer is removed
// and made again from its saved description, the drivers of both
// environments are replaced and the add-in's files go out to the restore
// folder and back, which the sample install does not do.
class KilledUpdateTest : public UpgradeE2eTest, public ::testing::WithParamInterface<int> {
protected:
    static constexpr long long kNoKill = 1000000000LL;

    RunResult SilentUpdate(long long killAt) {
        WriteFile(M().Linux("C:\\New.ini"), std::string(kSettingsHead) + "[SelectJob]\r\nSelectJob=3\r\n" +
                                                kPrinterInfo + "[Restore Info]\r\nRestoreMode=Yes\r\n");
        return testsupport::Run(
            {(NewMedium() / "Setup.exe").string(), "/S", "/CONFIG", "C:\\New.ini", "/LOG", "C:\\new.log"},
            {{"HOST_KILL_AT_CHANGE", std::to_string(killAt)}});
    }
    // The drivers, printers and ports in the registry, the restart's pending
    // moves, and the files of the maker's, the spooler's and the INF folders,
    // read in this process.
    std::string Snapshot() {
        std::string out;
        for (const char* key : {"HKLM\\SOFTWARE\\Ordal", "HKLM\\System\\CurrentControlSet\\Control\\Print"})
            out += MachineVerb({"reg", "export", key}).out;
        out += MachineVerb({"reg", "query", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                            "PendingFileRenameOperations"})
                   .out;
        for (const char* folder : {"C:\\Program Files\\Ordal", "C:\\Windows\\system32\\spool\\drivers", "C:\\Windows\\INF"}) {
            out += std::string("## ") + folder + "\n";
            std::vector<std::string> entries;
            const fs::path root = M().Linux(folder);
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
                entries.push_back(fs::relative(it->path(), root).string() +
                                  (it->is_regular_file() ? " " + std::to_string(it->file_size()) : ""));
            std::sort(entries.begin(), entries.end());
            for (const auto& entry : entries) out += entry + "\n";
        }
        return out;
    }
    // What one whole update of the installed 4.00 leaves (Snapshot()), and
    // the number of changes it makes: made on a machine of its own once per
    // build and environment (KeptReference), so that every row compares with
    // the same update, whatever ran before it. Nothing when the update failed.
    std::optional<std::pair<long long, std::string>> Clean() {
        const std::optional<std::string> kept = KeptReference("killed-update-clean-run", [this] {
            std::unique_ptr<TempMachine> own = std::move(machine_);
            std::optional<std::string> made;
            UpgradeE2eTest::SetUp();
            if (!HasFatalFailure()) InstallOldVersion();
            if (!HasFatalFailure()) {
                const RunResult whole = SilentUpdate(kNoKill);
                std::smatch count;
                if (whole.exitCode == 1 && std::regex_search(whole.err, count, std::regex(R"(host: (\d+) changes)")))
                    made = count[1].str() + "\n" + Snapshot();
                else
                    ADD_FAILURE() << "the whole update failed (" << whole.exitCode << "): " << whole.err;
            }
            own->Use();
            machine_ = std::move(own);
            return made;
        });
        if (!kept) return std::nullopt;
        const size_t line = kept->find('\n');
        return std::make_pair(std::stoll(kept->substr(0, line)), kept->substr(line + 1));
    }
};

constexpr int kUpdateSamples = 40;
constexpr int kUpdateRows = 8;

TEST_P(KilledUpdateTest, TheNextRunCompletesTheKilledOne) {
    const auto clean = Clean();
    ASSERT_TRUE(clean);
    const auto& [changes, snapshot] = *clean;
    ASSERT_GT(changes, kUpdateSamples);
    const std::vector<long long> points = RowOfSamples(SampledChanges(changes, kUpdateSamples), GetParam(), kUpdateRows);
    // 4.00 installed once; each kill on a copy of that machine.
    ASSERT_NO_FATAL_FAILURE(InstallOldVersion());
    const std::unique_ptr<TempMachine> prepared = std::move(machine_);
    for (const long long at : points) {
        SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(changes));
        machine_ = TempMachine::Copy(*prepared);
        ASSERT_EQ(SilentUpdate(at).exitCode, 128 + SIGKILL);
        const RunResult again = SilentUpdate(kNoKill);
        EXPECT_EQ(again.exitCode, 1) << again.err;
        const std::string log = ReadUtf16File(M().Linux("C:\\new.log"));
        EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
        EXPECT_EQ(Snapshot(), snapshot) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Sample, KilledUpdateTest, ::testing::Range(0, RowsRun(kUpdateRows, 2)),
                         [](const ::testing::TestParamInfo<int>& info) { return RowName(info.param, kUpdateRows); });

}  // namespace upgrade_e2e_test
