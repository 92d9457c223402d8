#include "shell/photos/frm_blur.h"

#include "photos/plate_blur.h"
#include "platform/qt/message_box.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace zelvan {

// A picture shown unscaled from its top-left corner, with the selection frame drawn over it
// while the user drags. Reports the left button's press, moves and release in picture
// coordinates.
class BlurPictureView : public QWidget {
public:
    using Report = std::function<void(QPoint)>;

    explicit BlurPictureView(QWidget* parent) : QWidget(parent) {}

    void setPicture(const RgbImage& picture) {
        shown_ = QImage(picture.width, picture.height, QImage::Format_RGB888);
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(shown_.scanLine(y), picture.at(0, y), std::size_t(picture.width) * 3);
        update();
    }
    // An empty rectangle shows no frame.
    void setFrame(const QRect& frame) {
        frame_ = frame;
        update();
    }
    void onMouse(Report down, Report move, Report up) {
        down_ = std::move(down);
        move_ = std::move(move);
        up_ = std::move(up);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, shown_);
        if (frame_.isEmpty())
            return;
        // A focus frame: dots alternating with the pixels' inverse would be the XOR look; a
        // black-on-white dotted line reads the same on any photo.
        const int l = frame_.left(), t = frame_.top();
        const int r = l + frame_.width() - 1, b = t + frame_.height() - 1;
        const auto edges = [&] {
            painter.drawLine(l, t, r, t);
            painter.drawLine(r, t, r, b);
            painter.drawLine(r, b, l, b);
            painter.drawLine(l, b, l, t);
        };
        painter.setPen(QPen(Qt::white, 0));
        edges();
        QPen dots(Qt::black, 0, Qt::CustomDashLine);
        dots.setDashPattern({1, 1});
        painter.setPen(dots);
        edges();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && down_)
            down_(at(event));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (move_)
            move_(at(event));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && up_)
            up_(at(event));
    }

private:
    static QPoint at(const QMouseEvent* event) {
        const QPointF p = event->position();
        return {int(std::floor(p.x())), int(std::floor(p.y()))};
    }

    QImage shown_;
    QRect frame_;
    Report down_, move_, up_;
};

namespace {

const QStringList& instructions() {
    static const QStringList lines{
        QStringLiteral("Pour le Floutage en 2 Clics..."),
        QString(),
        QStringLiteral("Procédez comme suit :"),
        QStringLiteral("-----------------------------"),
        QString(),
        QString(),
        QStringLiteral("-> 1er clic : sélectionnez le côté "),
        QStringLiteral("supérieur de la plaque"),
        QString(),
        QStringLiteral("-> 2nd clic : sélectionnez le côté "),
        QStringLiteral("inférieur"),
        QString(),
        QStringLiteral("C'est Fait !!!"),
        QString(),
        QString(),
        QStringLiteral("Ajustez ensuite éventuellement le "),
        QStringLiteral("facteur de floutage & la taille de "),
        QStringLiteral("la zone ..."),
    };
    return lines;
}

bool trueColourFormat(QImage::Format format) {
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return false;
    default:
        return true;
    }
}

RgbImage fromQImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    RgbImage out(rgb.width(), rgb.height());
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.at(0, y), rgb.constScanLine(y), std::size_t(out.width) * 3);
    return out;
}

RgbImage copyRect(const RgbImage& from, const QRect& rect) {
    if (rect.isEmpty())
        return {};
    RgbImage out(rect.width(), rect.height());
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.at(0, y), from.at(rect.left(), rect.top() + y), std::size_t(out.width) * 3);
    return out;
}

void pasteAt(RgbImage& into, const RgbImage& piece, QPoint topLeft) {
    for (int y = 0; y < piece.height; ++y)
        std::memcpy(into.at(topLeft.x(), topLeft.y() + y), piece.at(0, y),
                    std::size_t(piece.width) * 3);
}

} // namespace

TFrmBlur::TFrmBlur(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QFont buttonFont(QStringLiteral("Comic Sans MS"), 10);
    buttonFont.setBold(true);

    const auto view = [this](const char* name, QRect place) {
        auto* v = new BlurPictureView(this);
        v->setObjectName(QLatin1String(name));
        v->setGeometry(place);
        return v;
    };
    Image1 = view("Image1", {0, 0, 640, 480});
    Image2 = view("Image2", {696, 80, 156, 105});
    Image3 = view("Image3", {696, 232, 156, 97});
    Image1->onMouse([this](QPoint p) { Image1MouseDown(p); },
                    [this](QPoint p) { Image1MouseMove(p); },
                    [this](QPoint p) { Image1MouseUp(p); });

    const auto label = [this](const char* name, QPoint place, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->move(place);
        l->adjustSize();
        return l;
    };
    Label1 = label("Label1", {648, 0}, QStringLiteral("Facteur de Floutage :"));
    Label2 = label("Label2", {648, 56}, QStringLiteral("Taille Maximale de de la Zone :"));

    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setGeometry(640, 16, 225, 41);
    TrackBar1->setRange(2, 10);
    TrackBar1->setValue(5);
    TrackBar1->setPageStep(2);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);

    TrackBar2 = new QSlider(Qt::Vertical, this);
    TrackBar2->setObjectName(QStringLiteral("TrackBar2"));
    TrackBar2->setGeometry(648, 80, 41, 225);
    TrackBar2->setRange(1, 100);
    TrackBar2->setValue(30);
    TrackBar2->setSingleStep(5);
    TrackBar2->setPageStep(2);
    TrackBar2->setTickPosition(QSlider::TicksRight);
    TrackBar2->setTickInterval(5);
    // Smallest thickness at the top, the down key thickening, as the system's track bar.
    TrackBar2->setInvertedAppearance(true);
    TrackBar2->setInvertedControls(true);

    const auto button = [&](const char* name, int y, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(680, y, 217, 25);
        b->setFont(buttonFont);
        return b;
    };
    BtnLoadImage = button("BtnLoadImage", 368, QStringLiteral("Charger une Image"));
    BtnSave = button("BtnSave", 400, QStringLiteral("Sauver et Transférer l'Image"));
    BtnQuit = button("BtnQuit", 432, QStringLiteral("Quitter"));
    BtnInversion = button("BtnInversion", 464, QStringLiteral("Inverser la Zone de Floutage"));
    BtnLoadImage->hide();
    BtnInversion->setEnabled(false);

    // Created last, so it lies over the previews until the first selection hides it.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(688, 80, 201, 281);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFont(QFont(QStringLiteral("Comic Sans MS"), 8));
    QPalette memoColours = Memo1->palette();
    memoColours.setColor(QPalette::Text, QColor(0, 128, 128));
    Memo1->setPalette(memoColours);
    Memo1->setPlainText(instructions().join(QLatin1Char('\n')));

    taken_ = RgbImage(10, 10);
    Image2->setPicture(taken_);

    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });
    connect(BtnInversion, &QPushButton::clicked, this, [this] { BtnInversionClick(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnQuit, &QPushButton::clicked, this, [this] { BtnQuitClick(); });
    connect(BtnLoadImage, &QPushButton::clicked, this, [this] { BtnLoadImageClick(); });

    QRect contents;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(this))
            contents |= child->geometry();
    setFixedSize(contents.right() + 1, contents.bottom() + 1);
}

TFrmBlur::~TFrmBlur() = default;

bool TFrmBlur::loadPhoto(const QString& jpegPath) {
    const QImage image(jpegPath);
    if (image.isNull())
        return false;
    trueColour_ = trueColourFormat(image.format());
    picture_ = fromQImage(image);
    Image1->setPicture(picture_);
    blurred_ = {};
    return true;
}

QRect TFrmBlur::SelectionBounds() const {
    const int left = std::max(std::min(start_.x(), end_.x()), 0);
    const int top = std::max(std::min(start_.y(), end_.y()), 0);
    const int right = std::min(std::max(start_.x(), end_.x()), picture_.width);
    const int bottom = std::min(std::max(start_.y(), end_.y()), picture_.height);
    return {QPoint(left, top), QSize(right - left, bottom - top)};
}

void TFrmBlur::DrawSelectionFrame() {
    Image1->setFrame(frameShown_ ? SelectionBounds() : QRect());
}

void TFrmBlur::Image1MouseDown(QPoint at) {
    start_ = at;
    end_ = at;
    frameShown_ = true;
    dragging_ = true;
    DrawSelectionFrame();
}

void TFrmBlur::Image1MouseMove(QPoint at) {
    if (!dragging_)
        return;
    end_ = at;
    DrawSelectionFrame();
}

void TFrmBlur::Image1MouseUp(QPoint at) {
    if (frameShown_) {
        frameShown_ = false;
        DrawSelectionFrame();
        end_ = at;
        descending_ = end_.x() > start_.x();
        selection_ = SelectionBounds();
        Memo1->hide();
        TakeSelection();
        BtnInversion->setEnabled(true);
    }
    dragging_ = false;
    frameShown_ = false;
}

void TFrmBlur::TakeSelection() {
    taken_ = copyRect(picture_, selection_);
    Image2->setPicture(taken_);
    ApplyBlur();
}

void TFrmBlur::ApplyBlur() {
    blurred_ = taken_;
    Image3->setPicture(blurred_);
    if (blurred_.empty())
        return;
    if (!trueColour_) {
        ShowWarning(this, QStringLiteral("GBlur only works for 24-bit bitmaps"),
                    QCoreApplication::applicationName());
        return;
    }
    BlurPlateBand(taken_, blurred_, descending_, TrackBar2->value(), TrackBar1->value());
    Image3->setPicture(blurred_);
    pasteAt(picture_, blurred_, selection_.topLeft());
    Image1->setPicture(picture_);
}

void TFrmBlur::TrackBar1Change() {
    if (!blurred_.empty())
        ApplyBlur();
}

void TFrmBlur::TrackBar2Change() {
    if (!blurred_.empty())
        ApplyBlur();
}

void TFrmBlur::BtnInversionClick() {
    descending_ = !descending_;
    if (!blurred_.empty())
        ApplyBlur();
}

void TFrmBlur::BtnSaveClick() {
    saveRequested_ = true;
    accept();
}

void TFrmBlur::BtnQuitClick() {
    saveRequested_ = false;
    reject();
}

void TFrmBlur::BtnLoadImageClick() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Images JPEG (*.jpg *.jpeg)"));
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    if (!loadPhoto(path))
        ShowWarning(this, QStringLiteral("Impossible de lire l'image ") + path,
                    QCoreApplication::applicationName());
}

} // namespace zelvan
