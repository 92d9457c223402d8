#pragma once
// The PostgreSQL side of the database layer (libpq).

#include "db/db_connection.h"

namespace zelvan {

// Connects to a URL (postgresql://...) or a libpq conninfo; dates in ISO form, the server's
// statement limit (statementTimeoutMs, 0 for none). Null and `error` when that fails.
std::unique_ptr<DbConnection> openPostgres(const std::string& target, int statementTimeoutMs,
                                           std::string& error);

} // namespace zelvan
