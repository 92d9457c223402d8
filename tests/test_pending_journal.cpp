#include "edit/pending_journal.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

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

    // Two lines of one page are two entries: the server's answer for one (or the line rebuilt
    // empty) leaves the other, and its statement, as it was.
    void linesOfOnePageAreApart_data() {
        QTest::addColumn<bool>("byRemove");
        QTest::newRow("acknowledged") << true;
        QTest::newRow("rebuilt empty") << false;
    }
    void linesOfOnePageAreApart() {
        QFETCH(bool, byRemove);
        QTemporaryDir dir;
        PendingJournal journal(dir.filePath(QStringLiteral("journal.db")));
        const QString one = QStringLiteral("1");
        const QString page = QStringLiteral("ngFrevo");
        JournalEntry added = entry(kServer, one, page, QStringLiteral("Insert new line"),
                                   JournalKind::CostLine, QStringLiteral("+4"));
        added.insert = true;
        added.requestKey = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
        QVERIFY(journal.put(added));
        QVERIFY(journal.put(entry(kServer, one, page, QStringLiteral("Update line 7"),
                                  JournalKind::CostLine, QStringLiteral("7"))));
        QVERIFY(journal.put(entry(kServer, one, page, QStringLiteral("Update line 4"),
                                  JournalKind::CostLine, QStringLiteral("4"))));
        QCOMPARE(statements(journal.entries(kServer, one)).size(), 3);

        const JournalKey seven =
            entry(kServer, one, page, QString(), JournalKind::CostLine, QStringLiteral("7")).key;
        if (byRemove)
            QVERIFY(journal.remove(seven));
        else
            QVERIFY(journal.put(
                entry(kServer, one, page, QString(), JournalKind::CostLine, QStringLiteral("7"))));
        const std::vector<JournalEntry> left = PendingJournal(journal.path()).entries(kServer, one);
        QStringList kept;
        for (const JournalEntry& e : left)
            kept << e.key.lineId + u'=' + e.statement;
        kept.sort();
        QCOMPARE(kept, (QStringList{"+4=Insert new line", "4=Update line 4"}));
        for (const JournalEntry& e : left)
            if (e.key.lineId == u"+4") {
                QVERIFY(e.insert);
                QCOMPARE(e.requestKey, added.requestKey);
            }
    }

    // The fields an update writes come back as they went in, a text's quotes and line breaks
    // too; an entry that names none says so, unlike one that has none.
    void fieldsComeBack() {
        QTemporaryDir dir;
        PendingJournal journal(dir.filePath(QStringLiteral("journal.db")));
        JournalEntry e = entry(kServer, QStringLiteral("1"), QStringLiteral("1"),
                               QStringLiteral("Update tVehicles set PrixVente=9 where (idVO=12)"));
        e.fieldsKnown = true;
        e.fields = {
            {QStringLiteral("PrixVente"), 5, 109, QStringLiteral("8000.00"), QStringLiteral("9")},
            {QStringLiteral("Commentaires"), 2, 109, QString(),
             QStringLiteral("l'aile \"AV\"\nà voir")}};
        QVERIFY(journal.put(e));
        JournalEntry none = entry(kServer, QStringLiteral("1"), QStringLiteral("2"),
                                  QStringLiteral("Update tVehicles set KMS=1 where (idVO=12)"));
        QVERIFY(journal.put(none));
        const std::vector<JournalEntry> found =
            PendingJournal(journal.path()).entries(kServer, QStringLiteral("1"));
        QCOMPARE(found.size(), size_t(2));
        QVERIFY(found[0].fieldsKnown);
        QVERIFY(found[0].fields == e.fields);
        QVERIFY(!found[1].fieldsKnown);
        QVERIFY(found[1].fields.empty());
    }

    // A journal written before the fields were kept: its rows are read (with no fields) and
    // new entries keep theirs.
    void journalOfThePreviousVersion() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.db"));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(
                     db,
                     "CREATE TABLE pending (server TEXT NOT NULL, user TEXT NOT NULL,"
                     " record TEXT NOT NULL, page TEXT NOT NULL, kind INTEGER NOT NULL,"
                     " line TEXT NOT NULL, time TEXT NOT NULL, statement TEXT NOT NULL,"
                     " is_insert INTEGER NOT NULL DEFAULT 0, request_key TEXT NOT NULL DEFAULT '',"
                     " PRIMARY KEY (server, user, record, page, kind, line));"
                     "INSERT INTO pending VALUES ('http://127.0.0.1:8080/zelvan/', '1', '12/', '1',"
                     " 0, '', '2025-01-15T10:00:00.000Z', 'Update tVO set A=1 where (idVO=12)', 0,"
                     " 'k');",
                     nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        PendingJournal journal(path);
        JournalEntry e = entry(kServer, QStringLiteral("1"), QStringLiteral("2"),
                               QStringLiteral("Update tVO set B=2 where (idVO=12)"));
        e.fieldsKnown = true;
        e.fields = {{QStringLiteral("B"), 4, 109, QStringLiteral("1"), QStringLiteral("2")}};
        QVERIFY2(journal.put(e), qPrintable(journal.lastError()));
        const std::vector<JournalEntry> found = journal.entries(kServer, QStringLiteral("1"));
        QCOMPARE(statements(found), (QStringList{"Update tVO set A=1 where (idVO=12)",
                                                 "Update tVO set B=2 where (idVO=12)"}));
        QVERIFY(!found[0].fieldsKnown);
        QCOMPARE(found[0].requestKey, QStringLiteral("k"));
        QVERIFY(found[1].fieldsKnown);
        QVERIFY(found[1].fields == e.fields);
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
