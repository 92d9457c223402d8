#pragma once
// A real PostgreSQL for a test program: Debian's initdb and server in a temporary folder,
// listening only on a Unix socket of that folder (no TCP), run as the `postgres` user when the
// tests run as root (PostgreSQL refuses root). One cluster per test program; each fixture
// takes a database of its own. The server is stopped and its folder removed when the cluster
// is destroyed, and told to stop when the test process dies (the folder of a cluster whose
// test died is removed by the next one).
//
// Roles: postgres (superuser, for the tests' own look at the rows), zelvan_owner (owns the
// schema: init-db, migrate, --set-password), zelvan_app (the servers' role: owns nothing,
// NOBYPASSRLS), zelvan_backup (the backups' role: BYPASSRLS, read only, its reading given by
// the owner's --backup-role).

#include <QProcess>
#include <QString>

#include <csignal>
#include <memory>

struct passwd;

// The newest PostgreSQL of Debian's package, its bin folder; empty when none is installed.
QString postgresBinDir();
// The account PostgreSQL runs as: `postgres` when the tests run as root; null for ourselves.
const passwd* postgresAccount();
// The child takes that account, then, with endWithTest, is sent `signal` when the test dies.
void runAsPostgres(QProcess& p, bool endWithTest, int signal = SIGINT);
// A new folder `prefix`-XXXXXX of this test process in the temporary folder, given to the
// account PostgreSQL runs as; first, the folders of that prefix whose test died are removed.
// Empty and `error` when it cannot be made.
QString newClusterFolder(const QString& prefix, QString& error);

class PgCluster {
public:
    // The cluster of this test program, started on first use; null when PostgreSQL is not
    // installed (then why() says so) or did not start (why() says why).
    static PgCluster* shared();
    static QString why();
    // True when Debian's postgresql package is installed (then a cluster that does not start
    // is a failure, not a reason to skip).
    static bool installed();
    // Stops the shared cluster (before the test program's application object goes).
    static void release();

    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // A new empty database owned by zelvan_owner; its name, empty on failure.
    QString createDatabase();
    // libpq conninfo of a database as one of the roles.
    QString superTarget(const QString& db) const { return target(db, "postgres"); }
    QString ownerTarget(const QString& db) const { return target(db, "zelvan_owner"); }
    QString appTarget(const QString& db) const { return target(db, "zelvan_app"); }
    QString backupTarget(const QString& db) const { return target(db, "zelvan_backup"); }

    // Runs SQL as the superuser in `db`; empty on success, else the error.
    QString superExec(const QString& db, const QString& sql) const;

private:
    PgCluster() = default;
    bool start(QString& error);
    QString target(const QString& db, const char* role) const;

    QString dir_;
    QProcess server_;
    int databases_ = 0;
};
