#include "support/server_fixture.h"

#include "child_process_guard.h"

#include <QRegularExpression>

const char* ServerFixture::login(int idUser) {
    switch (idUser) {
    case 1: return "vendeur";
    case 2: return "compta";
    case 3: return "admin";
    case 4: return "autre";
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

ServerFixture::ServerFixture(const QStringList& extraArguments, const QString& caFile)
    : caFile_(caFile) {
    const QString server = QStringLiteral(ZELVAN_SERVER_BIN);
    for (int id = 1; id <= 4; ++id) {
        QProcess set;
        set.start(server, {"--db", dbFile(), "--demo", "--photos", photoDir(), "--set-password",
                           login(id)});
        set.write((password(id) + "\n").c_str());
        set.closeWriteChannel();
        if (!set.waitForFinished(120000) || set.exitCode() != 0) {
            error_ = "--set-password failed: " + QString::fromUtf8(set.readAllStandardError());
            return;
        }
    }
    process_.setProgram(server);
    process_.setArguments(QStringList{"--db", dbFile(), "--port", "0", "--photos", photoDir(),
                                      "--access-log", accessLog()} +
                          extraArguments);
    EndWithThisProcess(process_);
    process_.start();
    QByteArray out;
    const QRegularExpression re(caFile_.isEmpty() ? "BaseHRef\\s*: http://127\\.0\\.0\\.1:(\\d+)/"
                                                  : "BaseHRef\\s*: https://127\\.0\\.0\\.1:(\\d+)/");
    while (!port_ && process_.waitForReadyRead(60000)) {
        out += process_.readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch())
            port_ = m.captured(1).toInt();
    }
    if (!port_) {
        error_ = "server did not start: " + QString::fromUtf8(out + process_.readAllStandardError());
        return;
    }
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

ServerFixture::~ServerFixture() {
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

httplib::Result ServerFixture::getRaw(const std::string& path) const { return client()->Get(path); }

std::string ServerFixture::get(const std::string& target, int idUser) const {
    std::string t;
    for (char ch : target)
        t += ch == ' ' ? std::string("%20") : ch == '#' ? std::string("%23") : std::string(1, ch);
    if (idUser != 0)
        t = session(idUser) + t.substr(t.empty() || t[0] != '/' ? 0 : 1);
    auto res = client()->Get(t);
    return res ? res->body : std::string("<no reply>");
}
