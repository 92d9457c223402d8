// The servers' role on PostgreSQL, called through the database layer directly, our own checks
// out of the way: row-level security keeps it to the dealership the transaction was given (none
// when none was), and the engine refuses it what it was not granted.

#include "pg_test_env.h"
#include "statement_rows.h"

#include "db/database.h"
#include "db/postgres_setup.h"

#include <QTemporaryDir>

namespace {

struct Outcome {
    bool ok = false;
    QString rows; // "a|b" lines
    long long changes = 0;
    QString error;
};

Outcome run(zelvan::DbConnection& db, const QString& sql) {
    Outcome o;
    zelvan::Statement st(db, sql.toStdString());
    if (!st) {
        o.error = QString::fromStdString(db.errorMessage());
        return o;
    }
    o.rows = rowsOf(st);
    o.ok = !st.failed();
    o.error = o.ok ? QString() : QString::fromStdString(db.errorMessage());
    o.changes = db.changes();
    return o;
}

} // namespace

class TestPgRights : public QObject {
    Q_OBJECT
    QTemporaryDir photos_;
    QString db_;
    std::unique_ptr<zelvan::DbConnection> app_, super_;

    // Every row of the dealership tables and the dealerships, as the superuser sees them.
    QString everything() {
        QString out;
        std::vector<std::string> tables = zelvan::dealershipTables();
        tables.push_back("tConcessions");
        for (const std::string& t : tables)
            out += run(*super_,
                       QString("SELECT * FROM \"%1\" ORDER BY (\"%1\".*)::text").arg(t.c_str()))
                       .rows;
        return out;
    }

private slots:
    void initTestCase() {
        ZELVAN_REQUIRE_POSTGRES();
        PgCluster* pg = PgCluster::shared();
        db_ = pg->createDatabase();
        QVERIFY(!db_.isEmpty());
        const std::string dir = photos_.path().toStdString();
        const std::string failure =
            zelvan::initPostgres(pg->ownerTarget(db_).toStdString(), "zelvan_app", &dir);
        QVERIFY2(failure.empty(), failure.c_str());
        QCOMPARE(pg->superExec(db_, "CREATE SCHEMA hidden; CREATE TABLE hidden.secret (a text);"
                                    " INSERT INTO hidden.secret VALUES ('x')"),
                 QString());
        std::string error;
        app_ = zelvan::openConnection(pg->appTarget(db_).toStdString(), false, error, 2000);
        QVERIFY2(app_, error.c_str());
        super_ = zelvan::openConnection(pg->superTarget(db_).toStdString(), false, error);
        QVERIFY2(super_, error.c_str());
    }
    void cleanupTestCase() {
        app_.reset();
        super_.reset();
    }

    // init-db gives the servers no role that could step over row-level security.
    void initRefuses_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<QString>("message");
        QTest::newRow("the owner itself") << "zelvan_owner" << true << "propriétaire du schéma";
        QTest::newRow("a superuser") << "postgres" << true << "passe outre";
        QTest::newRow("unknown role") << "nobody" << true << "Rôle PostgreSQL inconnu";
        QTest::newRow("database with a schema") << "zelvan_app" << false << "n'est pas vide";
    }
    void initRefuses() {
        QFETCH(QString, role);
        QFETCH(bool, fresh);
        QFETCH(QString, message);
        PgCluster* pg = PgCluster::shared();
        const QString db = fresh ? pg->createDatabase() : db_;
        const std::string failure =
            zelvan::initPostgres(pg->ownerTarget(db).toStdString(), role.toStdString(), nullptr);
        QVERIFY2(QString::fromStdString(failure).contains(message), failure.c_str());
        if (fresh) {
            // Nothing was made.
            std::string error;
            auto look = zelvan::openConnection(pg->superTarget(db).toStdString(), false, error);
            QVERIFY2(look, error.c_str());
            QCOMPARE(
                run(*look,
                    "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'")
                    .rows,
                QString("0"));
        }
    }

    // Another dealership's rows, its own scope given or none at all: nothing seen, nothing
    // changed, nothing added in its name.
    void rowsOfOtherDealerships_data() {
        QTest::addColumn<QString>("scope"); // "-": none set
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("rows"); // expected, when the statement runs
        QTest::addColumn<bool>("refused");
        // Vehicle 101, customer 1 and their lines are ZELVAN's; 201 is ALPES'.
        QTest::newRow("read a vehicle") << "ALPES"
                                        << "SELECT NVO FROM tVehicles WHERE idVO = 101"
                                        << "" << false;
        QTest::newRow("read through a view") << "ALPES"
                                             << "SELECT count(*) FROM TVO WHERE idVO = 101"
                                             << "0" << false;
        QTest::newRow("update a price") << "ALPES"
                                        << "UPDATE tVehicles SET PrixVente = 1 WHERE idVO = 101"
                                        << "" << false;
        QTest::newRow("update its prices")
            << "ALPES"
            << "UPDATE tVehicles SET PrixVente = 1 WHERE Concession = 'ZELVAN'"
            << "" << false;
        QTest::newRow("delete a customer") << "ALPES"
                                           << "DELETE FROM tClients WHERE idClient = 1"
                                           << "" << false;
        QTest::newRow("delete cost lines") << "ALPES"
                                           << "DELETE FROM \"tVO - Frevo\" WHERE idVO = 101"
                                           << "" << false;
        QTest::newRow("read photo links") << "ALPES"
                                          << "SELECT count(*) FROM \"tVO - Liens Images\""
                                          << "0" << false;
        QTest::newRow("read actions") << "ALPES"
                                      << "SELECT count(*) FROM tActions WHERE idClient = 1"
                                      << "0" << false;
        QTest::newRow("read the audit") << "ALPES"
                                        << "SELECT count(*) FROM tAudit a JOIN tUsers u ON "
                                           "u.idUser = a.idUser WHERE u.Concession = 'ZELVAN'"
                                        << "0" << false;
        QTest::newRow("insert in its name")
            << "ALPES"
            << "INSERT INTO tVehicles (idVO, idTVO, Concession) VALUES (9901, 9901, 'ZELVAN')"
            << "" << true;
        QTest::newRow("move a vehicle in")
            << "ZELVAN"
            << "UPDATE tVehicles SET Concession = 'ALPES' WHERE idVO = 101"
            << "" << true;
        QTest::newRow("cost line on its vehicle")
            << "ALPES"
            << "INSERT INTO \"tVO - Frevo\" (idVO, MontantHT) VALUES (101, 1)"
            << "" << true;
        QTest::newRow("change another dealership's details")
            << "ALPES"
            << "UPDATE tConcessions SET RaisonSociale = 'x' WHERE Concession = 'ZELVAN'"
            << "" << false;
        QTest::newRow("remove another dealership's site")
            << "ALPES"
            << "DELETE FROM tSites WHERE Site = 'LYON'"
            << "" << false;
        QTest::newRow("change another dealership's site")
            << "ALPES"
            << "UPDATE tSites SET Ville = 'x' WHERE Site = 'LYON'"
            << "" << false;
        QTest::newRow("a site in its name")
            << "ALPES"
            << "INSERT INTO tSites (Site, Concession) VALUES ('GENEVE', 'ZELVAN')"
            << "" << true;
        QTest::newRow("no scope: dealerships' details") << "-"
                                                        << "UPDATE tConcessions SET Ville = 'x'"
                                                        << "" << false;
        QTest::newRow("no scope: vehicles") << "-"
                                            << "SELECT count(*) FROM tVehicles"
                                            << "0" << false;
        QTest::newRow("no scope: customers") << "-"
                                             << "SELECT count(*) FROM tClients"
                                             << "0" << false;
        QTest::newRow("no scope: cost lines") << "-"
                                              << "SELECT count(*) FROM \"tVO - Frevo\""
                                              << "0" << false;
        QTest::newRow("no scope: update all") << "-"
                                              << "UPDATE tVehicles SET PrixVente = 1"
                                              << "" << false;
        QTest::newRow("empty scope") << ""
                                     << "SELECT count(*) FROM tVehicles"
                                     << "0" << false;
    }
    void rowsOfOtherDealerships() {
        QFETCH(QString, scope);
        QFETCH(QString, sql);
        QFETCH(QString, rows);
        QFETCH(bool, refused);
        const QString before = everything();
        QVERIFY(!before.isEmpty());
        if (scope != "-")
            app_->beginScope(scope.toStdString());
        std::string error;
        QVERIFY(app_->begin(error));
        const Outcome o = run(*app_, sql);
        QVERIFY(app_->commit(error) || refused);
        app_->rollback();
        app_->endScope();
        if (refused) {
            QVERIFY2(!o.ok, qPrintable(o.rows));
            QCOMPARE(app_->errorCode(), std::string("42501"));
        } else {
            QVERIFY2(o.ok, qPrintable(o.error));
            QCOMPARE(o.rows, rows);
            if (!sql.startsWith("SELECT"))
                QCOMPARE(o.changes, 0LL);
        }
        QCOMPARE(everything(), before);
    }

    // Row security cannot be turned off by the role: its reads then fail instead of seeing all.
    void rowSecurityStaysOn() {
        std::string error;
        QVERIFY(app_->exec("set row_security = off", error));
        app_->beginScope("ALPES");
        const Outcome o = run(*app_, "SELECT count(*) FROM tVehicles");
        app_->endScope();
        QVERIFY(app_->exec("reset row_security", error));
        QVERIFY2(!o.ok, qPrintable(o.rows));
        QCOMPARE(app_->errorCode(), std::string("42501"));
    }

    // The dealership's own rows stay reachable: the policies are not simply closed.
    void ownRowsReachable() {
        app_->beginScope("ZELVAN");
        QCOMPARE(run(*app_, "SELECT count(*) FROM tVehicles").rows, QString("90"));
        QCOMPARE(run(*app_, "SELECT count(*) FROM tVehicles WHERE Concession <> 'ZELVAN'").rows,
                 QString("0"));
        app_->endScope();
        app_->beginScope("ALPES");
        QCOMPARE(run(*app_, "SELECT count(*) FROM tVehicles").rows, QString("4"));
        app_->endScope();
    }

    // What the role was never granted, whatever dealership it claims.
    void engineRefuses_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("create a table") << "create table tEvil (a int)";
        QTest::newRow("drop a table") << "drop table tVehicles";
        QTest::newRow("alter a table") << "alter table tVehicles disable row level security";
        QTest::newRow("drop a policy")
            << "drop policy \"tVehicles of the dealership\" on tVehicles";
        QTest::newRow("truncate") << "truncate tVehicles";
        QTest::newRow("truncate the audit") << "truncate tAudit";
        QTest::newRow("rewrite the audit") << "delete from tAudit";
        QTest::newRow("move an account to another dealership")
            << "update tUsers set Concession = 'ALPES'";
        QTest::newRow("change a login") << "update tUsers set Login = 'x'";
        QTest::newRow("rename a group") << "update tGroups set GroupName = 'x'";
        QTest::newRow("rename a dealership") << "update tConcessions set Concession = 'x'";
        QTest::newRow("add a dealership")
            << "insert into tConcessions (Concession, RaisonSociale) values ('x', 'x')";
        QTest::newRow("remove a dealership") << "delete from tConcessions";
        QTest::newRow("rename a site") << "update tSites set Site = 'x'";
        QTest::newRow("move a site to another dealership")
            << "update tSites set Concession = 'ALPES'";
        QTest::newRow("change the structure") << "update tStructure set tag = 'VENDEURS'";
        QTest::newRow("hold the structure's version")
            << "update \"tStructureVersion\" set \"Version\" = 0";
        QTest::newRow("password hashes of the engine") << "select rolpassword from pg_authid";
        QTest::newRow("another schema") << "select * from hidden.secret";
        QTest::newRow("become the owner") << "set role zelvan_owner";
        QTest::newRow("become the superuser") << "set role postgres";
        QTest::newRow("session authorization") << "set session authorization postgres";
        QTest::newRow("read a server file") << "select pg_read_file('/etc/passwd')";
        QTest::newRow("a function of its own")
            << "create function f() returns int language sql as 'select 1'";
    }
    void engineRefuses() {
        QFETCH(QString, sql);
        const QString before = everything();
        app_->beginScope("ZELVAN");
        std::string error;
        const bool ran = app_->exec(sql.toStdString(), error);
        app_->endScope();
        QVERIFY2(!ran, qPrintable(sql));
        // Refused for want of the right, not for a mistake in the text.
        QVERIFY2(app_->errorCode() == "42501",
                 qPrintable(QString::fromStdString(app_->errorCode() + " " + error)));
        QCOMPARE(everything(), before);
        QCOMPARE(run(*super_, "SELECT current_user").rows, QString("postgres"));
        // Nor did the role become another one.
        QCOMPARE(run(*app_, "SELECT current_user").rows, QString("zelvan_app"));
    }

    // A statement longer than the servers' limit is stopped by the engine, and the control
    // told so as on SQLite.
    void statementTimeout() {
        app_->beginScope("ZELVAN");
        const zelvan::RunOutcome o =
            app_->run("SELECT pg_sleep(3)", zelvan::SqlPolicy{}, zelvan::AccessMode::ReadOnly, {});
        app_->endScope();
        QVERIFY(!o.ok);
        QCOMPARE(app_->errorCode(), std::string("57014"));
        QCOMPARE(o.error,
                 std::string("Instruction interrompue : calcul trop long pour une requête"));
    }

    // A record's turn held past the statement limit: the write waiting for it gives up with
    // the engine's code, and its connection opens the next transaction as if nothing happened.
    void aTurnHeldTooLongIsGivenUp() {
        std::string error;
        auto holder = zelvan::openConnection(PgCluster::shared()->appTarget(db_).toStdString(),
                                             false, error, 2000);
        QVERIFY2(holder, error.c_str());
        holder->beginScope("ZELVAN");
        QVERIFY2(holder->begin({"vehicle", 101}, error), error.c_str());
        app_->beginScope("ZELVAN");
        QVERIFY(!app_->begin({"vehicle", 101}, error));
        QCOMPARE(app_->errorCode(), std::string("57014"));
        holder->rollback();
        holder->endScope();
        QVERIFY2(app_->begin({"vehicle", 101}, error), error.c_str());
        QCOMPARE(run(*app_, "SELECT count(*) FROM tVehicles WHERE idVO = 101").rows, QString("1"));
        app_->rollback();
        app_->endScope();
        QCOMPARE(run(*app_, "SELECT count(*) FROM tVehicles").rows, QString("0"));
    }

    // A connection the database dropped is opened again for the next request: the one that
    // met the cut fails, those after it work.
    void droppedConnectionReopened() {
        zelvan::ConnectionPool pool(PgCluster::shared()->appTarget(db_).toStdString(), 1);
        QVERIFY2(pool.ok(), pool.error().c_str());
        const auto vehicles = [&] {
            auto lease = pool.acquire("ZELVAN");
            return run(lease.get(), "SELECT count(*) FROM tVehicles");
        };
        QCOMPARE(vehicles().rows, QString("90"));
        QString pid;
        {
            auto lease = pool.acquire();
            pid = run(lease.get(), "SELECT pg_backend_pid()").rows;
        }
        QCOMPARE(run(*super_, "SELECT pg_terminate_backend(" + pid + ")").rows, QString("1"));
        bool failedOnce = false;
        for (int i = 0; i < 3 && !failedOnce; ++i)
            failedOnce = !vehicles().ok;
        QVERIFY(failedOnce);
        QCOMPARE(vehicles().rows, QString("90"));
        // Opened again with the session's settings, the statement limit among them.
        auto lease = pool.acquire("ZELVAN");
        QCOMPARE(run(lease.get(), "SELECT current_setting('statement_timeout')").rows,
                 QString("2s"));
    }

    // The engine's refusals of a value reach the control in French.
    void refusalsInFrench_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("text for a number") << "UPDATE tVehicles SET KMS = :v1 WHERE idVO = 101"
                                           << "beaucoup"
                                           << "Valeur refusée";
        QTest::newRow("no such date") << "UPDATE tVehicles SET MEC = :v1 WHERE idVO = 101"
                                      << "2024-02-31"
                                      << "Date refusée";
        QTest::newRow("NUL in a text")
            << "UPDATE tVehicles SET Commentaires = :v1 WHERE idVO = 101" << QString(QChar(0)) + "x"
            << "Texte refusé";
        QTest::newRow("a key twice") << "UPDATE tVehicles SET idTVO = :v1 WHERE idVO = 101"
                                     << "102"
                                     << "Valeur déjà employée";
    }
    void refusalsInFrench() {
        QFETCH(QString, sql);
        QFETCH(QString, value);
        QFETCH(QString, text);
        const QByteArray bytes = value.toUtf8();
        app_->beginScope("ZELVAN");
        const zelvan::RunOutcome o =
            app_->run(sql.toStdString(), zelvan::SqlPolicy{}, zelvan::AccessMode::Write,
                      {{":v1", std::string(bytes.constData(), size_t(bytes.size()))}});
        app_->endScope();
        QVERIFY(!o.ok);
        QVERIFY2(QString::fromStdString(o.error).startsWith(text), o.error.c_str());
    }

    // A search runs in a transaction that cannot write.
    void readOnlyTransaction() {
        app_->beginScope("ZELVAN");
        std::string error;
        QVERIFY(app_->beginRead(error));
        const Outcome o = run(*app_, "UPDATE tVehicles SET KMS = 1 WHERE idVO = 101");
        app_->rollback();
        app_->endScope();
        QVERIFY(!o.ok);
        QCOMPARE(app_->errorCode(), std::string("25006"));
    }
    // The duplicate check reads across the dealerships through the owner's function alone: the
    // role sees none of ZELVAN's vehicles, yet the function names one of them in stock by its
    // stock number, dealership and site, and nothing else; no argument makes it say more.
    void duplicateCheckAcrossDealerships_data() {
        QTest::addColumn<QString>("arguments"); // $1 the VIN key of 102, $2 its plate key
        QTest::addColumn<QString>("rows");
        QTest::newRow("by VIN") << "$1, '', 0"
                                << "24007|ZELVAN|VILLEFRANCHE";
        QTest::newRow("by registration") << "'', $2, 0"
                                         << "24007|ZELVAN|VILLEFRANCHE";
        QTest::newRow("the vehicle itself") << "$1, '', 102"
                                            << "";
        QTest::newRow("no key") << "'', '', 0"
                                << "";
        QTest::newRow("a NULL key") << "NULL, NULL, 0"
                                    << "";
        QTest::newRow("a pattern") << "'%', '%', 0"
                                   << "";
        QTest::newRow("a quote") << "$1 || ''' or true --', '', 0"
                                 << "";
        QTest::newRow("the key as typed") << "lower($1), '', 0"
                                          << "";
        QTest::newRow("a sold vehicle's VIN")
            << "(SELECT 'VF1' || (100000000 + 101 * 7919)::text), '', 0"
            << "";
    }
    void duplicateCheckAcrossDealerships() {
        QFETCH(QString, arguments);
        QFETCH(QString, rows);
        const QString keys =
            run(*super_,
                "SELECT upper(replace(NumeroSerie, '-', '')) || '|' ||"
                " upper(replace(Immatriculation, '-', '')) FROM tVehicles WHERE idVO = 102")
                .rows;
        const QStringList key = keys.split('|');
        QCOMPARE(key.size(), 2);
        QCOMPARE(run(*super_, "SELECT Acheteur FROM tVehicles WHERE idVO = 102").rows,
                 QString("NULL"));
        app_->beginScope("ALPES");
        std::string error;
        QVERIFY(app_->begin(error));
        QCOMPARE(run(*app_, "SELECT count(*) FROM tVehicles WHERE idVO = 102").rows, QString("0"));
        QString sql = "SELECT * FROM \"tVehicles in stock with key\"(" + arguments + ")";
        sql.replace("$1", "'" + key[0] + "'").replace("$2", "'" + key[1] + "'");
        {
            zelvan::Statement st(*app_, sql.toStdString());
            QVERIFY2(st, app_->errorMessage().c_str());
            QCOMPARE(st.columnCount(), 3);
            QCOMPARE(rowsOf(st), rows);
            QVERIFY2(!st.failed(), app_->errorMessage().c_str());
        }
        // The function's reading stays its own: the role sees its dealership only after it,
        // and setting the function's switch itself gives it nothing.
        QCOMPARE(run(*app_, "SELECT count(*) FROM tVehicles").rows, QString("4"));
        QCOMPARE(run(*app_, "SELECT set_config('zelvan.duplicate_check', 'on', true)").rows,
                 QString("on"));
        QCOMPARE(run(*app_, "SELECT count(*) FROM tVehicles").rows, QString("4"));
        app_->rollback();
        app_->endScope();
    }

    // The function is the owner's, runs with its rights under a fixed search_path, and only
    // the servers' role may run it.
    void duplicateCheckFunctionRights() {
        QCOMPARE(run(*super_, "SELECT pg_get_userbyid(proowner) || '|' || prosecdef::text || '|' ||"
                              " array_to_string(proconfig, ';') FROM pg_proc"
                              " WHERE proname = 'tVehicles in stock with key'")
                     .rows,
                 QString("zelvan_owner|true|search_path=public, pg_temp"));
        QCOMPARE(PgCluster::shared()->superExec(db_, "DROP ROLE IF EXISTS zelvan_stranger;"
                                                     " CREATE ROLE zelvan_stranger"),
                 QString());
        const QString fn = "'\"tVehicles in stock with key\"(text, text, bigint)'";
        QCOMPARE(run(*super_, "SELECT has_function_privilege('zelvan_app', " + fn +
                                  ", 'execute')::text || '|' || has_function_privilege("
                                  "'zelvan_stranger', " +
                                  fn + ", 'execute')::text")
                     .rows,
                 QString("true|false"));
    }
};

ZELVAN_PG_MAIN(TestPgRights)
#include "test_pg_rights.moc"
