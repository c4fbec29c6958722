// The registry: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_USERS kept in
// state.db (HKEY_CLASSES_ROOT is HKLM\SOFTWARE\Classes, HKEY_CURRENT_CONFIG is
// HKLM\SYSTEM\CurrentControlSet\Hardware Profiles\Current). There is one view,
// the 64-bit one: KEY_WOW64_32KEY and KEY_WOW64_64KEY select nothing. Key and
// value names compare without regard to case and keep the case they were
// created with; a key keeps the class it was created with. Data are raw bytes,
// returned as stored, except that string data written without their
// terminating null are stored with it. Every call is one transaction, so
// several processes can use the registry at once.
//
// The functions return their error code and also leave it as the thread's last
// error when they fail.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/access.h"
#include "host/base/types.h"
#include "host/machine/machine.h"

// Predefined keys: sign-extended 32-bit values, as on 64-bit Windows.
#define HOST_PREDEFINED_HKEY(v) reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(v))))
#define HKEY_CLASSES_ROOT HOST_PREDEFINED_HKEY(0x80000000)
#define HKEY_CURRENT_USER HOST_PREDEFINED_HKEY(0x80000001)
#define HKEY_LOCAL_MACHINE HOST_PREDEFINED_HKEY(0x80000002)
#define HKEY_USERS HOST_PREDEFINED_HKEY(0x80000003)
#define HKEY_CURRENT_CONFIG HOST_PREDEFINED_HKEY(0x80000005)

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;


constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                        const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegFlushKey(HKEY key);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD cchClass, PFILETIME lastWriteTime);
LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD cchName);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD cbData);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                         LPDWORD maxValueLen, LPDWORD cbSecurityDescriptor, PFILETIME lastWriteTime);
// Narrow forms: names and string data in the machine's ANSI code page.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);

// ---- for host code: whole values in one call ---------------------------------
namespace host::reg {

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    Blob data;
};

// Data in the registry's byte form.
Blob Sz(std::u16string_view text);  // with its terminator
Blob MultiSz(const std::vector<std::u16string>& items);
Blob Dword(DWORD value);
Blob Qword(ULONGLONG value);
// The data as UTF-16 units, every one of them (an odd last byte is left out).
std::u16string Units(const Blob& data);
// The text of REG_SZ/REG_EXPAND_SZ data (up to the first terminator) and the
// items of REG_MULTI_SZ data.
std::u16string TextOf(const Blob& data);
std::vector<std::u16string> ItemsOf(const Blob& data);

// "HKLM\\path", "HKEY_LOCAL_MACHINE\\path", "HKCU", "HKCR", "HKU", "HKCC":
// the predefined key and the path below it; false for an unknown root.
bool SplitRootPath(std::u16string_view full, HKEY& root, std::u16string& path);
// The long name of a predefined key ("HKEY_LOCAL_MACHINE").
std::u16string RootName(HKEY root);

// Sets a value, creating the key (and the keys above it) when needed. The
// bytes are stored as given, as another program may have written them (also
// string data without a terminator).
LSTATUS Put(HKEY root, std::u16string_view path, std::u16string_view name, DWORD type, const Blob& data);
std::optional<Value> Get(HKEY root, std::u16string_view path, std::u16string_view name);
bool KeyExists(HKEY root, std::u16string_view path);
LSTATUS CreateKey(HKEY root, std::u16string_view path, bool isVolatile = false);
// The subkeys in enumeration order, the values in creation order.
std::vector<std::u16string> SubKeys(HKEY root, std::u16string_view path);
// The subkey `name` of the key at `path`, found as RegOpenKeyExW finds it
// (without case), as it is spelt; none when there is no such key.
std::optional<std::u16string> SubKeySpelt(HKEY root, std::u16string_view path, std::u16string_view name);
std::vector<Value> Values(HKEY root, std::u16string_view path);
LSTATUS DeleteValue(HKEY root, std::u16string_view path, std::u16string_view name);
// The key itself and all below it; a root key (empty path) is refused with ERROR_ACCESS_DENIED.
LSTATUS DeleteTree(HKEY root, std::u16string_view path);

// Makes the registry refuse, with `error`, the next `count` calls (-1: every
// call) of `kind` for the key at `path`: "create" (RegCreateKeyExW of the key,
// whether it exists or not) or "set" (RegSetValueExW of any of its values).
void InjectRefusal(const std::string& kind, HKEY root, std::u16string_view path, LSTATUS error, int count);

// Drops every volatile key (the simulated reboot).
void DropVolatileKeys();

// A number that moves whenever the key at `path`, or anything below it, may
// have changed: written by this process or another, or undone by a rollback.
// What a caller read from there stays valid while the number stays. Numbers
// are never given twice; a key that does not exist gets a new one each time.
std::uint64_t Stamp(HKEY root, std::u16string_view path);

// What a caller read from parts of the registry, kept under keys of its own
// while the stamps of those parts stay as they were when it was read. `read`
// runs without the cache's lock held, so it may use the registry freely.
template <class Key, class T>
class StampedCache {
public:
    template <class Read>
    T Get(const std::vector<std::uint64_t>& stamps, const Key& key, Read read) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stamps == stamps_) {
                auto it = kept_.find(key);
                if (it != kept_.end()) return it->second;
            }
        }
        T value = read();
        std::lock_guard<std::mutex> guard(lock_);
        if (stamps != stamps_) {
            kept_.clear();
            stamps_ = stamps;
        }
        kept_.insert_or_assign(key, value);
        return value;
    }
    void Forget() {
        std::lock_guard<std::mutex> guard(lock_);
        kept_.clear();
        stamps_.clear();
    }

private:
    std::mutex lock_;
    std::vector<std::uint64_t> stamps_;
    std::map<Key, T> kept_;
};

// Work another area schedules in real wall time that must be in the registry
// by the time anyone looks (a device that arrives, a value a driver writes a
// while after its installation). The hooks run before a registry call resolves
// its key, never nested, and not while a machine is being created.
using DueWorkHook = void (*)();
struct DueWorkRegistrar {
    explicit DueWorkRegistrar(DueWorkHook hook);
};

// While one lives, the registry functions of this thread work on `machine`
// instead of Machine::Current(): seeders get the machine being created.
class UsingMachine {
public:
    explicit UsingMachine(Machine& machine);
    ~UsingMachine();
    UsingMachine(const UsingMachine&) = delete;
    UsingMachine& operator=(const UsingMachine&) = delete;

private:
    Db* previous_;
};

}  // namespace host::reg
