// The .reg format, the `machine reg` verbs, the seeded keys per preset, and the
// restart: pending renames and RunOnce.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/registry/pending.h"
#include "host/registry/regfile.h"
#include "tests/support/temp_machine.h"

namespace registry_file_test {

using namespace testsupport;
using host::Blob;
namespace reg = host::reg;

// Key under HKEY_LOCAL_MACHINE that Fill writes and the round-trip test exports, deletes and
// imports again; the names of the other cases' subkeys repeat this path in full.
constexpr const char16_t* kKey = u"SOFTWARE\\Ordal\\RegFile";

// Every key below `path` with its values, for comparing two trees.
std::string Dump(HKEY root, const std::u16string& path) {
    // Writes the key's path, then one indented line per value, then each subkey's block. Data
    // always goes through REG_BINARY display so every byte shows whatever the value's type, and
    // the type appears as its number; two trees compare equal only if names, types, bytes and
    // enumeration order all match.
    std::string out = host::U8(path) + "\n";
    for (const auto& v : reg::Values(root, path)) {
        out += "  " + host::U8(v.name) + " " + std::to_string(v.type) + " " + reg::DisplayData(REG_BINARY, v.data) + "\n";
    }
    // Recursion is depth first, so a key's values come before all of its subkeys' blocks.
    for (const auto& sub : reg::SubKeys(root, path)) out += Dump(root, path + u"\\" + sub);
    return out;
}

// Fills kKey with every common value type plus edge cases: an empty REG_SZ, one whose bytes
// 'a',0,'b',0 have no terminator, CR LF inside a string, quotes and backslashes in a name, a DWORD
// of only two bytes, an empty REG_NONE, a nested subkey and a key with no values.
void Fill() {
    struct Case {
        const char16_t* key;
        const char16_t* name;
        DWORD type;
        Blob data;
    };
    // A case with a null name only creates its key; the others are written with Put, which also
    // brings "Sub Key" into being on the way to "Sub Key\Deeper".
    const Case cases[] = {
        {kKey, u"", REG_SZ, reg::Sz(u"the default")},
        {kKey, u"Text", REG_SZ, reg::Sz(u"C:\\Program Files\\\"Ordal\" ünï")},
        {kKey, u"Name \"quoted\" \\ back", REG_SZ, reg::Sz(u"x")},
        {kKey, u"EmptySz", REG_SZ, Blob{}},
        {kKey, u"Unterminated", REG_SZ, Blob{'a', 0, 'b', 0}},
        {kKey, u"Lines", REG_SZ, reg::Sz(u"one\r\ntwo")},
        {kKey, u"Expand", REG_EXPAND_SZ, reg::Sz(u"%SystemRoot%\\system32")},
        {kKey, u"Multi", REG_MULTI_SZ, reg::MultiSz({u"RPCSS", u"http", u""})},
        {kKey, u"Dword", REG_DWORD, reg::Dword(0x8000000A)},
        {kKey, u"ShortDword", REG_DWORD, Blob{1, 2}},
        {kKey, u"Qword", REG_QWORD, reg::Qword(0xFEDCBA9876543210ull)},
        {kKey, u"Binary", REG_BINARY, Blob(100, 0xA5)},
        {kKey, u"None", REG_NONE, Blob{}},
        {u"SOFTWARE\\Ordal\\RegFile\\Sub Key\\Deeper", u"D", REG_DWORD, reg::Dword(7)},
        {u"SOFTWARE\\Ordal\\RegFile\\Empty", nullptr, 0, {}},
    };
    // An ASSERT failing here returns from Fill alone; the calling test keeps running and fails
    // later on the dump comparison.
    for (const auto& c : cases) {
        if (c.name) {
            ASSERT_EQ(reg::Put(HKEY_LOCAL_MACHINE, c.key, c.name, c.type, c.data), ERROR_SUCCESS);
        } else {
            ASSERT_EQ(reg::CreateKey(HKEY_LOCAL_MACHINE, c.key), ERROR_SUCCESS);
        }
    }
}

// Round trip in memory and then through a file: dump, export, check a few exported lines, delete
// the tree, import, and require the same dump.
TEST_F(MachineTest, RegFileRoundTripKeepsEveryTypeAndByte) {
    Fill();
    const std::string before = Dump(HKEY_LOCAL_MACHINE, kKey);
    const std::string text = reg::ExportText(HKEY_LOCAL_MACHINE, kKey);
    // rfind with position 0 only matches at the start, so this checks that the header is the
    // text's first line.
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    // The default value is written as @, directly under its key's bracketed line.
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ordal\\RegFile]\n@=\"the default\"\n"), std::string::npos);
    // DWORDs are written as eight lowercase hex digits: 0x8000000A becomes 8000000a.
    EXPECT_NE(text.find("\"Dword\"=dword:8000000a\n"), std::string::npos);
    // REG_EXPAND_SZ is written as hex(2) over its UTF-16LE bytes: '%' is 25,00 and 'S' is 53,00.
    EXPECT_NE(text.find("\"Expand\"=hex(2):25,00,53,00"), std::string::npos);
    EXPECT_NE(text.find("\"Text\"=\"C:\\\\Program Files\\\\\\\"Ordal\\\" ünï\"\n"), std::string::npos);

    // Deleting first means the import has to recreate every key, the valueless Empty key included,
    // for the dumps to match.
    ASSERT_EQ(reg::DeleteTree(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
    // ImportText returns an empty string on success and an error message otherwise.
    ASSERT_EQ(reg::ImportText(text), "");
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, kKey), before);

    // The same through the machine tool and a file, in another process.
    auto file = M().Folder() / "export.reg";
    // The tool runs in its own process against the same machine, accepts the HKLM abbreviation and
    // reports success with exit code 0.
    RunResult r = MachineTool({"reg", "export", "HKLM\\SOFTWARE\\Ordal\\RegFile", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(reg::DeleteTree(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
    r = MachineTool({"reg", "import", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, kKey), before);
}

// Covers what regedit itself writes: UTF-16LE with a byte order mark, CR LF endings, comments, a
// [-key] deletion, "name"=- deletions (one of a value that does not exist), a hex line continued
// with a trailing backslash, and a second root in the same file.
TEST_F(MachineTest, RegFileDeletionsContinuationsAndUtf16) {
    Fill();
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Ordal\\RegFile\\Sub Key]\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ordal\\RegFile]\r\n"
        "\"Text\"=-\r\n"
        "\"Missing\"=-\r\n"
        "\"Long\"=hex(7):41,00,00,\\\r\n"
        "  00,00,00\r\n"
        "[HKEY_CURRENT_USER\\Software\\Ordal]\r\n"
        "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n";
    // regedit writes UTF-16LE with a byte order mark.
    std::u16string wide = host::U16(text);
    // Encodes by hand as UTF-16LE: the FF FE mark, then each code unit as its low byte followed by
    // its high byte.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : wide) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    ASSERT_EQ(reg::ImportText(bytes), "");
    // Deleting "Sub Key" removes its Deeper subkey as well, while the sibling Empty key is left in
    // place.
    EXPECT_FALSE(reg::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\RegFile\\Sub Key"));
    EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\RegFile\\Empty"));
    EXPECT_FALSE(reg::Get(HKEY_LOCAL_MACHINE, kKey, u"Text"));
    // The file wrote "Long"; looking it up as "long" shows that value names match without regard
    // to case.
    auto multi = reg::Get(HKEY_LOCAL_MACHINE, kKey, u"long");
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->type, static_cast<DWORD>(REG_MULTI_SZ));
    // The two joined lines give six bytes, 41,00 00,00 00,00: the item "A", its terminator and the
    // list's closing terminator.
    EXPECT_EQ(multi->data, reg::MultiSz({u"A"}));
    auto q = reg::Get(HKEY_CURRENT_USER, u"Software\\Ordal", u"Qword");
    ASSERT_TRUE(q);
    // hex(b) is a QWORD; 01 followed by seven 00 bytes is little-endian 1.
    EXPECT_EQ(q->data, reg::Qword(1));
}

// Each bad file must fail with its line number in the message and leave HKCU\Bad absent, even when
// earlier lines of the same file were valid, so an import applies all of its lines or none.
TEST_F(MachineTest, RegFileErrorsNameTheLineAndChangeNothing) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"REGEDIT5\n", "line 1"},
        {"Windows Registry Editor Version 5.00\n\n[HKEY_NOWHERE\\X]\n", "line 3"},
        {"Windows Registry Editor Version 5.00\n\"v\"=\"outside a key\"\n", "line 2"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Bad]\n\"v\"=dword:xyz\n", "line 3"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Bad]\n\"v\"=hex:1,2,345\n", "line 3"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Bad]\n\"v=\"x\"\n", "line 3"},
        {"", "empty"},
        // A root key is never deleted, whatever the file did before.
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Bad]\n\"v\"=\"x\"\n[-HKEY_LOCAL_MACHINE]\n",
         "line 4: a root key cannot be deleted: HKEY_LOCAL_MACHINE"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Bad]\n[-HKCU\\]\n", "line 3: a root key cannot be deleted"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Bad]\n[-HKEY_CLASSES_ROOT]\n", "line 3: a root key"},
        // The registry's limits hold as for a program's own calls.
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Bad\\x]\n[HKEY_CURRENT_USER\\Bad\\" +
             std::string(256, 'k') + "]\n",
         "line 3: cannot create HKEY_CURRENT_USER\\Bad\\kkk"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Bad]\n\"" + std::string(16384, 'v') + "\"=\"x\"\n",
         "line 3: cannot set vvv"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Bad" + [] {
             std::string deep;
             for (int i = 0; i < 512; ++i) deep += "\\d";
             return deep;
         }() + "]\n",
         "line 2: cannot create"},
    };
    // The trace is cut to 200 characters so the 16,384-character case keeps failure output
    // readable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        std::string err = reg::ImportText(c.text);
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        // HKCU\Bad is created by valid lines in several cases, so its absence shows that those
        // earlier lines were undone.
        EXPECT_FALSE(reg::KeyExists(HKEY_CURRENT_USER, u"Bad"));
    }
    // What the limits are is said where they were passed.
    EXPECT_NE(reg::ImportText("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\" + std::string(300, 'k') + "]\n")
                  .find("The parameter is incorrect. (error 87); key names hold at most 255 characters"),
              std::string::npos);
    // After the cases that tried to delete root keys, the seeded HKLM tree and the
    // HKEY_CLASSES_ROOT root are still present; an empty path tests the root itself.
    EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
    EXPECT_TRUE(reg::KeyExists(HKEY_CLASSES_ROOT, u""));
}

// Sets each type through the tool and queries it back, looking the value up as "value" to show
// that query finds "Value" regardless of case. DWORD "17" is read as decimal and shown as 0x11;
// binary input is shown in uppercase hex.
TEST_F(MachineTest, RegVerbsSetQueryAndDelete) {
    struct Case {
        const char* type;
        const char* data;
        const char* shown;
    };
    const Case cases[] = {
        {"REG_SZ", "hello world", "REG_SZ    hello world"},
        {"REG_EXPAND_SZ", "%SystemRoot%", "REG_EXPAND_SZ    %SystemRoot%"},
        {"REG_DWORD", "0x10", "REG_DWORD    0x10"},
        {"REG_DWORD", "17", "REG_DWORD    0x11"},
        {"REG_QWORD", "0x100000000", "REG_QWORD    0x100000000"},
        {"REG_MULTI_SZ", "a\\0b", "REG_MULTI_SZ    a\\0b"},
        // Every item, empty ones included (a restart's delete has an empty target).
        {"REG_MULTI_SZ", "a\\0\\0b\\0c", "REG_MULTI_SZ    a\\0\\0b\\0c"},
        {"REG_MULTI_SZ", "a\\0", "REG_MULTI_SZ    a\\0"},
        {"REG_MULTI_SZ", "\\0a", "REG_MULTI_SZ    \\0a"},
        {"REG_BINARY", "01ab", "REG_BINARY    01AB"},
    };
    // Each case overwrites the same value, so after the loop it holds the last case, REG_BINARY
    // 01AB, which the later query of the whole key shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        RunResult r = MachineTool({"reg", "set", "HKCU\\Software\\Ordal\\Verb", "Value", c.type, c.data});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = MachineTool({"reg", "query", "HKEY_CURRENT_USER\\Software\\Ordal\\Verb", "value"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::string("HKEY_CURRENT_USER\\Software\\Ordal\\Verb\n    Value    ") + c.shown + "\n");
    }
    // "@" names the default value, which a query shows as (Default).
    EXPECT_EQ(MachineTool({"reg", "set", "HKCU\\Software\\Ordal\\Verb", "@", "REG_SZ", "dflt"}).exitCode, 0);
    EXPECT_EQ(MachineTool({"reg", "set", "HKCU\\Software\\Ordal\\Verb\\Sub", "x", "REG_SZ", ""}).exitCode, 0);
    // Without a value name, query lists the key's values and then each subkey's full path in its
    // own block after a blank line; the subkey's own values are not listed.
    RunResult r = MachineTool({"reg", "query", "HKCU\\Software\\Ordal\\Verb"});
    EXPECT_EQ(r.out,
              "HKEY_CURRENT_USER\\Software\\Ordal\\Verb\n    Value    REG_BINARY    01AB\n    (Default)    REG_SZ    dflt\n"
              "\nHKEY_CURRENT_USER\\Software\\Ordal\\Verb\\Sub\n");
    // Exit code 2 means the arguments were refused (bad DWORD text, unknown root); code 1 below
    // means the operation failed, such as a missing value or key.
    EXPECT_EQ(MachineTool({"reg", "set", "HKCU\\X", "v", "REG_DWORD", "nope"}).exitCode, 2);
    EXPECT_EQ(MachineTool({"reg", "set", "HKXX\\X", "v", "REG_SZ", "x"}).exitCode, 2);
    EXPECT_EQ(MachineTool({"reg", "delete", "HKCU\\Software\\Ordal\\Verb", "Value"}).exitCode, 0);
    EXPECT_EQ(MachineTool({"reg", "query", "HKCU\\Software\\Ordal\\Verb", "Value"}).exitCode, 1);
    EXPECT_EQ(MachineTool({"reg", "delete", "HKCU\\Software\\Ordal\\Verb"}).exitCode, 0);
    EXPECT_EQ(MachineTool({"reg", "query", "HKCU\\Software\\Ordal\\Verb"}).exitCode, 1);
    // Deleting a key that is already gone is reported as a failure rather than ignored.
    EXPECT_EQ(MachineTool({"reg", "delete", "HKCU\\Software\\Ordal\\Verb"}).exitCode, 1);
}

// Values the tool cannot store as asked are refused with a message that names
// the argument, and nothing is written.
TEST_F(MachineTest, RegVerbsRefuseBadValues) {
    // None of the refused calls below may create this key, although set would otherwise create it
    // as needed.
    const std::string key = "HKCU\\Software\\Ordal\\Bad";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string error;
    };
    // Hex needs an even number of digits, so "abc" is refused. Numbers must fit their type with no
    // sign, trailing text or empty input, and a numeric TYPE must fit in 32 bits.
    const Case cases[] = {
        {{"REG_BINARY", "zz"}, 2, "machine reg: DATA 'zz' is not hex bytes (such as 01ab or 01,ab)\n"},
        {{"REG_BINARY", "0g1"}, 2, "machine reg: DATA '0g1' is not hex bytes (such as 01ab or 01,ab)\n"},
        {{"REG_BINARY", "abc"}, 2, "machine reg: DATA 'abc' is not hex bytes (such as 01ab or 01,ab)\n"},
        {{"REG_DWORD", "0x1FFFFFFFF"}, 2, "machine reg: DATA '0x1FFFFFFFF' is not a number from 0 to 4294967295\n"},
        {{"REG_DWORD", "4294967296"}, 2, "machine reg: DATA '4294967296' is not a number from 0 to 4294967295\n"},
        {{"REG_DWORD", "-1"}, 2, "machine reg: DATA '-1' is not a number from 0 to 4294967295\n"},
        {{"REG_DWORD", "12abc"}, 2, "machine reg: DATA '12abc' is not a number from 0 to 4294967295\n"},
        {{"REG_DWORD", ""}, 2, "machine reg: DATA '' is not a number from 0 to 4294967295\n"},
        {{"REG_QWORD", "0x10000000000000000"}, 2,
         "machine reg: DATA '0x10000000000000000' is not a number from 0 to 18446744073709551615\n"},
        {{"99999999999999999999", "1"}, 2,
         "machine reg: TYPE '99999999999999999999' is not a type name (REG_SZ, REG_DWORD ...) or a number from 0 to "
         "4294967295\n"},
        {{"4294967296", "1"}, 2, "machine reg: TYPE '4294967296' is not a type name"},
        {{"REG_TEXT", "1"}, 2, "machine reg: TYPE 'REG_TEXT' is not a type name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunResult r = MachineTool({"reg", "set", key, "Value", c.args[0], c.args[1]});
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Only the start of stderr is compared, so the shorter expected messages match longer
        // ones.
        EXPECT_EQ(r.err.substr(0, c.error.size()), c.error);
        EXPECT_FALSE(reg::KeyExists(HKEY_CURRENT_USER, u"Software\\Ordal\\Bad"));
    }
    // The registry's limits, and numbers at their edges.
    RunResult r = MachineTool({"reg", "set", key, std::string(16384, 'v'), "REG_SZ", "x"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("value names 16,383"), std::string::npos) << r.err;
    // A key component of 256 characters is one over its limit; the failed set must not leave Bad
    // behind either.
    r = MachineTool({"reg", "set", key + "\\" + std::string(256, 'k'), "v", "REG_SZ", "x"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(reg::KeyExists(HKEY_CURRENT_USER, u"Software\\Ordal\\Bad"));
    // The top of the DWORD range, 0xFFFFFFFF, is accepted and stored exactly.
    ASSERT_EQ(MachineTool({"reg", "set", key, "v", "REG_DWORD", "0xFFFFFFFF"}).exitCode, 0);
    EXPECT_EQ(reg::Get(HKEY_CURRENT_USER, u"Software\\Ordal\\Bad", u"v")->data, reg::Dword(0xFFFFFFFF));
    // Commas and spaces may both separate hex bytes: "01,ab ff" gives three bytes.
    ASSERT_EQ(MachineTool({"reg", "set", key, "b", "REG_BINARY", "01,ab ff"}).exitCode, 0);
    EXPECT_EQ(reg::Get(HKEY_CURRENT_USER, u"Software\\Ordal\\Bad", u"b")->data, (Blob{0x01, 0xAB, 0xFF}));
    // A numeric type at the top of its range is stored as given, here with empty data.
    ASSERT_EQ(MachineTool({"reg", "set", key, "n", "4294967295", ""}).exitCode, 0);
    EXPECT_EQ(reg::Get(HKEY_CURRENT_USER, u"Software\\Ordal\\Bad", u"n")->type, 0xFFFFFFFFu);
    // A root key is never deleted.
    r = MachineTool({"reg", "delete", "HKLM"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "machine reg delete: a root key cannot be deleted\n");
    EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE"));
    // The library call refuses too: DeleteTree on a root with an empty path returns
    // ERROR_ACCESS_DENIED and removes nothing beneath it.
    EXPECT_EQ(reg::DeleteTree(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(reg::KeyExists(HKEY_CURRENT_USER, u"Software\\Ordal\\Bad"));
}

// Numbers of the other verbs, and errors in words.
TEST_F(MachineTest, MachineToolRefusesBadNumbers) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"journal", "--after", "abc"}, "machine journal: --after 'abc' is not a number from 0 to 9223372036854775807\n"},
        {{"journal", "--after", "-5"}, "machine journal: --after '-5' is not a number from 0"},
        {{"net", "fail", "connect", "10060x"}, "machine net: CODE '10060x' is not a number from -2147483648 to 2147483647\n"},
        {{"spooler", "inject", "AddPrinterW", "5", "--count", "many"}, "machine spooler: --count 'many' is not a number"},
        {{"service", "set", "Spooler", "--delay", "-3"}, "machine service: --delay '-3' is not a number from 0"},
        {{"mapping", "create", "Local\\M", "1e3"}, "machine mapping: SIZE '1e3' is not a number from 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        RunResult r = MachineTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.substr(0, c.error.size()), c.error);
    }
}

// Builds a fresh machine from each preset and checks the keys seeded for its Windows version; it
// uses no fixture because each case needs its own TempMachine.
TEST(RegistrySeed, EveryPresetHoldsItsVersionsKeys) {
    const char16_t* nt = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    const char16_t* cv = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    const char16_t* envs = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments";
    struct Case {
        const char* preset;
        const char16_t* version;
        const char16_t* build;
        bool x64;
        bool allEnvironments;  // Windows x64 and IA64 next to Windows NT x86 and Windows 4.0
        bool vista;
    };
    const Case cases[] = {
        {"win2000", u"5.0", u"2195", false, false, false}, {"xp-x86", u"5.1", u"2600", false, true, false},
        {"xp-x64", u"5.2", u"3790", true, true, false},    {"2003r2-x64", u"5.2", u"3790", true, true, false},
        {"vista-x86", u"6.0", u"6002", false, true, true}, {"vista-ia64", u"6.0", u"6001", true, true, true},
        {"win7-x64", u"6.1", u"7601", true, true, true},   {"2008r2-core", u"6.1", u"7601", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        TempMachine m(c.preset);
        // Several expected strings come from the machine's own ini, so these checks tie the seeded
        // registry to that file.
        auto& ini = host::Machine::Current().Ini();
        // Missing values turn into "(missing)" so that a failure shows what was absent instead of
        // an empty string.
        auto text = [](HKEY root, const std::u16string& path, const char16_t* name) {
            auto v = reg::Get(root, path, name);
            return v ? reg::TextOf(v->data) : u"(missing)";
        };
        EXPECT_EQ(text(HKEY_LOCAL_MACHINE, nt, u"CurrentVersion"), c.version);
        EXPECT_EQ(text(HKEY_LOCAL_MACHINE, nt, u"CurrentBuildNumber"), c.build);
        EXPECT_EQ(text(HKEY_LOCAL_MACHINE, nt, u"CSDVersion"), host::U16(ini.Get("Windows", "CSDVersion")));
        EXPECT_EQ(text(HKEY_LOCAL_MACHINE, nt, u"ProductName"), host::U16(ini.Get("Windows", "ProductName")));
        EXPECT_EQ(text(HKEY_LOCAL_MACHINE, cv, u"ProgramFilesDir"), u"C:\\Program Files");
        // Only presets marked x64 (vista-ia64 included) have the "ProgramFilesDir (x86)" value.
        EXPECT_EQ(reg::Get(HKEY_LOCAL_MACHINE, cv, u"ProgramFilesDir (x86)").has_value(), c.x64);
        EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(cv) + u"\\RunOnce"));
        EXPECT_TRUE(reg::KeyExists(HKEY_CURRENT_USER, std::u16string(cv) + u"\\RunOnce"));

        EXPECT_EQ(text(HKEY_LOCAL_MACHINE, std::u16string(envs) + u"\\Windows NT x86", u"Directory"), u"W32X86");
        EXPECT_EQ(text(HKEY_LOCAL_MACHINE, std::u16string(envs) + u"\\Windows 4.0", u"Directory"), u"WIN40");
        EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(envs) + u"\\Windows NT x86\\Drivers\\Version-3"));
        EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(envs) + u"\\Windows 4.0\\Drivers\\Version-0"));
        // Only win2000 lacks the Windows x64 and Windows IA64 driver environments; every preset
        // has the two x86 ones.
        EXPECT_EQ(reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(envs) + u"\\Windows x64\\Drivers\\Version-3"),
                  c.allEnvironments);
        EXPECT_EQ(reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(envs) + u"\\Windows IA64\\Drivers\\Version-3"),
                  c.allEnvironments);
        EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE,
                                   u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports"));
        EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port"));

        auto ports = reg::Values(HKEY_LOCAL_MACHINE, std::u16string(nt) + u"\\Ports");
        std::vector<std::u16string> names;
        for (const auto& p : ports) names.push_back(p.name);
        for (const char16_t* port : {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM4:", u"FILE:"})
            EXPECT_NE(std::find(names.begin(), names.end(), port), names.end()) << host::U8(port);
        // XPSPort: appears exactly on the presets marked vista, while the listed LPT, COM and FILE
        // ports are on all of them.
        EXPECT_EQ(std::find(names.begin(), names.end(), u"XPSPort:") != names.end(), c.vista);

        const std::u16string spooler = u"SYSTEM\\CurrentControlSet\\Services\\Spooler";
        EXPECT_EQ(text(HKEY_LOCAL_MACHINE, spooler, u"DisplayName"), u"Print Spooler");
        // The spooler service is seeded with Start 2 and Type 0x110.
        EXPECT_EQ(reg::Get(HKEY_LOCAL_MACHINE, spooler, u"Start")->data, reg::Dword(2));
        EXPECT_EQ(reg::Get(HKEY_LOCAL_MACHINE, spooler, u"Type")->data, reg::Dword(0x110));
        EXPECT_EQ(reg::Get(HKEY_LOCAL_MACHINE, spooler, u"ImagePath")->type, static_cast<DWORD>(REG_EXPAND_SZ));
        auto depends = reg::ItemsOf(reg::Get(HKEY_LOCAL_MACHINE, spooler, u"DependOnService")->data);
        // Vista-and-later presets list two services the spooler depends on; the others list one.
        EXPECT_EQ(depends.size(), c.vista ? 2u : 1u);
        EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\RpcSs"));
        EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager"));
        EXPECT_TRUE(reg::KeyExists(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices"));
        EXPECT_TRUE(reg::Get(HKEY_CURRENT_USER, u"Console", u"LoadConIme").has_value());
    }
}

TEST_F(MachineTest, PendingRenamesAreKeptAsWindowsKeepsThem) {
    ASSERT_TRUE(host::AddPendingFileRename(u"C:\\Temp\\new.dll", u"C:\\Windows\\system32\\old.dll"));
    ASSERT_TRUE(host::AddPendingFileRename(u"C:\\Temp\\gone.txt", u""));
    auto v = reg::Get(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                      u"PendingFileRenameOperations");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, static_cast<DWORD>(REG_MULTI_SZ));
    std::u16string expected =
        std::u16string(u"\\??\\C:\\Temp\\new.dll") + u'\0' + u"\\??\\C:\\Windows\\system32\\old.dll" + u'\0' +
        u"\\??\\C:\\Temp\\gone.txt" + u'\0' + u'\0' + u'\0';
    // The data is UTF-16LE, so its byte count halved is the number of char16_t units compared.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v->data.data()), v->data.size() / 2), expected);
}

// Stages four renames and two RunOnce entries, then reboots through the tool. The renames run in
// the order added: new.dll replaces an existing old.dll, gone.txt is deleted, a missing source is
// skipped, and SECOND.dll then moves into the place new.dll left.
TEST_F(MachineTest, RebootCarriesOutRenamesAndRunOnce) {
    // The system folder comes from the machine's ini so the test follows the preset's layout.
    const std::string sys = host::Machine::Current().Ini().Get("Folders", "System");
    WriteFile(M().Linux("C:\\Stage\\new.dll"), "new");
    WriteFile(M().Linux(sys + "\\old.dll"), "old");
    WriteFile(M().Linux("C:\\Stage\\gone.txt"), "x");
    WriteFile(M().Linux("C:\\Stage\\second.dll"), "second");
    ASSERT_TRUE(host::AddPendingFileRename(u"C:\\Stage\\new.dll", host::U16(sys + "\\old.dll")));
    ASSERT_TRUE(host::AddPendingFileRename(u"C:\\Stage\\gone.txt", u""));
    ASSERT_TRUE(host::AddPendingFileRename(u"C:\\Stage\\missing.dll", u"C:\\Stage\\never.dll"));
    // In order: the second rename moves the file the first one put in place.
    ASSERT_TRUE(host::AddPendingFileRename(u"c:\\stage\\SECOND.dll", u"C:\\Stage\\new.dll"));
    const char16_t* runOnce = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    ASSERT_EQ(reg::Put(HKEY_LOCAL_MACHINE, runOnce, u"PrinterDriverInstaller", REG_SZ, reg::Sz(u"C:\\x\\setup.exe /r")),
              ERROR_SUCCESS);
    ASSERT_EQ(reg::Put(HKEY_CURRENT_USER, runOnce, u"UserStep", REG_SZ, reg::Sz(u"notepad.exe")), ERROR_SUCCESS);

    RunResult r = MachineTool({"reboot"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(M().Linux(sys + "\\old.dll")), "new");
    // The source was given as "c:\stage\SECOND.dll" but the file was written as second.dll, so
    // paths match without regard to case.
    EXPECT_EQ(ReadFile(M().Linux("C:\\Stage\\new.dll")), "second");
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Stage\\gone.txt")));
    // A skipped rename creates nothing at its target.
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Stage\\never.dll")));
    // The reboot empties the pending list and the values of both RunOnce keys, but the HKLM
    // RunOnce key itself remains.
    EXPECT_TRUE(host::PendingFileRenames().empty());
    EXPECT_TRUE(reg::Values(HKEY_LOCAL_MACHINE, runOnce).empty());
    EXPECT_TRUE(reg::Values(HKEY_CURRENT_USER, runOnce).empty());
    EXPECT_TRUE(reg::KeyExists(HKEY_LOCAL_MACHINE, runOnce));

    std::string journal;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "reboot") journal += e.text + "\n";
    EXPECT_NE(journal.find("runonce HKLM PrinterDriverInstaller: C:\\x\\setup.exe /r"), std::string::npos) << journal;
    EXPECT_NE(journal.find("runonce HKCU UserStep: notepad.exe"), std::string::npos) << journal;
    EXPECT_NE(journal.find("skipped (source missing): \\??\\C:\\Stage\\missing.dll"), std::string::npos) << journal;
    EXPECT_NE(journal.find("deleted: \\??\\C:\\Stage\\gone.txt"), std::string::npos) << journal;
}

}  // namespace registry_file_test
