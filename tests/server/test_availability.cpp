// Nobody shuts the others out: while clients trickle their request heads or run the costliest
// searches the grammar allows, an ordinary signed-in request is answered. The attackers come
// from other loopback addresses (Linux answers all of 127/8), so the caps per address and per
// session are the ones a dealership's network would see.

#include "support/server_fixture.h"

#include "db/statement_run.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kAttackers = 16;
constexpr int kAddresses = 4; // 127.0.0.2 to 127.0.0.5

// A TCP connection to the server from `source`; -1 when it cannot be made.
int connectFrom(const std::string& source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

// What the server sent before closing, waiting at most `wait` for each piece.
std::string readUntilClosed(int fd, std::chrono::milliseconds wait) {
    std::string out;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(wait.count())) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::string attackerAddress(int i) {
    return "127.0.0." + std::to_string(2 + i % kAddresses);
}

// The ordinary user's record, read with a generous time-out while the attack runs.
bool ordinaryRecordLoads(const ServerFixture& server, int idUser, qint64& elapsedMs) {
    httplib::Client c("127.0.0.1", server.port());
    c.set_connection_timeout(20, 0);
    c.set_read_timeout(20, 0);
    QElapsedTimer clock;
    clock.start();
    const auto res =
        c.Get(server.session(idUser) +
              "AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=" + std::to_string(idUser));
    elapsedMs = clock.elapsed();
    return res && res->status == 200 && res->body.find("<idVO>101</idVO>") != std::string::npos;
}

} // namespace

class TestAvailability : public QObject {
    Q_OBJECT

private slots:
    // Clients that send a header line every half second, never ending their head, more than
    // an address may hold and more than half the workers: they are closed for newer ones
    // (before their head's deadline), none is refused, and the ordinary request is answered.
    void slowHeaders() {
        ServerFixture server({"--threads", "12", "--max-per-address", "2"});
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        std::atomic<bool> stop{false};
        std::atomic<int> closed{0}, refused{0};
        std::vector<std::thread> attackers;
        for (int i = 0; i < kAttackers; ++i)
            attackers.emplace_back([&, i] {
                while (!stop) {
                    const int fd = connectFrom(attackerAddress(i), server.port());
                    if (fd < 0) {
                        std::this_thread::sleep_for(100ms);
                        continue;
                    }
                    const auto start = std::chrono::steady_clock::now();
                    bool open =
                        sendAll(fd, "GET " + server.session(1) + "AxInfoVO?idTVO=101 HTTP/1.1\r\n");
                    while (open && !stop) {
                        pollfd p{fd, POLLIN, 0};
                        if (::poll(&p, 1, 500) > 0) {
                            const std::string answer = readUntilClosed(fd, 200ms);
                            if (answer.rfind("HTTP/1.1 503", 0) == 0)
                                ++refused;
                            else if (std::chrono::steady_clock::now() - start < 3s)
                                ++closed;
                            open = false;
                        } else {
                            open = sendAll(fd, "X-Lent: 1\r\n");
                        }
                    }
                    ::close(fd);
                    // Not at once: the attack holds its connections rather than spinning.
                    std::this_thread::sleep_for(50ms);
                }
            });
        std::this_thread::sleep_for(1500ms);
        qint64 ms = 0;
        const bool loaded = ordinaryRecordLoads(server, 2, ms);
        // Long enough for the first heads' deadline.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::max<qint64>(0, 7000 - 1500 - ms)));
        stop = true;
        for (auto& t : attackers)
            t.join();
        qInfo("ordinary record during the attack: %lld ms", ms);
        QVERIFY(loaded);
        QVERIFY2(closed > 0, "no waiting connection was closed for a newer one");
        QCOMPARE(refused.load(), 0);
    }

    // A head trickled alone, under every cap, is cut at its deadline all the same.
    void lonelySlowHeadIsCut() {
        ServerFixture server;
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        const int fd = connectFrom("127.0.0.30", server.port());
        QVERIFY(fd >= 0);
        const auto start = std::chrono::steady_clock::now();
        bool open = sendAll(fd, "GET " + server.session(1) + "AxInfoVO?idTVO=101 HTTP/1.1\r\n");
        std::string answer;
        while (open && std::chrono::steady_clock::now() - start < 15s) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 500) > 0) {
                answer = readUntilClosed(fd, 200ms);
                break;
            }
            open = sendAll(fd, "X-Lent: 1\r\n");
        }
        const auto held = std::chrono::steady_clock::now() - start;
        ::close(fd);
        QCOMPARE(answer, std::string());
        QVERIFY(held > 3s && held < 15s);
    }

    // The connection closed for a newer one is the oldest still waiting for its head: of the
    // new one's address when that address is at its cap, else of the address that has the
    // most waiting once half the workers wait. Neither the others nor the new one are closed.
    void oldestWaitingIsClosed_data() {
        QTest::addColumn<QStringList>("waiting"); // addresses of the trickling connections
        QTest::addColumn<QString>("newcomer");    // the address of the whole request after them
        QTest::addColumn<int>("closed");          // the index of the one closed for it
        // Six workers, two connections per address: three may wait at once.
        QTest::newRow("address at its cap")
            << QStringList{"127.0.0.6", "127.0.0.6"} << "127.0.0.6" << 0;
        QTest::newRow("workers' half waiting")
            << QStringList{"127.0.0.7", "127.0.0.8", "127.0.0.9"} << "127.0.0.13" << 0;
        QTest::newRow("the address with the most waiting")
            << QStringList{"127.0.0.10", "127.0.0.11", "127.0.0.11"} << "127.0.0.12" << 1;
    }
    void oldestWaitingIsClosed() {
        QFETCH(QStringList, waiting);
        QFETCH(QString, newcomer);
        QFETCH(int, closed);
        ServerFixture server({"--threads", "6", "--max-per-address", "2"});
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        const std::string head = "GET " + server.session(1) + "AxInfoVO?idTVO=101 HTTP/1.1\r\n";
        std::vector<int> fds;
        for (const QString& address : waiting) {
            const int fd = connectFrom(address.toStdString(), server.port());
            QVERIFY(fd >= 0);
            QVERIFY(sendAll(fd, head));
            fds.push_back(fd);
            std::this_thread::sleep_for(50ms); // each older than the next
        }
        const int whole = connectFrom(newcomer.toStdString(), server.port());
        QVERIFY(whole >= 0);
        QVERIFY(sendAll(whole, "GET " + server.session(1) +
                                   "AxInfoVO?idTVO=101&UserID=1 HTTP/1.1\r\nHost: "
                                   "127.0.0.1\r\nConnection: close\r\n\r\n"));
        const std::string answer = readUntilClosed(whole, 5s);
        ::close(whole);
        QVERIFY2(answer.rfind("HTTP/1.1 200", 0) == 0, answer.substr(0, 200).c_str());
        QVERIFY2(answer.find("<idVO>101</idVO>") != std::string::npos, answer.c_str());
        for (size_t i = 0; i < fds.size(); ++i) {
            pollfd p{fds[i], POLLIN, 0};
            const bool ended = ::poll(&p, 1, int(i) == closed ? 2000 : 300) > 0;
            QVERIFY2(ended == (int(i) == closed), qPrintable(QString("connection %1").arg(i)));
            if (ended) // closed without an answer
                QCOMPARE(readUntilClosed(fds[i], 200ms), std::string());
            ::close(fds[i]);
        }
    }

    // A connection closed for a newer one while its whole request waited for a worker: the
    // request is not run, though it was received before the close.
    void closedConnectionsRequestDoesNotRun() {
        ServerFixture server({"--threads", "2"});
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        // Both workers held by sign-ins whose heads are in and whose bodies are half sent: no
        // longer waiting for a head, each worker waits for the rest of its body.
        const std::string body = "login=vendeur&password=faux";
        const size_t half = body.size() / 2;
        std::vector<int> busy;
        for (const char* address : {"127.0.0.20", "127.0.0.21"}) {
            busy.push_back(connectFrom(address, server.port()));
            QVERIFY(busy.back() >= 0);
            QVERIFY(sendAll(busy.back(), "POST /signin HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                         "Connection: close\r\nContent-Type: "
                                         "application/x-www-form-urlencoded\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\n\r\n" +
                                             body.substr(0, half)));
            std::this_thread::sleep_for(150ms);
        }
        const int write = connectFrom("127.0.0.22", server.port());
        QVERIFY(write >= 0);
        QVERIFY(sendAll(write, "GET " + server.session(1) +
                                   "AxUpdate?SQLExecute=Update%20tVehicles%20set%20Commentaires="
                                   "'FERMEE'%20where%20(idVO=106) HTTP/1.1\r\nHost: "
                                   "127.0.0.1\r\nConnection: close\r\n\r\n"));
        std::this_thread::sleep_for(100ms);
        // One worker may wait for a head: this one takes the place of the write's connection.
        const int newer = connectFrom("127.0.0.23", server.port());
        QVERIFY(newer >= 0);
        const std::string dropped = readUntilClosed(write, 3s);
        QVERIFY2(dropped.empty(), dropped.c_str());
        for (int fd : busy) {
            QVERIFY(sendAll(fd, body.substr(half)));
            QVERIFY(readUntilClosed(fd, 3s).rfind("HTTP/1.1 401", 0) == 0);
        }
        QVERIFY(sendAll(newer, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        QVERIFY(readUntilClosed(newer, 3s).rfind("HTTP/1.1 200", 0) == 0);
        for (int fd : busy)
            ::close(fd);
        ::close(write);
        ::close(newer);
        QVERIFY(server.sql("SELECT Commentaires FROM tVehicles WHERE idVO = 106") != "FERMEE");
    }

    // Signed-in clients, all on one session, each running a search over every vehicle of a
    // large stock with the longest condition a request line holds: the session may run two
    // at once, the others are answered 503 at once, and each statement stops at its limit.
    // The search needs more virtual-machine instructions than a statement may use, so it is
    // stopped on any machine, by the instruction count where the clock is not reached first.
    void heavySearches() {
        ServerFixture server({"--threads", "12", "--max-per-session", "2"});
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        // Cheap terms, many per row: each costs a fixed count of instructions however fast
        // the machine is, where a costly function such as LIKE is counted as one.
        const std::string term = "Kms%3D1";
        const std::string head = "GET " + server.session(1) +
                                 "AxQuery?XMLC_OutputFormat=XML&SQL=Select%20NVO,%20idtVO%20from%"
                                 "20(select%20*%20from%20TVO%20VO)%20where%20(";
        const std::string tail = ")%20order%20by%20NVO HTTP/1.1";
        std::string condition = term;
        std::string plain = "Kms=1";
        while (head.size() + condition.size() + 8 + term.size() + tail.size() < 8000) {
            condition += "%20or%20" + term;
            plain += " or Kms=1";
        }
        const std::string search =
            head + condition + tail + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(server.dbFile().toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_busy_timeout(db, 20000);
            int rc = sqlite3_exec(db,
                                  "INSERT INTO tVehicles (idVO, idTVO, TypeVO, Concession, "
                                  "Site, InfoMarque)"
                                  " WITH RECURSIVE n(i) AS (SELECT 100000 UNION ALL SELECT i "
                                  "+ 1 FROM n WHERE i < 1100000)"
                                  " SELECT i, i, 1, 'ZELVAN', 'LYON', 'MARQUE ' || i FROM n",
                                  nullptr, nullptr, nullptr);
            QCOMPARE(rc, SQLITE_OK);
            // The same search straight on the database, counted until it has used twice the
            // budget: a lighter one would pass inside its limit on a fast machine.
            struct Count {
                std::uint64_t steps = 0, needed = 0;
            } count;
            constexpr int kPeriod = 1000;
            count.needed = 2 * zelvan::RunLimits{}.maxInstructions / kPeriod;
            sqlite3_progress_handler(
                db, kPeriod,
                [](void* p) {
                    auto* c = static_cast<Count*>(p);
                    return ++c->steps >= c->needed ? 1 : 0;
                },
                &count);
            const std::string sql = "SELECT NVO, idtVO FROM (SELECT * FROM TVO VO) VO WHERE (" +
                                    plain + ") ORDER BY NVO";
            rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            sqlite3_close(db);
            QVERIFY2(rc == SQLITE_INTERRUPT,
                     "the search ends inside twice the instruction budget: too light to test it");
        }
        std::atomic<bool> stop{false};
        std::atomic<int> interrupted{0}, busy{0};
        std::mutex otherMutex;
        std::string other; // the first answer of another kind, for the failure message
        std::vector<std::thread> attackers;
        for (int i = 0; i < kAttackers; ++i)
            attackers.emplace_back([&, i] {
                while (!stop) {
                    const int fd = connectFrom(attackerAddress(i), server.port());
                    if (fd < 0 || !sendAll(fd, search)) {
                        if (fd >= 0)
                            ::close(fd);
                        std::this_thread::sleep_for(100ms);
                        continue;
                    }
                    const std::string answer = readUntilClosed(fd, 30s);
                    ::close(fd);
                    if (answer.rfind("HTTP/1.1 503", 0) == 0) {
                        ++busy;
                        std::this_thread::sleep_for(50ms);
                    } else if (answer.find("Instruction interrompue") != std::string::npos) {
                        ++interrupted;
                    } else {
                        std::lock_guard lock(otherMutex);
                        if (other.empty())
                            other =
                                answer.empty() ? std::string("<nothing>") : answer.substr(0, 600);
                    }
                }
            });
        std::this_thread::sleep_for(1000ms);
        qint64 ms = 0;
        const bool loaded = ordinaryRecordLoads(server, 2, ms);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::max<qint64>(0, 5000 - 1000 - ms)));
        stop = true;
        for (auto& t : attackers)
            t.join();
        qInfo("ordinary record during the attack: %lld ms", ms);
        QVERIFY(loaded);
        QVERIFY2(interrupted > 0, ("no search was stopped at its limit; " + other).c_str());
        QVERIFY2(busy > 0, "no search over the session's cap was refused");
    }
};

QTEST_GUILESS_MAIN(TestAvailability)
#include "test_availability.moc"
