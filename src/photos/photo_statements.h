#pragma once
// Photo names, and the statements that link a photo to a vehicle and choose its default photo.
//
// The statements put idVO and photo names into SQL unquoted or between plain quotes, so they
// take only what the system itself produces: an idVO as stored (ASCII digits, not empty) and a
// name IsPhotoName accepts. For anything else they return an empty statement, which callers
// must not send.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zelvan {

// "V" + idVO left-padded with "0" to at least 7 characters + "-" + number left-padded to at
// least 2: ("1234", 5) gives "V0001234-05". Longer parts are kept whole.
QString PhotoName(const QString& idVO, int number);

// The thumbnail's file name: every ".jpg", in any case, becomes "m.jpg".
QString ThumbnailName(const QString& photoFile);

// ASCII letters, digits and "-" only, and not empty.
bool IsPhotoName(const QString& name);

// The link row of a newly posted photo; `when` is written "yyyy-MM-dd hh:mm:ss" (empty
// statement for an invalid date too).
QString PhotoLinkInsert(const QString& idVO, int number, const QString& photoName,
                        const QDateTime& when);

// Makes `name` the vehicle's default photo; an empty name clears it (NULL).
QString DefaultPhotoUpdate(const QString& idVO, const QString& name);

QString PhotoLinkDelete(const QString& idVO, const QString& name);

// The default photo once `deleted` is gone: `currentDefault` when that was not the deleted
// one, else the first other named photo of `names` in list order, else empty (no default).
QString DefaultAfterDelete(const QStringList& names, const QString& deleted,
                           const QString& currentDefault);

} // namespace zelvan
