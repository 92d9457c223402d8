// The server's scheduled purge: expired sessions and request keys go, live ones stay; on
// SQLite, with --audit-days, audit rows older than that go too.

#include "support/both_backends.h"

#include <QDateTime>
#include <QtTest>

#include <memory>

class TestExpiredPurge : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    QString count(const QString& table, const QString& where) const {
        return server_->sql("SELECT count(*) FROM " + table + " WHERE " + where);
    }

public:
    explicit TestExpiredPurge(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        QStringList arguments{"--purge-every", "1", "--session-idle", "3600"};
        if (backend_ == Backend::Sqlite)
            arguments << "--audit-days"
                      << "30";
        ZELVAN_START_SERVER(server_, backend_, arguments);
    }
    void cleanupTestCase() { server_.reset(); }

    void removesWhatExpired() {
        const long long now = QDateTime::currentSecsSinceEpoch();
        const long long twoDays = 2 * 24 * 3600;
        // Ages on either side of each limit, far enough from it for a slow run.
        const QString rows[] = {
            QString("INSERT INTO tSessions (TokenHash, idUser, Created, LastSeen) VALUES"
                    " ('purge-old', 1, %1, %1), ('purge-live', 1, %2, %2)")
                .arg(now - 7200)
                .arg(now - 60),
            QString("INSERT INTO tRequestKeys (RequestKey, idUser, At, Reply) VALUES"
                    " ('purge-old', 1, %1, 'x'), ('purge-live', 1, %2, 'x')")
                .arg(now - twoDays - 3600)
                .arg(now - twoDays + 3600),
        };
        for (const QString& row : rows)
            QCOMPARE(server_->sql(row), QString());
        const QString old =
            QDateTime::currentDateTimeUtc().addDays(-31).toString("yyyy-MM-dd hh:mm:ss");
        const QString recent =
            QDateTime::currentDateTimeUtc().addDays(-29).toString("yyyy-MM-dd hh:mm:ss");
        if (backend_ == Backend::Sqlite)
            QCOMPARE(server_->sql("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey)"
                                  " VALUES ('" +
                                  old + "', 1, 'UPDATE', 'purge-old', 'x'), ('" + recent +
                                  "', 1, 'UPDATE', 'purge-live', 'x')"),
                     QString());

        QTRY_COMPARE_WITH_TIMEOUT(count("tSessions", "TokenHash = 'purge-old'"), QString("0"),
                                  15000);
        QTRY_COMPARE_WITH_TIMEOUT(count("tRequestKeys", "RequestKey = 'purge-old'"), QString("0"),
                                  15000);
        QCOMPARE(count("tSessions", "TokenHash = 'purge-live'"), QString("1"));
        QCOMPARE(count("tRequestKeys", "RequestKey = 'purge-live'"), QString("1"));
        if (backend_ == Backend::Sqlite) {
            QTRY_COMPARE_WITH_TIMEOUT(count("tAudit", "TableName = 'purge-old'"), QString("0"),
                                      15000);
            QCOMPARE(count("tAudit", "TableName = 'purge-live'"), QString("1"));
        }
        // The fixture's signed-in session was live: it still answers.
        QVERIFY(server_->get("/AxInfoEquip").find("Session expirée") == std::string::npos);
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestExpiredPurge)
#include "test_expired_purge.moc"
