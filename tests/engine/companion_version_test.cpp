// Step 8: the KELO version of the driver set written under the KELO user key.
#include <gtest/gtest.h>

#include "core/status.h"
#include "engine/install_runner.h"
#include "host/registry/registry.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace companion_version_test {

using namespace enginetest;

// The value under this key is named after the product in InsDrv.ini (ORDAL_PS here), and its data
// are the driver set's Version text.
constexpr const char16_t* kKeloUser = u"SOFTWARE\\Ordal\\KELO\\SETUP\\KELOUser";

class CompanionVersionTest : public testsupport::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_LastInstallError = 0;
        context.actions = &actions;
        context.Set(u"TEMPPATH", u"C:\\Work\\");
        context.Set(u"KELO_USE", u"1");
        context.Set(u"PDL_TYPE", u"PS");
        testsupport::WriteFile(M().Linux("C:\\Work\\InsDrv.ini"),
                               "[Installer Info]\r\nProduct=ORDAL_PS\r\nVersion=2.10\r\n");
    }
    std::u16string Stored() {
        auto value = host::reg::Get(HKEY_LOCAL_MACHINE, kKeloUser, u"ORDAL_PS");
        return value ? host::reg::TextOf(value->data) : u"<none>";
    }
    FakeContext context;
    StubActions actions;
};

// An existing value of 1.00 is overwritten with 2.10 as REG_SZ. The data size is sizeof(u"2.10"),
// which is five 16-bit characters or 10 bytes, so the terminating null is stored too.
TEST_F(CompanionVersionTest, DifferingVersionIsReplaced) {
    ASSERT_EQ(host::reg::Put(HKEY_LOCAL_MACHINE, kKeloUser, u"ORDAL_PS", REG_SZ, host::reg::Sz(u"1.00")), 0);
    EXPECT_EQ(CActionGroupPostInstallEx().RegisterCompanionVersion(), 0u);
    EXPECT_EQ(Stored(), u"2.10");
    auto value = host::reg::Get(HKEY_LOCAL_MACHINE, kKeloUser, u"ORDAL_PS");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, REG_SZ);
    EXPECT_EQ(value->data.size(), sizeof(u"2.10"));
}

// The step only replaces an existing value. A missing key is not created, and a key that exists
// without the value gets no value added. Both runs still return 0.
TEST_F(CompanionVersionTest, NothingIsWrittenWithoutTheKeyOrItsValue) {
    EXPECT_EQ(CActionGroupPostInstallEx().RegisterCompanionVersion(), 0u);
    EXPECT_FALSE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, kKeloUser));
    ASSERT_EQ(host::reg::CreateKey(HKEY_LOCAL_MACHINE, kKeloUser), 0);
    EXPECT_EQ(CActionGroupPostInstallEx().RegisterCompanionVersion(), 0u);
    EXPECT_EQ(Stored(), u"<none>");
}

// Traced through the cases, the value is rewritten only with KELO_USE "1", a PDL of PS or PCL, and
// KELOINSTALLFLAG other than "Yes". For PCL the value name stays ORDAL_PS, because it comes from
// InsDrv.ini and not from PDL_TYPE.
TEST_F(CompanionVersionTest, OnlyKeloWithAKnownPdlTouchesTheKey) {
    struct Case {
        const char16_t* keloUse;
        const char16_t* pdl;
        const char16_t* installFlag;
        bool written;
    } cases[] = {{u"1", u"PS", u"No", true},   {u"1", u"PCL", u"No", true}, {u"1", u"XPS", u"No", false},
                 {u"0", u"PS", u"No", false},  {u"1", u"PS", u"Yes", false}};
    for (const auto& c : cases) {
        // The old 1.00 is put back before each case, so "2.10" can only come from that case's run.
        ASSERT_EQ(host::reg::Put(HKEY_LOCAL_MACHINE, kKeloUser, u"ORDAL_PS", REG_SZ, host::reg::Sz(u"1.00")), 0);
        context.Set(u"KELO_USE", c.keloUse);
        context.Set(u"PDL_TYPE", c.pdl);
        context.Set(u"KELOINSTALLFLAG", c.installFlag);
        actions.calls.clear();
        EXPECT_EQ(CActionGroupPostInstallEx().RegisterCompanionVersion(), 0u);
        EXPECT_EQ(Stored(), c.written ? u"2.10" : u"1.00");
        // With the KELO install flag the companion step decides instead.
        EXPECT_EQ(actions.Called("RunCompanionStep5"), std::u16string(c.keloUse) == u"1" &&
                                                           std::u16string(c.installFlag) == u"Yes");
    }
}

// A post-install group whose registry write fails.
class FailingWrite : public CActionGroupPostInstallEx {
protected:
    // The write reports error number 37, which the step must carry into its failure status.
    DWORD UpdateKeloUserVersion() override { return 37; }
};

// 37 is 0x25, so the failure status is 0x80010025. The error number is set to 37, and the last log
// line records that status as its return value.
TEST_F(CompanionVersionTest, FailedWriteIsAFailureStatus) {
    EXPECT_EQ(FailingWrite().RegisterCompanionVersion(), 0x80010025u);
    EXPECT_EQ(g_LastInstallError, 37u);
    EXPECT_EQ(context.log.back(), u"Action ended RegisterCompanionVersion. Return value 80010025.");
}

}  // namespace companion_version_test
