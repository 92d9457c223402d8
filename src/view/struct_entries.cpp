#include "view/struct_entries.h"

#include <cmath>

namespace {
QString child(const TXml& cursor, QStringView name) {
    QString value;
    XmlChild(cursor, name, value);
    return value;
}
} // namespace

int ToIntDefault(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

PageEntry ReadPageEntry(const TXml& cursor) {
    return {child(cursor, u"descInfo"), child(cursor, u"idNum"), child(cursor, u"txtInfo"),
            child(cursor, u"vInfo"),    child(cursor, u"tag"),   child(cursor, u"defval")};
}

FieldEntry ReadFieldEntry(const TXml& cursor) {
    FieldEntry f;
    f.descInfo = child(cursor, u"descInfo");
    f.vInfo = child(cursor, u"vInfo");
    f.txtInfo = DecodeCaption(child(cursor, u"txtInfo"));
    f.tControl = ToIntDefault(child(cursor, u"tControl"), 0);
    f.tInfo = ToIntDefault(child(cursor, u"tInfo"), 0);
    f.left = ToIntDefault(child(cursor, u"left"), 20);
    f.top = ToIntDefault(child(cursor, u"top"), 20);
    f.width = ToIntDefault(child(cursor, u"width"), 20);
    f.height = ToIntDefault(child(cursor, u"height"), 20);
    f.length = ToIntDefault(child(cursor, u"length"), 0);
    f.color = ToIntDefault(child(cursor, u"color"), 0);
    f.tag = child(cursor, u"tag");
    f.notNull = child(cursor, u"notNull").compare(u"TRUE", Qt::CaseInsensitive) == 0;
    f.enabled = child(cursor, u"enabled");
    f.fieldInfo = child(cursor, u"fieldInfo");
    f.defval = child(cursor, u"defval");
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
