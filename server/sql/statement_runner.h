#pragma once
// Running one statement of a request under its policy, and reading rows for the XML replies.

#include "sql/authorizer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
namespace zelvan {
class DbConnection;
}

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

struct NamedValue {
    std::string name;  // as written in the statement, ":NewID"
    SqlValue value;
};

struct ResultCell {
    std::string name;  // column name as SQLite gives it (alias, else the column)
    std::string text;  // UTF-8 text of the value; empty for NULL
    bool null = false;
};
using ResultRow = std::vector<ResultCell>;

struct RowsRead {
    bool ok = false;
    std::vector<ResultRow> rows;
    bool more = false;   // the statement had rows beyond maxRows (not read)
    std::string error;   // French, when !ok
};

// Steps a prepared statement for at most maxRows rows. Numbers come back as SQLite writes them
// as text (12, 1.5); blobs as their bytes. The statement is left where reading stopped.
RowsRead readRows(sqlite3_stmt* stmt, std::size_t maxRows);

struct RunOutcome {
    bool ok = false;
    std::string error;           // French, for a LogItem, when !ok
    std::int64_t changes = 0;    // rows inserted, updated or deleted
    std::vector<ResultRow> rows; // SELECT only, at most maxRows
    bool more = false;
};

struct RunLimits {
    std::size_t maxRows = 1000;
    // SQLite virtual-machine instructions (counted in steps of 1000) before the statement is
    // interrupted: a request must not hold the connection with a join that never ends.
    std::uint64_t maxInstructions = 500'000'000;
    // Wall time before the statement is interrupted, whatever its instructions: a join that
    // waits on the disk or shares the machine with others is held to it too.
    std::chrono::milliseconds maxTime{2000};
};

// Compiles sql (sqlite3_prepare_v3) under the policy's authorizer, then binds and steps it.
// Refused, with nothing executed: text after the first statement, a statement that is not
// SELECT, INSERT, UPDATE or DELETE, EXPLAIN, anything the authorizer denies, a statement that
// writes in read-only mode, a positional parameter, and a named parameter that bindings does not
// give. A statement over its instruction budget is interrupted. A failure while stepping (a constraint) is undone by SQLite for that statement; the
// caller's transaction, if any, is left to the caller. The connection must not be used by
// another thread meanwhile; its own authorizer, if any, is removed.
RunOutcome runStatement(sqlite3* db, std::string_view sql, const SqlPolicy& policy,
                        AccessMode mode, const std::vector<NamedValue>& bindings,
                        RunLimits limits = {});

// The same on any backend of the database layer: SQLite's under the authorizer as above; on
// PostgreSQL the engine's rights and row-level security judge the statement, the same text
// checks apply, every parameter must be named and given, and the statement limit is the
// connection's. A write's own rows (RETURNING) come back in rows.
RunOutcome runStatement(zelvan::DbConnection& db, std::string_view sql, const SqlPolicy& policy,
                        AccessMode mode, const std::vector<NamedValue>& bindings,
                        RunLimits limits = {});

// Settings that keep a request's SQL from reaching further than the authorizer says: double
// quotes always name columns (never a text fallback), no extension loading, defensive mode (no
// writes to the schema tables), no attached databases, bounded value and statement sizes.
// Call once after opening the connection. Returns false if SQLite refused a setting.
bool hardenConnection(sqlite3* db);
