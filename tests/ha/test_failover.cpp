// The group on PostgreSQL with automatic failover: two servers on the nodes' multi-host
// address behind nginx, sixteen writers for 30 s, each write with its request key and sent
// again with it on a database error, as the control does. 8 s in, the primary's host "crashes"
// (its Patroni and PostgreSQL killed with SIGKILL); the synchronous standby is promoted, the
// servers find it by themselves, a write cut off is answered as the database's outage (never
// as a success or another refusal), and every write a writer saw acknowledged is stored
// exactly once. Meanwhile a client writes through HAProxy's one address: it reaches the new
// primary within the same bound, and never a standby. The crashed node, started again, follows
// the new primary.

#include "db/db_connection.h"
#include "group/group_fixture.h"
#include "ha_cluster.h"

#include <QRandomGenerator>
#include <QTest>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUnavailable = "Base indisponible, réessayez";

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The rows of a query on the primary, every column as text.
std::vector<std::vector<std::string>> rowsOf(const QString& target, const std::string& sql,
                                             std::string& error) {
    std::vector<std::vector<std::string>> rows;
    PGconn* conn = PQconnectdb(target.toUtf8().constData());
    PGresult* r = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
            rows.emplace_back();
            for (int c = 0; c < PQnfields(r); ++c)
                rows.back().emplace_back(PQgetvalue(r, i, c));
        }
    } else {
        error = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
    }
    PQclear(r);
    PQfinish(conn);
    return rows;
}

// A write on a new connection to `target`: the port of the node that took it (the
// PostgreSQL port it listens on), else 0 and `error`.
int writeOn(const QString& target, std::string& error) {
    PGconn* conn = PQconnectdb(target.toUtf8().constData());
    PGresult* r = PQstatus(conn) == CONNECTION_OK
                      ? PQexec(conn, "SELECT inet_server_port(), nextval('\"NewID\"')")
                      : nullptr;
    int port = 0;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
        port = std::atoi(PQgetvalue(r, 0, 0));
    else
        error = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    return port;
}

} // namespace

class TestFailover : public QObject {
    Q_OBJECT
    std::unique_ptr<HaCluster> cluster_;
    std::unique_ptr<GroupFixture> group_;

    QString nodeTarget(int node, const QString& extra = {}) const {
        return QString("host=127.0.0.1 port=%1 dbname=zelvan user=zelvan_app %2")
            .arg(cluster_->postgresPort(node))
            .arg(extra);
    }

private slots:
    void initTestCase() {
        cluster_ = std::make_unique<HaCluster>();
        if (cluster_->error().startsWith("Patroni, etcd, HAProxy or PostgreSQL absent"))
            QSKIP(qPrintable(cluster_->error()));
        QVERIFY2(cluster_->error().isEmpty(), qPrintable(cluster_->error()));
        const GroupPostgres targets{cluster_->url("zelvan_owner"), cluster_->url("zelvan_app"),
                                    cluster_->url("postgres")};
        group_ = std::make_unique<GroupFixture>(2, &targets);
        QVERIFY2(group_->error().isEmpty(), qPrintable(group_->error()));
    }
    void cleanupTestCase() {
        group_.reset();
        cluster_.reset();
    }

    // A server connects only to a node that takes writes: a standby is passed over unless the
    // address asks for any node, and a connection to one is lost at its first write, not
    // refused.
    void standbyIsPassedOver() {
        std::string error;
        QVERIFY(!zelvan::openConnection(nodeTarget(1).toStdString(), false, error, 2000));
        QVERIFY2(!error.empty(), "a standby was taken for the server's database");
        error.clear();
        auto primary = zelvan::openConnection(nodeTarget(0).toStdString(), false, error, 2000);
        QVERIFY2(primary, error.c_str());
        QVERIFY2(primary->exec("SELECT nextval('\"NewID\"')", error), error.c_str());
        QVERIFY(!primary->lost());

        auto standby = zelvan::openConnection(
            nodeTarget(1, "target_session_attrs=any").toStdString(), false, error, 2000);
        QVERIFY2(standby, error.c_str());
        QVERIFY(!standby->exec("SELECT nextval('\"NewID\"')", error));
        QVERIFY(standby->lost());
    }

    // HAProxy's address leads to the leader, which takes writes; the standby gets none.
    void haproxyReachesTheLeader() {
        std::string error;
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(writeOn(cluster_->haproxyUrl("zelvan_app"), error), cluster_->postgresPort(0));
            QVERIFY2(error.empty(), error.c_str());
        }
    }

    void primaryCrashUnderLoadLosesNothing() {
        constexpr int kWriters = 16;
        constexpr auto kLoad = std::chrono::seconds(30);
        constexpr auto kCrashAt = std::chrono::seconds(8);

        std::vector<PageSession> sessions;
        for (int w = 0; w < kWriters; ++w) {
            const std::string source = "127.0.3." + std::to_string(1 + w);
            auto res = group_->client(source)->Post(
                "/signin", httplib::Params{{"login", "vendeur"},
                                           {"password", GroupFixture::password("vendeur")}});
            QVERIFY(res && res->status == 200);
            sessions.push_back(sessionOfPage(res->body));
            QVERIFY(!sessions.back().path.empty());
        }

        struct Acknowledged {
            std::string id;
            Clock::time_point sent, answered;
        };
        std::mutex mutex;
        std::map<std::string, Acknowledged> acknowledged; // by label
        std::vector<std::string> wrong;
        std::atomic<int> unavailable{0}, noReply{0}, sent{0};
        Clock::time_point crashTime;
        // The load goes on past its 30 s only while no write sent after the crash has been
        // acknowledged, up to the bound of 30 s after the crash.
        std::atomic<Clock::rep> crashedAt{0};
        std::atomic<bool> recovered{false};
        const auto start = Clock::now();
        const auto loading = [&] {
            const auto now = Clock::now();
            const Clock::rep crash = crashedAt.load();
            return now - start < kLoad ||
                   (crash != 0 && !recovered.load() &&
                    now < Clock::time_point(Clock::duration(crash)) + std::chrono::seconds(30));
        };
        const std::string run = std::to_string(QRandomGenerator::global()->generate() % 100000);

        // A client on HAProxy's address, a new connection for each write: the node each
        // reached, and every refusal but a connection's failure.
        struct ThroughHaproxy {
            Clock::time_point at;
            int port;
        };
        std::vector<ThroughHaproxy> throughHaproxy;
        std::vector<std::string> haproxyRefusals;
        std::thread haproxyClient([&] {
            while (loading()) {
                const auto at = Clock::now();
                std::string error;
                const int port = writeOn(cluster_->haproxyUrl("zelvan_app"), error);
                {
                    std::lock_guard lock(mutex);
                    if (port != 0)
                        throughHaproxy.push_back({at, port});
                    else if (error.find("read-only") != std::string::npos)
                        haproxyRefusals.push_back(error);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });

        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                auto c = group_->client("127.0.3." + std::to_string(1 + w));
                const std::string& session = sessions[static_cast<size_t>(w)].path;
                for (int i = 0; loading(); ++i) {
                    const std::string label =
                        "HA " + run + " " + std::to_string(w) + "-" + std::to_string(i);
                    char key[33];
                    std::snprintf(key, sizeof key, "%08x%08x%016llx", static_cast<unsigned>(w),
                                  static_cast<unsigned>(std::stoul(run)),
                                  static_cast<unsigned long long>(i));
                    const std::string target =
                        session + "AxInsert?XMLC_OutputFormat=XML&RequestKey=" + key +
                        "&SQLExecute=Insert%20into%20[tVO%20-%20Frevo]%20(LibelleFrevo,"
                        "MontantHT,idVO,idFrevo)%20Values%20('" +
                        httplib::detail::encode_query_param(label) + "',10,%20" +
                        std::to_string(101 + w) + ",%20:NewID)";
                    ++sent;
                    // Sent again with its key until it is acknowledged or the load ends.
                    while (loading()) {
                        const auto attempt = Clock::now();
                        auto res = c->Get(target);
                        const auto answered = Clock::now();
                        if (!res) {
                            ++noReply;
                        } else if (res->status == 200 &&
                                   childText(res->body, "LogItem") == "<none>" &&
                                   childText(res->body, "NewID") != "<none>") {
                            std::lock_guard lock(mutex);
                            acknowledged[label] = {childText(res->body, "NewID"), attempt,
                                                   answered};
                            const Clock::rep crash = crashedAt.load();
                            if (crash != 0 && attempt.time_since_epoch().count() > crash)
                                recovered = true;
                            break;
                        } else if (res->body.find(kUnavailable) != std::string::npos) {
                            ++unavailable;
                        } else {
                            std::lock_guard lock(mutex);
                            wrong.push_back(QString("%1 s from the start, %2 s long: %3 %4")
                                                .arg(secondsBetween(start, attempt), 0, 'f', 1)
                                                .arg(secondsBetween(attempt, answered), 0, 'f', 1)
                                                .arg(res->status)
                                                .arg(QString::fromStdString(res->body))
                                                .toStdString());
                            break;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    }
                }
            });

        std::this_thread::sleep_until(start + kCrashAt);
        const int before = [&] {
            std::lock_guard lock(mutex);
            return static_cast<int>(acknowledged.size());
        }();
        const QString crash = cluster_->crash(0, crashTime);
        crashedAt = crashTime.time_since_epoch().count();
        for (auto& t : writers)
            t.join();
        haproxyClient.join();
        const double loaded = secondsBetween(start, Clock::now());
        QVERIFY2(crash.isEmpty(), qPrintable(crash));
        QVERIFY2(wrong.empty(), wrong.empty() ? ""
                                              : qPrintable(QString::fromStdString(wrong.front()) +
                                                           "\n" + cluster_->log(1)));
        QVERIFY2(before > 0, "no write was acknowledged before the crash");

        // The standby took the lead.
        QCOMPARE(cluster_->restStatus(1, "/primary"), 200);

        // Recovery: from the crash to the first acknowledgement of a write sent after it.
        Clock::time_point firstAfter = Clock::time_point::max();
        int after = 0;
        for (const auto& [label, a] : acknowledged)
            if (a.sent > crashTime) {
                ++after;
                firstAfter = std::min(firstAfter, a.answered);
            }
        QVERIFY2(after > 0,
                 qPrintable("no write acknowledged after the crash:\n" + cluster_->log(1)));
        const double recovery = secondsBetween(crashTime, firstAfter);
        qInfo(
            "%d writes sent by %d writers in %.0f s, %zu acknowledged (%d before the crash at 8 s,"
            " %d sent after it); %d answers \"%s\" and %d without reply, each sent again with"
            " its key; recovery: %.1f s from the crash to the first acknowledged write sent"
            " after it",
            sent.load(), kWriters, loaded, acknowledged.size(), before, after, unavailable.load(),
            kUnavailable, noReply.load(), recovery);
        QVERIFY2(recovery < 30.0, qPrintable(QString("recovery took %1 s").arg(recovery)));

        // Through HAProxy: the old primary before the crash, the new one after it, within the
        // same bound, and never a standby.
        QVERIFY2(haproxyRefusals.empty(),
                 haproxyRefusals.empty() ? "" : haproxyRefusals.front().c_str());
        bool oldBefore = false;
        Clock::time_point newAfter = Clock::time_point::max();
        for (const auto& w : throughHaproxy) {
            if (w.at < crashTime)
                oldBefore = oldBefore || w.port == cluster_->postgresPort(0);
            else if (w.port == cluster_->postgresPort(1))
                newAfter = std::min(newAfter, w.at);
            else
                QFAIL("a write through HAProxy after the crash reached the crashed node");
        }
        QVERIFY2(oldBefore, "no write through HAProxy reached the primary before the crash");
        QVERIFY2(newAfter != Clock::time_point::max(),
                 "no write through HAProxy reached the new primary");
        const double haproxyRecovery = secondsBetween(crashTime, newAfter);
        qInfo("through HAProxy: %zu writes, the new primary reached %.1f s after the crash",
              throughHaproxy.size(), haproxyRecovery);
        QVERIFY2(haproxyRecovery < 30.0,
                 qPrintable(QString("HAProxy's recovery took %1 s").arg(haproxyRecovery)));
        // The crash cut writes off: they were answered as the outage, then sent again.
        QVERIFY(unavailable.load() > 0);

        // Every acknowledged write is stored once, with the identifier its answer gave; a write
        // never acknowledged is stored at most once.
        std::string error;
        const auto rows = rowsOf(cluster_->url("postgres"),
                                 "SELECT \"LibelleFrevo\", count(*), min(\"idFrevo\") FROM \"tVO -"
                                 " Frevo\" WHERE \"LibelleFrevo\" LIKE 'HA " +
                                     run + " %' GROUP BY 1",
                                 error);
        QVERIFY2(error.empty(), error.c_str());
        std::map<std::string, std::pair<std::string, std::string>> stored;
        for (const auto& row : rows) {
            QVERIFY2(row[1] == "1", ("stored " + row[1] + " times: " + row[0]).c_str());
            stored[row[0]] = {row[1], row[2]};
        }
        int lost = 0;
        for (const auto& [label, a] : acknowledged) {
            const auto it = stored.find(label);
            if (it == stored.end()) {
                ++lost;
                continue;
            }
            QCOMPARE(it->second.second, a.id);
        }
        QCOMPARE(lost, 0);
        QVERIFY(stored.size() >= acknowledged.size());
        QVERIFY(static_cast<int>(stored.size()) <= sent.load());
    }

    // The crashed node, started again, is rewound onto the new primary's history and becomes
    // its synchronous standby.
    void crashedNodeRejoinsAsStandby() {
        if (cluster_->restStatus(1, "/primary") != 200)
            QSKIP("no failover happened before");
        const QString error = cluster_->restart(0, "/sync", 90000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(cluster_->restStatus(1, "/primary"), 200);
    }
};

QTEST_GUILESS_MAIN(TestFailover)
#include "test_failover.moc"
