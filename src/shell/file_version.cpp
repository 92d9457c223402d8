#include "shell/file_version.h"

#include "shell/library_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zelvan {

#ifndef ZELVAN_FILE_VERSION
#error "ZELVAN_FILE_VERSION must name the library's version"
#endif

// The marker is framed by DEL bytes; the reader builds its needle at run time, so the only
// copy of the framed text in the file is this one.
extern "C" __attribute__((used, visibility("default"))) const char zelvan_file_version_marker[] =
    "\x7f"
    "ZelvanFileVersion"
    "\x7f"
    "=" ZELVAN_FILE_VERSION;

static QByteArray needle() {
    const char del = '\x7f';
    return QByteArray(1, del) + QByteArray("ZelvanFileVersion") + QByteArray(1, del) + '=';
}

QString OwnFileVersion() {
    return QStringLiteral(ZELVAN_FILE_VERSION);
}

QString GetFileVersionText(const QString& path) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The marker lies in the read-only data, well before the debug information that makes up
    // most of the file: read a chunk at a time and stop at the marker.
    constexpr qsizetype kChunk = 1 << 20;
    constexpr qsizetype kMaxVersionLength = 64;
    const QByteArray n = needle();
    QByteArray bytes;
    qsizetype at = -1;
    while (at < 0 && !file.atEnd()) {
        // Keep the tail of the previous chunk: the marker may straddle two chunks.
        const qsizetype keep = std::min<qsizetype>(bytes.size(), n.size() + kMaxVersionLength);
        bytes = bytes.right(keep) + file.read(kChunk);
        at = bytes.indexOf(n);
    }
    if (at < 0)
        return {};
    if (bytes.size() - at < n.size() + kMaxVersionLength)
        bytes += file.read(n.size() + kMaxVersionLength);
    QByteArray version;
    for (qsizetype i = at + n.size(); i < bytes.size() && version.size() < kMaxVersionLength; ++i) {
        const char c = bytes.at(i);
        if (c == '\0')
            break;
        if (c < 0x20 || c > 0x7e)
            return {};
        version.append(c);
    }
    return QString::fromLatin1(version);
}

QString InstalledControlPath(const QString& ocxName) {
    if (ocxName.isEmpty())
        return {};
    if (QFileInfo(ocxName).isAbsolute())
        return ocxName;
    const QString library = OwnLibraryPath();
    if (library.isEmpty())
        return {};
    return QFileInfo(library).absoluteDir().filePath(ocxName);
}

} // namespace zelvan
