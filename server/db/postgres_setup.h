#pragma once
// A PostgreSQL database made ready for the servers, by its owner: the schema (the same
// description as SQLite's, its types and names as PostgreSQL spells them), the cost-total
// triggers in PL/pgSQL, the rights of the role the servers connect as, and row-level security
// keeping each transaction to the dealership the server sets (app.concession).

#include "db/db_connection.h"

#include <string>
#include <vector>

namespace zelvan {

// The tables whose rows belong to one dealership, kept apart by row-level security (a
// transaction given a dealership reaches its rows only; the accounts' tables are also reached
// by the server's own transactions given none: sign-in, sessions, purges).
const std::vector<std::string>& dealershipTables();
// Those whose row-level security holds for the schema's owner too: all but the accounts'.
const std::vector<std::string>& forcedSecurityTables();

// Every table of the schema, parents before the rows that refer to them.
const std::vector<std::string>& schemaTables();

// Creates the schema in the empty database of `ownerTarget` (connected as the role that will
// own it), with the demo dealership when `photos` is given (its photos written to that store: a
// folder, or s3://BUCKET/PREFIX with the keys of the environment), and
// gives `appRole` only what the servers need. One transaction: nothing is left half made.
// Empty on success, else the French reason.
std::string initPostgres(const std::string& ownerTarget, const std::string& appRole,
                         const std::string* photos);

// Brings the database of `ownerTarget` (connected as its owner) from its schema's version to
// the program's, in one transaction: the columns and tables added since, the policies, and the
// rights of `appRole` (empty: the role holding the servers' rights) given again whole. Refuses a
// newer database; a current one is left as it is. Empty on success (`report` says what was
// done), else the French reason, and nothing changed.
std::string upgradePostgres(const std::string& ownerTarget, std::string appRole,
                            std::string& report);

// Why the servers may not connect as `appRole` (a superuser, a role passing row-level security,
// the owner); empty when they may.
std::string appRoleRefusal(DbConnection& db, const std::string& appRole);

// How many tables the database's schema holds; -1 and errorMessage() when it cannot tell.
long long schemaTableCount(DbConnection& db);

// The schema's tables and triggers, without rights nor row-level security.
bool createPostgresSchema(DbConnection& db, std::string& error);

// Row-level security, the app role's rights and the identity counters, once the rows are in.
bool securePostgresSchema(DbConnection& db, const std::string& appRole, std::string& error);

// Each identity column's next value above the rows already there (after rows came with their
// own identifiers), and the NewID sequence's from tCompteurs.
bool resetIdentities(DbConnection& db, std::string& error);

} // namespace zelvan
