// List maintenance, deletion and sweep statements: their exact text, their boxes' texts, and
// that the reference server's grammar reads each of them as the write it is.

#include "edit/list_maintenance.h"
#include "edit/record_statements.h"
#include "sql/query_decoding.h"
#include "sql/statement_parser.h"

#include <QTest>

using namespace zelvan;

namespace {
// What the server receives: the literal's own escapes decoded, as the query decoding does.
bool serverAccepts(const QString& statement) {
    const std::string decoded = percentDecode(statement.toStdString());
    const ParseResult parsed = parseStatement(decoded);
    return parsed.ok && parsed.statement.verb != SqlVerb::Select;
}
} // namespace

class TestEditStatements : public QObject {
    Q_OBJECT

private slots:
    void listStatements_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("sql");
        QTest::newRow("rubric add")
            << int(ListKind::Rubrics) << true
            << "Insert into ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) Values "
               "('COULEUR', 0, '..' ,'L''ARCHE')";
        QTest::newRow("rubric delete")
            << int(ListKind::Rubrics) << false
            << "Delete * From ListRubrics where RubricType='COULEUR' and RubricText='L''ARCHE'";
        QTest::newRow("model add")
            << int(ListKind::Models) << true
            << "Insert into ListModels (VMarque, VModele) Values ('AUTO''S %26 CO', 'SANDERO')";
        QTest::newRow("model delete")
            << int(ListKind::Models) << false
            << "Delete * From ListModels where VMarque='AUTO''S %26 CO' and VModele='SANDERO'";
        QTest::newRow("version add")
            << int(ListKind::Versions) << true
            << "Insert into ListVersions (VMarque, VModele, VVersion, VConcession) Values "
               "('AUTO''S %26 CO', 'SANDERO', 'STEPWAY', 'ZELVAN')";
        QTest::newRow("version delete")
            << int(ListKind::Versions) << false
            << "Delete * From ListVersions where VMarque='AUTO''S %26 CO' and VModele='SANDERO' "
               "and VVersion='STEPWAY' and VConcession='ZELVAN'";
        QTest::newRow("other list") << int(ListKind::None) << true << "";
    }
    void listStatements() {
        QFETCH(int, kind);
        QFETCH(bool, add);
        QFETCH(QString, sql);
        const ListEntry e{"L'ARCHE", "COULEUR", "AUTO'S & CO", "SANDERO", "STEPWAY", "ZELVAN"};
        const QString got =
            add ? ListInsertStatement(ListKind(kind), e) : ListDeleteStatement(ListKind(kind), e);
        QCOMPARE(got, sql);
        if (!sql.isEmpty())
            QVERIFY2(serverAccepts(got), qPrintable(got));
    }

    // The server decodes the statement's escapes once: what it stores is the text as typed.
    void typedPerCentArrivesAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("escape of a letter") << "50%41 B";
        QTest::newRow("escape of an ampersand") << "fin %26";
        QTest::newRow("trailing per cent") << "100%";
    }
    void typedPerCentArrivesAsTyped() {
        QFETCH(QString, typed);
        const ListEntry e{typed, "COULEUR", {}, {}, {}, {}};
        const QString insert = ListInsertStatement(ListKind::Rubrics, e);
        const QString remove = ListDeleteStatement(ListKind::Rubrics, e);
        const auto received = [](const QString& sql) {
            return QString::fromStdString(percentDecode(sql.toStdString()));
        };
        QCOMPARE(received(insert),
                 "Insert into ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) "
                 "Values ('COULEUR', 0, '..' ,'" +
                     typed + "')");
        QCOMPARE(received(remove),
                 "Delete * From ListRubrics where RubricType='COULEUR' and RubricText='" + typed +
                     "'");
        QVERIFY2(serverAccepts(insert), qPrintable(insert));
        QVERIFY2(serverAccepts(remove), qPrintable(remove));
    }

    void listKinds() {
        QCOMPARE(ListKindOf("ListRubrics"), ListKind::Rubrics);
        QCOMPARE(ListKindOf("LISTMODELS"), ListKind::Models);
        QCOMPARE(ListKindOf("listversions"), ListKind::Versions);
        QCOMPARE(ListKindOf("Energie"), ListKind::None);
    }

    void listQuestions() {
        const ListEntry e{"X", "K", {}, {}, {}, {}};
        QCOMPARE(
            ListDeleteQuestion(e),
            QStringLiteral("Veuillez confirmer la suppression de la valeur'X' pour le champ 'K'"));
        QCOMPARE(ListAddQuestion(e),
                 QStringLiteral("Veuillez confirmer l'ajout de la valeur'X' pour le champ 'K'"));
    }

    void deletions() {
        QCOMPARE(VehicleDeleteStatements("101"),
                 (QStringList{"Delete * From [tVO - Liens Images] where idVO=101",
                              "Delete * From [tVO - Frevo] where idVO=101",
                              "Delete * From [tVehicles] where idVO=101"}));
        QCOMPARE(CustomerDeleteStatement("12"),
                 QStringLiteral("Delete * From [tClients] where idClient=12"));
        QStringList all = VehicleDeleteStatements("101");
        all << CustomerDeleteStatement("12") << kSweepStatement;
        for (const QString& s : all)
            QVERIFY2(serverAccepts(s), qPrintable(s));
        QCOMPARE(VehicleDeleteQuestion("VO", "24000"),
                 QStringLiteral("Veuillez confirmer la suppression du VO n°24000"));
        QCOMPARE(CustomerDeleteQuestion("DUPONT", "Jean"),
                 QStringLiteral("Veuillez confirmer la suppression du client \"DUPONT Jean\""));
    }
};

QTEST_APPLESS_MAIN(TestEditStatements)
#include "test_edit_statements.moc"
