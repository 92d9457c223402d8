// Failed sign-ins throttled per account and per address: the rules on their own clock, then
// the real server answering a try inside its wait at once with 429 and the French wait.

#include "session/sign_in_throttle.h"
#include "support/server_fixture.h"

#include <QtTest>

using zelvan::SignInThrottle;
using zelvan::ThrottleRule;
using namespace std::chrono_literals;

class TestSignInThrottle : public QObject {
    Q_OBJECT

    const SignInThrottle::Clock::time_point t0_ = SignInThrottle::Clock::now();

private slots:
    // The free failures, then waits that double up to the longest, counted from the last
    // failure; the wait is the longer of the account's and the address's.
    void waitsGrow() {
        SignInThrottle t({3, 10s, 35s}, {100, 10s, 35s});
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(t.waitSeconds("vendeur", "10.0.0.1", t0_), 0LL);
            t.failed("vendeur", "10.0.0.1", t0_);
        }
        QCOMPARE(t.waitSeconds("vendeur", "10.0.0.1", t0_), 10LL);
        QCOMPARE(t.waitSeconds("vendeur", "10.0.0.1", t0_ + 4s), 6LL);
        QCOMPARE(t.waitSeconds("vendeur", "10.0.0.1", t0_ + 9500ms), 1LL);
        QCOMPARE(t.waitSeconds("vendeur", "10.0.0.1", t0_ + 10s), 0LL);
        t.failed("vendeur", "10.0.0.1", t0_ + 10s);
        QCOMPARE(t.waitSeconds("vendeur", "10.0.0.1", t0_ + 10s), 20LL);
        t.failed("vendeur", "10.0.0.1", t0_ + 30s);
        QCOMPARE(t.waitSeconds("vendeur", "10.0.0.1", t0_ + 30s), 35LL); // 40 s, capped
        t.failed("vendeur", "10.0.0.1", t0_ + 65s);
        QCOMPARE(t.waitSeconds("vendeur", "10.0.0.1", t0_ + 65s), 35LL);
    }

    // Whom a held account or address holds, and what a success clears.
    void whoIsHeld() {
        SignInThrottle t({2, 30s, 60s}, {4, 30s, 60s});
        t.failed("vendeur", "10.0.0.1", t0_);
        t.failed("VENDEUR", "10.0.0.2", t0_);
        // The account is held whatever the address and the case of the login...
        QCOMPARE(t.waitSeconds("Vendeur", "10.0.0.9", t0_), 30LL);
        // ...and nobody else is.
        QCOMPARE(t.waitSeconds("compta", "10.0.0.1", t0_), 0LL);
        // A success clears the account, not what the addresses did.
        t.succeeded("vendeur");
        QCOMPARE(t.waitSeconds("vendeur", "10.0.0.1", t0_), 0LL);
        // One address trying many accounts is held for all of them, and others are not.
        for (const char* login : {"a", "b", "c", "d"})
            t.failed(login, "10.0.0.3", t0_);
        QCOMPARE(t.waitSeconds("compta", "10.0.0.3", t0_), 30LL);
        QCOMPARE(t.waitSeconds("compta", "10.0.0.4", t0_), 0LL);
        // Failures forgotten once quiet for the longest wait.
        t.failed("e", "10.0.0.5", t0_ + 2min);
        QCOMPARE(t.waitSeconds("compta", "10.0.0.3", t0_ + 2min), 0LL);
        t.failed("f", "10.0.0.3", t0_ + 2min);
        QCOMPARE(t.waitSeconds("compta", "10.0.0.3", t0_ + 2min), 0LL);
    }

    // The server's rule: the sixth try of an account after five wrong passwords is refused at
    // once, the right password included, with the wait in French; another account is not.
    void serverRefusesInsideTheWait() {
        ServerFixture server;
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        for (int i = 0; i < 5; ++i) {
            const auto wrong = server.signIn("vendeur", "faux");
            QVERIFY(wrong);
            QCOMPARE(wrong->status, 401);
        }
        const auto held = server.signIn("vendeur", ServerFixture::password(1));
        QVERIFY(held);
        QCOMPARE(held->status, 429);
        QVERIFY(sessionOfPage(held->body).empty());
        QVERIFY2(
            QString::fromStdString(held->body)
                .contains(QRegularExpression("Trop d&#39;essais : réessayez dans (30|29) s\\.")),
            held->body.c_str());
        QVERIFY(held->has_header("Retry-After"));
        const auto other = server.signIn("compta", ServerFixture::password(2));
        QVERIFY(other);
        QCOMPARE(other->status, 200);
        QVERIFY(!sessionOfPage(other->body).empty());
        QFile log(server.accessLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains("connexion refusée : trop d'essais pour l'identifiant « vendeur »"));
    }
};

QTEST_GUILESS_MAIN(TestSignInThrottle)
#include "test_sign_in_throttle.moc"
