#include "group/group_fixture.h"

#include "child_process_guard.h"
#include "free_port.h"
#include "server/support/test_certificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const kNginx = "/usr/sbin/nginx";

bool isPostgres(const QString& database) {
    return database.startsWith("postgresql://") || database.startsWith("postgres://");
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(20000))
        p.kill();
    p.waitForFinished();
}

} // namespace

std::string GroupFixture::password(const std::string& login) {
    return "groupe " + login + " n°7 & +";
}

PageSession sessionOfPage(const std::string& page) {
    static const QRegularExpression re(
        "name=\"BaseHRef\" value=\"(https?)://([^/\"]+)(/s/[0-9a-f]+/)\"");
    const auto m = re.match(QString::fromStdString(page));
    if (!m.hasMatch())
        return {};
    return {m.captured(2).toStdString(), m.captured(3).toStdString(), m.captured(1).toStdString()};
}

std::string childText(const std::string& reply, const std::string& tag) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const auto at = reply.find(open);
    if (at == std::string::npos)
        return "<none>";
    const auto from = at + open.size();
    const auto end = reply.find(close, from);
    return end == std::string::npos ? "<none>" : reply.substr(from, end - from);
}

GroupFixture::GroupFixture(int servers, const GroupPostgres* postgres) {
    database_ = qEnvironmentVariable("ZELVAN_GROUP_DB", dir_.filePath("zelvan.db"));
    const QString server = QStringLiteral(ZELVAN_SERVER_BIN);
    QStringList admin = {"--db", database_, "--demo", "--photos", dir_.filePath("photos")};
    if (postgres) {
        database_ = postgres->servers;
        reader_ = postgres->reader;
        admin = {"--db", postgres->owner};
        QProcess init;
        init.start(server, QStringList{"init-db"} + admin +
                               QStringList{"--app-role", "zelvan_app", "--demo", "--photos",
                                           dir_.filePath("photos")});
        if (!init.waitForFinished(60000) || init.exitCode() != 0) {
            error_ = "init-db: " + QString::fromUtf8(init.readAllStandardError());
            return;
        }
    }
    for (const char* login : {"vendeur", "compta", "admin"}) {
        QProcess set;
        set.start(server, admin + QStringList{"--set-password", login});
        set.write((password(login) + "\n").c_str());
        set.closeWriteChannel();
        if (!set.waitForFinished(60000) || set.exitCode() != 0) {
            error_ = "--set-password " + QString(login) + ": " +
                     QString::fromUtf8(set.readAllStandardError());
            return;
        }
    }
    const TestCertificates certificates = makeTestCertificates(dir_.path(), "nginx");
    error_ = certificates.error;
    caFile_ = certificates.caFile;
    for (int i = 0; i < servers && error_.isEmpty(); ++i)
        error_ = startServer(i);
    // The port nginx is given may be taken meanwhile by someone else: then another.
    for (int attempt = 0; attempt < 3 && error_.isEmpty(); ++attempt) {
        error_ = startBalancer();
        if (error_.isEmpty())
            break;
        if (attempt < 2)
            error_.clear();
    }
}

GroupFixture::~GroupFixture() {
    stop(nginx_);
    for (auto& s : servers_)
        stop(*s);
}

QString GroupFixture::startServer(int index) {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(ZELVAN_SERVER_BIN));
    // Every request reaches a server from nginx's address: the server counts the workstation
    // nginx names instead, as it is the trusted proxy.
    p->setArguments({"--db", database_, "--port", "0", "--photos", dir_.filePath("photos"),
                     "--access-log", dir_.filePath(QString("access-%1.log").arg(index)),
                     "--trusted-proxy", "127.0.0.1"});
    p->setProcessChannelMode(QProcess::SeparateChannels);
    EndWithThisProcess(*p);
    p->start();
    QByteArray out;
    static const QRegularExpression re("BaseHRef\\s*: http://127\\.0\\.0\\.1:(\\d+)/");
    int port = 0;
    while (!port && p->waitForReadyRead(30000)) {
        out += p->readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch())
            port = m.captured(1).toInt();
    }
    if (!port)
        return "server " + QString::number(index) +
               " did not start: " + QString::fromUtf8(out + p->readAllStandardError());
    ports_.push_back(port);
    servers_.push_back(std::move(p));
    return {};
}

QString GroupFixture::startBalancer() {
    stop(nginx_);
    balancerPort_ = freePort();
    balancerTlsPort_ = freePort();
    const QDir dir(dir_.path());
    dir.mkpath("nginx-tmp");
    QString upstream;
    for (int port : ports_)
        upstream += QString("    server 127.0.0.1:%1;\n").arg(port);
    const QString d = dir_.path();
    // One process: round robin then alternates strictly, and no worker outlives the test.
    // A write is never resent to the other server (proxy_next_upstream off): GET carries
    // writes here, and nginx would otherwise retry one that may have run. X-Forwarded-For
    // gets the client's address appended to whatever the client sent; the scheme and host
    // replace the client's own. nginx lets its idle connections go before the servers do (2 s):
    // a request sent on one a server is closing would fail, and is not resent.
    const QString conf =
        QString(R"(daemon off;
master_process off;
pid %1/nginx.pid;
error_log %1/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log %1/nginx-access.log;
  client_body_temp_path %1/nginx-tmp/body;
  proxy_temp_path %1/nginx-tmp/proxy;
  fastcgi_temp_path %1/nginx-tmp/fastcgi;
  uwsgi_temp_path %1/nginx-tmp/uwsgi;
  scgi_temp_path %1/nginx-tmp/scgi;
  upstream zelvan {
%2    keepalive 32;
    keepalive_timeout 1s;
  }
  server {
    listen 127.0.0.1:%3;
    listen 127.0.0.1:%4 ssl;
    ssl_certificate %5;
    ssl_certificate_key %6;
    location / {
      proxy_pass http://zelvan;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $http_host;
      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
      proxy_set_header X-Forwarded-Proto $scheme;
      proxy_set_header X-Forwarded-Host $http_host;
      proxy_next_upstream off;
      proxy_read_timeout 60s;
    }
  }
}
)")
            .arg(d, upstream)
            .arg(balancerPort_)
            .arg(balancerTlsPort_)
            .arg(dir.filePath("nginx-server.pem"), dir.filePath("nginx-server.key"));
    QFile f(dir.filePath("nginx.conf"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return "cannot write " + f.fileName();
    f.write(conf.toUtf8());
    f.close();
    nginx_.setProgram(kNginx);
    nginx_.setArguments({"-p", d + "/", "-c", f.fileName(), "-e", d + "/nginx-error.log"});
    EndWithThisProcess(nginx_);
    nginx_.start();
    if (!nginx_.waitForStarted(10000))
        return QString("nginx did not start (") + kNginx + "): " + nginx_.errorString();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        if (nginx_.state() == QProcess::NotRunning)
            break;
        auto res = client()->Get("/");
        if (res && res->status == 200)
            return {};
        QThread::msleep(50);
    }
    QFile log(dir.filePath("nginx-error.log"));
    log.open(QIODevice::ReadOnly);
    return "nginx did not answer: " + QString::fromUtf8(log.readAll());
}

std::unique_ptr<httplib::Client> GroupFixture::client(const std::string& source) const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", balancerPort_);
    c->set_read_timeout(60, 0);
    c->set_connection_timeout(5, 0);
    if (!source.empty())
        c->set_socket_options([source](int fd) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
            // A failed bind leaves the client's connect on its own address: the tests that
            // count workstations then see one, and fail.
            (void)::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        });
    return c;
}

std::unique_ptr<httplib::Client> GroupFixture::tlsClient() const {
    auto c =
        std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(balancerTlsPort_));
    c->set_ca_cert_path(caFile_.toStdString().c_str());
    c->enable_server_certificate_verification(true);
    c->set_read_timeout(60, 0);
    return c;
}

std::unique_ptr<httplib::Client> GroupFixture::serverClient(int server) const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", ports_.at(static_cast<size_t>(server)));
    c->set_read_timeout(60, 0);
    return c;
}

QString GroupFixture::sqliteFile() const {
    return isPostgres(database_) || !reader_.isEmpty() ? QString() : database_;
}

int GroupFixture::logLines(int server, const std::string& text) const {
    QFile f(dir_.filePath(QString("access-%1.log").arg(server)));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        n += line.contains(text.c_str()) ? 1 : 0;
    return n;
}

int GroupFixture::answeredBy(const std::string& marker) const {
    // A server logs a request after answering it: its line may come a little later.
    QElapsedTimer t;
    t.start();
    do {
        for (int i = 0; i < serverCount(); ++i)
            if (logLines(i, marker) > 0)
                return i;
        QThread::msleep(10);
    } while (t.elapsed() < 5000);
    return -1;
}

std::string GroupFixture::scalar(const std::string& sql, std::string* failure) const {
    std::string out, why;
    if (isPostgres(database_) || !reader_.isEmpty()) {
        QProcess psql;
        psql.start("psql", {reader_.isEmpty() ? database_ : reader_, "-XAtq", "-v",
                            "ON_ERROR_STOP=1", "-c", QString::fromStdString(sql)});
        if (psql.waitForFinished(30000) && psql.exitCode() == 0)
            out = psql.readAllStandardOutput().trimmed().split('\n').value(0).toStdString();
        else
            why = "psql: " + psql.readAllStandardError().toStdString();
    } else {
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_open_v2(database_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
                SQLITE_OK &&
            sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW && sqlite3_column_text(st, 0))
                out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                why = sqlite3_errmsg(db);
        } else {
            why = db ? sqlite3_errmsg(db) : "sqlite3_open_v2";
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    if (failure)
        *failure = why;
    return out;
}
