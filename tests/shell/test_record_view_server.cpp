// Each demo record kind loaded from the reference server: the screen of its kind, filled,
// with nothing pending.
#include "net/http_layer.h"
#include "shell/axzelvan.h"
#include "shell_test_env.h"
#include "ui_axzelvan.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

class TestRecordViewServer : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QProcess server_;
    QString baseHRef_;

private slots:
    void initTestCase() {
#ifndef ZELVAN_SERVER_BIN
        QSKIP("the reference server is not built");
#else
        server_.setProgram(QStringLiteral(ZELVAN_SERVER_BIN));
        server_.setArguments({"--db", dir_.filePath("demo.db"), "--demo", "--port", "0",
                              "--photos", dir_.filePath("photos")});
        server_.start();
        QVERIFY(server_.waitForStarted());
        const QByteArray prefix = "BaseHRef  : ";
        while (baseHRef_.isEmpty() && server_.waitForReadyRead(10000)) {
            while (server_.canReadLine()) {
                const QByteArray line = server_.readLine().trimmed();
                if (line.startsWith(prefix))
                    baseHRef_ = QString::fromUtf8(line.mid(prefix.size()));
            }
        }
        QVERIFY2(!baseHRef_.isEmpty(), server_.readAllStandardError().constData());
#endif
    }
    void cleanupTestCase() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(5000);
        }
    }

    void demoRecord_data() {
        QTest::addColumn<QString>("idTVO");
        QTest::addColumn<QString>("idClient");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("filled"); // a field the record fills
        QTest::newRow("used vehicle") << "101" << "" << "VO" << "Sheet01" << "cInfoMarque";
        QTest::newRow("management vehicle") << "167" << "" << "VD" << "Sheet02" << "cVDInfoMarque";
        QTest::newRow("new vehicle") << "137" << "" << "VN" << "Sheet03" << "cVNInfoMarque";
        QTest::newRow("customer") << "101" << "1" << "CL" << "Sheet07" << "cCliNom";
    }
    void demoRecord() {
        QFETCH(QString, idTVO);
        QFETCH(QString, idClient);
        QFETCH(QString, caption);
        QFETCH(QString, sheet);
        QFETCH(QString, filled);
        ShellTestEnv env;
        TAxZelvan control;
        control.setCustomProperty(AxDispid::BaseHRef, baseHRef_);
        control.setCustomProperty(AxDispid::idTVO, idTVO);
        control.setCustomProperty(AxDispid::idClient, idClient);
        control.setCustomProperty(AxDispid::idUser, QStringLiteral("1"));
        control.setCustomProperty(AxDispid::UserConcession, QStringLiteral("ZELVAN"));
        control.UpdateParams();
        control.UpdateView(true);
        const Ui::TAxZelvan& ui = *control.form();
        QCOMPARE(control.http().outcomeText(), QString());
        QCOMPARE(ui.JvXPBtnNewVO->text(), caption);
        QCOMPARE(ui.Tabs->currentWidget()->objectName(), sheet);
        QVERIFY(!ui.JvXPBtnSave->isEnabled());
        QVERIFY(control.property("pendingSql").toMap().isEmpty());
        QWidget* field = ui.Tabs->findChild<QWidget*>(filled);
        QVERIFY(field);
        QVERIFY(field->property("Tag").toInt() != 0);
        if (auto* combo = qobject_cast<QComboBox*>(field))
            QVERIFY(!combo->currentText().isEmpty() && combo->count() > 1);
        else
            QVERIFY(!qobject_cast<QLineEdit*>(field)->text().isEmpty());
    }
};

QTEST_MAIN(TestRecordViewServer)
#include "test_record_view_server.moc"
