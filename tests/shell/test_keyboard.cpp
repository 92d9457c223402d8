// Keyboard rules of the control: TAB through the application hook, ENTER and SHIFT+ENTER in
// the form's key preview (also out of a memo), the special-key answer, OnKeyPress.
#include "control_forms.h"
#include "platform/qt/message_box.h"
#include "shell/axzelvan.h"
#include "shell/axzelvan_object.h"
#include "shell_test_env.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

using namespace zelvan;

namespace {

class KeySink : public IAxZelvanEvents {
public:
    explicit KeySink(std::optional<std::int16_t> answer) : answer_(answer) {}
    void OnActivate() override {}
    void OnClick() override {}
    void OnCreate() override {}
    void OnDblClick() override {}
    void OnDestroy() override {}
    void OnDeactivate() override {}
    void OnKeyPress(std::int16_t& key) override {
        seen.push_back(key);
        if (answer_)
            key = *answer_;
    }
    void OnPaint() override {}
    std::vector<std::int16_t> seen;

private:
    std::optional<std::int16_t> answer_;
};

const QString kHookLine = QStringLiteral("NewKeyMessageHandler : Key TAB détecté");

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void init() {
        env_ = std::make_unique<ShellTestEnv>();
        control_ = std::make_unique<AxZelvanObject>();
        TAxZelvan* form = control_->control();
        form->form()->PanelSplash->hide();
        form->resize(1024, 700);
        form->show();
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    void cleanup() {
        control_.reset();
        env_.reset();
    }

    void focusMoves_data() {
        QTest::addColumn<bool>("memo");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected"); // 0 previous, 2 next
        QTest::addColumn<int>("hookLines");
        QTest::newRow("TAB forward") << false << int(Qt::Key_Tab) << 0 << 2 << 1;
        QTest::newRow("SHIFT+TAB forward as well")
            << false << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 2 << 1;
        QTest::newRow("ENTER forward") << false << int(Qt::Key_Return) << 0 << 2 << 0;
        QTest::newRow("keypad ENTER forward") << false << int(Qt::Key_Enter) << 0 << 2 << 0;
        QTest::newRow("SHIFT+ENTER backward")
            << false << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0 << 0;
        QTest::newRow("ENTER out of a memo") << true << int(Qt::Key_Return) << 0 << 2 << 0;
        QTest::newRow("SHIFT+ENTER out of a memo")
            << true << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0 << 0;
        QTest::newRow("TAB out of a memo") << true << int(Qt::Key_Tab) << 0 << 2 << 1;
    }
    void focusMoves() {
        QFETCH(bool, memo);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        QWidget* sheet = control_->control()->form()->Sheet01;
        QWidget* fields[3] = {new QLineEdit(sheet),
                              memo ? static_cast<QWidget*>(new QPlainTextEdit(sheet))
                                   : new QLineEdit(sheet),
                              new QLineEdit(sheet)};
        for (QWidget* f : fields)
            f->show();
        QWidget::setTabOrder(fields[0], fields[1]);
        QWidget::setTabOrder(fields[1], fields[2]);
        fields[1]->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), fields[1]);
        const qsizetype before = ShellTestEnv::logMessages().count(kHookLine);

        QTest::keyClick(fields[1], Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(QApplication::focusWidget(), fields[expected]);
        QTEST(int(ShellTestEnv::logMessages().count(kHookLine) - before), "hookLines");
        if (memo)
            QCOMPARE(static_cast<QPlainTextEdit*>(fields[1])->toPlainText(), QString());
    }

    // The grids keep TAB and ENTER: the key moves to the next cell, the focus stays.
    void gridsKeepTabAndEnter_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("TAB") << int(Qt::Key_Tab);
        QTest::newRow("ENTER") << int(Qt::Key_Return);
    }
    void gridsKeepTabAndEnter() {
        QFETCH(int, key);
        TAxZelvan* form = control_->control();
        QTableWidget* grid = forms(*form).ngFrevo;
        form->form()->Tabs->setCurrentWidget(form->form()->Sheet05);
        grid->setRowCount(2);
        grid->setCurrentCell(0, 2);
        grid->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        const qsizetype before = ShellTestEnv::logMessages().count(kHookLine);
        QTest::keyClick(grid, Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(ShellTestEnv::logMessages().count(kHookLine), before);
        if (key == Qt::Key_Tab)
            QCOMPARE(grid->currentColumn(), 3);
    }

    void tabWithoutHookAsksTheControl() {
        int boxes = 0;
        QString text;
        ScopedMessageBoxHandler handler([&](const MessageRequest& r) {
            ++boxes;
            text = r.text;
            return MessageAnswer::Ok;
        });
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QObject* control = control_->control();
        QVERIFY(control->event(&tab)); // delivered straight, past the application's filters
        QCOMPARE(boxes, 1);
        QCOMPARE(text, QStringLiteral("Tab intercepté!"));
        QVERIFY(ShellTestEnv::logMessages().contains(
            QStringLiteral("CMWantSpecialKey : Key TAB détecté")));
    }

    void keyPressThroughSink_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("answer"); // -1: the sink leaves the key
        QTest::addColumn<QString>("typed");
        QTest::newRow("no sink") << false << -1 << "a";
        QTest::newRow("sink leaves the key") << true << -1 << "a";
        QTest::newRow("sink changes the key") << true << int('b') << "b";
        QTest::newRow("sink suppresses the key") << true << 0 << "";
    }
    void keyPressThroughSink() {
        QFETCH(bool, connected);
        QFETCH(int, answer);
        KeySink sink(answer < 0 ? std::nullopt : std::optional<std::int16_t>(answer));
        if (connected)
            QCOMPARE(control_->EventSinkChanged(&sink), hr::S_OK);
        QLineEdit* field = forms(*control_->control()).cImmatriculation;
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_A, Qt::NoModifier);
        QTEST(field->text(), "typed");
        QCOMPARE(sink.seen,
                 connected ? std::vector<std::int16_t>{'a'} : std::vector<std::int16_t>{});
        control_->EventSinkChanged(nullptr);
    }

private:
    std::unique_ptr<ShellTestEnv> env_;
    std::unique_ptr<AxZelvanObject> control_;
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
