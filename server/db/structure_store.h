#pragma once
// The screen description in the database: the rows of tStructure that hold for every
// dealership (Concession NULL), the groups, and the shared choice lists (ListRubrics,
// ListOptions, ListModels), read out as a StructureDescription, checked against the database,
// and stored in the place of what was there.

#include "db/db_connection.h"
#include "db/structure_file.h"

#include <string>
#include <vector>

namespace zelvan {

// What the database holds; false and `error` when it cannot be read.
bool readStoredStructure(DbConnection& db, StructureDescription& out, std::string& error);

// What the database could not take, in French, one "ligne N : ..." each: a tab of an unknown
// record kind or table, a field whose group is on no tab, a column that is not one of its
// record's tables, a right naming a group that neither the file nor the database has, a field
// outside the control's form, a name given twice. Empty: it can be stored.
std::vector<std::string> checkStructure(DbConnection& db, const StructureDescription& d);

// Replaces the description in the caller's transaction: the shared tStructure rows and the
// three lists are the file's (a list's entries in the file's order), the file's groups that
// the database lacks are added (none is removed: accounts may hang on it). False and `error`.
bool storeStructure(DbConnection& db, const StructureDescription& d, std::string& error);

// The standard description (standardStructureText()) into a database without one, in the
// caller's transaction.
bool storeStandardStructure(DbConnection& db, std::string& error);

// The standard groups the database lacks (one that came with a later release), added in the
// caller's transaction; the upgrade gives them to a database made before them.
bool addStandardGroups(DbConnection& db, std::string& error);

} // namespace zelvan
