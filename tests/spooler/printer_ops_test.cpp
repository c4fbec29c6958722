// The installer operations on printers, ports and the default printer, over
// the simulated spooler, registry, win.ini and network.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/property_store.h"
#include "host/base/utf.h"
#include "host/fs/profile.h"
#include "host/machine/machine.h"
#include "host/net/netapi.h"
#include "host/registry/registry.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/printer_records.h"
#include "tests/host/spooler_support.h"

namespace printer_ops_test {

using namespace spoolertest;
using testsupport::MachineTool;

// Converts a possibly null wide-character pointer to a u16string, with null giving the empty
// string. This lets an absent share name and an empty one both compare equal to u"".
std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// Fixture that adds app services with a property store on top of SpoolerTest, then initialises the
// proxy. TearDown resets the services scope before SpoolerTest::TearDown, which is the reverse of
// the order in SetUp.
class PrinterOpsTest : public SpoolerTest {
protected:
    void SetUp() override {
        SpoolerTest::SetUp();
        services_.propertyStore = &store_;
        scope_ = std::make_unique<ScopedAppServices>(services_);
        // An ASSERT inside SetUp ends the test at this point. No test body runs on a proxy whose
        // Init did not return 0.
        ASSERT_EQ(proxy_.Init(), 0u);
    }
    void TearDown() override {
        scope_.reset();
        SpoolerTest::TearDown();
    }

    // Uses the two-call pattern: the first GetPrinterW with a null buffer only reports the needed
    // size, and the second fills a vector of that size. The PRINTER_INFO structure's string and
    // DEVMODE pointers point into this same vector, so they stay valid only while the returned
    // vector lives.
    std::vector<BYTE> Level(const char16_t* printer, DWORD level) {
        HANDLE h = Open(printer);
        EXPECT_NE(h, nullptr);
        DWORD needed = 0;
        GetPrinterW(h, level, nullptr, 0, &needed);
        std::vector<BYTE> info(needed);
        EXPECT_TRUE(GetPrinterW(h, level, info.data(), needed, &needed));
        ClosePrinter(h);
        return info;
    }
    // Writes one DEVMODE as both the global default (level 8) and the per-user default (level 9).
    // PRINTER_INFO_8W and PRINTER_INFO_9W each hold just a pDevMode, so one struct serves both
    // levels.
    void SetDevMode(const char16_t* printer, DWORD fields, SHORT color, DWORD icmMethod) {
        DEVMODEW dm{};
        dm.dmSpecVersion = DM_SPECVERSION;
        dm.dmSize = sizeof dm;
        dm.dmFields = fields;
        dm.dmColor = color;
        dm.dmICMMethod = icmMethod;
        PRINTER_INFO_8W info{&dm};
        HANDLE h = Open(printer);
        ASSERT_NE(h, nullptr);
        for (DWORD level : {8u, 9u}) ASSERT_TRUE(SetPrinterW(h, level, reinterpret_cast<LPBYTE>(&info), 0));
        ClosePrinter(h);
    }

    CPropertyStoreEx store_;
    AppServices services_;
    std::unique_ptr<ScopedAppServices> scope_;
    CInstallerOpsProxyEx proxy_;
};

// SetPrinterAttributes copies the attributes and both timeouts from the record. The record's share
// name reaches the printer only when PRINTER_ATTRIBUTE_SHARED is among the attributes.
TEST_F(PrinterOpsTest, AttributesAndTimeoutsWithTheShareOnlyWhenShared) {
    Install();
    PrinterInstallRecord record{};
    std::memcpy(record.printerName, kPrinter, sizeof kPrinter);
    std::memcpy(record.shareName, u"LX100", sizeof u"LX100");
    record.deviceNotSelectedTimeout = 15000;
    record.transmissionRetryTimeout = 45000;

    const DWORD plain = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_QUEUED;
    EXPECT_NE(proxy_.SetPrinterAttributes(&record, plain), 0u);
    auto five = Level(kPrinter, 5);
    auto* info5 = reinterpret_cast<PRINTER_INFO_5W*>(five.data());
    // The default bit depends on which printer is the default, not on what was set, so it is
    // masked out before comparing.
    EXPECT_EQ(info5->Attributes & ~PRINTER_ATTRIBUTE_DEFAULT, plain);
    EXPECT_EQ(info5->DeviceNotSelectedTimeout, 15000u);
    EXPECT_EQ(info5->TransmissionRetryTimeout, 45000u);
    // The temporary from Level lives until the end of this full expression, so reading pShareName
    // inside EXPECT_EQ is still valid.
    EXPECT_EQ(Text(reinterpret_cast<PRINTER_INFO_2W*>(Level(kPrinter, 2).data())->pShareName), u"");

    const DWORD shared = plain | PRINTER_ATTRIBUTE_SHARED;
    EXPECT_NE(proxy_.SetPrinterAttributes(&record, shared), 0u);
    auto two = Level(kPrinter, 2);
    auto* info2 = reinterpret_cast<PRINTER_INFO_2W*>(two.data());
    EXPECT_EQ(Text(info2->pShareName), u"LX100");
    EXPECT_TRUE(info2->Attributes & PRINTER_ATTRIBUTE_SHARED);

    // A printer that cannot be opened: 0, and the spooler's error for the caller's log.
    std::memcpy(record.printerName, u"Missing", sizeof u"Missing");
    // The error is cleared first so that the check below sees the code set by this call and not
    // one left over from earlier.
    SetLastError(0);
    EXPECT_EQ(proxy_.SetPrinterAttributes(&record, plain), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(proxy_.SetPrinterAttributes(nullptr, plain), 0u);
}

// AdjustDevModeIcm always sets dmICMMethod to none and returns the new dmFields. It drops
// DM_ICMMETHOD when DM_COLOR is absent, or when DM_COLOR is set and the colour is monochrome. A
// colour of 0 keeps the field, as the fifth row shows, and bits other than DM_ICMMETHOD are never
// touched.
TEST(PrinterOpsDevMode, IcmOffByFieldsAndColour) {
    const struct {
        DWORD fields;
        SHORT color;
        DWORD fieldsAfter;
    } cases[] = {
        {DM_COLOR | DM_ICMMETHOD, DMCOLOR_COLOR, DM_COLOR | DM_ICMMETHOD},
        {DM_COLOR | DM_ICMMETHOD, DMCOLOR_MONOCHROME, DM_COLOR},
        {DM_ICMMETHOD, DMCOLOR_COLOR, 0},
        {DM_COLOR, DMCOLOR_COLOR, DM_COLOR},
        {DM_COPIES | DM_COLOR | DM_ICMMETHOD | DM_ICMINTENT, 0, DM_COPIES | DM_COLOR | DM_ICMMETHOD | DM_ICMINTENT},
        {DM_COPIES | DM_ICMMETHOD, DMCOLOR_MONOCHROME, DM_COPIES},
    };
    CInstallerOpsProxyEx proxy;
    for (const auto& c : cases) {
        // Traces the row's fields value, so a failure shows which table row broke.
        SCOPED_TRACE(c.fields);
        DEVMODEW dm{};
        dm.dmFields = c.fields;
        dm.dmColor = c.color;
        dm.dmICMMethod = DMICMMETHOD_SYSTEM;
        EXPECT_EQ(proxy.AdjustDevModeIcm(&dm), c.fieldsAfter);
        EXPECT_EQ(dm.dmFields, c.fieldsAfter);
        EXPECT_EQ(dm.dmICMMethod, DMICMMETHOD_NONE);
    }
    EXPECT_EQ(proxy.AdjustDevModeIcm(nullptr), 0u);
}

// DisableDevModeIcm rewrites both stored defaults. With a monochrome colour, both lose
// DM_ICMMETHOD and keep only DM_COLOR.
TEST_F(PrinterOpsTest, IcmOffInBothDefaultDevModes) {
    Install();
    SetDevMode(kPrinter, DM_COLOR | DM_ICMMETHOD, DMCOLOR_MONOCHROME, DMICMMETHOD_SYSTEM);
    proxy_.DisableDevModeIcm(kPrinter);
    for (DWORD level : {8u, 9u}) {
        SCOPED_TRACE(level);
        auto info = Level(kPrinter, level);
        const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode;
        ASSERT_NE(dm, nullptr);
        EXPECT_EQ(dm->dmICMMethod, DMICMMETHOD_NONE);
        EXPECT_EQ(dm->dmFields, DM_COLOR);
    }
    proxy_.DisableDevModeIcm(u"Missing");  // nothing to open: nothing happens
}

// ReadDevicesEntry works in place on a 520-unit buffer. A printer name goes in, and "name,value"
// from the user's Devices key comes out; an unknown name leaves the text unchanged.
TEST_F(PrinterOpsTest, DevicesEntryOfAPrinter) {
    Install();
    WCHAR text[520] = {};
    std::memcpy(text, kPrinter, sizeof kPrinter);
    proxy_.ReadDevicesEntry(text);
    EXPECT_EQ(Text(text), std::u16string(kPrinter) + u",winspool,LPT1:");

    WCHAR missing[520] = u"Missing";
    proxy_.ReadDevicesEntry(missing);
    EXPECT_EQ(Text(missing), u"Missing");

    // "name,value" of 520 characters or more would not fit: the text stays.
    const std::u16string name = u"Long", value = u"winspool," + std::u16string(510, u'p');
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    // Worked numbers: "Fits," is 5 units, "winspool," is 9 and the q's are 505, giving 519 units
    // plus a terminator, which is exactly 520. "Long," with its value is 4 + 1 + 9 + 510 = 524
    // units, which is too many.
    const std::u16string fits = u"winspool," + std::u16string(519 - 5 - 9, u'q');  // 519 with "Fits,"
    RegSetValueExW(key, u"Fits", 0, REG_SZ, reinterpret_cast<const BYTE*>(fits.c_str()),
                   static_cast<DWORD>((fits.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    // Eight '#' guard units past the 520 let the check below show that the too-long entry writes
    // nothing beyond unit 520.
    std::vector<WCHAR> buffer(520 + 8, u'#');
    std::memcpy(buffer.data(), u"Long", sizeof u"Long");
    proxy_.ReadDevicesEntry(buffer.data());
    EXPECT_EQ(Text(buffer.data()), u"Long");
    EXPECT_EQ(buffer[520], u'#');
    std::memcpy(buffer.data(), u"Fits", sizeof u"Fits");
    proxy_.ReadDevicesEntry(buffer.data());
    EXPECT_EQ(Text(buffer.data()), u"Fits," + fits);
    EXPECT_EQ(Text(buffer.data()).size(), 519u);
}

// SetDefaultPrinterEntry returns 1 for both flags, but only flag 1 writes the win.ini device
// entry. The broadcast count is taken after the flag-0 call, so the test shows only that the
// flag-1 call adds exactly one message with msg=0x001A to the journal.
TEST_F(PrinterOpsTest, DefaultPrinterEntryAndItsBroadcast) {
    Install();
    const std::u16string entry = std::u16string(kPrinter) + u",winspool,LPT1:";
    EXPECT_EQ(proxy_.SetDefaultPrinterEntry(u"Other,winspool,FILE:", 0), 1u);
    WCHAR device[520] = {};
    GetProfileStringW(u"windows", u"device", u"", device, 520);
    EXPECT_NE(Text(device), u"Other,winspool,FILE:");
    int broadcasts = 0;
    for (const auto& e : host::ReadJournal()) broadcasts += e.text.find("msg=0x001A") != std::string::npos ? 1 : 0;

    EXPECT_EQ(proxy_.SetDefaultPrinterEntry(entry.c_str(), 1), 1u);
    GetProfileStringW(u"windows", u"device", u"", device, 520);
    EXPECT_EQ(Text(device), entry);
    EXPECT_EQ(proxy_.IsDefaultPrinter(kPrinter), 1);
    // The match ignores case but needs the whole name: the upper-case spelling counts, while the
    // shorter "Ordal LX" does not.
    EXPECT_EQ(proxy_.IsDefaultPrinter(u"ORDAL lx-100"), 1);
    EXPECT_EQ(proxy_.IsDefaultPrinter(u"Ordal LX"), 0);
    EXPECT_EQ(proxy_.IsDefaultPrinter(nullptr), 0);
    WCHAR name[520] = {};
    DWORD size = 520;
    ASSERT_TRUE(GetDefaultPrinterW(name, &size));
    EXPECT_EQ(Text(name), kPrinter);

    // The whole journal is gathered so that it is printed if the broadcast count is wrong.
    std::string journal;
    int after = 0;
    for (const auto& e : host::ReadJournal()) {
        journal += e.kind + ": " + e.text + "\n";
        after += e.text.find("msg=0x001A") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(after, broadcasts + 1) << journal;

    // With the device entry removed, an empty name still gives 0, so empty never matches a missing
    // entry.
    WriteProfileStringW(u"windows", u"device", nullptr);
    EXPECT_EQ(proxy_.IsDefaultPrinter(u""), 0);
}

// With no printer installed, ResolveDefaultPrinterFlag turns 0 into 1 so the first printer becomes
// the default. Once a printer exists, or the spooler cannot be asked because it is stopped, the
// flag passes through unchanged, 5 included.
TEST_F(PrinterOpsTest, TheFirstPrinterBecomesTheDefault) {
    EXPECT_EQ(proxy_.ResolveDefaultPrinterFlag(0), 1);
    EXPECT_EQ(proxy_.ResolveDefaultPrinterFlag(1), 1);
    Install();
    EXPECT_EQ(proxy_.ResolveDefaultPrinterFlag(0), 0);
    EXPECT_EQ(proxy_.ResolveDefaultPrinterFlag(5), 5);
    EXPECT_EQ(proxy_.ResolveDefaultPrinterFlag(1), 1);
    ASSERT_EQ(MachineTool({"service", "stop", "Spooler"}).exitCode, 0);
    EXPECT_EQ(proxy_.ResolveDefaultPrinterFlag(0), 0);
    EXPECT_EQ(proxy_.ResolveDefaultPrinterFlag(1), 1);
}

// Each helper port is registered under a monitor whose Driver value is inetpp.dll, with an
// optional Description.
TEST_F(PrinterOpsTest, InternetPortsByTheirDescription) {
    const std::u16string monitors = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
    auto addPort = [&](const std::u16string& monitor, const std::u16string& port, const char16_t* description) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (monitors + monitor).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"inetpp.dll"), sizeof u"inetpp.dll");
        RegCloseKey(key);
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (monitors + monitor + u"\\Ports\\" + port).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (description)
            RegSetValueExW(key, u"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(description),
                           static_cast<DWORD>((std::u16string(description).size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    };
    addPort(u"Internet Port", u"http://10.0.0.1/ipp", nullptr);  // described by its monitor's name
    // "ORDAL IPP PLUGIN" counts while "Ordal IPP Plugin 2" does not. The description check
    // therefore ignores case but compares the whole text, and port names also match regardless of
    // case.
    addPort(u"Ordal IPP", u"ipp://printer/a", u"ORDAL IPP PLUGIN");
    addPort(u"Ordal IPP", u"ipp://printer/b", u"Ordal IPP Plugin 2");
    const struct {
        const char16_t* port;
        DWORD ipp;
    } cases[] = {
        {u"http://10.0.0.1/ipp", 1}, {u"HTTP://10.0.0.1/IPP", 1}, {u"ipp://printer/a", 1},
        {u"ipp://printer/b", 0},     {u"LPT1:", 0},               {u"http://10.0.0.2/ipp", 0},
        {u"", 0},                    {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port ? host::U8(c.port) : "null");
        EXPECT_EQ(proxy_.IsIppPluginPort(c.port), c.ipp);
    }
    // With the same registry keys still present, a stopped spooler makes every port answer 0. The
    // result therefore depends on the running spooler and not on the registry alone.
    ASSERT_EQ(MachineTool({"service", "stop", "Spooler"}).exitCode, 0);
    EXPECT_EQ(proxy_.IsIppPluginPort(u"http://10.0.0.1/ipp"), 0u);
}

// EnumNetworkPrinters returns the number of NETRESOURCEW entries written to the buffer. A null
// container yields the single network provider entry, and a server yields all of its shares,
// including non-printer ones, in the order they were added.
TEST_F(PrinterOpsTest, NetworkPrintersOfTheBrowseList) {
    ASSERT_EQ(MachineTool({"net", "server", "add", "PRNSRV", "--domain", "WORKGROUP"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"net", "share", "add", "PRNSRV", "LASER", "--printer"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"net", "share", "add", "PRNSRV", "DOCS"}).exitCode, 0);
    std::vector<BYTE> buffer(16384);
    ASSERT_EQ(proxy_.EnumNetworkPrinters(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())), 1u);
    auto* top = reinterpret_cast<NETRESOURCEW*>(buffer.data());
    EXPECT_EQ(Text(top->lpRemoteName), kWindowsNetworkProvider);

    NETRESOURCEW server{};
    server.dwDisplayType = RESOURCEDISPLAYTYPE_SERVER;
    server.dwUsage = RESOURCEUSAGE_CONTAINER;
    server.lpRemoteName = const_cast<LPWSTR>(u"\\\\PRNSRV");
    ASSERT_EQ(proxy_.EnumNetworkPrinters(&server, buffer.data(), static_cast<DWORD>(buffer.size())), 2u);
    std::vector<std::u16string> names;
    // The entries form a contiguous array at the start of the buffer, and their name strings lie
    // elsewhere in the same buffer.
    for (int i = 0; i < 2; ++i) names.push_back(Text(reinterpret_cast<NETRESOURCEW*>(buffer.data())[i].lpRemoteName));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"\\\\PRNSRV\\LASER", u"\\\\PRNSRV\\DOCS"}));

    // No entry fits, an unknown server: 0.
    EXPECT_EQ(proxy_.EnumNetworkPrinters(&server, buffer.data(), 8), 0u);
    server.lpRemoteName = const_cast<LPWSTR>(u"\\\\NOSUCH");
    EXPECT_EQ(proxy_.EnumNetworkPrinters(&server, buffer.data(), static_cast<DWORD>(buffer.size())), 0u);
}

// IsProfileName compares a name against a text chosen by the type and returns 0 when they are
// equal. The comparison is case-sensitive and exact, so neither prefixes nor longer names match,
// and the same name under another type does not match. In every row, the output text is emptied
// exactly when the names are equal.
TEST(PrinterOpsProfile, ProfileNamesEmptyTheText) {
    const struct {
        const char16_t* name;
        INT type;
        bool emptied;
        bool equal;
    } cases[] = {
        {u"PROFILE1", 3, true, true}, {u"PROFILE", 4, true, true},  {u"Profile1", 3, false, false},
        {u"PROFILE1", 2, false, false}, {u"PROFIL", 3, false, false}, {u"XPROFILE", 4, false, false},
    };
    CInstallerOpsVistaX64Ex ops;
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.name));
        // The output starts as "text" so that an emptied buffer is visible after the call.
        WCHAR out[16] = u"text";
        const INT result = ops.IsProfileName(out, c.name, c.type);
        EXPECT_EQ(result == 0, c.equal);
        EXPECT_EQ(Text(out), c.emptied ? u"" : u"text");
    }
}

}  // namespace printer_ops_test
