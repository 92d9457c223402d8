#pragma once
// The control's message boxes: one function family over QMessageBox. Tests replace the
// handler to answer (and count) the boxes without a window.

#include "platform/scoped_handler.h"

#include <QString>
#include <functional>

class QWidget;

namespace zelvan {

enum class MessageIcon { None, Information, Warning, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
    QWidget* parent = nullptr;
    QString title;
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

using MessageBoxHandler = std::function<MessageAnswer(const MessageRequest&)>;

// Shows the box (modal) through the current handler and returns the button pressed.
MessageAnswer ShowMessageBox(const MessageRequest& request);

// A plain box with an OK button and the application's name as title.
void ShowMessage(QWidget* parent, const QString& text);
// A warning box with an OK button.
void ShowWarning(QWidget* parent, const QString& text, const QString& title);
// A Yes/No box; true only on Yes.
bool ConfirmYesNo(QWidget* parent, const QString& text, const QString& title);

// Replaces the handler (an empty one restores QMessageBox); returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

using ScopedMessageBoxHandler = ScopedHandler<MessageBoxHandler, &SetMessageBoxHandler>;

} // namespace zelvan
