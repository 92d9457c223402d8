#include "db/db_connection.h"
#include "db/statement_checks.h"

#include <algorithm>
#include <cctype>

namespace zelvan {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool startsWithKeyword(std::string_view sql, std::string_view word) {
    std::size_t i = 0;
    while (i < sql.size() && isBlank(sql[i]))
        ++i;
    if (sql.size() - i < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = sql[i + k];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != word[k])
            return false;
    }
    std::size_t end = i + word.size();
    return end == sql.size() ||
           !(std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_');
}

// Statements of a fixed policy kept by one connection, at most: their shapes are few (values
// are bound) and compiling one cost more than running it; on PostgreSQL each compile and each
// release was a round trip of its own. A client making up shapes only fills the cap.
constexpr std::size_t kKeptStatements = 256;

std::string keptKey(const SqlPolicy& policy, AccessMode mode, std::string_view sql) {
    return "\x1f" + policy.keepAs + (mode == AccessMode::Write ? "\x1fW\x1f" : "\x1fR\x1f") +
           std::string(sql);
}

} // namespace

RunOutcome failedRun(std::string error) {
    RunOutcome r;
    r.error = std::move(error);
    return r;
}

std::string kindRefusal(std::string_view sql, AccessMode mode, bool& select) {
    if (sql.find('\0') != std::string_view::npos)
        return "Instruction refusée : caractère NUL dans le texte SQL";
    // REINDEX never reaches the authorizer and VACUUM only when it runs, so the kind is also
    // checked by its first word.
    select = startsWithKeyword(sql, "SELECT");
    if (!select && !startsWithKeyword(sql, "INSERT") && !startsWithKeyword(sql, "UPDATE") &&
        !startsWithKeyword(sql, "DELETE"))
        return "Instruction refusée : seules SELECT, INSERT, UPDATE et DELETE sont acceptées";
    if (mode == AccessMode::ReadOnly && !select)
        return "Instruction refusée : une requête de lecture n'accepte qu'un SELECT";
    return {};
}

std::string bindRefusal(DbStatement& stmt, const std::vector<NamedValue>& bindings) {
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

RowsRead readStatementRows(DbConnection& db, DbStatement& stmt, std::size_t maxRows) {
    RowsRead result;
    while (true) {
        const DbStep step = stmt.step();
        if (step == DbStep::Done)
            break;
        if (step == DbStep::Error) {
            result.rows.clear();
            result.error = "Échec de l'exécution SQL : " + db.errorMessage();
            return result;
        }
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

RunOutcome DbConnection::run(std::string_view sql, const SqlPolicy& policy, AccessMode mode,
                             const std::vector<NamedValue>& bindings, RunLimits limits) {
    bool select = false;
    if (std::string refused = kindRefusal(sql, mode, select); !refused.empty())
        return failedRun(std::move(refused));
    const std::string key = policy.keepAs.empty() ? std::string() : keptKey(policy, mode, sql);
    std::unique_ptr<DbStatement> statement = key.empty() ? nullptr : takeKept(key);
    const bool keep = statement || (!key.empty() && keptCount() < kKeptStatements);
    if (!statement) {
        RunOutcome failure;
        statement = prepareChecked(sql, policy, mode, failure);
        if (!statement)
            return failure;
    }
    RunOutcome outcome = runChecked(*statement, select, policy, mode, bindings, limits);
    if (keep)
        giveBack(key, std::move(statement));
    return outcome;
}

} // namespace zelvan
