#pragma once
// What one request may do to the database, enforced by SQLite itself while it compiles the
// statement (sqlite3_set_authorizer). Everything not allowed here is denied: the list is of
// what the control needs, not of what is known to be dangerous.

#include <set>
#include <string>
#include <string_view>

struct sqlite3;

struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
using NameSet = std::set<std::string, NoCaseLess>;

enum class AccessMode {
    Write,     // AxUpdate, AxInsert: INSERT/UPDATE/DELETE of writable tables, reads of them
    ReadOnly,  // AxQuery: SELECT of readable tables and views
};

struct SqlPolicy {
    // Tables a write request may insert into, update and delete from; a write statement may
    // also read them (the WHERE of an update reads the table it changes).
    NameSet writable;
    // Tables and views a read request may read. A view listed here may read and call whatever
    // its own definition does, so AxQuery can be given views without the tables beneath them.
    // (count(*) over a view is refused: SQLite then reports the base table, not the view.)
    NameSet readable;
    // The server's own triggers: what their bodies read, write and call is allowed in write mode.
    NameSet triggers;
    // Functions a statement may call; defaultFunctions() unless the caller narrows it.
    NameSet functions;
    // Set for the server's own policies, which never change: a statement compiled under one may
    // be kept by its connection and run again under the same name and mode.
    std::string keepAs;
};

// lower, upper, trim, substr, length, coalesce, ifnull, date, strftime, abs, round, like, instr,
// replace, count, max, min, sum, avg and their plain relatives. Not printf/format (a width
// argument can build a gigabyte string), randomblob, zeroblob, nor anything that reads the
// schema or the environment.
NameSet defaultFunctions();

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
    int decide(int action, const char* a1, const char* a2, const char* database,
               const char* inner);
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
