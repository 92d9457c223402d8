#include "db/sqlite_authorizer.h"

#include <sqlite3.h>

#include <mutex>
#include <set>

namespace zelvan {
namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isInternalTable(std::string_view table) {
    constexpr std::string_view prefix = "sqlite_";
    if (table.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(table[i]) != prefix[i])
            return false;
    }
    return true;
}

bool contains(const NameSet& set, const char* name) {
    return name && set.count(name) > 0;
}

std::string quoted(const char* name) {
    return std::string("« ") + (name ? name : "") + " »";
}

// The guards of this thread, innermost first; a connection is used by one thread at a time.
thread_local AuthorizerGuard* tGuard = nullptr;

// The authorizer of every connection, given the connection it is installed on: judged by the
// innermost guard of that connection.
int callback(void* db, int action, const char* a1, const char* a2, const char* database,
             const char* inner) {
    for (AuthorizerGuard* g = tGuard; g; g = g->outer())
        if (g->db() == db)
            return g->decide(action, a1, a2, database, inner);
    return SQLITE_OK;
}

std::mutex gResidentMutex;
std::set<sqlite3*> gResident;

bool isResident(sqlite3* db) {
    std::lock_guard lock(gResidentMutex);
    return gResident.count(db) > 0;
}

} // namespace

AuthorizerGuard::AuthorizerGuard(sqlite3* db, const SqlPolicy& policy, AccessMode mode)
    : db_(db), outer_(tGuard), resident_(isResident(db)), policy_(policy), mode_(mode) {
    tGuard = this;
    if (!resident_)
        sqlite3_set_authorizer(db_, callback, db_);
}

AuthorizerGuard::~AuthorizerGuard() {
    tGuard = outer_;
    if (!resident_)
        sqlite3_set_authorizer(db_, nullptr, nullptr);
}

void installResidentAuthorizer(sqlite3* db) {
    sqlite3_set_authorizer(db, callback, db);
    std::lock_guard lock(gResidentMutex);
    gResident.insert(db);
}

void forgetResidentAuthorizer(sqlite3* db) {
    std::lock_guard lock(gResidentMutex);
    gResident.erase(db);
}

int AuthorizerGuard::decide(int action, const char* a1, const char* a2, const char* database,
                            const char* inner) {
    std::string reason;
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;

    case SQLITE_FUNCTION:
        // Views and triggers are the server's own schema: what they call is theirs to choose.
        if (contains(policy_.functions, a2) ||
            contains(mode_ == AccessMode::ReadOnly ? policy_.readable : policy_.triggers, inner))
            return SQLITE_OK;
        reason = "fonction " + quoted(a2) + " non autorisée";
        break;

    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        bool read = action == SQLITE_READ;
        bool mainDb = database && std::string_view(database) == "main";
        bool allowed = false;
        if (mainDb && a1 && !isInternalTable(a1)) {
            if (mode_ == AccessMode::ReadOnly)
                allowed =
                    read && (contains(policy_.readable, a1) || contains(policy_.readable, inner));
            else
                allowed = contains(policy_.writable, a1) || contains(policy_.triggers, inner);
        }
        if (allowed)
            return SQLITE_OK;
        if (a1 && isInternalTable(a1))
            reason = "la table système " + quoted(a1) + " n'est pas accessible";
        else if (!read && mode_ == AccessMode::ReadOnly)
            reason = "une requête de lecture ne peut pas modifier la table " + quoted(a1);
        else if (read)
            reason = "lecture de la table " + quoted(a1) + " non autorisée";
        else if (action == SQLITE_INSERT)
            reason = "ajout dans la table " + quoted(a1) + " non autorisé";
        else if (action == SQLITE_UPDATE)
            reason = "modification de la table " + quoted(a1) + " non autorisée";
        else
            reason = "suppression dans la table " + quoted(a1) + " non autorisée";
        break;
    }

    case SQLITE_PRAGMA:
        reason = "PRAGMA non autorisé";
        break;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        reason = "ATTACH et DETACH non autorisés";
        break;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        reason = "les transactions sont gérées par le serveur";
        break;
    case SQLITE_RECURSIVE:
        reason = "requête récursive non autorisée";
        break;
    default:
        // Every CREATE, DROP and ALTER, ANALYZE, REINDEX, virtual tables, and codes added later.
        reason = "modification du schéma ou opération non autorisée (code " +
                 std::to_string(action) + ")";
        break;
    }
    if (denial_.empty())
        denial_ = "Accès refusé : " + reason;
    return SQLITE_DENY;
}

} // namespace zelvan
