// The firewall steps over the machine's firewall (`machine firewall`): Setup's
// own authorisation through COM and its undoing at the finish, the module
// exception of a platform-210 module through the stand-in helper, and the
// module helper's question and answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/status.h"
#include "engine/firewall_steps.h"
#include "engine/install_runner.h"
#include "engine/module_info.h"
#include "host/com/netfw.h"
#include "host/fs/env.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace firewall_steps_test {

using namespace enginetest;
using testsupport::MachineTool;

// Tests run as a wizard (runMode 0) unless they change it. `setup` is the setup.exe beside the
// running test program, the path whose firewall entry is queried and changed.
class FirewallTest : public testsupport::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        context.actions = &actions;
        context.runMode = 0;
        WCHAR program[MAX_PATH] = {};
        // With a null module GetModuleFileNameW gives the running program's path; everything after
        // its last backslash is replaced by setup.exe, e.g. C:\T\tests.exe becomes C:\T\setup.exe.
        // Without a backslash npos + 1 wraps to 0 and only "setup.exe" is left.
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        setup = program;
        setup = setup.substr(0, setup.find_last_of(u'\\') + 1) + u"setup.exe";
    }
    std::u16string Get(const char16_t* name) {
        WCHAR value[kPropertyBufferSize];
        context.store.GetProperty(name, value);
        return value;
    }
    // The numbers of the messages shown, in the order in which they were shown.
    std::vector<DWORD> Asked() const {
        std::vector<DWORD> numbers;
        for (const auto& m : context.messages) numbers.push_back(m.number);
        return numbers;
    }
    // Runs `machine firewall` with the given arguments. A failed ASSERT here only leaves this
    // helper, so the calling test goes on after the failure is recorded.
    static void Firewall(const std::vector<std::string>& args) {
        std::vector<std::string> full{"firewall"};
        full.insert(full.end(), args.begin(), args.end());
        auto r = MachineTool(full);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The platform-210 module OrdalPCL6 with its helpers in the work folder
    // and the module helper in the system folder.
    void Platform(const char16_t* code) {
        // The module's name, product and platform go into the properties before the helpers are
        // copied.
        context.Set(u"MODULENAME", u"OrdalPCL6");
        context.Set(u"VELIXPRODUCTNAME", u"ORDAL_PCL6");
        context.Set(u"VELIXPLATFORM", code);
        WCHAR work[MAX_PATH] = {};
        // The work folder may not exist yet on a fresh machine, hence create_directories;
        // overwrite_existing lets Platform run more than once on the same machine without the copy
        // throwing.
        ASSERT_EQ(context.GetSystemInfo()->GetInstTempFolder(work, MAX_PATH), 0u);
        const auto folder = M().Linux(host::U8(work));
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(FWHELPER_MODULE, folder / "OrdalPCL6Fw.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(MODHELPER_MODULE, folder / "OrdalPCL6Hlp.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        // The module helper is also put into the system folder, the one the finish hands the
        // answer back to.
        WCHAR system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        std::filesystem::copy_file(MODHELPER_MODULE, M().Linux(host::U8(system)) / "OrdalPCL6Hlp.dll",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Journal lines of one kind, e.g. "fwhelper" or "modhelper", from index `from` onwards.
    static std::vector<std::string> JournalOf(const std::string& kind, size_t from) {
        std::vector<std::string> lines;
        const auto journal = host::ReadJournal();
        for (size_t i = from; i < journal.size(); ++i)
            if (journal[i].kind == kind) lines.push_back(journal[i].text);
        return lines;
    }

    FakeContext context;
    AdoptingActions actions;
    std::u16string setup;
};

TEST_F(FirewallTest, SetupIsAuthorisedAfterTheQuestionAndUndoneAtTheFinish) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> prepare;
        std::map<DWORD, INT> answers;
        std::vector<DWORD> asked;
        const char16_t* exists;
        const char16_t* yesNo;
        INT listedAfter;     // QueryAuthorizedApplication after the authorisation
        INT listedRestored;  // ... after the finish undid it
    } cases[] = {
        {"firewall off", {{"disable"}}, {}, {}, u"0", u"Yes", 0, 0},
        {"not listed, Yes", {}, {}, {9049}, u"1", u"Yes", 2, 0},
        {"not listed, No", {}, {{9049, 7}}, {9049}, u"0", u"Yes", 0, 0},
        {"listed but disabled", {{"add", "%SETUP%", "Old", "--enabled", "0"}}, {}, {9049}, u"2", u"Yes", 2, 1},
        {"listed and enabled", {{"add", "%SETUP%", "Old"}}, {}, {}, u"0", u"Yes", 2, 2},
        {"addition fails, go on", {{"fail", "Add", "0x80070005"}}, {}, {9049, 9051}, u"0", u"Yes", 0, 0},
        {"addition fails, stop", {{"fail", "Add", "0x80070005"}}, {{9051, 7}}, {9049, 9051}, u"0", u"No", 0, 0},
    };
    // Trace "listed but disabled": setup.exe is added with --enabled 0, the question 9049 is
    // asked, EXISTSETUPICF becomes "2", the entry is then listed as 2, and the finish brings it
    // back to 1. "not listed, Yes" gives "1", then 2, then 0, so the finish returns each entry to
    // what it was before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so one case's firewall entries, failures and state do not
        // reach the next.
        machine_ = std::make_unique<testsupport::TempMachine>();
        // Copied by value, because the const case table cannot take the setup path in place of
        // %SETUP%.
        for (auto args : c.prepare) {
            for (auto& arg : args)
                if (arg == "%SETUP%") arg = host::U8(setup);
            Firewall(args);
        }
        context.messages.clear();
        context.answers = c.answers;
        context.Set(u"EXISTSETUPICF", u"0");
        context.Set(u"YESNO", u"0");
        AuthorizeSetupInFirewall();
        EXPECT_EQ(Asked(), c.asked);
        EXPECT_EQ(Get(u"EXISTSETUPICF"), c.exists);
        EXPECT_EQ(Get(u"YESNO"), c.yesNo);
        // The Add failure is cleared and the firewall is enabled before the query, so the query
        // sees the real list even after a case that disabled the firewall or made additions fail.
        Firewall({"fail", "Add", "0"});
        Firewall({"enable"});
        EXPECT_EQ(QueryAuthorizedApplication(setup.c_str()), c.listedAfter);
        context.messages.clear();
        // Undoing asks nothing in any of these cases; only a failed removal is reported (see
        // FailedUndoIsReported).
        RestoreSetupInFirewall();
        EXPECT_TRUE(context.messages.empty());
        EXPECT_EQ(QueryAuthorizedApplication(setup.c_str()), c.listedRestored);
    }
}

// In a silent run YESNO becomes "Yes" and nothing is added. With EXISTSETUPICF at "1" an entry
// added afterwards is still listed as 2 after RestoreSetupInFirewall, and the helper call asks
// nothing.
TEST_F(FirewallTest, SilentRunsLeaveTheFirewallAlone) {
    context.runMode = 1;
    context.Set(u"EXISTSETUPICF", u"1");
    AuthorizeSetupInFirewall();
    EXPECT_EQ(Get(u"YESNO"), u"Yes");
    EXPECT_EQ(QueryAuthorizedApplication(setup.c_str()), 0);
    Firewall({"add", host::U8(setup), "Setup"});
    RestoreSetupInFirewall();
    EXPECT_EQ(QueryAuthorizedApplication(setup.c_str()), 2);
    CallFirewallHelperDll();
    EXPECT_TRUE(context.messages.empty());
}

// A removal made to fail with 0x80070005 during the undo is reported as message 9050 and nothing
// else.
TEST_F(FirewallTest, FailedUndoIsReported) {
    Firewall({"add", host::U8(setup), "Setup"});
    Firewall({"fail", "Remove", "0x80070005"});
    context.Set(u"EXISTSETUPICF", u"1");
    RestoreSetupInFirewall();
    EXPECT_EQ(Asked(), std::vector<DWORD>{9050});
}

// The answers go from 1 to 2 when exceptions are not allowed and to 0 when the firewall is
// disabled. Once the manager cannot be created, availability is 0, the state and every query
// answer 3, and an addition returns 0.
TEST_F(FirewallTest, FirewallStateAndQueries) {
    EXPECT_EQ(IsFirewallAvailable(), 1);
    EXPECT_EQ(GetFirewallState(), 1);
    Firewall({"exceptions", "not-allowed"});
    EXPECT_EQ(GetFirewallState(), 2);
    Firewall({"disable"});
    EXPECT_EQ(GetFirewallState(), 0);
    EXPECT_EQ(QueryAuthorizedApplication(u""), 3);
    Firewall({"fail", "manager", "0x80040154"});
    EXPECT_EQ(IsFirewallAvailable(), 0);
    EXPECT_EQ(GetFirewallState(), 3);
    EXPECT_EQ(QueryAuthorizedApplication(setup.c_str()), 3);
    EXPECT_EQ(AddAuthorizedApplication(setup.c_str(), u"Setup", 1), 0);
}

// On a thread whose COM is in another mode the queries still answer, and the
// thread's own initialisation stands afterwards.
TEST_F(FirewallTest, ComOfAnotherModeIsUsedAndLeftAsItWas) {
    INT state = -1, available = -1;
    HRESULT afterwards = E_FAIL;
    // The worker enters the multithreaded apartment before calling the firewall queries. The
    // CoCreateInstance afterwards succeeds only if its COM initialisation is still in place, and
    // CoUninitialize balances its own CoInitializeEx.
    std::thread worker([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        available = IsFirewallAvailable();
        state = GetFirewallState();
        INetFwMgr* manager = nullptr;
        afterwards = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                      reinterpret_cast<void**>(&manager));
        if (manager) manager->Release();
        CoUninitialize();
    });
    // The thread is joined before its results are read; an ASSERT failure inside the lambda only
    // leaves the lambda.
    worker.join();
    EXPECT_EQ(available, 1);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(afterwards, S_OK);
}

TEST_F(FirewallTest, Platform210ModuleExceptionIsDecidedAndApplied) {
    struct Case {
        const char* name;
        DWORD mode;
        const char* state;  // "" none, "0" listed disabled, "-1" listed enabled
        const char16_t* silentConfig;
        std::map<DWORD, INT> answers;
        INT decided;
        const char16_t* addRpc;
        const char* applied;  // the helper's journal line, "" none
    } cases[] = {
        {"silent, config 1", 1, "", u"1", {}, 1, u"1", "module ordalpcl6 product=ORDAL_PCL6 enable=1 -> 1"},
        {"silent, config other", 1, "0", u"x", {}, 1, u"2", "module ordalpcl6 product=ORDAL_PCL6 enable=0 -> 1"},
        {"silent, config empty", 1, "", u"", {}, 1, u"2", "module ordalpcl6 product=ORDAL_PCL6 enable=0 -> 1"},
        {"wizard, Yes", 0, "", u"0", {}, 1, u"1", "module ordalpcl6 product=ORDAL_PCL6 enable=1 -> 1"},
        {"wizard, No", 0, "0", u"0", {{9043, 7}}, 1, u"2", "module ordalpcl6 product=ORDAL_PCL6 enable=0 -> 1"},
        {"already enabled", 0, "-1", u"0", {}, 1, u"0", ""},
    };
    // Trace "wizard, No": the entry is listed but disabled, question 9043 is asked and answered
    // with 7, ADDRPCSICF becomes "2", and the helper applies enable=0 with result 1. An entry that
    // is already enabled sets "0", asks nothing and leaves no helper line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine_ = std::make_unique<testsupport::TempMachine>();
        Platform(u"210");
        // The case's state goes into the firewall as the entry's --enabled value before the
        // decision.
        if (*c.state) Firewall({"add", "ordalpcl6", "ordalpcl6", "--enabled", c.state});
        context.runMode = c.mode;
        context.answers = c.answers;
        context.messages.clear();
        context.Set(u"SILENTRPCSICFCONFIG", c.silentConfig);
        CModuleInfo module;
        EXPECT_EQ(DecideRpcFirewallException(module.GetModuleName().GetString(), module.GetDisplayName().GetString()),
                  c.decided);
        EXPECT_EQ(Get(u"ADDRPCSICF"), c.addRpc);
        // The question 9043 is expected only in a wizard run whose module entry is not already
        // enabled.
        EXPECT_EQ(Asked(), c.mode == 0 && std::string(c.state) != "-1" ? std::vector<DWORD>{9043}
                                                                       : std::vector<DWORD>{});
        const size_t from = host::ReadJournal().size();
        CActionGroupFinishEx finish;
        finish.AddRpcFirewallException();
        const auto lines = JournalOf("fwhelper", from);
        if (*c.applied) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.applied);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// These steps build on one another: the helper stays not ready throughout, yet the resumed run
// still returns 1 and keeps "2", so a resumed run decides without asking the helper.
TEST_F(FirewallTest, Platform210HelperFailures) {
    Platform(u"210");
    CModuleInfo module;
    const LPCWSTR name = module.GetModuleName().GetString();
    const LPCWSTR display = module.GetDisplayName().GetString();
    // A helper that is not ready decides nothing.
    M().SetIni("FirewallHelper", "Ready", "0");
    context.Set(u"ADDRPCSICF", u"1");
    EXPECT_EQ(DecideRpcFirewallException(name, display), 0);
    EXPECT_EQ(Get(u"ADDRPCSICF"), u"0");
    // A resumed run keeps the interrupted run's decision.
    context.resume = 1;
    context.Set(u"ADDRPCSICF", u"2");
    EXPECT_EQ(DecideRpcFirewallException(name, display), 1);
    EXPECT_EQ(Get(u"ADDRPCSICF"), u"2");
    // A failed application is reported with the display name.
    M().SetIni("FirewallHelper", "Fail", "FwHlpApplyModuleException");
    // The failure is made to happen in FwHlpApplyModuleException; the product's name goes to the
    // helper, but the message carries the display name.
    EXPECT_EQ(ApplyRpcFirewallException(name, module.GetProductName().GetString(), display), 0);
    ASSERT_EQ(context.messages.size(), 1u);
    EXPECT_EQ(context.messages[0].number, 9044u);
    EXPECT_EQ(context.messages[0].text, display);
}

TEST_F(FirewallTest, ModuleHelperQuestionAndAnswer) {
    Platform(u"0");
    // The question is asked only while the helper wants it.
    M().SetIni("ModuleHelper", "Answered", "1");
    CallFirewallHelperDll();
    EXPECT_TRUE(context.messages.empty());
    EXPECT_EQ(Get(modulenames::kHelperAnswerProperty), u"");
    M().SetIni("ModuleHelper", "Answered", "0");
    context.answers = {{9054, 7}};
    CallFirewallHelperDll();
    EXPECT_EQ(Asked(), std::vector<DWORD>{9054});
    EXPECT_EQ(Get(modulenames::kHelperAnswerProperty), u"2");

    // The last step hands the answer back to the helper of the system folder.
    struct Case {
        const char16_t* platform;
        const char16_t* answer;
        const char* call;
    } cases[] = {
        {u"0", u"1", "finish yes"}, {u"0", u"2", "finish no"}, {u"300", u"1", "finish yes"},
        {u"0", u"Yes", ""},         {u"0", u"", ""},           {u"310", u"1", ""},
    };
    // Only the answers "1" and "2" reach the system folder's helper, as "finish yes" and "finish
    // no", and only on platforms 0 and 300. "Yes", an empty answer or platform 310 make no call.
    for (const auto& c : cases) {
        context.Set(u"VELIXPLATFORM", c.platform);
        context.Set(modulenames::kHelperAnswerProperty, c.answer);
        const size_t from = host::ReadJournal().size();
        CActionGroupFinishEx finish;
        finish.AddRpcFirewallException();
        const auto lines = JournalOf("modhelper", from);
        if (*c.call) {
            ASSERT_EQ(lines.size(), 1u) << host::U8(c.answer);
            EXPECT_EQ(lines[0], c.call);
        } else {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
}

// The questions before the installation is confirmed, by the module's platform
// and the dynamic installation.
TEST_F(FirewallTest, ModuleQuestionsBeforeTheConfirmation) {
    struct Case {
        const char16_t* platform;
        const char16_t* dynamic;
        std::vector<DWORD> asked;
    } cases[] = {
        {u"210", u"Yes", {9043, 9054}},
        {u"210", u"No", {9043}},
        {u"0", u"Yes", {9054}},
        {u"310", u"Yes", {}},
    };
    // The helpers are copied once for platform 210; each case then only changes VELIXPLATFORM and
    // DYNAMICINST. Platform 210 asks 9043, and 9054 follows only with DYNAMICINST at "Yes";
    // platform 0 asks only 9054, and 310 asks nothing.
    Platform(u"210");
    for (const auto& c : cases) {
        context.Set(u"VELIXPLATFORM", c.platform);
        context.Set(u"DYNAMICINST", c.dynamic);
        context.messages.clear();
        AskModuleFirewallQuestions();
        EXPECT_EQ(Asked(), c.asked) << host::U8(c.platform) << " " << host::U8(c.dynamic);
    }
}

}  // namespace firewall_steps_test
