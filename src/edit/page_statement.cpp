#include "edit/page_statement.h"

#include "edit/field_literal.h"
#include "formats/sql_literal.h"

#include <QStringList>

namespace zelvan {

QString SqlTableName(const QString& table) {
    return table.contains(u' ') ? u'[' + table + u']' : table;
}

bool FieldWritten(const TsDesc& d) {
    if (!d.ValueBound || d.SavedValue == d.CurrentValue)
        return false;
    const QString upper = d.vInfo.toUpper();
    if (upper.contains(u"FDM"))
        return false;
    return !(upper.startsWith(u"FREVO") && d.SavedValue == u"0.00" && d.CurrentValue.isEmpty());
}

PageStatement BuildPageStatement(const std::vector<TsDesc>& descs,
                                 const PageStatementContext& ctx) {
    QStringList assignments, columns, values, conditions;
    bool keyPhase = true;
    for (const TsDesc& d : descs) {
        if (!d.ValueBound) {
            if (keyPhase)
                conditions << u'(' + FormatFieldCondition(d) + u')';
            continue;
        }
        keyPhase = false;
        if (!FieldWritten(d))
            continue;
        const FieldValue v = FormatFieldValue(d);
        if (ctx.newRecord) {
            columns << v.name;
            values << v.literal;
        } else {
            assignments << v.name + u'=' + v.literal;
        }
    }

    PageStatement out;
    out.typeVO = ctx.typeVO;
    const QString table = SqlTableName(ctx.table);
    if (ctx.newRecord && !columns.isEmpty()) {
        if (out.typeVO.isEmpty())
            out.typeVO =
                ctx.requestedKind != 0 ? QString::number(ctx.requestedKind) : QStringLiteral("1");
        const bool customer = ctx.kindCaption == u"CL";
        QString sql =
            QStringLiteral("Insert into ") + table + QStringLiteral(" (") + columns.join(u',');
        if (!customer)
            sql += QStringLiteral(", idTVO, TypeVO, idVO");
        sql += QStringLiteral(", idOwner, Concession) Values (") + values.join(u',');
        if (!customer)
            sql += QStringLiteral(", :NewID, ") + out.typeVO + QStringLiteral(", :NewIDbis");
        sql += u',' + QString::number(ctx.idUser.toInt()) + QStringLiteral(", ") +
               FormatSqlText(ctx.userConcession) + u')';
        out.sql = sql;
    } else if (!ctx.newRecord && !assignments.isEmpty()) {
        if (conditions.isEmpty()) {
            out.missingKey = true;
            return out;
        }
        out.sql = QStringLiteral("Update ") + table + QStringLiteral(" set ") +
                  assignments.join(u',') + QStringLiteral(" where ") +
                  conditions.join(QStringLiteral(" and "));
    }
    return out;
}

} // namespace zelvan
