// The property table: defaults, names, cuts, order, merge.
#include <gtest/gtest.h>

#include <string>

#include "core/property_defaults.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/utf.h"

namespace property_store_test {

// Reads a property into a fixed buffer whose first unit is preset to '?', so an empty result
// proves GetProperty wrote the text itself. Every read, even one for an unknown name, must return
// status 0. The buffer becomes the returned string up to its first null.
std::u16string Get(CPropertyStore& store, const char16_t* name) {
    WCHAR buf[kPropertyBufferSize];
    buf[0] = u'?';
    EXPECT_EQ(store.GetProperty(name, buf), 0u);
    return buf;
}

// Each test starts from a zeroed g_LastInstallError and a store reset to its defaults, so every
// test sees the same 165-entry table whatever an earlier test set.
class PropertyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_LastInstallError = 0;
        store.ResetToDefaults();
    }
    CPropertyStoreEx store;
};

// The end marker of the default tables is not stored as a property of its own, which is why the
// name count excludes it.
TEST_F(PropertyStoreTest, DefaultsHold165PropertiesWithExactTexts) {
    EXPECT_EQ(store.Properties().size(), 165u);
    EXPECT_EQ(store.Properties().count(u"_END_DATA_"), 0u);
    struct Case {
        const char16_t* name;
        const char16_t* value;
    } cases[] = {
        {u"UILevel", u"0"},          {u"INTEGRATEDINSTALLER", u"NULL"},
        {u"PRINTERTYPE", u"0"},      {u"PROCESS_CONIME_RUN", u"NO"},
        {u"DWEL", u"ON"},            {u"SEARCHFLAG", u"OFF"},
        {u"DDI", u"No"},             {u"YESNO", u"0"},
        {u"NotFoundCATFileExistInDriverSet", u"NO"},
        {u"KELOREGISTVERSION", u"KELOREGISTVERSION"},
        {u"MEMFILENAME", u"ORDAL_INSTALLER_OBJECT"},
        {u"INSTALLERVERSION", u"4.10"},
        {u"VELIXDRVVERX64", u""},    {u"UPDATEDIFFVERPRNINFO", u"ON"},
        {u"DYNAMICWAKEUPWAITTIME", u"10000"},
    };
    // The name is streamed as UTF-8 so a failed check says which property it was.
    for (const auto& c : cases) EXPECT_EQ(Get(store, c.name), c.value) << host::U8(c.name);
    // SPOOLERDEP%d is a name of its own; the numbered names are absent.
    EXPECT_EQ(store.Properties().count(u"SPOOLERDEP%d"), 1u);
    // The %d in the name is kept as written: nothing expands it into numbered properties at reset.
    EXPECT_EQ(store.Properties().count(u"SPOOLERDEP0"), 0u);
}

// Each table is walked until the entry whose name equals kPropertyDefaultsEnd, and that entry is
// not counted. The counts only stop because that marker is there.
TEST_F(PropertyStoreTest, EachTableEndsWithTheEndEntry) {
    int a = 0, b = 0;
    for (const PropertyDefault* e = GetPropertyDefaultsA(); std::u16string(e->name) != kPropertyDefaultsEnd; ++e) ++a;
    for (const PropertyDefault* e = GetPropertyDefaultsB(); std::u16string(e->name) != kPropertyDefaultsEnd; ++e) ++b;
    EXPECT_EQ(a, 158);
    EXPECT_EQ(b, 10);
}

// Lookups match names exactly, code unit by code unit. An unknown name reads as empty text with
// status 0. Setting "uilevel" makes a second entry beside "UILevel" and leaves "UILevel" at "0".
// The empty string is an ordinary key.
TEST_F(PropertyStoreTest, NamesAreCaseSensitiveAndUnknownNamesGiveEmptyText) {
    EXPECT_EQ(Get(store, u"uilevel"), u"");
    EXPECT_EQ(Get(store, u"NeverSet"), u"");
    EXPECT_EQ(store.SetProperty(u"uilevel", u"7"), 0u);
    EXPECT_EQ(Get(store, u"UILevel"), u"0");
    EXPECT_EQ(Get(store, u"uilevel"), u"7");
    EXPECT_EQ(store.SetProperty(u"", u"empty name"), 0u);
    EXPECT_EQ(Get(store, u""), u"empty name");
}

// Each null name or null buffer returns 0x80010001, and g_LastInstallError ends as 1, its low
// word. The table still holds its 165 defaults, so a refused call adds nothing.
TEST_F(PropertyStoreTest, NullArgumentsFailWithErrorOne) {
    WCHAR buf[kPropertyBufferSize];
    EXPECT_EQ(store.GetProperty(nullptr, buf), 0x80010001u);
    EXPECT_EQ(store.GetProperty(u"UILevel", nullptr), 0x80010001u);
    EXPECT_EQ(store.SetProperty(nullptr, u"x"), 0x80010001u);
    EXPECT_EQ(store.SetProperty(u"x", nullptr), 0x80010001u);
    EXPECT_EQ(g_LastInstallError, 1u);
    EXPECT_EQ(store.Properties().size(), 165u);
}

// Values and names are both cut to 1023 code units. For example, 1022 and 1023 stay whole, while
// 1024 and 1500 both become 1023. The cut names of the last two cases are the same 1023 'n's, so
// the second set replaces an entry and the count stays 1. "Long" is overwritten on each pass.
TEST_F(PropertyStoreTest, TextsAreCutTo1023Characters) {
    struct Case {
        size_t length;
        size_t stored;
    } cases[] = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {1500, 1023}};
    for (const auto& c : cases) {
        std::u16string long_text(c.length, u'v');
        std::u16string long_name(c.length, u'n');
        ASSERT_EQ(store.SetProperty(u"Long", long_text.c_str()), 0u);
        EXPECT_EQ(Get(store, u"Long").size(), c.stored);
        ASSERT_EQ(store.SetProperty(long_name.c_str(), u"x"), 0u);
        EXPECT_EQ(store.Properties().count(std::u16string(c.stored, u'n')), 1u);
    }
}

// Properties() iterates in strictly rising UTF-16 code-unit order, not by letter case.
// "PRINTERTYPE" comes before "PortList" because 'R' (0x52) is below 'o' (0x6F), and é (0xE9) sorts
// after every ASCII name. The strict less-than also shows that no name appears twice.
TEST_F(PropertyStoreTest, TableIteratesInCodeUnitOrder) {
    store.SetProperty(u"\u00e9t\u00e9", u"1");  // above every ASCII letter
    std::u16string previous;
    bool first = true;
    for (const auto& [name, value] : store.Properties()) {
        if (!first) {
            EXPECT_LT(previous, name);
        }
        previous = name;
        first = false;
    }
    // The position is the distance from begin() to find(). A name that is missing would give
    // size(), so these checks rely on each name being present.
    auto pos = [&](const char16_t* n) { return std::distance(store.Properties().begin(), store.Properties().find(n)); };
    EXPECT_LT(pos(u"ACTION_RESULT"), pos(u"ADDDRIVERLEVEL"));
    EXPECT_LT(pos(u"PRINTERTYPE"), pos(u"PortList"));
    EXPECT_LT(pos(u"VELIXDRVVER32BIT"), pos(u"VELIX_REBOOT_FLAG"));  // 'D' (0x44) before '_' (0x5F)
}

// MergeProperties takes the table by rvalue and leaves it empty. An existing name is replaced, a
// new one is added, and values are cut as SetProperty cuts them: 1200 units become 1023.
TEST_F(PropertyStoreTest, MergeReplacesAddsAndConsumesTheTable) {
    PropertyTable t{{u"A", u"1"}, {u"UILevel", u"2"}, {u"Cut", std::u16string(1200, u'c')}};
    EXPECT_EQ(store.MergeProperties(std::move(t)), 0u);
    EXPECT_TRUE(t.empty());  // NOLINT(bugprone-use-after-move): the table is consumed
    EXPECT_EQ(Get(store, u"A"), u"1");
    EXPECT_EQ(Get(store, u"UILevel"), u"2");
    EXPECT_EQ(Get(store, u"Cut").size(), 1023u);
}

// ResetToDefaults restores the default values, drops names the defaults lack and keeps the load
// overrides. Clear empties the table altogether. Both return 0.
TEST_F(PropertyStoreTest, ResetAndClear) {
    store.SetProperty(u"UILevel", u"2");
    store.SetProperty(u"Extra", u"1");
    store.SetLoadOverrides({{u"UILevel", u"2"}});
    EXPECT_EQ(store.ResetToDefaults(), 0u);
    EXPECT_EQ(Get(store, u"UILevel"), u"0");
    EXPECT_EQ(store.Properties().count(u"Extra"), 0u);
    EXPECT_EQ(store.LoadOverrides().size(), 1u);  // reset keeps the overrides
    EXPECT_EQ(store.Clear(), 0u);
    EXPECT_TRUE(store.Properties().empty());
}

}  // namespace property_store_test
