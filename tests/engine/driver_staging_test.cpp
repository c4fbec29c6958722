// The staging of the driver files: the disk space check, the three copies per
// environment, the class-driver files, the comparison with the spooler's
// folders, the attribute reset and the spooler preparation.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/app_access.h"
#include "core/status.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "tests/engine/staging_fakes.h"
#include "tools/pegen/pegen.h"

namespace driver_staging_test {

using namespace enginetest;
namespace fs = std::filesystem;

// Bytes per megabyte; the cases give every size as a multiple of it. Because MB is ULONGLONG,
// products such as 4096 * MB + MB are computed in 64 bits, so the last case really holds 4097 MB.
constexpr ULONGLONG MB = 1048576;

// Adds the driver-staging properties on top of the base fixture, whose machine, context, actions
// and recording fakes the tests below use.
class StagingActionsTest : public StagingTest {
protected:
    void SetUp() override {
        StagingTest::SetUp();
        // TEMPPATH is the folder that receives InsDrv.ini from DiskSpaceCheck, and
        // SpoolerPreparation expects it to be handed to StopSpoolerAndServices. INSTALLDIR keeps a
        // trailing backslash, while ThreeCopiesPerEnvironment checks the folder without it.
        context.Set(u"TEMPPATH", u"C:\\Work");
        context.Set(u"INSTALLDIR", u"C:\\Program Files\\Ordal\\Inst\\");
    }
    // Writes the [DiskSpaceCheck] section of InsDrv.ini in the work folder, with CRLF line ends.
    // The cases read the three values as megabytes, for example border 500 against 500 * MB free.
    void DiskSpaceCheck(int border, int margin, int work) {
        testsupport::WriteFile(machine.Linux("C:\\Work\\InsDrv.ini"),
                               "[DiskSpaceCheck]\r\nBorder=" + std::to_string(border) + "\r\nMargin=" +
                                   std::to_string(margin) + "\r\nWorkMargin=" + std::to_string(work) + "\r\n");
    }
};

// The disk space check: whether the free space of the system volume passes
// for the driver set's margins, the drivers' need and the printers to create
// or update; the sums are whole 64-bit sums.
TEST_F(StagingActionsTest, DiskSpaceAgainstTheNeed) {
    // One check. Border, margin and work go into InsDrv.ini, and free is the free byte count the
    // machine reports. Checkbox and select become PRINTERCHECKBOX and INSTALLATION_SELECT, need
    // and freed are the utility's driver sizes, and addins is the add-in files' size. Created and
    // updated are the numbers of new and installed printers added.
    struct Case {
        const char* what;
        int border, margin, work;
        ULONGLONG free;
        const char16_t* checkbox;
        ULONGLONG need, freed, addins;
        int created, updated;
        const char16_t* select;
        bool passes;
    };
    // Worked sums from the cases: margin 10 plus five work margins of 1 needs 15 MB, so 11 MB
    // fails, while selection 2 counts one printer and 11 MB passes. A 100 MB need less 50 MB freed
    // plus margin 10 fits exactly in 60 MB. A 40 MB need plus 20 MB of add-ins plus margin 10 is
    // 70 MB, over 60. A 4097 MB need cut to 32 bits would leave 1 MB and pass at 100 MB, so the
    // failure shows the sum is 64-bit.
    const Case cases[] = {
        {"free space at the border passes at once", 500, 25, 5, 500 * MB, u"1", 4000 * MB, 0, 0, 3, 2, u"0", true},
        {"one byte less goes on to the sum", 500, 25, 5, 500 * MB - 1, u"1", 4000 * MB, 0, 0, 3, 2, u"0", false},
        {"a border over 2000 counts as 2000", 3000, 25, 5, 2000 * MB, u"1", 4000 * MB, 0, 0, 0, 0, u"0", true},
        {"a margin under 10 counts as 10", 500, 5, 0, 10 * MB - 1, u"0", 0, 0, 0, 0, 0, u"0", false},
        {"the margin alone, no updated printer", 500, 10, 0, 10 * MB, u"0", 0, 0, 0, 0, 0, u"0", true},
        {"an updated printer adds its terms", 500, 10, 0, 10 * MB + 102400 + 10240 - 1, u"0", 0, 0, 0, 0, 1, u"0",
         false},
        {"five printers count five work margins", 500, 10, 1, 11 * MB, u"0", 0, 0, 0, 5, 0, u"0", false},
        {"a USB selection counts one printer", 500, 10, 1, 11 * MB, u"0", 0, 0, 0, 5, 0, u"2", true},
        {"the drivers' need without the printer check box", 500, 10, 0, 10 * MB, u"0", 400 * MB, 0, 0, 0, 0, u"0",
         true},
        {"the need less what the removed drivers free", 500, 10, 0, 60 * MB, u"1", 100 * MB, 50 * MB, 0, 0, 0, u"0",
         true},
        {"the add-ins of the running environment", 500, 10, 0, 60 * MB, u"1", 40 * MB, 0, 20 * MB, 0, 0, u"0", false},
        {"a need past 4 GiB does not wrap", 500, 10, 0, 100 * MB, u"1", 4096 * MB + MB, 0, 0, 0, 0, u"0", false},
    };
    // All per-case state is reset, including both printer lists, so printers added by an earlier
    // case do not count again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context.messages.clear();
        g_LastInstallError = 0;
        context.printerList.ClearList(0);
        context.printerList.ClearList(1);
        // New printers P0, P1, ... and installed printers Old0, Old1, ..., all on LPT1:, give the
        // printer counts the sum multiplies.
        for (int i = 0; i < c.created; ++i)
            AddNew(u"Drv", host::FormatW(u"P%d", i).c_str(), u"LPT1:", 0);
        for (int i = 0; i < c.updated; ++i)
            AddInstalled(u"Drv", host::FormatW(u"Old%d", i).c_str(), u"LPT1:", 3);
        DiskSpaceCheck(c.border, c.margin, c.work);
        machine.SetIni("Disk", "FreeBytes", std::to_string(c.free));
        context.Set(u"PRINTERCHECKBOX", c.checkbox);
        context.Set(u"INSTALLATION_SELECT", c.select);
        // Need, freed and the add-in size are fed through the fakes, so only the arithmetic of
        // CheckDiskSpace is under test.
        util->need = c.need;
        util->freed = c.freed;
        context.addins.filesSize = c.addins;
        context.addins.sizeVersions.clear();
        // A failure is reported three ways at once: status 0x8001001E, message 164 and error
        // number 30. A pass leaves all three untouched.
        EXPECT_EQ(actions.CheckDiskSpace(), c.passes ? 0u : 0x8001001Eu);
        EXPECT_EQ(Messages(), c.passes ? std::vector<DWORD>{} : std::vector<DWORD>{164});
        EXPECT_EQ(g_LastInstallError, c.passes ? 0u : 30u);
        // FakeAddins records each version GetAddinFilesSize is asked for, so this checks the
        // add-in size is taken for exactly one version.
        if (c.addins != 0) {
            EXPECT_EQ(context.addins.sizeVersions, std::vector<INT>{5});  // the x64 environment
        }
    }
}

// The three copies on a fixture of two environments (x64 running, x86 as the
// additional driver): two PCL6 printers, a PCL5e printer and an updated PCL6
// printer.
TEST_F(StagingActionsTest, ThreeCopiesPerEnvironment) {
    // Five printers of two drivers: three new ones with last arguments 8, 8 and 0, and two
    // installed ones with 3 and 0. The expected call lists below follow from this mix.
    AddNew(u"Ordal LP 1200 PCL6", u"P6 A", u"LPT1:", 8);
    AddNew(u"Ordal LP 1200 PCL5e", u"P5", u"LPT2:", 8);
    AddNew(u"Ordal LP 1200 PCL6", u"P6 B", u"LPT3:", 0);
    AddInstalled(u"Ordal LP 1200 PCL6", u"Old", u"LPT4:", 3);
    AddInstalled(u"Ordal LP 1200 PCL5e", u"Kept", u"LPT5:", 0);
    // LoadResourceString answers an empty string for ids it lacks, so this text is what makes the
    // single log line checkable.
    context.strings[172] = u"Copying the driver files...";
    // Each recorded copy is the kind and number followed by the driver name, hence the leading
    // space.
    const std::string p6 = " Ordal LP 1200 PCL6", p5 = " Ordal LP 1200 PCL5e";
    // Copy picks one of the three actions. Folders overrides the driver set's folder mask (0 or 1
    // here; -1 would defer to the loaded set), and supportPdl becomes SupportPDL. Calls lists the
    // copies expected before CheckDriverFilesInUse.
    struct Case {
        const char* what;
        std::function<DWORD(CCustomActions&)> copy;
        INT folders;
        const char16_t* supportPdl;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"through the library, every record and bit", [](CCustomActions& a) { return a.CopyDriverFilesPerEnvironment(); },
         0, u"1",
         {"model 2" + p6, "model 4" + p6, "model 2" + p5, "model 4" + p5, "model 4" + p6, "model 4" + p6}},
        {"the variant folders, each bit once", [](CCustomActions& a) { return a.CopyDriverFilesPerEnvironmentB(); }, 0,
         u"1", {"variant 2" + p6, "variant 4" + p6}},
        {"with declared variant folders every record copies",
         [](CCustomActions& a) { return a.CopyDriverFilesPerEnvironmentB(); }, 1, u"1",
         {"variant 2" + p6, "variant 4" + p6, "variant 2" + p5, "variant 4" + p5, "variant 4" + p6, "variant 4" + p6}},
        {"PCL6 and the others each once", [](CCustomActions& a) { return a.CopyDriverFilesPerEnvironmentPcl6(); }, 0,
         u"0", {"variant 2" + p6, "variant 4" + p6, "variant 2" + p5, "variant 4" + p5}},
        {"a PCL set with several PDLs copies as the print UI's",
         [](CCustomActions& a) { return a.CopyDriverFilesPerEnvironmentPcl6(); }, 0, u"1",
         {"variant 2" + p6, "variant 4" + p6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        util->calls.clear();
        context.log.clear();
        library->cacheSaves = 0;
        context.driverSet.folderMask = c.folders;
        context.Set(u"SupportPDL", c.supportPdl);
        // Every variant succeeds, ends with one CheckDriverFilesInUse, saves the library cache
        // exactly once and logs string 172 once.
        EXPECT_EQ(c.copy(actions), 0u);
        std::vector<std::string> expected = c.calls;
        expected.push_back("CheckDriverFilesInUse");
        EXPECT_EQ(util->calls, expected);
        EXPECT_EQ(library->cacheSaves, 1);
        EXPECT_EQ(context.log, std::vector<std::u16string>{u"Copying the driver files..."});
    }
    // The staging leaves INSTALLDIR existing as a folder.
    EXPECT_TRUE(fs::is_directory(machine.Linux("C:\\Program Files\\Ordal\\Inst")));

    // A failed copy ends its record; a staged Windows 4.0 file in use ends the copy.
    util->calls.clear();
    // With PCL6 copies failing, the first PCL6 record ends after its failed model 2 copy, so its
    // model 4 copy is missing, while the other records are still attempted. The in-use status then
    // becomes the action's result.
    util->failingCopies.insert(u"Ordal LP 1200 PCL6");
    util->filesInUse = 0x80010018;
    EXPECT_EQ(actions.CopyDriverFilesPerEnvironment(), 0x80010018u);
    EXPECT_EQ(util->calls, (std::vector<std::string>{"model 2" + p6, "model 2" + p5, "model 4" + p5, "model 4" + p6,
                                                     "model 4" + p6, "CheckDriverFilesInUse"}));

    // A copy that runs out of disk space stops the staging at once with its
    // error 30, through the library and through the variant folders alike.
    util->failingCopies.clear();
    util->filesInUse = 0;
    util->fullDiskCopies.insert(u"Ordal LP 1200 PCL5e");
    // Mask 1 makes the B variant copy every record, so both paths reach the PCL5e record.
    context.driverSet.folderMask = 1;
    // Each path stops right after the first PCL5e copy: no CheckDriverFilesInUse follows and the
    // cache is not saved.
    const std::pair<std::function<DWORD(CCustomActions&)>, std::vector<std::string>> stops[] = {
        {[](CCustomActions& a) { return a.CopyDriverFilesPerEnvironment(); },
         {"model 2" + p6, "model 4" + p6, "model 2" + p5}},
        {[](CCustomActions& a) { return a.CopyDriverFilesPerEnvironmentB(); },
         {"variant 2" + p6, "variant 4" + p6, "variant 2" + p5}},
    };
    for (const auto& [copy, calls] : stops) {
        util->calls.clear();
        library->cacheSaves = 0;
        g_LastInstallError = 0;
        EXPECT_EQ(copy(actions), 0x8001001Eu);
        EXPECT_EQ(g_LastInstallError, 30u);
        EXPECT_EQ(util->calls, calls);
        EXPECT_EQ(library->cacheSaves, 0);
    }
}

// Checks which medium files reach the IEEE1394 staging folder and under what names.
TEST_F(StagingActionsTest, ClassDriverFilesAndTheirNames) {
    // The proxy supplies the source and target folders of the class-driver copy.
    proxy->classSource = u"C:\\Medium\\1394";
    proxy->classTarget = u"C:\\Program Files\\Ordal\\Inst\\IEEE1394\\Win2KVISTA";
    for (const char* name : {"Prn.inf", "OrdalOld.INF", "prn.cat", "setup.EXE", "tool.exe", "readme.txt"})
        testsupport::WriteFile(machine.Linux(std::string("C:\\Medium\\1394\\") + name), name);
    // A compressed file whose name ends in an underscore; it must arrive expanded, as ordres.dll
    // holding the original text.
    testsupport::WriteFile(machine.Linux("C:\\Medium\\1394\\ordres.dl_"), pegen::SzddCompress("resources", 'l'));
    fs::create_directories(machine.Linux("C:\\Program Files\\Ordal\\Inst\\IEEE1394\\Win2KVISTA\\INF"));

    // The generic entry with argument 3 fails with 0x80010001, and the USB copy succeeds without a
    // single proxy call.
    EXPECT_EQ(actions.CopyClassDriverFiles(3), 0x80010001u);
    EXPECT_EQ(actions.CopyUsbClassDriverFiles(), 0u);  // no folders: nothing copied
    EXPECT_TRUE(proxy->calls.empty());
    // The IEEE1394 copy sends .inf and .cat files to INF, with Prn.inf given a prefix and the
    // already prefixed .INF kept as is. It expands ordres.dl_ and copies readme.txt, while both
    // .exe files stay behind.
    EXPECT_EQ(actions.CopyIeee1394ClassDriverFiles(), 0u);

    const fs::path target = machine.Linux("C:\\Program Files\\Ordal\\Inst\\IEEE1394\\Win2KVISTA");
    std::set<std::string> staged;
    // Relative paths come out with '/' separators, as the host file system writes them.
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file()) staged.insert(fs::relative(entry.path(), target).string());
    EXPECT_EQ(staged, (std::set<std::string>{"INF/OrdalPrn.inf", "INF/OrdalOld.INF", "INF/prn.cat", "ordres.dll",
                                             "readme.txt"}));
    EXPECT_EQ(testsupport::ReadFile(target / "ordres.dll"), "resources");
    EXPECT_EQ(testsupport::ReadFile(target / "INF" / "OrdalPrn.inf"), "Prn.inf");
}

// Which staging folders each comparison takes, on an x64 and an x86 system:
// an installed file that states a lower version than the staged one reports
// that the installed driver is older (DRVMDLEXIST), whatever their dates; one
// that states a higher version is left where it is, and the staged files stay
// as the medium has them.
TEST(StagedFileComparison, FolderPairsBySystem) {
    // compared[i] tells whether the comparison looks at staging[i] against spooler[i] on that
    // preset.
    struct Case {
        const char* preset;
        bool additional;
        std::vector<bool> compared;  // Win98Me, WinNT40, Win2KVISTA, IA64, x64
    };
    // Reading the table: the additional comparison skips the running system's own pair (x64 on
    // win7-x64, Win2KVISTA on xp-x86 and win2000), and win2000 never compares the IA64 and x64
    // pairs.
    const Case cases[] = {
        {"win7-x64", false, {true, true, true, true, true}},
        {"win7-x64", true, {true, true, true, true, false}},
        {"xp-x86", false, {true, true, true, true, true}},
        {"xp-x86", true, {true, true, false, true, true}},
        {"win2000", false, {true, true, true, false, false}},
        {"win2000", true, {true, true, false, false, false}},
    };
    const char* staging[] = {"Win98Me", "WinNT40", "Win2KVISTA", "Win2003VISTA_IA64", "Win2003VISTA_x64"};
    // spooler[i] is the folder under the system directory's spool\drivers that pairs with
    // staging[i].
    const char* spooler[] = {"WIN40\\0", "W32X86\\2", "W32X86\\3", "IA64\\3", "x64\\3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + (c.additional ? " additional" : " installed"));
        // Each case gets a fresh machine of its preset and its own context, which is the engine
        // context until it goes out of scope.
        testsupport::TempMachine machine(c.preset);
        FakeContext context;
        AdoptingActions actions;
        // The context hands this dispatcher out through GetCustomActions.
        context.actions = &actions;
        context.Set(u"INSTALLDIR", u"C:\\Program Files\\Ordal\\Inst");
        AppServices services;  // the common utility writes to the application's properties
        services.propertyStore = &context.store;
        services.present = true;
        ScopedAppServices app(services);
        WCHAR system[MAX_PATH] = {};
        // The spooler paths follow the preset's system directory rather than a fixed path.
        GetSystemDirectoryW(system, MAX_PATH);
        const std::string drivers = host::U8(system) + "\\spool\\drivers\\";
        const auto now = fs::file_time_type::clock::now();
        auto staged = [&](int i) {
            return machine.Linux(std::string("C:\\Program Files\\Ordal\\Inst\\") + staging[i] + "\\f" +
                                 std::to_string(i) + ".gpd");
        };
        auto installed = [&](int i) { return machine.Linux(drivers + spooler[i] + "\\f" + std::to_string(i) + ".gpd"); };
        // One pair at a time holds an installed file older than the staged one.
        for (int older = 0; older < 5; ++older) {
            SCOPED_TRACE(staging[older]);
            // All five pairs are rewritten each round, so only pair 'older' has its installed 1.00
            // below the staged 2.00; every other installed file states 3.00.
            for (int i = 0; i < 5; ++i) {
                const bool lower = i == older;
                testsupport::WriteFile(staged(i), "*GPDFileVersion: \"2.00\"\r\n*% staged");
                testsupport::WriteFile(installed(i), lower ? "*GPDFileVersion: \"1.00\"\r\n*% installed"
                                                           : "*GPDFileVersion: \"3.00\"\r\n*% installed");
                // Dated the other way round: the versions decide.
                fs::last_write_time(staged(i), now + std::chrono::hours(lower ? -1 : 1));
                fs::last_write_time(installed(i), now);
            }
            EXPECT_EQ(c.additional ? actions.CompareAdditionalDriverFiles() : actions.CompareInstalledDriverFiles(), 0u);
            // ON is expected exactly when the pair holding the lower installed version is among
            // those compared.
            EXPECT_EQ(engine::GetProp(u"DRVMDLEXIST"), c.compared[older] ? u"ON" : u"OFF");
            // Both texts keep their marker, so no file was copied in either direction.
            for (int i = 0; i < 5; ++i) {
                EXPECT_NE(testsupport::ReadFile(staged(i)).find("staged"), std::string::npos) << staging[i];
                EXPECT_NE(testsupport::ReadFile(installed(i)).find("installed"), std::string::npos) << staging[i];
            }
        }
    }
}

// The x64 pair alone: staged 4.20 over installed 4.10, with the installed file dated an hour
// later. The report is ON and both files keep their bytes.
TEST_F(StagingActionsTest, AnOlderInstalledFileIsReportedAndLeftBehind) {
    AppServices services;  // the common utility writes to the application's properties
    services.propertyStore = &context.store;
    services.present = true;
    ScopedAppServices app(services);
    const fs::path staged = machine.Linux("C:\\Program Files\\Ordal\\Inst\\Win2003VISTA_x64\\ORDP6.GPD");
    const fs::path installed = machine.Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDP6.GPD");
    const std::string newer = "*GPDFileVersion: \"4.20\"\r\n", older = "*GPDFileVersion: \"4.10\"\r\n";
    testsupport::WriteFile(staged, newer);
    testsupport::WriteFile(installed, older);
    fs::last_write_time(installed, fs::last_write_time(staged) + std::chrono::hours(1));  // the versions decide
    EXPECT_EQ(actions.CompareInstalledDriverFiles(), 0u);
    EXPECT_EQ(Value(u"DRVMDLEXIST"), u"ON");
    EXPECT_EQ(testsupport::ReadFile(staged), newer);
    EXPECT_EQ(testsupport::ReadFile(installed), older);
}

TEST_F(StagingActionsTest, StagedFilesEndWithTheArchiveAttributeOnly) {
    // Four files under staging folders, some in subfolders, and one under Elsewhere, which must be
    // left alone.
    const char* files[] = {"Win98Me\\a.drv", "Win98Me\\Color\\b.icm", "Win2KVISTA\\PCL6\\c.dll",
                           "Win2003VISTA_x64\\d.dll", "Elsewhere\\e.dll"};
    for (const char* file : files) {
        const std::u16string path = u"C:\\Program Files\\Ordal\\Inst\\" + host::U16(file);
        testsupport::WriteFile(machine.Linux(host::U8(path)), "x");
        // Each file starts read-only and hidden, so a reset is visible.
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    }
    EXPECT_EQ(actions.ResetStagedFileAttributes(), 0u);
    for (const char* file : files) {
        const std::u16string path = u"C:\\Program Files\\Ordal\\Inst\\" + host::U16(file);
        // rfind with position 0 is a prefix test; only the Elsewhere file is expected to keep
        // read-only and hidden.
        const DWORD expected = std::string(file).rfind("Elsewhere", 0) == 0
                                   ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN
                                   : FILE_ATTRIBUTE_ARCHIVE;
        // The archive bit is masked out of both sides, so only the clearing of the other
        // attributes is judged.
        EXPECT_EQ(GetFileAttributesW(path.c_str()) & ~FILE_ATTRIBUTE_ARCHIVE, expected & ~FILE_ATTRIBUTE_ARCHIVE) << file;
    }
}

TEST_F(StagingActionsTest, SpoolerPreparation) {
    // runMode is the context's run mode and stop is the proxy's answer to StopSpoolerAndServices;
    // then come the expected status, messages and RETCODE.
    struct Case {
        DWORD runMode;
        DWORD stop;
        DWORD status;
        std::vector<DWORD> messages;
        const char16_t* retcode;
    } cases[] = {
        {1, 1, 0, {}, u"1"},
        {0, 1, 0, {}, u"1"},
        {0, 0, 0x8001001F, {41}, u"0"},
        {1, 0, 0, {}, u"0"},
    };
    context.strings[118] = u"Preparing the print spooler...";
    // From the table: a stop answer of 1 sets RETCODE to 1 in either run mode. A 0 answer in run
    // mode 0 fails with 0x8001001F and message 41, while in run mode 1 it returns 0 silently with
    // RETCODE left at 0.
    for (const auto& c : cases) {
        context.messages.clear();
        context.log.clear();
        proxy->calls.clear();
        context.runMode = c.runMode;
        proxy->stopAnswer = c.stop;
        // RETCODE is reset each round, so a 1 can only come from this call.
        context.Set(u"RETCODE", u"0");
        EXPECT_EQ(actions.PrepareSpoolerForCopy(), c.status);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(Value(u"RETCODE"), c.retcode);
        // Exactly one stop call, with the TEMPPATH folder, in every case.
        EXPECT_EQ(proxy->calls, std::vector<std::string>{"StopSpoolerAndServices C:\\Work"});
        // The progress line is checked only for run mode 1.
        if (c.runMode == 1) {
            EXPECT_EQ(context.log, std::vector<std::u16string>{u"Preparing the print spooler..."});
        }
    }
}

}  // namespace driver_staging_test
