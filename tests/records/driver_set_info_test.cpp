// The driver-set information read from small InsDrv.ini fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "records/driver_set_info.h"
#include "tests/support/temp_machine.h"

namespace driver_set_info_test {

using namespace testsupport;

// The work folder, with a trailing backslash so that "InsDrv.ini" can be appended directly.
// GetInstTempFolder returns it, UseFixture copies the fixture there, and the first test expects
// GetIniPath to be this folder plus "InsDrv.ini". The TEMPPATH property has no trailing backslash.
constexpr const char* kWorkFolder = "C:\\Program Files\\Ordal\\InstTemp\\";

// Answers each query from a public field that a test can change before loading. It also records
// the calls it receives (model tests and messages), so a test can check which questions the loader
// asked and what it reported.
class FakeDriverSetServices : public DriverSetServices {
public:
    // Defaults for every test. Any other property reads as an empty string until a test sets it,
    // because GetProperty uses the map's operator[].
    std::map<std::u16string, std::u16string> properties{{u"PDL_TYPE", u"PS"},
                                                        {u"TEMPPATH", u"C:\\Program Files\\Ordal\\InstTemp"}};
    INT version9x = 0;
    // At 601, with version9x 0, the fixture turns NoRegistDriverStore and UpdateNoQueueDriver on.
    // The test that sets 501 and 490 sees both switches off.
    INT versionNt = 601;
    INT x86 = 0;
    INT configState = 0;
    // Both model-in-set queries return 0 for these names and 1 for every other name.
    std::set<std::u16string> unsupported{u"Ordal Unsupported"};
    std::set<std::u16string> customized;
    // Must point at the object being loaded before any load. IsModelOutsideDriverSet reads that
    // object's model list back through it.
    CDriverSetInfo* info = nullptr;
    std::vector<std::pair<UINT, std::u16string>> messages;
    std::vector<std::u16string> singleFolderTests, multiFolderTests;

    std::u16string GetProperty(const char16_t* name) override { return properties[name]; }
    std::u16string GetInstTempFolder() override { return host::U16(kWorkFolder); }
    INT GetVersion9x() override { return version9x; }
    INT GetVersionNt() override { return versionNt; }
    INT IsX86() override { return x86; }
    std::u16string AppendEnvironmentSuffix(const std::u16string& base) override { return base + u"_X64_2003VISTA"; }
    INT GetDriverVersionNumber() override { return 3; }
    // Checks that the loader passes the same version that GetDriverVersionNumber returns.
    INT IsModelInDriverSet(const std::u16string& model, INT version, INT) override {
        EXPECT_EQ(version, 3);
        singleFolderTests.push_back(model);
        return unsupported.count(model) ? 0 : 1;
    }
    INT IsModelInVariantDriverSet(const std::u16string& model, INT, INT) override {
        multiFolderTests.push_back(model);
        return unsupported.count(model) ? 0 : 1;
    }
    // Membership: one of the supported models, as the printer utility answers it.
    INT IsModelOutsideDriverSet(const std::u16string& model) override {
        // Returns 0 ("not outside") as soon as a model name matches without regard to case. It
        // returns 1 when no model matches, including when the list is empty.
        for (INT i = 0; i < info->GetModelCount(); ++i) {
            WCHAR name[1024];
            info->CopyModelName(name, i);
            if (host::EqualNoCase(name, model)) return 0;
        }
        return 1;
    }
    INT GetDriverConfigState() override { return configState; }
    INT MatchConfigValue(const std::u16string& model) override { return customized.count(model) ? 1 : 0; }
    void ShowMessage(UINT number, const std::u16string& argument) override { messages.emplace_back(number, argument); }
};

class DriverSetInfoTest : public MachineTest {
protected:
    // Wires both directions before any test body runs: the fake to info_, and info_ to the fake.
    void SetUp() override {
        MachineTest::SetUp();
        services_.info = &info_;
        info_.SetServices(&services_);
    }
    void UseFixture(const std::string& name) {
        // Maps the Windows-style work path to the path the test machine stores it at. Overwriting
        // lets a test replace a fixture that is already in place.
        std::filesystem::path target = M().Linux(std::string(kWorkFolder) + "InsDrv.ini");
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(SourceDir() / "tests/fixtures/records" / name, target,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Collects the model names by index, in the order the object keeps them, so a whole list can
    // be compared at once.
    std::vector<std::u16string> Models() {
        std::vector<std::u16string> models;
        for (INT i = 0; i < info_.GetModelCount(); ++i) {
            WCHAR name[1024];
            info_.CopyModelName(name, i);
            models.emplace_back(name);
        }
        return models;
    }

    FakeDriverSetServices services_;
    CDriverSetInfoEx info_;
};

using Names = std::vector<std::u16string>;

// Copies a CStringArray into a vector so gtest can compare it and print it on failure.
Names ToNames(const CStringArray& list) {
    Names names;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) names.push_back(list[i].Str());
    return names;
}

TEST_F(DriverSetInfoTest, DriverSectionGivesDriverNamesAndSupportedModels) {
    UseFixture("InsDrv_full.ini");
    ASSERT_EQ(info_.LoadDriverSetInfo(), 1);
    // Four supported models, but only three printer driver names. "Ordal Unsupported" is a driver
    // name, yet it is not a model, because the fake answers 0 for it.
    EXPECT_EQ(Models(), (Names{u"Ordal Model 1", u"Ordal Model 2 PCL6", u"Ordal Model 3", u"Ordal Model 4"}));
    CStringArray printers;
    info_.GetPrinterDriverNames(printers);
    EXPECT_EQ(ToNames(printers), (Names{u"Ordal Model 1", u"Ordal Model 4", u"Ordal Unsupported"}));
    // The single-folder test: PDL_TYPE "PS" declares FOLDER_A1 and a repeat of it, so the mask is 1.
    EXPECT_EQ(info_.GetDriverFolderMask(), 1u);
    EXPECT_EQ(services_.singleFolderTests.size(), 0u);
    // This fixture sends all five names through the variant-set query and none through the
    // single-set one.
    EXPECT_EQ(services_.multiFolderTests.size(), 5u);
    // The buffer starts non-empty, so the check shows that an index past the last model clears the
    // text rather than leaving it untouched.
    WCHAR name[1024] = u"unchanged";
    info_.CopyModelName(name, 4);
    EXPECT_EQ(std::u16string(name), u"");
    EXPECT_EQ(info_.GetIniPath(), host::U16(std::string(kWorkFolder) + "InsDrv.ini"));
    EXPECT_TRUE(services_.messages.empty());
}

TEST_F(DriverSetInfoTest, CustomizedDriversKeepOnlyTheirModels) {
    UseFixture("InsDrv_full.ini");
    // With config state 1, only the models that MatchConfigValue answers 1 for are kept; here that
    // is one of the four.
    services_.configState = 1;
    services_.customized = {u"Ordal Model 3"};
    EXPECT_EQ(Models(), (Names{u"Ordal Model 3"}));
}

TEST_F(DriverSetInfoTest, DriverFoldersFollowThePageDescriptionLanguage) {
    // Each row gives PDL_TYPE, SupportPDL, the expected folder mask and the names at folder
    // indices 0 to 3. "pcl" in lower case gets the same result as "PS", as does "PCL" with
    // SupportPDL "1". "PCL" with an empty SupportPDL gives 0xD, bits 0, 2 and 3.
    const struct {
        const char16_t* pdl;
        const char16_t* support;
        DWORD mask;
        const char16_t* names[4];
    } cases[] = {
        {u"PS", u"2", 0x1, {u"PS_A", u"ps_a", u"", u""}},
        {u"PCL", u"2", 0xC, {u"", u"", u"PCL\\B?", u"PCL_B2"}},
        {u"PCL", u"1", 0x1, {u"PS_A", u"ps_a", u"", u""}},
        {u"PCL", u"", 0xD, {u"PS_A", u"ps_a", u"PCL\\B?", u"PCL_B2"}},
        {u"pcl", u"2", 0x1, {u"PS_A", u"ps_a", u"", u""}},
    };
    UseFixture("InsDrv_full.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.pdl) + "/" + host::U8(c.support));
        services_.properties[u"PDL_TYPE"] = c.pdl;
        services_.properties[u"SupportPDL"] = c.support;
        // A fresh object for each row, so no earlier load's state carries over. The fake is
        // pointed at it so that its membership answers read this object's models.
        CDriverSetInfoEx info;
        services_.info = &info;
        info.SetServices(&services_);
        ASSERT_EQ(info.LoadDriverSetInfo(), 1);
        EXPECT_EQ(info.GetDriverFolderMask(), c.mask);
        for (UINT i = 0; i < 4; ++i) EXPECT_EQ(info.GetDriverFolderName(i), c.names[i]) << i;
        // An index past the four folders gives an empty name.
        EXPECT_EQ(info.GetDriverFolderName(4), u"");
    }
}

TEST_F(DriverSetInfoTest, InstallerInfoSwitches) {
    UseFixture("InsDrv_full.ini");
    // Before the load this switch is 1; the fixture's value turns it to 0 afterwards.
    EXPECT_EQ(info_.IsCheckPreConfig(), 1);  // initial values until the first load
    ASSERT_EQ(info_.LoadDriverSetInfo(), 1);
    EXPECT_EQ(info_.IsRestoreInstall(), 1);
    EXPECT_EQ(info_.IsCheckPreConfig(), 0);
    EXPECT_EQ(info_.IsCompareDriverFile(), 1);
    EXPECT_EQ(info_.IsUpdateNoQueueDriver(), 1);
    EXPECT_EQ(info_.IsNoRegistDriverStore(), 1);
    EXPECT_EQ(info_.IsUpdateCustomDriver(), 1);
    EXPECT_EQ(info_.GetPDriver98ME(), u"..\\Win98Me");
    EXPECT_EQ(info_.GetPDriverX64(), u"..\\..\\Win2003VISTA_X64");
    EXPECT_EQ(info_.GetPDriverNT40(), u"");
    CStringArray keys;
    info_.GetPdlRegistryKeys(keys);
    EXPECT_EQ(ToNames(keys), (Names{u"SOFTWARE\\Ordal\\PDL\\PS=1", u"SOFTWARE\\Ordal\\PDL\\PCL"}));
    // Matched without case against the printer driver names. "Ordal Model 2 PCL6" is a supported
    // model but not in that list, so it gets 0, and null gets 0 too.
    EXPECT_EQ(info_.FindModel(u"ORDAL MODEL 1"), 1);
    EXPECT_EQ(info_.FindModel(u"Ordal Model 2 PCL6"), 0);
    EXPECT_EQ(info_.FindModel(nullptr), 0);
    info_.SetRestoreInstall(0);
    EXPECT_EQ(info_.IsRestoreInstall(), 0);
}

TEST_F(DriverSetInfoTest, SwitchesThatDependOnTheWindowsVersion) {
    UseFixture("InsDrv_full.ini");
    services_.versionNt = 501;
    services_.version9x = 490;
    ASSERT_EQ(info_.LoadDriverSetInfo(), 1);
    EXPECT_EQ(info_.IsNoRegistDriverStore(), 0);
    EXPECT_EQ(info_.IsUpdateNoQueueDriver(), 0);
}

TEST_F(DriverSetInfoTest, SparseFileGivesDefaults) {
    UseFixture("InsDrv_sparse.ini");
    ASSERT_EQ(info_.LoadDriverSetInfo(), 1);
    EXPECT_EQ(info_.IsRestoreInstall(), 0);  // "YES" is not "ON"
    EXPECT_EQ(info_.IsCheckPreConfig(), 1);  // an empty value is not "OFF"
    EXPECT_EQ(info_.IsCompareDriverFile(), 0);
    EXPECT_EQ(info_.IsUpdateCustomDriver(), 0);
    // The sparse fixture declares only the folder at index 1.
    EXPECT_EQ(info_.GetDriverFolderMask(), 0x2u);
    EXPECT_EQ(info_.GetDriverFolderName(1), u"Shared/Folder?");
    CStringArray keys;
    info_.GetPdlRegistryKeys(keys);
    EXPECT_EQ(ToNames(keys), (Names{u"SOFTWARE\\Ordal\\PDL\\Only"}));
    // A line without "=" is tested as a model but goes to neither driver list.
    EXPECT_EQ(Models(), (Names{u"Line Without Equals", u"Ordal Model 9"}));
    CStringArray printers;
    info_.GetPrinterDriverNames(printers);
    EXPECT_TRUE(printers.IsEmpty());
    EXPECT_TRUE(info_.GetUsbModelList().IsEmpty());
    // With no USB or IEEE 1394 lists in the fixture, both kinds of list return 0.
    EXPECT_EQ(info_.GetPnpModelList(1, 0), 0);
    EXPECT_EQ(info_.GetPnpModelList(3, 0), 0);
    WCHAR version[64];
    // The returned 4 is the length of the text, and "0.00" is what a missing check version gives.
    EXPECT_EQ(info_.GetCheckVersion(version), 4);
    EXPECT_EQ(std::u16string(version), u"0.00");
    WCHAR old[520];
    // With no old name for the model, the call returns 0 and copies the given name.
    EXPECT_EQ(info_.GetOldModel(old, u"Ordal Model 9"), 0);
    EXPECT_EQ(std::u16string(old), u"Ordal Model 9");
}

TEST_F(DriverSetInfoTest, MissingFileShowsMessageOnceAndStaysEmpty) {
    // The first load fails, returns 0 and shows message 25 with the ini path. The second load
    // returns 1 without a new message and leaves no models, with the switches at their values from
    // before loading.
    EXPECT_EQ(info_.LoadDriverSetInfo(), 0);
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_EQ(services_.messages[0].first, 25u);
    EXPECT_EQ(services_.messages[0].second, host::U16(std::string(kWorkFolder) + "InsDrv.ini"));
    EXPECT_EQ(info_.LoadDriverSetInfo(), 1);
    EXPECT_EQ(info_.GetModelCount(), 0);
    EXPECT_EQ(info_.IsCheckPreConfig(), 1);
    EXPECT_EQ(info_.IsRestoreInstall(), 0);
    EXPECT_EQ(services_.messages.size(), 1u);
}

TEST_F(DriverSetInfoTest, UsbAndIeee1394ModelLists) {
    UseFixture("InsDrv_full.ini");
    ASSERT_EQ(info_.LoadDriverSetInfo(), 1);
    EXPECT_EQ(ToNames(info_.GetUsbModelList()), (Names{u"Ordal Model 1", u"Ordal Model 2 PCL6"}));
    EXPECT_EQ(ToNames(info_.GetIeee1394ModelList()), (Names{u"Ordal Model 4"}));

    // With PCL and the filter, USBPCL "2" keeps the PCL6 models, any other value the rest.
    services_.properties[u"PDL_TYPE"] = u"PCL";
    services_.properties[u"USBPCL"] = u"2";
    // Cleared first, because GetPnpModelList appends to the list it fills.
    info_.GetUsbModelList().RemoveAll();
    EXPECT_EQ(info_.GetPnpModelList(1, 1), 1);
    EXPECT_EQ(ToNames(info_.GetUsbModelList()), (Names{u"Ordal Model 2 PCL6"}));
    // Any USBPCL value but "2" keeps the models that are not PCL6; they follow the list already
    // there.
    services_.properties[u"USBPCL"] = u"1";
    EXPECT_EQ(info_.GetPnpModelList(1, 1), 1);  // appends
    EXPECT_EQ(ToNames(info_.GetUsbModelList()), (Names{u"Ordal Model 2 PCL6", u"Ordal Model 1"}));
}

TEST_F(DriverSetInfoTest, VersionTextsAndOldModels) {
    UseFixture("InsDrv_full.ini");
    WCHAR text[64];
    EXPECT_EQ(info_.GetCheckVersion(text), 4);
    EXPECT_EQ(std::u16string(text), u"2.10");
    info_.GetNewSpecDriverVersion(text);
    EXPECT_EQ(std::u16string(text), u"3.00");
    WCHAR old[520];
    // Returns 5 for a model with an old name. For a model without one it returns 0 and echoes the
    // input, as the next lines check.
    EXPECT_EQ(info_.GetOldModel(old, u"Ordal Model 1"), 5);
    EXPECT_EQ(std::u16string(old), u"Ordal Old 1");
    EXPECT_EQ(info_.GetOldModel(old, u"Ordal Model 7"), 0);
    EXPECT_EQ(std::u16string(old), u"Ordal Model 7");
}

TEST_F(DriverSetInfoTest, ModelDriverNameByDriverVersion) {
    UseFixture("InsDrv_full.ini");
    // Each row gives the driver, the version argument, the expected return and the text. The
    // buffer starts as "junk", so every row also checks the text is rewritten, including emptied
    // on -1. For Model 1, versions 0 and 1024 both return 1 with "D,0.90", while 1 and 2 return
    // -1.
    const struct {
        const char16_t* driver;
        INT version;
        INT result;
        const char16_t* text;
    } cases[] = {
        {u"Ordal Model 1", -1, 0, u"P,1.00"}, {u"Ordal Model 4", -1, 0, u"p"},
        {u"Ordal Model 2 PCL6", 3, 1, u"D,2.00"}, {u"Ordal Model 3", -1, -1, u""},
        {u"No Such Model", -1, -1, u""},      {u"Ordal Model 1", 1, -1, u""},
        {u"Ordal Model 1", 0, 1, u"D,0.90"},  {u"Ordal Model 1", 1024, 1, u"D,0.90"},
        {u"Ordal Model 1", 2, -1, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.driver) + " " + std::to_string(c.version));
        WCHAR text[260] = u"junk";
        EXPECT_EQ(info_.GetModelDriverName(c.driver, text, c.version), c.result);
        EXPECT_EQ(std::u16string(text), c.text);
    }
}

TEST_F(DriverSetInfoTest, ProductDriverVersionByEnvironment) {
    UseFixture("InsDrv_full.ini");
    // Environment 3 takes the 32-bit value and environments 1 and 5 the x64 value, whatever IsX86
    // answers. -1 follows IsX86: 1 gives "4.10" and 0 gives "4.20". Environments 0, 2, 4 and 1024
    // return -1 with empty text.
    services_.properties[u"VELIXDRVVER32BIT"] = u"4.10";
    services_.properties[u"VELIXDRVVERX64"] = u"4.20";
    const struct {
        INT environment;
        INT x86;
        INT result;
        const char16_t* text;
    } cases[] = {
        {0, 0, -1, u""},     {2, 0, -1, u""},     {4, 0, -1, u""},     {1024, 0, -1, u""},
        {3, 0, 0, u"4.10"},  {5, 1, 0, u"4.20"},  {-1, 1, 0, u"4.10"}, {-1, 0, 0, u"4.20"},
        {1, 0, 0, u"4.20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        services_.x86 = c.x86;
        WCHAR text[64] = u"junk";
        EXPECT_EQ(info_.GetModelDriverVersion(u"any", text, c.environment), c.result);
        EXPECT_EQ(std::u16string(text), c.text);
    }
}

TEST_F(DriverSetInfoTest, DriverVersionFromAFileInTheWorkFolder) {
    std::filesystem::path target = M().Linux(std::string(kWorkFolder) + "DrvVer_X64.ini");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(SourceDir() / "tests/fixtures/records/DrvVer_X64.ini", target);
    WCHAR text[260];
    // The file name is taken relative to the work folder.
    info_.GetDriverVersion(u"DrvVer_X64.ini", text);
    EXPECT_EQ(std::u16string(text), u"5.31");
    // A missing file and a null name both give "0.00".
    info_.GetDriverVersion(u"Missing.ini", text);
    EXPECT_EQ(std::u16string(text), u"0.00");
    info_.GetDriverVersion(nullptr, text);
    EXPECT_EQ(std::u16string(text), u"0.00");
}

}  // namespace driver_set_info_test
