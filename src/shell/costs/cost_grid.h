#pragma once
// The reconditioning cost grid ngFrevo and the totals, VAT and margins that follow it. It
// keeps the cost lines (line 0: the column descriptors; line n: grid row n - 1), shows them,
// turns each committed cell change into the line's pending statement and asks the control
// to save it at once. TAxZelvan owns one and publishes its steps under the system's names.
//
// Failures: a statement the server refuses stays pending on its line (SaveChanges reports
// it in the warning panel); the line keeps its shown values and the next save sends it
// again. A reply file that cannot be read throws IoError, which the grid's event handlers
// absorb.

#include "costs/cost_lines.h"
#include "edit/pending_journal.h"
#include "shell/interfaces/cost_line_sender.h"

#include <QColor>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class QAbstractItemDelegate;
class QCompleter;
class QLineEdit;
class QTableWidget;
class QWidget;
namespace Ui {
class CostSheet;
}

namespace zelvan {

class RecordState;
class SaveCursor;
class PageContext;
class RecordCommands;
class ControlFrame;
class CostSheet;
class RecordMargins;

// The background of grid cells the user may not change (the system's inactive border grey).
QColor InactiveBorderColour();
// Captions, widths and hidden columns of cells 1 to 8 as the description configures them.
void ApplyGridColumns(QTableWidget* grid, const CostColumns& columns);

class CostGrid : public CostLineSender {
public:
    CostGrid(PageContext& page, RecordCommands& commands, ControlFrame& frame, CostSheet& form,
             RecordMargins& margins, RecordState& record);
    ~CostGrid();
    CostGrid(const CostGrid&) = delete;
    CostGrid& operator=(const CostGrid&) = delete;

    // Configures the columns (while idFrevo is shown), fills the rows from the record reply
    // and computes the totals.
    void LoadInfoFrevo();
    // Rebuilds the pending statement of line |n| (a negative n asks for its delete); true
    // when one is pending. The totals and the Save and New buttons follow.
    bool TestFrevoUpdate(int n);
    void UpdateCumulFrevo();
    void UpdateTVAetMarges();
    // The cost part of a save: sends the first pending line; true when a request went out.
    bool SendFirstCostLine(SaveCursor& cursor) override;

    // Grid events (row and column of the grid).
    // Runs when a cell editor opens, with the cell's value; the description and supplier
    // columns get their typing completion on `editor`.
    void ngFrevoEdit(int col, int row, const QString& value, QLineEdit* editor = nullptr);
    void ngFrevoAfterEdit();
    void ngFrevoChange(int col, int row);
    // False refuses the value (the warning box was shown).
    bool ngFrevoEditAccept(int col, int row, const QString& value);
    bool ngFrevoBeforeSelect(int row);
    void ngFrevoCellClick(int col, int row);

    // State read by the control's tests.
    std::vector<TsLine> CostLines{TsLine{}}; // line 0 holds the column descriptors
    QString AddRightsToken;
    bool NewCostLine = false;
    QStringList TypeFrevoItems;
    QString CompletionColumn; // "ngFrevo" + column while an editor has its completion

    // The texts a typing completion offers in the description column (3) or supplier column (5).
    QStringList FillCostCompletion(int col) const;
    // Whether the user may change cell `col` of grid row `row`.
    bool cellEditable(int col, int row) const;

private:
    JournalKey journalKey(const TsLine& line, size_t index) const;
    void configureColumns();
    void showRow(int row);
    void appendPlaceholder();
    // What reading lines needs: line 0, the add right, the rights of this user.
    CostLinesInput linesInput(const QString& recordDoc) const;
    int costPage() const;

    PageContext& page_;
    RecordCommands& commands_;
    ControlFrame& frame_;
    CostSheet& sheet_;
    Ui::CostSheet& form_;
    RecordMargins& margins_;
    RecordState& record_;
    QTableWidget* grid_;
    QCompleter* completion_ = nullptr;
    QAbstractItemDelegate* delegate_ = nullptr;
    std::array<QMetaObject::Connection, 2> connections_;
    int generation_ = 0; // counts loads: a handler that reloaded the grid stops there
    bool reverting_ = false;
};

} // namespace zelvan
