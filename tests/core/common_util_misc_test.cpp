// The common utility's numbers, product text comparison, file checksum and
// module table.
#include <gtest/gtest.h>

#include <string>

#include "app/component_holder.h"
#include "app/installer_app.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "tests/support/temp_machine.h"

namespace common_util_misc_test {

using namespace testsupport;

// Each test gets its own CCommonUtilEx, and SetUp zeroes g_LastInstallError so that a check of it
// sees only what that test's calls set.
class MiscTest : public ::testing::Test {
protected:
    void SetUp() override { g_LastInstallError = 0; }
    CCommonUtilEx util;
};

TEST_F(MiscTest, ParseNumberTextToNumber) {
    struct Case {
        DWORD kind;
        const char16_t* text;
        DWORD status;
        DWORD number;
    } cases[] = {
        {0, u"1234", 0, 1234},
        {0, u"12a4", 0x80010001, 12},  // the digits before the bad character stay
        {0, u"", 0, 0},
        {0, u"4294967296", 0, 0},      // 32-bit arithmetic wraps
        {1, u"fF", 0, 255},
        {1, u"DeadBeef", 0, 0xDEADBEEF},
        {1, u"1g", 0x80010001, 1},
        {1, u"0x10", 0x80010001, 0},
        {0, u"-1", 0x80010001, 0},
    };
    for (const auto& c : cases) {
        // The output starts at 77 so each case shows it was overwritten: "-1" fails on its very
        // first character and still leaves 0, and "0x10" keeps only the leading 0.
        DWORD number = 77;
        std::u16string text = c.text;
        EXPECT_EQ(util.ParseNumber(c.kind, &number, text.data()), c.status) << host::U8(c.text);
        EXPECT_EQ(number, c.number) << host::U8(c.text);
    }
    DWORD number = 0;
    WCHAR text[] = u"1";
    // The cases above use kind 0 for decimal text and kind 1 for hexadecimal text; kind 4 is none
    // of the known kinds, so the call fails with 0x80010001 and g_LastInstallError takes that
    // status's low word, 1.
    EXPECT_EQ(util.ParseNumber(4, &number, text), 0x80010001u);
    EXPECT_EQ(g_LastInstallError, 1u);
}

TEST_F(MiscTest, ParseNumberNumberToText) {
    WCHAR text[kParseNumberTextSize];
    DWORD number = 300;
    // Kind 2 writes the number as decimal text, which kind 0 reads back as 300; kind 3 writes it
    // as hexadecimal text, which kind 1 reads back, so each pair round-trips through the same
    // buffer.
    EXPECT_EQ(util.ParseNumber(2, &number, text), 0u);
    DWORD back = 0;
    EXPECT_EQ(util.ParseNumber(0, &back, text), 0u);
    EXPECT_EQ(back, 300u);
    EXPECT_EQ(util.ParseNumber(3, &number, text), 0u);
    EXPECT_EQ(util.ParseNumber(1, &back, text), 0u);
    EXPECT_EQ(back, 300u);
}

TEST_F(MiscTest, CompareProductText) {
    struct Case {
        const char16_t* saved;
        const char16_t* current;
        DWORD status;
    } cases[] = {
        {u"Ordal C300*2.10", u"Ordal C300*2.10", 0},
        {u"ORDAL c300*2.10", u"Ordal C300*2.10", 0},      // letter case does not count
        {u"Ordal C300*2.10*x", u"Ordal C300*2.10*y", 0},  // later fields are not compared
        {u"Ordal C300", u"Ordal C300*2.10", 0x80010052},  // no "*"
        {u"Ordal C300*2.10", u"Ordal C300", 0x80010052},
        {u"Ordal C400*2.10", u"Ordal C300*2.10", 0x80010055},
        {u"Ordal C300*2.11", u"Ordal C300*2.10", 0x80010056},
        {u"*", u"*", 0},
    };
    for (const auto& c : cases) {
        // This is reset for each case because g_LastInstallError keeps the last failure, and the
        // check expects it to equal the status's low word: 0 after a match, or 0x52, 0x55 or 0x56
        // after a mismatch.
        g_LastInstallError = 0;
        // Only the first two "*"-separated fields are compared, without case. A missing "*" on
        // either side gives 0x80010052, a different first field 0x80010055 and a different second
        // field 0x80010056. "*" against "*" compares two empty fields and matches.
        EXPECT_EQ(util.CompareProductText(c.saved, c.current), c.status) << host::U8(c.saved);
        EXPECT_EQ(g_LastInstallError, c.status & 0xFFFF) << host::U8(c.saved);
    }
    // A null saved text is an argument error, 0x80010001, whatever the current text is.
    EXPECT_EQ(util.CompareProductText(nullptr, u"a*b"), 0x80010001u);
}

class ChecksumTest : public MachineTest {
protected:
    CCommonUtilEx util;
};

TEST_F(ChecksumTest, SumOfTheBytesButTheTail) {
    // The six bytes are 01 FF followed by four zeros. A tail of 4 sums only the first two, 1 + 255
    // = 256. A tail of 0 adds the zeros as well and still gives 256. A tail of 5 leaves only the
    // first byte, 1.
    WriteFile(M().Linux("C:\\data\\six.bin"), std::string("\x01\xFF\x00\x00\x00\x00", 6));
    WriteFile(M().Linux("C:\\data\\two.bin"), std::string("\x80\x80", 2));
    // 70000 bytes of 255 sum to 17850000, which fits in a DWORD without wrapping.
    std::string big(70000, '\xFF');
    WriteFile(M().Linux("C:\\data\\big.bin"), big);
    struct Case {
        const char16_t* path;
        DWORD tail;
        DWORD sum;
    } cases[] = {
        {u"C:\\data\\six.bin", 4, 256},
        {u"C:\\data\\six.bin", 0, 256},
        {u"C:\\data\\six.bin", 5, 1},
        {u"C:\\data\\two.bin", 4, 0},  // shorter than the tail: ends, reads nothing
        {u"C:\\data\\big.bin", 0, 70000u * 255u},
        {u"C:\\data\\missing.bin", 0, 0},
    };
    // A missing file gives 0, the same sum as a file that is no longer than its tail.
    for (const auto& c : cases) EXPECT_EQ(util.ComputeFileChecksum(c.path, c.tail), c.sum) << host::U8(c.path);
}

TEST_F(ChecksumTest, LoadModuleOncePerExactName) {
    // LoadModule keeps each handle under the exact name it was given, so a second call with the
    // same text returns the same handle, and the loaded module resolves its exports normally.
    HMODULE a = util.LoadModule(u"netapi32.dll");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(util.LoadModule(u"netapi32.dll"), a);
    EXPECT_NE(GetProcAddress(a, "NetServerGetInfo"), nullptr);
    // Another spelling takes an entry of its own.
    HMODULE b = util.LoadModule(u"NETAPI32.DLL");
    EXPECT_NE(b, nullptr);
    // A failed load keeps its entry and is not retried.
    EXPECT_EQ(util.LoadModule(u"missing-library.dll"), nullptr);
    EXPECT_EQ(util.LoadModule(u"missing-library.dll"), nullptr);
}

TEST_F(ChecksumTest, TheModuleTableHoldsThirtyTwoNames) {
    // Thirty-two distinct names of libraries that do not exist fill the table, each entry holding
    // a failed load.
    for (int i = 0; i < 32; ++i) util.LoadModule(host::U16("absent" + std::to_string(i) + ".dll").c_str());
    // The table is full: even a library that exists is not loaded.
    EXPECT_EQ(util.LoadModule(u"netapi32.dll"), nullptr);
    EXPECT_EQ(util.LoadModule(u"absent0.dll"), nullptr);
}

class ProductTextTest : public MachineTest {
protected:
    // SetUp stages the installer's common files and creates the app's components, so the property
    // store that GetProductText reads exists; TearDown destroys the components before the machine
    // goes.
    void SetUp() override {
        MachineTest::SetUp();
        M().StageInsCmn();
        ASSERT_EQ(app.CreateComponents(), 0u);
        store = app.GetComponentHolder()->GetPropertyStore();
    }
    void TearDown() override {
        app.DestroyComponents();
        MachineTest::TearDown();
    }
    // Text passes size as the output's capacity and returns what GetProductText wrote, up to its
    // terminator.
    std::u16string Text(DWORD size) {
        std::vector<WCHAR> out(size + 1, u'#');
        util.GetProductText(size, out.data());
        return out.data();
    }
    CInstallerAppEx app;
    CPropertyStore* store = nullptr;
    CCommonUtilEx util;
};

TEST_F(ProductTextTest, ProductAndVersionJoinedWhenTheyFit) {
    store->SetProperty(u"PRODUCT", u"ORDAL_PCL6");
    store->SetProperty(u"INSTALLERVERSION", u"2.10");
    EXPECT_EQ(Text(256), u"ORDAL_PCL6*2.10");
    // The joined product, "*" and version are 15 characters, so they fit a size of 16 with the
    // terminator; at a size of 15 the whole output is empty rather than cut.
    EXPECT_EQ(Text(16), u"ORDAL_PCL6*2.10");
    EXPECT_EQ(Text(15), u"");  // not shorter than the size: empty
    // The produced text has the form CompareProductText reads, so it matches a spelling of it that
    // differs only in case.
    EXPECT_EQ(util.CompareProductText(Text(256).c_str(), u"ordal_pcl6*2.10"), 0u);
    // Long values are cut to 255 characters, which a 256-character output takes.
    store->SetProperty(u"PRODUCT", std::u16string(300, u'P').c_str());
    // With 300 characters of product, the result is 255 P characters with neither "*" nor a
    // version, which fills a size of 256 together with its terminator.
    EXPECT_EQ(Text(256), std::u16string(255, u'P'));
}

}  // namespace common_util_misc_test
