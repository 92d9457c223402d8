#pragma once
// What one request may do to the database: the tables it may write and read, the triggers and
// functions its statements may reach. Everything not listed is denied: the lists are of what
// the control needs, not of what is known to be dangerous. SQLite judges a statement by it
// while compiling it (sqlite_authorizer.h); on PostgreSQL the engine's rights back it.

#include <set>
#include <string>
#include <string_view>

namespace zelvan {

struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
using NameSet = std::set<std::string, NoCaseLess>;

enum class AccessMode {
    Write,    // AxUpdate, AxInsert: INSERT/UPDATE/DELETE of writable tables, reads of them
    ReadOnly, // AxQuery: SELECT of readable tables and views
};

struct SqlPolicy {
    // Tables a write request may insert into, update and delete from; a write statement may
    // also read them (the WHERE of an update reads the table it changes).
    NameSet writable;
    // Tables and views a read request may read. A view listed here may read and call whatever
    // its own definition does, so AxQuery can be given views without the tables beneath them.
    // (count(*) over a view is refused: SQLite then reports the base table, not the view.)
    NameSet readable;
    // The server's own triggers: what their bodies read, write and call is allowed in write mode.
    NameSet triggers;
    // Functions a statement may call; defaultFunctions() unless the caller narrows it.
    NameSet functions;
    // Set for the server's own policies, which never change: a statement compiled under one may
    // be kept by its connection and run again under the same name and mode.
    std::string keepAs;
};

// lower, upper, trim, substr, length, coalesce, ifnull, date, strftime, abs, round, like, instr,
// replace, count, max, min, sum, avg and their plain relatives. Not printf/format (a width
// argument can build a gigabyte string), randomblob, zeroblob, nor anything that reads the
// schema or the environment.
NameSet defaultFunctions();

} // namespace zelvan
