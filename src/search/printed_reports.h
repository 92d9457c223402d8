#pragma once
// Which PDF sheet the print button asks for: the customer sheet when a customer record is
// loaded, else the commercial sheet of the vehicle's kind.

#include <QString>

namespace zelvan {

struct ReportChoice {
    QString column; // "idVO" or "idClient"
    QString name;   // the report's name, blanks included
    bool customer = false;
};

// `recordElement` is the loaded record's element ("tVO" or "TVC"); `kindCaption` the New
// button's caption ("VO", "VD", "VN").
ReportChoice PrintReport(const QString& recordElement, const QString& kindCaption);
ReportChoice MarginSheet();

} // namespace zelvan
