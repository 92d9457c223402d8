#pragma once
// Starts the real zelvan-server on a free loopback port with a fresh demo database in a
// temporary folder, and stops it (SIGTERM, then wait) when destroyed.

#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <memory>
#include <string>

class ServerFixture {
public:
    // Empty error() when the server answered its BaseHRef line.
    ServerFixture();
    ~ServerFixture();

    const QString& error() const { return error_; }
    int port() const { return port_; }
    QString dir() const { return dir_.path(); }
    std::unique_ptr<httplib::Client> client() const;
    // GET of a target written as the control writes it (no encoding added).
    std::string get(const std::string& target) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString error_;
};
