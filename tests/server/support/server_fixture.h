#pragma once
// Starts the real zelvan-server on a free loopback port with a fresh demo database in a
// temporary folder, the demo accounts given passwords and signed in, and stops it (SIGTERM,
// then wait) when destroyed.

#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <map>
#include <memory>
#include <string>

class ServerFixture {
public:
    // The demo's accounts: user 1 vendeur, 2 compta, 3 admin (ZELVAN), 4 autre (ALPES).
    static const char* login(int idUser);
    static std::string password(int idUser);

    // Empty error() when the server answered and every account signed in. With a CA file
    // the server is expected to speak HTTPS (--tls-cert among the arguments) and the
    // fixture's clients trust that authority only.
    explicit ServerFixture(const QStringList& extraArguments = {}, const QString& caFile = {});
    ~ServerFixture();

    const QString& error() const { return error_; }
    int port() const { return port_; }
    QString dir() const { return dir_.path(); }
    QString dbFile() const { return dir_.filePath("zelvan.db"); }
    QString photoDir() const { return dir_.filePath("photos"); }
    QString accessLog() const { return dir_.filePath("access.log"); }
    std::unique_ptr<httplib::Client> client() const;

    // "/s/TOKEN/" of the user's session.
    std::string session(int idUser = 1) const;
    // POST /signin; the page and its status.
    httplib::Result signIn(const std::string& login, const std::string& password) const;

    // GET of a target written as the control writes it ("/AxInfoVO?..."), blanks and "#"
    // escaped as the control does, through the user's session (0: without one).
    std::string get(const std::string& target, int idUser = 1) const;
    httplib::Result getRaw(const std::string& path) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString caFile_;
    QString error_;
    std::map<int, std::string> sessions_;
};

// The session path of a host page's BaseHRef ("/s/TOKEN/"), empty when the page has none.
std::string sessionOfPage(const std::string& page);
