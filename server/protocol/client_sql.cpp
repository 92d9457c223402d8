#include "protocol/client_sql.h"

#include "db/database.h"
#include "sql/authorizer.h"
#include "sql/jet_translate.h"
#include "sql/statement_runner.h"

namespace zelvan {
namespace {

const SqlPolicy& writePolicy() {
    static const SqlPolicy p = [] {
        SqlPolicy s;
        s.writable = {"tVehicles", "tVO - Frevo", "tVO - Liens Images", "tClients",
                      "ListRubrics", "ListModels", "ListVersions"};
        s.functions = defaultFunctions();
        return s;
    }();
    return p;
}

const SqlPolicy& readPolicy() {
    static const SqlPolicy p = [] {
        SqlPolicy s;
        s.readable = {"TVO", "TVD", "TVN", "TCL"};
        s.functions = defaultFunctions();
        return s;
    }();
    return p;
}

} // namespace

ClientSqlResult executeClientWrite(sqlite3* db, std::string_view jet) {
    ClientSqlResult r;
    const JetTranslation t = translateJetStatement(jet);
    if (!t.ok) {
        r.error = t.error;
        return r;
    }
    if (t.kind == StatementKind::Select) {
        r.error = "Seules les instructions INSERT, UPDATE et DELETE sont acceptées ici.";
        return r;
    }
    std::string error;
    if (!execScript(db, "BEGIN IMMEDIATE", error)) {
        r.error = "Base occupée, réessayez : " + error;
        return r;
    }
    std::vector<NamedValue> bindings;
    if (!t.placeholders.empty()) {
        // One identifier for both placeholders: a new vehicle keeps idTVO equal to idVO. It is
        // taken inside the statement's transaction, so two writers never share one.
        Statement next(db, "UPDATE tCompteurs SET Valeur = Valeur + 1 WHERE Nom = 'NewID'"
                           " RETURNING Valeur");
        if (!next || !next.step()) {
            execScript(db, "ROLLBACK", error);
            r.error = "Compteur d'identifiants introuvable.";
            return r;
        }
        r.newId = sqlite3_column_int64(next.stmt, 0);
        r.hadPlaceholder = true;
        for (const auto& name : t.placeholders)
            bindings.push_back({name, static_cast<std::int64_t>(r.newId)});
    }
    const RunOutcome run = runStatement(db, t.sql, writePolicy(), AccessMode::Write, bindings);
    if (!run.ok) {
        execScript(db, "ROLLBACK", error);
        r.error = run.error;
        return r;
    }
    if (!r.hadPlaceholder)
        r.newId = sqlite3_last_insert_rowid(db);
    if (!execScript(db, "COMMIT", error)) {
        execScript(db, "ROLLBACK", error);
        r.error = "Échec de l'enregistrement : " + error;
    }
    return r;
}

ClientSqlResult executeClientQuery(sqlite3* db, std::string_view jet) {
    ClientSqlResult r;
    const JetTranslation t = translateJetStatement(jet);
    if (!t.ok) {
        r.error = t.error;
        return r;
    }
    if (t.kind != StatementKind::Select || !t.placeholders.empty()) {
        r.error = "Seule une requête SELECT est acceptée par AxQuery.";
        return r;
    }
    RunLimits limits;
    limits.maxRows = 1; // the reply carries the first row only
    const RunOutcome run = runStatement(db, t.sql, readPolicy(), AccessMode::ReadOnly, {}, limits);
    if (!run.ok) {
        r.error = run.error;
        return r;
    }
    if (!run.rows.empty()) {
        r.hasRow = true;
        for (const ResultCell& cell : run.rows.front()) {
            r.columns.push_back(cell.name);
            r.firstRow.push_back(cell.text);
        }
    }
    return r;
}

} // namespace zelvan
