// The requests a session may have under way, at the edge, on a running server: with a cap of
// N, N requests are held (their bodies not yet sent) and answered nothing yet, the next of the
// session is refused 503 at once while another session's is answered, and once a held one ends
// the session is answered again.

#include "support/server_fixture.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kPerSession = 3;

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

// A connection from 127.0.0.`host`, so that the caps per address stay out of the way.
std::unique_ptr<Socket> connectFrom(int host, int port) {
    auto s = std::make_unique<Socket>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, ("127.0.0." + std::to_string(host)).c_str(), &from.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (s->fd < 0 || ::bind(s->fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(s->fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return nullptr;
    return s;
}

bool sendText(const Socket& s, const std::string& text) {
    return ::send(s.fd, text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
}

// What arrives within `wait`; empty when nothing does.
std::string received(const Socket& s, std::chrono::milliseconds wait) {
    pollfd p{s.fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0)
        return {};
    char buf[4096];
    const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A post whose head is whole and whose body never comes: the request holds its slot.
std::string heldPost(const std::string& session) {
    return "POST " + session +
           "AxInsert HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nContent-Length: 64\r\n\r\n";
}

std::string readRequest(const std::string& session) {
    return "GET " + session +
           "AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1 HTTP/1.1\r\nHost: "
           "127.0.0.1\r\nConnection: close\r\n\r\n";
}

} // namespace

class TestLimitEdges : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> server_;

    int statusOf(int host, const std::string& request) const {
        const auto s = connectFrom(host, server_->port());
        if (!s || !sendText(*s, request))
            return -1;
        const std::string answer = received(*s, 5000ms);
        return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
    }

private slots:
    void initTestCase() {
        server_ = std::make_unique<ServerFixture>(
            QStringList{"--threads", "16", "--max-per-session", QString::number(kPerSession)});
        QVERIFY2(server_->error().isEmpty(), qPrintable(server_->error()));
    }
    void cleanupTestCase() { server_.reset(); }

    void perSessionCapAtItsEdge() {
        const std::string session = server_->session(1);
        std::vector<std::unique_ptr<Socket>> held;
        for (int i = 0; i < kPerSession; ++i) {
            held.push_back(connectFrom(10 + i, server_->port()));
            QVERIFY(held.back());
            QVERIFY(sendText(*held.back(), heldPost(session)));
        }
        // Each of the N is admitted: none is answered while its body is awaited.
        for (const auto& s : held)
            QCOMPARE(received(*s, 300ms), std::string());
        QCOMPARE(statusOf(20, readRequest(session)), 503);
        QCOMPARE(statusOf(21, readRequest(session)), 503);
        QCOMPARE(statusOf(22, readRequest(server_->session(2))), 200);
        // One held request ends: its slot is given back, and the session is answered again.
        held.front().reset();
        int status = 0;
        for (int tries = 0; tries < 50 && status != 200; ++tries) {
            status = statusOf(23, readRequest(session));
            if (status != 200)
                std::this_thread::sleep_for(100ms);
        }
        QCOMPARE(status, 200);
        QCOMPARE(statusOf(24, readRequest(session)), 200);
    }
};

QTEST_GUILESS_MAIN(TestLimitEdges)
#include "test_limit_edges.moc"
