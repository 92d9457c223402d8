// The photo tab on the demo dealership: the camera folder newest first, the vehicle's photos
// and their previews, and attaching a photo end to end: reduced, sent to a real FTP server,
// posted to the reference server with its link, the first one made the default.
#include "ftp_test_server.h"
#include "net/http_layer.h"
#include "photos/jpeg_codec.h"
#include "platform/qt/message_box.h"
#include "shell/axzelvan.h"
#include "shell/photos/photo_page.h"
#include "net/settings_file.h"
#include "shell_test_env.h"
#include "ui_axzelvan.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

namespace {
// A camera picture with some texture, saved as JPEG with its file time set.
void cameraPhoto(const QString& path, QSize size, const QDateTime& when) {
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 255) / size.width(), (y * 255) / size.height(), 128));
    QVERIFY(image.save(path, "JPEG", 92));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

QStringList texts(const QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}
} // namespace

class TestPhotoPage : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    std::unique_ptr<ShellTestEnv> env_;
    std::unique_ptr<DemoServer> server_;
    std::unique_ptr<FtpTestServer> ftp_;
    std::unique_ptr<TAxZelvan> control_;
    QString camera_;

    Ui::TAxZelvan& ui() { return *control_->form(); }
    PhotoPage& photos() { return control_->photoPage(); }

    // A demo vehicle shown on its photo tab, the camera folder remembered.
    void show(const QString& idTVO, const QString& idUser = QStringLiteral("1")) {
        control_ = std::make_unique<TAxZelvan>();
        control_->setCustomProperty(AxDispid::BaseHRef, server_->base(idUser));
        control_->setCustomProperty(AxDispid::URLImages, server_->images(idUser));
        control_->setCustomProperty(AxDispid::idTVO, idTVO);
        control_->setCustomProperty(AxDispid::idUser, idUser);
        control_->setCustomProperty(AxDispid::UserConcession, QStringLiteral("ZELVAN"));
        control_->UpdateParams();
        control_->UpdateView(true);
        QCOMPARE(control_->http().outcomeText(), QString());
        ui().Tabs->setCurrentWidget(ui().Sheet06);
    }
    void selectLocal(const QString& name) {
        const auto found = ui().cListImageSource->findItems(name, Qt::MatchExactly, 0);
        QVERIFY2(!found.isEmpty(), qPrintable(name));
        ui().cListImageSource->setCurrentItem(found.front());
    }

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        env_ = std::make_unique<ShellTestEnv>();
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("server"))));
        server_ = std::make_unique<DemoServer>(dir_.filePath(QStringLiteral("server")));
        QVERIFY2(!server_->base().isEmpty(), server_->error().constData());
        QVERIFY(!server_->images().isEmpty());
        ftp_ = std::make_unique<FtpTestServer>(dir_.filePath(QStringLiteral("ftp")));
        QVERIFY2(!ftp_->host().isEmpty(), qPrintable(ftp_->why()));
        qputenv("ZELVAN_FTP_PASSWORD", FtpTestServer::kPassword);

        camera_ = dir_.filePath(QStringLiteral("camera"));
        QVERIFY(QDir().mkpath(camera_));
        const QDateTime base(QDate(2026, 12, 1), QTime(9, 0));
        cameraPhoto(camera_ + "/big.jpg", {1024, 768}, base.addDays(2));
        cameraPhoto(camera_ + "/exact.jpg", {640, 480}, base.addDays(1));
        cameraPhoto(camera_ + "/old.JPG", {800, 600}, base);
        QFile notPhoto(camera_ + "/notes.txt");
        QVERIFY(notPhoto.open(QIODevice::WriteOnly));

        QSettings settings(SettingsFilePath(), QSettings::IniFormat);
        settings.setValue("Options/PathImages", camera_);
        settings.setValue("Options/FtpPublicHost", ftp_->host());
        settings.setValue("Options/FtpPublicUser", FtpTestServer::kUser);
    }
    void cleanupTestCase() {
        control_.reset();
        ftp_.reset();
        server_.reset();
        env_.reset();
        qunsetenv("ZELVAN_FTP_PASSWORD");
    }
    void cleanup() { control_.reset(); }

    // The remembered folder's JPEG files, newest first; choosing one previews it and allows
    // attaching it.
    void cameraFolderNewestFirst() {
        show(QStringLiteral("101"));
        QCOMPARE(ui().cTxtPathImage->text(), camera_);
        QCOMPARE(texts(ui().cListImageSource, 0), (QStringList{"big.jpg", "exact.jpg", "old.JPG"}));
        QCOMPARE(ui().cListImageSource->topLevelItem(0)->text(1), QStringLiteral("03/12/26 09:00:00"));
        QVERIFY(!ui().czCmdAssociateImage->isEnabled());
        selectLocal(QStringLiteral("exact.jpg"));
        QVERIFY(ui().czCmdAssociateImage->isEnabled());
        QVERIFY(ui().czCmdAssociateImageBlur->isEnabled());
        // The header sorts by name when clicked, again the other way round.
        photos().ShowListeImages(camera_);
        QVERIFY(!ui().czCmdAssociateImage->isEnabled());
        QTest::mouseClick(ui().cListImageSource->header()->viewport(), Qt::LeftButton, {},
                          QPoint(ui().cListImageSource->header()->sectionPosition(0) + 5, 5));
        QCOMPARE(texts(ui().cListImageSource, 0), (QStringList{"big.jpg", "exact.jpg", "old.JPG"}));
        QTest::mouseClick(ui().cListImageSource->header()->viewport(), Qt::LeftButton, {},
                          QPoint(ui().cListImageSource->header()->sectionPosition(0) + 5, 5));
        QCOMPARE(texts(ui().cListImageSource, 0), (QStringList{"old.JPG", "exact.jpg", "big.jpg"}));
    }

    void emptyFolder() {
        show(QStringLiteral("101"));
        QTemporaryDir empty;
        photos().ShowListeImages(empty.path());
        QCOMPARE(ui().cListImageSource->topLevelItemCount(), 0);
        QVERIFY(!ui().czCmdAssociateImage->isEnabled());
        QVERIFY(!ui().czCmdAssociateImageBlur->isEnabled());
    }

    // The vehicle's photos, the default marked; a stored one is fetched for its preview, a
    // broken address shows the no-photo picture without a word.
    void storedPhotosAndPreview() {
        show(QStringLiteral("101"));
        QCOMPARE(ui().cListImageVO->topLevelItemCount(), 2);
        QCOMPARE(texts(ui().cListImageVO, 2).count(QStringLiteral("***")), 1);
        QCOMPARE(photos().PhotoCounter, 2);
        const QImage before = ui().ImageVO->pixmap().toImage();
        ui().cListImageVO->setCurrentItem(ui().cListImageVO->topLevelItem(0));
        QVERIFY(ui().ImageVO->pixmap().toImage() != before);
        const QImage shown = ui().ImageVO->pixmap().toImage();
        photos().LoadRemoteJpeg(ui().ImageVO, server_->images() + "absent.jpg");
        QVERIFY(ui().ImageVO->pixmap().toImage() != shown);
        QCOMPARE(ui().ImageVO->pixmap().toImage(), before); // the no-photo picture
    }

    // A vehicle without photos: the first becomes its default, the second does not; both
    // reach the FTP server and the reference server, 640 x 480 with a 120 x 90 thumbnail.
    void attachTwoPhotos() {
        show(QStringLiteral("113"));
        QCOMPARE(ui().cListImageVO->topLevelItemCount(), 0);
        const QString idVO = control_->GetIdVO(false);
        const QString first = QStringLiteral("V%1-01").arg(idVO, 7, QLatin1Char('0'));
        const QString second = QStringLiteral("V%1-02").arg(idVO, 7, QLatin1Char('0'));
        selectLocal(QStringLiteral("big.jpg"));
        ui().czCmdAssociateImage->click();
        QCOMPARE(control_->http().outcomeText(), QString());
        QVERIFY(ui().Memo->toPlainText().endsWith(QStringLiteral("...Transfert Terminé.")));
        for (const QString& file : {ftp_->remote(first + ".jpg"), server_->photoDir() + "/" + first + ".jpg"}) {
            const auto photo = DecodeJpegFile(file);
            QVERIFY2(photo, qPrintable(file));
            QCOMPARE(QSize(photo->width, photo->height), QSize(640, 480));
        }
        const auto thumb = DecodeJpegFile(ftp_->remote(first + "m.jpg"));
        QVERIFY(thumb);
        QCOMPARE(QSize(thumb->width, thumb->height), QSize(120, 90));
        // The record was reloaded with its default photo.
        QCOMPARE(ui().cNomImage->text(), first);
        QCOMPARE(texts(ui().cListImageVO, 0), QStringList{first});

        selectLocal(QStringLiteral("exact.jpg"));
        ui().czCmdAssociateImage->click();
        QCOMPARE(control_->http().outcomeText(), QString());
        QCOMPARE(texts(ui().cListImageVO, 0), (QStringList{first, second}));
        QCOMPARE(ui().cListImageVO->topLevelItem(1)->text(2), QString());
        QVERIFY(!ui().Memo->toPlainText().isEmpty());
        QVERIFY(!ui().VOImage->pixmap().isNull());
        // Another record: the transfer log and the preview were this vehicle's.
        control_->setCustomProperty(AxDispid::idTVO, QStringLiteral("101"));
        control_->UpdateView(false);
        QCOMPARE(ui().Memo->toPlainText(), QString());
        QVERIFY(ui().VOImage->pixmap().isNull());
        show(QStringLiteral("113"));
        QCOMPARE(ui().cNomImage->text(), first);
        QCOMPARE(photos().PhotoCounter, 2);
    }

    // With the blur editor: what it saved is what is sent; leaving it sends nothing, and the
    // next photo still takes the next number.
    void blurEditorDecides() {
        show(QStringLiteral("114"));
        const QString idVO = control_->GetIdVO(false);
        QString caption;
        photos().setBlurEditor([&](const QString& title, const QString& file) -> std::optional<RgbImage> {
            caption = title;
            auto picture = DecodeJpegFile(file);
            if (!picture)
                return std::nullopt;
            std::fill(picture->pixels.begin(), picture->pixels.end(), std::uint8_t(0)); // all hidden
            return picture;
        });
        selectLocal(QStringLiteral("big.jpg"));
        ui().czCmdAssociateImageBlur->click();
        QCOMPARE(caption, QStringLiteral("Formulaire de Floutage pour la plaque minéralogique du VO N°") +
                              ui().xcInfoNVO->text());
        const QString name = QStringLiteral("V%1-01").arg(idVO, 7, QLatin1Char('0'));
        const auto sent = DecodeJpegFile(server_->photoDir() + "/" + name + ".jpg");
        QVERIFY(sent);
        QVERIFY(sent->pixels[0] < 16 && sent->pixels[sent->pixels.size() / 2] < 16);

        photos().setBlurEditor([](const QString&, const QString&) { return std::optional<RgbImage>(); });
        selectLocal(QStringLiteral("exact.jpg"));
        ui().czCmdAssociateImageBlur->click();
        const QString left = QStringLiteral("V%1-02").arg(idVO, 7, QLatin1Char('0'));
        QVERIFY(!QFile::exists(ftp_->remote(left + ".jpg")));
        QVERIFY(!QFile::exists(server_->photoDir() + "/" + left + ".jpg"));
        QCOMPARE(ui().cListImageVO->topLevelItemCount(), 1);
        QCOMPARE(photos().PhotoCounter, 2);
    }

    // A transfer that fails stops before anything is posted, and says why.
    void failedTransferPostsNothing() {
        show(QStringLiteral("115"));
        qputenv("ZELVAN_FTP_PASSWORD", "wrong");
        std::vector<MessageRequest> boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& r) {
            boxes.push_back(r);
            return MessageAnswer::Ok;
        });
        selectLocal(QStringLiteral("big.jpg"));
        ui().czCmdAssociateImage->click();
        qputenv("ZELVAN_FTP_PASSWORD", FtpTestServer::kPassword);
        QCOMPARE(boxes.size(), size_t(1));
        QVERIFY2(boxes[0].text.contains(QStringLiteral("mot de passe")), qPrintable(boxes[0].text));
        QCOMPARE(ui().cListImageVO->topLevelItemCount(), 0);
        show(QStringLiteral("115"));
        QCOMPARE(ui().cListImageVO->topLevelItemCount(), 0);
    }

    // Deleting the default photo hands the default to the first other one; deleting the
    // last one leaves none. The default button chooses another one. Deleting is for the
    // accountants and administrators of the demo.
    void defaultFollowsDeletes() {
        show(QStringLiteral("116"));
        QVERIFY(!ui().czCmdDeleteImageVO->isEnabled());
        show(QStringLiteral("116"), QStringLiteral("3"));
        for (const char* file : {"big.jpg", "exact.jpg", "old.JPG"}) {
            selectLocal(QString::fromLatin1(file));
            ui().czCmdAssociateImage->click();
            QCOMPARE(control_->http().outcomeText(), QString());
        }
        show(QStringLiteral("116"), QStringLiteral("3"));
        const QStringList names = texts(ui().cListImageVO, 0);
        QCOMPARE(names.size(), 3);
        QCOMPARE(ui().cNomImage->text(), names[0]);

        ui().cListImageVO->setCurrentItem(ui().cListImageVO->topLevelItem(2));
        ui().czCmdDefaultImageVO->click();
        QCOMPARE(ui().cNomImage->text(), names[2]);

        ui().cListImageVO->setCurrentItem(ui().cListImageVO->findItems(names[2], Qt::MatchExactly).front());
        ui().czCmdDeleteImageVO->click();
        QCOMPARE(control_->http().outcomeText(), QString());
        QCOMPARE(texts(ui().cListImageVO, 0), (QStringList{names[0], names[1]}));
        QCOMPARE(ui().cNomImage->text(), names[0]);

        for (int left = 2; left > 0; --left) {
            ui().cListImageVO->setCurrentItem(ui().cListImageVO->topLevelItem(0));
            ui().czCmdDeleteImageVO->click();
            QCOMPARE(ui().cListImageVO->topLevelItemCount(), left - 1);
        }
        QCOMPARE(ui().cNomImage->text(), QString());
    }
};

QTEST_MAIN(TestPhotoPage)
#include "test_photo_page.moc"
