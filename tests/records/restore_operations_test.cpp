// Resuming the printer list from RST_LIST.ini against the system's state,
// the choice whether a re-created printer gets its saved settings, re-creating
// saved printers and deleting the restore data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "host/base/utf.h"
#include "host/services/services.h"
#include "tests/records/restore_fixture.h"

namespace restore_operations_test {

using namespace restoretest;

std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::u16string Section(const std::u16string& name, const std::u16string& driver, const std::u16string& port, INT kind,
                       INT proc, INT completeDel = 0, INT completeAdd = 0, const std::u16string& share = u"") {
    return host::FormatW(u"[%s]\r\nDriver=%s\r\nPort=%s\r\nShare=%s\r\ncVersion=3\r\nAdditionals=0\r\nKind=%d\r\n"
                         u"Proc=%d\r\nNetShare=0\r\nOldDrverVer=\r\nCompleteDel=%d\r\nCompleteAdd=%d\r\nAuxValue=7\r\n",
                         name.c_str(), driver.c_str(), port.c_str(), share.c_str(), kind, proc, completeDel, completeAdd);
}

class RestoreOperationsTest : public RestoreTest {
protected:
    void SetUp() override {
        RestoreTest::SetUp();
        ASSERT_EQ(MachineTool({"driver", "add", "Ordal LP 100", "--env", "Windows x64"}).exitCode, 0);
        ASSERT_EQ(MachineTool({"printer", "add", "Office", "--driver", "Ordal LP 100", "--port", "LPT1:"}).exitCode, 0);
    }
    // Writes RST_LIST.ini with the sections and the header, sealed as the installer seals it.
    void WriteList(const std::u16string& sections, INT count, INT status, const std::u16string& lists = u"") {
        WriteFile(ListFile(), Utf16File(sections + lists +
                                        host::FormatW(u"[InstallInfo]\r\nFileVersion=65536\r\nPDLProductVersion=ORDAL_PCL6*2.10\r\n"
                                                      u"PrinterNum=%d\r\nStatus=%d\r\nSilentMode=Yes\r\n",
                                                      count, status)));
        ASSERT_EQ(ini.Seal(), 0u);
    }
    // Saves "Office" and "Saved" in RST_PRN.dat.
    void SavePrinters() {
        AddRecord(3, u"Office");
        SavedPrinter office, saved;
        office.name = u"Office";
        saved.name = u"Saved";
        services.printers[office.name] = office;
        services.printers[saved.name] = saved;
        ASSERT_EQ(restore.ResetPrinterDataFile(), 0u);
        ASSERT_EQ(restore.WritePrinterDataFile(u"Office", 0), 0u);
        ASSERT_EQ(restore.WritePrinterDataFile(u"Saved", 0), 0u);
        list.ClearList(0);
        ASSERT_EQ(restore.ReadPrinterDataFile(), 0u);
    }
    // The printer names of both lists with their Proc, in list order.
    std::vector<std::u16string> Restored() {
        std::vector<std::u16string> out;
        for (INT i = 0; i < list.GetInstallCount(); ++i) {
            PrinterListRecord* r = list.GetInstallRecord(i);
            out.push_back(host::FormatW(u"0:%s:%s:%d", r->PrinterName, r->DriverName, r->Proc));
        }
        for (INT i = 0; i < list.GetExistingCount(); ++i) {
            PrinterListRecord* r = list.GetExistingRecord(i);
            out.push_back(host::FormatW(u"%d:%s:%s:%d", r->Kind, r->PrinterName, r->DriverName, r->Proc));
        }
        return out;
    }
};

TEST_F(RestoreOperationsTest, SectionsAreRestoredAsTheSystemAndTheStatusAllow) {
    SavePrinters();
    services.namesInUse = {u"office", u"OFFA"};
    const std::u16string driver = u"Ordal LP 100";
    struct Case {
        const char* what;
        std::u16string sections;
        INT count, status;
        std::u16string lists;
        DWORD result;
        std::vector<std::u16string> restored;
    } cases[] = {
        {"a printer to replace that is saved and exists", Section(u"Office", driver, u"LPT1:", 1, 3), 1, 10, u"", 0,
         {u"1:Office:Ordal LP 100:3"}},
        {"a printer to replace that was not saved", Section(u"Gone", driver, u"LPT1:", 1, 3), 1, 10, u"", 0x80010052u, {}},
        {"a printer to remove that no longer exists, then one to install",
         Section(u"Gone", driver, u"LPT1:", 1, 2) + Section(u"New", driver, u"LPT1:", 0, 1), 2, 10, u"", 0x80010053u,
         {u"0:New:Ordal LP 100:1"}},
        {"an existing printer already removed", Section(u"Gone", driver, u"LPT1:", 1, 2, 1), 1, 10, u"", 0,
         {u"1:Gone:Ordal LP 100:2"}},
        {"a port that is gone", Section(u"New", driver, u"COM9:", 0, 1), 1, 10, u"", 0x80010053u, {}},
        {"a printer connection's queue", Section(u"New", driver, u"\\\\server\\queue", 0, 1), 1, 10, u"", 0,
         {u"0:New:Ordal LP 100:1"}},
        {"a printer name in use once printers are being made", Section(u"Office", u"Other Driver", u"LPT1:", 0, 1), 1,
         30, u"", 0x80010053u, {}},
        {"a free name is added again even when it was marked added", Section(u"Later", driver, u"LPT1:", 0, 1, 0, 1),
         1, 40, u"", 0, {u"0:Later:Ordal LP 100:1"}},
        {"a driver without printer", Section(u",<X Driver>,", u"X Driver", u"LPT1:", 2, 2), 1, 10, u"", 0,
         {u"2::X Driver:2"}},
        {"a driver to remove that is gone, while drivers are removed", Section(u"Gone", u"Old Driver", u"LPT1:", 1, 2, 1),
         1, 20, u"", 0x80010053u, {}},
        {"a driver already removed", Section(u"Gone", u"Old Driver", u"LPT1:", 1, 2, 1), 1, 20,
         u"[DeletedDriverList]\r\nOld Driver=1\r\n", 0, {u"1:Gone:Old Driver:2"}},
        {"an added driver that is gone", Section(u"New", u"Old Driver", u"LPT1:", 0, 1), 1, 10,
         u"[AddedDriverList]\r\nOld Driver=32\r\n", 0, {u"0:New:Old Driver:1"}},
        {"a skip, then a printer to replace that was not saved",
         Section(u"New", driver, u"COM9:", 0, 1) + Section(u"Gone", driver, u"LPT1:", 1, 3), 2, 10, u"", 0x80010053u, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.ClearList(0);
        list.ClearList(1);
        WriteList(c.sections, c.count, c.status, c.lists);
        restore.InitRestoreFilePaths();  // fresh caches
        EXPECT_EQ(restore.LoadInstallInfo(), c.result);
        EXPECT_EQ(Restored(), c.restored);
    }
    // The key of a driver that is gone is deleted; a printer added again is marked so.
    WriteList(Section(u"New", u"Old Driver", u"LPT1:", 0, 1), 1, 10, u"[AddedDriverList]\r\nOld Driver=32\r\n");
    list.ClearList(0);
    restore.LoadInstallInfo();
    INT value = -1;
    ini.GetAddedDriver(u"Old Driver", &value);
    EXPECT_EQ(value, 0);
    WriteList(Section(u"Later", driver, u"LPT1:", 0, 1, 0, 1), 1, 40);
    list.ClearList(0);
    restore.LoadInstallInfo();
    ini.GetPrinterCompleteAdd(u"Later", &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(list.GetInstallRecord(0)->AuxValue, 7);
}

// A list an integrating installer kept open holds the records of the run cut
// off: the resumed run's records are the file's alone.
TEST_F(RestoreOperationsTest, TheRecordsOfTheRunCutOffAreReplacedByTheFiles) {
    SavePrinters();
    AddRecord(1, u"New");
    AddRecord(3, u"Office", u"Ordal LP 100", u"LPT1:", 1);
    AddRecord(0, u"Kept by another", u"Other Driver", u"LPT1:", 6);
    WriteList(Section(u"Office", u"Ordal LP 100", u"LPT1:", 1, 3) + Section(u"New", u"Ordal LP 100", u"LPT1:", 0, 1), 2,
              10);
    EXPECT_EQ(restore.LoadInstallInfo(), 0u);
    EXPECT_EQ(Restored(), (std::vector<std::u16string>{u"0:New:Ordal LP 100:1", u"1:Office:Ordal LP 100:3"}));
}

// Each section left out is named in the trace log with why, before the
// failure's own line: its port gone, a name taken, a printer or driver to
// remove that is gone, or the spooler's own words when it cannot list what
// the check needs.
TEST_F(RestoreOperationsTest, ASectionLeftOutIsNamedWithWhy) {
    services.namesInUse = {u"office", u"OFFA"};
    ASSERT_EQ(util.OpenTraceLog(u"C:\\restore.log"), 0u);
    const std::u16string driver = u"Ordal LP 100";
    constexpr const char* kPrinter = "*** ERROR : The printer ";
    struct Case {
        const char* what;
        std::u16string section;
        INT status;
        bool spoolerStopped;
        std::string line;
    } cases[] = {
        {"a port that is gone", Section(u"New", driver, u"COM9:", 0, 1), 10, false,
         std::string(kPrinter) + "New of the earlier installation is not restored: its port COM9: is not on this "
                                 "computer any more: it was deleted after the earlier run began."},
        {"a name taken", Section(u"Office", u"Other Driver", u"LPT1:", 0, 1), 30, false,
         std::string(kPrinter) + "Office of the earlier installation is not restored: its name is taken by a printer, "
                                 "connection or share that the earlier run did not make."},
        {"a share name taken", Section(u"New", driver, u"LPT1:", 0, 1, 0, 0, u"OFFA"), 30, false,
         std::string(kPrinter) + "New of the earlier installation is not restored: its share name OFFA is taken by a "
                                 "printer, connection or share that the earlier run did not make."},
        {"a printer to remove that is gone", Section(u"Gone", driver, u"LPT1:", 1, 2), 10, false,
         std::string(kPrinter) + "Gone of the earlier installation is not restored: it is not on this computer any "
                                 "more."},
        {"a driver to remove that is gone", Section(u",<Old Driver>,", u"Old Driver", u"LPT1:", 2, 2), 20, false,
         "*** ERROR : The driver Old Driver of the earlier installation is not restored: its driver Old Driver is not "
         "installed any more."},
        {"the spooler stopped", Section(u"New", driver, u"COM9:", 0, 1), 10, true,
         std::string(kPrinter) + "New of the earlier installation is not restored: the ports of this computer cannot "
                                 "be listed: The RPC server is unavailable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.spoolerStopped) {
            ASSERT_EQ(host::services::Stop(u"Spooler", true), ERROR_SUCCESS);
        }
        list.ClearList(0);
        list.ClearList(1);
        WriteList(c.section, 1, c.status);
        restore.InitRestoreFilePaths();  // fresh caches
        EXPECT_EQ(restore.LoadInstallInfo(), 0x80010053u);
        const std::string log = ReadUtf16File(M().Linux("C:\\restore.log"));
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

// Once printers are being made (Status 30 on), a printer of a record's name
// whose driver and port are the record's is the earlier run's own: its names
// are not refused. One it finished (CompleteAdd 1) is passed over; one it had
// begun is removed, to be made again whole. Any other printer of the name is
// refused as before.
TEST_F(RestoreOperationsTest, TheEarlierRunsOwnPrintersAreNotRefused) {
    SavePrinters();  // "Office" and "Saved" in RST_PRN.dat
    ASSERT_EQ(MachineTool({"driver", "add", "Ordal LP 200", "--env", "Windows x64"}).exitCode, 0);
    driverSet.oldModels[u"Ordal LP 100"] = u"Ordal LP 200";
    const std::u16string lp100 = u"Ordal LP 100";
    struct Case {
        const char* what;
        std::vector<std::string> printer;  // `machine printer add` of the printer named "Mine"
        std::vector<std::u16string> names;  // its names in use, as the printer utility lists them
        std::u16string section;
        DWORD result;
        std::vector<std::u16string> restored;  // name:Proc:CompleteAdd
        bool printerLeft;
    } cases[] = {
        {"made and finished", {"--driver", "Ordal LP 100", "--port", "LPT1:"}, {u"mine"},
         Section(u"Mine", lp100, u"LPT1:", 0, 1, 0, 1), 0, {u"Mine:1:1"}, true},
        {"made, not finished", {"--driver", "Ordal LP 100", "--port", "LPT1:"}, {u"mine"},
         Section(u"Mine", lp100, u"LPT1:", 0, 1), 0, {u"Mine:1:0"}, false},
        {"shared", {"--driver", "Ordal LP 100", "--port", "LPT1:", "--share", "SHARED"}, {u"SHARED", u"mine"},
         Section(u"Mine", lp100, u"LPT1:", 0, 1, 0, 1, u"SHARED"), 0, {u"Mine:1:1"}, true},
        {"a share of its name besides", {"--driver", "Ordal LP 100", "--port", "LPT1:"}, {u"MINE", u"mine"},
         Section(u"Mine", lp100, u"LPT1:", 0, 1, 0, 1), 0x80010053u, {}, true},
        {"another driver", {"--driver", "Ordal LP 200", "--port", "LPT1:"}, {u"mine"},
         Section(u"Mine", lp100, u"LPT1:", 0, 1, 0, 1), 0x80010053u, {}, true},
        {"another port", {"--driver", "Ordal LP 100", "--port", "FILE:"}, {u"mine"},
         Section(u"Mine", lp100, u"LPT1:", 0, 1), 0x80010053u, {}, true},
        {"none", {}, {}, Section(u"Mine", lp100, u"LPT1:", 0, 1, 0, 1), 0, {u"Mine:1:0"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MachineTool({"printer", "delete", "Mine"});
        if (!c.printer.empty()) {
            std::vector<std::string> add{"printer", "add", "Mine"};
            add.insert(add.end(), c.printer.begin(), c.printer.end());
            ASSERT_EQ(MachineTool(add).exitCode, 0);
        }
        services.namesInUse = c.names;
        services.namesInUse.push_back(u"Office");
        list.ClearList(0);
        list.ClearList(1);
        WriteList(c.section, 1, 40);
        restore.InitRestoreFilePaths();
        EXPECT_EQ(restore.LoadInstallInfo(), c.result);
        std::vector<std::u16string> restored;
        for (INT i = 0; i < list.GetInstallCount(); ++i) {
            const PrinterListRecord* r = list.GetInstallRecord(i);
            restored.push_back(host::FormatW(u"%s:%d:%d", r->PrinterName, r->Proc, r->CompleteAdd));
        }
        EXPECT_EQ(restored, c.restored);
        // The loading changes no printer; the install step removes the unfinished one.
        EXPECT_EQ(MachineTool({"printers"}).out.find("Mine\t") != std::string::npos, !c.printer.empty());
        restore.RemoveUnfinishedPrinters();
        EXPECT_EQ(MachineTool({"printers"}).out.find("Mine\t") != std::string::npos, c.printerLeft);
    }

    // A printer the run replaces is made again with the driver that replaces
    // its old one; the one a replaced record keeps has its own driver, and stays.
    MachineTool({"printer", "delete", "Office"});
    ASSERT_EQ(MachineTool({"printer", "add", "Office", "--driver", "Ordal LP 200", "--port", "LPT1:"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"printer", "add", "Saved", "--driver", "Ordal LP 100", "--port", "LPT1:"}).exitCode, 0);
    services.namesInUse = {u"Office", u"Saved"};
    list.ClearList(0);
    list.ClearList(1);
    WriteList(Section(u"Office", lp100, u"LPT1:", 1, 3, 1) + Section(u"Saved", lp100, u"LPT1:", 6, 3, 1), 2, 30);
    restore.InitRestoreFilePaths();
    EXPECT_EQ(restore.LoadInstallInfo(), 0u);
    EXPECT_EQ(Restored(), (std::vector<std::u16string>{u"1:Office:Ordal LP 100:3", u"6:Saved:Ordal LP 100:3"}));
    restore.RemoveUnfinishedPrinters();
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(printers.find("Office\t"), std::string::npos) << printers;  // begun, not finished: made again
    EXPECT_NE(printers.find("Saved\t"), std::string::npos) << printers;
}

class VersionSystem : public CSystemInfoEx {
public:
    DWORD IsWinNT() override { return 1; }
    DWORD IsWin9x() override { return 0; }
    INT GetVersionNt() override { return nt; }
    DWORD GetServicePackMajor() override { return sp; }
    INT nt = 601;
    DWORD sp = 0;
};

TEST_F(RestoreOperationsTest, SavedSettingsFollowTheSystemAndTheDriverVersions) {
    SavedPrinter p;
    p.name = u"Office";
    p.devMode = MakeDevMode(0x0312, 0, 0);  // 03.18
    services.printers[p.name] = p;
    AddRecord(3, u"Office");
    ASSERT_EQ(restore.ResetPrinterDataFile(), 0u);
    ASSERT_EQ(restore.WritePrinterDataFile(u"Office", 0), 0u);
    ASSERT_EQ(restore.ReadPrinterDataFile(), 0u);

    VersionSystem version;
    AppServices app = CurrentAppServices();
    app.systemInfo = &version;
    ScopedAppServices scoped(app);
    struct Case {
        INT nt;
        DWORD sp;
        const char16_t* driverSet;
        const char16_t* updateDiff;
        INT result, flag;
    } cases[] = {
        {501, 1, u"03.20", u"", 0, 1},    {501, 2, u"03.20", u"", 1, 0},    {502, 0, u"03.20", u"", 0, 1},
        {502, 1, u"03.20", u"", 1, 0},    {600, 0, u"03.20", u"", 1, 0},    {601, 1, u"03.20", u"off", 0, 0},
        {601, 1, u"03.20", u"ON", 1, 0},  {500, 4, u"03.20", u"", 0, 1},    {601, 1, u"03.18", u"", 1, 1},
        {501, 0, u"03.18", u"OFF", 1, 1}, {601, 1, u"03.10", u"", 0, 1},    {501, 3, u"03.10", u"", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(host::FormatW(u"%d sp%d %s %s", c.nt, c.sp, c.driverSet, c.updateDiff)));
        version.nt = c.nt;
        version.sp = c.sp;
        driverSet.version = c.driverSet;
        store.SetProperty(u"UPDATEDIFFVERPRNINFO", c.updateDiff);
        INT flag = -1;
        EXPECT_EQ(restore.CheckUpdateDiffVersionPrinterInfo(u"Office", u"Ordal LP 100", &flag), c.result);
        EXPECT_EQ(flag, c.flag);
    }
    EXPECT_EQ(restore.CompareSavedDriverVersion(nullptr, u"M"), -99);
    EXPECT_EQ(restore.CompareSavedDriverVersion(u"Other", u"M"), -1);
}

TEST_F(RestoreOperationsTest, ASavedPrinterIsHandedToTheLibraryAsSaved) {
    SavedPrinter p;
    p.name = u"Office";
    p.devMode = MakeDevMode(0x0312, 0, 0);
    p.values = {{u"", u"Tray", 4, {2, 0, 0, 0}}, {u"Sub", u"Mode", 1, {'a', 0}}};
    p.nt = true;
    p.ntValue = 3;
    services.printers[p.name] = p;
    AddRecord(3, u"Office");
    ASSERT_EQ(restore.ResetPrinterDataFile(), 0u);
    ASSERT_EQ(restore.WritePrinterDataFile(u"Office", 1), 0u);
    ASSERT_EQ(restore.ReadPrinterDataFile(), 0u);

    EXPECT_EQ(restore.RestoreSavedPrinter(nullptr, 0, nullptr, 0), 0x80010001u);
    EXPECT_EQ(restore.RestoreSavedPrinter(u"Other", 0, nullptr, 0), 0x8001001Au);
    EXPECT_EQ(restore.RestoreSavedPrinter(u"Office", 1, u"USB001", 1), 0u);
    EXPECT_EQ(services.applied, std::vector<DWORD>{0});
    const auto& made = services.made;
    EXPECT_EQ(made.port, u"USB001");
    EXPECT_TRUE(made.devMode);
    EXPECT_TRUE(made.attributes & PRINTER_ATTRIBUTE_DEFAULT);
    EXPECT_EQ(made.keys, (std::vector<std::u16string>{u"(null)", u"Sub"}));
    EXPECT_TRUE(made.nt);
    EXPECT_EQ(made.ntValue, 3u);
    EXPECT_EQ(made.applyValue, 1u);

    services.createStatus = 0x80070005u;
    EXPECT_EQ(restore.RestoreSavedPrinter(u"Office", 0, u"", 0), 0x80070005u);
    EXPECT_EQ(services.applied, (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(services.made.port, u"LPT1:");
}

TEST_F(RestoreOperationsTest, RestoreDataAreDeletedOnlyWhenFinishedOrForced) {
    const auto color = M().Linux("C:\\Program Files\\Ordal\\InstRestore\\color");
    struct Case {
        INT status;
        INT force;
        bool deleted;
    } cases[] = {{0, 0, true}, {1000, 0, true}, {35, 0, true}, {40, 0, false}, {10, 0, false}, {40, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        restore.InitRestoreFilePaths();  // makes the colour folder again
        WriteFile(color / "profile.icm", "icm");
        WriteList(u"", 0, c.status);
        WriteFile(PrnFile(), "");
        EXPECT_EQ(restore.DeleteRestoreData(c.force), 0u);
        EXPECT_EQ(!std::filesystem::exists(ListFile()), c.deleted);
        EXPECT_EQ(!std::filesystem::exists(PrnFile()), c.deleted);
        EXPECT_EQ(!std::filesystem::exists(color), c.deleted);
    }
    // A colour folder property that names another folder is never removed.
    const auto other = M().Linux("C:\\Data");
    WriteFile(other / "keep.txt", "keep");
    store.SetProperty(u"RESTORE_COLOR_FOLDER", u"C:\\Data\\");
    WriteList(u"", 0, 1000);
    EXPECT_EQ(restore.DeleteRestoreData(0), 0u);
    EXPECT_FALSE(std::filesystem::exists(ListFile()));
    EXPECT_TRUE(std::filesystem::exists(other / "keep.txt"));
}

// What the finish is to start again (the companion state of the shared
// printer list's header) goes with the restore data at each step reached,
// and a resumed run gets back what the earlier run recorded, beside what its
// own start-up stopped. Restore data of an earlier build, without the keys,
// change nothing.
TEST_F(RestoreOperationsTest, TheCompanionStateGoesWithTheRestoreData) {
    auto header = [&](SIZE_T offset) { return listheader::ReadNumber(list.GetView(), list.GetViewSize(), offset); };
    auto setHeader = [&](SIZE_T offset, INT value) {
        listheader::WriteNumber(list.GetView(), list.GetViewSize(), offset, value);
    };
    auto saved = [&](const char16_t* key) {
        INT value = -1;
        ini.GetCompanionState(key, &value);
        return value;
    };
    for (const auto& field : listheader::kCompanionFields) setHeader(field.offset, 0);
    // The start-up stopped the agent; a setup of the driver-information service then ran.
    setHeader(listheader::kFennixAgent, 1);
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);
    EXPECT_EQ(saved(u"FennixAgent"), 1);
    setHeader(listheader::kKeloService, 1);
    ASSERT_EQ(restore.SetInstallStatus(50), 0u);
    EXPECT_EQ(saved(u"KeloService"), 1);
    // The device-information tool started the service: the finish is not to start it.
    setHeader(listheader::kKeloService, 0);
    ASSERT_EQ(restore.SetInstallStatus(80), 0u);
    EXPECT_EQ(saved(u"KeloService"), 0);
    EXPECT_EQ(ini.CheckSeal(), 0u);

    // The resumed run's start-up found the agent stopped and closed the manager's window itself.
    for (const auto& field : listheader::kCompanionFields) setHeader(field.offset, 0);
    setHeader(listheader::kFennixManager, 1);
    restore.InitRestoreFilePaths();
    ASSERT_EQ(restore.LoadInstallInfo(), 0u);
    EXPECT_EQ(header(listheader::kFennixAgent), 1);
    EXPECT_EQ(header(listheader::kFennixManager), 1);
    EXPECT_EQ(header(listheader::kKeloService), 0);

    // Data without the keys leave the header as this run's start-up made it.
    WriteList(u"", 0, 50);
    for (const auto& field : listheader::kCompanionFields)
        setHeader(field.offset, field.offset == listheader::kPyleService ? 1 : 0);
    restore.InitRestoreFilePaths();
    ASSERT_EQ(restore.LoadInstallInfo(), 0u);
    for (const auto& field : listheader::kCompanionFields)
        EXPECT_EQ(header(field.offset), field.offset == listheader::kPyleService ? 1 : 0) << host::U8(field.key);
}

// The restore data give back what they name unless the record of stops
// held it as the run began (the record gives that back); data written
// before the computer's last start name what the restart gave back: they
// give back nothing, and forget what they named.
TEST_F(RestoreOperationsTest, TheCompanionStateIsTheRestoreDatasOnlyInTheirStartOfTheComputer) {
    auto header = [&](SIZE_T offset) { return listheader::ReadNumber(list.GetView(), list.GetViewSize(), offset); };
    auto clearHeader = [&] {
        for (const auto& field : listheader::kCompanionFields)
            listheader::WriteNumber(list.GetView(), list.GetViewSize(), field.offset, 0);
    };
    auto saved = [&](const char16_t* key) {
        INT value = -1;
        ini.GetCompanionState(key, &value);
        return value;
    };
    clearHeader();
    listheader::WriteNumber(list.GetView(), list.GetViewSize(), listheader::kFennixAgent, 1);
    listheader::WriteNumber(list.GetView(), list.GetViewSize(), listheader::kPyleService, 1);
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);
    ASSERT_EQ(restore.SetInstallStatus(30), 0u);

    clearHeader();
    restore.SetHeldByRecord({u"ordal pyle service"});
    restore.InitRestoreFilePaths();
    ASSERT_EQ(restore.LoadInstallInfo(), 0u);
    EXPECT_EQ(header(listheader::kFennixAgent), 1);
    EXPECT_EQ(header(listheader::kPyleService), 0);  // the record's to give back
    restore.SetHeldByRecord({});

    ASSERT_EQ(MachineVerb({"reboot"}).exitCode, 0);
    clearHeader();
    restore.InitRestoreFilePaths();
    ASSERT_EQ(restore.LoadInstallInfo(), 0u);
    for (const auto& field : listheader::kCompanionFields) {
        EXPECT_EQ(header(field.offset), 0) << host::U8(field.key);
        EXPECT_EQ(saved(field.key), 0) << host::U8(field.key);
    }
    EXPECT_EQ(ini.CheckSeal(), 0u);
}

TEST_F(RestoreOperationsTest, SectionNamesAndPrinters) {
    WCHAR out[520] = u"x";
    EXPECT_EQ(restore.MakeSectionName(u"", nullptr, out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(restore.MakeSectionName(u"", u"X Driver", out), 1);
    EXPECT_EQ(std::u16string(out), u",<X Driver>,");
    EXPECT_EQ(restore.IsDriverSectionName(out), 1);
    EXPECT_EQ(restore.IsDriverSectionName(u",<A>,B"), 0);
    EXPECT_EQ(restore.GetPrinterPortName(u"Office", out), 1);
    EXPECT_EQ(std::u16string(out), u"LPT1:");
    EXPECT_EQ(restore.GetPrinterPortName(u"Missing", out), 0);
    CPrinterRestore::PrinterDriverMap printers;
    EXPECT_EQ(restore.EnumInstalledPrinters(printers), 1);
    EXPECT_EQ(printers[u"Office"], u"Ordal LP 100");
    services.installedEnvironments = 8;
    EXPECT_EQ(restore.GetDriverEnvironmentState(u"Ordal LP 100", 0), 64);
    EXPECT_EQ(restore.GetDriverEnvironmentState(u"Ordal LP 100", 8), 0);
}

}  // namespace restore_operations_test
