#include "formats/txml.h"

#include <QVarLengthArray>

namespace {

// "<name", "<name>" or "</name>", built on the stack: the cursor runs for every element of
// every list, and a heap string per search cost more than the search.
class Tag {
public:
    Tag(QLatin1String start, QStringView name, bool closed) {
        chars_.reserve(start.size() + name.size() + 1);
        for (const char c : start)
            chars_.append(QLatin1Char(c));
        chars_.append(name.data(), name.size());
        if (closed)
            chars_.append(QLatin1Char('>'));
    }
    QStringView view() const { return QStringView(chars_.constData(), chars_.size()); }
    qsizetype size() const { return chars_.size(); }

private:
    QVarLengthArray<QChar, 64> chars_;
};

Tag OpeningTag(QStringView name) {
    return Tag(QLatin1String("<"), name, true);
}

Tag ClosingTag(QStringView name) {
    return Tag(QLatin1String("</"), name, true);
}

} // namespace

void XmlPosition(TXml& cursor, QStringView name) {
    // Drop the views before `held` lets go of the text they point into.
    cursor.Rest = {};
    cursor.Current = {};
    cursor.Count = 0;
    cursor.held = cursor.Source;

    const QStringView doc(cursor.held);
    const qsizetype open = doc.indexOf(Tag(QLatin1String("<"), name, false).view());
    if (open < 0) {
        return;
    }
    // Whatever the opening tag holds (rest of a longer name, attributes, text) is skipped.
    const qsizetype first = doc.indexOf(QLatin1Char('<'), open + 1);
    if (first < 0) {
        return;
    }
    const qsizetype close = doc.indexOf(ClosingTag(name).view(), first);
    if (close < 0) {
        return;
    }
    cursor.Rest = doc.sliced(first, close - first);
    cursor.Current = cursor.Rest;
}

int XmlNext(TXml& cursor, QStringView name) {
    const Tag openTag = OpeningTag(name);
    const Tag closeTag = ClosingTag(name);
    const qsizetype open = cursor.Rest.indexOf(openTag.view());
    const qsizetype close = cursor.Rest.indexOf(closeTag.view());
    if (open < 0 || close < 0) {
        return 0;
    }
    const qsizetype contentStart = open + openTag.size();
    // A closing tag ahead of the opening one still consumes up to itself, with nothing read.
    cursor.Current = close >= contentStart ? cursor.Rest.sliced(contentStart, close - contentStart)
                                           : QStringView();
    cursor.Rest = cursor.Rest.sliced(close + closeTag.size());
    return static_cast<int>(open + 1);
}

QStringView XmlChildView(const TXml& cursor, QStringView name) {
    const Tag openTag = OpeningTag(name);
    const qsizetype open = cursor.Current.indexOf(openTag.view());
    const qsizetype close = cursor.Current.indexOf(ClosingTag(name).view());
    if (open < 0 || close < 0) {
        return {};
    }
    const qsizetype contentStart = open + openTag.size();
    // A closing tag ahead of the opening one reads as an empty child, as XmlNext does.
    return close >= contentStart ? cursor.Current.sliced(contentStart, close - contentStart)
                                 : cursor.Current.sliced(close, 0);
}

void XmlChild(const TXml& cursor, QStringView name, QString& value) {
    const QStringView child = XmlChildView(cursor, name);
    if (!child.isNull()) {
        value = child.toString();
    }
}

QString ListField(QStringView list, int n) {
    // Fields are counted by separators; guarding n keeps the count from running below INT_MIN.
    if (n <= 0) {
        return {};
    }
    qsizetype start = 0;
    for (int field = 1; field < n; ++field) {
        const qsizetype sep = list.indexOf(QLatin1Char(';'), start);
        if (sep < 0) {
            return {};
        }
        start = sep + 1;
    }
    const qsizetype end = list.indexOf(QLatin1Char(';'), start);
    return (end < 0 ? list.sliced(start) : list.sliced(start, end - start)).toString();
}

QString XmlDecodeText(QString text) {
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

QString XmlChildText(const TXml& cursor, QStringView name) {
    QString value;
    if (!name.isEmpty())
        XmlChild(cursor, name, value);
    return value;
}
