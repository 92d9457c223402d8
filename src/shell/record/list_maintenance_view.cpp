// Choice-list maintenance from the record screen: a SUPERADMINS user enters a choice field
// with Ctrl held; Ctrl+S (or keypad +) adds the typed text to the field's list, Ctrl+D (or
// keypad -) deletes the entry shown; the lists and the screen are then reloaded.
#include "shell/record/list_maintenance_view.h"
#include "edit/list_maintenance.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "net/write_log.h"
#include "platform/qt/key_state.h"
#include "platform/qt/message_box.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/record/pending_edits.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace zelvan {

ListMaintenanceView::ListMaintenanceView(PageContext& page, RecordCommands& commands,
                                         ControlFrame& frame, RecordView& view,
                                         std::function<void(bool)> armed)
    : page_(page), commands_(commands), frame_(frame), view_(view), armed_(std::move(armed)) {}

namespace {
bool inList(const QComboBox* combo, const QString& text) {
    return combo && combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

// The action asks and reloads the lists: the completion offered for the typed text goes first.
void closeCompletion(QWidget* sender) {
    auto* combo = qobject_cast<QComboBox*>(sender);
    if (combo && combo->completer() && combo->completer()->popup()->isVisible())
        combo->completer()->popup()->hide();
}
} // namespace

void ListMaintenanceView::arm(QComboBox* combo) {
    if (!view_.model().RightSuperAdmins || !CtrlHeld())
        return;
    maintained_ = combo;
    // Typing is for the entry to add: it changes no value (the line edit is made here, after
    // the change handlers were wired), and Enter adds nothing to the list.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    QFrame* frame = frame_.Shape1();
    // The form gives the mark a fixed size in its bar; behind a field it takes the field's box.
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    frame->setParent(combo->parentWidget());
    frame->setStyleSheet(QStringLiteral("background-color: rgb(40, 125, 219);"));
    frame->setGeometry(combo->x() - 3, combo->y(), combo->width() + 6, combo->height());
    frame->stackUnder(combo);
    frame->show();
    armed_(true);
}

bool ListMaintenanceView::maintains(const QComboBox* combo) const {
    return combo && combo == maintained_;
}

void ListMaintenanceView::CBoxExit(QWidget* sender) {
    frame_.Shape1()->hide();
    // Back to picking: what was typed and not added goes, the value shown is the field's.
    if (auto* combo = qobject_cast<QComboBox*>(maintained_); combo && combo == sender)
        combo->setEditable(false);
    maintained_ = nullptr;
    armed_(false);
}

bool ListMaintenanceView::CBoxKeyDown(QWidget* sender, QKeyEvent* key) {
    if (!(key->modifiers() & Qt::ControlModifier) || !qobject_cast<QComboBox*>(sender))
        return false;
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    const bool remove = keypad ? key->key() == Qt::Key_Minus : key->key() == Qt::Key_D;
    const bool add = keypad ? key->key() == Qt::Key_Plus : key->key() == Qt::Key_S;
    if (!remove && !add)
        return false;
    // The keys of maintenance never reach the list's editor (Ctrl+D deletes a character
    // there), in maintenance or not; the keypad's act on key up.
    if (sender == maintained_ && !keypad) {
        closeCompletion(sender);
        const bool listed = inList(qobject_cast<QComboBox*>(sender), ControlText(sender));
        if (remove && listed)
            ActionInfoRubrique(sender, -1);
        else if (add && !listed)
            ActionInfoRubrique(sender, 0);
    }
    return true;
}

bool ListMaintenanceView::cBoxKeyUp(QWidget* sender, QKeyEvent* key) {
    if (sender != maintained_ || !(key->modifiers() & Qt::ControlModifier) ||
        !(key->modifiers() & Qt::KeypadModifier))
        return false;
    closeCompletion(sender);
    const bool listed = inList(qobject_cast<QComboBox*>(sender), ControlText(sender));
    if (key->key() == Qt::Key_Minus && listed)
        ActionInfoRubrique(sender, -1);
    else if (key->key() == Qt::Key_Plus && !listed)
        ActionInfoRubrique(sender, 0);
    return false;
}

void ListMaintenanceView::ActionInfoRubrique(QWidget* control, int action) {
    const TsDesc* desc = view_.descFor(control);
    if (!desc)
        return;
    // The vehicle's own brand, model and version type: those of the field's page.
    const bool vd = control->objectName().startsWith(u"cVD");
    const auto text = [this](const QString& name) { return ControlText(view_.control(name)); };
    ListEntry entry;
    entry.text = ControlText(control);
    entry.listKey = desc->ListKey;
    entry.concession = page_.UserConcession();
    const ListKind kind = ListKindOf(desc->ListName);
    if (kind == ListKind::Models) {
        entry.brand = text(QStringLiteral("cInfoMarque"));
        entry.model = text(QStringLiteral("cInfoModele"));
    } else if (kind == ListKind::Versions) {
        const QString prefix = vd ? QStringLiteral("cVD") : QStringLiteral("cVN");
        entry.brand = text(prefix + QStringLiteral("InfoMarque"));
        entry.model = text(prefix + QStringLiteral("InfoModele"));
        entry.version = text(prefix + QStringLiteral("InfoTypeVersion"));
    }
    const bool remove = action == -1;
    if (!ConfirmYesNo(&page_.formWidget(),
                      remove ? ListDeleteQuestion(entry) : ListAddQuestion(entry),
                      remove ? kListDeleteTitle : kListAddTitle))
        return;
    const QString statement =
        remove ? ListDeleteStatement(kind, entry) : ListInsertStatement(kind, entry);
    WriteLog(QStringLiteral("SQL : ") + statement);
    if (statement.isEmpty())
        return;
    frame_.LbDebugInfo2()->setText(statement);
    JournalKey journalKey;
    if (view_.journal()) {
        journalKey =
            view_.journal()->key(JournalKind::ListMaintenance, QStringLiteral("listes"), statement);
        view_.journal()->keep(journalKey, statement, false);
    }
    HttpLayer& http = page_.http();
    http.HttpExecute(Endpoint::Update(page_.BaseHRef(), statement,
                                      view_.journal()
                                          ? view_.journal()->requestKey(journalKey, statement)
                                          : QString()),
                     ReplyFilePath(remove ? ReplyFile::Delete : ReplyFile::Insert));
    if (!http.outcomeText().isEmpty())
        return;
    if (view_.journal())
        view_.journal()->acknowledge(journalKey);
    http.HttpExecute(Endpoint::InfoEquip(page_.BaseHRef(), page_.UserConcession()),
                     ReplyFilePath(ReplyFile::Equip));
    if (!http.outcomeText().isEmpty())
        return;
    frame_.LbDebugInfo2()->clear();
    ShowWarning(&page_.formWidget(), remove ? kListDeletedText : kListAddedText,
                remove ? kListDeletedTitle : kListAddedTitle);
    commands_.UpdateView(true);
}

} // namespace zelvan
