/*
 * Checks the translation of Jet SQL statements into SQLite SQL through two table-driven tests.
 * Each row is percent-decoded, then handed to translateJetStatement, and the JetTranslation that
 * comes back is compared with the row's expectations. Accepted statements are compared on exact
 * text, statement kind and placeholder list; refused ones must carry a fragment of the expected
 * French message and no SQL. QtTest runs the _data slot before the slot of the same name and calls
 * the latter once per row, so a new case normally needs just a new row.
 */
#include "sql/jet_translate.h"
#include "sql/query_decoding.h"

#include <QTest>

namespace {

// Statements arrive percent-encoded in the request; the rows are written as the control sends
// them and decoded first, as the server does.
JetTranslation translateSent(const QByteArray& sent) {
    // The view is built with an explicit length, so it does not stop at a zero byte, and it
    // borrows the bytes of sent for the duration of the call. Since every row is decoded, a
    // percent sign followed by two hex digits in a row is an escape, not text.
    return translateJetStatement(percentDecode(std::string_view(sent.constData(), size_t(sent.size()))));
}

} // namespace

class TestJetTranslate : public QObject {
    Q_OBJECT

private slots:
    void translates_data();
    void translates();
    void refuses_data();
    void refuses();
};

// clang-format off
void TestJetTranslate::translates_data() {
    // Column names and types must match the QFETCH calls in translates(), and each row must stream
    // its values in this order.
    QTest::addColumn<QByteArray>("jet");
    QTest::addColumn<QByteArray>("sqlite");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArrayList>("placeholders");

    // Kinds travel as int, so the enum needs no metatype declaration to be stored in a column;
    // translates() casts the result the same way.
    const int select = int(StatementKind::Select), insert = int(StatementKind::Insert),
              update = int(StatementKind::Update), del = int(StatementKind::Delete);

    QTest::newRow("worked update")
        << QByteArray("Update tVehicles set Commentaires='A VOIR',DateAnnulation=#03/15/2004# where (idVO=1234)")
        << QByteArray("Update tVehicles set Commentaires='A VOIR',DateAnnulation='2004-03-15' where (idVO=1234)")
        << update << QByteArrayList{};
    // Single-digit months and days are padded: #1/5/2005# is 5 January and becomes '2005-01-05'.
    // Placeholders stay in the SQL and are listed in order of appearance.
    QTest::newRow("vehicle insert with both placeholders")
        << QByteArray("Insert into tVehicles (NVO,DateEntree,Garantie, idTVO, TypeVO, idVO, idOwner, Concession) Values (1502,#1/5/2005#,True, :NewID, 1, :NewIDbis,7, 'LYON')")
        << QByteArray("Insert into tVehicles (NVO,DateEntree,Garantie, idTVO, TypeVO, idVO, idOwner, Concession) Values (1502,'2005-01-05',1, :NewID, 1, :NewIDbis,7, 'LYON')")
        << insert << QByteArrayList{":NewID", ":NewIDbis"};
    QTest::newRow("cost line insert, leap day, bracketed table")
        << QByteArray("Insert into [tVO - Frevo] (DateFrevo,TypeFrevo,MontantHT, idVO, idFrevo ) Values (#02/29/2004#,'interne',120.50, 1234, :NewID)")
        << QByteArray("Insert into \"tVO - Frevo\" (DateFrevo,TypeFrevo,MontantHT, idVO, idFrevo ) Values ('2004-02-29','interne',120.50, 1234, :NewID)")
        << insert << QByteArrayList{":NewID"};
    // Jet's star has no place in a SQLite DELETE. The rewritten head comes out in capitals, while
    // the rest of the statement keeps its case and spacing.
    QTest::newRow("delete of cost lines")
        << QByteArray("Delete * From [tVO - Frevo] where idVO=12")
        << QByteArray("DELETE FROM \"tVO - Frevo\" where idVO=12") << del << QByteArrayList{};
    QTest::newRow("condition on an empty saved value")
        << QByteArray("Update tVehicles set NomImage=NULL where (isNull(idVO))")
        << QByteArray("Update tVehicles set NomImage=NULL where ((idVO IS NULL))") << update << QByteArrayList{};
    // A double quote inside a bracketed name must be doubled once the name is itself
    // double-quoted, otherwise it would end the name early.
    QTest::newRow("isNull in other case, bracketed and qualified names")
        << QByteArray("Select idVO From tVehicles Where ISNULL([Date Vente]) and isnull(VO.[Ache\"teur])")
        << QByteArray("Select idVO From tVehicles Where (\"Date Vente\" IS NULL) and (VO.\"Ache\"\"teur\" IS NULL)")
        << select << QByteArrayList{};
    // A compound argument keeps its own parentheses, so that IS NULL applies to the whole
    // concatenation; a plain name, as in the rows above, gets none.
    QTest::newRow("isNull of an expression, Jet concatenation")
        << QByteArray("Select idVO From tVehicles Where isNull(Nom & Prenom) or False")
        << QByteArray("Select idVO From tVehicles Where ((Nom || Prenom) IS NULL) or 0")
        << select << QByteArrayList{};
    // Nothing inside a text literal may change, and the :NewID in it is not a parameter, hence the
    // empty placeholder list.
    QTest::newRow("literal holding what rules rewrite")
        << QByteArray("Update tVehicles set Commentaires='#01/02/2003# isNull( [x] True ; -- /* :NewID & '' \"' where (idVO=1)")
        << QByteArray("Update tVehicles set Commentaires='#01/02/2003# isNull( [x] True ; -- /* :NewID & '' \"' where (idVO=1)")
        << update << QByteArrayList{};
    // The last percent sign is followed by a quote, not by two hex digits, so it stays as it is.
    QTest::newRow("escapes the literal routine wrote, decoded inside the text")
        << QByteArray("Update%20tVehicles%20set%20Commentaires='A%20%26%20B%20%22C%22%20%3Cb%3E%20100%'%20where%20(idVO=1)")
        << QByteArray("Update tVehicles set Commentaires='A & B \"C\" <b> 100%' where (idVO=1)")
        << update << QByteArrayList{};
    // C3 A9 is the UTF-8 form of é. The \xA9 escape ends here because p is not a hex digit; a
    // letter from a to f would be absorbed into it.
    QTest::newRow("accented text")
        << QByteArray("Insert into ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) Values ('LIBFREVO', 0, '..' ,'R%C3%A9paration carrosserie')")
        << QByteArray("Insert into ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) Values ('LIBFREVO', 0, '..' ,'R\xC3\xA9paration carrosserie')")
        << insert << QByteArrayList{};
    QTest::newRow("list delete with a doubled quote")
        << QByteArray("Delete * From ListModels where VMarque='L''AUTO' and VModele='X'")
        << QByteArray("DELETE FROM ListModels where VMarque='L''AUTO' and VModele='X'") << del << QByteArrayList{};
    QTest::newRow("sweep, trailing semicolon")
        << QByteArray("DELETE * FROM tVehicles WHERE (((TypeVO)=2) AND ((Acheteur) Is Null) AND ((DateAnnulation) Is Not Null));  ")
        << QByteArray("DELETE FROM tVehicles WHERE (((TypeVO)=2) AND ((Acheteur) Is Null) AND ((DateAnnulation) Is Not Null))")
        << del << QByteArrayList{};
    QTest::newRow("photo link")
        << QByteArray("INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, NomImage, DateImage) VALUES (:NewID, 1234, 2, 'VO1234-2', '2005-03-01 10:20:30')")
        << QByteArray("INSERT INTO \"tVO - Liens Images\" (idImage, idVO, NumImage, NomImage, DateImage) VALUES (:NewID, 1234, 2, 'VO1234-2', '2005-03-01 10:20:30')")
        << insert << QByteArrayList{":NewID"};
    QTest::newRow("search over a derived table")
        << QByteArray("Select NVO, idtVO, idVO, InfoMarque, InfoVersion, Immatriculation From (Select * From TVO as VO where Garantie=True) Where (NVO>1500) and (Concession='LYON') and (Site='NORD') Order By NVO Desc")
        << QByteArray("Select NVO, idtVO, idVO, InfoMarque, InfoVersion, Immatriculation From (Select * From TVO as VO where Garantie=1) Where (NVO>1500) and (Concession='LYON') and (Site='NORD') Order By NVO Desc")
        << select << QByteArrayList{};
    // Changing the delimiter swaps the escaping: the apostrophe becomes doubled and each doubled
    // double quote becomes single.
    QTest::newRow("Jet double-quoted text becomes a text literal")
        << QByteArray("Select idVO From TVO Where Site=\"l'atelier \"\"nord\"\"\"")
        << QByteArray("Select idVO From TVO Where Site='l''atelier \"nord\"'") << select << QByteArrayList{};
    // Without the added blanks, '2004-01-02''a' would read as one literal holding an apostrophe,
    // and X'2004-01-02' as a blob literal.
    QTest::newRow("rewritten literals do not fuse with neighbours")
        << QByteArray("Select x From TVO Where d=#01/02/2004#'a' or X#01/02/2004#=1")
        << QByteArray("Select x From TVO Where d='2004-01-02' 'a' or X '2004-01-02'=1") << select << QByteArrayList{};
    QTest::newRow("placeholder case normalised, reported once")
        << QByteArray("Insert into [tVO - Frevo] (idFrevo, idVO) Values (:newid, :NEWID)")
        << QByteArray("Insert into \"tVO - Frevo\" (idFrevo, idVO) Values (:NewID, :NewID)")
        << insert << QByteArrayList{":NewID"};
}
// clang-format on

void TestJetTranslate::translates() {
    QFETCH(QByteArray, jet);
    QFETCH(QByteArray, sqlite);
    QFETCH(int, kind);
    QFETCH(QByteArrayList, placeholders);

    // ok is tested first, so a statement refused by mistake reports the translator's own message
    // rather than a text mismatch.
    JetTranslation r = translateSent(jet);
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(QByteArray::fromStdString(r.sql), sqlite);
    QCOMPARE(int(r.kind), kind);
    // Converted to the column's type so that QCOMPARE checks number, order and spelling of the
    // placeholders together.
    QByteArrayList got;
    for (const std::string& p : r.placeholders)
        got << QByteArray::fromStdString(p);
    QCOMPARE(got, placeholders);
}

// clang-format off
void TestJetTranslate::refuses_data() {
    // The reason is a QString because the messages hold accents and guillemets; refuses() decodes
    // the error as UTF-8 before searching it.
    QTest::addColumn<QByteArray>("jet");
    QTest::addColumn<QString>("reason");

    QTest::newRow("second statement") << QByteArray("Delete * From [tVO - Frevo] where idVO=12; DROP TABLE tVehicles") << "une seule instruction";
    // One trailing semicolon is accepted, as the sweep row above shows; a second one is refused
    // even with nothing after it.
    QTest::newRow("empty second statement") << QByteArray("Delete * From tVehicles where idVO=12;;") << "une seule instruction";
    QTest::newRow("DROP TABLE") << QByteArray("DROP TABLE tVehicles") << "seules SELECT";
    QTest::newRow("PRAGMA") << QByteArray("PRAGMA table_info(tVehicles)") << "seules SELECT";
    QTest::newRow("line comment") << QByteArray("Update tVehicles set NVO=1 where idVO=1 --x") << "commentaire";
    QTest::newRow("block comment") << QByteArray("Update tVehicles set NVO=1 where idVO=1 /* x */") << "commentaire";
    QTest::newRow("bad date") << QByteArray("Update tVehicles set DateAnnulation=#13/45/2005# where (idVO=1)") << "date invalide #13/45/2005#";
    // 2005 is not a leap year, so 29 February fails here while the same day in 2004 is translated
    // above.
    QTest::newRow("day that does not exist") << QByteArray("Update tVehicles set DateAnnulation=#02/29/2005# where (idVO=1)") << "date invalide";
    QTest::newRow("day/month order") << QByteArray("Update tVehicles set DateAnnulation=#2005-03-15# where (idVO=1)") << "date invalide";
    QTest::newRow("unterminated date") << QByteArray("Update tVehicles set DateAnnulation=#03/15/2004 where (idVO=1)") << "date non terminée";
    QTest::newRow("unterminated string") << QByteArray("Update tVehicles set Commentaires='A VOIR where (idVO=1)") << "texte non terminé";
    QTest::newRow("unterminated name") << QByteArray("Delete * From [tVO - Frevo where idVO=12") << "crochets";
    QTest::newRow("unknown parameter") << QByteArray("Insert into tVehicles (idVO) Values (:Other)") << "paramètre inconnu";
    QTest::newRow("positional parameter") << QByteArray("Update tVehicles set NVO=? where idVO=1") << "« ? »";
    QTest::newRow("backquoted name") << QByteArray("Select `idVO` From TVO") << "« ` »";
    QTest::newRow("update with nothing after where") << QByteArray("Update tVehicles set NomImage=NULL where ") << "WHERE est vide";
    QTest::newRow("delete without where") << QByteArray("Delete * From tVehicles") << "exigent une condition WHERE";
    // The WHERE inside the parentheses limits the subquery alone; the UPDATE itself would still
    // touch every row.
    QTest::newRow("where only in a subquery") << QByteArray("Update tVehicles set NVO=(Select max(NVO) From TVO Where TypeVO=1)") << "exigent une condition WHERE";
    QTest::newRow("INSERT OR REPLACE") << QByteArray("INSERT OR REPLACE INTO tVehicles (idVO) VALUES (1)") << "INTO";
    QTest::newRow("RETURNING") << QByteArray("Delete From tVehicles where idVO=1 returning *") << "RETURNING";
    QTest::newRow("isNull with two arguments") << QByteArray("Select idVO From TVO Where isNull(a, b)") << "un seul argument";
    QTest::newRow("unbalanced parenthesis") << QByteArray("Update tVehicles set NVO=1 where (idVO=1") << "parenthèse";
    // %00 turns into a real zero byte during decoding, so this row also relies on the decoded text
    // being handled by length.
    QTest::newRow("NUL inside a literal") << QByteArray("Update tVehicles set Commentaires='a%00b' where (idVO=1)") << "NUL";
    QTest::newRow("control character outside literals") << QByteArray("Update tVehicles set NVO=1\x01 where idVO=1") << "0x01";
    QTest::newRow("blanks only") << QByteArray("  %20 ") << "vide";
}
// clang-format on

void TestJetTranslate::refuses() {
    QFETCH(QByteArray, jet);
    QFETCH(QString, reason);

    JetTranslation r = translateSent(jet);
    QVERIFY(!r.ok);
    // A refusal must leave no partly translated SQL behind that a caller could run.
    QVERIFY(r.sql.empty());
    QVERIFY2(QString::fromStdString(r.error).contains(reason), r.error.c_str());
}

// The tests need no event loop, so main creates no application object. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestJetTranslate)
#include "test_jet_translate.moc"
