// The common utility's file, folder and version operations over a fresh
// machine: walks, copies, moves, deletions, version resources of generated PE
// files and the expansion of compressed files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/message_service.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/handles.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"
#include "host/ui/afxwin.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace common_util_files_test {

using namespace testsupport;
namespace fs = std::filesystem;

// Each test runs over the fresh machine that MachineTest sets up. Windows paths written here reach
// host files through M().Linux.
class FilesTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Several tests check g_LastInstallError for an exact value, so each test starts it at 0.
        g_LastInstallError = 0;
    }
    fs::path L(const std::string& windowsPath) { return M().Linux(windowsPath); }
    void Put(const std::string& windowsPath, const std::string& bytes = "data") { WriteFile(L(windowsPath), bytes); }
    bool Exists(const std::string& windowsPath) { return fs::exists(L(windowsPath)); }
    // A PE file whose version resource holds FileVersion and ProductVersion.
    void PutPe(const std::string& windowsPath, const std::string& fileVersion, bool translation = true,
               std::uint16_t language = 0x0409) {
        pegen::VersionInfo info;
        pegen::ParseVersion(fileVersion, info.fileVersion);  // the fixed part states it too, as a real file's does
        info.strings = {{"FileVersion", fileVersion}, {"ProductVersion", "9.8"}};
        // Without a translation the resource names no table for readers to look in. language sets
        // the table the strings are stored under, and the german.dll case changes it.
        info.translation = translation;
        info.language = language;
        Put(windowsPath, pegen::MakePe(info));
    }
    void PutPeWithoutVersion(const std::string& windowsPath) { Put(windowsPath, pegen::MakePe(std::nullopt)); }
    // Only the high half of the write time is set, to a fixed base plus high, so a larger high is
    // a later time: 300 is newer than 200.
    void SetWriteTime(const std::string& windowsPath, DWORD high) {
        HANDLE h = CreateFileW(host::U16(windowsPath).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FILETIME t{0, 0x01D60000u + high};  // in 2020, plus a step
        EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
        CloseHandle(h);
    }
    // Collects a listing into a set, so the checks ignore the order in which files were found.
    static std::set<std::u16string> Set(const CStringArray& list) {
        std::set<std::u16string> out;
        for (INT_PTR i = 0; i < list.GetSize(); ++i) out.insert(list[i].Str());
        return out;
    }
    CCommonUtilEx util;
};

// Only recursive 1 descends into sub and sub\deeper; 0 and 2 both stay in the folder itself. The
// extension match ignores case, since a.INF is found for "inf".
TEST_F(FilesTest, ListingsDescendOnlyForFlagOne) {
    Put("C:\\w\\a.INF");
    Put("C:\\w\\b.dll");
    Put("C:\\w\\sub\\c.inf");
    Put("C:\\w\\sub\\deeper\\d.inf");
    struct Case {
        DWORD recursive;
        std::set<std::u16string> all, infs;
    } cases[] = {
        {1,
         {u"C:\\w\\a.INF", u"C:\\w\\b.dll", u"C:\\w\\sub\\c.inf", u"C:\\w\\sub\\deeper\\d.inf"},
         {u"C:\\w\\a.INF", u"C:\\w\\sub\\c.inf", u"C:\\w\\sub\\deeper\\d.inf"}},
        {0, {u"C:\\w\\a.INF", u"C:\\w\\b.dll"}, {u"C:\\w\\a.INF"}},
        {2, {u"C:\\w\\a.INF", u"C:\\w\\b.dll"}, {u"C:\\w\\a.INF"}},
    };
    for (const auto& c : cases) {
        // Each case runs with and without a trailing backslash, and both must give the same
        // listings.
        for (const char16_t* folder : {u"C:\\w", u"C:\\w\\"}) {
            CStringArray all, infs;
            EXPECT_EQ(util.ListFiles(folder, all, c.recursive), 0u);
            EXPECT_EQ(util.FindFilesByExtension(folder, u"inf", infs, c.recursive), 0u);
            EXPECT_EQ(Set(all), c.all) << c.recursive;
            EXPECT_EQ(Set(infs), c.infs) << c.recursive;
        }
    }
    CStringArray none;
    // A missing folder leaves the list empty.
    util.ListFiles(u"C:\\missing", none, 1);
    EXPECT_EQ(none.GetSize(), 0);
    // FileExistsInFolder answers 1 when some file matches the pattern and 0 when none does, with
    // or without the trailing backslash.
    EXPECT_EQ(util.FileExistsInFolder(u"C:\\w", u"*.dll"), 1u);
    EXPECT_EQ(util.FileExistsInFolder(u"C:\\w\\", u"*.cat"), 0u);
}

TEST_F(FilesTest, GetPathPart) {
    struct Case {
        DWORD part;
        DWORD status;
        const char16_t* out;
    } cases[] = {
        {1, 0, u"C:\\drv\\x64\\"}, {2, 0, u"OrdC300.dll"}, {3, 0, u"C:"}, {4, 0, u".dll"},
        {0, 0x80010001, u"keep"},  {5, 0x80010001, u"keep"},
    };
    // Parts 1 to 4 give the folder with its final backslash, the file name, the drive, and the
    // extension with its dot. Parts 0 and 5 answer 0x80010001 and leave the buffer as it was.
    for (const auto& c : cases) {
        WCHAR out[MAX_PATH] = u"keep";
        EXPECT_EQ(util.GetPathPart(u"C:\\drv\\x64\\OrdC300.dll", out, c.part), c.status) << c.part;
        EXPECT_EQ(std::u16string(out), std::u16string(c.out)) << c.part;
    }
    WCHAR small[6] = {};
    // The fourth argument is the buffer size in characters. Six hold five characters and the
    // terminator, so the file name is cut to its first five characters and the call still answers
    // 0.
    EXPECT_EQ(util.GetPathPart(u"C:\\drv\\x64\\OrdC300.dll", small, 2, 6), 0u);
    EXPECT_EQ(std::u16string(small), u"OrdC3");
}

TEST_F(FilesTest, CompareVersionText) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int result;
    } cases[] = {
        {u"2.10", u"2.9", 1},      {u"2.9", u"2.10", -1},     {u"1.2", u"1.2.0.1", 0},
        {u"1.2.9", u"1.2", 0},     {u"", u"5.0", 0},          {u"3.0.0.0", u"3.0.0.0", 0},
        {u"6.0.5600.16384", u"6.0.6000.1", -1},               {u" 7.1", u"6.9", 1},
        {u"1.x", u"1.0", 0},       {u"-1.0", u"0.0", -1},
    };
    // Components compare as numbers, so 2.10 beats 2.9, and only as many as both texts have: 1.2
    // equals 1.2.0.1. An empty text equals anything, a leading blank is skipped, 1.x equals 1.0,
    // and -1.0 ranks below 0.0.
    for (const auto& c : cases)
        EXPECT_EQ(util.CompareVersionText(c.a, c.b), c.result) << host::U8(c.a) << " vs " << host::U8(c.b);
}

TEST_F(FilesTest, VersionResourcesOfGeneratedFiles) {
    PutPe("C:\\v\\new.dll", "3.10.0.0");
    PutPe("C:\\v\\plain.dll", "2.0.0.1", /*translation=*/false);
    PutPe("C:\\v\\german.dll", "4.0.0.0", /*translation=*/false, 0x0407);
    // There are five kinds of file: versioned with a translation, versioned without one, versioned
    // in another string table, an image without a version resource, and a file that is no image.
    PutPeWithoutVersion("C:\\v\\none.dll");
    Put("C:\\v\\text.dll", "not an image");

    struct Case {
        const char16_t* file;
        DWORD kind;
        DWORD found;
        const char16_t* version;
    } cases[] = {
        {u"C:\\v\\new.dll", 1, 1, u"3.10.0.0"},
        {u"C:\\v\\new.dll", 2, 1, u"9.8"},         // the other version value
        {u"C:\\v\\plain.dll", 1, 1, u"2.0.0.1"},   // no translation: the default string table
        {u"C:\\v\\german.dll", 1, 1, u"keep"},     // no translation and another table: no value
        {u"C:\\v\\none.dll", 1, 0, u"keep"},
        {u"C:\\v\\text.dll", 1, 0, u"keep"},
        {u"C:\\v\\missing.dll", 1, 0, u"keep"},
    };
    // Kind 1 reads FileVersion and kind 2 ProductVersion. found is 1 only when a value was read;
    // otherwise out keeps "keep". A resource whose string table cannot be found still counts as
    // found but leaves out untouched.
    for (const auto& c : cases) {
        WCHAR out[MAX_PATH] = u"keep";
        EXPECT_EQ(util.GetFileVersion(c.file, out, c.kind), c.found) << host::U8(c.file);
        EXPECT_EQ(std::u16string(out), std::u16string(c.version)) << host::U8(c.file);
    }

    struct Compare {
        const char16_t* file;
        const char16_t* version;
        int result;
    } compares[] = {
        {u"C:\\v\\new.dll", u"3.9", 1},
        {u"C:\\v\\new.dll", u"3.10", 0},
        {u"C:\\v\\new.dll", u"3.11.0.0", -1},
        {u"C:\\v\\none.dll", u"1.0", -1},    // no version resource
        {u"C:\\v\\german.dll", u"9.0", 0},   // a resource without the value
    };
    for (const auto& c : compares) EXPECT_EQ(util.CompareFileVersion(c.file, c.version, 1), c.result);

    struct Text {
        const char16_t* file;
        DWORD digits;
        BOOL found;
        const char16_t* text;
    } texts[] = {
        {u"C:\\v\\new.dll", 0, TRUE, u"3.10.0.0"},
        {u"C:\\v\\new.dll", 3, TRUE, u"3.10"},
        {u"C:\\v\\new.dll", 4, TRUE, u"31.00"},
        {u"C:\\v\\new.dll", 20, TRUE, u"310.00"},  // fewer digits than asked: only those of the text
        {u"C:\\v\\none.dll", 0, FALSE, u"0.0.0.0"},
    };
    // With digits 0 the text is the whole version. Otherwise the first `digits` of the digits
    // 3,1,0,0,0 are joined, with a dot before the last two: 3 gives 3.10, 4 gives 31.00, and 20
    // takes all five, 310.00. A file without a version gives FALSE and 0.0.0.0.
    for (const auto& t : texts) {
        WCHAR out[32] = {};
        EXPECT_EQ(util.GetFileVersionText(t.file, out, 1, t.digits, 32), t.found) << t.digits;
        EXPECT_EQ(std::u16string(out), std::u16string(t.text)) << t.digits;
    }
    WCHAR small[4] = {};
    util.GetFileVersionText(u"C:\\v\\new.dll", small, 1, 0, 4);
    EXPECT_EQ(std::u16string(small), u"3.1");
}

TEST_F(FilesTest, CompareFiles) {
    PutPe("C:\\c\\v3.dll", "3.0.0.0");
    PutPe("C:\\c\\v2.dll", "2.0.0.0");
    PutPe("C:\\c\\v3b.dll", "3.0.0.0");
    PutPeWithoutVersion("C:\\c\\plainA.dll");
    PutPeWithoutVersion("C:\\c\\plainB.dll");
    // The write times are v3 100, v3b 200, plainA 300 and plainB 200; only the equal-version and
    // unversioned cases reach them.
    SetWriteTime("C:\\c\\v3.dll", 100);
    SetWriteTime("C:\\c\\v3b.dll", 200);
    SetWriteTime("C:\\c\\plainA.dll", 300);
    SetWriteTime("C:\\c\\plainB.dll", 200);
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int result;
    } cases[] = {
        {u"C:\\c\\missing.dll", u"C:\\c\\v3.dll", -2},
        {u"C:\\c\\v3.dll", u"C:\\c\\missing.dll", 2},
        {u"C:\\c\\v3.dll", u"C:\\c\\v2.dll", 1},
        {u"C:\\c\\v2.dll", u"C:\\c\\v3.dll", -1},
        {u"C:\\c\\v3.dll", u"C:\\c\\plainA.dll", 1},  // B without version resource
        {u"C:\\c\\v3.dll", u"C:\\c\\v3b.dll", -1},    // equal versions: the times decide
        {u"C:\\c\\plainA.dll", u"C:\\c\\plainB.dll", 1},
        {u"C:\\c\\plainB.dll", u"C:\\c\\plainA.dll", -1},
        {u"C:\\c\\plainA.dll", u"C:\\c\\plainA.dll", 0},
    };
    // A missing first file gives -2 and a missing second 2; otherwise versions decide, and a
    // versioned file beats one without a resource. Equal or absent versions fall back to write
    // times: v3 at 100 against v3b at 200 gives -1. A file against itself gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(util.CompareFiles(c.a, c.b, 1), c.result) << host::U8(c.a) << " vs " << host::U8(c.b);
}

TEST_F(FilesTest, SizesCountsAndFolderChains) {
    Put("C:\\s\\five.bin", "12345");
    Put("C:\\s\\sub\\x");
    EXPECT_EQ(util.GetFileSize(u"C:\\s\\five.bin"), 5u);
    EXPECT_EQ(util.GetFileSize(u"C:\\s\\missing.bin"), 0u);
    // Files and folders count alike: five.bin and sub make 2. A missing folder gives 0xFFFFFFFF
    // and sets the last install error to 1.
    EXPECT_EQ(util.CountFolderEntries(u"C:\\s"), 2u);
    EXPECT_EQ(util.CountFolderEntries(u"C:\\s\\sub\\"), 1u);
    EXPECT_EQ(util.CountFolderEntries(u"C:\\missing"), 0xFFFFFFFFu);
    EXPECT_EQ(g_LastInstallError, 1u);

    // Only the folders up to the last backslash are made, so a path meant as a folder must end
    // with one.
    EXPECT_TRUE(util.CreateFolderPath(u"C:\\A\\B\\C"));
    EXPECT_TRUE(fs::is_directory(L("C:\\A\\B")));
    EXPECT_FALSE(fs::exists(L("C:\\A\\B\\C")));  // text after the last backslash is no folder
    EXPECT_TRUE(util.CreateFolderPath(u"C:\\A\\B\\C\\"));
    EXPECT_TRUE(fs::is_directory(L("C:\\A\\B\\C")));
    // A file in the way of a folder.
    g_LastInstallError = 0;
    // five.bin is a file, so no folder can be made below it; the call fails and records error 9.
    EXPECT_FALSE(util.CreateFolderPath(u"C:\\s\\five.bin\\x\\"));
    EXPECT_EQ(g_LastInstallError, 9u);
    EXPECT_FALSE(util.CreateFolderPath(nullptr));
    EXPECT_EQ(g_LastInstallError, 1u);
}

TEST_F(FilesTest, CopiesMovesAndDeletions) {
    Put("C:\\src\\a.dll", "new a");
    Put("C:\\src\\b.inf", "new b");
    Put("C:\\dst\\b.inf", "old b");
    SetWriteTime("C:\\src\\a.dll", 500);
    SetWriteTime("C:\\src\\b.inf", 100);
    SetWriteTime("C:\\dst\\b.inf", 200);
    Put("C:\\bak\\a.dll", "backup");

    // Only what is newer or missing is copied; the backup of a copied file goes.
    EXPECT_EQ(util.CopyNewerFiles(u"C:\\src", u"C:\\dst", u"C:\\bak"), 1);
    // a.dll was missing from dst and is copied. b.inf stays, because its source (100) is older
    // than the target (200).
    EXPECT_EQ(ReadFile(L("C:\\dst\\a.dll")), "new a");
    EXPECT_EQ(ReadFile(L("C:\\dst\\b.inf")), "old b");
    EXPECT_FALSE(Exists("C:\\bak\\a.dll"));
    // An empty target folder gives 0.
    EXPECT_EQ(util.CopyNewerFiles(u"C:\\src", u"", nullptr), 0);

    // Matching copies never overwrite.
    Put("C:\\dst2\\b.inf", "kept");
    // It answers 1 even though the only match, b.inf, already existed and was left alone; a.dll
    // does not match *.inf.
    EXPECT_EQ(util.CopyMatchingFiles(u"C:\\src", u"C:\\dst2", u"*.inf"), 1u);
    EXPECT_EQ(ReadFile(L("C:\\dst2\\b.inf")), "kept");
    EXPECT_FALSE(Exists("C:\\dst2\\a.dll"));

    // A move takes the file, also a read-only one, and the related file goes with it.
    Put("C:\\mv\\oem1.inf", "inf");
    Put("C:\\mv\\oem1.pnf", "pnf");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\mv\\oem1.inf", FILE_ATTRIBUTE_READONLY));
    fs::create_directories(L("C:\\mvto"));
    EXPECT_EQ(util.MoveFileAndDeleteRelated(u"C:\\mv", u"C:\\mvto", u"oem1.inf"), 1u);
    EXPECT_EQ(ReadFile(L("C:\\mvto\\oem1.inf")), "inf");
    // The moved file loses its read-only attribute, and oem1.pnf, the file with the same base
    // name, is deleted from the source folder.
    EXPECT_EQ(GetFileAttributesW(u"C:\\mvto\\oem1.inf") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(Exists("C:\\mv\\oem1.inf"));
    EXPECT_FALSE(Exists("C:\\mv\\oem1.pnf"));
    // A second move finds no source file and answers 0.
    EXPECT_EQ(util.MoveFileAndDeleteRelated(u"C:\\mv", u"C:\\mvto", u"oem1.inf"), 0u);
    // A target folder that does not exist makes the move fail.
    EXPECT_FALSE(util.MoveFileToFolder(u"C:\\mv", u"C:\\nowhere", u"x.dll"));

    // Pattern deletions.
    Put("C:\\del\\a.tmp");
    Put("C:\\del\\b.tmp");
    Put("C:\\del\\keep.dll");
    struct Case {
        const char16_t* folder;
        const char16_t* pattern;
        DWORD result;
    } deletions[] = {{u"", u"*.tmp", 0}, {u"C:\\del", u"", 0}, {u"C:\\del", nullptr, 0}, {u"C:\\del", u"*.tmp", 1}};
    // An empty folder, an empty pattern and a null pattern each answer 0. Only the last row
    // answers 1, removing the .tmp files and keeping keep.dll.
    for (const auto& d : deletions) EXPECT_EQ(util.DeleteMatchingFiles(d.folder, d.pattern), d.result);
    EXPECT_FALSE(Exists("C:\\del\\a.tmp"));
    EXPECT_TRUE(Exists("C:\\del\\keep.dll"));

    // Whole-folder copies overwrite and report a failure.
    EXPECT_EQ(util.CopyFolderFiles(u"C:\\src", u"C:\\dst2"), 1u);
    // The b.inf that the matching copy left alone in dst2 is overwritten here.
    EXPECT_EQ(ReadFile(L("C:\\dst2\\b.inf")), "new b");
    EXPECT_EQ(util.CopyFolderFiles(u"C:\\missing", u"C:\\dst2"), 0u);
}

TEST_F(FilesTest, DeleteFolderRecursive) {
    Put("C:\\Program Files\\Ordal\\InstTemp\\setup.ini");
    Put("C:\\Program Files\\Ordal\\InstTemp\\MISC\\InsCmn.dll");
    // With a trailing backslash the folder itself still goes, with all its subfolders, while its
    // parent stays.
    EXPECT_EQ(util.DeleteFolderRecursive(u"C:\\Program Files\\Ordal\\InstTemp\\"), 1u);
    EXPECT_FALSE(Exists("C:\\Program Files\\Ordal\\InstTemp"));
    EXPECT_TRUE(Exists("C:\\Program Files\\Ordal"));

    // A read-only file stays, and so does its folder: a failure.
    Put("C:\\ro\\sub\\locked.txt");
    Put("C:\\ro\\free.txt");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\ro\\sub\\locked.txt", FILE_ATTRIBUTE_READONLY));
    // The read-only file keeps its folder from being removed, so the call answers 0. Files without
    // the attribute, such as free.txt, are still deleted.
    EXPECT_EQ(util.DeleteFolderRecursive(u"C:\\ro"), 0u);
    EXPECT_TRUE(Exists("C:\\ro\\sub\\locked.txt"));
    EXPECT_FALSE(Exists("C:\\ro\\free.txt"));
}

TEST_F(FilesTest, DeleteFolderRecursiveRefusesTheSystemsFolders) {
    Put("C:\\Program Files\\Ordal\\keep.txt");
    Put("C:\\Windows\\keep.txt");
    Put("C:\\top.txt");
    // Drive roots, the Windows folder and everything below it, Program Files, and .. paths that
    // resolve to these are refused. So are relative, drive-relative, empty and null paths.
    const char16_t* refused[] = {
        u"C:\\",
        u"C:",
        u"C:\\Windows",
        u"C:\\windows\\",
        u"C:\\Windows\\System32",
        u"C:\\Program Files",
        u"C:\\Program Files\\",
        u"C:\\Program Files\\Ordal\\..",
        u"C:\\Program Files\\Ordal\\..\\..\\Windows",
        u"\\",
        u"\\Program Files\\Ordal",  // relative to the current drive
        u"Ordal",                   // relative to the current folder
        u"C:Ordal",
        u"",
        nullptr,
    };
    // With the current folder inside Program Files, "Ordal" resolves to an existing ordinary
    // folder, yet it is still refused for being relative.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Program Files"));
    for (const char16_t* folder : refused) {
        EXPECT_EQ(util.DeleteFolderRecursive(folder), 0u) << (folder ? host::U8(folder) : "null");
    }
    EXPECT_TRUE(Exists("C:\\Program Files\\Ordal\\keep.txt"));
    EXPECT_TRUE(Exists("C:\\Windows\\keep.txt"));
    EXPECT_TRUE(Exists("C:\\top.txt"));
}

// The comparison of staged driver files with the spooler's, without the
// application's components: the driver set's folders are given.
class DriverFiles : public CCommonUtilEx {
public:
    using CCommonUtilEx::CompareWithInstalledFiles;
};

TEST_F(FilesTest, TheComparisonLeavesTheStagedFilesAsTheMediumHasThem) {
    PutPe("C:\\stage\\a.dll", "2.0.0.0");  // the spooler has 3.0: left as it is
    PutPe("C:\\stage\\b.dll", "2.0.0.0");  // the spooler has 1.0: an older installed file
    PutPe("C:\\stage\\c.dll", "2.0.0.0");  // not installed
    PutPe("C:\\stage\\PCL6\\d.dll", "2.0.0.0");
    PutPe("C:\\spool\\a.dll", "3.0.0.0");
    PutPe("C:\\spool\\b.dll", "1.0.0.0");
    PutPe("C:\\spool\\d.dll", "5.0.0.0");
    fs::create_directories(L("C:\\stage2\\PCL6"));
    fs::create_directories(L("C:\\spool2"));
    DriverFiles util;
    // Kind names by index: 1 is PCL6, and any other index is PS.
    auto names = [](UINT i) { return i == 1 ? std::u16string(u"PCL6") : std::u16string(u"PS"); };
    // Reads FileVersion, to show that the staged files keep the versions they were written with.
    auto version = [&](const char16_t* file) {
        WCHAR out[MAX_PATH] = {};
        util.GetFileVersion(file, out, 1);
        return std::u16string(out);
    };

    // No driver folders: one pass over the staging folders themselves.
    EXPECT_TRUE(util.CompareWithInstalledFiles(u"C:\\stage\\", u"C:\\stage2\\", u"C:\\spool\\", u"C:\\spool2\\", 0,
                                               2, names));
    // The call above answered true because b.dll is installed at 1.0, older than the staged 2.0,
    // yet every staged file keeps its version.
    EXPECT_EQ(version(u"C:\\stage\\a.dll"), u"2.0.0.0");
    EXPECT_EQ(version(u"C:\\stage\\b.dll"), u"2.0.0.0");
    EXPECT_EQ(version(u"C:\\stage\\PCL6\\d.dll"), u"2.0.0.0");

    // Kind 1 ("PCL6") only: nothing older there, and the newer d.dll stays where it is.
    EXPECT_FALSE(util.CompareWithInstalledFiles(u"C:\\stage\\", u"C:\\stage2\\", u"C:\\spool\\", u"C:\\spool2\\", 2,
                                                2, names));
    // With 2, only kind 1 is visited, where the installed d.dll at 5.0 is newer, so the answer is
    // false. Lowering the installed copy to 1.0 makes it true.
    EXPECT_EQ(version(u"C:\\stage\\PCL6\\d.dll"), u"2.0.0.0");
    PutPe("C:\\spool\\d.dll", "1.0.0.0");
    EXPECT_TRUE(util.CompareWithInstalledFiles(u"C:\\stage\\", u"C:\\stage2\\", u"C:\\spool\\", u"C:\\spool2\\", 2,
                                               2, names));
    // Kinds beyond the count are not visited.
    PutPe("C:\\stage\\PS\\e.dll", "2.0.0.0");
    // With 4, only kind 2 is asked for, which lies beyond the count of 2. So PS\e.dll is not
    // compared, even though its installed copy is older.
    PutPe("C:\\spool\\e.dll", "1.0.0.0");
    EXPECT_FALSE(util.CompareWithInstalledFiles(u"C:\\stage\\", u"C:\\stage2\\", u"C:\\spool\\", u"C:\\spool2\\", 4,
                                                2, names));
    // Without an installed folder nothing is compared.
    EXPECT_FALSE(util.CompareWithInstalledFiles(u"C:\\stage\\", u"C:\\stage2\\", u"", u"", 0, 2, names));
}

TEST_F(FilesTest, UpdateDriverFilesMarksAnOlderInstalledModel) {
    PutPe("C:\\stage\\a.dll", "2.0.0.0");
    PutPe("C:\\spool\\a.dll", "2.0.0.0");
    SetWriteTime("C:\\stage\\a.dll", 100);
    SetWriteTime("C:\\spool\\a.dll", 100);
    fs::create_directories(L("C:\\stage2"));
    fs::create_directories(L("C:\\spool2"));
    CPropertyStoreEx store;
    // The flag starts OFF; UpdateDriverFiles reaches it through the property store that the
    // installed services point at.
    store.SetProperty(u"DRVMDLEXIST", u"OFF");
    AppServices services;
    services.propertyStore = &store;
    ScopedAppServices scope(services);
    auto flag = [&] {
        WCHAR value[kPropertyBufferSize] = {};
        store.GetProperty(u"DRVMDLEXIST", value);
        return std::u16string(value);
    };
    // Equal files: nothing to say.
    EXPECT_EQ(util.UpdateDriverFiles(u"C:\\stage\\", u"C:\\stage2\\", u"C:\\spool\\", u"C:\\spool2\\"), 0u);
    // The same version and the same write time on both sides leave the flag OFF.
    EXPECT_EQ(flag(), u"OFF");
    // The spooler's file is older than the staged one.
    PutPe("C:\\spool\\a.dll", "1.0.0.0");
    EXPECT_EQ(util.UpdateDriverFiles(u"C:\\stage\\", u"C:\\stage2\\", u"C:\\spool\\", u"C:\\spool2\\"), 0u);
    // An installed file older than the staged one turns the flag ON, while the call still answers
    // 0.
    EXPECT_EQ(flag(), u"ON");
}

// The parameter picks the form: true calls DecompressOrCopyFileEx and false DecompressOrCopyFile.
// Every check must hold for both.
class ExpandTest : public FilesTest, public ::testing::WithParamInterface<bool> {
protected:
    DWORD Expand(const char16_t* source, const char16_t* target) {
        return GetParam() ? util.DecompressOrCopyFileEx(source, target) : util.DecompressOrCopyFile(source, target);
    }
};

TEST_P(ExpandTest, PlainSzddAndCabinetFiles) {
    const std::string content = "driver bytes driver bytes driver bytes";
    Put("C:\\m\\plain.dll", content);
    Put("C:\\m\\packed.dl_", pegen::SzddCompress(content, 'l'));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\m\\plain.dll", FILE_ATTRIBUTE_READONLY));
    fs::create_directories(L("C:\\out"));

    EXPECT_EQ(Expand(u"C:\\m\\plain.dll", u"C:\\out\\plain.dll"), 1u);
    EXPECT_EQ(ReadFile(L("C:\\out\\plain.dll")), content);
    // The read-only source gives a target with only the archive attribute, so the copy drops
    // read-only.
    EXPECT_EQ(GetFileAttributesW(u"C:\\out\\plain.dll"), FILE_ATTRIBUTE_ARCHIVE);
    // The .dl_ file in SZDD form is expanded, not copied byte for byte, back to the original
    // content.
    EXPECT_EQ(Expand(u"C:\\m\\packed.dl_", u"C:\\out\\packed.dll"), 1u);
    EXPECT_EQ(ReadFile(L("C:\\out\\packed.dll")), content);

    // An MSZIP cabinet made by gcab gives its file.
    Put("C:\\m\\in\\model.inf", content);
    fs::path cab = L("C:\\m\\model.cab");
    // The gcab tool found on the path makes the cabinet: -c creates it, -z compresses it, and -n
    // stores the file without its folder.
    RunResult made = testsupport::Run({ProgramOnPath("gcab"), "-c", "-z", "-n", cab.string(), L("C:\\m\\in\\model.inf").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(Expand(u"C:\\m\\model.cab", u"C:\\out\\model.inf"), 1u);
    EXPECT_EQ(ReadFile(L("C:\\out\\model.inf")), content);

    // A missing source is a failure and leaves the target alone.
    Put("C:\\out\\old.dll", "old");
    EXPECT_EQ(Expand(u"C:\\m\\missing.dl_", u"C:\\out\\old.dll"), 0u);
    EXPECT_EQ(ReadFile(L("C:\\out\\old.dll")), "old");
    // A target in a folder that does not exist also fails with 0.
    EXPECT_EQ(Expand(u"C:\\m\\plain.dll", u"C:\\nofolder\\plain.dll"), 0u);
}

// A full disk: the copy fails and message 164 goes to the trace log of a
// silent run.
TEST_P(ExpandTest, AFullDiskShowsItsMessage) {
    std::filesystem::create_directories(L("C:\\Stage"));
    std::filesystem::copy_file(testsupport::SetupUiModule(), L("C:\\Stage\\SetupUI.dll"));
    // SetupUI.dll is loaded as a data file only for its message texts, and the resource handle
    // points message lookups at it.
    HMODULE texts = LoadLibraryExW(u"C:\\Stage\\SetupUI.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(texts, nullptr);
    AfxSetResourceHandle(texts);
    CPropertyStoreEx store;
    store.SetProperty(u"WindowsFolder", u"C:\\Windows\\");
    CMessageServiceEx messages;
    AppServices services;
    services.propertyStore = &store;
    services.commonUtil = &util;
    services.messageService = &messages;
    services.runMode = 1;
    {
        ScopedAppServices scope(services);
        ASSERT_EQ(util.OpenTraceLog(u"C:\\Windows\\trace.log"), 0u);
        Put("C:\\m\\big.dll", std::string(4096, 'x'));
        fs::create_directories(L("C:\\out"));
        // The machine reports 100 free bytes, too few for the 4,096-byte file, so the copy fails.
        // The large value is put back before the log is closed.
        M().SetIni("Disk", "FreeBytes", "100");
        EXPECT_EQ(Expand(u"C:\\m\\big.dll", u"C:\\out\\big.dll"), 0u);
        M().SetIni("Disk", "FreeBytes", "107374182400");
        util.CloseTraceLog();
    }
    // The handle is cleared before the library is freed, so no lookup reaches an unloaded module.
    AfxSetResourceHandle(nullptr);
    FreeLibrary(texts);
    std::string log = ReadFile(L("C:\\Windows\\trace.log"));
    std::string narrow;  // the UTF-16 log's ASCII characters
    // The log is UTF-16, so each character whose high byte is zero is kept as its low byte. That
    // is enough to find the English message.
    for (size_t i = 0; i + 1 < log.size(); i += 2)
        if (log[i + 1] == 0) narrow += log[i];
    EXPECT_NE(narrow.find("The disk is full."), std::string::npos) << narrow;
}

// The name generator gives the two instances the names Legacy and Ex.
INSTANTIATE_TEST_SUITE_P(BothForms, ExpandTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ex" : "Legacy"; });

}  // namespace common_util_files_test
