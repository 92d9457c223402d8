#pragma once
// A vehicle's sale price (PrixVente) over time, from the audit trail: every accepted write of
// the vehicle that set it (its creation, and each update that changed it), by users of the
// session's dealership, oldest first. One statement, on the audit's index of table and row.

#include "protocol/stock_chart.h"

#include "db/db_connection.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvan {

struct PriceChange {
    std::string at;               // the audit's UTC 'yyyy-mm-dd hh:mm:ss'
    std::string who;              // "login (Prénom Nom)"
    std::optional<double> before; // none: no price (a creation, or a price emptied)
    std::optional<double> after;  // none: the price emptied
};

struct PriceHistory {
    std::vector<PriceChange> changes;
    std::string failure; // French; empty on success
};

PriceHistory readPriceHistory(DbConnection& db, const std::string& concession, long long idVO);

// The steps a chart draws: the price before the first change from `entryDate` (when the
// audit knows it), then each change from its local day; `current` alone from `entryDate`
// when the audit holds no change. Two changes on one day keep the later.
std::vector<PriceStep> priceSteps(const std::vector<PriceChange>& changes,
                                  const std::string& entryDate, std::optional<double> current);

// The audit's UTC time as the server's local 'yyyy-mm-dd'; empty when it is unreadable.
std::string localDayOf(const std::string& utc);

} // namespace zelvan
