// The installation of drivers and printers by the real Setup from the medium,
// silently, on a fresh machine: what `machine printers|drivers|ports` and the
// machine's folders show afterwards, the replacement of installed printers
// and drivers, and a failed installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "records/printer_object_list.h"
#include "tests/e2e/staged_driver_set.h"
#include "tests/support/temp_machine.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kListName = u"ORDAL_INSTALLER_OBJECT";
constexpr const char* kModel = "Ordal LP 1200 PCL6";

class ListServices : public PrinterListServices {
public:
    std::u16string GetProperty(const char16_t* name) override {
        return std::u16string(name) == u"MEMFILENAME" ? kListName : u"";
    }
    void SetProperty(const char16_t*, const std::u16string&) override {}
    INT GetDriverVersionNumber() override { return 3; }
    void ReportError(DWORD, const std::u16string&) override {}
};

// The lines of a `machine` listing that contain `text`.
std::vector<std::string> LinesWith(const std::string& listing, const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        if (line.find(text) != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

class InstallationE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        PlaceMedium(M());
        LayStagedDriverSet(M());
    }
    void TearDown() override {
        list_.ClosePrinterObjectList();
        MachineTest::TearDown();
    }
    // A silent run with the medium's Silent.ini, reporting to an integrating
    // installer's window; the lParam of its report.
    std::string Setup(const std::vector<std::string>& extra = {}) {
        // The medium's settings with the lab printer shared and given the
        // Windows NT x86 driver for its clients.
        std::string settings = ReadFile(M().Folder() / "medium" / "Silent.ini");
        const std::string lab = "LAB_PORT\n";
        const size_t labAt = settings.find(lab);
        EXPECT_NE(labAt, std::string::npos) << settings;
        if (labAt != std::string::npos) settings.replace(labAt, lab.size(), "LAB_PORT,,LAB,8\n");
        WriteFile(M().Linux("C:\\Silent.ini"), settings);
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
        std::vector<std::string> argv{(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Silent.ini",
                                      "/W", handle, "/LOG", "C:\\setup.log"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const RunResult run = testsupport::Run(argv);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        std::string last;
        for (const auto& e : host::ReadJournal())
            if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) last = e.text;
        const size_t at = last.find("lParam=");
        return at == std::string::npos ? "" : last.substr(at + 7, last.find_first_not_of("0123456789", at + 7) - at - 7);
    }
    std::string Log() {
        const std::string bytes = ReadFile(M().Linux("C:\\setup.log"));
        std::u16string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        return host::U8(text);
    }
    // Installed printers the run finds as an integrating installer marked them.
    void MarkInstalled(const std::vector<std::pair<std::u16string, INT>>& printers, const std::u16string& driver,
                       INT environments) {
        list_.SetServices(&services_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        for (const auto& [printer, proc] : printers) {
            ASSERT_EQ(list_.AddPrinterObject(3, driver.c_str(), printer.c_str(), u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0,
                                             0, environments),
                      1);
            list_.SetCurrentProc(proc);
        }
    }

    ListServices services_;
    CPrinterObjectListEx list_;
};

TEST_F(InstallationE2eTest, TheSampleSettingsInstallDriversPortsAndPrinters) {
    EXPECT_EQ(Setup(), "0") << Log();
    const std::string printers = MachineTool({"printers"}).out;
    const std::string drivers = MachineTool({"drivers"}).out;
    const std::string ports = MachineTool({"ports"}).out;
    // The default printer on the office port, the lab printer shared as LAB.
    const auto office = LinesWith(printers, "Ordal LP 1200 PCL6\tdriver=");
    ASSERT_EQ(office.size(), 1u) << printers;
    EXPECT_NE(office[0].find("port=OFFICE_PORT"), std::string::npos) << printers;
    EXPECT_NE(office[0].find("default"), std::string::npos) << printers;
    const auto lab = LinesWith(printers, "Ordal LP 1200 PCL6 (Lab)");
    ASSERT_EQ(lab.size(), 1u) << printers;
    EXPECT_NE(lab[0].find("port=LAB_PORT\tshare=LAB"), std::string::npos) << printers;
    // The driver for Windows x64 and, for the shared printer's clients, Windows NT x86.
    EXPECT_EQ(LinesWith(drivers, std::string(kModel) + "\tWindows x64\tversion=3").size(), 1u) << drivers;
    EXPECT_EQ(LinesWith(drivers, std::string(kModel) + "\tWindows NT x86\tversion=3").size(), 1u) << drivers;
    EXPECT_EQ(LinesWith(ports, "OFFICE_PORT\tStandard TCP/IP Port").size(), 1u) << ports;
    EXPECT_EQ(LinesWith(ports, "LAB_PORT\tStandard TCP/IP Port").size(), 1u) << ports;
    // The INF copy for the driver store and the 64-bit helper among the driver's files.
    bool oemCopy = false;
    for (const auto& entry : fs::directory_iterator(M().Linux("C:\\Windows\\INF")))
        oemCopy = oemCopy || entry.path().filename().string().rfind("oem", 0) == 0;
    EXPECT_TRUE(oemCopy);
    EXPECT_TRUE(fs::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\OrdalPCL664.dll")));
}

TEST_F(InstallationE2eTest, ReplacedPrintersAndDriversGoBeforeTheInstallation) {
    ASSERT_EQ(MachineTool({"driver", "add", "Ordal LP 900", "--env", "Windows x64", "--file", "old900.dll"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"printer", "add", "Old Office", "--driver", "Ordal LP 900", "--port", "LPT1:"}).exitCode, 0);
    MarkInstalled({{u"Old Office", 2}}, u"Ordal LP 900", 0);
    EXPECT_EQ(Setup(), "0") << Log();
    EXPECT_TRUE(LinesWith(MachineTool({"printers"}).out, "Old Office").empty());
    EXPECT_TRUE(LinesWith(MachineTool({"drivers"}).out, "Ordal LP 900").empty());
    // The restore points of the removal and the installation.
    EXPECT_NE(Log().find("Removing the printers and printer drivers"), std::string::npos) << Log();
}

TEST_F(InstallationE2eTest, APrinterThatCannotBeRemovedStopsTheSilentRun) {
    ASSERT_EQ(MachineTool({"driver", "add", "Ordal LP 900", "--env", "Windows x64", "--file", "old900.dll"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"printer", "add", "Still Used", "--driver", "Ordal LP 900", "--port", "LPT1:"}).exitCode, 0);
    // Another printer of the old driver keeps it in use: question 56, answered Yes.
    MarkInstalled({}, u"Ordal LP 900", 0);
    ASSERT_EQ(list_.AddPrinterObject(3, u"Ordal LP 900", u"", u"", 3, u"", nullptr, 0, 0, u"", 0, 0, 0), 1);
    list_.SetCurrentProc(2);
    EXPECT_EQ(Setup(), "89") << Log();
    EXPECT_FALSE(LinesWith(MachineTool({"drivers"}).out, "Ordal LP 900").empty());
    EXPECT_TRUE(LinesWith(MachineTool({"printers"}).out, kModel).empty());
}

}  // namespace
