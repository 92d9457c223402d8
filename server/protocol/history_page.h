#pragma once
// The change history of one record, as a plain French HTML page: GET history?idVO=N (the
// vehicle, its cost lines and its photo links) or history?idClient=N. Newest first; each entry
// says when (local time), who (login and name), what was done to which row, and each changed
// column's old and new value. SUPERADMINS, and GERANTS for a vehicle; a record of another
// dealership answers as one that does not exist, and only writes by users of the session's
// dealership are shown.

#include "protocol/endpoints.h"

#include "db/db_connection.h"

namespace zelvan {

HttpAnswer historyPage(DbConnection& db, const DecodedTarget& target, const SessionUser& user);

} // namespace zelvan
