#pragma once
// The control's Tag and its one-handler-per-event binding. A Tag is an integer property on
// the widget (0: not bound to a field). Each widget has at most one handler per event; the
// Qt signal or event behind it is wired once, on the first install.
//
// Change handlers run for the user's changes only: QLineEdit::textEdited and
// QComboBox::activated (plus its line edit's textEdited when editable) are user-only
// signals; QPlainTextEdit::textChanged and QListWidget::itemSelectionChanged also fire for
// the program's changes, so the program fills those widgets under a QSignalBlocker.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>

class QKeyEvent;

namespace zelvan {

int ControlTag(const QObject* control);
void SetControlTag(QObject* control, int tag);

enum class ControlEvent { Change, Click, KeyDown, KeyPress, KeyUp, Enter, Exit };

class ControlHandlers : public QObject {
public:
    // Key handlers answer true to eat the key.
    using Handler = std::function<void(QWidget*)>;
    using KeyHandler = std::function<bool(QWidget*, QKeyEvent*)>;

    explicit ControlHandlers(QObject* parent = nullptr) : QObject(parent) {}

    bool has(QWidget* control, ControlEvent event) const;
    void set(QWidget* control, ControlEvent event, Handler handler);
    void setKey(QWidget* control, ControlEvent event, KeyHandler handler);
    // Installs only when the control has no handler for the event yet; true when installed.
    bool setIfNone(QWidget* control, ControlEvent event, Handler handler);
    // Runs the control's handler as if the event had happened; false when it has none.
    bool fire(QWidget* control, ControlEvent event);
    // The keys `from` receives (a popup that takes the keyboard while `control` keeps the
    // focus, as a completion list does) run the control's key handlers first. Install it
    // after the popup's own filters, so that it sees the keys before they do; another call
    // for `from` replaces the control.
    void forwardKeys(QWidget* from, QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Key = std::pair<QWidget*, ControlEvent>;
    void wire(QWidget* control, ControlEvent event);
    bool runKey(QWidget* control, ControlEvent event, QKeyEvent* key);

    std::map<Key, Handler> handlers_;
    std::map<Key, KeyHandler> keyHandlers_;
    std::map<Key, bool> wired_;
    std::map<QObject*, QPointer<QWidget>> forwarded_;
};

} // namespace zelvan
