#pragma once
// The cost totals by kind of cost, in all and up to the end of the delivery month, and the
// VAT and margins of the sale. Pure: the control reads the fields and shows the texts.

#include "costs/cost_lines.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <span>

namespace zelvan {

// A field's number: "0.00" writing, or 0 for text that is no number.
double CostNumber(const QString& text);
QString CostAmountText(double amount); // "0.00": point, no thousands separator

// Rows of the totals table: other kinds, FIXE, INTERNE, EXTERNE, all.
enum CostKind { kCostOther = 0, kCostFixed, kCostInternal, kCostExternal, kCostAll, kCostKinds };

struct CostTotals {
    std::array<double, kCostKinds> all{};
    std::array<double, kCostKinds> toMonthEnd{};
    QDateTime cutoff; // the first day of the month after the delivery month

    // The text a total field shows: empty for exactly 0.
    static QString shown(double sum);
};

// `deliveryDate` is cDateLivraison's text; `now` stands in for a missing delivery date and
// for a cost line without a date.
CostTotals SumCostLines(std::span<const TsLine> lines, const QString& deliveryDate,
                        const QDateTime& now);

struct MarginInput {
    QString costTotal;    // CostTotalText, blanks allowed
    int vatModeCount = 0; // items of cModeTVA: none, no margins
    int vatMode = 0;      // its item index: 1 is VAT on the whole price
    QString salePrice, tradeInPrice, tpvo, warrantyPrice;
};

struct MarginTexts {
    QString costTotal; // cTotFrevo, always written
    bool computed = false;
    QString vat, gross, net;
};

MarginTexts ComputeMargins(const MarginInput& in);

} // namespace zelvan
