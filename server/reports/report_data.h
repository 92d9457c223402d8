#pragma once
// Reading the rows a sheet prints. Every statement is fixed text; the record's identifier is
// always a bound parameter.

#include "db/db_connection.h"

#include <map>
#include <string>
#include <vector>

namespace zelvan::reports {

// One row, by column name; values as SQLite gives their text (dates ISO), NULL as absent.
class Row {
public:
    void set(const std::string& column, std::string value) { values_[column] = std::move(value); }
    // The cleaned text of a column, empty when absent or NULL.
    std::string text(const std::string& column) const;
    // The column as a number, 0 when absent or no number.
    double number(const std::string& column) const;
    bool hasNumber(const std::string& column) const;

private:
    std::map<std::string, std::string> values_;
};

// Runs `sql` with `id` bound to ?1 when `id` is not negative. False and `error` on failure.
bool readRows(DbConnection& db, const char* sql, long long id, std::vector<Row>& rows,
              std::string& error);

struct Dealership {
    Row company; // tConcessions
    Row site;    // tSites
};

// The dealership and site rows, empty when not found: a sheet prints without them.
Dealership readDealership(DbConnection& db, const std::string& concession, const std::string& site);

// Option texts of an option string ";A;B;", read from the option list named `list` first,
// then from any list; unknown abbreviations are kept as they are.
std::vector<std::string> optionTexts(DbConnection& db, const std::string& abbreviations,
                                     const std::string& list);

// Labels of the VAT mode choices, in choice order.
std::vector<std::string> vatModeLabels(DbConnection& db);

} // namespace zelvan::reports
