#include "page_scanner.h"

#include <QTest>

using namespace zelvan;

namespace {
const QString kClsid = QStringLiteral("4ADC1BBE-7262-4844-95C1-2440CC928A87");
const Guid kControl = *Guid::parse(kClsid);

QStringList paramsOf(const PageObject& o) {
    QStringList out;
    for (const PageParam& p : o.params)
        out << p.name + u'=' + p.value;
    return out;
}
} // namespace

class TestPageScanner : public QObject {
    Q_OBJECT
private slots:
    void controlObject_data();
    void controlObject();
    void characterReferences_data();
    void characterReferences();
    void forms_data();
    void forms();
    void messageText_data();
    void messageText();
};

void TestPageScanner::controlObject_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("params");

    const QString open =
        QStringLiteral("<object id=\"AxZelvan\" classid=\"clsid:%1\">").arg(kClsid);
    QTest::newRow("double quotes") << open + R"(<param name="idTVO" value="101"></object>)" << true
                                   << QStringList{"idTVO=101"};
    QTest::newRow("single quotes") << open + R"(<param name='vFromHtml' value='1;"10"'></object>)"
                                   << true << QStringList{"vFromHtml=1;\"10\""};
    QTest::newRow("unquoted, slash kept")
        << open + "<param name=BaseHRef value=http://h:8080/></object>" << true
        << QStringList{"BaseHRef=http://h:8080/"};
    QTest::newRow("upper-case tags and names, braces in classid")
        << QStringLiteral(
               "<OBJECT CLASSID=\"CLSID:{%1}\"><PARAM NAME=\"idUser\" VALUE=\"1\"></OBJECT>")
               .arg(kClsid.toLower())
        << true << QStringList{"idUser=1"};
    QTest::newRow("references in values")
        << open +
               R"(<param name="WhereClause" value="a=&quot;x&quot; &amp; b&lt;&#51;&#x34;&gt;"></object>)"
        << true << QStringList{"WhereClause=a=\"x\" & b<34>"};
    QTest::newRow("blanks around = and '>' inside quotes")
        << open + "<param\n name = \"OrderClause\"\tvalue = \"NVO > 3\" /></object>" << true
        << QStringList{"OrderClause=NVO > 3"};
    QTest::newRow("attribute without value, empty value")
        << open + R"(<param name="idClient" value><param name="HttpRoot" value=""></object>)"
        << true << QStringList{"idClient=", "HttpRoot="};
    QTest::newRow("document order, names as written")
        << open +
               R"(<param name="b" value="2"><param name="A" value="1"><param name="b" value="3"></object>)"
        << true << QStringList{"b=2", "A=1", "b=3"};
    QTest::newRow("other object first, params outside ignored")
        << QStringLiteral(
               R"(<param name="x" value="0"><object classid="clsid:D27CDB6E-AE6D-11CF-96B8-444553540000"><param name="movie" value="m.swf"></object>)") +
               open + R"(<param name="idTVO" value="7"></object><param name="y" value="9">)"
        << true << QStringList{"idTVO=7"};
    QTest::newRow("nested fallback object keeps its own params")
        << open +
               R"(<param name="a" value="1"><object data="x.png"><param name="z" value="0"></object><param name="b" value="2"></object>)"
        << true << QStringList{"a=1", "b=2"};
    QTest::newRow("object left open ends with the page")
        << open + R"(<param name="a" value="1">)" << true << QStringList{"a=1"};
    QTest::newRow("object in a comment is not one")
        << QStringLiteral("<!-- ") + open + "<param name=a value=1></object> -->" << false
        << QStringList{};
    QTest::newRow("object in a script is not one")
        << QStringLiteral("<script>var s = '") + open + "';</script>" << false << QStringList{};
    QTest::newRow("classid without clsid: scheme")
        << QStringLiteral("<object classid=\"%1\"></object>").arg(kClsid) << false << QStringList{};
    QTest::newRow("no object") << QStringLiteral("<html><body>a < b</body></html>") << false
                               << QStringList{};
}

void TestPageScanner::controlObject() {
    QFETCH(QString, html);
    QFETCH(bool, found);
    QFETCH(QStringList, params);
    const std::optional<PageObject> o = FindObjectOfClass(ScanPageObjects(html), kControl);
    QCOMPARE(o.has_value(), found);
    if (o)
        QCOMPARE(paramsOf(*o), params);
}

void TestPageScanner::characterReferences_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("decoded once") << "&amp;amp;"
                                  << "&amp;";
    QTest::newRow("apos and nbsp") << "l&apos;a&nbsp;b" << QString::fromUtf8("l'a\u00A0b");
    QTest::newRow("accented by number") << "&#233;t&#xE9;" << QString::fromUtf8("été");
    QTest::newRow("beyond the BMP") << "&#x1F697;" << QString::fromUcs4(U"\U0001F697", 1);
    QTest::newRow("unknown name kept") << "&copy; &foo;"
                                       << "&copy; &foo;";
    QTest::newRow("no semicolon kept") << "a &amp b"
                                       << "a &amp b";
    QTest::newRow("lone ampersand") << "R&D;"
                                    << "R&D;";
    QTest::newRow("invalid code points kept") << "&#0;&#xD800;&#1114112;&#x;"
                                              << "&#0;&#xD800;&#1114112;&#x;";
}

void TestPageScanner::characterReferences() {
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeCharacterReferences(text), decoded);
}

void TestPageScanner::forms_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>(
        "forms"); // one line per form: action method | type:name=value ...

    QTest::newRow("sign-in form")
        << R"(<form method="post" action="/signin"><input name="login"><input type="password" name="password"><input type=submit value="Se connecter"></form>)"
        << QStringList{"/signin post | text:login= | password:password= | submit:=Se connecter"};
    QTest::newRow("hidden value decoded, upper-case type")
        << R"(<FORM ACTION="s"><INPUT TYPE="HIDDEN" NAME="t" VALUE="a&amp;b"></FORM>)"
        << QStringList{"s  | hidden:t=a&b"};
    QTest::newRow("inputs outside a form ignored, two forms")
        << R"(<input name="x"><form action="a"><input name="y"></form><input name="z"><form action="b"></form>)"
        << QStringList{"a  | text:y=", "b "};
    QTest::newRow("a form inside a form is ignored")
        << R"(<form action="a"><input name="y"><form action="b"><input name="z"></form><input name="w"></form>)"
        << QStringList{"a  | text:y= | text:z="};
    QTest::newRow("form left open ends with the page")
        << R"(<form action="a"><input name="y">)" << QStringList{"a  | text:y="};
    QTest::newRow("forms in comments and scripts are not forms")
        << R"(<!-- <form action="c"></form> --><script>"<form action='s'>"</script>)"
        << QStringList{};
}

void TestPageScanner::forms() {
    QFETCH(QString, html);
    QFETCH(QStringList, forms);
    QStringList got;
    for (const PageForm& f : ScanPageForms(html)) {
        QString line = f.attribute(u"action") + u' ' + f.attribute(u"method");
        for (const PageInput& in : f.inputs)
            line += QStringLiteral(" | %1:%2=%3").arg(in.type, in.name, in.value);
        got << line;
    }
    QCOMPARE(got, forms);
}

void TestPageScanner::messageText_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("class among others, blanks collapsed")
        << "<h1>Connexion</h1><p class=\"note Erreur\">\n  Identifiant ou mot de passe\n"
           "  incorrect.</p><form></form>"
        << "Identifiant ou mot de passe incorrect.";
    QTest::newRow("role alert, inner markup and references")
        << "<div role=\"alert\"><b>Session</b> expir&#233;e&nbsp;!</div>"
        << QString::fromUtf8("Session expirée !"); // the no-break space is a blank too
    QTest::newRow("same-named element nested inside")
        << "<div class=\"error\">a <div>b</div> c</div><div>d</div>"
        << "a b c";
    QTest::newRow("empty message, then a filled one")
        << "<p class=\"message\"></p><p class=\"alert\">Trop d'essais</p>"
        << "Trop d'essais";
    QTest::newRow("a class on an input marks no text")
        << "<input class=\"error\" value=\"x\"><p>texte</p>"
        << "";
    QTest::newRow("no message") << "<p>Bienvenue</p><p class=\"erreurs\">x</p>"
                                << "";
}

void TestPageScanner::messageText() {
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(PageMessageText(html), text);
}

QTEST_GUILESS_MAIN(TestPageScanner)
#include "test_page_scanner.moc"
