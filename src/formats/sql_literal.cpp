#include "formats/sql_literal.h"

#include <algorithm>

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace zelvan {

namespace {

// Blanks and control characters only; QString::trimmed would also take non-breaking spaces
// and leave control characters.
QStringView TrimLowCodes(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) {
        ++begin;
    }
    while (end > begin && text.at(end - 1).unicode() <= 32) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

int TwoDigitYear(int yy, int todayYear) {
    const int windowStart = todayYear - 50;
    int year = windowStart - windowStart % 100 + yy;
    if (year < windowStart) {
        year += 100;
    }
    return year;
}

} // namespace

QString SqlTextValue(QStringView text) {
    QString s = TrimLowCodes(text).toString();
    s.replace(QLatin1String("\r\n"), QLatin1String("-"));
    s.replace(u'\r', QLatin1String("-"));
    return s;
}

QString FormatSqlText(QStringView text) {
    QString s = SqlTextValue(text);
    // First, so that the escapes written below stay escapes: the server decodes %XX in the
    // whole statement, and a typed "%41" must not arrive as "A".
    s.replace(u'%', QLatin1String("%25"));
    s.replace(u'"', QLatin1String("%22"));
    s.replace(u'&', QLatin1String("%26"));
    s.replace(u'<', QLatin1String("%3C"));
    s.replace(u'>', QLatin1String("%3E"));
    s.replace(u'\'', QLatin1String("''"));
    return u'\'' + s + u'\'';
}

std::optional<QDate> ParseDayMonthYear(QStringView text, const QDate& today) {
    // [0-9] rather than \d: the pattern engine runs in Unicode mode, where \d takes any script's
    // digits.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{1,2})/([0-9]{1,2})(?:/([0-9]{4}|[0-9]{2}))?"
                       "(?: ([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?")));
    const QRegularExpressionMatch m = pattern.match(TrimLowCodes(text));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    if (m.hasCaptured(4)) {
        const int seconds = m.hasCaptured(6) ? m.capturedView(6).toInt() : 0;
        if (!QTime(m.capturedView(4).toInt(), m.capturedView(5).toInt(), seconds).isValid()) {
            return std::nullopt;
        }
    }
    const int day = m.capturedView(1).toInt();
    const int month = m.capturedView(2).toInt();
    int year = today.year();
    if (m.hasCaptured(3)) {
        const QStringView yearText = m.capturedView(3);
        year =
            yearText.size() == 2 ? TwoDigitYear(yearText.toInt(), today.year()) : yearText.toInt();
    }
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString FormatSqlDate(QStringView text) {
    const std::optional<QDate> date = ParseDayMonthYear(text, QDate::currentDate());
    // Day zero of the control's date system stands for "no date".
    if (!date || *date == QDate(1899, 12, 30)) {
        return QStringLiteral("NULL");
    }
    return QStringLiteral("#%1/%2/%3#")
        .arg(date->month(), 2, 10, QLatin1Char('0'))
        .arg(date->day(), 2, 10, QLatin1Char('0'))
        .arg(date->year(), 4, 10, QLatin1Char('0'));
}

bool IsPlainNumber(QStringView text) {
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        ++i;
    }
    const qsizetype intStart = i;
    while (i < n && isDigit(text.at(i))) {
        ++i;
    }
    if (i == intStart) {
        return false;
    }
    if (i == n) {
        return true;
    }
    if (text.at(i) != u'.') {
        return false;
    }
    const qsizetype fracStart = ++i;
    while (i < n && isDigit(text.at(i))) {
        ++i;
    }
    return i > fracStart && i == n;
}

bool IsStoredId(QStringView id) {
    return !id.isEmpty() &&
           std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace zelvan
