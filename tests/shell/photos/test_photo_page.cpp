// The photo tab on the demo dealership: the camera folder newest first, the vehicle's photos
// and their previews, and attaching a photo end to end: reduced, sent to a real FTP server,
// posted to the reference server with its link, the first one made the default.
#include "control_forms.h"
#include "edit/pending_journal.h"
#include "ftp_test_server.h"
#include "net/http_layer.h"
#include "net/settings_file.h"
#include "photos/exif_fixture.h"
#include "photos/exif_orientation.h"
#include "photos/jpeg_codec.h"
#include "platform/qt/message_box.h"
#include "scripted_server.h"
#include "shell/axzelvan.h"
#include "shell/photos/frm_blur.h"
#include "shell/photos/photo_page.h"
#include "shell_test_env.h"

#include <QApplication>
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
#include <QUrl>
#include <cstring>
#include <memory>

using namespace zelvan;

namespace {
// A camera picture with some texture, saved as JPEG with its file time set.
void cameraPhoto(const QString& path, QSize size, const QDateTime& when) {
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y,
                                QColor((x * 255) / size.width(), (y * 255) / size.height(), 128));
    QVERIFY(image.save(path, "JPEG", 92));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// A camera file of the bytes given, its file time set.
void cameraFile(const QString& path, const QByteArray& bytes, const QDateTime& when) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

RgbImage flat(int width, int height, QColor colour) {
    RgbImage image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = std::uint8_t(colour.red());
        image.pixels[i + 1] = std::uint8_t(colour.green());
        image.pixels[i + 2] = std::uint8_t(colour.blue());
    }
    return image;
}

QColor centreColour(const QString& jpeg) {
    const auto picture = DecodeJpegFile(jpeg);
    if (!picture)
        return {};
    const std::uint8_t* p = picture->at(picture->width / 2, picture->height / 2);
    return QColor(p[0], p[1], p[2]);
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

double meanDifference(const RgbImage& a, const RgbImage& b) {
    if (a.pixels.size() != b.pixels.size())
        return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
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
    QString shoot_;          // a shoot of four, each file its own colour, the third one damaged
    QStringList shootNames_; // newest first, as the list shows them
    QList<QColor> shootColours_;

    ControlForms ui() { return forms(*control_); }
    PhotoPage& photos() { return control_->photoPage(); }

    // A demo vehicle shown on its photo tab, the camera folder remembered: the page written
    // and the control started as a host does (its start-up's busy cursor gone, which the
    // transfers wait for).
    void show(const QString& idTVO, const QString& idUser = QStringLiteral("1")) {
        control_ = std::make_unique<TAxZelvan>();
        WriteDemoPage(*control_, server_->base(idUser), idTVO, idUser);
        control_->setCustomProperty(AxDispid::URLImages, server_->images(idUser));
        QTRY_VERIFY_WITH_TIMEOUT(control_->isStarted(), 20000);
        QCOMPARE(control_->http().outcomeText(), QString());
        ui().Tabs->setCurrentWidget(ui().Sheet06);
    }
    // Starts the transfer of what is selected and waits for its end: the window is free
    // meanwhile.
    void transfer(QPushButton* button) {
        QVERIFY(button->isEnabled());
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!photos().transferring(), 30000);
        QVERIFY(ui().cProgressImages->isHidden());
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
        shoot_ = dir_.filePath(QStringLiteral("shoot"));
        QVERIFY(QDir().mkpath(shoot_));
        shootNames_ = {"IMG_0004.jpg", "IMG_0003.jpg", "IMG_0002.jpg", "IMG_0001.jpg"};
        shootColours_ = {QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200),
                         QColor(200, 200, 40)};
        for (int i = 0; i < 4; ++i) {
            QByteArray bytes = EncodeJpeg(flat(1600, 1200, shootColours_[i]));
            if (i == 1)
                bytes.truncate(bytes.size() / 2); // the card was pulled out while it wrote
            cameraFile(shoot_ + "/" + shootNames_[i], bytes, base.addSecs(3600 * (4 - i)));
        }
        // A phone's portrait picture, stored on its side (Exif orientation 6).
        cameraFile(camera_ + "/portrait.jpg", JpegWithOrientation(Quarters(1600, 1200), 6),
                   base.addDays(-1));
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
        QCOMPARE(texts(ui().cListImageSource, 0),
                 (QStringList{"big.jpg", "exact.jpg", "old.JPG", "portrait.jpg"}));
        QCOMPARE(ui().cListImageSource->topLevelItem(0)->text(1),
                 QStringLiteral("03/12/26 09:00:00"));
        QVERIFY(!ui().czCmdAssociateImage->isEnabled());
        selectLocal(QStringLiteral("exact.jpg"));
        QVERIFY(ui().czCmdAssociateImage->isEnabled());
        QVERIFY(ui().czCmdAssociateImageBlur->isEnabled());
        // The header sorts by name when clicked, again the other way round.
        photos().ShowListeImages(camera_);
        QVERIFY(!ui().czCmdAssociateImage->isEnabled());
        QTest::mouseClick(ui().cListImageSource->header()->viewport(), Qt::LeftButton, {},
                          QPoint(ui().cListImageSource->header()->sectionPosition(0) + 5, 5));
        QCOMPARE(texts(ui().cListImageSource, 0),
                 (QStringList{"big.jpg", "exact.jpg", "old.JPG", "portrait.jpg"}));
        QTest::mouseClick(ui().cListImageSource->header()->viewport(), Qt::LeftButton, {},
                          QPoint(ui().cListImageSource->header()->sectionPosition(0) + 5, 5));
        QCOMPARE(texts(ui().cListImageSource, 0),
                 (QStringList{"portrait.jpg", "old.JPG", "exact.jpg", "big.jpg"}));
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
        transfer(ui().czCmdAssociateImage);
        QCOMPARE(control_->http().outcomeText(), QString());
        QVERIFY(ui().Memo->toPlainText().endsWith(QStringLiteral("...Transfert Terminé.")));
        for (const QString& file :
             {ftp_->remote(first + ".jpg"), server_->photoDir() + "/" + first + ".jpg"}) {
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
        transfer(ui().czCmdAssociateImage);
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
        photos().setBlurEditor(
            [&](const QString& title, const QString& file) -> std::optional<RgbImage> {
                caption = title;
                auto picture = DecodeJpegFile(file);
                if (!picture)
                    return std::nullopt;
                std::fill(picture->pixels.begin(), picture->pixels.end(),
                          std::uint8_t(0)); // all hidden
                return picture;
            });
        selectLocal(QStringLiteral("big.jpg"));
        transfer(ui().czCmdAssociateImageBlur);
        QCOMPARE(caption,
                 QStringLiteral("Formulaire de Floutage pour la plaque minéralogique du VO N°") +
                     ui().xcInfoNVO->text());
        const QString name = QStringLiteral("V%1-01").arg(idVO, 7, QLatin1Char('0'));
        const auto sent = DecodeJpegFile(server_->photoDir() + "/" + name + ".jpg");
        QVERIFY(sent);
        QVERIFY(sent->pixels[0] < 16 && sent->pixels[sent->pixels.size() / 2] < 16);

        photos().setBlurEditor(
            [](const QString&, const QString&) { return std::optional<RgbImage>(); });
        selectLocal(QStringLiteral("exact.jpg"));
        transfer(ui().czCmdAssociateImageBlur);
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
        transfer(ui().czCmdAssociateImage);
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
            transfer(ui().czCmdAssociateImage);
            QCOMPARE(control_->http().outcomeText(), QString());
        }
        show(QStringLiteral("116"), QStringLiteral("3"));
        const QStringList names = texts(ui().cListImageVO, 0);
        QCOMPARE(names.size(), 3);
        QCOMPARE(ui().cNomImage->text(), names[0]);

        ui().cListImageVO->setCurrentItem(ui().cListImageVO->topLevelItem(2));
        ui().czCmdDefaultImageVO->click();
        QCOMPARE(ui().cNomImage->text(), names[2]);

        ui().cListImageVO->setCurrentItem(
            ui().cListImageVO->findItems(names[2], Qt::MatchExactly).front());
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

    // The default photo chosen (it is put first: the photos' order) and a photo taken off the
    // vehicle are journalled until the server takes them: refused, each waits for the next
    // start's offer, with the request key it was sent with; taken, it leaves.
    void defaultAndUnlinkJournalled_data() {
        QTest::addColumn<bool>("unlink");
        QTest::addColumn<bool>("taken");
        QTest::newRow("default, refused") << false << false;
        QTest::newRow("default, taken") << false << true;
        QTest::newRow("unlink, refused") << true << false;
        QTest::newRow("unlink, taken") << true << true;
    }
    void defaultAndUnlinkJournalled() {
        QFETCH(bool, unlink);
        QFETCH(bool, taken);
        show(QStringLiteral("101"), QStringLiteral("3"));
        QCOMPARE(ui().cListImageVO->topLevelItemCount(), 2);
        QTreeWidgetItem* other = ui().cListImageVO->topLevelItem(0);
        if (other->text(2) == u"***")
            other = ui().cListImageVO->topLevelItem(1);
        const QString name = other->text(0); // the list is built again once the server answers
        ScriptedServer scripted;
        scripted.setFallback(
            {200, taken
                      ? QByteArray("<AxUpdate><LogItems></LogItems></AxUpdate>")
                      : QByteArray(
                            "<AxUpdate><LogItems><LogItem>refus</LogItem></LogItems></AxUpdate>")});
        control_->setCustomProperty(AxDispid::BaseHRef, scripted.baseUrl());
        ui().cListImageVO->setCurrentItem(other);
        (unlink ? ui().czCmdDeleteImageVO : ui().czCmdDefaultImageVO)->click();

        const auto requests = scripted.requests();
        QVERIFY(!requests.empty());
        const QString sent = QUrl::fromPercentEncoding(requests[0].target);
        QVERIFY2(
            sent.contains(
                unlink ? QStringLiteral("SQLExecute=Delete * From [tVO - Liens Images] where idVO=")
                       : QStringLiteral("AxImageOrder?XMLC_OutputFormat=XML&") +
                             QStringLiteral("RequestKey=")),
            qPrintable(sent));
        const std::vector<JournalEntry> left =
            PendingJournal().entries(JournalServer(scripted.baseUrl()), QStringLiteral("3"));
        if (taken) {
            QCOMPARE(left.size(), size_t(0));
        } else {
            QCOMPARE(requests.size(), size_t(1));
            QCOMPARE(left.size(), size_t(1));
            QVERIFY(sent.endsWith((unlink ? QStringLiteral("SQLExecute=") : QStringLiteral("&")) +
                                  left[0].statement));
            if (!unlink)
                QVERIFY2(left[0].statement.contains(QStringLiteral("&Images=") + name + u','),
                         qPrintable(left[0].statement));
            QVERIFY(sent.contains(QStringLiteral("RequestKey=") + left[0].requestKey));
            QVERIFY(left[0].statement.contains(name));
            PendingJournal().remove(left[0].key);
        }
        control_.reset(); // before the scripted server goes
    }

    // A shoot at once: the files go in the list's order, the damaged one is listed with its
    // reason and the others arrive and are linked, each under the number it was given, the
    // first the default. The window is free meanwhile, the progress on the tab.
    void shootInListOrder() {
        show(QStringLiteral("117"));
        const QString idVO = control_->GetIdVO(false);
        const auto name = [&](int n) {
            return QStringLiteral("V%1-%2")
                .arg(idVO, 7, QLatin1Char('0'))
                .arg(n, 2, 10, QLatin1Char('0'));
        };
        photos().ShowListeImages(shoot_);
        QCOMPARE(texts(ui().cListImageSource, 0), shootNames_);
        ui().cListImageSource->selectAll();
        std::vector<MessageRequest> boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& r) {
            boxes.push_back(r);
            return MessageAnswer::Ok;
        });
        ui().czCmdAssociateImage->click();
        QVERIFY(photos().transferring());
        QVERIFY(!ui().cProgressImages->isHidden());
        QCOMPARE(ui().cProgressImages->text(), QStringLiteral("1 / 4"));
        QCOMPARE(ui().cLbProgressImage->text(), shootNames_[0]);
        QVERIFY(!ui().czCmdAssociateImage->isEnabled()); // one batch at a time
        QTRY_VERIFY_WITH_TIMEOUT(!photos().transferring(), 30000);
        QVERIFY(ui().cProgressImages->isHidden());

        QCOMPARE(boxes.size(), size_t(1));
        QVERIFY2(
            boxes[0].text.contains(QStringLiteral("IMG_0003.jpg : L'image JPEG est incomplète")),
            qPrintable(boxes[0].text));
        QVERIFY(ui().Memo->toPlainText().contains(
            QStringLiteral("Échec : L'image JPEG est incomplète")));
        QVERIFY(!QFile::exists(ftp_->remote(name(2) + ".jpg")));
        for (int n : {1, 3, 4}) {
            const QColor colour = shootColours_[n - 1];
            QVERIFY2(near(centreColour(ftp_->remote(name(n) + ".jpg")), colour),
                     qPrintable(name(n)));
            QVERIFY2(near(centreColour(server_->photoDir() + "/" + name(n) + ".jpg"), colour),
                     qPrintable(name(n)));
            QVERIFY(QFile::exists(ftp_->remote(name(n) + "m.jpg")));
        }
        QCOMPARE(texts(ui().cListImageVO, 0), (QStringList{name(1), name(3), name(4)}));
        show(QStringLiteral("117"));
        QCOMPARE(texts(ui().cListImageVO, 0), (QStringList{name(1), name(3), name(4)}));
        QCOMPARE(ui().cNomImage->text(), name(1));
        QCOMPARE(photos().PhotoCounter, 4);
    }

    // Cancelled at once: the file under way is sent and linked, nothing after it. With the
    // blur editor, a cancel while the second editor is open: the second is still sent.
    void cancelStopsAfterTheCurrentFile() {
        show(QStringLiteral("118"));
        const QString idVO = control_->GetIdVO(false);
        const auto name = [&](int n) {
            return QStringLiteral("V%1-%2")
                .arg(idVO, 7, QLatin1Char('0'))
                .arg(n, 2, 10, QLatin1Char('0'));
        };
        photos().ShowListeImages(shoot_);
        for (int i : {0, 2, 3})
            ui().cListImageSource->topLevelItem(i)->setSelected(true);
        ui().czCmdAssociateImage->click();
        ui().czCmdCancelImages->click();
        QVERIFY(!ui().czCmdCancelImages->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!photos().transferring(), 30000);
        QVERIFY(ui().Memo->toPlainText().contains(QStringLiteral("annulé")));
        QCOMPARE(texts(ui().cListImageVO, 0), QStringList{name(1)});
        QCOMPARE(photos().PhotoCounter,
                 3); // the numbers given stay given until the record is read again
        show(QStringLiteral("118"));
        QCOMPARE(texts(ui().cListImageVO, 0), QStringList{name(1)});
        for (int n : {2, 3})
            QVERIFY(!QFile::exists(server_->photoDir() + "/" + name(n) + ".jpg"));

        photos().ShowListeImages(shoot_);
        for (int i : {0, 2, 3})
            ui().cListImageSource->topLevelItem(i)->setSelected(true);
        int editors = 0;
        photos().setBlurEditor([&](const QString&, const QString& file) {
            if (++editors == 2)
                ui().czCmdCancelImages->click();
            return DecodeJpegFile(file);
        });
        transfer(ui().czCmdAssociateImageBlur);
        QCOMPARE(editors, 2);
        QCOMPARE(texts(ui().cListImageVO, 0), (QStringList{name(1), name(2), name(3)}));
        QVERIFY(near(centreColour(server_->photoDir() + "/" + name(3) + ".jpg"), shootColours_[2]));
        QVERIFY(!QFile::exists(ftp_->remote(name(4) + ".jpg")));
    }

    // A portrait picture stored on its side comes out upright: in the preview, in the blur
    // editor, and as sent; the band drawn in the editor is where it was drawn in what is sent.
    void rotatedPictureUpright() {
        show(QStringLiteral("119"));
        const QString idVO = control_->GetIdVO(false);
        selectLocal(QStringLiteral("portrait.jpg"));
        const QPixmap preview = ui().ImageSelection->pixmap();
        QVERIFY(preview.height() > preview.width());

        RgbImage before, drawn;
        photos().setBlurEditor([&](const QString&, const QString& file) -> std::optional<RgbImage> {
            TFrmBlur editor(nullptr);
            if (!editor.loadPhoto(file))
                return std::nullopt;
            before = editor.picture();
            editor.Image1MouseDown(QPoint(260, 180));
            editor.Image1MouseMove(QPoint(330, 250));
            editor.Image1MouseUp(QPoint(380, 300));
            editor.BtnSaveClick();
            drawn = editor.picture();
            return drawn;
        });
        transfer(ui().czCmdAssociateImageBlur);
        // Upright before the editor: the stored bottom-left (blue) is now top left.
        QCOMPARE(QSize(before.width, before.height), QSize(640, 480));
        QCOMPARE(int(colourAt(before, 5, 5)), int(Blue));
        QCOMPARE(int(colourAt(before, 634, 5)), int(Red));
        QCOMPARE(int(colourAt(before, 5, 474)), int(White));
        // The editor changed the selection only, across the quarters' corner.
        int changed = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (std::memcmp(before.at(x, y), drawn.at(x, y), 3) != 0) {
                    QVERIFY2(x >= 260 && x < 380 && y >= 180 && y < 300,
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                    ++changed;
                }
        QVERIFY(changed > 500);
        // What is sent is that picture as drawn, not turned again.
        const QString sent = server_->photoDir() + "/" +
                             QStringLiteral("V%1-01").arg(idVO, 7, QLatin1Char('0')) + ".jpg";
        const auto photo = DecodeJpegFile(sent);
        QVERIFY(photo);
        QVERIFY(meanDifference(*photo, drawn) < 3);
        QVERIFY(meanDifference(*photo, Upright(drawn, 3)) > 20);

        // Without the editor too.
        photos().setBlurEditor({});
        selectLocal(QStringLiteral("portrait.jpg"));
        transfer(ui().czCmdAssociateImage);
        const auto plain = DecodeJpegFile(
            ftp_->remote(QStringLiteral("V%1-02").arg(idVO, 7, QLatin1Char('0')) + ".jpg"));
        QVERIFY(plain);
        QCOMPARE(int(colourAt(*plain, 5, 5)), int(Blue));
        QCOMPARE(int(colourAt(*plain, 634, 474)), int(Green));
    }

    // Leaving the record, or closing the control, while a shoot goes: what is queued is
    // dropped, the file under way waited for, and nothing is linked to the vehicle left.
    void leavingOrClosingLinksNothing_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("another record") << false;
        QTest::newRow("control closed") << true;
    }
    void leavingOrClosingLinksNothing() {
        QFETCH(bool, close);
        const QString vehicle = close ? QStringLiteral("121") : QStringLiteral("120");
        show(vehicle);
        const QString idVO = control_->GetIdVO(false);
        photos().ShowListeImages(shoot_);
        for (int i : {0, 2, 3})
            ui().cListImageSource->topLevelItem(i)->setSelected(true);
        ui().czCmdAssociateImage->click();
        QVERIFY(photos().transferring());
        if (close) {
            control_.reset();
        } else {
            control_->setCustomProperty(AxDispid::idTVO, QStringLiteral("101"));
            control_->UpdateView(false);
            QVERIFY(!photos().transferring());
            QVERIFY(ui().cProgressImages->isHidden());
            QCOMPARE(ui().cListImageVO->topLevelItemCount(), 2); // 101's own photos, nothing added
            QTest::qWait(200); // whatever the worker still hands back goes nowhere
            QCOMPARE(ui().cListImageVO->topLevelItemCount(), 2);
            QVERIFY(ui().czCmdAssociateImage->isEnabled()); // free for a new shoot
        }
        show(vehicle);
        QCOMPARE(ui().cListImageVO->topLevelItemCount(), 0);
        for (int n = 1; n <= 3; ++n)
            QVERIFY(!QFile::exists(server_->photoDir() + "/" +
                                   QStringLiteral("V%1-%2.jpg")
                                       .arg(idVO, 7, QLatin1Char('0'))
                                       .arg(n, 2, 10, QLatin1Char('0'))));
    }

    // While another command shows the busy cursor (its request runs the event loop), a photo
    // that reached the photo server waits for its link; it goes once the command is over.
    void linkWaitsForABusyCommand() {
        show(QStringLiteral("122"));
        photos().ShowListeImages(shoot_);
        selectLocal(shootNames_[0]);
        const QString sent = ftp_->remote(
            QStringLiteral("V%1-01m.jpg").arg(control_->GetIdVO(false), 7, QLatin1Char('0')));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ui().czCmdAssociateImage->click();
        QTest::qWait(500);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sent), 20000); // both files are there
        QTest::qWait(300);
        const int whileBusy = ui().cListImageVO->topLevelItemCount();
        const bool stillGoing = photos().transferring();
        QApplication::restoreOverrideCursor();
        QCOMPARE(whileBusy, 0);
        QVERIFY(stillGoing);
        QTRY_VERIFY_WITH_TIMEOUT(!photos().transferring(), 30000);
        QCOMPARE(ui().cListImageVO->topLevelItemCount(), 1);
    }
};

QTEST_MAIN(TestPhotoPage)
#include "test_photo_page.moc"
