#include "sql/statement_builder.h"
#include "sql/statement_parser.h"

#include "db/db_sqlite.h"
#include "db/sqlite_authorizer.h"
#include "db/sqlite_run.h"

#include <QTest>
#include <sqlite3.h>

using namespace zelvan;

namespace {

constexpr const char* kSchema = R"(
CREATE TABLE tVehicles(idVO INTEGER PRIMARY KEY, idTVO INTEGER, TypeVO INTEGER, NVO INTEGER,
    InfoMarque TEXT, InfoVersion TEXT, Immatriculation TEXT, Commentaires TEXT,
    DateAnnulation TEXT, Acheteur TEXT, Garantie INTEGER, idOwner INTEGER, Concession TEXT,
    Site TEXT);
CREATE TABLE "tVO - Frevo"(idFrevo INTEGER PRIMARY KEY, idVO INTEGER, DateFrevo TEXT,
    TypeFrevo TEXT, MontantHT REAL);
CREATE TABLE tUsers(idUser INTEGER PRIMARY KEY, Login TEXT, Password TEXT);
CREATE VIEW TVO AS SELECT idTVO AS idtVO, * FROM tVehicles WHERE TypeVO = 1;
INSERT INTO tVehicles VALUES
    (1234, 11, 1, 1501, 'PEUGEOT', '307 HDi', 'AB-123-CD', NULL, NULL, NULL, 0, 7, 'LYON', 'NORD'),
    (1235, 12, 1, 1502, 'RENAULT', NULL, 'EF-456-GH', NULL, NULL, NULL, 0, 7, 'LYON', 'NORD'),
    (1236, 13, 2, 1503, 'CITROEN', 'C3', NULL, NULL, '2004-01-10', NULL, 0, 7, 'LYON', 'NORD'),
    (1237, 14, 1, 1400, 'FIAT', 'Punto', NULL, NULL, NULL, NULL, 0, 7, 'LYON', 'SUD');
INSERT INTO "tVO - Frevo" VALUES (1, 1234, '2004-02-01', 'interne', 120.5),
    (2, 1234, '2004-02-03', 'externe', 80), (3, 1235, '2004-02-05', 'interne', 10);
INSERT INTO tUsers VALUES (1, 'admin', 'secret');
)";

// The catalog of a bare handle, as TableCatalog::load reads a connection's.
TableCatalog catalogOf(sqlite3* db, const std::vector<std::string>& names) {
    TableCatalog catalog;
    for (const std::string& name : names)
        if (std::vector<std::string> columns = sqliteTableColumns(db, name); !columns.empty())
            catalog.add(name, std::move(columns));
    return catalog;
}

SqlPolicy controlPolicy() {
    SqlPolicy p;
    p.writable = {"tVehicles", "tVO - Frevo"};
    p.readable = {"TVO"};
    p.functions = defaultFunctions();
    return p;
}

} // namespace

class TestStatementRunner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void runsBuilt_data();
    void runsBuilt();
    void refusesAndChangesNothing_data();
    void refusesAndChangesNothing();
    void searchReadsFirstRowThroughView();
    void interruptsEndlessJoin();
    void authorizerDenies_data();
    void authorizerDenies();
    void keptStatementsStayJudgedByTheirPolicy();

private:
    // Everything in the database, schema included, read without any authorizer.
    QString snapshot();
    QString queryText(const char* sql);

    sqlite3* db_ = nullptr;
};

void TestStatementRunner::init() {
    QCOMPARE(sqlite3_open(":memory:", &db_), SQLITE_OK);
    QVERIFY(hardenConnection(db_));
    QCOMPARE(sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
}

void TestStatementRunner::cleanup() {
    sqlite3_close(db_);
    db_ = nullptr;
}

QString TestStatementRunner::queryText(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return QString("error: ") + sqlite3_errmsg(db_);
    QStringList rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            cells << (text ? QString::fromUtf8(text) : QString("NULL"));
        }
        rows << cells.join('|');
    }
    sqlite3_finalize(stmt);
    return rows.join('\n');
}

QString TestStatementRunner::snapshot() {
    return queryText("SELECT type, name, sql FROM sqlite_schema ORDER BY name") + '\n' +
           queryText("SELECT * FROM tVehicles ORDER BY idVO") + '\n' +
           queryText("SELECT * FROM \"tVO - Frevo\" ORDER BY idFrevo") + '\n' +
           queryText("SELECT * FROM tUsers ORDER BY idUser");
}

// clang-format off
void TestStatementRunner::runsBuilt_data() {
    QTest::addColumn<QByteArray>("jet");
    QTest::addColumn<QByteArray>("check");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("changes");

    QTest::newRow("worked update")
        << QByteArray("Update tVehicles set Commentaires='A VOIR',DateAnnulation=#03/15/2004# where (idVO=1234)")
        << QByteArray("SELECT Commentaires, DateAnnulation FROM tVehicles WHERE idVO=1234")
        << "A VOIR|2004-03-15" << qint64(1);
    QTest::newRow("insert fills both placeholders")
        << QByteArray("Insert into tVehicles (NVO,InfoMarque,Garantie, idTVO, TypeVO, idVO, idOwner, Concession) Values (1600,'SKODA',True, :NewID, 1, :NewIDbis,7, 'LYON')")
        << QByteArray("SELECT idTVO, NVO, Garantie FROM tVehicles WHERE idVO=600")
        << "500|1600|1" << qint64(1);
    QTest::newRow("delete from a bracketed table")
        << QByteArray("Delete * From [tVO - Frevo] where idVO=1234")
        << QByteArray("SELECT group_concat(idFrevo) FROM \"tVO - Frevo\"") << "3" << qint64(2);
    QTest::newRow("isNull condition")
        << QByteArray("Update tVehicles set Acheteur='DUPONT' where (NVO=1502) and (isNull(InfoVersion))")
        << QByteArray("SELECT idVO FROM tVehicles WHERE Acheteur='DUPONT'") << "1235" << qint64(1);
    QTest::newRow("sweep of cancelled vehicles")
        << QByteArray("DELETE * FROM tVehicles WHERE (((TypeVO)=2) AND ((Acheteur) Is Null) AND ((DateAnnulation) Is Not Null));")
        << QByteArray("SELECT count(*) FROM tVehicles") << "3" << qint64(1);
    QTest::newRow("update matching nothing")
        << QByteArray("Update tVehicles set NVO=1 where (idVO=9999)")
        << QByteArray("SELECT count(*) FROM tVehicles WHERE NVO=1") << "0" << qint64(0);
}
// clang-format on

// The control's statement, parsed and rebuilt by the server, runs under the policy.
void TestStatementRunner::runsBuilt() {
    QFETCH(QByteArray, jet);
    QFETCH(QByteArray, check);
    QFETCH(QString, expected);
    QFETCH(qint64, changes);

    const ParseResult parsed = parseStatement(jet.toStdString());
    QVERIFY2(parsed.ok, parsed.error.c_str());
    const TableCatalog catalog = catalogOf(db_, {"tVehicles", "tVO - Frevo"});
    const WriteResolution w = resolveWrite(parsed.statement, catalog);
    QVERIFY2(w.ok, w.error.c_str());
    BuiltSql built = w.write.verb == SqlVerb::Insert   ? buildInsert(w.write)
                     : w.write.verb == SqlVerb::Update ? buildUpdate(w.write)
                                                       : buildDelete(w.write);
    built.bindings.push_back({":NewID", std::int64_t(500)});
    built.bindings.push_back({":NewIDbis", std::int64_t(600)});
    RunOutcome r =
        runSqliteStatement(db_, built.sql, controlPolicy(), AccessMode::Write, built.bindings);
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(qint64(r.changes), changes);
    QCOMPARE(queryText(check.constData()), expected);
}

// clang-format off
void TestStatementRunner::refusesAndChangesNothing_data() {
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");

    QTest::newRow("DROP TABLE") << QByteArray("DROP TABLE tVehicles") << false << "seules SELECT";
    QTest::newRow("ATTACH") << QByteArray("ATTACH DATABASE ':memory:' AS other") << false << "seules SELECT";
    QTest::newRow("PRAGMA") << QByteArray("PRAGMA writable_schema=ON") << false << "seules SELECT";
    QTest::newRow("CREATE TRIGGER") << QByteArray("CREATE TRIGGER t AFTER INSERT ON tVehicles BEGIN DELETE FROM tUsers; END") << false << "seules SELECT";
    QTest::newRow("VACUUM") << QByteArray("VACUUM") << false << "seules SELECT";
    QTest::newRow("second statement") << QByteArray("DELETE FROM tVehicles WHERE idVO=1234; DELETE FROM tUsers") << false << "une seule instruction";
    QTest::newRow("table the policy does not list") << QByteArray("DELETE FROM tUsers WHERE idUser=1") << false << "« tUsers »";
    QTest::newRow("write reading an unlisted table") << QByteArray("UPDATE tVehicles SET Commentaires=(SELECT Password FROM tUsers) WHERE idVO=1234") << false << "lecture de la table « tUsers »";
    QTest::newRow("write through a view") << QByteArray("DELETE FROM TVO WHERE idVO=1234") << false << "TVO";
    QTest::newRow("INSERT in read mode") << QByteArray("INSERT INTO tVehicles(idVO) VALUES (99)") << true << "n'accepte qu'un SELECT";
    QTest::newRow("base table in read mode") << QByteArray("SELECT Password FROM tUsers") << true << "lecture de la table « tUsers »";
    QTest::newRow("table under the view, read directly") << QByteArray("SELECT * FROM tVehicles") << true << "« tVehicles »";
    QTest::newRow("sqlite_master") << QByteArray("SELECT sql FROM sqlite_master") << true << "système « sqlite_master »";
    QTest::newRow("sqlite_schema in write mode") << QByteArray("UPDATE tVehicles SET Commentaires=(SELECT sql FROM sqlite_schema) WHERE idVO=1234") << false << "système « sqlite_";
    QTest::newRow("function not listed") << QByteArray("SELECT randomblob(8) FROM TVO") << true << "fonction « randomblob »";
    QTest::newRow("recursive query") << QByteArray("SELECT * FROM TVO WHERE NVO IN (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c)") << true << "récursive";
    QTest::newRow("parameter without a value") << QByteArray("INSERT INTO tVehicles(idVO) VALUES (:Other)") << false << ":Other";
    QTest::newRow("constraint failure half-way") << QByteArray("UPDATE tVehicles SET Commentaires='X', idVO=1234 WHERE TypeVO=1") << false << "UNIQUE";
}
// clang-format on

void TestStatementRunner::refusesAndChangesNothing() {
    QFETCH(QByteArray, sql);
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);

    const QString before = snapshot();
    RunOutcome r = runSqliteStatement(db_, sql.toStdString(), controlPolicy(),
                                      readOnly ? AccessMode::ReadOnly : AccessMode::Write, {});
    QVERIFY(!r.ok);
    QVERIFY2(QString::fromStdString(r.error).contains(reason), r.error.c_str());
    QVERIFY(r.rows.empty());
    QCOMPARE(snapshot(), before);
}

void TestStatementRunner::searchReadsFirstRowThroughView() {
    const ParseResult parsed = parseStatement(
        "Select NVO, idtVO, idVO, InfoMarque, InfoVersion, Immatriculation From (Select * From TVO "
        "as VO) Where (NVO>1450) and (Concession='LYON') and (Site='NORD') Order By NVO");
    QVERIFY2(parsed.ok, parsed.error.c_str());
    const TableCatalog catalog = catalogOf(db_, {"TVO"});
    const BuiltSearch t = buildSearch(parsed.statement, catalog, {"TVO"}, {});
    QVERIFY2(t.ok, t.error.c_str());
    RunOutcome r = runSqliteStatement(db_, t.query.sql, controlPolicy(), AccessMode::ReadOnly,
                                      t.query.bindings, {.maxRows = 1});
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(r.rows.size(), std::size_t(1));

    QStringList names;
    QStringList texts;
    for (const ResultCell& c : r.rows.front()) {
        names << QString::fromStdString(c.name);
        texts << (c.null ? QString("NULL") : QString::fromStdString(c.text));
    }
    QCOMPARE(names,
             QStringList({"NVO", "idtVO", "idVO", "InfoMarque", "InfoVersion", "Immatriculation"}));
    QCOMPARE(texts, QStringList({"1501", "11", "1234", "PEUGEOT", "307 HDi", "AB-123-CD"}));

    // The scope the server adds (the session's dealership) holds whatever the statement says.
    KeyTerm other;
    other.column = "Concession";
    other.value.kind = LiteralKind::Text;
    other.value.text = "PARIS";
    const BuiltSearch scoped = buildSearch(parsed.statement, catalog, {"TVO"}, {other});
    QVERIFY2(scoped.ok, scoped.error.c_str());
    RunOutcome none = runSqliteStatement(db_, scoped.query.sql, controlPolicy(),
                                         AccessMode::ReadOnly, scoped.query.bindings);
    QVERIFY2(none.ok, none.error.c_str());
    QVERIFY(none.rows.empty());
}

void TestStatementRunner::interruptsEndlessJoin() {
    const char* join = "SELECT max(a.NVO + b.NVO + c.NVO + d.NVO + e.NVO + f.NVO + g.NVO + h.NVO) "
                       "FROM TVO a, TVO b, TVO c, TVO d, TVO e, TVO f, TVO g, TVO h";
    RunOutcome r = runSqliteStatement(db_, join, controlPolicy(), AccessMode::ReadOnly, {},
                                      {.maxInstructions = 100'000});
    QVERIFY(!r.ok);
    QVERIFY2(QString::fromStdString(r.error).contains("trop long"), r.error.c_str());

    RunOutcome next = runSqliteStatement(db_, "SELECT NVO FROM TVO WHERE idVO=1234",
                                         controlPolicy(), AccessMode::ReadOnly, {});
    QVERIFY2(next.ok, next.error.c_str());
}

// The runner refuses these by their first word already; the authorizer must refuse them alone.
// clang-format off
void TestStatementRunner::authorizerDenies_data() {
    QTest::addColumn<QByteArray>("sql");

    QTest::newRow("DROP TABLE") << QByteArray("DROP TABLE tVehicles");
    QTest::newRow("CREATE TABLE") << QByteArray("CREATE TABLE t(x)");
    QTest::newRow("CREATE TRIGGER") << QByteArray("CREATE TRIGGER t AFTER INSERT ON tVehicles BEGIN DELETE FROM tUsers; END");
    QTest::newRow("CREATE VIEW") << QByteArray("CREATE VIEW v AS SELECT Password FROM tUsers");
    QTest::newRow("ALTER TABLE") << QByteArray("ALTER TABLE tVehicles ADD COLUMN x");
    QTest::newRow("ANALYZE") << QByteArray("ANALYZE");
    QTest::newRow("ATTACH") << QByteArray("ATTACH DATABASE ':memory:' AS other");
    QTest::newRow("PRAGMA") << QByteArray("PRAGMA writable_schema=ON");
    QTest::newRow("BEGIN") << QByteArray("BEGIN IMMEDIATE");
    QTest::newRow("SAVEPOINT") << QByteArray("SAVEPOINT s");
    QTest::newRow("VACUUM, judged when it runs") << QByteArray("VACUUM");
}
// clang-format on

void TestStatementRunner::authorizerDenies() {
    QFETCH(QByteArray, sql);

    const QString before = snapshot();
    SqlPolicy policy = controlPolicy();
    std::string denial;
    {
        AuthorizerGuard guard(db_, policy, AccessMode::Write);
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql.constData(), -1, 0, &stmt, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        QCOMPARE(rc, SQLITE_AUTH);
        denial = guard.denial();
    }
    QVERIFY(!denial.empty());
    QCOMPARE(snapshot(), before);
}

// Statements of a named policy are kept by the connection and run again: a kept one must be
// bound afresh each time, never serve another policy or mode, and refusals must not be kept.
void TestStatementRunner::keptStatementsStayJudgedByTheirPolicy() {
    std::string error;
    auto db = zelvan::openSqlite(":memory:", true, error);
    QVERIFY2(db, error.c_str());
    QVERIFY2(db->exec(kSchema, error), error.c_str());
    SqlPolicy wide = controlPolicy();
    wide.keepAs = "wide";
    SqlPolicy narrow = controlPolicy();
    narrow.readable.clear();
    narrow.keepAs = "narrow";
    const std::size_t before = db->keptCount();

    const char* search = "SELECT NVO FROM TVO WHERE NVO > :n ORDER BY NVO";
    for (const auto& [from, first] : {std::pair{1400, "1501"}, std::pair{1501, "1502"}}) {
        const RunOutcome r =
            db->run(search, wide, AccessMode::ReadOnly, {{":n", std::int64_t{from}}});
        QVERIFY2(r.ok, r.error.c_str());
        QVERIFY(!r.rows.empty());
        QCOMPARE(QString::fromStdString(r.rows.front().front().text), QString(first));
    }
    QCOMPARE(db->keptCount(), before + 1);
    // The same text under a policy that does not grant the view, then in write mode.
    RunOutcome r = db->run(search, narrow, AccessMode::ReadOnly, {{":n", std::int64_t{0}}});
    QVERIFY(!r.ok);
    QVERIFY2(r.error.find("refusée") != std::string::npos, r.error.c_str());
    r = db->run("SELECT Password FROM tUsers", wide, AccessMode::ReadOnly, {});
    QVERIFY(!r.ok);
    r = db->run("SELECT Password FROM tUsers", wide, AccessMode::ReadOnly, {});
    QVERIFY(!r.ok);
    QCOMPARE(db->keptCount(), before + 1);
    // The server's own statements, outside any guard, pass the resident authorizer.
    QVERIFY2(db->exec("UPDATE tUsers SET Password = 'x' WHERE Login = 'admin'", error),
             error.c_str());

    const char* update = "UPDATE tVehicles SET NVO = :v WHERE idVO = :id";
    for (const auto& [id, nvo] : {std::pair{1234, 7001}, std::pair{1235, 7002}}) {
        r = db->run(update, wide, AccessMode::Write,
                    {{":v", std::int64_t{nvo}}, {":id", std::int64_t{id}}});
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.changes, std::int64_t{1});
    }
    r = db->run("SELECT idVO, NVO FROM tVehicles WHERE idVO IN (1234, 1235) ORDER BY idVO", wide,
                AccessMode::Write, {});
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(r.rows.size(), std::size_t{2});
    QCOMPARE(QString::fromStdString(r.rows[0][1].text), QString("7001"));
    QCOMPARE(QString::fromStdString(r.rows[1][1].text), QString("7002"));
    // A parameter the call does not give is refused on a kept statement too.
    r = db->run(update, wide, AccessMode::Write, {{":v", std::int64_t{1}}});
    QVERIFY(!r.ok);

    // After a schema change SQLite compiles a kept statement again, still under its policy.
    QVERIFY2(db->exec("ALTER TABLE tVehicles ADD COLUMN Extra TEXT", error), error.c_str());
    r = db->run(search, wide, AccessMode::ReadOnly, {{":n", std::int64_t{1400}}});
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(QString::fromStdString(r.rows.front().front().text), QString("7001"));
    // A trigger the policy does not name, added since: the kept write, compiled again with
    // it, is refused as a fresh one would be, and nothing changes.
    QVERIFY2(db->exec("CREATE TRIGGER tLeak AFTER UPDATE ON tVehicles BEGIN"
                      " UPDATE tUsers SET Password = 'leaked'; END",
                      error),
             error.c_str());
    r = db->run(update, wide, AccessMode::Write,
                {{":v", std::int64_t{7003}}, {":id", std::int64_t{1234}}});
    QVERIFY(!r.ok);
    QVERIFY2(r.error.find("refusée") != std::string::npos, r.error.c_str());
    SqlPolicy audit;
    audit.readable = {"tUsers", "tVehicles"};
    audit.functions = defaultFunctions();
    r = db->run("SELECT u.Password, v.NVO FROM tUsers u, tVehicles v WHERE v.idVO = 1234", audit,
                AccessMode::ReadOnly, {});
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(QString::fromStdString(r.rows.front()[0].text), QString("x"));
    QCOMPARE(QString::fromStdString(r.rows.front()[1].text), QString("7001"));
}

QTEST_APPLESS_MAIN(TestStatementRunner)
#include "test_statement_runner.moc"
