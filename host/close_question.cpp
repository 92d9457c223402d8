#include "close_question.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

namespace zelvan {

namespace {
// Calls one of the control's published methods; false when it has none.
bool callControl(QWidget* control, const char* method, bool* answer) {
    if (!control || control->metaObject()->indexOfMethod(QByteArray(method) + "()") < 0)
        return false;
    return QMetaObject::invokeMethod(control, method, Qt::DirectConnection,
                                     Q_RETURN_ARG(bool, *answer));
}
} // namespace

CloseAnswer AskBeforeClosing(QWidget* window) {
    QMessageBox box(window);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("Zelvan"));
    box.setText(QStringLiteral(
        "Des modifications n'ont pas été enregistrées. Les enregistrer avant de fermer ?"));
    QPushButton* save = box.addButton(QStringLiteral("Enregistrer"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Ne pas enregistrer"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return CloseAnswer::Save;
    if (box.clickedButton() == discard)
        return CloseAnswer::Discard;
    return CloseAnswer::Cancel;
}

bool ControlHasPendingEdits(QWidget* control) {
    bool pending = false;
    return callControl(control, "HasPendingEdits", &pending) && pending;
}

CloseGuard::CloseGuard(QWidget* window, QWidget* control, CloseAsker ask)
    : window_(window), control_(control), ask_(std::move(ask)) {
    window_->installEventFilter(this);
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::Close || !ask_ ||
        !ControlHasPendingEdits(control_))
        return false;
    bool closes = true;
    switch (ask_(window_)) {
    case CloseAnswer::Save: {
        bool saved = false;
        closes = callControl(control_, "SaveBeforeClose", &saved) && saved;
        break;
    }
    case CloseAnswer::Discard: {
        bool done = false;
        callControl(control_, "DiscardPendingEdits", &done);
        break;
    }
    case CloseAnswer::Cancel:
        closes = false;
        break;
    }
    if (closes)
        return false;
    event->ignore();
    return true;
}

} // namespace zelvan
