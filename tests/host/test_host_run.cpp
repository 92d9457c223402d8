// zelvan-host as a page runs it: a real process, a page on disk or on a scripted server, a
// registry file of the test's own, and the fake control library of this folder.

#include "platform/com/registry_file.h"
#include "platform/com/type_library.h"

#include "child_process_guard.h"
#include "scripted_server.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <httplib.h>

using namespace zelvan;

namespace {

const QStringList kPageParams{"HttpRoot=http://127.0.0.1/",
                              "BaseHRef=http://127.0.0.1:9/",
                              "idTVO=101",
                              "OCXName=libaxzelvan.so",
                              "OCXVersion=1,0,0,12",
                              "URLImages=http://127.0.0.1:9/photos/",
                              "idUser=1",
                              "UserConcession=ZELVAN",
                              "UserSite=LYON",
                              "WhereClause=Marque=\"RENAULT\"",
                              "OrderClause=",
                              "vFromHtml=1;10",
                              "idClient="};

QString escape(const QString& s) {
    return s.toHtmlEscaped();
}

// A page with a foreign object before the control's, as pages often carry.
QString pageWith(const QStringList& params) {
    QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html><head><title>Stock</title></head><body>\n"
            "<object classid=\"clsid:D27CDB6E-AE6D-11CF-96B8-444553540000\">"
            "<param name=\"idTVO\" value=\"999\"></object>\n"
            "<object id=\"AxZelvan\" classid=\"clsid:%1\" width=\"1024\" height=\"700\">\n")
            .arg(AxZelvanTypeLibrary().clsid.toString().mid(1, 36));
    for (const QString& p : params) {
        const qsizetype eq = p.indexOf(u'=');
        html += QStringLiteral("  <param name=\"%1\" value=\"%2\">\n")
                    .arg(escape(p.left(eq)), escape(p.mid(eq + 1)));
    }
    return html + QStringLiteral("</object>\n</body></html>\n");
}

QStringList withParam(QStringList params, const QString& name, const QString& value) {
    for (QString& p : params)
        if (p.startsWith(name + u'='))
            p = name + u'=' + value;
    return params;
}

const QString kRefusal = QStringLiteral("Identifiant ou mot de passe incorrect.");
const QString kPassword = QString::fromUtf8("mot de passe & « secret » +%20");

QByteArray signInPage(const QString& message = {}) {
    return (QStringLiteral("<html><body>") +
            (message.isEmpty() ? QString()
                               : QStringLiteral("<p class=\"erreur\">%1</p>").arg(message)) +
            QStringLiteral("<form method=\"post\" action=\"/signin\"><input name=\"login\">"
                           "<input type=\"password\" name=\"password\"></form></body></html>"))
        .toUtf8();
}

struct Run {
    int exitCode = -1;
    QString out, err;
};

} // namespace

class TestHostRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void registerAndUnregister();
    void writesPageThenCommandLine();
    void loadFailures_data();
    void loadFailures();
    void screenshotEnding_data();
    void screenshotEnding();
    void events();
    void dumpAfterStartupAndOnSignal();
    void signsInToTheServer();
    void addressFailures_data();
    void addressFailures();
#ifdef ZELVAN_SERVER
    void signsInToTheRealServer();
#endif

private:
    QString path(const QString& name) const {
        return dir_->filePath(name);
    }
    QString writePage(const QString& html);
    QProcessEnvironment environment() const;
    Run host(const QStringList& arguments, const QString& password = {});
    void registerLibrary(const QString& library);
    QStringList journal() const;

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestHostRun::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Also read by this process's ReadClassRegistration.
    qputenv("ZELVAN_REGISTRY", path("registry.ini").toLocal8Bit());
}

QString TestHostRun::writePage(const QString& html) {
    QFile f(path("page.html"));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(html.toUtf8());
    return f.fileName();
}

QProcessEnvironment TestHostRun::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELVAN_REGISTRY", path("registry.ini"));
    env.insert("FAKE_CONTROL_JOURNAL", path("journal.txt"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", dir_->path()); // else Qt warns on stderr, where outcomes go
    return env;
}

Run TestHostRun::host(const QStringList& arguments, const QString& password) {
    QProcess p;
    QProcessEnvironment env = environment();
    env.remove("ZELVAN_PASSWORD");
    if (!password.isEmpty())
        env.insert("ZELVAN_PASSWORD", password);
    p.setProcessEnvironment(env);
    p.start(ZELVAN_HOST, arguments);
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void TestHostRun::registerLibrary(const QString& library) {
    const Run r = host({"--register", library});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

QStringList TestHostRun::journal() const {
    QFile f(path("journal.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void TestHostRun::registerAndUnregister() {
    const Guid clsid = AxZelvanTypeLibrary().clsid;
    registerLibrary(FAKE_CONTROL);
    const std::optional<ClassRegistration> reg = ReadClassRegistration(clsid);
    QVERIFY(reg);
    QCOMPARE(QFileInfo(reg->libraryPath).canonicalFilePath(),
             QFileInfo(FAKE_CONTROL).canonicalFilePath());

    const Run r = host({"--unregister", FAKE_CONTROL});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!ReadClassRegistration(clsid));
}

void TestHostRun::writesPageThenCommandLine() {
    registerLibrary(FAKE_CONTROL);
    const QString page = writePage(pageWith(kPageParams));
    const Run r = host(
        {page, "--param", "idTVO=202", "--screenshot", path("shot.png"), "--param=vFromHtml=2;10"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(journal(), (kPageParams + QStringList{"idTVO=202", "vFromHtml=2;10"}));
    QImage shot(path("shot.png"));
    QVERIFY(!shot.isNull());
}

void TestHostRun::loadFailures_data() {
    QTest::addColumn<QString>("registered"); // library the registry names; empty: none
    QTest::addColumn<bool>("withObject");
    QTest::addColumn<QString>("message");

    QTest::newRow("page without the control's object")
        << FAKE_CONTROL << false << "ne contient pas";
    QTest::newRow("class not registered") << "" << true << "n'est pas enregistrée";
    QTest::newRow("library that does not load") << "page.html" << true << "impossible de charger";
    QTest::newRow("library without DllGetClassObject")
        << FAKE_CONTROL_NO_FACTORY << true << "DllGetClassObject";
}

void TestHostRun::loadFailures() {
    QFETCH(QString, registered);
    QFETCH(bool, withObject);
    QFETCH(QString, message);
    const TypeLibraryDesc& tl = AxZelvanTypeLibrary();
    if (!registered.isEmpty()) {
        const QString library = QFileInfo(registered).isAbsolute() ? registered : path(registered);
        QVERIFY(
            WriteClassRegistration({tl.clsid, library, tl.threadingModel, tl.miscStatus, {}, {}}));
    }
    const QString page =
        writePage(withObject ? pageWith(kPageParams)
                             : QStringLiteral("<html><object data=\"x\"></object></html>"));
    const Run r = host({page, "--screenshot", path("shot.png")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFile::exists(path("shot.png")));
}

void TestHostRun::screenshotEnding_data() {
    QTest::addColumn<QString>("baseHRef");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("record shown, empty outcome") << "http://127.0.0.1:9/" << 0 << "";
    QTest::newRow("record shown with an outcome")
        << "fail:Le serveur ne répond pas" << 1 << "Le serveur ne répond pas";
    QTest::newRow("start-up stopped with the splash up")
        << "stuck:Erreur de lecture de XmlStruct.xml" << 1 << "Erreur de lecture de XmlStruct.xml";
}

void TestHostRun::screenshotEnding() {
    QFETCH(QString, baseHRef);
    QFETCH(int, exitCode);
    QFETCH(QString, outcome);
    registerLibrary(FAKE_CONTROL);
    const Run r = host({writePage(pageWith(withParam(kPageParams, "BaseHRef", baseHRef))),
                        "--screenshot", path("shot.png")});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.err.trimmed(), outcome);
    QVERIFY(!QImage(path("shot.png")).isNull());
}

void TestHostRun::events() {
    registerLibrary(FAKE_CONTROL);
    const QString page = writePage(pageWith(kPageParams));
    const Run silent = host({page, "--screenshot", path("shot.png")});
    QCOMPARE(silent.out, QString());
    const Run r = host({page, "--events", "--screenshot", path("shot.png")});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains("OnCreate") && lines.contains("OnKeyPress 65"), qPrintable(r.out));
}

void TestHostRun::dumpAfterStartupAndOnSignal() {
    registerLibrary(FAKE_CONTROL);
    const QString dump = path("state.json");
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(ZELVAN_HOST, {writePage(pageWith(kPageParams)), "--dump", dump});
    QVERIFY(p.waitForStarted());
    const auto read = [&] {
        QFile f(dump);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!read().isEmpty(), 60000);
    const QJsonObject state = read();
    QCOMPARE(state["outcome"].toString(), QString());
    QCOMPARE(state["pending"].toObject(), QJsonObject());
    QCOMPARE(state["tabs"].toArray().size(), 2);
    // The field the control made at start-up, with the idTVO the page wrote.
    bool found = false;
    for (const QJsonValue& w : state["widgets"].toArray())
        found = found || (w["class"] == "QLineEdit" && w["text"] == "101" && w["tab"] == "Sheet02");
    QVERIFY(found);

    QVERIFY(QFile::remove(dump));
    ::kill(static_cast<pid_t>(p.processId()), SIGUSR1);
    QTRY_VERIFY_WITH_TIMEOUT(!read().isEmpty(), 60000);
    QCOMPARE(p.state(), QProcess::Running);
    p.terminate();
    if (!p.waitForFinished(30000))
        p.kill();
}

// The page of a server that asks for a sign-in: the session's page reaches the control, the
// command line's params after it, and the session ends with the host.
void TestHostRun::signsInToTheServer() {
    registerLibrary(FAKE_CONTROL);
    ScriptedServer server;
    const QString session = server.baseUrl() + "s/T0KEN/";
    const QStringList params = withParam(kPageParams, "BaseHRef", session);
    server.queue({200, signInPage()});
    server.queue({200, pageWith(params).toUtf8()});
    server.setFallback({200, {}});

    const Run r = host({server.baseUrl(), "--login", "vendeur", "--param", "idTVO=202",
                        "--screenshot", path("shot.png")},
                       kPassword);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(journal(), params + QStringList{"idTVO=202"}); // nor "ZELVAN_PASSWORD visible"
    QVERIFY(!QImage(path("shot.png")).isNull());

    const std::vector<ReceivedRequest> got = server.requests();
    QStringList targets;
    for (const ReceivedRequest& q : got)
        targets << QString::fromLatin1(q.method + ' ' + q.target);
    QCOMPARE(targets, (QStringList{"GET /", "POST /signin", "POST /s/T0KEN/signout"}));
    QCOMPARE(got[1].contentType, QByteArray("application/x-www-form-urlencoded"));
    QStringList fields; // as a server decodes them, '+' a blank
    for (QByteArray f : got[1].body.split('&'))
        fields << QString::fromUtf8(QByteArray::fromPercentEncoding(f.replace('+', ' ')));
    QCOMPARE(fields, (QStringList{"login=vendeur", "password=" + kPassword}));
    QVERIFY(!r.out.contains(kPassword) && !r.err.contains(kPassword));
}

void TestHostRun::addressFailures_data() {
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("password"); // ZELVAN_PASSWORD; --login is always given
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << true << "faux" << 3 << kRefusal;
    QTest::newRow("no password, and no dialog offscreen") << true << "" << 3 << "ZELVAN_PASSWORD";
    QTest::newRow("server not reachable") << false << "faux" << 2 << "connexion refusée";
}

void TestHostRun::addressFailures() {
    QFETCH(bool, reachable);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    registerLibrary(FAKE_CONTROL);
    ScriptedServer server;
    server.queue({200, signInPage()});
    server.queue({401, signInPage(kRefusal)});
    if (!reachable)
        server.stop(); // its port is closed now

    const Run r =
        host({server.baseUrl(), "--login", "vendeur", "--screenshot", path("shot.png")}, password);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.startsWith("zelvan-host : "), qPrintable(r.err));
    QVERIFY(!QFile::exists(path("shot.png")));
    QCOMPARE(journal(), QStringList()); // no control was made
}

#ifdef ZELVAN_SERVER
// The reference server on the demo database, with a password set for the salesman: the host
// signs in, the account's values reach the control, and the session is over once it closed.
void TestHostRun::signsInToTheRealServer() {
    registerLibrary(FAKE_CONTROL);
    const QStringList database{"--db", path("demo.db"), "--photos", path("photos"), "--demo"};
    QProcess setter;
    setter.start(ZELVAN_SERVER, database + QStringList{"--set-password", "vendeur"});
    setter.write((kPassword + u'\n').toUtf8());
    setter.closeWriteChannel();
    QVERIFY(setter.waitForFinished(120000));
    QVERIFY2(setter.exitCode() == 0, setter.readAllStandardError().constData());

    QProcess server;
    EndWithThisProcess(server);
    server.start(ZELVAN_SERVER, database + QStringList{"--port", "0"});
    QByteArray said;
    QString root;
    const auto address = [&] {
        said += server.readAllStandardOutput();
        const QRegularExpressionMatch m =
            QRegularExpression("Connexion *: *(http://[^\\s]+/)").match(QString::fromUtf8(said));
        root = m.captured(1);
        return !root.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(address(), 60000);

    const Run r =
        host({root, "--login", "vendeur", "--param", "idTVO=101", "--screenshot", path("shot.png")},
             kPassword);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QStringList writes = journal();
    QCOMPARE(writes.size(), 14);
    QCOMPARE(writes.last(), QString("idTVO=101"));
    for (const char* account : {"idUser=1", "UserConcession=ZELVAN", "UserSite=LYON"})
        QVERIFY2(writes.contains(account), account);
    const QString base = writes.filter(QRegularExpression("^BaseHRef=")).value(0).mid(9);
    QVERIFY2(base.startsWith(root + "s/") && base.endsWith(u'/') && base.size() > root.size() + 20,
             qPrintable(base));

    const QUrl session(base);
    httplib::Client client("127.0.0.1", session.port());
    const auto reply =
        client.Get((session.path() + "AxInfoEquip?XMLC_OutputFormat=XML").toStdString());
    QVERIFY(reply);
    QVERIFY2(QString::fromStdString(reply->body).contains(QString::fromUtf8("Session expirée")),
             reply->body.c_str());

    const Run wrong = host({root, "--login", "vendeur", "--screenshot", path("shot2.png")}, "faux");
    QCOMPARE(wrong.exitCode, 3);
    QVERIFY2(wrong.err.contains(kRefusal), qPrintable(wrong.err));
    server.terminate();
    QVERIFY(server.waitForFinished(30000));
}
#endif

QTEST_GUILESS_MAIN(TestHostRun)
#include "test_host_run.moc"
