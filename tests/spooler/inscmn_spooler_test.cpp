// Printers made, saved, re-made and deleted through the stand-in library, and
// the default printer the wrapper keeps or sets around them.
#include <gtest/gtest.h>

#include <vector>

#include "host/fs/profile.h"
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
    const std::u16string cyrillic = u"\u041f\u0435\u0447\u0430\u0442\u044c \u043e\u0442\u0434\u0435\u043b";
    const std::u16string chinese = u"\u6253\u5370\u673a", greek = u"\u0393\u03c1\u03b1\u03c6\u03b5\u03af\u03bf";
    struct Case {
        const char* preset;
        std::u16string existing;  // the default printer before
        std::u16string made;      // the printer made from the INF
        INT defaultMode;
        std::u16string expected;
    };
    const Case cases[] = {
        {"win7-x64", u"Existing", u"New", 0, u"Existing"},  // the saved default is given back
        {"win7-x64", u"Existing", u"New", 1, u"New"},       // the new printer is made the default
        {"2008r2-core", u"Existing", u"New", 1, u"Existing"},  // Server Core: no default is set
        // Names outside the ANSI code page, kept or made the default whole.
        {"win7-x64", cyrillic, u"Lager", 0, cyrillic},
        {"xp-x64", chinese, u"Lager", 0, chinese},
        {"vista-x86", u"Existing", greek, 1, greek},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " mode " + std::to_string(c.defaultMode) + " " + host::U8(c.existing));
        Prepare(c.preset);
        ASSERT_EQ(AddPrinter(c.existing.c_str(), 0xA04), 0u);
        ASSERT_EQ(DefaultPrinter(), c.existing);
        EXPECT_EQ(lib_->InstallPrinterFromInf(kInf, c.made.c_str(), u"Ordal LP 100", u"LPT1:", u"", c.defaultMode, 0), 0u);
        EXPECT_TRUE(PrinterExists(c.made.c_str()));
        EXPECT_EQ(DefaultPrinter(), c.expected);
        lib_.reset();
    }
}

// An earlier default that cannot be given back (its printer is gone, the
// entry stayed) does not make the printer that was made a failure.
TEST_F(InsCmnPrinterTest, APrinterMadeIsNoFailureWhenTheEarlierDefaultCannotBeGivenBack) {
    Prepare("win7-x64");
    ASSERT_TRUE(WriteProfileStringW(u"windows", u"device", u"Gone,winspool,LPT1:"));
    EXPECT_EQ(lib_->InstallPrinterFromInf(kInf, u"New", u"Ordal LP 100", u"LPT1:", u"", 0, 0), 0u);
    EXPECT_TRUE(PrinterExists(u"New"));
    EXPECT_EQ(DefaultPrinter(), u"Gone");
}

// A printer named after a server with the NETWORK attribute is a connection
// to that server's shared printer; with LOCAL too and a port of the Internet
// port monitor it is the local printer the spooler keeps for that Internet
// printer, on that port.
TEST_F(InsCmnPrinterTest, AServersPrinterIsAConnectionUnlessItIsAnInternetPrinter) {
    Prepare("win7-x64");
    const std::string monitor = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Internet Port";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"reg", "set", monitor, "Driver", "REG_SZ", "inetpp.dll"},
             {"reg", "set", monitor + "\\Ports\\http://srv/ipp", "Description", "REG_SZ", "Internet Port"},
             {"net", "server", "add", "SRV1"},
             {"net", "share", "add", "SRV1", "LASER", "--printer"}})
        ASSERT_EQ(testsupport::MachineTool(args).exitCode, 0) << args[0];
    constexpr DWORD kBoth = PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_LOCAL;
    const struct {
        const char16_t* name;
        const char16_t* port;
        DWORD attributes;
        bool made;
        const char* listed;  // its line of `machine printers` ("" none)
    } cases[] = {
        {u"\\\\http://srv\\Web", u"http://srv/ipp", 0xA00 | kBoth, true,
         "\\\\http://srv\\Web\tdriver=Ordal LP 100\tport=http://srv/ipp"},
        {u"\\\\SRV1\\LASER", u"LPT1:", 0xA00 | kBoth, true, "\\\\SRV1\\LASER\tconnection"},
        // Without LOCAL, or on another port, the server must share it.
        {u"\\\\http://srv\\Web2", u"http://srv/ipp", 0xA00 | PRINTER_ATTRIBUTE_NETWORK, false, ""},
        {u"\\\\http://srv\\Web3", u"LPT1:", 0xA00 | kBoth, false, ""},
    };
    for (const auto& c : cases) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<LPWSTR>(c.name);
        info.pPortName = const_cast<LPWSTR>(c.port);
        info.pDriverName = record_.pName;
        info.pPrintProcessor = const_cast<LPWSTR>(u"WinPrint");
        info.pDatatype = const_cast<LPWSTR>(u"RAW");
        info.Attributes = c.attributes;
        InsCmnPrinterExtra extra{record_.defaultColor, record_.defaultDuplex, record_.driverAttributes, 0,
                                 record_.packedVersion};
        EXPECT_EQ(lib_->AddPrinterFromInfo(&info, &extra) == 0, c.made) << host::U8(c.name);
        const std::string printers = testsupport::MachineTool({"printers"}).out;
        const std::string name = host::U8(c.name) + "\t";
        EXPECT_EQ(testsupport::LinesWith(printers, name).size(), *c.listed ? 1u : 0u) << printers;
        if (*c.listed) {
            EXPECT_EQ(testsupport::LinesWith(printers, c.listed).size(), 1u) << printers;
        }
    }
}

}  // namespace inscmn_spooler_test
