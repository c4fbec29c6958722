// The maker's installed INF files that move into the holding folder before a
// Plug and Play installation, over small INF-folder fixtures.
#include <chrono>
#include <filesystem>
#include <set>

#include "tests/printerutil/printer_util_fixture.h"

namespace putest {
namespace set_aside_test {

// The driver folder, the system INF folder and the holding folder; the holding folder lies inside
// the driver folder.
constexpr const char16_t* kDriver = u"C:\\Drv";
constexpr const char16_t* kInf = u"C:\\Windows\\INF";
constexpr const char16_t* kHolding = u"C:\\Drv\\INF";

// An installed INF of the fixture: its name, its text and its age against the
// driver folder's INF (hours; negative is older).
struct InstalledInf {
    std::string name;
    std::string text;
    // The default of -1 makes an installed INF one hour older than the driver folder's INF.
    int hours = -1;
};

// Replaces the first "Provider=Ordal" (14 characters) with the given provider. The text must
// contain it: otherwise find returns npos and replace throws.
std::string WithProvider(std::string text, const std::string& provider) {
    text.replace(text.find("Provider=Ordal"), 14, "Provider=" + provider);
    return text;
}

// Swaps the 21-character manufacturer line for `line`, which leaves the model sections as they
// are.
std::string WithManufacturer(std::string text, const std::string& line) {
    text.replace(text.find("\"Ordal\"=Ordal,NTamd64"), 21, line);
    return text;
}

class SetAsideTest : public DriverSetTest {
protected:
    void SetUp() override {
        DriverSetTest::SetUp();
        // The holding folder exists from the start, so Held can iterate it even before the first
        // Prepare.
        std::filesystem::create_directories(Linux(kHolding));
    }
    // A fresh INF folder with `installed` beside the driver folder's one INF.
    void Prepare(const std::vector<InstalledInf>& installed) {
        // Removing both folders first keeps one case's moved or left-over INFs out of the next
        // case.
        std::filesystem::remove_all(Linux(kInf));
        std::filesystem::remove_all(Linux(kHolding));
        std::filesystem::create_directories(Linux(kInf));
        std::filesystem::create_directories(Linux(kHolding));
        // A single "now" is used for the driver INF and every installed INF, so each hour offset
        // is exact.
        const auto now = std::filesystem::file_time_type::clock::now();
        // The driver folder's one INF, listing P1 and P2, is what the installed INFs are compared
        // with.
        testsupport::WriteFile(Linux(u"C:\\Drv\\ORDP.INF"), PrinterInf({"Ordal P1", "Ordal P2"}, "ORDP"));
        std::filesystem::last_write_time(Linux(u"C:\\Drv\\ORDP.INF"), now);
        for (const InstalledInf& i : installed) {
            const auto path = Linux(std::u16string(kInf) + u"\\" + host::U16(i.name));
            testsupport::WriteFile(path, i.text);
            std::filesystem::last_write_time(path, now + std::chrono::hours(i.hours));
        }
    }
    // A set, so the check ignores the order in which the directory lists the files.
    std::set<std::string> Held() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Linux(kHolding))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    CPrinterUtilEx util_;
};

TEST_F(SetAsideTest, MakerInfsByManufacturerOrByModelListsAndTime) {
    const std::string ours = PrinterInf({"Ordal P1", "Ordal P2"}, "ORDP");
    struct Case {
        const char* what;
        const char16_t* pdl;
        std::vector<InstalledInf> installed;
        INT result;
        std::set<std::string> held;
    };
    // For PCL and PS, a printer INF moves whenever it names the maker, whatever its models; one
    // with another maker and provider stays, and so does a Net class INF even though it names the
    // maker. For other PDLs an INF moves only if it has the same provider, shares a model, lists
    // different models from the driver's and is older.
    const Case cases[] = {
        {"PCL: every printer INF naming the maker, whatever its models",
         u"PCL",
         {{"oem1.inf", PrinterInf({"Ordal Z9"}, "ORDZ")},
          {"ntprint.inf", WithManufacturer(ours, "\"Vendors\"=ordal_models")},
          {"oem2.inf", WithProvider(WithManufacturer(ours, "\"Acme\"=Acme,NTamd64"), "Acme")},
          {"net.inf", "[Version]\r\nClass=Net\r\n[Manufacturer]\r\n\"Ordal\"=Ordal\r\n"}},
         1,
         {"ntprint.inf", "oem1.inf"}},
        {"PS: the same", u"PS", {{"oem1.inf", PrinterInf({"Ordal Z9"}, "ORDZ"), +5}}, 1, {"oem1.inf"}},
        {"PCL: nothing of the maker", u"PCL",
         {{"oem2.inf", WithProvider(WithManufacturer(ours, "\"Acme\"=Acme,NTamd64"), "Acme")}}, 0, {}},
        {"another PDL: by model lists and time",
         u"LIPS",
         {{"oem1.inf", ours, -1},                                          // the same list: stays
          {"oem2.inf", PrinterInf({"Ordal P1"}, "ORDA"), -1},              // shares a model, older: goes
          {"oem3.inf", PrinterInf({"Ordal P1", "Ordal P3"}, "ORDB"), +1},  // differs, newer: stays
          {"oem4.inf", PrinterInf({"Ordal P1", "Ordal P3"}, "ORDC"), -1},  // differs, older: goes
          {"oem5.inf", PrinterInf({"Ordal Q"}, "ORDD"), -1},               // no common model: stays
          {"oem6.inf", WithProvider(PrinterInf({"Ordal P1"}, "ORDE"), "Acme"), -1}},  // another provider
         1,
         {"oem2.inf", "oem4.inf"}},
        {"another PDL: nothing to move", u"LIPS", {{"oem1.inf", ours, -1}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(c.installed);
        Set(u"PDL_TYPE", c.pdl);
        // 1 when at least one INF was moved and 0 when none was, as the cases show.
        EXPECT_EQ(util_.MoveMakerInfsAside(kDriver, kInf, kHolding), c.result);
        EXPECT_EQ(Held(), c.held);
        // Each held INF is gone from the INF folder and each other one remains, so INFs are moved,
        // not copied.
        for (const InstalledInf& i : c.installed) {
            EXPECT_EQ(Exists(std::u16string(kInf) + u"\\" + host::U16(i.name)), c.held.count(i.name) == 0) << i.name;
        }
    }

    // A driver folder without exactly one INF moves nothing.
    Prepare({{"oem1.inf", PrinterInf({"Ordal Z9"}, "ORDZ")}});
    // A second INF in the driver folder, so it no longer holds exactly one.
    testsupport::WriteFile(Linux(u"C:\\Drv\\ORDQ.INF"), PrinterInf({"Ordal Q"}, "ORDQ"));
    Set(u"PDL_TYPE", u"PCL");
    // Under PCL, oem1 would move as in the first case; here the result is 0 and nothing is held.
    EXPECT_EQ(util_.MoveMakerInfsAside(kDriver, kInf, kHolding), 0);
    EXPECT_TRUE(Held().empty());
}

TEST_F(SetAsideTest, OtherPdlInfsNamedInTheFirst128Lines) {
    // 200 lines: a comment, then names 1 to 199 (some with blanks around them).
    std::string section = "[OtherPDLINF Info]\r\n; the other PDLs\r\n";
    for (int i = 1; i < 200; ++i) section += (i % 2 ? "  Ordal L" : "Ordal L") + std::to_string(i) + " \r\n";
    // A second section follows, so the list ends at the next section header and not at the end of
    // the file.
    testsupport::WriteFile(Linux(std::u16string(kTempPath) + u"InsDrv.ini"), section + "[Other]\r\nx=1\r\n");
    Prepare({{"oem1.inf", PrinterInf({"Ordal L5"}, "ORDA")},
             {"oem2.inf", PrinterInf({"Ordal A", "Ordal L127"}, "ORDB")},   // line 128
             {"oem3.inf", PrinterInf({"Ordal L128"}, "ORDC")},              // line 129: not read
             {"oem4.inf", WithProvider(PrinterInf({"Ordal L6"}, "ORDD"), "Acme")},
             {"oem5.inf", PrinterInf({"Ordal P1"}, "ORDE")}});
    // oem1 (L5) and oem2 (L127) move; oem3 names only L128, which lies past the 128 lines read,
    // oem4 has another provider and oem5 names no listed model.
    EXPECT_EQ(util_.MoveOtherPdlInfsAside(kDriver, kInf, kHolding), 1);
    EXPECT_EQ(Held(), (std::set<std::string>{"oem1.inf", "oem2.inf"}));

    // A section holding only a comment line names no model, so nothing moves and the result is 0.
    testsupport::WriteFile(Linux(std::u16string(kTempPath) + u"InsDrv.ini"), "[OtherPDLINF Info]\r\n;none\r\n");
    Prepare({{"oem1.inf", PrinterInf({"Ordal L5"}, "ORDA")}});
    EXPECT_EQ(util_.MoveOtherPdlInfsAside(kDriver, kInf, kHolding), 0);
    EXPECT_TRUE(Held().empty());
}

}  // namespace set_aside_test
}  // namespace putest
