#include "costs/cost_totals.h"

#include "formats/sql_literal.h"

#include <cmath>

namespace zelvan {

namespace {
QDateTime dateOrNow(const QString& text, const QDateTime& now) {
    const std::optional<QDate> date = ParseDayMonthYear(text, now.date());
    return date ? QDateTime(*date, QTime(0, 0)) : now;
}

CostKind kindOf(const QString& type) {
    const QString upper = type.toUpper();
    if (upper == u"FIXE")
        return kCostFixed;
    if (upper == u"INTERNE")
        return kCostInternal;
    if (upper == u"EXTERNE")
        return kCostExternal;
    return kCostOther;
}
} // namespace

double CostNumber(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString CostAmountText(double amount) {
    return QString::number(amount, 'f', 2);
}

QString CostTotals::shown(double sum) {
    return sum == 0 ? QString() : CostAmountText(sum);
}

CostTotals SumCostLines(std::span<const TsLine> lines, const QString& deliveryDate,
                        const QDateTime& now) {
    CostTotals totals;
    const QDateTime base = dateOrNow(deliveryDate, now);
    // The first day of the next month, at the base's time of day.
    totals.cutoff =
        QDateTime(QDate(base.date().year(), base.date().month(), 1).addMonths(1), base.time());
    for (const TsLine& line : lines) {
        const CostKind kind = kindOf(line.cell(CostCell::TypeFrevo).CurrentValue);
        const double amount = CostNumber(line.cell(CostCell::MontantHT).CurrentValue);
        totals.all[kind] += amount;
        totals.all[kCostAll] += amount;
        if (dateOrNow(line.cell(CostCell::DateFrevo).CurrentValue, now) < totals.cutoff) {
            totals.toMonthEnd[kind] += amount;
            totals.toMonthEnd[kCostAll] += amount;
        }
    }
    return totals;
}

MarginTexts ComputeMargins(const MarginInput& in) {
    MarginTexts out;
    QString costText = in.costTotal;
    costText.remove(u' ');
    const double costs = CostNumber(costText);
    out.costTotal = CostAmountText(costs);
    if (in.vatModeCount <= 0)
        return out;
    const bool vatOnWhole = in.vatMode == 1;
    const double difference = CostNumber(in.salePrice) - CostNumber(in.tradeInPrice);
    const double vat = vatOnWhole ? 0.0 : difference / 1.196 * 0.196;
    out.vat = CostAmountText(vat);
    // The VAT as the field shows it, rounded to two decimals, enters the margin.
    const double x = CostNumber(in.tpvo) + difference - CostNumber(out.vat);
    const double gross = vatOnWhole ? x / 1.196 : x;
    out.gross = CostAmountText(gross);
    out.net = CostAmountText(gross - costs - CostNumber(in.warrantyPrice));
    out.computed = true;
    return out;
}

} // namespace zelvan
