// The real Setup from the assembled medium, run silently against a fresh
// machine: the selected drivers are staged per environment, and the checks
// before the spooler is changed stop the run with their error numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/status.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/env.h"
#include "host/machine/machine.h"
#include "records/printer_object_list.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace staging_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kStaging = "C:\\Program Files\\Ordal\\PrinterDriver\\";

class StagingE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(fs::exists(BuildDir() / "medium" / "Setup.exe")) << "the medium is not assembled";
        medium_ = PlaceMedium(M());
    }
    void TearDown() override {
        list_.ClosePrinterObjectList();
        MachineTest::TearDown();
    }
    // A silent run of the sample settings as an integrating installer starts it;
    // its trace log is C:\setup.log.
    RunResult RunSetup(const std::string& log = "setup.log", const std::vector<std::string>& extra = {}) {
        std::string settings = settings_;
        if (settings.empty()) {
            settings = "Z:" + (BuildDir() / "medium" / "Silent.ini").string();
            std::replace(settings.begin(), settings.end(), '/', '\\');
        }
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
        std::vector<std::string> argv{(medium_ / "Setup.exe").string(), "/S", "/CONFIG", settings, "/W",
                                      handle, "/LOG", "C:\\" + log};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return testsupport::Run(argv);
    }
    std::string Log(const std::string& log = "setup.log") { return ReadUtf16File(M().Linux("C:\\" + log)); }
    // lParam of the last report to the integrating installer.
    std::string Reported() { return LastIntegratorReport(); }
    // An installed printer of an older copy of the sample's driver, which the
    // run updates, in the integrating installer's list.
    void ListWithAPrinterToUpdate(int jobs) {
        ASSERT_EQ(MachineTool({"driver", "add", "Ordal LP 1200 PCL6", "--env", "Windows x64", "--file", "old.dll"})
                      .exitCode,
                  0);
        ASSERT_EQ(MachineTool({"printer", "add", "Office", "--driver", "Ordal LP 1200 PCL6", "--port", "LPT1:"}).exitCode,
                  0);
        ASSERT_EQ(MachineTool({"printer", "jobs", "Office", std::to_string(jobs)}).exitCode, 0);
        FillList();
    }

    // The list's records (a finished run empties the list): a printer to
    // create (the silent settings put theirs in its place) and the installed
    // printer to update.
    void FillList() {
        if (list_.GetView() == nullptr) {
            list_.SetServices(&services_);
            ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        }
        list_.ClearList(0);
        list_.ClearList(1);
        ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal LP 1200 PCL6", u"New One", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0,
                                         0, 0),
                  1);
        ASSERT_EQ(list_.AddPrinterObject(1, u"Ordal LP 1200 PCL6", u"Office", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0,
                                         0, 0),
                  1);
    }

    std::string settings_;  // the Silent.ini path; empty: the medium's sample
    fs::path medium_;
    MappingListServices services_{u"ORDAL_INSTALLER_OBJECT"};
    CPrinterObjectListEx list_;
};

// The sample run stages the x64 driver of its printers (into a staging folder
// of its own, which the run's clean-up leaves) and goes on through every step:
// the sample's model right in the x64 folder, where the printer registration
// looks for its INF, each file with the archive attribute only.
TEST_F(StagingE2eTest, TheSampleRunStagesItsDriver) {
    RunResult run = RunSetup("setup.log", {"/V", "INSTALLDIR=C:\\Staging\\"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string log = Log();
    EXPECT_NE(log.find("Action ended ReadSettingsAndPrepare. Return value 00000000."), std::string::npos) << log;
    EXPECT_NE(log.find("Copying the driver files..."), std::string::npos) << log;
    EXPECT_NE(log.find("Action ended CheckAndCopyDriverFiles. Return value 00000000."), std::string::npos) << log;
    EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
    EXPECT_EQ(Reported(), "0");

    std::set<std::string> staged;
    const fs::path root = M().Linux("C:\\Staging");
    ASSERT_TRUE(fs::is_directory(root)) << log;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string relative = fs::relative(e.path(), root).string();
        staged.insert(relative);
        std::string windows = relative;
        std::replace(windows.begin(), windows.end(), '/', '\\');
        const std::u16string path = u"C:\\Staging\\" + host::U16(windows);
        EXPECT_EQ(GetFileAttributesW(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << relative;
    }
    for (const char* file : {"OrdalP6.inf", "OrdalP6.cat", "ORDP6DRV.DLL", "ORDP6UI.DLL", "ORDP6.GPD"})
        EXPECT_EQ(staged.count(std::string("Win2003VISTA_X64/") + file), 1u) << file;
    EXPECT_EQ(staged.count("Win2003VISTA_X64/OrdalP5.inf"), 0u);  // another model's INF
}

// With CompareDriverFile=Yes the staged files stay as the medium has them:
// a driver file in the spooler's folder that states a higher version (dated
// earlier) but that no installed driver lists (one an uninstall left) does
// not come back into the staging folder, and the set's copy takes its place.
// The silent run installs through the print UI, which compares the
// additional environments' files: here the x86 driver of the sample's printer.
TEST_F(StagingE2eTest, ANewerFileNoDriverListsGivesWayToTheSetsCopy) {
    const fs::path insDrv = medium_ / "MISC" / "InsDrv.ini";
    std::string text = ReadFile(insDrv);
    fs::remove(insDrv);  // a hard link to the build's copy
    text.replace(text.find("CompareDriverFile=No"), 20, "CompareDriverFile=Yes");
    WriteFile(insDrv, text);
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const fs::path installed = M().Linux(host::U8(system) + "\\spool\\drivers\\W32X86\\3\\ORDP6UI.DLL");
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion("5.0.0.0", info.fileVersion));
    info.strings = {{"FileVersion", "5.0.0.0"}};
    const std::string newer = pegen::MakePe(info);
    fs::create_directories(installed.parent_path());
    ASSERT_TRUE(pegen::WriteBytes(installed, newer));
    fs::last_write_time(installed, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    // One printer with the x86 driver as its additional driver.
    WriteFile(M().Linux("C:\\Silent.ini"),
              "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\n"
              "Printer1=Office,Ordal LP 1200 PCL6,LPT1:,*,OFFICE,8\r\n");
    settings_ = "C:\\Silent.ini";

    RunResult run = RunSetup("setup.log", {"/V", "INSTALLDIR=C:\\Staging\\"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(Log().find("Setup completed successfully."), std::string::npos) << Log();
    const std::string set = ReadFile(medium_ / "MISC" / "Win2KVISTA" / "PCL6" / "ORDP6UI.DLL");
    EXPECT_TRUE(ReadFile(M().Linux("C:\\Staging\\Win2KVISTA\\ORDP6UI.DLL")) == set) << Log();
    EXPECT_TRUE(ReadFile(installed) == set);
    EXPECT_EQ(ReadFile(M().Linux("C:\\Staging\\Win2KVISTA\\ORDP6DRV.DLL")),
              ReadFile(medium_ / "MISC" / "Win2KVISTA" / "PCL6" / "ORDP6DRV.DLL"));
}

// Too little free space stops the run before anything is staged: message 164,
// error number 30 for the integrating installer.
TEST_F(StagingE2eTest, TooLittleFreeSpace) {
    M().SetIni("Disk", "FreeBytes", std::to_string(20ull * 1048576));
    RunResult run = RunSetup();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string log = Log();
    EXPECT_NE(log.find("Message: The disk is full."), std::string::npos) << log;
    EXPECT_NE(log.find("Action ended CheckAndCopyDriverFiles. Return value 8001001e."), std::string::npos) << log;
    EXPECT_EQ(Reported(), std::to_string(ErrDiskSpace));
    EXPECT_FALSE(fs::exists(M().Linux(std::string(kStaging) + "Win2003VISTA_x64")));
}

// A printer to be updated that holds queued jobs, or whose driver file another
// program holds, stops the settings step with message 45 and error number 24;
// once it is idle the run goes through.
TEST_F(StagingE2eTest, APrinterToBeReplacedMustBeIdle) {
    ListWithAPrinterToUpdate(2);
    RunResult run = RunSetup();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    std::string log = Log();
    EXPECT_NE(log.find("Message: A file of the installation is in use."), std::string::npos) << log;
    EXPECT_NE(log.find("Action ended ReadSettingsAndPrepare. Return value 80010018."), std::string::npos) << log;
    EXPECT_EQ(Reported(), std::to_string(ErrDeleteFolder));
    EXPECT_EQ(log.find("Action start CheckAndCopyDriverFiles."), std::string::npos) << log;

    ASSERT_EQ(MachineTool({"printer", "jobs", "Office", "0"}).exitCode, 0);
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::string oldFile = host::U8(system) + "\\spool\\drivers\\x64\\3\\old.dll";
    ASSERT_EQ(MachineTool({"lock", oldFile}).exitCode, 0);
    FillList();
    run = RunSetup("second.log");
    log = Log("second.log");
    EXPECT_NE(log.find("Action ended ReadSettingsAndPrepare. Return value 80010018."), std::string::npos) << log;
    EXPECT_EQ(Reported(), std::to_string(ErrDeleteFolder));
}

}  // namespace staging_e2e_test
