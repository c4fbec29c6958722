// The search library client over the medium's helper library: staging,
// version check, option, ports made from Silent.ini, names, clean-up; and the
// helper's own installation of its component.
#include <gtest/gtest.h>

#include <filesystem>

#include "discovery/search_lib_client.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "tests/support/spooler_state.h"
#include "tests/discovery/discovery_fixture.h"

namespace search_lib_client_test {

using namespace disctest;

// The medium's NETSRCH folder is filled from the build with the three staged files, and C:\Work is
// created because TEMPPATH points at it. The settings file turns port creation on and lists two
// name=address entries. The second entry's name ends in '.' and its address has a leading tab.
class SearchLibClientTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        Set(u"SOURCEDIR", u"C:\\Medium\\MISC\\");
        const auto folder = M().Linux("C:\\Medium\\MISC\\NETSRCH");
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(M().Linux("C:\\Work"));
        for (const char* name : {"OrdPortHelper.dll", "OrdLprMon.dll", "OrdLprMon.ini"})
            std::filesystem::copy_file(testsupport::BuildDir() / "medium" / "MISC" / "NETSRCH" / name, folder / name);
        testsupport::WriteFile(M().Linux("C:\\Silent.ini"),
                               "[Port Address]\r\nCreatePorts=1\r\nOffice=127.0.0.20\r\n"
                               "Hall.=\t127.0.0.21\r\n");
    }
    // The REG_SZ size is given in bytes and includes the terminating zero.
    void SetInstalledVersion(const char16_t* version) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHelperVersionKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                       static_cast<DWORD>((std::char_traits<char16_t>::length(version) + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    }
    // The journal keeps every entry of the run, so this keeps only the helper's calls, in call
    // order.
    std::vector<std::string> HelperCalls() {
        std::vector<std::string> calls;
        for (const auto& e : host::ReadJournal())
            if (e.kind == "porthelper") calls.push_back(e.text);
        return calls;
    }
};

// The calls run in order: flag, Load (which stages the files into TEMPPATH), Check, Run per name,
// name formatting, then Free.
TEST_F(SearchLibClientTest, PortsOfTheSilentSettingsAreMadeThroughTheStagedHelper) {
    // String 9038 is the message Run reports for a name missing from the section.
    Site().strings = {{9038, u"Enter a valid network address."}};
    CSearchLibClient client;
    ASSERT_EQ(client.IsIniFlagOn(u"C:\\Silent.ini"), 1);
    ASSERT_EQ(client.Load(), 1);
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Work\\OrdLprMon.ini")));
    ASSERT_EQ(client.Check(), 1);
    EXPECT_EQ(client.Run(u"C:\\Silent.ini", u"Office"), 1);
    EXPECT_EQ(client.Run(u"C:\\Silent.ini", u"Hall."), 1);
    // A name absent from the section makes Run answer 0 and report string 9038 once.
    EXPECT_EQ(client.Run(u"C:\\Silent.ini", u"Basement"), 0);  // not in the port-address section
    EXPECT_EQ(Site().errors, std::vector<std::u16string>{u"Enter a valid network address."});
    // The buffer starts with text so the empty-name case proves that FormatPortName overwrites it.
    WCHAR name[260] = u"stale";
    client.FormatPortName(u"Office", name);
    // A plain name gets ':' appended, a name ending in '.' is used unchanged, and an empty name
    // stays empty.
    EXPECT_EQ(std::u16string(name), u"Office:");
    client.FormatPortName(u"Hall.", name);
    EXPECT_EQ(std::u16string(name), u"Hall.");
    client.FormatPortName(u"", name);
    EXPECT_EQ(std::u16string(name), u"");
    EXPECT_TRUE(testsupport::PortListed(u"Office:"));
    EXPECT_TRUE(testsupport::PortListed(u"Hall."));
    client.Free();
    // Free removes all three staged files.
    for (const char* name : {"OrdPortHelper.dll", "OrdLprMon.dll", "OrdLprMon.ini"})
        EXPECT_FALSE(std::filesystem::exists(M().Linux(std::string("C:\\Work\\") + name))) << name;
    // Not installed: the helper's second entry decides; the option is turned on
    // and applied (NT 6.0 and later).
    EXPECT_EQ(HelperCalls(), (std::vector<std::string>{"HelperEntry2", "HelperSetOption on", "HelperApplyOptionOn",
                                                       "HelperCreatePortWithName Office: 127.0.0.20 made",
                                                       "HelperCreatePortWithName Hall. 127.0.0.21 made"}));
}

TEST_F(SearchLibClientTest, TheVersionCheckAsksTheSecondEntryOnlyForAMissingOrOlderComponent) {
    struct Case {
        const char* what;
        const char16_t* installed;  // null: not installed
        const char* entry2;
        INT check;
        bool asked;
    } cases[] = {
        {"equal", u"2.10.0.0", "1", 1, false},
        {"newer", u"3.0.0.0", "1", 1, false},
        {"one part lower", u"2.9.9.9", "0", 1, true},
        {"lower, refused", u"1.2.3.4", "1", 0, true},
        {"absent, refused", nullptr, "2", 0, true},
    };
    for (const auto& c : cases) {
        // The key is deleted first so a previous case's version cannot carry over.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kHelperVersionKey);
        if (c.installed) SetInstalledVersion(c.installed);
        M().SetIni("PortHelper", "Entry2", c.entry2);
        // Only calls made after this point are counted, since the journal accumulates.
        const size_t before = HelperCalls().size();
        CSearchLibClient client;
        ASSERT_EQ(client.Load(), 1) << c.what;
        EXPECT_EQ(client.CheckVersion(), c.check) << c.what;
        const auto calls = HelperCalls();
        EXPECT_EQ(std::count(calls.begin() + static_cast<long>(before), calls.end(), "HelperEntry2"), c.asked ? 1 : 0)
            << c.what;
        client.Free();
    }
}

// Only the value 1 turns the flag on; 2, a missing key or an empty path all give 0. Run on a
// client that never loaded answers 0.
TEST_F(SearchLibClientTest, TheFlagMustBeExactlyOne) {
    CSearchLibClient client;
    for (const auto& [text, on] : std::vector<std::pair<std::string, INT>>{
             {"[Port Address]\r\nCreatePorts=2\r\n", 0}, {"[Port Address]\r\n", 0}, {"[Port Address]\r\nCreatePorts=1\r\n", 1}}) {
        testsupport::WriteFile(M().Linux("C:\\Flag.ini"), text);
        EXPECT_EQ(client.IsIniFlagOn(u"C:\\Flag.ini"), on) << text;
    }
    EXPECT_EQ(client.IsIniFlagOn(u""), 0);
    EXPECT_EQ(client.Run(u"C:\\Silent.ini", u"Office"), 0);  // nothing loaded: nothing called
}

TEST_F(SearchLibClientTest, FailedStagingOrAMissingEntryLeavesOnlyWhatWasStaged) {
    // The source companion file is removed and a file of the same name already sits in C:\Work, so
    // staging fails on that file.
    std::filesystem::remove(M().Linux("C:\\Medium\\MISC\\NETSRCH\\OrdLprMon.ini"));
    testsupport::WriteFile(M().Linux("C:\\Work\\OrdLprMon.ini"), "not ours");
    {
        CSearchLibClient client;
        EXPECT_EQ(client.Load(), 0);
        EXPECT_EQ(std::u16string(client.StagedCompanionC()), u"");
        client.Free();
        // Free deletes the helper it staged but not the pre-existing companion file, which staging
        // never replaced.
        EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Work\\OrdPortHelper.dll")));
        EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Work\\OrdLprMon.ini")));
        // The trace log says which file and why.
        ASSERT_FALSE(Site().log.empty());
        EXPECT_EQ(Site().log.back(), u"*** ERROR : OrdLprMon.ini could not be copied to C:\\Work\\: The system "
                                     u"cannot find the file specified.");
    }
    testsupport::WriteFile(M().Linux("C:\\Medium\\MISC\\NETSRCH\\OrdLprMon.ini"), "[Monitor]\r\n");
    // With the companion restored, an unresolvable helper export alone still makes Load answer 0.
    M().SetIni("Modules", "MissingExports", "OrdPortHelper.dll!HelperApplyOptionOn");
    CSearchLibClient client;
    EXPECT_EQ(client.Load(), 0);
    client.Free();
}

TEST_F(SearchLibClientTest, TheHelperInstallsItsComponentAndSaysWhenARestartIsNeeded) {
    const auto folder = M().Linux("C:\\Work");
    std::filesystem::copy_file(M().Linux("C:\\Medium\\MISC\\NETSRCH\\OrdLprMon.dll"), folder / "OrdLprMon.dll");
    std::filesystem::copy_file(M().Linux("C:\\Medium\\MISC\\NETSRCH\\OrdLprMon.ini"), folder / "OrdLprMon.ini");
    std::filesystem::copy_file(M().Linux("C:\\Medium\\MISC\\NETSRCH\\OrdPortHelper.dll"), folder / "OrdPortHelper.dll");
    // The helper is loaded directly from C:\Work, next to the files its install copies.
    HMODULE helper = LoadLibraryW(u"C:\\Work\\OrdPortHelper.dll");
    ASSERT_NE(helper, nullptr);
    auto install = reinterpret_cast<HelperInstallFn>(GetProcAddress(helper, "HelperInstall"));
    auto installed = reinterpret_cast<HelperGetInstalledVersionFn>(GetProcAddress(helper, "HelperGetInstalledVersion"));
    ASSERT_TRUE(install && installed);
    DWORD v[4] = {};
    // Before installing, the version query answers 0.
    EXPECT_EQ(installed(&v[0], &v[1], &v[2], &v[3]), 0);
    // Installing copies three files into System32, including the helper under a separate name,
    // registers the port monitor and reports version 2.10.0.0.
    EXPECT_EQ(install(), kHelperInstalled);
    EXPECT_EQ(installed(&v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ((std::vector<DWORD>{v[0], v[1], v[2], v[3]}), (std::vector<DWORD>{2, 10, 0, 0}));
    for (const char16_t* name : {u"OrdPortHelperSys.dll", u"OrdLprMon.dll", u"OrdLprMon.ini"})
        EXPECT_NE(GetFileAttributesW((std::u16string(u"C:\\Windows\\System32\\") + name).c_str()),
                  INVALID_FILE_ATTRIBUTES)
            << host::U8(name);
    EXPECT_NE(testsupport::MachineTool({"monitors"}).out.find("Ordal LPR Port"), std::string::npos);
    // With an older version recorded in the registry, a repeat install answers with the restart
    // code.
    SetInstalledVersion(u"2.9.0.0");
    EXPECT_EQ(install(), kHelperInstalledRestart);
    FreeLibrary(helper);
}

}  // namespace search_lib_client_test
