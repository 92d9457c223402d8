#pragma once
// Who may write what, read from the same structure description the control is given
// (tStructure): each field, grid column and command button names the groups it is meant for
// in its tag, and the control's own rule decides (";" + tag + ";" holds ";" + group + ";",
// whole names, any case).

#include "session/session_store.h"
#include "sql/statement_parser.h"

#include "db/db_connection.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// True when one of the user's groups is a whole name of the tag ("COMPTA;SUPERADMINS").
bool tagGrants(const SessionUser& user, std::string_view tag);

class StructureRights {
public:
    // The entries that hold for the dealership (theirs and those of every dealership).
    static StructureRights load(DbConnection& db, const std::string& concession);
    // The same, kept by the process while the structure's version (DbConnection::
    // structureVersion(), read in the caller's transaction) stays the one read now; read again
    // each time where the database keeps no version.
    static std::shared_ptr<const StructureRights> current(DbConnection& db,
                                                          const std::string& concession);

    // Tags of the entries named `name` (a column, or a button such as zCmdAssociateImage) on
    // the pages of record kind `kind` ("_TVO", "_TVD", "_TVN", "_TCL"); empty when none.
    std::vector<std::string> tags(std::string_view kind, std::string_view name) const;
    // True when some entry named `name` of that kind grants the user.
    bool grants(const SessionUser& user, std::string_view kind, std::string_view name) const;
    // True when an entry named `name` of that kind describes this value as its default: the
    // value a new record gets without the user ("now" is today, a day either side for clocks
    // that differ).
    bool isDefault(std::string_view kind, std::string_view name, const SqlLiteral& value) const;

    // Grid columns ("gFrev" for the cost lines): the column's tag, and the grid's add right,
    // the first column tag that is not empty (as the control takes it).
    bool gridGrants(const SessionUser& user, std::string_view grid, std::string_view column) const;
    bool gridAddGrants(const SessionUser& user, std::string_view grid) const;
    bool gridHas(std::string_view grid, std::string_view column) const;

private:
    struct Page {
        std::string kind, group;
    };
    struct Entry {
        std::string group, name, tag, defval;
    };
    bool onKind(const Entry& e, std::string_view kind) const;
    std::vector<Page> pages_;
    std::vector<Entry> entries_;
};

// The record kind of a stored vehicle, as the search views tell them apart.
std::string vehicleKind(long long typeVO, const std::string& statutVD);

} // namespace zelvan
