#pragma once
// The customer tab's action grid ngAction (action_sheet.ui).
// Its form is set up on the frame's own Sheet07 (after the customer's fields), so the widgets keep
// the names, geometry, stacking and focus order the frame gave them.

#include <memory>

class QWidget;
namespace Ui {
class ActionSheet;
}

namespace zelvan {

class ActionSheet {
public:
    explicit ActionSheet(QWidget& sheet);
    ~ActionSheet();
    ActionSheet(const ActionSheet&) = delete;
    ActionSheet& operator=(const ActionSheet&) = delete;

    Ui::ActionSheet& ui() const { return *ui_; }

private:
    std::unique_ptr<Ui::ActionSheet> ui_;
};

} // namespace zelvan
