#include "shell/photos/photo_sheet.h"

#include "ui_photo_sheet.h"

namespace zelvan {

PhotoSheet::PhotoSheet(QWidget& sheet) : ui_(std::make_unique<Ui::PhotoSheet>()) {
    ui_->setupUi(&sheet);
}

PhotoSheet::~PhotoSheet() = default;

} // namespace zelvan
