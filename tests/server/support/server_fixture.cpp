#include "support/server_fixture.h"

#include <QRegularExpression>

ServerFixture::ServerFixture() {
    process_.setProgram(QStringLiteral(ZELVAN_SERVER_BIN));
    process_.setArguments({"--db", dir_.filePath("zelvan.db"), "--demo", "--port", "0",
                           "--photos", dir_.filePath("photos")});
    process_.start();
    QByteArray out;
    const QRegularExpression re("BaseHRef\\s*: http://127\\.0\\.0\\.1:(\\d+)/");
    while (process_.waitForReadyRead(60000)) {
        out += process_.readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            port_ = m.captured(1).toInt();
            return;
        }
    }
    error_ = "server did not start: " + QString::fromUtf8(out + process_.readAllStandardError());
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
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_read_timeout(30, 0);
    return c;
}

std::string ServerFixture::get(const std::string& target) const {
    std::string t;
    for (char ch : target)
        t += ch == ' ' ? std::string("%20") : ch == '#' ? std::string("%23") : std::string(1, ch);
    auto res = client()->Get(t);
    return res ? res->body : std::string("<no reply>");
}
