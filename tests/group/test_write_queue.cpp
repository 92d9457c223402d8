// The writers' queue: first come, first served; a writer that gives up leaves nothing behind;
// every connection to one file shares one queue.

#include "db/write_queue.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using zelvan::WriteQueue;

class TestWriteQueue : public QObject {
    Q_OBJECT

    static void waitForWaiting(WriteQueue& q, std::size_t n) {
        while (q.waiting() < n)
            std::this_thread::sleep_for(1ms);
    }

private slots:
    void servedInArrivalOrder() {
        WriteQueue q;
        QVERIFY(q.enter(1s));
        constexpr int kWriters = 12;
        std::mutex mutex;
        std::vector<int> served;
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i) {
            writers.emplace_back([&, i] {
                if (!q.enter(10s))
                    return;
                {
                    std::lock_guard lock(mutex);
                    served.push_back(i);
                }
                q.leave();
            });
            waitForWaiting(q, static_cast<std::size_t>(i) + 1);
        }
        q.leave();
        for (auto& w : writers)
            w.join();
        std::vector<int> expected(kWriters);
        for (int i = 0; i < kWriters; ++i)
            expected[static_cast<size_t>(i)] = i;
        QCOMPARE(served, expected);
        QCOMPARE(q.waiting(), std::size_t(0));
    }

    void writerOutOfPatienceHoldsNothing() {
        WriteQueue q;
        QVERIFY(q.enter(1s));
        bool got = true;
        std::thread impatient([&] { got = q.enter(30ms); });
        impatient.join();
        QVERIFY(!got);
        QCOMPARE(q.waiting(), std::size_t(0));
        // The turn goes to the next writer, not to the one that left.
        std::thread next([&] {
            got = q.enter(5s);
            if (got)
                q.leave();
        });
        waitForWaiting(q, 1);
        q.leave();
        next.join();
        QVERIFY(got);
        QVERIFY(q.enter(0ms));
        q.leave();
    }

    void oneQueuePerFile() {
        QTemporaryDir dir;
        sqlite3 *a = nullptr, *a2 = nullptr, *b = nullptr;
        const auto open = [&](const char* name, sqlite3** db) {
            return sqlite3_open(dir.filePath(name).toUtf8().constData(), db) == SQLITE_OK;
        };
        QVERIFY(open("a.db", &a) && open("a.db", &a2) && open("b.db", &b));
        QCOMPARE(&WriteQueue::of(a), &WriteQueue::of(a2));
        QVERIFY(&WriteQueue::of(a) != &WriteQueue::of(b));
        // A turn taken through one connection holds back the file's other connections.
        std::string error;
        auto turn = zelvan::WriteTurn::take(a, error);
        QVERIFY(turn);
        QVERIFY(!WriteQueue::of(a2).enter(20ms));
        QVERIFY(WriteQueue::of(b).enter(0ms));
        WriteQueue::of(b).leave();
        turn.release();
        QVERIFY(WriteQueue::of(a2).enter(0ms));
        WriteQueue::of(a2).leave();
        for (sqlite3* db : {a, a2, b})
            sqlite3_close(db);
    }
};

QTEST_GUILESS_MAIN(TestWriteQueue)
#include "test_write_queue.moc"
