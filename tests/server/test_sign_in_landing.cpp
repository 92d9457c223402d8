// The record the sign-in's page names, on SQLite and PostgreSQL: the account's last opened
// record (vehicle of each kind, or customer) while it is still its dealership's, else the
// first vehicle of its site, else none; never another dealership's.

#include "support/both_backends.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

class TestSignInLanding : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    QString sql(const QString& statement) const { return server_->sql(statement); }

    // The page's params after the vendeur's sign-in: idTVO, idClient, vFromHtml.
    QStringList landing() const {
        const auto page = server_->signIn("vendeur", ServerFixture::password(1));
        if (!page || page->status != 200)
            return {"sign-in failed"};
        QMap<QString, QString> params;
        const QRegularExpression re("<param name=\"([^\"]+)\" value=\"([^\"]*)\">");
        for (auto it = re.globalMatch(QString::fromStdString(page->body)); it.hasNext();) {
            const auto m = it.next();
            params[m.captured(1)] = m.captured(2);
        }
        return {params["idTVO"], params["idClient"], params["vFromHtml"]};
    }

    void forget() {
        QCOMPARE(sql("UPDATE tUsers SET LastKind = NULL, LastRecord = NULL"), QString());
    }

    QString firstOfSite() const {
        return sql("SELECT min(idTVO) FROM tVehicles WHERE Concession = 'ZELVAN' AND Site ="
                   " (SELECT Site FROM tUsers WHERE idUser = 1)");
    }

public:
    explicit TestSignInLanding(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() { ZELVAN_START_SERVER(server_, backend_, QStringList()); }
    void cleanupTestCase() { server_.reset(); }

    void firstVehicleOfTheSite() {
        forget();
        const QString first = firstOfSite();
        QVERIFY(!first.isEmpty() && first != "NULL");
        const QString kind = sql("SELECT CASE WHEN TypeVO = 3 OR (TypeVO = 2 AND StatutVD IS NOT"
                                 " NULL AND StatutVD <> '') THEN 3 ELSE TypeVO END FROM tVehicles"
                                 " WHERE idTVO = " +
                                 first);
        QCOMPARE(landing(), (QStringList{first, "", kind + ";10"}));
    }

    // The record a reply answered is the next sign-in's, with its kind; a reply that found
    // nothing (another dealership's vehicle) changes nothing.
    void lastOpenedRecord_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("kind");
        QTest::newRow("used vehicle") << "TVO"
                                      << "1;10";
        QTest::newRow("new vehicle") << "TVN"
                                     << "2;10";
        QTest::newRow("management vehicle") << "TVD"
                                            << "3;10";
        QTest::newRow("customer") << "TCL"
                                  << "0;10";
    }
    void lastOpenedRecord() {
        QFETCH(QString, view);
        QFETCH(QString, kind);
        forget();
        // The last of its kind, so that it is not the first of the site by chance.
        const QString id = sql("SELECT max(idtVO) FROM " + view + " WHERE Concession = 'ZELVAN'");
        QVERIFY2(!id.isEmpty() && id != "NULL", qPrintable(view));
        const bool customer = view == "TCL";
        const std::string reply =
            server_->get(customer ? "/AxInfoCL?idClient=" + id.toStdString() + "&UserID=1"
                                  : "/AxInfoVO?idTVO=" + id.toStdString() + "&UserID=1");
        QVERIFY2(reply.find("<LogItems></LogItems>") != std::string::npos, reply.c_str());
        const QString elsewhere =
            sql("SELECT min(idTVO) FROM tVehicles WHERE Concession = 'ALPES'");
        QVERIFY(server_->get("/AxInfoVO?idTVO=" + elsewhere.toStdString() + "&UserID=1")
                    .find("Véhicule introuvable") != std::string::npos);
        QCOMPARE(sql("SELECT LastKind, LastRecord FROM tUsers WHERE idUser = 1"),
                 QString(customer ? "CL|" : "VO|") + id);
        QCOMPARE(landing(), customer ? (QStringList{"", id, kind}) : (QStringList{id, "", kind}));
    }

    // A last record now of another dealership (or gone) is never opened: the first of the
    // site instead.
    void neverAnotherDealershipsRecord() {
        forget();
        const QString id = sql("SELECT max(idTVO) FROM tVehicles WHERE Concession = 'ZELVAN'");
        QVERIFY(server_->get("/AxInfoVO?idTVO=" + id.toStdString() + "&UserID=1")
                    .find("<LogItems></LogItems>") != std::string::npos);
        QCOMPARE(sql("UPDATE tVehicles SET Concession = 'ALPES' WHERE idTVO = " + id), QString());
        const QStringList page = landing();
        QCOMPARE(sql("UPDATE tVehicles SET Concession = 'ZELVAN' WHERE idTVO = " + id), QString());
        QVERIFY(page.first() != id);
        QCOMPARE(page.first(), firstOfSite());
        // A customer gone.
        QCOMPARE(sql("UPDATE tUsers SET LastKind = 'CL', LastRecord = 999999 WHERE idUser = 1"),
                 QString());
        QCOMPARE(landing().first(), firstOfSite());
    }

    // A site without a vehicle: no record, the control's empty form.
    void noVehicleNoRecord() {
        forget();
        const QString site = sql("SELECT Site FROM tUsers WHERE idUser = 1");
        QCOMPARE(sql("INSERT INTO tSites (Site, Concession) VALUES ('VIDE', 'ZELVAN')"), QString());
        QCOMPARE(sql("UPDATE tUsers SET Site = 'VIDE' WHERE idUser = 1"), QString());
        const QStringList page = landing();
        QCOMPARE(sql("UPDATE tUsers SET Site = '" + site + "' WHERE idUser = 1"), QString());
        QCOMPARE(page, (QStringList{"", "", "1;10"}));
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestSignInLanding)
#include "test_sign_in_landing.moc"
