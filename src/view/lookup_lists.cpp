#include "view/lookup_lists.h"

#include "formats/txml.h"

namespace {

QString child(const TXml& cursor, const QString& name) {
    QString value;
    if (!name.isEmpty())
        XmlChild(cursor, name, value);
    return value;
}

int toIntOr(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

// Calls f(cursor) for each entry of the first run of `section` entries whose filter matches.
template <typename F>
void forMatchingRun(const QString& equipDoc, const QString& section, const QString& filterChild,
                    const QString& filterValue, bool trimFilter, F f) {
    TXml cursor;
    cursor.Source = equipDoc;
    XmlPosition(cursor, QString(section + u'S'));
    bool inRun = false;
    while (XmlNext(cursor, section)) {
        QString filter = child(cursor, filterChild);
        if (trimFilter)
            filter = filter.trimmed();
        const bool matches = filter.toUpper() == filterValue.toUpper();
        if (!matches) {
            if (inRun)
                return;
            continue;
        }
        inRun = true;
        f(cursor);
    }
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

FilledList FillChoiceList(const QString& equipDoc, const ListChoice& choice, bool itemNumberField) {
    FilledList out;
    const QString value = choice.value.toUpper();
    forMatchingRun(equipDoc, choice.section, choice.filterChild, choice.filterValue, false,
                   [&](const TXml& cursor) {
                       const QString text = child(cursor, choice.textChild);
                       out.items << text;
                       const int number = static_cast<int>(out.items.size());
                       if (EntryCode(text.toUpper()) == value ||
                           (choice.indexValued && number == choice.wantedItem))
                           out.selected = number - 1;
                   });
    if (out.selected < 0 && !itemNumberField) {
        out.items << choice.value;
        out.selected = static_cast<int>(out.items.size()) - 1;
    }
    return out;
}

FilledListBox FillListBox(const QString& equipDoc, const QString& listKey, const QString& value) {
    FilledListBox out;
    const QString upper = value.toUpper();
    TXml cursor;
    cursor.Source = equipDoc;
    XmlPosition(cursor, QString(listKey + u'S'));
    QStringList chosen;
    while (XmlNext(cursor, listKey)) {
        const QString text = child(cursor, QStringLiteral("eText"));
        const QString abbr = child(cursor, QStringLiteral("Abbr"));
        out.items << text;
        out.abbrList += u';' + abbr;
        if (upper.contains(u';' + abbr.toUpper() + u';')) {
            out.selected.push_back(static_cast<int>(out.items.size()) - 1);
            chosen << text;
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

QStringList DependentItems(const QString& equipDoc, const QString& section,
                           const QString& filterChild, const QString& textChild,
                           const QString& key) {
    QStringList items;
    if (key.trimmed().isEmpty())
        return items;
    forMatchingRun(equipDoc, section, filterChild, key.trimmed(), true,
                   [&](const TXml& cursor) { items << child(cursor, textChild); });
    return items;
}

QStringList ParsItems(const QString& equipDoc, const QString& listKey) {
    QStringList items;
    forMatchingRun(equipDoc, QStringLiteral("Pars"), QStringLiteral("type"), listKey, false,
                   [&](const TXml& cursor) { items << child(cursor, QStringLiteral("text")); });
    return items;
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
