#pragma once
// The file fee of a used vehicle sold to a private customer: one fixed cost line, added
// once, with the fee of the vehicle's site.

#include <QDate>
#include <QString>

namespace zelvan {

struct FixedFeesInput {
    QString recordDoc;   // the record reply: its FrevoS/Frevo cost lines
    QString equipDoc;    // the equipment reply: InfoSiteS/InfoSite with MontantFraisDossier
    QString idVO;        // empty: no stored vehicle, no fee
    QString site;        // cSite's text
    QString destination; // cDestination's text
    QDate today;
};

// The insert of the fixed fee line, or empty when none is due: no vehicle, a destination
// other than PARTICULIERS, a "FIXE" line already there, or no fee for the site.
QString FixedFeesStatement(const FixedFeesInput& in);

} // namespace zelvan
