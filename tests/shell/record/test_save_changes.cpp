// Saving a record: the mandatory fields, the active page only, an insert's new identifier and
// reload, an update committed, a failed statement kept and sent again; then the same road
// against the reference server.
#include "control_forms.h"
#include "net/http_layer.h"
#include "platform/qt/key_state.h"
#include "platform/qt/message_box.h"
#include "scripted_server.h"
#include "shell/axzelvan.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "shell_test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QWindow>
#include <memory>
#include <vector>

using namespace zelvan;

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(ZELVAN_SHELL_TEST_DATA "/record/fixtures/record_view/") + name;
}

QByteArray fixtureBytes(const QString& name) {
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& fixtureName, const QString& replyName) {
    const QString target = QDir(qEnvironmentVariable("TEMP")).filePath(replyName);
    QFile::remove(target);
    QVERIFY(QFile::copy(fixture(fixtureName), target));
}

template <typename W> W* on(TAxZelvan& control, const QString& name) {
    return control.form()->Tabs->findChild<W*>(name);
}

// Types into a bound edit as the user would: the change handler rebuilds the statement.
void edit(TAxZelvan& control, const QString& name, const QString& text) {
    QVERIFY2(TypeInto(control, name, text), qPrintable(name));
}

void pickFirstItem(TAxZelvan& control, const QString& name) {
    auto* combo = on<QComboBox>(control, name);
    QVERIFY2(combo, qPrintable(name));
    for (int i = 0; i < combo->count() && combo->currentText().isEmpty(); ++i)
        combo->setCurrentIndex(i);
    QVERIFY(!combo->currentText().isEmpty());
}

QString pending(const TAxZelvan& control, int page) {
    return control.property("pendingSql").toMap().value(QString::number(page)).toString();
}

QString decodedTarget(const ReceivedRequest& request) {
    return QUrl::fromPercentEncoding(request.target);
}

// The keys that reach a widget, Ctrl itself aside: those its children left to it.
class KeyWatch : public QObject {
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Control)
                keys << key;
        }
        return false;
    }
};

const QByteArray kDone = "<AxUpdate><LogItems></LogItems></AxUpdate>";

} // namespace

class TestSaveChanges : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ShellTestEnv> env_;
    std::unique_ptr<TAxZelvan> control_;
    // Stopped after the control, whose open connection would otherwise hold their stop.
    std::vector<std::unique_ptr<ScriptedServer>> scripted_;
    QTemporaryDir serverDir_;
    std::unique_ptr<DemoServer> server_;
    QString serverBase_;

    // A record from the fixtures, as a load with a structure reload shows it.
    void load(const QString& idTVO, const QString& idClient = {}) {
        put(QStringLiteral("struct.xml"), QStringLiteral("XmlStruct.xml"));
        put(QStringLiteral("equip.xml"), QStringLiteral("XmlEquip.xml"));
        put(QStringLiteral("vo.xml"), QStringLiteral("XmlVO.xml"));
        if (!idClient.isEmpty())
            put(QStringLiteral("cl.xml"), QStringLiteral("XmlCL.xml"));
        control_->setCustomProperty(AxDispid::idTVO, idTVO);
        control_->setCustomProperty(AxDispid::idClient, idClient);
        control_->setCustomProperty(AxDispid::idUser, QStringLiteral("1"));
        // The fixtures stand for the replies a fetch of this run wrote.
        control_->view().model().VehicleFetched = true;
        control_->view().model().CustomerFetched = true;
        control_->setFlagNewEnreg(idTVO.toInt() < 0 || idClient == u"-1");
        control_->UpdateTabDesc(true);
        control_->TabsChange();
    }
    ControlForms ui() { return forms(*control_); }
    ScriptedServer& scripted() {
        return *scripted_.emplace_back(std::make_unique<ScriptedServer>());
    }

    void connectTo(const QString& base) { control_->setCustomProperty(AxDispid::BaseHRef, base); }

    // The demo dealership's control, started as the host starts it.
    std::unique_ptr<TAxZelvan> demoControl(const QString& idTVO,
                                           const QString& idUser = QStringLiteral("1"),
                                           const QString& idClient = QString()) {
        return ShowDemoRecord(server_->base(idUser), idTVO, idUser, idClient);
    }

    // The demo dealership's choice for duplicate vehicles, set as its administrator sets it:
    // the dealership's form posted again with its own values and the choice.
    bool chooseDuplicates(const QString& choice) {
        const QUrl base(server_->base(QStringLiteral("3")));
        httplib::Client client(base.host().toStdString(), base.port());
        const std::string path = base.path().toStdString() + "admin/";
        const auto form = client.Get(path + "concession");
        if (!form)
            return false;
        // The dealership's form alone: the page's other forms carry their own key.
        QString html = QString::fromStdString(form->body);
        html = html.left(html.indexOf(QStringLiteral("</form>"),
                                      html.indexOf(QStringLiteral("modifier-concession"))));
        QString fields = QStringLiteral("doublons=") + choice;
        static const QRegularExpression input(
            QStringLiteral("<input type=\"(?:text|hidden)\" (?:id=\"[^\"]*\" )?name=\"([^\"]*)\""
                           " value=\"([^\"]*)\""));
        for (auto it = input.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            fields += u'&' + m.captured(1) + u'=' +
                      QString::fromLatin1(QUrl::toPercentEncoding(m.captured(2)));
        }
        const httplib::Headers origin{
            {"Origin", "http://" + base.host().toStdString() + ":" + std::to_string(base.port())}};
        const auto done = client.Post(path + "modifier-concession", origin, fields.toStdString(),
                                      "application/x-www-form-urlencoded");
        return done && done->status == 303;
    }

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        server_ = std::make_unique<DemoServer>(serverDir_.path());
        serverBase_ = server_->base();
        QVERIFY2(!serverBase_.isEmpty(), server_->error().constData());
    }
    void cleanupTestCase() { server_.reset(); }
    void init() {
        env_ = std::make_unique<ShellTestEnv>();
        control_ = std::make_unique<TAxZelvan>();
    }
    void cleanup() {
        control_.reset();
        scripted_.clear();
        env_.reset();
    }

    // A stored record may not be left without its number; a new one may, and nothing of it
    // is sent.
    void mandatoryField_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("answer");
        QTest::newRow("stored, record number 0") << "101"
                                                 << "0"
                                                 << "cNVO" << false;
        QTest::newRow("stored, record number not numeric") << "101"
                                                           << "abc"
                                                           << "cNVO" << false;
        QTest::newRow("new, site empty") << "-1"
                                         << "123"
                                         << "cSite" << true;
    }
    void mandatoryField() {
        QFETCH(QString, idTVO);
        QFETCH(QString, number);
        QFETCH(QString, focus);
        QFETCH(bool, answer);
        ScriptedServer& server = scripted();
        connectTo(server.baseUrl());
        load(idTVO);
        control_->show();
        QVERIFY(QTest::qWaitForWindowActive(control_.get()));
        edit(*control_, QStringLiteral("cNVO"), number);
        QVERIFY(ui().JvXPBtnSave->isEnabled());
        QCOMPARE(control_->SaveChanges(), answer);
        QVERIFY(server.requests().empty());
        QCOMPARE(QApplication::focusWidget(), on<QWidget>(*control_, focus));
        QVERIFY(!pending(*control_, 1).isEmpty());
    }

    // Only the active page is sent; it is committed, the other page waits for its turn.
    void updateSendsActivePageOnly() {
        ScriptedServer& server = scripted();
        server.queue(
            {200, fixtureBytes(QStringLiteral("vo.xml"))}); // the record, unchanged since loaded
        server.setFallback({200, kDone});
        connectTo(server.baseUrl());
        load(QStringLiteral("101"));
        edit(*control_, QStringLiteral("cNomImage"), QStringLiteral("photo2.jpg"));
        edit(*control_, QStringLiteral("cCV"), QStringLiteral("8"));
        const QString sent = pending(*control_, 1);
        const QString waiting = pending(*control_, 6);
        QVERIFY(!sent.isEmpty() && !waiting.isEmpty());

        QVERIFY(control_->SaveChanges());
        const auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(2));
        QCOMPARE(decodedTarget(requests[0]),
                 QStringLiteral("/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1"));
        QVERIFY(decodedTarget(requests[1]).startsWith(QStringLiteral("/AxUpdate?")));
        QVERIFY(decodedTarget(requests[1]).endsWith(QStringLiteral("&SQLExecute=") + sent));
        QCOMPARE(pending(*control_, 1), QString());
        QCOMPARE(pending(*control_, 6), waiting);
        QVERIFY(!ui().JvXPBtnSave->isEnabled());
        QVERIFY(ui().JvXPBtnNewVO->isEnabled());
        QCOMPARE(on<QLineEdit>(*control_, QStringLiteral("cCV"))->text(), QStringLiteral("8"));
    }

    // The server's NewID names the new record, which is then fetched again under it.
    void insertTakesNewId_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("vehicleLabel");
        QTest::addColumn<QString>("customerLabel");
        QTest::addColumn<QStringList>("reloads");
        QTest::newRow("vehicle") << "-1"
                                 << ""
                                 << "cCV"
                                 << "555"
                                 << ""
                                 << QStringList{
                                        "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=555&UserID=1"};
        QTest::newRow("customer") << "101"
                                  << "-1"
                                  << "cCliNom"
                                  << "101"
                                  << "555"
                                  << QStringList{
                                         "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1",
                                         "/AxInfoCL?XMLC_OutputFormat=XML&idClient=555&UserID=1"};
    }
    void insertTakesNewId() {
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(QString, edited);
        QFETCH(QString, vehicleLabel);
        QFETCH(QString, customerLabel);
        QFETCH(QStringList, reloads);
        ScriptedServer& server = scripted();
        server.queue({200, "<AxInsert><LogItems></LogItems><OutParams><NewID>555</NewID></"
                           "OutParams></AxInsert>"});
        // The new vehicle's record, as the server answers for it.
        QByteArray vehicleReply = fixtureBytes(QStringLiteral("vo.xml"));
        vehicleReply.replace("<idtVO>101</idtVO>", "<idtVO>" + vehicleLabel.toUtf8() + "</idtVO>");
        server.queue({200, vehicleReply});
        server.queue({200, fixtureBytes(QStringLiteral("cl.xml"))});
        connectTo(server.baseUrl());
        load(idTVO, idClient);
        if (idClient.isEmpty()) {
            edit(*control_, QStringLiteral("cNVO"), QStringLiteral("123"));
            pickFirstItem(*control_, QStringLiteral("cSite"));
            pickFirstItem(*control_, QStringLiteral("cInfoMarque"));
        }
        edit(*control_, edited, QStringLiteral("9"));
        QVERIFY(control_->FlagNewEnreg());

        QVERIFY(control_->SaveChanges());
        const auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(1 + reloads.size()));
        QVERIFY(
            decodedTarget(requests[0])
                .contains(QRegularExpression(QStringLiteral(
                    "^/AxInsert\\?XMLC_OutputFormat=XML&RequestKey=[0-9a-f]{32}&SQLExecute=Insert "
                    "into "))));
        for (qsizetype i = 0; i < reloads.size(); ++i)
            QCOMPARE(decodedTarget(requests[size_t(i) + 1]), reloads[i]);
        QCOMPARE(ui().LbIdTVO->text(), vehicleLabel);
        QCOMPARE(ui().LbIDCustomer->text(), customerLabel);
        QVERIFY(!control_->FlagNewEnreg());
        QVERIFY(control_->property("pendingSql").toMap().isEmpty());
    }

    // Nothing lost: the statement stays pending, the banner says why, the tab stays, and the
    // next save sends the same statement.
    void failedStatementStaysPending_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("refused by the server")
            << 200
            << QByteArray("<AxUpdate><LogItems><LogItem>Erreur SQL</LogItem></LogItems></AxUpdate>")
            << true;
        QTest::newRow("server error") << 500 << QByteArray("erreur") << true;
        QTest::newRow("server unreachable") << 200 << QByteArray() << false;
    }
    void failedStatementStaysPending() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, reachable);
        ScriptedServer& failing = scripted();
        // The record is found unchanged; the update then fails. Unreachable, the check fails
        // first and nothing is sent.
        failing.queue({200, fixtureBytes(QStringLiteral("vo.xml"))});
        failing.setFallback({status, body});
        if (!reachable)
            failing.stop();
        connectTo(failing.baseUrl());
        load(QStringLiteral("101"));
        edit(*control_, QStringLiteral("cCV"), QStringLiteral("8"));
        const QString statement = pending(*control_, 1);

        QVERIFY(!control_->SaveChanges());
        if (reachable) {
            const auto tried = failing.requests();
            QCOMPARE(tried.size(), size_t(2));
            QVERIFY(decodedTarget(tried[1]).endsWith(QStringLiteral("&SQLExecute=") + statement));
        }
        QCOMPARE(pending(*control_, 1), statement);
        QVERIFY(ui().JvXPBtnSave->isEnabled());
        QVERIFY(!ui().LbDebugInfo0->text().isEmpty());
        QVERIFY(!ui().PanelWarning->isHidden());
        ui().Tabs->setCurrentIndex(5);
        QCOMPARE(ui().Tabs->currentIndex(), 0);

        ScriptedServer& working = scripted();
        working.queue({200, fixtureBytes(QStringLiteral("vo.xml"))});
        working.setFallback({200, kDone});
        connectTo(working.baseUrl());
        ui().JvXPBtnSave->click();
        const auto requests = working.requests();
        QCOMPARE(requests.size(), size_t(2));
        QVERIFY(decodedTarget(requests[0]).startsWith(QStringLiteral("/AxInfoVO?")));
        QVERIFY(decodedTarget(requests[1]).endsWith(QStringLiteral("&SQLExecute=") + statement));
        QCOMPARE(pending(*control_, 1), QString());
        QVERIFY(ui().LbDebugInfo0->text().isEmpty());
    }

    // The server reads the update and closes the connection without a reply: the save failed
    // as far as anyone knows, so the edit stays pending; the transport never sent it again.
    // The user's next save sends it with the same request key.
    void updateLostAfterTheServerReadIt() {
        ScriptedServer& server = scripted();
        server.queue({200, fixtureBytes(QStringLiteral("vo.xml"))});
        ScriptedReply hangUp;
        hangUp.hangUp = true;
        server.queue(hangUp);
        server.queue({200, fixtureBytes(QStringLiteral("vo.xml"))});
        server.setFallback({200, kDone});
        connectTo(server.baseUrl());
        load(QStringLiteral("101"));
        edit(*control_, QStringLiteral("cCV"), QStringLiteral("8"));
        const QString statement = pending(*control_, 1);

        QVERIFY(!control_->SaveChanges());
        const auto sent = server.requests();
        QCOMPARE(sent.size(), size_t(2)); // the check, then the update once
        QVERIFY(decodedTarget(sent[1]).endsWith(QStringLiteral("&SQLExecute=") + statement));
        QCOMPARE(pending(*control_, 1), statement);
        QVERIFY(control_->HasPendingEdits());
        QVERIFY(!ui().PanelWarning->isHidden());

        QVERIFY(control_->SaveChanges());
        const auto again = server.requests();
        QCOMPARE(again.size(), size_t(4));
        const QUrlQuery first(QUrl::fromEncoded(sent[1].target).query());
        const QUrlQuery second(QUrl::fromEncoded(again[3].target).query());
        QVERIFY(!first.queryItemValue(QStringLiteral("RequestKey")).isEmpty());
        QCOMPARE(second.queryItemValue(QStringLiteral("RequestKey")),
                 first.queryItemValue(QStringLiteral("RequestKey")));
        QCOMPARE(pending(*control_, 1), QString());
    }

    // The check before the update cannot be made: nothing is sent, the edit stays pending and
    // journalled, and the warning panel says so.
    void updateHeldWhenTheCheckFails_data() {
        QTest::addColumn<QByteArray>("checkReply");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("why");
        QTest::newRow("server unreachable") << QByteArray() << false << "Impossible de vérifier";
        QTest::newRow("check refused")
            << QByteArray("<AxInfoVO><LogItems><LogItem>Erreur</LogItem></LogItems></AxInfoVO>")
            << true << "depuis son chargement (Erreur).";
        QTest::newRow("record gone") << QByteArray("<AxInfoVO><LogItems></LogItems></AxInfoVO>")
                                     << true << "n'a pas été retrouvé";
    }
    void updateHeldWhenTheCheckFails() {
        QFETCH(QByteArray, checkReply);
        QFETCH(bool, reachable);
        QFETCH(QString, why);
        ScriptedServer& server = scripted();
        server.queue({200, checkReply});
        server.setFallback({200, kDone});
        if (!reachable)
            server.stop();
        connectTo(server.baseUrl());
        load(QStringLiteral("101"));
        edit(*control_, QStringLiteral("cCV"), QStringLiteral("8"));
        const QString statement = pending(*control_, 1);

        QVERIFY(!control_->SaveChanges());
        QCOMPARE(server.requests().size(), size_t(reachable ? 1 : 0));
        QCOMPARE(pending(*control_, 1), statement);
        QVERIFY(ui().JvXPBtnSave->isEnabled());
        QVERIFY(control_->HasPendingEdits());
        QVERIFY(!ui().PanelWarning->isHidden());
        QVERIFY2(ui().LbWarning->text().contains(why), qPrintable(ui().LbWarning->text()));
        QVERIFY2(
            ui().LbWarning->text().contains(QStringLiteral("la modification reste en attente")),
            qPrintable(ui().LbWarning->text()));
        // Leaving the record waits for the edit.
        ui().Tabs->setCurrentIndex(5);
        QCOMPARE(ui().Tabs->currentIndex(), 0);
    }

    void missingIdentifierWarns_data() {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("text");
        QTest::newRow("vehicle")
            << false << "101"
            << "L'identifiant du véhicule demandé n'a pas pu être restitué... ";
        QTest::newRow("customer") << true << "1"
                                  << "L'identifiant du client demandé n'a pas pu être restitué... ";
    }
    void missingIdentifierWarns() {
        QFETCH(bool, customer);
        QFETCH(QString, loaded);
        QFETCH(QString, text);
        load(QStringLiteral("101"), customer ? QStringLiteral("1") : QString());
        QStringList boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& box) {
            boxes << box.title + QLatin1Char('|') + box.text;
            return MessageAnswer::Ok;
        });
        const auto id = [&](bool warn) {
            return customer ? control_->GetIdClient(warn) : control_->GetIdVO(warn);
        };
        QCOMPARE(id(true), loaded);
        QVERIFY(boxes.isEmpty());
        control_->view().model().RecordDoc =
            QStringLiteral("<AxInfoVO><LogItems></LogItems></AxInfoVO>");
        QCOMPARE(id(false), QString());
        QVERIFY(boxes.isEmpty());
        QCOMPARE(id(true), QString());
        QCOMPARE(boxes, QStringList{QStringLiteral("Action Annulée|") + text});
    }

    // Leaving a date field checks it against the window of the record reply (01/01/2024 to
    // 15/03/2025 in the fixture).
    void dateLeftOutsideTheWindow_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("before the window") << "31/12/2023" << true;
        QTest::newRow("first day of the window") << "01/01/2024" << false;
        QTest::newRow("after the server's today") << "16/03/2025" << true;
        QTest::newRow("emptied") << "__/__/____" << false;
    }
    void dateLeftOutsideTheWindow() {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        load(QStringLiteral("101"));
        auto* entry = on<QLineEdit>(*control_, QStringLiteral("cDateEntree"));
        QVERIFY(entry);
        const QString saved = entry->text();
        QStringList boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& box) {
            boxes << box.title + QLatin1Char('|') + box.text;
            return MessageAnswer::Ok;
        });
        entry->setText(typed);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(entry, &out);
        if (refused) {
            QCOMPARE(boxes,
                     QStringList{QStringLiteral("Contrôle de la date saisie|La valeur du champ "
                                                "\"Entrée\" doit être comprise entre le "
                                                "\"01/01/2024\" et le \"15/03/2025\"")});
            QCOMPARE(entry->text(), saved);
            QCOMPARE(pending(*control_, 1), QString());
        } else {
            QVERIFY(boxes.isEmpty());
            QVERIFY2(pending(*control_, 1).contains(QStringLiteral("DateEntree=")),
                     qPrintable(pending(*control_, 1)));
        }
    }

    // Photo links, cost lines, then the vehicle, each only once the one before succeeded.
    void deleteChainStopsAtTheFirstRefusal_data() {
        QTest::addColumn<int>("refusedAt"); // 0: none
        QTest::addColumn<int>("sent");
        QTest::newRow("all accepted") << 0 << 3;
        QTest::newRow("cost lines refused") << 2 << 2;
    }
    void deleteChainStopsAtTheFirstRefusal() {
        QFETCH(int, refusedAt);
        QFETCH(int, sent);
        ScriptedServer& server = scripted();
        const QByteArray refused =
            "<AxUpdate><LogItems><LogItem>refus</LogItem></LogItems></AxUpdate>";
        for (int i = 1; i <= 3; ++i)
            server.queue({200, i == refusedAt ? refused : kDone});
        server.setFallback({200, kDone});
        connectTo(server.baseUrl());
        load(QStringLiteral("101"));
        const QString idVO = control_->GetIdVO(false);
        const QString number = ui().xcInfoNVO->text();
        QVERIFY(!number.isEmpty());
        QStringList boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& box) {
            boxes << box.title + QLatin1Char('|') + box.text;
            return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
        });
        control_->JvXPBtnSupprClick();
        const auto requests = server.requests();
        QVERIFY(requests.size() >= size_t(sent));
        const QStringList expected{"Delete * From [tVO - Liens Images] where idVO=" + idVO,
                                   "Delete * From [tVO - Frevo] where idVO=" + idVO,
                                   "Delete * From [tVehicles] where idVO=" + idVO};
        for (int i = 0; i < sent; ++i)
            QVERIFY2(decodedTarget(requests[size_t(i)]).endsWith("&SQLExecute=" + expected[i]),
                     qPrintable(decodedTarget(requests[size_t(i)])));
        QCOMPARE(boxes.value(0),
                 "Confirmation de Suppression|Veuillez confirmer la suppression du VO n°" + number);
        if (refusedAt) {
            QCOMPARE(requests.size(), size_t(sent));
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(ui().LbDebugInfo2->text(), expected[refusedAt - 1]);
        } else {
            QCOMPARE(boxes.value(1), QStringLiteral("Fin de Suppression|Suppression terminée"));
            QVERIFY(control_->FlagNewEnreg()); // a new record of the same kind follows
        }
    }

    void deleteNeedsYes() {
        ScriptedServer& server = scripted();
        server.setFallback({200, kDone});
        connectTo(server.baseUrl());
        load(QStringLiteral("101"));
        const ScopedMessageBoxHandler handler(
            [](const MessageRequest&) { return MessageAnswer::No; });
        control_->JvXPBtnSupprClick();
        QCOMPARE(server.requests().size(), size_t(0));
    }

    void sweepOnlyForNewVehicles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("sent");
        QTest::newRow("VN") << "VN" << 1;
        QTest::newRow("VO") << "VO" << 0;
    }
    void sweepOnlyForNewVehicles() {
        QFETCH(QString, kind);
        QFETCH(int, sent);
        ScriptedServer& server = scripted();
        server.setFallback({200, kDone});
        connectTo(server.baseUrl());
        load(QStringLiteral("101"));
        ui().JvXPBtnNewVO->setText(kind); // the kind the loader would have shown
        QStringList questions;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& box) {
            questions << box.text;
            return MessageAnswer::Yes;
        });
        control_->JvXPBtnSweepClick();
        const auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(sent));
        if (sent) {
            QCOMPARE(questions,
                     QStringList{"Veuillez confirmer la suppression des VN annulés sans CTM  "});
            QVERIFY(decodedTarget(requests[0])
                        .endsWith("&SQLExecute=DELETE * FROM tVehicles WHERE (((TypeVO)=2) AND "
                                  "((Acheteur) Is Null) AND ((DateAnnulation) Is Not Null));"));
        }
    }

    // The demo's used vehicle 103 (cost lines and photos) is gone after a delete by an
    // administrator.
    void serverDeleteVehicle() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QStringLiteral("103"), QStringLiteral("3"));
        QCOMPARE(control->http().outcomeText(), QString());
        const ScopedMessageBoxHandler handler([](const MessageRequest& box) {
            return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
        });
        control->JvXPBtnSupprClick();
        QCOMPARE(control->http().outcomeText(), QString());
        control->form()->LbIdTVO->setText(QStringLiteral("103"));
        control->UpdateView(false);
        QVERIFY2(control->http().outcomeText().contains(QStringLiteral("introuvable")),
                 qPrintable(control->http().outcomeText()));
    }

    // A new vehicle's status change stamps the order-change date, which the update carries.
    void serverOrderChangeIsStamped() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QStringLiteral("137"));
        QCOMPARE(control->form()->JvXPBtnNewVO->text(), QStringLiteral("VN"));
        auto* status = on<QComboBox>(*control, QStringLiteral("cVNStatutVN"));
        QVERIFY(status && status->count() > 1);
        const int other = status->currentIndex() == 0 ? 1 : 0;
        status->setCurrentIndex(other);
        emit status->activated(other);
        const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(forms(*control).cVNDateUpdateCde->text(), today);
        const QString stamp = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
        bool carried = false;
        for (const QVariant& sql : control->property("pendingSql").toMap())
            carried = carried || sql.toString().contains("DateUpdateCde=#" + stamp + "#");
        QVERIFY2(carried, qPrintable(control->form()->LbDebugInfo2->text()));

        auto* made = on<QLineEdit>(*control, QStringLiteral("cVNDateFabrication"));
        QVERIFY(made);
        made->setText(QStringLiteral("10/01/2005"));
        emit made->textEdited(made->text());
        QCOMPARE(forms(*control).LbDateFabrication->text(), QStringLiteral("2005s02"));
    }

    // Every record kind: a field changed and saved is what the server gives back.
    void serverEditOnEachKind_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::newRow("VN") << "137"
                            << ""
                            << "VN"
                            << "cVNImmatriculation";
        QTest::newRow("VD") << "167"
                            << ""
                            << "VD"
                            << "cVDImmatriculation";
        QTest::newRow("CL") << ""
                            << "2"
                            << "CL"
                            << "cCliVille";
    }
    void serverEditOnEachKind() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(QString, kind);
        QFETCH(QString, field);
        auto control = demoControl(idTVO, QStringLiteral("1"), idClient);
        QCOMPARE(control->http().outcomeText(), QString());
        QCOMPARE(control->form()->JvXPBtnNewVO->text(), kind);
        auto* edit = on<QLineEdit>(*control, field);
        QVERIFY2(edit, qPrintable(field));
        const QString changed = QStringLiteral("ZZ-%1-AA").arg(kind);
        edit->setText(changed);
        control->EditChange(edit);
        QVERIFY(control->form()->JvXPBtnSave->isEnabled());
        QVERIFY(control->SaveChanges());
        QCOMPARE(control->http().outcomeText(), QString());
        edit->setText(QStringLiteral("x"));
        control->JvXPBtnActualizeClick();
        QCOMPARE(control->http().outcomeText(), QString());
        QCOMPARE(edit->text(), changed);
    }

    // A registration that another dealership's vehicle in stock has: the save is acknowledged
    // (nothing stays pending) and the warning panel names that vehicle, through the reload,
    // until another record is opened.
    void serverDuplicateWarned() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QStringLiteral("137"));
        QCOMPARE(control->http().outcomeText(), QString());
        QVERIFY(control->form()->PanelWarning->isHidden());
        auto* edit = on<QLineEdit>(*control, QStringLiteral("cVNImmatriculation"));
        QVERIFY(edit);
        edit->setText(QStringLiteral("ga 101al"));
        control->EditChange(edit);
        QVERIFY(control->SaveChanges());
        QCOMPARE(control->http().outcomeText(), QString());
        QVERIFY(!control->form()->JvXPBtnSave->isEnabled());
        const QString warning = QStringLiteral(
            "Véhicule en double : l'immatriculation « ga 101al » est déjà celle du véhicule en "
            "stock n° 7101 de la concession ALPES (site ANNECY). - ");
        QVERIFY(!control->form()->PanelWarning->isHidden());
        QCOMPARE(control->form()->LbWarning->text(), warning);
        control->JvXPBtnActualizeClick();
        QCOMPARE(edit->text(), QStringLiteral("ga 101al"));
        QCOMPARE(control->form()->LbWarning->text(), warning);
        QVERIFY(!control->form()->PanelWarning->isHidden());

        control->setCustomProperty(AxDispid::idTVO, QStringLiteral("138"));
        control->UpdateView(false);
        QCOMPARE(control->http().outcomeText(), QString());
        QVERIFY(control->form()->PanelWarning->isHidden());
    }

    // A dealership that refuses duplicates: the save is refused with the reason in the panel,
    // and the edit stays pending for the next save.
    void serverDuplicateRefused() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        QVERIFY(chooseDuplicates(QStringLiteral("refuser")));
        const auto back = qScopeGuard([this] { chooseDuplicates(QStringLiteral("avertir")); });
        auto control = demoControl(QStringLiteral("138"));
        QCOMPARE(control->http().outcomeText(), QString());
        auto* edit = on<QLineEdit>(*control, QStringLiteral("cVNImmatriculation"));
        QVERIFY(edit);
        edit->setText(QStringLiteral("GA-101-AL"));
        control->EditChange(edit);
        QVERIFY(!control->SaveChanges());
        // (Vehicle 137 may have been given the same plate by the case above.)
        const QString outcome = control->http().outcomeText();
        QVERIFY2(outcome.startsWith(QStringLiteral(
                     "Enregistrement refusé, véhicule en double : l'immatriculation « GA-101-AL » "
                     "est déjà celle du véhicule en stock n° 7101 de la concession ALPES (site "
                     "ANNECY)")) &&
                     outcome.endsWith(
                         QStringLiteral(". La concession refuse les véhicules en double. - ")),
                 qPrintable(outcome));
        QVERIFY(!control->form()->PanelWarning->isHidden());
        QVERIFY(control->form()->JvXPBtnSave->isEnabled());
        QVERIFY(!control->property("pendingSql").toMap().isEmpty());
        QVERIFY(chooseDuplicates(QStringLiteral("avertir")));
        QVERIFY(control->SaveChanges());
        QVERIFY2(control->form()->LbWarning->text().contains(QStringLiteral("n° 7101")),
                 qPrintable(control->form()->LbWarning->text()));
    }

    // A new customer is inserted and shown again under the identifier the server gave.
    void serverNewCustomer() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QString(), QStringLiteral("1"), QStringLiteral("2"));
        QCOMPARE(control->form()->JvXPBtnNewVO->text(), QStringLiteral("CL"));
        control->JvXPBtnNewVOClick();
        QCOMPARE(control->form()->LbIDCustomer->text(), QStringLiteral("-1"));
        auto* name = on<QLineEdit>(*control, QStringLiteral("cCliNom"));
        QVERIFY(name);
        name->setText(QStringLiteral("NOUVEAU"));
        control->EditChange(name);
        QVERIFY(control->SaveChanges());
        QCOMPARE(control->http().outcomeText(), QString());
        const int id = control->form()->LbIDCustomer->text().toInt();
        QVERIFY2(id > 24, qPrintable(control->form()->LbIDCustomer->text()));
        QCOMPARE(name->text(), QStringLiteral("NOUVEAU"));
        QCOMPARE(control->GetIdClient(false), QString::number(id));
    }

    // A new customer of a salesman takes the salesman's site, as a new vehicle does: the
    // insert stores it. Without a vehicle shown, the site is the page's.
    void serverNewCustomerTakesTheUserSite_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::newRow("beside a vehicle") << "101";
        QTest::newRow("customer alone") << "";
    }
    void serverNewCustomerTakesTheUserSite() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        QFETCH(QString, idTVO);
        auto control = demoControl(idTVO, QStringLiteral("1"), QStringLiteral("2"));
        QCOMPARE(control->http().outcomeText(), QString());
        QCOMPARE(control->form()->JvXPBtnNewVO->text(), QStringLiteral("CL"));
        control->JvXPBtnNewVOClick();
        QCOMPARE(control->form()->LbIDCustomer->text(), QStringLiteral("-1"));
        const auto customerSite = [&] {
            return control->form()->Sheet07->findChild<QComboBox*>(QStringLiteral("cSite"),
                                                                   Qt::FindDirectChildrenOnly);
        };
        QVERIFY(customerSite());
        QCOMPARE(customerSite()->currentText(), QStringLiteral("LYON"));
        edit(*control, QStringLiteral("cCliNom"), QStringLiteral("SITE"));
        QVERIFY2(pending(*control, 7).contains(QStringLiteral("'LYON'")),
                 qPrintable(pending(*control, 7)));
        QVERIFY(control->SaveChanges());
        QCOMPARE(control->http().outcomeText(), QString());
        QVERIFY(control->form()->LbIDCustomer->text().toInt() > 0);
        // The record as the server gives it back.
        QCOMPARE(customerSite()->currentText(), QStringLiteral("LYON"));
        QCOMPARE(control->view().descFor(customerSite())->SavedValue, QStringLiteral("LYON"));
    }

    // Sold to a private customer: the save adds the site's file fee once.
    void serverFixedFeeAddedOnce() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QStringLiteral("101"));
        auto* destination = on<QComboBox>(*control, QStringLiteral("cDestination"));
        QVERIFY(destination);
        const int privateCustomer = destination->findText(QStringLiteral("PARTICULIERS"));
        QVERIFY(privateCustomer >= 0);
        destination->setCurrentIndex(privateCustomer);
        emit destination->activated(privateCustomer);
        const auto feeLines = [&] {
            QFile reply(QDir(qEnvironmentVariable("TEMP")).filePath(QStringLiteral("XmlVO.xml")));
            return reply.open(QIODevice::ReadOnly)
                       ? reply.readAll().count("<TypeFrevo>fixe</TypeFrevo>")
                       : -1;
        };
        QCOMPARE(feeLines(), 0);
        QVERIFY(control->SaveChanges());
        QCOMPARE(control->http().outcomeText(), QString());
        QCOMPARE(feeLines(), 1);
        // The vehicle's stored totals follow the fee line at once, and the cost tab finds them
        // as its lines make them: opening it makes nothing pending.
        const auto stored = [&](const char* column) {
            QFile reply(QDir(qEnvironmentVariable("TEMP")).filePath(QStringLiteral("XmlVO.xml")));
            if (!reply.open(QIODevice::ReadOnly))
                return -1.0;
            const QString name = QString::fromLatin1(column);
            const auto m = QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(name))
                               .match(QString::fromUtf8(reply.readAll()));
            return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
        };
        QVERIFY2(stored("FrevoFixe") > 0, "FrevoFixe is the fee");
        QVERIFY(stored("Frevo") >= stored("FrevoFixe"));
        control->form()->Tabs->setCurrentWidget(control->form()->Sheet05);
        QCOMPARE(pending(*control, 5), QString());
        QVERIFY(control->SaveChanges());
        QCOMPARE(feeLines(), 1);
    }

    // An administrator adds a colour to its list from the record screen, then deletes it.
    void serverListEntryAddedAndDeleted() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QStringLiteral("101"), QStringLiteral("3"));
        QCOMPARE(control->http().outcomeText(), QString());
        QStringList boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& box) {
            boxes << box.title + QLatin1Char('|') + box.text;
            return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
        });
        SetKeyboardModifiersOverride(Qt::ControlModifier);
        auto* colour = on<QComboBox>(*control, QStringLiteral("cInfoCouleur"));
        QVERIFY(colour);
        const QString stored = colour->currentText();
        QVERIFY(!stored.isEmpty());
        const auto maintain = [&](Qt::Key key) {
            QFocusEvent in(QEvent::FocusIn);
            QCoreApplication::sendEvent(colour, &in);
            // The mark: the field's box, 3 pixels wider on each side, behind the field.
            const QFrame* mark = control->form()->Shape1;
            QVERIFY(!mark->isHidden());
            QCOMPARE(mark->parentWidget(), colour->parentWidget());
            QCOMPARE(mark->geometry(), colour->geometry().adjusted(-3, 0, 3, 0));
            QVERIFY(colour->isEditable());
            colour->setEditText(QStringLiteral("TURQUOISE"));
            KeyWatch around;
            colour->parentWidget()->installEventFilter(&around);
            QTest::keyClick(colour, key, Qt::ControlModifier);
            colour->parentWidget()->removeEventFilter(&around);
            // The keys never edit the field: they stop there, and after the reload it shows
            // the stored value.
            QCOMPARE(around.keys, QList<int>{});
            QCOMPARE(colour->currentText(), stored);
            QVERIFY2(pending(*control, 1).isEmpty(), qPrintable(pending(*control, 1)));
        };
        maintain(Qt::Key_S);
        QCOMPARE(control->http().outcomeText(), QString());
        QCOMPARE(boxes, (QStringList{"Confirmation d'Ajout |Veuillez confirmer l'ajout de la "
                                     "valeur'TURQUOISE' pour le champ 'COULEUR'",
                                     "Fin d'Ajout|Ajout terminé"}));
        QVERIFY(on<QComboBox>(*control, QStringLiteral("cInfoCouleur"))->findText("TURQUOISE") >=
                0);

        boxes.clear();
        maintain(Qt::Key_D);
        QCOMPARE(control->http().outcomeText(), QString());
        QCOMPARE(boxes.value(1), QStringLiteral("Fin de Suppression|Suppression terminée"));
        QVERIFY(on<QComboBox>(*control, QStringLiteral("cInfoCouleur"))->findText("TURQUOISE") < 0);
        SetKeyboardModifiersOverride(std::nullopt);

        // Leaving the field ends the maintenance: the list takes no typing again.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(colour, &out);
        QVERIFY(control->form()->Shape1->isHidden());
        QVERIFY(!colour->isEditable());
        QCOMPARE(colour->currentText(), stored);
    }

    // The keys typed into a maintained list open its completion popup, which then takes the
    // keyboard: Ctrl+S and Ctrl+D act from there as they do with it closed. Keys go through
    // the window, as the platform delivers them, so the popup gets them.
    void serverListKeysWithCompletionOpen() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QStringLiteral("101"), QStringLiteral("3"));
        QCOMPARE(control->http().outcomeText(), QString());
        control->show();
        control->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(control.get()));
        QWindow* window = control->windowHandle();
        QStringList boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& box) {
            boxes << box.title + QLatin1Char('|') + box.text;
            return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
        });
        const auto colour = [&] { return on<QComboBox>(*control, QStringLiteral("cInfoCouleur")); };
        QVERIFY(colour());
        const QString stored = colour()->currentText();
        const auto maintain = [&](Qt::Key key) {
            control->setFocus();
            SetKeyboardModifiersOverride(Qt::ControlModifier);
            colour()->setFocus();
            SetKeyboardModifiersOverride(std::nullopt);
            QVERIFY(colour()->isEditable());
            colour()->lineEdit()->clear();
            for (const char c : QByteArrayLiteral("GRIS"))
                QTest::keyClick(window, c);
            // GRIS ACIER and GRIS PLATINE are offered.
            QWidget* popup = colour()->completer() ? colour()->completer()->popup() : nullptr;
            QVERIFY(popup && popup->isVisible());
            QCOMPARE(QApplication::activePopupWidget(), popup);
            QCOMPARE(colour()->currentText(), QStringLiteral("GRIS"));
            QTest::keyClick(window, key, Qt::ControlModifier);
            QVERIFY(!popup->isVisible());
            QCOMPARE(control->http().outcomeText(), QString());
            QCOMPARE(colour()->currentText(), stored);
            QVERIFY2(pending(*control, 1).isEmpty(), qPrintable(pending(*control, 1)));
        };
        maintain(Qt::Key_S);
        QCOMPARE(boxes, (QStringList{"Confirmation d'Ajout |Veuillez confirmer l'ajout de la "
                                     "valeur'GRIS' pour le champ 'COULEUR'",
                                     "Fin d'Ajout|Ajout terminé"}));
        QVERIFY(colour()->findText(QStringLiteral("GRIS")) >= 0);

        boxes.clear();
        maintain(Qt::Key_D);
        QCOMPARE(boxes, (QStringList{"Confirmation de Suppression|Veuillez confirmer la "
                                     "suppression de la valeur'GRIS' pour le champ 'COULEUR'",
                                     "Fin de Suppression|Suppression terminée"}));
        QVERIFY(colour()->findText(QStringLiteral("GRIS")) < 0);
        QVERIFY(colour()->findText(QStringLiteral("GRIS ACIER")) >= 0);

        // Leaving the field leaves nothing to save.
        control->setFocus();
        QVERIFY(!colour()->isEditable());
        QVERIFY(control->property("pendingSql").toMap().isEmpty());
        QVERIFY(!control->form()->JvXPBtnSave->isEnabled());
    }

    // Ctrl+A then typing replaces a field's text, whatever its kind; the keys go through the
    // window as the platform delivers them.
    void serverSelectAllTypesOver_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("maintained"); // entered with Ctrl held: the list takes typing
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << "cImmatriculation" << false << "AB-123-CD"
                              << "AB-123-CD";
        QTest::newRow("integer") << "cKMS" << false << "36500"
                                 << "36500";
        QTest::newRow("small integer") << "cCV" << false << "7"
                                       << "7";
        QTest::newRow("decimal") << "cPrixVente" << false << "12500.5"
                                 << "12500.5";
        QTest::newRow("date") << "cMEC" << false << "01022015"
                              << "01/02/2015";
        QTest::newRow("memo") << "cCommentaires" << false << "Revu"
                              << "Revu";
        QTest::newRow("choice") << "cInfoCouleur" << false << "NOIR"
                                << "NOIR";
        QTest::newRow("choice with text") << "cInfoCouleur" << true << "VERT"
                                          << "VERT";
    }
    void serverSelectAllTypesOver() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        QFETCH(QString, field);
        QFETCH(bool, maintained);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto control = demoControl(QStringLiteral("101"), QStringLiteral("3"));
        QCOMPARE(control->http().outcomeText(), QString());
        control->show();
        control->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(control.get()));
        auto* widget = control->form()->Tabs->findChild<QWidget*>(field);
        QVERIFY(widget);
        QVERIFY2(!ControlText(widget).isEmpty(), "the field starts with a value to type over");
        if (maintained)
            SetKeyboardModifiersOverride(Qt::ControlModifier);
        widget->setFocus();
        SetKeyboardModifiersOverride(std::nullopt);
        QCOMPARE(QApplication::focusWidget(), widget);
        QWindow* window = control->windowHandle();
        // With the text the X11 and Wayland platforms give Ctrl+A: the control character.
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_A, QString(QChar(1)),
                            Qt::ControlModifier);
        for (const QChar c : typed)
            QTest::keyClick(window, c.toLatin1());
        // A completion offered for the typed text would hide what it shows.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
        QCOMPARE(ControlText(widget).remove(QLatin1Char(' ')), shown);
    }

    // The clipboard's shortcut passes a number field's filter only with what its keys take.
    void serverNumberPaste_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("integer") << "cKMS"
                                 << "4200" << true;
        QTest::newRow("integer with a unit") << "cKMS"
                                             << "42 km" << false;
        QTest::newRow("decimal") << "cPrixVente"
                                 << "12.5" << true;
        QTest::newRow("two points") << "cPrixVente"
                                    << "1.2.5" << false;
    }
    void serverNumberPaste() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        QFETCH(QString, field);
        QFETCH(QString, clipboard);
        QFETCH(bool, pasted);
        auto control = demoControl(QStringLiteral("101"), QStringLiteral("3"));
        control->show();
        control->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(control.get()));
        auto* edit = on<QLineEdit>(*control, field);
        QVERIFY(edit);
        const QString before = edit->text();
        edit->setFocus();
        QGuiApplication::clipboard()->setText(clipboard);
        QWindow* window = control->windowHandle();
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_A, QString(QChar(1)),
                            Qt::ControlModifier);
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_V, QString(QChar(22)),
                            Qt::ControlModifier);
        QCOMPARE(edit->text(), pasted ? clipboard : before);
    }

    // Without the right, Ctrl held does not arm the maintenance.
    void serverMaintenanceNeedsTheRight() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QStringLiteral("101"));
        SetKeyboardModifiersOverride(Qt::ControlModifier);
        auto* colour = on<QComboBox>(*control, QStringLiteral("cInfoCouleur"));
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(colour, &in);
        SetKeyboardModifiersOverride(std::nullopt);
        QVERIFY(control->form()->Shape1->isHidden());
        QVERIFY(!colour->isEditable());
    }

    // The demo's used vehicle: an edit saved is what the server gives back.
    void serverUpdateSurvivesRefresh() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QStringLiteral("101"));
        QCOMPARE(control->http().outcomeText(), QString());
        auto* kms = on<QLineEdit>(*control, QStringLiteral("cKMS"));
        QVERIFY(kms);
        const QString changed =
            QString::number(kms->text().remove(QLatin1Char(' ')).toInt() + 1234);
        kms->setText(changed);
        control->EditChange(kms);
        QVERIFY(control->form()->JvXPBtnSave->isEnabled());
        control->form()->JvXPBtnSave->click();
        QCOMPARE(control->http().outcomeText(), QString());
        QVERIFY(!control->form()->JvXPBtnSave->isEnabled());

        kms->setText(QStringLiteral("1"));
        control->form()->JvXPBtnActualize->click();
        QCOMPARE(control->http().outcomeText(), QString());
        QCOMPARE(kms->text().remove(QLatin1Char(' ')), changed);
        QVERIFY(control->property("pendingSql").toMap().isEmpty());
    }

    // New, then Save: the used vehicle is inserted and shown again under its new identifier.
    void serverNewUsedVehicle() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#endif
        auto control = demoControl(QStringLiteral("101"));
        QCOMPARE(control->form()->JvXPBtnNewVO->text(), QStringLiteral("VO"));
        control->form()->JvXPBtnNewVO->click();
        QVERIFY(control->FlagNewEnreg());
        QCOMPARE(control->form()->Tabs->currentIndex(), 0);
        auto* number = on<QLineEdit>(*control, QStringLiteral("cNVO"));
        QVERIFY(number);
        QCOMPARE(number->text(), QString());
        QVERIFY(!on<QComboBox>(*control, QStringLiteral("cSite"))->currentText().isEmpty());
        number->setText(QStringLiteral("98765"));
        control->EditChange(number);
        auto* brand = on<QComboBox>(*control, QStringLiteral("cInfoMarque"));
        QVERIFY(brand && brand->count() > 1);
        brand->setCurrentIndex(1);
        emit brand->activated(1);

        QVERIFY(control->SaveChanges());
        QCOMPARE(control->http().outcomeText(), QString());
        const int id = control->form()->LbIdTVO->text().toInt();
        QVERIFY(id > 0 && id != 101);
        QVERIFY(!control->FlagNewEnreg());
        QCOMPARE(number->text(), QStringLiteral("98765"));
        QCOMPARE(control->GetIdVO(false), QString::number(id));
        QVERIFY(control->property("pendingSql").toMap().isEmpty());
    }
};

QTEST_MAIN(TestSaveChanges)
#include "test_save_changes.moc"
