// Wide C-string functions, case mapping and number parsing.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/base/utf.h"
#include "host/base/wstr.h"

namespace text_wstr_test {

using host::U8;

// Reduces any comparison result to -1, 0 or 1, so that functions returning a difference of any
// size can be checked against one expected sign; for example, SignOf(-32) is -1.
int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(TextWstr, CaseInsensitiveComparison) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    };
    // The expected signs fix which letters fold. ı and ſ match their ASCII capitals, and σ and ς
    // both match Σ. ß, ĸ and İ are not folded to ASCII, so ß stays above either case of S.
    const Case cases[] = {
        // ASCII
        {u"abc", u"ABC", 0},
        {u"Win2003VISTA_x64", u"Win2003VISTA_X64", 0},
        {u"InsDrv.ini", u"INSDRV.INI", 0},
        {u"a", u"B", -1},
        {u"b", u"A", 1},
        {u"abc", u"abcd", -1},
        {u"", u"", 0},
        // Latin-1
        {u"äöüéàç", u"ÄÖÜÉÀÇ", 0},
        {u"ÿ", u"Ÿ", 0},
        {u"µ", u"Μ", 0},
        {u"ß", u"SS", 1},
        {u"×", u"÷", -1},
        {u"ø", u"Ø", 0},
        // Latin Extended-A
        {u"łódź", u"ŁÓDŹ", 0},
        {u"őű", u"ŐŰ", 0},
        {u"žš", u"ŽŠ", 0},
        {u"ĳ", u"Ĳ", 0},
        {u"ŉ", u"ŉ", 0},
        {u"ı", u"I", 0},
        {u"i", u"İ", -1},
        {u"ſ", u"S", 0},
        {u"ĸ", u"K", 1},
        // Greek, Cyrillic
        {u"σς", u"ΣΣ", 0},
        {u"жё", u"ЖЁ", 0},
        // ASCII, then other letters
        {u"Druckerß", u"DRUCKERß", 0},
        {u"abc", u"abcé", -1},
        {u"abcé", u"ABC", 1},
        {u"Printer ı", u"PRINTER I", 0},
        {u"Printer ſ1", u"printer S2", -1},
    };
    // Each pair goes through four comparisons. _wcsicmp and CompareNoCase may return any
    // magnitude, so SignOf reduces them, while lstrcmpiW must return exactly -1, 0 or 1.
    // CompareNoCase8 gets the same texts converted to UTF-8.
    for (const auto& c : cases) {
        EXPECT_EQ(SignOf(_wcsicmp(c.a, c.b)), c.sign) << U8(c.a) << " / " << U8(c.b);
        EXPECT_EQ(lstrcmpiW(c.a, c.b), c.sign) << U8(c.a) << " / " << U8(c.b);
        EXPECT_EQ(SignOf(host::CompareNoCase(c.a, c.b)), c.sign) << U8(c.a) << " / " << U8(c.b);
        EXPECT_EQ(SignOf(host::CompareNoCase8(U8(c.a), U8(c.b))), c.sign) << U8(c.a) << " / " << U8(c.b);
    }
    // With a count of 3 the comparison stops before X and y; with 4 it reaches them and differs.
    EXPECT_EQ(_wcsnicmp(u"abcX", u"ABCy", 3), 0);
    EXPECT_NE(_wcsnicmp(u"abcX", u"ABCy", 4), 0);
    // Two null pointers are equal, and a null pointer sorts below an empty string.
    EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
    EXPECT_EQ(lstrcmpiW(nullptr, u""), -1);
    EXPECT_EQ(lstrcmpiA("Ärger", "äRGER"), 0);  // UTF-8, as no machine is open
}

// Every mapped letter of the Latin, Greek and Cyrillic blocks maps back, except
// the letters that share their upper or lower case with another.
TEST(TextWstr, CaseMappingRoundTrips) {
    const std::u16string oneWay = u"\u00B5\u0131\u017F\u01C5\u01C8\u01CB\u01F2\u03C2\u03D0\u03D1\u03D5\u03D6\u03F0\u03F1\u03F5";
    // The range runs from the space through the Cyrillic blocks. Code units that no mapping
    // changes skip both checks below.
    for (char32_t c = 0x20; c < 0x530; ++c) {
        auto u = static_cast<char16_t>(c);
        char16_t upper = host::ToUpper(u), lower = host::ToLower(u);
        // Also skipped: 0x130 lowers to plain i (checked at the end), whose upper case is I, so
        // its round trip cannot come back. 0x3F4 is excluded in the same way.
        if (oneWay.find(u) != std::u16string::npos || u == 0x130 || u == 0x3F4) continue;
        if (upper != u) {
            EXPECT_EQ(host::ToLower(upper), u) << std::hex << static_cast<unsigned>(c);
        }
        if (lower != u) {
            EXPECT_EQ(host::ToUpper(lower), u) << std::hex << static_cast<unsigned>(c);
        }
    }
    EXPECT_EQ(host::ToUpper(u'ÿ'), u'Ÿ');
    // ß and ÷ have no single-unit upper case, so ToUpper leaves them as they are.
    EXPECT_EQ(host::ToUpper(u'ß'), u'ß');
    EXPECT_EQ(host::ToUpper(u'÷'), u'÷');
    EXPECT_EQ(host::ToLower(u'İ'), u'i');
}

TEST(TextWstr, OrdinalComparison) {
    EXPECT_LT(lstrcmpW(u"B", u"a"), 0);  // by code unit
    // 'e' (0x65) is above 'E' (0x45), and lstrcmpW reports this as exactly 1.
    EXPECT_EQ(lstrcmpW(u"Yes", u"YES"), 1);
    EXPECT_EQ(lstrcmpW(u"Yes", u"Yes"), 0);
    EXPECT_EQ(lstrcmpW(nullptr, u"a"), -1);
    EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
    // é (0xE9) is above z (0x7A) by code unit.
    EXPECT_GT(wcscmp(u"\u00E9", u"z"), 0);
    EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
}

TEST(TextWstr, CopyAndConcatenate) {
    WCHAR buf[8];
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    // The count includes the terminator, so 4 copies three characters and a NUL.
    EXPECT_EQ(lstrcpynW(buf, u"abcdef", 4), buf);
    EXPECT_EQ(U8(buf), "abc");
    // A count of 1 leaves room only for the terminator.
    lstrcpynW(buf, u"abcdef", 1);
    EXPECT_EQ(U8(buf), "");
    lstrcpyW(buf, u"ab");
    lstrcatW(buf, u"cd");
    EXPECT_EQ(U8(buf), "abcd");
    EXPECT_EQ(lstrcpyW(nullptr, u"x"), nullptr);

    struct Case {
        const char* name;
        errno_t got, expected;
        const char* text;
    };
    // Eight buffers of 4 units each, with room for three characters. Case i writes into b[i], so
    // the loop below pairs each case with the buffer of the same index. The two-argument forms
    // take their size from the array.
    WCHAR b[8][4];
    // b[6] holds "p" beforehand so the concatenation case has something to append to.
    b[6][0] = u'p';
    b[6][1] = 0;
    // A count larger than the room gives ERANGE and an emptied buffer, while _TRUNCATE keeps the
    // three characters that fit and returns STRUNCATE. The last case copies "ab" first; appending
    // "cd" would then need 5 units.
    const Case cases[] = {
        {"wcscpy_s fits", wcscpy_s(b[0], u"abc"), 0, "abc"},
        {"wcscpy_s too long", wcscpy_s(b[1], u"abcd"), ERANGE, ""},
        {"wcsncpy_s count", wcsncpy_s(b[2], u"abcdef", 2), 0, "ab"},
        {"wcsncpy_s truncate", wcsncpy_s(b[3], u"abcdef", _TRUNCATE), STRUNCATE, "abc"},
        {"wcsncpy_s too long", wcsncpy_s(b[4], u"abcdef", 5), ERANGE, ""},
        {"wcscpy_s null source", wcscpy_s(b[5], nullptr), EINVAL, ""},
        {"wcscat_s fits", wcscat_s(b[6], u"qr"), 0, "pqr"},
        {"wcscat_s too long", (wcscpy_s(b[7], u"ab"), wcscat_s(b[7], u"cd")), ERANGE, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].got, cases[i].expected) << cases[i].name;
        EXPECT_EQ(U8(b[i]), cases[i].text) << cases[i].name;
    }
    EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), EINVAL);

    // ß has no single-unit capital, so the upper-casing keeps it while é becomes É.
    WCHAR up[] = u"Straße é";
    EXPECT_EQ(_wcsupr_s(up), 0);
    EXPECT_EQ(U8(up), "STRAßE É");
    EXPECT_EQ(_wcslwr_s(up), 0);
    EXPECT_EQ(U8(up), "straße é");
}

TEST(TextWstr, CharFunctions) {
    WCHAR s[] = u"abc é";
    EXPECT_EQ(CharUpperW(s), s);
    EXPECT_EQ(U8(s), "ABC É");
    // A pointer value below 0x10000 is taken as one character, and the mapped character comes back
    // as the pointer's value.
    auto single = CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'é')));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(single), static_cast<ULONG_PTR>(u'É'));
    auto lower = CharLowerW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'Q')));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(lower), static_cast<ULONG_PTR>(u'q'));
    // Only the first 2 units are lowered, and the count is returned: "ABC É" becomes "abC É".
    EXPECT_EQ(CharLowerBuffW(s, 2), 2u);
    EXPECT_EQ(U8(s), "abC É");
    EXPECT_EQ(CharNextW(s), s + 1);
    // s + 5 is the terminator, and CharNextW does not step past it.
    EXPECT_EQ(CharNextW(s + 5), s + 5);

    const char16_t* text = u"a\\b\\c.txt";
    EXPECT_EQ(wcschr(text, u'\\'), text + 1);
    // Searching for 0 finds the terminator after the 9 characters.
    EXPECT_EQ(wcschr(text, 0), text + 9);
    EXPECT_EQ(wcschr(text, u'z'), nullptr);
    EXPECT_EQ(wcsrchr(text, u'\\'), text + 3);
    EXPECT_EQ(wcsstr(text, u"c.t"), text + 4);
    EXPECT_EQ(wcsstr(text, u""), text);
    // The backslash at index 1 comes before the dot at index 5.
    EXPECT_EQ(wcspbrk(text, u".\\"), text + 1);
    EXPECT_EQ(wcspbrk(text, u"qz"), nullptr);
}

TEST(TextWstr, NumberParsing) {
    struct Case {
        const char16_t* text;
        long long expected;
    };
    // Leading whitespace is skipped, and parsing stops at the first non-digit. A sign must touch
    // the digits ("- 5" gives 0). "0x1A" reads only its 0. _wtol is expected to give the same
    // values, so both clamp at the 32-bit limits.
    const Case cases[] = {
        {u"42", 42},           {u"  42", 42},         {u"\t\n 7x", 7},     {u"-17abc", -17},
        {u"+5", 5},            {u"abc", 0},           {u"", 0},            {u"- 5", 0},
        {u"0x1A", 0},          {u"007", 7},           {u"2147483647", INT_MAX},
        {u"99999999999", INT_MAX}, {u"-99999999999", INT_MIN}, {u"-2147483648", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_wtoi(c.text), c.expected) << U8(c.text);
        EXPECT_EQ(_wtol(c.text), c.expected) << U8(c.text);
    }
    EXPECT_EQ(_wtoi(nullptr), 0);
    EXPECT_EQ(_wtoi64(u"-12345678901"), -12345678901LL);
    EXPECT_EQ(_wtoi64(u"99999999999999999999"), LLONG_MAX);

    struct BaseCase {
        const char16_t* text;
        int base;
        long long value;
        size_t consumed;
    };
    // consumed is end - text. Base 0 picks hex after "0x" and octal after a leading 0, so "012" is
    // 10. With no digits ("zz"), end stays at the start. "0x" in base 16 consumes only the 0.
    // "-2147483649" is read in full but clamps to INT_MIN.
    const BaseCase based[] = {
        {u"0x1A", 16, 26, 4},     {u"1A", 16, 26, 2},      {u"  -0x10", 0, -16, 7}, {u"012", 0, 10, 3},
        {u"12", 0, 12, 2},        {u"zz", 10, 0, 0},       {u"0x", 16, 0, 1},       {u"777", 8, 511, 3},
        {u"101b", 2, 5, 3},       {u"-2147483649", 10, INT_MIN, 11},
    };
    for (const auto& c : based) {
        char16_t* end = nullptr;
        EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << U8(c.text);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << U8(c.text);
    }
    EXPECT_EQ(wcstoul(u"FFFFFFFF", nullptr, 16), 0xFFFFFFFFu);
    // "-1" is negated in unsigned arithmetic, and hex overflow clamps to 0xFFFFFFFF.
    EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(wcstoul(u"100000000", nullptr, 16), 0xFFFFFFFFu);
    // A window handle written in hexadecimal comes back sign-extended through LONG.
    auto handle = static_cast<LONG_PTR>(static_cast<LONG>(wcstoul(u"FFFF1234", nullptr, 16)));
    EXPECT_EQ(handle, static_cast<LONG_PTR>(static_cast<int32_t>(0xFFFF1234)));
}

TEST(TextWstr, SplitAndMakePath) {
    struct Case {
        const char16_t* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The drive is the letter and colon. The directory keeps its trailing separator and accepts
    // '/'. The extension begins at the last dot of the final component, so a dot inside a
    // directory never counts, and ".profile" has an empty name.
    const Case cases[] = {
        {u"C:\\dir\\sub\\name.ext", "C:", "\\dir\\sub\\", "name", ".ext"},
        {u"name", "", "", "name", ""},
        {u"\\\\server\\share\\x.ini", "", "\\\\server\\share\\", "x", ".ini"},
        {u"C:name.tar.gz", "C:", "", "name.tar", ".gz"},
        {u"dir/file.", "", "dir/", "file", "."},
        {u".profile", "", "", "", ".profile"},
        {u"C:\\dir.d\\file", "C:", "\\dir.d\\", "file", ""},
        {u"C:\\", "C:", "\\", "", ""},
        {u"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
        ASSERT_EQ(_wsplitpath_s(c.path, drive, dir, name, ext), 0) << U8(c.path);
        EXPECT_EQ(U8(drive), c.drive) << U8(c.path);
        EXPECT_EQ(U8(dir), c.dir) << U8(c.path);
        EXPECT_EQ(U8(name), c.name) << U8(c.path);
        EXPECT_EQ(U8(ext), c.ext) << U8(c.path);
    }
    WCHAR name[_MAX_FNAME], small[3];
    // ".txt" needs 5 units but ext has 3, so the call fails and the name buffer is emptied too. A
    // null drive or directory with size 0 is skipped.
    EXPECT_EQ(_wsplitpath_s(u"C:\\d\\file.txt", nullptr, 0, nullptr, 0, name, _MAX_FNAME, small, 3), ERANGE);
    EXPECT_EQ(U8(name), "");
    // A null directory with a non-zero size is rejected.
    EXPECT_EQ(_wsplitpath_s(u"C:\\d\\file.txt", nullptr, 0, nullptr, 4, name, _MAX_FNAME, nullptr, 0), EINVAL);
    WCHAR ext[_MAX_EXT];
    _wsplitpath(u"D:\\setup\\Setup.exe", nullptr, nullptr, name, ext);
    EXPECT_EQ(U8(name), "Setup");
    EXPECT_EQ(U8(ext), ".exe");

    WCHAR path[_MAX_PATH];
    // A colon is added after the bare drive, a separator after the directory, and a dot before the
    // extension. The next call shows nothing is doubled when these are already present.
    EXPECT_EQ(_wmakepath_s(path, u"C", u"\\dir", u"name", u"ext"), 0);
    EXPECT_EQ(U8(path), "C:\\dir\\name.ext");
    EXPECT_EQ(_wmakepath_s(path, u"", u"dir/", u"n", u".e"), 0);
    EXPECT_EQ(U8(path), "dir/n.e");
    EXPECT_EQ(_wmakepath_s(path, nullptr, nullptr, u"n", nullptr), 0);
    EXPECT_EQ(U8(path), "n");
    WCHAR tiny[6];
    // The result needs 16 units, tiny has 6, and the buffer is left empty.
    EXPECT_EQ(_wmakepath_s(tiny, u"C:", u"\\dir", u"name", u"ext"), ERANGE);
    EXPECT_EQ(U8(tiny), "");
}

TEST(TextWstr, StrSafe) {
    WCHAR buf[6];
    // Counts include the terminator, so 6 holds five characters.
    EXPECT_EQ(StringCchCopyW(buf, 6, u"abc"), S_OK);
    EXPECT_EQ(StringCchCatW(buf, 6, u"de"), S_OK);
    EXPECT_EQ(U8(buf), "abcde");
    // Appending "f" would need 7 units, and the buffer keeps its old contents.
    EXPECT_EQ(StringCchCatW(buf, 6, u"f"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(U8(buf), "abcde");
    // The copy is cut to three characters yet still reports the shortage.
    EXPECT_EQ(StringCchCopyW(buf, 4, u"abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(U8(buf), "abc");
    EXPECT_EQ(StringCchCopyW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(U8(buf), "abc");
    // At most 2 units are taken from the source.
    EXPECT_EQ(StringCchCopyNW(buf, 6, u"abcdef", 2), S_OK);
    EXPECT_EQ(U8(buf), "ab");

    size_t length = 99;
    EXPECT_EQ(StringCchLengthW(u"abc", 10, &length), S_OK);
    EXPECT_EQ(length, 3u);
    // No terminator lies within the first 3 units, so the call fails and sets the length to 0.
    EXPECT_EQ(StringCchLengthW(u"abc", 3, &length), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(StringCchLengthW(nullptr, 3, &length), STRSAFE_E_INVALID_PARAMETER);
}

}  // namespace text_wstr_test
