#pragma once
// Starts the real zelvan-server on a free loopback port with a fresh demo database in a
// temporary folder, the demo accounts given passwords and signed in, and stops it (SIGTERM,
// then wait) when destroyed.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <httplib.h>

#include "db/db_connection.h"

#include <map>
#include <memory>
#include <string>

enum class Backend { Sqlite, Postgres };

// "sqlite" / "postgresql", for test row names and messages.
const char* backendName(Backend backend);

class ServerFixture {
public:
    // The demo's accounts: user 1 vendeur, 2 compta, 3 admin (ZELVAN), 4 autre (ALPES).
    static const char* login(int idUser);
    static std::string password(int idUser);

    // Empty error() when the server answered and every account signed in. With a CA file
    // the server is expected to speak HTTPS (--tls-cert among the arguments) and the
    // fixture's clients trust that authority only.
    // On PostgreSQL the database is a new one of the test program's cluster, made by its owner
    // (init-db --demo), and the server connects as the role that owns nothing.
    explicit ServerFixture(const QStringList& extraArguments = {}, const QString& caFile = {},
                           Backend backend = Backend::Sqlite);
    // Another server on `first`'s database and photo folder, as a second server of a group
    // behind a balancer; it has no sessions of its own (session() gives the first's).
    struct SameDatabase {};
    ServerFixture(const ServerFixture& first, SameDatabase, const QStringList& extraArguments = {});
    ~ServerFixture();

    const QString& error() const { return error_; }
    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString dir() const { return dir_.path(); }
    QString dbFile() const { return dataDir_ + "/zelvan.db"; }
    Backend backend() const { return backend_; }
    // The PostgreSQL database's name in the test program's cluster; empty on SQLite.
    QString database() const { return database_; }
    // The --db the server runs on; the one administration steps take (--set-password); the one
    // a test reads the rows through, every dealership's (SQLite file, PostgreSQL superuser).
    QString serverTarget() const;
    QString adminTarget() const;
    QString inspectTarget() const;
    // Runs SQL on the server's database from outside it (as an administrator's tool would),
    // seeing every dealership: rows as "a|b" lines, NULL as NULL, "error: ..." on failure.
    QString sql(const QString& statement) const;
    // The tables of the database, by name; and an ORDER BY that lists a table's rows the same
    // way each time.
    QStringList tables() const;
    QString rowOrder(const QString& table) const;
    // Every row of every table but the sessions (whose last-seen times move), and but the audit
    // unless `withAudit`: what a refused request must leave as it was.
    QString rowsDump(bool withAudit = true) const;
    QString photoDir() const { return dataDir_ + "/photos"; }
    QString accessLog() const { return dir_.filePath("access.log"); }
    std::unique_ptr<httplib::Client> client() const;

    // "/s/TOKEN/" of the user's session.
    std::string session(int idUser = 1) const;
    // POST /signin; the page and its status.
    httplib::Result signIn(const std::string& login, const std::string& password) const;

    // GET of a target written as the control writes it ("/AxInfoVO?..."), blanks and "#"
    // escaped as the control does, through the user's session (0: without one).
    std::string get(const std::string& target, int idUser = 1) const;
    httplib::Result getRaw(const std::string& path) const;

private:
    bool startServer(const QStringList& extraArguments);

    QTemporaryDir dir_;
    QString dataDir_ = dir_.path();
    QProcess process_;
    int port_ = 0;
    QString caFile_;
    QString error_;
    Backend backend_;
    QString database_;
    mutable std::unique_ptr<zelvan::DbConnection> inspector_;
    std::map<int, std::string> sessions_;
};

// The session path of a host page's BaseHRef ("/s/TOKEN/"), empty when the page has none.
std::string sessionOfPage(const std::string& page);
