// An installation interrupted after its restore data were saved, and the next
// run that resumes it: the real Setup from the medium, silently, with the
// shared printer list held by the test as an integrating installer would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/status.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "records/addin_manager.h"
#include "records/printer_object_list.h"
#include "tests/support/byte_writer.h"
#include "tests/support/temp_machine.h"

namespace restore_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kRestoreFolder = "C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\";
constexpr const char* kDriverFolder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
constexpr const char16_t* kListName = u"ORDAL_INSTALLER_OBJECT";

// The trace log as UTF-8 text.
std::string LogText(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    return host::U8(text);
}

DWORD U32At(const std::string& s, size_t at) {
    DWORD v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

class ListServices : public PrinterListServices {
public:
    std::u16string GetProperty(const char16_t* name) override {
        return std::u16string(name) == u"MEMFILENAME" ? kListName : u"";
    }
    void SetProperty(const char16_t*, const std::u16string&) override {}
    INT GetDriverVersionNumber() override { return 3; }
    void ReportError(DWORD, const std::u16string&) override {}
};

class RestoreE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        PlaceMedium();
        MachineTool({"driver", "add", "Ordal LP 1200 PCL6", "--env", "Windows x64", "--file", "old.dll"});
        MachineTool({"driver", "add", "Drv A", "--env", "Windows x64", "--file", "drv.dll", "--file", "AAA.CPI",
                     "--file", "a.dll", "--file", "QXADZ1.INI"});
        WriteFile(M().Linux(std::string(kDriverFolder) + "AAA.CPI"),
                  "[Add-Ins]\r\nProductName=Alpha\r\nVersion=1.0\r\nDependentFiles=a.dll\r\n");
        for (const char* printer : {"A", "B"})
            ASSERT_EQ(MachineTool({"printer", "add", printer, "--driver", "Ordal LP 1200 PCL6", "--port", "LPT1:"}).exitCode, 0);
        ASSERT_EQ(MachineTool({"printer", "add", "Addin P", "--driver", "Drv A", "--port", "LPT1:"}).exitCode, 0);
        // A's settings: a DEVMODE, printer data and an add-in value.
        std::string devMode(220 * 2, '0');
        devMode.replace(68 * 2, 4, "dc00");  // dmSize 220
        const std::string printers = "HKLM\\System\\CurrentControlSet\\Control\\Print\\Printers\\A";
        ASSERT_EQ(MachineTool({"reg", "set", printers, "Default DevMode", "REG_BINARY", devMode}).exitCode, 0);
        ASSERT_EQ(MachineTool({"reg", "set", printers + "\\PrinterDriverData", "ADDIN_Mode", "REG_SZ", "on"}).exitCode,
                  0);
        // B opens for the start-up checks (the access check and the detection
        // of installed drivers), then no more, so that saving it fails.
        ASSERT_EQ(MachineTool({"spooler", "inject", "open", "B", "1450", "--skip", "2"}).exitCode, 0);
    }
    void TearDown() override {
        list_.ClosePrinterObjectList();
        MachineTest::TearDown();
    }

    // The medium on drive D: with add-ins supported.
    void PlaceMedium() {
        const fs::path root = testsupport::PlaceMedium(M());
        const fs::path insDrv = root / "MISC" / "InsDrv.ini";
        std::string text = ReadFile(insDrv);
        fs::remove(insDrv);  // a hard link to the build's copy
        text.replace(text.find("[Installer Info]\r\n") + 18, 0, "AddinCheck=1\r\n");
        // The printers to replace take the sample model as their new driver.
        text += "\r\n[OldModel_X64_2003VISTA]\r\nOld Drv=Ordal LP 1200 PCL6\r\n";
        WriteFile(insDrv, text);
    }

    // The list as the integrating installer fills it: a new printer and the
    // add-in printer among the existing ones, a record of its driver only (the
    // printer is kept; the installation does not make it again). A and B,
    // printers of an older copy of the driver the run installs, are found by
    // the run's own detection of installed drivers and replaced.
    void FillList() {
        list_.SetServices(&listServices_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal LP 1200 PCL6", u"New One", u"LPT1:", 3, u"", nullptr, 0, 0, u"",
                                         0, 0, 0),
                  1);
        ASSERT_EQ(list_.AddPrinterObject(6, u"Drv A", u"Addin P", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0, 0, 0), 1);
    }

    RunResult RunSetup(const std::string& settings, const std::string& log) {
        WriteFile(M().Linux("C:\\" + settings), "[Restore Info]\r\nRestoreMode=Yes\r\n[InstallComplete]\r\nReboot=0\r\n"
                  "[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\nP1=New One,Ordal LP 1200 PCL6,LPT1:\r\n");
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        window_ = window.out.substr(0, window.out.find_first_of("\r\n"));
        return testsupport::Run({(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", "C:\\" + settings, "/W",
                    window_, "/LOG", "C:\\" + log});
    }
    // An interactive run walked by a UI script; its trace log is C:\<log>.
    RunResult Wizard(const std::string& script, const std::string& log) {
        const fs::path scriptPath = M().Folder() / "ui-script.txt";
        WriteFile(scriptPath, "timeout 60000000\n" + script);
        return testsupport::Run({(M().Folder() / "medium" / "Setup.exe").string(), "/LOG", "C:\\" + log, "/V",
                                 "PortSelectCount=2"},
                                {{"HOST_UI_SCRIPT", scriptPath.string()}});
    }
    // lParam of the last report to the integrating installer.
    std::string Reported() { return LastIntegratorReport(); }
    fs::path Restore(const std::string& name) { return M().Linux(kRestoreFolder + name); }

    ListServices listServices_;
    CPrinterObjectListEx list_;
    std::string window_;
};

TEST_F(RestoreE2eTest, InterruptedRunAndResume) {
    using namespace addinfile;
    FillList();

    // Run 1: B cannot be saved; the question is logged and the run stops with
    // the restore data kept.
    RunResult run = RunSetup("Silent.ini", "run1.log");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string log1 = LogText(ReadFile(M().Linux("C:\\run1.log")));
    const size_t question = log1.find(" Message: ");
    ASSERT_NE(question, std::string::npos) << log1;
    EXPECT_NE(log1.substr(question, log1.find('\n', question) - question).find(" B "), std::string::npos) << log1;
    EXPECT_EQ(Reported(), std::to_string(ErrInstallDrivers)) << log1;
    for (const char* file : {"RST_PROP.dat", "RST_LIST.ini", "RST_PRN.dat"})
        EXPECT_TRUE(fs::exists(Restore(file))) << file;
    const std::string prn = ReadFile(Restore("RST_PRN.dat"));
    ASSERT_GT(prn.size(), 11512u);
    EXPECT_EQ(U32At(prn, 520), 1u);  // one printer
    Bytes name;
    name.Text(u"A", 520);
    EXPECT_EQ(prn.substr(524 + 4 + 520, 1040), name.b);
    EXPECT_EQ(U32At(prn, 524 + 4 + 520 + 4 * 1040 + 2 * 2080), 0xFA0000FAu);  // with its DEVMODE

    // The add-in files, byte for byte.
    Bytes info;
    info.U32(kInfoFileBegin).U32(kInfoFormat).U32(1).U32(kInfoRecordBegin).Text(u"Drv A", 520).U32(1);
    info.U32(kEntryBegin).Text(u"Alpha", 256).Text(u"1.0", 256).U32(1).U32(24).Counted(u"a.dll,QXADZ1.INI,AAA.CPI");
    info.U32(kEntryEnd).U32(kInfoRecordEnd).U32(kInfoFileEnd);
    EXPECT_EQ(ReadFile(Restore("AddinInfofile.dat")), info.b);
    Bytes trans;
    trans.U32(kTransFileBegin).U32(kTransFormat).U32(1).U32(kEntryBegin).Text(u"AAA.CPI", 260).Text(u"Alpha", 256);
    trans.Text(u"1.0", 256).U32(1).U32(5).Counted(u"a.dll").U32(kEntryEnd).U32(kTransFileEnd);
    EXPECT_EQ(ReadFile(Restore("AddinTransInfo.dat")), trans.b);
    Bytes addinPrn;
    addinPrn.U32(kPrnFileBegin).U32(kPrnFormat).U32(1).U32(kPrnRecordBegin).Text(u"A", 520).U32(1);
    addinPrn.U32(kPrnValueBegin).Text(u"ADDIN_Mode", 520).U32(1).U32(6).Counted(u"on").Unit(0);
    addinPrn.U32(kPrnValueEnd).U32(kPrnRecordEnd).U32(kPrnFileEnd);
    EXPECT_EQ(ReadFile(Restore("AddinPrnTransInfo.dat")), addinPrn.b);
    const std::string printers = MachineTool({"printers"}).out;
    for (const char* printer : {"A", "B", "Addin P"}) EXPECT_NE(printers.find(printer), std::string::npos) << printers;

    // Run 2 after a restart resumes: the saved records return, the settings
    // step is left out, and the finished run leaves no restore data behind.
    list_.ClosePrinterObjectList();
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"spooler", "clear"}).exitCode, 0);  // B can be opened again
    WriteFile(Restore("a.dll"), "a copy of the add-in file");
    run = RunSetup("Silent.ini", "run2.log");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string log2 = LogText(ReadFile(M().Linux("C:\\run2.log")));
    EXPECT_EQ(log2.find("Action start ReadSettingsAndPrepare."), std::string::npos) << log2;
    EXPECT_NE(log2.find(host::U8(u"Setup completed successfully.")), std::string::npos) << log2;
    EXPECT_EQ(Reported(), "0");
    for (const char* file : {"RST_PROP.dat", "RST_LIST.ini", "RST_PRN.dat", "AddinInfofile.dat", "AddinTransInfo.dat",
                             "AddinPrnTransInfo.dat", "a.dll"})
        EXPECT_FALSE(fs::exists(Restore(file))) << file;
}

// The same two runs in the wizard: the first stops at the question about B
// and ends at the interruption page (on the printer settings page the person
// chooses a port and types a name: the page takes no empty name); the second
// asks whether to resume and opens at the ready page, and its completion page
// offers the restart that the replaced printers need, which the user declines.
TEST_F(RestoreE2eTest, InterruptedAndResumedInTheWizard) {
    FillList();
    RunResult run = Wizard(R"(
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3037
click "&Next >"
dialog 3038
click "&Next >"
dialog 3040
select 3026 "LPT1:"
set 3074 "Typed name"
click "&Next >"
dialog 3048
click "&Install"
box 186 YES
ignore dialog 3049
box "could not be updated" YES
box "could not be completed" OK
dialog 3047
click "&Finish"
)",
                           "run1.log");
    EXPECT_EQ(run.err.find("UI script error"), std::string::npos) << run.err;
    for (const char* file : {"RST_LIST.ini", "RST_PRN.dat", "AddinInfofile.dat", "AddinPrnTransInfo.dat"})
        EXPECT_TRUE(fs::exists(Restore(file))) << file;

    list_.ClosePrinterObjectList();
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"spooler", "clear"}).exitCode, 0);  // B can be opened again
    run = Wizard(R"(
box 2603 YES
dialog 3048
click "&Install"
box 186 YES
ignore dialog 3049
dialog 3050
click "Restart the computer now"
click "&Finish"
box "restart the computer now" NO
)",
                 "run2.log");
    EXPECT_EQ(run.err.find("UI script error"), std::string::npos)
        << run.err << LogText(ReadFile(M().Linux("C:\\run2.log")));
    for (const char* file : {"RST_LIST.ini", "RST_PRN.dat", "AddinInfofile.dat", "AddinPrnTransInfo.dat"})
        EXPECT_FALSE(fs::exists(Restore(file))) << file;
}

// A printer of an older copy of the driver is replaced whatever the driver
// set's RestoreInstall says: it is saved before it is removed and made again
// with its settings. Only with RestoreInstall "ON" are restore data written
// (and deleted when the run ends); with "OFF" none are.
class ReplacementE2eTest : public MachineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReplacementE2eTest, APrinterIsReplacedWithItsSettings) {
    const fs::path insDrv = testsupport::PlaceMedium(M()) / "MISC" / "InsDrv.ini";
    std::string text = ReadFile(insDrv);
    fs::remove(insDrv);  // a hard link to the build's copy
    const size_t at = text.find("RestoreInstall=ON");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 17, std::string("RestoreInstall=") + GetParam());
    WriteFile(insDrv, text);
    ASSERT_EQ(MachineTool({"driver", "add", "Ordal LP 1200 PCL6", "--env", "Windows x64", "--file", "old.dll"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"printer", "add", "A", "--driver", "Ordal LP 1200 PCL6", "--port", "LPT1:", "--comment",
                           "Second floor"})
                  .exitCode,
              0);
    WriteFile(M().Linux("C:\\Silent.ini"), "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n"
                                          "[Printer Info]\r\nP1=New One,Ordal LP 1200 PCL6,LPT1:\r\n");
    const RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
    const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
    const RunResult run = testsupport::Run({(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG",
                                            "C:\\Silent.ini", "/W", handle, "/LOG", "C:\\setup.log"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string log = ReadUtf16File(M().Linux("C:\\setup.log"));
    EXPECT_EQ(LastIntegratorReport(), "0") << log;
    EXPECT_NE(log.find("Removing the printers and printer drivers"), std::string::npos) << log;

    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "A\tdriver=Ordal LP 1200 PCL6\tport=LPT1:").size(), 1u) << printers;
    EXPECT_EQ(LinesWith(printers, "New One\tdriver=Ordal LP 1200 PCL6\tport=LPT1:").size(), 1u) << printers;
    EXPECT_TRUE(LinesWith(MachineTool({"drivers"}).out, "old.dll").empty()) << MachineTool({"drivers"}).out;
    const std::string a =
        MachineTool({"reg", "export", "HKLM\\System\\CurrentControlSet\\Control\\Print\\Printers\\A"}).out;
    EXPECT_NE(a.find("\"Description\"=\"Second floor\""), std::string::npos) << a;
    for (const char* file : {"RST_LIST.ini", "RST_PRN.dat", "RST_PROP.dat"})
        EXPECT_FALSE(fs::exists(M().Linux(std::string(kRestoreFolder) + file))) << file;
}

INSTANTIATE_TEST_SUITE_P(RestoreInstall, ReplacementE2eTest, ::testing::Values("OFF", "ON"));

}  // namespace restore_e2e_test
