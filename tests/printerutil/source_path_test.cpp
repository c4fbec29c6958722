// The source-disk entries of an INF copy, the setup source path with the Plug
// and Play printer records, and the clean-up of that source folder.
#include <filesystem>

#include "core/status.h"
#include "host/fs/env.h"
#include "host/fs/profile.h"
#include "host/registry/registry.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace putest {
namespace source_path_test {

// The fixture adds a printer list on its own mapping and the strings used for the USB and IEEE
// 1394 progress texts.
class SourcePathTest : public DriverSetTest {
protected:
    void SetUp() override {
        DriverSetTest::SetUp();
        // The services must be set before the list is opened, so the list is built on this test's
        // mapping name.
        list_.SetServices(&listServices_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        Site().strings = {{123, u"Looking for USB printers"}, {180, u"Looking for IEEE 1394 printers"}};
    }
    void TearDown() override {
        list_.ClosePrinterObjectList();
        DriverSetTest::TearDown();
    }
    // The REG_SZ size counts the terminating null: "d:\i386" has 7 characters, giving (7 + 1) * 2
    // = 16 bytes.
    void SetSourcePath(const char16_t* value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        ASSERT_EQ(RegSetValueExW(key, u"SourcePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>((std::u16string_view(value).size() + 1) * sizeof(WCHAR))),
                  0);
        RegCloseKey(key);
    }

    MappingListServices listServices_{u"ORDAL_SOURCE_PATH_TEST"};
    CPrinterObjectListEx list_;
    CPrinterUtilEx util_;
};

TEST_F(SourcePathTest, OneRecordPerPlugAndPlayModelAndTheSourceFolder) {
    // Both calls fail before any USB model is added, one with argument 1 and one with 3.
    EXPECT_EQ(util_.GetSourcePath(1), StatusFailure(ErrSourceMissing));  // no USB models
    EXPECT_EQ(util_.GetSourcePath(3), StatusFailure(ErrSourceMissing));
    driverSet_.GetUsbModelList().Add(CString(u"Ordal P1"));
    driverSet_.GetUsbModelList().Add(CString(u"Ordal P2"));
    // A source path on drive d:, not on the Windows folder's drive.
    SetSourcePath(u"d:\\i386");
    Site().progress.clear();
    EXPECT_EQ(util_.GetSourcePath(1), 0u);
    // The progress shows a range and then the text of string 123; these two entries are the whole
    // progress output.
    EXPECT_EQ(Site().progress, (std::vector<std::u16string>{u"range 1010 0", u"text 1010 Looking for USB printers"}));
    // One install record for each USB model, in the order the models were added.
    ASSERT_EQ(list_.GetInstallCount(), 2);
    for (INT i = 0; i < 2; ++i) {
        const PrinterListRecord* record = list_.GetInstallRecord(i);
        const std::u16string model = i == 0 ? u"Ordal P1" : u"Ordal P2";
        WCHAR port[520] = {};
        util_.GetDefaultPort(model.c_str(), port);
        // Each record is kind 0, names its model as both driver and printer, and uses the port
        // GetDefaultPort gives for that model.
        EXPECT_EQ(record->Kind, 0);
        EXPECT_EQ(Text(record->DriverName), model);
        EXPECT_EQ(Text(record->PrinterName), model);
        EXPECT_EQ(Text(record->PortName), Text(port));
    }
    WCHAR windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    EXPECT_EQ(Get(u"SOURCEPATH"), std::u16string(windows) + u"\\OPTIONS\\INSTALL\\");  // on another drive

    // A source path on the Windows folder's drive is kept, upper-cased and with no backslash
    // added.
    SetSourcePath((std::u16string(windows) + u"\\Setup\\Files").c_str());
    EXPECT_EQ(util_.GetSourcePath(1), 0u);
    EXPECT_EQ(Get(u"SOURCEPATH"), host::ToUpper(std::u16string(windows) + u"\\Setup\\Files"));
}

TEST_F(SourcePathTest, SourceFolderCleanUpOnlyInAFolderOfThisRun) {
    WCHAR windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::u16string real = u"C:\\Install\\Source\\";
    // The file in the install folder's Win98Me tree gives the name that the victim files share.
    const std::u16string installDir = Get(u"INSTALLDIR");
    testsupport::WriteFile(Linux(installDir + u"Win98Me\\Sub\\ORD98.DRV"), "driver");
    // One USB model, so GetSourcePath(1) succeeds in the cases that call it.
    driverSet_.GetUsbModelList().Add(CString(u"Ordal P1"));

    struct Case {
        const char* what;
        std::u16string sourcePath;  // the registry's, through GetSourcePath; empty: not run
        std::u16string property;    // SOURCEPATH afterwards, when set by hand
        std::u16string victim;      // a file named like the medium's
        bool deleted;
    };
    // Only a folder that this run's GetSourcePath found is cleaned. A SOURCEPATH set by hand, a
    // drive root or the Windows folder itself keeps its file.
    const Case cases[] = {
        {"not set", u"", u"", real, false},
        {"set by hand, not this run", u"", real, real, false},
        {"drive root", u"", u"C:\\", u"C:\\", false},
        {"the Windows folder", std::u16string(windows), u"", std::u16string(windows) + u"\\", false},
        {"a folder of this run", std::u16string(windows) + u"\\Source", u"",
         host::ToUpper(std::u16string(windows) + u"\\Source") + u"\\", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new utility for each case, so no case starts with a source path found in an earlier
        // case.
        CPrinterUtilEx util;
        Set(u"SOURCEPATH", u"");
        testsupport::WriteFile(Linux(c.victim + u"ORD98.DRV"), "victim");
        if (!c.sourcePath.empty()) {
            SetSourcePath(c.sourcePath.c_str());
            ASSERT_EQ(util.GetSourcePath(1), 0u);
        }
        if (!c.property.empty()) Set(u"SOURCEPATH", c.property);
        // The result is 0 whether or not anything was deleted; only the victim file shows the
        // difference.
        EXPECT_EQ(util.DeleteDriverFilesFromSourcePath(), 0u);
        EXPECT_EQ(Exists(c.victim + u"ORD98.DRV"), !c.deleted);
    }
}

TEST_F(SourcePathTest, SourceDiskEntriesNameTheDriverFolder) {
    const std::u16string inf = u"C:\\Windows\\INF\\oem4.INF";
    testsupport::WriteFile(Linux(inf),
                           "[Version]\r\nClass=Printer\r\n"
                           "[SourceDisksNames]\r\n1=\"Ordal disk\"\r\n2=\"Disk two\",two.cab,,\\sub\r\n"
                           "[SourceDisksNames.amd64]\r\n1=\"Ordal x64\",,\r\n"
                           "[SourceDisksFiles]\r\nORD.DLL=1\r\n");
    std::filesystem::create_directories(Linux(u"C:\\Drv"));
    // Reads a value back through the profile API, which gives the INF's values as a setup reader
    // sees them.
    auto value = [&](const char16_t* section, const char16_t* key) {
        WCHAR text[1024] = {};
        GetPrivateProfileStringW(section, key, u"", text, 1024, inf.c_str());
        return std::u16string(text);
    };
    // The values before the redirect are kept so the later restore can be compared with them.
    const std::u16string before1 = value(u"SourceDisksNames", u"1");
    const std::u16string before64 = value(u"SourceDisksNames.amd64", u"1");
    util_.RedirectInfSourceDisks(inf.c_str(), u"C:\\Drv\\ORDP.INF");
    // The lines as the file holds them: the profile reader drops the quotes
    // around a quoted description, so it is written back without them.
    const std::string text = testsupport::ReadFile(Linux(inf));
    // Entry 1 is padded with empty fields so that the quoted driver folder, with its trailing
    // backslash, becomes its fourth field.
    EXPECT_NE(text.find("1=Ordal disk,,,\"C:\\Drv\\\"\r\n2=\"Disk two\",two.cab,,\\sub\"C:\\Drv\\\"\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[SourceDisksNames.amd64]\r\n1=\"Ordal x64\",,,\"C:\\Drv\\\"\r\n"), std::string::npos) << text;
    // The [SourceDisksFiles] section is left as it was.
    EXPECT_NE(text.find("ORD.DLL=1"), std::string::npos);
    // The earlier values go back with the pending INF entries.
    util_.WritePendingInfEntries(inf.c_str());
    // Every redirected entry reads back as before, and entry 2 returns to its original fields.
    EXPECT_EQ(value(u"SourceDisksNames", u"1"), before1);
    EXPECT_EQ(value(u"SourceDisksNames", u"2"), u"\"Disk two\",two.cab,,\\sub");
    EXPECT_EQ(value(u"SourceDisksNames.amd64", u"1"), before64);
}

TEST_F(SourcePathTest, AddedDriverIsTheNewPrintersWhenItIsAModelOfTheSet) {
    CPrinterRestoreEx restore;
    Site().printerRestore = &restore;
    // The driver set holds a single model, Ordal P1.
    driverSet_.SetModels({u"Ordal P1"});
    AddLocalPrinter(M(), u"Office", u"Other Maker");
    // A snapshot of printer name to driver name, taken before any printer is added.
    std::map<CString, CString> before = {{CString(u"Office"), CString(u"Other Maker")}};
    WCHAR driver[520] = {};
    // With no printer added the result is 0 and the driver buffer is left empty.
    EXPECT_EQ(util_.GetAddedDriverName(before, driver), 0);  // nothing added
    EXPECT_EQ(Text(driver), u"");

    struct Case {
        const char* what;
        const char16_t* printer;  // added now
        const char16_t* driver;
        bool removeOffice;        // one gone, one added: as many as before
        INT expected;
    };
    // A new printer counts only if its driver is a model of the set, compared without regard to
    // case. If the number of printers does not grow, because one was removed as one was added, the
    // result is also 0.
    const Case cases[] = {
        {"a model of the set, other case", u"USB Printer", u"ordal p1", false, 1},
        {"another maker's driver", u"USB Printer", u"Other Maker", false, 0},
        {"one removed, one added", u"USB Printer", u"Ordal P1", true, 0},
    };
    // A failed ASSERT here returns only from the lambda, and the loop goes on.
    auto remove = [](const char16_t* name) {
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &printer, &all));
        ASSERT_TRUE(DeletePrinter(printer));
        ClosePrinter(printer);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddLocalPrinter(M(), c.printer, c.driver);
        if (c.removeOffice) remove(u"Office");
        EXPECT_EQ(util_.GetAddedDriverName(before, driver), c.expected);
        EXPECT_EQ(Text(driver), c.expected == 1 ? std::u16string(c.driver) : u"");
        // Removes the added printer and brings Office back, so every case starts from the same
        // printers as the snapshot.
        remove(c.printer);
        if (c.removeOffice) AddLocalPrinter(M(), u"Office", u"Other Maker");
    }
    // Cleared because `restore` is a local that goes out of scope when the test ends.
    Site().printerRestore = nullptr;
}

TEST_F(SourcePathTest, WininitRenameLinesAndTheOtherDevicePath) {
    const std::u16string wininit = u"C:\\Windows\\wininit.ini";
    // A new rename line gives a nonzero result, and a repeat of an existing line, differing only
    // in case, gives exactly 1.
    EXPECT_NE(util_.AddWininitRename(u"C:\\A\\x.dll", u"C:\\T\\x.new"), 0);
    EXPECT_EQ(util_.AddWininitRename(u"c:\\a\\X.DLL", u"C:\\T\\x.new"), 1);  // the same line in another case
    EXPECT_NE(util_.AddWininitRename(u"C:\\A\\y.dll", u"C:\\T\\y.new"), 0);
    const std::string text = testsupport::ReadFile(Linux(wininit));
    EXPECT_EQ(text.find("x.dll"), text.rfind("x.dll")) << text;  // once
    WCHAR value[MAX_PATH] = {};
    // The [RENAME] section is keyed by the first path and holds the second as its value.
    GetPrivateProfileStringW(u"RENAME", u"C:\\A\\y.dll", u"", value, MAX_PATH, wininit.c_str());
    EXPECT_EQ(Text(value), u"C:\\T\\y.new");
    GetPrivateProfileStringW(u"RENAME", u"C:\\A\\x.dll", u"", value, MAX_PATH, wininit.c_str());
    EXPECT_EQ(Text(value), u"C:\\T\\x.new");

    // Writes OtherDevicePath under CurrentVersion as the Windows folder plus \INF\OTHER, and
    // returns 0.
    EXPECT_EQ(util_.SetOtherDevicePath(), 0u);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key), 0);
    // The size is in bytes, the full capacity of the WCHAR buffer.
    DWORD size = sizeof(value);
    ASSERT_EQ(RegQueryValueExW(key, u"OtherDevicePath", nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size), 0);
    RegCloseKey(key);
    WCHAR windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    EXPECT_EQ(Text(value), std::u16string(windows) + u"\\INF\\OTHER");
}

}  // namespace source_path_test
}  // namespace putest
