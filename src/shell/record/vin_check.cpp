#include "shell/record/vin_check.h"

#include "edit/vin_advice.h"
#include "formats/load_file_text.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "net/write_log.h"
#include "platform/io_error.h"
#include "platform/qt/control_binding.h"
#include "platform/qt/message_box.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/record/field_bindings.h"
#include "shell/record/record_values.h"
#include "view/record_model.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace zelvan {

namespace {

const QString kVinField = QStringLiteral("NumeroSerie");
const QString kBrandField = QStringLiteral("InfoMarque");
constexpr int kNotFound = 404;
const QString kJoint = QStringLiteral(" — ");

} // namespace

void VinCheck::bind() {
    ++generation_;
    asked_.clear();
    proposed_.clear();
    for (int n = 1; n < kPageCount; ++n) {
        for (TsDesc& desc : model_.Pages[static_cast<size_t>(n)].Descs) {
            auto* field = qobject_cast<QLineEdit*>(bindings_.of(desc).value);
            if (!field || desc.vInfo.compare(kVinField, Qt::CaseInsensitive) != 0)
                continue;
            // Asked once the focus has gone: the request runs the event loop, which the
            // focus change must not be in the middle of. The timer goes with the handlers,
            // which the record view drops first.
            handlers_.setIfNone(field, ControlEvent::Exit, [this](QWidget* w) {
                QTimer::singleShot(0, &handlers_, [this, left = QPointer<QWidget>(w)] {
                    if (left)
                        check(left);
                });
            });
        }
    }
}

void VinCheck::check(QWidget* field) {
    if (asking_ || model_.FlagLoading)
        return;
    const QString typed = ControlText(field).trimmed();
    if (typed.isEmpty()) {
        asked_.clear();
        withdraw();
        return;
    }
    const QString base = page_.BaseHRef();
    if (typed == asked_ || base.isEmpty() || base == unsupported_)
        return;
    asked_ = typed;
    const int generation = generation_;
    const QPointer<QWidget> guard(field);
    asking_ = true;
    WriteLog(QStringLiteral("Contrôle du VIN : ") + typed);
    const HttpResult result = page_.http().IdHTTP3().get(Endpoint::Vin(base, typed));
    asking_ = false;
    if (!result.ok) {
        if (result.status == kNotFound) {
            unsupported_ = base;
            WriteLog(QStringLiteral("Contrôle du VIN : le serveur ne le propose pas"));
        } else {
            WriteLog(QStringLiteral("Contrôle du VIN impossible : ") + result.error);
            asked_.clear(); // asked again when the field is left next
        }
        return;
    }
    const QString reply = DecodeReply(result.body);
    const std::optional<VinAdvice> advice = ReadVinReply(reply);
    if (!advice) {
        // A refusal (a session gone) names itself in its log items.
        const QString why = LogItemsText(reply);
        WriteLog(QStringLiteral("Contrôle du VIN refusé : ") +
                 (why.isEmpty() ? QStringLiteral("réponse illisible") : why));
        return;
    }
    // The user went on meanwhile: another record, or another VIN typed.
    if (!guard || generation != generation_ || ControlText(field).trimmed() != typed)
        return;
    WriteLog(QStringLiteral("Contrôle du VIN : ") + advice->message);
    show(advice->message);
    const int tag = ControlTag(field);
    try {
        proposeBrand(tag / 10000 + 1, *advice);
    } catch (const IoError&) {
        // The log or the journal failed: the warning panel says so.
    }
}

void VinCheck::show(const QString& text) {
    withdraw();
    QLabel* label = frame_.LbWarning();
    // What the panel shows already (a refusal, an edit held) stays in view before the advice,
    // on the same line: a taller banner would move the buttons under the mouse.
    const QString kept = frame_.PanelWarning()->isHidden() ? QString() : label->text();
    label->setText(kept.isEmpty() ? text : kept + kJoint + text);
    frame_.PanelWarning()->setVisible(true);
    shown_ = text;
}

void VinCheck::withdraw() {
    QLabel* label = frame_.LbWarning();
    if (shown_.isEmpty() || frame_.PanelWarning()->isHidden() || !label->text().endsWith(shown_)) {
        shown_.clear();
        return;
    }
    QString kept = label->text().chopped(shown_.size());
    if (kept.endsWith(kJoint))
        kept.chop(kJoint.size());
    label->setText(kept);
    frame_.PanelWarning()->setVisible(!kept.isEmpty());
    shown_.clear();
}

void VinCheck::proposeBrand(int page, const VinAdvice& advice) {
    if (!page_.FlagNewEnreg() || !advice.valid || advice.maker.isEmpty() ||
        advice.vin == proposed_ || page < 1 || page >= kPageCount)
        return;
    for (TsDesc& desc : model_.Pages[static_cast<size_t>(page)].Descs) {
        auto* brand = qobject_cast<QComboBox*>(bindings_.of(desc).combo);
        if (!brand || desc.vInfo.compare(kBrandField, Qt::CaseInsensitive) != 0)
            continue;
        if (!brand->isEnabled() || !desc.CurrentValue.trimmed().isEmpty())
            return;
        QStringList entries;
        for (int i = 0; i < brand->count(); ++i)
            entries << brand->itemText(i);
        const QString entry = MatchingBrand(advice.maker, entries);
        if (entry.isEmpty())
            return;
        proposed_ = advice.vin;
        const QString question =
            QStringLiteral("Le VIN est celui d'un véhicule %1. Prendre « %2 » comme marque ?")
                .arg(advice.maker, entry);
        if (!ConfirmYesNo(&page_.formWidget(), question, QStringLiteral("Marque du véhicule")))
            return;
        // Picked as the user picks it: the models follow and the insert is built again.
        brand->setCurrentIndex(entries.indexOf(entry));
        handlers_.fire(brand, ControlEvent::Change);
        WriteLog(QStringLiteral("Marque prise du VIN : ") + entry);
        return;
    }
}

} // namespace zelvan
