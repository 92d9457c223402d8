/*
 * Runs one SQL statement and returns its rows, its change count or a French refusal. The text is
 * judged by its first word, compiled, given its parameters by name, then stepped. On a SQLite
 * handle the authorizer covers both compiling and stepping, and a progress handler bounds the
 * work. The overload for the database layer follows the same path when SQLite is behind it;
 * otherwise the engine judges the statement. That overload can also leave compiled statements with
 * the connection, under a key made of policy, mode and text. Refusals travel as a RunOutcome whose
 * ok is false.
 */
#include "sql/statement_runner.h"

#include "db/db_connection.h"
#include "db/db_sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

namespace {

// Lets every early return after compilation free the statement without a call of its own.
struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// The five characters SQLite itself skips as white space. A vertical tab is not among them, so it
// counts as text before the first word and after the statement.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The word must be given in capitals, since only sql is folded, by ASCII arithmetic so that the
// locale plays no part. Leading blanks are skipped but comments are not: text opening with a
// comment matches no keyword.
bool startsWithKeyword(std::string_view sql, std::string_view word) {
    std::size_t i = 0;
    while (i < sql.size() && isBlank(sql[i]))
        ++i;
    // i never passes sql.size(), so this subtraction cannot wrap.
    if (sql.size() - i < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = sql[i + k];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != word[k])
            return false;
    }
    // The word must end here: "SELECT" and "SELECT*" match, "SELECTED" and "SELECT_x" do not. The
    // cast keeps bytes above 127 from reaching isalnum as negative values.
    std::size_t end = i + word.size();
    return end == sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_');
}

constexpr int kProgressPeriod = 1000;

// left counts callbacks, not instructions. exhausted records that the handler itself stopped the
// statement, which lets runChecked tell this from other failures.
struct Budget {
    std::uint64_t left;
    std::chrono::steady_clock::time_point deadline;
    bool exhausted = false;
};

// SQLite calls this during sqlite3_step, and a non-zero result makes that step fail as
// interrupted. With left at 2, two calls pass and the third stops the statement, unless the
// deadline comes first.
int onProgress(void* user) {
    auto* budget = static_cast<Budget*>(user);
    // The clock is read once per thousand instructions: cheap beside the statement itself.
    if (budget->left == 0 || std::chrono::steady_clock::now() >= budget->deadline) {
        budget->exhausted = true;
        return 1;
    }
    --budget->left;
    return 0;
}

// Installed for the life of one statement's execution.
class ProgressGuard {
public:
    // SQLite keeps the address of budget, so the Budget must outlive this guard. A connection has
    // a single progress handler: an earlier one is replaced.
    ProgressGuard(sqlite3* db, Budget& budget) : db_(db) {
        sqlite3_progress_handler(db_, kProgressPeriod, onProgress, &budget);
    }
    // A zero period with a null callback removes the handler, so a later statement cannot call
    // back into a Budget that is gone.
    ~ProgressGuard() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    ProgressGuard(const ProgressGuard&) = delete;
    ProgressGuard& operator=(const ProgressGuard&) = delete;

private:
    sqlite3* db_;
};

RunOutcome failed(std::string error) {
    RunOutcome r;
    r.error = std::move(error);
    return r;
}

// The message describes the connection's most recent call, so this must run before another call on
// db replaces it.
std::string sqliteError(sqlite3* db) {
    return std::string("Échec de l'exécution SQL : ") + sqlite3_errmsg(db);
}

// Indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, so value need not live until
// the step. An empty string is bound as empty text; only nullptr_t reaches the NULL at the end.
int bindValue(sqlite3_stmt* stmt, int index, const SqlValue& value) {
    if (std::holds_alternative<std::int64_t>(value))
        return sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(value));
    if (std::holds_alternative<double>(value))
        return sqlite3_bind_double(stmt, index, std::get<double>(value));
    if (std::holds_alternative<std::string>(value)) {
        const std::string& s = std::get<std::string>(value);
        return sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    return sqlite3_bind_null(stmt, index);
}

} // namespace

// Steps once past maxRows to learn whether more rows exist, and that extra row is consumed without
// being copied. With maxRows 2 and five rows, two come back, the third sets more, and another call
// would begin at the fourth. With maxRows 0 a call consumes at most one row, which runChecked uses
// to drive a write to its end.
RowsRead readRows(sqlite3_stmt* stmt, std::size_t maxRows) {
    RowsRead result;
    int columns = sqlite3_column_count(stmt);
    while (true) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            // Rows already read are dropped, so a failure never carries a partial result.
            result.rows.clear();
            result.error = sqliteError(sqlite3_db_handle(stmt));
            return result;
        }
        if (result.rows.size() == maxRows) {
            result.more = true;
            break;
        }
        ResultRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            ResultCell cell;
            const char* name = sqlite3_column_name(stmt, c);
            cell.name = name ? name : "";
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                cell.null = true;
            } else {
                // Text is asked for before the length: the first call may convert the value, and
                // the second then measures the converted form. Copying by length keeps NUL bytes
                // inside the value.
                const unsigned char* text = sqlite3_column_text(stmt, c);
                int bytes = sqlite3_column_bytes(stmt, c);
                if (text)
                    cell.text.assign(reinterpret_cast<const char*>(text),
                                     static_cast<std::size_t>(bytes));
            }
            row.push_back(std::move(cell));
        }
        result.rows.push_back(std::move(row));
    }
    result.ok = true;
    return result;
}

namespace {

// The statement's kind by its first word: empty when it may run, else the refusal.
std::string kindRefusal(std::string_view sql, AccessMode mode, bool& select) {
    // SQLite stops reading at a NUL, so whatever follows one would lie outside what it compiles.
    if (sql.find('\0') != std::string_view::npos)
        return "Instruction refusée : caractère NUL dans le texte SQL";
    // REINDEX never reaches the authorizer and VACUUM only when it runs, so the kind is also
    // checked by its first word.
    select = startsWithKeyword(sql, "SELECT");
    // A statement opening with WITH is refused here too, even when a SELECT follows.
    if (!select && !startsWithKeyword(sql, "INSERT") && !startsWithKeyword(sql, "UPDATE") &&
        !startsWithKeyword(sql, "DELETE"))
        return "Instruction refusée : seules SELECT, INSERT, UPDATE et DELETE sont acceptées";
    if (mode == AccessMode::ReadOnly && !select)
        return "Instruction refusée : une requête de lecture n'accepte qu'un SELECT";
    return {};
}

// The layer's counterpart of the binding loop in runChecked. It walks the statement's parameters,
// not the bindings: surplus bindings are ignored, and if a name is given twice the first one wins.
// An empty result means every parameter had a value.
std::string bindRefusal(zelvan::DbStatement& stmt, const std::vector<NamedValue>& bindings) {
    for (int i = 1, count = stmt.parameterCount(); i <= count; ++i) {
        const std::string name = stmt.parameterName(i);
        if (name.empty())
            return "Instruction refusée : paramètre sans nom";
        auto it = std::find_if(bindings.begin(), bindings.end(),
                               [&name](const NamedValue& b) { return b.name == name; });
        if (it == bindings.end())
            return "Instruction refusée : aucune valeur pour le paramètre " + name;
        const SqlValue& v = it->value;
        if (std::holds_alternative<std::int64_t>(v))
            stmt.bindInt(i, std::get<std::int64_t>(v));
        else if (std::holds_alternative<double>(v))
            stmt.bindDouble(i, std::get<double>(v));
        else if (std::holds_alternative<std::string>(v))
            stmt.bindText(i, std::get<std::string>(v));
        else
            stmt.bindNull(i);
    }
    return {};
}

// Rows of a statement of the layer, at most maxRows, texts as SQLite writes them.
RowsRead readLayerRows(zelvan::DbConnection& db, zelvan::DbStatement& stmt, std::size_t maxRows) {
    RowsRead result;
    while (true) {
        const zelvan::DbStep step = stmt.step();
        if (step == zelvan::DbStep::Done)
            break;
        if (step == zelvan::DbStep::Error) {
            result.rows.clear();
            result.error = "Échec de l'exécution SQL : " + db.errorMessage();
            return result;
        }
        // As in readRows, the row past the cap is stepped onto only to set more, then dropped.
        if (result.rows.size() == maxRows) {
            result.more = true;
            break;
        }
        ResultRow row;
        for (int c = 0, columns = stmt.columnCount(); c < columns; ++c) {
            ResultCell cell;
            cell.name = stmt.columnName(c);
            cell.null = stmt.isNull(c);
            if (!cell.null)
                cell.text = stmt.raw(c);
            row.push_back(std::move(cell));
        }
        result.rows.push_back(std::move(row));
    }
    result.ok = true;
    return result;
}

// PostgreSQL's refusal of a statement in the control's words, its own text kept as the detail.
std::string postgresRefusal(const std::string& code, const std::string& message) {
    // Matched on the SQLSTATE, because the wording of PostgreSQL's messages depends on the
    // server's language setting.
    static const std::pair<const char*, const char*> kTexts[] = {
        {"57014", "Instruction interrompue : calcul trop long pour une requête"},
        {"22P02", "Valeur refusée : elle n'est pas du type de sa colonne (nombre, date, booléen)"},
        {"22007", "Date refusée : elle n'est pas une date valide"},
        {"22008", "Date refusée : elle n'est pas une date valide"},
        {"22003", "Nombre refusé : hors des limites de sa colonne"},
        {"22021", "Texte refusé : caractère NUL ou octets qui ne sont pas de l'UTF-8"},
        {"23502", "Valeur obligatoire manquante"},
        {"23503", "Fiche liée introuvable"},
        {"23505", "Valeur déjà employée par une autre fiche"},
        {"25006", "Instruction refusée : une requête de lecture ne peut rien modifier"},
        {"42501", "Accès refusé par la base"},
    };
    // An interruption is the one listed case shown without the engine's text. A code absent from
    // the table gets the general prefix and the message.
    for (const auto& [c, text] : kTexts)
        if (code == c)
            return code == "57014" ? std::string(text) : std::string(text) + " (" + message + ")";
    return "Échec de l'exécution SQL : " + message;
}

// No statement; the refusal in `failure`.
StmtPtr refuse(RunOutcome& failure, std::string error) {
    failure = failed(std::move(error));
    return nullptr;
}

// Compiles sql under the policy's authorizer with every check of runStatement; null and the
// refusal in `failure` when refused.
StmtPtr prepareChecked(sqlite3* db, std::string_view sql, const SqlPolicy& policy, AccessMode mode,
                       RunOutcome& failure) {
    StmtPtr stmt;
    std::string denial;
    int rc;
    const char* tail = nullptr;
    {
        AuthorizerGuard guard(db, policy, mode);
        sqlite3_stmt* raw = nullptr;
        rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, &tail);
        stmt.reset(raw);
        // Copied while the guard still exists, as the refusal below is built after its scope has
        // closed.
        denial = guard.denial();
    }
    // A reason recorded by the guard takes precedence over SQLite's own message.
    if (rc != SQLITE_OK)
        return refuse(failure, !denial.empty() ? "Instruction refusée. " + denial : sqliteError(db));
    // SQLite reports success without giving a statement when the text holds only white space or
    // comments.
    if (!stmt)
        return refuse(failure, "Instruction refusée : le texte SQL est vide");
    // tail points just past the first statement. For "SELECT 1; x", 11 characters long, it stands
    // at offset 9 and rest is " x", which is refused. A final ';' followed by blanks passes; a
    // trailing comment does not.
    std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    if (!std::all_of(rest.begin(), rest.end(), isBlank))
        return refuse(failure, "Instruction refusée : une seule instruction par requête");
    // kindRefusal goes by the first word; this asks the compiled statement itself.
    if (sqlite3_stmt_isexplain(stmt.get()))
        return refuse(failure, "Instruction refusée : EXPLAIN n'est pas accepté");
    // Also asked of the compiled program, so read-only mode does not rest on the word SELECT
    // alone.
    bool readOnly = sqlite3_stmt_readonly(stmt.get()) != 0;
    if (mode == AccessMode::ReadOnly && !readOnly)
        return refuse(failure, "Instruction refusée : une requête de lecture ne peut rien modifier");
    return stmt;
}

// Binds and steps a statement prepareChecked gave, under the same policy.
RunOutcome runChecked(sqlite3* db, sqlite3_stmt* prepared, bool select, const SqlPolicy& policy,
                      AccessMode mode, const std::vector<NamedValue>& bindings, RunLimits limits) {
    // The count is the highest parameter index, so "?3" alone gives 3 and is refused at index 1,
    // which has no name. A name repeated in the text has one index and is bound once.
    int count = sqlite3_bind_parameter_count(prepared);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(prepared, i);
        if (!name)
            return failed("Instruction refusée : paramètre sans nom");
        // SQLite's name includes its prefix: a binding called "NewID" would not match ":NewID".
        auto it = std::find_if(bindings.begin(), bindings.end(),
                               [name](const NamedValue& b) { return b.name == name; });
        if (it == bindings.end())
            return failed(std::string("Instruction refusée : aucune valeur pour le paramètre ") +
                          name);
        if (bindValue(prepared, i, it->value) != SQLITE_OK)
            return failed(sqliteError(db));
    }

    // The authorizer stays installed while stepping: a schema change makes SQLite compile the
    // statement again, and that compilation must be judged by the same policy.
    AuthorizerGuard guard(db, policy, mode);
    // The default 500,000,000 instructions become 500,000 callbacks; a limit under 1,000 becomes 0
    // and stops at the first callback. The deadline starts here, so compiling and binding are not
    // counted.
    Budget budget{limits.maxInstructions / kProgressPeriod,
                  std::chrono::steady_clock::now() + limits.maxTime};
    // Declared after budget so that it is destroyed first, removing the handler while the Budget
    // still exists.
    ProgressGuard progress(db, budget);
    RunOutcome outcome;
    // A write is asked for no rows, so more then means only that RETURNING produced one.
    RowsRead read = readRows(prepared, select ? limits.maxRows : 0);
    if (!read.ok) {
        // Tested first, because SQLite's own text for a stopped step says only that it was
        // interrupted.
        if (budget.exhausted)
            outcome.error = "Instruction interrompue : calcul trop long pour une requête";
        else if (!guard.denial().empty())
            outcome.error = "Instruction refusée. " + guard.denial();
        else
            outcome.error = read.error;
        return outcome;
    }
    if (select) {
        outcome.rows = std::move(read.rows);
        outcome.more = read.more;
    } else {
        // A write's own rows (none without RETURNING) are not read, but it must run to the end.
        while (read.more) {
            read = readRows(prepared, 0);
            if (!read.ok) {
                outcome.error = read.error;
                return outcome;
            }
        }
        // Read before anything else runs on the connection, since the next write replaces the
        // count. A SELECT leaves changes at 0.
        outcome.changes = sqlite3_changes64(db);
    }
    outcome.ok = true;
    return outcome;
}

} // namespace

// The form that keeps nothing: the statement is compiled, run and finalized within the call.
RunOutcome runStatement(sqlite3* db, std::string_view sql, const SqlPolicy& policy,
                        AccessMode mode, const std::vector<NamedValue>& bindings,
                        RunLimits limits) {
    bool select = false;
    if (std::string refused = kindRefusal(sql, mode, select); !refused.empty())
        return failed(std::move(refused));
    RunOutcome failure;
    const StmtPtr stmt = prepareChecked(db, sql, policy, mode, failure);
    if (!stmt)
        return failure;
    return runChecked(db, stmt.get(), select, policy, mode, bindings, limits);
}

namespace {

// Statements of a fixed policy kept by one connection, at most: their shapes are few (values
// are bound) and compiling one cost more than running it; on PostgreSQL each compile and each
// release was a round trip of its own. A client making up shapes only fills the cap.
constexpr std::size_t kKeptStatements = 256;

// A kept statement skips prepareChecked, so the key must separate whatever that check depended on.
// Policies sharing a keepAs must therefore allow the same things. For keepAs "p" in write mode the
// key is separator, p, separator, W, separator, then the text.
std::string keptKey(const SqlPolicy& policy, AccessMode mode, std::string_view sql) {
    return "\x1f" + policy.keepAs + (mode == AccessMode::Write ? "\x1fW\x1f" : "\x1fR\x1f") + std::string(sql);
}

// Unlike runChecked, this returns a write's RETURNING rows, and of the limits it applies only
// maxRows.
RunOutcome runLayerStatement(zelvan::DbConnection& db, zelvan::DbStatement& stmt, bool select,
                             const std::vector<NamedValue>& bindings, RunLimits limits) {
    if (std::string refused = bindRefusal(stmt, bindings); !refused.empty())
        return failed(std::move(refused));
    RunOutcome outcome;
    RowsRead read = readLayerRows(db, stmt, limits.maxRows);
    if (!read.ok) {
        outcome.error = postgresRefusal(db.errorCode(), db.errorMessage());
        return outcome;
    }
    outcome.rows = std::move(read.rows);
    outcome.more = read.more;
    if (!select)
        outcome.changes = db.changes();
    outcome.ok = true;
    return outcome;
}

} // namespace

// An empty keepAs gives an empty key, and the statement is then neither looked up nor kept. The
// first-word check runs even for a kept statement, because it also sets select.
RunOutcome runStatement(zelvan::DbConnection& db, std::string_view sql, const SqlPolicy& policy,
                        AccessMode mode, const std::vector<NamedValue>& bindings,
                        RunLimits limits) {
    bool select = false;
    if (std::string refused = kindRefusal(sql, mode, select); !refused.empty())
        return failed(std::move(refused));
    const std::string key = policy.keepAs.empty() ? std::string() : keptKey(policy, mode, sql);
    std::unique_ptr<zelvan::DbStatement> kept = key.empty() ? nullptr : db.takeKept(key);
    // A statement that was already kept may go back whatever the count; a new one is kept only
    // while fewer than 256 are.
    const bool keep = kept || (!key.empty() && db.keptCount() < kKeptStatements);
    RunOutcome outcome;
    if (sqlite3* handle = zelvan::sqliteHandle(db)) {
        if (!kept) {
            RunOutcome failure;
            StmtPtr fresh = prepareChecked(handle, sql, policy, mode, failure);
            if (!fresh)
                return failure;
            // Without a place to keep it, fresh still owns the statement and finalizes it on
            // return.
            if (!keep)
                return runChecked(handle, fresh.get(), select, policy, mode, bindings, limits);
            // Ownership passes from fresh to the layer's object, so exactly one of them finalizes
            // the statement.
            kept = zelvan::adoptSqliteStatement(fresh.release());
        }
        outcome = runChecked(handle, zelvan::sqliteStatement(*kept), select, policy, mode, bindings, limits);
    } else {
        // One statement only: a ';' outside quotes would start another, which PostgreSQL
        // refuses for a prepared statement anyway.
        if (!kept)
            kept = db.prepare(std::string(sql));
        if (!kept)
            return failed(postgresRefusal(db.errorCode(), db.errorMessage()));
        outcome = runLayerStatement(db, *kept, select, bindings, limits);
    }
    // Reached whether the run succeeded or failed. Compile refusals have returned earlier, so what
    // goes back did compile.
    if (keep)
        db.giveBack(key, std::move(kept));
    return outcome;
}

// Each setting is attempted even after one fails, and the result tells whether all of them took
// effect.
bool hardenConnection(sqlite3* db) {
    bool ok = true;
    auto set = [&ok, db](int option, int value) {
        // -1 equals neither value asked for, so an option SQLite does not write back counts as a
        // failure.
        int result = -1;
        if (sqlite3_db_config(db, option, value, &result) != SQLITE_OK || result != value)
            ok = false;
    };
    set(SQLITE_DBCONFIG_DQS_DML, 0);
    set(SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0);
    set(SQLITE_DBCONFIG_DEFENSIVE, 1);
    // sqlite3_limit returns the former value rather than a status, so these three limits do not
    // influence ok. The sizes are 16,777,216 bytes for a value and 1,048,576 for a statement's
    // text.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024);
    return ok;
}
