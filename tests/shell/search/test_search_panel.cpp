// Finding and browsing demo records through the reference server: the browse buttons step to
// the neighbouring record of the site and stop at either end; the panel finds a record by
// number or registration and opens it only on an exact match.
#include "control_forms.h"
#include "net/http_layer.h"
#include "scripted_server.h"
#include "shell/axzelvan.h"
#include "shell/search/search_panel.h"
#include "shell_test_env.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace zelvan;

class TestSearchPanel : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DemoCase> demo_;
    std::unique_ptr<TAxZelvan> control_;

    // A demo record shown as the host starts the control (user 1 works at LYON).
    void show(const QString& idTVO, const QString& idClient = QString()) {
        control_ = std::make_unique<TAxZelvan>();
        WriteDemoPage(*control_, demo_->server.base(), idTVO, QStringLiteral("1"), idClient);
        QTRY_VERIFY_WITH_TIMEOUT(control_->isStarted(), 20000);
        QCOMPARE(control_->http().outcomeText(), QString());
    }
    ControlForms ui() { return forms(*control_); }

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        demo_ = std::make_unique<DemoCase>();
        QVERIFY2(!demo_->server.base().isEmpty(), demo_->server.error().constData());
    }
    void cleanupTestCase() {
        control_.reset();
        demo_.reset();
    }

    // 101 holds the lowest number of LYON (24000), 135 the highest (24238).
    void browseButtons_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("next record") << "101" << true << "";
        QTest::newRow("before the first") << "101" << false << "Premier enregistrement...";
        QTest::newRow("after the last") << "135" << true << "Dernier enregistrement...";
    }
    void browseButtons() {
        QFETCH(QString, idTVO);
        QFETCH(bool, forward);
        QFETCH(QString, outcome);
        show(idTVO);
        const int number = ui().xcInfoNVO->text().toInt();
        (forward ? ui().JvXPNext : ui().JvXPPrev)->click();
        QCOMPARE(ui().LbDebugInfo0->text(), outcome);
        QCOMPARE(ui().LbInfSearch4->text(), outcome);
        if (outcome.isEmpty()) {
            QVERIFY(ui().LbIdTVO->text() != idTVO);
            QVERIFY(ui().xcInfoNVO->text().toInt() > number);
            // And back again.
            ui().JvXPPrev->click();
            QCOMPARE(ui().LbIdTVO->text(), idTVO);
        } else {
            QCOMPARE(ui().LbIdTVO->text(), idTVO);
            QCOMPARE(ui().xcInfoNVO->text().toInt(), number);
        }
        QVERIFY(ui().PanelWarning->isHidden());
    }

    // Another action owns the cursor: the buttons wait for it.
    void browsingWaitsForTheDefaultCursor() {
        show(QStringLiteral("101"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ui().JvXPNext->click();
        QApplication::restoreOverrideCursor();
        QCOMPARE(ui().LbIdTVO->text(), QStringLiteral("101"));
        QCOMPARE(ui().LbDebugInfo1->text().contains(QStringLiteral("AxQuery")), false);
    }

    // OK opens an exact match; the nearest record is only shown in the panel otherwise.
    void searchPanel_data() {
        QTest::addColumn<bool>("registration");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opened");
        QTest::newRow("number found") << false << "24238" << true;
        QTest::newRow("number not found") << false << "24001" << false;
        QTest::newRow("empty search from 0") << false << "" << false;
        QTest::newRow("registration found") << true << "IC-152-YQ" << true;
        QTest::newRow("registration typed loosely") << true << " ic152yq" << true;
        QTest::newRow("registration with blanks") << true << "ic 152 yq" << true;
        QTest::newRow("registration with a quote") << true << "IC'1" << false;
    }
    void searchPanel() {
        QFETCH(bool, registration);
        QFETCH(QString, typed);
        QFETCH(bool, opened);
        show(registration ? QStringLiteral("135") : QStringLiteral("101"));
        const QString shown = ui().LbIdTVO->text();
        (registration ? ui().JvXPBtnSearchImmat : ui().JvXPBtnSearch)->click();
        QVERIFY(!ui().PanelSearch->isHidden());
        QCOMPARE(ui().LbInfoSearch->text(), registration ? QStringLiteral("Immat. à rechercher :")
                                                         : QStringLiteral("N°VO à rechercher :"));
        QVERIFY(!ui().SearchNVO->text().isEmpty()); // the record's own number or registration
        ui().SearchNVO->setText(typed);
        ui().BtnOKSearch->click();
        QCOMPARE(control_->http().outcomeText(), QString()); // every typed text is a valid query
        QCOMPARE(ui().PanelSearch->isHidden(), opened);
        if (opened) {
            QVERIFY(ui().LbIdTVO->text() != shown);
            QCOMPARE(ui().LbDebugInfo0->text(), QString());
            if (!registration)
                QCOMPARE(ui().xcInfoNVO->text(), typed);
        } else {
            QCOMPARE(ui().LbIdTVO->text(), shown);
            const QString searched = typed.isEmpty() ? QStringLiteral("0") : typed;
            QVERIFY2(
                ui().LbDebugInfo0->text().startsWith(searched + QStringLiteral(" non trouvé...")) ||
                    ui().LbDebugInfo0->text() == u"Premier enregistrement...",
                qPrintable(ui().LbDebugInfo0->text()));
        }
        ui().BtnCancelSearch->click();
        QVERIFY(ui().PanelSearch->isHidden());
    }

    // The panel's neighbours leave the record on screen until OK opens one.
    void panelNeighbours() {
        show(QStringLiteral("101"));
        ui().JvXPBtnSearch->click();
        QCOMPARE(ui().SearchNVO->text(), QStringLiteral("24000"));
        ui().BtnNextSearch->click();
        const QString next = ui().SearchNVO->text();
        QVERIFY(next.toInt() > 24000);
        QVERIFY(ui().LbInfSearch1->text() != u"...");
        QCOMPARE(ui().LbIdTVO->text(), QStringLiteral("101"));
        ui().BtnOKSearch->click();
        QCOMPARE(ui().xcInfoNVO->text(), next);
    }

    // Nothing lost: an edit the server has not taken keeps the record on screen.
    void pendingEditRefusesBrowsing() {
        show(QStringLiteral("101"));
        ScriptedServer stopped;
        stopped.stop();
        control_->setCustomProperty(AxDispid::BaseHRef, stopped.baseUrl());
        QVERIFY(TypeInto(*control_, QStringLiteral("cCV"), QStringLiteral("9")));
        const QVariantMap pending = control_->property("pendingSql").toMap();
        QVERIFY(!pending.isEmpty());
        ui().JvXPNext->click();
        QCOMPARE(ui().LbIdTVO->text(), QStringLiteral("101"));
        QCOMPARE(control_->property("pendingSql").toMap(), pending);
        QVERIFY(!ui().PanelWarning->isHidden());
        control_.reset(); // before the stopped server goes
    }

    // With a customer shown, the browse buttons step through the customers of the site by
    // name (16, BERNARD, comes first at LYON).
    void customersBrowseByName() {
        show(QStringLiteral("101"), QStringLiteral("16"));
        auto* name = control_->findChild<QLineEdit*>(QStringLiteral("cCliNom"));
        QVERIFY(name);
        const QString before = name->text();
        ui().JvXPNext->click();
        QCOMPARE(ui().LbDebugInfo0->text(), QString());
        QVERIFY(ui().LbIDCustomer->text() != u"16");
        QVERIFY(name->text() > before);
        QCOMPARE(ui().LbIdTVO->text(), QStringLiteral("101"));
    }
};

QTEST_MAIN(TestSearchPanel)
#include "test_search_panel.moc"
