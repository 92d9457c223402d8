// Two servers on one database behind nginx: a session is everyone's, writes through both lose
// nothing and share one identifier counter, and a session ended on one is ended on the other.

#include "group/group_fixture.h"

#include <QTest>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

class TestGroupServers : public QObject {
    Q_OBJECT
    std::unique_ptr<GroupFixture> group_;
    int probes_ = 0;

    PageSession signIn(const std::string& login) {
        auto res = group_->client()->Post("/signin", httplib::Params{{"login", login},
                                                                     {"password", GroupFixture::password(login)}});
        return res && res->status == 200 ? sessionOfPage(res->body) : PageSession{};
    }

    // GETs `target` through nginx, marked so that the server which answered can be found in
    // its access log, until every server has answered once; the replies by server.
    std::map<int, std::vector<std::string>> askEveryServer(const std::string& target) {
        std::map<int, std::vector<std::string>> replies;
        auto c = group_->client();
        for (int i = 0; i < 4 * group_->serverCount() && static_cast<int>(replies.size()) < group_->serverCount(); ++i) {
            const std::string marker = "probe=" + std::to_string(++probes_) + "x";
            auto res = c->Get(target + "&" + marker);
            replies[group_->answeredBy(marker)].push_back(res ? res->body : "<no reply>");
        }
        return replies;
    }

private slots:
    void initTestCase() {
        group_ = std::make_unique<GroupFixture>(2);
        QVERIFY2(group_->error().isEmpty(), qPrintable(group_->error()));
    }
    void cleanupTestCase() { group_.reset(); }

    // The page sends the control back through the balancer, and whichever server gets a
    // request knows the session.
    void sessionIsValidOnEveryServer() {
        const PageSession s = signIn("vendeur");
        QVERIFY(!s.path.empty());
        QCOMPARE(s.hostPort, "127.0.0.1:" + std::to_string(group_->balancerPort()));
        const auto replies = askEveryServer(s.path + "AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1");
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
        const std::vector<PageSession> sessions = {signIn("vendeur"), signIn("compta"), signIn("admin")};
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
                const std::string& session = sessions[static_cast<size_t>(t) % sessions.size()].path;
                const int vehicle = 101 + t; // each thread's own, so its last update is the one kept
                for (int i = 0; i < kEach; ++i) {
                    const bool insert = i % 2 == 0;
                    const int km = 50000 + t * 1000 + i;
                    const std::string target =
                        insert ? session + "AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert%20into%20[tVO%20-%20Frevo]"
                                           "%20(LibelleFrevo,MontantHT,idVO,idFrevo)%20Values%20('GROUPE%20" +
                                     std::to_string(t) + "-" + std::to_string(i) + "',10,%20" +
                                     std::to_string(vehicle) + ",%20:NewID)"
                               : session + "AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update%20tVehicles%20set%20KMS=" +
                                     std::to_string(km) + "%20where%20(idVO=" + std::to_string(vehicle) + ")";
                    auto res = c->Get(target);
                    const std::string body = res ? res->body : "<no reply: " + httplib::to_string(res.error()) + ">";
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
        QCOMPARE(group_->scalar("SELECT count(*) FROM \"tVO - Frevo\" WHERE LibelleFrevo LIKE 'GROUPE %'", &why),
                 std::to_string(ids.size()));
        QVERIFY2(why.empty(), why.c_str());
        std::string idList;
        for (long long id : ids)
            idList += (idList.empty() ? "" : ",") + std::to_string(id);
        QCOMPARE(group_->scalar("SELECT count(*) FROM \"tVO - Frevo\" WHERE LibelleFrevo LIKE 'GROUPE %'"
                                " AND idFrevo IN (" + idList + ")"),
                 std::to_string(ids.size()));
        for (const auto& [vehicle, km] : lastMileage)
            QCOMPARE(group_->scalar("SELECT KMS FROM tVehicles WHERE idVO = " + std::to_string(vehicle)),
                     std::to_string(km));
        // Both servers took writes of both kinds.
        for (int server = 0; server < group_->serverCount(); ++server) {
            QVERIFY(group_->logLines(server, "AxInsert") > 0);
            QVERIFY(group_->logLines(server, "AxUpdate") > 0);
        }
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
                QVERIFY2(childText(body, "LogItem").find("Session expirée") != std::string::npos, body.c_str());
            }
    }
};

QTEST_GUILESS_MAIN(TestGroupServers)
#include "test_group_servers.moc"
