#pragma once
// The cost tab's declared widgets (cost_sheet.ui): the grid ngFrevo and the totals under it.
// Its form is set up on the frame's own Sheet05, so the widgets keep the names,
// geometry, stacking and focus order the frame gave them.

#include <memory>

class QTableWidget;
class QWidget;
namespace Ui {
class CostSheet;
}

namespace zelvan {

// The look the .ui cannot say of both grids (ngFrevo, ngAction): no row header, sky-blue
// selection.
void ApplyGridLook(QTableWidget& grid);

class CostSheet {
public:
    explicit CostSheet(QWidget& sheet);
    ~CostSheet();
    CostSheet(const CostSheet&) = delete;
    CostSheet& operator=(const CostSheet&) = delete;

    Ui::CostSheet& ui() const { return *ui_; }
    QWidget& sheet() const { return sheet_; }

private:
    std::unique_ptr<Ui::CostSheet> ui_;
    QWidget& sheet_;
};

} // namespace zelvan
