// The dates checked when the user leaves a date field: first registrations up to today,
// the stock and sale dates inside the allowed window, availability from today on.
#include "edit/field_validation.h"
#include "net/write_log.h"
#include "platform/qt/message_box.h"
#include "shell/page_context.h"
#include "shell/record/record_values.h"
#include "shell/record/date_checks.h"
#include "shell/record/record_view.h"
#include "ui_axzelvan.h"

#include <QLineEdit>
#include <QScopedValueRollback>

DateChecks::DateChecks(PageContext& page, Ui::TAxZelvan& ui, RecordView& view)
    : page_(page), ui_(ui), view_(view) {}

bool DateChecks::TestDateChange(QWidget* control, const QDate& lowest, const QDate& highest) {
    if (running_)
        return false;
    const QScopedValueRollback<bool> running(running_, true);
    TsDesc* desc = view_.descFor(control);
    WriteLog(QStringLiteral("dans TestDateChange, nom du champ : ") + control->objectName());
    // An unbound control stores nothing and has no saved date to put back: the focus is not
    // held there for it.
    if (!desc)
        return false;
    const DateCheck check = CheckDate(ControlText(control), desc->SavedValue, {lowest, highest},
                                      desc->txtInfo, desc->vInfo);
    if (check.refused) {
        ShowWarning(&page_.formWidget(), check.message, kDateCheckTitle);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(desc->SavedValue);
    }
    view_.EditChange(control);
    if (check.refused)
        control->setFocus();
    return check.refused;
}

void DateChecks::install() {
    enum class Bounds { UpToToday, Window, FromToday };
    const std::pair<QLineEdit*, Bounds> fields[] = {
        {ui_.cMEC, Bounds::UpToToday},
        {ui_.cVDMEC, Bounds::UpToToday},
        {ui_.cVNMEC, Bounds::UpToToday},
        {ui_.cDateEntree, Bounds::Window},
        {ui_.cDateOrdre, Bounds::Window},
        {ui_.cVNDateOrdre, Bounds::Window},
        {ui_.cDateValidationGarantie, Bounds::Window},
        {ui_.cDateLivraison, Bounds::Window},
        {ui_.cVNDateLivraison, Bounds::Window},
        {ui_.cDatePresFinancement, Bounds::Window},
        {ui_.cVNDatePresFinancement, Bounds::Window},
        {ui_.cDatePaiement, Bounds::Window},
        {ui_.cVNDatePaiement, Bounds::Window},
        {ui_.cVNDateAnnulation, Bounds::Window},
        {ui_.cDateDisponibilite, Bounds::FromToday},
        {ui_.cVNDateDisponibilite, Bounds::FromToday},
    };
    for (const auto& [field, bounds] : fields) {
        view_.handlers().set(field, ControlEvent::Exit, [this, bounds = bounds](QWidget* w) {
            // Today is the server's date; the window is the one the record reply gave.
            switch (bounds) {
            case Bounds::UpToToday: TestDateChange(w, QDate(), view_.ServerDate); break;
            case Bounds::Window: TestDateChange(w, view_.OptDateStart, view_.OptDateEnd); break;
            case Bounds::FromToday: TestDateChange(w, view_.ServerDate, QDate()); break;
            }
        });
    }
}
