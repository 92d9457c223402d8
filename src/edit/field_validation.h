#pragma once
// Date bounds, the days in stock, the manufacturing week and the key filters of number
// fields.

#include <QChar>
#include <QDate>
#include <QString>
#include <optional>

namespace zelvan {

// A bound that is not set is an invalid QDate (no bound on that side).
struct DateBounds {
    QDate lowest;
    QDate highest;
};

// The window of allowed dates from the reply's OptDates texts: none when either does not
// parse or the earliest lies after the server's today.
DateBounds OptDateWindow(const QString& earliest, const QString& now);

struct DateCheck {
    bool refused = false;
    QString message; // the warning to show; empty when none is due
};

// The check made when the user leaves a date field. `caption` and `column` name the field
// in the message. An unchanged date (text equal to the saved value) is never refused; an
// empty field means no date and is never refused either. A text that is no date (99/99/9999,
// 31/02/2024, half typed) is refused with its own message, whatever the bounds.
DateCheck CheckDate(const QString& text, const QString& saved, const DateBounds& bounds,
                    const QString& caption, const QString& column);

// What a date field may store: a readable date, or the empty text of a field the user
// emptied (stored as no date). Anything else would be stored as no date too, so it is not.
bool DateTextStorable(const QString& text);

inline const QString kDateCheckTitle = QStringLiteral("Contrôle de la date saisie");

// Days from the entry date to the order date (or to today without one); 0 when a date does
// not parse or the count is negative.
int DaysInStock(const QString& entry, const QString& order, const QDate& today);

// "2005s02" for 10/01/2005; empty for an empty text.
QString WeekLabel(const QString& text);

// Integer fields: backspace, Enter, "+", "-" and digits.
bool AcceptIntegerKey(QChar key);
// Decimal fields: control characters, "+", "-", digits, and one decimal point, typed "." or,
// the French way, ",". `remaining` is the text the key leaves beside it (a selection it
// replaces taken out). Gives the character the key puts in: "," becomes "." (the stored
// form); a null QChar when the key is dropped.
QChar DecimalKeyChar(QChar key, const QString& remaining);

} // namespace zelvan
