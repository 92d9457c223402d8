#include "pg_cluster.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <libpq-fe.h>

#include <chrono>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

QString gWhy;
std::unique_ptr<PgCluster>* gCluster = nullptr;

} // namespace

QString postgresBinDir() {
    const QStringList versions =
        QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const QString bin = "/usr/lib/postgresql/" + *it + "/bin";
        if (QFile::exists(bin + "/initdb") && QFile::exists(bin + "/postgres"))
            return bin;
    }
    return {};
}

const passwd* postgresAccount() {
    return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
}

// A change of account clears the request to be signalled, so it comes after.
void runAsPostgres(QProcess& p, bool endWithTest, int signal) {
    const passwd* pw = postgresAccount();
    const uid_t uid = pw ? pw->pw_uid : 0;
    const gid_t gid = pw ? pw->pw_gid : 0;
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([pw, uid, gid, parent, endWithTest, signal] {
        if (pw && (::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        if (endWithTest) {
            ::prctl(PR_SET_PDEATHSIG, signal);
            if (::getppid() != parent)
                ::_exit(1);
        }
    });
}

namespace {

bool run(const QString& program, const QStringList& args, QString& error) {
    QProcess p;
    runAsPostgres(p, false);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = program + " failed: " +
                QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
        return false;
    }
    return true;
}

// Folders left by clusters whose test died: the owner's pid is gone.
void removeStale(const QString& prefix) {
    QDir tmp(QDir::tempPath());
    for (const QString& name : tmp.entryList({prefix + "-*"}, QDir::Dirs)) {
        QFile f(tmp.filePath(name + "/owner.pid"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const pid_t pid = f.readAll().trimmed().toInt();
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            QDir(tmp.filePath(name)).removeRecursively();
    }
}

} // namespace

QString newClusterFolder(const QString& prefix, QString& error) {
    removeStale(prefix);
    QByteArray buf = QDir::temp().filePath(prefix + "-XXXXXX").toUtf8();
    if (!::mkdtemp(buf.data())) {
        error = "mkdtemp";
        return {};
    }
    const QString dir = QString::fromUtf8(buf);
    {
        QFile owner(dir + "/owner.pid");
        owner.open(QIODevice::WriteOnly);
        owner.write(QByteArray::number(::getpid()));
    }
    if (const passwd* pw = postgresAccount()) {
        if (::chown(buf.constData(), pw->pw_uid, pw->pw_gid) != 0) {
            error = "chown " + dir;
            QDir(dir).removeRecursively();
            return {};
        }
    }
    return dir;
}

QString PgCluster::why() {
    return gWhy;
}

bool PgCluster::installed() {
    return !postgresBinDir().isEmpty();
}

void PgCluster::release() {
    if (gCluster)
        gCluster->reset();
}

PgCluster* PgCluster::shared() {
    static bool tried = false;
    static std::unique_ptr<PgCluster> cluster;
    if (tried)
        return cluster.get();
    tried = true;
    gCluster = &cluster;
    cluster = [] {
        std::unique_ptr<PgCluster> c(new PgCluster);
        QString error;
        if (postgresBinDir().isEmpty())
            gWhy = "PostgreSQL absent (paquet Debian postgresql) : les essais sur PostgreSQL sont "
                   "sautés";
        else if (::geteuid() == 0 && !postgresAccount())
            gWhy = "compte postgres absent";
        else if (!c->start(error))
            gWhy = "PostgreSQL n'a pas démarré : " + error;
        if (!gWhy.isEmpty())
            c.reset();
        return c;
    }();
    return cluster.get();
}

bool PgCluster::start(QString& error) {
    dir_ = newClusterFolder("zelvan-pg", error);
    if (dir_.isEmpty())
        return false;
    const QString bin = postgresBinDir();
    if (!run(bin + "/initdb",
             {"-D", dir_ + "/data", "-A", "trust", "-U", "postgres", "--locale=C", "-E", "UTF8",
              "--no-sync"},
             error))
        return false;
    runAsPostgres(server_, true);
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(bin + "/postgres",
                  {"-D", dir_ + "/data", "-k", dir_, "-c", "listen_addresses=", "-c", "fsync=off",
                   "-c", "synchronous_commit=off", "-c", "full_page_writes=off", "-c",
                   "max_connections=300", "-c", "shared_buffers=32MB"});
    const QByteArray ping = superTarget("postgres").toUtf8();
    for (int i = 0; i < 300; ++i) {
        if (PQping(ping.constData()) == PQPING_OK)
            break;
        if (server_.state() == QProcess::NotRunning) {
            error = QString::fromUtf8(server_.readAll());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const QString failed = superExec(
        "postgres", "CREATE ROLE zelvan_owner LOGIN; CREATE ROLE zelvan_app LOGIN NOBYPASSRLS;"
                    " CREATE ROLE zelvan_backup LOGIN BYPASSRLS;"
                    " ALTER ROLE zelvan_backup SET default_transaction_read_only = on;");
    if (!failed.isEmpty()) {
        error = failed;
        return false;
    }
    return true;
}

PgCluster::~PgCluster() {
    if (server_.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(server_.processId()), SIGINT);
        if (!server_.waitForFinished(30000))
            server_.kill();
        server_.waitForFinished();
    }
    if (!dir_.isEmpty())
        QDir(dir_).removeRecursively();
}

QString PgCluster::target(const QString& db, const char* role) const {
    return "host=" + dir_ + " dbname=" + db + " user=" + role;
}

QString PgCluster::superExec(const QString& db, const QString& sql) const {
    PGconn* conn = PQconnectdb(superTarget(db).toUtf8().constData());
    QString error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* r = PQexec(conn, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(conn);
    return error;
}

QString PgCluster::createDatabase() {
    const QString name = "zelvan" + QString::number(++databases_);
    return superExec("postgres", "CREATE DATABASE " + name + " OWNER zelvan_owner").isEmpty()
               ? name
               : QString();
}
