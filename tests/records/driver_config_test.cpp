// The installed-driver configuration and the update-file backup over a machine
// with real printers, the shared printer list and services the test answers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/system_info.h"
#include "core/win.h"
#include "host/base/utf.h"
#include "host/fs/profile.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "records/printer_save_info.h"
#include "tests/host/spooler_support.h"
#include "tests/records/restore_fixture.h"

namespace driver_config_test {

using namespace testsupport;

// Version-3 drivers key of the x64 environment; the services hand it out as the drivers registry
// key, and the restore test opens a driver's subkey under it to set and read its file lists.
constexpr const char16_t* kDriversKey = u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
// Spool driver directory the services report; the expected driver folder is this path plus the
// version subfolder, e.g. "...\\x64\\3\\" for version 3.
constexpr const char16_t* kSpoolFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64";

// Driver set that answers with fixed values: the model version, the folder mask and names, the PDL
// keys and the custom-driver flag. Tests change its public fields between calls.
class FakeDriverSet : public CDriverSetInfoEx {
public:
    // Copies the held version whatever the model, at most 64 characters with the terminator, so
    // out must hold 64 units; it always reports success.
    INT GetModelDriverVersion(LPCWSTR, LPWSTR out, INT) override {
        lstrcpynW(out, version.c_str(), 64);
        return 1;
    }
    // A mask of 3 in PartlyCustomizedDriverFoldersFail brings in folders A and B, where that test
    // writes its INF files.
    DWORD GetDriverFolderMask() override { return mask; }
    // Only four folder names exist; any higher index gives an empty name.
    std::u16string GetDriverFolderName(UINT index) override { return index < 4 ? folders[index] : u""; }
    // Clears out first, so repeated calls do not pile up keys.
    CStringArray& GetPdlRegistryKeys(CStringArray& out) override {
        out.RemoveAll();
        out.Add(u"PCL6");
        out.Add(u"PS");
        return out;
    }
    INT IsUpdateCustomDriver() override { return updateCustomDriver; }
    std::u16string version = u"4.10";
    DWORD mask = 0;
    std::u16string folders[4] = {u"A", u"B", u"C", u"D"};
    INT updateCustomDriver = 0;
};

// Configuration services backed by objects the test owns: list and driverSet are set in SetUp and
// must outlive every configuration that calls through them.
class FakeConfigServices : public DriverConfigServices {
public:
    CPrinterObjectList* GetPrinterObjectList() override { return list; }
    CDriverSetInfo* GetDriverSetInfo() override { return driverSet; }
    CPrinterRestore* GetPrinterRestore() override { return &restore; }
    // Hands back driverFileFolder, cut to MAX_PATH, together with readStatus; an empty folder or a
    // failing status is how tests make the scan find nothing.
    DWORD ReadDriverFileSets(LPWSTR folder) override {
        lstrcpynW(folder, driverFileFolder.c_str(), MAX_PATH);
        return readStatus;
    }
    std::u16string GetPrinterDriverDirectory() override { return kSpoolFolder; }
    INT IsResumeMode() override { return resume; }
    // 0 marks a model inside the driver set, and only this one driver name is inside.
    INT IsModelOutsideDriverSet(const std::u16string& model) override { return model == u"Ordal Driver" ? 0 : 1; }
    // 0 means the driver matched; only the USB driver's exact name does, which
    // FindCustomizedRestoredPrinter(1) relies on.
    INT MatchDriverNames(LPCWSTR driver) override { return std::u16string(driver) == u"Ordal USB" ? 0 : 1; }
    // Looks models up by the INF's bare file name: rfind finds the last backslash, and a path
    // without one gives npos + 1 = 0, the whole path. operator[] adds an empty entry for an
    // unknown name, so such an INF reports no models.
    DWORD GetInfModelNames(LPCWSTR infPath, CStringArray& names) override {
        std::u16string path = infPath;
        for (const auto& m : models[path.substr(path.rfind(u'\\') + 1)]) names.Add(m.c_str());
        return 0;
    }
    // Driver version number; VersionSubfolders sets it to see which subfolder each value maps to.
    INT GetDriverVersionNumber() override { return version; }
    std::u16string GetDriversRegistryKey() override { return kDriversKey; }

    CPrinterObjectList* list = nullptr;
    CDriverSetInfo* driverSet = nullptr;
    CPrinterRestoreEx restore;
    // Folder the INF files are scanned in; tests write INFs here or under its A and B subfolders.
    std::u16string driverFileFolder = u"C:\\medium\\MISC\\Win2003VISTA_x64";
    DWORD readStatus = 0;
    INT resume = 0;
    INT version = 3;
    // Keyed by bare INF file name, e.g. "a.inf", to match the lookup in GetInfModelNames.
    std::map<std::u16string, std::vector<std::u16string>> models;  // by INF file name
};

// The configuration with its held texts open to the test.
class TestConfig : public CDriverConfigEx {
public:
    // Sets the held code and appends models without clearing earlier ones, so a configuration that
    // must start empty has to be a new object, as each ApplySelectJob case makes.
    void SetCode(const char16_t* code, std::vector<const char16_t*> models = {}) {
        customizationCode_ = code;
        for (auto* m : models) customizedModels_.Add(m);
    }
};

// Gives the braced list in RefusedNamesAreNotCopied a single element type, so its literals become
// std::u16string like the 260-character name.
std::u16string Text(const std::u16string& s) { return s; }

class DriverConfigTest : public spoolertest::SpoolerTest {
protected:
    // Order matters: the app services are in scope before any property is read, the list is open
    // before the services point at it, and both drivers exist before a test adds printers that use
    // them.
    void SetUp() override {
        SpoolerTest::SetUp();
        store.ResetToDefaults();
        AppServices app;
        app.propertyStore = &store;
        app.commonUtil = &util;
        app.systemInfo = &system;
        app.runMode = 1;
        scope = std::make_unique<ScopedAppServices>(app);
        system.InitStandardProperties();
        // The backup folder path is built from this product name, as the expected path in the
        // first test shows.
        store.SetProperty(u"PRODUCT", u"ORDAL_PCL6");
        list.SetServices(&listServices);
        ASSERT_EQ(list.OpenPrinterObjectList(), 0u);
        services.list = &list;
        services.driverSet = &driverSet;
        config.SetServices(&services);
        ASSERT_TRUE(AddDriver(u"Ordal Driver"));
        ASSERT_TRUE(AddDriver(u"Ordal USB"));
    }
    // Tears down in reverse order: the list is closed while the app services are still in scope.
    void TearDown() override {
        list.ClosePrinterObjectList();
        scope.reset();
        SpoolerTest::TearDown();
    }
    // A printer of `driver`, with CustomCode data when `code` is not empty.
    void Printer(const char16_t* name, std::vector<BYTE> code = {}, const char16_t* driver = u"Ordal Driver") {
        // The binary CustomCode value goes under PrinterDriverData; its first byte is what
        // GetInstalledCustomCode reports.
        HANDLE h = AddPrinter(name, u"LPT1:", driver);
        ASSERT_NE(h, nullptr) << GetLastError();
        if (!code.empty()) {
            ASSERT_EQ(SetPrinterDataExW(h, u"PrinterDriverData", u"CustomCode", REG_BINARY, code.data(),
                                        static_cast<DWORD>(code.size())),
                      0u);
        }
        ClosePrinter(h);
    }
    // Adds the printer as an existing record with oldVersion as its installed version and makes it
    // the current one under Proc 3; the driver set reports "4.10", so passing "4.00" means the
    // versions differ.
    void Updated(const char16_t* printer, const char16_t* oldVersion, const char16_t* driver = u"Ordal Driver") {
        ASSERT_EQ(list.AddPrinterObject(1, driver, printer, u"LPT1:", 3, u"", nullptr, 0, 0, oldVersion, 0, 0, 0), 1);
        list.SetCurrentIndex(list.GetExistingCount() - 1);
        list.GetExistingRecord(list.GetExistingCount() - 1);
        list.SetCurrentProc(3);
    }
    std::u16string Prop(const char16_t* name) {
        // Zeroed, so a property that is not set reads as an empty string.
        WCHAR value[1024] = {};
        store.GetProperty(name, value);
        return value;
    }
    // Writes the file at the host location of the given machine path.
    void Inf(const std::string& path, const std::string& text) { WriteFile(M().Linux(path), text); }
    // Ready to back up: the backup paths set, and a configuration file in the driver folder.
    void BackupReady() {
        // Reading the code is what sets the backup paths, so it comes before the folder check; the
        // file lands in the version-3 driver folder that backups copy from.
        ASSERT_EQ(config.ReadCustomizationCode(), 0u);
        ASSERT_FALSE(config.GetBackupFolder().empty());
        WriteFile(M().Linux("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ORDCFG.DAT"), "settings");
    }
    // Reads one key of the [BackupUpdFileInfo] section of the backup list; a missing key gives "".
    std::string Listed(const char16_t* key) {
        WCHAR value[MAX_PATH] = {};
        GetPrivateProfileStringW(u"BackupUpdFileInfo", key, u"", value, MAX_PATH, config.GetBackupListPath().c_str());
        return host::U8(value);
    }

    CPropertyStoreEx store;
    CCommonUtilEx util;
    CSystemInfoEx system;
    std::unique_ptr<ScopedAppServices> scope;
    restoretest::ListServices listServices;
    CPrinterObjectListEx list;
    FakeDriverSet driverSet;
    FakeConfigServices services;
    TestConfig config;
};

TEST_F(DriverConfigTest, CustomizationCodeComesFromTheLaterInfAndModelsFromEvery) {
    // a.inf's code sits on a line starting with ";", yet it is still read: once b.inf carries
    // none, the second configuration gets it. While both carry one, b.inf's first line wins over
    // a.inf's and over b.inf's own later line.
    Inf("C:\\medium\\MISC\\Win2003VISTA_x64\\a.inf", "[Version]\r\n; Customization Code=ABCDEFGHIJ\r\nx\r\n");
    Inf("C:\\medium\\MISC\\Win2003VISTA_x64\\b.inf", "Customization Code=XY12\r\nCustomization Code=later\r\n");
    Inf("C:\\medium\\MISC\\Win2003VISTA_x64\\c.inf", "[Version]\r\n");
    services.models = {{u"a.inf", {u"Model A"}}, {u"b.inf", {u"Model B"}}, {u"c.inf", {u"Model C"}}};
    ASSERT_EQ(config.ReadCustomizationCode(), 0u);
    EXPECT_EQ(config.GetCustomizationCode(), u"XY12");
    EXPECT_EQ(Prop(u"CUSTOMIZATION_CODE"), u"XY12");
    // State 1 follows a found code; the test without a driver file folder sees 0.
    EXPECT_EQ(config.GetState(), 1);
    // Models come from every INF, with a code or not: three INFs give three models.
    EXPECT_EQ(config.GetCustomizedModels().GetSize(), 3);
    // Matching ignores case, so "model c" finds "Model C"; a null name gives 0.
    EXPECT_EQ(config.MatchConfigValue(u"model c"), 1);
    EXPECT_EQ(config.MatchConfigValue(u"Model D"), 0);
    EXPECT_EQ(config.MatchConfigValue(nullptr), 0);
    EXPECT_EQ(config.GetDriverFolder(), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\");
    EXPECT_EQ(config.GetBackupFolder(), u"C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\3\\");
    // Reading the code also creates the backup folder on disk.
    EXPECT_NE(GetFileAttributesW(config.GetBackupFolder().c_str()), INVALID_FILE_ATTRIBUTES);

    // A new configuration is needed because the first one still holds XY12.
    TestConfig cut;
    cut.SetServices(&services);
    Inf("C:\\medium\\MISC\\Win2003VISTA_x64\\b.inf", "x\r\n");
    ASSERT_EQ(cut.ReadCustomizationCode(), 0u);
    EXPECT_EQ(cut.GetCustomizationCode(), u"ABCDEFGH");  // ten characters given, eight kept
}

TEST_F(DriverConfigTest, PartlyCustomizedDriverFoldersFail) {
    // With mask 3 both folders A and B are scanned; a code in one but not the other fails the read
    // and leaves no backup folder.
    driverSet.mask = 3;
    services.models = {{u"a.inf", {u"Model A"}}, {u"b.inf", {u"Model B"}}};
    Inf("C:\\medium\\MISC\\Win2003VISTA_x64\\A\\a.inf", "Customization Code=CODE1\r\n");
    Inf("C:\\medium\\MISC\\Win2003VISTA_x64\\B\\b.inf", "[Version]\r\n");
    EXPECT_EQ(config.ReadCustomizationCode(), 0x8001006Bu);
    EXPECT_TRUE(config.GetBackupFolder().empty());

    TestConfig both;
    both.SetServices(&services);
    Inf("C:\\medium\\MISC\\Win2003VISTA_x64\\B\\b.inf", "Customization Code=CODE2\r\n");
    // Once both folders carry a code, B's code is the one kept and both INFs add their models.
    EXPECT_EQ(both.ReadCustomizationCode(), 0u);
    EXPECT_EQ(both.GetCustomizationCode(), u"CODE2");
    EXPECT_EQ(both.GetCustomizedModels().GetSize(), 2);
}

TEST_F(DriverConfigTest, WithoutADriverFileFolderNothingIsScanned) {
    // The INF in the current directory is ignored when the folder is empty: no code and state 0,
    // though the backup paths are still set.
    Inf("C:\\a.inf", "Customization Code=ROOT\r\n");
    SetCurrentDirectoryW(u"C:\\");
    services.driverFileFolder = u"";
    ASSERT_EQ(config.ReadCustomizationCode(), 0u);
    EXPECT_EQ(config.GetState(), 0);
    EXPECT_FALSE(config.GetBackupFolder().empty());

    TestConfig failed;
    failed.SetServices(&services);
    // A failing read status still lets ReadCustomizationCode return success, but it leaves the
    // driver folder empty.
    services.readStatus = 0x80010005u;
    ASSERT_EQ(failed.ReadCustomizationCode(), 0u);
    EXPECT_TRUE(failed.GetDriverFolder().empty());  // no backup paths either
}

TEST_F(DriverConfigTest, VersionSubfolders) {
    // Versions 2 and 3 keep their own folder, 4 falls back to "3\\", and both 0 and 1024 give
    // "0\\".
    const std::pair<INT, std::u16string> cases[] = {{0, u"0\\"}, {1024, u"0\\"}, {2, u"2\\"}, {3, u"3\\"}, {4, u"3\\"}};
    for (const auto& [version, folder] : cases) {
        services.version = version;
        WCHAR out[8] = {};
        ASSERT_EQ(config.GetVersionSubfolder(8, out), 0u);
        EXPECT_EQ(std::u16string(out), folder) << version;
    }
    // A null buffer fails with a status, and ten characters are too few for the version-3 path.
    EXPECT_EQ(config.GetVersionSubfolder(8, nullptr), 0x80010001u);
    WCHAR small[10];
    EXPECT_EQ(config.GetVersion3Path(10, small), 0x80010041u);
}

TEST_F(DriverConfigTest, InstalledCustomCodeIsTheFirstByte) {
    // The flag is 1 only when the first byte is nonzero: {0, 9} gives code 0 and flag 0, and a
    // printer without the value reads as 0 as well.
    Printer(u"Coded", {7, 1});
    Printer(u"Zero", {0, 9});
    Printer(u"Plain");
    const struct {
        const char16_t* printer;
        DWORD status;
        INT code, flag;
    } cases[] = {{u"Coded", 0, 7, 1}, {u"Zero", 0, 0, 0}, {u"Plain", 0, 0, 0}, {u"Missing", 0x80010063u, 0, 0}};
    for (const auto& c : cases) {
        INT code = -1, flag = -1;
        EXPECT_EQ(config.GetInstalledCustomCode(c.printer, &code), c.status) << host::U8(c.printer);
        EXPECT_EQ(code, c.code) << host::U8(c.printer);
        EXPECT_EQ(config.GetConfigFlag(c.printer, &flag), c.status);
        EXPECT_EQ(flag, c.flag) << host::U8(c.printer);
    }
    EXPECT_EQ(config.GetInstalledCustomCode(nullptr, nullptr), 0x80010001u);

    // After deletion the code reads back as 0; deleting from a missing printer still succeeds,
    // while a null name fails.
    EXPECT_EQ(config.DeletePrinterCustomCode(u"Coded"), 0u);
    INT code = -1;
    EXPECT_EQ(config.GetInstalledCustomCode(u"Coded", &code), 0u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(config.DeletePrinterCustomCode(u"Missing"), 0u);
    EXPECT_EQ(config.DeletePrinterCustomComment(u"Coded"), 0u);
    EXPECT_EQ(config.DeletePrinterCustomComment(nullptr), 0x80010001u);
}

TEST_F(DriverConfigTest, ApplySelectJobDecidesTheSavedDataTreatment) {
    Printer(u"Coded", {7});
    Printer(u"Plain");
    struct Case {
        const char16_t* selectJob;
        bool differs;      // the driver set's version differs from the printer's
        bool inList;       // a customized INF offers the driver
        bool coded;        // the printer carries a customization code
        bool codeHeld;     // the driver set is customized
        bool rename;       // the saved data name a configuration file
        bool inInstallList;
        INT expected;
    } cases[] = {
        {u"3", false, false, true, true, false, false, 1},
        {u"3", false, false, false, false, false, false, 0},  // nothing customized: kept
        {u"3", true, false, false, false, true, false, 3},    // ... but the rename entry goes
        {u"0", true, false, true, false, true, false, 1},
        {u"0", false, false, true, false, true, false, 2},
        {u"0", false, false, false, true, true, false, 2},
        {u"0", false, false, true, false, false, false, 1},
        {u"1", false, true, true, true, true, false, 1},      // the driver is not installed again
        {u"1", false, true, true, true, true, true, 2},
        {u"0", false, false, false, false, false, false, 0},
    };
    // Each case starts with empty lists and a new configuration, so no record or held code of an
    // earlier case is seen.
    for (const Case& c : cases) {
        SCOPED_TRACE(host::U8(c.selectJob) + " " + std::to_string(c.differs) + std::to_string(c.inList) +
                     std::to_string(c.coded) + std::to_string(c.codeHeld) + std::to_string(c.rename) +
                     std::to_string(c.inInstallList));
        list.ClearList(0);
        list.ClearList(1);
        TestConfig job;
        job.SetServices(&services);
        // The held models name either the printer's driver in lower case or an unrelated model;
        // with neither a held code nor a listed driver nothing is set.
        if (c.codeHeld || c.inList) job.SetCode(c.codeHeld ? u"CODE" : u"", {c.inList ? u"ordal driver" : u"Other"});
        store.SetProperty(u"SELECTJOB", c.selectJob);
        const char16_t* printer = c.coded ? u"Coded" : u"Plain";
        Updated(printer, c.differs ? u"4.00" : u"4.10");
        // A Proc 0 printer on the same driver puts that driver in the install list, which turns
        // the listed case's 1 into 2.
        if (c.inInstallList)
            list.AddPrinterObject(0, u"Ordal Driver", u"New", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0, 0, 0);
        INT treatment = -1;
        EXPECT_EQ(job.ApplySelectJob(printer, &treatment, c.rename ? 1 : 0), 0u);
        EXPECT_EQ(treatment, c.expected);
    }
    INT treatment = -1;
    // A printer absent from the list gets treatment 0 with success; only a null name fails.
    EXPECT_EQ(config.ApplySelectJob(u"Not in the list", &treatment, 1), 0u);
    EXPECT_EQ(treatment, 0);
    EXPECT_EQ(config.ApplySelectJob(nullptr, &treatment, 1), 0x80010001u);
}

// A saved printer description with a few printer-data values.
struct Saved {
    // name backs info.info.pPrinterName, so a Saved must stay where it was built while its info is
    // in use.
    std::u16string name;
    std::vector<std::u16string> names;
    std::vector<std::vector<BYTE>> data;
    std::vector<PrinterSaveDataEntry> entries;
    DEVMODEW devMode{};
    PrinterSaveInfo info{};
    // Each value is stored as little-endian UTF-16 with its terminator, so "4.00" becomes ten
    // bytes.
    explicit Saved(const char16_t* printer, std::u16string renameFile = u"") : name(printer) {
        auto add = [&](const char16_t* value, const std::u16string& text) {
            names.push_back(value);
            std::vector<BYTE> bytes;
            for (char16_t c : text + u'\0') {
                bytes.push_back(static_cast<BYTE>(c & 0xFF));
                bytes.push_back(static_cast<BYTE>(c >> 8));
            }
            data.push_back(bytes);
        };
        add(u"Version", u"4.00");
        if (!renameFile.empty()) add(u"RenameConfigFile", renameFile);
        add(u"Other", u"kept");
        // entries is filled only after every add, because a push_back may move the names and data
        // buffers these pointers refer to.
        for (size_t i = 0; i < names.size(); ++i)
            entries.push_back({nullptr, names[i].data(), data[i].data(), REG_BINARY, static_cast<DWORD>(data[i].size())});
        info.info.pPrinterName = name.data();
        info.info.pDevMode = &devMode;
        info.dataCount = static_cast<DWORD>(entries.size());
        info.data = entries.data();
    }
    // Reads the names through info.data, so it sees the blanked names and the count
    // RenameConfigFile leaves behind.
    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> out;
        for (DWORD i = 0; i < info.dataCount; ++i) out.push_back(info.data[i].valueName);
        return out;
    }
};

TEST_F(DriverConfigTest, RenameConfigFileAppliesTheTreatment) {
    BackupReady();
    store.SetProperty(u"SELECTJOB", u"0");
    Printer(u"Coded", {7});
    Printer(u"Plain");
    Updated(u"Coded", u"4.00");  // settings dropped: another version
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\ORDAL\\PS\\coded\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              0);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\ORDAL\\PS\\Plain", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              0);
    RegCloseKey(key);
    Saved dropped(u"Coded", u"ORDCFG.DAT");
    // Dropping clears every entry and the DEVMODE, and deletes the printer's key under HKCU
    // whatever its case ("coded" was created, "Coded" is gone), while the other printer's key
    // stays.
    EXPECT_EQ(config.RenameConfigFile(&dropped.info), 0u);
    EXPECT_EQ(dropped.info.dataCount, 0u);
    EXPECT_EQ(dropped.info.info.pDevMode, nullptr);
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\ORDAL\\PS\\Coded", 0, KEY_READ, &key), 0);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\ORDAL\\PS\\Plain", 0, KEY_READ, &key), 0);
    RegCloseKey(key);

    list.ClearList(1);
    Updated(u"Coded", u"4.10");  // same version, a configuration file: backed up
    Saved backedUp(u"Coded", u"ORDCFG.DAT");
    EXPECT_EQ(config.RenameConfigFile(&backedUp.info), 0u);
    // The same version with a configuration file keeps all three entries and copies the file into
    // the backup folder, listed under the quoted printer name.
    EXPECT_EQ(backedUp.info.dataCount, 3u);
    EXPECT_EQ(Listed(u"\"Coded\""), host::U8(config.GetBackupFolder()) + "ORDCFG.DAT");
    EXPECT_EQ(ReadFile(M().Linux("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\3\\ORDCFG.DAT")), "settings");

    list.ClearList(1);
    Updated(u"Plain", u"4.00");  // nothing customized: the saved data stay, the versions go
    Saved kept(u"Plain", u"ORDCFG.DAT");
    EXPECT_EQ(config.RenameConfigFile(&kept.info), 0u);
    EXPECT_EQ(kept.Names(), (std::vector<std::u16string>{u"", u"", u"Other"}));  // 3: the rename entry too
    Saved noFile(u"Plain");
    // Without a rename entry only the Version name is blanked.
    EXPECT_EQ(config.RenameConfigFile(&noFile.info), 0u);
    EXPECT_EQ(noFile.Names(), (std::vector<std::u16string>{u"", u"Other"}));
    EXPECT_EQ(config.RenameConfigFile(nullptr), 0x80010001u);
}

TEST_F(DriverConfigTest, BackupKeysKeepNamesWithBangAndEqualsApart) {
    const std::pair<const char16_t*, const char16_t*> keys[] = {
        {u"Plain", u"\"Plain\""}, {u"A=B", u"\"A!B\""}, {u"A!B", u"\",!A!!B\""}, {u"A!=B", u"\",!A!!!.B\""}};
    for (const auto& [name, key] : keys) EXPECT_EQ(CDriverConfig::BackupKey(name), std::u16string(key));

    BackupReady();
    ASSERT_EQ(config.BackupUpdateFiles(u"A=B", u"ORDCFG.DAT"), 0u);
    WriteFile(M().Linux("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\OTHER.DAT"), "other");
    ASSERT_EQ(config.BackupUpdateFiles(u"A!B", u"OTHER.DAT"), 0u);
    WCHAR value[MAX_PATH];
    // Each name reads back its own file, and an unknown printer reads an empty value.
    ASSERT_EQ(config.ReadBackupUpdFileLine(u"A=B", value, MAX_PATH), 0u);
    EXPECT_EQ(host::U8(value), host::U8(config.GetBackupFolder()) + "ORDCFG.DAT");
    ASSERT_EQ(config.ReadBackupUpdFileLine(u"A!B", value, MAX_PATH), 0u);
    EXPECT_EQ(host::U8(value), host::U8(config.GetBackupFolder()) + "OTHER.DAT");
    ASSERT_EQ(config.ReadBackupUpdFileLine(u"Nobody", value, MAX_PATH), 0u);
    EXPECT_EQ(value[0], 0);
}

TEST_F(DriverConfigTest, RefusedNamesAreNotCopied) {
    BackupReady();
    WriteFile(M().Linux("C:\\secret.dat"), "secret");
    // Each name holds a path part, a drive, a slash, is "..", is empty or runs to 260 characters;
    // every call still returns success while copying and listing nothing.
    for (const std::u16string& name : {Text(u"..\\..\\..\\..\\..\\secret.dat"), Text(u"C:\\secret.dat"),
                                       Text(u"sub/ORDCFG.DAT"), Text(u".."), Text(u""), std::u16string(260, u'a')}) {
        EXPECT_EQ(config.BackupUpdateFiles(u"P", name.c_str()), 0u) << host::U8(name);
    }
    EXPECT_TRUE(config.GetBackupMap().empty());
    EXPECT_EQ(Listed(u"\"P\""), "");
    EXPECT_EQ(config.BackupUpdateFiles(u"P", u"MISSING.DAT"), 0u);  // a failed copy records nothing
    EXPECT_TRUE(config.GetBackupMap().empty());

    // Without backup paths nothing is copied or restored.
    TestConfig none;
    none.SetServices(&services);
    EXPECT_EQ(none.BackupUpdateFiles(u"P", u"ORDCFG.DAT"), 0u);
    // Without backup paths a restore fails with a status.
    EXPECT_EQ(none.RestoreBackupFiles(u"ORDCFG.DAT"), 0x80010001u);
    EXPECT_TRUE(none.GetBackupMap().empty());
}

TEST_F(DriverConfigTest, RestoringBringsTheFileBackOnceAndDeletesItLast) {
    BackupReady();
    HKEY key = nullptr;
    const std::u16string driverKey = std::u16string(kDriversKey) + u"\\Ordal Driver";
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, driverKey.c_str(), 0, KEY_ALL_ACCESS, &key), 0);
    // The explicit "\0" plus the literal's own terminator end the REG_MULTI_SZ with two nulls, and
    // sizeof counts both.
    const char16_t configFiles[] = u"ordcfg.dat\0";
    RegSetValueExW(key, u"Dependent ConfigFiles", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(configFiles),
                   sizeof configFiles);
    RegCloseKey(key);

    ASSERT_EQ(config.BackupUpdateFiles(u"First", u"ORDCFG.DAT"), 0u);
    ASSERT_EQ(config.BackupUpdateFiles(u"Second", u"ORDCFG.DAT"), 0u);
    // The driver-folder copy is removed so that the restore has to bring it back from the backup.
    DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ORDCFG.DAT");
    const std::u16string backup = config.GetBackupFolder() + u"ORDCFG.DAT";

    // An unlisted printer restores nothing and still succeeds.
    EXPECT_EQ(config.RestorePrinterUpdateFile(u"Ordal Driver", u"Nobody"), 0u);
    EXPECT_EQ(config.RestorePrinterUpdateFile(u"Ordal Driver", u"First"), 0u);
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ORDCFG.DAT")), "settings");
    EXPECT_NE(GetFileAttributesW(backup.c_str()), INVALID_FILE_ATTRIBUTES);  // Second still names it
    // Restoring removes that printer's line from the list.
    EXPECT_EQ(Listed(u"\"First\""), "");
    EXPECT_EQ(config.RestorePrinterUpdateFile(u"Ordal Driver", u"Second"), 0u);
    // Once the last printer naming it is restored, the backup file is deleted.
    EXPECT_EQ(GetFileAttributesW(backup.c_str()), INVALID_FILE_ATTRIBUTES);

    // The file joined each list once, whatever the case of an earlier entry.
    for (const char16_t* value : {u"Dependent Files", u"Dependent ConfigFiles"}) {
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, driverKey.c_str(), 0, KEY_READ, &key), 0);
        std::vector<BYTE> data(4096);
        DWORD size = 4096, type = 0;
        ASSERT_EQ(RegQueryValueExW(key, value, nullptr, &type, data.data(), &size), 0);
        RegCloseKey(key);
        EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
        // size is in bytes, so size / 2 gives the UTF-16 units.
        std::u16string units(reinterpret_cast<const char16_t*>(data.data()), size / 2);
        int count = 0;
        // Upper and lower case are both counted; a total of 1 shows the lower-case entry already
        // in Dependent ConfigFiles was not doubled.
        for (size_t at = 0; (at = host::U8(units).find("ORDCFG.DAT", at)) != std::string::npos; ++at) ++count;
        for (size_t at = 0; (at = host::U8(units).find("ordcfg.dat", at)) != std::string::npos; ++at) ++count;
        EXPECT_EQ(count, 1) << host::U8(value);
        // The value must still end with its double null.
        EXPECT_EQ(units.substr(units.size() - 2), std::u16string(2, u'\0'));
    }
}

TEST_F(DriverConfigTest, FreshRunsEmptyTheBackupFolderAndResumedOnesReloadTheList) {
    BackupReady();
    WriteFile(M().Linux("C:\\secret.dat"), "secret");
    ASSERT_EQ(config.BackupUpdateFiles(u"Saved", u"ORDCFG.DAT"), 0u);
    // This local list shadows the fixture's list member; Updated below still works on the member.
    const std::u16string list = config.GetBackupListPath();
    const std::u16string folder = config.GetBackupFolder();
    // Foreign and cut lines of another hand.
    WritePrivateProfileStringW(u"BackupUpdFileInfo", u"\"Foreign\"", u"C:\\secret.dat", list.c_str());
    // Climbing points above the folder, Cut holds a truncated folder path and Folder names the
    // folder itself; none of them is loaded.
    WritePrivateProfileStringW(u"BackupUpdFileInfo", u"\"Climbing\"", (folder + u"..\\..\\x.dat").c_str(), list.c_str());
    WritePrivateProfileStringW(u"BackupUpdFileInfo", u"\"Cut\"", folder.substr(0, 10).c_str(), list.c_str());
    WritePrivateProfileStringW(u"BackupUpdFileInfo", u"\"Folder\"", folder.c_str(), list.c_str());
    // Every printer, one with no line included, becomes an update record, so the resumed run looks
    // each one up.
    for (const char16_t* printer : {u"Saved", u"Foreign", u"Climbing", u"Cut", u"Folder", u"Unlisted"}) Updated(printer, u"4.10");

    TestConfig resumed;
    resumed.SetServices(&services);
    // Resume mode makes PrepareUpdateFileBackup reload the list, keeping only the line that names
    // a file inside the backup folder.
    services.resume = 1;
    ASSERT_EQ(resumed.ReadCustomizationCode(), 0u);
    resumed.PrepareUpdateFileBackup();
    ASSERT_EQ(resumed.GetBackupMap().size(), 1u);
    EXPECT_EQ(resumed.GetBackupMap().begin()->first, u"Saved");
    // A path outside the backup folder is refused, and the file there is untouched.
    EXPECT_EQ(resumed.RestoreBackupFiles(u"C:\\secret.dat"), 0x80010001u);  // never copied nor deleted
    EXPECT_EQ(ReadFile(M().Linux("C:\\secret.dat")), "secret");

    TestConfig fresh;
    fresh.SetServices(&services);
    // A fresh run deletes both the list file and the backed-up copy.
    services.resume = 0;
    ASSERT_EQ(fresh.ReadCustomizationCode(), 0u);
    fresh.PrepareUpdateFileBackup();
    EXPECT_EQ(GetFileAttributesW(list.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((folder + u"ORDCFG.DAT").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Printer names of any script are kept apart, and a resumed run (another
// process: nothing kept of this one's reads) finds each printer's file.
TEST_F(DriverConfigTest, AResumedRunFindsTheFilesOfPrintersOfAnyScript) {
    BackupReady();
    WriteFile(M().Linux("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\OTHER.DAT"), "other");
    // Two printer names in a non-Latin script, each given a different file.
    const std::u16string office = u"\u041e\u0442\u0434\u0435\u043b", store = u"\u0421\u043a\u043b\u0430\u0434";
    ASSERT_EQ(config.BackupUpdateFiles(office.c_str(), u"ORDCFG.DAT"), 0u);
    ASSERT_EQ(config.BackupUpdateFiles(store.c_str(), u"OTHER.DAT"), 0u);
    const std::u16string folder = config.GetBackupFolder();
    // The list starts with the UTF-16 little-endian byte-order mark, so such names are written as
    // UTF-16 text.
    EXPECT_EQ(ReadFile(M().Linux(host::U8(config.GetBackupListPath()))).substr(0, 2), "\xFF\xFE");

    host::Machine::Use(M().Folder());
    for (const std::u16string& printer : {office, store}) Updated(printer.c_str(), u"4.10");
    TestConfig resumed;
    resumed.SetServices(&services);
    services.resume = 1;
    ASSERT_EQ(resumed.ReadCustomizationCode(), 0u);
    resumed.PrepareUpdateFileBackup();
    const std::map<std::u16string, std::u16string> saved{{office, folder + u"ORDCFG.DAT"},
                                                          {store, folder + u"OTHER.DAT"}};
    EXPECT_EQ(resumed.GetBackupMap(), saved);
}

TEST_F(DriverConfigTest, CleanUpKeepsAListWithEntries) {
    BackupReady();
    ASSERT_EQ(config.BackupUpdateFiles(u"Saved", u"ORDCFG.DAT"), 0u);
    // The list survives clean-up while it still holds an entry.
    EXPECT_EQ(config.CleanUpBackupFolder(), 0u);
    EXPECT_NE(GetFileAttributesW(config.GetBackupListPath().c_str()), INVALID_FILE_ATTRIBUTES);
    // A null value deletes the printer's line, after which clean-up removes the whole backup
    // folder.
    ASSERT_EQ(config.WriteBackupUpdFileLine(u"Saved", nullptr), 0u);
    EXPECT_EQ(config.CleanUpBackupFolder(), 0u);
    EXPECT_EQ(GetFileAttributesW(config.GetBackupFolder().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DriverConfigTest, OldCustomDriversAndCustomizedPrinters) {
    Printer(u"Coded", {3});
    Printer(u"Plain");
    Printer(u"Usb coded", {4}, u"Ordal USB");
    EXPECT_EQ(config.FindCustomizedRestoredPrinter(0), 1);  // Coded: a driver of the driver set
    EXPECT_EQ(config.FindCustomizedRestoredPrinter(1), 1);  // Usb coded: in the USB list
    HANDLE h = Open(u"Coded");
    // Deleting the printer takes Coded out of the search that follows.
    DeletePrinter(h);
    ClosePrinter(h);
    // Without Coded, the Proc 0 search finds no coded printer of the driver set.
    EXPECT_EQ(config.FindCustomizedRestoredPrinter(0), 0);

    // Installed printers left in place (Proc 0) whose driver the set updates.
    ASSERT_EQ(list.AddPrinterObject(1, u"Ordal USB", u"Usb coded", u"USB001", 3, u"", nullptr, 0, 0, u"4.00", 0, 0, 0), 1);
    ASSERT_EQ(list.AddPrinterObject(1, u"Ordal Driver", u"Plain", u"LPT1:", 3, u"", nullptr, 0, 0, u"4.00", 0, 0, 0), 1);
    EXPECT_EQ(config.CheckOldDriverFound(), 1);  // silent
    EXPECT_EQ(config.IsCustomizedPrinterFound(), 1);
    // Comparing this name leaves the flag at 0, while "ORDAL USB" below sets it to 1.
    config.CompareDriverNames(u"Ordal Driver");
    EXPECT_EQ(config.IsOldCustomDriverInUse(), 0);
    config.CompareDriverNames(u"ORDAL USB");
    EXPECT_EQ(config.IsOldCustomDriverInUse(), 1);

    store.SetProperty(u"OLDDRIVERFOUND", u"Yes");
    // Copies the current services and changes only the run mode; the previous services return when
    // interactive leaves scope.
    AppServices wizard = CurrentAppServices();
    wizard.runMode = 0;
    ScopedAppServices interactive(wizard);
    // In the wizard the check returns 0 and turns a "Yes" OLDDRIVERFOUND into "No".
    EXPECT_EQ(config.CheckOldDriverFound(), 0);
    EXPECT_EQ(Prop(u"OLDDRIVERFOUND"), u"No");
}

TEST_F(DriverConfigTest, UiOptionsAndPlugAndPlayFlags) {
    // Both flags are set before reading; after the read the listed properties hold these values
    // and the compare-driver-file flag is back at 0.
    driverSet.SetNoRegistDriverStore(1);
    driverSet.SetCompareDriverFile(1);
    EXPECT_EQ(config.ReadDriverUiOptions(), 0u);
    const std::pair<const char16_t*, const char16_t*> expected[] = {
        {u"USEPRINTUI", u"0"}, {u"FETCHORLEVEL", u"0"}, {u"CATSUPPORT", u"No"}, {u"USB_USE", u"0"},
        {u"IEEE1394_USE", u"0"}, {u"USBEXIST", u"1"}, {u"IEEE1394EXIST", u"1"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(Prop(name), std::u16string(value)) << host::U8(name);
    EXPECT_EQ(driverSet.IsCompareDriverFile(), 0);
}

}  // namespace driver_config_test
