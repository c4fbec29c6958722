// The firewall through its COM interfaces, on a firewall that is on and one
// that is off, and seen from another process through `machine firewall`.
#include <gtest/gtest.h>

#include <vector>

#include "host/base/utf.h"
#include "host/com/netfw.h"
#include "tests/support/temp_machine.h"

namespace com_firewall_test {

using namespace testsupport;

// Releases a COM pointer when it goes out of scope.
template <class T>
struct Ptr {
    // Holds at most one reference. Reset releases it and nulls the pointer, so calling Reset
    // early, as TearDown does, turns the later destructor into a no-op.
    T* p = nullptr;
    ~Ptr() { Reset(); }
    void Reset() {
        if (p) p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
    // Overloading unary & hands out the address of the raw pointer, so `&ptr` can go straight to
    // out-parameters such as get_LocalPolicy. A reference already held is not released first.
    T** operator&() { return &p; }
};

// A temporary Bstr built inside a call expression lives until the end of that full expression, so
// the callee sees a valid string for the whole call.
struct Bstr {
    BSTR s;
    explicit Bstr(const char16_t* text) : s(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(s); }
    operator BSTR() const { return s; }
};

// Takes ownership of a BSTR returned by a getter. It converts the string to UTF-8 using the stored
// length rather than a terminator, then frees it.
std::string Take(BSTR s) {
    std::string out = host::U8(std::u16string(s, SysStringLen(s)));
    SysFreeString(s);
    return out;
}

// Each test runs twice. A true parameter turns the firewall on through the machine tool before COM
// starts, and false turns it off.
class FirewallTest : public MachineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_EQ(MachineTool({"firewall", GetParam() ? "enable" : "disable"}).exitCode, 0);
        // The order matters: firewall state first, then COM, then a chain of objects, each taken
        // from the previous one (manager, local policy, current profile, authorized applications).
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                   reinterpret_cast<void**>(&mgr_)),
                  S_OK);
        // The policy is only needed to reach the profile. It is released at the end of SetUp,
        // while the profile and the application list stay held.
        Ptr<INetFwPolicy> policy;
        ASSERT_EQ(mgr_->get_LocalPolicy(&policy), S_OK);
        ASSERT_EQ(policy->get_CurrentProfile(&profile_.p), S_OK);
        ASSERT_EQ(profile_->get_AuthorizedApplications(&apps_.p), S_OK);
    }
    void TearDown() override {
        // All three references are dropped before CoUninitialize, so no COM object is released
        // after the apartment is torn down.
        apps_.Reset();
        profile_.Reset();
        mgr_.Reset();
        CoUninitialize();
        MachineTest::TearDown();
    }
    // Builds an application object, sets its path, name and enabled state, and returns the
    // collection's Add result. Failures of the setters count as test failures rather than being
    // returned, and a failed creation returns early.
    HRESULT AddApp(const char16_t* path, const char16_t* name, VARIANT_BOOL enabled = VARIANT_TRUE) {
        Ptr<INetFwAuthorizedApplication> app;
        HRESULT hr = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_INetFwAuthorizedApplication, reinterpret_cast<void**>(&app.p));
        if (FAILED(hr)) return hr;
        EXPECT_EQ(app->put_ProcessImageFileName(Bstr(path)), S_OK);
        EXPECT_EQ(app->put_Name(Bstr(name)), S_OK);
        EXPECT_EQ(app->put_Enabled(enabled), S_OK);
        return apps_->Add(app.p);
    }
    LONG Count() {
        // Starts at -1 so that a failed get_Count which writes nothing cannot pass for a count.
        LONG n = -1;
        EXPECT_EQ(apps_->get_Count(&n), S_OK);
        return n;
    }
    Ptr<INetFwMgr> mgr_;
    Ptr<INetFwProfile> profile_;
    Ptr<INetFwAuthorizedApplications> apps_;
};

// Names the instances On for true and Off for false.
INSTANTIATE_TEST_SUITE_P(Firewall, FirewallTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_P(FirewallTest, ApplicationsAddedFoundEnumeratedRemoved) {
    // 1 is neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that leaves the value untouched
    // fails the comparison.
    VARIANT_BOOL on = 1;
    ASSERT_EQ(profile_->get_FirewallEnabled(&on), S_OK);
    EXPECT_EQ(on, GetParam() ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(profile_->get_ExceptionsNotAllowed(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);

    EXPECT_EQ(AddApp(u"C:\\Program Files\\Ordal\\Monitor.exe", u"Ordal Monitor"), S_OK);
    EXPECT_EQ(AddApp(u"C:\\Program Files\\Ordal\\Search.exe", u"Ordal Search", VARIANT_FALSE), S_OK);
    // The same path in other case replaces the first entry, in its place.
    EXPECT_EQ(AddApp(u"c:\\program files\\ordal\\MONITOR.EXE", u"Ordal Status Monitor"), S_OK);
    // Three adds leave two entries, because the mixed-case Monitor path replaced the first one.
    EXPECT_EQ(Count(), 2);

    Ptr<INetFwAuthorizedApplication> found;
    // Lookup ignores case, so the upper-case path finds the entry that was added as disabled.
    ASSERT_EQ(apps_->Item(Bstr(u"C:\\PROGRAM FILES\\ORDAL\\SEARCH.EXE"), &found), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(found->get_Name(&name), S_OK);
    EXPECT_EQ(Take(name), "Ordal Search");
    VARIANT_BOOL enabled = 1;
    EXPECT_EQ(found->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_FALSE);
    // The enumeration below sees this change and lists Search as VARIANT_TRUE.
    EXPECT_EQ(found->put_Enabled(VARIANT_TRUE), S_OK);  // written through to the firewall

    Ptr<INetFwAuthorizedApplication> missing;
    // A missing path answers not found and leaves the out pointer null.
    EXPECT_EQ(apps_->Item(Bstr(u"C:\\absent.exe"), &missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(missing.p, nullptr);

    // Enumeration: IDispatch items that answer the application interface.
    Ptr<IUnknown> unknown;
    ASSERT_EQ(apps_->get__NewEnum(&unknown), S_OK);
    Ptr<IEnumVARIANT> e;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e.p)), S_OK);
    std::vector<std::pair<std::string, VARIANT_BOOL>> seen;
    // Two passes check that Reset restarts the enumeration and yields the same items again.
    for (int pass = 0; pass < 2; ++pass) {
        seen.clear();
        ASSERT_EQ(e->Reset(), S_OK);
        VARIANT v;
        VariantInit(&v);
        ULONG fetched = 0;
        // The size bound stops a runaway enumerator after ten items instead of looping forever.
        while (e->Next(1, &v, &fetched) == S_OK && seen.size() < 10) {
            EXPECT_EQ(fetched, 1u);
            ASSERT_EQ(v.vt, VT_DISPATCH);
            Ptr<INetFwAuthorizedApplication> app;
            ASSERT_EQ(v.pdispVal->QueryInterface(IID_INetFwAuthorizedApplication, reinterpret_cast<void**>(&app.p)),
                      S_OK);
            BSTR path = nullptr;
            app->get_ProcessImageFileName(&path);
            VARIANT_BOOL en = 0;
            app->get_Enabled(&en);
            seen.emplace_back(Take(path), en);
            VariantClear(&v);
        }
        // Once the enumerator is exhausted, Next reports zero fetched.
        EXPECT_EQ(fetched, 0u);
    }
    // Items come in insertion order. The replaced entry is still first but carries the case of the
    // path that replaced it.
    const std::vector<std::pair<std::string, VARIANT_BOOL>> expected = {
        {"c:\\program files\\ordal\\MONITOR.EXE", VARIANT_TRUE},
        {"C:\\Program Files\\Ordal\\Search.exe", VARIANT_TRUE},
    };
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(e->Reset(), S_OK);
    // After Reset and Skip(1) the position is on the second item. The clone starts from there, so
    // one item remains and Skip(2) returns S_FALSE.
    EXPECT_EQ(e->Skip(1), S_OK);
    Ptr<IEnumVARIANT> copy;
    ASSERT_EQ(e->Clone(&copy.p), S_OK);
    EXPECT_EQ(copy->Skip(2), S_FALSE);  // one was left

    // Removal also ignores case. Removing the same path again reports not found, and the count
    // drops from two to one.
    EXPECT_EQ(apps_->Remove(Bstr(u"C:\\Program Files\\Ordal\\search.exe")), S_OK);
    EXPECT_EQ(apps_->Remove(Bstr(u"C:\\Program Files\\Ordal\\search.exe")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Count(), 1);
}

TEST_P(FirewallTest, AnotherProcessSeesTheChanges) {
    EXPECT_EQ(AddApp(u"C:\\Ordal\\Setup.exe", u"Ordal Setup"), S_OK);
    // Flips the firewall to the opposite of how SetUp left it, so the listing reads "no" in the On
    // instance and "yes" in the Off one.
    EXPECT_EQ(profile_->put_FirewallEnabled(GetParam() ? VARIANT_FALSE : VARIANT_TRUE), S_OK);
    // The machine tool runs in another process, and its listing shows the changes made here
    // through COM.
    auto list = MachineTool({"firewall", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find(std::string("enabled\t") + (GetParam() ? "no" : "yes")), std::string::npos) << list.out;
    // -1 is VARIANT_TRUE, the enabled state AddApp gave this entry.
    EXPECT_NE(list.out.find("app\tC:\\Ordal\\Setup.exe\tOrdal Setup\t-1"), std::string::npos) << list.out;

    // Changes made by the other process show through this process's existing collection: Setup is
    // removed despite the lower-case path, and Helper is present and disabled.
    ASSERT_EQ(MachineTool({"firewall", "add", "C:\\Tools\\Helper.exe", "Helper", "--enabled", "0"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"firewall", "remove", "c:\\ordal\\setup.exe"}).exitCode, 0);
    EXPECT_EQ(Count(), 1);
    Ptr<INetFwAuthorizedApplication> helper;
    ASSERT_EQ(apps_->Item(Bstr(u"C:\\Tools\\Helper.exe"), &helper), S_OK);
    VARIANT_BOOL en = 1;
    helper->get_Enabled(&en);
    EXPECT_EQ(en, VARIANT_FALSE);
}

TEST_P(FirewallTest, InjectedFailures) {
    const HRESULT denied = E_ACCESSDENIED;
    // Injects a failure into Add. Add then returns the injected code, which the test expects to
    // equal E_ACCESSDENIED, and nothing is stored, so the count stays 0.
    ASSERT_EQ(MachineTool({"firewall", "fail", "Add", "0x80070005"}).exitCode, 0);
    EXPECT_EQ(AddApp(u"C:\\Ordal\\Setup.exe", u"Ordal Setup"), denied);
    EXPECT_EQ(Count(), 0);
    // Zero clears the injected failure, so the same Add succeeds.
    ASSERT_EQ(MachineTool({"firewall", "fail", "Add", "0"}).exitCode, 0);
    EXPECT_EQ(AddApp(u"C:\\Ordal\\Setup.exe", u"Ordal Setup"), S_OK);

    // With a manager failure injected, creating a new manager returns REGDB_E_CLASSNOTREG and
    // leaves the out pointer null.
    ASSERT_EQ(MachineTool({"firewall", "fail", "manager", "0x80040154"}).exitCode, 0);
    Ptr<INetFwMgr> another;
    EXPECT_EQ(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                               reinterpret_cast<void**>(&another.p)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(another.p, nullptr);
}

TEST(FirewallPresets, Windows2000HasNoFirewall) {
    // A machine built from the win2000 preset has no firewall manager class, so creation answers
    // class not registered. This test uses its own machine rather than the fixture.
    TempMachine m("win2000");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    void* mgr = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, &mgr),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

}  // namespace com_firewall_test
