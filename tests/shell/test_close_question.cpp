// The host's question as its window closes, with the real control on the demo dealership:
// each answer, a save the server refuses, and a window with nothing pending.
#include "close_question.h"
#include "control_forms.h"
#include "edit/pending_journal.h"
#include "shell/axzelvan.h"
#include "shell_test_env.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace zelvan;

class TestCloseQuestion : public QObject {
    Q_OBJECT
    std::unique_ptr<DemoCase> demo_;

    QString base() const { return demo_->server.base(QStringLiteral("1")); }
    size_t journalled() const {
        return PendingJournal().entries(JournalServer(base()), QStringLiteral("1")).size();
    }

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        demo_ = std::make_unique<DemoCase>();
        QVERIFY2(!base().isEmpty(), demo_->server.error().constData());
    }
    void cleanupTestCase() { demo_.reset(); }

    void answers_data() {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deadServer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<size_t>("left");
        QTest::newRow("save") << true << int(CloseAnswer::Save) << false << 1 << true << "33001.00"
                              << size_t(0);
        QTest::newRow("save refused keeps the window")
            << true << int(CloseAnswer::Save) << true << 1 << false << "" << size_t(1);
        QTest::newRow("do not save")
            << true << int(CloseAnswer::Discard) << false << 1 << true << "" << size_t(0);
        QTest::newRow("cancel") << true << int(CloseAnswer::Cancel) << false << 1 << false << ""
                                << size_t(1);
        QTest::newRow("nothing pending")
            << false << int(CloseAnswer::Cancel) << false << 0 << true << "" << size_t(0);
    }
    void answers() {
        QFETCH(bool, edit);
        QFETCH(int, answer);
        QFETCH(bool, deadServer);
        QFETCH(int, asked);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        QFETCH(size_t, left);
        // Another price than any row stored, so that each row's edit leaves a statement.
        const QString typed = QStringLiteral("33%1").arg(
            QTest::currentDataTag()[0] == 's' && !deadServer ? "001" : "002");
        QString before;
        {
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            auto* control = new TAxZelvan(&window);
            layout->addWidget(control);
            window.show();
            WriteDemoPage(*control, base(), QStringLiteral("110"));
            QTRY_VERIFY_WITH_TIMEOUT(control->isStarted(), 20000);
            before = forms(*control).cPrixVente->text();
            int questions = 0;
            CloseGuard guard(&window, control, [&](QWidget*) {
                ++questions;
                return CloseAnswer(answer);
            });
            if (edit)
                QVERIFY(TypeInto(*control, QStringLiteral("cPrixVente"), typed));
            if (deadServer)
                control->setCustomProperty(AxDispid::BaseHRef,
                                           QStringLiteral("http://127.0.0.1:9/"));
            QCOMPARE(window.close(), closed);
            QCOMPARE(questions, asked);
            // Given up, the edit dies with the control; refused or kept, it is still there.
            QCOMPARE(control->HasPendingEdits(),
                     edit && !(closed && answer == int(CloseAnswer::Save)));
            if (deadServer)
                control->setCustomProperty(AxDispid::BaseHRef, base());
        }
        QCOMPARE(journalled(), left);
        PendingJournal journal;
        for (const JournalEntry& e : journal.entries(JournalServer(base()), QStringLiteral("1")))
            journal.remove(e.key);

        // What the server holds, as a new control shows it.
        TAxZelvan again;
        WriteDemoPage(again, base(), QStringLiteral("110"));
        QTRY_VERIFY_WITH_TIMEOUT(again.isStarted(), 20000);
        QCOMPARE(forms(again).cPrixVente->text(), stored.isEmpty() ? before : stored);
    }
};

QTEST_MAIN(TestCloseQuestion)
#include "test_close_question.moc"
