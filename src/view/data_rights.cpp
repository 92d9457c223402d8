#include "view/data_rights.h"

#include "formats/txml.h"

namespace zelvan {

QStringList UserGroups(const QString& recordDoc) {
    TXml cursor;
    cursor.Source = recordDoc;
    XmlPosition(cursor, u"GNames");
    QStringList groups;
    while (XmlNext(cursor, u"GName")) {
        QString g = cursor.Current.toString().toUpper();
        g.remove(QStringLiteral("USER_"), Qt::CaseInsensitive);
        groups << g;
    }
    return groups;
}

bool GetDataRights(const QStringList& groups, const QString& token) {
    for (const QString& g : groups)
        if (token.contains(u';' + g + u';'))
            return true;
    return false;
}

bool WarrantyEditable(bool rightCompta, const QString& validationDate) {
    return rightCompta || validationDate.isEmpty();
}

} // namespace zelvan
