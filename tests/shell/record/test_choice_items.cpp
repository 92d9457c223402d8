// A long choice list shares the list it is given instead of an item per entry: the combo box
// over it must answer and change as one over the standard model does.
#include "shell/record/choice_items_model.h"
#include "shell/record/record_values.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>

#include <functional>

using namespace zelvan;

namespace {

using Steps = std::function<void(QComboBox&)>;

QStringList longList() {
    QStringList items;
    // Every third entry takes the longer form, so row 1 holds "VALEUR 2" and row 2 holds "V3 :
    // valeur 3". The row is always one less than the number.
    for (int i = 1; i <= 300; ++i)
        items << (i % 3 ? QStringLiteral("VALEUR %1").arg(i)
                        : QStringLiteral("V%1 : valeur %1").arg(i));
    return items;
}

// What a user and the control's code can see of a combo box.
QStringList seen(const QComboBox& combo) {
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemText(i);
    out << QStringLiteral("current %1 '%2'").arg(combo.currentIndex()).arg(combo.currentText());
    // The default match is exact and case-sensitive, while MatchFixedString ignores case. On the
    // untouched long list this line reads "found 9 10 -1".
    out << QStringLiteral("found %1 %2 %3")
               .arg(combo.findText(QStringLiteral("VALEUR 10")))
               .arg(combo.findText(QStringLiteral("valeur 11"), Qt::MatchFixedString))
               .arg(combo.findText(QStringLiteral("absente")));
    return out;
}

} // namespace

// The macro has to stand at global scope, and it lets QTest carry a Steps value from the data
// table to QFETCH.
Q_DECLARE_METATYPE(Steps)

class TestChoiceItems : public QObject {
    Q_OBJECT
private slots:
    void putShares() {
        const QStringList items = longList();
        QComboBox combo;
        PutChoiceItems(&combo, items);
        auto* shared = qobject_cast<ChoiceItemsModel*>(combo.model());
        QVERIFY(shared);
        // Equal contents would not be enough here: isSharedWith holds only while both lists point
        // at the same data, so a deep copy fails.
        QVERIFY(shared->stringList().isSharedWith(items));

        // A short list put into a standard model stays there.
        QComboBox small;
        PutChoiceItems(&small, {QStringLiteral("Non"), QStringLiteral("Oui")});
        QVERIFY(!qobject_cast<ChoiceItemsModel*>(small.model()));
        QCOMPARE(small.count(), 2);
    }

    // The same steps on a combo box filled by PutChoiceItems and on one filled by addItems.
    void behavesAsTheStandardModel_data() {
        QTest::addColumn<Steps>("steps");
        QTest::newRow("as filled") << Steps([](QComboBox&) {});
        QTest::newRow("an entry chosen") << Steps([](QComboBox& c) { c.setCurrentIndex(41); });
        QTest::newRow("nothing chosen") << Steps([](QComboBox& c) { c.setCurrentIndex(-1); });
        // The chosen entry must be followed through the changes: "V6 : valeur 6" starts at row 5,
        // moves to 6 with the insertion and returns to 5 when row 1 goes. The last removal takes
        // AJOUT away again.
        QTest::newRow("entries added, inserted, renamed, removed") << Steps([](QComboBox& c) {
            c.setCurrentIndex(5);
            c.addItem(QStringLiteral("AJOUT"));
            c.insertItem(2, QStringLiteral("INSERE"));
            c.setItemText(0, QStringLiteral("RENOMME"));
            c.removeItem(1);
            c.removeItem(c.count() - 1);
        });
        QTest::newRow("the chosen entry removed") << Steps([](QComboBox& c) {
            c.setCurrentIndex(7);
            c.removeItem(7);
        });
        QTest::newRow("emptied") << Steps([](QComboBox& c) { c.clear(); });
        QTest::newRow("emptied then refilled") << Steps([](QComboBox& c) {
            c.clear();
            c.addItems({QStringLiteral("A"), QStringLiteral("VALEUR 10")});
        });
        // The steps run on both boxes, so this compares a short list replacing a shared one with a
        // short list replacing standard items.
        QTest::newRow("replaced by a short list") << Steps([](QComboBox& c) {
            c.setCurrentIndex(9);
            PutChoiceItems(&c, {QStringLiteral("MODELE 1"), QStringLiteral("MODELE 2")});
        });
        QTest::newRow("replaced by another long list") << Steps([](QComboBox& c) {
            c.setCurrentIndex(9);
            // The new list has 250 entries, 101 to 300 and then 1 to 50, so "VALEUR 10" is now
            // found at row 209 and row 3 is "VALEUR 104".
            PutChoiceItems(&c, longList().mid(100) + longList().mid(0, 50));
            c.setCurrentIndex(3);
        });
        // Order matters: setEditText needs the line edit, and choosing an entry afterwards would
        // overwrite the typed text. The index stays 12 while the text reads "VALEUR 2".
        QTest::newRow("editable, text typed") << Steps([](QComboBox& c) {
            c.setEditable(true);
            c.setInsertPolicy(QComboBox::NoInsert);
            c.setCurrentIndex(12);
            c.setEditText(QStringLiteral("VALEUR 2"));
        });
    }
    void behavesAsTheStandardModel() {
        QFETCH(Steps, steps);
        QComboBox shared, standard;
        PutChoiceItems(&shared, longList());
        standard.addItems(longList());
        // Without this check the comparison could pass with two standard models and prove nothing.
        QVERIFY(qobject_cast<ChoiceItemsModel*>(shared.model()));
        steps(shared);
        steps(standard);
        QCOMPARE(seen(shared), seen(standard));
        // A mismatch returns from the test here, so the text comparison below never dereferences a
        // null line edit.
        QCOMPARE(shared.lineEdit() != nullptr, standard.lineEdit() != nullptr);
        if (shared.lineEdit())
            QCOMPARE(shared.lineEdit()->text(), standard.lineEdit()->text());
    }

    // Typing into a maintained list completes from its entries.
    void completesFromTheSharedList() {
        QComboBox combo;
        PutChoiceItems(&combo, longList());
        combo.setEditable(true);
        // The line edit, and the completer that comes with it, exist only once the box is
        // editable.
        QCompleter* completer = combo.lineEdit()->completer();
        QVERIFY(completer);
        completer->setCompletionPrefix(QStringLiteral("valeur 29"));
        QStringList completions;
        // setCurrentRow returns false past the last match, which ends the loop.
        for (int i = 0; completer->setCurrentRow(i); ++i)
            completions << completer->currentCompletion();
        // The lower-case prefix matches because a combo box's own completer ignores case. 291, 294
        // and 297 are absent since, as multiples of 3, their entries begin like "V291 :".
        QCOMPARE(completions,
                 QStringList({"VALEUR 29", "VALEUR 290", "VALEUR 292", "VALEUR 293", "VALEUR 295",
                              "VALEUR 296", "VALEUR 298", "VALEUR 299"}));
    }
};

QTEST_MAIN(TestChoiceItems)
#include "test_choice_items.moc"
