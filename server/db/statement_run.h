#pragma once
// One statement of a request run under its policy (DbConnection::run): the values it is given,
// the rows it reads for the XML replies, and how it ended.

#include "db/statement_policy.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zelvan {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

struct NamedValue {
    std::string name; // as written in the statement, ":NewID"
    SqlValue value;
};

struct ResultCell {
    std::string name; // column name as SQLite gives it (alias, else the column)
    std::string text; // UTF-8 text of the value; empty for NULL
    bool null = false;
};
using ResultRow = std::vector<ResultCell>;

struct RunOutcome {
    bool ok = false;
    std::string error;           // French, for a LogItem, when !ok
    std::int64_t changes = 0;    // rows inserted, updated or deleted
    std::vector<ResultRow> rows; // SELECT only, at most maxRows; a write's own (RETURNING)
    bool more = false;
};

struct RunLimits {
    std::size_t maxRows = 1000;
    // SQLite virtual-machine instructions (counted in steps of 1000) before the statement is
    // interrupted: a request must not hold the connection with a join that never ends.
    std::uint64_t maxInstructions = 500'000'000;
    // Wall time before the statement is interrupted, whatever its instructions: a join that
    // waits on the disk or shares the machine with others is held to it too.
    std::chrono::milliseconds maxTime{2000};
};

} // namespace zelvan
