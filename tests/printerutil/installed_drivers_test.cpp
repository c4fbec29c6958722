// The installed-driver checks, the printer state queries, the stale update
// files, the size of the drivers a selection replaces and the move of an install-list entry to and from the properties.
#include "host/registry/registry.h"
#include "host/spooler/model.h"
#include "records/printer_object_list.h"
#include "spooler/installer_ops_proxy.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace putest {
namespace installed_drivers_test {

// Records the port of every ApplyPrinterSharing call in call order and always reports success, so
// a test can check which port the utility asked to share; GetSelectedDriverEntry(2) is expected to
// leave exactly one entry, LPT2:.
class SharingOps : public CInstallerOpsProxyEx {
public:
    DWORD ApplyPrinterSharing(LPCWSTR port) override {
        ports.push_back(port);
        return 0;
    }
    std::vector<std::u16string> ports;
};

// Registers a level-3 driver through the spooler for one environment and version. All three file
// paths name C:\src\ORD.DLL, which the fixture's SetUp writes before any test body runs. An ASSERT
// inside this void helper returns only from the helper, so the calling test goes on after a
// failure.
void AddDriver(const char16_t* name, const char16_t* environment, DWORD version) {
    DRIVER_INFO_3W driver = {};
    driver.cVersion = version;
    driver.pName = const_cast<LPWSTR>(name);
    driver.pEnvironment = const_cast<LPWSTR>(environment);
    driver.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\ORD.DLL");
    driver.pDataFile = const_cast<LPWSTR>(u"C:\\src\\ORD.DLL");
    driver.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\ORD.DLL");
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver), APD_COPY_NEW_FILES))
        << GetLastError();
}

// The driver set's services as far as the version file needs them: the
// site's properties.
class PropertyServices : public DriverSetServices {
public:
    // Reads the site's property into a zeroed 1024-character buffer, so the returned string stops
    // at the first null even when nothing is written into it.
    std::u16string GetProperty(const char16_t* name) override {
        WCHAR value[1024] = {};
        CurrentPrinterUtilSite().GetProperty(name, value);
        return value;
    }
    std::u16string GetInstTempFolder() override { return {}; }
    // Fixed answers: an NT version, not x86, driver version 3. With these, the test expects the
    // 3.20 of the x64 version-3 file to be read, not the 1.00 of the x86 one.
    INT GetVersion9x() override { return 0; }
    INT GetVersionNt() override { return 601; }
    INT IsX86() override { return 0; }
    std::u16string AppendEnvironmentSuffix(const std::u16string& base) override { return base; }
    INT GetDriverVersionNumber() override { return 3; }
    // Every model counts as inside the driver set and none as outside. The configuration state and
    // match answers are 0, and messages are dropped, so no dialog can stop the test.
    INT IsModelInDriverSet(const std::u16string&, INT, INT) override { return 1; }
    INT IsModelInVariantDriverSet(const std::u16string&, INT, INT) override { return 1; }
    INT IsModelOutsideDriverSet(const std::u16string&) override { return 0; }
    INT GetDriverConfigState() override { return 0; }
    INT MatchConfigValue(const std::u16string&) override { return 0; }
    void ShowMessage(UINT, const std::u16string&) override {}
};

// Opens a printer object list over mapping services and puts that list and the recording
// SharingOps on the site. Every utility call in these tests then reaches these members.
class InstalledDriverTest : public DriverSetTest {
protected:
    void SetUp() override {
        DriverSetTest::SetUp();
        // The services are attached before OpenPrinterObjectList, which must return 0 for the
        // fixture to go on.
        list_.SetServices(&listServices_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        Site().installerOps = &ops_;
        // The file every AddDriver call names; without it the spooler call in AddDriver has
        // nothing to copy.
        testsupport::WriteFile(M().Linux("C:\\src\\ORD.DLL"), "driver");
    }
    void TearDown() override {
        // The list closes before the base tear-down, while the site still points at it.
        list_.ClosePrinterObjectList();
        DriverSetTest::TearDown();
    }

    MappingListServices listServices_{u"ORDAL_DRIVER_CHECK_TEST"};
    CPrinterObjectListEx list_;
    SharingOps ops_;
    CPrinterUtilEx util_;
};

TEST_F(InstalledDriverTest, DriversAreFoundWithoutRegardToCaseAndPerEnvironment) {
    AddDriver(u"Ordal Alpha", u"Windows x64", 3);
    AddDriver(u"Ordal Alpha", u"Windows NT x86", 2);  // bit 4 is masked off; bit 8 needs version 3
    AddDriver(u"Ordal Beta", u"Windows NT x86", 3);

    // Starts at -1 so the check below shows IsDriverInstalled really wrote 3, the x64 driver's
    // version.
    INT version = -1;
    EXPECT_EQ(util_.IsDriverInstalled(u"ORDAL ALPHA", &version), 0);  // installed, not a driver-set model
    EXPECT_EQ(version, 3);
    EXPECT_EQ(util_.IsDriverInstalled(u"Ordal Beta", &version), -2);  // not for the running environment
    EXPECT_EQ(util_.IsDriverInstalled(u"Ordal Gamma", &version), -2);

    // Starts at 99 so the check shows the call clears it when no version text is given.
    DWORD update = 99;
    // Worked: "ordal alpha" matches "Ordal Alpha" whatever the case. Its x64 version-3 driver
    // gives 32, and its x86 version-2 driver adds nothing, so the answer is 32. Beta has only an
    // x86 version-3 driver, which gives 8.
    EXPECT_EQ(util_.CheckInstalledDriversPerEnvironment(u"ordal alpha", nullptr, &update), 32u);
    EXPECT_EQ(update, 0u);
    EXPECT_EQ(util_.CheckInstalledDriversPerEnvironment(u"Ordal Beta", nullptr, &update), 8u);
    // A version text that cannot be compared marks the driver for update.
    EXPECT_EQ(util_.CheckInstalledDriversPerEnvironment(u"Ordal Alpha", u"3.20", &update), 32u);
    EXPECT_EQ(update, 32u);
    // Gamma is not installed at all: no bits, and nothing is marked for update.
    EXPECT_EQ(util_.CheckInstalledDriversPerEnvironment(u"Ordal Gamma", u"3.20", &update), 0u);
    EXPECT_EQ(update, 0u);
}

TEST_F(InstalledDriverTest, PrinterStateByKind) {
    AddLocalPrinter(M(), u"Local");
    // The machine tool creates server PRNSRV and a printer share Laser1 on it, which
    // AddPrinterConnectionW below needs to succeed.
    for (auto args : std::vector<std::vector<std::string>>{{"net", "server", "add", "PRNSRV"},
                                                           {"net", "share", "add", "PRNSRV", "Laser1", "--printer"}}) {
        ASSERT_EQ(testsupport::MachineTool(args).exitCode, 0);
    }
    ASSERT_TRUE(AddPrinterConnectionW(const_cast<LPWSTR>(u"\\\\PRNSRV\\Laser1")));
    ASSERT_EQ(host::spooler::SetQueuedJobs(u"Local", 2), 0u);
    {
        PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Local"), &printer, &all));
        DWORD needed = 0;
        // The first call, with no buffer, only reports the size needed; the second fills a block
        // of exactly that size.
        GetPrinterW(printer, 2, nullptr, 0, &needed);
        std::vector<BYTE> block(needed);
        ASSERT_TRUE(GetPrinterW(printer, 2, block.data(), needed, &needed));
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
        // Only the share name and the shared attribute change; every other level-2 field is
        // written back as it was read.
        info->pShareName = const_cast<LPWSTR>(u"LOCALSHARE");
        info->Attributes |= PRINTER_ATTRIBUTE_SHARED;
        ASSERT_TRUE(SetPrinterW(printer, 2, block.data(), 0)) << GetLastError();
        ClosePrinter(printer);
    }
    // kind picks the question asked, result is the expected return and text the expected output.
    // Kind 1 answers for queued jobs on a local printer, 3 gives a local share name, and 4 gives a
    // connection's server. Kind 7 and an unknown printer give 0 with empty text.
    struct Case {
        const char16_t* printer;
        INT kind;
        INT result;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"Local", 1, 1, u""},             // local, jobs queued
        {u"\\\\PRNSRV\\Laser1", 1, 0, u""},  // a connection
        {u"Local", 2, 0, u""},
        {u"\\\\PRNSRV\\Laser1", 2, 0, u""},  // the server's port
        {u"Local", 3, 1, u"LOCALSHARE"},
        {u"\\\\PRNSRV\\Laser1", 3, 0, u""},
        {u"\\\\PRNSRV\\Laser1", 4, 1, u"PRNSRV"},
        {u"Local", 4, 0, u""},
        {u"Local", 7, 0, u""},
        {u"Missing", 1, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::U8(c.printer) + " kind " + std::to_string(c.kind));
        WCHAR text[MAX_PATH] = {};
        EXPECT_EQ(util_.QueryPrinterState(c.printer, c.kind, text), c.result);
        EXPECT_EQ(Text(text), c.text);
        // GetLastQueryResult must repeat the return of the preceding QueryPrinterState, as a
        // DWORD.
        EXPECT_EQ(util_.GetLastQueryResult(), static_cast<DWORD>(c.result));
    }
    ASSERT_EQ(host::spooler::SetQueuedJobs(u"Local", 0), 0u);
    // With the queue emptied, kind 1 returns 0. The text pointer may be null for this kind, which
    // the table shows writes no text.
    EXPECT_EQ(util_.QueryPrinterState(u"Local", 1, nullptr), 0);
}

TEST_F(InstalledDriverTest, OneStaleUpdateFileLeavesTheDriverFolder) {
    AddDriver(u"Ordal Alpha", u"Windows x64", 3);
    WCHAR folder[MAX_PATH] = {};
    ASSERT_TRUE(util_.GetPrinterDriverDirectory(folder, u"Windows x64"));
    // The version-3 subfolder of the x64 driver directory, matching the version AddDriver
    // registered.
    const std::u16string versionFolder = std::u16string(folder) + u"\\3\\";
    for (const char16_t* name : {u"A_B.upd", u"CFG.upd", u"ONE.upd", u"TWO.upd"}) {
        testsupport::WriteFile(Linux(versionFolder + name), "update");
    }
    HKEY key = nullptr;
    // The spooler's key for the x64 version-3 driver, where DeleteInstalledUpdFile finds the
    // driver's dependent and configuration file lists.
    const std::u16string path =
        u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\Ordal Alpha";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    // REG_MULTI_SZ needs each name null-terminated and a second null at the end. The literal's own
    // terminator follows the explicit one after TWO.upd, and sizeof counts both. cfg.upd is lower
    // case here, while the disk file is CFG.upd and the configuration list says CFG.UPD. CFG.upd
    // staying while ONE.upd goes shows the configuration-file match ignores case.
    const char16_t files[] = u"ORD.DLL\0A_B.upd\0cfg.upd\0ONE.upd\0TWO.upd\0";
    const char16_t configs[] = u"CFG.UPD\0";
    ASSERT_EQ(RegSetValueExW(key, u"Dependent Files", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(files),
                             sizeof(files)),
              0);
    ASSERT_EQ(RegSetValueExW(key, u"Dependent ConfigFiles", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(configs),
                             sizeof(configs)),
              0);
    RegCloseKey(key);

    // Only the driver name is filled in; the search goes from that name to the registry key above.
    PrinterListRecord record = {};
    lstrcpynW(record.DriverName, u"Ordal Alpha", printerlist::kTextChars);
    // A file held by a program stays, and the answer says so.
    ASSERT_EQ(testsupport::MachineTool({"lock", host::U8(versionFolder + u"ONE.upd")}).exitCode, 0);
    // The locked file cannot be removed, so the call returns 0 and the file stays.
    EXPECT_EQ(util_.DeleteInstalledUpdFile(5, &record), 0);
    EXPECT_TRUE(Exists(versionFolder + u"ONE.upd"));
    ASSERT_EQ(testsupport::MachineTool({"unlock", host::U8(versionFolder + u"ONE.upd")}).exitCode, 0);
    // Unlocked, ONE.upd is the first listed name that has no underscore and is not a configuration
    // file, so it alone goes.
    EXPECT_EQ(util_.DeleteInstalledUpdFile(5, &record), 1);
    EXPECT_TRUE(Exists(versionFolder + u"A_B.upd"));  // an underscore: never
    EXPECT_TRUE(Exists(versionFolder + u"CFG.upd"));  // also a configuration file
    EXPECT_FALSE(Exists(versionFolder + u"ONE.upd"));
    EXPECT_TRUE(Exists(versionFolder + u"TWO.upd"));  // only the first
    EXPECT_EQ(util_.DeleteInstalledUpdFile(5, &record), 1);  // gone already: nothing to remove
    EXPECT_TRUE(Exists(versionFolder + u"TWO.upd"));
    // A driver with no key under Version-3 returns 1 and touches no file.
    lstrcpynW(record.DriverName, u"Ordal None", printerlist::kTextChars);
    EXPECT_EQ(util_.DeleteInstalledUpdFile(5, &record), 1);  // no key: nothing
    EXPECT_TRUE(Exists(versionFolder + u"TWO.upd"));
}

// The installer operations measure the installed files of the drivers the
// selection replaces: the drivers of the records of Proc 2 and 3, each once.
class DriverFilesOps : public CInstallerOpsProxyEx {
public:
    // Saves the driver names it was asked for, adds one file and one empty id, and returns
    // collected. This lets a test see which drivers the utility chose and make the listing fail.
    INT CollectInstalledDriverFiles(const CStringArray* drivers, CStringArray* files, CStringArray* ids) override {
        asked.clear();
        for (INT_PTR i = 0; i < drivers->GetSize(); ++i) asked.push_back(drivers->GetAt(i).GetString());
        files->Add(CString(u"ORD.DLL"));
        ids->Add(CString(u""));
        return collected;
    }
    // 5000000000 is above the 32-bit range. Getting it back whole shows the utility keeps the size
    // as a 64-bit value.
    ULONGLONG GetDriverFilesSize(const CStringArray* files, const CStringArray*) override {
        return files->GetSize() == 1 ? 5000000000ULL : 0;
    }
    std::vector<std::u16string> asked;
    INT collected = 1;
};

TEST_F(InstalledDriverTest, TheReplacedDriversFilesAreMeasured) {
    DriverFilesOps ops;
    Site().installerOps = &ops;
    EXPECT_EQ(util_.CollectDriverEntries(), 0u);  // nothing is replaced: nothing is asked
    EXPECT_TRUE(ops.asked.empty());
    const struct {
        INT kind;
        const char16_t* driver;
        INT proc;
    } records[] = {{1, u"Ordal A", 1}, {0, u"Ordal B", 2}, {1, u"ordal b", 3}, {1, u"Ordal C", 3}};
    INT installs = 0, existing = 0;
    for (const auto& r : records) {
        ASSERT_EQ(list_.AddPrinterObject(r.kind, r.driver, u"P", u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0), 1);
        // Each list has its own index, so the record just added is fetched from the list its kind
        // put it in.
        PrinterListRecord* added = r.kind == 0 ? list_.GetInstallRecord(installs++) : list_.GetExistingRecord(existing++);
        ASSERT_NE(added, nullptr);
        // Proc is set on the stored record itself after it is added.
        added->Proc = r.proc;
    }
    EXPECT_EQ(util_.CollectDriverEntries(), 5000000000ULL);
    EXPECT_EQ(ops.asked, (std::vector<std::u16string>{u"Ordal B", u"Ordal C"}));
    ops.collected = 0;  // the drivers could not be listed
    EXPECT_EQ(util_.CollectDriverEntries(), 0u);
    // The site gets the fixture's ops back before the local ops object goes out of scope, so
    // TearDown never sees a pointer to a dead object.
    Site().installerOps = &ops_;
}

TEST_F(InstalledDriverTest, AnEntryMovesToThePropertiesAndBack) {
    ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal P1", u"First", u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal P2", u"Second", u"LPT2:", 3, u"SHR", nullptr, 0, 1, nullptr, 0, 0, 0),
              1);
    // DEFAULTINDEX counts from 0 while entry numbers count from 1. Index "1" is entry 2, which is
    // why Check1 comes out "1" for entry 2 below.
    Set(u"DEFAULTINDEX", u"1");
    EXPECT_EQ(util_.GetSelectedDriverEntry(2), 0u);
    EXPECT_EQ(Get(u"SelDriverList"), u"Ordal P2");
    EXPECT_EQ(Get(u"PrinterName"), u"Second");
    EXPECT_EQ(Get(u"PortList"), u"LPT2:");
    EXPECT_EQ(Get(u"Check1"), u"1");
    EXPECT_EQ(Get(u"SHARING"), u"1");
    EXPECT_EQ(Get(u"SHARENAME"), u"SHR");
    EXPECT_EQ(Get(u"SelDriverVer"), u"0.00");  // no version file
    EXPECT_EQ(ops_.ports, std::vector<std::u16string>{u"LPT2:"});
    // The module's version file of the running system's drivers, as staged in the work folder.
    Set(u"MODULENAME", u"Velix");
    PropertyServices services;
    driverSet_.SetServices(&services);
    // Two staged files, named after the MODULENAME value. With the x64 facts and the services
    // above, 3.20 from the x64 one is expected, not 1.00.
    testsupport::WriteFile(Linux(std::u16string(kTempPath) + u"VelixV3x64.ini"), "[Module]\r\nVersion=3.20\r\n");
    testsupport::WriteFile(Linux(std::u16string(kTempPath) + u"VelixV3x86.ini"), "[Module]\r\nVersion=1.00\r\n");
    Site().facts = Facts("7-x64");
    EXPECT_EQ(util_.GetSelectedDriverEntry(1), 0u);
    EXPECT_EQ(Get(u"SelDriverVer"), u"3.20");
    // Detached at once, since the local services object ends with this test.
    driverSet_.SetServices(nullptr);
    // Entry 1 was added without a share, and DEFAULTINDEX still names entry 2, so the check and
    // share properties are cleared.
    EXPECT_EQ(Get(u"Check1"), u"");
    EXPECT_EQ(Get(u"SHARING"), u"0");
    EXPECT_EQ(Get(u"SHARENAME"), u"");

    struct Case {
        INT entry;
        const char16_t* check;
        const char16_t* defaultBefore;
        const char16_t* defaultAfter;
    };
    const Case cases[] = {
        {1, u"", u"0", u"-1"},  // the default entry loses its mark
        {1, u"1", u"-1", u"0"},
        {2, u"", u"0", u"0"},   // another entry's mark stays
        {2, u"1", u"0", u"1"},
    };
    for (const Case& c : cases) {
        Set(u"Check1", c.check);
        Set(u"DEFAULTINDEX", c.defaultBefore);
        // Worked, first case: entry 1 is unchecked while DEFAULTINDEX is "0", which is entry 1
        // itself, so the index becomes "-1". Checking entry 2 sets the index to "1". Unchecking
        // entry 2 while the index names entry 1 leaves "0".
        EXPECT_EQ(util_.ApplySelectedDriver(c.entry), 1);
        EXPECT_EQ(Get(u"DEFAULTINDEX"), c.defaultAfter) << c.entry << " " << host::U8(c.check);
    }
    Set(u"PrinterName", u"Renamed");
    Set(u"PortList", u"USB001");
    Set(u"SHARING", u"0");
    // With SHARING "0", the record's share name SHR is cleared and NetShare becomes 0, even though
    // the entry was added shared.
    EXPECT_EQ(util_.ApplySelectedDriver(2), 1);
    // Install record 1 is entry 2. The pointer is kept, and the later ApplySelectedDriver updates
    // the same record, so the share name is read through it again.
    const PrinterListRecord* second = list_.GetInstallRecord(1);
    EXPECT_EQ(Text(second->PrinterName), u"Renamed");
    EXPECT_EQ(Text(second->PortName), u"USB001");
    EXPECT_EQ(Text(second->ShareName), u"");
    EXPECT_EQ(second->NetShare, 0);
    Set(u"SHARING", u"1");
    Set(u"SHARENAME", u"NEWSHARE");
    EXPECT_EQ(util_.ApplySelectedDriver(2), 1);
    EXPECT_EQ(Text(second->ShareName), u"NEWSHARE");
}

}  // namespace installed_drivers_test
}  // namespace putest
