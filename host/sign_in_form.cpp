#include "sign_in_form.h"

namespace zelvan {

namespace {

QByteArray encoded(const QString& text) {
    return QUrl::toPercentEncoding(text);
}

} // namespace

std::optional<SignInForm> FindSignInForm(QStringView html, const QUrl& pageUrl) {
    for (PageForm& f : ScanPageForms(html)) {
        SignInForm form;
        for (const PageInput& in : f.inputs) {
            if (in.name.isEmpty())
                continue;
            if (in.type == u"password" && form.passwordField.isEmpty())
                form.passwordField = in.name;
            else if (in.name == u"login")
                form.loginField = in.name;
        }
        if (form.passwordField.isEmpty())
            continue;
        // Without an input named "login", the form's first text field holds the identifier.
        for (const PageInput& in : f.inputs)
            if (form.loginField.isEmpty() && !in.name.isEmpty() &&
                (in.type == u"text" || in.type == u"email"))
                form.loginField = in.name;
        const QString action = f.attribute(u"action").trimmed();
        form.action = action.isEmpty() ? pageUrl : pageUrl.resolved(QUrl(action));
        form.action.setFragment(QString());
        form.method = f.attribute(u"method").trimmed().toLower();
        if (form.method.isEmpty())
            form.method = QStringLiteral("get");
        form.inputs = std::move(f.inputs);
        return form;
    }
    return std::nullopt;
}

QByteArray SignInBody(const SignInForm& form, const QString& login, const QString& password) {
    QByteArrayList fields;
    bool loginSent = false, passwordSent = false;
    for (const PageInput& in : form.inputs) {
        if (in.name.isEmpty())
            continue;
        if (in.name == form.passwordField && in.type == u"password" && !passwordSent) {
            fields << encoded(in.name) + '=' + encoded(password);
            passwordSent = true;
        } else if (in.name == form.loginField && !loginSent) {
            fields << encoded(in.name) + '=' + encoded(login);
            loginSent = true;
        } else if (in.type == u"hidden") {
            fields << encoded(in.name) + '=' + encoded(in.value);
        }
    }
    return fields.join('&');
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& u) { return u.scheme() == u"https" ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool IsLoopbackHost(const QString& host) {
    const QString h = host.toLower();
    if (h == u"localhost" || h == u"::1")
        return true;
    const QString v4 = h.startsWith(u"::ffff:") ? h.mid(7) : h;
    const QStringList bytes = v4.split(u'.');
    if (bytes.size() != 4 || bytes.front() != u"127")
        return false;
    for (const QString& b : bytes) {
        bool ok = false;
        const uint n = b.toUInt(&ok);
        if (!ok || n > 255)
            return false;
    }
    return true;
}

} // namespace zelvan
