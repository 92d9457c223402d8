// Which controls a running server answers: from --oldest-control to its own version, a request
// without the version header taken as the first release; the control's replies only, never a
// browser's pages. The host page asks for the server's own version.

#include "support/server_command.h"
#include "support/server_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const std::string kOwn = ZELVAN_VERSION;

} // namespace

class TestControlVersions : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> server_;

private slots:
    void initTestCase() {
        server_ = std::make_unique<ServerFixture>(QStringList{"--oldest-control", "1.0.0.10"});
        QVERIFY2(server_->error().isEmpty(), qPrintable(server_->error()));
    }

    void repliesByVersion_data() {
        QTest::addColumn<QString>("sent"); // "-": no header; ";" between its lines
        QTest::addColumn<QString>("refusal");
        QTest::newRow("none: the first release") << "-"
                                                 << "";
        QTest::newRow("the oldest accepted") << "1.0.0.10"
                                             << "";
        QTest::newRow("numbers, not text") << "1.0.0.9"
                                           << "trop ancien pour ce serveur";
        QTest::newRow("the server's own") << QString::fromStdString(kOwn) << "";
        QTest::newRow("newer than the server") << "1.0.0.100"
                                               << "plus récent que ce serveur";
        QTest::newRow("newer by its first number") << "2.0.0.0"
                                                   << "plus récent que ce serveur";
        QTest::newRow("three numbers") << "1.0.12"
                                       << "Version du contrôle illisible";
        QTest::newRow("commas") << "1,0,0,12"
                                << "Version du contrôle illisible";
        QTest::newRow("a sign") << "1.0.0.-12"
                                << "Version du contrôle illisible";
        QTest::newRow("said twice") << "1.0.0.9;1.0.0.9"
                                    << "Version du contrôle illisible";
    }

    void repliesByVersion() {
        QFETCH(QString, sent);
        QFETCH(QString, refusal);
        httplib::Headers headers;
        if (sent != "-")
            for (const QString& line : sent.split(u';'))
                headers.emplace("X-Zelvan-Control", line.toStdString());
        const auto reply = server_->client()->Get(
            server_->session(1) + "AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=ZELVAN",
            headers);
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        const QString body = QString::fromStdString(reply->body);
        if (refusal.isEmpty()) {
            QVERIFY2(body.contains("<axStruct>"), qPrintable(body.left(400)));
        } else {
            QVERIFY2(body.contains(refusal) && !body.contains("<axStruct>"),
                     qPrintable(body.left(400)));
            QVERIFY2(body.contains("LogItem"), qPrintable(body));
        }
    }

    // The refusal names what to update, and the versions the server takes.
    void refusalSaysWhatToUpdate() {
        const auto old =
            server_->client()->Get(server_->session(1) + "AxInfoVO?XMLC_OutputFormat=XML&idVO=101",
                                   httplib::Headers{{"X-Zelvan-Control", "1.0.0.9"}});
        QVERIFY(old);
        QVERIFY2(old->body.find("accepte les versions 1.0.0.10 à " + kOwn +
                                " : mettez à jour zelvan-host sur ce poste") != std::string::npos,
                 old->body.c_str());
        QVERIFY(old->body.find("<NVO>") == std::string::npos);
    }

    // A browser says no version: the history page answers whatever the header would say.
    void pagesAreNotTheControls() {
        const auto page = server_->client()->Get(server_->session(3) + "history?idVO=101",
                                                 httplib::Headers{{"X-Zelvan-Control", "0.0.0.1"}});
        QVERIFY(page);
        QCOMPARE(page->status, 200);
    }

    void pageAsksForTheServersVersion() {
        const auto page = server_->signIn(ServerFixture::login(1), ServerFixture::password(1));
        QVERIFY(page);
        QString commas = QString::fromStdString(kOwn);
        commas.replace(u'.', u',');
        QVERIFY2(QString::fromStdString(page->body)
                     .contains("name=\"OCXVersion\" value=\"" + commas + "\""),
                 page->body.c_str());
    }

    void oldestOutOfRangeRefusedAtStart_data() {
        QTest::addColumn<QString>("oldest");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("code"); // 2: a wrong command line
        QTest::newRow("newer than the server") << "9.0.0.0"
                                               << "est plus récent que ce serveur" << 1;
        QTest::newRow("not a version") << "1.0"
                                       << "Version de contrôle invalide : 1.0" << 2;
    }

    void oldestOutOfRangeRefusedAtStart() {
        QFETCH(QString, oldest);
        QFETCH(QString, refusal);
        QFETCH(int, code);
        QTemporaryDir dir;
        const Run run =
            runServer({"--db", dir.filePath("z.db"), "--port", "0", "--oldest-control", oldest});
        QCOMPARE(run.code, code);
        QVERIFY2(run.err.contains(refusal), qPrintable(describe(run)));
    }
};

QTEST_GUILESS_MAIN(TestControlVersions)
#include "test_control_versions.moc"
