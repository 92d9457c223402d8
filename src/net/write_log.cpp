#include "net/write_log.h"

#include "platform/io_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The log's path, and whether its folder is ours to create (the state folder, not Windir's).
QString logPath(bool* ownFolder) {
    QString windir = qEnvironmentVariable("Windir");
    if (windir.isEmpty())
        windir = qEnvironmentVariable("WINDIR");
    *ownFolder = windir.isEmpty();
    if (!windir.isEmpty())
        return windir + QStringLiteral("/TEMP/TAXZelvan.log");

    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/zelvan/TAXZelvan.log");
}
} // namespace

QString LogFilePath() {
    bool ownFolder = false;
    return logPath(&ownFolder);
}

namespace {

[[noreturn]] void fail(const QString& path, int error) {
    throw IoError(QStringLiteral("Impossible d'écrire le journal %1 : %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// Plain system calls: the log takes a line for nearly every step of a load, and one open,
// write and close per line is what it must cost.
void truncateOrCreate(const QString& path, const QByteArray& name, bool ownFolder) {
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The state folder is made when the log first needs it.
    if (fd < 0 && errno == ENOENT && ownFolder && QDir().mkpath(QFileInfo(path).absolutePath()))
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(path, errno);
    ::close(fd);
}

} // namespace

void WriteLog(const QString& message) {
    bool ownFolder = false;
    const QString path = logPath(&ownFolder);
    const QByteArray name = QFile::encodeName(path);
    if (message.isEmpty()) {
        truncateOrCreate(path, name, ownFolder);
        return;
    }
    // Opened without O_CREAT: a log that vanished drops this message and comes back empty.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            fail(path, errno);
        truncateOrCreate(path, name, ownFolder);
        return;
    }
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
                         QStringLiteral(" - ") + message + QStringLiteral("\r\n");
    const QByteArray bytes = line.toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written,
                                  static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            fail(path, error);
        }
        written += n;
    }
    if (::close(fd) != 0)
        fail(path, errno);
}
