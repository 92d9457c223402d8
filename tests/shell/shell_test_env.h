#pragma once
// Every control test runs in its own folders: reply files ($TEMP), the log ($XDG_STATE_HOME)
// and the registry file, with no Windir and no proxy from the machine.

#include "net/write_log.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class ShellTestEnv {
public:
    ShellTestEnv() {
        qputenv("TEMP", dir_.filePath(QStringLiteral("temp")).toUtf8());
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
        qputenv("ZELVAN_REGISTRY", dir_.filePath(QStringLiteral("registry.ini")).toUtf8());
        for (const char* name : {"Windir", "WINDIR", "http_proxy", "HTTP_PROXY"})
            qunsetenv(name);
        QDir(dir_.path()).mkpath(QStringLiteral("temp"));
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // The log's messages, time stamps cut off.
    static QStringList logMessages() {
        QFile file(LogFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
            const qsizetype dash = line.indexOf(QStringLiteral(" - "));
            if (dash >= 0)
                messages << line.mid(dash + 3);
        }
        return messages;
    }

private:
    QTemporaryDir dir_;
};
