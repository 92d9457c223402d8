// The plate blur editor: its layout and texts, the selection gesture (by handlers and by real
// mouse events) and the band it blurs into the photo, clipping, the slant and its inversion,
// re-tuning of the last selection only, and how the window is left.

#include "photos/plate_blur.h"
#include "platform/qt/message_box.h"
#include "shell/photos/frm_blur.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace zelvan;

namespace {

// Busy texture, never pure black or white, so a blurred pixel and a frame dot both show.
QImage texturedPhoto() {
    QImage image(640, 480, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y,
                                QColor(40 + ((x * 37 + y * 11) % 7) * 25, 60 + ((x ^ y) & 1) * 120,
                                       70 + (x % 5) * 30));
    return image;
}

// `photo` with the band of `rect` blurred, as the editor should leave it.
RgbImage withBand(RgbImage photo, const QRect& rect, bool descending, int thickness, int factor) {
    RgbImage cut(rect.width(), rect.height());
    for (int y = 0; y < cut.height; ++y)
        std::memcpy(cut.at(0, y), photo.at(rect.left(), rect.top() + y),
                    std::size_t(cut.width) * 3);
    RgbImage blurred = cut;
    BlurPlateBand(cut, blurred, descending, thickness, factor);
    for (int y = 0; y < cut.height; ++y)
        std::memcpy(photo.at(rect.left(), rect.top() + y), blurred.at(0, y),
                    std::size_t(cut.width) * 3);
    return photo;
}

bool samePixel(const RgbImage& a, const RgbImage& b, int x, int y) {
    return std::memcmp(a.at(x, y), b.at(x, y), 3) == 0;
}

// Which corners of `rect` kept the photo (S) or were blurred (B): top left, top right, bottom
// left, bottom right. The descending band keeps the top right and bottom left.
QString corners(const RgbImage& now, const RgbImage& before, const QRect& rect) {
    QString out;
    for (const QPoint& p :
         {QPoint(rect.left() + 2, rect.top() + 2), QPoint(rect.right() - 2, rect.top() + 2),
          QPoint(rect.left() + 2, rect.bottom() - 2), QPoint(rect.right() - 2, rect.bottom() - 2)})
        out += samePixel(now, before, p.x(), p.y()) ? QLatin1Char('S') : QLatin1Char('B');
    return out;
}

QImage toQImage(const RgbImage& picture) {
    QImage out(picture.width, picture.height, QImage::Format_RGB888);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(out.scanLine(y), picture.at(0, y), std::size_t(picture.width) * 3);
    return out;
}

// The window's own control on top at `p`.
QWidget* controlAt(const TFrmBlur& dialog, QPoint p) {
    QWidget* w = dialog.childAt(p);
    while (w && w->parentWidget() != &dialog)
        w = w->parentWidget();
    return w;
}

template <typename T> T* child(const TFrmBlur& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

} // namespace

class TestFrmBlur : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString photo_;
    QString greyPhoto_;

    void drag(TFrmBlur& dialog, QPoint from, QPoint to) {
        dialog.Image1MouseDown(from);
        dialog.Image1MouseMove((from + to) / 2);
        dialog.Image1MouseUp(to);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        photo_ = dir_.filePath(QStringLiteral("V0001234-05.jpg"));
        QVERIFY(texturedPhoto().save(photo_, "JPEG", 95));
        greyPhoto_ = dir_.filePath(QStringLiteral("grey.jpg"));
        QVERIFY(texturedPhoto()
                    .convertToFormat(QImage::Format_Grayscale8)
                    .save(greyPhoto_, "JPEG", 95));
    }

    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place"); // an empty size: sized to its text
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, QRect place, const QString& text = {}) {
            QTest::newRow(name) << QString::fromLatin1(name) << place << text;
        };
        row("Image1", {0, 0, 640, 480});
        row("Image2", {696, 80, 156, 105});
        row("Image3", {696, 232, 156, 97});
        row("Label1", {648, 0, 0, 0}, QStringLiteral("Facteur de Floutage :"));
        row("TrackBar1", {640, 16, 225, 41});
        row("Label2", {648, 56, 0, 0}, QStringLiteral("Taille Maximale de de la Zone :"));
        row("TrackBar2", {648, 80, 41, 225});
        row("BtnLoadImage", {680, 368, 217, 25}, QStringLiteral("Charger une Image"));
        row("BtnSave", {680, 400, 217, 25}, QStringLiteral("Sauver et Transférer l'Image"));
        row("BtnQuit", {680, 432, 217, 25}, QStringLiteral("Quitter"));
        row("BtnInversion", {680, 464, 217, 25}, QStringLiteral("Inverser la Zone de Floutage"));
        row("Memo1", {688, 80, 201, 281});
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        TFrmBlur dialog(nullptr);
        auto* widget = dialog.findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget(), &dialog);
        QCOMPARE(widget->pos(), place.topLeft());
        if (place.isEmpty())
            QVERIFY(widget->width() > 0);
        else
            QCOMPARE(widget->size(), place.size());
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->font().family(), QStringLiteral("Comic Sans MS"));
            QVERIFY(button->font().bold());
            QCOMPARE(button->font().pointSize(), 10);
        }
    }

    void initialState() {
        TFrmBlur dialog(nullptr);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowSystemMenuHint));
        QVERIFY(dialog.windowFlags() & Qt::WindowTitleHint);
        QCOMPARE(dialog.minimumSize(), QSize(897, 489));
        QCOMPARE(dialog.maximumSize(), QSize(897, 489));
        QVERIFY(!dialog.SaveRequested());

        auto* blur = child<QSlider>(dialog, "TrackBar1");
        QCOMPARE(blur->orientation(), Qt::Horizontal);
        QCOMPARE(QList<int>({blur->minimum(), blur->maximum(), blur->value()}),
                 QList<int>({2, 10, 5}));
        auto* size = child<QSlider>(dialog, "TrackBar2");
        QCOMPARE(size->orientation(), Qt::Vertical);
        QCOMPARE(QList<int>({size->minimum(), size->maximum(), size->value(), size->singleStep(),
                             size->tickInterval()}),
                 QList<int>({1, 100, 30, 5, 5}));

        QVERIFY(!child<QPushButton>(dialog, "BtnLoadImage")->isVisibleTo(&dialog));
        QVERIFY(child<QPushButton>(dialog, "BtnSave")->isVisibleTo(&dialog));
        QVERIFY(!child<QPushButton>(dialog, "BtnInversion")->isEnabled());

        auto* memo = child<QPlainTextEdit>(dialog, "Memo1");
        QVERIFY(memo->isVisibleTo(&dialog));
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->font().family(), QStringLiteral("Comic Sans MS"));
        QCOMPARE(memo->palette().color(QPalette::Text), QColor(0, 128, 128));
        const QStringList lines{
            "Pour le Floutage en 2 Clics...",
            "",
            "Procédez comme suit :",
            "-----------------------------",
            "",
            "",
            "-> 1er clic : sélectionnez le côté ",
            "supérieur de la plaque",
            "",
            "-> 2nd clic : sélectionnez le côté ",
            "inférieur",
            "",
            "C'est Fait !!!",
            "",
            "",
            "Ajustez ensuite éventuellement le ",
            "facteur de floutage & la taille de ",
            "la zone ...",
        };
        QCOMPARE(memo->toPlainText().split(QLatin1Char('\n')), lines);

        // Before any selection the track bars change nothing.
        QVERIFY(dialog.loadPhoto(photo_));
        const RgbImage before = dialog.picture();
        QCOMPARE(before.width, 640);
        QCOMPARE(before.height, 480);
        blur->setValue(9);
        size->setValue(60);
        dialog.BtnInversionClick();
        QCOMPARE(dialog.picture().pixels, before.pixels);
    }

    void selection_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("realMouse");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("kept"); // corners, see corners()
        const QRect plate(QPoint(100, 200), QSize(80, 60));
        QTest::newRow("left to right, down")
            << QPoint(100, 200) << QPoint(180, 260) << false << plate << true << "BSSB";
        QTest::newRow("left to right, up")
            << QPoint(100, 260) << QPoint(180, 200) << false << plate << true << "BSSB";
        QTest::newRow("right to left: rising")
            << QPoint(180, 200) << QPoint(100, 260) << false << plate << false << "SBBS";
        QTest::newRow("mouse, left to right")
            << QPoint(100, 200) << QPoint(180, 260) << true << plate << true << "BSSB";
        QTest::newRow("mouse, right to left")
            << QPoint(180, 260) << QPoint(100, 200) << true << plate << false << "SBBS";
        // Thickness 30 covers these 30 rows: all blurred.
        QTest::newRow("beyond the bottom right") << QPoint(600, 450) << QPoint(700, 520) << false
                                                 << QRect(600, 450, 40, 30) << true << "BBBB";
        QTest::newRow("mouse, beyond the top left")
            << QPoint(40, 30) << QPoint(-60, -50) << true << QRect(0, 0, 40, 30) << false << "BBBB";
    }
    // The band lands in the selection and nowhere else; BtnInversion re-blurs the same
    // selection from its unblurred copy with the other slant.
    void selection() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(bool, realMouse);
        QFETCH(QRect, expected);
        QFETCH(bool, descending);
        QFETCH(QString, kept);
        TFrmBlur dialog(nullptr);
        QVERIFY(dialog.loadPhoto(photo_));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* memo = child<QPlainTextEdit>(dialog, "Memo1");
        QCOMPARE(controlAt(dialog, {700, 90}), memo); // the preview lies under the instructions
        const RgbImage before = dialog.picture();

        if (realMouse) {
            auto* image = child<QWidget>(dialog, "Image1");
            QTest::mousePress(image, Qt::LeftButton, {}, from);
            QTest::mouseMove(image, (from + to) / 2);
            QTest::mouseMove(image, to);
            QTest::mouseRelease(image, Qt::LeftButton, {}, to);
        } else {
            drag(dialog, from, to);
        }

        const RgbImage after = dialog.picture();
        QVERIFY(after.pixels == withBand(before, expected, descending, 30, 5).pixels);
        QCOMPARE(corners(after, before, expected), kept);
        const QPoint middle = expected.center();
        QVERIFY(!samePixel(after, before, middle.x(), middle.y()));
        QVERIFY(memo->isHidden());
        QCOMPARE(controlAt(dialog, {700, 90}), child<QWidget>(dialog, "Image2"));

        auto* inversion = child<QPushButton>(dialog, "BtnInversion");
        QVERIFY(inversion->isEnabled());
        inversion->click();
        const RgbImage flipped = dialog.picture();
        QVERIFY(flipped.pixels == withBand(before, expected, !descending, 30, 5).pixels);
        if (kept != QLatin1String("BBBB"))
            QCOMPARE(corners(flipped, before, expected), QString(descending ? "SBBS" : "BSSB"));
    }

    // The frame follows the drag over the photo and is gone once the button is released.
    void selectionFrame() {
        TFrmBlur dialog(nullptr);
        QVERIFY(dialog.loadPhoto(photo_));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* image = child<QWidget>(dialog, "Image1");
        const auto dotsAlong = [&](int y, int x0, int x1) {
            const QImage shown = image->grab().toImage().convertToFormat(QImage::Format_RGB888);
            int dots = 0;
            for (int x = x0; x <= x1; ++x) {
                const QColor c = shown.pixelColor(x, y);
                dots += c == Qt::black || c == Qt::white;
            }
            return dots;
        };
        QTest::mousePress(image, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(image, QPoint(200, 160));
        QCOMPARE(dotsAlong(100, 100, 199), 100);
        QCOMPARE(dotsAlong(159, 100, 199), 100);
        QCOMPARE(dotsAlong(130, 120, 180), 0);
        QTest::mouseMove(image, QPoint(200, 140));
        QCOMPARE(dotsAlong(159, 100, 199), 0); // the old bottom edge is erased
        QCOMPARE(dotsAlong(139, 100, 199), 100);
        QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(200, 140));
        QCOMPARE(
            image->grab().toImage().convertToFormat(QImage::Format_RGB888).copy(0, 0, 640, 480),
            toQImage(dialog.picture()));
        QCOMPARE(dotsAlong(100, 100, 199), 0);
    }

    // A press and release at one point hides the instructions and enables the inversion,
    // but neither it nor the track bars change the photo.
    void emptySelection() {
        TFrmBlur dialog(nullptr);
        QVERIFY(dialog.loadPhoto(photo_));
        const RgbImage before = dialog.picture();
        drag(dialog, QPoint(50, 50), QPoint(50, 50));
        QVERIFY(child<QPlainTextEdit>(dialog, "Memo1")->isHidden());
        QVERIFY(child<QPushButton>(dialog, "BtnInversion")->isEnabled());
        child<QSlider>(dialog, "TrackBar1")->setValue(8);
        child<QSlider>(dialog, "TrackBar2")->setValue(70);
        dialog.BtnInversionClick();
        QCOMPARE(dialog.picture().pixels, before.pixels);

        // A release without a press is no selection either.
        dialog.Image1MouseMove(QPoint(90, 90));
        dialog.Image1MouseUp(QPoint(120, 120));
        QCOMPARE(dialog.picture().pixels, before.pixels);
    }

    // The second selection is taken with the first band in it; the track bars then re-tune
    // only the second, each time from its unblurred copy.
    void twoSelections() {
        TFrmBlur dialog(nullptr);
        QVERIFY(dialog.loadPhoto(photo_));
        const RgbImage original = dialog.picture();
        const QRect first(100, 100, 120, 50);
        const QRect second(160, 120, 100, 60);
        drag(dialog, first.topLeft(), first.topLeft() + QPoint(first.width(), first.height()));
        const RgbImage afterFirst = dialog.picture();
        QVERIFY(afterFirst.pixels == withBand(original, first, true, 30, 5).pixels);

        drag(dialog, second.topLeft() + QPoint(second.width(), 0),
             second.topLeft() + QPoint(0, second.height()));
        QVERIFY(dialog.picture().pixels == withBand(afterFirst, second, false, 30, 5).pixels);

        child<QSlider>(dialog, "TrackBar1")->setValue(9);
        QVERIFY(dialog.picture().pixels == withBand(afterFirst, second, false, 30, 9).pixels);
        child<QSlider>(dialog, "TrackBar2")->setValue(10);
        QVERIFY(dialog.picture().pixels == withBand(afterFirst, second, false, 10, 9).pixels);
        dialog.TrackBar1Change(); // unchanged settings: the same picture, not blurred twice
        QVERIFY(dialog.picture().pixels == withBand(afterFirst, second, false, 10, 9).pixels);
    }

    // A grey-scale photo is shown but not blurred: the warning says why.
    void greyPhoto() {
        QStringList warnings;
        ScopedMessageBoxHandler boxes([&](const MessageRequest& r) {
            warnings << r.text;
            return MessageAnswer::Ok;
        });
        TFrmBlur dialog(nullptr);
        QVERIFY(dialog.loadPhoto(greyPhoto_));
        const RgbImage before = dialog.picture();
        QCOMPARE(before.width, 640);
        drag(dialog, QPoint(100, 200), QPoint(180, 260));
        QCOMPARE(warnings, QStringList{QStringLiteral("GBlur only works for 24-bit bitmaps")});
        QCOMPARE(dialog.picture().pixels, before.pixels);
    }

    void unreadablePhoto() {
        TFrmBlur dialog(nullptr);
        QVERIFY(dialog.loadPhoto(photo_));
        const RgbImage before = dialog.picture();
        const QString notJpeg = dir_.filePath(QStringLiteral("broken.jpg"));
        QFile file(notJpeg);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        QVERIFY(!dialog.loadPhoto(notJpeg));
        QVERIFY(!dialog.loadPhoto(dir_.filePath(QStringLiteral("missing.jpg"))));
        QCOMPARE(dialog.picture().pixels, before.pixels);
    }

    void leaving_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("result");
        QTest::newRow("Quitter") << "BtnQuit" << false << int(QDialog::Rejected);
        QTest::newRow("Sauver et Transférer") << "BtnSave" << true << int(QDialog::Accepted);
    }
    // As the caller runs it: modal, then SaveRequested and the edited picture.
    void leaving() {
        QFETCH(QString, button);
        QFETCH(bool, saved);
        QFETCH(int, result);
        TFrmBlur dialog(nullptr);
        QVERIFY(dialog.loadPhoto(photo_));
        drag(dialog, QPoint(100, 200), QPoint(180, 260));
        const RgbImage edited = dialog.picture();
        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>(button)->click(); });
        QCOMPARE(dialog.exec(), result);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.SaveRequested(), saved);
        QVERIFY(dialog.picture().pixels == edited.pixels);
    }

    void quitClearsSave() {
        TFrmBlur dialog(nullptr);
        dialog.BtnSaveClick();
        QVERIFY(dialog.SaveRequested());
        dialog.BtnQuitClick();
        QVERIFY(!dialog.SaveRequested());
    }
};

QTEST_MAIN(TestFrmBlur)
#include "test_frm_blur.moc"
