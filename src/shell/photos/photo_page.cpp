#include "shell/photos/photo_page.h"

#include "formats/txml.h"
#include "net/endpoints.h"
#include "net/ftp_upload.h"
#include "net/http_layer.h"
#include "net/settings_file.h"
#include "photos/jpeg_codec.h"
#include "photos/photo_job.h"
#include "photos/photo_order.h"
#include "photos/photo_statements.h"
#include "photos/photo_worker.h"
#include "platform/io_error.h"
#include "platform/qt/message_box.h"
#include "platform/qt/wait_cursor.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/interfaces/record_state.h"
#include "shell/photos/frm_blur.h"
#include "shell/photos/list_drop_move.h"
#include "shell/photos/list_view_sort.h"
#include "shell/photos/photo_sheet.h"
#include "shell/record/pending_edits.h"
#include "ui_photo_sheet.h"
#include "view/ts_desc.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <limits>
#include <utility>

namespace zelvan {

namespace {
const QString kPathKey = QStringLiteral("Options/PathImages");
const QString kTransferTitle = QStringLiteral("Transfert du cliché");

// A child's text with the reply's escapes undone.
QString child(const TXml& cursor, QStringView name) {
    return XmlDecodeText(XmlChildText(cursor, name));
}

QImage toQImage(const RgbImage& image) {
    return QImage(image.pixels.data(), image.width, image.height, image.width * 3,
                  QImage::Format_RGB888)
        .copy();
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
    label->setPixmap(
        QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QString tempPath(const QString& name) {
    return QDir(ReplyFolder()).filePath(name);
}

// A row of the vehicle's photos: dragged, never dropped into (a drop goes between rows).
QTreeWidgetItem* storedItem(const QStringList& texts) {
    auto* item = new QTreeWidgetItem(texts);
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
    return item;
}
} // namespace

PhotoPage::PhotoPage(PageContext& page, RecordCommands& commands, ControlFrame& frame,
                     PhotoSheet& form, RecordState& record)
    : page_(page), commands_(commands), frame_(frame), form_(form.ui()), record_(record) {
    form_.ImageNoPhoto->setPixmap(noPhotoPicture(form_.ImageNoPhoto->size()));
    form_.ImageNoPhoto->hide();
    form_.czCmdAssociateImage->setEnabled(false);
    form_.czCmdAssociateImageBlur->setEnabled(false);
    form_.czCmdUpImageVO->setEnabled(false); // until a photo is chosen
    form_.czCmdDownImageVO->setEnabled(false);
    form_.Memo->setReadOnly(true);
    worker_ = std::make_unique<PhotoWorker>();
    // A shoot is chosen at once: Shift and Ctrl extend the choice.
    form_.cListImageSource->setSelectionMode(QAbstractItemView::ExtendedSelection);
    form_.cProgressImages->setTextVisible(true);
    showProgress();
    sorter_ =
        new ListViewSort(form_.cListImageSource, {ListColumnKind::Text, ListColumnKind::DateTime});

    const auto guarded = [](auto&& step) {
        return [step](auto&&...) {
            try {
                step();
            } catch (const IoError&) {
            }
        };
    };
    QObject::connect(form_.czCmdSelPathListImage, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdSelPathListImageClick(); }));
    QObject::connect(form_.czCmdRefreshListImage, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdRefreshListImageClick(); }));
    QObject::connect(form_.czCmdAssociateImage, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { ProcAssociateImage(false); }));
    QObject::connect(form_.czCmdAssociateImageBlur, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { ProcAssociateImage(true); }));
    QObject::connect(form_.czCmdCancelImages, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdCancelImagesClick(); }));
    QObject::connect(form_.cListImageSource, &QTreeWidget::itemSelectionChanged, &page.formWidget(),
                     [this] { updateAssociateButtons(); });
    QObject::connect(form_.czCmdDefaultImageVO, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdDefaultImageVOClick(); }));
    QObject::connect(form_.czCmdDeleteImageVO, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdDeleteImageVOClick(); }));
    QObject::connect(form_.czCmdUpImageVO, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdUpImageVOClick(); }));
    QObject::connect(form_.czCmdDownImageVO, &QPushButton::clicked, &page.formWidget(),
                     guarded([this] { czCmdDownImageVOClick(); }));
    dropMove_ = new ListDropMove(form_.cListImageVO, [this](const QList<int>& rows, int target) {
        try {
            moveStoredPhotos(rows, target);
        } catch (const IoError&) {
        }
    });
    // The buttons' keys while the list has the focus, so the selection moves on without it.
    for (const auto& [key, by] : {std::pair{Qt::Key_Up, -1}, std::pair{Qt::Key_Down, 1}}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), form_.cListImageVO);
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &page.formWidget(),
                         guarded([this, by = by] { moveSelected(by); }));
    }
    QObject::connect(form_.cListImageSource, &QTreeWidget::currentItemChanged, &page.formWidget(),
                     [this](QTreeWidgetItem* item) {
                         try {
                             cListImageSourceSelectItem(item);
                         } catch (const IoError&) {
                         }
                     });
    QObject::connect(form_.cListImageVO, &QTreeWidget::currentItemChanged, &page.formWidget(),
                     [this](QTreeWidgetItem* item) {
                         updateOrderButtons();
                         try {
                             cListImageVOSelectItem(item);
                         } catch (const IoError&) {
                         }
                     });
}

PhotoPage::~PhotoPage() {
    // The form may be going already: only the worker is stopped, waiting for the file under
    // way (worker_'s destructor), whose outcome is then not linked.
    worker_.reset();
}

void PhotoPage::showNoPhoto(QLabel* image) {
    // Every record load shows it: drawn once per size.
    QPixmap& picture = noPhoto_[{image->width(), image->height()}];
    if (picture.isNull())
        picture = noPhotoPicture(image->size());
    image->setPixmap(picture);
}

int PhotoPage::fillStoredList() {
    TXml record;
    record.Source = record_.RecordDoc();
    XmlPosition(record, record_.RecordElement());
    const QString defaultName = child(record, u"NomImage");
    form_.cListImageVO->clear();
    int highest = 0;
    TXml images;
    images.Source = record_.RecordDoc();
    XmlPosition(images, u"ImageS");
    while (XmlNext(images, u"Image")) {
        const QString name = child(images, u"NomImage");
        QStringList texts{name, child(images, u"DateImage")};
        if (name == defaultName)
            texts << QStringLiteral("***");
        form_.cListImageVO->addTopLevelItem(storedItem(texts));
        bool ok = false;
        const int number = child(images, u"NumImage").trimmed().toInt(&ok);
        highest = std::max(highest, ok ? number : 0);
    }
    updateOrderButtons();
    return highest;
}

void PhotoPage::GetDataImages() {
    // The transfer log and the reduced photo belong to the vehicle they were made for; a
    // reload of the same vehicle (after a photo was linked) keeps them.
    const QString record = commands_.GetIdVO(false);
    if (record != transferRecord_) {
        abandonBatch();
        form_.Memo->clear();
        form_.VOImage->clear();
        transferRecord_ = record;
    }
    PhotoCounter = fillStoredList();
    showNoPhoto(form_.ImageVO);
    showNoPhoto(form_.ImageMini);
}

void PhotoPage::LoadInfoCliche() {
    if (form_.cListImageSource->columnCount() >= 2)
        return;
    form_.cListImageSource->setColumnCount(2);
    form_.cListImageSource->setHeaderLabels(
        {QStringLiteral("Nom du Cliché"), QStringLiteral("Date")});
    form_.cListImageSource->setColumnWidth(0, 125);
    form_.cListImageSource->setColumnWidth(1, 125);
    form_.cListImageVO->setColumnCount(3);
    form_.cListImageVO->setHeaderLabels(
        {QStringLiteral("Nom du Cliché"), QStringLiteral("Date"), QStringLiteral("***")});
    form_.cListImageVO->setColumnWidth(0, 110);
    form_.cListImageVO->setColumnWidth(1, 125);
    form_.cListImageVO->setColumnWidth(2, 40);
    for (QTreeWidget* list : {form_.cListImageSource, form_.cListImageVO}) {
        list->setHeaderHidden(false);
        list->setRootIsDecorated(false);
    }
    const QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    ShowListeImages(settings.value(kPathKey).toString());
}

void PhotoPage::ShowListeImages(const QString& folder) {
    ImagePath = folder;
    form_.cTxtPathImage->setText(folder); // the field shows its end, the folder's own name
    form_.cTxtPathImage->setToolTip(folder);
    showNoPhoto(form_.ImageSelection);
    form_.czCmdAssociateImage->setEnabled(false);
    form_.czCmdAssociateImageBlur->setEnabled(false);
    form_.cListImageSource->clear();
    if (folder.isEmpty())
        return;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& file : files) {
        const QDateTime when = file.lastModified();
        form_.cListImageSource->addTopLevelItem(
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
    ShowListeImages(form_.cTxtPathImage->text());
    fillStoredList();
}

void PhotoPage::cListImageSourceSelectItem(QTreeWidgetItem* item) {
    if (!item)
        return;
    // Upright, and decoded no larger than the preview shows it.
    const QSize box = form_.ImageSelection->size();
    const auto image = ReadCameraPicture(QDir(ImagePath).filePath(item->text(0)), nullptr,
                                         box.width(), box.height());
    if (image)
        showPicture(form_.ImageSelection, toQImage(*image));
    else
        showNoPhoto(form_.ImageSelection);
    updateAssociateButtons();
}

bool PhotoPage::allowed(QWidget* button) {
    // A button the description binds keeps to its right; the form's own ones are for all.
    const TsDesc* desc = record_.descFor(button);
    return !desc || record_.GetDataRights(desc->RightsToken);
}

void PhotoPage::cListImageVOSelectItem(QTreeWidgetItem* item) {
    const QString name = item ? item->text(0) : QString();
    if (name.isEmpty()) {
        showNoPhoto(form_.ImageVO);
        showNoPhoto(form_.ImageMini);
        return;
    }
    const WaitCursor wait;
    const QString url = Endpoint::Image(page_.URLImages(), name);
    LoadRemoteJpeg(form_.ImageVO, url);
    LoadRemoteJpeg(form_.ImageMini, url);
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
    form_.Memo->appendPlainText(line);
}

QString PhotoPage::ReductionJPG(const QString& source, const std::optional<RgbImage>& edited,
                                const QString& target, bool transfer) {
    form_.Memo->clear();
    const QString label = edited ? QStringLiteral("\"image floutée\"") : source;
    memoLine(QStringLiteral("Réduction & Transferts de : ") + label + QStringLiteral(" vers : ") +
             target);
    memoLine(QStringLiteral("Lecture de : ") + label);
    QString error;
    std::optional<RgbImage> picture = edited ? edited : ReadCameraPicture(source, &error);
    if (!picture)
        return error.isEmpty() ? QStringLiteral("Lecture impossible de ") + label : error;

    const ReducedPhoto reduced = ReducePhoto(*picture, PhotoJobThreads());
    showPicture(form_.VOImage, toQImage(reduced.photo));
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

// One camera file of a batch, from its choice to its link.
struct PhotoPage::BatchFile {
    enum class State {
        Waiting,  // not given to the worker yet (a blurred batch prepares one file at a time)
        Working,  // on the worker
        Prepared, // reduced for the blur editor, not sent
        Sent,     // both files on the photo server: to be linked
        Failed,   // a step failed: listed with its reason
        Skipped,  // not sent: cancelled, or the blur editor left without saving
        Linked,
    };
    QString source;   // the camera file's path
    QString fileName; // as the list shows it
    int number = 0;
    QString name; // PhotoName
    QString statement;
    State state = State::Waiting;
    QString error;
};

struct PhotoPage::Batch {
    int generation = 0;
    QString idVO;
    bool blur = false;
    FtpTarget server;
    QDateTime when;
    std::vector<BatchFile> files;
    std::size_t next = 0;     // the first file not resolved yet
    std::size_t underWay = 0; // the file the worker reports under way
    bool cancelled = false;
    // The worker skips the files after this one: the batch was cancelled after it.
    std::shared_ptr<std::atomic<std::size_t>> last =
        std::make_shared<std::atomic<std::size_t>>(std::numeric_limits<std::size_t>::max());
};

namespace {
int batchGeneration = 0;
}

void PhotoPage::ProcAssociateImage(bool blur) {
    if (batch_)
        return;
    std::vector<QTreeWidgetItem*> chosen;
    for (int i = 0; i < form_.cListImageSource->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = form_.cListImageSource->topLevelItem(i);
        if (item->isSelected())
            chosen.push_back(item);
    }
    if (chosen.empty() && form_.cListImageSource->currentItem())
        chosen.push_back(form_.cListImageSource->currentItem());
    if (chosen.empty())
        return;
    const QString idVO = commands_.GetIdVO(true);
    if (idVO.isEmpty())
        return;

    auto batch = std::make_shared<Batch>();
    batch->generation = ++batchGeneration;
    batch->idVO = idVO;
    batch->blur = blur;
    batch->when = QDateTime::currentDateTime();
    batch->server = PhotoServer(SettingsFilePath(), !page_.ProxyText().isEmpty());
    for (QTreeWidgetItem* item : chosen) {
        BatchFile file;
        file.fileName = item->text(0);
        file.source = QDir(ImagePath).filePath(file.fileName);
        file.number = ++PhotoCounter;
        file.name = PhotoName(idVO, file.number);
        file.statement = PhotoLinkInsert(idVO, file.number, file.name, batch->when);
        if (file.statement.isEmpty())
            return; // no stored vehicle number: nothing can be linked
        batch->files.push_back(std::move(file));
    }
    batch_ = batch;
    form_.Memo->clear();
    updateAssociateButtons();
    // Without the blur editor every file goes to the worker now; with it, one after another
    // as the user leaves each editor (advance).
    if (!blur)
        for (std::size_t i = 0; i < batch->files.size(); ++i)
            postJob(batch, i, std::nullopt, true);
    showProgress();
    advance();
}

void PhotoPage::postJob(const std::shared_ptr<Batch>& batch, std::size_t index,
                        const std::optional<RgbImage>& edited, bool send) {
    BatchFile& file = batch->files[index];
    file.state = BatchFile::State::Working;
    const int generation = batch->generation;
    const PhotoFiles files = PhotoFilesIn(ReplyFolder(), file.name + QStringLiteral(".jpg"));
    std::optional<FtpTarget> server;
    if (send)
        server = batch->server;
    QObject* results = &results_;
    // The worker gets values only; it hands its outcome back to this thread's event loop,
    // where a batch that has gone (another record, the control closed) ignores it.
    worker_->post([=, this, source = file.source, last = batch->last] {
        const auto back = [&](auto&& step) {
            QMetaObject::invokeMethod(results, step, Qt::QueuedConnection);
        };
        if (index > last->load()) {
            back([=, this] {
                if (batch_ && batch_->generation == generation)
                    jobDone(batch_, index, {QString(), {}}, false);
            });
            return;
        }
        back([=, this] {
            if (batch_ && batch_->generation == generation) {
                batch_->underWay = index;
                showProgress();
            }
        });
        PhotoJobOutcome outcome = RunPhotoJob(source, edited, files, server);
        back([=, this, outcome = std::move(outcome)] {
            if (batch_ && batch_->generation == generation)
                jobDone(batch_, index, outcome, send);
        });
    });
}

void PhotoPage::jobDone(const std::shared_ptr<Batch>& batch, std::size_t index,
                        const PhotoJobOutcome& outcome, bool sent) {
    BatchFile& file = batch->files[index];
    if (file.state == BatchFile::State::Skipped)
        return advance(); // given up while it ran (cancelled, or the server refused a link)
    if (!outcome.error.isEmpty()) {
        file.state = BatchFile::State::Failed;
        file.error = outcome.error;
    } else if (outcome.photo.empty()) {
        file.state = BatchFile::State::Skipped; // stopped before it started
    } else {
        file.state = sent ? BatchFile::State::Sent : BatchFile::State::Prepared;
        showPicture(form_.VOImage, toQImage(outcome.photo));
    }
    advance();
}

// Resolves the files in the list's order as far as the worker has come: links what was sent,
// lists what failed, runs the blur editor on what was prepared. Re-entered from the event loop
// the requests and the editor run: the outer call goes on.
void PhotoPage::advance() {
    if (advancing_)
        return;
    advancing_ = true;
    const std::shared_ptr<Batch> batch = batch_;
    while (batch && batch == batch_ && batch->next < batch->files.size()) {
        BatchFile& file = batch->files[batch->next];
        using State = BatchFile::State;
        const QString target = file.name + QStringLiteral(".jpg");
        if (file.state == State::Waiting) {
            if (!batch->cancelled) {
                postJob(batch, batch->next, std::nullopt, false); // reduced first, for the editor
                break;
            }
            file.state = State::Skipped;
        }
        if (file.state == State::Working)
            break;
        if ((file.state == State::Sent || file.state == State::Prepared) && !CursorIsDefault()) {
            // Another command is waiting on the server and these events come from its
            // request's loop: the link (or the editor) waits until it is done.
            QTimer::singleShot(100, &results_, [this] { advance(); });
            break;
        }
        if (file.state == State::Prepared) {
            const QString caption =
                QStringLiteral("Formulaire de Floutage pour la plaque minéralogique du ") +
                frame_.JvXPBtnNewVO()->text() + QStringLiteral(" N°") + frame_.xcInfoNVO()->text();
            const std::optional<RgbImage> edited = runBlurEditor(caption, tempPath(target));
            if (batch != batch_)
                break;
            if (edited) {
                postJob(batch, batch->next, edited, true);
                continue;
            }
            file.state = State::Skipped; // left without saving: nothing is sent
            memoLine(file.fileName + QStringLiteral(" : non transféré (floutage abandonné)."));
        } else if (file.state == State::Failed) {
            memoLine(QStringLiteral("Réduction & Transferts de : ") + file.source +
                     QStringLiteral(" vers : ") + target);
            memoLine(QStringLiteral("Échec : ") + file.error);
        } else if (file.state == State::Sent) {
            memoLine(QStringLiteral("Réduction & Transferts de : ") + file.source +
                     QStringLiteral(" vers : ") + target);
            memoLine(QStringLiteral("...Transfert Terminé."));
            if (!linkPhoto(*batch, file) && batch == batch_) {
                // The server refused: the banner says why, and the rest is neither sent nor linked.
                memoLine(QStringLiteral("Lien refusé : ") + page_.http().outcomeText());
                batch->cancelled = true;
                batch->last->store(batch->next);
                for (std::size_t i = batch->next + 1; i < batch->files.size(); ++i)
                    batch->files[i].state = State::Skipped;
            }
        }
        if (batch != batch_)
            break;
        ++batch->next;
        showProgress();
    }
    if (batch && batch == batch_ && batch->next == batch->files.size())
        finishBatch();
    advancing_ = false;
}

// Posts the link of a file whose two pictures reached the photo server; the vehicle's first
// photo becomes its default. False when the server refused.
bool PhotoPage::linkPhoto(Batch& batch, BatchFile& file) {
    frame_.LbDebugInfo2()->setText(file.statement);
    const PhotoFiles files = PhotoFilesIn(ReplyFolder(), file.name + QStringLiteral(".jpg"));
    QFile photo(files.photoPath), thumb(files.thumbnailPath);
    if (!photo.open(QIODevice::ReadOnly) || !thumb.open(QIODevice::ReadOnly)) {
        file.state = BatchFile::State::Failed;
        file.error = QStringLiteral("Lecture impossible du cliché réduit ") + files.photoName;
        memoLine(QStringLiteral("Échec : ") + file.error);
        return true;
    }
    MultipartForm form = PhotoPostForm(files, file.statement, photo.readAll(), thumb.readAll());
    // The pictures are on the photo server already: the link is what must not be lost. Keyed
    // by the batch's vehicle, which may no longer be the one on screen.
    JournalKey linkKey;
    if (record_.journal()) {
        linkKey =
            record_.journal()->key(JournalKind::PhotoLink, QStringLiteral("photos"), file.name);
        linkKey.record = batch.idVO + QLatin1Char('/');
        record_.journal()->keep(linkKey, file.statement, true);
    }
    const WaitCursor wait;
    page_.http().HttpPost(
        Endpoint::InsertPost(
            record_.journal() ? record_.journal()->requestKey(linkKey, file.statement) : QString()),
        ReplyFilePath(ReplyFile::Insert), std::move(form));
    if (!page_.http().outcomeText().isEmpty())
        return false;
    if (record_.journal())
        record_.journal()->acknowledge(linkKey);
    file.state = BatchFile::State::Linked;
    if (&batch != batch_.get())
        return true; // another record is on screen now: its lists are not this vehicle's
    auto* item = storedItem(
        QStringList{file.name, batch.when.toString(QStringLiteral("dd/MM/yy hh:mm:ss"))});
    form_.cListImageVO->addTopLevelItem(item);
    updateOrderButtons();
    if (form_.cListImageVO->topLevelItemCount() == 1) {
        item->setText(2, QStringLiteral("***"));
        if (SetDefaultImageVO(file.name))
            commands_.UpdateView(false);
    }
    return true;
}

void PhotoPage::finishBatch() {
    const std::shared_ptr<Batch> batch = std::move(batch_);
    QStringList failed;
    int linked = 0;
    for (const BatchFile& file : batch->files) {
        if (file.state == BatchFile::State::Failed)
            failed << file.fileName + QStringLiteral(" : ") + file.error;
        linked += file.state == BatchFile::State::Linked;
    }
    if (batch->files.size() > 1)
        memoLine(
            QStringLiteral("%1 cliché(s) lié(s) sur %2.").arg(linked).arg(batch->files.size()));
    // The counter follows what was numbered, even after a reload of the record set it back.
    PhotoCounter = std::max(PhotoCounter, batch->files.back().number);
    showProgress();
    updateAssociateButtons();
    if (failed.size() == 1 && batch->files.size() == 1)
        ShowWarning(&page_.formWidget(), batch->files.front().error, kTransferTitle);
    else if (!failed.isEmpty())
        ShowWarning(&page_.formWidget(),
                    QStringLiteral("Ces clichés n'ont pas été transférés :\n") +
                        failed.join(QLatin1Char('\n')),
                    kTransferTitle);
}

void PhotoPage::czCmdCancelImagesClick() {
    if (!batch_ || batch_->cancelled)
        return;
    batch_->cancelled = true;
    // The file under way, as this thread knows it, is the last one sent; the worker skips the
    // ones after it (each still reports, so none is left waiting). One it started before it
    // heard of the cancel is not linked.
    const std::size_t current = std::max(batch_->next, batch_->underWay);
    batch_->last->store(current);
    for (std::size_t i = current + 1; i < batch_->files.size(); ++i)
        batch_->files[i].state = BatchFile::State::Skipped;
    memoLine(QStringLiteral("Transfert annulé : le cliché en cours est le dernier."));
    showProgress();
    advance();
}

void PhotoPage::abandonBatch() {
    if (!batch_)
        return;
    batch_.reset();
    worker_->dropQueued();
    worker_->waitIdle(); // its outcome comes back to no batch, and is not linked
    showProgress();
    updateAssociateButtons();
}

void PhotoPage::showProgress() {
    const bool on = batch_ != nullptr;
    form_.cProgressImages->setVisible(on);
    form_.cLbProgressImage->setVisible(on);
    form_.czCmdCancelImages->setVisible(on);
    if (!on)
        return;
    const int total = int(batch_->files.size());
    const int current = std::min(total, int(std::max(batch_->next, batch_->underWay)) + 1);
    form_.cProgressImages->setRange(0, total);
    form_.cProgressImages->setValue(int(batch_->next));
    form_.cProgressImages->setFormat(QStringLiteral("%1 / %2").arg(current).arg(total));
    form_.cLbProgressImage->setText(batch_->files[std::size_t(current - 1)].fileName);
    form_.czCmdCancelImages->setEnabled(!batch_->cancelled);
}

void PhotoPage::updateAssociateButtons() {
    const bool any = !form_.cListImageSource->selectedItems().isEmpty();
    for (QPushButton* button : {form_.czCmdAssociateImage, form_.czCmdAssociateImageBlur})
        button->setEnabled(!batch_ && any && allowed(button));
    updateOrderButtons();
}

bool PhotoPage::mayOrder() {
    // The server's rule: whoever may choose the default photo, by its field or a photo command.
    bool described = false;
    for (QWidget* control : std::initializer_list<QWidget*>{
             form_.cNomImage, form_.czCmdAssociateImage, form_.czCmdAssociateImageBlur,
             form_.czCmdDefaultImageVO, form_.czCmdDeleteImageVO}) {
        const TsDesc* desc = record_.descFor(control);
        if (!desc)
            continue;
        described = true;
        if (record_.GetDataRights(desc->RightsToken))
            return true;
    }
    return !described;
}

void PhotoPage::updateOrderButtons() {
    const bool on = mayOrder();
    QTreeWidgetItem* item = form_.cListImageVO->currentItem();
    const int row = item ? form_.cListImageVO->indexOfTopLevelItem(item) : -1;
    const int count = form_.cListImageVO->topLevelItemCount();
    QWidget* focused = QApplication::focusWidget();
    form_.czCmdUpImageVO->setEnabled(on && row > 0);
    form_.czCmdDownImageVO->setEnabled(on && row >= 0 && row + 1 < count);
    if (dropMove_)
        dropMove_->setEnabled(on);
    // A button that reached the end of the list hands the focus to the list, whose keys go on.
    if ((focused == form_.czCmdUpImageVO || focused == form_.czCmdDownImageVO) &&
        !focused->isEnabled())
        form_.cListImageVO->setFocus();
}

QStringList PhotoPage::storedNames() const {
    QStringList names;
    for (int i = 0; i < form_.cListImageVO->topLevelItemCount(); ++i)
        names << form_.cListImageVO->topLevelItem(i)->text(0);
    return names;
}

void PhotoPage::czCmdUpImageVOClick() {
    moveSelected(-1);
}

void PhotoPage::czCmdDownImageVOClick() {
    moveSelected(1);
}

void PhotoPage::moveSelected(int by) {
    QTreeWidgetItem* item = form_.cListImageVO->currentItem();
    if (!item)
        return;
    const int row = form_.cListImageVO->indexOfTopLevelItem(item);
    if (row + by < 0 || row + by >= form_.cListImageVO->topLevelItemCount())
        return;
    moveStoredPhotos({row}, by < 0 ? row - 1 : row + 2);
}

void PhotoPage::moveStoredPhotos(const QList<int>& rows, int target) {
    if (rows.isEmpty() || !mayOrder())
        return;
    const QStringList names = storedNames();
    const QStringList order = MovedNames(names, rows, target);
    if (order != names)
        SendImageOrder(order, names.value(rows.front()));
}

bool PhotoPage::SendImageOrder(const QStringList& order, const QString& selected) {
    const QString idVO = commands_.GetIdVO(true);
    if (idVO.isEmpty())
        return false;
    const QString query = ImageOrderQuery(idVO, order);
    if (query.isEmpty())
        return false;
    // Guarded: the reload may delete the control that had the focus.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    QTreeWidget* list = form_.cListImageVO;
    // Shown as the user put it while the server answers; its answer decides what stays.
    {
        const QSignalBlocker quiet(list);
        std::vector<QTreeWidgetItem*> items;
        while (list->topLevelItemCount() > 0)
            items.push_back(list->takeTopLevelItem(0));
        for (const QString& name : order)
            for (QTreeWidgetItem*& item : items)
                if (item && item->text(0) == name) {
                    list->addTopLevelItem(std::exchange(item, nullptr));
                    break;
                }
        for (QTreeWidgetItem* item : items)
            if (item)
                list->addTopLevelItem(item);
        const auto moved = list->findItems(selected, Qt::MatchExactly, 0);
        if (!moved.isEmpty())
            list->setCurrentItem(moved.front());
    }
    frame_.LbDebugInfo2()->setText(query);
    PendingEdits* journal = record_.journal();
    JournalKey key;
    if (journal) {
        // One entry per vehicle: a later order replaces one that is still waiting.
        key = journal->key(JournalKind::PhotoOrder, QStringLiteral("photos"),
                           QStringLiteral("order"));
        journal->keep(key, query, false);
    }
    // Busy: a batch's next link waits until the order and the reload are done.
    const WaitCursor wait;
    page_.http().HttpExecute(
        Endpoint::ImageOrder(page_.BaseHRef(), query,
                             journal ? journal->requestKey(key, query) : QString()),
        ReplyFilePath(ReplyFile::Update));
    const bool taken = page_.http().outcomeText().isEmpty();
    if (taken) {
        if (journal)
            journal->acknowledge(key);
        commands_.UpdateView(false); // the numbers and the default photo as stored now
    } else {
        fillStoredList(); // the order as stored; the banner says why it stays
    }
    const auto found = list->findItems(selected, Qt::MatchExactly, 0);
    if (!found.isEmpty())
        list->setCurrentItem(found.front());
    updateOrderButtons();
    if (focused && focused->isVisible() && focused->isEnabled())
        focused->setFocus();
    else if (focused == form_.czCmdUpImageVO || focused == form_.czCmdDownImageVO)
        list->setFocus();
    return taken;
}

bool PhotoPage::SetDefaultImageVO(const QString& name) {
    const QString idVO = commands_.GetIdVO(true);
    if (idVO.isEmpty())
        return false;
    const QString statement = DefaultPhotoUpdate(idVO, name);
    if (statement.isEmpty())
        return false;
    frame_.LbDebugInfo2()->setText(statement);
    return SendJournalledUpdate(page_, record_.journal(), JournalKind::PhotoLink,
                                QStringLiteral("photos"), QStringLiteral("default"), statement,
                                ReplyFile::Update);
}

void PhotoPage::czCmdDefaultImageVOClick() {
    QTreeWidgetItem* item = form_.cListImageVO->currentItem();
    if (!item || item->text(0).isEmpty())
        return;
    // The default photo is the one buyers see first: choosing it puts it first.
    const QString name = item->text(0);
    QStringList order = storedNames();
    order.removeAll(name);
    order.prepend(name);
    SendImageOrder(order, name);
}

void PhotoPage::czCmdDeleteImageVOClick() {
    QTreeWidgetItem* item = form_.cListImageVO->currentItem();
    if (!item || item->text(0).isEmpty())
        return;
    const QString idVO = commands_.GetIdVO(true);
    if (idVO.isEmpty())
        return;
    const QString name = item->text(0);
    const QString statement = PhotoLinkDelete(idVO, name);
    if (statement.isEmpty())
        return;
    frame_.LbDebugInfo2()->setText(statement);
    if (!SendJournalledUpdate(page_, record_.journal(), JournalKind::PhotoLink,
                              QStringLiteral("photos"), QStringLiteral("delete ") + name, statement,
                              ReplyFile::Delete))
        return;
    const QString current = form_.cNomImage->text();
    if (name == current) {
        QStringList names;
        for (int i = 0; i < form_.cListImageVO->topLevelItemCount(); ++i)
            names << form_.cListImageVO->topLevelItem(i)->text(0);
        if (!SetDefaultImageVO(DefaultAfterDelete(names, name, current)))
            return;
    }
    commands_.UpdateView(false);
}

} // namespace zelvan
