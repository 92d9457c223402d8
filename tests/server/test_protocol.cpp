// The server's protocol end to end: replies, identifier allocation, refusals, concurrency.

#include "support/both_backends.h"

#include "db/demo_photos.h"

#include <QtTest>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

std::string demoJpeg(int width, int height, unsigned seed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.jpg");
    if (!zelvan::writeDemoJpeg(path.toStdString(), width, height, seed))
        return {};
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

// Text of the first <name> element of a reply, or a marker when absent.
QString child(const std::string& reply, const QString& name) {
    const QString s = QString::fromStdString(reply);
    const int a = s.indexOf("<" + name + ">");
    const int b = s.indexOf("</" + name + ">", a);
    return a < 0 || b < 0 ? QStringLiteral("<absent>")
                          : s.mid(a + name.size() + 2, b - a - name.size() - 2);
}

// The control's photo post: both pictures and the link of photo `number` of vehicle 101.
httplib::MultipartFormDataItems photoUpload(const std::string& name, int number,
                                            const std::string& jpeg, const std::string& thumbnail) {
    return {
        {"NFImage", name + ".jpg", "", ""},
        {"XMLC_OutputFormat", "XML", "", ""},
        {"SQLExecute",
         "INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, NomImage, DateImage)"
         " VALUES (:NewID, 101, " +
             std::to_string(number) + ", '" + name + "', '2024-12-01 10:00:00')",
         "", ""},
        {"MAX_FILE_SIZE", "4096000", "", ""},
        {"File", jpeg, name + ".jpg", "file"},
        {"NFImageMini", name + "m.jpg", "", ""},
        {"File", thumbnail, name + "m.jpg", "file"},
    };
}

} // namespace

class TestProtocol : public QObject {
    Q_OBJECT
    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

public:
    explicit TestProtocol(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        // The concurrent writers share one session: room for all of them at once.
        ZELVAN_START_SERVER(server_, backend_, (QStringList{"--max-per-session", "16"}));
    }
    void cleanupTestCase() { server_.reset(); }

    void replyElements_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("elements");
        QTest::newRow("struct") << "/AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=ZELVAN"
                                << QStringList{"axStructS", "axStruct", "descInfo", "idNum", "tag"};
        QTest::newRow("equip") << "/AxInfoEquip?XMLC_OutputFormat=XML&UserConcession=ZELVAN"
                               << QStringList{"ParsS",      "MarksS",    "ModelsS",
                                              "VNMarksS",   "VNModelsS", "VNVersionsS",
                                              "VNOPTIONSS", "InfoSiteS", "MontantFraisDossier"};
        QTest::newRow("vehicle")
            << "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1"
            << QStringList{"tVO",   "idtVO",  "idVO",   "TypeVO",   "NVO",
                           "Frevo", "User",   "US1",    "OptDates", "Opt_LimiteDateDeb",
                           "Now",   "GNames", "FrevoS", "ImageS",   "NumImage"};
        QTest::newRow("new vehicle") << "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=-2&UserID=1"
                                     << QStringList{"tVO", "NVO", "US1", "GNames"};
        QTest::newRow("customer") << "/AxInfoCL?XMLC_OutputFormat=XML&idClient=4&UserID=1"
                                  << QStringList{"TVC", "idClient", "CliNom", "TActS", "TAct"};
    }
    void replyElements() {
        QFETCH(QString, target);
        QFETCH(QStringList, elements);
        const std::string reply = server_->get(target.toStdString());
        QCOMPARE(child(reply, "LogItems"), QString());
        for (const auto& e : elements)
            QVERIFY2(child(reply, e) != "<absent>", qPrintable(e));
    }

    void emptyRecordHasRequestedType() {
        QCOMPARE(child(server_->get("/AxInfoVO?idTVO=-3&UserID=1"), "TypeVO"), QString("3"));
    }

    void groupsOfUser_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("group");
        QTest::newRow("accountant") << "2"
                                    << "USER_COMPTA";
        QTest::newRow("administrator") << "3"
                                       << "USER_PROFID";
    }
    void groupsOfUser() {
        QFETCH(QString, user);
        QFETCH(QString, group);
        const auto reply =
            server_->get("/AxInfoVO?idTVO=101&UserID=" + user.toStdString(), user.toInt());
        QVERIFY(QString::fromStdString(reply).contains("<GName>" + group + "</GName>"));
    }

    void unknownRecordOrUser_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("vehicle") << "/AxInfoVO?idTVO=999999&UserID=1";
        QTest::newRow("user not the session's") << "/AxInfoVO?idTVO=101&UserID=77";
        QTest::newRow("not a number") << "/AxInfoVO?idTVO=1%20or%201=1&UserID=1";
        QTest::newRow("customer") << "/AxInfoCL?idClient=99999&UserID=1";
    }
    void unknownRecordOrUser() {
        QFETCH(QString, target);
        QVERIFY(!child(server_->get(target.toStdString()), "LogItem").startsWith("<"));
    }

    // Texts that would change a statement pasted together are stored as they were typed.
    void valuesStoredAsTyped_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("positional marker") << "$1";
        QTest::newRow("named marker") << ":v1";
        QTest::newRow("question mark") << "? ?1";
        QTest::newRow("stacked statement") << "x'); DROP TABLE tVehicles; --";
        QTest::newRow("cast and comment") << "1::int /* -- */";
        QTest::newRow("backslash") << "C:\\temp\\";
    }
    void valuesStoredAsTyped() {
        QFETCH(QString, value);
        QString jet = value;
        jet.replace("'", "''").replace("?", "%3F");
        const QString vehicles = server_->sql("SELECT count(*) FROM tVehicles");
        const std::string reply =
            server_->get("/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tClients set CliNom='" +
                             jet.toStdString() + "' where (idClient=1)",
                         3);
        QVERIFY2(child(reply, "LogItems").isEmpty(), reply.c_str());
        QCOMPARE(child(server_->get("/AxInfoCL?idClient=1&UserID=3", 3), "CliNom"), value);
        QCOMPARE(server_->sql("SELECT count(*) FROM tVehicles"), vehicles);
    }

    // A second server on the same database answers any request: sessions, request keys and
    // identifiers live in the database, nothing a server keeps for itself.
    void anyServerAnswers() {
        ServerFixture second(*server_, ServerFixture::SameDatabase{});
        QVERIFY2(second.error().isEmpty(), qPrintable(second.error()));
        auto page = server_->signIn("compta", ServerFixture::password(2));
        QVERIFY(page);
        const std::string session = sessionOfPage(page->body);
        const auto through = [&](const ServerFixture& s, const std::string& target) {
            auto res = s.client()->Get(session + target);
            return res ? res->body : std::string("<no reply>");
        };
        QCOMPARE(child(through(second, "AxInfoVO?idTVO=101&UserID=2"), "LogItems"), QString());
        QVERIFY(server_->client()->Post(session + "signout"));
        QCOMPARE(child(through(second, "AxInfoVO?idTVO=101&UserID=2"), "LogItem"),
                 QString("Session expirée, veuillez vous reconnecter"));

        // A write sent to one server and resent to the other runs once.
        const std::string keyed =
            "AxInsert?RequestKey=00112233445566778899aabbccddeeff&SQLExecute=Insert%20into%"
            "20tClients"
            "%20(CliNom,idOwner,%20Concession)%20Values%20('RENVOI',1,%20'ZELVAN')";
        const std::string first = server_->get("/" + keyed);
        QCOMPARE(child(first, "LogItems"), QString());
        QCOMPARE(second.get("/" + keyed), first);
        QCOMPARE(server_->sql("SELECT count(*) FROM tClients WHERE CliNom = 'RENVOI'"),
                 QString("1"));

        // The same keyed write sent to both at once, as resends racing through a balancer: every
        // answer the first one's, stored once.
        std::vector<std::string> answers(8);
        std::vector<std::thread> resends;
        const std::string raced =
            "AxInsert?RequestKey=0f1e2d3c4b5a69780f1e2d3c4b5a6978&SQLExecute=Insert%20into%"
            "20tClients"
            "%20(CliNom,idOwner,%20Concession)%20Values%20('COURSE',1,%20'ZELVAN')";
        for (int i = 0; i < 8; ++i)
            resends.emplace_back(
                [&, i] { answers[size_t(i)] = (i % 2 ? second : *server_).get("/" + raced); });
        for (auto& t : resends)
            t.join();
        QCOMPARE(child(answers[0], "LogItems"), QString());
        for (const std::string& a : answers)
            QCOMPARE(a, answers[0]);
        QCOMPARE(server_->sql("SELECT count(*) FROM tClients WHERE CliNom = 'COURSE'"),
                 QString("1"));

        // Writes through both at once: each acknowledged one stored, no identifier given twice.
        std::vector<std::string> ids(8);
        std::vector<std::thread> writers;
        for (int i = 0; i < 8; ++i)
            writers.emplace_back([&, i] {
                const ServerFixture& s = i % 2 ? second : *server_;
                ids[size_t(i)] =
                    child(s.get("/AxInsert?SQLExecute=Insert into tVehicles (NVO, InfoMarque, "
                                "Site, idTVO,"
                                " TypeVO, idVO, idOwner, Concession) Values (" +
                                std::to_string(41000 + i) +
                                ", 'DEUX SERVEURS', 'LYON', :NewID, 1, :NewIDbis, 1, 'ZELVAN')"),
                          "NewID")
                        .toStdString();
            });
        for (auto& w : writers)
            w.join();
        const std::set<std::string> distinct(ids.begin(), ids.end());
        QCOMPARE(int(distinct.size()), 8);
        QVERIFY(!distinct.count("<absent>"));
        QCOMPARE(server_->sql("SELECT count(*) FROM tVehicles WHERE InfoMarque = 'DEUX SERVEURS'"),
                 QString("8"));
    }

    void insertAllocatesNewIdAndRecordLoads() {
        const auto reply = server_->get(
            "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert into tVehicles (NVO,InfoMarque,Site,"
            "MEC, idTVO, TypeVO, idVO, idOwner, Concession) Values (31999,'RENAULT','LYON',"
            "#03/15/2004#, :NewID, 1, :NewIDbis,1, 'ZELVAN')");
        QCOMPARE(child(reply, "LogItems"), QString());
        const QString id = child(reply, "NewID");
        QVERIFY(id.toLongLong() > 0);
        const auto record = server_->get("/AxInfoVO?idTVO=" + id.toStdString() + "&UserID=1");
        QCOMPARE(child(record, "NVO"), QString("31999"));
        QCOMPARE(child(record, "MEC"), QString("15/03/2004"));
        QCOMPARE(child(record, "idVO"), id);
    }

    // A write carried with a request key runs once: the same key again is answered as the first
    // time without running, another user's use of it is refused, and a key that is not one too.
    void requestKeyRunsOnce() {
        const std::string statement =
            "SQLExecute=Insert into tClients (CliNom,idOwner, Concession) Values "
            "('UNE SEULE FOIS',1, 'ZELVAN')";
        const auto withKey = [&](const std::string& key) {
            return "/AxInsert?RequestKey=" + key + "&" + statement;
        };
        const auto stored = [&] {
            return server_->sql("SELECT count(*) FROM tClients WHERE CliNom = 'UNE SEULE FOIS'");
        };
        const std::string key = "0123456789abcdef0123456789abcdef";
        const std::string first = server_->get(withKey(key));
        QCOMPARE(child(first, "LogItems"), QString());
        QVERIFY(child(first, "NewID").toLongLong() > 0);
        const std::string again = server_->get(withKey(key));
        QCOMPARE(again, first);
        QCOMPARE(stored(), QStringLiteral("1"));
        const std::string otherUser = server_->get(withKey(key), 2);
        QCOMPARE(child(otherUser, "LogItem"), QStringLiteral("Clé de requête déjà employée."));
        // The key again with another statement: refused, and that statement never runs.
        const std::string reused =
            server_->get("/AxInsert?RequestKey=" + key +
                         "&SQLExecute=Insert into tClients (CliNom,idOwner, Concession) Values "
                         "('AUTRE INSTRUCTION',1, 'ZELVAN')");
        QVERIFY2(child(reused, "LogItem").contains("autre instruction"), reused.c_str());
        QCOMPARE(server_->sql("SELECT count(*) FROM tClients WHERE CliNom = 'AUTRE INSTRUCTION'"),
                 QStringLiteral("0"));
        QCOMPARE(server_->get(withKey(key)), first);
        const std::string malformed = server_->get(withKey("x'1"));
        QCOMPARE(child(malformed, "LogItem"), QStringLiteral("Clé de requête illisible."));
        QCOMPARE(stored(), QStringLiteral("1"));
        // Without a key, as another control sends it, the write runs each time.
        server_->get("/AxInsert?" + statement);
        QCOMPARE(stored(), QStringLiteral("2"));
    }

    // A key that is not one is refused before the write runs, whichever way it is malformed.
    void requestKeyMalformedRefused_data() {
        QTest::addColumn<QString>("keys");
        QTest::newRow("quote") << "RequestKey=0123456789abcdef'--";
        QTest::newRow("empty") << "RequestKey=";
        QTest::newRow("15 digits") << "RequestKey=0123456789abcde";
        QTest::newRow("65 digits") << "RequestKey=" + QString(65, QChar('a'));
        QTest::newRow("not hexadecimal") << "RequestKey=0123456789abcdeg";
        QTest::newRow("given twice") << "RequestKey=0123456789abcdef&RequestKey=fedcba9876543210";
        QTest::newRow("percent-encoded NUL") << "RequestKey=0123456789abcdef%00";
    }
    void requestKeyMalformedRefused() {
        QFETCH(QString, keys);
        const auto stored = [&] {
            return server_->sql("SELECT count(*) FROM tClients WHERE CliNom = 'CLE REFUSEE'");
        };
        const std::string reply =
            server_->get("/AxInsert?" + keys.toStdString() +
                         "&SQLExecute=Insert into tClients (CliNom,idOwner, Concession)"
                         " Values ('CLE REFUSEE',1, 'ZELVAN')");
        QCOMPARE(child(reply, "LogItem"), QStringLiteral("Clé de requête illisible."));
        QCOMPARE(stored(), QStringLiteral("0"));
    }

    void customerInsertAnswersRowId() {
        const auto reply = server_->get(
            "/AxInsert?SQLExecute=Insert into tClients (CliNom,idOwner, Concession) Values "
            "('O''BRIEN %26 FILS',1, 'ZELVAN')");
        const QString id = child(reply, "NewID");
        QVERIFY(id.toLongLong() > 0);
        const auto record = server_->get("/AxInfoCL?idClient=" + id.toStdString() + "&UserID=1");
        QCOMPARE(child(record, "CliNom"), QString("O'BRIEN &amp; FILS"));
    }

    void refusals_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("second statement")
            << "/AxUpdate?SQLExecute=Update tVehicles set NVO=1 where idVO=101; Delete * From "
               "tClients where idClient=1";
        QTest::newRow("drop table") << "/AxUpdate?SQLExecute=DROP TABLE tVehicles";
        QTest::newRow("attach") << "/AxUpdate?SQLExecute=ATTACH DATABASE '/tmp/x.db' AS x";
        QTest::newRow("pragma") << "/AxUpdate?SQLExecute=PRAGMA writable_schema=1";
        QTest::newRow("table never written")
            << "/AxUpdate?SQLExecute=Update tUsers set Nom='X' where idUser=1";
        QTest::newRow("write through query")
            << "/AxQuery?SQL=Delete * From tVehicles where idVO=101";
        QTest::newRow("query of a table") << "/AxQuery?SQL=Select Login as idtVO from tUsers";
    }
    void refusals() {
        QFETCH(QString, target);
        const auto reply = server_->get(target.toStdString());
        QVERIFY2(!child(reply, "LogItem").startsWith("<"), reply.c_str());
        // Nothing changed: the record and the users are as the demo made them.
        QCOMPARE(child(server_->get("/AxInfoVO?idTVO=101&UserID=1"), "NVO"), QString("24000"));
        QCOMPARE(child(server_->get("/AxInfoVO?idTVO=101&UserID=1"), "Nom"), QString("DUPONT"));
    }

    void queryWithoutRowAnswersZero() {
        const auto reply = server_->get("/AxQuery?SQL=Select NVO, idtVO from (select * from TVO VO "
                                        ") where (NVO>99999999) order by NVO");
        QCOMPARE(child(reply, "idtVO"), QString("0"));
    }

    void uploadNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("photo name") << "V0000101-07" << true;
        QTest::newRow("path out") << "../V0000101-08" << false;
        QTest::newRow("slash") << "a/b" << false;
    }
    void uploadNames() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const std::string jpeg = demoJpeg(640, 480, 7), thumbnail = demoJpeg(120, 90, 7);
        const std::string n = name.toStdString();
        const httplib::MultipartFormDataItems items = photoUpload(n, 7, jpeg, thumbnail);
        auto res = server_->client()->Post(server_->session() + "AxInsert", items);
        QVERIFY(res);
        QCOMPARE(child(res->body, "LogItems").isEmpty(), accepted);
        auto photo = server_->client()->Get(server_->session() + "photos/" + n + "m.jpg");
        QCOMPARE(photo && photo->status == 200 && photo->body == thumbnail, accepted);
        QVERIFY(!QFile::exists(server_->dir() + "/V0000101-08.jpg"));
    }

    // An upload resent with its request key, after the first was stored, gets the first answer:
    // not refused as a photo already linked, and linked once.
    void uploadResentWithItsKey() {
        const std::string jpeg = demoJpeg(640, 480, 9), thumbnail = demoJpeg(120, 90, 9);
        const std::string n = "V0000101-09";
        const httplib::MultipartFormDataItems items = photoUpload(n, 9, jpeg, thumbnail);
        const std::string target =
            server_->session() + "AxInsert?RequestKey=fedcba9876543210fedcba9876543210";
        auto first = server_->client()->Post(target, items);
        QVERIFY(first);
        QCOMPARE(child(first->body, "LogItems"), QString());
        auto again = server_->client()->Post(target, items);
        QVERIFY(again);
        QCOMPARE(again->body, first->body);
        const auto record = server_->get("/AxInfoVO?idTVO=101&UserID=1");
        QCOMPARE(QString::fromStdString(record).count("<NomImage>" + QString::fromStdString(n) +
                                                      "</NomImage>"),
                 1);
        // Without the key the same upload is refused: that photo is linked already.
        auto plain = server_->client()->Post(server_->session() + "AxInsert", items);
        QVERIFY(plain);
        QVERIFY(!child(plain->body, "LogItem").startsWith("<"));
    }

    void concurrentWritersLoseNothing() {
        constexpr int kThreads = 8, kEach = 15;
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                auto c = server_->client();
                for (int i = 0; i < kEach; ++i) {
                    const std::string sql = "Insert%20into%20[tVO%20-%20Frevo]%20(LibelleFrevo,"
                                            "MontantHT,idVO,idFrevo)%20"
                                            "Values%20('T" +
                                            std::to_string(t) + "',1,%20120,%20:NewID)";
                    auto r = c->Get(server_->session() + "AxInsert?SQLExecute=" + sql);
                    if (!r || child(r->body, "LogItems") != "")
                        ++failures;
                }
            });
        for (auto& th : threads)
            th.join();
        QCOMPARE(failures.load(), 0);
        const auto reply = QString::fromStdString(server_->get("/AxInfoVO?idTVO=120&UserID=1"));
        int lines = 0;
        for (int t = 0; t < kThreads; ++t)
            lines += reply.count("<LibelleFrevo>T" + QString::number(t) + "</LibelleFrevo>");
        QCOMPARE(lines, kThreads * kEach);
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestProtocol)
#include "test_protocol.moc"
