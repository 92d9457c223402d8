// The sign-in dialog as DialogCredentialPrompt shows it: what it shows, when it lets the user
// go on, and what it hands back.

#include "sign_in_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace zelvan;

class TestSignInDialog : public QObject {
    Q_OBJECT
private slots:
    void prompt_data();
    void prompt();
};

void TestSignInDialog::prompt_data() {
    QTest::addColumn<QString>("login");   // filled in
    QTest::addColumn<QString>("message"); // the server's, after a refusal
    QTest::addColumn<bool>("needPassword");
    QTest::addColumn<QString>("typedLogin");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("result"); // login/password, or "none"

    QTest::newRow("again after a refusal, identifier kept")
        << "vendeur"
        << "Identifiant ou mot de passe incorrect." << true << ""
        << "s3cr&t" << true << "vendeur/s3cr&t";
    QTest::newRow("only the identifier is missing") << ""
                                                    << "" << false << "  compta "
                                                    << "" << true << "compta/";
    QTest::newRow("cancelled") << "vendeur"
                               << "" << true << ""
                               << "x" << false << "none";
}

void TestSignInDialog::prompt() {
    QFETCH(QString, login);
    QFETCH(QString, message);
    QFETCH(bool, needPassword);
    QFETCH(QString, typedLogin);
    QFETCH(QString, typedPassword);
    QFETCH(bool, accept);
    QFETCH(QString, result);

    bool seen = false;
    const auto answer = [&](QWidget* dialog) {
        seen = true;
        auto* loginEdit = dialog->findChild<QLineEdit*>("login");
        auto* passwordEdit = dialog->findChild<QLineEdit*>("password");
        auto* messageLabel = dialog->findChild<QLabel*>("message");
        QPushButton* ok =
            dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok);
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8("Connexion à Zelvan"));
        QCOMPARE(ok->text(), QString("Se connecter"));
        QCOMPARE(loginEdit->text(), login);
        QCOMPARE(messageLabel->text(), message);
        QCOMPARE(messageLabel->isVisibleTo(dialog), !message.isEmpty());
        QCOMPARE(passwordEdit->isVisibleTo(dialog), needPassword);
        QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
        QVERIFY(!ok->isEnabled()); // something is always missing at first
        QTest::keyClicks(loginEdit, typedLogin);
        if (needPassword)
            QTest::keyClicks(passwordEdit, typedPassword);
        QVERIFY(ok->isEnabled());
        if (accept)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    };
    QTimer::singleShot(0, this, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            answer(dialog);
            if (dialog->isVisible()) // a failed check above must not leave the test waiting
                QMetaObject::invokeMethod(dialog, "reject");
        }
    });
    DialogCredentialPrompt prompt;
    const std::optional<Credentials> c =
        prompt.ask({QStringLiteral("127.0.0.1:8080"), login, message, needPassword});
    QVERIFY(seen);
    QCOMPARE(c ? c->login + u'/' + c->password : QStringLiteral("none"), result);
}

QTEST_MAIN(TestSignInDialog)
#include "test_sign_in_dialog.moc"
