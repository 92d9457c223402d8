#include "db/postgres_setup.h"

#include "db/database.h"
#include "db/db_pg_text.h"
#include "db/demo_data.h"
#include "db/sql_name.h"
#include "db/stock_duplicates.h"
#include "db/structure_store.h"

#include <filesystem>

namespace zelvan {
namespace {

// What SQLite's schema gets from upgradeSchema, and the cost totals, written for PostgreSQL.
// Lower case but for quoted names: this text is read as it is.
constexpr char kPostgresPieces[] = R"sql(
create table "tRequestKeys" ("RequestKey" text collate "C" primary key,
  "idUser" bigint not null, "At" bigint not null, "Reply" text not null, "Digest" text);
create index "tRequestKeys_At" on "tRequestKeys"("At");

-- New identifiers (:NewID) come from this sequence, the truth on PostgreSQL: tCompteurs stays
-- as in the SQLite schema and gives the sequence its start (init-db, migrate), nothing more.
create sequence "NewID" as bigint;

-- PL/pgSQL keeps the update's plan for the connection; a SQL function plans it on every call.
create function "tVO - Frevo totals of"(vehicle bigint) returns void language plpgsql as $$
begin
  update "tVehicles" v set
    "FrevoPrevision" = nullif(t.p, 0), "FrevoFixe" = nullif(t.f, 0),
    "FrevoInterne" = nullif(t.i, 0), "FrevoExterne" = nullif(t.e, 0), "Frevo" = nullif(t.s, 0)
  from (select
      round(sum(case when upper(coalesce("TypeFrevo", '')) in ('FIXE', 'INTERNE', 'EXTERNE')
                then 0 else coalesce("MontantHT", 0) end), 2) as p,
      round(sum(case when upper("TypeFrevo") = 'FIXE' then coalesce("MontantHT", 0) else 0 end), 2) as f,
      round(sum(case when upper("TypeFrevo") = 'INTERNE' then coalesce("MontantHT", 0) else 0 end), 2) as i,
      round(sum(case when upper("TypeFrevo") = 'EXTERNE' then coalesce("MontantHT", 0) else 0 end), 2) as e,
      round(sum(coalesce("MontantHT", 0)), 2) as s
    from "tVO - Frevo" where "idVO" = vehicle) t
  where v."idVO" = vehicle;
end
$$;
create function "tVO - Frevo totals"() returns trigger language plpgsql as $$
begin
  if tg_op in ('UPDATE', 'DELETE') then perform "tVO - Frevo totals of"(old."idVO"); end if;
  if tg_op = 'INSERT' then
    perform "tVO - Frevo totals of"(new."idVO");
  elsif tg_op = 'UPDATE' then
    if new."idVO" <> old."idVO" then perform "tVO - Frevo totals of"(new."idVO"); end if;
  end if;
  return null;
end
$$;
-- The structure's version, moved by every change of tStructure whoever makes it: the servers
-- keep the rights they read from the structure while it stays the same.
create table "tStructureVersion" ("Version" bigint not null);
insert into "tStructureVersion" values (0);
create function "tStructure changed"() returns trigger language plpgsql as $$
begin
  update "tStructureVersion" set "Version" = "Version" + 1;
  return null;
end
$$;
create trigger "tStructure changed" after insert or update or delete or truncate on "tStructure"
  for each statement execute function "tStructure changed"();
create trigger "tVO - Frevo totals after insert" after insert on "tVO - Frevo"
  for each row execute function "tVO - Frevo totals"();
create trigger "tVO - Frevo totals after update" after update on "tVO - Frevo"
  for each row execute function "tVO - Frevo totals"();
create trigger "tVO - Frevo totals after delete" after delete on "tVO - Frevo"
  for each row execute function "tVO - Frevo totals"();
)sql";

// The dealership a transaction was given; none (NULL) when it was not set.
constexpr char kScope[] = "nullif(current_setting('app.concession', true), '')";
// True in a transaction the server opened for no dealership (sign-in, sessions, purges): set
// with every scope, empty one included, so that a missing scope is never taken for one.
constexpr char kUnscoped[] = "coalesce(current_setting('app.scoped', true), '') <> 'on'";

struct Policy {
    const char* table;
    std::string rows; // the condition a row of the dealership meets
    // Whether the owner is held to it too. The accounts are not: the owner's commands
    // (create-admin, --set-password) find a login whatever its dealership.
    bool forced = true;
};

// The dealership of the record a row of `table` hangs on by `key`; NULL when there is none.
std::string ownerOf(const char* records, const char* key, const char* table) {
    return "(select r.\"Concession\" from " + quoteSqlName(records) + " r where r." +
           quoteSqlName(key) + " = " + quoteSqlName(table) + "." + quoteSqlName(key) + ") ";
}

std::vector<Policy> policies() {
    const std::string own = std::string("= ") + kScope;
    // The sign-in finds an account by its login before any dealership is known, and sessions
    // and request keys are looked up and purged the same way: those transactions reach every
    // account's rows; one given a dealership reaches its own only.
    const std::string unscoped = std::string(kUnscoped) + " or ";
    return {
        {"tVehicles", "\"Concession\" " + own},
        {"tClients", "\"Concession\" " + own},
        {"tSites", "\"Concession\" " + own},
        {"ListVersions", "\"VConcession\" " + own},
        {"tStructure", "\"Concession\" is null or \"Concession\" " + own},
        // Rows hanging on a record are the dealership's when their record is. Asked of the
        // record's own row by its key: an IN list or EXISTS is planned as a hashed scan of every
        // record of the dealership, once per statement, which a group's stock makes slow.
        {"tVO - Frevo", ownerOf("tVehicles", "idVO", "tVO - Frevo") + own},
        {"tVO - Liens Images", ownerOf("tVehicles", "idVO", "tVO - Liens Images") + own},
        {"tActions", ownerOf("tClients", "idClient", "tActions") + own},
        {"tAudit", ownerOf("tUsers", "idUser", "tAudit") + own},
        {"tUsers", unscoped + "\"Concession\" " + own, false},
        {"tUserGroups", unscoped + ownerOf("tUsers", "idUser", "tUserGroups") + own, false},
        {"tSessions", unscoped + ownerOf("tUsers", "idUser", "tSessions") + own, false},
        {"tRequestKeys", unscoped + ownerOf("tUsers", "idUser", "tRequestKeys") + own, false},
    };
}

// What the servers' role may do, table by table: no table it may empty or change the shape
// of, no account it may move to another dealership.
struct Grant {
    const char* table;
    const char* rights;
};
constexpr Grant kGrants[] = {
    {"tVehicles", "select, insert, update, delete"},
    {"tVO - Frevo", "select, insert, update, delete"},
    {"tVO - Liens Images", "select, insert, update, delete"},
    {"tClients", "select, insert, update, delete"},
    {"ListRubrics", "select, insert, update, delete"},
    {"ListModels", "select, insert, update, delete"},
    {"ListVersions", "select, insert, update, delete"},
    {"tSessions", "select, insert, update, delete"},
    {"tRequestKeys", "select, insert, delete"},
    {"tAudit", "select, insert"},
    {"tCompteurs", "select"},
    {"tActions", "select"},
    // The administration pages edit the dealership's details and its public stock's settings,
    // never its code, and make, edit and remove its sites (row-level security keeps them to its
    // own), never a site's code.
    {"tConcessions", "select, update (\"RaisonSociale\", \"Adresse\", \"CP\", \"Ville\","
                     " \"Telephone\", \"Siret\", \"LimiteDateDeb\", \"Doublons\", \"PublierVIN\","
                     " \"FeedTokenHash\")"},
    {"tSites", "select, insert, update (\"Adresse\", \"Ville\", \"MontantFraisDossier\"), delete"},
    // The administration pages make accounts and change their names, sites, passwords and
    // groups; never an account's login or dealership, nor a group. The record replies keep the
    // account's last opened record.
    {"tUsers", "select, insert, update (\"Nom\", \"Prenom\", \"Site\", \"PasswordHash\","
               " \"LastKind\", \"LastRecord\")"},
    {"tGroups", "select"},
    {"tUserGroups", "select, insert, delete"},
    {"tStructure", "select"},
    {"tStructureVersion", "select"},
    {"tSchemaVersion", "select"},
    {"ListOptions", "select"},
    {"TVO", "select"},
    {"TVN", "select"},
    {"TVD", "select"},
    {"TCL", "select"},
};

// Every dealership reads the others' names (the dealerships' page) but changes only its own.
// Not forced: the owner (create-admin, the migration) makes dealerships. Dropped first, so that
// an upgrade may give it again.
std::string concessionPolicySql() {
    return "set local client_min_messages = warning;\n"
           "alter table \"tConcessions\" enable row level security;\n"
           "drop policy if exists \"tConcessions read by all\" on \"tConcessions\";\n"
           "drop policy if exists \"tConcessions changed by its own\" on \"tConcessions\";\n"
           "create policy \"tConcessions read by all\" on \"tConcessions\" for select"
           " using (true);\n"
           "create policy \"tConcessions changed by its own\" on \"tConcessions\" for update"
           " using (\"Concession\" = " +
           std::string(kScope) + ") with check (\"Concession\" = " + kScope + ");\n";
}

// The duplicate check across the dealerships (db/stock_duplicates.h): a function of the owner,
// run with the owner's rights, that gives of the vehicles in stock with a key only their stock
// number, dealership and site. Row-level security holds the owner too: one policy lets the owner
// read the vehicles while zelvan.duplicate_check is on, which only this function sets, for its
// own query. The servers' role may run it and nothing more; nobody else may. Made again whole
// by every upgrade.
std::string duplicateCheckSql(const std::string& appRole) {
    const char* const function = "\"tVehicles in stock with key\"";
    // One query a key, each on its key's index.
    const auto query = [](const char* column, const char* key) {
        return postgresText(std::string("SELECT NVO, Concession, Site FROM tVehicles WHERE ") +
                            vehicleKeySql(column) + " = " + key + " AND idVO <> vehicle AND " +
                            kInStockSql + " ORDER BY Concession, NVO LIMIT " +
                            std::to_string(kMaxStockDuplicates))
            .sql;
    };
    const std::string signature = std::string(function) + "(text, text, bigint)";
    return "set local client_min_messages = warning;\n"
           "drop policy if exists \"tVehicles read by the duplicate check\" on \"tVehicles\";\n"
           "create policy \"tVehicles read by the duplicate check\" on \"tVehicles\" for select"
           " to current_user using (current_setting('zelvan.duplicate_check', true) = 'on');\n"
           "create or replace function " +
           std::string(function) +
           "(vin_key text, plate_key text, vehicle bigint)"
           " returns table (stock_number bigint, dealership text, site text)"
           " language plpgsql security definer set search_path = public, pg_temp as $$\n"
           "begin\n"
           "  perform set_config('zelvan.duplicate_check', 'on', true);\n"
           "  if vin_key <> '' then return query " +
           query("NumeroSerie", "vin_key") +
           "; end if;\n"
           "  if plate_key <> '' then return query " +
           query("Immatriculation", "plate_key") +
           "; end if;\n"
           "  perform set_config('zelvan.duplicate_check', 'off', true);\n"
           "end\n$$;\n"
           "revoke all on function " +
           signature + " from public;\ngrant execute on function " + signature + " to " +
           quoteSqlName(appRole) + ";\n";
}

// The servers' rights, whole: whatever the role held before is taken back first, so that the
// role holds exactly the table's rights after an upgrade too.
std::string grantSql(const std::string& appRole) {
    const std::string role = quoteSqlName(appRole);
    std::string sql = "revoke all on all tables in schema public from public;\n"
                      "revoke all on all tables in schema public from " +
                      role +
                      ";\n"
                      "revoke create on schema public from public;\n"
                      "grant usage on schema public to " +
                      role + ";\n";
    for (const Grant& g : kGrants)
        sql += std::string("grant ") + g.rights + " on " + quoteSqlName(g.table) + " to " + role +
               ";\n";
    return sql + "grant usage on all sequences in schema public to " + role +
           ";\n"
           "revoke all on function \"login taken\"(text) from public;\n"
           "grant execute on function \"login taken\"(text) to " +
           role + ";\n";
}

// An upgrade's steps, by the version they start from: what the schema gained since.
struct UpgradeStep {
    long long from;
    const char* sql;
};
constexpr UpgradeStep kUpgradeSteps[] = {
    {1, R"sql(
alter table "tRequestKeys" add column if not exists "Digest" text;
alter table "tUsers" add column if not exists "LastKind" text;
alter table "tUsers" add column if not exists "LastRecord" bigint;
create table "tSchemaVersion" ("Version" bigint not null);
insert into "tSchemaVersion" values (1);
)sql"},
    {2, R"sql(
create index if not exists "tVehicles_Stock" on "tVehicles"("Concession")
  where "DateLivraison" is null and "DateAnnulation" is null;
create index if not exists "tAudit_Row" on "tAudit"("TableName", "RowKey");
alter table "tConcessions" add column if not exists "Doublons" text collate "C";
alter table "tVehicles" add column if not exists "Boite" text;
alter table "tVehicles" add column if not exists "Publie" boolean;
alter table "tConcessions" add column if not exists "PublierVIN" boolean;
alter table "tConcessions" add column if not exists "FeedTokenHash" text;
create index if not exists "tAudit_User" on "tAudit"("idUser", "idAudit");
-- A view's * was expanded when it was made: the vehicles' views are made again to read the new
-- columns.
create or replace view "TVO" with (security_invoker = true) as
  select "idTVO" as "idtVO", * from "tVehicles" where "TypeVO" = 1;
create or replace view "TVN" with (security_invoker = true) as
  select "idTVO" as "idtVO", * from "tVehicles"
  where "TypeVO" = 2 and ("StatutVD" is null or "StatutVD" = '');
create or replace view "TVD" with (security_invoker = true) as
  select "idTVO" as "idtVO", * from "tVehicles"
  where "TypeVO" = 3 or ("TypeVO" = 2 and "StatutVD" is not null and "StatutVD" <> '');
)sql"},
};

} // namespace

const std::vector<std::string>& dealershipTables() {
    // Derived from policies() rather than written out, so a table that gains a policy is also
    // released during a migration. With a separate list, a forgotten name would make the copy into
    // that table fail. The names are built on the first call and kept.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Policy& p : policies())
            out.push_back(p.table);
        return out;
    }();
    return names;
}

const std::vector<std::string>& forcedSecurityTables() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Policy& p : policies())
            if (p.forced)
                out.push_back(p.table);
        return out;
    }();
    return names;
}

const std::vector<std::string>& schemaTables() {
    static const std::vector<std::string> names = {"tConcessions",
                                                   "tSites",
                                                   "tUsers",
                                                   "tGroups",
                                                   "tUserGroups",
                                                   "tStructure",
                                                   "ListRubrics",
                                                   "ListModels",
                                                   "ListVersions",
                                                   "ListOptions",
                                                   "tVehicles",
                                                   "tVO - Frevo",
                                                   "tVO - Liens Images",
                                                   "tClients",
                                                   "tActions",
                                                   "tSessions",
                                                   "tAudit",
                                                   "tCompteurs",
                                                   "tRequestKeys"};
    return names;
}

long long schemaTableCount(DbConnection& db) {
    // information_schema.tables lists views as well as tables, so a schema holding a single view
    // already counts as not empty. A failed query gives -1, which callers must tell apart from 0,
    // the value that lets a schema be created.
    Statement count(db, "select count(*) from information_schema.tables"
                        " where table_schema = current_schema()");
    return count.step() ? count.integer(0) : -1;
}

bool createPostgresSchema(DbConnection& db, std::string& error) {
    if (schemaSql().empty()) {
        error = "Schéma introuvable (server/db/schema.sql).";
        return false;
    }
    std::string views;
    for (const char* view : {"TVO", "TVN", "TVD", "TCL"})
        // The views read with the rights and row-level security of whoever reads them.
        views += "alter view " + quoteSqlName(view) + " set (security_invoker = true);\n";
    views += "create table \"tSchemaVersion\" (\"Version\" bigint not null);\n"
             "insert into \"tSchemaVersion\" values (" +
             std::to_string(kSchemaVersion) + ");\n";
    return db.exec(postgresText(schemaSql(), true).sql, error) && db.exec(kPostgresPieces, error) &&
           db.exec(views, error);
}

bool resetIdentities(DbConnection& db, std::string& error) {
    Statement columns(db, "select table_name, column_name from information_schema.columns"
                          " where table_schema = current_schema() and is_identity = 'YES'");
    std::string sql;
    while (columns.step()) {
        const std::string table = quoteSqlName(columns.raw(0)),
                          column = quoteSqlName(columns.raw(1));
        sql += "select setval(pg_get_serial_sequence('" + table + "', '" + columns.raw(1) +
               "'), coalesce((select max(" + column + ") from " + table + "), 0) + 1, false);\n";
    }
    if (columns.failed()) {
        error = db.errorMessage();
        return false;
    }
    // The next identifier is the one the counter would have given.
    sql += "select setval('\"NewID\"', coalesce((select \"Valeur\" from \"tCompteurs\""
           " where \"Nom\" = 'NewID'), 0) + 1, false);\n";
    return db.exec(sql, error);
}

namespace {

// The row-level security of every table that has it, given again whole: an upgrade replaces
// what an earlier version gave.
std::string policySql() {
    std::string sql = "set local client_min_messages = warning;\n";
    for (const Policy& p : policies()) {
        const std::string t = quoteSqlName(p.table),
                          name = quoteSqlName(std::string(p.table) + " of the dealership");
        sql += "alter table " + t + " enable row level security;\nalter table " + t +
               (p.forced ? " force" : " no force") +
               " row level security;\ndrop policy if exists " + name + " on " + t +
               ";\ncreate policy " + name + " on " + t + " using (" + p.rows + ") with check (" +
               p.rows + ");\n";
    }
    // Owned by the schema's owner, whom the accounts' security does not hold.
    sql += "create or replace function \"login taken\"(login text) returns boolean"
           " language sql stable security definer set search_path from current as"
           " $$ select exists (select 1 from \"tUsers\" where \"Login\" = login) $$;\n";
    return sql + concessionPolicySql();
}

} // namespace

bool securePostgresSchema(DbConnection& db, const std::string& appRole, std::string& error) {
    return resetIdentities(db, error) &&
           db.exec(policySql() + grantSql(appRole) + duplicateCheckSql(appRole), error);
}

// Why the servers may not connect as `appRole`; empty when they may.
std::string appRoleRefusal(DbConnection& db, const std::string& appRole) {
    Statement role(db, "select rolsuper, rolbypassrls,"
                       " rolname = current_user or pg_has_role(rolname, current_user, 'MEMBER')"
                       " from pg_roles where rolname = ?");
    role.bind(1, appRole);
    const bool found = role.step();
    if (role.failed())
        return "Base indisponible : " + db.errorMessage();
    if (!found)
        return "Rôle PostgreSQL inconnu : " + appRole + " (à créer d'abord : CREATE ROLE " +
               appRole + " LOGIN).";
    if (role.raw(0) == "1" || role.raw(1) == "1")
        return "Le rôle " + appRole +
               " passe outre la sécurité par ligne (SUPERUSER ou"
               " BYPASSRLS) : les serveurs ne doivent pas s'y connecter.";
    if (role.raw(2) == "1")
        return "Le rôle " + appRole +
               " est le propriétaire du schéma (ou en a les droits) :"
               " les serveurs doivent se connecter avec un rôle qui ne possède rien.";
    return {};
}

std::string initPostgres(const std::string& ownerTarget, const std::string& appRole,
                         const std::string* photos) {
    if (appRole.empty())
        return "Il faut le rôle des serveurs (--app-role ROLE).";
    std::string error;
    auto db = openConnection(ownerTarget, false, error);
    if (!db)
        return error;
    {
        if (std::string refusal = appRoleRefusal(*db, appRole); !refusal.empty())
            return refusal;
        const long long tables = schemaTableCount(*db);
        if (tables < 0)
            return "Base indisponible : " + db->errorMessage();
        if (tables != 0)
            return "La base n'est pas vide : le schéma n'y est créé qu'une fois.";
    }
    std::unique_ptr<PhotoStorage> store;
    if (photos) {
        store = openPhotoStorage(*photos, ObjectStoreSettings{}.withEnvironment(), error);
        if (!store)
            return error;
    }
    if (!db->begin(error))
        return "Base indisponible : " + error;
    // The rows go in before the policies that would keep the owner from them.
    const bool ok = createPostgresSchema(*db, error) && storeStandardStructure(*db, error) &&
                    (store ? fillDemo(*db, *store, error)
                           : db->exec("INSERT INTO tCompteurs VALUES ('NewID', 0);", error)) &&
                    securePostgresSchema(*db, appRole, error) && db->commit(error);
    if (!ok) {
        db->rollback();
        return "Création du schéma impossible : " + error;
    }
    return {};
}

namespace {

// The role the servers were given their rights as: the one other than the owner holding rights
// on the vehicles; empty when there is not exactly one.
std::string grantedAppRole(DbConnection& db) {
    Statement grantees(db, "select distinct grantee from information_schema.role_table_grants"
                           " where table_schema = current_schema() and table_name = 'tVehicles'"
                           " and grantee not in (current_user, 'PUBLIC')");
    std::vector<std::string> roles;
    while (grantees.step())
        roles.push_back(grantees.raw(0));
    return roles.size() == 1 ? roles.front() : std::string();
}

} // namespace

std::string upgradePostgres(const std::string& ownerTarget, std::string appRole,
                            std::string& report) {
    std::string error;
    auto db = openConnection(ownerTarget, false, error);
    if (!db)
        return error;
    if (!db->begin(error))
        return "Base indisponible : " + error;
    const auto refuse = [&db](const std::string& why) {
        db->rollback();
        return why;
    };
    // Two upgrades at once: the second waits, then finds the first's work done.
    if (!db->exec("select pg_advisory_xact_lock(hashtext('zelvan upgrade-db'));", error))
        return refuse("Base indisponible : " + error);
    const long long version = schemaVersion(*db, error);
    if (version < 0)
        return refuse("Version du schéma illisible : " + error);
    if (version > kSchemaVersion)
        return refuse(newerSchemaRefusal(version) + ".");
    if (version == kSchemaVersion) {
        db->rollback();
        report = "Base déjà à jour (version " + std::to_string(version) + ") : rien à faire.\n";
        return {};
    }
    if (appRole.empty())
        appRole = grantedAppRole(*db);
    if (appRole.empty())
        return refuse("Il faut le rôle des serveurs (--app-role ROLE).");
    if (std::string refusal = appRoleRefusal(*db, appRole); !refusal.empty())
        return refuse(refusal);
    std::string sql;
    for (const UpgradeStep& step : kUpgradeSteps)
        if (step.from >= version)
            sql += step.sql;
    // The indexes, grants and the policies added since are given again whole; a database made
    // empty by an earlier init-db gets the standard screen, groups and lists, as a new one does,
    // and any other the standard groups added since.
    sql += postgresText(stockKeyIndexesSql()).sql + policySql() + grantSql(appRole) +
           duplicateCheckSql(appRole) +
           "update \"tSchemaVersion\" set \"Version\" = " + std::to_string(kSchemaVersion) + ";\n";
    if (!db->exec(sql, error))
        return refuse("Mise à jour impossible, rien n'a été changé : " + error);
    bool bare = false;
    {
        Statement rows(*db, "select (select count(*) from \"tStructure\") +"
                            " (select count(*) from \"tGroups\")");
        bare = rows.step() && rows.integer(0) == 0;
    }
    if (!(bare ? storeStandardStructure(*db, error) : addStandardGroups(*db, error)) ||
        !db->commit(error))
        return refuse("Mise à jour impossible, rien n'a été changé : " + error);
    report = "Base mise à jour : version " + std::to_string(version) + " -> " +
             std::to_string(kSchemaVersion) + " ; les serveurs s'y connectent en tant que " +
             appRole + ".\n";
    return {};
}

} // namespace zelvan
