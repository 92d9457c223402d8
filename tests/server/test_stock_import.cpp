// The stock's import and export as a dealership runs them: zelvan-server import / export on
// the database of a running server, as its owner, for the demo's administrator. What the files
// say is read back from the rows, on SQLite and on PostgreSQL.

#include "support/both_backends.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

// The used-vehicle header by the screen's captions, and a valid line for it.
const QByteArray kHeader = "N° de stock;Site;Marque;Modèle;Immat.;VIN;MEC;P.V.;Couleur;Remarques";
QByteArray goodLine(const QByteArray& plate, const QByteArray& vin) {
    return "90001;LYON;RENAULT;CLIO;" + plate + ";" + vin + ";31/12/2020;12 500,50;BLANC;";
}

struct Run {
    int status = -1;
    QString out, err;
};

} // namespace

class TestStockImport : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = server_->dir() + "/" + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }
    Run command(const QStringList& arguments) const {
        QProcess p;
        p.start(ZELVAN_SERVER_BIN, QStringList{"--db", server_->adminTarget()} + arguments);
        Run r;
        if (!p.waitForFinished(120000))
            return r;
        r.status = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    Run import(const QByteArray& bytes, const QStringList& extra = {}, const QString& kind = "vo",
               const QString& login = "admin") const {
        return command(
            QStringList{"import", "--kind", kind, "--login", login, file("in.csv", bytes)} + extra);
    }
    // What the database holds that an import may change: vehicles, customers and audit rows.
    QString state() const {
        return server_->sql("SELECT (SELECT count(*) FROM tVehicles), (SELECT count(*) FROM"
                            " tClients), (SELECT count(*) FROM tAudit), (SELECT max(idVO) FROM"
                            " tVehicles)");
    }
    QString vehicle(const QString& plate) const {
        return server_->sql("SELECT NVO, Site, InfoMarque, InfoModele, MEC, PrixVente, InfoCouleur,"
                            " Energie, Commentaires, Concession, idOwner, TypeVO, idTVO = idVO"
                            " FROM tVehicles WHERE Immatriculation = '" +
                            plate + "'");
    }

public:
    explicit TestStockImport(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() { ZELVAN_START_SERVER(server_, backend_, QStringList()); }
    void cleanupTestCase() { server_.reset(); }

    // The dialects other systems write, each read to the same row.
    void dialects_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("expected");
        const QString rest = "|ZELVAN|3|1|1";
        QTest::newRow("semicolons, captions, UTF-8")
            << QByteArray(kHeader + "\n90001;LYON;RENAULT;CLIO;DA-001-AA;VFDIALECT01;31/12/2020;"
                                    "12 500,50;BLANC;Première main\n")
            << "DA-001-AA"
            << "90001|LYON|RENAULT|CLIO|2020-12-31|12500.5|BLANC|NULL|Première main" + rest;
        QTest::newRow("commas, column names, quoted decimal")
            << QByteArray("NVO,Site,InfoMarque,InfoModele,Immatriculation,NumeroSerie,MEC,"
                          "PrixVente,InfoCouleur,Commentaires\n"
                          "90002,LYON,RENAULT,CLIO,DA-002-AA,VFDIALECT02,01/02/2021,\"8 000,00\","
                          "NOIR,\"un, deux\"\n")
            << "DA-002-AA"
            << "90002|LYON|RENAULT|CLIO|2021-02-01|8000|NOIR|NULL|un, deux" + rest;
        QTest::newRow("windows-1252, no-break thousands, CRLF")
            << QByteArray("N\xB0 de stock;Site;Marque;Mod\xE8le;Immat.;VIN;MEC;P.V.;Couleur;"
                          "Remarques\r\n90003;LYON;RENAULT;CLIO;DA-003-AA;VFDIALECT03;"
                          "05/06/2019;9\xA0"
                          "990,5;GRIS ACIER;R\xE9vis\xE9"
                          "e \x80\r\n")
            << "DA-003-AA"
            << "90003|LYON|RENAULT|CLIO|2019-06-05|9990.5|GRIS ACIER|NULL|Révisée €" + rest;
        QTest::newRow("byte order mark, doubled quotes, line break in a field")
            << QByteArray("\xEF\xBB\xBF" + kHeader +
                          "\n90004;LYON;RENAULT;CLIO;DA-004-AA;VFDIALECT04;2018-03-04;1000;"
                          "BLEU;\"dit \"\"comme neuf\"\"\nsur deux lignes\"\n")
            << "DA-004-AA"
            << "90004|LYON|RENAULT|CLIO|2018-03-04|1000|BLEU|NULL|dit \"comme neuf\"\nsur deux "
               "lignes" +
                   rest;
        QTest::newRow("list entries any case, an entry's code, captions any case")
            << QByteArray("n° DE STOCK;site;marque;modèle;IMMAT.;vin;mec;p.v.;couleur;Energie\n"
                          "90005;lyon;renault;clio;DA-005-AA;VFDIALECT05;;;rouge;DIESEL : gazole\n")
            << "DA-005-AA"
            << "90005|LYON|RENAULT|CLIO|NULL|NULL|ROUGE|DIESEL|NULL" + rest;
    }
    void dialects() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, plate);
        QFETCH(QString, expected);
        const Run r = import(bytes);
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("1 véhicule(s) importé(s) sur 1 ligne(s)"), qPrintable(r.out));
        QCOMPARE(vehicle(plate), expected);
    }

    // Each bad line is reported with its line, column, value and French reason, and the file
    // is refused whole: the good line before it is not written, nor any audit row.
    void badLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("report");
        QTest::newRow("amount") << QByteArray("90010;LYON;RENAULT;CLIO;BL-010-AA;;;12,5,0;;")
                                << "colonne « P.V. », valeur « 12,5,0 » : montant attendu";
        QTest::newRow("third decimal")
            << QByteArray("90010;LYON;RENAULT;CLIO;BL-010-AA;;;12,505;;")
            << "colonne « P.V. », valeur « 12,505 » : montant à plus de deux décimales";
        QTest::newRow("date") << QByteArray("90010;LYON;RENAULT;CLIO;BL-010-AA;;2020-31-12;;;")
                              << "colonne « MEC », valeur « 2020-31-12 » : date inexistante";
        QTest::newRow("two-digit year")
            << QByteArray("90010;LYON;RENAULT;CLIO;BL-010-AA;;31/12/20;;;")
            << "colonne « MEC », valeur « 31/12/20 » : année sur quatre chiffres attendue "
               "(jj/mm/aaaa)";
        QTest::newRow("integer")
            << QByteArray("90010A;LYON;RENAULT;CLIO;BL-010-AA;;;;;")
            << "colonne « N° de stock », valeur « 90010A » : nombre entier attendu";
        QTest::newRow("mandatory") << QByteArray("90010;LYON;;CLIO;BL-010-AA;;;;;")
                                   << "colonne « Marque » : champ obligatoire vide";
        QTest::newRow("choice list")
            << QByteArray("90010;LYON;RENAULT;CLIO;BL-010-AA;;;;FUCHSIA;")
            << "colonne « Couleur », valeur « FUCHSIA » : absent de la liste COULEUR";
        QTest::newRow("model of another brand")
            << QByteArray("90010;LYON;PEUGEOT;CLIO;BL-010-AA;;;;;")
            << "colonne « Modèle », valeur « CLIO » : absent des modèles de la marque PEUGEOT";
        QTest::newRow("another dealership's site")
            << QByteArray("90010;ANNECY;RENAULT;CLIO;BL-010-AA;;;;;")
            << "colonne « Site », valeur « ANNECY » : absent des sites de la concession";
        QTest::newRow("text longer than the field")
            << QByteArray("90010;LYON;RENAULT;CLIO;" + QByteArray(81, 'X') + ";;;;;")
            << "colonne « Immat. », valeur « " + QString(81, 'X') +
                   " » : texte trop long (81 caractères pour 80 au plus)";
        QTest::newRow("value past the header")
            << QByteArray("90010;LYON;RENAULT;CLIO;BL-010-AA;;;;;;en trop")
            << "valeur « en trop » : valeur au-delà de la dernière colonne de l'en-tête";
    }
    void badLines() {
        QFETCH(QByteArray, line);
        QFETCH(QString, report);
        const QString before = state();
        const Run r =
            import(kHeader + "\n" + goodLine("BL-001-AA", "VFBAD0001") + "\n" + line + "\n");
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains("ligne 3, " + report), qPrintable(r.out));
        QVERIFY2(!r.out.contains("ligne 2"), qPrintable(r.out));
        QVERIFY2(r.err.contains("Import refusé : 1 ligne(s) invalide(s) sur 2"), qPrintable(r.err));
        QCOMPARE(state(), before);
    }

    // The whole file is refused for a header it cannot read, and for an importer who is not
    // an administrator.
    void fileRefusals_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown column") << QByteArray(kHeader + ";Puissance fiscale\n" +
                                                      goodLine("FR-001-AA", "VFFR1") + ";7\n")
                                        << "admin"
                                        << "colonne inconnue « Puissance fiscale »";
        QTest::newRow("mandatory column missing")
            << QByteArray("N° de stock;Site;Immat.\n90020;LYON;FR-002-AA\n") << "admin"
            << "colonne obligatoire absente : « Marque »";
        QTest::newRow("same field twice")
            << QByteArray(kHeader + ";Immatriculation\n" + goodLine("FR-003-AA", "VFFR3") + ";X\n")
            << "admin"
            << "la colonne « Immatriculation » remplit le même champ que « Immat. »";
        QTest::newRow("unclosed quote")
            << QByteArray(kHeader + "\n90020;LYON;RENAULT;CLIO;FR-004-AA;;;;;\"sans fin\n")
            << "admin"
            << "ligne 2 : guillemet ouvert jamais fermé avant la fin du fichier";
        QTest::newRow("a salesman")
            << QByteArray(kHeader + "\n" + goodLine("FR-005-AA", "VFFR5") + "\n") << "vendeur"
            << "réservé au groupe SUPERADMINS";
    }
    void fileRefusals() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, login);
        QFETCH(QString, reason);
        const QString before = state();
        const Run r = import(bytes, {}, "vo", login);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        QVERIFY2(r.err.contains("Rien n'a été importé."), qPrintable(r.err));
        QCOMPARE(state(), before);
    }

    // A field the importer's groups may not write: refused where it holds a value.
    void fieldRights() {
        const QString tag = server_->sql("SELECT tag FROM tStructure WHERE vInfo = 'PrixVente'"
                                         " AND descInfo = 'VO_Vehicule'");
        QVERIFY(!tag.startsWith("error"));
        QVERIFY(server_
                    ->sql("UPDATE tStructure SET tag = 'COMPTA' WHERE vInfo = 'PrixVente'"
                          " AND descInfo = 'VO_Vehicule'")
                    .isEmpty());
        const QString before = state();
        const Run r = import(kHeader + "\n" + goodLine("RI-001-AA", "VFRI1") + "\n" +
                             "90030;LYON;RENAULT;CLIO;RI-002-AA;;;;;\n");
        server_->sql("UPDATE tStructure SET tag = '" + tag +
                     "' WHERE vInfo = 'PrixVente' AND descInfo = 'VO_Vehicule'");
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains("ligne 2, colonne « P.V. », valeur « 12 500,50 » : droits"
                                " insuffisants"),
                 qPrintable(r.out));
        // An empty value writes nothing the importer may not write.
        QVERIFY2(!r.out.contains("ligne 3"), qPrintable(r.out));
        QCOMPARE(state(), before);
    }

    // --skip-invalid writes the good lines, in one transaction audited as one import, and
    // reports the others.
    void skipInvalid() {
        const QString audits = server_->sql("SELECT count(*) FROM tAudit");
        const Run r = import(kHeader + "\n" + goodLine("SK-001-AA", "VFSK1") + "\n" +
                                 "90040;LYON;RENAULT;CLIO;SK-002-AA;;99/99/9999;;;\n" +
                                 goodLine("SK-003-AA", "VFSK3") + "\n",
                             {"--skip-invalid"});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("ligne 3, colonne « MEC », valeur « 99/99/9999 »"),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains("2 véhicule(s) importé(s) sur 3 ligne(s), 1 ligne(s) invalide(s)"),
                 qPrintable(r.out));
        QCOMPARE(server_->sql("SELECT count(*) FROM tVehicles WHERE Immatriculation LIKE 'SK-00%'"),
                 QString("2"));
        QCOMPARE(server_->sql("SELECT count(*) FROM tAudit"), QString::number(audits.toInt() + 1));
        const QString audit = server_->sql("SELECT Action, TableName, idUser, NewValues FROM tAudit"
                                           " ORDER BY idAudit DESC LIMIT 1");
        QVERIFY2(audit.startsWith("IMPORT|tVehicles|3|Import=VO\nFichier=in.csv\nLignes=3\n"
                                  "Importées=2\nInvalides=1\n"),
                 qPrintable(audit));
    }

    // --dry-run reports what would be done and writes nothing.
    void dryRun() {
        const QString before = state();
        const Run r = import(kHeader + "\n" + goodLine("DR-001-AA", "VFDR1") + "\n", {"--dry-run"});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("Essai sans écriture : 1 véhicule(s) seraient importé(s)"),
                 qPrintable(r.out));
        QCOMPARE(state(), before);
        const Run bad =
            import(kHeader + "\n90050;LYON;RENAULT;CLIO;DR-002-AA;;;abc;;\n", {"--dry-run"});
        QCOMPARE(bad.status, 1);
        QCOMPARE(state(), before);
    }

    // A VIN or registration already in the dealership's stock, or earlier in the file, is
    // reported and not written twice; the other lines go in. Another dealership's vehicle in
    // stock does not keep a line out (the dealership warns): it is named.
    void duplicates() {
        const QString stockVin = server_->sql("SELECT NumeroSerie FROM tVehicles WHERE idVO = 101");
        const QString stockPlate =
            server_->sql("SELECT Immatriculation FROM tVehicles WHERE idVO = 102");
        QString spaced = stockPlate.toLower();
        spaced.replace('-', ' ');
        const QByteArray lines =
            goodLine("DU-001-AA", stockVin.toUtf8()) + "\n" + goodLine(spaced.toUtf8(), "VFDU2") +
            "\n" + goodLine("DU-003-AA", "VFDU3") + "\n" + goodLine("du003aa", "VFDU4") + "\n" +
            goodLine("GA-101-AL", "VFDU5") + "\n";
        const Run r = import(kHeader + "\n" + lines);
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("ligne 2, colonne « VIN », valeur « " + stockVin +
                                " » : VIN déjà dans le stock"),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains("ligne 3, colonne « Immat. », valeur « " + spaced +
                                " » : immatriculation déjà dans le stock"),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains("ligne 5, colonne « Immat. »"), qPrintable(r.out));
        QVERIFY2(r.out.contains("ligne 6, colonne « Immat. », valeur « GA-101-AL » : véhicule en "
                                "double, importé : l'immatriculation « GA-101-AL » est déjà celle "
                                "du véhicule en stock n° 7101 de la concession ALPES (site "
                                "ANNECY)"),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains("2 véhicule(s) importé(s) sur 5 ligne(s), 3 déjà en stock"),
                 qPrintable(r.out));
        QCOMPARE(server_->sql("SELECT count(*) FROM tVehicles WHERE NumeroSerie IN ('VFDU2',"
                              " 'VFDU3', 'VFDU4', 'VFDU5')"),
                 QString("2"));
    }

    // Exported, deleted and imported again, the stock is the same: the second export is the
    // first, byte for byte.
    void roundTrip_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("remove");
        QTest::newRow("used vehicles")
            << "vo"
            << "DELETE FROM \"tVO - Frevo\" WHERE idVO IN (SELECT idVO FROM tVehicles WHERE"
               " TypeVO = 1 AND Concession = 'ZELVAN');"
               " DELETE FROM \"tVO - Liens Images\" WHERE idVO IN (SELECT idVO FROM tVehicles"
               " WHERE TypeVO = 1 AND Concession = 'ZELVAN');"
               " DELETE FROM tVehicles WHERE TypeVO = 1 AND Concession = 'ZELVAN'";
        QTest::newRow("new vehicles")
            << "vn"
            << "DELETE FROM \"tVO - Frevo\" WHERE idVO IN (SELECT idVO FROM tVehicles WHERE"
               " TypeVO = 2 AND (StatutVD IS NULL OR StatutVD = '') AND Concession = 'ZELVAN');"
               " DELETE FROM \"tVO - Liens Images\" WHERE idVO IN (SELECT idVO FROM tVehicles"
               " WHERE TypeVO = 2 AND (StatutVD IS NULL OR StatutVD = '') AND Concession = "
               "'ZELVAN');"
               " DELETE FROM tVehicles WHERE TypeVO = 2 AND (StatutVD IS NULL OR StatutVD = '')"
               " AND Concession = 'ZELVAN'";
        QTest::newRow("customers")
            << "cl"
            << "DELETE FROM tActions WHERE idClient IN (SELECT idClient FROM tClients WHERE"
               " Concession = 'ZELVAN'); DELETE FROM tClients WHERE Concession = 'ZELVAN'";
    }
    void roundTrip() {
        QFETCH(QString, kind);
        QFETCH(QString, remove);
        const QString first = server_->dir() + "/first-" + kind + ".csv";
        const QString second = server_->dir() + "/second-" + kind + ".csv";
        Run r = command({"export", "--kind", kind, "--login", "admin", first});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QFile a(first);
        QVERIFY(a.open(QIODevice::ReadOnly));
        const QByteArray exported = a.readAll();
        QVERIFY2(exported.count('\n') > 10, exported.constData());
        const QString other =
            server_->sql("SELECT count(*) FROM tVehicles WHERE Concession = 'ALPES'");
        for (const QString& statement : remove.split(';'))
            QVERIFY(server_->sql(statement).isEmpty());
        r = command({"import", "--kind", kind, "--login", "admin", first});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        // No line refused or left out; the vehicle that duplicates()'s line gave the other
        // dealership's plate is named again.
        for (const QString& line : r.out.split('\n'))
            QVERIFY2(!line.startsWith("ligne ") || line.contains("véhicule en double, importé"),
                     qPrintable(r.out));
        r = command({"export", "--kind", kind, "--login", "admin", second});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QFile b(second);
        QVERIFY(b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), exported);
        // The other dealership's stock is neither exported nor touched.
        QVERIFY(!exported.contains("OCTAVIA 2.0 TDI 150"));
        QCOMPARE(server_->sql("SELECT count(*) FROM tVehicles WHERE Concession = 'ALPES'"), other);
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestStockImport)
#include "test_stock_import.moc"
