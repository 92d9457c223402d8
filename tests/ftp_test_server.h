#pragma once
// A real FTP server for the tests: Debian's pyftpdlib on a free loopback port, one user with
// write rights, rooted in a folder of the test's that holds www/voimages. Stopped with the object.

#include "child_process_guard.h"
#include <QDir>

#include <QProcess>
#include <QRegularExpression>
#include <QString>

class FtpTestServer {
public:
    static constexpr const char* kUser = "zelvan";
    static constexpr const char* kPassword = "s3cret";

    explicit FtpTestServer(const QString& root) : root_(root) {
        QDir().mkpath(root + QStringLiteral("/www/voimages"));
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments(
            {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
             QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"),
             QStringLiteral("-u"), QString::fromLatin1(kUser), QStringLiteral("-P"),
             QString::fromLatin1(kPassword), QStringLiteral("-d"), root, QStringLiteral("-w")});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        EndWithThisProcess(process_);
        process_.start();
        if (!process_.waitForStarted())
            return;
        const QRegularExpression started(
            QStringLiteral("starting FTP server on (127\\.0\\.0\\.1:\\d+)"));
        while (host_.isEmpty() && process_.waitForReadyRead(10000)) {
            seen_ += QString::fromUtf8(process_.readAll());
            const QRegularExpressionMatch m = started.match(seen_);
            if (m.hasMatch())
                host_ = m.captured(1);
        }
    }
    ~FtpTestServer() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // "127.0.0.1:port"; empty when it did not start (why() says what it printed).
    const QString& host() const { return host_; }
    QString why() const {
        return QStringLiteral("the FTP server did not start (python3-pyftpdlib): ") + seen_;
    }
    QString remote(const QString& name) const {
        return root_ + QStringLiteral("/www/voimages/") + name;
    }

private:
    QString root_;
    QProcess process_;
    QString host_;
    QString seen_;
};
