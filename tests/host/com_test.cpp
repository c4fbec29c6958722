// COM basics: per-thread initialisation, class creation, BSTR, VARIANT, VarBstrCmp.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "host/com/netfw.h"
#include "tests/support/temp_machine.h"

namespace com_test {

using namespace testsupport;

// Each step either calls CoUninitialize or calls CoInitializeEx with a model and checks the
// result. Together they show that repeat calls are counted, a model change is refused, and a new
// model is accepted once the count is back to zero.
TEST(ComInit, ResultsPerThreadAndModel) {
    struct Step {
        DWORD model;  // 0xFF: CoUninitialize
        HRESULT result;
    };
    // Two successful calls, S_OK then S_FALSE, need two uninitialisations. The refused
    // RPC_E_CHANGED_MODE call adds nothing, because after two uninitialisations the multithreaded
    // call gets S_OK.
    const Step steps[] = {
        {COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE, S_OK},
        {COINIT_APARTMENTTHREADED, S_FALSE},
        {COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
        {0xFF, S_OK},
        {0xFF, S_OK},  // balanced: the thread is uninitialised now
        {COINIT_MULTITHREADED, S_OK},
        {COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE},
        {0xFF, S_OK},
    };
    auto run = [&] {
        int i = 0;
        for (const auto& s : steps) {
            if (s.model == 0xFF) CoUninitialize();
            else EXPECT_EQ(CoInitializeEx(nullptr, s.model), s.result) << "step " << i;
            ++i;
        }
    };
    // Running the steps on this thread and then on a new one gives the same results, because the
    // count and model are kept per thread.
    run();
    std::thread other(run);  // each thread has its own state
    other.join();
    // This thread in the apartment model and another in the multithreaded model both succeed at
    // the same time.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    std::thread([] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); CoUninitialize(); }).join();
    CoUninitialize();
}

TEST_F(MachineTest, CoCreateInstanceClassesAndErrors) {
    const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Starts non-null so the test can see CoCreateInstance clear it on failure, here because COM
    // is not yet initialised.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    struct Case {
        const CLSID* clsid;
        const IID* iid;
        HRESULT result;
    };
    const Case cases[] = {
        {&CLSID_NetFwMgr, &IID_INetFwMgr, S_OK},
        {&CLSID_NetFwMgr, &IID_IDispatch, S_OK},
        {&CLSID_NetFwAuthorizedApplication, &IID_INetFwAuthorizedApplication, S_OK},
        {&CLSID_NetFwMgr, &IID_INetFwAuthorizedApplication, E_NOINTERFACE},
        {&unknown, &IID_IUnknown, REGDB_E_CLASSNOTREG},
    };
    for (const auto& c : cases) {
        IUnknown* u = nullptr;
        EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, reinterpret_cast<void**>(&u)),
                  c.result);
        // The out pointer is set exactly when the call succeeds.
        EXPECT_EQ(u != nullptr, SUCCEEDED(c.result));
        if (u) {
            EXPECT_EQ(u->Release(), 0u);  // the caller held the only reference
        }
    }
    CoUninitialize();
}

TEST(ComStrings, BstrLayoutAndVariants) {
    BSTR s = SysAllocString(u"Ordal");
    ASSERT_NE(s, nullptr);
    std::uint32_t prefix = 0;
    // The four bytes before a BSTR hold its length in bytes: 5 characters of 2 bytes give 10.
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 10u);  // bytes, without the terminator
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(s[5], 0);
    // The length comes from the prefix, so the embedded null is counted and the length is 3.
    BSTR embedded = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(embedded), 3u);
    // A null source still gives a string of the requested length, 4.
    BSTR blank = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(blank), 4u);
    // Null is accepted throughout: allocation returns null, its length is 0, and freeing it does
    // nothing.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);

    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    // Ownership moves to the variant, so s is not freed separately below.
    v.bstrVal = s;  // VariantClear frees it
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    SysFreeString(embedded);
    SysFreeString(blank);
}

TEST(ComStrings, VarBstrCmpIgnoringCase) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        ULONG flags;
        HRESULT result;
    };
    // NORM_IGNORECASE folds case, accented letters included. With flags 0, lower case sorts after
    // upper, so "abc" is greater than "ABC". A null BSTR compares equal to an empty one and less
    // than "x".
    const Case cases[] = {
        {u"C:\\Program Files\\Ordal\\a.exe", u"c:\\PROGRAM FILES\\ordal\\A.EXE", NORM_IGNORECASE, VARCMP_EQ},
        {u"abc", u"ABD", NORM_IGNORECASE, VARCMP_LT},
        {u"b", u"A", NORM_IGNORECASE, VARCMP_GT},
        {u"abc", u"ABC", 0, VARCMP_GT},
        {nullptr, u"", NORM_IGNORECASE, VARCMP_EQ},
        {nullptr, u"x", NORM_IGNORECASE, VARCMP_LT},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", NORM_IGNORECASE, VARCMP_EQ},
    };
    for (const auto& c : cases) {
        BSTR a = SysAllocString(c.a), b = SysAllocString(c.b);
        EXPECT_EQ(VarBstrCmp(a, b, 1041, c.flags), c.result);
        SysFreeString(a);
        SysFreeString(b);
    }
}

}  // namespace com_test
