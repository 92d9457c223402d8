#include "ha_cluster.h"

#include "child_process_guard.h"
#include "free_port.h"
#include "pg_cluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <httplib.h>
#include <libpq-fe.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

const char* const kPatroni = "/usr/bin/patroni";
const char* const kEtcd = "/usr/bin/etcd";
const char* const kHaproxy = "/usr/sbin/haproxy";

QString newPassword() {
    QString hex;
    for (int i = 0; i < 6; ++i)
        hex += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    return hex;
}

using Substitutions = std::vector<std::pair<QString, QString>>;

// An example of packaging/ha with the run's addresses, ports and paths put in; empty and
// `error` when one of the texts replaced is no longer in it.
QString fromExample(const QString& name, const Substitutions& substitutions, QString& error) {
    QFile f(QStringLiteral(ZELVAN_SOURCE_DIR "/packaging/ha/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        error = "cannot read " + f.fileName();
        return {};
    }
    QString text = QString::fromUtf8(f.readAll());
    for (const auto& [from, to] : substitutions) {
        if (!text.contains(from)) {
            error = name + " has no longer \"" + from + "\", which the test replaces";
            return {};
        }
        text.replace(from, to);
    }
    return text;
}

bool writePrivate(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        return false;
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void giveToPostgres(const QString& path) {
    if (const passwd* pw = postgresAccount())
        (void)::chown(path.toUtf8().constData(), pw->pw_uid, pw->pw_gid);
}

// Every process under `root`, from /proc.
std::vector<pid_t> descendants(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toInt(), pid);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t p = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(p); it != end; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

bool gone(pid_t pid) {
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

HaCluster::HaCluster() {
    if (!QFile::exists(kPatroni) || !QFile::exists(kEtcd) || !QFile::exists(kHaproxy) ||
        postgresBinDir().isEmpty()) {
        error_ = "Patroni, etcd, HAProxy or PostgreSQL absent (Debian's patroni, etcd-server, "
                 "haproxy, postgresql)";
        return;
    }
    if (::geteuid() == 0 && !postgresAccount()) {
        error_ = "no postgres account to run PostgreSQL as";
        return;
    }
    // Their processes were told to stop with a test that died; its folder goes here.
    dir_ = newClusterFolder("zelvan-ha", error_);
    if (dir_.isEmpty())
        return;

    superPassword_ = newPassword();
    replicationPassword_ = newPassword();
    restPassword_ = newPassword();
    ownerPassword_ = newPassword();
    appPassword_ = newPassword();
    // The roles' passwords reach libpq, the servers and psql through the password file only.
    passFile_ = dir_ + "/libpq.pgpass";
    writePrivate(passFile_, "*:*:*:postgres:" + superPassword_ + "\n*:*:*:zelvan_owner:" +
                                ownerPassword_ + "\n*:*:*:zelvan_app:" + appPassword_ + "\n");
    qputenv("PGPASSFILE", passFile_.toUtf8());

    etcdPort_ = freePort();
    etcdPeerPort_ = freePort();
    for (int n = 0; n < kNodes; ++n) {
        postgresPorts_[n] = freePort();
        restPorts_[n] = freePort();
    }
    haproxyPort_ = freePort();
    error_ = startEtcd();
    if (error_.isEmpty())
        error_ = startNode(0);
    if (error_.isEmpty() && !waitFor(0, "/primary", 90000))
        error_ = "node 0 did not lead:\n" + log(0);
    if (error_.isEmpty())
        error_ = startNode(1);
    if (error_.isEmpty() && !waitFor(1, "/sync", 90000))
        error_ = "node 1 did not become the synchronous standby:\n" + log(1) + "\n" + log(0);
    if (error_.isEmpty())
        error_ = makeDatabase();
    if (error_.isEmpty())
        error_ = startHaproxy();
}

HaCluster::~HaCluster() {
    if (haproxy_.state() != QProcess::NotRunning) {
        haproxy_.terminate();
        if (!haproxy_.waitForFinished(10000))
            haproxy_.kill();
        haproxy_.waitForFinished();
    }
    for (auto& node : nodes_) {
        if (!node || node->state() == QProcess::NotRunning)
            continue;
        // Patroni stops its PostgreSQL before it ends.
        node->terminate();
        if (!node->waitForFinished(30000))
            node->kill();
        node->waitForFinished();
    }
    if (etcd_.state() != QProcess::NotRunning) {
        etcd_.terminate();
        if (!etcd_.waitForFinished(10000))
            etcd_.kill();
        etcd_.waitForFinished();
    }
    if (!dir_.isEmpty())
        QDir(dir_).removeRecursively();
}

QString HaCluster::url(const QString& role, const QString& db) const {
    return QString("postgresql://%1@127.0.0.1:%2,127.0.0.1:%3/%4"
                   "?target_session_attrs=read-write&connect_timeout=2")
        .arg(role)
        .arg(postgresPorts_[0])
        .arg(postgresPorts_[1])
        .arg(db);
}

QString HaCluster::haproxyUrl(const QString& role, const QString& db) const {
    return QString("postgresql://%1@127.0.0.1:%2/%3?connect_timeout=2")
        .arg(role)
        .arg(haproxyPort_)
        .arg(db);
}

QString HaCluster::startHaproxy() {
    const QString loopback = QStringLiteral("127.0.0.1:");
    QString error;
    // Run as the test's own user: no switch to Debian's haproxy account.
    const QString text = fromExample(
        "haproxy.cfg",
        {{"    user haproxy\n    group haproxy\n", ""},
         {"*:5000", loopback + QString::number(haproxyPort_)},
         {"10.0.0.11:5432 check port 8008",
          loopback + QString("%1 check port %2").arg(postgresPorts_[0]).arg(restPorts_[0])},
         {"10.0.0.12:5432 check port 8008",
          loopback + QString("%1 check port %2").arg(postgresPorts_[1]).arg(restPorts_[1])}},
        error);
    if (!error.isEmpty())
        return error;
    const QString config = dir_ + "/haproxy.cfg";
    if (!writePrivate(config, text))
        return "cannot write " + config;
    haproxy_.setProcessChannelMode(QProcess::MergedChannels);
    haproxy_.setStandardOutputFile(dir_ + "/haproxy.log");
    EndWithThisProcess(haproxy_);
    // In the foreground, as a child of the test.
    haproxy_.start(kHaproxy, {"-f", config, "-db"});
    if (!haproxy_.waitForStarted(10000))
        return "HAProxy did not start: " + haproxy_.errorString();
    // Up once its first checks have found the leader.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && haproxy_.state() != QProcess::NotRunning) {
        PGconn* conn = PQconnectdb(haproxyUrl("postgres", "postgres").toUtf8().constData());
        const bool up = PQstatus(conn) == CONNECTION_OK;
        PQfinish(conn);
        if (up)
            return {};
        QThread::msleep(200);
    }
    QFile log(dir_ + "/haproxy.log");
    log.open(QIODevice::ReadOnly);
    return "no connection through HAProxy: " + QString::fromUtf8(log.readAll());
}

QString HaCluster::startEtcd() {
    const QString client = QString("http://127.0.0.1:%1").arg(etcdPort_);
    const QString peer = QString("http://127.0.0.1:%1").arg(etcdPeerPort_);
    QString error;
    // One member: the example's three, less the two others.
    const QString text =
        fromExample("etcd.default",
                    {{",etcd2=http://10.0.0.12:2380,etcd3=http://10.0.0.13:2380", ""},
                     {"http://10.0.0.11:2379,http://127.0.0.1:2379", client},
                     {"http://10.0.0.11:2379", client},
                     {"http://10.0.0.11:2380", peer},
                     {"/var/lib/etcd/zelvan", dir_ + "/etcd"}},
                    error);
    if (!error.isEmpty())
        return error;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& line : text.split('\n')) {
        const QString l = line.trimmed();
        if (l.isEmpty() || l.startsWith('#'))
            continue;
        const qsizetype eq = l.indexOf('=');
        env.insert(l.left(eq), l.mid(eq + 1));
    }
    etcd_.setProcessEnvironment(env);
    etcd_.setProcessChannelMode(QProcess::MergedChannels);
    etcd_.setStandardOutputFile(dir_ + "/etcd.log");
    EndWithThisProcess(etcd_);
    etcd_.start(kEtcd, {});
    if (!etcd_.waitForStarted(10000))
        return "etcd did not start: " + etcd_.errorString();
    httplib::Client c("127.0.0.1", etcdPort_);
    c.set_connection_timeout(1, 0);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && etcd_.state() != QProcess::NotRunning) {
        if (auto res = c.Get("/health"); res && res->status == 200)
            return {};
        QThread::msleep(100);
    }
    QFile log(dir_ + "/etcd.log");
    log.open(QIODevice::ReadOnly);
    return "etcd did not answer: " + QString::fromUtf8(log.readAll());
}

QString HaCluster::startNode(int node) {
    const QString host = QString("10.0.0.1%1").arg(node + 1);
    const QString name = QString("pg%1").arg(node + 1);
    const QString loopback = QStringLiteral("127.0.0.1:");
    QString error;
    const QString text = fromExample(
        "patroni-" + name + ".yml",
        {{"10.0.0.11:2379,10.0.0.12:2379,10.0.0.13:2379", loopback + QString::number(etcdPort_)},
         {host + ":8008", loopback + QString::number(restPorts_[node])},
         {host + ":5432", loopback + QString::number(postgresPorts_[node])},
         {"/var/lib/postgresql/15/zelvan.pgpass", dir_ + "/" + name + ".pgpass"},
         {"/var/lib/postgresql/15/zelvan", dir_ + "/" + name},
         {"/usr/lib/postgresql/15/bin", postgresBinDir()},
         {"/var/run/postgresql", dir_},
         {"10.0.0.11/32", "127.0.0.1/32"},
         {"10.0.0.12/32", "127.0.0.1/32"},
         {"10.0.0.0/24", "127.0.0.1/32"}},
        error);
    if (!error.isEmpty())
        return error;
    const QString config = dir_ + "/" + name + ".yml";
    if (!writePrivate(config, text))
        return "cannot write " + config;
    giveToPostgres(config);

    auto p = std::make_unique<QProcess>();
    // As /etc/patroni_env.conf gives them to Debian's patroni.service.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir_);
    env.insert("PATRONI_SUPERUSER_PASSWORD", superPassword_);
    env.insert("PATRONI_REPLICATION_PASSWORD", replicationPassword_);
    env.insert("PATRONI_RESTAPI_USERNAME", "patroni");
    env.insert("PATRONI_RESTAPI_PASSWORD", restPassword_);
    env.remove("PGPASSFILE");
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(dir_);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->setStandardOutputFile(dir_ + "/" + name + ".log");
    // Told to stop when the test dies: Patroni then stops its PostgreSQL.
    runAsPostgres(*p, true, SIGTERM);
    p->start(kPatroni, {config});
    if (!p->waitForStarted(10000))
        return "Patroni did not start: " + p->errorString();
    nodes_[node] = std::move(p);
    return {};
}

bool HaCluster::waitFor(int node, const std::string& path, int ms) const {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (!nodes_[node] || nodes_[node]->state() == QProcess::NotRunning)
            return false;
        if (restStatus(node, path) == 200)
            return true;
        QThread::msleep(200);
    }
    return false;
}

int HaCluster::restStatus(int node, const std::string& path) const {
    httplib::Client c("127.0.0.1", restPorts_[node]);
    c.set_connection_timeout(1, 0);
    c.set_read_timeout(3, 0);
    auto res = c.Get(path);
    return res ? res->status : 0;
}

QString HaCluster::makeDatabase() {
    PGconn* conn = PQconnectdb(url("postgres", "postgres").toUtf8().constData());
    QString error;
    if (PQstatus(conn) != CONNECTION_OK)
        error = PQerrorMessage(conn);
    // As an administrator would with psql's \password: the server gets the SCRAM verifier,
    // never the password.
    const auto role = [&](const char* name, const QString& password, const char* options) {
        char* verifier =
            PQencryptPasswordConn(conn, password.toUtf8().constData(), name, "scram-sha-256");
        if (!verifier)
            return QString("CREATE ROLE %1 LOGIN").arg(name);
        const QString sql =
            QString("CREATE ROLE %1 LOGIN %2 PASSWORD '%3'").arg(name, options, verifier);
        PQfreemem(verifier);
        return sql;
    };
    if (error.isEmpty())
        for (const QString& sql : {role("zelvan_owner", ownerPassword_, ""),
                                   role("zelvan_app", appPassword_, "NOBYPASSRLS"),
                                   QString("CREATE DATABASE zelvan OWNER zelvan_owner")}) {
            PGresult* r = PQexec(conn, sql.toUtf8().constData());
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                error = sql.section(' ', 0, 2) + ": " + PQresultErrorMessage(r);
            PQclear(r);
            if (!error.isEmpty())
                break;
        }
    PQfinish(conn);
    return error;
}

QString HaCluster::crash(int node, std::chrono::steady_clock::time_point& killedAt) {
    if (!nodes_[node] || nodes_[node]->state() == QProcess::NotRunning)
        return "node " + QString::number(node) + " is not running";
    const pid_t patroni = static_cast<pid_t>(nodes_[node]->processId());
    std::vector<pid_t> all = descendants(patroni);
    all.push_back(patroni);
    // Patroni starts PostgreSQL in a session of its own, outside its tree: the postmaster is
    // found by its pid file.
    QFile pidFile(dir_ + QString("/pg%1/postmaster.pid").arg(node + 1));
    if (!pidFile.open(QIODevice::ReadOnly))
        return "no postmaster.pid for node " + QString::number(node);
    const pid_t postmaster = pidFile.readLine().trimmed().toInt();
    if (postmaster <= 0)
        return "unreadable postmaster.pid for node " + QString::number(node);
    all.push_back(postmaster);
    for (pid_t child : descendants(postmaster))
        all.push_back(child);
    // Stopped first, so that none sees another die and acts on it before its own end.
    for (pid_t pid : all)
        ::kill(pid, SIGSTOP);
    for (pid_t pid : all)
        ::kill(pid, SIGKILL);
    killedAt = std::chrono::steady_clock::now();
    nodes_[node]->waitForFinished(10000);
    QElapsedTimer t;
    t.start();
    for (pid_t pid : all)
        while (!gone(pid) && t.elapsed() < 10000)
            QThread::msleep(20);
    for (pid_t pid : all)
        if (!gone(pid))
            return "process " + QString::number(pid) + " outlived SIGKILL";
    return {};
}

QString HaCluster::restart(int node, const std::string& path, int ms) {
    if (nodes_[node] && nodes_[node]->state() != QProcess::NotRunning)
        return "node " + QString::number(node) + " is running";
    if (QString error = startNode(node); !error.isEmpty())
        return error;
    if (!waitFor(node, path, ms))
        return "node " + QString::number(node) + " did not answer " + QString::fromStdString(path) +
               ":\n" + log(node);
    return {};
}

QString HaCluster::log(int node) const {
    QFile f(dir_ + QString("/pg%1.log").arg(node + 1));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = f.readAll();
    return QString::fromUtf8(text.right(4000));
}
