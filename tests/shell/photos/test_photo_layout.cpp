// The photo tab's room at the host's window size and larger: the transfer log is a wide strip
// whose lines do not wrap, it follows the window, and no two of the tab's widgets overlap
// (the progress bar and its button included, hidden until a transfer runs).
#include "control_forms.h"
#include "shell/axzelvan.h"
#include "shell/photos/photo_page.h"
#include "shell_test_env.h"

#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

using namespace zelvan;

class TestPhotoLayout : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    std::unique_ptr<ShellTestEnv> env_;
    std::unique_ptr<DemoServer> server_;
    QString camera_;

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        env_ = std::make_unique<ShellTestEnv>();
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("server"))));
        server_ = std::make_unique<DemoServer>(dir_.filePath(QStringLiteral("server")));
        QVERIFY2(!server_->base().isEmpty(), server_->error().constData());
        // A folder as deep as a camera card's, so the log's lines are as long as in a shop.
        camera_ = dir_.filePath(QStringLiteral("Images/2026-12-01 Clio grise/DCIM/100CANON"));
        QVERIFY(QDir().mkpath(camera_));
        QImage picture(800, 600, QImage::Format_RGB888);
        picture.fill(QColor(90, 120, 160));
        QVERIFY(picture.save(camera_ + "/IMG_0001.jpg", "JPEG"));
    }
    void cleanupTestCase() {
        server_.reset();
        env_.reset();
    }

    void transferLogIsAWideStrip_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("host's default size") << QSize(1024, 700);
        QTest::newRow("larger window") << QSize(1400, 900);
    }
    void transferLogIsAWideStrip() {
        QFETCH(QSize, window);
        TAxZelvan control;
        WriteDemoPage(control, server_->base(), QStringLiteral("101"), QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(control.isStarted(), 20000);
        ControlForms ui = forms(control);
        control.resize(window);
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        ui.Tabs->setCurrentWidget(ui.Sheet06);
        QCOMPARE(ui.Tabs->currentWidget(), ui.Sheet06);
        control.photoPage().ShowListeImages(camera_);
        // Reduced without sending: the log gets its two lines with the file's whole path.
        QCOMPARE(control.photoPage().ReductionJPG(camera_ + "/IMG_0001.jpg", std::nullopt,
                                                  QStringLiteral("V0000101-09"), false),
                 QString());
        control.grab(); // lays the log's text out as it is painted

        const QRect tab = ui.Sheet06->rect();
        const QRect memo = ui.Memo->geometry();
        QVERIFY2(memo.width() >= tab.width() * 6 / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(memo.width()).arg(tab.width())));
        // It takes what the window gives beyond the columns.
        QVERIFY(memo.right() >= tab.right() - 12);
        QVERIFY(memo.bottom() >= tab.bottom() - 12);
        const int visibleLines =
            ui.Memo->viewport()->height() / ui.Memo->fontMetrics().lineSpacing();
        QVERIFY2(visibleLines >= 4, qPrintable(QString::number(visibleLines)));
        QVERIFY(!ui.Memo->horizontalScrollBar()->isVisible()); // no line lost to a scroll bar

        const QTextDocument* log = ui.Memo->document();
        QCOMPARE(log->blockCount(), 2);
        QVERIFY(log->firstBlock().text().contains(camera_));
        for (QTextBlock line = log->firstBlock(); line.isValid(); line = line.next())
            QVERIFY2(line.layout()->lineCount() == 1, qPrintable(line.text()));

        // The tab's widgets, each inside it and none over another.
        QList<QWidget*> widgets;
        for (QWidget* child : ui.Sheet06->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child != ui.ImageNoPhoto) // the no-photo picture's source, never shown
                widgets << child;
        QVERIFY(widgets.contains(ui.Memo) && widgets.contains(ui.czCmdCancelImages));
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            QVERIFY2(tab.contains(widgets[i]->geometry()), qPrintable(widgets[i]->objectName()));
            for (qsizetype j = i + 1; j < widgets.size(); ++j)
                QVERIFY2(!widgets[i]->geometry().intersects(widgets[j]->geometry()),
                         qPrintable(widgets[i]->objectName() + " / " + widgets[j]->objectName()));
        }
    }
};

QTEST_MAIN(TestPhotoLayout)
#include "test_photo_layout.moc"
