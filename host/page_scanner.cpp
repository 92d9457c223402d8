#include "page_scanner.h"

#include <QRegularExpression>

namespace zelvan {

namespace {

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isNameStart(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

struct Tag {
    QString name; // lower case
    bool closing = false;
    std::vector<std::pair<QString, QString>> attributes;
};

class Scanner {
public:
    explicit Scanner(QStringView html) : s_(html) {}

    // Next tag from the current position; nullopt at the end of the page.
    std::optional<Tag> nextTag() {
        while (pos_ < s_.size()) {
            const qsizetype lt = s_.indexOf(u'<', pos_);
            if (lt < 0 || lt + 1 >= s_.size()) {
                pos_ = s_.size();
                return std::nullopt;
            }
            pos_ = lt + 1;
            tagStart_ = lt;
            if (s_.mid(pos_).startsWith(u"!--")) {
                const qsizetype end = s_.indexOf(u"-->", pos_ + 3);
                pos_ = end < 0 ? s_.size() : end + 3;
                continue;
            }
            Tag tag;
            if (s_[pos_] == u'/') {
                tag.closing = true;
                ++pos_;
            }
            if (pos_ >= s_.size() || !isNameStart(s_[pos_]))
                continue; // a lone '<', a doctype or a processing instruction
            const qsizetype nameStart = pos_;
            while (pos_ < s_.size() && !isSpace(s_[pos_]) && s_[pos_] != u'>' && s_[pos_] != u'/')
                ++pos_;
            tag.name = s_.mid(nameStart, pos_ - nameStart).toString().toLower();
            readAttributes(tag);
            return tag;
        }
        return std::nullopt;
    }

    // Raw text elements: their content is not markup, so an "<object" inside a script is text.
    void skipRawText(const QString& name) {
        const QString end = QStringLiteral("</") + name;
        const qsizetype at = s_.indexOf(end, pos_, Qt::CaseInsensitive);
        pos_ = at < 0 ? s_.size() : at;
    }

    qsizetype position() const { return pos_; }
    qsizetype tagStart() const { return tagStart_; } // the '<' of the last tag returned

private:
    void skipSpaces() {
        while (pos_ < s_.size() && isSpace(s_[pos_]))
            ++pos_;
    }

    void readAttributes(Tag& tag) {
        for (;;) {
            skipSpaces();
            if (pos_ >= s_.size())
                return;
            const QChar c = s_[pos_];
            if (c == u'>') {
                ++pos_;
                return;
            }
            if (c == u'/') { // self-closing mark, or stray slash
                ++pos_;
                continue;
            }
            const qsizetype nameStart = pos_;
            while (pos_ < s_.size() && !isSpace(s_[pos_]) && s_[pos_] != u'>' && s_[pos_] != u'=' &&
                   !(s_[pos_] == u'/' && pos_ > nameStart))
                ++pos_;
            const QString name = s_.mid(nameStart, pos_ - nameStart).toString().toLower();
            skipSpaces();
            QString value;
            if (pos_ < s_.size() && s_[pos_] == u'=') {
                ++pos_;
                skipSpaces();
                value = readValue();
            }
            tag.attributes.emplace_back(name, DecodeCharacterReferences(value));
        }
    }

    QString readValue() {
        if (pos_ >= s_.size())
            return {};
        const QChar quote = s_[pos_];
        if (quote == u'"' || quote == u'\'') {
            const qsizetype end = s_.indexOf(quote, pos_ + 1);
            const qsizetype stop = end < 0 ? s_.size() : end;
            const QString v = s_.mid(pos_ + 1, stop - pos_ - 1).toString();
            pos_ = end < 0 ? s_.size() : end + 1;
            return v;
        }
        // Unquoted: up to a blank or '>' (a '/' belongs to the value, as in a browser).
        const qsizetype start = pos_;
        while (pos_ < s_.size() && !isSpace(s_[pos_]) && s_[pos_] != u'>')
            ++pos_;
        return s_.mid(start, pos_ - start).toString();
    }

    QStringView s_;
    qsizetype pos_ = 0;
    qsizetype tagStart_ = 0;
};

bool isRawText(const Tag& tag) {
    return tag.name == u"script" || tag.name == u"style";
}

// Elements without content: a class on them marks no text.
bool isVoid(const Tag& tag) {
    static const QStringList names{"area",  "base", "br",   "col",   "embed",  "hr", "img",
                                   "input", "link", "meta", "param", "source", "wbr"};
    return names.contains(tag.name);
}

QString attributeOf(const Tag& tag, QStringView name) {
    for (const auto& [n, v] : tag.attributes)
        if (n == name)
            return v;
    return {};
}

bool marksMessage(const Tag& tag) {
    if (attributeOf(tag, u"role").compare(u"alert", Qt::CaseInsensitive) == 0)
        return true;
    static const QStringList classes{"erreur", "error", "alert", "message"};
    const QStringList own =
        attributeOf(tag, u"class")
            .toLower()
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& c : own)
        if (classes.contains(c))
            return true;
    return false;
}

// Markup dropped, references decoded, blanks collapsed.
QString plainText(QStringView html) {
    QString text;
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar next = i + 1 < html.size() ? html[i + 1] : QChar();
        if (html[i] == u'<' && (isNameStart(next) || next == u'/' || next == u'!')) {
            const qsizetype end = html.indexOf(u'>', i + 1);
            i = end < 0 ? html.size() : end + 1;
            text += u' ';
            continue;
        }
        text += html[i++];
    }
    return DecodeCharacterReferences(text).simplified();
}

} // namespace

QString PageObject::attribute(QStringView name) const {
    for (const auto& [n, v] : attributes)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QString DecodeCharacterReferences(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype semi = text[i] == u'&' ? text.indexOf(u';', i + 1) : -1;
        // Named references are short; a long run is a lone '&' followed by text.
        if (semi < 0 || semi - i > 10) {
            out += text[i++];
            continue;
        }
        const QStringView ref = text.mid(i + 1, semi - i - 1);
        std::optional<char32_t> decoded;
        if (ref == u"amp")
            decoded = U'&';
        else if (ref == u"quot")
            decoded = U'"';
        else if (ref == u"apos")
            decoded = U'\'';
        else if (ref == u"lt")
            decoded = U'<';
        else if (ref == u"gt")
            decoded = U'>';
        else if (ref == u"nbsp")
            decoded = U'\u00A0';
        else if (ref.size() > 1 && ref[0] == u'#') {
            bool ok = false;
            const bool hex = ref[1] == u'x' || ref[1] == u'X';
            const uint code = ref.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
                decoded = static_cast<char32_t>(code);
        }
        if (!decoded) {
            out += text[i++];
            continue;
        }
        out += QString::fromUcs4(&*decoded, 1);
        i = semi + 1;
    }
    return out;
}

std::vector<PageObject> ScanPageObjects(QStringView html) {
    std::vector<PageObject> objects;
    std::vector<size_t> open; // indexes into objects of the <object> elements still open
    Scanner scanner(html);
    while (const std::optional<Tag> tag = scanner.nextTag()) {
        if (tag->closing) {
            if (tag->name == u"object" && !open.empty())
                open.pop_back();
            continue;
        }
        if (tag->name == u"script" || tag->name == u"style") {
            scanner.skipRawText(tag->name);
        } else if (tag->name == u"object") {
            objects.push_back({tag->attributes, {}});
            open.push_back(objects.size() - 1);
        } else if (tag->name == u"param" && !open.empty()) {
            objects[open.back()].params.push_back(
                {attributeOf(*tag, u"name"), attributeOf(*tag, u"value")});
        }
    }
    return objects;
}

QString PageForm::attribute(QStringView name) const {
    for (const auto& [n, v] : attributes)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

std::vector<PageForm> ScanPageForms(QStringView html) {
    std::vector<PageForm> forms;
    bool open = false;
    Scanner scanner(html);
    while (const std::optional<Tag> tag = scanner.nextTag()) {
        if (tag->closing) {
            if (tag->name == u"form")
                open = false;
        } else if (isRawText(*tag)) {
            scanner.skipRawText(tag->name);
        } else if (tag->name == u"form" && !open) {
            forms.push_back({tag->attributes, {}});
            open = true;
        } else if (tag->name == u"input" && open) {
            QString type = attributeOf(*tag, u"type").trimmed().toLower();
            if (type.isEmpty())
                type = QStringLiteral("text");
            forms.back().inputs.push_back(
                {type, attributeOf(*tag, u"name"), attributeOf(*tag, u"value")});
        }
    }
    return forms;
}

QString PageMessageText(QStringView html) {
    Scanner scanner(html);
    while (const std::optional<Tag> tag = scanner.nextTag()) {
        if (tag->closing)
            continue;
        if (isRawText(*tag)) {
            scanner.skipRawText(tag->name);
            continue;
        }
        if (isVoid(*tag) || !marksMessage(*tag))
            continue;
        // The element's content runs to its own end tag: same-named elements nest.
        const qsizetype start = scanner.position();
        qsizetype end = html.size();
        int depth = 0;
        while (const std::optional<Tag> inner = scanner.nextTag()) {
            if (isRawText(*inner) && !inner->closing) {
                scanner.skipRawText(inner->name);
            } else if (inner->name == tag->name) {
                if (!inner->closing) {
                    ++depth;
                } else if (depth-- == 0) {
                    end = scanner.tagStart();
                    break;
                }
            }
        }
        const QString text = plainText(html.mid(start, end - start));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

std::optional<PageObject> FindObjectOfClass(const std::vector<PageObject>& objects,
                                            const Guid& clsid) {
    for (const PageObject& o : objects) {
        const QString classId = o.attribute(u"classid");
        if (!classId.trimmed().startsWith(u"clsid:", Qt::CaseInsensitive))
            continue;
        if (Guid::parse(classId) == clsid)
            return o;
    }
    return std::nullopt;
}

} // namespace zelvan
