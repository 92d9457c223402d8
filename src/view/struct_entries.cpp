#include "view/struct_entries.h"

#include <cmath>

namespace zelvan {

int ToIntDefault(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

PageEntry ReadPageEntry(const TXml& cursor) {
    const XmlChildIndex c(cursor);
    return {c.text(u"descInfo"), c.text(u"idNum"), c.text(u"txtInfo"),
            c.text(u"vInfo"),    c.text(u"tag"),   c.text(u"defval")};
}

// Sixteen children of every field of a large description: one pass over the entry, not one
// search per child.
FieldEntry ReadFieldEntry(const TXml& cursor) {
    const XmlChildIndex c(cursor);
    FieldEntry f;
    f.descInfo = c.text(u"descInfo");
    f.vInfo = c.text(u"vInfo");
    f.txtInfo = DecodeCaption(c.text(u"txtInfo"));
    f.tControl = ToIntDefault(c.text(u"tControl"), 0);
    f.tInfo = ToIntDefault(c.text(u"tInfo"), 0);
    f.left = ToIntDefault(c.text(u"left"), 20);
    f.top = ToIntDefault(c.text(u"top"), 20);
    f.width = ToIntDefault(c.text(u"width"), 20);
    f.height = ToIntDefault(c.text(u"height"), 20);
    f.length = ToIntDefault(c.text(u"length"), 0);
    f.color = ToIntDefault(c.text(u"color"), 0);
    f.tag = c.text(u"tag");
    f.notNull = c.text(u"notNull").compare(u"TRUE", Qt::CaseInsensitive) == 0;
    f.enabled = c.text(u"enabled");
    f.fieldInfo = c.text(u"fieldInfo");
    f.defval = c.text(u"defval");
    return f;
}

QString DecodeCaption(QString text) {
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return text;
}

ListNames SplitFieldInfo(const QString& fieldInfo, const QString& fieldName) {
    const qsizetype p = fieldInfo.indexOf(u';');
    if (p < 0)
        return {fieldInfo, fieldName};
    return {fieldInfo.left(p), fieldInfo.mid(p + 1, 200)};
}

QString MakeRightsToken(const QString& tag) {
    return u';' + tag.toUpper() + u';';
}

int TwipsToPixels(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

int TwipsTopToPixels(int twips) {
    return TwipsToPixels(twips) - 35;
}

int TwipsHeightToPixels(int twips) {
    const int px = TwipsToPixels(twips);
    return px < 18 ? 18 : px;
}

int CaptionLabelLeft(int x) {
    if (x <= 93)
        return 5;
    if (x <= 400)
        return x - 48;
    return x - 22;
}

} // namespace zelvan
