// Names in use (the shared list's printers and shares, the machine's shares and
// local printers) and the pending INF entries written out.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/fs/profile.h"
#include "host/services/services.h"
#include "host/spooler/winspool.h"
#include "printerutil/printer_util_types.h"
#include "records/printer_object_list.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace names_in_use_test {

using namespace putest;

// Three printers are registered on the shared list; "Printer 2" has an empty share. The machine
// has one network share, "NetShare".
class NamesInUseTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        for (const auto& [printer, share] : {std::pair{u"Printer 0", u"Share0"}, std::pair{u"Printer 1", u"Share1"},
                                             std::pair{u"Printer 2", u""}}) {
            ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal A", printer, u"LPT1:", 3, share, nullptr, 0, 0, nullptr, 0, 0, 0),
                      1);
        }
        Site().networkShares = {u"NetShare"};
    }
    void AddLocalPrinter(const char16_t* name) { putest::AddLocalPrinter(M(), name); }
    static std::vector<std::pair<INT, std::u16string>> Entries(const std::vector<NameInUseRecord>& names) {
        std::vector<std::pair<INT, std::u16string>> entries;
        for (const auto& record : names) entries.emplace_back(record.Kind, record.Name);
        return entries;
    }

    CPrinterObjectListEx list_;
    CPrinterUtilEx util_;
};

TEST_F(NamesInUseTest, ListNamesComeFirstThenWhatTheMachineHas) {
    AddLocalPrinter(u"Printer 2");
    // The vector starts with one stale record; a result of exactly 5 entries shows it is cleared
    // before filling.
    std::vector<NameInUseRecord> names(1);  // emptied first
    // Index 1 leaves out list record 1, both "Printer 1" and "Share1". The list gives kind-1 names
    // and skips empty shares, then the machine's share and local printer follow as kind 2: 3 + 2 =
    // 5.
    EXPECT_EQ(util_.CollectNamesInUse(1, names), 5);
    const std::vector<std::pair<INT, std::u16string>> expected = {
        {1, u"Printer 0"}, {1, u"Share0"}, {1, u"Printer 2"}, {2, u"NetShare"}, {2, u"Printer 2"}};
    EXPECT_EQ(Entries(names), expected);
    // An index equal to the count leaves nothing out.
    EXPECT_EQ(util_.CollectNamesInUse(3, names), 7);
}

TEST_F(NamesInUseTest, AStoppedSpoolerGivesNothingButKeepsWhatWasGathered) {
    host::services::Stop(u"Spooler", true);
    // Polls up to 100 times at 100 ms, about ten seconds, for the service to reach the stopped
    // state.
    for (int poll = 0; poll < 100 && host::services::StateOf(u"Spooler") != SERVICE_STOPPED; ++poll) Sleep(100);
    std::vector<NameInUseRecord> names;
    SetLastError(0);
    // The result is 0 with RPC_S_SERVER_UNAVAILABLE set. Yet the 3 list names (record 0 skipped)
    // and NetShare stay in the vector, gathered before the spooler was asked for local printers.
    EXPECT_EQ(util_.CollectNamesInUse(0, names), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(names.size(), 4u);  // Printer 1, Share1, Printer 2, NetShare
}

// Exposes the protected pending-entry map, whose keys have the form "[Section]key".
class PendingEntriesUtil : public CPrinterUtilEx {
public:
    void Add(const char16_t* key, const char16_t* value) { pendingInfEntries_[CString(key)] = CString(value); }
    size_t Pending() const { return pendingInfEntries_.size(); }
};

TEST_F(NamesInUseTest, PendingInfEntriesAreWrittenAndForgotten) {
    PendingEntriesUtil util;
    util.Add(u"[Disks]2", u"\"Disk 2\",,,\\drv");
    util.Add(u"[Disks]1", u"\"Disk 1\",,,\\drv");
    util.Add(u"[SourceDisksNames.amd64]1", u"x");
    // A null path writes nothing and keeps all three entries pending.
    util.WritePendingInfEntries(nullptr);
    EXPECT_EQ(util.Pending(), 3u);
    const std::u16string path = u"C:\\Temp\\oem1.inf";
    // The target INF must already exist; its existing [Version] section is left in place.
    testsupport::WriteFile(M().Linux("C:\\Temp\\oem1.inf"), "[Version]\r\nClass=Printer\r\n");
    // Each key is split into section and value name and written to the file; then the map is
    // emptied.
    util.WritePendingInfEntries(path.c_str());
    EXPECT_EQ(util.Pending(), 0u);
    WCHAR value[MAX_PATH] = {};
    GetPrivateProfileStringW(u"Disks", u"1", u"", value, MAX_PATH, path.c_str());
    EXPECT_EQ(Text(value), u"\"Disk 1\",,,\\drv");
    GetPrivateProfileStringW(u"Disks", u"2", u"", value, MAX_PATH, path.c_str());
    EXPECT_EQ(Text(value), u"\"Disk 2\",,,\\drv");
    GetPrivateProfileStringW(u"SourceDisksNames.amd64", u"1", u"", value, MAX_PATH, path.c_str());
    EXPECT_EQ(Text(value), u"x");
}

}  // namespace names_in_use_test
