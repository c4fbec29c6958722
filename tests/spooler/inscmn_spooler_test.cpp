// Printers made, saved, re-made and deleted through the stand-in library, and
// the default printer the wrapper keeps or sets around them.
#include <gtest/gtest.h>

#include <vector>

#include "host/spooler/winspool.h"
#include "tests/spooler/inscmn_fixture.h"

namespace inscmn_spooler_test {

using namespace inscmntest;

std::u16string DefaultPrinter() {
    WCHAR name[520] = {};
    DWORD size = 520;
    return GetDefaultPrinterW(name, &size) ? std::u16string(name) : std::u16string();
}

bool PrinterExists(const char16_t* name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &printer, nullptr)) return false;
    ClosePrinter(printer);
    return true;
}

class InsCmnPrinterTest : public InsCmnTest {
protected:
    void Prepare(const char* preset) {
        Start(preset);
        StageLibrary();
        WriteDriverSet();
        lib_ = std::make_unique<CInsCmnLibEx>();
        ASSERT_EQ(lib_->Load(), 0u);
        ASSERT_EQ(lib_->GetModelDriverInfo(kInf, u"Ordal LP 100", &record_, -1), 0u);
        ASSERT_EQ(lib_->InstallPrinterDriver(kInf, &record_, 0), 0u);
    }
    void TearDown() override {
        lib_.reset();
        InsCmnTest::TearDown();
    }

    DWORD AddPrinter(const char16_t* name, DWORD attributes) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<LPWSTR>(name);
        info.pPortName = const_cast<LPWSTR>(u"LPT1:");
        info.pDriverName = record_.pName;
        info.pPrintProcessor = const_cast<LPWSTR>(u"WinPrint");
        info.pDatatype = const_cast<LPWSTR>(u"RAW");
        info.Attributes = attributes;
        InsCmnPrinterExtra extra{record_.defaultColor, record_.defaultDuplex, record_.driverAttributes, 0,
                                 record_.packedVersion};
        return lib_->AddPrinterFromInfo(&info, &extra);
    }

    std::unique_ptr<CInsCmnLibEx> lib_;
    InsCmnDriverRecord record_{};
};

TEST_F(InsCmnPrinterTest, PrintersAreMadeSavedRemadeAndDeleted) {
    Prepare("win7-x64");
    ASSERT_EQ(AddPrinter(u"Office", 0xA00), 0u);
    EXPECT_TRUE(PrinterExists(u"Office"));
    // A printer using the driver is no finding; a driver file held open by
    // another program is.
    EXPECT_EQ(lib_->CallFunction5(u"Ordal LP 100"), 0u);
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    std::vector<BYTE> drivers(needed);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 3, drivers.data(), needed, &needed, &count));
    ASSERT_EQ(count, 1u);
    const std::string driverFile = host::U8(reinterpret_cast<const DRIVER_INFO_3W*>(drivers.data())->pDriverPath);
    ASSERT_EQ(testsupport::MachineTool({"lock", driverFile}).exitCode, 0);
    EXPECT_EQ(lib_->CallFunction5(u"Ordal LP 100"), 1u);
    EXPECT_EQ(lib_->CallFunction5(u"Ordal LP 999"), 0u);
    ASSERT_EQ(testsupport::MachineTool({"unlock", driverFile}).exitCode, 0);

    void* saved = nullptr;
    ASSERT_EQ(lib_->CallFunction16(u"Office", &saved), 0u);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(lib_->AddPrinterFromRecord(u"Office (copy)", saved), 0u);
    EXPECT_TRUE(PrinterExists(u"Office (copy)"));
    lib_->FreeBuffer(saved);

    EXPECT_EQ(lib_->CallFunction19(u"Office", 0), 0u);
    EXPECT_EQ(lib_->CallFunction19(u"Office (copy)", 0), 0u);
    EXPECT_FALSE(PrinterExists(u"Office"));
    EXPECT_EQ(lib_->CallFunction5(u"Ordal LP 100"), 0u);
    EXPECT_TRUE(IsFailure(lib_->CallFunction19(u"Office", 0)));
}

TEST_F(InsCmnPrinterTest, APrinterAskingToBeDefaultBecomesTheDefault) {
    Prepare("win7-x64");
    ASSERT_EQ(AddPrinter(u"First", 0xA00), 0u);
    ASSERT_EQ(AddPrinter(u"Second", 0xA00), 0u);
    EXPECT_EQ(DefaultPrinter(), u"First");
    ASSERT_EQ(AddPrinter(u"Third", 0xA04), 0u);
    EXPECT_EQ(DefaultPrinter(), u"Third");
}

TEST_F(InsCmnPrinterTest, PrintersFromTheInfKeepOrSetTheDefault) {
    struct Case {
        const char* preset;
        INT defaultMode;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"win7-x64", 0, u"Existing"},     // the saved default is given back
        {"win7-x64", 1, u"New"},          // the new printer is made the default
        {"2008r2-core", 1, u"Existing"},  // Server Core: no default is set
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " mode " + std::to_string(c.defaultMode));
        Prepare(c.preset);
        ASSERT_EQ(AddPrinter(u"Existing", 0xA04), 0u);
        ASSERT_EQ(DefaultPrinter(), u"Existing");
        EXPECT_EQ(lib_->InstallPrinterFromInf(kInf, u"New", u"Ordal LP 100", u"LPT1:", u"", c.defaultMode, 0), 0u);
        EXPECT_TRUE(PrinterExists(u"New"));
        EXPECT_EQ(DefaultPrinter(), c.expected);
        lib_.reset();
    }
}

}  // namespace inscmn_spooler_test
