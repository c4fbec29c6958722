// The checks of a shared printer list's header and the numbers of its mapping names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "records/printer_list_layout.h"

namespace printer_list_header_test {

using namespace printerlist;

// Returns a header that CheckHeader accepts. TotalSize is derived from the capacity: for the
// default 350 it is 1048596 + 300 * 15588 + 350 * 15588 = 11180796, which is kInitialSize. For 700
// it is 16636596, which is kInitialSize + kGrowthSize.
PrinterListHeader ValidHeader(INT installCount = 0, INT existingCount = 0, INT capacity = 350) {
    return {installCount, existingCount, capacity, static_cast<INT>(kExistingListOffset + capacity * kRecordSize), 0};
}

// The block is never smaller than the header, so memcpy cannot overrun when mappedSize is below 20
// bytes. CheckHeader is still told only mappedSize, so a short mapping is judged by its stated
// size.
DWORD Check(const PrinterListHeader& header, SIZE_T mappedSize, std::u16string* fault = nullptr) {
    std::vector<BYTE> block(std::max<SIZE_T>(mappedSize, sizeof header));
    std::memcpy(block.data(), &header, sizeof header);
    return CheckHeader(block.data(), mappedSize, fault);
}

TEST(PrinterListHeaderCheck, ConsistentHeadersAreAccepted) {
    EXPECT_EQ(Check(ValidHeader(), kInitialSize), 0u);
    EXPECT_EQ(Check(ValidHeader(300, 350), kInitialSize), 0u);
    // A capacity of 700 records needs the grown mapping size; the initial size alone would be too
    // small.
    EXPECT_EQ(Check(ValidHeader(12, 700, 700), kInitialSize + kGrowthSize), 0u);
    // Checks that mappedSize is only a lower bound: extra bytes past TotalSize are accepted.
    EXPECT_EQ(Check(ValidHeader(), kInitialSize + 4096), 0u);  // a larger mapping is fine
}

// Every damaged header must yield kErrDataSize and also fill in a non-empty fault text, so callers
// always have something to report.
TEST(PrinterListHeaderCheck, DamagedHeadersAreRefused) {
    const struct {
        const char* what;
        SIZE_T size;
        PrinterListHeader header;
    } cases[] = {
        {"install count beyond 300", kInitialSize, ValidHeader(301, 0)},
        {"negative install count", kInitialSize, ValidHeader(-1, 0)},
        {"existing count beyond the capacity", kInitialSize, ValidHeader(0, 351)},
        {"negative existing count", kInitialSize, ValidHeader(0, -5)},
        {"size disagrees with the capacity", kInitialSize, {0, 0, 350, 11180000, 0}},
        {"negative size", kInitialSize, {0, 0, 350, -1, 0}},
        {"capacity below one block", kInitialSize, {0, 0, 0, static_cast<INT>(kExistingListOffset), 0}},
        {"huge capacity", kInitialSize, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0}},
        {"an all-zero header", kInitialSize, {0, 0, 0, 0, 0}},
        {"capacity larger than the mapping", kInitialSize, ValidHeader(0, 400, 700)},
        {"grown list in a mapping one byte short", kInitialSize + kGrowthSize - 1, ValidHeader(0, 0, 700)},
        {"mapping smaller than an empty list", 4096, ValidHeader()},
    };
    // SCOPED_TRACE tags each failure with the case's description, so a failing entry in the table
    // can be identified.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string fault;
        EXPECT_EQ(Check(c.header, c.size, &fault), kErrDataSize);
        EXPECT_FALSE(fault.empty());
    }
    // A null block is refused with the same error rather than being read.
    EXPECT_EQ(CheckHeader(nullptr, kInitialSize), kErrDataSize);
}

// The number is parsed from the characters after the first seventeen, which is the length of
// "WI_PRINTER_OBJECT". Those seventeen are not compared: seventeen X's followed by 42 still gives
// 42. Parsing accepts a leading space and a sign and stops at the first non-digit. A name of
// seventeen characters or fewer gives 0.
TEST(PrinterListNames, MappingNumberFollowsTheFirstSeventeenCharacters) {
    const struct {
        const char16_t* name;
        INT number;
    } cases[] = {
        {u"WI_PRINTER_OBJECT0", 0},    {u"WI_PRINTER_OBJECT7", 7},     {u"WI_PRINTER_OBJECT12abc", 12},
        {u"WI_PRINTER_OBJECT -3", -3}, {u"ORDAL_INSTALLER_OBJECT", 0}, {u"SHORT", 0},
        {u"XXXXXXXXXXXXXXXXX42", 42},  {u"WI_PRINTER_OBJECT", 0},      {u"WI_PRINTER_OBJECT+5", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.name));
        EXPECT_EQ(MappingNumberOf(c.name), c.number);
    }
}

}  // namespace printer_list_header_test
