// What an administrator reads after a silent run that was given bad values or
// ran out of disk: the real Setup from the medium, with hostile Silent.ini,
// InsDrv.ini, setup.ini and INF values, reports the error number to an
// integrating installer, installs nothing, and its trace log names the file,
// the key and the rule the value breaks. A disk that fills while the
// uninstaller is copied is said as a full disk.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/machine/ini.h"
#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace refused_values_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

class RefusedValuesE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = std::make_unique<TempMachine>();
        PlaceMedium(*machine_);
    }
    TempMachine& M() { return *machine_; }
    fs::path Medium(const std::string& file) { return M().Folder() / "medium" / file; }
    // Replaces `from` by `to` in a file of the medium (its link to the build's
    // file is broken first).
    void Change(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = ReadFile(Medium(file));
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " is not in " << file;
        text.replace(at, from.size(), to);
        fs::remove(Medium(file));
        WriteFile(Medium(file), text);
    }
    // A silent run with `settings` as its Silent.ini; the error number it
    // reports to an integrating installer.
    std::string RunSetup(const std::string& settings) {
        WriteFile(M().Linux("C:\\Silent.ini"), settings);
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
        testsupport::Run({Medium("Setup.exe").string(), "/S", "/CONFIG", "C:\\Silent.ini", "/W", handle, "/LOG",
                          "C:\\setup.log"});
        return LastIntegratorReport();
    }
    std::string Log() { return ReadUtf16File(M().Linux("C:\\setup.log")); }
    std::string Sample() { return ReadFile(Medium("Silent.ini")); }

    std::unique_ptr<TempMachine> machine_;
};

// ---- hostile values ---------------------------------------------------------------------------

constexpr const char* kHead = "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\n";

struct Hostile {
    const char* name;
    const char* file;  // the file changed: one of the medium, or "Silent.ini" (the sample settings); "" none
    const char* from;  // the text in it replaced
    std::string to;
    std::string entry;  // the one [Printer Info] entry of the settings ("" the sample settings)
    const char* report;
    std::string trace;  // what the trace log says
};

void PrintTo(const Hostile& h, std::ostream* out) { *out << h.name; }

const std::string kLong(10000, 'P');

const Hostile kHostile[] = {
    {"an address part above 255", "Silent.ini", "=192.168.10.20", "=192.168.10.300", "", "29",
     "C:\\Silent.ini [Port Address] OFFICE_PORT is refused: the address is not four numbers from 0 to 255 "
     "separated by dots"},
    {"an address with a part too many", "Silent.ini", "=192.168.10.20", "=192.168.10.20.1", "", "29",
     "C:\\Silent.ini [Port Address] OFFICE_PORT is refused: the address is not four numbers"},
    {"a printer name of 10,000 characters", "", "", "", "Printer1=" + kLong + ",Ordal LP 1200 PCL6,LPT1:", "43",
     "C:\\Silent.ini [Printer Info] Printer1 is refused: the printer name is too long."},
    {"a printer name with a control character", "", "", "", "Printer1=Front\x01" "Desk,Ordal LP 1200 PCL6,LPT1:",
     "26", "C:\\Silent.ini [Printer Info] Printer1 is refused: the printer name holds a character"},
    {"a share name with a colon", "", "", "", "Printer1=Front Desk,Ordal LP 1200 PCL6,LPT1:,,Desk:1", "28",
     "C:\\Silent.ini [Printer Info] Printer1 is refused: the share name holds a character"},
    {"a share name with a quote", "", "", "", "Printer1=Front Desk,Ordal LP 1200 PCL6,LPT1:,,Desk\"1", "28",
     "*** ERROR : The share name must not contain any of the characters \" , \\ / [ ] : | < > + = ; ? * or a "
     "control character. (printer Front Desk)"},
    {"an entry without a port", "", "", "", "Printer1=Front Desk,Ordal LP 1200 PCL6", "25",
     "C:\\Silent.ini [Printer Info] Printer1 is refused: it does not give a printer name, a driver and a port"},
    // A line without a key name (a generated file whose key came out empty)
    // is refused where it stands, and the entries around it are not skipped.
    {"a line without a key name first", "", "", "",
     "=Lager,Ordal LP 1200 PCL6,LPT2:\r\nP2=Buero,Ordal LP 1200 PCL6,LPT1:,*\r\nP3=Keller,Ordal LP 1200 PCL6,LPT3:",
     "25", "C:\\Silent.ini [Printer Info] =Lager,Ordal LP 1200 PCL6,LPT2: is refused: the line has no key name."},
    {"a line without a key name second", "", "", "",
     "P2=Buero,Ordal LP 1200 PCL6,LPT1:,*\r\n=Lager,Ordal LP 1200 PCL6,LPT2:\r\nP3=Keller,Ordal LP 1200 PCL6,LPT3:",
     "25", "C:\\Silent.ini [Printer Info] =Lager,Ordal LP 1200 PCL6,LPT2: is refused: the line has no key name."},
    // A line without "=" is no entry the list of keys shows: it is refused
    // where it stands, not passed over, and so is a key given twice.
    {"a line without an equals sign", "", "", "",
     "P1=Buero,Ordal LP 1200 PCL6,LPT1:,*\r\nLager,Ordal LP 1200 PCL6,LPT2:\r\nP3=Keller,Ordal LP 1200 PCL6,LPT3:",
     "25",
     "C:\\Silent.ini [Printer Info] Lager,Ordal LP 1200 PCL6,LPT2: is refused: the line is no entry: it has no \"=\"."},
    {"a colon for the equals sign", "", "", "",
     "P1=Buero,Ordal LP 1200 PCL6,LPT1:,*\r\nP2:Lager,Ordal LP 1200 PCL6,LPT2:\r\nP3=Keller,Ordal LP 1200 PCL6,LPT3:",
     "25",
     "C:\\Silent.ini [Printer Info] P2:Lager,Ordal LP 1200 PCL6,LPT2: is refused: the line is no entry: it has no "
     "\"=\"."},
    {"a bare key between two entries", "", "", "",
     "P1=Buero,Ordal LP 1200 PCL6,LPT1:,*\r\nP2\r\nP3=Keller,Ordal LP 1200 PCL6,LPT3:", "25",
     "C:\\Silent.ini [Printer Info] P2 is refused: the line is no entry: it has no \"=\"."},
    {"a key given twice", "", "", "",
     "P1=Buero,Ordal LP 1200 PCL6,LPT1:,*\r\nP1=Lager,Ordal LP 1200 PCL6,LPT2:\r\nP3=Keller,Ordal LP 1200 PCL6,LPT3:",
     "25",
     "C:\\Silent.ini [Printer Info] P1=Lager,Ordal LP 1200 PCL6,LPT2: is refused: the key P1 is given on an earlier "
     "line too, and only the first line of a key is read: each printer needs a key of its own."},
    // A settings file put together from parts: the profile functions read the
    // first [Printer Info] only, so a second header is refused where it
    // stands, and so is a key of [Port Address] given twice (an appended
    // correction), or that section given twice.
    {"a second [Printer Info] header", "", "", "",
     "P1=Buero,Ordal LP 1200 PCL6,LPT1:,*\r\n[SelectJob]\r\nSelectJob=1\r\n[printer info]\r\n"
     "P3=Keller,Ordal LP 1200 PCL6,LPT3:",
     "25",
     "C:\\Silent.ini [printer info] is refused: the section [Printer Info] is given a second time, and only the lines "
     "under its first header are read: every line of it belongs under one header."},
    {"a port address given twice", "", "", "",
     "P1=Buero,Ordal LP 1200 PCL6,OFFICE,*\r\n[Port Address]\r\nCreatePorts=1\r\nOFFICE=10.0.0.1\r\n"
     "OFFICE=10.0.0.2",
     "25",
     "C:\\Silent.ini [Port Address] OFFICE=10.0.0.2 is refused: the key OFFICE is given on an earlier line too, and "
     "only the first line of a key is read: each port is given once."},
    {"a second [Port Address] header", "", "", "",
     "P1=Buero,Ordal LP 1200 PCL6,OFFICE,*\r\n[Port Address]\r\nCreatePorts=1\r\n[Port Address]\r\n"
     "OFFICE=10.0.0.1",
     "25",
     "C:\\Silent.ini [Port Address] is refused: the section [Port Address] is given a second time, and only the "
     "lines under its first header are read: every line of it belongs under one header."},
    // A port name with a blank at its edge would be a port no printer is put on.
    {"a blank before the port name", "", "", "",
     "P1=Buero,Ordal LP 1200 PCL6, OFFICE,*\r\n[Port Address]\r\nCreatePorts=1\r\nOFFICE=10.0.0.1", "29",
     "C:\\Silent.ini [Printer Info] P1 is refused: the port name begins or ends with a space or a tab."},
    {"a blank after the port name, ports through the port helper", "MISC/InsDrv.ini", "Dynamic=0",
     "Dynamic=1\r\nStandardTcpIpPort=No", "P1=Buero,Ordal LP 1200 PCL6,OFFICE ,*\r\n[Port Address]\r\nCreatePorts=1\r\nOFFICE=10.0.0.1",
     "29", "C:\\Silent.ini [Printer Info] P1 is refused: the port name begins or ends with a space or a tab."},
    {"a product that climbs out", "MISC/InsDrv.ini", "Product=ORDAL_PCL6", "Product=..\\Evil", "", "25",
     "InsDrv.ini [Installer Info] Product is refused: it holds a folder separator"},
    {"a product with a drive", "MISC/InsDrv.ini", "Product=ORDAL_PCL6", "Product=C:Evil", "", "25",
     "InsDrv.ini [Installer Info] Product is refused: it holds a drive"},
    {"a product with a slash", "MISC/InsDrv.ini", "Product=ORDAL_PCL6", "Product=Ordal/PCL6", "", "25",
     "InsDrv.ini [Installer Info] Product is refused: it holds a folder separator"},
    {"a product with a control character", "MISC/InsDrv.ini", "Product=ORDAL_PCL6", "Product=ORDAL\x07PCL6", "",
     "25", "InsDrv.ini [Installer Info] Product is refused: it holds a control character."},
    {"a product of 10,000 characters", "MISC/InsDrv.ini", "Product=ORDAL_PCL6", "Product=" + kLong, "", "25",
     "InsDrv.ini [Installer Info] Product is refused: it is longer than 255 characters."},
    {"a module name that climbs out", "MISC/InsDrv.ini", "ModuleName=OrdalPCL6", "ModuleName=..", "", "25",
     "InsDrv.ini [ModuleInfo] ModuleName is refused: it names a folder"},
    {"an uninstaller folder of its own", "MISC/InsDrv.ini", "UninstallPath=DEFAULT", "UninstallPath=C:\\Elsewhere",
     "", "25", "InsDrv.ini [Installer Info] UninstallPath is refused: only DEFAULT is allowed."},
    {"a driver file that climbs out of the INF's folder", "MISC/Win2003VISTA_x64/PCL6/OrdalP6.inf",
     "DriverFile=ORDP6DRV.DLL", "DriverFile=..\\..\\ORDP6DRV.DLL", "Printer1=Front Desk,Ordal LP 1200 PCL6,LPT1:",
     "60",
     "PCL6\\OrdalP6.inf DriverFile of Ordal LP 1200 PCL6 is refused: it holds a folder separator"},
    {"a copied file on a drive", "MISC/Win2003VISTA_x64/PCL6/OrdalP6.inf", "ORDP6RES.DLL\r\nORDP6.HLP",
     "C:ORDP6RES.DLL\r\nORDP6.HLP", "Printer1=Front Desk,Ordal LP 1200 PCL6,LPT1:", "60",
     "PCL6\\OrdalP6.inf CopyFiles of Ordal LP 1200 PCL6 is refused: it holds a drive"},
    {"a resource module outside the medium", "setup.ini", "ResourceModule=SetupUI.dll",
     "ResourceModule=..\\..\\SetupUI.dll", "", "96",
     "setup.ini [ModuleInfo] ResourceModule is refused: it holds a folder separator"},
    // The uninstaller's files are copied after the printers exist; their names
    // are refused before anything is installed.
    {"an uninstaller resource module that climbs out", "MISC/Uninst.ini", "ResourceModule=UninstRes.dll",
     "ResourceModule=..", "", "12", "Uninst.ini [ModuleInfo] ResourceModule is refused: it names a folder"},
    {"an uninstaller resource module by its full path", "MISC/Uninst.ini", "ResourceModule=UninstRes.dll",
     "ResourceModule=C:\\Windows\\UninstRes.dll", "", "12",
     "Uninst.ini [ModuleInfo] ResourceModule is refused: it holds a"},
};

class HostileValueTest : public RefusedValuesE2eTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileValueTest, IsRefusedAndNamedInTheTraceLog) {
    const Hostile& h = GetParam();
    std::string settings = h.entry.empty() ? Sample() : std::string(kHead) + h.entry + "\r\n";
    if (std::string(h.file) == "Silent.ini") {
        const size_t at = settings.find(h.from);
        ASSERT_NE(at, std::string::npos) << h.from;
        settings.replace(at, std::string(h.from).size(), h.to);
    } else if (h.file[0] != 0) {
        Change(h.file, h.from, h.to);
    }
    EXPECT_EQ(RunSetup(settings), h.report) << Log();
    EXPECT_NE(Log().find(h.trace), std::string::npos) << h.trace << "\n" << Log();
    EXPECT_EQ(Log().find("Setup completed successfully."), std::string::npos) << Log();
    // Nothing was installed: no printer, driver or Standard TCP/IP port of the settings.
    EXPECT_TRUE(LinesWith(MachineTool({"printers"}).out, "Ordal").empty()) << MachineTool({"printers"}).out;
    EXPECT_TRUE(LinesWith(MachineTool({"drivers"}).out, "Ordal").empty()) << MachineTool({"drivers"}).out;
    EXPECT_TRUE(LinesWith(MachineTool({"ports"}).out, "Standard TCP/IP").empty()) << MachineTool({"ports"}).out;
}

INSTANTIATE_TEST_SUITE_P(Values, HostileValueTest, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// ---- a full disk ------------------------------------------------------------------------------

// The disk fills while the uninstaller is copied, at its copy of InsCmn.dll:
// the trace line names the file and says the disk is full, the run reports
// error 30 with message 164. The budget is what a first run copies before the
// uninstaller's step (cut off there), plus the uninstaller's files before
// InsCmn.dll, so it holds whatever the build's files weigh.
TEST_F(RefusedValuesE2eTest, ADiskThatFillsDuringTheUninstallersCopyIsAFullDisk) {
    constexpr unsigned long long kPlenty = 1ull << 40;
    ASSERT_EQ(MachineTool({"disk", "fills-after", std::to_string(kPlenty)}).exitCode, 0);
    WriteFile(M().Linux("C:\\Silent.ini"), Sample());
    const RunResult cut = testsupport::Run({Medium("Setup.exe").string(), "/S", "/CONFIG", "C:\\Silent.ini", "/LOG",
                                            "C:\\setup.log"},
                                           {{"HOST_KILL_AT", "Action start InstallUninstallerStep."}});
    ASSERT_NE(cut.exitCode, 1) << "the run was not cut off\n" << Log();
    const unsigned long long before = kPlenty - static_cast<unsigned long long>(host::MachineIni::Load(
                                                    M().Folder() / "machine.ini")
                                                    .GetInt("Disk", "FillsAfterBytes", 0));
    ASSERT_GT(before, 0u);

    SetUp();  // a fresh machine
    unsigned long long budget = before;
    for (const char* file : {"UNINSTAL.exe", "Uninst.ini", "UninstRes.dll"}) budget += fs::file_size(Medium("MISC") / file);
    ASSERT_EQ(MachineTool({"disk", "fills-after", std::to_string(budget)}).exitCode, 0);
    EXPECT_EQ(RunSetup(Sample()), "30") << Log();
    EXPECT_NE(Log().find("*** ERROR : InsCmn.dll could not be copied to C:\\Program Files\\Ordal\\PrnUninstall\\"
                         "ORDAL_PCL6: There is not enough space on the disk."),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("Message: The disk is full."), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Setup completed successfully."), std::string::npos) << Log();
}

// ---- a medium that leaves ---------------------------------------------------------------------

// The medium leaves while the uninstaller is copied from it, at its copy of
// Uninst.ini (a stick pulled, a share dropped): that file and the ones after
// it are named with the system's own reason, the path not found.
TEST_F(RefusedValuesE2eTest, AMediumThatLeavesDuringTheUninstallersCopyIsAPathNotFound) {
    ASSERT_EQ(MachineTool({"disk", "leaves-at", "Uninst.ini"}).exitCode, 0);
    EXPECT_EQ(RunSetup(Sample()), "12") << Log();
    for (const char* file : {"Uninst.ini", "InsCmn.dll"})
        EXPECT_NE(Log().find(std::string("*** ERROR : ") + file +
                             " could not be copied to C:\\Program Files\\Ordal\\PrnUninstall\\ORDAL_PCL6: The system "
                             "cannot find the path specified."),
                  std::string::npos)
            << file << "\n" << Log();
    EXPECT_EQ(Log().find("Access is denied."), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Setup completed successfully."), std::string::npos) << Log();
}

}  // namespace refused_values_e2e_test
