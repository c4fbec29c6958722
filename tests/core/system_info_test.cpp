// The system information on each machine preset, the standard properties and
// the maker's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/app_access.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/system_info.h"
#include "tests/support/temp_machine.h"

namespace system_info_test {

using namespace testsupport;

// Expected results for one machine preset. Each flag is 0 or 1, and versionNt64 is 0 on the
// presets whose environment is x86.
struct PresetCase {
    const char* preset;
    INT versionNt, versionNt64;
    const char16_t* environment;
    const char16_t* windowsFolder;
    DWORD win2000, winXp, win2003, vista, server2008, serverCore, xpX64, x86, ia64, x64;
};

// Each row holds one preset's expected values, in the order of PresetCase's fields. For example,
// "2008r2-core" is Vista or later, Server 2008 or later, server core and x64, with VersionNT and
// VersionNT64 both 601.
const PresetCase kPresets[] = {
    {"win2000", 500, 0, u"Windows NT x86", u"C:\\WINNT\\", 1, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {"xp-x86", 501, 0, u"Windows NT x86", u"C:\\WINDOWS\\", 0, 1, 0, 0, 0, 0, 0, 1, 0, 0},
    {"xp-x64", 502, 502, u"Windows x64", u"C:\\WINDOWS\\", 0, 1, 0, 0, 0, 0, 1, 0, 0, 1},
    {"2003r2-x64", 502, 502, u"Windows x64", u"C:\\WINDOWS\\", 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},
    {"vista-x86", 600, 0, u"Windows NT x86", u"C:\\Windows\\", 0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
    {"vista-ia64", 600, 600, u"Windows IA64", u"C:\\Windows\\", 0, 0, 0, 1, 1, 0, 0, 0, 1, 0},
    {"win7-x64", 601, 601, u"Windows x64", u"C:\\Windows\\", 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
    {"2008r2-core", 601, 601, u"Windows x64", u"C:\\Windows\\", 0, 0, 0, 1, 1, 1, 0, 0, 0, 1},
};

// Builds the services that InitStandardProperties and the folder getters read. The default program
// folder "D:\\medium\\" is the one from which the SOURCEDIR expected below, "D:\\medium\\MISC\\",
// is built.
AppServices Services(CPropertyStore* store, const char16_t* programFolder = u"D:\\medium\\") {
    AppServices services;
    services.propertyStore = store;
    services.programFolder = programFolder;
    return services;
}

// The buffer starts zeroed, so a call that writes nothing into it returns an empty string.
std::u16string Get(CPropertyStore& store, const char16_t* name) {
    WCHAR value[kPropertyBufferSize] = {};
    store.GetProperty(name, value);
    return value;
}

// Each preset gets its own machine, store and services scope, so no property or folder carries
// over from one preset to the next.
TEST(SystemInfoPresets, ClassifiesEveryPresetAndWritesTheStandardProperties) {
    for (const auto& c : kPresets) {
        SCOPED_TRACE(c.preset);
        TempMachine machine(c.preset);
        CPropertyStoreEx store;
        ScopedAppServices scope(Services(&store));
        CSystemInfoEx info;
        // An ASSERT failure returns from the whole test, so the presets after a failing one are
        // not checked.
        ASSERT_EQ(info.InitStandardProperties(), 0u);
        EXPECT_EQ(info.GetVersionNt(), c.versionNt);
        EXPECT_EQ(info.GetVersionNt64(), c.versionNt64);
        // Every preset in the table is on the NT platform, so the 9x version and IsWin9x are 0
        // throughout.
        EXPECT_EQ(info.GetVersion9X(), 0);
        EXPECT_EQ(std::u16string(info.GetSpoolerEnvironment()), c.environment);
        EXPECT_EQ(info.IsWinNT(), 1u);
        EXPECT_EQ(info.IsWin9x(), 0u);
        EXPECT_EQ(info.IsWin2000(), c.win2000);
        EXPECT_EQ(info.IsWinXP(), c.winXp);
        EXPECT_EQ(info.IsWin2003(), c.win2003);
        EXPECT_EQ(info.IsVistaOrLater(), c.vista);
        EXPECT_EQ(info.IsServer2008OrLater(), c.server2008);
        EXPECT_EQ(info.IsServerCore(), c.serverCore);
        EXPECT_EQ(info.IsXpX64Edition(), c.xpX64);
        EXPECT_EQ(info.IsX86(), c.x86);
        EXPECT_EQ(info.IsIA64(), c.ia64);
        EXPECT_EQ(info.IsX64(), c.x64);

        // Turns the expected number into its text. Any value not matched earlier yields "601",
        // which is correct only because the table has no other versions.
        EXPECT_EQ(Get(store, u"VersionNT"), std::u16string(u"") + (c.versionNt == 500   ? u"500"
                                                                  : c.versionNt == 501 ? u"501"
                                                                  : c.versionNt == 502 ? u"502"
                                                                  : c.versionNt == 600 ? u"600"
                                                                                       : u"601"));
        EXPECT_EQ(Get(store, u"Version9X"), u"0");
        // Only whether the property reads "0" is compared: it must be "0" exactly when the preset
        // has no 64-bit version.
        EXPECT_EQ(Get(store, u"VersionNT64") == u"0", c.versionNt64 == 0);
        EXPECT_EQ(Get(store, u"ProgramFilesFolder"), u"C:\\Program Files\\");
        EXPECT_EQ(Get(store, u"WindowsFolder"), c.windowsFolder);
        // StartupFolder is expected to be empty on every preset.
        EXPECT_EQ(Get(store, u"StartupFolder"), u"");
        EXPECT_EQ(Get(store, u"SOURCEDIR"), u"D:\\medium\\MISC\\");
        // INSTTEMPPATH, TEMPPATH and INSTALLDIR all lie under the ProgramFilesFolder expected
        // above.
        EXPECT_EQ(Get(store, u"INSTTEMPPATH"), u"C:\\Program Files\\Ordal\\InstTemp\\");
        EXPECT_EQ(Get(store, u"TEMPPATH"), u"C:\\Program Files\\Ordal\\InstTemp\\");
        EXPECT_EQ(Get(store, u"INSTALLDIR"), u"C:\\Program Files\\Ordal\\PrinterDriver\\");
        // Initialisation also creates these two folders on the machine's disk. Linux maps the
        // Windows path to where the temporary machine keeps it.
        EXPECT_TRUE(std::filesystem::is_directory(machine.Linux("C:\\Program Files\\Ordal\\InstTemp")));
        EXPECT_TRUE(std::filesystem::is_directory(machine.Linux("C:\\Program Files\\Ordal\\PrinterDriver")));
    }
}

// No property store is installed here, so only the classification is checked. The two server
// presets report IsServer, and none reports Home or Datacenter.
TEST(SystemInfoPresets, ServerRolesFollowTheServerService) {
    const struct {
        const char* preset;
        DWORD server;
    } cases[] = {{"win7-x64", 0}, {"xp-x86", 0}, {"2003r2-x64", 1}, {"2008r2-core", 1}};
    for (const auto& c : cases) {
        TempMachine machine(c.preset);
        CSystemInfoEx info;
        info.InitStandardProperties();
        EXPECT_EQ(info.IsServer(), c.server) << c.preset;
        EXPECT_EQ(info.IsHomeEdition(), 0u) << c.preset;
        EXPECT_EQ(info.IsDatacenterEdition(), 0u) << c.preset;
    }
}

// Without installed services, the spooler environment is still empty before initialisation.
// Initialisation then still returns 0 and classifies the machine, but it creates no folder.
TEST(SystemInfoPresets, WithoutAStoreOnlyClassifies) {
    TempMachine machine("win7-x64");
    CSystemInfoEx info;
    EXPECT_EQ(std::u16string(info.GetSpoolerEnvironment()), u"");
    EXPECT_EQ(info.InitStandardProperties(), 0u);
    EXPECT_EQ(info.GetVersionNt(), 601);
    EXPECT_FALSE(std::filesystem::exists(machine.Linux("C:\\Program Files\\Ordal\\InstTemp")));
}

// Every test starts on a fresh machine with the error code cleared, a store installed as the
// services' property store, and standard properties already written.
class SystemInfoTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The error tests expect this to hold the low part of the returned code, for example 9
        // after 0x80010009.
        g_LastInstallError = 0;
        scope_ = std::make_unique<ScopedAppServices>(Services(&store_));
        info_.InitStandardProperties();
    }
    void TearDown() override {
        // The services scope is dropped before the machine is torn down, the reverse of the order
        // in SetUp.
        scope_.reset();
        MachineTest::TearDown();
    }
    bool IsDir(const std::string& path) { return std::filesystem::is_directory(M().Linux(path)); }
    CPropertyStoreEx store_;
    std::unique_ptr<ScopedAppServices> scope_;
    CSystemInfoEx info_;
};

TEST_F(SystemInfoTest, MiscFolderOfAShareKeepsTheServerName) {
    // The nested scope replaces the program folder for this test only. The result keeps the
    // leading backslashes of the server path and appends MISC plus a trailing backslash.
    ScopedAppServices share(Services(&store_, u"\\\\printsrv\\drivers\\Ordal"));
    WCHAR misc[MAX_PATH];
    EXPECT_EQ(info_.GetMiscFolder(misc, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(misc), u"\\\\printsrv\\drivers\\Ordal\\MISC\\");
}

TEST_F(SystemInfoTest, MiscFolderErrors) {
    // A null buffer and an empty program folder fail alike, with 0x80010001.
    EXPECT_EQ(info_.GetMiscFolder(nullptr, MAX_PATH), 0x80010001u);
    ScopedAppServices noFolder(Services(&store_, u""));
    WCHAR misc[MAX_PATH];
    EXPECT_EQ(info_.GetMiscFolder(misc, MAX_PATH), 0x80010001u);
    EXPECT_EQ(g_LastInstallError, 1u);
}

TEST_F(SystemInfoTest, RestoreFolderIsCreatedOnRequest) {
    // PRODUCT names the folder made under InstRestore.
    store_.SetProperty(u"PRODUCT", u"ORDAL_PCL6");
    WCHAR out[MAX_PATH];
    // Without the create flag nothing of the chain is made; the colour folder
    // cannot be made while InstRestore is missing.
    EXPECT_EQ(info_.GetRestoreFolder(0, MAX_PATH, out), 0x80010009u);
    EXPECT_EQ(g_LastInstallError, 9u);
    EXPECT_FALSE(IsDir("C:\\Program Files\\Ordal\\InstRestore"));
    EXPECT_EQ(std::u16string(out), u"C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6");

    // With the flag at 1, the call makes InstRestore, the product folder and the colour folder. It
    // also stores the colour folder, with a trailing backslash, as RESTORE_COLOR_FOLDER.
    EXPECT_EQ(info_.GetRestoreFolder(1, MAX_PATH, out), 0u);
    EXPECT_EQ(std::u16string(out), u"C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6");
    EXPECT_TRUE(IsDir("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6"));
    EXPECT_TRUE(IsDir("C:\\Program Files\\Ordal\\InstRestore\\color"));
    EXPECT_EQ(Get(store_, u"RESTORE_COLOR_FOLDER"), u"C:\\Program Files\\Ordal\\InstRestore\\color\\");
    // Once it exists, the flag is not needed.
    EXPECT_EQ(info_.GetRestoreFolder(0, MAX_PATH, out), 0u);
    // A null output fails even once the folder exists.
    EXPECT_EQ(info_.GetRestoreFolder(0, MAX_PATH, nullptr), 0x80010001u);
}

TEST_F(SystemInfoTest, RestoreFolderRefusesProductsThatAreNotOneFolderName) {
    // Each value is empty, a dot name, or contains a separator or a drive prefix, so none of them
    // is a single folder name.
    const char16_t* products[] = {u"", u".", u"..", u"..\\..\\Windows", u"a\\b", u"a/b", u"C:evil", u"D:\\x"};
    for (const char16_t* product : products) {
        store_.SetProperty(u"PRODUCT", product);
        // The output starts non-empty so the test can prove that a refused product clears it.
        WCHAR out[MAX_PATH] = u"x";
        g_LastInstallError = 0;
        EXPECT_EQ(info_.GetRestoreFolder(1, MAX_PATH, out), 0x80010001u);
        EXPECT_EQ(g_LastInstallError, 1u);
        EXPECT_EQ(std::u16string(out), u"");
        // Removal refuses the same products that creation refuses.
        EXPECT_EQ(info_.RemoveRestoreFolders(1), 0x80010001u);
    }
    // Without ProgramFilesFolder the chain would start at the root of the current drive.
    store_.SetProperty(u"PRODUCT", u"ORDAL_PCL6");
    // An empty ProgramFilesFolder is refused too, and nothing is made at the root of C: either.
    store_.SetProperty(u"ProgramFilesFolder", u"");
    WCHAR out[MAX_PATH];
    EXPECT_EQ(info_.GetRestoreFolder(1, MAX_PATH, out), 0x80010001u);
    EXPECT_FALSE(IsDir("C:\\Program Files\\Ordal\\InstRestore"));
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Ordal")));
}

// Older and unusual systems, by changing the identity of a machine.
struct OverrideCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> windows;  // [Windows] keys
    INT version9x, versionNt;
    const char16_t* environment;
    // Expected 0/1 answers of the matching Is* tests.
    DWORD win95, osr2, win98, win98se, winMe, nt4, other, winNt, home;
};

// Every case starts from the xp-x86 preset and overrides only the listed keys. "XP Home" sets only
// SuiteMask 512, so it still reads as NT 501 but now reports Home. "NT 4" gives no PlatformId, so
// it keeps xp-x86's NT platform and gets version 400.
TEST(SystemInfoOverrides, OlderPlatformsAndEditions) {
    const OverrideCase cases[] = {
        {"Windows 95", {{"PlatformId", "1"}, {"MajorVersion", "4"}, {"MinorVersion", "0"}, {"BuildNumber", "950"}},
         400, 0, u"Windows 4.0", 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"Windows 95 OSR2", {{"PlatformId", "1"}, {"MajorVersion", "4"}, {"MinorVersion", "0"}, {"BuildNumber", "1212"}},
         400, 0, u"Windows 4.0", 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {"Windows 98", {{"PlatformId", "1"}, {"MajorVersion", "4"}, {"MinorVersion", "10"}, {"BuildNumber", "1998"}},
         410, 0, u"Windows 4.0", 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {"Windows 98 SE", {{"PlatformId", "1"}, {"MajorVersion", "4"}, {"MinorVersion", "10"}, {"BuildNumber", "2222"}},
         410, 0, u"Windows 4.0", 0, 0, 1, 1, 0, 0, 0, 0, 0},
        {"Windows Me", {{"PlatformId", "1"}, {"MajorVersion", "4"}, {"MinorVersion", "90"}, {"BuildNumber", "5901240"}},
         490, 0, u"Windows 4.0", 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {"9x minor above 90", {{"PlatformId", "1"}, {"MajorVersion", "4"}, {"MinorVersion", "95"}}, 495, 0,
         u"Windows 4.0", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"NT 4", {{"MajorVersion", "4"}, {"MinorVersion", "0"}, {"BuildNumber", "1381"}}, 0, 400, u"Windows NT x86", 0,
         0, 0, 0, 0, 1, 0, 1, 0},
        {"Win32s", {{"PlatformId", "0"}, {"MajorVersion", "3"}, {"MinorVersion", "10"}}, 0, 0, u"", 0, 0, 0, 0, 0, 0, 1,
         0, 0},
        {"XP Home", {{"SuiteMask", "512"}}, 0, 501, u"Windows NT x86", 0, 0, 0, 0, 0, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempMachine machine("xp-x86");
        for (const auto& [key, value] : c.windows) machine.SetIni("Windows", key, value);
        CSystemInfoEx info;
        info.InitStandardProperties();
        EXPECT_EQ(info.GetVersion9X(), c.version9x);
        EXPECT_EQ(info.GetVersionNt(), c.versionNt);
        // None of the overridden machines is 64-bit.
        EXPECT_EQ(info.GetVersionNt64(), 0);
        EXPECT_EQ(std::u16string(info.GetSpoolerEnvironment()), c.environment);
        // IsWin9x is expected to be 1 exactly when the 9x version is non-zero, so Win32s and NT
        // cases read 0.
        EXPECT_EQ(info.IsWin9x(), c.version9x != 0 ? 1u : 0u);
        EXPECT_EQ(info.IsWin95(), c.win95);
        EXPECT_EQ(info.IsWin95Osr2(), c.osr2);
        EXPECT_EQ(info.IsWin98(), c.win98);
        EXPECT_EQ(info.IsWin98Se(), c.win98se);
        EXPECT_EQ(info.IsWinMe(), c.winMe);
        EXPECT_EQ(info.IsNT4(), c.nt4);
        EXPECT_EQ(info.IsOtherPlatform(), c.other);
        EXPECT_EQ(info.IsWinNT(), c.winNt);
        EXPECT_EQ(info.IsHomeEdition(), c.home);
        EXPECT_EQ(info.IsServer(), 0u);
    }
}

TEST(SystemInfoOverrides, UnknownPlatformAnswersNoToEveryTest) {
    TempMachine machine("win7-x64");
    // PlatformId 3 matches neither the Win32s, 9x nor NT cases above.
    machine.SetIni("Windows", "PlatformId", "3");
    CSystemInfoEx info;
    info.InitStandardProperties();
    // Each answer is 0 or 1, so the sum is 0 only if every one of them is 0.
    EXPECT_EQ(info.IsWinNT() + info.IsWin9x() + info.IsOtherPlatform() + info.IsVistaOrLater() + info.IsServer(), 0u);
    EXPECT_EQ(info.GetVersionNt(), 0);
}

// Lowering win2000's major version makes it NT 4. ProgramFilesFolder and INSTALLDIR still come out
// as on the newer presets.
TEST(SystemInfoOverrides, ProgramFilesOfOlderSystemsComeFromTheRegistry) {
    TempMachine machine("win2000");
    machine.SetIni("Windows", "MajorVersion", "4");
    CPropertyStoreEx store;
    ScopedAppServices scope(Services(&store));
    CSystemInfoEx info;
    info.InitStandardProperties();
    EXPECT_EQ(info.IsNT4(), 1u);
    EXPECT_EQ(Get(store, u"ProgramFilesFolder"), u"C:\\Program Files\\");
    EXPECT_EQ(Get(store, u"INSTALLDIR"), u"C:\\Program Files\\Ordal\\PrinterDriver\\");
}

}  // namespace system_info_test
