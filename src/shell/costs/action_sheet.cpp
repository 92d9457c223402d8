/*
 * Builds the generated form on a widget handed in and gives its grid the look from ApplyGridLook.
 */
#include "shell/costs/action_sheet.h"

#include "shell/costs/cost_sheet.h"
#include "ui_action_sheet.h"

namespace zelvan {

ActionSheet::ActionSheet(QWidget& sheet) : ui_(std::make_unique<Ui::ActionSheet>()) {
    ui_->setupUi(&sheet);
    ApplyGridLook(*ui_->ngAction);
}

ActionSheet::~ActionSheet() = default;

} // namespace zelvan
