// zelvan-server migrate: the demo's SQLite file into an empty PostgreSQL, every table's rows
// counted on both sides, a target with rows refused.

#include "pg_test_env.h"

#include "db/database.h"
#include "db/demo_data.h"
#include "db/migrate.h"
#include "db/postgres_setup.h"

#include <QTemporaryDir>

namespace {

long long count(zelvan::DbConnection& db, const std::string& table) {
    zelvan::Statement st(db, "SELECT count(*) FROM \"" + table + "\"");
    return st.step() ? st.integer(0) : -1;
}

} // namespace

class TestMigrate : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::string file_;

private slots:
    void initTestCase() {
        ZELVAN_REQUIRE_POSTGRES();
        file_ = dir_.filePath("demo.db").toStdString();
        std::string error;
        QVERIFY2(zelvan::createDemoDatabase(file_, dir_.filePath("photos").toStdString(), error),
                 error.c_str());
    }

    // Into a database without a schema, and into one whose schema init-db made.
    void copiesEveryRow_data() {
        QTest::addColumn<bool>("initialised");
        QTest::newRow("no schema yet") << false;
        QTest::newRow("schema from init-db") << true;
    }
    void copiesEveryRow() {
        QFETCH(bool, initialised);
        PgCluster* pg = PgCluster::shared();
        const QString db = pg->createDatabase();
        const std::string owner = pg->ownerTarget(db).toStdString();
        if (initialised)
            QCOMPARE(zelvan::initPostgres(owner, "zelvan_app", nullptr), std::string());
        std::string report;
        const std::string failure = zelvan::migrateToPostgres(file_, owner, "zelvan_app", report);
        QVERIFY2(failure.empty(), failure.c_str());

        std::string error;
        auto source = zelvan::openConnection(file_, false, error);
        auto target = zelvan::openConnection(pg->superTarget(db).toStdString(), false, error);
        QVERIFY2(source && target, error.c_str());
        long long total = 0;
        for (const std::string& t : zelvan::schemaTables()) {
            // A file no server has opened yet has no request keys: the copy starts with none.
            if (t == "tRequestKeys" && count(*source, t) < 0) {
                QCOMPARE(count(*target, t), 0LL);
                continue;
            }
            QCOMPARE(count(*target, t), count(*source, t));
            total += count(*source, t);
        }
        QVERIFY(total > 500);
        QVERIFY(report.find("tVehicles : 94 lignes") != std::string::npos);

        // The servers' role sees the copy through its dealership, and new rows get fresh keys.
        auto app = zelvan::openConnection(pg->appTarget(db).toStdString(), false, error);
        QVERIFY2(app, error.c_str());
        app->beginScope("ALPES");
        QCOMPARE(count(*app, "tVehicles"), 4LL);
        zelvan::Statement add(*app, "INSERT INTO ListRubrics (RubricType, RubricText) VALUES ('X', "
                                    "'Y') RETURNING idRubric");
        QVERIFY2(add.step(), app->errorMessage().c_str());
        QVERIFY(add.integer(0) > count(*source, "ListRubrics"));
        app->endScope();

        // Again into the same database: refused, and nothing added.
        const long long vehicles = count(*target, "tVehicles");
        report.clear();
        const std::string again = zelvan::migrateToPostgres(file_, owner, "zelvan_app", report);
        QVERIFY2(again.find("n'est pas vide") != std::string::npos, again.c_str());
        QCOMPARE(count(*target, "tVehicles"), vehicles);
    }

    void refusesWhatIsNotACopy_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such file") << "/nonexistent/zelvan.db"
                                      << "host=/tmp dbname=x"
                                      << "Base SQLite introuvable";
        QTest::newRow("source is PostgreSQL, its password not repeated")
            << "postgresql://owner:hunter2@localhost/x"
            << "host=/tmp dbname=x"
            << "Base SQLite introuvable";
        QTest::newRow("target's address unreadable, its password not repeated")
            << "demo"
            << "postgresql://owner:hunter2%zz@localhost/x"
            << "adresse de la base illisible";
        QTest::newRow("target's conninfo unreadable, its password not repeated")
            << "demo"
            << "host=/tmp password=hunter2 dbname"
            << "adresse de la base illisible";
        QTest::newRow("target not PostgreSQL") << "demo"
                                               << "other.db"
                                               << "doit être une base PostgreSQL";
    }
    void refusesWhatIsNotACopy() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        std::string report;
        const std::string failure = zelvan::migrateToPostgres(
            from == "demo" ? file_ : from.toStdString(), to.toStdString(), "zelvan_app", report);
        QVERIFY2(QString::fromStdString(failure).contains(message), failure.c_str());
        QVERIFY2(!QString::fromStdString(failure).contains("hunter2"), failure.c_str());
    }
};

ZELVAN_PG_MAIN(TestMigrate)
#include "test_migrate.moc"
