// FindFirstFileW / FindNextFileW: Windows wildcards, order, "." and "..", errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "tests/support/temp_machine.h"

namespace fs_find_test {

using namespace testsupport;

// Fixture for the find tests; its helper walks a whole search with FindFirstFileW and
// FindNextFileW so that each case can be checked as one joined string.
class FsFindTest : public MachineTest {
protected:
    // The names a pattern finds, in order, joined with " ".
    std::string Find(const std::u16string& pattern, DWORD* error = nullptr) {
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW(pattern.c_str(), &d);
        // When the first call fails, the helper returns an empty string and puts the error in
        // *error. An empty result alone cannot tell "nothing matched" apart from a failure, so the
        // error cases below check both.
        if (h == INVALID_HANDLE_VALUE) {
            if (error) *error = GetLastError();
            return "";
        }
        std::string out;
        do {
            if (!out.empty()) out += " ";
            out += host::U8(d.cFileName);
        } while (FindNextFileW(h, &d));
        if (error) *error = GetLastError();
        // The handle is closed inside the helper, so every search in these tests also checks that
        // closing succeeds.
        EXPECT_TRUE(FindClose(h));
        return out;
    }
};

// The expected order matches names compared after upper-casing. '$' sorts before 'A', and '_'
// (0x5F) sorts after 'Z' (0x5A), which puts _b.inf last. The dotless-i name becomes D.INF, so it
// sorts between c.Cat and oem1.inf.
TEST_F(FsFindTest, PatternsAndOrder) {
    for (const char* name : {"b.inf", "A.INF", "oem1.inf", "c.Cat", "README", "x.infx", "$DevInf01.ini", "z.icc",
                             "Setup.ini", "_b.inf", "d.\xC4\xB1nf"})  // a dotless i, which upper-cases to I
        WriteFile(M().Linux(std::string("C:\\Drv\\Win2003VISTA_x64\\") + name), "x");
    // A subfolder is added so that "*.*" must list folders alongside files.
    std::filesystem::create_directories(M().Linux("C:\\Drv\\Win2003VISTA_x64\\Sub"));
    struct Case {
        const char16_t* pattern;
        const char* names;
    };
    // The folder is spelled in several cases, so lookup must ignore case. "?.inf" needs exactly
    // one character before the dot, which leaves out _b.inf, and "*.INF" does not match x.infx. A
    // pattern with no wildcard that names a folder returns that folder itself, not its contents.
    // Forward slashes work as separators.
    const Case cases[] = {
        {u"C:\\Drv\\Win2003VISTA_X64\\*.*",
         ". .. $DevInf01.ini A.INF b.inf c.Cat d.\xC4\xB1nf oem1.inf README Setup.ini Sub x.infx z.icc _b.inf"},
        {u"C:\\drv\\win2003vista_x64\\*.INF", "A.INF b.inf d.\xC4\xB1nf oem1.inf _b.inf"},
        {u"C:\\Drv\\Win2003VISTA_x64\\*.cat", "c.Cat"},
        {u"C:\\Drv\\Win2003VISTA_x64\\$DevInf*.ini", "$DevInf01.ini"},
        {u"C:\\Drv\\Win2003VISTA_x64\\?.inf", "A.INF b.inf d.\xC4\xB1nf"},
        {u"C:\\Drv\\Win2003VISTA_x64\\oem*.*", "oem1.inf"},
        {u"C:\\Drv\\Win2003VISTA_x64\\readme.*", "README"},
        {u"C:\\Drv\\Win2003VISTA_x64\\setup.ini", "Setup.ini"},
        {u"C:\\Drv\\Win2003VISTA_x64", "Win2003VISTA_x64"},
        {u"C:/Drv/Win2003VISTA_x64/*.icc", "z.icc"},
    };
    for (const auto& c : cases) EXPECT_EQ(Find(c.pattern), c.names) << host::U8(c.pattern);
}

TEST_F(FsFindTest, EntriesAndErrors) {
    WriteFile(M().Linux("C:\\F\\data.bin"), std::string(1234, 'x'));
    // The expected attributes are exactly FILE_ATTRIBUTE_READONLY, so the entry must carry no
    // other bits alongside it.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\F\\data.bin", FILE_ATTRIBUTE_READONLY));
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(u"C:\\F\\*.bin", &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(d.nFileSizeLow, 1234u);
    EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_READONLY);
    // Only data.bin matches, so the very next call must already report the end of the search.
    EXPECT_FALSE(FindNextFileW(h, &d));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    // Closing the same handle a second time must fail with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    struct Case {
        const char16_t* pattern;
        DWORD error;
    };
    // A missing file in an existing folder gives ERROR_FILE_NOT_FOUND, and a missing folder gives
    // ERROR_PATH_NOT_FOUND. A folder path with a trailing backslash and no name is treated as a
    // file that was not found.
    const Case cases[] = {
        {u"C:\\F\\*.inf", ERROR_FILE_NOT_FOUND},
        {u"C:\\none\\*.*", ERROR_PATH_NOT_FOUND},
        {u"C:\\F\\", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        DWORD err = 0;
        EXPECT_EQ(Find(c.pattern, &err), "") << host::U8(c.pattern);
        EXPECT_EQ(err, c.error) << host::U8(c.pattern);
    }
    // A drive's root has no "." and "..".
    EXPECT_EQ(Find(u"C:\\*.*").substr(0, 2) == ". ", false);
    // The extended form restricted to folders.
    std::filesystem::create_directories(M().Linux("C:\\F\\Sub"));
    // With the search limited to directories, the first entry returned for "S*" must be the Sub
    // folder.
    h = FindFirstFileExW(u"C:\\F\\S*", FindExInfoBasic, &d, FindExSearchLimitToDirectories, nullptr, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(host::U8(d.cFileName), "Sub");
    EXPECT_TRUE(FindClose(h));
}

// Checks the matcher directly, with no machine. "*.*" and "abc.*" also match names that have no
// extension, "*" matches a leading dot, "?" needs exactly one character, and case is ignored.
TEST(FsPatternTest, Wildcards) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    };
    const Case cases[] = {
        {u"*.*", u"README", true},         {u"*.inf", u"A.INF", true},    {u"*.inf", u"a.infx", false},
        {u"a?c", u"abc", true},            {u"a?c", u"ac", false},        {u"*", u".hidden", true},
        {u"abc.*", u"abc", true},          {u"abc.*", u"abcd", false},    {u"*.tar.gz", u"x.tar.gz", true},
        {u"oem*.inf", u"OEM12.INF", true}, {u"*a*b*", u"xaYbz", true},    {u"*a*b", u"xab.c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::fs::MatchesPattern(c.pattern, c.name), c.match) << host::U8(c.pattern) << " " << host::U8(c.name);
}

}  // namespace fs_find_test
