#include "photos/photo_statements.h"

#include "formats/sql_literal.h"

#include <algorithm>

namespace zelvan {

QString PhotoName(const QString& idVO, int number) {
    return u'V' + idVO.rightJustified(7, u'0') + u'-' +
           QString::number(number).rightJustified(2, u'0');
}

QString ThumbnailName(const QString& photoFile) {
    return QString(photoFile).replace(QStringLiteral(".jpg"), QStringLiteral("m.jpg"),
                                      Qt::CaseInsensitive);
}

bool IsPhotoName(const QString& name) {
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-';
    });
}

QString PhotoLinkInsert(const QString& idVO, int number, const QString& photoName,
                        const QDateTime& when) {
    if (!IsStoredId(idVO) || !IsPhotoName(photoName) || !when.isValid())
        return {};
    return QStringLiteral("INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, NomImage, "
                          "DateImage) VALUES (:NewID, ") +
           idVO + QStringLiteral(", ") + QString::number(number) + QStringLiteral(", '") +
           photoName + QStringLiteral("', '") +
           when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("')");
}

QString DefaultPhotoUpdate(const QString& idVO, const QString& name) {
    if (!IsStoredId(idVO))
        return {};
    if (name.isEmpty())
        return QStringLiteral("Update tVehicles set NomImage=NULL where idVO=") + idVO;
    if (!IsPhotoName(name))
        return {};
    return QStringLiteral("Update tVehicles set NomImage='") + name +
           QStringLiteral("' where idVO=") + idVO;
}

QString PhotoLinkDelete(const QString& idVO, const QString& name) {
    if (!IsStoredId(idVO) || !IsPhotoName(name))
        return {};
    return QStringLiteral("Delete * From [tVO - Liens Images] where idVO=") + idVO +
           QStringLiteral(" and NomImage='") + name + u'\'';
}

QString DefaultAfterDelete(const QStringList& names, const QString& deleted,
                           const QString& currentDefault) {
    if (deleted.isEmpty() || currentDefault != deleted)
        return currentDefault;
    for (const QString& name : names) {
        if (!name.isEmpty() && name != deleted)
            return name;
    }
    return {};
}

} // namespace zelvan
