// INF files through the Setup API: the line grammar, string substitution,
// encodings, the line-context walk and the field accessors.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/setupapi/setupapi.h"
#include "tests/support/temp_machine.h"

namespace setupapi_inf_test {

using namespace testsupport;

// Checks how the Setup API reads INF files written into a temporary machine. The shared printer
// INF is written in ANSI and again in UTF-16 by the parameterised InfTest, and each test walks it
// with line contexts and field getters. Field and Text follow the API's two-call order: one call
// sizes the buffer, a second fills it. OpenText writes arbitrary bytes to one fixed path and
// reports the open's error and line, so table-driven tests can check the grammar case by case.
// Later tests cover directory ids in fields, [DestinationDirs] target paths, the cut-off of
// substituted text and the sharing of parses between opens.
const char* kPrinterInf =
    "; Ordal printer drivers\r\n"
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "Class=Printer ; the class\r\n"
    "Provider=%Maker%\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Maker% = Ordal, NTamd64\r\n"
    "\r\n"
    "[Ordal.NTamd64]\r\n"
    "\"Ordal LP-100\" = LP100.GPD, \\\r\n"
    "    USBPRINT\\OrdalLP-1007E3A , OrdalLP-1007E3A\r\n"
    "%Model2% = \"LP200, big.GPD\",\"say \"\"hi\"\"\" ; comment, not a field\r\n"
    "Plain line without key\r\n"
    "a, b, , c\r\n"
    "Num = 42, 0x1F, -7, twelve\r\n"
    "Pct = 100%%, %Unknown%\r\n"
    "\r\n"
    "[ordal.ntamd64]\r\n"
    "Merged = yes\r\n"
    "\r\n"
    "[Empty]\r\n"
    "[Strings]\r\n"
    "Maker = \"Ordal, Inc.\"\r\n"
    "Model2=Ordal LP-200\r\n";

// Writes the FF FE byte-order mark, then each UTF-16 unit low byte first; 'A' (0x0041) becomes 41
// 00. Characters outside the BMP come out as the two surrogate units U16 produced.
std::string Utf16Le(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (char16_t c : host::U16(utf8)) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// The first call reports the size in characters, terminator included, and the second fills the
// buffer; the resize then drops the terminator, so "yes" needs 4 and returns 3 characters. A
// failing call gives "<error>", a marker the line tests compare against for lines with no key.
std::u16string Field(const INFCONTEXT& ctx, DWORD index) {
    DWORD need = 0;
    if (!SetupGetStringFieldW(&ctx, index, nullptr, 0, &need)) return u"<error>";
    std::u16string buf(need, u'\0');
    // The size was already known, so no size output is requested.
    if (!SetupGetStringFieldW(&ctx, index, buf.data(), need, nullptr)) return u"<error>";
    buf.resize(need - 1);
    return buf;
}

std::string Text(const INFCONTEXT& ctx) {
    DWORD need = 0;
    // A null section and key make the call read the line that the context points to.
    EXPECT_TRUE(SetupGetLineTextW(&ctx, nullptr, nullptr, nullptr, nullptr, 0, &need));
    std::u16string buf(need, u'\0');
    EXPECT_TRUE(SetupGetLineTextW(&ctx, nullptr, nullptr, nullptr, buf.data(), need, nullptr));
    buf.resize(need - 1);
    return host::U8(buf);
}

class InfTest : public MachineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // true writes the UTF-16 copy. The open below uses a differently cased path and the
        // lowercase class "printer", so both are matched regardless of case.
        WriteFile(M().Linux("C:\\Drivers\\ordal.inf"), GetParam() ? Utf16Le(kPrinterInf) : kPrinterInf);
        // Preset to 99, so a successful open must reset it to 0.
        UINT errorLine = 99;
        inf_ = SetupOpenInfFileW(u"c:\\DRIVERS\\Ordal.inf", u"printer", INF_STYLE_WIN4, &errorLine);
        ASSERT_NE(inf_, INVALID_HANDLE_VALUE) << std::hex << GetLastError();
        EXPECT_EQ(errorLine, 0u);
    }
    void TearDown() override {
        SetupCloseInfFile(inf_);
        MachineTest::TearDown();
    }
    HINF inf_ = nullptr;
};

// Names the two instances Ansi and Utf16 instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Encodings, InfTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Utf16" : "Ansi"; });

TEST_P(InfTest, LinesParseAsWindowsReadsThem) {
    struct Case {
        DWORD index;
        const char* key;  // nullptr: the line has no key
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {0, "Ordal LP-100", {"LP100.GPD", "USBPRINT\\OrdalLP-1007E3A", "OrdalLP-1007E3A"}},
        {1, "Ordal LP-200", {"LP200, big.GPD", "say \"hi\""}},
        {2, "Plain line without key", {"Plain line without key"}},
        {3, nullptr, {"a", "b", "", "c"}},
        {4, "Num", {"42", "0x1F", "-7", "twelve"}},
        {5, "Pct", {"100%", "%Unknown%"}},
        {6, "Merged", {"yes"}},
    };
    // The section name is matched regardless of case, and the count includes the line merged in
    // from the second header.
    EXPECT_EQ(SetupGetLineCountW(inf_, u"ORDAL.NTAMD64"), 7);
    for (const auto& c : cases) {
        INFCONTEXT ctx{};
        ASSERT_TRUE(SetupGetLineByIndexW(inf_, u"Ordal.NTamd64", c.index, &ctx)) << c.index;
        // The field count leaves out the key.
        EXPECT_EQ(SetupGetFieldCount(&ctx), c.fields.size()) << c.index;
        if (c.key) {
            EXPECT_EQ(host::U8(Field(ctx, 0)), c.key);
        } else {
            // On a line without a key, field 0 fails with ERROR_INVALID_PARAMETER.
            EXPECT_FALSE(SetupGetStringFieldW(&ctx, 0, nullptr, 0, nullptr));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(host::U8(Field(ctx, static_cast<DWORD>(i + 1))), c.fields[i]) << c.index << "/" << i;
        // One past the last field fails too.
        EXPECT_FALSE(SetupGetStringFieldW(&ctx, static_cast<DWORD>(c.fields.size() + 1), nullptr, 0, nullptr));
    }
}

TEST_P(InfTest, ManufacturerWalkAndLineText) {
    INFCONTEXT ctx{};
    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Manufacturer", nullptr, &ctx));
    // Field 0 is the substituted key, without its quotes.
    EXPECT_EQ(host::U8(Field(ctx, 0)), "Ordal, Inc.");
    // The line text joins the fields with bare commas, dropping the blanks around them.
    EXPECT_EQ(Text(ctx), "Ordal,NTamd64");
    // The same context serves as input and output; past the section's only line the call fails
    // with ERROR_LINE_NOT_FOUND.
    EXPECT_FALSE(SetupFindNextLine(&ctx, &ctx));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);

    // The key is matched regardless of case against its substituted form.
    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Ordal.NTamd64", u"ordal lp-200", &ctx));
    // Quoted text keeps its comma and blank, and the doubled quotes come back as one.
    EXPECT_EQ(Text(ctx), "LP200, big.GPD,say \"hi\"");
    // Line text found by section and key, and a buffer one unit short.
    DWORD need = 0;
    WCHAR small[8];
    EXPECT_FALSE(SetupGetLineTextW(nullptr, inf_, u"Version", u"Provider", small, 11, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(need, 12u);  // "Ordal, Inc." and its terminator
}

TEST_P(InfTest, FindNextAndMatch) {
    INFCONTEXT ctx{};
    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Ordal.NTamd64", nullptr, &ctx));
    // The first line is counted before the loop, so seven lines give 7.
    int lines = 1;
    while (SetupFindNextLine(&ctx, &ctx)) ++lines;
    EXPECT_EQ(lines, 7);

    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Ordal.NTamd64", nullptr, &ctx));
    INFCONTEXT next{};
    // The key is matched regardless of case; the context's Line field is the zero-based index
    // within the section.
    ASSERT_TRUE(SetupFindNextMatchLineW(&ctx, u"MERGED", &next));
    EXPECT_EQ(next.Line, 6u);
    // The search starts after the given line, so the last match is not found again.
    EXPECT_FALSE(SetupFindNextMatchLineW(&next, u"Merged", &next));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
}

TEST_P(InfTest, MissingSectionsAndLines) {
    // Rows: section, key or index -> last error of the finding functions.
    struct Case {
        const char16_t* section;
        const char16_t* key;
        DWORD index;
    };
    const Case cases[] = {
        {u"NoSuchSection", nullptr, 0},  // a missing section is a missing line
        {u"NoSuchSection", u"Provider", 0},
        {u"Empty", nullptr, 0},
        {u"Version", u"NoKey", 3},
    };
    for (const auto& c : cases) {
        INFCONTEXT ctx{};
        // The preset shows each call wrote the error itself.
        SetLastError(0xdead);
        EXPECT_FALSE(SetupFindFirstLineW(inf_, c.section, c.key, &ctx));
        EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND) << host::U8(c.section);
        SetLastError(0xdead);
        EXPECT_FALSE(SetupGetLineByIndexW(inf_, c.section, c.index, &ctx));
        EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND) << host::U8(c.section);
        DWORD need = 77;
        SetLastError(0xdead);
        // Text lookup by section needs a key, so "Any" stands in when the case has none.
        EXPECT_FALSE(SetupGetLineTextW(nullptr, inf_, c.section, c.key ? c.key : u"Any", nullptr, 0, &need));
        EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND) << host::U8(c.section);
    }
    // Counting keeps telling a missing section from an empty one.
    EXPECT_EQ(SetupGetLineCountW(inf_, u"Empty"), 0);
    SetLastError(0xdead);
    // An empty section counts 0, while a missing one gives -1 and ERROR_SECTION_NOT_FOUND.
    EXPECT_EQ(SetupGetLineCountW(inf_, u"NoSuchSection"), -1);
    EXPECT_EQ(GetLastError(), ERROR_SECTION_NOT_FOUND);
}

TEST_P(InfTest, IntAndMultiSzFields) {
    INFCONTEXT ctx{};
    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Ordal.NTamd64", u"Num", &ctx));
    struct Case {
        DWORD index;
        bool ok;
        INT value;
    };
    // "0x1F" is read as hex, giving 31. "twelve" is not a number; index 0, the key "Num", fails,
    // and so does index 9, past the fields.
    const Case cases[] = {{1, true, 42}, {2, true, 31}, {3, true, -7}, {4, false, 0}, {0, false, 0}, {9, false, 0}};
    for (const auto& c : cases) {
        INT v = 1234;
        EXPECT_EQ(SetupGetIntField(&ctx, c.index, &v), c.ok ? TRUE : FALSE) << c.index;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.index;
        }
    }
    WCHAR multi[64];
    DWORD need = 0;
    // The field and every one after it, each NUL-terminated, plus a final NUL: "-7" (3) + "twelve"
    // (7) + 1 = 11 units, all counted in need.
    ASSERT_TRUE(SetupGetMultiSzFieldW(&ctx, 3, multi, 64, &need));
    EXPECT_EQ(std::u16string(multi, need), std::u16string(u"-7\0twelve\0\0", 11));
    // An empty field is 0.
    ASSERT_TRUE(SetupGetLineByIndexW(inf_, u"Ordal.NTamd64", 3, &ctx));  // "a, b, , c"
    INT v = 1234;
    SetLastError(0xdead);
    // An empty field reads as 0 and succeeds, with the last error set to NO_ERROR.
    EXPECT_TRUE(SetupGetIntField(&ctx, 3, &v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    // "a" is not a number, so it fails with ERROR_INVALID_DATA.
    EXPECT_FALSE(SetupGetIntField(&ctx, 1, &v));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST_F(MachineTest, InfOpenFailures) {
    WriteFile(M().Linux("C:\\Inf\\net.inf"), "[Version]\nSignature=$Chicago$\nClass=Net\n");
    WriteFile(M().Linux("C:\\Inf\\nosig.inf"), "[Version]\nClass=Printer\n");
    WriteFile(M().Linux("C:\\Inf\\bad.inf"), "[Version]\nSignature=$Chicago$\n\n[Broken\nx=1\n");
    WriteFile(M().Linux("C:\\Inf\\nosection.inf"), "x=1\n[Version]\n");
    struct Case {
        const char16_t* path;
        const char16_t* cls;
        DWORD style;
        DWORD error;
        UINT line;
    };
    const Case cases[] = {
        {u"C:\\Inf\\net.inf", u"Printer", INF_STYLE_WIN4, ERROR_CLASS_MISMATCH, 0},
        {u"C:\\Inf\\absent.inf", u"Printer", INF_STYLE_WIN4, ERROR_FILE_NOT_FOUND, 0},
        {u"C:\\NoFolder\\absent.inf", nullptr, INF_STYLE_WIN4, ERROR_FILE_NOT_FOUND, 0},
        {u"C:\\Inf\\nosig.inf", u"Printer", INF_STYLE_WIN4, ERROR_WRONG_INF_STYLE, 0},
        {u"C:\\Inf\\bad.inf", nullptr, INF_STYLE_WIN4, ERROR_BAD_SECTION_NAME_LINE, 4},
        {u"C:\\Inf\\nosection.inf", nullptr, INF_STYLE_WIN4, ERROR_EXPECTED_SECTION_NAME, 1},
    };
    for (const auto& c : cases) {
        // Preset to 77; the failures that point at no line write 0.
        UINT line = 77;
        SetLastError(0);
        EXPECT_EQ(SetupOpenInfFileW(c.path, c.cls, c.style, &line), INVALID_HANDLE_VALUE) << host::U8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << host::U8(c.path);
        EXPECT_EQ(line, c.line) << host::U8(c.path);
    }
    // Without a class, and in the old NT style, the same files open.
    HINF a = SetupOpenInfFileW(u"C:\\Inf\\net.inf", nullptr, INF_STYLE_WIN4, nullptr);
    HINF b = SetupOpenInfFileW(u"C:\\Inf\\nosig.inf", nullptr, INF_STYLE_OLDNT | INF_STYLE_WIN4, nullptr);
    EXPECT_NE(a, INVALID_HANDLE_VALUE);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    SetupCloseInfFile(a);
    SetupCloseInfFile(b);
}

const std::string kHeader = "[Version]\nSignature=\"$Windows NT$\"\n";

// Opens an INF of the given bytes from C:\Inf\t.inf; INVALID_HANDLE_VALUE with the error and line.
HINF OpenText(TempMachine& m, const std::string& bytes, DWORD* error = nullptr, UINT* line = nullptr) {
    WriteFile(m.Linux("C:\\Inf\\t.inf"), bytes);
    UINT l = 77;
    SetLastError(0xdead);
    HINF inf = SetupOpenInfFileW(u"C:\\Inf\\t.inf", nullptr, INF_STYLE_WIN4, &l);
    if (error) *error = inf == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (line) *line = l;
    return inf;
}

// Rows: the file -> the error and line SetupOpenInfFileW reports (0: it opens).
TEST_F(MachineTest, InfStrayLinesAndSectionLines) {
    struct Case {
        std::string bytes;
        DWORD error;
        UINT line;
    };
    const Case cases[] = {
        {"garbage1\ngarbage2\n[abc]\n" + kHeader, ERROR_EXPECTED_SECTION_NAME, 1},
        {"garbage1\ngarbage2\n[Strings]\n" + kHeader, 0, 0},  // a file with strings ignores them
        {";comment\ngarbage1\ngarbage2\n[abc]\n" + kHeader, ERROR_EXPECTED_SECTION_NAME, 2},
        {" \t\ngarbage1\n" + kHeader + "[strings]\n", 0, 0},
        {";aa\n;bb\n" + kHeader, 0, 0},
        {"[abc]\n" + kHeader, 0, 0},
        {kHeader + "[ab\r\n", ERROR_BAD_SECTION_NAME_LINE, 3},
        {kHeader + "\n\n[ab\x1a]\n", ERROR_BAD_SECTION_NAME_LINE, 5},  // Ctrl-Z ends the file
        {kHeader + "[" + std::string(255, 'A') + "]\r\n", 0, 0},
        {kHeader + "[" + std::string(256, 'A') + "]\r\n", ERROR_SECTION_NAME_TOO_LONG, 3},
        {kHeader + "[a;b]\r\n", 0, 0},  // a semicolon inside the brackets is part of the name
        {"\x1a" + kHeader, ERROR_WRONG_INF_STYLE, 0},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        UINT line = 0;
        HINF inf = OpenText(M(), c.bytes, &error, &line);
        EXPECT_EQ(error, c.error) << c.bytes;
        EXPECT_EQ(line, c.line) << c.bytes;
        if (inf != INVALID_HANDLE_VALUE) SetupCloseInfFile(inf);
    }
}

// Rows: section lines -> the name that finds the section, and its line count.
TEST_F(MachineTest, InfSectionNames) {
    struct Case {
        std::string text;
        const char16_t* name;
        LONG lines;
    };
    // Blanks before '[' and text after ']' are ignored, and names match regardless of case. The
    // name ends at the first ']', so "[Test[S]ection]" names "Test[S". Empty brackets give an
    // empty name, and the Ctrl-Z ends the file before k=1, so the count is 0.
    const Case cases[] = {
        {"   [TestSection]   dummy\r\nk=1\r\n", u"testsection", 1},
        {" [  Test Section  ] dummy\r\nk=1\r\n", u"  Test Section  ", 1},  // blanks inside the brackets stay
        {"[Test;Section] ; comment\r\nk=1\r\n", u"Test;Section", 1},
        {"[Test[S]ection]\r\nk=1\r\n", u"Test[S", 1},
        {"[Test\\Section]\r\nk=1\r\n", u"Test\\Section", 1},
        {"[]\r\nk=1\r\n", u"", 1},
        {"[TestSection] \x1a\nk=1\r\n", u"TestSection", 0},
    };
    for (const auto& c : cases) {
        HINF inf = OpenText(M(), kHeader + c.text);
        ASSERT_NE(inf, INVALID_HANDLE_VALUE) << c.text;
        EXPECT_EQ(SetupGetLineCountW(inf, c.name), c.lines) << c.text;
        SetupCloseInfFile(inf);
    }
    // Blanks inside the brackets are part of the name, so the trimmed name finds nothing.
    HINF inf = OpenText(M(), kHeader + " [  Test Section  ]\r\nk=1\r\n");
    SetLastError(0xdead);
    EXPECT_EQ(SetupGetLineCountW(inf, u"Test Section"), -1);
    EXPECT_EQ(GetLastError(), ERROR_SECTION_NOT_FOUND);
    SetupCloseInfFile(inf);
}

// Rows: the lines of [S] -> the first line's key (null: none) and fields, and the line count.
TEST_F(MachineTest, InfLineJoinsKeysAndControlCharacters) {
    struct Case {
        std::string text;
        const char* key;
        std::vector<std::string> fields;
        LONG lines;
    };
    const Case cases[] = {
        {"ab=cd \\\n    ef\n", "ab", {"cd ef"}, 1},  // the joined line loses its leading blanks
        {"ab=cd,\\\n\tef , gh\n", "ab", {"cd", "ef", "gh"}, 1},
        {"ab=cd \\ ; comment\n  ef\n", "ab", {"cd ef"}, 1},
        {"ab=\"cd \\\nef\n", "ab", {"cd \\"}, 2},  // inside an open quote a backslash is text
        {"ab=\"cd\"\\\nef\n", "ab", {"cdef"}, 1},
        {"a,b=c\n", nullptr, {"a", "b=c"}, 1},  // "=" after a comma is part of a field
        {"\"a=b\"=c\n", "a=b", {"c"}, 1},
        {"k=a=b,c=d\n", "k", {"a=b", "c=d"}, 1},
        {std::string("k=a\0b\nl\0=1\n", 12), "k", {"a b"}, 2},  // a NUL reads as a blank
        {"k=v\x1a\nlost=1\n", "k", {"v"}, 1},  // Ctrl-Z ends the file
    };
    for (const auto& c : cases) {
        HINF inf = OpenText(M(), kHeader + "[S]\n" + c.text);
        ASSERT_NE(inf, INVALID_HANDLE_VALUE) << c.text;
        EXPECT_EQ(SetupGetLineCountW(inf, u"S"), c.lines) << c.text;
        INFCONTEXT ctx{};
        ASSERT_TRUE(SetupFindFirstLineW(inf, u"S", nullptr, &ctx)) << c.text;
        // "<error>" is Field's marker for a line without a key.
        EXPECT_EQ(host::U8(Field(ctx, 0)), c.key ? c.key : "<error>") << c.text;
        ASSERT_EQ(SetupGetFieldCount(&ctx), c.fields.size()) << c.text;
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(host::U8(Field(ctx, static_cast<DWORD>(i + 1))), c.fields[i]) << c.text << "/" << i;
        SetupCloseInfFile(inf);
    }
    // The NUL of "l\0=1" made the key "l" with a blank that is dropped.
    HINF inf = OpenText(M(), kHeader + "[S]\n" + std::string("l\0=1\n", 5));
    INFCONTEXT ctx{};
    EXPECT_TRUE(SetupFindFirstLineW(inf, u"S", u"l", &ctx));
    SetupCloseInfFile(inf);
}

// Directory ids in fields, as the machine's folders say, for two machines.
class InfDirectoryIds : public ::testing::TestWithParam<std::string> {};

// Names the instances Win2000 and Win7.
INSTANTIATE_TEST_SUITE_P(Presets, InfDirectoryIds, ::testing::Values("win7-x64", "win2000"),
                         [](const auto& info) { return info.param == "win2000" ? "Win2000" : "Win7"; });

TEST_P(InfDirectoryIds, FieldsNameTheMachinesFolders) {
    TempMachine m(GetParam());
    const bool w2k = GetParam() == "win2000";
    const std::string win = w2k ? "C:\\WINNT" : "C:\\Windows";
    struct Case {
        const char* field;
        std::string value;
    };
    // Ids become the machine's folders. A folder is joined to what follows with exactly one
    // backslash, so %24% ("C:\") plus "\fred" gives "C:\fred", while "\\x" after %11% keeps both
    // backslashes. %01% and %1% are the INF's own folder. Unknown or non-numeric ids stay as
    // written, a string of the same name wins over an id, and "%%" after an id gives "%".
    const Case cases[] = {
        {"%10%", win},
        {"%11%\\unidrv.dll", win + "\\system32\\unidrv.dll"},
        {"%12%", win + "\\system32\\drivers"},
        {"%17%", win + "\\INF"},
        {"%24%", "C:\\"},
        {"%24%\\fred", "C:\\fred"},  // one backslash after the drive's root
        {"%30%\\fred\\x", "C:\\fred\\x"},
        {"%11%\\\\x", win + "\\system32\\\\x"},  // a folder without one keeps what follows
        {"%25%", win},
        {"%30%", "C:\\"},
        {"%01%\\LP100.GPD", "C:\\Inf\\LP100.GPD"},  // the INF's own folder
        {"%1%", "C:\\Inf"},
        {"%52%", win + "\\system32\\spool\\drivers"},
        {"%55%", win + "\\system32\\spool\\prtprocs"},
        {"%53%", w2k ? "C:\\Documents and Settings\\Administrator" : "C:\\Users\\Administrator"},
        {"%16422%", "C:\\Program Files"},
        {"%99%", "%99%"},  // an unknown id stays as written
        {"%10x%", "%10x%"},
        {"%Ten%", "ten"},  // a string of that name comes first
        {"%10%%%", win + "%"},
    };
    std::string body = kHeader + "[S]\n";
    // Each case becomes one quoted line of [S] in table order, so line indexes match case indexes.
    for (const auto& c : cases) body += std::string("k=\"") + c.field + "\"\n";
    // Defines Ten, so the %Ten% case reads the string and not an id.
    body += "[Strings]\nTen=ten\n";
    HINF inf = OpenText(m, body);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    INFCONTEXT ctx{};
    DWORD index = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(SetupGetLineByIndexW(inf, u"S", index++, &ctx));
        EXPECT_EQ(host::U8(Field(ctx, 1)), c.value) << c.field;
    }
    SetupCloseInfFile(inf);
}

// [DestinationDirs] read for a file-list section: its entry, else
// DefaultDestDir, else the system folder; directory ids as Windows knows them
// or as the caller set them on the handle, with a subfolder.
TEST_F(MachineTest, InfTargetPathsFollowDestinationDirs) {
    const std::string body = kHeader +
                             "[DestinationDirs]\nDefaultDestDir=66000\nCOLOR=66003\nSYS = 11\nSUB=66000,\"sub dir\"\n"
                             "WIN=10,Help\\Extra\nODD=12345\nTEXT=%Folder%\nOWN=%FolderId%\n"
                             "[Strings]\nFolder=C:\\Elsewhere\nFolderId=17\n";
    HINF inf = OpenText(M(), body);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    // Errors come back as "<error N>" text, so they compare with the expected paths; on success
    // need must equal the path length plus the terminator.
    auto target = [&](const char16_t* section, HINF handle = nullptr) -> std::string {
        WCHAR path[MAX_PATH] = {};
        DWORD need = 0;
        SetLastError(0xdead);
        if (!SetupGetTargetPathW(handle ? handle : inf, nullptr, section, path, MAX_PATH, &need))
            return "<error " + std::to_string(GetLastError()) + ">";
        EXPECT_EQ(need, std::char_traits<char16_t>::length(path) + 1);
        return host::U8(path);
    };
    // Before the printer class's ids are set, 66000 names no folder.
    EXPECT_EQ(target(u"COLOR"), "<error " + std::to_string(ERROR_INVALID_DATA) + ">");
    EXPECT_EQ(target(nullptr), "<error " + std::to_string(ERROR_INVALID_DATA) + ">");
    ASSERT_TRUE(SetupSetDirectoryIdW(inf, 66000, u"C:\\Windows\\system32\\spool\\drivers\\x64"));
    ASSERT_TRUE(SetupSetDirectoryIdW(inf, 66003, u"C:\\Windows\\system32\\spool\\drivers\\color"));
    struct Case {
        const char16_t* section;
        std::string path;
    };
    const Case cases[] = {
        {nullptr, "C:\\Windows\\system32\\spool\\drivers\\x64"},
        {u"FILES", "C:\\Windows\\system32\\spool\\drivers\\x64"},  // not named: DefaultDestDir
        {u"color", "C:\\Windows\\system32\\spool\\drivers\\color"},
        {u"SYS", "C:\\Windows\\system32"},
        {u"SUB", "C:\\Windows\\system32\\spool\\drivers\\x64\\sub dir"},
        {u"WIN", "C:\\Windows\\Help\\Extra"},
        {u"ODD", "<error " + std::to_string(ERROR_INVALID_DATA) + ">"},
        {u"TEXT", "<error " + std::to_string(ERROR_INVALID_DATA) + ">"},
        {u"OWN", "C:\\Windows\\INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(target(c.section), c.path) << (c.section ? host::U8(c.section) : "null");
    // The line of a context names the entry.
    INFCONTEXT ctx{};
    ASSERT_TRUE(SetupFindFirstLineW(inf, u"DestinationDirs", u"SYS", &ctx));
    WCHAR path[MAX_PATH] = {};
    // With a context on a [DestinationDirs] line, that line's entry is used; the size output may
    // be null.
    ASSERT_TRUE(SetupGetTargetPathW(nullptr, &ctx, nullptr, path, MAX_PATH, nullptr));
    EXPECT_EQ(host::U8(path), "C:\\Windows\\system32");
    // A buffer too small says how much it needs.
    DWORD need = 0;
    EXPECT_FALSE(SetupGetTargetPathW(inf, nullptr, u"SYS", path, 5, &need));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // "C:\Windows\system32" is 19 characters, plus the terminator, 20.
    EXPECT_EQ(need, 20u);
    // The ids are the handle's: another open of the file has none; one taken away is gone.
    HINF other = SetupOpenInfFileW(u"C:\\Inf\\t.inf", nullptr, INF_STYLE_WIN4, nullptr);
    EXPECT_EQ(target(u"COLOR", other), "<error " + std::to_string(ERROR_INVALID_DATA) + ">");
    SetupCloseInfFile(other);
    // A null path removes the id.
    ASSERT_TRUE(SetupSetDirectoryIdW(inf, 66003, nullptr));
    EXPECT_EQ(target(u"COLOR"), "<error " + std::to_string(ERROR_INVALID_DATA) + ">");
    // Id 0 with a null path removes every id set by the caller: DefaultDestDir's 66000 no longer
    // resolves either.
    ASSERT_TRUE(SetupSetDirectoryIdW(inf, 0, nullptr));
    EXPECT_EQ(target(nullptr), "<error " + std::to_string(ERROR_INVALID_DATA) + ">");
    EXPECT_FALSE(SetupSetDirectoryIdW(inf, 11, u"C:\\Nowhere"));  // the system's own ids are not the caller's
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetupCloseInfFile(inf);
    // A closed handle is refused with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(SetupSetDirectoryIdW(inf, 66000, u"C:\\"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Without [DestinationDirs] the files go to the system folder.
    HINF bare = OpenText(M(), kHeader);
    ASSERT_NE(bare, INVALID_HANDLE_VALUE);
    EXPECT_EQ(target(u"FILES", bare), "C:\\Windows\\system32");
    SetupCloseInfFile(bare);
}

TEST_F(MachineTest, InfSubstitutedTextIsCut) {
    const std::string big(5000, 'a');
    // The key k is just the 5000-character string; l puts "x" in front of it.
    HINF inf = OpenText(M(), kHeader + "[S]\nk=%big%\nl=x%big%\n[Strings]\nbig=" + big + "\n");
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    INFCONTEXT ctx{};
    ASSERT_TRUE(SetupFindFirstLineW(inf, u"S", u"k", &ctx));
    DWORD need = 0;
    EXPECT_TRUE(SetupGetStringFieldW(&ctx, 1, nullptr, 0, &need));
    // The substituted field is cut to 4096 characters; 4097 counts the terminator.
    EXPECT_EQ(need, 4097u);
    ASSERT_TRUE(SetupFindFirstLineW(inf, u"S", u"l", &ctx));
    // The cut applies to the whole field, so "x" plus 4095 'a' makes 4096.
    EXPECT_EQ(Field(ctx, 1), u"x" + std::u16string(4095, u'a'));
    SetupCloseInfFile(inf);
}

TEST_F(MachineTest, InfBareNameOpensFromTheInfFolder) {
    // A bare file name is looked for in the Windows INF folder, regardless of case.
    WriteFile(M().Linux("C:\\Windows\\INF\\ntprint.inf"), "[Version]\nSignature=$Windows NT$\nClass=Printer\n");
    HINF inf = SetupOpenInfFileW(u"NTPRINT.INF", u"Printer", INF_STYLE_WIN4, nullptr);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    SetupCloseInfFile(inf);
}

TEST_F(MachineTest, InfFunctionsAreSetupApiExports) {
    HMODULE setupapi = LoadLibraryW(u"SETUPAPI.DLL");
    ASSERT_NE(setupapi, nullptr);
    // Each name must be exported by SETUPAPI.DLL, including some this file never calls.
    for (const char* name : {"SetupOpenInfFileW", "SetupFindFirstLineW", "SetupGetLineTextW", "SetupFindNextLine",
                             "SetupCloseInfFile", "SetupCopyOEMInfW", "SetupGetStringFieldW", "SetupSetDirectoryIdW",
                             "SetupGetTargetPathW"})
        EXPECT_NE(GetProcAddress(setupapi, name), nullptr) << name;
    FreeLibrary(setupapi);
}

// Opens of an INF that is the same on disk share its parse. One that another
// process changed, even to the same size at once, is read again (handles open
// before keep what they read), and the same file reached from another folder
// has that folder as %01%.
TEST_F(MachineTest, InfParsesAreSharedWhileTheFileIsTheSame) {
    // The host path of the INF, used to write it from outside the machine.
    const auto linux = M().Linux("C:\\Infs\\a.inf");
    auto value = [](HINF inf, const char16_t* key) {
        INFCONTEXT ctx{};
        if (!SetupFindFirstLineW(inf, u"S", key, &ctx)) return std::string("<none>");
        return host::U8(Field(ctx, 1));
    };
    // A separate shell process rewrites the file, so the change comes from another process. Every
    // value is 4 characters, so the size stays the same, and printf's "%%" writes the "%" of
    // Here=%01%.
    auto write = [&](const std::string& one) {
        auto r = testsupport::Run({"/bin/sh", "-c",
                      "printf '[Version]\\r\\nSignature=\"$Windows NT$\"\\r\\n[S]\\r\\nOne=" + one +
                          "\\r\\nHere=%%01%%\\r\\n' > '" + linux.string() + "'"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    };
    std::filesystem::create_directories(linux.parent_path());
    write("aa00");
    HINF first = SetupOpenInfFileW(u"C:\\Infs\\a.inf", nullptr, INF_STYLE_WIN4, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Ten quick rewrites, "bb01" to "bb10"; each new open must read the new value despite the
    // unchanged size.
    for (int i = 1; i <= 10; ++i) {
        const std::string one = "bb" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        write(one);
        HINF inf = SetupOpenInfFileW(u"c:\\infs\\A.INF", nullptr, INF_STYLE_WIN4, nullptr);
        ASSERT_NE(inf, INVALID_HANDLE_VALUE);
        EXPECT_EQ(value(inf, u"One"), one);
        SetupCloseInfFile(inf);
    }
    // The handle opened first keeps the parse it read when it opened.
    EXPECT_EQ(value(first, u"One"), "aa00");
    SetupCloseInfFile(first);
    // A file the other process made unreadable as an INF fails again.
    WriteFile(linux, "stray line\r\n[S]\r\n");
    UINT line = 0;
    EXPECT_EQ(SetupOpenInfFileW(u"C:\\Infs\\a.inf", nullptr, INF_STYLE_WIN4, &line), INVALID_HANDLE_VALUE);
    EXPECT_EQ(line, 1u);
    // One file, two folders.
    write("cc00");
    std::filesystem::create_directories(M().Linux("C:\\Other"));
    // A hard link makes the same file reachable from a second folder; %01% follows the path it was
    // opened by.
    std::filesystem::create_hard_link(linux, M().Linux("C:\\Other\\b.inf"));
    for (const auto& [path, folder] : {std::pair{u"C:\\Infs\\a.inf", "C:\\Infs"}, {u"C:\\Other\\b.inf", "C:\\Other"}}) {
        HINF inf = SetupOpenInfFileW(path, nullptr, INF_STYLE_WIN4, nullptr);
        ASSERT_NE(inf, INVALID_HANDLE_VALUE);
        EXPECT_EQ(value(inf, u"Here"), folder);
        SetupCloseInfFile(inf);
    }
}

}  // namespace setupapi_inf_test
