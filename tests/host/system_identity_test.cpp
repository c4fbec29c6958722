// The machine's identity: version, processor, product, metrics, names, languages.
#include <gtest/gtest.h>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/system/identity.h"
#include "tests/support/temp_machine.h"

namespace system_identity_test {

using namespace testsupport;

// Each row is a whole machine profile opened by TempMachine, and the loop checks that its version,
// processor, product and R2 answers all agree with that row, so a new preset needs one row with
// every field filled.
TEST(SystemIdentity, EveryPresetAnswersAsItsWindows) {
    // productType takes the Windows values 1 for a workstation and 3 for a server; serverR2 is
    // what GetSystemMetrics(SM_SERVERR2) must return, 3790 on the 2003r2-x64 row and 0 on every
    // other.
    struct Case {
        const char* preset;
        DWORD major, minor, build;
        const char16_t* csd;
        WORD spMajor;
        BYTE productType;
        WORD suite;
        WORD arch;
        DWORD processorType;
        BOOL hasProduct;
        DWORD product;
        int serverR2;
    };
    const Case cases[] = {
        {"win2000", 5, 0, 2195, u"Service Pack 4", 4, 1, 0x0000, PROCESSOR_ARCHITECTURE_INTEL, 586, FALSE, 0, 0},
        {"xp-x86", 5, 1, 2600, u"Service Pack 3", 3, 1, 0x0100, PROCESSOR_ARCHITECTURE_INTEL, 586, FALSE, 0, 0},
        {"xp-x64", 5, 2, 3790, u"Service Pack 2", 2, 1, 0x0100, PROCESSOR_ARCHITECTURE_AMD64, 8664, FALSE, 0, 0},
        {"2003r2-x64", 5, 2, 3790, u"Service Pack 2", 2, 3, 0x0010, PROCESSOR_ARCHITECTURE_AMD64, 8664, FALSE, 0, 3790},
        {"vista-x86", 6, 0, 6002, u"Service Pack 2", 2, 1, 0x0100, PROCESSOR_ARCHITECTURE_INTEL, 586, TRUE, 6, 0},
        {"vista-ia64", 6, 0, 6001, u"Service Pack 1", 1, 3, 0x0000, PROCESSOR_ARCHITECTURE_IA64, 2200, TRUE, 15, 0},
        {"win7-x64", 6, 1, 7601, u"Service Pack 1", 1, 1, 0x0100, PROCESSOR_ARCHITECTURE_AMD64, 8664, TRUE, 1, 0},
        {"2008r2-core", 6, 1, 7601, u"Service Pack 1", 1, 3, 0x0010, PROCESSOR_ARCHITECTURE_AMD64, 8664, TRUE, 13, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        // The TempMachine lives for one iteration only, so each preset is checked on its own
        // machine.
        TempMachine m(c.preset);
        OSVERSIONINFOEXW ex{};
        // Giving the size of the EX record asks for the service pack, product type and suite
        // fields as well; the plain OSVERSIONINFOW size gets only the first part, as the next test
        // shows.
        ex.dwOSVersionInfoSize = sizeof ex;
        ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
        EXPECT_EQ(ex.dwMajorVersion, c.major);
        EXPECT_EQ(ex.dwMinorVersion, c.minor);
        EXPECT_EQ(ex.dwBuildNumber, c.build);
        EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
        EXPECT_EQ(std::u16string(ex.szCSDVersion), c.csd);
        EXPECT_EQ(ex.wServicePackMajor, c.spMajor);
        EXPECT_EQ(ex.wProductType, c.productType);
        EXPECT_EQ(ex.wSuiteMask, c.suite);
        // GetVersion packs major into the low byte, minor into the next byte and build into the
        // high word: for win7-x64, 6 | 1<<8 | 7601<<16 = 498139398.
        EXPECT_EQ(GetVersion(), c.major | (c.minor << 8) | (c.build << 16));

        SYSTEM_INFO si{}, native{};
        GetSystemInfo(&si);
        GetNativeSystemInfo(&native);
        EXPECT_EQ(si.wProcessorArchitecture, c.arch);
        // Without the Wow64 setting, the emulated and native views report the same architecture on
        // every preset.
        EXPECT_EQ(native.wProcessorArchitecture, c.arch);
        EXPECT_EQ(si.dwProcessorType, c.processorType);
        EXPECT_EQ(si.dwNumberOfProcessors, 2u);
        EXPECT_GE(si.dwPageSize, 4096u);

        // Starting from 0xFFFF shows that GetProductInfo writes 0 into product even on the
        // pre-Vista rows, where it returns FALSE.
        DWORD product = 0xFFFF;
        EXPECT_EQ(GetProductInfo(c.major, c.minor, 0, 0, &product), c.hasProduct);
        EXPECT_EQ(product, c.product);
        EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), c.serverR2);
        BOOL wow = TRUE;
        EXPECT_TRUE(IsWow64Process(CurrentProcessPseudoHandle(), &wow));
        // No preset turns Wow64 on by itself; that takes the Processor/Wow64 setting used in a
        // later test.
        EXPECT_FALSE(wow);
    }
}

// MachineTest's default machine answers with major version 6 and Service Pack 1.
TEST_F(MachineTest, ShortVersionRecordAndRefusedSizes) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(std::u16string(info.szCSDVersion), u"Service Pack 1");
    // Only the two record sizes are accepted: OSVERSIONINFOW is 276 bytes and OSVERSIONINFOEXW is
    // 284, so 0, 100, 280 and 300 all fail.
    for (DWORD size : {0u, 100u, 280u, 300u}) {
        info.dwOSVersionInfoSize = size;
        // Clearing the error first proves that each failing call sets ERROR_INVALID_PARAMETER
        // itself.
        SetLastError(0);
        EXPECT_FALSE(GetVersionExW(&info)) << size;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST_F(MachineTest, Wow64ProcessSeesAn32BitMachine) {
    // The setting takes effect on the next call within the same test, and the process then reports
    // itself as a 32-bit program on a 64-bit machine.
    M().SetIni("Processor", "Wow64", "1");
    BOOL wow = FALSE;
    ASSERT_TRUE(IsWow64Process(CurrentProcessPseudoHandle(), &wow));
    EXPECT_TRUE(wow);
    SYSTEM_INFO si{}, native{};
    GetSystemInfo(&si);
    // GetSystemInfo answers as the process sees the machine (x86, processor type 586), while
    // GetNativeSystemInfo keeps the AMD64 answer (8664).
    GetNativeSystemInfo(&native);
    EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    EXPECT_EQ(si.dwProcessorType, 586u);
    EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(native.dwProcessorType, 8664u);
    // 0x4444 is not an open handle, so the call fails with ERROR_INVALID_HANDLE instead of
    // reporting a Wow64 state.
    EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(0x4444), &wow));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(MachineTest, RunTimeLookupsAndMissingExports) {
    HMODULE kernel = LoadLibraryW(u"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    // By default all four functions are exported, so code that probes for them at run time finds
    // them.
    for (const char* name : {"GetNativeSystemInfo", "GetProductInfo", "IsWow64Process", "GetVersionExW"})
        EXPECT_NE(GetProcAddress(kernel, name), nullptr) << name;
    FreeLibrary(kernel);
    // An older Windows lacks them: the loader's machine.ini knob takes them away.
    M().SetIni("Modules", "MissingExports", "kernel32.dll!GetProductInfo,kernel32.dll!IsWow64Process");
    kernel = LoadLibraryW(u"kernel32.dll");
    // Only the names on the MissingExports list disappear; GetNativeSystemInfo is not listed and
    // still resolves.
    EXPECT_EQ(GetProcAddress(kernel, "GetProductInfo"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "IsWow64Process"), nullptr);
    EXPECT_NE(GetProcAddress(kernel, "GetNativeSystemInfo"), nullptr);
    FreeLibrary(kernel);
}

// The default machine has a 1280 by 1024 screen, no clean boot and no R2 flag; changing
// Screen/Width changes the very next SM_CXSCREEN answer.
TEST_F(MachineTest, ScreenMetrics) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 0);
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
    M().SetIni("Screen", "Width", "800");
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
}

// Three name functions follow the same sizing rules: a buffer that is too small fails and reports
// the full size including the terminator, a null buffer with size 0 does the same, and an exact
// buffer succeeds.
TEST_F(MachineTest, NamesAndTheirBufferSizes) {
    // User name: sizes count the terminator, 122 when too small.
    WCHAR buf[64];
    struct Case {
        BOOL (*fn)(LPWSTR, LPDWORD);
        const char16_t* name;
        // After success GetUserNameW counts the terminator (14 for the 13 letters of
        // "Administrator"), while both computer name calls count only the characters (8 for
        // "ORDAL-PC").
        DWORD okSize;       // *size after success
        // The short-buffer error differs by function: 122 for the user name, 111
        // (ERROR_BUFFER_OVERFLOW) for GetComputerNameW and ERROR_MORE_DATA for the Ex form.
        DWORD smallError;
    };
    auto computer = [](LPWSTR b, LPDWORD s) { return GetComputerNameW(b, s); };
    auto computerEx = [](LPWSTR b, LPDWORD s) { return GetComputerNameExW(ComputerNameNetBIOS, b, s); };
    auto user = [](LPWSTR b, LPDWORD s) { return GetUserNameW(b, s); };
    const Case cases[] = {
        {user, u"Administrator", 14, ERROR_INSUFFICIENT_BUFFER},
        {computer, u"ORDAL-PC", 8, 111},
        {computerEx, u"ORDAL-PC", 8, ERROR_MORE_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.name));
        // needed counts the terminator, 14 for "Administrator" and 9 for "ORDAL-PC", so needed - 1
        // falls short by exactly the terminator.
        const DWORD needed = static_cast<DWORD>(std::u16string(c.name).size() + 1);
        DWORD size = needed - 1;
        SetLastError(0);
        EXPECT_FALSE(c.fn(buf, &size));
        EXPECT_EQ(GetLastError(), c.smallError);
        EXPECT_EQ(size, needed);
        size = 0;
        // A null buffer with size 0 is the usual sizing call, and it must report needed as well.
        EXPECT_FALSE(c.fn(nullptr, &size));
        EXPECT_EQ(size, needed);
        size = needed;
        ASSERT_TRUE(c.fn(buf, &size));
        EXPECT_EQ(std::u16string(buf), c.name);
        EXPECT_EQ(size, c.okSize);
    }
    DWORD size = 64;
    // The DNS host name is the lower-case form of the NetBIOS name.
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, buf, &size));
    EXPECT_EQ(std::u16string(buf), u"ordal-pc");
}

TEST_F(MachineTest, Languages) {
    // The default machine is US English (0x0409) for both user and system; setting User/Language
    // moves the user language ID and the user LCID to 0x0411 at once.
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0409);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
    M().SetIni("User", "Language", "0x0411");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
}

}  // namespace system_identity_test
