// The installer-operations factory per Windows class, the proxy with and
// without a chosen object, and the values of each Windows class.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "core/app_access.h"
#include "core/property_store.h"
#include "core/status.h"
#include "spooler/installer_ops_proxy.h"
#include "tests/support/temp_machine.h"

namespace installer_ops_test {

using namespace testsupport;

// A machine of a preset, changed by a few machine.ini values.
struct MachineCase {
    // Passed to SCOPED_TRACE, so a failure inside a loop names the machine it happened on.
    const char* label;
    const char* preset;
    // Each entry is section, key and value, given to TempMachine::SetIni after the preset is
    // loaded; an empty list keeps the preset unchanged.
    std::vector<std::array<const char*, 3>> ini;
};

const MachineCase kWindows2000{"2000", "win2000", {}};
const MachineCase kXpX86{"XP x86", "xp-x86", {}};
// Reuses the XP x86 preset with minor version 2 and product type 3; the factory table expects the
// same XP object and Win2KVISTA folder for it as for plain XP.
const MachineCase kServer2003X86{"Server 2003 x86", "xp-x86", {{"Windows", "MinorVersion", "2"}, {"Windows", "ProductType", "3"}}};
const MachineCase kXpX64{"XP x64", "xp-x64", {}};
const MachineCase kServer2003X64{"Server 2003 R2 x64", "2003r2-x64", {}};
// Starts from the x64 preset and overrides the three processor values; the factory table expects
// this to select the XP IA64 object rather than the x64 one.
const MachineCase kXpIA64{"Server 2003 IA64",
                          "2003r2-x64",
                          {{"Processor", "Architecture", "IA64"},
                           {"Processor", "NativeArchitecture", "IA64"},
                           {"Processor", "ProcessorType", "2200"}}};
const MachineCase kVistaX86{"Vista x86", "vista-x86", {}};
const MachineCase kVistaIA64{"Vista IA64", "vista-ia64", {}};
const MachineCase kWin7X64{"7 x64", "win7-x64", {}};
const MachineCase kServerCore{"2008 R2 Server Core", "2008r2-core", {}};
// Platform id 1 with version 4.10; only the unsupported-system test uses it, where Init must fail.
const MachineCase kWindows98{"98", "xp-x86",
                             {{"Windows", "PlatformId", "1"}, {"Windows", "MajorVersion", "4"}, {"Windows", "MinorVersion", "10"}}};

// Creates the machine from its preset first, then applies each override in order, so an override
// replaces the preset's value. The caller owns the machine; in the factory loop it is destroyed at
// the end of each case, before the next case builds its own.
std::unique_ptr<TempMachine> MakeMachine(const MachineCase& c) {
    auto machine = std::make_unique<TempMachine>(c.preset);
    for (const auto& [section, key, value] : c.ini) machine->SetIni(section, key, value);
    return machine;
}

struct FactoryCase {
    const MachineCase* machine;
    // Compared with typeid of the object the proxy holds, which gives its dynamic type, so an
    // object of a subclass of the expected class also fails.
    const std::type_info* leaf;
    const char16_t* driverFolder;  // after INSTALLDIR
};

TEST(InstallerOpsFactory, ChoosesOneObjectPerWindowsClass) {
    const FactoryCase cases[] = {
        {&kWindows2000, &typeid(CInstallerOps2000Ex), u"Win2KVISTA"},
        {&kXpX86, &typeid(CInstallerOpsXPEx), u"Win2KVISTA"},
        {&kServer2003X86, &typeid(CInstallerOpsXPEx), u"Win2KVISTA"},
        {&kXpX64, &typeid(CInstallerOpsXPX64Ex), u"Win2003VISTA_x64"},
        {&kServer2003X64, &typeid(CInstallerOpsXPX64Ex), u"Win2003VISTA_x64"},
        {&kXpIA64, &typeid(CInstallerOpsXPIA64Ex), u"Win2003VISTA_IA64"},
        {&kVistaX86, &typeid(CInstallerOpsVistaEx), u"Win2KVISTA"},
        {&kVistaIA64, &typeid(CInstallerOpsVistaIA64Ex), u"Win2003VISTA_IA64"},
        {&kWin7X64, &typeid(CInstallerOpsVistaX64Ex), u"Win2003VISTA_x64"},
        {&kServerCore, &typeid(CInstallerOpsVistaX64Ex), u"Win2003VISTA_x64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine->label);
        // A fresh machine for each case; it lives until the end of this loop iteration.
        auto machine = MakeMachine(*c.machine);
        CPropertyStoreEx store;
        // INSTALLDIR ends in a backslash, and the expected folder is this text with the class
        // folder appended directly, so the proxy adds no separator of its own.
        store.SetProperty(u"INSTALLDIR", u"C:\\Program Files\\Ordal\\PrinterDriver\\");
        AppServices services;
        services.propertyStore = &store;
        // The scope makes the store reachable to the proxy for as long as this iteration runs; the
        // store and services must outlive it, which their declaration order ensures.
        ScopedAppServices scope(services);

        // Cleared before Init so the check below shows that Init recorded no error on a supported
        // machine.
        g_LastInstallError = 0;
        CInstallerOpsProxyEx proxy;
        // An ASSERT inside the loop ends the whole test, not just this case, so later machines go
        // unchecked after a failed Init.
        ASSERT_EQ(proxy.Init(), 0u);
        EXPECT_EQ(proxy.HasImpl(), 1u);
        ASSERT_NE(proxy.Impl(), nullptr);
        const auto& impl = *proxy.Impl();
        EXPECT_EQ(typeid(impl), *c.leaf);
        EXPECT_EQ(g_LastInstallError, 0u);

        WCHAR folder[MAX_PATH] = {};
        proxy.GetEnvironmentDriverFolder(folder);
        // For the 7 x64 case this expects INSTALLDIR followed by Win2003VISTA_x64.
        EXPECT_EQ(std::u16string(folder), std::u16string(u"C:\\Program Files\\Ordal\\PrinterDriver\\") + c.driverFolder);
    }
}

TEST(InstallerOpsFactory, UnsupportedSystemLeavesAUsableProxyWithoutObject) {
    // No property store is installed here; Init is expected to fail on the platform check alone.
    auto machine = MakeMachine(kWindows98);
    g_LastInstallError = 0;
    CInstallerOpsProxyEx proxy;
    // Init's failure code and the error it records are checked exactly; the proxy is still built
    // and usable afterwards.
    EXPECT_EQ(proxy.Init(), 0x80010048u);
    EXPECT_EQ(g_LastInstallError, 72u);
    // No object is chosen, so every later call on this proxy takes the proxy's own fallback
    // answer.
    EXPECT_EQ(proxy.HasImpl(), 0u);
    EXPECT_EQ(proxy.Impl(), nullptr);
}

TEST(InstallerOpsProxy, AnswersFixedValuesWithoutObject) {
    TempMachine machine("win7-x64");
    // Every call below goes to the proxy's answer for a missing object.
    CInstallerOpsProxyEx proxy;  // Init not run: no object
    struct Case {
        const char* operation;
        // Wrapping each call in std::function<INT()> lets operations with different signatures and
        // unsigned results share one table; unsigned answers are cast to INT first.
        std::function<INT()> call;
        INT expected;
    };
    // Most fallbacks are a fixed 1 or 0, but ResolveDefaultPrinterFlag and
    // FilterInstallEnvironments hand back their argument unchanged: 7 gives 7 and 0x2D gives 0x2D.
    const Case cases[] = {
        {"ScanLptEnumDevices", [&] { return static_cast<INT>(proxy.ScanLptEnumDevices(0)); }, 1},
        {"CopyIeee1394Infs", [&] { return static_cast<INT>(proxy.CopyIeee1394Infs(nullptr)); }, 1},
        {"DeleteInfAndPnf", [&] { WCHAR inf[MAX_PATH] = u"x.inf"; return static_cast<INT>(proxy.DeleteInfAndPnf(inf)); }, 1},
        {"CopyPclInfsToWindowsInf", [&] { return static_cast<INT>(proxy.CopyPclInfsToWindowsInf(0)); }, 1},
        {"GetUsbDeviceCount", [&] { return proxy.GetUsbDeviceCount(); }, -1},
        {"ResolveDefaultPrinterFlag", [&] { return proxy.ResolveDefaultPrinterFlag(7); }, 7},
        {"FilterInstallEnvironments", [&] { return static_cast<INT>(proxy.FilterInstallEnvironments(u"d", 0x2D)); }, 0x2D},
        {"GetTcpIpPortOptions", [&] { return proxy.GetTcpIpPortOptions(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 1},
        {"CheckLprSupport", [&] { return static_cast<INT>(proxy.CheckLprSupport()); }, 1},
        {"InstallUsbClassDriver", [&] { return static_cast<INT>(proxy.InstallUsbClassDriver()); }, 1},
        {"InstallIeee1394ClassDriver", [&] { return static_cast<INT>(proxy.InstallIeee1394ClassDriver()); }, 1},
        {"PrepareUsbClassDriver", [&] { return static_cast<INT>(proxy.PrepareUsbClassDriver(1)); }, 0},
        {"GetUsbClassDriverFolders", [&] { return static_cast<INT>(proxy.GetUsbClassDriverFolders(nullptr, nullptr)); }, 0},
        {"Reserved53", [&] { return proxy.Reserved53(); }, 1},
        {"GetDriverVersionNumber", [&] { return static_cast<INT>(proxy.GetDriverVersionNumber()); }, 0},
        {"GetMaxPrinterNameLength", [&] { return proxy.GetMaxPrinterNameLength(); }, 0},
        {"GetSupportedEnvironments", [&] { return static_cast<INT>(proxy.GetSupportedEnvironments()); }, 0},
        {"IsOnlyRunningEnvironment", [&] { return proxy.IsOnlyRunningEnvironment(8); }, 0},
        {"GetDefaultLocalPort", [&] { WCHAR port[8] = {}; return proxy.GetDefaultLocalPort(port, 8); }, 0},
        {"CallX64DriverHelper", [&] { return static_cast<INT>(proxy.CallX64DriverHelper(1, nullptr, nullptr)); }, 0},
        {"GetDriverInstallState", [&] { return proxy.GetDriverInstallState(u"d", u"f", 0, u"e"); }, 0},
        {"CreateVolatileMachineKey", [&] { return static_cast<INT>(proxy.CreateVolatileMachineKey(u"k")); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(c.call(), c.expected);
    }

    // Seeded with a marker so any write by the fallbacks below shows in the comparisons.
    WCHAR text[MAX_PATH] = u"untouched";
    // Without an object the proxy answers 1 but leaves the buffer alone.
    EXPECT_EQ(proxy.GetSystemFilePath(text, MAX_PATH), 1);
    EXPECT_EQ(std::u16string(text), u"untouched");
    proxy.GetEnvironmentDriverFolder(text);
    proxy.AppendEnvironmentSuffix(text, u"base");
    proxy.GetRegistryKeyByIndex(1, text);
    // Checked only after all three calls, so a write by any one of them fails the test.
    EXPECT_EQ(std::u16string(text), u"untouched");
}

TEST(InstallerOpsProxy, GivesTheSpoolerProgramPathAndEnvironment) {
    TempMachine machine("win7-x64");
    CInstallerOpsProxyEx proxy;
    // Here Init runs on a 7 x64 machine, so the calls below reach the chosen object.
    ASSERT_EQ(proxy.Init(), 0u);
    WCHAR path[MAX_PATH] = {};
    EXPECT_EQ(proxy.GetSystemFilePath(path, MAX_PATH), 1);
    // Compared without case, since the system folder's spelling may differ in case.
    EXPECT_EQ(_wcsicmp(path, u"C:\\Windows\\system32\\spoolsv.exe"), 0);
    // A null buffer is refused with 0 rather than written through.
    EXPECT_EQ(proxy.GetSystemFilePath(nullptr, MAX_PATH), 0);
    // A path that does not fit leaves the output empty.
    WCHAR small[8] = u"x";
    // The spooler program path is far longer than 8 characters; the call answers 0 and clears the
    // first character instead of leaving a truncated path.
    EXPECT_EQ(proxy.GetSystemFilePath(small, 8), 0);
    EXPECT_EQ(small[0], 0);

    WCHAR environment[MAX_PATH] = {};
    proxy.GetSpoolerEnvironment(environment);
    EXPECT_EQ(std::u16string(environment), u"Windows x64");
}

// ---- the values of each Windows class -------------------------------------------------

struct VariantCase {
    const char* label;
    // Returns a new object of the variant's class; the test wraps it in a unique_ptr that owns and
    // deletes it.
    std::function<CInstallerOpsBase*()> make;
    const char16_t* suffix;
    const char16_t* folder;
    DWORD supported;  // as without a spooler folder for IA64 or x64
    // The one bit the class reports as its own environment: 8, 16 or 32 in the table, matching the
    // x86, IA64 and x64 environment keys.
    DWORD runningBit;
    const char16_t* environmentKey;
    INT colourVersion;
};

// The x86 classes 2000, XP and Vista share suffix, folder, running bit and key and differ only in
// the supported mask (13 against 56); 61 is 29 with bit 32 added, and 29 is 13 with bit 16.
const VariantCase kVariants[] = {
    {"2000", [] { return new CInstallerOps2000Ex; }, u"_2KVISTA", u"Win2KVISTA", 13, 8, u"Windows NT x86", 7},
    {"XP", [] { return new CInstallerOpsXPEx; }, u"_2KVISTA", u"Win2KVISTA", 13, 8, u"Windows NT x86", 7},
    {"XP x64", [] { return new CInstallerOpsXPX64Ex; }, u"_X64_2003VISTA", u"Win2003VISTA_x64", 61, 32, u"Windows x64", 15},
    {"XP IA64", [] { return new CInstallerOpsXPIA64Ex; }, u"_IA64_2003VISTA", u"Win2003VISTA_IA64", 29, 16, u"Windows IA64", 15},
    {"Vista", [] { return new CInstallerOpsVistaEx; }, u"_2KVISTA", u"Win2KVISTA", 56, 8, u"Windows NT x86", 7},
    {"Vista IA64", [] { return new CInstallerOpsVistaIA64Ex; }, u"_IA64_2003VISTA", u"Win2003VISTA_IA64", 56, 16, u"Windows IA64", 15},
    {"Vista x64", [] { return new CInstallerOpsVistaX64Ex; }, u"_X64_2003VISTA", u"Win2003VISTA_x64", 56, 32, u"Windows x64", 15},
};

TEST(InstallerOpsVariants, GiveTheValuesOfTheirWindowsClass) {
    // All variants run on one XP x86 machine: the objects are built directly, so the factory's
    // machine check plays no part and only each class's own values are compared.
    TempMachine machine("xp-x86");
    for (const auto& c : kVariants) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<CInstallerOpsBase> ops(c.make());
        WCHAR text[MAX_PATH] = {};
        // The buffer starts empty; the result is the given base followed by the class suffix, such
        // as the base plus _X64_2003VISTA for the x64 classes.
        ops->AppendEnvironmentSuffix(text, u"Ordal");
        EXPECT_EQ(std::u16string(text), std::u16string(u"Ordal") + c.suffix);
        lstrcpynW(text, u"C:\\drv\\", MAX_PATH);
        ops->AppendEnvironmentFolder(text);
        EXPECT_EQ(std::u16string(text), std::u16string(u"C:\\drv\\") + c.folder);
        const DWORD supported = ops->GetSupportedEnvironments();
        if (std::string(c.label) == "XP") {
            // 13, with 16 and 32 where the spooler has the IA64 and x64 driver folders.
            EXPECT_EQ(supported & ~DWORD{48}, 13u);
        } else if (std::string(c.label) == "XP IA64") {
            // 61 is 29 plus 32, the x64 bit the spooler's folders may add.
            EXPECT_TRUE(supported == 29 || supported == 61) << supported;
        } else {
            EXPECT_EQ(supported, c.supported);
        }
        EXPECT_EQ(ops->GetRunningEnvironmentBit(), c.runningBit);
        // Bit 2 is ignored; any other extra bit makes it more than the running one.
        EXPECT_EQ(ops->IsOnlyRunningEnvironment(c.runningBit | 2), 1);
        EXPECT_EQ(ops->IsOnlyRunningEnvironment(c.runningBit | 1), 0);
        // 7 for the x86 classes and 15 for the IA64 and x64 ones.
        EXPECT_EQ(ops->GetColorVersionNumber(), c.colourVersion);

        // Index 0 gives the same ICM key for every class; index 1 gives the class's Version-3
        // drivers key; index 2 is out of range.
        ops->GetRegistryKeyByIndex(0, text);
        EXPECT_EQ(std::u16string(text), kIcmKey);
        ops->GetRegistryKeyByIndex(1, text);
        EXPECT_EQ(std::u16string(text), std::u16string(u"System\\CurrentControlSet\\Control\\Print\\Environments\\") +
                                            c.environmentKey + u"\\Drivers\\Version-3");
        // An unknown index empties the buffer.
        ops->GetRegistryKeyByIndex(2, text);
        EXPECT_EQ(std::u16string(text), u"");
        // Unlike the buffer form, the CString form leaves its output as it was for an unknown
        // index.
        CString key(u"kept");
        ops->GetRegistryKeyByIndexStr(2, &key);
        EXPECT_EQ(std::u16string(key.GetString()), u"kept");
        ops->GetRegistryKeyByIndexStr(1, &key);
        EXPECT_EQ(std::u16string(key.GetString()), std::u16string(u"System\\CurrentControlSet\\Control\\Print\\Environments\\") +
                                                       c.environmentKey + u"\\Drivers\\Version-3");

        // Null texts are refused, not written through.
        ops->AppendEnvironmentSuffix(nullptr, u"x");
        ops->AppendEnvironmentFolder(nullptr);
        ops->GetRegistryKeyByIndex(1, nullptr);
        ops->GetRegistryKeyByIndexStr(1, nullptr);
    }
}

TEST(InstallerOpsVariants, DefaultLocalPortNeedsRoomForLpt1) {
    TempMachine machine("win7-x64");
    CInstallerOpsVistaX64Ex ops;
    WCHAR port[16] = u"xxxxxxxx";
    // 16 characters hold LPT1: and its terminator, so the port is written and the call answers 1.
    EXPECT_EQ(ops.GetDefaultLocalPort(port, 16), 1);
    EXPECT_EQ(std::u16string(port), u"LPT1:");
    WCHAR tiny[5] = u"abcd";
    // LPT1: needs 6 characters with its terminator, more than the 5 given; the call answers 0 and
    // clears the first character.
    EXPECT_EQ(ops.GetDefaultLocalPort(tiny, 5), 0);
    EXPECT_EQ(tiny[0], 0);
}

// No machine is set up: these answers are constants of the class, not read from any system state.
TEST(InstallerOpsVariants, GenericOperationsGiveTheirConstants) {
    CInstallerOpsVistaEx ops;
    EXPECT_EQ(ops.GetDriverVersionNumber(), 3u);
    EXPECT_EQ(ops.CheckLprSupport(), 1u);
    // The Vista object answers 1 here, while the proxy without an object answers 0 for the same
    // call.
    EXPECT_EQ(ops.PrepareUsbClassDriver(1), 1u);
    EXPECT_EQ(ops.InstallUsbClassDriver(), 1u);
    EXPECT_EQ(ops.InstallIeee1394ClassDriver(), 1u);
    EXPECT_EQ(ops.GetUsbClassDriverFolders(nullptr, nullptr), 0u);
    EXPECT_EQ(ops.GetInfFolder(), 1);
    EXPECT_EQ(ops.GetMaxPrinterNameLength(), 200);
    EXPECT_EQ(ops.GetMaxShareNameLength(nullptr), 80);
    // Error 1707 maps to -1 and error 5 to 0.
    EXPECT_EQ(ops.MapErrorCode(1707), -1);
    EXPECT_EQ(ops.MapErrorCode(5), 0);
    EXPECT_EQ(ops.GetUsbDeviceCount(), -1);
}

}  // namespace installer_ops_test
