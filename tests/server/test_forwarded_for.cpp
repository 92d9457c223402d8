// Reading a reverse proxy's forwarding headers: only a trusted peer's are believed, and of
// X-Forwarded-For only what that proxy (and the trusted ones before it) wrote.

#include "protocol/forwarded_for.h"

#include <QtTest>

using zelvan::TrustedProxies;

namespace {

TrustedProxies trusted(const QStringList& entries) {
    TrustedProxies t;
    std::string error;
    for (const QString& e : entries)
        if (!t.add(e.toStdString(), error))
            qFatal("%s", error.c_str());
    return t;
}

std::vector<std::string> headers(const QStringList& values) {
    std::vector<std::string> out;
    for (const QString& v : values)
        out.push_back(v.toStdString());
    return out;
}

} // namespace

class TestForwardedFor : public QObject {
    Q_OBJECT

private slots:
    void clientOfARequest_data() {
        QTest::addColumn<QStringList>("proxies");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QStringList>("forwardedFor");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("logged");
        const QStringList local{"127.0.0.1"};
        QTest::newRow("untrusted peer forging")
            << local << "127.0.0.3" << QStringList{"10.1.1.1"} << "127.0.0.3"
            << "127.0.0.3";
        QTest::newRow("no proxy named")
            << QStringList{} << "127.0.0.1" << QStringList{"10.1.1.1"} << "127.0.0.1"
            << "127.0.0.1";
        QTest::newRow("proxy, one client")
            << local << "127.0.0.1" << QStringList{"10.1.1.1"} << "10.1.1.1"
            << "10.1.1.1 (relais 127.0.0.1)";
        QTest::newRow("proxy, no header") << local << "127.0.0.1" << QStringList{} << "127.0.0.1"
                                          << "127.0.0.1";
        QTest::newRow("client forged the left")
            << local << "127.0.0.1" << QStringList{"9.9.9.9, 127.0.0.1, 10.1.1.1"} << "10.1.1.1"
            << "10.1.1.1 (relais 127.0.0.1)";
        QTest::newRow("header given twice")
            << local << "127.0.0.1" << QStringList{"9.9.9.9", "10.1.1.1"} << "10.1.1.1"
            << "10.1.1.1 (relais 127.0.0.1)";
        QTest::newRow("chain of trusted proxies")
            << QStringList{"127.0.0.1", "10.0.0.0/24"} << "127.0.0.1"
            << QStringList{"9.9.9.9, 192.168.1.5, 10.0.0.7"} << "192.168.1.5"
            << "192.168.1.5 (relais 127.0.0.1)";
        QTest::newRow("every hop trusted")
            << local << "127.0.0.1" << QStringList{"127.0.0.1"} << "127.0.0.1"
            << "127.0.0.1";
        QTest::newRow("not an address")
            << local << "127.0.0.1" << QStringList{"10.1.1.1, inconnu"} << "127.0.0.1"
            << "127.0.0.1";
        QTest::newRow("not an address past a trusted hop")
            << QStringList{"127.0.0.1", "10.0.0.0/24"} << "127.0.0.1"
            << QStringList{"9.9.9.9, 10.1.1.1<b>, 10.0.0.7"} << "10.0.0.7"
            << "10.0.0.7 (relais 127.0.0.1)";
        QTest::newRow("empty entry")
            << local << "127.0.0.1" << QStringList{"10.1.1.1,"} << "127.0.0.1"
            << "127.0.0.1";
        QTest::newRow("control characters")
            << local << "127.0.0.1" << QStringList{"10.1.1.1\r\nX-Injected: 1"} << "127.0.0.1"
            << "127.0.0.1";
        QTest::newRow("IPv4 with a port")
            << local << "127.0.0.1" << QStringList{"10.1.1.1:5555"} << "10.1.1.1"
            << "10.1.1.1 (relais 127.0.0.1)";
        QTest::newRow("IPv6 in brackets with a port")
            << local << "127.0.0.1" << QStringList{"[2001:DB8::1]:443"} << "2001:db8::1"
            << "2001:db8::1 (relais 127.0.0.1)";
        QTest::newRow("IPv6 bare")
            << local << "127.0.0.1" << QStringList{"2001:db8::1"} << "2001:db8::1"
            << "2001:db8::1 (relais 127.0.0.1)";
        QTest::newRow("IPv4 peer on an IPv6 socket")
            << local << "::ffff:127.0.0.1" << QStringList{"10.1.1.1"} << "10.1.1.1"
            << "10.1.1.1 (relais 127.0.0.1)";
        QTest::newRow("IPv6 network")
            << QStringList{"fd00::/8"} << "fd12::1" << QStringList{"10.1.1.1"} << "10.1.1.1"
            << "10.1.1.1 (relais fd12::1)";
        QTest::newRow("outside the network")
            << QStringList{"10.0.0.0/25"} << "10.0.0.200" << QStringList{"10.1.1.1"} << "10.0.0.200"
            << "10.0.0.200";
    }
    void clientOfARequest() {
        QFETCH(QStringList, proxies);
        QFETCH(QString, peer);
        QFETCH(QStringList, forwardedFor);
        QFETCH(QString, client);
        QFETCH(QString, logged);
        const auto a =
            zelvan::clientAddress(trusted(proxies), peer.toStdString(), headers(forwardedFor));
        QCOMPARE(QString::fromStdString(a.client), client);
        QCOMPARE(QString::fromStdString(a.describe()), logged);
    }

    void badProxyRefused_data() {
        QTest::addColumn<QString>("text");
        for (const char* bad : {"", "localhost", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/-1",
                                "::1/129", "10.0.0.1 10.0.0.2", "10.0.0.0/8x"})
            QTest::newRow(bad) << bad;
    }
    void badProxyRefused() {
        QFETCH(QString, text);
        TrustedProxies t;
        std::string error;
        QVERIFY(!t.add(text.toStdString(), error));
        QVERIFY(t.empty());
        QVERIFY2(QString::fromStdString(error).startsWith("Relais de confiance invalide"),
                 error.c_str());
    }

    // What the sign-in page's addresses may be built from; "" means ignored.
    void forwardedValues_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("taken");
        QTest::newRow("proto https") << "proto"
                                     << "https"
                                     << "https";
        QTest::newRow("proto HTTP") << "proto"
                                    << "HTTP"
                                    << "http";
        QTest::newRow("proto javascript") << "proto"
                                          << "javascript"
                                          << "";
        QTest::newRow("proto list") << "proto"
                                    << "https, http"
                                    << "";
        QTest::newRow("host name") << "host"
                                   << "zelvan.example"
                                   << "zelvan.example";
        QTest::newRow("host and port") << "host"
                                       << "zelvan.example:8443"
                                       << "zelvan.example:8443";
        QTest::newRow("IPv6 host") << "host"
                                   << "[::1]:8080"
                                   << "[::1]:8080";
        QTest::newRow("host with a path") << "host"
                                          << "evil.example/s/x"
                                          << "";
        QTest::newRow("host with CR LF") << "host"
                                         << "a.example\r\nSet-Cookie: x=1"
                                         << "";
        QTest::newRow("host with a user") << "host"
                                          << "user@evil.example"
                                          << "";
        QTest::newRow("two hosts") << "host"
                                   << "a.example, b.example"
                                   << "";
        QTest::newRow("host with a quote") << "host"
                                           << "a.example\"><script>"
                                           << "";
        QTest::newRow("port zero") << "host"
                                   << "a.example:0"
                                   << "";
        QTest::newRow("port too large") << "host"
                                        << "a.example:65536"
                                        << "";
        QTest::newRow("empty port") << "host"
                                    << "a.example:"
                                    << "";
        QTest::newRow("port alone") << "host"
                                    << ":8080"
                                    << "";
        QTest::newRow("brackets without IPv6") << "host"
                                               << "[evil.example]"
                                               << "";
        QTest::newRow("url https") << "url"
                                   << "https://zelvan.example/"
                                   << "https://zelvan.example";
        QTest::newRow("url with port") << "url"
                                       << "http://zelvan.example:8080"
                                       << "http://zelvan.example:8080";
        QTest::newRow("url with a path") << "url"
                                         << "https://zelvan.example/zelvan/"
                                         << "";
        QTest::newRow("url ftp") << "url"
                                 << "ftp://zelvan.example"
                                 << "";
        QTest::newRow("url javascript") << "url"
                                        << "javascript:alert(1)"
                                        << "";
        QTest::newRow("url with a user") << "url"
                                         << "https://u:p@zelvan.example"
                                         << "";
        QTest::newRow("url without host") << "url"
                                          << "https://"
                                          << "";
    }
    void forwardedValues() {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, taken);
        const std::string v = value.toStdString();
        const std::string out = kind == "proto"  ? zelvan::forwardedScheme(v)
                                : kind == "host" ? zelvan::plainHost(v)
                                                 : zelvan::publicRoot(v);
        QCOMPARE(QString::fromStdString(out), taken);
    }
};

QTEST_GUILESS_MAIN(TestForwardedFor)
#include "test_forwarded_for.moc"
