#pragma once
// The server's own identifier list: the tables and views a request may name, with their
// columns as the schema spells them. Statements are rebuilt from these spellings only, so a
// name in a request is a key to look up, never text that reaches SQL.

#include "db/sql_name.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

class DbConnection;

struct TableInfo {
    std::string name;
    std::vector<std::string> columns;
};

class TableCatalog {
public:
    void add(std::string name, std::vector<std::string> columns);

    // The table or view of that name, any case; null when it is not in the list.
    const TableInfo* find(std::string_view name) const;

    // The column's own spelling, any case; null when the table has no such column.
    static const std::string* column(const TableInfo& table, std::string_view name);

    // The columns of the named tables and views as the database declares them, in their order;
    // a name the database lacks is left out.
    static TableCatalog load(DbConnection& db, const std::vector<std::string>& names);

private:
    std::vector<TableInfo> tables_;
};

} // namespace zelvan
