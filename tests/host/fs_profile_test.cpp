// The INI profile functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "tests/support/temp_machine.h"

namespace fs_profile_test {

using namespace testsupport;
using host::U16;
using host::U8;

// Tests the Win32 INI profile functions against files placed on a test machine's C: drive: reads,
// key and section listings, whole-section reads and writes, integers, and win.ini. Each test
// starts from the fixture, which writes kIni as C:\cfg\Setup.ini and reaches it through the
// upper-case path in file, so every lookup also relies on paths matching without regard to case.
// Most tests are tables of cases run in a loop, and Get and List turn the UTF-16 results into
// UTF-8 strings for comparison. Some tests call host::Machine::Use so that what a process kept
// after its own writes can be compared with what a process reading the file afresh finds. Each
// line of kIni exercises one parsing rule: padding, quotes, duplicates, comments, a lone LF and a
// repeated section.
const char kIni[] =
    "; leading comment\r\n"
    "[Setup]\r\n"
    "Name = Ordal Setup \r\n"
    "Empty=\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "  ; indented comment\r\n"
    "\r\n"
    "   Indented=yes\r\n"
    "Number=-1\r\n"
    "Big= 42abc\r\n"
    "NoDigits=abc\r\n"
    "Eq=a=b\r\n"
    "[ Spaced Section ]\r\n"
    "k=v\n"  // LF alone
    "[Ports]\r\n"
    "\"IP_*\"=Device\r\n"
    "[Empty Section]\r\n"
    "[setup]\r\n"
    "Name=second section\r\n";

// Fixture: SetUp runs MachineTest's setup first and then writes kIni, so every test begins with
// the same Setup.ini; tests that need other files write them under C:\cfg themselves.
class FsProfileTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Written with the CRLF line ends kIni spells out; SharingWithOwnOpens writes the same
        // bytes again before each case to undo its own writes.
        WriteFile(M().Linux("C:\\cfg\\Setup.ini"), kIni);
    }
    // Spelled in capitals, unlike the file written in SetUp, so every read through it also checks
    // that the path lookup ignores case.
    const char16_t* file = u"C:\\CFG\\SETUP.INI";
    // Calls GetPrivateProfileStringW into a zeroed 256-character buffer and returns the first n
    // characters as UTF-8, where n is the count the call returned. size is what the call is told
    // the buffer holds, ret receives that count, and f replaces the default file. The default
    // "(default)" makes a missed lookup visible: for example, Get(u"Setup", u"Missing") gives
    // "(default)".
    std::string Get(const char16_t* section, const char16_t* key, const char16_t* def = u"(default)",
                    DWORD size = 256, DWORD* ret = nullptr, const char16_t* f = nullptr) {
        WCHAR buf[256] = {};
        DWORD n = GetPrivateProfileStringW(section, key, def, buf, size, f ? f : file);
        if (ret) *ret = n;
        return U8(std::u16string(buf, n));
    }
    // A list result with its nulls shown as "|".
    static std::string List(const WCHAR* buf, DWORD n) {
        // U8 turns each null character into a single zero byte, so the loop can mark nulls byte by
        // byte; for example, the 2-character key list "k\0" becomes "k|".
        std::string s = U8(std::u16string(buf, n));
        for (auto& c : s)
            if (!c) c = '|';
        return s;
    }
};

TEST_F(FsProfileTest, Values) {
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char* value;
    };
    // Section and key names match without regard to case or outer blanks. A value loses its outer
    // blanks ("Name = Ordal Setup " gives "Ordal Setup") and one matching pair of quotes, but
    // keeps an unmatched quote. Of Dup and dup, the first line wins, and a value may hold "="
    // after the first one. A comment line is no key, and the LF-ended "k=v" still reads as v.
    // [Setup] is answered from the first of its two sections, never from [setup]'s Name.
    const Case cases[] = {
        {u"Setup", u"Name", "Ordal Setup"},
        {u"SETUP", u"  name  ", "Ordal Setup"},
        {u" setup ", u"NAME", "Ordal Setup"},
        {u"Setup", u"Empty", ""},
        {u"Setup", u"Missing", "(default)"},
        {u"Nowhere", u"Name", "(default)"},
        {u"Setup", u"Quoted", "  spaced  "},
        {u"Setup", u"Single", "x"},
        {u"Setup", u"Half", "\"open"},
        {u"Setup", u"DUP", "first"},
        {u"Setup", u"Indented", "yes"},
        {u"Setup", u"Eq", "a=b"},
        {u"Setup", u"; indented comment", "(default)"},
        {u"Spaced Section", u"k", "v"},
        {u"Ports", u"\"IP_*\"", "Device"},
    };
    for (const auto& c : cases) EXPECT_EQ(Get(c.section, c.key), c.value) << U8(c.section) << "/" << U8(c.key);
    // Missing file: the default; a null default is "", trailing blanks of the default go.
    EXPECT_EQ(Get(u"Setup", u"Name", u"d", 256, nullptr, u"C:\\cfg\\none.ini"), "d");
    // Falling back to the default still leaves ERROR_FILE_NOT_FOUND as the last error.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(u"Setup", u"Missing", nullptr), "");
    EXPECT_EQ(Get(u"Setup", u"Missing", u"dflt  "), "dflt");
}

TEST_F(FsProfileTest, CutToTheBuffer) {
    DWORD n = 0;
    // A buffer of 6 takes five characters and the null, so "Ordal Setup" is cut to "Ordal" and the
    // count is 5, that is size - 1.
    EXPECT_EQ(Get(u"Setup", u"Name", nullptr, 6, &n), "Ordal");
    EXPECT_EQ(n, 5u);
    // Size 12 fits the 11 characters and the null exactly, so the whole value comes back with a
    // count of 11.
    EXPECT_EQ(Get(u"Setup", u"Name", nullptr, 12, &n), "Ordal Setup");
    EXPECT_EQ(n, 11u);
    // The default is cut the same way: "default" in a buffer of 4 gives "def" and a count of 3.
    EXPECT_EQ(Get(u"Setup", u"Missing", u"default", 4, &n), "def");
    EXPECT_EQ(n, 3u);

    WCHAR buf[256];
    struct Case {
        const char16_t* section;
        DWORD size;
        DWORD ret;
        const char* list;
    };
    // With a null key the call lists key names, each ended by a null, with one more null after the
    // last. ret counts the list without that final null: the quoted "IP_*" name is 6 characters
    // plus its null, giving 7, with the quotes kept. Missing sections and sections without keys
    // give 0. A list cut by the buffer returns size - 2: in 10 characters "Name\0Emp" is 8, and
    // two nulls follow.
    const Case cases[] = {
        {u"Spaced Section", 64, 2, "k|"},
        {u"ports", 64, 7, "\"IP_*\"|"},
        {u"Nowhere", 64, 0, ""},
        {u"Empty Section", 64, 0, ""},
        {u"Setup", 10, 8, "Name|Emp"},  // cut: size - 2, two nulls at the end
    };
    for (const auto& c : cases) {
        // Filling the buffer with '#' shows which characters the call wrote beyond the returned
        // count.
        std::fill(std::begin(buf), std::end(buf), u'#');
        DWORD r = GetPrivateProfileStringW(c.section, nullptr, u"x", buf, c.size, file);
        EXPECT_EQ(r, c.ret) << U8(c.section);
        EXPECT_EQ(List(buf, r), c.list) << U8(c.section);
        // In every row a null follows the returned count, even when the list is empty.
        EXPECT_EQ(buf[r], 0) << U8(c.section);
        // Only for a cut list, where r is size - 2, is the second null checked; it is the last
        // character the buffer holds.
        if (r == c.size - 2) {
            EXPECT_EQ(buf[r + 1], 0) << U8(c.section);
        }
    }
    // With a null default the key listing is the same. Every key line of the first [Setup] is
    // named in file order, Dup and dup both, while blank lines, comment lines and the lines of the
    // second [setup] are left out.
    DWORD r = GetPrivateProfileStringW(u"Setup", nullptr, nullptr, buf, 256, file);
    EXPECT_EQ(List(buf, r), "Name|Empty|Quoted|Single|Half|Dup|dup|Indented|Number|Big|NoDigits|Eq|");
    // Section names come back in file order, trimmed of the blanks inside their brackets, and both
    // spellings of the repeated setup section appear.
    r = GetPrivateProfileSectionNamesW(buf, 64, file);
    EXPECT_EQ(List(buf, r), "Setup|Spaced Section|Ports|Empty Section|setup|");
    // A null section lists section names too. In 12 characters the size - 2 rule leaves 10,
    // "Setup\0Spac", which breaks the second name in the middle.
    r = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 12, file);
    EXPECT_EQ(r, 10u);
    EXPECT_EQ(List(buf, r), "Setup|Spac");
}

// How lines are split and which lines are keys: rows of (file bytes -> key
// listing of [s], value of s/k, section names).
TEST_F(FsProfileTest, LinesAndKeyListings) {
    struct Case {
        std::string bytes;
        const char* keys;
        const char* k;
        const char* sections;
    };
    const Case cases[] = {
        {"[s]\r\nk=v\r\nbare line\r\nj=\r\n", "k|j|", "v", "s|"},  // a line without "=" is no key
        {"[s]\rk=v\rj=w\r[t]\rx=1", "k|j|", "v", "s|t|"},          // a lone CR ends a line
        {"[s]\nk=v\r\n[t]\rx=1\n", "k|", "v", "s|t|"},              // endings mixed
        {std::string("[s]\r\nk=v\r\n\0", 12), "k|", "v", "s|"},     // a NUL at the end is no line
        {std::string("[s]\r\nk=v\r\n\0\0\0", 14), "k|", "v", "s|"},
        {"[s]\r\r\nk=v", "k|", "v", "s|"},  // CR CR LF: an empty line between
    };
    for (const auto& c : cases) {
        // Every row overwrites the same lines.ini, so each row is read from its own bytes alone.
        WriteFile(M().Linux("C:\\cfg\\lines.ini"), c.bytes);
        const char16_t* f = u"C:\\cfg\\lines.ini";
        WCHAR buf[64];
        // Key names of [s]: "bare line" in the first row has no "=" and stays out of the list,
        // while "j=" with an empty value is listed.
        DWORD r = GetPrivateProfileStringW(u"s", nullptr, u"", buf, 64, f);
        EXPECT_EQ(List(buf, r), c.keys) << c.bytes;
        EXPECT_EQ(Get(u"s", u"k", u"", 256, nullptr, f), c.k) << c.bytes;
        r = GetPrivateProfileSectionNamesW(buf, 64, f);
        EXPECT_EQ(List(buf, r), c.sections) << c.bytes;
    }
}

// Section names as Windows writes them: "Setup|Spaced Section|Ports|Empty Section|setup|" is 47
// characters and its final null; a buffer that holds exactly that counts as cut.
TEST_F(FsProfileTest, SectionNameBuffers) {
    struct Case {
        const char16_t* file;
        DWORD size;
        DWORD ret;
        const char* list;
        int nulls;  // nulls written after the list (the rest keeps '#')
    };
    // Worked sizes: 49 leaves one character spare, so the 47 characters and one closing null are
    // written. 48 could hold everything, yet the call drops setup's own null and returns 46
    // followed by two nulls. 47 gives 45 and cuts into "setup". Size 2 holds only the two nulls,
    // and size 1 only one.
    const Case cases[] = {
        {file, 49, 47, "Setup|Spaced Section|Ports|Empty Section|setup|", 1},
        {file, 48, 46, "Setup|Spaced Section|Ports|Empty Section|setup", 2},  // exactly fitting
        {file, 47, 45, "Setup|Spaced Section|Ports|Empty Section|setu", 2},
        {file, 2, 0, "", 2},
        {file, 1, 0, "", 1},
        {u"C:\\cfg\\none.ini", 64, 0, "", 1},  // a missing file: one null
    };
    for (const auto& c : cases) {
        WCHAR buf[64];
        std::fill(std::begin(buf), std::end(buf), u'#');
        DWORD r = GetPrivateProfileSectionNamesW(buf, c.size, c.file);
        EXPECT_EQ(r, c.ret) << c.size;
        EXPECT_EQ(List(buf, r), c.list) << c.size;
        for (int i = 0; i < c.nulls; ++i) EXPECT_EQ(buf[r + i], 0) << c.size << "/" << i;
        // Nothing is written past the nulls: the next character keeps its '#'.
        EXPECT_EQ(buf[r + c.nulls], u'#') << c.size;
    }
    // A null buffer returns 0.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(nullptr, 64, file), 0u);
}

// Arguments: GetPrivateProfileSectionW checks them; the integer of a missing
// section or key is read from the name list, as Windows reads it.
TEST_F(FsProfileTest, NullArguments) {
    WCHAR buf[64];
    struct SectionCase {
        const char16_t* section;
        WCHAR* buffer;
        DWORD ret;
        DWORD error;
    };
    // A null section, a null buffer or both is refused with ERROR_INVALID_PARAMETER. [Spaced
    // Section] gives "k=v" and its null, a count of 4, and sets ERROR_SUCCESS.
    const SectionCase sections[] = {
        {nullptr, buf, 0, ERROR_INVALID_PARAMETER},
        {u"Setup", nullptr, 0, ERROR_INVALID_PARAMETER},
        {nullptr, nullptr, 0, ERROR_INVALID_PARAMETER},
        {u"Spaced Section", buf, 4, ERROR_SUCCESS},
    };
    for (const auto& c : sections) {
        // 0xdead is seeded so the check proves that each call sets the last error itself.
        SetLastError(0xdead);
        EXPECT_EQ(GetPrivateProfileSectionW(c.section, c.buffer, 64, file), c.ret);
        EXPECT_EQ(GetLastError(), c.error);
    }
    struct IntCase {
        const char16_t* section;
        const char16_t* key;
        const char16_t* file;
        INT def;
        UINT value;
    };
    // The name list here starts with "Setup" for section names or "Name" for key names; neither
    // begins with a digit, so the result is 0 rather than the default. Only an empty list gives
    // the default: a missing file, a section without keys, or a missing section. A default of -1
    // comes back as UINT 0xFFFFFFFF.
    const IntCase ints[] = {
        {nullptr, nullptr, file, 70, 0},  // "Setup|..." is no number
        {u"Setup", nullptr, file, 70, 0},
        {nullptr, u"Name", file, 70, 0},
        {nullptr, nullptr, u"C:\\cfg\\none.ini", 70, 70},  // no names at all: the default
        {u"Empty Section", nullptr, file, -1, 0xFFFFFFFFu},
        {u"Nowhere", nullptr, file, 1, 1},
    };
    for (const auto& c : ints)
        EXPECT_EQ(GetPrivateProfileIntW(c.section, c.key, c.def, c.file), c.value)
            << (c.section ? U8(c.section) : "null") << "/" << (c.key ? U8(c.key) : "null");
    // No file name is win.ini.
    ASSERT_TRUE(WriteProfileStringW(u"windows", u"Count", u"12"));
    // Section and key are matched without regard to case: "Windows" and "count" find what was
    // written as "windows" and "Count".
    EXPECT_EQ(GetPrivateProfileIntW(u"Windows", u"count", 0, nullptr), 12u);
}

TEST_F(FsProfileTest, NullWrites) {
    // Host path of the file that each case removes and then checks for.
    const auto linux = M().Linux("C:\\cfg\\made.ini");
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
        BOOL ret;
        DWORD error;
        bool created;  // the missing file exists afterwards, empty
    };
    // A null section with a key or a value fails with ERROR_FILE_NOT_FOUND and creates nothing;
    // all three null succeeds and also creates nothing. With a section, a null key deletes the
    // section, ignoring the value, and a null value deletes the key. On a missing file both
    // succeed and leave an empty file behind.
    const Case cases[] = {
        {nullptr, u"key", u"string", FALSE, ERROR_FILE_NOT_FOUND, false},
        {nullptr, nullptr, u"string", FALSE, ERROR_FILE_NOT_FOUND, false},
        {nullptr, nullptr, nullptr, TRUE, ERROR_SUCCESS, false},  // a flush
        {u"App", nullptr, u"string", TRUE, ERROR_SUCCESS, true},
        {u"App", u"key", nullptr, TRUE, ERROR_SUCCESS, true},
        {u"App", nullptr, nullptr, TRUE, ERROR_SUCCESS, true},
    };
    for (const auto& c : cases) {
        // Removed first so each case starts with no file; removing a file that does not exist just
        // returns false.
        std::filesystem::remove(linux);
        SetLastError(0xdead);
        EXPECT_EQ(WritePrivateProfileStringW(c.section, c.key, c.value, u"C:\\cfg\\made.ini"), c.ret);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(std::filesystem::exists(linux), c.created);
        if (c.created) {
            EXPECT_EQ(ReadFile(linux), "");
        }
    }
    // Deleting what an existing file does not hold leaves it as it is.
    WriteFile(linux, "[A]\nk=v\n");
    // Section App is absent and [A] has no key named other, so ReadFile must still give the
    // LF-ended bytes: neither delete rewrote the file with CRLF.
    EXPECT_TRUE(WritePrivateProfileStringW(u"App", nullptr, nullptr, u"C:\\cfg\\made.ini"));
    EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"other", nullptr, u"C:\\cfg\\made.ini"));
    EXPECT_EQ(ReadFile(linux), "[A]\nk=v\n");
}

// This process holding the file open: rows of (access, share of the open ->
// error of a write, whether a read is refused).
TEST_F(FsProfileTest, SharingWithOwnOpens) {
    struct Case {
        DWORD access;
        DWORD share;
        DWORD writeError;
        bool readRefused;
    };
    // Unless the open is for FILE_READ_ATTRIBUTES alone, a write fails unless the open shares both
    // read and write. A read is refused only when an open with data access lacks FILE_SHARE_READ.
    // The attribute-only open shares nothing, yet it blocks neither reads nor writes.
    const Case cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, ERROR_SHARING_VIOLATION, false},
        {GENERIC_READ, FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION, true},
        {GENERIC_WRITE, FILE_SHARE_READ, ERROR_SHARING_VIOLATION, false},
        {GENERIC_WRITE, FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION, true},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, ERROR_SHARING_VIOLATION, false},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION, true},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SUCCESS, false},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SUCCESS, false},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ERROR_SUCCESS, false},
        {FILE_READ_ATTRIBUTES, 0, ERROR_SUCCESS, false},  // no data access: no sharing to ask
    };
    for (const auto& c : cases) {
        // Restores kIni because a successful write in the previous row changed Name.
        WriteFile(M().Linux("C:\\cfg\\Setup.ini"), kIni);
        HANDLE h = CreateFileW(file, c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        SetLastError(0xdead);
        // The write is made while the handle from CreateFileW is still open in this same process.
        BOOL written = WritePrivateProfileStringW(u"Setup", u"Name", u"changed", file);
        EXPECT_EQ(written, c.writeError == ERROR_SUCCESS) << c.access << "/" << c.share;
        EXPECT_EQ(GetLastError(), c.writeError) << c.access << "/" << c.share;
        // A refused read returns the default; otherwise the read shows the new value if the write
        // succeeded, and the original value if it did not.
        std::string expected = c.readRefused ? "(default)" : written ? "changed" : "Ordal Setup";
        EXPECT_EQ(Get(u"Setup", u"Name"), expected) << c.access << "/" << c.share;
        EXPECT_EQ(GetLastError(), c.readRefused ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS);
        CloseHandle(h);
        // With the handle closed the read is not refused and shows whatever the write left.
        EXPECT_EQ(Get(u"Setup", u"Name"), written ? "changed" : "Ordal Setup");
    }
}

TEST_F(FsProfileTest, Sections) {
    WCHAR buf[512];
    // The section is found without regard to case, and its lines come back as written, each ended
    // by a null, with blanks, quotes and the indented comment included. The blank line is left
    // out, and so are the lines of the second [setup].
    DWORD r = GetPrivateProfileSectionW(u"setup", buf, 512, file);
    EXPECT_EQ(List(buf, r),
              "Name = Ordal Setup |Empty=|Quoted=\"  spaced  \"|Single='x'|Half=\"open|Dup=first|dup=second|"
              "  ; indented comment|   Indented=yes|Number=-1|Big= 42abc|NoDigits=abc|Eq=a=b|");
    // Cut by the size - 2 rule: a buffer of 10 gives 8 characters, "Name = O".
    r = GetPrivateProfileSectionW(u"setup", buf, 10, file);
    EXPECT_EQ(r, 8u);
    EXPECT_EQ(List(buf, r), "Name = O");
    // A missing section and a section with no lines both give 0.
    EXPECT_EQ(GetPrivateProfileSectionW(u"Nowhere", buf, 512, file), 0u);
    EXPECT_EQ(GetPrivateProfileSectionW(u"Empty Section", buf, 512, file), 0u);
}

TEST_F(FsProfileTest, Integers) {
    struct Case {
        const char16_t* key;
        INT def;
        INT value;
    };
    // "-1" reads as -1 and "42abc" gives its leading digits, 42. Text without digits and an empty
    // value give 0 rather than the default; only a missing key gives the default, negative
    // defaults included.
    const Case cases[] = {
        {u"Number", 5, -1}, {u"Big", 5, 42}, {u"NoDigits", 5, 0}, {u"Empty", 5, 0}, {u"Missing", 7, 7}, {u"Missing", -3, -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"Setup", c.key, c.def, file)), c.value) << U8(c.key);
    // The result is a UINT, so -1 comes back as 0xFFFFFFFF.
    EXPECT_EQ(GetPrivateProfileIntW(u"Setup", u"Number", 0, file), 0xFFFFFFFFu);
}

TEST_F(FsProfileTest, Writes) {
    const char16_t* f = u"C:\\cfg\\new.ini";
    ASSERT_TRUE(WritePrivateProfileStringW(u"Sec", u"A", u"1", f));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Sec", u"B", u"two words", f));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"C", u"3", f));
    // Section and key match without regard to case. The line is rewritten in place with the new
    // key spelling "a", while the header keeps "[Sec]" from the first write.
    ASSERT_TRUE(WritePrivateProfileStringW(u"sec", u"a", u"one", f));  // replaces, keeps its place
    ASSERT_TRUE(WritePrivateProfileStringW(u"SEC", u"D", u"", f));     // appended to its section
    // New files get CRLF line ends and "key=value" lines without blanks; an empty value still
    // writes "D=".
    EXPECT_EQ(ReadFile(M().Linux("C:\\cfg\\new.ini")), "[Sec]\r\na=one\r\nB=two words\r\nD=\r\n[Other]\r\nC=3\r\n");
    EXPECT_EQ(Get(u"Sec", u"D", u"x", 256, nullptr, f), "");
    // Null value deletes the key, null key the section.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Sec", u"B", nullptr, f));
    // Deleting a key that is not there still succeeds.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Sec", u"Missing", nullptr, f));
    EXPECT_EQ(Get(u"Sec", u"B", u"gone", 256, nullptr, f), "gone");
    // Removes [Other] together with its header and its line C=3.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Other", nullptr, nullptr, f));
    EXPECT_EQ(ReadFile(M().Linux("C:\\cfg\\new.ini")), "[Sec]\r\na=one\r\nD=\r\n");
    // Whole sections.
    ASSERT_TRUE(WritePrivateProfileSectionW(u"Sec", u"x=1\0y=2\0", f));
    ASSERT_TRUE(WritePrivateProfileSectionW(u"Third", u"z=3\0", f));
    EXPECT_EQ(ReadFile(M().Linux("C:\\cfg\\new.ini")), "[Sec]\r\nx=1\r\ny=2\r\n[Third]\r\nz=3\r\n");
    // A file that cannot be written.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\none\\x.ini"));
    // A missing folder gives ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A read-only file gives ERROR_ACCESS_DENIED; the attribute is cleared again before the next
    // check.
    ASSERT_TRUE(SetFileAttributesW(f, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", f));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(SetFileAttributesW(f, FILE_ATTRIBUTE_NORMAL));
    // Once MachineTool's lock command has succeeded on the file, the write is refused with
    // ERROR_SHARING_VIOLATION.
    ASSERT_EQ(MachineTool({"lock", "C:\\cfg\\new.ini"}).exitCode, 0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", f));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST_F(FsProfileTest, EncodingsAreKept) {
    // Encodes text as UTF-16 little-endian, low byte first, without a BOM.
    auto utf16 = [](std::u16string_view text) {
        std::string bytes;
        for (char16_t ch : text) bytes += std::string{static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
        return bytes;
    };
    // "Grüße" and "ä" in code page 1252.
    auto western = [](std::u16string_view text) {
        // Keeps the low byte of each character. For the text used here this equals code page 1252,
        // because all its characters lie below 0x100 and outside 0x80 to 0x9F.
        std::string bytes;
        for (char16_t ch : text) bytes += static_cast<char>(ch);
        return bytes;
    };
    struct Case {
        const char* name;
        const char* codePage;  // machine.ini [Windows] AnsiCodePage; null: as the preset says
        std::string bom;
        std::function<std::string(std::u16string_view)> encode;
    };
    // The rows cover UTF-8 without a BOM under code page 65001, UTF-8 with a BOM, and UTF-16 with
    // its FF FE BOM. The last two run while the code page is 1252, so the BOM decides over the
    // code page.
    const Case cases[] = {
        {"C:\\cfg\\ansi.ini", nullptr, "", western},
        {"C:\\cfg\\utf8acp.ini", "65001", "", [](std::u16string_view t) { return U8(t); }},
        {"C:\\cfg\\bom8.ini", "1252", "\xEF\xBB\xBF", [](std::u16string_view t) { return U8(t); }},
        {"C:\\cfg\\RST_LIST.ini", "1252", "\xFF\xFE", utf16},
    };
    for (const auto& c : cases) {
        // The setting stays in force for the rows that follow; only the first row keeps the
        // preset.
        if (c.codePage) M().SetIni("Windows", "AnsiCodePage", c.codePage);
        const std::u16string text = u"[Liste]\r\nDrucker=Gr\u00FC\u00DFe\r\n";
        WriteFile(M().Linux(c.name), c.bom + c.encode(text));
        std::u16string f = U16(c.name);
        // Every encoding reads back as the same text, with section and key matched without regard
        // to case.
        EXPECT_EQ(Get(u"liste", u"drucker", u"", 256, nullptr, f.c_str()), "Gr\u00FC\u00DFe") << c.name;
        ASSERT_TRUE(WritePrivateProfileStringW(u"Liste", u"Neu", u"\u00E4", f.c_str()));
        // The appended line uses the file's own encoding and BOM, placed after the original lines,
        // which stay unchanged.
        EXPECT_EQ(ReadFile(M().Linux(c.name)), c.bom + c.encode(text + u"Neu=\u00E4\r\n")) << c.name;
    }
    // A new file is written in the machine's code page.
    for (const char* codePage : {"1252", "65001"}) {
        M().SetIni("Windows", "AnsiCodePage", codePage);
        const std::string name = std::string("C:\\cfg\\new") + codePage + ".ini";
        // The value holds one character that 1252 has below 0x80 plus ü, the euro sign that 1252
        // puts at 0x80, and U+4E00, which 1252 lacks.
        ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"Name", u"B\u00FCro \u20AC \u4E00", U16(name).c_str()));
        // Under 1252 the missing character is written as "?"; under 65001 all three are written as
        // UTF-8.
        EXPECT_EQ(ReadFile(M().Linux(name)), std::string(codePage) == "1252" ? "[S]\r\nName=B\xFCro \x80 ?\r\n"
                                                                             : "[S]\r\nName=B\u00FCro \u20AC \u4E00\r\n");
    }
}

// Writing one key leaves every other line of the file as it was, byte for
// byte: its line end, bytes that are no text in the file's encoding, a last
// line without a line end.
TEST_F(FsProfileTest, UntouchedLinesKeepTheirBytes) {
    struct Case {
        const char* what;
        const char* codePage;
        std::string before, after;
    };
    // Where lines end in LF or in CR alone, the rewritten Key line ends in CRLF while the other
    // lines keep their own ends. A last line without an end gets CRLF before the new key is
    // appended. The comment ;Key=no is no key, so only the real Key line changes.
    const Case cases[] = {
        {"code page 1252", "1252", "[A]\r\nName=B\xFCro\r\nKey=old\r\n", "[A]\r\nName=B\xFCro\r\nKey=new\r\n"},
        {"undefined 1252 bytes", "1252", "[A]\r\nX=\x81\x8D\x8F\x90\x9D\r\nKey=old\r\n",
         "[A]\r\nX=\x81\x8D\x8F\x90\x9D\r\nKey=new\r\n"},
        {"bytes that are no UTF-8", "65001", "[A]\r\nName=B\xFCro\r\nKey=old\r\n",
         "[A]\r\nName=B\xFCro\r\nKey=new\r\n"},
        {"line ends of the file kept", "1252", "[A]\nName=x\nKey=old\n[B]\nY=1", "[A]\nName=x\nKey=new\r\n[B]\nY=1"},
        {"last line without a line end", "1252", "[A]\r\nName=x", "[A]\r\nName=x\r\nKey=new\r\n"},
        {"lone CR line ends", "1252", "[A]\rName=\xFC\rKey=old\r[B]\rY=1", "[A]\rName=\xFC\rKey=new\r\n[B]\rY=1"},
        {"blanks and comments", "1252", "[A]  ; c\xE9\r\n  Name = x  \r\n;Key=no\r\nKey=old\r\n",
         "[A]  ; c\xE9\r\n  Name = x  \r\n;Key=no\r\nKey=new\r\n"},
    };
    for (const auto& c : cases) {
        // Each row sets its code page before writing the file's bytes.
        M().SetIni("Windows", "AnsiCodePage", c.codePage);
        WriteFile(M().Linux("C:\\cfg\\keep.ini"), c.before);
        ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"Key", u"new", u"C:\\cfg\\keep.ini")) << c.what;
        EXPECT_EQ(ReadFile(M().Linux("C:\\cfg\\keep.ini")), c.after) << c.what;
    }
    // The same in UTF-16: a line with an unpaired surrogate and an LF alone.
    const std::u16string before = u"[A]\nBad=\xD800x\r\nKey=old\r\n", after = u"[A]\nBad=\xD800x\r\nKey=new\r\n";
    // The same little-endian encoding as in EncodingsAreKept, with the FF FE BOM put in front.
    auto utf16 = [](std::u16string_view text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t ch : text) bytes += std::string{static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
        return bytes;
    };
    WriteFile(M().Linux("C:\\cfg\\keep.ini"), utf16(before));
    // The unpaired 0xD800 after Bad= has no UTF-8 form, yet its line must come back byte for byte.
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"Key", u"new", u"C:\\cfg\\keep.ini"));
    EXPECT_EQ(ReadFile(M().Linux("C:\\cfg\\keep.ini")), utf16(after));
}

TEST_F(FsProfileTest, SeesChangesOnDisk) {
    // This first read has parsed the file; the reads after it must notice each change.
    EXPECT_EQ(Get(u"Setup", u"Name"), "Ordal Setup");
    WriteFile(M().Linux("C:\\cfg\\Setup.ini"), "[Setup]\r\nName=changed\r\n");
    EXPECT_EQ(Get(u"Setup", u"Name"), "changed");
    // Same size, written again: still seen.
    WriteFile(M().Linux("C:\\cfg\\Setup.ini"), "[Setup]\r\nName=chanGED\r\n");
    // "chanGED" has the same length as "changed", so this read sees the change although the file's
    // size stayed the same.
    EXPECT_EQ(Get(u"Setup", u"Name"), "chanGED");
    // Our own write is seen by our next read as well.
    EXPECT_TRUE(WritePrivateProfileStringW(u"Setup", u"Name", u"mine", file));
    EXPECT_EQ(Get(u"Setup", u"Name"), "mine");
}

// win.ini's [windows], [Devices] and [PrinterPorts] are the user's registry
// keys and [Ports] the machine's, as on Windows NT: any text is kept, in every
// way the profile functions name win.ini, and the file is not written. Its
// other sections are the file's.
TEST_F(FsProfileTest, WinIniSectionsOfTheRegistry) {
    // Text far outside code page 1252, which must survive unchanged when stored in the registry.
    const std::u16string device = u"\u041f\u0435\u0447\u0430\u0442\u044c \u6253\u5370\u673a \u0393\u03c1\u03b1\u03c6\u03b5\u03af\u03bf,winspool,Ne00:";
    ASSERT_TRUE(WriteProfileStringW(u"windows", u"device", device.c_str()));
    // The [windows] write goes to the registry and does not create win.ini.
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Windows\\win.ini")));
    // Read back from HKEY_CURRENT_USER as the value Device under ...\Windows; TextOf must give the
    // text unchanged.
    auto stored = host::reg::Get(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", u"Device");
    ASSERT_TRUE(stored);
    EXPECT_EQ(host::reg::TextOf(stored->data), device);
    WCHAR buf[520];
    // No file name, the bare name WIN.INI and the full path all reach the same registry value; the
    // padded section name checks trimming there as well.
    for (const char16_t* file : {static_cast<const char16_t*>(nullptr), u"WIN.INI", u"C:\\Windows\\win.ini"}) {
        SCOPED_TRACE(file ? U8(file) : "no file name");
        DWORD n = GetPrivateProfileStringW(u" Windows ", u"Device", u"", buf, 520, file);
        EXPECT_EQ(std::u16string(buf, n), device);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    }
    ASSERT_TRUE(WriteProfileStringW(u"windows", u"Count", u"12"));
    EXPECT_EQ(GetProfileIntW(u"windows", u"count", 0), 12u);
    EXPECT_EQ(GetProfileIntW(u"windows", u"missing", 9), 9u);
    // A missing registry value gives the default with trailing blanks cut, and
    // ERROR_FILE_NOT_FOUND, just as a missing key in a file does.
    DWORD n = GetProfileStringW(u"windows", u"missing", u"none  ", buf, 520);
    EXPECT_EQ(U8(std::u16string(buf, n)), "none");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    n = GetProfileStringW(u"windows", nullptr, u"", buf, 520);
    EXPECT_EQ(std::u16string(buf, n), std::u16string(u"device\0Count\0", 13));  // as first written
    // With a null file name the section is read from win.ini, here coming back as the registry
    // values in name=value lines.
    n = GetPrivateProfileSectionW(u"windows", buf, 520, nullptr);
    EXPECT_EQ(std::u16string(buf, n), u"device=" + device + std::u16string(1, 0) + u"Count=12" + std::u16string(1, 0));
    // A null value deletes the registry value.
    ASSERT_TRUE(WriteProfileStringW(u"windows", u"device", nullptr));
    EXPECT_FALSE(host::reg::Get(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", u"Device"));
    // Writing [Devices] as a whole section makes one value per line. "Lab = winspool,COM1:" is
    // split at the "=" with blanks trimmed, so lab reads as "winspool,COM1:".
    ASSERT_TRUE(WritePrivateProfileSectionW(u"Devices", u"Office=winspool,LPT1:\0Lab = winspool,COM1:\0", nullptr));
    EXPECT_EQ(host::reg::Values(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices").size(), 2u);
    n = GetProfileStringW(u"devices", u"lab", u"", buf, 520);
    EXPECT_EQ(U8(std::u16string(buf, n)), "winspool,COM1:");
    // A null key clears every value under ...\Devices.
    ASSERT_TRUE(WriteProfileStringW(u"Devices", nullptr, nullptr));
    EXPECT_TRUE(host::reg::Values(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices").empty());
    // The machine's local ports are [Ports].
    n = GetProfileStringW(u"Ports", u"LPT1:", u"(none)", buf, 520);
    // LPT1: has an empty value among the machine's ports, so "" comes back instead of "(none)",
    // with ERROR_SUCCESS.
    EXPECT_EQ(U8(std::u16string(buf, n)), "");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Windows\\win.ini")));

    // Any other section is the file's.
    ASSERT_TRUE(WriteProfileStringW(u"Desktop", u"Wallpaper", u"ordal.bmp"));
    // [Desktop] is not a registry section, so this write creates win.ini in C:\Windows.
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Windows\\win.ini")));
    n = GetPrivateProfileStringW(u"desktop", u"wallpaper", u"", buf, 520, u"WIN.INI");
    EXPECT_EQ(U8(std::u16string(buf, n)), "ordal.bmp");
    // A file of that name elsewhere is a file of its own.
    ASSERT_TRUE(WritePrivateProfileStringW(u"windows", u"device", u"Other,winspool,LPT2:", u"C:\\cfg\\win.ini"));
    // C:\cfg\win.ini keeps its [windows] section in the file, and the registry value deleted above
    // stays absent.
    n = GetPrivateProfileStringW(u"windows", u"device", u"", buf, 520, u"C:\\cfg\\win.ini");
    EXPECT_EQ(U8(std::u16string(buf, n)), "Other,winspool,LPT2:");
    EXPECT_FALSE(host::reg::Get(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", u"Device"));
}

// The parsed file stays cached after a write; a write by another process,
// even of the same size right after ours, is seen by the next read.
TEST_F(FsProfileTest, WritesOfOtherProcessesAreSeenAtOnce) {
    const auto linux = M().Linux("C:\\cfg\\Setup.ini");
    WriteFile(linux, "[Setup]\r\nName=aaaa\r\n");
    // Each round alternates our write with a shell rewrite. "mine" and "th00" to "th09" are all
    // four characters long, so the file's size never changes.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(WritePrivateProfileStringW(u"Setup", u"Name", u"mine", file));
        EXPECT_EQ(Get(u"Setup", u"Name"), "mine");
        // printf runs in a separate shell process and writes the file without using the profile
        // functions.
        auto r = testsupport::Run({"/bin/sh", "-c", "printf '[Setup]\\r\\nName=th%02d\\r\\n' " + std::to_string(i) + " > '" +
                                           linux.string() + "'"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Builds the name that %02d prints, for example "th07" for i = 7.
        EXPECT_EQ(Get(u"Setup", u"Name"), "th" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    }
}

// What a write keeps in the cache reads as the file it wrote: the same writes
// made with the cache emptied before each call give the same file and the
// same answers.
TEST_F(FsProfileTest, TheProfileKeptAfterAWriteReadsAsTheFile) {
    struct Write {
        const char16_t* section;
        const char16_t* key;    // null: delete the section
        const char16_t* value;  // null: delete the key
    };
    struct Case {
        const char* what;
        const char* before;  // the file's bytes ("" and no file: none)
        std::vector<Write> writes;
        std::vector<std::pair<const char16_t*, const char16_t*>> reads;
    };
    // Each case pairs writes whose text may not survive a trip through the file with reads of what
    // the resulting file holds. The writes include a character the code page lacks, a line break
    // in a value, "=" in a key, a key starting with "[" or ";", and "]" in a section name.
    const Case cases[] = {
        {"a character the code page lacks", "[A]\r\nk=v\r\n", {{u"A", u"k", u"\x4E2D x"}}, {{u"A", u"k"}}},
        {"a line break in a value", "[A]\r\nk=v\r\n", {{u"A", u"k", u"one\r\nnext=two"}, {u"A", u"after", u"3"}},
         {{u"A", u"k"}, {u"A", u"next"}, {u"A", u"after"}}},
        {"a key with \"=\" in it", "", {{u"A", u"k=x", u"v"}, {u"A", u"k", u"w"}}, {{u"A", u"k"}, {u"A", u"k=x"}}},
        {"a key that starts a section", "[A]\r\n", {{u"A", u"[odd", u"v"}, {u"A", u"k", u"w"}},
         {{u"A", u"[odd"}, {u"A", u"k"}, {u"odd=v", u"k"}}},
        {"a key that is a comment", "[A]\r\n", {{u"A", u";c", u"v"}, {u"A", u"c", u"w"}}, {{u"A", u";c"}, {u"A", u"c"}}},
        {"a section name with \"]\"", "", {{u"S]x", u"k", u"v"}, {u"S", u"j", u"w"}}, {{u"S", u"k"}, {u"S]x", u"j"}}},
        {"a last line without a line end", "[A]\r\nx=1", {{u"B", u"y", u"2"}, {u"B", nullptr, nullptr}, {u"A", u"z", u"3"}},
         {{u"A", u"x"}, {u"A", u"z"}}},
        {"keys inserted before later sections", "[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n[A]\r\nc=1\r\n",
         {{u"A", u"n1", u"x"}, {u"B", u"n2", u"y"}, {u"A", u"a", u"2"}, {u"A", u"c", nullptr}, {u"B", u"b", u"3"}},
         {{u"A", u"n1"}, {u"B", u"n2"}, {u"A", u"a"}, {u"A", u"c"}, {u"B", u"b"}}},
        {"a key rewritten in another case", "[A]\r\nKey=1\r\n", {{u"a", u"KEY", u"2"}, {u"A", u"key", u"3"}},
         {{u"A", u"Key"}}},
    };
    // Writes c.writes to C:\cfg\name, first laying down c.before if it is not empty. With fresh
    // set, host::Machine::Use runs before every write, so each write parses the file from disk.
    auto write = [&](const Case& c, const std::string& name, bool fresh) {
        if (*c.before) WriteFile(M().Linux("C:\\cfg\\" + name), c.before);
        const std::u16string path = U16("C:\\cfg\\" + name);
        for (const auto& w : c.writes) {
            if (fresh) host::Machine::Use(M().Folder());
            EXPECT_TRUE(WritePrivateProfileStringW(w.section, w.key, w.value, path.c_str())) << c.what;
        }
    };
    // Collects each read, with the default "-" marking a miss, then the section list and the key
    // list of [A], all joined by "|" into one string.
    auto read = [&](const Case& c, const std::string& name) {
        const std::u16string path = U16("C:\\cfg\\" + name);
        std::string answers;
        for (const auto& [section, key] : c.reads) answers += Get(section, key, u"-", 256, nullptr, path.c_str()) + "|";
        WCHAR buf[1024];
        DWORD r = GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 1024, path.c_str());  // the sections
        answers += List(buf, r) + "|";
        r = GetPrivateProfileStringW(u"A", nullptr, u"", buf, 1024, path.c_str());  // the keys of [A]
        return answers + List(buf, r);
    };
    int n = 0;
    for (const auto& c : cases) {
        // kept and fresh get the same index, because the first initializer runs before the n++ in
        // the second.
        const std::string kept = "kept" + std::to_string(n) + ".ini", fresh = "fresh" + std::to_string(n++) + ".ini";
        write(c, kept, false);
        const std::string cached = read(c, kept);
        write(c, fresh, true);
        // Both ways of writing must produce identical bytes.
        EXPECT_EQ(ReadFile(M().Linux("C:\\cfg\\" + kept)), ReadFile(M().Linux("C:\\cfg\\" + fresh))) << c.what;
        // Discards what the kept writes left behind, so the second read of kept parses the file
        // itself and must match the answers given from the kept state.
        host::Machine::Use(M().Folder());
        EXPECT_EQ(read(c, kept), cached) << c.what;
    }
}

// Names the code page lacks are written as "?": after the write the writer
// finds what any other reader of the file finds, not the names it asked for.
TEST_F(FsProfileTest, AWriteThatLosesCharactersAnswersAsTheFileReads) {
    const std::u16string path = u"C:\\cfg\\lost.ini";
    const char16_t* office = u"\u041e\u0442\u0434\u0435\u043b";
    const char16_t* store = u"\u0421\u043a\u043b\u0430\u0434";
    // One name is used as a key and the other as a section, to cover both.
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", office, u"1", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(store, u"k", u"2", path.c_str()));
    const std::pair<const char16_t*, const char16_t*> reads[] = {{u"A", office}, {u"A", u"?????"}, {store, u"k"},
                                                                  {u"?????", u"k"}};
    std::string kept;
    for (const auto& [section, key] : reads) kept += Get(section, key, u"-", 256, nullptr, path.c_str()) + "|";
    // The names as asked miss ("-") and the question marks hit: the writer sees the file's text,
    // not the names it passed.
    EXPECT_EQ(kept, "-|1|-|2|");
    host::Machine::Use(M().Folder());  // what a process reading the file afresh finds
    std::string fresh;
    for (const auto& [section, key] : reads) fresh += Get(section, key, u"-", 256, nullptr, path.c_str()) + "|";
    // The fresh reader must agree with the writer on every read.
    EXPECT_EQ(fresh, kept);
}

}  // namespace fs_profile_test
