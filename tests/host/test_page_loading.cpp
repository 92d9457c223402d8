// The page from a server, signing in when it asks: LoadPage against scripted servers on
// loopback, with a prompt that answers from a script.

#include "page_fetch.h"
#include "page_loading.h"
#include "sign_in_form.h"

#include "scripted_server.h"
#include "server/support/test_certificates.h"
#include "server_thread.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <httplib.h>

#include <memory>

using namespace zelvan;

namespace {

const QString kClsid = QStringLiteral("4ADC1BBE-7262-4844-95C1-2440CC928A87");
const QString kRefusal = QStringLiteral("Identifiant ou mot de passe incorrect.");
// Every character a form encoding can get wrong.
const QString kPassword = QString::fromUtf8("p&s=s +%2B/\"<>é€;#");

QByteArray hostPage(const QString& base) {
    return QStringLiteral("<html><body><object classid=\"clsid:%1\">"
                          "<param name=\"BaseHRef\" value=\"%2s/T0KEN/\">"
                          "<param name=\"idUser\" value=\"1\"></object></body></html>")
        .arg(kClsid, base)
        .toUtf8();
}

QByteArray signInPage(const QString& form, const QString& message = {}) {
    const QString note =
        message.isEmpty() ? QString() : QStringLiteral("<p class=\"erreur\">%1</p>").arg(message);
    return (QStringLiteral("<html><body><h1>Connexion</h1>") + note + form +
            QStringLiteral("</body></html>"))
        .toUtf8();
}

const QString kForm = QStringLiteral(
    "<form method=\"post\" action=\"/signin\"><input name=\"login\">"
    "<input type=\"password\" name=\"password\"><input type=\"submit\" value=\"OK\"></form>");

// The fields of a form body, decoded as a server decodes them ('+' is a blank).
QStringList formFields(const QByteArray& body) {
    QStringList out;
    for (QByteArray field : body.split('&')) {
        field.replace('+', ' ');
        const qsizetype eq = field.indexOf('=');
        out << QString::fromUtf8(QByteArray::fromPercentEncoding(field.left(eq))) + u'=' +
                   QString::fromUtf8(QByteArray::fromPercentEncoding(field.mid(eq + 1)));
    }
    return out;
}

QStringList methodsAndTargets(const std::vector<ReceivedRequest>& requests) {
    QStringList out;
    for (const ReceivedRequest& r : requests)
        out << QString::fromLatin1(r.method + ' ' + r.target);
    return out;
}

class ScriptedPrompt final : public CredentialPrompt {
public:
    std::vector<std::optional<Credentials>> answers;
    std::vector<SignInAsk> asks;
    std::optional<Credentials> ask(const SignInAsk& a) override {
        asks.push_back(a);
        if (asks.size() > answers.size())
            return std::nullopt;
        return answers[asks.size() - 1];
    }
};

} // namespace

class TestPageLoading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signInPostsTheForm_data();
    void signInPostsTheForm();
    void asksAgainWithTheServersMessage_data();
    void asksAgainWithTheServersMessage();
    void refusals_data();
    void refusals();
    void redirectAfterSignInIsNotPostedOn();
    void loopbackHosts_data();
    void loopbackHosts();
    void requestsAsTheHostSendsThem();
    void fetchFailures_data();
    void fetchFailures();
    void silentServerTimesOut();
    void environmentProxyCarriesThePage();
    void controlsAuthoritiesServeTheHost_data();
    void controlsAuthoritiesServeTheHost();
};

// The host's requests take the environment's proxy: none unless a case sets one.
void TestPageLoading::initTestCase() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

void TestPageLoading::signInPostsTheForm_data() {
    QTest::addColumn<QString>("path"); // of the page the host is given
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("target"); // where the POST must go
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("the server's form, special characters")
        << "" << kForm << "/signin" << QStringList{"login=vendeur", "password=" + kPassword};
    QTest::newRow("relative action, against the page's folder")
        << "app/index.html"
        << R"(<form method=post action="signin#x"><input name=login><input type=password name=password></form>)"
        << "/app/signin" << QStringList{"login=vendeur", "password=" + kPassword};
    QTest::newRow("no action: the page's own address")
        << "connexion?retour=1"
        << R"(<form method="POST"><input name=login><input type=password name=password></form>)"
        << "/connexion?retour=1" << QStringList{"login=vendeur", "password=" + kPassword};
    QTest::newRow("hidden field kept in order, other inputs left out")
        << ""
        << R"(<form method="post" action="/signin"><input type=hidden name=jeton value="a&amp;b"><input name=utilisateur><input type=checkbox name=souvenir><input type=password name=mdp><input type=submit name=go value=OK></form>)"
        << "/signin" << QStringList{"jeton=a&b", "utilisateur=vendeur", "mdp=" + kPassword};
}

void TestPageLoading::signInPostsTheForm() {
    QFETCH(QString, path);
    QFETCH(QString, form);
    QFETCH(QString, target);
    QFETCH(QStringList, fields);
    ScriptedServer server;
    server.queue({200, signInPage(form), 0, false, "zelvan-essai=1; Path=/"});
    server.queue({200, hostPage(server.baseUrl())});

    const LoadedPage page = LoadPage(server.baseUrl() + path, {"vendeur", kPassword, nullptr});
    QVERIFY2(page.outcome == LoadedPage::Outcome::Loaded, qPrintable(page.error));
    QVERIFY(page.signedIn);
    QVERIFY(page.html.contains(kClsid));

    const std::vector<ReceivedRequest> got = server.requests();
    QCOMPARE(methodsAndTargets(got), (QStringList{"GET /" + path, "POST " + target}));
    QCOMPARE(got[1].contentType, QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(formFields(got[1].body), fields);
    // The form's cookie goes back with it.
    const auto cookie = got[1].headers.find("Cookie");
    QVERIFY(cookie != got[1].headers.end());
    QCOMPARE(QByteArray::fromStdString(cookie->second), QByteArray("zelvan-essai=1"));
}

void TestPageLoading::asksAgainWithTheServersMessage_data() {
    QTest::addColumn<bool>("secondTry"); // false: the user gives up at the second dialog
    QTest::newRow("right password at the second try") << true;
    QTest::newRow("the user gives up") << false;
}

void TestPageLoading::asksAgainWithTheServersMessage() {
    QFETCH(bool, secondTry);
    ScriptedServer server;
    server.queue({200, signInPage(kForm)});
    server.queue({401, signInPage(kForm, kRefusal)});
    server.queue({200, hostPage(server.baseUrl())});
    ScriptedPrompt prompt;
    prompt.answers.push_back(Credentials{"vendeur", "faux"});
    if (secondTry)
        prompt.answers.push_back(Credentials{"vendeur", kPassword});

    // The identifier is given, the password is not: the dialog asks for it.
    const LoadedPage page = LoadPage(server.baseUrl(), {"vendeur", {}, &prompt});

    QCOMPARE(prompt.asks.size(), size_t(2));
    QCOMPARE(prompt.asks[0].server, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QCOMPARE(prompt.asks[0].login, QString("vendeur"));
    QCOMPARE(prompt.asks[0].message, QString());
    QVERIFY(prompt.asks[0].needPassword);
    QCOMPARE(prompt.asks[1].message, kRefusal);
    QCOMPARE(prompt.asks[1].login, QString("vendeur"));
    const std::vector<ReceivedRequest> got = server.requests();
    QCOMPARE(formFields(got[1].body), (QStringList{"login=vendeur", "password=faux"}));
    if (secondTry) {
        QVERIFY2(page.outcome == LoadedPage::Outcome::Loaded, qPrintable(page.error));
        QCOMPARE(formFields(got[2].body), (QStringList{"login=vendeur", "password=" + kPassword}));
    } else {
        QCOMPARE(page.outcome, LoadedPage::Outcome::Refused);
        QVERIFY2(page.error.contains(u"abandonnée"), qPrintable(page.error));
        QCOMPARE(got.size(), size_t(2));
    }
}

void TestPageLoading::refusals_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("password"); // ZELVAN_PASSWORD; the login is always given
    QTest::addColumn<int>("status");       // the sign-in's reply, 0: none expected
    QTest::addColumn<QString>("message");  // in the refusal page
    QTest::addColumn<bool>("userInfo");    // the address carries vendeur:secret@
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("error"); // part of the error text

    const int refused = int(LoadedPage::Outcome::Refused);
    const int unreadable = int(LoadedPage::Outcome::Unreadable);
    QTest::newRow("wrong password, nobody to ask again")
        << kForm << "secret" << 401 << kRefusal << false << refused << kRefusal;
    QTest::newRow("refusal without a message")
        << kForm << "secret" << 403 << "" << false << refused << "HTTP 403";
    QTest::newRow("200 with the form again is a refusal")
        << kForm << "secret" << 200 << "Compte suspendu" << false << refused << "Compte suspendu";
    QTest::newRow("server error, with its message")
        << kForm << "secret" << 500 << "Réessayez plus tard." << false << unreadable
        << "HTTP 500 à la connexion : Réessayez plus tard.";
    QTest::newRow("server busy: its text is shown")
        << kForm << "secret" << 503 << "Serveur occupé : réessayez dans quelques secondes." << false
        << unreadable
        << "HTTP 503 à la connexion : Serveur occupé : réessayez dans quelques secondes.";
    QTest::newRow("no password and nobody to ask")
        << kForm << "" << 0 << "" << false << refused << "ZELVAN_PASSWORD";
    QTest::newRow("form sent by GET: the password would be in an address")
        << R"(<form action="/signin"><input name=login><input type=password name=password></form>)"
        << "secret" << 0 << "" << false << unreadable << "POST";
    QTest::newRow("form posting to another server")
        << R"(<form method=post action="http://127.0.0.2:9/signin"><input name=login><input type=password name=password></form>)"
        << "secret" << 0 << "" << false << unreadable << "127.0.0.2:9";
    QTest::newRow("address with a password")
        << kForm << "secret" << 0 << "" << true << unreadable << "ZELVAN_PASSWORD";
}

void TestPageLoading::refusals() {
    QFETCH(QString, form);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, userInfo);
    QFETCH(int, outcome);
    QFETCH(QString, error);
    ScriptedServer server;
    server.queue({200, signInPage(form)});
    if (status)
        server.queue({status, signInPage(kForm, message)});
    QString url = server.baseUrl();
    if (userInfo)
        url.replace("http://", "http://vendeur:secret@");

    const LoadedPage page = LoadPage(url, {"vendeur", password, nullptr});
    QCOMPARE(int(page.outcome), outcome);
    QVERIFY2(page.error.contains(error), qPrintable(page.error));
    QVERIFY(!page.error.contains(u"secret"));
    const size_t expected = userInfo ? 0 : status ? 2 : 1; // no POST unless one was due
    QCOMPARE(server.requests().size(), expected);
}

// A 307 would have the client post the body again to wherever the server points; the
// password must not follow a redirect.
void TestPageLoading::redirectAfterSignInIsNotPostedOn() {
    httplib::Server elsewhere;
    std::string method, body;
    elsewhere.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
        method = req.method;
        body = req.body;
        res.set_content(hostPage("http://127.0.0.1/").toStdString(), "text/html");
    });
    elsewhere.Post("/page", [&](const httplib::Request& req, httplib::Response& res) {
        method = req.method;
        body = req.body;
        res.status = 400;
    });
    auto elsewhereThread = std::make_unique<ServerThread>(elsewhere);
    const int port = elsewhereThread->port();

    httplib::Server server;
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(signInPage(kForm).toStdString(), "text/html");
    });
    server.Post("/signin", [port](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "http://127.0.0.1:" + std::to_string(port) + "/page");
    });
    auto ownThread = std::make_unique<ServerThread>(server);

    const LoadedPage page = LoadPage(QStringLiteral("http://127.0.0.1:%1/").arg(ownThread->port()),
                                     {"vendeur", kPassword, nullptr});
    ownThread.reset(); // the handlers' writes are done
    elsewhereThread.reset();
    QVERIFY2(page.outcome == LoadedPage::Outcome::Loaded, qPrintable(page.error));
    QCOMPARE(method, std::string("GET"));
    QCOMPARE(body, std::string());
}

void TestPageLoading::loopbackHosts_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("all of 127/8") << "127.10.20.30" << true;
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("IPv6") << "::1" << true;
    QTest::newRow("IPv4-mapped") << "::ffff:127.0.0.1" << true;
    QTest::newRow("a name that starts like it") << "127.0.0.1.example.com" << false;
    QTest::newRow("a name that ends like it") << "evil.localhost" << false;
    QTest::newRow("128/8") << "128.0.0.1" << false;
    QTest::newRow("a byte out of range") << "127.0.0.256" << false;
    QTest::newRow("the LAN") << "192.168.1.10" << false;
}

void TestPageLoading::loopbackHosts() {
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(IsLoopbackHost(host), loopback);
}

// A GET follows the server's redirects and the page keeps the address that answered; the
// form's reply is fetched from where it points. Every request is the host's own, not the
// control's: its user agent, no content type on a GET.
void TestPageLoading::requestsAsTheHostSendsThem() {
    ScriptedServer server;
    server.queue({302, {}, 0, false, {}, 0, "/connexion"});
    server.queue(
        {200,
         signInPage(
             R"(<form method=post action="signin"><input name=login><input type=password name=password></form>)")});
    server.queue({303, {}, 0, false, {}, 0, "/poste"});
    server.queue({200, hostPage(server.baseUrl())});

    const LoadedPage page = LoadPage(server.baseUrl() + "accueil", {"vendeur", kPassword, nullptr});
    QVERIFY2(page.outcome == LoadedPage::Outcome::Loaded, qPrintable(page.error));
    QCOMPARE(page.url, QUrl(server.baseUrl() + "poste"));

    const std::vector<ReceivedRequest> got = server.requests();
    QCOMPARE(methodsAndTargets(got),
             (QStringList{"GET /accueil", "GET /connexion", "POST /signin", "GET /poste"}));
    for (const ReceivedRequest& r : got) {
        const auto header = [&r](const char* name) {
            const auto it = r.headers.find(name);
            return it == r.headers.end() ? QByteArray("<none>")
                                         : QByteArray::fromStdString(it->second);
        };
        QCOMPARE(header("User-Agent"), QByteArray("zelvan-host/1.0"));
        QCOMPARE(header("Accept"), QByteArray("text/html, */*"));
        QCOMPARE(header("Content-Type"), r.method == "POST"
                                             ? QByteArray("application/x-www-form-urlencoded")
                                             : QByteArray("<none>"));
    }
}

void TestPageLoading::fetchFailures_data() {
    QTest::addColumn<QList<ScriptedReply>>("replies"); // the server's, in order
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QString>("page");  // on the server; a full address as is
    QTest::addColumn<QString>("error"); // its start; %1 the server's host:port

    const ScriptedReply form{200, signInPage(kForm)};
    const QString read = QStringLiteral("lecture impossible de la page %2 : ");
    QTest::newRow("closed port") << QList<ScriptedReply>{} << true << ""
                                 << read + "connexion refusée par %1 (";
    QTest::newRow("unknown server") << QList<ScriptedReply>{} << false << "http://zelvan.invalid/"
                                    << "lecture impossible de la page http://zelvan.invalid/ : "
                                       "serveur introuvable : zelvan.invalid";
    QTest::newRow("page missing") << QList<ScriptedReply>{{404, "<p>absente</p>"}} << false
                                  << "page" << read + "le serveur a répondu HTTP 404";
    QTest::newRow("reply over 8 Mo")
        << QList<ScriptedReply>{{200, QByteArray(8 * 1024 * 1024 + 1, 'x')}} << false << ""
        << read + "la réponse de %1 dépasse 8 Mo";
    QTest::newRow("redirect to another protocol")
        << QList<ScriptedReply>{{302, {}, 0, false, {}, 0, "ftp://127.0.0.1/page"}} << false << ""
        << read + "redirection refusée depuis %1 (";
    QList<ScriptedReply> loop;
    for (int i = 0; i < 6; ++i)
        loop << ScriptedReply{302, {}, 0, false, {}, 0, "/encore"};
    QTest::newRow("six redirects")
        << loop << false << "" << read + "redirection refusée depuis %1 (";
    QTest::newRow("connection cut mid-reply") << QList<ScriptedReply>{{200, {}, 0, true}} << false
                                              << "" << read + "échec de la requête vers %1 (";
    QTest::newRow("sign-in cut mid-reply")
        << QList<ScriptedReply>{form, {200, {}, 0, true}} << false << ""
        << QStringLiteral("connexion impossible : échec de la requête vers %1 (");
    QTest::newRow("sign-in redirected to another protocol")
        << QList<ScriptedReply>{form, {303, {}, 0, false, {}, 0, "ftp://127.0.0.1/page"}} << false
        << "" << QStringLiteral("connexion impossible : redirection refusée depuis 127.0.0.1 (");
}

void TestPageLoading::fetchFailures() {
    QFETCH(QList<ScriptedReply>, replies);
    QFETCH(bool, serverDown);
    QFETCH(QString, page);
    QFETCH(QString, error);
    ScriptedServer server;
    for (const ScriptedReply& r : replies)
        server.queue(r);
    if (serverDown)
        server.stop();
    const QString url = page.startsWith(u"http") ? page : server.baseUrl() + page;
    const QString authority = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const QString expected =
        QString(error).replace(QStringLiteral("%1"), authority).replace(QStringLiteral("%2"), url);

    const LoadedPage got = LoadPage(url, {"vendeur", kPassword, nullptr});
    QCOMPARE(got.outcome, LoadedPage::Outcome::Unreadable);
    QVERIFY2(got.error.startsWith(expected),
             qPrintable(got.error + QStringLiteral(" <> ") + expected));
    QCOMPARE(server.requests().size(), size_t(replies.size()));
}

// A server that says nothing for longer than the fetcher waits.
void TestPageLoading::silentServerTimesOut() {
    ScriptedServer server;
    server.queue({200, hostPage(server.baseUrl()), 4000});
    PageFetcher fetcher(1);
    const FetchReply reply = fetcher.get(QUrl(server.baseUrl()));
    QCOMPARE(reply.status, 0);
    QCOMPARE(reply.error,
             QStringLiteral("127.0.0.1:%1 ne répond pas (délai dépassé)").arg(server.port()));
}

// The host takes its proxy from the environment (libcurl's variables), not from the control's
// settings.
void TestPageLoading::environmentProxyCarriesThePage() {
    ScriptedServer proxy;
    proxy.queue({200, hostPage("http://zelvan-page.invalid/")});
    qputenv("http_proxy", proxy.baseUrl().toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("http_proxy"); });

    const LoadedPage page = LoadPage("http://zelvan-page.invalid/accueil", {});
    QVERIFY2(page.outcome == LoadedPage::Outcome::Loaded, qPrintable(page.error));
    QCOMPARE(methodsAndTargets(proxy.requests()),
             QStringList{"GET http://zelvan-page.invalid/accueil"});
}

// [Options] CaFile of the control's settings file is the control's: the host checks a
// server's certificate against the system's authorities only.
// The host's page and sign-in trust what the control trusts: the system's authorities and a
// dealership's own ([Options] CaFile), so a private authority serves them too.
void TestPageLoading::controlsAuthoritiesServeTheHost_data() {
    QTest::addColumn<QString>("caFile"); // "ca": the test authority; else as written
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("error"); // the start of the host's text after the address
    QTest::newRow("the dealership's authority") << "ca" << true << "";
    QTest::newRow("no authority of its own: the system's only")
        << "" << false << "connexion sécurisée impossible avec 127.0.0.1:%1 (";
    QTest::newRow("an authority file that is not there")
        << "/nonexistent/ca.pem" << false
        << "fichier des autorités de certification illisible ([Options] CaFile) : ";
}

void TestPageLoading::controlsAuthoritiesServeTheHost() {
    QFETCH(QString, caFile);
    QFETCH(bool, loaded);
    QFETCH(QString, error);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const TestCertificates certs = makeTestCertificates(temp.path());
    QVERIFY2(certs.error.isEmpty(), qPrintable(certs.error));
    httplib::SSLServer server(certs.certFile.toUtf8().constData(),
                              certs.keyFile.toUtf8().constData());
    QVERIFY(server.is_valid());
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(hostPage("https://127.0.0.1/").toStdString(), "text/html");
    });
    const ServerThread serving(server);
    const int port = serving.port();
    QVERIFY(port > 0);
    const QByteArray oldTemp = qgetenv("TEMP");
    const auto restore = qScopeGuard([&] { qputenv("TEMP", oldTemp); });
    qputenv("TEMP", temp.path().toUtf8());
    if (!caFile.isEmpty()) {
        QFile ini(temp.filePath("TAxZelvan.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Options]\nCaFile=" + (caFile == "ca" ? certs.caFile : caFile).toUtf8() + "\n");
    }

    const LoadedPage page = LoadPage(QStringLiteral("https://127.0.0.1:%1/").arg(port), {});
    if (loaded) {
        QVERIFY2(page.outcome == LoadedPage::Outcome::Loaded, qPrintable(page.error));
        return;
    }
    QCOMPARE(page.outcome, LoadedPage::Outcome::Unreadable);
    const QString expected =
        QStringLiteral("lecture impossible de la page https://127.0.0.1:%1/ : ").arg(port) +
        QString(error).replace(QStringLiteral("%1"), QString::number(port));
    QVERIFY2(page.error.startsWith(expected), qPrintable(page.error));
}

QTEST_GUILESS_MAIN(TestPageLoading)
#include "test_page_loading.moc"
