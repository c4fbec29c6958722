// The main job end to end: the real Setup from the assembled medium installs
// silently into a fresh machine, scenario by scenario and on every machine
// preset; what the `machine` tool, the registry, the trace log and an
// integrating installer's message show afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace main_job_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kPcl6 = "Ordal LP 1200 PCL6";
constexpr const char* kTcpPorts = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";

class MainJobE2eTest : public ::testing::Test {
protected:
    void Fresh(const std::string& preset) {
        machine_.reset();
        machine_ = std::make_unique<TempMachine>(preset);
        PlaceMedium(*machine_);
    }
    TempMachine& M() { return *machine_; }
    std::string SampleSettings() { return ReadFile(M().Folder() / "medium" / "Silent.ini"); }
    // A silent run with `settings` as its Silent.ini, reporting to an
    // integrating installer's window; the lParam of its report ("" for none).
    std::string RunSetup(const std::string& settings) {
        WriteFile(M().Linux("C:\\Silent.ini"), settings);
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
        size_t earlier = 0;
        for (const auto& e : host::ReadJournal())
            if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) ++earlier;
        const RunResult run = testsupport::Run({(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG",
                                                "C:\\Silent.ini", "/W", handle, "/LOG", "C:\\setup.log"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        std::string last;
        size_t reports = 0;
        for (const auto& e : host::ReadJournal()) {
            if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) {
                last = e.text;
                ++reports;
            }
        }
        EXPECT_EQ(reports, earlier + 1);
        const size_t at = last.find("lParam=");
        return at == std::string::npos ? "" : last.substr(at + 7, last.find_first_not_of("0123456789", at + 7) - at - 7);
    }
    std::string Log() { return ReadUtf16File(M().Linux("C:\\setup.log")); }
    std::string Tool(const std::vector<std::string>& args) { return MachineTool(args).out; }
    // Nothing of the driver set is left registered: no driver, printer or port of it.
    void ExpectNothingInstalled() {
        EXPECT_TRUE(LinesWith(Tool({"drivers"}), "Ordal").empty()) << Tool({"drivers"});
        EXPECT_TRUE(LinesWith(Tool({"printers"}), "Ordal").empty()) << Tool({"printers"});
        EXPECT_TRUE(LinesWith(Tool({"ports"}), "Standard TCP/IP").empty()) << Tool({"ports"});
    }

    std::unique_ptr<TempMachine> machine_;
};

// ---- scenarios --------------------------------------------------------------------------------

struct Scenario {
    const char* name;
    std::vector<std::vector<std::string>> prepare;  // `machine` commands before the run
    const char* settings;                           // Silent.ini after [SelectMenu] and [InstallComplete]
    const char* report;                             // the integrating installer's lParam
    std::vector<std::string> printers;              // lines `machine printers` shows (each exactly once)
    std::vector<std::string> ports;                 // lines `machine ports` shows
    std::vector<std::string> drivers;               // lines `machine drivers` shows
    std::vector<std::string> registry;              // {key, text} pairs the key's export holds
    const char* trace;                              // a trace-log line
    std::vector<std::string> devices = {};          // lines `machine device list` shows
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

constexpr const char* kHead = "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n";

const Scenario kScenarios[] = {
    {"a printer on LPT1:",
     {},
     "[Printer Info]\r\nPrinter1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\n",
     "0",
     {"Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tdefault"},
     {},
     {"Ordal LP 1200 PCL6\tWindows x64\tversion=3"},
     {},
     "Setup completed successfully."},
    {"a printer on a new TCP/IP port for a host on the loopback network",
     {{"net", "host", "add", "ORDALLP1200", "127.0.0.7"}},
     "[Printer Info]\r\nPrinter1=Warehouse,Ordal LP 1200 PCL5e,IP_127.0.0.7,*\r\n"
     "[Port Address]\r\nCreatePorts=1\r\nIP_127.0.0.7=127.0.0.7\r\n",
     "0",
     {"Warehouse\tdriver=Ordal LP 1200 PCL5e\tport=IP_127.0.0.7\tdefault"},
     {"IP_127.0.0.7\tStandard TCP/IP Port"},
     {"Ordal LP 1200 PCL5e\tWindows x64\tversion=3"},
     {"IP_127.0.0.7", "\"HostName\"=\"127.0.0.7\"", "IP_127.0.0.7", "\"Protocol\"=dword:00000001", "IP_127.0.0.7",
      "\"PortNumber\"=dword:0000238c", "IP_127.0.0.7", "\"SNMP Enabled\"=dword:00000001"},
     "Setup completed successfully."},
    {"two printers, one of them shared",
     {},
     "[Printer Info]\r\nPrinter1=Accounts,Ordal LP 1200 PCL6,LPT1:,*\r\n"
     "Printer2=Reception,Ordal LP 1600 PCL6,LPT2:,,RECEPTION\r\n",
     "0",
     {"Accounts\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tdefault", "Reception\tdriver=Ordal LP 1600 PCL6\tport=LPT2:\tshare=RECEPTION"},
     {},
     {"Ordal LP 1200 PCL6\tWindows x64\tversion=3", "Ordal LP 1600 PCL6\tWindows x64\tversion=3"},
     {},
     "Setup completed successfully."},
    {"an older driver of the same name is replaced",
     {{"driver", "add", kPcl6, "--env", "Windows x64", "--file", "old1200.dll"},
      {"printer", "add", "Old Office", "--driver", kPcl6, "--port", "LPT3:"}},
     "[Printer Info]\r\nPrinter1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\n"
     "[SelectJob]\r\nSelectJob=2\r\nDeleteDriver=1\r\n",
     "0",
     {"Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tdefault"},
     {},
     {"Ordal LP 1200 PCL6\tWindows x64\tversion=3\tC:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDP6DRV.DLL"},
     {},
     "Removing the printers and printer drivers"},
    {"a file of the installed driver is held by another program",
     {{"driver", "add", kPcl6, "--env", "Windows x64", "--file", "ORDP6DRV.DLL"},
      {"printer", "add", "Old Office", "--driver", kPcl6, "--port", "LPT3:"},
      {"lock", "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDP6DRV.DLL"}},
     "[Printer Info]\r\nPrinter1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\n[SelectJob]\r\nSelectJob=1\r\n",
     "24",
     {"Old Office\tdriver=Ordal LP 1200 PCL6\tport=LPT3:"},
     {},
     {"Ordal LP 1200 PCL6\tWindows x64\tversion=3"},
     {},
     "Message: A file of the installation is in use. Close all programs that print, then try again."},
    // A silent run installs the printers its settings name and has no Plug
    // and Play step: a USB printer of the driver set already connected is
    // left as it was, and no printer is made for it.
    {"a USB printer of the driver set connected before the run",
     {{"device", "add", "usb", "USBPRINT\\ORDALLP_1200P6", "--desc", kPcl6, "--mfg", "Ordal"}},
     "[Printer Info]\r\nPrinter1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\n",
     "0",
     {"Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tdefault"},
     {},
     {"Ordal LP 1200 PCL6\tWindows x64\tversion=3"},
     {},
     "Setup completed successfully.",
     {"usb\tconnected\thwid=USBPRINT\\ORDALLP_1200P6"}},
    // The free space suffices at the start; the drive fills while the driver
    // files are staged, at the copy of the driver library itself.
    {"a disk that fills during the copy",
     {{"disk", "fills-at", "ORDP6DRV.DLL"}},
     "[Printer Info]\r\nPrinter1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\n",
     "30",
     {},
     {},
     {},
     {},
     "Message: The disk is full."},
};

class MainJobScenarioTest : public MainJobE2eTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(MainJobScenarioTest, InstallsOnAFreshMachine) {
    const Scenario& s = GetParam();
    Fresh("win7-x64");
    for (const auto& command : s.prepare) ASSERT_EQ(MachineTool(command).exitCode, 0) << command[0];
    EXPECT_EQ(RunSetup(std::string(kHead) + s.settings), s.report) << Log();
    const std::string printers = Tool({"printers"}), ports = Tool({"ports"}), drivers = Tool({"drivers"});
    for (const auto& line : s.printers) EXPECT_EQ(LinesWith(printers, line).size(), 1u) << line << "\n" << printers;
    for (const auto& line : s.ports) EXPECT_EQ(LinesWith(ports, line).size(), 1u) << line << "\n" << ports;
    for (const auto& line : s.drivers) EXPECT_EQ(LinesWith(drivers, line).size(), 1u) << line << "\n" << drivers;
    for (size_t i = 0; i + 1 < s.registry.size(); i += 2) {
        const std::string exported = Tool({"reg", "export", kTcpPorts + s.registry[i]});
        EXPECT_NE(exported.find(s.registry[i + 1]), std::string::npos) << s.registry[i + 1] << "\n" << exported;
    }
    // Only the printers the settings name (and the machine held before) are there.
    EXPECT_EQ(LinesWith(printers, "driver=Ordal").size(), s.printers.size()) << printers;
    EXPECT_EQ(LinesWith(drivers, "Ordal").size(), s.drivers.size()) << drivers;
    EXPECT_NE(Log().find(s.trace), std::string::npos) << Log();
    const std::string devices = Tool({"device", "list"});
    for (const auto& line : s.devices) EXPECT_EQ(LinesWith(devices, line).size(), 1u) << line << "\n" << devices;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, MainJobScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// A second run with the same settings leaves one printer of each name and one
// port of each address: the printer names are taken, so the run stops before
// it changes anything and says why.
TEST_F(MainJobE2eTest, ASecondRunDuplicatesNothing) {
    Fresh("win7-x64");
    const std::string settings = SampleSettings();
    ASSERT_EQ(RunSetup(settings), "0") << Log();
    const std::string printers = Tool({"printers"}), ports = Tool({"ports"}), drivers = Tool({"drivers"});
    EXPECT_EQ(RunSetup(settings), "44") << Log();
    EXPECT_NE(Log().find("A printer, connection or share with this name already exists on this computer."),
              std::string::npos)
        << Log();
    EXPECT_EQ(Tool({"printers"}), printers);
    EXPECT_EQ(Tool({"ports"}), ports);
    EXPECT_EQ(LinesWith(Tool({"drivers"}), "Ordal").size(), LinesWith(drivers, "Ordal").size());
}

// ---- restarts ---------------------------------------------------------------------------------

constexpr const char* kHeldDriverFile = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\old1200.dll";

// Settings that replace the older driver and its printers with Front Desk on LPT1:.
constexpr const char* kReplaceTheOlder =
    "[Printer Info]\r\nPrinter1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\n"
    "[SelectJob]\r\nSelectJob=2\r\nDeleteDriver=1\r\n";

// The machine holds an older driver of the same name with a printer on it.
void OlderDriverInstalled() {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"driver", "add", kPcl6, "--env", "Windows x64", "--file", "old1200.dll"},
          std::vector<std::string>{"printer", "add", "Old Office", "--driver", kPcl6, "--port", "LPT3:"}})
        ASSERT_EQ(MachineTool(command).exitCode, 0) << command[0];
}

// A file of the installed driver that another program holds stops the run
// before it changes anything; the restart ends that program, and the same
// settings then install.
TEST_F(MainJobE2eTest, AFileHeldUntilARestartStopsTheRunAndTheRunAfterTheRestartInstalls) {
    Fresh("win7-x64");
    OlderDriverInstalled();
    ASSERT_EQ(MachineTool({"lock", kHeldDriverFile}).exitCode, 0);
    const std::string settings = std::string(kHead) + kReplaceTheOlder;
    EXPECT_EQ(RunSetup(settings), "24") << Log();
    EXPECT_NE(Log().find("Message: A file of the installation is in use."), std::string::npos) << Log();
    EXPECT_EQ(LinesWith(Tool({"printers"}), "Front Desk").size(), 0u) << Tool({"printers"});

    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    fs::remove(M().Linux("C:\\setup.log"));
    EXPECT_EQ(RunSetup(settings), "0") << Log();
    const std::string printers = Tool({"printers"});
    EXPECT_EQ(LinesWith(printers, "Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tdefault").size(), 1u) << printers;
    EXPECT_TRUE(LinesWith(printers, "Old Office").empty()) << printers;
    EXPECT_EQ(LinesWith(Tool({"drivers"}), "Ordal LP 1200 PCL6\tWindows x64\tversion=3\t"
                                           "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDP6DRV.DLL")
                  .size(),
              1u)
        << Tool({"drivers"});
}

// The machine restarts while the run installs, after the printer and the
// driver it replaces are gone. The restart carries out the work the run left
// for it (its copy of InsDrv.ini is deleted); the next run, whose settings let
// it resume, reads back the restore data, leaves out what was done and
// finishes the installation.
TEST_F(MainJobE2eTest, ARunCutOffByARestartIsResumedFromItsRestoreData) {
    Fresh("win7-x64");
    OlderDriverInstalled();
    const std::string settings = std::string(kHead) + kReplaceTheOlder + "[Restore Info]\r\nRestoreMode=Yes\r\n";
    WriteFile(M().Linux("C:\\Silent.ini"), settings);
    const RunResult cut = testsupport::Run({(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG",
                                            "C:\\Silent.ini", "/LOG", "C:\\setup.log"},
                                           {{"HOST_KILL_AT", "Installing the printer drivers and printers"}});
    ASSERT_NE(cut.exitCode, 1) << "the run was not cut off\n" << Log();
    EXPECT_TRUE(LinesWith(Tool({"printers"}), "Old Office").empty()) << Tool({"printers"});
    EXPECT_TRUE(LinesWith(Tool({"drivers"}), "Ordal").empty()) << Tool({"drivers"});
    const fs::path restore = M().Linux("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_LIST.ini");
    ASSERT_TRUE(fs::exists(restore));

    const size_t before = host::ReadJournal().size();
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    const auto journal = host::ReadJournal();
    EXPECT_TRUE(std::any_of(journal.begin() + static_cast<std::ptrdiff_t>(before), journal.end(), [](const auto& e) {
        return e.kind == "reboot" && e.text.rfind("deleted: ", 0) == 0 && e.text.find("InsDrv.ini") != std::string::npos;
    }));

    fs::remove(M().Linux("C:\\setup.log"));
    EXPECT_EQ(RunSetup(settings), "0") << Log();
    // The settings step and the removal were done before the restart.
    EXPECT_EQ(Log().find("ReadSettingsAndPrepare"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Removing the printers"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Setup completed successfully."), std::string::npos) << Log();
    const std::string printers = Tool({"printers"});
    EXPECT_EQ(LinesWith(printers, "Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tdefault").size(), 1u) << printers;
    EXPECT_EQ(LinesWith(printers, "driver=Ordal").size(), 1u) << printers;
    EXPECT_EQ(LinesWith(Tool({"drivers"}), "Ordal").size(), 1u) << Tool({"drivers"});
    EXPECT_FALSE(fs::exists(restore));
}

// ---- every preset -----------------------------------------------------------------------------

struct PresetCase {
    const char* preset;
    const char* environment;  // the driver's environment when the run installs; null when it refuses
    const char* report;       // the integrating installer's lParam
    const char* message;      // the refusal's message in the trace log
};

TEST_F(MainJobE2eTest, EveryPresetInstallsOrRefusesAsItsSystemDemands) {
    const PresetCase cases[] = {
        {"win2000", nullptr, "72", "This version of Windows is not supported by this driver set."},
        {"xp-x86", nullptr, "72", "This version of Windows is not supported by this driver set."},
        {"xp-x64", "Windows x64", "0", nullptr},
        {"2003r2-x64", "Windows x64", "0", nullptr},
        {"vista-x86", "Windows NT x86", "0", nullptr},
        {"vista-ia64", nullptr, "72", "This version of Windows is not supported by this driver set."},
        {"win7-x64", "Windows x64", "0", nullptr},
        {"2008r2-core", "Windows x64", "0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        Fresh(c.preset);
        EXPECT_EQ(RunSetup(SampleSettings()), c.report) << Log();
        if (c.environment == nullptr) {
            EXPECT_NE(Log().find(std::string("Message: ") + c.message), std::string::npos) << Log();
            ExpectNothingInstalled();
            continue;
        }
        const std::string printers = Tool({"printers"});
        EXPECT_EQ(LinesWith(Tool({"drivers"}), std::string(kPcl6) + "\t" + c.environment + "\tversion=3").size(), 1u)
            << Tool({"drivers"});
        EXPECT_EQ(LinesWith(printers, "Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=OFFICE_PORT").size(), 1u)
            << printers;
        EXPECT_EQ(LinesWith(printers, "Ordal LP 1200 PCL6 (Lab)\tdriver=Ordal LP 1200 PCL6\tport=LAB_PORT\tshare=LAB").size(), 1u)
            << printers;
        EXPECT_NE(Log().find("Setup completed successfully."), std::string::npos) << Log();
    }
}

}  // namespace main_job_e2e_test
