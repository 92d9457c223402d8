// The database layer on its own (linked without sql/, session/ or protocol/): what each engine
// does its own way, here on SQLite. The server suites run the same through the protocol on
// PostgreSQL too.

#include "db/db_connection.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using zelvan::DbConnection;

namespace {

constexpr const char* kSchema = R"(
CREATE TABLE tCompteurs (Nom TEXT PRIMARY KEY, Valeur INTEGER NOT NULL);
INSERT INTO tCompteurs VALUES ('NewID', 41);
CREATE TABLE tItems (idItem INTEGER PRIMARY KEY, Name TEXT, Price DECIMAL);
CREATE VIEW vItems AS SELECT idItem, Name, Price, name FROM tItems;
)";

zelvan::SqlPolicy itemsPolicy() {
    zelvan::SqlPolicy p;
    p.writable = {"tItems"};
    p.functions = zelvan::defaultFunctions();
    return p;
}

} // namespace

class TestDbConnection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void writeTurnGivenBackWhenTheWriteEnds_data();
    void writeTurnGivenBackWhenTheWriteEnds();
    void newIdCountsOnUntilTheCounterIsGone();
    void insertedKeyOfARun();
    void tableColumnsAsDeclared();

private:
    std::unique_ptr<DbConnection> open();

    QTemporaryDir dir_;
    std::string file_;
    int files_ = 0;
};

std::unique_ptr<DbConnection> TestDbConnection::open() {
    std::string error;
    auto db = zelvan::openConnection(file_, true, error);
    if (!db)
        qWarning("%s", error.c_str());
    return db;
}

void TestDbConnection::init() {
    QVERIFY(dir_.isValid());
    file_ = dir_.filePath(QString::number(++files_) + ".db").toStdString();
    auto db = open();
    QVERIFY(db);
    std::string error;
    QVERIFY2(db->exec(kSchema, error), error.c_str());
}

void TestDbConnection::writeTurnGivenBackWhenTheWriteEnds_data() {
    QTest::addColumn<bool>("commit");
    QTest::newRow("commit") << true;
    QTest::newRow("rollback") << false;
}

// A write holds the file's turn from begin() to its end: the next writer of this process waits
// for it, then gets it at once, and a write outside a transaction after them finds it free.
void TestDbConnection::writeTurnGivenBackWhenTheWriteEnds() {
    QFETCH(bool, commit);
    auto first = open(), second = open();
    QVERIFY(first && second);
    std::string error;
    QVERIFY2(first->begin(error), error.c_str());

    std::atomic<bool> began{false};
    bool secondOk = false;
    std::string secondError;
    std::thread waiter([&] {
        secondOk = second->begin(secondError);
        began = true;
    });
    std::this_thread::sleep_for(100ms);
    const bool waited = !began;
    const auto ended = std::chrono::steady_clock::now();
    if (commit)
        QVERIFY2(first->commit(error), error.c_str());
    else
        first->rollback();
    waiter.join();
    QVERIFY(waited);
    QVERIFY2(secondOk, secondError.c_str());
    // Well inside the 4 s a writer waits before it gives up.
    QVERIFY(std::chrono::steady_clock::now() - ended < 2s);
    QVERIFY2(second->commit(secondError), secondError.c_str());

    const auto before = std::chrono::steady_clock::now();
    const zelvan::WriteTurn turn = first->writeTurn();
    QVERIFY(turn);
    QVERIFY(std::chrono::steady_clock::now() - before < 2s);
}

void TestDbConnection::newIdCountsOnUntilTheCounterIsGone() {
    auto db = open();
    QVERIFY(db);
    QCOMPARE(db->newId(), std::optional<std::int64_t>(42));
    QCOMPARE(db->newId(), std::optional<std::int64_t>(43));
    std::string error;
    QVERIFY2(db->exec("DELETE FROM tCompteurs", error), error.c_str());
    QCOMPARE(db->newId(), std::nullopt);
}

// The key an insert run with the connection's key clause gives back is the new row's.
void TestDbConnection::insertedKeyOfARun() {
    auto db = open();
    QVERIFY(db);
    const zelvan::SqlPolicy policy = itemsPolicy();
    std::int64_t last = 0;
    for (const char* name : {"first", "second"}) {
        const std::string sql =
            "INSERT INTO tItems (Name) VALUES (:n)" + db->insertKeyClause("idItem");
        const zelvan::RunOutcome run =
            db->run(sql, policy, zelvan::AccessMode::Write, {{":n", std::string(name)}});
        QVERIFY2(run.ok, run.error.c_str());
        const std::int64_t key = db->insertedKey(run);
        QVERIFY(key > last);
        last = key;
        const zelvan::RunOutcome check = db->run("SELECT Name FROM tItems WHERE idItem = :k",
                                                 policy, zelvan::AccessMode::Write, {{":k", key}});
        QVERIFY2(check.ok, check.error.c_str());
        QCOMPARE(check.rows.size(), std::size_t(1));
        QCOMPARE(check.rows.front().front().text, std::string(name));
    }
}

// In the declared order; a view's column that repeats a name in another case is none a
// statement can write, so it is not listed.
void TestDbConnection::tableColumnsAsDeclared() {
    auto db = open();
    QVERIFY(db);
    using Names = std::vector<std::string>;
    QCOMPARE(db->tableColumns("tItems"), Names({"idItem", "Name", "Price"}));
    QCOMPARE(db->tableColumns("vItems"), Names({"idItem", "Name", "Price"}));
    QCOMPARE(db->tableColumns("tNone"), Names());
}

QTEST_GUILESS_MAIN(TestDbConnection)
#include "test_db_connection.moc"
