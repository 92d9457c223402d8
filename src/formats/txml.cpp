#include "formats/txml.h"

namespace {

QString Tag(QLatin1String start, QStringView name) {
    QString tag;
    tag.reserve(start.size() + name.size() + 1);
    tag += start;
    tag += name;
    return tag;
}

QString OpeningTag(QStringView name) {
    return Tag(QLatin1String("<"), name) + QLatin1Char('>');
}

QString ClosingTag(QStringView name) {
    return Tag(QLatin1String("</"), name) + QLatin1Char('>');
}

} // namespace

void XmlPosition(TXml& cursor, QStringView name) {
    // Drop the views before `held` lets go of the text they point into.
    cursor.Rest = {};
    cursor.Current = {};
    cursor.Count = 0;
    cursor.held = cursor.Source;

    const QStringView doc(cursor.held);
    const qsizetype open = doc.indexOf(Tag(QLatin1String("<"), name));
    if (open < 0) {
        return;
    }
    // Whatever the opening tag holds (rest of a longer name, attributes, text) is skipped.
    const qsizetype first = doc.indexOf(QLatin1Char('<'), open + 1);
    if (first < 0) {
        return;
    }
    const qsizetype close = doc.indexOf(ClosingTag(name), first);
    if (close < 0) {
        return;
    }
    cursor.Rest = doc.sliced(first, close - first);
    cursor.Current = cursor.Rest;
}

int XmlNext(TXml& cursor, QStringView name) {
    const QString openTag = OpeningTag(name);
    const QString closeTag = ClosingTag(name);
    const qsizetype open = cursor.Rest.indexOf(openTag);
    const qsizetype close = cursor.Rest.indexOf(closeTag);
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

void XmlChild(const TXml& cursor, QStringView name, QString& value) {
    const QString openTag = OpeningTag(name);
    const qsizetype open = cursor.Current.indexOf(openTag);
    const qsizetype close = cursor.Current.indexOf(ClosingTag(name));
    if (open < 0 || close < 0) {
        return;
    }
    const qsizetype contentStart = open + openTag.size();
    // A closing tag ahead of the opening one reads as an empty child, as XmlNext does.
    value = close >= contentStart
                ? cursor.Current.sliced(contentStart, close - contentStart).toString()
                : QString();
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
