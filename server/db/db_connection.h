#pragma once
// The server's own database layer: one connection and its prepared statements, the same calls
// on SQLite and on PostgreSQL. Parameters are written "?", "?N" or ":name" in the SQL text;
// the PostgreSQL side renumbers them "$n", so values are always bound, never written into the
// text. A connection and its statements are used by one thread at a time. Each engine carries
// its own dialect and the ways it differs (new identifiers, the write turn, the catalogue):
// callers never ask which engine it is.

#include "db/sql_dialect.h"
#include "db/statement_run.h"
#include "db/write_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvan {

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

    // How the server's own SQL writes what the engines write differently.
    virtual const SqlDialect& dialect() const = 0;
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

    // Runs one statement of a request under its policy and binds its named parameters from
    // `bindings`. Refused, with nothing executed: text after the first statement, a statement
    // that is not SELECT, INSERT, UPDATE or DELETE, a statement that writes in read-only mode,
    // a parameter without a name, and a named one that bindings does not give. On SQLite the
    // policy's authorizer judges it (EXPLAIN and whatever the policy denies are refused too),
    // and a statement over its instruction budget or time is interrupted; on PostgreSQL the
    // engine's rights and row-level security judge it, and the statement limit is the
    // connection's. A failure while stepping (a constraint) undoes that statement; the caller's
    // transaction, if any, is left to the caller. A write's own rows (RETURNING) come back in
    // rows. Statements of a policy with keepAs are kept by the connection, at most 256.
    RunOutcome run(std::string_view sql, const SqlPolicy& policy, AccessMode mode,
                   const std::vector<NamedValue>& bindings, RunLimits limits = {});

    // The columns of the table or view as the database declares them, in their order; empty
    // when it has none of that name.
    virtual std::vector<std::string> tableColumns(const std::string& name) = 0;

    // The next of the server's identifiers (":NewID"), never given twice by the database;
    // nullopt when it has no counter to give one.
    virtual std::optional<std::int64_t> newId() = 0;
    // What an INSERT's text ends with so that its new key (the table's first column,
    // keyColumn) can be read back, and that key out of the outcome of the insert run so.
    virtual std::string insertKeyClause(const std::string& keyColumn) const = 0;
    virtual std::int64_t insertedKey(const RunOutcome& insert) const = 0;

    // The version of the structure description (tStructure), moved by every change of it, read
    // in the caller's transaction; nullopt where the database keeps none (then the description
    // is read again each time).
    virtual std::optional<std::int64_t> structureVersion() = 0;

    // A write transaction. On SQLite it waits for this process's turn of the file (WriteQueue,
    // "trop d'écritures en attente" after 4 s), then takes the write lock at once (BEGIN
    // IMMEDIATE); commit() and rollback() give the turn back. On PostgreSQL the writes about
    // one record take turns across every server, and a write whose record is not known waits
    // for all of the dealership's (see WriteSubject). `checks`, when given, reads what the
    // write is checked by, where it costs the other writers least: before the turn where the
    // turn is the whole file's, inside the transaction where a read outside one would be a
    // transaction of its own.
    virtual bool begin(const WriteSubject& subject, std::string& error,
                       const std::function<void()>& checks) = 0;
    bool begin(const WriteSubject& subject, std::string& error) {
        return begin(subject, error, {});
    }
    bool begin(std::string& error) { return begin(WriteSubject{}, error, {}); }
    // A transaction that may only read: on PostgreSQL a READ ONLY one; on SQLite nothing is
    // opened, each statement reading by itself, and run() in read mode refuses one that writes.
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
    // The connection broke while leased (its database went away, or no longer takes writes,
    // as a primary does after a failover): what ran on it since revive() is unknown, a commit
    // included. Never on SQLite.
    virtual bool lost() const { return false; }
    virtual void endScope() = 0;

    // A turn among this process's writers of the database for a write outside a transaction:
    // on SQLite the file's (WriteQueue), false when it did not come within 4 s; where writers
    // of other records do not wait for one another (PostgreSQL), given and holding nothing.
    virtual WriteTurn writeTurn() = 0;

    // A prepared statement of this connection kept for its life: the server's own queries are
    // few and fixed, and preparing them again on every request cost more than running them.
    std::unique_ptr<DbStatement> take(const std::string& sql);
    void giveBack(const std::string& sql, std::unique_ptr<DbStatement> statement);
    // The statement kept under `key`, taken out of the cache; null when none is.
    std::unique_ptr<DbStatement> takeKept(const std::string& key);
    std::size_t keptCount() const { return idle_.size(); }
    // Drops the kept statements (before the connection closes, or after a schema change).
    void clearCache() { idle_.clear(); }

protected:
    // run()'s two steps on the engine: the statement compiled with every check made before it
    // runs (null and the refusal in `failure` when refused), then bound and stepped under the
    // same policy.
    virtual std::unique_ptr<DbStatement> prepareChecked(std::string_view sql,
                                                        const SqlPolicy& policy, AccessMode mode,
                                                        RunOutcome& failure) = 0;
    virtual RunOutcome runChecked(DbStatement& statement, bool select, const SqlPolicy& policy,
                                  AccessMode mode, const std::vector<NamedValue>& bindings,
                                  RunLimits limits) = 0;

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
// when that fails. `readsOnly`: see openPostgres.
std::unique_ptr<DbConnection> openConnection(const std::string& target, bool create,
                                             std::string& error, int statementTimeoutMs = 0,
                                             bool readsOnly = false);

// A DECIMAL as replies write it: "0.00".
std::string twoDecimals(double value);

// ISO 'yyyy-mm-dd[...]' to 'dd/mm/yyyy[...]'; other text unchanged.
std::string isoToFrenchDate(const std::string& iso);

} // namespace zelvan
