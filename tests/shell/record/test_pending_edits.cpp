// The journal of pending statements through the control, on the demo dealership: an edit left
// by a control killed with SIGKILL is offered at the next start and sent once; the answers to
// the offer; a journal of another server or user is not offered; a journal that cannot be
// written makes no save fail.
#include "control_forms.h"
#include "edit/pending_journal.h"
#include "net/http_layer.h"
#include "scripted_server.h"
#include "shell/axzelvan.h"
#include "shell/costs/cost_grid.h"
#include "shell/record/conflict_dialog.h"
#include "shell/record/pending_offer.h"
#include "shell/record/record_view.h"
#include "shell_test_env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sqlite3.h>

using namespace zelvan;

namespace {

const char kChildVariable[] = "ZELVAN_PENDING_CHILD";

bool startControl(TAxZelvan& control, const QString& base, const QString& idTVO) {
    WriteDemoPage(control, base, idTVO);
    QElapsedTimer clock;
    clock.start();
    while (!control.isStarted() && clock.elapsed() < 20000)
        QTest::qWait(10);
    return control.isStarted();
}

// The child: a control that types a price and is then killed with it pending.
int typeAndWait(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = qEnvironmentVariable(kChildVariable).split(u'|');
    // No one would answer a box: it is told and refused.
    const ScopedMessageBoxHandler boxes([](const MessageRequest& box) {
        std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
        return MessageAnswer::No;
    });
    TAxZelvan control;
    if (!startControl(control, args.value(0), args.value(1)))
        return 2;
    if (!TypeInto(control, QStringLiteral("cPrixVente"), args.value(2)))
        return 3;
    std::puts("pending");
    std::fflush(stdout);
    return app.exec();
}

// Runs a count on the reference server's database.
int countIn(const QString& db, const QString& sql) {
    sqlite3* handle = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &handle, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(handle);
    return count;
}

} // namespace

class TestPendingEdits : public QObject {
    Q_OBJECT
    std::unique_ptr<DemoCase> demo_;
    std::vector<std::unique_ptr<TAxZelvan>> controls_;
    QList<PendingQuestion> questions_;
    PendingChoice answer_ = PendingChoice::Later;
    std::unique_ptr<ScopedPendingOfferHandler> offers_;

    QString base(const QString& user = QStringLiteral("1")) const {
        return demo_->server.base(user);
    }
    QString server() const { return JournalServer(base()); }
    std::vector<JournalEntry> journalled(const QString& user = QStringLiteral("1")) const {
        return PendingJournal().entries(server(), user);
    }
    int prixVenteUpdates(const QString& value) const {
        return countIn(
            demo_->dir.filePath(QStringLiteral("demo.db")),
            QStringLiteral(
                "SELECT count(*) FROM tAudit WHERE Action = 'UPDATE' AND NewValues LIKE '%%1%'")
                .arg(value));
    }
    // A control started as the host starts it, once its offer (if any) has been made.
    TAxZelvan& started(const QString& idTVO = QStringLiteral("108")) {
        auto& control = *controls_.emplace_back(std::make_unique<TAxZelvan>());
        [&] { QVERIFY(startControl(control, base(), idTVO)); }();
        QTest::qWait(50);
        return control;
    }
    // A control of salesman 1 types `price` on vehicle `idTVO` and is killed with SIGKILL.
    void killAfterTyping(const QString& idTVO, const QString& price) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), base() + u'|' + idTVO + u'|' + price);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("pending") ||
                                     child.state() == QProcess::NotRunning,
                                 30000);
        QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
        child.kill(); // SIGKILL: nothing of the control runs after it
        QVERIFY(child.waitForFinished());
    }
    int pricesOf108(const QString& price) const {
        return countIn(demo_->dir.filePath(QStringLiteral("demo.db")),
                       QStringLiteral("SELECT count(*) FROM tVehicles WHERE idVO = 108"
                                      " AND PrixVente = %1")
                           .arg(price));
    }
    void journal(const QString& user, const QString& serverKey, const QString& statement,
                 JournalKind kind = JournalKind::PageStatement) {
        JournalEntry e;
        const bool line = kind == JournalKind::CostLine;
        e.key = {serverKey,
                 user,
                 QStringLiteral("108/"),
                 line ? QStringLiteral("ngFrevo") : QStringLiteral("1"),
                 kind,
                 line ? QStringLiteral("+4") : QString()};
        e.insert = line;
        e.time = QDateTime::currentDateTimeUtc();
        e.statement = statement;
        QVERIFY(PendingJournal().put(e));
    }

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        demo_ = std::make_unique<DemoCase>();
        QVERIFY2(!base().isEmpty(), demo_->server.error().constData());
        offers_ = std::make_unique<ScopedPendingOfferHandler>([this](const PendingQuestion& q) {
            questions_ << q;
            return answer_;
        });
    }
    void init() {
        questions_.clear();
        PendingJournal journal;
        for (const QString& user : {QStringLiteral("1"), QStringLiteral("2")})
            for (const JournalEntry& e : journal.entries(server(), user))
                journal.remove(e.key);
    }
    void cleanup() { controls_.clear(); }
    void cleanupTestCase() {
        offers_.reset();
        demo_.reset();
    }

    void killedControlIsOfferedAndSentOnce() {
        killAfterTyping(QStringLiteral("108"), QStringLiteral("23456"));
        QCOMPARE(journalled().size(), size_t(1));
        QCOMPARE(prixVenteUpdates(QStringLiteral("23456")), 0);
        const QString key = journalled()[0].requestKey;
        QCOMPARE(key.size(), 32);

        answer_ = PendingChoice::Send;
        TAxZelvan& control = started();
        QCOMPARE(questions_.size(), 1);
        QVERIFY2(questions_[0].text.contains(QStringLiteral("véhicule 108")),
                 qPrintable(questions_[0].text));
        QVERIFY2(questions_[0].text.contains(QStringLiteral("P.V. : 23456")),
                 qPrintable(questions_[0].text));
        QCOMPARE(control.form()->LbDebugInfo0->text(), QString());
        QCOMPARE(prixVenteUpdates(QStringLiteral("23456")), 1);
        // With the key it was journalled with: had the killed run's request reached the
        // server, this one would be known as its repeat.
        QCOMPARE(ShellTestEnv::logMessages().filter(QStringLiteral("RequestKey=") + key).size(), 1);
        QCOMPARE(journalled().size(), size_t(0));
        QCOMPARE(forms(control).cPrixVente->text(), QStringLiteral("23456.00")); // reloaded
        QVERIFY(!control.HasPendingEdits());

        // Sent is gone: the next start offers and sends nothing.
        started();
        QCOMPARE(questions_.size(), 1);
        QCOMPARE(prixVenteUpdates(QStringLiteral("23456")), 1);
    }

    // A killed control's edit while another user stored the same field: "Envoyer" checks it
    // against the vehicle it was typed on (whichever the screen shows), the offer and the
    // question show the value now stored, and only what the user keeps is sent.
    void replayIsCheckedAgainstTheStoredRecord_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("choice"); // -1: the question cancelled
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("mineStored");
        QTest::addColumn<int>("left");
        QTest::newRow("keep mine") << "108" << int(ConflictChoice::KeepMine) << "23461"
                                   << "31001" << true << 0;
        QTest::newRow("take the stored one") << "108" << int(ConflictChoice::TakeStored) << "23462"
                                             << "31002" << false << 0;
        QTest::newRow("cancelled") << "108" << -1 << "23463"
                                   << "31003" << false << 1;
        QTest::newRow("another vehicle on screen")
            << "101" << int(ConflictChoice::KeepMine) << "23464"
            << "31004" << true << 0;
    }
    void replayIsCheckedAgainstTheStoredRecord() {
        QFETCH(QString, shown);
        QFETCH(int, choice);
        QFETCH(QString, mine);
        QFETCH(QString, other);
        QFETCH(bool, mineStored);
        QFETCH(int, left);
        killAfterTyping(QStringLiteral("108"), mine);
        QCOMPARE(journalled().size(), size_t(1));
        {
            // The administrator stores another price meanwhile.
            auto admin = ShowDemoRecord(base(QStringLiteral("3")), QStringLiteral("108"),
                                        QStringLiteral("3"));
            QVERIFY(TypeInto(*admin, QStringLiteral("cPrixVente"), other));
            QVERIFY(admin->SaveChanges());
            QCOMPARE(pricesOf108(other), 1);
        }
        QList<ConflictQuestion> asked;
        const ScopedConflictHandler conflicts([&](const ConflictQuestion& q) -> ConflictAnswer {
            asked << q;
            if (choice < 0)
                return std::nullopt;
            return std::vector<ConflictChoice>(q.conflicts.size(), ConflictChoice(choice));
        });
        answer_ = PendingChoice::Send;
        TAxZelvan& control = started(shown);
        QCOMPARE(questions_.size(), 1);
        const QString stored = other + QStringLiteral(".00");
        QVERIFY2(questions_[0].text.contains(QStringLiteral("P.V. : ") + mine),
                 qPrintable(questions_[0].text));
        QVERIFY2(questions_[0].text.contains(QStringLiteral("valeur enregistrée : ") + stored),
                 qPrintable(questions_[0].text));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].conflicts.size(), size_t(1));
        QCOMPARE(asked[0].conflicts[0].name, QStringLiteral("P.V."));
        QCOMPARE(asked[0].conflicts[0].stored, stored);
        QCOMPARE(asked[0].conflicts[0].typed, mine);
        QCOMPARE(pricesOf108(mine), mineStored ? 1 : 0);
        QCOMPARE(pricesOf108(other), mineStored ? 0 : 1);
        QCOMPARE(prixVenteUpdates(mine), mineStored ? 1 : 0);
        QCOMPARE(int(journalled().size()), left);
        if (shown == u"108")
            QCOMPARE(forms(control).cPrixVente->text(),
                     mineStored ? mine + QStringLiteral(".00") : stored);
    }

    void answers_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("kind");
        const QString update = QStringLiteral("Update tVehicles set PrixVente=%1 where (idVO=108)");
        QTest::newRow("send") << int(PendingChoice::Send) << update.arg(34567) << 1 << 0 << 0;
        QTest::newRow("abandon") << int(PendingChoice::Abandon) << update.arg(34568) << 0 << 0 << 0;
        QTest::newRow("later") << int(PendingChoice::Later) << update.arg(34569) << 0 << 1 << 0;
        QTest::newRow("refused stays")
            << int(PendingChoice::Send)
            << QStringLiteral("Update tVehicles set NoSuchColumn=34570 where (idVO=108)") << 0 << 1
            << 0;
        // A new cost line: sent as the grid sends it, an insert.
        QTest::newRow("cost line")
            << int(PendingChoice::Send)
            << QStringLiteral(
                   "Insert into [tVO - Frevo] (DateFrevo,TypeFrevo,MontantHT, idVO, idFrevo ) "
                   "Values (#01/15/2025#,'interne',34571, 108, :NewID)")
            << 1 << 0 << int(JournalKind::CostLine);
    }
    void answers() {
        QFETCH(int, answer);
        QFETCH(QString, statement);
        QFETCH(int, stored);
        QFETCH(int, left);
        QFETCH(int, kind);
        journal(QStringLiteral("1"), server(), statement, JournalKind(kind));
        answer_ = PendingChoice(answer);
        started();
        QCOMPARE(questions_.size(), 1);
        const QString value =
            QRegularExpression(QStringLiteral("\\b345\\d\\d\\b")).match(statement).captured();
        QCOMPARE(countIn(demo_->dir.filePath(QStringLiteral("demo.db")),
                         QStringLiteral("SELECT count(*) FROM tAudit WHERE NewValues LIKE '%%1%'")
                             .arg(value)),
                 stored);
        QCOMPARE(int(journalled().size()), left);
    }

    // A save that got no answer is sent again with the same key; an edit after it is another
    // write, with a key of its own.
    void resendKeepsItsKey() {
        TAxZelvan& control = started();
        QVERIFY(TypeInto(control, QStringLiteral("cPrixVente"), QStringLiteral("24001")));
        const QString first = journalled().at(0).requestKey;
        // The record is found unchanged, then the update's connection closes before its answer.
        ScriptedServer silent;
        for (int save = 0; save < 2; ++save) {
            silent.queue({200, LoadedRecordReply()});
            silent.queue({200, QByteArray(), 0, true});
        }
        control.setCustomProperty(AxDispid::BaseHRef, silent.baseUrl());
        const auto keysSent = [] {
            QStringList keys;
            for (const QString& line :
                 ShellTestEnv::logMessages().filter(QStringLiteral("HttpExecute : ")))
                if (line.contains(QStringLiteral("AxUpdate")) &&
                    line.contains(QStringLiteral("PrixVente=2400")))
                    keys << QRegularExpression(QStringLiteral("RequestKey=(\\w+)"))
                                .match(line)
                                .captured(1);
            return keys;
        };
        QVERIFY(!control.SaveChanges());
        QVERIFY(!control.SaveChanges());
        QCOMPARE(keysSent(), (QStringList{first, first}));
        QCOMPARE(silent.requests().size(), size_t(4));
        control.setCustomProperty(AxDispid::BaseHRef, base());
        QVERIFY(TypeInto(control, QStringLiteral("cPrixVente"), QStringLiteral("24002")));
        const QString second = journalled().at(0).requestKey;
        QVERIFY(second != first);
        QVERIFY(control.SaveChanges());
        QCOMPARE(keysSent(), (QStringList{first, first, second}));
        QCOMPARE(journalled().size(), size_t(0));
    }

    // "Actualiser" drops what is pending without a question: the journal drops it too, so
    // the next start offers nothing.
    void refreshDropsWhatItJournalled_data() {
        QTest::addColumn<bool>("onCostTab");
        QTest::newRow("on the record's tab") << false;
        QTest::newRow("on the cost tab") << true;
    }
    void refreshDropsWhatItJournalled() {
        QFETCH(bool, onCostTab);
        TAxZelvan& control = started();
        control.form()->Tabs->setCurrentWidget(control.form()->Sheet05);
        control.costGrid().ngFrevoEdit(CostCell::NFacture, 0, QStringLiteral("FA-27"));
        QVERIFY(!control.costGrid().CostLines[1].PendingSql.isEmpty());
        if (!onCostTab) {
            control.form()->Tabs->setCurrentIndex(0);
            QVERIFY(TypeInto(control, QStringLiteral("cPrixVente"), QStringLiteral("27001")));
        }
        QCOMPARE(journalled().size(), size_t(onCostTab ? 1 : 2));
        control.JvXPBtnActualizeClick();
        QCOMPARE(control.http().outcomeText(), QString());
        QVERIFY(!control.HasPendingEdits());
        QCOMPARE(journalled().size(), size_t(0));
        // Given up means never sent: the next save has nothing to send.
        QVERIFY(control.SaveChanges());
        QCOMPARE(
            countIn(demo_->dir.filePath(QStringLiteral("demo.db")),
                    QStringLiteral("SELECT count(*) FROM tAudit WHERE NewValues LIKE '%FA-27%'")),
            0);
        QCOMPARE(prixVenteUpdates(QStringLiteral("27001")), 0);
    }

    // Only this server's and user's: a salesman never sees (nor sends) another's edits.
    void otherServerOrUserNotOffered() {
        journal(QStringLiteral("2"), server(),
                QStringLiteral("Update tVehicles set PrixVente=45678 where (idVO=108)"));
        journal(QStringLiteral("1"), QStringLiteral("http://127.0.0.1:1/"),
                QStringLiteral("Update tVehicles set PrixVente=45679 where (idVO=108)"));
        answer_ = PendingChoice::Send;
        started();
        QCOMPARE(questions_.size(), 0);
        QCOMPARE(journalled(QStringLiteral("2")).size(), size_t(1));
        QCOMPARE(PendingJournal()
                     .entries(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("1"))
                     .size(),
                 size_t(1));
        PendingJournal().remove({QStringLiteral("http://127.0.0.1:1/"),
                                 QStringLiteral("1"),
                                 QStringLiteral("108/"),
                                 QStringLiteral("1"),
                                 JournalKind::PageStatement,
                                 {}});
    }

    // The offer comes due (its timer) once the user already typed on another vehicle: while
    // the save's requests wait it holds off, and it never offers the edit still on screen.
    void offerComesBetweenCommands_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("during a save") << true;
        QTest::newRow("with the edit on screen") << false;
    }
    void offerComesBetweenCommands() {
        QFETCH(bool, save);
        journal(QStringLiteral("1"), server(),
                QStringLiteral("Update tVehicles set PrixVente=45680 where (idVO=108)"));
        bool saving = false;
        QList<bool> askedWhileSaving;
        const ScopedPendingOfferHandler offers([&](const PendingQuestion& q) {
            questions_ << q;
            askedWhileSaving << saving;
            return PendingChoice::Later;
        });
        const QString typed = save ? QStringLiteral("33071") : QStringLiteral("33072");
        auto& control = *controls_.emplace_back(std::make_unique<TAxZelvan>());
        WriteDemoPage(control, base(), QStringLiteral("110"));
        QTRY_VERIFY_WITH_TIMEOUT(control.isStarted(), 20000);
        // No event runs between the start and the edit: the offer is still to come.
        QVERIFY(TypeInto(control, QStringLiteral("cPrixVente"), typed));
        if (save) {
            saving = true;
            QVERIFY(control.SaveBeforeClose());
            saving = false;
        }
        QTRY_COMPARE_WITH_TIMEOUT(questions_.size(), 1, 5000);
        QTest::qWait(3 * TAxZelvan::kOfferRetryMs);
        QCOMPARE(questions_.size(), 1);
        QCOMPARE(askedWhileSaving, QList<bool>{false});
        QVERIFY2(questions_[0].text.contains(QStringLiteral("véhicule 108")),
                 qPrintable(questions_[0].text));
        QCOMPARE(control.HasPendingEdits(), !save);
        QCOMPARE(countIn(demo_->dir.filePath(QStringLiteral("demo.db")),
                         QStringLiteral("SELECT count(*) FROM tVehicles WHERE idVO = 110"
                                        " AND PrixVente = %1")
                             .arg(typed)),
                 save ? 1 : 0);
    }

    // A journal that cannot be opened is told once in the panel; typing and saving go on.
    void unwritableJournalFailsNoSave() {
        const QString path = PendingJournal().path();
        const QString moved = path + QStringLiteral(".away");
        QVERIFY(QFile::rename(path, moved));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        TAxZelvan& control = started();
        QVERIFY(TypeInto(control, QStringLiteral("cPrixVente"), QStringLiteral("56789")));
        QVERIFY(control.form()->PanelWarning->isVisibleTo(&control));
        QVERIFY(control.form()->LbWarning->text().startsWith(
            QStringLiteral("Impossible d'écrire le journal des modifications")));
        QVERIFY(TypeInto(control, QStringLiteral("cPrixVente"), QStringLiteral("56790")));
        QCOMPARE(
            ShellTestEnv::logMessages().filter(QStringLiteral("journal des modifications")).size(),
            1);
        QVERIFY(control.SaveChanges());
        QCOMPARE(prixVenteUpdates(QStringLiteral("56790")), 1);
        controls_.clear();
        QVERIFY(QDir(path).removeRecursively());
        QVERIFY(QFile::rename(moved, path));
    }

    // Named by the screen's captions, by the column where the screen has none.
    void changesAsTheOfferShowsThem_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("update")
            << "Update tVehicles set Commentaires='A VOIR, l''aile',PrixVente=12 where (idVO=1)"
            << QStringList{"Commentaires : A VOIR, l'aile", "P.V. : 12"};
        QTest::newRow("caption regardless of the column's case, bracketed or not")
            << "Update tVehicles set KMS=36073,[prixvente]=12,idImage=4 where (idVO=1)"
            << QStringList{"Kms : 36073", "P.V. : 12", "idImage : 4"};
        QTest::newRow("insert, identifiers left out")
            << "Insert into tVehicles (NVO,Commentaires, idTVO, idVO) Values (31999,'O''Neil', "
               ":NewID, :NewIDbis)"
            << QStringList{"N° VO : 31999", "Commentaires : O'Neil"};
        QTest::newRow("other statement shown as it is")
            << "Delete * From tVO Where idVO=1" << QStringList{"Delete * From tVO Where idVO=1"};
    }
    void changesAsTheOfferShowsThem() {
        QFETCH(QString, statement);
        QFETCH(QStringList, changes);
        // Captions as the structure gives them: a tab's entry is no column.
        const QString structDoc = QStringLiteral(
            "<axStructS>"
            "<axStruct><descInfo>_TVO</descInfo><txtInfo>Véhicule</txtInfo>"
            "<vInfo>Commentaires</vInfo><tControl>0</tControl></axStruct>"
            "<axStruct><txtInfo>Kms</txtInfo><vInfo>KMS</vInfo><tControl>109</tControl></axStruct>"
            "<axStruct><txtInfo>P.V.</txtInfo><vInfo>PrixVente</vInfo><tControl>109</tControl>"
            "</axStruct>"
            "<axStruct><txtInfo>N° "
            "VO</txtInfo><vInfo>NVO</vInfo><tControl>109</tControl></axStruct>"
            "<axStruct><txtInfo>Autre</txtInfo><vInfo>NVO</vInfo><tControl>109</tControl></"
            "axStruct>"
            "<axStruct><txtInfo></txtInfo><vInfo>idImage</vInfo><tControl>109</tControl></axStruct>"
            "</axStructS>");
        QCOMPARE(PendingChanges(statement, ScreenCaptionsOf(structDoc)), changes);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChildVariable))
        return typeAndWait(argc, argv);
    QApplication app(argc, argv);
    TestPendingEdits test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_pending_edits.moc"
