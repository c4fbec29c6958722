// General operations: system and screen checks, the message-pump wait, file,
// folder and registry helpers, the process test and the text operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/handles.h"
#include "host/base/memory.h"
#include "host/com/com.h"
#include "host/machine/machine.h"
#include "host/fs/files.h"
#include "host/fs/shell.h"
#include "host/kernel/process.h"
#include "host/ui/ui.h"
#include "host/ui/winuser.h"
#include "printerutil/printer_util_types.h"
#include "tools/pegen/pegen.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace general_ops_test {

using namespace putest;
namespace fs = std::filesystem;

// Fixture with a medium at SOURCEDIR, a work folder at TEMPPATH and INSTALLDIR inside it. The
// helpers take Windows paths and map them to the host file system.
class GeneralOpsTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        Set(u"SOURCEDIR", u"C:\\Medium");
        Set(u"TEMPPATH", u"C:\\Work");
        Set(u"INSTALLDIR", u"C:\\Work\\Inst");
        // Both folders exist from the start so tests can drop files in them. INSTALLDIR is not
        // made, and the first CheckDriverFilesInUse call depends on that.
        fs::create_directories(M().Linux("C:\\Medium"));
        fs::create_directories(M().Linux("C:\\Work"));
    }
    void Write(const std::string& windowsPath, const std::string& bytes) {
        // Parent folders are made first so a file can be written at any depth.
        fs::create_directories(M().Linux(windowsPath).parent_path());
        testsupport::WriteFile(M().Linux(windowsPath), bytes);
    }
    bool Exists(const std::string& windowsPath) { return fs::exists(M().Linux(windowsPath)); }
    // Holds a file open without sharing for the scope of the returned handle.
    HANDLE Hold(const char16_t* path) {
        // Share mode 0 makes every later open of the file fail until the handle is closed; the
        // tests use this to make a file count as locked.
        return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    CPrinterUtilEx util_;
};

// ---- system checks ------------------------------------------------------------------

TEST_F(GeneralOpsTest, SystemPrerequisiteNeedsInstallerOperations) {
    // With installer operations at hand the check passes without a message. Without them it
    // returns 0x8001000F, records 15 as the last error and shows message 17.
    EXPECT_EQ(util_.CheckSystemPrerequisite(), 0u);
    EXPECT_TRUE(Site().messages.empty());
    Site().hasInstallerOps = FALSE;
    EXPECT_EQ(util_.CheckSystemPrerequisite(), 0x8001000Fu);
    EXPECT_EQ(g_LastInstallError, 15u);
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 17u);
}

// The limit includes its bounds in each dimension: 640x480 passes, and one pixel less in either
// fails with 0x80010010, error 16 and message 22.
TEST_F(GeneralOpsTest, ScreenOfAtLeast640By480Passes) {
    struct Case {
        const char* width;
        const char* height;
        bool passes;
    };
    const Case cases[] = {
        {"640", "480", true}, {"639", "480", false}, {"640", "479", false}, {"1920", "1080", true}, {"0", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + "x" + c.height);
        M().SetIni("Screen", "Width", c.width);
        M().SetIni("Screen", "Height", c.height);
        // Messages and the last error are reset per row so each row's counts stand alone.
        Site().messages.clear();
        g_LastInstallError = 0;
        EXPECT_EQ(util_.CheckScreenResolution(), c.passes ? 0u : 0x80010010u);
        EXPECT_EQ(g_LastInstallError, c.passes ? 0u : 16u);
        EXPECT_EQ(Site().messages.size(), c.passes ? 0u : 1u);
        if (!c.passes) {
            EXPECT_EQ(Site().messages[0].id, 22u);
        }
    }
}

// Each preset machine's screen passes with runMode 1 and shows no message, and GetOsVersionInfo
// returns 1 on each.
TEST(GeneralOpsPresets, EveryPresetScreenPassesAlsoInSilentMode) {
    for (const char* preset :
         {"win2000", "xp-x86", "xp-x64", "2003r2-x64", "vista-x86", "vista-ia64", "win7-x64", "2008r2-core"}) {
        SCOPED_TRACE(preset);
        testsupport::TempMachine machine(preset);
        CStandalonePrinterUtilSite site;
        site.runMode = 1;
        ScopedPrinterUtilSite scope(site);
        CPrinterUtilEx util;
        EXPECT_EQ(util.CheckScreenResolution(), 0u);
        EXPECT_TRUE(site.messages.empty());
        EXPECT_EQ(util.GetOsVersionInfo(), 1);
    }
}

// ---- the message-pump wait ----------------------------------------------------------

std::vector<WPARAM> g_dispatched;
// Records the wParam of every message at or above WM_USER that reaches the window, so the test
// sees which posted messages the wait dispatched.
LRESULT RecordingProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg >= WM_USER) g_dispatched.push_back(wParam);
    return 0;
}

TEST_F(GeneralOpsTest, WaitDispatchesMessagesButDropsDialogKeys) {
    HWND window = CreateWindowExW(0, u"Static", u"wait", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // -4 is the GWLP_WNDPROC index, so the call below replaces the static control's procedure with
    // RecordingProc.
    constexpr int kWindowProcedure = -4;
    SetWindowLongPtrW(window, kWindowProcedure, reinterpret_cast<LONG_PTR>(&RecordingProc));
    g_dispatched.clear();
    // Four WM_USER+1 messages carry 7, VK_ESCAPE, VK_RETURN and 9 as wParam. Only 7 and 9 arrive,
    // so the wait drops the Escape and Return ones even though they are not key messages.
    for (WPARAM key : {WPARAM{7}, WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}, WPARAM{9}}) {
        PostMessageW(window, WM_USER + 1, key, 0);
    }
    EXPECT_EQ(util_.WaitWithMessagePump(50), 0u);
    EXPECT_EQ(g_dispatched, (std::vector<WPARAM>{7, 9}));
    EXPECT_EQ(util_.WaitWithMessagePump(0), 0u);  // returns at the first empty queue
    DestroyWindow(window);
}

// ---- files and folders ----------------------------------------------------------------

TEST_F(GeneralOpsTest, DriverFilesInUseAreFoundInTheWindows40Folder) {
    EXPECT_EQ(util_.CheckDriverFilesInUse(), 0u);  // no folder
    // The files checked live in INSTALLDIR's Win98Me folder; a subfolder there does not count as a
    // file in use.
    Write("C:\\Work\\Inst\\Win98Me\\a.drv", "a");
    Write("C:\\Work\\Inst\\Win98Me\\b.drv", "b");
    fs::create_directories(M().Linux("C:\\Work\\Inst\\Win98Me\\sub"));
    EXPECT_EQ(util_.CheckDriverFilesInUse(), 0u);
    EXPECT_TRUE(Site().messages.empty());

    HANDLE held = Hold(u"C:\\Work\\Inst\\Win98Me\\b.drv");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // One held file is enough for 0x80010018, error 24 and message 45; closing it makes the check
    // pass again.
    EXPECT_EQ(util_.CheckDriverFilesInUse(), 0x80010018u);
    EXPECT_EQ(g_LastInstallError, 24u);
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 45u);
    CloseHandle(held);
    EXPECT_EQ(util_.CheckDriverFilesInUse(), 0u);
}

TEST_F(GeneralOpsTest, CopyFromSourceIntoTheWorkFolder) {
    Write("C:\\Medium\\setup.bmp", "picture");
    // The source is made read-only so the attribute check below shows that the copy drops it,
    // leaving only FILE_ATTRIBUTE_ARCHIVE.
    fs::permissions(M().Linux("C:\\Medium\\setup.bmp"), fs::perms::owner_write, fs::perm_options::remove);
    WCHAR out[MAX_PATH] = {};
    // The copy lands in TEMPPATH under the same name, and out receives that full path.
    EXPECT_EQ(util_.CopyFromSource(u"setup.bmp", out, FALSE), 0u);
    EXPECT_EQ(Text(out), u"C:\\Work\\setup.bmp");
    EXPECT_EQ(testsupport::ReadFile(M().Linux("C:\\Work\\setup.bmp")), "picture");
    EXPECT_EQ(GetFileAttributesW(u"C:\\Work\\setup.bmp"), FILE_ATTRIBUTE_ARCHIVE);

    // A missing source gives 0x80010026, error 38 and message 25, with the file name as its only
    // argument.
    EXPECT_EQ(util_.CopyFromSource(u"missing.bmp", out, FALSE), 0x80010026u);
    EXPECT_EQ(g_LastInstallError, 38u);
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 25u);
    EXPECT_EQ(Site().messages[0].args, std::vector<std::u16string>{u"missing.bmp"});

    // The quiet failure still adds a log line, hence the two identical lines compared below.
    EXPECT_EQ(util_.CopyFromSource(u"missing.bmp", out, TRUE), 0x80010026u);
    EXPECT_EQ(Site().messages.size(), 1u);  // quiet: no second message
    // Each failed copy says why in the trace log.
    EXPECT_EQ(Site().log, std::vector<std::u16string>(2, u"*** ERROR : missing.bmp could not be copied to C:\\Work\\: "
                                                         u"The system cannot find the file specified."));

    // A full disk is said as such: message 164 and error 30.
    M().SetIni("Disk", "FillsAfterBytes", "3");
    // The log is cleared so only the disk-full line is compared. The seven-byte picture is more
    // than the 3 set as FillsAfterBytes.
    Site().log.clear();
    EXPECT_EQ(util_.CopyFromSource(u"setup.bmp", out, FALSE), 0x8001001Eu);
    EXPECT_EQ(g_LastInstallError, 30u);
    EXPECT_EQ(Site().messages.back().id, 164u);
    EXPECT_EQ(Site().log, std::vector<std::u16string>{u"*** ERROR : setup.bmp could not be copied to C:\\Work\\: "
                                                      u"There is not enough space on the disk."});
}

// FileExists is false for the held file as well as for a missing file and a folder. Both lock
// tests agree, true only for the held one, and a null path counts as not locked.
TEST_F(GeneralOpsTest, FileExistsAndFileLocked) {
    Write("C:\\Work\\free.txt", "x");
    Write("C:\\Work\\held.txt", "x");
    HANDLE held = Hold(u"C:\\Work\\held.txt");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    struct Case {
        const char16_t* path;
        bool exists;
        bool locked;
    };
    const Case cases[] = {
        {u"C:\\Work\\free.txt", true, false},
        {u"C:\\Work\\held.txt", false, true},
        {u"C:\\Work\\missing.txt", false, false},
        {u"C:\\Work", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.path));
        EXPECT_EQ(util_.FileExists(CString(c.path)) != 0, c.exists);
        EXPECT_EQ(util_.IsFileLocked(c.path) != 0, c.locked);
        EXPECT_EQ(util_.IsFileLockedAgain(c.path) != 0, c.locked);
    }
    EXPECT_FALSE(util_.IsFileLocked(nullptr));
    CloseHandle(held);
}

TEST_F(GeneralOpsTest, DeleteTempFolderRemovesTheWholeTree) {
    Write("C:\\Work\\a.txt", "a");
    Write("C:\\Work\\Sub\\Deeper\\b.txt", "b");
    // DeleteTempFolder removes TEMPPATH with all nested files and folders, leaves the medium, and
    // returns 1. With TEMPPATH empty it returns 0.
    EXPECT_EQ(util_.DeleteTempFolder(), 1u);
    EXPECT_FALSE(Exists("C:\\Work"));
    EXPECT_TRUE(Exists("C:\\Medium"));
    Set(u"TEMPPATH", u"");
    EXPECT_EQ(util_.DeleteTempFolder(), 0u);
}

TEST_F(GeneralOpsTest, FolderSizeOfTheFirstModelTimesTheModelCount) {
    CStringArray none;
    EXPECT_EQ(util_.GetFolderSize(u"C:\\Color\\", none), 0u);

    // The folder name comes from the first model: its text after the backslash, with '-', ' ', '('
    // and ')' each turned into '_', so "AB-12 (x)" becomes AB_12__x_.
    Write("C:\\Color\\AB_12__x_\\a.icc", std::string(100, 'a'));
    Write("C:\\Color\\AB_12__x_\\b.icc", std::string(23, 'b'));
    fs::create_directories(M().Linux("C:\\Color\\AB_12__x_\\sub"));
    CStringArray models;
    models.Add(u"Ordal\\AB-12 (x)");
    // The two files give 100 + 23 = 123 bytes; the empty subfolder adds nothing.
    EXPECT_EQ(util_.GetFolderSize(u"C:\\Color\\", models), 123u);
    models.Add(u"Other");
    models.Add(u"Third");
    // Only the first model's folder is measured, then multiplied by the model count. Three models
    // give 3 x 123 = 369, although Other and Third have no folders.
    EXPECT_EQ(util_.GetFolderSize(u"C:\\Color\\", models), 369u);

    CStringArray missing;
    missing.Add(u"Nothing");
    // A first model without a folder gives 0.
    EXPECT_EQ(util_.GetFolderSize(u"C:\\Color\\", missing), 0u);
}

// The relative path is rewritten in place, and each ".." step drops one folder of the base. C:\A\B
// with ..\..\X\y.inf gives C:\X\y.inf, and a trailing backslash on the base makes no difference.
// On the UNC base, "..\" drops only MISC, keeping server and share.
TEST_F(GeneralOpsTest, CombineRelativePathResolvesParentSteps) {
    struct Case {
        const char16_t* base;
        const char16_t* relative;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"C:\\A\\B", u"..\\..\\X\\y.inf", u"C:\\X\\y.inf"},
        {u"C:\\A\\B\\", u"..\\y.inf", u"C:\\A\\y.inf"},
        {u"C:\\A\\B", u"X\\y.inf", u"C:\\A\\B\\X\\y.inf"},
        {u"C:\\A\\B\\", u"y.inf", u"C:\\A\\B\\y.inf"},
        {u"\\\\server\\share\\MISC", u"..\\Drivers\\a.inf", u"\\\\server\\share\\Drivers\\a.inf"},
    };
    for (const auto& c : cases) {
        WCHAR relative[MAX_PATH] = {};
        // Copying at most MAX_PATH - 1 characters leaves the last element zero, so the buffer
        // stays terminated.
        std::u16string(c.relative).copy(relative, MAX_PATH - 1);
        EXPECT_EQ(util_.CombineRelativePath(c.base, relative), 0u);
        EXPECT_EQ(Text(relative), c.expected) << host::U8(c.relative);
    }
}

TEST_F(GeneralOpsTest, CombineRelativePathWithAResourceNumberWritesNothing) {
    // With a resource number instead of a text the call returns 0, even though string 300 holds a
    // relative path.
    Site().strings = {{300, u"..\\x.inf"}};
    EXPECT_EQ(util_.CombineRelativePath(u"C:\\A\\B", MAKEINTRESOURCEW(300)), 0u);
}

TEST_F(GeneralOpsTest, PrepareMediaFileBringsPicturesAndAnimations) {
    // The keys name files relative to the medium at SOURCEDIR, while this ini itself sits in
    // TEMPPATH.
    Write("C:\\Work\\InsDrv.ini",
          "[Installer Info]\nBitmap=MISC\\logo.bm_\nAnimation=MISC\\run.AV_\nText=MISC\\read.txt\n"
          "Missing=MISC\\none.bmp\n");
    Write("C:\\Medium\\MISC\\logo.bm_", "BM");
    Write("C:\\Medium\\MISC\\run.AV_", "RIFF");
    Write("C:\\Medium\\MISC\\read.txt", "text");
    struct Case {
        const char16_t* key;
        INT kind;
        const char16_t* target;
    };
    // Worked rows: Bitmap gives kind 1 and Animation gives kind 0, each copied into TEMPPATH as
    // logo.bmp and run.avi. The Text key, a missing source and an unknown key all give -1 and
    // empty out.
    const Case cases[] = {
        {u"Bitmap", 1, u"C:\\Work\\logo.bmp"},
        {u"Animation", 0, u"C:\\Work\\run.avi"},
        {u"Text", -1, u""},
        {u"Missing", -1, u""},
        {u"Unknown", -1, u""},
    };
    for (const auto& c : cases) {
        // Starting from "old" shows that every call sets out, to the empty string when it fails.
        CString out(u"old");
        EXPECT_EQ(util_.PrepareMediaFile(c.key, out), c.kind) << host::U8(c.key);
        EXPECT_EQ(out.Str(), c.target);
    }
    EXPECT_EQ(testsupport::ReadFile(M().Linux("C:\\Work\\logo.bmp")), "BM");
    // The Text entry's file was not copied even though it exists on the medium.
    EXPECT_FALSE(Exists("C:\\Work\\read.txt"));
    CString again;
    EXPECT_EQ(util_.PrepareMediaFile(u"Bitmap", again), -1);  // the target exists
}

TEST_F(GeneralOpsTest, PrepareMediaFileExpandsACompressedPicture) {
    Write("C:\\Work\\InsDrv.ini", "[Installer Info]\nBitmap=MISC\\logo.bm_\n");
    // The medium file is SZDD-compressed, and an older logo.bmp already sits in TEMPPATH. Unlike
    // the plain copy above, the expansion replaces it.
    Write("C:\\Medium\\MISC\\logo.bm_", pegen::SzddCompress("BM picture", 'p'));
    Write("C:\\Work\\logo.bmp", "old");
    CString out;
    EXPECT_EQ(util_.PrepareMediaFile(u"Bitmap", out), 1);  // an expansion overwrites
    EXPECT_EQ(out.Str(), u"C:\\Work\\logo.bmp");
    EXPECT_EQ(testsupport::ReadFile(M().Linux("C:\\Work\\logo.bmp")), "BM picture");
}

TEST_F(GeneralOpsTest, SpecialFolderPathIsTheCallersToFree) {
    // The returned path is allocated by the shell's allocator, and the caller frees it through the
    // IMalloc from SHGetMalloc. The id 0x7F gives null.
    LPWSTR path = util_.GetSpecialFolder(CSIDL_PROGRAMS);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(Text(path).find(u"Programs"), std::u16string::npos);
    LPMALLOC allocator = nullptr;
    ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
    EXPECT_EQ(allocator->DidAlloc(path), 1);
    allocator->Free(path);
    EXPECT_EQ(util_.GetSpecialFolder(0x7F), nullptr);
}

TEST_F(GeneralOpsTest, ShortcutThroughTheShellsLinkObject) {
    // The host stores the link as text, so the expected file shows every field given to the shell
    // link, with the icon taken from the target at index 0.
    ASSERT_EQ(util_.CreateShortcut(u"C:\\Work\\Tool.lnk", u"C:\\Work\\Tool.exe", u"C:\\Work", u"The tool", u"/S"), 1);
    EXPECT_EQ(testsupport::ReadFile(M().Linux("C:\\Work\\Tool.lnk")),
              "[Shortcut]\r\nTarget=C:\\Work\\Tool.exe\r\nArguments=/S\r\nWorkingDirectory=C:\\Work\r\n"
              "Description=The tool\r\nIconLocation=C:\\Work\\Tool.exe\r\nIconIndex=0\r\n");
    // A link that cannot be written, and a thread whose COM cannot be the shell's.
    EXPECT_EQ(util_.CreateShortcut(u"C:\\Missing\\Tool.lnk", u"C:\\Work\\Tool.exe", u"C:\\Work", u"", u""), 0);
    // With the thread already in the multithreaded apartment, creation returns 0 and writes no
    // file. CoUninitialize below balances this call.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(util_.CreateShortcut(u"C:\\Work\\Other.lnk", u"C:\\Work\\Tool.exe", u"C:\\Work", u"", u""), 0);
    CoUninitialize();
    EXPECT_FALSE(Exists("C:\\Work\\Other.lnk"));
}

// The shell's browser over the network: a printer that does not open is
// refused with message 182 and the browser comes again; Cancel gives 2.
TEST_F(GeneralOpsTest, NetworkPrinterFromTheShellsBrowser) {
    // A server with two printer shares is set up, and opening Laser2 is made to fail with code
    // 1707 so the first choice gets refused.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"net", "server", "add", "PRNSRV"},
             {"net", "share", "add", "PRNSRV", "Laser1", "--printer"},
             {"net", "share", "add", "PRNSRV", "Laser2", "--printer"},
             {"spooler", "inject", "open", "\\\\PRNSRV\\Laser2", "1707"}})
        ASSERT_EQ(testsupport::MachineTool(args).exitCode, 0) << args[1];
    Site().strings = {{10, u"Choose the printer"}};
    std::vector<std::string> errors;
    // Failures of the UI script are collected here instead of stopping the test, and must be none
    // at the end.
    host::ui::SetFailureHandler([&](const std::string& e) { errors.push_back(e); });
    const std::string toTheServer = R"(dialog "Browse For Folder"
expand 14145 "Microsoft Windows Network"
expand 14145 "WORKGROUP"
expand 14145 "\\\\PRNSRV"
)";
    // The script browses to the server twice: first to Laser2, which is refused with message 182,
    // then to Laser1, which is taken. The doubled backslashes pass through C++ escaping and then
    // the script's own quoting.
    host::ui::UseScript(toTheServer + "select 14145 \"\\\\\\\\PRNSRV\\\\Laser2\"\nclick IDOK\n" + toTheServer +
                        "select 14145 \"\\\\\\\\PRNSRV\\\\Laser1\"\nclick IDOK\n");
    WCHAR chosen[MAX_PATH] = {};
    EXPECT_EQ(util_.BrowseForNetworkPrinter(chosen), 1);
    EXPECT_EQ(Text(chosen), u"\\\\PRNSRV\\Laser1");
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 182u);
    bool titled = false;
    // The journal is searched for string 10 to show it reached the browser as its title.
    for (const auto& e : host::ReadJournal()) titled = titled || e.text.find("\"Choose the printer\"") != std::string::npos;
    EXPECT_TRUE(titled);

    host::ui::UseScript("dialog \"Browse For Folder\"\nclick IDCANCEL\n");
    EXPECT_EQ(util_.BrowseForNetworkPrinter(chosen), 2);
    // A null buffer also yields 2.
    EXPECT_EQ(util_.BrowseForNetworkPrinter(nullptr), 2);
    EXPECT_TRUE(errors.empty()) << errors.front();
    host::ui::SetFailureHandler({});
    host::ui::ResetScript();
}

// ---- processes ----------------------------------------------------------------------

TEST_F(GeneralOpsTest, ProcessTestComparesTheModuleNameExactly) {
    // IsProcessRunning matches the module name with case: the lower-case spelling and another name
    // give 0. Under the "98" facts it answers 0 even for the running process.
    host::AddSimulatedProcess(u"OrdalMonitor.exe");
    EXPECT_EQ(util_.IsProcessRunning(u"OrdalMonitor.exe"), 1);
    EXPECT_EQ(util_.IsProcessRunning(u"ordalmonitor.exe"), 0);
    EXPECT_EQ(util_.IsProcessRunning(u"Other.exe"), 0);
    Site().facts = Facts("98");
    EXPECT_EQ(util_.IsProcessRunning(u"OrdalMonitor.exe"), 0);
}

// ---- texts --------------------------------------------------------------------------

TEST_F(GeneralOpsTest, UiLevelPrefix) {
    // Only UILevel 2 puts string 141 and a space before the text. 5, empty and 3 leave the text as
    // it is, and the call returns 0 in each case.
    Site().strings = {{141, u"[Basic]"}};
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"2", u"[Basic] Setup"}, {u"5", u"Setup"}, {u"", u"Setup"}, {u"3", u"Setup"}};
    for (const auto& [level, expected] : cases) {
        Set(u"UILevel", level);
        CString text(u"Setup");
        EXPECT_EQ(util_.AddUiLevelPrefix(text), 0u);
        EXPECT_EQ(text.Str(), expected);
    }
}

TEST_F(GeneralOpsTest, InnerComma) {
    // A comma counts only with text on both sides, so "a,b," passes by its first comma, while a
    // lone leading or trailing comma fails. A resource number is resolved first: string 500 has an
    // inner comma, 501 only a trailing one.
    Site().strings = {{500, u"LPT1:,LPT2:"}, {501, u"LPT1:,"}};
    const std::pair<const char16_t*, bool> cases[] = {
        {u"a,b", true},  {u"a,b,", true}, {u",b", false}, {u"a,", false},
        {u",", false},   {u"ab", false},  {u"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(util_.HasInnerComma(text) != 0, expected) << host::U8(text);
    EXPECT_FALSE(util_.HasInnerComma(nullptr));
    EXPECT_TRUE(util_.HasInnerComma(MAKEINTRESOURCEW(500)));
    EXPECT_FALSE(util_.HasInnerComma(MAKEINTRESOURCEW(501)));
}

// Share names in use and the edit list come from a table here.
class ShareNameUtil : public CPrinterUtilEx {
public:
    // Names the stub reports as already used as share names.
    std::vector<std::u16string> inUse;
    // Entries returned as the share-name edit list.
    std::vector<std::u16string> edits;
    // Starts at -99 so the check below shows which index the call passed.
    INT leftOut = -99;
    INT ReadShareNameEditList(CStringArray& out) override {
        for (const auto& e : edits) out.Add(e.c_str());
        return static_cast<INT>(edits.size());
    }
    // Records the index it is told to leave out and returns one record per name in inUse. Each
    // name is copied into the fixed Name field, with at most 519 characters.
    INT CollectNamesInUse(INT leaveOut, std::vector<NameInUseRecord>& out) override {
        leftOut = leaveOut;
        for (const auto& name : inUse) {
            NameInUseRecord record = {};
            name.copy(record.Name, 519);
            out.push_back(record);
        }
        return static_cast<INT>(out.size());
    }
    // Returns 0 when a record has the name and 1 when none has; MakeUniqueShareName is tested
    // against this convention here.
    INT FindRecordByName(LPCWSTR name, const std::vector<NameInUseRecord>& names, INT*) override {
        for (const auto& record : names) {
            if (std::u16string_view(record.Name) == name) return 0;
        }
        return 1;
    }
};

TEST_F(GeneralOpsTest, ShareNameFromAPrinterName) {
    Site().strings = {{1120, u"PrinterShare"}};
    Set(u"PortSelectCount", u"3");
    struct Case {
        const char16_t* printer;
        std::vector<std::u16string> edits;
        std::vector<std::u16string> inUse;
        const char16_t* expected;
    };
    // Worked rows: spaces are dropped and the rest is cut to eight characters, so "Office Printer
    // 5" gives OfficePr. A taken name gets .2, then .3. A name left empty falls back to string
    // 1120, cut to PrinterS. Edit-list text is removed, and if that empties the name, the name is
    // made again without the list. Commas and backslashes are dropped, and everything from a '/'
    // on is cut.
    const Case cases[] = {
        {u"Office Printer 5", {}, {}, u"OfficePr"},
        {u"Office Printer 5", {}, {u"OfficePr"}, u"OfficePr.2"},
        {u"Office Printer 5", {}, {u"OfficePr", u"OfficePr.2"}, u"OfficePr.3"},
        {u"   ", {}, {}, u"PrinterS"},
        {u"Ordal PS A4", {u"Ordal "}, {}, u"PSA4"},
        {u"Ordal", {u"Ordal"}, {}, u"Ordal"},  // emptied by the edit list: again without it
        {u"a,b\\c", {}, {}, u"abc"},
        {u"ab/cd", {}, {}, u"ab"},
        {u"/cd", {}, {}, u"PrinterS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.printer));
        ShareNameUtil util;
        util.edits = c.edits;
        util.inUse = c.inUse;
        WCHAR text[MAX_PATH] = {};
        std::u16string(c.printer).copy(text, MAX_PATH - 1);
        util.MakeUniqueShareName(text);
        EXPECT_EQ(Text(text), c.expected);
        // With PortSelectCount 3, each call tells the name collection to leave out index 2.
        EXPECT_EQ(util.leftOut, 2);
    }
}

}  // namespace general_ops_test
