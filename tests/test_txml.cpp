#include "formats/load_file_text.h"
#include "formats/txml.h"
#include "platform/io_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

using namespace zelvan;

class TestTxml : public QObject {
    Q_OBJECT

private slots:
    // The one-pass index answers what the plain search answers: the same text at the same
    // place, missing where it is missing, on well-formed and broken elements alike.
    void childIndexAgreesWithSearch_data() {
        QTest::addColumn<QString>("current");
        QTest::newRow("fields") << "<vInfo>Prix</vInfo><tag>;COMPTA;</tag><left>10</left>";
        QTest::newRow("empty and missing") << "<a></a><b/><c>x";
        QTest::newRow("closing tag first") << "</a>x<a>y</a>";
        QTest::newRow("repeated child") << "<a>1</a><a>2</a>";
        QTest::newRow("attributes and longer names") << "<a x=\"1\">no</a><ab>ab</ab><a>yes</a>";
        QTest::newRow("stray brackets") << "<<a>1</a><b<c>2</c>x>y</<a>";
        QTest::newRow("unterminated tag") << "<a>1</a><b";
        QTest::newRow("nested") << "<p><a>in</a></p><a>out</a>";
        QTest::newRow("empty names") << "<</>O<>.";
        QString many = "<b>first</b>";
        for (int i = 0; i < 40; ++i)
            many += QStringLiteral("<n%1>%1</n%1>").arg(i);
        QTest::newRow("more names than a short list holds") << many + "<a>last</a><b>again</b></a>";
    }
    void childIndexAgreesWithSearch() {
        QFETCH(QString, current);
        TXml cursor;
        cursor.Current = current;
        const XmlChildIndex index(cursor);
        for (const QStringView name :
             {u"a", u"b", u"c", u"ab", u"p", u"vInfo", u"tag", u"left", u"none", u"", u"a>"}) {
            const QStringView plain = XmlChildView(cursor, name);
            const QStringView indexed = index.view(name);
            QCOMPARE(indexed.isNull(), plain.isNull());
            QCOMPARE(indexed.data(), plain.data());
            QCOMPARE(indexed.size(), plain.size());
            QCOMPARE(index.text(name), XmlChildText(cursor, name));
        }

        // An index of the tags holding "b" only: exact for names and prefixes holding it
        // (a prefix is found where the plain search for "<" + prefix finds it).
        const XmlChildIndex marked(cursor, QLatin1Char('b'));
        for (const QStringView name : {u"b", u"ab", u"b<c", u"bx"}) {
            const QStringView plain = XmlChildView(cursor, name);
            QCOMPARE(marked.view(name).isNull(), plain.isNull());
            QCOMPARE(marked.view(name).data(), plain.data());
            if (name.contains(u'<'))
                continue; // no tag's name holds a bracket
            QCOMPARE(marked.firstOpening(name), current.indexOf(u'<' + name.toString()));
            QCOMPARE(marked.firstClosing(name), current.indexOf("</" + name.toString() + u'>'));
        }
        QVERIFY(marked.view(u"a").isNull());
    }

    void xmlPosition_data();
    void xmlPosition();
    void xmlNext_data();
    void xmlNext();
    void tagsFoundAtAnyDistance_data();
    void tagsFoundAtAnyDistance();
    void readLoop_data();
    void readLoop();
    void viewsOutliveSource();
    void xmlChild_data();
    void xmlChild();
    void listField_data();
    void listField();
    void decodeReply_data();
    void decodeReply();
    void loadFileText_data();
    void loadFileText();
    void loadFileTextFailure_data();
    void loadFileTextFailure();

private:
    QTemporaryDir dir_;
};

// clang-format off
void TestTxml::xmlPosition_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("container") << "<?xml?><R><I>1</I><I>2</I></R>" << "R" << "<I>1</I><I>2</I>";
    QTest::newRow("empty source") << "" << "R" << "";
    QTest::newRow("element missing") << "<Reply><X>1</X></Reply>" << "LogItems" << "";
    QTest::newRow("closing tag missing") << "<R><I>1</I>" << "R" << "";
    QTest::newRow("no child after opening tag") << "<R>abc" << "R" << "";
    QTest::newRow("text-only container") << "<A>abc</A>" << "A" << "";
    QTest::newRow("attributes and leading text skipped")
        << "<R a=\"1\"> text <I>x</I></R>" << "R" << "<I>x</I>";
    QTest::newRow("longer name first matches by prefix")
        << "<FrevoS><Frevo><N>1</N></Frevo></FrevoS>" << "Frevo" << "<Frevo><N>1</N>";
    QTest::newRow("first closing tag ends nested container")
        << "<A><A><B>1</B></A></A>" << "A" << "<A><B>1</B>";
    QTest::newRow("case counts") << "<name><x>1</x></name>" << "Name" << "";
}
// clang-format on

void TestTxml::xmlPosition() {
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // A failed position must not leave the previous container behind.
    TXml cursor;
    cursor.Source = QStringLiteral("<Old><I>x</I></Old>");
    XmlPosition(cursor, u"Old");
    cursor.Count = 7;
    cursor.Source = source;
    XmlPosition(cursor, name);

    QCOMPARE(cursor.Current.toString(), expected);
    QCOMPARE(cursor.Rest.toString(), expected);
    QCOMPARE(cursor.Count, 0);
    QCOMPARE(cursor.Source, source);
}

// clang-format off
void TestTxml::xmlNext_data() {
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("restAfter");

    // Rows where nothing is found expect the cursor as XmlPosition left it.
    QTest::newRow("first item") << "<I>a</I><I>b</I>" << "I" << 1 << "a" << "<I>b</I>";
    QTest::newRow("other names skipped") << "<J>x</J><I>a</I><K/>" << "I" << 9 << "a" << "<K/>";
    QTest::newRow("empty item") << "<I></I><J/>" << "I" << 1 << "" << "<J/>";
    QTest::newRow("closing before opening")
        << "</I><I>b</I>" << "I" << 5 << "" << "<I>b</I>";
    QTest::newRow("nested same name: first closing wins")
        << "<I><I>x</I></I>" << "I" << 1 << "<I>x" << "</I>";
    QTest::newRow("attributes not matched")
        << "<I a=\"1\">a</I>" << "I" << 0 << "<I a=\"1\">a</I>" << "<I a=\"1\">a</I>";
    QTest::newRow("longer name not matched")
        << "<Item>a</Item>" << "I" << 0 << "<Item>a</Item>" << "<Item>a</Item>";
    QTest::newRow("closing tag missing") << "<I>a<J/>" << "I" << 0 << "<I>a<J/>" << "<I>a<J/>";
    QTest::newRow("opening tag missing") << "<J/></I>" << "I" << 0 << "<J/></I>" << "<J/></I>";
    QTest::newRow("case counts") << "<i>a</i>" << "I" << 0 << "<i>a</i>" << "<i>a</i>";
    QTest::newRow("empty container") << "" << "I" << 0 << "" << "";
}
// clang-format on

void TestTxml::xmlNext() {
    QFETCH(QString, rest);
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(QString, current);
    QFETCH(QString, restAfter);

    TXml cursor;
    cursor.Source = "<Root>" + rest + "</Root>";
    XmlPosition(cursor, u"Root");
    QCOMPARE(cursor.Rest.toString(), rest);

    QCOMPARE(XmlNext(cursor, name), result);
    QCOMPARE(cursor.Current.toString(), current);
    QCOMPARE(cursor.Rest.toString(), restAfter);
}

// A tag a few characters away and one far down a megabyte reply are found alike, wherever the
// search changes its way of looking; near misses ("<I", "</I") come before each.
void TestTxml::tagsFoundAtAnyDistance_data() {
    QTest::addColumn<QString>("filler");
    QTest::newRow("near misses") << "<Ix></I <I";
    QTest::newRow("other elements") << "<J>x</J>\r\n";
    QTest::newRow("no brackets") << "x";
}

void TestTxml::tagsFoundAtAnyDistance() {
    QFETCH(QString, filler);
    for (int before = 0; before < 1100; before += before < 480 || before > 560 ? 37 : 1) {
        QString rest = "<Z/>"; // a container's text starts at its first tag
        while (rest.size() < before)
            rest += filler;
        rest.truncate(before);
        rest += "<I><V>v</V></I><I>b</I>";
        const QString where = QStringLiteral("%1 characters before").arg(before);

        TXml cursor;
        cursor.Source = "<Root>" + rest + "</Root>";
        XmlPosition(cursor, u"Root");
        QVERIFY2(cursor.Rest.toString() == rest, qPrintable(where));
        const qsizetype open = rest.indexOf(QStringLiteral("<I>"));
        QVERIFY2(XmlNext(cursor, u"I") == open + 1, qPrintable(where));
        QVERIFY2(cursor.Current.toString() == "<V>v</V>", qPrintable(where));
        QVERIFY2(XmlChildText(cursor, u"V") == "v", qPrintable(where));

        // The same distance inside one element's children.
        TXml entry;
        entry.Current = rest;
        QVERIFY2(XmlChildView(entry, u"V").toString() == "v", qPrintable(where));
        QVERIFY2(XmlChildView(entry, u"W").isNull(), qPrintable(where));
    }
}

// clang-format off
void TestTxml::readLoop_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("cost lines")
        << "<FrevoS><Frevo><NComptable>601</NComptable></Frevo><Frevo><NComptable>602"
           "</NComptable></Frevo><Frevo><NComptable>603</NComptable></Frevo></FrevoS>"
        << "FrevoS" << "Frevo" << QStringList{"601", "602", "603"};
    QTest::newRow("other items interleaved")
        << "<FrevoS><Total>9</Total><Frevo><NComptable>601</NComptable></Frevo><Total>8</Total>"
           "<Frevo><NComptable>602</NComptable></Frevo></FrevoS>"
        << "FrevoS" << "Frevo" << QStringList{"601", "602"};
    QTest::newRow("items after the container ignored")
        << "<FrevoS><Frevo><NComptable>601</NComptable></Frevo></FrevoS>"
           "<Frevo><NComptable>999</NComptable></Frevo>"
        << "FrevoS" << "Frevo" << QStringList{"601"};
    QTest::newRow("container missing")
        << "<Reply><LogItem><NComptable>1</NComptable></LogItem></Reply>" << "LogItems"
        << "LogItem" << QStringList{};
}
// clang-format on

void TestTxml::readLoop() {
    QFETCH(QString, source);
    QFETCH(QString, container);
    QFETCH(QString, item);
    QFETCH(QStringList, values);

    TXml cursor;
    cursor.Source = source;
    XmlPosition(cursor, container);
    cursor.Count = 5;
    QStringList read;
    while (XmlNext(cursor, item) != 0) {
        QString value;
        XmlChild(cursor, u"NComptable", value);
        read << value;
        QVERIFY(read.size() <= values.size()); // a cursor that stops consuming would loop forever
    }
    QCOMPARE(read, values);
    QCOMPARE(cursor.Count, 5);
}

void TestTxml::viewsOutliveSource() {
    // Heap-held texts, so a view left pointing into a released one shows under the sanitizer.
    TXml cursor;
    cursor.Source = QString::fromLatin1("<R><I>first</I><I>second</I></R>");
    XmlPosition(cursor, u"R");
    cursor.Source = QString::fromLatin1("<R><I>other</I></R>");

    TXml copy = cursor;
    cursor = TXml();
    QVERIFY(XmlNext(copy, u"I") != 0);
    QCOMPARE(copy.Current.toString(), QStringLiteral("first"));
    QVERIFY(XmlNext(copy, u"I") != 0);
    QCOMPARE(copy.Current.toString(), QStringLiteral("second"));
}

// clang-format off
void TestTxml::xmlChild_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("found") << "<A>1</A><B>2</B>" << "B" << "old" << "2";
    QTest::newRow("first occurrence") << "<B>1</B><B>2</B>" << "B" << "old" << "1";
    QTest::newRow("empty pair") << "<B></B>" << "B" << "old" << "";
    QTest::newRow("missing keeps value") << "<A>1</A>" << "B" << "old" << "old";
    QTest::newRow("self-closing counts as missing") << "<B/>" << "B" << "old" << "old";
    QTest::newRow("closing tag missing") << "<B>1" << "B" << "old" << "old";
    QTest::newRow("closing before opening") << "</B>x<B>" << "B" << "old" << "";
    QTest::newRow("case counts") << "<b>1</b>" << "B" << "old" << "old";
    QTest::newRow("text kept raw")
        << "<B> a &amp; <![CDATA[c]]> </B>" << "B" << "" << " a &amp; <![CDATA[c]]> ";
}
// clang-format on

void TestTxml::xmlChild() {
    QFETCH(QString, current);
    QFETCH(QString, name);
    QFETCH(QString, before);
    QFETCH(QString, after);

    TXml cursor;
    cursor.Source = "<R><Item>" + current + "</Item></R>";
    XmlPosition(cursor, u"R");
    QVERIFY(XmlNext(cursor, u"Item") != 0);
    QCOMPARE(cursor.Current.toString(), current);

    QString value = before;
    XmlChild(cursor, name, value);
    QCOMPARE(value, after);
}

// clang-format off
void TestTxml::listField_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");

    QTest::newRow("middle") << "a;b;c" << 2 << "b";
    QTest::newRow("first") << "a;b;c" << 1 << "a";
    QTest::newRow("last") << "a;b;c" << 3 << "c";
    QTest::newRow("empty field") << "a;;c" << 2 << "";
    QTest::newRow("single field") << "a" << 1 << "a";
    QTest::newRow("n zero") << "a" << 0 << "";
    QTest::newRow("n negative") << "a;b" << -1 << "";
    QTest::newRow("n most negative") << "a;b" << INT_MIN << "";
    QTest::newRow("beyond last") << "a" << 3 << "";
    QTest::newRow("after trailing separator") << "a;" << 2 << "";
    QTest::newRow("blanks kept") << " a ;b" << 1 << " a ";
    QTest::newRow("empty list") << "" << 1 << "";
}
// clang-format on

void TestTxml::listField() {
    QFETCH(QString, list);
    QFETCH(int, n);
    QFETCH(QString, expected);

    QCOMPARE(ListField(list, n), expected);
}

// clang-format off
void TestTxml::decodeReply_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QString eAcute(QChar(0xE9));
    const QByteArray latin1Body = QByteArray("<a>") + char(0xE9) + "</a>";
    const QByteArray utf8Body = "<a>" + eAcute.toUtf8() + "</a>";

    QTest::newRow("ISO-8859-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + latin1Body
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>" + eAcute + "</a>";
    QTest::newRow("8859-1, single quotes, blanks around =")
        << QByteArray("<?xml version='1.0' encoding = '8859-1'?>") + latin1Body
        << "<?xml version='1.0' encoding = '8859-1'?><a>" + eAcute + "</a>";
    QTest::newRow("latin1 upper case, leading line end")
        << QByteArray("\r\n<?xml encoding=\"LATIN1\"?>") + latin1Body
        << "\r\n<?xml encoding=\"LATIN1\"?><a>" + eAcute + "</a>";
    QTest::newRow("iso-8859-1 lower case")
        << QByteArray("<?xml encoding=\"iso-8859-1\"?>") + latin1Body
        << "<?xml encoding=\"iso-8859-1\"?><a>" + eAcute + "</a>";
    QTest::newRow("UTF-8 declared") << QByteArray("<?xml encoding=\"UTF-8\"?>") + utf8Body
                                    << "<?xml encoding=\"UTF-8\"?><a>" + eAcute + "</a>";
    QTest::newRow("undeclared") << utf8Body << "<a>" + eAcute + "</a>";
    QTest::newRow("encoding outside the declaration")
        << QByteArray("<?xml version=\"1.0\"?><b encoding=\"latin1\"/>") + utf8Body
        << "<?xml version=\"1.0\"?><b encoding=\"latin1\"/><a>" + eAcute + "</a>";
    QTest::newRow("byte-order mark dropped")
        << QByteArray("\xEF\xBB\xBF") + utf8Body << "<a>" + eAcute + "</a>";
    QTest::newRow("empty") << QByteArray() << "";

    // A server sending 8-bit text without saying so: windows-1252, whose letters Latin-1 lacks
    // in 0x80-0x9F; the five bytes it leaves unassigned stay the control codes Latin-1 has.
    QTest::newRow("undeclared 8-bit")
        << QByteArray("<a>R\xE9vis\xE9" "e \x80 \x9C\x8C \x92 \x85 \xFF</a>")
        << QString::fromUtf8("<a>Révisée € œŒ ’ … ÿ</a>");
    QTest::newRow("declaration without encoding, 8-bit")
        << QByteArray("<?xml version=\"1.0\"?>") + latin1Body
        << "<?xml version=\"1.0\"?><a>" + eAcute + "</a>";
    QTest::newRow("undeclared, bytes windows-1252 leaves unassigned")
        << QByteArray("\x81\x8D\x8F\x90\x9D\xE9")
        << QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D\u00E9");
    QTest::newRow("undeclared UTF-8 then a stray byte")
        << utf8Body + char(0xE8) << "<a>" + QString::fromUtf8("Ã©") + "</a>" + QChar(0xE8);
    QTest::newRow("windows-1252 declared")
        << QByteArray("<?xml encoding=\"windows-1252\"?><a>\x80</a>")
        << QString::fromUtf8("<?xml encoding=\"windows-1252\"?><a>€</a>");
    QTest::newRow("UTF-8 declared keeps its replacement character")
        << QByteArray("<?xml encoding=\"UTF-8\"?>") + latin1Body
        << "<?xml encoding=\"UTF-8\"?><a>" + QString(QChar(0xFFFD)) + "</a>";
    QTest::newRow("byte-order mark declares UTF-8")
        << QByteArray("\xEF\xBB\xBF") + latin1Body << "<a>" + QString(QChar(0xFFFD)) + "</a>";
}
// clang-format on

void TestTxml::decodeReply() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QCOMPARE(DecodeReply(bytes), expected);
}

// clang-format off
void TestTxml::loadFileText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("LF") << QByteArray("a\nb\n") << "a\r\nb\r\n";
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << "a\r\nb\r\n";
    QTest::newRow("CR") << QByteArray("a\rb\r") << "a\r\nb\r\n";
    QTest::newRow("last line without line end") << QByteArray("a\r\nb") << "a\r\nb\r\n";
    QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << "a\r\n\r\nb\r\n";
    QTest::newRow("blank lines kept") << QByteArray("a\n\n\nb\n\n") << "a\r\n\r\n\r\nb\r\n\r\n";
    QTest::newRow("line end only") << QByteArray("\n") << "\r\n";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("decoded by declaration")
        << QByteArray("<?xml encoding=\"ISO-8859-1\"?>\n<a>") + char(0xE9) + "</a>"
        << "<?xml encoding=\"ISO-8859-1\"?>\r\n<a>" + QString(QChar(0xE9)) + "</a>\r\n";
}
// clang-format on

void TestTxml::loadFileText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QVERIFY(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("XmlVO.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    QCOMPARE(LoadFileText(path), expected);
}

// clang-format off
void TestTxml::loadFileTextFailure_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("makeDirectory");

    QTest::newRow("missing file") << "missing.xml" << false;
    QTest::newRow("directory") << "folder.xml" << true;
}
// clang-format on

void TestTxml::loadFileTextFailure() {
    QFETCH(QString, name);
    QFETCH(bool, makeDirectory);

    QVERIFY(dir_.isValid());
    const QString path = dir_.filePath(name);
    if (makeDirectory) {
        QVERIFY(QDir().mkpath(path));
    }
    try {
        LoadFileText(path);
        QFAIL("no IoError thrown");
    } catch (const IoError& error) {
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
}

QTEST_APPLESS_MAIN(TestTxml)
#include "test_txml.moc"
