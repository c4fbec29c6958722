// The initial property set-up: InsDrv.ini fixtures turned into properties and
// statuses, the product part's version files per Windows preset, and the LPR
// check.
#include <gtest/gtest.h>

#include <map>

#include "core/app_access.h"
#include "core/command_line.h"
#include "core/status.h"
#include "engine/printer_util_site_engine.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace install_properties_test {

using namespace enginetest;
using testsupport::WriteFile;

// Every Medium write begins with this head, which is where PRODUCT and VELIXPRODUCTNAME get
// ORDAL_PCL6 from.
constexpr char kInsDrvHead[] = "[Installer Info]\r\nProduct=ORDAL_PCL6\r\n";
// The first trace line of a silent set-up: the settings file it reads.
constexpr char16_t kSettingsRead[] = u"The silent settings are read from C:\\Windows\\Silent.ini.";
constexpr char kModule[] = "[ModuleInfo]\r\nModuleName=OrdalPCL6\r\n";
// The driver set's folders for "Windows NT x86" and "Windows x64" (below SOURCEDIR).
constexpr char kDriverSets[] =
    "[ModuleInfo]\r\nModuleName=OrdalPCL6\r\n[DriverSetPath]\r\nPDriver2KVISTA=Win2KVISTA\r\nPDriverx64=Win2003VISTA_x64\r\n";

// The printer utility's side of the set-up: it stages the medium's InsDrv.ini
// (the driver set's own copy step), and answers the catalogue and model tests.
class SetupUtil : public CPrinterUtilEx {
public:
    // The target is TEMPPATH + InsDrv.ini, so TEMPPATH must already be set when this runs. An
    // existing copy is overwritten, and the path is returned cut to 1024 characters. A missing
    // medium file gives the ErrSourceMissing status, which the set-up returns as 0x80010026.
    DWORD CopyEnviniToTemp(LPWSTR outPath) override {
        const std::u16string target = engine::GetProp(u"TEMPPATH") + u"InsDrv.ini";
        if (!CopyFileW(u"C:\\Medium\\MISC\\InsDrv.ini", target.c_str(), FALSE)) return Fail(ErrSourceMissing);
        lstrcpynW(outPath, target.c_str(), 1024);
        return 0;
    }
    // Each kind asked for is recorded; the USB test expects "USB" then "IEEE1394" on every system.
    DWORD DetectClassDriverInfs(LPCWSTR kind) override {
        detected.push_back(host::U8(kind));
        return 0;
    }
    // The catalogue answer only sets CATSUPPORT to `catalog`, which the USB cases change.
    DWORD CheckCatalogSupport(LPCWSTR) override {
        engine::SetProp(u"CATSUPPORT", catalog);
        return 0;
    }
    // Each test is recorded as "model kind forRunningSystem", e.g. "Ordal LP 1200 PCL6 5 1", and
    // answered with `inDriverSet`.
    INT IsModelInDriverSet(LPCWSTR model, INT kind, INT forRunningSystem) override {
        modelTests.push_back(host::U8(model) + " " + std::to_string(kind) + " " + std::to_string(forRunningSystem));
        return inDriverSet;
    }
    std::vector<std::string> detected;
    std::vector<std::string> modelTests;
    const char16_t* catalog = u"Yes";
    INT inDriverSet = 1;
};

// With this proxy a silent run with DDI at "Yes" fails the LPR check with 0x80010008.
class NoLprProxy : public CInstallerOpsProxyEx {
public:
    DWORD CheckLprSupport() override { return 0; }
};

class SetupDriverSet : public FakeDriverSet {
public:
    void CopyModelName(LPWSTR out, INT) override { lstrcpynW(out, u"Ordal LP 1200 PCL6", 1024); }
    DWORD GetDriverFolderMask() override { return mask; }
    // Names are FOLDER_ followed by one character, '0' + index, so FOLDER_1 for index 1; this
    // holds only for indices 0 to 9.
    std::u16string GetDriverFolderName(UINT index) override { return u"FOLDER_" + std::u16string(1, u'0' + index); }
    DWORD mask = 0;
};

class SetupContext : public FakeContext {
public:
    CDriverSetInfoEx* GetDriverSetInfo() override { return &models; }
    INT GetVersion9X() override { return version9x; }
    INT GetVersionNt() override { return versionNt; }
    SetupDriverSet models;
    INT version9x = 0;
    // The Windows versions the set-up sees; the USB cases set both for each case.
    INT versionNt = 601;
};

class InstallPropertiesTest : public ::testing::Test {
protected:
    // The preset picks the machine's Windows; VersionFilesTest passes its parameter's preset
    // through this constructor.
    explicit InstallPropertiesTest(const std::string& preset = "win7-x64") : machine_(preset) {}
    void SetUp() override {
        g_LastInstallError = 0;
        util = new SetupUtil();
        proxy = new ExpandingProxy();
        // Init runs before Adopt, so the dispatcher receives a proxy that has already been set up.
        proxy->Init();
        actions.Adopt(proxy, util, new CInsCmnLibEx());
        context.actions = &actions;
        // String 196 starts the missing-settings error, 188 is the LPR error, and 1200 is the
        // title format, which gives e.g. "Ordal PCL Setup 4.10".
        context.strings = {{196, u"no settings file"}, {188, u"no LPR"}, {1200, u"Ordal %s Setup %s"}};
        context.Set(u"ProgramFilesFolder", u"C:\\Program Files\\");
        context.Set(u"SOURCEDIR", u"C:\\Medium\\MISC\\");
        context.Set(u"SILENTPATH", u"C:\\Windows\\Silent.ini");
        // A default Silent.ini exists, so a silent set-up finds its settings unless a case removes
        // the file.
        WriteFile(M("C:\\Windows\\Silent.ini"), "[InstallComplete]\r\nReboot=0\r\n");
    }
    std::filesystem::path M(const std::string& path) { return machine_.Linux(path); }
    // Writes the medium's InsDrv.ini as head + keys + more; pass "" as `more` to leave out the
    // [ModuleInfo] section.
    void Medium(const std::string& keys, const std::string& more = kModule) {
        WriteFile(M("C:\\Medium\\MISC\\InsDrv.ini"), kInsDrvHead + keys + more);
    }
    std::u16string Get(const char16_t* name) {
        WCHAR value[kPropertyBufferSize];
        context.store.GetProperty(name, value);
        return value;
    }
    std::string Title() { return host::U8(context.ui.GetTitle()); }

    testsupport::TempMachine machine_;
    SetupContext context;
    ScopedPrinterUtilSite site_{EnginePrinterUtilSite()};
    AdoptingActions actions;
    SetupUtil* util = nullptr;
    ExpandingProxy* proxy = nullptr;
};

TEST_F(InstallPropertiesTest, InstallerInfoBecomesProperties) {
    using Props = std::map<std::u16string, std::u16string>;
    struct Case {
        const char* keys;
        Props expected;
    } cases[] = {
        {"", {{u"PDL", u"Other"}, {u"PDL_TYPE", u""}, {u"INSTALLERVERSION", u""}, {u"TEMPPATH", u"C:\\Program Files\\Ordal\\InstTemp\\"},
              {u"RENAMEDRV", u"1"}, {u"DYNAMICWAKEUPWAITTIME", u"10000"}, {u"UNINSTALLSUPPORT", u"No"},
              {u"NETWORKSUPPORT", u"Yes"}, {u"USEPRINTUI", u"1"}, {u"DispReadme", u"ON"}, {u"DEBUGMSG", u"OFF"},
              {u"UPDATEDIFFVERPRNINFO", u"ON"}, {u"PRODUCT", u"ORDAL_PCL6"}, {u"VELIXPRODUCTNAME", u"ORDAL_PCL6"},
              {u"MODULENAME", u"OrdalPCL6"}, {u"VELIXPLATFORM", u"0"}}},
        {"PDL=PCL\r\nPDL_TYPE=pcl\r\nVersion=4.20\r\n", {{u"PDL", u"PCL"}, {u"PDL_TYPE", u""}, {u"INSTALLERVERSION", u"4.20"}}},
        {"PDL_TYPE=ZOVII\r\n", {{u"PDL_TYPE", u"ZOVII"}}},
        {"KELO_USE=1\r\nJNQ_USE=1\r\n", {{u"KELO_USE", u"1"}, {u"JNQ_USE", u"0"}}},
        {"KELO_USE=0\r\nJNQ_USE=1\r\n", {{u"KELO_USE", u"0"}, {u"JNQ_USE", u"1"}}},
        {"DynamicWakeupWaitTime=250000\r\n", {{u"DYNAMICWAKEUPWAITTIME", u"10000"}}},
        {"DynamicWakeupWaitTime=-5\r\n", {{u"DYNAMICWAKEUPWAITTIME", u"10000"}}},
        {"DynamicWakeupWaitTime=abc\r\n", {{u"DYNAMICWAKEUPWAITTIME", u"abc"}}},
        {"DynamicWakeupWaitTime=99999\r\n", {{u"DYNAMICWAKEUPWAITTIME", u"99999"}}},
        {"FileRename=no\r\n", {{u"RENAMEDRV", u"0"}}},
        {"Dynamic=1\r\nDynamicWakeup=1\r\n", {{u"DYNAMICINST", u"Yes"}, {u"DYNAMICWAKEUPSUPPORT", u"Yes"}, {u"DYNAMICWAKEUP", u"0"}}},
        {"DynamicWakeup=1\r\n", {{u"DYNAMICINST", u"No"}, {u"DYNAMICWAKEUPSUPPORT", u"No"}}},
        {"Uninstall=on\r\nUninstallPath=default\r\n",
         {{u"UNINSTALLSUPPORT", u"Yes"}, {u"UNINSTALLPATH", u"default"},
          {u"UNINSTALLDEFAULTPATH", u"C:\\Program Files\\Ordal\\PrnUninstall\\ORDAL_PCL6"}}},
        {"Uninstall=OFF\r\nUninstallPath=C:\\Elsewhere\r\n", {{u"UNINSTALLSUPPORT", u"No"}, {u"UNINSTALLPATH", u""}}},
        {"NetworkPrinter=off\r\nOneDriverInst=1\r\nQuaylink=ON\r\nAddinCheck=1\r\nDynamicShare=ON\r\nShareInstall=on\r\nUsePrintUI=0\r\n",
         {{u"NETWORKSUPPORT", u"No"}, {u"ONEDRV", u"1"}, {u"QYL_INST", u"1"}, {u"ADDINSUPPORT", u"Yes"},
          {u"DSHARE", u"1"}, {u"SHAREINSTALL", u"1"}, {u"USEPRINTUI", u"0"}}},
        {"DispReadme=off\r\nUpdateDiffVerPrnInfo=off\r\n[Debug Info]\r\nShowMsgDlg=ON\r\n",
         {{u"DispReadme", u"OFF"}, {u"UPDATEDIFFVERPRNINFO", u"off"}, {u"DEBUGMSG", u"ON"}}},
        {"PDL_TYPE=PCL\r\n[SupportPDL]\r\nSupportPDL=2\r\n",
         {{u"SupportPDL", u"2"}, {u"USBPCL", u"2"}, {u"PCLTYPE", u"6"}, {u"PCLTYPEPREV", u"6"}}},
        {"PDL_TYPE=PCL\r\n[SupportPDL]\r\nSupportPDL=3\r\n", {{u"SupportPDL", u"0"}, {u"PCLTYPE", u""}}},
        {"PDL_TYPE=PS\r\n[SupportPDL]\r\nSupportPDL=1\r\n", {{u"SupportPDL", u""}}},
    };
    // A few traces: DynamicWakeupWaitTime 250000 and -5 fall back to 10000 while 99999 is kept,
    // and "abc" is kept as written. KELO_USE=1 forces JNQ_USE to 0. PDL_TYPE "pcl" becomes empty
    // while "ZOVII" is kept. SupportPDL 2 with PCL gives USBPCL 2 and PCLTYPE 6, SupportPDL 3
    // becomes 0, and with PS SupportPDL stays empty.
    for (const auto& c : cases) {
        // These three are cleared because only some cases set them, and a leftover value would
        // change checks such as the PS case's empty SupportPDL.
        context.store.SetProperty(u"SupportPDL", u"");
        context.store.SetProperty(u"PCLTYPE", u"");
        context.store.SetProperty(u"UNINSTALLPATH", u"");
        Medium(c.keys);
        EXPECT_EQ(actions.InitializeInstallProperties(), 0u) << c.keys;
        for (const auto& [name, value] : c.expected) EXPECT_EQ(Get(name.c_str()), value) << c.keys << host::U8(name);
    }
}

// With no Version key INSTALLERVERSION stays empty, yet the title still shows 4.10, so the title
// is not rebuilt from this file's Version.
TEST_F(InstallPropertiesTest, TheTitleKeepsTheFirstVersionRead) {
    Medium("PDL=PCL\r\n");
    ASSERT_EQ(actions.InitializeInstallProperties(), 0u);
    EXPECT_EQ(Title(), "Ordal PCL Setup 4.10");
    EXPECT_EQ(Get(u"INSTALLERVERSION"), u"");
}

// In every pair shown the status ends in the error number: 0x80010005 with 5, 0x80010019 and
// 0x80020019 with 25 (0x19).
TEST_F(InstallPropertiesTest, FailuresAndTheirStatuses) {
    struct Case {
        const char* name;
        const char* keys;
        const char* module;
        bool silentIni;
        DWORD status;
        DWORD error;
        DWORD message;  // 0: none
        const char16_t* logged;
        const char16_t* refused;  // the trace line of the refused value, after the staged InsDrv.ini's path
    } cases[] = {
        {"no Silent.ini", "", kModule, false, 0x80010005, 5, 0,
         u"no settings file Looked for: C:\\Windows\\Silent.ini.", nullptr},
        {"uninstaller in a folder", "Uninstall=ON\r\nUninstallPath=C:\\Uninstall\r\n", kModule, true, 0x80010019, 25,
         198, nullptr, u" [Installer Info] UninstallPath is refused: only DEFAULT is allowed."},
        {"uninstaller without a path", "Uninstall=ON\r\n", kModule, true, 0x80010019, 25, 198, nullptr,
         u" [Installer Info] UninstallPath is refused: it is empty while Uninstall is ON."},
        {"no module name", "", "", true, 0x80020019, 25, 0, nullptr,
         u" [ModuleInfo] ModuleName is refused: it is empty."},
        {"module name leaves its place", "", "[ModuleInfo]\r\nModuleName=..\\x\r\n", true, 0x80020019, 25, 0, nullptr,
         u" [ModuleInfo] ModuleName is refused: it holds a folder separator (\"\\\" or \"/\")."},
    };
    for (const auto& c : cases) {
        context.messages.clear();
        context.errors.clear();
        context.log.clear();
        g_LastInstallError = 0;
        // Silent.ini is removed and written again only when the case wants it, so the "no
        // Silent.ini" case really finds none.
        DeleteFileW(u"C:\\Windows\\Silent.ini");
        if (c.silentIni) WriteFile(M("C:\\Windows\\Silent.ini"), "[InstallComplete]\r\n");
        Medium(c.keys, c.module);
        EXPECT_EQ(actions.InitializeInstallProperties(), c.status) << c.name;
        EXPECT_EQ(g_LastInstallError, c.error) << c.name;
        ASSERT_EQ(context.messages.size(), c.message ? 1u : 0u) << c.name;
        if (c.message) {
            EXPECT_EQ(context.messages[0].number, c.message) << c.name;
        }
        ASSERT_EQ(context.errors.size(), c.logged ? 1u : 0u) << c.name;
        if (c.logged) {
            EXPECT_EQ(context.errors[0], c.logged) << c.name;
        }
        // A refused value leaves two trace lines: the settings file read, then "*** ERROR : " with
        // the staged InsDrv.ini's path and the reason. The missing Silent.ini case traces nothing
        // and only logs the error.
        std::vector<std::u16string> log;
        if (c.refused) log = {kSettingsRead, u"*** ERROR : C:\\Program Files\\Ordal\\InstTemp\\InsDrv.ini" +
                                                 std::u16string(c.refused)};
        EXPECT_EQ(context.log, log) << c.name;
    }
    // The INI file that cannot be staged: the printer utility's status, unchanged.
    std::filesystem::remove(M("C:\\Medium\\MISC\\InsDrv.ini"));
    EXPECT_EQ(actions.InitializeInstallProperties(), 0x80010026u);
}

// The trace log names the settings file a silent set-up reads, and the file
// given on the command line when that was not found.
TEST_F(InstallPropertiesTest, TheTraceLogNamesTheSettingsFile) {
    struct Case {
        const char* name;
        const char16_t* given;
        const char16_t* silentPath;
        bool exists;
        const char16_t* line;   // the trace line (null: none)
        const char16_t* error;  // the error line (null: none)
    } cases[] = {
        {"the file given", u"C:\\Cfg\\Office.ini", u"C:\\Cfg\\Office.ini", true,
         u"The silent settings are read from C:\\Cfg\\Office.ini.", nullptr},
        {"none given", u"", u"C:\\Windows\\Silent.ini", true, kSettingsRead, nullptr},
        {"the Windows folder's in place of a file not found", u"D:\\Ofice.ini", u"C:\\Windows\\Silent.ini", true,
         u"The silent settings are read from C:\\Windows\\Silent.ini: D:\\Ofice.ini, given on the command line, was "
         u"not found.",
         nullptr},
        {"neither found", u"D:\\Ofice.ini", u"C:\\Windows\\Silent.ini", false, nullptr,
         u"no settings file Looked for: D:\\Ofice.ini (given on the command line), then C:\\Windows\\Silent.ini."},
    };
    Medium("");
    // A file given but not found falls back to the Windows folder's Silent.ini, and the trace line
    // names both. If neither exists the error line lists both and the status is 0x80010005.
    for (const auto& c : cases) {
        context.errors.clear();
        context.log.clear();
        context.Set(kSilentPathGivenProperty, c.given);
        context.Set(u"SILENTPATH", c.silentPath);
        std::error_code ec;
        // Removed with an error_code, so a file that is already absent does not throw.
        std::filesystem::remove(M(host::U8(c.silentPath)), ec);
        if (c.exists) WriteFile(M(host::U8(c.silentPath)), "[InstallComplete]\r\nReboot=0\r\n");
        EXPECT_EQ(actions.InitializeInstallProperties(), c.exists ? 0u : 0x80010005u) << c.name;
        EXPECT_EQ(context.log, c.line ? std::vector<std::u16string>{c.line} : std::vector<std::u16string>{}) << c.name;
        EXPECT_EQ(context.errors, c.error ? std::vector<std::u16string>{c.error} : std::vector<std::u16string>{})
            << c.name;
    }
}

TEST_F(InstallPropertiesTest, UsbAndIeee1394BySystemAndCatalogue) {
    struct Case {
        INT version9x, versionNt;
        const char16_t* catalog;
        const char16_t* usbUse;
        const char16_t* ieeeUse;
    } cases[] = {
        {0, 500, u"No", u"1", u"1"},    // Windows 2000 keeps what the keys gave
        {0, 601, u"No", u"0", u"0"},
        {0, 601, u"Yes", u"1", u"1"},
        {0, 400, u"Yes", u"0", u"0"},
        {400, 0, u"Yes", u"0", u"0"},
        {410, 0, u"Yes", u"1", u"0"},   // Windows 98: USB, no IEEE 1394
        {490, 0, u"Yes", u"1", u"1"},
    };
    Medium("USB=1\r\nIEEE1394=1\r\n");
    // USBEXIST is always the opposite of USB_USE. On NT 601 the catalogue answer decides: "No"
    // gives 0, "Yes" gives 1. Version 500 keeps the keys whatever the catalogue says, and 410
    // gives USB but no IEEE 1394.
    for (const auto& c : cases) {
        util->detected.clear();
        context.version9x = c.version9x;
        context.versionNt = c.versionNt;
        util->catalog = c.catalog;
        ASSERT_EQ(actions.InitializeInstallProperties(), 0u);
        EXPECT_EQ(Get(u"USB_USE"), c.usbUse) << c.version9x << "/" << c.versionNt;
        EXPECT_EQ(Get(u"USBEXIST"), std::u16string(c.usbUse) == u"1" ? u"0" : u"1");
        EXPECT_EQ(Get(u"IEEE1394_USE"), c.ieeeUse) << c.version9x << "/" << c.versionNt;
        EXPECT_EQ(util->detected, (std::vector<std::string>{"USB", "IEEE1394"}));
    }
}

TEST_F(InstallPropertiesTest, ReadmeFolderByTheDriverSetMask) {
    struct Case {
        DWORD mask;
        const char16_t* readme;
        const char16_t* folder;
    } cases[] = {{0, u"ON", u""}, {10, u"ON", u"FOLDER_1"}, {4, u"ON", u"FOLDER_2"}, {12, u"OFF", u""}};
    Medium("DispReadme=ON\r\n");
    // Mask 10 (bits 1 and 3) gives FOLDER_1, while 12 (bits 2 and 3) turns the readme OFF with no
    // folder, so the result depends on which bits are set, not on how many. READMEFOLDER is
    // cleared so an earlier folder cannot linger.
    for (const auto& c : cases) {
        context.models.mask = c.mask;
        context.store.SetProperty(u"READMEFOLDER", u"");
        ASSERT_EQ(actions.InitializeInstallProperties(), 0u);
        EXPECT_EQ(Get(u"DispReadme"), c.readme) << c.mask;
        EXPECT_EQ(Get(u"READMEFOLDER"), c.folder) << c.mask;
    }
}

TEST_F(InstallPropertiesTest, TheLicenceIsStagedForTheWizardOnly) {
    WriteFile(M("C:\\Medium\\MISC\\EULA.RTF"), "{\\rtf1 licence}");
    Medium("");
    context.store.SetProperty(u"EULAPATH", u"before");
    // The first run leaves EULAPATH as it was; after runMode is set to 0 the licence is copied
    // into the work folder and EULAPATH points at the copy.
    ASSERT_EQ(actions.InitializeInstallProperties(), 0u);  // silent
    EXPECT_EQ(Get(u"EULAPATH"), u"before");

    context.runMode = 0;
    ASSERT_EQ(actions.InitializeInstallProperties(), 0u);
    EXPECT_EQ(Get(u"EULAPATH"), u"C:\\Program Files\\Ordal\\InstTemp\\EULA.RTF");
    EXPECT_TRUE(std::filesystem::exists(M("C:\\Program Files\\Ordal\\InstTemp\\EULA.RTF")));

    // With DAGR at OFF a missing licence file is no failure; with DAGR empty it gives 0x80010026
    // and message 25.
    context.store.SetProperty(u"DAGR", u"OFF");  // no licence page
    Medium("EulaFileName=Missing.rtf\r\n");
    EXPECT_EQ(actions.InitializeInstallProperties(), 0u);
    context.store.SetProperty(u"DAGR", u"");
    EXPECT_EQ(actions.InitializeInstallProperties(), 0x80010026u);
    ASSERT_FALSE(context.messages.empty());
    EXPECT_EQ(context.messages.back().number, 25u);

    // A licence named outside the medium's folder is neither read nor written there.
    WriteFile(M("C:\\Medium\\EULA.RTF"), "{\\rtf1 elsewhere}");
    // A name holding "..\" is refused, traced, and not copied, so no EULA.RTF appears in the Ordal
    // folder above the work folder.
    Medium("EulaFileName=..\\EULA.RTF\r\n");
    context.log.clear();
    EXPECT_EQ(actions.InitializeInstallProperties(), 0x80010026u);
    EXPECT_EQ(context.messages.back().number, 25u);
    EXPECT_EQ(context.log, std::vector<std::u16string>{u"*** ERROR : C:\\Program Files\\Ordal\\InstTemp\\InsDrv.ini "
                                                      u"[Installer Info] EulaFileName is refused: it holds a folder "
                                                      u"separator (\"\\\" or \"/\")."});
    EXPECT_FALSE(std::filesystem::exists(M("C:\\Program Files\\Ordal\\EULA.RTF")));
}

TEST_F(InstallPropertiesTest, TheLprCheck) {
    EXPECT_EQ(actions.CheckLprPort(), 0u);  // every installer-operations object supports it
    EXPECT_EQ(Get(u"LPRCHECK"), u"1");
    // Without the LPR component a silent discovery run cannot go on.
    actions.Adopt(new NoLprProxy(), new CPrinterUtilEx(), new CInsCmnLibEx());
    EXPECT_EQ(actions.CheckLprPort(), 0u);
    context.Set(u"DDI", u"Yes");
    EXPECT_EQ(actions.CheckLprPort(), 0x80010008u);
    EXPECT_EQ(g_LastInstallError, 8u);
    EXPECT_EQ(context.errors, std::vector<std::u16string>{u"no LPR"});
    context.runMode = 0;
    EXPECT_EQ(actions.CheckLprPort(), 0u);
}

// ---- The product part per Windows preset.

struct PresetCase {
    const char* preset;
    const char* x86Folder;  // the medium folders holding the version files ("": none)
    const char* x64Folder;
    const char16_t* version32;
    const char16_t* version64;
    std::vector<std::string> modelTests;
};

// googletest finds this PrintTo by argument-dependent lookup and prints the preset's name for a
// failing parameter instead of its raw bytes.
void PrintTo(const PresetCase& c, std::ostream* out) { *out << c.preset; }

class VersionFilesTest : public InstallPropertiesTest, public ::testing::WithParamInterface<PresetCase> {
protected:
    // GetParam may be called in a parameterised fixture's constructor, so the machine is built
    // with the case's preset.
    VersionFilesTest() : InstallPropertiesTest(GetParam().preset) {}
};

TEST_P(VersionFilesTest, TheModulesVersionFilesAreStaged) {
    const PresetCase& c = GetParam();
    Medium("", kDriverSets);
    WriteFile(M("C:\\Medium\\MISC\\Win2KVISTA\\OrdalPCL6V3x86.ini"), "[Module]\r\nVersion=3.10\r\n");
    // The x64 folder carries its version file compressed.
    ASSERT_TRUE(pegen::WriteBytes(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\OrdalPCL6V3x64.in_"),
                                  pegen::SzddCompress("[Module]\r\nVersion=3.20\r\n", 'i')));
    ASSERT_EQ(actions.InitializeInstallProperties(), 0u) << c.preset;
    EXPECT_EQ(Get(u"VELIXDRVVER32BIT"), c.version32) << c.preset;
    EXPECT_EQ(Get(u"VELIXDRVVERX64"), c.version64) << c.preset;
    // The order of the model tests follows the preset: win7-x64 tests kind 5 for the running
    // system, then 3; vista-x86 does the reverse; vista-ia64 tests only kind 4 and stages no
    // version file.
    EXPECT_EQ(util->modelTests, c.modelTests) << c.preset;
    EXPECT_EQ(std::filesystem::exists(M("C:\\Program Files\\Ordal\\InstTemp\\OrdalPCL6V3x86.ini")), *c.x86Folder != 0);
    EXPECT_EQ(std::filesystem::exists(M("C:\\Program Files\\Ordal\\InstTemp\\OrdalPCL6V3x64.ini")), *c.x64Folder != 0);
    EXPECT_EQ(proxy->expanded.size(), *c.x64Folder != 0 ? 1u : 0u);  // the compressed one
}

INSTANTIATE_TEST_SUITE_P(
    Presets, VersionFilesTest,
    ::testing::Values(
        PresetCase{"win7-x64", "x", "x", u"3.10", u"3.20",
                   {"Ordal LP 1200 PCL6 5 1", "Ordal LP 1200 PCL6 3 0"}},
        PresetCase{"vista-x86", "x", "x", u"3.10", u"3.20",
                   {"Ordal LP 1200 PCL6 3 1", "Ordal LP 1200 PCL6 5 0"}},
        PresetCase{"vista-ia64", "", "", u"", u"", {"Ordal LP 1200 PCL6 4 1"}}),
    [](const auto& info) {
        // googletest allows only letters, digits and underscores in test names, so "win7-x64"
        // becomes "win7_x64".
        std::string name = info.param.preset;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST_F(InstallPropertiesTest, AModelOutsideTheDriverSetStagesNothing) {
    Medium("ModulePlatform=210\r\n", kDriverSets);
    WriteFile(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\OrdalPCL6V3x64.ini"), "[Module]\r\nVersion=3.20\r\n");
    WriteFile(M("C:\\Medium\\MISC\\Win2KVISTA\\OrdalPCL6V3x86.ini"), "[Module]\r\nVersion=3.20\r\n");
    WriteFile(M("C:\\Medium\\MISC\\OrdalPCL6Fw.dll"), "helper");
    // With the model outside the driver set neither version file nor firewall helper is staged,
    // though VELIXINSTALLTYPE is still set to "0". Setting inDriverSet back to 1 stages the x64
    // version and, with ModulePlatform=210, the Fw.dll.
    util->inDriverSet = 0;
    ASSERT_EQ(actions.InitializeInstallProperties(), 0u);
    EXPECT_EQ(Get(u"VELIXDRVVERX64"), u"");
    EXPECT_FALSE(std::filesystem::exists(M("C:\\Program Files\\Ordal\\InstTemp\\OrdalPCL6V3x64.ini")));
    EXPECT_FALSE(std::filesystem::exists(M("C:\\Program Files\\Ordal\\InstTemp\\OrdalPCL6Fw.dll")));
    EXPECT_EQ(Get(u"VELIXINSTALLTYPE"), u"0");  // the module's settings are still read

    // In the driver set, platform 210 brings its firewall helper into the work folder.
    util->inDriverSet = 1;
    ASSERT_EQ(actions.InitializeInstallProperties(), 0u);
    EXPECT_EQ(Get(u"VELIXDRVVERX64"), u"3.20");
    EXPECT_TRUE(std::filesystem::exists(M("C:\\Program Files\\Ordal\\InstTemp\\OrdalPCL6Fw.dll")));
}

// The module helper that may put its question during a dynamic install comes
// into the work folder from the running system's driver folder, when its
// question can be asked at all.
TEST_F(InstallPropertiesTest, TheModuleHelperIsStagedWhereItsQuestionCanBeAsked) {
    struct Case {
        const char* keys;
        bool staged;
    } cases[] = {
        {"Dynamic=1\r\n", true},
        {"Dynamic=1\r\nModulePlatform=210\r\n", true},
        {"Dynamic=1\r\nModulePlatform=310\r\n", false},
        {"Dynamic=0\r\n", false},
        {"Dynamic=1\r\nStandardTcpIpPort=no\r\n", false},
    };
    WriteFile(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\OrdalPCL6V3x64.ini"), "[Module]\r\nVersion=3.20\r\n");
    WriteFile(M("C:\\Medium\\MISC\\Win2KVISTA\\OrdalPCL6V3x86.ini"), "[Module]\r\nVersion=3.20\r\n");
    WriteFile(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\OrdalPCL6Hlp.dll"), "module helper");
    const auto staged = M("C:\\Program Files\\Ordal\\InstTemp\\OrdalPCL6Hlp.dll");
    // The port utility reads the work folder's InsDrv.ini through the application's properties.
    AppServices services;
    services.propertyStore = &context.store;
    ScopedAppServices scope(services);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The staged helper is removed before each case, so `exists` shows only what that case
        // staged. Platform 310, Dynamic=0 or StandardTcpIpPort=no each keep the helper out.
        std::filesystem::remove(staged);
        Medium(c.keys, kDriverSets);
        ASSERT_EQ(actions.InitializeInstallProperties(), 0u);
        EXPECT_EQ(std::filesystem::exists(staged), c.staged);
    }
    // A helper the driver folder lacks is no failure.
    std::filesystem::remove(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\OrdalPCL6Hlp.dll"));
    std::filesystem::remove(staged);
    Medium("Dynamic=1\r\n", kDriverSets);
    EXPECT_EQ(actions.InitializeInstallProperties(), 0u);
    EXPECT_FALSE(std::filesystem::exists(staged));
}

class XpInstallPropertiesTest : public InstallPropertiesTest {
protected:
    // The xp-x64 preset: the helper is on the medium with Dynamic=1, yet only the x64 version file
    // is staged.
    XpInstallPropertiesTest() : InstallPropertiesTest("xp-x64") {}
};

// Before Windows Vista the module helper asks nothing.
TEST_F(XpInstallPropertiesTest, NoModuleHelperBeforeVista) {
    WriteFile(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\OrdalPCL6V3x64.ini"), "[Module]\r\nVersion=3.20\r\n");
    WriteFile(M("C:\\Medium\\MISC\\Win2KVISTA\\OrdalPCL6V3x86.ini"), "[Module]\r\nVersion=3.20\r\n");
    WriteFile(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\OrdalPCL6Hlp.dll"), "module helper");
    Medium("Dynamic=1\r\n", kDriverSets);
    ASSERT_EQ(actions.InitializeInstallProperties(), 0u);
    EXPECT_EQ(Get(u"VELIXDRVVERX64"), u"3.20");
    EXPECT_FALSE(std::filesystem::exists(M("C:\\Program Files\\Ordal\\InstTemp\\OrdalPCL6Hlp.dll")));
}

TEST_F(InstallPropertiesTest, AVersionFileThatCannotBeCopiedStopsTheSetUp) {
    Medium("", kDriverSets);
    // An empty x64 folder makes the version file's copy fail with 0x80020049, error 73 (0x49) and
    // message 2602, and the trace carries the system's own text.
    std::filesystem::create_directories(M("C:\\Medium\\MISC\\Win2003VISTA_x64"));
    EXPECT_EQ(actions.InitializeInstallProperties(), 0x80020049u);
    EXPECT_EQ(g_LastInstallError, 73u);
    ASSERT_EQ(context.messages.size(), 1u);
    EXPECT_EQ(context.messages[0].number, 2602u);
    EXPECT_EQ(context.log, (std::vector<std::u16string>{kSettingsRead, u"*** ERROR : OrdalPCL6V3x64.ini could not be "
                                                                       u"copied to C:\\Program Files\\Ordal\\InstTemp\\: "
                                                                       u"The system cannot find the file specified."}));

    // The disk fills at the version file, once InsDrv.ini is staged: a full
    // disk, message 164 and error 30.
    WriteFile(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\OrdalPCL6V3x64.ini"), "[Module]\r\nVersion=3.20\r\n");
    const auto staged = std::filesystem::file_size(M("C:\\Medium\\MISC\\InsDrv.ini"));
    // The disk accepts exactly as many bytes as the medium's InsDrv.ini, so staging that file
    // succeeds and the next copy, the x64 version file, runs out of space: 0x8002001E, error 30
    // (0x1E), message 164.
    machine_.SetIni("Disk", "FillsAfterBytes", std::to_string(staged));
    context.messages.clear();
    context.log.clear();
    EXPECT_EQ(actions.InitializeInstallProperties(), 0x8002001Eu);
    EXPECT_EQ(g_LastInstallError, 30u);
    ASSERT_EQ(context.messages.size(), 1u);
    EXPECT_EQ(context.messages[0].number, 164u);
    EXPECT_EQ(context.log, (std::vector<std::u16string>{kSettingsRead, u"*** ERROR : OrdalPCL6V3x64.ini could not be "
                                                                       u"copied to C:\\Program Files\\Ordal\\InstTemp\\: "
                                                                       u"There is not enough space on the disk."}));
}

// Called as every caller calls it, through the common dispatcher's interface,
// the product's set-up runs in place of the common one: it stages the module's
// version files, which the common set-up alone never does.
TEST_F(InstallPropertiesTest, TheProductsSetUpRunsInPlaceOfTheCommonOne) {
    Medium("", kDriverSets);
    WriteFile(M("C:\\Medium\\MISC\\Win2KVISTA\\OrdalPCL6V3x86.ini"), "[Module]\r\nVersion=3.10\r\n");
    WriteFile(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\OrdalPCL6V3x64.ini"), "[Module]\r\nVersion=3.20\r\n");
    const auto staged = M("C:\\Program Files\\Ordal\\InstTemp\\OrdalPCL6V3x64.ini");

    // The common dispatcher gets its own SetupUtil, so its empty model tests are not mixed with
    // the fixture's `util`.
    Adopting<CCustomActions> common;  // the common dispatcher alone
    auto* commonUtil = new SetupUtil();
    auto* commonProxy = new ExpandingProxy();
    commonProxy->Init();
    common.Adopt(commonProxy, commonUtil, new CInsCmnLibEx());
    // Both dispatchers are called through a CCustomActions reference. The common one leaves
    // VELIXDRVVERX64 and EXISTSETUPICF empty and stages nothing, while the fixture's dispatcher
    // sets both version properties, sets EXISTSETUPICF to "0" and stages the x64 file.
    CCustomActions& commonDispatcher = common;
    ASSERT_EQ(commonDispatcher.InitializeInstallProperties(), 0u);
    EXPECT_EQ(Get(u"VELIXDRVVERX64"), u"");
    EXPECT_EQ(Get(u"EXISTSETUPICF"), u"");
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_TRUE(commonUtil->modelTests.empty());

    CCustomActions& dispatcher = actions;
    ASSERT_EQ(dispatcher.InitializeInstallProperties(), 0u);
    EXPECT_EQ(Get(u"VELIXDRVVER32BIT"), u"3.10");
    EXPECT_EQ(Get(u"VELIXDRVVERX64"), u"3.20");
    EXPECT_EQ(Get(u"EXISTSETUPICF"), u"0");
    EXPECT_TRUE(std::filesystem::exists(staged));
    EXPECT_EQ(util->modelTests, (std::vector<std::string>{"Ordal LP 1200 PCL6 5 1", "Ordal LP 1200 PCL6 3 0"}));
}

}  // namespace install_properties_test
