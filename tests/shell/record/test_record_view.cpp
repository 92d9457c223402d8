// The record view from reply files: tabs and record kind, controls found or created, lists
// and values, change reporting, cascades, the tab data loaded once, a failed fetch.
#include "control_forms.h"
#include "edit/field_validation.h"
#include "net/http_layer.h"
#include "platform/qt/control_binding.h"
#include "platform/qt/message_box.h"
#include "scripted_server.h"
#include "shell/axzelvan.h"
#include "shell/record/record_view.h"
#include "shell_test_env.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace zelvan;

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(ZELVAN_SHELL_TEST_DATA "/record/fixtures/record_view/") + name;
}

// Counts the calls into the tab data commands.
class CountingControl : public TAxZelvan {
public:
    int cliches = 0;
    int images = 0;
    void LoadInfoCliche() override { ++cliches; }
    void GetDataImages() override { ++images; }
};

void put(const QString& fixtureName, const QString& replyName) {
    const QString target = QDir(qEnvironmentVariable("TEMP")).filePath(replyName);
    QFile::remove(target);
    QVERIFY(QFile::copy(fixture(fixtureName), target));
}

QStringList visibleTabs(const Ui::TAxZelvan& ui) {
    QStringList names;
    for (int i = 0; i < ui.Tabs->count(); ++i)
        if (ui.Tabs->isTabVisible(i))
            names << ui.Tabs->widget(i)->objectName();
    return names;
}

template <typename W> W* on(TAxZelvan& control, const QString& name) {
    return control.form()->Tabs->findChild<W*>(name);
}

} // namespace

class TestRecordView : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ShellTestEnv> env_;
    std::unique_ptr<CountingControl> control_;

    // Loads a record from the fixtures as a load with a structure reload does.
    void load(const QString& record, const QString& idTVO = QStringLiteral("101"),
              const QString& idClient = {}, const QString& customer = {}) {
        put(QStringLiteral("struct.xml"), QStringLiteral("XmlStruct.xml"));
        put(QStringLiteral("equip.xml"), QStringLiteral("XmlEquip.xml"));
        put(record, QStringLiteral("XmlVO.xml"));
        if (!customer.isEmpty())
            put(customer, QStringLiteral("XmlCL.xml"));
        control_->setCustomProperty(AxDispid::idTVO, idTVO);
        control_->setCustomProperty(AxDispid::idClient, idClient);
        control_->setCustomProperty(AxDispid::idUser, QStringLiteral("1"));
        // The fixtures stand for the replies a fetch of this run wrote.
        control_->view().model().VehicleFetched = true;
        control_->view().model().CustomerFetched = true;
        control_->UpdateTabDesc(true);
        control_->TabsChange();
    }
    ControlForms ui() { return forms(*control_); }
    QString pending(int page) const {
        return control_->property("pendingSql").toMap().value(QString::number(page)).toString();
    }
    // The user leaves the field.
    static void leave(QWidget* field) {
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(field, &out);
    }

private slots:
    void init() {
        env_ = std::make_unique<ShellTestEnv>();
        control_ = std::make_unique<CountingControl>();
    }
    void cleanup() {
        control_.reset();
        env_.reset();
    }

    void recordKind_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("used vehicle") << "vo.xml"
                                      << "101"
                                      << ""
                                      << "VO" << QStringList{"Sheet01", "Sheet06"};
        QTest::newRow("idTVO -3 without TypeVO") << "vo_no_typevo.xml"
                                                 << "-3"
                                                 << ""
                                                 << "VD" << QStringList{"Sheet02", "Sheet06"};
        QTest::newRow("StatutVD with TypeVO 2") << "vd.xml"
                                                << "167"
                                                << ""
                                                << "VD" << QStringList{"Sheet02", "Sheet06"};
        QTest::newRow("customer") << "vo.xml"
                                  << "101"
                                  << "1"
                                  << "CL" << QStringList{"Sheet07"};
        QTest::newRow("kind without entries hides every tab") << "vn.xml"
                                                              << "137"
                                                              << ""
                                                              << "VN" << QStringList{};
    }
    void recordKind() {
        QFETCH(QString, record);
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(QString, caption);
        QFETCH(QStringList, tabs);
        load(record, idTVO, idClient, QStringLiteral("cl.xml"));
        QCOMPARE(ui().JvXPBtnNewVO->text(), caption);
        QCOMPARE(visibleTabs(ui()), tabs);
        int bound = 0;
        for (const TsPage& page : control_->view().model().Pages)
            bound += page.Present ? static_cast<int>(page.Descs.size()) : 0;
        QCOMPARE(bound == 0, tabs.isEmpty());
    }

    void createdControls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // left 1500 twips: 100 px; top 1050: 70 - 35 = 35; width 300: 20; height 150: 18.
        QTest::newRow("edit") << "cRemise" << QRect(100, 35, 20, 17);
        // left 9000: 600; top 900: 25, list boxes 21 lower; height 1200: 80, plus 4.
        QTest::newRow("list box") << "cEquipements" << QRect(600, 46, 200, 84);
        // top 1500: 65; height 300: 20, plus 4.
        QTest::newRow("choice list") << "cEnergie" << QRect(100, 65, 100, 24);
    }
    void createdControls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        load(QStringLiteral("vo.xml"));
        auto* widget = on<QWidget>(*control_, name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->parentWidget(), ui().Sheet01);
    }

    void captionLabel() {
        load(QStringLiteral("vo.xml"));
        const TsDesc* desc =
            control_->view().descFor(on<QWidget>(*control_, QStringLiteral("cRemise")));
        QVERIFY(desc);
        auto* label = qobject_cast<QLabel*>(control_->view().bindings().of(*desc).caption);
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Prix & remise"));
        // x 100 px lies between 94 and 400: 48 to the left; top 35 + 2; height at least 18.
        QCOMPARE(label->pos(), QPoint(52, 37));
        QCOMPARE(label->height(), 18);
    }

    void widthZeroField() {
        load(QStringLiteral("vo.xml"));
        const TsPage& page = control_->view().model().Pages[1];
        const auto it = std::find_if(page.Descs.begin(), page.Descs.end(),
                                     [](const TsDesc& d) { return d.vInfo == u"Cache"; });
        QVERIFY(it != page.Descs.end());
        QCOMPARE(control_->view().bindings().of(*it).value, nullptr);
        QCOMPARE(it->CurrentValue, QStringLiteral("secret"));
        QCOMPARE(on<QWidget>(*control_, QStringLiteral("cCache")), nullptr);
    }

    void choiceLists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QTest::newRow("Energie by code")
            << "cEnergie" << QStringList{"ESSENCE", "DIESEL : gazole"} << 1;
        QTest::newRow("yes/no true") << "cPremiereMain" << QStringList{"Non", "Oui"} << 1;
        QTest::newRow("item number beyond the list")
            << "cNbPortes" << QStringList{"3 portes", "5 portes"} << -1;
        QTest::newRow("ModeTVA 0")
            << "cModeTVA" << QStringList{"TVA sur marge", "TVA normale"} << 0;
        QTest::newRow("empty value, no list") << "cTeinte" << QStringList{""} << 0;
        QTest::newRow("models of the brand") << "cInfoModele" << QStringList{"GOLF", "POLO"} << 0;
    }
    void choiceLists() {
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        load(QStringLiteral("vo.xml"));
        auto* combo = on<QComboBox>(*control_, name);
        QVERIFY(combo);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(combo->currentIndex(), selected);
    }

    void yesNoChoiceStoresFalse() {
        load(QStringLiteral("vo.xml"));
        auto* combo = on<QComboBox>(*control_, QStringLiteral("cPremiereMain"));
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        QCOMPARE(control_->view().descFor(combo)->CurrentValue, QStringLiteral("False"));
        QVERIFY(control_->property("pendingSql")
                    .toMap()
                    .value("1")
                    .toString()
                    .contains("PremiereMain=False"));
    }

    void listBox() {
        load(QStringLiteral("vo.xml"));
        auto* list = on<QListWidget>(*control_, QStringLiteral("cEquipements"));
        QVERIFY(list);
        QCOMPARE(list->selectedItems().size(), 2);
        list->item(1)->setSelected(true);
        QCOMPARE(control_->view().descFor(list)->CurrentValue, QStringLiteral(";CLIM;GPS;RADAR;"));
    }

    void decimalsAndMandatory_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("remiseMarked");
        QTest::newRow("stored forms") << "vo.xml"
                                      << "1234.50" << true; // Remise 0.00
        QTest::newRow("blank and comma") << "vo_decimals.xml"
                                         << "0.00" << false; // 0.01
    }
    void decimalsAndMandatory() {
        QFETCH(QString, record);
        QFETCH(QString, price);
        QFETCH(bool, remiseMarked);
        load(record);
        QCOMPARE(ui().cPrixVente->text(), price);
        const TsDesc* remise =
            control_->view().descFor(on<QWidget>(*control_, QStringLiteral("cRemise")));
        QCOMPARE(static_cast<QLabel*>(control_->view().bindings().of(*remise).caption)
                     ->font()
                     .underline(),
                 remiseMarked);
        const TsDesc* prix = control_->view().descFor(ui().cPrixVente);
        QCOMPARE(
            static_cast<QLabel*>(control_->view().bindings().of(*prix).caption)->font().underline(),
            price == u"0.00");
    }

    // The program's fills report no change: a stored record loads with nothing pending,
    // while the header shows it; the user's typing then makes the update.
    void loadedRecordHasNothingPending() {
        load(QStringLiteral("vo.xml"));
        QVERIFY(!ui().JvXPBtnSave->isEnabled());
        QVERIFY(control_->property("pendingSql").toMap().isEmpty());
        QCOMPARE(ui().xcInfoNVO->text(), QStringLiteral("24000"));
        QCOMPARE(ui().xcInfoTitre->text(), QStringLiteral("VOLKSWAGEN - GOLF 1.9 TDI"));
        QCOMPARE(ui().xcInfoCouleur->text(), QStringLiteral("ROUGE"));
        QCOMPARE(ui().xcInfoPKMS->text(), QStringLiteral("7 cv - 36073 kms"));
        QCOMPARE(ui().cInfoVersion->toPlainText(), QStringLiteral("GOLF 1.9 TDI"));

        control_->UpdateTabDesc(false); // the refresh pass fills again
        QVERIFY(!ui().JvXPBtnSave->isEnabled());

        ui().cNVO->end(false);
        QTest::keyClicks(ui().cNVO, QStringLiteral("5"));
        QVERIFY(ui().JvXPBtnSave->isEnabled());
        QCOMPARE(control_->property("pendingSql").toMap().value("1").toString(),
                 QStringLiteral("Update tVehicles set NVO=240005 where (idVO=101)"));
        QCOMPARE(ui().xcInfoNVO->text(), QStringLiteral("240005"));
    }

    void brandCascade() {
        load(QStringLiteral("vo.xml"));
        ui().cInfoMarque->setCurrentIndex(0);
        emit ui().cInfoMarque->activated(0);
        QCOMPARE(ui().cInfoModele->count(), 2);
        QCOMPARE(ui().cInfoModele->itemText(0), QStringLiteral("208"));
        QCOMPARE(ui().cInfoModele->currentText(), QString());
        QCOMPARE(ui().xcInfoTitre->text(), QStringLiteral("PEUGEOT - GOLF 1.9 TDI"));
        QVERIFY(control_->property("pendingSql")
                    .toMap()
                    .value("1")
                    .toString()
                    .contains("InfoMarque='PEUGEOT'"));
        // A refresh shows the record's own brand again, and its models, though the brand
        // cascade left a list of as many entries.
        control_->UpdateTabDesc(false);
        QCOMPARE(ui().cInfoMarque->currentText(), QStringLiteral("VOLKSWAGEN"));
        QCOMPARE(ui().cInfoModele->itemText(0), QStringLiteral("GOLF"));
        QCOMPARE(ui().cInfoModele->currentText(), QStringLiteral("GOLF"));
    }

    void versionMemoFollowsModel() {
        load(QStringLiteral("vo.xml"));
        ui().cInfoModele->setCurrentIndex(1);
        emit ui().cInfoModele->activated(1);
        QCOMPARE(ui().cInfoVersion->toPlainText(), QStringLiteral("POLO 1.9 TDI"));
        QCOMPARE(control_->view().descFor(ui().cInfoVersion)->CurrentValue,
                 QStringLiteral("POLO 1.9 TDI"));
        QCOMPARE(ui().xcInfoTitre->text(), QStringLiteral("VOLKSWAGEN - POLO 1.9 TDI"));
    }

    void typeVersionCascade() {
        load(QStringLiteral("vd.xml"), QStringLiteral("167"));
        ui().cVDInfoModele->setCurrentIndex(1);
        emit ui().cVDInfoModele->activated(1);
        QCOMPARE(ui().cVDInfoTypeVersion->count(), 1);
        QCOMPARE(ui().cVDInfoTypeVersion->currentText(), QString());
        QCOMPARE(ui().cVDInfoVersion->toPlainText(), QStringLiteral("MEGANE 1.5 DCI"));
        ui().cVDInfoTypeVersion->setCurrentIndex(0);
        emit ui().cVDInfoTypeVersion->activated(0);
        QCOMPARE(ui().cVDInfoVersion->toPlainText(), QStringLiteral("MEGANE 1.3 TCE"));
        QCOMPARE(ui().xcInfoTitre->text(), QStringLiteral("RENAULT - MEGANE 1.3 TCE"));
    }

    // A new vehicle stays new after its load, so that its first save inserts; a customer is
    // new only while asked for as -1.
    void flagNewEnregAfterLoad_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("statement");
        QTest::newRow("new vehicle") << "-1"
                                     << "" << true << "Insert into tVehicles (DateEntree,";
        QTest::newRow("new customer") << "101"
                                      << "-1" << true << "";
        QTest::newRow("stored customer") << "101"
                                         << "1" << false << "";
    }
    void flagNewEnregAfterLoad() {
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(bool, flag);
        QFETCH(QString, statement);
        control_->setFlagNewEnreg(true);
        load(QStringLiteral("vo_no_typevo.xml"), idTVO, idClient, QStringLiteral("cl.xml"));
        QCOMPARE(control_->FlagNewEnreg(), flag);
        const QString pending = control_->property("pendingSql").toMap().value("1").toString();
        QCOMPARE(pending.left(statement.size()), statement);
        if (!statement.isEmpty())
            QCOMPARE(ui().cNVO->text(), QString()); // defaults, not the reply's values
    }

    void photoTabLoadsOnce() {
        load(QStringLiteral("vo.xml"));
        ui().Tabs->setCurrentIndex(5);
        ui().Tabs->setCurrentIndex(0);
        ui().Tabs->setCurrentIndex(5);
        QCOMPARE(control_->cliches, 1);
        QCOMPARE(control_->images, 1);
        control_->UpdateTabDesc(false); // a new load clears the flags
        control_->TabsChange();
        QCOMPARE(control_->cliches, 2);
    }

    void pendingStatementKeepsTab() {
        load(QStringLiteral("vo.xml"));
        ui().cNVO->end(false);
        QTest::keyClicks(ui().cNVO, QStringLiteral("5"));
        ui().Tabs->setCurrentIndex(5);
        QCOMPARE(ui().Tabs->currentIndex(), 0);
        QCOMPARE(control_->cliches, 0);
    }

    void numberKeyFilter() {
        load(QStringLiteral("vo.xml"));
        ui().cKMS->end(false);
        QTest::keyClicks(ui().cKMS, QStringLiteral("1a2"));
        QCOMPARE(ui().cKMS->text(), QStringLiteral("36073"
                                                   "12"));
    }

    // The French decimal comma is the decimal point: the field and the statement hold ".".
    void decimalComma_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("comma") << "9450,50"
                               << "9450.50";
        QTest::newRow("comma after a point") << "9450.5,0"
                                             << "9450.50";
        QTest::newRow("second comma") << "94,50,5"
                                      << "94.505";
    }
    void decimalComma() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        load(QStringLiteral("vo.xml"));
        ui().cPrixVente->selectAll();
        QTest::keyClicks(ui().cPrixVente, typed);
        QCOMPARE(ui().cPrixVente->text(), shown);
        QVERIFY2(pending(1).contains(QStringLiteral("PrixVente=") + shown), qPrintable(pending(1)));
    }

    // The comma replaces a selected value that holds the point.
    void decimalCommaOverSelection() {
        load(QStringLiteral("vo.xml"));
        ui().cPrixVente->selectAll();
        QTest::keyClicks(ui().cPrixVente, QStringLiteral(",75"));
        QCOMPARE(ui().cPrixVente->text(), QStringLiteral(".75"));
    }

    // Outside list maintenance a choice list takes only its entries: typed text and Ctrl+D
    // leave the value as it was.
    void choiceListsTakeNoTyping_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("declared in the form") << "cInfoCouleur";
        QTest::newRow("site") << "cSite";
        QTest::newRow("created text list") << "cEnergie";
        QTest::newRow("created item-number list") << "cNbPortes";
    }
    void choiceListsTakeNoTyping() {
        QFETCH(QString, name);
        load(QStringLiteral("vo.xml"));
        auto* combo = on<QComboBox>(*control_, name);
        QVERIFY(combo);
        const QString shown = combo->currentText();
        QTest::keyClick(combo, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(combo->currentText(), shown);
        QTest::keyClicks(combo, QStringLiteral("QQQ"));
        QCOMPARE(combo->currentText(), shown);
        QVERIFY2(pending(1).isEmpty(), qPrintable(pending(1)));
        QVERIFY(!combo->isEditable());
    }

    // A refused date is reported and the field goes back to its saved date. A date that
    // cannot be read is refused with or without bounds, and nothing is queued meanwhile.
    void refusedDate_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString unreadable = QStringLiteral("\" n'est pas une date valide (jour/mois/année)");
        QTest::newRow("entry date, in the window")
            << "cDateEntree"
            << "99/99/9999" << QStringLiteral("Entrée") + unreadable;
        QTest::newRow("first registration, up to today")
            << "cMEC"
            << "31/02/2024" << QStringLiteral("Mise en circulation") + unreadable;
        QTest::newRow("created date field, no bounds")
            << "cDateControle"
            << "31/02/2024" << QStringLiteral("Contrôle technique") + unreadable;
        QTest::newRow("half typed") << "cDateControle"
                                    << "12//" << QStringLiteral("Contrôle technique") + unreadable;
        QTest::newRow("first registration after the server's today")
            << "cMEC"
            << "16/03/2025"
            << "Mise en circulation\" doit être inférieure au \"15/03/2025\"";
    }
    void refusedDate() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        load(QStringLiteral("vo.xml"));
        QStringList boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& box) {
            boxes << box.title + QLatin1Char('|') + box.text;
            return MessageAnswer::Ok;
        });
        auto* field = on<QLineEdit>(*control_, name);
        QVERIFY(field);
        const QString saved = field->text();
        QVERIFY(TypeInto(*control_, name, typed));
        if (!DateTextStorable(typed))
            QVERIFY2(pending(1).isEmpty(), qPrintable(pending(1)));
        leave(field);
        QCOMPARE(boxes,
                 QStringList{QStringLiteral("Contrôle de la date saisie|La valeur du champ \"") +
                             message});
        QCOMPARE(field->text(), saved);
        QVERIFY2(pending(1).isEmpty(), qPrintable(pending(1)));
    }

    // Only a field the user emptied stores no date.
    void emptiedDateStoresNull() {
        load(QStringLiteral("vo.xml"));
        bool boxShown = false;
        const ScopedMessageBoxHandler handler([&](const MessageRequest&) {
            boxShown = true;
            return MessageAnswer::Ok;
        });
        ui().cDateEntree->end(false);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(ui().cDateEntree, Qt::Key_Backspace);
        QCOMPARE(ui().cDateEntree->text(), QStringLiteral("//"));
        leave(ui().cDateEntree);
        QVERIFY(!boxShown);
        QVERIFY2(pending(1).contains(QStringLiteral("DateEntree=NULL")), qPrintable(pending(1)));
    }

    // A fetch that fails keeps the screen: the older reply file on disk is not shown.
    void failedFetchKeepsScreen() {
        load(QStringLiteral("vo.xml"));
        put(QStringLiteral("vd.xml"), QStringLiteral("XmlVO.xml"));
        ScriptedServer server;
        server.setFallback({500, "erreur"});
        control_->setCustomProperty(AxDispid::BaseHRef, server.baseUrl());
        control_->UpdateView(false);
        QVERIFY(!control_->http().outcomeText().isEmpty());
        QCOMPARE(ui().JvXPBtnNewVO->text(), QStringLiteral("VO"));
        QCOMPARE(ui().cNVO->text(), QStringLiteral("24000"));
    }
};

QTEST_MAIN(TestRecordView)
#include "test_record_view.moc"
