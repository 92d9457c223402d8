#pragma once
// What a supervisor or a balancer asks without a session: whether the process answers
// (/health) and whether its database does (/ready). Neither names a login, a token or a
// statement.

#include "db/database.h"

#include <string>

namespace zelvan {

// Why the server cannot serve requests now, in French; empty when a connection was free within
// a second and answered a query.
std::string readinessProblem(ConnectionPool& pool);

} // namespace zelvan
