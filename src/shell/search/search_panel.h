#pragma once
// Finding and browsing records: the search panel (by record number or registration) and
// the tool bar's previous and next buttons. Each step asks AxQuery for one neighbouring row;
// the row found becomes the record shown. TAxZelvan owns one and publishes its handlers.
//
// Failures: a refused or unreachable query leaves the request layer's text in LbDebugInfo0
// and the warning panel; no neighbour or no exact match is a text in LbDebugInfo0 and
// LbInfSearch4. The record on screen then stays. A reply file that cannot be read throws
// IoError, which the handlers absorb.

#include "search/record_search.h"

#include <QString>

class QFrame;
namespace Ui {
class SearchPanelForm;
}

namespace zelvan {

class RecordState;
class PageContext;
class RecordCommands;
class ControlFrame;
class SearchPanelForm;

class SearchPanel {
public:
    SearchPanel(PageContext& page, RecordCommands& commands, ControlFrame& frame,
                SearchPanelForm& form, RecordState& record);

    // direction 1 next, 0 first at or after the typed value, -1 previous.
    void HttpSearchNVO(int direction);

    void JvXPBtnSearchClick();
    void JvXPBtnSearchImmatClick();
    void BtnOKSearchClick();
    void BtnCancelSearchClick();
    void BtnPrevSearchClick();
    void BtnNextSearchClick();
    void JvXPPrevClick();
    void JvXPNextClick();

    SearchMode Mode = SearchMode::Number;
    QString FoundId;

private:
    void openPanel(const QString& prompt, const QString& next, const QString& previous);
    void neighbour(int direction);
    void browse(int direction);
    // The row found becomes the record shown: the vehicle, or the customer when one is shown.
    void showFound();

    PageContext& page_;
    RecordCommands& commands_;
    ControlFrame& frame_;
    Ui::SearchPanelForm& form_;
    QFrame* panel_;
    RecordState& record_;
    bool customerSearch_ = false;
};

} // namespace zelvan
