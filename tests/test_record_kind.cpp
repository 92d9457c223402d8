// The record kind decision and what it decides on the tool bar.

#include "view/record_kind.h"

#include <QTest>

using namespace zelvan;

class TestRecordKind : public QObject {
    Q_OBJECT

private slots:
    void kind_data() {
        QTest::addColumn<int>("requested");
        QTest::addColumn<QString>("typeVO");
        QTest::addColumn<QString>("statutVD");
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("resultType");
        QTest::newRow("used from record") << 0 << "1"
                                          << ""
                                          << "101"
                                          << ""
                                          << "_TVO"
                                          << "tVO"
                                          << "1";
        QTest::newRow("new from record") << 0 << "2"
                                         << ""
                                         << "140"
                                         << ""
                                         << "_TVN"
                                         << "tVO"
                                         << "2";
        QTest::newRow("new with StatutVD is management") << 0 << "2"
                                                         << "DEMO"
                                                         << "140"
                                                         << ""
                                                         << "_TVD"
                                                         << "tVO"
                                                         << "2";
        QTest::newRow("type 3") << 0 << "3"
                                << ""
                                << "170"
                                << ""
                                << "_TVD"
                                << "tVO"
                                << "3";
        QTest::newRow("negated id, no type") << 0 << ""
                                             << ""
                                             << "-3"
                                             << ""
                                             << "_TVD"
                                             << "tVO"
                                             << "3";
        QTest::newRow("negated id -2") << 0 << ""
                                       << ""
                                       << "-2"
                                       << ""
                                       << "_TVN"
                                       << "tVO"
                                       << "2";
        QTest::newRow("page asks used") << 1 << "3"
                                        << ""
                                        << "170"
                                        << ""
                                        << "_TVO"
                                        << "tVO"
                                        << "3";
        QTest::newRow("page asks new, no type") << 2 << ""
                                                << ""
                                                << "-2"
                                                << ""
                                                << "_TVN"
                                                << "tVO"
                                                << "2";
        QTest::newRow("page asks management") << 3 << "1"
                                              << ""
                                              << "101"
                                              << ""
                                              << "_TVD"
                                              << "tVO"
                                              << "1";
        QTest::newRow("customer wins") << 2 << "2"
                                       << ""
                                       << "12"
                                       << "5"
                                       << "_TCL"
                                       << "TVC"
                                       << "2";
        QTest::newRow("unknown kind number") << 7 << "9"
                                             << ""
                                             << "1"
                                             << ""
                                             << "_TVO"
                                             << "tVO"
                                             << "9";
    }
    void kind() {
        QFETCH(int, requested);
        QFETCH(QString, typeVO);
        QFETCH(QString, statutVD);
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(QString, kind);
        QFETCH(QString, element);
        QFETCH(QString, resultType);
        const RecordKindResult r = DecideRecordKind({requested, typeVO, statutVD, idTVO, idClient});
        QCOMPARE(r.recordKind, kind);
        QCOMPARE(r.recordElement, element);
        QCOMPARE(r.typeVO, resultType);
    }

    void buttons_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("idVO");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("print");
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("searchImmat");
        QTest::addColumn<bool>("newVisible");
        QTest::newRow("VO") << "_TVO"
                            << "101"
                            << "VO" << true << true << true << true;
        QTest::newRow("VO not stored") << "_TVO"
                                       << ""
                                       << "VO" << false << true << true << true;
        QTest::newRow("VN") << "_TVN"
                            << "140"
                            << "VN" << false << true << false << true;
        QTest::newRow("VD") << "_TVD"
                            << "170"
                            << "VD" << true << true << true << false;
        QTest::newRow("CL") << "_TCL"
                            << ""
                            << "CL" << true << false << false << true;
    }
    void buttons() {
        QFETCH(QString, kind);
        QFETCH(QString, idVO);
        QFETCH(QString, caption);
        QFETCH(bool, print);
        QFETCH(bool, search);
        QFETCH(bool, searchImmat);
        QFETCH(bool, newVisible);
        QCOMPARE(KindCaption(kind), caption);
        QCOMPARE(PrintEnabled(kind, idVO), print);
        QCOMPARE(SearchEnabled(kind), search);
        QCOMPARE(SearchImmatEnabled(kind), searchImmat);
        QCOMPARE(NewButtonVisible(kind), newVisible);
    }

    void headerColours() {
        QCOMPARE(HeaderColourNumber("_TVD"), std::optional<int>(0x7659CC));
        QCOMPARE(HeaderColourNumber("_TVN"), std::optional<int>(0xF04040));
        QCOMPARE(HeaderColourNumber("_TVO"), std::nullopt);
        QCOMPARE(HeaderColourNumber("_TCL"), std::nullopt);
        QVERIFY(SweepButtonVisible(true, "_TVN"));
        QVERIFY(!SweepButtonVisible(true, "_TVO"));
        QVERIFY(!SweepButtonVisible(false, "_TVN"));
    }
};

QTEST_APPLESS_MAIN(TestRecordKind)
#include "test_record_kind.moc"
