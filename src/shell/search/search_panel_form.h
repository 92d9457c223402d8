#pragma once
// The search panel's declared widgets (search_panel.ui): the prompt, the typed value, its buttons
// and the found record's lines. Its form is set up on the frame's own PanelSearch (last, after
// every tab), so the widgets keep the names, geometry, stacking and focus order the frame gave
// them.

#include <memory>

class QFrame;
namespace Ui {
class SearchPanelForm;
}

namespace zelvan {

class SearchPanelForm {
public:
    explicit SearchPanelForm(QFrame& panel);
    ~SearchPanelForm();
    SearchPanelForm(const SearchPanelForm&) = delete;
    SearchPanelForm& operator=(const SearchPanelForm&) = delete;

    Ui::SearchPanelForm& ui() const { return *ui_; }
    QFrame& panel() const { return panel_; }

private:
    std::unique_ptr<Ui::SearchPanelForm> ui_;
    QFrame& panel_;
};

} // namespace zelvan
