// How the photo lists compare the texts of a column, by its kind.

#include "photos/list_order.h"

#include <QTest>

using namespace zelvan;

class TestListOrder : public QObject {
    Q_OBJECT

private slots:
    void compare_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("text, case counts") << 0 << "Z.jpg"
                                           << "a.jpg" << -1;
        QTest::newRow("text equal") << 0 << "a"
                                    << "a" << 0;
        QTest::newRow("integers by value") << 1 << "9"
                                           << "10" << -1;
        QTest::newRow("integer that is text") << 1 << "9"
                                              << "x" << -1;
        QTest::newRow("decimals with a comma") << 2 << "2,5"
                                               << "10.25" << -1;
        QTest::newRow("dates by calendar") << 3 << "31/12/2025"
                                           << "01/01/2026" << -1;
        QTest::newRow("two-digit years: 49 is 2049, 50 is 1950") << 3 << "01/01/49"
                                                                 << "31/12/50" << 1;
        QTest::newRow("times") << 4 << "9:05"
                               << "10:00:00" << -1;
        QTest::newRow("date and time, newer later") << 5 << "03/12/26 09:00:00"
                                                    << "03/12/26 10:00:00" << -1;
        QTest::newRow("date and time across years") << 5 << "31/12/25 23:59:59"
                                                    << "01/01/26 00:00:00" << -1;
        QTest::newRow("date and time that is text") << 5 << "hier"
                                                    << "03/12/26 09:00:00" << 1;
    }
    void compare() {
        QFETCH(int, kind);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int got = CompareListValues(static_cast<ListColumnKind>(kind), a, b);
        QCOMPARE((got > 0) - (got < 0), sign);
        const int back = CompareListValues(static_cast<ListColumnKind>(kind), b, a);
        QCOMPARE((back > 0) - (back < 0), -sign);
    }
};

QTEST_APPLESS_MAIN(TestListOrder)
#include "test_list_order.moc"
