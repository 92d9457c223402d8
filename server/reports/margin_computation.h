#pragma once
// Cost totals and margins of a used vehicle, computed the way the record editor shows them on
// screen, so that the filed margin sheet and the screen agree to the cent.

#include <string>
#include <vector>

namespace zelvan::reports {

// A calendar instant to the second; dates without a time are at midnight.
struct Instant {
    int year = 0, month = 0, day = 0;
    int seconds = 0; // of the day
    auto operator<=>(const Instant&) const = default;
};

// 'yyyy-mm-dd' (anything after the date is ignored); false when `iso` holds no valid date.
bool parseIsoDate(const std::string& iso, Instant& out);

struct CostLine {
    std::string date; // ISO, may be empty
    std::string type; // FIXE, INTERNE, EXTERNE, anything else
    std::string label;
    std::string supplier;
    std::string invoice;
    double amount = 0; // excluding VAT
};

// Sums by kind of cost; `other` is every type that is none of the three named ones.
struct CostSums {
    double other = 0, fixed = 0, internal = 0, external = 0, total = 0;
};

struct CostTotals {
    CostSums all;
    CostSums untilCutoff; // lines dated before the end of the delivery month
    Instant cutoff;
    Instant monthEnd; // the last day before the cut-off
};

// The cut-off is the first day of the month after the delivery date, or after `now` when
// there is no delivery date (then at now's time of day). A line without a date counts as
// dated `now`. Types compare case-insensitively.
CostTotals computeCostTotals(const std::vector<CostLine>& lines, const std::string& deliveryDate,
                             const Instant& now);

// Standard French VAT rate the editor applies to price differences.
inline constexpr double kVatRate = 0.196;

struct MarginInputs {
    double salePrice = 0, tradeInPrice = 0, tpvo = 0, warrantyPrice = 0;
    double costTotal = 0; // all cost lines
    int vatModeIndex = 0; // 0-based position in the VAT mode list
};

struct Margins {
    double costTotal = 0;  // as shown: rounded to the cent
    double difference = 0; // sale − trade-in
    double vat = 0;        // rounded to the cent, as the margins use it
    double gross = 0, net = 0;
};

// The VAT mode's 0-based position from ModeTVA as a record stores it: the 1-based item number,
// 0 or none meaning the first item.
inline int vatModeIndexOf(long long stored) {
    return stored <= 1 ? 0 : static_cast<int>(stored - 1);
}

// Mode 1 carries no VAT of its own: the gross margin is the difference without the VAT it
// contains. Any other mode takes the VAT contained in the difference out first.
Margins computeMargins(const MarginInputs& in);

} // namespace zelvan::reports
