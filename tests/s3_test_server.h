#pragma once
// A real S3 server for the tests: npm's @20minutes/s3rver (it checks Signature Version 4), run
// by Node on a free loopback port with one bucket, its objects in a folder of the test's.
// The first test that needs it installs the npm package into the build tree (ZELVAN_S3_SERVER_DIR),
// one test at a time. Stopped with the object.

#include "child_process_guard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

class S3TestServer {
public:
    static constexpr const char* kBucket = "photos";
    static constexpr const char* kAccessKey = "ZELVANTESTKEY";
    static constexpr const char* kSecret = "secret-of-the-tests";

    explicit S3TestServer(const QString& dataDir) : dataDir_(dataDir) {
        const QString module = installedModule();
        if (module.isEmpty())
            return;
        QDir().mkpath(dataDir);
        process_.setProgram(QStandardPaths::findExecutable(QStringLiteral("node")));
        // Its continuation tokens (a listing of more than a page) are DES, which OpenSSL 3 keeps
        // in its legacy provider.
        process_.setArguments({QStringLiteral("--openssl-legacy-provider"),
                               QStringLiteral(ZELVAN_TEST_SOURCE "/s3_test_server.js"), module,
                               dataDir, QString::fromLatin1(kBucket),
                               QString::fromLatin1(kAccessKey), QString::fromLatin1(kSecret)});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        EndWithThisProcess(process_);
        process_.start();
        if (!process_.waitForStarted()) {
            seen_ = QStringLiteral("node did not start");
            return;
        }
        const QRegularExpression listening(QStringLiteral("listening (\\d+)"));
        while (port_ == 0 && process_.waitForReadyRead(30000)) {
            seen_ += QString::fromUtf8(process_.readAll());
            const QRegularExpressionMatch m = listening.match(seen_);
            if (m.hasMatch())
                port_ = m.captured(1).toInt();
        }
    }
    ~S3TestServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    S3TestServer(const S3TestServer&) = delete;
    S3TestServer& operator=(const S3TestServer&) = delete;

    // Whether Node and npm are on this machine (./zelvan installs them).
    static bool available() {
        return !QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("npm")).isEmpty();
    }

    bool started() const { return port_ != 0; }
    QString why() const { return QStringLiteral("the S3 server did not start: ") + seen_; }
    // What the server printed so far.
    QString log() { return seen_ += QString::fromUtf8(process_.readAll()); }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // Gives the test's key another secret at the store; true once the server says so.
    bool changeSecret(const QString& secret) {
        const QString answer = QStringLiteral("secret changed");
        const qsizetype before = seen_.count(answer);
        process_.write(("secret " + secret + "\n").toUtf8());
        while (seen_.count(answer) == before && process_.waitForReadyRead(10000))
            seen_ += QString::fromUtf8(process_.readAll());
        return seen_.count(answer) > before;
    }

    // The keys of the bucket's objects, read from the server's own folder (not through the
    // client under test), in order.
    QStringList keys() const {
        const QString root = dataDir_ + "/" + QString::fromLatin1(kBucket) + "/";
        const QString suffix = QStringLiteral("._S3rver_object");
        QStringList out;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(suffix))
                out << path.mid(root.size(), path.size() - root.size() - suffix.size());
        }
        out.sort();
        return out;
    }
    QByteArray object(const QString& key) const {
        QFile f(dataDir_ + "/" + QString::fromLatin1(kBucket) + "/" + key + "._S3rver_object");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // The package's folder, installed when missing; empty (seen_ says why) when it cannot be.
    QString installedModule() {
        const QString prefix = QStringLiteral(ZELVAN_S3_SERVER_DIR);
        const QString module = prefix + QStringLiteral("/node_modules/@20minutes/s3rver");
        QDir().mkpath(prefix);
        QLockFile lock(prefix + QStringLiteral("/install.lock"));
        lock.setStaleLockTime(0);
        if (!lock.lock()) {
            seen_ = QStringLiteral("cannot lock ") + prefix;
            return {};
        }
        if (QFile::exists(module + QStringLiteral("/package.json")))
            return module;
        QProcess npm;
        npm.setProcessChannelMode(QProcess::MergedChannels);
        npm.start(QStandardPaths::findExecutable(QStringLiteral("npm")),
                  {QStringLiteral("install"), QStringLiteral("--prefix"), prefix,
                   QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                   QStringLiteral("--no-save"), QStringLiteral("@20minutes/s3rver@4.0.4")});
        npm.waitForFinished(300000);
        if (npm.exitCode() != 0 || !QFile::exists(module + QStringLiteral("/package.json"))) {
            seen_ = QStringLiteral("npm install failed: ") + QString::fromUtf8(npm.readAll());
            return {};
        }
        return module;
    }

    QString dataDir_;
    QProcess process_;
    int port_ = 0;
    QString seen_;
};
