// A port for an address through the maker's port SDK of the work folder's
// discovery folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/spooler_state.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace network_port_test {

using namespace putest;

class NetworkPortTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        Set(u"TEMPPATH", u"C:\\Work\\");
    }
    // A module of this name once loaded stays mapped, so each goes to a work folder of its own.
    void PlaceSdk(const char* work, const char* module) {
        std::filesystem::create_directories(M().Linux(std::string(work) + "DDI"));
        std::filesystem::copy_file(module, M().Linux(std::string(work) + "DDI\\HOVA_SDK.dll"));
        Set(u"TEMPPATH", host::U16(work));
    }
    CPrinterUtilEx util_;
};

TEST_F(NetworkPortTest, ThePortIsMadeByTheSdkOrNotAtAll) {
    EXPECT_EQ(util_.CreateNetworkPort(u"127.0.0.60"), 0);  // no SDK in the folder
    PlaceSdk("C:\\Other\\", ZURI_MODULE);  // a library without CreatePort
    EXPECT_EQ(util_.CreateNetworkPort(u"127.0.0.60"), 0);
    PlaceSdk("C:\\Work\\", HOVA_SDK_MODULE);
    EXPECT_EQ(util_.CreateNetworkPort(u""), 0);
    EXPECT_EQ(util_.CreateNetworkPort(u"127.0.0.60"), 1);
    EXPECT_TRUE(testsupport::PortListed(u"IP_127.0.0.60"));
    ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", "xcv-addport", "IP_127.0.0.61"}).exitCode, 0);
    EXPECT_EQ(util_.CreateNetworkPort(u"127.0.0.61"), 0);
    EXPECT_FALSE(testsupport::PortListed(u"IP_127.0.0.61"));
    ASSERT_FALSE(Site().log.empty());
    EXPECT_EQ(Site().log.back(), u"No port created for 127.0.0.61 (PORT_CREATION_FAILED).");
}

}  // namespace network_port_test
