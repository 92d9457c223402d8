#pragma once

namespace Ui {
class TAxZelvan;
}
class QWidget;

namespace zelvan {

// What the .ui cannot say about the form's look: tool-bar icons, the splash picture, the red
// of the warning banner and outcome label, plain-text diagnostic labels, and the two panels
// that float over the form.

void ApplyFormLook(Ui::TAxZelvan& ui, QWidget* form);
// The version label turns red when the installed version is not the one the page expects.
void SetVersionWarning(Ui::TAxZelvan& ui, bool warning);
// PanelSplash covers the whole form; PanelSearch stands under the tool bar, at the right.
void PlaceOverlays(Ui::TAxZelvan& ui, QWidget* form);

} // namespace zelvan
