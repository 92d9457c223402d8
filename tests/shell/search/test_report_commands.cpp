// The printed sheets: the URL each button opens for each kind of record, the PDF the
// reference server makes of it, and the save that must succeed before anything opens.
#include "control_forms.h"
#include "net/http_layer.h"
#include "platform/qt/browser.h"
#include "platform/qt/message_box.h"
#include "scripted_server.h"
#include "shell/axzelvan.h"
#include "shell/search/report_commands.h"
#include "shell_test_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <httplib.h>
#include <memory>

using namespace zelvan;

namespace {
// Captures what would have gone to the browser.
class BrowserSpy {
public:
    // `opens`: whether the desktop has a program for the page.
    explicit BrowserSpy(bool opens = true)
        : previous_(SetUrlOpener([this, opens](const QString& url) {
              urls.push_back(url);
              return opens;
          })) {}
    ~BrowserSpy() { SetUrlOpener(std::move(previous_)); }
    BrowserSpy(const BrowserSpy&) = delete;
    BrowserSpy& operator=(const BrowserSpy&) = delete;
    std::vector<QString> urls;

private:
    UrlOpener previous_;
};
} // namespace

class TestReportCommands : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DemoCase> demo_;
    std::unique_ptr<TAxZelvan> control_;

    void show(const QString& idTVO, const QString& idClient = QString(),
              const QString& idUser = QStringLiteral("3")) {
        control_ = ShowDemoRecord(demo_->server.base(idUser), idTVO, idUser, idClient);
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
    void cleanup() { control_.reset(); }

    // Each sheet's URL, and the server answers it with a PDF.
    void sheets_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<bool>("margin");
        QTest::addColumn<QString>("tail");
        QTest::newRow("used vehicle") << "101"
                                      << "" << false << "idVO=%1&rptName=VO - Fiche Commerciale";
        QTest::newRow("management vehicle")
            << "167"
            << "" << false << "idVO=%1&rptName=VD - Fiche Commerciale";
        QTest::newRow("customer") << "101"
                                  << "1" << false << "idClient=1&rptName=Fiche Profid";
        QTest::newRow("margin sheet") << "101"
                                      << "" << true << "idVO=%1&rptName=VO - Feuille de Marge";
    }
    void sheets() {
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(bool, margin);
        QFETCH(QString, tail);
        show(idTVO, idClient);
        BrowserSpy browser;
        if (margin)
            ui().czFeuilleMarge->click();
        else
            ui().JvXPBtnPrint->click();
        QCOMPARE(browser.urls.size(), size_t(1));
        const QString url = browser.urls[0];
        QCOMPARE(url, demo_->server.base(QStringLiteral("3")) +
                          "ReportPDF?rptSelect=" + tail.arg(control_->GetIdVO(false)));

        const QUrl parsed(url, QUrl::TolerantMode);
        httplib::Client client(parsed.host().toStdString(), parsed.port());
        const auto reply = client.Get(
            parsed.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded)
                .toStdString());
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QVERIFY(reply->body.rfind("%PDF", 0) == 0);
    }

    // Without a program for web pages the user is told, with the address to open by hand.
    void noBrowser() {
        show(QStringLiteral("101"));
        BrowserSpy browser(false);
        std::vector<MessageRequest> boxes;
        const ScopedMessageBoxHandler answer([&](const MessageRequest& box) {
            boxes.push_back(box);
            return MessageAnswer::Ok;
        });
        ui().JvXPBtnPrint->click();
        QCOMPARE(browser.urls.size(), size_t(1));
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].icon, MessageIcon::Warning);
        QVERIFY2(boxes[0].text.contains(browser.urls[0]), qPrintable(boxes[0].text));
        QVERIFY(boxes[0].text.startsWith(QStringLiteral("Impossible d'ouvrir")));
    }

    // The server must have taken the pending edit before anything opens.
    void pendingEditIsSavedFirst_data() {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("saved") << true;
        QTest::newRow("refused") << false;
    }
    void pendingEditIsSavedFirst() {
        QFETCH(bool, accepted);
        show(QStringLiteral("101"));
        ScriptedServer scripted;
        // The check before the update finds the record as it was loaded.
        scripted.queue({200, LoadedRecordReply()});
        scripted.setFallback(
            {200,
             accepted
                 ? QByteArray("<AxUpdate><LogItems></LogItems></AxUpdate>")
                 : QByteArray(
                       "<AxUpdate><LogItems><LogItem>Erreur SQL</LogItem></LogItems></AxUpdate>")});
        control_->setCustomProperty(AxDispid::BaseHRef, scripted.baseUrl());
        QVERIFY(TypeInto(*control_, QStringLiteral("cCV"), QStringLiteral("9")));
        QVERIFY(ui().JvXPBtnSave->isEnabled());
        BrowserSpy browser;
        ui().JvXPBtnPrint->click();
        const auto requests = scripted.requests();
        QCOMPARE(requests.size(), size_t(2));
        QVERIFY(requests[0].target.startsWith("/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&"));
        QVERIFY(requests[1].target.startsWith("/AxUpdate?"));
        QCOMPARE(browser.urls.size(), size_t(accepted ? 1 : 0));
        QCOMPARE(ui().JvXPBtnSave->isEnabled(), !accepted);
        control_.reset(); // before the scripted server goes
    }

    // Nothing pending: no request at all before the browser opens.
    void nothingPendingSendsNothing() {
        show(QStringLiteral("101"));
        ScriptedServer scripted;
        control_->setCustomProperty(AxDispid::BaseHRef, scripted.baseUrl());
        BrowserSpy browser;
        ui().czFeuilleMarge->click();
        QVERIFY(scripted.requests().empty());
        QCOMPARE(browser.urls.size(), size_t(1));
        control_.reset();
    }

    // A vehicle never stored has no sheet: the button is off, and the command itself only
    // shows the box.
    void newVehicleHasNoSheet() {
        show(QStringLiteral("-1"));
        control_->setFlagNewEnreg(true);
        std::vector<MessageRequest> boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& r) {
            boxes.push_back(r);
            return MessageAnswer::Ok;
        });
        BrowserSpy browser;
        QVERIFY(!ui().JvXPBtnPrint->isEnabled());
        control_->reports().JvXPBtnPrintClick(); // as if the button were enabled
        QVERIFY(browser.urls.empty());
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Action Annulée"));
    }
};

QTEST_MAIN(TestReportCommands)
#include "test_report_commands.moc"
