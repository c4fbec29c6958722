// The installation of drivers and printers by the real Setup from the medium,
// silently, on a fresh machine: what `machine printers|drivers|ports` and the
// machine's folders show afterwards, the replacement of installed printers
// and drivers, and a failed installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace installation_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kModel = "Ordal LP 1200 PCL6";

class InstallationE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        PlaceMedium(M());
    }
    // A silent run with the medium's Silent.ini (and `more` settings after
    // it), reporting to an integrating installer's window; the lParam of its
    // report.
    std::string RunSetup(const std::string& more = "") {
        // The medium's settings with the shared lab printer given the
        // Windows NT x86 driver for its clients.
        std::string settings = ReadFile(M().Folder() / "medium" / "Silent.ini");
        const std::string lab = "LAB_PORT,,LAB\n";
        const size_t labAt = settings.find(lab);
        EXPECT_NE(labAt, std::string::npos) << settings;
        if (labAt != std::string::npos) settings.replace(labAt, lab.size(), "LAB_PORT,,LAB,8\n");
        WriteFile(M().Linux("C:\\Silent.ini"), settings + more);
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
        const RunResult run = testsupport::Run({(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG",
                                                "C:\\Silent.ini", "/W", handle, "/LOG", "C:\\setup.log"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        std::string last;
        for (const auto& e : host::ReadJournal())
            if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) last = e.text;
        const size_t at = last.find("lParam=");
        return at == std::string::npos ? "" : last.substr(at + 7, last.find_first_not_of("0123456789", at + 7) - at - 7);
    }
    // An older copy of the driver the run installs, with printers of it.
    void InstallOlderDriver(const std::vector<const char*>& printers) {
        ASSERT_EQ(MachineTool({"driver", "add", kModel, "--env", "Windows x64", "--file", "old1200.dll"}).exitCode, 0);
        for (const char* printer : printers)
            ASSERT_EQ(MachineTool({"printer", "add", printer, "--driver", kModel, "--port", "LPT1:"}).exitCode, 0);
    }
    std::string Log() { return ReadUtf16File(M().Linux("C:\\setup.log")); }
    // Replaces the first `from` of a file of the medium (a link to the build's
    // copy, which stays as it is).
    void EditMedium(const std::string& file, const std::string& from, const std::string& to) {
        ASSERT_TRUE(EditMediumFile(M().Folder() / "medium" / file, {{from, to}})) << file;
    }
    // The medium's printing module of platform 210, and a line of Silent.ini's [SelectMenu].
    void Platform210(const std::string& selectMenuLine) {
        EditMedium("MISC/InsDrv.ini", "ModulePlatform=0", "ModulePlatform=210");
        EditMedium("Silent.ini", "[SelectMenu]\n", "[SelectMenu]\n" + selectMenuLine + "\n");
    }
    std::vector<std::string> JournalOf(const std::string& kind) {
        std::vector<std::string> out;
        for (const auto& e : host::ReadJournal())
            if (e.kind == kind) out.push_back(e.text);
        return out;
    }
};

// The answer to the question about the driver found installed: add printers
// and delete the old driver first.
constexpr const char* kDeleteOldDriver = "[SelectJob]\r\nSelectJob=2\r\nDeleteDriver=1\r\n";

TEST_F(InstallationE2eTest, TheSampleSettingsInstallDriversPortsAndPrinters) {
    EXPECT_EQ(RunSetup(), "0") << Log();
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
    // The driver for Windows x64 and, for the shared printer's clients, Windows NT x86:
    // the medium's x86 INF lists its models under [Ordal.NTx86] only.
    EXPECT_EQ(LinesWith(drivers, std::string(kModel) + "\tWindows x64\tversion=3").size(), 1u) << drivers;
    EXPECT_EQ(LinesWith(drivers, std::string(kModel) + "\tWindows NT x86\tversion=3").size(), 1u) << drivers;
    EXPECT_TRUE(fs::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\W32X86\\3\\ORDP6DRV.DLL")));
    EXPECT_EQ(LinesWith(ports, "OFFICE_PORT\tStandard TCP/IP Port").size(), 1u) << ports;
    EXPECT_EQ(LinesWith(ports, "LAB_PORT\tStandard TCP/IP Port").size(), 1u) << ports;
    // The INF copy for the driver store and the 64-bit helper among the driver's files.
    bool oemCopy = false;
    for (const auto& entry : fs::directory_iterator(M().Linux("C:\\Windows\\INF")))
        oemCopy = oemCopy || entry.path().filename().string().rfind("oem", 0) == 0;
    EXPECT_TRUE(oemCopy);
    EXPECT_TRUE(fs::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\OrdalPCL664.dll")));
}

// A driver set kept out of the driver store installs when the medium's
// folder of each environment holds its catalogue: the start-up checks the
// medium, before anything is installed.
TEST_F(InstallationE2eTest, ADriverSetOutsideTheDriverStoreInstallsWithTheMediumsCatalogues) {
    EditMedium("MISC/InsDrv.ini", "NoRegistDriverStore=NO", "NoRegistDriverStore=YES");
    EXPECT_EQ(RunSetup(), "0") << Log();
    const std::string drivers = MachineTool({"drivers"}).out;
    EXPECT_EQ(LinesWith(drivers, std::string(kModel) + "\tWindows x64").size(), 1u) << drivers;
    EXPECT_EQ(LinesWith(drivers, std::string(kModel) + "\tWindows NT x86").size(), 1u) << drivers;
}

// A driver whose configuration file the INF names with more characters than
// any file name has is never installed: the run fails with error 60 and the
// trace log names the refused field and the driver.
TEST_F(InstallationE2eTest, ADriverWithoutItsConfigurationFileFailsTheRun) {
    EditMedium("MISC/Win2003VISTA_x64/PCL6/OrdalP6.inf", "ConfigFile=ORDP6UI.DLL",
               "ConfigFile=" + std::string(1500, 'U') + ".DLL");
    EXPECT_EQ(RunSetup(), "60") << Log();
    EXPECT_TRUE(LinesWith(MachineTool({"drivers"}).out, kModel).empty());
    EXPECT_NE(Log().find(std::string("ConfigFile of ") + kModel + " is refused"), std::string::npos) << Log();
    EXPECT_NE(Log().find(std::string("(driver ") + kModel + ")"), std::string::npos) << Log();
}

TEST_F(InstallationE2eTest, ReplacedPrintersAndDriversGoBeforeTheInstallation) {
    InstallOlderDriver({"Old Office"});
    EXPECT_EQ(RunSetup(kDeleteOldDriver), "0") << Log();
    EXPECT_TRUE(LinesWith(MachineTool({"printers"}).out, "Old Office").empty());
    EXPECT_FALSE(fs::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\old1200.dll")));
    EXPECT_EQ(LinesWith(MachineTool({"drivers"}).out, std::string(kModel) + "\tWindows x64").size(), 1u);
    EXPECT_NE(Log().find("Removing the printers and printer drivers"), std::string::npos) << Log();
}

TEST_F(InstallationE2eTest, APrinterThatCannotBeRemovedStopsTheSilentRun) {
    InstallOlderDriver({"Still Used"});
    // The printer opens for the start-up checks and the saving of the restore
    // data, then no more: it cannot be deleted; question 58, answered Yes.
    ASSERT_EQ(MachineTool({"spooler", "inject", "open", "Still Used", "1450", "--skip", "4"}).exitCode, 0);
    EXPECT_EQ(RunSetup(kDeleteOldDriver), "89") << Log();
    EXPECT_FALSE(LinesWith(MachineTool({"printers"}).out, "Still Used").empty());
    EXPECT_TRUE(fs::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\old1200.dll")));
}

// A printing module of platform 210: the silent run decides the module's
// firewall exception from Silent.ini (RpcFirewall 1: enabled, else disabled)
// and its last step adds it through the module's firewall helper; the
// installer's own authorisation is the wizard's alone.
TEST_F(InstallationE2eTest, APlatform210ModuleGetsItsFirewallExceptionAsSilentIniSays) {
    Platform210("RpcFirewall=1");
    EXPECT_EQ(RunSetup(), "0") << Log();
    EXPECT_EQ(JournalOf("fwhelper"), std::vector<std::string>{"module ordalpcl6 product=ORDAL_PCL6 enable=1 -> 1"});
    const std::string firewall = MachineTool({"firewall", "list"}).out;
    EXPECT_EQ(LinesWith(firewall, "app\tordalpcl6\tordalpcl6\t-1").size(), 1u) << firewall;

    machine_ = std::make_unique<TempMachine>();
    PlaceMedium(M());
    Platform210("RpcFirewall=0");
    EXPECT_EQ(RunSetup(), "0") << Log();
    EXPECT_EQ(JournalOf("fwhelper"), std::vector<std::string>{"module ordalpcl6 product=ORDAL_PCL6 enable=0 -> 1"});
    EXPECT_EQ(LinesWith(MachineTool({"firewall", "list"}).out, "app\tordalpcl6\tordalpcl6\t0").size(), 1u);
}

// The spooler refuses to make the default printer: the printer registration
// of this Windows fails, the silent run logs the system's reason for the
// printer and stops with error 60; no printer of the settings is made.
TEST_F(InstallationE2eTest, APrinterTheSpoolerRefusesStopsTheRunWithError60) {
    ASSERT_EQ(MachineTool({"spooler", "inject", "add", kModel}).exitCode, 0);
    EXPECT_EQ(RunSetup(), "60") << Log();
    EXPECT_NE(Log().find("Action ended InstallDriversAndPrinters. Return value 8001003c."), std::string::npos) << Log();
    EXPECT_NE(Log().find("Access is denied"), std::string::npos) << Log();
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_TRUE(LinesWith(printers, kModel).empty()) << printers;
}

}  // namespace installation_e2e_test
