#pragma once
// What DbConnection::run checks and reads the same way on every engine.

#include "db/statement_run.h"

#include <string>
#include <string_view>

namespace zelvan {

class DbConnection;
class DbStatement;

struct RowsRead {
    bool ok = false;
    std::vector<ResultRow> rows;
    bool more = false; // the statement had rows beyond maxRows (not read)
    std::string error; // French, when !ok
};

RunOutcome failedRun(std::string error);

// The statement's kind by its first word: empty when it may run, else the refusal; `select`
// tells a SELECT.
std::string kindRefusal(std::string_view sql, AccessMode mode, bool& select);

// Binds every parameter of the statement by its name from `bindings`: empty when each had a
// name and a value, else the refusal.
std::string bindRefusal(DbStatement& statement, const std::vector<NamedValue>& bindings);

// Rows of a statement of the layer, at most maxRows, texts as SQLite writes them.
RowsRead readStatementRows(DbConnection& db, DbStatement& statement, std::size_t maxRows);

} // namespace zelvan
