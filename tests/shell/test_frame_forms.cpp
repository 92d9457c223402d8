// The frame and the parts' own forms: each part's declared controls stand directly on the
// frame's sheet or panel they were set up on (the structure loader finds them there by name,
// a tab's data loads from its sheet's children, the state dump walks that tree), stacked as
// the frame always had them, and the focus reaches them in that same order.
#include "control_forms.h"
#include "shell_test_env.h"

#include <QTest>

using namespace zelvan;

namespace {

bool isNamedFocusStop(const QWidget* w) {
    return !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_") &&
           (w->focusPolicy() & Qt::TabFocus);
}

// Where a control stands: the tab sheet or panel under the control, else the frame itself.
QString homeOf(const QWidget* w, const QWidget* control) {
    for (; w && w->parentWidget() != control; w = w->parentWidget())
        if (w->objectName().startsWith(u"Sheet"))
            return w->objectName();
    return w && w->objectName() == u"PanelSearch" ? w->objectName() : QStringLiteral("frame");
}

} // namespace

class TestFrameForms : public QObject {
    Q_OBJECT
private slots:
    void init() { env_ = std::make_unique<ShellTestEnv>(); }
    void cleanup() { env_.reset(); }

    void partsStandOnTheFramesSheets_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::newRow("used vehicle") << "cPrixVente"
                                      << "Sheet01";
        QTest::newRow("margin sheet button") << "czFeuilleMarge"
                                             << "Sheet01";
        QTest::newRow("demonstration vehicle") << "cVDInfoOptions"
                                               << "Sheet02";
        QTest::newRow("new vehicle") << "LbDateFabrication"
                                     << "Sheet03";
        QTest::newRow("cost grid") << "ngFrevo"
                                   << "Sheet05";
        QTest::newRow("cost totals") << "cFrevoTotFDM"
                                     << "Sheet05";
        QTest::newRow("photos") << "ImageNoPhoto"
                                << "Sheet06";
        QTest::newRow("customer") << "cCliPrenom"
                                  << "Sheet07";
        QTest::newRow("actions") << "ngAction"
                                 << "Sheet07";
        QTest::newRow("search panel") << "BtnNextSearch"
                                      << "PanelSearch";
    }
    void partsStandOnTheFramesSheets() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        TAxZelvan control;
        const auto* widget = control.findChild<QWidget*>(name);
        QVERIFY(widget);
        QVERIFY(widget->parentWidget());
        QCOMPARE(widget->parentWidget()->objectName(), parent);
    }

    // Two forms share the customer's sheet: its fields first, the actions' grid above them.
    void customerSheetStacking() {
        TAxZelvan control;
        QStringList names;
        for (const QObject* child : forms(control).Sheet07->children())
            if (qobject_cast<const QWidget*>(child))
                names.append(child->objectName());
        QCOMPARE(names, (QStringList{"cCliCivilite", "cCliNom", "cCliPrenom", "ngAction"}));
    }

    // TAB follows the focus chain, made in the order the forms are set up: the frame's own
    // controls, then the tabs' fields sheet by sheet (the customer's before the actions), then
    // the search panel's, as when the control had one form.
    // The red banner appears where its room is kept: a second click at the same place still
    // finds the tool bar's button.
    void bannerMovesNoButton() {
        TAxZelvan control;
        control.resize(1024, 700);
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        const auto where = [&](const QWidget* w) {
            control.layout()->activate();
            return QRect(w->mapTo(&control, QPoint()), w->size());
        };
        const ControlForms ui = forms(control);
        QVERIFY(ui.PanelWarning->isHidden());
        const QRect next = where(ui.JvXPNext), tabs = where(ui.Tabs);
        ui.PanelWarning->show();
        QCOMPARE(where(ui.JvXPNext), next);
        QCOMPARE(where(ui.Tabs), tabs);
        QVERIFY(where(ui.PanelWarning).bottom() < next.top());
    }

    void focusOrderIsTheFramesOrder() {
        TAxZelvan control;
        const QStringList homes{"frame",   "Sheet01", "Sheet02", "Sheet03",
                                "Sheet05", "Sheet06", "Sheet07", "PanelSearch"};
        QStringList visited;
        QStringList names;
        for (QWidget* w = control.nextInFocusChain(); w != &control; w = w->nextInFocusChain()) {
            if (!isNamedFocusStop(w))
                continue;
            names.append(w->objectName());
            const QString home = homeOf(w, &control);
            if (visited.isEmpty() || visited.last() != home)
                visited.append(home);
        }
        QCOMPARE(visited, homes);
        QVERIFY(names.indexOf(u"cCliPrenom"_qs) < names.indexOf(u"ngAction"_qs));
    }

private:
    std::unique_ptr<ShellTestEnv> env_;
};

QTEST_MAIN(TestFrameForms)
#include "test_frame_forms.moc"
