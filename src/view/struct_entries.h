#pragma once
// Reading the structure description's entries (axStruct) and the small conversions the
// structure loader applies to them.

#include "formats/txml.h"

#include <QString>

namespace zelvan {

struct PageEntry {
    QString descInfo; // record kind: _TVO, _TVD, _TVN, _TCL
    QString idNum;    // page number as written ("1", not "01")
    QString txtInfo;  // tab caption, used unchanged
    QString vInfo;    // group of the tab's fields
    QString tag;      // table name
    QString defval;   // control-name prefix
};

struct FieldEntry {
    QString descInfo; // group of the tab it belongs to
    QString vInfo;    // field name
    QString txtInfo;  // caption, entities decoded
    int tControl = 0;
    int tInfo = 0;
    int left = 20, top = 20, width = 20, height = 20; // twips
    int length = 0;
    int color = 0;
    QString tag; // groups allowed to edit, ";"-separated
    bool notNull = false;
    QString enabled;
    QString fieldInfo;
    QString defval;
};

// The entry in cursor.Current; missing children read as empty, numbers as their defaults.
PageEntry ReadPageEntry(const TXml& cursor);
FieldEntry ReadFieldEntry(const TXml& cursor);

// "&amp;", "&lt;", "&gt;" to "&", "<", ">", all occurrences, in that order.
QString DecodeCaption(QString text);

// The decimal text as an integer, or `fallback` when it is not one.
int ToIntDefault(const QString& text, int fallback);

struct ListNames {
    QString ListName; // fieldInfo before its first ";" (all of it without one)
    QString ListKey;  // after it, at most 200 characters; the field name without one
};
ListNames SplitFieldInfo(const QString& fieldInfo, const QString& fieldName);

// ";" + tag in upper case + ";".
QString MakeRightsToken(const QString& tag);

// Twips to pixels: left and width rounded from /15; top rounded, minus 35; height rounded,
// at least 18.
int TwipsToPixels(int twips);
int TwipsTopToPixels(int twips);
int TwipsHeightToPixels(int twips);

// Left of a caption label from the field's left x in pixels.
int CaptionLabelLeft(int xPixels);

} // namespace zelvan
