#pragma once
// SQL literal text in the Jet dialect the server reads. Every value from a field enters a
// statement through these routines.

#include <QString>
#include <QStringView>
#include <optional>

class QDate;

namespace zelvan {

// Quoted text literal: trimmed of codes <= 32, with %, ", &, <, > percent-escaped, ' doubled,
// CR LF and CR turned into "-". Once the server has decoded the statement's escapes, the
// literal holds the text as typed.
QString FormatSqlText(QStringView text);
// The text such a literal holds once the server has read it: trimmed of codes <= 32, CR LF
// and CR as "-".
QString SqlTextValue(QStringView text);

// Parses a date as the control holds it: d/m/yyyy with day and month of one or two digits,
// blanks around it ignored. A two-digit year falls in the hundred years starting 50 years before
// today's year; a missing year ("31/12") is today's year. One blank and a time of day (h:mm or
// h:mm:ss) may follow and are ignored. nullopt for any other form and for dates that do not
// exist (29/02/2005). `today` must be a valid date.
std::optional<QDate> ParseDayMonthYear(QStringView text, const QDate& today);

// "#mm/dd/yyyy#" (never a time), or "NULL" for empty or unparsable text and for 30/12/1899, the
// control's "no date". Reads two-digit and missing years against today's date.
QString FormatSqlDate(QStringView text);

// True when text is an optional sign, ASCII digits, and at most one "." followed by digits;
// nothing else, not even blanks.
bool IsPlainNumber(QStringView text);

// An identifier of a stored record as the server gives it: ASCII digits, not empty. Statements
// put it into SQL bare, so they take nothing else.
bool IsStoredId(QStringView id);

} // namespace zelvan
