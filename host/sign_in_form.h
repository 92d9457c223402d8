#pragma once
// The sign-in form of a server's page, and the body a browser would post from it.

#include "page_scanner.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace zelvan {

struct SignInForm {
    QUrl action;        // resolved against the page's address
    QString method;     // lower case, "get" when the form names none
    QString loginField; // the identifier's input; empty when the form has none
    QString passwordField;
    std::vector<PageInput> inputs; // as the page wrote them, for hidden fields and order
};

// The first form of the page with a password input that has a name; nullopt when none.
std::optional<SignInForm> FindSignInForm(QStringView html, const QUrl& pageUrl);

// The application/x-www-form-urlencoded body: the form's named inputs in document order,
// hidden ones with their value, the identifier and password with the ones given; buttons,
// boxes and other inputs are left out, as a browser leaves what the user did not choose.
QByteArray SignInBody(const SignInForm& form, const QString& login, const QString& password);

// Same scheme, host and port.
bool SameOrigin(const QUrl& a, const QUrl& b);

// localhost, 127.0.0.0/8 and ::1: a password may go there without TLS.
bool IsLoopbackHost(const QString& host);

} // namespace zelvan
