// Printer and share names: the checks in the wizard and in a silent run, the
// proposed printer names, the share-name edit list and sharing switched on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/utf.h"
#include "records/printer_object_list.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace printer_names_test {

using namespace putest;

// Work folder stored in TEMPPATH; every InsDrv.ini a test writes goes under it, and message 148
// names the file by this full path.
constexpr const char16_t* kTemp = u"C:\\Program Files\\Ordal\\InstTemp\\";

// Three printers of this run (the third is the one checked), an installed
// printer and a network share of the machine.
class PrinterNamesTest : public PrinterUtilTest {
protected:
    // Record numbers passed to the checks count from 1 while GetInstallRecord counts from 0, so
    // ValidatePrinterName(3) checks the record that SetShare(2, ...) edits, the one named "Own
    // Name" with share "OwnShare".
    void SetUp() override {
        PrinterUtilTest::SetUp();
        Set(u"TEMPPATH", kTemp);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        Site().networkShares = {u"NetShare"};
        // Each id maps to the text the site prints for it. A silent-run error line is the message
        // text followed by string 145 filled with the printer name, e.g. 28 plus 145 for "printer
        // 1" gives "In this run. (printer printer 1)".
        Site().strings = {{145, u"(printer %s)"}, {27, u"Exists."},  {28, u"In this run."}, {111, u"No share."},
                          {112, u"Connection."},  {114, u"Chars."},  {115, u"Blank."},       {147, u"Mask."},
                          {151, u"Over %d."}};
        for (const auto& [printer, share] : {std::pair{u"Printer 1", u"Share1"}, std::pair{u"Printer 2", u""},
                                             std::pair{u"Own Name", u"OwnShare"}}) {
            // Kind 0 puts the printer in the install list of this run. The share name is the sixth
            // argument, so only "Printer 2" has no share. Each add is expected to answer 1.
            ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal LP 1200", printer, u"LPT1:", 3, share, nullptr, 0, 0, nullptr,
                                             0, 0, 0),
                      1);
        }
        // This printer is on the machine but not in the list, so a name equal to it meets 27
        // ("Exists.") and not 28 ("In this run.").
        AddLocalPrinter(M(), u"Installed One");
    }
    void WriteInsDrv(const std::string& text) {
        // M().Linux turns the Windows path under kTemp into the host file the code under test
        // reads.
        testsupport::WriteFile(M().Linux(host::U8(std::u16string(kTemp) + u"InsDrv.ini")), text);
    }
    void SetShare(INT index, const char16_t* share) {
        PrinterListRecord* record = list_.GetInstallRecord(index);
        // copy writes no terminator, so the next line puts one right after the new text; a shorter
        // share would otherwise keep the tail of the longer one before it.
        std::u16string(share).copy(record->ShareName, 519);
        record->ShareName[std::u16string(share).size()] = 0;
    }
    // The one message shown (0 for none) and the error lines.
    UINT Shown() { return Site().messages.empty() ? 0 : Site().messages.back().id; }
    // Each case must start with no message, no error line and a zero g_LastInstallError, or
    // Shown() and the error checks would see the previous case's results.
    void Clear() {
        Site().messages.clear();
        Site().errors.clear();
        g_LastInstallError = 0;
    }

    // The install list that SetUp hands to the site, so the checks in util_ see the three printers
    // added here.
    CPrinterObjectListEx list_;
    CPrinterUtilEx util_;
};

TEST_F(PrinterNamesTest, PrinterNameChecksInBothRunModes) {
    // 200 characters is the longest name accepted; one more gives message 32, whose argument is
    // "200" (checked after the loop).
    const std::u16string n200(200, u'N'), n201(201, u'N');
    // In the table, only duplicates of a silent run (27, 28) become an error line with no message.
    // Every other refusal shows the same message id in both modes, e.g. 31 for an empty name. The
    // match is case-insensitive and also covers share names: "SHARE1" hits the share of "Printer
    // 1".
    struct Case {
        std::u16string name;
        DWORD silent;
        DWORD status;
        UINT message;           // shown (a silent run logs it as a message)
        const char16_t* error;  // the error line of a silent run
    } cases[] = {
        {u"", 0, 0x0101002A, 31, nullptr},
        {u"", 1, 0x8001002A, 31, nullptr},
        {n200, 0, 0, 0, nullptr},
        {n201, 0, 0x0101002B, 32, nullptr},
        {n201, 1, 0x8001002B, 32, nullptr},
        {u"Inner space", 0, 0, 0, nullptr},
        {u"a,b", 0, 0x0101001A, 26, nullptr},
        {u"a!b", 1, 0x8001001A, 26, nullptr},
        {u"a\\b", 0, 0x0101001A, 26, nullptr},
        {u"a\x01b", 0, 0x0101001A, 26, nullptr},
        {u"Tab\tName", 1, 0x8001001A, 26, nullptr},
        {u" Lead", 0, 0x0101001A, 29, nullptr},
        {u"Trail\u3000", 1, 0x8001001A, 29, nullptr},
        {u"Own Name", 0, 0, 0, nullptr},  // the printer's own record
        {u"printer 1", 0, 0x0101002D, 28, nullptr},
        {u"printer 1", 1, 0x8001002D, 0, u"In this run. (printer printer 1)"},
        {u"SHARE1", 0, 0x0101002D, 28, nullptr},
        {u"installed one", 0, 0x0101002C, 27, nullptr},
        {u"NetShare", 1, 0x8001002C, 0, u"Exists. (printer NetShare)"},
    };
    for (const Case& c : cases) {
        // Names are cut to 20 characters so the 201-character cases keep the trace readable.
        SCOPED_TRACE(host::U8(c.name.substr(0, 20)) + (c.silent ? " silent" : " wizard"));
        Clear();
        Site().runMode = c.silent;
        Set(u"PrinterName", c.name);
        EXPECT_EQ(util_.ValidatePrinterName(3), c.status);
        EXPECT_EQ(Shown(), c.message);
        // A silent refusal leaves the low 16 bits of its status in g_LastInstallError, e.g.
        // 0x8001002D & 0xFFFF = 0x2D = 45. The wizard leaves it 0.
        EXPECT_EQ(g_LastInstallError, c.silent && c.status ? (c.status & 0xFFFF) : 0u);
        EXPECT_EQ(Site().errors, c.error ? std::vector<std::u16string>{c.error} : std::vector<std::u16string>{});
    }
    // One more wizard run with the 201-character name, to see which argument fills message 32.
    Clear();
    Set(u"PrinterName", n201);
    util_.ValidatePrinterName(3);
    EXPECT_EQ(Site().messages.back().args, std::vector<std::u16string>{u"200"});
}

// The share name comes from the record's ShareName field, not from a property, and is checked only
// while SHARING is "1" in the wizard.
TEST_F(PrinterNamesTest, ShareNameOfTheWizard) {
    Set(u"PrinterName", u"Own Name");
    // From here on SHARING is "1", so every case also checks the record's share name.
    Set(u"SHARING", u"1");
    struct Case {
        const char16_t* share;
        const char16_t* ports;
        DWORD status;
        // A share on a port that is a "\\server\printer" path is refused with 112 even when the
        // name itself is fine. "share1" (another record's share) and "NetShare" (a share of the
        // machine) both give 113.
        UINT message;
    } cases[] = {
        {u"", u"LPT1:", 0x0101002E, 111},          {u"a,b", u"LPT1:", 0x0101001C, 114},
        {u"a/b", u"LPT1:", 0x0101001C, 114},       {u" x", u"LPT1:", 0x0101001C, 115},
        {u"x\u3000", u"LPT1:", 0x0101001C, 115},  {u"Fine", u"\\\\SRV\\P", 0x0101001C, 112},
        {u"share1", u"LPT1:", 0x0101002F, 113},    {u"NetShare", u"LPT1:", 0x0101002F, 113},
        {u"Fine", u"LPT1:", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::U8(c.share));
        Clear();
        SetShare(2, c.share);
        Set(u"PortList", c.ports);
        EXPECT_EQ(util_.ValidatePrinterName(3), c.status);
        EXPECT_EQ(Shown(), c.message);
        // In the wizard no share refusal sets g_LastInstallError.
        EXPECT_EQ(g_LastInstallError, 0u);
    }
    // The loop ends with the accepted "Fine" case after Clear(), so no message is left.
    EXPECT_EQ(Site().messages.empty(), true);
    // 113 names the share.
    SetShare(2, u"share1");
    util_.ValidatePrinterName(3);
    EXPECT_EQ(Site().messages.back().args, std::vector<std::u16string>{u"share1"});
    // Neither without sharing nor in a silent run.
    SetShare(2, u"");
    Set(u"SHARING", u"0");
    EXPECT_EQ(util_.ValidatePrinterName(3), 0u);
    Set(u"SHARING", u"1");
    Site().runMode = 1;
    EXPECT_EQ(util_.ValidatePrinterName(3), 0u);
}

// Silent runs check the share through ValidateShareSettings(share, mask, record). InsDrv.ini holds
// only an empty [Installer Info] section, so none of its settings are present.
TEST_F(PrinterNamesTest, ShareSettingsOfASilentRun) {
    Site().runMode = 1;
    Set(u"PrinterName", u"Own Name");
    WriteInsDrv("[Installer Info]\r\n");
    // 80 characters is the longest share accepted; s81 gives "Over 80.", string 151 filled with
    // the limit and without the printer suffix.
    const std::u16string s81(81, u'S'), s80(80, u'S');
    struct Case {
        std::u16string share;
        const char16_t* mask;
        const char16_t* mediaType;
        const char16_t* ports;
        DWORD status;
        const char16_t* error;  // the error line
        // The table pairs MEDIATYPE "28" with mask "8" as accepted. With MEDIATYPE "20" the share
        // is refused with message 148. An empty share is refused only when a mask is given, and an
        // empty mask with an empty media type passes every share rule but those on characters,
        // length and port.
        UINT message;
    } cases[] = {
        {u"", u"8", u"28", u"LPT1:", 0x8001002E, u"No share. (printer Own Name)", 0},
        {u"S", u"8", u"20", u"LPT1:", 0x80010031, nullptr, 148},  // only this computer's environment
        {u"", u"8", u"20", u"LPT1:", 0x8001002E, u"No share. (printer Own Name)", 0},
        {u"S", u"zz", u"28", u"LPT1:", 0x80010032, u"Mask. (printer Own Name)", 0},
        {u"S", u"4", u"28", u"LPT1:", 0x80010032, u"Mask. (printer Own Name)", 0},
        {u"S", u"28", u"28", u"LPT1:", 0x80010032, u"Mask. (printer Own Name)", 0},
        {u"S", u"8", u"28", u"LPT1:", 0, nullptr, 0},
        {s80, u"", u"", u"LPT1:", 0, nullptr, 0},
        {s81, u"", u"", u"LPT1:", 0x80010033, u"Over 80.", 0},
        {u"S", u"", u"", u"\\\\SRV\\P", 0x80010034, u"Connection. (printer Own Name)", 0},
        {u"a\\b", u"", u"", u"LPT1:", 0x8001001C, u"Chars. (printer Own Name)", 0},
        {u"b ", u"", u"", u"LPT1:", 0x8001001C, u"Blank. (printer Own Name)", 0},
        {u"SHARE1", u"", u"", u"LPT1:", 0x8001002F, nullptr, 113},
        {u"OwnShare", u"", u"", u"LPT1:", 0, nullptr, 0},
        {u"", u"", u"", u"LPT1:", 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::U8(c.share.substr(0, 10) + u" " + c.mask + u" " + c.mediaType));
        Clear();
        Set(u"MEDIATYPE", c.mediaType);
        Set(u"PortList", c.ports);
        EXPECT_EQ(util_.ValidateShareSettings(c.share.c_str(), c.mask, 3), c.status);
        // The low 16 bits of the status are expected here even on success, where they are 0.
        EXPECT_EQ(g_LastInstallError, c.status & 0xFFFF);
        EXPECT_EQ(Site().errors, c.error ? std::vector<std::u16string>{c.error} : std::vector<std::u16string>{});
        EXPECT_EQ(Shown(), c.message);
    }
    // Case two again, to see the argument of message 148: the full path of InsDrv.ini under the
    // work folder.
    Clear();
    Set(u"MEDIATYPE", u"20");
    util_.ValidateShareSettings(u"S", u"8", 3);
    EXPECT_EQ(Site().messages.back().args, std::vector<std::u16string>{std::u16string(kTemp) + u"InsDrv.ini"});
}

// "LP 1200" is added as an installed printer so that removing "KESTA " from "KESTA LP 1200" lands
// on a name in use.
TEST_F(PrinterNamesTest, UniquePrinterNames) {
    AddLocalPrinter(M(), u"LP 1200");
    const std::u16string n250 = std::u16string(150, u'a') + std::u16string(100, u'b');
    WCHAR out[520] = {};
    // own is the 1-based record whose own name does not count as taken; -1 excludes none. The
    // input is copied with at most 519 characters so the buffer stays terminated.
    auto make = [&](const std::u16string& text, INT own = -1) {
        WCHAR in[520] = {};
        text.copy(in, 519);
        EXPECT_EQ(util_.MakeUniquePrinterName(in, out, own), 0u);
        return Text(out);
    };
    EXPECT_EQ(make(u"KESTA LP 1200"), u"LP 1200(2)");
    // "KESTA " is removed from the end as well, leaving the trailing space of the text before it.
    EXPECT_EQ(make(u"LP 1300 KESTA "), u"LP 1300 ");
    EXPECT_EQ(make(u"kesta Own"), u"kesta Own");  // the prefix is case-sensitive
    EXPECT_EQ(make(u"Own Name"), u"Own Name(2)");
    EXPECT_EQ(make(u"Own Name", 3), u"Own Name");  // its own record
    // 250 characters are cut to 200; once that name exists, the next proposal keeps 196 of them
    // and adds "(2)".
    EXPECT_EQ(make(n250), n250.substr(0, 200));
    ASSERT_EQ(list_.AddPrinterObject(0, u"D", n250.substr(0, 200).c_str(), u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0,
                                     0, 0),
              1);
    EXPECT_EQ(make(n250), n250.substr(0, 196) + u"(2)");
    // A null output buffer fails with 0x80010001 and leaves 1 in g_LastInstallError.
    EXPECT_EQ(util_.MakeUniquePrinterName(const_cast<LPWSTR>(u"x"), nullptr, -1), 0x80010001u);
    EXPECT_EQ(g_LastInstallError, 1u);
}

// "Busy" and "Busy(2)" through "Busy(99)" all exist, so neither function finds a free number.
TEST_F(PrinterNamesTest, EveryNumberTakenKeepsTheBase) {
    const std::u16string base = u"Busy";
    list_.AddPrinterObject(0, u"D", base.c_str(), u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0);
    for (int n = 2; n <= 99; ++n) {
        const std::u16string name = base + host::U16("(" + std::to_string(n) + ")");
        ASSERT_EQ(list_.AddPrinterObject(0, u"D", name.c_str(), u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0), 1);
    }
    WCHAR out[520] = {};
    // With every number taken, both functions still answer 0 and give back the base name
    // unchanged.
    EXPECT_EQ(util_.MakeUniquePrinterName(const_cast<LPWSTR>(u"KESTA Busy"), out, -1), 0u);
    EXPECT_EQ(Text(out), base);
    EXPECT_EQ(util_.MakeUniquePrinterNameB(const_cast<LPWSTR>(u"Busy"), out), 0u);
    EXPECT_EQ(Text(out), base);
    // The last log line names the last number tried, "Busy(99)".
    ASSERT_FALSE(Site().log.empty());
    EXPECT_NE(Site().log.back().find(u"Busy(99)"), std::u16string::npos);
}

// MakeUniquePrinterNameB also counts shares (the machine's "NetShare", the record's "Share1") and
// install-list names in any case as taken. It leaves "KESTA Fresh" whole, unlike
// MakeUniquePrinterName.
TEST_F(PrinterNamesTest, UniqueNetworkPrinterNamesAvoidEveryNameInUse) {
    WCHAR out[520] = {};
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {{u"NetShare", u"NetShare(2)"}, {u"own name", u"own name(2)"}, {u"Share1", u"Share1(2)"},
                 {u"KESTA Fresh", u"KESTA Fresh"}, {u"Installed One", u"Installed One(2)"}};
    for (const Case& c : cases) {
        EXPECT_EQ(util_.MakeUniquePrinterNameB(const_cast<LPWSTR>(c.text), out), 0u);
        EXPECT_EQ(Text(out), c.expected);
    }
    // As with MakeUniquePrinterName, a null output buffer gives 0x80010001.
    EXPECT_EQ(util_.MakeUniquePrinterNameB(const_cast<LPWSTR>(u"x"), nullptr), 0x80010001u);
}

// Every character Windows refuses in a share name, and control characters:
// message 114 and error 28 in the wizard and in a silent run alike.
TEST_F(PrinterNamesTest, ShareNamesWindowsRefuses) {
    Set(u"PrinterName", u"Own Name");
    Set(u"PortList", u"LPT1:");
    Set(u"SHARING", u"1");
    WriteInsDrv("[Installer Info]\r\n");
    std::vector<std::pair<std::u16string, bool>> cases;
    // Each refused character, control characters included, is placed between "a" and "b" so it is
    // neither the first nor the last character of the share.
    for (char16_t c : std::u16string(u"\",\\/[]:|<>+=;?*\x01\t\x1F")) cases.push_back({u"a" + std::u16string(1, c) + u"b", true});
    // Punctuation that must pass in the same position, so the refusal is tied to the listed set
    // and not to punctuation in general.
    for (const char16_t* fine : {u"a-b", u"a_b", u"a.b", u"a$", u"a'b", u"a(b)", u"a&b", u"a#b", u"a{b}", u"a~b"})
        cases.push_back({fine, false});
    // The same share goes through both checks: the wizard reads it from the third record, the
    // silent run takes it as an argument with an empty mask.
    for (const auto& [share, refused] : cases) {
        SCOPED_TRACE(host::U8(share));
        Clear();
        Site().runMode = 0;
        SetShare(2, share.c_str());
        EXPECT_EQ(util_.ValidatePrinterName(3), refused ? 0x0101001Cu : 0u);
        EXPECT_EQ(Shown(), refused ? 114u : 0u);
        Clear();
        Site().runMode = 1;
        EXPECT_EQ(util_.ValidateShareSettings(share.c_str(), u"", 3), refused ? 0x8001001Cu : 0u);
        EXPECT_EQ(Site().errors, refused ? std::vector<std::u16string>{u"Chars. (printer Own Name)"}
                                         : std::vector<std::u16string>{});
    }
}

TEST_F(PrinterNamesTest, ShareNameEditList) {
    // DelNum is 40, but the expected list stops at DelStr_32, so DelStr_33 is never read. The
    // 33-character entry and the empty DelStr_4 are left out as well.
    std::string text = "[DefaultShareNameEditStr]\r\nDelNum=40\r\nDelStr_1=Ordal\r\nDelStr_2=" +
                       std::string(33, 'x') + "\r\nDelStr_3=LP\r\nDelStr_4=\r\nDelStr_32=Last\r\nDelStr_33=Beyond\r\n";
    WriteInsDrv(text);
    CStringArray list;
    // A stale entry is put in first so the test sees the list cleared before it is filled.
    list.Add(CString(u"stale"));
    EXPECT_EQ(util_.ReadShareNameEditList(list), 3);
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list.GetAt(0).Str(), u"Ordal");
    EXPECT_EQ(list.GetAt(1).Str(), u"LP");
    EXPECT_EQ(list.GetAt(2).Str(), u"Last");
    // DelNum=0 reads no entry even when DelStr_1 is present, and still empties the list.
    WriteInsDrv("[DefaultShareNameEditStr]\r\nDelNum=0\r\nDelStr_1=A\r\n");
    EXPECT_EQ(util_.ReadShareNameEditList(list), 0);
    EXPECT_EQ(list.GetSize(), 0);
}

TEST_F(PrinterNamesTest, SharingSwitchedOnProposesAShareName) {
    WriteInsDrv("[DefaultShareNameEditStr]\r\nDelNum=1\r\nDelStr_1=Ordal\r\n");
    Set(u"SHARING", u"1");
    Set(u"PortSelectCount", u"2");
    // Record 2 ("Printer 2") has no share. The proposal is its driver "Ordal LP 1200" with the
    // edit-list word "Ordal" and the spaces removed, giving "LP1200", stored in the record and in
    // SHARENAME.
    util_.ApplySharing(2);
    EXPECT_EQ(Text(list_.GetInstallRecord(1)->ShareName), u"LP1200");
    EXPECT_EQ(Get(u"SHARENAME"), u"LP1200");
    // A printer with a share name keeps it; without sharing nothing changes.
    Set(u"SHARENAME", u"");
    // Record 1 already has "Share1", so neither the record nor SHARENAME changes.
    util_.ApplySharing(1);
    EXPECT_EQ(Text(list_.GetInstallRecord(0)->ShareName), u"Share1");
    EXPECT_EQ(Get(u"SHARENAME"), u"");
    SetShare(1, u"");
    Set(u"SHARING", u"0");
    // With SHARING "0" the empty share of record 2 stays empty.
    util_.ApplySharing(2);
    EXPECT_EQ(Text(list_.GetInstallRecord(1)->ShareName), u"");
    // A proposal never holds a character a share name must not hold.
    Set(u"SHARING", u"1");
    // Driver "Ordal:LP|<12>" loses "Ordal" from the edit list and the characters ':', '|', '<' and
    // '>', leaving "LP12".
    list_.AddPrinterObject(0, u"Ordal:LP|<12>", u"Printer 4", u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0);
    util_.ApplySharing(4);
    EXPECT_EQ(Text(list_.GetInstallRecord(3)->ShareName), u"LP12");
}

}  // namespace printer_names_test
