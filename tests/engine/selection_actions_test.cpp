// The selection and printer-check actions: the small actions' edge cases, the
// ready page's summary with the driver-set check, and the check of the
// printers to be replaced.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/status.h"
#include "host/fs/files.h"
#include "host/registry/registry.h"
#include "host/ui/afxwin.h"
#include "tests/engine/staging_fakes.h"

namespace selection_actions_test {

using namespace enginetest;

using SelectionTest = StagingTest;

// Pairs a property name with a value, used for the properties set before an action and those
// checked after it.
struct Prop {
    const char16_t* name;
    const char16_t* value;
};

// The small actions, each from its properties: the status, the messages shown
// and the properties afterwards.
TEST_F(SelectionTest, SmallActionsFromTheirProperties) {
    // Each case holds its action as a callable on CCustomActions, so one table can drive many
    // different actions.
    struct Case {
        const char* what;
        DWORD runMode;
        std::vector<Prop> given;
        std::function<DWORD(CCustomActions&)> action;
        DWORD status;
        std::vector<DWORD> messages;
        std::vector<Prop> after;
        DWORD error;  // the process-wide error number afterwards
    };
    // Properties are only ever set, never cleared, so each case starts from what the earlier cases
    // left. For example, "and fails a silent run" reuses INSTALLATION_SELECT and LPRCHECK from the
    // case before it. Error numbers match each status's low byte: 0x80010017 gives 23, 0x80010039
    // gives 57.
    const Case cases[] = {
        {"a Windows 9x version of 490 does not look at the registry", 1,
         {{u"ISSCHEDULEREBOOT", u"0"}, {u"Version9X", u"490"}}, [](CCustomActions& a) { return a.CheckPendingMsiReboot(); },
         0, {}, {{u"ISSCHEDULEREBOOT", u"0"}}, 0},
        {"a known pending restart with selection 1 shows nothing", 1,
         {{u"ISSCHEDULEREBOOT", u"1"}, {u"INSTALLATION_SELECT", u"1"}},
         [](CCustomActions& a) { return a.CheckPendingMsiReboot(); }, 0x80010017, {}, {}, 23},
        {"a known pending restart with selection 3", 1, {{u"ISSCHEDULEREBOOT", u"1"}, {u"INSTALLATION_SELECT", u"3"}},
         [](CCustomActions& a) { return a.CheckPendingMsiReboot(); }, 0x80010017, {195}, {}, 23},
        {"only the first character of ISSCHEDULEREBOOT counts", 1, {{u"ISSCHEDULEREBOOT", u"1x"}},
         [](CCustomActions& a) { return a.WarnPendingMsiReboot(); }, 0, {165}, {}, 0},
        {"no RunOnce value: no warning", 1, {{u"ISSCHEDULEREBOOT", u"0"}},
         [](CCustomActions& a) { return a.WarnPendingMsiReboot(); }, 0, {}, {}, 0},
        {"another kind of print UI", 1, {{u"YESNO", u"Yes"}}, [](CCustomActions& a) { return a.SetUsePrintUI(3); },
         0x80010001, {}, {{u"USEPRINTUI", u"1"}}, 1},
        {"another kind, not confirmed", 1, {{u"YESNO", u"No"}, {u"USEPRINTUI", u"0"}},
         [](CCustomActions& a) { return a.SetUsePrintUI(3); }, 0x01010100, {}, {{u"USEPRINTUI", u"0"}}, 1},
        {"the USB detection confirmed", 0, {{u"YESNO", u"Yes"}}, [](CCustomActions& a) { return a.SetUsePrintUI1(); },
         0, {}, {{u"USEPRINTUI", u"1"}}, 0},
        {"the installation choice is reset in the wizard", 0, {{u"INSTALLATION_SELECT", u"2"}, {u"LPRCHECK", u"1"}},
         [](CCustomActions& a) { return a.ResetInstallationSelect(); }, 0x01010039, {189},
         {{u"INSTALLATION_SELECT", u"0"}, {u"LPRCHECK", u"0"}}, 0},
        {"and fails a silent run", 1, {}, [](CCustomActions& a) { return a.ResetInstallationSelect(); }, 0x80010039,
         {189}, {}, 57},
        {"the installation type message", 0, {{u"INSTALLATION_SELECT", u"3"}},
         [](CCustomActions& a) { return a.ReportInstallTypeMessage(); }, 0, {191},
         {{u"INSTALLATION_SELECT", u"0"}, {u"SELECTJOB", u"3"}}, 59},
        {"message 192 sets its number", 0, {}, [](CCustomActions& a) { return a.ReportMessage192(); }, 0, {192}, {}, 58},
        {"the printer check box", 0, {{u"PRINTERCHECKBOX", u"0"}},
         [](CCustomActions& a) { return a.ApplyPrinterCheckbox(); }, 0, {}, {{u"DRIVERINSTALL", u"No"}}, 0},
        {"the companion check box with JNQ", 0,
         {{u"JNQCHECKBOX", u"1"}, {u"JNQ_USE", u"1"}, {u"KELOINSTALLFLAG", u"No"}},
         [](CCustomActions& a) { return a.ApplyCompanionCheckbox(); }, 0, {},
         {{u"JNQINSTALLFLAG", u"Yes"}, {u"KELOINSTALLFLAG", u"No"}}, 0},
        {"the companion check box off", 0, {{u"JNQCHECKBOX", u"0"}, {u"KELOINSTALLFLAG", u"Yes"}},
         [](CCustomActions& a) { return a.ApplyCompanionCheckbox(); }, 0, {},
         {{u"JNQINSTALLFLAG", u"No"}, {u"KELOINSTALLFLAG", u"No"}}, 0},
        {"a new selection", 0,
         {{u"JNQ_USE", u"0"}, {u"KELOREGISTVERSION", u"none"}, {u"ONEDRV", u"2"}, {u"SETPP", u"1"},
          {u"DELETEDRV", u"1"}, {u"InstallPrinterCount", u"4"}},
         [](CCustomActions& a) { return a.DecideCompanionInstallFlags(); }, 0, {},
         {{u"JNQCHECKBOX", u"0"}, {u"KELOINSTALLFLAG", u"No"}, {u"ONEDRV", u"1"}, {u"SETPP", u"0"},
          {u"DELETEDRV", u"0"}, {u"InstallPrinterCount", u"0"}},
         0},
        {"KeloIcfRegist in Silent.ini, any case", 1, {{u"SILENTPATH", u"C:\\Silent.ini"}},
         [](CCustomActions& a) { return a.RegisterKeloIcf(); }, 0, {},
         {{u"KELOREGISTICF", u"Yes"}, {u"KELOINSTALLFLAG", u"Yes"}}, 0},
        {"no KeloIcfRegist", 1, {{u"SILENTPATH", u"C:\\Other.ini"}, {u"KELOINSTALLFLAG", u"No"}},
         [](CCustomActions& a) { return a.RegisterKeloIcf(); }, 0, {},
         {{u"KELOREGISTICF", u"No"}, {u"KELOINSTALLFLAG", u"No"}}, 0},
        {"the KELO question on Windows 7 without a registered version", 0,
         {{u"KELOREGISTVERSION", u"None"}, {u"KELOINSTALLFLAG", u"No"}},
         [](CCustomActions& a) { return a.RegisterKeloIcf(); }, 0, {1151},
         {{u"JNQCHECKBOX", u"1"}, {u"KELOREGISTICF", u"Yes"}, {u"KELOINSTALLFLAG", u"No"}}, 0},
    };
    // Writes Silent.ini into the temporary machine with KeloIcfRegist in lower case. The KELO case
    // points SILENTPATH at it to show that the key's case does not matter.
    testsupport::WriteFile(machine.Linux("C:\\Silent.ini"), "[SelectMenu]\r\nKeloIcfRegist=yes\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before each action, because the error number is compared exactly afterwards, 0
        // included.
        g_LastInstallError = 0;
        context.messages.clear();
        context.runMode = c.runMode;
        // Applied on top of whatever earlier cases left in the context.
        for (const Prop& p : c.given) context.Set(p.name, p.value);
        EXPECT_EQ(c.action(actions), c.status);
        EXPECT_EQ(Messages(), c.messages);
        // Only the listed properties are checked, and the failure output names the property.
        for (const Prop& p : c.after) EXPECT_EQ(Value(p.name), p.value) << host::U8(p.name);
        EXPECT_EQ(g_LastInstallError, c.error);
    }
}

// Adds a pending Windows Installer restart to RunOnce while ISSCHEDULEREBOOT is "0". The registry
// entry alone then triggers both the warning (165) and the stop (194, 0x80010017, error 23), and
// it sets ISSCHEDULEREBOOT to "1".
TEST_F(SelectionTest, PendingWindowsInstallerRestartInRunOnce) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const WCHAR value[] = u"msiexec /restart";
    // The size is in bytes and includes the terminator: 16 characters plus the zero, at two bytes
    // each, is 34.
    ASSERT_EQ(RegSetValueExW(key, u"InstMsi1", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    context.Set(u"ISSCHEDULEREBOOT", u"0");
    EXPECT_EQ(actions.WarnPendingMsiReboot(), 0u);
    EXPECT_EQ(actions.CheckPendingMsiReboot(), 0x80010017u);
    EXPECT_EQ(Messages(), (std::vector<DWORD>{165, 194}));
    EXPECT_EQ(Value(u"ISSCHEDULEREBOOT"), u"1");
    EXPECT_EQ(g_LastInstallError, 23u);
}

// The message is chosen by priority. A replaced customised driver asks 2618 even when ADDINEXIST
// is "2". Otherwise "2" asks 1108, and anything else asks 186. Yes (6) gives 0 and YESNO "Yes". No
// (7) gives 0x01010100 and YESNO "No".
TEST_F(SelectionTest, ConfirmationAsksByReplacedDriverAndAddins) {
    struct Case {
        const char* what;
        INT replaced;
        const char16_t* addinExist;
        INT answer;
        DWORD message;
        DWORD status;
        const char16_t* yesNo;
    } cases[] = {
        {"plain", 0, u"1", 6, 186, 0, u"Yes"},
        {"add-ins carried over", 0, u"2", 6, 1108, 0, u"Yes"},
        {"a customized driver replaced", 1, u"2", 6, 2618, 0, u"Yes"},
        {"declined", 0, u"0", 7, 186, 0x01010100, u"No"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.messages.clear();
        context.driverConfig.SetOldCustomDriverInUse(c.replaced);
        context.Set(u"ADDINEXIST", c.addinExist);
        context.answers[c.message] = c.answer;
        EXPECT_EQ(actions.ConfirmYesNo(), c.status);
        EXPECT_EQ(Messages(), std::vector<DWORD>{c.message});
        EXPECT_EQ(Value(u"YESNO"), c.yesNo);
    }
}

// Each case starts with InstallPrinterCount at "3". Valid steps move PortSelectCount back by one.
// "0" becomes "-1" with no calls. "5" only reads entry 4 and stores "4". A shared name with port
// state 2 skips validation. An empty name is validated. A rejected name (0x0101002A) returns that
// status and leaves the position where it was.
TEST_F(SelectionTest, StepBackThroughThePrinterSettings) {
    struct Case {
        const char* what;
        const char16_t* position;
        const char16_t* portState;
        const char16_t* printerName;
        DWORD validation;
        DWORD status;
        std::vector<std::string> calls;
        const char16_t* after;
    } cases[] = {
        {"the first printer, valid", u"1", u"0", u"Office", 0, 0, {"ApplySelectedDriver 1", "ValidatePrinterName 1"}, u"0"},
        {"before the first", u"0", u"0", u"Office", 0, 0, {}, u"-1"},
        {"past the last: no values stored or checked", u"5", u"0", u"Office", 0, 0, {"GetSelectedDriverEntry 4"}, u"4"},
        {"a printer shared by another computer skips the name check", u"2", u"2", u"\\\\SRV\\LASER", 0, 0,
         {"ApplySelectedDriver 2", "GetSelectedDriverEntry 1"}, u"1"},
        {"a port state of 2 with a typed name is checked", u"2", u"2", u"", 0x0101002A, 0x0101002A,
         {"ApplySelectedDriver 2", "ValidatePrinterName 2"}, u"2"},
        {"a rejected name stays", u"3", u"0", u"Office", 0x0101002A, 0x0101002A,
         {"ApplySelectedDriver 3", "ValidatePrinterName 3"}, u"3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        util->calls.clear();
        util->validation = c.validation;
        context.Set(u"PortSelectCount", c.position);
        context.Set(u"InstallPrinterCount", u"3");
        context.Set(u"PortState", c.portState);
        context.Set(u"PrinterName", c.printerName);
        EXPECT_EQ(actions.UpdatePortSelectCount(), c.status);
        EXPECT_EQ(util->calls, c.calls);
        EXPECT_EQ(Value(u"PortSelectCount"), c.after);
    }
}

// The summary of two printers to create (the second the default printer, one
// shared, one with additional drivers), an updated printer whose driver set
// lacks an environment and has add-ins, and a printer whose old driver goes.
class DriverSetCheckTest : public SelectionTest {
protected:
    // Maps the resource ids used by the summary to short format strings, so the expected lines can
    // be written literally. Then it adds two new and four installed printers.
    void SetUp() override {
        SelectionTest::SetUp();
        for (auto [id, text] : std::initializer_list<std::pair<UINT, const char16_t*>>{
                 {19, u"New:"}, {20, u"Updated:"}, {21, u"Deleted:"}, {104, u"P %s"}, {105, u"P %s (default)"},
                 {106, u"D %s"}, {107, u"Port %s"}, {108, u"Share %s"}, {110, u"Also "}, {500, u"Driver only %s"},
                 {1111, u" +addins"}})
            context.strings[id] = text;
        AddNew(u"Drv A", u"First", u"LPT1:", 8, u"first");
        AddNew(u"Drv B", u"Second", u"LPT2:", 0);
        AddInstalled(u"Drv C", u"Old C", u"LPT3:", 3, 3, 8);
        AddInstalled(u"Drv D", u"", u"", 2);
        AddInstalled(u"Drv E", u"Hidden", u"LPT4:", 3, 6);
        AddInstalled(u"Drv F", u"Left", u"LPT5:", 0);
        // Drv C lacks driver set 8. That value comes back in NotExistDriverSet and in the util's
        // catalogue mask.
        util->lacking[u"Drv C"] = 8;
        // Index 1 makes the second new printer, Second, the default. Its line shows the default
        // format 105.
        context.Set(u"DEFAULTINDEX", u"1");
        context.Set(u"RENAMEDRV", u"0");
        // Drv C has two add-ins that are not carried over (one note), Drv A one that is.
        AddinInfoEntry kept;
        kept.Flag = 1;
        AddinInfoEntry dropped;
        // Two dropped entries under "DRV C" produce a single " +addins" suffix on the Drv C line,
        // so the key matches regardless of case. The kept entry for Drv A adds no suffix.
        context.addins.info = {{u"Drv A", kept}, {u"DRV C", dropped}, {u"DRV C", dropped}};
    }
};

// A real list box collects the summary. The missing driver set makes the check return 0x80010061.
// ADDINEXIST goes from "1" to "2". With RENAMEDRV "0", SelectJobA runs.
TEST_F(DriverSetCheckTest, SummaryLinesAndTheMissingDriverSets) {
    HWND window = CreateWindowExW(0, u"ListBox", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    CListBox box;
    box.Attach(window);
    context.Set(u"ADDINEXIST", u"1");
    EXPECT_EQ(actions.CheckDriverSets(&box), 0x80010061u);
    std::vector<std::u16string> lines;
    // Reads every line back from the box, in order, to compare with the expected summary.
    for (int i = 0; i < box.GetCount(); ++i) {
        std::u16string line;
        box.GetText(i, line);
        lines.push_back(line);
    }
    // Detached first, so the handle is destroyed once, by DestroyWindow, and not again through
    // CListBox.
    box.Detach();
    DestroyWindow(window);
    // Groups are separated by empty lines. Hidden and Left do not appear in any group.
    const std::vector<std::u16string> expected = {
        u"New:",    u"P First",   u"D Drv A", u"Port LPT1:", u"Share first", u"Also Windows NT x86", u"",
        u"P Second (default)",    u"D Drv B", u"Port LPT2:", u"",            u"Updated:",
        u"P Old C", u"D Drv C +addins",       u"Port LPT3:", u"",            u"Deleted:",
        u"Driver only Drv D"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Value(u"NotExistDriverSet"), u"8");
    EXPECT_EQ(Value(u"ADDINEXIST"), u"2");
    EXPECT_EQ(util->catalogMask, 8u);
    EXPECT_TRUE(util->Called("SelectJobA"));
}

// With no list box, the checks still run. Without a lacking set the result is 0 and
// NotExistDriverSet stays "0". ADDINEXIST goes from "3" to "1", and RENAMEDRV "1" selects
// SelectJobB.
TEST_F(DriverSetCheckTest, WithoutAListBoxTheChecksStillRun) {
    util->lacking.clear();
    context.Set(u"ADDINEXIST", u"3");
    context.Set(u"RENAMEDRV", u"1");
    context.Set(u"NotExistDriverSet", u"0");
    // No note is added for a driver whose add-ins all carry over.
    context.addins.info.erase(u"DRV C");
    EXPECT_EQ(actions.CheckDriverSets(nullptr), 0u);
    EXPECT_EQ(Value(u"NotExistDriverSet"), u"0");
    EXPECT_EQ(Value(u"ADDINEXIST"), u"1");
    EXPECT_TRUE(util->Called("SelectJobB"));
}

// The printers to be replaced: a silent run checks them on its own thread; a
// busy printer, a model file in use or the library's finding stops with 45.
TEST_F(SelectionTest, PrintersToBeReplacedMustBeIdle) {
    // Each case's arrange scripts one cause of a busy printer into the fakes, after the loop has
    // cleared them all.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        DWORD status;
    } cases[] = {
        {"all idle", [] {}, 0},
        {"a printer with jobs", [this] { util->busyPrinters[u"Old B"] = 1; }, 0x80010018},
        {"a model file in use",
         [this] {
             util->modelFiles[u"Drv A"] = {u"a.dll"};
             proxy->profilesInUse = 1;
         },
         0x80010018},
        {"the library's finding", [this] { library->busyDrivers.insert(u"Drv B"); }, 0x80010018},
        {"a busy printer that is left alone", [this] { util->busyPrinters[u"Kept"] = 1; }, 0},
    };
    // Old A and Old B are checked. Kept, added with 0, is not: a busy Kept still gives 0.
    AddInstalled(u"Drv A", u"Old A", u"LPT1:", 3);
    AddInstalled(u"Drv B", u"Old B", u"IPP_1", 2);
    AddInstalled(u"Drv C", u"Kept", u"LPT2:", 0);
    // Puts Old B on an Internet printing port, so the silent run's check of it is also covered.
    proxy->ippPorts.insert(u"IPP_1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.messages.clear();
        // Clears every fake's finding before each case, so one case's cause cannot carry into the
        // next.
        util->busyPrinters.clear();
        util->modelFiles.clear();
        proxy->profilesInUse = 0;
        library->busyDrivers.clear();
        c.arrange();
        EXPECT_EQ(actions.RenameInstalledDriver(), c.status);
        EXPECT_EQ(Messages(), c.status ? std::vector<DWORD>{45} : std::vector<DWORD>{});
        // RETCODE is "1" whether the check passes or stops.
        EXPECT_EQ(Value(u"RETCODE"), u"1");
        // A silent run queries on the test's own thread, even for the IPP printer.
        EXPECT_EQ(util->queryThread, std::this_thread::get_id());
    }
}

// An interactive run checks a printer on an Internet printing port on a worker
// thread and takes the answer it left.
TEST_F(SelectionTest, InteractiveRunChecksIppPrintersOnAWorkerThread) {
    // An interactive run queries the IPP printer, Web, on a worker thread. Its busy answer still
    // gives 0x80010018 and message 45, and the idle repeat gives 0 with no message.
    context.runMode = 0;
    AddInstalled(u"Drv A", u"Local", u"LPT1:", 3);
    AddInstalled(u"Drv B", u"Web", u"IPP_1", 3);
    proxy->ippPorts.insert(u"IPP_1");
    util->busyPrinters[u"Web"] = 1;
    EXPECT_EQ(actions.RenameInstalledDriver(), 0x80010018u);
    EXPECT_NE(util->queryThread, std::this_thread::get_id());
    EXPECT_EQ(Messages(), std::vector<DWORD>{45});

    util->busyPrinters.clear();
    context.messages.clear();
    EXPECT_EQ(actions.RenameInstalledDriver(), 0u);
    EXPECT_TRUE(context.messages.empty());
}

// The catalogue file from the x64 medium folder replaces the old copy in the x64 environment
// folder under Program Files. The .inf beside it is not copied there.
TEST_F(SelectionTest, CatalogueFilesGoToTheEnvironmentFolder) {
    context.Set(u"DRIVERFILE_X64", u"C:\\Medium\\x64");
    testsupport::WriteFile(machine.Linux("C:\\Medium\\x64\\OrdalP6.CAT"), "catalogue");
    testsupport::WriteFile(machine.Linux("C:\\Medium\\x64\\OrdalP6.inf"), "inf");
    testsupport::WriteFile(machine.Linux("C:\\Program Files\\Ordal\\Inst\\Win2003VISTA_x64\\OrdalP6.CAT"), "old");
    // The old copy is made read-only, so the copy must overwrite a read-only file.
    SetFileAttributesW(u"C:\\Program Files\\Ordal\\Inst\\Win2003VISTA_x64\\OrdalP6.CAT", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(actions.FindCatalogFiles(), 0u);
    EXPECT_EQ(testsupport::ReadFile(machine.Linux("C:\\Program Files\\Ordal\\Inst\\Win2003VISTA_x64\\OrdalP6.CAT")),
              "catalogue");
    EXPECT_FALSE(std::filesystem::exists(machine.Linux("C:\\Program Files\\Ordal\\Inst\\Win2003VISTA_x64\\OrdalP6.inf")));
}

// In a restore install, AskYesNo always shows 187. Only a resumed run also asks 2604, and only Yes
// (6) to 2604 deletes the restore data, passing 1. With no answer scripted for 187, YESNO ends
// "Yes".
TEST_F(SelectionTest, CancelInAResumedInstallationMayDropTheRestoreData) {
    struct Case {
        INT resume;
        INT answer2604;
        std::vector<DWORD> messages;
        std::vector<INT> deleted;
    } cases[] = {
        {0, 6, {187}, {}},
        {1, 7, {187, 2604}, {}},
        {1, 6, {187, 2604}, {1}},
    };
    context.driverSet.SetRestoreInstall(1);
    for (const auto& c : cases) {
        context.messages.clear();
        context.restore.deleted.clear();
        context.resume = c.resume;
        context.answers[2604] = c.answer2604;
        EXPECT_EQ(actions.AskYesNo(), 0u);
        EXPECT_EQ(Value(u"YESNO"), u"Yes");
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(context.restore.deleted, c.deleted);
    }
    // Answering No to 187 still returns 0, but YESNO becomes "No".
    context.answers[187] = 7;
    EXPECT_EQ(actions.AskYesNo(), 0u);
    EXPECT_EQ(Value(u"YESNO"), u"No");
}

}  // namespace selection_actions_test
