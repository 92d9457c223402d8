// Two servers on one database behind nginx: a session is everyone's, writes through both lose
// nothing and share one identifier counter, and a session ended on one is ended on the other.
// The servers trust nginx's forwarding headers: each workstation behind it has its own caps,
// the pages name the address nginx was reached at (HTTPS when nginx ends it), and what a
// workstation forges in those headers changes nothing.

#include "group/group_fixture.h"
#include "pg_test_env.h"

#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

class TestGroupServers : public QObject {
    Q_OBJECT
    std::unique_ptr<GroupFixture> group_;
    int probes_ = 0;

    // A workstation's own loopback address (127.0.0.1 is nginx's).
    static std::string workstation(int w) { return "127.0.2." + std::to_string(1 + w); }

    PageSession signIn(const std::string& login, const std::string& source = {}) {
        auto res = group_->client(source)->Post(
            "/signin",
            httplib::Params{{"login", login}, {"password", GroupFixture::password(login)}});
        return res && res->status == 200 ? sessionOfPage(res->body) : PageSession{};
    }

    // GETs `target` through nginx, marked so that the server which answered can be found in
    // its access log, until every server has answered once; the replies by server.
    std::map<int, std::vector<std::string>> askEveryServer(const std::string& target) {
        std::map<int, std::vector<std::string>> replies;
        auto c = group_->client();
        for (int i = 0; i < 4 * group_->serverCount() &&
                        static_cast<int>(replies.size()) < group_->serverCount();
             ++i) {
            const std::string marker = "probe=" + std::to_string(++probes_) + "x";
            auto res = c->Get(target + "&" + marker);
            replies[group_->answeredBy(marker)].push_back(res ? res->body : "<no reply>");
        }
        return replies;
    }

private slots:
    void initTestCase() {
        // ZELVAN_GROUP_PG: on a PostgreSQL of the test's own, as a group runs it.
        if (qEnvironmentVariableIsSet("ZELVAN_GROUP_PG")) {
            ZELVAN_REQUIRE_POSTGRES();
            PgCluster* pg = PgCluster::shared();
            const QString db = pg->createDatabase();
            QVERIFY(!db.isEmpty());
            const GroupPostgres targets{pg->ownerTarget(db), pg->appTarget(db),
                                        pg->superTarget(db)};
            group_ = std::make_unique<GroupFixture>(2, &targets);
        } else {
            group_ = std::make_unique<GroupFixture>(2);
        }
        QVERIFY2(group_->error().isEmpty(), qPrintable(group_->error()));
    }
    void cleanupTestCase() { group_.reset(); }

    // The page sends the control back through the balancer, and whichever server gets a
    // request knows the session.
    void sessionIsValidOnEveryServer() {
        const PageSession s = signIn("vendeur");
        QVERIFY(!s.path.empty());
        QCOMPARE(s.hostPort, "127.0.0.1:" + std::to_string(group_->balancerPort()));
        const auto replies =
            askEveryServer(s.path + "AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1");
        QVERIFY(!replies.count(-1));
        QCOMPARE(static_cast<int>(replies.size()), 2);
        for (const auto& [server, bodies] : replies)
            for (const std::string& body : bodies) {
                QVERIFY2(childText(body, "LogItem") == "<none>", body.c_str());
                QCOMPARE(childText(body, "idVO"), std::string("101"));
            }
    }

    // Concurrent cost-line inserts and mileage updates from several sessions through both
    // servers: every acknowledged write is in the database, no identifier is given twice.
    void concurrentWritesLoseNothing() {
        constexpr int kThreads = 8, kEach = 16;
        const std::vector<PageSession> sessions = {signIn("vendeur"), signIn("compta"),
                                                   signIn("admin")};
        for (const auto& s : sessions)
            QVERIFY(!s.path.empty());
        std::mutex mutex;
        std::vector<long long> ids;
        std::vector<std::string> failures;
        std::map<int, int> lastMileage; // vehicle -> last acknowledged KMS
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                auto c = group_->client();
                const std::string& session =
                    sessions[static_cast<size_t>(t) % sessions.size()].path;
                const int vehicle =
                    101 + t; // each thread's own, so its last update is the one kept
                for (int i = 0; i < kEach; ++i) {
                    const bool insert = i % 2 == 0;
                    const int km = 50000 + t * 1000 + i;
                    const std::string target =
                        insert ? session +
                                     "AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert%20into%20["
                                     "tVO%20-%20Frevo]"
                                     "%20(LibelleFrevo,MontantHT,idVO,idFrevo)%20Values%20('GROUPE%"
                                     "20" +
                                     std::to_string(t) + "-" + std::to_string(i) + "',10,%20" +
                                     std::to_string(vehicle) + ",%20:NewID)"
                               : session +
                                     "AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update%20tVehicles%"
                                     "20set%20KMS=" +
                                     std::to_string(km) +
                                     "%20where%20(idVO=" + std::to_string(vehicle) + ")";
                    auto res = c->Get(target);
                    const std::string body =
                        res ? res->body : "<no reply: " + httplib::to_string(res.error()) + ">";
                    std::lock_guard lock(mutex);
                    if (!res || res->status != 200 || childText(body, "LogItem") != "<none>") {
                        failures.push_back(body);
                        continue;
                    }
                    if (insert)
                        ids.push_back(std::stoll(childText(body, "NewID")));
                    else
                        lastMileage[vehicle] = km;
                }
            });
        for (auto& th : threads)
            th.join();
        QVERIFY2(failures.empty(), failures.empty() ? "" : failures.front().c_str());
        QCOMPARE(static_cast<int>(ids.size()), kThreads * kEach / 2);
        QCOMPARE(std::set<long long>(ids.begin(), ids.end()).size(), ids.size());

        std::string why;
        QCOMPARE(group_->scalar(
                     "SELECT count(*) FROM \"tVO - Frevo\" WHERE \"LibelleFrevo\" LIKE 'GROUPE %'",
                     &why),
                 std::to_string(ids.size()));
        QVERIFY2(why.empty(), why.c_str());
        std::string idList;
        for (long long id : ids)
            idList += (idList.empty() ? "" : ",") + std::to_string(id);
        QCOMPARE(group_->scalar(
                     "SELECT count(*) FROM \"tVO - Frevo\" WHERE \"LibelleFrevo\" LIKE 'GROUPE %'"
                     " AND \"idFrevo\" IN (" +
                     idList + ")"),
                 std::to_string(ids.size()));
        for (const auto& [vehicle, km] : lastMileage)
            QCOMPARE(group_->scalar("SELECT \"KMS\" FROM \"tVehicles\" WHERE \"idVO\" = " +
                                    std::to_string(vehicle)),
                     std::to_string(km));
        // Both servers took writes of both kinds.
        for (int server = 0; server < group_->serverCount(); ++server) {
            QVERIFY(group_->logLines(server, "AxInsert") > 0);
            QVERIFY(group_->logLines(server, "AxUpdate") > 0);
        }
    }

    // A write resent with its request key to the other server is answered as the first time
    // and stored once: the keys are the database's, not one server's.
    void requestKeyRunsOnceAcrossServers() {
        const PageSession s = signIn("vendeur");
        QVERIFY(!s.path.empty());
        const std::string target =
            s.path + "AxInsert?XMLC_OutputFormat=XML&RequestKey=00112233445566778899aabbccddeeff"
                     "&SQLExecute=Insert%20into%20[tVO%20-%20Frevo]%20(LibelleFrevo,MontantHT,idVO,"
                     "idFrevo)%20Values%20('UNE%20FOIS',5,%20102,%20:NewID)";
        auto c = group_->client();
        std::vector<std::string> bodies;
        std::set<int> servers;
        for (int i = 0; i < 2; ++i) {
            const std::string marker = "probe=" + std::to_string(++probes_) + "x";
            auto res = c->Get(target + "&" + marker);
            QVERIFY(res);
            bodies.push_back(res->body);
            servers.insert(group_->answeredBy(marker));
        }
        QCOMPARE(servers, (std::set<int>{0, 1}));
        QVERIFY2(childText(bodies[0], "LogItem") == "<none>", bodies[0].c_str());
        QCOMPARE(bodies[1], bodies[0]);
        QCOMPARE(group_->scalar(
                     "SELECT count(*) FROM \"tVO - Frevo\" WHERE \"LibelleFrevo\" = 'UNE FOIS'"),
                 std::string("1"));
    }

    // The same key sent to both servers at once: the write is stored once, and both get its
    // first answer (the one that lost the race on the stored key too).
    void requestKeyRacingOnBothServersStoresOnce() {
        const PageSession s = signIn("vendeur");
        QVERIFY(!s.path.empty());
        constexpr int kKeys = 12;
        for (int k = 0; k < kKeys; ++k) {
            char key[40];
            std::snprintf(key, sizeof key, "%032x", 0xabc000 + k);
            const std::string label = "COURSE%20" + std::to_string(k);
            const std::string target =
                s.path + "AxInsert?XMLC_OutputFormat=XML&RequestKey=" + key +
                "&SQLExecute=Insert%20into%20[tVO%20-%20Frevo]%20(LibelleFrevo,MontantHT,"
                "idVO,idFrevo)%20Values%20('" +
                label + "',5,%20103,%20:NewID)";
            std::string replies[2], markers[2];
            std::vector<std::thread> senders;
            for (int i = 0; i < 2; ++i) {
                markers[i] = "probe=" + std::to_string(++probes_) + "x";
                senders.emplace_back([&, i] {
                    auto r = group_->client()->Get(target + "&" + markers[i]);
                    replies[i] = r ? r->body : "";
                });
            }
            for (auto& t : senders)
                t.join();
            QCOMPARE(
                (std::set<int>{group_->answeredBy(markers[0]), group_->answeredBy(markers[1])}),
                (std::set<int>{0, 1}));
            QCOMPARE(group_->scalar(
                         "SELECT count(*) FROM \"tVO - Frevo\" WHERE \"LibelleFrevo\" = 'COURSE " +
                         std::to_string(k) + "'"),
                     std::string("1"));
            const std::string id = group_->scalar(
                "SELECT \"idFrevo\" FROM \"tVO - Frevo\" WHERE \"LibelleFrevo\" = 'COURSE " +
                std::to_string(k) + "'");
            QVERIFY2(childText(replies[0], "LogItem") == "<none>", replies[0].c_str());
            QCOMPARE(childText(replies[0], "NewID"), id);
            QCOMPARE(replies[1], replies[0]);
        }
    }

    // Writers of one server wait their turn while another process holds the database's write
    // lock; one that waits too long is refused in French and stores nothing, the other is
    // stored once the lock is free.
    void writerWaitingTooLongIsRefused() {
        if (group_->sqliteFile().isEmpty())
            QSKIP("the write lock is held through SQLite");
        const PageSession s = signIn("vendeur");
        QVERIFY(!s.path.empty());
        sqlite3* holder = nullptr;
        QCOMPARE(sqlite3_open(group_->sqliteFile().toUtf8().constData(), &holder), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::string replies[2];
        std::atomic<int> answered{0};
        std::vector<std::thread> writers;
        for (int i = 0; i < 2; ++i) {
            writers.emplace_back([&, i] {
                const std::string target =
                    s.path +
                    "AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert%20into%20[tVO%20-%20Frevo]"
                    "%20(LibelleFrevo,MontantHT,idVO,idFrevo)%20Values%20('ATTENTE%20" +
                    std::to_string(i) + "',5,%20104,%20:NewID)";
                auto r = group_->serverClient(0)->Get(target);
                replies[i] = r ? r->body : "<no reply>";
                ++answered;
            });
            // The second comes behind the first, which waits in SQLite's busy handler.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // The lock is held until one writer has its answer: the one that waited in the queue.
        while (answered.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        for (auto& w : writers)
            w.join();
        int refused = -1, stored = -1;
        for (int i = 0; i < 2; ++i)
            (childText(replies[i], "LogItem") == "<none>" ? stored : refused) = i;
        QVERIFY2(refused >= 0 && stored >= 0, (replies[0] + replies[1]).c_str());
        QCOMPARE(childText(replies[refused], "LogItem"),
                 std::string("Base occupée, réessayez : trop d'écritures en attente"));
        QCOMPARE(group_->scalar("SELECT group_concat(\"LibelleFrevo\") FROM \"tVO - Frevo\" WHERE "
                                "\"LibelleFrevo\" LIKE 'ATTENTE %'"),
                 "ATTENTE " + std::to_string(stored));
    }

    // Forty workstations, each with its own session, reading records at once through nginx:
    // none is refused, though every connection comes from nginx's address (with a cap of 16
    // per address, most were refused). Each server's log names the workstations.
    void manyWorkstationsAtOnce() {
        constexpr int kWorkstations = 40, kEach = 10;
        std::vector<PageSession> sessions;
        for (int w = 0; w < kWorkstations; ++w) {
            sessions.push_back(signIn("vendeur", workstation(w)));
            QVERIFY(!sessions.back().path.empty());
        }
        std::atomic<int> answered{0};
        std::mutex mutex;
        std::vector<std::string> failures;
        std::vector<std::thread> threads;
        for (int w = 0; w < kWorkstations; ++w)
            threads.emplace_back([&, w] {
                auto c = group_->client(workstation(w));
                for (int i = 0; i < kEach; ++i) {
                    auto res =
                        c->Get(sessions[static_cast<size_t>(w)].path +
                               "AxInfoVO?XMLC_OutputFormat=XML&idTVO=" + std::to_string(101 + i) +
                               "&UserID=1");
                    if (res && res->status == 200 && childText(res->body, "LogItem") == "<none>") {
                        ++answered;
                        continue;
                    }
                    std::lock_guard lock(mutex);
                    failures.push_back(res ? std::to_string(res->status) + " " + res->body
                                           : "<no reply: " + httplib::to_string(res.error()) + ">");
                }
            });
        for (auto& t : threads)
            t.join();
        QVERIFY2(failures.empty(), failures.empty() ? "" : failures.front().c_str());
        QCOMPARE(answered.load(), kWorkstations * kEach);
        for (int server = 0; server < group_->serverCount(); ++server)
            QVERIFY(group_->logLines(server, "127.0.2.") > 0 &&
                    group_->logLines(server, " (relais 127.0.0.1) GET /s/~") > 0);
    }

    // A workstation sending X-Forwarded-For, -Proto and -Host of its own through nginx: the
    // servers still see its address and the page still names plain HTTP on nginx's port.
    void forgedHeadersThroughTheBalancerChangeNothing() {
        const std::string source = workstation(200);
        const httplib::Headers forged{{"X-Forwarded-For", "9.9.9.9"},
                                      {"X-Forwarded-Proto", "https"},
                                      {"X-Forwarded-Host", "evil.example"}};
        auto res = group_->client(source)->Post(
            "/signin?marque=forge", forged,
            "login=vendeur&password=" +
                httplib::detail::encode_query_param(GroupFixture::password("vendeur")),
            "application/x-www-form-urlencoded");
        QVERIFY(res);
        const PageSession s = sessionOfPage(res->body);
        QCOMPARE(s.scheme, std::string("http"));
        QCOMPARE(s.hostPort, "127.0.0.1:" + std::to_string(group_->balancerPort()));
        // The workstation's own address marks its line (a query outside a session is not logged).
        const std::string line = source + " (relais 127.0.0.1) POST /signin?~ 200";
        const int server = group_->answeredBy(line);
        QVERIFY(server >= 0);
        QCOMPARE(group_->logLines(server, line), 1);
        for (int i = 0; i < group_->serverCount(); ++i)
            QCOMPARE(group_->logLines(i, "9.9.9.9"), 0);
    }

    // nginx ends HTTPS: the page names https:// and nginx's TLS port, and the control's
    // requests to that address reach the servers.
    void httpsEndedAtTheBalancer() {
        auto c = group_->tlsClient();
        auto res =
            c->Post("/signin", httplib::Params{{"login", "compta"},
                                               {"password", GroupFixture::password("compta")}});
        QVERIFY2(res, res ? "" : httplib::to_string(res.error()).c_str());
        const PageSession s = sessionOfPage(res->body);
        QCOMPARE(s.scheme, std::string("https"));
        QCOMPARE(s.hostPort, "127.0.0.1:" + std::to_string(group_->balancerTlsPort()));
        auto record = c->Get(s.path + "AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=2");
        QVERIFY(record);
        QCOMPARE(childText(record->body, "idVO"), std::string("101"));
    }

    // Signed out through one server, the session is refused by every server.
    void signOutEndsSessionEverywhere() {
        const PageSession s = signIn("compta");
        QVERIFY(!s.path.empty());
        const std::string target = s.path + "AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=2";
        auto c = group_->client();
        auto before = c->Get(target);
        QVERIFY(before);
        QCOMPARE(childText(before->body, "idVO"), std::string("101"));
        auto out = c->Post(s.path + "signout");
        QVERIFY(out && out->status < 400);
        const auto replies = askEveryServer(target);
        QVERIFY(!replies.count(-1));
        QCOMPARE(static_cast<int>(replies.size()), 2);
        for (const auto& [server, bodies] : replies)
            for (const std::string& body : bodies) {
                QCOMPARE(childText(body, "idVO"), std::string("<none>"));
                QVERIFY2(childText(body, "LogItem").find("Session expirée") != std::string::npos,
                         body.c_str());
            }
    }
};

ZELVAN_PG_MAIN(TestGroupServers)
#include "test_group_servers.moc"
