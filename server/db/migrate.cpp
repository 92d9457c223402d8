#include "db/migrate.h"

#include "db/database.h"
#include "db/database_copy.h"
#include "db/postgres_setup.h"
#include "db/sql_name.h"

#include <algorithm>
#include <filesystem>

namespace zelvan {
namespace {

long long rowCount(DbConnection& db, const std::string& table) {
    Statement count(db, "SELECT count(*) FROM " + quoteSqlName(table));
    return count.step() ? count.integer(0) : -1;
}

// Copies one table's rows; the number copied, or -1 and `error`.
long long copyTable(DbConnection& from, DbConnection& to, const std::string& table,
                    std::string& error) {
    Statement read(from, "SELECT * FROM " + quoteSqlName(table));
    std::string columns, values;
    for (int c = 0; read && c < read.columnCount(); ++c) {
        columns += (c ? ", " : "") + quoteSqlName(read.columnName(c));
        values += c ? ", ?" : "?";
    }
    if (!read) {
        error = "Table " + table + " illisible dans la base SQLite : " + from.errorMessage();
        return -1;
    }
    Statement write(to, "INSERT INTO " + quoteSqlName(table) + " (" + columns + ") VALUES (" +
                            values + ")");
    long long copied = 0;
    while (read.step()) {
        write.reset();
        for (int c = 0; c < read.columnCount(); ++c) {
            if (read.isNull(c))
                write.bindNull(c + 1);
            else
                write.bind(c + 1, read.raw(c));
        }
        if (!write.run()) {
            error = "Copie de la table " + table + " refusée par PostgreSQL : " + to.errorMessage();
            return -1;
        }
        ++copied;
    }
    if (read.failed()) {
        error = "Table " + table + " illisible dans la base SQLite : " + from.errorMessage();
        return -1;
    }
    return copied;
}

// Row-level security and the cost-total triggers held off for the copy, or back on.
std::string copyMode(bool on) {
    std::string sql;
    for (const std::string& t : forcedSecurityTables())
        sql += "alter table " + quoteSqlName(t) + (on ? " no force" : " force") +
               " row level security;\n";
    sql += std::string("alter table \"tVO - Frevo\" ") + (on ? "disable" : "enable") +
           " trigger user;\n";
    return sql;
}

} // namespace

std::string migrateToPostgres(const std::string& from, const std::string& to,
                              const std::string& appRole, std::string& report) {
    // A PostgreSQL address is not repeated: it may carry a password.
    if (isPostgresTarget(from))
        return "Base SQLite introuvable : --from attend un fichier SQLite, pas une base "
               "PostgreSQL.";
    if (!std::filesystem::is_regular_file(from))
        return "Base SQLite introuvable : " + from + ".";
    if (!isPostgresTarget(to))
        // Not repeated either: a mistyped address may still carry its password.
        return "La cible doit être une base PostgreSQL (postgresql://...).";
    std::string error;
    auto source = openConnection(from, false, error);
    if (!source)
        return error;
    auto target = openConnection(to, false, error);
    if (!target)
        return error;

    std::vector<std::string> tables;
    {
        // The file's own tables, in the schema's order: parents before the rows that refer to them.
        Statement names(*source, "SELECT name FROM sqlite_master WHERE type = 'table'");
        std::vector<std::string> present;
        while (names.step())
            present.push_back(names.raw(0));
        for (const std::string& t : schemaTables())
            if (std::find(present.begin(), present.end(), t) != present.end())
                tables.push_back(t);
    }
    const long long existing = schemaTableCount(*target);
    if (existing < 0)
        return "Base cible indisponible : " + target->errorMessage();
    const bool hasSchema = existing > 0;
    if (!hasSchema && appRole.empty())
        return "La base cible n'a pas de schéma : il faut le rôle des serveurs (--app-role ROLE).";
    if (!target->begin(error))
        return "Base cible indisponible : " + error;
    bool ok =
        (hasSchema || createPostgresSchema(*target, error)) && target->exec(copyMode(true), error);
    if (ok && hasSchema) {
        if (std::string own = rowsOfItsOwn(*target, true); !own.empty()) {
            target->rollback();
            return "Migration refusée : la base cible n'est pas vide (" + own +
                   ") ; rien n'a été écrit.";
        }
        // The source's own description, groups, lists and counter replace init-db's.
        ok = target->exec("DELETE FROM tCompteurs;\nDELETE FROM tStructure;\nDELETE FROM"
                          " tGroups;\nDELETE FROM ListRubrics;\nDELETE FROM ListOptions;\n"
                          "DELETE FROM ListModels;",
                          error);
    }
    for (const std::string& t : tables) {
        if (!ok)
            break;
        const long long copied = copyTable(*source, *target, t, error);
        const long long there = copied < 0 ? -1 : rowCount(*target, t);
        if (copied < 0) {
            ok = false;
        } else if (there != copied || rowCount(*source, t) != copied) {
            error = "Nombre de lignes différent pour la table " + t + " : " +
                    std::to_string(copied) + " dans " + from + ", " + std::to_string(there) +
                    " dans la base cible.";
            ok = false;
        } else {
            report += t + " : " + std::to_string(copied) + " lignes\n";
        }
    }
    ok = ok && resetIdentities(*target, error) && target->exec(copyMode(false), error) &&
         (hasSchema || securePostgresSchema(*target, appRole, error)) && target->commit(error);
    if (!ok) {
        target->rollback();
        return "Migration annulée, rien n'a été écrit : " + error;
    }
    return {};
}

} // namespace zelvan
