#include "shell/record/pending_edits.h"

#include "edit/page_statement.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "net/write_log.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"

#include <QLabel>
#include <algorithm>
#include <utility>

namespace zelvan {

std::vector<JournalField> WrittenFields(const std::vector<TsDesc>& descs) {
    std::vector<JournalField> fields;
    for (const TsDesc& d : descs)
        if (FieldWritten(d))
            fields.push_back({d.vInfo, d.tInfo, d.tControl, d.SavedValue, d.CurrentValue});
    return fields;
}

PendingEdits::PendingEdits(PageContext& page, ControlFrame& frame) : page_(page), frame_(frame) {}

JournalKey PendingEdits::key(JournalKind kind, const QString& page, const QString& lineId) const {
    return {JournalServer(page_.BaseHRef()),
            page_.idUser(),
            page_.idTVO() + QLatin1Char('/') + page_.idClient(),
            page,
            kind,
            lineId};
}

void PendingEdits::keep(const JournalKey& key, const QString& statement, bool insert,
                        const std::optional<std::vector<JournalField>>& fields) {
    // Nothing to keep for a page that names no server: its statements could go nowhere.
    if (key.server.isEmpty())
        return;
    // A statement rebuilt empty leaves only an entry of this session's: an entry from before
    // (a crash) waits for the user's answer, and a page with nothing pending costs no write.
    const auto it = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const JournalEntry& e) { return e.key == key; });
    if (statement.isEmpty()) {
        if (it != kept_.end()) {
            kept_.erase(it);
            report(journal_.remove(key));
        }
        return;
    }
    // Rebuilt the same (a save refused, a field left unchanged): it is the same write, with
    // the same request key, and already on the disk. Its loaded values may have moved (the
    // user kept a value another user had changed): they are kept with it.
    const bool known = fields.has_value();
    if (it != kept_.end() && it->statement == statement && it->insert == insert &&
        it->fieldsKnown == known && (!known || it->fields == *fields))
        return;
    JournalEntry entry;
    entry.key = key;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.statement = statement;
    entry.insert = insert;
    entry.fieldsKnown = known;
    if (known)
        entry.fields = *fields;
    entry.requestKey = requestKey(key, statement);
    if (entry.requestKey.isEmpty())
        entry.requestKey = Endpoint::NewRequestKey();
    if (it != kept_.end())
        *it = entry;
    else
        kept_.append(entry);
    report(journal_.put(entry));
}

QString PendingEdits::requestKey(const JournalKey& key, const QString& statement) const {
    for (const JournalEntry& e : kept_)
        if (e.key == key && e.statement == statement)
            return e.requestKey;
    // The same text is the same write, whatever the page says of itself meanwhile.
    for (const JournalEntry& e : kept_)
        if (e.statement == statement)
            return e.requestKey;
    return {};
}

void PendingEdits::acknowledge(const JournalKey& key) {
    if (key.server.isEmpty())
        return;
    kept_.removeIf([&](const JournalEntry& e) { return e.key == key; });
    report(journal_.remove(key));
}

void PendingEdits::forgetKept() {
    bool ok = true;
    for (const JournalEntry& e : std::exchange(kept_, {}))
        ok = journal_.remove(e.key) && ok;
    report(ok);
}

std::vector<JournalEntry> PendingEdits::waiting() {
    std::vector<JournalEntry> entries =
        journal_.entries(JournalServer(page_.BaseHRef()), page_.idUser());
    report(journal_.lastError().isEmpty());
    // What this control kept is still on its screen, and goes with its own save.
    std::erase_if(entries, [this](const JournalEntry& e) {
        return std::any_of(kept_.begin(), kept_.end(),
                           [&](const JournalEntry& k) { return k.key == e.key; });
    });
    return entries;
}

void PendingEdits::report(bool ok) {
    if (ok) {
        told_ = false;
        return;
    }
    if (told_)
        return;
    told_ = true;
    // The panel only: the request layer's outcome, which decides whether a save succeeded,
    // is left alone.
    frame_.LbWarning()->setText(journal_.lastError());
    frame_.PanelWarning()->setVisible(true);
    WriteLog(journal_.lastError());
}

bool SendJournalledUpdate(PageContext& page, PendingEdits* journal, JournalKind kind,
                          const QString& pageName, const QString& lineId, const QString& statement,
                          ReplyFile replyFile) {
    JournalKey key;
    if (journal) {
        key = journal->key(kind, pageName, lineId);
        journal->keep(key, statement, false);
    }
    page.http().HttpExecute(
        Endpoint::Update(page.BaseHRef(), statement,
                         journal ? journal->requestKey(key, statement) : QString()),
        ReplyFilePath(replyFile));
    if (!page.http().outcomeText().isEmpty())
        return false;
    if (journal)
        journal->acknowledge(key);
    return true;
}

} // namespace zelvan
