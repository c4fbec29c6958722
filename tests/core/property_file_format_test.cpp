// RST_PROP.dat: exact layout, round trip, overrides, damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/property_file_format.h"
#include "core/property_store.h"
#include "core/status.h"

namespace property_file_format_test {

using namespace propfile;

// Reads a little-endian 32-bit value; the top byte is widened to DWORD before the 24-bit shift, so
// it cannot land in the sign bit of an int.
DWORD U32At(const std::vector<BYTE>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}
// Writes v little-endian, low byte first.
void PutU32At(std::vector<BYTE>& b, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}
// Reads at most units UTF-16LE code units and stops at the first zero, so a field with no zero
// yields exactly units characters.
std::u16string TextAt(const std::vector<BYTE>& b, size_t at, size_t units) {
    std::u16string t;
    for (size_t i = 0; i < units; ++i) {
        char16_t c = static_cast<char16_t>(b[at + 2 * i] | b[at + 2 * i + 1] << 8);
        if (c == 0) break;
        t.push_back(c);
    }
    return t;
}
// The last four bytes hold the ByteSum of every byte before them; recomputing it after an edit
// lets a case show only its intended damage.
void FixChecksum(std::vector<BYTE>& b) { PutU32At(b, b.size() - 4, ByteSum(b.data(), b.size() - 4)); }

PropertyTable Defaults() {
    CPropertyStoreEx store;
    store.ResetToDefaults();
    return store.Properties();
}

// Accepts whatever product text the file holds.
const ProductCheck kSameProduct = [](const WCHAR*) -> DWORD { return 0; };

// The header has a marker at 0, the version at 4, a 256-unit product field at 8 (512 bytes) and
// the record count at 520. Each record is 4104 bytes: a start marker, a 1024-unit name at +4, a
// 1024-unit value at +2052 and an end marker at +4100. An end marker and the checksum of all
// earlier bytes follow. For 165 defaults: 524 + 165 × 4104 + 8 = 677692.
TEST(PropertyFileFormat, LayoutOfTheDefaults) {
    PropertyTable table = Defaults();
    std::vector<BYTE> file = Encode(table, u"ORDAL*4.10");
    ASSERT_EQ(file.size(), 677692u);
    EXPECT_EQ(U32At(file, 0), 0xD0FFFFF0u);
    EXPECT_EQ(U32At(file, 4), 0x00010000u);
    EXPECT_EQ(TextAt(file, 8, 256), u"ORDAL*4.10");
    EXPECT_EQ(file[8 + 2 * 10], 0);  // zero-filled after the text
    EXPECT_EQ(U32At(file, 520), 165u);
    // Records in code-unit order of the names.
    size_t at = 524;
    for (const auto& [name, value] : table) {
        EXPECT_EQ(U32At(file, at), 0xD0FFFFE0u);
        EXPECT_EQ(TextAt(file, at + 4, 1024), name);
        EXPECT_EQ(TextAt(file, at + 2052, 1024), value);
        EXPECT_EQ(U32At(file, at + 4100), 0xD0FFFFEEu);
        at += 4104;
    }
    EXPECT_EQ(TextAt(file, 524 + 4, 1024), u"ACTION_RESULT");
    EXPECT_EQ(U32At(file, at), 0xD0FFFFFFu);
    EXPECT_EQ(U32At(file, at + 4), ByteSum(file.data(), at + 4));
    EXPECT_EQ(at + 8, file.size());
}

TEST(PropertyFileFormat, RoundTripAndEmptyTable) {
    PropertyTable table = Defaults();
    // 1023 units is the longest value that leaves room for the field's terminator; the non-ASCII
    // name and value exercise the UTF-16 coding.
    table[u"Long"] = std::u16string(1023, u'x');
    table[u"\u00e9"] = u"\u4e2d";
    std::vector<BYTE> file = Encode(table, u"P*1");
    PropertyTable loaded;
    DWORD count = 0;
    ASSERT_EQ(Decode(file.data(), file.size(), kSameProduct, {}, loaded, count), 0u);
    EXPECT_EQ(count, table.size());
    EXPECT_EQ(loaded, table);

    std::vector<BYTE> empty = Encode({}, u"P*1");
    // With no records, the file is the 524-byte header plus the 8-byte footer.
    EXPECT_EQ(empty.size(), 532u);
    ASSERT_EQ(Decode(empty.data(), empty.size(), kSameProduct, {}, loaded, count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(loaded.empty());
}

// Overrides replace the values of names the file holds; a name the file lacks is not added, so the
// size stays that of the saved table.
TEST(PropertyFileFormat, OverridesWinButAddNoNames) {
    PropertyTable table = Defaults();
    std::vector<BYTE> file = Encode(table, u"P*1");
    PropertyTable loaded;
    DWORD count = 0;
    ASSERT_EQ(Decode(file.data(), file.size(), kSameProduct, {{u"UILevel", u"2"}, {u"NotSaved", u"1"}}, loaded, count),
              0u);
    EXPECT_EQ(loaded.at(u"UILevel"), u"2");
    EXPECT_EQ(loaded.count(u"NotSaved"), 0u);
    EXPECT_EQ(loaded.size(), table.size());
}

// Broken markers, a wrong version, a cut file or a count beyond the data give 0x80010006. A
// changed byte within an intact structure, a wrong checksum or trailing bytes give 0x80010052. The
// low 16 bits of each status are also left in g_LastInstallError, which is cleared before each
// case so it shows that case's value.
TEST(PropertyFileFormat, DamagedFiles) {
    const PropertyTable table{{u"A", u"1"}, {u"B", u"2"}};
    // Offsets of the two records and of the end marker in a two-record file.
    const size_t rec0 = kHeaderSize, rec1 = kHeaderSize + kRecordSize, end = kHeaderSize + 2 * kRecordSize;
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
        DWORD status;
    } cases[] = {
        {"file marker", [](auto& b) { b[0] ^= 1; }, 0x80010006u},
        {"format version", [](auto& b) { PutU32At(b, 4, 0x00020000u); }, 0x80010006u},
        {"record start", [&](auto& b) { b[rec1] ^= 1; }, 0x80010006u},
        {"record end", [&](auto& b) { b[rec0 + 4100] ^= 1; }, 0x80010006u},
        {"end marker", [&](auto& b) { b[end] ^= 1; }, 0x80010006u},
        {"a byte of a value", [&](auto& b) { b[rec1 + 2052] = 'X'; }, 0x80010052u},
        {"the checksum", [](auto& b) { b.back() ^= 0x80; }, 0x80010052u},
        {"cut inside a record", [&](auto& b) { b.resize(rec1 + 100); }, 0x80010006u},
        {"cut before the checksum", [](auto& b) { b.resize(b.size() - 2); }, 0x80010006u},
        {"cut to nothing", [](auto& b) { b.clear(); }, 0x80010006u},
        {"count far above the records", [](auto& b) { PutU32At(b, 520, 0xFFFFFFFFu); FixChecksum(b); }, 0x80010006u},
        {"trailing bytes", [](auto& b) { b.push_back(1); b.push_back(2); }, 0x80010052u},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> file = Encode(table, u"P*1");
        c.damage(file);
        g_LastInstallError = 0;
        PropertyTable loaded;
        DWORD count = 0;
        EXPECT_EQ(Decode(file.data(), file.size(), kSameProduct, {}, loaded, count), c.status) << c.what;
        EXPECT_EQ(g_LastInstallError, c.status & 0xFFFF) << c.what;
    }
}

// The check gets the saved product text, and Decode returns 0x80010055 from its failure; nothing
// is loaded, so the check is decided before any record is read.
TEST(PropertyFileFormat, ProductCheckDecidesBeforeTheRecords) {
    std::vector<BYTE> file = Encode({{u"A", u"1"}}, u"OTHER*4.10");
    std::u16string seen;
    ProductCheck check = [&](const WCHAR* saved) -> DWORD {
        seen = saved;
        return Fail(ErrValueMismatch1);
    };
    PropertyTable loaded;
    DWORD count = 0;
    EXPECT_EQ(Decode(file.data(), file.size(), check, {}, loaded, count), 0x80010055u);
    EXPECT_EQ(seen, u"OTHER*4.10");
    EXPECT_TRUE(loaded.empty());
}

// Fields filled to their end with no terminating zero are read only up to one unit short: 255
// units of the 256-unit product field, and 1023 of each 1024-unit name and value field.
TEST(PropertyFileFormat, FieldsWithoutZeroAreNotReadBeyond) {
    std::vector<BYTE> file = Encode({{u"A", u"1"}}, u"P*1");
    // Fill the product text, the name and the value fields completely.
    for (size_t i = 8; i < 520; i += 2) file[i] = 'p', file[i + 1] = 0;
    // This loop fills both the name field and the value field of the single record.
    for (size_t i = kHeaderSize + 4; i < kHeaderSize + 4100; i += 2) file[i] = 'n', file[i + 1] = 0;
    FixChecksum(file);
    std::u16string product;
    ProductCheck check = [&](const WCHAR* saved) -> DWORD {
        product = saved;
        return 0;
    };
    PropertyTable loaded;
    DWORD count = 0;
    ASSERT_EQ(Decode(file.data(), file.size(), check, {}, loaded, count), 0u);
    EXPECT_EQ(product, std::u16string(255, u'p'));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.begin()->first, std::u16string(1023, u'n'));
    EXPECT_EQ(loaded.begin()->second, std::u16string(1023, u'n'));
}

}  // namespace property_file_format_test
