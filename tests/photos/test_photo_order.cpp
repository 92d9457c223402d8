// Photos moved within the vehicle's list, and the order request: exact texts, and nothing built
// from what is not an idVO or a photo name.

#include "photos/photo_order.h"

#include <QTest>

using namespace zelvan;

class TestPhotoOrder : public QObject {
    Q_OBJECT

private slots:
    void movedNames_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("order"); // of "abcde"
        QTest::newRow("up one") << QList<int>{2} << 1 << "acbde";
        QTest::newRow("down one") << QList<int>{2} << 4 << "abdce";
        QTest::newRow("to the top") << QList<int>{3} << 0 << "dabce";
        QTest::newRow("to the end") << QList<int>{1} << 5 << "acdeb";
        QTest::newRow("onto itself") << QList<int>{2} << 2 << "abcde";
        QTest::newRow("just after itself") << QList<int>{2} << 3 << "abcde";
        QTest::newRow("two rows keep their order") << QList<int>{3, 0} << 2 << "badce";
        QTest::newRow("two rows around the target") << QList<int>{1, 3} << 3 << "acbde";
        QTest::newRow("a row twice") << QList<int>{4, 4} << 0 << "eabcd";
        QTest::newRow("a row out of range") << QList<int>{7, -1} << 0 << "abcde";
    }
    void movedNames() {
        QFETCH(QList<int>, rows);
        QFETCH(int, target);
        QFETCH(QString, order);
        const QStringList names{"a", "b", "c", "d", "e"};
        QCOMPARE(MovedNames(names, rows, target).join(QString()), order);
    }

    void orderQuery_data() {
        QTest::addColumn<QString>("idVO");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("query");
        QTest::newRow("two photos") << "101" << QStringList{"V0000101-02", "V0000101-01"}
                                    << "idVO=101&Images=V0000101-02,V0000101-01";
        QTest::newRow("none") << "101" << QStringList{} << "idVO=101&Images=";
        QTest::newRow("idVO not stored") << "-1" << QStringList{"V0000101-01"} << "";
        QTest::newRow("idVO with SQL") << "1 OR 1=1" << QStringList{"V0000101-01"} << "";
        QTest::newRow("a name with a comma")
            << "101" << QStringList{"V0000101-01,V0000102-01"} << "";
        QTest::newRow("a name with an ampersand")
            << "101" << QStringList{"V0000101-01&idVO=102"} << "";
        QTest::newRow("an empty name") << "101" << QStringList{"V0000101-01", ""} << "";
    }
    void orderQuery() {
        QFETCH(QString, idVO);
        QFETCH(QStringList, names);
        QFETCH(QString, query);
        QCOMPARE(ImageOrderQuery(idVO, names), query);
        if (!query.isEmpty())
            QCOMPARE(ImageOrderNames(query), names);
    }
};

QTEST_GUILESS_MAIN(TestPhotoOrder)
#include "test_photo_order.moc"
