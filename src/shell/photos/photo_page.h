#pragma once
// The photo tab (Sheet06): the JPEG files of a local folder and the photos linked to the
// vehicle, their previews (upright, by the files' Exif orientation), and attaching the local
// files selected to the vehicle, in the list's order: each reduced to 640 x 480 with a
// 120 x 90 thumbnail, optionally blurred (one editor after another), sent by FTP to the photo
// server, posted to the server with the statement that links it, the vehicle's first made its
// default. TAxZelvan owns one and publishes its steps under the system's names.
//
// The reductions and transfers run on a worker thread; the links are posted from the GUI
// thread through the request layer, in the list's order, each once both of its files reached
// the photo server, and never while another command shows the busy cursor (its request runs
// the event loop the worker's results come back through). A progress bar shows "3 / 12" and
// the file under way; "Annuler la suite" stops after it. Leaving the record or closing the control
// drops what is queued and waits for the file under way, which is then not linked: nothing is half
// linked.
//
// The vehicle's photos are put in the order buyers see them by drag and drop in their list, or
// by "Monter" / "Descendre" (Alt+Up / Alt+Down in the list) for the selected one; the first is
// the default photo. Each move is sent at once (AxImageOrder, journalled as every write until
// the server takes it): taken, the record is read again and the photo moved stays selected;
// refused, the list shows the order as stored and the banner says why. Moves are for whoever
// may choose the default photo; "Cliché par défaut" puts the selected photo first.
//
// Failures: a picture that cannot be read or written, or an FTP transfer that fails, stops
// that file before anything is posted; the others go on, and at the end the memo and one
// warning box list each failed file with its reason. A refused HTTP step leaves the lists and
// the default as they were (the banner says why) and stops what is left of the batch.

#include "photos/rgb_image.h"

#include <QDateTime>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QWidget;
class QTreeWidget;
class QTreeWidgetItem;
namespace Ui {
class PhotoSheet;
}

namespace zelvan {

class RecordState;
class PageContext;
class RecordCommands;
class ListViewSort;
class ListDropMove;
class PhotoWorker;
struct PhotoJobOutcome;
class ControlFrame;
class PhotoSheet;

class PhotoPage {
public:
    PhotoPage(PageContext& page, RecordCommands& commands, ControlFrame& frame, PhotoSheet& form,
              RecordState& record);
    ~PhotoPage();
    PhotoPage(const PhotoPage&) = delete;
    PhotoPage& operator=(const PhotoPage&) = delete;

    void GetDataImages();
    void LoadInfoCliche();
    void ShowListeImages(const QString& folder);
    void czCmdSelPathListImageClick();
    void czCmdRefreshListImageClick();
    void cListImageSourceSelectItem(QTreeWidgetItem* item);
    void cListImageVOSelectItem(QTreeWidgetItem* item);
    // Shows the JPEG at `url` in `image`, or the no-photo picture on any failure.
    void LoadRemoteJpeg(QLabel* image, const QString& url);

    // Reduces `source` (a file, or the blur editor's picture when nullopt) into
    // TEMP/target and its thumbnail; with `transfer`, sends both by FTP. Empty when done,
    // else why not.
    QString ReductionJPG(const QString& source, const std::optional<RgbImage>& edited,
                         const QString& target, bool transfer);
    // Starts sending the local files selected, in the list's order (see above); returns at
    // once. Nothing starts while a batch runs.
    void ProcAssociateImage(bool blur);
    // A batch is under way (its files are being reduced, sent or linked).
    bool transferring() const { return batch_ != nullptr; }
    // Stops after the file under way: it is still linked, the ones after it are not sent.
    void czCmdCancelImagesClick();
    bool SetDefaultImageVO(const QString& name);
    void czCmdUpImageVOClick();
    void czCmdDownImageVOClick();
    // Stores the vehicle's photos in `order` (every name of its list), `selected` chosen again
    // after; true when the server took it.
    bool SendImageOrder(const QStringList& order, const QString& selected);
    void czCmdDefaultImageVOClick();
    void czCmdDeleteImageVOClick();

    int PhotoCounter = 0;
    QString ImagePath; // the local folder shown

    // The blur editor as the association runs it; tests replace it to answer without a window.
    // Answers the edited picture when the user saved, nullopt when he left.
    using BlurEditor =
        std::function<std::optional<RgbImage>(const QString& caption, const QString& photoFile)>;
    void setBlurEditor(BlurEditor editor) { blurEditor_ = std::move(editor); }

private:
    struct Batch;
    struct BatchFile;
    void postJob(const std::shared_ptr<Batch>& batch, std::size_t index,
                 const std::optional<RgbImage>& edited, bool send);
    void jobDone(const std::shared_ptr<Batch>& batch, std::size_t index,
                 const PhotoJobOutcome& outcome, bool sent);
    void advance();
    bool linkPhoto(Batch& batch, BatchFile& file);
    void finishBatch();
    // Leaving the record or closing: what is queued is dropped, the file under way waited for.
    void abandonBatch();
    void showProgress();
    void updateAssociateButtons();
    // The list's rows at `rows` moved before the row `target`, and sent.
    void moveStoredPhotos(const QList<int>& rows, int target);
    void moveSelected(int by);
    void updateOrderButtons();
    bool mayOrder();
    QStringList storedNames() const;

    // Rebuilds the vehicle's photo list; answers the highest photo number.
    int fillStoredList();
    bool allowed(QWidget* button);
    void showNoPhoto(QLabel* image);
    void memoLine(const QString& line);
    std::optional<RgbImage> runBlurEditor(const QString& caption, const QString& photoFile);

    PageContext& page_;
    RecordCommands& commands_;
    ControlFrame& frame_;
    Ui::PhotoSheet& form_;
    RecordState& record_;
    ListViewSort* sorter_ = nullptr;
    ListDropMove* dropMove_ = nullptr;
    BlurEditor blurEditor_;
    std::map<std::pair<int, int>, QPixmap> noPhoto_;
    QString transferRecord_; // the vehicle the transfer log and reduced photo are of

    std::shared_ptr<Batch> batch_;
    bool advancing_ = false;
    QObject results_; // the worker's results come back through its thread's events
    std::unique_ptr<PhotoWorker> worker_; // last: it goes first, waiting for the file under way
};

} // namespace zelvan
