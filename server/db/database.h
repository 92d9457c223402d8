#pragma once
// The server's database: opening, creating the schema, and a pool of connections shared by the
// request threads. Every connection is used by one request at a time; on SQLite writers
// serialise through its write lock (BEGIN IMMEDIATE), so none is lost.

#include "db/db_connection.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvan {

// The text of server/db/schema.sql.
const std::string& schemaSql();

// The triggers that keep a vehicle's stored cost totals the sums of its lines; statements that
// change a line run them, so the write policy names them.
const std::vector<std::string>& costTotalTriggers();

// The version of the schema this program makes and runs on, kept in tSchemaVersion. A database
// without that table was made by the release before it (version 1).
constexpr long long kSchemaVersion = 3;

// The version of the database's schema; -1 and `error` when it cannot be read.
long long schemaVersion(DbConnection& db, std::string& error);

// The refusal of a database made by a later program.
std::string newerSchemaRefusal(long long version);

// Brings a SQLite database made by an earlier server up to the schema: the password column of
// the accounts, the session and audit tables, the search, stock and audit indexes, the
// cost-total triggers (with the totals of the lines already there), the columns added since,
// the standard groups it lacks and the schema's version, in one transaction. A
// PostgreSQL database is only checked: its owner upgrades it (upgrade-db). False and `error`
// (French) when it cannot be changed, is newer than the program, or on PostgreSQL is older.
bool upgradeSchema(const std::string& target, std::string& error);

// SQL for the present time: 'yyyy-mm-dd hh:mm:ss' UTC, and Unix seconds (the connection's
// dialect()'s now() and nowSeconds()).
const char* nowText(const DbConnection& db);
const char* nowSeconds(const DbConnection& db);

class ConnectionPool {
public:
    // statementTimeoutMs bounds each statement on PostgreSQL (SQLite's runner has its own).
    ConnectionPool(std::string target, int size, int statementTimeoutMs = 2000);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    class Lease {
    public:
        Lease(ConnectionPool& pool, DbConnection* db) : pool_(&pool), db_(db) {}
        Lease(Lease&& o) noexcept : pool_(o.pool_), db_(o.db_) { o.db_ = nullptr; }
        Lease(const Lease&) = delete;
        ~Lease() {
            if (db_)
                pool_->release(db_);
        }
        DbConnection& get() const { return *db_; }

    private:
        ConnectionPool* pool_;
        DbConnection* db_;
    };

    // Waits for a free connection. Without a dealership, it sees none of the rows the database
    // keeps apart by dealership (PostgreSQL); with one, those of that dealership.
    Lease acquire();
    Lease acquire(const std::string& concession);
    // A connection without a dealership if one is free within `wait`; else none.
    std::optional<Lease> tryAcquire(std::chrono::milliseconds wait);
    // Connections leased now, and the pool's size.
    int inUse();
    int size() const { return static_cast<int>(all_.size()); }

private:
    void release(DbConnection* db);

    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<DbConnection>> all_;
    std::vector<DbConnection*> free_;
    std::string error_;
};

// Taken around one request's handler, on its thread: whether a connection leased meanwhile on
// this thread came back lost() (the database went away or failed over mid-request), so that the
// request is answered as the database's outage, whatever the handler made of the failure. A
// handler runs on one thread from start to end.
class LossWatch {
public:
    LossWatch();
    bool lost() const;

private:
    unsigned long start_;
};

// A statement of the server's own SQL, from its connection's cache and back to it when done.
class Statement {
public:
    Statement(DbConnection& db, const std::string& sql) : db_(db), sql_(sql), stmt_(db.take(sql)) {}
    ~Statement() {
        if (stmt_)
            db_.giveBack(sql_, std::move(stmt_));
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }

    void bind(int i, const std::string& v) {
        if (stmt_)
            stmt_->bindText(i, v);
    }
    void bind(int i, long long v) {
        if (stmt_)
            stmt_->bindInt(i, v);
    }
    void bindNull(int i) {
        if (stmt_)
            stmt_->bindNull(i);
    }
    // The next row; false at the end and on failure (then failed()).
    bool step() {
        if (!stmt_) {
            failed_ = true;
            return false;
        }
        const DbStep s = stmt_->step();
        failed_ = s == DbStep::Error;
        return s == DbStep::Row;
    }
    // Runs to the end; false when it failed.
    bool run() {
        while (step()) {
        }
        return !failed_;
    }
    bool failed() const { return failed_; }
    // Ready to run again, its values unbound (NULL).
    void reset() {
        if (stmt_)
            stmt_->reset();
        failed_ = false;
    }

    int columnCount() const { return stmt_->columnCount(); }
    std::string columnName(int c) const { return stmt_->columnName(c); }
    bool isNull(int c) const { return stmt_->isNull(c); }
    long long integer(int c) const { return stmt_->integer(c); }
    double real(int c) const { return stmt_->real(c); }
    std::string raw(int c) const { return stmt_->raw(c); }
    std::string text(int c) const { return stmt_->text(c); }

private:
    DbConnection& db_;
    std::string sql_;
    std::unique_ptr<DbStatement> stmt_;
    bool failed_ = false;
};

} // namespace zelvan
