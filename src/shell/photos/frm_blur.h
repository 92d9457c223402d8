#pragma once
// The plate blur editor: a modal window that shows a photo, lets the user mark the number
// plate with one press-drag-release, blurs a slanted band inside the marked rectangle and
// lets him tune its strength, thickness and slant before accepting. The caller creates it
// for one photo, loads the photo, runs it modally, then reads SaveRequested() and, when set,
// takes picture(); it owns and destroys the window.
//
// Failures: a photo that is not in true colour (a grey-scale or indexed file) is shown, but
// blurring it puts up the warning "GBlur only works for 24-bit bitmaps" and leaves it as it
// was.

#include "photos/rgb_image.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace zelvan {

class BlurPictureView;

class TFrmBlur : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBlur(QWidget* owner);
    ~TFrmBlur() override;

    // Puts the picture file into Image1, forgetting the last selection; false (and nothing
    // changed) when it cannot be read.
    bool loadPhoto(const QString& jpegPath);
    // Image1's picture as edited.
    RgbImage picture() const { return picture_; }
    bool SaveRequested() const { return saveRequested_; }

    // Picture coordinates; the view reports the left button.
    void Image1MouseDown(QPoint at);
    void Image1MouseMove(QPoint at);
    void Image1MouseUp(QPoint at);
    void TrackBar1Change();
    void TrackBar2Change();
    void BtnInversionClick();
    void BtnSaveClick();
    void BtnQuitClick();
    void BtnLoadImageClick();

private:
    // The rectangle spanned by the gesture's two points, clipped to the picture.
    QRect SelectionBounds() const;
    void DrawSelectionFrame();
    void TakeSelection();
    void ApplyBlur();

    BlurPictureView* Image1;
    BlurPictureView* Image2;
    BlurPictureView* Image3;
    QLabel* Label1;
    QLabel* Label2;
    QSlider* TrackBar1;
    QSlider* TrackBar2;
    QPushButton* BtnLoadImage;
    QPushButton* BtnSave;
    QPushButton* BtnQuit;
    QPushButton* BtnInversion;
    QPlainTextEdit* Memo1;

    RgbImage picture_;
    bool trueColour_ = true;
    QPoint start_{-1, -1};
    QPoint end_{-1, -1};
    bool descending_ = false;
    bool frameShown_ = false;
    bool dragging_ = false;
    QRect selection_;
    RgbImage taken_;   // Image2: the selection as taken, unblurred
    RgbImage blurred_; // Image3: empty until a selection has been taken
    bool saveRequested_ = false;
};

} // namespace zelvan
