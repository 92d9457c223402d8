#pragma once
// The export of a dealership's stock of one record kind as CSV, in the columns the import
// reads (stock_fields.h): a header of the fields' captions (the column name where a caption
// is missing or shared), ';' between fields, French amounts ("12500,50"), dates (31/12/2024)
// and yes/no (Oui, Non), UTF-8 with a byte order mark and Windows line ends, as spreadsheets
// open it. Export then import into an empty database gives the same stock. Rows are written as
// they are read: memory does not grow with the stock.

#include "session/session_store.h"
#include "stock/stock_fields.h"

#include "db/db_connection.h"

#include <ostream>
#include <string>
#include <vector>

namespace zelvan {

struct ExportReport {
    std::string failure; // French; empty on success
    long rows = 0;
};

class StockExport {
public:
    // The records of `kind` of the exporter's dealership, ordered by their number. The
    // exporter must be in SUPERADMINS, or in GERANTS for vehicles (the file holds purchase
    // prices and margins' inputs, which both see; customers are SUPERADMINS' alone).
    static ExportReport run(DbConnection& db, const SessionUser& exporter, StockKind kind,
                            std::ostream& out);
    // The same for the records of `kind` whose number (idTVO, idClient) is in `numbers`, in
    // that order (a page's table as it is sorted). Memory grows with the selection, not with
    // the stock.
    static ExportReport run(DbConnection& db, const SessionUser& exporter, StockKind kind,
                            const std::vector<long long>& numbers, std::ostream& out);

private:
    static ExportReport write(DbConnection& db, const SessionUser& exporter, StockKind kind,
                              const std::vector<long long>* numbers, std::ostream& out);
};

// One CSV field: quoted when it holds the separator, a quote, a line break or blanks at an end.
std::string csvField(const std::string& value, char separator);

} // namespace zelvan
