// What a supervisor asks without a session (/health, /ready), and the access log reopened on
// SIGHUP after a rotation.

#include "support/both_backends.h"

#include <QFile>
#include <QtTest>

#include <csignal>

#include <memory>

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
