// Field values as the record view holds them, the mandatory caption mark and the record hints.

#include "view/value_normalisation.h"

#include <QTest>

using namespace zelvan;

class TestValueNormalisation : public QObject {
    Q_OBJECT

private slots:
    void normalise_data() {
        QTest::addColumn<int>("tInfo");
        QTest::addColumn<int>("tControl");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date as sent") << 1 << 109 << "31/12/2005"
                                      << "31/12/2005";
        QTest::newRow("date now") << 1 << 109 << "now"
                                  << "22/12/2026";
        QTest::newRow("text in edit decoded") << 2 << 109 << "A &amp; B &lt;x&gt;"
                                              << "A & B <x>";
        QTest::newRow("text in choice list kept") << 2 << 111 << "A &amp; B"
                                                  << "A &amp; B";
        QTest::newRow("yes/no as sent") << 3 << 112 << "True"
                                        << "True";
        QTest::newRow("integer blanks") << 4 << 109 << " 12 345 "
                                        << "12345";
        QTest::newRow("decimal with point") << 5 << 109 << "1234.5"
                                            << "1234.50";
        QTest::newRow("decimal with comma is no number") << 5 << 109 << "1 234,5"
                                                         << "0.00";
        QTest::newRow("decimal empty") << 5 << 109 << ""
                                       << "0.00";
        QTest::newRow("decimal text") << 5 << 109 << "abc"
                                      << "0.00";
        QTest::newRow("decimal negative") << 5 << 109 << "-12"
                                          << "-12.00";
        QTest::newRow("decimal rounding") << 5 << 109 << "0.125"
                                          << "0.13";
        QTest::newRow("other kind") << 0 << 109 << " x "
                                    << " x ";
    }
    void normalise() {
        QFETCH(int, tInfo);
        QFETCH(int, tControl);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(NormaliseValue(tInfo, tControl, text, QDate(2026, 12, 22)), expected);
    }

    void mandatory_data() {
        QTest::addColumn<bool>("notNull");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("marked");
        QTest::newRow("empty") << true << "" << true;
        QTest::newRow("zero") << true << "0" << true;
        QTest::newRow("zero decimal") << true << "0.00" << true;
        QTest::newRow("one cent") << true << "0.01" << false;
        QTest::newRow("not mandatory") << false << "" << false;
    }
    void mandatory() {
        QFETCH(bool, notNull);
        QFETCH(QString, value);
        QFETCH(bool, marked);
        QCOMPARE(MandatoryCaptionMarked(notNull, value), marked);
    }

    void hints_data() {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("to customer") << "rechargement des informations du véhicule" << true
                                     << "rechargement des informations du client";
        QTest::newRow("back to vehicle") << "rechargement des informations du client" << false
                                         << "rechargement des informations du véhicule";
        QTest::newRow("no word") << "Enregistrer" << true << "Enregistrer";
        QTest::newRow("found case-sensitively") << "Véhicule suivant" << true << "Véhicule suivant";
        QTest::newRow("replaced ignoring case")
            << "véhicule ou Véhicule" << true << "client ou client";
    }
    void hints() {
        QFETCH(QString, hint);
        QFETCH(bool, customer);
        QFETCH(QString, expected);
        QCOMPARE(HintForRecord(hint, customer), expected);
    }
};

QTEST_APPLESS_MAIN(TestValueNormalisation)
#include "test_value_normalisation.moc"
