// The real Setup from the medium, run silently with the shared printer list
// held by the test as an integrating installer would: the sample Silent.ini's
// printers become list-0 records and their Standard TCP/IP ports are created
// first; a driver the driver set lacks stops the run with error 27.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "host/machine/machine.h"
#include "records/printer_list_layout.h"
#include "records/printer_object_list.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"

namespace silent_settings_e2e_test {

using namespace testsupport;

constexpr const char16_t* kListName = u"ORDAL_INSTALLER_OBJECT";

class SilentSettingsE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        PlaceMedium(M());
        list_.SetServices(&listServices_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        window_ = window.out.substr(0, window.out.find_first_of("\r\n"));
    }
    void TearDown() override {
        list_.ClosePrinterObjectList();
        MachineTest::TearDown();
    }
    RunResult RunSetup(const std::string& settings) {
        return testsupport::Run({(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", settings, "/W", window_, "/LOG",
                    "C:\\setup.log"});
    }
    // The list-0 record at `index` as the run left it in the mapping (the
    // finish empties the lists by their counts; the records stay).
    const PrinterListRecord& Written(int index) {
        return *reinterpret_cast<const PrinterListRecord*>(list_.GetView() + printerlist::kInstallListOffset +
                                                           index * printerlist::kRecordSize);
    }
    std::string Reported() { return LastIntegratorReport(); }
    std::string Trace() { return ReadUtf16File(M().Linux("C:\\setup.log")); }

    MappingListServices listServices_{kListName};
    CPrinterObjectListEx list_;
    std::string window_;
};

TEST_F(SilentSettingsE2eTest, SamplePrintersAreRecordedOnTheirNewPorts) {
    RunResult run = RunSetup("D:\\Silent.ini");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Reported(), "0") << Trace();

    struct Expected {
        const char16_t* printer;
        const char16_t* port;
    } expected[] = {{u"Ordal LP 1200 PCL6", u"OFFICE_PORT"}, {u"Ordal LP 1200 PCL6 (Lab)", u"LAB_PORT"}};
    for (int i = 0; i < 2; ++i) {
        const PrinterListRecord& record = Written(i);
        EXPECT_EQ(record.Kind, 0);
        EXPECT_EQ(std::u16string(record.DriverName), u"Ordal LP 1200 PCL6");
        EXPECT_EQ(std::u16string(record.PrinterName), expected[i].printer);
        EXPECT_EQ(std::u16string(record.PortName), expected[i].port);
        EXPECT_EQ(std::u16string(record.ShareName), i == 1 ? u"LAB" : u"");
        EXPECT_EQ(record.Additionals, 0);
        EXPECT_EQ(record.cVersion, 3);
    }
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_NE(ports.find("OFFICE_PORT\tStandard TCP/IP Port"), std::string::npos) << ports;
    EXPECT_NE(ports.find("LAB_PORT\tStandard TCP/IP Port"), std::string::npos) << ports;
    const std::string address = MachineTool({"reg", "query",
                                             "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard "
                                             "TCP/IP Port\\Ports\\OFFICE_PORT",
                                             "IPAddress"})
                                    .out;
    EXPECT_NE(address.find("192.168.10.20"), std::string::npos) << address;
}

TEST_F(SilentSettingsE2eTest, ADriverOutsideTheDriverSetStopsTheRun) {
    WriteFile(M().Linux("C:\\Unknown.ini"), "[SelectMenu]\r\nPrinter=1\r\n[InstallComplete]\r\nReboot=0\r\n"
                                           "[Printer Info]\r\nP1=Office,Ordal LP 9999,LPT1:\r\n");
    RunResult run = RunSetup("C:\\Unknown.ini");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Reported(), std::to_string(ErrVariantNotFound));
    EXPECT_NE(Trace().find("*** ERROR : The driver Ordal LP 9999 is not in this driver set."), std::string::npos)
        << Trace();
}

}  // namespace silent_settings_e2e_test
