#include "formats/txml.h"

#include <QVarLengthArray>

#include <algorithm>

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

XmlChildIndex::XmlChildIndex(const TXml& cursor) : current_(cursor.Current) {
    const QStringView text = current_;
    qsizetype at = text.indexOf(QLatin1Char('<'));
    while (at >= 0) {
        const bool closing = at + 1 < text.size() && text[at + 1] == u'/';
        const qsizetype nameStart = at + (closing ? 2 : 1);
        qsizetype end = nameStart;
        while (end < text.size() && text[end] != u'>' && text[end] != u'<')
            ++end;
        if (end >= text.size()) {
            if (!closing)
                cutShort_.emplace_back(text.sliced(nameStart), at);
            break;
        }
        if (text[end] == u'<') {
            // No tag ends here: the search starts again at the next "<", as a substring
            // search for "<name>" would.
            if (!closing)
                cutShort_.emplace_back(text.sliced(nameStart, end - nameStart), at);
            at = end;
            continue;
        }
        const QStringView name = text.sliced(nameStart, end - nameStart);
        // A list repeats a few names thousands of times, and only a name's first tags count:
        // the names just seen are skipped before any hashing.
        bool seen = false;
        const auto& ring = recent_[closing];
        const unsigned filled = std::min<unsigned>(next_[closing], unsigned(ring.size()));
        for (unsigned i = 0; i < filled; ++i)
            seen = seen || ring[i] == name;
        if (!seen) {
            Tags& tags = tags_[name];
            qsizetype& first = closing ? tags.close : tags.open;
            if (first < 0)
                first = at;
            recent_[closing][next_[closing]++ % ring.size()] = name;
        }
        at = text.indexOf(QLatin1Char('<'), end + 1);
    }
}

QStringView XmlChildIndex::view(QStringView name) const {
    // A name holding "<" or ">" matches no tag the pass saw; the plain search decides it.
    if (name.contains(u'<') || name.contains(u'>')) {
        TXml cursor;
        cursor.Current = current_;
        return XmlChildView(cursor, name);
    }
    const auto it = tags_.constFind(name);
    if (it == tags_.cend() || it->open < 0 || it->close < 0)
        return {};
    const qsizetype contentStart = it->open + name.size() + 2;
    return it->close >= contentStart ? current_.sliced(contentStart, it->close - contentStart)
                                     : current_.sliced(it->close, 0);
}

qsizetype XmlChildIndex::firstOpening(QStringView prefix) const {
    qsizetype first = -1;
    const auto earlier = [&first](qsizetype at) {
        if (first < 0 || at < first)
            first = at;
    };
    for (auto it = tags_.cbegin(); it != tags_.cend(); ++it)
        if (it->open >= 0 && it.key().startsWith(prefix))
            earlier(it->open);
    for (const auto& [name, at] : cutShort_)
        if (name.startsWith(prefix))
            earlier(at);
    return first;
}

qsizetype XmlChildIndex::firstClosing(QStringView name) const {
    const auto it = tags_.constFind(name);
    return it == tags_.cend() ? -1 : it->close;
}

QString XmlChildIndex::text(QStringView name) const {
    if (name.isEmpty())
        return {};
    const QStringView child = view(name);
    return child.isNull() ? QString() : child.toString();
}

QString XmlChildText(const TXml& cursor, QStringView name) {
    QString value;
    if (!name.isEmpty())
        XmlChild(cursor, name, value);
    return value;
}
