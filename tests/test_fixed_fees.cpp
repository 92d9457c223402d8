// The file fee line of a used vehicle sold to a private customer.

#include "costs/fixed_fees.h"

#include <QTest>

using namespace zelvan;

class TestFixedFees : public QObject {
    Q_OBJECT

private slots:
    void statement_data() {
        QTest::addColumn<QString>("costs");
        QTest::addColumn<QString>("idVO");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("sql");
        const QString none;
        const QString internal = "<Frevo><TypeFrevo>interne</TypeFrevo></Frevo>";
        const QString fixed = "<Frevo><TypeFrevo>Fixe</TypeFrevo></Frevo>";
        const QString fee =
            "Insert into [tVO - Frevo] (DateFrevo, TypeFrevo, MontantHT, idVO, idFrevo ) "
            "Values (#03/15/2025#,'fixe', 150.00, 101, :NewID) ";
        QTest::newRow("private customer") << internal << "101"
                                          << "lyon"
                                          << "particuliers" << fee;
        QTest::newRow("fee already there") << fixed << "101"
                                           << "LYON"
                                           << "PARTICULIERS" << none;
        QTest::newRow("other destination") << internal << "101"
                                           << "LYON"
                                           << "EXPORT" << none;
        QTest::newRow("site without fee") << internal << "101"
                                          << "BRON"
                                          << "PARTICULIERS" << none;
        QTest::newRow("site fee zero") << internal << "101"
                                       << "VIENNE"
                                       << "PARTICULIERS" << none;
        QTest::newRow("vehicle not stored") << internal << ""
                                            << "LYON"
                                            << "PARTICULIERS" << none;
    }
    void statement() {
        QFETCH(QString, costs);
        QFETCH(QString, idVO);
        QFETCH(QString, site);
        QFETCH(QString, destination);
        QFETCH(QString, sql);
        FixedFeesInput in;
        in.recordDoc = "<AxInfoVO><tVO><idVO>" + idVO + "</idVO></tVO><FrevoS>" + costs +
                       "</FrevoS></AxInfoVO>";
        in.equipDoc =
            "<AxInfoEquip><InfoSiteS>"
            "<InfoSite><Site>LYON</Site><MontantFraisDossier>150</MontantFraisDossier></InfoSite>"
            "<InfoSite><Site>VIENNE</Site><MontantFraisDossier>0</MontantFraisDossier></InfoSite>"
            "</InfoSiteS></AxInfoEquip>";
        in.idVO = idVO;
        in.site = site;
        in.destination = destination;
        in.today = QDate(2025, 3, 15);
        QCOMPARE(FixedFeesStatement(in), sql);
    }
};

QTEST_APPLESS_MAIN(TestFixedFees)
#include "test_fixed_fees.moc"
