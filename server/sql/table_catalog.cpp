/*
 * Builds a list of tables with their columns from the database and looks names up in it without
 * regard to case. Loading asks SQLite or PostgreSQL about each requested name and keeps those for
 * which columns come back. A caller finds the table first, then the column within it, and quotes
 * the stored spelling for SQL.
 */
#include "sql/table_catalog.h"

#include "sql/jet_tokenizer.h"

#include "db/database.h"
#include "db/db_sqlite.h"

#include <sqlite3.h>

void TableCatalog::add(std::string name, std::vector<std::string> columns) {
    tables_.push_back({std::move(name), std::move(columns)});
}

// The pointer leads into tables_, so a later add may invalidate it. Of two entries with the same
// name, the first is returned.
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

TableCatalog TableCatalog::load(sqlite3* db, const std::vector<std::string>& names) {
    TableCatalog catalog;
    for (const std::string& name : names) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(st);
            continue;
        }
        sqlite3_bind_text(st, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        std::vector<std::string> columns;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            std::string column = text ? text : "";
            // A view repeating a name in another case gets "name:1" from SQLite: not a name
            // any statement can write, so not one it may use.
            if (!column.empty() && column.find(':') == std::string::npos)
                columns.push_back(std::move(column));
        }
        sqlite3_finalize(st);
        if (!columns.empty())
            catalog.add(name, std::move(columns));
    }
    return catalog;
}

TableCatalog TableCatalog::load(zelvan::DbConnection& db, const std::vector<std::string>& names) {
    if (sqlite3* handle = zelvan::sqliteHandle(db))
        return load(handle, names);
    TableCatalog catalog;
    for (const std::string& name : names) {
        // The comparison is exact, so names must have PostgreSQL's stored case.
        zelvan::Statement st(db, "SELECT column_name FROM information_schema.columns"
                                 " WHERE table_schema = current_schema() AND table_name = ?"
                                 " ORDER BY ordinal_position");
        st.bind(1, name);
        std::vector<std::string> columns;
        while (st.step())
            columns.push_back(st.raw(0));
        if (!columns.empty())
            catalog.add(name, std::move(columns));
    }
    return catalog;
}

// Doubling keeps an inner quote from closing the name: a"b becomes "a""b".
std::string quoteSqlName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}
