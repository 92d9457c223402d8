// A field's value and saved value as the statements write them.
#include "edit/field_literal.h"
#include "view/ts_desc.h"

#include <QTest>

using namespace zelvan;

class TestFieldLiteral : public QObject {
    Q_OBJECT
private slots:
    void formatFieldValue_data();
    void formatFieldValue();
    void formatFieldCondition_data();
    void formatFieldCondition();
};

// clang-format off
void TestFieldLiteral::formatFieldValue_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("literal");

    QTest::newRow("text") << 2 << "O'Brien" << "'O''Brien'";
    QTest::newRow("text empty") << 2 << "" << "NULL";
    QTest::newRow("text blanks only") << 2 << "  " << "''";
    QTest::newRow("text that looks like a number") << 2 << "12" << "'12'";
    QTest::newRow("date") << 1 << "31/12/2005" << "#12/31/2005#";
    QTest::newRow("date empty") << 1 << "" << "NULL";
    QTest::newRow("date unparsable") << 1 << "31/02/2005" << "NULL";
    QTest::newRow("yes/no True") << 3 << "True" << "True";
    QTest::newRow("yes/no False") << 3 << "False" << "False";
    QTest::newRow("yes/no number") << 3 << "-1" << "-1";
    QTest::newRow("yes/no other case quoted") << 3 << "true" << "'true'";
    QTest::newRow("integer zero") << 4 << "0" << "0";
    QTest::newRow("integer negative") << 4 << "-12" << "-12";
    QTest::newRow("integer empty") << 4 << "" << "NULL";
    QTest::newRow("integer True quoted") << 4 << "True" << "'True'";
    QTest::newRow("integer statement quoted")
        << 4 << "1; Delete * From VO" << "'1; Delete * From VO'";
    QTest::newRow("decimal") << 5 << "12.50" << "12.50";
    QTest::newRow("decimal pasted text quoted") << 5 << " 12,50 " << "'12,50'";
    QTest::newRow("unknown kind number") << 0 << "7" << "7";
    QTest::newRow("unknown kind text quoted") << 9 << "x<y" << "'x%3Cy'";
}
// clang-format on

void TestFieldLiteral::formatFieldValue() {
    QFETCH(int, kind);
    QFETCH(QString, current);
    QFETCH(QString, literal);

    TsDesc desc;
    desc.tInfo = kind;
    desc.vInfo = QStringLiteral("Col");
    desc.SavedValue = QStringLiteral("999");
    desc.CurrentValue = current;

    const FieldValue value = FormatFieldValue(desc);
    QCOMPARE(value.name, QStringLiteral("Col"));
    QCOMPARE(value.literal, literal);
}

// clang-format off
void TestFieldLiteral::formatFieldCondition_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("condition");

    QTest::newRow("empty saved value") << 4 << "idVO" << "" << "isNull(idVO)";
    QTest::newRow("empty saved text") << 2 << "Nom" << "" << "isNull(Nom)";
    QTest::newRow("saved text blanks only") << 2 << "Nom" << " " << "Nom=''";
    QTest::newRow("text") << 2 << "Nom" << "O'Brien" << "Nom='O''Brien'";
    QTest::newRow("date") << 1 << "DateLivraison" << "31/12/2005"
                          << "DateLivraison=#12/31/2005#";
    QTest::newRow("date unparsable") << 1 << "DateLivraison" << "abc" << "DateLivraison=NULL";
    QTest::newRow("integer") << 4 << "Km" << "120000" << "Km=120000";
    QTest::newRow("yes/no") << 3 << "Vendu" << "False" << "Vendu=False";
    QTest::newRow("decimal pasted text") << 5 << "Prix" << "12 EUR" << "Prix='12 EUR'";
}
// clang-format on

void TestFieldLiteral::formatFieldCondition() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, saved);
    QFETCH(QString, condition);

    TsDesc desc;
    desc.tInfo = kind;
    desc.vInfo = name;
    desc.SavedValue = saved;
    desc.CurrentValue = QStringLiteral("777");

    QCOMPARE(FormatFieldCondition(desc), condition);
}

QTEST_APPLESS_MAIN(TestFieldLiteral)
#include "test_field_literal.moc"
