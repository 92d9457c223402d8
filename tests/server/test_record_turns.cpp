// On PostgreSQL the writes about one record take turns across every server, the writes about
// other records do not wait for them, and a write whose record is not known waits for all of
// its dealership's. A transaction of the test holds a turn while the real server gets a write.

#include "pg_test_env.h"
#include "support/server_fixture.h"

#include "db/database.h"

#include <QTest>

#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;

// An answer without a refusal.
bool accepted(const std::string& reply) {
    return reply.find("<LogItems></LogItems>") != std::string::npos ||
           reply.find("<LogItems/>") != std::string::npos;
}

} // namespace

class TestRecordTurns : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> server_;
    QString line_, lineVehicle_; // a cost line of the dealership, neither accounted nor invoiced

    // Backends of the database waiting for an advisory lock: a write waiting for its turn.
    int waitingForTurn() const {
        return server_
            ->sql("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                  " AND wait_event = 'advisory'")
            .toInt();
    }

private slots:
    void initTestCase() {
        ZELVAN_REQUIRE_POSTGRES();
        server_ = std::make_unique<ServerFixture>(QStringList{}, QString(), Backend::Postgres);
        QVERIFY2(server_->error().isEmpty(), qPrintable(server_->error()));
        const QStringList line =
            server_
                ->sql("SELECT f.\"idFrevo\", f.\"idVO\" FROM \"tVO - Frevo\" f JOIN \"tVehicles\" v"
                      " ON v.\"idVO\" = f.\"idVO\" WHERE v.\"Concession\" = 'ZELVAN' AND "
                      "f.\"idVO\" > 102"
                      " AND f.\"NComptable\" IS NULL AND f.\"NFacture\" IS NULL ORDER BY 1 LIMIT 1")
                .split('|');
        QCOMPARE(line.size(), 2);
        line_ = line[0];
        lineVehicle_ = line[1];
    }
    void cleanupTestCase() { server_.reset(); }

    void turns_data() {
        QTest::addColumn<QString>("family"); // the turn the test holds; empty: the dealership's
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("waits");
        const QString mileage = "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                "KMS=%1 where (idVO=%2)";
        const QString costLine =
            "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert into [tVO - Frevo] "
            "(LibelleFrevo,MontantHT,idVO,idFrevo) Values ('TOUR',10, %1, :NewID)";
        const QString customer = "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tClients set "
                                 "CliNom='TOUR' where (idClient=%1)";
        const QString newVehicle =
            "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert into tVehicles (NVO,Site,InfoMarque,"
            " idTVO, TypeVO, idVO, idOwner, Concession) Values (97001,'LYON','DACIA',"
            " :NewID, 1, :NewIDbis,1, 'ZELVAN')";
        QTest::newRow("another vehicle's mileage")
            << "vehicle"
            << "101" << 1 << mileage.arg(41000).arg(102) << false;
        QTest::newRow("another vehicle's cost line") << "vehicle"
                                                     << "101" << 1 << costLine.arg(102) << false;
        QTest::newRow("a customer") << "vehicle"
                                    << "101" << 3 << customer.arg(1) << false;
        QTest::newRow("the vehicle's mileage") << "vehicle"
                                               << "101" << 1 << mileage.arg(42000).arg(101) << true;
        QTest::newRow("the vehicle's cost line") << "vehicle"
                                                 << "101" << 1 << costLine.arg(101) << true;
        QTest::newRow("the vehicle's line by its idFrevo")
            << "vehicle"
            << "{lineVehicle}" << 2
            << "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update [tVO - Frevo] set MontantHT=55 "
               "where (idFrevo={line})"
            << true;
        QTest::newRow("the customer") << "customer"
                                      << "1" << 3 << customer.arg(1) << true;
        QTest::newRow("another customer") << "customer"
                                          << "1" << 3 << customer.arg(2) << false;
        QTest::newRow("a new vehicle waits for the records") << "vehicle"
                                                             << "101" << 1 << newVehicle << true;
        QTest::newRow("a record waits for the dealership")
            << ""
            << "0" << 1 << mileage.arg(43000).arg(102) << true;
        QTest::newRow("another dealership's vehicle")
            << ""
            << "0" << 4 << mileage.arg(44000).arg(201) << false;
    }
    void turns() {
        QFETCH(QString, family);
        QFETCH(QString, id);
        QFETCH(int, user);
        QFETCH(QString, write);
        QFETCH(bool, waits);
        write.replace("{line}", line_);
        id.replace("{lineVehicle}", lineVehicle_);

        std::string error;
        auto holder = zelvan::openConnection(server_->serverTarget().toStdString(), false, error);
        QVERIFY2(holder, error.c_str());
        holder->beginScope("ZELVAN");
        QVERIFY2(holder->begin({family.toStdString(), id.toLongLong()}, error), error.c_str());

        auto reply =
            std::async(std::launch::async, [&] { return server_->get(write.toStdString(), user); });
        if (waits) {
            // Until the server's write waits for the turn held here, or is answered. The turn is
            // let go at once: the server gives up a statement after 2 s ("Base occupée").
            int waiting = 0;
            for (int i = 0; i < 400 && (waiting = waitingForTurn()) == 0 &&
                            reply.wait_for(0s) != std::future_status::ready;
                 ++i)
                QThread::msleep(20);
            const bool early = reply.wait_for(0s) == std::future_status::ready;
            holder->rollback();
            const std::string body = reply.get();
            QVERIFY2(!early, ("answered while the turn was held: " + body).c_str());
            QCOMPARE(waiting, 1);
            QVERIFY2(accepted(body), body.c_str());
        } else {
            const bool answered = reply.wait_for(30s) == std::future_status::ready;
            holder->rollback();
            const std::string body = reply.get();
            QVERIFY2(answered, "the write waited for another record's turn");
            QVERIFY2(accepted(body), body.c_str());
        }
        holder->endScope();
    }
};

ZELVAN_PG_MAIN(TestRecordTurns)
#include "test_record_turns.moc"
