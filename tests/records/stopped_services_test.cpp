// The record of what the installation stopped: stops kept in order, once
// each, a service taken down with another written after that one's name;
// what cannot be read is said, never read as something else; and a stop
// through the service manager is kept before it is asked for, forgotten when
// it is refused, and never kept for a service whose stop is another's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "records/stopped_services.h"
#include "tests/support/temp_machine.h"

namespace stopped_services_test {

using testsupport::MachineTool;

constexpr char16_t kKey[] = u"SOFTWARE\\Ordal\\StoppedServices";

class StoppedServicesTest : public testsupport::MachineTest {
protected:
    // The record's stops as "service" or "with\service".
    static std::vector<std::u16string> Kept() {
        std::vector<std::u16string> items;
        for (const auto& stop : stoppedservices::Read().stops)
            items.push_back(stop.with.empty() ? stop.service : stop.with + u"\\" + stop.service);
        return items;
    }
    // Writes the record's value as another program, or a damage, might.
    static void Store(DWORD type, const std::u16string& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, u"Services", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size() * 2)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static bool KeyThere() {
        HKEY key = nullptr;
        const bool open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (open) RegCloseKey(key);
        return open;
    }
    // The run's stop of a service through the service manager.
    static BOOL Take(const std::u16string& name) {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
        SERVICE_STATUS status = {};
        const BOOL taken = stoppedservices::TakeStop(service, name, &status);
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return taken;
    }
};

TEST_F(StoppedServicesTest, StopsAreKeptInOrderOnceEachAndForgottenOneByOne) {
    EXPECT_TRUE(Kept().empty());
    EXPECT_TRUE(stoppedservices::Keep({{u"VODivaZA", u""}}));
    EXPECT_TRUE(stoppedservices::Keep({{u"Ordal Kelo Service", u""}, {u"Other Inventory Agent", u"Ordal Kelo Service"}}));
    EXPECT_TRUE(stoppedservices::Keep({{u"vodivaza", u""}}));  // held already, whatever the case
    EXPECT_EQ(Kept(), (std::vector<std::u16string>{u"VODivaZA", u"Ordal Kelo Service",
                                                   u"Ordal Kelo Service\\Other Inventory Agent"}));
    EXPECT_TRUE(stoppedservices::Holds(u"other inventory agent"));
    // A service's own stop goes; the one taken down with it stays.
    stoppedservices::Forget(u"Ordal Kelo Service");
    EXPECT_EQ(Kept(), (std::vector<std::u16string>{u"VODivaZA", u"Ordal Kelo Service\\Other Inventory Agent"}));
    stoppedservices::Forget(u"VODivaZA");
    stoppedservices::Forget(u"Other Inventory Agent");
    EXPECT_TRUE(Kept().empty());
    EXPECT_FALSE(KeyThere());  // the key goes with its last stop
}

TEST_F(StoppedServicesTest, WhatCannotBeReadIsSaidAndTheRestIsRead) {
    struct Case {
        const char* label;
        DWORD type;
        std::u16string data;
        std::vector<std::u16string> read;
        bool unreadable;
    };
    const Case cases[] = {
        {"whole", REG_MULTI_SZ, std::u16string(u"A\0B\\C\0\0", 7), {u"A", u"B\\C"}, false},
        {"cut after its last item", REG_MULTI_SZ, std::u16string(u"A\0B", 3), {u"A", u"B"}, false},
        {"an item without its service", REG_MULTI_SZ, std::u16string(u"A\0B\\\0\0", 6), {u"A"}, true},
        {"an item without the service it came with", REG_MULTI_SZ, std::u16string(u"\\C\0A\0\0", 6), {u"A"}, true},
        {"an item of three names", REG_MULTI_SZ, std::u16string(u"A\\B\\C\0\0", 7), {}, true},
        {"a text of another type", REG_SZ, std::u16string(u"A\0", 2), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Store(c.type, c.data);
        const stoppedservices::Record record = stoppedservices::Read();
        EXPECT_EQ(Kept(), c.read);
        EXPECT_EQ(!record.unreadable.empty(), c.unreadable) << host::U8(record.unreadable);
        // Written anew, only what was read stays, and reads whole.
        EXPECT_TRUE(stoppedservices::Replace(record.stops));
        EXPECT_TRUE(stoppedservices::Read().unreadable.empty());
        EXPECT_EQ(Kept(), c.read);
    }
}

// The stop is kept before it is asked for: a running service's stop that the
// service manager takes stays kept, one it refuses is forgotten, and a
// service whose stop another party sent (still under way) is not kept.
TEST_F(StoppedServicesTest, AStopIsTheRunsOnlyWhenItWasTaken) {
    ASSERT_EQ(MachineTool({"service", "add", "Taking", "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "add", "Refusing", "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "set", "Refusing", "--refuse-stop", "yes"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "add", "Stopping", "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "set", "Stopping", "--hold", "yes"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "stop", "Stopping"}).exitCode, 0);
    ASSERT_EQ(host::services::StateOf(u"Stopping"), DWORD{SERVICE_STOP_PENDING});

    EXPECT_TRUE(Take(u"Taking"));
    EXPECT_FALSE(Take(u"Refusing"));
    EXPECT_FALSE(Take(u"Stopping"));
    EXPECT_EQ(Kept(), std::vector<std::u16string>{u"Taking"});
}

}  // namespace stopped_services_test
