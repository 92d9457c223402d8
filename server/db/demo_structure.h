#pragma once
// The structure description of the demo dealership: the tabs and fields of the four record
// kinds and the columns of the two grids, as rows of tStructure.

#include "db/db_connection.h"
#include <string>

namespace zelvan {

// Fills tStructure; false and `error` on failure.
bool insertDemoStructure(DbConnection& db, std::string& error);

} // namespace zelvan
