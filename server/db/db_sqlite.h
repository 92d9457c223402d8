#pragma once
// The SQLite side of the database layer.

#include "db/db_connection.h"

namespace zelvan {

// Opens FILE read-write (creating it when `create`), in WAL mode with a busy wait and the
// settings that keep client SQL from reaching further than the authorizer says. Null and
// `error` when that fails.
std::unique_ptr<DbConnection> openSqlite(const std::string& file, bool create, std::string& error);

} // namespace zelvan
