// Path names, system folders, the environment, special folders and path helpers.
#include <gtest/gtest.h>

#include <string>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/shell.h"
#include "tests/support/temp_machine.h"

namespace fs_paths_test {

using namespace testsupport;
using host::U8;

// The fixture adds nothing; every test uses the machine that MachineTest provides.
class FsPathsTest : public MachineTest {};

TEST_F(FsPathsTest, FullPathNameAndFilePart) {
    // The current folder is given as "c:\windows". The results below show the drive letter
    // upper-cased and the rest kept as it was written.
    ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\windows"));
    WCHAR buf[MAX_PATH];
    LPWSTR part = nullptr;
    struct Case {
        const char16_t* in;
        const char* out;
        const char* part;  // null: none
    };
    // A path ending in a backslash has no file part, so the part pointer is expected to come back
    // null. "..\x.txt" climbs from C:\windows to the root.
    const Case cases[] = {
        {u"inf\\oem1.inf", "C:\\windows\\inf\\oem1.inf", "oem1.inf"},  // the current folder as it was given
        {u"C:\\Temp\\", "C:\\Temp\\", nullptr},
        {u"..\\x.txt", "C:\\x.txt", "x.txt"},
    };
    for (const auto& c : cases) {
        // When the buffer is large enough, the returned count excludes the null. For example,
        // "C:\windows\inf\oem1.inf" is 23 characters, so n is 23.
        DWORD n = GetFullPathNameW(c.in, MAX_PATH, buf, &part);
        EXPECT_EQ(U8(buf), c.out);
        EXPECT_EQ(n, std::string(c.out).size());
        if (c.part) {
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(U8(part), c.part);
        } else {
            EXPECT_EQ(part, nullptr);
        }
    }
    // Too small: the size needed, with the null.
    EXPECT_EQ(GetFullPathNameW(u"C:\\abc", 3, buf, nullptr), 7u);
    WCHAR cwd[MAX_PATH];
    // 10 is the length of "C:\windows" without the null.
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, cwd), 10u);
    EXPECT_EQ(U8(cwd), "C:\\windows");
    // A current folder that does not exist is refused with ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\none\\x"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FsPathsTest, SystemFolders) {
    WCHAR buf[MAX_PATH];
    // Both calls return 10, the length of "C:\Windows" without the null.
    EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
    EXPECT_EQ(U8(buf), "C:\\Windows");
    EXPECT_EQ(GetSystemWindowsDirectoryW(buf, MAX_PATH), 10u);
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    EXPECT_EQ(U8(buf), "C:\\Windows\\system32");
    EXPECT_EQ(n, 19u);
    // A buffer that is too small returns the size needed, counting the null: 19 characters plus 1
    // gives 20.
    EXPECT_EQ(GetSystemDirectoryW(buf, 5), 20u);
    // The temp path keeps its trailing backslash; its 42 characters include that final backslash.
    n = GetTempPathW(MAX_PATH, buf);
    EXPECT_EQ(U8(buf), "C:\\Users\\Administrator\\AppData\\Local\\Temp\\");
    EXPECT_EQ(n, 42u);
    // The long name keeps the caller's casing, not the casing of the folder on disk.
    EXPECT_EQ(GetLongPathNameW(u"C:\\WINDOWS\\System32", buf, MAX_PATH), 19u);
    EXPECT_EQ(U8(buf), "C:\\WINDOWS\\System32");
    EXPECT_EQ(GetLongPathNameW(u"C:\\none", buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The short name comes back as the long name, spaces and all, with its length of 16.
    EXPECT_EQ(GetShortPathNameW(u"C:\\Program Files", buf, MAX_PATH), 16u);
    EXPECT_EQ(U8(buf), "C:\\Program Files");
}

TEST_F(FsPathsTest, TempFileNames) {
    WCHAR name[MAX_PATH];
    // Only the first three characters of the prefix are used, so "PRNX" becomes "PRN". That is why
    // the first 19 characters end in "\PRN".
    UINT u = GetTempFileNameW(u"C:\\Windows\\Temp", u"PRNX", 0, name);
    ASSERT_NE(u, 0u);
    EXPECT_EQ(U8(name).substr(0, 19), "C:\\Windows\\Temp\\PRN");
    EXPECT_EQ(U8(name).substr(U8(name).size() - 4), ".TMP");
    EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // created
    WCHAR second[MAX_PATH];
    // Passing 0 both picks a fresh number and creates the file, so a second call must give a
    // different name.
    ASSERT_NE(GetTempFileNameW(u"C:\\Windows\\Temp", u"PRN", 0, second), 0u);
    EXPECT_NE(U8(name), U8(second));
    // With a number given, the name is the prefix plus the number in upper-case hex plus ".TMP".
    // The trailing backslash on the folder is not doubled, and the return value is the number
    // itself.
    EXPECT_EQ(GetTempFileNameW(u"C:\\Windows\\Temp\\", u"ab", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(U8(name), "C:\\Windows\\Temp\\ab1A2B.TMP");
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // a given number creates nothing
    // A missing folder gives 0 and ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetTempFileNameW(u"C:\\none", u"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FsPathsTest, Environment) {
    struct Case {
        const char16_t* name;
        const char* value;
    };
    // Names are looked up without regard to case, as "temp" and "WINDIR" show. TEMP has no
    // trailing backslash, unlike the result of GetTempPathW.
    const Case cases[] = {
        {u"SystemRoot", "C:\\Windows"},
        {u"WINDIR", "C:\\Windows"},
        {u"SystemDrive", "C:"},
        {u"ProgramFiles", "C:\\Program Files"},
        {u"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {u"CommonProgramFiles", "C:\\Program Files\\Common Files"},
        {u"temp", "C:\\Users\\Administrator\\AppData\\Local\\Temp"},
        {u"USERPROFILE", "C:\\Users\\Administrator"},
        {u"ALLUSERSPROFILE", "C:\\ProgramData"},
        {u"APPDATA", "C:\\Users\\Administrator\\AppData\\Roaming"},
        {u"COMPUTERNAME", "ORDAL-PC"},
        {u"USERNAME", "Administrator"},
        {u"PROCESSOR_ARCHITECTURE", "AMD64"},
        {u"OS", "Windows_NT"},
    };
    WCHAR buf[MAX_PATH];
    for (const auto& c : cases) {
        DWORD n = GetEnvironmentVariableW(c.name, buf, MAX_PATH);
        EXPECT_EQ(U8(buf), c.value) << U8(c.name);
        // On success the count excludes the null.
        EXPECT_EQ(n, std::string(c.value).size()) << U8(c.name);
    }
    EXPECT_EQ(GetEnvironmentVariableW(u"NOPE", buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    // "Windows_NT" is 10 characters, plus 1 for the null gives 11.
    EXPECT_EQ(GetEnvironmentVariableW(u"OS", buf, 3), 11u);  // too small: size with the null
    ASSERT_TRUE(SetEnvironmentVariableW(u"MyVar", u"v1"));
    // The variable is set under one spelling and read back under another. Setting it to null then
    // deletes it.
    EXPECT_EQ(GetEnvironmentVariableW(u"MYVAR", buf, MAX_PATH), 2u);
    ASSERT_TRUE(SetEnvironmentVariableW(u"myvar", nullptr));
    EXPECT_EQ(GetEnvironmentVariableW(u"MyVar", buf, MAX_PATH), 0u);

    struct Expand {
        const char16_t* in;
        const char* out;
    };
    // An unknown name is left as written, percent signs included, and a lone '%' is kept. In
    // "%NOPE%OS%", NOPE is unknown, so "%NOPE" is copied as is and its closing '%' starts "%OS%",
    // which then expands.
    const Expand expands[] = {
        {u"%SystemRoot%\\system32", "C:\\Windows\\system32"},
        {u"%windir%;%OS%", "C:\\Windows;Windows_NT"},
        {u"%NOPE%\\x", "%NOPE%\\x"},
        {u"50%", "50%"},
        {u"%NOPE%OS%", "%NOPEWindows_NT"},
    };
    for (const auto& e : expands) {
        DWORD n = ExpandEnvironmentStringsW(e.in, buf, MAX_PATH);
        EXPECT_EQ(U8(buf), e.out) << U8(e.in);
        // Unlike GetEnvironmentVariableW, the returned count includes the null.
        EXPECT_EQ(n, std::string(e.out).size() + 1) << U8(e.in);
    }
    // A buffer of 2 is too small, so the call returns the size needed, 11.
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%OS%", buf, 2), 11u);
}

TEST_F(FsPathsTest, EnvironmentOfAnXpMachine) {
    // With the "xp-x86" machine constructed, the calls below read that machine's layout instead of
    // the default one.
    TempMachine xp("xp-x86");
    WCHAR buf[MAX_PATH];
    // Only the value is checked here, not the returned count.
    GetEnvironmentVariableW(u"SystemRoot", buf, MAX_PATH);
    EXPECT_EQ(U8(buf), "C:\\WINDOWS");
    // This machine has no ProgramFiles(x86) variable. The x86 program folder falls back to
    // "C:\Program Files", and the common programs folder uses the "Documents and Settings" layout.
    EXPECT_EQ(GetEnvironmentVariableW(u"ProgramFiles(x86)", buf, MAX_PATH), 0u);
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, buf), S_OK);
    EXPECT_EQ(U8(buf), "C:\\Program Files");
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, buf), S_OK);
    EXPECT_EQ(U8(buf), "C:\\Documents and Settings\\All Users\\Start Menu\\Programs");
}

TEST_F(FsPathsTest, SpecialFolders) {
    struct Case {
        int csidl;
        const char* path;
    };
    const Case cases[] = {
        {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
        {CSIDL_PROGRAM_FILESX86, "C:\\Program Files (x86)"},
        {CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {CSIDL_PROGRAMS, "C:\\Users\\Administrator\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
        {CSIDL_STARTUP, "C:\\Users\\Administrator\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
        {CSIDL_COMMON_STARTUP, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
        {CSIDL_WINDOWS, "C:\\Windows"},
        {CSIDL_SYSTEM, "C:\\Windows\\system32"},
        {CSIDL_APPDATA, "C:\\Users\\Administrator\\AppData\\Roaming"},
        {CSIDL_LOCAL_APPDATA, "C:\\Users\\Administrator\\AppData\\Local"},
        {CSIDL_DESKTOP, "C:\\Users\\Administrator\\Desktop"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Users\\Public\\Desktop"},
        {CSIDL_FONTS, "C:\\Windows\\Fonts"},
    };
    // The item lists from SHGetSpecialFolderLocation are freed with the shell allocator obtained
    // here.
    LPMALLOC malloc = nullptr;
    ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
    for (const auto& c : cases) {
        // The buffer is cleared on each pass, so a call that writes nothing cannot pass by reusing
        // the previous case's path.
        WCHAR buf[MAX_PATH] = {};
        LPITEMIDLIST pidl = nullptr;
        // Every folder id is checked through three separate APIs, and each must give the same
        // path.
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, c.csidl, &pidl), S_OK) << c.csidl;
        ASSERT_TRUE(SHGetPathFromIDListW(pidl, buf));
        EXPECT_EQ(U8(buf), c.path) << c.csidl;
        malloc->Free(pidl);
        ASSERT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
        EXPECT_EQ(U8(buf), c.path) << c.csidl;
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, c.csidl, FALSE));
        EXPECT_EQ(U8(buf), c.path) << c.csidl;
    }
    WCHAR buf[MAX_PATH];
    // The value 0x3F is rejected with E_INVALIDARG.
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x3F, nullptr, 0, buf), E_INVALIDARG);
    // CSIDL_FLAG_CREATE makes the folder.
    M().SetIni("Folders", "Fonts", "C:\\NewFonts\\Here");
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_FONTS | CSIDL_FLAG_CREATE, nullptr, 0, buf), S_OK);
    EXPECT_TRUE(PathIsDirectoryW(u"C:\\newfonts\\here"));
}

TEST_F(FsPathsTest, PathHelpers) {
    WriteFile(M().Linux("C:\\ph\\f.txt"), "x");
    EXPECT_TRUE(PathFileExistsW(u"C:\\PH\\F.TXT"));
    EXPECT_TRUE(PathFileExistsW(u"C:\\ph"));
    EXPECT_FALSE(PathFileExistsW(u"C:\\ph\\g.txt"));
    // For a folder, PathIsDirectoryW returns the FILE_ATTRIBUTE_DIRECTORY value itself, not just
    // TRUE.
    EXPECT_EQ(PathIsDirectoryW(u"C:\\ph"), static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(PathIsDirectoryW(u"C:\\ph\\f.txt"));

    struct Edit {
        const char16_t* in;
        const char* add;     // after PathAddBackslashW
        const char* remove;  // after PathRemoveBackslashW
        const char* spec;    // after PathRemoveFileSpecW
    };
    // The root "C:\" keeps its backslash under all three edits. Removing the file spec from
    // "C:\dir" leaves "C:\", but from "C:\dir\" it only drops the trailing backslash. A bare name
    // becomes empty, and a backslash is added even after a file name.
    const Edit edits[] = {
        {u"C:\\dir", "C:\\dir\\", "C:\\dir", "C:\\"},
        {u"C:\\dir\\", "C:\\dir\\", "C:\\dir", "C:\\dir"},
        {u"C:\\", "C:\\", "C:\\", "C:\\"},
        {u"C:\\a\\b.txt", "C:\\a\\b.txt\\", "C:\\a\\b.txt", "C:\\a"},
        {u"name.txt", "name.txt\\", "name.txt", ""},
    };
    for (const auto& e : edits) {
        WCHAR buf[MAX_PATH];
        // The copy includes the null (+1), so each helper starts again from the unedited input.
        std::char_traits<char16_t>::copy(buf, e.in, std::char_traits<char16_t>::length(e.in) + 1);
        PathAddBackslashW(buf);
        EXPECT_EQ(U8(buf), e.add) << U8(e.in);
        std::char_traits<char16_t>::copy(buf, e.in, std::char_traits<char16_t>::length(e.in) + 1);
        PathRemoveBackslashW(buf);
        EXPECT_EQ(U8(buf), e.remove) << U8(e.in);
        std::char_traits<char16_t>::copy(buf, e.in, std::char_traits<char16_t>::length(e.in) + 1);
        PathRemoveFileSpecW(buf);
        EXPECT_EQ(U8(buf), e.spec) << U8(e.in);
    }

    struct Combine {
        const char16_t* dir;
        const char16_t* file;
        const char* combined;
        const char* appended;
    };
    // PathCombineW treats a leading backslash as the root of the folder's drive, giving "C:\x",
    // while PathAppendW simply joins it, giving "C:\a\x". Both resolve "." and "..", and both let
    // a path with a drive replace the folder.
    const Combine combines[] = {
        {u"C:\\a", u"b.txt", "C:\\a\\b.txt", "C:\\a\\b.txt"},
        {u"C:\\a\\", u"b\\c", "C:\\a\\b\\c", "C:\\a\\b\\c"},
        {u"C:\\a\\b", u"..\\c", "C:\\a\\c", "C:\\a\\c"},
        {u"C:\\a", u"\\x", "C:\\x", "C:\\a\\x"},
        {u"C:\\a", u"D:\\y", "D:\\y", "D:\\y"},
        {u"C:\\a", u".\\z", "C:\\a\\z", "C:\\a\\z"},
    };
    for (const auto& c : combines) {
        WCHAR buf[MAX_PATH];
        ASSERT_NE(PathCombineW(buf, c.dir, c.file), nullptr);
        EXPECT_EQ(U8(buf), c.combined) << U8(c.dir) << " + " << U8(c.file);
        std::char_traits<char16_t>::copy(buf, c.dir, std::char_traits<char16_t>::length(c.dir) + 1);
        ASSERT_TRUE(PathAppendW(buf, c.file));
        EXPECT_EQ(U8(buf), c.appended) << U8(c.dir) << " + " << U8(c.file);
    }

    struct Find {
        const char16_t* path;
        const char* name;
        const char* ext;
        BOOL relative;
    };
    // The extension starts at the last dot of the file name only. A dot in a folder name is
    // ignored, and "b. c" has no extension because a space follows the dot. With a trailing
    // backslash, the "name" is "dir\".
    const Find finds[] = {
        {u"C:\\dir\\file.inf", "file.inf", ".inf", FALSE},
        {u"C:\\dir.d\\file", "file", "", FALSE},
        {u"file.tar.gz", "file.tar.gz", ".gz", TRUE},
        {u"\\root\\x.dl_", "x.dl_", ".dl_", FALSE},
        {u"a\\b. c", "b. c", "", TRUE},
        {u"C:\\dir\\", "dir\\", "", FALSE},
    };
    for (const auto& f : finds) {
        EXPECT_EQ(U8(PathFindFileNameW(f.path)), f.name) << U8(f.path);
        EXPECT_EQ(U8(PathFindExtensionW(f.path)), f.ext) << U8(f.path);
        EXPECT_EQ(PathIsRelativeW(f.path), f.relative) << U8(f.path);
    }
}

}  // namespace fs_paths_test
