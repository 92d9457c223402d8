#include "state_dump.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace zelvan;

namespace {

// A small form shaped like the control's: a page control with two sheets, fields on them, one
// field made after the form was shown, diagnostic label and splash.
struct Form {
    QWidget root;
    Form() {
        auto* tabs = new QTabWidget(&root);
        tabs->setObjectName("Tabs");
        tabs->setGeometry(0, 30, 600, 400);
        auto* s1 = new QWidget;
        s1->setObjectName("Sheet01");
        auto* s2 = new QScrollArea;
        s2->setObjectName("Sheet02");
        tabs->addTab(s1, "VO");
        tabs->addTab(s2, "Gestion");
        tabs->addTab(new QWidget, "Photos");
        tabs->widget(2)->setObjectName("Sheet06");
        tabs->setTabVisible(2, false);

        auto* nvo = new QLineEdit("A123", s1);
        nvo->setObjectName("cNVO");
        nvo->setGeometry(10, 20, 100, 24);
        auto* brand = new QComboBox(s1);
        brand->setObjectName("cInfoMarque");
        brand->setEditable(true);
        brand->addItems({"RENAULT", "PEUGEOT"});
        brand->setCurrentIndex(1);
        auto* km = new QSpinBox(s1);
        km->setObjectName("cPKMS");
        km->setMaximum(999999);
        km->setValue(42000);
        auto* grid = new QTableWidget(2, 3, s1);
        grid->setObjectName("ngFrevo");
        grid->setItem(0, 1, new QTableWidgetItem("5001"));
        grid->setItem(1, 2, new QTableWidgetItem("12/12/2024"));
        grid->setCurrentCell(1, 0);
        auto* photos = new QTreeWidget(s1);
        photos->setObjectName("cListImageVO");
        photos->setColumnCount(2);
        photos->addTopLevelItem(
            new QTreeWidgetItem(QStringList{"V0000101-01", "01/12/24 10:00:00"}));
        auto* hidden = new QLineEdit(s1);
        hidden->setObjectName("cHidden");
        hidden->hide();

        auto* content = new QWidget;
        content->setObjectName("Sheet02Fields");
        s2->setWidget(content);

        auto* save = new QPushButton("Enregistrer", &root);
        save->setObjectName("JvXPBtnSave");
        save->setEnabled(false);
        auto* outcome = new QLabel("Erreur serveur", &root);
        outcome->setObjectName("LbDebugInfo0");
        // A diagnostic line as a request leaves it, the session's token in the address.
        auto* request =
            new QLabel("http://127.0.0.1:8080/s/"
                       "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef/"
                       "AxInfoVO?idVO=101",
                       &root);
        request->setObjectName("LbDebugInfo1");
        root.resize(640, 480);
        root.show();

        // Created at run time, as the structure loader does; no object name.
        auto* memo = new QPlainTextEdit("ligne 1\nligne 2", content);
        memo->setGeometry(5, 6, 200, 80);
        memo->show();
    }
};

QJsonObject widgetNamed(const QJsonObject& state, const QString& name, const QString& cls) {
    for (const QJsonValue& w : state["widgets"].toArray())
        if (w["name"] == name && (cls.isEmpty() || w["class"] == cls))
            return w.toObject();
    return {};
}

} // namespace

class TestStateDump : public QObject {
    Q_OBJECT
private slots:
    void widget_data();
    void widget();
    void qtHelpersLeftOut();
    void tabsAndOutcome();
    void pending_data();
    void pending();
};

void TestStateDump::widget_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("expected"); // the keys to check, as JSON

    QTest::newRow("edit on a sheet")
        << "cNVO"
        << ""
        << R"({"class":"QLineEdit","tab":"Sheet01","text":"A123","enabled":true,"visible":true,"geometry":[10,20,100,24]})";
    QTest::newRow("editable choice list")
        << "cInfoMarque"
        << ""
        << R"({"class":"QComboBox","tab":"Sheet01","text":"PEUGEOT","items":["RENAULT","PEUGEOT"],"currentIndex":1})";
    QTest::newRow("number edit") << "cPKMS"
                                 << ""
                                 << R"({"class":"QSpinBox","text":"42000"})";
    QTest::newRow("field hidden by the control") << "cHidden"
                                                 << ""
                                                 << R"({"visible":false,"tab":"Sheet01"})";
    QTest::newRow("disabled button off the sheets")
        << "JvXPBtnSave"
        << ""
        << R"({"class":"QPushButton","tab":"","text":"Enregistrer","enabled":false})";
    QTest::newRow("run-time memo in a scroll area of an inactive sheet")
        << ""
        << "QPlainTextEdit"
        << R"({"tab":"Sheet02","text":"ligne 1\nligne 2","visible":true,"geometry":[5,6,200,80]})";
    QTest::newRow("grid rows")
        << "ngFrevo"
        << ""
        << R"({"class":"QTableWidget","rows":[["","5001",""],["","","12/12/2024"]],"currentIndex":1})";
    QTest::newRow("list view rows")
        << "cListImageVO"
        << ""
        << R"({"class":"QTreeWidget","rows":[["V0000101-01","01/12/24 10:00:00"]],"currentIndex":-1})";
    QTest::newRow("a session's address as the control draws it")
        << "LbDebugInfo1"
        << ""
        << R"({"class":"QLabel","text":"http://127.0.0.1:8080/s/~3083e1ce/AxInfoVO?idVO=101"})";
    QTest::newRow("page control") << "Tabs"
                                  << ""
                                  << R"({"class":"QTabWidget","currentIndex":0,"tab":""})";
    QTest::newRow("a sheet stands on no sheet") << "Sheet02"
                                                << ""
                                                << R"({"class":"QScrollArea","tab":""})";
}

void TestStateDump::widget() {
    QFETCH(QString, name);
    QFETCH(QString, cls);
    QFETCH(QString, expected);
    Form form;
    const QJsonObject w = widgetNamed(DumpControlState(&form.root), name, cls);
    QVERIFY2(!w.isEmpty(), "widget missing from the dump");
    const QJsonObject want = QJsonDocument::fromJson(expected.toUtf8()).object();
    QVERIFY(!want.isEmpty());
    for (auto it = want.begin(); it != want.end(); ++it)
        QCOMPARE(w[it.key()], it.value());
}

void TestStateDump::qtHelpersLeftOut() {
    Form form;
    for (const QJsonValue& w : DumpControlState(&form.root)["widgets"].toArray()) {
        QVERIFY2(!w["name"].toString().startsWith("qt_"), qPrintable(w["name"].toString()));
        for (const char* helper : {"QTabBar", "QStackedWidget", "QScrollBar", "QLineEdit"}) {
            if (w["class"] == QLatin1String(helper) && w["name"].toString().isEmpty())
                QFAIL(qPrintable(QStringLiteral("unnamed helper %1 listed").arg(helper)));
        }
    }
}

void TestStateDump::tabsAndOutcome() {
    Form form;
    auto* tabs = form.root.findChild<QTabWidget*>("Tabs");
    tabs->setCurrentIndex(1);
    const QJsonObject state = DumpControlState(&form.root);
    const QJsonArray expected = QJsonDocument::fromJson(R"([
        {"name":"Sheet01","caption":"VO","visible":true,"active":false},
        {"name":"Sheet02","caption":"Gestion","visible":true,"active":true},
        {"name":"Sheet06","caption":"Photos","visible":false,"active":false}])")
                                    .array();
    QCOMPARE(state["tabs"].toArray(), expected);
    QCOMPARE(state["outcome"].toString(), QStringLiteral("Erreur serveur"));
}

void TestStateDump::pending_data() {
    QTest::addColumn<QVariant>("published");
    QTest::addColumn<QString>("expected");
    QTest::newRow("map of statements")
        << QVariant(
               QVariantMap{{"1", "UPDATE TVO SET Couleur='ROUGE' WHERE idTVO=101"}, {"frevo2", ""}})
        << R"({"1":"UPDATE TVO SET Couleur='ROUGE' WHERE idTVO=101","frevo2":""})";
    QTest::newRow("not published") << QVariant() << "{}";
    QTest::newRow("not a map") << QVariant(QStringLiteral("UPDATE x")) << "{}";
}

void TestStateDump::pending() {
    QFETCH(QVariant, published);
    QFETCH(QString, expected);
    Form form;
    form.root.setProperty("pendingSql", published);
    QCOMPARE(DumpControlState(&form.root)["pending"].toObject(),
             QJsonDocument::fromJson(expected.toUtf8()).object());
}

QTEST_MAIN(TestStateDump)
#include "test_state_dump.moc"
