// Sign-ins past the hashes' turns: a few wait for a turn, the next is told at once that the
// server is busy, so a flood of sign-ins cannot hold every worker; once a turn is free,
// signing in works again.

#include "session/hash_turns.h"
#include "session/password_hash.h"
#include "support/server_fixture.h"

#include <QtTest>

#include <future>
#include <thread>
#include <vector>

using zelvan::HashTurns;
using zelvan::PasswordVerdict;

class TestSignInBusy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(zelvan::initCrypto()); }

    // Both turns taken and two waiting: the next is refused; a turn given back goes to a
    // waiter, and once they are through a turn is free again.
    void turnsBoundTheWaiting() {
        HashTurns turns(2, 2);
        std::optional<HashTurns::Turn> first = turns.take();
        const std::optional<HashTurns::Turn> second = turns.take();
        QVERIFY(first && second);
        std::vector<std::future<bool>> waiters;
        for (int i = 0; i < 2; ++i)
            waiters.push_back(
                std::async(std::launch::async, [&] { return turns.take().has_value(); }));
        QTRY_COMPARE(turns.waiting(), 2);
        QVERIFY(!turns.take());
        // An administrator's hash is not refused: it waits behind the others.
        auto admin = std::async(std::launch::async, [&] { turns.wait(); });
        first.reset();
        for (auto& w : waiters)
            QVERIFY(w.get());
        admin.get();
        QCOMPARE(turns.waiting(), 0);
        QCOMPARE(turns.running(), 1);
        QVERIFY(turns.take());
    }

    // The password check itself: with the server's turns taken and two checks waiting, a
    // check is busy rather than a mismatch, the right password included; afterwards it matches.
    void checkIsBusyNotWrong() {
        const std::optional<std::string> hash = zelvan::hashPassword("juste");
        QVERIFY(hash);
        HashTurns& turns = zelvan::hashTurns();
        std::optional<HashTurns::Turn> first = turns.take();
        std::optional<HashTurns::Turn> second = turns.take();
        QVERIFY(first && second);
        std::vector<std::future<PasswordVerdict>> waiting;
        for (int i = 0; i < 2; ++i)
            waiting.push_back(std::async(std::launch::async,
                                         [&] { return zelvan::verifyPassword(*hash, "faux"); }));
        QTRY_COMPARE(turns.waiting(), 2);
        QCOMPARE(zelvan::verifyPassword(*hash, "juste"), PasswordVerdict::Busy);
        first.reset();
        second.reset();
        for (auto& w : waiting)
            QCOMPARE(w.get(), PasswordVerdict::Mismatch);
        QCOMPARE(zelvan::verifyPassword(*hash, "juste"), PasswordVerdict::Match);
    }

    // The server under a burst of wrong sign-ins: each is checked (401) or told at once that
    // the server is busy (503, Retry-After, French text, logged as such), never both; then the
    // right password signs in.
    void serverAnswersBusy() {
        ServerFixture server;
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        constexpr int kBurst = 12;
        std::vector<std::future<httplib::Result>> tries;
        for (int i = 0; i < kBurst; ++i)
            tries.push_back(std::async(std::launch::async, [&server, i] {
                return server.signIn("inconnu-" + std::to_string(i), "faux");
            }));
        int checked = 0, busy = 0;
        for (auto& t : tries) {
            const httplib::Result r = t.get();
            QVERIFY(r);
            if (r->status == 401) {
                ++checked;
                continue;
            }
            QCOMPARE(r->status, 503);
            QVERIFY2(QString::fromStdString(r->body).contains(
                         "Serveur occupé : réessayez dans quelques secondes."),
                     r->body.c_str());
            QCOMPARE(r->get_header_value("Retry-After"), std::string("5"));
            ++busy;
        }
        // Two run and two wait at most; twelve at once cannot all have been checked.
        QVERIFY2(busy > 0, qPrintable(QString("%1 checked, none busy").arg(checked)));
        const auto right = server.signIn("vendeur", ServerFixture::password(1));
        QVERIFY(right);
        QCOMPARE(right->status, 200);
        QVERIFY(!sessionOfPage(right->body).empty());

        QFile log(server.accessLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QCOMPARE(int(text.count("connexion refusée : serveur occupé")), busy);
        QCOMPARE(int(text.count(QRegularExpression("connexion refusée : identifiant « inconnu-"))),
                 checked);
    }
};

QTEST_GUILESS_MAIN(TestSignInBusy)
#include "test_sign_in_busy.moc"
