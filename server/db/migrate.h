#pragma once
// zelvan-server migrate: a SQLite database copied whole into PostgreSQL.

#include <string>

namespace zelvan {

// Copies every table of the SQLite file `from` into the PostgreSQL database `to` (connected as
// the role that owns, or will own, the schema) in one transaction: the schema is created first
// when the database has none (the servers' role `appRole` then gets its rights), a database
// with rows is refused, the row counts are compared table by table, and the identity counters
// are set above the copied rows. Empty on success, else the French reason; `report` gets one
// line per table.
std::string migrateToPostgres(const std::string& from, const std::string& to,
                              const std::string& appRole, std::string& report);

} // namespace zelvan
