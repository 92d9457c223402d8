#pragma once
// Two users on one record: before a page's update is sent, the values it is about to write are
// compared with the record as the server holds it now. A field is in conflict when this user
// changed it and the stored value is no longer the one loaded, nor the one typed. A field the
// other user changed and this user left alone is not written, so it is no conflict.

#include "formats/txml.h"
#include "view/ts_desc.h"

#include <QString>
#include <vector>

namespace zelvan {

struct UpdateConflict {
    int field = -1; // index in the page's descriptors
    QString name;   // the caption, else the column
    QString loaded; // the saved value: what the screen was loaded with
    QString stored; // the server's value now, normalised as a load would have it
    QString typed;  // the current value
};

// Whether two texts of value kind `tInfo` stand for the same stored value: decimals and
// integers as numbers ("12000" and "12000.00"), dates as the day they name ("1/2/24" and
// "01/02/2024"), yes/no without case, the rest exactly. Empty is only the same as empty.
bool SameFieldValue(int tInfo, const QString& a, const QString& b);

// Whether the page's update writes any field, and so has values to compare.
bool UpdateWritesFields(const std::vector<TsDesc>& descs);

// The written fields of `descs` whose value in `stored` (the children of the record element of
// a fresh record reply) differs from the loaded one and from the typed one, in page order. A
// value matches the stored one as a load shows it (an empty decimal as 0.00) or as the update
// sends it (a text trimmed, an empty value as NULL). A column the reply does not carry cannot
// be compared and is left out.
std::vector<UpdateConflict> FindUpdateConflicts(const std::vector<TsDesc>& descs,
                                                const XmlChildIndex& stored);

} // namespace zelvan
