#pragma once
// A hint is "short|long": the tool tip shows the short part, the diagnostic line the long one.
// A hint without "|" is both.

#include <QString>

namespace zelvan {

QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);

} // namespace zelvan
