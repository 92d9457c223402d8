// The form's own handlers: what the declared fields do on change beyond tracking it, and the
// lookup of the tabs' controls by name.
#include "net/write_log.h"
#include "shell/record/tab_pages.h"
#include "shell/record/record_values.h"
#include "shell/record/date_checks.h"
#include "shell/record/order_stamp.h"
#include "shell/record/record_view.h"
#include "ui_axzelvan.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

void RecordView::installFormHandlers() {
    dateChecks_->install();
    orderStamp_->install();
    ControlHandlers& h = *handlers_;
    const auto change = ControlEvent::Change;
    h.set(ui_.cInfoMarque, change, [this](QWidget*) {
        brandChange(ui_.cInfoMarque, ui_.cInfoModele, true, ui_.cInfoVersion);
    });
    h.set(ui_.cVDInfoMarque, change, [this](QWidget*) {
        brandChange(ui_.cVDInfoMarque, ui_.cVDInfoModele, false, ui_.cVDInfoVersion);
    });
    h.set(ui_.cVNInfoMarque, change, [this](QWidget*) {
        brandChange(ui_.cVNInfoMarque, ui_.cVNInfoModele, false, ui_.cVNInfoVersion);
    });
    h.set(ui_.cInfoModele, change, [this](QWidget*) {
        CBoxChange(ui_.cInfoModele);
        UpdateVersion(ui_.cInfoVersion, ui_.cInfoModele, nullptr);
    });
    h.set(ui_.cVDInfoModele, change, [this](QWidget*) {
        modelChange(ui_.cVDInfoModele, ui_.cVDInfoTypeVersion, ui_.cVDInfoVersion);
    });
    h.set(ui_.cVNInfoModele, change, [this](QWidget*) {
        modelChange(ui_.cVNInfoModele, ui_.cVNInfoTypeVersion, ui_.cVNInfoVersion);
    });
    const struct {
        QComboBox* brand;
        QComboBox* model;
        QComboBox* typeVersion;
        QWidget* memo;
    } vehicles[] = {{ui_.cVDInfoMarque, ui_.cVDInfoModele, ui_.cVDInfoTypeVersion, ui_.cVDInfoVersion},
                    {ui_.cVNInfoMarque, ui_.cVNInfoModele, ui_.cVNInfoTypeVersion, ui_.cVNInfoVersion}};
    for (const auto& v : vehicles) {
        h.set(v.typeVersion, change, [this, v](QWidget* w) {
            EditChange(w);
            UpdateVersion(v.memo, v.model, v.typeVersion);
            setTitle(v.brand, v.memo);
        });
    }
    // The VD memo follows the title as the VO and VN memos do.
    const std::pair<QWidget*, QComboBox*> memos[] = {{ui_.cInfoVersion, ui_.cInfoMarque},
                                                     {ui_.cVDInfoVersion, ui_.cVDInfoMarque},
                                                     {ui_.cVNInfoVersion, ui_.cVNInfoMarque}};
    for (const auto& [memo, brand] : memos) {
        h.set(memo, change, [this, brand = brand](QWidget* w) {
            EditChange(w);
            setTitle(brand, w);
        });
    }
    for (QComboBox* colour : {ui_.cInfoCouleur, ui_.cVDInfoCouleur, ui_.cVNInfoCouleur}) {
        h.set(colour, change, [this](QWidget* w) {
            CBoxChange(w);
            ui_.xcInfoCouleur->setText(static_cast<QComboBox*>(w)->currentText());
        });
    }
    for (QComboBox* site : {ui_.cSite, ui_.cVDSite, ui_.cVNSite}) {
        h.set(site, change, [this](QWidget* w) {
            CBoxChange(w);
            LastSite = static_cast<QComboBox*>(w)->currentText();
        });
    }
    for (QLineEdit* number : {ui_.cNVO, ui_.cVDNVO, ui_.cVNNVO}) {
        h.set(number, change, [this](QWidget* w) {
            EditChange(w);
            ui_.xcInfoNVO->setText(ControlText(w));
            WriteLog(QStringLiteral("dans cNVOChange ") + ControlText(w));
        });
    }
    for (QLineEdit* field : {ui_.cCV, ui_.cKMS, ui_.cVDCV, ui_.cVDKMS}) {
        h.set(field, change, [this](QWidget* w) {
            EditChange(w);
            updatePkms(w->objectName().startsWith(u"cVD") ? QStringLiteral("cVD") : QStringLiteral("c"));
        });
    }
    for (QLineEdit* field : {ui_.cDateEntree, ui_.cDateOrdre}) {
        h.set(field, change, [this](QWidget* w) {
            EditChange(w);
            updateDaysInStock(QStringLiteral("c"));
        });
    }
    // Prices and the VAT mode: the margins follow every change.
    for (QComboBox* list : {ui_.cModeTVA, ui_.cCliCivilite}) {
        h.set(list, change, [this](QWidget* w) {
            CBoxChange(w);
            tabs_.UpdateTVAetMarges();
        });
    }
    for (QLineEdit* price : {ui_.cPrixVente, ui_.cPrixReprise, ui_.cPrixGarantie, ui_.cTPVO, ui_.cVFinancement,
                             ui_.cMontantReprise, ui_.cMtComIntermediaire, ui_.cMtComVendeur, ui_.cComFinPrevue,
                             ui_.cComFinRecue, ui_.cVDPrixVente, ui_.cVDPrixCatalogue, ui_.cVNVFinancement,
                             ui_.cVNComFinPrevue, ui_.cVNComFinRecue, ui_.cVNReprPrix, ui_.cVNPrixCatalogue,
                             ui_.cVNPrixVente}) {
        h.set(price, change, [this](QWidget* w) {
            EditChange(w);
            tabs_.UpdateTVAetMarges();
        });
    }

    // Options pop-up lists: the button shows the list, leaving the list hides it again.
    const std::pair<QPushButton*, QListWidget*> options[] = {
        {ui_.czVDOptions, ui_.cVDInfoOptions}, {ui_.czVNOptions, ui_.cVNInfoOptions}};
    for (const auto& [button, list] : options) {
        h.set(button, ControlEvent::Click, [list = list](QWidget*) {
            list->setVisible(list->isHidden());
            if (list->isVisible()) {
                list->raise();
                list->setFocus();
            }
        });
        h.set(list, ControlEvent::Enter, [button = button](QWidget* w) {
            w->resize(200, 300);
            button->hide();
        });
        h.set(list, ControlEvent::Exit, [button = button](QWidget* w) {
            w->hide();
            button->show();
        });
    }
}

QWidget* RecordView::control(const QString& name) const {
    if (name.isEmpty())
        return nullptr;
    return ui_.Tabs->findChild<QWidget*>(name);
}
