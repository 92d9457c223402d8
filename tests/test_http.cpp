// The request layer against a scripted server: retries on the server's time-out marks, the
// outcome text, reply files, escaping, caching, POST, cookies, proxy and the event pump.

#include "formats/load_file_text.h"
#include "net/http_client.h"
#include "net/http_layer.h"
#include "net/settings_file.h"
#include "net/write_log.h"
#include "scripted_server.h"
#include "server/support/test_certificates.h"
#include "server_thread.h"

#include <httplib.h>

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace zelvan;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void setAge(const QString& path, int hours) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-hours * 3600),
                          QFileDevice::FileModificationTime));
}

} // namespace

class TestHttp : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString reply_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_STATE_HOME", dir_.path().toUtf8());
        qunsetenv("Windir");
        qunsetenv("WINDIR");
        WriteLog(QString());
    }
    void init() {
        reply_ = dir_.filePath(QStringLiteral("XmlVO.xml"));
        QFile::remove(reply_);
    }

    void timeoutMark_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("mark");
        QTest::newRow("cdata wait")
            << QByteArray("<a><![CDATA[WAIT_TIMEOUT]]></a>") << QByteArray("WAIT_TIMEOUT");
        QTest::newRow("cdata timeout")
            << QByteArray("<a><![CDATA[TIMEOUT]]></a>") << QByteArray("TIMEOUT");
        QTest::newRow("lower case")
            << QByteArray("<a><![cdata[timeout]]></a>") << QByteArray("TIMEOUT");
        QTest::newRow("bare wait")
            << QByteArray("<a>wait_timeout</a>") << QByteArray("WAIT_TIMEOUT");
        QTest::newRow("bare timeout is no mark") << QByteArray("<a>TIMEOUT</a>") << QByteArray();
        QTest::newRow("clean") << QByteArray("<LogItems></LogItems>") << QByteArray();
    }
    void timeoutMark() {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, mark);
        QCOMPARE(TimeoutMark(reply), mark);
    }

    void latin9Rewrite_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("none") << QByteArray("<r>8859-1</r>") << QByteArray("<r>8859-1</r>");
        QTest::newRow("twice, any case") << QByteArray("iso-8859-15 ISO-8859-15 Iso-8859-15")
                                         << QByteArray("iso-8859-1 ISO-8859-1 Iso-8859-1");
        QTest::newRow("at both ends")
            << QByteArray("8859-15x8859-15") << QByteArray("8859-1x8859-1");
    }
    void latin9Rewrite() {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, stored);
        QCOMPARE(RewriteLatin9Declaration(reply), stored);
    }

    void fiveAttemptsThenWholeReply() {
        ScriptedServer server;
        const QByteArray body =
            "<r><![CDATA[TIMEOUT]]><LogItems><LogItem>E</LogItem></LogItems></r>";
        server.setFallback({200, body});
        HttpLayer layer;
        layer.HttpExecute(server.baseUrl() + "AxInfoVO?idTVO=1", reply_);

        const auto got = server.requests();
        QCOMPARE(got.size(), size_t(5));
        std::vector<qint64> gaps;
        for (size_t i = 1; i < got.size(); ++i) {
            QCOMPARE(got[i].target, got[0].target);
            QVERIFY2(got[i].atMs - got[i - 1].atMs >= 240, "attempts must be 250 ms apart");
            gaps.push_back(got[i].atMs - got[i - 1].atMs);
        }
        // And not much more: the median gap, so that one slow turn of a busy machine does not
        // count, stays well under twice the wait.
        std::sort(gaps.begin(), gaps.end());
        QVERIFY2(gaps[gaps.size() / 2] < 500,
                 qPrintable(QStringLiteral("median gap %1 ms").arg(gaps[gaps.size() / 2])));
        QCOMPARE(readAll(reply_), body);
        QCOMPARE(layer.outcomeText(), QString::fromLatin1(body) + "E - ");
        QVERIFY(layer.warningVisible());
    }

    // A clean reply is the answer whatever came before it, the fifth attempt's too: taking it
    // for a failure would send an insert the server already ran once more.
    void marksThenCleanReply_data() {
        QTest::addColumn<int>("marks");
        QTest::addColumn<QByteArray>("clean");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("second attempt")
            << 1 << QByteArray("<r><LogItems><LogItem>B</LogItem></LogItems></r>")
            << QStringLiteral("B - ");
        QTest::newRow("fifth attempt")
            << 4 << QByteArray("<r><LogItems><LogItem>B</LogItem></LogItems></r>")
            << QStringLiteral("B - ");
        QTest::newRow("fifth attempt, no log item")
            << 4 << QByteArray("<r><LogItems></LogItems></r>") << QString();
    }
    void marksThenCleanReply() {
        QFETCH(int, marks);
        QFETCH(QByteArray, clean);
        QFETCH(QString, outcome);
        ScriptedServer server;
        for (int i = 0; i < marks; ++i)
            server.queue(
                {200, "<r><![CDATA[WAIT_TIMEOUT]]><LogItems><LogItem>X</LogItem></LogItems></r>"});
        server.queue({200, clean});
        HttpLayer layer;
        layer.HttpExecute(server.baseUrl() + "AxInsert", reply_);
        QCOMPARE(server.requests().size(), size_t(marks + 1));
        QCOMPARE(layer.outcomeText(), outcome);
        QCOMPARE(layer.warningVisible(), !outcome.isEmpty());
        QCOMPARE(readAll(reply_), clean);
    }

    void rootElementCloses_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closes");
        QTest::newRow("closed") << QByteArray("<LogItems><LogItem>ok</LogItem></LogItems>") << true;
        QTest::newRow("empty element") << QByteArray("<r/>") << true;
        QTest::newRow("empty element with attribute") << QByteArray("<r a=\"/>\" />") << true;
        QTest::newRow("declaration, blanks and line ends")
            << QByteArray(
                   "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<r a='1'>\r\n</r>\r\n")
            << true;
        QTest::newRow("trailing comment") << QByteArray("<r></r><!-- end -->\n") << true;
        QTest::newRow("blank in the closing tag") << QByteArray("<r>x</r >") << true;
        QTest::newRow("doctype") << QByteArray("<!DOCTYPE r><r>x</r>") << true;
        QTest::newRow("root left open")
            << QByteArray("<LogItems><LogItem>refus</LogItem>") << false;
        QTest::newRow("cut in the closing tag") << QByteArray("<r><a>x</a></r") << false;
        QTest::newRow("cut in the start tag") << QByteArray("<r a=\"1") << false;
        QTest::newRow("closing tag of a child last") << QByteArray("<r><a>x</a>") << false;
        QTest::newRow("other name closes") << QByteArray("<r><rr>x</rr>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("blanks only") << QByteArray(" \r\n") << false;
        QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>") << false;
        QTest::newRow("cut in the declaration") << QByteArray("<?xml version=") << false;
        QTest::newRow("plain text") << QByteArray("refus") << false;
    }
    void rootElementCloses() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closes);
        QCOMPARE(RootElementCloses(reply), closes);
    }

    // A reply cut short is no answer: whatever its log items say, the request failed, and the
    // callers keep their statement pending. It is not stored: a cached description cut short
    // would stand for 12 hours.
    void replyCutShortFails_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        const QString cut = QStringLiteral("Réponse incomplète du serveur - ");
        QTest::newRow("root left open") << QByteArray("<LogItems><LogItem>refus</LogItem>") << cut;
        QTest::newRow("empty body") << QByteArray() << cut;
        QTest::newRow("cut after a complete log")
            << QByteArray("<r><LogItems><LogItem>A</LogItem></LogItems>")
            << cut + QStringLiteral("A - ");
    }
    void replyCutShortFails() {
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        ScriptedServer server;
        server.setFallback({200, body});
        writeFile(reply_, "<previous/>");
        HttpLayer layer;
        layer.HttpExecute(server.baseUrl() + "AxUpdate", reply_);
        QCOMPARE(layer.outcomeText(), outcome);
        QVERIFY(layer.warningVisible());
        QCOMPARE(server.requests().size(), size_t(1)); // not sent again: it may have run
        QCOMPARE(readAll(reply_), QByteArray("<previous/>"));

        const QString insertReply = dir_.filePath("XmlAXInsert.xml");
        writeFile(insertReply, "<previous/>");
        layer.HttpPost(server.baseUrl() + "AxInsert", insertReply, {{"a", "1", {}, {}}});
        QCOMPARE(layer.outcomeText(), outcome);
        QCOMPARE(readAll(insertReply), QByteArray("<previous/>"));
        QVERIFY(readAll(dir_.filePath("zelvan/TAXZelvan.log"))
                    .contains(" - HttpPost : réponse incomplète (" +
                              QByteArray::number(body.size()) + " octets reçus)\r\n"));
    }

    void logItemsMakeTheOutcome() {
        ScriptedServer server;
        server.queue({200, "<r><LogItems><LogItem>A</LogItem><LogItem>B</LogItem></LogItems></r>"});
        server.queue({200, "<r><LogItems></LogItems></r>"});
        HttpLayer layer;
        QSignalSpy spy(&layer, &HttpLayer::outcomeChanged);
        layer.HttpExecute(server.baseUrl() + "AxUpdate", reply_);
        QCOMPARE(layer.outcomeText(), QStringLiteral("A - B - "));
        QVERIFY(layer.warningVisible());
        layer.HttpExecute(server.baseUrl() + "AxUpdate", reply_);
        QCOMPARE(layer.outcomeText(), QString());
        QVERIFY(!layer.warningVisible());
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(1).at(1).toBool(), false);
    }

    // A write that stands may carry warnings: the outcome stays success, the panel shows them,
    // through the replies after it, under a failure's text, until they are cleared; the same
    // warning resent is shown once.
    void warningsBesideSuccess() {
        ScriptedServer server;
        const QByteArray warned = "<r><LogItems></LogItems><Warnings><Warning>Double &amp; "
                                  "autre</Warning></Warnings></r>";
        server.queue({200, warned});
        server.queue({200, warned});
        server.queue({200, "<r><LogItems></LogItems></r>"});
        server.queue({200, "<r><LogItems><LogItem>Refus</LogItem></LogItems></r>"});
        HttpLayer layer;
        QSignalSpy spy(&layer, &HttpLayer::outcomeChanged);
        layer.HttpExecute(server.baseUrl() + "AxUpdate", reply_);
        QCOMPARE(layer.outcomeText(), QString());
        QVERIFY(layer.warningVisible());
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Double & autre - "));
        layer.HttpExecute(server.baseUrl() + "AxUpdate", reply_);
        layer.HttpExecute(server.baseUrl() + "AxInfoVO", reply_);
        QCOMPARE(layer.outcomeText(), QString());
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Double & autre - "));
        QCOMPARE(spy.last().at(1).toBool(), true);
        layer.HttpExecute(server.baseUrl() + "AxUpdate", reply_);
        QCOMPARE(layer.outcomeText(), QStringLiteral("Refus - "));
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Refus - Double & autre - "));
        layer.clearNotices();
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Refus - "));
        QCOMPARE(layer.noticeText(), QString());
    }

    void latin9DeclarationRewritten_data() {
        QTest::addColumn<QByteArray>("declared");
        QTest::newRow("upper") << QByteArray("ISO-8859-15");
        QTest::newRow("lower") << QByteArray("iso-8859-15");
    }
    void latin9DeclarationRewritten() {
        QFETCH(QByteArray, declared);
        ScriptedServer server;
        const QByteArray body =
            "<?xml version=\"1.0\" encoding=\"" + declared + "\"?><r><v>\xE9t\xE9</v></r>";
        server.queue({200, body});
        HttpLayer layer;
        layer.HttpExecute(server.baseUrl() + "AxInfoVO", reply_);
        QByteArray expected = body;
        expected.replace(declared, declared.left(declared.size() - 1));
        QCOMPARE(readAll(reply_), expected); // no line end added, other bytes untouched
        QCOMPARE(DecodeReply(readAll(reply_)),
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><r><v>été</v></r>")
                     .arg(QString::fromLatin1(declared.left(declared.size() - 1))));
    }

    // The statement reaches the server byte for byte as it must decode it.
    void statementTravelsIntact() {
        ScriptedServer server;
        server.queue({200, "<r/>"});
        HttpLayer layer;
        const QString statement = QStringLiteral("Update tVO Set Remarque='Révisé %22ok%22 %26 [x] "
                                                 "100%' Where (DateLivraison=#12/31/2005#)");
        layer.HttpExecute(
            server.baseUrl() + "AxUpdate?XMLC_OutputFormat=XML&SQLExecute=" + statement, reply_);
        const QByteArray target = server.requests().at(0).target;
        QCOMPARE(target,
                 QByteArray("/AxUpdate?XMLC_OutputFormat=XML&SQLExecute="
                            "Update%20tVO%20Set%20Remarque='R%C3%A9vis%C3%A9%20%22ok%22%20%26%20"
                            "%5Bx%5D%20100%'%20Where%20(DateLivraison=%2312/31/2005%23)"));
        QVERIFY(readAll(dir_.filePath("zelvan/TAXZelvan.log"))
                    .contains("HttpExecute : " + server.baseUrl().toUtf8() +
                              "AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update%20tVO"));
    }

    void requestHeaders() {
        ScriptedServer server;
        server.setFallback({200, "<r/>"});
        HttpLayer layer;
        layer.HttpPost(server.baseUrl() + "AxInsert", reply_, {{"a", "1", {}, {}}});
        layer.HttpExecute(server.baseUrl() + "AxInfoVO", reply_);
        const auto got = server.requests().at(1);
        auto header = [&](const char* name) {
            auto it = got.headers.find(name);
            return it == got.headers.end() ? std::string("<none>") : it->second;
        };
        QCOMPARE(header("Accept"), std::string("text/html, */*"));
        QCOMPARE(header("User-Agent"), std::string("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(header("Content-Type"), std::string("text/html"));
        QCOMPARE(header("X-Zelvan-Control"), std::string(ZELVAN_VERSION));
    }

    void cookiesAreKept() {
        ScriptedServer server;
        server.queue({200, "<r/>", 0, false, "session=42; Path=/"});
        server.setFallback({200, "<r/>"});
        HttpLayer layer;
        layer.HttpExecute(server.baseUrl() + "AxInfoEquip", reply_);
        layer.HttpExecute(server.baseUrl() + "AxInfoStruct", reply_);
        const auto second = server.requests().at(1);
        auto it = second.headers.find("Cookie");
        QVERIFY(it != second.headers.end());
        QCOMPARE(it->second, std::string("session=42"));
    }

    void cachedReply_data() {
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("11 hours old") << 11 << false << false;
        QTest::newRow("13 hours old") << 13 << false << true;
        QTest::newRow("11 hours old, Ctrl held") << 11 << true << true;
        QTest::newRow("missing file") << -1 << false << true;
    }
    void cachedReply() {
        QFETCH(int, ageHours);
        QFETCH(bool, ctrl);
        QFETCH(bool, fetched);
        ScriptedServer server;
        server.setFallback({200, "<fresh/>"});
        const QString file = dir_.filePath("XmlStruct.xml");
        QFile::remove(file);
        if (ageHours >= 0) {
            writeFile(file, "<old/>");
            setAge(file, ageHours);
        }
        HttpLayer layer;
        layer.setCtrlHeld([ctrl] { return ctrl; });
        layer.HttpExecuteCached(server.baseUrl() + "AxInfoStruct", file);
        QCOMPARE(server.requests().size(), size_t(fetched ? 1 : 0));
        QCOMPARE(readAll(file), fetched ? QByteArray("<fresh/>") : QByteArray("<old/>"));
    }

    // Transport failures: outcome "Exception : ...", one attempt, reply file untouched.
    void transportFailure_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        QTest::newRow("never answers") << 0 << QStringLiteral("Délai de lecture dépassé");
        QTest::newRow("error status") << 1 << QStringLiteral("HTTP/1.1 404 Not Found");
        QTest::newRow("dropped connection") << 2 << QString();
        QTest::newRow("nobody listening") << 3 << QStringLiteral("Connexion refusée");
    }
    void transportFailure() {
        QFETCH(int, kind);
        QFETCH(QString, detail);
        ScriptedServer server;
        if (kind == 0)
            server.setFallback({200, "<late/>", 3000});
        else if (kind == 1)
            server.setFallback({404, "<nf/>"});
        else if (kind == 2)
            server.setFallback({200, {}, 0, true});
        const QString url = server.baseUrl() + "AxInfoVO";
        if (kind == 3)
            server.stop();
        writeFile(reply_, "<previous/>");
        HttpLayer layer;
        layer.IdHTTP1().setReadTimeout(300);
        layer.HttpExecute(url, reply_);
        QVERIFY2(layer.outcomeText().startsWith("Exception : " + detail),
                 qPrintable(layer.outcomeText()));
        QVERIFY(layer.warningVisible());
        QCOMPARE(server.requests().size(), size_t(kind == 3 ? 0 : 1));
        QCOMPARE(readAll(reply_), QByteArray("<previous/>"));
        QVERIFY(readAll(dir_.filePath("zelvan/TAXZelvan.log"))
                    .contains("HttpExecute Exception : " + layer.outcomeText().mid(12).toUtf8()));
    }

    // A server that keeps sending never trips the read time-out; the request's own limit
    // ends it as a time-out does: no retry, reply file untouched.
    void tricklingReplyHitsTheRequestLimit() {
        ScriptedServer server;
        ScriptedReply trickle{200, QByteArray(200, 'x')};
        trickle.trickleMs = 20;
        server.setFallback(trickle);
        writeFile(reply_, "<previous/>");
        HttpLayer layer;
        layer.IdHTTP1().setRequestLimit(300);
        layer.HttpExecute(server.baseUrl() + "AxInfoVO", reply_);
        QVERIFY2(layer.outcomeText().startsWith(
                     "Exception : Délai de la requête dépassé : 127.0.0.1:" +
                     QString::number(server.port()) + " n'a pas fini de répondre en 0,3 s"),
                 qPrintable(layer.outcomeText()));
        QVERIFY(layer.warningVisible());
        QCOMPARE(server.requests().size(), size_t(1));
        QCOMPARE(readAll(reply_), QByteArray("<previous/>"));

        // The photo client, which has no read time-out, has the limit too.
        HttpClient& previews = layer.IdHTTP2();
        previews.setRequestLimit(300);
        const HttpResult preview = previews.get(server.baseUrl() + "photo.jpg");
        QVERIFY(!preview.ok);
        QVERIFY2(preview.error.startsWith("Délai de la requête dépassé"),
                 qPrintable(preview.error));
    }

    // The read time-out is the longest silence, not the longest reply: one that keeps coming
    // for longer, and ends within the request's limit, is the answer whole.
    void tricklingReplyUnderTheLimitArrives() {
        ScriptedServer server;
        const QByteArray body = "<r>" + QByteArray(30, 'x') + "</r>";
        ScriptedReply trickle{200, body};
        trickle.trickleMs = 25; // about a second in all, each byte well inside the read time-out
        server.setFallback(trickle);
        writeFile(reply_, "<previous/>");
        HttpLayer layer;
        layer.IdHTTP1().setReadTimeout(300);
        layer.IdHTTP1().setRequestLimit(20000);
        QElapsedTimer clock;
        clock.start();
        layer.HttpExecute(server.baseUrl() + "AxInfoVO", reply_);
        QVERIFY2(clock.elapsed() > 300, "the reply must outlast the read time-out");
        QCOMPARE(layer.outcomeText(), QString());
        QCOMPARE(server.requests().size(), size_t(1));
        QCOMPARE(readAll(reply_), body);

        HttpClient& previews = layer.IdHTTP2();
        previews.setReadTimeout(300);
        previews.setRequestLimit(20000);
        const HttpResult preview = previews.get(server.baseUrl() + "photo.jpg");
        QVERIFY2(preview.ok, qPrintable(preview.error));
        QCOMPARE(preview.body, body);
    }

    // [Options] RequestTimeoutSeconds of the settings file, 30 s when absent or unusable.
    void requestLimitSetting_data() {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("absent") << QByteArray() << 30000;
        QTest::newRow("set") << QByteArray("RequestTimeoutSeconds=90\n") << 90000;
        QTest::newRow("zero") << QByteArray("RequestTimeoutSeconds=0\n") << 30000;
        QTest::newRow("negative") << QByteArray("RequestTimeoutSeconds=-5\n") << 30000;
        QTest::newRow("not a number") << QByteArray("RequestTimeoutSeconds=vite\n") << 30000;
    }
    void requestLimitSetting() {
        QFETCH(QByteArray, options);
        QFETCH(int, limitMs);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QByteArray oldTemp = qgetenv("TEMP");
        const auto restore = qScopeGuard([&] { qputenv("TEMP", oldTemp); });
        qputenv("TEMP", temp.path().toUtf8());
        writeFile(temp.filePath("TAxZelvan.ini"), "[Options]\n" + options);
        QCOMPARE(ReadRequestLimitMs(), limitMs);
        HttpLayer layer;
        QCOMPARE(layer.IdHTTP1().requestLimit(), limitMs);
        QCOMPARE(layer.IdHTTP2().requestLimit(), limitMs);
    }

    // HTTPS: the certificate is verified, against [Options] CaFile when it is set.
    void certificateVerified_data() {
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("private authority in CaFile") << "test" << QString();
        QTest::newRow("no CaFile") << ""
                                   << "Exception : Certificat du serveur 127.0.0.1:";
        QTest::newRow("another authority in CaFile")
            << "stranger"
            << "Exception : Certificat du serveur 127.0.0.1:";
        QTest::newRow("CaFile missing")
            << "missing"
            << "Exception : Fichier des autorités de certification illisible";
    }
    void certificateVerified() {
        QFETCH(QString, caFile);
        QFETCH(QString, outcome);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const TestCertificates certs = makeTestCertificates(temp.path());
        QVERIFY2(certs.error.isEmpty(), qPrintable(certs.error));
        const TestCertificates stranger = makeTestCertificates(temp.path(), "stranger");
        QVERIFY2(stranger.error.isEmpty(), qPrintable(stranger.error));
        const QString caPath = caFile == "test"       ? certs.caFile
                               : caFile == "stranger" ? stranger.caFile
                               : caFile == "missing"  ? temp.filePath("absent.pem")
                                                      : QString();

        httplib::SSLServer server(certs.certFile.toUtf8().constData(),
                                  certs.keyFile.toUtf8().constData());
        QVERIFY(server.is_valid());
        server.Get("/AxInfoVO", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<AxInfoVO><LogItems></LogItems><idVO>101</idVO></AxInfoVO>",
                            "text/xml");
        });
        const ServerThread serving(server);
        const int port = serving.port();
        QVERIFY(port > 0);

        const QByteArray oldTemp = qgetenv("TEMP");
        const auto restore = qScopeGuard([&] { qputenv("TEMP", oldTemp); });
        qputenv("TEMP", temp.path().toUtf8());
        writeFile(temp.filePath("TAxZelvan.ini"),
                  caPath.isEmpty() ? QByteArray("[Options]\n")
                                   : "[Options]\nCaFile=" + caPath.toUtf8() + "\n");
        HttpLayer layer;
        QCOMPARE(layer.IdHTTP1().caFile(), caPath);
        const QString reply = temp.filePath("XmlVO.xml");
        layer.HttpExecute(QString("https://127.0.0.1:%1/AxInfoVO").arg(port), reply);
        if (outcome.isEmpty()) {
            QVERIFY2(layer.outcomeText().isEmpty(), qPrintable(layer.outcomeText()));
            QVERIFY(readAll(reply).contains("<idVO>101</idVO>"));
        } else {
            QVERIFY2(layer.outcomeText().startsWith(outcome), qPrintable(layer.outcomeText()));
            QVERIFY(!QFile::exists(reply));
        }
    }

    void postSendsTheFormInOrder() {
        ScriptedServer server;
        server.setFallback({200, "<r><LogItems><LogItem>refus</LogItem></LogItems></r>"});
        HttpLayer layer;
        layer.HttpExecute(server.baseUrl() + "AxInfoVO?idTVO=3", reply_);
        const QString insertReply = dir_.filePath("XmlAXInsert.xml");
        layer.HttpPost(QStringLiteral("AxInsert"), insertReply,
                       {{"NFImage", "big.jpg", {}, {}},
                        {"XMLC_OutputFormat", "XML", {}, {}},
                        {"File", "JPEGBIG", QStringLiteral("big.jpg"), "file"},
                        {"NFImageMini", "mini.jpg", {}, {}},
                        {"File", "JPEGMINI", QStringLiteral("mini.jpg"), "file"}});
        const auto post = server.requests().at(1);
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.target, QByteArray("/AxInsert"));
        QVERIFY(post.contentType.startsWith("multipart/form-data; boundary="));
        QCOMPARE(post.parts.size(), size_t(5));
        const char* names[] = {"NFImage", "XMLC_OutputFormat", "File", "NFImageMini", "File"};
        for (size_t i = 0; i < 5; ++i)
            QCOMPARE(post.parts[i].name, QByteArray(names[i]));
        QCOMPARE(post.parts[2].data, QByteArray("JPEGBIG"));
        QCOMPARE(post.parts[2].fileName, QByteArray("big.jpg"));
        QCOMPARE(post.parts[2].contentType, QByteArray("file"));
        QCOMPARE(post.parts[4].data, QByteArray("JPEGMINI"));
        QCOMPARE(layer.outcomeText(), QStringLiteral("refus - "));
    }

    void failedPost() {
        ScriptedServer server;
        server.setFallback({500, "<boom/>"});
        HttpLayer layer;
        const QString file = dir_.filePath("XmlAXInsert.xml");
        layer.HttpPost(server.baseUrl() + "AxInsert", file, {{"a", "1", {}, {}}});
        QCOMPARE(layer.outcomeText(), QStringLiteral(" - Erreur de transfert sur le serveur "));
        QVERIFY(layer.warningVisible());
        QCOMPARE(readAll(file), QByteArray(" - Erreur de transfert sur le serveur "));
    }

    // The proxy receives the request in absolute form.
    void proxyCarriesTheRequest() {
        ScriptedServer proxy;
        proxy.setFallback({200, "<r/>"});
        HttpLayer layer;
        layer.setProxy(QStringLiteral("127.0.0.1"), proxy.port());
        layer.HttpExecute(QStringLiteral("http://zelvan.invalid/AxInfoEquip?UserConcession=1"),
                          reply_);
        QCOMPARE(layer.outcomeText(), QString());
        QCOMPARE(proxy.requests().at(0).target,
                 QByteArray("http://zelvan.invalid/AxInfoEquip?UserConcession=1"));
    }

    // A timer keeps ticking while a slow request waits.
    void eventLoopRunsDuringRequest() {
        ScriptedServer server;
        server.setFallback({200, "<r/>", 600});
        HttpLayer layer;
        int ticks = 0;
        QTimer timer;
        timer.setInterval(50);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        layer.HttpExecute(server.baseUrl() + "AxInfoVO", reply_);
        QCOMPARE(layer.outcomeText(), QString());
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    }

    // A request started from the event loop while another waits on the same client (a timer,
    // a queued call) is refused at once: it leaves the one in flight and its reply intact.
    void requestDuringRequestIsRefused() {
        ScriptedServer server;
        server.queue({200, "<first/>", 400});
        server.setFallback({200, "<second/>"});
        HttpClient client(QStringLiteral("HTTP1"), 0);
        HttpResult nested;
        bool nestedRan = false;
        QTimer::singleShot(100, [&] {
            nested = client.get(server.baseUrl() + "AxInfoEquip");
            nestedRan = true;
        });
        const HttpResult outer = client.get(server.baseUrl() + "AxInfoVO");
        QVERIFY(nestedRan);
        QVERIFY2(outer.ok, qPrintable(outer.error));
        QCOMPARE(outer.body, QByteArray("<first/>"));
        QVERIFY(!nested.ok);
        QCOMPARE(nested.failure, HttpFailure::Busy);
        QCOMPARE(server.requests().size(), size_t(1));
        // Once the first is done the client takes requests again.
        const HttpResult after = client.get(server.baseUrl() + "AxInfoEquip");
        QCOMPARE(after.body, QByteArray("<second/>"));
    }

    void statusAndAuthorizationAreLogged() {
        ScriptedServer server;
        server.queue({200, "<r/>"});
        server.queue({401, "<r/>"});
        HttpLayer layer;
        layer.HttpExecute(server.baseUrl() + "AxInfoVO", reply_);
        layer.HttpExecute(server.baseUrl() + "AxInfoVO", reply_);
        const QByteArray log = readAll(dir_.filePath("zelvan/TAXZelvan.log"));
        QVERIFY(log.contains(" - Status : Connected.\r\n"));
        QVERIFY(log.contains(" - on IdHTTP1SelectAuthorization\r\n"));
        QVERIFY(log.contains(" - on IdHTTP1Authorization\r\n"));
        QVERIFY(layer.outcomeText().startsWith("Exception : HTTP/1.1 401"));
        QCOMPARE(server.requests().size(), size_t(2)); // no authentication retry
    }

    // What a caller other than the control (the host) sets, against the control's defaults.
    void ownHeaders_data() {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QByteArray>("agent");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("the control's")
            << false << QByteArray("Mozilla/3.0 (compatible; Indy Library)")
            << QByteArray("text/html");
        QTest::newRow("a user agent, no content type")
            << true << QByteArray("zelvan-host/1.0") << QByteArray("<none>");
    }
    void ownHeaders() {
        QFETCH(bool, own);
        QFETCH(QByteArray, agent);
        QFETCH(QByteArray, contentType);
        ScriptedServer server;
        server.setFallback({200, "<r/>"});
        HttpClient client(QStringLiteral("IdHTTP1"), 0);
        if (own) {
            client.setUserAgent("zelvan-host/1.0");
            client.setRequestContentType({});
        }
        QVERIFY(client.get(server.baseUrl() + "page").ok);
        const auto got = server.requests().at(0);
        auto header = [&](const char* name) {
            auto it = got.headers.find(name);
            return it == got.headers.end() ? QByteArray("<none>")
                                           : QByteArray::fromStdString(it->second);
        };
        QCOMPARE(header("User-Agent"), agent);
        QCOMPARE(header("Content-Type"), contentType);
        QCOMPARE(header("Accept"), QByteArray("text/html, */*"));
    }

    // A QUrl goes as QUrl encodes it (its fragment stays here); a request text gets the
    // control's escaping ("#" is %23).
    void urlObjectsGoAsEncoded() {
        ScriptedServer server;
        server.setFallback({200, "<r/>"});
        HttpClient client(QStringLiteral("IdHTTP1"), 0);
        const QString text = server.baseUrl() + "page?q=a%2Bb#part";
        QVERIFY(client.get(QUrl(text)).ok);
        QVERIFY(client.get(text).ok);
        QCOMPARE(server.requests().at(0).target, QByteArray("/page?q=a%2Bb"));
        QCOMPARE(server.requests().at(1).target, QByteArray("/page?q=a%2Bb%23part"));
    }

    // The body goes as given, with its type; a redirect is never followed, even with
    // redirects on: the reply says where it points.
    void formPost_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("encoded fields") << QByteArray("login=vendeur&password=p%26s+%2B") << 200;
        QTest::newRow("empty body") << QByteArray() << 200;
        QTest::newRow("307 is not posted on") << QByteArray("password=secret") << 307;
    }
    void formPost() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        ScriptedServer server;
        server.queue({status, "<r/>", 0, false, {}, 0, "elsewhere"});
        server.setFallback({200, "<other/>"});
        HttpClient client(QStringLiteral("IdHTTP1"), 0);
        client.setFollowRedirects(5);
        const HttpResult result = client.postForm(QUrl(server.baseUrl() + "signin"), body);
        QCOMPARE(result.status, status);
        QCOMPARE(result.body, QByteArray("<r/>"));
        QCOMPARE(result.contentType, QByteArray("text/xml"));
        QCOMPARE(result.location,
                 status == 307 ? (server.baseUrl() + "elsewhere").toUtf8() : QByteArray());
        const auto got = server.requests();
        QCOMPARE(got.size(), size_t(1));
        QCOMPARE(got[0].method, QByteArray("POST"));
        QCOMPARE(got[0].contentType, QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(got[0].body, body);
        // The next GET is a GET again, without the form's body.
        QVERIFY(client.get(QUrl(server.baseUrl() + "page")).ok);
        QCOMPARE(server.requests().at(1).method, QByteArray("GET"));
        QCOMPARE(server.requests().at(1).body, QByteArray());
    }

    void redirects_data() {
        QTest::addColumn<int>("follow");            // setFollowRedirects
        QTest::addColumn<QStringList>("locations"); // one redirect each, then a 200
        QTest::addColumn<int>("status");            // 0: failed
        QTest::addColumn<HttpFailure>("failure");
        QTest::addColumn<QString>("url");      // where the reply came from, on the server
        QTest::addColumn<QString>("location"); // the redirect not followed, on the server
        QTest::addColumn<int>("requests");
        QTest::newRow("none followed by default")
            << 0 << QStringList{"b"} << 302 << HttpFailure::None << "a/x"
            << "a/b" << 1;
        QTest::newRow("followed, relative to each address")
            << 5 << QStringList{"c/d", "../e"} << 200 << HttpFailure::None << "a/e"
            << "" << 3;
        QTest::newRow("as many as allowed")
            << 2 << QStringList{"1", "2"} << 200 << HttpFailure::None << "a/2"
            << "" << 3;
        QTest::newRow("one more than allowed")
            << 2 << QStringList{"1", "2", "3"} << 0 << HttpFailure::TooManyRedirects << ""
            << "" << 3;
        QTest::newRow("to another protocol")
            << 5 << QStringList{"ftp://127.0.0.1/x"} << 0 << HttpFailure::ProtocolRefused << ""
            << "" << 1;
    }
    void redirects() {
        QFETCH(int, follow);
        QFETCH(QStringList, locations);
        QFETCH(int, status);
        QFETCH(HttpFailure, failure);
        QFETCH(QString, url);
        QFETCH(QString, location);
        QFETCH(int, requests);
        ScriptedServer server;
        for (const QString& l : locations)
            server.queue({302, {}, 0, false, {}, 0, l.toUtf8()});
        server.setFallback({200, "<fin/>"});
        HttpClient client(QStringLiteral("IdHTTP1"), 0);
        if (follow)
            client.setFollowRedirects(follow);
        const HttpResult result = client.get(QUrl(server.baseUrl() + "a/x"));
        QCOMPARE(result.status, status);
        QCOMPARE(result.failure, failure);
        if (status) {
            QCOMPARE(result.url, (server.baseUrl() + url).toUtf8());
            QCOMPARE(result.location,
                     location.isEmpty() ? QByteArray() : (server.baseUrl() + location).toUtf8());
        } else {
            QVERIFY(!result.detail.isEmpty());
        }
        QCOMPARE(server.requests().size(), size_t(requests));
    }

    // Off, the control's client tries the scheme as libcurl knows it; on, it sends nothing.
    void httpOnly_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<HttpFailure>("failure");
        QTest::newRow("off") << false << HttpFailure::ConnectionRefused;
        QTest::newRow("on") << true << HttpFailure::ProtocolRefused;
    }
    void httpOnly() {
        QFETCH(bool, on);
        QFETCH(HttpFailure, failure);
        ScriptedServer closed;
        closed.stop();
        HttpClient client(QStringLiteral("IdHTTP1"), 0);
        if (on)
            client.setHttpOnly(true);
        const HttpResult result =
            client.get(QUrl(QStringLiteral("ftp://127.0.0.1:%1/x").arg(closed.port())));
        QCOMPARE(result.failure, failure);
    }

    // The bound holds whether the reply declares its length or comes in chunks.
    void replyLimit_data() {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("ok");
        QTest::newRow("declared, at the bound") << false << 1000 << true;
        QTest::newRow("declared, one over") << false << 1001 << false;
        QTest::newRow("chunked, at the bound") << true << 1000 << true;
        QTest::newRow("chunked, one over") << true << 1001 << false;
    }
    void replyLimit() {
        QFETCH(bool, chunked);
        QFETCH(int, size);
        QFETCH(bool, ok);
        httplib::Server server;
        server.Get("/page", [&](const httplib::Request&, httplib::Response& res) {
            if (!chunked) {
                res.set_content(std::string(size_t(size), 'x'), "text/html");
                return;
            }
            res.set_chunked_content_provider(
                "text/html", [size](size_t offset, httplib::DataSink& sink) {
                    if (offset >= size_t(size)) {
                        sink.done();
                        return true;
                    }
                    const std::string chunk(std::min<size_t>(600, size_t(size) - offset), 'x');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        const ServerThread serving(server);
        const int port = serving.port();
        QVERIFY(port > 0);

        HttpClient client(QStringLiteral("IdHTTP1"), 0);
        client.setReplyLimit(1000);
        const HttpResult result =
            client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(port)));
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.failure, ok ? HttpFailure::None : HttpFailure::ReplyTooLarge);
        QCOMPARE(result.body.size(), ok ? qsizetype(size) : 0);
    }

    // Why a request failed, beside the control's text, which stays as it was.
    void failureKinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<HttpFailure>("failure");
        QTest::addColumn<QString>("error");
        QTest::newRow("reply") << 0 << HttpFailure::None << "";
        QTest::newRow("never answers")
            << 1 << HttpFailure::ReadTimeout << "Délai de lecture dépassé";
        QTest::newRow("error status") << 2 << HttpFailure::HttpStatus << "HTTP/1.1 404 Not Found";
        QTest::newRow("nobody listening")
            << 3 << HttpFailure::ConnectionRefused << "Connexion refusée";
        QTest::newRow("unknown server")
            << 4 << HttpFailure::HostNotFound << "Serveur introuvable : zelvan.invalid";
        QTest::newRow("dropped connection")
            << 5 << HttpFailure::Other << "Échec de la requête vers";
    }
    void failureKinds() {
        QFETCH(int, kind);
        QFETCH(HttpFailure, failure);
        QFETCH(QString, error);
        ScriptedServer server;
        server.setFallback(kind == 1   ? ScriptedReply{200, "<late/>", 3000}
                           : kind == 2 ? ScriptedReply{404, "<nf/>"}
                           : kind == 5 ? ScriptedReply{200, {}, 0, true}
                                       : ScriptedReply{200, "<r/>"});
        if (kind == 3)
            server.stop();
        HttpClient client(QStringLiteral("IdHTTP1"), 300);
        const HttpResult result =
            client.get(kind == 4 ? QStringLiteral("http://zelvan.invalid/AxInfoVO")
                                 : server.baseUrl() + "AxInfoVO");
        QCOMPARE(result.failure, failure);
        QCOMPARE(result.error.left(error.size()), error);
        QCOMPARE(result.ok, kind == 0);
        if (kind == 2)
            QCOMPARE(result.body, QByteArray("<nf/>")); // a refusal's page is kept
        // libcurl's words, for a caller's own text, when no reply came.
        QCOMPARE(result.detail.isEmpty(), kind <= 2);
    }

    // The control's client ignores libcurl's proxy variables (its proxy comes from its own
    // setting); with useEnvironmentProxy they apply, until setProxy.
    void environmentProxy_data() {
        QTest::addColumn<int>("mode"); // 0: the control's, 1: the environment's, 2: then setProxy
        QTest::addColumn<bool>("viaProxy");
        QTest::newRow("the control's: none") << 0 << false;
        QTest::newRow("the environment's") << 1 << true;
        QTest::newRow("setProxy ends it") << 2 << false;
    }
    void environmentProxy() {
        QFETCH(int, mode);
        QFETCH(bool, viaProxy);
        ScriptedServer proxy;
        proxy.setFallback({200, "<r/>"});
        const QByteArray old = qgetenv("http_proxy");
        const auto restore = qScopeGuard([&] {
            if (old.isNull())
                qunsetenv("http_proxy");
            else
                qputenv("http_proxy", old);
        });
        qputenv("http_proxy", proxy.baseUrl().toUtf8());
        HttpClient client(QStringLiteral("IdHTTP1"), 0);
        if (mode >= 1)
            client.useEnvironmentProxy();
        if (mode == 2)
            client.setProxy({}, 0);
        const HttpResult result = client.get(QUrl(QStringLiteral("http://zelvan.invalid/page")));
        QCOMPARE(result.ok, viaProxy);
        QCOMPARE(proxy.requests().size(), size_t(viaProxy ? 1 : 0));
        if (viaProxy)
            QCOMPARE(proxy.requests().at(0).target, QByteArray("http://zelvan.invalid/page"));
    }
};

QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"
