#include "support/server_fixture.h"

#include "child_process_guard.h"
#include "pg_cluster.h"
#include "statement_rows.h"

#include "db/database.h"

#include <QRegularExpression>

const char* ServerFixture::login(int idUser) {
    switch (idUser) {
    case 1:
        return "vendeur";
    case 2:
        return "compta";
    case 3:
        return "admin";
    case 4:
        return "autre";
    }
    return "";
}

std::string ServerFixture::password(int idUser) {
    return std::string("mot de passe n°") + std::to_string(idUser) + " & +";
}

std::string sessionOfPage(const std::string& page) {
    const QRegularExpression re("name=\"BaseHRef\" value=\"https?://[^/\"]+(/s/[0-9a-f]+/)\"");
    const auto m = re.match(QString::fromStdString(page));
    return m.hasMatch() ? m.captured(1).toStdString() : std::string();
}

const char* backendName(Backend backend) {
    return backend == Backend::Postgres ? "postgresql" : "sqlite";
}

QString ServerFixture::serverTarget() const {
    return backend_ == Backend::Postgres ? PgCluster::shared()->appTarget(database_) : dbFile();
}

QString ServerFixture::adminTarget() const {
    return backend_ == Backend::Postgres ? PgCluster::shared()->ownerTarget(database_) : dbFile();
}

QString ServerFixture::inspectTarget() const {
    return backend_ == Backend::Postgres ? PgCluster::shared()->superTarget(database_) : dbFile();
}

ServerFixture::ServerFixture(const QStringList& extraArguments, const QString& caFile,
                             Backend backend)
    : caFile_(caFile), backend_(backend) {
    const QString server = QStringLiteral(ZELVAN_SERVER_BIN);
    QStringList demo{"--demo", "--photos", photoDir()};
    if (backend_ == Backend::Postgres) {
        PgCluster* cluster = PgCluster::shared();
        database_ = cluster ? cluster->createDatabase() : QString();
        if (database_.isEmpty()) {
            error_ = "no PostgreSQL database: " + PgCluster::why();
            return;
        }
        QProcess init;
        init.start(server,
                   QStringList{"init-db", "--db", adminTarget(), "--app-role", "zelvan_app"} +
                       demo);
        if (!init.waitForFinished(120000) || init.exitCode() != 0) {
            error_ = "init-db failed: " + QString::fromUtf8(init.readAllStandardError());
            return;
        }
        demo.clear();
    }
    for (int id = 1; id <= 4; ++id) {
        QProcess set;
        set.start(server, QStringList{"--db", adminTarget()} + demo +
                              QStringList{"--set-password", login(id)});
        set.write((password(id) + "\n").c_str());
        set.closeWriteChannel();
        if (!set.waitForFinished(120000) || set.exitCode() != 0) {
            error_ = "--set-password failed: " + QString::fromUtf8(set.readAllStandardError());
            return;
        }
    }
    if (!startServer(extraArguments))
        return;
    for (int id = 1; id <= 4; ++id) {
        auto res = signIn(login(id), password(id));
        const std::string s = res ? sessionOfPage(res->body) : std::string();
        if (s.empty()) {
            error_ = QString("sign-in of %1 failed").arg(login(id));
            return;
        }
        sessions_[id] = s;
    }
}

ServerFixture::ServerFixture(const ServerFixture& first, SameDatabase,
                             const QStringList& extraArguments)
    : caFile_(first.caFile_), backend_(first.backend_), database_(first.database_),
      sessions_(first.sessions_) {
    dataDir_ = first.dataDir_;
    startServer(extraArguments);
}

bool ServerFixture::startServer(const QStringList& extraArguments) {
    process_.setProgram(QStringLiteral(ZELVAN_SERVER_BIN));
    process_.setArguments(QStringList{"--db", serverTarget(), "--port", "0", "--photos", photoDir(),
                                      "--access-log", accessLog()} +
                          extraArguments);
    EndWithThisProcess(process_);
    process_.start();
    QByteArray out;
    const QRegularExpression re(caFile_.isEmpty()
                                    ? "BaseHRef\\s*: http://127\\.0\\.0\\.1:(\\d+)/"
                                    : "BaseHRef\\s*: https://127\\.0\\.0\\.1:(\\d+)/");
    while (!port_ && process_.waitForReadyRead(60000)) {
        out += process_.readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch())
            port_ = m.captured(1).toInt();
    }
    if (!port_) {
        error_ =
            "server did not start: " + QString::fromUtf8(out + process_.readAllStandardError());
        return false;
    }
    return true;
}

ServerFixture::~ServerFixture() {
    inspector_.reset();
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(30000))
            process_.kill();
        process_.waitForFinished();
    }
}

std::unique_ptr<httplib::Client> ServerFixture::client() const {
    auto c = caFile_.isEmpty()
                 ? std::make_unique<httplib::Client>("127.0.0.1", port_)
                 : std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(port_));
    if (!caFile_.isEmpty()) {
        c->set_ca_cert_path(caFile_.toStdString().c_str());
        c->enable_server_certificate_verification(true);
    }
    c->set_read_timeout(30, 0);
    return c;
}

std::string ServerFixture::session(int idUser) const {
    auto it = sessions_.find(idUser);
    return it == sessions_.end() ? std::string("/s/none/") : it->second;
}

httplib::Result ServerFixture::signIn(const std::string& login, const std::string& password) const {
    const httplib::Params form{{"login", login}, {"password", password}};
    return client()->Post("/signin", form);
}

httplib::Result ServerFixture::getRaw(const std::string& path) const {
    return client()->Get(path);
}

std::string ServerFixture::get(const std::string& target, int idUser) const {
    std::string t;
    for (char ch : target)
        t += ch == ' ' ? std::string("%20") : ch == '#' ? std::string("%23") : std::string(1, ch);
    if (idUser != 0)
        t = session(idUser) + t.substr(t.empty() || t[0] != '/' ? 0 : 1);
    auto res = client()->Get(t);
    return res ? res->body : std::string("<no reply>");
}

QString ServerFixture::sql(const QString& statement) const {
    std::string error;
    if (!inspector_)
        inspector_ = zelvan::openConnection(inspectTarget().toStdString(), false, error);
    if (!inspector_)
        return QString("error: ") + QString::fromStdString(error);
    zelvan::DbConnection* db = inspector_.get();
    zelvan::Statement st(*db, statement.toStdString());
    if (!st) {
        // Several statements: a script without rows.
        return db->exec(statement.toStdString(), error) ? QString()
                                                        : "error: " + QString::fromStdString(error);
    }
    const QString rows = rowsOf(st);
    if (!st.failed())
        return rows;
    const QString failure = "error: " + QString::fromStdString(db->errorMessage());
    return rows.isEmpty() ? failure : rows + '\n' + failure;
}

QStringList ServerFixture::tables() const {
    return sql(backend_ == Backend::Postgres
                   ? "select table_name from information_schema.tables where table_schema = "
                     "'public'"
                     " and table_type = 'BASE TABLE' order by 1"
                   : "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")
        .split('\n');
}

QString ServerFixture::rowsDump(bool withAudit) const {
    QString out;
    for (const QString& t : tables())
        if (t != "tSessions" && (withAudit || t != "tAudit"))
            out += t + "\n" + sql("SELECT * FROM \"" + t + "\" ORDER BY " + rowOrder(t)) + "\n";
    return out;
}

QString ServerFixture::rowOrder(const QString& table) const {
    return backend_ == Backend::Postgres ? "(\"" + table + "\".*)::text" : QStringLiteral("rowid");
}
