#include "formats/load_file_text.h"

#include "platform/io_error.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>

#include <cstdint>
#include <cstring>

namespace zelvan {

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
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *to++ = QChar(b >= 0x80 && b <= 0x9F ? high[b - 0x80] : char16_t(b));
    }
    return out;
}

// The first character at or after `from` that is a control character up to CR (tab, line
// ends...), or `end`. Four characters are tested at once: a lane below 14 shows as its top bit
// after the subtraction (a borrow only ever flags a lane above a true one, which is then found
// one at a time).
const char16_t* NextControlCharacter(const char16_t* from, const char16_t* end) {
    constexpr std::uint64_t kFourteens = 0x000E000E000E000EULL;
    constexpr std::uint64_t kTops = 0x8000800080008000ULL;
    while (end - from >= 4) {
        std::uint64_t four;
        std::memcpy(&four, from, sizeof four);
        if (((four - kFourteens) & ~four & kTops) != 0)
            break;
        from += 4;
    }
    while (from<end&& * from> u'\r')
        ++from;
    return from;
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
    // closes the last line rather than opening an empty one. Replies reach a megabyte: the
    // runs between line ends are found four characters at a time and copied whole.
    const qsizetype n = text.size();
    const char16_t* from = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = from + n;
    QString out(n + n / 8 + 4, Qt::Uninitialized);
    qsizetype written = 0;
    const auto put = [&](const char16_t* run, qsizetype length, bool lineEnd) {
        const qsizetype needed = written + length + (lineEnd ? 2 : 0);
        if (needed > out.size())
            out.resize(needed + needed / 4);
        char16_t* to = reinterpret_cast<char16_t*>(out.data()) + written;
        std::memcpy(to, run, static_cast<std::size_t>(length) * sizeof(char16_t));
        if (lineEnd) {
            to[length] = u'\r';
            to[length + 1] = u'\n';
        }
        written = needed;
    };
    const char16_t* run = from;
    while (from < end) {
        from = NextControlCharacter(from, end);
        if (from == end)
            break;
        const char16_t c = *from;
        if (c != u'\r' && c != u'\n') {
            ++from;
            continue;
        }
        put(run, from - run, true);
        from += (c == u'\r' && from + 1 < end && from[1] == u'\n') ? 2 : 1;
        run = from;
    }
    put(run, end - run, false);
    const char16_t* const done = reinterpret_cast<const char16_t*>(out.constData());
    if (n > 0 && (written < 2 || done[written - 2] != u'\r' || done[written - 1] != u'\n'))
        put(run, 0, true);
    out.truncate(written);
    return out;
}

} // namespace zelvan
