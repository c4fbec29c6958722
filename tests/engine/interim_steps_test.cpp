// The steps that stand in for the full initial set-up and finish: the work
// folder gets the driver set's INI files and the file-list properties their
// folders, and an integrating installer hears the run's error number.
#include <gtest/gtest.h>

#include "core/status.h"
#include "engine/custom_actions.h"
#include "host/machine/machine.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

using namespace enginetest;

namespace {

class InterimStepsTest : public testsupport::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_LastInstallError = 0;
        context.Set(u"ProgramFilesFolder", u"C:\\Program Files");
        context.Set(u"SOURCEDIR", u"C:\\Medium\\MISC\\");
        actions.Adopt(nullptr, new CPrinterUtilEx, nullptr);
        context.actions = &actions;
    }
    std::u16string Get(const char16_t* name) {
        WCHAR value[kPropertyBufferSize];
        context.store.GetProperty(name, value);
        return value;
    }
    FakeContext context;
    AdoptingActions actions;
};

TEST_F(InterimStepsTest, DriverSetIniFilesAreStagedAndRead) {
    testsupport::WriteFile(M().Linux("C:\\Medium\\MISC\\InsDrv.ini"),
                           "[Installer Info]\r\nProduct=ORDAL_PS\r\nPDL=PS\r\nPDL_TYPE=ps\r\n"
                           "[DriverSetPath]\r\nPDriverx64=Win2003VISTA_x64\r\n");
    testsupport::WriteFile(M().Linux("C:\\Medium\\MISC\\Envini.INI"), "[CommonIniData]\r\n");
    EXPECT_EQ(actions.InitializeInstallProperties(), 0u);
    EXPECT_EQ(Get(u"TEMPPATH"), u"C:\\Program Files\\Ordal\\InstTemp\\");
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Program Files\\Ordal\\InstTemp\\InsDrv.ini")));
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Program Files\\Ordal\\InstTemp\\Envini.INI")));
    EXPECT_EQ(Get(u"PRODUCT"), u"ORDAL_PS");
    EXPECT_EQ(Get(u"PDL"), u"PS");
    EXPECT_EQ(Get(u"PDL_TYPE"), u"");  // only the exact spellings count
    EXPECT_EQ(Get(u"INSTALLERVERSION"), u"4.10");
    EXPECT_EQ(Get(u"DRIVERFILE_X64"), u"C:\\Medium\\MISC\\Win2003VISTA_x64");
    EXPECT_EQ(Get(u"DRIVERFILE_2KXP"), u"");
}

TEST_F(InterimStepsTest, MissingIniFileShowsMessage25) {
    testsupport::WriteFile(M().Linux("C:\\Medium\\MISC\\InsDrv.ini"), "[Installer Info]\r\n");
    EXPECT_EQ(actions.InitializeInstallProperties(), 0x80010026u);
    EXPECT_EQ(g_LastInstallError, 38u);
    ASSERT_EQ(context.messages.size(), 1u);
    EXPECT_EQ(context.messages[0].number, 25u);
    EXPECT_EQ(context.messages[0].text, u"Envini.INI");
}

TEST_F(InterimStepsTest, FinishTellsAnIntegratingInstallerTheErrorNumber) {
    testsupport::RunResult window = testsupport::MachineTool({"window", "add", "IntegratorClass", "Integrator"});
    ASSERT_EQ(window.exitCode, 0) << window.err;
    const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
    struct Case {
        std::u16string window;
        bool posted;
    } cases[] = {{u"NULL", false}, {u"", false}, {host::U16(handle), true}};
    for (const auto& c : cases) {
        const auto before = host::ReadJournal().size();
        context.Set(u"INTEGRATEDINSTALLER", c.window.c_str());
        g_LastInstallError = 38;
        EXPECT_EQ(actions.FinishInstall(), 0u);
        const auto journal = host::ReadJournal();
        std::vector<std::string> reports;
        for (size_t i = before; i < journal.size(); ++i)
            if (journal[i].text.find("msg=0x0401") != std::string::npos) reports.push_back(journal[i].text);
        ASSERT_EQ(reports.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_NE(reports[0].find("wParam=0 lParam=38"), std::string::npos) << reports[0];
        }
    }
}

}  // namespace
