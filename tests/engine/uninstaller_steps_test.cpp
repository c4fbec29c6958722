// The uninstaller's registration on registry and file fixtures (nothing
// registered, the same version, an older one, the older layouts, Server Core,
// a resource module name that leaves its folder) and the two readme actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "engine/install_runner.h"
#include "host/machine/machine.h"
#include "host/base/handles.h"
#include "host/kernel/process.h"
#include "host/kernel/sync.h"
#include "host/registry/registry.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace uninstaller_steps_test {

using namespace enginetest;
using testsupport::WriteFile;

// The default uninstall folder, the same path as the UNINSTALLDEFAULTPATH property set in SetUp;
// tests expect the copied files here and this exact text after exePath in the registry.
constexpr char kFolder[] = "C:\\Program Files\\Ordal\\PrnUninstall\\ORDAL_PCL6";
// The shortcut is expected in this folder's subfolder "Ordal Printer Uninstaller", the text the
// fixture gives string 173.
constexpr char kMenu[] = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";

std::string Pe(const std::string& version) {
    pegen::VersionInfo info;
    pegen::ParseVersion(version, info.fileVersion);
    info.productVersion = info.fileVersion;
    info.strings = {{"FileVersion", version}};
    return pegen::MakePe(info);
}

// A driver set whose folders name no variants (the readme lies in the folder).
class PlainDriverSet : public FakeDriverSet {
public:
    DWORD GetDriverFolderMask() override { return 0; }
    // Reads the public field below, so a test can change the answer; it starts at 1.
    INT IsRestoreInstall() override { return restore; }
    INT restore = 1;
};

// Gives the steps the plain driver set in place of the one the base context would return.
class UninstallContext : public FakeContext {
public:
    CDriverSetInfoEx* GetDriverSetInfo() override { return &plain; }
    PlainDriverSet plain;
};

class UninstallerTest : public ::testing::Test {
protected:
    // ServerCoreUninstallerTest passes its own preset through this parameter; every other test
    // gets "win7-x64".
    explicit UninstallerTest(const std::string& preset = "win7-x64") : machine_(preset) {}
    void SetUp() override {
        // The ShowReadme, OpenReadme and failure tests check this global afterwards, so it must
        // start at 0.
        g_LastInstallError = 0;
        // The library's files are staged before Load, and a nonzero Load result ends SetUp through
        // the assertion.
        machine_.StageInsCmn();
        auto* library = new CInsCmnLibEx();
        ASSERT_EQ(library->Load(), 0u);
        auto* proxy = new CInstallerOpsProxyEx();
        proxy->Init();
        // Adopt receives the three new objects, and the fixture keeps no other pointer to them.
        actions.Adopt(proxy, new CPrinterUtilEx(), library);
        context.actions = &actions;
        // The Readme.txt and ReadmeS.txt entries are the file names the readme tests write.
        // "Uninstall %s" with the PDL "PCL6" matches the shortcut name "Uninstall PCL6.lnk" that
        // the first test expects.
        context.strings = {{171, u"Readme.txt"}, {173, u"Ordal Printer Uninstaller"}, {174, u"Uninstall %s"},
                           {9058, u"ReadmeS.txt"}};
        // UNINSTALLPATH "default" goes with UNINSTALLDEFAULTPATH. When a test empties the default
        // path, no folder can be made.
        for (auto [name, value] : std::vector<std::pair<const char16_t*, const char16_t*>>{
                 {u"PRODUCT", u"ORDAL_PCL6"}, {u"PDL", u"PCL6"}, {u"PDL_TYPE", u"PCL"},
                 {u"SOURCEDIR", u"C:\\Medium\\MISC\\"}, {u"TEMPPATH", u"C:\\Program Files\\Ordal\\InstTemp\\"},
                 {u"UNINSTALLSUPPORT", u"Yes"}, {u"UNINSTALLPATH", u"default"},
                 {u"UNINSTALLDEFAULTPATH", u"C:\\Program Files\\Ordal\\PrnUninstall\\ORDAL_PCL6"},
                 {u"UNINST_PROG_MENU", u"0"}, {u"UNINST_PDL_MENU", u"0"}})
            context.Set(name, value);
        // The registered versions in RegisteredUninstallerByVersion are compared against this
        // 2.30.0.0.
        Medium("2.30.0.0", "UninstRes.dll");
        // The version check copies the programs into this work folder, which must exist
        // beforehand.
        std::filesystem::create_directories(M("C:\\Program Files\\Ordal\\InstTemp"));
    }
    // Maps a Windows path to the file inside the machine's folder on the host.
    std::filesystem::path M(const std::string& path) { return machine_.Linux(path); }
    // The module name is written only into Uninst.ini, and the file on the medium is always
    // UninstRes.dll. A name such as "..\\x" therefore points outside MISC.
    void Medium(const std::string& version, const std::string& module) {
        WriteFile(M("C:\\Medium\\MISC\\UNINSTAL.exe"), Pe(version));
        WriteFile(M("C:\\Medium\\MISC\\Uninst.ini"), "[ModuleInfo]\r\nResourceModule=" + module + "\r\n");
        WriteFile(M("C:\\Medium\\MISC\\UninstRes.dll"), "resources");
        WriteFile(M("C:\\Medium\\MISC\\InsCmn.dll"), "library");
    }
    // An earlier uninstaller in `folder`, registered as the current layout.
    void Registered(const std::string& folder, const std::string& version) {
        // The earlier program comes with its own resource module, OldRes.dll, so the tests can see
        // whether it goes.
        WriteFile(M(folder + "\\UNINSTAL.exe"), Pe(version));
        WriteFile(M(folder + "\\Uninst.ini"), "[ModuleInfo]\r\nResourceModule=OldRes.dll\r\n");
        WriteFile(M(folder + "\\OldRes.dll"), "old");
        Reg({"set", "HKLM\\SOFTWARE\\Ordal\\PrnUninst\\ORDAL_PCL6", "exePath", "REG_SZ", folder});
    }
    // A failing ASSERT_EQ here leaves only this helper, and the calling test goes on.
    static void Reg(const std::vector<std::string>& args) {
        std::vector<std::string> full{"reg"};
        full.insert(full.end(), args.begin(), args.end());
        auto r = testsupport::MachineTool(full);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The test searches the tool's output text, where the name, type and value are separated by
    // four spaces.
    static std::string Query(const std::string& key) { return testsupport::MachineTool({"reg", "query", key}).out; }
    std::u16string Get(const char16_t* name) {
        WCHAR value[kPropertyBufferSize];
        context.store.GetProperty(name, value);
        return value;
    }
    // Step 9's uninstaller part as the runner runs it.
    DWORD Step() {
        CActionGroupPostInstallEx group;
        return group.InstallUninstallerStep();
    }

    // Declared before context and actions, so the machine exists while they are built and outlives
    // them when they are destroyed.
    testsupport::TempMachine machine_;
    UninstallContext context;
    AdoptingActions actions;
};

class ServerCoreUninstallerTest : public UninstallerTest {
protected:
    ServerCoreUninstallerTest() : UninstallerTest("2008r2-core") {}
};

TEST_F(UninstallerTest, FreshMachineGetsTheUninstallerItsShortcutAndKey) {
    EXPECT_EQ(Step(), 0u);
    for (const char* file : {"UNINSTAL.exe", "Uninst.ini", "UninstRes.dll", "InsCmn.dll"})
        EXPECT_TRUE(std::filesystem::exists(M(std::string(kFolder) + "\\" + file))) << file;
    const std::string link = std::string(kMenu) + "\\Ordal Printer Uninstaller\\Uninstall PCL6.lnk";
    EXPECT_TRUE(std::filesystem::exists(M(link)));
    const std::string key = Query("HKLM\\SOFTWARE\\Ordal\\PrnUninst\\ORDAL_PCL6");
    EXPECT_NE(key.find(std::string("exePath    REG_SZ    ") + kFolder), std::string::npos) << key;
    EXPECT_NE(key.find("IcnPath    REG_SZ    " + link), std::string::npos) << key;
    // Both restore points are recorded in this order.
    EXPECT_EQ(context.restore.statuses, std::vector<INT>({60, 1000}));
    // The version check's copies do not stay in the work folder.
    EXPECT_FALSE(std::filesystem::exists(M("C:\\Program Files\\Ordal\\InstTemp\\UNINSTAL.exe")));
}

TEST_F(UninstallerTest, RegisteredUninstallerByVersion) {
    struct Case {
        const char* registered;
        bool replaced;
    } cases[] = {{"2.30.0.0", false}, {"2.10.0.0", true}, {"3.0.0.0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registered);
        // Each case starts without a folder and with support back on, because an earlier case may
        // have set "No".
        std::filesystem::remove_all(M(kFolder));
        context.Set(u"UNINSTALLSUPPORT", u"Yes");
        Registered(kFolder, c.registered);
        // The older program's time must not make it newer.
        std::filesystem::last_write_time(M(std::string(kFolder) + "\\UNINSTAL.exe"),
                                         std::filesystem::last_write_time(M("C:\\Medium\\MISC\\UNINSTAL.exe")));
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(Get(u"UNINSTALLSUPPORT"), c.replaced ? u"Yes" : u"No");
        // An earlier uninstaller's own resource module goes with it.
        EXPECT_EQ(std::filesystem::exists(M(std::string(kFolder) + "\\OldRes.dll")), !c.replaced);
        EXPECT_EQ(std::filesystem::exists(M(std::string(kFolder) + "\\UninstRes.dll")), c.replaced);
    }
}

// Two older layouts are registered under the root key, and the oldest is also registered as a
// subkey. All of them must go, and the current product key must remain.
TEST_F(UninstallerTest, OlderLayoutsAreRemoved) {
    // The earlier layout: the product's folder as a value of the root key,
    // with the old program-menu shortcut.
    WriteFile(M("C:\\Old\\Product\\UNINSTAL.exe"), Pe("1.0.0.0"));
    WriteFile(M("C:\\Old\\Product\\Uninst.ini"), "[ModuleInfo]\r\n");
    // The earlier layout: the product name is a value of the root key, and its data is the folder.
    Reg({"set", "HKLM\\SOFTWARE\\Ordal\\PrnUninst", "ORDAL_PCL6", "REG_SZ", "C:\\Old\\Product"});
    WriteFile(M(std::string(kMenu) + "\\Ordal Printer Uninstaller\\ORDAL_PCL6 Uninstaller.LNK"), "link");
    // The oldest layout, both as a value and as a key of its own.
    WriteFile(M("C:\\Oldest\\UNINSTAL.exe"), Pe("1.0.0.0"));
    Reg({"set", "HKLM\\SOFTWARE\\Ordal\\PrnUninst", "PCL PrinterDriver", "REG_SZ", "C:\\Oldest"});
    WriteFile(M(std::string(kMenu) + "\\Ordal Printer Uninstaller\\PCL PrinterDriver Uninstaller.LNK"), "link");
    WriteFile(M("C:\\Oldest2\\UNINSTAL.exe"), Pe("1.0.0.0"));
    WriteFile(M("C:\\Oldest2\\Uninst.lnk"), "link");
    Reg({"set", "HKLM\\SOFTWARE\\Ordal\\PrnUninst\\PCL PrinterDriver", "exePath", "REG_SZ", "C:\\Oldest2"});
    Reg({"set", "HKLM\\SOFTWARE\\Ordal\\PrnUninst\\PCL PrinterDriver", "IcnPath", "REG_SZ", "C:\\Oldest2\\Uninst.lnk"});

    EXPECT_EQ(Step(), 0u);
    for (const char* gone : {"C:\\Old\\Product\\UNINSTAL.exe", "C:\\Old\\Product\\Uninst.ini", "C:\\Oldest", "C:\\Oldest2",
                             "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Ordal Printer Uninstaller\\"
                             "ORDAL_PCL6 Uninstaller.LNK"})
        EXPECT_FALSE(std::filesystem::exists(M(gone))) << gone;
    const std::string root = Query("HKLM\\SOFTWARE\\Ordal\\PrnUninst");
    // Neither the oldest subkey nor the earlier value stays under the root.
    EXPECT_EQ(root.find("PCL PrinterDriver"), std::string::npos) << root;
    EXPECT_EQ(root.find("ORDAL_PCL6    REG_SZ"), std::string::npos) << root;
    EXPECT_NE(Query("HKLM\\SOFTWARE\\Ordal\\PrnUninst\\ORDAL_PCL6").find("exePath"), std::string::npos);
}

// From kFolder, "..\\..\\keep.dll" resolves to C:\\Program Files\\Ordal\\keep.dll, and the
// medium's "..\\x" resolves to ...\\PrnUninstall\\x. The first must survive and the second must
// not be made.
TEST_F(UninstallerTest, ModuleNameThatLeavesItsFolderIsNeitherDeletedNorCopied) {
    WriteFile(M("C:\\Program Files\\Ordal\\keep.dll"), "keep");
    Registered(kFolder, "1.0.0.0");
    WriteFile(M(std::string(kFolder) + "\\Uninst.ini"), "[ModuleInfo]\r\nResourceModule=..\\..\\keep.dll\r\n");
    Medium("2.30.0.0", "..\\x");
    const DWORD status = Step();
    // The same status as a missing Uninst.ini in FailuresOfTheRegistration.
    EXPECT_EQ(status, 0x8001000Cu);
    EXPECT_TRUE(std::filesystem::exists(M("C:\\Program Files\\Ordal\\keep.dll")));
    EXPECT_FALSE(std::filesystem::exists(M("C:\\Program Files\\Ordal\\PrnUninstall\\x")));
    // The other files still went to the folder.
    EXPECT_TRUE(std::filesystem::exists(M(std::string(kFolder) + "\\InsCmn.dll")));
}

// Its restore point written, a property table that cannot be saved leaves
// the run's error number as it was, as at every other restore point.
TEST_F(UninstallerTest, ARestorePointThatCannotBeSavedKeepsTheErrorNumber) {
    // Only the save of the property table fails, and the install action itself still returns 0.
    context.store.saveStatus = StatusFailure(ErrFileOpen);
    g_LastInstallError = 0;
    EXPECT_EQ(actions.InstallUninstaller(0), 0u);
    EXPECT_EQ(context.restore.statuses, std::vector<INT>({60}));
    // The table is saved once, at the single restore point 60.
    EXPECT_EQ(context.store.saves, 1);
    EXPECT_EQ(g_LastInstallError, 0u);
}

// These checks run in sequence, and each depends on the properties the one before left.
TEST_F(UninstallerTest, FailuresOfTheRegistration) {
    // A missing file of the uninstaller, the Uninst.ini included.
    std::filesystem::remove(M("C:\\Medium\\MISC\\Uninst.ini"));
    EXPECT_EQ(actions.InstallUninstaller(0), 0x8001000Cu);
    // Without uninstaller support nothing is done and an earlier error stays.
    context.Set(u"UNINSTALLSUPPORT", u"No");
    // A nonzero error set before the call shows whether the action touches it.
    g_LastInstallError = 104;
    context.Set(u"UNINSTALLDEFAULTPATH", u"");
    EXPECT_EQ(actions.InstallUninstaller(1), 0u);
    EXPECT_EQ(g_LastInstallError, 104u);
    // A folder that cannot be made.
    context.Set(u"UNINSTALLSUPPORT", u"Yes");
    // With the default path empty, the folder cannot be made.
    EXPECT_EQ(actions.InstallUninstaller(0), 0x80010009u);
}

// On the Server Core preset, the key gets exePath without IcnPath, and the menu folder is not
// created.
TEST_F(ServerCoreUninstallerTest, NoShortcutAndNoIconPath) {
    EXPECT_EQ(Step(), 0u);
    const std::string key = Query("HKLM\\SOFTWARE\\Ordal\\PrnUninst\\ORDAL_PCL6");
    EXPECT_NE(key.find("exePath"), std::string::npos) << key;
    EXPECT_EQ(key.find("IcnPath"), std::string::npos) << key;
    EXPECT_FALSE(std::filesystem::exists(M(std::string(kMenu) + "\\Ordal Printer Uninstaller")));
}

// ':' and '/' each become a space, so "Ordal: PCL6/PS" gives "Ordal  PCL6 PS" with two spaces.
// RemovePreviousUninstaller reads this file from TEMPPATH into UNINST_PDL_MENU, and the install
// then uses that value for the link name.
TEST_F(UninstallerTest, ShortcutNameFromTheDriverSetLosesCharactersAFileCannotHold) {
    WriteFile(M("C:\\Program Files\\Ordal\\InstTemp\\InsDrv.ini"),
              "[Installer Info]\r\nUninstPDLMenu=Ordal: PCL6/PS\r\n");
    EXPECT_EQ(actions.RemovePreviousUninstaller(), 0u);
    EXPECT_EQ(Get(u"UNINST_PDL_MENU"), u"Ordal  PCL6 PS");
    EXPECT_EQ(actions.InstallUninstaller(0), 0u);
    EXPECT_TRUE(std::filesystem::exists(M(std::string(kMenu) + "\\Ordal Printer Uninstaller\\Ordal  PCL6 PS.lnk")));
}

// ---- the readme.

class ReadmeTest : public UninstallerTest {
protected:
    // The readme is looked up in the x64 driver folder. A PS PDL_TYPE selects the ReadmeS.txt
    // name, the one OpenReadme is expected to open.
    void SetUp() override {
        UninstallerTest::SetUp();
        context.Set(u"DRIVERFILE_X64", u"C:\\Medium\\MISC\\Win2003VISTA_x64\\");
        context.Set(u"DRIVERINSTALL", u"Yes");
        context.Set(u"PDL_TYPE", u"PS");
        context.runMode = 0;
    }
    // Only journal entries from index `from` are read, so processes started before the test are
    // ignored.
    static std::vector<std::string> Processes(size_t from) {
        std::vector<std::string> lines;
        const auto journal = host::ReadJournal();
        for (size_t i = from; i < journal.size(); ++i)
            if (journal[i].kind == "process") lines.push_back(journal[i].text);
        return lines;
    }
};

// First there is no file, which gives error 39 and no message. Then answer 7 to question 39 starts
// nothing. Then, with no answer given, notepad is started with the quoted path.
TEST_F(ReadmeTest, NotepadShowsTheReadmeAfterTheQuestion) {
    const size_t from = host::ReadJournal().size();
    EXPECT_EQ(actions.ShowReadme(), 0u);
    EXPECT_EQ(g_LastInstallError, 39u);  // no readme yet
    EXPECT_TRUE(context.messages.empty());
    WriteFile(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\Readme.txt"), "read me");
    g_LastInstallError = 0;
    context.answers = {{39, 7}};
    EXPECT_EQ(actions.ShowReadme(), 0u);
    EXPECT_TRUE(Processes(from).empty());
    context.answers.clear();
    EXPECT_EQ(actions.ShowReadme(), 0u);
    const auto lines = Processes(from);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("notepad.exe"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"C:\\Medium\\MISC\\Win2003VISTA_x64\\Readme.txt\""), std::string::npos) << lines[0];
    EXPECT_EQ(g_LastInstallError, 0u);
}

// Expects no viewer kept while the readme is missing, no new viewer while the kept one runs, and
// one ShellExecute after it ends.
TEST_F(ReadmeTest, ShellOpensTheReadmeOnceAtATime) {
    EXPECT_EQ(actions.OpenReadme(), 0u);
    EXPECT_EQ(g_LastInstallError, 39u);
    EXPECT_EQ(context.ui.GetReadmeProcess(), nullptr);
    WriteFile(M("C:\\Medium\\MISC\\Win2003VISTA_x64\\ReadmeS.txt"), "read me");
    context.Set(u"READMESELECT", u"0");
    // A viewer that is still open: nothing more is opened.
    machine_.SetIni("Programs", "notepad.exe.seconds", "3600");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION viewer{};
    std::u16string line = u"notepad.exe";
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &viewer));
    // Only the process handle is needed, and it is handed to the UI as the kept viewer.
    CloseHandle(viewer.hThread);
    context.ui.SetReadmeProcess(viewer.hProcess);
    const size_t from = host::ReadJournal().size();
    EXPECT_EQ(actions.OpenReadme(), 0u);
    EXPECT_EQ(context.ui.GetReadmeProcess(), viewer.hProcess);
    // The wait makes sure the viewer has ended before the next call checks it.
    TerminateProcess(viewer.hProcess, 0);
    WaitForSingleObject(viewer.hProcess, INFINITE);
    // Once it is closed, the readme opens again and its viewer is kept.
    EXPECT_EQ(actions.OpenReadme(), 0u);
    // Exactly one ShellExecute of ReadmeS.txt across both calls shows that the first call opened
    // nothing.
    size_t opened = 0;
    for (const auto& entry : Processes(from))
        if (entry.find("ShellExecute") != std::string::npos && entry.find("ReadmeS.txt") != std::string::npos) ++opened;
    EXPECT_EQ(opened, 1u);
    EXPECT_NE(context.ui.GetReadmeProcess(), nullptr);
    EXPECT_NE(context.ui.GetReadmeProcess(), viewer.hProcess);
    // The handle kept by OpenReadme is closed here, and the slot is cleared so nothing keeps it.
    CloseHandle(context.ui.GetReadmeProcess());
    context.ui.SetReadmeProcess(nullptr);
}

}  // namespace uninstaller_steps_test
