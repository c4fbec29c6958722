// The real Setup from the assembled medium, run silently against a fresh
// machine: the selected drivers are staged per environment, and the checks
// before the spooler is changed stop the run with their error numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/status.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/env.h"
#include "host/machine/machine.h"
#include "records/printer_object_list.h"
#include "tests/support/temp_machine.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr const char* kStaging = "C:\\Program Files\\Ordal\\PrinterDriver\\";

// The trace log (UTF-16LE after its byte-order mark) as UTF-8 text.
std::string LogText(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    return host::U8(text);
}

class ListServices : public PrinterListServices {
public:
    std::u16string GetProperty(const char16_t* name) override {
        return std::u16string(name) == u"MEMFILENAME" ? u"ORDAL_INSTALLER_OBJECT" : u"";
    }
    void SetProperty(const char16_t*, const std::u16string&) override {}
    INT GetDriverVersionNumber() override { return 3; }
    void ReportError(DWORD, const std::u16string&) override {}
};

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
    RunResult Setup(const std::string& log = "setup.log") {
        std::string settings = "Z:" + (BuildDir() / "medium" / "Silent.ini").string();
        std::replace(settings.begin(), settings.end(), '/', '\\');
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
        std::vector<std::string> argv{(medium_ / "Setup.exe").string(), "/S", "/CONFIG", settings, "/W",
                                      handle, "/LOG", "C:\\" + log};
        return testsupport::Run(argv);
    }
    std::string Log(const std::string& log = "setup.log") { return LogText(ReadFile(M().Linux("C:\\" + log))); }
    // lParam of the last report to the integrating installer.
    std::string Reported() {
        std::string last;
        for (const auto& e : host::ReadJournal())
            if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) last = e.text;
        const size_t at = last.find("lParam=");
        return at == std::string::npos ? "" : last.substr(at + 7, last.find_first_not_of("0123456789", at + 7) - at - 7);
    }
    // The integrating installer's list: the sample's printer to create and an
    // installed printer of an older copy of its driver, which the run updates.
    void ListWithAPrinterToUpdate(int jobs) {
        ASSERT_EQ(MachineTool({"driver", "add", "Ordal LP 1200 PCL6", "--env", "Windows x64", "--file", "old.dll"})
                      .exitCode,
                  0);
        ASSERT_EQ(MachineTool({"printer", "add", "Office", "--driver", "Ordal LP 1200 PCL6", "--port", "LPT1:"}).exitCode,
                  0);
        ASSERT_EQ(MachineTool({"printer", "jobs", "Office", std::to_string(jobs)}).exitCode, 0);
        list_.SetServices(&services_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        FillList();
    }

    // The list's records (a finished run empties the list).
    void FillList() {
        list_.ClearList(0);
        list_.ClearList(1);
        ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal LP 1200 PCL6", u"New One", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0,
                                         0, 0),
                  1);
        ASSERT_EQ(list_.AddPrinterObject(1, u"Ordal LP 1200 PCL6", u"Office", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0,
                                         0, 0),
                  1);
    }

    fs::path medium_;
    ListServices services_;
    CPrinterObjectListEx list_;
};

// The sample run stages the x64 driver of its printer and goes on through
// every step; the staged files keep the archive attribute only.
TEST_F(StagingE2eTest, TheSampleRunStagesItsDriver) {
    RunResult run = Setup();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string log = Log();
    EXPECT_NE(log.find("Action ended ReadSettingsAndPrepare. Return value 00000000."), std::string::npos) << log;
    EXPECT_NE(log.find("Copying the driver files..."), std::string::npos) << log;
    EXPECT_NE(log.find("Action ended CheckAndCopyDriverFiles. Return value 00000000."), std::string::npos) << log;
    EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
    EXPECT_EQ(Reported(), "0");
}

// Too little free space stops the run before anything is staged: message 164,
// error number 30 for the integrating installer.
TEST_F(StagingE2eTest, TooLittleFreeSpace) {
    M().SetIni("Disk", "FreeBytes", std::to_string(20ull * 1048576));
    RunResult run = Setup();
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
    RunResult run = Setup();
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
    run = Setup("second.log");
    log = Log("second.log");
    EXPECT_NE(log.find("Action ended ReadSettingsAndPrepare. Return value 80010018."), std::string::npos) << log;
    EXPECT_EQ(Reported(), std::to_string(ErrDeleteFolder));
}

}  // namespace
