#pragma once
// One of the server's own commands (create-admin, upgrade-db, import-structure ...) run to its
// end, with what it printed and its exit status (-1 when it did not start, end or exit).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct Run {
    int code = -1;
    QString out, err;
};

inline QString describe(const Run& r) {
    return QStringLiteral("exit %1\n--- stdout\n%2\n--- stderr\n%3").arg(r.code).arg(r.out, r.err);
}

// `input` goes to its standard input (a password), which is then closed.
inline Run runServer(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(ZELVAN_SERVER_BIN), args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
