// Values as people write them, read against the schema's column types: what each type takes,
// what it stores, and the French reason of a refusal. Linked with db/ alone.

#include "db/database.h"
#include "db/value_types.h"

#include <QtTest>

using namespace zelvan;

Q_DECLARE_METATYPE(ValueType)

namespace {

// A reading as one text: "null", "int 12", "cents 1250", "text 2024-12-31", or "refused: why".
QString described(const ValueReading& r) {
    if (!r.ok)
        return "refused: " + QString::fromStdString(r.reason);
    switch (r.value.kind) {
    case TypedValue::Kind::Null:
        return "null";
    case TypedValue::Kind::Integer:
        return "int " + QString::number(r.value.integer);
    case TypedValue::Kind::Cents:
        return "cents " + QString::number(r.value.integer);
    case TypedValue::Kind::Text:
        break;
    }
    return "text " + QString::fromStdString(r.value.text);
}

} // namespace

class TestValueTypes : public QObject {
    Q_OBJECT

private slots:
    void reads_data() {
        QTest::addColumn<ValueType>("type");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");
        const auto I = ValueType::Integer, D = ValueType::Decimal, T = ValueType::Date,
                   Y = ValueType::YesNo, X = ValueType::Text;
        QTest::newRow("empty is null") << D << "   " << 0 << "null";
        QTest::newRow("integer") << I << "42" << 0 << "int 42";
        QTest::newRow("integer thousands blank") << I << "125 000" << 0 << "int 125000";
        QTest::newRow("integer thousands no-break") << I << "125\u00A0000" << 0 << "int 125000";
        QTest::newRow("integer negative") << I << "-3" << 0 << "int -3";
        QTest::newRow("integer with decimals")
            << I << "12,5" << 0 << "refused: nombre entier attendu";
        QTest::newRow("integer word") << I << "douze" << 0 << "refused: nombre entier attendu";
        QTest::newRow("integer lone separator")
            << I << "12  000" << 0 << "refused: nombre entier attendu";
        QTest::newRow("integer huge")
            << I << "99999999999999999999" << 0 << "refused: nombre trop grand";
        QTest::newRow("decimal french") << D << "12 500,50" << 0 << "cents 1250050";
        QTest::newRow("decimal narrow no-break") << D << "12\u202F500,5" << 0 << "cents 1250050";
        QTest::newRow("decimal point") << D << "12500.5" << 0 << "cents 1250050";
        QTest::newRow("decimal whole") << D << "8000" << 0 << "cents 800000";
        QTest::newRow("decimal euro sign") << D << "8 000,00 \u20AC" << 0 << "cents 800000";
        QTest::newRow("decimal negative cents") << D << "-0,50" << 0 << "cents -50";
        QTest::newRow("decimal trailing zeros") << D << "3,1000" << 0 << "cents 310";
        QTest::newRow("decimal third decimal")
            << D << "3,125" << 0 << "refused: montant à plus de deux décimales";
        QTest::newRow("decimal both marks")
            << D << "12.500,50" << 0 << "refused: montant attendu (par exemple 12 500,50)";
        QTest::newRow("decimal two commas")
            << D << "1,2,3" << 0 << "refused: montant attendu (par exemple 12 500,50)";
        QTest::newRow("decimal sign alone")
            << D << "-" << 0 << "refused: montant attendu (par exemple 12 500,50)";
        QTest::newRow("date french") << T << "31/12/2024" << 0 << "text 2024-12-31";
        QTest::newRow("date short day") << T << "1/2/2024" << 0 << "text 2024-02-01";
        QTest::newRow("date dashes") << T << "01-02-2024" << 0 << "text 2024-02-01";
        QTest::newRow("date iso") << T << "2024-02-29" << 0 << "text 2024-02-29";
        QTest::newRow("date with midnight") << T << "31/12/2024 00:00:00" << 0 << "text 2024-12-31";
        QTest::newRow("date not leap") << T << "29/02/2023" << 0 << "refused: date inexistante";
        QTest::newRow("date month 13") << T << "01/13/2024" << 0 << "refused: date inexistante";
        QTest::newRow("date two-digit year")
            << T << "31/12/24" << 0 << "refused: année sur quatre chiffres attendue (jj/mm/aaaa)";
        QTest::newRow("date far") << T << "01/01/1850" << 0 << "refused: année hors de 1900 à 2199";
        QTest::newRow("date word") << T << "demain" << 0 << "refused: date attendue (jj/mm/aaaa)";
        QTest::newRow("date mixed separators")
            << T << "31/12-2024" << 0 << "refused: date attendue (jj/mm/aaaa)";
        QTest::newRow("yes") << Y << "Oui" << 0 << "int 1";
        QTest::newRow("no") << Y << "non" << 0 << "int 0";
        QTest::newRow("true") << Y << "True" << 0 << "int 1";
        QTest::newRow("access true") << Y << "-1" << 0 << "int 1";
        QTest::newRow("yes no other") << Y << "peut-être" << 0 << "refused: oui ou non attendu";
        QTest::newRow("text trimmed") << X << "  BLANC " << 0 << "text BLANC";
        QTest::newRow("text at its length") << X << "ÉÉÉ" << 3 << "text ÉÉÉ";
        QTest::newRow("text too long")
            << X << "ÉÉÉÉ" << 3 << "refused: texte trop long (4 caractères pour 3 au plus)";
        QTest::newRow("text control character")
            << X << "a\x01z" << 0 << "refused: caractère de contrôle dans le texte";
    }
    void reads() {
        QFETCH(ValueType, type);
        QFETCH(QString, written);
        QFETCH(int, maxLength);
        QFETCH(QString, expected);
        const std::string bytes = written.toStdString();
        QCOMPARE(described(readValue(type, bytes, static_cast<std::size_t>(maxLength))), expected);
    }

    void refusesInvalidUtf8() {
        QCOMPARE(described(readValue(ValueType::Text, "caf\xE9")),
                 QString("refused: texte illisible (UTF-8 invalide)"));
    }

    // What an export writes reads back as the value it came from.
    void writtenReadsBack_data() {
        QTest::addColumn<ValueType>("type");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::newRow("amount") << ValueType::Decimal << "12500.50"
                                << "12500,50";
        QTest::newRow("date") << ValueType::Date << "2024-12-31"
                              << "31/12/2024";
        QTest::newRow("date already french") << ValueType::Date << "31/12/2024"
                                             << "31/12/2024";
        QTest::newRow("yes") << ValueType::YesNo << "True"
                             << "Oui";
        QTest::newRow("no") << ValueType::YesNo << "0"
                            << "Non";
        QTest::newRow("integer") << ValueType::Integer << "-7"
                                 << "-7";
    }
    void writtenReadsBack() {
        QFETCH(ValueType, type);
        QFETCH(QString, stored);
        QFETCH(QString, written);
        const std::string out = writtenValue(type, stored.toStdString());
        QCOMPARE(QString::fromStdString(out), written);
        QVERIFY(readValue(type, out).ok);
    }

    // The types come from the schema the server is built with, quoted names and all.
    void schemaTypes() {
        const auto vehicles = schemaColumns(schemaSql(), "tVehicles");
        const auto typeOf = [&](const char* name) {
            for (const auto& [column, type] : vehicles)
                if (column == name)
                    return static_cast<int>(type);
            return -1;
        };
        QCOMPARE(typeOf("idVO"), static_cast<int>(ValueType::Integer));
        QCOMPARE(typeOf("PrixVente"), static_cast<int>(ValueType::Decimal));
        QCOMPARE(typeOf("MEC"), static_cast<int>(ValueType::Date));
        QCOMPARE(typeOf("PremiereMain"), static_cast<int>(ValueType::YesNo));
        QCOMPARE(typeOf("Immatriculation"), static_cast<int>(ValueType::Text));
        QCOMPARE(typeOf("Publie"), static_cast<int>(ValueType::YesNo));
        QCOMPARE(vehicles.back().first, std::string("Publie"));
        const auto frevo = schemaColumns(schemaSql(), "tVO - Frevo");
        QCOMPARE(frevo.size(), std::size_t(9));
        const auto structure = schemaColumns(schemaSql(), "tStructure");
        QCOMPARE(structure[8].first, std::string("left"));
        QCOMPARE(structure[9].first, std::string("top"));
        // A table whose name ends another's is not that one.
        QVERIFY(schemaColumns(schemaSql(), "Vehicles").empty());
        // Constraints are no columns.
        const auto groups = schemaColumns(schemaSql(), "tUserGroups");
        QCOMPARE(groups.size(), std::size_t(2));
    }
};

QTEST_APPLESS_MAIN(TestValueTypes)
#include "test_db_value_types.moc"
