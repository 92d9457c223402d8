// The printed sheets, rendered from a fresh database and read back with pdftotext.

#include "reports/report_pdf.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

// fontconfig keeps its configuration for the life of the process and cairo never frees it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so";
}

namespace {

// Vehicle 1 and 2 share the prices of a textbook sale (sale 12 000, trade-in 10 000, costs
// 500, warranty 200) and differ in VAT mode; one cost line falls in the delivery month,
// one just after it.
const char* const kData = R"sql(
INSERT INTO tConcessions (Concession, RaisonSociale, Adresse, CP, Ville, Telephone)
  VALUES ('SUD', 'Garage du Midi SAS', '12 avenue des Platanes', '31000', 'Toulouse',
          '05 61 00 00 00');
INSERT INTO tSites (Site, Concession, Adresse, Ville, MontantFraisDossier)
  VALUES ('Blagnac', 'SUD', '4 route de Grenade', 'Blagnac', 150);
INSERT INTO ListOptions (OptionList, Abbr, eText) VALUES ('VNOPTIONS', 'GPS', 'Navigation GPS');
INSERT INTO tVehicles (idVO, idTVO, TypeVO, Concession, Site, NVO, Immatriculation, InfoMarque,
    InfoModele, InfoVersion, KMS, MEC, PrixVente, PrixReprise, TPVO, PrixGarantie, ModeTVA,
    DateLivraison)
  VALUES (1, 101, 1, 'SUD', 'Blagnac', 4711, 'AB-123-CD', 'PEUGEOT', '308', '1.5 BlueHDi 130',
          45000, '2021-03-15', 12000, 10000, 0, 200, 1, '2026-01-31'),
         (2, 102, 1, 'SUD', 'Blagnac', 4712, 'EF-456-GH', 'PEUGEOT', '308', '1.2 PureTech',
          30000, '2022-05-02', 12000, 10000, 0, 200, 2, '2026-01-31');
INSERT INTO tVehicles (idVO, idTVO, TypeVO, StatutVD, Concession, Site, NVO, Immatriculation,
    InfoMarque, InfoModele, InfoOptions, PrixVente)
  VALUES (3, 103, 2, NULL, 'SUD', 'Blagnac', 5001, 'IJ-789-KL', 'RENAULT', 'Austral', ';GPS;',
          35990),
         (4, 104, 3, 'Démonstration', 'SUD', 'Blagnac', 6001, 'MN-012-OP', 'SKODA', 'Octavia',
          NULL, 27500);
INSERT INTO "tVO - Frevo" (idVO, DateFrevo, LibelleFrevo, TypeFrevo, MontantHT)
  VALUES (1, '2026-01-31', 'Carrosserie arrière', 'interne', 300),
         (1, '2026-02-01', 'Pneumatiques', 'EXTERNE', 200),
         (2, '2026-01-10', 'Carrosserie arrière', 'INTERNE', 300),
         (2, '2026-01-11', 'Pneumatiques', 'EXTERNE', 200);
INSERT INTO tClients (idClient, Concession, Site, CliCivilite, CliNom, CliPrenom, CliVille,
    CliEmail)
  VALUES (7, 'SUD', 'Blagnac', 'Mme', 'DURAND', 'Sophie', 'Colomiers', 'sophie@example.fr'),
         (8, 'SUD', 'Blagnac', 'Mme', 'MARTIN', CAST(X'4DE96C616E6965' AS TEXT), NULL, NULL);
INSERT INTO tActions (idClient, DateAction, idCom, TypeAction, SujetAction, Comment)
  VALUES (7, '2026-02-03', 'PLEGRAND', 'Essai', 'Peugeot 3008', 'Essai routier de 30 minutes');
)sql";

// The long sheet: more cost lines than one page holds.
constexpr int kManyLines = 70;

} // namespace

class TestReports : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sheetShowsRecord_data();
    void sheetShowsRecord();
    void marginFigures_data();
    void marginFigures();
    void longTableContinuesOnNextPage();
    void refusals_data();
    void refusals();

private:
    bool exec(const QByteArray& sql);
    // Renders and returns pdftotext's layout text (of pages first..last, 0 for all), with
    // no-break spaces turned into blanks; fails the test when rendering fails.
    QString renderText(const QString& column, const QString& id, const QString& report,
                       int first = 0, int last = 0);

    QTemporaryDir dir_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<zelvan::DbConnection> connection_;
};

bool TestReports::exec(const QByteArray& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        qWarning("%s", message);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

void TestReports::initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(),
             "pdftotext (poppler-utils) reads the sheets back");
    QVERIFY(dir_.isValid());
    QFile schema(QStringLiteral(ZELVAN_TEST_DATA "/../../server/db/schema.sql"));
    QVERIFY(schema.open(QIODevice::ReadOnly));
    QCOMPARE(sqlite3_open(dir_.filePath("reports.db").toUtf8().constData(), &db_), SQLITE_OK);
    QVERIFY(exec(schema.readAll()));
    QVERIFY(exec(kData));

    QByteArray many = "INSERT INTO tVehicles (idVO, idTVO, Concession, NVO, InfoMarque) "
                      "VALUES (9, 109, 'SUD', 9000, 'CITROEN');";
    for (int i = 1; i <= kManyLines; ++i)
        many += QByteArray("INSERT INTO \"tVO - Frevo\" (idVO, DateFrevo, LibelleFrevo, "
                           "TypeFrevo, MontantHT) VALUES (9, '2026-01-02', 'Ligne ") +
                QByteArray::number(i) + "', 'INTERNE', 10);";
    QVERIFY(exec(many));
    std::string error;
    connection_ = zelvan::openConnection(dir_.filePath("reports.db").toStdString(), false, error);
    QVERIFY2(connection_, error.c_str());
}

void TestReports::cleanupTestCase() {
    connection_.reset();
    sqlite3_close(db_);
}

QString TestReports::renderText(const QString& column, const QString& id, const QString& report,
                                int first, int last) {
    std::string error;
    const auto pdf = zelvan::RenderReport(*connection_, column.toStdString(), id.toStdString(),
                                          report.toStdString(), error);
    if (!pdf) {
        qWarning("%s", error.c_str());
        return {};
    }
    if (pdf->rfind("%PDF-", 0) != 0) {
        qWarning("not a PDF");
        return {};
    }
    const QString path = dir_.filePath("sheet.pdf");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    out.write(pdf->data(), static_cast<qint64>(pdf->size()));
    out.close();

    QStringList args{"-layout", "-enc", "UTF-8"};
    if (first > 0)
        args << "-f" << QString::number(first) << "-l" << QString::number(last);
    args << path << "-";
    QProcess p;
    p.start("pdftotext", args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.replace(QChar(0x202F), ' ').replace(QChar(0x00A0), ' ');
    return text;
}

void TestReports::sheetShowsRecord_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("used vehicle sales sheet")
        << "idVO"
        << "1"
        << "VO - Fiche Commerciale"
        << QStringList{"Garage du Midi SAS", "Site de Blagnac", "PEUGEOT",    "AB-123-CD", "4711",
                       "45 000 km",          "15/03/2021",      "12 000,00 €"};
    QTest::newRow("new vehicle sales sheet lists its options")
        << "idVO"
        << "3"
        << "VN - Fiche Commerciale"
        << QStringList{"RENAULT", "Austral", "IJ-789-KL", "Navigation GPS", "35 990,00 €"};
    QTest::newRow("management vehicle sales sheet")
        << "idVO"
        << "4"
        << "VD - Fiche Commerciale"
        << QStringList{"Véhicule de direction", "SKODA", "MN-012-OP", "27 500,00 €"};
    QTest::newRow("margin sheet") << "idVO"
                                  << "1"
                                  << "VO - Feuille de Marge"
                                  << QStringList{"Feuille de marge",    "AB-123-CD",
                                                 "Carrosserie arrière", "Pneumatiques",
                                                 "31/01/2026",          "150,00 €"};
    QTest::newRow("customer sheet")
        << "idClient"
        << "7"
        << "Fiche Profid"
        << QStringList{"DURAND",     "Sophie",  "sophie@example.fr", "Essai routier de 30 minutes",
                       "03/02/2026", "PLEGRAND"};
    QTest::newRow("customer stored in Latin-1")
        << "idClient"
        << "8"
        << "Fiche Profid" << QStringList{"MARTIN", "Mélanie", "Aucune action enregistrée."};
}

void TestReports::sheetShowsRecord() {
    QFETCH(QString, column);
    QFETCH(QString, id);
    QFETCH(QString, report);
    QFETCH(QStringList, expected);
    const QString text = renderText(column, id, report);
    QVERIFY(!text.isEmpty());
    for (const QString& e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + " missing from:\n" + text));
}

void TestReports::marginFigures_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("amounts");

    // Difference 2 000 holds 327.76 of VAT at 19.6 %; without VAT of its own the margin is
    // 2 000 / 1.196, the same to the cent.
    QTest::newRow("VAT taken from the difference") << "1"
                                                   << "TVA"
                                                   << "-327,76 €";
    QTest::newRow("gross margin after VAT") << "1"
                                            << "Marge brute"
                                            << "1 672,24 €";
    QTest::newRow("net margin") << "1"
                                << "Marge nette"
                                << "972,24 €";
    QTest::newRow("costs total") << "1"
                                 << "Total des frais"
                                 << "500,00 €";
    QTest::newRow("second mode has no VAT") << "2"
                                            << "TVA"
                                            << "0,00 €";
    QTest::newRow("second mode gross margin before tax") << "2"
                                                         << "Marge brute"
                                                         << "1 672,24 €";
    QTest::newRow("second mode net margin") << "2"
                                            << "Marge nette"
                                            << "972,24 €";
    // Delivered 31/01: a cost of that day counts in the month, one of 01/02 does not.
    QTest::newRow("cost on delivery day counted in month") << "1"
                                                           << "Interne"
                                                           << "300,00 € 300,00 €";
    QTest::newRow("cost after delivery month left out") << "1"
                                                        << "Externe"
                                                        << "0,00 € 200,00 €";
}

void TestReports::marginFigures() {
    QFETCH(QString, id);
    QFETCH(QString, label);
    QFETCH(QString, amounts);
    const QString text = renderText("idVO", id, "VO - Feuille de Marge");
    QVERIFY(!text.isEmpty());
    // The two summary tables stand side by side, so a text line may hold rows of both.
    const QRegularExpression row(QRegularExpression::escape(label) + "[^€]*? " +
                                 QRegularExpression::escape(amounts));
    QString simplified;
    for (const QString& line : text.split('\n'))
        simplified += line.simplified() + '\n';
    QVERIFY2(simplified.contains(row),
             qPrintable(label + " " + amounts + " missing from:\n" + simplified));
}

void TestReports::longTableContinuesOnNextPage() {
    const QString all = renderText("idVO", "9", "VO - Feuille de Marge");
    QVERIFY(!all.isEmpty());
    for (int i = 1; i <= kManyLines; ++i)
        QVERIFY2(all.contains(QRegularExpression(QString("\\bLigne %1\\b").arg(i))),
                 qPrintable(QString("Ligne %1").arg(i)));
    QVERIFY(all.contains(QString::number(kManyLines * 10) + ",00 €"));
    const QString second = renderText("idVO", "9", "VO - Feuille de Marge", 2, 2);
    QVERIFY2(second.contains("Montant HT"), "column heads not repeated on page 2");
    QVERIFY(second.contains("Page 2 / "));
}

void TestReports::refusals_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown report") << "idVO"
                                    << "1"
                                    << "VO - Fiche Technique"
                                    << "Rapport inconnu";
    QTest::newRow("unknown column") << "idTVO"
                                    << "1"
                                    << "VO - Fiche Commerciale"
                                    << "Sélection inconnue";
    QTest::newRow("customer sheet by vehicle") << "idVO"
                                               << "1"
                                               << "Fiche Profid"
                                               << "se sélectionne par idClient";
    QTest::newRow("SQL in the id") << "idVO"
                                   << "1 or 1=1"
                                   << "VO - Fiche Commerciale"
                                   << "non numérique";
    QTest::newRow("empty id") << "idClient"
                              << ""
                              << "Fiche Profid"
                              << "non numérique";
    QTest::newRow("missing vehicle") << "idVO"
                                     << "999"
                                     << "VO - Feuille de Marge"
                                     << "Véhicule introuvable";
    QTest::newRow("missing customer") << "idClient"
                                      << "999"
                                      << "Fiche Profid"
                                      << "Client introuvable";
}

void TestReports::refusals() {
    QFETCH(QString, column);
    QFETCH(QString, id);
    QFETCH(QString, report);
    QFETCH(QString, error);
    std::string message;
    const auto pdf = zelvan::RenderReport(*connection_, column.toStdString(), id.toStdString(),
                                          report.toStdString(), message);
    QVERIFY(!pdf);
    QVERIFY2(QString::fromStdString(message).contains(error), message.c_str());
}

QTEST_GUILESS_MAIN(TestReports)
#include "test_reports.moc"
