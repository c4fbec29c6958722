// The common utility's registry wrappers and the registry key object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/common_util.h"
#include "core/registry_key.h"
#include "core/status.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/registry/registry.h"
#include "tests/support/temp_machine.h"

namespace common_util_registry_test {

using namespace testsupport;

// Most tests here create, fill and delete keys at or below this path under HKEY_LOCAL_MACHINE.
constexpr const char16_t* kBase = u"SOFTWARE\\Ordal\\C3Test";

class RegistryTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // This is zeroed so that the final check of the round-trip test can show the wrappers
        // never set it.
        g_LastInstallError = 0;
    }
    CCommonUtilEx util;
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheWrappers) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // The key does not exist yet on the test machine, so the create reports REG_CREATED_NEW_KEY
    // rather than REG_OPENED_EXISTING_KEY.
    ASSERT_EQ(util.RegCreateKey(HKEY_LOCAL_MACHINE, kBase, KEY_ALL_ACCESS, &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // sizeof text counts the terminator, ten characters plus one, or 22 bytes, so the stored
    // REG_SZ value includes its NUL.
    const char16_t text[] = u"Ordal C300";
    DWORD number = 0x12345678;
    struct Case {
        const char16_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {u"Text", REG_SZ, text, sizeof text},
        {u"Number", REG_DWORD, &number, sizeof number},
        {u"", REG_SZ, text, sizeof text},  // the default value
    };
    // Each case is written through RegSetValue and then read back through RegQueryValue on a key
    // opened again; type, byte count and bytes must all match.
    for (const auto& c : cases)
        ASSERT_EQ(util.RegSetValue(key, c.name, c.type, static_cast<const BYTE*>(c.data), c.size), ERROR_SUCCESS);
    ASSERT_EQ(util.RegCloseKey(key), ERROR_SUCCESS);

    ASSERT_EQ(util.RegOpenKey(HKEY_LOCAL_MACHINE, kBase, KEY_READ, &key), ERROR_SUCCESS);
    for (const auto& c : cases) {
        // 64 bytes holds the largest value here, the 22-byte text, and size goes in as that
        // capacity.
        BYTE data[64] = {};
        DWORD type = 0, size = sizeof data;
        ASSERT_EQ(util.RegQueryValue(key, c.name, &type, data, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.size);
        EXPECT_EQ(std::memcmp(data, c.data, size), 0);
    }
    BYTE small[2];
    DWORD size = sizeof small;
    // A two-byte buffer cannot take the 22-byte text, so the query fails with ERROR_MORE_DATA; a
    // null type pointer is accepted.
    EXPECT_EQ(util.RegQueryValue(key, u"Text", nullptr, small, &size), ERROR_MORE_DATA);
    // With a missing name, the query reports ERROR_FILE_NOT_FOUND even when no data buffer is
    // given.
    EXPECT_EQ(util.RegQueryValue(key, u"Missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A key opened for reading takes no writes.
    EXPECT_EQ(util.RegSetValue(key, u"X", REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_ACCESS_DENIED);
    util.RegCloseKey(key);

    ASSERT_EQ(util.RegOpenKey(HKEY_LOCAL_MACHINE, kBase, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The first delete removes the value, and the second finds nothing, so it reports
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(util.RegDeleteValue(key, u"Number"), ERROR_SUCCESS);
    EXPECT_EQ(util.RegDeleteValue(key, u"Number"), ERROR_FILE_NOT_FOUND);
    util.RegCloseKey(key);
    // Closing a null handle is reported as success.
    EXPECT_EQ(util.RegCloseKey(nullptr), ERROR_SUCCESS);
    // The wrappers report through their results only.
    EXPECT_EQ(g_LastInstallError, 0u);
}

TEST_F(RegistryTest, OpenOfAMissingKeyAndEnumeration) {
    HKEY key = nullptr;
    // A missing key fails with ERROR_FILE_NOT_FOUND, the same code as a missing value.
    EXPECT_EQ(util.RegOpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Missing", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The subkeys are created in the order B, A, C; the loop below checks only how many there are,
    // not the order enumeration returns them in.
    for (const char16_t* sub : {u"\\B", u"\\A", u"\\C"})
        ASSERT_EQ(host::reg::CreateKey(HKEY_LOCAL_MACHINE, std::u16string(kBase) + sub), ERROR_SUCCESS);
    ASSERT_EQ(util.RegOpenKey(HKEY_LOCAL_MACHINE, kBase, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::u16string> names;
    // The index rises from 0 until RegEnumKey reports ERROR_NO_MORE_ITEMS; any other failure ends
    // the test.
    for (DWORD i = 0;; ++i) {
        WCHAR name[16];
        // size goes in as the buffer's 16 characters and is reset on each pass, because each call
        // overwrites it with the name's length without its terminator, 1 for each one-letter name.
        DWORD size = 16;
        FILETIME written{};
        LONG result = util.RegEnumKey(key, i, name, &size, &written);
        if (result == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(result, ERROR_SUCCESS);
        EXPECT_EQ(size, 1u);
        // The last-write time is filled in for each subkey, so it does not stay at its zeroed
        // start.
        EXPECT_NE(written.dwHighDateTime | written.dwLowDateTime, 0u);
        names.push_back(name);
    }
    EXPECT_EQ(names.size(), 3u);
    util.RegCloseKey(key);
}

TEST_F(RegistryTest, MachineValues) {
    DWORD number = 7;
    // SetMachineValue and QueryMachineValue take a path under HKEY_LOCAL_MACHINE instead of an
    // open key; the query also names the expected type and a byte count of 4.
    EXPECT_EQ(util.SetMachineValue(kBase, u"Seven", REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);
    DWORD read = 0, size = 4;
    EXPECT_EQ(util.QueryMachineValue(kBase, u"Seven", REG_DWORD, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 7u);
    // A missing key and a missing value in an existing key both give ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(util.QueryMachineValue(u"SOFTWARE\\Ordal\\Missing", u"Seven", REG_DWORD,
                                     reinterpret_cast<BYTE*>(&read), &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(util.QueryMachineValue(kBase, u"Other", REG_DWORD, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteRegistrySubkeysRemovesEveryDescendantButTheKey) {
    // A key that does not exist leaves nothing to delete and counts as success, 1.
    EXPECT_EQ(util.DeleteRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Missing"), 1u);
    std::u16string base = kBase;
    // The branches go up to three levels deep with siblings, so A\A1\A11 has to be removed before
    // A1 and A.
    for (const char16_t* sub : {u"\\A\\A1\\A11", u"\\A\\A2", u"\\B", u"\\C\\C1"})
        ASSERT_EQ(host::reg::CreateKey(HKEY_LOCAL_MACHINE, base + sub), ERROR_SUCCESS);
    DWORD one = 1;
    // A value on the base key itself, to show that values there survive the deletion.
    host::reg::Put(HKEY_LOCAL_MACHINE, base, u"Kept", REG_DWORD, host::reg::Dword(one));
    // Only the subkeys go; the base key and its value stay, and a repeat finds nothing and still
    // returns 1.
    EXPECT_EQ(util.DeleteRegistrySubkeys(HKEY_LOCAL_MACHINE, kBase), 1u);
    EXPECT_TRUE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, base));
    EXPECT_TRUE(host::reg::SubKeys(HKEY_LOCAL_MACHINE, base).empty());
    EXPECT_TRUE(host::reg::Get(HKEY_LOCAL_MACHINE, base, u"Kept").has_value());
    // Nothing left below: still 1.
    EXPECT_EQ(util.DeleteRegistrySubkeys(HKEY_LOCAL_MACHINE, kBase), 1u);
}

// A utility whose clean-up of one branch claims success but leaves it in place.
class StuckBranch : public CCommonUtilEx {
public:
    DWORD DeleteRegistrySubkeys(HKEY root, LPCWSTR subKey) override {
        // Reports success for a subkey named exactly "Stuck" without touching it, so Stuck\Child
        // stays; every other name goes to the real walk.
        if (std::u16string(subKey) == u"Stuck") return 1;
        return CCommonUtilEx::DeleteRegistrySubkeys(root, subKey);
    }
};

TEST_F(RegistryTest, ASubkeyThatCannotBeDeletedStopsTheWalk) {
    std::u16string base = kBase;
    ASSERT_EQ(host::reg::CreateKey(HKEY_LOCAL_MACHINE, base + u"\\Stuck\\Child"), ERROR_SUCCESS);
    StuckBranch util;
    // The qualified call starts the base walk at the base key despite the override. The expected
    // 0, with Child still present, requires the walk to reach Stuck through the virtual call under
    // its own name and then fail to delete Stuck while its child remains.
    EXPECT_EQ(util.CCommonUtilEx::DeleteRegistrySubkeys(HKEY_LOCAL_MACHINE, kBase), 0u);
    EXPECT_TRUE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, base + u"\\Stuck\\Child"));
}

TEST_F(RegistryTest, RegistryKeyOpenCreatesOnlyWithTheRightToCreate) {
    const char16_t* path = u"SOFTWARE\\Ordal\\KeyTest";
    {
        CRegistryKeyEx key;
        // Open works under HKEY_LOCAL_MACHINE, as the KeyExists checks show. It creates a key only
        // when the access includes the right to create, so KEY_READ on a missing path fails and
        // leaves the path absent.
        EXPECT_EQ(key.Open(path, KEY_READ), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(key.Handle(), nullptr);
        EXPECT_FALSE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, path));
        // Without a key every call fails with the invalid-handle error.
        DWORD type = 0, size = 0;
        // QueryValue reports failure by returning null rather than an error code.
        EXPECT_EQ(key.QueryValue(u"x", &type, &size), nullptr);
        EXPECT_EQ(key.SetValue(u"x", REG_SZ, 2, reinterpret_cast<const BYTE*>(u"")), ERROR_INVALID_HANDLE);
        // Close with no handle still succeeds, and so does closing twice further down.
        EXPECT_EQ(key.Close(), ERROR_SUCCESS);
    }
    CRegistryKeyEx key;
    EXPECT_EQ(key.Open(path, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_TRUE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, path));
    // The size is in bytes: one character plus its terminator, 4 bytes.
    EXPECT_EQ(key.SetValue(u"Flag", REG_SZ, 4, reinterpret_cast<const BYTE*>(u"1")), ERROR_SUCCESS);
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
}

TEST_F(RegistryTest, RegistryKeyQueryValueTerminatesTexts) {
    const char16_t* path = u"SOFTWARE\\Ordal\\KeyTest";
    // A text stored without its terminator.
    host::Blob bare(6);
    std::memcpy(bare.data(), u"abc", 6);
    ASSERT_EQ(host::reg::Put(HKEY_LOCAL_MACHINE, path, u"Bare", REG_SZ, bare), ERROR_SUCCESS);
    CRegistryKeyEx key;
    ASSERT_EQ(key.Open(path, KEY_READ), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // QueryValue returns a block that the caller frees with GlobalFree. size reports the six
    // stored bytes, but the block is terminated after them, so it reads as "abc".
    LPBYTE block = key.QueryValue(u"Bare", &type, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(block)), u"abc");
    GlobalFree(block);
    // A missing value also returns null.
    EXPECT_EQ(key.QueryValue(u"Missing", &type, &size), nullptr);
}

}  // namespace common_util_registry_test
