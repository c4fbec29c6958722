// Carrying add-ins across an installation: the version folder, the add-in
// files copied out and back and deleted, "Dependent Files" merges, the disk
// figure and the printers' ADDIN_ values.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/status.h"
#include "tests/records/addin_fixture.h"
#include "tools/pegen/pegen.h"

namespace addin_files_test {

using namespace addintest;

class AddinFilesTest : public AddinTest {
protected:
    void SetUp() override {
        AddinTest::SetUp();
        MakeAddinDrivers();
        WriteFile(DriverFile("QXADZ1.INI"), "[x]\r\n");
        TextList a{u"AAA.CPI"}, n{u"NS.CPI"};
        ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv A", 3, a), 1);
        ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv N", 3, n), 1);
    }
    std::vector<std::u16string> DependentFiles(const char16_t* driver, DWORD* type = nullptr) {
        HKEY key = nullptr;
        std::vector<std::u16string> list;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kDriversKey) + u"\\" + driver).c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return list;
        std::vector<BYTE> data(70000);
        DWORD size = static_cast<DWORD>(data.size()), t = 0;
        if (RegQueryValueExW(key, u"Dependent Files", nullptr, &t, data.data(), &size) == ERROR_SUCCESS) {
            const auto* p = reinterpret_cast<const char16_t*>(data.data());
            for (size_t i = 0; i < size / 2 && p[i] != 0;) {
                list.emplace_back(p + i);
                i += list.back().size() + 1;
            }
        }
        if (type != nullptr) *type = t;
        RegCloseKey(key);
        return list;
    }
    void SetDependentFiles(const char16_t* driver, const std::u16string& multi) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kDriversKey) + u"\\" + driver).c_str(), 0,
                                KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        if (multi.empty()) {
            RegDeleteValueW(key, u"Dependent Files");
        } else {
            RegSetValueExW(key, u"Dependent Files", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                           static_cast<DWORD>(multi.size() * 2));
        }
        RegCloseKey(key);
    }
};

TEST_F(AddinFilesTest, VersionFolder) {
    const std::u16string driverFolder = services.directory + u"\\";
    struct Case {
        INT version;
        DWORD capacity;
        std::u16string folder;  // empty: 0
    };
    const Case cases[] = {
        {0, 260, driverFolder},           {1024, 260, driverFolder},        {2, 260, driverFolder + u"2\\"},
        {3, 260, driverFolder + u"3\\"},  {-1, 260, driverFolder + u"3\\"}, {3, 10, u""},
        {3, static_cast<DWORD>(driverFolder.size() + 2), u""},
        {3, static_cast<DWORD>(driverFolder.size() + 3), driverFolder + u"3\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        WCHAR out[260] = {u'x'};
        EXPECT_EQ(addins.GetArchFolder(c.version, c.capacity, out), c.folder.size());
        EXPECT_EQ(std::u16string(out), c.folder);
    }
    EXPECT_EQ(addins.GetArchFolder(3, 260, nullptr), 0u);

    // A folder that does not fit is no folder: nothing copied, nothing counted.
    services.directory.assign(300, u'd');
    EXPECT_EQ(addins.BackupAddinFiles(3, nullptr), StatusFailure(ErrInfNotFound));
    EXPECT_EQ(addins.RestoreAddinFiles(3, nullptr), StatusFailure(ErrInfNotFound));
    EXPECT_EQ(addins.GetAddinFilesSize(3), 0u);
    EXPECT_FALSE(std::filesystem::exists(RestoreFile("a.dll")));
}

// Out to the restore folder, back (one driver, its name in other capitals),
// and the copies deleted with the data files: the add-in's files, the
// driver's extra file and the add-in's own ".CPI" file, which announces it.
TEST_F(AddinFilesTest, BackupRestoreAndCleanup) {
    ASSERT_EQ(addins.BackupAddinFiles(3, nullptr), 0u);
    for (const char* file : {"a.dll", "b.dll", "QXADZ1.INI", "AAA.CPI"})
        EXPECT_TRUE(std::filesystem::exists(RestoreFile(file))) << file;
    EXPECT_FALSE(std::filesystem::exists(RestoreFile("NS.CPI")));
    for (const char* file : {"a.dll", "b.dll", "QXADZ1.INI", "AAA.CPI"}) std::filesystem::remove(DriverFile(file));

    ASSERT_EQ(addins.RestoreAddinFiles(3, u"drv n"), 0u);  // nothing to carry
    EXPECT_FALSE(std::filesystem::exists(DriverFile("a.dll")));
    ASSERT_EQ(addins.RestoreAddinFiles(3, u"DRV A"), 0u);
    EXPECT_EQ(ReadFile(DriverFile("b.dll")), "bbbbbbbb");
    EXPECT_TRUE(std::filesystem::exists(DriverFile("QXADZ1.INI")));
    EXPECT_TRUE(std::filesystem::exists(DriverFile("AAA.CPI")));

    ASSERT_EQ(addins.DeleteDataFiles(), 0u);
    for (const char* file : {"a.dll", "b.dll", "QXADZ1.INI", "AAA.CPI", "AddinInfofile.dat"})
        EXPECT_FALSE(std::filesystem::exists(RestoreFile(file))) << file;
    EXPECT_TRUE(std::filesystem::exists(DriverFile("a.dll")));

    // Without a restore folder there is nothing to restore from.
    std::filesystem::remove_all(RestoreFile(""));
    EXPECT_EQ(addins.RestoreAddinFiles(3, nullptr), StatusFailure(ErrCreateFolder));
    EXPECT_EQ(addins.CopyAddinFile(3, nullptr, u"C:\\", nullptr), StatusFailure(ErrInvalidParameter));
}

// The saved copy of an add-in file goes back only over an older file. The
// site's b.dll (version 1.0, written an hour ago) is saved; then the driver
// change, or the user's program after a killed run, leaves b.dll as each row
// says; the restore puts the copy back where the file went or is older (by
// version resource, else by time), and its trace lines name what it did.
TEST_F(AddinFilesTest, ASavedFileGoesBackOnlyOverAnOlderOne) {
    const auto now = std::filesystem::file_time_type::clock::now();
    auto pe = [](const char* version) {
        pegen::VersionInfo info;
        pegen::ParseVersion(version, info.fileVersion);
        return pegen::MakePe(info);
    };
    const std::string site = pe("1.0.0.0");
    struct Case {
        const char* name;
        bool removed;
        std::string bytes;  // b.dll as the change leaves it; empty: as it was
        int hours;          // its write time, from now
        bool putBack;
    } cases[] = {
        {"removed by the driver change", true, "", 0, true},
        {"left as it was", false, "", 0, false},
        {"written since the copy was saved", false, "the user's own", 0, false},
        {"the set's older file, without a version", false, "the set's", -24, true},
        {"the set's newer version, dated earlier", false, pe("2.0.0.0"), -24, false},
        {"the set's older version, dated later", false, pe("0.9.0.0"), 24, true},
    };
    const std::u16string folder = services.directory + u"\\3\\";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = DriverFile("b.dll");
        ASSERT_TRUE(pegen::WriteBytes(file, site));
        std::filesystem::last_write_time(file, now - std::chrono::hours(1));
        ASSERT_EQ(addins.BackupAddinFiles(3, nullptr), 0u);
        if (c.removed) std::filesystem::remove(file);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(pegen::WriteBytes(file, c.bytes));
            std::filesystem::last_write_time(file, now + std::chrono::hours(c.hours));
        }
        ASSERT_EQ(util.OpenTraceLog(u"C:\\Windows\\restore.log"), 0u);
        ASSERT_EQ(addins.RestoreAddinFiles(3, u"Drv A"), 0u);
        util.CloseTraceLog();

        EXPECT_TRUE(ReadFile(file) == (c.putBack || c.bytes.empty() ? site : c.bytes))
            << "b.dll is not the one expected";
        const std::string log = ReadUtf16File(M().Linux("C:\\Windows\\restore.log"));
        const std::string at = " of Drv A in " + host::U8(folder) + " are left as they are, each as new as its saved "
                               "copy or newer: ";
        const std::string back = "The saved copies of the add-in files of Drv A are put back into " + host::U8(folder);
        EXPECT_EQ(log.find(back + ": b.dll.") != std::string::npos, c.putBack) << log;
        EXPECT_NE(log.find(at + (c.putBack ? "a.dll, QXADZ1.INI, AAA.CPI." : "a.dll, b.dll, QXADZ1.INI, AAA.CPI.")),
                  std::string::npos)
            << log;
    }
}

// Names that are not plain file names are neither copied, deleted, counted nor registered.
TEST_F(AddinFilesTest, RefusedNames) {
    WriteFile(M().Linux("C:\\evil.dll"), "evil");
    WriteCpi("BAD.CPI", "Bad", "1.0", "..\\..\\..\\..\\..\\..\\evil.dll,C:\\evil.dll,ok.dll,..,/x");
    WriteFile(DriverFile("ok.dll"), "ok");
    AddDriver("Drv B", {"drvb.dll", "BAD.CPI"});
    TextList names{u"BAD.CPI"};
    ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv B", 3, names), 1);
    ASSERT_EQ(addins.AppendTransInfo(3, u"BAD.CPI"), 0u);

    ASSERT_EQ(addins.BackupAddinFiles(3, u"Drv B"), 0u);
    EXPECT_TRUE(std::filesystem::exists(RestoreFile("ok.dll")));
    EXPECT_EQ(addins.GetAddinFilesSize(3), 2u * 2);
    ASSERT_EQ(addins.CollectAddinFiles(3, u"Drv B"), 0u);
    EXPECT_EQ(DependentFiles(u"Drv B"), (std::vector<std::u16string>{u"BAD.CPI", u"ok.dll"}));  // BAD.CPI listed already
    WriteFile(RestoreFile("evil.dll"), "kept");
    ASSERT_EQ(addins.CleanupAddinFiles(), 0u);
    EXPECT_FALSE(std::filesystem::exists(RestoreFile("ok.dll")));
    EXPECT_TRUE(std::filesystem::exists(RestoreFile("evil.dll")));
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\evil.dll")));
}

TEST_F(AddinFilesTest, DependentFilesMerges) {
    // a.dll is listed already; the driver name is compared exactly.
    SetDependentFiles(u"Drv A", std::u16string(u"AAA.CPI\0a.dll\0\0", 15));
    ASSERT_EQ(addins.CollectAddinFiles(3, u"drv a"), 0u);
    EXPECT_EQ(Property(u"ADDIN_INSTALLED"), u"1");
    EXPECT_EQ(DependentFiles(u"Drv A"), (std::vector<std::u16string>{u"AAA.CPI", u"a.dll"}));
    ASSERT_EQ(addins.CollectAddinFiles(3, u"Drv A"), 0u);
    EXPECT_EQ(DependentFiles(u"Drv A"),
              (std::vector<std::u16string>{u"AAA.CPI", u"a.dll", u"b.dll", u"QXADZ1.INI"}));

    // Two add-ins of one driver naming one file: it is added once. An add-in
    // that names its own ".CPI" file among its files has it listed once.
    WriteCpi("SECOND.CPI", "Second", "1.0", "b.dll,second.cpi,c.dll");
    TextList more{u"AAA.CPI", u"SECOND.CPI"};
    ASSERT_EQ(addins.WriteAddinInfoFile(u"Drv N", 3, more), 1);
    SetDependentFiles(u"Drv N", u"");
    ASSERT_EQ(addins.CollectAddinFiles(3, u"Drv N"), 0u);
    DWORD type = 0;
    EXPECT_EQ(DependentFiles(u"Drv N", &type),
              (std::vector<std::u16string>{u"a.dll", u"b.dll", u"AAA.CPI", u"second.cpi", u"c.dll"}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));

    // A nearly full list, and one of 64 KiB or more, stay as they are: the
    // long one is read whole, never taken for a missing value.
    for (const size_t units : {size_t{32745}, size_t{33000}}) {
        SCOPED_TRACE(units);
        std::u16string big;
        for (int i = 0; big.size() < units; ++i) big += u"file" + host::U16(std::to_string(i)) + u".dll" + u'\0';
        big.push_back(u'\0');
        SetDependentFiles(u"Drv A", big);
        const auto before = DependentFiles(u"Drv A");
        ASSERT_GT(before.size(), 2000u);
        ASSERT_EQ(addins.CollectAddinFiles(3, u"Drv A"), 0u);
        EXPECT_EQ(DependentFiles(u"Drv A"), before);
    }
    EXPECT_EQ(addins.CollectAddinFiles(3, nullptr), StatusFailure(ErrInvalidParameter));
}

TEST_F(AddinFilesTest, DiskFigure) {
    EXPECT_EQ(addins.GetAddinFilesSize(3), 0u);  // no AddinTransInfo.dat
    ASSERT_EQ(addins.AppendTransInfo(3, u"AAA.CPI"), 0u);
    ASSERT_EQ(addins.AppendTransInfo(3, u"NS.CPI"), 0u);
    EXPECT_EQ(addins.GetAddinFilesSize(3), 2u * (4 + 8));
    std::filesystem::remove(DriverFile("b.dll"));
    EXPECT_EQ(addins.GetAddinFilesSize(3), 2u * 4);
    ASSERT_EQ(addins.ResetDataFiles(1), 0u);
    EXPECT_EQ(addins.GetAddinFilesSize(3), 0u);
}

// The ADDIN_ values of a printer whose name holds backslashes: saved under
// its name, found under the key with commas, written back.
TEST_F(AddinFilesTest, PrinterValuesAcrossRecreation) {
    const std::u16string printer = u"\\\\srv\\Lab";
    const std::u16string keyPath =
        u"System\\CurrentControlSet\\Control\\Print\\Printers\\,,srv,Lab\\PrinterDriverData";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    const std::u16string text = u"on";
    const std::vector<BYTE> big(40000, 7), full(32768, 9);
    RegSetValueExW(key, u"ADDIN_Mode", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), 6);
    RegSetValueExW(key, u"addin_count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegSetValueExW(key, u"ADDIN_FULL", 0, REG_BINARY, full.data(), static_cast<DWORD>(full.size()));
    RegSetValueExW(key, u"ADDIN_BIG", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
    RegSetValueExW(key, u"CustomCode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(key);

    ASSERT_EQ(addins.ReadPrinterAddinValues(printer.c_str()), 0u);
    AddinRegValueList saved;
    ASSERT_EQ(addins.ReadPrnTransInfo(printer.c_str(), saved), 0u);
    std::vector<std::u16string> names;
    for (const auto& v : saved) names.push_back(v.Name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"ADDIN_FULL", u"ADDIN_Mode", u"addin_count"}));

    // The printer made again, without its values.
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(addins.WritePrinterAddinValues(printer.c_str()), 0u);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<BYTE> data(40000);
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"ADDIN_FULL", nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 32768u);
    EXPECT_EQ(data[32767], 9);
    size = static_cast<DWORD>(data.size());
    ASSERT_EQ(RegQueryValueExW(key, u"ADDIN_Mode", nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data.data())), u"on");
    size = static_cast<DWORD>(data.size());
    EXPECT_NE(RegQueryValueExW(key, u"ADDIN_BIG", nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    RegCloseKey(key);

    EXPECT_EQ(addins.ReadPrinterAddinValues(u"No Printer"), StatusFailure(ErrRegistryOpen));
    EXPECT_EQ(addins.WritePrinterAddinValues(u"No Printer"), StatusFailure(ErrRegistryOpen));
    EXPECT_EQ(addins.ReadPrinterAddinValues(nullptr), StatusFailure(ErrInvalidParameter));
}

}  // namespace addin_files_test
