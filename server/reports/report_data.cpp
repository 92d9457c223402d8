#include "reports/report_data.h"

#include "db/ascii_case.h"
#include "reports/report_format.h"

#include "db/database.h"

#include <memory>

namespace zelvan::reports {
namespace {} // namespace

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

bool readRows(DbConnection& db, const char* sql, long long id, std::vector<Row>& rows,
              std::string& error) {
    Statement st(db, sql);
    if (!st) {
        error = "Erreur de lecture de la base : " + db.errorMessage() + ".";
        return false;
    }
    if (id >= 0)
        st.bind(1, id);
    while (st.step()) {
        Row row;
        for (int c = 0, n = st.columnCount(); c < n; ++c)
            if (!st.isNull(c))
                row.set(st.columnName(c), st.raw(c));
        rows.push_back(std::move(row));
    }
    if (st.failed()) {
        error = "Erreur de lecture de la base : " + db.errorMessage() + ".";
        return false;
    }
    return true;
}

namespace {

// A lookup by a text key; a missing table or row leaves the row empty.
Row readByKey(DbConnection& db, const char* sql, const std::string& key) {
    Row row;
    if (key.empty())
        return row;
    Statement st(db, sql);
    st.bind(1, key);
    if (st.step())
        for (int c = 0, n = st.columnCount(); c < n; ++c)
            if (!st.isNull(c))
                row.set(st.columnName(c), st.raw(c));
    return row;
}

} // namespace

Dealership readDealership(DbConnection& db, const std::string& concession,
                          const std::string& site) {
    return {readByKey(db, "SELECT * FROM tConcessions WHERE Concession = ?1", concession),
            readByKey(db, "SELECT * FROM tSites WHERE upper(Site) = upper(?1)", site)};
}

std::vector<std::string> optionTexts(DbConnection& db, const std::string& abbreviations,
                                     const std::string& list) {
    std::vector<Row> options;
    std::string ignored;
    readRows(db, "SELECT OptionList, Abbr, eText FROM ListOptions ORDER BY idOption", -1, options,
             ignored);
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
            if (upperAscii(o.text("Abbr")) != upperAscii(abbr))
                continue;
            if (anywhere.empty())
                anywhere = o.text("eText");
            if (found.empty() && upperAscii(o.text("OptionList")) == upperAscii(list))
                found = o.text("eText");
        }
        out.push_back(!found.empty() ? found : !anywhere.empty() ? anywhere : cleanText(abbr));
    }
    return out;
}

std::vector<std::string> vatModeLabels(DbConnection& db) {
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
