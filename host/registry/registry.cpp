// The registry over state.db: a tree of keys (reg_keys) with their values
// (reg_values), and the process's table of open keys.
#include "host/registry/registry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "host/base/clock.h"
#include "host/base/codepage.h"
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

Db& RegistryDb() { return t_state ? *t_state : Machine::Current().State(); }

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

// ---- what this process knows of the tables -------------------------------------
//
// Kept beside the connection: the ids of keys by parent and name (0: there is
// no such key), the keys known to exist and their parents, the subkeys and
// values of keys read before, and the stamps of the keys that callers watch
// (Stamp). The registry's own writes keep it up to date; it is emptied
// whenever the connection's generation moves: another process committed, a
// transaction rolled back, a statement failed.

struct SubKey {
    std::u16string name, keyClass;
    std::int64_t id;
};

struct StoredValue {
    std::u16string name;
    std::string upper;
    DWORD type;
    Blob data;
};

struct Known {
    std::uint64_t generation = 0;
    std::unordered_map<std::string, std::int64_t> ids;  // "<parent id>\<UPPER NAME>"
    std::unordered_set<std::int64_t> alive;
    std::unordered_map<std::int64_t, std::vector<SubKey>> subkeys;     // in enumeration order
    std::unordered_map<std::int64_t, std::vector<StoredValue>> values;  // in creation order
    std::unordered_map<std::int64_t, std::int64_t> parents;
    std::unordered_map<std::int64_t, std::uint64_t> stamps;

    void Clear() {
        ids.clear();
        alive.clear();
        subkeys.clear();
        values.clear();
        parents.clear();
        stamps.clear();
    }
};

// Stamps are numbered across the process, so that no two keys, connections
// or emptyings of the cache ever share one.
std::atomic<std::uint64_t> g_stamps{0};

// Far more than a machine holds: something walks the registry at large.
constexpr size_t kMaxKnown = 200000;

// The connection's cache, checked against its generation. The caller holds the connection.
Known& Cache() {
    Db& db = RegistryDb();
    Known& k = db.Kept<Known>();
    const std::uint64_t generation = db.Generation();
    if (k.generation != generation || k.ids.size() + k.values.size() > kMaxKnown) {
        k.Clear();
        k.generation = generation;
    }
    return k;
}

std::string IdKey(std::int64_t parent, const std::string& upper) { return std::to_string(parent) + '\\' + upper; }

std::optional<std::int64_t> Child(Known& k, std::int64_t parent, std::u16string_view name) {
    std::string upper = Upper8(name);
    std::string key = IdKey(parent, upper);
    auto it = k.ids.find(key);
    if (it == k.ids.end()) {
        auto row = RegistryDb().QueryOne("SELECT id FROM reg_keys WHERE parent = ? AND upper = ?", parent, upper);
        it = k.ids.emplace(std::move(key), row ? (*row)[0].Int() : 0).first;
        if (it->second) {
            k.alive.insert(it->second);
            k.parents[it->second] = parent;
        }
    }
    if (!it->second) return std::nullopt;
    return it->second;
}

std::optional<std::int64_t> Walk(Known& k, std::int64_t from, const std::vector<std::u16string>& parts) {
    std::int64_t id = from;
    for (const auto& part : parts) {
        auto next = Child(k, id, part);
        if (!next) return std::nullopt;
        id = *next;
    }
    return id;
}

std::optional<std::int64_t> WalkText(Known& k, std::int64_t from, const char16_t* path) {
    std::vector<std::u16string> parts;
    SplitPath(path, parts);
    return Walk(k, from, parts);
}

bool KeyAlive(Known& k, std::int64_t id) {
    if (k.alive.count(id)) return true;
    if (!RegistryDb().QueryOne("SELECT 1 FROM reg_keys WHERE id = ?", id)) return false;
    k.alive.insert(id);
    return true;
}

// A key's subkeys in enumeration order (by upper-cased name).
const std::vector<SubKey>& ChildRows(Known& k, std::int64_t id) {
    auto it = k.subkeys.find(id);
    if (it != k.subkeys.end()) return it->second;
    std::vector<SubKey> rows;
    for (const auto& row : RegistryDb().Query("SELECT name, class, id, upper FROM reg_keys WHERE parent = ? ORDER BY upper", id)) {
        rows.push_back(SubKey{row[0].Text16(), row[1].Text16(), row[2].Int()});
        k.ids.insert_or_assign(IdKey(id, row[3].Text()), row[2].Int());
        k.alive.insert(row[2].Int());
        k.parents[row[2].Int()] = id;
    }
    return k.subkeys.emplace(id, std::move(rows)).first->second;
}

// A key's values in creation order.
std::vector<StoredValue>& ValueRows(Known& k, std::int64_t id) {
    auto it = k.values.find(id);
    if (it != k.values.end()) return it->second;
    std::vector<StoredValue> rows;
    for (const auto& row : RegistryDb().Query("SELECT name, upper, type, data FROM reg_values WHERE key = ? ORDER BY id", id))
        rows.push_back(StoredValue{row[0].Text16(), row[1].Text(), static_cast<DWORD>(row[2].Int()), row[3].Bytes()});
    return k.values.emplace(id, std::move(rows)).first->second;
}

// Something at `id` changed: the stamps of the watched keys at and above it move.
void Changed(Known& k, std::int64_t id) {
    if (k.stamps.empty()) return;
    for (size_t level = 0; id > 0 && level <= kMaxDepth; ++level) {
        if (auto it = k.stamps.find(id); it != k.stamps.end()) it->second = ++g_stamps;
        auto up = k.parents.find(id);
        if (up == k.parents.end()) {
            auto row = RegistryDb().QueryOne("SELECT parent FROM reg_keys WHERE id = ?", id);
            up = k.parents.emplace(id, row ? (*row)[0].Int() : 0).first;
        }
        id = up->second;
    }
}

const StoredValue* FindValue(Known& k, std::int64_t id, std::u16string_view name) {
    const std::string upper = Upper8(name);
    for (const auto& v : ValueRows(k, id))
        if (v.upper == upper) return &v;
    return nullptr;
}

// The path of a key from its root's long name, in upper case
// ("HKEY_LOCAL_MACHINE\\SOFTWARE\\ORDAL").
std::string UpperPath(std::int64_t id) {
    std::vector<std::string> names;
    for (std::int64_t at = id; at != 0;) {
        auto row = RegistryDb().QueryOne("SELECT parent, upper FROM reg_keys WHERE id = ?", at);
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
    Db& db = RegistryDb();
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

// One call of the registry: the connection is held for the whole call (other
// threads' statements wait, as they wait for a transaction), the work that
// has fallen due is done first, and the cache is checked once.
struct Call {
    Call() : held(RegistryDb()) {
        RunDueWork();
        known = &Cache();
    }
    Db::Held held;
    Known* known = nullptr;
    Known& K() { return *known; }
};

// The key behind a handle and the access it was opened with.
LSTATUS Resolve(Call& call, HKEY key, OpenKey& out) {
    if (!key) return ERROR_INVALID_HANDLE;
    if (IsPredefined(key)) {
        out.access = KEY_ALL_ACCESS;
        if (key == HKEY_LOCAL_MACHINE) out.id = kLocalMachine;
        else if (key == HKEY_CURRENT_USER) out.id = kCurrentUser;
        else if (key == HKEY_USERS) out.id = kUsers;
        else {
            auto id = WalkText(call.K(), kLocalMachine, key == HKEY_CLASSES_ROOT ? kClassesPath : kCurrentConfigPath);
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
    return KeyAlive(call.K(), out.id) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LSTATUS ResolveFor(Call& call, HKEY key, REGSAM needed, OpenKey& out) {
    LSTATUS rc = Resolve(call, key, out);
    if (rc != ERROR_SUCCESS) return rc;
    return (out.access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The levels between a key and its root.
std::int64_t Depth(std::int64_t id) {
    auto row = RegistryDb().QueryOne(
        "WITH RECURSIVE up(id, n) AS (SELECT ?, 0 UNION ALL SELECT k.parent, up.n + 1 FROM reg_keys k JOIN up ON k.id = up.id "
        "WHERE k.parent <> 0) SELECT MAX(n) FROM up",
        id);
    return row ? (*row)[0].Int() : 0;
}

void Touch(std::int64_t id) { RegistryDb().Run("UPDATE reg_keys SET written = ? WHERE id = ?", Now(), id); }

// Before a key and everything below it (or only what is below it) is
// deleted: the cache forgets them, the stamps at and above the key move.
void Forget(Known& k, std::int64_t id, bool keepTop) {
    Changed(k, id);
    const auto rows = RegistryDb().Query(
        "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent = t.id) "
        "SELECT r.id, r.parent, r.upper FROM reg_keys r JOIN t ON r.id = t.id",
        id);
    for (const auto& row : rows) {
        const std::int64_t gone = row[0].Int();
        if (gone == id) {
            k.values.erase(id);
            k.subkeys.erase(id);
            if (keepTop) continue;
            k.subkeys.erase(row[1].Int());
        }
        k.ids.insert_or_assign(IdKey(row[1].Int(), row[2].Text()), 0);
        k.alive.erase(gone);
        k.subkeys.erase(gone);
        k.values.erase(gone);
        k.parents.erase(gone);
        k.stamps.erase(gone);
    }
}

void DeleteSubtree(Known& k, std::int64_t id, bool keepTop) {
    Forget(k, id, keepTop);
    RegistryDb().Run(
        "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent = t.id) "
        "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t) AND id > 3 AND (? = 0 OR id <> ?)",
        id, keepTop ? 1 : 0, id);
    if (keepTop) RegistryDb().Run("DELETE FROM reg_values WHERE key = ?", id);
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
    Call call;
    OpenKey parent{};
    LSTATUS rc = Resolve(call, key, parent);
    if (rc != ERROR_SUCCESS) return rc;
    if (key == HKEY_CLASSES_ROOT && (!subKey || !*subKey)) {
        *result = key;  // the predefined handle itself
        return ERROR_SUCCESS;
    }
    std::vector<std::u16string> parts;
    if ((rc = SplitPath(subKey, parts, key)) != ERROR_SUCCESS) return rc;
    auto id = Walk(call.K(), parent.id, parts);
    if (!id) return ERROR_FILE_NOT_FOUND;
    *result = AddKey(*id, MapAccess(desired));
    return ERROR_SUCCESS;
}

// Stores a value's bytes as they are.
LSTATUS SetValue(HKEY key, const std::u16string& name, DWORD type, const Blob& bytes) {
    if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
    Db& db = RegistryDb();
    Db::Transaction tx(db);
    Call call;
    OpenKey k{};
    LSTATUS rc = ResolveFor(call, key, KEY_SET_VALUE, k);
    if (rc != ERROR_SUCCESS) return rc;
    const std::string upper = Upper8(name);
    if (auto refused = TakeRefusal("set", k.id)) {
        tx.Commit();  // the refusal is counted
        return *refused;
    }
    db.Run(
        "INSERT INTO reg_values(key, name, upper, type, data) VALUES(?, ?, ?, ?, ?) "
        "ON CONFLICT(key, upper) DO UPDATE SET type = excluded.type, data = excluded.data",
        k.id, name, upper, static_cast<std::int64_t>(type), bytes);
    Touch(k.id);
    Changed(call.K(), k.id);
    // The cache as the statement left the table: a value keeps its name and place.
    if (auto it = call.K().values.find(k.id); it != call.K().values.end()) {
        auto& rows = it->second;
        auto same = std::find_if(rows.begin(), rows.end(), [&](const StoredValue& v) { return v.upper == upper; });
        if (same == rows.end()) {
            rows.push_back(StoredValue{name, upper, type, bytes});
        } else {
            same->type = type;
            same->data = bytes;
        }
    }
    tx.Commit();
    return ERROR_SUCCESS;
}

LSTATUS DeleteKeyImpl(HKEY key, LPCWSTR subKey) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    Db::Transaction tx(RegistryDb());
    Call call;
    OpenKey parent{};
    LSTATUS rc = Resolve(call, key, parent);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string> parts;
    if ((rc = SplitPath(subKey, parts, key)) != ERROR_SUCCESS) return rc;
    auto id = Walk(call.K(), parent.id, parts);
    if (!id) return ERROR_FILE_NOT_FOUND;
    if (*id <= kUsers) return ERROR_ACCESS_DENIED;
    // A key with subkeys stays: only a tree delete removes them.
    if (RegistryDb().QueryOne("SELECT 1 FROM reg_keys WHERE parent = ? LIMIT 1", *id)) return ERROR_ACCESS_DENIED;
    auto up = RegistryDb().QueryOne("SELECT parent FROM reg_keys WHERE id = ?", *id);
    Forget(call.K(), *id, false);
    RegistryDb().Run("DELETE FROM reg_keys WHERE id = ?", *id);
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
    RegistryDb().Run("INSERT INTO reg_refusals(kind, path, error, remaining) VALUES(?, ?, ?, ?)", kind, Upper8(full),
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
        Call call;
        OpenKey k{};
        LSTATUS rc = Resolve(call, key, k);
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
    Db& db = RegistryDb();
    if (Db::Held hold(db); !db.InTransaction()) {
        // A key that is there, with no refusal waiting, is opened without
        // taking the write lock: nothing would be written.
        Call call;
        OpenKey parent{};
        std::vector<std::u16string> parts;
        if (Resolve(call, key, parent) == ERROR_SUCCESS && SplitPath(subKey, parts, key) == ERROR_SUCCESS &&
            !db.QueryOne("SELECT 1 FROM reg_refusals LIMIT 1")) {
            if (auto id = Walk(call.K(), parent.id, parts)) {
                *result = AddKey(*id, MapAccess(desired));
                if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
                return ERROR_SUCCESS;
            }
        }
    }
    Db::Transaction tx(db);
    Call call;
    Known& known = call.K();
    OpenKey parent{};
    LSTATUS rc = Resolve(call, key, parent);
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
        auto next = Child(known, id, parts[i]);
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
        Changed(known, id);
        for (; i < parts.size(); ++i) {
            // The class belongs to the key asked for, not to the keys made on the way.
            const bool last = i + 1 == parts.size();
            const std::string upper = Upper8(parts[i]);
            db.Run("INSERT INTO reg_keys(parent, name, upper, volatile, written, class) VALUES(?, ?, ?, ?, ?, ?)", id,
                   parts[i], upper, isVolatile ? 1 : 0, now, std::u16string(last && keyClass ? keyClass : u""));
            const std::int64_t child = db.LastInsertId();
            known.subkeys.erase(id);
            known.ids.insert_or_assign(IdKey(id, upper), child);
            known.alive.insert(child);
            known.parents[child] = id;
            id = child;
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
    Call call;
    OpenKey k{};
    return Done(Resolve(call, key, k));  // every change is committed when its call returns
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (data && !cbData) return Done(ERROR_INVALID_PARAMETER);
    Call call;
    OpenKey k{};
    LSTATUS rc = ResolveFor(call, key, KEY_QUERY_VALUE, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    const StoredValue* v = FindValue(call.K(), k.id, valueName ? valueName : u"");
    if (!v) return Done(ERROR_FILE_NOT_FOUND);
    if (type) *type = v->type;
    return Done(CopyData(v->data, data, cbData));
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
    if (!data && cbData) return Done(ERROR_NOACCESS);
    Blob bytes(data, data + (data ? cbData : 0));
    Terminate(type, bytes);
    return Done(SetValue(key, valueName ? valueName : u"", type, bytes));
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    Db& db = RegistryDb();
    Db::Transaction tx(db);
    Call call;
    OpenKey k{};
    LSTATUS rc = ResolveFor(call, key, KEY_SET_VALUE, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    const std::string upper = Upper8(valueName ? valueName : u"");
    db.Run("DELETE FROM reg_values WHERE key = ? AND upper = ?", k.id, upper);
    if (db.Changes() == 0) return Done(ERROR_FILE_NOT_FOUND);
    if (auto it = call.K().values.find(k.id); it != call.K().values.end())
        std::erase_if(it->second, [&](const StoredValue& v) { return v.upper == upper; });
    Changed(call.K(), k.id);
    Touch(k.id);
    tx.Commit();
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return Done(DeleteKeyImpl(key, subKey)); }

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD) { return Done(DeleteKeyImpl(key, subKey)); }

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    Db::Transaction tx(RegistryDb());
    Call call;
    OpenKey parent{};
    LSTATUS rc = Resolve(call, key, parent);
    if (rc != ERROR_SUCCESS) return Done(rc);
    std::vector<std::u16string> parts;
    if ((rc = SplitPath(subKey, parts, key)) != ERROR_SUCCESS) return Done(rc);
    auto id = Walk(call.K(), parent.id, parts);
    if (!id) return Done(ERROR_FILE_NOT_FOUND);
    // Without a subkey the key itself stays, emptied; roots always stay.
    const bool keepTop = parts.empty() || *id <= kUsers;
    auto up = RegistryDb().QueryOne("SELECT parent FROM reg_keys WHERE id = ?", *id);
    DeleteSubtree(call.K(), *id, keepTop);
    Touch(keepTop ? *id : (*up)[0].Int());
    tx.Commit();
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPWSTR keyClass,
                      LPDWORD cchClass, PFILETIME lastWriteTime) {
    Call call;
    OpenKey k{};
    LSTATUS rc = ResolveFor(call, key, KEY_ENUMERATE_SUB_KEYS, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    const auto& children = ChildRows(call.K(), k.id);
    if (index >= children.size()) return Done(ERROR_NO_MORE_ITEMS);
    const SubKey& child = children[index];
    if ((rc = CopyName(child.name, name, cchName)) != ERROR_SUCCESS) return Done(rc);
    if ((rc = CopyClass(child.keyClass, keyClass, cchClass)) != ERROR_SUCCESS) return Done(rc);
    if (lastWriteTime) {
        auto row = RegistryDb().QueryOne("SELECT written FROM reg_keys WHERE id = ?", child.id);
        FileTimeOf(row ? (*row)[0].Int() : 0, lastWriteTime);
    }
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD cchName) {
    return RegEnumKeyExW(key, index, name, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD cbData) {
    if (data && !cbData) return Done(ERROR_INVALID_PARAMETER);
    Call call;
    OpenKey k{};
    LSTATUS rc = ResolveFor(call, key, KEY_QUERY_VALUE, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    const auto& values = ValueRows(call.K(), k.id);
    if (index >= values.size()) return Done(ERROR_NO_MORE_ITEMS);
    const StoredValue& v = values[index];
    // A name that does not fit still reports the type and the size of the data,
    // and leaves both buffers as they were.
    if ((rc = CopyName(v.name, valueName, cchValueName)) != ERROR_SUCCESS) {
        if (type) *type = v.type;
        if (cbData) *cbData = static_cast<DWORD>(v.data.size());
        return Done(rc);
    }
    if (type) *type = v.type;
    return Done(CopyData(v.data, data, cbData));
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                         LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                         LPDWORD cbSecurityDescriptor, PFILETIME lastWriteTime) {
    Call call;
    OpenKey k{};
    LSTATUS rc = ResolveFor(call, key, KEY_QUERY_VALUE, k);
    if (rc != ERROR_SUCCESS) return Done(rc);
    if (keyClass && !cchClass) return Done(ERROR_INVALID_PARAMETER);
    auto self = RegistryDb().QueryOne("SELECT written, class FROM reg_keys WHERE id = ?", k.id);
    DWORD maxKey = 0, maxName = 0, maxData = 0, maxClass = 0;
    const auto& children = ChildRows(call.K(), k.id);
    for (const auto& child : children) {
        maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(child.name.size()));
        maxClass = std::max<DWORD>(maxClass, static_cast<DWORD>(child.keyClass.size()));
    }
    const auto& vals = ValueRows(call.K(), k.id);
    for (const auto& v : vals) {
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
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
    std::u16string wide = subKey ? host::AnsiToUtf16(GetACP(), subKey) : u"";
    return RegOpenKeyExW(key, subKey ? wide.c_str() : nullptr, options, desired, result);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (data && !cbData) return Done(ERROR_INVALID_PARAMETER);
    std::u16string name = valueName ? host::AnsiToUtf16(GetACP(), valueName) : u"";
    DWORD t = 0, size = 0;
    LSTATUS rc = RegQueryValueExW(key, name.c_str(), nullptr, &t, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    Blob bytes(size);
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &t, bytes.data(), &size);
    if (rc != ERROR_SUCCESS) return rc;
    if (t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ) {
        std::u16string wide(size / 2, u'\0');
        if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
        std::string narrow = host::Utf16ToAnsi(GetACP(), wide);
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

std::u16string Units(const Blob& data) {
    std::u16string s(data.size() / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
    return s;
}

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
    Db::Transaction tx(RegistryDb());
    KeyGuard k;
    std::u16string p(path);
    LSTATUS rc = RegCreateKeyExW(root, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k.key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = SetValue(k.key, std::u16string(name), type, data);
    if (rc == ERROR_SUCCESS) tx.Commit();
    return rc;
}

namespace {
// The key at `path` below a predefined or open key, for the path-based helpers.
std::optional<std::int64_t> KeyAt(Call& call, HKEY root, std::u16string_view path) {
    OpenKey parent{};
    if (Resolve(call, root, parent) != ERROR_SUCCESS) return std::nullopt;
    const std::u16string p(path);
    return WalkText(call.K(), parent.id, p.c_str());
}
}  // namespace

std::optional<Value> Get(HKEY root, std::u16string_view path, std::u16string_view name) {
    Call call;
    auto id = KeyAt(call, root, path);
    if (!id) return std::nullopt;
    const StoredValue* v = FindValue(call.K(), *id, name);
    if (!v) return std::nullopt;
    return Value{v->name, v->type, v->data};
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
    Call call;
    auto id = KeyAt(call, root, path);
    if (!id) return out;
    for (const auto& child : ChildRows(call.K(), *id)) out.push_back(child.name);
    return out;
}

std::optional<std::u16string> SubKeySpelt(HKEY root, std::u16string_view path, std::u16string_view name) {
    Call call;
    auto id = KeyAt(call, root, path);
    if (!id) return std::nullopt;
    auto child = Child(call.K(), *id, name);
    if (!child) return std::nullopt;
    auto row = RegistryDb().QueryOne("SELECT name FROM reg_keys WHERE id = ?", *child);
    if (!row) return std::nullopt;
    return Utf8ToUtf16((*row)[0].Text());
}

std::vector<Value> Values(HKEY root, std::u16string_view path) {
    std::vector<Value> out;
    Call call;
    auto id = KeyAt(call, root, path);
    if (!id) return out;
    for (const auto& v : ValueRows(call.K(), *id)) out.push_back(Value{v.name, v.type, v.data});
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

std::uint64_t Stamp(HKEY root, std::u16string_view path) {
    Call call;
    auto id = KeyAt(call, root, path);
    if (!id) return ++g_stamps;  // nothing there to keep
    auto [it, added] = call.K().stamps.try_emplace(*id, 0);
    if (added) it->second = ++g_stamps;
    return it->second;
}

UsingMachine::UsingMachine(Machine& machine) : previous_(t_state) { t_state = &machine.State(); }
UsingMachine::~UsingMachine() { t_state = previous_; }

DueWorkRegistrar::DueWorkRegistrar(DueWorkHook hook) { DueHooks().push_back(hook); }

void DropVolatileKeys() {
    Db& db = RegistryDb();
    Db::Transaction tx(db);
    db.Run(
        "WITH RECURSIVE t(id) AS (SELECT id FROM reg_keys WHERE volatile = 1 "
        "UNION SELECT k.id FROM reg_keys k JOIN t ON k.parent = t.id) "
        "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t)");
    Cache().Clear();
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
