// The control from creation to its first record: property writes, the timer's start, the
// requests of the start-up against a scripted server, the version label.
#include "control_forms.h"
#include "net/http_layer.h"
#include "platform/com/type_library.h"
#include "platform/qt/key_state.h"
#include "scripted_server.h"
#include "shell/axzelvan.h"
#include "shell/axzelvan_object.h"
#include "shell/library_path.h"
#include "shell_test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace zelvan;

namespace {

const QByteArray kEmptyReply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AXInfo></AXInfo>";

using Properties = QList<std::pair<QString, QString>>;

// The thirteen writes of a page, in its order.
Properties pageProperties(const QString& baseHRef) {
    return {{"HttpRoot", "http://intranet/"},
            {"BaseHRef", baseHRef},
            {"idTVO", "101"},
            {"OCXName", ""},
            {"OCXVersion", ""},
            {"URLImages", "http://images/"},
            {"idUser", "1"},
            {"UserConcession", "ZELVAN"},
            {"UserSite", "LYON"},
            {"WhereClause", ""},
            {"OrderClause", ""},
            {"vFromHtml", "1;0"},
            {"idClient", ""}};
}

void writeAll(IAxZelvan& control, const Properties& properties) {
    for (const auto& [name, value] : properties)
        QCOMPARE(control.PutPropertyByName(name, value), hr::S_OK);
}

void set(Properties& properties, const QString& name, const QString& value) {
    for (auto& p : properties)
        if (p.first == name)
            p.second = value;
}

QStringList targets(const ScriptedServer& server) {
    QStringList list;
    for (const ReceivedRequest& r : server.requests())
        list << QString::fromUtf8(r.target);
    return list;
}

} // namespace

class TestControlStartup : public QObject {
    Q_OBJECT
private slots:
    void init() {
        env_ = std::make_unique<ShellTestEnv>();
        server_ = std::make_unique<ScriptedServer>();
        server_->setFallback({200, kEmptyReply});
    }
    void cleanup() {
        server_->stop();
        server_.reset();
        env_.reset();
        SetKeyboardModifiersOverride(std::nullopt);
    }

    void writesCountedAndLogged() {
        AxZelvanObject control;
        QVERIFY(ShellTestEnv::logMessages().isEmpty()); // emptied at creation
        const Properties all = pageProperties(server_->baseUrl());
        writeAll(control, all);
        QCOMPARE(control.PutPropertyByName(QStringLiteral("idTVO"), QStringLiteral("102")),
                 hr::S_OK);
        QCOMPARE(control.control()->PropertyCount(), 14);
        QStringList words;
        for (const auto& [name, value] : all)
            words << FindProperty(name)->logWord;
        words << QStringLiteral("idtvo");
        QCOMPARE(ShellTestEnv::logMessages().mid(0, 14), words);
    }

    void twelveWritesNeverStart() {
        AxZelvanObject control;
        Properties all = pageProperties(server_->baseUrl());
        all.removeLast();
        writeAll(control, all);
        QSignalSpy ticks(control.control()->findChild<QTimer*>(QStringLiteral("Timer1")),
                         &QTimer::timeout);
        QTRY_VERIFY(ticks.count() >= 4);
        QCOMPARE(control.control()->TickCount(), 0);
        QVERIFY(server_->requests().empty());
        QVERIFY(!ShellTestEnv::logMessages().contains(QStringLiteral("on TimerOK : ")));
        // The tick keeps the diagnostic line current.
        QVERIFY(control.control()->form()->LbDebugInfo3->text().startsWith(QStringLiteral("[12]")));
    }

    void thirteenthStartsOnceOnNextTick() {
        AxZelvanObject control;
        TAxZelvan* form = control.control();
        writeAll(control, pageProperties(server_->baseUrl()));
        QCOMPARE(form->TickCount(), 0); // the write itself starts nothing
        QVERIFY(form->form()->PanelSplash->isVisibleTo(form));
        QSignalSpy finished(form, &TAxZelvan::startupFinished);
        QTRY_COMPARE(finished.count(), 1);
        QSignalSpy ticks(form->findChild<QTimer*>(QStringLiteral("Timer1")), &QTimer::timeout);
        QTRY_VERIFY(ticks.count() >= 4);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(ShellTestEnv::logMessages().count(QStringLiteral("on TimerOK : ")), 1);
        QCOMPARE(server_->requests().size(), size_t(3));
        QVERIFY(!form->form()->PanelSplash->isVisibleTo(form));
        QCOMPARE(form->TypeVO(), 1);
        QCOMPARE(form->vFromHtml(), QStringLiteral("0"));
        QVERIFY(form->TickCount() > 1);
    }

    void startupRequests_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<bool>("freshCache");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QStringList>("expected");
        const QString equip = "/AxInfoEquip?XMLC_OutputFormat=XML&UserConcession=ZELVAN";
        const QString structure = "/AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=ZELVAN";
        const QString vo = "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1";
        const QString cl = "/AxInfoCL?XMLC_OutputFormat=XML&idClient=5&UserID=1";
        QTest::newRow("vehicle") << "101"
                                 << "" << false << false << QStringList{equip, structure, vo};
        QTest::newRow("customer") << ""
                                  << "5" << false << false << QStringList{equip, structure, cl};
        QTest::newRow("vehicle and customer")
            << "101"
            << "5" << false << false << QStringList{equip, structure, vo, cl};
        QTest::newRow("new vehicle of kind 2")
            << "-2"
            << "" << false << false
            << QStringList{equip, structure, "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=-2&UserID=1"};
        QTest::newRow("lists still fresh") << "101"
                                           << "" << true << false << QStringList{vo};
        QTest::newRow("ctrl forces the lists")
            << "101"
            << "" << true << true << QStringList{equip, structure, vo};
    }
    void startupRequests() {
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(bool, freshCache);
        QFETCH(bool, ctrl);
        if (freshCache) {
            for (const char* name : {"temp/XmlEquip.xml", "temp/XmlStruct.xml"}) {
                QFile file(env_->path(QString::fromLatin1(name)));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(kEmptyReply);
            }
        }
        if (ctrl)
            SetKeyboardModifiersOverride(Qt::ControlModifier);
        AxZelvanObject control;
        Properties all = pageProperties(server_->baseUrl());
        set(all, "idTVO", idTVO);
        set(all, "idClient", idClient);
        QSignalSpy finished(control.control(), &TAxZelvan::startupFinished);
        writeAll(control, all);
        QTRY_COMPARE(finished.count(), 1);
        QTEST(targets(*server_), "expected");
        QCOMPARE(control.control()->form()->LbDebugInfo0->text(), QString());
        QVERIFY(!control.control()->form()->PanelWarning->isVisibleTo(control.control()));
        const QStringList log = ShellTestEnv::logMessages();
        const bool newRecord = idTVO.toInt() < 0;
        if (!idTVO.isEmpty())
            QVERIFY(log.contains(
                QStringLiteral("UpdateView FlagNewEnreg -> %1 - %2 - %3")
                    .arg(newRecord ? "-1" : "0", idTVO, QString::number(idClient.toInt()))));
        QCOMPARE(control.control()->FlagNewEnreg(), newRecord);
    }

    // Folders that cannot be written never stop the start-up silently. A Windir without its
    // TEMP folder gets one; a log that cannot be written, and a reply folder that cannot, are
    // told in the warning panel with the path and the system's reason.
    void unwritableFoldersAreTold_data() {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("told"); // the start of the warning; empty: no warning
        QTest::newRow("Windir without TEMP") << "windir"
                                             << "";
        QTest::newRow("log that cannot be written") << "log"
                                                    << "Impossible d'écrire le journal ";
        QTest::newRow("reply folder that cannot be written") << "temp"
                                                             << "Impossible d'écrire la réponse ";
    }
    void unwritableFoldersAreTold() {
        QFETCH(QString, broken);
        QFETCH(QString, told);
        // A plain file where a folder should be: nothing can be made or written below it.
        QFile blocker(env_->path(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        if (broken == u"windir") {
            QVERIFY(QDir().mkpath(env_->path(QStringLiteral("windows"))));
            qputenv("Windir", env_->path(QStringLiteral("windows")).toUtf8());
        } else if (broken == u"log") {
            qputenv("Windir", blocker.fileName().toUtf8());
        } else {
            qputenv("TEMP", (blocker.fileName() + QStringLiteral("/temp")).toUtf8());
        }
        const auto restore = qScopeGuard([this] {
            qunsetenv("Windir");
            qputenv("TEMP", env_->path(QStringLiteral("temp")).toUtf8());
        });
        AxZelvanObject control;
        QSignalSpy finished(control.control(), &TAxZelvan::startupFinished);
        writeAll(control, pageProperties(server_->baseUrl())); // every write taken
        QTRY_COMPARE(finished.count(), 1);
        const ControlForms ui = forms(*control.control());
        if (told.isEmpty()) {
            QVERIFY(QFileInfo::exists(env_->path(QStringLiteral("windows/TEMP/TAXZelvan.log"))));
            QVERIFY(!ui.PanelWarning->isVisibleTo(control.control()));
        } else {
            QTRY_VERIFY(ui.PanelWarning->isVisibleTo(control.control()));
            QVERIFY2(ui.LbWarning->text().startsWith(told), qPrintable(ui.LbWarning->text()));
            QVERIFY(ui.LbWarning->text().contains(blocker.fileName()));
        }
    }

    void failedServerStillFinishes() {
        AxZelvanObject control;
        Properties all = pageProperties(server_->baseUrl());
        server_->stop();
        QSignalSpy finished(control.control(), &TAxZelvan::startupFinished);
        writeAll(control, all);
        QTRY_COMPARE(finished.count(), 1);
        const ControlForms ui = forms(*control.control());
        QVERIFY(ui.LbDebugInfo0->text().startsWith(QStringLiteral("Exception : ")));
        QVERIFY(ui.PanelWarning->isVisibleTo(control.control()));
        QVERIFY(!ui.PanelSplash->isVisibleTo(control.control()));
    }

    void versionLabel_data() {
        QTest::addColumn<QString>("ocxName");
        QTest::addColumn<QString>("ocxVersion");
        QTest::addColumn<bool>("red");
        const QString library = QFileInfo(OwnLibraryPath()).fileName();
        const QString commas = QString(ZELVAN_FILE_VERSION).replace('.', ',');
        QTest::newRow("installed version, commas") << library << commas << false;
        QTest::newRow("installed version, points") << library << ZELVAN_FILE_VERSION << true;
        QTest::newRow("no file, a version expected") << "missing.so" << commas << true;
        QTest::newRow("no file, none expected") << ""
                                                << "" << false;
        // What the reference server's page asks for: the control of its own release.
        if (DemoServer::built()) {
            referenceServer_ = std::make_unique<DemoServer>(referenceDir_.path());
            QVERIFY2(referenceServer_->error().isEmpty(), referenceServer_->error().constData());
            const auto [name, version] = referenceServer_->control();
            QVERIFY(!version.isEmpty());
            QTest::newRow("the reference server's page") << name << version << false;
        }
    }
    void versionLabel() {
        QFETCH(QString, ocxName);
        QFETCH(QString, ocxVersion);
        AxZelvanObject control;
        TAxZelvan* form = control.control();
        const QColor normal = form->form()->LbVersion->palette().color(QPalette::WindowText);
        Properties all = pageProperties(server_->baseUrl());
        set(all, "OCXName", ocxName);
        set(all, "OCXVersion", ocxVersion);
        QSignalSpy finished(form, &TAxZelvan::startupFinished);
        writeAll(control, all);
        QTRY_COMPARE(finished.count(), 1);
        QFETCH(bool, red);
        const QColor shown = form->form()->LbVersion->palette().color(QPalette::WindowText);
        QCOMPARE(shown == QColor(Qt::red), red);
        if (!red)
            QCOMPARE(shown, normal);
        QCOMPARE(form->form()->LbVersion->text(),
                 QStringLiteral("TAxZelvan-") + form->InstalledVersion() + QLatin1Char('-'));
    }

    void proxyCarriesTheRequests() {
        // The scripted server plays the proxy: requests for an unreachable host reach it.
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1/").arg(server_->port()).toUtf8());
        AxZelvanObject control;
        Properties all = pageProperties(QStringLiteral("http://zelvan.invalid/app/"));
        QSignalSpy finished(control.control(), &TAxZelvan::startupFinished);
        writeAll(control, all);
        QTRY_COMPARE(finished.count(), 1);
        qunsetenv("http_proxy");
        const QStringList seen = targets(*server_);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.first(),
                 QStringLiteral("http://zelvan.invalid/app/"
                                "AxInfoEquip?XMLC_OutputFormat=XML&UserConcession=ZELVAN"));
        const QString address = QStringLiteral("127.0.0.1 - %1 - ").arg(server_->port());
        QVERIFY(
            ShellTestEnv::logMessages().contains(QStringLiteral("Connexion Proxy : ") + address));
        QVERIFY(control.control()->form()->LbVersion->text().endsWith(
            QStringLiteral("127.0.0.1:%1-").arg(server_->port())));
    }

private:
    std::unique_ptr<ShellTestEnv> env_;
    std::unique_ptr<ScriptedServer> server_;
    QTemporaryDir referenceDir_;
    std::unique_ptr<DemoServer> referenceServer_; // started for the version label's row
};

QTEST_MAIN(TestControlStartup)
#include "test_control_startup.moc"
