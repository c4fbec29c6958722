#include "host/machine/db.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/base/utf.h"
#include "host/machine/machine.h"

namespace host {

std::int64_t DbValue::Int(std::int64_t def) const {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<double>(&v)) return static_cast<std::int64_t>(*p);
    if (auto p = std::get_if<std::string>(&v)) return std::stoll(p->empty() ? "0" : *p);
    return def;
}

double DbValue::Real(double def) const {
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<double>(*p);
    return def;
}

std::string DbValue::Text() const {
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<double>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<Blob>(&v)) return std::string(p->begin(), p->end());
    return "";
}

std::u16string DbValue::Text16() const { return Utf8ToUtf16(Text()); }

Blob DbValue::Bytes() const {
    if (auto p = std::get_if<Blob>(&v)) return *p;
    if (auto p = std::get_if<std::string>(&v)) return Blob(p->begin(), p->end());
    return {};
}

namespace {
// Generations are numbered across every connection of the process, so that a
// cache filled on one connection is never taken for valid on another.
std::atomic<std::uint64_t> g_generations{0};
// More texts than the program has statements: something builds them from data.
constexpr size_t kMaxStatements = 500;
}  // namespace

DbValue Db::ToValue(const std::u16string& x) { return DbValue{Utf16ToUtf8(x)}; }
DbValue Db::ToValue(std::u16string_view x) { return DbValue{Utf16ToUtf8(x)}; }

Db::Db(const std::string& path) : path_(path), generation_(++g_generations) {
    Open("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    openedOnLog_ = true;
}

Db::Db(const std::string& path, Making) : path_(path), generation_(++g_generations) {
    Open("PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA foreign_keys=ON;");
}

void Db::Open(const char* pragmas) {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(path_, msg, "");
    }
    sqlite3_busy_timeout(db_, 30000);
    try {
        ExecScript(pragmas);
    } catch (const DbError&) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

// The file is flushed to disk once, as the log is entered. The exclusive lock
// must be given up before: a connection that enters the log holding the file
// alone keeps the log's index to itself, and others could not read the log.
void Db::Share() { ExecScript("PRAGMA locking_mode=NORMAL; PRAGMA synchronous=NORMAL; PRAGMA journal_mode=WAL;"); }

Db::~Db() {
    FinalizeAll();
    if (db_) sqlite3_close_v2(db_);
}

void Db::Moved() { generation_ = ++g_generations; }

size_t Db::NewSlot() {
    static std::atomic<size_t> slots{0};
    return slots++;
}

// What a failed statement left behind is not known: caches start again.
void Db::Fail(const std::string& what, std::string_view sql) {
    Moved();
    throw DbError(path_, what, sql);
}

void Db::Connected() const {
    if (!db_) throw DbError(path_, "the connection has been closed at the end of the process", "");
}

std::string Db::QuickCheck() {
    std::string result;
    for (const auto& row : Query("PRAGMA quick_check")) result += (result.empty() ? "" : "; ") + row[0].Text();
    return result;
}

void Db::CloseAtProcessEnd() {
    // The lock is kept: a thread that comes later waits for the process to end
    // instead of finding no connection.
    if (!mutex_.try_lock_for(std::chrono::seconds(5)) || !db_) return;
    FinalizeAll();
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Db::ExecScript(const std::string& sql) {
    std::lock_guard<std::recursive_timed_mutex> guard(mutex_);
    Connected();
    char* err = nullptr;
    for (int attempt = 0;; ++attempt) {
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        if (rc == SQLITE_OK) {
            Moved();  // a script may change anything: caches start again
            return;
        }
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        err = nullptr;
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt < 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        Fail(msg, sql);
    }
}

void Db::FinalizeAll() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    statements_.clear();
}

sqlite3_stmt* Db::Prepared(std::string_view sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
    if (statements_.size() >= kMaxStatements) FinalizeAll();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(st);
        Fail(sqlite3_errmsg(db_), sql);
    }
    statements_.emplace(std::string(sql), st);
    return st;
}

std::vector<DbRow> Db::QueryValues(std::string_view sql, const std::vector<DbValue>& args) {
    std::lock_guard<std::recursive_timed_mutex> guard(mutex_);
    Connected();
    sqlite3_stmt* st = Prepared(sql);
    // Ready for the next use however this one ends: no read left open, no arguments kept.
    struct Done {
        sqlite3_stmt* st;
        ~Done() {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    } done{st};
    for (size_t i = 0; i < args.size(); ++i) {
        int idx = static_cast<int>(i + 1);
        const auto& a = args[i].v;
        if (std::holds_alternative<std::nullptr_t>(a)) {
            sqlite3_bind_null(st, idx);
        } else if (auto p = std::get_if<std::int64_t>(&a)) {
            sqlite3_bind_int64(st, idx, *p);
        } else if (auto p = std::get_if<double>(&a)) {
            sqlite3_bind_double(st, idx, *p);
        } else if (auto p = std::get_if<std::string>(&a)) {
            sqlite3_bind_text(st, idx, p->data(), static_cast<int>(p->size()), SQLITE_TRANSIENT);
        } else if (auto p = std::get_if<Blob>(&a)) {
            sqlite3_bind_blob(st, idx, p->empty() ? "" : static_cast<const void*>(p->data()), static_cast<int>(p->size()),
                              SQLITE_TRANSIENT);
        }
    }
    std::vector<DbRow> rows;
    for (int attempt = 0;;) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            int n = sqlite3_column_count(st);
            DbRow row;
            row.reserve(n);
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER: row.push_back(DbValue{static_cast<std::int64_t>(sqlite3_column_int64(st, c))}); break;
                    case SQLITE_FLOAT: row.push_back(DbValue{sqlite3_column_double(st, c)}); break;
                    case SQLITE_TEXT:
                        row.push_back(DbValue{std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                          static_cast<size_t>(sqlite3_column_bytes(st, c)))});
                        break;
                    case SQLITE_BLOB: {
                        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, c));
                        row.push_back(DbValue{Blob(p, p + sqlite3_column_bytes(st, c))});
                        break;
                    }
                    default: row.push_back(DbValue{nullptr});
                }
            }
            rows.push_back(std::move(row));
            continue;
        }
        if (rc == SQLITE_DONE) break;
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++attempt < 100 && rows.empty()) {
            sqlite3_reset(st);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        Fail(sqlite3_errmsg(db_), sql);
    }
    return rows;
}

// The header of the write-ahead log's index, in the memory its connections
// share: every commit writes it anew, in two copies, the second first. Read
// as SQLite reads it: the first copy, then the second; copies that differ are
// a commit under way, and nothing is answered. False also where the log has
// no shared index (none mapped yet), and for a connection not opened on the
// log (a database being made), whose closing would not unmap it.
bool Db::ReadWalHeader(std::array<unsigned char, 48>& out) {
    if (!openedOnLog_) return false;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr)
        return false;
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || region == nullptr) return false;
    const volatile unsigned char* index = static_cast<const volatile unsigned char*>(region);
    std::array<unsigned char, 48> second;
    for (size_t i = 0; i < out.size(); ++i) out[i] = index[i];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (size_t i = 0; i < second.size(); ++i) second[i] = index[out.size() + i];
    return out == second;
}

std::uint64_t Db::Generation() {
    std::lock_guard<std::recursive_timed_mutex> guard(mutex_);
    if (!versionSeen_) {
        Connected();
        // Another connection's commit moves SQLite's data version; this
        // connection's own do not. Within a transaction nobody else commits;
        // within a hold this thread has looked once. While the log's header
        // is as it was at the last look, nobody has committed since.
        std::array<unsigned char, 48> header;
        const bool read = ReadWalHeader(header);
        if (!read || !walHeaderKnown_ || header != walHeader_) {
            const std::int64_t version = QueryValues("PRAGMA data_version", {}).at(0).at(0).Int();
            if (version != dataVersion_) {
                dataVersion_ = version;
                Moved();
            }
            walHeader_ = header;
            walHeaderKnown_ = read;
        }
        versionSeen_ = depth_ > 0 || holds_ > 0;
    }
    return generation_;
}

Db::Held::Held(Db& db) : db_(db), lock_(db.mutex_) { ++db_.holds_; }

Db::Held::~Held() {
    if (--db_.holds_ == 0 && db_.depth_ == 0) db_.versionSeen_ = false;
}

std::int64_t Db::LastInsertId() {
    Connected();
    return sqlite3_last_insert_rowid(db_);
}
int Db::Changes() {
    Connected();
    return sqlite3_changes(db_);
}

Db::Transaction::Transaction(Db& db) : db_(db), lock_(db.mutex_) {
    if (db_.depth_ == 0) {
        db_.versionSeen_ = false;  // others may have committed since the last look
        db_.Run("BEGIN IMMEDIATE");
        db_.changesAtBegin_ = sqlite3_total_changes64(db_.db_);
    }
    ++db_.depth_;
}

Db::Transaction::~Transaction() {
    if (done_) return;
    if (--db_.depth_ == 0) {
        db_.versionSeen_ = false;
        // What was written in it is gone; one that wrote nothing changes nothing.
        if (!db_.db_ || sqlite3_total_changes64(db_.db_) != db_.changesAtBegin_) db_.Moved();
        try {
            db_.Run("ROLLBACK");
        } catch (...) {
        }
    }
}

void Db::Transaction::Commit() {
    if (done_) return;
    done_ = true;
    if (--db_.depth_ == 0) {
        db_.versionSeen_ = false;
        const bool changed = db_.db_ && sqlite3_total_changes64(db_.db_) != db_.changesAtBegin_;
        db_.Run("COMMIT");
        if (changed) ChangeMade();
    }
}

}  // namespace host
