#include "shell/form_look.h"

#include "net/write_log.h"
#include "ui_axzelvan.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace zelvan {

namespace {

QPixmap splashPicture(qreal ratio) {
    const QSize size(420, 170);
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, size.width(), size.height());
    fill.setColorAt(0, QColor(0x1e, 0x3a, 0x5f));
    fill.setColorAt(1, QColor(0x2f, 0x6d, 0xa3));
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 14, 14);
    p.fillPath(card, fill);
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPointSize(34);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 22, size.width(), 70), Qt::AlignCenter, QStringLiteral("Zelvan"));
    QFont sub = p.font();
    sub.setPointSize(11);
    sub.setBold(false);
    p.setFont(sub);
    p.setPen(QColor(0xdc, 0xe8, 0xf5));
    p.drawText(QRect(0, 96, size.width(), 24), Qt::AlignCenter,
               QStringLiteral("Gestion du parc de véhicules"));
    p.drawText(QRect(0, 124, size.width(), 24), Qt::AlignCenter,
               QStringLiteral("Chargement en cours…"));
    return pixmap;
}

// The diagnostic lines show the addresses sent, each under the session's token, and the
// parts write them straight into the labels: each label shows its text with the tokens
// masked as the log writes them ("/s/~" and 8 hex digits of the digest, what the server's
// access log writes too), so that a screenshot or a look at the screen holds no session.
// Done when the label is drawn, the one moment its text reaches the screen.
class SessionTokenMask : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::ToolTip) {
            auto* label = static_cast<QLabel*>(watched);
            if (const QString shown = WithoutSessionTokens(label->text()); shown != label->text())
                label->setText(shown);
            if (const QString tip = WithoutSessionTokens(label->toolTip()); tip != label->toolTip())
                label->setToolTip(tip);
        }
        return false;
    }
};

} // namespace

void ApplyFormLook(Ui::TAxZelvan& ui, QWidget* form) {
    QStyle* style = form->style();
    const std::pair<QToolButton*, QStyle::StandardPixmap> icons[] = {
        {ui.JvXPBtnSave, QStyle::SP_DialogSaveButton},
        {ui.JvXPBtnNewVO, QStyle::SP_FileIcon},
        {ui.JvXPBtnSuppr, QStyle::SP_TrashIcon},
        {ui.JvXPBtnSweep, QStyle::SP_DialogDiscardButton},
        {ui.JvXPBtnActualize, QStyle::SP_BrowserReload},
        {ui.JvXPBtnPrint, QStyle::SP_FileDialogDetailedView},
        {ui.JvXPBtnSearch, QStyle::SP_FileDialogContentsView},
        {ui.JvXPBtnSearchImmat, QStyle::SP_FileDialogInfoView},
    };
    for (const auto& [button, pixmap] : icons)
        button->setIcon(style->standardIcon(pixmap, nullptr, form));
    ui.JvXPBtnSave->setEnabled(false);

    // Captions that show server texts, URLs and statements must never be read as HTML.
    for (QLabel* label :
         {ui.LbDebugInfo0, ui.LbDebugInfo1, ui.LbDebugInfo2, ui.LbDebugInfo3, ui.LbHttpRoot,
          ui.LbBaseHRef, ui.LbIdTVO, ui.LbIDCustomer, ui.LbWarning, ui.LbSplash, ui.LbVersion})
        label->setTextFormat(Qt::PlainText);
    auto* mask = new SessionTokenMask(form);
    for (QLabel* label : {ui.LbDebugInfo0, ui.LbDebugInfo1, ui.LbDebugInfo2, ui.LbDebugInfo3,
                          ui.LbHttpRoot, ui.LbBaseHRef, ui.LbWarning})
        label->installEventFilter(mask);

    QFont small = form->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    for (QLabel* label : {ui.LbDebugInfo0, ui.LbDebugInfo1, ui.LbDebugInfo2, ui.LbDebugInfo3})
        label->setFont(small);
    ui.LbDebugInfo0->setStyleSheet(QStringLiteral("color: #c62828;"));
    ui.LbVersion->setFont(small);

    // The banner's room stays while it is hidden: showing it moves no button under the mouse.
    QSizePolicy banner = ui.PanelWarning->sizePolicy();
    banner.setRetainSizeWhenHidden(true);
    ui.PanelWarning->setSizePolicy(banner);
    ui.PanelWarning->setStyleSheet(
        QStringLiteral("#PanelWarning { background: #c62828; }"
                       "#PanelWarning QLabel { color: white; font-weight: 600; }"));
    ui.Shape1->setStyleSheet(
        QStringLiteral("#Shape1 { background: #e53935; border-radius: 6px; }"));

    QPalette splash = ui.PanelSplash->palette();
    splash.setColor(QPalette::Window, QColor(0xf4, 0xf6, 0xf9));
    ui.PanelSplash->setPalette(splash);
    ui.ImageSplash->setPixmap(splashPicture(form->devicePixelRatioF()));

    ui.Tabs->setCurrentIndex(0);
}

void SetVersionWarning(Ui::TAxZelvan& ui, bool warning) {
    QPalette palette = ui.LbVersion->palette();
    palette.setColor(QPalette::WindowText,
                     warning ? QColor(Qt::red)
                             : ui.LbVersion->parentWidget()->palette().color(QPalette::WindowText));
    ui.LbVersion->setPalette(palette);
}

void PlaceOverlays(Ui::TAxZelvan& ui, QWidget* form) {
    ui.PanelSplash->setGeometry(form->rect());
    ui.PanelSplash->raise();
    QFrame* search = ui.PanelSearch;
    const QSize size = search->sizeHint().expandedTo(search->size());
    search->setGeometry(form->width() - size.width() - 12, ui.Tabs->geometry().top(), size.width(),
                        size.height());
}

} // namespace zelvan
