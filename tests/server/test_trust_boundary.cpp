// The server as the trust boundary, end to end against the real server: sign-in and
// sessions, attacks refused with the database and the photo folder unchanged, rights and
// dealership scoping, uploads, and the demo's edit paths through a session.

#include "support/both_backends.h"

#include "db/demo_photos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

QString child(const std::string& reply, const QString& name) {
    const QString s = QString::fromStdString(reply);
    const int a = s.indexOf("<" + name + ">");
    const int b = s.indexOf("</" + name + ">", a);
    return a < 0 || b < 0 ? QStringLiteral("<absent>")
                          : s.mid(a + name.size() + 2, b - a - name.size() - 2);
}

// The picture is written to a temporary folder and read back as bytes; QTemporaryDir removes the
// folder on return. A failed write gives an empty string, which initTestCase checks for the two
// shared pictures.
std::string demoJpeg(int width, int height, unsigned seed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.jpg");
    if (!zelvan::writeDemoJpeg(path.toStdString(), width, height, seed))
        return {};
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

httplib::MultipartFormDataItems uploadForm(const std::string& name, const std::string& statement,
                                           const std::string& photo, const std::string& thumbnail) {
    return {{"NFImage", name + ".jpg", "", ""},         {"XMLC_OutputFormat", "XML", "", ""},
            {"SQLExecute", statement, "", ""},          {"MAX_FILE_SIZE", "4096000", "", ""},
            {"File", photo, name + ".jpg", "file"},     {"NFImageMini", name + "m.jpg", "", ""},
            {"File", thumbnail, name + "m.jpg", "file"}};
}

std::string linkInsert(int idVO, int number, const std::string& name) {
    return "INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, NomImage, DateImage) VALUES "
           "(:NewID, " +
           std::to_string(idVO) + ", " + std::to_string(number) + ", '" + name +
           "', '2024-12-01%2010:00:00')";
}

} // namespace

class TestTrustBoundary : public QObject {
    Q_OBJECT
    Backend backend_;
    // Created in initTestCase and released in cleanupTestCase. The helpers below use it without a
    // check, so none of them may run outside that span.
    std::unique_ptr<ServerFixture> server_;
    // The path of the session made too old in initTestCase, in the form /s/token/. sessionPath()
    // gives it for user -1.
    std::string expired_;
    std::string photo_, thumbnail_;

    // Every row of every table but the sessions (whose last-seen times move), and every file
    // of the photo folder with its digest.
    QString dump() const {
        QString out = server_->rowsDump();
        QDir photos(server_->photoDir());
        for (const QString& f : photos.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile file(photos.filePath(f));
            file.open(QIODevice::ReadOnly);
            out += f + " " +
                   QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() +
                   "\n";
        }
        return out;
    }

    // The path that opens a request for a user, with a slash at both ends. The negative numbers
    // are the sessions that must be refused; the made-up token has the length and the digits of a
    // real one (64 characters, all a), so it is not turned away for its shape.
    std::string sessionPath(int user) const {
        if (user == -1)
            return expired_;
        // Returned before the fixture is asked, which is given positive user numbers here.
        if (user == -2)
            return "/s/" + std::string(64, 'a') + "/";
        return server_->session(user);
    }

    std::string request(int user, const std::string& target) const {
        if (user == 0)
            return server_->get(target, 0);
        std::string t;
        for (char ch : target)
            t += ch == ' '   ? std::string("%20")
                 : ch == '#' ? std::string("%23")
                             : std::string(1, ch);
        auto res = server_->client()->Get(sessionPath(user) + t.substr(1));
        return res ? res->body : std::string("<no reply>");
    }

    // Posts both pictures and their statement to AxInsert. The query is appended as given, so it
    // must bring its own question mark. sessionPath() has no case for 0, which is why the upload
    // rows without a session use -2.
    std::string upload(int user, const std::string& name, const std::string& statement,
                       const std::string& photo, const std::string& thumbnail,
                       const std::string& query = {}) const {
        auto res = server_->client()->Post(sessionPath(user) + "AxInsert" + query,
                                           uploadForm(name, statement, photo, thumbnail));
        return res ? res->body : std::string("<no reply>");
    }

public:
    explicit TestTrustBoundary(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        // A server that refuses a post before reading it closes the socket under the body
        // still being written: that write must fail, not kill the test.
        std::signal(SIGPIPE, SIG_IGN);
        ZELVAN_START_SERVER(server_, backend_, QStringList());
        // A session whose idle time is over: its last request long ago.
        auto page = server_->signIn("vendeur", ServerFixture::password(1));
        QVERIFY(page);
        expired_ = sessionOfPage(page->body);
        const QByteArray token = QByteArray::fromStdString(expired_.substr(3, 64));
        const QString digest =
            QCryptographicHash::hash(token, QCryptographicHash::Blake2b_256).toHex();
        QCOMPARE(
            server_->sql("UPDATE tSessions SET LastSeen = 0 WHERE TokenHash = '" + digest + "'"),
            QString());
        photo_ = demoJpeg(640, 480, 11);
        thumbnail_ = demoJpeg(120, 90, 11);
        QVERIFY(!photo_.empty() && !thumbnail_.empty());
    }
    void cleanupTestCase() { server_.reset(); }

    // The form's address and its two field names are the ones signInAnswersTheHostPage posts to,
    // so a change to the page has to be matched there.
    void signInPageIsAForm() {
        auto page = server_->getRaw("/");
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        QVERIFY(page->get_header_value("Content-Type").starts_with("text/html"));
        const QString html = QString::fromStdString(page->body);
        QVERIFY(html.contains("<form method=\"post\" action=\"/signin\">"));
        QVERIFY(html.contains("name=\"login\"") && html.contains("name=\"password\""));
    }

    void failedSignIn_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "vendeur"
                                        << "mot de passe n°2 & +";
        QTest::newRow("unknown login") << "personne"
                                       << "secret";
        QTest::newRow("empty password") << "compta"
                                        << "";
    }
    void failedSignIn() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        auto page = server_->signIn(login.toStdString(), password.toStdString());
        QVERIFY(page);
        QCOMPARE(page->status, 401);
        QVERIFY(
            QString::fromStdString(page->body).contains("Identifiant ou mot de passe incorrect."));
        QVERIFY(sessionOfPage(page->body).empty());
        QFile log(server_->accessLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(
            text.contains("connexion refusée : identifiant « " + login + " » depuis 127.0.0.1"));
        if (!password.isEmpty())
            QVERIFY(!text.contains(password));
    }

    // The host page of the account: its values, the session in BaseHRef and URLImages, the
    // address as the request reached the server.
    void signInAnswersTheHostPage() {
        httplib::Headers headers{{"Host", "poste.zelvan.example:8443"}};
        auto page = server_->client()->Post(
            "/signin", headers,
            "login=compta&password=" + std::string("mot%20de%20passe%20n%C2%B02%20%26%20%2B"),
            "application/x-www-form-urlencoded");
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        const QString html = QString::fromStdString(page->body);
        QVERIFY(html.contains("classid=\"clsid:4ADC1BBE-7262-4844-95C1-2440CC928A87\""));
        QMap<QString, QString> params;
        const QRegularExpression re("<param name=\"([^\"]+)\" value=\"([^\"]*)\">");
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            params[m.captured(1)] = m.captured(2);
        }
        QCOMPARE(params.size(), 13);
        const QRegularExpression base("^http://poste\\.zelvan\\.example:8443/s/([0-9a-f]{64})/$");
        QVERIFY2(base.match(params["BaseHRef"]).hasMatch(), qPrintable(params["BaseHRef"]));
        QCOMPARE(params["HttpRoot"], params["BaseHRef"]);
        QCOMPARE(params["URLImages"], params["BaseHRef"] + "photos/");
        QCOMPARE(params["idUser"], QString("2"));
        QCOMPARE(params["UserConcession"], QString("ZELVAN"));
        QCOMPARE(params["UserSite"], QString("LYON"));
        QCOMPARE(params["OCXName"], QString("libaxzelvan.so"));
        // The release's version, as the control writes its own (points as commas).
        QCOMPARE(params["OCXVersion"], QString(ZELVAN_VERSION).replace(u'.', u','));
        // A vehicle of the account's own dealership and its kind (which one: test_sign_in_landing).
        QVERIFY(QRegularExpression("^[123];10$").match(params["vFromHtml"]).hasMatch());
        QCOMPARE(server_->sql("SELECT Concession FROM tVehicles WHERE idTVO = " + params["idTVO"]),
                 QString("ZELVAN"));
        for (const char* empty : {"idClient", "WhereClause", "OrderClause"})
            QCOMPARE(params[empty], QString());
    }

    // Requests were made through every fixture session by now: none of their tokens, nor the
    // stored digests, is in the access log.
    void accessLogHoldsNoToken() {
        QVERIFY(request(1, "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1")
                    .find("<LogItems></LogItems>") != std::string::npos);
        // The server writes a request's line once its answer is sent.
        const auto logText = [this] {
            QFile log(server_->accessLog());
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        // A password sent in a query outside a session (a sign-in by GET) is not kept either.
        QVERIFY(server_->getRaw("/signin?login=vendeur&password=secret-de-requete"));
        QTRY_VERIFY(logText().contains("GET /s/~") && logText().contains("GET /signin?~"));
        const QString text = logText();
        QVERIFY(!text.contains("secret-de-requete"));
        for (int user = 1; user <= 4; ++user)
            QVERIFY(!text.contains(QString::fromStdString(server_->session(user).substr(3, 64))));
        for (const QString& digest : server_->sql("SELECT TokenHash FROM tSessions").split('\n'))
            QVERIFY(!text.contains(digest));
    }

    void signOutEndsTheSession() {
        auto page = server_->signIn("admin", ServerFixture::password(3));
        QVERIFY(page);
        const std::string s = sessionOfPage(page->body);
        QVERIFY(!s.empty());
        auto own =
            server_->client()->Get(s + "AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=ZELVAN");
        QVERIFY(own && child(own->body, "LogItems").isEmpty());
        auto out = server_->client()->Post(s + "signout", "", "application/x-www-form-urlencoded");
        QVERIFY(out);
        QCOMPARE(out->status, 200);
        auto after =
            server_->client()->Get(s + "AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=ZELVAN");
        QVERIFY(after);
        QCOMPARE(after->status, 200);
        QCOMPARE(child(after->body, "LogItem"),
                 QStringLiteral("Session expirée, veuillez vous reconnecter"));
    }

    void setPasswordRefusals_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown login")
            << "personne" << QByteArray("secret\n") << "Identifiant inconnu";
        QTest::newRow("empty password") << "vendeur" << QByteArray("\n") << "Mot de passe vide";
    }
    void setPasswordRefusals() {
        QFETCH(QString, login);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        const QString before = dump();
        QProcess set;
        set.start(ZELVAN_SERVER_BIN, {"--db", server_->adminTarget(), "--set-password", login});
        set.write(input);
        set.closeWriteChannel();
        QVERIFY(set.waitForFinished(60000));
        QCOMPARE(set.exitCode(), 1);
        QVERIFY(QString::fromUtf8(set.readAllStandardError()).contains(message));
        QVERIFY(set.readAllStandardOutput().isEmpty());
        QCOMPARE(dump(), before);
    }

    // Users: 1 vendeur, 2 compta, 3 admin (ZELVAN), 4 autre (ALPES); 0 no session (the paths of
    // before), -1 an expired session, -2 a guessed token.
    // clang-format off
    void attacksAreRefused_data() {
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("refusal");

        const QString upd = "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=";
        const QString ins = "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=";
        const QString query = "/AxQuery?XMLC_OutputFormat=XML&SQL=";
        QTest::newRow("every sale price through where 1=1") << 1 << upd + "Update tVehicles set PrixVente=1 where 1=1" << "colonnes égales";
        QTest::newRow("cost lines emptied by where 1") << 3 << upd + "Delete * From [tVO - Frevo] where 1" << "colonnes égales";
        QTest::newRow("choice lists emptied by where 1") << 3 << upd + "Delete * From ListRubrics where 1" << "colonnes égales";
        QTest::newRow("alias forging the reply") << 1 << query + "SELECT 1 AS %22a%3E%3Cb%3Ex%3C/b%3E%3C/a%3E%3Cc%22" << "nom attendu";
        QTest::newRow("count(*) as an element") << 1 << query + "Select count(*) from (select * from TVO VO)" << "attendu";
        QTest::newRow("stacked statements") << 1 << upd + "Update tVehicles set NVO=1 where (idVO=101); Delete * From tClients where (idClient=1)" << "texte en trop";
        QTest::newRow("UNION read") << 1 << query + "Select NVO, idtVO from (select * from TVO VO) where (NVO>0) union select Login, PasswordHash from tUsers" << "texte en trop";
        QTest::newRow("sqlite_master") << 1 << query + "Select sql, name from (select * from sqlite_master VO)" << "pas une vue de recherche";
        QTest::newRow("a table read as a search") << 1 << query + "Select Login, PasswordHash from (select * from tUsers VO)" << "pas une vue de recherche";
        QTest::newRow("ATTACH") << 3 << upd + "ATTACH DATABASE '/tmp/x.db' AS x" << "seules les instructions";
        QTest::newRow("PRAGMA") << 3 << upd + "PRAGMA writable_schema=1" << "seules les instructions";
        QTest::newRow("DROP TABLE") << 3 << upd + "DROP TABLE tVehicles" << "seules les instructions";
        QTest::newRow("CREATE TRIGGER") << 3 << upd + "CREATE TRIGGER t AFTER INSERT ON tVehicles BEGIN DELETE FROM tUsers; END" << "seules les instructions";
        QTest::newRow("sub-query in a value") << 1 << upd + "Update tVehicles set Commentaires=(select PasswordHash from tUsers) where (idVO=101)" << "valeur attendue";
        QTest::newRow("update without the key") << 1 << upd + "Update tVehicles set Commentaires='x' where (NVO=24000)" << "par son idVO seul";
        QTest::newRow("key and more") << 1 << upd + "Update tVehicles set Commentaires='x' where (idVO=101) and (Site='LYON')" << "par son idVO seul";
        QTest::newRow("cost lines by their type") << 3 << upd + "Delete * From [tVO - Frevo] where (TypeFrevo='INTERNE')" << "idFrevo seul";
        QTest::newRow("customers by name") << 3 << upd + "Delete * From tClients where (CliNom='DURAND')" << "idClient seul";
        QTest::newRow("another dealership's vehicle") << 1 << upd + "Update tVehicles set Commentaires='x' where (idVO=201)" << "introuvable";
        QTest::newRow("another dealership's cost line") << 4 << upd + "Update [tVO - Frevo] set MontantHT=1 where (idFrevo=5003)" << "introuvable";
        QTest::newRow("cost line on another dealership's vehicle") << 1 << ins + "Insert into [tVO - Frevo] (DateFrevo, TypeFrevo, MontantHT, idVO, idFrevo ) Values (#12/01/2024#,'fixe', 150.00, 201, :NewID)" << "introuvable";
        QTest::newRow("another dealership's record read") << 4 << "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=4" << "introuvable";
        QTest::newRow("another dealership's customer read") << 4 << "/AxInfoCL?XMLC_OutputFormat=XML&idClient=1&UserID=4" << "introuvable";
        QTest::newRow("another dealership's sheet") << 4 << "/ReportPDF?rptSelect=idVO=101&rptName=VO - Fiche Commerciale" << "introuvable";
        QTest::newRow("another dealership's photo") << 4 << "/photos/V0000101-01.jpg" << "introuvable";
        QTest::newRow("insert into another dealership") << 1 << ins + "Insert into tVehicles (NVO,InfoMarque,Site, idTVO, TypeVO, idVO, idOwner, Concession) Values (1,'X','ANNECY', :NewID, 1, :NewIDbis,1, 'ALPES')" << "l'utilisateur connecté";
        QTest::newRow("insert as another owner") << 1 << ins + "Insert into tClients (CliNom,idOwner, Concession) Values ('X',3, 'ZELVAN')" << "l'utilisateur connecté";
        QTest::newRow("another dealership's site") << 1 << upd + "Update tVehicles set Site='ANNECY' where (idVO=101)" << "pas un site de la concession";
        QTest::newRow("record moved to another dealership") << 3 << upd + "Update tVehicles set Concession='ALPES' where (idVO=101)" << "ne se modifie pas";
        QTest::newRow("column outside the user's rights") << 1 << upd + "Update tVehicles set PrixAchat=1 where (idVO=101)" << "n'est pas modifiable par vos groupes";
        QTest::newRow("accounting number by a salesman") << 1 << upd + "Update [tVO - Frevo] set NComptable='X' where (idFrevo=5003)" << "n'est pas modifiable par vos groupes";
        QTest::newRow("accounted line by a salesman") << 1 << upd + "Update [tVO - Frevo] set MontantHT=1 where (idFrevo=5001)" << "comptabilisée";
        QTest::newRow("invoiced line deleted by a salesman") << 1 << upd + "Delete * from [tVO - Frevo] where (idFrevo=5002)" << "facturée";
        QTest::newRow("cost total set to nothing") << 1 << upd + "Update tVehicles set FrevoInterne=0 where (idVO=108)" << "total des lignes de frais du véhicule, 990.00";
        QTest::newRow("cost total a cent off") << 1 << upd + "Update tVehicles set FrevoInterne=990.00,FrevoExterne=190.00,Frevo=1180.01 where (idVO=108)" << "1180.00";
        QTest::newRow("cost total emptied") << 1 << upd + "Update tVehicles set FrevoExterne=Null where (idVO=108)" << "190.00";
        QTest::newRow("cost total with a page's fields") << 1 << upd + "Update tVehicles set Commentaires='x',FrevoFixe=250.00 where (idVO=108)" << "0.00";
        QTest::newRow("cost total in words") << 1 << upd + "Update tVehicles set Frevo='1180.00' where (idVO=108)" << "1180.00";
        QTest::newRow("cost total of a new vehicle") << 1 << ins + "Insert into tVehicles (NVO,Site,InfoMarque,Frevo, idTVO, TypeVO, idVO, idOwner, Concession) Values (98767,'LYON','DACIA',500.00, :NewID, 1, :NewIDbis,1, 'ZELVAN')" << "0.00";
        QTest::newRow("VD made a VN by its status") << 1 << upd + "Update tVehicles set StatutVD=Null where (idVO=167)" << "fait du véhicule un VN";
        QTest::newRow("VD made a VN, with a VN's field") << 1 << upd + "Update tVehicles set StatutVD='',Commentaires='x' where (idVO=169)" << "fait du véhicule un VN";
        QTest::newRow("column no field names") << 1 << upd + "Update tVehicles set idOwner=4 where (idVO=101)" << "ne se modifie pas";
        QTest::newRow("record delete by a salesman") << 1 << upd + "Delete * From [tVehicles] where idVO=101" << "SUPERADMINS";
        QTest::newRow("sweep by an accountant") << 2 << upd + "DELETE * FROM tVehicles WHERE (((TypeVO)=2) AND ((Acheteur) Is Null) AND ((DateAnnulation) Is Not Null));" << "SUPERADMINS";
        QTest::newRow("list entry by an accountant") << 2 << upd + "Insert into ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) Values ('COULEUR', 0, '..' ,'ROSE')" << "SUPERADMINS";
        QTest::newRow("versions of another dealership") << 3 << upd + "Insert into ListVersions (VMarque, VModele, VVersion, VConcession) Values ('SKODA', 'FABIA', '1.0 TSI', 'ALPES')" << "concession de l'utilisateur";
        QTest::newRow("accounts table") << 3 << upd + "Update tUsers set PasswordHash='x' where (idUser=1)" << "ne s'écrit pas";
        QTest::newRow("sessions table") << 3 << ins + "Insert into tSessions (TokenHash, idUser, Created, LastSeen) Values ('x', 3, 0, 9999999999)" << "ne s'écrit pas";
        QTest::newRow("audit erased") << 3 << upd + "Delete * From tAudit where (idAudit=1)" << "ne s'écrit pas";
        QTest::newRow("photo link without its files") << 1 << ins + "INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, NomImage, DateImage) VALUES (:NewID, 101, 9, 'V0000101-09', '2024-12-01 10:00:00')" << "en envoyant ses fichiers";
        QTest::newRow("forged UserID") << 1 << "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=3" << "n'est pas celui de la session";
        QTest::newRow("forged dealership") << 1 << "/AxInfoEquip?XMLC_OutputFormat=XML&UserConcession=ALPES" << "n'est pas celle de la session";
        QTest::newRow("no session") << 0 << upd + "Update tVehicles set Commentaires='x' where (idVO=101)" << "Session expirée";
        QTest::newRow("no session, a read") << 0 << "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1" << "Session expirée";
        QTest::newRow("expired session") << -1 << upd + "Update tVehicles set Commentaires='x' where (idVO=101)" << "Session expirée";
        QTest::newRow("guessed token") << -2 << upd + "Update tVehicles set Commentaires='x' where (idVO=101)" << "Session expirée";
        QTest::newRow("guessed token, a sheet") << -2 << "/ReportPDF?rptSelect=idVO=101&rptName=VO - Fiche Commerciale" << "Session expirée";
        QTest::newRow("guessed token, a VIN") << -2 << "/vin?VIN=VF1RJA00X6L123456" << "Session expirée";
        QTest::newRow("guessed token, a photo order") << -2 << "/AxImageOrder?XMLC_OutputFormat=XML&idVO=101&Images=V0000101-01" << "Session expirée";
        QTest::newRow("guessed token, the history") << -2 << "/history?idVO=101" << "Session expirée";
        QTest::newRow("guessed token, the stock page") << -2 << "/stock" << "Session expirée";
        QTest::newRow("guessed token, an administration page") << -2 << "/admin/comptes" << "Session expirée";
        QTest::newRow("another dealership's photo order") << 4 << "/AxImageOrder?XMLC_OutputFormat=XML&idVO=101&Images=V0000101-01" << "introuvable";
        QTest::newRow("another dealership's history") << 3 << "/history?idVO=201" << "Fiche introuvable";
        QTest::newRow("another dealership's vehicle on the stock page") << 3 << "/stock?vehicule=201" << "introuvable dans le stock";
        QTest::newRow("the stock page by a salesman") << 1 << "/stock" << "réservée aux groupes SUPERADMINS et GERANTS";
        QTest::newRow("the history by a salesman") << 1 << "/history?idVO=101" << "réservé aux groupes SUPERADMINS et GERANTS";
        QTest::newRow("an administration page by a salesman") << 1 << "/admin/comptes" << "réservées au groupe SUPERADMINS";
    }
    // clang-format on
    void attacksAreRefused() {
        QFETCH(int, user);
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        const QString before = dump();
        const std::string reply = request(user, target.toStdString());
        QVERIFY2(QString::fromStdString(reply).contains(refusal), reply.c_str());
        QCOMPARE(dump(), before);
    }

    // A search of another dealership's records finds none: the session's dealership holds
    // whatever the statement says.
    void searchStaysInTheDealership() {
        const std::string reply =
            request(1, "/AxQuery?XMLC_OutputFormat=XML&SQL=Select NVO, idtVO from (select * from "
                       "TVO VO) where (NVO>=7101) and (Concession='ALPES') order by NVO");
        QCOMPARE(child(reply, "LogItems"), QString());
        QCOMPARE(child(reply, "idtVO"), QString("0"));
        const std::string own =
            request(4, "/AxQuery?XMLC_OutputFormat=XML&SQL=Select NVO, idtVO, InfoMarque from "
                       "(select * from TVO VO) where (NVO>=0) order by NVO");
        QCOMPARE(child(own, "idtVO"), QString("201"));
    }

    // clang-format off
    void uploadsAreRefused_data() {
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("pictures"); // 0 valid, 1 not a JPEG, 2 cut short
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("query"); // of the address, where the control puts its request key

        QTest::newRow("link refused: another dealership's vehicle") << 1 << "V0000201-01" << QString::fromStdString(linkInsert(201, 1, "V0000201-01")) << 0 << "introuvable" << "";
        QTest::newRow("another vehicle's photo name") << 1 << "V0000102-05" << QString::fromStdString(linkInsert(101, 5, "V0000102-05")) << 0 << "s'appelle V0000101-05" << "";
        QTest::newRow("a name already linked") << 1 << "V0000101-01" << QString::fromStdString(linkInsert(101, 1, "V0000101-01")) << 0 << "déjà lié" << "";
        QTest::newRow("another statement with the pictures") << 1 << "V0000101-05" << "Update tVehicles set PrixVente=1 where (idVO=101)" << 0 << "rien d'autre" << "";
        QTest::newRow("not a JPEG") << 1 << "V0000101-05" << QString::fromStdString(linkInsert(101, 5, "V0000101-05")) << 1 << "pas une image JPEG" << "";
        QTest::newRow("a JPEG cut short") << 1 << "V0000101-05" << QString::fromStdString(linkInsert(101, 5, "V0000101-05")) << 2 << "JPEG" << "";
        QTest::newRow("no session") << -2 << "V0000101-05" << QString::fromStdString(linkInsert(101, 5, "V0000101-05")) << 0 << "Session expirée" << "";
        QTest::newRow("request key unreadable") << 1 << "V0000101-05" << QString::fromStdString(linkInsert(101, 5, "V0000101-05")) << 0 << "Clé de requête illisible" << "?RequestKey=0123456789abcdef'--";
        QTest::newRow("request key given twice") << 1 << "V0000101-05" << QString::fromStdString(linkInsert(101, 5, "V0000101-05")) << 0 << "Clé de requête illisible" << "?RequestKey=0123456789abcdef&RequestKey=fedcba9876543210";
        QTest::newRow("request key without a session") << -2 << "V0000101-05" << QString::fromStdString(linkInsert(101, 5, "V0000101-05")) << 0 << "Session expirée" << "?RequestKey=0123456789abcdef0123456789abcdef";
    }
    // clang-format on
    void uploadsAreRefused() {
        QFETCH(int, user);
        QFETCH(QString, name);
        QFETCH(QString, statement);
        QFETCH(int, pictures);
        QFETCH(QString, refusal);
        QFETCH(QString, query);
        std::string photo = photo_, thumbnail = thumbnail_;
        if (pictures == 1)
            photo = "\xFF\xD8\xFF\xE0 not really a picture";
        if (pictures == 2)
            thumbnail = thumbnail.substr(0, thumbnail.size() / 2);
        const QString before = dump();
        const std::string reply = upload(user, name.toStdString(), statement.toStdString(), photo,
                                         thumbnail, query.toStdString());
        QVERIFY2(QString::fromStdString(reply).contains(refusal), reply.c_str());
        QCOMPARE(dump(), before);
    }

    // Sixteen uploads of one photo name at once, read all the while: one link wins, the others
    // are refused, and no read ever returns bytes that are not a whole uploaded picture.
    void concurrentUploadsOfOneName() {
        constexpr int kUploads = 16;
        const std::string name = "V0000105-07";
        std::vector<std::string> photos;
        for (int i = 0; i < kUploads; ++i)
            photos.push_back(demoJpeg(640, 480, 100 + unsigned(i)));
        const std::set<std::string> uploaded(photos.begin(), photos.end());
        std::atomic<bool> done{false};
        std::atomic<int> reads{0}, torn{0}, accepted{0};
        std::mutex refusalsMutex;
        QStringList refusals;
        std::vector<std::thread> readers;
        for (int r = 0; r < 4; ++r)
            readers.emplace_back([&] {
                auto c = server_->client();
                // Another user's session: the readers must not take the writers' request slots.
                while (!done) {
                    auto res = c->Get(server_->session(3) + "photos/" + name + ".jpg");
                    if (res && res->status == 200) {
                        ++reads;
                        if (!uploaded.count(res->body))
                            ++torn;
                    }
                }
            });
        std::vector<std::thread> writers;
        for (int i = 0; i < kUploads; ++i)
            writers.emplace_back([&, i] {
                // A writer turned away by the per-session cap (503) comes back, so all of them
                // race.
                std::string reply;
                for (int attempt = 0; attempt < 500; ++attempt) {
                    auto res = server_->client()->Post(
                        sessionPath(1) + "AxInsert",
                        uploadForm(name, linkInsert(105, 7, name), photos[size_t(i)], thumbnail_));
                    reply = res ? res->body : std::string("<no reply>");
                    if (!res || res->status != 503)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (child(reply, "LogItems").isEmpty()) {
                    ++accepted;
                } else {
                    std::lock_guard lock(refusalsMutex);
                    refusals << child(reply, "LogItems");
                }
            });
        for (auto& w : writers)
            w.join();
        // Keep reading a little after the last upload, so reads of the stored picture happen.
        for (int i = 0; i < 50 && reads < 50; ++i)
            QTest::qWait(20);
        done = true;
        for (auto& r : readers)
            r.join();
        if (accepted.load() != 1)
            qWarning() << "refusals:" << refusals;
        QCOMPARE(accepted.load(), 1);
        QCOMPARE(torn.load(), 0);
        QVERIFY(reads.load() > 0);
        QCOMPARE(server_->sql(
                     "SELECT count(*) FROM \"tVO - Liens Images\" WHERE NomImage = 'V0000105-07'"),
                 QString("1"));
        const QStringList left =
            QDir(server_->photoDir()).entryList({".*"}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    // The demo's edit paths through a session, each seen again on a fresh read and audited.
    void pageEdit() {
        const std::string reply = request(
            1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set Commentaires='A "
               "VOIR %26 <vite>',DateLivraison=#03/15/2004# where (idVO=106)");
        QCOMPARE(child(reply, "LogItems"), QString());
        const std::string record = request(1, "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=106&UserID=1");
        QCOMPARE(child(record, "Commentaires"), QString("A VOIR &amp; &lt;vite&gt;"));
        QCOMPARE(child(record, "DateLivraison"), QString("15/03/2004"));
        const QString audit = server_->sql("SELECT idUser, Action, TableName, RowKey, NewValues "
                                           "FROM tAudit ORDER BY idAudit DESC LIMIT 1");
        QVERIFY2(audit.startsWith("1|UPDATE|tVehicles|idVO=106|Commentaires=A VOIR & <vite>"),
                 qPrintable(audit));
    }

    void newRecords() {
        // The read-only fields' defaults (ModeTVA 1, empty amounts shown 0.00, today's entry
        // date) go in with a salesman's new vehicle; a typed purchase price does not.
        const QString today = QDate::currentDate().toString("MM/dd/yyyy");
        const std::string vehicle =
            request(1, ("/AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert into tVehicles "
                        "(NVO,Site,InfoMarque,DateEntree,PrixAchat,ModeTVA, idTVO, TypeVO, idVO, "
                        "idOwner, Concession) Values (98765,'LYON','DACIA',#" +
                        today + "#,0.00,1, :NewID, 1, :NewIDbis,1, 'ZELVAN')")
                           .toStdString());
        QCOMPARE(child(vehicle, "LogItems"), QString());
        QVERIFY(child(vehicle, "NewID").toLongLong() > 10000);
        const std::string priced =
            request(1, "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert into tVehicles "
                       "(NVO,Site,InfoMarque,PrixAchat, idTVO, TypeVO, idVO, idOwner, Concession) "
                       "Values (98766,'LYON','DACIA',5000.00, :NewID, 1, :NewIDbis,1, 'ZELVAN')");
        QVERIFY(child(priced, "LogItem").contains("PrixAchat"));
        const std::string customer = request(
            1, ("/AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert into tClients "
                "(CliNom,Site,CliDateCreation,idOwner, Concession) Values ('NOUVEAU','LYON',#" +
                today + "#,1, 'ZELVAN')")
                   .toStdString());
        QCOMPARE(child(customer, "LogItems"), QString());
        const std::string read =
            request(1, "/AxInfoCL?XMLC_OutputFormat=XML&idClient=" +
                           child(customer, "NewID").toStdString() + "&UserID=1");
        QCOMPARE(child(read, "CliNom"), QString("NOUVEAU"));
    }

    void costLine() {
        const std::string add =
            request(1, "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert into [tVO - Frevo] "
                       "(DateFrevo,LibelleFrevo,TypeFrevo,MontantHT, idVO, idFrevo ) Values "
                       "(#12/02/2024#,'Nettoyage','interne',0, 110, :NewID)");
        QCOMPARE(child(add, "LogItems"), QString());
        const std::string id = child(add, "NewID").toStdString();
        QCOMPARE(child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update [tVO - Frevo] "
                                  "set MontantHT=85.50 where (idFrevo=" +
                                      id + ")"),
                       "LogItems"),
                 QString());
        QVERIFY(
            QString::fromStdString(request(1, "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=110&UserID=1"))
                .contains("<idFrevo>" + QString::fromStdString(id) + "</idFrevo>"));
        QCOMPARE(server_->sql("SELECT MontantHT FROM \"tVO - Frevo\" WHERE idFrevo = " +
                              QString::fromStdString(id)),
                 QString("85.5"));
        QCOMPARE(child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Delete * from [tVO - "
                                  "Frevo] where (idFrevo=" +
                                      id + ")"),
                       "LogItems"),
                 QString());
        QCOMPARE(server_->sql("SELECT count(*) FROM \"tVO - Frevo\" WHERE idFrevo = " +
                              QString::fromStdString(id)),
                 QString("0"));
        // The accountant may change an accounted line and delete an invoiced one.
        QCOMPARE(child(request(2, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update [tVO - Frevo] "
                                  "set MontantHT=12 where (idFrevo=5004)"),
                       "LogItems"),
                 QString());
        QCOMPARE(child(request(2, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Delete * from [tVO - "
                                  "Frevo] where (idFrevo=5009)"),
                       "LogItems"),
                 QString());
    }

    // The totals the control sends after a cost line change are taken when they are the
    // lines' sums; a sum of 0 is kept as no value, whichever way it was written.
    void costTotalsAreTheLines() {
        const auto update = [this](const std::string& set) {
            return child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles "
                                    "set " +
                                        set + " where (idVO=108)"),
                         "LogItems");
        };
        const auto totals = [this] {
            return server_->sql("SELECT FrevoPrevision, FrevoFixe, FrevoInterne, FrevoExterne, "
                                "Frevo FROM tVehicles WHERE idVO = 108");
        };
        QCOMPARE(update("FrevoPrevision=Null,FrevoFixe=0,FrevoInterne=990.00,FrevoExterne=190,"
                        "Frevo=1180.00"),
                 QString());
        QCOMPARE(totals(), QString("NULL|NULL|990|190|1180"));
        const std::string add =
            request(1, "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert into [tVO - Frevo] "
                       "(DateFrevo,TypeFrevo,MontantHT, idVO, idFrevo ) Values "
                       "(#12/02/2024#,'fixe',150.25, 108, :NewID)");
        QCOMPARE(child(add, "LogItems"), QString());
        // The totals of before the line are now wrong, those with it right.
        QVERIFY(update("FrevoFixe=0,Frevo=1180.00").contains("150.25"));
        QCOMPARE(update("FrevoFixe=150.25,Frevo=1330.25"), QString());
        QCOMPARE(totals(), QString("NULL|150.25|990|190|1330.25"));
        QCOMPARE(child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Delete * from [tVO - "
                                  "Frevo] where (idFrevo=" +
                                      child(add, "NewID").toStdString() + ")"),
                       "LogItems"),
                 QString());
        QCOMPARE(update("FrevoFixe=Null,Frevo=1180.00"), QString());
        QCOMPARE(totals(), QString("NULL|NULL|990|190|1180"));
        // A VD's status changed without changing its kind is still the salesman's.
        QCOMPARE(child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                  "StatutVD='COURTOISIE' where (idVO=167)"),
                       "LogItems"),
                 QString());
    }

    void photo() {
        const std::string name = "V0000120-01";
        const std::string reply = upload(1, name, linkInsert(120, 1, name), photo_, thumbnail_);
        QCOMPARE(child(reply, "LogItems"), QString());
        auto picture = server_->client()->Get(server_->session() + "photos/" + name + "m.jpg");
        QVERIFY(picture && picture->status == 200 && picture->body == thumbnail_);
        // Percent escapes of the multipart statement are undone as a GET's are.
        QVERIFY(
            QString::fromStdString(request(1, "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=120&UserID=1"))
                .contains("<DateImage>01/12/2024 10:00:00</DateImage>"));
        QCOMPARE(
            child(request(
                      1,
                      "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set NomImage='" +
                          name + "' where idVO=120"),
                  "LogItems"),
            QString());
        QVERIFY(child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                 "NomImage='V0000101-01' where idVO=120"),
                      "LogItem")
                    .contains("cliché de ce véhicule"));
        // Deleting a photo is the accountants' and administrators' command in the demo.
        const std::string unlink = "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Delete * From [tVO "
                                   "- Liens Images] where idVO=120 and NomImage='" +
                                   name + "'";
        QVERIFY(child(request(1, unlink), "LogItem").contains("Droits insuffisants"));
        QCOMPARE(child(request(2, unlink), "LogItems"), QString());
        QCOMPARE(child(request(2, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                  "NomImage=NULL where idVO=120"),
                       "LogItems"),
                 QString());
    }

    void listMaintenanceAsAdministrator() {
        const QString add =
            "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Insert into ListRubrics (RubricType, "
            "RubricIndex, RubricItem, RubricText) Values ('COULEUR', 0, '..' ,'L''ARCHE %26 CO')";
        QCOMPARE(child(request(3, add.toStdString()), "LogItems"), QString());
        const QString equip = QString::fromStdString(
            request(3, "/AxInfoEquip?XMLC_OutputFormat=XML&UserConcession=ZELVAN"));
        QVERIFY(equip.contains("<text>L'ARCHE &amp; CO</text>"));
        QCOMPARE(
            child(request(3, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Delete * From ListRubrics "
                             "where RubricType='COULEUR' and RubricText='L''ARCHE %26 CO'"),
                  "LogItems"),
            QString());
        QVERIFY(!QString::fromStdString(
                     request(3, "/AxInfoEquip?XMLC_OutputFormat=XML&UserConcession=ZELVAN"))
                     .contains("L'ARCHE"));
    }

    // A warranty once validated is the accountants' alone; before, the administrator may set it.
    void warrantyRule() {
        const std::string set = "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                "TypeGarantie='12 MOIS PREMIUM' where (idVO=112)";
        QCOMPARE(child(request(3, set), "LogItems"), QString());
        QCOMPARE(child(request(2, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                  "DateValidationGarantie=#12/01/2024# where (idVO=112)"),
                       "LogItems"),
                 QString());
        QVERIFY(child(request(3, set), "LogItem").contains("garantie validée"));
        QCOMPARE(child(request(2, set), "LogItems"), QString());
    }

    void sheets() {
        auto sales = server_->client()->Get(
            server_->session(1) +
            "ReportPDF?rptSelect=idVO=101&rptName=VO%20-%20Fiche%20Commerciale");
        QVERIFY(sales && sales->status == 200 && sales->body.starts_with("%PDF"));
        auto margin = server_->client()->Get(
            server_->session(1) +
            "ReportPDF?rptSelect=idVO=101&rptName=VO%20-%20Feuille%20de%20Marge");
        QVERIFY(margin && margin->status == 403);
        auto accountant = server_->client()->Get(
            server_->session(2) +
            "ReportPDF?rptSelect=idVO=101&rptName=VO%20-%20Feuille%20de%20Marge");
        QVERIFY(accountant && accountant->status == 200 && accountant->body.starts_with("%PDF"));
    }

    // The sweep and a record delete, by an administrator, reach only their own dealership.
    void administratorDeletes() {
        QCOMPARE(
            child(
                request(
                    3,
                    "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=DELETE * FROM tVehicles WHERE "
                    "(((TypeVO)=2) AND ((Acheteur) Is Null) AND ((DateAnnulation) Is Not Null));"),
                "LogItems"),
            QString());
        QCOMPARE(
            server_->sql("SELECT Concession, count(*) FROM tVehicles WHERE TypeVO = 2 AND Acheteur "
                         "IS NULL AND DateAnnulation IS NOT NULL GROUP BY Concession"),
            QString("ALPES|1"));
        for (const char* table : {"[tVO - Liens Images]", "[tVO - Frevo]", "[tVehicles]"})
            QCOMPARE(
                child(request(3, std::string(
                                     "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Delete * From ") +
                                     table + " where idVO=104"),
                      "LogItems"),
                QString());
        QVERIFY(child(request(3, "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=104&UserID=3"), "LogItem")
                    .contains("introuvable"));
        const QString audit = server_->sql("SELECT OldValues FROM tAudit WHERE Action = 'DELETE' "
                                           "AND TableName = 'tVehicles' AND RowKey = 'idVO=104'");
        QVERIFY2(audit.contains("NVO=24021"), qPrintable(audit));
    }

    // A right taken away in the structure holds from the next write, and so does one given
    // back, even where the server keeps the rights it read.
    void structureChangesHoldAtOnce() {
        const QString tag =
            server_->sql("SELECT tag FROM tStructure WHERE vInfo = 'KMS' AND idNum IS NULL");
        QVERIFY2(!tag.isEmpty() && !tag.startsWith("error"), qPrintable(tag));
        const std::string write = "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                  "KMS=4242 where (idVO=106)";
        QCOMPARE(child(request(1, write), "LogItems"), QString());
        QCOMPARE(server_->sql(
                     "UPDATE tStructure SET tag = 'COMPTA' WHERE vInfo = 'KMS' AND idNum IS NULL"),
                 QString());
        QVERIFY(child(request(1, write), "LogItem").contains("n'est pas modifiable"));
        QCOMPARE(child(request(2, write), "LogItems"), QString());
        QCOMPARE(server_->sql("UPDATE tStructure SET tag = '" + tag +
                              "' WHERE vInfo = 'KMS' AND idNum IS NULL"),
                 QString());
        QCOMPARE(child(request(1, write), "LogItems"), QString());
    }

    // Groups are whole names: a group ADMINS is not SUPERADMINS.
    void groupsMatchAsWholeNames() {
        QCOMPARE(server_->sql("INSERT INTO tGroups (idGroup, GroupName) VALUES (9, 'ADMINS'); "),
                 QString());
        QCOMPARE(server_->sql("INSERT INTO tUserGroups VALUES (1, 9)"), QString());
        QVERIFY(
            QString::fromStdString(request(1, "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1"))
                .contains("<GName>USER_ADMINS</GName>"));
        const QString before = dump();
        QVERIFY(child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Delete * From "
                                 "[tVehicles] where idVO=101"),
                      "LogItem")
                    .contains("SUPERADMINS"));
        QVERIFY(child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                 "DateUpdateCde=#12/01/2024# where (idVO=140)"),
                      "LogItem")
                    .contains("n'est pas modifiable"));
        QCOMPARE(dump(), before);
    }
};

// The macro supplies the program's entry point and runs the class for both backends, passing each
// to the constructor. Expected values therefore have to hold on both.
ZELVAN_BOTH_BACKENDS_MAIN(TestTrustBoundary)
#include "test_trust_boundary.moc"
