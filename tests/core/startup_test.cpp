// The component holder, the save file of the property store and the start-up
// helpers of the application object, against a fresh machine.
#include <gtest/gtest.h>

#include <functional>

#include "app/component_holder.h"
#include "app/installer_app.h"
#include "core/property_file_format.h"
#include "core/status.h"
#include "engine/custom_actions.h"
#include "printerutil/printer_util.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "tests/host/kernel_support.h"
#include "tests/support/temp_machine.h"

namespace startup_test {

using namespace testsupport;

// Each test runs against a fresh machine. The InsCmn staging and CreateComponents must come before
// the store pointer is taken. PRODUCT names the folder under InstRestore that holds the save file.
// SetRestoreInstall(1) lets the store write that file: with 0, no file is written.
class StartupTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_LastInstallError = 0;
        M().StageInsCmn();
        ASSERT_EQ(app.CreateComponents(), 0u);
        store = app.GetComponentHolder()->GetPropertyStore();
        store->SetProperty(u"PRODUCT", u"ORDAL_PCL6");
        app.GetComponentHolder()->GetDriverSetInfo()->SetRestoreInstall(1);
    }
    // Components are destroyed before the machine is torn down. The program path is cleared
    // because a test may point it into the machine.
    void TearDown() override {
        app.DestroyComponents();
        host::SetProgramPath(u"");
        MachineTest::TearDown();
    }
    // The host path of the store's save file, as built from the Program Files folder and PRODUCT
    // set in SetUp.
    std::filesystem::path SaveFile() { return M().Linux("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_PROP.dat"); }
    // Unlike the helper in the property-store test, this one ignores the status of the read.
    std::u16string Get(const char16_t* name) {
        WCHAR buf[kPropertyBufferSize];
        store->GetProperty(name, buf);
        return buf;
    }
    CInstallerAppEx app;
    // Borrowed from the holder, not owned: it is valid only until DestroyComponents.
    CPropertyStore* store = nullptr;
};

// The twelve getters of the holder, by name.
std::vector<std::pair<const char*, const void*>> Components(CComponentHolder* h) {
    // The pointers are read at the time of the call, so calling this again after a release shows
    // whether each getter now returns null.
    return {{"printer list", h->GetPrinterObjectList()}, {"driver-set information", h->GetDriverSetInfo()},
            {"firewall", h->GetFirewall()},              {"add-in manager", h->GetAddinManager()},
            {"property store", h->GetPropertyStore()},   {"system information", h->GetSystemInfo()},
            {"setup.ini", h->GetSetupIni()},             {"restore-mode settings", h->GetRestoreModeIni()},
            {"printer restore", h->GetPrinterRestore()}, {"install information", h->GetInstallInfoIni()},
            {"driver configuration", h->GetDriverConfig()}, {"Envini.INI data", h->GetEnvIniData()}};
}

// CreateComponents fills the store from the machine: ProgramFilesFolder, TEMPPATH below it, and
// the default UILevel. A model table is kept by id, so a second GetModelTable(3) returns the same
// object. A second ReleaseComponents still returns 0, and afterwards all twelve getters return
// null.
TEST_F(StartupTest, HolderMakesItsComponentsAndModelTables) {
    CComponentHolder* holder = app.GetComponentHolder();
    for (const auto& [name, component] : Components(holder)) EXPECT_NE(component, nullptr) << name;
    EXPECT_EQ(Get(u"ProgramFilesFolder"), u"C:\\Program Files\\");
    EXPECT_EQ(Get(u"TEMPPATH"), u"C:\\Program Files\\Ordal\\InstTemp\\");
    EXPECT_EQ(Get(u"UILevel"), u"0");
    CModelTableEx* table = holder->GetModelTable(3);
    EXPECT_EQ(holder->GetModelTable(3), table);
    EXPECT_EQ(table->GetId(), 3u);
    EXPECT_EQ(holder->ReleaseModelTable(3), 1u);
    EXPECT_EQ(holder->ReleaseModelTable(3), 0u);
    EXPECT_EQ(holder->ReleaseComponents(), 0u);
    EXPECT_EQ(holder->ReleaseComponents(), 0u);
    for (const auto& [name, component] : Components(holder)) EXPECT_EQ(component, nullptr) << name;
}

// A holder built on its own, with only RecreatePropertyStore called, has a store holding the
// defaults and null for each other component.
TEST_F(StartupTest, HolderForAFailureReportHasOnlyAStore) {
    CComponentHolderEx holder;
    ASSERT_EQ(holder.RecreatePropertyStore(), 0u);
    for (const auto& [name, component] : Components(&holder)) {
        if (std::string(name) == "property store") {
            EXPECT_NE(component, nullptr);
        } else {
            EXPECT_EQ(component, nullptr) << name;
        }
    }
    WCHAR value[kPropertyBufferSize];
    holder.GetPropertyStore()->GetProperty(u"UILevel", value);
    EXPECT_EQ(std::u16string(value), u"0");
}

// LoadDriverSetInfo reads InsDrv.ini from the TEMPPATH folder.
TEST_F(StartupTest, RecordsGetTheirServicesFromTheHolder) {
    CComponentHolder* holder = app.GetComponentHolder();
    WriteFile(M().Linux("C:\\Program Files\\Ordal\\InstTemp\\InsDrv.ini"), "[Installer Info]\r\n");
    CDriverSetInfo* info = holder->GetDriverSetInfo();
    info->LoadDriverSetInfo();
    EXPECT_EQ(info->GetIniPath(), u"C:\\Program Files\\Ordal\\InstTemp\\InsDrv.ini");

    // A cVersion of -1 stands for the driver version number of the installer
    // operations chosen for the running system; without them it is 0.
    store->SetProperty(u"MEMFILENAME", u"StartupTestList");
    // MEMFILENAME was changed above so that this list opens under a name of its own rather than
    // the default one.
    CPrinterObjectList* list = holder->GetPrinterObjectList();
    ASSERT_EQ(list->OpenPrinterObjectList(), 0u);
    ASSERT_EQ(list->AddPrinterObject(0, u"Ordal P-100", u"Office", u"LPT1:", -1, u"", nullptr, 0, 0, u"", 0, 0, 0), 1);
    ASSERT_NE(list->GetInstallRecord(0), nullptr);
    // With the custom actions running, -1 resolves to 3 on this machine.
    EXPECT_EQ(list->GetInstallRecord(0)->cVersion, 3);
    // Term ends the custom actions, so the same -1 in the next record resolves to 0.
    app.GetCustomActions()->Term();
    ASSERT_EQ(list->AddPrinterObject(0, u"Ordal P-100", u"Lab", u"LPT1:", -1, u"", nullptr, 0, 0, u"", 0, 0, 0), 1);
    ASSERT_NE(list->GetInstallRecord(1), nullptr);
    EXPECT_EQ(list->GetInstallRecord(1)->cVersion, 0);
    list->ClosePrinterObjectList();
}

// A name another process holds, plainly or refusing us (with or without a handle
// for the creator): what the start-up's probes answer.
TEST_F(StartupTest, NamedMutexProbes) {
    // The opened field holds what OpenNamedMutex answers and created what CreateNamedMutex
    // answers. The hold field is the extra argument given to the holding tool; an empty string
    // means a plain hold.
    struct Case {
        const char* name;
        const char* hold;  // null: nobody holds it
        DWORD opened;
        DWORD created;
    } cases[] = {
        {"h_Free", nullptr, 0, 0},
        {"h_Held", "", 1, 1},
        {"h_Refused", "--denied", 2, 1},
        {"h_RefusedWithHandle", "--denied-with-handle", 2, 2},
        // Another kind of object holds the name: no other installation, and no mutex to be had.
        {"h_Mapping", "mapping", 3, 3},
    };
    // A mutex holder is a background tool owned by a unique_ptr scoped to one iteration, so its
    // hold ends before the next case. The mapping is made by a tool that exits, and the mapping
    // stays in the machine under its name.
    for (const Case& c : cases) {
        std::unique_ptr<kerneltest::BackgroundTool> holder;
        if (c.hold != nullptr && std::string(c.hold) == "mapping") {
            ASSERT_EQ(MachineTool({"mapping", "create", c.name, "64"}).exitCode, 0);
        } else if (c.hold != nullptr) {
            std::vector<std::string> args{"mutex", "hold", c.name};
            if (*c.hold) args.push_back(c.hold);
            holder = std::make_unique<kerneltest::BackgroundTool>(args);
            // The probes wait until the tool reports a line beginning "holding <name>"; rfind at
            // position 0 tests that prefix. Without this, the probes could run before the name is
            // held.
            ASSERT_EQ(holder->Ready().rfind(std::string("holding ") + c.name, 0), 0u) << c.name;
        }
        const std::u16string name = host::U16(c.name);
        // Open is probed before create. For h_Free the create succeeds and the application keeps
        // that mutex.
        EXPECT_EQ(app.OpenNamedMutex(name.c_str(), 0), c.opened) << c.name;
        EXPECT_EQ(app.CreateNamedMutex(name.c_str()), c.created) << c.name;
    }
    // Because the mutex from the h_Free case is still held by the application, opening that name
    // now answers 1.
    EXPECT_EQ(app.OpenNamedMutex(u"h_Free", 0), 1u);  // the created one stays
}

// The USB and IEEE 1394 model lists hold the entries that are models of the
// driver set, as the printer utility answers through the holder's services.
TEST_F(StartupTest, UsbAndIeee1394ListsHoldTheDriverSetsModels) {
    // A copy of the sample medium goes under C:\Medium. The appended sections test the list rules:
    // a line starting with ';' is skipped, leading blanks are trimmed, and an entry naming no
    // model of the set is dropped. An entry that differs from a model only in letter case is kept
    // as it is written.
    std::filesystem::create_directories(M().Linux("C:\\Medium"));
    std::filesystem::copy(SourceDir() / "samples/medium/MISC", M().Linux("C:\\Medium\\MISC"),
                          std::filesystem::copy_options::recursive);
    const auto ini = M().Linux("C:\\Medium\\MISC\\InsDrv.ini");
    WriteFile(ini, ReadFile(ini) +
                       "\r\n[USBPrinters]\r\nOrdal LP 1200 PCL6\r\n; Ordal LP 1200 PCL5e\r\n  Ordal LP 9000\r\n"
                       "  ordal lp 1200 pcl5e\r\n\r\n[1394Printers]\r\nOrdal LP 1200 PCL5e\r\nOrdal LP 9000 PCL6\r\n");
    // What the install-property set-up does for the driver set: its INI files in
    // the work folder, its page description language and its folders.
    store->SetProperty(u"SOURCEDIR", u"C:\\Medium\\MISC\\");
    // With SOURCEDIR and PDL_TYPE set, the printer utility finds the driver set on the copied
    // medium.
    store->SetProperty(u"PDL_TYPE", u"PCL");
    CPrinterUtilEx* util = app.GetCustomActions()->GetPrinterUtil();
    WCHAR path[MAX_PATH] = {};
    // CopyEnviniToTemp writes the path of its copy into path, and ReadDriverFileSets reads from
    // that path. Both must run before LoadDriverSetInfo, which then answers 1 and counts 3 models.
    ASSERT_EQ(util->CopyEnviniToTemp(path), 0u);
    ASSERT_EQ(util->ReadDriverFileSets(path), 0u);

    CDriverSetInfo* info = app.GetComponentHolder()->GetDriverSetInfo();
    ASSERT_EQ(info->LoadDriverSetInfo(), 1);
    ASSERT_EQ(info->GetModelCount(), 3);
    // Turns a CStringArray into a vector so whole lists can be compared.
    auto names = [](const CStringArray& list) {
        std::vector<std::u16string> out;
        for (INT_PTR i = 0; i < list.GetSize(); ++i) out.push_back(list[i].Str());
        return out;
    };
    EXPECT_EQ(names(info->GetUsbModelList()),
              (std::vector<std::u16string>{u"Ordal LP 1200 PCL6", u"ordal lp 1200 pcl5e"}));
    EXPECT_EQ(names(info->GetIeee1394ModelList()), (std::vector<std::u16string>{u"Ordal LP 1200 PCL5e"}));
}

// The file size is propfile::FileSize of the entry count, so it depends only on how many
// properties there are. The load replaces the live table with the saved one, then applies
// overrides only to names the file holds. For example, UILevel, saved as "0" and live as "9",
// becomes "2", while "NotSaved" is not added.
TEST_F(StartupTest, SaveAndLoadRoundTripWithOverrides) {
    ASSERT_EQ(store->SaveToFile(), 0u);
    EXPECT_EQ(std::filesystem::file_size(SaveFile()), propfile::FileSize(store->Properties().size()));
    PropertyTable saved = store->Properties();
    store->SetProperty(u"UILevel", u"9");
    store->SetLoadOverrides({{u"UILevel", u"2"}, {u"NotSaved", u"x"}});
    ASSERT_EQ(store->LoadFromFile(), 0u);
    saved.insert_or_assign(u"UILevel", std::u16string(u"2"));
    EXPECT_EQ(store->Properties(), saved);
}

// What a load keeps of this run's own: every saved property of the prefix
// goes, this run's stay, at each load.
TEST_F(StartupTest, ALoadKeepsWhatThisRunKeepsThroughLoads) {
    // Names starting with the prefix passed to KeepThroughLoads keep this run's values through a
    // load, even the empty SPOOLERDEP1, and their saved values are dropped. Other names, such as
    // Saved, go back to their saved values: "2" becomes "1". The second load gives the same
    // result, so the keep lasts beyond one load.
    store->SetProperty(u"SPOOLERDEP0", u"Earlier A");
    store->SetProperty(u"SPOOLERDEP1", u"Earlier B");
    store->SetProperty(u"Saved", u"1");
    ASSERT_EQ(store->SaveToFile(), 0u);
    // This run found one dependant.
    store->SetProperty(u"SPOOLERDEP0", u"This run's");
    store->SetProperty(u"SPOOLERDEP1", u"");
    store->SetProperty(u"Saved", u"2");
    store->KeepThroughLoads(u"SPOOLERDEP");
    for (int load = 0; load < 2; ++load) {
        ASSERT_EQ(store->LoadFromFile(), 0u);
        const PropertyTable& loaded = store->Properties();
        EXPECT_EQ(loaded.at(u"SPOOLERDEP0"), u"This run's") << load;
        EXPECT_EQ(loaded.at(u"SPOOLERDEP1"), u"") << load;
        EXPECT_EQ(loaded.at(u"Saved"), u"1") << load;
    }
}

// One byte is flipped with 0x55 at each offset: the file marker, the end of a record, and a byte
// in a value. Each fails with its own status, and the live table, including "Live", stays as it
// was. So a load checks the file before replacing anything.
TEST_F(StartupTest, DamagedFilesLeaveTheLiveTableAlone) {
    ASSERT_EQ(store->SaveToFile(), 0u);
    std::string bytes = ReadFile(SaveFile());
    store->SetProperty(u"Live", u"1");
    const PropertyTable live = store->Properties();
    struct Case {
        const char* what;
        size_t offset;
        DWORD status;
    } cases[] = {{"file marker", 0, 0x80010006u},
                 {"record end", propfile::kHeaderSize + 4100, 0x80010006u},
                 {"a value byte", propfile::kHeaderSize + 2052, 0x80010052u}};
    for (const auto& c : cases) {
        std::string damaged = bytes;
        damaged[c.offset] ^= 0x55;
        WriteFile(SaveFile(), damaged);
        EXPECT_EQ(store->LoadFromFile(), c.status) << c.what;
        EXPECT_EQ(store->Properties(), live) << c.what;
    }
    WriteFile(SaveFile(), bytes);
    // The path from the earlier save is remembered, so this load reads the undamaged file. That
    // file was saved under another PRODUCT, and the load refuses it with 0x80010055.
    store->SetProperty(u"PRODUCT", u"OTHER");
    EXPECT_EQ(store->LoadFromFile(), 0x80010055u);
}

// Without restore install, both save and load return 0 and no file is created.
TEST_F(StartupTest, NoRestoreInstallNoFile) {
    app.GetComponentHolder()->GetDriverSetInfo()->SetRestoreInstall(0);
    EXPECT_EQ(store->SaveToFile(), 0u);
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
    EXPECT_EQ(store->LoadFromFile(), 0u);
}

// An empty PRODUCT, "..", or one with a backslash gives no restore folder. Save, load and delete
// each return 0x80010001, leave g_LastInstallError at 1 and leave the path empty. The file at the
// drive root stays untouched.
TEST_F(StartupTest, RefusedRestoreFolderLeavesTheSaveFileNowhere) {
    // A file at a drive's root, which a path built from no folder would name.
    const auto root = M().Linux("C:\\RST_PROP.dat");
    WriteFile(root, "kept");
    for (const char16_t* product : {u"", u"..", u"A\\B"}) {
        const std::u16string shown(product);
        // Resetting first means no path remembered from an earlier pass could be used.
        store->ResetToDefaults();  // and forgets the save file path
        store->SetProperty(u"PRODUCT", product);
        g_LastInstallError = 0;
        EXPECT_EQ(store->SaveToFile(), 0x80010001u) << std::string(shown.begin(), shown.end());
        EXPECT_EQ(store->LoadFromFile(), 0x80010001u);
        EXPECT_EQ(store->DeletePropertyFile(), 0x80010001u);
        EXPECT_EQ(g_LastInstallError, 1u);
        EXPECT_EQ(std::u16string(store->PropertyFilePath()), u"");
    }
    EXPECT_EQ(ReadFile(root), "kept");
}

// The file is written beside the earlier one and moved over it: a write that
// fails leaves no file, or the earlier one whole, and nothing beside it.
TEST_F(StartupTest, FailedWriteLeavesNoFile) {
    // FreeBytes in the machine's INI sets the disk space. With 1000 bytes, the save fails with
    // 0x80010005, which leaves 5 in g_LastInstallError and no file.
    M().SetIni("Disk", "FreeBytes", "1000");
    g_LastInstallError = 0;
    EXPECT_EQ(store->SaveToFile(), 0x80010005u);
    EXPECT_EQ(g_LastInstallError, 5u);
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));

    M().SetIni("Disk", "FreeBytes", "107374182400");
    // The failed save made no restore folder, so it is created here before the good save.
    std::filesystem::create_directories(SaveFile().parent_path());  // the full disk made none
    ASSERT_EQ(store->SaveToFile(), 0u);
    const std::string earlier = ReadFile(SaveFile());
    store->SetProperty(u"Later", u"1");
    M().SetIni("Disk", "FreeBytes", "1000");
    // A failed save over an earlier file keeps that file's bytes and leaves no ".new" file beside
    // it.
    EXPECT_EQ(store->SaveToFile(), 0x80010005u);
    EXPECT_EQ(ReadFile(SaveFile()), earlier);
    EXPECT_FALSE(std::filesystem::exists(SaveFile().string() + ".new"));
}

// A restore point that cannot be kept says so in the trace log, with its cause.
TEST_F(StartupTest, RestoreSaveFailuresAreLoggedWithTheirCause) {
    // Each case restores the space and removes whatever file or folder the previous case left at
    // the save path. It then prepares its own failure and saves with the trace log open. The log
    // is UTF-16LE, so dropping the zero bytes leaves its ASCII text to search.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        DWORD status;
        std::string line;
    };
    const Case cases[] = {
        {"a full disk",
         [&] {
             std::filesystem::create_directories(SaveFile().parent_path());
             M().SetIni("Disk", "FreeBytes", "1000");
         },
         0x80010005u,
         "The restore data could not be saved: C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_PROP.dat: "
         "There is not enough space on the disk."},
        {"a folder in its place", [&] { std::filesystem::create_directories(SaveFile()); }, 0x80010005u,
         "The restore data could not be saved: C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_PROP.dat: "
         "Access is denied."},
        {"a refused product", [&] { store->SetProperty(u"PRODUCT", u"..\\x"); }, 0x80010001u,
         "The restore data could not be saved: the product name \"..\\x\" gives no restore folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        M().SetIni("Disk", "FreeBytes", "107374182400");
        std::filesystem::remove_all(SaveFile());
        store->ResetToDefaults();  // and forgets the save file's path
        // The reset brings back the default values, so the folder and product that build the save
        // path are set again.
        store->SetProperty(u"ProgramFilesFolder", u"C:\\Program Files\\");
        store->SetProperty(u"PRODUCT", u"ORDAL_PCL6");
        c.prepare();
        ASSERT_EQ(app.GetCommonUtil()->OpenTraceLog(u"C:\\restore.log"), 0u);
        EXPECT_EQ(store->SaveToFile(), c.status);
        app.GetCommonUtil()->CloseTraceLog();
        std::string trace;
        for (char ch : ReadFile(M().Linux("C:\\restore.log")))
            if (ch != 0) trace += ch;  // UTF-16LE read as its ASCII letters
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        // This checks for a regular file, not for existence, because the folder case leaves a
        // directory at the path.
        EXPECT_FALSE(std::filesystem::is_regular_file(SaveFile()));
    }
}

// The value after /W becomes INTEGRATEDINSTALLER padded to sixteen hex digits: 1A2B becomes
// 0000000000001A2B. Each name=value after /V becomes a property, and /LOG sets TraceFile.
TEST_F(StartupTest, CommandLineBecomesProperties) {
    CCommandLineEx cl;
    cl.Parse(u"/S /W 1A2B /V UILevel=5 A=1 /LOG C:\\t.log");
    app.ParseCommandLineAndSilentOptions(&cl);
    EXPECT_EQ(Get(u"UILevel"), u"5");
    EXPECT_EQ(Get(u"A"), u"1");
    EXPECT_EQ(Get(u"INTEGRATEDINSTALLER"), u"0000000000001A2B");
    EXPECT_EQ(Get(u"SILENTPATH"), u"C:\\Windows\\Silent.ini");
    EXPECT_EQ(Get(u"DDI"), u"No");
    EXPECT_EQ(Get(u"CP"), u"No");
    EXPECT_EQ(Get(u"TraceFile"), u"C:\\t.log");
    EXPECT_EQ(app.GetRunMode(), 1u);
}

// ---- the application's file helpers ------------------------------------------------

std::u16string Windows(const std::filesystem::path& linux) { return host::fs::ToWindows(linux); }

// The folder is the test program's own build folder, in Windows form with a trailing backslash. An
// empty name gives that folder alone, and any other name is appended to it. A four-unit buffer
// cannot hold the result, so that call returns 0x80010001.
TEST_F(StartupTest, ModuleDirFileNamesTheProgramsFolder) {
    const std::u16string folder = Windows(BuildDir() / "tests") + u"\\";
    struct Case {
        const char16_t* name;
        std::u16string expected;
    } cases[] = {{u"", folder}, {u"setup.ini", folder + u"setup.ini"}, {u"MISC", folder + u"MISC"}};
    for (const auto& c : cases) {
        WCHAR out[MAX_PATH] = {};
        ASSERT_EQ(app.GetModuleDirFile(c.name, out, MAX_PATH), 0u) << host::U8(c.name);
        EXPECT_EQ(std::u16string(out), c.expected);
    }
    WCHAR tiny[4];
    EXPECT_EQ(app.GetModuleDirFile(u"setup.ini", tiny, 4), 0x80010001u);
}

// A null name and a source of 2 are refused with 0x80010001, and a missing file from source 0 or 1
// with 0x8001000c. g_LastInstallError keeps the low 16 bits: for example, 0x8001000c leaves 12.
TEST_F(StartupTest, StageFileRefusesBadRequests) {
    WCHAR out[MAX_PATH];
    struct Case {
        const char16_t* name;
        DWORD source;
        DWORD status;
    } cases[] = {{nullptr, 0, 0x80010001u}, {u"setup.ini", 2, 0x80010001u}, {u"no-such-file.ini", 0, 0x8001000cu},
                 {u"no-such-file.dll", 1, 0x8001000cu}};
    for (const auto& c : cases) {
        g_LastInstallError = 0;
        EXPECT_EQ(app.StageFile(c.name, out, MAX_PATH, c.source), c.status);
        EXPECT_EQ(g_LastInstallError, c.status & 0xFFFF);
    }
}

// Setting the program path makes source 0 look in C:\Medium. The copy lands in the TEMPPATH folder
// with only FILE_ATTRIBUTE_ARCHIVE set. An eight-unit buffer is too small for that path, so the
// call returns 0x80010001.
TEST_F(StartupTest, StagedCopyKeepsOnlyTheArchiveAttribute) {
    // A program in the test's machine, with the file beside it.
    host::SetProgramPath(u"C:\\Medium\\Setup.exe");
    WriteFile(M().Linux("C:\\Medium\\startup-stage.txt"), "x");
    WCHAR out[MAX_PATH];
    ASSERT_EQ(app.StageFile(u"startup-stage.txt", out, MAX_PATH, 0), 0u);
    EXPECT_EQ(std::u16string(out), u"C:\\Program Files\\Ordal\\InstTemp\\startup-stage.txt");
    EXPECT_EQ(GetFileAttributesW(out), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    // A path that does not fit the caller's buffer.
    WCHAR small[8];
    EXPECT_EQ(app.StageFile(u"startup-stage.txt", small, 8, 0), 0x80010001u);
}

// A missing module and one that is not a module fail with different statuses, and both leave the
// resource handle as it was. A good module becomes AfxGetResourceHandle, so its strings load.
// SetResourceModule(nullptr) hands back the program's own handle.
TEST_F(StartupTest, ResourceModuleComesAndGoes) {
    const HINSTANCE own = AfxGetResourceHandle();
    const std::filesystem::path broken = M().Linux("C:\\broken.dll");
    WriteFile(broken, "not a module");
    struct Case {
        std::u16string path;
        DWORD status;
    } cases[] = {{u"C:\\missing.dll", 0x80010060u}, {u"C:\\broken.dll", 0x80010047u}};
    for (const auto& c : cases) {
        EXPECT_EQ(app.SetResourceModule(c.path.c_str()), c.status) << host::U8(c.path);
        EXPECT_EQ(AfxGetResourceHandle(), own);
    }
    ASSERT_EQ(app.SetResourceModule(Windows(testsupport::SetupUiModule()).c_str()), 0u);
    EXPECT_NE(app.GetResourceModuleHandle(), nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), app.GetResourceModuleHandle());
    WCHAR text[256] = {};
    EXPECT_GT(LoadStringW(AfxGetResourceHandle(), 2509, text, 256), 0);
    EXPECT_EQ(app.SetResourceModule(nullptr), 0u);
    EXPECT_EQ(app.GetResourceModuleHandle(), nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), own);
}

// The machine fails under the start-up (its state cannot be read or written).
class FailingMachineApp : public CInstallerAppEx {
public:
    // Throwing here makes the machine fail partway through InitInstance.
    DWORD CheckCommonDriverMutex() override { throw host::MachineError("C:\\state.db: disk I/O error"); }
};

// It ends in one message that says so and a failure for the integrating
// installer, not in a crash.
TEST_F(MachineTest, AMachineFailingUnderTheStartUpIsReported) {
    g_LastInstallError = 0;
    RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
    ASSERT_EQ(window.exitCode, 0) << window.err;
    const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
    std::u16string line = u"/S /LOG C:\\startup.log /W " + host::U16(handle);
    FailingMachineApp app;
    ASSERT_EQ(app.SetResourceModule(Windows(testsupport::SetupUiModule()).c_str()), 0u);  // the texts
    app.m_lpCmdLine = line.data();
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(g_LastInstallError, 108u);
    EXPECT_EQ(app.ExitInstance(), 1);
    std::string trace;
    for (char c : ReadFile(M().Linux("C:\\startup.log")))
        if (c != 0) trace += c;  // UTF-16LE read as its ASCII letters
    EXPECT_NE(trace.find("*** ERROR : An unexpected error occurred: C:\\state.db: disk I/O error"), std::string::npos)
        << trace;
    std::vector<std::string> reports;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) reports.push_back(e.text);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("wParam=0 lParam=108"), std::string::npos) << reports[0];
}

}  // namespace startup_test
