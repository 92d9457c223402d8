#include "net/write_log.h"

#include "platform/io_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString LogFilePath() {
    QString windir = qEnvironmentVariable("Windir");
    if (windir.isEmpty())
        windir = qEnvironmentVariable("WINDIR");
    if (!windir.isEmpty())
        return windir + QStringLiteral("/TEMP/TAXZelvan.log");

    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = state + QStringLiteral("/zelvan");
    // Looked at on every line: create the folder only when it is not there.
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    return folder + QStringLiteral("/TAXZelvan.log");
}

static void fail(const QFile& file) {
    throw IoError(QStringLiteral("Impossible d'écrire le journal %1 : %2")
                      .arg(file.fileName(), file.errorString()));
}

void WriteLog(const QString& message) {
    QFile file(LogFilePath());
    if (message.isEmpty() || !file.exists()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(file);
        file.close();
        return;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(file);
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
                         QStringLiteral(" - ") + message + QStringLiteral("\r\n");
    const QByteArray bytes = line.toUtf8();
    if (file.write(bytes) != bytes.size())
        fail(file);
    if (!file.flush())
        fail(file);
    file.close();
}
