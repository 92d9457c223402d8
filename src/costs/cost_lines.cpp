#include "costs/cost_lines.h"

#include "edit/field_literal.h"
#include "edit/page_statement.h"
#include "formats/sql_literal.h"
#include "formats/txml.h"
#include "view/struct_entries.h"

#include <cmath>

namespace zelvan {

namespace {

QString withoutBlanks(QString text) {
    text.remove(u' ');
    return text;
}

} // namespace

CostColumns ConfigureCostColumns(const QString& structDoc, const QString& descInfo) {
    CostColumns out;
    TXml cursor;
    cursor.Source = structDoc;
    XmlPosition(cursor, u"axStructS");
    int k = 0;
    while (k < 8 && XmlNext(cursor, u"axStruct")) {
        if (XmlChildText(cursor, u"descInfo") != descInfo)
            continue;
        ++k;
        TsDesc& cell = out.line0.cell(k);
        cell.vInfo = XmlChildText(cursor, u"vInfo");
        const QString tag = XmlChildText(cursor, u"tag");
        if (!tag.isEmpty()) {
            cell.RightsToken = MakeRightsToken(tag);
            if (out.addRightsToken.isEmpty())
                out.addRightsToken = cell.RightsToken;
        }
        cell.tInfo = ToIntDefault(XmlChildText(cursor, u"tInfo"), 0);
        cell.color = ToIntDefault(XmlChildText(cursor, u"color"), 0);
        cell.tControl = ToIntDefault(XmlChildText(cursor, u"tControl"), 0);
        cell.notNull = XmlChildText(cursor, u"notNull").toUpper() == u"TRUE";
        out.columns[static_cast<size_t>(k)] = {DecodeCaption(XmlChildText(cursor, u"txtInfo")),
                                               ToIntDefault(XmlChildText(cursor, u"width"), 20)};
        out.configured[static_cast<size_t>(k)] = true;
    }
    return out;
}

QString CostCellValue(int tInfo, const QString& text) {
    if (tInfo != 4 && tInfo != 5)
        return text;
    QString value = withoutBlanks(text);
    if (tInfo == 5) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // "nan" and "inf" read as numbers but are none.
        value = QString::number(ok && std::isfinite(number) ? number : 0.0, 'f', 2);
    }
    return value;
}

CostLinesRead ReadCostLines(const CostLinesInput& in) {
    CostLinesRead out;
    if (!in.line0)
        return out;
    const auto right = [&](const QString& token) { return in.hasRight && in.hasRight(token); };
    TXml cursor;
    cursor.Source = in.recordDoc;
    XmlPosition(cursor, in.container);
    while (static_cast<int>(out.lines.size()) < kMaxCostRows && XmlNext(cursor, in.item)) {
        TsLine line = *in.line0;
        line.Locked =
            in.lockable && !XmlChildText(cursor, u"NComptable").isEmpty() && !in.rightCompta;
        for (int k = 1; k < kCostCells; ++k) {
            TsDesc& cell = line.cell(k);
            // Empty names read no child: a cell nobody configured stays empty.
            // An unconfigured cell has no name and reads nothing.
            const QString value =
                CostCellValue(cell.tInfo, XmlDecodeText(XmlChildText(cursor, cell.vInfo)));
            cell.SavedValue = cell.CurrentValue = value;
            const bool allowed = right(cell.RightsToken);
            line.Grey[static_cast<size_t>(k)] = !allowed || (line.Locked && !in.rightCompta);
        }
        const bool deletable =
            (line.cell(CostCell::NFacture).SavedValue.isEmpty() || in.rightCompta) &&
            right(in.addRightsToken);
        line.Icon = deletable ? CostIcon::Delete : CostIcon::None;
        out.lines.push_back(std::move(line));
    }
    if (right(in.addRightsToken)) {
        TsLine line = *in.line0;
        line.cell(CostCell::DateFrevo).CurrentValue =
            in.today.toString(QStringLiteral("dd/MM/yyyy"));
        line.cell(CostCell::TypeFrevo).CurrentValue = QStringLiteral("interne");
        line.Icon = CostIcon::Add;
        for (int k = 1; k < kCostCells; ++k)
            line.Grey[static_cast<size_t>(k)] = !right(line.cell(k).RightsToken);
        out.lines.push_back(std::move(line));
        out.placeholder = true;
    }
    return out;
}

QString CostLineStatement(const TsLine& line, const QString& table, const QString& idVO,
                          bool placeholder, bool remove) {
    if (!IsStoredId(idVO))
        return {};
    QString columns, values, sets, key;
    for (int k = 1; k <= kCostCells; ++k) {
        const TsDesc& cell = line.cell(k);
        if (cell.vInfo.isEmpty())
            continue; // not configured: no column to write or to key on
        if (cell.CurrentValue != cell.SavedValue) {
            const FieldValue v = FormatFieldValue(cell);
            if (placeholder) {
                columns += (columns.isEmpty() ? QString() : QStringLiteral(",")) + v.name;
                values += (values.isEmpty() ? QString() : QStringLiteral(",")) + v.literal;
            } else {
                sets +=
                    (sets.isEmpty() ? QString() : QStringLiteral(",")) + v.name + u'=' + v.literal;
            }
        } else if (key.isEmpty()) {
            key = u'(' + FormatFieldCondition(cell) + u')';
        }
    }
    const QString name = SqlTableName(table);
    if (remove)
        return key.isEmpty()
                   ? QString()
                   : QStringLiteral("Delete * from ") + name + QStringLiteral(" where ") + key;
    if (placeholder) {
        if (columns.isEmpty())
            return {};
        return QStringLiteral("Insert into ") + name + QStringLiteral(" (") + columns +
               QStringLiteral(", idVO, idFrevo ) Values (") + values + QStringLiteral(", ") + idVO +
               QStringLiteral(", :NewID)");
    }
    if (sets.isEmpty() || key.isEmpty())
        return {};
    return QStringLiteral("Update ") + name + QStringLiteral(" set ") + sets +
           QStringLiteral(" where ") + key;
}

QString CostDateRefusal(const QString& typed, const QString& saved, const QDate& start,
                        const QDate& end, const QDate& today) {
    const QDate noDate(1899, 12, 30);
    const QDate typedDate = ParseDayMonthYear(typed, today).value_or(today);
    const QDate savedDate = ParseDayMonthYear(saved, today).value_or(today);
    const bool outside = typedDate == noDate ||
                         (start.isValid() && start != noDate && typedDate < start) ||
                         (end.isValid() && end != noDate && typedDate > end);
    if (!outside || typedDate == savedDate)
        return {};
    const auto shown = [](const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    return QStringLiteral("La valeur du champ \"DateFrevo\" ") +
           QStringLiteral("doit être comprise entre le \"") + shown(start) +
           QStringLiteral("\" et le \"") + shown(end) + u'"';
}

} // namespace zelvan
