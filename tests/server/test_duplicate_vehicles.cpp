// A vehicle saved or imported with the VIN or registration of another vehicle in stock, in any
// dealership of the group, on a running server and both backends: the write stands and its
// answer names the other vehicle by stock number, dealership and site only, or, when the
// dealership refuses duplicates, it is refused and nothing changes.

#include "support/both_backends.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

const QString kUpd = "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=";
const QString kIns = "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=";

QString child(const std::string& reply, const QString& name) {
    const QString s = QString::fromStdString(reply);
    const int a = s.indexOf("<" + name + ">");
    const int b = s.indexOf("</" + name + ">", a);
    return a < 0 || b < 0 ? QString() : s.mid(a + name.size() + 2, b - a - name.size() - 2);
}

// The fixture's vehicles: ALPES' in stock (9001), sold (9002), delivered (9003), cancelled
// (9004), one with an empty VIN and registration (9005); ZELVAN's in stock (9010), and the one
// the cases save (9020).
const char* const kFixture =
    "INSERT INTO tVehicles (idVO, idTVO, TypeVO, Concession, Site, NVO, NumeroSerie,"
    " Immatriculation, PrixAchat, Acheteur, DateLivraison, DateAnnulation) VALUES"
    " (9001, 9001, 1, 'ALPES', 'ANNECY', 5501, 'VF1DUP00000000001', 'FX-501-AL', 11111, NULL,"
    " NULL, NULL),"
    " (9002, 9002, 1, 'ALPES', 'ANNECY', 5502, 'VF1SOLD0000000002', 'FX-502-AL', NULL, 'DURAND',"
    " NULL, NULL),"
    " (9003, 9003, 1, 'ALPES', 'ANNECY', 5503, 'VF1LIVR0000000003', 'FX-503-AL', NULL, NULL,"
    " '2024-12-01', NULL),"
    " (9004, 9004, 2, 'ALPES', 'ANNECY', 5504, 'VF1ANNU0000000004', 'FX-504-AL', NULL, NULL,"
    " NULL, '2024-12-02'),"
    " (9005, 9005, 1, 'ALPES', 'ANNECY', 5505, '', ' - ', NULL, NULL, NULL, NULL),"
    " (9010, 9010, 1, 'ZELVAN', 'LYON', 5510, 'VF1OWN00000000010', 'FX-510-ZV', NULL, NULL,"
    " NULL, NULL),"
    " (9020, 9020, 1, 'ZELVAN', 'LYON', 5520, 'VF1SELF0000000020', 'FX-520-ZV', NULL, NULL,"
    " NULL, NULL)";

} // namespace

class TestDuplicateVehicles : public QObject {
    Q_OBJECT
    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    std::string write(const QString& target) const { return server_->get(target.toStdString(), 1); }
    void setPolicy(const QString& value) const {
        QCOMPARE(server_->sql("UPDATE tConcessions SET Doublons = " + value +
                              " WHERE Concession = 'ZELVAN'"),
                 QString());
    }
    QString saved() const {
        return server_->sql(
            "SELECT NumeroSerie || '|' || Immatriculation FROM tVehicles WHERE idVO = 9020");
    }
    void restore() const {
        QCOMPARE(server_->sql("UPDATE tVehicles SET NumeroSerie = 'VF1SELF0000000020',"
                              " Immatriculation = 'FX-520-ZV' WHERE idVO = 9020"),
                 QString());
    }

public:
    explicit TestDuplicateVehicles(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        ZELVAN_START_SERVER(server_, backend_, QStringList());
        QCOMPARE(server_->sql(kFixture), QString());
    }
    void cleanupTestCase() { server_.reset(); }
    void cleanup() {
        restore();
        setPolicy("NULL");
    }

    // An update of the VIN or registration of vehicle 9020, and the warning its answer carries
    // (empty: none); nothing of the other vehicle but the three facts is told.
    void warned_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("warning");
        const QString alpes = "est déjà celui du véhicule en stock n° 5501 de la concession "
                              "ALPES (site ANNECY)";
        const QString alpesPlate = "est déjà celle du véhicule en stock n° 5501 de la concession "
                                   "ALPES (site ANNECY)";
        QTest::newRow("VIN of another dealership's vehicle")
            << "NumeroSerie"
            << "VF1DUP00000000001"
            << "Véhicule en double : le VIN « VF1DUP00000000001 » " + alpes + ".";
        QTest::newRow("VIN in lower case, blanks, dashes and dots")
            << "NumeroSerie"
            << "vf1-dup 0000.0000001"
            << "le VIN « vf1-dup 0000.0000001 » " + alpes;
        QTest::newRow("plate without dashes, lower case")
            << "Immatriculation"
            << "fx501al"
            << "l'immatriculation « fx501al » " + alpesPlate;
        QTest::newRow("plate with blanks") << "Immatriculation"
                                           << "FX 501 AL" << alpesPlate;
        QTest::newRow("own dealership's vehicle")
            << "Immatriculation"
            << "FX-510-ZV"
            << "est déjà celle du véhicule en stock n° 5510 de la concession ZELVAN (site LYON)";
        QTest::newRow("itself") << "NumeroSerie"
                                << "VF1SELF0000000020"
                                << "";
        QTest::newRow("sold vehicle") << "NumeroSerie"
                                      << "VF1SOLD0000000002"
                                      << "";
        QTest::newRow("delivered vehicle") << "Immatriculation"
                                           << "FX-503-AL"
                                           << "";
        QTest::newRow("cancelled vehicle") << "NumeroSerie"
                                           << "VF1ANNU0000000004"
                                           << "";
        QTest::newRow("empty VIN") << "NumeroSerie"
                                   << ""
                                   << "";
        QTest::newRow("blanks and a dash") << "Immatriculation"
                                           << " - "
                                           << "";
        QTest::newRow("a plate given as VIN") << "NumeroSerie"
                                              << "FX-501-AL"
                                              << "";
    }
    void warned() {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, warning);
        const std::string reply =
            write(kUpd + "Update tVehicles set " + column + "='" + value + "' where (idVO=9020)");
        QCOMPARE(child(reply, "LogItems"), QString());
        QCOMPARE(saved().contains(value), true);
        const QString said = child(reply, "Warning");
        if (warning.isEmpty())
            QVERIFY2(!QString::fromStdString(reply).contains("Warning"), reply.c_str());
        else
            QVERIFY2(said.contains(warning), reply.c_str());
        // Neither the other vehicle's other key nor anything else of its row.
        for (const char* hidden : {"11111", "VF1DUP00000000001", "FX-501-AL", "idVO"})
            QVERIFY2(!said.contains(hidden) || value.contains(hidden), reply.c_str());
    }

    // Both keys in one write: both named.
    void bothKeys() {
        const std::string reply =
            write(kUpd + "Update tVehicles set NumeroSerie='VF1DUP00000000001',"
                         "Immatriculation='FX-510-ZV' where (idVO=9020)");
        const QString said = child(reply, "Warning");
        QVERIFY2(said.contains("le VIN « VF1DUP00000000001 » est déjà celui du véhicule en stock "
                               "n° 5501") &&
                     said.contains("l'immatriculation « FX-510-ZV » est déjà celle du véhicule en "
                                   "stock n° 5510"),
                 reply.c_str());
    }

    // A dealership that refuses duplicates: the write is refused with the reason, nothing is
    // written nor audited; a write without a duplicate still goes through.
    void refused_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("check"); // rows that must stay as they were
        QTest::newRow("update") << kUpd + "Update tVehicles set Immatriculation='fx 501-al' where "
                                          "(idVO=9020)"
                                << "SELECT Immatriculation FROM tVehicles WHERE idVO = 9020";
        QTest::newRow("insert")
            << kIns + "Insert into tVehicles (NVO,Site,InfoMarque,NumeroSerie, idTVO, TypeVO, "
                      "idVO, idOwner, Concession) Values (5530,'LYON','RENAULT',"
                      "'VF1DUP00000000001', :NewID, 1, :NewIDbis,1, 'ZELVAN')"
            << "SELECT count(*) FROM tVehicles WHERE NVO = 5530";
    }
    void refused() {
        QFETCH(QString, target);
        QFETCH(QString, check);
        setPolicy("'refuser'");
        const QString before = server_->sql(check);
        const QString audits = server_->sql("SELECT count(*) FROM tAudit");
        const std::string reply = write(target);
        QVERIFY2(
            child(reply, "LogItem").startsWith("Enregistrement refusé, véhicule en double : l") &&
                child(reply, "LogItem")
                    .contains("véhicule en stock n° 5501 de la concession ALPES (site "
                              "ANNECY). La concession refuse les véhicules en double."),
            reply.c_str());
        QVERIFY2(!QString::fromStdString(reply).contains("<Warnings>"), reply.c_str());
        QCOMPARE(server_->sql(check), before);
        QCOMPARE(server_->sql("SELECT count(*) FROM tAudit"), audits);

        const std::string fine =
            write(kUpd + "Update tVehicles set Immatriculation='FX-599-ZV' where (idVO=9020)");
        QCOMPARE(child(fine, "LogItems"), QString());
        QCOMPARE(saved(), QString("VF1SELF0000000020|FX-599-ZV"));
    }

    // With the default, an insert stands: its answer gives the new identifier and the warning,
    // and the new vehicle is not its own duplicate.
    void insertWarned() {
        const std::string reply =
            write(kIns + "Insert into tVehicles (NVO,Site,InfoMarque,Immatriculation, idTVO, "
                         "TypeVO, idVO, idOwner, Concession) Values (5540,'LYON','RENAULT',"
                         "'FX510ZV', :NewID, 1, :NewIDbis,1, 'ZELVAN')");
        QCOMPARE(child(reply, "LogItems"), QString());
        const QString id = child(reply, "NewID");
        QVERIFY2(!id.isEmpty(), reply.c_str());
        QCOMPARE(server_->sql("SELECT NVO FROM tVehicles WHERE idVO = " + id), QString("5540"));
        QCOMPARE(child(reply, "Warning"),
                 QString("Véhicule en double : l'immatriculation « FX510ZV » est déjà celle du "
                         "véhicule en stock n° 5510 de la concession ZELVAN (site LYON)."));
        QCOMPARE(server_->sql("DELETE FROM tVehicles WHERE idVO = " + id), QString());
    }

    // A resend of a write with its request key gets the first answer, warning included.
    void resendKeepsTheWarning() {
        const QString target = kUpd + "Update tVehicles set NumeroSerie='VF1DUP00000000001' where "
                                      "(idVO=9020)&RequestKey=00112233445566778899aabbccddeeff";
        const std::string first = write(target);
        QVERIFY2(child(first, "Warning").contains("n° 5501"), first.c_str());
        QCOMPARE(write(target), first);
    }

    // The import: a line with another dealership's VIN in stock is left out when the
    // dealership refuses duplicates; a sold vehicle's VIN is none.
    void importRefused() {
        setPolicy("'refuser'");
        const QString path = server_->dir() + "/dup.csv";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("N° de stock;Site;Marque;Modèle;Immat.;VIN;MEC;P.V.;Couleur;Remarques\n"
                "5550;LYON;RENAULT;CLIO;FX-550-ZV;VF1-DUP-00000000001;31/12/2020;12 500;BLANC;\n"
                "5551;LYON;RENAULT;CLIO;FX-502-AL;VF1SOLD0000000002;31/12/2020;12 500;BLANC;\n");
        f.close();
        QProcess p;
        p.start(ZELVAN_SERVER_BIN, {"--db", server_->adminTarget(), "import", "--kind", "vo",
                                    "--login", "admin", path});
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(out + p.readAllStandardError()));
        QVERIFY2(out.contains("ligne 2, colonne « VIN », valeur « VF1-DUP-00000000001 » : "
                              "véhicule en double, refusé par la concession : le VIN « "
                              "VF1-DUP-00000000001 » est déjà celui du véhicule en stock n° 5501 "
                              "de la concession ALPES (site ANNECY) : ligne laissée de côté"),
                 qPrintable(out));
        QVERIFY2(out.contains("1 véhicule(s) importé(s) sur 2 ligne(s), 1 déjà en stock"),
                 qPrintable(out));
        QCOMPARE(server_->sql("SELECT NVO FROM tVehicles WHERE NVO IN (5550, 5551)"),
                 QString("5551"));
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestDuplicateVehicles)
#include "test_duplicate_vehicles.moc"
