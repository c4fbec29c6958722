// The step that stands in for the full finish: an integrating installer hears
// the run's error number.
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
    }
    FakeContext context;
    AdoptingActions actions;
};

TEST_F(InterimStepsTest, FinishTellsAnIntegratingInstallerTheErrorNumber) {
    // Creates a top-level window of class IntegratorClass through the machine tool; the first line
    // of its output is the window handle as text.
    testsupport::RunResult window = testsupport::MachineTool({"window", "add", "IntegratorClass", "Integrator"});
    ASSERT_EQ(window.exitCode, 0) << window.err;
    const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
    struct Case {
        std::u16string window;
        // Neither "NULL" nor an empty value posts anything; the real handle gets exactly one post.
        bool posted;
    } cases[] = {{u"NULL", false}, {u"", false}, {host::U16(handle), true}};
    for (const auto& c : cases) {
        // The journal length is taken before the call, so only entries this run adds are searched.
        const auto before = host::ReadJournal().size();
        context.Set(u"INTEGRATEDINSTALLER", c.window.c_str());
        g_LastInstallError = 38;
        // FinishInstall returns 0 in every case, whether it posts or not.
        EXPECT_EQ(actions.FinishInstall(), 0u);
        const auto journal = host::ReadJournal();
        std::vector<std::string> reports;
        for (size_t i = before; i < journal.size(); ++i)
            if (journal[i].text.find("msg=0x0401") != std::string::npos) reports.push_back(journal[i].text);
        ASSERT_EQ(reports.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            // The post carries wParam 0, and the 38 put in g_LastInstallError arrives as lParam.
            EXPECT_NE(reports[0].find("wParam=0 lParam=38"), std::string::npos) << reports[0];
        }
    }
}

}  // namespace
