#include "platform/qt/control_binding.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVariant>

namespace zelvan {

namespace {
constexpr char kTagProperty[] = "Tag";
}

int ControlTag(const QObject* control) {
    return control ? control->property(kTagProperty).toInt() : 0;
}

void SetControlTag(QObject* control, int tag) {
    control->setProperty(kTagProperty, tag);
}

bool ControlHandlers::has(QWidget* control, ControlEvent event) const {
    const Key key{control, event};
    return handlers_.count(key) != 0 || keyHandlers_.count(key) != 0;
}

void ControlHandlers::set(QWidget* control, ControlEvent event, Handler handler) {
    handlers_[{control, event}] = std::move(handler);
    wire(control, event);
}

void ControlHandlers::setKey(QWidget* control, ControlEvent event, KeyHandler handler) {
    keyHandlers_[{control, event}] = std::move(handler);
    wire(control, event);
}

bool ControlHandlers::setIfNone(QWidget* control, ControlEvent event, Handler handler) {
    if (has(control, event))
        return false;
    set(control, event, std::move(handler));
    return true;
}

bool ControlHandlers::fire(QWidget* control, ControlEvent event) {
    const auto it = handlers_.find({control, event});
    if (it == handlers_.end())
        return false;
    // A copy: the handler may replace itself.
    const Handler handler = it->second;
    handler(control);
    return true;
}

void ControlHandlers::forwardKeys(QWidget* from, QWidget* control) {
    if (!forwarded_.count(from))
        connect(from, &QObject::destroyed, this, [this, from] { forwarded_.erase(from); });
    forwarded_[from] = control;
    from->removeEventFilter(this);
    from->installEventFilter(this);
}

void ControlHandlers::wire(QWidget* control, ControlEvent event) {
    bool& done = wired_[{control, event}];
    if (done)
        return;
    done = true;
    const auto run = [this, control, event] { fire(control, event); };
    switch (event) {
    case ControlEvent::Change:
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            connect(edit, &QLineEdit::textEdited, this, run);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
            connect(memo, &QPlainTextEdit::textChanged, this, run);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            connect(combo, &QComboBox::activated, this, run);
            if (combo->lineEdit())
                connect(combo->lineEdit(), &QLineEdit::textEdited, this, run);
        } else if (auto* list = qobject_cast<QListWidget*>(control)) {
            connect(list, &QListWidget::itemSelectionChanged, this, run);
        }
        break;
    case ControlEvent::Click:
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            connect(button, &QAbstractButton::clicked, this, run);
        else if (auto* list = qobject_cast<QListWidget*>(control))
            connect(list, &QListWidget::itemSelectionChanged, this, run);
        break;
    default:
        // Keys and focus: one filter serves every such event of the control.
        control->removeEventFilter(this);
        control->installEventFilter(this);
        break;
    }
}

bool ControlHandlers::runKey(QWidget* control, ControlEvent event, QKeyEvent* key) {
    const auto it = keyHandlers_.find({control, event});
    if (it == keyHandlers_.end())
        return false;
    const KeyHandler handler = it->second;
    return handler(control, key);
}

bool ControlHandlers::eventFilter(QObject* watched, QEvent* event) {
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control)
        return false;
    if (const auto it = forwarded_.find(watched); it != forwarded_.end()) {
        // Only the keys: the popup's focus and the rest are its own.
        if (!it->second ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        control = it->second;
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (runKey(control, ControlEvent::KeyDown, key))
            return true;
        return !key->text().isEmpty() && runKey(control, ControlEvent::KeyPress, key);
    }
    case QEvent::KeyRelease:
        return runKey(control, ControlEvent::KeyUp, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
        fire(control, ControlEvent::Enter);
        break;
    case QEvent::FocusOut:
        fire(control, ControlEvent::Exit);
        break;
    default:
        break;
    }
    return false;
}

} // namespace zelvan
