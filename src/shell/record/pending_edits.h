#pragma once
// The control's side of the journal of pending statements: each part tells it a statement
// that became pending, was rebuilt or was acknowledged, under a key made from the page's
// server, user and record on screen. The journal never makes a save fail: when it cannot be
// written, the warning panel says so once (until it works again).

#include "edit/pending_journal.h"
#include "net/endpoints.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace zelvan {

class PageContext;
class ControlFrame;
struct TsDesc;

// The fields of a page's descriptors that its update writes, as the journal keeps them.
std::vector<JournalField> WrittenFields(const std::vector<TsDesc>& descs);

class PendingEdits {
public:
    PendingEdits(PageContext& page, ControlFrame& frame);

    // The key of a statement of the record on screen.
    JournalKey key(JournalKind kind, const QString& page, const QString& lineId = QString()) const;
    // Keeps the statement under its key; an empty one takes out what this control kept there.
    // A page's update comes with the fields it writes (`fields`), so a replay can be checked
    // against the record stored by then.
    void keep(const JournalKey& key, const QString& statement, bool insert,
              const std::optional<std::vector<JournalField>>& fields = std::nullopt);
    // The request key to send the statement with: the one it was journalled with, so that a
    // resend after no reply is known by the server as one; empty for a new one.
    QString requestKey(const JournalKey& key, const QString& statement) const;
    // The server took it, or the user gave it up: the entry leaves, whoever kept it.
    void acknowledge(const JournalKey& key);
    // The user gives up what this control kept: it leaves the journal.
    void forgetKept();
    // What earlier runs left waiting for this page's server and user, oldest first.
    std::vector<JournalEntry> waiting();

private:
    void report(bool ok);

    PageContext& page_;
    ControlFrame& frame_;
    PendingJournal journal_;
    QList<JournalEntry> kept_; // what this control put in the journal
    bool told_ = false;
};

// Sends an update statement of the record on screen to AxUpdate into `replyFile`, journalled
// under (`kind`, `page`, `lineId`) from before the send until the server takes it: a refusal or
// no answer leaves it for the next start's offer. Without a journal it goes as it is. True when
// the server took it.
bool SendJournalledUpdate(PageContext& page, PendingEdits* journal, JournalKind kind,
                          const QString& pageName, const QString& lineId, const QString& statement,
                          ReplyFile replyFile);

} // namespace zelvan
