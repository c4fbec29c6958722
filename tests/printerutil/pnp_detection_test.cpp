// Connected-printer detection over the machine's Plug and Play devices.
#include <gtest/gtest.h>

#include "host/pnp/pnp.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace pnp_detection_test {

using namespace putest;

// These registry branches are the second argument of the detection calls; the IEEE 1394 calls are
// given the LPTENUM branch.
constexpr char16_t kUsbBranch[] = u"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT";
constexpr char16_t kLptBranch[] = u"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM";

// Set replaces both model lists and puts restoreInstall_ back to 1, so each round starts from the
// same state and a 0 read afterwards comes from the answer.
class ModelLists : public FixedDriverSet {
public:
    void Set(std::initializer_list<const char16_t*> usb, std::initializer_list<const char16_t*> ieee1394) {
        usbModels_.RemoveAll();
        ieee1394Models_.RemoveAll();
        for (const char16_t* m : usb) usbModels_.Add(CString(m));
        for (const char16_t* m : ieee1394) ieee1394Models_.Add(CString(m));
        restoreInstall_ = 1;
    }
};

struct Device {
    host::pnp::Bus bus;
    const char16_t* hardwareId;
    const char16_t* description;
};

class DetectionTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        Site().driverSetInfo = &driverSet_;
    }
    // Plugs a device in; its instance id.
    std::u16string Add(const Device& d) {
        host::pnp::NewDevice device;
        device.bus = d.bus;
        device.hardwareId = d.hardwareId;
        device.description = d.description;
        std::string error;
        const std::u16string id = host::pnp::AddDevice(device, error);
        EXPECT_FALSE(id.empty()) << error;
        return id;
    }
    ModelLists driverSet_;
    CPrinterUtilEx util_;
};

TEST_F(DetectionTest, ModeZeroRecordsThePresenceOfEveryModel) {
    using host::pnp::Bus;
    struct Case {
        const char* what;
        std::vector<Device> devices;
        const char16_t* usbExist;
        const char16_t* ieee1394Exist;
    } cases[] = {
        {"none", {}, u"0", u"0"},
        {"one of two models", {{Bus::Usb, u"OrdalA", u"Ordal LP 1200"}}, u"0", u"0"},
        {"both, one in another case",
         {{Bus::Usb, u"OrdalA", u"Ordal LP 1200"}, {Bus::Usb, u"OrdalB", u"ORDAL LP 1300"}}, u"1", u"0"},
        {"two instances of one model",
         {{Bus::Usb, u"OrdalA", u"Ordal LP 1200"}, {Bus::Usb, u"OrdalA2", u"Ordal LP 1200"}}, u"1", u"0"},
        {"IEEE 1394 with its instance names",
         {{Bus::Ieee1394, u"Ordal&X1", u"Ordal LX 100"}, {Bus::Ieee1394, u"Ordal&X2", u"ordal lx 100"}}, u"0", u"1"},
        {"a parallel printer is no IEEE 1394 printer",
         {{Bus::Parallel, u"OrdalP", u"Ordal LX 100"}, {Bus::Ieee1394, u"Ordal&X1", u"Ordal LX 100"}}, u"0", u"0"},
    };
    for (const auto& c : cases) {
        // Lists and both properties are reset every round, and the devices are removed at its end,
        // so cases do not leak into each other.
        driverSet_.Set({u"Ordal LP 1200", u"Ordal LP 1300"}, {u"Ordal LX 100", u"Ordal LX 200"});
        Set(u"USBEXIST", u"0");
        Set(u"IEEE1394EXIST", u"0");
        std::vector<std::u16string> ids;
        for (const auto& d : c.devices) ids.push_back(Add(d));
        EXPECT_EQ(util_.DetectUsbPrinterAsk(0, kUsbBranch), 1u) << c.what;
        EXPECT_EQ(util_.DetectIeee1394PrinterAsk(0, kLptBranch), 1u) << c.what;
        EXPECT_EQ(Get(u"USBEXIST"), c.usbExist) << c.what;
        EXPECT_EQ(Get(u"IEEE1394EXIST"), c.ieee1394Exist) << c.what;
        // The generic class's detection without the question finds the same.
        Set(u"USBEXIST", u"0");
        EXPECT_EQ(util_.DetectUsbPrinter(0, kUsbBranch), 1u) << c.what;
        EXPECT_EQ(Get(u"USBEXIST"), c.usbExist) << c.what;
        // Mode 0 only records presence and never raises a message.
        EXPECT_TRUE(Site().messages.empty()) << c.what;
        for (const auto& id : ids) host::pnp::RemoveDevice(id);
    }
}

TEST_F(DetectionTest, AnEmptyModelListSetsThePropertyAndAsksNothing) {
    driverSet_.Set({}, {});
    Set(u"USBEXIST", u"0");
    Set(u"IEEE1394EXIST", u"0");
    // With empty lists, mode 1 returns 0, sets both properties to "1" and asks no question.
    EXPECT_EQ(util_.DetectUsbPrinterAsk(1, kUsbBranch), 0u);
    EXPECT_EQ(util_.DetectIeee1394PrinterAsk(1, kLptBranch), 0u);
    EXPECT_EQ(Get(u"USBEXIST"), u"1");
    EXPECT_EQ(Get(u"IEEE1394EXIST"), u"1");
    EXPECT_TRUE(Site().messages.empty());
}

TEST_F(DetectionTest, ModeOneAsksWithTheDevicesFound) {
    driverSet_.Set({u"Ordal LP 1200"}, {u"Ordal LX 100"});
    Add({host::pnp::Bus::Usb, u"OrdalA", u"Ordal LP 1200"});
    Add({host::pnp::Bus::Usb, u"OrdalA2", u"ordal lp 1200"});
    struct Case {
        INT answer;
        const char16_t* yesNo;
        INT restoreInstall;
    } cases[] = {{6, u"Yes", 0}, {7, u"No", 1}, {2, u"Yes", 0}};
    for (const auto& c : cases) {
        driverSet_.Set({u"Ordal LP 1200"}, {u"Ordal LX 100"});
        Site().messages.clear();
        Site().answer = c.answer;
        EXPECT_EQ(util_.DetectUsbPrinterAsk(1, kUsbBranch), 1u);
        ASSERT_EQ(Site().messages.size(), 1u);
        EXPECT_EQ(Site().messages[0].id, 135u);
        // The question's argument lists each matching description after a newline, in the case the
        // device reports.
        EXPECT_EQ(Site().messages[0].args, std::vector<std::u16string>{u"\nOrdal LP 1200\nordal lp 1200"});
        EXPECT_EQ(Get(u"YESNO"), c.yesNo);
        EXPECT_EQ(driverSet_.IsRestoreInstall(), c.restoreInstall);
    }
    // No IEEE 1394 device, and a branch that does not exist: the question without devices.
    Site().messages.clear();
    // With no matching device, or no such branch, a different question is raised: 176 for IEEE
    // 1394 and 134 for USB.
    EXPECT_EQ(util_.DetectIeee1394PrinterAsk(1, kLptBranch), 1u);
    EXPECT_EQ(util_.DetectUsbPrinterAsk(1, u"SYSTEM\\CurrentControlSet\\Enum\\NOSUCH"), 1u);
    ASSERT_EQ(Site().messages.size(), 2u);
    EXPECT_EQ(Site().messages[0].id, 176u);
    EXPECT_EQ(Site().messages[1].id, 134u);
}

}  // namespace pnp_detection_test
