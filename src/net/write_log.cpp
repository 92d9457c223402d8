#include "net/write_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvan {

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

// Written and read on the user-interface thread only, as the log itself.
struct LogFailureState {
    QString last; // of the latest write; empty when it worked
    bool told = false;
};

LogFailureState& failureState() {
    static LogFailureState state;
    return state;
}

void succeeded() {
    LogFailureState& state = failureState();
    state.last.clear();
    state.told = false;
}

void fail(const QString& path, int error) {
    LogFailureState& state = failureState();
    const QString text = QStringLiteral("Impossible d'écrire le journal %1 : %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    // Another failure is news again.
    if (text != state.last)
        state.told = false;
    state.last = text;
}

// Makes the folder the log goes into: the whole state folder, but under Windir only its TEMP
// folder (a Windir that does not exist is not ours to make). 0, or the system's error.
int makeFolder(const QString& path, bool ownFolder) {
    const QString folder = QFileInfo(path).absolutePath();
    if (ownFolder && QDir().mkpath(folder))
        return 0;
    // Also what tells why mkpath failed.
    if (::mkdir(QFile::encodeName(folder).constData(), 0755) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

// Plain system calls: the log takes a line for nearly every step of a load, and one open,
// write and close per line is what it must cost.
void truncateOrCreate(const QString& path, const QByteArray& name, bool ownFolder) {
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT) {
        if (const int error = makeFolder(path, ownFolder)) {
            fail(path, error);
            return;
        }
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        fail(path, errno);
        return;
    }
    ::close(fd);
    succeeded();
}

// "dd/mm/yyyy hh:nn:ss - " in local time. localtime_r reads the time zone once per process;
// QDateTime looks at /etc/localtime again on every call, which cost a system call per line.
QByteArray timeStamp() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d - ",
                                local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                                local.tm_hour, local.tm_min, local.tm_sec);
    return QByteArray(text, n > 0 ? n : 0);
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

} // namespace

QString WithoutSessionTokens(const QString& message) {
    constexpr qsizetype kTokenLength = 64;
    QString out;
    qsizetype from = 0;
    for (qsizetype at = message.indexOf(u"/s/"); at >= 0; at = message.indexOf(u"/s/", at + 3)) {
        const qsizetype start = at + 3;
        if (start + kTokenLength > message.size())
            break;
        bool token = true;
        for (qsizetype i = start; i < start + kTokenLength && token; ++i)
            token = isHexDigit(message[i]);
        if (!token ||
            (start + kTokenLength < message.size() && isHexDigit(message[start + kTokenLength])))
            continue;
        const QByteArray digest =
            QCryptographicHash::hash(message.mid(start, kTokenLength).toLatin1(),
                                     QCryptographicHash::Blake2b_256)
                .toHex();
        out += QStringView(message).mid(from, start - from);
        out += u'~' + QString::fromLatin1(digest.left(8));
        from = start + kTokenLength;
        at = from - 3;
    }
    if (from == 0)
        return message;
    out += QStringView(message).mid(from);
    return out;
}

QString TakeLogFailure() {
    LogFailureState& state = failureState();
    if (state.last.isEmpty() || state.told)
        return {};
    state.told = true;
    return state.last;
}

QString LastLogFailure() {
    return failureState().last;
}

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
        if (errno != ENOENT) {
            fail(path, errno);
            return;
        }
        truncateOrCreate(path, name, ownFolder);
        return;
    }
    const QByteArray bytes =
        timeStamp() + WithoutSessionTokens(message).toUtf8() + QByteArrayLiteral("\r\n");
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            fail(path, error);
            return;
        }
        written += n;
    }
    if (::close(fd) != 0) {
        fail(path, errno);
        return;
    }
    succeeded();
}

} // namespace zelvan
