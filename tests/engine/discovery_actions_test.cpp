// The discovery actions: the cabinet put into the work folder once, and the
// silent discovery's outcome turned into an error number and a message line,
// with the spooler started whatever the outcome.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/status.h"
#include "engine/custom_actions.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace discovery_actions_test {

using namespace enginetest;

// Records the started service's name, so the tests can check that the spooler is started whatever
// the discovery's outcome.
class StartRecordingUtil : public RecordingPrinterUtil {
public:
    DWORD NetStartService(LPCWSTR name) override {
        calls.push_back("NetStartService(" + host::U8(name) + ")");
        return 0;
    }
};

// The library is loaded before any test and the work folder exists. The medium's DDI folder does
// not exist until PlaceCabinet creates it. Strings 1105 to 1107 are the texts the discovery
// outcomes put on the error lines.
class DiscoveryActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_LastInstallError = 0;
        machine.StageInsCmn();
        util = new StartRecordingUtil;
        library = new RecordingLibrary;
        actions.Adopt(new NamingProxy, util, library);
        ASSERT_EQ(library->Load(), 0u);
        context.actions = &actions;
        context.Set(u"SOURCEDIR", u"C:\\Medium\\MISC\\");
        context.Set(u"TEMPPATH", u"C:\\Work\\");
        context.Set(u"SILENTPATH", u"C:\\Silent.ini");
        context.strings = {{1105, u"search failed"}, {1106, u"no lists"}, {1107, u"nothing found"}};
        std::filesystem::create_directories(machine.Linux("C:\\Work"));
    }
    // Copies the sample cabinet to SOURCEDIR\DDI\Cab1.cab, where the extraction looks for it.
    void PlaceCabinet() {
        std::filesystem::create_directories(machine.Linux("C:\\Medium\\MISC\\DDI"));
        std::filesystem::copy_file(testsupport::BuildDir() / "samples" / "Cab1.cab",
                                   machine.Linux("C:\\Medium\\MISC\\DDI\\Cab1.cab"));
    }
    testsupport::TempMachine machine;
    FakeContext context;
    AdoptingActions actions;
    StartRecordingUtil* util = nullptr;
    RecordingLibrary* library = nullptr;
};

// The first call extracts into the work folder's DDI subfolder. The second call finds that folder
// and succeeds without an error number.
TEST_F(DiscoveryActionsTest, TheCabinetIsExtractedOnceAndAnExistingFolderCountsAsDone) {
    PlaceCabinet();
    EXPECT_EQ(actions.ExtractDiscoveryCabinet(), 0u);
    EXPECT_TRUE(std::filesystem::exists(machine.Linux("C:\\Work\\DDI\\Cab1.txt")));
    EXPECT_EQ(actions.ExtractDiscoveryCabinet(), 0u);
    EXPECT_EQ(g_LastInstallError, 0u);
}

// With no cabinet, the action fails with 0x8001000C (error 12). When both the cabinet and the work
// folder are missing, the work-folder failure 0x80010009 (error 9) is the one reported.
TEST_F(DiscoveryActionsTest, AMissingCabinetOrWorkFolderFails) {
    EXPECT_EQ(actions.ExtractDiscoveryCabinet(), 0x8001000Cu);
    EXPECT_EQ(g_LastInstallError, 12u);
    context.Set(u"TEMPPATH", u"C:\\Missing\\Work\\");
    EXPECT_EQ(actions.ExtractDiscoveryCabinet(), 0x80010009u);
    EXPECT_EQ(g_LastInstallError, 9u);
}

// A Silent.ini without [Discovery Models] gives 0x80010019 and string 1106. Listed models without
// the discovery libraries give 0x80010037 and string 1105. Each adds exactly one error line and
// starts SPOOLER once.
TEST_F(DiscoveryActionsTest, OutcomesBecomeErrorNumbersAndMessageLinesAndTheSpoolerIsStarted) {
    struct Case {
        const char* what;
        const char* silentIni;
        DWORD status;
        const char16_t* line;
    } cases[] = {
        {"no lists", "[Printer Info]\r\n", 0x80010019u, u"no lists"},
        {"lists but no libraries", "[Discovery Models]\r\nOrdal LP 1200 PCL6\r\n", 0x80010037u, u"search failed"},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(machine.Linux("C:\\Silent.ini"), c.silentIni);
        // The error lines and calls are cleared per case, so each expects exactly one line and one
        // start.
        context.errors.clear();
        util->calls.clear();
        EXPECT_EQ(actions.RunSilentDiscovery(), c.status) << c.what;
        EXPECT_EQ(context.errors, std::vector<std::u16string>{c.line}) << c.what;
        EXPECT_EQ(util->calls, std::vector<std::string>{"NetStartService(SPOOLER)"}) << c.what;
    }
}

}  // namespace discovery_actions_test
