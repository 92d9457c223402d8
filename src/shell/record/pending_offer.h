#pragma once
// The start-up offer of the statements a previous run left pending (a crash, a killed host,
// a dropped link): once the record is shown, one question per record lists what waits, in
// French, and the user sends it or gives it up. Nothing is resent without that answer; a
// statement sent and refused stays in the journal for the next start.
//
// A page's update journalled with the fields it writes is checked as a save checks it, against
// its own record as stored now: the offer shows the value another user stored meanwhile, and
// "Envoyer" asks about each such field (conflict_dialog.h) before anything is sent. When the
// check cannot be made, or the user cancels, nothing is sent and the entry stays.

#include "edit/pending_journal.h"
#include "edit/update_conflicts.h"
#include "platform/scoped_handler.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zelvan {

class ControlFrame;
class PageContext;
class PendingEdits;
class RecordCommands;
class RecordView;

enum class PendingChoice { Send, Abandon, Later };

struct PendingQuestion {
    QWidget* parent = nullptr;
    QString title;
    QString text;
};
using PendingOfferHandler = std::function<PendingChoice(const PendingQuestion&)>;
// Replaces the dialog (tests answer it); an empty handler restores the dialog. Returns the
// previous handler.
PendingOfferHandler SetPendingOfferHandler(PendingOfferHandler handler);

using ScopedPendingOfferHandler = ScopedHandler<PendingOfferHandler, &SetPendingOfferHandler>;

// The record an entry belongs to, as a user reads it ("véhicule 12", "client 7", "nouvel
// enregistrement").
QString PendingRecordName(const QString& record);
// Column (lower case) to the caption the screen shows for it, from a structure description;
// the first field of a column wins.
using ScreenCaptions = QHash<QString, QString>;
ScreenCaptions ScreenCaptionsOf(const QString& structDoc);

// One line per assignment the statement makes ("P.V. : 12500"), named by the column's caption,
// by the column where the screen has none; the statement itself when it makes no assignment
// that can be read.
QStringList PendingChanges(const QString& statement, const ScreenCaptions& captions = {});
// The question; `conflicts` (when given, one list per entry) adds, under an entry's changes,
// each field another user stored since with the value stored now.
QString PendingOfferText(const QString& record, const std::vector<JournalEntry>& entries,
                         const ScreenCaptions& captions = {},
                         const std::vector<std::vector<UpdateConflict>>& conflicts = {});

// The update `statement` (as the control builds them) writing only `fields`: its table and
// condition kept, its assignments made again; empty when no field is left.
QString UpdateWritingOnly(const QString& statement, const std::vector<JournalField>& fields);

class PendingOffer {
public:
    PendingOffer(PageContext& page, ControlFrame& frame, RecordCommands& commands, RecordView& view,
                 PendingEdits& edits);
    // Asks about each record with entries waiting; true when a statement was sent (the
    // screen is then reloaded).
    bool run();

private:
    bool send(const JournalEntry& entry, const ScreenCaptions& captions);
    // The conflicts of an update's journalled fields with its record as the server holds it
    // now; no value when the record could not be fetched (`why` says why in French).
    std::optional<std::vector<UpdateConflict>>
    conflictsOf(const JournalEntry& entry, const ScreenCaptions& captions, QString& why);
    void hold(const QString& why);

    PageContext& page_;
    ControlFrame& frame_;
    RecordCommands& commands_;
    RecordView& view_;
    PendingEdits& edits_;
};

} // namespace zelvan
