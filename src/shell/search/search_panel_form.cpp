#include "shell/search/search_panel_form.h"

#include "ui_search_panel.h"

namespace zelvan {

SearchPanelForm::SearchPanelForm(QFrame& panel)
    : ui_(std::make_unique<Ui::SearchPanelForm>()), panel_(panel) {
    ui_->setupUi(&panel);
    // The found record's lines show server texts: never read as HTML.
    for (QLabel* label :
         {ui_->LbInfSearch1, ui_->LbInfSearch2, ui_->LbInfSearch3, ui_->LbInfSearch4})
        label->setTextFormat(Qt::PlainText);
}

SearchPanelForm::~SearchPanelForm() = default;

} // namespace zelvan
