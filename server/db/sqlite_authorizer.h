#pragma once
// A request's policy (statement_policy.h) enforced by SQLite itself while it compiles the
// statement (sqlite3_set_authorizer).

#include "db/statement_policy.h"

#include <string>

struct sqlite3;

namespace zelvan {

// Names the policy SQLite's authorizer judges db's statements by, on this thread, for the life
// of the guard. On a connection given the resident authorizer (below) nothing else changes; on
// another the guard installs the authorizer and removes it again (no authorizer) when destroyed,
// and such a connection must not carry an authorizer of its own. denial() is the French text of
// the first access refused, empty when none was. The policy must outlive the guard.
class AuthorizerGuard {
public:
    AuthorizerGuard(sqlite3* db, const SqlPolicy& policy, AccessMode mode);
    ~AuthorizerGuard();
    AuthorizerGuard(const AuthorizerGuard&) = delete;
    AuthorizerGuard& operator=(const AuthorizerGuard&) = delete;

    const std::string& denial() const { return denial_; }

    // The decision for one authorizer call, as SQLITE_OK or SQLITE_DENY; records the first
    // denial. Public for the C callback.
    int decide(int action, const char* a1, const char* a2, const char* database, const char* inner);
    sqlite3* db() const { return db_; }
    AuthorizerGuard* outer() const { return outer_; }

private:
    sqlite3* db_;
    AuthorizerGuard* outer_;
    bool resident_;
    const SqlPolicy& policy_;
    AccessMode mode_;
    std::string denial_;
};

// Installs on db, for good, the authorizer that judges by the guard of the moment and lets the
// server's own statements through when there is none. Installing an authorizer expires every
// statement the connection has compiled, the kept ones included: a guard installing its own
// each time made SQLite compile them all again. forgetResidentAuthorizer before db closes.
void installResidentAuthorizer(sqlite3* db);
void forgetResidentAuthorizer(sqlite3* db);

} // namespace zelvan
