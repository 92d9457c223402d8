#pragma once
// The order of a vehicle's photos, the one buyers see them in: moving photos within the list,
// and the request that stores the new order (the server gives the photos their numbers, the
// first the default photo).

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvan {

// `names` with the ones at `rows` taken out and put back together, in their order, where the
// one at `target` was (names.size() for the end). Rows out of range are left out.
QStringList MovedNames(const QStringList& names, QList<int> rows, int target);

// The query of the order request, "idVO=101&Images=V0000101-02,V0000101-01"; empty when idVO
// is not a stored identifier or a name is not a photo name (IsPhotoName), so nothing is sent.
QString ImageOrderQuery(const QString& idVO, const QStringList& names);

// The names an order query gives, in its order; empty for a text that is not one.
QStringList ImageOrderNames(const QString& query);

} // namespace zelvan
