#pragma once
// What the cost grid needs of the record's price fields: the delivery date its month-end
// totals are cut at, what the VAT and margins are computed from, and where they are shown.
// The record implements it over its own fields; the grid never sees those widgets.

#include "costs/cost_totals.h"

#include <QString>

namespace zelvan {

class RecordMargins {
public:
    // cDateLivraison as shown.
    virtual QString deliveryDateText() const = 0;
    // The VAT mode and prices as shown, with `costTotal` as the cost lines' total.
    virtual MarginInput marginInput(const QString& costTotal) const = 0;
    // cTotFrevo always; the VAT and both margins when they were computed. A bound field
    // tracks each change like a typed one.
    virtual void showMargins(const MarginTexts& margins) = 0;

protected:
    ~RecordMargins() = default;
};

} // namespace zelvan
