#include "edit/update_conflicts.h"

#include "edit/page_statement.h"
#include "formats/sql_literal.h"
#include "view/value_normalisation.h"

#include <QDate>

namespace zelvan {

bool SameFieldValue(int tInfo, const QString& a, const QString& b) {
    switch (tInfo) {
    case 1: {
        if (a == b)
            return true;
        // Typed "1/2/24", sent as a date, read back "01/02/2024".
        const QDate today = QDate::currentDate();
        const std::optional<QDate> x = ParseDayMonthYear(a, today);
        return x && x == ParseDayMonthYear(b, today);
    }
    case 3:
        return a.compare(b, Qt::CaseInsensitive) == 0;
    case 4:
    case 5: {
        // What the user typed is kept as typed ("12000"); the server answers in its own form
        // ("12000.00"). Decimals are shown and written to the cent.
        QString x = a, y = b;
        x.remove(u' ');
        y.remove(u' ');
        if (x == y)
            return true;
        bool okX = false, okY = false;
        const double dx = x.toDouble(&okX), dy = y.toDouble(&okY);
        if (!okX || !okY)
            return false;
        return tInfo == 4 ? dx == dy : qRound64(dx * 100) == qRound64(dy * 100);
    }
    default:
        return a == b;
    }
}

bool UpdateWritesFields(const std::vector<TsDesc>& descs) {
    for (const TsDesc& d : descs)
        if (FieldWritten(d))
            return true;
    return false;
}

namespace {

// What an update writing `value` leaves stored: nothing for an empty value (NULL), a text as
// its literal carries it (trimmed, line breaks as "-"), the rest as typed.
QString SentValue(int tInfo, const QString& value) {
    if (value.isEmpty())
        return {};
    return tInfo == 2 ? SqlTextValue(value) : value;
}

// `value` (loaded or typed) stands for the stored one: either as a load shows the stored value
// (an empty decimal as 0.00), or as the statement sent it (empty as empty).
bool MatchesStored(const TsDesc& d, const QString& value, const QString& shown,
                   const QString& stored) {
    return SameFieldValue(d.tInfo, shown, value) ||
           SameFieldValue(d.tInfo, stored, SentValue(d.tInfo, value));
}

} // namespace

std::vector<UpdateConflict> FindUpdateConflicts(const std::vector<TsDesc>& descs,
                                                const XmlChildIndex& stored) {
    std::vector<UpdateConflict> conflicts;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < static_cast<int>(descs.size()); ++i) {
        const TsDesc& d = descs[static_cast<size_t>(i)];
        if (!FieldWritten(d))
            continue;
        const QStringView raw = stored.view(d.vInfo);
        if (raw.isNull())
            continue;
        const QString now = NormaliseValue(d.tInfo, d.tControl, raw.toString(), today);
        const QString stored = raw.trimmed().isEmpty() ? QString() : now;
        if (MatchesStored(d, d.SavedValue, now, stored) ||
            MatchesStored(d, d.CurrentValue, now, stored))
            continue;
        conflicts.push_back(
            {i, d.txtInfo.isEmpty() ? d.vInfo : d.txtInfo, d.SavedValue, now, d.CurrentValue});
    }
    return conflicts;
}

} // namespace zelvan
