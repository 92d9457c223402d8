#include "db/database_copy.h"

#include "db/child_process.h"
#include "db/database.h"
#include "db/postgres_setup.h"
#include "db/sql_name.h"
#include "db/structure_file.h"
#include "db/structure_store.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace zelvan {
namespace {

constexpr char kSqliteCopy[] = "zelvan.db";
constexpr char kPostgresCopy[] = "zelvan.dump";
// Every name a photo link gives, the vehicle's default photo among them.
constexpr char kLinkedPhotos[] =
    "SELECT NomImage FROM \"tVO - Liens Images\" UNION SELECT NomImage FROM tVehicles"
    " WHERE NomImage IS NOT NULL AND NomImage <> ''";

long long rowCount(DbConnection& db, const std::string& table) {
    Statement count(db, "SELECT count(*) FROM " + quoteSqlName(table));
    return count.step() ? count.integer(0) : -1;
}

// The standard description's parts, one a table, each as the text it writes; the lists by
// type, as the database reads them back (the file may interleave types).
std::map<std::string, std::string> descriptionParts(StructureDescription d) {
    std::stable_sort(d.lists.begin(), d.lists.end(),
                     [](const ListEntry& a, const ListEntry& b) { return a.type < b.type; });
    const auto text = [](const auto& part, auto member) {
        StructureDescription only;
        only.*member = part;
        return writeStructureFile(only);
    };
    return {{"tGroups", text(d.groups, &StructureDescription::groups)},
            {"tStructure", text(d.entries, &StructureDescription::entries)},
            {"ListRubrics", text(d.lists, &StructureDescription::lists)},
            {"ListOptions", text(d.options, &StructureDescription::options)},
            {"ListModels", text(d.models, &StructureDescription::models)}};
}

bool readLinkedPhotos(DbConnection& db, std::vector<std::string>& names, std::string& error) {
    Statement st(db, kLinkedPhotos);
    while (st.step())
        names.push_back(st.raw(0));
    if (st.failed()) {
        error = "Liens des photos illisibles : " + db.errorMessage();
        return false;
    }
    return true;
}

// ---- SQLite

// The whole of `from` into `to` in one step: one read transaction of the source, so the copy
// is one moment of it while its writers go on (WAL).
std::string sqliteBackup(const std::string& from, const std::string& to, bool createTarget) {
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    std::string why;
    if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        why = "Base SQLite illisible : " + from + " (" + sqlite3_errmsg(source) + ")";
    } else if (sqlite3_open_v2(to.c_str(), &target,
                               SQLITE_OPEN_READWRITE | (createTarget ? SQLITE_OPEN_CREATE : 0),
                               nullptr) != SQLITE_OK) {
        why = "Copie impossible à écrire : " + to + " (" + sqlite3_errmsg(target) + ")";
    } else {
        sqlite3_busy_timeout(source, 10000);
        sqlite3_busy_timeout(target, 10000);
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        if (!backup) {
            why = std::string("Copie de la base impossible : ") + sqlite3_errmsg(target);
        } else {
            int rc = SQLITE_OK;
            for (int attempt = 0; attempt < 100; ++attempt) {
                rc = sqlite3_backup_step(backup, -1);
                if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                sqlite3_sleep(100);
            }
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                why = std::string("Copie de la base interrompue : ") + sqlite3_errstr(rc);
        }
    }
    sqlite3_close(source);
    sqlite3_close(target);
    return why;
}

std::string copySqlite(const std::string& target, const std::string& dir, DatabaseCopy& copy) {
    const std::string file = (std::filesystem::path(dir) / kSqliteCopy).string();
    if (!std::filesystem::exists(target))
        return "Base SQLite introuvable : " + target + ".";
    if (std::string why = sqliteBackup(target, file, true); !why.empty())
        return why;
    std::string error;
    auto db = openConnection(file, false, error);
    if (!db)
        return error;
    copy.file = kSqliteCopy;
    return readLinkedPhotos(*db, copy.photos, error) ? std::string() : error;
}

std::string restoreSqlite(const std::string& dir, const std::string& target) {
    if (std::filesystem::exists(target)) {
        std::string error;
        auto db = openConnection(target, false, error);
        if (!db)
            return error;
        if (std::string own = rowsOfItsOwn(*db, false); !own.empty())
            return "Restauration refusée : la base " + target + " n'est pas vide (" + own +
                   ") ; rien n'a été écrit.";
    }
    return sqliteBackup((std::filesystem::path(dir) / kSqliteCopy).string(), target, true);
}

// ---- PostgreSQL

// An address's parts, its password apart: the address goes on the child's command line, the
// password into a passfile only the child reads.
struct Address {
    std::string conninfo; // key='value' ..., without the password
    std::string password;
    bool ok = false;
};

Address splitAddress(const std::string& target) {
    Address a;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(target.c_str(), &error);
    PQfreemem(error);
    if (!options)
        return a;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const std::string key = o->keyword, value = o->val;
        if (key == "password") {
            a.password = value;
            continue;
        }
        std::string quoted;
        for (char c : value) {
            if (c == '\'' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        a.conninfo += (a.conninfo.empty() ? "" : " ") + key + "='" + quoted + "'";
    }
    PQconninfoFree(options);
    a.ok = true;
    return a;
}

// A passfile of the address's password for one child, removed when it goes out of scope.
class PassFile {
public:
    explicit PassFile(const std::string& password) {
        if (password.empty())
            return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvan-pass-XXXXXX";
        const int fd = ::mkstemp(pattern.data()); // 0600
        if (fd < 0)
            return;
        std::string line = "*:*:*:*:";
        for (char c : password) {
            if (c == ':' || c == '\\')
                line += '\\';
            line += c;
        }
        line += "\n";
        const bool written =
            ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        path_ = pattern;
        ok_ = written;
    }
    ~PassFile() {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    PassFile(const PassFile&) = delete;
    PassFile& operator=(const PassFile&) = delete;

    bool ok(const std::string& password) const { return password.empty() || ok_; }
    // The child's environment: the passfile when there is a password.
    std::vector<std::pair<std::string, std::string>> environment() const {
        if (path_.empty())
            return {};
        return {{"PGPASSFILE", path_}};
    }

private:
    std::string path_;
    bool ok_ = false;
};

std::string childFailure(const char* program, const ChildOutcome& o) {
    if (!o.started)
        return std::string(program) + " introuvable ou impossible à lancer (paquet " +
               "postgresql-client) : " + o.error;
    std::string output = o.error;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return std::string(program) + " a échoué (code " + std::to_string(o.status) + ") : " + output;
}

std::string copyPostgres(const std::string& target, const std::string& dir, DatabaseCopy& copy) {
    const Address address = splitAddress(target);
    if (!address.ok)
        return "Adresse de la base illisible (attendu : postgresql://ROLE@HOTE/BASE ou host=..."
               " dbname=...).";
    std::string error;
    // The backup role's sessions are read only: libpq's "read-write" would refuse every node.
    auto db = openConnection(target, false, error, 0, true);
    if (!db)
        return error;
    {
        Statement role(*db, "select rolbypassrls or rolsuper from pg_roles where rolname ="
                            " current_user");
        if (!role.step() || role.raw(0) != "1")
            return "Sauvegarde refusée : le rôle de --backup-db ne passe pas la sécurité par"
                   " ligne, la copie serait incomplète. Il faut le rôle de sauvegarde (LOGIN"
                   " BYPASSRLS, en lecture seule : voir zelvan-server init-db --help).";
    }
    // The photo names are read in the snapshot the dump is taken in: the copy links exactly
    // those.
    if (!db->exec("begin isolation level repeatable read read only", error))
        return "Base indisponible : " + error;
    std::string snapshot;
    {
        Statement st(*db, "select pg_export_snapshot()");
        if (st.step())
            snapshot = st.raw(0);
    }
    std::string ignored;
    if (snapshot.empty() || !readLinkedPhotos(*db, copy.photos, error)) {
        db->exec("rollback", ignored);
        return error.empty() ? "Instantané de la base impossible : " + db->errorMessage() : error;
    }
    const PassFile passFile(address.password);
    if (!passFile.ok(address.password)) {
        db->exec("rollback", ignored);
        return "Fichier de mot de passe temporaire impossible à écrire.";
    }
    const std::string file = (std::filesystem::path(dir) / kPostgresCopy).string();
    const ChildOutcome dump =
        runChild({"pg_dump", "--format=custom", "--no-password", "--snapshot=" + snapshot,
                  "--file=" + file, "--dbname=" + address.conninfo},
                 passFile.environment());
    db->exec("commit", ignored);
    if (!dump.started || dump.status != 0)
        return childFailure("pg_dump", dump);
    copy.file = kPostgresCopy;
    return {};
}

std::string restorePostgres(const std::string& dir, const std::string& target) {
    const Address address = splitAddress(target);
    if (!address.ok)
        return "Adresse de la base illisible (attendu : postgresql://ROLE@HOTE/BASE ou host=..."
               " dbname=...).";
    std::string error;
    {
        auto db = openConnection(target, false, error);
        if (!db)
            return error;
        const long long tables = schemaTableCount(*db);
        if (tables < 0)
            return "Base indisponible : " + db->errorMessage();
        if (tables > 0)
            return "Restauration refusée : la base n'est pas vide (" + std::to_string(tables) +
                   " tables) ; elle se fait dans une base neuve (CREATE DATABASE ... OWNER"
                   " propriétaire), rien n'a été écrit.";
    }
    const PassFile passFile(address.password);
    if (!passFile.ok(address.password))
        return "Fichier de mot de passe temporaire impossible à écrire.";
    // One transaction: a restore that fails leaves the database as empty as it was. The
    // objects belong to the role that restores, the schema's owner.
    const ChildOutcome restore = runChild(
        {"pg_restore", "--no-password", "--single-transaction", "--exit-on-error", "--no-owner",
         "--dbname=" + address.conninfo, (std::filesystem::path(dir) / kPostgresCopy).string()},
        passFile.environment());
    if (!restore.started || restore.status != 0)
        return "Restauration impossible, rien n'a été écrit : " +
               childFailure("pg_restore", restore);
    return {};
}

} // namespace

std::string rowsOfItsOwn(DbConnection& db, bool postgres) {
    std::vector<std::string> tables;
    {
        Statement names(db, postgres ? "select table_name from information_schema.tables where"
                                       " table_schema = current_schema() and table_type ="
                                       " 'BASE TABLE' order by table_name"
                                     : "SELECT name FROM sqlite_master WHERE type = 'table' AND"
                                       " name NOT LIKE 'sqlite%' ORDER BY name");
        while (names.step())
            tables.push_back(names.raw(0));
        if (names.failed())
            return "tables illisibles : " + db.errorMessage();
    }
    std::string error;
    StructureDescription stored;
    if (!readStoredStructure(db, stored, error))
        return "description illisible : " + error;
    std::vector<std::string> ignored;
    const auto standard = descriptionParts(readStructureFile(standardStructureText(), ignored));
    const auto there = descriptionParts(stored);
    for (const std::string& t : tables) {
        if (t == "tSchemaVersion" || t == "tStructureVersion")
            continue;
        const long long rows = rowCount(db, t);
        if (rows < 0)
            return "table " + t + " illisible : " + db.errorMessage();
        if (rows == 0)
            continue;
        if (const auto part = standard.find(t); part != standard.end()) {
            if (there.at(t) != part->second)
                return "table " + t + ", ses lignes ne sont plus celles d'une base neuve";
            if (t == "tStructure") {
                Statement own(db, "SELECT count(*) FROM tStructure WHERE Concession IS NOT NULL");
                if (!own.step() || own.integer(0) != 0)
                    return "table " + t + ", description d'une concession";
            }
            continue;
        }
        if (t == "tCompteurs") {
            Statement counter(db, "SELECT count(*) FROM tCompteurs WHERE Nom = 'NewID' AND"
                                  " Valeur = 0");
            if (rows == 1 && counter.step() && counter.integer(0) == 1)
                continue;
        }
        return "table " + t + ", " + std::to_string(rows) + (rows == 1 ? " ligne" : " lignes");
    }
    return {};
}

std::string copyDatabase(const std::string& target, const std::string& dir, DatabaseCopy& copy) {
    return isPostgresTarget(target) ? copyPostgres(target, dir, copy)
                                    : copySqlite(target, dir, copy);
}

std::string restoreDatabase(const std::string& dir, const std::string& file,
                            const std::string& target) {
    const bool postgres = isPostgresTarget(target);
    if (file != (postgres ? kPostgresCopy : kSqliteCopy))
        return std::string("La sauvegarde est celle d'une base ") +
               (postgres ? "SQLite" : "PostgreSQL") + " : elle ne se restaure pas dans une base " +
               (postgres ? "PostgreSQL" : "SQLite") + " (voir zelvan-server migrate).";
    return postgres ? restorePostgres(dir, target) : restoreSqlite(dir, target);
}

std::string grantBackupRole(const std::string& ownerTarget, const std::string& role) {
    std::string error;
    auto db = openConnection(ownerTarget, false, error);
    if (!db)
        return error;
    const std::string make = " Un superutilisateur le crée : CREATE ROLE " + role +
                             " LOGIN BYPASSRLS; ALTER ROLE " + role +
                             " SET default_transaction_read_only = on;";
    {
        Statement st(*db, "select rolbypassrls, rolsuper, coalesce("
                          "'default_transaction_read_only=on' = any(rolconfig), false),"
                          " rolname = current_user from pg_roles where rolname = ?");
        st.bind(1, role);
        if (!st.step())
            return st.failed() ? "Base indisponible : " + db->errorMessage()
                               : "Rôle de sauvegarde inconnu : " + role + "." + make;
        if (st.raw(1) == "1" || st.raw(3) == "1")
            return "Le rôle de sauvegarde " + role +
                   " ne doit être ni superutilisateur ni le propriétaire du schéma." + make;
        if (st.raw(0) != "1")
            return "Le rôle de sauvegarde " + role + " ne passe pas la sécurité par ligne." + make;
        if (st.raw(2) != "1")
            return "Le rôle de sauvegarde " + role + " n'est pas en lecture seule." + make;
    }
    const std::string r = quoteSqlName(role);
    if (!db->exec("grant usage on schema public to " + r +
                      ";\ngrant select on all tables in schema public to " + r +
                      ";\ngrant select on all sequences in schema public to " + r +
                      ";\nalter default privileges in schema public grant select on tables to " +
                      r +
                      ";\nalter default privileges in schema public grant select on sequences to " +
                      r + ";\n",
                  error))
        return "Droits du rôle de sauvegarde refusés : " + error;
    return {};
}

} // namespace zelvan
