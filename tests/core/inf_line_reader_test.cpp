// The INF line reader: the line's first token and the items of its value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/inf_line_reader.h"
#include "host/base/utf.h"

namespace inf_line_reader_test {

// Holds the token text, the type the reader reports after the call, and NextToken's return value.
struct Token {
    std::u16string text;
    DWORD type;
    int result;
};

// The type is read only after NextToken, since it describes the token just read.
Token First(CInfLineReader& reader) {
    CString token;
    int result = reader.NextToken(token);
    return {token.Str(), reader.GetTokenType(), result};
}

// Reads items until -1, keeping the last text.
std::vector<std::u16string> Items(CInfLineReader& reader) {
    std::vector<std::u16string> items;
    // The guard caps the loop at 64 calls, so a reader that never returns -1 cannot hang the test.
    // Each item is pushed before the check, so the text that comes with -1 is the last entry, as
    // "note" is in the DriverVer case.
    for (int guard = 0; guard < 64; ++guard) {
        CString item;
        int result = reader.NextListItem(item);
        items.push_back(item.Str());
        if (result == -1) break;
    }
    return items;
}

TEST(InfLineReaderTest, FirstTokenOfEachKindOfLine) {
    struct Case {
        const char16_t* line;
        const char16_t* token;
        DWORD type;
        // In this table a bracketed token has type 1, a word type 2, a quoted token type 3, and no
        // token type 0. A line with "=" returns one past the "=", even when a second word comes
        // before it, as in "two words = x". An "=" or ";" inside quotes or inside a word does not
        // end the token.
        bool key;  // the result is the index after "="
    } cases[] = {
        {u"[Strings]", u"[Strings]", 1, false},
        {u"[Strings] ; trailing text", u"[Strings]", 1, false},
        {u"  DriverVer = 06/21/2006", u"DriverVer", 2, true},
        {u"Key=Value", u"Key", 2, true},
        {u"\"Ordal C300\" = x", u"\"Ordal C300\"", 3, true},
        {u"\"a=b\"=x", u"\"a=b\"", 3, true},
        {u"; a comment", u"", 0, false},
        {u"", u"", 0, false},
        {u"   \t ", u"", 0, false},
        {u"JustAWord", u"JustAWord", 2, false},
        {u"two words = x", u"two", 2, true},
        {u"a;b = c", u"a;b", 2, true},  // ";" inside a word is ordinary
        {u"[abc", u"[abc", 1, false},
    };
    for (const auto& c : cases) {
        CInfLineReaderEx reader(c.line);
        Token t = First(reader);
        EXPECT_EQ(t.text, std::u16string(c.token)) << host::U8(c.line);
        EXPECT_EQ(t.type, c.type) << host::U8(c.line);
        std::u16string line = c.line;
        if (c.key) {
            ASSERT_GT(t.result, 0) << host::U8(c.line);
            // For "Key=Value" the "=" is at index 3, so the result is 4 and result - 1 lands on
            // it.
            EXPECT_EQ(line[t.result - 1], u'=') << host::U8(c.line);
            // A line with a value left after "=" is not yet at its end; one without "=" is.
            EXPECT_EQ(reader.IsAtEnd(), 0u);
        } else {
            EXPECT_EQ(t.result, -1) << host::U8(c.line);
            EXPECT_EQ(reader.IsAtEnd(), 1u);
        }
    }
}

// Only the first word of an item is kept ("a b" gives "a"). Empty items between commas are kept,
// quotes protect commas and semicolons, and text after a ";" comes back as the last item, not as a
// comment.
TEST(InfLineReaderTest, ItemsOfTheValue) {
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> items;
    } cases[] = {
        {u"  DriverVer = 06/21/2006,6.0.5600.16384 ; note", {u"06/21/2006", u"6.0.5600.16384", u"note"}},
        {u"key = a b, c", {u"a", u"c"}},
        {u"key = ,,x", {u"", u"", u"x"}},
        {u"key = \"a,b\" , c", {u"\"a,b\"", u"c"}},
        {u"key = \"a;b\"", {u"\"a;b\""}},
        {u"key =", {u""}},
        {u"key = single", {u"single"}},
    };
    for (const auto& c : cases) {
        CInfLineReaderEx reader(c.line);
        First(reader);
        EXPECT_EQ(Items(reader), c.items) << host::U8(c.line);
        EXPECT_EQ(reader.IsAtEnd(), 1u);
    }
}

TEST(InfLineReaderTest, ItemResultsPointBehindTheirTerminators) {
    std::u16string line = u"  DriverVer = 06/21/2006,6.0.5600.16384 ; note";
    CInfLineReaderEx reader(line.c_str());
    First(reader);
    CString item;
    // Traced: the comma is at index 24, so the first result is 25. The next item runs from 25 to
    // 38, and the ";" at 40 gives 41. The third call returns -1 with "note".
    int at = reader.NextListItem(item);
    EXPECT_EQ(line[at - 1], u',');
    at = reader.NextListItem(item);
    EXPECT_EQ(line[at - 1], u';');
    EXPECT_EQ(reader.NextListItem(item), -1);
    EXPECT_EQ(item.Str(), u"note");
}

// NextToken goes back to the start of the line and also resets the item position, so the next
// NextListItem gives "a" again.
TEST(InfLineReaderTest, NextTokenRestartsAtTheStartOfTheLine) {
    CInfLineReaderEx reader(u"Key = a, b");
    Token one = First(reader);
    CString item;
    reader.NextListItem(item);
    Token two = First(reader);
    EXPECT_EQ(one.text, two.text);
    EXPECT_EQ(one.result, two.result);
    reader.NextListItem(item);
    EXPECT_EQ(item.Str(), u"a");
}

TEST(InfLineReaderTest, IsSection) {
    CInfLineReaderEx header(u"[Strings]");
    EXPECT_EQ(header.IsSection(u"strings"), 0u);  // no token read yet
    First(header);
    EXPECT_EQ(header.IsSection(u"strings"), 1u);
    EXPECT_EQ(header.IsSection(u"STRINGS"), 1u);
    // nullptr asks only whether the current line is a header. A name must match the whole header
    // text, ignoring case.
    EXPECT_EQ(header.IsSection(nullptr), 1u);
    EXPECT_EQ(header.IsSection(u"Strings2"), 0u);

    CInfLineReaderEx key(u"Strings = 1");
    First(key);
    EXPECT_EQ(key.IsSection(nullptr), 0u);

    // A header without "]" keeps the previous complete header.
    CInfLineReaderEx broken(u"[abc");
    First(broken);
    // No header came before in this reader, yet IsSection(nullptr) reports 1, while a named check
    // for "abc" fails.
    EXPECT_EQ(broken.IsSection(u"abc"), 0u);
    EXPECT_EQ(broken.IsSection(nullptr), 1u);
}

}  // namespace inf_line_reader_test
