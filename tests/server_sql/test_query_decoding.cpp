#include "sql/query_decoding.h"

#include <QTest>

using namespace zelvan;

namespace {

QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

class TestQueryDecoding : public QObject {
    Q_OBJECT

private slots:
    void decodeTarget_data();
    void decodeTarget();
    void repeatedKeys();
    void validUtf8_data();
    void validUtf8();
    void textFromValue_data();
    void textFromValue();
};

// clang-format off
void TestQueryDecoding::decodeTarget_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArrayList>("keys");
    QTest::addColumn<QByteArrayList>("values");

    QTest::newRow("update with escapes the control wrote")
        << QByteArray("/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update%20tVehicles%20set%20Commentaires='say%20%22hi%22%20A%20%26%20B'%20where%20(idVO=1)")
        << QByteArray("/AxUpdate") << QByteArrayList{"XMLC_OutputFormat", "SQLExecute"}
        << QByteArrayList{"XML", "Update tVehicles set Commentaires='say \"hi\" A & B' where (idVO=1)"};
    QTest::newRow("date between %23, lower-case hex")
        << QByteArray("/AxUpdate?SQLExecute=DateAnnulation=%2303/15/2004%23%2c%c3%a9")
        << QByteArray("/AxUpdate") << QByteArrayList{"SQLExecute"}
        << QByteArrayList{"DateAnnulation=#03/15/2004#,\xC3\xA9"};
    QTest::newRow("UTF-8 escapes") << QByteArray("/AxQuery?SQL=Rubrique='Pr%C3%A9paration'")
        << QByteArray("/AxQuery") << QByteArrayList{"SQL"} << QByteArrayList{"Rubrique='Pr\xC3\xA9paration'"};
    QTest::newRow("lone per cent at the end") << QByteArray("/a?t='100%'&u=5%")
        << QByteArray("/a") << QByteArrayList{"t", "u"} << QByteArrayList{"'100%'", "5%"};
    QTest::newRow("per cent before non-hex or one digit") << QByteArray("/a?t=%zz%4g%4")
        << QByteArray("/a") << QByteArrayList{"t"} << QByteArrayList{"%zz%4g%4"};
    QTest::newRow("plus is not a blank") << QByteArray("/a?t=1+1%2B1")
        << QByteArray("/a") << QByteArrayList{"t"} << QByteArrayList{"1+1+1"};
    QTest::newRow("empty value, missing =, empty pieces") << QByteArray("/a?x=&&y&z==")
        << QByteArray("/a") << QByteArrayList{"x", "y", "z"} << QByteArrayList{"", "", "="};
    QTest::newRow("escaped = and & stay in the value") << QByteArray("/a?k%3D=v%3D%26w")
        << QByteArray("/a") << QByteArrayList{"k="} << QByteArrayList{"v=&w"};
    QTest::newRow("NUL byte decoded, not cut") << QByteArray("/a?t=a%00b")
        << QByteArray("/a") << QByteArrayList{"t"} << QByteArrayList{QByteArray("a\0b", 3)};
    QTest::newRow("no query") << QByteArray("/Ax%49nfoVO")
        << QByteArray("/AxInfoVO") << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("empty query") << QByteArray("/a?")
        << QByteArray("/a") << QByteArrayList{} << QByteArrayList{};
}
// clang-format on

void TestQueryDecoding::decodeTarget() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, path);
    QFETCH(QByteArrayList, keys);
    QFETCH(QByteArrayList, values);

    DecodedTarget decoded =
        decodeRequestTarget(std::string_view(target.constData(), size_t(target.size())));
    QCOMPARE(bytes(decoded.path), path);
    QByteArrayList gotKeys;
    QByteArrayList gotValues;
    for (const QueryPair& p : decoded.pairs) {
        gotKeys << bytes(p.key);
        gotValues << bytes(p.value);
    }
    QCOMPARE(gotKeys, keys);
    QCOMPARE(gotValues, values);
}

void TestQueryDecoding::repeatedKeys() {
    DecodedTarget d =
        decodeRequestTarget("/AxUpdate?SQLExecute=one&XMLC_OutputFormat=XML&SQLExecute=two");
    QCOMPARE(d.count("SQLExecute"), std::size_t(2));
    QVERIFY(d.find("SQLExecute"));
    QCOMPARE(*d.find("SQLExecute"), std::string("one"));
    QCOMPARE(d.count("sqlexecute"), std::size_t(0));
    QVERIFY(!d.find("SQL"));
}

// clang-format off
void TestQueryDecoding::validUtf8_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("valid");

    QTest::newRow("ASCII") << QByteArray("Update tVehicles") << true;
    QTest::newRow("two bytes") << QByteArray("pr\xC3\xA9paration") << true;
    QTest::newRow("three bytes, euro") << QByteArray("\xE2\x82\xAC") << true;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x9A\x97") << true;
    QTest::newRow("Latin-1 e acute") << QByteArray("caf\xE9") << false;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    QTest::newRow("truncated sequence") << QByteArray("\xE2\x82") << false;
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
}
// clang-format on

void TestQueryDecoding::validUtf8() {
    QFETCH(QByteArray, input);
    QFETCH(bool, valid);
    QCOMPARE(isValidUtf8(std::string_view(input.constData(), size_t(input.size()))), valid);
}

// clang-format off
void TestQueryDecoding::textFromValue_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("legacy");

    QTest::newRow("UTF-8 kept") << QByteArray("pr\xC3\xA9paration") << QString::fromUtf8("préparation") << false;
    QTest::newRow("Latin-1 letters") << QByteArray("caf\xE9 cr\xE8me") << QString::fromUtf8("café crème") << true;
    QTest::newRow("Windows-1252 euro and quote") << QByteArray("100\x80 l\x92" "atelier") << QString::fromUtf8("100€ l’atelier") << true;
    QTest::newRow("unassigned 1252 byte") << QByteArray("a\x81") << (QString("a") + QChar(0x81)) << true;
}
// clang-format on

void TestQueryDecoding::textFromValue() {
    QFETCH(QByteArray, input);
    QFETCH(QString, text);
    QFETCH(bool, legacy);
    TextFromQuery got =
        textFromQueryValue(std::string_view(input.constData(), size_t(input.size())));
    QVERIFY(isValidUtf8(got.text));
    QCOMPARE(QString::fromStdString(got.text), text);
    QCOMPARE(got.legacy, legacy);
}

QTEST_APPLESS_MAIN(TestQueryDecoding)
#include "test_query_decoding.moc"
