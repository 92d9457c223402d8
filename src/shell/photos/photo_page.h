#pragma once
// The photo tab (Sheet06): the JPEG files of a local folder and the photos linked to the
// vehicle, their previews, and attaching a local file to the vehicle: reduced to 640 x 480
// with a 120 x 90 thumbnail, optionally blurred, sent by FTP to the photo server, posted to
// the server with the statement that links it, made the default when it is the first.
// TAxZelvan owns one and publishes its steps under the system's names.
//
// Failures: a picture that cannot be read or written, or an FTP transfer that fails, stops
// the association before anything is posted (the memo and a warning box say why); a refused
// HTTP step leaves the lists and the default as they were (the banner says why).

#include "photos/rgb_image.h"

#include <QPixmap>
#include <QString>
#include <functional>
#include <map>
#include <optional>

class QLabel;
class QWidget;
class QTreeWidget;
class QTreeWidgetItem;
class RecordView;
class PageContext;
class RecordCommands;
class ListViewSort;
namespace Ui {
class TAxZelvan;
}

class PhotoPage {
public:
    PhotoPage(PageContext& page, RecordCommands& commands, Ui::TAxZelvan& ui, RecordView& view);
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
    QString ReductionJPG(const QString& source, const std::optional<RgbImage>& edited, const QString& target,
                         bool transfer);
    void ProcAssociateImage(bool blur);
    bool SetDefaultImageVO(const QString& name);
    void czCmdDefaultImageVOClick();
    void czCmdDeleteImageVOClick();

    int PhotoCounter = 0;
    QString ImagePath; // the local folder shown

    // The blur editor as the association runs it; tests replace it to answer without a window.
    // Answers the edited picture when the user saved, nullopt when he left.
    using BlurEditor = std::function<std::optional<RgbImage>(const QString& caption, const QString& photoFile)>;
    void setBlurEditor(BlurEditor editor) { blurEditor_ = std::move(editor); }

private:
    // Rebuilds the vehicle's photo list; answers the highest photo number.
    int fillStoredList();
    bool allowed(QWidget* button);
    void showNoPhoto(QLabel* image);
    void memoLine(const QString& line);
    std::optional<RgbImage> runBlurEditor(const QString& caption, const QString& photoFile);

    PageContext& page_;
    RecordCommands& commands_;
    Ui::TAxZelvan& ui_;
    RecordView& view_;
    ListViewSort* sorter_ = nullptr;
    BlurEditor blurEditor_;
    std::map<std::pair<int, int>, QPixmap> noPhoto_;
    QString transferRecord_; // the vehicle the transfer log and reduced photo are of
};
