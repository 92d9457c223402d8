#pragma once
// PostgreSQL with automatic failover, as packaging/ha describes it, on this machine: one etcd
// member and two PostgreSQL nodes under Patroni, on free loopback ports, all in a temporary
// folder. Their configurations are packaging/ha's examples with the addresses, ports and paths
// put in (an example that no longer has what is put in fails the start). Patroni runs as the
// `postgres` user when the tests run as root. The passwords are made for the run; the
// PostgreSQL roles' are in passFile() (a libpq password file), never in an address. Node 0
// starts first and leads; node 1 is its synchronous standby when the start returns. HAProxy,
// from packaging/ha's haproxy.cfg, gives one address to whichever node leads.
// Everything is stopped with the cluster, and told to stop when the test dies.

#include <QProcess>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

class HaCluster {
public:
    // Empty error() when etcd and both nodes are up, the standby synchronous, and the
    // database `zelvan` made, owned by zelvan_owner, with zelvan_app (NOBYPASSRLS).
    HaCluster();
    ~HaCluster();
    HaCluster(const HaCluster&) = delete;
    HaCluster& operator=(const HaCluster&) = delete;

    const QString& error() const { return error_; }
    static constexpr int kNodes = 2;

    // The libpq URL of both nodes as `role`, in the database `db`, as the group's servers are
    // given it: libpq takes the node that takes writes.
    QString url(const QString& role, const QString& db = "zelvan") const;
    int postgresPort(int node) const { return postgresPorts_[node]; }
    // The same through HAProxy's one address.
    QString haproxyUrl(const QString& role, const QString& db = "zelvan") const;
    const QString& passFile() const { return passFile_; }

    // What Patroni's REST API answers a GET of `path` on the node ("/primary": 200 on the
    // leader that takes writes; "/sync": 200 on the synchronous standby); 0 without answer.
    int restStatus(int node, const std::string& path) const;

    // Kills the node's Patroni and its PostgreSQL (the postmaster and every process under
    // either) with SIGKILL at once, as a crash of its host would, at `killedAt`; empty, else
    // why it could not.
    QString crash(int node, std::chrono::steady_clock::time_point& killedAt);

    // Starts the node's Patroni again (after crash()), and waits until the REST API answers 200
    // to a GET of `path` on it; empty, else why not.
    QString restart(int node, const std::string& path, int ms);

    // The node's Patroni log, for a failure's message.
    QString log(int node) const;

private:
    QString startEtcd();
    QString startNode(int node);
    QString startHaproxy();
    QString makeDatabase();
    bool waitFor(int node, const std::string& path, int ms) const;

    QString dir_;
    QString passFile_;
    QString superPassword_, replicationPassword_, restPassword_, ownerPassword_, appPassword_;
    int etcdPort_ = 0, etcdPeerPort_ = 0;
    int postgresPorts_[kNodes] = {}, restPorts_[kNodes] = {};
    int haproxyPort_ = 0;
    QProcess etcd_, haproxy_;
    std::unique_ptr<QProcess> nodes_[kNodes];
    QString error_;
};
