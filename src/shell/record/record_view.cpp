#include "shell/record/record_view.h"

#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/interfaces/tab_pages.h"
#include "shell/record/date_checks.h"
#include "shell/record/list_maintenance_view.h"
#include "shell/record/order_stamp.h"
#include "shell/record/record_values.h"
#include "shell/record/vin_check.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

namespace zelvan {

RecordView::RecordView(PageContext& page, RecordCommands& commands, TabPages& tabs,
                       ControlFrame& frame, RecordSheets& sheets,
                       std::function<void(bool)> maintenanceArmed)
    : page_(page), commands_(commands), tabs_(tabs), frame_(frame),
      handlers_(new ControlHandlers(&page.formWidget())),
      maintenance_(std::make_unique<ListMaintenanceView>(page, commands, frame, *this,
                                                         std::move(maintenanceArmed))),
      dateChecks_(std::make_unique<DateChecks>(page, sheets, *this)),
      orderStamp_(std::make_unique<OrderStamp>(sheets, *this)),
      tracking_(model_, bindings_, page, frame),
      lists_(model_, page, frame, sheets, *handlers_, *maintenance_, tracking_),
      binding_(model_, bindings_, page, *handlers_, *maintenance_, *dateChecks_, tracking_, lists_),
      header_(model_, frame, sheets, tracking_, lists_),
      loader_(model_, bindings_, page, frame, sheets, tabs, binding_, header_, tracking_),
      formHandlers_(model_, frame, sheets, tabs, *handlers_, *dateChecks_, *orderStamp_, tracking_,
                    lists_, header_),
      vinCheck_(std::make_unique<VinCheck>(page, model_, bindings_, frame, *handlers_)) {
    // The number, power/mileage and days boxes of the header are centred.
    for (QLineEdit* box : {frame_.xcInfoNVO(), frame_.xcInfoPKMS(), frame_.xcInfoNbJours()})
        box->setAlignment(Qt::AlignCenter);
    formHandlers_.install();
}

RecordView::~RecordView() {
    // The form's widgets outlive the record view by a moment (the focus leaves them as they
    // go): their handlers must not run on what is gone.
    delete handlers_;
}

void RecordView::UpdateTabDesc(bool reloadStructure) {
    loader_.UpdateTabDesc(reloadStructure);
    vinCheck_->bind();
}

int RecordView::pendingPageCount() const {
    int count = 0;
    for (const TsPage& page : model_.Pages)
        count += page.PendingSql.isEmpty() ? 0 : 1;
    return count;
}

std::optional<QString> RecordView::fieldText(const QString& name) const {
    const QWidget* field = control(name);
    if (!field)
        return std::nullopt;
    return ControlText(field);
}

QWidget* RecordView::control(const QString& name) const {
    if (name.isEmpty())
        return nullptr;
    return frame_.Tabs()->findChild<QWidget*>(name);
}

void RecordView::UpdateTVAetMarges() {
    tabs_.UpdateTVAetMarges();
}

// The tab change: leaving a tab with a pending statement, and the data a tab loads once.
bool RecordView::TabsChanging() {
    if (!frame_.JvXPBtnSave()->isEnabled())
        return true;
    return commands_.SaveChanges();
}

void RecordView::TabsChange() {
    const int index = frame_.Tabs()->currentIndex();
    if (index < 0 || index > 7)
        return;
    model_.ShownTab = index;
    // One flag per tab page, kept in the entry whose number is the page index.
    TsPage& flags = model_.Pages[index];
    if (flags.TabLoaded)
        return;
    for (QObject* child : frame_.Tabs()->widget(index)->children()) {
        const QString name = child->objectName();
        if (name == u"ngFrevo") {
            flags.TabLoaded = true;
            tabs_.LoadInfoFrevo();
        } else if (name == u"ngAction") {
            flags.TabLoaded = true;
            tabs_.LoadInfoAction();
        } else if (name == u"cListImageVO") {
            flags.TabLoaded = true;
            tabs_.LoadInfoCliche();
            tabs_.GetDataImages();
        }
    }
}

} // namespace zelvan
