// A database of the previous release's schema (fixtures/previous_release.*.sql, dumped from the
// release before the schema carried its version), on each backend: upgraded (upgrade-db by the
// owner on PostgreSQL, the server at start on SQLite) and then used by the current server, a
// second upgrade changing nothing, a newer database refused, and a failed step leaving the
// database as it was.

#include "child_process_guard.h"
#include "support/both_backends.h"
#include "support/server_command.h"

#include "db/database.h"
#include "db/postgres_setup.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray fixture(Backend backend) {
    QFile f(QStringLiteral(ZELVAN_TEST_DATA "/fixtures/previous_release.%1.sql")
                .arg(backend == Backend::Postgres ? "postgres" : "sqlite"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What an upgrade may change, as one text: every object of the schema with its definition,
// the servers' role's rights, the row-level security policies, the schema's version.
const char* const kSqliteShape =
    "SELECT group_concat(line, char(10)) FROM (SELECT type || ' ' || name || ' ' ||"
    " coalesce(sql, '') AS line FROM sqlite_master ORDER BY type, name)";
const char* const kPostgresShape =
    "select string_agg(line, chr(10) order by line) from ("
    " select 'column ' || table_name || '.' || column_name || ' ' || data_type as line"
    "  from information_schema.columns where table_schema = 'public'"
    " union all select 'right ' || grantee || ' ' || table_name || ' ' || privilege_type"
    "  from information_schema.table_privileges where table_schema = 'public'"
    " union all select 'column right ' || grantee || ' ' || table_name || '.' || column_name ||"
    "  ' ' || privilege_type from information_schema.column_privileges"
    "  where table_schema = 'public'"
    " union all select 'policy ' || tablename || ' ' || policyname || ' ' || coalesce(qual, '')"
    "  from pg_policies"
    " union all select 'trigger ' || tgname from pg_trigger where not tgisinternal"
    " union all select 'security ' || relname || ' ' || relrowsecurity || relforcerowsecurity"
    "  from pg_class where relnamespace = 'public'::regnamespace and relkind = 'r') s";

const char* const kPassword = "un mot de passe d'atelier";

} // namespace

class TestSchemaUpgrade : public QObject {
    Q_OBJECT
public:
    explicit TestSchemaUpgrade(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        ZELVAN_REQUIRE_BACKEND(backend_);
        QVERIFY(dir_.isValid());
        QVERIFY(!fixture(backend_).isEmpty());
    }
    void cleanup() { stopServer(); }

    void upgradedThenUsed();
    void standardGroupsAddedToAFilledDatabase();
    void newerDatabaseRefused();
    void failedStepChangesNothing();
    void refusedUpgradeChangesNothing_data();
    void refusedUpgradeChangesNothing();

private:
    // A new database holding the previous release's schema; sets the targets.
    bool makePreviousRelease(QString& error);
    QString sql(const QString& statement) const;
    QString shape() const {
        return sql(backend_ == Backend::Postgres ? kPostgresShape : kSqliteShape);
    }
    bool startServer(QString& out);
    void stopServer();
    QString upgradeCommand() const;

    Backend backend_;
    QTemporaryDir dir_;
    int databases_ = 0;
    QString database_; // PostgreSQL's database name
    QString adminTarget_, serverTarget_, inspectTarget_;
    QProcess server_;
    int port_ = 0;
};

bool TestSchemaUpgrade::makePreviousRelease(QString& error) {
    if (backend_ == Backend::Postgres) {
        PgCluster* cluster = PgCluster::shared();
        const QString name = database_ = cluster->createDatabase();
        if (name.isEmpty()) {
            error = "no database";
            return false;
        }
        adminTarget_ = cluster->ownerTarget(name);
        serverTarget_ = cluster->appTarget(name);
        inspectTarget_ = cluster->superTarget(name);
    } else {
        adminTarget_ = serverTarget_ = inspectTarget_ =
            dir_.filePath(QStringLiteral("zelvan%1.db").arg(++databases_));
    }
    // The dump is PostgreSQL's own text, run as it is (it sets its own search path).
    if (backend_ == Backend::Postgres) {
        error = PgCluster::shared()->superExec(database_, QString::fromUtf8(fixture(backend_)));
        return error.isEmpty();
    }
    std::string failure;
    auto db = zelvan::openConnection(inspectTarget_.toStdString(), true, failure);
    if (!db || !db->exec(fixture(backend_).toStdString(), failure)) {
        error = QString::fromStdString(failure);
        return false;
    }
    if (backend_ == Backend::Sqlite)
        QFile::setPermissions(adminTarget_, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

QString TestSchemaUpgrade::sql(const QString& statement) const {
    std::string error;
    auto db = zelvan::openConnection(inspectTarget_.toStdString(), false, error);
    if (!db)
        return "error: " + QString::fromStdString(error);
    zelvan::Statement st(*db, statement.toStdString());
    if (!st) // several statements: a script without rows
        return db->exec(statement.toStdString(), error) ? QString()
                                                        : "error: " + QString::fromStdString(error);
    if (!st.step())
        return st.failed() ? "error: " + QString::fromStdString(db->errorMessage()) : QString();
    return st.isNull(0) ? QStringLiteral("NULL") : QString::fromStdString(st.text(0));
}

bool TestSchemaUpgrade::startServer(QString& out) {
    port_ = 0;
    server_.setProgram(QStringLiteral(ZELVAN_SERVER_BIN));
    server_.setArguments({"--db", serverTarget_, "--port", "0", "--photos",
                          dir_.filePath(QStringLiteral("photos"))});
    server_.setProcessChannelMode(QProcess::MergedChannels);
    EndWithThisProcess(server_);
    server_.start();
    QByteArray text;
    static const QRegularExpression re(
        QStringLiteral("BaseHRef\\s*: http://127\\.0\\.0\\.1:(\\d+)/"));
    while (!port_ && server_.waitForReadyRead(30000)) {
        text += server_.readAll();
        const auto m = re.match(QString::fromUtf8(text));
        if (m.hasMatch())
            port_ = m.captured(1).toInt();
    }
    if (!port_ && server_.state() != QProcess::NotRunning)
        server_.waitForFinished(30000);
    out = QString::fromUtf8(text + server_.readAll());
    return port_ != 0;
}

void TestSchemaUpgrade::stopServer() {
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        server_.waitForFinished(20000);
    }
}

QString TestSchemaUpgrade::upgradeCommand() const {
    return QStringLiteral("zelvan-server upgrade-db --db postgresql://PROPRIETAIRE@... --app-role"
                          " ROLE");
}

// The previous release's database, upgraded, takes a sign-in, a write with a request key (its
// digest column is new) and an administration page's change (new rights on PostgreSQL).
void TestSchemaUpgrade::upgradedThenUsed() {
    QString error;
    QVERIFY2(makePreviousRelease(error), qPrintable(error));
    QString out;
    if (backend_ == Backend::Postgres) {
        // Refused by the server, which names the owner's command; then upgraded by it.
        QVERIFY(!startServer(out));
        QVERIFY2(out.contains(upgradeCommand()), qPrintable(out));
        const Run upgrade = runServer({"upgrade-db", "--db", adminTarget_});
        QVERIFY2(upgrade.code == 0, qPrintable(describe(upgrade)));
        QVERIFY2(upgrade.out.contains("version 1 -> " + QString::number(zelvan::kSchemaVersion)) &&
                     upgrade.out.contains("zelvan_app"),
                 qPrintable(describe(upgrade)));
    }
    const Run admin = runServer({"--db", adminTarget_, "create-admin", "--concession", "GARAGE",
                                 "--site", "CENTRE", "--login", "chef"},
                                QByteArray(kPassword) + "\n");
    QVERIFY2(admin.code == 0, qPrintable(describe(admin)));
    QCOMPARE(sql("SELECT max(Version) FROM tSchemaVersion"),
             QString::number(zelvan::kSchemaVersion));
    // The standard groups added since that release, once.
    QCOMPARE(sql("SELECT count(*) FROM tGroups WHERE GroupName = 'GERANTS'"), QStringLiteral("1"));

    // Upgraded twice: the second changes nothing.
    const QString once = shape();
    QVERIFY2(once.contains("tUsers"), qPrintable(once));
    if (backend_ == Backend::Postgres) {
        // The owner's address from a configuration file, as the server reads its own.
        const QString config = dir_.filePath(QStringLiteral("owner.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(("db = " + adminTarget_ + "\napp-role = zelvan_app\n").toUtf8());
        file.close();
        const Run again = runServer({"upgrade-db", "--config", config});
        QVERIFY2(again.code == 0 && again.out.contains("déjà à jour"), qPrintable(describe(again)));
    }
    QVERIFY2(startServer(out), qPrintable(out));
    QCOMPARE(shape(), once);
    QCOMPARE(sql("SELECT count(*) FROM tGroups WHERE GroupName = 'GERANTS'"), QStringLiteral("1"));

    httplib::Client client("127.0.0.1", port_);
    auto page = client.Post("/signin", httplib::Params{{"login", "chef"}, {"password", kPassword}});
    QVERIFY(page);
    const std::string session = sessionOfPage(page->body);
    QVERIFY2(!session.empty(), page->body.c_str());

    const std::string keyed =
        session + "AxInsert?RequestKey=00112233445566778899aabbccddeeff&SQLExecute="
                  "Insert%20into%20tClients%20(CliNom,idOwner,%20Concession)%20Values%20"
                  "('REPRISE',1,%20'GARAGE')";
    auto first = client.Get(keyed);
    QVERIFY(first);
    QVERIFY2(first->body.find("<LogItem>") == std::string::npos, first->body.c_str());
    auto resent = client.Get(keyed);
    QVERIFY(resent);
    QCOMPARE(resent->body, first->body);
    QCOMPARE(sql("SELECT count(*) FROM tClients WHERE CliNom = 'REPRISE'"), QStringLiteral("1"));
    QCOMPARE(sql("SELECT count(*) FROM tRequestKeys WHERE Digest IS NOT NULL"),
             QStringLiteral("1"));

    // The duplicate check of the upgraded schema: a vehicle given another's VIN is told of it
    // (on PostgreSQL through the function the upgrade made).
    QCOMPARE(sql("INSERT INTO tVehicles (idVO, idTVO, TypeVO, Concession, Site, NVO, NumeroSerie)"
                 " VALUES (1, 1, 1, 'GARAGE', 'CENTRE', 11, 'VF1UPGRADE'),"
                 " (2, 2, 1, 'GARAGE', 'CENTRE', 12, NULL)"),
             QString());
    auto vehicle = client.Get(session + "AxUpdate?SQLExecute=Update%20tVehicles%20set%20"
                                        "NumeroSerie='vf1-upgrade'%20where%20(idVO=2)");
    QVERIFY(vehicle);
    QVERIFY2(vehicle->body.find("<LogItem>") == std::string::npos &&
                 vehicle->body.find("n° 11 de la concession GARAGE (site CENTRE)") !=
                     std::string::npos,
             vehicle->body.c_str());

    // An account made from the administration page, with its group.
    auto form = client.Get(session + "admin/nouveau-compte");
    QVERIFY(form);
    static const QRegularExpression token(QStringLiteral("name=\"jeton\" value=\"([0-9a-f]+)\""));
    const std::string jeton =
        token.match(QString::fromStdString(form->body)).captured(1).toStdString();
    QVERIFY2(!jeton.empty(), form->body.c_str());
    httplib::Headers headers{{"Origin", "http://127.0.0.1:" + std::to_string(port_)}};
    auto made = client.Post(session + "admin/creer-compte", headers,
                            "login=nouveau&nom=Neuf&prenom=Jean&site=CENTRE&groupe=VENDEURS"
                            "&motdepasse=pass+mot%C3%A9&confirmation=pass+mot%C3%A9&jeton=" +
                                jeton,
                            "application/x-www-form-urlencoded");
    QVERIFY(made);
    QVERIFY2(made->status == 303, made->body.c_str());
    QCOMPARE(sql("SELECT u.Nom || ' ' || g.GroupName FROM tUsers u JOIN tUserGroups ug ON"
                 " ug.idUser = u.idUser JOIN tGroups g ON g.idGroup = ug.idGroup"
                 " WHERE u.Login = 'nouveau'"),
             QStringLiteral("Neuf VENDEURS"));

    // The public stock's columns and rights came with the upgrade: a feed token made on the
    // dealership's page opens its feed, and its public page answers.
    auto feedToken = client.Post(session + "admin/jeton-flux", headers, "jeton=" + jeton,
                                 "application/x-www-form-urlencoded");
    QVERIFY(feedToken);
    QVERIFY2(feedToken->status == 200, feedToken->body.c_str());
    static const QRegularExpression shown(QStringLiteral("id=\"jeton-flux\">([0-9a-f]{64})<"));
    const std::string feedJeton =
        shown.match(QString::fromStdString(feedToken->body)).captured(1).toStdString();
    QVERIFY2(!feedJeton.empty(), feedToken->body.c_str());
    auto feed = client.Get("/feeds/GARAGE/annonces.xml?jeton=" + feedJeton);
    QVERIFY(feed && feed->status == 200);
    auto stock = client.Get("/stock/GARAGE/");
    QVERIFY(stock && stock->status == 200);
    // The search views read the new columns too.
    for (const char* view : {"TVO", "TVN", "TVD"})
        QCOMPARE(sql(QString("SELECT count(Publie) + count(Boite) FROM %1").arg(view)),
                 QStringLiteral("0"));
}

// A database in use (its own screen and groups) keeps them and gains the standard groups it
// lacks, GERANTS among them, once.
void TestSchemaUpgrade::standardGroupsAddedToAFilledDatabase() {
    QString error;
    QVERIFY2(makePreviousRelease(error), qPrintable(error));
    QCOMPARE(sql("INSERT INTO tGroups (GroupName) VALUES ('VENDEURS')"), QString());
    QCOMPARE(sql("INSERT INTO tGroups (GroupName) VALUES ('ATELIER')"), QString());
    QString out;
    for (int round = 0; round < 2; ++round) {
        if (backend_ == Backend::Postgres) {
            const Run upgrade = runServer({"upgrade-db", "--db", adminTarget_});
            QVERIFY2(upgrade.code == 0, qPrintable(describe(upgrade)));
        } else {
            QVERIFY2(startServer(out), qPrintable(out));
            stopServer();
        }
    }
    QCOMPARE(sql("SELECT count(*) FROM tGroups WHERE GroupName = 'GERANTS'"), QStringLiteral("1"));
    QCOMPARE(sql("SELECT count(*) FROM tGroups WHERE GroupName = 'VENDEURS'"), QStringLiteral("1"));
    QCOMPARE(sql("SELECT count(*) FROM tGroups WHERE GroupName = 'ATELIER'"), QStringLiteral("1"));
    QCOMPARE(sql("SELECT count(*) FROM tGroups"), QStringLiteral("6"));
    // Its screen is its own: the standard one is not put over it.
    QCOMPARE(sql("SELECT count(*) FROM tStructure"), QStringLiteral("0"));
}

// A database made by a later program is refused by the server and by upgrade-db, untouched.
void TestSchemaUpgrade::newerDatabaseRefused() {
    QString error;
    QVERIFY2(makePreviousRelease(error), qPrintable(error));
    const QString newer = QString::number(zelvan::kSchemaVersion + 1);
    // As a later init-db would make it: the owner's, read by the servers' role.
    if (backend_ == Backend::Postgres) {
        QCOMPARE(PgCluster::shared()->superExec(
                     database_, "create table \"tSchemaVersion\" (\"Version\" bigint not null);"
                                "alter table \"tSchemaVersion\" owner to zelvan_owner;"
                                "grant select on \"tSchemaVersion\" to zelvan_app;"
                                "insert into \"tSchemaVersion\" values (" +
                                    newer + ")"),
                 QString());
    } else {
        QCOMPARE(sql("CREATE TABLE tSchemaVersion (Version INTEGER NOT NULL)"), QString());
        QCOMPARE(sql("INSERT INTO tSchemaVersion VALUES (" + newer + ")"), QString());
    }
    const QString before = shape();
    QVERIFY2(before.contains("tSchemaVersion"), qPrintable(before));
    const QString refusal =
        "base plus récente que ce programme (version " + newer + ") : mettez à jour zelvan-server";
    QString out;
    QVERIFY(!startServer(out));
    QVERIFY2(out.contains(refusal), qPrintable(out));
    if (backend_ == Backend::Postgres) {
        const Run upgrade = runServer({"upgrade-db", "--db", adminTarget_});
        QCOMPARE(upgrade.code, 1);
        QVERIFY2(upgrade.err.contains(refusal), qPrintable(describe(upgrade)));
    }
    QCOMPARE(shape(), before);
}

// A step that fails late (after the columns were added) leaves the schema as it was: on SQLite
// an index whose name a table holds, on PostgreSQL the standard description refused by a
// trigger.
void TestSchemaUpgrade::failedStepChangesNothing() {
    QString error;
    QVERIFY2(makePreviousRelease(error), qPrintable(error));
    if (backend_ == Backend::Postgres) {
        QCOMPARE(PgCluster::shared()->superExec(
                     database_, "create function refuse() returns trigger language plpgsql as"
                                " $$begin raise exception 'refusé'; end$$;"
                                "create trigger refuse before insert on \"tStructure\""
                                " for each row execute function refuse()"),
                 QString());
    } else {
        QCOMPARE(sql("DROP INDEX tClients_Nom"), QString());
        QCOMPARE(sql("CREATE TABLE tClients_Nom (x)"), QString());
    }
    const QString before = shape();
    QVERIFY2(before.contains("tUsers"), qPrintable(before));
    std::string failure;
    if (backend_ == Backend::Postgres) {
        std::string report;
        failure = zelvan::upgradePostgres(adminTarget_.toStdString(), "zelvan_app", report);
        QVERIFY2(failure.find("rien n'a été changé") != std::string::npos, failure.c_str());
    } else {
        QVERIFY(!zelvan::upgradeSchema(adminTarget_.toStdString(), failure));
        QVERIFY2(failure.find("tClients_Nom") != std::string::npos, failure.c_str());
    }
    QCOMPARE(shape(), before);
    QVERIFY(!before.contains("LastKind"));
}

// The servers' role is checked before anything is done: never one that passes row-level
// security or owns the schema. A SQLite file is the server's to upgrade.
void TestSchemaUpgrade::refusedUpgradeChangesNothing_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    if (backend_ == Backend::Sqlite) {
        QTest::newRow("a SQLite file") << QStringList() << 2 << "mise à jour par le serveur";
        return;
    }
    QTest::newRow("the owner") << QStringList{"--app-role", "zelvan_owner"} << 1
                               << "est le propriétaire du schéma";
    QTest::newRow("a superuser") << QStringList{"--app-role", "postgres"} << 1
                                 << "passe outre la sécurité par ligne";
    QTest::newRow("an unknown role")
        << QStringList{"--app-role", "personne"} << 1 << "Rôle PostgreSQL inconnu : personne";
}

void TestSchemaUpgrade::refusedUpgradeChangesNothing() {
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    QString error;
    QVERIFY2(makePreviousRelease(error), qPrintable(error));
    const QString before = shape();
    QVERIFY2(before.contains("tUsers"), qPrintable(before));
    const Run upgrade = runServer(QStringList{"upgrade-db", "--db", adminTarget_} + extra);
    QCOMPARE(upgrade.code, exitCode);
    QVERIFY2(upgrade.err.contains(reason), qPrintable(describe(upgrade)));
    QCOMPARE(shape(), before);
}

ZELVAN_BOTH_BACKENDS_MAIN(TestSchemaUpgrade)
#include "test_schema_upgrade.moc"
