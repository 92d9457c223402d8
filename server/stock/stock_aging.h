#pragma once
// The vehicles a dealership has in stock, as its managers read them: how long each has stood,
// what it cost, what it sells for and the gross margin the record editor shows for it.
//
// A vehicle is in stock from its entry (DateEntree) until it is delivered (DateLivraison) or
// leaves otherwise (DateAnnulation: a management vehicle's exit, a new one's cancellation). Its
// days in stock are the editor's: from the entry to the order date (DateOrdre, the sale) when
// it is sold, else to today; a negative count is 0. Costs are its cost lines' total and the
// margin the editor's gross margin, both from reports/margin_computation.h.

#include "reports/margin_computation.h"
#include "stock/stock_fields.h"

#include "db/db_connection.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// The aging bands, oldest last; NoEntryDate holds the vehicles whose entry date is missing or
// unreadable, whose age is not known.
enum class AgingBand { UpTo30, UpTo60, UpTo90, Over90, NoEntryDate };
constexpr std::size_t kAgingBands = 5;

struct AgingBandName {
    AgingBand band;
    const char* code;  // as the page's address names it: "0-30", ... "sans-date"
    const char* label; // French
};
const std::array<AgingBandName, kAgingBands>& agingBands();
const AgingBandName& agingBandName(AgingBand band);

// Days from `from` to `to`, both 'yyyy-mm-dd'; nullopt when either is no date.
std::optional<long long> daysBetween(const std::string& from, const std::string& to);
// The band of a count of days (none: no entry date). 30 is the last day of the first band,
// 31 the first of the second, and so on; over 90 is the last.
AgingBand bandOf(std::optional<long long> days);

struct StockVehicle {
    long long idVO = 0, idTVO = 0;
    StockKind kind = StockKind::Used;
    std::string site, number, brand, model, plate; // number: NVO as text, may be empty
    std::string entryDate, saleDate;               // ISO; empty when none
    bool sold = false;                             // a readable order date
    std::optional<long long> days;                 // none without a readable entry date
    AgingBand band = AgingBand::NoEntryDate;
    std::optional<double> purchasePrice, salePrice; // none when the record has none
    double costs = 0;                               // all its cost lines, excluding VAT
    double grossMargin = 0;
    // What the dealership has put into it: purchase price and costs.
    double capital() const { return purchasePrice.value_or(0) + costs; }
};

struct StockReading {
    std::vector<StockVehicle> vehicles; // by idVO
    std::string failure;                // French; empty on success
};

// The stock of `concession` on the day `today` ('yyyy-mm-dd'); `now` dates the cost lines
// that carry none, as the editor does. Two statements whatever the stock's size.
StockReading readStock(DbConnection& db, const std::string& concession, const std::string& today,
                       const reports::Instant& now);

} // namespace zelvan
