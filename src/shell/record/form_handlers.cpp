#include "shell/record/form_handlers.h"

#include "net/write_log.h"
#include "platform/qt/control_binding.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/tab_pages.h"
#include "shell/record/change_tracking.h"
#include "shell/record/choice_lists.h"
#include "shell/record/date_checks.h"
#include "shell/record/header_boxes.h"
#include "shell/record/order_stamp.h"
#include "shell/record/record_sheets.h"
#include "shell/record/record_values.h"
#include "ui_customer_sheet.h"
#include "ui_vd_sheet.h"
#include "ui_vn_sheet.h"
#include "ui_vo_sheet.h"
#include "view/record_model.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace zelvan {

// The form's own handlers: what the declared fields do on change beyond tracking it.

void FormHandlers::install() {
    dateChecks_->install();
    orderStamp_->install();
    ControlHandlers& h = *handlers_;
    const auto change = ControlEvent::Change;
    h.set(sheets_.vo().cInfoMarque, change, [this](QWidget*) {
        lists_.brandChange(sheets_.vo().cInfoMarque, sheets_.vo().cInfoModele, true,
                           sheets_.vo().cInfoVersion);
    });
    h.set(sheets_.vd().cVDInfoMarque, change, [this](QWidget*) {
        lists_.brandChange(sheets_.vd().cVDInfoMarque, sheets_.vd().cVDInfoModele, false,
                           sheets_.vd().cVDInfoVersion);
    });
    h.set(sheets_.vn().cVNInfoMarque, change, [this](QWidget*) {
        lists_.brandChange(sheets_.vn().cVNInfoMarque, sheets_.vn().cVNInfoModele, false,
                           sheets_.vn().cVNInfoVersion);
    });
    h.set(sheets_.vo().cInfoModele, change, [this](QWidget*) {
        lists_.CBoxChange(sheets_.vo().cInfoModele);
        lists_.UpdateVersion(sheets_.vo().cInfoVersion, sheets_.vo().cInfoModele, nullptr);
    });
    h.set(sheets_.vd().cVDInfoModele, change, [this](QWidget*) {
        lists_.modelChange(sheets_.vd().cVDInfoModele, sheets_.vd().cVDInfoTypeVersion,
                           sheets_.vd().cVDInfoVersion);
    });
    h.set(sheets_.vn().cVNInfoModele, change, [this](QWidget*) {
        lists_.modelChange(sheets_.vn().cVNInfoModele, sheets_.vn().cVNInfoTypeVersion,
                           sheets_.vn().cVNInfoVersion);
    });
    const struct {
        QComboBox* brand;
        QComboBox* model;
        QComboBox* typeVersion;
        QWidget* memo;
    } vehicles[] = {{sheets_.vd().cVDInfoMarque, sheets_.vd().cVDInfoModele,
                     sheets_.vd().cVDInfoTypeVersion, sheets_.vd().cVDInfoVersion},
                    {sheets_.vn().cVNInfoMarque, sheets_.vn().cVNInfoModele,
                     sheets_.vn().cVNInfoTypeVersion, sheets_.vn().cVNInfoVersion}};
    for (const auto& v : vehicles) {
        h.set(v.typeVersion, change, [this, v](QWidget* w) {
            tracking_.EditChange(w);
            lists_.UpdateVersion(v.memo, v.model, v.typeVersion);
            lists_.setTitle(v.brand, v.memo);
        });
    }
    // The VD memo follows the title as the VO and VN memos do.
    const std::pair<QWidget*, QComboBox*> memos[] = {
        {sheets_.vo().cInfoVersion, sheets_.vo().cInfoMarque},
        {sheets_.vd().cVDInfoVersion, sheets_.vd().cVDInfoMarque},
        {sheets_.vn().cVNInfoVersion, sheets_.vn().cVNInfoMarque}};
    for (const auto& [memo, brand] : memos) {
        h.set(memo, change, [this, brand = brand](QWidget* w) {
            tracking_.EditChange(w);
            lists_.setTitle(brand, w);
        });
    }
    for (QComboBox* colour :
         {sheets_.vo().cInfoCouleur, sheets_.vd().cVDInfoCouleur, sheets_.vn().cVNInfoCouleur}) {
        h.set(colour, change, [this](QWidget* w) {
            lists_.CBoxChange(w);
            frame_.xcInfoCouleur()->setText(static_cast<QComboBox*>(w)->currentText());
        });
    }
    for (QComboBox* site : {sheets_.vo().cSite, sheets_.vd().cVDSite, sheets_.vn().cVNSite}) {
        h.set(site, change, [this](QWidget* w) {
            lists_.CBoxChange(w);
            model_.LastSite = static_cast<QComboBox*>(w)->currentText();
        });
    }
    for (QLineEdit* number : {sheets_.vo().cNVO, sheets_.vd().cVDNVO, sheets_.vn().cVNNVO}) {
        h.set(number, change, [this](QWidget* w) {
            tracking_.EditChange(w);
            frame_.xcInfoNVO()->setText(ControlText(w));
            WriteLog(QStringLiteral("dans cNVOChange ") + ControlText(w));
        });
    }
    for (QLineEdit* field :
         {sheets_.vo().cCV, sheets_.vo().cKMS, sheets_.vd().cVDCV, sheets_.vd().cVDKMS}) {
        h.set(field, change, [this](QWidget* w) {
            tracking_.EditChange(w);
            header_.updatePkms(w->objectName().startsWith(u"cVD") ? QStringLiteral("cVD")
                                                                  : QStringLiteral("c"));
        });
    }
    for (QLineEdit* field : {sheets_.vo().cDateEntree, sheets_.vo().cDateOrdre}) {
        h.set(field, change, [this](QWidget* w) {
            tracking_.EditChange(w);
            header_.updateDaysInStock(QStringLiteral("c"));
        });
    }
    // Prices and the VAT mode: the margins follow every change.
    for (QComboBox* list : {sheets_.vo().cModeTVA, sheets_.customer().cCliCivilite}) {
        h.set(list, change, [this](QWidget* w) {
            lists_.CBoxChange(w);
            tabs_.UpdateTVAetMarges();
        });
    }
    for (QLineEdit* price :
         {sheets_.vo().cPrixVente, sheets_.vo().cPrixReprise, sheets_.vo().cPrixGarantie,
          sheets_.vo().cTPVO, sheets_.vo().cVFinancement, sheets_.vo().cMontantReprise,
          sheets_.vo().cMtComIntermediaire, sheets_.vo().cMtComVendeur, sheets_.vo().cComFinPrevue,
          sheets_.vo().cComFinRecue, sheets_.vd().cVDPrixVente, sheets_.vd().cVDPrixCatalogue,
          sheets_.vn().cVNVFinancement, sheets_.vn().cVNComFinPrevue, sheets_.vn().cVNComFinRecue,
          sheets_.vn().cVNReprPrix, sheets_.vn().cVNPrixCatalogue, sheets_.vn().cVNPrixVente}) {
        h.set(price, change, [this](QWidget* w) {
            tracking_.EditChange(w);
            tabs_.UpdateTVAetMarges();
        });
    }

    // Options pop-up lists: the button shows the list, leaving the list hides it again.
    const std::pair<QPushButton*, QListWidget*> options[] = {
        {sheets_.vd().czVDOptions, sheets_.vd().cVDInfoOptions},
        {sheets_.vn().czVNOptions, sheets_.vn().cVNInfoOptions}};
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

} // namespace zelvan
