#pragma once
// The used vehicle's price fields as the cost grid sees them (RecordMargins): the fields
// stay the record's; a computed text put into a bound field is tracked as a typed change.

#include "shell/interfaces/record_margins.h"

namespace zelvan {

class RecordSheets;
class RecordView;

class MarginFields final : public RecordMargins {
public:
    MarginFields(RecordSheets& sheets, RecordView& view) : sheets_(sheets), view_(view) {}

    QString deliveryDateText() const override;
    MarginInput marginInput(const QString& costTotal) const override;
    void showMargins(const MarginTexts& margins) override;

private:
    RecordSheets& sheets_;
    RecordView& view_;
};

} // namespace zelvan
