// Leaving the VIN field against the reference server: the decode in the warning panel as
// advice (the record stays editable, nothing pending lost, a failure shown stays), the maker
// proposed as brand on a new record, and an older server without the endpoint left in silence.
#include "control_forms.h"
#include "edit/vin_advice.h"
#include "net/http_layer.h"
#include "platform/qt/message_box.h"
#include "server_thread.h"
#include "shell/axzelvan.h"
#include "shell/record/record_view.h"
#include "shell_test_env.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <memory>

using namespace zelvan;

namespace {

QString pending(const TAxZelvan& control, int page) {
    return control.property("pendingSql").toMap().value(QString::number(page)).toString();
}

// The user types the VIN and leaves the field; the answer comes through the event loop.
QLineEdit* typeVinAndLeave(TAxZelvan& control, const QString& name, const QString& vin) {
    QLineEdit* field = TypeInto(control, name, vin);
    if (!field)
        return nullptr;
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &out);
    return field;
}

// Lets the queued check run and its request finish.
void settle() {
    for (int i = 0; i < 20; ++i)
        QTest::qWait(10);
}

QString warning(TAxZelvan& control) {
    return control.form()->PanelWarning->isHidden() ? QString() : control.form()->LbWarning->text();
}

} // namespace

class TestVinCheck : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DemoCase> demo_;

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        demo_ = std::make_unique<DemoCase>();
        QVERIFY2(!demo_->server.base().isEmpty(), demo_->server.error().constData());
    }
    void cleanupTestCase() { demo_.reset(); }

    // On a stored vehicle: the decode shows, the typed VIN stays pending and editable, and a
    // text the panel showed before stays ahead of it until the field is emptied.
    void leavingShowsTheDecode() {
        auto control = ShowDemoRecord(demo_->server.base(), QStringLiteral("101"));
        QCOMPARE(control->http().outcomeText(), QString());
        control->form()->LbWarning->setText(QStringLiteral("Refus précédent"));
        control->form()->PanelWarning->setVisible(true);

        QLineEdit* vin = typeVinAndLeave(*control, QStringLiteral("cNumeroSerie"),
                                         QStringLiteral("wvwzzzauzfw123456"));
        QVERIFY(vin);
        QTRY_VERIFY(warning(*control).contains(u"Volkswagen"));
        QCOMPARE(
            warning(*control),
            QStringLiteral("Refus précédent — VIN : Volkswagen (Allemagne), année modèle "
                           "possible 1985 ou 2015 ; chiffre de contrôle absent ou faux (courant "
                           "hors d'Amérique du Nord)."));
        // Advice only: the request layer's outcome is untouched, the edit is pending as typed.
        QCOMPARE(control->http().outcomeText(), QString());
        QVERIFY(vin->isEnabled());
        QVERIFY(forms(*control).JvXPBtnSave->isEnabled());
        QVERIFY2(pending(*control, 1).contains(u"wvwzzzauzfw123456"),
                 qPrintable(pending(*control, 1)));

        // Another VIN: its decode takes the advice's line, the text ahead of it stays.
        typeVinAndLeave(*control, QStringLiteral("cNumeroSerie"),
                        QStringLiteral("VF1RJA00X6L12345"));
        QTRY_VERIFY(warning(*control).contains(u"VIN non valable"));
        QCOMPARE(
            warning(*control),
            QStringLiteral("Refus précédent — VIN non valable : il compte 16 caractères au lieu "
                           "de 17 (un véhicule d'avant 1981 peut en avoir moins)."));
        // The field emptied: the advice goes, the rest stays.
        typeVinAndLeave(*control, QStringLiteral("cNumeroSerie"), QString());
        settle();
        QCOMPARE(warning(*control), QStringLiteral("Refus précédent"));

        // The next request's outcome takes the panel back as it always does.
        QVERIFY(control->SaveChanges());
        QCOMPARE(warning(*control), QString());
    }

    // A new vehicle with no brand: the maker is proposed when the list has it, once per VIN.
    void brandProposedOnANewRecord_data() {
        QTest::addColumn<QString>("vin");
        QTest::addColumn<bool>("answer"); // Oui
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("brand"); // afterwards
        QTest::newRow("accepted, accents aside")
            << "VF7SXHMZ6GT123456" << true
            << "Le VIN est celui d'un véhicule Citroën. Prendre « CITROEN » comme marque ?"
            << "CITROEN";
        QTest::newRow("declined") << "VF3UPHNS0GS123456" << false
                                  << "Le VIN est celui d'un véhicule Peugeot. Prendre « PEUGEOT » "
                                     "comme marque ?"
                                  << "";
        QTest::newRow("maker not in the list") << "TMBJJ7NE8K0123456" << true << ""
                                               << "";
        QTest::newRow("no VIN, no question") << "VF7SXHMZ6GT12345O" << true << ""
                                             << "";
    }
    void brandProposedOnANewRecord() {
        QFETCH(QString, vin);
        QFETCH(bool, answer);
        QFETCH(QString, question);
        QFETCH(QString, brand);
        auto control = ShowDemoRecord(demo_->server.base(), QStringLiteral("101"));
        control->JvXPBtnNewVOClick();
        ControlForms ui = forms(*control);
        QCOMPARE(ui.cInfoMarque->currentText(), QString());

        QStringList asked;
        const ScopedMessageBoxHandler boxes([&](const MessageRequest& box) {
            asked << box.title + u'|' + box.text;
            return answer ? MessageAnswer::Yes : MessageAnswer::No;
        });
        typeVinAndLeave(*control, QStringLiteral("cNumeroSerie"), vin);
        QTRY_VERIFY(warning(*control).contains(u"VIN"));
        QCOMPARE(asked, question.isEmpty()
                            ? QStringList()
                            : QStringList{QStringLiteral("Marque du véhicule|") + question});
        QCOMPARE(ui.cInfoMarque->currentText(), brand);
        const QString insert = pending(*control, 1);
        QVERIFY2(insert.contains(vin), qPrintable(insert));
        if (!brand.isEmpty()) {
            // Picked as the user picks it: in the insert, the models of that brand offered.
            QVERIFY2(insert.contains(QLatin1Char(0x27) + brand + QLatin1Char(0x27)),
                     qPrintable(insert));
            QVERIFY(ui.cInfoModele->findText(QStringLiteral("C3")) >= 0);
            QVERIFY(ui.cInfoModele->findText(QStringLiteral("CLIO")) < 0);
        }
        // Leaving again, or with the same VIN typed anew, asks nothing more.
        typeVinAndLeave(*control, QStringLiteral("cNumeroSerie"), vin.toLower());
        settle();
        QCOMPARE(asked.size(), question.isEmpty() ? 0 : 1);
    }

    // A brand already chosen, or a stored vehicle, is never proposed another.
    void noProposalWithABrandOrOnAStoredRecord() {
        const ScopedMessageBoxHandler boxes([](const MessageRequest& box) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + box.text), __FILE__,
                         __LINE__);
            return MessageAnswer::No;
        });
        auto stored = ShowDemoRecord(demo_->server.base(), QStringLiteral("101"));
        const QString storedBrand = forms(*stored).cInfoMarque->currentText();
        typeVinAndLeave(*stored, QStringLiteral("cNumeroSerie"),
                        QStringLiteral("VF7SXHMZ6GT123456"));
        QTRY_VERIFY(warning(*stored).contains(u"Citroën"));
        QCOMPARE(forms(*stored).cInfoMarque->currentText(), storedBrand);

        auto chosen = ShowDemoRecord(demo_->server.base(), QStringLiteral("101"));
        chosen->JvXPBtnNewVOClick();
        ControlForms ui = forms(*chosen);
        ui.cInfoMarque->setCurrentIndex(ui.cInfoMarque->findText(QStringLiteral("RENAULT")));
        chosen->view().handlers().fire(ui.cInfoMarque, ControlEvent::Change);
        typeVinAndLeave(*chosen, QStringLiteral("cNumeroSerie"),
                        QStringLiteral("VF7SXHMZ6GT123456"));
        QTRY_VERIFY(warning(*chosen).contains(u"Citroën"));
        QCOMPARE(ui.cInfoMarque->currentText(), QStringLiteral("RENAULT"));
    }

    // An older server answers 404 to the new request: nothing shows, it is not asked again,
    // and the control goes on as before (its record saved through the same server).
    void olderServerLeftInSilence() {
        const QUrl demo(demo_->server.base());
        httplib::Client upstream(demo.host().toStdString(), demo.port());
        std::atomic<int> vinRequests{0};
        httplib::Server older;
        older.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
            if (req.path.size() > 4 && req.path.ends_with("/vin")) {
                ++vinRequests;
                res.status = 404;
                res.set_content("Requête refusée (statut 404).\n", "text/plain; charset=UTF-8");
                return;
            }
            const auto answer = upstream.Get(req.target);
            res.status = answer ? answer->status : 502;
            if (answer)
                res.set_content(answer->body, answer->get_header_value("Content-Type"));
        });
        const ServerThread thread(older);
        QVERIFY(thread.port() > 0);
        QUrl older_base(demo_->server.base());
        older_base.setPort(thread.port());
        const QString base = older_base.toString();

        auto control = ShowDemoRecord(base, QStringLiteral("101"));
        QCOMPARE(control->http().outcomeText(), QString());
        typeVinAndLeave(*control, QStringLiteral("cNumeroSerie"),
                        QStringLiteral("VF1RJA00X6L123456"));
        QTRY_COMPARE(vinRequests.load(), 1);
        settle();
        QCOMPARE(warning(*control), QString());
        typeVinAndLeave(*control, QStringLiteral("cNumeroSerie"),
                        QStringLiteral("VF3UPHNS0GS123456"));
        settle();
        QCOMPARE(vinRequests.load(), 1);
        QCOMPARE(warning(*control), QString());
        QVERIFY(ShellTestEnv::logMessages().contains(
            QStringLiteral("Contrôle du VIN : le serveur ne le propose pas")));
        QVERIFY(control->SaveChanges());
        QCOMPARE(control->http().outcomeText(), QString());
        QVERIFY(!forms(*control).JvXPBtnSave->isEnabled());
    }

    // The reply as the control reads it, and the brand the maker names in a list.
    void readsTheReply() {
        const QString reply = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vin>\n<LogItems></LogItems>\n"
            "<VIN>VF7SXHMZ6GT123456</VIN>\n<Valide>Oui</Valide>\n<ChiffreControle>faux"
            "</ChiffreControle>\n<Constructeur>Citroën</Constructeur>\n<Pays>France</Pays>\n"
            "<Annees><Annee>1986</Annee>\n<Annee>2016</Annee>\n</Annees>\n<Message>A &amp; B"
            "</Message>\n</vin>\n");
        const std::optional<VinAdvice> a = ReadVinReply(reply);
        QVERIFY(a);
        QVERIFY(a->valid && !a->checkOk);
        QCOMPARE(a->maker, QStringLiteral("Citroën"));
        QCOMPARE(a->years, (QStringList{QStringLiteral("1986"), QStringLiteral("2016")}));
        QCOMPARE(a->message, QStringLiteral("A & B"));
        QVERIFY(!ReadVinReply(QStringLiteral("<vin><LogItems><LogItem>Session expirée</LogItem>"
                                             "</LogItems><Message>x</Message></vin>")));
        QVERIFY(!ReadVinReply(QStringLiteral("Requête refusée (statut 404).")));

        const QStringList brands{QString(), QStringLiteral("MERCEDES"), QStringLiteral("CITROEN"),
                                 QStringLiteral("LAND ROVER"), QStringLiteral("DS")};
        QCOMPARE(MatchingBrand(QStringLiteral("Citroën"), brands), QStringLiteral("CITROEN"));
        QCOMPARE(MatchingBrand(QStringLiteral("Mercedes-Benz"), brands),
                 QStringLiteral("MERCEDES"));
        QCOMPARE(MatchingBrand(QStringLiteral("Land Rover"), brands), QStringLiteral("LAND ROVER"));
        QCOMPARE(MatchingBrand(QStringLiteral("DS"), brands), QStringLiteral("DS"));
        // A word's beginning is no match: "DS" is not "DSK", "LAND" is not "Landwind".
        QCOMPARE(MatchingBrand(QStringLiteral("Landwind"), brands), QString());
        QCOMPARE(MatchingBrand(QStringLiteral("Dacia"), brands), QString());
        QCOMPARE(MatchingBrand(QString(), brands), QString());
    }
};

QTEST_MAIN(TestVinCheck)
#include "test_vin_check.moc"
