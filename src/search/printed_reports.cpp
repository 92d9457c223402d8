#include "search/printed_reports.h"

namespace zelvan {

ReportChoice PrintReport(const QString& recordElement, const QString& kindCaption) {
    if (recordElement == u"TVC")
        return {QStringLiteral("idClient"), QStringLiteral("Fiche Profid"), true};
    return {QStringLiteral("idVO"), kindCaption + QStringLiteral(" - Fiche Commerciale"), false};
}

ReportChoice MarginSheet() {
    return {QStringLiteral("idVO"), QStringLiteral("VO - Feuille de Marge"), false};
}

} // namespace zelvan
