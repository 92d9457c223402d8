// What a supervisor asks without a session (/health, /ready, /metrics from the loopback or on
// a listener of its own), and the access log reopened on SIGHUP after a rotation.

#include "support/both_backends.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// The samples of a Prometheus text page by name and labels ("a{b=\"c\"}"); empty, and `error`
// set, when a line is not of the format or a sample comes before its family's HELP and TYPE.
std::map<std::string, double> samplesOf(const std::string& page, QString& error) {
    static const QRegularExpression sample(
        QStringLiteral(R"(^([a-z_]+)(\{[a-z_]+="[^"\\]*"(,[a-z_]+="[^"\\]*")*\})? (\S+)$)"));
    static const QRegularExpression comment(QStringLiteral(R"(^# (HELP|TYPE) ([a-z_]+) (.+)$)"));
    std::map<std::string, double> samples;
    std::map<QString, QString> types;
    QStringList helped;
    for (const QString& line : QString::fromStdString(page).split(u'\n', Qt::SkipEmptyParts)) {
        if (const auto c = comment.match(line); c.hasMatch()) {
            if (c.captured(1) == u"HELP")
                helped << c.captured(2);
            else if (helped.contains(c.captured(2)))
                types[c.captured(2)] = c.captured(3);
            continue;
        }
        const auto m = sample.match(line);
        bool number = false;
        const double value = m.hasMatch() ? m.captured(4).toDouble(&number) : 0;
        QString family = m.captured(1);
        for (const char* suffix : {"_bucket", "_sum", "_count"})
            if (!types.count(family) && family.endsWith(QLatin1String(suffix)))
                family.chop(static_cast<int>(qstrlen(suffix)));
        if (!number || !types.count(family)) {
            error = QStringLiteral("line out of format: ") + line;
            return {};
        }
        samples[(m.captured(1) + m.captured(2)).toStdString()] = value;
    }
    return samples;
}

// A loopback port free now (the server binds it a moment later).
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace

class TestHealthMetrics : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

public:
    explicit TestHealthMetrics(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() { ZELVAN_START_SERVER(server_, backend_, QStringList()); }
    void cleanupTestCase() { server_.reset(); }

    void answersWithoutSession_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("health") << "/health";
        QTest::newRow("ready") << "/ready";
    }
    void answersWithoutSession() {
        QFETCH(QString, path);
        const auto res = server_->client()->Get(path.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(res->body, std::string("ok\n"));
    }

    std::map<std::string, double> scrape(const ServerFixture& server, int port = 0) {
        httplib::Client client("127.0.0.1", port ? port : server.port());
        const auto res = client.Get("/metrics");
        if (!res || res->status != 200)
            return {};
        QString error;
        auto samples = samplesOf(res->body, error);
        if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
        return samples;
    }

    // Counted as they are answered; no label carries the token, the login or the query.
    void metricsCountRequests() {
        const auto before = scrape(*server_);
        QVERIFY(before.count("zelvan_db_connections_in_use"));
        QVERIFY(before.count("zelvan_sessions_open"));
        QVERIFY(before.count("zelvan_write_turn_waits_total"));
        QVERIFY(before.at("zelvan_db_connections") >= 1);
        const std::string session = server_->session(1);
        QVERIFY(server_->client()->Get(session + "AxInfoEquip"));
        QCOMPARE(server_->signIn("personne", "mauvais")->status, 401);
        const std::string request = R"(zelvan_requests_total{endpoint="AxInfoEquip",status="200"})";
        const std::string refused = R"(zelvan_sign_ins_refused_total{reason="password"})";
        const auto value = [](const std::map<std::string, double>& m, const std::string& key) {
            return m.count(key) ? m.at(key) : 0.0;
        };
        std::map<std::string, double> after;
        QTRY_VERIFY(
            (after = scrape(*server_), value(after, request) == value(before, request) + 1));
        QCOMPARE(value(after, refused), value(before, refused) + 1);
        const std::string count =
            R"(zelvan_request_duration_seconds_count{endpoint="AxInfoEquip"})";
        const std::string all =
            R"(zelvan_request_duration_seconds_bucket{endpoint="AxInfoEquip",le="+Inf"})";
        QCOMPARE(value(after, count), value(before, count) + 1);
        QCOMPARE(value(after, all), value(after, count));
        QVERIFY(after.at("zelvan_sessions_open") >= 1);
        const std::string token = session.substr(3, session.size() - 4);
        for (const auto& [key, v] : after)
            QVERIFY2(key.find(token) == std::string::npos &&
                         key.find("personne") == std::string::npos,
                     key.c_str());
    }

    // Behind a proxy on the same machine, a loopback peer may be anyone: /metrics then lives on
    // its own listener, and the main one refuses it.
    void metricsRefusedOnTheMainListener_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ownListener");
        QTest::newRow("trusted proxy") << QStringList{"--trusted-proxy", "127.0.0.1"} << false;
        QTest::newRow("own listener") << QStringList{"--metrics-bind", "127.0.0.1:PORT"} << true;
    }
    void metricsRefusedOnTheMainListener() {
        if (backend_ != Backend::Sqlite)
            QSKIP("the same routes on either backend");
        QFETCH(QStringList, arguments);
        QFETCH(bool, ownListener);
        const int port = freePort();
        QVERIFY(port > 0);
        arguments.replaceInStrings(QStringLiteral("PORT"), QString::number(port));
        ServerFixture server(arguments);
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        for (const httplib::Headers& headers :
             {httplib::Headers{}, httplib::Headers{{"X-Forwarded-For", "127.0.0.1"}}}) {
            const auto res = server.client()->Get("/metrics", headers);
            QVERIFY(res);
            QCOMPARE(res->status, 403);
            QVERIFY(res->body.find("Métriques refusées") != std::string::npos);
        }
        if (ownListener)
            QVERIFY(scrape(server, port).count("zelvan_db_connections_in_use"));
    }

    // As logrotate does: the log is moved away, then the server is told.
    void hangUpReopensTheLog() {
        const QString log = server_->accessLog();
        QVERIFY(QFile::exists(log));
        QVERIFY(QFile::rename(log, log + ".1"));
        QCOMPARE(::kill(static_cast<pid_t>(server_->pid()), SIGHUP), 0);
        // The signal is taken on its own thread: asked until a request lands in the new file.
        const auto logged = [&] {
            const auto res = server_->client()->Get("/health");
            QFile file(log);
            return res && res->status == 200 && file.open(QIODevice::ReadOnly) &&
                   file.readAll().contains("GET /health 200");
        };
        QTRY_VERIFY(logged());
        const auto ready = server_->client()->Get("/ready");
        QVERIFY(ready && ready->status == 200);
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestHealthMetrics)
#include "test_health_metrics.moc"
