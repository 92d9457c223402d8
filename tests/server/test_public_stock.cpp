// The public stock pages and the listing sites' feeds against the real server, on SQLite and
// PostgreSQL: only the published used vehicles for sale of the dealership, nothing else of the
// database (secrets planted in the fixture are searched in every byte), the schema.org Car
// JSON-LD parsed, ETag and 304, the feeds behind the dealership's token (set on the
// administration page) parsed by xmllint and a CSV reader, and vehicles that are unpublished or
// sold leaving them.

#include "support/both_backends.h"

#include "session/session_token.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// Texts planted in the fixture that no public answer may hold: a purchase price, a cost line,
// an internal remark, a buyer, a customer, a user, the VIN while the setting is off.
const QStringList kSecrets = {
    "98765",          "98\u202F765",  "4321",   "NOTE-INTERNE",    "FOURNISSEUR-CACHE",
    "ACHETEUR-CACHE", "CLIENT-CACHE", "DUPONT", "VINSECRET0000102"};

// A stored text that would end the JSON-LD's script and run another.
const char kHostileVersion[] = "MEGANE </script><script>alert(\"x\")</script> & Cie";

} // namespace

class TestPublicStock : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;
    std::string feedToken_;

    QString sql(const QString& statement) { return server_->sql(statement); }

    httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
        return server_->client()->Get(path, headers);
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

    // A form of the administration posted from its own page, with the session's token.
    httplib::Result adminPost(const std::string& action, const std::string& fields) {
        const std::string session = server_->session(3);
        const auto form = server_->client()->Get(session + "admin/concession");
        const QRegularExpression token("name=\"jeton\" value=\"([0-9a-f]+)\"");
        const std::string jeton =
            form ? token.match(QString::fromStdString(form->body)).captured(1).toStdString() : "";
        return server_->client()->Post(session + "admin/" + action, {{"Origin", origin()}},
                                       fields + "&jeton=" + jeton,
                                       "application/x-www-form-urlencoded");
    }

    // A write of the control, as the user: its LogItems (empty when it was accepted).
    QString update(const std::string& sets, int idVO, int idUser = 3) {
        const std::string reply =
            server_->get("/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update "
                         "tVehicles set " +
                             sets + " where (idVO=" + std::to_string(idVO) + ")",
                         idUser);
        const std::size_t open = reply.find("<LogItems>"), close = reply.find("</LogItems>");
        return open == std::string::npos || close == std::string::npos
                   ? QString::fromStdString(reply)
                   : QString::fromStdString(reply.substr(open + 10, close - open - 10));
    }

    std::string feed(const char* file) {
        const auto res = get("/feeds/ZELVAN/" + std::string(file) + "?jeton=" + feedToken_);
        return res && res->status == 200 ? res->body : std::string();
    }

    // The JSON-LD of a vehicle's page, parsed; empty when there is none or it does not parse.
    static QJsonObject jsonLd(const std::string& page) {
        const QString html = QString::fromStdString(page);
        const QRegularExpression script("<script type=\"application/ld\\+json\">(.*?)</script>",
                                        QRegularExpression::DotMatchesEverythingOption);
        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson(script.match(html).captured(1).toUtf8(), &error);
        return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
    }

    // The feed's listings, each as its fields: "make", "mileage/value", "image/url" (in order,
    // joined by blanks), "address/city" ...
    static QList<QMap<QString, QString>> listings(const std::string& xml) {
        QList<QMap<QString, QString>> out;
        QXmlStreamReader r(QByteArray::fromStdString(xml));
        QStringList path;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                if (r.name() == u"listing")
                    out.append(QMap<QString, QString>());
                QString name = r.name().toString();
                if (name == "component")
                    name = r.attributes().value("name").toString();
                path << name;
            } else if (r.isEndElement()) {
                path.removeLast();
            } else if (r.isCharacters() && !r.isWhitespace() && !out.isEmpty() && path.size() > 2) {
                const QString key = path.mid(2).join('/');
                QString& value = out.last()[key];
                if (!value.isEmpty() && key.startsWith("image"))
                    value += ' ';
                value += r.text().toString();
            }
        }
        return r.hasError() ? QList<QMap<QString, QString>>() : out;
    }

    // The CSV read by Python's csv module: its rows as maps of the header's names.
    static QList<QMap<QString, QString>> csvRows(const std::string& csv) {
        QProcess python;
        python.start("python3", {"-c", "import csv, io, json, sys\n"
                                       "rows = list(csv.DictReader(io.StringIO(sys.stdin.read(),"
                                       " newline='')))\nprint(json.dumps(rows))"});
        python.write(QByteArray::fromStdString(csv));
        python.closeWriteChannel();
        if (!python.waitForFinished(20000) || python.exitCode() != 0)
            return {};
        QList<QMap<QString, QString>> out;
        for (const QJsonValue& row :
             QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
            QMap<QString, QString> fields;
            const QJsonObject o = row.toObject();
            for (auto it = o.begin(); it != o.end(); ++it)
                fields[it.key()] = it.value().toString();
            out.append(fields);
        }
        return out;
    }

    static QString ids(const QList<QMap<QString, QString>>& rows) {
        QStringList out;
        for (const auto& row : rows)
            out << row.value("vehicle_id");
        out.sort();
        return out.join(',');
    }

public:
    explicit TestPublicStock(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        ZELVAN_START_SERVER(server_, backend_, QStringList());
        // Published: 102, 106, 108 and 112 (used, for sale, photos on 102 and 106).
        // Secrets on 102; a hostile version on 106; 102's photos in the reverse of their
        // links' order. Published but not shown: 101 (sold), 137 (new), ALPES's 201.
        for (const QString& statement : {
                 QString("UPDATE tVehicles SET Publie = FALSE WHERE idVO NOT IN (102, 106, 108,"
                         " 112)"),
                 QString("UPDATE tVehicles SET PrixAchat = 98765.43, Commentaires = "
                         "'NOTE-INTERNE', NumeroSerie = 'VINSECRET0000102', Fournisseur = "
                         "'FOURNISSEUR-CACHE' WHERE idVO = 102"),
                 QString("INSERT INTO \"tVO - Frevo\" (idFrevo, idVO, LibelleFrevo, NomFournisseur,"
                         " TypeFrevo, MontantHT) VALUES (9901, 102, 'Carrosserie',"
                         " 'FOURNISSEUR-CACHE', 'EXTERNE', 4321.09)"),
                 QString("UPDATE \"tVO - Liens Images\" SET NumImage = 3 - NumImage WHERE idVO = "
                         "102"),
                 QString("UPDATE tVehicles SET InfoVersion = '%1' WHERE idVO = 106")
                     .arg(QString(kHostileVersion).replace("'", "''")),
                 QString("UPDATE tVehicles SET Publie = TRUE, Acheteur = 'ACHETEUR-CACHE' WHERE "
                         "idVO = 101"),
                 QString("UPDATE tVehicles SET Publie = TRUE WHERE idVO IN (137, 201)"),
                 QString("UPDATE tClients SET CliNom = 'CLIENT-CACHE' WHERE idClient IN (SELECT"
                         " min(idClient) FROM tClients WHERE Concession = 'ZELVAN')"),
             })
            QCOMPARE(sql(statement), QString());

        // The feed token, made on the dealership's page and shown once.
        const auto made = adminPost("jeton-flux", "");
        QVERIFY(made && made->status == 200);
        QCOMPARE(made->get_header_value("Cache-Control"), std::string("no-store"));
        const QRegularExpression shown("id=\"jeton-flux\">([0-9a-f]{64})<");
        feedToken_ = shown.match(QString::fromStdString(made->body)).captured(1).toStdString();
        QVERIFY2(!feedToken_.empty(), made->body.c_str());
    }
    void cleanupTestCase() { server_.reset(); }

    void listsTheVehiclesForSale() {
        const auto res = get("/stock/ZELVAN/");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(res->get_header_value("Content-Type"), std::string("text/html; charset=UTF-8"));
        const QString page = QString::fromStdString(res->body);
        const QRegularExpression link("<li><a href=\"(\\d+)\">");
        QStringList shown;
        for (auto it = link.globalMatch(page); it.hasNext();)
            shown << it.next().captured(1);
        QCOMPARE(shown.join(','), QString("102,106,108,112"));
        // The facts a buyer reads, and 102's default photo: its first by number.
        QVERIFY2(page.contains("RENAULT MEGANE TCE 140 BUSINESS"), qPrintable(page));
        QVERIFY(page.contains("src=\"photos/V0000102-02m.jpg\""));
        QVERIFY(page.contains("AUTOMATIQUE"));
        // Without its slash, the address is sent to the one with it.
        const auto bare = get("/stock/ZELVAN");
        QVERIFY(bare && bare->status == 301);
        QCOMPARE(bare->get_header_value("Location"), std::string("/stock/ZELVAN/"));
    }

    // A long list in pages of 48: each page links the others, a page past the last is not
    // there, and the first one has no second address.
    void longListInPages() {
        for (int i = 0; i < 50; ++i)
            QCOMPARE(sql(QString("INSERT INTO tVehicles (idVO, idTVO, TypeVO, Concession, Site,"
                                 " NVO, InfoMarque, InfoModele, KMS, PrixVente, Publie) VALUES"
                                 " (%1, %1, 1, 'ZELVAN', 'LYON', %1, 'DACIA', 'SANDERO', 1000,"
                                 " 9000, TRUE)")
                             .arg(90001 + i)),
                     QString());
        const auto removed = qScopeGuard(
            [this] { sql("DELETE FROM tVehicles WHERE idVO BETWEEN 90001 AND 90050"); });
        const QRegularExpression link("<li><a href=\"(\\d+)\">");
        const auto shown = [&](const std::string& path, int status = 200) {
            const auto res = get(path);
            if (!res || res->status != status)
                return QStringList{QString("status %1").arg(res ? res->status : 0)};
            QStringList ids;
            for (auto it = link.globalMatch(QString::fromStdString(res->body)); it.hasNext();)
                ids << it.next().captured(1);
            return ids;
        };
        const QStringList first = shown("/stock/ZELVAN/"), second = shown("/stock/ZELVAN/page-2");
        QCOMPARE(first.size(), 48);
        QCOMPARE(second.size(), 54 - 48);
        QCOMPARE(first.first(), QString("102")); // the list's order goes on across the pages
        QCOMPARE(second.last(), QString("90050"));
        QVERIFY(!second.contains(first.last()));
        const std::string one = get("/stock/ZELVAN/")->body,
                          two = get("/stock/ZELVAN/page-2")->body;
        QVERIFY2(one.find("<a rel=\"next\" href=\"page-2\">") != std::string::npos &&
                     one.find("rel=\"prev\"") == std::string::npos,
                 one.c_str());
        QVERIFY(two.find("<a rel=\"prev\" href=\"./\">") != std::string::npos &&
                two.find("rel=\"next\"") == std::string::npos);
        QVERIFY(one.find("Page 1 sur 2") != std::string::npos);
        QVERIFY(get("/stock/ZELVAN/")->get_header_value("ETag") !=
                get("/stock/ZELVAN/page-2")->get_header_value("ETag"));
        for (const char* missing :
             {"/stock/ZELVAN/page-3", "/stock/ZELVAN/page-1", "/stock/ZELVAN/page-0",
              "/stock/ZELVAN/page-x", "/stock/ZELVAN/page-"})
            QCOMPARE(get(missing)->status, 404);
    }

    void notFound_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("unknown dealership") << "/stock/NULLEPART/";
        QTest::newRow("not a dealership's code") << "/stock/Z%27OR%271/";
        QTest::newRow("vehicle not published") << "/stock/ZELVAN/103";
        QTest::newRow("vehicle sold") << "/stock/ZELVAN/101";
        QTest::newRow("new vehicle") << "/stock/ZELVAN/137";
        QTest::newRow("another dealership's vehicle") << "/stock/ZELVAN/201";
        QTest::newRow("no vehicle of that number") << "/stock/ZELVAN/999999";
        QTest::newRow("not a number") << "/stock/ZELVAN/102x";
        QTest::newRow("photo of a sold vehicle") << "/stock/ZELVAN/photos/V0000101-01.jpg";
        QTest::newRow("photo of an unpublished vehicle") << "/stock/ZELVAN/photos/V0000103-01.jpg";
        QTest::newRow("photo under another dealership") << "/stock/ALPES/photos/V0000102-01.jpg";
        QTest::newRow("not a photo's name") << "/stock/ZELVAN/photos/zelvan.db";
        QTest::newRow("feed of an unknown dealership") << "/feeds/NULLEPART/annonces.xml";
        QTest::newRow("feed of another format") << "/feeds/ZELVAN/annonces.json";
    }
    void notFound() {
        QFETCH(QString, path);
        const auto res = get(path.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, 404);
        QVERIFY(!res->has_header("ETag"));
        QVERIFY2(!res->body.empty() && res->body.find("introuvable") != std::string::npos,
                 res->body.c_str());
    }

    // The vehicle of ALPES is on its own dealership's page: the 404 above was the border.
    void otherDealershipHasItsOwn() {
        const auto res = get("/stock/ALPES/201");
        QVERIFY(res && res->status == 200);
        QCOMPARE(jsonLd(res->body).value("model").toString(), QString("OCTAVIA"));
    }

    void photosServedInOrder() {
        const QJsonObject car = jsonLd(get("/stock/ZELVAN/102")->body);
        const QString root = QString::fromStdString(origin()) + "/stock/ZELVAN/photos/";
        QCOMPARE(car.value("image").toArray(),
                 QJsonArray({root + "V0000102-02.jpg", root + "V0000102-01.jpg"}));
        for (const char* name : {"V0000102-01.jpg", "V0000102-02m.jpg"}) {
            const auto photo = get(std::string("/stock/ZELVAN/photos/") + name);
            QVERIFY(photo && photo->status == 200);
            QCOMPARE(photo->get_header_value("Content-Type"), std::string("image/jpeg"));
            QVERIFY(photo->body.rfind("\xFF\xD8", 0) == 0);
        }
    }

    // schema.org's Car with the fields a listing's rich result requires.
    void carJsonLd() {
        const auto res = get("/stock/ZELVAN/102");
        QVERIFY(res && res->status == 200);
        const QJsonObject car = jsonLd(res->body);
        QVERIFY2(!car.isEmpty(), res->body.c_str());
        QCOMPARE(car.value("@context").toString(), QString("https://schema.org"));
        QCOMPARE(car.value("@type").toString(), QString("Car"));
        QCOMPARE(car.value("brand").toObject().value("name").toString(), QString("RENAULT"));
        QCOMPARE(car.value("model").toString(), QString("MEGANE"));
        QCOMPARE(car.value("fuelType").toString(), QString("DIESEL"));
        const QJsonObject km = car.value("mileageFromOdometer").toObject();
        QCOMPARE(km.value("unitCode").toString(), QString("KMT"));
        QVERIFY(km.value("value").toInteger() > 0);
        const QJsonObject offer = car.value("offers").toObject();
        QCOMPARE(offer.value("@type").toString(), QString("Offer"));
        QCOMPARE(offer.value("price").toString(), QString("12300.00"));
        QCOMPARE(offer.value("priceCurrency").toString(), QString("EUR"));
        QVERIFY(!car.contains("vehicleIdentificationNumber"));
    }

    // A stored "</script>" stays text: the one script ends where the server ended it, and the
    // JSON holds the text as stored; the page shows it escaped.
    void storedTextsEscaped() {
        const auto res = get("/stock/ZELVAN/106");
        QVERIFY(res && res->status == 200);
        const QString page = QString::fromStdString(res->body);
        QCOMPARE(page.count("</script>"), 1);
        QCOMPARE(page.count("<script"), 1);
        QVERIFY(!page.contains("alert(\"x\")</"));
        QCOMPARE(jsonLd(res->body).value("vehicleConfiguration").toString(),
                 QString(kHostileVersion));
        QVERIFY(page.contains("&lt;/script&gt;&lt;script&gt;alert(&quot;x&quot;)"));
        const QString xml = QString::fromStdString(feed("annonces.xml"));
        QVERIFY(xml.contains("&lt;/script&gt;"));
        QVERIFY(!xml.contains("</script>"));
    }

    // No byte of what the database keeps for itself: every page, photo list and feed.
    void nothingElseOfTheDatabase() {
        std::vector<std::string> answers = {get("/stock/ZELVAN/")->body, feed("annonces.xml"),
                                            feed("annonces.csv")};
        for (const char* id : {"102", "106", "108", "112"})
            answers.push_back(get(std::string("/stock/ZELVAN/") + id)->body);
        // Every login and name of the dealership's accounts, every customer's name.
        QStringList secrets = kSecrets;
        for (const QString& row : sql("SELECT Login || '|' || Nom FROM tUsers WHERE Concession ="
                                      " 'ZELVAN' UNION ALL SELECT CliNom FROM tClients")
                                      .split('\n', Qt::SkipEmptyParts))
            for (const QString& word : row.split('|'))
                if (word.size() > 3)
                    secrets << word;
        for (const std::string& answer : answers) {
            QVERIFY(answer.size() > 500);
            for (const QString& secret : secrets)
                QVERIFY2(answer.find(secret.toStdString()) == std::string::npos,
                         qPrintable(secret + " in " + QString::fromStdString(answer)));
        }
    }

    void etagAndNotModified_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cache");
        QTest::newRow("list") << "/stock/ZELVAN/"
                              << "public, max-age=60";
        QTest::newRow("vehicle") << "/stock/ZELVAN/112"
                                 << "public, max-age=60";
        QTest::newRow("photo") << "/stock/ZELVAN/photos/V0000106-01.jpg"
                               << "public, max-age=3600";
        QTest::newRow("feed") << "/feeds/ZELVAN/annonces.csv?jeton="
                              << "private, no-cache";
    }
    void etagAndNotModified() {
        QFETCH(QString, path);
        std::string target = path.toStdString();
        if (target.ends_with("jeton="))
            target += feedToken_;
        const auto first = get(target);
        QVERIFY(first && first->status == 200);
        const std::string etag = first->get_header_value("ETag");
        QVERIFY2(etag.size() > 10 && etag.front() == '"' && etag.back() == '"', etag.c_str());
        QTEST(QString::fromStdString(first->get_header_value("Cache-Control")), "cache");
        // The same tag again, among others or weak, is answered without the body.
        for (const std::string& asked : {etag, "\"autre\", W/" + etag}) {
            const auto again = get(target, {{"If-None-Match", asked}});
            QVERIFY(again);
            QCOMPARE(again->status, 304);
            QVERIFY(again->body.empty());
            QCOMPARE(again->get_header_value("ETag"), etag);
        }
        QCOMPARE(get(target, {{"If-None-Match", "\"autre\""}})->status, 200);
        // Another dealership's change leaves the tag; one of this dealership's moves it.
        QCOMPARE(update("KMS=12345", 201, 4), QString());
        QCOMPARE(get(target)->get_header_value("ETag"), etag);
        QCOMPARE(update("InfoCouleur='BLEU'", 103), QString());
        const auto after = get(target, {{"If-None-Match", etag}});
        QVERIFY(after);
        QCOMPARE(after->status, 200);
        QVERIFY(after->get_header_value("ETag") != etag);
    }

    // A price changed through the control shows at once: the tag moved with it.
    void changeShowsAtOnce() {
        const std::string etag = get("/stock/ZELVAN/102")->get_header_value("ETag");
        QCOMPARE(update("PrixVente=13450", 102), QString());
        const auto res = get("/stock/ZELVAN/102", {{"If-None-Match", etag}});
        QVERIFY(res && res->status == 200);
        QCOMPARE(jsonLd(res->body).value("offers").toObject().value("price").toString(),
                 QString("13450.00"));
    }

    void feedRefused_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("authorization");
        QTest::newRow("no token") << ""
                                  << "";
        QTest::newRow("a wrong token") << "?jeton=" + QString(64, 'a') << "";
        QTest::newRow("not a token's shape") << "?jeton=abc"
                                             << "";
        QTest::newRow("the token's digest") << "?jeton=DIGEST"
                                            << "";
        QTest::newRow("a wrong bearer") << ""
                                        << "Bearer " + QString(64, 'b');
        QTest::newRow("given twice") << "?jeton=TOKEN&jeton=" + QString(64, 'a') << "";
        QTest::newRow("in the query and the header") << "?jeton=TOKEN"
                                                     << "Bearer TOKEN";
    }
    void feedRefused() {
        QFETCH(QString, query);
        QFETCH(QString, authorization);
        const QString token = QString::fromStdString(feedToken_);
        const QString digest = sql("SELECT FeedTokenHash FROM tConcessions WHERE Concession = "
                                   "'ZELVAN'");
        query.replace("TOKEN", token).replace("DIGEST", digest);
        authorization.replace("TOKEN", token);
        httplib::Headers headers;
        if (!authorization.isEmpty())
            headers.emplace("Authorization", authorization.toStdString());
        for (const char* file : {"annonces.xml", "annonces.csv"}) {
            const auto res =
                get("/feeds/ZELVAN/" + std::string(file) + query.toStdString(), headers);
            QVERIFY(res);
            QCOMPARE(res->status, 403);
            QVERIFY2(res->body.rfind("Flux refusé : ", 0) == 0, res->body.c_str());
            QVERIFY(!res->has_header("ETag"));
        }
    }

    void feedByBearer() {
        const auto res =
            get("/feeds/ZELVAN/annonces.xml", {{"Authorization", "Bearer " + feedToken_}});
        QVERIFY(res && res->status == 200);
        QCOMPARE(res->get_header_value("Content-Type"),
                 std::string("application/xml; charset=UTF-8"));
    }

    // The XML is well formed (xmllint), and every listing has the format's required fields.
    void xmlFeed() {
        const std::string xml = feed("annonces.xml");
        QProcess lint;
        lint.start("xmllint", {"--noout", "-"});
        lint.write(QByteArray::fromStdString(xml));
        lint.closeWriteChannel();
        QVERIFY(lint.waitForFinished(20000));
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
        const auto rows = listings(xml);
        QCOMPARE(ids(rows), QString("102,106,108,112"));
        for (const auto& row : rows) {
            for (const char* field :
                 {"vehicle_id", "title", "description", "url", "make", "model", "year",
                  "mileage/value", "image/url", "price", "state_of_vehicle", "fuel_type",
                  "address/addr1", "address/city", "address/postal_code", "address/country"})
                QVERIFY2(!row.value(field).isEmpty(),
                         qPrintable(row.value("vehicle_id") + " lacks " + field));
            QCOMPARE(row.value("mileage/unit"), QString("KM"));
            QVERIFY(row.value("price").endsWith(" EUR"));
            QCOMPARE(row.value("state_of_vehicle"), QString("USED"));
            QCOMPARE(row.value("address/city"), QString("LYON"));
            QVERIFY(!row.contains("vin"));
        }
        const auto byId = [&](const QString& id) {
            for (const auto& row : rows)
                if (row.value("vehicle_id") == id)
                    return row;
            return QMap<QString, QString>();
        };
        const QString photos = QString::fromStdString(origin()) + "/stock/ZELVAN/photos/";
        QCOMPARE(byId("102").value("image/url"),
                 photos + "V0000102-02.jpg " + photos + "V0000102-01.jpg");
        QCOMPARE(byId("102").value("price"), QString("13450.00 EUR"));
    }

    void csvFeed() {
        const std::string csv = feed("annonces.csv");
        const auto rows = csvRows(csv);
        QCOMPARE(ids(rows), QString("102,106,108,112"));
        for (const auto& row : rows) {
            for (const char* field :
                 {"vehicle_id", "title", "description", "url", "make", "model", "year",
                  "mileage.value", "mileage.unit", "image[0].url", "price", "state_of_vehicle",
                  "address.addr1", "address.city", "address.postal_code", "address.country"})
                QVERIFY2(!row.value(field).isEmpty(),
                         qPrintable(row.value("vehicle_id") + " lacks " + field));
            QVERIFY(row.value("price").endsWith(" EUR"));
            QVERIFY(!row.contains("vin"));
        }
    }

    // The VIN reaches the pages and feeds only once the dealership allows it.
    void vinWhereAllowed() {
        // The form holds the stored details as the user typed them, its earliest date too: it
        // is posted again whole.
        const auto form = server_->client()->Get(server_->session(3) + "admin/concession");
        QVERIFY(form && form->status == 200);
        QVERIFY2(form->body.find("name=\"limite\" value=\"01/01/2023\"") != std::string::npos,
                 form->body.c_str());
        QVERIFY(form->body.find("id=\"vin\" name=\"vin\" value=\"oui\">") != std::string::npos);
        const auto set = [&](bool vin) {
            return adminPost("modifier-concession",
                             "raisonsociale=Garage%20Zelvan%20SAS&adresse=12%20avenue%20Jean%20"
                             "Jaur%C3%A8s&cp=69007&ville=LYON&telephone=04%2078%2000%2012%2034"
                             "&limite=01%2F01%2F2023" +
                                 std::string(vin ? "&vin=oui" : ""));
        };
        const auto on = set(true);
        QVERIFY(on && on->status == 303);
        QCOMPARE(
            jsonLd(get("/stock/ZELVAN/102")->body).value("vehicleIdentificationNumber").toString(),
            QString("VINSECRET0000102"));
        QVERIFY(feed("annonces.xml").find("<vin>VINSECRET0000102</vin>") != std::string::npos);
        const auto rows = csvRows(feed("annonces.csv"));
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.first().value("vin"), QString("VINSECRET0000102"));
        const auto off = set(false);
        QVERIFY(off && off->status == 303);
        QVERIFY(!jsonLd(get("/stock/ZELVAN/102")->body).contains("vehicleIdentificationNumber"));
        QVERIFY(feed("annonces.csv").find("VINSECRET") == std::string::npos);
    }

    // Publishing is a SUPERADMINS' field; unpublished or sold, a vehicle leaves the feeds and
    // its page.
    void unpublishedOrSoldLeaves() {
        QVERIFY(update("Publie=False", 106, 1).contains("Droits insuffisants"));
        QCOMPARE(sql("SELECT tag FROM tStructure WHERE vInfo = 'Publie'"), QString("SUPERADMINS"));
        QCOMPARE(update("Publie=False", 106), QString());
        QCOMPARE(update("Acheteur='ACHETEUR-CACHE'", 108, 1), QString());
        QCOMPARE(ids(listings(feed("annonces.xml"))), QString("102,112"));
        QCOMPARE(ids(csvRows(feed("annonces.csv"))), QString("102,112"));
        for (const char* id : {"106", "108"})
            QCOMPARE(get(std::string("/stock/ZELVAN/") + id)->status, 404);
        QCOMPARE(get("/stock/ZELVAN/photos/V0000106-01.jpg")->status, 404);
        QCOMPARE(update("Publie=True", 106), QString());
        QCOMPARE(ids(listings(feed("annonces.xml"))), QString("102,106,112"));
    }

    // A renewed token closes the feeds to the old one; neither the token nor its digest is in
    // the audit, and the access log holds no token.
    void tokenRenewedAndNeverKept() {
        const std::string old = feedToken_;
        const auto made = adminPost("jeton-flux", "");
        QVERIFY(made && made->status == 200);
        const QRegularExpression shown("id=\"jeton-flux\">([0-9a-f]{64})<");
        feedToken_ = shown.match(QString::fromStdString(made->body)).captured(1).toStdString();
        QVERIFY(!feedToken_.empty() && feedToken_ != old);
        QCOMPARE(get("/feeds/ZELVAN/annonces.xml?jeton=" + old)->status, 403);
        QCOMPARE(get("/feeds/ZELVAN/annonces.xml?jeton=" + feedToken_)->status, 200);
        const QString stored =
            sql("SELECT FeedTokenHash FROM tConcessions WHERE Concession = 'ZELVAN'");
        QCOMPARE(stored.size(), 64);
        QVERIFY(stored.toStdString() != feedToken_);
        const QString audit = sql("SELECT OldValues || NewValues FROM tAudit WHERE TableName ="
                                  " 'tConcessions'");
        QVERIFY2(audit.contains("JetonFlux=renouvelé"), qPrintable(audit));
        QVERIFY(!audit.contains(stored));
        QFile log(server_->accessLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QVERIFY(lines.contains("GET /feeds/ZELVAN/annonces.xml?~ 200"));
        for (const std::string& token : {old, feedToken_})
            QVERIFY(!lines.contains(QByteArray::fromStdString(token)));

        const auto removed = adminPost("retirer-jeton-flux", "");
        QVERIFY(removed && removed->status == 303);
        const auto closed = get("/feeds/ZELVAN/annonces.xml?jeton=" + feedToken_);
        QVERIFY(closed && closed->status == 403);
        QVERIFY2(closed->body.find("pas de jeton") != std::string::npos, closed->body.c_str());
    }

    // The access log's target: a token in a feed's query or path never written, a session's
    // masked as before, a public page as it is.
    void logMasksTokens_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("logged");
        const QString token(64, 'c');
        const QString masked =
            "~" + QString::fromStdString(zelvan::sessionTokenDigest(token.toStdString())).left(8);
        QTest::newRow("feed token in the query")
            << "/feeds/ZELVAN/annonces.xml?jeton=" + token << "/feeds/ZELVAN/annonces.xml?~";
        QTest::newRow("feed token as the file") << "/feeds/ZELVAN/" + token + ".xml"
                                                << "/feeds/ZELVAN/" + masked + ".xml";
        QTest::newRow("feed token as a folder") << "/feeds/ZELVAN/" + token + "/annonces.csv"
                                                << "/feeds/ZELVAN/" + masked + "/annonces.csv";
        QTest::newRow("session") << "/s/" + token + "/AxInfoVO?idTVO=1"
                                 << "/s/" + masked + "/AxInfoVO?idTVO=1";
        QTest::newRow("public page") << "/stock/ZELVAN/102"
                                     << "/stock/ZELVAN/102";
    }
    void logMasksTokens() {
        QFETCH(QString, target);
        QTEST(QString::fromStdString(zelvan::targetForLog(target.toStdString())), "logged");
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestPublicStock)
#include "test_public_stock.moc"
