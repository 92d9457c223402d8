#pragma once
// The PostgreSQL side of the database layer (libpq).

#include "db/db_connection.h"

namespace zelvan {

// Connects to a URL (postgresql://...) or a libpq conninfo; dates in ISO form, the server's
// statement limit (statementTimeoutMs, 0 for none). Null and `error` when that fails. A
// connection that only reads (`readsOnly`: the backup role, read only by its settings) may be
// to any node; any other, to the one that takes writes.
std::unique_ptr<DbConnection> openPostgres(const std::string& target, int statementTimeoutMs,
                                           std::string& error, bool readsOnly = false);

} // namespace zelvan
