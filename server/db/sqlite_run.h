#pragma once
// SQLite's side of DbConnection::run, on a bare handle too: the statement compiled under the
// policy's authorizer, stepped under an instruction and time budget.

#include "db/statement_checks.h"

#include <memory>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvan {

// Steps a prepared statement for at most maxRows rows. Numbers come back as SQLite writes them
// as text (12, 1.5); blobs as their bytes. The statement is left where reading stopped.
RowsRead readRows(sqlite3_stmt* stmt, std::size_t maxRows);

// DbConnection::run on a handle: compiled (sqlite3_prepare_v3) under the policy's authorizer,
// then bound and stepped, with the same refusals. The connection must not be used by another
// thread meanwhile; its own authorizer, if any, is removed.
RunOutcome runSqliteStatement(sqlite3* db, std::string_view sql, const SqlPolicy& policy,
                              AccessMode mode, const std::vector<NamedValue>& bindings,
                              RunLimits limits = {});

// Compiles sql under the policy's authorizer with every check of runSqliteStatement but the
// kind's; null and the refusal in `failure` when refused. The caller finalises the statement.
sqlite3_stmt* prepareSqliteChecked(sqlite3* db, std::string_view sql, const SqlPolicy& policy,
                                   AccessMode mode, RunOutcome& failure);
// Binds and steps a statement prepareSqliteChecked gave, under the same policy.
RunOutcome runSqliteChecked(sqlite3* db, sqlite3_stmt* prepared, bool select,
                            const SqlPolicy& policy, AccessMode mode,
                            const std::vector<NamedValue>& bindings, RunLimits limits);

// Settings that keep a request's SQL from reaching further than the authorizer says: double
// quotes always name columns (never a text fallback), no extension loading, defensive mode (no
// writes to the schema tables), no attached databases, bounded value and statement sizes.
// Call once after opening the connection. Returns false if SQLite refused a setting.
bool hardenConnection(sqlite3* db);

// The columns of the table or view as SQLite declares them; empty when it has none.
std::vector<std::string> sqliteTableColumns(sqlite3* db, const std::string& name);

} // namespace zelvan
