#pragma once
// Key states the control asks for outside a key event (Ctrl forcing fresh lists at start-up).
// Tests set the state instead of holding a key.

#include <Qt>
#include <optional>

namespace zelvan {

// The modifiers held now: the override when one is set, else the keyboard's state.
Qt::KeyboardModifiers KeyboardModifiers();
bool CtrlHeld();

// Sets (or, with nullopt, removes) the state KeyboardModifiers reports.
void SetKeyboardModifiersOverride(std::optional<Qt::KeyboardModifiers> modifiers);

} // namespace zelvan
