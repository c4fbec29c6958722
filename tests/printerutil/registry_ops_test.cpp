// Registry helpers of the printer utility: subkey deletion and tests, the value
// search and the console's input-method loader switch.
#include <gtest/gtest.h>

#include <string>

#include "host/registry/registry.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace registry_ops_test {

using namespace putest;

// Tests the registry helpers of CPrinterUtilEx against the temporary machine's registry: deleting
// every subkey below a key, checking whether a key has subkeys, a case-insensitive search for a
// value name, and the switch for the console's input-method loader. The helpers build keys under
// HKEY_LOCAL_MACHINE and read Console\LoadConIme under HKEY_CURRENT_USER, so each test can check
// the registry itself rather than trusting the utility's return codes. The loader test also reads
// the site property PROCESS_CONIME_RUN after each call.
class RegistryOpsTest : public PrinterUtilTest {
protected:
    void Create(const char16_t* path) {
        HKEY key = nullptr;
        // RegCreateKeyExW creates every missing key along the path, so one call builds a whole
        // nested chain such as A\C\D.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void SetValue(HKEY root, const char16_t* path, const std::u16string& name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(key);
    }
    bool KeyExists(const char16_t* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    DWORD ConsoleValue() {
        HKEY key = nullptr;
        // 99 is neither 0 nor 1, so a read that writes nothing shows up as a distinct value.
        DWORD value = 99, size = sizeof(value);
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Console", 0, KEY_READ, &key);
        RegQueryValueExW(key, u"LoadConIme", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        return value;
    }

    CPrinterUtilEx util_;
};

TEST_F(RegistryOpsTest, DeleteSubkeysDepthFirstKeepsTheKey) {
    Create(u"SOFTWARE\\OrdalTest\\A\\B");
    Create(u"SOFTWARE\\OrdalTest\\A\\C\\D");
    Create(u"SOFTWARE\\OrdalTest\\E");
    SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalTest", u"Kept", 1);
    // Returns 0 while the subkeys A and E exist.
    EXPECT_EQ(util_.HasNoRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalTest"), 0);

    // Only the subkeys go: the key and its value Kept stay, and "kept" still finds "Kept" because
    // case is ignored.
    EXPECT_EQ(util_.DeleteRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalTest"), 1);
    EXPECT_TRUE(KeyExists(u"SOFTWARE\\OrdalTest"));
    EXPECT_FALSE(KeyExists(u"SOFTWARE\\OrdalTest\\A"));
    EXPECT_FALSE(KeyExists(u"SOFTWARE\\OrdalTest\\E"));
    EXPECT_EQ(util_.FindRegistryValue(u"kept", u"SOFTWARE\\OrdalTest"), 1);
    EXPECT_EQ(util_.HasNoRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalTest"), 1);
}

TEST_F(RegistryOpsTest, MissingKeys) {
    // A missing key counts as success for deletion and as having no subkeys, but the value search
    // finds nothing.
    EXPECT_EQ(util_.DeleteRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalMissing"), 1);
    EXPECT_EQ(util_.HasNoRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalMissing"), 1);
    EXPECT_EQ(util_.FindRegistryValue(u"Any", u"SOFTWARE\\OrdalMissing"), 0);
}

TEST_F(RegistryOpsTest, FindValueWithoutRegardToCase) {
    // A value whose name does not fit the search's buffer comes first and is passed over.
    SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalValues", std::u16string(600, u'A'), 1);
    SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalValues", u"Profile01", 1);
    // Only a full-length match counts: the prefix Profile0 and the longer Profile011 both fail, as
    // do the empty name and a null one.
    const std::pair<const char16_t*, INT> cases[] = {
        {u"Profile01", 1}, {u"PROFILE01", 1}, {u"Profile0", 0}, {u"Profile011", 0}, {u"", 0}};
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(util_.FindRegistryValue(name, u"SOFTWARE\\OrdalValues"), expected) << host::U8(name);
    }
    EXPECT_EQ(util_.FindRegistryValue(nullptr, u"SOFTWARE\\OrdalValues"), 0);
}

TEST_F(RegistryOpsTest, ConsoleImeLoaderOffAndOn) {
    // The preset machine starts with LoadConIme set to 1.
    ASSERT_EQ(ConsoleValue(), 1u);
    struct Step {
        INT switchOff;
        DWORD value;
        const char16_t* conimeRun;
    };
    // The first switch-off finds 1 and records YES; a second finds 0 and records NO; switching on
    // restores 1 with NO.
    const Step steps[] = {{1, 0, u"YES"}, {1, 0, u"NO"}, {0, 1, u"NO"}, {0, 1, u"NO"}};
    for (const auto& step : steps) {
        EXPECT_EQ(util_.SetConsoleImeLoading(step.switchOff), 1);
        EXPECT_EQ(ConsoleValue(), step.value);
        EXPECT_EQ(Get(u"PROCESS_CONIME_RUN"), step.conimeRun);
    }
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, u"Console", 0, KEY_ALL_ACCESS, &key);
    RegDeleteValueW(key, u"LoadConIme");
    RegCloseKey(key);
    Set(u"PROCESS_CONIME_RUN", u"");
    // With LoadConIme deleted, the switch returns 0 and leaves the property empty.
    EXPECT_EQ(util_.SetConsoleImeLoading(1), 0);
    EXPECT_EQ(Get(u"PROCESS_CONIME_RUN"), u"");
}

}  // namespace registry_ops_test
