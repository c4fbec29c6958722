// The printer utility over the print spooler: the driver directory of an
// environment, with the spooler started between requests, and a printer's
// security descriptor as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/system/security.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/services/services.h"
#include "host/spooler/winspool.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace spooler_ops_test {

using namespace putest;

// Tests the printer utility's lookup of a printer driver directory and its conversion of a
// printer's security descriptor to and from text. StartingUtil overrides NetStartService so that
// each test can count the spooler start requests the utility makes, and can decide on which
// request the spooler really starts. DriverDirectoryTest stops the real spooler first, so the
// utility's retry loop runs. SecurityTest adds a driver and an "Office" printer through the
// machine tool before each test. It also fills an output block with 0xAB, so the tests can see
// which bytes were written.
std::u16string SystemFolder() {
    WCHAR folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

// Counts the spooler starts; starts it for real on the given request (0: never).
class StartingUtil : public CPrinterUtilEx {
public:
    // Request number (counted from 1) on which the spooler really starts; because starts is
    // incremented before the compare, 0 never matches.
    int startOn = 0;
    int starts = 0;
    DWORD NetStartService(LPCWSTR name) override {
        EXPECT_EQ(std::u16string_view(name), u"SPOOLER");
        // With startOn 3, calls 1 and 2 return FALSE and call 3 starts the service.
        if (++starts != startOn) return FALSE;
        host::services::Start(u"Spooler");
        // Polls at most 100 times with a 100 ms sleep, so it waits about 10 s at most before
        // reporting the state.
        for (int poll = 0; poll < 100 && !host::services::IsRunning(u"Spooler"); ++poll) Sleep(100);
        return host::services::IsRunning(u"Spooler");
    }
};

struct PresetRow {
    const char* preset;
    const char16_t* nativeFolder;
};
// Each preset's native driver folder under system32\spool\drivers, which is what a null
// environment must resolve to.
const PresetRow kPresets[] = {
    {"win2000", u"W32X86"}, {"xp-x86", u"W32X86"},   {"xp-x64", u"x64"},   {"2003r2-x64", u"x64"},
    {"vista-x86", u"W32X86"}, {"vista-ia64", u"IA64"}, {"win7-x64", u"x64"}, {"2008r2-core", u"x64"},
};

TEST(DriverDirectory, FoundOnEveryPreset) {
    for (const auto& row : kPresets) {
        SCOPED_TRACE(row.preset);
        testsupport::TempMachine machine(row.preset);
        CStandalonePrinterUtilSite site;
        ScopedPrinterUtilSite scope(site);
        StartingUtil util;
        WCHAR folder[MAX_PATH] = {};
        // A null environment selects the machine's native folder.
        EXPECT_NE(util.GetPrinterDriverDirectory(folder, nullptr), 0);
        EXPECT_EQ(_wcsicmp(folder, (SystemFolder() + u"\\spool\\drivers\\" + row.nativeFolder).c_str()), 0)
            << host::U8(folder);
        // An explicit x86 environment gives W32X86 on every preset, including the x64 and IA64
        // ones.
        EXPECT_NE(util.GetPrinterDriverDirectory(folder, u"Windows NT x86"), 0);
        EXPECT_EQ(_wcsicmp(folder, (SystemFolder() + u"\\spool\\drivers\\W32X86").c_str()), 0) << host::U8(folder);
        // The spooler is already running on a fresh machine, so the utility must not ask to start
        // it.
        EXPECT_EQ(util.starts, 0);
    }
}

class DriverDirectoryTest : public PrinterUtilTest {
protected:
    void StopSpooler() {
        host::services::Stop(u"Spooler", true);
        // Stop is asynchronous; the loop polls until SERVICE_STOPPED, and the assert ends the test
        // if the spooler is still up after about 10 s.
        for (int poll = 0; poll < 100 && host::services::StateOf(u"Spooler") != SERVICE_STOPPED; ++poll) Sleep(100);
        ASSERT_EQ(host::services::StateOf(u"Spooler"), static_cast<DWORD>(SERVICE_STOPPED));
    }
};

TEST_F(DriverDirectoryTest, StoppedSpoolerThatDoesNotStartFailsAfterTenStarts) {
    StopSpooler();
    StartingUtil util;
    // Pre-filled with 'x' so the test can tell that a failure clears the buffer rather than
    // leaving it alone.
    WCHAR folder[MAX_PATH] = {u'x'};
    EXPECT_EQ(util.GetPrinterDriverDirectory(folder, nullptr), 0);
    // With startOn 0 every start request fails, and the utility gives up after exactly ten of
    // them.
    EXPECT_EQ(util.starts, 10);
    EXPECT_EQ(Text(folder), u"");  // never the system folder in its place
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
}

TEST_F(DriverDirectoryTest, SpoolerStartedBetweenRequests) {
    StopSpooler();
    StartingUtil util;
    // The first two start requests fail and the third succeeds, so the lookup still succeeds if
    // the utility keeps retrying.
    util.startOn = 3;
    WCHAR folder[MAX_PATH] = {};
    EXPECT_NE(util.GetPrinterDriverDirectory(folder, u"Windows x64"), 0);
    EXPECT_EQ(util.starts, 3);
    EXPECT_EQ(_wcsicmp(folder, (SystemFolder() + u"\\spool\\drivers\\x64").c_str()), 0);
}

TEST_F(DriverDirectoryTest, UnknownEnvironmentFails) {
    StartingUtil util;
    WCHAR folder[MAX_PATH] = {u'x'};
    // An environment name the utility does not know fails without asking for a spooler start, and
    // the buffer is still cleared.
    EXPECT_EQ(util.GetPrinterDriverDirectory(folder, u"Windows ARM"), 0);
    EXPECT_EQ(Text(folder), u"");
    // A null output buffer is rejected outright.
    EXPECT_EQ(util.GetPrinterDriverDirectory(nullptr, nullptr), 0);
}

// ---- security descriptors ----------------------------------------------------------

class SecurityTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        auto driver = testsupport::MachineTool({"driver", "add", "Ordal Test", "--env", "Windows x64"});
        ASSERT_EQ(driver.exitCode, 0) << driver.err;
        auto printer =
            testsupport::MachineTool({"printer", "add", "Office", "--driver", "Ordal Test", "--port", "LPT1:"});
        ASSERT_EQ(printer.exitCode, 0) << printer.err;
        // 11332 bytes of the fill value 0xAB; any byte that no longer holds it was written by the
        // call under test.
        block_.assign(11332, 0xAB);
    }
    std::u16string BlockText(size_t byteOffset) const {
        // Reads a NUL-terminated UTF-16 string starting at a byte offset in the block; it relies
        // on a terminator lying inside the block.
        return reinterpret_cast<const char16_t*>(block_.data() + byteOffset);
    }

    CPrinterUtilEx util_;
    std::vector<BYTE> block_;
};

TEST_F(SecurityTest, DescriptorTextRoundTrip) {
    const char16_t* text = u"O:BAG:SYD:(A;;GA;;;WD)";
    EXPECT_EQ(util_.StringToSecurityDescriptor(3, u"Office", text), 1);
    EXPECT_EQ(util_.SecurityDescriptorToString(3, u"Office", block_.data(), TRUE), 1);
    EXPECT_NE(BlockText(0).find(u"(A;;GA;;;WD)"), std::u16string::npos) << host::U8(BlockText(0));
    // The text is far shorter than the block, so a zero in its last byte shows the whole block was
    // cleared before the text was written.
    EXPECT_EQ(block_[11331], 0);  // cleared first
}

TEST_F(SecurityTest, FailuresLeaveTheBlockAlone) {
    EXPECT_EQ(util_.SecurityDescriptorToString(3, u"Office", nullptr, TRUE), 0);
    EXPECT_EQ(util_.SecurityDescriptorToString(3, u"Missing", block_.data(), FALSE), 0);
    // After the null-block call and the missing-printer call, the first byte still holds the fill
    // value, so neither failure wrote into the block.
    EXPECT_EQ(block_[0], 0xAB);
    EXPECT_EQ(util_.StringToSecurityDescriptor(3, u"Office", nullptr), 0);
    EXPECT_EQ(util_.StringToSecurityDescriptor(3, u"Missing", u"D:"), 0);
    EXPECT_EQ(util_.StringToSecurityDescriptor(3, u"Office", u"not a descriptor"), 0);
    // The same valid text is refused when the first argument is 2 instead of 3.
    EXPECT_EQ(util_.StringToSecurityDescriptor(2, u"Office", u"D:"), 0);
}

TEST_F(SecurityTest, DirectoryPublishingDataGoesToTheirPlaces) {
    // With the first argument 7 the call returns 0, yet it still fills fixed places in the block:
    // an empty string at byte 10808 and a DWORD at byte 11328.
    EXPECT_EQ(util_.SecurityDescriptorToString(7, u"Office", block_.data(), TRUE), 0);
    EXPECT_EQ(BlockText(10808), u"");
    DWORD action = 0xFFFFFFFF;
    // The value is copied out byte by byte rather than read through a cast, because the offset
    // into a byte vector need not be aligned for a DWORD.
    std::copy_n(block_.data() + 11328, sizeof(action), reinterpret_cast<BYTE*>(&action));
    EXPECT_NE(action, 0xFFFFFFFFu);
}

}  // namespace spooler_ops_test
