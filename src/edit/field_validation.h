#pragma once
// Date bounds, the days in stock, the manufacturing week and the key filters of number
// fields.

#include <QChar>
#include <QDate>
#include <QString>
#include <optional>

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
// empty field means no date and is never refused either. Unparsable text counts as refused
// against a lower bound, without a message.
DateCheck CheckDate(const QString& text, const QString& saved, const DateBounds& bounds,
                    const QString& caption, const QString& column);

inline const QString kDateCheckTitle = QStringLiteral("Contrôle de la date saisie");

// Days from the entry date to the order date (or to today without one); 0 when a date does
// not parse or the count is negative.
int DaysInStock(const QString& entry, const QString& order, const QDate& today);

// "2005s02" for 10/01/2005; empty for an empty text.
QString WeekLabel(const QString& text);

// Integer fields: backspace, Enter, "+", "-" and digits.
bool AcceptIntegerKey(QChar key);
// Decimal fields: control characters, "+", "-", digits, and one ".".
bool AcceptDecimalKey(QChar key, const QString& currentText);
