#pragma once
// The import of a dealership's stock from another system's CSV export (csv_reader.h): one
// record kind a file, a header row naming the columns by the captions of the screen
// description or by column names (stock_fields.h), each line checked as the control's writes
// are (value types, mandatory fields, choice lists, the importer's rights) and written to the
// importer's dealership, never one a file names.
//
// All or nothing, in one transaction audited as one import (a tAudit row IMPORT): a file with
// a bad line is refused whole, with every bad line and why, unless skipInvalid, which imports
// the good lines and reports the others; dryRun checks and reports without writing. A vehicle
// whose VIN or registration (blanks, dashes and dots aside, any case) is in the dealership's stock
// already, or on an earlier line, is reported and left out, which refuses nothing. One whose VIN
// or registration is that of another dealership's vehicle in stock (db/stock_duplicates.h) is
// left out the same way when the importer's dealership refuses duplicates, else imported and
// reported as a warning.
//
// The file is read a record at a time and each good line written at once inside the
// transaction, so memory stays that of one line, whatever the file's size (but for the
// duplicate check's 64-bit digest of each VIN and registration, a few dozen bytes a vehicle).

#include "session/session_store.h"
#include "stock/stock_fields.h"

#include "db/db_connection.h"

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace zelvan {

struct ImportProblem {
    long line = 0;          // of the file, from 1 (the header is line 1)
    std::string column;     // as the header names it; empty for the whole line
    std::string value;      // as the file gives it
    std::string reason;     // French
    bool duplicate = false; // a vehicle in stock already: left out, not a fault
    bool warning = false;   // in another dealership's stock, imported all the same

    // "ligne 12, colonne « P.V. », valeur « 12,5,0 » : montant attendu (...)"
    std::string text() const;
};

struct ImportOptions {
    bool dryRun = false;
    bool skipInvalid = false;
    std::string sourceName; // the file's name, for the audit
    // When set, each problem goes here as it is found and is not kept in the report (a file
    // of many bad lines then costs no memory).
    std::function<void(const ImportProblem&)> onProblem;
    // When set, run in the import's transaction just before it commits; false (and `error`)
    // refuses the whole import. A page records there that its form was used.
    std::function<bool(DbConnection&, std::string& error)> beforeCommit;
};

struct ImportReport {
    enum class Outcome {
        Imported, // written and committed (maybe nothing, when every line was left out)
        Checked,  // dryRun: would have been imported
        Refused,  // nothing written: `failure`, or bad lines without skipInvalid
    };
    Outcome outcome = Outcome::Refused;
    std::string failure; // French, for a refusal of the whole file (header, rights, database)
    long lines = 0;      // data lines read (empty lines aside)
    long imported = 0;   // written, or that would be (dryRun)
    long invalid = 0;    // lines with at least one problem
    long duplicates = 0; // left out as in stock already
    long warned = 0;     // imported though in another dealership's stock
    std::vector<ImportProblem> problems; // unless ImportOptions::onProblem took them

    // The French summary: what was done, and why not when nothing was.
    std::string summary(StockKind kind, const ImportOptions& options) const;
};

// The account of `login` as an import or export runs for it; nullopt and `error` (French)
// when there is none.
std::optional<SessionUser> accountOf(DbConnection& db, const std::string& login,
                                     std::string& error);

class StockImport {
public:
    // Imports the file `in` for `importer`, who must be in SUPERADMINS. On PostgreSQL the
    // connection is given the importer's dealership for the transaction (row-level security).
    static ImportReport run(DbConnection& db, const SessionUser& importer, StockKind kind,
                            std::istream& in, const ImportOptions& options);
};

} // namespace zelvan
