// The device-information tool: its level, its copy into Program Files, the
// list of printers it looks at, the decision to run it now, at the next log-on
// or not at all, and the board-dependent model.
#include <gtest/gtest.h>

#include "host/base/format.h"
#include "tests/printerutil/companion_test_support.h"
#include "tools/pegen/pegen.h"

namespace fetchor_test {

using namespace putest;
using testsupport::MachineTool;

// Folder the tool is copied into and where its ini files are written. The tests build paths into
// it by plain concatenation, so the trailing backslash must stay.
constexpr const char16_t* kToolFolder = u"C:\\Program Files\\Ordal\\Fetchor\\";
// RunOnce key whose value, named by FETCHORRUNONCEVALUENAME, holds the command that starts the
// tool at the next log-on.
constexpr const char* kRunOnce = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Setup key whose JNQDone value CheckCompanionRebootFlags reads to tell whether a restart is
// pending.
constexpr const char* kJnqKey = "HKLM\\SOFTWARE\\Ordal\\JNQ\\SETUP";

class FetchorTest : public CompanionTest {
protected:
    // Registers one printer with the given driver and name, on LPT1: unless another port is given.
    // The helper asserts that exactly one printer object was added.
    void AddPrinter(const char16_t* driver, const char16_t* printer, const char16_t* port = u"LPT1:") {
        ASSERT_EQ(list_.AddPrinterObject(0, driver, printer, port, 3, u"", nullptr, 0, 0, u"", 0, 0, 0), 1);
    }
    // Writes a minimal PE image whose version resource carries the given version both as the
    // numeric file version and as the FileVersion string, so the copy step has a version to
    // compare.
    void WriteVersioned(const std::u16string& path, const std::string& version) {
        pegen::VersionInfo info;
        ASSERT_TRUE(pegen::ParseVersion(version, info.fileVersion));
        info.strings = {{"FileVersion", version}};
        ASSERT_TRUE(pegen::WriteBytes(Linux(path), pegen::MakePe(info)));
    }
};

// ReadFetchorLevel stores "0" and returns 0 when InsDrv.ini has no DynamicLevel, and stores the
// DynamicLevel value once one is there.
TEST_F(FetchorTest, LevelAndPendingRestarts) {
    EXPECT_EQ(util_.ReadFetchorLevel(), 0u);
    EXPECT_EQ(Get(u"FETCHORLEVEL"), u"0");
    InsDrv("[Installer Info]\r\nDynamicLevel=10\r\n");
    util_.ReadFetchorLevel();
    EXPECT_EQ(Get(u"FETCHORLEVEL"), u"10");

    struct Case {
        const char* keloUse;
        const char* level;
        const char* jnqDone;   // null: no key; "": key without the value
        const char* keloDone;
        INT state;
    };
    // Worked rows, KELO_USE 0: a KELO key saying Noboot does not help when the JNQ key is absent,
    // which gives -1. A JNQ key without JNQDone gives 1, and the value is matched regardless of
    // case, so "noboot" gives 0. KELO_USE 1: at level 1 the answer is 0 with no keys at all. At
    // level 2 the KELO key decides, and a JNQ Noboot alone gives -1.
    const Case cases[] = {
        {"0", "2", nullptr, "Noboot", -1}, {"0", "2", "", nullptr, 1},       {"0", "2", "noboot", nullptr, 0},
        {"0", "2", "Reboot", nullptr, 1},  {"1", "1", nullptr, nullptr, 0},  {"1", "2", "Noboot", nullptr, -1},
        {"1", "2", nullptr, "NOBOOT", 0},  {"1", "2", nullptr, "Reboot", 1},
    };
    for (const auto& c : cases) {
        // The trace joins the four inputs, with '-' for an absent key, so a failing row can be
        // told apart.
        SCOPED_TRACE(std::string(c.keloUse) + c.level + (c.jnqDone ? c.jnqDone : "-") + (c.keloDone ? c.keloDone : "-"));
        Set(u"KELO_USE", host::U16(c.keloUse));
        Set(u"FETCHORLEVEL", host::U16(c.level));
        // Both setup keys are removed before each row so no value from the previous row leaks into
        // this one.
        Unreg(kJnqKey);
        Unreg("HKLM\\SOFTWARE\\Ordal\\KELO\\SETUP");
        // An empty jnqDone still creates the key, but under the value name Other, so the key
        // exists without a JNQDone value.
        if (c.jnqDone) Reg(kJnqKey, c.jnqDone[0] ? "JNQDone" : "Other", c.jnqDone);
        if (c.keloDone) Reg("HKLM\\SOFTWARE\\Ordal\\KELO\\SETUP", "KELODone", c.keloDone);
        EXPECT_EQ(util_.CheckCompanionRebootFlags(), c.state);
    }
}

TEST_F(FetchorTest, TheToolIsCopiedWhenNewer) {
    InsDrv("[Installer Info]\r\nProduct=Ordal PCL\r\n");
    EXPECT_EQ(util_.CopyFetchorFiles(), 0x80010026u);
    WriteVersioned(std::u16string(kSource) + u"Fetchor\\FetchorInfo.exe", "2.0.0.0");
    Write(std::u16string(kSource) + u"Fetchor\\readme.txt", "readme");
    EXPECT_EQ(util_.CopyFetchorFiles(), 0u);
    EXPECT_EQ(Read(std::u16string(kToolFolder) + u"FetchorInfo.exe"),
              Read(std::u16string(kSource) + u"Fetchor\\FetchorInfo.exe"));
    EXPECT_TRUE(Exists(std::u16string(kToolFolder) + u"Ordal PCL.ini"));
    EXPECT_NE(Query("HKLM\\SOFTWARE\\Ordal\\Fetchor", "Path").find("C:\\Program Files\\Ordal\\Fetchor"),
              std::string::npos);
    EXPECT_EQ(Get(u"FETCHOR_INSTALLED"), u"1");

    // An installed tool as new as the medium's is kept, and nothing is registered.
    Unreg("HKLM\\SOFTWARE\\Ordal\\Fetchor");
    // The Path value was removed just above, so an empty Path after the call shows that this
    // second copy registered nothing.
    WriteVersioned(std::u16string(kToolFolder) + u"FetchorInfo.exe", "2.0.0.0");
    Write(std::u16string(kToolFolder) + u"readme.txt", "installed");
    WriteVersioned(std::u16string(kToolFolder) + u"readme.txt", "1.0.0.0");
    std::filesystem::remove(Linux(std::u16string(kSource) + u"Fetchor\\readme.txt"));
    EXPECT_EQ(util_.CopyFetchorFiles(), 0u);
    EXPECT_EQ(Query("HKLM\\SOFTWARE\\Ordal\\Fetchor", "Path"), "");
}

// Only printers that are local, and whose driver name appears with exact case among the first 64
// names of [FetchorInfoPrinters], are listed, each quoted on its own line.
TEST_F(FetchorTest, TheListHoldsQuotedLocalPrintersOfTheFirst64Drivers) {
    std::string section = "[FetchorInfoPrinters]\r\n";
    for (int i = 1; i <= 70; ++i) section += "Drv" + std::to_string(i) + (i == 10 ? ";DrvX" : "") + "\r\n";
    InsDrv("[Installer Info]\r\nProduct=Ordal PCL\r\n" + section);
    // The list is only filled for this PDL_TYPE; the last part of the test shows PCL giving an
    // empty list.
    Set(u"PDL_TYPE", u"MERA4");
    AddPrinter(u"Drv1", u"Office 1");
    // A printer whose own name is a UNC path is left out. So are the next two: one on a UNC port,
    // and one whose driver differs only in case.
    AddPrinter(u"Drv2", u"\\\\server\\queue", u"\\\\server\\queue");
    AddPrinter(u"Drv3", u"Remote", u"\\\\server\\port");
    AddPrinter(u"DrvX", u"From a semicolon");
    AddPrinter(u"drv4", u"Other case");
    AddPrinter(u"Drv63", u"Last");  // the 64th line: Drv10's line holds two
    AddPrinter(u"Drv64", u"Past the 64");
    // The tool folder is made here before the ini is written into it.
    std::filesystem::create_directories(Linux(kToolFolder));
    EXPECT_EQ(util_.WriteFetchorInfoIni(), 1);
    // Both names come from Product: the ini name adds ".ini" to it, and the RunOnce value name is
    // the product text itself.
    EXPECT_EQ(Get(u"FETCHORININAME"), u"Ordal PCL.ini");
    EXPECT_EQ(Get(u"FETCHORRUNONCEVALUENAME"), u"Ordal PCL");
    EXPECT_EQ(Read(std::u16string(kToolFolder) + u"Ordal PCL.ini"),
              "[FetchoricePrinters]\r\n\"Office 1\"\r\n\"From a semicolon\"\r\n\"Last\"\r\n");
    EXPECT_EQ(util_.ReadFetchorInfoPrinters(), 1u);

    // At level 10 with the service and a network search only printers on the
    // ports the tool reaches: LPT ports of the local monitor, not FILE:.
    Site().strings = {{2002, u"Standard TCP/IP Port"}, {2003, u"Local Port"}, {2004, u"Local port"},
                      {2005, u"LPT"}, {2006, u"Ordal LPR Port"}};
    Set(u"FETCHORLEVEL", u"10");
    Set(u"KELOINSTALLFLAG", u"Yes");
    Set(u"DDI", u"Yes");
    // A printer on FILE: is added. The expected ini below is unchanged, so it is left out while
    // the LPT1: printers stay.
    AddPrinter(u"Drv5", u"To a file", u"FILE:");
    EXPECT_EQ(util_.WriteFetchorInfoIni(), 1);
    EXPECT_EQ(Read(std::u16string(kToolFolder) + u"Ordal PCL.ini"),
              "[FetchoricePrinters]\r\n\"Office 1\"\r\n\"From a semicolon\"\r\n\"Last\"\r\n");

    // Other description languages list nobody; a product that is no plain
    // name names nothing.
    Set(u"PDL_TYPE", u"PCL");
    // A Product with path steps makes the names fall back to FetchorInfo.ini and
    // PrinterDriverInstaller, and the ini is then written in the tool folder under that default
    // name.
    InsDrv("[Installer Info]\r\nProduct=..\\..\\Evil\r\n" + section);
    EXPECT_EQ(util_.WriteFetchorInfoIni(), 1);
    EXPECT_EQ(Get(u"FETCHORININAME"), u"FetchorInfo.ini");
    EXPECT_EQ(Get(u"FETCHORRUNONCEVALUENAME"), u"PrinterDriverInstaller");
    // Under PCL the ini keeps its section header but lists no printer.
    EXPECT_EQ(Read(std::u16string(kToolFolder) + u"FetchorInfo.ini"), "[FetchoricePrinters]\r\n");
}

// Fixture fixing the ini name and the RunOnce value name to P.ini and P, so RunFetchor can be
// tested without the list step.
class RunFetchorTest : public FetchorTest {
protected:
    void SetUp() override {
        FetchorTest::SetUp();
        Set(u"FETCHORININAME", u"P.ini");
        Set(u"FETCHORRUNONCEVALUENAME", u"P");
        Site().strings = {{157, u"Collecting"}};
    }
    // Installs a script as FetchorInfo.exe that writes its command line to C:\fetchor.txt and
    // exits with the given code. That file's presence is how the test tells that the tool ran.
    void Tool(int exitCode) {
        Program(std::u16string(kToolFolder) + u"FetchorInfo.exe",
                "printf '%s' \"$HOST_COMMAND_LINE\" > \"$C/fetchor.txt\"\nexit " + std::to_string(exitCode) + "\n");
    }
};

TEST_F(RunFetchorTest, WhetherTheToolRunsNowAtTheNextLogOnOrNotAtAll) {
    Tool(0);
    struct Case {
        const char* silentReboot;
        const char* uiLevel;
        const char* level;
        const char* dynLevel;
        const char* ddi;
        INT state;  // -1 no setup key, 0 no restart pending, 1 pending
        char outcome;  // 'r' run now, 's' scheduled, '-' nothing
    };
    // Worked rows: the first two differ only in DDI, where Yes runs the tool and No does nothing.
    // Rows five and six differ in DYNLEVEL and state, and only the one with 1 runs. At level 2
    // with no JNQ key (state -1) nothing happens. SILENTREBOOT 1 with UILevel 2 schedules the run
    // when the key says Noboot or Reboot, but not when it is absent. SILENTREBOOT 2 and levels 0
    // and -1 do nothing.
    const Case cases[] = {
        {"0", "2", "1", "", "Yes", 0, 'r'},  {"0", "2", "1", "", "No", 0, '-'},  {"0", "2", "2", "", "No", 1, 'r'},
        {"0", "2", "2", "", "Y", -1, '-'},   {"1", "5", "1", "0", "", 0, '-'},   {"1", "5", "1", "1", "", 1, 'r'},
        {"0", "5", "3", "0", "", 0, 'r'},    {"1", "5", "2", "", "", -1, '-'},   {"1", "2", "2", "", "", 0, 's'},
        {"1", "2", "2", "", "", 1, 's'},     {"1", "2", "2", "", "", -1, '-'},   {"2", "2", "2", "", "", 1, '-'},
        {"0", "2", "0", "", "Yes", 0, '-'},  {"0", "2", "-1", "", "Yes", 0, '-'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.silentReboot) + " " + c.uiLevel + " " + c.level + " " + c.dynLevel + " " + c.ddi +
                     " " + std::to_string(c.state));
        Set(u"SILENTREBOOT", host::U16(c.silentReboot));
        Set(u"UILevel", host::U16(c.uiLevel));
        Set(u"FETCHORLEVEL", host::U16(c.level));
        Set(u"DYNLEVEL", host::U16(c.dynLevel));
        Set(u"DDI", host::U16(c.ddi));
        Unreg(kJnqKey);
        // State -1 leaves the JNQ key out; 0 and 1 write Noboot and Reboot.
        if (c.state >= 0) Reg(kJnqKey, "JNQDone", c.state == 0 ? "Noboot" : "Reboot");
        // A stale RunOnce value and a fresh ini are set up before each row, so the checks below
        // see whether the call removed them, replaced them or left them.
        Reg(kRunOnce, "P", "earlier");
        Write(std::u16string(kToolFolder) + u"P.ini", "[FetchoricePrinters]\r\n");
        std::filesystem::remove(Linux(u"C:\\fetchor.txt"));
        EXPECT_EQ(util_.RunFetchor(), 0u);
        // A run consumes the ini, so the ini survives exactly when the tool did not run now.
        EXPECT_EQ(Exists(u"C:\\fetchor.txt"), c.outcome == 'r');
        EXPECT_EQ(Exists(std::u16string(kToolFolder) + u"P.ini"), c.outcome != 'r');
        const std::string value = Query(kRunOnce, "P");
        if (c.outcome == 'r') {
            EXPECT_EQ(value, "");
            // The tool is started with " /s" and the ini path, and a run also clears the stale
            // RunOnce value.
            EXPECT_EQ(Read(u"C:\\fetchor.txt"), " /s C:\\Program Files\\Ordal\\Fetchor\\P.ini");
        }
        if (c.outcome == 's') {
            // A scheduled run stores the quoted tool path, "/1" and the ini path in the RunOnce
            // value P.
            EXPECT_NE(value.find("\"C:\\Program Files\\Ordal\\Fetchor\\FetchorInfo.exe\" /1 "
                                 "C:\\Program Files\\Ordal\\Fetchor\\P.ini"),
                      std::string::npos);
        }
        if (c.outcome == '-') {
            EXPECT_NE(value.find("earlier"), std::string::npos);
        }
        EXPECT_EQ(Get(u"FETCHORREBOOT"), c.outcome == 's' ? u"Yes" : u"No");
    }
    // Starting the tool is journalled with the tool folder as working directory and with these
    // creation flags and show value.
    EXPECT_GT(Journalled("process", "directory=\"C:\\Program Files\\Ordal\\Fetchor\" flags=0x04000020 show=1"), 0);
    // No row, whatever its outcome, showed a message.
    EXPECT_TRUE(Site().messages.empty());
}

// When the tool exits with 3, or its exe is gone, RunFetchor still returns 0. It shows message
// 160, sets error 64 and falls back to the RunOnce schedule, keeping the ini.
TEST_F(RunFetchorTest, AToolThatFailsOrCannotStartRunsAtTheNextLogOn) {
    Set(u"SILENTREBOOT", u"0");
    Set(u"UILevel", u"5");
    Set(u"FETCHORLEVEL", u"2");
    Reg(kJnqKey, "JNQDone", "Noboot");
    for (bool present : {true, false}) {
        SCOPED_TRACE(present);
        if (present) Tool(3);
        else std::filesystem::remove(Linux(std::u16string(kToolFolder) + u"FetchorInfo.exe"));
        Write(std::u16string(kToolFolder) + u"P.ini", "[FetchoricePrinters]\r\n");
        // The RunOnce value is deleted before each round, so the "/1" check below sees a value
        // written by this call.
        MachineTool({"reg", "delete", kRunOnce, "P"});
        Site().messages.clear();
        // g_LastInstallError is reset so that 64 can only come from this call.
        g_LastInstallError = 0;
        EXPECT_EQ(util_.RunFetchor(), 0u);
        EXPECT_EQ(MessageIds(), std::vector<UINT>{160});
        EXPECT_EQ(g_LastInstallError, 64u);
        EXPECT_NE(Query(kRunOnce, "P").find(" /1 "), std::string::npos);
        EXPECT_EQ(Get(u"FETCHORREBOOT"), u"Yes");
        EXPECT_TRUE(Exists(std::u16string(kToolFolder) + u"P.ini"));
    }
}

// The board text comes from the device; the sections from InsDrv.ini.
class BoardUtil : public CPrinterUtilEx {
public:
    // Stub for the InsDrv.ini sections. The "MERA Board Driver" section lists a padded name. Every
    // other section gives rows of a board followed by two model names, separated by '|' and with
    // stray spaces.
    CString ReadInsDrvSections(CString& out, LPCWSTR section) override {
        out = std::u16string(section) == u"MERA Board Driver" ? CString(u"  MODEL \n\nOTHER\n")
                                                               : CString(u"B2|MODEL A|MODEL A2 \nB5| MODEL C |MODEL C2\n");
        return out;
    }
    // Records each address the device is asked at and answers with board, so the test can check
    // whether the query happened and where it went.
    CString GetSnmpDeviceText(LPCWSTR address) override {
        asked.push_back(address);
        return board;
    }
    CString board;
    std::vector<std::u16string> asked;
};

TEST_F(FetchorTest, TheBoardVersionPicksTheEarlyOrLateModel) {
    struct Case {
        const char16_t* model;
        const char16_t* board;
        const char16_t* chosen;
        bool asked;
    };
    // Worked rows: with the row "B2|MODEL A|MODEL A2", MODEL A stays at boards B1 and B2 and
    // becomes MODEL A2 at B3. MODEL A2 at B1 goes back to MODEL A. The padded " MODEL C " row
    // still matches, and B6, past B5, picks MODEL C2. MODEL Z has no row and stays, though the
    // device is still asked. Printer X is never asked.
    const Case cases[] = {
        {u"MODEL A", u"B1", u"MODEL A", true},   {u"MODEL A", u"B2", u"MODEL A", true},
        {u"MODEL A", u"B3", u"MODEL A2", true},  {u"MODEL A2", u"B1", u"MODEL A", true},
        {u"MODEL C", u"B6", u"MODEL C2", true},  {u"MODEL Z", u"B9", u"MODEL Z", true},
        {u"Printer X", u"B9", u"Printer X", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.model) + " " + host::U8(c.board));
        BoardUtil util;
        util.board = c.board;
        WCHAR model[520] = {};
        // At most 519 characters are copied, so the zero-initialised last element stays a
        // terminator.
        std::u16string(c.model).copy(model, 519);
        util.SelectBoardDriverModel(model, CString(u"10.0.0.5"));
        EXPECT_EQ(std::u16string(model), c.chosen);
        EXPECT_EQ(util.asked, c.asked ? std::vector<std::u16string>{u"10.0.0.5"} : std::vector<std::u16string>{});
    }
}

}  // namespace fetchor_test
