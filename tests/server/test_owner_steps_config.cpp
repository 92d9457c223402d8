// The owner's steps on PostgreSQL read their address from a --config file, as the server and
// upgrade-db do, so that the owner's password never stands on a command line: init-db (with
// the backup role's reading) and migrate (the file's db is its target).

#include "pg_test_env.h"
#include "support/server_command.h"

#include "db/database.h"
#include "db/demo_data.h"

#include <QtTest>

class TestOwnerStepsConfig : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() { ZELVAN_REQUIRE_POSTGRES(); }

    void readsConfig_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("lines"); // of the file; DB stands for the owner's address
        QTest::addColumn<QString>("printed");
        QTest::newRow("init-db") << "init-db"
                                 << "db = DB\napp-role = zelvan_app\nbackup-role = zelvan_backup"
                                 << "zelvan_backup lit toutes les tables";
        QTest::newRow("migrate") << "migrate"
                                 << "# the owner's file\ndb = DB\napp-role = zelvan_app"
                                 << "Migration terminée";
    }
    void readsConfig() {
        QFETCH(QString, command);
        QFETCH(QString, lines);
        QFETCH(QString, printed);
        PgCluster* pg = PgCluster::shared();
        const QString db = pg->createDatabase();
        QVERIFY(!db.isEmpty());
        const QString config = dir_.filePath(command + ".conf");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(QString(lines).replace("DB", pg->ownerTarget(db)).toUtf8());
        file.close();
        QStringList args{command, "--config", config};
        if (command == "migrate") {
            const std::string demo = dir_.filePath("demo.db").toStdString();
            std::string error;
            QVERIFY2(zelvan::createDemoDatabase(demo, dir_.filePath("photos").toStdString(), error),
                     error.c_str());
            args << "--from" << QString::fromStdString(demo);
        }
        const Run run = runServer(args);
        QVERIFY2(run.code == 0 && run.out.contains(printed), qPrintable(describe(run)));

        // The schema is there, and the servers' role reads its dealership's rows.
        std::string error;
        auto app = zelvan::openConnection(pg->appTarget(db).toStdString(), false, error);
        QVERIFY2(app, error.c_str());
        app->beginScope("ALPES");
        zelvan::Statement groups(*app, "SELECT count(*) FROM tGroups");
        QVERIFY2(groups.step(), app->errorMessage().c_str());
        QVERIFY(groups.integer(0) > 0);
        app->endScope();
        if (command == "init-db") {
            auto backup =
                zelvan::openConnection(pg->backupTarget(db).toStdString(), false, error, 0, true);
            QVERIFY2(backup, error.c_str());
            zelvan::Statement st(*backup, "SELECT count(*) FROM tUsers");
            QVERIFY2(st.step(), backup->errorMessage().c_str());
        }
    }
};

ZELVAN_PG_MAIN(TestOwnerStepsConfig)
#include "test_owner_steps_config.moc"
