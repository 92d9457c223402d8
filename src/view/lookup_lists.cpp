#include "view/lookup_lists.h"

#include "formats/txml.h"

namespace zelvan {

namespace {

// The first child `name` of the current entry, without a copy; empty when absent.
QStringView childView(const TXml& cursor, const QString& name) {
    return name.isEmpty() ? QStringView() : XmlChildView(cursor, name);
}

// A cursor over one section of the equipment document, as XmlPosition would leave it.
TXml sectionCursor(const EquipLists& equip, const QString& section) {
    TXml cursor;
    cursor.Source = equip.text();
    cursor.held = equip.text(); // shares the buffer the section view points into
    cursor.Rest = equip.section(section);
    cursor.Current = cursor.Rest;
    return cursor;
}

int toIntOr(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

// The filter child of the current entry, trimmed when asked.
QStringView filterOf(const TXml& cursor, const QString& filterChild, bool trim) {
    const QStringView filter = childView(cursor, filterChild);
    return trim ? filter.trimmed() : filter;
}

// Whether an entry's filter child stands for `wanted` (upper case).
bool filterMatches(QStringView filter, const QString& wanted) {
    // Upper-casing never shortens a text: a longer filter cannot match.
    return filter.size() <= wanted.size() &&
           (filter == wanted || filter.toString().toUpper() == wanted);
}

} // namespace

QString EntryCode(const QString& text) {
    const qsizetype at = text.indexOf(QStringLiteral(" : "));
    return at < 0 ? text : text.left(at);
}

ListChoice ChooseList(const QString& listKey, const QString& fieldName, int tControl, int tInfo,
                      const QString& value, const QString& recordKind, CascadeState& cascade) {
    ListChoice c;
    QString key = listKey.toUpper();
    c.value = value;
    if (tControl == 112) {
        if (fieldName == u"ModeTVA" && toIntOr(value, 0) == 0)
            c.value = QStringLiteral("1");
        c.indexValued = true;
        c.wantedItem = toIntOr(c.value, 1);
    }
    if (tInfo == 3) {
        if (tControl != 112)
            key = QStringLiteral("BOOLEAN");
        c.indexValued = true;
        c.wantedItem = c.value.toUpper() == u"TRUE" ? 2 : 1;
    }
    const bool used = recordKind == u"_TVO";
    if (key == u"INFOTYPEVERSION") {
        c.section = QStringLiteral("VNVersions");
        c.filterChild = QStringLiteral("vnModel");
        c.textChild = QStringLiteral("vnVers");
        c.filterValue = cascade.currentModel;
    } else if (key == u"INFOMODELE") {
        cascade.currentModel = c.value.toUpper();
        c.filterValue = cascade.currentBrand;
        c.section = used ? QStringLiteral("Models") : QStringLiteral("VNModels");
        c.filterChild = used ? QStringLiteral("vMark") : QStringLiteral("vnMark");
        c.textChild = used ? QStringLiteral("vModel") : QStringLiteral("vnModel");
    } else if (key == u"INFOMARQUE") {
        cascade.currentBrand = c.value.toUpper();
        // A new vehicle's own brand comes from the new-vehicle list; its trade-in brand from
        // the used-vehicle one.
        const bool usedList =
            used || (recordKind == u"_TVN" && fieldName.toUpper() != u"INFOMARQUE");
        c.section = usedList ? QStringLiteral("Marks") : QStringLiteral("VNMarks");
        c.textChild = usedList ? QStringLiteral("vMark") : QStringLiteral("vnMark");
    } else {
        c.section = QStringLiteral("Pars");
        c.filterChild = QStringLiteral("type");
        c.textChild = QStringLiteral("text");
        c.filterValue = key;
    }
    return c;
}

QStringView EquipLists::section(const QString& section) const {
    const auto it = sections_.constFind(section);
    if (it != sections_.cend())
        return *it;
    // The document's tags are found in one pass the first time: a search from its start for
    // each list was a sixth of a large screen's build. The answer is XmlPosition's.
    if (!tags_) {
        TXml whole;
        whole.Current = doc_;
        tags_ = std::make_shared<XmlChildIndex>(whole, QLatin1Char('S'));
    }
    const QString name = section + u'S';
    const QStringView doc(doc_);
    QStringView found;
    if (const qsizetype open = tags_->firstOpening(name); open >= 0) {
        if (const qsizetype first = doc.indexOf(u'<', open + 1); first >= 0) {
            qsizetype close = tags_->firstClosing(name);
            if (close >= 0 && close < first)
                close = doc.indexOf(QString(QStringLiteral("</") + name + u'>'), first);
            if (close >= 0)
                found = doc.sliced(first, close - first);
        }
    }
    // doc_ shares its buffer with every copy and never changes: the view stays valid.
    sections_.insert(section, found);
    return found;
}

const EquipLists::Walk& EquipLists::walk(const QString& section, const QString& filterChild,
                                         bool trim) const {
    const QString key =
        section + u'\n' + filterChild + (trim ? QStringLiteral("\nT") : QStringLiteral("\nF"));
    auto it = walks_.find(key);
    if (it != walks_.end())
        return *it;
    Walk walk;
    TXml cursor = sectionCursor(*this, section);
    const QStringView whole = cursor.Rest;
    QStringView previous;
    for (;;) {
        const QStringView before = cursor.Rest;
        const int at = XmlNext(cursor, section);
        if (!at)
            break;
        const QStringView filter = filterOf(cursor, filterChild, trim);
        walk.entries.push_back({(before.data() - whole.data()) + at - 1, cursor.Current, filter});
        // A run repeats its filter: only a filter unlike the one before can be a new one.
        if (walk.entries.size() > 1 && filter == previous)
            continue;
        previous = filter;
        const QString upper = filter.toString().toUpper();
        if (!walk.firsts.contains(upper))
            walk.firsts.insert(upper, static_cast<qsizetype>(walk.entries.size()) - 1);
    }
    return *walks_.insert(key, std::move(walk));
}

namespace {
QString runKey(const QString& section, const QString& filterChild, const QString& filterValue,
               const QString& textChild, bool trim) {
    return section + u'\n' + filterChild + u'\n' + filterValue.toUpper() + u'\n' + textChild +
           (trim ? QStringLiteral("\nT") : QStringLiteral("\nF"));
}
} // namespace

const QStringList& EquipLists::runTexts(const QString& section, const QString& filterChild,
                                        const QString& filterValue, const QString& textChild,
                                        bool trim) const {
    const QString key = runKey(section, filterChild, filterValue, textChild, trim);
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        QStringList texts;
        const QString wanted = filterValue.toUpper();
        const Walk& w = walk(section, filterChild, trim);
        const auto first = w.firsts.constFind(wanted);
        if (first != w.firsts.cend()) {
            const std::size_t start = static_cast<std::size_t>(*first);
            TXml cursor = sectionCursor(*this, section);
            if (w.entries[start].current.isNull()) {
                // Its closing tag came before it: a walk from its opening tag is not the one
                // that found it, and is taken as the cursor takes it.
                cursor.Rest = cursor.Rest.sliced(w.entries[start].offset);
                while (XmlNext(cursor, section) &&
                       filterMatches(filterOf(cursor, filterChild, trim), wanted))
                    texts << XmlChildText(cursor, textChild);
            } else {
                // From an entry that closes after its opening tag, a walk from that tag meets
                // the entries the document's walk met after it.
                for (std::size_t i = start; i < w.entries.size(); ++i) {
                    if (!filterMatches(w.entries[i].filter, wanted))
                        break;
                    cursor.Current = w.entries[i].current;
                    texts << XmlChildText(cursor, textChild);
                }
            }
        }
        it = texts_.insert(key, texts);
    }
    return *it;
}

const QStringList& EquipLists::runCodes(const QString& section, const QString& filterChild,
                                        const QString& filterValue, const QString& textChild,
                                        bool trim) const {
    const QString key = runKey(section, filterChild, filterValue, textChild, trim);
    auto it = codes_.find(key);
    if (it == codes_.end()) {
        QStringList codes;
        for (const QString& text : runTexts(section, filterChild, filterValue, textChild, trim))
            codes << EntryCode(text).toUpper();
        it = codes_.insert(key, codes);
    }
    return *it;
}

FilledList FillChoiceList(const EquipLists& equip, const ListChoice& choice, bool itemNumberField) {
    FilledList out;
    const QString value = choice.value.toUpper();
    out.items = equip.runTexts(choice.section, choice.filterChild, choice.filterValue,
                               choice.textChild, false);
    // Each entry's code, upper-cased, read once per document.
    const QStringList& codes = equip.runCodes(choice.section, choice.filterChild,
                                              choice.filterValue, choice.textChild, false);
    for (qsizetype i = 0; i < out.items.size(); ++i) {
        if (codes.at(i) == value || (choice.indexValued && i + 1 == choice.wantedItem))
            out.selected = static_cast<int>(i);
    }
    if (out.selected < 0 && !itemNumberField) {
        out.items << choice.value;
        out.selected = static_cast<int>(out.items.size()) - 1;
    }
    return out;
}

const EquipLists::OptionEntries& EquipLists::optionEntries(const QString& listKey) const {
    auto it = options_.find(listKey);
    if (it == options_.end()) {
        OptionEntries entries;
        TXml cursor = sectionCursor(*this, listKey);
        while (XmlNext(cursor, listKey)) {
            // Both children from one pass over the entry.
            const XmlChildIndex children(cursor);
            entries.texts << children.text(u"eText");
            const QStringView abbr = children.view(u"Abbr");
            entries.abbrList += u';';
            entries.abbrList += abbr;
            QString mark;
            mark.reserve(abbr.size() + 2);
            mark += u';';
            mark += abbr;
            mark += u';';
            entries.marks << std::move(mark).toUpper();
        }
        it = options_.insert(listKey, std::move(entries));
    }
    return *it;
}

FilledListBox FillListBox(const EquipLists& equip, const QString& listKey, const QString& value) {
    FilledListBox out;
    const QString upper = value.toUpper();
    const EquipLists::OptionEntries& entries = equip.optionEntries(listKey);
    out.items = entries.texts;
    out.abbrList = entries.abbrList;
    QStringList chosen;
    // ";A;" can stand in no empty value.
    for (qsizetype i = 0; !upper.isEmpty() && i < entries.marks.size(); ++i) {
        if (upper.contains(entries.marks.at(i))) {
            out.selected.push_back(static_cast<int>(i));
            chosen << entries.texts.at(i);
        }
    }
    out.summary = chosen.join(QStringLiteral(" - "));
    return out;
}

QString ChoiceValue(int selectedIndex, const QString& text, bool indexValued, int tInfo) {
    QString value;
    if (indexValued) {
        value = QString::number(selectedIndex + 1);
        if (tInfo == 3)
            value = value == u"1" ? QStringLiteral("False") : QStringLiteral("True");
    } else {
        value = text;
    }
    return EntryCode(value);
}

QString ListBoxValue(const std::vector<int>& selected, const QString& abbrList) {
    if (selected.empty())
        return {};
    // AbbrList starts with ";", so entry i (0-based) is its field i + 2.
    const QStringList fields = abbrList.split(u';');
    QString value;
    for (int i : selected)
        value += u';' + fields.value(i + 1);
    return value + u';';
}

QStringList DependentItems(const EquipLists& equip, const QString& section,
                           const QString& filterChild, const QString& textChild,
                           const QString& key) {
    if (key.trimmed().isEmpty())
        return {};
    return equip.runTexts(section, filterChild, key.trimmed(), textChild, true);
}

QStringList ParsItems(const EquipLists& equip, const QString& listKey) {
    return equip.runTexts(QStringLiteral("Pars"), QStringLiteral("type"), listKey,
                          QStringLiteral("text"), false);
}

QString UpdatedVersionMemo(const QString& memo, const QString& previous, const QString& now,
                           bool prepend) {
    const qsizetype at = memo.indexOf(previous, 0, Qt::CaseInsensitive);
    if (previous.isEmpty() || at < 0) {
        return prepend ? now.toUpper() + u' ' + memo.trimmed()
                       : memo.trimmed() + u' ' + now.toUpper();
    }
    QString out = memo;
    out.replace(at, previous.size(), now.toUpper());
    return out;
}

} // namespace zelvan
