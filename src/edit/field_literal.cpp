#include "edit/field_literal.h"

#include "formats/sql_literal.h"
#include "view/ts_desc.h"

#include <cstdint>

namespace zelvan {

namespace {

QString LiteralByKind(std::int32_t kind, const QString& value) {
    switch (kind) {
    case 1:
        return FormatSqlDate(value);
    case 2:
        return FormatSqlText(value);
    case 3:
        if (value == u"True" || value == u"False") {
            return value;
        }
        break;
    default:
        break;
    }
    // Anything not of the bare form is quoted, so typed or pasted text never reaches the
    // statement unquoted.
    return IsPlainNumber(value) ? value : FormatSqlText(value);
}

} // namespace

FieldValue FormatFieldValue(const TsDesc& desc) {
    // Emptiness is tested on the raw value: blanks alone are a value (''), not NULL.
    return {desc.vInfo, desc.CurrentValue.isEmpty() ? QStringLiteral("NULL")
                                                    : LiteralByKind(desc.tInfo, desc.CurrentValue)};
}

QString FormatFieldCondition(const TsDesc& desc) {
    if (desc.SavedValue.isEmpty()) {
        return QStringLiteral("isNull(") + desc.vInfo + u')';
    }
    return desc.vInfo + u'=' + LiteralByKind(desc.tInfo, desc.SavedValue);
}

} // namespace zelvan
