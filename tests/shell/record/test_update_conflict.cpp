// Two users on one record, on the reference server: another user saves a field this user then
// saves too; the question shows the value loaded, the value stored and the value typed, and each
// answer decides what the server keeps. A field only the other user changed asks nothing.
#include "control_forms.h"
#include "edit/pending_journal.h"
#include "net/http_layer.h"
#include "platform/qt/message_box.h"
#include "shell/axzelvan.h"
#include "shell/record/conflict_dialog.h"
#include "shell_test_env.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace zelvan;

namespace {

QString shown(TAxZelvan& control, const QString& field) {
    if (const auto* list = control.form()->Tabs->findChild<QComboBox*>(field))
        return list->currentText();
    const auto* edit = control.form()->Tabs->findChild<QLineEdit*>(field);
    return edit ? edit->text().remove(QLatin1Char(' ')) : QStringLiteral("<no %1>").arg(field);
}

// Types into an edit, or picks the entry of a choice list, as the user would.
bool setField(TAxZelvan& control, const QString& field, const QString& value) {
    auto* list = control.form()->Tabs->findChild<QComboBox*>(field);
    if (!list)
        return TypeInto(control, field, value) != nullptr;
    const int index = list->findText(value);
    if (index < 0)
        return false;
    list->setCurrentIndex(index);
    emit list->activated(index);
    return true;
}

QString pendingOf(const TAxZelvan& control) {
    QStringList all;
    for (const QVariant& sql : control.property("pendingSql").toMap())
        all << sql.toString();
    return all.join(u'\n');
}

enum Answer { Keep, Take, Cancel };

} // namespace

class TestUpdateConflict : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DemoCase> demo_;

    // The record as another session of the same server shows it now.
    QString storedNow(const QString& idTVO, const QString& idClient, const QString& field) {
        auto fresh = ShowDemoRecord(demo_->server.base(QStringLiteral("3")), idTVO,
                                    QStringLiteral("3"), idClient);
        return shown(*fresh, field);
    }
    std::unique_ptr<TAxZelvan> show(const QString& idUser, const QString& idTVO,
                                    const QString& idClient) {
        auto control = ShowDemoRecord(demo_->server.base(idUser), idTVO, idUser, idClient);
        [&] { QCOMPARE(control->http().outcomeText(), QString()); }();
        return control;
    }

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        demo_ = std::make_unique<DemoCase>();
        QVERIFY2(!demo_->server.base().isEmpty(), demo_->server.error().constData());
    }
    void cleanupTestCase() { demo_.reset(); }

    // The salesman (user 1) and an administrator (user 3) have the record open; the
    // administrator saves first.
    void conflictAnswered_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<int>("answer");
        // clang-format off
        QTest::newRow("mileage, keep mine") << "101" << "" << "cKMS" << "Kms" << "50111" << "50222" << int(Keep);
        QTest::newRow("mileage, take the stored one") << "101" << "" << "cKMS" << "Kms" << "50333" << "50444" << int(Take);
        QTest::newRow("colour, take the stored one") << "103" << "" << "cInfoCouleur" << "Couleur" << "GRIS ACIER" << "BLEU" << int(Take);
        QTest::newRow("colour, keep mine") << "103" << "" << "cInfoCouleur" << "Couleur" << "NOIR" << "GRIS PLATINE" << int(Keep);
        QTest::newRow("mileage, cancelled") << "101" << "" << "cKMS" << "Kms" << "50555" << "50666" << int(Cancel);
        QTest::newRow("customer's town, keep mine") << "" << "2" << "cCliVille" << "Ville" << "VIENNE" << "BRON" << int(Keep);
        QTest::newRow("customer's town, take the stored one") << "" << "2" << "cCliVille" << "Ville" << "GIVORS" << "DECINES" << int(Take);
        // clang-format on
    }
    void conflictAnswered() {
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(QString, field);
        QFETCH(QString, caption);
        QFETCH(QString, theirs);
        QFETCH(QString, mine);
        QFETCH(int, answer);
        auto salesman = show(QStringLiteral("1"), idTVO, idClient);
        auto other = show(QStringLiteral("3"), idTVO, idClient);
        const QString loaded = shown(*salesman, field);
        QVERIFY(loaded != theirs && loaded != mine);

        QVERIFY(setField(*other, field, theirs));
        QVERIFY(other->SaveChanges());
        QCOMPARE(other->http().outcomeText(), QString());

        QVERIFY(setField(*salesman, field, mine));
        const QString statement = pendingOf(*salesman);
        std::vector<ConflictQuestion> asked;
        {
            const ScopedConflictHandler handler([&](const ConflictQuestion& q) -> ConflictAnswer {
                asked.push_back(q);
                if (answer == Cancel)
                    return std::nullopt;
                return std::vector<ConflictChoice>{answer == Keep ? ConflictChoice::KeepMine
                                                                  : ConflictChoice::TakeStored};
            });
            QCOMPARE(salesman->SaveChanges(), answer != Cancel);
        }
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].conflicts.size(), size_t(1));
        const UpdateConflict& c = asked[0].conflicts[0];
        QCOMPARE(c.name, caption);
        QCOMPARE(c.loaded, loaded);
        QCOMPARE(c.stored, theirs);
        QCOMPARE(c.typed, mine);

        switch (answer) {
        case Keep:
            QCOMPARE(storedNow(idTVO, idClient, field), mine);
            QCOMPARE(shown(*salesman, field), mine);
            QCOMPARE(pendingOf(*salesman), QString());
            break;
        case Take: {
            QCOMPARE(storedNow(idTVO, idClient, field), theirs);
            QCOMPARE(shown(*salesman, field), theirs);
            QCOMPARE(pendingOf(*salesman), QString());
            QVERIFY(!salesman->form()->JvXPBtnSave->isEnabled());
            // What was stored is now what the screen was loaded with: the next edit asks nothing.
            QVERIFY(setField(*salesman, field, mine));
            QVERIFY(salesman->SaveChanges());
            QCOMPARE(storedNow(idTVO, idClient, field), mine);
            break;
        }
        case Cancel: {
            // Nothing sent, nothing lost: the edit waits, in the journal too, and the next save
            // asks again.
            QCOMPARE(storedNow(idTVO, idClient, field), theirs);
            QCOMPARE(pendingOf(*salesman), statement);
            QCOMPARE(shown(*salesman, field), mine);
            QVERIFY(salesman->HasPendingEdits());
            bool journalled = false;
            for (const JournalEntry& e :
                 PendingJournal().entries(JournalServer(demo_->server.base()), QStringLiteral("1")))
                journalled = journalled || e.statement == statement;
            QVERIFY(journalled);
            const ScopedConflictHandler keep([&](const ConflictQuestion& q) -> ConflictAnswer {
                asked.push_back(q);
                return std::vector<ConflictChoice>{ConflictChoice::KeepMine};
            });
            QVERIFY(salesman->SaveChanges());
            QCOMPARE(asked.size(), size_t(2));
            QCOMPARE(storedNow(idTVO, idClient, field), mine);
            QVERIFY(PendingJournal()
                        .entries(JournalServer(demo_->server.base()), QStringLiteral("1"))
                        .empty());
            break;
        }
        default:
            QFAIL("no such answer");
        }
    }

    // After the question the record shows what is stored: the sale price answered, the mileage
    // only the other user changed, and the VAT and margins of the price now shown, as a fresh
    // load of the record shows them.
    void storedRecordShownAfterTheQuestion_data() {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<int>("answer");
        QTest::newRow("keep mine") << "15111"
                                   << "15222" << int(Keep);
        QTest::newRow("take the stored one") << "16333"
                                             << "16444" << int(Take);
    }
    void storedRecordShownAfterTheQuestion() {
        QFETCH(QString, theirs);
        QFETCH(QString, mine);
        QFETCH(int, answer);
        const QString id = QStringLiteral("106");
        auto other = show(QStringLiteral("3"), id, QString());
        // A first save adds the vehicle's file fee and reloads the record: the salesman's save
        // below must not, or the reload would hide what the question left on screen.
        const int kmsBefore = shown(*other, QStringLiteral("cKMS")).toInt();
        QVERIFY(setField(*other, QStringLiteral("cKMS"), QString::number(kmsBefore + 1)));
        QVERIFY(other->SaveChanges());
        auto salesman = show(QStringLiteral("1"), id, QString());
        const QString kms = QString::number(kmsBefore + 7);
        QVERIFY(setField(*other, QStringLiteral("cPrixVente"), theirs));
        QVERIFY(setField(*other, QStringLiteral("cKMS"), kms));
        QVERIFY(other->SaveChanges());
        QCOMPARE(other->http().outcomeText(), QString());

        QVERIFY(setField(*salesman, QStringLiteral("cPrixVente"), mine));
        const ScopedConflictHandler handler([&](const ConflictQuestion& q) -> ConflictAnswer {
            return std::vector<ConflictChoice>(q.conflicts.size(),
                                               answer == Keep ? ConflictChoice::KeepMine
                                                              : ConflictChoice::TakeStored);
        });
        QVERIFY(salesman->SaveChanges());
        QCOMPARE(pendingOf(*salesman), QString());
        QCOMPARE(shown(*salesman, QStringLiteral("cPrixVente")),
                 answer == Keep ? mine : theirs + QStringLiteral(".00"));
        QCOMPARE(shown(*salesman, QStringLiteral("cKMS")), kms);
        for (const QString& figure :
             {QStringLiteral("ccTVA"), QStringLiteral("cMBrute"), QStringLiteral("cMNette")})
            QCOMPARE(shown(*salesman, figure), storedNow(id, QString(), figure));
    }

    // The other user deleted the vehicle meanwhile: the update is not sent (it would change
    // nothing), the edit stays pending and the banner says why.
    void recordDeletedMeanwhile() {
        auto salesman = show(QStringLiteral("1"), QStringLiteral("103"), QString());
        auto other = show(QStringLiteral("3"), QStringLiteral("103"), QString());
        {
            const ScopedMessageBoxHandler yes([](const MessageRequest& box) {
                return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes
                                                            : MessageAnswer::Ok;
            });
            other->JvXPBtnSupprClick();
        }
        QCOMPARE(other->http().outcomeText(), QString());
        QVERIFY(TypeInto(*salesman, QStringLiteral("cKMS"), QStringLiteral("70123")));
        const QString statement = pendingOf(*salesman);
        QVERIFY(!salesman->SaveChanges());
        QCOMPARE(pendingOf(*salesman), statement);
        QVERIFY(salesman->form()->PanelWarning->isVisibleTo(salesman.get()));
        QVERIFY2(salesman->form()->LbWarning->text().contains(
                     QStringLiteral("la modification reste en attente")),
                 qPrintable(salesman->form()->LbWarning->text()));
        QCOMPARE(ShellTestEnv::logMessages()
                     .filter(QStringLiteral("AxUpdate?"))
                     .filter(QStringLiteral("70123")),
                 QStringList());
    }

    // The other user changed the price, this user the mileage: no question, both are kept.
    void fieldOnlyTheOtherChangedIsNoConflict() {
        auto salesman = show(QStringLiteral("1"), QStringLiteral("102"), QString());
        auto other = show(QStringLiteral("3"), QStringLiteral("102"), QString());
        QVERIFY(TypeInto(*other, QStringLiteral("cPrixVente"), QStringLiteral("17777")));
        QVERIFY(other->SaveChanges());
        QVERIFY(TypeInto(*salesman, QStringLiteral("cKMS"), QStringLiteral("61234")));
        QVERIFY(salesman->SaveChanges()); // the test's environment fails on any question
        QCOMPARE(salesman->http().outcomeText(), QString());
        QCOMPARE(storedNow(QStringLiteral("102"), QString(), QStringLiteral("cPrixVente")),
                 QStringLiteral("17777.00"));
        QCOMPARE(storedNow(QStringLiteral("102"), QString(), QStringLiteral("cKMS")),
                 QStringLiteral("61234"));
    }

    // Nobody else saved: each save asks nothing, and its page costs one request more than the
    // update, the record's. A price saved as typed ("12345") and stored in the server's form
    // ("12345.00") is the same value at the next save.
    void nothingChangedAsksNothing() {
        auto salesman = show(QStringLiteral("1"), QStringLiteral("104"), QString());
        for (const QString& price :
             {QStringLiteral("12345"), QStringLiteral("12346"), QStringLiteral("12346.5")}) {
            const qsizetype before = ShellTestEnv::logMessages().size();
            QVERIFY(TypeInto(*salesman, QStringLiteral("cPrixVente"), price));
            QVERIFY(salesman->SaveChanges());
            QCOMPARE(salesman->http().outcomeText(), QString());
            // The page's part of the save; the file fee that follows is not the page's.
            QStringList save = ShellTestEnv::logMessages().mid(before);
            save = save.mid(0, save.indexOf(QStringLiteral("Save Changes -2-")));
            const QStringList sent = save.filter(QStringLiteral("HttpExecute : "));
            QVERIFY2(sent.size() == 2, qPrintable(sent.join(u'\n')));
            QVERIFY2(sent[0].contains(QStringLiteral("AxInfoVO?XMLC_OutputFormat=XML&idTVO=104&")),
                     qPrintable(sent[0]));
            QVERIFY2(sent[1].contains(QStringLiteral("AxUpdate?")), qPrintable(sent[1]));
        }
        QCOMPARE(storedNow(QStringLiteral("104"), QString(), QStringLiteral("cPrixVente")),
                 QStringLiteral("12346.50"));
    }
};

QTEST_MAIN(TestUpdateConflict)
#include "test_update_conflict.moc"
