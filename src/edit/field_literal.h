#pragma once
// A field's value and saved value as SQL: the column name and the literal its kind calls for.
// The statements of the pages and of the cost lines build from these.

#include <QString>

namespace zelvan {

struct TsDesc;

struct FieldValue {
    QString name;
    QString literal;
};

// Column name (vInfo) and literal of the current value: "NULL" when it is empty (tested before
// any trimming); kind 1 by FormatSqlDate, kind 2 by FormatSqlText; any other kind bare when it
// is a plain number (or, for kind 3, exactly "True" or "False"), else by FormatSqlText.
FieldValue FormatFieldValue(const TsDesc& desc);

// Condition on the saved value: "isNull(name)" when it is empty, else name=literal with the
// literal made as in FormatFieldValue. No parentheses; the caller joins conditions.
QString FormatFieldCondition(const TsDesc& desc);

} // namespace zelvan
