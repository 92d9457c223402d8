// The server over HTTPS with a certificate the test makes, and the start-up rule that keeps
// plain HTTP on the loopback.

#include "support/server_fixture.h"
#include "support/test_certificates.h"

#include "child_process_guard.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestHttps : public QObject {
    Q_OBJECT

    QTemporaryDir certDir_;
    TestCertificates certs_, stranger_, rsa_;

private slots:
    void initTestCase() {
        QVERIFY(certDir_.isValid());
        certs_ = makeTestCertificates(certDir_.path());
        QVERIFY2(certs_.error.isEmpty(), qPrintable(certs_.error));
        stranger_ = makeTestCertificates(certDir_.path(), "stranger");
        QVERIFY2(stranger_.error.isEmpty(), qPrintable(stranger_.error));
        rsa_ = makeTestCertificates(certDir_.path(), "rsa", true);
        QVERIFY2(rsa_.error.isEmpty(), qPrintable(rsa_.error));
    }

    // With an RSA key, which static RSA suites need: TLS 1.2 only with ECDHE and an AEAD
    // cipher, and TLS 1.3. The client offers the one suite of its row, at the lowest security
    // level, so that any refusal is the server's.
    void tlsSuites_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("suite");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("static RSA, CBC, SHA-1") << TLS1_2_VERSION << "AES128-SHA" << false;
        QTest::newRow("static RSA, GCM") << TLS1_2_VERSION << "AES256-GCM-SHA384" << false;
        QTest::newRow("ECDHE, CBC, SHA-1") << TLS1_2_VERSION << "ECDHE-RSA-AES128-SHA" << false;
        QTest::newRow("ECDHE, CBC, SHA-256")
            << TLS1_2_VERSION << "ECDHE-RSA-AES128-SHA256" << false;
        QTest::newRow("ECDHE, AES-GCM") << TLS1_2_VERSION << "ECDHE-RSA-AES128-GCM-SHA256" << true;
        QTest::newRow("ECDHE, ChaCha20-Poly1305")
            << TLS1_2_VERSION << "ECDHE-RSA-CHACHA20-POLY1305" << true;
        QTest::newRow("TLS 1.1") << TLS1_1_VERSION << "ECDHE-RSA-AES128-SHA" << false;
        QTest::newRow("TLS 1.3") << TLS1_3_VERSION << "" << true;
    }
    void tlsSuites() {
        QFETCH(int, version);
        QFETCH(QString, suite);
        ServerFixture server({"--tls-cert", rsa_.certFile, "--tls-key", rsa_.keyFile}, rsa_.caFile);
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        httplib::SSLClient client("127.0.0.1", server.port());
        client.set_ca_cert_path(rsa_.caFile.toStdString().c_str());
        client.enable_server_certificate_verification(true);
        SSL_CTX* ctx = client.ssl_context();
        QVERIFY(SSL_CTX_set_min_proto_version(ctx, version));
        QVERIFY(SSL_CTX_set_max_proto_version(ctx, version));
        if (!suite.isEmpty())
            QVERIFY(SSL_CTX_set_cipher_list(ctx, (suite + ":@SECLEVEL=0").toUtf8().constData()));
        const auto res = client.Get("/");
        QFETCH(bool, accepted);
        QCOMPARE(bool(res), accepted);
        if (accepted)
            QCOMPARE(res->status, 200);
        else
            QCOMPARE(res.error(), httplib::Error::SSLConnection);
    }

    // Sign-in, the page's addresses and a record, all over TLS; a client that trusts another
    // authority, or speaks plain HTTP, gets nothing.
    void servesHttps() {
        ServerFixture server({"--tls-cert", certs_.certFile, "--tls-key", certs_.keyFile},
                             certs_.caFile);
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        const auto page = server.signIn(ServerFixture::login(1), ServerFixture::password(1));
        QVERIFY(page);
        QVERIFY(page->body.find("name=\"BaseHRef\" value=\"https://127.0.0.1:" +
                                std::to_string(server.port()) + "/s/") != std::string::npos);
        QVERIFY(
            QString::fromStdString(server.get("/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1"))
                .contains("<idVO>101</idVO>"));

        httplib::Client doubting("https://127.0.0.1:" + std::to_string(server.port()));
        doubting.set_ca_cert_path(stranger_.caFile.toStdString().c_str());
        doubting.enable_server_certificate_verification(true);
        const auto refused = doubting.Get("/");
        QVERIFY(!refused);
        QCOMPARE(refused.error(), httplib::Error::SSLServerVerification);

        httplib::Client plain("127.0.0.1", server.port());
        plain.set_read_timeout(10, 0);
        const auto cleartext = plain.Get("/");
        QVERIFY(!cleartext || cleartext->status != 200);
    }

    void startRule_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("message");
        QTest::newRow("all addresses, plain HTTP")
            << QStringList{"--bind", "0.0.0.0"} << false
            << "Démarrage refusé : l'adresse 0.0.0.0 n'est pas la boucle locale";
        QTest::newRow("IPv6 any, plain HTTP")
            << QStringList{"--bind", "::"} << false << "--insecure-http";
        QTest::newRow("all addresses, insecure HTTP asked")
            << QStringList{"--bind", "0.0.0.0", "--insecure-http"} << true
            << "Connexion : http://0.0.0.0:";
        QTest::newRow("all addresses, TLS")
            << QStringList{"--bind", "0.0.0.0", "--tls-cert", "CERT", "--tls-key", "KEY"} << true
            << "Connexion : https://0.0.0.0:";
        QTest::newRow("certificate without its key") << QStringList{"--tls-cert", "CERT"} << false
                                                     << "--tls-cert et --tls-key vont ensemble";
        QTest::newRow("unreadable certificate")
            << QStringList{"--tls-cert", "/nonexistent.pem", "--tls-key", "KEY"} << false
            << "Certificat ou clé illisible";
    }
    void startRule() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, starts);
        QFETCH(QString, message);
        arguments.replaceInStrings("CERT", certs_.certFile);
        arguments.replaceInStrings("KEY", certs_.keyFile);
        QTemporaryDir dir;
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        EndWithThisProcess(server);
        server.start(QStringLiteral(ZELVAN_SERVER_BIN),
                     QStringList{"--db", dir.filePath("z.db"), "--port", "0"} + arguments);
        QByteArray out;
        while (!out.contains(message.toUtf8()) && server.waitForReadyRead(30000))
            out += server.readAll();
        out += server.readAll();
        QVERIFY2(out.contains(message.toUtf8()), out.constData());
        if (starts) {
            QCOMPARE(server.state(), QProcess::Running);
            server.terminate();
            QVERIFY(server.waitForFinished(30000));
        } else {
            QVERIFY(server.waitForFinished(30000));
            QVERIFY(server.exitCode() != 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestHttps)
#include "test_https.moc"
