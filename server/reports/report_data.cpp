#include "reports/report_data.h"

#include "reports/report_format.h"

#include <memory>

namespace zelvan::reports {
namespace {

using StatementPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

std::string Row::text(const std::string& column) const {
    auto it = values_.find(column);
    if (it == values_.end())
        return {};
    std::string t = cleanText(it->second);
    const size_t first = t.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

double Row::number(const std::string& column) const {
    auto it = values_.find(column);
    return it == values_.end() ? 0 : parseNumber(it->second).value_or(0);
}

bool Row::hasNumber(const std::string& column) const {
    auto it = values_.find(column);
    return it != values_.end() && parseNumber(it->second).has_value();
}

bool readRows(sqlite3* db, const char* sql, long long id, std::vector<Row>& rows,
              std::string& error) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        error = std::string("Erreur de lecture de la base : ") + sqlite3_errmsg(db) + ".";
        sqlite3_finalize(raw);
        return false;
    }
    StatementPtr stmt(raw, sqlite3_finalize);
    if (id >= 0)
        sqlite3_bind_int64(raw, 1, id);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        Row row;
        for (int c = 0, n = sqlite3_column_count(raw); c < n; ++c) {
            const auto* value = sqlite3_column_text(raw, c);
            if (value)
                row.set(sqlite3_column_name(raw, c),
                        std::string(reinterpret_cast<const char*>(value),
                                    static_cast<size_t>(sqlite3_column_bytes(raw, c))));
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        error = std::string("Erreur de lecture de la base : ") + sqlite3_errmsg(db) + ".";
        return false;
    }
    return true;
}

namespace {

// A lookup by a text key; a missing table or row leaves the row empty.
Row readByKey(sqlite3* db, const char* sql, const std::string& key) {
    sqlite3_stmt* raw = nullptr;
    Row row;
    if (key.empty() || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return row;
    }
    StatementPtr stmt(raw, sqlite3_finalize);
    sqlite3_bind_text(raw, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(raw) == SQLITE_ROW)
        for (int c = 0, n = sqlite3_column_count(raw); c < n; ++c)
            if (const auto* value = sqlite3_column_text(raw, c))
                row.set(sqlite3_column_name(raw, c), reinterpret_cast<const char*>(value));
    return row;
}

} // namespace

Dealership readDealership(sqlite3* db, const std::string& concession, const std::string& site) {
    return {readByKey(db, "SELECT * FROM tConcessions WHERE Concession = ?1", concession),
            readByKey(db, "SELECT * FROM tSites WHERE upper(Site) = upper(?1)", site)};
}

std::vector<std::string> optionTexts(sqlite3* db, const std::string& abbreviations,
                                     const std::string& list) {
    std::vector<Row> options;
    std::string ignored;
    readRows(db, "SELECT OptionList, Abbr, eText FROM ListOptions ORDER BY idOption", -1,
             options, ignored);
    std::vector<std::string> out;
    size_t start = 0;
    while (start < abbreviations.size()) {
        size_t end = abbreviations.find(';', start);
        if (end == std::string::npos)
            end = abbreviations.size();
        const std::string abbr = abbreviations.substr(start, end - start);
        start = end + 1;
        if (abbr.empty())
            continue;
        std::string found, anywhere;
        for (const Row& o : options) {
            if (upper(o.text("Abbr")) != upper(abbr))
                continue;
            if (anywhere.empty())
                anywhere = o.text("eText");
            if (found.empty() && upper(o.text("OptionList")) == upper(list))
                found = o.text("eText");
        }
        out.push_back(!found.empty() ? found : !anywhere.empty() ? anywhere : cleanText(abbr));
    }
    return out;
}

std::vector<std::string> vatModeLabels(sqlite3* db) {
    std::vector<Row> rows;
    std::string ignored;
    readRows(db,
             "SELECT RubricText FROM ListRubrics WHERE upper(RubricType) = 'MODETVA' "
             "ORDER BY RubricIndex, idRubric",
             -1, rows, ignored);
    std::vector<std::string> out;
    for (const Row& r : rows)
        out.push_back(r.text("RubricText"));
    return out;
}

} // namespace zelvan::reports
