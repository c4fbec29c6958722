// The firewall component's authorised applications on a firewall that is on
// and one that is off, checked through `machine firewall` as another process
// sees them.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/firewall_exception.h"
#include "host/base/utf.h"
#include "host/com/netfw.h"
#include "tests/support/temp_machine.h"

namespace firewall_exception_test {

using namespace testsupport;

// kPath goes to the component and kPath8 is the same path in UTF-8 for the machine tool; Listed
// matches the tool's output against kPath8, so the two must stay equal character for character.
constexpr const char16_t* kPath = u"C:\\Program Files\\Ordal\\OrdAssist.exe";
constexpr const char* kPath8 = "C:\\Program Files\\Ordal\\OrdAssist.exe";

// The parameter is true for runs with the firewall on and false for runs with it off; SetUp sets
// that state through the machine tool before each test body, so every CFirewallExceptionEx built
// in a test sees it.
class FirewallExceptionTest : public MachineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // An ASSERT in SetUp stops the test when the tool fails, so no test body runs against a
        // firewall in an unknown state.
        ASSERT_EQ(MachineTool({"firewall", On() ? "enable" : "disable"}).exitCode, 0);
    }
    bool On() const { return GetParam(); }
    std::string List() { return MachineTool({"firewall", "list"}).out; }
    // Matches a substring of the list output, so Listed(kPath8, "Ordal Assist") looks for "app",
    // the path, the name and "-1" joined by tabs; "-1" is how an enabled entry shows in the list,
    // and "0" is how a disabled one shows.
    bool Listed(const std::string& path, const std::string& name, const std::string& enabled = "-1") {
        return List().find("app\t" + path + "\t" + name + "\t" + enabled) != std::string::npos;
    }
};

TEST_P(FirewallExceptionTest, AddFindAndRemove) {
    CFirewallExceptionEx firewall;
    EXPECT_EQ(firewall.IsFirewallEnabled(), On() ? 1u : 0u);
    // AddApplication reports 1 in both states, though the next line shows that with the firewall
    // off nothing reaches the list.
    EXPECT_EQ(firewall.AddApplication(u"Ordal Assist", kPath), 1u);
    // A firewall that is off takes nothing.
    EXPECT_EQ(Listed(kPath8, "Ordal Assist"), On());
    EXPECT_EQ(firewall.IsApplicationEnabled(kPath), On() ? 1u : 0u);

    WCHAR out[MAX_PATH] = u"unchanged";
    // The name is looked up without case. With the firewall off the result is still 1 and the
    // buffer keeps "unchanged", and even an unknown name gets 1, so when off no lookup takes
    // place.
    EXPECT_EQ(firewall.FindApplicationPath(u"ORDAL assist", out), 1u);
    EXPECT_EQ(std::u16string(out), On() ? std::u16string(kPath) : u"unchanged");
    // A null output buffer is accepted, and a found name still gives 1.
    EXPECT_EQ(firewall.FindApplicationPath(u"Ordal Assist", nullptr), 1u);
    EXPECT_EQ(firewall.FindApplicationPath(u"Someone Else", out), On() ? 0u : 1u);

    // With the firewall off nothing was added, so there is nothing to remove and the result is 0.
    EXPECT_EQ(firewall.RemoveApplication(kPath), On() ? 1u : 0u);
    EXPECT_FALSE(Listed(kPath8, "Ordal Assist"));
    EXPECT_EQ(firewall.RemoveApplication(kPath), 0u);  // not in the list: the firewall's error
}

TEST_P(FirewallExceptionTest, TheListIsReadWhetherTheFirewallIsOnOrOff) {
    // Entries are added by the tool before the object exists, so IsApplicationEnabled must read
    // the live list; it does so in both states.
    ASSERT_EQ(MachineTool({"firewall", "add", kPath8, "Ordal Assist"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"firewall", "add", "C:\\Tools\\Off.exe", "Off", "--enabled", "0"}).exitCode, 0);
    CFirewallExceptionEx firewall;
    EXPECT_EQ(firewall.IsApplicationEnabled(kPath), 1u);
    EXPECT_EQ(firewall.IsApplicationEnabled(u"C:\\Tools\\Off.exe"), 0u);
    EXPECT_EQ(firewall.IsApplicationEnabled(u"C:\\Tools\\Missing.exe"), 0u);
    EXPECT_EQ(firewall.IsApplicationEnabled(u""), 0u);
    // Already there and enabled: nothing to do.
    EXPECT_EQ(firewall.AddApplication(u"Another Name", kPath), 1u);
    EXPECT_TRUE(Listed(kPath8, "Ordal Assist"));
}

// A disabled entry is replaced under the new name when the firewall is on, but left as it was,
// still disabled, when it is off.
TEST_P(FirewallExceptionTest, ADisabledEntryIsAddedAgainNotSwitchedOn) {
    ASSERT_EQ(MachineTool({"firewall", "add", kPath8, "Old Name", "--enabled", "0"}).exitCode, 0);
    CFirewallExceptionEx firewall;
    EXPECT_EQ(firewall.AddApplication(u"New Name", kPath), 1u);
    if (On())
        EXPECT_TRUE(Listed(kPath8, "New Name")) << List();
    else
        EXPECT_TRUE(Listed(kPath8, "Old Name", "0")) << List();
}

// Null names or paths give 0 in both states without touching the buffer.
TEST_P(FirewallExceptionTest, MissingArguments) {
    CFirewallExceptionEx firewall;
    WCHAR out[MAX_PATH] = {};
    EXPECT_EQ(firewall.AddApplication(nullptr, kPath), 0u);
    EXPECT_EQ(firewall.AddApplication(u"Name", nullptr), 0u);
    EXPECT_EQ(firewall.RemoveApplication(nullptr), 0u);
    EXPECT_EQ(firewall.IsApplicationEnabled(nullptr), 0u);
    EXPECT_EQ(firewall.FindApplicationPath(nullptr, out), 0u);
}

TEST_P(FirewallExceptionTest, WithoutAProfileEveryAnswerIsZero) {
    // Keep this equal to the text passed to the tool on the next line; Init must hand back exactly
    // that value.
    const HRESULT failure = static_cast<HRESULT>(0x800706D9);
    ASSERT_EQ(MachineTool({"firewall", "fail", "manager", "0x800706D9"}).exitCode, 0);
    CFirewallExceptionEx firewall;
    WCHAR out[MAX_PATH] = {};
    EXPECT_EQ(firewall.IsFirewallEnabled(), 0u);
    EXPECT_EQ(firewall.AddApplication(u"Ordal Assist", kPath), 0u);
    EXPECT_EQ(firewall.FindApplicationPath(u"Ordal Assist", out), 0u);
    EXPECT_EQ(firewall.RemoveApplication(kPath), 0u);
    // Every call failed and Init returns the manager's error. After the tool clears the failure
    // with "0", Init on the same object gives S_OK and answers resume, so Init can be repeated on
    // an object whose first setup failed.
    EXPECT_EQ(firewall.Init(), failure);
    ASSERT_EQ(MachineTool({"firewall", "fail", "manager", "0"}).exitCode, 0);
    EXPECT_EQ(firewall.Init(), S_OK);
    EXPECT_EQ(firewall.IsFirewallEnabled(), On() ? 1u : 0u);
}

TEST_P(FirewallExceptionTest, ComOfAnotherModeIsUsedAndLeftAsItWas) {
    HRESULT afterwards = E_FAIL;
    // 99 is neither 0 nor 1, so if the worker body never assigns it, the check fails.
    DWORD enabled = 99;
    std::thread worker([&] {
        // The thread sets up COM as multithreaded before the object exists. The object must work
        // in that mode and must leave it in place when destroyed; CoCreateInstance gives S_OK
        // afterwards only if it did.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            CFirewallExceptionEx firewall;
            enabled = firewall.IsFirewallEnabled();
        }
        // The thread's own initialisation still stands.
        INetFwMgr* manager = nullptr;
        afterwards = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                      reinterpret_cast<void**>(&manager));
        if (manager) manager->Release();
        CoUninitialize();
    });
    worker.join();
    EXPECT_EQ(enabled, On() ? 1u : 0u);
    EXPECT_EQ(afterwards, S_OK);
}

TEST_P(FirewallExceptionTest, ComIsReleasedWithTheObject) {
    // afterwards starts at S_OK so that a worker that never assigns it fails the check.
    HRESULT afterwards = S_OK;
    std::thread worker([&] {
        { CFirewallExceptionEx firewall; }
        INetFwMgr* manager = nullptr;
        afterwards = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                      reinterpret_cast<void**>(&manager));
        if (manager) manager->Release();
    });
    worker.join();
    EXPECT_EQ(afterwards, CO_E_NOTINITIALIZED);
}

// The name generator gives each test an On or Off suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(FirewallOnAndOff, FirewallExceptionTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

}  // namespace firewall_exception_test
