// The module information: names and their refusal of names that leave their
// place, the [Installer Info] settings, the registry markers round trip, the
// version files, and the checks over pending renames, queued jobs and new
// printers.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/module_info.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/registry/pending.h"
#include "host/registry/registry.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace module_info_test {

using namespace enginetest;
using testsupport::MachineTool;
using testsupport::WriteFile;

// Every marker test expects this key: SOFTWARE\Ordal followed by the MODULENAME that SetUp sets.
constexpr char16_t kModuleKey[] = u"SOFTWARE\\Ordal\\OrdalPCL6";
constexpr char kInsDrv[] = "C:\\Temp\\InsDrv.ini";

// The test's answers to what the module information asks of the printer
// utility, the proxy and the records.
class ModuleUtil : public CPrinterUtilEx {
public:
    // Only "Ordal PCL6" counts as inside the driver set, which the FindNewPrinter cases depend on.
    INT IsModelOutsideDriverSet(LPCWSTR model) override { return std::u16string(model) == u"Ordal PCL6" ? 0 : 1; }
};

class ModelDriverSet : public FakeDriverSet {
public:
    // Index 0 is "Ordal PCL6" and every other index gives an empty name.
    void CopyModelName(LPWSTR out, INT index) override {
        lstrcpynW(out, index == 0 ? u"Ordal PCL6" : u"", 1024);
    }
};

class PrinterSnapshots : public FakeRestore {
public:
    // Hands back the printer-to-driver map in now along with result; a result of 0 makes
    // FindNewPrinter fail whatever the map holds.
    INT EnumInstalledPrinters(std::map<std::u16string, std::u16string>& printers) override {
        printers = now;
        return result;
    }
    std::map<std::u16string, std::u16string> now;
    INT result = 1;
};

class ModuleContext : public FakeContext {
public:
    CDriverSetInfoEx* GetDriverSetInfo() override { return &models; }
    CPrinterRestoreEx* GetPrinterRestore() override { return &snapshots; }
    ModelDriverSet models;
    PrinterSnapshots snapshots;
};

class ModuleInfoTest : public testsupport::MachineTest {
protected:
    // MODULENAME, VELIXPRODUCTNAME and TEMPPATH are set before any test builds a CModuleInfo,
    // because a new CModuleInfo derives its names from these properties.
    void SetUp() override {
        MachineTest::SetUp();
        proxy = new ExpandingProxy();
        proxy->Init();
        actions.Adopt(proxy, new ModuleUtil(), new CInsCmnLibEx());
        context.actions = &actions;
        context.Set(u"MODULENAME", u"OrdalPCL6");
        context.Set(u"VELIXPRODUCTNAME", u"ORDAL_PCL6");
        context.Set(u"TEMPPATH", u"C:\\Temp");
    }
    std::u16string Get(const char16_t* name) {
        WCHAR value[kPropertyBufferSize];
        context.store.GetProperty(name, value);
        return value;
    }
    // Only a REG_DWORD of exactly 4 bytes gives a value. A missing value and one of another type
    // both give nullopt, which the tests read as "not there".
    std::optional<DWORD> Dword(const std::u16string& key, const char16_t* value) {
        auto v = host::reg::Get(HKEY_LOCAL_MACHINE, key, value);
        if (!v || v->type != REG_DWORD || v->data.size() != 4) return std::nullopt;
        DWORD d = 0;
        std::memcpy(&d, v->data.data(), 4);
        return d;
    }
    bool KeyExists(const std::u16string& key) { return host::reg::KeyExists(HKEY_LOCAL_MACHINE, key); }

    ModuleContext context;
    AdoptingActions actions;
    ExpandingProxy* proxy = nullptr;
};

// With MODULENAME OrdalPCL6 and product ORDAL_PCL6, the subkey adds \Session and the display name
// is the product plus " Printing Module". The helper and version-file names are the module name
// with fixed endings.
TEST_F(ModuleInfoTest, NamesComeFromTheModuleAndProductNames) {
    CModuleInfo info;
    EXPECT_EQ(info.GetModuleName(), u"OrdalPCL6");
    EXPECT_EQ(info.GetModuleKey(), kModuleKey);
    EXPECT_EQ(info.GetModuleSubKey(), u"SOFTWARE\\Ordal\\OrdalPCL6\\Session");
    EXPECT_EQ(info.GetDisplayName(), u"ORDAL_PCL6 Printing Module");
    EXPECT_EQ(info.GetX64DriverHelper(), u"OrdalPCL664.dll");
    EXPECT_EQ(info.GetModuleHelper(), u"OrdalPCL6Hlp.dll");
    EXPECT_EQ(info.GetFirewallHelper(), u"OrdalPCL6Fw.dll");
    EXPECT_EQ(info.GetVersionFileX86(), u"OrdalPCL6V3x86.ini");
    EXPECT_EQ(info.GetVersionFileX64(), info.GetVersionFileIA64());
    info.Clear();
    EXPECT_EQ(info.GetModuleKey(), u"");
    EXPECT_EQ(info.GetProductName(), u"ORDAL_PCL6");  // kept by Clear

    // Without one of the two names every name stays empty and no marker is written.
    context.Set(u"VELIXPRODUCTNAME", u"");
    CModuleInfo empty;
    EXPECT_EQ(empty.GetModuleName(), u"");
    EXPECT_EQ(empty.GetX64DriverHelper(), u"");
    EXPECT_EQ(empty.SetInstallMarker(empty.GetModuleKey()), 0);
    EXPECT_FALSE(KeyExists(u"SOFTWARE\\Ordal"));
}

TEST_F(ModuleInfoTest, AModuleNameThatIsNotABareNameIsRefused) {
    // Relative parts, both separators, a drive, dot names, a control character and a wildcard are
    // each refused three ways: at construction, by SetNames with 0, and by LoadModuleNames, which
    // also empties MODULENAME.
    for (const char16_t* bad : {u"..\\x", u"a/b", u"C:x", u".", u"..", u"a\tb", u"a*b"}) {
        context.Set(u"MODULENAME", bad);
        CModuleInfo info;
        EXPECT_EQ(info.GetModuleKey(), u"") << host::U8(bad);
        EXPECT_EQ(info.GetX64DriverHelper(), u"") << host::U8(bad);
        EXPECT_EQ(info.SetNames(bad, u"ORDAL_PCL6"), 0) << host::U8(bad);

        // The same bad name comes back from the file next to a valid product, so the refusal does
        // not depend on where the name came from.
        WriteFile(M().Linux(kInsDrv), "[Installer Info]\r\nProduct=ORDAL_PCL6\r\n[ModuleInfo]\r\nModuleName=" +
                                          host::U8(bad) + "\r\n");
        EXPECT_EQ(info.LoadModuleNames(u"C:\\Temp\\InsDrv.ini"), 0) << host::U8(bad);
        EXPECT_EQ(Get(u"MODULENAME"), u"") << host::U8(bad);
        EXPECT_EQ(info.GetModuleKey(), u"") << host::U8(bad);
    }
}

// Both names become folder, file and key names; a refused one stops the
// set-up with a trace line naming the file, the key and the rule it breaks.
TEST_F(ModuleInfoTest, RefusedNamesSayWhichAndWhy) {
    // 255 characters is the longest accepted product; 256 and 10000 characters give the same
    // length line.
    const std::string long256(256, 'P'), long255(255, 'P');
    const struct {
        std::string product, module;
        const char16_t* line;  // after "*** ERROR : C:\Temp\InsDrv.ini "; null: accepted
    } cases[] = {
        {"..", "OrdalPCL6", u"[Installer Info] Product is refused: it names a folder, not one of its own (\".\" or \"..\")."},
        {"C:Ordal", "OrdalPCL6", u"[Installer Info] Product is refused: it holds a drive (\":\")."},
        {"Ordal/PCL6", "OrdalPCL6", u"[Installer Info] Product is refused: it holds a folder separator (\"\\\" or \"/\")."},
        {"Ordal\x01PCL6", "OrdalPCL6", u"[Installer Info] Product is refused: it holds a control character."},
        {"Ordal|PCL6", "OrdalPCL6",
         u"[Installer Info] Product is refused: it holds a character Windows refuses in names (< > \" | ? *)."},
        {long256, "OrdalPCL6", u"[Installer Info] Product is refused: it is longer than 255 characters."},
        {std::string(10000, 'P'), "OrdalPCL6", u"[Installer Info] Product is refused: it is longer than 255 characters."},
        {"", "OrdalPCL6", u"[Installer Info] Product is refused: it is empty."},
        {"ORDAL_PCL6", "..\\Ordal", u"[ModuleInfo] ModuleName is refused: it holds a folder separator (\"\\\" or \"/\")."},
        {"ORDAL_PCL6", "", u"[ModuleInfo] ModuleName is refused: it is empty."},
        {long255, "OrdalPCL6", nullptr},
    };
    // One object serves every case. The log is cleared first so each case's line, or its absence,
    // is seen alone.
    CModuleInfo info;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product.substr(0, 20) + " " + c.module);
        context.log.clear();
        WriteFile(M().Linux(kInsDrv), "[Installer Info]\r\nProduct=" + c.product + "\r\n[ModuleInfo]\r\nModuleName=" +
                                          c.module + "\r\n");
        // A refused name gives 0 and exactly one error line; the 255-character product with a
        // valid module gives 1 and no line.
        EXPECT_EQ(info.LoadModuleNames(u"C:\\Temp\\InsDrv.ini"), c.line ? 0 : 1);
        EXPECT_EQ(context.log, c.line ? std::vector<std::u16string>{u"*** ERROR : C:\\Temp\\InsDrv.ini " +
                                                                   std::u16string(c.line)}
                                      : std::vector<std::u16string>{});
    }
}

TEST_F(ModuleInfoTest, LoadModuleNamesReadsTheProductAndTheModule) {
    CModuleInfo info;
    struct Case {
        const char* ini;
        INT result;
        const char16_t* product;
        const char16_t* module;
    } cases[] = {
        {"[Installer Info]\r\nProduct=ORDAL_PS\r\n[ModuleInfo]\r\nModuleName=OrdalPS\r\n", 1, u"ORDAL_PS", u"OrdalPS"},
        {"[Installer Info]\r\nVersion=4.10\r\n[ModuleInfo]\r\nModuleName=OrdalPS\r\n", 0, u"", u"before"},
        {"[Installer Info]\r\nProduct=ORDAL_PS\r\n", 0, u"ORDAL_PS", u""},
    };
    // Traced: reading both names gives 1. Without Product the load gives 0, empties the product
    // and leaves MODULENAME at "before". Without [ModuleInfo] it gives 0, stores the product and
    // empties MODULENAME.
    for (const auto& c : cases) {
        context.Set(u"MODULENAME", u"before");
        WriteFile(M().Linux(kInsDrv), c.ini);
        EXPECT_EQ(info.LoadModuleNames(u"C:\\Temp\\InsDrv.ini"), c.result) << c.ini;
        EXPECT_EQ(Get(u"VELIXPRODUCTNAME"), c.product) << c.ini;
        EXPECT_EQ(Get(u"MODULENAME"), c.module) << c.ini;
    }
    // The key from the first case's successful load survives the two failed loads after it.
    EXPECT_EQ(info.GetModuleKey(), u"SOFTWARE\\Ordal\\OrdalPS");
    EXPECT_EQ(info.LoadModuleNames(u""), 0);
}

TEST_F(ModuleInfoTest, InstallerInfoSettingsBecomeModuleProperties) {
    struct Case {
        const char* keys;
        const char16_t* dynamic;
        const char16_t* platform;
        INT code;
        const char16_t* option;
        const char16_t* number;
        const char16_t* level;
        const char16_t* moduleSwitch;
    } cases[] = {
        {"ModulePlatform=300\r\n", u"Yes", u"300", 300, u"Yes", u"", u"0", u"0"},
        {"ModulePlatform=5\r\nModuleOption=no\r\n", u"Yes", u"0", 0, u"No", u"", u"0", u"0"},
        {"ModulePlatform=310\r\nModuleOption=0\r\nModuleOptionNumber=12\r\nInstallTypePreset=2\r\n", u"Yes", u"310", 310,
         u"Yes", u"12", u"2", u"0"},
        {"ModulePlatform=310\r\nModuleOption=No\r\nModuleOptionNumber=12\r\nInstallTypePreset=3\r\nModuleSwitch=1\r\n",
         u"No", u"310", 310, u"", u"", u"0", u"1"},
        {"ModulePlatform=210\r\nModuleOption=\r\nModuleOptionNumber=12\r\nInstallTypePreset=-1\r\nModuleSwitch=2\r\n",
         u"Yes", u"210", 210, u"Yes", u"", u"0", u"0"},
    };
    // Traced cases: platforms 300, 310 and 210 are kept, while 5 becomes "0" with code 0. A
    // missing or empty ModuleOption reads Yes and "no" reads No. The option number appears only
    // with ModuleOption=0. InstallTypePreset 2 is taken but -1 gives 0, and ModuleSwitch 1 is
    // taken but 2 gives 0. With DYNAMICINST No the option and number stay empty and the level
    // stays 0.
    for (const auto& c : cases) {
        context.Set(u"DYNAMICINST", c.dynamic);
        // VELIXOPTION is preset to "stale" so each case shows that the read overwrites it, down to
        // the empty value in the DYNAMICINST No case.
        context.Set(u"VELIXOPTION", u"stale");
        WriteFile(M().Linux(kInsDrv), std::string("[Installer Info]\r\n") + c.keys);
        CModuleInfo info;
        // ReadInstallerInfoFlags gives 1 for a readable file; the test checks no return value from
        // the level and switch reads.
        EXPECT_EQ(info.ReadInstallerInfoFlags(u"C:\\Temp\\InsDrv.ini"), 1);
        info.ReadInstallerInfoLevel(u"C:\\Temp\\InsDrv.ini");
        info.ReadInstallerInfoSwitch(u"C:\\Temp\\InsDrv.ini");
        EXPECT_EQ(Get(u"VELIXPLATFORM"), c.platform) << c.keys;
        EXPECT_EQ(info.GetPlatformCode(), c.code) << c.keys;
        EXPECT_EQ(info.IsPlatform(c.code), 1) << c.keys;
        EXPECT_EQ(Get(u"VELIXOPTION"), c.option) << c.keys;
        EXPECT_EQ(info.IsOptionYes(), std::u16string(c.option) == u"Yes" ? 1 : 0) << c.keys;
        EXPECT_EQ(Get(u"VELIXOPTIONNUMBER"), c.number) << c.keys;
        EXPECT_EQ(Get(u"VELIXINSTALLTYPE"), c.level) << c.keys;
        EXPECT_EQ(Get(u"VELIXSWITCH"), c.moduleSwitch) << c.keys;
    }
    CModuleInfo info;
    EXPECT_EQ(info.ReadInstallerInfoFlags(u""), 0);
    // The platform text is compared whole.
    context.Set(u"VELIXPLATFORM", u"3100");
    EXPECT_EQ(info.GetPlatformCode(), 0);
}

// GetPropertyOr returns its argument until ReadInstallerInfoFlags has read ModuleBaseName, and the
// read name after that. With VELIXBASENAME emptied and a null argument, it returns an empty text
// rather than null.
TEST_F(ModuleInfoTest, TheOverrideNameStandsInForTheDefault) {
    WriteFile(M().Linux(kInsDrv), "[Installer Info]\r\nModuleBaseName=Ordal Velix\r\n");
    CModuleInfo info;
    EXPECT_STREQ(reinterpret_cast<const char*>(info.GetPropertyOr(u"Ordal PCL6")),
                 reinterpret_cast<const char*>(u"Ordal PCL6"));  // not read yet
    info.ReadInstallerInfoFlags(u"C:\\Temp\\InsDrv.ini");
    EXPECT_EQ(std::u16string(info.GetPropertyOr(u"Ordal PCL6")), u"Ordal Velix");
    context.Set(u"VELIXBASENAME", u"");
    EXPECT_EQ(std::u16string(info.GetPropertyOr(nullptr)), u"");
}

// SetInstallMarker and SetRebootFlag each write a DWORD 1 under the module key, named Installed
// and RebootFlag.
TEST_F(ModuleInfoTest, MarkersRoundTripThroughTheRegistry) {
    CModuleInfo info;
    ASSERT_EQ(info.SetInstallMarker(info.GetModuleKey()), 1);
    EXPECT_EQ(Dword(kModuleKey, u"Installed"), 1u);
    info.SetRebootFlag(info.GetModuleKey());
    EXPECT_EQ(Dword(kModuleKey, u"RebootFlag"), 1u);

    // Removing the marker deletes the module key with the values it still holds,
    // and the maker's key once it has no subkeys.
    EXPECT_EQ(info.RemoveInstallMarker(info.GetModuleKey()), 1);
    EXPECT_FALSE(KeyExists(kModuleKey));
    // Registry key names ignore case, so SOFTWARE\ORDAL checks the same maker key as
    // SOFTWARE\Ordal.
    EXPECT_FALSE(KeyExists(u"SOFTWARE\\ORDAL"));
    EXPECT_EQ(info.RemoveInstallMarker(info.GetModuleKey()), 0);  // nothing to open

    // A module key with a subkey stays with its remaining values; so does the
    // maker's key beside another product's key.
    info.SetInstallMarker(info.GetModuleKey());
    info.SetRebootFlag(info.GetModuleKey());
    host::reg::CreateKey(HKEY_LOCAL_MACHINE, info.GetModuleSubKey().Str());
    host::reg::CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\PrnUninst");
    EXPECT_EQ(info.RemoveInstallMarker(info.GetModuleKey()), 1);
    EXPECT_EQ(Dword(kModuleKey, u"Installed"), std::nullopt);
    // Only Installed is removed; RebootFlag outlives it while the Session subkey exists.
    EXPECT_EQ(Dword(kModuleKey, u"RebootFlag"), 1u);
    host::reg::DeleteTree(HKEY_LOCAL_MACHINE, info.GetModuleSubKey().Str());
    // Once the subkey is gone the same call deletes the module key, but the maker key stays for
    // PrnUninst.
    EXPECT_EQ(info.RemoveInstallMarker(info.GetModuleKey()), 1);
    EXPECT_FALSE(KeyExists(kModuleKey));
    EXPECT_TRUE(KeyExists(u"SOFTWARE\\Ordal\\PrnUninst"));
}

TEST_F(ModuleInfoTest, TheRebootRequestIsCollected) {
    // RebootRequest 1 sets VELIX_REBOOT_FLAG to "1", while 2 leaves it "0". Either way, reading
    // removes the module key and the then empty maker key.
    for (DWORD request : {1u, 2u}) {
        context.Set(u"VELIX_REBOOT_FLAG", u"0");
        CModuleInfo info;
        info.SetRebootFlag(info.GetModuleKey());
        host::reg::Put(HKEY_LOCAL_MACHINE, kModuleKey, u"RebootRequest", REG_DWORD, host::reg::Dword(request));
        info.ReadRebootFlag(info.GetModuleKey());
        EXPECT_EQ(Get(u"VELIX_REBOOT_FLAG"), request == 1 ? u"1" : u"0");
        EXPECT_FALSE(KeyExists(kModuleKey)) << request;
        EXPECT_FALSE(KeyExists(u"SOFTWARE\\ORDAL")) << request;
    }
    CModuleInfo info;
    info.SetRebootFlag(u"");  // an empty key writes nothing
    EXPECT_FALSE(KeyExists(u"SOFTWARE\\ORDAL"));
}

TEST_F(ModuleInfoTest, ModuleVersionOfAVersionFile) {
    struct Case {
        const char* text;
        INT result;
        const char16_t* version;
    } cases[] = {
        {"3.20", 1, u"3.20"}, {"1.234", 1, u"1.23"}, {"10.05.7", 1, u"10.05"}, {"3.20 beta", 1, u"3.20"},
        {"2.5", 0, u""},      {".50", 0, u""},       {"v3.20", 0, u""},        {"320", 0, u""},
    };
    // A version must start with digits, a point and two digits. Further digits are cut after two
    // ("1.234" gives "1.23") and any tail is ignored. One digit after the point, a missing point,
    // or a leading letter or point gives 0 with an empty version.
    CModuleInfo info;
    for (const auto& c : cases) {
        WriteFile(M().Linux("C:\\Temp\\version.ini"), std::string("[Module]\r\nVersion=") + c.text + "\r\n");
        CString version(u"stale");
        EXPECT_EQ(info.ReadModuleVersion(u"C:\\Temp\\version.ini", version), c.result) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
    }
    CString version(u"stale");
    // A missing file also empties the version it was given.
    EXPECT_EQ(info.ReadModuleVersion(u"C:\\Temp\\missing.ini", version), 0);
    EXPECT_EQ(version, u"");
    EXPECT_EQ(info.ReadModuleVersion(nullptr, version), 0);

    WriteFile(M().Linux("C:\\Temp\\version.ini"), "[Module]\r\nVersion=3.20\r\n");
    // Only the call with 3 is expected to fill a property, VELIXDRVVER32BIT; VELIXDRVVERX64 stays
    // empty after the call with 4.
    info.SetDriverVersionProperty(u"C:\\Temp\\version.ini", 3);
    info.SetDriverVersionProperty(u"C:\\Temp\\version.ini", 4);
    EXPECT_EQ(Get(u"VELIXDRVVER32BIT"), u"3.20");
    EXPECT_EQ(Get(u"VELIXDRVVERX64"), u"");
}

TEST_F(ModuleInfoTest, DriverVersionsAreReadBesideTheDriverFile) {
    WriteFile(M().Linux("C:\\Drivers\\OrdalPCL6V3x64.ini"), "[Module]\r\nVersion=3.20\r\n");
    WriteFile(M().Linux("C:\\Drivers\\OrdalPCL6V3x86.ini"), "[Module]\r\nVersion=3.1\r\n");
    CModuleInfo info;
    CString path;
    // The version file sits in the driver file's folder under the module's x64 name, and the
    // environment is matched without regard to case.
    EXPECT_EQ(info.GetVersionFilePath(u"C:\\Drivers\\VLXD.DLL", u"windows x64", path), 1);
    EXPECT_EQ(path, u"C:\\Drivers\\OrdalPCL6V3x64.ini");
    EXPECT_EQ(info.GetVersionFilePath(u"VLXD.DLL", u"Windows IA64", path), 1);  // no folder: as it stands
    EXPECT_EQ(path, u"VLXD.DLL");
    // Windows IA64 with a folder gives 0 here.
    EXPECT_EQ(info.GetVersionFilePath(u"C:\\Drivers\\VLXD.DLL", u"Windows IA64", path), 0);

    struct Case {
        const char16_t* environment;
        const char16_t* version;
        INT result;
    } cases[] = {
        {u"Windows x64", u"3.10", 1},   {u"Windows x64", u"3.20", 0},  {u"Windows x64", u"3.21", -1},
        {u"Windows IA64", u"3.10", -1}, {u"Windows NT x86", u"1.0", -1},  // one digit after the point: unreadable
    };
    // The installed file holds 3.20, so a given 3.10 gives 1, 3.20 gives 0 and 3.21 gives -1. An
    // unreadable or unfound version, or a null path, also gives -1.
    for (const auto& c : cases)
        EXPECT_EQ(info.CompareDriverVersion(u"C:\\Drivers\\VLXD.DLL", c.environment, c.version), c.result)
            << host::U8(c.environment) << " " << host::U8(c.version);
    EXPECT_EQ(info.CompareDriverVersion(nullptr, u"Windows x64", u"3.10"), -1);

    WCHAR text[8] = u"keep";
    // A failed lookup leaves the buffer as it was.
    EXPECT_EQ(info.GetDriverVersionText(u"C:\\Drivers\\VLXD.DLL", u"Windows IA64", text, 8), 0);
    EXPECT_EQ(std::u16string(text), u"keep");
    EXPECT_EQ(info.GetDriverVersionText(u"C:\\Drivers\\VLXD.DLL", u"Windows x64", text, 8), 1);
    EXPECT_EQ(std::u16string(text), u"3.20");
    // A text that does not fit gives 0, never a cut or an overrun.
    WCHAR small[5] = u"abcd";
    EXPECT_EQ(info.GetDriverVersionText(u"C:\\Drivers\\VLXD.DLL", u"Windows x64", small, 4), 0);
    EXPECT_EQ(std::u16string(small), u"");
    EXPECT_EQ(small[4], 0);
    // An unreadable version, unlike the IA64 miss above, empties the buffer while still giving 0.
    EXPECT_EQ(info.GetDriverVersionText(u"C:\\Drivers\\VLXD.DLL", u"Windows NT x86", text, 8), 0);
    EXPECT_EQ(std::u16string(text), u"");
}

TEST_F(ModuleInfoTest, AFileOrItsCompressedFormIsCopied) {
    CModuleInfo info;
    CreateDirectoryW(u"C:\\Temp", nullptr);
    WriteFile(M().Linux("C:\\Source\\plain.ini"), "plain");
    // A plain copy; the copy's attributes are expected to be the archive bit alone.
    ASSERT_EQ(info.CopyFileOrCompressed(u"C:\\Source\\plain.ini", u"C:\\Temp\\plain.ini"), 1);
    EXPECT_EQ(testsupport::ReadFile(M().Linux("C:\\Temp\\plain.ini")), "plain");
    EXPECT_EQ(GetFileAttributesW(u"C:\\Temp\\plain.ini"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

    const std::string text = "[Module]\r\nVersion=3.20\r\n";
    // Only packed.in_ exists. It is SZDD-compressed with 'i' kept as the extension's last letter,
    // the form in which the name's final character becomes an underscore.
    ASSERT_TRUE(pegen::WriteBytes(M().Linux("C:\\Source\\packed.in_"), pegen::SzddCompress(text, 'i')));
    // Asked for packed.ini, the copy finds packed.in_, stages it as C:\Temp\packed.in_ and has the
    // proxy expand it into packed.ini.
    ASSERT_EQ(info.CopyFileOrCompressed(u"C:\\Source\\packed.ini", u"C:\\Temp\\packed.ini"), 1);
    EXPECT_EQ(testsupport::ReadFile(M().Linux("C:\\Temp\\packed.ini")), text);
    ASSERT_EQ(proxy->expanded.size(), 1u);
    EXPECT_EQ(proxy->expanded[0], u"C:\\Temp\\packed.in_");
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Temp\\packed.in_")));  // the staged form is gone

    // A file missing in both forms, a name with no extension to turn into the compressed name, or
    // a null source each give 0.
    EXPECT_EQ(info.CopyFileOrCompressed(u"C:\\Source\\absent.ini", u"C:\\Temp\\absent.ini"), 0);
    EXPECT_EQ(info.CopyFileOrCompressed(u"C:\\Source\\noextension", u"C:\\Temp\\noextension"), 0);
    EXPECT_EQ(info.CopyFileOrCompressed(nullptr, u"C:\\Temp\\x"), 0);
}

TEST_F(ModuleInfoTest, ASystemFileWaitingForTheRestartIsFound) {
    // The staged x64 version file under TEMPPATH lists system files. Per the list's own header,
    // the second field marks a shared file and the fields from the fourth on give places.
    WriteFile(M().Linux("C:\\Temp\\OrdalPCL6V3x64.ini"),
              "[Module]\r\nVersion=3.20\r\n[SystemFiles]\r\n; name=installed,shared,reserved,place,place,place\r\n"
              "VLXDUI.DLL=1,1,0,11\r\nVLXDRES.DLL=1,0,0,11\r\nVLXDMON.DLL=1,1,0,12,34,system32\r\n"
              "VLXDOTHER.DLL=1,1,0,12,34,56\r\n");
    CModuleInfo info;
    EXPECT_EQ(info.IsSystemFileListed(), 0);  // nothing waits
    struct Case {
        const char16_t* target;
        INT result;
    } cases[] = {
        {u"C:\\Windows\\system32\\VLXDRES.DLL", 0},    // not shared
        {u"C:\\Windows\\system32\\vlxdother.dll", 0},  // not in the system folder
        {u"C:\\Windows\\System32\\vlxdui.dll", 1},
        {u"C:\\Windows\\system32\\VLXDMON.DLL", 1},
    };
    // A pending rename counts only onto a shared entry whose places include 11 or the text
    // system32, with names matched regardless of case. Places 12, 34 and 56 do not count.
    for (const auto& c : cases) {
        // Renames are cleared per case so only the current target waits.
        host::ClearPendingFileRenames();
        ASSERT_TRUE(host::AddPendingFileRename(u"C:\\Windows\\Temp\\new.tmp", c.target));
        EXPECT_EQ(info.IsSystemFileListed(), c.result) << host::U8(c.target);
    }
    // Without the staged version file there is no list.
    DeleteFileW(u"C:\\Temp\\OrdalPCL6V3x64.ini");
    EXPECT_EQ(info.IsSystemFileListed(), 0);
}

TEST_F(ModuleInfoTest, APrinterWithQueuedJobsKeepsItsDriverBusy) {
    ASSERT_EQ(MachineTool({"driver", "add", "Ordal PCL6", "--env", "Windows x64", "--file", "ORDPCL6.DLL"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"driver", "add", "Velix Family", "--env", "Windows x64", "--file", "vlxu.dll"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"driver", "add", "Other", "--env", "Windows x64", "--file", "OTHER.DLL"}).exitCode, 0);
    for (const char* printer : {"Model", "Family", "Other"}) {
        const char* driver = std::string(printer) == "Model" ? "Ordal PCL6" : std::string(printer) == "Family" ? "Velix Family" : "Other";
        ASSERT_EQ(MachineTool({"printer", "add", printer, "--driver", driver, "--port", "LPT1:"}).exitCode, 0);
    }
    // IsDriverBusy looks at queued jobs. With none anywhere it gives 0, and two jobs on the
    // printer using Other are not enough, while two on Family or Model make it 1.
    CModuleInfo info;
    EXPECT_EQ(info.IsDriverBusy(), 0);  // no jobs anywhere
    struct Case {
        const char* printer;
        INT busy;
    } cases[] = {{"Other", 0}, {"Family", 1}, {"Model", 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(MachineTool({"printer", "jobs", c.printer, "2"}).exitCode, 0);
        EXPECT_EQ(info.IsDriverBusy(), c.busy) << c.printer;
        // Jobs are set back to 0 so the next case sees only its own printer's jobs.
        ASSERT_EQ(MachineTool({"printer", "jobs", c.printer, "0"}).exitCode, 0);
    }
}

TEST_F(ModuleInfoTest, TheFirstNewPrinterInNameOrderDecides) {
    CModuleInfo info;
    const std::map<std::u16string, std::u16string> before{{u"Old", u"Other"}};
    WCHAR name[32] = {}, driver[32] = {};
    auto& now = context.snapshots.now;

    now = before;
    EXPECT_EQ(info.FindNewPrinter(before, name, driver, 32), 0);  // none added

    // std::map keeps names sorted, so "A New" is the first new printer, and its in-set driver
    // gives 1 with both names copied out.
    now = {{u"Old", u"Other"}, {u"B New", u"Other"}, {u"A New", u"Ordal PCL6"}};
    EXPECT_EQ(info.FindNewPrinter(before, name, driver, 32), 1);
    EXPECT_EQ(std::u16string(name), u"A New");
    EXPECT_EQ(std::u16string(driver), u"Ordal PCL6");

    now = {{u"Old", u"Other"}, {u"B New", u"Ordal PCL6"}, {u"A New", u"Other"}};
    EXPECT_EQ(info.FindNewPrinter(before, name, driver, 32), 0);  // the first is not the driver set's

    // A name that does not fit the 32-character buffer gives 0.
    now = {{u"Old", u"Other"}, {u"A printer name longer than the room given", u"Ordal PCL6"}};
    EXPECT_EQ(info.FindNewPrinter(before, name, driver, 32), 0);

    // With enumeration failing both calls give 0, the second one also with a null name buffer.
    context.snapshots.result = 0;
    EXPECT_EQ(info.FindNewPrinter(before, name, driver, 32), 0);
    EXPECT_EQ(info.FindNewPrinter(before, nullptr, driver, 32), 0);
}

}  // namespace module_info_test
