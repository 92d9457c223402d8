// Reading structure entries and the loader's conversions: defaults, captions, list names,
// rights tokens, twips and caption positions.

#include "view/struct_entries.h"

#include <QTest>

using namespace zelvan;

class TestStructEntries : public QObject {
    Q_OBJECT

    static FieldEntry field(const QString& children) {
        TXml cursor;
        cursor.Source = "<axStructS><axStruct>" + children + "</axStruct></axStructS>";
        XmlPosition(cursor, u"axStructS");
        XmlNext(cursor, u"axStruct");
        return ReadFieldEntry(cursor);
    }

private slots:
    void fieldDefaults() {
        const FieldEntry f = field("<vInfo>NVO</vInfo><left>abc</left><tInfo>4</tInfo>");
        QCOMPARE(f.vInfo, QStringLiteral("NVO"));
        QCOMPARE(f.tInfo, 4);
        QCOMPARE(f.left, 20); // not a number: the default
        QCOMPARE(f.top, 20);
        QCOMPARE(f.width, 20);
        QCOMPARE(f.height, 20);
        QCOMPARE(f.length, 0);
        QCOMPARE(f.tControl, 0);
        QCOMPARE(f.txtInfo, QString());
        QVERIFY(!f.notNull);
    }

    void fieldValues() {
        const FieldEntry f =
            field("<txtInfo>Prix &amp; remise &lt;HT&gt;</txtInfo><notNull>true</notNull>"
                  "<tControl>111</tControl><width>3000</width><color>255</"
                  "color><tag>compta;profid</tag>");
        QCOMPARE(f.txtInfo, QStringLiteral("Prix & remise <HT>"));
        QVERIFY(f.notNull);
        QCOMPARE(f.tControl, 111);
        QCOMPARE(f.width, 3000);
        QCOMPARE(f.color, 255);
        QCOMPARE(MakeRightsToken(f.tag), QStringLiteral(";COMPTA;PROFID;"));
        QCOMPARE(MakeRightsToken(QString()), QStringLiteral(";;"));
    }

    void pageEntryCaptionIsNotDecoded() {
        TXml cursor;
        cursor.Source = "<axStruct><descInfo>_TVO</descInfo><idNum>1</idNum>"
                        "<txtInfo>Prix &amp; remise</txtInfo><tag>tVehicles</tag></axStruct>";
        XmlPosition(cursor, u"axStruct");
        const PageEntry p = ReadPageEntry(cursor);
        QCOMPARE(p.descInfo, QStringLiteral("_TVO"));
        QCOMPARE(p.idNum, QStringLiteral("1"));
        QCOMPARE(p.txtInfo, QStringLiteral("Prix &amp; remise"));
        QCOMPARE(p.tag, QStringLiteral("tVehicles"));
    }

    void listNames_data() {
        QTest::addColumn<QString>("fieldInfo");
        QTest::addColumn<QString>("listName");
        QTest::addColumn<QString>("listKey");
        QTest::newRow("name and key") << "Options;VDOPTIONS"
                                      << "Options"
                                      << "VDOPTIONS";
        QTest::newRow("name only") << "Energie"
                                   << "Energie"
                                   << "InfoEnergie";
        QTest::newRow("empty") << ""
                               << ""
                               << "InfoEnergie";
        QTest::newRow("first ; splits") << "A;B;C"
                                        << "A"
                                        << "B;C";
        QTest::newRow("key cut at 200") << "L;" + QString(250, u'k') << "L" << QString(200, u'k');
    }
    void listNames() {
        QFETCH(QString, fieldInfo);
        QFETCH(QString, listName);
        QFETCH(QString, listKey);
        const ListNames n = SplitFieldInfo(fieldInfo, QStringLiteral("InfoEnergie"));
        QCOMPARE(n.ListName, listName);
        QCOMPARE(n.ListKey, listKey);
    }

    void twips_data() {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::newRow("300") << 300 << 20 << -15 << 20;
        QTest::newRow("1050") << 1050 << 70 << 35 << 70;
        QTest::newRow("150") << 150 << 10 << -25 << 18;
        QTest::newRow("rounds up") << 308 << 21 << -14 << 21;
        QTest::newRow("rounds down") << 307 << 20 << -15 << 20;
    }
    void twips() {
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QFETCH(int, top);
        QFETCH(int, height);
        QCOMPARE(TwipsToPixels(twips), pixels);
        QCOMPARE(TwipsTopToPixels(twips), top);
        QCOMPARE(TwipsHeightToPixels(twips), height);
    }

    void captionLeft_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("left");
        QTest::newRow("93") << 93 << 5;
        QTest::newRow("94") << 94 << 46;
        QTest::newRow("400") << 400 << 352;
        QTest::newRow("401") << 401 << 379;
    }
    void captionLeft() {
        QFETCH(int, x);
        QFETCH(int, left);
        QCOMPARE(CaptionLabelLeft(x), left);
    }
};

QTEST_APPLESS_MAIN(TestStructEntries)
#include "test_struct_entries.moc"
