#pragma once
// Every declared control of a TAxZelvan by its name, over the frame's form and each part's
// own: the suites read them as one form, as the user sees one window (forms(control).cFrevo,
// forms(control).Tabs). The pointers are the control's; a copy lives as long as it.

#include "shell/axzelvan.h"
#include "shell/costs/action_sheet.h"
#include "shell/costs/cost_sheet.h"
#include "shell/photos/photo_sheet.h"
#include "shell/record/record_sheets.h"
#include "shell/search/search_panel_form.h"
#include "ui_action_sheet.h"
#include "ui_axzelvan.h"
#include "ui_cost_sheet.h"
#include "ui_customer_sheet.h"
#include "ui_photo_sheet.h"
#include "ui_search_panel.h"
#include "ui_vd_sheet.h"
#include "ui_vn_sheet.h"
#include "ui_vo_sheet.h"

using namespace zelvan;

struct ControlForms : Ui::TAxZelvan,
                      Ui::VoSheet,
                      Ui::VdSheet,
                      Ui::VnSheet,
                      Ui::CostSheet,
                      Ui::PhotoSheet,
                      Ui::CustomerSheet,
                      Ui::ActionSheet,
                      Ui::SearchPanelForm {
    explicit ControlForms(::TAxZelvan& control)
        : Ui::TAxZelvan(*control.form()), Ui::VoSheet(control.recordSheets().vo()),
          Ui::VdSheet(control.recordSheets().vd()), Ui::VnSheet(control.recordSheets().vn()),
          Ui::CostSheet(control.costSheet().ui()), Ui::PhotoSheet(control.photoSheet().ui()),
          Ui::CustomerSheet(control.recordSheets().customer()),
          Ui::ActionSheet(control.actionSheet().ui()), Ui::SearchPanelForm(
                                                           control.searchForm().ui()) {}
};

inline ControlForms forms(::TAxZelvan& control) {
    return ControlForms(control);
}
