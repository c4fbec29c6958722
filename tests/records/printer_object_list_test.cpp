// The shared printer list over its named mapping: opening and creating, adding,
// the searches, clearing, growth, damaged headers and a second process.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/mapping.h"
#include "records/printer_object_list.h"
#include "tests/support/temp_machine.h"

namespace printer_object_list_test {

using namespace printerlist;
using namespace testsupport;

// Stands in for the installer's services. It keeps properties in a map and records every error it
// is asked to report.
class FakeListServices : public PrinterListServices {
public:
    // By default the list opens or creates the mapping with this name.
    std::map<std::u16string, std::u16string> properties{{u"MEMFILENAME", u"ORDAL_INSTALLER_OBJECT"}};
    // Returned as the running system's driver version, which is stored when a caller passes -1.
    INT driverVersion = 3;
    std::vector<DWORD> errors;
    std::u16string lastError;

    // operator[] inserts an empty value for an unknown name, so a property never set reads as an
    // empty string.
    std::u16string GetProperty(const char16_t* name) override { return properties[name]; }
    void SetProperty(const char16_t* name, const std::u16string& value) override { properties[name] = value; }
    INT GetDriverVersionNumber() override { return driverVersion; }
    // Appends every error number, but keeps only the most recent text.
    void ReportError(DWORD errorNumber, const std::u16string& text) override {
        errors.push_back(errorNumber);
        lastError = text;
    }
};

class PrinterListTest : public MachineTest {
protected:
    // The services must be attached before any test opens the list.
    void SetUp() override {
        MachineTest::SetUp();
        list_.SetServices(&services_);
    }
    // A failed ASSERT here returns from this helper only, and the test goes on without a view.
    void Open() { ASSERT_EQ(list_.OpenPrinterObjectList(), 0u); ASSERT_NE(list_.GetView(), nullptr); }
    // Kind 0 places the record in list 0, with cVersion 3 and no settings.
    INT AddInstall(const char16_t* driver, const char16_t* printer = u"P") {
        return list_.AddPrinterObject(0, driver, printer, u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0);
    }
    // A non-zero kind places the record in list 1. On success the new record is the current one,
    // so SetCurrentProc writes its Proc.
    INT AddExisting(INT kind, const char16_t* driver, INT proc = 0) {
        INT r = list_.AddPrinterObject(kind, driver, u"Existing", u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0);
        if (r == 1 && proc != 0) list_.SetCurrentProc(proc);
        return r;
    }
    // Reads the header straight from the live view. Growth replaces the view, so call this afresh
    // each time instead of keeping the reference.
    const PrinterListHeader& Header() { return *reinterpret_cast<const PrinterListHeader*>(list_.GetView()); }

    FakeListServices services_;
    CPrinterObjectListEx list_;
};

// Stops at the first zero or after chars characters, whichever comes first, so an unterminated
// field is still read safely.
std::u16string Text(const WCHAR* field, size_t chars) {
    size_t n = 0;
    while (n < chars && field[n]) ++n;
    return std::u16string(field, n);
}

// A mapping made by "another installer" in this process: `size` bytes with the given header.
HANDLE MakeMapping(const char16_t* name, DWORD size, const PrinterListHeader& header) {
    // Creates a pagefile-backed mapping, writes only the header bytes and unmaps. The returned
    // handle keeps the mapping alive until the test closes it.
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    EXPECT_NE(h, nullptr);
    void* view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, sizeof header);
    EXPECT_NE(view, nullptr);
    std::memcpy(view, &header, sizeof header);
    UnmapViewOfFile(view);
    return h;
}

// Same construction as in the header check tests: TotalSize is kExistingListOffset plus capacity
// times the record size.
PrinterListHeader ValidHeader(INT installCount = 0, INT existingCount = 0, INT capacity = 350) {
    return {installCount, existingCount, capacity, static_cast<INT>(kExistingListOffset + capacity * kRecordSize), 0};
}

// When no mapping of that name exists, opening creates one with capacity 350 and the initial size,
// and leaves MEMFILENAME unchanged.
TEST_F(PrinterListTest, CreatingWritesAFreshHeader) {
    Open();
    EXPECT_EQ(Header().InstallCount, 0);
    EXPECT_EQ(Header().ExistingCount, 0);
    EXPECT_EQ(Header().ExistingCapacity, 350);
    EXPECT_EQ(Header().TotalSize, 11180796);
    EXPECT_EQ(Header().Reserved, 0);
    EXPECT_EQ(services_.properties[u"MEMFILENAME"], u"ORDAL_INSTALLER_OBJECT");
    // The mapping can be opened by name, so another process can attach to it as well.
    HANDLE again = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"ORDAL_INSTALLER_OBJECT");
    EXPECT_NE(again, nullptr);
    CloseHandle(again);
}

// An empty MEMFILENAME makes the list use the numbered name ending in 0, and the chosen name is
// written back to the property.
TEST_F(PrinterListTest, EmptyMemFileNameNamesTheNumberedMapping) {
    services_.properties[u"MEMFILENAME"] = u"";
    Open();
    EXPECT_EQ(services_.properties[u"MEMFILENAME"], u"WI_PRINTER_OBJECT0");
    HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"WI_PRINTER_OBJECT0");
    EXPECT_NE(h, nullptr);
    CloseHandle(h);
}

TEST_F(PrinterListTest, AddFillsTheRecordOfEachList) {
    Open();
    std::vector<BYTE> settings(kSettingsSize);
    for (size_t i = 0; i < settings.size(); ++i) settings[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal A", u"Printer A", u"IP_1", 2, u"ShareA", settings.data(), 32, 1,
                                     u"1.2.3", 1, 1, 77),
              1);
    const PrinterListRecord* a = list_.GetInstallRecord(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Kind, 0);
    // A new list 0 record starts with Proc 1; the list 1 record below starts with Proc 0.
    EXPECT_EQ(a->Proc, 1);
    EXPECT_EQ(Text(a->DriverName, kTextChars), u"Ordal A");
    EXPECT_EQ(Text(a->PrinterName, kTextChars), u"Printer A");
    EXPECT_EQ(Text(a->PortName, kTextChars), u"IP_1");
    EXPECT_EQ(Text(a->ShareName, kTextChars), u"ShareA");
    EXPECT_EQ(std::memcmp(a->Settings, settings.data(), kSettingsSize), 0);
    EXPECT_EQ(a->cVersion, 2);
    EXPECT_EQ(a->Additionals, 32);
    EXPECT_EQ(a->NetShare, 1);
    EXPECT_EQ(a->CompleteDel, 1);
    EXPECT_EQ(a->CompleteAdd, 1);
    EXPECT_EQ(Text(a->OldDrverVer, kVersionTextChars), u"1.2.3");
    EXPECT_EQ(a->AuxValue, 77);

    // Null texts are stored empty and null settings become zero bytes. Adding makes the new record
    // current: list 1, index 0.
    ASSERT_EQ(list_.AddPrinterObject(4, u"Ordal B", nullptr, nullptr, 3, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(list_.GetCurrentList(), 1);
    EXPECT_EQ(list_.GetCurrentIndex(), 0);
    const PrinterListRecord* b = list_.GetExistingRecord(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Kind, 4);
    EXPECT_EQ(b->Proc, 0);
    EXPECT_EQ(Text(b->PrinterName, kTextChars), u"");
    for (BYTE byte : b->Settings) ASSERT_EQ(byte, 0);
    // The counts are written into the mapping's header, where other processes read them.
    EXPECT_EQ(Header().InstallCount, 1);
    EXPECT_EQ(Header().ExistingCount, 1);
}

// What an integrating installer reads: the bytes of the mapping at the offsets
// of the list's published layout, decoded byte by byte (integers little-endian,
// texts UTF-16LE), through a view of its own.
TEST_F(PrinterListTest, WrittenRecordsHaveTheirBytesAtThePublishedOffsets) {
    Open();
    std::vector<BYTE> settings(kSettingsSize);
    for (size_t i = 0; i < settings.size(); ++i) settings[i] = static_cast<BYTE>(i * 13 + 1);
    ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal \u00C4", u"Printer A", u"IP_1", 2, u"ShareA", settings.data(), 0x01020304,
                                     5, u"1.2.3", 6, 7, -2),
              1);
    ASSERT_EQ(AddExisting(4, u"Ordal Old", 3), 1);

    // A separate read-only view, so the checks see the mapped bytes themselves rather than the
    // list's pointers.
    HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, u"ORDAL_INSTALLER_OBJECT");
    ASSERT_NE(h, nullptr);
    const auto* bytes = static_cast<const BYTE*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    // Builds each integer low byte first, so the decoding does not depend on the host's byte
    // order.
    auto int32At = [&](size_t offset) {
        return static_cast<INT>(static_cast<DWORD>(bytes[offset]) | static_cast<DWORD>(bytes[offset + 1]) << 8 |
                                static_cast<DWORD>(bytes[offset + 2]) << 16 |
                                static_cast<DWORD>(bytes[offset + 3]) << 24);
    };
    // Appends a marker when no zero appears within chars, so a missing terminator shows up in the
    // failure message.
    auto textAt = [&](size_t offset, size_t chars) {
        std::u16string text;
        for (size_t i = 0; i < chars; ++i) {
            const char16_t c = static_cast<char16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
            if (c == 0) return text;
            text += c;
        }
        return text + u"<no terminating zero>";
    };

    // The header.
    EXPECT_EQ(int32At(0), 1);
    EXPECT_EQ(int32At(4), 1);
    EXPECT_EQ(int32At(8), 350);
    EXPECT_EQ(int32At(12), 11180796);
    EXPECT_EQ(int32At(16), 0);
    // The first record of list 0.
    const size_t a = 1048596;
    EXPECT_EQ(int32At(a + 0), 0);   // Kind
    EXPECT_EQ(int32At(a + 4), 1);   // Proc
    EXPECT_EQ(textAt(a + 8, 520), u"Ordal \u00C4");
    // Ä is the seventh character, so its low byte is at field offset 6 * 2 = 12.
    EXPECT_EQ(bytes[a + 8 + 12], 0xC4);
    EXPECT_EQ(textAt(a + 1048, 520), u"Printer A");
    EXPECT_EQ(textAt(a + 2088, 520), u"IP_1");
    EXPECT_EQ(textAt(a + 3128, 520), u"ShareA");
    EXPECT_EQ(std::memcmp(bytes + a + 4168, settings.data(), settings.size()), 0);
    EXPECT_EQ(int32At(a + 15500), 2);  // cVersion
    EXPECT_EQ(bytes[a + 15504], 0x04);  // Additionals, low byte first
    EXPECT_EQ(int32At(a + 15504), 0x01020304);
    EXPECT_EQ(int32At(a + 15508), 5);   // NetShare
    EXPECT_EQ(int32At(a + 15512), 6);   // CompleteDel
    EXPECT_EQ(int32At(a + 15516), 7);   // CompleteAdd
    EXPECT_EQ(textAt(a + 15520, 32), u"1.2.3");
    EXPECT_EQ(int32At(a + 15584), -2);  // AuxValue, the record's last field
    // Kind at the start of the second list 0 record is still zero, so the add wrote exactly one
    // record.
    EXPECT_EQ(int32At(a + 15588), 0);   // the second record of list 0 is untouched
    // The first record of list 1 starts after list 0's 300 records.
    const size_t b = 1048596 + 300 * 15588;
    EXPECT_EQ(int32At(b + 0), 4);
    EXPECT_EQ(int32At(b + 4), 3);
    EXPECT_EQ(textAt(b + 8, 520), u"Ordal Old");
    UnmapViewOfFile(bytes);
    CloseHandle(h);
}

// -1 stores the running system's version, 3 here. 1024 is stored as 0, while 2 and 0 are kept as
// given.
TEST_F(PrinterListTest, VersionAndTextLimits) {
    Open();
    services_.driverVersion = 3;
    const struct {
        INT given;
        INT stored;
    } versions[] = {{-1, 3}, {1024, 0}, {2, 2}, {0, 0}};
    for (const auto& v : versions) {
        ASSERT_EQ(list_.AddPrinterObject(0, u"D", nullptr, nullptr, v.given, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0),
                  1);
        EXPECT_EQ(list_.GetInstallRecord(list_.GetInstallCount() - 1)->cVersion, v.stored) << v.given;
    }
    // Texts longer than their field are cut: the 520-character name fields keep 518 characters and
    // the 32-character version keeps 31.
    const std::u16string longName(600, u'x');
    const std::u16string longVersion(40, u'9');
    ASSERT_EQ(list_.AddPrinterObject(0, longName.c_str(), longName.c_str(), longName.c_str(), 3, longName.c_str(),
                                     nullptr, 0, 0, longVersion.c_str(), 0, 0, 0),
              1);
    const PrinterListRecord* r = list_.GetInstallRecord(list_.GetInstallCount() - 1);
    EXPECT_EQ(Text(r->DriverName, kTextChars), longName.substr(0, 518));
    EXPECT_EQ(Text(r->ShareName, kTextChars), longName.substr(0, 518));
    EXPECT_EQ(Text(r->OldDrverVer, kVersionTextChars), longVersion.substr(0, 31));
}

// With an empty printer name only the kind and driver are kept, and cVersion becomes the running
// system's version. With an empty share the port and the given version are kept, but the settings
// and the fields after them stay zero.
TEST_F(PrinterListTest, AddFromStringsLeavesOutWhatIsMissing) {
    Open();
    std::vector<BYTE> settings(kSettingsSize, 0x5A);
    // No printer name: kind and driver only, the running system's version.
    ASSERT_EQ(list_.AddPrinterObjectFromStrings(0, u"D1", u"", u"Port", 2, u"S", settings.data(), 8, 1, u"1.0", 1, 1, 9),
              1);
    const PrinterListRecord* r = list_.GetInstallRecord(0);
    EXPECT_EQ(Text(r->PortName, kTextChars), u"");
    EXPECT_EQ(r->cVersion, 3);
    EXPECT_EQ(r->Additionals, 0);
    // No share: the port and the given version, nothing after them.
    ASSERT_EQ(list_.AddPrinterObjectFromStrings(0, u"D2", u"P2", u"Port", 2, u"", settings.data(), 8, 1, u"1.0", 1, 1, 9),
              1);
    r = list_.GetInstallRecord(1);
    EXPECT_EQ(Text(r->PortName, kTextChars), u"Port");
    EXPECT_EQ(r->cVersion, 2);
    EXPECT_EQ(r->Settings[0], 0);
    // Everything given.
    ASSERT_EQ(list_.AddPrinterObjectFromStrings(0, u"D3", u"P3", u"Port", 2, u"S", settings.data(), 8, 1, u"1.0", 1, 1, 9),
              1);
    r = list_.GetInstallRecord(2);
    EXPECT_EQ(r->Settings[100], 0x5A);
    EXPECT_EQ(r->Additionals, 8);
    EXPECT_EQ(r->AuxValue, 9);
    EXPECT_EQ(Text(r->OldDrverVer, kVersionTextChars), u"1.0");
}

// Matches on Proc. A and B in list 0 start with Proc 1 and C was given 1, so 3 records match; D
// has Proc 2 and does not. The search finishes list 0 before it moves to list 1.
TEST_F(PrinterListTest, ProcSearchGoesThroughListZeroThenListOne) {
    Open();
    AddInstall(u"A");
    AddInstall(u"B");
    AddExisting(1, u"C", 1);
    AddExisting(2, u"D", 2);
    PrinterListRecord* r = list_.FindFirstPrinterObject(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(r->DriverName, kTextChars), u"A");
    EXPECT_EQ(list_.GetMatchCount(), 3);
    r = list_.FindNextPrinterObject();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(r->DriverName, kTextChars), u"B");
    r = list_.FindNextPrinterObject();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(r->DriverName, kTextChars), u"C");
    EXPECT_EQ(list_.GetCurrentList(), 1);
    EXPECT_EQ(list_.FindNextPrinterObject(), nullptr);
    // After the last match the current index is reset to -1.
    EXPECT_EQ(list_.GetCurrentIndex(), -1);

    EXPECT_EQ(list_.FindFirstPrinterObject(3), nullptr);
    EXPECT_EQ(list_.GetMatchCount(), 0);
    // Still 1 here, because records with a non-zero Proc remain.
    EXPECT_EQ(list_.HasPendingPrinterObjects(), 1);
    list_.ClearList(0);
    // GetExistingRecord makes that record current, which is what lets the next SetCurrentProc
    // reach it.
    list_.GetExistingRecord(0);
    list_.SetCurrentProc(0);
    list_.GetExistingRecord(1);
    list_.SetCurrentProc(0);
    EXPECT_EQ(list_.HasPendingPrinterObjects(), 0);
}

TEST_F(PrinterListTest, DriverSearchesCompareWithCase) {
    Open();
    AddInstall(u"Ordal X");
    AddInstall(u"Ordal Y");
    AddInstall(u"Ordal X");
    AddExisting(2, u"Ordal X");
    AddExisting(3, u"Ordal X");
    AddExisting(3, u"Ordal Z");

    PrinterListRecord* r = list_.FindFirstByDriver(u"Ordal X");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(list_.GetCurrentList(), 0);
    // Four records match "Ordal X": indexes 0 and 2 in list 0, and 0 and 1 in list 1.
    EXPECT_EQ(list_.GetMatchCount(), 4);
    EXPECT_NE(list_.FindNextByDriver(), nullptr);
    EXPECT_EQ(list_.GetCurrentIndex(), 2);
    EXPECT_NE(list_.FindNextByDriver(), nullptr);
    EXPECT_EQ(list_.GetCurrentList(), 1);
    EXPECT_EQ(list_.GetCurrentIndex(), 0);
    EXPECT_NE(list_.FindNextByDriver(), nullptr);
    EXPECT_EQ(list_.GetCurrentIndex(), 1);
    EXPECT_EQ(list_.FindNextByDriver(), nullptr);

    r = list_.FindFirstByDriver(u"Ordal Z");  // only in list 1
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Kind, 3);
    EXPECT_EQ(list_.GetMatchCount(), 1);
    EXPECT_EQ(list_.FindFirstByDriver(u"ordal x"), nullptr);
    EXPECT_EQ(list_.GetCurrentIndex(), -1);

    // FindNextByDriver keeps the kind filter from FindFirstByKindAndDriver, so only the kind 3
    // record matches and the next call returns null.
    r = list_.FindFirstByKindAndDriver(3, u"Ordal X");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(list_.GetCurrentIndex(), 1);
    EXPECT_EQ(list_.GetMatchCount(), 1);
    EXPECT_EQ(list_.FindNextByDriver(), nullptr);
    r = list_.FindFirstByKindAndDriver(0, u"Ordal X");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(list_.GetCurrentList(), 0);
    EXPECT_EQ(list_.GetMatchCount(), 2);
    EXPECT_NE(list_.FindNextByDriver(), nullptr);
    EXPECT_EQ(list_.GetCurrentIndex(), 2);

    // Searches list 1 only; its two "Ordal X" records match.
    r = list_.FindFirstExistingByDriver(u"Ordal X");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(list_.GetMatchCount(), 2);
    EXPECT_NE(list_.FindNextByDriver(), nullptr);
    EXPECT_EQ(list_.FindNextByDriver(), nullptr);

    EXPECT_EQ(list_.IsDriverInInstallList(u"ORDAL y"), 1);
    EXPECT_EQ(list_.IsDriverInInstallList(u"Ordal Z"), 0);
    EXPECT_EQ(list_.IsDriverInInstallList(nullptr), 0);
    // The index-based searches start at the given index and return an index or -1, and they
    // compare with case.
    EXPECT_EQ(list_.FindInstallByDriver(0, u"ORDAL y"), -1);
    EXPECT_EQ(list_.FindInstallByDriver(1, u"Ordal X"), 2);
    EXPECT_EQ(list_.FindExistingByDriver(1, u"Ordal X"), 1);
    EXPECT_EQ(list_.FindExistingByKindAndDriver(0, u"Ordal X", 3), 1);
    EXPECT_EQ(list_.FindExistingByKind(0, 3), 1);
    EXPECT_EQ(list_.FindExistingByKind(0, 9), -1);
    // The index-based searches also move the current index, here to index 2, the last record
    // examined.
    EXPECT_EQ(list_.GetCurrentIndex(), 2);  // the last record looked at
}

// Clearing a list resets the current index only when the current record belongs to that list.
TEST_F(PrinterListTest, ClearListForgetsTheCurrentRecordOfThatListOnly) {
    Open();
    AddInstall(u"A");
    AddExisting(1, u"B");
    ASSERT_EQ(list_.GetCurrentList(), 1);
    EXPECT_EQ(list_.ClearList(0), 1);
    EXPECT_EQ(list_.GetCurrentIndex(), 0);
    AddInstall(u"A");
    AddExisting(1, u"C");
    EXPECT_EQ(list_.ClearList(1), 1);
    EXPECT_EQ(list_.GetCurrentIndex(), -1);
    EXPECT_EQ(list_.GetExistingCount(), 0);
    EXPECT_EQ(list_.GetInstallCount(), 1);
    EXPECT_EQ(list_.GetExistingRecord(0), nullptr);
    // With the current index at -1, SetCurrentProc writes nothing; the list 0 record keeps its
    // Proc of 1.
    list_.SetCurrentProc(3);  // no current record: nothing changes
    EXPECT_EQ(list_.GetInstallRecord(0)->Proc, 1);
}

// Kinds 1 through 5, inclusive, are removed. Kinds 6 and 7 are kept and moved down in their order,
// with their fields, including Proc, unchanged.
TEST_F(PrinterListTest, RemovingKindsOfListOneKeepsTheOthersInOrder) {
    Open();
    AddInstall(u"A");
    AddExisting(6, u"Kept 1", 3);
    AddExisting(1, u"Gone 1");
    AddExisting(5, u"Gone 2");
    AddExisting(7, u"Kept 2");
    AddExisting(3, u"Gone 3");
    ASSERT_EQ(list_.GetCurrentList(), 1);
    // Returns how many records were removed, and resets the current index.
    EXPECT_EQ(list_.RemoveExistingOfKinds(1, 5), 3);
    EXPECT_EQ(list_.GetCurrentIndex(), -1);
    ASSERT_EQ(list_.GetExistingCount(), 2);
    EXPECT_EQ(Text(list_.GetExistingRecord(0)->DriverName, kTextChars), u"Kept 1");
    EXPECT_EQ(list_.GetExistingRecord(0)->Proc, 3);
    EXPECT_EQ(Text(list_.GetExistingRecord(1)->DriverName, kTextChars), u"Kept 2");
    EXPECT_EQ(list_.GetInstallCount(), 1);
    // A second call finds nothing left to remove and returns 0.
    EXPECT_EQ(list_.RemoveExistingOfKinds(1, 5), 0);
    EXPECT_EQ(list_.GetExistingCount(), 2);
}

// List 0 has a fixed room of 300 records. The 301st add fails rather than spilling into list 1's
// first record, which is compared byte for byte.
TEST_F(PrinterListTest, ListZeroRefusesARecordBeyondItsRoom) {
    Open();
    for (INT i = 0; i < kInstallCapacity; ++i) ASSERT_EQ(AddInstall(u"D"), 1) << i;
    AddExisting(1, u"Existing one");
    std::vector<BYTE> before(list_.GetView() + kExistingListOffset,
                             list_.GetView() + kExistingListOffset + kRecordSize);
    EXPECT_EQ(AddInstall(u"One too many"), 0);
    EXPECT_EQ(list_.GetInstallCount(), 300);
    EXPECT_EQ(std::memcmp(before.data(), list_.GetView() + kExistingListOffset, kRecordSize), 0);
    // The failed add does not move the current record away from list 1.
    EXPECT_EQ(list_.GetCurrentList(), 1);
}

// The 351st existing record does not fit in the 350-record room. It makes the list move to a new
// mapping named with the next number, 7 becoming 8, with room for 700 records. The records already
// added are carried over, and the new name is written back to MEMFILENAME.
TEST_F(PrinterListTest, ListOneGrowsIntoTheNextNumberedMapping) {
    services_.properties[u"MEMFILENAME"] = u"WI_PRINTER_OBJECT7";
    Open();
    AddInstall(u"Install");
    for (INT i = 0; i < kExistingGrowth; ++i)
        ASSERT_EQ(AddExisting(1 + i % 5, host::U16("Driver " + std::to_string(i)).c_str()), 1);
    EXPECT_EQ(services_.properties[u"MEMFILENAME"], u"WI_PRINTER_OBJECT7");
    // This add is the one that triggers the growth; the 350 before it fit without any change of
    // name.
    ASSERT_EQ(AddExisting(2, u"Driver 350"), 1);
    EXPECT_EQ(services_.properties[u"MEMFILENAME"], u"WI_PRINTER_OBJECT8");
    EXPECT_EQ(Header().ExistingCapacity, 700);
    EXPECT_EQ(Header().TotalSize, 16636596);
    EXPECT_EQ(Header().ExistingCount, 351);
    EXPECT_EQ(list_.GetCurrentIndex(), 350);
    // The view now covers the larger size: 5724996 + 700 * 15588.
    EXPECT_EQ(list_.GetViewSize(), 16636596u);
    EXPECT_EQ(Text(list_.GetInstallRecord(0)->DriverName, kTextChars), u"Install");
    for (INT i : {0, 123, 349}) {
        const PrinterListRecord* r = list_.GetExistingRecord(i);
        EXPECT_EQ(Text(r->DriverName, kTextChars), host::U16("Driver " + std::to_string(i)));
        EXPECT_EQ(r->Kind, 1 + i % 5);
    }
    EXPECT_EQ(Text(list_.GetExistingRecord(350)->DriverName, kTextChars), u"Driver 350");

    HANDLE grown = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"WI_PRINTER_OBJECT8");
    ASSERT_NE(grown, nullptr);
    CloseHandle(grown);
}

// Without an open view, adds, searches and setters do nothing and return 0 or null. Closing still
// reports success.
TEST_F(PrinterListTest, WithoutAViewNothingIsTouched) {
    EXPECT_EQ(AddInstall(u"A"), 0);
    EXPECT_EQ(list_.GetInstallCount(), 0);
    EXPECT_EQ(list_.GetExistingCount(), 0);
    EXPECT_EQ(list_.ClearList(0), 0);
    EXPECT_EQ(list_.FindFirstPrinterObject(1), nullptr);
    EXPECT_EQ(list_.FindFirstByDriver(u"A"), nullptr);
    EXPECT_EQ(list_.GetInstallRecord(0), nullptr);
    EXPECT_EQ(list_.GrowPrinterObjectList(), 0);
    list_.SetCurrentIndex(0);
    list_.SetCurrentProc(1);
    EXPECT_EQ(list_.ClosePrinterObjectList(), 1);
}

// A mapping that already exists with a valid header is opened as it is, without being
// reinitialized, so the new record is appended after the two already counted.
TEST_F(PrinterListTest, OpeningKeepsWhatTheCreatorLeft) {
    HANDLE h = MakeMapping(u"ORDAL_INSTALLER_OBJECT", static_cast<DWORD>(kInitialSize), ValidHeader(2, 0));
    Open();
    EXPECT_EQ(list_.GetInstallCount(), 2);
    EXPECT_EQ(list_.GetExistingCount(), 0);
    AddInstall(u"Third");
    EXPECT_EQ(list_.GetInstallCount(), 3);
    CloseHandle(h);
}

// Each damaged header makes opening fail with 0x80010052 and report error 82 exactly once, naming
// the mapping. The list is left without a view and the header is left untouched.
TEST_F(PrinterListTest, DamagedHeadersAreRefused) {
    const struct {
        const char* what;
        DWORD size;
        PrinterListHeader header;
    } cases[] = {
        {"install count beyond 300", kInitialSize, ValidHeader(301, 0)},
        {"negative install count", kInitialSize, ValidHeader(-1, 0)},
        {"existing count beyond the capacity", kInitialSize, ValidHeader(0, 351)},
        {"negative existing count", kInitialSize, ValidHeader(0, -5)},
        {"size disagrees with the capacity", kInitialSize, {0, 0, 350, 11180000, 0}},
        {"capacity below one block", kInitialSize, {0, 0, 0, static_cast<INT>(kExistingListOffset), 0}},
        {"an all-zero header", kInitialSize, {0, 0, 0, 0, 0}},
        {"capacity larger than the mapping", kInitialSize, ValidHeader(0, 400, 700)},
        {"mapping smaller than an empty list", 4096, ValidHeader()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // &c - cases is the index of the case, giving each case its own mapping name, so no case
        // opens another case's mapping.
        const std::u16string name = u"DAMAGED_" + host::U16(std::to_string(&c - cases));
        HANDLE h = MakeMapping(name.c_str(), c.size, c.header);
        services_.properties[u"MEMFILENAME"] = name;
        services_.errors.clear();
        // A fresh list for each case, so a failure in one case cannot leave a view behind for the
        // next.
        CPrinterObjectListEx list;
        list.SetServices(&services_);
        EXPECT_EQ(list.OpenPrinterObjectList(), 0x80010052u);
        EXPECT_EQ(list.GetView(), nullptr);
        ASSERT_EQ(services_.errors.size(), 1u);
        EXPECT_EQ(services_.errors[0], 82u);
        EXPECT_NE(services_.lastError.find(name), std::u16string::npos);
        // After a failed open, adds are refused just as when no open was attempted.
        EXPECT_EQ(list.AddPrinterObject(0, u"A", nullptr, nullptr, 3, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0), 0);
        // The header is as the creator left it.
        void* view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(PrinterListHeader));
        ASSERT_NE(view, nullptr);
        // Opening never rewrites a header it refuses.
        EXPECT_EQ(std::memcmp(view, &c.header, sizeof c.header), 0);
        UnmapViewOfFile(view);
        CloseHandle(h);
    }
}

// The integrating installer, played by the `machine` tool in its own process,
// creates the mapping and fills list 0; the list works on the same bytes.
TEST_F(PrinterListTest, AnIntegratingInstallerSharesTheMapping) {
    // A separate process creates the mapping and writes the header and list 0. The list then
    // attaches by name, and both sides see the same bytes.
    const std::string name = "ORDAL_SHARED_LIST";
    services_.properties[u"MEMFILENAME"] = host::U16(name);
    RunResult r = MachineTool({"mapping", "create", name, std::to_string(kInitialSize)});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::string header(sizeof(PrinterListHeader), '\0');
    PrinterListHeader h = ValidHeader(2, 0);
    std::memcpy(header.data(), &h, sizeof h);
    // Both records are value-initialized, so the driver names copied without a terminator still
    // end in zero.
    std::string records(2 * kRecordSize, '\0');
    for (int i = 0; i < 2; ++i) {
        PrinterListRecord record{};
        record.Proc = 1;
        const std::u16string driver = i == 0 ? u"Ordal One" : u"Ordal Two";
        std::memcpy(record.DriverName, driver.data(), driver.size() * sizeof(WCHAR));
        std::memcpy(records.data() + i * kRecordSize, &record, sizeof record);
    }
    const auto file = M().Folder() / "list.bin";
    WriteFile(file, header);
    ASSERT_EQ(MachineTool({"mapping", "write", name, "0", file.string()}).exitCode, 0);
    WriteFile(file, records);
    // The two records are written at the start of list 0, matching the install count of 2 in the
    // header.
    ASSERT_EQ(MachineTool({"mapping", "write", name, std::to_string(kInstallListOffset), file.string()}).exitCode, 0);

    Open();
    ASSERT_EQ(list_.GetInstallCount(), 2);
    EXPECT_EQ(Text(list_.GetInstallRecord(1)->DriverName, kTextChars), u"Ordal Two");
    ASSERT_EQ(AddInstall(u"Ordal Three"), 1);
    ASSERT_EQ(AddExisting(5, u"Ordal Old", 3), 1);
    // GetInstallRecord makes the first record current, so the SetCurrentProc that follows writes 0
    // into its Proc.
    list_.GetInstallRecord(0);
    list_.SetCurrentProc(0);

    // 20 bytes is the size of the header.
    r = MachineTool({"mapping", "dump", name, "0", "20"});
    ASSERT_EQ(r.out.size(), 20u);
    PrinterListHeader seen;
    std::memcpy(&seen, r.out.data(), sizeof seen);
    EXPECT_EQ(seen.InstallCount, 3);
    EXPECT_EQ(seen.ExistingCount, 1);
    EXPECT_EQ(seen.TotalSize, 11180796);

    auto dumpRecord = [&](size_t offset) {
        RunResult d = MachineTool({"mapping", "dump", name, std::to_string(offset), std::to_string(kRecordSize)});
        PrinterListRecord record{};
        EXPECT_EQ(d.out.size(), kRecordSize);
        // std::min keeps the copy in bounds if the tool's output comes back short.
        std::memcpy(&record, d.out.data(), std::min(d.out.size(), sizeof record));
        return record;
    };
    PrinterListRecord first = dumpRecord(kInstallListOffset);
    EXPECT_EQ(first.Proc, 0);
    PrinterListRecord third = dumpRecord(kInstallListOffset + 2 * kRecordSize);
    EXPECT_EQ(Text(third.DriverName, kTextChars), u"Ordal Three");
    // Like every new list 0 record, the record added here starts with Proc 1.
    EXPECT_EQ(third.Proc, 1);
    PrinterListRecord old = dumpRecord(kExistingListOffset);
    EXPECT_EQ(Text(old.DriverName, kTextChars), u"Ordal Old");
    EXPECT_EQ(old.Kind, 5);
    EXPECT_EQ(old.Proc, 3);

    // What the other process writes later shows through the same view.
    WriteFile(file, std::string("\x02\x00\x00\x00", 4));
    ASSERT_EQ(MachineTool({"mapping", "write", name, std::to_string(kInstallListOffset + 4), file.string()}).exitCode,
              0);
    EXPECT_EQ(list_.GetInstallRecord(0)->Proc, 2);
    EXPECT_EQ(list_.ClosePrinterObjectList(), 1);
}

}  // namespace printer_object_list_test
