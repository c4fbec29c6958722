// The registry over state.db: a tree of keys (reg_keys) with their values
// (reg_values), and the process's table of open keys.
#include "host/registry/registry.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"

namespace host::reg {
namespace {

// Keys: the three real roots have fixed ids and parent 0. `upper` is the
// case-folded name the lookups use; `name` keeps the case given. Values keep
// their creation order in `id` (an update keeps the row).
const std::vector<std::string> kMigrations = {
    R"sql(
CREATE TABLE reg_keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    upper TEXT NOT NULL,
    volatile INTEGER NOT NULL DEFAULT 0,
    written INTEGER NOT NULL DEFAULT 0,
    UNIQUE(parent, upper));
CREATE TABLE reg_values(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    upper TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, upper));
INSERT INTO reg_keys(id, parent, name, upper) VALUES
    (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),
    (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
    (3, 0, 'HKEY_USERS', 'HKEY_USERS');
)sql",
    R"sql(
ALTER TABLE reg_keys ADD COLUMN class TEXT NOT NULL DEFAULT '';
)sql",
    // Refusals a test injects (`machine reg inject`): the key's path in upper
    // case from its root's long name; remaining -1 for every call.
    R"sql(
CREATE TABLE reg_refusals(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    path TEXT NOT NULL,
    error INTEGER NOT NULL,
    remaining INTEGER NOT NULL);
)sql",
};
SchemaRegistrar g_schema("registry", kMigrations);

constexpr std::int64_t kLocalMachine = 1, kCurrentUser = 2, kUsers = 3;
constexpr const char16_t* kClassesPath = u"SOFTWARE\\Classes";
constexpr const char16_t* kCurrentConfigPath = u"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current";
constexpr DWORD kChildMustBeVolatile = 1021;
// The registry's limits: levels below a root, characters of a key name and of a value name.
constexpr size_t kMaxDepth = 512, kMaxKeyName = 255, kMaxValueName = 16383;

thread_local Db* t_state = nullptr;

Db& State() { return t_state ? *t_state : Machine::Current().State(); }

LSTATUS Done(LSTATUS code) {
    if (code != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(code));
    return code;
}

// ---- the open keys of this process ------------------------------------------

struct OpenKey {
    std::int64_t id;
    REGSAM access;
};

struct KeyTable {
    std::mutex lock;
    std::unordered_map<ULONG_PTR, OpenKey> keys;
    ULONG_PTR next = 0x10000;
};

KeyTable& Keys() {
    static KeyTable* table = new KeyTable;
    return *table;
}

void ForgetKeys() {
    KeyTable& t = Keys();
    std::lock_guard<std::mutex> guard(t.lock);
    t.keys.clear();
}
ResetRegistrar g_reset(ForgetKeys);

HKEY AddKey(std::int64_t id, REGSAM access) {
    KeyTable& t = Keys();
    std::lock_guard<std::mutex> guard(t.lock);
    ULONG_PTR value = t.next;
    t.next += 4;
    if (t.next >= 0x7FFFFFF0) t.next = 0x10000;
    t.keys[value] = OpenKey{id, access};
    return reinterpret_cast<HKEY>(value);
}

// Generic rights in terms of key rights; the WOW64 view flags select nothing
// here (there is one 64-bit view).
REGSAM MapAccess(REGSAM desired) {
    REGSAM a = desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    if (a & (GENERIC_ALL | MAXIMUM_ALLOWED)) a |= KEY_ALL_ACCESS;
    if (a & GENERIC_READ) a |= KEY_READ;
    if (a & GENERIC_WRITE) a |= KEY_WRITE;
    if (a & GENERIC_EXECUTE) a |= KEY_EXECUTE;
    return a & ~(GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | MAXIMUM_ALLOWED);
}

bool IsPredefined(HKEY key) {
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_USERS || key == HKEY_CLASSES_ROOT ||
           key == HKEY_CURRENT_CONFIG;
}

// ---- keys and paths ----------------------------------------------------------

std::string Upper8(std::u16string_view name) { return Utf16ToUtf8(ToUpper(name)); }

// Last-write times. While a machine is being created (a seeder runs with the
// machine lock held) the virtual clock cannot be read yet: real time serves.
std::int64_t Now() {
    if (t_state) return clock::RealNowMs() * 10000 + 116444736000000000LL;
    return static_cast<std::int64_t>(clock::NowFileTime());
}

// Splits a subkey path. A trailing "\" is ignored, a leading one is an error
// (below HKEY_CLASSES_ROOT one leading "\" is allowed).
LSTATUS SplitPath(LPCWSTR subKey, std::vector<std::u16string>& parts, HKEY below = nullptr) {
    parts.clear();
    if (!subKey) return ERROR_SUCCESS;
    std::u16string_view path(subKey);
    if (below == HKEY_CLASSES_ROOT && !path.empty() && path.front() == u'\\') path.remove_prefix(1);
    if (!path.empty() && path.front() == u'\\') return ERROR_BAD_PATHNAME;
    size_t start = 0;
    while (start < path.size()) {
        size_t cut = path.find(u'\\', start);
        if (cut == std::u16string_view::npos) cut = path.size();
        if (cut > start) parts.emplace_back(path.substr(start, cut - start));
        start = cut + 1;
    }
    return ERROR_SUCCESS;
}

std::optional<std::int64_t> Child(std::int64_t parent, std::u16string_view name) {
    auto row = State().QueryOne("SELECT id FROM reg_keys WHERE parent = ? AND upper = ?", parent, Upper8(name));
    if (!row) return std::nullopt;
    return (*row)[0].Int();
}

std::optional<std::int64_t> Walk(std::int64_t from, const std::vector<std::u16string>& parts) {
    std::int64_t id = from;
    for (const auto& part : parts) {
        auto next = Child(id, part);
        if (!next) return std::nullopt;
        id = *next;
    }
    return id;
}

std::optional<std::int64_t> WalkText(std::int64_t from, const char16_t* path) {
    std::vector<std::u16string> parts;
    SplitPath(path, parts);
    return Walk(from, parts);
}

// The path of a key from its root's long name, in upper case
// ("HKEY_LOCAL_MACHINE\\SOFTWARE\\ORDAL").
std::string UpperPath(std::int64_t id) {
    std::vector<std::string> names;
    for (std::int64_t at = id; at != 0;) {
        auto row = State().QueryOne("SELECT parent, upper FROM reg_keys WHERE id = ?", at);
        if (!row) break;
        names.push_back((*row)[1].Text());
        at = (*row)[0].Int();
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += (path.empty() ? "" : "\\") + *it;
    return path;
}

// An injected refusal of `kind` ("create", "set") for the key `id`, or for
// the key the parts `below` it name: its error, counted down. The key's path
// is formed only while refusals are injected.
std::optional<LSTATUS> TakeRefusal(const char* kind, std::int64_t id, const std::vector<std::u16string>& below = {}) {
    Db& db = State();
    if (!db.QueryOne("SELECT 1 FROM reg_refusals LIMIT 1")) return std::nullopt;
    std::string path = UpperPath(id);
    for (const auto& part : below) path += "\\" + Upper8(part);
    Db::Transaction tx(db);
    auto row = db.QueryOne("SELECT id, error, remaining FROM reg_refusals WHERE kind = ? AND path = ? ORDER BY id",
                           std::string(kind), path);
    if (!row) return std::nullopt;
    if ((*row)[2].Int() == 1) db.Run("DELETE FROM reg_refusals WHERE id = ?", (*row)[0].Int());
    else if ((*row)[2].Int() > 1) db.Run("UPDATE reg_refusals SET remaining = remaining - 1 WHERE id = ?", (*row)[0].Int());
    tx.Commit();
    return static_cast<LSTATUS>((*row)[1].Int());
}

bool KeyAlive(std::int64_t id) { return State().QueryOne("SELECT 1 FROM reg_keys WHERE id = ?", id).has_value(); }

std::vector<DueWorkHook>& DueHooks() {
    static auto* hooks = new std::vector<DueWorkHook>;
    return *hooks;
}

thread_local bool t_inDueWork = false;

void RunDueWork() {
    if (t_state || t_inDueWork || DueHooks().empty()) return;
    struct Nested {
        Nested() { t_inDueWork = true; }
        ~Nested() { t_inDueWork = false; }
    } nested;
    for (auto hook : DueHooks()) hook();
}

// The key behind a handle and the access it was opened with.
LSTATUS Resolve(HKEY key, OpenKey& out) {
    if (!key) return ERROR_INVALID_HANDLE;
    RunDueWork();
    if (IsPredefined(key)) {
        out.access = KEY_ALL_ACCESS;
        if (key == HKEY_LOCAL_MACHINE) out.id = kLocalMachine;
        else if (key == HKEY_CURRENT_USER) out.id = kCurrentUser;
        else if (key == HKEY_USERS) out.id = kUsers;
        else {
            auto id = WalkText(kLocalMachine, key == HKEY_CLASSES_ROOT ? kClassesPath : kCurrentConfigPath);
            if (!id) return ERROR_FILE_NOT_FOUND;
            out.id = *id;
        }
        return ERROR_SUCCESS;
    }
    {
        KeyTable& t = Keys();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.keys.find(reinterpret_cast<ULONG_PTR>(key));
        if (it == t.keys.end()) return ERROR_INVALID_HANDLE;
        out = it->second;
    }
    return KeyAlive(out.id) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LSTATUS ResolveFor(HKEY key, REGSAM needed, OpenKey& out) {
    LSTATUS rc = Resolve(key, out);
    if (rc != ERROR_SUCCESS) return rc;
    return (out.access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The levels between a key and its root.
std::int64_t Depth(std::int64_t id) {
    auto row = State().QueryOne(
        "WITH RECURSIVE up(id, n) AS (SELECT ?, 0 UNION ALL SELECT k.parent, up.n + 1 FROM reg_keys k JOIN up ON k.id = up.id "
        "WHERE k.parent <> 0) SELECT MAX(n) FROM up",
        id);
    return row ? (*row)[0].Int() : 0;
}

void Touch(std::int64_t id) { State().Run("UPDATE reg_keys SET written = ? WHERE id = ?", Now(), id); }

std::vector<DbRow> ChildRows(std::int64_t id) {
    return State().Query("SELECT name, written, class FROM reg_keys WHERE parent = ? ORDER BY upper", id);
}
std::vector<DbRow> ValueRows(std::int64_t id) {
    return State().Query("SELECT name, type, data FROM reg_values WHERE key = ? ORDER BY id", id);
}

void DeleteSubtree(std::int64_t id, bool keepTop) {
    State().Run(
        "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent = t.id) "
        "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t) AND id > 3 AND (? = 0 OR id <> ?)",
        id, keepTop ? 1 : 0, id);
    if (keepTop) State().Run("DELETE FROM reg_values WHERE key = ?", id);
}

void FileTimeOf(std::int64_t written, PFILETIME out) {
    if (!out) return;
    auto v = static_cast<std::uint64_t>(written);
    out->dwLowDateTime = static_cast<DWORD>(v);
    out->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

// Copies a name into a caller's buffer counted in characters (with room for
// the terminator); 234 when it does not fit.
LSTATUS CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD cch) {
    if (!buffer || !cch) return ERROR_INVALID_PARAMETER;
    if (name.size() >= *cch) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = 0;
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// A key's class into an optional buffer: without a buffer only the length,
// with one too small 234 and the length needed (without the terminator).
LSTATUS CopyClass(const std::u16string& keyClass, LPWSTR buffer, LPDWORD cch) {
    if (!cch) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (buffer) {
        if (keyClass.size() >= *cch) {
            *cch = static_cast<DWORD>(keyClass.size());
            return ERROR_MORE_DATA;
        }
        std::memcpy(buffer, keyClass.data(), keyClass.size() * sizeof(char16_t));
        buffer[keyClass.size()] = 0;
    }
    *cch = static_cast<DWORD>(keyClass.size());
    return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String data as they are stored: a text written without its terminating
// null gets it, a list without its final empty item gets that.
void Terminate(DWORD type, Blob& bytes) {
    if (!IsStringType(type) || bytes.size() < 2 || bytes.size() % 2) return;
    auto unitAt = [&](size_t fromEnd) { return bytes[bytes.size() - 2 * fromEnd] | bytes[bytes.size() - 2 * fromEnd + 1]; };
    if (unitAt(1) != 0) bytes.insert(bytes.end(), {0, 0});
    if (type == REG_MULTI_SZ && bytes.size() >= 4 && unitAt(2) != 0) bytes.insert(bytes.end(), {0, 0});
}

// Hands data to a caller as RegQueryValueEx does: no buffer gives the size, a
// small one 234 with the size.
LSTATUS CopyData(const Blob& data, LPBYTE buffer, LPDWORD cb) {
    if (!cb) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD have = *cb;
    *cb = static_cast<DWORD>(data.size());
    if (!buffer) return ERROR_SUCCESS;
    if (data.size() > have) return ERROR_MORE_DATA;
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    return ERROR_SUCCESS;
}

LSTATUS OpenKeyImpl(HKEY key, LPCWSTR subKey, REGSAM desired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent{};
    LSTATUS rc = Resolve(key, parent);
    if (rc != ERROR_SUCCESS) return rc;
    if (key == HKEY_CLASSES_ROOT && (!subKey || !*subKey)) {
        *result = key;  // the predefined handle itself
        return ERROR_SUCCESS;
    }
    std::vector<std::u16string> parts;
    if ((rc = SplitPath(subKey, parts, key)) != ERROR_SUCCESS) return rc;
    auto id = Walk(parent.id, parts);
    if (!id) return ERROR_FILE_NOT_FOUND;
    *result = AddKey(*id, MapAccess(desired));
    return ERROR_SUCCESS;
}

// Stores a value's bytes as they are.
LSTATUS SetValue(HKEY key, const std::u16string& name, DWORD type, const Blob& bytes) {
    if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
    Db& db = State();
    Db::Transaction tx(db);
    OpenKey k{};
    LSTATUS rc = ResolveFor(key, KEY_SET_VALUE, k);
    if (rc != ERROR_SUCCESS) return rc;
    if (auto refused = TakeRefusal("set", k.id)) {
        tx.Commit();  // the refusal is counted
        return *refused;
    }
    db.Run(
        "INSERT INTO reg_values(key, name, upper, type, data) VALUES(?, ?, ?, ?, ?) "
        "ON CONFLICT(key, upper) DO UPDATE SET type = excluded.type, data = excluded.data",
        k.id, name, Upper8(name), static_cast<std::int64_t>(type), bytes);
    Touch(k.id);
    tx.Commit();
    return ERROR_SUCCESS;
}

LSTATUS DeleteKeyImpl(HKEY key, LPCWSTR subKey) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    Db::Transaction tx(State());
    OpenKey parent{};
    LSTATUS rc = Resolve(key, parent);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string> parts;
    if ((rc = SplitPath(subKey, parts, key)) != ERROR_SUCCESS) return rc;
    auto id = Walk(parent.id, parts);
    if (!id) return ERROR_FILE_NOT_FOUND;
    if (*id <= kUsers) return ERROR_ACCESS_DENIED;
    // A key with subkeys stays: only a tree delete removes them.
    if (State().QueryOne("SELECT 1 FROM reg_keys WHERE parent = ? LIMIT 1", *id)) return ERROR_ACCESS_DENIED;
    auto up = State().QueryOne("SELECT parent FROM reg_keys WHERE id = ?", *id);
    State().Run("DELETE FROM reg_keys WHERE id = ?", *id);
    if (up) Touch((*up)[0].Int());
    tx.Commit();
    return ERROR_SUCCESS;
}

}  // namespace

void InjectRefusal(const std::string& kind, HKEY root, std::u16string_view path, LSTATUS error, int count) {
    std::u16string full = RootName(root);
    std::vector<std::u16string> parts;
    const std::u16string text(path);
    SplitPath(text.c_str(), parts);
    for (const auto& part : parts) full += u"\\" + part;
    State().Run("INSERT INTO reg_refusals(kind, path, error, remaining) VALUES(?, ?, ?, ?)", kind, Upper8(full),
                static_cast<std::int64_t>(error), static_cast<std::int64_t>(count));
}

}  // namespace host::reg

using namespace host::reg;
using host::Blob;
using host::Db;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    return Done(OpenKeyImpl(key, subKey, desired, result));
}

LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
    if (result && (!subKey || !*subKey)) {
        OpenKey k{};
        LSTATUS rc = Resolve(key, k);
        if (rc == ERROR_SUCCESS) *result = key;  // the same handle, as Windows does
        return Done(rc);
    }
    return Done(OpenKeyImpl(key, subKey, MAXIMUM_ALLOWED, result));
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR keyClass, DWORD options, REGSAM desired,
                        const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
    if (!result) return Done(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    if (options & ~REG_OPTION_VOLATILE) return Done(ERROR_INVALID_PARAMETER);
    const bool isVolatile = options & REG_OPTION_VOLATILE;
    Db& db = State();
    Db::Transaction tx(db);
    OpenKey parent{};
    LSTATUS rc = Resolve(key, parent);
    if (rc != ERROR_SUCCESS) return Done(rc);
    std::vector<std::u16string> parts;
    if ((rc = SplitPath(subKey, parts, key)) != ERROR_SUCCESS) return Done(rc);
    if (auto refused = TakeRefusal("create", parent.id, parts)) {
        tx.Commit();  // the refusal is counted
        return Done(*refused);
    }
    std::int64_t id = parent.id;
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        auto next = Child(id, parts[i]);
        if (!next) break;
        id = *next;
    }
    // As on Windows, what the parent handle was opened for does not matter:
    // the new key is opened with the access asked for it.
    const bool creating = i < parts.size();
    if (creating) {
        for (size_t j = i; j < parts.size(); ++j)
            if (parts[j].size() > kMaxKeyName) return Done(ERROR_INVALID_PARAMETER);
        if (static_cast<size_t>(Depth(id)) + (parts.size() - i) > kMaxDepth) return Done(ERROR_INVALID_PARAMETER);
        auto row = db.QueryOne("SELECT volatile FROM reg_keys WHERE id = ?", id);
        if (row && (*row)[0].Int() && !isVolatile) return Done(kChildMustBeVolatile);
        const std::int64_t now = Now();
        Touch(id);
        for (; i < parts.size(); ++i) {
            // The class belongs to the key asked for, not to the keys made on the way.
            const bool last = i + 1 == parts.size();
            db.Run("INSERT INTO reg_keys(parent, name, upper, volatile, written, class) VALUES(?, ?, ?, ?, ?, ?)", id,
                   parts[i], Upper8(parts[i]), isVolatile ? 1 : 0, now,
                   std::u16string(last && keyClass ? keyClass : u""));
            id = db.LastInsertId();
        }
    }
    tx.Commit();
    *result = AddKey(id, MapAccess(desired));
    if (disposition) *disposition = creating ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
    if (result && (!subKey || !*subKey)) return RegOpenKeyW(key, subKey, result);
    return RegCreateKeyExW(key, subKey, 0, nullptr, 0, MAXIMUM_ALLOWED, nullptr, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key) {
    if (!key) return Done(ERROR_INVALID_HANDLE);
    if (IsPredefined(key)) return ERROR_SUCCESS;
    KeyTable& t = Keys();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.keys.erase(reinterpret_cast<ULONG_PTR>(key))) return Done(ERROR_INVALID_HANDLE);
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY key) {
    OpenKey k{};
    return Done(Resolve(key, k));  // every change is committed when its call returns
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (data && !cbData) return Done(ERROR_INVALID_PARAMETER);
    OpenKey k{};
    LSTATUS rc = ResolveFor(key, KEY_QUERY_VALUE, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    auto row = State().QueryOne("SELECT type, data FROM reg_values WHERE key = ? AND upper = ?", k.id,
                                Upper8(valueName ? valueName : u""));
    if (!row) return Done(ERROR_FILE_NOT_FOUND);
    if (type) *type = static_cast<DWORD>((*row)[0].Int());
    return Done(CopyData((*row)[1].Bytes(), data, cbData));
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
    if (!data && cbData) return Done(ERROR_NOACCESS);
    Blob bytes(data, data + (data ? cbData : 0));
    Terminate(type, bytes);
    return Done(SetValue(key, valueName ? valueName : u"", type, bytes));
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    Db& db = State();
    Db::Transaction tx(db);
    OpenKey k{};
    LSTATUS rc = ResolveFor(key, KEY_SET_VALUE, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    db.Run("DELETE FROM reg_values WHERE key = ? AND upper = ?", k.id, Upper8(valueName ? valueName : u""));
    if (db.Changes() == 0) return Done(ERROR_FILE_NOT_FOUND);
    Touch(k.id);
    tx.Commit();
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return Done(DeleteKeyImpl(key, subKey)); }

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD) { return Done(DeleteKeyImpl(key, subKey)); }

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    Db::Transaction tx(State());
    OpenKey parent{};
    LSTATUS rc = Resolve(key, parent);
    if (rc != ERROR_SUCCESS) return Done(rc);
    std::vector<std::u16string> parts;
    if ((rc = SplitPath(subKey, parts, key)) != ERROR_SUCCESS) return Done(rc);
    auto id = Walk(parent.id, parts);
    if (!id) return Done(ERROR_FILE_NOT_FOUND);
    // Without a subkey the key itself stays, emptied; roots always stay.
    const bool keepTop = parts.empty() || *id <= kUsers;
    auto up = State().QueryOne("SELECT parent FROM reg_keys WHERE id = ?", *id);
    DeleteSubtree(*id, keepTop);
    Touch(keepTop ? *id : (*up)[0].Int());
    tx.Commit();
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPWSTR keyClass,
                      LPDWORD cchClass, PFILETIME lastWriteTime) {
    OpenKey k{};
    LSTATUS rc = ResolveFor(key, KEY_ENUMERATE_SUB_KEYS, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    auto row = State().QueryOne(
        "SELECT name, written, class FROM reg_keys WHERE parent = ? ORDER BY upper LIMIT 1 OFFSET ?", k.id,
        static_cast<std::int64_t>(index));
    if (!row) return Done(ERROR_NO_MORE_ITEMS);
    if ((rc = CopyName((*row)[0].Text16(), name, cchName)) != ERROR_SUCCESS) return Done(rc);
    if ((rc = CopyClass((*row)[2].Text16(), keyClass, cchClass)) != ERROR_SUCCESS) return Done(rc);
    FileTimeOf((*row)[1].Int(), lastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD cchName) {
    return RegEnumKeyExW(key, index, name, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD cbData) {
    if (data && !cbData) return Done(ERROR_INVALID_PARAMETER);
    OpenKey k{};
    LSTATUS rc = ResolveFor(key, KEY_QUERY_VALUE, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    auto row = State().QueryOne("SELECT name, type, data FROM reg_values WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?",
                                k.id, static_cast<std::int64_t>(index));
    if (!row) return Done(ERROR_NO_MORE_ITEMS);
    // A name that does not fit still reports the type and the size of the data,
    // and leaves both buffers as they were.
    if ((rc = CopyName((*row)[0].Text16(), valueName, cchValueName)) != ERROR_SUCCESS) {
        if (type) *type = static_cast<DWORD>((*row)[1].Int());
        if (cbData) *cbData = static_cast<DWORD>((*row)[2].Bytes().size());
        return Done(rc);
    }
    if (type) *type = static_cast<DWORD>((*row)[1].Int());
    return Done(CopyData((*row)[2].Bytes(), data, cbData));
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                         LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                         LPDWORD cbSecurityDescriptor, PFILETIME lastWriteTime) {
    OpenKey k{};
    LSTATUS rc = ResolveFor(key, KEY_QUERY_VALUE, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    if (keyClass && !cchClass) return Done(ERROR_INVALID_PARAMETER);
    auto self = State().QueryOne("SELECT written, class FROM reg_keys WHERE id = ?", k.id);
    DWORD maxKey = 0, maxName = 0, maxData = 0, maxClass = 0;
    auto children = ChildRows(k.id);
    for (const auto& row : children) {
        maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(row[0].Text16().size()));
        maxClass = std::max<DWORD>(maxClass, static_cast<DWORD>(row[2].Text16().size()));
    }
    auto vals = ValueRows(k.id);
    for (const auto& row : vals) {
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(row[0].Text16().size()));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(row[2].Bytes().size()));
    }
    if ((rc = CopyClass(self ? (*self)[1].Text16() : u"", keyClass, cchClass)) != ERROR_SUCCESS) return Done(rc);
    if (subKeys) *subKeys = static_cast<DWORD>(children.size());
    if (maxSubKeyLen) *maxSubKeyLen = maxKey;
    if (maxClassLen) *maxClassLen = maxClass;
    if (values) *values = static_cast<DWORD>(vals.size());
    if (maxValueNameLen) *maxValueNameLen = maxName;
    if (maxValueLen) *maxValueLen = maxData;
    if (cbSecurityDescriptor) *cbSecurityDescriptor = 0;
    FileTimeOf(self ? (*self)[0].Int() : 0, lastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    std::u16string wide = subKey ? host::Utf8ToUtf16(subKey) : u"";
    return RegOpenKeyExW(key, subKey ? wide.c_str() : nullptr, options, desired, result);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (data && !cbData) return Done(ERROR_INVALID_PARAMETER);
    std::u16string name = valueName ? host::Utf8ToUtf16(valueName) : u"";
    DWORD t = 0, size = 0;
    LSTATUS rc = RegQueryValueExW(key, name.c_str(), nullptr, &t, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    Blob bytes(size);
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &t, bytes.data(), &size);
    if (rc != ERROR_SUCCESS) return rc;
    if (t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ) {
        std::u16string wide(size / 2, u'\0');
        if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
        std::string narrow = host::Utf16ToUtf8(wide);
        bytes.assign(narrow.begin(), narrow.end());
    }
    if (type) *type = t;
    return Done(CopyData(bytes, data, cbData));
}

// ---- helpers for host code ---------------------------------------------------

namespace host::reg {

Blob Sz(std::u16string_view text) {
    Blob b((text.size() + 1) * 2, 0);
    if (!text.empty()) std::memcpy(b.data(), text.data(), text.size() * 2);
    return b;
}

Blob MultiSz(const std::vector<std::u16string>& items) {
    std::u16string all;
    for (const auto& item : items) {
        all += item;
        all.push_back(0);
    }
    all.push_back(0);
    Blob b(all.size() * 2);
    std::memcpy(b.data(), all.data(), b.size());
    return b;
}

Blob Dword(DWORD value) {
    Blob b(4);
    std::memcpy(b.data(), &value, 4);
    return b;
}

Blob Qword(ULONGLONG value) {
    Blob b(8);
    std::memcpy(b.data(), &value, 8);
    return b;
}

namespace {
std::u16string Units(const Blob& data) {
    std::u16string s(data.size() / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
    return s;
}
}  // namespace

std::u16string TextOf(const Blob& data) {
    std::u16string s = Units(data);
    size_t end = s.find(u'\0');
    return end == std::u16string::npos ? s : s.substr(0, end);
}

std::vector<std::u16string> ItemsOf(const Blob& data) {
    std::vector<std::u16string> items;
    std::u16string s = Units(data);
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find(u'\0', start);
        if (end == std::u16string::npos) end = s.size();
        if (end == start) break;  // the empty item ends the list
        items.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

namespace {
struct RootAlias {
    const char16_t* shortName;
    const char16_t* longName;
    HKEY key;
};
const RootAlias kRoots[] = {
    {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {u"HKU", u"HKEY_USERS", HKEY_USERS},
    {u"HKCC", u"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

// Closes a key when it goes out of scope.
struct KeyGuard {
    HKEY key = nullptr;
    ~KeyGuard() {
        if (key) RegCloseKey(key);
    }
};
}  // namespace

bool SplitRootPath(std::u16string_view full, HKEY& root, std::u16string& path) {
    size_t cut = full.find(u'\\');
    std::u16string_view head = full.substr(0, cut);
    for (const auto& r : kRoots) {
        if (EqualNoCase(head, r.shortName) || EqualNoCase(head, r.longName)) {
            root = r.key;
            path = cut == std::u16string_view::npos ? u"" : std::u16string(full.substr(cut + 1));
            while (!path.empty() && path.back() == u'\\') path.pop_back();
            return true;
        }
    }
    return false;
}

std::u16string RootName(HKEY root) {
    for (const auto& r : kRoots)
        if (r.key == root) return r.longName;
    return u"";
}

LSTATUS Put(HKEY root, std::u16string_view path, std::u16string_view name, DWORD type, const Blob& data) {
    Db::Transaction tx(State());
    KeyGuard k;
    std::u16string p(path);
    LSTATUS rc = RegCreateKeyExW(root, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k.key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = SetValue(k.key, std::u16string(name), type, data);
    if (rc == ERROR_SUCCESS) tx.Commit();
    return rc;
}

std::optional<Value> Get(HKEY root, std::u16string_view path, std::u16string_view name) {
    OpenKey parent{};
    if (Resolve(root, parent) != ERROR_SUCCESS) return std::nullopt;
    std::u16string p(path);
    auto id = WalkText(parent.id, p.c_str());
    if (!id) return std::nullopt;
    auto row = State().QueryOne("SELECT name, type, data FROM reg_values WHERE key = ? AND upper = ?", *id, Upper8(name));
    if (!row) return std::nullopt;
    return Value{(*row)[0].Text16(), static_cast<DWORD>((*row)[1].Int()), (*row)[2].Bytes()};
}

bool KeyExists(HKEY root, std::u16string_view path) {
    KeyGuard k;
    std::u16string p(path);
    return RegOpenKeyExW(root, p.c_str(), 0, KEY_READ, &k.key) == ERROR_SUCCESS;
}

LSTATUS CreateKey(HKEY root, std::u16string_view path, bool isVolatile) {
    KeyGuard k;
    std::u16string p(path);
    return RegCreateKeyExW(root, p.c_str(), 0, nullptr, isVolatile ? REG_OPTION_VOLATILE : 0, KEY_READ, nullptr, &k.key,
                           nullptr);
}

std::vector<std::u16string> SubKeys(HKEY root, std::u16string_view path) {
    std::vector<std::u16string> out;
    OpenKey parent{};
    if (Resolve(root, parent) != ERROR_SUCCESS) return out;
    std::u16string p(path);
    auto id = WalkText(parent.id, p.c_str());
    if (!id) return out;
    for (const auto& row : ChildRows(*id)) out.push_back(row[0].Text16());
    return out;
}

std::vector<Value> Values(HKEY root, std::u16string_view path) {
    std::vector<Value> out;
    OpenKey parent{};
    if (Resolve(root, parent) != ERROR_SUCCESS) return out;
    std::u16string p(path);
    auto id = WalkText(parent.id, p.c_str());
    if (!id) return out;
    for (const auto& row : ValueRows(*id))
        out.push_back(Value{row[0].Text16(), static_cast<DWORD>(row[1].Int()), row[2].Bytes()});
    return out;
}

LSTATUS DeleteValue(HKEY root, std::u16string_view path, std::u16string_view name) {
    KeyGuard k;
    std::u16string p(path), n(name);
    LSTATUS rc = RegOpenKeyExW(root, p.c_str(), 0, KEY_ALL_ACCESS, &k.key);
    if (rc != ERROR_SUCCESS) return rc;
    return RegDeleteValueW(k.key, n.c_str());
}

LSTATUS DeleteTree(HKEY root, std::u16string_view path) {
    std::u16string p(path);
    if (p.empty()) return Done(ERROR_ACCESS_DENIED);  // a root key is never deleted
    return RegDeleteTreeW(root, p.c_str());
}

UsingMachine::UsingMachine(Machine& machine) : previous_(t_state) { t_state = &machine.State(); }
UsingMachine::~UsingMachine() { t_state = previous_; }

DueWorkRegistrar::DueWorkRegistrar(DueWorkHook hook) { DueHooks().push_back(hook); }

void DropVolatileKeys() {
    Db& db = State();
    Db::Transaction tx(db);
    db.Run(
        "WITH RECURSIVE t(id) AS (SELECT id FROM reg_keys WHERE volatile = 1 "
        "UNION SELECT k.id FROM reg_keys k JOIN t ON k.parent = t.id) "
        "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t)");
    tx.Commit();
}

namespace {
#define ADVAPI(fn) SystemExport g_##fn("advapi32.dll", #fn, AsProc(&::fn))
ADVAPI(RegOpenKeyExW);
ADVAPI(RegOpenKeyW);
ADVAPI(RegCreateKeyExW);
ADVAPI(RegCreateKeyW);
ADVAPI(RegCloseKey);
ADVAPI(RegFlushKey);
ADVAPI(RegQueryValueExW);
ADVAPI(RegSetValueExW);
ADVAPI(RegDeleteValueW);
ADVAPI(RegDeleteKeyW);
ADVAPI(RegDeleteKeyExW);
ADVAPI(RegDeleteTreeW);
ADVAPI(RegEnumKeyExW);
ADVAPI(RegEnumKeyW);
ADVAPI(RegEnumValueW);
ADVAPI(RegQueryInfoKeyW);
ADVAPI(RegOpenKeyExA);
ADVAPI(RegQueryValueExA);
#undef ADVAPI
}  // namespace

}  // namespace host::reg
