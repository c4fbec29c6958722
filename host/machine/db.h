// A small SQLite wrapper for state.db. Text is stored as UTF-8. Every write
// runs inside a Transaction (BEGIN IMMEDIATE), so a process killed half-way
// leaves a consistent machine; transactions nest (only the outermost commits).
// Statements are compiled once per connection and kept.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace host {

using Blob = std::vector<std::uint8_t>;

struct DbValue {
    std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob> v;
    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(v); }
    std::int64_t Int(std::int64_t def = 0) const;
    double Real(double def = 0) const;
    std::string Text() const;  // "" for null
    std::u16string Text16() const;
    Blob Bytes() const;
};

using DbRow = std::vector<DbValue>;

// A failure of the database; the message names the file.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& what) : std::runtime_error(what), reason_(what) {}
    // "<file>: <reason>", with the statement that failed when there is one.
    DbError(const std::string& file, const std::string& reason, std::string_view sql)
        : std::runtime_error(file + ": " + reason + (sql.empty() ? "" : " (in: " + std::string(sql.substr(0, 200)) + ")")),
          reason_(reason) {}
    // What went wrong, without the file and the statement.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

class Db {
public:
    // Opens (creates) the database in WAL mode; DbError when the file is no
    // database or cannot be opened.
    explicit Db(const std::string& path);
    // A database being made, which no other connection uses before Share():
    // this one holds the file alone and keeps its journal in memory, so the
    // filling writes no log and flushes nothing to disk before Share().
    struct Making {};
    Db(const std::string& path, Making);
    ~Db();
    // Turns a database being made to the write-ahead log every other
    // connection uses, and lets them in.
    void Share();
    const std::string& Path() const { return path_; }
    // The result of SQLite's quick check: "ok", or what is damaged.
    std::string QuickCheck();
    // Ends this process's use at its end: checkpoints the log into the file and
    // closes the connection. Statements of other threads finish first; any
    // that come later wait for the process to end.
    void CloseAtProcessEnd();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one statement with bound arguments (int, int64, double, text, u16 text, Blob, nullptr).
    template <class... Args>
    void Run(std::string_view sql, const Args&... args) {
        Query(sql, args...);
    }
    template <class... Args>
    std::vector<DbRow> Query(std::string_view sql, const Args&... args) {
        std::vector<DbValue> bound{ToValue(args)...};
        return QueryValues(sql, bound);
    }
    template <class... Args>
    std::optional<DbRow> QueryOne(std::string_view sql, const Args&... args) {
        auto rows = Query(sql, args...);
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }
    std::vector<DbRow> QueryValues(std::string_view sql, const std::vector<DbValue>& args);
    void ExecScript(const std::string& sql);  // several statements, no arguments
    std::int64_t LastInsertId();
    // Whether a transaction of this connection is open (the caller holds it).
    bool InTransaction() const { return depth_ > 0; }
    int Changes();

    // Holds the connection for this thread while it lives: statements of other
    // threads wait, as they wait for a transaction. Within it Generation()
    // looks at the file once, so one call of an area sees one moment.
    class Held {
    public:
        explicit Held(Db& db);
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        Db& db_;
        std::unique_lock<std::recursive_timed_mutex> lock_;
    };

    // A number that moves whenever this connection may find other data than
    // before by something it did not write itself: another connection (another
    // process) committed, a transaction of this one rolled back, or a statement
    // failed. Its own statements that succeed leave it as it is, so a cache over
    // the tables follows its own writes and keeps the number it was filled at; it
    // is valid while Generation() still returns that number. Numbers are never
    // given twice, not even by two connections.
    std::uint64_t Generation();

    // What an area keeps beside this connection (a cache over its tables): made
    // on first use, gone with the connection. Use it while holding the connection.
    template <class T>
    T& Kept() {
        static const size_t slot = NewSlot();
        if (kept_.size() <= slot) kept_.resize(slot + 1);
        if (!kept_[slot]) kept_[slot] = std::make_shared<T>();
        return *static_cast<T*>(kept_[slot].get());
    }

    // Nesting transaction guard; rolls back unless committed.
    class Transaction {
    public:
        explicit Transaction(Db& db);
        ~Transaction();
        void Commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        Db& db_;
        bool done_ = false;
        std::unique_lock<std::recursive_timed_mutex> lock_;
    };

private:
    static DbValue ToValue(std::nullptr_t) { return DbValue{nullptr}; }
    static DbValue ToValue(int x) { return DbValue{static_cast<std::int64_t>(x)}; }
    static DbValue ToValue(unsigned x) { return DbValue{static_cast<std::int64_t>(x)}; }
    static DbValue ToValue(long x) { return DbValue{static_cast<std::int64_t>(x)}; }
    static DbValue ToValue(unsigned long x) { return DbValue{static_cast<std::int64_t>(x)}; }
    static DbValue ToValue(long long x) { return DbValue{static_cast<std::int64_t>(x)}; }
    static DbValue ToValue(unsigned long long x) { return DbValue{static_cast<std::int64_t>(x)}; }
    static DbValue ToValue(bool x) { return DbValue{static_cast<std::int64_t>(x ? 1 : 0)}; }
    static DbValue ToValue(double x) { return DbValue{x}; }
    static DbValue ToValue(const std::string& x) { return DbValue{x}; }
    static DbValue ToValue(std::string_view x) { return DbValue{std::string(x)}; }
    static DbValue ToValue(const char* x) { return DbValue{std::string(x)}; }
    static DbValue ToValue(const std::u16string& x);
    static DbValue ToValue(std::u16string_view x);
    static DbValue ToValue(const Blob& x) { return DbValue{x}; }
    static DbValue ToValue(const DbValue& x) { return x; }

    void Open(const char* pragmas);
    [[noreturn]] void Fail(const std::string& what, std::string_view sql);
    void Connected() const;  // DbError once the connection is closed
    sqlite3_stmt* Prepared(std::string_view sql);
    void FinalizeAll();
    void Moved();  // a new generation
    static size_t NewSlot();

    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    std::string path_;
    sqlite3* db_ = nullptr;
    std::recursive_timed_mutex mutex_;
    int depth_ = 0;
    int holds_ = 0;
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
    std::uint64_t generation_ = 0;
    std::int64_t dataVersion_ = -1;
    bool versionSeen_ = false;  // looked at within the current transaction or hold
    // The header of the write-ahead log's shared index when the data version
    // was last read: while it is the same, nobody has committed since.
    std::array<unsigned char, 48> walHeader_{};
    bool walHeaderKnown_ = false;
    // Whether the connection was opened on the log, whose index it then maps
    // and unmaps itself. A database being made has none; mapping the index
    // for it would leave the mapping to nobody.
    bool openedOnLog_ = false;
    bool ReadWalHeader(std::array<unsigned char, 48>& out);
    std::int64_t changesAtBegin_ = 0;  // rows this connection had changed when its transaction began
    std::vector<std::shared_ptr<void>> kept_;  // by slot, one slot per kind of thing kept
    friend class Transaction;
    friend class Held;
};

}  // namespace host
