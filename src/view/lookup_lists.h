#pragma once
// Choice lists and option lists from the equipment reply, and the values they stand for.
// Sections are runs of entries: a list is the first run whose filter child matches.

#include "formats/txml.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

namespace zelvan {

// The equipment document with its sections found once: every list of a load is read from
// it, and scanning the whole document again for each list was most of a load's time.
class EquipLists {
public:
    EquipLists() = default;
    explicit EquipLists(QString doc) : doc_(std::move(doc)) {}

    const QString& text() const { return doc_; }
    // The container of `section` + "S", as the cursor positions on it; empty when absent.
    QStringView section(const QString& section) const;

    // The text children of the run of `section` entries that starts at the first entry whose
    // filter child, upper-cased (and trimmed when asked), equals `filterValue` upper-cased, and
    // ends before the first entry after it that does not match: read once per document (fields
    // often share a list). Each section and filter is walked once for all its lists.
    const QStringList& runTexts(const QString& section, const QString& filterChild,
                                const QString& filterValue, const QString& textChild,
                                bool trim) const;

    // The code of each of those texts (before " : "), upper-cased.
    const QStringList& runCodes(const QString& section, const QString& filterChild,
                                const QString& filterValue, const QString& textChild,
                                bool trim) const;

    // The texts and abbreviations of the entries of an option list, read once per document.
    struct OptionEntries {
        QStringList texts;
        QStringList marks; // ";ABBR;" of each entry, upper-cased, as it stands in a value
        QString abbrList;  // ";A;B;C"
    };
    const OptionEntries& optionEntries(const QString& listKey) const;

private:
    QString doc_;
    mutable std::shared_ptr<const XmlChildIndex> tags_; // the document's tags, found once
    mutable QHash<QString, QStringView> sections_;
    // One walk of a section's entries under a filter child (trimmed or not), kept: each
    // list is a run of it.
    struct Walk {
        struct Entry {
            qsizetype offset;    // of its opening tag in the section
            QStringView current; // as XmlNext left it; null when its closing tag came first
            QStringView filter;  // its filter child, trimmed when the walk trims
        };
        std::vector<Entry> entries;
        QHash<QString, qsizetype> firsts; // upper-cased filter -> its first entry
    };
    const Walk& walk(const QString& section, const QString& filterChild, bool trim) const;
    mutable QHash<QString, Walk> walks_;
    mutable QHash<QString, QStringList> texts_;
    mutable QHash<QString, QStringList> codes_;
    mutable QHash<QString, OptionEntries> options_;
};

// What the loader fills a choice field (tControl 111/112) from.
struct ListChoice {
    QString section;     // "Pars", "Marks", "Models", "VNMarks", "VNModels", "VNVersions"
    QString filterChild; // empty: every entry matches
    QString textChild;
    QString filterValue; // compared in upper case
    bool indexValued = false;
    int wantedItem = 1; // 1-based, for index-valued fields
    QString value;      // the field's value, ModeTVA's "0" or empty made "1"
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
FilledList FillChoiceList(const EquipLists& equip, const ListChoice& choice, bool itemNumberField);

struct FilledListBox {
    QStringList items;
    QString abbrList;          // ";A;B;C"
    std::vector<int> selected; // indices of entries whose ";Abbr;" occurs in the value
    QString summary;           // selected texts joined by " - "
};
FilledListBox FillListBox(const EquipLists& equip, const QString& listKey, const QString& value);

// The stored value of a choice field after the user's choice.
QString ChoiceValue(int selectedIndex, const QString& text, bool indexValued, int tInfo);

// ";A;C;" from the selected entries (0-based indices) and the list's AbbrList; empty when
// nothing is selected.
QString ListBoxValue(const std::vector<int>& selected, const QString& abbrList);

// The entries of the first run whose filter child, trimmed and upper case, equals the key;
// empty when the key (trimmed) is empty or nothing matches.
QStringList DependentItems(const EquipLists& equip, const QString& section,
                           const QString& filterChild, const QString& textChild,
                           const QString& key);

// The texts of the Pars entries of that type (a grid column's choices).
QStringList ParsItems(const EquipLists& equip, const QString& listKey);

// The version memo after a model (prepend) or type-version (append) change: the previous
// text is replaced by the new one in upper case, or the new one added when the previous is
// not in the memo.
QString UpdatedVersionMemo(const QString& memo, const QString& previous, const QString& now,
                           bool prepend);

// The part of an entry text before its first " : ".
QString EntryCode(const QString& text);

} // namespace zelvan
