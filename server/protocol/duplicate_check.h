#pragma once
// A vehicle saved by the control with a VIN or registration that another vehicle in stock
// already has, in any dealership of the group (db/stock_duplicates.h): the write is refused
// when the user's dealership refuses duplicates, else it stands and its answer says so.

#include "session/session_store.h"
#include "sql/statement_builder.h"

#include "db/db_connection.h"

#include <string>

namespace zelvan {

struct DuplicateFinding {
    std::string refusal; // French; the write is to be undone
    std::string warning; // French; the write stands
};

// Checks the VIN and registration that `write` (an insert or update of tVehicles, already run
// in the caller's transaction) gives vehicle `idVO`; nothing for any other write, nor for a
// write that gives neither.
DuplicateFinding checkDuplicates(DbConnection& db, const SessionUser& user,
                                 const ResolvedWrite& write, long long idVO);

} // namespace zelvan
