// Row-level security over every table of the schema, found in the catalogue: a table whose
// rows belong to a dealership (by its own dealership column, or by the vehicle, customer or
// account it hangs on) keeps them from the servers' role working for another dealership, for
// reads, updates, deletes and inserts alike; a table without a policy fails here unless it is
// one of the few that hold nothing of any dealership.

#include "pg_test_env.h"
#include "statement_rows.h"

#include "db/database.h"
#include "db/postgres_setup.h"
#include "db/sql_name.h"

#include <QTemporaryDir>

#include <map>

namespace {

using zelvan::quoteSqlName;

// The rows of `dealership` in a table: its own column says so, or the record it hangs on.
struct Ownership {
    QString column;  // the table's column naming the dealership, or the key of the record
    QString records; // empty: column is the dealership; else the table of the record
};

// Tables shared by every dealership: groups, the shared lists, the counter, the schema's versions.
const QStringList kShared = {"tGroups",    "ListRubrics",    "ListModels",       "ListOptions",
                             "tCompteurs", "tSchemaVersion", "tStructureVersion"};

// The dealership's rows are read by everyone on this one: the dealerships' page.
const QString kReadByAll = "tConcessions";

struct Outcome {
    bool ok = false;
    QString rows;
    long long changes = 0;
    QString code;
    QString error;
};

Outcome run(zelvan::DbConnection& db, const QString& sql, const QStringList& values = {}) {
    Outcome o;
    zelvan::Statement st(db, sql.toStdString());
    if (!st) {
        o.code = QString::fromStdString(db.errorCode());
        o.error = QString::fromStdString(db.errorMessage());
        return o;
    }
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i].toStdString());
    o.rows = rowsOf(st);
    o.ok = !st.failed();
    if (!o.ok) {
        o.code = QString::fromStdString(db.errorCode());
        o.error = QString::fromStdString(db.errorMessage());
    }
    o.changes = db.changes();
    return o;
}

QString q(const QString& name) {
    return QString::fromStdString(quoteSqlName(name.toStdString()));
}

} // namespace

class TestPgRowSecurity : public QObject {
    Q_OBJECT
    QTemporaryDir photos_;
    QString db_;
    std::unique_ptr<zelvan::DbConnection> app_, super_;
    QStringList tables_;                 // every table of the schema
    std::map<QString, Ownership> owned_; // those holding a dealership's rows

    // The dealership's rows of `table` as a JSON array, read by the superuser.
    QString rowsOfDealership(const QString& table, const QString& dealership) {
        const Ownership& o = owned_.at(table);
        const QString where = o.records.isEmpty()
                                  ? q(o.column) + " = '" + dealership + "'"
                                  : q(o.column) + " in (select " + q(o.column) + " from " +
                                        q(o.records) + " where \"Concession\" = '" + dealership +
                                        "')";
        return run(*super_, "select coalesce(jsonb_agg(to_jsonb(t)), '[]') from " + q(table) +
                                " t where " + where)
            .rows;
    }

    // Every table's rows, as the superuser sees them.
    QString everything() {
        QString out;
        for (const QString& t : tables_)
            out += t + "\n" + run(*super_, "select * from " + q(t) + " t order by t::text").rows +
                   "\n";
        return out;
    }

    // A column the statement may change in a way that shows: one the role may update if
    // there is one, never the column that names the owner.
    std::pair<QString, QString> changedColumn(const QString& table) {
        const Outcome c =
            run(*super_,
                "select c.column_name, c.data_type from information_schema.columns c"
                " where c.table_schema = 'public' and c.table_name = ?1 and c.column_name <> ?2"
                " and c.data_type in ('text', 'bigint', 'integer', 'numeric', 'date', 'boolean')"
                " order by exists (select 1 from information_schema.column_privileges p"
                "   where p.table_schema = 'public' and p.table_name = c.table_name"
                "   and p.column_name = c.column_name and p.grantee = 'zelvan_app'"
                "   and p.privilege_type = 'UPDATE') desc, c.ordinal_position limit 1",
                {table, owned_.at(table).column});
        const QStringList cells = c.rows.split('|');
        return {cells.value(0), cells.value(1)};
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
        // What the demo lacks, for each of the two dealerships: users 1 (ZELVAN), 4 (ALPES).
        QCOMPARE(pg->superExec(db_,
                               "insert into \"tSessions\" values ('zelvan', 1, 0, 0), ('alpes', 4, "
                               "0, 0);"
                               "insert into \"tRequestKeys\" values ('zelvan', 1, 0, '', null),"
                               " ('alpes', 4, 0, '', null);"
                               "insert into \"tAudit\" (\"At\", \"idUser\", \"Action\","
                               " \"TableName\") values ('2026-01-01 00:00:00', 1, 'UPDATE', 'x'),"
                               " ('2026-01-01 00:00:00', 4, 'UPDATE', 'x');"
                               "insert into \"tStructure\" (\"Concession\", \"descInfo\") values"
                               " ('ZELVAN', 'x'), ('ALPES', 'x');"
                               "insert into \"tActions\" (\"idClient\") select min(\"idClient\")"
                               " from \"tClients\" where \"Concession\" = 'ALPES';"
                               "insert into \"tVO - Liens Images\" (\"idVO\", \"NumImage\","
                               " \"NomImage\") select min(\"idVO\"), 1, 'A-1' from"
                               " \"tVehicles\" where \"Concession\" = 'ALPES';"),
                 QString());
        std::string error;
        app_ = zelvan::openConnection(pg->appTarget(db_).toStdString(), false, error, 2000);
        QVERIFY2(app_, error.c_str());
        super_ = zelvan::openConnection(pg->superTarget(db_).toStdString(), false, error);
        QVERIFY2(super_, error.c_str());

        const Outcome names = run(*super_, "select table_name from information_schema.tables"
                                           " where table_schema = 'public' and table_type ="
                                           " 'BASE TABLE' order by table_name");
        QVERIFY2(names.ok, qPrintable(names.error));
        tables_ = names.rows.split('\n');
        // The record keys by which rows hang on a vehicle, a customer, an account.
        const std::map<QString, QString> keys = {
            {"idVO", "tVehicles"}, {"idClient", "tClients"}, {"idUser", "tUsers"}};
        for (const QString& t : tables_) {
            const QStringList columns =
                run(*super_,
                    "select column_name from information_schema.columns where table_schema ="
                    " 'public' and table_name = ?1",
                    {t})
                    .rows.split('\n');
            for (const char* c : {"Concession", "VConcession"})
                if (columns.contains(c))
                    owned_[t] = {c, {}};
            if (owned_.count(t))
                continue;
            for (const auto& [key, records] : keys)
                if (columns.contains(key) && t != records)
                    owned_[t] = {key, records};
        }
    }
    void cleanupTestCase() {
        app_.reset();
        super_.reset();
    }

    // Each table holds a dealership's rows and is guarded, or is shared and holds none.
    void everyTableGuardedOrShared() {
        QVERIFY(tables_.size() > 15);
        for (const QString& t : tables_) {
            const Outcome guard = run(
                *super_,
                "select c.relrowsecurity, (select count(*) from pg_policy p where p.polrelid ="
                " c.oid) from pg_class c where c.oid = ('public.' || quote_ident(?1))::regclass",
                {t});
            QVERIFY2(guard.ok, qPrintable(guard.error));
            if (kShared.contains(t)) {
                QVERIFY2(!owned_.count(t), qPrintable(t + " is shared yet names a dealership"));
                continue;
            }
            QVERIFY2(owned_.count(t), qPrintable(t + " is neither a dealership's nor shared"));
            QVERIFY2(guard.rows.startsWith("1|") && !guard.rows.endsWith("|0"),
                     qPrintable(t + " has no row-level security: " + guard.rows));
        }
        // The program's own list agrees with the catalogue.
        for (const std::string& t : zelvan::dealershipTables())
            QVERIFY2(owned_.count(QString::fromStdString(t)), t.c_str());
    }

    // ALPES' transactions meet none of ZELVAN's rows; ZELVAN's own meet all of them.
    void otherDealershipsRows_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operation");
        for (const auto& [table, ownership] : owned_)
            for (const char* op : {"select", "update", "delete", "insert"})
                QTest::newRow(qPrintable(table + " " + op)) << table << QString(op);
    }
    void otherDealershipsRows() {
        QFETCH(QString, table);
        QFETCH(QString, operation);
        const QString theirs = rowsOfDealership(table, "ZELVAN");
        QVERIFY2(theirs != "[]", qPrintable("no ZELVAN row in " + table));
        QVERIFY2(rowsOfDealership(table, "ALPES") != "[]", qPrintable("no ALPES row in " + table));
        const QString theirRows = " where to_jsonb(t) in (select jsonb_array_elements(?1::jsonb))";
        const QString before = everything();

        // Within its own dealership the role reaches them: the policy is not simply closed.
        app_->beginScope("ZELVAN");
        const Outcome own =
            run(*app_, "select count(*) from " + q(table) + " t" + theirRows, {theirs});
        app_->endScope();
        QVERIFY2(own.ok, qPrintable(own.error));
        QCOMPARE(own.rows, run(*super_, "select jsonb_array_length(?1::jsonb)", {theirs}).rows);

        QString sql;
        if (operation == "select") {
            sql = "select count(*) from " + q(table) + " t" + theirRows;
        } else if (operation == "update") {
            const auto [column, type] = changedColumn(table);
            QVERIFY(!column.isEmpty());
            const QString c = q(column);
            const QString value = type == "text"      ? "coalesce(" + c + ", '') || 'x'"
                                  : type == "date"    ? "coalesce(" + c + ", date '2000-01-01') + 1"
                                  : type == "boolean" ? "not coalesce(" + c + ", false)"
                                                      : "coalesce(" + c + ", 0) + 1";
            sql = "update " + q(table) + " t set " + c + " = " + value + theirRows;
        } else if (operation == "delete") {
            sql = "delete from " + q(table) + " t" + theirRows;
        } else {
            // Their row again: the policy's check comes before the keys', so a row of
            // theirs is refused for being theirs, never for a duplicate key.
            sql = "insert into " + q(table) +
                  " select * from jsonb_populate_record(null::" + q(table) + ", (?1::jsonb) -> 0)";
        }
        app_->beginScope("ALPES");
        std::string error;
        QVERIFY(app_->begin(error));
        const Outcome o = run(*app_, sql, {theirs});
        if (o.ok)
            QVERIFY2(app_->commit(error), error.c_str());
        else
            app_->rollback();
        app_->endScope();

        if (operation == "select") {
            QVERIFY2(o.ok, qPrintable(o.error));
            QCOMPARE(o.rows, table == kReadByAll ? own.rows : QString("0"));
        } else if (operation == "insert") {
            QVERIFY2(!o.ok, qPrintable(table + ": inserted"));
            QVERIFY2(o.code == "42501", qPrintable(o.code + " " + o.error));
        } else if (o.ok) {
            QCOMPARE(o.changes, 0LL);
        } else {
            // Not granted at all: refused for want of the right, not for a mistake in the text.
            QVERIFY2(o.code == "42501", qPrintable(o.code + " " + o.error));
        }
        QCOMPARE(everything(), before);
    }

    // The server's own transactions given no dealership (sign-in, the session of a request,
    // the purges) still find every account; one given an empty dealership finds none; and a
    // login of another dealership is known to be taken without its account being seen.
    void accountsOutsideADealership_data() {
        QTest::addColumn<QString>("scope"); // "-": none given
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("rows");
        QTest::newRow("sign-in, ZELVAN's login")
            << "-"
            << "select \"idUser\" from \"tUsers\" where \"Login\" = 'vendeur'"
            << "1";
        QTest::newRow("sign-in, ALPES' login")
            << "-"
            << "select \"idUser\" from \"tUsers\" where \"Login\" = 'autre'"
            << "4";
        QTest::newRow("a session and its groups")
            << "-"
            << "select u.\"Login\", (select count(*) from \"tUserGroups\" g where g.\"idUser\" ="
               " u.\"idUser\") from \"tSessions\" s join \"tUsers\" u on u.\"idUser\" ="
               " s.\"idUser\" where s.\"TokenHash\" = 'alpes'"
            << "autre|1";
        QTest::newRow("request keys of every dealership") << "-"
                                                          << "select count(*) from \"tRequestKeys\""
                                                          << "2";
        QTest::newRow("empty dealership: no account") << ""
                                                      << "select count(*) from \"tUsers\""
                                                      << "0";
        QTest::newRow("empty dealership: no session") << ""
                                                      << "select count(*) from \"tSessions\""
                                                      << "0";
        QTest::newRow("own accounts only") << "ALPES"
                                           << "select string_agg(\"Login\", ',') from \"tUsers\""
                                           << "autre";
        QString taken = QString::fromUtf8(zelvan::postgresDialect().loginTakenQuery());
        QTest::newRow("login taken elsewhere") << "ALPES" << taken.replace("?", "'vendeur'") << "1";
        QTest::newRow("login taken by none")
            << "ALPES" << taken.replace("'vendeur'", "'personne'") << "";
    }
    void accountsOutsideADealership() {
        QFETCH(QString, scope);
        QFETCH(QString, sql);
        QFETCH(QString, rows);
        if (scope != "-")
            app_->beginScope(scope.toStdString());
        const Outcome o = run(*app_, sql);
        app_->endScope();
        QVERIFY2(o.ok, qPrintable(o.error));
        QCOMPARE(o.rows, rows);
    }
};

ZELVAN_PG_MAIN(TestPgRowSecurity)
#include "test_pg_row_security.moc"
