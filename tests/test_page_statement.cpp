// Page statements from saved and current values: updates, inserts and the fields left out.

#include "edit/page_statement.h"

#include <QTest>

using namespace zelvan;

namespace {
TsDesc key(const QString& name, int tInfo, const QString& saved) {
    TsDesc d;
    d.vInfo = name;
    d.tInfo = tInfo;
    d.SavedValue = d.CurrentValue = saved;
    return d;
}

TsDesc data(const QString& name, int tInfo, const QString& saved, const QString& current) {
    TsDesc d = key(name, tInfo, saved);
    d.CurrentValue = current;
    d.ValueBound = true;
    return d;
}

using Descs = std::vector<TsDesc>;
} // namespace

Q_DECLARE_METATYPE(Descs)

class TestPageStatement : public QObject {
    Q_OBJECT

private slots:
    void update_data() {
        QTest::addColumn<Descs>("descs");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sql");
        QTest::newRow("worked update")
            << Descs{key("idVO", 4, "1234"), data("Commentaires", 2, "", "A VOIR"),
                     data("DateAnnulation", 1, "", "15/03/2004"), data("NVO", 4, "7", "7")}
            << "tVehicles"
            << "Update tVehicles set Commentaires='A VOIR',DateAnnulation=#03/15/2004# where "
               "(idVO=1234)";
        QTest::newRow("two keys, one empty")
            << Descs{key("idVO", 4, "12"), key("idFrevo", 4, ""),
                     data("MontantHT", 5, "1.00", "2.50")}
            << "tVO - Frevo"
            << "Update [tVO - Frevo] set MontantHT=2.50 where (idVO=12) and (isNull(idFrevo))";
        QTest::newRow("FDM anywhere is never written")
            << Descs{key("idVO", 4, "1"), data("FrevoPrevfdm", 5, "1.00", "2.00")} << "tVehicles"
            << "";
        QTest::newRow("FrevoFixe emptied from 0.00 is not written")
            << Descs{key("idVO", 4, "1"), data("FrevoFixe", 5, "0.00", "")} << "tVehicles"
            << "";
        QTest::newRow("FrevoFixe set to 0 is written")
            << Descs{key("idVO", 4, "1"), data("FrevoFixe", 5, "0.00", "0")} << "tVehicles"
            << "Update tVehicles set FrevoFixe=0 where (idVO=1)";
        QTest::newRow("case-only change")
            << Descs{key("idVO", 4, "1"), data("Vendeur", 2, "abc", "ABC")} << "tVehicles"
            << "Update tVehicles set Vendeur='ABC' where (idVO=1)";
        QTest::newRow("emptied date is NULL")
            << Descs{key("idVO", 4, "1"), data("MEC", 1, "01/02/2003", "")} << "tVehicles"
            << "Update tVehicles set MEC=NULL where (idVO=1)";
        QTest::newRow("unchanged page")
            << Descs{key("idVO", 4, "1"), data("NVO", 4, "5", "5")} << "tVehicles"
            << "";
        QTest::newRow("key after a data field plays no part")
            << Descs{key("idVO", 4, "1"), data("NVO", 4, "5", "6"), key("Late", 4, "9")}
            << "tVehicles"
            << "Update tVehicles set NVO=6 where (idVO=1)";
    }
    void update() {
        QFETCH(Descs, descs);
        QFETCH(QString, table);
        QFETCH(QString, sql);
        PageStatementContext ctx;
        ctx.table = table;
        QCOMPARE(BuildPageStatement(descs, ctx).sql, sql);
    }

    void updateWithoutKeyIsRefused() {
        PageStatementContext ctx;
        ctx.table = "tVehicles";
        const PageStatement s = BuildPageStatement({data("NVO", 4, "1", "2")}, ctx);
        QCOMPARE(s.sql, QString());
        QVERIFY(s.missingKey);
    }

    void insert_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typeVO");
        QTest::addColumn<int>("requested");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("usedType");
        QTest::newRow("used vehicle, TypeVO 1 by default")
            << "VO"
            << "" << 0
            << "Insert into tVehicles (NVO,Commentaires, idTVO, TypeVO, idVO, idOwner, Concession) "
               "Values (31999,'O''Neil', :NewID, 1, :NewIDbis,7, 'ZELVAN')"
            << "1";
        QTest::newRow("requested kind")
            << "VN"
            << "" << 2
            << "Insert into tVehicles (NVO,Commentaires, idTVO, TypeVO, idVO, idOwner, Concession) "
               "Values (31999,'O''Neil', :NewID, 2, :NewIDbis,7, 'ZELVAN')"
            << "2";
        QTest::newRow("record's own type")
            << "VD"
            << "3" << 1
            << "Insert into tVehicles (NVO,Commentaires, idTVO, TypeVO, idVO, idOwner, Concession) "
               "Values (31999,'O''Neil', :NewID, 3, :NewIDbis,7, 'ZELVAN')"
            << "3";
        QTest::newRow("customer")
            << "CL"
            << "" << 0
            << "Insert into tVehicles (NVO,Commentaires, idOwner, Concession) "
               "Values (31999,'O''Neil',7, 'ZELVAN')"
            << "1";
    }
    void insert() {
        QFETCH(QString, caption);
        QFETCH(QString, typeVO);
        QFETCH(int, requested);
        QFETCH(QString, sql);
        QFETCH(QString, usedType);
        PageStatementContext ctx{"tVehicles", true, typeVO, requested, caption, "7", "ZELVAN"};
        // A new record has every saved value empty; fields left empty stay out.
        const PageStatement s =
            BuildPageStatement({key("idVO", 4, ""), data("NVO", 4, "", "31999"),
                                data("Commentaires", 2, "", "O'Neil"), data("MEC", 1, "", "")},
                               ctx);
        QCOMPARE(s.sql, sql);
        QCOMPARE(s.typeVO, usedType);
    }

    void insertWithNothingFilledIsEmpty() {
        PageStatementContext ctx{"tClients", true, "", 0, "CL", "7", "ZELVAN"};
        QCOMPARE(BuildPageStatement({data("CliNom", 2, "", "")}, ctx).sql, QString());
    }
};

QTEST_APPLESS_MAIN(TestPageStatement)
#include "test_page_statement.moc"
