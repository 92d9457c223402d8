#pragma once
// A field's value as the record view holds it, from the reply text or the default.

#include <QDate>
#include <QString>

namespace zelvan {

// Normalised text by value kind: integers lose every blank; decimals lose every blank and
// are written "0.00" ("0.00" when not a number); text in an edit field (tControl 109) has
// &amp; &lt; &gt; decoded; a date default "now" becomes today. Other values as sent.
QString NormaliseValue(int tInfo, int tControl, const QString& text, const QDate& today);

// A mandatory field whose value is empty, "0" or "0.00" has its caption marked.
bool MandatoryCaptionMarked(bool notNull, const QString& value);

// "véhicule" <-> "client" in a record button's hint, by who is shown.
QString HintForRecord(const QString& hint, bool customerShown);

} // namespace zelvan
