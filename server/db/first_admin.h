#pragma once
// The first administrator of a new database (create-admin): its dealership, first site and a
// SUPERADMINS account, made in one transaction, or nothing at all.

#include "db/database.h"

#include <optional>
#include <string>

namespace zelvan {

struct FirstAdmin {
    std::string concession, site, login;
};

// The login of an account of the SUPERADMINS group; nullopt when there is none, or when the
// database cannot tell (then `error`).
std::optional<std::string> administratorLogin(DbConnection& db, std::string& error);

// Whether the database has an administrator yet (true too when it cannot tell).
bool administratorExists(ConnectionPool& pool);

// The French refusal of `admin` before its password is asked: a name empty or not plain, an
// administrator already there. Empty when it may be made.
std::string firstAdminRefusal(const std::string& target, const FirstAdmin& admin);

// Makes the dealership (kept when it is there already), the site (kept when it is there for
// that dealership) and the account with `passwordHash`, audited under that account. Empty on
// success, else the French reason, and nothing is written.
std::string createFirstAdmin(const std::string& target, const FirstAdmin& admin,
                             const std::string& passwordHash);

} // namespace zelvan
