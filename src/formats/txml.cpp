#include "formats/txml.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace zelvan {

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

// Where `tag` first stands in `text`, as QStringView::indexOf answers. The tag sought is most
// often a few lines away, where Qt's search spends more setting up its skip table than a plain
// walk takes to find it; the plain walk covers the near text, Qt's search the rest.
qsizetype FindTag(QStringView text, QStringView tag) {
    constexpr qsizetype kNear = 512;
    const qsizetype m = tag.size();
    const qsizetype last = text.size() - m; // the last position a match can start at
    if (m == 0)
        return text.indexOf(tag);
    const char16_t* s = text.utf16();
    const char16_t* t = tag.utf16();
    const char16_t lead = t[0];
    const qsizetype nearEnd = std::min(last, kNear);
    for (qsizetype i = 0; i <= nearEnd; ++i) {
        if (s[i] != lead)
            continue;
        qsizetype k = 1;
        while (k < m && s[i + k] == t[k])
            ++k;
        if (k == m)
            return i;
    }
    if (last <= kNear)
        return -1;
    const qsizetype at = text.sliced(kNear + 1).indexOf(tag);
    return at < 0 ? -1 : kNear + 1 + at;
}

} // namespace

void XmlPosition(TXml& cursor, QStringView name) {
    // Drop the views before `held` lets go of the text they point into.
    cursor.Rest = {};
    cursor.Current = {};
    cursor.Count = 0;
    cursor.held = cursor.Source;

    const QStringView doc(cursor.held);
    const qsizetype open = FindTag(doc, Tag(QLatin1String("<"), name, false).view());
    if (open < 0) {
        return;
    }
    // Whatever the opening tag holds (rest of a longer name, attributes, text) is skipped.
    const qsizetype first = doc.indexOf(QLatin1Char('<'), open + 1);
    if (first < 0) {
        return;
    }
    const qsizetype after = FindTag(doc.sliced(first), ClosingTag(name).view());
    if (after < 0) {
        return;
    }
    const qsizetype close = first + after;
    cursor.Rest = doc.sliced(first, close - first);
    cursor.Current = cursor.Rest;
}

int XmlNext(TXml& cursor, QStringView name) {
    const Tag openTag = OpeningTag(name);
    const Tag closeTag = ClosingTag(name);
    const qsizetype open = FindTag(cursor.Rest, openTag.view());
    const qsizetype close = FindTag(cursor.Rest, closeTag.view());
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
    const qsizetype open = FindTag(cursor.Current, openTag.view());
    const qsizetype close = FindTag(cursor.Current, ClosingTag(name).view());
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

namespace {
// Where the next "<" stands at or after `from`; -1 when none. A plain walk: the next one is
// most often a few characters away, nearer than a library search pays for its setup.
qsizetype NextBracket(const char16_t* s, qsizetype size, qsizetype from) {
    for (qsizetype i = from; i < size; ++i)
        if (s[i] == u'<')
            return i;
    return -1;
}

bool SameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (x[i] != y[i])
            return false;
    return true;
}
} // namespace

XmlChildIndex::XmlChildIndex(const TXml& cursor) : XmlChildIndex(cursor, QChar()) {}

XmlChildIndex::XmlChildIndex(const TXml& cursor, QChar mark) : current_(cursor.Current) {
    const QStringView text = current_;
    const bool everyTag = mark.isNull();
    const char16_t wanted = mark.unicode();
    const char16_t* s = text.utf16();
    const qsizetype size = text.size();
    // The last opening and closing names recorded.
    std::array<std::array<QStringView, 4>, 2> recent{};
    std::array<unsigned, 2> next{};
    qsizetype at = NextBracket(s, size, 0);
    while (at >= 0) {
        const bool closing = at + 1 < size && s[at + 1] == u'/';
        const qsizetype nameStart = at + (closing ? 2 : 1);
        qsizetype end = nameStart;
        bool holds = everyTag;
        while (end < size && s[end] != u'>' && s[end] != u'<') {
            holds = holds || s[end] == wanted;
            ++end;
        }
        if (end >= size) {
            if (!closing && holds)
                cutShort_.emplace_back(text.sliced(nameStart), at);
            break;
        }
        if (s[end] == u'<') {
            // No tag ends here: the search starts again at the next "<", as a substring
            // search for "<name>" would.
            if (!closing && holds)
                cutShort_.emplace_back(text.sliced(nameStart, end - nameStart), at);
            at = end;
            continue;
        }
        if (!holds) {
            at = NextBracket(s, size, end + 1);
            continue;
        }
        const QStringView name = text.sliced(nameStart, end - nameStart);
        // A list repeats a few names thousands of times, and only a name's first tags count:
        // the names just seen are skipped before any hashing.
        bool seen = false;
        const auto& ring = recent[closing];
        const unsigned filled = std::min<unsigned>(next[closing], unsigned(ring.size()));
        for (unsigned i = 0; i < filled && !seen; ++i)
            seen = SameName(ring[i], name);
        if (!seen) {
            Tags& tags = slot(name);
            qsizetype& first = closing ? tags.close : tags.open;
            if (first < 0)
                first = at;
            recent[closing][next[closing]++ % ring.size()] = name;
        }
        at = NextBracket(s, size, end + 1);
    }
}

XmlChildIndex::Tags& XmlChildIndex::slot(QStringView name) {
    if (tags_.isEmpty()) {
        for (auto& [known, tags] : few_)
            if (SameName(known, name))
                return tags;
        if (few_.size() < kFew) {
            if (few_.empty())
                few_.reserve(kFew);
            few_.emplace_back(name, Tags{});
            return few_.back().second;
        }
        for (const auto& [known, tags] : few_)
            tags_.insert(known, tags);
        few_.clear();
    }
    return tags_[name];
}

const XmlChildIndex::Tags* XmlChildIndex::find(QStringView name) const {
    if (tags_.isEmpty()) {
        for (const auto& [known, tags] : few_)
            if (SameName(known, name))
                return &tags;
        return nullptr;
    }
    const auto it = tags_.constFind(name);
    return it == tags_.cend() ? nullptr : &*it;
}

QStringView XmlChildIndex::view(QStringView name) const {
    // A name holding "<" or ">" matches no tag the pass saw; the plain search decides it.
    for (const QChar c : name) {
        if (c == u'<' || c == u'>') {
            TXml cursor;
            cursor.Current = current_;
            return XmlChildView(cursor, name);
        }
    }
    const Tags* tags = find(name);
    if (!tags || tags->open < 0 || tags->close < 0)
        return {};
    const qsizetype contentStart = tags->open + name.size() + 2;
    return tags->close >= contentStart ? current_.sliced(contentStart, tags->close - contentStart)
                                       : current_.sliced(tags->close, 0);
}

qsizetype XmlChildIndex::firstOpening(QStringView prefix) const {
    qsizetype first = -1;
    const auto earlier = [&first](qsizetype at) {
        if (first < 0 || at < first)
            first = at;
    };
    for (const auto& [name, tags] : few_)
        if (tags.open >= 0 && name.startsWith(prefix))
            earlier(tags.open);
    for (auto it = tags_.cbegin(); it != tags_.cend(); ++it)
        if (it->open >= 0 && it.key().startsWith(prefix))
            earlier(it->open);
    for (const auto& [name, at] : cutShort_)
        if (name.startsWith(prefix))
            earlier(at);
    return first;
}

qsizetype XmlChildIndex::firstClosing(QStringView name) const {
    const Tags* tags = find(name);
    return tags ? tags->close : -1;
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

} // namespace zelvan
