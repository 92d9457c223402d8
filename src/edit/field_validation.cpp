#include "edit/field_validation.h"

#include "formats/sql_literal.h"

namespace zelvan {

namespace {
QDate parse(const QString& text, const QDate& today) {
    const std::optional<QDate> d = ParseDayMonthYear(text, today);
    return d ? *d : QDate();
}

QString quoted(const QDate& d) {
    return u'"' + d.toString(QStringLiteral("dd/MM/yyyy")) + u'"';
}

bool isEmptyDate(const QString& text) {
    return text.isEmpty() || text == u"__/__/____" || text == u"//";
}
} // namespace

DateBounds OptDateWindow(const QString& earliest, const QString& now) {
    const QDate today = QDate::currentDate();
    const QDate start = parse(earliest, today);
    const QDate end = parse(now, today);
    if (!start.isValid() || !end.isValid() || start > end)
        return {};
    return {start, end};
}

DateCheck CheckDate(const QString& text, const QString& saved, const DateBounds& bounds,
                    const QString& caption, const QString& column) {
    DateCheck out;
    if (text == saved || isEmptyDate(text))
        return out;
    const QDate d = parse(text, QDate::currentDate());
    if (d.isValid()) {
        if (bounds.lowest.isValid())
            out.refused = d < bounds.lowest;
        if (!out.refused && bounds.highest.isValid())
            out.refused = d > bounds.highest;
        if (!out.refused)
            return out;
    }
    out.refused = true;
    QString name = caption;
    name.remove(u':');
    if (name.isEmpty())
        name = column;
    out.message = QStringLiteral("La valeur du champ \"") + name + QStringLiteral("\" ");
    if (!d.isValid())
        out.message += QStringLiteral("n'est pas une date valide (jour/mois/année)");
    else if (bounds.lowest.isValid() && bounds.highest.isValid())
        out.message += QStringLiteral("doit être comprise entre le ") + quoted(bounds.lowest) +
                       QStringLiteral(" et le ") + quoted(bounds.highest);
    else if (bounds.lowest.isValid())
        out.message += QStringLiteral("doit être supérieure au ") + quoted(bounds.lowest);
    else
        out.message += QStringLiteral("doit être inférieure au ") + quoted(bounds.highest);
    return out;
}

bool DateTextStorable(const QString& text) {
    return isEmptyDate(text) || parse(text, QDate::currentDate()).isValid();
}

int DaysInStock(const QString& entry, const QString& order, const QDate& today) {
    const QDate from = parse(entry, today);
    const QDate to = isEmptyDate(order) ? today : parse(order, today);
    if (!from.isValid() || !to.isValid())
        return 0;
    const qint64 days = from.daysTo(to);
    return days < 0 ? 0 : static_cast<int>(days);
}

QString WeekLabel(const QString& text) {
    if (text.isEmpty())
        return {};
    QDate d = parse(text, QDate::currentDate());
    if (!d.isValid())
        d = QDate(1900, 1, 1);
    const QDate j(d.year(), 1, 1);
    const int dayOfWeek = j.dayOfWeek() % 7 + 1; // Sunday 1 .. Saturday 7
    const qint64 w = (j.daysTo(d) + dayOfWeek - 1) / 7;
    return QStringLiteral("%1s%2")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(w, 2, 10, QLatin1Char('0'));
}

bool AcceptIntegerKey(QChar key) {
    return key == u'\b' || key == u'\r' || key == u'+' || key == u'-' ||
           (key >= u'0' && key <= u'9');
}

QChar DecimalKeyChar(QChar key, const QString& remaining) {
    if (key.unicode() < 32 || key == u'+' || key == u'-' || (key >= u'0' && key <= u'9'))
        return key;
    if ((key == u'.' || key == u',') && !remaining.contains(u'.') && !remaining.contains(u','))
        return u'.';
    return {};
}

} // namespace zelvan
