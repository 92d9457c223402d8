#pragma once
// The SQLite side of the database layer.

#include "db/db_connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zelvan {

// Opens FILE read-write (creating it when `create`), in WAL mode with a busy wait and the
// settings that keep client SQL from reaching further than the authorizer says. Null and
// `error` when that fails.
std::unique_ptr<DbConnection> openSqlite(const std::string& file, bool create, std::string& error);

// The SQLite handle beneath a connection, for what only SQLite has (the authorizer, the
// progress handler); null for another backend.
sqlite3* sqliteHandle(DbConnection& connection);

// A statement compiled on a connection's handle, owned (finalised) by the layer from now on.
std::unique_ptr<DbStatement> adoptSqliteStatement(sqlite3_stmt* statement);
// The SQLite statement beneath one adopted or prepared by the layer; null for another backend.
sqlite3_stmt* sqliteStatement(DbStatement& statement);

} // namespace zelvan
