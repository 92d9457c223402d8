// A write runs once: the request layer and the HTTP client never send a write twice, keyed or
// not; only their callers do, with the same request key. The server here is a raw socket
// loop, as a dead connection is what it must play.

#include "net/endpoints.h"
#include "net/http_layer.h"

#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelvan;

namespace {

// Answers every request on a kept-alive connection, except that a write's connection is
// closed without a byte once the write is read (as a server that ran it and then died).
class DyingServer {
public:
    DyingServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~DyingServer() {
        stop_ = true;
        thread_.join();
        for (std::thread& t : connections_)
            t.join();
        ::close(listener_);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }
    QList<QByteArray> targets() {
        const std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd >= 0)
                connections_.emplace_back([this, fd] { serve(fd); });
        }
    }
    void serve(int fd) {
        QByteArray in;
        while (!stop_) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                in.append(buffer, n);
                continue;
            }
            const QByteArray head = in.left(end);
            in.remove(0, end + 4);
            const QByteArray target = head.split(' ').value(1);
            {
                const std::lock_guard lock(mutex_);
                targets_ << target;
            }
            if (target.contains("AxUpdate") || target.contains("AxInsert"))
                break;
            const QByteArray body = "<Reply/>";
            const QByteArray reply =
                "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body;
            if (::write(fd, reply.constData(), size_t(reply.size())) != reply.size())
                break;
        }
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> connections_; // each connection served apart, as kept-alive ones wait
    std::mutex mutex_;
    QList<QByteArray> targets_;
};

int countOf(const QList<QByteArray>& targets, const QByteArray& part) {
    return int(std::count_if(targets.begin(), targets.end(),
                             [&](const QByteArray& t) { return t.contains(part); }));
}

} // namespace

class TestWriteOnce : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        qputenv("TEMP", dir_.path().toUtf8());
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
    }

    // A read first, so the write goes on a connection kept alive, which then dies unanswered.
    // libcurl resends on a fresh connection what it sent on a reused one that died: a server
    // that knows no request keys would run it twice. Keyed or not, GET or POST, a write
    // arrives once and fails.
    void deadConnection_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<bool>("post");
        QTest::newRow("update without a key") << "AxUpdate" << false << false;
        QTest::newRow("insert without a key") << "AxInsert" << false << false;
        QTest::newRow("update with a key") << "AxUpdate" << true << false;
        QTest::newRow("insert with a key") << "AxInsert" << true << false;
        QTest::newRow("photo post with a key") << "AxInsert" << true << true;
    }
    void deadConnection() {
        QFETCH(QString, endpoint);
        QFETCH(bool, keyed);
        QFETCH(bool, post);
        DyingServer server;
        HttpLayer layer;
        const QString reply = dir_.filePath(QStringLiteral("reply.xml"));
        layer.HttpExecute(server.base() + QStringLiteral("AxInfoVO?idTVO=1"), reply);
        QCOMPARE(layer.outcomeText(), QString());
        QString url = server.base() + endpoint;
        if (post) {
            url += QStringLiteral("?RequestKey=") + Endpoint::NewRequestKey();
            layer.HttpPost(url, reply, {{"idVO", "1", {}, {}}});
        } else {
            url += QStringLiteral("?XMLC_OutputFormat=XML");
            if (keyed)
                url += QStringLiteral("&RequestKey=") + Endpoint::NewRequestKey();
            url += QStringLiteral("&SQLExecute=Update tVO Set Prix=1 Where idVO=1");
            layer.HttpExecute(url, reply);
        }
        QVERIFY(!layer.outcomeText().isEmpty()); // nothing acknowledged: it stays pending
        QCOMPARE(countOf(server.targets(), endpoint.toUtf8()), 1);
    }

    // The catalogue's writes carry their key; reads carry none.
    void catalogueWritesAreKeyed() {
        const QUrl update(Endpoint::Update(QStringLiteral("http://h/"), QStringLiteral("x")));
        QVERIFY(IsWriteRequest(update) && CarriesRequestKey(update));
        const QUrl insert(Endpoint::Insert(QStringLiteral("http://h/"), QStringLiteral("x")));
        QVERIFY(IsWriteRequest(insert) && CarriesRequestKey(insert));
        const QUrl order(Endpoint::ImageOrder(
            QStringLiteral("http://h/"), QStringLiteral("idVO=1&Images=V0000001-01"), QString()));
        QVERIFY(IsWriteRequest(order) && CarriesRequestKey(order));
        const QUrl post(Endpoint::InsertPost());
        QVERIFY(IsWriteRequest(post) && CarriesRequestKey(post));
        const QUrl read(Endpoint::InfoVO(QStringLiteral("http://h/"), QStringLiteral("1"),
                                         QStringLiteral("1")));
        QVERIFY(!IsWriteRequest(read) && !CarriesRequestKey(read));
    }
};

QTEST_GUILESS_MAIN(TestWriteOnce)
#include "test_write_once.moc"
