#pragma once
// The record on screen as data: the page entries with their field descriptors, the reply
// documents, the record kind and the user's rights, and what a load leaves for the next
// steps. No widgets: which control shows a descriptor is the record view's binding table
// (shell/record/field_bindings.h). The record view owns one; its parts share it.

#include "view/lookup_lists.h"
#include "view/ts_page.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>

namespace zelvan {

struct RecordModel {
    std::array<TsPage, kPageCount> Pages;
    QString RecordDoc, StructDoc;
    EquipLists EquipDoc;
    QString RecordKind, RecordElement, TypeVO, FrevoTotal, idVO, LastSite;
    QDate OptDateStart, OptDateEnd, ServerDate;
    bool RightCompta = false, RightProfid = false, RightSuperAdmins = false;
    QStringList Groups; // the user's groups, as the record reply names them
    int FirstPage = 0;
    bool FlagLoading = false; // the program fills the fields: no change is the user's
    QString TypeVersionText, PrevModel;
    CascadeState Cascade;
    int ShownTab = -1; // the tab the user is on, to go back to when a change is refused
    // The reply files this control fetched in this run: only those are read, never one another
    // run (or another server) left in the folder.
    bool VehicleFetched = false, CustomerFetched = false;
};

} // namespace zelvan
