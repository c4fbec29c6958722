// The printer utility in a run: over the site the program hands down, it
// reaches the properties, messages and installer operations through the
// engine's context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/printer_util_site_engine.h"
#include "spooler/inscmn_table.h"
#include "spooler/printer_records.h"
#include "tests/engine/engine_fakes.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace application_site_test {

class IaProxy : public CInstallerOpsProxyEx {
public:
    DWORD has = 1;
    DWORD HasImpl() override { return has; }
    DWORD GetRunningEnvironmentBit() override { return 16; }
    // Worked example: 0x12 & 0x3D gives 0x10, which is 16, so the answer is 1; any other bit among
    // 1, 4, 8 and 32 makes it 0.
    INT IsOnlyRunningEnvironment(DWORD mask) override { return (mask & 0x3D) == 16 ? 1 : 0; }
    void AppendEnvironmentSuffix(LPWSTR out, LPCWSTR base) override {
        std::u16string text = std::u16string(base) + u"_IA64_2003VISTA";
        // The copy includes the terminator, so out must hold the base, 15 more characters and one
        // terminator.
        std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
    }
    DWORD GetSupportedEnvironments() override { return 0x19; }
    DWORD EnumNetworkShares(CStringArray* out) override {
        out->Add(CString(u"PrinterShare"));
        return 0;
    }
    // The port-monitor file update: it succeeds and notes the folder.
    std::vector<std::u16string> stopFolders;
    // Records each folder and answers 1, so a test can compare the folders the utility passed.
    DWORD StopSpoolerAndServices(LPWSTR folder) override {
        stopFolders.push_back(folder);
        return 1;
    }
    INT GetMaxPrinterNameLength() override { return 12; }
};

class ApplicationSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine's site replaces the application's for the test, and TearDown puts the
        // previous one back.
        previousSite_ = SetApplicationPrinterUtilSite(&EnginePrinterUtilSite());
        // The proxy, a new utility and the library are handed to actions_; the fixture keeps raw
        // pointers to proxy_ and library_ so it can change and compare them.
        actions_.Adopt(proxy_, new CPrinterUtilEx, library_);
        context_.actions = &actions_;
    }
    void TearDown() override { SetApplicationPrinterUtilSite(previousSite_); }
    CPrinterUtilSite* previousSite_ = nullptr;
    testsupport::TempMachine machine_;
    enginetest::FakeContext context_;
    enginetest::AdoptingActions actions_;
    IaProxy* proxy_ = new IaProxy;
    CInsCmnLibEx* library_ = new CInsCmnLibEx;
};

TEST_F(ApplicationSiteTest, OperationsReachTheApplicationThroughTheContext) {
    CPrinterUtil& util = *actions_.GetPrinterUtil();
    EXPECT_EQ(util.CheckSystemPrerequisite(), 0u);
    // With HasImpl answering 0, the check fails with 0x8001000F and adds one message, number 17,
    // to the context.
    proxy_->has = 0;
    EXPECT_EQ(util.CheckSystemPrerequisite(), 0x8001000Fu);
    ASSERT_EQ(context_.messages.size(), 1u);
    EXPECT_EQ(context_.messages[0].number, 17u);

    INT index = 0;
    // 0x12 has bits 2 and 16; only 16 counts, and it maps to index 4.
    EXPECT_EQ(util.GetEnvironmentIndexForBit(0x12, &index), 1u);  // only IA64 counts
    EXPECT_EQ(index, 4);
    WCHAR text[64] = {};
    util.AppendOsSuffix(text, u"M", 7, 64);
    EXPECT_EQ(std::u16string(text), u"M_IA64_2003VISTA");

    EXPECT_EQ(util.BuildAdditionalDrivers(0x21), 0u);
    WCHAR value[1024] = {};
    context_.store.GetProperty(u"ADDDRIVERLEVEL", value);
    EXPECT_EQ(std::u16string(value), u"25");

    context_.strings[141] = u"[Basic]";
    context_.Set(u"UILevel", u"2");
    CString prefixed(u"Setup");
    // UILevel 2 puts string 141 in front of the text, followed by a space.
    util.AddUiLevelPrefix(prefixed);
    EXPECT_EQ(prefixed.Str(), u"[Basic] Setup");
}

TEST_F(ApplicationSiteTest, TheSiteHandsOnTheDispatchersObjectsAndTheSupportedSystems) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // The site answers with the very library object that was handed to actions_, and its shares
    // and flags come from the proxy and the context.
    EXPECT_EQ(site.GetInsCmnLib(), library_);
    CStringArray shares;
    site.EnumNetworkShares(shares);
    ASSERT_EQ(shares.GetSize(), 1);
    EXPECT_EQ(shares.GetAt(0).Str(), u"PrinterShare");
    context_.supportOsFlag = 0x20000800;
    EXPECT_EQ(site.GetSupportedSystemFlags(), 0x20000800u);
    // Here the call gives back the text it was given.
    EXPECT_EQ(site.GetModulePropertyOr(u"Ordal LP 1200"), u"Ordal LP 1200");
}

TEST_F(ApplicationSiteTest, NamesAndRecordsUseTheProxyAndTheContext) {
    CPrinterUtil& util = *actions_.GetPrinterUtil();
    // The proxy's limit of printer names.
    context_.runMode = 1;
    // The name has 13 characters, one more than the proxy's limit of 12, so it fails with
    // 0x8001002B and message 32.
    context_.Set(u"PrinterName", u"Thirteen char");
    EXPECT_EQ(util.ValidatePrinterName(1), 0x8001002Bu);
    ASSERT_EQ(context_.messages.size(), 1u);
    EXPECT_EQ(context_.messages[0].number, 32u);
    WCHAR name[520] = {};
    EXPECT_EQ(util.MakeUniquePrinterName(const_cast<LPWSTR>(u"KESTA Ordal LP 1200 PCL6"), name, -1), 0u);
    // The unique name that results fits the proxy's 12-character limit.
    EXPECT_EQ(std::u16string(name), u"Ordal LP 120");

    // The record's defaults come from the context's Envini.INI data, the port-monitor
    // update from the proxy.
    const std::u16string envini = u"C:\\Work\\Envini.INI";
    testsupport::WriteFile(machine_.Linux(host::U8(envini)),
                           "[CommonIniData_IA64_2003VISTA]\r\nData Type=RAW\r\nTransmissionRetryTimeout=45\r\n");
    context_.envIni.ReadCommonIniDataFrom(envini.c_str(), u"CommonIniData_IA64_2003VISTA");
    context_.Set(u"TEMPPATH", u"C:\\Work\\");
    PrinterSetupItem item = {};
    // The zeroed item supplies the terminator after each copied string.
    envini.copy(item.iniPath, 519);
    std::u16string(u"Ordal A").copy(item.driverName, 519);
    item.environmentIndex = 4;
    InsCmnDriverRecord model = {};
    model.pName = item.driverName;
    PrinterInstallRecord record = {};
    ASSERT_EQ(util.BuildPrinterInstallRecord(&item, &record, &model, 1), 1);
    EXPECT_EQ(std::u16string(record.dataType), u"RAW");
    // The ini's value of 45 becomes 45000 in the record.
    EXPECT_EQ(record.transmissionRetryTimeout, 45000);
    // The port-monitor update is called once, with the TEMPPATH folder.
    EXPECT_EQ(proxy_->stopFolders, std::vector<std::u16string>{u"C:\\Work\\"});
}

}  // namespace application_site_test
