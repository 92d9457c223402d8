/*
 * Keeps table and column names in a plain list and looks them up by a linear scan that ignores
 * case.
 */
#include "sql/table_catalog.h"

#include "sql/jet_tokenizer.h"

#include "db/db_connection.h"

namespace zelvan {

void TableCatalog::add(std::string name, std::vector<std::string> columns) {
    // Growing the vector can move its elements, so a pointer from find() must not be kept across a
    // later add(). If a name is added twice, find() returns the first.
    tables_.push_back({std::move(name), std::move(columns)});
}

const TableInfo* TableCatalog::find(std::string_view name) const {
    for (const TableInfo& t : tables_)
        if (equalsNoCase(t.name, name))
            return &t;
    return nullptr;
}

const std::string* TableCatalog::column(const TableInfo& table, std::string_view name) {
    for (const std::string& c : table.columns)
        if (equalsNoCase(c, name))
            return &c;
    return nullptr;
}

TableCatalog TableCatalog::load(DbConnection& db, const std::vector<std::string>& names) {
    TableCatalog catalog;
    for (const std::string& name : names)
        if (std::vector<std::string> columns = db.tableColumns(name); !columns.empty())
            catalog.add(name, std::move(columns));
    return catalog;
}

} // namespace zelvan
