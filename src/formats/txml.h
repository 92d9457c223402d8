#pragma once
// The reply cursor: finds elements of the server's flat XML replies by plain substring search
// on their tags (no parser). Matching is case-sensitive and always takes the first occurrence.

#include <QHash>
#include <QString>
#include <QStringView>
#include <utility>
#include <vector>

namespace zelvan {

struct TXml {
    QString Source;      // the whole document; set by the caller, never changed here
    QStringView Rest;    // what XmlNext has not consumed yet of the current container
    QStringView Current; // content of the element last found
    int Count = 0;       // set to 0 by XmlPosition; nothing else touches it

    // Keeps the text Rest and Current view alive (a shared copy of Source taken by
    // XmlPosition), so the caller may assign Source at any time.
    QString held;
};

// Positions on the container `name` of Source: takes the first "<" + name (a prefix match, so
// "<FrevoS" and a tag with attributes count), skips to the next "<", and sets Rest and Current
// to the text from there up to the first "</" + name + ">". Count becomes 0. When any of the
// three is missing, Rest and Current stay empty.
void XmlPosition(TXml& cursor, QStringView name);

// Takes the next element `name` out of Rest into Current: the first "<" + name + ">" (exact,
// no attributes) and the first "</" + name + ">". When the closing tag comes first, Current is
// empty and Rest still moves past that closing tag. Returns the 1-based position of the opening
// tag in the old Rest; 0, with the cursor unchanged, when either tag is missing.
int XmlNext(TXml& cursor, QStringView name);

// The text of the first child `name` of Current, without a copy; a null view when the child
// is missing (an empty pair, or a closing tag first, gives an empty non-null view).
QStringView XmlChildView(const TXml& cursor, QStringView name);

// Reads the text between the first "<" + name + ">" and the first "</" + name + ">" of Current
// into `value`, untrimmed and undecoded (empty when the closing tag comes first). A missing child
// (a self-closing "<X/>" included) leaves `value` as it was, so callers reusing a variable clear
// it themselves.
void XmlChild(const TXml& cursor, QStringView name, QString& value);

// The text of the first child `name` of Current, as XmlChild reads it; empty when the child
// is missing or the name is empty.
QString XmlChildText(const TXml& cursor, QStringView name);

// The children of a cursor's Current found in one pass, for readers that look up many of one
// element: a field's description, the record's values. Each lookup answers exactly what
// XmlChildView and XmlChildText answer on that Current, which must outlive the index.
class XmlChildIndex {
public:
    XmlChildIndex() = default;
    explicit XmlChildIndex(const TXml& cursor);
    // Only the tags whose text holds `mark` (a container's trailing "S", say): every answer
    // about a name or prefix that holds it is exact, every other name reads as absent. A
    // megabyte of entries is passed over at little more than the cost of reading it.
    XmlChildIndex(const TXml& cursor, QChar mark);
    QStringView view(QStringView name) const;
    QString text(QStringView name) const;
    // Where in Current the first "<" + prefix stands (any tag whose text starts with it, as
    // XmlPosition takes it), and the first "</" + name + ">"; -1 when there is none.
    qsizetype firstOpening(QStringView prefix) const;
    qsizetype firstClosing(QStringView name) const;

private:
    struct Tags {
        qsizetype open = -1;  // of the first "<name>"
        qsizetype close = -1; // of the first "</name>"
    };
    // The tags of a name, found or made. A field's description has a few names: they are
    // kept in a short list, searched in order, and go to the hash past kFew.
    Tags& slot(QStringView name);
    const Tags* find(QStringView name) const;
    static constexpr std::size_t kFew = 32;

    QStringView current_;
    std::vector<std::pair<QStringView, Tags>> few_;
    QHash<QStringView, Tags> tags_;
    // "<" runs cut short by another "<": no tag, but a prefix search finds them.
    std::vector<std::pair<QStringView, qsizetype>> cutShort_;
};

// A value's text with the server's escapes undone, each once: "&lt;", "&gt;", "&amp;"
// ("&amp;lt;" stays "&lt;").
QString XmlDecodeText(QString text);

// The n-th field (from 1) of a ";"-separated list, untrimmed; empty when n <= 0 or beyond the
// last field.
QString ListField(QStringView list, int n);

} // namespace zelvan
