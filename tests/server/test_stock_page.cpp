// The managers' stock page on the real server, SQLite and PostgreSQL: who may read it, the
// aging bands at their edges, the editor's margin, filters and sorts of the query string, the
// stored texts escaped, a vehicle's sale price from the audit trail, and the CSV export read
// back by the stock import.

#include "support/both_backends.h"
#include "support/server_command.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// The fixture's stock, by registration: entered that many days ago (none: no entry date).
struct Fixture {
    int id;
    int type;
    const char* statutVD;
    const char* site;
    const char* brand;
    const char* model;
    int enteredDaysAgo; // -1: no entry date
    int soldAfterDays;  // -1: not sold
    int purchase, sale; // 0: none
};
const Fixture kStock[] = {
    {7001, 1, nullptr, "LYON", "RENAULT", "CLIO", 30, -1, 10000, 12900},
    {7002, 1, nullptr, "LYON", "RENAULT", "MEGANE", 31, -1, 14000, 16500},
    {7003, 1, nullptr, "VILLEFRANCHE", "PEUGEOT", "208", 60, -1, 9000, 11000},
    {7004, 1, nullptr, "LYON", "PEUGEOT", "308", 61, -1, 15000, 18000},
    {7005, 3, "DIRECTION", "LYON", "SKODA", "OCTAVIA", 90, -1, 20000, 0},
    {7006, 2, nullptr, "VILLEFRANCHE", "<b>SKODA & Co</b>", "KAROQ \"S\"", 91, -1, 25000, 30000},
    {7007, 1, nullptr, "LYON", "RENAULT", "CAPTUR", 200, 10, 11000, 13000},
    {7008, 2, "DEMONSTRATION", "VILLEFRANCHE", "ALFA ROMEO", "GIULIA", -1, -1, 30000, 0},
};

QString plate(int id) {
    return QString("ST-%1-AA").arg(id % 1000, 3, 10, QChar('0'));
}
QString daysAgo(int days) {
    return QDate::currentDate().addDays(-days).toString(Qt::ISODate);
}

// The registrations of the vehicle table's rows, in order.
QStringList platesOf(const QString& page) {
    const int table = page.indexOf("<table class=\"stock\">");
    QStringList out;
    if (table < 0)
        return out;
    const QString rows = page.mid(table, page.indexOf("</table>", table) - table);
    static const QRegularExpression re("<td>(ST-\\d{3}-AA)</td>");
    for (auto it = re.globalMatch(rows); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// The row of the vehicle table that holds the registration.
QString rowOf(const QString& page, const QString& registration) {
    const int at = page.indexOf("<td>" + registration + "</td>");
    if (at < 0)
        return {};
    const int start = page.lastIndexOf("<tr", at);
    return page.mid(start, page.indexOf("</tr>", at) - start);
}

} // namespace

class TestStockPage : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    httplib::Result fetch(int idUser, const std::string& query) const {
        return server_->client()->Get(server_->session(idUser) + "stock" +
                                      (query.empty() ? "" : "?" + query));
    }
    QString page(const std::string& query, int idUser = 3) const {
        const auto res = fetch(idUser, query);
        return res && res->status == 200 ? QString::fromStdString(res->body) : QString();
    }
    QString sql(const QString& statement) const { return server_->sql(statement); }
    void joinGerants(int idUser) const {
        QCOMPARE(sql(QString("INSERT INTO tUserGroups (idUser, idGroup) SELECT %1, idGroup FROM"
                             " tGroups WHERE GroupName = 'GERANTS'")
                         .arg(idUser)),
                 QString());
    }

public:
    explicit TestStockPage(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        ZELVAN_START_SERVER(server_, backend_, QStringList());
        // The demo's vehicles leave the stock; the fixture's, and one delivered, come in.
        QCOMPARE(sql("UPDATE tVehicles SET DateLivraison = '2024-12-31' WHERE Concession ="
                     " 'ZELVAN'"),
                 QString());
        const auto quoted = [](const char* s) {
            return s ? "'" + QString::fromUtf8(s).replace("'", "''") + "'" : QString("NULL");
        };
        for (const Fixture& v : kStock) {
            const QString entry =
                v.enteredDaysAgo < 0 ? "NULL" : "'" + daysAgo(v.enteredDaysAgo) + "'";
            const QString sold = v.soldAfterDays < 0
                                     ? "NULL"
                                     : "'" + daysAgo(v.enteredDaysAgo - v.soldAfterDays) + "'";
            QCOMPARE(
                sql(QString("INSERT INTO tVehicles (idVO, idTVO, TypeVO, StatutVD,"
                            " Concession, Site, idOwner, NVO, Immatriculation, InfoMarque,"
                            " InfoModele, DateEntree, DateOrdre, PrixAchat, PrixVente, ModeTVA)"
                            " VALUES (%1, %1, %2, %3, 'ZELVAN', '%4', 3, %5, '%6', %7, %8, %9,"
                            " %10, %11, %12, 1)")
                        .arg(v.id)
                        .arg(v.type)
                        .arg(quoted(v.statutVD), v.site)
                        .arg(v.id - 6200)
                        .arg(plate(v.id), quoted(v.brand), quoted(v.model), entry, sold)
                        .arg(v.purchase)
                        .arg(v.sale ? QString::number(v.sale) : QString("NULL"))),
                QString());
        }
        QCOMPARE(sql("INSERT INTO tVehicles (idVO, idTVO, TypeVO, Concession, Site, idOwner, NVO,"
                     " Immatriculation, InfoMarque, InfoModele, DateEntree, DateLivraison)"
                     " VALUES (7009, 7009, 1, 'ZELVAN', 'LYON', 3, 809, 'ST-009-AA', 'RENAULT',"
                     " 'CLIO', '" +
                     daysAgo(100) + "', '" + daysAgo(1) + "')"),
                 QString());
        QCOMPARE(sql("INSERT INTO \"tVO - Frevo\" (idFrevo, idVO, DateFrevo, TypeFrevo, MontantHT)"
                     " VALUES (97001, 7001, '" +
                     daysAgo(20) + "', 'INTERNE', 200), (97002, 7001, NULL, 'EXTERNE', 300.4)"),
                 QString());
        // The accountant also manages.
        joinGerants(2);
    }
    void cleanupTestCase() { server_.reset(); }

    void rights_data() {
        QTest::addColumn<int>("idUser");
        QTest::addColumn<std::string>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const QString refused = "La page du stock est réservée aux groupes SUPERADMINS et GERANTS.";
        QTest::newRow("salesman") << 1 << std::string() << 403 << refused;
        QTest::newRow("salesman's export")
            << 1 << std::string("format=csv&genre=vo") << 403 << refused;
        QTest::newRow("salesman's vehicle") << 1 << std::string("vehicule=7001") << 403 << refused;
        QTest::newRow("another dealership's salesman") << 4 << std::string() << 403 << refused;
        QTest::newRow("manager") << 2 << std::string() << 200 << "ST-001-AA";
        QTest::newRow("administrator") << 3 << std::string() << 200 << "ST-001-AA";
        QTest::newRow("no session") << 0 << std::string() << 403 << "Session expirée";
    }
    void rights() {
        QFETCH(int, idUser);
        QFETCH(std::string, query);
        const auto res = fetch(idUser, query);
        QVERIFY(res);
        QTEST(res->status, "status");
        QCOMPARE(res->get_header_value("Content-Type"), "text/html; charset=UTF-8");
        QFETCH(QString, text);
        QVERIFY2(QString::fromStdString(res->body).contains(text), res->body.c_str());
    }

    // A manager's history link leads somewhere: the vehicle's history, not a customer's.
    void managerReadsVehicleHistory() {
        const auto client = server_->client();
        const auto vehicle = client->Get(server_->session(2) + "history?idVO=7001");
        QVERIFY(vehicle);
        QCOMPARE(vehicle->status, 200);
        const auto customer = client->Get(server_->session(2) + "history?idClient=1");
        QVERIFY(customer);
        QCOMPARE(customer->status, 403);
        QVERIFY(customer->body.find("réservé au groupe SUPERADMINS") != std::string::npos);
    }

    // Each dealership sees its own stock only, whatever the address asks for.
    void otherDealershipInvisible() {
        for (const std::string& query : {std::string(), std::string("concession=ALPES"),
                                         std::string("UserConcession=ALPES&site=ANNECY")}) {
            const QString mine = page(query);
            QVERIFY(!mine.contains("GA-101-AL"));
            QVERIFY(!mine.contains("ANNECY"));
        }
        const auto res = fetch(3, "vehicule=201");
        QVERIFY(res);
        QCOMPARE(res->status, 404);
        QVERIFY(res->body.find("Véhicule introuvable dans le stock : 201.") != std::string::npos);

        joinGerants(4);
        const QString theirs = page("concession=ZELVAN", 4);
        QVERIFY2(theirs.contains("GA-101-AL"), qPrintable(theirs));
        QVERIFY(!theirs.contains("ST-001-AA"));
        // Their cancelled new vehicle has left the stock.
        QVERIFY(theirs.contains("GA-103-AL"));
        QVERIFY(!theirs.contains("<td class=\"number\">7201</td>"));
    }

    // Days and band of each vehicle: 30 is the first band's last day, 31 the second's first,
    // and so on; a sold vehicle counts to its order date; no entry date, no band of age.
    void bandsAtTheirEdges_data() {
        QTest::addColumn<QString>("registration");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("band");
        QTest::newRow("30 days") << "ST-001-AA"
                                 << "30"
                                 << "0 à 30 jours";
        QTest::newRow("31 days") << "ST-002-AA"
                                 << "31"
                                 << "31 à 60 jours";
        QTest::newRow("60 days") << "ST-003-AA"
                                 << "60"
                                 << "31 à 60 jours";
        QTest::newRow("61 days") << "ST-004-AA"
                                 << "61"
                                 << "61 à 90 jours";
        QTest::newRow("90 days") << "ST-005-AA"
                                 << "90"
                                 << "61 à 90 jours";
        QTest::newRow("91 days") << "ST-006-AA"
                                 << "91"
                                 << "Plus de 90 jours";
        QTest::newRow("sold 10 days after entry") << "ST-007-AA"
                                                  << "10"
                                                  << "0 à 30 jours";
        QTest::newRow("no entry date") << "ST-008-AA"
                                       << "—"
                                       << "Sans date d'entrée";
    }
    void bandsAtTheirEdges() {
        QFETCH(QString, registration);
        const QString row = rowOf(page(""), registration);
        QVERIFY2(!row.isEmpty(), qPrintable(registration));
        QFETCH(QString, days);
        QFETCH(QString, band);
        QVERIFY2(row.contains("<td class=\"number\"><strong>" + days +
                              "</strong></td><td><span"
                              " class=\"band band-"),
                 qPrintable(row));
        QVERIFY2(row.contains("\">" + band + "</span>"), qPrintable(row));
    }

    // The bands' counts and capital (purchase price and costs), a delivered vehicle left out.
    void bandTotals() {
        const QString p = page("");
        QVERIFY(!p.contains("ST-009-AA"));
        const int total = p.indexOf("<tr class=\"total\"><td colspan=\"2\">Total</td>");
        QVERIFY(total > 0);
        const QString line = p.mid(total, p.indexOf("</tr>", total) - total);
        QVERIFY2(line.contains("<td class=\"number\">2</td><td class=\"number\">2</td>"
                               "<td class=\"number\">2</td><td class=\"number\">1</td>"
                               "<td class=\"number\">1</td><td class=\"number\">8</td>"),
                 qPrintable(line));
        const int capital = p.indexOf("<tr class=\"capital\">");
        const QString money = p.mid(capital, p.indexOf("</tr>", capital) - capital);
        for (const char* amount : {"21\u202f500\u00a0€", "23\u202f000\u00a0€", "35\u202f000\u00a0€",
                                   "25\u202f000\u00a0€", "30\u202f000\u00a0€"})
            QVERIFY2(money.contains(QString::fromUtf8(amount)), qPrintable(money));
        // The chart says the same in its texts.
        QVERIFY(p.contains("<svg class=\"chart aging\""));
        QVERIFY(p.contains(QString::fromUtf8(">2 véhicules</text>")));
        QVERIFY(p.contains(QString::fromUtf8(">21\u202f500\u00a0€ immobilisés</text>")));
    }

    // Costs are the lines' total, the margin the record editor's (VAT on the margin, mode 0).
    void costsAndMargin() {
        const QString row = rowOf(page(""), "ST-001-AA");
        QVERIFY2(row.contains(QString::fromUtf8("<td class=\"number\">500,40\u00a0€</td>")),
                 qPrintable(row));
        // 12 900 − 12 900 / 1.196 × 0.196 (rounded to the cent) = 10 785,95.
        QVERIFY2(row.contains(QString::fromUtf8("<td class=\"number\">10\u202f785,95\u00a0€</td>")),
                 qPrintable(row));
    }

    void filters_data() {
        QTest::addColumn<std::string>("query");
        QTest::addColumn<QStringList>("plates");
        QTest::newRow("site") << std::string("site=villefranche")
                              << QStringList{"ST-003-AA", "ST-008-AA", "ST-006-AA"};
        QTest::newRow("kind") << std::string("genre=vd") << QStringList{"ST-005-AA", "ST-008-AA"};
        QTest::newRow("brand, any case")
            << std::string("marque=peugeot") << QStringList{"ST-004-AA", "ST-003-AA"};
        QTest::newRow("brand as a form writes its blank")
            << std::string("marque=ALFA+ROMEO") << QStringList{"ST-008-AA"};
        QTest::newRow("brand escaped")
            << std::string("marque=ALFA%20ROMEO") << QStringList{"ST-008-AA"};
        QTest::newRow("band") << std::string("tranche=31-60")
                              << QStringList{"ST-002-AA", "ST-003-AA"};
        QTest::newRow("no date") << std::string("tranche=sans-date") << QStringList{"ST-008-AA"};
        QTest::newRow("together") << std::string("site=LYON&genre=vo&tranche=0-30")
                                  << QStringList{"ST-001-AA", "ST-007-AA"};
        QTest::newRow("nothing") << std::string("site=LYON&genre=vn") << QStringList();
    }
    void filters() {
        QFETCH(std::string, query);
        const QString p = page(query);
        QVERIFY(!p.isEmpty());
        QTEST(platesOf(p), "plates");
    }

    void sorts_data() {
        QTest::addColumn<std::string>("query");
        QTest::addColumn<QString>("order");
        QTest::newRow("default: site, kind, oldest first") << std::string() << "4 2 1 7 5 3 8 6";
        QTest::newRow("days, oldest first") << std::string("tri=jours") << "6 5 4 3 2 1 7 8";
        QTest::newRow("days, newest first, none last")
            << std::string("tri=jours&ordre=asc") << "7 1 2 3 4 5 6 8";
        QTest::newRow("purchase price") << std::string("tri=achat") << "8 6 5 4 2 7 1 3";
        QTest::newRow("brand") << std::string("tri=marque") << "6 8 3 4 7 1 2 5";
        QTest::newRow("sale price, none last")
            << std::string("tri=vente&ordre=asc") << "3 1 7 2 4 6 5 8";
    }
    void sorts() {
        QFETCH(std::string, query);
        QFETCH(QString, order);
        QStringList expected;
        for (const QString& n : order.split(' '))
            expected << plate(7000 + n.toInt());
        QCOMPARE(platesOf(page(query)), expected);
    }

    void badParameters_data() {
        QTest::addColumn<std::string>("query");
        QTest::addColumn<QString>("text");
        QTest::newRow("customers") << std::string("genre=cl") << "Genre inconnu : vo, vd ou vn.";
        QTest::newRow("band") << std::string("tranche=99") << "Tranche inconnue";
        QTest::newRow("sort") << std::string("tri=prix") << "Tri inconnu";
        QTest::newRow("order") << std::string("ordre=haut") << "Ordre inconnu : asc ou desc.";
        QTest::newRow("page") << std::string("page=0") << "Page : un nombre à partir de 1.";
        QTest::newRow("twice") << std::string("site=LYON&site=VILLEFRANCHE")
                               << "Paramètre « site » donné plusieurs fois.";
        QTest::newRow("format") << std::string("format=pdf") << "Format inconnu";
        QTest::newRow("csv of every kind") << std::string("format=csv") << "choisissez un genre";
        QTest::newRow("vehicle") << std::string("vehicule=7001%20or%201=1")
                                 << "Véhicule : son numéro (idVO), un nombre.";
    }
    void badParameters() {
        QFETCH(std::string, query);
        const auto res = fetch(3, query);
        QVERIFY(res);
        QCOMPARE(res->status, 400);
        QFETCH(QString, text);
        QVERIFY2(QString::fromStdString(res->body).contains(text), res->body.c_str());
    }

    // A brand and model stored with markup are text on the page, in the table, the filter's
    // list and the vehicle's title alike.
    void storedTextsEscaped() {
        for (const std::string& query : {std::string(), std::string("vehicule=7006")}) {
            const QString p = page(query);
            QVERIFY(!p.isEmpty());
            QVERIFY(!p.contains("<b>SKODA"));
            QVERIFY(!p.contains("KAROQ \"S\""));
            QVERIFY2(p.contains("&lt;b&gt;SKODA &amp; Co&lt;/b&gt;"), qPrintable(p));
        }
        QVERIFY(page("").contains("<option value=\"&lt;b&gt;SKODA &amp; Co&lt;/b&gt;\">"));
        QVERIFY(page("").contains("KAROQ &quot;S&quot;"));
    }

    // Every accepted change of the sale price, oldest first, by users of the dealership; other
    // writes and a write of the same price are no change.
    void priceHistory() {
        for (const char* set :
             {"PrixVente=15900", "KMS=42000", "PrixVente=15500", "PrixVente=15500.00"}) {
            const std::string reply = server_->get(
                std::string("/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set ") +
                    set + " where (idVO=7002)",
                3);
            QVERIFY2(reply.find("<LogItem>") == std::string::npos, reply.c_str());
        }
        // The first change ten days ago: a step of its own on the chart.
        QCOMPARE(sql("UPDATE tAudit SET At = '" + daysAgo(10) +
                     " 09:00:00' WHERE RowKey = 'idVO=7002' AND NewValues LIKE 'PrixVente=15900%'"),
                 QString());
        // A row of another dealership's user about the same number is not this vehicle's.
        QCOMPARE(sql("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey, OldValues,"
                     " NewValues) VALUES ('2026-01-01 10:00:00', 4, 'UPDATE', 'tVehicles',"
                     " 'idVO=7002', 'PrixVente=1\n', 'PrixVente=2\n')"),
                 QString());
        const QString p = page("vehicule=7002");
        QVERIFY2(p.contains("<h1>Prix de vente : VO n° 802 RENAULT MEGANE</h1>"), qPrintable(p));
        const int table = p.indexOf("<th>Quand</th>");
        QVERIFY(table > 0);
        const QString changes = p.mid(table, p.indexOf("</table>", table) - table);
        QCOMPARE(changes.count("<tr>"), 2);
        QVERIFY2(changes.contains(QString::fromUtf8(
                     "<td>admin (Alain LEFEVRE)</td><td class=\"number\">16\u202f500,00\u00a0€</td>"
                     "<td class=\"number\">15\u202f900,00\u00a0€</td>"
                     "<td class=\"number\">-600,00\u00a0€</td>")),
                 qPrintable(changes));
        QVERIFY(
            changes.contains(QString::fromUtf8("<td class=\"number\">15\u202f900,00\u00a0€</td>"
                                               "<td class=\"number\">15\u202f500,00\u00a0€</td>")));
        QVERIFY(!changes.contains(QString::fromUtf8("2,00\u00a0€")));
        // The chart: the price before the first change, then each change.
        QVERIFY(p.contains("<svg class=\"chart prices\""));
        QCOMPARE(p.count("class=\"price-dot\""), 3);
        QVERIFY(p.contains(QString::fromUtf8(">16\u202f500\u00a0€</text>")));
        QVERIFY(p.contains(QString::fromUtf8(">15\u202f500\u00a0€</text>")));
        // The table's link leads here.
        QVERIFY(page("").contains("<a href=\"stock?vehicule=7002\">Prix</a>"));
    }

    // The table's vehicles of one kind as the import reads them, in the table's order; read
    // back by the import into the emptied stock, they export again to the same bytes.
    void csvRoundTrip() {
        const std::string query = "format=csv&genre=vo&site=LYON&tri=jours";
        const auto first = fetch(3, query);
        QVERIFY(first);
        QCOMPARE(first->status, 200);
        QCOMPARE(first->get_header_value("Content-Type"), "text/csv; charset=UTF-8");
        QCOMPARE(first->get_header_value("Content-Disposition"),
                 "attachment; filename=\"stock-vo.csv\"");
        const QByteArray bytes = QByteArray::fromStdString(first->body);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFN° de stock;Site;Marque;Modèle;"));
        QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), 6); // header, four vehicles, the end
        QVERIFY(lines[1].startsWith("804;LYON;PEUGEOT;308;"));
        QVERIFY(lines[2].startsWith("802;LYON;RENAULT;MEGANE;"));
        QVERIFY(lines[3].startsWith("801;LYON;RENAULT;CLIO;"));
        QVERIFY(lines[4].startsWith("807;LYON;RENAULT;CAPTUR;"));
        QVERIFY(lines[3].contains(";10000,00;"));
        // The manager exports too.
        const auto managers = fetch(2, query);
        QVERIFY(managers);
        QCOMPARE(managers->body, first->body);

        const QString before = page("genre=vo&site=LYON&tri=jours");
        QCOMPARE(sql("DELETE FROM \"tVO - Frevo\" WHERE idVO IN (7001, 7002, 7004, 7007)"),
                 QString());
        QCOMPARE(sql("DELETE FROM tVehicles WHERE idVO IN (7001, 7002, 7004, 7007)"), QString());
        QVERIFY(platesOf(page("genre=vo&site=LYON")).isEmpty());
        const QString file = server_->dir() + "/stock-vo.csv";
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        const Run imported = runServer(
            {"--db", server_->adminTarget(), "import", "--kind", "vo", "--login", "admin", file});
        QVERIFY2(imported.code == 0, qPrintable(describe(imported)));

        const auto again = fetch(3, query);
        QVERIFY(again);
        const QList<QByteArray> againLines = QByteArray::fromStdString(again->body).split('\n');
        QCOMPARE(againLines.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(againLines[i], lines[i]);
        const QString after = page("genre=vo&site=LYON&tri=jours");
        QCOMPARE(platesOf(after), platesOf(before));
        for (const QString& registration : platesOf(before)) {
            // Days and band the same; the cost lines are not part of the file.
            static const QRegularExpression days("<strong>[^<]*</strong></td><td><span[^>]*>"
                                                 "[^<]*</span>");
            QCOMPARE(days.match(rowOf(after, registration)).captured(0),
                     days.match(rowOf(before, registration)).captured(0));
        }
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestStockPage)
#include "test_stock_page.moc"
