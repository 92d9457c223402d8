#pragma once
// TAxZelvan: the control's window. It holds the frame's form (axzelvan.ui: tool bar, header
// boxes, tabs, diagnostic lines, panels) and sets up each part's own form on its sheet, the
// thirteen configuration properties, the request layer, the 250 ms timer that drives the start-up,
// and the keyboard rules. The COM-like surface (AxZelvanObject) and the later subsystems use it
// through the members below.
//
// Nothing thrown inside reaches Qt: the timer, the event filter and the published steps
// catch IoError (log or reply file unwritable) at their boundary.

#include "platform/com/com_types.h"
#include "platform/com/type_library.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/interfaces/tab_pages.h"
#include "startup/startup_banner.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>

class QKeyEvent;
class QTimer;
namespace Ui {
class TAxZelvan;
}

namespace zelvan {

class ActionGrid;
class ActionSheet;
class ControlFrame;
class CostSheet;
class FrameWidgets;
class MarginFields;
class PhotoSheet;
class RecordSheets;
class SearchPanelForm;
class PhotoPage;
class SearchPanel;
class ReportCommands;
class CostGrid;
class HttpLayer;
class RecordLifeCycle;
class PendingEdits;
class RecordView;
class SaveCursor;
class IAxZelvanEvents;

// Standard form properties without a Qt counterpart: kept as written and read back.
struct FormProperties {
    bool autoScroll = false;
    bool autoSize = false;
    int borderStyle = 0;    // TxActiveFormBorderStyle, afbNone
    bool keyPreview = true; // off: the form neither previews keys nor forwards key presses
    int printScale = 1;     // TxPrintScale, poProportional
    bool scaled = true;
    bool dropTarget = false;
    QString helpFile;
    bool screenSnap = false;
    int snapBuffer = 10;
    bool doubleBuffered = false;
};

class TAxZelvan : public QWidget, public PageContext, public RecordCommands, public TabPages {
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 250;
    static constexpr int kWritesBeforeStart = 13;

    // Builds the form and runs ActiveFormCreate: splash shown, wait cursor, log emptied, the
    // TAB hook installed on the application, Timer1 running.
    explicit TAxZelvan(QWidget* parent = nullptr);
    ~TAxZelvan() override;

    // The frame's declared controls by name (form()->Tabs, form()->JvXPBtnSave ...), as the
    // parts see them, and each part's form (its declared controls, for the tests).
    Ui::TAxZelvan* form() const { return ui_.get(); }
    ControlFrame& frameWidgets();
    RecordSheets& recordSheets() { return *recordSheets_; }
    CostSheet& costSheet() { return *costSheet_; }
    ActionSheet& actionSheet() { return *actionSheet_; }
    PhotoSheet& photoSheet() { return *photoSheet_; }
    SearchPanelForm& searchForm() { return *searchForm_; }
    HttpLayer& http() override { return *http_; }
    QWidget& formWidget() override { return *this; }
    FormProperties& formProperties() { return formProperties_; }

    // Configuration properties by DISPID. idTVO and idClient live in the captions of LbIdTVO
    // and LbIDCustomer (the working copies of the record on screen); HttpRoot and BaseHRef are
    // shown in LbHttpRoot and LbBaseHRef with any session token masked.
    QString customProperty(DISPID id) const;
    // Stores the value, counts the write and logs the property's word. Throws IoError when
    // the log cannot be written (the value is then stored and counted already).
    void setCustomProperty(DISPID id, const QString& value);
    int PropertyCount() const { return propertyCount_; }

    QString HttpRoot() const { return customProperty(AxDispid::HttpRoot); }
    QString BaseHRef() const override { return customProperty(AxDispid::BaseHRef); }
    QString idTVO() const override { return customProperty(AxDispid::idTVO); }
    QString idClient() const override { return customProperty(AxDispid::idClient); }
    QString OCXName() const { return customProperty(AxDispid::OCXName); }
    QString OCXVersion() const { return customProperty(AxDispid::OCXVersion); }
    QString URLImages() const override { return customProperty(AxDispid::URLImages); }
    QString idUser() const override { return customProperty(AxDispid::idUser); }
    QString UserConcession() const override { return customProperty(AxDispid::UserConcession); }
    QString UserSite() const override { return customProperty(AxDispid::UserSite); }
    QString WhereClause() const override { return customProperty(AxDispid::WhereClause); }
    QString OrderClause() const { return customProperty(AxDispid::OrderClause); }
    // After start-up: the mode text without the record kind.
    QString vFromHtml() const override { return customProperty(AxDispid::vFromHtml); }

    // Start-up state.
    int TickCount() const { return tickCount_; }
    int TypeVO() const override { return typeVO_; }
    const QString& InstalledVersion() const { return installedVersion_; }
    QString ProxyText() const override { return proxyText_; }
    bool isStarted() const { return started_; } // the start-up sequence has finished
    // Set by UpdateView from idTVO and idClient: the record on screen is not stored yet.
    bool FlagNewEnreg() const override { return flagNewEnreg_; }
    void setFlagNewEnreg(bool on) override { flagNewEnreg_ = on; }

    // Routes the form's activate, click, double-click, destroy, deactivate, key-press and
    // paint events to the connected sink (the control object calls it once, after creation).
    void Initialize();
    // Not owned; nullptr disconnects.
    void setEventSink(IAxZelvanEvents* sink) { sink_ = sink; }
    IAxZelvanEvents* eventSink() const { return sink_; }

    // Published steps.
    void ActiveFormCreate();
    void Timer1Timer();
    // The lists and the structure description, each reused for 12 hours unless Ctrl is held.
    // Errors are swallowed: the old reply files stay.
    void UpdateParams();
    // Fetches the record named by idTVO (and the customer of idClient) into the reply files
    // and shows it: hints, UpdateTabDesc, photos, the active tab's data, the kind's buttons.
    // Every failure is absorbed and stops the load; the screen keeps what it showed.
    void UpdateView(bool reloadStructure) override;

    // The record view (record_view.h): its state and its steps under the system's names.
    RecordView& view() { return *view_; }
    // Builds or refreshes the screen from the reply files. Throws IoError when the structure
    // or lists are to be reloaded and a file cannot be read.
    void UpdateTabDesc(bool reloadStructure);
    void UpdateHints(bool customerShown);
    // False refuses the change of tab.
    bool TabsChanging();
    void TabsChange();
    // Rebuilds the page's pending statement (also published as the property "pendingSql",
    // a QVariantMap of page number to statement, pages with nothing pending left out).
    bool TestPageUpdate(int page);
    void EditChange(QWidget* sender);
    void CBoxChange(QWidget* sender);
    void LBoxChange(QWidget* sender);
    bool GetDataRights(const QString& token) const;
    void ApplyWarrantyRights();

    // The cost grid (cost_grid.h): its lines, totals, VAT and margins.
    CostGrid& costGrid() { return *costGrid_; }
    void LoadInfoFrevo() override;
    void UpdateTVAetMarges() override;
    // The printed sheets (report_commands.h).
    ReportCommands& reports() { return *reports_; }
    // Finding and browsing records (search_panel.h).
    SearchPanel& searchPanel() { return *searchPanel_; }
    // The customer's follow-up actions (action_grid.h).
    ActionGrid& actionGrid() { return *actionGrid_; }
    void LoadInfoAction() override;
    // The photo tab (photo_page.h). Virtual: tests count the loader's calls.
    PhotoPage& photoPage() { return *photoPage_; }
    void LoadInfoCliche() override;
    void GetDataImages() override;
    // The cost grid's part of a save: send the first pending cost line, and the fixed fees
    // of a used vehicle. Each answers whether it sent a request (showing the wait cursor
    // through `cursor` first).
    bool SendFirstCostLine(SaveCursor& cursor);
    bool SendFixedFees(SaveCursor& cursor);

    // Record life cycle (record_life_cycle.h). SaveChanges answers true when nothing needed
    // sending or the last request succeeded; a refused statement stays pending.
    bool SaveChanges() override;
    // Published to the host, which asks before its window closes: whether a page statement
    // or a cost line waits to be sent, and the save of its "Enregistrer" (true when nothing
    // is left pending afterwards).
    Q_INVOKABLE bool HasPendingEdits() const;
    Q_INVOKABLE bool SaveBeforeClose();
    // "Ne pas enregistrer": what this control journalled leaves the journal with it.
    Q_INVOKABLE bool DiscardPendingEdits();
    // Offers what an earlier run left in the journal of pending statements (the start-up
    // does once the record is shown, and again once no request waits); true when something
    // was sent.
    bool OfferPendingEdits();
    static constexpr int kOfferRetryMs = 50;
    void JvXPBtnSaveClick();
    void JvXPBtnNewVOClick();
    void JvXPBtnActualizeClick() override;
    void JvXPBtnSupprClick();
    void JvXPBtnSweepClick();
    QString GetIdVO(bool warn) const override;
    QString GetIdClient(bool warn) const override;
    // The application's hint handler: the long part of the hint into LbDebugInfo3.
    void GestionHints(const QString& hint);
    // The application-wide TAB hook. True when it consumed the event.
    bool NewKeyMessageHandler(QObject* receiver, QKeyEvent* event);
    // The form's key preview; `key` is the key code (9 TAB, 13 ENTER), set to 0 when eaten.
    void ActiveFormKeyDown(QWidget* sender, int& key, Qt::KeyboardModifiers shift);
    // A TAB that reached the control without the hook. Always true (the control takes it).
    bool CMWantSpecialKey(QKeyEvent* event);
    // Forwards a typed character to the sink's OnKeyPress; answers the key to use (0: none).
    std::int16_t KeyPressEvent(std::int16_t key);

signals:
    // The start-up sequence has run (also when one of its steps failed).
    void startupFinished();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void runStartup();
    void startupSteps();
    void finishStartup();
    bool previewKey(QWidget* receiver, QKeyEvent* event);
    bool handleHintEvent(QWidget* widget, QEvent* event);
    void moveFocus(bool next);
    void fire(void (IAxZelvanEvents::*event)());
    BannerValues bannerValues() const;

    std::unique_ptr<Ui::TAxZelvan> ui_;
    // The frame's widgets as the parts see them, and each part's form set up on its sheet.
    std::unique_ptr<FrameWidgets> frame_;
    std::unique_ptr<RecordSheets> recordSheets_;
    std::unique_ptr<CostSheet> costSheet_;
    std::unique_ptr<PhotoSheet> photoSheet_;
    std::unique_ptr<ActionSheet> actionSheet_;
    std::unique_ptr<SearchPanelForm> searchForm_;
    std::unique_ptr<MarginFields> margins_;
    std::unique_ptr<RecordView> view_;
    std::unique_ptr<CostGrid> costGrid_;
    std::unique_ptr<RecordLifeCycle> lifeCycle_;
    std::unique_ptr<ActionGrid> actionGrid_;
    std::unique_ptr<SearchPanel> searchPanel_;
    std::unique_ptr<ReportCommands> reports_;
    std::unique_ptr<PhotoPage> photoPage_;
    std::unique_ptr<PendingEdits> pendingEdits_;
    HttpLayer* http_;
    QTimer* timer_;
    FormProperties formProperties_;
    std::map<DISPID, QString> texts_;
    IAxZelvanEvents* sink_ = nullptr;
    int propertyCount_ = 0;
    int tickCount_ = 0;
    int blinkCount_ = 0;
    int typeVO_ = 0;
    QString installedVersion_;
    QString proxyText_;
    bool flagNewEnreg_ = false;
    bool listMaintenanceArmed_ = false;
    bool forwarding_ = false;
    bool hintsOn_ = false;
    bool started_ = false;
    bool waitCursor_ = false;
    bool injectingKey_ = false;
};

} // namespace zelvan
