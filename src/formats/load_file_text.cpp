#include "formats/load_file_text.h"

#include "platform/io_error.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>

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

bool IsWindows1252Name(QByteArrayView encoding) {
    static constexpr const char* names[] = {"windows-1252", "cp1252", "x-cp1252"};
    for (const char* name : names) {
        if (encoding.compare(QByteArrayView(name), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Written out rather than asked of QStringDecoder, which knows windows-1252 only when Qt is
// built with ICU. The five bytes the code page leaves unassigned keep their Latin-1 value.
QString FromWindows1252(QByteArrayView bytes) {
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *to++ = QChar(b >= 0x80 && b <= 0x9F ? high[b - 0x80] : char16_t(b));
    }
    return out;
}

} // namespace

QString DecodeReply(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    const bool byteOrderMark = view.startsWith("\xEF\xBB\xBF");
    if (byteOrderMark) {
        view = view.sliced(3);
    }
    const QByteArrayView declared = DeclaredEncoding(view);
    if (IsLatin1Name(declared)) {
        return QString::fromLatin1(view);
    }
    if (IsWindows1252Name(declared)) {
        return FromWindows1252(view);
    }
    if (!byteOrderMark && declared.isEmpty()) {
        // Stateless: a sequence cut at the end counts as invalid too.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(view);
        // Undeclared bytes that are not UTF-8 come from an 8-bit server, in practice
        // windows-1252 (of which Latin-1 text is a part).
        return utf8.hasError() ? FromWindows1252(view) : text;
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
