#pragma once
// Several zelvan-server processes on one database behind nginx (round robin), all in a
// temporary folder of the test's: the servers on free loopback ports, each with its own access
// log, nginx with its own configuration, logs and pid file (no root, no system file). nginx
// listens in HTTP and, with a test authority's certificate, in HTTPS; it forwards the client's
// address, scheme and host (X-Forwarded-*), which the servers believe from 127.0.0.1 only. The
// database is ZELVAN_GROUP_DB when set (a new file or an empty postgresql:// database: the
// tests count its rows), else a fresh SQLite file; the demo is created in it and the demo
// accounts get passwords. Every child ends with the test, on every exit path.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

// A PostgreSQL database for the group, as production has it: made by the schema's owner
// (init-db --demo, the passwords), the servers connected as the role that owns nothing, the
// tests' counts read by a role that sees every dealership. libpq conninfo or URLs.
struct GroupPostgres {
    QString owner, servers, reader;
};

class GroupFixture {
public:
    // Empty error() when the database, the servers and nginx are up.
    explicit GroupFixture(int servers, const GroupPostgres* postgres = nullptr);
    ~GroupFixture();
    GroupFixture(const GroupFixture&) = delete;
    GroupFixture& operator=(const GroupFixture&) = delete;

    const QString& error() const { return error_; }
    static std::string password(const std::string& login);

    // A client of nginx, the address the tests use, connecting from `source` (a loopback
    // address: a workstation of its own) when given; and of one server, past nginx.
    std::unique_ptr<httplib::Client> client(const std::string& source = {}) const;
    // A client of nginx's HTTPS side, trusting the test authority only.
    std::unique_ptr<httplib::Client> tlsClient() const;
    int balancerTlsPort() const { return balancerTlsPort_; }
    std::unique_ptr<httplib::Client> serverClient(int server) const;
    int balancerPort() const { return balancerPort_; }
    int serverCount() const { return static_cast<int>(servers_.size()); }

    // The index of the server whose access log holds `marker` (waits for its line), or -1.
    int answeredBy(const std::string& marker) const;
    // How many lines of server i's access log contain `text`.
    int logLines(int server, const std::string& text) const;

    // The SQLite file of the database; empty on PostgreSQL.
    QString sqliteFile() const;

    // The first column of the first row of a query on the database, as text; empty when the
    // query fails (and the reason in `failure`).
    std::string scalar(const std::string& sql, std::string* failure = nullptr) const;

private:
    QString startServer(int index);
    QString startBalancer();

    QTemporaryDir dir_;
    QString database_;
    QString reader_; // PostgreSQL: the target scalar() reads through
    std::vector<std::unique_ptr<QProcess>> servers_;
    std::vector<int> ports_;
    QProcess nginx_;
    int balancerPort_ = 0, balancerTlsPort_ = 0;
    QString caFile_;
    QString error_;
};

// The session path of a host page's BaseHRef ("/s/TOKEN/"), its scheme and host:port.
struct PageSession {
    std::string hostPort, path, scheme;
};
PageSession sessionOfPage(const std::string& page);

// The text of the first <tag> element of a reply, "<none>" when it has none.
std::string childText(const std::string& reply, const std::string& tag);
