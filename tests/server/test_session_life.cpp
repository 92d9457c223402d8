// Sessions over time on a running server with a short idle time: a session left idle ends
// by itself, with no sign-in in between to clear it; one in use stays open past its idle time;
// a new password ends the account's sessions and no other's; tokens are random over their
// whole length.

#include "support/server_fixture.h"

#include <QProcess>
#include <QtTest>

#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kRecord = "AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=ZELVAN";
const QString kExpired = QStringLiteral("Session expirée, veuillez vous reconnecter");

QString logItem(const httplib::Result& res) {
    if (!res)
        return QStringLiteral("<no reply>");
    const QString s = QString::fromStdString(res->body);
    const int a = s.indexOf("<LogItem>");
    const int b = s.indexOf("</LogItem>", a);
    return a < 0 || b < 0 ? QString() : s.mid(a + 9, b - a - 9);
}

} // namespace

class TestSessionLife : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> server_;

    std::string signedIn(int idUser) const {
        auto page = server_->signIn(ServerFixture::login(idUser), ServerFixture::password(idUser));
        return page ? sessionOfPage(page->body) : std::string();
    }
    QString answer(const std::string& session) const {
        return logItem(server_->client()->Get(session + kRecord));
    }

private slots:
    void initTestCase() {
        server_ = std::make_unique<ServerFixture>(QStringList{"--session-idle", "2"});
        QVERIFY2(server_->error().isEmpty(), qPrintable(server_->error()));
    }
    void cleanupTestCase() { server_.reset(); }

    // Idle past its time with nothing else happening on the server: the next request is
    // refused, and the session stays ended when asked again.
    void idleSessionEnds() {
        const std::string s = signedIn(1);
        QVERIFY(!s.empty());
        QCOMPARE(answer(s), QString());
        std::this_thread::sleep_for(3500ms);
        QCOMPARE(answer(s), kExpired);
        QCOMPARE(answer(s), kExpired);
    }

    // Requests every half second keep a session open well past the idle time from its start.
    void sessionInUseStaysOpen() {
        const std::string s = signedIn(2);
        QVERIFY(!s.empty());
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(answer(s), QString());
            std::this_thread::sleep_for(500ms);
        }
        QCOMPARE(answer(s), QString());
    }

    // The administrator's new password ends that account's sessions, every one, and leaves
    // the other accounts' open.
    void newPasswordEndsTheOldSessions() {
        const std::string first = signedIn(3), second = signedIn(3), other = signedIn(1);
        QVERIFY(!first.empty() && !second.empty() && !other.empty());
        QProcess set;
        set.start(QStringLiteral(ZELVAN_SERVER_BIN),
                  {"--db", server_->adminTarget(), "--set-password", ServerFixture::login(3)});
        set.write((ServerFixture::password(3) + "\n").c_str());
        set.closeWriteChannel();
        QVERIFY(set.waitForFinished(60000));
        QCOMPARE(set.exitCode(), 0);
        QCOMPARE(answer(first), kExpired);
        QCOMPARE(answer(second), kExpired);
        QCOMPARE(answer(other), QString());
        const std::string again = signedIn(3);
        QVERIFY(!again.empty());
        QCOMPARE(answer(again), QString());
    }

    // Every position of a token takes several values over a few sign-ins: no part of it is
    // fixed, counted or left zero.
    void tokensAreRandomOverTheirLength() {
        std::vector<std::string> tokens;
        for (int i = 0; i < 12; ++i) {
            const std::string s = signedIn(1 + i % 2);
            QCOMPARE(s.size(), std::size_t(3 + 64 + 1));
            tokens.push_back(s.substr(3, 64));
        }
        QCOMPARE(std::set<std::string>(tokens.begin(), tokens.end()).size(), tokens.size());
        for (std::size_t at = 0; at < 64; ++at) {
            std::set<char> seen;
            for (const std::string& t : tokens)
                seen.insert(t[at]);
            QVERIFY2(seen.size() >= 3, qPrintable(QString("position %1 hardly varies").arg(at)));
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionLife)
#include "test_session_life.moc"
