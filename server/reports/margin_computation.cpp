#include "reports/margin_computation.h"

#include "db/ascii_case.h"

#include <cctype>
#include <cmath>

namespace zelvan::reports {
namespace {

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

double cents(double v) {
    return std::round(v * 100.0) / 100.0;
}

void add(CostSums& sums, const std::string& type, double amount) {
    sums.total += amount;
    if (type == "FIXE")
        sums.fixed += amount;
    else if (type == "INTERNE")
        sums.internal += amount;
    else if (type == "EXTERNE")
        sums.external += amount;
    else
        sums.other += amount;
}

} // namespace

bool parseIsoDate(const std::string& iso, Instant& out) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-')
        return false;
    int parts[3] = {0, 0, 0};
    const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(iso[i])))
                return false;
            parts[p] = parts[p] * 10 + (iso[i] - '0');
        }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > daysInMonth(parts[0], parts[1]))
        return false;
    out = Instant{parts[0], parts[1], parts[2], 0};
    return true;
}

CostTotals computeCostTotals(const std::vector<CostLine>& lines, const std::string& deliveryDate,
                             const Instant& now) {
    CostTotals totals;
    Instant base;
    if (!parseIsoDate(deliveryDate, base))
        base = now;
    totals.cutoff = base.month == 12 ? Instant{base.year + 1, 1, 1, base.seconds}
                                     : Instant{base.year, base.month + 1, 1, base.seconds};
    totals.monthEnd = Instant{base.year, base.month, daysInMonth(base.year, base.month), 0};
    for (const CostLine& line : lines) {
        const std::string type = upperAscii(line.type);
        Instant when;
        if (!parseIsoDate(line.date, when))
            when = now;
        add(totals.all, type, line.amount);
        if (when < totals.cutoff)
            add(totals.untilCutoff, type, line.amount);
    }
    return totals;
}

Margins computeMargins(const MarginInputs& in) {
    Margins m;
    m.costTotal = cents(in.costTotal);
    m.difference = in.salePrice - in.tradeInPrice;
    const bool vatOnMargin = in.vatModeIndex == 1;
    m.vat = vatOnMargin ? 0.0 : cents(m.difference / (1.0 + kVatRate) * kVatRate);
    const double x = in.tpvo + m.difference - m.vat;
    m.gross = vatOnMargin ? x / (1.0 + kVatRate) : x;
    m.net = m.gross - m.costTotal - in.warrantyPrice;
    return m;
}

} // namespace zelvan::reports
