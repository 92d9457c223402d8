#pragma once
// How a sortable list compares two texts of one column, by the column's kind: 0 text (case
// counts), 1 integer, 2 decimal, 3 date, 4 time, 5 date and time. Values that do not read as
// the kind are compared as text.

#include <QString>

namespace zelvan {

enum class ListColumnKind { Text = 0, Integer, Decimal, Date, Time, DateTime };

// Negative, 0 or positive, as a is before, with or after b.
int CompareListValues(ListColumnKind kind, const QString& a, const QString& b);

} // namespace zelvan
