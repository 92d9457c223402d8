// The VIN checked and decoded offline: the check digit against published examples, the makers
// of the VINs dealers in France see, what typing gets wrong, the model year's 30-year cycle,
// and GET /s/TOKEN/vin on the real server.

#include "support/server_fixture.h"

#include "protocol/refusals.h"
#include "vin/vin_decoder.h"
#include "vin/wmi_table.h"

#include <QtTest>

namespace {

// The year the tables below are read in: a model year runs at most one year ahead.
constexpr int kYear = 2027;

QString years(const std::vector<int>& list) {
    QStringList out;
    for (int y : list)
        out << QString::number(y);
    return out.join(u' ');
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The text of the reply's first <name> element.
QString element(const std::string& reply, const std::string& name) {
    const std::size_t open = reply.find("<" + name + ">");
    const std::size_t close = reply.find("</" + name + ">");
    if (open == std::string::npos || close == std::string::npos || close < open)
        return QStringLiteral("<none>");
    const std::size_t from = open + name.size() + 2;
    return QString::fromStdString(reply.substr(from, close - from));
}

} // namespace

class TestVin : public QObject {
    Q_OBJECT
private slots:
    void shippedTableReads();
    void checkDigit_data();
    void checkDigit();
    void makers_data();
    void makers();
    void typing_data();
    void typing();
    void modelYears_data();
    void modelYears();
    void messages_data();
    void messages();
    void tableProblems_data();
    void tableProblems();
    void endpoint();
};

// Every line of the table shipped with the server is read, and no range or WMI is said twice.
void TestVin::shippedTableReads() {
    const zelvan::WmiTable& table = zelvan::WmiTable::standard();
    QStringList problems;
    for (const std::string& p : table.problems())
        problems << text(p);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QCOMPARE(text(std::string(table.country('V', 'F'))), QStringLiteral("France"));
    QCOMPARE(text(std::string(table.country('V', 'R'))), QStringLiteral("France"));
    QCOMPARE(text(std::string(table.country('W', '0'))), QStringLiteral("Allemagne"));
    QCOMPARE(text(std::string(table.zone('0'))), QStringLiteral("Amérique du Sud"));
    QVERIFY(table.zone('H').empty());
}

void TestVin::checkDigit_data() {
    QTest::addColumn<QString>("vin");
    QTest::addColumn<QString>("computed");
    QTest::addColumn<bool>("matches");
    // The example of the North American rule's own text, whose check digit is X.
    QTest::newRow("published example, X") << "1M8GDM9AXKP042788"
                                          << "X" << true;
    QTest::newRow("Honda Accord 2003") << "1HGCM82633A004352"
                                       << "3" << true;
    // The weights add up to 89: 1 times each is 89, remainder 1.
    QTest::newRow("all ones") << "11111111111111111"
                              << "1" << true;
    // Both worked by hand: 288 and 338 modulo 11.
    QTest::newRow("Tesla, Fremont") << "5YJ3E1EA2KF317000"
                                    << "2" << true;
    QTest::newRow("Tesla, Shanghai") << "LRW3E7FA8MC123456"
                                     << "8" << true;
    // The last character's weight is 2: 351 + 2 is 353, remainder 1.
    QTest::newRow("one character mistyped") << "1M8GDM9AXKP042789"
                                            << "1" << false;
    QTest::newRow("X where a digit belongs") << "1HGCM826X3A004352"
                                             << "3" << false;
    // VW's filler in 9th place: never a check digit, yet the VIN is good.
    QTest::newRow("European filler") << "WVWZZZAUZFW123456"
                                     << "8" << false;
}

void TestVin::checkDigit() {
    QFETCH(QString, vin);
    QFETCH(QString, computed);
    QFETCH(bool, matches);
    const std::string v = vin.toStdString();
    QCOMPARE(QString(QChar(zelvan::vinCheckDigit(v))), computed);
    const zelvan::VinDecoding d = zelvan::decodeVin(v, kYear);
    QVERIFY(d.valid); // a mismatch warns, it never refuses
    QCOMPARE(d.check, matches ? zelvan::VinCheckDigit::Matches : zelvan::VinCheckDigit::Differs);
    QCOMPARE(QString(QChar(d.computedCheck)), computed);
}

void TestVin::makers_data() {
    QTest::addColumn<QString>("vin");
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("country");
    QTest::newRow("Renault VF1") << "VF1RJA00X6L123456"
                                 << "Renault"
                                 << "France";
    QTest::newRow("Peugeot VF3") << "VF3UPHNS0GS123456"
                                 << "Peugeot"
                                 << "France";
    QTest::newRow("Peugeot VR3") << "VR3UPHNKSKT123456"
                                 << "Peugeot"
                                 << "France";
    QTest::newRow("Citroën VF7") << "VF7SXHMZ6GT123456"
                                 << "Citroën"
                                 << "France";
    QTest::newRow("DS VR1") << "VR1J45GBUKY123456"
                            << "DS"
                            << "France";
    QTest::newRow("Dacia UU1") << "UU1HSDADG45123456"
                               << "Dacia"
                               << "Roumanie";
    QTest::newRow("Volkswagen WVW") << "WVWZZZAUZFW123456"
                                    << "Volkswagen"
                                    << "Allemagne";
    QTest::newRow("Škoda TMB") << "TMBJJ7NE8K0123456"
                               << "Škoda"
                               << "Tchéquie";
    QTest::newRow("Toyota JT, two characters") << "JTDKB20U093123456"
                                               << "Toyota"
                                               << "Japon";
    QTest::newRow("Lexus JTH before JT") << "JTHBK1GG5D2123456"
                                         << "Lexus"
                                         << "Japon";
    QTest::newRow("Toyota SB1, Burnaston") << "SB1KV58E40E123456"
                                           << "Toyota"
                                           << "Royaume-Uni";
    QTest::newRow("Toyota VNK, Valenciennes") << "VNKKL96350A123456"
                                              << "Toyota"
                                              << "France";
    QTest::newRow("Toyota NMT, Sakarya") << "NMTBE3JE10R123456"
                                         << "Toyota"
                                         << "Turquie";
    QTest::newRow("Ford Europe WF0") << "WF0DXXGAKDEA12345"
                                     << "Ford"
                                     << "Allemagne";
    QTest::newRow("Ford Spain VS6") << "VS6AXXWPAAAA12345"
                                    << "Ford"
                                    << "Espagne";
    QTest::newRow("BMW WBA") << "WBA8E9C50GK123456"
                             << "BMW"
                             << "Allemagne";
    QTest::newRow("Mercedes WDB") << "WDB1240261A123456"
                                  << "Mercedes-Benz"
                                  << "Allemagne";
    QTest::newRow("Mercedes W1K") << "W1K2050041R123456"
                                  << "Mercedes-Benz"
                                  << "Allemagne";
    QTest::newRow("Fiat ZFA") << "ZFA31200000123456"
                              << "Fiat"
                              << "Italie";
    QTest::newRow("Opel W0L") << "W0LPD6EC3BG123456"
                              << "Opel"
                              << "Allemagne";
    QTest::newRow("Tesla 5YJ") << "5YJ3E1EA2KF317000"
                               << "Tesla"
                               << "États-Unis";
    QTest::newRow("Tesla LRW") << "LRW3E7FA8MC123456"
                               << "Tesla"
                               << "Chine";
    // Berlin's WMI lies in the range of the Netherlands: its entry names the country.
    QTest::newRow("Tesla XP7, its own country") << "XP7YGCEK5PB123456"
                                                << "Tesla"
                                                << "Allemagne";
    QTest::newRow("Hyundai TMA") << "TMAH381AAMJ123456"
                                 << "Hyundai"
                                 << "Tchéquie";
    QTest::newRow("Kia U5Y") << "U5YH5819AML123456"
                             << "Kia"
                             << "Slovaquie";
    QTest::newRow("Suzuki TSM") << "TSMJYA22S00123456"
                                << "Suzuki"
                                << "Hongrie";
    QTest::newRow("unknown maker, known country") << "VF9SC2C28HM795123"
                                                  << ""
                                                  << "France";
    QTest::newRow("nothing known") << "HAAAAAAAAAAAAAAAA"
                                   << ""
                                   << "";
}

void TestVin::makers() {
    QFETCH(QString, vin);
    const zelvan::VinDecoding d = zelvan::decodeVin(vin.toStdString(), kYear);
    QVERIFY(d.valid);
    QCOMPARE(text(d.wmi), vin.left(3));
    QTEST(text(d.maker), "maker");
    QTEST(text(d.country), "country");
}

// What the user types: case, blanks and dashes do not count; anything else that is not 17
// characters of the alphabet is no VIN, with every reason said once.
void TestVin::typing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("vin");
    QTest::addColumn<QString>("why"); // the message after "VIN non valable : ", when not valid
    QTest::newRow("lower case") << "vf1rja00x6l123456" << true << "VF1RJA00X6L123456"
                                << "";
    QTest::newRow("blanks and dashes") << " VF1 RJA00-X6L\t123456 " << true << "VF1RJA00X6L123456"
                                       << "";
    QTest::newRow("nothing") << "" << false << ""
                             << "";
    QTest::newRow("blanks only") << "  -  " << false << ""
                                 << "";
    QTest::newRow("16 characters")
        << "VF1RJA00X6L12345" << false << "VF1RJA00X6L12345"
        << "il compte 16 caractères au lieu de 17 (un véhicule d'avant 1981 peut en avoir "
           "moins).";
    QTest::newRow("18 characters") << "VF1RJA00X6L1234567" << false << "VF1RJA00X6L1234567"
                                   << "il compte 18 caractères au lieu de 17.";
    QTest::newRow("one character") << "V" << false << "V"
                                   << "il compte 1 caractère au lieu de 17 (un véhicule d'avant "
                                      "1981 peut en avoir moins).";
    QTest::newRow("O for zero") << "VF1RJAO0X6L123456" << false << "VF1RJAO0X6L123456"
                                << "la lettre O n'y est jamais admise (un zéro ?).";
    QTest::newRow("lower-case i") << "vf1rja00x6l12345i" << false << "VF1RJA00X6L12345I"
                                  << "la lettre I n'y est jamais admise (un 1 ?).";
    QTest::newRow("Q, and too short") << "VF1RJA00Q6L1234" << false << "VF1RJA00Q6L1234"
                                      << "il compte 15 caractères au lieu de 17 (un véhicule "
                                         "d'avant 1981 peut en avoir moins) ; la lettre Q n'y "
                                         "est jamais admise (un zéro ?).";
    // "é" is one character of two bytes: the length is right, the character is not.
    QTest::newRow("accented letter") << "VF1RJA00X6L12345é" << false << "VF1RJA00X6L12345é"
                                     << "le caractère « é » n'y est pas admis.";
    QTest::newRow("punctuation") << "VF1RJA00X6L/23456" << false << "VF1RJA00X6L/23456"
                                 << "le caractère « / » n'y est pas admis.";
    // Shown as "?": an XML reply cannot carry it.
    QTest::newRow("a control character") << QString("VF1RJA00X6L\x01"
                                                    "23456")
                                         << false << "VF1RJA00X6L?23456"
                                         << "le caractère « ? » n'y est pas admis.";
}

void TestVin::typing() {
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(QString, why);
    const zelvan::VinDecoding d = zelvan::decodeVin(typed.toStdString(), kYear);
    QCOMPARE(d.valid, valid);
    QTEST(text(d.vin), "vin");
    if (valid) {
        QVERIFY(text(d.message).startsWith(QStringLiteral("VIN : Renault (France), ")));
    } else if (d.vin.empty()) {
        QCOMPARE(text(d.message), QStringLiteral("Aucun VIN saisi."));
    } else {
        QCOMPARE(text(d.message), QStringLiteral("VIN non valable : ") + why);
        QVERIFY(d.maker.empty() && d.wmi.empty() && d.modelYears.empty());
        QCOMPARE(d.check, zelvan::VinCheckDigit::NotChecked);
    }
}

void TestVin::modelYears_data() {
    QTest::addColumn<QString>("vin");
    QTest::addColumn<int>("year"); // the calendar year it is read in
    QTest::addColumn<QString>("years");
    QTest::addColumn<bool>("fromPosition7");
    // North America: a digit in 7th place is the cycle up to 2009, a letter the one from 2010.
    QTest::newRow("NA digit, code 3") << "1HGCM82633A004352" << kYear << "2003" << false;
    QTest::newRow("NA digit, code K") << "1M8GDM9AXKP042788" << kYear << "1989" << true;
    QTest::newRow("NA letter, code K") << "5YJ3E1EA2KF317000" << kYear << "2019" << true;
    // Elsewhere both candidates of the cycle, the future left out.
    QTest::newRow("Europe, code F") << "WVWZZZAUZFW123456" << kYear << "1985 2015" << false;
    QTest::newRow("Europe, code W, next year possible")
        << "VF1RJA00XWL123456" << kYear << "1998 2028" << false;
    QTest::newRow("Europe, code W, two years ahead")
        << "VF1RJA00XWL123456" << 2026 << "1998" << false;
    QTest::newRow("Europe, code 6") << "VF1RJA00X6L123456" << kYear << "2006" << false;
    QTest::newRow("China, code M") << "LRW3E7FA8MC123456" << kYear << "1991 2021" << false;
    // The rule's cycle is still ahead: the year that can be.
    QTest::newRow("NA letter, code W") << "5YJ3E1EA2WF317000" << 2026 << "1998" << false;
    for (const char* code : {"U", "Z", "0"})
        QTest::addRow("no year code %s", code)
            << QStringLiteral("VF1RJA00X%1L123456").arg(QLatin1String(code)) << kYear << ""
            << false;
}

void TestVin::modelYears() {
    QFETCH(QString, vin);
    QFETCH(int, year);
    QFETCH(bool, fromPosition7);
    bool rule = !fromPosition7;
    QTEST(years(zelvan::vinModelYears(vin.toStdString(), year, &rule)), "years");
    QCOMPARE(rule, fromPosition7);
}

// The sentence the control shows: maker and country, the years, the check digit.
void TestVin::messages_data() {
    QTest::addColumn<QString>("vin");
    QTest::addColumn<QString>("message");
    QTest::newRow("North America, all right") << "1M8GDM9AXKP042788"
                                              << "VIN : Motor Coach Industries (États-Unis), année "
                                                 "modèle 1989 ; chiffre de contrôle juste.";
    QTest::newRow("North America, mistyped")
        << "1M8GDM9AXKP042789"
        << "VIN : Motor Coach Industries (États-Unis), année modèle 1989 ; chiffre de contrôle "
           "faux (« X » au lieu de « 1 ») : vérifiez la saisie.";
    QTest::newRow("China, mistyped") << "LRW3E7FA9MC123456"
                                     << "VIN : Tesla (Chine), année modèle possible 1991 ou 2021 ; "
                                        "chiffre de contrôle faux (« 9 » au lieu de « 8 ») : "
                                        "vérifiez la saisie.";
    QTest::newRow("Europe without a check digit")
        << "WVWZZZAUZFW123456"
        << "VIN : Volkswagen (Allemagne), année modèle possible 1985 ou 2015 ; chiffre de contrôle "
           "absent ou faux (courant hors d'Amérique du Nord).";
    QTest::newRow("no year code, unknown maker")
        << "VF9SC2C28ZM795123"
        << "VIN : constructeur inconnu (WMI VF9, France), pas d'année modèle codée (« Z ») ; "
           "chiffre de contrôle absent ou faux (courant hors d'Amérique du Nord).";
    QTest::newRow("a zone only") << "BAAAAAAA9AAAAAAAA"
                                 << "VIN : constructeur inconnu (WMI BAA, Afrique), année modèle "
                                    "possible 1980 ou 2010 ; chiffre de contrôle juste.";
    QTest::newRow("nothing known") << "HAAAAAAA2AAAAAAAA"
                                   << "VIN : constructeur et pays inconnus (WMI HAA), année modèle "
                                      "possible 1980 ou 2010 ; chiffre de contrôle juste.";
}

void TestVin::messages() {
    QFETCH(QString, vin);
    QTEST(text(zelvan::decodeVin(vin.toStdString(), kYear).message), "message");
}

// A table that says something twice or cannot be read is caught line by line.
void TestVin::tableProblems_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("problem");
    QTest::newRow("overlapping countries") << "pays VA-VG Autriche"
                                           << "ligne 3 : plage VA-VG : déjà attribuée à France";
    QTest::newRow("WMI said twice") << "wmi VF1 Alpine"
                                    << "ligne 3 : WMI VF1 déjà nommé";
    QTest::newRow("range across first characters") << "pays VA-WB Autriche"
                                                   << "ligne 3 : plage « VA-WB » illisible";
    QTest::newRow("range backwards") << "pays VZ-VS Espagne"
                                     << "ligne 3 : plage « VZ-VS » illisible";
    QTest::newRow("WMI with an O") << "wmi VO1 Renault"
                                   << "ligne 3 : WMI « VO1 » : deux ou trois caractères du VIN";
    QTest::newRow("no name") << "wmi VF3"
                             << "ligne 3 : entrée sans nom";
    QTest::newRow("empty country") << "wmi VF3 Peugeot |"
                                   << "ligne 3 : WMI VF3 sans constructeur ou sans pays";
    QTest::newRow("unknown word") << "marque VF3 Peugeot"
                                  << "ligne 3 : mot « marque » inconnu";
}

void TestVin::tableProblems() {
    QFETCH(QString, line);
    const std::string table = "pays VF-VR France\nwmi VF1 Renault\n" + line.toStdString() + "\n";
    const zelvan::WmiTable t(table);
    QCOMPARE(t.problems().size(), std::size_t{1});
    QTEST(text(t.problems().front()), "problem");
    // What was read before stays.
    QCOMPARE(text(t.maker("VF1")->maker), QStringLiteral("Renault"));
    QCOMPARE(text(std::string(t.country('V', 'F'))), QStringLiteral("France"));
}

// The endpoint on the real server: a session is needed, and any signed-in user gets the decode.
void TestVin::endpoint() {
    ServerFixture server;
    QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));

    const std::string reply = server.get("/vin?VIN=1m8gdm9axkp042788", 1);
    QVERIFY2(reply.rfind("<?xml", 0) == 0, reply.c_str());
    QCOMPARE(element(reply, "LogItems"), QString());
    QCOMPARE(element(reply, "VIN"), QStringLiteral("1M8GDM9AXKP042788"));
    QCOMPARE(element(reply, "Valide"), QStringLiteral("Oui"));
    QCOMPARE(element(reply, "ChiffreControle"), QStringLiteral("juste"));
    QCOMPARE(element(reply, "ChiffreCalcule"), QStringLiteral("X"));
    QCOMPARE(element(reply, "WMI"), QStringLiteral("1M8"));
    QCOMPARE(element(reply, "Constructeur"), QStringLiteral("Motor Coach Industries"));
    QCOMPARE(element(reply, "Pays"), QStringLiteral("États-Unis"));
    QCOMPARE(element(reply, "Zone"), QStringLiteral("Amérique du Nord"));
    QCOMPARE(element(reply, "Annees"), QStringLiteral("<Annee>1989</Annee>\n"));
    QVERIFY(element(reply, "Message").startsWith(u"VIN : Motor Coach Industries (États-Unis)"));

    // A European VIN as a salesman of the other dealership types it, blanks and all; a
    // mismatch is a warning on a VIN that stays valid.
    const std::string european = server.get("/vin?VIN=WVW ZZZ AUZ FW123456", 4);
    QCOMPARE(element(european, "Valide"), QStringLiteral("Oui"));
    QCOMPARE(element(european, "ChiffreControle"), QStringLiteral("faux"));
    QCOMPARE(element(european, "Constructeur"), QStringLiteral("Volkswagen"));
    QVERIFY(element(european, "Annees").count(u"<Annee>") >= 1);

    // No VIN: the text escaped, its French reason, nothing decoded.
    const std::string bad = server.get("/vin?VIN=VF1%3C%C3%A9%26O", 2);
    QCOMPARE(element(bad, "Valide"), QStringLiteral("Non"));
    QCOMPARE(element(bad, "VIN"), QStringLiteral("VF1&lt;é&amp;O"));
    QCOMPARE(element(bad, "ChiffreControle"), QString());
    QCOMPARE(element(bad, "Constructeur"), QString());
    QCOMPARE(element(bad, "Annees"), QString());
    QVERIFY(element(bad, "Message").startsWith(u"VIN non valable : il compte 7 caractères"));
    // An older client's Latin-1 byte reads as that letter.
    QCOMPARE(element(server.get("/vin?VIN=VF1%E9", 1), "VIN"), QStringLiteral("VF1é"));
    QCOMPARE(element(server.get("/vin", 1), "Message"), QStringLiteral("Aucun VIN saisi."));
    // Two VINs: the server does not choose.
    const std::string two = server.get("/vin?VIN=1M8GDM9AXKP042788&VIN=VF1RJA00X6L123456", 1);
    QVERIFY(element(two, "LogItems").contains(u"Un seul VIN par requête."));
    QCOMPARE(element(two, "Constructeur"), QStringLiteral("<none>"));

    // Without a session: the refusal, no decode.
    for (const std::string& path : {std::string("/s/none/vin?VIN=1M8GDM9AXKP042788"),
                                    std::string("/vin?VIN=1M8GDM9AXKP042788")}) {
        const auto res = server.getRaw(path);
        QVERIFY(res);
        QVERIFY2(res->body.find("Motor Coach") == std::string::npos, res->body.c_str());
        if (path.rfind("/s/", 0) == 0)
            QVERIFY(res->body.find(zelvan::kSessionExpired) != std::string::npos);
        else
            QCOMPARE(res->status, 404); // never served before sessions
    }
}

QTEST_GUILESS_MAIN(TestVin)
#include "test_vin.moc"
