// The add-in scan over the existing printers, the driver's extra add-in file,
// the existence flags and the per-printer question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "tests/records/addin_fixture.h"

namespace addin_manager_test {

using namespace addintest;

class AddinScanTest : public AddinTest {
protected:
    void SetUp() override {
        AddinTest::SetUp();
        MakeAddinDrivers();
    }
    void SetDependentFiles(const char16_t* driver, const std::vector<std::u16string>& files) {
        std::u16string multi;
        for (const auto& f : files) multi.append(f).push_back(u'\0');
        multi.push_back(u'\0');
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kDriversKey) + u"\\" + driver).c_str(), 0,
                                KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"Dependent Files", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                       static_cast<DWORD>(multi.size() * 2));
        RegCloseKey(key);
    }
};

// Printers of Proc 0: a connection passed over, two printers sharing an
// add-in, a driver whose add-in has no files to carry over.
TEST_F(AddinScanTest, ScansTheExistingPrinters) {
    AddDriver("Drv C", {"drvc.dll", "CCC.CPI"});
    WriteCpi("CCC.CPI", "Gamma", "1.0", "c.dll");
    AddExisting(u"\\\\srv\\conn", u"Drv C", 1);
    AddExisting(u"P1", u"Drv A");
    AddExisting(u"P2", u"Drv A");
    AddExisting(u"P3", u"Drv N");
    ASSERT_EQ(list.AddPrinterObject(0, u"Drv C", u"New", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0, 0, 0), 1);
    list.SetCurrentProc(1);  // a printer to install is not scanned
    WriteFile(RestoreFile("AddinPrnTransInfo.dat"), "old");

    EXPECT_EQ(addins.ScanAddins(), 0u);
    AddinInfoMap info;
    ASSERT_EQ(addins.ReadAddinInfoFile(info), 1);
    std::vector<std::pair<std::u16string, std::u16string>> seen;
    for (const auto& [driver, entry] : info) seen.emplace_back(driver, entry.DependentFiles);
    EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, std::u16string>>{
                        {u"Drv A", u"a.dll,b.dll,QXADZ1.INI,AAA.CPI"},
                        {u"Drv A", u"a.dll,b.dll,QXADZ1.INI,AAA.CPI"},
                        {u"Drv N", u""}}));
    AddinTransMap trans;
    ASSERT_EQ(addins.ReadTransInfo(trans), 0u);
    ASSERT_EQ(trans.size(), 2u);  // AAA.CPI once for both printers
    EXPECT_EQ(trans[u"AAA.CPI"].DependentFiles, u"a.dll,b.dll");
    EXPECT_EQ(trans[u"NS.CPI"].Flag, 0);
    EXPECT_EQ(addins.RecordedNames(), (TextList{u"AAA.CPI", u"NS.CPI"}));
    EXPECT_EQ(std::filesystem::file_size(RestoreFile("AddinPrnTransInfo.dat")), 0u);
    EXPECT_EQ(services.shown, 0);  // silent

    // In the wizard the add-in without files to carry over brings the warning list.
    SetRunMode(0);
    ASSERT_EQ(addins.Init(), 0u);
    EXPECT_EQ(addins.ScanAddins(), 0u);
    EXPECT_EQ(services.shown, 1);
    AddinTransMap again;
    ASSERT_EQ(addins.ReadTransInfo(again), 0u);
    EXPECT_EQ(again.size(), 2u);  // emptied first, so nothing twice

    // Only add-ins with files: no warning.
    ASSERT_EQ(list.ClearList(1), 1);
    AddExisting(u"P1", u"Drv A");
    EXPECT_EQ(addins.ScanAddins(), 0u);
    EXPECT_EQ(services.shown, 1);
}

// With ADDINEXIST not "0" nothing is scanned: the files stay and the wizard
// shows the warning list.
TEST_F(AddinScanTest, AddinExistLeavesTheFiles) {
    AddExisting(u"P1", u"Drv A");
    WriteFile(RestoreFile("AddinInfofile.dat"), "kept");
    store.SetProperty(u"ADDINEXIST", u"2");
    EXPECT_EQ(addins.ScanAddins(), 0u);
    EXPECT_EQ(services.shown, 0);
    SetRunMode(0);
    EXPECT_EQ(addins.ScanAddins(), 0u);
    EXPECT_EQ(services.shown, 1);
    EXPECT_EQ(ReadFile(RestoreFile("AddinInfofile.dat")), "kept");
    EXPECT_FALSE(std::filesystem::exists(RestoreFile("AddinTransInfo.dat")));

    // No printer of Proc 0: the files end up empty.
    store.SetProperty(u"ADDINEXIST", u"0");
    ASSERT_EQ(list.ClearList(1), 1);
    EXPECT_EQ(addins.ScanAddins(), 0u);
    EXPECT_EQ(std::filesystem::file_size(RestoreFile("AddinInfofile.dat")), 0u);
    EXPECT_EQ(services.shown, 1);
}

TEST_F(AddinScanTest, AddinAndExtraFilesInDependentFiles) {
    TextList names;
    EXPECT_EQ(addins.FindDriverAddins(u"drv a", names), 1);
    EXPECT_EQ(names, (TextList{u"AAA.CPI"}));
    EXPECT_EQ(addins.FindDriverAddins(u"Unknown", names), 1);
    EXPECT_TRUE(names.empty());

    struct Case {
        std::vector<std::u16string> files;
        DWORD capacity;
        const char16_t* found;  // null: none
    };
    const Case cases[] = {
        {{u"drv.dll", u"QXADZ7.INI", u"qxadz8.ini"}, 260, u"QXADZ7.INI"},  // capitals kept, the first one
        {{u"qxadzauthinfo.ini", u"qxadz2.ini"}, 260, u"qxadz2.ini"},
        {{u"qxadz9.dat", u"aqxadz.ini"}, 260, nullptr},
        {{u"qxadz..\\x.ini"}, 260, nullptr},  // not a plain file name
        {{u"qxadz1.ini"}, 10, nullptr},       // does not fit
        {{u"qxadz1.ini"}, 11, u"qxadz1.ini"},
        {{u"", u"qxadz1.ini"}, 260, nullptr},  // the list ends at its first empty string
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.files[0]));
        SetDependentFiles(u"Drv A", c.files);
        WCHAR out[260] = {u'x'};
        EXPECT_EQ(addins.FindAddinInDependentFiles(u"Drv A", out, c.capacity), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(std::u16string(out), c.found);
        }
    }
    WCHAR out[260] = {};
    EXPECT_EQ(addins.FindAddinInDependentFiles(u"No Such Driver", out, 260), 0);
    EXPECT_EQ(addins.FindAddinInDependentFiles(nullptr, out, 260), 0);

}

TEST_F(AddinScanTest, ExistFlagsAndPrinterQuestion) {
    TextList a{u"AAA.CPI"}, n{u"NS.CPI"};
    ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv A", 3, a), 1);
    ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv N", 3, n), 1);
    struct Case {
        std::vector<const char16_t*> usb, ieee;
        const char16_t *usbFlag, *ieeeFlag;
    };
    const Case cases[] = {
        {{}, {}, u"0", u"0"},
        {{u"drv n"}, {}, u"1", u"0"},
        {{u"Drv A"}, {u"Other", u"DRV N"}, u"0", u"1"},  // Drv A's add-in has files
    };
    for (const auto& c : cases) {
        services.driverSet.usb.RemoveAll();
        services.driverSet.ieee1394.RemoveAll();
        for (auto m : c.usb) services.driverSet.usb.Add(m);
        for (auto m : c.ieee) services.driverSet.ieee1394.Add(m);
        EXPECT_EQ(addins.SetAddinExistProperties(), 0u);
        EXPECT_EQ(Property(u"USBADDINEXIST"), c.usbFlag);
        EXPECT_EQ(Property(u"IEEE1394ADDINEXIST"), c.ieeeFlag);
    }
    EXPECT_EQ(addins.IsAddinForConnection(3, {u"Drv N"}), 0);

    ASSERT_EQ(MachineTool({"printer", "add", "PA", "--driver", "Drv A", "--port", "LPT1:"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"printer", "add", "PN", "--driver", "Drv N", "--port", "LPT1:"}).exitCode, 0);
    EXPECT_EQ(addins.PrinterHasAddins(u"PA"), 1);
    EXPECT_EQ(addins.PrinterHasAddins(u"PN"), 0);
    EXPECT_EQ(addins.PrinterHasAddins(u"Missing"), 0);
    EXPECT_EQ(addins.PrinterHasAddins(nullptr), 0);
}

}  // namespace addin_manager_test
