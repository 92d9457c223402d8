// The addresses a supervisor asks without a session: /health and /ready.

#include "support/both_backends.h"

#include <QtTest>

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
};

ZELVAN_BOTH_BACKENDS_MAIN(TestHealthMetrics)
#include "test_health_metrics.moc"
