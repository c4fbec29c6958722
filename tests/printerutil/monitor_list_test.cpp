// The port-monitor list and the printer utility's two monitor operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/registry/registry.h"
#include "printerutil/monitor_list.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace monitor_list_test {

using namespace putest;

// Monitor names are appended straight after the trailing backslash, so each monitor's registry key
// is this path plus its name.
const std::u16string kMonitors = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";

// Gathers the names in walk order: GetFirst starts the walk and GetNext steps on until it returns
// false. Every record must have a zero value and empty text, so enumeration is checked to fill
// only the name.
std::vector<std::u16string> Walk(CMonitorList& list) {
    std::vector<std::u16string> names;
    MonitorRecord record;
    for (bool more = list.GetFirst(record); more; more = list.GetNext(record)) {
        EXPECT_EQ(record.value, 0);
        EXPECT_TRUE(record.text.IsEmpty());
        names.push_back(record.name.Str());
    }
    return names;
}

// SetUp deletes the "USB Monitor" key, so later lookups of that name must find nothing.
class MonitorListTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        // Two monitors are left: the local ports' and the Standard TCP/IP one.
        ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kMonitors + u"USB Monitor").c_str()), ERROR_SUCCESS);
    }
};

TEST_F(MonitorListTest, TheSpoolersMonitorsInItsOrder) {
    CMonitorList list;
    MonitorRecord record;
    // Before any Enumerate the list is empty, so both GetFirst and GetNext report false.
    EXPECT_FALSE(list.GetFirst(record));
    EXPECT_FALSE(list.GetNext(record));

    // Enumerate with a null argument returns 1 once it has read the spooler's monitors.
    ASSERT_EQ(list.Enumerate(nullptr), 1);
    MonitorRecord first, second;
    ASSERT_TRUE(list.GetFirst(first));
    ASSERT_TRUE(list.GetNext(second));
    EXPECT_EQ(first.name, u"Local Port");
    EXPECT_EQ(second.name, u"Standard TCP/IP Port");
    EXPECT_FALSE(list.GetNext(record));
    // Once past the end, GetNext keeps returning false instead of wrapping around.
    EXPECT_FALSE(list.GetNext(record));
    // A new walk starts at the first record again.
    ASSERT_TRUE(list.GetFirst(record));
    EXPECT_EQ(record.name, u"Local Port");

    // A second enumeration appends the monitors once more.
    ASSERT_EQ(list.Enumerate(nullptr), 1);
    // The list is not cleared between enumerations, so two calls give four records: each monitor
    // twice, in the same order.
    EXPECT_EQ(Walk(list), (std::vector<std::u16string>{u"Local Port", u"Standard TCP/IP Port", u"Local Port",
                                                         u"Standard TCP/IP Port"}));
}

TEST_F(MonitorListTest, NothingWhileTheSpoolerIsStopped) {
    // With the spooler stopped, Enumerate returns 0 and leaves nothing to walk.
    // IsPortMonitorInstalled also fails for "Local Port" even though its registry key is still
    // present.
    ASSERT_EQ(testsupport::MachineTool({"service", "stop", "Spooler"}).exitCode, 0);
    CMonitorList list;
    EXPECT_EQ(list.Enumerate(nullptr), 0);
    EXPECT_TRUE(Walk(list).empty());
    CPrinterUtilEx util;
    EXPECT_EQ(util.IsPortMonitorInstalled(u"Local Port"), 0);
}

// Only an exact, case-sensitive match counts. A changed case or a trailing space gives 0, as do
// the deleted "USB Monitor", an empty name and null.
TEST_F(MonitorListTest, InstalledMonitorsByExactName) {
    CPrinterUtilEx util;
    const struct {
        const char16_t* name;
        INT installed;
    } cases[] = {
        {u"Standard TCP/IP Port", 1},
        {u"Local Port", 1},
        {u"standard tcp/ip port", 0},
        {u"Standard TCP/IP Port ", 0},
        {u"USB Monitor", 0},
        {u"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? host::U8(c.name) : "null");
        EXPECT_EQ(util.IsPortMonitorInstalled(c.name), c.installed);
    }
}

TEST_F(MonitorListTest, MonitorDriverFromItsKey) {
    // A driver text that would not fit the caller's 260 characters.
    HKEY key = nullptr;
    // The 260 'd' characters plus the terminator make 261, one more than the 260-character buffer.
    // The lookup therefore reports 0 and leaves the buffer empty.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kMonitors + u"Long Monitor").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string longName(260, u'd');
    RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(longName.c_str()),
                   static_cast<DWORD>((longName.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);

    CPrinterUtilEx util;
    const struct {
        const char16_t* monitor;
        INT found;
        const char16_t* driver;
    } cases[] = {
        {u"Standard TCP/IP Port", 1, u"tcpmon.dll"},
        {u"local port", 1, u"localspl.dll"},  // the registry ignores case
        {u"USB Monitor", 0, u""},
        {u"Long Monitor", 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.monitor));
        // The buffer starts as "x", so an empty result shows that a failed lookup writes an empty
        // string.
        WCHAR driver[260] = {u'x'};
        // Unlike IsPortMonitorInstalled, this lookup goes through the registry key, so "local
        // port" still finds localspl.dll.
        EXPECT_EQ(util.GetPortMonitorDriver(driver, c.monitor), c.found);
        EXPECT_EQ(Text(driver), c.driver);
    }
}

}  // namespace monitor_list_test
