// The printf-style formatter and its C-style wrappers.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "host/base/cstring.h"
#include "host/base/format.h"
#include "host/base/utf.h"

namespace text_format_test {

using host::FormatA;
using host::FormatW;
using host::U8;

// The formatting runs while each array of cases is built, so Check only compares the finished
// results.
struct Case {
    const char* expected;  // UTF-8
    std::u16string got;
};

// Each result is converted to UTF-8 and failures carry the row index.
void Check(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(U8(cases[i].got), cases[i].expected) << "case " << i;
}

// An unscoped enum passed to %d prints its value, 3.
enum Color { kRed = 3 };

// %u and %x read -42 as a 32-bit unsigned value, 2^32 - 42 = 4294967254 (ffffffd6). %#x of 0
// prints no prefix, %#o of 42 gives 052, and %.0d of 0 prints nothing.
TEST(TextFormat, Integers) {
    // Worked sizes: %d keeps the low 32 bits of 12345678901, which is 12345678901 - 3 * 2^32 =
    // -539222987; %hu of -1 is 65535, %hhd of 128 is -128, and %Ix uses 64 bits.
    const Case cases[] = {
        {"42", FormatW(u"%d", 42)},
        {"-42", FormatW(u"%i", -42)},
        {"4294967254", FormatW(u"%u", -42)},
        {"ffffffd6", FormatW(u"%x", -42)},
        {"0000002A", FormatW(u"%08X", 42)},
        {"00000042", FormatW(u"%08x", 0x42)},
        {"07", FormatW(u"%02d", 7)},
        {"-07", FormatW(u"%03d", -7)},
        {"   42", FormatW(u"%5d", 42)},
        {"42   |", FormatW(u"%-5d|", 42)},
        {"+42", FormatW(u"%+d", 42)},
        {" 42", FormatW(u"% d", 42)},
        {"0x2a", FormatW(u"%#x", 42)},
        {"0", FormatW(u"%#x", 0)},
        {"052", FormatW(u"%#o", 42)},
        {"00042", FormatW(u"%.5d", 42)},
        {"  00042", FormatW(u"%07.5d", 42)},  // a precision turns the 0 flag off
        {"", FormatW(u"%.0d", 0)},
        {"3", FormatW(u"%d", kRed)},
        {"1c", FormatW(u"%x", reinterpret_cast<HANDLE>(0x1C))},
        {"1", FormatW(u"%d", true)},
        // Sizes as Windows reads them: int and long are 32 bits.
        {"12345678901", FormatW(u"%I64d", 12345678901LL)},
        {"18446744073709551615", FormatW(u"%I64u", -1LL)},
        {"-1", FormatW(u"%lld", -1LL)},
        {"ffffffffffffffff", FormatW(u"%Ix", static_cast<INT_PTR>(-1))},
        {"-539222987", FormatW(u"%d", 12345678901LL)},
        {"-1", FormatW(u"%ld", 0xFFFFFFFFu)},
        {"4294967295", FormatW(u"%lu", 0xFFFFFFFFu)},
        {"65535", FormatW(u"%hu", -1)},
        {"-1", FormatW(u"%hd", 65535)},
        {"-128", FormatW(u"%hhd", 128)},
        {"7fffffff", FormatW(u"%I32x", INT_MAX)},
    };
    Check(cases, std::size(cases));
}

// %s takes pointers, arrays, std::u16string, a string_view (only its 3 units), CString and
// CStringA. %S and %hs decode narrow text as UTF-8, null pointers print "(null)", %04s pads with
// zeros, %p prints 16 uppercase hex digits, %n prints nothing, and an unknown conversion such as
// %y prints its letter.
TEST(TextFormat, TextsCharactersPointers) {
    const char16_t* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    char16_t buffer[8] = u"buf";
    const Case cases[] = {
        {"abc", FormatW(u"%s", u"abc")},
        {"buf", FormatW(u"%s", buffer)},
        {"abc", FormatW(u"%s", std::u16string(u"abc"))},
        {"abc", FormatW(u"%s", std::u16string_view(u"abcdef", 3))},
        {"k=v", FormatW(u"%s=%s", CString(u"k"), CStringA("v"))},
        {"narrow", FormatW(u"%S", "narrow")},
        {"narrow", FormatW(u"%hs", "narrow")},
        {"narrow", FormatW(u"%hs", std::string("narrow"))},
        {"wide", FormatW(u"%ls", u"wide")},
        {"wide", FormatW(u"%S", u"wide")},  // a text prints under every text conversion
        {"é€", FormatW(u"%S", "é€")},
        {"(null)", FormatW(u"%s", nullWide)},
        {"(null)", FormatW(u"%S", nullNarrow)},
        {"  ab", FormatW(u"%4s", u"ab")},
        {"ab  |", FormatW(u"%-4s|", u"ab")},
        {"00ab", FormatW(u"%04s", u"ab")},
        {"ab", FormatW(u"%.2s", u"abcdef")},
        {"   ab", FormatW(u"%5.2s", u"abcdef")},
        {"A", FormatW(u"%c", u'A')},
        {"é", FormatW(u"%c", u'é')},
        {"A", FormatW(u"%C", 'A')},
        {"A", FormatW(u"%hc", 'A')},
        {"   A", FormatW(u"%4c", u'A')},
        {"00000000DEADBEEF", FormatW(u"%p", reinterpret_cast<void*>(0xDEADBEEF))},
        {"0000000000000000", FormatW(u"%p", nullptr)},
        {"100%", FormatW(u"%d%%", 100)},
        {"ab", FormatW(u"a%nb", 1)},
        {"y", FormatW(u"%y")},
    };
    Check(cases, std::size(cases));
}

TEST(TextFormat, WidthPrecisionStarAndFloats) {
    // * reads the width or precision from the next argument: a negative width left-aligns, and a
    // negative precision counts as none.
    const Case cases[] = {
        {"   42", FormatW(u"%*d", 5, 42)},
        {"42   |", FormatW(u"%*d|", -5, 42)},
        {"ab", FormatW(u"%.*s", 2, u"abcdef")},
        {"abcdef", FormatW(u"%.*s", -1, u"abcdef")},
        {"  00042", FormatW(u"%*.*d", 7, 5, 42)},
        {"42", FormatW(u"%*d", u"x", 42)},  // a width that is no number counts as none
        {"3.14", FormatW(u"%.2f", 3.14159)},
        {"1.500000e+00", FormatW(u"%e", 1.5)},
        {"  2.5", FormatW(u"%5.1f", 2.5)},
        {"0.0001", FormatW(u"%g", 0.0001)},
        {"+1.0", FormatW(u"%+.1f", 1.0f)},
    };
    Check(cases, std::size(cases));
}

// A conversion with no argument prints nothing and the literal text around it stays ("a  b");
// surplus arguments are ignored. A mismatched type prints nothing even with a width, a trailing %
// or "%5" is dropped, and a null format gives empty text.
TEST(TextFormat, MissingSurplusAndWrongArguments) {
    const char16_t* nothing = nullptr;
    const Case cases[] = {
        {"a  b", FormatW(u"a %d b")},
        {"x=", FormatW(u"x=%s")},
        {"1 ", FormatW(u"%d %d", 1)},
        {"1", FormatW(u"%d", 1, 2, u"surplus")},
        {"[]", FormatW(u"[%s]", 42)},
        {"[]", FormatW(u"[%5s]", 42)},
        {"[] 7", FormatW(u"[%s] %d", 42, 7)},  // the wrong argument is still used up
        {"[]", FormatW(u"[%d]", u"text")},
        {"[]", FormatW(u"[%x]", std::u16string(u"text"))},
        {"[]", FormatW(u"[%f]", 3)},
        {"[]", FormatW(u"[%d]", 2.5)},
        {"[]", FormatW(u"[%c]", u"x")},
        {"[]", FormatW(u"[%p]", 1.0)},
        {"abc", FormatW(u"abc%")},
        {"abc", FormatW(u"abc%5")},
        {"", FormatW(nothing, 1)},
    };
    Check(cases, std::size(cases));
}

// No machine is open here, so narrow text is UTF-8 (text_conversion_test has
// the narrow text of an open machine).
TEST(TextFormat, NarrowFormat) {
    const char* nullNarrow = nullptr;
    // FormatA returns std::string, so its results are compared as UTF-8 directly; %S and %ls
    // encode wide text and %C encodes a wide character.
    struct NarrowCase {
        const char* expected;
        std::string got;
    };
    const NarrowCase cases[] = {
        {"abc 42", FormatA("%s %d", "abc", 42)},
        {"wide", FormatA("%S", u"wide")},
        {"wide", FormatA("%ls", u"wide")},
        {"é", FormatA("%S", u"é")},
        {"ä=é", FormatA("ä=%s", "é")},
        {"(null)", FormatA("%s", nullNarrow)},
        {"0000002a", FormatA("%08x", 42)},
        {"x", FormatA("%c", 'x')},
        {"W", FormatA("%C", u'W')},
        {"[]", FormatA("[%s]", 5)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The wrappers' results and what they leave in a buffer of 16 units filled with 'x'.
TEST(TextFormat, WrappersOverflow) {
    // name labels failures; call writes into the buffer and returns the wrapper's result.
    struct WideCase {
        const char* name;
        std::function<long(WCHAR*)> call;
        long result;
        const char* text;  // up to the terminator
    };
    // swprintf_s returns the count without the terminator, or -1 with an empty string when "abc"
    // plus a terminator needs 4 units but gets 3. _TRUNCATE writes what fits and returns -1 when
    // it cuts, an explicit count caps the units written, and a count that overruns the buffer
    // gives -1 and empty text. StringCb sizes are in bytes: 8 bytes is 4 units, "abc". A size of 0
    // leaves all 15 x's.
    const WideCase cases[] = {
        {"swprintf_s fits", [](WCHAR* b) { return swprintf_s(b, 4, u"%s", u"abc"); }, 3, "abc"},
        {"swprintf_s too long", [](WCHAR* b) { return swprintf_s(b, 3, u"%s", u"abc"); }, -1, ""},
        {"_snwprintf_s truncate cut", [](WCHAR* b) { return _snwprintf_s(b, 4, _TRUNCATE, u"%s", u"abcdef"); }, -1, "abc"},
        {"_snwprintf_s truncate fits", [](WCHAR* b) { return _snwprintf_s(b, 10, _TRUNCATE, u"%d", 123); }, 3, "123"},
        {"_snwprintf_s count cut", [](WCHAR* b) { return _snwprintf_s(b, 10, 2, u"%s", u"abcdef"); }, -1, "ab"},
        {"_snwprintf_s count fits", [](WCHAR* b) { return _snwprintf_s(b, 10, 5, u"%s", u"abc"); }, 3, "abc"},
        {"_snwprintf_s buffer too small", [](WCHAR* b) { return _snwprintf_s(b, 4, 10, u"%s", u"abcdef"); }, -1, ""},
        {"StringCchPrintfW fits", [](WCHAR* b) { return StringCchPrintfW(b, 6, u"%d", 12345); }, S_OK, "12345"},
        {"StringCchPrintfW cut", [](WCHAR* b) { return StringCchPrintfW(b, 4, u"%d", 12345); },
         STRSAFE_E_INSUFFICIENT_BUFFER, "123"},
        {"StringCbPrintfW cut", [](WCHAR* b) { return StringCbPrintfW(b, 8, u"%s", u"abcdef"); },
         STRSAFE_E_INSUFFICIENT_BUFFER, "abc"},
        {"StringCchPrintfW no room", [](WCHAR* b) { return StringCchPrintfW(b, 0, u"%d", 1); },
         STRSAFE_E_INVALID_PARAMETER, "xxxxxxxxxxxxxxx"},
        {"wsprintfW", [](WCHAR* b) { return wsprintfW(b, u"%s-%d", u"a", 1); }, 3, "a-1"},
    };
    for (const auto& c : cases) {
        // The x fill and the terminator at 15 make untouched units visible and stop U8 at the end.
        WCHAR buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        buffer[15] = 0;
        EXPECT_EQ(c.call(buffer), c.result) << c.name;
        EXPECT_EQ(U8(buffer), c.text) << c.name;
    }

    // The two-argument overload takes the size 4 from the array; 1234 needs 5 units, so it fails
    // and leaves array[0] as 0.
    EXPECT_EQ(swprintf_s(nullptr, 4, u"%d", 1), -1);
    WCHAR array[4];
    EXPECT_EQ(swprintf_s(array, u"%d", 123), 3);
    EXPECT_EQ(swprintf_s(array, u"%d", 1234), -1);
    EXPECT_EQ(array[0], 0);

    // wsprintfW stops at 1023 units and terminates.
    std::u16string big(2000, u'x');
    // out is longer than 1024 units and filled with 'y', so any write past the terminator at 1023
    // would show at 1024.
    std::u16string out(1100, u'y');
    EXPECT_EQ(wsprintfW(out.data(), u"%s", big), 1023);
    EXPECT_EQ(out[1022], u'x');
    EXPECT_EQ(out[1023], 0);
    EXPECT_EQ(out[1024], u'y');

    // Narrow wrappers behave the same: 1234 fits in 5 bytes, 12345 fails and empties the buffer,
    // and _TRUNCATE keeps "abcd" and returns -1.
    char narrow[5];
    EXPECT_EQ(sprintf_s(narrow, "%d", 1234), 4);
    EXPECT_STREQ(narrow, "1234");
    EXPECT_EQ(sprintf_s(narrow, 5, "%d", 12345), -1);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(_snprintf_s(narrow, 5, _TRUNCATE, "%s", "abcdef"), -1);
    EXPECT_STREQ(narrow, "abcd");
}

}  // namespace text_format_test
