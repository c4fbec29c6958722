// The byte layout of the shared printer list, as an integrating installer sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/printer_list_layout.h"

using namespace printerlist;

namespace {

// Pairs each expected offset and width with the ones the compiler actually chose, taken from
// offsetof and sizeof.
struct FieldCase {
    const char* name;
    size_t offset;
    size_t width;
    size_t actualOffset;
    size_t actualWidth;
};

// #f turns the field name into the text used in SCOPED_TRACE.
#define FIELD(s, f, off, width) {#f, off, width, offsetof(s, f), sizeof(s::f)}

}  // namespace

TEST(PrinterListLayout, RecordFieldsSitAtTheirOffsets) {
    const FieldCase cases[] = {
        FIELD(PrinterListRecord, Kind, 0, 4),
        FIELD(PrinterListRecord, Proc, 4, 4),
        FIELD(PrinterListRecord, DriverName, 8, 1040),
        FIELD(PrinterListRecord, PrinterName, 1048, 1040),
        FIELD(PrinterListRecord, PortName, 2088, 1040),
        FIELD(PrinterListRecord, ShareName, 3128, 1040),
        FIELD(PrinterListRecord, Settings, 4168, 11332),
        FIELD(PrinterListRecord, cVersion, 15500, 4),
        FIELD(PrinterListRecord, Additionals, 15504, 4),
        FIELD(PrinterListRecord, NetShare, 15508, 4),
        FIELD(PrinterListRecord, CompleteDel, 15512, 4),
        FIELD(PrinterListRecord, CompleteAdd, 15516, 4),
        FIELD(PrinterListRecord, OldDrverVer, 15520, 64),
        FIELD(PrinterListRecord, AuxValue, 15584, 4),
        FIELD(PrinterListHeader, InstallCount, 0, 4),
        FIELD(PrinterListHeader, ExistingCount, 4, 4),
        FIELD(PrinterListHeader, ExistingCapacity, 8, 4),
        FIELD(PrinterListHeader, TotalSize, 12, 4),
        FIELD(PrinterListHeader, Reserved, 16, 4),
    };
    // end is where the previous field stopped. A field at offset 0 skips the gap check, which
    // restarts the chain when the table moves from record fields to header fields.
    size_t end = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actualOffset, c.offset);
        EXPECT_EQ(c.actualWidth, c.width);
        if (c.offset != 0) {
            EXPECT_EQ(c.offset, end) << "fields leave no gap";
        }
        end = c.offset + c.width;
    }
    // AuxValue ends at 15584 + 4 = 15588, so the record carries no trailing padding.
    EXPECT_EQ(sizeof(PrinterListRecord), 15588u);
    EXPECT_EQ(sizeof(PrinterListHeader), 20u);
}

TEST(PrinterListLayout, MappingRegions) {
    // The mapping's region offsets are pinned as exact numbers, because other processes locate the
    // data by these offsets.
    EXPECT_EQ(kRebootStateOffset, 18452u);
    EXPECT_EQ(kInstallListOffset, 1048596u);
    // List 1 begins right after list 0's 300 fixed records.
    EXPECT_EQ(kExistingListOffset, 1048596u + 300u * 15588u);
    // The initial mapping holds list 1 with room for 350 records: 5724996 + 350 * 15588.
    EXPECT_EQ(kInitialSize, 11180796u);
    // After one growth, list 1 has room for 700 records.
    EXPECT_EQ(kInitialSize + kGrowthSize, 16636596u);
}

TEST(PrinterListLayout, RecordBytesAreLittleEndianUtf16) {
    PrinterListRecord record;
    // Zeroes the whole record, including any bytes not set below, so the byte checks see known
    // values.
    std::memset(&record, 0, sizeof record);
    record.Kind = 4;
    record.Proc = 0x01020304;
    // U+00C4 is stored low byte first, as C4 00 at offsets 8 and 9.
    record.DriverName[0] = u'\u00C4';
    record.DriverName[1] = u'B';
    // -2 in two's complement is FE FF FF FF, which sits at the last four bytes 15584..15587.
    record.AuxValue = -2;
    std::vector<unsigned char> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[8], 0xC4);
    EXPECT_EQ(bytes[9], 0x00);
    EXPECT_EQ(bytes[10], 'B');
    EXPECT_EQ(bytes[15584], 0xFE);
    EXPECT_EQ(bytes[15587], 0xFF);
}
