// Date checks and their messages, the days in stock, the manufacturing week, the key filters.

#include "edit/field_validation.h"

#include <QTest>

using namespace zelvan;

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
        QTest::newRow("registration after today")
            << "16/03/2005"
            << "" << none << today << true
            << "La valeur du champ \"Mise en circulation\" doit être inférieure au \"15/03/2005\"";
        QTest::newRow("availability before today")
            << "01/02/2005"
            << "" << today << none << true
            << "La valeur du champ \"Mise en circulation\" doit être supérieure au \"15/03/2005\"";
        QTest::newRow("between") << "31/12/2004"
                                 << "" << earliest << today << true
                                 << "La valeur du champ \"Mise en circulation\" doit être comprise "
                                    "entre le \"01/01/2005\" et le \"15/03/2005\"";
        QTest::newRow("earliest is inclusive") << "01/01/2005"
                                               << "" << earliest << today << false << "";
        QTest::newRow("today is inclusive") << "15/03/2005"
                                            << "" << earliest << today << false << "";
        QTest::newRow("no bounds") << "01/01/1950"
                                   << "" << none << none << false << "";
        QTest::newRow("unchanged is never refused")
            << "01/01/1990"
            << "01/01/1990" << earliest << today << false << "";
        QTest::newRow("empty means no date") << "__/__/____"
                                             << "01/02/2005" << earliest << today << false << "";
        // A date that cannot be read is refused with or without bounds, never stored as no date.
        const QString unreadable = "La valeur du champ \"Mise en circulation\" n'est pas une date "
                                   "valide (jour/mois/année)";
        QTest::newRow("partial date, lower bound") << "12//"
                                                   << "" << earliest << today << true << unreadable;
        QTest::newRow("partial date, upper bound only")
            << "12//"
            << "" << none << today << true << unreadable;
        QTest::newRow("out of range parts, no bounds")
            << "99/99/9999"
            << "13/07/2024" << none << none << true << unreadable;
        QTest::newRow("31 February, upper bound") << "31/02/2024"
                                                  << "" << none << today << true << unreadable;
        QTest::newRow("unreadable saved value kept as is")
            << "99/99/9999"
            << "99/99/9999" << none << none << false << "";
    }
    void dateCheck() {
        QFETCH(QString, text);
        QFETCH(QString, saved);
        QFETCH(QDate, lowest);
        QFETCH(QDate, highest);
        QFETCH(bool, refused);
        QFETCH(QString, message);
        const DateCheck c =
            CheckDate(text, saved, {lowest, highest}, "Mise en circulation:", "MEC");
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
        QTest::newRow("valid") << "01/01/2005"
                               << "15/03/2005" << QDate(2005, 1, 1) << QDate(2005, 3, 15);
        QTest::newRow("earliest after now") << "16/03/2005"
                                            << "15/03/2005" << QDate() << QDate();
        QTest::newRow("unparsable") << ""
                                    << "15/03/2005" << QDate() << QDate();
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
        QTest::newRow("ordered 10 days later") << "01/03/2005"
                                               << "11/03/2005" << 10;
        QTest::newRow("no order: to today") << "01/03/2005"
                                            << "__/__/____" << 14;
        QTest::newRow("entry in the future") << "20/03/2005"
                                             << "" << 0;
        QTest::newRow("entry unparsable") << ""
                                          << "" << 0;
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
        QTest::newRow("10/01/2005") << "10/01/2005"
                                    << "2005s02";
        QTest::newRow("1 January on a Saturday") << "01/01/2005"
                                                 << "2005s00";
        QTest::newRow("Sunday after") << "02/01/2005"
                                      << "2005s01";
        QTest::newRow("year starting on Sunday") << "01/01/2006"
                                                 << "2006s00";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("unparsable") << "abc"
                                    << "1900s00";
    }
    void weekLabel() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(WeekLabel(text), label);
    }

    // `decimal` is what the key puts into a decimal field, a null QChar when it is dropped.
    void keys_data() {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<QChar>("decimal");
        QTest::newRow("digit") << QChar('7') << "" << true << QChar('7');
        QTest::newRow("letter") << QChar('a') << "" << false << QChar();
        QTest::newRow("sign") << QChar('-') << "" << true << QChar('-');
        QTest::newRow("first point") << QChar('.') << "12" << false << QChar('.');
        QTest::newRow("second point") << QChar('.') << "1.2" << false << QChar();
        QTest::newRow("backspace") << QChar('\b') << "" << true << QChar('\b');
        QTest::newRow("paste shortcut") << QChar(22) << "" << false << QChar(22);
        QTest::newRow("comma is the decimal point") << QChar(',') << "9450" << false << QChar('.');
        QTest::newRow("comma after a point") << QChar(',') << "9450.5" << false << QChar();
        QTest::newRow("point after a comma") << QChar('.') << "9450,5" << false << QChar();
        QTest::newRow("second comma") << QChar(',') << "9450,5" << false << QChar();
    }
    void keys() {
        QFETCH(QChar, key);
        QFETCH(QString, text);
        QFETCH(bool, integer);
        QFETCH(QChar, decimal);
        QCOMPARE(AcceptIntegerKey(key), integer);
        QCOMPARE(DecimalKeyChar(key, text), decimal);
    }

    // What a date field may store: a readable date, or nothing when the user emptied it.
    void storableDateText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("storable");
        QTest::newRow("date") << "13/07/2024" << true;
        QTest::newRow("emptied, as the mask reads") << "//" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("out of range parts") << "99/99/9999" << false;
        QTest::newRow("31 February") << "31/02/2024" << false;
        QTest::newRow("half typed") << "12//" << false;
    }
    void storableDateText() {
        QFETCH(QString, text);
        QFETCH(bool, storable);
        QCOMPARE(DateTextStorable(text), storable);
    }
};

QTEST_GUILESS_MAIN(TestFieldValidation)
#include "test_field_validation.moc"
