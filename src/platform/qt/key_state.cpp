#include "platform/qt/key_state.h"

#include <QGuiApplication>

namespace zelvan {

static std::optional<Qt::KeyboardModifiers>& override() {
    static std::optional<Qt::KeyboardModifiers> o;
    return o;
}

Qt::KeyboardModifiers KeyboardModifiers() {
    if (override())
        return *override();
    if (!QGuiApplication::instance())
        return Qt::NoModifier;
    return QGuiApplication::queryKeyboardModifiers();
}

bool CtrlHeld() {
    return KeyboardModifiers().testFlag(Qt::ControlModifier);
}

void SetKeyboardModifiersOverride(std::optional<Qt::KeyboardModifiers> modifiers) {
    override() = modifiers;
}

} // namespace zelvan
