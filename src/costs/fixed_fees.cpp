#include "costs/fixed_fees.h"

#include "formats/txml.h"

namespace zelvan {

QString FixedFeesStatement(const FixedFeesInput& in) {
    if (in.idVO.isEmpty())
        return {};
    TXml costs;
    costs.Source = in.recordDoc;
    XmlPosition(costs, u"FrevoS");
    bool hasFixed = false;
    while (!hasFixed && XmlNext(costs, u"Frevo"))
        hasFixed = XmlChildText(costs, u"TypeFrevo").toUpper() == u"FIXE";

    const QString site = in.site.toUpper();
    TXml sites;
    sites.Source = in.equipDoc;
    XmlPosition(sites, u"InfoSiteS");
    double fee = 0;
    while (XmlNext(sites, u"InfoSite")) {
        if (XmlChildText(sites, u"Site").toUpper() == site) {
            fee = XmlChildText(sites, u"MontantFraisDossier").toDouble(); // 0 when not a number
            break;
        }
    }
    if (in.destination.toUpper() != u"PARTICULIERS" || hasFixed || fee == 0)
        return {};
    return QStringLiteral(
               "Insert into [tVO - Frevo] (DateFrevo, TypeFrevo, MontantHT, idVO, idFrevo ) ") +
           QStringLiteral("Values (#") + in.today.toString(QStringLiteral("MM/dd/yyyy")) +
           QStringLiteral("#,'fixe', ") + QString::number(fee, 'f', 2) + QStringLiteral(", ") +
           in.idVO + QStringLiteral(", :NewID) ");
}

} // namespace zelvan
