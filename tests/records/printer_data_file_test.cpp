// RST_PRN.dat: the exact bytes of saved printers, reading them back, damaged
// files, and writes that fail without touching the earlier file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "tests/records/restore_fixture.h"
#include "tests/support/byte_writer.h"

namespace printer_data_file_test {

using namespace restoretest;

// Adds every byte as unsigned, wrapping modulo 2^32 in the DWORD. It gives the checksum at the end
// of the file over all bytes before it.
DWORD Sum(const std::string& s) {
    DWORD sum = 0;
    for (unsigned char c : s) sum += c;
    return sum;
}

// The printer part up to the default flag, with the texts the fixture gives.
void PrinterPart(Bytes& e, const SavedPrinter& p, DWORD defaultFlag) {
    // A printer begins with its start marker and fixed-width UTF-16 texts. Widths count
    // characters, so 260 takes 520 bytes and 520 takes 1040.
    e.U32(0xE0FFFFE0).Text(u"", 260).Text(p.name, 520).Text(p.share, 520).Text(p.port, 520).Text(p.driver, 520);
    e.Text(p.comment, 1040).Text(p.location, 1040);
    // An empty DEVMODE is written as a single marker. Otherwise a different marker is followed by
    // the raw DEVMODE bytes.
    if (p.devMode.empty()) e.U32(0xDA0000DA);
    else e.U32(0xFA0000FA).Raw(p.devMode);
    e.Text(u"", 260).Text(u"WinPrint", 260).Text(u"RAW", 260).Text(u"", 260);
    // Nine DWORDs: the attributes, fixed values, and the default flag last.
    e.U32(p.attributes).U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(defaultFlag);
}

class PrinterDataFileTest : public RestoreTest {
protected:
    void SetUp() override {
        RestoreTest::SetUp();
        // Printer A fills every optional part: share, comment, DEVMODE, two data values (one of
        // them empty), an NT block and two names. Printer B has only a name.
        SavedPrinter a;
        a.name = u"Office A";
        a.share = u"OFFA";
        a.comment = u"Second floor";
        a.devMode = MakeDevMode(0x0312, 4, 0x5A);
        a.values = {{u"", u"Color", 4, {1, 0, 0, 0}}, {u"", u"Empty", 1, {}}};
        a.nt = true;
        a.ntData = {9, 8};
        a.ntValue = 7;
        a.names = {u"LPT1:", u"LPT2:"};
        SavedPrinter b;
        b.name = u"Office B";
        services.printers[a.name] = a;
        services.printers[b.name] = b;
        // With this record in the list, ResetPrinterDataFile creates the file rather than removing
        // it.
        AddRecord(3, u"Office A");
    }
    std::string Expected() {
        const SavedPrinter& a = services.printers[u"Office A"];
        const SavedPrinter& b = services.printers[u"Office B"];
        Bytes e;
        // The header holds a marker, a DWORD, a 256-character product text and the printer count.
        // "ORDAL_PCL6*2.10" carries the product and, after the '*', the installer version.
        e.U32(0xE0FFFFF0).U32(0x00010000).Text(u"ORDAL_PCL6*2.10", 256).U32(2);
        PrinterPart(e, a, 1);
        e.U32(2);
        // Each data entry is key name, value name, type and size, then exactly size bytes. The
        // "Empty" entry has size 0 and no bytes.
        e.Text(u"", 260).Text(u"Color", 260).U32(4).U32(4).Raw({1, 0, 0, 0});
        e.Text(u"", 260).Text(u"Empty", 260).U32(1).U32(0);
        // A's NT block is a marker, a data size, the data and a value, then the no-DEVMODE marker.
        // That is why its NT DEVMODE reads back empty.
        e.U32(0xFA0000FA).U32(2).Raw({9, 8}).U32(7).U32(0xDA0000DA);
        e.U32(2).Text(u"LPT1:", 260).Text(u"LPT2:", 260).U32(0xE0FFFFEE);
        PrinterPart(e, b, 0);
        // B has no entries, a single marker in place of an NT block, and no names, before its end
        // marker.
        e.U32(0).U32(0xDA0000DA).U32(0).U32(0xE0FFFFEE);
        e.U32(0xE0FFFFFF);
        // The trailer is its marker followed by the sum of every earlier byte.
        e.U32(Sum(e.b));
        return e.b;
    }
    void WriteBoth() {
        // The file is reset first. Each write appends one printer, so A comes before B.
        ASSERT_EQ(restore.ResetPrinterDataFile(), 0u);
        ASSERT_EQ(restore.WritePrinterDataFile(u"Office A", 1), 0u);
        ASSERT_EQ(restore.WritePrinterDataFile(u"Office B", 0), 0u);
    }
};

TEST_F(PrinterDataFileTest, TwoPrintersAreWrittenByteForByteAndReadBack) {
    WriteBoth();
    const std::string file = ReadFile(PrnFile());
    EXPECT_EQ(file, Expected());
    EXPECT_EQ(services.freed, 2);

    ASSERT_EQ(restore.ReadPrinterDataFile(), 0u);
    ASSERT_EQ(restore.SavedPrinterCount(), 2u);
    // Lookup is by exact name and returns null for an unknown printer.
    const PrinterRestoreRecord* a = restore.LookupSavedPrinter(u"Office A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::u16string(a->shareName), u"OFFA");
    EXPECT_EQ(std::u16string(a->comment), u"Second floor");
    EXPECT_EQ(a->devMode, services.printers[u"Office A"].devMode);
    EXPECT_EQ(a->defaultFlag, 1u);
    ASSERT_EQ(a->data.size(), 2u);
    EXPECT_EQ(std::u16string(a->data[0].keyName), u"");
    EXPECT_EQ(std::u16string(a->data[0].valueName), u"Color");
    EXPECT_EQ(a->data[0].data, (std::vector<BYTE>{1, 0, 0, 0}));
    EXPECT_EQ(a->data[1].size, 0u);
    ASSERT_NE(a->nt, nullptr);
    EXPECT_EQ(a->nt->data, (std::vector<BYTE>{9, 8}));
    EXPECT_EQ(a->nt->value, 7u);
    EXPECT_TRUE(a->nt->devMode.empty());
    ASSERT_EQ(a->names.size(), 2u);
    EXPECT_EQ(std::u16string(a->names[1].data()), u"LPT2:");
    // The file carries no separate Win9x block, so none is built on reading.
    EXPECT_EQ(a->win9x, nullptr);

    const PrinterRestoreRecord* b = restore.LookupSavedPrinter(u"Office B");
    ASSERT_NE(b, nullptr);
    // B's DEVMODE marker said none, so DevMode() is null.
    EXPECT_EQ(b->DevMode(), nullptr);
    EXPECT_EQ(b->nt, nullptr);
    EXPECT_TRUE(b->data.empty());
    EXPECT_EQ(restore.LookupSavedPrinter(u"office b"), nullptr);  // names are compared with case
}

TEST_F(PrinterDataFileTest, AMinimalPrinterTakesItsFixedSize) {
    ASSERT_EQ(restore.ResetPrinterDataFile(), 0u);
    EXPECT_EQ(ReadFile(PrnFile()), "");
    ASSERT_EQ(restore.WritePrinterDataFile(u"Office B", 0), 0u);
    // A minimal printer takes 10980 bytes: 4 + 8840 texts + 4 DEVMODE marker + 2080 + 36 + 4 entry
    // count + 4 NT marker + 4 name count + 4 end marker. With the 524-byte header and 8-byte
    // trailer that makes 11512.
    EXPECT_EQ(ReadFile(PrnFile()).size(), 11512u);
    EXPECT_EQ(11512u, restorefile::kHeaderSize + restorefile::kMinimalPrinterSize + restorefile::kTrailerSize);
    // A null name writes nothing and still returns 0.
    EXPECT_EQ(restore.WritePrinterDataFile(nullptr, 0), 0u);
    EXPECT_EQ(ReadFile(PrnFile()).size(), 11512u);
}

TEST_F(PrinterDataFileTest, ResetCreatesTheFileOnlyForPrintersToReplace) {
    WriteFile(PrnFile(), "old");
    list.ClearList(0);
    // With the list empty, Reset removes the old file instead of truncating it.
    ASSERT_EQ(restore.ResetPrinterDataFile(), 0u);
    EXPECT_FALSE(std::filesystem::exists(PrnFile()));
    // Without the file there is nothing to add a printer to.
    EXPECT_EQ(restore.WritePrinterDataFile(u"Office B", 0), 0x80010005u);
    AddRecord(3, u"Office A");
    ASSERT_EQ(restore.ResetPrinterDataFile(), 0u);
    EXPECT_TRUE(std::filesystem::exists(PrnFile()));
}

TEST_F(PrinterDataFileTest, AMissingOrEmptyFileReadsAsNoPrinters) {
    EXPECT_EQ(restore.ReadPrinterDataFile(), 0u);
    WriteFile(PrnFile(), "");
    EXPECT_EQ(restore.ReadPrinterDataFile(), 0u);
    EXPECT_EQ(restore.SavedPrinterCount(), 0u);
}

TEST_F(PrinterDataFileTest, DamagedFilesFailAndLeaveTheMapAlone) {
    WriteBoth();
    const std::string good = ReadFile(PrnFile());
    // Header: two DWORDs, 512 bytes of product text and the 4-byte count at 520.
    const size_t a = 524;                       // first printer
    // The start marker, one 260-character text (520 bytes), four 520-character texts (4160) and
    // two 1040-character texts (4160).
    const size_t aDevMode = a + 4 + 520 + 4160 + 4160;  // its DEVMODE marker
    // After the marker come the fixture's DEVMODE bytes (counted here as 224), four 260-character
    // texts (2080) and nine DWORDs (36).
    const size_t aData = aDevMode + 4 + 224 + 2080 + 36;  // its data count
    // The count, then two entries of 1040 bytes of names plus type and size (1048 each), then
    // Color's 4 data bytes.
    const size_t aNt = aData + 4 + 2 * 1048 + 4;          // its NT block
    // NT marker, size, 2 data bytes, value and the no-DEVMODE marker.
    const size_t aNames = aNt + 4 + 4 + 2 + 4 + 4;        // its name count
    const size_t b = aNames + 4 + 1040 + 4;               // second printer
    const size_t trailer = good.size() - 8;
    auto putU32 = [](std::string& s, size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Recomputes the checksum over every byte but the last four. Each edit then reaches the check
    // it is aimed at, instead of failing on the sum.
    auto withSum = [&](std::string s) {
        DWORD sum = 0;
        for (size_t i = 0; i + 4 < s.size(); ++i) sum += static_cast<unsigned char>(s[i]);
        putU32(s, s.size() - 4, sum);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        DWORD status;
    };
    std::string flipped = good, otherProduct = good, otherVersion = good, propMarker = good, noStart = good;
    // This edit keeps the old checksum, so it is caught by the sum alone.
    flipped[a + 4 + 520 + 4160 + 10] ^= 0x01;  // a character of the comment
    otherProduct[8] = 'X';
    // The low byte of the twelfth product character, the first digit of the installer version.
    otherVersion[8 + 2 * 11] = '9';
    putU32(propMarker, 0, 0xD0FFFFF0);
    putU32(noStart, b, 0xE0FFFFEF);
    std::string bigCount = good, bigData = good, bigSize = good, bigNames = good, bigNt = good, bigDevMode = good;
    putU32(bigCount, 520, 0xFFFFFFFF);
    putU32(bigData, aData, 0x00FFFFFF);
    // The size field of A's first entry, after the count, the two 520-byte names and the type.
    putU32(bigSize, aData + 4 + 1040 + 4, 0x7FFFFFF0);
    putU32(bigNames, aNames, 0x10000000);
    putU32(bigNt, aNt + 4, 0xFFFFFFF0);
    // Bytes 70 and 71 of a DEVMODEW are dmDriverExtra. At 0xFFFF it claims more private bytes than
    // the file holds.
    bigDevMode[aDevMode + 4 + 70] = '\xFF';  // dmDriverExtra
    bigDevMode[aDevMode + 4 + 71] = '\xFF';
    const Case cases[] = {
        {"a byte of the comment", flipped, 0x80010052u},
        {"the product", withSum(otherProduct), 0x80010055u},
        {"the installer version", withSum(otherVersion), 0x80010056u},
        {"an RST_PROP.dat marker", withSum(propMarker), 0x80010006u},
        {"a printer without its start", withSum(noStart), 0x80010006u},
        {"cut in the header", good.substr(0, 300), 0x80010006u},
        {"cut in the printer part", good.substr(0, a + 3000), 0x80010006u},
        {"cut in the DEVMODE", good.substr(0, aDevMode + 100), 0x80010006u},
        {"cut in the printer data", good.substr(0, aData + 600), 0x80010006u},
        {"cut in the NT block", good.substr(0, aNt + 9), 0x80010006u},
        {"cut in the name list", good.substr(0, aNames + 300), 0x80010006u},
        {"cut in the trailer", good.substr(0, trailer + 5), 0x80010006u},
        {"without its trailer", good.substr(0, trailer), 0x80010006u},
        {"bytes after the checksum", good + "x", 0x80010006u},
        {"a printer count past the end", withSum(bigCount), 0x80010006u},
        {"an entry count past the end", withSum(bigData), 0x80010006u},
        {"a data size past the end", withSum(bigSize), 0x80010006u},
        {"a name count past the end", withSum(bigNames), 0x80010006u},
        {"an NT data size past the end", withSum(bigNt), 0x80010006u},
        {"a DEVMODE past the end", withSum(bigDevMode), 0x80010006u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The records are cleared each time, so a count of 0 afterwards shows a failed read added
        // nothing.
        restore.ClearRecords();
        WriteFile(PrnFile(), c.bytes);
        EXPECT_EQ(restore.ReadPrinterDataFile(), c.status);
        EXPECT_EQ(restore.SavedPrinterCount(), 0u);
        // A file that does not check out is not added to.
        if (c.status == 0x80010006u || c.status == 0x80010052u) {
            EXPECT_EQ(restore.WritePrinterDataFile(u"Office B", 0), 0x80010006u);
            EXPECT_EQ(ReadFile(PrnFile()), c.bytes);
        }
    }
}

TEST_F(PrinterDataFileTest, AFailedWriteLeavesTheFileByteIdentical) {
    ASSERT_EQ(restore.ResetPrinterDataFile(), 0u);
    ASSERT_EQ(restore.WritePrinterDataFile(u"Office A", 1), 0u);
    const std::string before = ReadFile(PrnFile());

    // A printer the library cannot describe.
    EXPECT_EQ(restore.WritePrinterDataFile(u"Gone", 0), 0x80010063u);
    EXPECT_EQ(ReadFile(PrnFile()), before);
    // A full disk.
    M().SetIni("Disk", "FreeBytes", "1000");
    EXPECT_EQ(restore.WritePrinterDataFile(u"Office B", 0), 0x80010005u);
    EXPECT_EQ(g_LastInstallError, 5u);
    EXPECT_EQ(ReadFile(PrnFile()), before);
    M().SetIni("Disk", "FreeBytes", "107374182400");
    // Once space is back, the same write gives exactly the two-printer file. The failed attempts
    // therefore left no partial data.
    EXPECT_EQ(restore.WritePrinterDataFile(u"Office B", 0), 0u);
    EXPECT_EQ(ReadFile(PrnFile()), Expected());
}

TEST_F(PrinterDataFileTest, StreamPrimitivesRefuseAClosedStream) {
    CRestoreStream closed;
    DWORD value = 0;
    WORD half = 0;
    BYTE buffer[4] = {};
    DWORD length = 0;
    // A closed stream refuses writes with one status and reads with another.
    EXPECT_EQ(restore.WriteU32(closed, 1), 0x80010007u);
    EXPECT_EQ(restore.WriteU16(closed, 1), 0x80010007u);
    EXPECT_EQ(restore.WriteBytes(closed, 4, buffer), 0x80010007u);
    EXPECT_EQ(restore.ReadU32(closed, &value), 0x80010006u);
    EXPECT_EQ(restore.ReadU16(closed, &half), 0x80010006u);
    EXPECT_EQ(restore.ReadBytes(closed, 4, buffer), 0x80010006u);
    EXPECT_EQ(restore.ReadDevMode(closed, nullptr, &length), 0x80010006u);
    CRestoreStream open;
    open.OpenForWriting();
    // A zero-length write with a null buffer succeeds. Null printer information and null entries
    // with a count of 1 are rejected.
    EXPECT_EQ(restore.WriteBytes(open, 0, nullptr), 0u);
    EXPECT_EQ(restore.WritePrinterInfo2(open, nullptr, 0), 0x80010001u);
    EXPECT_EQ(restore.WritePrinterDataEntries(open, 1, nullptr), 0x80010001u);
    EXPECT_EQ(restore.WriteNtBlock(open, nullptr), 0u);
    // Only the null NT block wrote anything, its single marker. The rejected calls added no bytes.
    EXPECT_EQ(open.Bytes(), (std::vector<BYTE>{0xDA, 0x00, 0x00, 0xDA}));
    // A DEVMODE length under its fixed size.
    CRestoreStream in;
    in.OpenForReading(std::vector<BYTE>(300, 0));
    length = 100;
    std::vector<BYTE> devMode(300);
    // A length of 100 is under the DEVMODE's fixed part, so it is rejected even though 300 bytes
    // are available.
    EXPECT_EQ(restore.ReadDevMode(in, devMode.data(), &length), 0x80010001u);
}

}  // namespace printer_data_file_test
