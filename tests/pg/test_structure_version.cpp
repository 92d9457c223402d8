// The structure's version, by which a server keeps the rights it read: asked of each database
// for itself, one process opening a database made before the version and one made after.

#include "pg_test_env.h"

#include "db/database.h"
#include "db/postgres_setup.h"

#include <QTemporaryDir>

class TestStructureVersion : public QObject {
    Q_OBJECT
    QTemporaryDir photos_;

    std::unique_ptr<zelvan::DbConnection> open(const QString& db) {
        std::string error;
        auto c = zelvan::openConnection(PgCluster::shared()->ownerTarget(db).toStdString(), false,
                                        error);
        if (!c)
            qWarning("%s", error.c_str());
        return c;
    }

private slots:
    void initTestCase() { ZELVAN_REQUIRE_POSTGRES(); }

    void eachDatabaseAnswersForItself() {
        PgCluster* pg = PgCluster::shared();
        const QString before = pg->createDatabase(), after = pg->createDatabase();
        QVERIFY(!before.isEmpty() && !after.isEmpty());
        const std::string dir = photos_.path().toStdString();
        const std::string failure =
            zelvan::initPostgres(pg->ownerTarget(after).toStdString(), "zelvan_app", &dir);
        QVERIFY2(failure.empty(), failure.c_str());

        auto old = open(before), made = open(after);
        QVERIFY(old && made);
        std::string error;
        QVERIFY2(old->beginRead(error), error.c_str());
        QVERIFY(!old->structureVersion());
        QVERIFY(made->structureVersion().has_value());
        // The older database's transaction is still good: no statement about a missing table.
        QVERIFY(!old->structureVersion());
        zelvan::Statement st(*old, "SELECT 1");
        QVERIFY2(st.step(), old->errorMessage().c_str());
        old->rollback();
    }
};

ZELVAN_PG_MAIN(TestStructureVersion)
#include "test_structure_version.moc"
