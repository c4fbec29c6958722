// The common utility's text and name operations: cleaning, cutting, splitting,
// matching and the section readers of INI and INF files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/common_util.h"
#include "core/status.h"
#include "host/base/utf.h"
#include "tests/support/temp_machine.h"

namespace common_util_text_test {

using namespace testsupport;

class TextTest : public ::testing::Test {
protected:
    // This is zeroed before each test so that the checks of g_LastInstallError see only that
    // test's calls.
    void SetUp() override { g_LastInstallError = 0; }
    CCommonUtilEx util;
};

TEST_F(TextTest, StripPrinterNameChars) {
    struct Case {
        const char16_t* name;
        BOOL found;
        const char16_t* out;
    } cases[] = {
        {u"Ordal C300", FALSE, u"Ordal C300"},
        {u"\\\\server\\Ordal!C300,1", TRUE, u"serverOrdalC3001"},
        {u"A,B", TRUE, u"AB"},
        {u"", FALSE, u""},
    };
    // StripPrinterNameChars removes backslashes, "!" and "," but not spaces, and returns TRUE only
    // if it removed something. In every case here the output is replaced, so the starting "junk"
    // never survives, not even for an empty name.
    for (const auto& c : cases) {
        CString out(u"junk");
        EXPECT_EQ(util.StripPrinterNameChars(c.name, out), c.found) << host::U8(c.name);
        EXPECT_EQ(out.Str(), std::u16string(c.out)) << host::U8(c.name);
    }
}

TEST_F(TextTest, ReplaceCharsWithTheCallersNineCharacters) {
    const char16_t* nine = u"\\/:*?\"<>|";
    struct Case {
        const char16_t* text;
        BOOL found;
        const char16_t* out;
    } cases[] = {
        {u"plain", FALSE, u"plain"},
        {u"a/b:c*d", TRUE, u"a b c d"},
        {u"<|>", TRUE, u"   "},
    };
    // Each of the nine characters is replaced by the one-character replacement, so "<|>" becomes
    // three blanks; the result is TRUE only if something was replaced.
    for (const auto& c : cases) {
        CString out;
        EXPECT_EQ(util.ReplaceChars(nine, u" ", c.text, out), c.found);
        EXPECT_EQ(out.Str(), std::u16string(c.out));
    }
    // With a null set, the text is copied unchanged over "old" and the call returns FALSE; a null
    // text also returns FALSE.
    CString out(u"old");
    EXPECT_FALSE(util.ReplaceChars(nullptr, u" ", u"a/b", out));
    EXPECT_EQ(out.Str(), u"a/b");
    EXPECT_FALSE(util.ReplaceChars(nine, u" ", nullptr, out));
}

TEST_F(TextTest, ReplaceExtension) {
    CString out(u"unchanged");
    // The extension after the last "." is replaced, so the dot in the directory a.b is passed over
    // and file.inf becomes file.pnf.
    EXPECT_EQ(util.ReplaceExtension(out, u"C:\\a.b\\file.inf", u".pnf"), 0u);
    EXPECT_EQ(out.Str(), u"C:\\a.b\\file.pnf");
    out = CString(u"unchanged");
    // With no "." at all, the call fails with 0x80010001, leaves the output as it was and sets
    // g_LastInstallError to 1.
    EXPECT_EQ(util.ReplaceExtension(out, u"noextension", u".x"), 0x80010001u);
    EXPECT_EQ(out.Str(), u"unchanged");
    EXPECT_EQ(g_LastInstallError, 1u);
}

TEST_F(TextTest, TrimTextRemovesBlanksAndWidePairsInAnyMixture) {
    struct Case {
        const char16_t* text;
        const char16_t* out;
    } cases[] = {
        {u"  name\t", u"name"},
        {u"\u0081\u0040 name \u0081\u0040", u"name"},
        {u" \u0081\u0040\u0081\u0040 \tna me\u0081\u0040 \u0081\u0040  ", u"na me"},
        {u"\u0081name", u"\u0081name"},
        {u"   ", u""},
        {u"", u""},
    };
    // TrimText strips blanks, tabs and the pair U+0081 U+0040 from both ends, in any order and
    // number, and keeps what lies between, inner blanks included ("na me"). A lone U+0081 is not a
    // pair, so it stays.
    for (const auto& c : cases) EXPECT_EQ(util.TrimText(CString(c.text)).Str(), std::u16string(c.out));
}

TEST_F(TextTest, TruncateText) {
    struct Case {
        const char16_t* source;
        DWORD maximum;
        DWORD status;
        const char16_t* out;
    } cases[] = {
        {u"0123456789", 5, 0, u"01234"},
        {u"0123456789", 10, 0, u"0123456789"},
        {u"0123456789", 20, 0, u"0123456789"},
        {u"0123456789", 0, 0x80010042, u""},  // nothing fits a maximum of 0
        {u"", 0, 0, u""},
    };
    for (const auto& c : cases) {
        WCHAR target[32];
        // The target is filled with '#' so the checks below can see how far TruncateText wrote.
        std::fill(std::begin(target), std::end(target), u'#');
        // At most maximum characters are copied, followed by a terminator: a maximum of 5 gives
        // "01234" with the NUL at index 5 and index 6 still '#'.
        EXPECT_EQ(util.TruncateText(c.source, target, c.maximum), c.status) << c.maximum;
        EXPECT_EQ(std::u16string(target), std::u16string(c.out)) << c.maximum;
        // Nothing is written past the maximum and its terminator.
        EXPECT_EQ(target[c.maximum + 1], u'#');
    }
    WCHAR target[4];
    // A null source or a null target fails with 0x80010001.
    EXPECT_EQ(util.TruncateText(nullptr, target, 3), 0x80010001u);
    EXPECT_EQ(util.TruncateText(u"x", nullptr, 3), 0x80010001u);
}

TEST_F(TextTest, WrapBracketedText) {
    struct Case {
        const char16_t* source;
        DWORD size;
        DWORD status;
        const char16_t* out;
    } cases[] = {
        {u"Model [A4]", 64, 0, u"Model (A4)"},
        {u"[a[b]c]", 64, 0, u"(a(b)c)"},
        {u"x]y[z", 64, 0, u"x]y[z"},  // unmatched brackets stay
        {u"[abc", 64, 0, u"[abc"},
        {u"", 64, 0x80010042, u""},
        {u"abcdef", 4, 0x80010001, u"abc"},  // too long for the target: the source, cut
    };
    for (const auto& c : cases) {
        // The target is zero-filled, so any part that is not written reads as the end of the text.
        WCHAR target[64] = {};
        // Each "[" that has a later matching "]" becomes "(" and ")", nested pairs included, so
        // "[a[b]c]" gives "(a(b)c)". An empty source gives 0x80010042. With a size of 4, "abcdef"
        // leaves three characters and a terminator.
        EXPECT_EQ(util.WrapBracketedText(c.source, target, c.size), c.status) << host::U8(c.source);
        EXPECT_EQ(std::u16string(target), std::u16string(c.out)) << host::U8(c.source);
    }
    WCHAR target[8];
    // A null source fails with 0x80010001.
    EXPECT_EQ(util.WrapBracketedText(nullptr, target, 8), 0x80010001u);
}

TEST_F(TextTest, SplitTextKeepsEmptyParts) {
    struct Case {
        const char16_t* text;
        TextList parts;
    } cases[] = {
        {u"a,,b", {u"a", u"", u"b"}},
        {u"a,", {u"a", u""}},
        {u"", {u""}},
        {u",", {u"", u""}},
        {u"abc", {u"abc"}},
    };
    for (const auto& c : cases) {
        // The list starts with "kept" because SplitText appends after existing entries without
        // clearing them. In each case here n separators give n + 1 parts, so "," yields two empty
        // parts and "" yields one.
        TextList list{u"kept"};
        EXPECT_EQ(util.SplitText(c.text, list, u','), 0u);
        TextList expected{u"kept"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(list, expected) << host::U8(c.text);
    }
}

TEST_F(TextTest, CountCharOutsideQuotes) {
    struct Case {
        const char16_t* text;
        WCHAR ch;
        DWORD count;
    } cases[] = {
        {u"a,b,c", u',', 2},
        {u"a,\"b,c\",d", u',', 2},
        {u"\"a,b", u',', 0},
        {u"\"x\"\"y\"", u'"', 2},  // opening quotes only
        {u"", u',', 0},
    };
    // Counts ch outside double-quoted stretches, so in a,"b,c",d the comma between b and c is
    // hidden and the count is 2; an unclosed quote hides the rest of the text. When ch is the
    // quote itself, only opening quotes count: "x""y" holds four quotes and counts 2. A null text
    // counts 0.
    for (const auto& c : cases) EXPECT_EQ(util.CountCharOutsideQuotes(c.text, c.ch), c.count) << host::U8(c.text);
    EXPECT_EQ(util.CountCharOutsideQuotes(nullptr, u','), 0u);
}

TEST_F(TextTest, MatchWildcard) {
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        BOOL match;
    } cases[] = {
        {u"*.INF", u"oem1.inf", FALSE},  // case counts
        {u"*.inf", u"oem1.inf", TRUE},
        {u"oem?.inf", u"oem1.inf", TRUE},
        {u"oem?.inf", u"oem12.inf", FALSE},
        {u"*", u"", TRUE},
        {u"a**", u"a", TRUE},
        {u"*a*b", u"xaybab", TRUE},
        {u"*ab", u"aab", TRUE},
        {u"*ab", u"aba", FALSE},
        {u"", u"x", FALSE},
        {u"?", u"", FALSE},
    };
    // "*" matches any run, empty included, "?" matches exactly one character, and other characters
    // match exactly, case included. "*ab" against "aab" needs the "*" to take the first "a" rather
    // than nothing. An empty pattern matches no non-empty text.
    for (const auto& c : cases)
        EXPECT_EQ(util.MatchWildcard(c.pattern, c.text), c.match) << host::U8(c.pattern) << " " << host::U8(c.text);
}

TEST_F(TextTest, AddUniqueFileNames) {
    CStringArray array;
    // AddUniqueFileName keeps only the name after the last backslash and adds it unless an entry
    // is exactly equal, so the second path's Drv.dll is a duplicate and only two entries remain.
    util.AddUniqueFileName(u"C:\\a\\Drv.dll", array);
    util.AddUniqueFileName(u"D:\\b\\Drv.dll", array);
    util.AddUniqueFileName(u"drv.DLL", array);  // exact comparison: a new entry
    ASSERT_EQ(array.GetSize(), 2);
    EXPECT_EQ(array[0].Str(), u"Drv.dll");
    EXPECT_EQ(array[1].Str(), u"drv.DLL");

    TextList list;
    // The no-case form ignores case and keeps the first spelling, so drv.DLL adds nothing after
    // Drv.dll.
    util.AddUniqueFileNameNoCase(u"C:\\a\\Drv.dll", list);
    util.AddUniqueFileNameNoCase(u"drv.DLL", list);
    util.AddUniqueFileNameNoCase(u"Other.ini", list);
    EXPECT_EQ(list, (TextList{u"Drv.dll", u"Other.ini"}));
}

TEST_F(TextTest, GetKindBounds) {
    struct Case {
        DWORD mask;
        DWORD high, low;
    } cases[] = {
        {6, 99, 2},   // 14 needs the bits 2, 4 and 8: high unchanged
        {14, 14, 2},
        {31, 29, 1},
        {29, 29, 1},
        {0, 99, 99},
        {16, 99, 16},
        {3, 3, 1},
    };
    for (const auto& c : cases) {
        // Both bounds start at 99, so a bound the call leaves alone shows as 99.
        DWORD high = 99, low = 99;
        // low becomes the mask's lowest set bit (16 gives 16, 6 gives 2) and is left alone for 0.
        // high becomes 29 when bits 1, 4, 8 and 16 are all set, otherwise 14 or 3 when all of
        // their bits are set, and is otherwise left alone. 31 also holds the bits of 14 and 3 yet
        // gives 29.
        util.GetKindBounds(c.mask, &high, &low);
        EXPECT_EQ(high, c.high) << c.mask;
        EXPECT_EQ(low, c.low) << c.mask;
    }
}

class SectionTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The INF has two sections whose names start with SourceDisksNames, and a Models section
        // with a comment line, a line without "=", a repeated key, a 1500-character key and a
        // 2100-character key, then a one-key Strings section, all with CR LF line ends.
        WriteFile(M().Linux("C:\\drv\\model.inf"),
                  "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
                  "[SourceDisksNames]\r\n1=disk\r\n"
                  "[SourceDisksNames.amd64]\r\n1=disk64\r\n"
                  "[Models]\r\nOrdal C300=Install,USBPRINT\\OrdalC300\r\n; comment\r\n"
                  "Ordal C400\r\nOrdal C300=Again\r\n" +
                      std::string(1500, 'k') + "=long\r\n" + std::string(2100, 'x') + "=too long\r\n" +
                      "[Strings]\r\nName=Ordal\r\n");
    }
    CCommonUtilEx util;
    const char16_t* inf = u"C:\\drv\\model.inf";
};

TEST_F(SectionTest, ListSectionNamesByPrefixWithoutCase) {
    TextList list;
    // Collects the names of sections that begin with the prefix, ignoring case, in file order.
    util.ListSectionNames(inf, u"sourcedisksnames", list);
    EXPECT_EQ(list, (TextList{u"SourceDisksNames", u"SourceDisksNames.amd64"}));
    // A null file leaves the list empty, dropping the two names it held.
    util.ListSectionNames(nullptr, u"x", list);
    EXPECT_TRUE(list.empty());
}

TEST_F(SectionTest, ReadSectionKeysInFileOrder) {
    SectionMap map{{u"Models", u"earlier"}};
    // Adds one entry per key under its section: the text before "=", or the whole line when there
    // is none. The comment line is skipped, a repeated key is added again, and the 2100-character
    // key does not appear, so Models ends with "earlier" plus four keys.
    util.ReadSectionKeys(inf, {u"Models", u"Strings"}, map);
    std::vector<std::u16string> models;
    // A multimap keeps entries with equal keys in insertion order, so equal_range yields them in
    // the order the file holds them.
    for (auto [it, end] = map.equal_range(u"Models"); it != end; ++it) models.push_back(it->second);
    ASSERT_EQ(models.size(), 5u);
    EXPECT_EQ(models[0], u"earlier");
    EXPECT_EQ(models[1], u"Ordal C300");
    EXPECT_EQ(models[2], u"Ordal C400");
    EXPECT_EQ(models[3], u"Ordal C300");
    EXPECT_EQ(models[4], std::u16string(1500, u'k'));  // a long line is read whole
    EXPECT_EQ(map.count(u"Strings"), 1u);
    // With no sections named, the map ends empty, so the entries added earlier are gone too.
    util.ReadSectionKeys(inf, {}, map);
    EXPECT_TRUE(map.empty());
}

class HostNameTest : public MachineTest {
protected:
    CCommonUtilEx util;
};

TEST_F(HostNameTest, ShortNameByAddressOrName) {
    // The tool maps the name to the address in the test machine's host table, so both the forward
    // and the reverse lookup find it.
    ASSERT_EQ(MachineTool({"net", "host", "add", "prn-c300.office.example", "127.0.10.5"}).exitCode, 0);
    struct Case {
        const char16_t* host;
        DWORD size;
        DWORD status;
        const char16_t* out;
    } cases[] = {
        {u"127.0.10.5", 64, 0, u"prn-c300"},
        {u"127.000.010.005", 64, 0, u"prn-c300"},  // decimal parts whatever zeros lead them
        {u"prn-c300.office.example", 64, 0, u"prn-c300"},
        {u"127.0.10.5", 9, 0, u"prn-c300"},             // just fits with its terminator
        {u"127.0.10.5", 8, 0x80010001, u"unchanged"},  // too small: the output stays
        {u"127.0.99.99", 64, 0, u"unchanged"},          // no reverse name
    };
    for (const auto& c : cases) {
        WCHAR out[64] = u"unchanged";
        // A dotted address is looked up by its reverse name and a name directly, and the part
        // before the first "." is returned; the 8-character short name needs a size of 9 for its
        // terminator. Too small a size fails with 0x80010001, and an address without a reverse
        // name returns 0; in both cases the output keeps "unchanged".
        EXPECT_EQ(util.GetHostShortName(c.host, out, c.size), c.status) << host::U8(c.host) << " " << c.size;
        EXPECT_EQ(std::u16string(out), std::u16string(c.out)) << host::U8(c.host) << " " << c.size;
    }
}

TEST(DecimalIpv4, FourDecimalPartsOrNothing) {
    struct Case {
        const char16_t* text;
        bool ok;
        BYTE bytes[4];
    } cases[] = {
        {u"10.0.0.1", true, {10, 0, 0, 1}},
        {u"010.0.0.1", true, {10, 0, 0, 1}},  // never octal
        {u"192.168.010.099", true, {192, 168, 10, 99}},
        {u"0.0.0.0", true, {0, 0, 0, 0}},
        {u"255.255.255.255", true, {255, 255, 255, 255}},
        {u"0x10.0.0.1", false, {}},
        {u"10.0.0.256", false, {}},
        {u"10.0.0", false, {}},
        {u"10.0.0.1.5", false, {}},
        {u"10..0.1", false, {}},
        {u"10.0.0.", false, {}},
        {u" 10.0.0.1", false, {}},
        {u"10.0.0.1 ", false, {}},
        {u"printer.lan", false, {}},
        {u"", false, {}},
        {nullptr, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? host::U8(c.text) : "(null)");
        // The address starts at 0x12345678, so a success must overwrite all four bytes.
        ULONG address = 0x12345678;
        // ParseDecimalIpv4 accepts exactly four parts of decimal digits, each from 0 to 255, with
        // leading zeros read as decimal and nothing before, after or between the parts. Null and
        // empty text fail.
        EXPECT_EQ(ParseDecimalIpv4(c.text, address), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::memcmp(&address, c.bytes, 4), 0);  // network order
        }
    }
}

// Every spelling of an address has one plain form; a text that is no
// address has none.
TEST(AddressText, PlainFormOfEachSpelling) {
    struct Case {
        const char16_t* text;
        const char16_t* plain;
    } cases[] = {
        {u"127.000.000.0104", u"127.0.0.104"},
        {u"0010.0000.0000.0001", u"10.0.0.1"},
        {u"127.0.97.86.", u""},
        {u"1.2.3.256", u""},
        {u"fe80::85", u"fe80::85"},
        {u"FE80:0:0:0:0:0:0:85", u"fe80::85"},
        {u"fe80:0::0085", u"fe80::85"},
        {u"2001:db8:0:0:1:0:0:1", u"2001:db8::1:0:0:1"},  // the first of two longest runs
        {u"2001:db8:0:1:1:1:1:1", u"2001:db8:0:1:1:1:1:1"},  // one zero group stays
        {u"::", u"::"},
        // An IPv4-mapped address is the IPv4 address it maps.
        {u"::ffff:192.168.001.010", u"192.168.1.10"},
        {u"::FFFF:7f00:d50e", u"127.0.213.14"},
        {u"0:0:0:0:0:ffff:127.0.213.14", u"127.0.213.14"},
        {u"::fffe:7f00:d50e", u"::fffe:7f00:d50e"},
        {u"fe80::14%3", u""},  // zoned: an address of the zone's computer only
        {u"fe80::85::1", u""},
        {u"fe80:::85", u""},
        {u"1:2:3:4:5:6:7:8:9", u""},
        {u"1:2:3:4:5:6:7", u""},
        {u"fe80::12345", u""},
        {u"fe80::g", u""},
        {u"printer.lan", u""},
        {u"", u""},
    };
    // IPv4 parts lose their leading zeros. IPv6 goes to lower case without leading zeros, and the
    // longest run of two or more zero groups folds into "::". A mapped address becomes dotted
    // IPv4, with 7f00 read as 127.0 and d50e as 213.14. A trailing dot, an out-of-range part,
    // wrong group counts, a zone or text that is no address all give "".
    for (const auto& c : cases) EXPECT_EQ(PlainAddressText(c.text), std::u16string(c.plain)) << host::U8(c.text);
}

// Two texts name one address whatever their spelling; host names compare
// without regard to case.
TEST(AddressText, SameAddressWhateverTheSpelling) {
    const struct {
        const char16_t *a, *b;
        bool same;
    } cases[] = {
        {u"10.0.0.1", u"010.000.000.001", true},
        {u"127.0.213.14", u"::ffff:127.0.213.14", true},
        {u"::FFFF:7f00:d50e", u"127.0.213.14", true},
        {u"fe80::85", u"FE80:0:0:0:0:0:0:85", true},
        {u"10.0.0.1", u"10.0.0.2", false},
        {u"Printer.Lan", u"printer.lan", true},
        {u"printer.lan", u"10.0.0.1", false},
        {u"", u"", true},
    };
    // When both texts are addresses, their plain forms are compared, so a zero-padded spelling or
    // an IPv4-mapped form equals the plain IPv4 address; other texts compare without case, and two
    // empty texts are equal.
    for (const auto& c : cases) EXPECT_EQ(SameAddress(c.a, c.b), c.same) << host::U8(c.a) << " " << host::U8(c.b);
}

// A zoned IPv6 address is an address with the zone of the computer that wrote
// it; a text that is no address before its "%" is none.
TEST(AddressText, AZonedAddressIsAnAddressWithItsZone) {
    struct Case {
        const char16_t* text;
        const char16_t* plain;  // "": no zoned address
        const char16_t* zone;
    } cases[] = {
        {u"fe80::14%3", u"fe80::14", u"3"},
        {u"FE80:0:0:0:0:0:0:14%eth0", u"fe80::14", u"eth0"},
        {u"fe80::14%", u"", u""},
        {u"fe80::14", u"", u""},
        {u"127.0.0.1%3", u"", u""},
        {u"::ffff:127.0.0.1%3", u"", u""},
        {u"printer%3", u"", u""},
    };
    for (const auto& c : cases) {
        std::u16string plain, zone;
        // Returns true only when the text before "%" is an IPv6 address that is not IPv4-mapped
        // and the zone after it is not empty. plain is that address's plain form, and zone is the
        // text after "%" as written.
        EXPECT_EQ(ZonedIpv6(c.text, plain, zone), c.plain[0] != 0) << host::U8(c.text);
        if (c.plain[0] != 0) {
            EXPECT_EQ(plain, c.plain) << host::U8(c.text);
            EXPECT_EQ(zone, c.zone) << host::U8(c.text);
        }
    }
}

// The addresses that name no printer: the loopback and unspecified addresses
// of both families, multicast and broadcast, in any spelling whose plain form
// they have; the other addresses of 127/8 are printers' on this machine's
// network.
TEST(AddressText, AnAddressThatNamesNoPrinter) {
    struct Case {
        const char16_t* text;
        const char16_t* reason;  // the start of the reason; "" for a printer's address
    } cases[] = {
        {u"127.0.0.1", u"the loopback address"},      {u"::1", u"the loopback address"},
        {u"0:0:0:0:0:0:0:1", u"the loopback address"}, {u"::ffff:127.0.0.1", u"the loopback address"},
        {u"127.000.000.001", u"the loopback address"}, {u"0.0.0.0", u"the unspecified address"},
        {u"::", u"the unspecified address"},            {u"255.255.255.255", u"the broadcast address"},
        {u"224.0.0.251", u"a multicast address"},       {u"239.255.255.250", u"a multicast address"},
        {u"ff02::fb", u"a multicast address"},          {u"FF05::1:3", u"a multicast address"},
        {u"127.0.0.2", u""},                            {u"127.0.0.12", u""},
        {u"192.168.1.255", u""},                        {u"223.255.255.255", u""},
        {u"240.0.0.1", u""},                            {u"fe80::85", u""},
        {u"::ffff:10.0.0.1", u""},
    };
    for (const auto& c : cases) {
        const char16_t* reason = NoPrinterAddressReason(PlainAddressText(c.text));
        if (c.reason[0] == 0) {
            EXPECT_EQ(reason, nullptr) << host::U8(c.text);
            continue;
        }
        ASSERT_NE(reason, nullptr) << host::U8(c.text);
        EXPECT_EQ(std::u16string(reason).rfind(c.reason, 0), 0u) << host::U8(c.text) << ": " << host::U8(reason);
    }
}

// A MAC address text is read after the blanks and NULs at its ends: 12 digits,
// three groups of four between ".", six bytes between ":" or "-".
TEST(AddressText, AMacAddressTextIsReadWithoutItsPadding) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        const char16_t* key;  // nullptr: not read; "": read, and no MAC address (six zero bytes)
    } cases[] = {
        {"00:80:77:00:02:51", u"008077000251"},     {"00:80:77:00:02:51 ", u"008077000251"},
        {"00:80:77:00:02:52\0"sv, u"008077000252"},  {" \t00-80-77-00-02-53\0\0 "sv, u"008077000253"},
        {"008077000312", u"008077000312"},          {"0080.7700.0313", u"008077000313"},
        {"0:80:77:0:3:12", u"008077000312"},         {"00:80-77:00-03:14", u"008077000314"},
        {"00:80:77:00:03", nullptr},                 {"00:80:77:00:03:12:13", nullptr},
        {"0080:7700:0313", nullptr},                 {"00.80.77.00.03.12", nullptr},
        {"00:80 :77:00:03:12", nullptr},             {"00:80:77:00:03:1g", nullptr},
        {"00:80:77:00\0:03:12"sv, nullptr},           {"", nullptr},
        {"   ", nullptr},                            {"00:00:00:00:00:00", u""},
    };
    for (const auto& c : cases) {
        BYTE mac[6] = {};
        // Only blanks, tabs and NULs at the ends are trimmed, so a blank or NUL inside rejects the
        // text. Groups between ":" or "-" may mix the two separators and drop a leading zero, as
        // in 0:80:77:0:3:12. Four-digit groups need ".", while two-digit groups separated by "."
        // fail, as do wrong group counts and non-hexadecimal digits.
        EXPECT_EQ(ParseMacAddress(c.text, mac), c.key != nullptr) << c.text;
        if (c.key != nullptr) {
            // MacAddressKey writes the six bytes as twelve hexadecimal digits without separators.
            EXPECT_EQ(MacAddressKey(mac), c.key) << c.text;
        }
    }
    BYTE mac[6] = {};
    // The UTF-16 overload trims and parses the same way as the narrow one.
    EXPECT_TRUE(ParseMacAddress(std::u16string_view(u"00:80:77:00:02:54 "), mac));
    EXPECT_EQ(MacAddressKey(mac), u"008077000254");
}

TEST_F(TextTest, GetHostShortNameErrorsAndUnknownHosts) {
    WCHAR out[64] = u"unchanged";
    // A null host fails with 0x80010001; a name that does not resolve returns 0 and leaves the
    // output as it was.
    EXPECT_EQ(util.GetHostShortName(nullptr, out, 64), 0x80010001u);
    EXPECT_EQ(util.GetHostShortName(u"no-such-host.invalid", out, 64), 0u);
    EXPECT_EQ(std::u16string(out), u"unchanged");
}

// Why the profile functions read nothing from a settings file: it cannot be
// opened, its form is one they do not read, or it holds no section; "" when
// they read a section, whatever the file says.
TEST(SettingsFileReading, NothingReadIsNamedByTheFileItsFormOrItsHolder) {
    TempMachine machine;
    const std::string ansi = "[SelectMenu]\r\nPrinter=1\r\n";
    // Builds UTF-16 from the ASCII text by pairing each byte with a zero byte, after it for
    // little-endian and before it for big-endian; each case adds its own byte-order mark.
    auto utf16 = [&](bool bigEndian) {
        std::string out;
        for (char c : ansi) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    const struct {
        const char* name;
        std::string bytes;
        bool held;
        const char16_t* why;  // its beginning; "" nothing said
    } cases[] = {
        {"ANSI", ansi, false, u""},
        {"UTF-16 with its byte-order mark", "\xFF\xFE" + utf16(false), false, u""},
        {"UTF-16 without it", utf16(false), false, u"its text is UTF-16 without a byte-order mark; a settings file is"},
        {"UTF-16 big-endian", "\xFE\xFF" + utf16(true), false, u"its text is UTF-16 big-endian;"},
        {"no section", "Printer=1\r\n", false, u"it holds no section"},
        {"empty", "", false, u"it holds no section"},
        {"held open by another program", ansi, true, u"it could not be opened: The process cannot access the file"},
        {"missing", "", false, u"it could not be opened: The system cannot find the file specified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites C:\settings.ini over the previous case's bytes; the "missing" case
        // reads C:\none.ini instead, which no case writes.
        const std::string file = std::string("C:\\") + (std::string(c.name) == "missing" ? "none" : "settings") + ".ini";
        WriteFile(machine.Linux("C:\\settings.ini"), c.bytes);
        // The lock holds the file open in another process so that it cannot be opened, and it is
        // released before the next case rewrites the file.
        if (c.held) {
            ASSERT_EQ(MachineTool({"lock", file}).exitCode, 0);
        }
        // The result is "" whenever a section would be read, so ANSI text and UTF-16 with a
        // little-endian byte-order mark give nothing. UTF-16 without a mark, big-endian text, an
        // empty file and a file without a section header each give their reason.
        const std::u16string why = WhyNothingIsRead(host::Utf8ToUtf16(file));
        // Only the start of the reason is compared, because the text goes on after it, for example
        // with the system's error message; the next check ties an empty expectation to an empty
        // result.
        EXPECT_EQ(why.substr(0, std::u16string(c.why).size()), c.why) << host::U8(why);
        EXPECT_EQ(why.empty(), std::u16string(c.why).empty()) << host::U8(why);
        if (c.held) {
            ASSERT_EQ(MachineTool({"unlock", file}).exitCode, 0);
        }
    }
}

}  // namespace common_util_text_test
