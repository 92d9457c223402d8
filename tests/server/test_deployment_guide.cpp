// The deployment guide as written (docs/deployment.md), on this machine: its nginx
// configuration in front of two real servers (TLS, redirect, sizes, the access log without
// tokens, a killed server costing no request), and its PostgreSQL path on a cluster of the
// test's own that listens on TCP with TLS and the guide's pg_hba: the roles made by its SQL,
// the owner's password from a .pgpass, the servers' password percent-encoded in their
// configuration file. Only names, paths and ports are changed.

#include "child_process_guard.h"
#include "free_port.h"
#include "guide_blocks.h"
#include "pg_cluster.h"
#include "support/server_fixture.h"
#include "support/test_certificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kGuide = QStringLiteral(ZELVAN_TEST_DATA "/../../docs/deployment.md");
const QString kNginxExample =
    QStringLiteral(ZELVAN_TEST_DATA "/../../packaging/examples/nginx-zelvan.conf");

QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeFile(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(text.toUtf8()) == text.toUtf8().size();
}

void stop(QProcess& p, int signal = SIGTERM) {
    if (p.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(p.processId()), signal);
    if (!p.waitForFinished(20000))
        p.kill();
    p.waitForFinished();
}

// "key = value" lines of the guide's configuration blocks, as the command line's options.
QStringList optionsOf(const QString& block) {
    QStringList out;
    for (const QString& line : block.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            out << "--" + line.left(eq).trimmed() << line.mid(eq + 1).trimmed();
    }
    return out;
}

std::string sessionPath(const std::string& page) {
    static const QRegularExpression re("name=\"BaseHRef\" value=\"([^\"]*?)(/s/[0-9a-f]{64}/)\"");
    return re.match(QString::fromStdString(page)).captured(2).toStdString();
}

} // namespace

class TestDeploymentGuide : public QObject {
    Q_OBJECT

private slots:
    void nginxExampleIsTheGuides();
    void nginxInFrontOfTwoServers();
    void postgresqlAsTheGuideSetsItUp();
    void cleanupTestCase() { PgCluster::release(); }
};

// The file the package ships and the block the guide shows are one text.
void TestDeploymentGuide::nginxExampleIsTheGuides() {
    const QString example = fileText(kNginxExample);
    QVERIFY(!example.isEmpty());
    QCOMPARE(guideBlock(kGuide, QStringLiteral("nginx")), example);
}

void TestDeploymentGuide::nginxInFrontOfTwoServers() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const TestCertificates certificates = makeTestCertificates(dir.path(), QStringLiteral("site"));
    QVERIFY2(certificates.error.isEmpty(), qPrintable(certificates.error));
    const int httpPort = freePort(), tlsPort = freePort();
    const QString publicUrl = QStringLiteral("https://127.0.0.1:%1").arg(tlsPort);

    // The servers with the guide's settings for a server behind nginx.
    QString behind = guideBlock(kGuide, QStringLiteral("behind-nginx"));
    QVERIFY2(behind.contains(QStringLiteral("trusted-proxy = 127.0.0.1")), qPrintable(behind));
    behind.replace(QStringLiteral("https://zelvan.exemple"), publicUrl);
    const QStringList settings = optionsOf(behind);
    ServerFixture first(settings);
    QVERIFY2(first.error().isEmpty(), qPrintable(first.error()));
    ServerFixture second(first, ServerFixture::SameDatabase{}, settings);
    QVERIFY2(second.error().isEmpty(), qPrintable(second.error()));

    // The guide's site, with this test's ports, certificate and folders.
    QString site = fileText(kNginxExample);
    const QString d = dir.path();
    site.replace(QStringLiteral("server 127.0.0.1:8080 "),
                 QStringLiteral("server 127.0.0.1:%1 ").arg(first.port()));
    site.replace(QStringLiteral("#server 10.0.0.12:8080 "),
                 QStringLiteral("server 127.0.0.1:%1 ").arg(second.port()));
    site.remove(QRegularExpression(QStringLiteral("(?m)^ *listen \\[::\\]:.*\\n")));
    site.replace(QStringLiteral("listen 80;"),
                 QStringLiteral("listen 127.0.0.1:%1;").arg(httpPort));
    site.replace(QStringLiteral("listen 443 "),
                 QStringLiteral("listen 127.0.0.1:%1 ").arg(tlsPort));
    site.replace(QStringLiteral("/etc/letsencrypt/live/zelvan.exemple/fullchain.pem"),
                 certificates.certFile);
    site.replace(QStringLiteral("/etc/letsencrypt/live/zelvan.exemple/privkey.pem"),
                 certificates.keyFile);
    site.replace(QStringLiteral("/var/log/nginx"), d);
    site.replace(QStringLiteral("/var/www/letsencrypt"), d + "/acme");
    QVERIFY(QDir(d).mkpath("acme/.well-known/acme-challenge"));
    QVERIFY(writeFile(d + "/acme/.well-known/acme-challenge/jeton", "défi"));
    QVERIFY(QDir(d).mkpath("tmp"));
    // What Debian's nginx.conf around sites-enabled holds, in the test's folder.
    const QString conf = QStringLiteral("daemon off;\nmaster_process off;\npid %1/nginx.pid;\n"
                                        "error_log %1/error.log;\nevents {}\nhttp {\n"
                                        "client_body_temp_path %1/tmp/body;\n"
                                        "proxy_temp_path %1/tmp/proxy;\n"
                                        "fastcgi_temp_path %1/tmp/fastcgi;\n"
                                        "uwsgi_temp_path %1/tmp/uwsgi;\n"
                                        "scgi_temp_path %1/tmp/scgi;\n%2\n}\n")
                             .arg(d, site);
    QVERIFY(writeFile(d + "/nginx.conf", conf));
    QProcess check;
    check.start(QStringLiteral("/usr/sbin/nginx"),
                {"-t", "-p", d + "/", "-c", d + "/nginx.conf", "-e", d + "/error.log"});
    QVERIFY(check.waitForFinished(20000));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
    QProcess nginx;
    EndWithThisProcess(nginx);
    nginx.start(QStringLiteral("/usr/sbin/nginx"),
                {"-p", d + "/", "-c", d + "/nginx.conf", "-e", d + "/error.log"});
    QVERIFY(nginx.waitForStarted(10000));

    httplib::Client plain("127.0.0.1", httpPort);
    httplib::Client tls(publicUrl.toStdString());
    tls.set_ca_cert_path(certificates.caFile.toStdString().c_str());
    tls.enable_server_certificate_verification(true);
    tls.set_read_timeout(60, 0);
    // nginx answers once it has read its configuration.
    for (int i = 0; i < 200 && !plain.Get("/.well-known/acme-challenge/jeton"); ++i)
        QThread::msleep(50);
    const httplib::Result page = tls.Post(
        "/signin", httplib::Params{{"login", "admin"}, {"password", ServerFixture::password(3)}});
    QVERIFY2(page, qPrintable(fileText(d + "/error.log")));
    QCOMPARE(page->status, 200);
    // The page's addresses are the public ones.
    const std::string session = sessionPath(page->body);
    QVERIFY2(!session.empty(), page->body.c_str());
    QVERIFY(page->body.find("value=\"" + publicUrl.toStdString() + session + "\"") !=
            std::string::npos);

    // Port 80 only redirects, but for the certificate's challenge.
    const httplib::Result redirect = plain.Get(session + "AxInfoStruct?XMLC_OutputFormat=XML");
    QVERIFY(redirect);
    QCOMPARE(redirect->status, 301);
    QVERIFY(redirect->get_header_value("Location").rfind("https://", 0) == 0);
    const httplib::Result challenge = plain.Get("/.well-known/acme-challenge/jeton");
    QVERIFY(challenge);
    QCOMPARE(challenge->status, 200);

    // A stock file over the server's own limit reaches the server, which answers it in French.
    const std::string large(std::size_t{33} << 20, 'a');
    // (The browser's Origin: the page's public address, which the server knows from nginx.)
    const httplib::Result upload =
        tls.Post(session + "admin/importer", httplib::Headers{{"Origin", publicUrl.toStdString()}},
                 large, "multipart/form-data; boundary=limite");
    QVERIFY(upload);
    QCOMPARE(upload->status, 413);
    QVERIFY2(upload->body.find("Fichier trop volumineux") != std::string::npos,
             upload->body.substr(0, 400).c_str());

    // Outside a session a query is left out of the log: a password sent by mistake.
    QVERIFY(tls.Get("/?login=admin&password=secret-du-journal"));

    // One server killed: every request still answers, the other server taking them.
    const std::string structure = session + "AxInfoStruct?XMLC_OutputFormat=XML";
    QVERIFY(::kill(static_cast<pid_t>(first.pid()), SIGKILL) == 0);
    int answered = 0;
    QStringList failures;
    for (int i = 0; i < 40; ++i) {
        const httplib::Result r = tls.Get(structure);
        if (r && r->status == 200 && r->body.find("<axStruct>") != std::string::npos)
            ++answered;
        else
            failures << (r ? QString::number(r->status) : QStringLiteral("no answer"));
    }
    QVERIFY2(answered == 40, qPrintable(failures.join(u' ')));

    stop(nginx);
    const QString log = fileText(d + "/zelvan-access.log");
    QVERIFY2(log.contains(QStringLiteral("\"GET /s/~/AxInfoStruct?XMLC_OutputFormat=XML ")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("\"GET /?~ ")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("secret-du-journal")));
    static const QRegularExpression token(QStringLiteral("[0-9a-f]{64}"));
    QVERIFY2(!token.match(log).hasMatch(), qPrintable(log));
}

void TestDeploymentGuide::postgresqlAsTheGuideSetsItUp() {
    if (!PgCluster::installed())
        QSKIP("PostgreSQL absent (paquet Debian postgresql)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString d = dir.path();
    const passwd* account = postgresAccount();
    const TestCertificates certificates = makeTestCertificates(d, QStringLiteral("base"));
    QVERIFY2(certificates.error.isEmpty(), qPrintable(certificates.error));
    // The cluster's own copies of its certificate, its key readable by its account only.
    QVERIFY(QFile::copy(certificates.certFile, d + "/server.crt"));
    QVERIFY(QFile::copy(certificates.keyFile, d + "/server.key"));
    QVERIFY(QFile::setPermissions(d + "/server.key", QFile::ReadOwner | QFile::WriteOwner));
    if (account)
        for (const QString& path : {d, d + "/server.crt", d + "/server.key"})
            QVERIFY(::chown(path.toUtf8().constData(), account->pw_uid, account->pw_gid) == 0);

    const auto runAsCluster = [](const QString& program, const QStringList& args) {
        QProcess p;
        runAsPostgres(p, false);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(60000);
        return p.exitCode() == 0 ? QString() : program + ": " + QString::fromUtf8(p.readAll());
    };
    const QString bin = postgresBinDir();
    QString failed = runAsCluster(bin + "/initdb", {"-D", d + "/data", "-A", "trust", "-U",
                                                    "postgres", "-E", "UTF8", "--no-sync"});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // The superuser over the folder's socket, then the guide's lines, on loopback.
    QString hba = guideBlock(kGuide, QStringLiteral("pg-hba"));
    QVERIFY2(hba.contains(QStringLiteral("hostssl")), qPrintable(hba));
    hba.replace(QRegularExpression(QStringLiteral("10\\.0\\.0\\.\\d+/\\d+")),
                QStringLiteral("127.0.0.1/32"));
    QVERIFY(writeFile(d + "/data/pg_hba.conf", "local all postgres trust\n" + hba));
    if (account)
        QVERIFY(::chown((d + "/data/pg_hba.conf").toUtf8().constData(), account->pw_uid,
                        account->pw_gid) == 0);
    const int port = freePort();
    QProcess server;
    runAsPostgres(server, true);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(bin + "/postgres", {"-D", d + "/data", "-k", d, "-p", QString::number(port), "-c",
                                     "listen_addresses=127.0.0.1", "-c", "ssl=on", "-c",
                                     "ssl_cert_file=" + d + "/server.crt", "-c",
                                     "ssl_key_file=" + d + "/server.key", "-c", "fsync=off"});
    const QByteArray super =
        QStringLiteral("host=%1 port=%2 dbname=postgres user=postgres").arg(d).arg(port).toUtf8();
    for (int i = 0; i < 300 && PQping(super.constData()) != PQPING_OK; ++i) {
        QVERIFY2(server.state() != QProcess::NotRunning, server.readAll().constData());
        QThread::msleep(50);
    }

    // The guide's roles and database, its three passwords asked.
    // (The servers' and the backup role's are the guide's, percent-encoded in its file.)
    const QString ownerPassword = QStringLiteral("propriétaire n°1"),
                  appPassword = QStringLiteral("p@ss:w/rd n°7"),
                  backupPassword = QStringLiteral("sauvegarde n°3");
    const QString roles = guideBlock(kGuide, QStringLiteral("pg-roles"));
    QVERIFY(writeFile(d + "/roles.sql", roles));
    QProcess psql;
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start(QStringLiteral("psql"),
               {"-X", "-h", d, "-p", QString::number(port), "-U", "postgres", "-d", "postgres",
                "-v", "ON_ERROR_STOP=1", "-f", d + "/roles.sql"});
    psql.write((ownerPassword + "\n" + appPassword + "\n" + backupPassword + "\n").toUtf8());
    psql.closeWriteChannel();
    QVERIFY(psql.waitForFinished(60000));
    QVERIFY2(psql.exitCode() == 0, psql.readAll().constData());

    // The owner's steps from an administrator's machine: a .pgpass, init-db, create-admin.
    const QString home = d + "/home";
    QVERIFY(QDir().mkpath(home));
    const QString hostPort = QStringLiteral("localhost:%1").arg(port);
    QString steps = guideBlock(kGuide, QStringLiteral("owner-pgpass"));
    QVERIFY2(steps.contains(QStringLiteral("~/.pgpass")), qPrintable(steps));
    steps.replace(QStringLiteral("base.exemple:5432:"), hostPort + ":");
    steps.replace(QStringLiteral("base.exemple/"), hostPort + "/");
    steps.replace(QStringLiteral("/etc/zelvan/base-ca.pem"), certificates.caFile);
    steps.replace(QStringLiteral("MOT_DE_PASSE"), ownerPassword);
    steps.replace(QRegularExpression(QStringLiteral("(?m)^zelvan-server ")),
                  QStringLiteral(ZELVAN_SERVER_BIN " "));
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess owner;
    owner.setProcessEnvironment(env);
    owner.setProcessChannelMode(QProcess::MergedChannels);
    owner.start(QStringLiteral("bash"), {"-euo", "pipefail", "-c", steps});
    owner.write("administrateur du groupe\n");
    owner.closeWriteChannel();
    QVERIFY(owner.waitForFinished(120000));
    QVERIFY2(owner.exitCode() == 0, qPrintable(steps + QString::fromUtf8(owner.readAll())));

    // A server as the servers' role, its password percent-encoded in its configuration file.
    QString config = guideBlock(kGuide, QStringLiteral("server-config"));
    config.replace(QStringLiteral("base.exemple/"), hostPort + "/");
    config.replace(QStringLiteral("/etc/zelvan/base-ca.pem"), certificates.caFile);
    config.replace(QStringLiteral("/srv/zelvan/photos"), d + "/photos");
    QVERIFY(writeFile(d + "/server.conf", config + "access-log = " + d + "/access.log\n"));
    QVERIFY(QFile::setPermissions(d + "/server.conf", QFile::ReadOwner | QFile::WriteOwner));
    QProcess zelvan;
    EndWithThisProcess(zelvan);
    zelvan.setProcessEnvironment(env);
    zelvan.start(QStringLiteral(ZELVAN_SERVER_BIN),
                 {"--config", d + "/server.conf", "--port", "0"});
    QByteArray out;
    static const QRegularExpression started("BaseHRef\\s*: http://127\\.0\\.0\\.1:(\\d+)/");
    int serverPort = 0;
    while (!serverPort && zelvan.waitForReadyRead(30000)) {
        out += zelvan.readAllStandardOutput();
        const auto m = started.match(QString::fromUtf8(out));
        if (m.hasMatch())
            serverPort = m.captured(1).toInt();
    }
    QVERIFY2(serverPort, out + zelvan.readAllStandardError());
    httplib::Client client("127.0.0.1", serverPort);
    client.set_read_timeout(30, 0);
    const httplib::Result page = client.Post(
        "/signin", httplib::Params{{"login", "admin"}, {"password", "administrateur du groupe"}});
    QVERIFY(page);
    QCOMPARE(page->status, 200);
    const std::string session = sessionPath(page->body);
    QVERIFY2(!session.empty(), page->body.c_str());
    const httplib::Result structure =
        client.Get(session + "AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=MONGARAGE");
    QVERIFY(structure);
    QVERIFY2(structure->body.find("<axStruct>") != std::string::npos,
             structure->body.substr(0, 400).c_str());
    stop(zelvan);

    // The guide's backup through the backup role of that configuration file.
    QString backup = guideBlock(kGuide, QStringLiteral("backup")).trimmed();
    QVERIFY2(backup.startsWith(QStringLiteral("sudo -u zelvan zelvan-server backup --config "
                                              "/etc/zelvan/server.conf ")),
             qPrintable(backup));
    backup.replace(QStringLiteral("sudo -u zelvan zelvan-server "),
                   QStringLiteral(ZELVAN_SERVER_BIN " "));
    backup.replace(QStringLiteral("/etc/zelvan/server.conf"), d + "/server.conf");
    backup.replace(QStringLiteral("/srv/sauvegardes/"), d + "/");
    QProcess saved;
    saved.setProcessEnvironment(env);
    saved.setProcessChannelMode(QProcess::MergedChannels);
    saved.start(QStringLiteral("bash"), {"-euo", "pipefail", "-c", backup});
    QVERIFY(saved.waitForFinished(120000));
    QVERIFY2(saved.exitCode() == 0, qPrintable(backup + QString::fromUtf8(saved.readAll())));
    const QStringList copies = QDir(d).entryList({"zelvan-*"}, QDir::Dirs);
    QCOMPARE(copies.size(), 1);
    QVERIFY(QFile::exists(d + "/" + copies.front() + "/manifest"));

    // What the roles may: the servers' role not without TLS; the backup role only read.
    const auto connect = [&](const QString& role, const QString& password, const char* ssl) {
        const QString info =
            QStringLiteral("host=localhost port=%1 dbname=zelvan user=%2 "
                           "password='%3' sslmode=%4 sslrootcert=%5")
                .arg(port)
                .arg(role, password, QString::fromLatin1(ssl), certificates.caFile);
        return PQconnectdb(info.toUtf8().constData());
    };
    PGconn* plain = connect(QStringLiteral("zelvan_app"), appPassword, "disable");
    QCOMPARE(PQstatus(plain), CONNECTION_BAD);
    PQfinish(plain);
    PGconn* reader = connect(QStringLiteral("zelvan_backup"), backupPassword, "verify-full");
    QVERIFY2(PQstatus(reader) == CONNECTION_OK, PQerrorMessage(reader));
    PGresult* write = PQexec(reader, "CREATE TABLE tSauvegarde (x int)");
    const bool refused = PQresultStatus(write) == PGRES_FATAL_ERROR;
    const QString why = QString::fromUtf8(PQresultErrorMessage(write));
    PQclear(write);
    PQfinish(reader);
    QVERIFY2(refused && why.contains(QStringLiteral("read-only")), qPrintable(why));
    ::kill(static_cast<pid_t>(server.processId()), SIGINT);
    server.waitForFinished(30000);
}

QTEST_GUILESS_MAIN(TestDeploymentGuide)
#include "test_deployment_guide.moc"
