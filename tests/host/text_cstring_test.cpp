// CString, CStringA and CStringArray.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "host/base/cstring.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"

namespace text_cstring_test {

using host::U8;

// S turns a CString into UTF-8 through U8 on Str(), so every check below can compare against a
// narrow literal and print readable text when it fails.
std::string S(const CString& s) { return U8(s.Str()); }

// A null pointer gives an empty string, a negative repeat count gives an empty string, and a count
// with "abcdef" keeps only the first 3 units.
TEST(TextCString, Construction) {
    const char16_t* none = nullptr;
    EXPECT_EQ(S(CString(none)), "");
    EXPECT_EQ(S(CString(u'x', 3)), "xxx");
    EXPECT_EQ(S(CString(u'x', -1)), "");
    EXPECT_EQ(S(CString(u"abcdef", 3)), "abc");
    EXPECT_EQ(S(CString(std::u16string(u"std"))), "std");
    EXPECT_EQ(S(CString("narrow é")), "narrow é");  // no machine is open: narrow text is UTF-8
    CString s = u"text";
    // The implicit conversion yields the same terminated pointer that GetString returns, so
    // lstrlenW sees 4 units.
    const char16_t* p = s;
    EXPECT_EQ(lstrlenW(p), 4);
    EXPECT_EQ(s.GetString(), p);
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_FALSE(s.IsEmpty());
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());

    // CStringA stores UTF-8 bytes: é takes 2 and € takes 3, so GetLength counts 5 bytes, not 2
    // characters, and CString(a) decodes them back.
    CStringA a(u"é€");
    EXPECT_EQ(a.GetLength(), 5);
    EXPECT_STREQ(a.GetString(), "é€");
    EXPECT_EQ(S(CString(a)), "é€");
}

// Out-of-range arguments are clamped, never rejected: Mid(-2, 3) starts at 0 ("Hel"), Mid(10, 100)
// keeps the 2 remaining units, Mid(12) at the end and every negative count give an empty string.
TEST(TextCString, Parts) {
    const CString s(u"Hello, World");
    struct Case {
        CString got;
        const char* expected;
    };
    // SpanIncluding keeps the longest prefix made only of the listed characters; SpanExcluding
    // keeps the longest prefix with none of them, or the whole text when none occurs.
    const Case cases[] = {
        {s.Mid(7), "World"},        {s.Mid(7, 3), "Wor"},  {s.Mid(-2, 3), "Hel"},
        {s.Mid(20), ""},            {s.Mid(10, 100), "ld"}, {s.Mid(3, -1), ""},
        {s.Mid(12), ""},            {s.Left(5), "Hello"},  {s.Left(-1), ""},
        {s.Left(100), "Hello, World"}, {s.Right(5), "World"}, {s.Right(0), ""},
        {s.Right(-3), ""},          {s.Right(99), "Hello, World"},
        {CString(u"123abc").SpanIncluding(u"0123456789"), "123"},
        {CString(u"abc").SpanIncluding(u"0123456789"), ""},
        {CString(u"key=value").SpanExcluding(u"="), "key"},
        {CString(u"novalue").SpanExcluding(u"="), "novalue"},
    };
    // The row index is printed so a failure names its row.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(S(cases[i].got), cases[i].expected) << "case " << i;
}

// In "Hello, World" 'o' sits at 4 and 8, ',' at 5 and 'W' at 7; misses return -1, and GetAt
// outside 0..11 returns 0.
TEST(TextCString, Search) {
    const CString s(u"Hello, World");
    struct Case {
        int got, expected;
    };
    // A start equal to the length (12) finds no character but does find the empty string there; a
    // start of 13, a negative start or a null substring all give -1.
    const Case cases[] = {
        {s.Find(u'o'), 4},         {s.Find(u'o', 5), 8},      {s.Find(u'o', 12), -1},
        {s.Find(u'o', -1), -1},    {s.Find(u'z'), -1},        {s.Find(u"World"), 7},
        {s.Find(u"world"), -1},    {s.Find(u"o", 5), 8},      {s.Find(u""), 0},
        {s.Find(u"", 12), 12},     {s.Find(u"d", 13), -1},    {s.Find(nullptr), -1},
        {s.ReverseFind(u'o'), 8},  {s.ReverseFind(u'z'), -1}, {s.FindOneOf(u",W"), 5},
        {s.FindOneOf(u"xyz"), -1}, {s.GetAt(0), u'H'},        {s.GetAt(12), 0},
        {s.GetAt(-1), 0},          {s[4], u'o'},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

// Each row states the start text, the change, the text left afterwards and the change's return
// value. Replace returns how many matches it replaced, scanning left to right without overlap, so
// "aaa" with "aa" yields "ba" and 1. Insert and Delete return the new length and clamp their
// index, and Delete ignores a non-positive count. Trim variants return the string itself, so those
// lambdas report its length.
TEST(TextCString, Changes) {
    struct Case {
        const char16_t* start;
        std::function<int(CString&)> change;
        const char* text;
        int result;
    };
    // Trim without an argument also removes U+3000 and U+00A0; MakeUpper leaves ß as it is while
    // mapping ÿ to Ÿ and ı to I, and MakeLower maps İ to a single i (7 units).
    const Case cases[] = {
        {u"a.b.c", [](CString& s) { return s.Replace(u".", u"::"); }, "a::b::c", 2},
        {u"aaa", [](CString& s) { return s.Replace(u"aa", u"b"); }, "ba", 1},
        {u"abc", [](CString& s) { return s.Replace(u"", u"x"); }, "abc", 0},
        {u"abc", [](CString& s) { return s.Replace(u"b", nullptr); }, "ac", 1},
        {u"abc", [](CString& s) { return s.Replace(u"x", u"y"); }, "abc", 0},
        {u"a-b-c", [](CString& s) { return s.Replace(u'-', u'_'); }, "a_b_c", 2},
        {u"a-b-c", [](CString& s) { return s.Remove(u'-'); }, "abc", 2},
        {u"abc", [](CString& s) { return s.Insert(1, u'X'); }, "aXbc", 4},
        {u"abc", [](CString& s) { return s.Insert(10, u"YZ"); }, "abcYZ", 5},
        {u"abc", [](CString& s) { return s.Insert(-5, u"Z"); }, "Zabc", 4},
        {u"abc", [](CString& s) { return s.Delete(1); }, "ac", 2},
        {u"abc", [](CString& s) { return s.Delete(1, 10); }, "a", 1},
        {u"abc", [](CString& s) { return s.Delete(5); }, "abc", 3},
        {u"abc", [](CString& s) { return s.Delete(-1, 2); }, "c", 1},
        {u"abc", [](CString& s) { return s.Delete(0, -2); }, "abc", 3},
        {u"  a b \t\r\n", [](CString& s) { return s.Trim().GetLength(); }, "a b", 3},
        {u"\u3000a\u00A0", [](CString& s) { return s.Trim().GetLength(); }, "a", 1},
        {u"   ", [](CString& s) { return s.Trim().GetLength(); }, "", 0},
        {u"xxaxx", [](CString& s) { return s.Trim(u'x').GetLength(); }, "a", 1},
        {u"xyaxy", [](CString& s) { return s.Trim(u"xy").GetLength(); }, "a", 1},
        {u"  a  ", [](CString& s) { return s.TrimLeft().GetLength(); }, "a  ", 3},
        {u"  a  ", [](CString& s) { return s.TrimRight().GetLength(); }, "  a", 3},
        {u"00120", [](CString& s) { return s.TrimLeft(u'0').GetLength(); }, "120", 3},
        {u"a;,", [](CString& s) { return s.TrimRight(u",;").GetLength(); }, "a", 1},
        {u"straße ÿ ı", [](CString& s) { return s.MakeUpper().GetLength(); }, "STRAßE Ÿ I", 10},
        {u"ÄÖÜ Ł İ", [](CString& s) { return s.MakeLower().GetLength(); }, "äöü ł i", 7},
        {u"abc", [](CString& s) { return s.MakeReverse().GetLength(); }, "cba", 3},
    };
    for (const auto& c : cases) {
        // A fresh CString per row keeps one change from leaking into the next.
        CString s(c.start);
        EXPECT_EQ(c.change(s), c.result) << U8(c.start);
        EXPECT_EQ(S(s), c.text) << U8(c.start);
    }
}

TEST(TextCString, CompareAndConcatenate) {
    // Ordering is by UTF-16 code unit, so "ABC" sorts before "abc".
    CString a(u"abc"), b(u"ABC");
    EXPECT_TRUE(a == u"abc");
    EXPECT_TRUE(u"abc" == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(b < a);  // by code unit
    EXPECT_TRUE(a > u"ab");
    EXPECT_LT(b.Compare(u"abc"), 0);
    EXPECT_EQ(a.Compare(u"abc"), 0);
    // CompareNoCase folds non-ASCII letters too (Ä with ä), and a null argument compares below any
    // non-empty text.
    EXPECT_EQ(a.CompareNoCase(u"ABC"), 0);
    EXPECT_LT(a.CompareNoCase(u"ABD"), 0);
    EXPECT_EQ(CString(u"Ärger").CompareNoCase(u"äRGER"), 0);
    EXPECT_GT(a.CompareNoCase(nullptr), 0);

    // Concatenation accepts a CString, literal text or a single character on either side.
    CString s = a + u"-" + b + u'!';
    EXPECT_EQ(S(s), "abc-ABC!");
    s = u'<' + s;
    s += u">";
    s += u'.';
    s += CString(u"end");
    EXPECT_EQ(S(s), "<abc-ABC!>.end");

    // std::set orders with operator<, so "B" (0x42) comes before "a" (0x61) and "b".
    std::set<CString> sorted{CString(u"b"), CString(u"a"), CString(u"B")};
    EXPECT_EQ(S(*sorted.begin()), "B");

    // AppendFormat given s itself still reads the old "k=5" before appending; %s given an int
    // prints nothing.
    s.Format(u"%s=%d", CString(u"k"), 5);
    EXPECT_EQ(S(s), "k=5");
    s.AppendFormat(u" (%s)", s);
    EXPECT_EQ(S(s), "k=5 (k=5)");
    s.Format(u"%s", 5);
    EXPECT_EQ(S(s), "");

    s = u"ab";
    s.SetAt(1, u'x');
    // SetAt beyond the length is ignored, so "ab" becomes just "ax".
    s.SetAt(5, u'y');
    EXPECT_EQ(S(s), "ax");
}

// Runs of separators collapse, and leading or trailing separators give no empty tokens. The loop
// stops once Tokenize sets start to -1 and discards the token from that call, so empty text or
// text made only of separators yields no tokens.
TEST(TextCString, Tokenize) {
    struct Case {
        const char16_t* text;
        const char16_t* separators;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {u"a,,b;c", u",;", {"a", "b", "c"}},
        {u",,a,", u",", {"a"}},
        {u"", u",", {}},
        {u",,,", u",", {}},
        {u"one", u",", {"one"}},
    };
    for (const auto& c : cases) {
        CString s(c.text);
        std::vector<std::string> got;
        int start = 0;
        for (CString t = s.Tokenize(c.separators, start); start != -1; t = s.Tokenize(c.separators, start))
            got.push_back(S(t));
        EXPECT_EQ(got, c.tokens) << U8(c.text);
    }
}

// GetBuffer(n) gives writable room for n units plus a terminator; ReleaseBuffer() with no argument
// recounts the length up to the first terminator.
TEST(TextCString, Buffers) {
    CString s;
    char16_t* p = s.GetBuffer(10);
    ASSERT_EQ(wcscpy_s(p, 11, u"hello"), 0);
    s.ReleaseBuffer();
    EXPECT_EQ(S(s), "hello");
    EXPECT_EQ(s.GetLength(), 5);

    // The request for 3 is smaller than "hello", so the old text stays and ReleaseBuffer finds its
    // terminator at 5 again.
    p = s.GetBuffer(3);  // never shorter than the text
    p[0] = u'J';
    s.ReleaseBuffer();
    EXPECT_EQ(S(s), "Jello");

    s.GetBuffer()[1] = u'E';
    // An explicit length cuts the text to "JE" whatever lies after it.
    s.ReleaseBuffer(2);
    EXPECT_EQ(S(s), "JE");

    // GetBufferSetLength(4) grows the length from 2 to 4, so units 2 and 3 must be written before
    // the release.
    p = s.GetBufferSetLength(4);
    p[2] = u'l';
    p[3] = u'o';
    s.ReleaseBuffer();
    EXPECT_EQ(S(s), "JElo");

    // "C:\Windows" is 10 units, and ReleaseBuffer shrinks the length from MAX_PATH to those 10.
    lstrcpynW(s.GetBuffer(MAX_PATH), u"C:\\Windows", MAX_PATH);
    s.ReleaseBuffer();
    EXPECT_EQ(S(s), "C:\\Windows");
    EXPECT_EQ(s.GetLength(), 10);

    s.Truncate(2);
    EXPECT_EQ(S(s), "C:");
}

// Add returns the new element's index, GetUpperBound is size minus one (-1 when empty), and GetAt
// out of range returns an empty string.
TEST(TextCString, Array) {
    CStringArray a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetUpperBound(), -1);
    EXPECT_EQ(a.Add(u"zero"), 0);
    EXPECT_EQ(a.Add(CString(u"one")), 1);
    EXPECT_EQ(a.Add(u"two"), 2);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(S(a[1]), "one");
    EXPECT_EQ(S(a.GetAt(7)), "");

    // Trace: InsertAt gives zero, half, half, one, two; RemoveAt(2) drops one "half"; ElementAt
    // returns a reference, so += changes element 0; a[3] replaces "two"; SetAt(9) is past the end
    // and ignored.
    a.InsertAt(1, u"half", 2);
    a.RemoveAt(2);
    a.ElementAt(0) += u"!";
    a[3] = u"TWO";
    a.SetAt(9, u"ignored");
    std::vector<std::string> got;
    for (const auto& s : a) got.push_back(S(s));
    EXPECT_EQ(got, (std::vector<std::string>{"zero!", "half", "one", "TWO"}));

    // The count of 10 is clamped, leaving only "zero!". Append returns the index of its first new
    // element (1), InsertAt with an array puts all of it in front, SetSize pads with empty
    // strings, and SetAtGrow(6) grows the array to 7.
    a.RemoveAt(1, 10);
    EXPECT_EQ(a.GetSize(), 1);
    CStringArray b;
    b.Copy(a);
    EXPECT_EQ(b.Append(a), 1);
    b.InsertAt(0, &a);
    EXPECT_EQ(b.GetSize(), 3);
    b.SetSize(5);
    EXPECT_EQ(b.GetSize(), 5);
    EXPECT_TRUE(b[4].IsEmpty());
    b.SetAtGrow(6, u"six");
    EXPECT_EQ(b.GetUpperBound(), 6);
    EXPECT_EQ(S(b[6]), "six");
    b.RemoveAll();
    EXPECT_TRUE(b.IsEmpty());
}

}  // namespace text_cstring_test
