// The operations every Windows class shares: a chosen network port's printer
// name, sharing and port state; the catalogue INF copied by the Setup API; a
// connection's share name turned into the printer's name from the LanMan
// cache; and the reboot checks of installed PCL and PostScript drivers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "host/base/utf.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "records/driver_set_info.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/spooler_access.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace network_catalog_test {

using namespace testsupport;

namespace fs = std::filesystem;

// Ends in a backslash; SetUp stores it as TEMPPATH, and the reboot test writes each case's
// InsDrv.ini into it.
constexpr const char16_t* kTempPath = u"C:\\Program Files\\Ordal\\InstTemp\\";

// The printer utility's answers the catalogue copy asks for.
class CatalogPrinterUtil : public CSpoolerPrinterUtil {
public:
    // Every operation the catalogue copy does not exercise answers 0 and does nothing.
    INT DetectTcpPortType(HMODULE, LPCWSTR, TcpmonDeviceInfo*) override { return 0; }
    INT DeleteRegistrySubkeys(HKEY, LPCWSTR) override { return 0; }
    DWORD HasNoRegistrySubkeys(HKEY, LPCWSTR) override { return 0; }
    DWORD MakeUniquePrinterName(LPWSTR, LPWSTR, INT) override { return 0; }
    DWORD DetectUsbPrinterAsk(DWORD, LPCWSTR) override { return 0; }
    DWORD DetectIeee1394PrinterAsk(DWORD, LPCWSTR) override { return 0; }
    INT CheckProfilesInUse(const CStringArray&) override { return 0; }
    // Writes only the terminator, so the caller's buffer holds an empty text.
    void SelectDriverFileProperty(INT, LPWSTR out) override { out[0] = 0; }
    INT MoveMakerInfsAside(LPCWSTR, LPCWSTR, LPCWSTR) override { return 0; }
    INT MoveOtherPdlInfsAside(LPCWSTR, LPCWSTR, LPCWSTR) override { return 0; }
    DWORD NetStartService(LPCWSTR) override { return 0; }
    DWORD NetStopService(LPCWSTR) override { return 0; }
    DWORD QueryServiceState(LPCWSTR) override { return 0; }
    // Calls the spooler's GetPrinterDriverDirectoryW at level 1 for the given environment, with
    // the output taken as MAX_PATH characters, and returns that call's result.
    INT GetPrinterDriverDirectory(LPWSTR out, LPCWSTR environment) override {
        DWORD needed = 0;
        return GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(environment), 1, reinterpret_cast<LPBYTE>(out),
                                          MAX_PATH * sizeof(WCHAR), &needed);
    }
    // Counts how often the mask can be halved before it reaches 1: mask 32 goes 16, 8, 4, 2, 1,
    // giving index 5; masks 0 and 1 give index 0. Always answers 1.
    DWORD GetEnvironmentIndexForBit(DWORD mask, INT* outIndex) override {
        INT index = 0;
        for (DWORD b = mask; b > 1; b >>= 1) ++index;
        *outIndex = index;
        return 1;
    }
    // Records the index it was asked for, so the work-folder test can check it, and always returns
    // the x64 work folder whatever the index.
    INT GetTempOsFolder(INT folderIndex, LPWSTR outFolder) override {
        tempFolderIndex = folderIndex;
        lstrcpynW(outFolder, u"C:\\Program Files\\Ordal\\PrinterDriver\\Temp_Win2003Vista_X64", MAX_PATH);
        return 1;
    }
    // Stays -1 until GetTempOsFolder is called.
    INT tempFolderIndex = -1;
};

// A driver set whose declared driver folders the test sets.
class FolderDriverSet : public CDriverSetInfoEx {
public:
    // A fixed ini path, so the driver set answers the same way whatever the test's temp folder is.
    FolderDriverSet() { iniPath_ = u"C:\\Fixed\\InsDrv.ini"; }
    // The work-folder test uses this: with mask 0 the INF is taken from the work folder itself,
    // and with a nonzero mask from the PDL subfolder inside it.
    void SetMask(DWORD mask) { driverFolderMask_ = mask; }
};

// Installed as the spooler link for each test: it hands out the stub utility and driver set and
// answers null for the other accessors. GetModulePropertyOr returns its default unchanged.
class CatalogLink : public CSpoolerLink {
public:
    CSpoolerPrinterUtil* GetPrinterUtil() override { return &util; }
    CPrinterObjectList* GetPrinterObjectList() override { return nullptr; }
    CEnvIniData* GetEnvIniData() override { return nullptr; }
    CInsCmnLib* GetInsCmnLib() override { return nullptr; }
    std::u16string GetModulePropertyOr(LPCWSTR defaultText) override { return defaultText; }
    CDriverSetInfo* GetDriverSetInfo() override { return &driverSet; }
    CatalogPrinterUtil util;
    FolderDriverSet driverSet;
};

class SharedOpsTest : public ::testing::Test {
protected:
    // Tearing down the old scope first matters: it refers to the store and utility that the next
    // lines replace.
    void Start(const char* preset) {
        scope_.reset();
        machine_ = std::make_unique<TempMachine>(preset);
        store_ = std::make_unique<CPropertyStoreEx>();
        util_ = std::make_unique<CCommonUtilEx>();
        store_->SetProperty(u"TEMPPATH", kTempPath);
        AppServices services;
        services.propertyStore = store_.get();
        services.commonUtil = util_.get();
        scope_ = std::make_unique<ScopedAppServices>(services);
        // Init runs after the scope exists, so the proxy is set up on the new machine with
        // TEMPPATH already stored.
        ASSERT_EQ(proxy_.Init(), 0u);
    }
    void SetUp() override { Start("win7-x64"); }
    // Restores the link that was in place before this fixture, then drops the scope before the
    // machine it depends on.
    void TearDown() override {
        SetSpoolerLink(previousLink_);
        scope_.reset();
        machine_.reset();
    }
    void Set(const char16_t* name, const char16_t* value) { store_->SetProperty(name, value); }
    // Reads the property into a fixed 1024-character buffer; a property that was never set reads
    // as the zero-filled buffer's empty text.
    std::u16string Get(const char16_t* name) {
        WCHAR value[1024] = {};
        store_->GetProperty(name, value);
        return value;
    }
    // Maps a Windows path on the temporary machine to the host file that stands for it.
    fs::path Linux(const std::u16string& path) { return machine_->Linux(host::Utf16ToUtf8(path)); }

    std::unique_ptr<TempMachine> machine_;
    std::unique_ptr<CPropertyStoreEx> store_;
    std::unique_ptr<CCommonUtilEx> util_;
    std::unique_ptr<ScopedAppServices> scope_;
    CInstallerOpsProxyEx proxy_;
    CatalogLink link_;
    // Initialised when the fixture is constructed, before SetUp, which works only because link_ is
    // declared, and so constructed, earlier.
    CSpoolerLink* previousLink_ = SetSpoolerLink(&link_);
};

// ---- the network port ------------------------------------------------------------------------

TEST_F(SharedOpsTest, ANetworkPortSetsThePrinterNameSharingAndPortState) {
    // An Internet port of the spooler: IPP whatever NETWORKSUPPORT says.
    const std::u16string monitor = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Internet Port";
    HKEY key = nullptr;
    // A port key under the Internet Port monitor plus the monitor's Driver value of inetpp.dll are
    // what make IsIppPluginPort accept the URL below.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (monitor + u"\\Ports\\http://10.0.0.1/ipp").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, monitor.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"inetpp.dll"), sizeof u"inetpp.dll");
    RegCloseKey(key);
    ASSERT_EQ(proxy_.IsIppPluginPort(u"http://10.0.0.1/ipp"), 1u);

    // A UNC port with two leading backslashes and NETWORKSUPPORT Yes in any case becomes the
    // printer name with sharing 0 and state 2; an IPP port gets sharing 0 and state 2 but keeps
    // its name whatever NETWORKSUPPORT says; every other case keeps the name, sharing 1 and state
    // 0.
    const struct {
        const char16_t* port;
        const char16_t* networkSupport;
        const char16_t* printerName;  // after the call
        const char16_t* sharing;
        const char16_t* portState;
    } cases[] = {
        {u"\\\\srv\\p", u"Yes", u"\\\\srv\\p", u"0", u"2"},
        {u"\\\\srv\\p", u"YES", u"\\\\srv\\p", u"0", u"2"},
        {u"\\\\srv\\p", u"No", u"Before", u"1", u"0"},
        {u"\\srv\\p", u"Yes", u"Before", u"1", u"0"},
        {u"LPT1:", u"Yes", u"Before", u"1", u"0"},
        {u"http://10.0.0.1/ipp", u"No", u"Before", u"0", u"2"},
        {u"", u"Yes", u"Before", u"1", u"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.port) + " " + host::U8(c.networkSupport));
        // Reset for each case; PortState 9 is neither answer, so every case shows that the call
        // writes 0 or 2.
        Set(u"PrinterName", u"Before");
        Set(u"SHARING", u"1");
        Set(u"PortState", u"9");
        Set(u"NETWORKSUPPORT", c.networkSupport);
        proxy_.ApplyPrinterSharing(c.port);
        EXPECT_EQ(Get(u"PrinterName"), c.printerName);
        EXPECT_EQ(Get(u"SHARING"), c.sharing);
        EXPECT_EQ(Get(u"PortState"), c.portState);
    }
}

// ---- the LanMan cache ---------------------------------------------------------------------------

TEST_F(SharedOpsTest, AConnectionTakesThePrinterNameOfItsServersCache) {
    // Three cached printers on server SRV: one with an empty share name, and two whose share names
    // differ from their printer names.
    const std::string reg =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\LanMan Print "
        "Services\\Servers\\SRV\\Printers\\Plain]\r\n\"Share Name\"=\"\"\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\LanMan Print "
        "Services\\Servers\\SRV\\Printers\\Ordal Laser Floor 2]\r\n\"Share Name\"=\"Laser2\"\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\LanMan Print "
        "Services\\Servers\\SRV\\Printers\\Colour]\r\n\"Share Name\"=\"COLOR\"\r\n";
    const fs::path file = machine_->Folder() / "lanman.reg";
    WriteFile(file, reg);
    // Imported through the machine tool, so the cache exists in the machine's registry before the
    // proxy reads it.
    ASSERT_EQ(MachineTool({"reg", "import", file.string()}).exitCode, 0);

    const struct {
        const char16_t* name;
        const char16_t* expected;
    } cases[] = {
        {u"\\\\srv\\LASER2", u"\\\\srv\\Ordal Laser Floor 2"},  // share names compared without case
        {u"\\\\SRV\\color", u"\\\\SRV\\Colour"},
        {u"\\\\srv\\Missing", u"\\\\srv\\Missing"},              // no cached printer shares it
        {u"\\\\other\\Laser2", u"\\\\other\\Laser2"},            // a server without a cache
        {u"\\\\srv", u"\\\\srv"},                                // no share at all
        {u"Laser2", u"Laser2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.name));
        WCHAR name[520] = {};
        lstrcpynW(name, c.name, 520);
        // The name is rewritten in place, in the 520-character buffer, only when the server part
        // has a cached printer whose share name matches.
        proxy_.EnumLanManServerPrinters(name);
        EXPECT_EQ(std::u16string(name), c.expected);
    }
}

// ---- the reboot versions ---------------------------------------------------------------------------

TEST_F(SharedOpsTest, RebootVersionsCompareDecimalsUpToTheLimits) {
    // Defaults seen here: 2.40 for PCL6, 4.70 for PCL5e and 2.30 for PostScript; a version equal
    // to its limit turns the switch ON and a greater one leaves it OFF.
    const struct {
        const char* label;
        const char* limits;       // InsDrv.ini's sections ("" none)
        const char* fileVersion;  // nullptr: a file without a version
        const char16_t* pdl;
        bool ps;                  // the PostScript check
        const char16_t* expected;
    } cases[] = {
        {"PCL6 at the default limit", "", "2.40.0.0", u"PCL6", false, u"ON"},
        {"PCL6 above the default limit", "", "2.41.0.0", u"PCL6", false, u"OFF"},
        {"PCL6 checks only its own limit", "[PCLRebootVersion]\r\nPCL5e=9.99\r\nPCL6=2.00\r\n", "3.0.0.0",
         u"Ordal PCL6", false, u"OFF"},
        {"PCL5e with a longer version text", "", "4.70.10.0", u"PCL5e", false, u"ON"},
        {"PCL5e above", "", "4.71.0.0", u"PCL5e", false, u"OFF"},
        {"PCL alone takes the PCL5e limit", "[PCLRebootVersion]\r\nPCL5e=5.00\r\n", "4.90.0.0", u"PCL", false, u"ON"},
        {"numbers, not texts", "[PCLRebootVersion]\r\nPCL5e=10.5\r\n", "9.9.0.0", u"PCL5e", false, u"ON"},
        {"an empty limit is the default", "[PCLRebootVersion]\r\nPCL6=\r\n", "2.50.0.0", u"PCL6", false, u"OFF"},
        {"not a PCL driver", "", "1.0.0.0", u"PS", false, u"OFF"},
        {"a file without a version reads 0", "", nullptr, u"PCL6", false, u"ON"},
        {"PostScript at the default limit", "", "2.30.0.0", u"PS", true, u"ON"},
        {"PostScript above", "", "2.31.0.0", u"PS", true, u"OFF"},
        {"PostScript limit of the driver set", "[PSRebootVersion]\r\nVersion=3.10\r\n", "3.05.0.0", u"", true, u"ON"},
        {"PostScript file without a version", "", nullptr, u"PS", true, u"ON"},
    };
    // The driver file sits in the x64 version 3 spooler folder of the machine.
    const std::u16string driver = u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDDRV.DLL";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Rewritten for each case; an empty text leaves the ini without sections, so the defaults
        // apply.
        WriteFile(Linux(std::u16string(kTempPath) + u"InsDrv.ini"), c.limits);
        std::optional<pegen::VersionInfo> version;
        if (c.fileVersion != nullptr) {
            pegen::VersionInfo info;
            ASSERT_TRUE(pegen::ParseVersion(c.fileVersion, info.fileVersion));
            info.productVersion = info.fileVersion;
            info.strings = {{"FileVersion", c.fileVersion}, {"ProductVersion", c.fileVersion}};
            version = info;
        }
        // A PE image with the case's version resource, or without any version resource at all.
        ASSERT_TRUE(pegen::WriteBytes(Linux(driver), pegen::MakePe(version)));
        // Reset to OFF so an ON afterwards shows that this call set it.
        Set(u"PSPCLREBOOT", u"OFF");
        const DWORD answer = c.ps ? proxy_.CheckPsRebootVersion(driver.c_str(), c.pdl)
                                  : proxy_.CheckPclRebootVersion(driver.c_str(), c.pdl);
        // Every case answers 1; only the PSPCLREBOOT property tells the cases apart.
        EXPECT_EQ(answer, 1u);
        EXPECT_EQ(Get(u"PSPCLREBOOT"), c.expected);
    }
    // A newer driver never sets the switch back.
    Set(u"PSPCLREBOOT", u"ON");
    EXPECT_EQ(proxy_.CheckPclRebootVersion(driver.c_str(), u"PCL6"), 1u);
    EXPECT_EQ(Get(u"PSPCLREBOOT"), u"ON");
}

// ---- the catalogue INF --------------------------------------------------------------------------------

// The source and media location the Setup API kept for oem<N>.inf.
struct PnfRecord {
    std::u16string source, media;
};
// Skips an 8-byte header, then reads two strings, each a 32-bit count of characters followed by
// that many UTF-16 units: the source first, then the media.
PnfRecord ReadPnf(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    PnfRecord record;
    size_t at = 8;  // "PNF\1" and the media type
    auto text = [&]() {
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + at, 4);
        at += 4;
        // A count of zero gives an empty string.
        std::u16string out(count, u'\0');
        std::memcpy(out.data(), bytes.data() + at, count * 2);
        at += count * 2;
        return out;
    };
    record.source = text();
    record.media = text();
    return record;
}

TEST_F(SharedOpsTest, TheCatalogueInfIsCopiedByTheSetupApiWithTheMediaOfTheSelection) {
    // The INF sits in a folder named for the x64 environment and its PDL; the file only needs a
    // [Version] section naming a catalogue.
    const std::u16string inf = u"C:\\Medium\\MISC\\Win2003VISTA_x64\\PCL6\\OrdalP6.inf";
    WriteFile(Linux(inf), "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nCatalogFile=OrdalP6.cat\r\n");
    Set(u"USEPRINTUI", u"1");  // the INF as given

    WCHAR name[260] = u"stale";
    // With CATSUPPORT No the call answers 0, clears the name and makes no copy.
    Set(u"CATSUPPORT", u"No");
    EXPECT_EQ(proxy_.InstallCatalogInf(inf.c_str(), name), 0u);
    EXPECT_EQ(name[0], 0);
    EXPECT_FALSE(fs::exists(Linux(u"C:\\Windows\\INF\\oem0.inf")));

    const struct {
        const char16_t* selection;
        const char16_t* media;
    } cases[] = {
        {u"1", u"C:\\Windows\\system32\\spool\\drivers\\x64\\3"},
        {u"2", u"C:\\Medium\\MISC\\Win2003VISTA_x64\\PCL6"},  // none given: the Setup API keeps the INF's folder
    };
    // Lower-case yes is accepted as well.
    Set(u"CATSUPPORT", u"yes");
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.selection));
        // Removing the INF folder makes each copy the first OEM INF again, so it is always named
        // oem0.
        fs::remove_all(Linux(u"C:\\Windows\\INF"));
        // Selection 1 records the spooler's x64 version 3 driver folder as the media; selection 2
        // gives none, so the INF's own folder is kept.
        Set(u"INSTALLATION_SELECT", c.selection);
        EXPECT_EQ(proxy_.InstallCatalogInf(inf.c_str(), name), 1u);
        EXPECT_EQ(std::u16string(name), u"C:\\Windows\\INF\\oem0.inf");  // the destination INF name, whole
        ASSERT_TRUE(fs::exists(Linux(u"C:\\Windows\\INF\\oem0.inf")));
        const PnfRecord pnf = ReadPnf(Linux(u"C:\\Windows\\INF\\oem0.PNF"));
        EXPECT_EQ(_wcsicmp(pnf.source.c_str(), inf.c_str()), 0) << host::U8(pnf.source);
        EXPECT_EQ(_wcsicmp(pnf.media.c_str(), c.media), 0) << host::U8(pnf.media);
    }
}

TEST_F(SharedOpsTest, WithoutPrintUiVistaCopiesTheInfFromTheWorkFolder) {
    // The work folder GetTempOsFolder hands back; without USEPRINTUI the INF is taken from here,
    // not from the path given.
    const std::u16string work = u"C:\\Program Files\\Ordal\\PrinterDriver\\Temp_Win2003Vista_X64";
    WriteFile(Linux(work + u"\\PCL6\\OrdalP6.inf"), "[Version]\r\nClass=Printer\r\n");
    // The two copies differ by a comment line, so each is a distinct file the PNF source can tell
    // apart.
    WriteFile(Linux(work + u"\\OrdalP6.inf"), "[Version]\r\nClass=Printer\r\n; without folders\r\n");
    Set(u"CATSUPPORT", u"Yes");
    Set(u"INSTALLATION_SELECT", u"0");
    const struct {
        DWORD folderMask;
        const char16_t* source;
    } cases[] = {
        {0, u"\\OrdalP6.inf"},
        {1, u"\\PCL6\\OrdalP6.inf"},  // the driver set declares PDL folders: the INF's own folder too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderMask);
        fs::remove_all(Linux(u"C:\\Windows\\INF"));
        link_.driverSet.SetMask(c.folderMask);
        WCHAR name[260] = {};
        // The given path is on a drive that holds no file; only its file name and folders are used
        // to find the copy in the work folder.
        EXPECT_EQ(proxy_.InstallCatalogInf(u"D:\\MISC\\Win2003VISTA_x64\\PCL6\\OrdalP6.inf", name), 1u);
        // The x64 bit 32 gives index 5 in GetEnvironmentIndexForBit, and the work folder is asked
        // for index 4.
        EXPECT_EQ(link_.util.tempFolderIndex, 4);  // the x64 index less one
        EXPECT_EQ(_wcsicmp(ReadPnf(Linux(u"C:\\Windows\\INF\\oem0.PNF")).source.c_str(), (work + c.source).c_str()), 0);
    }
}

TEST_F(SharedOpsTest, ACatalogueCopyThatFailsAnswersZeroWithoutAName) {
    Set(u"CATSUPPORT", u"Yes");
    Set(u"USEPRINTUI", u"1");
    WCHAR name[260] = u"stale";
    // The source INF does not exist: the Setup API makes no copy.
    EXPECT_EQ(proxy_.InstallCatalogInf(u"C:\\Medium\\Missing.inf", name), 0u);
    EXPECT_EQ(name[0], 0);

    WriteFile(Linux(u"C:\\Medium\\Ordal.inf"), "[Version]\r\nClass=Printer\r\n");
    // Hides the Setup API's copy function from the machine, so the copy fails even though the
    // source now exists.
    machine_->SetIni("Modules", "MissingExports", "setupapi.dll!SetupCopyOEMInfW");
    EXPECT_EQ(proxy_.InstallCatalogInf(u"C:\\Medium\\Ordal.inf", name), 0u);
    EXPECT_EQ(name[0], 0);
    // A failed copy leaves no oem0.inf behind.
    EXPECT_FALSE(fs::exists(Linux(u"C:\\Windows\\INF\\oem0.inf")));
}

}  // namespace network_catalog_test
