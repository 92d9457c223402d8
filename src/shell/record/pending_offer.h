#pragma once
// The start-up offer of the statements a previous run left pending (a crash, a killed host,
// a dropped link): once the record is shown, one question per record lists what waits, in
// French, and the user sends it or gives it up. Nothing is resent without that answer; a
// statement sent and refused stays in the journal for the next start.

#include "edit/pending_journal.h"
#include "platform/scoped_handler.h"

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace zelvan {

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
// One line per assignment the statement makes ("Prix : 12500"); the statement itself when it
// makes none that can be read.
QStringList PendingChanges(const QString& statement);
QString PendingOfferText(const QString& record, const std::vector<JournalEntry>& entries);

class PendingOffer {
public:
    PendingOffer(PageContext& page, RecordCommands& commands, RecordView& view,
                 PendingEdits& edits);
    // Asks about each record with entries waiting; true when a statement was sent (the
    // screen is then reloaded).
    bool run();

private:
    bool send(const JournalEntry& entry);

    PageContext& page_;
    RecordCommands& commands_;
    RecordView& view_;
    PendingEdits& edits_;
};

} // namespace zelvan
