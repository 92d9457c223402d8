// The request keys older than two days are swept by a keyed write, at most once a minute in a
// server: the keys still young enough for a resend stay, and the write's own key is kept. A
// database made before the keys kept their statement's digest gets it.

#include "support/both_backends.h"

#include <QtTest>

#include <memory>

namespace {

const std::string kWrite =
    "/AxInsert?RequestKey=%1&SQLExecute=Insert%20into%20tClients"
    "%20(CliNom,idOwner,%20Concession)%20Values%20('BALAYAGE',1,%20'ZELVAN')";

std::string keyedWrite(const std::string& key) {
    std::string target = kWrite;
    target.replace(target.find("%1"), 2, key);
    return target;
}

} // namespace

class TestRequestKeySweep : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    // A key stored `age` seconds ago by user 1.
    QString storeKey(const QString& key, long long age) const {
        const long long now = QDateTime::currentSecsSinceEpoch();
        return server_->sql(QString("INSERT INTO tRequestKeys (RequestKey, idUser, At, Reply) "
                                    "VALUES ('%1', 1, %2, 'x')")
                                .arg(key)
                                .arg(now - age));
    }
    QString keys(const QString& key) const {
        return server_->sql("SELECT count(*) FROM tRequestKeys WHERE RequestKey = '" + key + "'");
    }

public:
    explicit TestRequestKeySweep(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() { ZELVAN_START_SERVER(server_, backend_, QStringList()); }
    void cleanupTestCase() { server_.reset(); }

    void expiredKeysGoOnceAMinute() {
        const long long threeDays = 3 * 24 * 3600, oneDay = 24 * 3600;
        QCOMPARE(storeKey("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", threeDays), QString());
        QCOMPARE(storeKey("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", oneDay), QString());

        // The server's first keyed write sweeps: the expired key goes, the day-old one stays.
        QVERIFY(server_->get(keyedWrite("11111111111111111111111111111111")).find("<LogItem>") ==
                std::string::npos);
        QCOMPARE(keys("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), QString("0"));
        QCOMPARE(keys("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"), QString("1"));
        QCOMPARE(keys("11111111111111111111111111111111"), QString("1"));

        // Within the minute, the next write does not sweep again; its own key is kept.
        QCOMPARE(storeKey("cccccccccccccccccccccccccccccccc", threeDays), QString());
        QVERIFY(server_->get(keyedWrite("22222222222222222222222222222222")).find("<LogItem>") ==
                std::string::npos);
        QCOMPARE(keys("cccccccccccccccccccccccccccccccc"), QString("1"));
        QCOMPARE(keys("22222222222222222222222222222222"), QString("1"));
    }

    // Keys of before the digest answer as before; a key stored from now on keeps its
    // statement's. SQLite's database is upgraded by the server; PostgreSQL's by its owner
    // (upgrade-db), which the server asks for rather than start without it.
    void databaseOfBeforeTheDigest() {
        QCOMPARE(server_->sql("ALTER TABLE tRequestKeys DROP COLUMN Digest"), QString());
        auto upgraded = std::make_unique<ServerFixture>(*server_, ServerFixture::SameDatabase{});
        if (backend_ == Backend::Postgres) {
            // A schema of before the digest is also one of before the schema's version.
            QCOMPARE(server_->sql(R"(drop table "tSchemaVersion")"), QString());
            upgraded = std::make_unique<ServerFixture>(*server_, ServerFixture::SameDatabase{});
            QVERIFY2(upgraded->error().contains("zelvan-server upgrade-db"),
                     qPrintable(upgraded->error()));
            QProcess upgrade;
            upgrade.start(QStringLiteral(ZELVAN_SERVER_BIN),
                          {"upgrade-db", "--db", server_->adminTarget()});
            QVERIFY(upgrade.waitForFinished(60000));
            QVERIFY2(upgrade.exitCode() == 0, upgrade.readAllStandardError().constData());
            upgraded = std::make_unique<ServerFixture>(*server_, ServerFixture::SameDatabase{});
        }
        QVERIFY2(upgraded->error().isEmpty(), qPrintable(upgraded->error()));
        QCOMPARE(storeKey("dddddddddddddddddddddddddddddddd", 60), QString());
        QCOMPARE(
            QString::fromStdString(upgraded->get(keyedWrite("dddddddddddddddddddddddddddddddd"))),
            QString("x"));
        const std::string key = "33333333333333333333333333333333";
        QVERIFY(upgraded->get(keyedWrite(key)).find("<LogItem>") == std::string::npos);
        std::string other = keyedWrite(key);
        other.replace(other.find("BALAYAGE"), 8, "AUTRE");
        QVERIFY(upgraded->get(other).find("autre instruction") != std::string::npos);
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestRequestKeySweep)

#include "test_request_key_sweep.moc"
