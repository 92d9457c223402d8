#include "view/record_kind.h"

namespace zelvan {

RecordKindResult DecideRecordKind(const RecordKindInput& in) {
    RecordKindResult r;
    r.recordElement = QStringLiteral("tVO");
    r.typeVO = in.typeVO;
    // A record not stored yet is asked for with its type negated: "-2" yields "2".
    const QString typeFromId = in.idTVOProperty.mid(1, 10);
    switch (in.requestedKind) {
    case 3:
        r.recordKind = QStringLiteral("_TVD");
        break;
    case 2:
        r.recordKind = QStringLiteral("_TVN");
        break;
    case 1:
        r.recordKind = QStringLiteral("_TVO");
        break;
    default: {
        const QString type = r.typeVO.isEmpty() ? typeFromId : r.typeVO;
        if ((!in.statutVD.isEmpty() && type == u"2") || type == u"3")
            r.recordKind = QStringLiteral("_TVD");
        else if (type == u"2")
            r.recordKind = QStringLiteral("_TVN");
        else
            r.recordKind = QStringLiteral("_TVO");
        break;
    }
    }
    if (r.typeVO.isEmpty())
        r.typeVO = typeFromId;
    if (!in.idClientProperty.isEmpty()) {
        r.recordKind = QStringLiteral("_TCL");
        r.recordElement = QStringLiteral("TVC");
    }
    return r;
}

QString KindCaption(const QString& recordKind) {
    return recordKind.mid(2, 2);
}

std::optional<int> HeaderColourNumber(const QString& recordKind) {
    if (recordKind == u"_TVD")
        return 7756236;
    if (recordKind == u"_TVN")
        return 15745088;
    return std::nullopt;
}

bool PrintEnabled(const QString& recordKind, const QString& idVO) {
    return recordKind == u"_TCL" || (recordKind != u"_TVN" && !idVO.isEmpty());
}

bool SearchEnabled(const QString& recordKind) {
    return recordKind != u"_TCL";
}

bool SearchImmatEnabled(const QString& recordKind) {
    return recordKind != u"_TVN" && recordKind != u"_TCL";
}

bool NewButtonVisible(const QString& recordKind) {
    return recordKind != u"_TVD";
}

bool DeleteButtonVisible(bool superAdmins) {
    return superAdmins;
}

bool SweepButtonVisible(bool superAdmins, const QString& recordKind) {
    return superAdmins && recordKind == u"_TVN";
}

} // namespace zelvan
