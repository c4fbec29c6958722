// The command-line parser: the documented cases and malformed lines.
#include <gtest/gtest.h>

#include <string>

#include "core/command_line.h"
#include "core/status.h"
#include "host/base/utf.h"

namespace command_line_test {

// Holds the value each parser accessor must report for a line. A field left out of a row must come
// back as zero or empty.
struct Expect {
    DWORD silent = 0;
    ULONGLONG window = 0;
    DWORD ddi = 0;
    DWORD cp = 0;
    DWORD conflict = 0;
    std::u16string trace = {};
    std::u16string silentIni = {};
    PropertyTable pairs = {};
};

struct Case {
    const char* what;
    const char16_t* line;
    Expect expect;
};

TEST(CommandLine, Cases) {
    // The rows cover the first-group switches and the /V pair switch. They cover the /P re-run
    // switch, whose quoted pair is ignored beside a first-group switch, and the window value that
    // must fit in 32 bits. They also cover the DDI/CP conflict flag.
    const Case cases[] = {
        {"empty", u"", {}},
        {"text before the first switch is ignored", u"C:\\Setup.exe A=1", {}},
        {"silent", u"/S", {.silent = 1}},
        {"silent in small letters", u"/s", {.silent = 1}},
        {"Silent.ini path", u"/CONFIG C:\\x\\Silent.ini /S", {.silent = 1, .silentIni = u"C:\\x\\Silent.ini"}},
        {"quoted Silent.ini path with blanks", u"/S /CONFIG \"C:\\my files\\Silent.ini\"",
         {.silent = 1, .silentIni = u"C:\\my files\\Silent.ini"}},
        {"pairs with backslash-quoted value", u"/V A=1 C=\\\"x y\\\" D=4",
         {.pairs = {{u"A", u"1"}, {u"C", u"x y"}, {u"D", u"4"}}}},
        {"plain quotes end the piece", u"/V A=1 B=\"x\" C=2", {.pairs = {{u"A", u"1"}, {u"B", u"\"x"}}}},
        {"pair as the last text", u"/S /V NAME=VALUE", {.silent = 1, .pairs = {{u"NAME", u"VALUE"}}}},
        {"equals sign inside a value", u"/V A=x=y", {.pairs = {{u"A", u"x=y"}, {u"A=x", u"y"}}}},
        {"comma ends a value but not a name", u"/V A=1,B=2", {.pairs = {{u"A", u"1"}, {u"A=1,B", u"2"}}}},
        {"first value of a name stays", u"/V A=1 A=2", {.pairs = {{u"A", u"1"}}}},
        {"pairs switch DDI=NO sets the flag", u"/V DDI=NO", {.ddi = 1}},
        {"re-run DDI=NO does not", u"/P \"DDI=NO\"", {}},
        {"re-run DDI=yes does", u"/P \"DDI=yes\"", {.ddi = 1}},
        {"re-run pair", u"/P \"JNQNEVERRUN=RECOVER\"", {.pairs = {{u"JNQNEVERRUN", u"RECOVER"}}}},
        {"re-run ignored beside a first-group switch", u"/P \"JNQNEVERRUN=RECOVER\" /DDI", {.ddi = 1}},
        {"window from the switch", u"/W 1A2B", {.window = 0x1A2B}},
        {"window from the switch with 0x", u"/W 0x1a2b", {.window = 0x1A2B}},
        {"window switch without a value", u"/W", {}},
        {"window switch with no digits", u"/W zz", {}},
        {"window keeps 32 bits", u"/W FFFFFFFF", {.window = 0xFFFFFFFFull}},
        {"leading zeros are no overflow", u"/W 0x00000000FFFFFFFF", {.window = 0xFFFFFFFFull}},
        {"a window wider than 32 bits is none", u"/W 0xFFFFFFFFFFFFFFFF", {}},
        {"a window of 33 bits is none", u"/W 100000000", {}},
        {"a pair's window wider than 32 bits is none", u"/V INTEGRATEDINSTALLER=1FFFFFFFF", {}},
        {"window from a pair", u"/V INTEGRATEDINSTALLER=00C0FFEE", {.window = 0xC0FFEE}},
        {"the switch wins over a later pair", u"/W 12 /V INTEGRATEDINSTALLER=34", {.window = 0x12}},
        {"SILENTPATH pair", u"/V SILENTPATH=C:\\s.ini", {.silentIni = u"C:\\s.ini"}},
        {"re-run SILENTPATH", u"/P \"SILENTPATH=C:\\a.ini\"", {.silentIni = u"C:\\a.ini"}},
        {"trace file", u"/LOG C:\\trace.log", {.trace = u"C:\\trace.log"}},
        {"short trace switch", u"/L C:\\t.log", {.trace = u"C:\\t.log"}},
        {"short trace switch ignored beside a first-group switch", u"/L C:\\t.log /DDI", {.ddi = 1}},
        {"trace switch without a value", u"/LOG", {}},
        {"DDI and CP conflict", u"/DDI /CP", {.ddi = 1, .cp = 1, .conflict = 1}},
        {"DDI pair and CP conflict", u"/V DDI=1 /CP", {.ddi = 1, .cp = 1, .conflict = 1}},
        {"CP alone", u"/cp", {.cp = 1}},
        {"UILevel pair kept", u"/S /V UILevel=5", {.silent = 1, .pairs = {{u"UILevel", u"5"}}}},
        {"unknown switch", u"/X /Y", {}},
    };
    // A fresh parser for each row keeps one case's values out of the next, and `what` names the
    // failing row.
    for (const auto& c : cases) {
        CCommandLineEx cl;
        // Parse answers 0 for every row, including the empty line and unknown switches; the checks
        // below read what it stored.
        ASSERT_EQ(cl.Parse(c.line), 0u) << c.what;
        EXPECT_EQ(cl.IsSilent(), c.expect.silent) << c.what;
        EXPECT_EQ(cl.GetIntegratedInstallerWindow(), c.expect.window) << c.what;
        EXPECT_EQ(cl.IsDdi(), c.expect.ddi) << c.what;
        EXPECT_EQ(cl.IsCp(), c.expect.cp) << c.what;
        EXPECT_EQ(cl.IsConflict(), c.expect.conflict) << c.what;
        EXPECT_EQ(host::U8(cl.GetTraceFile()), host::U8(c.expect.trace)) << c.what;
        EXPECT_EQ(host::U8(cl.GetSilentIniPath()), host::U8(c.expect.silentIni)) << c.what;
        PropertyTable pairs = {};
        cl.GetPairs(pairs);
        EXPECT_EQ(pairs, c.expect.pairs) << c.what;
    }
}

TEST(CommandLine, ParseResetsEverything) {
    CCommandLineEx cl;
    cl.Parse(u"/S /W 10 /V A=1 /LOG x");
    // A null line after a full one clears the silent flag, the window, the trace file and the
    // pairs, so Parse never merges with an earlier line.
    cl.Parse(nullptr);
    EXPECT_EQ(cl.IsSilent(), 0u);
    EXPECT_EQ(cl.GetIntegratedInstallerWindow(), 0u);
    EXPECT_EQ(std::u16string(cl.GetTraceFile()), u"");
    PropertyTable pairs = {};
    cl.GetPairs(pairs);
    EXPECT_TRUE(pairs.empty());
}

TEST(CommandLine, SplitAndFirstToken) {
    CCommandLineEx cl;
    std::vector<std::u16string> pieces;
    // Text before the first separator is dropped, and each piece starts with its separator: "x /a
    // b/c" gives "/a b" and "/c".
    EXPECT_EQ(cl.Split(u"x /a b/c", pieces, u'/'), 0u);
    EXPECT_EQ(pieces, (std::vector<std::u16string>{u"/a b", u"/c"}));
    pieces.clear();
    // A quoted stretch keeps its slashes; what it quoted is split again.
    cl.Split(u"/a \"p/q\" /b", pieces, u'/');
    EXPECT_EQ(pieces, (std::vector<std::u16string>{u"/a \"p/q", u"/q", u"/b"}));

    // Cleared first, so the check below shows that the null inputs themselves set the last install
    // error to 1.
    g_LastInstallError = 0;
    EXPECT_EQ(cl.Split(nullptr, pieces, u'/'), 0x80010001u);
    std::u16string token;
    EXPECT_EQ(cl.GetFirstToken(nullptr, token), 0x80010001u);
    EXPECT_EQ(g_LastInstallError, 1u);

    // GetFirstToken skips leading blanks and stops at a blank or a slash. A quote in the first
    // word, plain or after a backslash, starts a quoted token that runs to the next quote or to
    // the end. Blank or empty text gives an empty token.
    struct T {
        const char16_t* text;
        const char16_t* token;
    } tokens[] = {
        {u"  abc def", u"abc"},     {u"abc/def", u"abc"},         {u"\"a b\" c", u"a b"},
        {u"x\"a b", u"a b"},        {u"\\\"a b\\\" c", u"a b"},   {u"\\\"open", u"open"},
        {u"   ", u""},              {u"", u""},                   {u"\\\"\"", u""},
    };
    for (const auto& t : tokens) {
        ASSERT_EQ(cl.GetFirstToken(t.text, token), 0u);
        EXPECT_EQ(host::U8(token), host::U8(t.token)) << host::U8(t.text);
    }
}

TEST(CommandLine, MalformedLinesDoNotCrash) {
    // Windows passes at most 32767 characters.
    constexpr size_t kMax = 32767;
    // Builds 2,000 pairs whose backslash-quoted values hold a comma. Each piece is 12 to 15
    // characters, about 28,900 in all, which stays under kMax.
    std::u16string pairsLine = u"/V ";
    for (int i = 0; i < 2000; ++i) pairsLine += u"N" + host::U16(std::to_string(i)) + u"=\\\"v,v\\\" ";
    // These are lone quotes, empty names, trailing backslashes, and lines of kMax slashes, quotes,
    // equals signs or backslashes. Each needs only to make Parse answer 0.
    const std::u16string lines[] = {
        u"\"",      u"/\"",      u"/V \"",      u"/V =",      u"/V ==",         u"/V =x",
        u"/V A=\\", u"/V A=\\\"", u"/V \\\"=\\\"", u"/P \"",    u"/P \"=\"",      u"/W \"",
        u"/CONFIG \"", u"/LOG \\\"", u"////",     u"/ / /",     u"/V A=1 \"/S\"", std::u16string(kMax, u'/'),
        std::u16string(kMax, u'"'), u"/V " + std::u16string(kMax, u'"'), u"/V " + std::u16string(kMax, u'='),
        u"/V A" + std::u16string(kMax, u'\\'), pairsLine,
    };
    for (const auto& line : lines) {
        CCommandLineEx cl;
        EXPECT_EQ(cl.Parse(line.c_str()), 0u);
    }
    CCommandLineEx cl;
    cl.Parse(u"/V =x");
    PropertyTable pairs = {};
    cl.GetPairs(pairs);
    // "/V =x" keeps a pair whose name is empty instead of dropping it.
    EXPECT_EQ(pairs, (PropertyTable{{u"", u"x"}}));
    cl.Parse(pairsLine.c_str());
    cl.GetPairs(pairs);
    EXPECT_EQ(pairs.size(), 2000u);
    // Inside backslash quotes the comma belongs to the value, unlike an unquoted comma, which ends
    // a value.
    EXPECT_EQ(pairs[u"N42"], u"v,v");
    // A line of "=": names and values are cut to the length of a property.
    cl.Parse((u"/V " + std::u16string(kMax, u'=')).c_str());
    cl.GetPairs(pairs);
    // Each '=' ends a name made of all the text before it, as in "A=x=y". Cut to 1,023 characters,
    // these names are the empty one plus runs of 1 to 1,023 '=': 1,024 distinct names, the last in
    // table order being the longest.
    EXPECT_EQ(pairs.size(), 1024u);
    EXPECT_EQ(pairs.rbegin()->first.size(), 1023u);
}

}  // namespace command_line_test
