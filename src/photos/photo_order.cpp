#include "photos/photo_order.h"

#include "formats/sql_literal.h"
#include "photos/photo_statements.h"

#include <algorithm>

namespace zelvan {

namespace {
const QString kImages = QStringLiteral("&Images=");
}

QStringList MovedNames(const QStringList& names, QList<int> rows, int target) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList moved, kept;
    int before = 0; // the kept names ahead of the target
    for (int i = 0; i < names.size(); ++i) {
        if (rows.contains(i)) {
            moved << names[i];
        } else {
            kept << names[i];
            before += i < target;
        }
    }
    for (int i = 0; i < moved.size(); ++i)
        kept.insert(before + i, moved[i]);
    return kept;
}

QString ImageOrderQuery(const QString& idVO, const QStringList& names) {
    if (!IsStoredId(idVO) || !std::all_of(names.begin(), names.end(), IsPhotoName))
        return {};
    return QStringLiteral("idVO=") + idVO + kImages + names.join(u',');
}

QStringList ImageOrderNames(const QString& query) {
    const qsizetype at = query.indexOf(kImages);
    if (!query.startsWith(QStringLiteral("idVO=")) || at < 0)
        return {};
    const QString list = query.mid(at + kImages.size());
    return list.isEmpty() ? QStringList() : list.split(u',');
}

} // namespace zelvan
