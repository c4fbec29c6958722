// The INI file base and the INI-backed settings, read from small files on a
// fresh machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/installer_app.h"
#include "core/ini_settings.h"
#include "tests/support/temp_machine.h"

namespace ini_settings_test {

using namespace testsupport;

class IniTest : public MachineTest {
protected:
    // Writes C:\ini\<name> and returns its Windows path.
    std::u16string Ini(const std::string& name, const std::string& text) {
        WriteFile(M().Linux("C:\\ini\\" + name), text);
        // The name is widened byte by byte, so only ASCII names convert correctly.
        return u"C:\\ini\\" + std::u16string(name.begin(), name.end());
    }
};

TEST_F(IniTest, BaseReadsWritesAndDeletes) {
    CIniFileEx ini;
    EXPECT_TRUE(ini.SetIniPath(Ini("a.ini", "[S]\r\nK=value\r\nN=42\r\n").c_str()));
    // A missing key or section gives the default, and a null default gives an empty string.
    EXPECT_EQ(ini.GetString(u"S", u"K", u"x"), u"value");
    EXPECT_EQ(ini.GetString(u"S", u"missing", nullptr), u"");
    EXPECT_EQ(ini.GetString(u"S", u"missing", u"No"), u"No");
    EXPECT_EQ(ini.GetString(u"Other", u"K", u"No"), u"No");
    EXPECT_EQ(ini.GetInt(u"S", u"N", 7), 42u);
    EXPECT_EQ(ini.GetInt(u"S", u"missing", 7), 7u);

    // WriteInt writes signed decimal, so -1 is read back as "-1" and INT's maximum as all ten
    // digits.
    const struct {
        INT value;
        const char16_t* text;
    } ints[] = {{-1, u"-1"}, {0, u"0"}, {2147483647, u"2147483647"}};
    for (const auto& c : ints) {
        EXPECT_TRUE(ini.WriteInt(u"W", u"I", c.value));
        EXPECT_EQ(ini.GetString(u"W", u"I", nullptr), c.text);
    }
    // DeleteKey removes only K and leaves N; DeleteSection then removes N with the section.
    EXPECT_TRUE(ini.DeleteKey(u"S", u"K"));
    EXPECT_EQ(ini.GetString(u"S", u"K", u"gone"), u"gone");
    EXPECT_EQ(ini.GetString(u"S", u"N", nullptr), u"42");
    EXPECT_TRUE(ini.DeleteSection(u"S"));
    EXPECT_EQ(ini.GetString(u"S", u"N", u"gone"), u"gone");
}

TEST_F(IniTest, WritesCreateTheFileAndAreSeenByOtherObjects) {
    CIniFileEx writer, reader;
    std::u16string path = u"C:\\ini\\new.ini";
    // Only the folder is created; the file does not exist until WriteString. The separate reader
    // sees the value with no reload, so writes go to the file and reads come from it.
    std::filesystem::create_directories(M().Linux("C:\\ini"));
    writer.SetIniPath(path.c_str());
    reader.SetIniPath(path.c_str());
    EXPECT_TRUE(writer.WriteString(u"InstallInfo", u"Status", u"20"));
    EXPECT_EQ(reader.GetString(u"InstallInfo", u"Status", nullptr), u"20");
}

TEST_F(IniTest, LongValuesAreCutTo4095) {
    CIniFileEx ini;
    ini.SetIniPath(Ini("long.ini", "[S]\r\nK=" + std::string(5000, 'x') + "\r\n").c_str());
    // A 5000-character value comes back as 4095 characters.
    EXPECT_EQ(ini.GetString(u"S", u"K", nullptr).GetLength(), 4095);
}

TEST_F(IniTest, CopyIniPathEmptiesThePath) {
    CIniFileEx ini;
    ini.SetIniPath(u"C:\\x\\setup.ini");
    EXPECT_EQ(ini.CopyIniPath(), u"C:\\x\\setup.ini");
    // GetIniPath is viewed as bytes only to check that its first unit is zero after CopyIniPath
    // emptied the path.
    EXPECT_STREQ(reinterpret_cast<const char*>(ini.GetIniPath()), "");
    EXPECT_EQ(ini.CopyIniPath(), u"");
}

TEST_F(IniTest, SupportedSystemsMask) {
    const struct {
        const char* name;
        std::string supportOs;
        DWORD mask;
    } cases[] = {
        {"none", "", 0},
        {"IA64 key counts twice", "Win2003_IA64=1\r\n", 0x10000400 | 0x10000800},
        {"Non Support adds nothing", "Non Support=1\r\n", 0},
        {"only exactly 1", "WinXP=01\r\nWin2K=yes\r\nWinVista= 1x\r\n", 0},
        {"x64 set", "WinXP_x64=1\r\nWin2003_x64=1\r\nWinVista_x64=1\r\nWin2008_x64=1\r\n",
         0x20000200 | 0x20000400 | 0x20000800 | 0x20001000},
        {"END OS is not read", "Win95=1\r\nEND OS=1\r\n", 0x8},
        {"keys without case", "winvista=1\r\n", 0x800},
    };
    for (const auto& c : cases) {
        CSetupIniEx ini;
        ini.SetIniPath(Ini("setup.ini", "[SupportOS]\r\n" + c.supportOs).c_str());
        // ReadSupportOsList reports 1 even for an empty [SupportOS].
        EXPECT_EQ(ini.ReadSupportOsList(), 1u) << c.name;
        EXPECT_EQ(ini.GetFlag(), c.mask) << c.name;
    }
}

TEST_F(IniTest, SetupIniResourceModuleAndRereading) {
    CSetupIniEx ini;
    ini.SetIniPath(Ini("setup.ini", "[SupportOS]\r\nWin2K=1\r\n").c_str());
    ini.ReadSupportOsList();
    // Without [ModuleInfo] the name defaults to "SetupUI". Rereading the changed file replaces
    // both the name and the mask (0x100 becomes 0x200, not 0x300). Reset empties the name instead
    // of restoring the default.
    EXPECT_EQ(std::u16string(ini.GetResourceModuleName()), u"SetupUI");
    EXPECT_EQ(ini.GetFlag(), 0x100u);
    Ini("setup.ini", "[ModuleInfo]\r\nResourceModule=OrdalUI\r\n[SupportOS]\r\nWinXP=1\r\n");
    ini.ReadSupportOsList();
    EXPECT_EQ(std::u16string(ini.GetResourceModuleName()), u"OrdalUI");
    EXPECT_EQ(ini.GetFlag(), 0x200u);
    ini.Reset();
    EXPECT_EQ(ini.GetFlag(), 0u);
    EXPECT_EQ(std::u16string(ini.GetResourceModuleName()), u"");
}

TEST_F(IniTest, RestoreModeSwitches) {
    const struct {
        std::string text;
        DWORD restore, noStore, replace;
    } cases[] = {
        {"", 0, 0, 0},
        {"[Restore Info]\r\nRestoreMode=yes\r\n", 1, 0, 0},
        {"[Restore Info]\r\nRestoreMode=1\r\n", 0, 0, 0},
        {"[Restore Info]\r\nRestoreMode=YES\r\n[CommonInfo]\r\nNoRegistDriverStoreSelect=Yes\r\nReplaceCustomDriver=yES\r\n",
         1, 1, 1},
        {"[CommonInfo]\r\nRestoreMode=Yes\r\nReplaceCustomDriver=No\r\n", 0, 0, 0},
    };
    for (const auto& c : cases) {
        CRestoreModeIniEx ini;
        ini.SetIniPath(Ini("Silent.ini", c.text).c_str());
        EXPECT_EQ(ini.ReadRestoreModeInfo(), 1u);
        EXPECT_EQ(ini.GetRestoreMode(), c.restore) << c.text;
        EXPECT_EQ(ini.GetNoRegistDriverStoreSelect(), c.noStore) << c.text;
        EXPECT_EQ(ini.GetReplaceCustomDriver(), c.replace) << c.text;
        ini.Reset();
        EXPECT_EQ(ini.GetRestoreMode(), 0u);
    }
}

TEST_F(IniTest, UninstallerResourceModule) {
    CResourceModuleIniEx ini;
    ini.SetIniPath(Ini("Uninst.ini", "[ModuleInfo]\r\nOther=1\r\n").c_str());
    ini.ReadResourceModuleInfo();
    EXPECT_EQ(std::u16string(ini.GetModuleInfo()), u"");
    // Pointing the same object at a new path and reading again picks up the new ResourceModule; a
    // missing key leaves it empty.
    ini.SetIniPath(Ini("Uninst.ini", "[ModuleInfo]\r\nResourceModule=UninstUI.dll\r\n").c_str());
    ini.ReadResourceModuleInfo();
    EXPECT_EQ(std::u16string(ini.GetModuleInfo()), u"UninstUI.dll");
}

TEST_F(IniTest, EnviniRecordAndItsNormalisedSwitches) {
    std::u16string path = Ini("Envini.INI",
                              "[CommonIniData_X64_2003VISTA]\r\n"
                              "Data Type=RAW\r\nPrintProcessor=winprint\r\nPriority=3\r\n"
                              "TransmissionRetryTimeout=90\r\nDeviceNotSelectedTimeout=15\r\n"
                              "Device Queue Name=lp\r\nProtocolType=LPR\r\nDefaultPort=IP_\r\n"
                              "Printer Name=Ordal P1\r\nShare Name=P1\r\nPort Name=LPT1:\r\n"
                              "Driver Name=Ordal PCL6\r\nManufacturer=Ordal\r\n"
                              "referTCPMON=no\r\nenableSNMP=Yes\r\n"
                              "[CommonIniData_2KVISTA]\r\nPriority=9\r\nreferTCPMON=maybe\r\n");
    CEnvIniDataEx data;
    // Nothing is filled in before the first read, not even the "AUTO" default.
    EXPECT_EQ(std::u16string(data.GetEnableSnmp()), u"");  // nothing before the first read
    EXPECT_EQ(data.ReadCommonIniDataFrom(path.c_str(), u"CommonIniData_X64_2003VISTA"), 1u);
    EXPECT_EQ(std::u16string(data.GetDataType()), u"RAW");
    EXPECT_EQ(std::u16string(data.GetPrintProcessor()), u"winprint");
    EXPECT_EQ(data.GetPriority(), 3u);
    EXPECT_EQ(data.GetTransmissionRetryTimeout(), 90u);
    EXPECT_EQ(data.QueryDeviceNotSelectedTimeout(), 15u);
    EXPECT_EQ(std::u16string(data.QueryDeviceQueueName()), u"lp");
    EXPECT_EQ(std::u16string(data.GetProtocolType()), u"LPR");
    EXPECT_EQ(std::u16string(data.GetDefaultPort()), u"IP_");
    EXPECT_EQ(std::u16string(data.GetPrinterName()), u"Ordal P1");
    EXPECT_EQ(std::u16string(data.GetShareName()), u"P1");
    EXPECT_EQ(std::u16string(data.GetPortName()), u"LPT1:");
    EXPECT_EQ(std::u16string(data.GetDriverName()), u"Ordal PCL6");
    EXPECT_EQ(std::u16string(data.GetManufacturer()), u"Ordal");
    // Switch texts are upper-cased: "no" becomes "NO", and the later "maybe" and missing values
    // become "YES". A missing enableSNMP becomes "AUTO".
    EXPECT_EQ(std::u16string(data.GetReferTcpmon()), u"NO");
    EXPECT_EQ(std::u16string(data.GetEnableSnmp()), u"YES");

    CommonIniData copy;
    // The 0xAB fill makes any field that CopyCommonIniData leaves unwritten show up as garbage
    // instead of zeros.
    std::memset(&copy, 0xAB, sizeof copy);
    EXPECT_EQ(data.CopyCommonIniData(&copy), 1u);
    EXPECT_EQ(std::u16string(copy.printerName), u"Ordal P1");
    EXPECT_EQ(copy.priority, 3u);
    EXPECT_EQ(data.CopyCommonIniData(nullptr), 0u);

    // Another environment's section, then none at all: the defaults.
    data.ReadCommonIniDataFrom(path.c_str(), u"CommonIniData_2KVISTA");
    EXPECT_EQ(data.GetPriority(), 9u);
    EXPECT_EQ(std::u16string(data.GetReferTcpmon()), u"YES");
    EXPECT_EQ(std::u16string(data.GetEnableSnmp()), u"AUTO");
    // An empty section name finds nothing: numbers drop to 0 and texts to empty, while referTCPMON
    // takes its "YES" default.
    data.ReadCommonIniDataFrom(path.c_str(), u"");
    EXPECT_EQ(data.GetPriority(), 0u);
    EXPECT_EQ(std::u16string(data.GetPrinterName()), u"");
    EXPECT_EQ(std::u16string(data.GetReferTcpmon()), u"YES");
}

TEST_F(IniTest, EnviniSnmpValues) {
    const struct {
        const char* value;
        const char16_t* snmp;
    } cases[] = {{"YES", u"YES"}, {"no", u"NO"}, {"auto", u"AUTO"}, {"1", u"AUTO"}, {"", u"AUTO"}};
    for (const auto& c : cases) {
        std::u16string path = Ini("Envini.INI", std::string("[C]\r\nenableSNMP=") + c.value + "\r\n");
        CEnvIniDataEx data;
        data.ReadCommonIniDataFrom(path.c_str(), u"C");
        EXPECT_EQ(std::u16string(data.GetEnableSnmp()), c.snmp) << c.value;
    }
}

TEST_F(IniTest, EnviniTextsAreCutToTheirFields) {
    std::u16string path = Ini("Envini.INI", "[C]\r\nDevice Queue Name=" + std::string(300, 'q') + "\r\n");
    CEnvIniDataEx data;
    data.ReadCommonIniDataFrom(path.c_str(), u"C");
    // A 300-character queue name is cut to 127 characters.
    EXPECT_EQ(std::u16string(data.QueryDeviceQueueName()).size(), 127u);
}

// The application's Envini.INI: the work folder and the running environment's section.
TEST_F(IniTest, EnviniOfTheApplicationUsesTheRunningEnvironmentsSection) {
    M().StageInsCmn();
    CInstallerAppEx app;
    // CreateComponents must succeed (0) before ReadCommonIniData. With no arguments, that call
    // reads Envini.INI from the work folder and picks the section of the running environment, here
    // the X64_2003VISTA one with Priority 64. DestroyComponents runs only if the ASSERT passed.
    ASSERT_EQ(app.CreateComponents(), 0u);
    WriteFile(M().Linux("C:\\Program Files\\Ordal\\InstTemp\\Envini.INI"),
              "[CommonIniData_2KVISTA]\r\nPriority=1\r\n[CommonIniData_X64_2003VISTA]\r\nPriority=64\r\n");
    CEnvIniDataEx data;
    EXPECT_EQ(data.ReadCommonIniData(), 1u);
    EXPECT_EQ(data.GetPriority(), 64u);  // Windows 7 x64
    app.DestroyComponents();
}

}  // namespace ini_settings_test
