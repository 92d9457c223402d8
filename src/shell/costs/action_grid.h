#pragma once
// The customer's follow-up actions in the grid ngAction, for display only: nothing typed
// there is tracked or saved. TAxZelvan owns one and publishes LoadInfoAction.
//
// Failures: none of its own; a reply without actions shows an empty grid.

#include "costs/cost_lines.h"

#include <vector>

class QTableWidget;

namespace zelvan {

class RecordState;
class ActionSheet;

class ActionGrid {
public:
    ActionGrid(ActionSheet& form, RecordState& record);

    // Configures the columns (while the first one is shown) and fills one row per action of
    // the customer reply, at most 99.
    void LoadInfoAction();

    // State read by the control's tests: line 0 holds the column descriptors.
    std::vector<TsLine> ActionLines{TsLine{}};
    QString AddRightsToken;

private:
    void configureColumns();

    RecordState& record_;
    QTableWidget* grid_;
};

} // namespace zelvan
