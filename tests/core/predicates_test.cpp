// Property predicates over a property store of its own, and the order of port names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/installer_app.h"
#include "core/app_access.h"
#include "core/predicates.h"
#include "core/property_store.h"
#include "tests/support/temp_machine.h"

namespace predicates_test {

// Fixture whose services scope holds only its own store, which is empty and has no defaults, so
// each test sets just the properties it reads. store_ is declared before scope_, so the store
// exists before the scope takes its address, and the scope ends before the store is destroyed.
class PredicatesTest : public ::testing::Test {
protected:
    PredicatesTest() : scope_(WithStore(&store_)) {}
    // Every other service stays at its default.
    static AppServices WithStore(CPropertyStore* store) {
        AppServices services;
        services.propertyStore = store;
        return services;
    }
    void Set(const char16_t* name, const char16_t* value) { store_.SetProperty(name, value); }
    CPropertyStoreEx store_;  // empty: no defaults
    ScopedAppServices scope_;
};

// A predicate with its one property and value; predicates that take an argument are wrapped in
// lambdas to fit the std::function.
struct FlagCase {
    const char* name;
    std::function<INT()> predicate;
    const char16_t* property;
    const char16_t* value;
    INT expected;
};

// Each predicate compares by its own rule: DYNAMICINST and DEBUGMSG match case-sensitively, and
// SEARCHFLAG ignores case. PROCESS_CONIME_RUN matches only YES, INTEGRATEDINSTALLER gives 1 for
// anything but exactly NULL, and IsPdlType(nullptr) gives 0 even against an empty value.
TEST_F(PredicatesTest, FlagsCompareAsTheirTableSays) {
    const FlagCase cases[] = {
        {"equals matches", IsDynamicInstall, u"DYNAMICINST", u"Yes", 1},
        {"equals is case-sensitive", IsDynamicInstall, u"DYNAMICINST", u"YES", 0},
        {"equals lower case", IsOldDriverFound, u"OLDDRIVERFOUND", u"yes", 0},
        {"one", IsUsbExist, u"USBEXIST", u"1", 1},
        {"one with a blank", IsUsbExist, u"USBEXIST", u"1 ", 0},
        {"RETCODE zero", IsRetCodeZero, u"RETCODE", u"0", 1},
        {"RETCODE 00", IsRetCodeZero, u"RETCODE", u"00", 0},
        {"integrated default", IsIntegratedInstaller, u"INTEGRATEDINSTALLER", u"NULL", 0},
        {"integrated lower null", IsIntegratedInstaller, u"INTEGRATEDINSTALLER", u"null", 1},
        {"integrated window", IsIntegratedInstaller, u"INTEGRATEDINSTALLER", u"1A2B", 1},
        {"search flag ON", IsSearchFlagOn, u"SEARCHFLAG", u"ON", 1},
        {"search flag on", IsSearchFlagOn, u"SEARCHFLAG", u"on", 1},
        {"search flag On", IsSearchFlagOn, u"SEARCHFLAG", u"On", 1},
        {"search flag OFF", IsSearchFlagOn, u"SEARCHFLAG", u"OFF", 0},
        {"debug ON", IsDebugMsgOn, u"DEBUGMSG", u"ON", 1},
        {"debug on", IsDebugMsgOn, u"DEBUGMSG", u"on", 0},
        {"one driver 0", IsOneDriver, u"ONEDRV", u"0", 0},
        {"one driver 1", IsOneDriver, u"ONEDRV", u"1", 1},
        {"jnq user 0", IsJnqUserFound, u"JNQUSERFOUND", u"0", 0},
        {"jnq user 2", IsJnqUserFound, u"JNQUSERFOUND", u"2", 1},
        {"conime default", IsProcessConimeRun, u"PROCESS_CONIME_RUN", u"NO", 0},
        {"conime Yes", IsProcessConimeRun, u"PROCESS_CONIME_RUN", u"Yes", 0},
        {"conime YES", IsProcessConimeRun, u"PROCESS_CONIME_RUN", u"YES", 1},
        {"dwel OFF", IsDwelOff, u"DWEL", u"OFF", 1},
        {"dispreadme name case", IsDispReadmeOn, u"DispReadme", u"ON", 1},
        {"pdl argument", [] { return IsPdl(u"PCL"); }, u"PDL", u"PCL", 1},
        {"pdl other", [] { return IsPdl(u"MERA4"); }, u"PDL", u"PCL", 0},
        {"select job", [] { return IsSelectJob(u"3"); }, u"SELECTJOB", u"3", 1},
        {"kelo version None", [] { return IsKeloRegistVersion(u"None"); }, u"KELOREGISTVERSION", u"None", 1},
        {"dcmp reboot", [] { return IsDcmpReboot(u"Yes"); }, u"DCMP_RBT", u"No", 0},
        {"pdl type exact", [] { return IsPdlType(u"PCL"); }, u"PDL_TYPE", u"PCL", 1},
        {"pdl type lower", [] { return IsPdlType(u"PCL"); }, u"PDL_TYPE", u"pcl", 0},
        {"pdl type null", [] { return IsPdlType(nullptr); }, u"PDL_TYPE", u"PCL", 0},
        {"pdl type null, empty value", [] { return IsPdlType(nullptr); }, u"PDL_TYPE", u"", 0},
        {"support pdl", [] { return IsSupportPdl(u"2"); }, u"SupportPDL", u"2", 1},
    };
    for (const auto& c : cases) {
        // Clearing before each case leaves only that case's one property set.
        store_.Clear();
        Set(c.property, c.value);
        EXPECT_EQ(c.predicate(), c.expected) << c.name;
    }
}

TEST_F(PredicatesTest, MissingPropertiesReadAsEmpty) {
    // equals: 0; differs: 1; numbers: 0.
    EXPECT_EQ(IsDynamicInstall(), 0);
    EXPECT_EQ(IsSearchFlagOn(), 0);
    // This matches because the missing PDL_TYPE reads as empty, like the argument.
    EXPECT_EQ(IsPdlType(u""), 1);
    EXPECT_EQ(IsIntegratedInstaller(), 1);
    EXPECT_EQ(IsOneDriver(), 1);
    EXPECT_EQ(IsJnqUserFound(), 1);
    EXPECT_EQ(GetInstallationSelect(), 0);
    EXPECT_EQ(GetPortState(), 0);
}

// An inner scope with no store overrides the fixture's scope: Set still writes to store_, but the
// predicates see only the empty string.
TEST_F(PredicatesTest, WithoutAStoreEverythingReadsAsEmpty) {
    ScopedAppServices none(AppServices{});
    Set(u"DYNAMICINST", u"Yes");
    EXPECT_EQ(IsDynamicInstall(), 0);
    EXPECT_EQ(IsIntegratedInstaller(), 1);
    EXPECT_EQ(GetPrinterType(), 0);
}

// Numbers follow atoi: leading blanks and a sign are accepted, reading stops at the first
// non-digit (12abc gives 12), and text with no leading digits gives 0.
TEST_F(PredicatesTest, NumbersReadLikeAtoi) {
    const struct {
        const char16_t* value;
        INT expected;
    } cases[] = {{u"", 0}, {u"2", 2}, {u"12abc", 12}, {u"-3", -3}, {u"  7", 7}, {u"+5", 5}, {u"abc", 0}};
    for (const auto& c : cases) {
        Set(u"INSTALLATION_SELECT", c.value);
        EXPECT_EQ(GetInstallationSelect(), c.expected) ;
    }
    Set(u"PortSelectCount", u"4");
    Set(u"PCLTYPESAVE", u"6");
    EXPECT_EQ(GetPortSelectCount(), 4);
    EXPECT_EQ(GetPclTypeSave(), 6);
}

// Values are not cached: each call reads the store again.
TEST_F(PredicatesTest, EveryCallSeesTheLatestValue) {
    Set(u"KELO_USE", u"1");
    EXPECT_EQ(IsKeloUse(), 1);
    Set(u"KELO_USE", u"0");
    EXPECT_EQ(IsKeloUse(), 0);
}

// MakePortSortKey writes a terminated key into a buffer of kPortSortKeySize units; the string is
// built up to that terminator.
std::u16string Key(const char16_t* name) {
    WCHAR key[kPortSortKeySize];
    MakePortSortKey(key, name);
    return key;
}

// The lead digit marks the class by a case-sensitive prefix: LPT gives 0, FILE gives 1, COM gives
// 2, and anything else gives 9. LPT alone has the prefix, FIL is too short for FILE, and
// lower-case lpt1: falls to 9.
TEST(PortOrder, SortKeysMarkTheClass) {
    EXPECT_EQ(Key(u"LPT1:"), u"0LPT1:");
    EXPECT_EQ(Key(u"FILE:"), u"1FILE:");
    EXPECT_EQ(Key(u"COM3:"), u"2COM3:");
    EXPECT_EQ(Key(u"USB001"), u"9USB001");
    EXPECT_EQ(Key(u"lpt1:"), u"9lpt1:");
    EXPECT_EQ(Key(u"LPT"), u"0LPT");
    EXPECT_EQ(Key(u"FIL"), u"9FIL");
    EXPECT_EQ(Key(u""), u"9");
}

// 518 characters plus the class digit and the terminator fit the key whole; 700 are cut, so the
// key, digit included, fills the buffer less its terminator.
TEST(PortOrder, LongNamesAreCutToTheKey) {
    std::u16string name518(518, u'A'), name700(700, u'B');
    EXPECT_EQ(Key(name518.c_str()), u"9" + name518);
    EXPECT_EQ(Key(name700.c_str()).size(), kPortSortKeySize - 1);
}

// Sorted by class first, then in code-unit order within a class. COM10: sorts before COM1: because
// '0' (0x30) is below ':' (0x3A), and lpt1: follows USB001 because 'U' (0x55) is below 'l' (0x6C).
const std::vector<std::u16string> kSorted = {u"LPT1:", u"LPT2:", u"FILE:", u"COM10:", u"COM1:", u"COM2:",
                                             u"IP_10.0.0.5", u"USB001", u"lpt1:"};

// ComparePortNames is given whole rows of 260 units; each row is zero-filled first, so every name
// is terminated.
TEST(PortOrder, RowsOfNamesSortLptFileComOthers) {
    std::vector<std::u16string> shuffled = {u"USB001", u"COM2:", u"lpt1:", u"FILE:", u"LPT2:",
                                            u"COM10:", u"IP_10.0.0.5", u"COM1:", u"LPT1:"};
    std::vector<std::array<WCHAR, 260>> rows(shuffled.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].fill(0);
        std::copy(shuffled[i].begin(), shuffled[i].end(), rows[i].begin());
    }
    std::qsort(rows.data(), rows.size(), sizeof rows[0], ComparePortNames);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(std::u16string(rows[i].data()), kSorted[i]);
}

TEST(PortOrder, RecordsSortByTheirNamePointer) {
    struct PortInfo2 {  // the first field points at the name; 32 bytes
        const WCHAR* name;
        const WCHAR* monitor;
        const WCHAR* description;
        DWORD type;
        DWORD reserved;
    };
    // Three pointers and two DWORDs make 32 bytes only with 8-byte pointers.
    static_assert(sizeof(PortInfo2) == 32);
    std::vector<std::u16string> names = {u"lpt1:", u"COM1:", u"USB001", u"LPT2:", u"FILE:",
                                         u"COM2:", u"LPT1:", u"IP_10.0.0.5", u"COM10:"};
    std::vector<PortInfo2> records;
    for (auto& n : names) records.push_back({n.c_str(), u"m", u"d", 0, 0});
    // ComparePortNamesIndirect follows each record's first field to its name; the other fields do
    // not take part in the order.
    std::qsort(records.data(), records.size(), sizeof records[0], ComparePortNamesIndirect);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(std::u16string(records[i].name), kSorted[i]);
}

// The results are exactly -1, 0 and 1, not just signs. Equal names in separate buffers compare 0,
// so the content decides, not the address.
TEST(PortOrder, EqualNamesCompareEqual) {
    WCHAR a[260] = u"COM1:", b[260] = u"COM1:";
    EXPECT_EQ(ComparePortNames(a, b), 0);
    EXPECT_EQ(ComparePortNames(u"COM1:", u"COM2:"), -1);
    EXPECT_EQ(ComparePortNames(u"USB001", u"COM2:"), 1);
}

// Without a scope of their own, predicates read the application's property store.
class PredicatesOfTheApplication : public testsupport::MachineTest {};

// Outside a test scope, predicates reach the store of the app's component holder, which holds
// defaults once CreateComponents succeeds; after DestroyComponents, values read as empty.
TEST_F(PredicatesOfTheApplication, ReadTheComponentHoldersStore) {
    CInstallerAppEx app;
    M().StageInsCmn();
    ASSERT_EQ(app.CreateComponents(), 0u);
    CPropertyStore* store = app.GetComponentHolder()->GetPropertyStore();
    store->SetProperty(u"DDI", u"Yes");
    store->SetProperty(u"INSTALLATION_SELECT", u"2");
    EXPECT_EQ(IsDdi(), 1);
    EXPECT_EQ(GetInstallationSelect(), 2);
    EXPECT_EQ(IsIntegratedInstaller(), 0);  // the default "NULL"
    app.DestroyComponents();
    EXPECT_EQ(IsDdi(), 0);  // no store: ""
}

}  // namespace predicates_test
