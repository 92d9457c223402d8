#pragma once
// The server's own database layer: one connection and its prepared statements, the same calls
// on SQLite and on PostgreSQL. Parameters are written "?", "?N" or ":name" in the SQL text;
// the PostgreSQL side renumbers them "$n", so values are always bound, never written into the
// text. A connection and its statements are used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelvan {

enum class DbBackend { Sqlite, Postgres };
enum class DbStep { Row, Done, Error };

// The record a write is about, known from the statement before its transaction starts: a
// vehicle (its cost lines and photo links with it) or a customer. Its checks read only that
// record's rows, so writes about other records need not wait for it. An empty family: not
// known (a new record, a condition off the key), the whole dealership's turn.
struct WriteSubject {
    std::string family; // "vehicle", "customer"; empty: the dealership
    std::int64_t id = 0;
};

class DbStatement {
public:
    virtual ~DbStatement() = default;

    // Parameters are numbered from 1; a named one's name keeps its ':' (":v1"), a "?" has none.
    virtual int parameterCount() const = 0;
    virtual std::string parameterName(int index) const = 0;
    virtual void bindNull(int index) = 0;
    virtual void bindInt(int index, std::int64_t value) = 0;
    virtual void bindDouble(int index, double value) = 0;
    virtual void bindText(int index, std::string_view value) = 0;

    // The next row; Error with the connection's errorMessage() when the statement failed.
    virtual DbStep step() = 0;
    // Ready to run again, its values unbound.
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual std::string columnName(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    // The value as SQLite writes it as text: 12, 1.5, dates 'yyyy-mm-dd'; NULL is empty.
    virtual std::string raw(int column) const = 0;
    // The value as replies write it, from the column's declared type: DATE "dd/mm/yyyy",
    // DECIMAL "0.00", BOOLEAN "True"/"False"; NULL is the empty text.
    virtual std::string text(int column) const = 0;
};

class DbConnection {
public:
    virtual ~DbConnection();

    virtual DbBackend backend() const = 0;
    // Null and errorMessage() when the text does not compile.
    virtual std::unique_ptr<DbStatement> prepare(const std::string& sql) = 0;
    // Runs a script of statements without parameters; false and `error` on the first failure.
    virtual bool exec(const std::string& script, std::string& error) = 0;
    virtual std::string errorMessage() const = 0;
    // The SQLSTATE of the last failure on PostgreSQL ("57014": statement timeout); else empty.
    virtual std::string errorCode() const { return {}; }
    // Rows changed by the last statement that wrote.
    virtual std::int64_t changes() const = 0;
    // The key of the last row inserted where the table gives it (SQLite's rowid); else 0.
    virtual std::int64_t lastInsertId() const = 0;

    // A write transaction: on SQLite it takes the write lock at once (BEGIN IMMEDIATE). On
    // PostgreSQL the writes about one record take turns across every server, and a write whose
    // record is not known waits for all of the dealership's (see WriteSubject).
    virtual bool begin(const WriteSubject& subject, std::string& error) = 0;
    bool begin(std::string& error) { return begin(WriteSubject{}, error); }
    // A transaction that may only read.
    virtual bool beginRead(std::string& error) = 0;
    virtual bool commit(std::string& error) = 0;
    virtual void rollback() = 0;

    // The dealership whose rows the following statements may see, until endScope(): where the
    // engine keeps rows apart itself (PostgreSQL's row-level security), every transaction gets
    // it. Empty: no dealership, no rows of any.
    virtual void beginScope(const std::string& concession) = 0;
    // Before a request takes the connection: one whose database went away (a restart, a
    // network cut) is opened again, its prepared statements with it.
    virtual void revive() {}
    virtual void endScope() = 0;

    // A prepared statement of this connection kept for its life: the server's own queries are
    // few and fixed, and preparing them again on every request cost more than running them.
    std::unique_ptr<DbStatement> take(const std::string& sql);
    void giveBack(const std::string& sql, std::unique_ptr<DbStatement> statement);
    // The statement kept under `key`, taken out of the cache; null when none is.
    std::unique_ptr<DbStatement> takeKept(const std::string& key);
    std::size_t keptCount() const { return idle_.size(); }
    // Drops the kept statements (before the connection closes, or after a schema change).
    void clearCache() { idle_.clear(); }

private:
    std::unordered_multimap<std::string, std::unique_ptr<DbStatement>> idle_;
};

// "postgresql://..." or "postgres://..." or a libpq conninfo ("host=... dbname=...", from its
// first keyword); anything else names a SQLite file.
bool isPostgresTarget(std::string_view target);
// A command-line word, for a message: a PostgreSQL address is not repeated, since it may carry
// a password.
std::string argumentForMessage(const std::string& argument);

// Opens a database: a PostgreSQL URL or conninfo, else a SQLite file (created when `create`).
// statementTimeoutMs bounds every statement on PostgreSQL (0: none). Null and `error` (French)
// when that fails.
std::unique_ptr<DbConnection> openConnection(const std::string& target, bool create,
                                             std::string& error, int statementTimeoutMs = 0);

// A DECIMAL as replies write it: "0.00".
std::string twoDecimals(double value);

// ISO 'yyyy-mm-dd[...]' to 'dd/mm/yyyy[...]'; other text unchanged.
std::string isoToFrenchDate(const std::string& iso);

} // namespace zelvan
