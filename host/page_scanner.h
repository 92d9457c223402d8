#pragma once
// A small, tolerant reader of the HTML a host page is written in: it finds the <object>
// elements and the <param> children each one gives its control, the way a browser reads them
// (tag and attribute names in any letter case; values in double, single or no quotes; the
// usual character references decoded). It does not build a document: nothing else of the page
// matters to the host.

#include "platform/com/com_types.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

struct PageParam {
    QString name;
    QString value;
};

struct PageObject {
    // Attributes of the <object> tag, names lower-cased, in the order written.
    std::vector<std::pair<QString, QString>> attributes;
    // <param> children in document order (a <param> belongs to the innermost open <object>).
    std::vector<PageParam> params;

    QString attribute(QStringView name) const; // empty when absent
};

// Every <object> of the page, in the order their start tags appear. Comments and the content
// of <script> and <style> are skipped; an <object> left open ends with the page.
std::vector<PageObject> ScanPageObjects(QStringView html);

// &amp; &quot; &apos; &lt; &gt; &nbsp; and numeric references (&#NN; &#xHH;); anything else
// is kept as written.
QString DecodeCharacterReferences(QStringView text);

// The first object whose classid ("clsid:...") names clsid; nullopt when there is none.
std::optional<PageObject> FindObjectOfClass(const std::vector<PageObject>& objects,
                                            const Guid& clsid);
