#pragma once
// The server's SQLite database: opening (WAL, busy wait), creating the schema, and a pool of
// connections shared by the request threads. Every connection is used by one request at a
// time; writers serialise through SQLite's write lock (BEGIN IMMEDIATE), so none is lost.

#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelvan {

class StatementCache;

// The text of server/db/schema.sql.
const std::string& schemaSql();

// Opens FILE read-write (creating it when `create`), in WAL mode with a busy wait.
// Returns null and sets `error` when that fails.
sqlite3* openDatabase(const std::string& file, bool create, std::string& error);

// Runs a script of statements; false and `error` on the first failure.
bool execScript(sqlite3* db, const std::string& sql, std::string& error);

// The triggers that keep a vehicle's stored cost totals the sums of its lines; statements that
// change a line run them, so the write policy names them.
const std::vector<std::string>& costTotalTriggers();

// Brings a database made by an earlier server up to the schema: the password column of the
// accounts, the session and audit tables, the search indexes and the cost-total triggers (with
// the totals of the lines already there). Nothing is done to a current one. False and `error`
// when the file cannot be changed.
bool upgradeSchema(const std::string& file, std::string& error);

// The text of a column as replies write it, from its declared type: DATE "dd/mm/yyyy",
// DECIMAL "0.00", BOOLEAN "True"/"False"; NULL is the empty text.
std::string columnText(sqlite3_stmt* stmt, int column);

// ISO 'yyyy-mm-dd[...]' to 'dd/mm/yyyy[...]'; other text unchanged.
std::string isoToFrenchDate(const std::string& iso);

class ConnectionPool {
public:
    ConnectionPool(std::string file, int size);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    class Lease {
    public:
        Lease(ConnectionPool& pool, sqlite3* db) : pool_(&pool), db_(db) {}
        Lease(Lease&& o) noexcept : pool_(o.pool_), db_(o.db_) { o.db_ = nullptr; }
        Lease(const Lease&) = delete;
        ~Lease() { if (db_) pool_->release(db_); }
        sqlite3* get() const { return db_; }
    private:
        ConnectionPool* pool_;
        sqlite3* db_;
    };

    // Waits for a free connection.
    Lease acquire();

private:
    void release(sqlite3* db);

    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<sqlite3*> all_;
    std::vector<std::unique_ptr<StatementCache>> caches_;
    std::vector<sqlite3*> free_;
    std::string error_;
};

// Prepared statements of one pooled connection, kept for its life: the server's own queries
// are few and fixed, and parsing them again on every request cost more than running them.
// Used by one thread at a time, as its connection is.
class StatementCache {
public:
    StatementCache() = default;
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // A statement for sql, idle in the cache or freshly prepared; null when it does not compile.
    sqlite3_stmt* take(sqlite3* db, const std::string& sql);
    // Back into the cache, reset and unbound.
    void giveBack(const std::string& sql, sqlite3_stmt* stmt);

    // The cache of a pooled connection; null for any other connection.
    static StatementCache* of(sqlite3* db);

private:
    friend class ConnectionPool;
    std::unordered_multimap<std::string, sqlite3_stmt*> idle_;
};

// A prepared statement of the server's own SQL: back to its connection's cache when done, or
// finalised on a connection without one.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const std::string& sql) : cache_(StatementCache::of(db)), sql_(sql) {
        if (cache_)
            stmt = cache_->take(db, sql);
        else
            sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    }
    ~Statement() {
        if (cache_ && stmt)
            cache_->giveBack(sql_, stmt);
        else
            sqlite3_finalize(stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
    void bind(int i, const std::string& v) {
        sqlite3_bind_text(stmt, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, long long v) { sqlite3_bind_int64(stmt, i, v); }
    bool step() { return sqlite3_step(stmt) == SQLITE_ROW; }

private:
    StatementCache* cache_;
    std::string sql_;
};

} // namespace zelvan
