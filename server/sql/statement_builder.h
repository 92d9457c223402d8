#pragma once
// From a parsed statement to the server's own: the names looked up in the catalog, the
// condition of a write reduced to terms joined by AND, every value a bound parameter. What the
// caller then checks (which terms make a key, who may write which column) is its business; the
// text built here only ever holds quoted catalog names, operators and parameter names.

#include "sql/statement_parser.h"
#include "sql/table_catalog.h"

#include "db/statement_run.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace zelvan {

enum class TermOp { Equals, IsNull, IsNotNull };

struct KeyTerm {
    std::string column; // catalog spelling
    TermOp op = TermOp::Equals;
    SqlLiteral value; // Equals only
};

struct ResolvedWrite {
    SqlVerb verb = SqlVerb::Insert;
    const TableInfo* table = nullptr;
    std::vector<ColumnValue> values; // catalog spellings, each column once
    std::vector<KeyTerm> where;      // UPDATE and DELETE; each column once

    // The value given to a column (INSERT value, UPDATE assignment), or null.
    const SqlLiteral* value(std::string_view column) const;
    // The term on a column, or null.
    const KeyTerm* term(std::string_view column) const;
    // True when the condition is exactly "column = value" for each of these columns, nothing else.
    bool whereIsEquality(std::initializer_list<std::string_view> columns) const;
};

struct WriteResolution {
    bool ok = false;
    ResolvedWrite write;
    std::string error; // French
};

// An INSERT, UPDATE or DELETE on a table of the catalog (which must outlive the result: it
// points into it), its columns known, each named once,
// and a condition made only of "column = value", "column IS [NOT] NULL" and isNull(column)
// joined by AND.
WriteResolution resolveWrite(const ParsedStatement& statement, const TableCatalog& catalog);

struct BuiltSql {
    std::string sql;
    std::vector<NamedValue> bindings; // every value but the placeholders, which keep their names
};

SqlValue sqlValueOf(const SqlLiteral& literal);

// INSERT INTO "t" ("a", ...) VALUES (:v1, ...); placeholders stay :NewID / :NewIDbis.
BuiltSql buildInsert(const ResolvedWrite& write);
// UPDATE "t" SET "a" = :v1, ... WHERE <terms>
BuiltSql buildUpdate(const ResolvedWrite& write);
// DELETE FROM "t" WHERE <terms>
BuiltSql buildDelete(const ResolvedWrite& write);
// SELECT * FROM "t" WHERE <terms>: the rows a write is about to change.
BuiltSql buildSelectRows(const ResolvedWrite& write);

struct BuiltSearch {
    bool ok = false;
    BuiltSql query;
    std::vector<std::string> columns; // selected columns, catalog spelling, in order
    std::string error;                // French
};

// The search SELECT over one of `views`: the inner and outer conditions over that view's
// columns, with `scope` terms added (the session's dealership), ordered as asked, first row
// only.
BuiltSearch buildSearch(const ParsedStatement& statement, const TableCatalog& catalog,
                        const std::vector<std::string>& views, const std::vector<KeyTerm>& scope);

} // namespace zelvan
