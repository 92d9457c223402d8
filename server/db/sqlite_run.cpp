#include "db/sqlite_run.h"

#include "db/sqlite_authorizer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

namespace zelvan {
namespace {

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

constexpr int kProgressPeriod = 1000;

struct Budget {
    std::uint64_t left;
    std::chrono::steady_clock::time_point deadline;
    bool exhausted = false;
};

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
    ProgressGuard(sqlite3* db, Budget& budget) : db_(db) {
        sqlite3_progress_handler(db_, kProgressPeriod, onProgress, &budget);
    }
    ~ProgressGuard() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    ProgressGuard(const ProgressGuard&) = delete;
    ProgressGuard& operator=(const ProgressGuard&) = delete;

private:
    sqlite3* db_;
};

std::string sqliteError(sqlite3* db) {
    return std::string("Échec de l'exécution SQL : ") + sqlite3_errmsg(db);
}

int bindValue(sqlite3_stmt* stmt, int index, const SqlValue& value) {
    if (std::holds_alternative<std::int64_t>(value))
        return sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(value));
    if (std::holds_alternative<double>(value))
        return sqlite3_bind_double(stmt, index, std::get<double>(value));
    if (std::holds_alternative<std::string>(value)) {
        const std::string& s = std::get<std::string>(value);
        return sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    return sqlite3_bind_null(stmt, index);
}

} // namespace

RowsRead readRows(sqlite3_stmt* stmt, std::size_t maxRows) {
    RowsRead result;
    int columns = sqlite3_column_count(stmt);
    while (true) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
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

// No statement; the refusal in `failure`.
sqlite3_stmt* refuse(RunOutcome& failure, std::string error) {
    failure = failedRun(std::move(error));
    return nullptr;
}

} // namespace

sqlite3_stmt* prepareSqliteChecked(sqlite3* db, std::string_view sql, const SqlPolicy& policy,
                                   AccessMode mode, RunOutcome& failure) {
    StmtPtr stmt;
    std::string denial;
    int rc;
    const char* tail = nullptr;
    {
        AuthorizerGuard guard(db, policy, mode);
        sqlite3_stmt* raw = nullptr;
        rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, &tail);
        stmt.reset(raw);
        denial = guard.denial();
    }
    if (rc != SQLITE_OK)
        return refuse(failure,
                      !denial.empty() ? "Instruction refusée. " + denial : sqliteError(db));
    if (!stmt)
        return refuse(failure, "Instruction refusée : le texte SQL est vide");
    std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    if (!std::all_of(rest.begin(), rest.end(), isBlank))
        return refuse(failure, "Instruction refusée : une seule instruction par requête");
    if (sqlite3_stmt_isexplain(stmt.get()))
        return refuse(failure, "Instruction refusée : EXPLAIN n'est pas accepté");
    bool readOnly = sqlite3_stmt_readonly(stmt.get()) != 0;
    if (mode == AccessMode::ReadOnly && !readOnly)
        return refuse(failure,
                      "Instruction refusée : une requête de lecture ne peut rien modifier");
    return stmt.release();
}

RunOutcome runSqliteChecked(sqlite3* db, sqlite3_stmt* prepared, bool select,
                            const SqlPolicy& policy, AccessMode mode,
                            const std::vector<NamedValue>& bindings, RunLimits limits) {
    int count = sqlite3_bind_parameter_count(prepared);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(prepared, i);
        if (!name)
            return failedRun("Instruction refusée : paramètre sans nom");
        auto it = std::find_if(bindings.begin(), bindings.end(),
                               [name](const NamedValue& b) { return b.name == name; });
        if (it == bindings.end())
            return failedRun(std::string("Instruction refusée : aucune valeur pour le paramètre ") +
                             name);
        if (bindValue(prepared, i, it->value) != SQLITE_OK)
            return failedRun(sqliteError(db));
    }

    // The authorizer stays installed while stepping: a schema change makes SQLite compile the
    // statement again, and that compilation must be judged by the same policy.
    AuthorizerGuard guard(db, policy, mode);
    Budget budget{limits.maxInstructions / kProgressPeriod,
                  std::chrono::steady_clock::now() + limits.maxTime};
    ProgressGuard progress(db, budget);
    RunOutcome outcome;
    RowsRead read = readRows(prepared, select ? limits.maxRows : 0);
    if (!read.ok) {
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
        outcome.changes = sqlite3_changes64(db);
    }
    outcome.ok = true;
    return outcome;
}

RunOutcome runSqliteStatement(sqlite3* db, std::string_view sql, const SqlPolicy& policy,
                              AccessMode mode, const std::vector<NamedValue>& bindings,
                              RunLimits limits) {
    bool select = false;
    if (std::string refused = kindRefusal(sql, mode, select); !refused.empty())
        return failedRun(std::move(refused));
    RunOutcome failure;
    const StmtPtr stmt(prepareSqliteChecked(db, sql, policy, mode, failure));
    if (!stmt)
        return failure;
    return runSqliteChecked(db, stmt.get(), select, policy, mode, bindings, limits);
}

bool hardenConnection(sqlite3* db) {
    bool ok = true;
    auto set = [&ok, db](int option, int value) {
        int result = -1;
        if (sqlite3_db_config(db, option, value, &result) != SQLITE_OK || result != value)
            ok = false;
    };
    set(SQLITE_DBCONFIG_DQS_DML, 0);
    set(SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0);
    set(SQLITE_DBCONFIG_DEFENSIVE, 1);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024);
    return ok;
}

std::vector<std::string> sqliteTableColumns(sqlite3* db, const std::string& name) {
    std::vector<std::string> columns;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(st);
        return columns;
    }
    sqlite3_bind_text(st, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string column = text ? text : "";
        // A view repeating a name in another case gets "name:1" from SQLite: not a name
        // any statement can write, so not one it may use.
        if (!column.empty() && column.find(':') == std::string::npos)
            columns.push_back(std::move(column));
    }
    sqlite3_finalize(st);
    return columns;
}

} // namespace zelvan
