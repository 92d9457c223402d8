// Which fields of an update another user's save puts in conflict, from the descriptors and a
// fresh record reply.

#include "edit/update_conflicts.h"

#include <QTest>

using namespace zelvan;

namespace {
// Rows fill this positionally, so the member order is part of the table format: `loaded` and
// `typed` are both strings, and swapping them would still compile while reversing what each row
// tests.
struct Field {
    QString name;
    int tInfo;
    QString loaded, typed;
};
using Fields = QList<Field>;

// Puts the record's id first, with equal saved and current values, so the row's field at position
// i ends up at descriptor i + 1. `SavedValue` takes the loaded text and `CurrentValue` the typed
// one, both exactly as the row gives them.
std::vector<TsDesc> descsOf(const Fields& fields) {
    std::vector<TsDesc> descs(1);
    descs[0].vInfo = QStringLiteral("idVO");
    descs[0].SavedValue = descs[0].CurrentValue = QStringLiteral("7");
    for (const Field& f : fields) {
        TsDesc d;
        d.vInfo = f.name;
        // Just KMS gets a caption, so the expected lists cover both ways a conflict is named:
        // "Kms" from `txtInfo`, and the `vInfo` name, as in "PrixVente", where the caption is
        // empty.
        d.txtInfo = f.name == u"KMS" ? QStringLiteral("Kms") : QString();
        d.tInfo = f.tInfo;
        d.tControl = 109;
        d.SavedValue = f.loaded;
        d.CurrentValue = f.typed;
        d.ValueBound = true;
        descs.push_back(d);
    }
    return descs;
}
} // namespace

// Lets the list serve as a test data column. The macro specialises a Qt template, so it has to
// stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Fields)

class TestUpdateConflicts : public QObject {
    Q_OBJECT

private slots:
    // `stored`: the children of the fresh record element. `expected`: "name|loaded|stored|typed"
    // per conflict, in page order.
    void conflicts_data() {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        // All three values differ, which is what makes a conflict. The blank in "38 000" is
        // dropped before comparing, and the conflict carries "38000".
        QTest::newRow("changed by the other, typed by this one")
            << Fields{{"KMS", 4, "36073", "40000"}} << "<idVO>7</idVO><KMS>38 000</KMS>"
            << QStringList{"Kms|36073|38000|40000"};
        // "36 073" and the loaded "36073" are the same integer, so nobody else changed the field
        // and the typed 40000 may be written.
        QTest::newRow("stored as loaded")
            << Fields{{"KMS", 4, "36073", "40000"}} << "<KMS>36 073</KMS>" << QStringList{};
        // The stored value moved away from the loaded one, but it equals what is about to be sent,
        // so nothing would be lost.
        QTest::newRow("the other typed the same")
            << Fields{{"KMS", 4, "36073", "40000"}} << "<KMS>40000</KMS>" << QStringList{};
        // Each field meets one half of the condition: KMS changed in the record but was not typed
        // over, PrixVente was typed over but did not change in the record. Neither is a conflict.
        QTest::newRow("changed by the other only")
            << Fields{{"KMS", 4, "36073", "36073"}, {"PrixVente", 5, "1234.50", "1300"}}
            << "<KMS>50000</KMS><PrixVente>1234.50</PrixVente>" << QStringList{};
        QTest::newRow("saved as typed, stored in the server's form")
            << Fields{{"PrixVente", 5, "12345", "12400"}} << "<PrixVente>12345.00</PrixVente>"
            << QStringList{};
        // Decimals are compared without tolerance: 12345.01 against 12345.00 is already a change.
        QTest::newRow("a cent apart")
            << Fields{{"PrixVente", 5, "12345.00", "12400.00"}} << "<PrixVente>12345.01</PrixVente>"
            << QStringList{"PrixVente|12345.00|12345.01|12400.00"};
        // The empty part between the two bars is the stored value: an emptied text is reported as
        // empty.
        QTest::newRow("emptied by the other")
            << Fields{{"Commentaires", 2, "A VOIR", "VU"}} << "<Commentaires></Commentaires>"
            << QStringList{"Commentaires|A VOIR||VU"};
        QTest::newRow("text case counts")
            << Fields{{"Commentaires", 2, "a voir", "VU"}} << "<Commentaires>A VOIR</Commentaires>"
            << QStringList{"Commentaires|a voir|A VOIR|VU"};
        QTest::newRow("yes/no case does not") << Fields{{"Garantie", 3, "True", "False"}}
                                              << "<Garantie>TRUE</Garantie>" << QStringList{};
        QTest::newRow("entities decoded as a load does")
            << Fields{{"Commentaires", 2, "A & B", "C"}} << "<Commentaires>A &amp; B</Commentaires>"
            << QStringList{};
        // What was sent against what is stored, empty as empty: a cost line deleted leaves
        // its kind's total empty, as this user's update makes it.
        QTest::newRow("emptied total stored empty")
            << Fields{{"FrevoFixe", 5, "150.00", ""}} << "<FrevoFixe></FrevoFixe>" << QStringList{};
        QTest::newRow("empty decimal loaded as 0.00, still empty")
            << Fields{{"PrixVente", 5, "0.00", "1300"}} << "<PrixVente/>" << QStringList{};
        // The emptied decimal is reported as 0.00, not as an empty text, unlike the emptied
        // comment above.
        QTest::newRow("decimal emptied by the other")
            << Fields{{"PrixVente", 5, "1234.50", "1300"}} << "<PrixVente></PrixVente>"
            << QStringList{"PrixVente|1234.50|0.00|1300"};
        QTest::newRow("text saved before, sent trimmed")
            << Fields{{"Commentaires", 2, " A VOIR ", "VU"}}
            << "<Commentaires>A VOIR</Commentaires>" << QStringList{};
        // The pair "\r\n" counts as one dash, not two, so the loaded text matches the stored
        // "A-B".
        QTest::newRow("line break sent as a dash")
            << Fields{{"Commentaires", 2, "A\r\nB", "C"}} << "<Commentaires>A-B</Commentaires>"
            << QStringList{};
        QTest::newRow("the other stored the trimmed text this one typed")
            << Fields{{"Commentaires", 2, "A", " B "}} << "<Commentaires>B</Commentaires>"
            << QStringList{};
        // The loaded "1/2/24" is padded and given its century before comparing, so it equals
        // 01/02/2024.
        QTest::newRow("date typed short, stored in full")
            << Fields{{"MEC", 1, "1/2/24", "05/02/2024"}} << "<MEC>01/02/2024</MEC>"
            << QStringList{};
        QTest::newRow("date changed by the other")
            << Fields{{"MEC", 1, "01/02/2024", "05/02/2024"}} << "<MEC>02/02/2024</MEC>"
            << QStringList{"MEC|01/02/2024|02/02/2024|05/02/2024"};
        // A column absent from the reply says nothing about the stored value, so it must not be
        // taken for an emptied one.
        QTest::newRow("column not in the reply")
            << Fields{{"KMS", 4, "36073", "40000"}} << "<CV>7</CV>" << QStringList{};
        // Loaded, stored and typed all differ here, which would be a conflict for an ordinary
        // field. The field is left out because the update does not send it.
        QTest::newRow("never written: FDM") << Fields{{"FrevoPrevFDM", 5, "1.00", "2.00"}}
                                            << "<FrevoPrevFDM>9.00</FrevoPrevFDM>" << QStringList{};
        // The reply lists KMS first, yet the conflicts come out in the order of the descriptors.
        QTest::newRow("two in page order")
            << Fields{{"Commentaires", 2, "A", "B"}, {"KMS", 4, "1", "2"}}
            << "<KMS>3</KMS><Commentaires>C</Commentaires>"
            << QStringList{"Commentaires|A|C|B", "Kms|1|3|2"};
    }
    void conflicts() {
        QFETCH(Fields, fields);
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        const std::vector<TsDesc> descs = descsOf(fields);
        TXml reply;
        reply.Source =
            QStringLiteral("<AxInfoVO><tVO>") + stored + QStringLiteral("</tVO></AxInfoVO>");
        // Moves the reply onto the record element. This has to precede `XmlChildIndex`, which then
        // finds the fields as that element's children.
        XmlPosition(reply, u"tVO");
        QStringList found;
        for (const UpdateConflict& c : FindUpdateConflicts(descs, XmlChildIndex(reply))) {
            // `field` is an index into the same descriptor vector that was passed in, id included,
            // so a row's first field is 1. `typed` must be that descriptor's current value
            // unaltered.
            QCOMPARE(descs[static_cast<size_t>(c.field)].CurrentValue, c.typed);
            found << QStringList{c.name, c.loaded, c.stored, c.typed}.join(u'|');
        }
        // Comparing whole lists also checks the number and order of conflicts, and that the
        // unchanged id never appears among them.
        QCOMPARE(found, expected);
    }

    void writesFields() {
        QVERIFY(!UpdateWritesFields(descsOf({{"KMS", 4, "1", "1"}})));
        // An empty decimal and 0.00 count as the same value, so going from one to the other is no
        // change to write.
        QVERIFY(!UpdateWritesFields(descsOf({{"FrevoFixe", 5, "0.00", ""}})));
        // One changed field is enough, even when it comes after unchanged ones.
        QVERIFY(UpdateWritesFields(descsOf({{"KMS", 4, "1", "1"}, {"CV", 4, "7", "8"}})));
    }
};

// The class with `Q_OBJECT` is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestUpdateConflicts)
#include "test_update_conflicts.moc"
