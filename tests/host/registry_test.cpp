// The registry: Reg* conformance, handles and access, enumeration, volatile keys.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/registry/registry.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_main.h"

namespace registry_test {

using namespace testsupport;
using host::Blob;

// Checks the host's Reg* functions case by case against expected status codes, sizes and contents.
// It covers opening and creating keys, name and depth limits, access masks, value storage,
// enumeration order, key classes, deletion and volatile keys. It also checks how reads follow
// deletes, rollbacks, other processes and machine switches. RegistryTest's SetUp creates the key
// at kTest with full access and keeps it in test_, so most tests work below that handle. The Key
// wrapper closes every handle a test opens when it leaves scope, and changes from outside the
// process, injected refusals and reboots go through MachineTool.
constexpr const char16_t* kTest = u"SOFTWARE\\Ordal\\Test";

// A key handle closed at the end of the scope.
struct Key {
    // Null means no handle; the destructor only closes a non-null one, so a failed open leaves
    // nothing to close.
    HKEY h = nullptr;
    ~Key() {
        if (h) RegCloseKey(h);
    }
    // Overloading unary & lets a Key be passed straight where the Reg* calls want an HKEY*, so the
    // opened handle lands in h; the Key object's own address is then only reachable through
    // std::addressof.
    HKEY* operator&() { return &h; }
    // Implicit conversion, so a Key can be passed wherever an HKEY is taken, including as the root
    // of a further open or create.
    operator HKEY() const { return h; }
};

// Opens the key if it exists or creates it, always asking for KEY_ALL_ACCESS; options carries
// flags such as REG_OPTION_VOLATILE, and disposition, when given, receives whether the key was new
// or already there.
LSTATUS Create(HKEY root, const char16_t* path, Key& key, DWORD options = 0, DWORD* disposition = nullptr) {
    return RegCreateKeyExW(root, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key.h, disposition);
}

LSTATUS SetSz(HKEY key, const char16_t* name, std::u16string_view text) {
    // The blob from Sz holds the UTF-16 text with its terminator, so the size passed counts it:
    // "Hello" gives 6 units, 12 bytes.
    Blob b = host::reg::Sz(text);
    return RegSetValueExW(key, name, 0, REG_SZ, b.data(), static_cast<DWORD>(b.size()));
}

class RegistryTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The test key must exist before each test body runs; ASSERT stops the test here if it
        // can't be made, since nearly every case works below test_.
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, kTest, test_), ERROR_SUCCESS);
    }
    Key test_;
};

TEST_F(RegistryTest, OpenKeyResults) {
    // The open cases below need Sub to exist.
    ASSERT_EQ(host::reg::CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\Sub"), ERROR_SUCCESS);
    struct Case {
        HKEY root;
        const char16_t* path;
        REGSAM access;
        LSTATUS expected;
    };
    // Rows cover names matched without case, a trailing backslash, several access masks, and an
    // empty or null path opening the root itself. They also cover missing keys at any depth, a key
    // that exists only under another root, a leading backslash refused below HKLM while below HKCR
    // one is accepted and two are not, and null or made-up root handles.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\Sub", KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, u"software\\ORDAL\\test\\SUB", KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\Sub\\", KEY_WRITE, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\Sub", 0x2001F, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\Sub", KEY_ALL_ACCESS, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\Sub", 0x1B, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\Sub", KEY_READ | KEY_WOW64_64KEY, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, u"", KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, nullptr, KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Missing", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\Sub\\Deeper", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, u"SOFTWARE\\Ordal\\Test", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, u"\\SOFTWARE", KEY_READ, ERROR_BAD_PATHNAME},
        {HKEY_CLASSES_ROOT, u"CLSID", KEY_READ, ERROR_SUCCESS},  // a fresh machine has it
        {HKEY_CLASSES_ROOT, u"\\CLSID", KEY_READ, ERROR_SUCCESS},  // one leading "\" below HKCR
        {HKEY_CLASSES_ROOT, u"\\\\CLSID", KEY_READ, ERROR_BAD_PATHNAME},
        {nullptr, u"SOFTWARE", KEY_READ, ERROR_INVALID_HANDLE},
        {reinterpret_cast<HKEY>(0x1234), u"SOFTWARE", KEY_READ, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        // A null path is shown as "(null)" in the trace.
        SCOPED_TRACE(host::U8(c.path ? c.path : u"(null)"));
        Key k;
        EXPECT_EQ(RegOpenKeyExW(c.root, c.path, 0, c.access, &k), c.expected);
        // A handle comes back exactly when the call succeeds; failures leave k.h null.
        EXPECT_EQ(k.h != nullptr, c.expected == ERROR_SUCCESS);
    }
    // HKCR with no subkey is HKCR itself.
    for (const char16_t* none : {static_cast<const char16_t*>(nullptr), u""}) {
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, none, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        // For HKCR with no subkey, the handle returned is the predefined root value itself.
        EXPECT_EQ(k, HKEY_CLASSES_ROOT);
    }
    // A subkey opened below an open key.
    Key sub;
    // "sub" in lower case finds Sub; the next line checks the same through the older RegOpenKeyW
    // form.
    EXPECT_EQ(RegOpenKeyExW(test_, u"sub", 0, KEY_READ, &sub), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyW(test_, u"Sub", &sub), ERROR_SUCCESS);
}

TEST_F(RegistryTest, CreateMakesIntermediateKeysAndReportsDisposition) {
    DWORD disposition = 0;
    Key a;
    // All three levels are missing, so one call creates One, Two and Three and reports a new key.
    ASSERT_EQ(Create(test_, u"One\\Two\\Three", a, 0, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    Key b;
    // The same key reached from HKLM in other letter case and with a trailing backslash is opened,
    // not created again.
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORDAL\\TEST\\one\\two\\three\\", b, 0, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // Values set through one handle are seen through the other.
    ASSERT_EQ(SetSz(a, u"V", u"x"), ERROR_SUCCESS);
    // Value name "v" finds "V" set through handle a, so the two handles refer to one key.
    EXPECT_EQ(RegQueryValueExW(b, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // The names keep the case they were created with.
    EXPECT_EQ(host::reg::SubKeys(HKEY_LOCAL_MACHINE, u"software\\ordal\\test"), std::vector<std::u16string>{u"One"});
    EXPECT_EQ(host::reg::SubKeys(HKEY_LOCAL_MACHINE, u"software\\ordal\\test\\ONE"), std::vector<std::u16string>{u"Two"});
    // SubKeySpelt looks up a direct child without case and returns its stored spelling; a
    // grandchild (Two below Test) or a missing parent both give nullopt.
    EXPECT_EQ(host::reg::SubKeySpelt(HKEY_LOCAL_MACHINE, u"software\\ordal\\test\\ONE", u"TWO"), u"Two");
    EXPECT_EQ(host::reg::SubKeySpelt(HKEY_LOCAL_MACHINE, u"software\\ordal\\test", u"Two"), std::nullopt);
    EXPECT_EQ(host::reg::SubKeySpelt(HKEY_LOCAL_MACHINE, u"software\\ordal\\missing", u"One"), std::nullopt);
    Key c;
    EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\Four", &c), ERROR_SUCCESS);
    // With no place to put the handle, the call is refused with ERROR_INVALID_PARAMETER even
    // though the key name is fine.
    EXPECT_EQ(RegCreateKeyExW(test_, u"X", 0, nullptr, 0, KEY_READ, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

// The registry's limits: 255 characters for a key name, 16,383 for a value
// name, 512 levels below a root.
TEST_F(RegistryTest, NamesAndDepthWithinTheLimits) {
    auto levels = [](int n) {
        std::u16string path = u"Deep";
        // levels(n) makes n path components, "Deep" then n-1 times "\d"; levels(3), for example,
        // is "Deep\d\d".
        for (int i = 1; i < n; ++i) path += u"\\d";
        return path;
    };
    // The test key already sits three levels below HKLM, so levels(512 - base) reaches depth 512
    // exactly and levels(513 - base) one level past it.
    const int base = 3;  // SOFTWARE\Ordal\Test
    struct Case {
        const char* what;
        std::u16string key;
        LSTATUS expected;
    };
    const Case keys[] = {
        {"255 characters", std::u16string(255, u'k'), ERROR_SUCCESS},
        {"256 characters", std::u16string(256, u'k'), ERROR_INVALID_PARAMETER},
        {"256 characters below a new key", u"New\\" + std::u16string(256, u'k'), ERROR_INVALID_PARAMETER},
        {"512 levels", levels(512 - base), ERROR_SUCCESS},
        {"513 levels", levels(513 - base), ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : keys) {
        SCOPED_TRACE(c.what);
        Key k;
        EXPECT_EQ(Create(test_, c.key.c_str(), k), c.expected);
        EXPECT_EQ(k.h != nullptr, c.expected == ERROR_SUCCESS);
    }
    // A failed create leaves no partly made path.
    EXPECT_FALSE(host::reg::KeyExists(test_, u"New"));
    // One level below the deepest key is one too many.
    Key deepest;
    // Opens the 512-level key built by the passing row above.
    ASSERT_EQ(RegOpenKeyExW(test_, levels(512 - base).c_str(), 0, KEY_ALL_ACCESS, &deepest), ERROR_SUCCESS);
    Key below;
    // A child here would sit at depth 513.
    EXPECT_EQ(Create(deepest, u"x", below), ERROR_INVALID_PARAMETER);
    // The failure also sets the thread's last error, not only the returned status.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Value names: 16,383 characters pass, one more is refused.
    const struct {
        size_t length;
        LSTATUS expected;
    } values[] = {{16383, ERROR_SUCCESS}, {16384, ERROR_INVALID_PARAMETER}};
    for (const auto& v : values) {
        std::u16string name(v.length, u'v');
        EXPECT_EQ(SetSz(test_, name.c_str(), u"x"), v.expected) << v.length;
        // A refused set leaves no value behind, so the query then finds nothing.
        EXPECT_EQ(RegQueryValueExW(test_, name.c_str(), nullptr, nullptr, nullptr, nullptr),
                  v.expected == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(RegistryTest, AccessMasksDecideWhatAHandleMayDo) {
    // V gives the read rows something to query and the rows without write access something to fail
    // deleting.
    ASSERT_EQ(SetSz(test_, u"V", u"x"), ERROR_SUCCESS);
    // Creating a subkey works whatever the parent handle was opened for.
    struct Case {
        REGSAM access;
        bool read, write, enumerate;
    };
    // Each row gives, for one access mask, whether a handle opened with it may query a value, set
    // or delete one, and enumerate subkeys.
    const Case cases[] = {
        {KEY_READ, true, false, true},
        {KEY_WRITE, false, true, false},
        {0x2001F, true, true, true},
        {KEY_ALL_ACCESS, true, true, true},
        {0x1B, true, true, true},
        {KEY_READ | KEY_WOW64_64KEY, true, false, true},
        {GENERIC_READ, true, false, true},
        {KEY_QUERY_VALUE, true, false, false},
    };
    // Maps a status to a bool so each outcome compares with the row's flags.
    auto ok = [](LSTATUS rc) { return rc == ERROR_SUCCESS; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access);
        Key k;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTest, 0, c.access, &k), ERROR_SUCCESS);
        DWORD size = 0;
        // Only the size is asked for, so reading needs no data buffer.
        EXPECT_EQ(ok(RegQueryValueExW(k, u"V", nullptr, nullptr, nullptr, &size)), c.read);
        LSTATUS set = SetSz(k, u"W", u"y");
        EXPECT_EQ(ok(set), c.write);
        if (!c.write) {
            // A missing write right gives ERROR_ACCESS_DENIED for setting and deleting alike.
            EXPECT_EQ(set, ERROR_ACCESS_DENIED);
            EXPECT_EQ(RegDeleteValueW(k, u"V"), ERROR_ACCESS_DENIED);
        }
        Key sub;
        EXPECT_EQ(RegCreateKeyExW(k, u"New", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sub.h, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(SetSz(sub, u"InNew", u"z"), ERROR_SUCCESS);  // the new handle has the access asked for it
        WCHAR name[64];
        DWORD cch = 64;
        LSTATUS e = RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
        // New exists at this point, so enumeration either succeeds or is denied; only a denial
        // counts as lacking the right.
        EXPECT_EQ(e != ERROR_ACCESS_DENIED, c.enumerate);
        // New is removed so the next row's create starts from the same state; W, set by the write
        // rows, stays, and no row checks it.
        host::reg::DeleteTree(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Test\\New");
    }
}

TEST_F(RegistryTest, QueryValueSizesAndBuffers) {
    // "Hello" is 5 UTF-16 units plus the terminator, 6 units of 2 bytes.
    ASSERT_EQ(SetSz(test_, u"Text", u"Hello"), ERROR_SUCCESS);  // 12 bytes with the terminator
    struct Case {
        const char16_t* name;
        bool buffer;
        DWORD cb;
        LSTATUS expected;
        DWORD cbAfter;
    };
    // cbAfter is what the size field holds after the call. It is the needed 12 whenever the value
    // exists, even when a short buffer makes the call fail, and the caller's own value when the
    // name is missing.
    const Case cases[] = {
        {u"Text", false, 0, ERROR_SUCCESS, 12},      // size query
        {u"TEXT", true, 12, ERROR_SUCCESS, 12},      // exact buffer, name without case
        {u"Text", true, 100, ERROR_SUCCESS, 12},     // larger buffer
        {u"Text", true, 11, ERROR_MORE_DATA, 12},    // one byte short
        {u"Text", true, 0, ERROR_MORE_DATA, 12},     // empty buffer
        {u"Missing", false, 0, ERROR_FILE_NOT_FOUND, 0},
        {u"Missing", true, 100, ERROR_FILE_NOT_FOUND, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.name) + " cb=" + std::to_string(c.cb));
        BYTE buf[100] = {};
        // type starts at 99 so a row expecting REG_SZ can't pass by accident; it is only checked
        // where the value exists.
        DWORD cb = c.cb, type = 99;
        EXPECT_EQ(RegQueryValueExW(test_, c.name, nullptr, &type, c.buffer ? buf : nullptr, &cb), c.expected);
        EXPECT_EQ(cb, c.cbAfter);
        if (c.expected != ERROR_FILE_NOT_FOUND) {
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        }
        if (c.expected == ERROR_SUCCESS && c.buffer) {
            // buf was zeroed and the stored data include the terminator, so it reads as a
            // terminated string.
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), u"Hello");
        }
    }
    BYTE buf[4];
    // A data buffer with no size pointer is refused.
    EXPECT_EQ(RegQueryValueExW(test_, u"Text", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(nullptr, u"Text", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DataComeBackAsStored) {
    const std::u16string unterminated = u"abc";
    struct Case {
        const char16_t* name;  // nullptr: the default value
        DWORD type;
        Blob data;
    };
    // One value of each type, including the default value (null name), zero-length data, and
    // 32,768 bytes of binary data.
    const Case cases[] = {
        {nullptr, REG_SZ, host::reg::Sz(u"default")},
        {u"Empty", REG_SZ, Blob{}},
        {u"Expand", REG_EXPAND_SZ, host::reg::Sz(u"%SystemRoot%\\x")},
        {u"Binary", REG_BINARY, Blob{0, 1, 2, 0xFF}},
        {u"Dword", REG_DWORD, host::reg::Dword(0xDEADBEEF)},
        {u"Multi", REG_MULTI_SZ, host::reg::MultiSz({u"a", u"bc"})},
        {u"Qword", REG_QWORD, host::reg::Qword(0x0123456789ABCDEFull)},
        {u"None", REG_NONE, Blob{7}},
        {u"Big", REG_BINARY, Blob(32768, 0x5A)},
    };
    for (const auto& c : cases) {
        // Empty data are passed as a null pointer with size 0.
        ASSERT_EQ(RegSetValueExW(test_, c.name, 0, c.type, c.data.empty() ? nullptr : c.data.data(),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.name ? c.name : u"(default)"));
        DWORD type = 0, cb = 0;
        // The first call learns the size, and the second fills a buffer of exactly that size.
        ASSERT_EQ(RegQueryValueExW(test_, c.name, nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
        Blob got(cb);
        // An empty name and a null name both address the default value.
        ASSERT_EQ(RegQueryValueExW(test_, c.name ? c.name : u"", nullptr, &type, got.data(), &cb), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(got, c.data);
    }
    // The narrow form converts string data.
    HKEY narrow = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ordal\\Test", 0, KEY_READ, &narrow), ERROR_SUCCESS);
    char text[16] = {};
    DWORD cb = sizeof text;
    // The stored wide "%SystemRoot%\x" comes back as single-byte text, and cb counts bytes: 14
    // characters plus the terminator, 15.
    EXPECT_EQ(RegQueryValueExA(narrow, "Expand", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &cb), ERROR_SUCCESS);
    EXPECT_STREQ(text, "%SystemRoot%\\x");
    EXPECT_EQ(cb, 15u);
    RegCloseKey(narrow);
}

// The narrow forms take names and give string data in the machine's ANSI code
// page (1252 here).
TEST_F(RegistryTest, NarrowFormsUseTheAnsiCodePage) {
    HKEY key = nullptr;
    // The key and value names hold characters outside ASCII, so the narrow calls below only find
    // them by converting through the code page.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\B\u00fcro", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string data = u"Stra\u00dfe";
    ASSERT_EQ(RegSetValueExW(key, u"Gr\u00fc\u00dfe", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY narrow = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ordal\\B\xFCro", 0, KEY_READ, &narrow), ERROR_SUCCESS);
    char text[16] = {};
    DWORD cb = sizeof text;
    // The literal is split after "\xDF" because a hex escape takes every following hex digit, so
    // "\xDFe" would read as a single escape rather than that byte followed by e.
    EXPECT_EQ(RegQueryValueExA(narrow, "Gr\xFC\xDF" "e", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &cb),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "Stra\xDF" "e");
    // Six characters of one byte each, plus the terminator: 7.
    EXPECT_EQ(cb, 7u);
    RegCloseKey(narrow);
}

// Rows: string data as written -> as stored and read back.
TEST_F(RegistryTest, StringDataAreStoredWithTheirTerminators) {
    struct Case {
        DWORD type;
        Blob written;
        Blob stored;
    };
    // REG_SZ and REG_EXPAND_SZ data without a terminator get one 2-byte terminator added, while
    // data already ending in one are stored as given. REG_MULTI_SZ is padded until it ends in two
    // terminators, so a\0b gets 4 more zero bytes. Other types are kept byte for byte.
    const Case cases[] = {
        {REG_SZ, Blob{'a', 0, 'b', 0, 'c', 0}, Blob{'a', 0, 'b', 0, 'c', 0, 0, 0}},
        {REG_SZ, Blob{'a', 0, 0, 0}, Blob{'a', 0, 0, 0}},
        {REG_SZ, Blob{}, Blob{}},  // nothing written, nothing stored
        {REG_EXPAND_SZ, Blob{'%', 0, 'x', 0}, Blob{'%', 0, 'x', 0, 0, 0}},
        {REG_MULTI_SZ, Blob{'a', 0, 0, 0, 'b', 0}, Blob{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {REG_MULTI_SZ, Blob{'a', 0, 0, 0}, Blob{'a', 0, 0, 0, 0, 0}},
        {REG_MULTI_SZ, Blob{'a', 0, 0, 0, 0, 0}, Blob{'a', 0, 0, 0, 0, 0}},
        {REG_MULTI_SZ, Blob{0, 0}, Blob{0, 0}},
        {REG_BINARY, Blob{'a', 0, 'b', 0}, Blob{'a', 0, 'b', 0}},  // other types as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.written.size()));
        // Each row overwrites the same value S, so the read back sees only this row's data.
        ASSERT_EQ(RegSetValueExW(test_, u"S", 0, c.type, c.written.empty() ? nullptr : c.written.data(),
                                 static_cast<DWORD>(c.written.size())),
                  ERROR_SUCCESS);
        DWORD cb = 0;
        ASSERT_EQ(RegQueryValueExW(test_, u"S", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
        Blob got(cb);
        ASSERT_EQ(RegQueryValueExW(test_, u"S", nullptr, nullptr, got.data(), &cb), ERROR_SUCCESS);
        EXPECT_EQ(got, c.stored);
    }
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrder) {
    // The names are set in an order that is neither sorted nor reversed, so creation order can be
    // told apart from sorting.
    for (const char16_t* name : {u"Zeta", u"alpha", u"Mid", u"LongerValueName"}) ASSERT_EQ(SetSz(test_, name, u"1"), ERROR_SUCCESS);
    // Setting "ZETA" replaces Zeta: the data change, but the stored name and its first position
    // stay.
    ASSERT_EQ(SetSz(test_, u"ZETA", u"replaced, longer data"), ERROR_SUCCESS);  // keeps its place and its name
    ASSERT_EQ(RegDeleteValueW(test_, u"mid"), ERROR_SUCCESS);
    // A second delete of the same value finds nothing.
    EXPECT_EQ(RegDeleteValueW(test_, u"mid"), ERROR_FILE_NOT_FOUND);
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        DWORD cch = 64, type = 0;
        LSTATUS rc = RegEnumValueW(test_, i, name, &cch, nullptr, &type, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        // On success cch holds the name's length without the terminator.
        EXPECT_EQ(cch, std::u16string(name).size());
        names.push_back(name);
    }
    // Mid's removal closes the gap, and the rest keep their creation order.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Zeta", u"alpha", u"LongerValueName"}));

    // A small name buffer and a small data buffer give 234; the data size is reported.
    WCHAR name[8];
    DWORD cch = 8;
    // Index 2 is LongerValueName, 15 characters, which with its terminator doesn't fit 8 units.
    EXPECT_EQ(RegEnumValueW(test_, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = 5;
    // "Zeta" needs 4 units plus the terminator, which exactly fits 5.
    EXPECT_EQ(RegEnumValueW(test_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);  // "Zeta" + 0
    BYTE data[4];
    DWORD cb = sizeof data;
    cch = 8;
    // The name fits, but the 44-byte data don't fit 4 bytes.
    EXPECT_EQ(RegEnumValueW(test_, 0, name, &cch, nullptr, nullptr, data, &cb), ERROR_MORE_DATA);
    // Zeta now holds "replaced, longer data": 21 characters plus the terminator, 22 units, 44
    // bytes.
    EXPECT_EQ(cb, 44u);
    // A name buffer too small: 234, the name's count unchanged, type and data
    // size reported, both buffers untouched.
    struct Case {
        DWORD cch;
        bool dataBuffer;
    };
    // 4 is one unit short for "Zeta" and its terminator, 2 is shorter still, and 0 leaves no room
    // at all; the middle row also leaves out the data buffer.
    for (const Case c : {Case{4, true}, Case{2, false}, Case{0, true}}) {
        SCOPED_TRACE(c.cch);
        WCHAR small[8];
        // Both buffers are pre-filled so that any write into them would show.
        std::fill(std::begin(small), std::end(small), u'x');
        BYTE big[64];
        std::fill(std::begin(big), std::end(big), BYTE{0x55});
        DWORD count = c.cch, type = 1234, size = sizeof big;
        EXPECT_EQ(RegEnumValueW(test_, 0, small, &count, nullptr, &type, c.dataBuffer ? big : nullptr, &size),
                  ERROR_MORE_DATA);
        EXPECT_EQ(count, c.cch);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, 44u);
        EXPECT_EQ(small[0], u'x');
        EXPECT_EQ(big[0], 0x55);
    }
    // Three values remain at indices 0 to 2, so index 3 is past the end.
    EXPECT_EQ(RegEnumValueW(test_, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, SubkeysEnumerateSortedWithoutCase) {
    // Names in mixed case and with an underscore, created unsorted.
    for (const char16_t* name : {u"beta", u"Alpha", u"GAMMA", u"_under", u"delta2", u"Delta1"}) {
        ASSERT_EQ(host::reg::CreateKey(test_, name), ERROR_SUCCESS);
    }
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        DWORD cch = 64;
        FILETIME written{};
        LSTATUS rc = RegEnumKeyExW(test_, i, name, &cch, nullptr, nullptr, nullptr, &written);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        // Each subkey reports a nonzero last-write time.
        EXPECT_NE(written.dwHighDateTime, 0u);
        names.push_back(name);
    }
    // "_" (0x5F) sorts after the upper-cased letters, as Windows compares.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"Delta1", u"delta2", u"GAMMA", u"_under"}));
    WCHAR small[5];
    DWORD cch = 5;
    // Index 0 is "Alpha", 5 characters plus the terminator, one more than the 5 units given.
    EXPECT_EQ(RegEnumKeyExW(test_, 0, small, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // Index 1, "beta", fits with its terminator; RegEnumKeyW takes the buffer size by value.
    EXPECT_EQ(RegEnumKeyW(test_, 1, small, 5), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(small), u"beta");
    // Six subkeys take indices 0 to 5.
    EXPECT_EQ(RegEnumKeyW(test_, 6, small, 5), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, QueryInfoKeyCountsAndLengths) {
    ASSERT_EQ(host::reg::CreateKey(test_, u"Short"), ERROR_SUCCESS);
    ASSERT_EQ(host::reg::CreateKey(test_, u"LongerName"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(test_, u"ValueName", u"0123456789"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(test_, u"V", u""), ERROR_SUCCESS);
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(test_, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                               nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    // The longest subkey name is "LongerName", 10 characters.
    EXPECT_EQ(maxSub, 10u);
    EXPECT_EQ(values, 2u);
    // "ValueName" is 9 characters, counted without the terminator.
    EXPECT_EQ(maxName, 9u);
    // The largest data are "0123456789" with its terminator, 11 units or 22 bytes; V's empty
    // string is smaller.
    EXPECT_EQ(maxData, 22u);
    EXPECT_NE(written.dwHighDateTime, 0u);
}

// The class a key is created with, as RegQueryInfoKeyW and RegEnumKeyExW report it.
TEST_F(RegistryTest, KeyClassesAreKept) {
    // Sub gets a 10-character class, Mid\Deep a 15-character one and Plain none; Mid itself is
    // made along the way with no class.
    WCHAR keyClass[] = u"OrdalClass";  // 10 characters
    Key sub, deep, plain;
    ASSERT_EQ(RegCreateKeyExW(test_, u"Sub", 0, keyClass, 0, KEY_ALL_ACCESS, nullptr, &sub.h, nullptr), ERROR_SUCCESS);
    WCHAR longer[] = u"LongerClassName";  // 15
    ASSERT_EQ(RegCreateKeyExW(test_, u"Mid\\Deep", 0, longer, 0, KEY_ALL_ACCESS, nullptr, &deep.h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(test_, u"Plain", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &plain.h, nullptr),
              ERROR_SUCCESS);
    struct Case {
        HKEY key;
        bool buffer;
        DWORD cch;
        LSTATUS expected;
        DWORD cchAfter;
        const char16_t* text;  // what the buffer holds afterwards
    };
    // cchAfter is the class length without the terminator. 11 units hold "OrdalClass" and its
    // terminator, while 10 don't and leave the buffer untouched. A null buffer just reports the
    // length, and keys made without a class, test_ included, report 0 and an empty string.
    const Case cases[] = {
        {sub, true, 64, ERROR_SUCCESS, 10, u"OrdalClass"},
        {sub, true, 11, ERROR_SUCCESS, 10, u"OrdalClass"},
        {sub, true, 10, ERROR_MORE_DATA, 10, u"#"},  // no room for the terminator
        {sub, false, 0, ERROR_SUCCESS, 10, u"#"},    // the length alone
        {deep, true, 64, ERROR_SUCCESS, 15, u"LongerClassName"},
        {plain, true, 64, ERROR_SUCCESS, 0, u""},
        {test_, true, 64, ERROR_SUCCESS, 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cch) + " " + host::U8(c.text));
        WCHAR buf[64];
        std::fill(std::begin(buf), std::end(buf), u'#');
        // Cutting the marker after one "#" makes an untouched buffer read back as "#", while a
        // written class overwrites it from index 0.
        buf[1] = 0;
        DWORD cch = c.cch;
        EXPECT_EQ(RegQueryInfoKeyW(c.key, c.buffer ? buf : nullptr, &cch, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
                  c.expected);
        EXPECT_EQ(cch, c.cchAfter);
        EXPECT_EQ(std::u16string(buf), c.text);
    }
    // The intermediate key has no class; the longest class below a key is reported.
    Key mid;
    ASSERT_EQ(RegOpenKeyExW(test_, u"Mid", 0, KEY_READ, &mid), ERROR_SUCCESS);
    // Sentinel values, so that the fields visibly change.
    DWORD cch = 64, maxClass = 99;
    WCHAR buf[64];
    EXPECT_EQ(RegQueryInfoKeyW(mid, buf, &cch, nullptr, nullptr, nullptr, &maxClass, nullptr, nullptr, nullptr, nullptr,
                               nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(cch, 0u);
    // Mid has no class itself, but its child Deep has the 15-character one, and the max field
    // gives that longest child class.
    EXPECT_EQ(maxClass, 15u);
    EXPECT_EQ(RegQueryInfoKeyW(test_, nullptr, nullptr, nullptr, nullptr, nullptr, &maxClass, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // Below test_, Sub's 10 is the longest child class; Deep isn't a direct child, so its 15
    // doesn't count.
    EXPECT_EQ(maxClass, 10u);
    // A class buffer with no count pointer is refused.
    EXPECT_EQ(RegQueryInfoKeyW(test_, buf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    // Enumeration reports each subkey's class; "Mid", "Plain", "Sub" in order.
    WCHAR name[16];
    DWORD cchName = 16;
    cch = 64;
    // Subkeys enumerate sorted as Mid, Plain, Sub, so index 2 is Sub.
    ASSERT_EQ(RegEnumKeyExW(test_, 2, name, &cchName, nullptr, buf, &cch, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Sub");
    EXPECT_EQ(std::u16string(buf), u"OrdalClass");
    // An existing key keeps its class when it is created again with another one.
    Key again;
    WCHAR other[] = u"Other";
    // Opening Sub again with class "Other" succeeds and leaves the first class in place.
    ASSERT_EQ(RegCreateKeyExW(test_, u"Sub", 0, other, 0, KEY_ALL_ACCESS, nullptr, &again.h, nullptr), ERROR_SUCCESS);
    cch = 64;
    EXPECT_EQ(RegQueryInfoKeyW(again, buf, &cch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buf), u"OrdalClass");
}

TEST_F(RegistryTest, DeletingKeys) {
    // Parent\Child gives a key with a subkey, and Leaf one without.
    ASSERT_EQ(host::reg::CreateKey(test_, u"Parent\\Child"), ERROR_SUCCESS);
    ASSERT_EQ(host::reg::CreateKey(test_, u"Leaf"), ERROR_SUCCESS);
    struct Case {
        const char16_t* path;
        LSTATUS expected;
    };
    // The rows run in order and depend on each other. Parent can't go while Child exists, Child is
    // then deleted by a path in other letter case, Parent goes after it, and is missing on the
    // last row.
    const Case cases[] = {
        {u"Parent", ERROR_ACCESS_DENIED},  // still has a subkey
        {u"Missing", ERROR_FILE_NOT_FOUND},
        {u"PARENT\\child", ERROR_SUCCESS},
        {u"Parent", ERROR_SUCCESS},
        {u"Parent", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.path));
        EXPECT_EQ(RegDeleteKeyW(test_, c.path), c.expected);
    }
    Key leaf;
    ASSERT_EQ(RegOpenKeyExW(test_, u"Leaf", 0, KEY_READ, &leaf), ERROR_SUCCESS);
    // Leaf is deleted while a handle to it is open; the view flag is accepted, and the open handle
    // then reports the key deleted.
    EXPECT_EQ(RegDeleteKeyExW(test_, u"leaf", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(leaf, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);

    // A tree goes at once, values included.
    ASSERT_EQ(host::reg::Put(test_, u"Tree\\A\\B", u"V", REG_DWORD, host::reg::Dword(1)), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(test_, u"Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(host::reg::KeyExists(test_, u"Tree"));
    EXPECT_EQ(RegDeleteTreeW(test_, u"Tree"), ERROR_FILE_NOT_FOUND);
    // The root itself can't be deleted by an empty path.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

// A delete in this process: everything read before of the keys that went is
// forgotten, what is beside them still answers, the watched keys above them
// move, and a key made again under the same name starts empty.
TEST_F(RegistryTest, DeletedKeysAreForgottenAndComeBackEmpty) {
    struct Case {
        const char* what;
        // remove performs one row's delete; goneStays says whether T\Gone survives it, and
        // goneValueStays whether its value V does.
        std::function<LSTATUS()> remove;
        bool goneStays, goneValueStays;
    };
    // Deleting only Deep keeps Gone and its value, and deleting the tree removes both. Deleting
    // through Gone's own handle with a null subkey empties Gone of subkeys and values but keeps
    // the key.
    const Case cases[] = {
        {"the leaf key", [&] { return RegDeleteKeyW(test_, u"T\\Gone\\Deep"); }, true, true},
        {"a tree", [&] { return RegDeleteTreeW(test_, u"T\\Gone"); }, false, false},
        {"what is below a key",
         [&] {
             Key gone;
             LSTATUS rc = RegOpenKeyExW(test_, u"T\\Gone", 0, KEY_ALL_ACCESS, &gone);
             return rc == ERROR_SUCCESS ? RegDeleteTreeW(gone, nullptr) : rc;
         },
         true, false},
    };
    auto text = [&](const char16_t* path) {
        // Reads value V of the key at path as UTF-8 text, or "(none)" when the key or value is
        // missing.
        auto v = host::reg::Get(test_, path, u"V");
        return v ? host::U8(host::reg::TextOf(v->data)) : std::string("(none)");
    };
    using Names = std::vector<std::u16string>;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each key gets a value V holding its own path, so what is read back shows where it came
        // from.
        for (const char16_t* path : {u"T\\Gone", u"T\\Gone\\Deep", u"T\\Beside"})
            ASSERT_EQ(host::reg::Put(test_, path, u"V", REG_SZ, host::reg::Sz(path)), ERROR_SUCCESS);
        // Everything read once, so that all of it is kept.
        EXPECT_EQ(host::reg::SubKeys(test_, u"T"), (Names{u"Beside", u"Gone"}));
        EXPECT_EQ(host::reg::SubKeys(test_, u"T\\Gone"), Names{u"Deep"});
        EXPECT_EQ(text(u"T\\Gone"), "T\\Gone");
        EXPECT_EQ(text(u"T\\Gone\\Deep"), "T\\Gone\\Deep");
        // The stamps are taken before the delete, to check that it changes them for the parent and
        // for Gone.
        const std::uint64_t above = host::reg::Stamp(test_, u"T"), at = host::reg::Stamp(test_, u"T\\Gone");
        Key deep;
        // This handle is kept open across the delete, to see it turn into ERROR_KEY_DELETED.
        ASSERT_EQ(RegOpenKeyExW(test_, u"T\\Gone\\Deep", 0, KEY_READ, &deep), ERROR_SUCCESS);

        ASSERT_EQ(c.remove(), ERROR_SUCCESS);
        EXPECT_EQ(host::reg::KeyExists(test_, u"T\\Gone"), c.goneStays);
        EXPECT_FALSE(host::reg::KeyExists(test_, u"T\\Gone\\Deep"));
        EXPECT_EQ(RegQueryValueExW(deep, u"V", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(text(u"T\\Gone"), c.goneValueStays ? "T\\Gone" : "(none)");
        EXPECT_EQ(text(u"T\\Gone\\Deep"), "(none)");
        EXPECT_EQ(host::reg::SubKeys(test_, u"T"), c.goneStays ? (Names{u"Beside", u"Gone"}) : Names{u"Beside"});
        EXPECT_TRUE(host::reg::SubKeys(test_, u"T\\Gone").empty());
        EXPECT_EQ(text(u"T\\Beside"), "T\\Beside");
        // The stamps move for T and for Gone in every row, including the row where Gone itself is
        // removed.
        EXPECT_NE(host::reg::Stamp(test_, u"T"), above);
        EXPECT_NE(host::reg::Stamp(test_, u"T\\Gone"), at);

        // Making Deep again gives a new key with no values, while the handle to the old one stays
        // deleted.
        ASSERT_EQ(host::reg::CreateKey(test_, u"T\\Gone\\Deep"), ERROR_SUCCESS);
        EXPECT_EQ(host::reg::SubKeys(test_, u"T\\Gone"), Names{u"Deep"});
        EXPECT_TRUE(host::reg::Values(test_, u"T\\Gone\\Deep").empty());
        EXPECT_EQ(RegQueryValueExW(deep, u"V", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        // Clears T so that the next row starts from nothing.
        ASSERT_EQ(RegDeleteTreeW(test_, u"T"), ERROR_SUCCESS);
    }
}

// Refusals a test injects with `machine reg inject`: creating the key (also
// through a handle of its parent, in any letter case, whether the key exists
// or not) and setting its values, counted down or for every call.
TEST_F(RegistryTest, InjectedRefusals) {
    // Refuses creating Refused twice; the third try goes through.
    ASSERT_EQ(MachineTool({"reg", "inject", "create", "HKLM\\SOFTWARE\\Ordal\\Test\\Refused", "--count", "2"}).exitCode, 0);
    Key made;
    // The first two attempts, by full path in other letter case and then relative to test_, are
    // both refused, and nothing is made.
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, u"software\\ORDAL\\test\\refused", made), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Create(test_, u"Refused", made), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(host::reg::KeyExists(test_, u"Refused"));
    ASSERT_EQ(Create(test_, u"Refused", made), ERROR_SUCCESS);

    // A refusal of setting values with status 1021 and no count, so every set call gets it.
    ASSERT_EQ(MachineTool({"reg", "inject", "set", "HKLM\\SOFTWARE\\Ordal\\Test\\Refused", "1021"}).exitCode, 0);
    for (int call = 0; call < 2; ++call) EXPECT_EQ(SetSz(made, u"Value", u"x"), 1021);
    // The refused sets leave no value.
    EXPECT_FALSE(host::reg::Get(test_, u"Refused", u"Value"));
    // Its parent and the keys below it are not refused.
    EXPECT_EQ(SetSz(test_, u"Value", u"x"), ERROR_SUCCESS);
    Key below;
    ASSERT_EQ(Create(made, u"Below", below), ERROR_SUCCESS);
    EXPECT_EQ(SetSz(below, u"Value", u"x"), ERROR_SUCCESS);
    // The tool is expected to fail for this request; only its nonzero exit is checked.
    EXPECT_NE(MachineTool({"reg", "inject", "delete", "HKLM\\SOFTWARE"}).exitCode, 0);
}

TEST_F(RegistryTest, AliasRootsShareTheirKeys) {
    Key cls;
    // HKCR\.ordal made through the alias is found under HKLM\SOFTWARE\Classes, with the name
    // compared without case.
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u".ordal", cls), ERROR_SUCCESS);
    EXPECT_TRUE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.ORDAL"));
    // HKCC and HKU\.DEFAULT exist without this test making them.
    EXPECT_TRUE(host::reg::KeyExists(HKEY_CURRENT_CONFIG, u""));
    EXPECT_TRUE(host::reg::KeyExists(HKEY_USERS, u".DEFAULT"));
}

TEST_F(RegistryTest, VolatileKeysGoAtTheReboot) {
    Key vol, child, stays;
    ASSERT_EQ(Create(test_, u"Volatile", vol, REG_OPTION_VOLATILE), ERROR_SUCCESS);
    ASSERT_EQ(Create(vol, u"Child", child, REG_OPTION_VOLATILE), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(child, u"Marker", u"1"), ERROR_SUCCESS);
    Key refused;
    EXPECT_EQ(Create(vol, u"Durable", refused), 1021);  // a child of a volatile key must be volatile
    ASSERT_EQ(Create(test_, u"Durable", stays), ERROR_SUCCESS);

    // The tool reboots the machine; test_ and the other handles are still used afterwards.
    RunResult r = MachineTool({"reboot"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(host::reg::KeyExists(test_, u"Volatile"));
    EXPECT_TRUE(host::reg::KeyExists(test_, u"Durable"));
    // The still-open handle to the volatile child reports the key deleted after the reboot.
    EXPECT_EQ(RegQueryValueExW(child, u"Marker", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
}

// What this process has read of the registry is never answered again once
// another process changed it: values, subkeys, missing keys, open handles.
TEST_F(RegistryTest, AnotherProcesssChangesAreSeenAtOnce) {
    Key kept;
    ASSERT_EQ(Create(test_, u"Kept", kept), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(kept, u"Name", u"before"), ERROR_SUCCESS);
    auto text = [&](const char16_t* name) {
        auto v = host::reg::Get(test_, u"Kept", name);
        return v ? host::U8(host::reg::TextOf(v->data)) : std::string("(none)");
    };
    // Everything read once, so that all of it is kept.
    EXPECT_EQ(text(u"Name"), "before");
    EXPECT_EQ(text(u"Added"), "(none)");
    EXPECT_FALSE(host::reg::KeyExists(test_, u"Kept\\Later"));
    EXPECT_TRUE(host::reg::SubKeys(test_, u"Kept").empty());
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(kept, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);

    // Each MachineTool call below runs in another process and reaches this key by its HKLM path.
    const std::string key = "HKLM\\SOFTWARE\\Ordal\\Test\\Kept";
    for (const auto& args : std::vector<std::vector<std::string>>{{"reg", "set", key, "Name", "REG_SZ", "after"},
                                                                   {"reg", "set", key, "Added", "REG_SZ", "new"},
                                                                   {"reg", "set", key + "\\Later", "V", "REG_DWORD", "1"}}) {
        RunResult r = MachineTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(text(u"Name"), "after");
    EXPECT_EQ(text(u"Added"), "new");
    EXPECT_TRUE(host::reg::KeyExists(test_, u"Kept\\Later"));
    EXPECT_EQ(host::reg::SubKeys(test_, u"Kept"), std::vector<std::u16string>{u"Later"});
    WCHAR name[16];
    DWORD cch = 16;
    // Values enumerate in creation order, Name first, so index 1 is Added; another process wrote
    // it, yet the open handle sees it.
    EXPECT_EQ(RegEnumValueW(kept, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Added");

    RunResult r = MachineTool({"reg", "delete", key});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A delete by the other process turns the open handle into a deleted one.
    EXPECT_EQ(RegQueryValueExW(kept, u"Name", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_FALSE(host::reg::KeyExists(test_, u"Kept"));
    // test_ had only Kept below it.
    EXPECT_TRUE(host::reg::SubKeys(test_, u"").empty());
}

// What a transaction wrote and then rolled back is gone from what this
// process answers too; writes of an inner transaction that the outer one
// commits stay, as they stay in the state.
TEST_F(RegistryTest, RolledBackWritesAreForgotten) {
    // The machine's state database, whose transactions the registry writes below join.
    host::Db& state = host::Machine::Current().State();
    ASSERT_EQ(SetSz(test_, u"Kept", u"before"), ERROR_SUCCESS);
    auto text = [&](const char16_t* path, const char16_t* name) {
        auto v = host::reg::Get(test_, path, name);
        return v ? host::U8(host::reg::TextOf(v->data)) : std::string("(none)");
    };
    EXPECT_EQ(text(u"", u"Kept"), "before");
    EXPECT_FALSE(host::reg::KeyExists(test_, u"Gone"));
    Key gone;
    {
        // tx is never committed, so leaving the block rolls back everything written inside it, as
        // the checks after the block show.
        host::Db::Transaction tx(state);
        ASSERT_EQ(host::reg::Put(test_, u"Gone\\Deeper", u"V", REG_SZ, host::reg::Sz(u"during")), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(test_, u"Kept", u"during"), ERROR_SUCCESS);
        EXPECT_EQ(text(u"", u"Kept"), "during");
        EXPECT_EQ(text(u"Gone\\Deeper", u"V"), "during");
        // A handle to a key that exists only inside the transaction.
        ASSERT_EQ(RegOpenKeyExW(test_, u"Gone", 0, KEY_READ, &gone), ERROR_SUCCESS);
    }
    EXPECT_EQ(text(u"", u"Kept"), "before");
    EXPECT_FALSE(host::reg::KeyExists(test_, u"Gone"));
    EXPECT_TRUE(host::reg::SubKeys(test_, u"").empty());
    // After the rollback this handle reports the key deleted.
    EXPECT_EQ(RegQueryValueExW(gone, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    // The same key made again (its id may be the one the rollback gave back).
    ASSERT_EQ(host::reg::Put(test_, u"Gone", u"V", REG_SZ, host::reg::Sz(u"again")), ERROR_SUCCESS);
    EXPECT_EQ(text(u"Gone", u"V"), "again");
    // The key made again has no Deeper below it.
    EXPECT_FALSE(host::reg::KeyExists(test_, u"Gone\\Deeper"));

    {
        host::Db::Transaction outer(state);
        {
            // inner ends uncommitted, but its write is kept because outer commits.
            host::Db::Transaction inner(state);
            ASSERT_EQ(SetSz(test_, u"Kept", u"inner"), ERROR_SUCCESS);
        }
        outer.Commit();
    }
    EXPECT_EQ(text(u"", u"Kept"), "inner");
    EXPECT_EQ(RegQueryValueExW(test_, u"Kept", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

// Another machine is another registry: nothing this process read of one
// answers for the other.
TEST(RegistryMachines, SwitchingMachinesSwitchesRegistries) {
    // A TempMachine becomes the machine the registry calls act on; first gets a value here.
    TempMachine first;
    ASSERT_EQ(host::reg::Put(HKEY_LOCAL_MACHINE, kTest, u"Which", REG_SZ, host::reg::Sz(u"first")), ERROR_SUCCESS);
    ASSERT_TRUE(host::reg::Get(HKEY_LOCAL_MACHINE, kTest, u"Which"));
    TempMachine second;
    // second has no such key, so nothing read from first answers for it.
    EXPECT_FALSE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, kTest));
    // Switching back to first's folder gives its value again.
    host::Machine::Use(first.Folder());
    auto which = host::reg::Get(HKEY_LOCAL_MACHINE, kTest, u"Which");
    ASSERT_TRUE(which);
    EXPECT_EQ(host::reg::TextOf(which->data), u"first");
}

TEST_F(RegistryTest, ExportedAsAdvapi32) {
    // The registry functions are reached through advapi32.dll by name, as a program that loads it
    // would find them.
    HMODULE advapi = LoadLibraryW(u"advapi32.dll");
    ASSERT_NE(advapi, nullptr);
    for (const char* name : {"RegOpenKeyExW", "RegQueryValueExW", "RegSetValueExW", "RegEnumKeyExW", "RegCloseKey"})
        EXPECT_NE(GetProcAddress(advapi, name), nullptr) << name;
    using OpenFn = LSTATUS (*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
    // Calling through the looked-up address opens the test key just as the direct call does.
    auto open = reinterpret_cast<OpenFn>(GetProcAddress(advapi, "RegOpenKeyExW"));
    Key k;
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, kTest, 0, KEY_READ, &k), ERROR_SUCCESS);
    FreeLibrary(advapi);
}

// Two writers: the helper "registry-writer" writes values named after
// REG_WRITER and nothing else; the concurrency test below runs it in two
// processes at once.
int RegistryWriter() {
    // Without REG_WRITER the helper exits with 2, distinct from 1 for a failed call.
    const char* prefix = std::getenv("REG_WRITER");
    if (!prefix) return 2;
    // 150 values per writer, each named prefix plus index; with prefixes "a" and "b" the names
    // never collide, so two writers give 300 values.
    for (int i = 0; i < 150; ++i) {
        Key k;
        // Opens the shared key again on every iteration, so the two processes interleave creates
        // as well as sets.
        if (Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Shared", k) != ERROR_SUCCESS) return 1;
        std::u16string name = host::U16(std::string(prefix) + std::to_string(i));
        if (RegSetValueExW(k, name.c_str(), 0, REG_DWORD, host::reg::Dword(i).data(), 4) != ERROR_SUCCESS) return 1;
    }
    return 0;
}
// Registers RegistryWriter under "registry-writer" so that ExecHelper can run it in a child
// process.
const Helper g_registryWriter("registry-writer", RegistryWriter);

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    auto spawn = [&](const char* prefix) {
        pid_t pid = fork();
        // In the child, the prefix is set and the helper is run. _exit(127) is reached only if
        // ExecHelper returns, and it skips the atexit handlers and stdio flush that the forked
        // copy of the test runner would otherwise run.
        if (pid == 0) {
            setenv("REG_WRITER", prefix, 1);
            ExecHelper("registry-writer");
            _exit(127);
        }
        return pid;
    };
    // Both children start before either is waited on, so their writes overlap.
    pid_t a = spawn("a"), b = spawn("b");
    int sa = 0, sb = 0;
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    // Each child must exit normally with 0, meaning all 150 of its writes succeeded.
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    auto values = host::reg::Values(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\Shared");
    // 150 values from each writer; any lost write leaves fewer.
    EXPECT_EQ(values.size(), 300u);
}

}  // namespace registry_test
