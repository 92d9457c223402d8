// The search views and their indexes: which vehicles each view holds (by kind and StatutVD),
// found through the search statement as the server rebuilds it; and that every search and
// browse statement of the search panel reads its view's index in key order (no sort), in a
// new database and in one made before those indexes and upgraded.

#include "db/database.h"
#include "db/demo_data.h"
#include "protocol/client_sql.h"
#include "sql/statement_builder.h"
#include "sql/statement_parser.h"

#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace zelvan;

namespace {

struct Vehicle {
    int id;
    int typeVO;
    const char* statutVD; // null: NULL
    const char* view;     // the view that holds it, "" for none
};

// Every kind with every shape of StatutVD the views tell apart (NULL, empty, a blank, a status).
const Vehicle kVehicles[] = {
    {1, 1, nullptr, "TVO"},         {2, 1, "", "TVO"},      {3, 1, "DIRECTION", "TVO"},
    {4, 2, nullptr, "TVN"},         {5, 2, "", "TVN"},      {6, 2, " ", "TVD"},
    {7, 2, "DEMONSTRATION", "TVD"}, {8, 3, nullptr, "TVD"}, {9, 3, "", "TVD"},
    {10, 3, "COURTOISIE", "TVD"},   {11, 0, nullptr, ""},   {12, 4, "DIRECTION", ""},
};

const char* const kViews[] = {"TVO", "TVN", "TVD"};

std::string text(const char* s) {
    if (!s)
        return "NULL";
    return std::string("'") + s + "'";
}

// The control's search statement: key from the literal, in the user's dealership and site.
std::string searchStatement(const std::string& view, const std::string& key, const std::string& op,
                            const std::string& literal, const std::string& site = "LYON") {
    const std::string columns =
        view == "TCL" ? "idClient" : "NVO, idtVO, idVO, InfoMarque, InfoVersion, Immatriculation";
    return "Select " + columns + " from (select * from " + view + " VO ) where (" + key + op +
           literal + ") and (Concession='ZELVAN') and (Site='" + site + "') order by " + key +
           (op == "<" ? " desc" : "");
}

SessionUser salesman() {
    SessionUser u;
    u.idUser = 1;
    u.login = "vendeur";
    u.concession = "ZELVAN";
    u.site = "LYON";
    return u;
}

class Db {
public:
    explicit Db(const std::string& file) {
        std::string error;
        db_ = openConnection(file, false, error);
        if (!db_)
            qFatal("%s", error.c_str());
    }
    DbConnection& get() const { return *db_; }
    void exec(const std::string& sql) const {
        std::string error;
        if (!db_->exec(sql, error))
            qFatal("%s\n%s", sql.c_str(), error.c_str());
    }
    std::set<std::string> column(const std::string& sql) const {
        std::set<std::string> out;
        Statement st(*db_, sql);
        if (!st)
            qFatal("%s: %s", sql.c_str(), db_->errorMessage().c_str());
        while (st.step())
            out.insert(st.text(0));
        return out;
    }

private:
    std::unique_ptr<DbConnection> db_;
};

} // namespace

class TestSearchViews : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    std::string newDatabase(const QString& name) {
        const std::string file = dir_.filePath(name).toStdString();
        std::string error;
        if (!createEmptyDatabase(file, error))
            qFatal("%s", error.c_str());
        return file;
    }

    // A database as the server made it before the search indexes: one index on the kind.
    std::string oldDatabase(const QString& name) {
        const std::string file = newDatabase(name);
        {
            Db db(file);
            std::set<std::string> indexes = db.column(
                "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tVehicles'"
                " AND sql IS NOT NULL");
            for (const std::string& index : indexes)
                db.exec("DROP INDEX \"" + index + "\"");
            db.exec("CREATE INDEX tVehicles_Type ON tVehicles(TypeVO, Concession, Site, NVO)");
        }
        std::string error;
        if (!upgradeSchema(file, error))
            qFatal("%s", error.c_str());
        return file;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Each vehicle in the view its kind and status say and in no other, on both sites of the
    // dealership, found by number and by registration through the rebuilt search statement.
    void viewRows_data() {
        QTest::addColumn<QString>("schema");
        QTest::newRow("new database") << "new";
        QTest::newRow("upgraded database") << "upgraded";
    }
    void viewRows() {
        QFETCH(QString, schema);
        const std::string file =
            schema == "new" ? newDatabase("rows-new.db") : oldDatabase("rows-old.db");
        Db db(file);
        for (const Vehicle& v : kVehicles)
            for (int site = 0; site < 2; ++site) {
                const int id = v.id + site * 100;
                db.exec(
                    "INSERT INTO tVehicles (idVO, idTVO, TypeVO, StatutVD, Concession, Site, NVO,"
                    " Immatriculation) VALUES (" +
                    std::to_string(id) + ", " + std::to_string(id) + ", " +
                    std::to_string(v.typeVO) + ", " + text(v.statutVD) + ", 'ZELVAN', '" +
                    (site ? "VILLEFRANCHE" : "LYON") + "', " + std::to_string(5000 + id) +
                    ", 'AA-" + std::to_string(100 + id) + "-AA')");
            }
        const TableCatalog views = searchViews(db.get());
        for (const char* view : kViews) {
            std::set<std::string> expected;
            for (const Vehicle& v : kVehicles)
                if (std::string(v.view) == view)
                    for (int site = 0; site < 2; ++site)
                        expected.insert(std::to_string(v.id + site * 100));
            QCOMPARE(db.column(std::string("SELECT idtVO FROM ") + view), expected);

            // Browsing the view by either key, from the first row on, meets exactly its rows.
            for (const char* site : {"LYON", "VILLEFRANCHE"})
                for (const std::string key : {"NVO", "Immatriculation"}) {
                    std::set<std::string> met;
                    std::string from = key == "NVO" ? "0" : "''";
                    for (;;) {
                        const ClientSqlResult r =
                            executeClientQuery(db.get(), views, salesman(),
                                               searchStatement(view, key, ">", from, site));
                        QVERIFY2(r.error.empty(), r.error.c_str());
                        if (!r.hasRow)
                            break;
                        const std::string& idtVO = r.firstRow[1];
                        QVERIFY2(met.insert(idtVO).second, idtVO.c_str());
                        from = key == "NVO" ? r.firstRow[0] : "'" + r.firstRow[5] + "'";
                    }
                    std::set<std::string> onSite;
                    for (const std::string& id : expected)
                        if ((std::stoi(id) > 100) == (std::string(site) == "VILLEFRANCHE"))
                            onSite.insert(id);
                    QCOMPARE(met, onSite);
                }
        }
    }

    // The plan of each statement the search panel sends: its view's index, the key's order read
    // from it (the first row is the answer, whatever the fleet's size).
    void searchPlans_data() {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("index");
        for (const char* schema : {"new", "upgraded"}) {
            for (const char* view : kViews)
                for (const char* key : {"NVO", "Immatriculation"})
                    QTest::addRow("%s %s %s", schema, view, key)
                        << schema << view << key << QString("tVehicles_%1_%2").arg(view, key);
            QTest::addRow("%s TCL CliNom", schema) << schema << "TCL"
                                                   << "CliNom"
                                                   << "tClients_Nom";
        }
    }
    void searchPlans() {
        QFETCH(QString, schema);
        QFETCH(QString, view);
        QFETCH(QString, key);
        QFETCH(QString, index);
        static const std::string fresh = newDatabase("plans-new.db");
        static const std::string upgraded = oldDatabase("plans-old.db");
        Db db(schema == "new" ? fresh : upgraded);
        const TableCatalog views = searchViews(db.get());
        const std::string literal = key == "NVO" ? "24000" : "'JC-073-OX'";
        for (const std::string op : {">=", ">", "<"}) {
            const std::string jet =
                searchStatement(view.toStdString(), key.toStdString(), op, literal);
            const ParseResult parsed = parseStatement(jet);
            QVERIFY2(parsed.ok, parsed.error.c_str());
            KeyTerm own;
            own.column = "Concession";
            own.value.kind = LiteralKind::Text;
            own.value.text = "ZELVAN";
            const BuiltSearch search =
                buildSearch(parsed.statement, views, {"TVO", "TVD", "TVN", "TCL"}, {own});
            QVERIFY2(search.ok, search.error.c_str());
            std::string plan;
            Statement st(db.get(), "EXPLAIN QUERY PLAN " + search.query.sql);
            QVERIFY2(st, db.get().errorMessage().c_str());
            while (st.step())
                plan += st.text(3) + "\n";
            const QString p = QString::fromStdString(plan);
            QVERIFY2(p.contains("INDEX " + index + " (Concession=? AND Site=? AND " + key),
                     (jet + "\n" + plan).c_str());
            QVERIFY2(!p.contains("TEMP B-TREE"), (jet + "\n" + plan).c_str());
        }
    }
};

QTEST_GUILESS_MAIN(TestSearchViews)
#include "test_search_views.moc"
