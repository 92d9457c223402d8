#include "photos/list_order.h"

#include <QDateTime>
#include <optional>

namespace zelvan {

namespace {
// Dates as the lists show them: dd/mm/yy or dd/mm/yyyy, times h:mm or h:mm:ss.
std::optional<QDate> readDate(const QString& text) {
    for (const char* format : {"dd/MM/yyyy", "dd/MM/yy", "d/M/yyyy", "d/M/yy"}) {
        QDate d = QDate::fromString(text.trimmed(), QString::fromLatin1(format));
        if (d.isValid()) {
            if (QString::fromLatin1(format).endsWith(u"/yy") && d.year() < 1950)
                d = d.addYears(100); // two-digit years are of this century
            return d;
        }
    }
    return std::nullopt;
}

std::optional<QTime> readTime(const QString& text) {
    for (const char* format : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
        const QTime t = QTime::fromString(text.trimmed(), QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

std::optional<QDateTime> readDateTime(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    const auto date = readDate(blank < 0 ? t : t.left(blank));
    if (!date)
        return std::nullopt;
    if (blank < 0)
        return QDateTime(*date, QTime(0, 0));
    const auto time = readTime(t.mid(blank + 1));
    return time ? std::optional<QDateTime>(QDateTime(*date, *time)) : std::nullopt;
}

template <typename T> int order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename Reader>
std::optional<int> compareAs(Reader read, const QString& a, const QString& b) {
    const auto x = read(a);
    const auto y = read(b);
    if (!x || !y)
        return std::nullopt;
    return order(*x, *y);
}
} // namespace

int CompareListValues(ListColumnKind kind, const QString& a, const QString& b) {
    std::optional<int> result;
    switch (kind) {
    case ListColumnKind::Text:
        break;
    case ListColumnKind::Integer:
        result = compareAs(
            [](const QString& s) {
                bool ok = false;
                const qlonglong v = s.trimmed().toLongLong(&ok);
                return ok ? std::optional<qlonglong>(v) : std::nullopt;
            },
            a, b);
        break;
    case ListColumnKind::Decimal:
        result = compareAs(
            [](const QString& s) {
                bool ok = false;
                const double v = QString(s.trimmed()).replace(u',', u'.').toDouble(&ok);
                return ok ? std::optional<double>(v) : std::nullopt;
            },
            a, b);
        break;
    case ListColumnKind::Date:
        result = compareAs(readDate, a, b);
        break;
    case ListColumnKind::Time:
        result = compareAs(readTime, a, b);
        break;
    case ListColumnKind::DateTime:
        result = compareAs(readDateTime, a, b);
        break;
    }
    return result ? *result : order(a, b);
}

} // namespace zelvan
