// The header boxes above the tabs, the record buttons' hints and states, and the warranty
// rights.
#include "edit/field_validation.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "ui_axzelvan.h"
#include "view/data_rights.h"
#include "view/record_kind.h"
#include "view/value_normalisation.h"

#include <QComboBox>
#include <QLineEdit>

// Keeps the fixed parts of the record screen in step with the record shown: button hints and
// visibility, the summary boxes and the state of the warranty fields. RefreshHeaderBoxes turns
// RecordKind into a control-name prefix, and its helpers find the page's fields by that prefix
// plus a suffix, so one path serves three vehicle pages. Free functions decide rights and values;
// the methods read the controls and apply the answers.
void RecordView::UpdateHints(bool customerShown) {
    for (QWidget* button : {static_cast<QWidget*>(ui_.JvXPBtnActualize), static_cast<QWidget*>(ui_.JvXPBtnNewVO),
                            static_cast<QWidget*>(ui_.JvXPBtnPrint), static_cast<QWidget*>(ui_.JvXPBtnSearch),
                            static_cast<QWidget*>(ui_.JvXPBtnSuppr), static_cast<QWidget*>(ui_.JvXPNext),
                            static_cast<QWidget*>(ui_.JvXPPrev)})
        button->setToolTip(HintForRecord(button->toolTip(), customerShown));
}

// Visibility hangs on both RecordKind and RightSuperAdmins, so this has to run again when either
// changes.
void RecordView::UpdateKindButtons() {
    ui_.JvXPBtnNewVO->setVisible(NewButtonVisible(RecordKind));
    ui_.JvXPBtnSuppr->setVisible(DeleteButtonVisible(RightSuperAdmins));
    ui_.JvXPBtnSweep->setVisible(SweepButtonVisible(RightSuperAdmins, RecordKind));
}

// The prefix selects the page: "cVD" reads cVDCV and cVDKMS, and the texts 110 and 42000 give "110
// cv - 42000 kms".
void RecordView::updatePkms(const QString& prefix) {
    const QWidget* cv = control(prefix + QStringLiteral("CV"));
    const QWidget* kms = control(prefix + QStringLiteral("KMS"));
    ui_.xcInfoPKMS->setText(ControlText(cv) + QStringLiteral(" cv - ") + ControlText(kms) +
                            QStringLiteral(" kms"));
}

void RecordView::updateDaysInStock(const QString& prefix) {
    const QWidget* entry = control(prefix + QStringLiteral("DateEntree"));
    // With no entry date field under this prefix there is nothing to count from, so the box is
    // emptied rather than left with the previous record's days.
    if (!entry) {
        ui_.xcInfoNbJours->clear();
        return;
    }
    const int days = DaysInStock(ControlText(entry),
                                 ControlText(control(prefix + QStringLiteral("DateOrdre"))),
                                 QDate::currentDate());
    ui_.xcInfoNbJours->setText(QString::number(days) + QStringLiteral(" jours"));
}

void RecordView::RefreshHeaderBoxes() {
    QString prefix;
    if (RecordKind == u"_TVO")
        prefix = QStringLiteral("c");
    else if (RecordKind == u"_TVD")
        prefix = QStringLiteral("cVD");
    else if (RecordKind == u"_TVN")
        prefix = QStringLiteral("cVN");
    else
        return; // a customer keeps the header of the vehicle shown with it
    // The cast gives null for a missing field or another widget type, and setTitle dereferences
    // the brand list, hence the test below.
    auto* brand = qobject_cast<QComboBox*>(control(prefix + QStringLiteral("InfoMarque")));
    QWidget* memo = control(prefix + QStringLiteral("InfoVersion"));
    if (brand && memo)
        setTitle(brand, memo);
    ui_.xcInfoNVO->setText(ControlText(control(prefix + QStringLiteral("NVO"))));
    ui_.xcInfoCouleur->setText(ControlText(control(prefix + QStringLiteral("InfoCouleur"))));
    if (RecordKind != u"_TVN")
        updatePkms(prefix);
    updateDaysInStock(prefix);
    // setText leaves the cursor at the end, which would scroll a long text; position 0 shows its
    // beginning.
    for (QLineEdit* box : {ui_.xcInfoTitre, ui_.xcInfoNVO, ui_.xcInfoCouleur, ui_.xcInfoPKMS,
                           ui_.xcInfoNbJours})
        box->setCursorPosition(0);
}

void RecordView::ApplyWarrantyRights() {
    const bool allowed = WarrantyEditable(RightCompta, ControlText(ui_.cDateValidationGarantie));
    for (QWidget* field : {static_cast<QWidget*>(ui_.cTypeGarantie), static_cast<QWidget*>(ui_.cDureeGarantie),
                           static_cast<QWidget*>(ui_.cPrixGarantie),
                           static_cast<QWidget*>(ui_.cMtComIntermediaire)}) {
        field->setEnabled(allowed);
        // A field without a descriptor still gets its look, with colour 0.
        const TsDesc* desc = descFor(field);
        ApplyFieldLook(field, allowed, desc ? desc->color : 0);
    }
}
