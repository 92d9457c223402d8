// zelvan-server migrate: the demo's SQLite file into an empty PostgreSQL, every table's rows
// counted on both sides, a target with rows refused.

#include "pg_test_env.h"
#include "statement_rows.h"

#include "db/database.h"
#include "db/demo_data.h"
#include "db/migrate.h"
#include "db/postgres_setup.h"

#include <QTemporaryDir>

namespace {

QString rows(zelvan::DbConnection& db, const QString& sql) {
    zelvan::Statement st(db, sql.toStdString());
    return st ? rowsOf(st) : "error: " + QString::fromStdString(db.errorMessage());
}

long long count(zelvan::DbConnection& db, const std::string& table) {
    zelvan::Statement st(db, "SELECT count(*) FROM \"" + table + "\"");
    return st.step() ? st.integer(0) : -1;
}

} // namespace

class TestMigrate : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::string file_;
    QString rowsDb_; // a demo database with a row in every table, as the superuser reads it

    // Every table's rows.
    static QString everything(zelvan::DbConnection& db) {
        QString out;
        for (const QString& t : rows(db, "select table_name from information_schema.tables where"
                                         " table_schema = 'public' and table_type = 'BASE TABLE'")
                                    .split('\n'))
            out += t + "\n" + rows(db, "select * from \"" + t + "\" t order by t::text") + "\n";
        return out;
    }

private slots:
    void initTestCase() {
        ZELVAN_REQUIRE_POSTGRES();
        file_ = dir_.filePath("demo.db").toStdString();
        std::string error;
        QVERIFY2(zelvan::createDemoDatabase(file_, dir_.filePath("photos").toStdString(), error),
                 error.c_str());
        PgCluster* pg = PgCluster::shared();
        rowsDb_ = pg->createDatabase();
        const std::string photos = dir_.filePath("pg-photos").toStdString();
        QCOMPARE(
            zelvan::initPostgres(pg->ownerTarget(rowsDb_).toStdString(), "zelvan_app", &photos),
            std::string());
        QCOMPARE(pg->superExec(rowsDb_, "insert into \"tSessions\" values ('t', 1, 0, 0);"
                                        "insert into \"tRequestKeys\" values ('k', 1, 0, '', null);"
                                        "insert into \"tAudit\" (\"At\", \"idUser\", \"Action\","
                                        " \"TableName\") values ('2026-01-01', 1, 'UPDATE', 'x')"),
                 QString());
    }

    // A target that init-db made and that then got one row of its own, in any table of the
    // schema (a changed row where init-db wrote some): refused, naming the table, nothing
    // written. The schema's two version tables always hold their one row.
    void refusesATargetWithRows_data() {
        QTest::addColumn<QString>("table");
        std::string error;
        auto look = zelvan::openConnection(PgCluster::shared()->superTarget(rowsDb_).toStdString(),
                                           false, error);
        QVERIFY2(look, error.c_str());
        const QStringList tables =
            rows(*look, "select table_name from information_schema.tables where table_schema ="
                        " 'public' and table_type = 'BASE TABLE' and table_name not in"
                        " ('tSchemaVersion', 'tStructureVersion') order by 1")
                .split('\n');
        QVERIFY(tables.size() > 15);
        for (const QString& t : tables)
            QTest::newRow(qPrintable(t)) << t;
    }
    void refusesATargetWithRows() {
        QFETCH(QString, table);
        PgCluster* pg = PgCluster::shared();
        const QString db = pg->createDatabase();
        const std::string owner = pg->ownerTarget(db).toStdString();
        QCOMPARE(zelvan::initPostgres(owner, "zelvan_app", nullptr), std::string());
        std::string error;
        auto target = zelvan::openConnection(pg->superTarget(db).toStdString(), false, error);
        auto source = zelvan::openConnection(pg->superTarget(rowsDb_).toStdString(), false, error);
        QVERIFY2(target && source, error.c_str());
        const QString t = "\"" + table + "\"";
        if (count(*target, table.toStdString()) == 0) {
            const QString row = rows(*source, "select to_jsonb(t) from " + t + " t limit 1");
            QVERIFY2(!row.isEmpty(), qPrintable("no row to copy in " + table));
            // Without the foreign keys' checks: the row alone, not the records it names.
            QVERIFY(target->exec("set session_replication_role = replica", error));
            QCOMPARE(rows(*target, "insert into " + t +
                                       " select * from jsonb_populate_record(null::" + t + ", '" +
                                       QString(row).replace("'", "''") + "')"),
                     QString());
            QVERIFY(target->exec("reset session_replication_role", error));
        } else {
            // The first column that is not the key, changed in one row.
            const QStringList c =
                rows(*target, "select column_name, data_type from information_schema.columns"
                              " where table_schema = 'public' and table_name = '" +
                                  table + "' and ordinal_position = 2")
                    .split('|');
            const QString column = "\"" + c.value(0) + "\"";
            const QString value = c.value(1) == "text" ? "coalesce(" + column + ", '') || 'x'"
                                                       : "coalesce(" + column + ", 0) + 1";
            QVERIFY(target->exec(("update " + t + " set " + column + " = " + value +
                                  " where ctid = (select min(ctid) from " + t + ")")
                                     .toStdString(),
                                 error));
            QCOMPARE(target->changes(), 1LL);
        }
        const QString before = everything(*target);
        std::string report;
        const std::string failure = zelvan::migrateToPostgres(file_, owner, "zelvan_app", report);
        QVERIFY2(QString::fromStdString(failure).contains("n'est pas vide (table " + table + ","),
                 failure.c_str());
        QCOMPARE(everything(*target), before);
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
