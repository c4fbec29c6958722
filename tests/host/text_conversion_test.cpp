// Code page conversions, the narrow text functions and FormatMessageW.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/base/codepage.h"
#include "host/base/cstring.h"
#include "host/base/format.h"
#include "host/base/formatmessage.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_main.h"

namespace text_conversion_test {

using host::U8;

// MultiByteToWideChar in two steps (size, then text); error code on failure.
std::u16string ToWide(const std::string& text, DWORD flags = 0, DWORD* error = nullptr) {
    // Clearing the error first shows whether the sizing call set one, and the error is read before
    // the second call can change it.
    SetLastError(0);
    int n = MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (error) *error = GetLastError();
    // A zero return yields "<fail>", so tests compare strings in both the success and the failure
    // case.
    if (n == 0) return u"<fail>";
    // The '?' fill is overwritten; if the second call returns a count other than n, the EXPECT
    // fails.
    std::u16string out(static_cast<size_t>(n), u'?');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), n), n);
    return out;
}

std::u16string Message(DWORD code, DWORD flags = 0, DWORD size = 1024) {
    WCHAR buffer[1024];
    // 0x400 is the neutral language with the default sublanguage; size lets a test shrink the
    // usable buffer while the array stays 1024 long.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | flags, nullptr, code, 0x400,
                             buffer, size, nullptr);
    return n ? std::u16string(buffer, n) : u"<none>";
}

// Passes FormatMessageW a real va_list without FORMAT_MESSAGE_ARGUMENT_ARRAY, so the inserts are
// read in order from the variadic arguments.
DWORD FormatWithList(LPWSTR buffer, DWORD size, LPCWSTR text, ...) {
    va_list args;
    va_start(args, text);
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, text, 0, 0, buffer, size, &args);
    va_end(args);
    return n;
}

TEST(TextConversion, Utf8ToUtf16) {
    // "a€𝄞" with the terminator: a surrogate pair for U+1D11E.
    const char* text = "a\xE2\x82\xAC\xF0\x9D\x84\x9E";
    // Length -1 counts the terminator: 'a', '€', the surrogate pair for U+1D11E and the terminator
    // make 5 UTF-16 units.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 5);
    WCHAR out[5];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, out, 5), 5);
    EXPECT_EQ(std::u16string(out, 5), std::u16string(u"a€\U0001D11E", 5));
    // An explicit length writes no terminator.
    WCHAR two[2] = {u'x', u'x'};
    // Both slots start as 'x', so the check sees only what the call wrote.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", 2, two, 2), 2);
    EXPECT_EQ(two[1], u'b');

    struct Case {
        const char* in;
        std::u16string out;
    };
    // Each bad input becomes U+FFFD. A cut sequence counts once; an encoded surrogate, an overlong
    // form, a value above U+10FFFF and stray continuation bytes give one U+FFFD per byte.
    const Case cases[] = {
        {"\xC3", u"\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},  // a cut sequence is one replacement
        {"\xE2\x82x", u"\uFFFDx"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xC0\x80", u"\uFFFD\uFFFD"},            // an overlong form
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xF0\x9D\x84", u"\uFFFD"},
        {"\x80\xBF", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        // Without flags the bad bytes are replaced; with MB_ERR_INVALID_CHARS the sizing call
        // returns 0 and sets ERROR_NO_UNICODE_TRANSLATION for every row.
        EXPECT_EQ(ToWide(c.in), c.out) << c.in;
        DWORD error = 0;
        EXPECT_EQ(ToWide(c.in, MB_ERR_INVALID_CHARS, &error), u"<fail>");
        EXPECT_EQ(error, ERROR_NO_UNICODE_TRANSLATION);
    }
    // Valid input still converts under the strict flag.
    EXPECT_EQ(ToWide("ok", MB_ERR_INVALID_CHARS), u"ok");
}

TEST(TextConversion, Utf16ToUtf8) {
    const char16_t* text = u"a€\U0001D11E";
    // 9 bytes: 1 for 'a', 3 for '€', 4 for U+1D11E and 1 for the terminator.
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 9);
    char out[9];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 9, nullptr, nullptr), 9);
    EXPECT_STREQ(out, "a\xE2\x82\xAC\xF0\x9D\x84\x9E");

    // A high surrogate with no low surrogate after it.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    char narrow[16] = {};
    // The lone surrogate becomes U+FFFD, three bytes in UTF-8, so 'a', EF BF BD and 'b' make 5
    // bytes; a count of 3 writes no terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, narrow, 16, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(narrow, 5), "a\xEF\xBF\xBD" "b");
    SetLastError(0);
    // WC_ERR_INVALID_CHARS turns the same input into a failure.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, narrow, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

    // The ANSI code page takes the default character arguments.
    BOOL used = TRUE;
    // 6 counts the terminator after "plain"; nothing needed the default character, so used is
    // cleared.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"plain", -1, narrow, 16, "?", &used), 6);
    EXPECT_FALSE(used);
    // The lone surrogate is written as the "?" default and used is set; "a?b" plus the terminator
    // is 4.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, -1, narrow, 16, "?", &used), 4);
    EXPECT_TRUE(used);
    EXPECT_STREQ(narrow, "a?b");
}

// The ANSI code page is the machine's: CP_ACP converts as the profile
// functions read ANSI files, 1252 on a Western machine, else UTF-8.
class AnsiCodePageTest : public testsupport::MachineTest {};

// For each AnsiCodePage setting, GetACP and GetOEMCP both follow it. "Büro €" is read from its
// bytes in that code page, and writing it back adds "一", which 1252 lacks.
TEST_F(AnsiCodePageTest, IsTheMachinesOwn) {
    const struct {
        const char* codePage;
        std::string narrow;  // "Büro €" and, written, "Büro € 一"
        std::string written;
    } cases[] = {{"1252", "B\xFCro \x80", "B\xFCro \x80 ?"},
                 {"65001", "B\xC3\xBCro \xE2\x82\xAC", "B\xC3\xBCro \xE2\x82\xAC \xE4\xB8\x80"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        M().SetIni("Windows", "AnsiCodePage", c.codePage);
        // The setting is a decimal string, so stoul gives the expected code page number.
        EXPECT_EQ(GetACP(), static_cast<UINT>(std::stoul(c.codePage)));
        EXPECT_EQ(GetOEMCP(), GetACP());
        WCHAR wide[16] = {};
        // 7 is six characters plus the terminator in both code pages, even though the UTF-8 input
        // has more bytes.
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, c.narrow.c_str(), -1, wide, 16), 7);
        EXPECT_EQ(std::u16string(wide), u"B\u00FCro \u20AC");
        char narrow[32] = {};
        BOOL used = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, 0, u"B\u00FCro \u20AC \u4E00", -1, narrow, 32, "?", &used);
        // With -1 the result counts the terminator: in 1252, "B\xFCro \x80 ?" is 8 bytes, so n is
        // 9.
        EXPECT_EQ(n, static_cast<int>(c.written.size() + 1));
        EXPECT_EQ(std::string(narrow), c.written);
        // Only 1252 needs the default character, for U+4E00; UTF-8 can encode every character.
        EXPECT_EQ(used, c.codePage == std::string("1252"));
    }
    // Code page 1252 may be named, and converts the same on any machine.
    WCHAR wide[4] = {};
    // 1252 is a known code page and 932 is not; converting with 932 fails with
    // ERROR_INVALID_PARAMETER.
    EXPECT_TRUE(IsValidCodePage(1252));
    EXPECT_FALSE(IsValidCodePage(932));
    // In 1252, byte E9 is é and byte 80 is €, so two bytes give two UTF-16 units.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "\xE9\x80", 2, wide, 4), 2);
    EXPECT_EQ(std::u16string(wide), u"\u00E9\u20AC");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, 0, "a", 1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// "drucker-b\u00FCro" as narrow text: its bytes in a code page, upper-cased,
// and a name that differs from it in its "\u00FC" only ("drucker-b\u00F6ro").
struct NarrowName {
    // The AnsiCodePage setting under which the three byte strings are that code page's encoding.
    const char* codePage;
    std::string name, upper, other;
};
// The same three names, once in 1252 and once in UTF-8.
const NarrowName kAnsiName{"1252", "drucker-b\xFCro", "DRUCKER-B\xDCRO", "drucker-b\xF6ro"};
const NarrowName kUtf8Name{"65001", "drucker-b\xC3\xBCro", "DRUCKER-B\xC3\x9CRO", "drucker-b\xC3\xB6ro"};

struct NarrowRow {
    const char* what;
    std::string got, expected;  // narrow results as bytes, wide ones as UTF-8
};

// What each narrow text function makes of the name, and what it should.
std::vector<NarrowRow> NarrowTextRows(const NarrowName& n) {
    // The wide and UTF-8 forms of the name, used as inputs beside the narrow name and as the
    // expected wide results.
    const char16_t* wide = u"drucker-b\u00FCro";
    const std::string utf8 = "drucker-b\xC3\xBCro";
    const char* narrow = n.name.c_str();
    // Inserts for FORMAT_MESSAGE_ARGUMENT_ARRAY: %1 takes the narrow name and %2 the wide one; the
    // FormatMessageW call below uses only %1, marked !hs!.
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(narrow), reinterpret_cast<DWORD_PTR>(wide)};
    // In FormatMessageA a plain %1 is a narrow string and %2!S! a wide one, and the message's own
    // text is narrow too, so all three must come out as the same bytes.
    const std::string messageA = "%1 %2!S! " + n.name;
    char bufferA[64] = {};
    const DWORD lengthA = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, messageA.c_str(),
                                         0, 0, bufferA, 64, reinterpret_cast<va_list*>(inserts));
    WCHAR bufferW[64] = {};
    // !hs! marks the insert as narrow in the wide function, so it is converted from the ANSI code
    // page.
    const DWORD lengthW = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%1!hs!", 0, 0,
                                         bufferW, 64, reinterpret_cast<va_list*>(inserts));
    // Wide results go through U8 so both sides compare as UTF-8 bytes; the lstrcmpiA row expects 0
    // against the upper-cased name and 1 against the "ö" name, so both case folding and ordering
    // must handle the non-ASCII letter.
    return {
        {"CStringA of a wide text", CStringA(wide).Str(), n.name},
        {"CStringA of a CString", CStringA(CString(wide)).Str(), n.name},
        {"CString of a narrow text", U8(CString(narrow).Str()), utf8},
        {"CString of a CStringA", U8(CString(CStringA(narrow)).Str()), utf8},
        {"FormatW %S", U8(host::FormatW(u"%S", narrow)), utf8},
        {"FormatW %hs", U8(host::FormatW(u"%hs", narrow)), utf8},
        {"FormatA %s, %S and its own text", host::FormatA(("%s %S " + n.name).c_str(), narrow, wide),
         n.name + " " + n.name + " " + n.name},
        {"FormatMessageA, narrow and wide inserts", std::string(bufferA, lengthA), n.name + " " + n.name + " " + n.name},
        {"FormatMessageW, a narrow insert", U8(std::u16string(bufferW, lengthW)), utf8},
        {"lstrcmpiA", std::to_string(lstrcmpiA(n.upper.c_str(), narrow)) + " " + std::to_string(lstrcmpiA(narrow, n.other.c_str())),
         "0 1"},
    };
}

void CheckNarrowRows(const NarrowName& n) {
    // Every row is checked, and a failure names the code page and the row.
    for (const auto& row : NarrowTextRows(n)) EXPECT_EQ(row.got, row.expected) << n.codePage << ": " << row.what;
}

// The narrow text functions read and write the ANSI code page of the machine
// this process has open, as the CP_ACP conversions do.
TEST_F(AnsiCodePageTest, NarrowTextFunctionsUseIt) {
    // The code page changes between the two names within one process, so the narrow functions must
    // pick up the current code page on each call.
    for (const NarrowName* n : {&kAnsiName, &kUtf8Name}) {
        M().SetIni("Windows", "AnsiCodePage", n->codePage);
        CheckNarrowRows(*n);
    }
    // What code page 1252 lacks becomes "?", as Windows makes it.
    M().SetIni("Windows", "AnsiCodePage", "1252");
    EXPECT_EQ(CStringA(u"\u043F\u0440 1").Str(), "?? 1");
    EXPECT_EQ(host::FormatA("%S", u"\u6253"), "?");
}

// The child: the narrow text functions in a process that opens no machine.
int NarrowWithoutMachineMain() {
    // Returns the number of failed rows, which becomes the child's exit code; each failure is
    // printed to stderr, which the parent shows.
    int failed = 0;
    for (const auto& row : NarrowTextRows(kUtf8Name)) {
        if (row.got == row.expected) continue;
        std::cerr << row.what << ": \"" << row.got << "\", not \"" << row.expected << "\"\n";
        ++failed;
    }
    return failed;
}
// Registers the child under the name the parent passes in kHelperVariable, so this executable
// started with that variable runs NarrowWithoutMachineMain.
const testsupport::Helper g_narrowWithoutMachine("narrow-text-without-machine", NarrowWithoutMachineMain);

// Where no machine is open (the host's own texts, a program before it opens
// its machine) narrow text is UTF-8, and asking for it opens no machine: the
// folder the child is given holds none, so opening one would fail.
TEST(TextConversion, NarrowTextWithoutAMachineIsUtf8) {
    namespace fs = std::filesystem;
    // A per-process path under the temporary folder that nothing creates beforehand, so if it
    // exists after the run the child created it.
    const fs::path none = fs::temp_directory_path() / ("no-machine-" + std::to_string(getpid()));
    const fs::path state = none / "state";
    // The child is this same executable, found through /proc/self/exe; HOST_MACHINE and
    // XDG_STATE_HOME both point inside the missing folder, so any machine or state the child wrote
    // would appear under it.
    const testsupport::RunResult child =
        testsupport::Run({fs::read_symlink("/proc/self/exe").string()},
                         {{testsupport::kHelperVariable, "narrow-text-without-machine"},
                          {"HOST_MACHINE", (none / "machine").string()},
                          {"XDG_STATE_HOME", state.string()}});
    // A nonzero exit code is the number of rows that failed, and their text is in child.err.
    EXPECT_EQ(child.exitCode, 0) << child.err;
    EXPECT_FALSE(fs::exists(none));
}

TEST(TextConversion, Errors) {
    char narrow[4];
    WCHAR wide[4];
    // Runs one conversion with the error cleared and returns its result together with the error it
    // set.
    auto run = [](auto call) {
        SetLastError(0);
        int r = call();
        return std::pair<int, DWORD>(r, GetLastError());
    };
    // Each case is wrong in one way: the output is too small ("abcdef" needs 7 units and "€" needs
    // 4 bytes), the text is null, the length is 0 or below -1, a flag or default character is not
    // allowed with CP_UTF8, the code page is unknown, or a size comes with no buffer.
    const std::pair<const char*, std::pair<int, DWORD>> cases[] = {
        {"mb small buffer", run([&] { return MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, wide, 4); })},
        {"mb null text", run([&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 4); })},
        {"mb zero length", run([&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4); })},
        {"mb bad length", run([&] { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 4); })},
        {"mb flags", run([&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", -1, wide, 4); })},
        {"mb code page", run([&] { return MultiByteToWideChar(12345, 0, "a", -1, wide, 4); })},
        {"wc small buffer", run([&] { return WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, narrow, 3, nullptr, nullptr); })},
        {"wc default char with UTF-8",
         run([&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 4, "?", nullptr); })},
        {"wc flags", run([&] { return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", -1, narrow, 4, nullptr, nullptr); })},
        {"wc null output with size", run([&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -1, nullptr, 4, nullptr, nullptr); })},
    };
    // Expected errors in the same order as the cases; the static_assert keeps the two arrays the
    // same length.
    const DWORD expected[] = {
        ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER,
        ERROR_INVALID_FLAGS,       ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER,
        ERROR_INVALID_FLAGS,       ERROR_INVALID_PARAMETER,
    };
    static_assert(std::size(cases) == std::size(expected));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Every failing conversion returns 0.
        EXPECT_EQ(cases[i].second.first, 0) << cases[i].first;
        EXPECT_EQ(cases[i].second.second, expected[i]) << cases[i].first;
    }
}

// Texts come from FORMAT_MESSAGE_FROM_SYSTEM through Message; 0x80070005 is the HRESULT that wraps
// Win32 code 5, so it gives the same text.
TEST(TextFormatMessage, SystemTexts) {
    struct Case {
        DWORD code;
        const char* text;
    };
    const Case cases[] = {
        {2, "The system cannot find the file specified.\r\n"},
        {5, "Access is denied.\r\n"},
        {32, "The process cannot access the file because it is being used by another process.\r\n"},
        {112, "There is not enough space on the disk.\r\n"},
        {1223, "The operation was canceled by the user.\r\n"},
        {1722, "The RPC server is unavailable.\r\n"},
        {193, "%1 is not a valid Win32 application.\r\n"},  // inserts left alone
        {0x80070005, "Access is denied.\r\n"},              // an HRESULT of a Win32 code
    };
    for (const auto& c : cases) EXPECT_EQ(U8(Message(c.code)), c.text) << c.code;

    // Every code the host answers with has a text of one line.
    const DWORD codes[] = {2,    3,    5,    6,    8,    18,   32,   33,   80,   87,   112,  120,
                           122,  123,  126,  127,  145,  183,  193,  234,  258,  259,  1051, 1056,
                           1060, 1062, 1223, 1300, 1707, 1722, 1796, 1801, 1805, 10054};
    // Each text must end with ".\r\n", and its only newline must be that last one, so the text is
    // a single line.
    for (DWORD code : codes) {
        std::u16string text = Message(code);
        ASSERT_GT(text.size(), 2u) << code;
        EXPECT_TRUE(text.ends_with(u".\r\n")) << code;
        EXPECT_EQ(text.find(u'\n'), text.size() - 1) << code;
    }

    // FORMAT_MESSAGE_MAX_WIDTH_MASK replaces the final line break with one space.
    EXPECT_EQ(U8(Message(2, FORMAT_MESSAGE_MAX_WIDTH_MASK)), "The system cannot find the file specified. ");
}

// Each row returns 0 with its own error: an unknown code, a network message missing from the
// system table, an 8-unit buffer too small for the 44-character text of code 2, a language (0x407)
// with no texts, and flags that name no source.
TEST(TextFormatMessage, Failures) {
    WCHAR buffer[8];
    struct Case {
        const char* name;
        DWORD flags;
        DWORD code;
        DWORD language;
        DWORD size;
        DWORD error;
    };
    const DWORD system = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const Case cases[] = {
        {"unknown code", system, 0x12345, 0x400, 8, ERROR_MR_MID_NOT_FOUND},
        {"network message", system, NERR_ServerNotStarted, 0x400, 8, ERROR_MR_MID_NOT_FOUND},
        {"small buffer", system, 2, 0x400, 8, ERROR_INSUFFICIENT_BUFFER},
        {"other language", system, 2, 0x407, 8, ERROR_RESOURCE_LANG_NOT_FOUND},
        {"no source", 0, 2, 0x400, 8, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(FormatMessageW(c.flags, nullptr, c.code, c.language, buffer, c.size, nullptr), 0u) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_EQ(FormatMessageW(system, nullptr, 5, 0x409, buffer, 8, nullptr), 0u);  // "Access is denied.\r\n" needs 20
    WCHAR fits[20];
    // With 20 units the text fits, and the return of 19 leaves out the terminator.
    EXPECT_EQ(FormatMessageW(system, nullptr, 5, 0x409, fits, 20, nullptr), 19u);
}

TEST(TextFormatMessage, AllocatedBuffer) {
    LPWSTR text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the buffer argument is the address of a pointer that
    // receives the allocated text, and size 0 is the least it may allocate.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, 5, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    ASSERT_EQ(n, 19u);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(U8(text), "Access is denied.\r\n");
    // The block holds at least the 19 characters and the terminator.
    EXPECT_GE(LocalSize(text), 20 * sizeof(WCHAR));
    // LocalFree returns null on success.
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(TextFormatMessage, Inserts) {
    WCHAR buffer[128];
    // ARGUMENT_ARRAY inserts are pointer-sized values numbered from 1: %1 is "one", %2 is "two",
    // %3 is the number 42 and %4 is a narrow string.
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(u"one"), reinterpret_cast<DWORD_PTR>(u"two"), 42,
                        reinterpret_cast<DWORD_PTR>("narrow")};
    struct Case {
        const char16_t* text;
        const char* expected;
    };
    // A printf-style spec goes between exclamation marks, so 42 becomes 002a with !04x! and "42  "
    // with !-4u!. %n is CR LF and %% is a percent sign, while %., %! and "% " give the character
    // after the percent. %0 ends the output with no line break, and a lone trailing % is dropped.
    const Case cases[] = {
        {u"%2 then %1", "two then one"},
        {u"%1!s!|%3!d!|%3!04x!|%3!-4u!|", "one|42|002a|42  |"},
        {u"%4!S! %4!hs!", "narrow narrow"},
        {u"a%nb%%c%.%!% ", "a\r\nb%c.! "},
        {u"abc%0def", "abc"},
        {u"100%", "100"},
    };
    for (const auto& c : cases) {
        DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, c.text, 0, 0, buffer, 128,
                                 reinterpret_cast<va_list*>(args));
        EXPECT_EQ(U8(std::u16string(buffer, n)), c.expected) << U8(c.text);
    }

    // Inserts from a va_list of pointer-sized values.
    DWORD n = FormatWithList(buffer, 128, u"%2!d! files in %1", u"C:\\Temp", static_cast<DWORD_PTR>(7));
    EXPECT_EQ(U8(std::u16string(buffer, n)), "7 files in C:\\Temp");

    // Without arguments the inserts are only kept when they are to be ignored.
    n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"%1 and %2!d! stay%n", 0, 0,
                       buffer, 128, nullptr);
    EXPECT_EQ(U8(std::u16string(buffer, n)), "%1 and %2!d! stay\r\n");
    SetLastError(0);
    // With neither arguments nor IGNORE_INSERTS, an insert has no value and the call fails with
    // ERROR_INVALID_PARAMETER; a text without inserts still formats, %n included, as the next call
    // shows.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1 missing", 0, 0, buffer, 128, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"no inserts%n", 0, 0, buffer, 128, nullptr);
    EXPECT_EQ(U8(std::u16string(buffer, n)), "no inserts\r\n");

    // Typed inserts: a missing or wrong argument gives nothing.
    EXPECT_EQ(U8(host::FormatMessageString(u"%1 has %2!d! pages%3", u"Doc", 3)), "Doc has 3 pages");
    // Text given where !d! expects a number gives an empty insert.
    EXPECT_EQ(U8(host::FormatMessageString(u"[%1!d!]", u"text")), "[]");
    // A vector supplies the inserts in order, so %1 is its first element.
    EXPECT_EQ(U8(host::FormatMessageString(u"%2-%1", std::vector<std::u16string>{u"a", u"b"})), "b-a");
}

}  // namespace text_conversion_test
