#include "sign_in_dialog.h"

#include "ui_sign_in_dialog.h"

#include <QPushButton>

namespace zelvan {

SignInDialog::SignInDialog(QWidget* parent) : QDialog(parent), ui(new Ui::SignInDialog) {
    ui->setupUi(this);
    ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Se connecter"));
    ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->login, &QLineEdit::textChanged, this, [this] { updateOk(); });
    connect(ui->password, &QLineEdit::textChanged, this, [this] { updateOk(); });
}

SignInDialog::~SignInDialog() {
    delete ui;
}

void SignInDialog::prepare(const SignInAsk& ask) {
    needPassword_ = ask.needPassword;
    ui->server->setText(QStringLiteral("Le serveur %1 demande une connexion.").arg(ask.server));
    ui->message->setText(ask.message);
    ui->message->setVisible(!ask.message.isEmpty());
    ui->login->setText(ask.login);
    ui->password->clear();
    ui->password->setVisible(needPassword_);
    ui->passwordLabel->setVisible(needPassword_);
    if (ask.login.isEmpty() || !needPassword_)
        ui->login->setFocus();
    else
        ui->password->setFocus();
    updateOk();
}

Credentials SignInDialog::credentials() const {
    return {ui->login->text().trimmed(), needPassword_ ? ui->password->text() : QString()};
}

void SignInDialog::updateOk() {
    const bool complete =
        !ui->login->text().isEmpty() && (!needPassword_ || !ui->password->text().isEmpty());
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(complete);
}

std::optional<Credentials> DialogCredentialPrompt::ask(const SignInAsk& ask) {
    SignInDialog dialog;
    dialog.prepare(ask);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.credentials();
}

} // namespace zelvan
