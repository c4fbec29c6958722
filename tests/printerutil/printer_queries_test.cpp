// The printer install record, and the questions put to the spooler about the
// printers that exist (local printers, a connection to another computer,
// refused opens and writes), and the shared list's printers the common
// installer library reports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/ini_settings.h"
#include "host/base/utf.h"
#include "host/spooler/winspool.h"
#include "records/printer_object_list.h"
#include "spooler/inscmn_table.h"
#include "spooler/printer_records.h"
#include "tests/printerutil/printer_util_fixture.h"
#include "tests/support/temp_machine.h"

namespace printer_queries_test {

using namespace putest;

// Work folder stored in TEMPPATH; with no driver folders the port-monitor update starts from here.
constexpr const char16_t* kTemp = u"C:\\Program Files\\Ordal\\InstTemp\\";
// Envini.INI path given to the item as its INI file and read into the fixture's Envini data.
constexpr const char16_t* kEnvini = u"C:\\Program Files\\Ordal\\InstTemp\\Envini.INI";

// ---- the record ----------------------------------------------------------------------------

class InstallRecordTest : public PrinterUtilTest {
protected:
    // The common section supplies printer name, data type, processor, priority and both timeouts.
    // The model's section supplies port LPT2: and a retry timeout of 90 that overrides the common
    // 45.
    void SetUp() override {
        PrinterUtilTest::SetUp();
        Set(u"TEMPPATH", kTemp);
        // With 1 the port-monitor file update succeeds; FailuresAnswerZero sets 0 to make it fail.
        Site().stopSpoolerAnswer = 1;  // the port-monitor file update succeeds
        Site().envIniData = &envIni_;
        WriteEnvini("[CommonIniData_X64_2003VISTA]\r\nPrinter Name=Common Printer\r\nData Type=RAW\r\n"
                    "PrintProcessor=winprint\r\nPriority=1\r\nTransmissionRetryTimeout=45\r\n"
                    "DeviceNotSelectedTimeout=15\r\n\r\n"
                    "[Ordal A_x64_2003VISTA]\r\nPort Name=LPT2:\r\nTransmissionRetryTimeout=90\r\n");

        CopyText(item_.iniPath, kEnvini);
        CopyText(item_.driverName, u"Ordal A");
        CopyText(item_.printerName, u"Mine");
        CopyText(item_.portName, u"LPT1:");
        CopyText(item_.shareName, u"MyShare");
        item_.isDefault = 1;
        item_.environmentIndex = 5;
        // A distinct byte pattern (i * 7, wrapping as BYTE) so the copy into the record can be
        // compared byte for byte.
        for (size_t i = 0; i < sizeof item_.deviceSettings; ++i) item_.deviceSettings[i] = static_cast<BYTE>(i * 7);

        model_.pName = const_cast<LPWSTR>(u"Ordal A");
        model_.pDriverPath = const_cast<LPWSTR>(u"C:\\Medium\\X64\\ORDA.DLL");
        model_.pDataFile = const_cast<LPWSTR>(u"C:\\Medium\\X64\\ORDA.GPD");
        model_.pConfigFile = const_cast<LPWSTR>(u"C:\\Medium\\X64\\ORDAUI.DLL");
        model_.pHelpFile = const_cast<LPWSTR>(u"C:\\Medium\\X64\\ORDA.HLP");
        model_.pDependentFiles = dependents_.data();
        model_.pMonitorName = const_cast<LPWSTR>(u"Ordal Monitor");
        model_.pMonitorFile = const_cast<LPWSTR>(u"ORDLM.DLL");
        model_.pszHardwareID = const_cast<LPWSTR>(u"ORDAL_A");
    }
    void WriteEnvini(const std::string& text) {
        testsupport::WriteFile(M().Linux(host::U8(kEnvini)), text);
        envIni_.ReadCommonIniDataFrom(kEnvini, u"CommonIniData_X64_2003VISTA");
    }
    // Zeroes the whole field, then copies at most N - 1 characters, so the field always ends in a
    // terminator.
    template <size_t N>
    static void CopyText(WCHAR (&field)[N], const std::u16string& text) {
        std::memset(field, 0, sizeof field);
        text.copy(field, N - 1);
    }
    // forRunning 1 builds for the running environment, 0 for an additional one. A result of 1 is
    // success, 0 failure.
    INT Build(INT forRunning) { return util_.BuildPrinterInstallRecord(&item_, &record_, &model_, forRunning); }

    CEnvIniDataEx envIni_;
    // The length 20 is needed because the literal holds embedded terminators: three names, each
    // ended by 0, then an empty name.
    std::u16string dependents_ = std::u16string(u"A.DLL\0B.DLL\0C.INI\0\0", 20);
    PrinterSetupItem item_ = {};
    PrinterInstallRecord record_ = {};
    InsCmnDriverRecord model_ = {};
    CPrinterUtilEx util_;
};

// "Common Printer" replaces the item's "Mine", and the section's "LPT2:" replaces "LPT1:".
// Timeouts are stored in milliseconds: 90 seconds gives 90000.
TEST_F(InstallRecordTest, RunningEnvironmentTakesSectionThenDefaultsThenTheItem) {
    ASSERT_EQ(Build(1), 1);
    EXPECT_EQ(Text(item_.sectionName), u"Ordal A_x64_2003VISTA");
    EXPECT_EQ(Text(record_.printerName), u"Common Printer");  // [CommonIniData...]
    EXPECT_EQ(Text(record_.portName), u"LPT2:");              // the model's section
    EXPECT_EQ(Text(record_.driverName), u"Ordal A");          // the item's own
    EXPECT_EQ(Text(record_.shareName), u"MyShare");
    EXPECT_EQ(Text(record_.environment), u"Windows x64");
    EXPECT_EQ(record_.environmentIndex, 5);
    EXPECT_EQ(Text(record_.dataType), u"RAW");
    EXPECT_EQ(Text(record_.printProcessor), u"winprint");
    EXPECT_EQ(record_.priority, 1);
    EXPECT_EQ(record_.transmissionRetryTimeout, 90000);   // 90 seconds in the section
    EXPECT_EQ(record_.deviceNotSelectedTimeout, 15000);   // 15 from the defaults
    EXPECT_EQ(record_.isDefault, 1);
    EXPECT_EQ(Text(record_.monitorName), u"Ordal Monitor");
    EXPECT_EQ(Text(record_.portMonitorFiles), u"ORDLM.DLL");
    EXPECT_EQ(Get(u"USEMONITORFILE"), u"ORDLM.DLL/");
    EXPECT_EQ(Text(record_.driverPath), u"C:\\Medium\\X64\\ORDA.DLL");
    EXPECT_EQ(Text(record_.helpFile), u"C:\\Medium\\X64\\ORDA.HLP");
    EXPECT_EQ(Text(record_.hardwareId), u"ORDAL_A");
    // Three names, each with its terminator, then the empty name.
    EXPECT_EQ(std::u16string(record_.dependentFiles, 20), dependents_);
    EXPECT_EQ(record_.dependentFiles[20], 0);
    // The item keeps only the file names of the model's paths, without folders.
    EXPECT_EQ(Text(item_.driverFile), u"ORDA.DLL");
    EXPECT_EQ(Text(item_.dataFile), u"ORDA.GPD");
    EXPECT_EQ(Text(item_.configFile), u"ORDAUI.DLL");
    EXPECT_EQ(std::memcmp(record_.deviceSettings, item_.deviceSettings, sizeof record_.deviceSettings), 0);
    // Without driver folders the port-monitor update starts from the work folder.
    EXPECT_EQ(Site().stopSpoolerFolders, std::vector<std::u16string>{kTemp});
}

// An additional environment gets files, hardware id and device settings, but no names, and
// USEMONITORFILE is not touched.
TEST_F(InstallRecordTest, AdditionalEnvironmentHasFilesButNoNames) {
    Set(u"USEMONITORFILE", u"kept");
    ASSERT_EQ(Build(0), 1);
    for (const WCHAR* empty : {record_.printerName, record_.portName, record_.driverName, record_.shareName,
                               record_.printProcessor, record_.dataType, record_.monitorName,
                               record_.portMonitorFiles}) {
        EXPECT_EQ(Text(empty), u"");
    }
    EXPECT_EQ(record_.transmissionRetryTimeout, 0);
    EXPECT_EQ(Text(record_.environment), u"Windows x64");
    EXPECT_EQ(Text(record_.configFile), u"C:\\Medium\\X64\\ORDAUI.DLL");
    EXPECT_EQ(Text(record_.hardwareId), u"ORDAL_A");
    EXPECT_EQ(std::memcmp(record_.deviceSettings, item_.deviceSettings, sizeof record_.deviceSettings), 0);
    EXPECT_EQ(Get(u"USEMONITORFILE"), u"kept");
    EXPECT_TRUE(Site().stopSpoolerFolders.empty());
}

TEST_F(InstallRecordTest, EnvironmentIndexAndName) {
    struct Case {
        INT item, stored;
        const char16_t* environment;
    } cases[] = {{0, 1024, u"Windows 4.0"},    {1024, 1024, u"Windows 4.0"}, {1, 3, u"Windows x64"},
                 {2, 2, u"Windows NT x86"}, {3, 3, u"Windows NT x86"},  {4, 4, u"Windows IA64"},
                 {5, 5, u"Windows x64"}};
    // The item's index goes in, and the stored index and environment name come out. 0 and 1024
    // both store 1024 with "Windows 4.0".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        item_.environmentIndex = c.item;
        ASSERT_EQ(Build(0), 1);
        EXPECT_EQ(record_.environmentIndex, c.stored);
        EXPECT_EQ(Text(record_.environment), c.environment);
    }
}

// With USEPRINTUI "1" the running environment gets no driver files, monitor or hardware id, but
// still gets the common printer name, and no port-monitor update runs.
TEST_F(InstallRecordTest, PrintUiLeavesTheDriverFilesToItForTheRunningEnvironment) {
    Set(u"USEPRINTUI", u"1");
    ASSERT_EQ(Build(1), 1);
    EXPECT_EQ(Text(record_.driverPath), u"");
    EXPECT_EQ(Text(record_.monitorName), u"");
    EXPECT_EQ(Text(record_.hardwareId), u"");
    EXPECT_EQ(Text(record_.printerName), u"Common Printer");
    EXPECT_TRUE(Site().stopSpoolerFolders.empty());
}

TEST_F(InstallRecordTest, FailuresAnswerZero) {
    {
        SCOPED_TRACE("no driver name in the model record");
        model_.pName = nullptr;
        EXPECT_EQ(Build(1), 0);
        model_.pName = const_cast<LPWSTR>(u"Ordal A");
    }
    {
        SCOPED_TRACE("the port-monitor file update fails");
        Site().stopSpoolerAnswer = 0;
        EXPECT_EQ(Build(1), 0);
        Site().stopSpoolerAnswer = 1;
    }
    {
        SCOPED_TRACE("a dependent-file list the record cannot hold");
        std::u16string many;
        // Roughly 6,690 characters of names plus the final empty name, more than the record's
        // dependent-file field holds; the build answers 0 and logs "do not fit".
        for (int i = 0; i < 400; ++i) many += host::U16("DEPENDENT" + std::to_string(i) + ".DLL") + u'\0';
        many += u'\0';
        model_.pDependentFiles = many.data();
        EXPECT_EQ(Build(0), 0);
        ASSERT_FALSE(Site().log.empty());
        EXPECT_NE(Site().log.back().find(u"do not fit"), std::u16string::npos);
        model_.pDependentFiles = dependents_.data();
    }
    {
        SCOPED_TRACE("no INI file");
        // An INI path with no file behind it makes even the additional-environment build fail.
        CopyText(item_.iniPath, u"C:\\Missing\\Envini.INI");
        EXPECT_EQ(Build(0), 0);
    }
}

// The sample Envini supplies no printer name or port here, so the item's "Mine" and "LPT1:" stay.
TEST_F(InstallRecordTest, SampleMediumEnviniGivesTheMainRoadsPrinter) {
    std::filesystem::copy_file(testsupport::SourceDir() / "samples/medium/MISC/Envini.INI",
                               M().Linux(host::U8(kEnvini)), std::filesystem::copy_options::overwrite_existing);
    envIni_.ReadCommonIniDataFrom(kEnvini, u"CommonIniData_X64_2003VISTA");
    CopyText(item_.driverName, u"Ordal LP 1200 PCL6");
    model_.pName = item_.driverName;
    ASSERT_EQ(Build(1), 1);
    EXPECT_EQ(Text(record_.printerName), u"Mine");
    EXPECT_EQ(Text(record_.portName), u"LPT1:");
    EXPECT_EQ(Text(record_.driverName), u"Ordal LP 1200 PCL6");
    EXPECT_EQ(Text(record_.dataType), u"RAW");
    EXPECT_EQ(Text(record_.printProcessor), u"winprint");
    EXPECT_EQ(record_.transmissionRetryTimeout, 90000);
    EXPECT_EQ(record_.deviceNotSelectedTimeout, 15000);
}

// ---- the printers that exist -----------------------------------------------------------

// A printer utility whose driver set is every driver but "Other Driver".
class DriverSetUtil : public CPrinterUtilEx {
public:
    // Only this driver name counts as outside the set, so "Not Ours" is skipped by the driver-set
    // checks.
    INT IsModelOutsideDriverSet(LPCWSTR model) override { return std::u16string(model) == u"Other Driver" ? 1 : 0; }
};

// The machine holds "Ordal One" and "Not Ours" as local printers and one connection to
// "\\PRNSRV\Laser1", made by creating the server and its printer share first.
class PrinterQueriesTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        AddLocalPrinter(M(), u"Ordal One");
        AddLocalPrinter(M(), u"Not Ours", u"Other Driver");
        for (auto args : std::vector<std::vector<std::string>>{{"net", "server", "add", "PRNSRV"},
                                                               {"net", "share", "add", "PRNSRV", "Laser1", "--printer"}}) {
            ASSERT_EQ(testsupport::MachineTool(args).exitCode, 0);
        }
        ASSERT_TRUE(AddPrinterConnectionW(const_cast<LPWSTR>(u"\\\\PRNSRV\\Laser1")));
    }
    // Tells the machine's spooler to fail calls of one kind for one printer with the given error
    // value, until "spooler clear".
    void Inject(const std::string& kind, const std::string& printer, const std::string& value) {
        ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", kind, printer, value}).exitCode, 0);
    }
    // Level 5 is asked for twice: first for the size needed, then into a buffer of that size. "?"
    // means the printer could not be opened.
    std::u16string PortOf(const char16_t* printer) {
        HANDLE handle = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(printer), &handle, nullptr)) return u"?";
        DWORD needed = 0;
        GetPrinterW(handle, 5, nullptr, 0, &needed);
        std::vector<BYTE> block(needed);
        GetPrinterW(handle, 5, block.data(), needed, &needed);
        ClosePrinter(handle);
        return reinterpret_cast<PRINTER_INFO_5W*>(block.data())->pPortName;
    }

    DriverSetUtil util_;
};

// The finders answer 0 for found and 1 for not found, without regard to case. FindPrinterByName
// looks at local printers only, while the count of 3 includes the connection.
TEST_F(PrinterQueriesTest, NamesWithoutCaseAndConnectionsByServerAndShare) {
    EXPECT_EQ(util_.FindPrinterByName(u"ORDAL ONE"), 0);
    EXPECT_EQ(util_.FindPrinterByName(u"\\\\PRNSRV\\Laser1"), 1);  // local printers only
    EXPECT_EQ(util_.FindPrinterByName(u"Ordal"), 1);
    EXPECT_EQ(util_.CountInstalledPrinters(), 3);
    EXPECT_EQ(util_.FindNetworkPrinterConnection(u"\\\\prnsrv\\LASER1"), 0);
    EXPECT_EQ(util_.FindNetworkPrinterConnection(u"Ordal One"), 1);
    EXPECT_EQ(util_.FindNetworkPrinterConnection(u"\\\\PRNSRV\\Laser2"), 1);

    struct Case {
        const char16_t* support;
        const char16_t* printer;
        BOOL expected;
    } cases[] = {{u"Yes", u"\\\\prnsrv\\laser1", TRUE}, {u"yes", u"\\\\PRNSRV\\Laser1", TRUE},
                 {u"Yes", u"Ordal One", FALSE},         {u"No", u"\\\\PRNSRV\\Laser1", FALSE},
                 {u"Yes", u"Missing", FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(host::U8(std::u16string(c.support) + u" " + c.printer));
        Set(u"NETWORKSUPPORT", c.support);
        // TRUE only when NETWORKSUPPORT is "yes" in any case and the name is an existing
        // connection.
        EXPECT_EQ(util_.CheckNetworkPrinters(c.printer), c.expected);
    }
}

// An open refused for a printer of the driver set fails the check with 0x80010035, leaves 0x35 =
// 53 in g_LastInstallError and shows 153 with its name. RETCODE is "1" after every call here.
TEST_F(PrinterQueriesTest, InaccessiblePrintersOfTheDriverSet) {
    struct Case {
        const char* printer;
        const char16_t* support;
        DWORD expected;
    } cases[] = {
        {"Ordal One", u"No", 0x80010035u},  {"Ordal One", u"Yes", 0x80010035u},
        {"\\\\PRNSRV\\Laser1", u"Yes", 0},  // a connection network support accepts
        {"\\\\PRNSRV\\Laser1", u"No", 0},   // connections are not looked at
        {"Not Ours", u"No", 0},             // outside the driver set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + host::U8(c.support));
        Site().messages.clear();
        g_LastInstallError = 0;
        Set(u"NETWORKSUPPORT", c.support);
        Inject("open", c.printer, "5");
        EXPECT_EQ(util_.CheckNetworkSupport(), c.expected);
        EXPECT_EQ(Get(u"RETCODE"), u"1");
        if (c.expected != 0) {
            EXPECT_EQ(g_LastInstallError, 53u);
            ASSERT_EQ(Site().messages.size(), 1u);
            EXPECT_EQ(Site().messages[0].id, 153u);
            EXPECT_EQ(Site().messages[0].args, std::vector<std::u16string>{host::U16(c.printer)});
        } else {
            EXPECT_TRUE(Site().messages.empty());
        }
        // Removes the injected failure so the next case, and the final call, see no refused open.
        ASSERT_EQ(testsupport::MachineTool({"spooler", "clear"}).exitCode, 0);
    }
    EXPECT_EQ(util_.CheckNetworkSupport(), 0u);  // nothing refused
}

TEST_F(PrinterQueriesTest, LongNamesInMessage153AreCut) {
    // 49 characters are shown whole; 50 and more are cut to 49 followed by "...".
    for (size_t length : {49u, 50u, 60u}) {
        SCOPED_TRACE(length);
        const std::u16string name(length, u'P');
        AddLocalPrinter(M(), name.c_str());
        Inject("open", host::U8(name), "5");
        Site().messages.clear();
        EXPECT_EQ(util_.CheckNetworkSupport(), 0x80010035u);
        ASSERT_EQ(Site().messages.size(), 1u);
        EXPECT_EQ(Site().messages[0].args[0], length < 50 ? name : name.substr(0, 49) + u"...");
        ASSERT_EQ(testsupport::MachineTool({"spooler", "clear"}).exitCode, 0);
    }
}

TEST_F(PrinterQueriesTest, SetPrinterPortAnswersFalseOnEveryFailedWrite) {
    EXPECT_TRUE(util_.SetPrinterPort(u"Ordal One", u"LPT1:,LPT2:"));
    EXPECT_EQ(PortOf(u"Ordal One"), u"LPT1:,LPT2:");
    for (const char* error : {"1796", "5"}) {
        SCOPED_TRACE(error);
        // --count 1 makes only the next SetPrinterPort write fail, and the port read back must
        // stay unchanged.
        ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", "set", "Ordal One", error, "--count", "1"}).exitCode, 0);
        EXPECT_FALSE(util_.SetPrinterPort(u"Ordal One", u"LPT2:"));
        EXPECT_EQ(PortOf(u"Ordal One"), u"LPT1:,LPT2:");
    }
    EXPECT_FALSE(util_.SetPrinterPort(u"Missing", u"LPT2:"));
    EXPECT_FALSE(util_.SetPrinterPort(nullptr, u"LPT2:"));
    EXPECT_FALSE(util_.SetPrinterPort(u"Ordal One", nullptr));
}

// ---- the shared printer list ---------------------------------------------------------------

// The library reports the printers it is told of; its blocks are counted.
class ReportingLibrary : public CInsCmnLibEx {
public:
    // reported holds the names the library answers 1 for, asked every name it is called with, and
    // freed counts frees of the block handed out.
    std::set<std::u16string> reported;
    std::vector<std::u16string> asked;
    int freed = 0;
    DWORD CallFunction16(LPCWSTR name, void** block) override {
        asked.push_back(name);
        *block = &freed;
        return reported.count(name) ? 1 : 0;
    }
    DWORD FreeBuffer(void* block) override {
        if (block == &freed) ++freed;
        return 0;
    }
};

class PrinterListQueriesTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        Site().insCmnLib = &library_;
    }
    // The site's library pointer is cleared before the base teardown so it holds no pointer to
    // library_ once the fixture is gone.
    void TearDown() override {
        Site().insCmnLib = nullptr;
        PrinterUtilTest::TearDown();
    }
    // Kind 0 records go to the install list, other kinds to the existing list. netShare is the
    // ninth argument, and Proc is set on the record afterwards.
    PrinterListRecord* Add(INT kind, const char16_t* driver, const char16_t* printer, INT proc, INT netShare = 0) {
        EXPECT_EQ(list_.AddPrinterObject(kind, driver, printer, u"LPT1:", 3, u"", nullptr, 0, netShare, nullptr, 0, 0, 0),
                  1);
        PrinterListRecord* record =
            kind == 0 ? list_.GetInstallRecord(list_.GetInstallCount() - 1) : list_.GetExistingRecord(list_.GetExistingCount() - 1);
        record->Proc = proc;
        return record;
    }

    CPrinterObjectListEx list_;
    ReportingLibrary library_;
    CPrinterUtilEx util_;
};

TEST_F(PrinterListQueriesTest, SharedPrintersOfTheSecondList) {
    Add(0, u"Ordal Install", u"I", 1, 1);
    Add(2, u"Ordal Shared", u"A", 0, 1);
    Add(2, u"Ordal Local", u"B", 0, 0);
    Add(3, u"Ordal Shared 2", u"C", 0, 1);
    CStringArray names;
    names.Add(CString(u"stale"));
    // Only existing records (kinds 2 and 3) with netShare 1 count; the install record is skipped,
    // and the stale entry is removed first.
    EXPECT_EQ(util_.ApplyPrinterObjects(names), 2);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names.GetAt(0).Str(), u"Ordal Shared");
    EXPECT_EQ(names.GetAt(1).Str(), u"Ordal Shared 2");
}

TEST_F(PrinterListQueriesTest, MatchPrinterObjectAsksUntilYes) {
    PrinterListRecord* a = Add(0, u"D", u"First", 3);
    PrinterListRecord* b = Add(0, u"D", u"Second", 3);
    PrinterListRecord* quiet = Add(0, u"D", u"Quiet", 3);
    // Proc 1 keeps this record from being asked about even though the library reports it; the
    // unnamed record is never asked about either.
    PrinterListRecord* other = Add(0, u"D", u"NotProc3", 1);
    PrinterListRecord* c = Add(2, u"D", u"Third", 3);
    Add(2, u"D", u"", 3);
    library_.reported = {u"First", u"Second", u"NotProc3", u"Third"};

    struct Case {
        INT answer;
        DWORD result;
        size_t questions;
    } cases[] = {{7, 0, 3}, {6, 1, 1}};  // No to all; Yes to the first
    for (const Case& c2 : cases) {
        SCOPED_TRACE(c2.answer);
        for (PrinterListRecord* r : {a, b, quiet, c}) r->Proc = 3;
        Site().messages.clear();
        library_.asked.clear();
        Site().answer = c2.answer;
        EXPECT_EQ(util_.MatchPrinterObject(), c2.result);
        EXPECT_EQ(Site().messages.size(), c2.questions);
        EXPECT_EQ(Site().messages[0].id, 57u);
        EXPECT_EQ(Site().messages[0].args, (std::vector<std::u16string>{u"First", u"First"}));
        // Every reported printer of Proc 3 is set to 0, after a Yes too.
        EXPECT_EQ(a->Proc, 0);
        EXPECT_EQ(b->Proc, 0);
        EXPECT_EQ(c->Proc, 0);
        EXPECT_EQ(quiet->Proc, 3);
        EXPECT_EQ(other->Proc, 1);
        EXPECT_EQ(library_.asked, (std::vector<std::u16string>{u"First", u"Second", u"Quiet", u"Third"}));
    }
    // Each case asks the library four times and frees each block once: 4 times 2 cases gives 8.
    EXPECT_EQ(library_.freed, 8);
}

}  // namespace printer_queries_test
