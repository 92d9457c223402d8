// The dates checked when the user leaves a date field: first registrations up to today,
// the stock and sale dates inside the allowed window, availability from today on.
#include "shell/record/date_checks.h"
#include "edit/field_validation.h"
#include "net/write_log.h"
#include "platform/qt/message_box.h"
#include "shell/interfaces/page_context.h"
#include "shell/record/record_sheets.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "ui_vd_sheet.h"
#include "ui_vn_sheet.h"
#include "ui_vo_sheet.h"

#include <QLineEdit>
#include <QScopedValueRollback>

namespace zelvan {

DateChecks::DateChecks(PageContext& page, RecordSheets& sheets, RecordView& view)
    : page_(page), sheets_(sheets), view_(view) {}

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
        {sheets_.vo().cMEC, Bounds::UpToToday},
        {sheets_.vd().cVDMEC, Bounds::UpToToday},
        {sheets_.vn().cVNMEC, Bounds::UpToToday},
        {sheets_.vo().cDateEntree, Bounds::Window},
        {sheets_.vo().cDateOrdre, Bounds::Window},
        {sheets_.vn().cVNDateOrdre, Bounds::Window},
        {sheets_.vo().cDateValidationGarantie, Bounds::Window},
        {sheets_.vo().cDateLivraison, Bounds::Window},
        {sheets_.vn().cVNDateLivraison, Bounds::Window},
        {sheets_.vo().cDatePresFinancement, Bounds::Window},
        {sheets_.vn().cVNDatePresFinancement, Bounds::Window},
        {sheets_.vo().cDatePaiement, Bounds::Window},
        {sheets_.vn().cVNDatePaiement, Bounds::Window},
        {sheets_.vn().cVNDateAnnulation, Bounds::Window},
        {sheets_.vo().cDateDisponibilite, Bounds::FromToday},
        {sheets_.vn().cVNDateDisponibilite, Bounds::FromToday},
    };
    for (const auto& [field, bounds] : fields) {
        view_.handlers().set(field, ControlEvent::Exit, [this, bounds = bounds](QWidget* w) {
            // Today is the server's date; the window is the one the record reply gave.
            switch (bounds) {
            case Bounds::UpToToday:
                TestDateChange(w, QDate(), view_.model().ServerDate);
                break;
            case Bounds::Window:
                TestDateChange(w, view_.model().OptDateStart, view_.model().OptDateEnd);
                break;
            case Bounds::FromToday:
                TestDateChange(w, view_.model().ServerDate, QDate());
                break;
            }
        });
    }
}

} // namespace zelvan
