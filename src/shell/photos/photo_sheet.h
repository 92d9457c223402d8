#pragma once
// The photo tab's declared widgets (photo_sheet.ui): lists, previews, buttons, progress and memo.
// Its form is set up on the frame's own Sheet06, so the widgets keep the names the frame gave
// them. Three columns of fixed places (the camera folder's list and preview, the folder and
// transfer buttons, the vehicle's list and previews), and under them the transfer log, the
// tab's whole width and whatever height the window leaves, so its lines do not wrap.

#include <memory>

class QWidget;
namespace Ui {
class PhotoSheet;
}

namespace zelvan {

class PhotoSheet {
public:
    explicit PhotoSheet(QWidget& sheet);
    ~PhotoSheet();
    PhotoSheet(const PhotoSheet&) = delete;
    PhotoSheet& operator=(const PhotoSheet&) = delete;

    Ui::PhotoSheet& ui() const { return *ui_; }

private:
    std::unique_ptr<Ui::PhotoSheet> ui_;
};

} // namespace zelvan
