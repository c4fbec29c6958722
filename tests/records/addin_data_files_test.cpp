// The three add-in data files: their exact bytes after one and two appends,
// reading them back, damaged files, and an append that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "tests/records/addin_fixture.h"

namespace addin_data_files_test {

using namespace addintest;
using namespace addinfile;

// Tests the three add-in data files that `addins` writes: the info file, the trans file and the
// printer trans file. Every file starts with a begin marker, a format word and a record count,
// followed by its records and an end marker. Each record and entry is framed by begin and end
// markers, with fixed-width UTF-16 texts and a length word before each counted text. Helpers such
// as InfoEntry rebuild the expected bytes with Bytes, so the whole file can be compared after one
// append and after two. The tests then read the files back, damage single words to check that
// readers reject them, and check that a failed append leaves earlier records intact.
void InfoEntry(Bytes& e, const std::u16string& product, const std::u16string& version, DWORD flag,
               const std::u16string& files) {
    e.U32(kEntryBegin).Text(product, 256).Text(version, 256).U32(flag).U32(static_cast<DWORD>(files.size()));
    e.Counted(files).U32(kEntryEnd);
}

// Text(s, n) writes n UTF-16 units (2n bytes) and Counted writes the characters without a
// terminator. A trans record is therefore 1560 bytes plus two per character of files.
void TransRecord(Bytes& e, const std::u16string& file, const std::u16string& product, const std::u16string& version,
                 DWORD flag, const std::u16string& files) {
    e.U32(kEntryBegin).Text(file, 260).Text(product, 256).Text(version, 256).U32(flag);
    e.U32(static_cast<DWORD>(files.size())).Counted(files).U32(kEntryEnd);
}

AddinRegValue Value(const std::u16string& name, DWORD type, const std::string& data) {
    // Size is taken from the data length, so empty data gives Size 0.
    AddinRegValue v;
    v.Name = name;
    v.Type = type;
    v.Size = static_cast<DWORD>(data.size());
    v.Data.assign(data.begin(), data.end());
    return v;
}

void PrnValue(Bytes& e, const AddinRegValue& v) {
    // A value is 1056 bytes of framing plus its raw data.
    e.U32(kPrnValueBegin).Text(v.Name, 520).U32(v.Type).U32(v.Size);
    e.Raw(v.Data).U32(kPrnValueEnd);
}

class AddinDataFileTest : public AddinTest {
protected:
    void SetUp() override {
        AddinTest::SetUp();
        // Creates the add-in drivers and their .CPI files that the tests name.
        MakeAddinDrivers();
    }
    // Reads a whole data file as raw bytes.
    std::string Info() { return ReadFile(RestoreFile("AddinInfofile.dat")); }
    std::string Trans() { return ReadFile(RestoreFile("AddinTransInfo.dat")); }
    std::string Prn() { return ReadFile(RestoreFile("AddinPrnTransInfo.dat")); }
};

TEST_F(AddinDataFileTest, InfoFileBytesAfterOneAndTwoAppends) {
    TextList names{u"AAA.CPI", u"MISSING.CPI", u"NS.CPI"};
    // The 3 is passed through unchanged; a return of 1 means the record was written.
    ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv A", 3, names), 1);
    EXPECT_EQ(names, (TextList{u"AAA.CPI", u"NS.CPI"}));  // the missing add-in dropped

    // The extra file, then the add-in's own file, extend a Flag-1 text:
    // 11 + 1 + 10 + 1 + 7 characters.
    Bytes record;
    // The record header holds the begin marker, the driver name in 520 units, and one entry for
    // each name left after the drop, in list order.
    record.U32(kInfoRecordBegin).Text(u"Drv A", 520).U32(2);
    InfoEntry(record, u"Alpha", u"1.0", 1, u"a.dll,b.dll,QXADZ1.INI,AAA.CPI");
    InfoEntry(record, u"Nope", u"2.0", 0, u"");
    record.U32(kInfoRecordEnd);
    // A 1052-byte header and end, two 1040-byte entries, and 2 bytes per files character (30
    // characters for Alpha, 0 for Nope).
    ASSERT_EQ(record.b.size(), 1052u + (1040 + 2 * 30) + 1040);
    Bytes one;
    // The file header's count is 1, and the record follows unchanged.
    one.U32(kInfoFileBegin).U32(kInfoFormat).U32(1).Append(record.b).U32(kInfoFileEnd);
    EXPECT_EQ(Info(), one.b);

    TextList none{u"GONE.CPI"};
    // Every name is missing, yet a record with zero entries is still written and the list is
    // emptied.
    ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv N", 3, none), 1);
    EXPECT_TRUE(none.empty());
    Bytes two;
    // The second append raises the count to 2 and keeps the first record byte for byte.
    two.U32(kInfoFileBegin).U32(kInfoFormat).U32(2).Append(record.b);
    two.U32(kInfoRecordBegin).Text(u"Drv N", 520).U32(0).U32(kInfoRecordEnd).U32(kInfoFileEnd);
    EXPECT_EQ(Info(), two.b);

    AddinInfoMap map;
    ASSERT_EQ(addins.ReadAddinInfoFile(map), 1);
    // The two elements are Drv A's two entries, in file order; the empty Drv N record adds none.
    ASSERT_EQ(map.size(), 2u);
    auto it = map.begin();
    EXPECT_EQ(it->first, u"Drv A");
    EXPECT_EQ(it->second.DependentFiles, u"a.dll,b.dll,QXADZ1.INI,AAA.CPI");
    // Length is the character count of DependentFiles: 30.
    EXPECT_EQ(it->second.Length, 30);
    EXPECT_EQ((++it)->second.ProductName, u"Nope");
    EXPECT_EQ(it->second.Flag, 0);
}

TEST_F(AddinDataFileTest, TransFileBytesAfterOneAndTwoAppends) {
    // Returns status 0 on success.
    ASSERT_EQ(addins.AppendTransInfo(3, u"AAA.CPI"), 0u);
    Bytes first;
    TransRecord(first, u"AAA.CPI", u"Alpha", u"1.0", 1, u"a.dll,b.dll");  // nothing appended here
    // 1560 bytes of framing plus 2 for each of the 11 characters of "a.dll,b.dll".
    ASSERT_EQ(first.b.size(), 1560u + 2 * 11);
    Bytes one;
    one.U32(kTransFileBegin).U32(kTransFormat).U32(1).Append(first.b).U32(kTransFileEnd);
    EXPECT_EQ(Trans(), one.b);

    // A missing DependentFiles key reads as "notsupport".
    WriteCpi("NOKEY.CPI", "Bare", "3.0", nullptr);
    // The record holds flag 0 and an empty files text.
    ASSERT_EQ(addins.AppendTransInfo(3, u"NOKEY.CPI"), 0u);
    Bytes two;
    two.U32(kTransFileBegin).U32(kTransFormat).U32(2).Append(first.b);
    TransRecord(two, u"NOKEY.CPI", u"Bare", u"3.0", 0, u"");
    two.U32(kTransFileEnd);
    EXPECT_EQ(Trans(), two.b);

    // A name appended again (two runs without a reset) keeps its first record.
    WriteCpi("AAA.CPI", "Alpha", "9.9", "z.dll");
    ASSERT_EQ(addins.AppendTransInfo(3, u"AAA.CPI"), 0u);
    AddinTransMap map;
    // Reading keeps the first record for a duplicated name, so the version stays 1.0 rather than
    // 9.9.
    ASSERT_EQ(addins.ReadTransInfo(map), 0u);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[u"AAA.CPI"].Version, u"1.0");
    EXPECT_EQ(map[u"NOKEY.CPI"].Flag, 0);

    EXPECT_EQ(addins.AppendTransInfo(3, u"MISSING.CPI"), StatusFailure(ErrSourceMissing));
    // A name with a parent-folder part is treated as a missing source.
    EXPECT_EQ(addins.AppendTransInfo(3, u"..\\AAA.CPI"), StatusFailure(ErrSourceMissing));
    EXPECT_EQ(addins.AppendTransInfo(3, nullptr), StatusFailure(ErrInvalidParameter));
}

TEST_F(AddinDataFileTest, PrnFileBytesAndReadingOnePrinter) {
    // The REG_SZ data keeps its embedded NULs as 4 raw bytes; the REG_BINARY value has Size 0 and
    // no data.
    const AddinRegValueList a{Value(u"ADDIN_ONE", REG_SZ, std::string("x\0\0\0", 4)),
                              Value(u"ADDIN_TWO", REG_BINARY, "")};
    const AddinRegValueList b{Value(u"ADDIN_B", REG_DWORD, std::string("\1\0\0\0", 4))};
    ASSERT_EQ(addins.AppendPrnTransInfo(u"\\\\srv\\A", a), 0u);
    Bytes recordA;
    recordA.U32(kPrnRecordBegin).Text(u"\\\\srv\\A", 520).U32(2);
    for (const auto& v : a) PrnValue(recordA, v);
    recordA.U32(kPrnRecordEnd);
    // A 1052-byte header and end, 1056 + 4 for ADDIN_ONE, and 1056 for the empty ADDIN_TWO.
    ASSERT_EQ(recordA.b.size(), 1052u + (1056 + 4) + 1056);
    Bytes one;
    one.U32(kPrnFileBegin).U32(kPrnFormat).U32(1).Append(recordA.b).U32(kPrnFileEnd);
    EXPECT_EQ(Prn(), one.b);

    ASSERT_EQ(addins.AppendPrnTransInfo(u"B", b), 0u);
    ASSERT_EQ(addins.AppendPrnTransInfo(u"\\\\SRV\\a", b), 0u);  // the same printer in other capitals
    AddinRegValueList read;
    // The printer name matches in any capitals, so the values of \\srv\A and \\SRV\a are joined in
    // file order and B's are left out.
    ASSERT_EQ(addins.ReadPrnTransInfo(u"\\\\srv\\a", read), 0u);
    ASSERT_EQ(read.size(), 3u);  // both records, first first
    EXPECT_EQ(read[0].Name, u"ADDIN_ONE");
    EXPECT_EQ(read[0].Data, a[0].Data);
    EXPECT_EQ(read[1].Size, 0u);
    EXPECT_EQ(read[2].Type, static_cast<DWORD>(REG_DWORD));
    // No matching record empties the list and still returns 0.
    ASSERT_EQ(addins.ReadPrnTransInfo(u"Nobody", read), 0u);
    EXPECT_TRUE(read.empty());
}

// Damaged files: AddinInfofile.dat reads 0; the others give 6 (68 for a Format
// word that differs) with the map or list emptied.
TEST_F(AddinDataFileTest, DamagedFiles) {
    ASSERT_EQ(addins.AppendTransInfo(3, u"AAA.CPI"), 0u);
    const std::string trans = Trans();
    TextList names{u"AAA.CPI"};
    ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv A", 3, names), 1);
    const std::string info = Info();
    ASSERT_EQ(addins.AppendPrnTransInfo(u"A", {Value(u"ADDIN_X", REG_BINARY, "1234")}), 0u);
    const std::string prn = Prn();

    // Writes v little-endian into 4 bytes at the offset of a copy, leaving the original string as
    // it was.
    auto word = [](std::string s, size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // Offsets: the Length of the first entry or record, a value's Size, the record's entry or value count.
    const size_t infoLength = 12 + 4 + 1040 + 4 + 4 + 512 + 512 + 4;
    const size_t transLength = 12 + 4 + 520 + 512 + 512 + 4;
    // The Size word follows the value begin, its 1040-byte name and its Type.
    const size_t prnSize = 12 + 4 + 1040 + 4 + 4 + 1040 + 4;
    struct Case {
        const char* what;
        std::string info, trans, prn;
        DWORD error;  // of the Trans and Prn readers
    };
    const Case cases[] = {
        {"empty", "", "", "", ErrFileFormat},
        {"wrong Format", word(info, 4, 1), word(trans, 4, 1), word(prn, 4, 1), ErrAddinMarker},
        {"wrong FileBegin", word(info, 0, kPrnFileBegin), word(trans, 0, kInfoFileBegin), word(prn, 0, 0),
         ErrFileFormat},
        {"cut in a record", info.substr(0, info.size() - 10), trans.substr(0, trans.size() - 10),
         prn.substr(0, prn.size() - 10), ErrFileFormat},
        {"no FileEnd", info.substr(0, info.size() - 4), trans.substr(0, trans.size() - 4),
         prn.substr(0, prn.size() - 4), ErrFileFormat},
        {"count past the end", word(info, 8, 2), word(trans, 8, 2), word(prn, 8, 2), ErrFileFormat},
        {"huge count", word(info, 8, 0xFFFFFFFF), word(trans, 8, 0xFFFFFFFF), word(prn, 8, 0xFFFFFFFF),
         ErrFileFormat},
        {"entry or value count past the end", word(info, 12 + 4 + 1040, 5), trans, word(prn, 12 + 4 + 1040, 5),
         ErrFileFormat},
        {"length or size past the end", word(info, infoLength, 1000), word(trans, transLength, 1000),
         word(prn, prnSize, 1000), ErrFileFormat},
        {"length or size past the limit", word(info, infoLength, 32768), word(trans, transLength, 32768),
         word(prn, prnSize, 32769), ErrFileFormat},
        {"huge length or size", word(info, infoLength, 0xFFFFFFFF), word(trans, transLength, 0xFFFFFFFF),
         word(prn, prnSize, 0xFFFFFFFF), ErrFileFormat},
        {"end marker of another file", word(info, info.size() - 4, kTransFileEnd),
         word(trans, trans.size() - 4, kInfoFileEnd), word(prn, prn.size() - 4, kTransFileEnd), ErrFileFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(RestoreFile("AddinInfofile.dat"), c.info);
        WriteFile(RestoreFile("AddinTransInfo.dat"), c.trans);
        WriteFile(RestoreFile("AddinPrnTransInfo.dat"), c.prn);
        AddinInfoMap infoMap;
        // The info reader reports every kind of damage as 0.
        EXPECT_EQ(addins.ReadAddinInfoFile(infoMap), 0);
        // Cases that leave the trans file undamaged are skipped for its reader.
        if (c.trans != trans) {
            // Pre-filled so the test can check that a failed read empties the caller's map.
            AddinTransMap transMap{{u"old", {}}};
            // Cleared so the check below proves the reader set the error.
            g_LastInstallError = 0;
            EXPECT_EQ(addins.ReadTransInfo(transMap), StatusFailure(c.error));
            EXPECT_EQ(g_LastInstallError, c.error);
            EXPECT_TRUE(transMap.empty());
            // With the trans file unreadable, the add-in files size is 0.
            EXPECT_EQ(addins.GetAddinFilesSize(3), 0u);
        }
        AddinRegValueList values{AddinRegValue{}};
        EXPECT_EQ(addins.ReadPrnTransInfo(u"A", values), StatusFailure(c.error));
        EXPECT_TRUE(values.empty());
    }

    // Missing files are no error and leave what the caller holds.
    for (const char* file : {"AddinInfofile.dat", "AddinTransInfo.dat", "AddinPrnTransInfo.dat"})
        std::filesystem::remove(RestoreFile(file));
    AddinInfoMap infoMap{{u"kept", {}}};
    // A missing info file returns 1 and keeps the caller's map.
    EXPECT_EQ(addins.ReadAddinInfoFile(infoMap), 1);
    EXPECT_EQ(infoMap.size(), 1u);
    AddinTransMap transMap{{u"kept", {}}};
    EXPECT_EQ(addins.ReadTransInfo(transMap), 0u);
    EXPECT_EQ(transMap.size(), 1u);
    AddinRegValueList values{AddinRegValue{}};
    EXPECT_EQ(addins.ReadPrnTransInfo(u"A", values), 0u);
    EXPECT_EQ(values.size(), 1u);
}

// A files text near its limit of 32,767 characters: the driver's extra file
// (",QXADZ1.INI", 11) and then the add-in's own file (",AAA.CPI", 8) are each
// added only when the text stays within it, and the record reads back.
TEST_F(AddinDataFileTest, ExtendedTextStaysWithinItsLimit) {
    // The driver's extra file (11 characters) and the add-in's own file (8) are each added only if
    // the total stays at or below 32767. At 32767 - 18, adding 11 gives 32760, and adding 8 more
    // would make 32768, so only the first is added. At 32767 - 10 the first would overflow but the
    // second still fits.
    const struct {
        size_t chars;
        std::u16string added;
    } cases[] = {
        {32767 - 19, u",QXADZ1.INI,AAA.CPI"},
        {32767 - 18, u",QXADZ1.INI"},
        {32767 - 10, u",AAA.CPI"},
        {32767 - 7, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        const std::string files(c.chars, 'f');
        WriteCpi("AAA.CPI", "Alpha", "1.0", files.c_str());
        // Empties the files, so each case writes and reads a single fresh record.
        ASSERT_EQ(addins.ResetDataFiles(1), 0u);
        TextList names{u"AAA.CPI"};
        ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv A", 3, names), 1);
        AddinInfoMap map;
        ASSERT_EQ(addins.ReadAddinInfoFile(map), 1);
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map.begin()->second.DependentFiles, std::u16string(c.chars, u'f') + c.added);
        EXPECT_EQ(static_cast<size_t>(map.begin()->second.Length), c.chars + c.added.size());
    }
}

// An append that cannot write its file reports it (5) and leaves the earlier
// records readable; emptying and deleting the files.
TEST_F(AddinDataFileTest, FailedAppendResetAndDelete) {
    ASSERT_EQ(addins.AppendTransInfo(3, u"AAA.CPI"), 0u);
    // An empty value list still writes a record for the printer.
    ASSERT_EQ(addins.AppendPrnTransInfo(u"A", {}), 0u);
    const std::string trans = Trans(), prn = Prn();
    // Folders where the new files would be written.
    std::filesystem::create_directories(RestoreFile("AddinTransInfo.dat.new"));
    std::filesystem::create_directories(RestoreFile("AddinPrnTransInfo.dat.new"));
    EXPECT_EQ(addins.AppendTransInfo(3, u"NS.CPI"), StatusFailure(ErrFileOpen));
    EXPECT_EQ(addins.AppendPrnTransInfo(u"B", {}), StatusFailure(ErrFileOpen));
    // The failed appends left both files byte for byte as before.
    EXPECT_EQ(Trans(), trans);
    EXPECT_EQ(Prn(), prn);
    std::filesystem::remove(RestoreFile("AddinTransInfo.dat.new"));
    std::filesystem::remove(RestoreFile("AddinPrnTransInfo.dat.new"));

    // An argument of 0 leaves the files' contents alone, while 1 truncates all three to zero
    // length and keeps them on disk.
    EXPECT_EQ(addins.ResetDataFiles(0), 0u);
    EXPECT_EQ(Trans(), trans);
    EXPECT_EQ(addins.ResetDataFiles(1), 0u);
    for (const char* file : {"AddinInfofile.dat", "AddinTransInfo.dat", "AddinPrnTransInfo.dat"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(std::filesystem::exists(RestoreFile(file)));
        EXPECT_EQ(std::filesystem::file_size(RestoreFile(file)), 0u);
    }
    // The first append to an empty file.
    ASSERT_EQ(addins.AppendTransInfo(3, u"AAA.CPI"), 0u);
    // Appending to an emptied file gives the same bytes as the first append did.
    EXPECT_EQ(Trans(), trans);

    // Removes all three files.
    EXPECT_EQ(addins.DeleteDataFiles(), 0u);
    for (const char* file : {"AddinInfofile.dat", "AddinTransInfo.dat", "AddinPrnTransInfo.dat"})
        EXPECT_FALSE(std::filesystem::exists(RestoreFile(file))) << file;
}

}  // namespace addin_data_files_test
