#include "edit/pending_journal.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace zelvan;

namespace {
JournalEntry entry(const QString& server, const QString& user, const QString& page,
                   const QString& statement, JournalKind kind = JournalKind::PageStatement,
                   const QString& line = QString()) {
    JournalEntry e;
    e.key = {server, user, QStringLiteral("12/"), page, kind, line};
    e.time = QDateTime::currentDateTimeUtc();
    e.statement = statement;
    return e;
}
QStringList statements(const std::vector<JournalEntry>& entries) {
    QStringList out;
    for (const JournalEntry& e : entries)
        out << e.statement;
    return out;
}
const QString kServer = QStringLiteral("http://127.0.0.1:8080/zelvan/");
} // namespace

class TestPendingJournal : public QObject {
    Q_OBJECT
private slots:
    void serverDropsTheSession_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("server");
        QTest::newRow("session") << "http://h:1/s/AbC-9_/"
                                 << "http://h:1/";
        QTest::newRow("session under a path") << "http://h/app/s/tok/"
                                              << "http://h/app/";
        QTest::newRow("no session") << "http://h/app/"
                                    << "http://h/app/";
    }
    void serverDropsTheSession() {
        QFETCH(QString, base);
        QFETCH(QString, server);
        QCOMPARE(JournalServer(base), server);
    }

    // What one process wrote another finds: the host killed and started again.
    void entriesOutliveTheirWriter() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state/zelvan/journal.db"));
        {
            PendingJournal journal(path);
            QVERIFY2(journal.put(entry(kServer, QStringLiteral("1"), QStringLiteral("1"),
                                       QStringLiteral("Update tVO Set Prix=1 Where idVO=12"))),
                     qPrintable(journal.lastError()));
            JournalEntry cost = entry(kServer, QStringLiteral("1"), QStringLiteral("ngFrevo"),
                                      QStringLiteral("Insert Into tFrevo ..."),
                                      JournalKind::CostLine, QStringLiteral("-1"));
            cost.insert = true;
            cost.requestKey = QStringLiteral("0123456789abcdef0123456789abcdef");
            QVERIFY(journal.put(cost));
        }
        PendingJournal again(path);
        const std::vector<JournalEntry> found = again.entries(kServer, QStringLiteral("1"));
        QCOMPARE(found.size(), size_t(2));
        QCOMPARE(found[0].key.record, QStringLiteral("12/"));
        QCOMPARE(found[0].key.kind, JournalKind::PageStatement);
        QVERIFY(!found[0].insert);
        QCOMPARE(found[1].key.kind, JournalKind::CostLine);
        QCOMPARE(found[1].key.lineId, QStringLiteral("-1"));
        QVERIFY(found[1].insert);
        QCOMPARE(found[1].requestKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
        QVERIFY(found[0].time.isValid());
    }

    // A rebuilt statement replaces its entry; an acknowledged one (or one rebuilt empty)
    // leaves; another page, line, server or user is another entry.
    void replaceRemoveAndScope() {
        QTemporaryDir dir;
        PendingJournal journal(dir.filePath(QStringLiteral("journal.db")));
        const QString one = QStringLiteral("1");
        QVERIFY(journal.put(entry(kServer, one, one, QStringLiteral("A"))));
        QVERIFY(journal.put(entry(kServer, one, one, QStringLiteral("B"))));
        QVERIFY(journal.put(entry(kServer, one, QStringLiteral("2"), QStringLiteral("C"))));
        QVERIFY(journal.put(entry(kServer, one, QStringLiteral("ngFrevo"), QStringLiteral("D"),
                                  JournalKind::CostLine, QStringLiteral("7"))));
        QVERIFY(
            journal.put(entry(kServer, QStringLiteral("2"), one, QStringLiteral("other user"))));
        QVERIFY(journal.put(
            entry(QStringLiteral("http://other/"), one, one, QStringLiteral("other server"))));
        QCOMPARE(statements(journal.entries(kServer, one)), (QStringList{"B", "C", "D"}));

        QVERIFY(journal.remove(entry(kServer, one, one, QString()).key));
        QVERIFY(journal.put(entry(kServer, one, QStringLiteral("2"), QString())));
        QCOMPARE(statements(journal.entries(kServer, one)), QStringList{"D"});
        QCOMPARE(statements(journal.entries(kServer, QStringLiteral("2"))),
                 QStringList{"other user"});
    }

    // A journal that cannot be written says why and answers false; it throws nothing.
    void unwritableFolderFails() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("zelvan")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PendingJournal journal(dir.filePath(QStringLiteral("zelvan/journal.db")));
        QVERIFY(!journal.put(
            entry(kServer, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("A"))));
        QVERIFY(journal.lastError().startsWith(
            QStringLiteral("Impossible d'écrire le journal des modifications")));
        QVERIFY(journal.entries(kServer, QStringLiteral("1")).empty());
    }
};

QTEST_GUILESS_MAIN(TestPendingJournal)
#include "test_pending_journal.moc"
