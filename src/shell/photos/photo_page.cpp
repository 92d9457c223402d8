#include "shell/photos/photo_page.h"

#include "formats/txml.h"
#include "net/endpoints.h"
#include "net/ftp_upload.h"
#include "net/http_layer.h"
#include "photos/jpeg_codec.h"
#include "photos/photo_job.h"
#include "photos/photo_statements.h"
#include "platform/io_error.h"
#include "platform/qt/wait_cursor.h"
#include "platform/qt/message_box.h"
#include "shell/page_context.h"
#include "shell/record/record_commands.h"
#include "shell/photos/frm_blur.h"
#include "shell/photos/list_view_sort.h"
#include "shell/record/record_life_cycle.h"
#include "shell/record/record_view.h"
#include "net/settings_file.h"
#include "ui_axzelvan.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

namespace {
const QString kPathKey = QStringLiteral("Options/PathImages");
const QString kTransferTitle = QStringLiteral("Transfert du cliché");

// A child's text with the reply's escapes undone.
QString child(const TXml& cursor, QStringView name) {
    return XmlDecodeText(XmlChildText(cursor, name));
}

QImage toQImage(const RgbImage& image) {
    return QImage(image.pixels.data(), image.width, image.height, image.width * 3, QImage::Format_RGB888).copy();
}

QPixmap noPhotoPicture(QSize size) {
    QPixmap pixmap(size.isEmpty() ? QSize(160, 120) : size);
    pixmap.fill(QColor(0xee, 0xee, 0xee));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x99, 0x99, 0x99));
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Pas de photo"));
    return pixmap;
}

// The picture scaled into the label, proportions kept.
void showPicture(QLabel* label, const QImage& image) {
    const QSize box = label->size().isEmpty() ? image.size() : label->size();
    label->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QString tempPath(const QString& name) {
    return QDir(ReplyFolder()).filePath(name);
}
} // namespace

PhotoPage::PhotoPage(PageContext& page, RecordCommands& commands, Ui::TAxZelvan& ui, RecordView& view)
    : page_(page), commands_(commands), ui_(ui), view_(view) {
    ui.ImageNoPhoto->setPixmap(noPhotoPicture(ui.ImageNoPhoto->size()));
    ui.ImageNoPhoto->hide();
    ui.czCmdAssociateImage->setEnabled(false);
    ui.czCmdAssociateImageBlur->setEnabled(false);
    ui.Memo->setReadOnly(true);
    sorter_ = new ListViewSort(ui.cListImageSource, {ListColumnKind::Text, ListColumnKind::DateTime});

    const auto guarded = [](auto&& step) {
        return [step](auto&&...) {
            try {
                step();
            } catch (const IoError&) {
            }
        };
    };
    QObject::connect(ui.czCmdSelPathListImage, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdSelPathListImageClick(); }));
    QObject::connect(ui.czCmdRefreshListImage, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdRefreshListImageClick(); }));
    QObject::connect(ui.czCmdAssociateImage, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { ProcAssociateImage(false); }));
    QObject::connect(ui.czCmdAssociateImageBlur, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { ProcAssociateImage(true); }));
    QObject::connect(ui.czCmdDefaultImageVO, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdDefaultImageVOClick(); }));
    QObject::connect(ui.czCmdDeleteImageVO, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdDeleteImageVOClick(); }));
    QObject::connect(ui.cListImageSource, &QTreeWidget::currentItemChanged, &page.formWidget(),
                     [this](QTreeWidgetItem* item) {
                         try {
                             cListImageSourceSelectItem(item);
                         } catch (const IoError&) {
                         }
                     });
    QObject::connect(ui.cListImageVO, &QTreeWidget::currentItemChanged, &page.formWidget(), [this](QTreeWidgetItem* item) {
        try {
            cListImageVOSelectItem(item);
        } catch (const IoError&) {
        }
    });
}

PhotoPage::~PhotoPage() = default;

void PhotoPage::showNoPhoto(QLabel* image) {
    // Every record load shows it: drawn once per size.
    QPixmap& picture = noPhoto_[{image->width(), image->height()}];
    if (picture.isNull())
        picture = noPhotoPicture(image->size());
    image->setPixmap(picture);
}

int PhotoPage::fillStoredList() {
    TXml record;
    record.Source = view_.RecordDoc;
    XmlPosition(record, view_.RecordElement);
    const QString defaultName = child(record, u"NomImage");
    ui_.cListImageVO->clear();
    int highest = 0;
    TXml images;
    images.Source = view_.RecordDoc;
    XmlPosition(images, u"ImageS");
    while (XmlNext(images, u"Image")) {
        const QString name = child(images, u"NomImage");
        QStringList texts{name, child(images, u"DateImage")};
        if (name == defaultName)
            texts << QStringLiteral("***");
        ui_.cListImageVO->addTopLevelItem(new QTreeWidgetItem(texts));
        bool ok = false;
        const int number = child(images, u"NumImage").trimmed().toInt(&ok);
        highest = std::max(highest, ok ? number : 0);
    }
    return highest;
}

void PhotoPage::GetDataImages() {
    // The transfer log and the reduced photo belong to the vehicle they were made for; a
    // reload of the same vehicle (after a photo was linked) keeps them.
    const QString record = commands_.GetIdVO(false);
    if (record != transferRecord_) {
        ui_.Memo->clear();
        ui_.VOImage->clear();
        transferRecord_ = record;
    }
    PhotoCounter = fillStoredList();
    showNoPhoto(ui_.ImageVO);
    showNoPhoto(ui_.ImageMini);
}

void PhotoPage::LoadInfoCliche() {
    if (ui_.cListImageSource->columnCount() >= 2)
        return;
    ui_.cListImageSource->setColumnCount(2);
    ui_.cListImageSource->setHeaderLabels({QStringLiteral("Nom du Cliché"), QStringLiteral("Date")});
    ui_.cListImageSource->setColumnWidth(0, 125);
    ui_.cListImageSource->setColumnWidth(1, 125);
    ui_.cListImageVO->setColumnCount(3);
    ui_.cListImageVO->setHeaderLabels({QStringLiteral("Nom du Cliché"), QStringLiteral("Date"), QStringLiteral("***")});
    ui_.cListImageVO->setColumnWidth(0, 110);
    ui_.cListImageVO->setColumnWidth(1, 125);
    ui_.cListImageVO->setColumnWidth(2, 40);
    for (QTreeWidget* list : {ui_.cListImageSource, ui_.cListImageVO}) {
        list->setHeaderHidden(false);
        list->setRootIsDecorated(false);
    }
    const QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    ShowListeImages(settings.value(kPathKey).toString());
}

void PhotoPage::ShowListeImages(const QString& folder) {
    ImagePath = folder;
    ui_.cTxtPathImage->setText(folder);
    showNoPhoto(ui_.ImageSelection);
    ui_.czCmdAssociateImage->setEnabled(false);
    ui_.czCmdAssociateImageBlur->setEnabled(false);
    ui_.cListImageSource->clear();
    if (folder.isEmpty())
        return;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden,
                                                           QDir::NoSort);
    for (const QFileInfo& file : files) {
        const QDateTime when = file.lastModified();
        ui_.cListImageSource->addTopLevelItem(
            NewSortableItem({file.fileName(), when.toString(QStringLiteral("dd/MM/yy hh:mm:ss"))}));
    }
    sorter_->sortOn(1, Qt::DescendingOrder); // newest first
}

void PhotoPage::czCmdSelPathListImageClick() {
    const QString folder = QFileDialog::getExistingDirectory(
        &page_.formWidget(), QStringLiteral("Sélection du répertoire des Clichés"), ImagePath,
        // Folders only, and none made from here.
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | QFileDialog::ReadOnly);
    if (folder.isEmpty())
        return;
    ShowListeImages(folder);
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.setValue(kPathKey, folder);
}

void PhotoPage::czCmdRefreshListImageClick() {
    ShowListeImages(ui_.cTxtPathImage->text());
    fillStoredList();
}

void PhotoPage::cListImageSourceSelectItem(QTreeWidgetItem* item) {
    if (!item)
        return;
    const auto image = DecodeJpegFile(QDir(ImagePath).filePath(item->text(0)));
    if (image)
        showPicture(ui_.ImageSelection, toQImage(*image));
    else
        showNoPhoto(ui_.ImageSelection);
    for (QPushButton* button : {ui_.czCmdAssociateImage, ui_.czCmdAssociateImageBlur})
        button->setEnabled(allowed(button));
}

bool PhotoPage::allowed(QWidget* button) {
    // A button the description binds keeps to its right; the form's own ones are for all.
    const TsDesc* desc = view_.descFor(button);
    return !desc || view_.GetDataRights(desc->RightsToken);
}

void PhotoPage::cListImageVOSelectItem(QTreeWidgetItem* item) {
    const QString name = item ? item->text(0) : QString();
    if (name.isEmpty()) {
        showNoPhoto(ui_.ImageVO);
        showNoPhoto(ui_.ImageMini);
        return;
    }
    const WaitCursor wait;
    const QString url = Endpoint::Image(page_.URLImages(), name);
    LoadRemoteJpeg(ui_.ImageVO, url);
    LoadRemoteJpeg(ui_.ImageMini, url);
}

void PhotoPage::LoadRemoteJpeg(QLabel* image, const QString& url) {
    const HttpResult reply = page_.http().IdHTTP2().get(url);
    const auto picture = reply.ok ? DecodeJpeg(reply.body) : std::nullopt;
    if (picture)
        showPicture(image, toQImage(*picture));
    else
        showNoPhoto(image);
}

void PhotoPage::memoLine(const QString& line) {
    ui_.Memo->appendPlainText(line);
}

QString PhotoPage::ReductionJPG(const QString& source, const std::optional<RgbImage>& edited, const QString& target,
                                bool transfer) {
    ui_.Memo->clear();
    const QString label = edited ? QStringLiteral("\"image floutée\"") : source;
    memoLine(QStringLiteral("Réduction & Transferts de : ") + label + QStringLiteral(" vers : ") + target);
    memoLine(QStringLiteral("Lecture de : ") + label);
    QString error;
    std::optional<RgbImage> picture = edited ? edited : DecodeJpegFile(source, &error);
    if (!picture)
        return error.isEmpty() ? QStringLiteral("Lecture impossible de ") + label : error;

    const ReducedPhoto reduced = ReducePhoto(*picture);
    showPicture(ui_.VOImage, toQImage(reduced.photo));
    const PhotoFiles files = PhotoFilesIn(ReplyFolder(), target);
    error = WriteReducedPhoto(reduced, files);
    if (!error.isEmpty() || !transfer)
        return error;

    error = SendPhotoFiles(PhotoServer(SettingsFilePath(), !page_.ProxyText().isEmpty()), files,
                           [this] { memoLine(QStringLiteral("...")); });
    if (!error.isEmpty())
        return error;
    memoLine(QStringLiteral("...Transfert Terminé."));
    return {};
}

std::optional<RgbImage> PhotoPage::runBlurEditor(const QString& caption, const QString& photoFile) {
    if (blurEditor_)
        return blurEditor_(caption, photoFile);
    TFrmBlur editor(&page_.formWidget());
    editor.setWindowTitle(caption);
    if (!editor.loadPhoto(photoFile))
        return std::nullopt;
    editor.exec();
    if (!editor.SaveRequested())
        return std::nullopt;
    return editor.picture();
}

void PhotoPage::ProcAssociateImage(bool blur) {
    ++PhotoCounter;
    const QString idVO = commands_.GetIdVO(true);
    if (idVO.isEmpty())
        return;
    QTreeWidgetItem* selected = ui_.cListImageSource->currentItem();
    if (!selected)
        return;
    const QString name = PhotoName(idVO, PhotoCounter);
    const QDateTime now = QDateTime::currentDateTime();
    const QString statement = PhotoLinkInsert(idVO, PhotoCounter, name, now);
    if (statement.isEmpty())
        return; // no stored vehicle number: nothing can be linked
    const WaitCursor wait;
    const QString target = name + QStringLiteral(".jpg");
    QString error = ReductionJPG(QDir(ImagePath).filePath(selected->text(0)), std::nullopt, target, !blur);
    if (error.isEmpty() && blur) {
        const QString caption = QStringLiteral("Formulaire de Floutage pour la plaque minéralogique du ") +
                                ui_.JvXPBtnNewVO->text() + QStringLiteral(" N°") + ui_.xcInfoNVO->text();
        const std::optional<RgbImage> edited = runBlurEditor(caption, tempPath(target));
        if (!edited)
            return; // left without saving: nothing is sent
        error = ReductionJPG(QString(), edited, target, true);
    }
    if (!error.isEmpty()) {
        memoLine(error);
        ShowWarning(&page_.formWidget(), error, kTransferTitle);
        return;
    }

    ui_.LbDebugInfo2->setText(statement);
    const PhotoFiles files = PhotoFilesIn(ReplyFolder(), target);
    QFile photo(files.photoPath), thumb(files.thumbnailPath);
    if (!photo.open(QIODevice::ReadOnly) || !thumb.open(QIODevice::ReadOnly)) {
        ShowWarning(&page_.formWidget(), QStringLiteral("Lecture impossible du cliché réduit ") + target, kTransferTitle);
        return;
    }
    MultipartForm form = PhotoPostForm(files, statement, photo.readAll(), thumb.readAll());
    page_.http().HttpPost(QString::fromUtf16(Endpoint::kInsertPost), ReplyFilePath(ReplyFile::Insert),
                             std::move(form));
    if (!page_.http().outcomeText().isEmpty())
        return;

    auto* item = new QTreeWidgetItem(QStringList{name, now.toString(QStringLiteral("dd/MM/yy hh:mm:ss"))});
    ui_.cListImageVO->addTopLevelItem(item);
    if (ui_.cListImageVO->topLevelItemCount() == 1)
        PhotoCounter = 1;
    if (PhotoCounter == 1) {
        item->setText(2, QStringLiteral("***"));
        if (SetDefaultImageVO(name))
            commands_.UpdateView(false);
    }
}

bool PhotoPage::SetDefaultImageVO(const QString& name) {
    const QString idVO = commands_.GetIdVO(true);
    if (idVO.isEmpty())
        return false;
    const QString statement = DefaultPhotoUpdate(idVO, name);
    if (statement.isEmpty())
        return false;
    ui_.LbDebugInfo2->setText(statement);
    page_.http().HttpExecute(Endpoint::Update(page_.BaseHRef(), statement), ReplyFilePath(ReplyFile::Update));
    return page_.http().outcomeText().isEmpty();
}

void PhotoPage::czCmdDefaultImageVOClick() {
    QTreeWidgetItem* item = ui_.cListImageVO->currentItem();
    if (!item || item->text(0).isEmpty())
        return;
    if (SetDefaultImageVO(item->text(0)))
        commands_.UpdateView(false);
}

void PhotoPage::czCmdDeleteImageVOClick() {
    QTreeWidgetItem* item = ui_.cListImageVO->currentItem();
    if (!item || item->text(0).isEmpty())
        return;
    const QString idVO = commands_.GetIdVO(true);
    if (idVO.isEmpty())
        return;
    const QString name = item->text(0);
    const QString statement = PhotoLinkDelete(idVO, name);
    if (statement.isEmpty())
        return;
    ui_.LbDebugInfo2->setText(statement);
    page_.http().HttpExecute(Endpoint::Update(page_.BaseHRef(), statement), ReplyFilePath(ReplyFile::Delete));
    if (!page_.http().outcomeText().isEmpty())
        return;
    const QString current = ui_.cNomImage->text();
    if (name == current) {
        QStringList names;
        for (int i = 0; i < ui_.cListImageVO->topLevelItemCount(); ++i)
            names << ui_.cListImageVO->topLevelItem(i)->text(0);
        if (!SetDefaultImageVO(DefaultAfterDelete(names, name, current)))
            return;
    }
    commands_.UpdateView(false);
}
