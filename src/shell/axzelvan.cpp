#include "shell/axzelvan.h"

#include "net/endpoints.h"
#include "net/http_layer.h"
#include "net/proxy_setting.h"
#include "net/write_log.h"
#include "platform/com/dispatch.h"
#include "platform/com/type_library.h"
#include "platform/io_error.h"
#include "platform/qt/key_state.h"
#include "platform/qt/message_box.h"
#include "shell/costs/action_grid.h"
#include "shell/costs/action_sheet.h"
#include "shell/costs/cost_grid.h"
#include "shell/costs/cost_sheet.h"
#include "shell/file_version.h"
#include "shell/form_look.h"
#include "shell/frame_widgets.h"
#include "shell/photos/photo_page.h"
#include "shell/photos/photo_sheet.h"
#include "shell/record/margin_fields.h"
#include "shell/record/pending_edits.h"
#include "shell/record/pending_offer.h"
#include "shell/record/record_fetch.h"
#include "shell/record/record_life_cycle.h"
#include "shell/record/record_sheets.h"
#include "shell/record/record_view.h"
#include "shell/search/report_commands.h"
#include "shell/search/search_panel.h"
#include "shell/search/search_panel_form.h"
#include "startup/from_html.h"
#include "startup/hint_text.h"
#include "startup/version_check.h"
#include "ui_axzelvan.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>

namespace zelvan {

namespace {
constexpr int kHintHidePauseMs = 3000;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;

int keyCode(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kKeyEnter;
    default:
        return e->key();
    }
}

bool isTab(const QKeyEvent* e) {
    return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
}

// The grids keep TAB and ENTER for moving between their cells and committing an edit.
bool insideGrid(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (widget->objectName() == u"ngFrevo" || widget->objectName() == u"ngAction")
            return true;
    return false;
}
} // namespace

TAxZelvan::TAxZelvan(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TAxZelvan>()), http_(new HttpLayer(this)),
      timer_(new QTimer(this)) {
    ui_->setupUi(this);
    frame_ = std::make_unique<FrameWidgets>(*ui_);
    // The parts' forms go on their sheets in the frame's order (the customer's fields before
    // its actions, the search panel last), which is the focus order the frame always had.
    recordSheets_ = std::make_unique<RecordSheets>(*ui_->Sheet01, *ui_->Sheet02, *ui_->Sheet03);
    costSheet_ = std::make_unique<CostSheet>(*ui_->Sheet05);
    photoSheet_ = std::make_unique<PhotoSheet>(*ui_->Sheet06);
    recordSheets_->setupCustomer(*ui_->Sheet07);
    actionSheet_ = std::make_unique<ActionSheet>(*ui_->Sheet07);
    searchForm_ = std::make_unique<SearchPanelForm>(*ui_->PanelSearch);
    ApplyFormLook(*ui_, this);
    // Each part gets the page, the record's commands, the frame's widgets and what it needs
    // of the others; the control keeps only the published names.
    view_ = std::make_unique<RecordView>(*this, *this, *this, *frame_, *recordSheets_,
                                         [this](bool armed) { listMaintenanceArmed_ = armed; });
    margins_ = std::make_unique<MarginFields>(*recordSheets_, *view_);
    costGrid_ = std::make_unique<CostGrid>(*this, *this, *frame_, *costSheet_, *margins_, *view_);
    lifeCycle_ = std::make_unique<RecordLifeCycle>(*this, *this, *costGrid_, *frame_, *view_);
    actionGrid_ = std::make_unique<ActionGrid>(*actionSheet_, *view_);
    searchPanel_ = std::make_unique<SearchPanel>(*this, *this, *frame_, *searchForm_, *view_);
    reports_ = std::make_unique<ReportCommands>(*this, *this, *frame_,
                                                recordSheets_->marginSheetButton(), *view_);
    photoPage_ = std::make_unique<PhotoPage>(*this, *this, *frame_, *photoSheet_, *view_);
    pendingEdits_ = std::make_unique<PendingEdits>(*this, *frame_);
    view_->setJournal(pendingEdits_.get());
    connect(ui_->JvXPBtnSave, &QAbstractButton::clicked, this, &TAxZelvan::JvXPBtnSaveClick);
    connect(ui_->JvXPBtnNewVO, &QAbstractButton::clicked, this, &TAxZelvan::JvXPBtnNewVOClick);
    connect(ui_->JvXPBtnActualize, &QAbstractButton::clicked, this,
            &TAxZelvan::JvXPBtnActualizeClick);
    connect(ui_->JvXPBtnSuppr, &QAbstractButton::clicked, this, &TAxZelvan::JvXPBtnSupprClick);
    connect(ui_->JvXPBtnSweep, &QAbstractButton::clicked, this, &TAxZelvan::JvXPBtnSweepClick);
    connect(ui_->Tabs, &QTabWidget::currentChanged, this, [this](int) {
        try {
            if (!TabsChanging()) {
                const QSignalBlocker blocker(ui_->Tabs);
                ui_->Tabs->setCurrentIndex(view_->ShownTab());
                return;
            }
            TabsChange();
        } catch (const IoError&) {
        }
    });
    http_->setCtrlHeld(&CtrlHeld);
    connect(http_, &HttpLayer::outcomeChanged, this, [this](const QString& text, bool warning) {
        ui_->LbDebugInfo0->setText(text);
        ui_->LbWarning->setText(text);
        ui_->PanelWarning->setVisible(warning);
    });
    ActiveFormCreate();
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(kTimerIntervalMs);
    connect(timer_, &QTimer::timeout, this, &TAxZelvan::Timer1Timer);
    timer_->start();
}

ControlFrame& TAxZelvan::frameWidgets() {
    return *frame_;
}

TAxZelvan::~TAxZelvan() {
    if (qApp)
        qApp->removeEventFilter(this);
    // The subsystems go before the widgets, which still signal while they are destroyed.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    if (waitCursor_)
        QApplication::restoreOverrideCursor();
    if (forwarding_)
        fire(&IAxZelvanEvents::OnDestroy);
}

QString TAxZelvan::customProperty(DISPID id) const {
    switch (id) {
    case AxDispid::idTVO:
        return ui_->LbIdTVO->text();
    case AxDispid::idClient:
        return ui_->LbIDCustomer->text();
    default: {
        const auto it = texts_.find(id);
        return it == texts_.end() ? QString() : it->second;
    }
    }
}

void TAxZelvan::setCustomProperty(DISPID id, const QString& value) {
    const PropertyDesc* desc = FindProperty(id);
    Q_ASSERT(desc && desc->custom);
    switch (id) {
    case AxDispid::HttpRoot:
        texts_[id] = value;
        ui_->LbHttpRoot->setText(WithoutSessionTokens(value));
        break;
    // Another record is opened: the warnings of the last one's save are not its own.
    case AxDispid::idTVO:
        if (value != ui_->LbIdTVO->text())
            http_->clearNotices();
        ui_->LbIdTVO->setText(value);
        break;
    case AxDispid::idClient:
        if (value != ui_->LbIDCustomer->text())
            http_->clearNotices();
        ui_->LbIDCustomer->setText(value);
        break;
    case AxDispid::BaseHRef:
        texts_[id] = value;
        ui_->LbBaseHRef->setText(WithoutSessionTokens(value));
        break;
    default:
        texts_[id] = value;
        break;
    }
    ++propertyCount_;
    // Logged last: a log that cannot be written must not lose the page's setting.
    WriteLog(desc->logWord);
}

BannerValues TAxZelvan::bannerValues() const {
    return {propertyCount_, HttpRoot(), BaseHRef(), idTVO(), URLImages()};
}

void TAxZelvan::ActiveFormCreate() {
    propertyCount_ = 0;
    try {
        WriteLog(QStringLiteral("on ActiveFormCreate : "));
        WriteLog(QString());
    } catch (const IoError&) {
        // The control runs without its log; every later line tries again.
    }
    ui_->LbDebugInfo3->setText(CreationBanner(bannerValues()));
    ui_->LbDebugInfo1->setText(StartingText());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursor_ = true;
    installedVersion_ = InstalledVersionText(GetFileVersionText(InstalledControlPath(OCXName())));
    ui_->LbSplash->setText(SplashText(installedVersion_));
    ui_->PanelSearch->hide();
    ui_->PanelSplash->show();
    ui_->PanelSplash->raise();
    qApp->installEventFilter(this);
}

void TAxZelvan::Timer1Timer() {
    // A log that cannot be written stops nothing; the warning panel says so once.
    if (const QString logFailure = TakeLogFailure(); !logFailure.isEmpty()) {
        ui_->LbWarning->setText(logFailure);
        ui_->PanelWarning->setVisible(true);
    }
    if (listMaintenanceArmed_) {
        ++blinkCount_;
        if (blinkCount_ % 3 == 1)
            ui_->Shape1->setVisible(ui_->Shape1->isHidden());
    }
    ui_->LbDebugInfo3->setText(TickBanner(bannerValues()));
    ui_->LbSplash->clear();
    if (propertyCount_ < kWritesBeforeStart)
        return;
    ++tickCount_;
    if (tickCount_ % 4 == 0)
        ui_->LbDebugInfo1->setText(TickCountText(vFromHtml(), tickCount_));
    // Run outside the tick, so that the timer keeps ticking while the requests wait.
    if (tickCount_ == 1)
        QTimer::singleShot(0, this, &TAxZelvan::runStartup);
}

void TAxZelvan::runStartup() {
    try {
        startupSteps();
    } catch (const IoError&) {
        // The log or a reply file could not be written; the outcome label tells the rest.
    }
    finishStartup();
}

void TAxZelvan::startupSteps() {
    const FromHtmlSplit split = SplitFromHtml(vFromHtml());
    typeVO_ = split.kind;
    texts_[AxDispid::vFromHtml] = split.remainder;

    WriteLog(QStringLiteral("on TimerOK : "));

    installedVersion_ = InstalledVersionText(GetFileVersionText(InstalledControlPath(OCXName())));
    QString versionCaption = VersionLabelText(QStringLiteral("TAxZelvan"), installedVersion_);

    proxyText_ = ReadProxySetting();
    if (!proxyText_.isEmpty()) {
        const ProxyAddress proxy = ParseProxyText(proxyText_);
        http_->setProxy(proxy.host, proxy.port);
        const QString info = ProxyInfoText(proxy, QString());
        WriteLog(QStringLiteral("Connexion Proxy : ") + info);
        ui_->LbDebugInfo1->setText(info);
        versionCaption += proxyText_ + QLatin1Char('-');
    }
    ui_->LbVersion->setText(versionCaption);
    SetVersionWarning(*ui_, !VersionMatches(installedVersion_, OCXVersion()));

    UpdateParams();
    UpdateView(true);
}

void TAxZelvan::finishStartup() {
    ui_->PanelSplash->hide();
    if (waitCursor_) {
        QApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }
    hintsOn_ = true;
    started_ = true;
    emit startupFinished();
    // Once the record is shown, and only when it could be: a server that did not answer
    // would refuse what is sent.
    if (http_->outcomeText().isEmpty())
        QTimer::singleShot(0, this, &TAxZelvan::OfferPendingEdits);
}

bool TAxZelvan::OfferPendingEdits() {
    // Due while a request waits (its event loop runs the timers): the offer would ask in the
    // middle of that command and fetch on the request layer it is using. It comes once the
    // request is done.
    if (http_->inRequest()) {
        QTimer::singleShot(kOfferRetryMs, this, &TAxZelvan::OfferPendingEdits);
        return false;
    }
    try {
        return PendingOffer(*this, *frame_, *this, *view_, *pendingEdits_).run();
    } catch (const IoError&) {
        return false;
    }
}

namespace {
int pendingCount(const RecordView& view, const CostGrid& grid) {
    int count = view.pendingPageCount();
    for (const TsLine& line : grid.CostLines)
        count += line.PendingSql.isEmpty() ? 0 : 1;
    return count;
}
} // namespace

bool TAxZelvan::HasPendingEdits() const {
    return pendingCount(*view_, *costGrid_) > 0;
}

bool TAxZelvan::DiscardPendingEdits() {
    pendingEdits_->forgetKept();
    return true;
}

bool TAxZelvan::SaveBeforeClose() {
    // One save sends one cost line and the page left: saves follow one another while each
    // one is taken and leaves less pending.
    for (int left = pendingCount(*view_, *costGrid_); left > 0;) {
        if (!SaveChanges())
            break;
        const int now = pendingCount(*view_, *costGrid_);
        if (now >= left)
            break;
        left = now;
    }
    return !HasPendingEdits();
}

void TAxZelvan::UpdateParams() {
    try {
        http_->HttpExecuteCached(Endpoint::InfoEquip(BaseHRef(), UserConcession()),
                                 ReplyFilePath(ReplyFile::Equip));
        http_->HttpExecuteCached(Endpoint::InfoStruct(BaseHRef(), UserConcession()),
                                 ReplyFilePath(ReplyFile::Struct));
    } catch (const IoError&) {
    }
}

void TAxZelvan::UpdateView(bool reloadStructure) {
    try {
        ui_->LbDebugInfo3->setText(RecordBanner(bannerValues()));
        const QString vehicle = idTVO();
        const QString customer = idClient();
        if (!vehicle.isEmpty()) {
            const int vehicleNumber = vehicle.toInt();
            const int customerNumber = customer.toInt();
            flagNewEnreg_ = vehicleNumber < 0 && customerNumber == 0;
            WriteLog(QStringLiteral("UpdateView FlagNewEnreg -> %1 - %2 - %3")
                         .arg(flagNewEnreg_ ? QStringLiteral("-1") : QStringLiteral("0"))
                         .arg(vehicleNumber)
                         .arg(customerNumber));
        }
        if (!FetchRecordReplies(*this, view_->model(), *ui_->LbDebugInfo1, vehicle, customer))
            return;
        if (vehicle.isEmpty() && customer.isEmpty())
            TellNoRecord(*frame_);
        UpdateHints(!customer.isEmpty());
        UpdateTabDesc(reloadStructure);
        GetDataImages();
        TabsChange();
        view_->UpdateKindButtons();
    } catch (const IoError&) {
    }
}

void TAxZelvan::UpdateTabDesc(bool reloadStructure) {
    view_->UpdateTabDesc(reloadStructure);
}

void TAxZelvan::UpdateHints(bool customerShown) {
    view_->UpdateHints(customerShown);
}

bool TAxZelvan::TabsChanging() {
    return view_->TabsChanging();
}

void TAxZelvan::TabsChange() {
    view_->TabsChange();
}

bool TAxZelvan::TestPageUpdate(int page) {
    return view_->TestPageUpdate(page);
}

void TAxZelvan::EditChange(QWidget* sender) {
    view_->EditChange(sender);
}

void TAxZelvan::CBoxChange(QWidget* sender) {
    view_->CBoxChange(sender);
}

void TAxZelvan::LBoxChange(QWidget* sender) {
    view_->LBoxChange(sender);
}

bool TAxZelvan::GetDataRights(const QString& token) const {
    return view_->GetDataRights(token);
}

void TAxZelvan::ApplyWarrantyRights() {
    view_->ApplyWarrantyRights();
}

bool TAxZelvan::SendFirstCostLine(SaveCursor& cursor) {
    return costGrid_->SendFirstCostLine(cursor);
}

void TAxZelvan::LoadInfoFrevo() {
    costGrid_->LoadInfoFrevo();
}

void TAxZelvan::LoadInfoCliche() {
    photoPage_->LoadInfoCliche();
}

void TAxZelvan::GetDataImages() {
    photoPage_->GetDataImages();
}

void TAxZelvan::LoadInfoAction() {
    actionGrid_->LoadInfoAction();
}

void TAxZelvan::UpdateTVAetMarges() {
    costGrid_->UpdateTVAetMarges();
}

bool TAxZelvan::SendFixedFees(SaveCursor& cursor) {
    return lifeCycle_->SendFixedFees(cursor);
}

bool TAxZelvan::SaveChanges() {
    try {
        return lifeCycle_->SaveChanges();
    } catch (const IoError&) {
        return false;
    }
}

void TAxZelvan::JvXPBtnSaveClick() {
    if (ui_->JvXPBtnSave->isEnabled())
        SaveChanges();
}

void TAxZelvan::JvXPBtnNewVOClick() {
    try {
        lifeCycle_->JvXPBtnNewVOClick();
    } catch (const IoError&) {
    }
}

void TAxZelvan::JvXPBtnActualizeClick() {
    try {
        lifeCycle_->JvXPBtnActualizeClick();
    } catch (const IoError&) {
    }
}

void TAxZelvan::JvXPBtnSupprClick() {
    try {
        lifeCycle_->JvXPBtnSupprClick();
    } catch (const IoError&) {
    }
}

void TAxZelvan::JvXPBtnSweepClick() {
    try {
        lifeCycle_->JvXPBtnSweepClick();
    } catch (const IoError&) {
    }
}

QString TAxZelvan::GetIdVO(bool warn) const {
    return lifeCycle_->GetIdVO(warn);
}

QString TAxZelvan::GetIdClient(bool warn) const {
    return lifeCycle_->GetIdClient(warn);
}

void TAxZelvan::GestionHints(const QString& hint) {
    ui_->LbDebugInfo3->setText(LongHint(hint));
}

// Keyboard ---------------------------------------------------------------------------------

void TAxZelvan::moveFocus(bool next) {
    focusNextPrevChild(next);
}

bool TAxZelvan::NewKeyMessageHandler(QObject* receiver, QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || !isTab(event))
        return false;
    // Key events reach the QWindow first, then the widget: act once, on the widget, and only
    // for the window the control lies on.
    const auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != window() || insideGrid(widget))
        return false;
    WriteLog(QStringLiteral("NewKeyMessageHandler : Key TAB détecté"));
    moveFocus(true);
    return true;
}

void TAxZelvan::ActiveFormKeyDown(QWidget*, int& key, Qt::KeyboardModifiers shift) {
    if (key == kKeyTab) {
        WriteLog(QStringLiteral("ActiveFormKeyDown : Key TAB détecté"));
        return;
    }
    if (key == kKeyEnter) {
        moveFocus(!shift.testFlag(Qt::ShiftModifier));
        key = 0;
    }
}

bool TAxZelvan::CMWantSpecialKey(QKeyEvent*) {
    WriteLog(QStringLiteral("CMWantSpecialKey : Key TAB détecté"));
    ShowMessage(this, QStringLiteral("Tab intercepté!"));
    return true;
}

std::int16_t TAxZelvan::KeyPressEvent(std::int16_t key) {
    if (key == kKeyTab)
        WriteLog(QStringLiteral("KeyPressEvent : Key TAB détecté"));
    if (sink_) {
        try {
            sink_->OnKeyPress(key);
        } catch (const std::exception&) {
            // The page's handler failed: the key stays as typed.
        }
    }
    return key;
}

bool TAxZelvan::previewKey(QWidget* receiver, QKeyEvent* event) {
    int key = keyCode(event);
    if (key == kKeyEnter && insideGrid(receiver))
        return false;
    ActiveFormKeyDown(receiver, key, event->modifiers());
    if (key == 0)
        return true;
    if (!forwarding_ || event->text().isEmpty())
        return false;
    const std::int16_t typed = static_cast<std::int16_t>(event->text().at(0).unicode());
    const std::int16_t answer = KeyPressEvent(typed);
    if (answer == typed)
        return false;
    if (answer != 0) {
        const QChar replacement(static_cast<char16_t>(answer));
        QKeyEvent replaced(QEvent::KeyPress, replacement.toUpper().unicode(), event->modifiers(),
                           QString(replacement));
        injectingKey_ = true;
        QCoreApplication::sendEvent(receiver, &replaced);
        injectingKey_ = false;
    }
    return true;
}

bool TAxZelvan::handleHintEvent(QWidget* widget, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        GestionHints(widget->toolTip());
        return false;
    }
    // QEvent::ToolTip: the short part, for the hide pause.
    const QString tip = ShortHint(widget->toolTip());
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, widget, {},
                           kHintHidePauseMs);
    }
    return true;
}

bool TAxZelvan::eventFilter(QObject* watched, QEvent* event) {
    try {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress && !injectingKey_) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (NewKeyMessageHandler(watched, key))
                return true;
            auto* widget = qobject_cast<QWidget*>(watched);
            // A key a child ignores travels up to its parents and passes here again: the
            // preview sees it once, at the focus widget.
            if (widget && formProperties_.keyPreview && widget == QApplication::focusWidget() &&
                (widget == this || isAncestorOf(widget)))
                return previewKey(widget, key);
        } else if (hintsOn_ && (type == QEvent::Enter || type == QEvent::ToolTip)) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && isAncestorOf(widget))
                return handleHintEvent(widget, event);
        }
    } catch (const IoError&) {
        // The log failed: let the event go on as if nothing had looked at it.
    }
    return QWidget::eventFilter(watched, event);
}

// Form events -------------------------------------------------------------------------------

void TAxZelvan::Initialize() {
    forwarding_ = true;
}

void TAxZelvan::fire(void (IAxZelvanEvents::*handler)()) {
    if (!forwarding_ || !sink_)
        return;
    try {
        (sink_->*handler)();
    } catch (const std::exception&) {
    }
}

bool TAxZelvan::event(QEvent* e) {
    try {
        switch (e->type()) {
        case QEvent::KeyPress:
            if (isTab(static_cast<QKeyEvent*>(e)))
                return CMWantSpecialKey(static_cast<QKeyEvent*>(e));
            break;
        case QEvent::WindowActivate:
            fire(&IAxZelvanEvents::OnActivate);
            break;
        case QEvent::WindowDeactivate:
            fire(&IAxZelvanEvents::OnDeactivate);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                fire(&IAxZelvanEvents::OnClick);
            break;
        case QEvent::MouseButtonDblClick:
            fire(&IAxZelvanEvents::OnDblClick);
            break;
        case QEvent::Paint: {
            const bool done = QWidget::event(e);
            fire(&IAxZelvanEvents::OnPaint);
            return done;
        }
        default:
            break;
        }
    } catch (const IoError&) {
    }
    return QWidget::event(e);
}

void TAxZelvan::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    PlaceOverlays(*ui_, this);
}

} // namespace zelvan
