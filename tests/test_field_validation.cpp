// Date checks and their messages, the days in stock, the manufacturing week, the key filters.

#include "edit/field_validation.h"

#include <QTest>

class TestFieldValidation : public QObject {
    Q_OBJECT

private slots:
    void dateCheck_data() {
        const QDate none;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QDate>("lowest");
        QTest::addColumn<QDate>("highest");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        const QDate today(2005, 3, 15), earliest(2005, 1, 1);
        QTest::newRow("registration after today") << "16/03/2005" << "" << none << today << true
            << "La valeur du champ \"Mise en circulation\" doit être inférieure au \"15/03/2005\"";
        QTest::newRow("availability before today") << "01/02/2005" << "" << today << none << true
            << "La valeur du champ \"Mise en circulation\" doit être supérieure au \"15/03/2005\"";
        QTest::newRow("between") << "31/12/2004" << "" << earliest << today << true
            << "La valeur du champ \"Mise en circulation\" doit être comprise entre le \"01/01/2005\" et le \"15/03/2005\"";
        QTest::newRow("earliest is inclusive") << "01/01/2005" << "" << earliest << today << false << "";
        QTest::newRow("today is inclusive") << "15/03/2005" << "" << earliest << today << false << "";
        QTest::newRow("no bounds") << "01/01/1950" << "" << none << none << false << "";
        QTest::newRow("unchanged is never refused") << "01/01/1990" << "01/01/1990" << earliest << today << false << "";
        QTest::newRow("empty means no date") << "__/__/____" << "01/02/2005" << earliest << today << false << "";
        QTest::newRow("partial date, lower bound: refused silently") << "12//" << "" << earliest << today << true << "";
        QTest::newRow("partial date, upper bound only") << "12//" << "" << none << today << false << "";
    }
    void dateCheck() {
        QFETCH(QString, text);
        QFETCH(QString, saved);
        QFETCH(QDate, lowest);
        QFETCH(QDate, highest);
        QFETCH(bool, refused);
        QFETCH(QString, message);
        const DateCheck c = CheckDate(text, saved, {lowest, highest}, "Mise en circulation:", "MEC");
        QCOMPARE(c.refused, refused);
        QCOMPARE(c.message, message);
    }

    void captionFallsBackToColumn() {
        const DateCheck c = CheckDate("16/03/2005", "", {QDate(), QDate(2005, 3, 15)}, ":", "MEC");
        QVERIFY(c.message.startsWith("La valeur du champ \"MEC\" "));
    }

    void window_data() {
        QTest::addColumn<QString>("earliest");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QDate>("lowest");
        QTest::addColumn<QDate>("highest");
        QTest::newRow("valid") << "01/01/2005" << "15/03/2005" << QDate(2005, 1, 1) << QDate(2005, 3, 15);
        QTest::newRow("earliest after now") << "16/03/2005" << "15/03/2005" << QDate() << QDate();
        QTest::newRow("unparsable") << "" << "15/03/2005" << QDate() << QDate();
    }
    void window() {
        QFETCH(QString, earliest);
        QFETCH(QString, now);
        QFETCH(QDate, lowest);
        QFETCH(QDate, highest);
        const DateBounds b = OptDateWindow(earliest, now);
        QCOMPARE(b.lowest, lowest);
        QCOMPARE(b.highest, highest);
    }

    void daysInStock_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("days");
        QTest::newRow("ordered 10 days later") << "01/03/2005" << "11/03/2005" << 10;
        QTest::newRow("no order: to today") << "01/03/2005" << "__/__/____" << 14;
        QTest::newRow("entry in the future") << "20/03/2005" << "" << 0;
        QTest::newRow("entry unparsable") << "" << "" << 0;
    }
    void daysInStock() {
        QFETCH(QString, entry);
        QFETCH(QString, order);
        QFETCH(int, days);
        QCOMPARE(DaysInStock(entry, order, QDate(2005, 3, 15)), days);
    }

    void weekLabel_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("10/01/2005") << "10/01/2005" << "2005s02";
        QTest::newRow("1 January on a Saturday") << "01/01/2005" << "2005s00";
        QTest::newRow("Sunday after") << "02/01/2005" << "2005s01";
        QTest::newRow("year starting on Sunday") << "01/01/2006" << "2006s00";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("unparsable") << "abc" << "1900s00";
    }
    void weekLabel() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(WeekLabel(text), label);
    }

    void keys_data() {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<bool>("decimal");
        QTest::newRow("digit") << QChar('7') << "" << true << true;
        QTest::newRow("letter") << QChar('a') << "" << false << false;
        QTest::newRow("sign") << QChar('-') << "" << true << true;
        QTest::newRow("first point") << QChar('.') << "12" << false << true;
        QTest::newRow("second point") << QChar('.') << "1.2" << false << false;
        QTest::newRow("backspace") << QChar('\b') << "" << true << true;
        QTest::newRow("paste shortcut") << QChar(22) << "" << false << true;
        QTest::newRow("comma") << QChar(',') << "" << false << false;
    }
    void keys() {
        QFETCH(QChar, key);
        QFETCH(QString, text);
        QFETCH(bool, integer);
        QFETCH(bool, decimal);
        QCOMPARE(AcceptIntegerKey(key), integer);
        QCOMPARE(AcceptDecimalKey(key, text), decimal);
    }
};

QTEST_GUILESS_MAIN(TestFieldValidation)
#include "test_field_validation.moc"
