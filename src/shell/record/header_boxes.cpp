#include "shell/record/header_boxes.h"

#include "edit/field_validation.h"
#include "platform/qt/control_binding.h"
#include "shell/interfaces/control_frame.h"
#include "shell/record/change_tracking.h"
#include "shell/record/choice_lists.h"
#include "shell/record/record_sheets.h"
#include "shell/record/record_values.h"
#include "ui_vo_sheet.h"
#include "view/data_rights.h"
#include "view/record_kind.h"
#include "view/record_model.h"
#include "view/value_normalisation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

namespace zelvan {

// The header boxes above the tabs, the record buttons' hints and states, and the warranty
// rights.

void HeaderBoxes::UpdateHints(bool customerShown) {
    for (QWidget* button :
         {static_cast<QWidget*>(frame_.JvXPBtnActualize()),
          static_cast<QWidget*>(frame_.JvXPBtnNewVO()),
          static_cast<QWidget*>(frame_.JvXPBtnPrint()),
          static_cast<QWidget*>(frame_.JvXPBtnSearch()),
          static_cast<QWidget*>(frame_.JvXPBtnSuppr()), static_cast<QWidget*>(frame_.JvXPNext()),
          static_cast<QWidget*>(frame_.JvXPPrev())})
        button->setToolTip(HintForRecord(button->toolTip(), customerShown));
}

void HeaderBoxes::UpdateKindButtons() {
    frame_.JvXPBtnNewVO()->setVisible(NewButtonVisible(model_.RecordKind));
    frame_.JvXPBtnSuppr()->setVisible(DeleteButtonVisible(model_.RightSuperAdmins));
    frame_.JvXPBtnSweep()->setVisible(
        SweepButtonVisible(model_.RightSuperAdmins, model_.RecordKind));
}

void HeaderBoxes::updatePkms(const QString& prefix) {
    const QWidget* cv = control(prefix + QStringLiteral("CV"));
    const QWidget* kms = control(prefix + QStringLiteral("KMS"));
    frame_.xcInfoPKMS()->setText(ControlText(cv) + QStringLiteral(" cv - ") + ControlText(kms) +
                                 QStringLiteral(" kms"));
}

void HeaderBoxes::updateDaysInStock(const QString& prefix) {
    const QWidget* entry = control(prefix + QStringLiteral("DateEntree"));
    if (!entry) {
        frame_.xcInfoNbJours()->clear();
        return;
    }
    const int days =
        DaysInStock(ControlText(entry), ControlText(control(prefix + QStringLiteral("DateOrdre"))),
                    QDate::currentDate());
    frame_.xcInfoNbJours()->setText(QString::number(days) + QStringLiteral(" jours"));
}

void HeaderBoxes::RefreshHeaderBoxes() {
    QString prefix;
    if (model_.RecordKind == u"_TVO")
        prefix = QStringLiteral("c");
    else if (model_.RecordKind == u"_TVD")
        prefix = QStringLiteral("cVD");
    else if (model_.RecordKind == u"_TVN")
        prefix = QStringLiteral("cVN");
    else
        return; // a customer keeps the header of the vehicle shown with it
    auto* brand = qobject_cast<QComboBox*>(control(prefix + QStringLiteral("InfoMarque")));
    QWidget* memo = control(prefix + QStringLiteral("InfoVersion"));
    if (brand && memo)
        lists_.setTitle(brand, memo);
    frame_.xcInfoNVO()->setText(ControlText(control(prefix + QStringLiteral("NVO"))));
    frame_.xcInfoCouleur()->setText(ControlText(control(prefix + QStringLiteral("InfoCouleur"))));
    if (model_.RecordKind != u"_TVN")
        updatePkms(prefix);
    updateDaysInStock(prefix);
    for (QLineEdit* box : {frame_.xcInfoTitre(), frame_.xcInfoNVO(), frame_.xcInfoCouleur(),
                           frame_.xcInfoPKMS(), frame_.xcInfoNbJours()})
        box->setCursorPosition(0);
}

void HeaderBoxes::ApplyWarrantyRights() {
    const bool allowed =
        WarrantyEditable(model_.RightCompta, ControlText(sheets_.vo().cDateValidationGarantie));
    for (QWidget* field : {static_cast<QWidget*>(sheets_.vo().cTypeGarantie),
                           static_cast<QWidget*>(sheets_.vo().cDureeGarantie),
                           static_cast<QWidget*>(sheets_.vo().cPrixGarantie),
                           static_cast<QWidget*>(sheets_.vo().cMtComIntermediaire)}) {
        field->setEnabled(allowed);
        const TsDesc* desc = tracking_.descFor(field);
        ApplyFieldLook(field, allowed, desc ? desc->color : 0);
    }
}

QWidget* HeaderBoxes::control(const QString& name) const {
    if (name.isEmpty())
        return nullptr;
    return frame_.Tabs()->findChild<QWidget*>(name);
}

} // namespace zelvan
