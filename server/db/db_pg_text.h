#pragma once
// The server's SQL, written once in SQLite's dialect, as PostgreSQL reads it. Only the text of
// our own statements passes here (catalog names, operators, parameter names), never a value:
// - parameters "?", "?N" and ":name" become "$n" (one number per name), in their order;
// - a name with a capital letter is quoted, so that PostgreSQL keeps its spelling as SQLite
//   does ("tVehicles", "idTVO"), keywords (written in capitals) aside;
// - LIKE compares without case, as SQLite's; ASC puts NULL first and DESC last, as SQLite does;
// - in a schema, the declared types become PostgreSQL's (INTEGER PRIMARY KEY an identity, TEXT
//   compared byte by byte as SQLite's).
// Texts in quotes, quoted names and comments are copied as they are.

#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

struct PgText {
    std::string sql;
    // The parameter of each "$n", n from 1: its name with ':' (":v1"), or "" for "?".
    std::vector<std::string> parameters;
};

PgText postgresText(std::string_view sql, bool schema = false);

} // namespace zelvan
