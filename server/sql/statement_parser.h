#pragma once
// The closed grammar of the statements the control sends, in its Access/Jet dialect, read
// into a small tree: table, columns, values, conditions. Nothing here knows the schema or
// runs anything; the server checks the tree against its own identifier list and rights, then
// builds its own statement from it (table_catalog.h, statement_builder.h).
//
//   INSERT INTO table (name, ...) VALUES (value, ...)
//   UPDATE table SET name=value, ... WHERE condition
//   DELETE [*] FROM table WHERE condition
//   SELECT name, ... FROM (SELECT * FROM view [alias] [WHERE condition]) [alias]
//          [WHERE condition] [ORDER BY name [ASC|DESC], ...]
//
// A condition is built of AND, OR, NOT, parentheses, comparisons (= <> < <= > >=), IS [NOT]
// NULL, isNull(x), [NOT] LIKE, [NOT] IN (values) and [NOT] BETWEEN, over names and values.
// Values: numbers with an optional sign, 'text' and "text" (Jet text), #mm/dd/yyyy# dates,
// NULL, True, False, and the placeholders :NewID and :NewIDbis. One trailing ";" may end the
// statement. Anything else (functions, arithmetic, sub-queries beyond the search's one, joins,
// a second statement, comments) is refused.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

enum class SqlVerb { Select, Insert, Update, Delete };

enum class LiteralKind { Null, Integer, Real, Text, Date, Placeholder };

struct SqlLiteral {
    LiteralKind kind = LiteralKind::Null;
    std::string text; // Text: with quotes undone; Date: ISO yyyy-mm-dd; Placeholder: ":NewID"
    std::int64_t integer = 0; // Integer, and True (1) / False (0)
    double real = 0;
};

enum class ExprKind {
    Column,
    Value,
    And,
    Or,
    Not,
    Compare, // text is the operator: = <> < <= > >=
    IsNull,
    IsNotNull,
    Like,
    NotLike,
    In,
    NotIn, // args[0] the operand, then the values
    Between,
    NotBetween // args: operand, low, high
};

struct Expr {
    ExprKind kind = ExprKind::Value;
    std::string text;      // Column: the name, brackets removed; Compare: the operator
    std::string qualifier; // Column: "VO" of VO.NVO, else empty
    SqlLiteral value;      // Value
    std::vector<Expr> args;
    std::size_t offset = 0; // byte offset in the statement, for messages
};

struct ColumnValue {
    std::string column;
    SqlLiteral value;
    std::size_t offset = 0;
};

struct OrderTerm {
    std::string column;
    bool descending = false;
};

struct ParsedStatement {
    SqlVerb verb = SqlVerb::Select;
    std::string table;               // written table; for SELECT the inner view
    std::vector<ColumnValue> values; // INSERT columns with their values, UPDATE assignments
    std::optional<Expr> where;       // UPDATE and DELETE condition; SELECT outer condition
    // SELECT only
    std::vector<std::string> columns; // selected names, as written
    std::string innerAlias;           // "VO"
    std::string outerAlias;
    std::optional<Expr> innerWhere; // the page's filter
    std::vector<OrderTerm> order;
};

struct ParseResult {
    bool ok = false;
    ParsedStatement statement;
    std::string error; // French, "Instruction refusée : ...", when !ok
};

ParseResult parseStatement(std::string_view statement);

} // namespace zelvan
