// The server behind a reverse proxy, over real sockets from chosen loopback addresses (Linux
// answers all of 127/8): 127.0.0.2 plays the trusted proxy, 127.0.0.3 a workstation that
// connects directly. A burst of connections is queued, not dropped; the proxy's connections are
// not capped as a workstation's, the cap per workstation follows the address it forwards, and
// the pages' addresses follow its X-Forwarded-Proto and -Host. From the workstation, the same
// headers change nothing.

#include "child_process_guard.h"
#include "support/server_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

const std::string kProxy = "127.0.0.2", kWorkstation = "127.0.0.3";

// A socket closed with the test, whatever path it leaves by.
struct Socket {
    int fd = -1;
    explicit Socket(int f) : fd(f) {}
    ~Socket() {
        if (fd >= 0)
            ::close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

// A connection from `source` to the server, connected (blocking) unless `pending`: then
// started and left to complete.
std::unique_ptr<Socket> connectFrom(const std::string& source, int port, bool pending = false) {
    auto s = std::make_unique<Socket>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (s->fd < 0 || ::bind(s->fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
        return nullptr;
    if (pending)
        ::fcntl(s->fd, F_SETFL, ::fcntl(s->fd, F_GETFL) | O_NONBLOCK);
    const int rc = ::connect(s->fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (rc != 0 && !(pending && errno == EINPROGRESS))
        return nullptr;
    return s;
}

bool sendText(const Socket& s, const std::string& bytes) {
    return ::send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

// Everything the server sends until it closes (the requests say Connection: close).
std::string answerOf(const Socket& s) {
    std::string out;
    char buf[4096];
    pollfd p{s.fd, POLLIN, 0};
    while (::poll(&p, 1, 30000) > 0) {
        const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

int statusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// POST /signin with `headers` (each line ending in CR LF).
std::string signInRequest(const std::string& login, const std::string& password,
                          const std::string& headers, const std::string& host = "127.0.0.1") {
    const std::string body = "login=" + login + "&password=" + password;
    return "POST /signin HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" + headers +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// "mot de passe n°1 & +", form-encoded.
std::string formPassword(int idUser) {
    return "mot%20de%20passe%20n%C2%B0" + std::to_string(idUser) + "%20%26%20%2B";
}

QString baseHRefOf(const std::string& answer) {
    static const QRegularExpression re("name=\"BaseHRef\" value=\"([^\"]*)/s/[0-9a-f]{64}/\"");
    const auto m = re.match(QString::fromStdString(answer));
    return m.hasMatch() ? m.captured(1)
                        : "<no page: " + QString::fromStdString(answer.substr(0, 200)) + ">";
}

QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestBehindProxy : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> server_;
    int round_ = 0;

private slots:
    void initTestCase() {
        server_ = std::make_unique<ServerFixture>(QStringList{
            "--trusted-proxy", QString::fromStdString(kProxy), "--max-per-address", "2"});
        QVERIFY2(server_->error().isEmpty(), qPrintable(server_->error()));
    }
    void cleanupTestCase() { server_.reset(); }

    // 64 connects while the server does not accept (stopped): the kernel completes every
    // handshake into the listen queue. A queue of 5 took 6 and dropped the others' SYNs, which
    // their kernels resend only 1 s later.
    void burstOfConnectsIsQueued() {
        QProcess server;
        server.setProgram(QStringLiteral(ZELVAN_SERVER_BIN));
        server.setArguments({"--db", server_->dir() + "/rafale.db", "--port", "0"});
        EndWithThisProcess(server);
        server.start();
        static const QRegularExpression re("BaseHRef\\s*: http://127\\.0\\.0\\.1:(\\d+)/");
        QByteArray out;
        int port = 0;
        while (!port && server.waitForReadyRead(30000))
            if (const auto m = re.match(QString::fromUtf8(out += server.readAllStandardOutput()));
                m.hasMatch())
                port = m.captured(1).toInt();
        QVERIFY2(port, out.constData());
        const auto pid = static_cast<pid_t>(server.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        struct Resume {
            QProcess& server;
            ~Resume() {
                ::kill(static_cast<pid_t>(server.processId()), SIGCONT);
                server.terminate();
                server.waitForFinished(20000);
            }
        } resume{server};
        std::vector<std::unique_ptr<Socket>> sockets;
        for (int i = 0; i < 64; ++i) {
            sockets.push_back(connectFrom("127.0.1." + std::to_string(1 + i), port, true));
            QVERIFY(sockets.back());
        }
        int connected = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
        for (const auto& s : sockets) {
            pollfd p{s->fd, POLLOUT, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            int error = 0;
            socklen_t size = sizeof error;
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) > 0 &&
                ::getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                ++connected;
        }
        QCOMPARE(connected, 64);
    }

    // Connections are counted as they are accepted, in order: idle ones from an address, then
    // a request on one more. A workstation at its cap has its oldest idle connection closed for
    // it; the proxy's are not capped so, and none is closed. The request is answered either way.
    void connectionsOfAProxyAreNotCappedAsAWorkstation_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("closesOldest");
        QTest::newRow("trusted proxy") << QString::fromStdString(kProxy) << false;
        QTest::newRow("workstation") << QString::fromStdString(kWorkstation) << true;
    }
    void connectionsOfAProxyAreNotCappedAsAWorkstation() {
        QFETCH(QString, source);
        QFETCH(bool, closesOldest);
        std::vector<std::unique_ptr<Socket>> idle;
        for (int i = 0; i < 4; ++i) {
            idle.push_back(connectFrom(source.toStdString(), server_->port()));
            QVERIFY(idle.back());
        }
        const auto s = connectFrom(source.toStdString(), server_->port());
        QVERIFY(s);
        QVERIFY(sendText(*s, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        QCOMPARE(statusOf(answerOf(*s)), 200);
        pollfd p{idle.back()->fd, POLLIN, 0};
        QCOMPARE(::poll(&p, 1, 200), 0); // the newest idle one stays
        p.fd = idle.front()->fd;
        QCOMPARE(::poll(&p, 1, closesOldest ? 2000 : 200) > 0, closesOldest);
    }

    // Four failed sign-ins at once, each holding its request slot for the second the server
    // makes it wait. With a cap of two per address, the ones from one workstation are refused
    // 503 beyond the cap, whether it connects directly or through the proxy; workstations
    // behind the proxy each have their own cap. A workstation naming others in
    // X-Forwarded-For, directly or to the proxy, is still one workstation.
    void requestCapFollowsTheForwardedClient_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("forwardedFor"); // one per request
        QTest::addColumn<bool>("capped");
        QTest::addColumn<QString>("logged"); // how the first request's address is logged
        const QString proxy = QString::fromStdString(kProxy);
        QTest::newRow("proxy, four workstations")
            << proxy << QStringList{"10.1.0.1", "10.1.0.2", "10.1.0.3", "10.1.0.4"} << false
            << "10.1.0.1 (relais 127.0.0.2)";
        QTest::newRow("proxy, one workstation")
            << proxy << QStringList{"10.2.0.1", "10.2.0.1", "10.2.0.1", "10.2.0.1"} << true
            << "10.2.0.1 (relais 127.0.0.2)";
        QTest::newRow("proxy, workstation forging the left")
            << proxy
            << QStringList{"10.3.9.1, 10.3.0.1", "10.3.9.2, 10.3.0.1", "10.3.9.3, 10.3.0.1",
                           "10.3.9.4, 10.3.0.1"}
            << true << "10.3.0.1 (relais 127.0.0.2)";
        QTest::newRow("workstation forging, direct")
            << QString::fromStdString(kWorkstation)
            << QStringList{"10.4.0.1", "10.4.0.2", "10.4.0.3", "10.4.0.4"} << true << "127.0.0.3";
    }
    void requestCapFollowsTheForwardedClient() {
        QFETCH(QString, source);
        QFETCH(QStringList, forwardedFor);
        QFETCH(bool, capped);
        QFETCH(QString, logged);
        // Logins of this row only, so that the event log tells its requests from the others'.
        const std::string prefix = "faux" + std::to_string(++round_) + "-";
        std::vector<std::unique_ptr<Socket>> sockets;
        for (int i = 0; i < forwardedFor.size(); ++i) {
            sockets.push_back(connectFrom(source.toStdString(), server_->port()));
            QVERIFY(sockets.back());
        }
        for (int i = 0; i < forwardedFor.size(); ++i)
            QVERIFY(sendText(
                *sockets[static_cast<size_t>(i)],
                signInRequest(prefix + std::to_string(i), "x",
                              "X-Forwarded-For: " + forwardedFor[i].toStdString() + "\r\n")));
        // Past a workstation's cap of connections, its oldest waiting one is closed unanswered.
        int refused = 0, slowed = 0, closed = 0;
        for (const auto& s : sockets) {
            const std::string answer = answerOf(*s);
            const int status = statusOf(answer);
            refused += status == 503;
            slowed += status == 401;
            closed += answer.empty();
        }
        QCOMPARE(refused + slowed + closed, static_cast<int>(forwardedFor.size()));
        if (capped)
            QVERIFY2(refused + closed >= 1, "every request of one workstation was let through");
        else
            QCOMPARE(refused + closed, 0);
        // The event log names the workstation and the proxy; the forged addresses nowhere.
        const QRegularExpression line("identifiant « " + QString::fromStdString(prefix) +
                                      "\\d » depuis " + QRegularExpression::escape(logged) + "\n");
        QTRY_VERIFY2(line.match(fileText(server_->accessLog())).hasMatch(),
                     qPrintable(fileText(server_->accessLog()).right(800)));
        const QString log = fileText(server_->accessLog());
        for (const char* forged : {"10.3.9.", "10.4.0."})
            QVERIFY(!log.contains(forged));
    }

    // The access log line of a request through the proxy names the workstation and the proxy.
    void accessLogNamesClientAndProxy() {
        const auto s = connectFrom(kProxy, server_->port());
        QVERIFY(s);
        QVERIFY(sendText(*s, "GET /signin?marque=journal HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "X-Forwarded-For: 10.5.0.1\r\nConnection: close\r\n\r\n"));
        QCOMPARE(statusOf(answerOf(*s)), 200);
        QTRY_VERIFY(fileText(server_->accessLog())
                        .contains(" 10.5.0.1 (relais 127.0.0.2) GET /signin?~ 200 "));
    }

    // The sign-in page's BaseHRef (without its session), for Host and X-Forwarded-* headers
    // sent by the proxy or by a workstation, well formed or not. "{port}": the server's.
    void pageAddresses_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("base");
        const QString proxy = QString::fromStdString(kProxy);
        const QString direct = QString::fromStdString(kWorkstation);
        const QString https = "X-Forwarded-Proto: https\r\n";
        const QString local = "127.0.0.1", fallback = "http://127.0.0.1:{port}";
        QTest::newRow("proxy ending HTTPS")
            << proxy << local << https + "X-Forwarded-Host: zelvan.example\r\n"
            << "https://zelvan.example";
        QTest::newRow("proxy, host and port")
            << proxy << local << https + "X-Forwarded-Host: zelvan.example:8443\r\n"
            << "https://zelvan.example:8443";
        QTest::newRow("proxy, scheme only") << proxy << local << https << "https://127.0.0.1";
        QTest::newRow("proxy, proto javascript")
            << proxy << local << "X-Forwarded-Proto: javascript\r\n"
            << "http://127.0.0.1";
        QTest::newRow("proxy, proto given twice")
            << proxy << local << https + "X-Forwarded-Proto: http\r\n"
            << "http://127.0.0.1";
        QTest::newRow("proxy, host with a path")
            << proxy << local << https + "X-Forwarded-Host: evil.example/s/x\r\n"
            << "https://127.0.0.1";
        QTest::newRow("proxy, host with a bare CR")
            << proxy << local << https + "X-Forwarded-Host: evil.example\rSet-Cookie: a=1\r\n"
            << "https://127.0.0.1";
        QTest::newRow("proxy, host with a user")
            << proxy << local << "X-Forwarded-Host: user@evil.example\r\n"
            << "http://127.0.0.1";
        QTest::newRow("proxy, two hosts")
            << proxy << local << "X-Forwarded-Host: a.example, evil.example\r\n"
            << "http://127.0.0.1";
        QTest::newRow("workstation forging both")
            << direct << local << https + "X-Forwarded-Host: evil.example\r\n"
            << "http://127.0.0.1";
        QTest::newRow("workstation, plain Host") << direct << "zelvan.example:8080"
                                                 << ""
                                                 << "http://zelvan.example:8080";
        QTest::newRow("workstation, Host with a quote") << direct << "a.example\"><script>"
                                                        << "" << fallback;
        QTest::newRow("workstation, Host with a path") << direct << "evil.example/s/x"
                                                       << "" << fallback;
        QTest::newRow("workstation, Host with a user") << direct << "user@evil.example"
                                                       << "" << fallback;
        QTest::newRow("proxy, bad Host and no forwarded host")
            << proxy << "a.example, evil.example" << https << "https://127.0.0.1:{port}";
    }
    void pageAddresses() {
        QFETCH(QString, source);
        QFETCH(QString, host);
        QFETCH(QString, headers);
        QFETCH(QString, base);
        const auto s = connectFrom(source.toStdString(), server_->port());
        QVERIFY(s);
        QVERIFY(sendText(*s, signInRequest("vendeur", formPassword(1), headers.toStdString(),
                                           host.toStdString())));
        QCOMPARE(baseHRefOf(answerOf(*s)),
                 base.replace("{port}", QString::number(server_->port())));
    }

    // With a public address set, the pages name it whatever the proxy says.
    void publicUrlWinsOverHeaders() {
        ServerFixture fixed({"--trusted-proxy", QString::fromStdString(kProxy), "--public-url",
                             "https://zelvan.example:8443/"});
        QVERIFY2(fixed.error().isEmpty(), qPrintable(fixed.error()));
        const auto s = connectFrom(kProxy, fixed.port());
        QVERIFY(s);
        QVERIFY(sendText(*s, signInRequest("vendeur", formPassword(1),
                                           "X-Forwarded-Proto: http\r\n"
                                           "X-Forwarded-Host: evil.example\r\n")));
        QCOMPARE(baseHRefOf(answerOf(*s)), QString("https://zelvan.example:8443"));
    }

    void badOptionsRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("proxy by name") << QStringList{"--trusted-proxy", "nginx.local"}
                                       << "Relais de confiance invalide : « nginx.local »";
        QTest::newRow("network too wide") << QStringList{"--trusted-proxy", "10.0.0.0/40"}
                                          << "Relais de confiance invalide : « 10.0.0.0/40 »";
        QTest::newRow("public url with a path")
            << QStringList{"--public-url", "https://zelvan.example/zelvan"}
            << "Adresse publique invalide : https://zelvan.example/zelvan";
        QTest::newRow("public url javascript") << QStringList{"--public-url", "javascript:alert(1)"}
                                               << "Adresse publique invalide : javascript:alert(1)";
        QTest::newRow("database URL without --db, its password not repeated")
            << QStringList{"postgresql://owner:hunter2@localhost/x"}
            << "Option inconnue : une adresse PostgreSQL";
    }
    void badOptionsRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess p;
        p.start(QStringLiteral(ZELVAN_SERVER_BIN),
                QStringList{"--db", server_->dir() + "/autre.db", "--port", "0"} + arguments);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY2(!err.contains("hunter2"), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestBehindProxy)
#include "test_behind_proxy.moc"
