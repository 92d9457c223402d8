// Each demo record kind loaded from the reference server: the screen of its kind, filled,
// with nothing pending.
#include "control_forms.h"
#include "net/http_layer.h"
#include "shell/axzelvan.h"
#include "shell/costs/action_grid.h"
#include "shell/costs/cost_grid.h"
#include "shell/record/record_view.h"
#include "shell_test_env.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace zelvan;

class TestRecordViewServer : public QObject {
    Q_OBJECT
private:
    QTemporaryDir serverDir_;
    std::unique_ptr<DemoServer> server_;
    QString baseHRef_;

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        server_ = std::make_unique<DemoServer>(serverDir_.path());
        baseHRef_ = server_->base();
        QVERIFY2(!baseHRef_.isEmpty(), server_->error().constData());
    }
    void cleanupTestCase() { server_.reset(); }

    // A record reply another run left in TEMP (another server, another database) is never
    // shown: without an idTVO the form is empty and says why; with one, the fetched record.
    void staleReplyNeverShown_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::newRow("no record asked") << QString();
        QTest::newRow("record asked") << QStringLiteral("108");
    }
    void staleReplyNeverShown() {
        QFETCH(QString, idTVO);
        QFile stale(QDir(qEnvironmentVariable("TEMP")).filePath(QStringLiteral("XmlVO.xml")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><XMLC><tVO><idVO>999</idVO>"
                    "<NVO>77777</NVO><InfoMarque>AUTRE SERVEUR</InfoMarque>"
                    "<PrixVente>4321.00</PrixVente><TypeVO>1</TypeVO></tVO></XMLC>");
        stale.close();
        auto control = ShowDemoRecord(baseHRef_, idTVO);
        const ControlForms ui = forms(*control);
        QVERIFY(ui.cPrixVente->text() != QStringLiteral("4321.00"));
        QVERIFY(!control->form()->xcInfoNVO->text().contains(QStringLiteral("77777")));
        QVERIFY(!control->form()->xcInfoTitre->text().contains(QStringLiteral("AUTRE")));
        const QString warning = control->form()->LbWarning->text();
        if (idTVO.isEmpty()) {
            QCOMPARE(ui.cPrixVente->text(), QStringLiteral("0.00")); // a decimal shows empty so
            QCOMPARE(control->form()->xcInfoNVO->text(), QString());
            QCOMPARE(warning,
                     QStringLiteral("Aucun véhicule ni client demandé : la fiche est vide."));
            QVERIFY(control->form()->PanelWarning->isVisibleTo(control.get()));
        } else {
            QVERIFY(!ui.cPrixVente->text().isEmpty());
            QVERIFY(!control->form()->xcInfoNVO->text().isEmpty());
            QVERIFY(warning.isEmpty());
        }
    }

    void demoRecord_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("filled"); // a field the record fills
        QTest::newRow("used vehicle") << "101"
                                      << ""
                                      << "VO"
                                      << "Sheet01"
                                      << "cInfoMarque";
        QTest::newRow("management vehicle") << "167"
                                            << ""
                                            << "VD"
                                            << "Sheet02"
                                            << "cVDInfoMarque";
        QTest::newRow("new vehicle") << "137"
                                     << ""
                                     << "VN"
                                     << "Sheet03"
                                     << "cVNInfoMarque";
        QTest::newRow("customer") << "101"
                                  << "1"
                                  << "CL"
                                  << "Sheet07"
                                  << "cCliNom";
    }
    void demoRecord() {
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(QString, caption);
        QFETCH(QString, sheet);
        QFETCH(QString, filled);
        ShellTestEnv env;
        TAxZelvan control;
        control.setCustomProperty(AxDispid::BaseHRef, baseHRef_);
        control.setCustomProperty(AxDispid::idTVO, idTVO);
        control.setCustomProperty(AxDispid::idClient, idClient);
        control.setCustomProperty(AxDispid::idUser, QStringLiteral("1"));
        control.setCustomProperty(AxDispid::UserConcession, QStringLiteral("ZELVAN"));
        control.UpdateParams();
        control.UpdateView(true);
        const ControlForms ui = forms(control);
        QCOMPARE(control.http().outcomeText(), QString());
        QCOMPARE(ui.JvXPBtnNewVO->text(), caption);
        QCOMPARE(ui.Tabs->currentWidget()->objectName(), sheet);
        QVERIFY(!ui.JvXPBtnSave->isEnabled());
        QVERIFY(control.property("pendingSql").toMap().isEmpty());
        QWidget* field = ui.Tabs->findChild<QWidget*>(filled);
        QVERIFY(field);
        QVERIFY(field->property("Tag").toInt() != 0);
        if (auto* combo = qobject_cast<QComboBox*>(field))
            QVERIFY(!combo->currentText().isEmpty() && combo->count() > 1);
        else
            QVERIFY(!qobject_cast<QLineEdit*>(field)->text().isEmpty());
    }

    // The salesman picks from every choice list of the vehicle, the form's and the created
    // ones alike: no list takes text, and the first letters typed choose the entry they begin.
    void choiceListsArePickedFrom() {
        ShellTestEnv env;
        TAxZelvan control;
        control.setCustomProperty(AxDispid::BaseHRef, baseHRef_);
        control.setCustomProperty(AxDispid::idTVO, QStringLiteral("101"));
        control.setCustomProperty(AxDispid::idUser, QStringLiteral("1"));
        control.setCustomProperty(AxDispid::UserConcession, QStringLiteral("ZELVAN"));
        control.UpdateParams();
        control.UpdateView(true);
        QCOMPARE(control.http().outcomeText(), QString());
        QComboBox* picked = nullptr;
        QString entry;
        for (QComboBox* combo : control.form()->Tabs->currentWidget()->findChildren<QComboBox*>()) {
            const TsDesc* desc = control.view().descFor(combo);
            if (!desc)
                continue;
            QVERIFY2(!combo->isEditable(), qPrintable(combo->objectName()));
            // A text list whose last entry begins otherwise than the value shown.
            const QString last = combo->itemText(combo->count() - 1);
            if (!picked && desc->tControl == 111 && combo->isEnabled() && !last.isEmpty() &&
                !combo->currentText().startsWith(last.left(1), Qt::CaseInsensitive) &&
                combo->findText(last.left(1), Qt::MatchStartsWith) == combo->count() - 1) {
                picked = combo;
                entry = last;
            }
        }
        QVERIFY2(picked, "no text list to pick from on the first tab");
        QTest::keyClicks(picked, entry.left(1).toLower());
        QCOMPARE(picked->currentText(), entry);
        const TsDesc* desc = control.view().descFor(picked);
        QCOMPARE(desc->CurrentValue, entry.section(QStringLiteral(" : "), 0, 0));
        const QString pending = control.property("pendingSql").toMap().value("1").toString();
        QVERIFY2(pending.contains(desc->vInfo + QLatin1Char('=')), qPrintable(pending));
    }

    // A window closed while the focus is in a list field: the list's leave handler must not
    // run on the record view that is already gone.
    void destroyedWithTheFocusInAList() {
        ShellTestEnv env;
        auto control = std::make_unique<TAxZelvan>();
        control->setCustomProperty(AxDispid::BaseHRef, server_->base(QStringLiteral("3")));
        control->setCustomProperty(AxDispid::idTVO, QStringLiteral("101"));
        control->setCustomProperty(AxDispid::idUser, QStringLiteral("3"));
        control->setCustomProperty(AxDispid::UserConcession, QStringLiteral("ZELVAN"));
        control->UpdateParams();
        control->UpdateView(true);
        control->form()->PanelSplash->hide();
        control->show();
        QVERIFY(QTest::qWaitForWindowActive(control.get()));
        forms(*control).cInfoCouleur->setFocus();
        QTRY_VERIFY(forms(*control).cInfoCouleur->hasFocus());
        // The list has a leave handler, which the focus leaving it on destruction would run.
        QVERIFY(control->view().handlers().has(forms(*control).cInfoCouleur, ControlEvent::Exit));
        control.reset(); // the sanitizers report any use of what is gone
    }

    // The window shows the session's addresses with the token masked as the log writes it, in
    // every label and tip, while the control still sends it.
    void sessionTokenNeverShown() {
        ShellTestEnv env;
        const auto shown = ShowDemoRecord(baseHRef_, QStringLiteral("101"));
        TAxZelvan& control = *shown;
        control.setCustomProperty(AxDispid::HttpRoot, baseHRef_);
        QCOMPARE(control.http().outcomeText(), QString());
        const QString token = baseHRef_.section(QLatin1Char('/'), 4, 4);
        QCOMPARE(token.size(), 64);
        const QString masked = WithoutSessionTokens(baseHRef_);
        QVERIFY(!masked.contains(token) && masked.contains(QStringLiteral("/s/~")));
        control.form()->PanelSplash->hide();
        control.resize(1024, 700);
        control.grab(); // what a screenshot takes
        for (const QLabel* label : control.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&control))
                continue;
            QVERIFY2(!label->text().contains(token), qPrintable(label->objectName()));
            QVERIFY2(!label->toolTip().contains(token), qPrintable(label->objectName()));
        }
        const ControlForms ui = forms(control);
        QCOMPARE(ui.LbBaseHRef->text(), masked);
        QCOMPARE(ui.LbHttpRoot->text(), masked);
        QVERIFY2(ui.LbDebugInfo1->text().startsWith(masked + QStringLiteral("AxInfo")),
                 qPrintable(ui.LbDebugInfo1->text()));
        // The page's values are kept as written.
        QCOMPARE(control.customProperty(AxDispid::BaseHRef), baseHRef_);
        QCOMPARE(control.customProperty(AxDispid::HttpRoot), baseHRef_);
        QVERIFY(!ShellTestEnv::logMessages().join(QLatin1Char('\n')).contains(token));
    }

    // The customer's follow-up actions, newest first, for display; grey where the user lacks
    // the column's right.
    void customerActions_data() {
        QTest::addColumn<QString>("idUser");
        QTest::addColumn<bool>("right");
        QTest::newRow("administrator") << "3" << true;
        QTest::newRow("accountant without PROFID") << "2" << false;
    }
    void customerActions() {
        QFETCH(QString, idUser);
        QFETCH(bool, right);
        ShellTestEnv env;
        TAxZelvan control;
        control.setCustomProperty(AxDispid::BaseHRef, server_->base(idUser));
        control.setCustomProperty(AxDispid::idTVO, QStringLiteral("101"));
        control.setCustomProperty(AxDispid::idClient, QStringLiteral("1"));
        control.setCustomProperty(AxDispid::idUser, idUser);
        control.setCustomProperty(AxDispid::UserConcession, QStringLiteral("ZELVAN"));
        control.UpdateParams();
        control.UpdateView(true);
        const QTableWidget& grid = *forms(control).ngAction;
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(control.actionGrid().ActionLines.size(), size_t(3));
        QCOMPARE(grid.horizontalHeaderItem(1)->text(), QStringLiteral("Date Action:"));
        QCOMPARE(grid.item(0, 1)->text(), QStringLiteral("02/10/2024"));
        QCOMPARE(grid.item(0, 3)->text(), QStringLiteral("APPEL"));
        QCOMPARE(grid.item(1, 5)->text(),
                 QStringLiteral("Contact établi, à rappeler après le 10/12"));
        QCOMPARE(grid.item(0, 4)->background().color() == InactiveBorderColour(), !right);
        QVERIFY(!(grid.item(0, 4)->flags() & Qt::ItemIsEditable));
        QVERIFY(ShellTestEnv::logMessages().filter(QStringLiteral("TActS : ")).size() == 1);
        QVERIFY(control.property("pendingSql").toMap().isEmpty());
    }
};

QTEST_MAIN(TestRecordViewServer)
#include "test_record_view_server.moc"
