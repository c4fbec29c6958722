// A fresh machine with a site of the test's own, a printer utility whose
// driver section lists the models a test names, the silent settings file and
// an open shared printer list.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "discovery/device_discovery.h"
#include "host/base/utf.h"
#include "records/printer_object_list.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace disctest {

// The driver set lists `models`; nothing else is asked of the printer utility.
class ListedModelsUtil : public CPrinterUtilEx {
public:
    INT ReadDriverSection(LPCWSTR model) override { return models.count(model ? model : u"") ? 1 : 0; }
    std::set<std::u16string> models;
};

class DiscoveryTest : public putest::PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        Set(u"SILENTPATH", u"C:\\Silent.ini");
        Set(u"TEMPPATH", u"C:\\Work\\");
        Set(u"MEMFILENAME", u"DISCOVERY_TEST_LIST");
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
    }
    void TearDown() override {
        list_.ClosePrinterObjectList();
        PrinterUtilTest::TearDown();
    }
    // The silent settings file with the two lists (absent lists: no section).
    void WriteSilentIni(const std::vector<std::string>& models, const std::vector<std::string>& addresses,
                        bool withSections = true) {
        std::string text = "[Printer Info]\r\n";
        if (withSections) {
            text += "[" + host::U8(kModelSection) + "]\r\n";
            for (const auto& m : models) text += m + "\r\n";
            text += "[" + host::U8(kAddressSection) + "]\r\n";
            for (const auto& a : addresses) text += a + "\r\n";
        }
        testsupport::WriteFile(M().Linux("C:\\Silent.ini"), text);
    }
    // A found record as the library's callback gives it.
    static std::unique_ptr<DiscoveredDeviceRecord> Record(const std::u16string& address, const std::u16string& model,
                                                          const std::u16string& type = u"",
                                                          const std::u16string& name = u"",
                                                          const std::u16string& mac = u"") {
        auto r = std::make_unique<DiscoveredDeviceRecord>();
        std::fill(&r->fields[0][0], &r->fields[0][0] + sizeof r->fields / sizeof(WCHAR), u'\0');
        r->Set(DiscoveredDeviceRecord::Address, address.c_str(), address.size());
        r->Set(DiscoveredDeviceRecord::ModelName, model.c_str(), model.size());
        r->Set(DiscoveredDeviceRecord::DeviceType, type.c_str(), type.size());
        r->Set(DiscoveredDeviceRecord::DeviceName, name.c_str(), name.size());
        r->Set(DiscoveredDeviceRecord::MacAddress, mac.c_str(), mac.size());
        return r;
    }
    // "printer|driver|port|proc" of each list-0 record.
    std::vector<std::string> InstallRecords() {
        std::vector<std::string> out;
        for (INT i = 0; i < list_.GetInstallCount(); ++i) {
            const PrinterListRecord* r = list_.GetInstallRecord(i);
            out.push_back(host::U8(r->PrinterName) + "|" + host::U8(r->DriverName) + "|" + host::U8(r->PortName) + "|" +
                          std::to_string(r->Proc));
        }
        return out;
    }

    CPrinterObjectListEx list_;
    ListedModelsUtil util_;
};

}  // namespace disctest
