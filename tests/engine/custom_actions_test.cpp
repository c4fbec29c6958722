// The custom-action dispatcher: its owned objects and the rows that forward to
// the printer utility, the proxy and the UI controller.
#include <gtest/gtest.h>

#include <functional>

#include "core/status.h"
#include "engine/custom_actions.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace custom_actions_test {

using namespace enginetest;

// Fixture that hands the dispatcher a recording printer utility, a naming proxy and a recording
// library, and keeps raw pointers to read what each was asked.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_LastInstallError = 0;
        util = new RecordingPrinterUtil;
        proxy = new NamingProxy;
        library = new RecordingLibrary;
        actions.Adopt(proxy, util, library);
        context.actions = &actions;
    }
    testsupport::TempMachine machine;  // the steps read files; never the default machine
    FakeContext context;
    AdoptingActions actions;
    RecordingPrinterUtil* util = nullptr;
    NamingProxy* proxy = nullptr;
    RecordingLibrary* library = nullptr;
};

// Init creates the proxy, the printer utility and the library, which are null before. Term
// releases them and leaves the getters null. A second Term, with nothing left to release, still
// returns 0.
TEST(CustomActionsLifetime, InitCreatesTheOwnedObjectsAndTermReleasesThemOnce) {
    testsupport::TempMachine machine;
    machine.StageInsCmn();  // Init loads the library from the work folder
    CCustomActionsEx actions;
    EXPECT_EQ(actions.GetInstallerOpsProxy(), nullptr);
    EXPECT_EQ(actions.Init(), 0u);
    EXPECT_NE(actions.GetInstallerOpsProxy(), nullptr);
    EXPECT_NE(actions.GetPrinterUtil(), nullptr);
    EXPECT_NE(actions.GetInsCmnLib(), nullptr);
    EXPECT_EQ(actions.Term(), 0u);
    EXPECT_EQ(actions.GetPrinterUtil(), nullptr);
    EXPECT_EQ(actions.Term(), 0u);
}

// Without Init there is no printer utility, so the action fails with 0x80010004 and error 4
// instead of forwarding.
TEST(CustomActionsLifetime, ActionsWithoutTheirPrinterUtilityFail) {
    FakeContext context;
    CCustomActionsEx actions;
    EXPECT_EQ(actions.CleanDriverDirectories(), 0x80010004u);
    EXPECT_EQ(g_LastInstallError, 4u);
}

// Each row names the dispatcher method and the one printer-utility operation it must reach.
// Several methods reach an operation with a different name, for example GetQuaylinkFolder reaches
// DeleteInstallFolder, and GetSourcePath3 passes its argument 9 through. RunPrinterUtilStep 6 has
// no row here; it is one of the rejected types below.
TEST_F(DispatcherTest, ForwardingRowsReachThePrinterUtilityAndReturnItsStatusUnchanged) {
    struct Row {
        const char* what;
        std::function<DWORD(CCustomActions&)> call;
        std::string callee;
    } rows[] = {
        {"CountPrintersAndPorts", [](CCustomActions& a) { return a.CountPrintersAndPorts(); }, "CountPrintersAndPorts"},
        {"UpdatePortState", [](CCustomActions& a) { return a.UpdatePortState(); }, "UpdatePortState"},
        {"GetSourcePath1", [](CCustomActions& a) { return a.GetSourcePath1(); }, "GetSourcePath(1)"},
        {"GetSourcePath2", [](CCustomActions& a) { return a.GetSourcePath2(); }, "GetSourcePath(2)"},
        {"GetSourcePath3", [](CCustomActions& a) { return a.GetSourcePath3(9); }, "GetSourcePath(9)"},
        {"DeleteJnqWorkFiles", [](CCustomActions& a) { return a.DeleteJnqWorkFiles(); }, "DeleteJnqWorkFiles"},
        {"GetQuaylinkFolder", [](CCustomActions& a) { return a.GetQuaylinkFolder(); }, "DeleteInstallFolder"},
        {"CopyLprComponent", [](CCustomActions& a) { return a.CopyLprComponent(); }, "DeleteDiscoveryWorkFolders"},
        {"CleanDriverDirectories", [](CCustomActions& a) { return a.CleanDriverDirectories(); },
         "CleanDriverDirectories"},
        {"GetSourcePathFolder", [](CCustomActions& a) { return a.GetSourcePathFolder(); },
         "DeleteDriverFilesFromSourcePath"},
        {"RunPrinterUtilStep 1", [](CCustomActions& a) { return a.RunPrinterUtilStep(1); }, "StopFennixForInstall"},
        {"RunPrinterUtilStep 2", [](CCustomActions& a) { return a.RunPrinterUtilStep(2); }, "CheckSpoolwatch"},
        {"RunPrinterUtilStep 3", [](CCustomActions& a) { return a.RunPrinterUtilStep(3); }, "SetFirstSpoolerStop"},
        {"RunPrinterUtilStep 4", [](CCustomActions& a) { return a.RunPrinterUtilStep(4); },
         "StopKeloServiceForInstall"},
        {"RunPrinterUtilStep 5", [](CCustomActions& a) { return a.RunPrinterUtilStep(5); }, "CheckPyleServiceState"},
        {"RunPrinterUtilStep 7", [](CCustomActions& a) { return a.RunPrinterUtilStep(7); }, "CheckLindqo"},
        {"RunPrinterObjectStep 1", [](CCustomActions& a) { return a.RunPrinterObjectStep(1); }, "RestartFennix"},
        {"RunPrinterObjectStep 2", [](CCustomActions& a) { return a.RunPrinterObjectStep(2); },
         "RestartSpoolwatchList"},
        {"RunPrinterObjectStep 3", [](CCustomActions& a) { return a.RunPrinterObjectStep(3); },
         "RestartLindqoService(0)"},
        {"RunPrinterObjectStep 4", [](CCustomActions& a) { return a.RunPrinterObjectStep(4); }, "RestartKeloService"},
        {"RunPrinterObjectStep 5", [](CCustomActions& a) { return a.RunPrinterObjectStep(5); }, "RestartPyleService"},
        {"RunPrinterObjectStep 6", [](CCustomActions& a) { return a.RunPrinterObjectStep(6); },
         "RestartSpoolerDependents"},
    };
    for (const auto& row : rows) {
        // Three kinds of answer: success, a nonzero value without the failure high word, and a
        // failure with a different high word (0x8002). Each must come back unchanged, so the
        // dispatcher neither rewraps nor filters what it forwards.
        for (DWORD answer : {0u, 0x01010011u, 0x80020011u}) {
            util->calls.clear();
            util->answers[row.callee] = answer;
            EXPECT_EQ(row.call(actions), answer) << row.what;
            EXPECT_EQ(util->calls, std::vector<std::string>{row.callee}) << row.what;
        }
    }
}

// Types 0, 6 and 8 of the utility table and 0 and 7 of the object table are rejected. Each fails
// with 0x80010001 and error 1, and none of them calls the printer utility.
TEST_F(DispatcherTest, TypesOutsideTheStepTablesFailWithErrorOne) {
    struct Row {
        const char* what;
        std::function<DWORD(CCustomActions&)> call;
    } rows[] = {
        {"RunPrinterUtilStep 0", [](CCustomActions& a) { return a.RunPrinterUtilStep(0); }},
        {"RunPrinterUtilStep 6", [](CCustomActions& a) { return a.RunPrinterUtilStep(6); }},
        {"RunPrinterUtilStep 8", [](CCustomActions& a) { return a.RunPrinterUtilStep(8); }},
        {"RunPrinterObjectStep 0", [](CCustomActions& a) { return a.RunPrinterObjectStep(0); }},
        {"RunPrinterObjectStep 7", [](CCustomActions& a) { return a.RunPrinterObjectStep(7); }},
    };
    for (const auto& row : rows) {
        g_LastInstallError = 0;
        EXPECT_EQ(row.call(actions), 0x80010001u) << row.what;
        EXPECT_EQ(g_LastInstallError, 1u) << row.what;
    }
    EXPECT_TRUE(util->calls.empty());
}

// The three operations run in a fixed order, and the first failure ends the sequence and is
// returned. A failing UpdatePortState shows the full call list, because it is the last operation
// anyway.
TEST_F(DispatcherTest, PreparePrinterCountsStopsAtTheFirstFailure) {
    struct Case {
        const char* failing;
        std::vector<std::string> calls;
    } cases[] = {
        {"", {"UpdateOneDriverFlag", "CountPrintersAndPorts", "UpdatePortState"}},
        {"UpdateOneDriverFlag", {"UpdateOneDriverFlag"}},
        {"CountPrintersAndPorts", {"UpdateOneDriverFlag", "CountPrintersAndPorts"}},
        {"UpdatePortState", {"UpdateOneDriverFlag", "CountPrintersAndPorts", "UpdatePortState"}},
    };
    for (const auto& c : cases) {
        util->calls.clear();
        // Answers are cleared for each case, so a failing answer set for an earlier case cannot
        // leak into a later one.
        util->answers.clear();
        // An empty `failing` name means every operation succeeds, and the expected result is 0.
        if (*c.failing) util->answers[c.failing] = 0x8001003Fu;
        EXPECT_EQ(actions.PreparePrinterCounts(), *c.failing ? 0x8001003Fu : 0u) << c.failing;
        EXPECT_EQ(util->calls, c.calls) << c.failing;
    }
}

// Three of the five operations fail, yet all five run in order and the sequence returns 0.
TEST_F(DispatcherTest, CleanUpStepsRunAllFiveAndIgnoreTheirResults) {
    for (const char* name : {"DeleteJnqWorkFiles", "DeleteInstallFolder", "DeleteDiscoveryWorkFolders"})
        util->answers[name] = 0x80010018u;
    EXPECT_EQ(actions.RunPrinterUtilSteps14To18(), 0u);
    EXPECT_EQ(util->calls, (std::vector<std::string>{"DeleteJnqWorkFiles", "DeleteInstallFolder",
                                                     "DeleteDiscoveryWorkFolders", "CleanDriverDirectories",
                                                     "DeleteDriverFilesFromSourcePath"}));
}

// Each UI row returns the controller's own status unchanged and writes the controller's answer
// through the pointer: page 1001 comes back as 1003, and dialog type 7 sets the code to 77.
TEST_F(DispatcherTest, UiRowsReturnTheControllerStatusAndItsAnswer) {
    context.ui.pageStatus = 0x11111111u;
    INT page = 1001;
    EXPECT_EQ(actions.UiShowPage(&page), 0x11111111u);
    EXPECT_EQ(page, 1003);
    context.ui.dialogStatus = 5;
    INT code = 0;
    EXPECT_EQ(actions.UiDispatchByType(7, &code), 5u);
    EXPECT_EQ(code, 77);
    EXPECT_EQ(context.ui.calls, (std::vector<std::string>{"ShowPage 1001", "ShowDialogByType 7"}));
}

// Media types 0 and above pass without a message. -1 maps to message 17 and -2 to message 2602. -3
// and -100 share message 2606, so every value below -2 gets the last mapping. The error number is
// the status's low word, for example 0x80010050 gives 80.
TEST_F(DispatcherTest, MediaTypeResultsMapToMessagesAndErrorNumbers) {
    struct Case {
        INT media;
        DWORD result;
        DWORD message;
    } cases[] = {{0, 0, 0}, {3, 0, 0}, {-1, 0x80010048u, 17}, {-2, 0x80010049u, 2602}, {-3, 0x80010050u, 2606},
                 {-100, 0x80010050u, 2606}};
    for (const auto& c : cases) {
        context.messages.clear();
        util->media = c.media;
        EXPECT_EQ(actions.ReadMediaTypeStep(), c.result) << c.media;
        if (c.message) {
            ASSERT_EQ(context.messages.size(), 1u);
            EXPECT_EQ(context.messages[0].number, c.message);
            EXPECT_EQ(g_LastInstallError, c.result & 0xFFFF);
        } else {
            EXPECT_TRUE(context.messages.empty());
        }
    }
}

// The mask texts "0", "" and "none" all count as no missing driver set. Mask "32" fails with
// 0x80010061 (error 97) and shows message 1221 with the environment name "Windows x64". With the
// proxy giving no names, mask "8" still fails but shows no message.
TEST_F(DispatcherTest, MissingDriverSetsFailWithErrorNinetySeven) {
    struct Case {
        const char16_t* mask;
        bool names;
        DWORD result;
        std::u16string shown;  // message 1221's argument, empty for none
    } cases[] = {
        {u"0", true, 0, u""},
        {u"", true, 0, u""},
        {u"none", true, 0, u""},
        {u"32", true, 0x80010061u, u"Windows x64"},
        {u"8", false, 0x80010061u, u""},
    };
    for (const auto& c : cases) {
        context.messages.clear();
        proxy->names = c.names;
        context.Set(u"NotExistDriverSet", c.mask);
        EXPECT_EQ(actions.CheckDriverSetExists(), c.result);
        if (c.shown.empty()) {
            EXPECT_TRUE(context.messages.empty());
        } else {
            ASSERT_EQ(context.messages.size(), 1u);
            EXPECT_EQ(context.messages[0].number, 1221u);
            EXPECT_EQ(context.messages[0].text, c.shown);
        }
    }
}

// The USB preparation asks the proxy with 1. The class-driver removal asks with 0, and only when
// win9x is nonzero and USBCLASSDEL is exactly "1". An empty value or "0" counts as no. Every case
// returns 0 whether or not the proxy is asked.
TEST_F(DispatcherTest, ClassDriverRowsReachTheProxy) {
    EXPECT_EQ(actions.RunUsbPreparationStep(), 0u);
    EXPECT_EQ(proxy->prepared, std::vector<DWORD>{1});
    struct Case {
        DWORD win9x;
        const char16_t* usbClassDel;
        bool removed;
    } cases[] = {{0, u"1", false}, {1, u"0", false}, {1, u"", false}, {1, u"1", true}};
    for (const auto& c : cases) {
        proxy->prepared.clear();
        context.win9x = c.win9x;
        context.Set(u"USBCLASSDEL", c.usbClassDel);
        EXPECT_EQ(actions.RemoveUsbClassDriver(), 0u);
        EXPECT_EQ(proxy->prepared, c.removed ? std::vector<DWORD>{0} : std::vector<DWORD>{});
    }
}

// This report always ends the action as a failure: message 193 is shown, and the status is
// 0x8001001E with error 30.
TEST_F(DispatcherTest, TheDiskSpaceReportShowsItsMessageAndFails) {
    EXPECT_EQ(actions.ReportMessage193(), 0x8001001Eu);
    EXPECT_EQ(g_LastInstallError, 30u);
    ASSERT_EQ(context.messages.size(), 1u);
    EXPECT_EQ(context.messages[0].number, 193u);
}

}  // namespace custom_actions_test
