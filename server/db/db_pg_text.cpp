#include "db/db_pg_text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zelvan {
namespace {

constexpr std::array<std::string_view, 75> kKeywords = {
    "ADD",      "ALL",     "ALTER",      "AND",       "AS",     "ASC",      "BEGIN",    "BETWEEN",
    "BY",       "CASE",    "CAST",       "COLLATE",   "COLUMN", "COMMIT",   "CONFLICT", "CREATE",
    "DEFAULT",  "DELETE",  "DESC",       "DISTINCT",  "DO",     "DROP",     "ELSE",     "GENERATED",
    "IDENTITY", "ILIKE",   "END",        "ESCAPE",    "EXISTS", "FALSE",    "FIRST",    "FROM",
    "FULL",     "GROUP",   "HAVING",     "IF",        "IN",     "INDEX",    "INNER",    "INSERT",
    "INTO",     "IS",      "JOIN",       "KEY",       "LAST",   "LEFT",     "LIKE",     "LIMIT",
    "NOT",      "NOTHING", "NULL",       "NULLS",     "OFFSET", "ON",       "OR",       "ORDER",
    "OUTER",    "PRIMARY", "REFERENCES", "RETURNING", "RIGHT",  "ROLLBACK", "SELECT",   "SET",
    "TABLE",    "THEN",    "TRUE",       "UNION",     "UNIQUE", "UPDATE",   "USING",    "VALUES",
    "VIEW",     "WHEN",    "WHERE"};

bool isKeyword(std::string_view word) {
    return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}

bool identStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool identChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The schema's declared types; the reply formats read them back (DATE, DECIMAL, BOOLEAN).
std::string_view schemaType(std::string_view word) {
    if (word == "INTEGER")
        return "bigint";
    if (word == "TEXT")
        return "text COLLATE \"C\"";
    if (word == "DECIMAL")
        return "numeric";
    if (word == "DATE")
        return "date";
    if (word == "BOOLEAN")
        return "boolean";
    return {};
}

// The next word after position i, blanks skipped.
std::string_view nextWord(std::string_view sql, std::size_t i) {
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
        ++i;
    std::size_t end = i;
    while (end < sql.size() && identChar(sql[end]))
        ++end;
    return sql.substr(i, end - i);
}

} // namespace

PgText postgresText(std::string_view sql, bool schema) {
    PgText out;
    out.sql.reserve(sql.size() + sql.size() / 4);
    int highest = 0;
    const auto numbered = [&](int n) {
        if (n > highest) {
            out.parameters.resize(static_cast<std::size_t>(n));
            highest = n;
        }
        out.sql += "$" + std::to_string(n);
    };
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // Quoted text or name, a doubled quote inside.
            std::size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == c) {
                    if (end + 1 < sql.size() && sql[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            end = std::min(end + 1, sql.size());
            out.sql.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = std::min(sql.find('\n', i), sql.size());
            out.sql.append(sql.substr(i, end - i));
            i = end;
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            out.sql += "::";
            i += 2;
        } else if (c == ':' && i + 1 < sql.size() && identStart(sql[i + 1])) {
            std::size_t end = i + 1;
            while (end < sql.size() && identChar(sql[end]))
                ++end;
            const std::string name(sql.substr(i, end - i));
            const auto known = std::find(out.parameters.begin(), out.parameters.end(), name);
            if (known != out.parameters.end()) {
                numbered(static_cast<int>(known - out.parameters.begin()) + 1);
            } else {
                numbered(highest + 1);
                out.parameters.back() = name;
            }
            i = end;
        } else if (c == '?') {
            std::size_t end = i + 1;
            while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end])))
                ++end;
            numbered(end > i + 1 ? std::stoi(std::string(sql.substr(i + 1, end - i - 1)))
                                 : highest + 1);
            i = end;
        } else if (identStart(c) && (i == 0 || !identChar(sql[i - 1]))) {
            std::size_t end = i;
            while (end < sql.size() && identChar(sql[end]))
                ++end;
            const std::string_view word = sql.substr(i, end - i);
            const std::string_view type = schema ? schemaType(word) : std::string_view();
            if (!type.empty()) {
                if (word == "INTEGER" && nextWord(sql, end) == "PRIMARY")
                    out.sql += "bigint GENERATED BY DEFAULT AS IDENTITY";
                else
                    out.sql.append(type);
            } else if (word == "LIKE") {
                out.sql += "ILIKE";
            } else if ((word == "ASC" || word == "DESC") && nextWord(sql, end) != "NULLS") {
                out.sql.append(word);
                out.sql += word == "ASC" ? " NULLS FIRST" : " NULLS LAST";
            } else if (std::any_of(
                           word.begin(), word.end(),
                           [](char ch) { return std::isupper(static_cast<unsigned char>(ch)); }) &&
                       !isKeyword(word)) {
                out.sql += '"';
                out.sql.append(word);
                out.sql += '"';
            } else {
                out.sql.append(word);
            }
            i = end;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace zelvan
