// The endpoint table as the server makes its surface of it: every endpoint answered at each
// address the table gives it, and refused there in its own form without a session; the
// refusal of a request over its cap chosen by its path.

#include "support/server_fixture.h"

#include "protocol/endpoint_table.h"
#include "protocol/refusals.h"

#include <QtTest>

namespace {

// "reply ROOT", "text", or what else the answer is, with its status.
QString form(int status, const std::string& contentType, const std::string& body) {
    QString kind;
    if (contentType.rfind("text/plain", 0) == 0) {
        kind = QStringLiteral("text");
    } else {
        const std::size_t open = body.find("?>\n<");
        const std::size_t end = body.find('>', open + 4);
        kind = open == std::string::npos || end == std::string::npos
                   ? QStringLiteral("other")
                   : "reply " + QString::fromStdString(body.substr(open + 4, end - open - 4));
    }
    return QString::number(status) + u' ' + kind;
}

QString describe(const zelvan::Endpoint& e) {
    const bool post = e.method == zelvan::EndpointMethod::PostForm ||
                      e.method == zelvan::EndpointMethod::PostPage ||
                      e.method == zelvan::EndpointMethod::PostUpload;
    return QString::fromLatin1(post ? "POST " : "GET ") +
           QString::fromLatin1(e.name.data(), qsizetype(e.name.size()));
}

} // namespace

class TestEndpointTable : public QObject {
    Q_OBJECT
private slots:
    void busyRefusal_data();
    void busyRefusal();
    void everyEndpointIsRouted();
    void listedNames();
};

void TestEndpointTable::busyRefusal_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a read") << "/AxInfoVO"
                            << "503 reply AxInfoVO";
    QTest::newRow("a write") << "/AxInsert"
                             << "503 reply AxInsert";
    QTest::newRow("a sheet") << "/ReportPDF"
                             << "503 text";
    QTest::newRow("the history page") << "/history"
                                      << "503 text";
    QTest::newRow("a photo") << "/photos/V0000101-01.jpg"
                             << "503 text";
    QTest::newRow("the photo folder") << "/photos/"
                                      << "503 text";
    QTest::newRow("photos without its slash") << "/photos"
                                              << "503 reply AxError";
    QTest::newRow("the sign-in form") << "/"
                                      << "503 text";
    QTest::newRow("the sign-in") << "/signin"
                                 << "503 text";
    QTest::newRow("under the sign-in") << "/signin/x"
                                       << "503 text";
    QTest::newRow("an endpoint's name, then more") << "/AxInfoVO/x"
                                                   << "503 reply AxError";
    QTest::newRow("another case") << "/axinfovo"
                                  << "503 reply AxError";
    QTest::newRow("a session without a path") << "/s/TOKEN"
                                              << "503 reply AxError";
    QTest::newRow("anything else") << "/favicon.ico"
                                   << "503 reply AxError";
}

void TestEndpointTable::busyRefusal() {
    QFETCH(QString, path);
    const zelvan::HttpAnswer a = zelvan::busyRefused(path.toStdString());
    QTEST(form(a.status, a.contentType, a.body), "expected");
    QVERIFY(a.body.find(zelvan::kServerBusy) != std::string::npos);
}

// Each endpoint of the table, through a session, reaches its handler; without one it gets its
// refusal, at /s/TOKEN/NAME and, when the table says so, at its address before sessions; else
// that address is not found.
void TestEndpointTable::everyEndpointIsRouted() {
    ServerFixture server;
    QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
    const auto client = server.client();
    const auto request = [&](const zelvan::Endpoint& e, const std::string& prefix) {
        std::string path = prefix + std::string(e.name);
        if (e.method == zelvan::EndpointMethod::GetFile ||
            e.method == zelvan::EndpointMethod::PostPage)
            path += "V0000101-01.jpg";
        if (e.method == zelvan::EndpointMethod::PostPage)
            return client->Post(path,
                                {{"Origin", "http://127.0.0.1:" + std::to_string(server.port())}},
                                "x=1", "application/x-www-form-urlencoded");
        if (e.method == zelvan::EndpointMethod::PostUpload)
            return client->Post(path,
                                {{"Origin", "http://127.0.0.1:" + std::to_string(server.port())}},
                                httplib::MultipartFormDataItems{{"x", "1", "", ""}});
        return e.method == zelvan::EndpointMethod::PostForm
                   ? client->Post(path,
                                  httplib::MultipartFormDataItems{{"SQLExecute", "x", "", ""}})
                   : client->Get(path);
    };
    const std::string notRouted = "Requête refusée (statut 404).\n";
    QVERIFY(zelvan::endpointTable().size() > 8);
    for (const zelvan::Endpoint& e : zelvan::endpointTable()) {
        const QString what = describe(e);
        const zelvan::HttpAnswer refusal = zelvan::sessionRefused(e);
        QCOMPARE(refusal.status, e.refusal == zelvan::RefusalForm::Reply ? 200 : 403);

        const auto answered = request(e, server.session(3));
        QVERIFY2(answered, qPrintable(what));
        // Not httplib's answer to an address without a route (the server's error handler).
        QVERIFY2(answered->body != notRouted &&
                     answered->body.find(zelvan::kSessionExpired) == std::string::npos,
                 qPrintable(what + u' ' + QString::fromStdString(answered->body)));

        for (const std::string& prefix : {std::string("/s/none/"), std::string("/")}) {
            const auto refused = request(e, prefix);
            QVERIFY2(refused, qPrintable(what));
            if (prefix == "/" && !e.beforeSessions) {
                QCOMPARE(refused->status, 404);
                QCOMPARE(refused->body, notRouted);
                continue;
            }
            QCOMPARE(
                form(refused->status, refused->get_header_value("Content-Type"), refused->body),
                form(refusal.status, refusal.contentType, refusal.body));
            QCOMPARE(refused->body, refusal.body);
        }
    }
}

// The control's requests as --help and the man page name them.
void TestEndpointTable::listedNames() {
    QCOMPARE(QString::fromStdString(zelvan::listedEndpoints()),
             QStringLiteral("AxInfoStruct, AxInfoEquip, AxInfoVO, AxInfoCL, AxUpdate, AxInsert, "
                            "AxImageOrder, AxQuery et ReportPDF"));
}

QTEST_GUILESS_MAIN(TestEndpointTable)
#include "test_endpoint_table.moc"
