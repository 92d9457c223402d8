#pragma once
// The sign-in dialog of zelvan-host: identifier, password, and the server's message after a
// refusal. DialogCredentialPrompt asks through it.

#include "page_loading.h"

#include <QDialog>

namespace Ui {
class SignInDialog;
}

namespace zelvan {

class SignInDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignInDialog(QWidget* parent = nullptr);
    ~SignInDialog() override;

    // Fills the dialog for one attempt; the password field is cleared, and shown only when
    // ask.needPassword.
    void prepare(const SignInAsk& ask);
    Credentials credentials() const;

private:
    void updateOk();

    Ui::SignInDialog* ui;
    bool needPassword_ = true;
};

class DialogCredentialPrompt final : public CredentialPrompt {
public:
    std::optional<Credentials> ask(const SignInAsk& ask) override;
};

} // namespace zelvan
