// The statement grammar and the server's rebuilt statements: the control's shapes in, the
// server's text and bound values out; anything outside the grammar refused.

#include "sql/query_decoding.h"
#include "sql/statement_builder.h"
#include "sql/statement_parser.h"

#include <QTest>

using namespace zelvan;

namespace {

// The server keeps two lists: the tables writes may name, the views searches may read.
TableCatalog tables() {
    TableCatalog c;
    c.add("tVehicles", {"idVO", "idTVO", "TypeVO", "NVO", "Commentaires", "DateAnnulation",
                        "Acheteur", "idOwner", "Concession", "Site", "NomImage", "PremiereMain"});
    c.add("tVO - Frevo", {"idFrevo", "idVO", "DateFrevo", "TypeFrevo", "MontantHT"});
    c.add("ListRubrics", {"idRubric", "RubricType", "RubricIndex", "RubricItem", "RubricText"});
    return c;
}

TableCatalog views() {
    TableCatalog c;
    c.add("TVO", {"idtVO", "idVO", "NVO", "InfoMarque", "Immatriculation", "Concession", "Site"});
    return c;
}

QString shown(const zelvan::SqlValue& v) {
    if (std::holds_alternative<std::int64_t>(v))
        return QString::number(std::get<std::int64_t>(v));
    if (std::holds_alternative<double>(v))
        return QString::number(std::get<double>(v));
    if (std::holds_alternative<std::string>(v))
        return "'" + QString::fromStdString(std::get<std::string>(v)) + "'";
    return "NULL";
}

// "SQL | :v1=value :v2=value", or "refused: reason".
QString rebuilt(const QByteArray& sent) {
    const ParseResult p = parseStatement(percentDecode(sent.toStdString()));
    if (!p.ok)
        return "refused: " + QString::fromStdString(p.error);
    BuiltSql built;
    if (p.statement.verb == SqlVerb::Select) {
        const BuiltSearch s = buildSearch(p.statement, views(), {"TVO"}, {});
        if (!s.ok)
            return "refused: " + QString::fromStdString(s.error);
        built = s.query;
    } else {
        static const TableCatalog writable = tables();
        const WriteResolution w = resolveWrite(p.statement, writable);
        if (!w.ok)
            return "refused: " + QString::fromStdString(w.error);
        built = w.write.verb == SqlVerb::Insert   ? buildInsert(w.write)
                : w.write.verb == SqlVerb::Update ? buildUpdate(w.write)
                                                  : buildDelete(w.write);
    }
    QString out = QString::fromStdString(built.sql);
    if (!built.bindings.empty()) {
        out += " |";
        for (const zelvan::NamedValue& b : built.bindings)
            out += " " + QString::fromStdString(b.name) + "=" + shown(b.value);
    }
    return out;
}

} // namespace

class TestStatementParser : public QObject {
    Q_OBJECT

private slots:
    // clang-format off
    void rebuildsTheControlsShapes_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("server");

        QTest::newRow("page update, dates, escapes")
            << QByteArray("Update tVehicles set Commentaires='A VOIR %26 L''ARCHE',DateAnnulation=#03/15/2004# where (idVO=1234)")
            << "UPDATE \"tVehicles\" SET \"Commentaires\" = :v1, \"DateAnnulation\" = :v2 WHERE \"idVO\" = :v3 | :v1='A VOIR & L'ARCHE' :v2='2004-03-15' :v3=1234";
        QTest::newRow("vehicle insert, placeholders kept, names in the schema's case")
            << QByteArray("Insert into tvehicles (nvo,PremiereMain, idTVO, TypeVO, idVO, idOwner, Concession) Values (-15,True, :NewID, 1, :NewIDbis,7, 'ZELVAN')")
            << "INSERT INTO \"tVehicles\" (\"NVO\", \"PremiereMain\", \"idTVO\", \"TypeVO\", \"idVO\", \"idOwner\", \"Concession\") VALUES (:v1, :v2, :NewID, :v3, :NewIDbis, :v4, :v5) | :v1=-15 :v2=1 :v3=1 :v4=7 :v5='ZELVAN'";
        QTest::newRow("cost line insert, bracketed table, trailing blank")
            << QByteArray("Insert into [tVO - Frevo] (DateFrevo, TypeFrevo, MontantHT, idVO, idFrevo ) Values (#12/01/2024#,'fixe', 150.00, 101, :NewID) ")
            << "INSERT INTO \"tVO - Frevo\" (\"DateFrevo\", \"TypeFrevo\", \"MontantHT\", \"idVO\", \"idFrevo\") VALUES (:v1, :v2, :v3, :v4, :NewID) | :v1='2024-12-01' :v2='fixe' :v3=150 :v4=101";
        QTest::newRow("delete star from, empty saved value as isNull")
            << QByteArray("Delete * from [tVO - Frevo] where (idFrevo=5001) and (isNull(TypeFrevo))")
            << "DELETE FROM \"tVO - Frevo\" WHERE \"idFrevo\" = :v1 AND \"TypeFrevo\" IS NULL | :v1=5001";
        QTest::newRow("the sweep, whole")
            << QByteArray("DELETE * FROM tVehicles WHERE (((TypeVO)=2) AND ((Acheteur) Is Null) AND ((DateAnnulation) Is Not Null));")
            << "DELETE FROM \"tVehicles\" WHERE \"TypeVO\" = :v1 AND \"Acheteur\" IS NULL AND \"DateAnnulation\" IS NOT NULL | :v1=2";
        QTest::newRow("list entry with a Jet text")
            << QByteArray("Insert into ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) Values ('COULEUR', 0, '..' ,\"L'ARCHE\")")
            << "INSERT INTO \"ListRubrics\" (\"RubricType\", \"RubricIndex\", \"RubricItem\", \"RubricText\") VALUES (:v1, :v2, :v3, :v4) | :v1='COULEUR' :v2=0 :v3='..' :v4='L'ARCHE'";
        QTest::newRow("search with the page's filter")
            << QByteArray("Select NVO, idtVO, idVO, InfoMarque from (select * from TVO VO where (VO.Site in ('LYON', 'VILLEFRANCHE')) and not (InfoMarque like 'R%25')) where (NVO>24000) and (Concession='ZELVAN') order by NVO desc")
            << "SELECT \"NVO\", \"idtVO\", \"idVO\", \"InfoMarque\" FROM \"TVO\" WHERE ((\"Site\" IN (:v1, :v2)) AND (NOT (\"InfoMarque\" LIKE :v3))) AND ((\"NVO\" > :v4) AND (\"Concession\" = :v5)) ORDER BY \"NVO\" DESC LIMIT 1 | :v1='LYON' :v2='VILLEFRANCHE' :v3='R%' :v4=24000 :v5='ZELVAN'";
        QTest::newRow("search, registration, no filter")
            << QByteArray("Select NVO, idtVO, idVO, InfoMarque, Immatriculation from (select * from TVO VO ) where (Immatriculation>='AB-1''23') order by Immatriculation")
            << "SELECT \"NVO\", \"idtVO\", \"idVO\", \"InfoMarque\", \"Immatriculation\" FROM \"TVO\" WHERE (\"Immatriculation\" >= :v1) ORDER BY \"Immatriculation\" ASC LIMIT 1 | :v1='AB-1'23'";
    }
    // clang-format on
    void rebuildsTheControlsShapes() {
        QFETCH(QByteArray, sent);
        QFETCH(QString, server);
        QCOMPARE(rebuilt(sent), server);
    }

    // clang-format off
    void refuses_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("reason");

        QTest::newRow("where 1=1") << QByteArray("Update tVehicles set NVO=1 where 1=1") << "colonnes égales à des valeurs";
        QTest::newRow("where 1") << QByteArray("Delete * From [tVO - Frevo] where 1") << "colonnes égales à des valeurs";
        QTest::newRow("or in a write") << QByteArray("Update tVehicles set NVO=1 where (idVO=1) or (idVO=2)") << "jointes par AND";
        QTest::newRow("no where") << QByteArray("Delete * From tVehicles") << "WHERE est exigée";
        QTest::newRow("second statement") << QByteArray("Update tVehicles set NVO=1 where idVO=101; Delete * From tVehicles where idVO=1") << "texte en trop";
        QTest::newRow("comment") << QByteArray("Update tVehicles set NVO=1 where idVO=101 -- x") << "commentaire";
        QTest::newRow("alias forging the reply") << QByteArray("SELECT 1 AS \"a><b>x</b></a><c\"") << "nom attendu";
        QTest::newRow("count(*)") << QByteArray("Select count(*) from (select * from TVO VO)") << "attendu";
        QTest::newRow("alias in the search") << QByteArray("Select NVO as x, idtVO from (select * from TVO VO)") << "attendu";
        QTest::newRow("union") << QByteArray("Select NVO, idtVO from (select * from TVO VO) where (NVO>0) union select Login, idUser from tUsers") << "texte en trop";
        QTest::newRow("sqlite_master") << QByteArray("Select sql from (select * from sqlite_master VO)") << "pas une vue de recherche";
        QTest::newRow("table read by a search") << QByteArray("Select Login from (select * from tUsers VO)") << "pas une vue de recherche";
        QTest::newRow("unknown search column") << QByteArray("Select NVO, PasswordHash from (select * from TVO VO)") << "colonne inconnue « PasswordHash »";
        QTest::newRow("sub-query as a value") << QByteArray("Update tVehicles set Commentaires=(select Login from tUsers) where (idVO=101)") << "valeur attendue";
        QTest::newRow("function as a value") << QByteArray("Update tVehicles set Commentaires=lower('X') where (idVO=101)") << "valeur attendue";
        QTest::newRow("function in a filter") << QByteArray("Select NVO from (select * from TVO VO where length(NVO)>1)") << "fonction";
        QTest::newRow("arithmetic") << QByteArray("Update tVehicles set NVO=NVO+1 where (idVO=101)") << "valeur attendue";
        QTest::newRow("attach") << QByteArray("ATTACH DATABASE '/tmp/x.db' AS x") << "seules les instructions";
        QTest::newRow("pragma") << QByteArray("PRAGMA writable_schema=1") << "seules les instructions";
        QTest::newRow("ddl") << QByteArray("DROP TABLE tVehicles") << "seules les instructions";
        QTest::newRow("unknown table") << QByteArray("Update tUsers set Nom='X' where (idUser=1)") << "ne s'écrit pas";
        QTest::newRow("view written") << QByteArray("Delete * From TVO where (idVO=101)") << "ne s'écrit pas";
        QTest::newRow("unknown column") << QByteArray("Update tVehicles set Password='x' where (idVO=101)") << "colonne inconnue « Password »";
        QTest::newRow("column twice") << QByteArray("Update tVehicles set NVO=1,nvo=2 where (idVO=101)") << "deux fois";
        QTest::newRow("other parameter") << QByteArray("Insert into tVehicles (NVO) Values (:Other)") << ":NewID et :NewIDbis";
        QTest::newRow("placeholder in an update") << QByteArray("Update tVehicles set NVO=:NewID where (idVO=101)") << "ne servent qu'aux ajouts";
        QTest::newRow("placeholder as a key") << QByteArray("Delete * From tVehicles where idVO=:NewID") << "colonnes égales";
        QTest::newRow("values and columns differ") << QByteArray("Insert into tVehicles (NVO, Site) Values (1)") << "moins de valeurs";
        QTest::newRow("invalid date") << QByteArray("Update tVehicles set DateAnnulation=#02/30/2004# where (idVO=101)") << "date invalide";
        QTest::newRow("number too large") << QByteArray("Update tVehicles set NVO=99999999999999999999 where (idVO=101)") << "hors limites";
        QTest::newRow("more values than columns") << QByteArray("Insert into tVehicles (NVO, Site) Values (1, 'LYON', 'x')") << "plus de valeurs";
        QTest::newRow("one value for no column") << QByteArray("Insert into ListRubrics (RubricType) Values ('COULEUR', 'ROSE')") << "plus de valeurs";
        QTest::newRow("fewer values, the last left out") << QByteArray("Insert into ListRubrics (RubricType, RubricText) Values ('COULEUR')") << "moins de valeurs";
        QTest::newRow("qualified column in SET") << QByteArray("Update tVehicles set tUsers.Nom='x' where (idVO=101)") << "« = » attendu";
        QTest::newRow("qualified key") << QByteArray("Update tVehicles set NVO=1 where (tUsers.idVO=101)") << "colonnes égales";
        QTest::newRow("key qualified by its own table") << QByteArray("Delete * From tVehicles where (tVehicles.idVO=101)") << "colonnes égales";
        QTest::newRow("aliased table in an update") << QByteArray("Update tVehicles v set NVO=1 where (idVO=101)") << "« set » attendu";
        QTest::newRow("aliased table in a delete") << QByteArray("Delete * From tVehicles v where (v.idVO=101)") << "WHERE est exigée";
        QTest::newRow("qualified column in an insert") << QByteArray("Insert into tVehicles (tVehicles.NVO) Values (1)") << "« ) » attendu";
        QTest::newRow("41 parentheses") << QByteArray("Delete * From tVehicles where " + QByteArray(41, '(') + "idVO=1" + QByteArray(41, ')')) << "trop imbriquée";
        QTest::newRow("41 NOT") << QByteArray("Delete * From tVehicles where " + QByteArray("not ").repeated(41) + "idVO=1") << "trop imbriquée";
        QTest::newRow("41 parentheses in a search") << QByteArray("Select NVO from (select * from TVO VO) where " + QByteArray(41, '(') + "NVO=1" + QByteArray(41, ')')) << "trop imbriquée";
        QTest::newRow("deep nesting") << QByteArray("Delete * From tVehicles where " + QByteArray(200, '(') + "idVO=1" + QByteArray(200, ')')) << "trop imbriquée";
    }
    // clang-format on
    void refuses() {
        QFETCH(QByteArray, sent);
        QFETCH(QString, reason);
        const QString got = rebuilt(sent);
        QVERIFY2(got.startsWith("refused: Instruction refusée"), qPrintable(got));
        QVERIFY2(got.contains(reason), qPrintable(got));
    }

    // The depth limits at their edge: 40 parentheses or NOT are read, the 41st refused above.
    void depthAtTheLimitParses_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("40 parentheses")
            << QByteArray("Select NVO from (select * from TVO VO) where " + QByteArray(40, '(') +
                          "NVO=1" + QByteArray(40, ')'));
        QTest::newRow("40 NOT") << QByteArray("Select NVO from (select * from TVO VO) where " +
                                              QByteArray("not ").repeated(40) + "NVO=1");
        QTest::newRow("20 parentheses around 20 NOT")
            << QByteArray("Select NVO from (select * from TVO VO) where " + QByteArray(20, '(') +
                          QByteArray("not ").repeated(20) + "NVO=1" + QByteArray(20, ')'));
    }
    void depthAtTheLimitParses() {
        QFETCH(QByteArray, sent);
        const QString got = rebuilt(sent);
        QVERIFY2(got.startsWith("SELECT"), qPrintable(got));
    }

    // The reply of a search is named by the view's columns, whatever case the statement used.
    void searchColumnsAreTheViews() {
        const ParseResult p = parseStatement("Select nvo, IDTVO from (select * from tvo VO)");
        QVERIFY(p.ok);
        const BuiltSearch s = buildSearch(p.statement, views(), {"TVO"}, {});
        QVERIFY2(s.ok, s.error.c_str());
        QCOMPARE(s.columns, (std::vector<std::string>{"NVO", "idtVO"}));
    }

    // A long filter is a wide tree, not a deep one: thousands of terms parse and build.
    void longFilterParses() {
        QByteArray filter = "(NVO=1)";
        for (int i = 0; i < 3000; ++i)
            filter += " or (NVO=" + QByteArray::number(i) + ")";
        QVERIFY(rebuilt("Select NVO from (select * from TVO VO where " + filter + ")")
                    .startsWith("SELECT"));
    }
};

QTEST_APPLESS_MAIN(TestStatementParser)
#include "test_statement_parser.moc"
