// Choice lists and list boxes: filling, the user's choices, the brand/model/version cascades,
// the options pop-up lists and the completion of choice lists.
#include "net/write_log.h"
#include "shell/page_context.h"
#include "shell/record/tab_pages.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "ui_axzelvan.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringListModel>
#include <algorithm>

// Fills the choice lists from EquipDoc, records what the user picks and wires the form's change
// handlers. The fill methods leave in each TsDesc what the change methods need later: IndexValued
// for CBoxChange and AbbrList for LBoxChange. A brand or model choice runs on through UpdateCBox
// and UpdateVersion to the memo, whose own handler records it and rewrites the title.
// installFormHandlers ties these paths to the controls of the three vehicle pages, along with
// header boxes, margins and options lists. Filling is done with signals blocked, so that it does
// not pass for a user's choice.
void RecordView::fillChoice(TsDesc& desc, QComboBox* combo) {
    const ListChoice choice = ChooseList(desc.ListKey, desc.vInfo, desc.tControl, desc.tInfo,
                                         desc.CurrentValue, RecordKind, Cascade);
    desc.IndexValued = choice.indexValued;
    const FilledList filled = FillChoiceList(EquipDoc, choice, desc.tControl == 112);
    const QSignalBlocker blocker(combo);
    // The list is emptied and filled again only when its entries changed: a reload mostly
    // gives the same lists, and rebuilding a combo box's model is the costly part.
    bool same = combo->count() == filled.items.size();
    // The counts are compared first, so the index stays within both lists, and the loop stops at
    // the first difference.
    for (int i = 0; same && i < combo->count(); ++i)
        same = combo->itemText(i) == filled.items.at(i);
    if (!same) {
        combo->clear();
        combo->addItems(filled.items);
    }
    combo->setCurrentIndex(filled.selected);
    // Index -1 means that no entry matches; an editable combo box could still show old text, so
    // that is cleared too.
    if (filled.selected < 0)
        combo->clearEditText();
    if (combo->lineEdit())
        combo->lineEdit()->setCursorPosition(0);
}

void RecordView::fillListBox(TsDesc& desc, QListWidget* list) {
    const FilledListBox filled = FillListBox(EquipDoc, desc.ListKey, desc.CurrentValue);
    // Kept for LBoxChange, which turns selected rows back into a value with it.
    desc.AbbrList = filled.abbrList;
    const QSignalBlocker blocker(list);
    bool same = list->count() == filled.items.size();
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == filled.items.at(i);
    if (same) {
        // Selecting rows below only adds to the selection, so the one from the previous record has
        // to go first; clear() does this in the other branch.
        list->clearSelection();
    } else {
        list->clear();
        list->addItems(filled.items);
    }
    // The rows index the entries just put in; item() returns null for a row out of range, so
    // FillListBox must keep them within its items.
    for (const int row : filled.selected)
        list->item(row)->setSelected(true);
    if (list == ui_.cVDInfoOptions || list == ui_.cVNInfoOptions)
        showOptionsSummary(list, filled.summary);
}

// Places the summary text under the button that opens the given options list. Any list other than
// cVDInfoOptions is taken as the VN one, so callers test for the two lists before calling.
void RecordView::showOptionsSummary(QListWidget* list, const QString& summary) {
    // One label for both option lists: it follows the list last filled to its tab.
    if (!optionsSummary_) {
        optionsSummary_ = new QLabel(list->parentWidget());
        optionsSummary_->setObjectName(QStringLiteral("LbInfoOptions"));
        optionsSummary_->setWordWrap(true);
        optionsSummary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    const QWidget* button = list == ui_.cVDInfoOptions ? static_cast<QWidget*>(ui_.czVDOptions)
                                                        : static_cast<QWidget*>(ui_.czVNOptions);
    // setParent comes before setGeometry because the position is relative to the parent, and it
    // hides the label, which is why show() ends the method. A button at y 100 with height 25 puts
    // the label at y 129.
    optionsSummary_->setParent(list->parentWidget());
    optionsSummary_->setGeometry(button->x(), button->y() + button->height() + 4, 420, 60);
    optionsSummary_->setText(summary);
    optionsSummary_->show();
}

// Stores the combo box's choice in its descriptor. Other widgets, untagged controls and lists
// without entries are ignored, so an empty list cannot overwrite the value held.
void RecordView::CBoxChange(QWidget* sender) {
    auto* combo = qobject_cast<QComboBox*>(sender);
    const int tag = ControlTag(sender);
    if (!combo || tag == 0 || combo->count() == 0)
        return;
    TsDesc* desc = descFor(sender);
    if (!desc)
        return;
    // Both index and text are passed, since IndexValued, set by fillChoice, tells which sort of
    // list this is.
    const QString value =
        ChoiceValue(combo->currentIndex(), combo->currentText(), desc->IndexValued, desc->tInfo);
    desc->CurrentValue = value;
    WriteLog(QStringLiteral("CBoxChange Tag : %1 - %2 - %3 - %4")
                 .arg(tag)
                 .arg(combo->count())
                 .arg(combo->objectName(), value));
    // Integer division takes the page from the tag: 10250 gives 1 + 1 = 2, and any tag below 10000
    // gives page 1.
    TestPageUpdate(tag / 10000 + 1);
}

void RecordView::LBoxChange(QWidget* sender) {
    auto* list = qobject_cast<QListWidget*>(sender);
    const int tag = ControlTag(sender);
    TsDesc* desc = descFor(sender);
    if (!list || tag == 0 || !desc)
        return;
    std::vector<int> rows;
    QStringList texts;
    // Rows are walked from top to bottom, so value and summary follow the list's order, not the
    // order of the clicks.
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->isSelected()) {
            rows.push_back(row);
            texts << list->item(row)->text();
        }
    }
    desc->CurrentValue = ListBoxValue(rows, desc->AbbrList);
    // The summary is rebuilt from the entries' full texts, for example "ABS - GPS", and is empty
    // when nothing is selected.
    if (list == ui_.cVDInfoOptions || list == ui_.cVNInfoOptions)
        showOptionsSummary(list, texts.join(QStringLiteral(" - ")));
    TestPageUpdate(tag / 10000 + 1);
}

// Refills a dependent list with the entries of section that belong to key. A blank key, an
// untagged list or a lookup without result leaves the list untouched.
void RecordView::UpdateCBox(QComboBox* list, const QString& key, const QString& textChild,
                            const QString& filterChild, const QString& section) {
    if (ControlTag(list) == 0 || key.trimmed().isEmpty())
        return;
    const QStringList items = DependentItems(EquipDoc, section, filterChild, textChild, key);
    if (items.isEmpty())
        return;
    // Held until the method returns, so neither the clearing nor the index change reaches the
    // list's change handler.
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(items);
    // addItems selects the first entry of an emptied combo box; -1 undoes that, so the user has to
    // choose.
    list->setCurrentIndex(-1);
    list->clearEditText();
}

// Passes the memo's text through two steps, model then version type, each with its previous and
// new text. An empty list text skips its step and leaves the remembered text alone.
void RecordView::UpdateVersion(QWidget* memo, QComboBox* modelList, QComboBox* typeVersionList) {
    QString text = ControlText(memo);
    const TsDesc* model = descFor(modelList);
    if (model && !modelList->currentText().isEmpty()) {
        const QString m = modelList->currentText();
        // PrevModel wins over SavedValue because the memo may already have been changed since the
        // record was loaded. After "CLIO" to "MEGANE", a move to "SCENIC" has to look for
        // "MEGANE".
        QString previous = PrevModel;
        if (previous.isEmpty())
            previous = model->SavedValue;
        if (previous.isEmpty())
            previous = m;
        text = UpdatedVersionMemo(text, previous, m, true);
        PrevModel = m;
    }
    // The version type list is optional: the cInfoModele handler passes null, and only the model
    // step runs.
    const TsDesc* typeVersion = typeVersionList ? descFor(typeVersionList) : nullptr;
    if (typeVersion && !typeVersionList->currentText().isEmpty()) {
        const QString t = typeVersionList->currentText();
        QString previous = TypeVersionText;
        if (previous.isEmpty())
            previous = typeVersion->SavedValue;
        if (previous.isEmpty())
            previous = t;
        text = UpdatedVersionMemo(text, previous, t, false);
        TypeVersionText = t;
    }
    // Stops here when both steps left the text as it was, which avoids a change event for nothing.
    if (text == ControlText(memo))
        return;
    SetControlText(memo, text);
    // The memo's own handler records the new text, as a typed change would.
    handlers_->fire(memo, ControlEvent::Change);
}

// Gives the entered combo box the single shared completer, loaded with that list's entries. Lists
// that are not editable are left out, as a completer works on the line edit.
void RecordView::CBoxEnter(QWidget* sender) {
    auto* combo = qobject_cast<QComboBox*>(sender);
    if (!combo || !combo->isEditable())
        return;
    if (!completer_) {
        // The form owns the completer, so it outlives its stay in any one combo box; the string
        // model belongs to the completer in turn.
        completer_ = new QCompleter(&page_.formWidget());
        completer_->setModel(new QStringListModel(completer_));
        completer_->setCaseSensitivity(Qt::CaseInsensitive);
        completer_->setCompletionMode(QCompleter::PopupCompletion);
    }
    // Entering the same list again keeps the completer and its entries as they are, and only the
    // maintenance step runs.
    if (sender->objectName() == lastCompleted_) {
        armMaintenance(combo);
        return;
    }
    // The list that had the completer before gives it up, or it would offer the new list's
    // entries. On the first entry lastCompleted_ is empty, control() returns null and nothing is
    // done.
    if (auto* previous = control(lastCompleted_); auto* old = qobject_cast<QComboBox*>(previous))
        old->setCompleter(nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    auto* model = static_cast<QStringListModel*>(completer_->model());
    model->setStringList(items);
    combo->setCompleter(completer_);
    lastCompleted_ = sender->objectName();
    armMaintenance(combo);
}


QStringList RecordView::LoadInfoNxComboBox(const QString& listKey) const {
    return ParsItems(EquipDoc, listKey);
}

QWidget* RecordView::control(const QString& name) const {
    // findChild treats a null name as matching any child, so without this test an empty name could
    // return an arbitrary widget.
    if (name.isEmpty())
        return nullptr;
    return ui_.Tabs->findChild<QWidget*>(name);
}

// The form's own handlers -----------------------------------------------------------------

void RecordView::setTitle(QComboBox* brand, QWidget* memo) {
    ui_.xcInfoTitre->setText(brand->currentText().toUpper() + QStringLiteral(" - ") +
                             ControlText(memo));
}

// The brand is recorded before the model list is refilled, and the title is written last. VD and
// VN pages both pass false and share the VNModels section.
void RecordView::brandChange(QComboBox* brand, QComboBox* model, bool usedVehicle, QWidget* memo) {
    CBoxChange(brand);
    if (usedVehicle)
        UpdateCBox(model, brand->currentText().toUpper(), QStringLiteral("vModel"),
                   QStringLiteral("vMark"), QStringLiteral("Models"));
    else
        UpdateCBox(model, brand->currentText().toUpper(), QStringLiteral("vnModel"),
                   QStringLiteral("vnMark"), QStringLiteral("VNModels"));
    setTitle(brand, memo);
}

// Refilling leaves no version type selected, so UpdateVersion then applies the model only; if the
// model has no entries in VNVersions, the old type stays and is applied as well.
void RecordView::modelChange(QComboBox* model, QComboBox* typeVersion, QWidget* memo) {
    CBoxChange(model);
    UpdateCBox(typeVersion, model->currentText().toUpper(), QStringLiteral("vnVers"),
               QStringLiteral("vnModel"), QStringLiteral("VNVersions"));
    UpdateVersion(memo, model, typeVersion);
}

// Connects the controls to their reactions. In each handler the new value is recorded first, by
// CBoxChange or EditChange, and the boxes or totals that depend on it follow.
void RecordView::installFormHandlers() {
    installDateChecks();
    installOrderStamp();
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
        // v is captured by copy because the array is local and the handler runs long after this
        // method has returned; a reference would dangle.
        h.set(v.typeVersion, change, [this, v](QWidget* w) {
            EditChange(w);
            UpdateVersion(v.memo, v.model, v.typeVersion);
            // The memo's handler writes the title only when the memo changed; this call covers the
            // case where it did not.
            setTitle(v.brand, v.memo);
        });
    }
    // The VD memo follows the title as the VO and VN memos do.
    const std::pair<QWidget*, QComboBox*> memos[] = {{ui_.cInfoVersion, ui_.cInfoMarque},
                                                     {ui_.cVDInfoVersion, ui_.cVDInfoMarque},
                                                     {ui_.cVNInfoVersion, ui_.cVNInfoMarque}};
    for (const auto& [memo, brand] : memos) {
        // The init-capture copies the pointer out of the structured binding, which C++17 does not
        // let a lambda capture by name alone.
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
            // The field's name gives the page: cVDKMS yields "cVD", while cKMS and cCV yield "c".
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
        // The edit is recorded before the margins are worked out, and one handler serves the
        // prices of all three pages.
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
            // isHidden() reads the list's own flag, so each click turns it round.
            list->setVisible(list->isHidden());
            if (list->isVisible()) {
                // The list overlaps its neighbours, so it is raised above them; it takes the focus
                // so that leaving it can close it.
                list->raise();
                list->setFocus();
            }
        });
        // Enter and Exit mirror each other: the button is hidden while the list is in use and
        // comes back once the list is left.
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
