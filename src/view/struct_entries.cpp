#include "view/struct_entries.h"

#include <cmath>

int ToIntDefault(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

PageEntry ReadPageEntry(const TXml& cursor) {
    return {XmlChildText(cursor, u"descInfo"), XmlChildText(cursor, u"idNum"), XmlChildText(cursor, u"txtInfo"),
            XmlChildText(cursor, u"vInfo"),    XmlChildText(cursor, u"tag"),   XmlChildText(cursor, u"defval")};
}

FieldEntry ReadFieldEntry(const TXml& cursor) {
    FieldEntry f;
    f.descInfo = XmlChildText(cursor, u"descInfo");
    f.vInfo = XmlChildText(cursor, u"vInfo");
    f.txtInfo = DecodeCaption(XmlChildText(cursor, u"txtInfo"));
    f.tControl = ToIntDefault(XmlChildText(cursor, u"tControl"), 0);
    f.tInfo = ToIntDefault(XmlChildText(cursor, u"tInfo"), 0);
    f.left = ToIntDefault(XmlChildText(cursor, u"left"), 20);
    f.top = ToIntDefault(XmlChildText(cursor, u"top"), 20);
    f.width = ToIntDefault(XmlChildText(cursor, u"width"), 20);
    f.height = ToIntDefault(XmlChildText(cursor, u"height"), 20);
    f.length = ToIntDefault(XmlChildText(cursor, u"length"), 0);
    f.color = ToIntDefault(XmlChildText(cursor, u"color"), 0);
    f.tag = XmlChildText(cursor, u"tag");
    f.notNull = XmlChildText(cursor, u"notNull").compare(u"TRUE", Qt::CaseInsensitive) == 0;
    f.enabled = XmlChildText(cursor, u"enabled");
    f.fieldInfo = XmlChildText(cursor, u"fieldInfo");
    f.defval = XmlChildText(cursor, u"defval");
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
