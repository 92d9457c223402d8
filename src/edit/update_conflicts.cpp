#include "edit/update_conflicts.h"

#include "edit/page_statement.h"
#include "view/value_normalisation.h"

#include <QDate>

namespace zelvan {

bool SameFieldValue(int tInfo, const QString& a, const QString& b) {
    switch (tInfo) {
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
        if (SameFieldValue(d.tInfo, now, d.SavedValue) ||
            SameFieldValue(d.tInfo, now, d.CurrentValue))
            continue;
        conflicts.push_back(
            {i, d.txtInfo.isEmpty() ? d.vInfo : d.txtInfo, d.SavedValue, now, d.CurrentValue});
    }
    return conflicts;
}

} // namespace zelvan
