#pragma once
// A consistent copy of the database taken while servers write to it, and that copy put back
// into an empty database: on SQLite through its online backup, on PostgreSQL through pg_dump
// and pg_restore (Debian's postgresql-client), run as children without a shell, a password
// of the address handed over in a private passfile, never on their command line.

#include "db/db_connection.h"

#include <string>
#include <vector>

namespace zelvan {

struct DatabaseCopy {
    std::string file;                // the copy's name in its folder
    std::vector<std::string> photos; // the photo names (NomImage) the copy links
};

// Copies `target` into the folder `dir`: on SQLite the file as one snapshot ("zelvan.db"); on
// PostgreSQL a dump in pg_dump's custom format ("zelvan.dump") through a role that passes
// row-level security, with the photo names read in the dump's own snapshot. Empty on
// success, else the French reason.
std::string copyDatabase(const std::string& target, const std::string& dir, DatabaseCopy& copy);

// Puts the copy `file` of the folder `dir` back into `target`, which must be empty: on SQLite
// a file that does not exist yet or holds only what a new one gets; on PostgreSQL a database
// without tables, restored in one transaction by the role that is to own it. Empty on
// success, else the French reason, and nothing written.
std::string restoreDatabase(const std::string& dir, const std::string& file,
                            const std::string& target);

// What of the database a copy or a migration would lose: "table X, N lignes" or the like, for
// the first table that holds more than a new database's rows (the standard description as it
// was written, the counter at its start, the schema's versions); empty when none does.
std::string rowsOfItsOwn(DbConnection& db, bool postgres);

// Gives the backup role `role` (made by a superuser: LOGIN BYPASSRLS, read only) the reading
// of every table and sequence of the database of `ownerTarget`. Empty on success, else the
// French reason (with the statements a superuser runs to make the role when it lacks).
std::string grantBackupRole(const std::string& ownerTarget, const std::string& role);

} // namespace zelvan
