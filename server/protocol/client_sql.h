#pragma once
// Runs one statement the control sent, in its own dialect: translated, compiled under the
// access policy of the endpoint, placeholders bound. Write statements run in their own
// immediate transaction together with the allocation of their new identifiers, so two
// writers never get the same identifier and a refused statement changes nothing.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace zelvan {

struct ClientSqlResult {
    std::string error;                  // French text for a LogItem; empty on success
    long long newId = 0;                // value given to :NewID (and :NewIDbis), else the rowid
    bool hadPlaceholder = false;
    std::vector<std::string> columns;   // AxQuery: names of the first row's columns
    std::vector<std::string> firstRow;  // AxQuery: their texts as replies write them
    bool hasRow = false;
};

ClientSqlResult executeClientWrite(sqlite3* db, std::string_view jet);
ClientSqlResult executeClientQuery(sqlite3* db, std::string_view jet);

} // namespace zelvan
