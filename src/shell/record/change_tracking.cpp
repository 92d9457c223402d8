#include "shell/record/change_tracking.h"

#include "edit/field_validation.h"
#include "edit/page_statement.h"
#include "platform/qt/control_binding.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/record/field_bindings.h"
#include "shell/record/pending_edits.h"
#include "shell/record/record_values.h"
#include "view/record_model.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVariantMap>

namespace zelvan {

// TestPageUpdate and EditChange: the pending statement of a page, rebuilt after each change.

TsDesc* ChangeTracking::descFor(const QWidget* control) {
    const int tag = ControlTag(control);
    if (tag == 0)
        return nullptr;
    const int page = tag / 10000 + 1;
    const int field = tag % 10000;
    if (page < 0 || page >= kPageCount ||
        field >= static_cast<int>(model_.Pages[page].Descs.size()))
        return nullptr;
    return &model_.Pages[page].Descs[field];
}

void ChangeTracking::EditChange(QWidget* sender) {
    TsDesc* desc = descFor(sender);
    if (!desc)
        return;
    const QString text =
        ControlText(bindings_.of(*desc).value ? bindings_.of(*desc).value : sender);
    // A date being typed, or one that cannot be read, would be stored as no date: the field
    // keeps its last readable value until the user leaves it (the date check then speaks).
    if (desc->tInfo == 1 && !DateTextStorable(text))
        return;
    desc->CurrentValue = text;
    TestPageUpdate(ControlTag(sender) / 10000 + 1);
}

bool ChangeTracking::TestPageUpdate(int page) {
    if (model_.FlagLoading || page < 0 || page >= kPageCount)
        return false;
    TsPage& entry = model_.Pages[page];
    for (const TsDesc& desc : entry.Descs) {
        if (auto* combo = qobject_cast<QComboBox*>(bindings_.of(desc).combo);
            combo && combo->lineEdit())
            combo->lineEdit()->deselect();
    }
    PageStatementContext ctx;
    ctx.table = model_.Pages[0].tag;
    ctx.newRecord = page_.FlagNewEnreg();
    ctx.typeVO = model_.TypeVO;
    ctx.requestedKind = page_.TypeVO();
    ctx.kindCaption = frame_.JvXPBtnNewVO()->text();
    ctx.idUser = page_.idUser();
    ctx.userConcession = page_.UserConcession();
    const PageStatement statement = BuildPageStatement(entry.Descs, ctx);
    entry.PendingSql = statement.sql;
    if (journal_)
        journal_->keep(journal_->key(JournalKind::PageStatement, QString::number(page)),
                       entry.PendingSql, ctx.newRecord,
                       ctx.newRecord
                           ? std::nullopt
                           : std::optional<std::vector<JournalField>>(WrittenFields(entry.Descs)));
    if (!statement.sql.isEmpty() && ctx.newRecord)
        model_.TypeVO = statement.typeVO;
    frame_.LbDebugInfo2()->setText(entry.PendingSql);
    frame_.JvXPBtnSave()->setEnabled(!entry.PendingSql.isEmpty());
    frame_.JvXPBtnNewVO()->setEnabled(!frame_.JvXPBtnSave()->isEnabled());
    publishPendingSql();
    return !entry.PendingSql.isEmpty();
}

void ChangeTracking::publishPendingSql() {
    QVariantMap pending;
    for (int n = 0; n < kPageCount; ++n)
        if (!model_.Pages[n].PendingSql.isEmpty())
            pending.insert(QString::number(n), model_.Pages[n].PendingSql);
    page_.formWidget().setProperty("pendingSql", pending);
}

void ChangeTracking::showComputed(QLineEdit* field, const QString& text) {
    if (!field || field->text() == text)
        return;
    SetControlText(field, text);
    if (ControlTag(field) != 0)
        EditChange(field);
}

} // namespace zelvan
