#pragma once
// A small, tolerant reader of the HTML a host page is written in: it finds the <object>
// elements and the <param> children each one gives its control, and the forms with their
// inputs (a server's sign-in page), the way a browser reads them (tag and attribute names in
// any letter case; values in double, single or no quotes; the usual character references
// decoded). It does not build a document: nothing else of the page matters to the host.

#include "platform/com/com_types.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace zelvan {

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

struct PageInput {
    QString type; // lower case; "text" when absent
    QString name;
    QString value;
};

struct PageForm {
    // Attributes of the <form> tag, names lower-cased, in the order written.
    std::vector<std::pair<QString, QString>> attributes;
    // <input> elements between <form> and </form>, in document order.
    std::vector<PageInput> inputs;

    QString attribute(QStringView name) const; // empty when absent
};

// Every <form> of the page in document order. As in a browser, a <form> inside an open form
// is ignored and a form left open ends with the page.
std::vector<PageForm> ScanPageForms(QStringView html);

// The text of the first element that marks itself as a message to the reader (role="alert",
// or a class erreur, error, alert or message), tags dropped, references decoded, blanks
// collapsed; empty when there is none.
QString PageMessageText(QStringView html);

// &amp; &quot; &apos; &lt; &gt; &nbsp; and numeric references (&#NN; &#xHH;); anything else
// is kept as written.
QString DecodeCharacterReferences(QStringView text);

// The first object whose classid ("clsid:...") names clsid; nullopt when there is none.
std::optional<PageObject> FindObjectOfClass(const std::vector<PageObject>& objects,
                                            const Guid& clsid);

} // namespace zelvan
