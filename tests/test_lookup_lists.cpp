// Choice and option lists from an equipment reply: which list a field draws from, what it
// shows and selects, the values the user's choices store, the cascades and the version memo.

#include "view/lookup_lists.h"

#include <QTest>

using namespace zelvan;

namespace {
// The fixture's order matters. The ENERGIE entries are broken off by BOOLEAN and MODETVA, and LATE
// RUN comes last, so a reader that gathered every ENERGIE entry would return it and fail. The
// third model's brand is spelt " peugeot " to exercise trimming and case folding. Adding or moving
// entries changes the items and indexes expected by the tests below.
const QString kEquip = QStringLiteral(
    "<AxInfoEquip><LogItems></LogItems>"
    "<ParsS>"
    "<Pars><type>COULEUR</type><text>ROUGE</text></Pars>"
    "<Pars><type>ENERGIE</type><text>ESSENCE</text></Pars>"
    "<Pars><type>ENERGIE</type><text>DIESEL : gazole</text></Pars>"
    "<Pars><type>BOOLEAN</type><text>Non</text></Pars>"
    "<Pars><type>BOOLEAN</type><text>Oui</text></Pars>"
    "<Pars><type>MODETVA</type><text>TVA sur marge</text></Pars>"
    "<Pars><type>MODETVA</type><text>TVA normale</text></Pars>"
    "<Pars><type>ENERGIE</type><text>LATE RUN</text></Pars>"
    "</ParsS>"
    "<MarksS><Marks><vMark>DACIA</vMark></Marks><Marks><vMark>PEUGEOT</vMark></Marks></MarksS>"
    "<ModelsS><Models><vMark>DACIA</vMark><vModel>SANDERO</vModel></Models>"
    "<Models><vMark>DACIA</vMark><vModel>DUSTER</vModel></Models>"
    "<Models><vMark> peugeot </vMark><vModel>208</vModel></Models></ModelsS>"
    "<VNMarksS><VNMarks><vnMark>VOLKSWAGEN</vnMark></VNMarks></VNMarksS>"
    "<VNModelsS><VNModels><vnMark>VOLKSWAGEN</vnMark><vnModel>GOLF</vnModel></VNModels></VNModelsS>"
    "<VNVersionsS><VNVersions><vnModel>GOLF</vnModel><vnVers>1.5 "
    "TSI</vnVers></VNVersions></VNVersionsS>"
    "<VNOPTIONSS><VNOPTIONS><eText>Toit ouvrant</eText><Abbr>TO</Abbr></VNOPTIONS>"
    "<VNOPTIONS><eText>GPS</eText><Abbr>GPS</Abbr></VNOPTIONS>"
    "<VNOPTIONS><eText>Attelage</eText><Abbr>AT</Abbr></VNOPTIONS></VNOPTIONSS>"
    "</AxInfoEquip>");
// Parsed once and shared as a constant by the tests that use the equipment reply. It must stay
// below kEquip: objects in one source file are initialised in order of definition, so placed above
// it would be built from a string not yet constructed.
const EquipLists kLists{kEquip};
} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data supplies the
// rows for the slot of the same name. The columns have to be added before the first row, and each
// row must give its values in column order with the exact column types.
class TestLookupLists : public QObject {
    Q_OBJECT

private slots:
    // A section is what XmlPosition finds for its name + "S", found from one pass over the
    // document: prefixes, attributes, a closing tag ahead, stray brackets and absent sections.
    void sectionsAsThePlainSearch_data() {
        // Only the document is a column. The expected section is worked out in the test by
        // XmlPosition, so a new row needs no result written by hand.
        QTest::addColumn<QString>("doc");
        QTest::newRow("equipment") << kEquip;
        // ParsSx begins with the wanted name ParsS and stands ahead of it, while the real ParsS
        // carries an attribute. Together they show how a name's end is recognised.
        QTest::newRow("attributes and longer names")
            << "<r><ParsSx><Pars>a</Pars></ParsSx><ParsS id=\"1\"><Pars>b</Pars></ParsS></r>";
        QTest::newRow("closing tag ahead") << "</MarksS><MarksS><Marks>m</Marks></MarksS>";
        QTest::newRow("stray brackets") << "<a<ModelsS<x><Models>m</Models></ModelsS>";
        // The text ends inside the tag, with no closing bracket, so a scan looking for one reaches
        // the end of the document.
        QTest::newRow("cut short at the end") << "<r>text<ParsS";
        QTest::newRow("empty") << "";
    }
    void sectionsAsThePlainSearch() {
        QFETCH(QString, doc);
        const EquipLists lists(doc);
        // "Absent" and "P" look for AbsentS and PS, tags that none of the documents contain, so
        // the not-found result is compared too.
        for (const QString section : {"Pars", "Marks", "Models", "VNOPTIONS", "Absent", "P"}) {
            TXml cursor;
            // A fresh cursor for each name makes every search begin at the start of the document,
            // whatever the previous one moved.
            cursor.Source = doc;
            XmlPosition(cursor, QString(section + u'S'));
            const QStringView found = lists.section(section);
            QCOMPARE(found.isEmpty(), cursor.Rest.isEmpty());
            QCOMPARE(found.toString(), cursor.Rest.toString());
            // Equal text could still come from the wrong place, so the offsets are compared as
            // well. Each is measured from the start of its own string, since pointers into two
            // separate buffers cannot be compared directly. Empty results are skipped because
            // their position carries no meaning.
            if (!found.isEmpty())
                QCOMPARE(found.data() - QStringView(lists.text()).data(),
                         cursor.Rest.data() - QStringView(cursor.Source).data());
        }
    }

    void fill_data() {
        QTest::addColumn<QString>("listKey");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("tControl");
        QTest::addColumn<int>("tInfo");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        // The value "diesel" matches "DIESEL : gazole" at index 1: only the part before " : "
        // counts, and case is ignored.
        QTest::newRow("code before ' : '")
            << "Energie"
            << "Energie" << 111 << 2 << "diesel"
            << "_TVO" << QStringList{"ESSENCE", "DIESEL : gazole"} << 1;
        // A stored value that the list lacks is kept by appending it: GPL becomes the third item
        // and is selected at index 2.
        QTest::newRow("value in no entry added")
            << "Energie"
            << "Energie" << 111 << 2 << "GPL"
            << "_TVO" << QStringList{"ESSENCE", "DIESEL : gazole", "GPL"} << 2;
        QTest::newRow("empty value added")
            << "Energie"
            << "Energie" << 111 << 2 << ""
            << "_TVO" << QStringList{"ESSENCE", "DIESEL : gazole", ""} << 2;
        // The key X is no type in the fixture, so Non and Oui cannot have come from the key.
        // "true" selects index 1.
        QTest::newRow("yes/no true") << "X"
                                     << "PremiereMain" << 111 << 3 << "true"
                                     << "_TVO" << QStringList{"Non", "Oui"} << 1;
        // With control 112 the value is an item number, not a text. The list has two items, so 3
        // selects nothing (-1) and, unlike an unknown text, is not appended.
        QTest::newRow("item number out of range")
            << "ModeTVA"
            << "Autre" << 112 << 4 << "3"
            << "_TVO" << QStringList{"TVA sur marge", "TVA normale"} << -1;
        // Same list and control as the row before, but the field ModeTVA accepts 0 and an empty
        // value as its first item.
        QTest::newRow("ModeTVA 0 is the first")
            << "ModeTVA"
            << "ModeTVA" << 112 << 4 << "0"
            << "_TVO" << QStringList{"TVA sur marge", "TVA normale"} << 0;
        QTest::newRow("ModeTVA empty is the first")
            << "ModeTVA"
            << "ModeTVA" << 112 << 4 << ""
            << "_TVO" << QStringList{"TVA sur marge", "TVA normale"} << 0;
        QTest::newRow("used brand") << "InfoMarque"
                                    << "InfoMarque" << 111 << 2 << "PEUGEOT"
                                    << "_TVO" << QStringList{"DACIA", "PEUGEOT"} << 1;
        // The kind _TVN moves the brand field to the VNMarks section, which holds only VOLKSWAGEN.
        QTest::newRow("new vehicle's brand") << "InfoMarque"
                                             << "InfoMarque" << 111 << 2 << "VOLKSWAGEN"
                                             << "_TVN" << QStringList{"VOLKSWAGEN"} << 0;
        // The kind is _TVN here too, yet the field ReprMarque still draws from the Marks section,
        // so the field name matters as well as the list key.
        QTest::newRow("trade-in brand of a new vehicle")
            << "InfoMarque"
            << "ReprMarque" << 111 << 2 << "DACIA"
            << "_TVN" << QStringList{"DACIA", "PEUGEOT"} << 0;
        // With no entries to offer, the list holds just the appended value, selected at index 0.
        QTest::newRow("missing section") << "Nothing"
                                         << "X" << 111 << 2 << "A"
                                         << "_TVO" << QStringList{"A"} << 0;
    }
    void fill() {
        QFETCH(QString, listKey);
        QFETCH(QString, field);
        QFETCH(int, tControl);
        QFETCH(int, tInfo);
        QFETCH(QString, value);
        QFETCH(QString, kind);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        // Each row starts from an empty cascade, so a brand or model chosen in one row cannot
        // influence another.
        CascadeState cascade;
        const ListChoice choice = ChooseList(listKey, field, tControl, tInfo, value, kind, cascade);
        // The last argument says whether the value is an item number, which these rows tie to
        // control 112.
        const FilledList list = FillChoiceList(kLists, choice, tControl == 112);
        QCOMPARE(list.items, items);
        QCOMPARE(list.selected, selected);
    }

    // Brand, then model, then type version: each list follows the one filled before it.
    void cascadeWhileLoading() {
        // This one object is the only link between the three steps: ChooseList receives it each
        // time, while FillChoiceList sees only the resulting choice. The calls must therefore stay
        // in the order brand, model, version. The brand is given in lowercase although the fixture
        // has VOLKSWAGEN.
        CascadeState cascade;
        FillChoiceList(
            kLists, ChooseList("InfoMarque", "InfoMarque", 111, 2, "volkswagen", "_TVN", cascade),
            false);
        const auto models = FillChoiceList(
            kLists, ChooseList("InfoModele", "InfoModele", 111, 2, "GOLF", "_TVN", cascade), false);
        QCOMPARE(models.items, QStringList{"GOLF"});
        QCOMPARE(models.selected, 0);
        const auto versions = FillChoiceList(
            kLists,
            ChooseList("InfoTypeVersion", "InfoTypeVersion", 111, 2, "1.5 TSI", "_TVN", cascade),
            false);
        QCOMPARE(versions.items, QStringList{"1.5 TSI"});
        // Choosing the version must leave the model recorded by the step before it.
        QCOMPARE(cascade.currentModel, QStringLiteral("GOLF"));
    }

    void dependentItems_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("first run only") << "DACIA" << QStringList{"SANDERO", "DUSTER"};
        QTest::newRow("filter trimmed and upper-cased") << "PEUGEOT" << QStringList{"208"};
        QTest::newRow("blank key") << "  " << QStringList{};
        // An unknown key gives an empty list. Nothing is appended here, unlike in FillChoiceList,
        // because this function receives no current value.
        QTest::newRow("unknown") << "FIAT" << QStringList{};
    }
    void dependentItems() {
        QFETCH(QString, key);
        QFETCH(QStringList, items);
        QCOMPARE(DependentItems(kLists, "Models", "vMark", "vModel", key), items);
    }

    void parsItemsStopAtTheRun() {
        // The lowercase key finds the ENERGIE entries, and the reading ends at the first BOOLEAN
        // one.
        QCOMPARE(ParsItems(kLists, "energie"), (QStringList{"ESSENCE", "DIESEL : gazole"}));
    }

    // A list is the run the plain cursor reads: from the first entry whose filter matches,
    // walked with XmlNext from its opening tag, up to the first entry that does not match.
    // Entries whose closing tag comes first, or lowercase and spaced filters, change nothing.
    void runsAsThePlainCursor_data() {
        QTest::addColumn<QString>("section");
        // Key A gives 1 and 2 and stops at b, so 4 is never reached. Key B gives 3, because the
        // filter is upper-cased before comparing.
        QTest::newRow("runs and a late entry")
            << "<Pars><type>A</type><text>1</text></Pars><Pars><type>A</type><text>2</text></Pars>"
               "<Pars><type>b</type><text>3</text></Pars><Pars><type>A</type><text>4</text></Pars>";
        QTest::newRow("closing tag first opens a run")
            << "<Pars><type>A</type><text>1</text></Pars></Pars><Pars><type>B</type><text>2</text>"
               "</Pars><Pars><type>B</type><text>3</text></Pars>";
        QTest::newRow("closing tag first inside a run")
            << "<Pars><type>A</type><text>1</text></Pars></Pars><Pars><type>A</type><text>2</text>"
               "</Pars><Pars><type>A</type><text>3</text></Pars>";
        QTest::newRow("entry without filter or text")
            << "<Pars><text>1</text></Pars><Pars><type>A</type></Pars><Pars><type>A</type>"
               "<text>2</text></Pars><Pars></Pars>";
        // With trimming, all three filters become A and key A yields 1, 2 and 3. Without it,
        // spaces count in the comparison.
        QTest::newRow("spaced and lowercase filters")
            << "<Pars><type> a "
               "</type><text>1</text></Pars><Pars><type>a</type><text>2</text></Pars>"
               "<Pars><type>A </type><text>3</text></Pars>";
        QTest::newRow("nested opening")
            << "<Pars><type>A</type><Pars><type>B</type><text>1</text>"
               "</Pars></Pars><Pars><type>B</type><text>2</text></Pars>";
    }
    void runsAsThePlainCursor() {
        QFETCH(QString, section);
        const QString doc = "<r><ParsS>" + section + "</ParsS></r>";
        const EquipLists lists(doc);
        // The two modes stand for two functions: ParsItems takes the key as it is, DependentItems
        // trims both key and filter. The key " A " tells them apart.
        for (const bool trim : {false, true}) {
            for (const QString key : {"A", "a", "B", "", " A "}) {
                // The cursor's own reading, entry by entry from the section's start.
                const QString wanted = (trim ? key.trimmed() : key).toUpper();
                QStringList expected;
                TXml cursor;
                cursor.Source = doc;
                XmlPosition(cursor, u"ParsS");
                const QStringView whole = cursor.Rest;
                qsizetype start = -1;
                while (start < 0) {
                    // XmlNext moves the cursor on, so the remainder is saved first: the position
                    // it returns is relative to this view.
                    const QStringView before = cursor.Rest;
                    // The position counts from 1, and 0 means that no further entry exists, which
                    // ends the search with start still at -1.
                    const int at = XmlNext(cursor, u"Pars");
                    if (!at)
                        break;
                    QStringView filter = XmlChildView(cursor, u"type");
                    // Turns the position into an offset within the whole section. If the saved
                    // remainder begins 41 characters in and the tag is found at 1, start is 41 + 1
                    // - 1 = 41. The subtraction is valid because both views lie in the same source
                    // text.
                    if ((trim ? filter.trimmed() : filter).toString().toUpper() == wanted)
                        start = (before.data() - whole.data()) + at - 1;
                }
                if (start >= 0) {
                    // Goes back to the opening tag of the first match, so that the second loop
                    // reads that entry again and collects its text with the others.
                    cursor.Rest = whole.sliced(start);
                    while (XmlNext(cursor, u"Pars")) {
                        QStringView filter = XmlChildView(cursor, u"type");
                        if ((trim ? filter.trimmed() : filter).toString().toUpper() != wanted)
                            break;
                        expected << XmlChildText(cursor, u"text");
                    }
                }
                // A blank key names no dependent list, whatever the entries' filters.
                if (trim && key.trimmed().isEmpty())
                    expected.clear();
                const QStringList items = trim ? DependentItems(lists, "Pars", "type", "text", key)
                                               : ParsItems(lists, key);
                // One row checks ten combinations of key and mode, so the failure message names
                // the key, the mode and both lists; the row name alone would not tell which one
                // failed.
                QVERIFY2(items == expected,
                         qPrintable(QStringLiteral("%1, %2: %3 for %4")
                                        .arg(key, trim ? "trimmed" : "as is", items.join(u'|'),
                                             expected.join(u'|'))));
            }
        }
    }

    void choiceValue_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("indexValued");
        QTest::addColumn<int>("tInfo");
        QTest::addColumn<QString>("value");
        // The stored text is the part before " : ", the same part by which a list entry is matched
        // when it is filled.
        QTest::newRow("text cut") << 1 << "DIESEL : gazole" << false << 2 << "DIESEL";
        // Indexes count from 0 but stored item numbers from 1, so index 1 is stored as "2".
        QTest::newRow("item number") << 1 << "TVA normale" << true << 4 << "2";
        // Information type 3 takes precedence over the item number: index 0 gives "False" and
        // index 1 "True", not "1" and "2", whatever language the items are in.
        QTest::newRow("yes/no first is False") << 0 << "Non" << true << 3 << "False";
        QTest::newRow("yes/no other is True") << 1 << "Oui" << true << 3 << "True";
    }
    void choiceValue() {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(bool, indexValued);
        QFETCH(int, tInfo);
        QFETCH(QString, value);
        QCOMPARE(ChoiceValue(index, text, indexValued, tInfo), value);
    }

    void listBox() {
        // Covers the round trip from stored value to selection and back. The abbreviations are
        // matched without regard to case, so ";to;AT;" selects items 0 and 2.
        const FilledListBox box = FillListBox(kLists, "VNOPTIONS", ";to;AT;");
        QCOMPARE(box.items, (QStringList{"Toit ouvrant", "GPS", "Attelage"}));
        // The abbreviations follow the order of the items, which lets ListBoxValue go from a
        // selected index to its abbreviation. This list opens with a semicolon but does not end
        // with one, unlike a stored value.
        QCOMPARE(box.abbrList, QStringLiteral(";TO;GPS;AT"));
        QCOMPARE(box.selected, (std::vector<int>{0, 2}));
        QCOMPARE(box.summary, QStringLiteral("Toit ouvrant - Attelage"));
        // The rebuilt value uses the list's spelling, so "to" comes back as "TO", with a semicolon
        // at both ends.
        QCOMPARE(ListBoxValue(box.selected, box.abbrList), QStringLiteral(";TO;AT;"));
        // An empty selection gives an empty string, not a lone semicolon.
        QCOMPARE(ListBoxValue({}, box.abbrList), QString());
    }

    void versionMemo_data() {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("prepend");
        QTest::addColumn<QString>("expected");
        // The previous word is found without regard to case and replaced where it stands, in upper
        // case; the rest of the memo is kept.
        QTest::newRow("model replaced") << "GOLF 1.9 TDI"
                                        << "Golf"
                                        << "polo" << true << "POLO 1.9 TDI";
        // The memo does not contain GOLF, so there is nothing to replace and prepend decides the
        // side. The outer spaces go, and one space separates the new word from the rest.
        QTest::newRow("model added in front") << " 1.9 TDI "
                                              << "GOLF"
                                              << "polo" << true << "POLO 1.9 TDI";
        // Here prepend is false and CONFORT is absent, so the new word goes to the end. The memo's
        // trailing space does not lead to a double one.
        QTest::newRow("type version added after") << "POLO "
                                                  << "CONFORT"
                                                  << "trendline" << false << "POLO TRENDLINE";
        QTest::newRow("type version replaced") << "POLO CONFORT"
                                               << "confort"
                                               << "TRENDLINE" << false << "POLO TRENDLINE";
    }
    void versionMemo() {
        QFETCH(QString, memo);
        QFETCH(QString, previous);
        QFETCH(QString, now);
        QFETCH(bool, prepend);
        QFETCH(QString, expected);
        QCOMPARE(UpdatedVersionMemo(memo, previous, now, prepend), expected);
    }
};

// Generates a main function that creates no application object, so these tests must not rely on an
// event loop or widgets. The moc include after it is needed because the Q_OBJECT class is declared
// in a source file rather than a header.
QTEST_APPLESS_MAIN(TestLookupLists)
#include "test_lookup_lists.moc"
