#include "platform/qt/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace zelvan {

static MessageAnswer showWithQt(const MessageRequest& r) {
    QMessageBox box(r.parent);
    box.setWindowTitle(r.title);
    box.setText(r.text);
    switch (r.icon) {
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    if (r.buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

static MessageBoxHandler& handler() {
    static MessageBoxHandler h;
    return h;
}

MessageAnswer ShowMessageBox(const MessageRequest& request) {
    const MessageBoxHandler& h = handler();
    return h ? h(request) : showWithQt(request);
}

void ShowMessage(QWidget* parent, const QString& text) {
    ShowMessageBox(
        {parent, QCoreApplication::applicationName(), text, MessageIcon::None, MessageButtons::Ok});
}

void ShowWarning(QWidget* parent, const QString& text, const QString& title) {
    ShowMessageBox({parent, title, text, MessageIcon::Warning, MessageButtons::Ok});
}

bool ConfirmYesNo(QWidget* parent, const QString& text, const QString& title) {
    return ShowMessageBox({parent, title, text, MessageIcon::Question, MessageButtons::YesNo}) ==
           MessageAnswer::Yes;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler h) {
    MessageBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

} // namespace zelvan
