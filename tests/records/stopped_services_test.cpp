// The record of what the installation stopped: stops kept in order, once
// each, a service taken down with another written after that one's name;
// what cannot be read is said, never read as something else; and a stop
// through the service manager is kept before it is asked for, forgotten when
// it is refused, and never kept for a service whose stop is another's. A
// record of an earlier start of the computer is spent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/computer_start.h"
#include "host/base/utf.h"
#include "host/services/services.h"
#include "records/stopped_services.h"
#include "tests/support/temp_machine.h"

namespace stopped_services_test {

using testsupport::MachineTool;

constexpr char kRecord[] = "C:\\Program Files\\Ordal\\StoppedServices.txt";

class StoppedServicesTest : public testsupport::MachineTest {
protected:
    // The record's stops as "service" or "with\service".
    static std::vector<std::u16string> Kept() {
        std::vector<std::u16string> items;
        for (const auto& stop : stoppedservices::Read().stops)
            items.push_back(stop.with.empty() ? stop.service : stop.with + u"\\" + stop.service);
        return items;
    }
    // Writes the record's file as another program, or a damage, might.
    void Store(const std::string& bytes) { testsupport::WriteFile(M().Linux(kRecord), bytes); }
    // UTF-16LE bytes of a text.
    static std::string Utf16(const std::u16string& text) {
        std::string bytes;
        for (char16_t c : text) bytes.append({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
        return bytes;
    }
    bool FileThere() { return std::filesystem::exists(M().Linux(kRecord)); }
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
    EXPECT_FALSE(FileThere());  // the file goes with its last stop
}

TEST_F(StoppedServicesTest, WhatCannotBeReadIsSaidAndTheRestIsRead) {
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::u16string> read;
        bool unreadable;
    };
    const Case cases[] = {
        {"whole", Utf16(u"\uFEFFA\r\nB\\C\r\n"), {u"A", u"B\\C"}, false},
        {"cut after its last line", Utf16(u"\uFEFFA\r\nB"), {u"A", u"B"}, false},
        {"a line without its service", Utf16(u"\uFEFFA\r\nB\\\r\n"), {u"A"}, true},
        {"a line without the service it came with", Utf16(u"\uFEFF\\C\r\nA\r\n"), {u"A"}, true},
        {"a line of three names", Utf16(u"\uFEFFA\\B\\C\r\n"), {}, true},
        {"cut inside a character", Utf16(u"\uFEFFA\r\n") + "B", {u"A"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Store(c.bytes);
        const stoppedservices::Record record = stoppedservices::Read();
        EXPECT_EQ(Kept(), c.read);
        EXPECT_EQ(!record.unreadable.empty(), c.unreadable) << host::U8(record.unreadable);
        EXPECT_TRUE(record.readable);
        // Written anew, only what was read stays, and reads whole.
        EXPECT_TRUE(stoppedservices::Replace(record.stops));
        EXPECT_TRUE(stoppedservices::Read().unreadable.empty());
        EXPECT_EQ(Kept(), c.read);
    }
    // A file another program holds is named, and never written over.
    Store(Utf16(u"\uFEFFHeld\r\n"));
    ASSERT_EQ(MachineTool({"lock", kRecord}).exitCode, 0);
    const stoppedservices::Record held = stoppedservices::Read();
    EXPECT_FALSE(held.readable);
    EXPECT_FALSE(held.unreadable.empty());
    EXPECT_FALSE(stoppedservices::Keep({{u"Other", u""}}));
    ASSERT_EQ(MachineTool({"unlock", kRecord}).exitCode, 0);
    EXPECT_EQ(Kept(), std::vector<std::u16string>{u"Held"});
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

// A record belongs to the start of the computer it was written in: it names
// the start's mark (a volatile key's, gone at the restart), or, written by
// the version before, its last write tells. One of an earlier start is
// spent: it holds nothing, and is forgotten.
TEST_F(StoppedServicesTest, ARecordOfAnEarlierStartOfTheComputerIsSpent) {
    const auto spent = [] {
        std::vector<std::u16string> items;
        for (const auto& stop : stoppedservices::Read().spent) items.push_back(stop.service);
        return items;
    };
    const std::vector<std::u16string> agent{u"VODivaZA"};
    // Written in this start: it names the start.
    EXPECT_TRUE(stoppedservices::Keep({{u"VODivaZA", u""}}));
    const std::string mark = host::U8(computerstart::CurrentMark());
    ASSERT_EQ(mark.size(), 16u);
    EXPECT_EQ(testsupport::ReadUtf16File(M().Linux(kRecord)), "\\Start=" + mark + "\r\nVODivaZA\r\n");
    EXPECT_EQ(Kept(), agent);
    // The version before wrote no start: a record of it written in this start holds.
    const std::string unmarked = Utf16(u"\uFEFFVODivaZA\r\n");
    Store(unmarked);
    EXPECT_EQ(Kept(), agent);
    EXPECT_TRUE(spent().empty());

    ASSERT_EQ(testsupport::MachineVerb({"reboot"}).exitCode, 0);
    // Both forms, written before the restart, are spent.
    EXPECT_TRUE(Kept().empty());
    EXPECT_EQ(spent(), agent);
    EXPECT_FALSE(stoppedservices::Holds(u"VODivaZA"));
    EXPECT_TRUE(stoppedservices::ForgetSpent(stoppedservices::Read()));
    EXPECT_FALSE(FileThere());
    Store(Utf16(u"\uFEFF\\Start=" + host::U16(mark) + u"\r\nVODivaZA\r\n"));
    EXPECT_EQ(spent(), agent);
    EXPECT_TRUE(computerstart::CurrentMark().empty());  // the restart took the mark away
    // A stop kept now replaces what was spent, under this start's mark.
    EXPECT_TRUE(stoppedservices::Keep({{u"Ordal Pyle Service", u""}}));
    EXPECT_EQ(Kept(), std::vector<std::u16string>{u"Ordal Pyle Service"});
    EXPECT_TRUE(spent().empty());
    EXPECT_NE(host::U8(computerstart::CurrentMark()), mark);
    // A record of the version before written since the restart holds.
    Store(unmarked);
    EXPECT_EQ(Kept(), agent);
}

}  // namespace stopped_services_test
