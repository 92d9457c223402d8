// While PostgreSQL refuses the server's connections, every request says the database is
// unavailable, never that the session expired nor that a record does not exist, and a sign-in
// is not taken for a wrong password; once it is back, they answer as before. A write whose
// connection ends under it says so too. A session that cannot be stored is logged as that.

#include "pg_test_env.h"
#include "support/server_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

const char* const kUnavailable = "Base indisponible, réessayez";
const char* const kExpired = "Session expirée, veuillez vous reconnecter";

} // namespace

class TestDatabaseOutage : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server_;
    QString database_;

    QString logText() const {
        QFile log(server_->accessLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // Refuses new connections to the server's database and ends those it has, or lets them in.
    QString refuseConnections(bool refuse) const {
        const QString name = "\"" + database_ + "\"";
        return PgCluster::shared()->superExec(
            "postgres",
            "ALTER DATABASE " + name + " ALLOW_CONNECTIONS " + (refuse ? "false" : "true") +
                (refuse ? "; SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname"
                          " = '" +
                              database_ + "' AND pid <> pg_backend_pid()"
                        : QString()));
    }

private slots:
    void initTestCase() {
        ZELVAN_REQUIRE_POSTGRES();
        server_ = std::make_unique<ServerFixture>(QStringList(), QString(), Backend::Postgres);
        QVERIFY2(server_->error().isEmpty(), qPrintable(server_->error()));
        const auto m = QRegularExpression("dbname=(\\S+)").match(server_->serverTarget());
        QVERIFY(m.hasMatch());
        database_ = m.captured(1);
    }
    void cleanupTestCase() {
        if (server_)
            refuseConnections(false);
        server_.reset();
    }

    void requestsDuringAnOutage_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("vehicle") << "AxInfoVO?idTVO=101&UserID=1" << 200;
        QTest::newRow("customer") << "AxInfoCL?idClient=1&UserID=1" << 200;
        QTest::newRow("lists") << "AxInfoEquip" << 200;
        QTest::newRow("write") << "AxUpdate?SQLExecute=Update%20tVehicles%20set%20KMS=1%20where"
                                  "%20(idVO=101)&UserID=1"
                               << 200;
        QTest::newRow("history page") << "history?idVO=101" << 503;
        QTest::newRow("administration page") << "admin/comptes" << 503;
    }
    void requestsDuringAnOutage() {
        QFETCH(QString, target);
        QFETCH(int, status);
        const std::string path = server_->session(3) + target.toStdString();
        const auto before = server_->client()->Get(path);
        QVERIFY(before);
        QVERIFY2(before->body.find(kUnavailable) == std::string::npos, before->body.c_str());

        QCOMPARE(refuseConnections(true), QString());
        const auto during = server_->client()->Get(path);
        QCOMPARE(refuseConnections(false), QString());
        QVERIFY(during);
        QCOMPARE(during->status, status);
        QVERIFY2(during->body.find(kUnavailable) != std::string::npos, during->body.c_str());
        QVERIFY(during->body.find(kExpired) == std::string::npos);
        QVERIFY(during->body.find("introuvable") == std::string::npos);

        // Back: the same request answers as before the outage.
        const auto after = server_->client()->Get(path);
        QVERIFY(after);
        QCOMPARE(after->status, before->status);
        QVERIFY2(after->body.find(kUnavailable) == std::string::npos, after->body.c_str());
    }

    // A write whose connection ends while it waits its turn (as in a failover, or a restart of
    // the database) may or may not have run: it is answered as the outage, not as a refusal of
    // its own, and the next request connects again.
    void writeCutOffMidRequest() {
        const QByteArray super = PgCluster::shared()->superTarget(database_).toUtf8();
        const auto kms = [&] {
            PGconn* c = PQconnectdb(super.constData());
            PGresult* r = PQexec(c, "SELECT \"KMS\" FROM \"tVehicles\" WHERE \"idVO\" = 101");
            const std::string v = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?";
            PQclear(r);
            PQfinish(c);
            return v;
        };
        const std::string before = kms();
        // The dealership's turn, held from outside: the write waits for it in its transaction.
        PGconn* holder = PQconnectdb(super.constData());
        PQclear(PQexec(holder, "SELECT pg_advisory_lock(1515, hashtext('ZELVAN'))"));
        const std::string write = server_->session(1) +
                                  "AxUpdate?SQLExecute=Update%20tVehicles%20set%20KMS=777%20where"
                                  "%20(idVO=101)&UserID=1";
        std::string reply;
        std::thread sender([&] {
            auto res = server_->client()->Get(write);
            reply = res ? res->body : "<no reply>";
        });
        // Ended well within the server's 2 s statement limit.
        bool ended = false;
        for (int i = 0; i < 150 && !ended; ++i) {
            PGresult* r = PQexec(holder, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                         " WHERE wait_event = 'advisory' AND pid <> "
                                         "pg_backend_pid()");
            ended = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
            PQclear(r);
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        PQclear(PQexec(holder, "SELECT pg_advisory_unlock_all()"));
        PQfinish(holder);
        sender.join();
        QVERIFY(ended);
        QVERIFY2(reply.find(kUnavailable) != std::string::npos, reply.c_str());
        QCOMPARE(kms(), before);

        const auto again = server_->client()->Get(write);
        QVERIFY(again);
        QVERIFY2(again->body.find("<LogItem>") == std::string::npos, again->body.c_str());
        QCOMPARE(kms(), std::string("777"));
    }

    // A balancer takes the server out while its database refuses, and back after.
    void readinessDuringAnOutage() {
        QCOMPARE(server_->client()->Get("/ready")->status, 200);
        QCOMPARE(refuseConnections(true), QString());
        const auto during = server_->client()->Get("/ready");
        const auto alive = server_->client()->Get("/health");
        QCOMPARE(refuseConnections(false), QString());
        QVERIFY(during && alive);
        QCOMPARE(during->status, 503);
        QCOMPARE(during->body, std::string("Base indisponible : elle ne répond pas.\n"));
        QCOMPARE(alive->status, 200);
        QCOMPARE(server_->client()->Get("/ready")->status, 200);
    }

    // What stays "expired" and "introuvable" is only what is so.
    void onlyWhatIsSo() {
        const auto unknown =
            server_->client()->Get("/s/" + std::string(64, 'a') + "/AxInfoVO?idTVO=101&UserID=1");
        QVERIFY(unknown && unknown->body.find(kExpired) != std::string::npos);
        QVERIFY(server_->get("/AxInfoVO?idTVO=999999&UserID=1").find("Véhicule introuvable") !=
                std::string::npos);
    }

    void signInDuringAnOutage() {
        QCOMPARE(refuseConnections(true), QString());
        const auto page = server_->signIn("vendeur", ServerFixture::password(1));
        QCOMPARE(refuseConnections(false), QString());
        QVERIFY(page);
        QCOMPARE(page->status, 503);
        QVERIFY(page->body.find(kUnavailable) != std::string::npos);
        QVERIFY(page->body.find("Identifiant ou mot de passe incorrect") == std::string::npos);
        QTRY_VERIFY(logText().contains(
            "connexion refusée : base indisponible pour l'identifiant « vendeur »"));
        QVERIFY(!logText().contains("connexion refusée : identifiant « vendeur »"));
        QCOMPARE(server_->signIn("vendeur", ServerFixture::password(1))->status, 200);
    }

    // The password is right but the database refuses the session: logged as that.
    void sessionNotStored() {
        const QString revoke = PgCluster::shared()->superExec(
            database_, "REVOKE INSERT ON \"tSessions\" FROM zelvan_app");
        QCOMPARE(revoke, QString());
        const auto page = server_->signIn("compta", ServerFixture::password(2));
        QCOMPARE(PgCluster::shared()->superExec(database_,
                                                "GRANT INSERT ON \"tSessions\" TO zelvan_app"),
                 QString());
        QVERIFY(page);
        QCOMPARE(page->status, 503);
        QVERIFY(page->body.find(kUnavailable) != std::string::npos);
        QTRY_VERIFY(logText().contains("connexion refusée : session non enregistrée (base "
                                       "indisponible) pour l'identifiant « compta »"));
        QVERIFY(!logText().contains("connexion refusée : identifiant « compta »"));
    }
};

ZELVAN_PG_MAIN(TestDatabaseOutage)
#include "test_database_outage.moc"
