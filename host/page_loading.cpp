#include "page_loading.h"

#include "page_fetch.h"
#include "page_scanner.h"
#include "sign_in_form.h"

#include "platform/com/type_library.h"

#include <QFile>

namespace zelvan {

namespace {

const QString kDefaultRefusal = QStringLiteral("Identifiant ou mot de passe incorrect.");

LoadedPage failed(LoadedPage::Outcome outcome, const QString& error) {
    LoadedPage page;
    page.outcome = outcome;
    page.error = error;
    return page;
}

LoadedPage loaded(const QString& html, const QUrl& url, bool signedIn) {
    LoadedPage page;
    page.outcome = LoadedPage::Outcome::Loaded;
    page.html = html;
    page.url = url;
    page.signedIn = signedIn;
    return page;
}

bool holdsControl(const QString& html) {
    return FindObjectOfClass(ScanPageObjects(html), AxZelvanTypeLibrary().clsid).has_value();
}

bool isRefusal(int status) {
    return status == 401 || status == 403 || status == 429;
}

LoadedPage readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(
            LoadedPage::Outcome::Unreadable,
            QStringLiteral("lecture impossible de la page %1 : %2").arg(path, file.errorString()));
    // Pages are UTF-8 (anything else would need the page's own charset declaration).
    return loaded(QString::fromUtf8(file.readAll()), {}, false);
}

// Why the password may not go where the form sends it; empty when it may.
QString unsafeTarget(const SignInForm& form, const QUrl& pageUrl) {
    if (form.method != u"post")
        return QStringLiteral("le formulaire de connexion de %1 n'envoie pas par POST : le mot de "
                              "passe n'est pas mis dans une adresse")
            .arg(pageUrl.authority());
    if (!SameOrigin(form.action, pageUrl))
        return QStringLiteral("le formulaire de connexion de %1 envoie vers %2 : le mot de passe "
                              "ne part que vers le serveur de la page")
            .arg(pageUrl.authority(), form.action.toDisplayString(QUrl::RemoveUserInfo));
    if (form.action.scheme() != u"https" && !IsLoopbackHost(form.action.host()))
        return QStringLiteral("le mot de passe ne part pas en clair vers %1 : employez une "
                              "adresse https://")
            .arg(form.action.authority());
    return {};
}

// What the server said when it refused; its page's message, else the usual words.
QString refusalText(int status, const QString& html) {
    const QString message = PageMessageText(html);
    if (!message.isEmpty())
        return message;
    return status == 200 || status == 401
               ? kDefaultRefusal
               : QStringLiteral("connexion refusée par le serveur (HTTP %1)").arg(status);
}

// formPage: the address of the page that holds the form.
LoadedPage signIn(PageFetcher& fetcher, SignInForm form, QUrl formPage,
                  const SignInSettings& settings) {
    QString login = settings.login;
    QString password = settings.password;
    const bool given = !login.isEmpty() && !password.isEmpty();
    QString message;
    for (;;) {
        const QString server = form.action.authority();
        if (const QString why = unsafeTarget(form, formPage); !why.isEmpty())
            return failed(LoadedPage::Outcome::Unreadable, why);
        if (!given || !message.isEmpty()) {
            if (given || !settings.prompt)
                return failed(
                    LoadedPage::Outcome::Refused,
                    message.isEmpty()
                        ? QStringLiteral("le serveur %1 demande une connexion : donnez "
                                         "--login IDENTIFIANT et le mot de passe dans "
                                         "ZELVAN_PASSWORD")
                              .arg(server)
                        : QStringLiteral("connexion refusée par %1 : %2").arg(server, message));
            SignInAsk ask;
            ask.server = server;
            ask.login = login;
            ask.message = message;
            ask.needPassword = password.isEmpty() || !message.isEmpty();
            const std::optional<Credentials> typed = settings.prompt->ask(ask);
            if (!typed)
                return failed(LoadedPage::Outcome::Refused,
                              QStringLiteral("connexion à %1 abandonnée").arg(server));
            login = typed->login;
            if (ask.needPassword)
                password = typed->password;
        }

        FetchReply reply = fetcher.postForm(form.action, SignInBody(form, login, password));
        if (reply.status >= 300 && reply.status < 400 && reply.location.isValid())
            reply = fetcher.get(reply.location); // the body is never posted on
        if (reply.status == 0)
            return failed(LoadedPage::Outcome::Unreadable,
                          QStringLiteral("connexion impossible : %1").arg(reply.error));
        const QString html = DecodePageText(reply.body, reply.contentType);
        if (!isRefusal(reply.status) && reply.status >= 300) {
            const QString said = PageMessageText(html);
            return failed(LoadedPage::Outcome::Unreadable,
                          QStringLiteral("le serveur %1 a répondu HTTP %2 à la connexion%3")
                              .arg(server)
                              .arg(reply.status)
                              .arg(said.isEmpty() ? QString() : QStringLiteral(" : ") + said));
        }
        if (!isRefusal(reply.status) && holdsControl(html))
            return loaded(html, reply.url, true);
        std::optional<SignInForm> again = FindSignInForm(html, reply.url);
        if (!isRefusal(reply.status) && !again)
            return loaded(html, reply.url, true); // the caller says what the page lacks
        message = refusalText(reply.status, html);
        if (again) { // it may carry fresh hidden fields
            form = std::move(*again);
            formPage = reply.url;
        }
    }
}

} // namespace

bool IsPageUrl(const QString& page) {
    return page.startsWith(u"http://", Qt::CaseInsensitive) ||
           page.startsWith(u"https://", Qt::CaseInsensitive);
}

LoadedPage LoadPage(const QString& page, const SignInSettings& settings) {
    if (!IsPageUrl(page))
        return readFile(page);
    const QUrl url(page, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return failed(LoadedPage::Outcome::Unreadable,
                      QStringLiteral("adresse de page invalide : %1")
                          .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    if (!url.userInfo().isEmpty())
        return failed(LoadedPage::Outcome::Unreadable,
                      QStringLiteral("l'adresse %1 ne doit porter ni identifiant ni mot de passe : "
                                     "donnez --login IDENTIFIANT et le mot de passe dans "
                                     "ZELVAN_PASSWORD")
                          .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    PageFetcher fetcher;
    const FetchReply reply = fetcher.get(url);
    if (reply.status == 0)
        return failed(
            LoadedPage::Outcome::Unreadable,
            QStringLiteral("lecture impossible de la page %1 : %2").arg(page, reply.error));
    if (reply.status >= 400)
        return failed(
            LoadedPage::Outcome::Unreadable,
            QStringLiteral("lecture impossible de la page %1 : le serveur a répondu HTTP %2")
                .arg(page)
                .arg(reply.status));
    const QString html = DecodePageText(reply.body, reply.contentType);
    if (holdsControl(html))
        return loaded(html, reply.url, false);
    std::optional<SignInForm> form = FindSignInForm(html, reply.url);
    if (!form)
        return loaded(html, reply.url, false);
    return signIn(fetcher, std::move(*form), reply.url, settings);
}

void SignOut(const QUrl& pageUrl, const QString& baseHRef) {
    const QUrl base(baseHRef);
    if (!base.isValid() || base.isRelative() || !SameOrigin(base, pageUrl))
        return;
    PageFetcher fetcher(5);
    fetcher.postForm(base.resolved(QUrl(QStringLiteral("signout"))), {});
}

} // namespace zelvan
