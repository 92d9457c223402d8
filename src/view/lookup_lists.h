#pragma once
// Choice lists and option lists from the equipment reply, and the values they stand for.
// Sections are runs of entries: a list is the first run whose filter child matches.

#include <QString>
#include <QStringList>
#include <vector>

// What the loader fills a choice field (tControl 111/112) from.
struct ListChoice {
    QString section;      // "Pars", "Marks", "Models", "VNMarks", "VNModels", "VNVersions"
    QString filterChild;  // empty: every entry matches
    QString textChild;
    QString filterValue;  // compared in upper case
    bool indexValued = false;
    int wantedItem = 1;   // 1-based, for index-valued fields
    QString value;        // the field's value, ModeTVA's "0" or empty made "1"
};

// Brand and model of the last brand and model fields filled in one structure pass.
struct CascadeState {
    QString currentBrand;
    QString currentModel;
};

ListChoice ChooseList(const QString& listKey, const QString& fieldName, int tControl, int tInfo,
                      const QString& value, const QString& recordKind, CascadeState& cascade);

struct FilledList {
    QStringList items;
    int selected = -1; // index into items, -1 for none
};

// Fills from the equipment document; when nothing matches and the field is not an item
// number (112), the value itself is added last and selected.
FilledList FillChoiceList(const QString& equipDoc, const ListChoice& choice, bool itemNumberField);

struct FilledListBox {
    QStringList items;
    QString abbrList;            // ";A;B;C"
    std::vector<int> selected;   // indices of entries whose ";Abbr;" occurs in the value
    QString summary;             // selected texts joined by " - "
};
FilledListBox FillListBox(const QString& equipDoc, const QString& listKey, const QString& value);

// The stored value of a choice field after the user's choice.
QString ChoiceValue(int selectedIndex, const QString& text, bool indexValued, int tInfo);

// ";A;C;" from the selected entries (0-based indices) and the list's AbbrList; empty when
// nothing is selected.
QString ListBoxValue(const std::vector<int>& selected, const QString& abbrList);

// The entries of the first run whose filter child, trimmed and upper case, equals the key;
// empty when the key (trimmed) is empty or nothing matches.
QStringList DependentItems(const QString& equipDoc, const QString& section,
                           const QString& filterChild, const QString& textChild,
                           const QString& key);

// The texts of the Pars entries of that type (a grid column's choices).
QStringList ParsItems(const QString& equipDoc, const QString& listKey);

// The version memo after a model (prepend) or type-version (append) change: the previous
// text is replaced by the new one in upper case, or the new one added when the previous is
// not in the memo.
QString UpdatedVersionMemo(const QString& memo, const QString& previous, const QString& now,
                           bool prepend);

// The part of an entry text before its first " : ".
QString EntryCode(const QString& text);
