#include "formats/load_file_text.h"

#include "platform/io_error.h"

#include <QByteArrayView>
#include <QFile>

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// The value of encoding="..." (or '...') inside a leading <?xml ... ?> declaration, or empty.
QByteArrayView DeclaredEncoding(QByteArrayView bytes) {
    qsizetype i = 0;
    while (i < bytes.size() && IsBlank(bytes[i])) {
        ++i;
    }
    if (!bytes.sliced(i).startsWith("<?xml")) {
        return {};
    }
    const qsizetype end = bytes.indexOf(QByteArrayView("?>"), i);
    if (end < 0) {
        return {};
    }
    const QByteArrayView decl = bytes.sliced(i, end - i);
    const qsizetype key = decl.indexOf(QByteArrayView("encoding"));
    if (key < 0) {
        return {};
    }
    qsizetype pos = key + 8;
    while (pos < decl.size() && IsBlank(decl[pos])) {
        ++pos;
    }
    if (pos >= decl.size() || decl[pos] != '=') {
        return {};
    }
    ++pos;
    while (pos < decl.size() && IsBlank(decl[pos])) {
        ++pos;
    }
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) {
        return {};
    }
    const char quote = decl[pos];
    const qsizetype valueEnd = decl.indexOf(quote, pos + 1);
    if (valueEnd < 0) {
        return {};
    }
    return decl.sliced(pos + 1, valueEnd - pos - 1);
}

bool IsLatin1Name(QByteArrayView encoding) {
    static constexpr const char* names[] = {"iso-8859-1", "iso8859-1", "iso_8859-1",
                                            "8859-1",     "latin1",    "latin-1"};
    for (const char* name : names) {
        if (encoding.compare(QByteArrayView(name), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

QString DecodeReply(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        view = view.sliced(3);
    }
    if (IsLatin1Name(DeclaredEncoding(view))) {
        return QString::fromLatin1(view);
    }
    return QString::fromUtf8(view);
}

QString LoadFileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw IoError(QStringLiteral("Impossible d'ouvrir le fichier « %1 » : %2")
                          .arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw IoError(QStringLiteral("Impossible de lire le fichier « %1 » : %2")
                          .arg(path, file.errorString()));
    }
    const QString text = DecodeReply(bytes);

    // Every line, the last one too, ends with CR LF; a line end at the very end of the file
    // closes the last line rather than opening an empty one.
    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    // Whole runs between line ends are copied at once: replies reach a megabyte.
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = data[i].unicode();
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        out.append(data + start, i - start);
        out += QLatin1String("\r\n");
        i += (c == u'\r' && i + 1 < n && data[i + 1] == u'\n') ? 2 : 1;
        start = i;
    }
    out.append(data + start, n - start);
    if (n > 0 && !out.endsWith(QLatin1String("\r\n"))) {
        out += QLatin1String("\r\n");
    }
    return out;
}
