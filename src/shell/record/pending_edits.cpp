#include "shell/record/pending_edits.h"

#include "net/write_log.h"
#include "platform/io_error.h"
#include "shell/page_context.h"
#include "ui_axzelvan.h"

#include <QLabel>
#include <utility>

PendingEdits::PendingEdits(PageContext& page, Ui::TAxZelvan& ui) : page_(page), ui_(ui) {}

JournalKey PendingEdits::key(JournalKind kind, const QString& page, const QString& lineId) const {
    return {JournalServer(page_.BaseHRef()), page_.idUser(),
            page_.idTVO() + QLatin1Char('/') + page_.idClient(), page, kind, lineId};
}

void PendingEdits::keep(const JournalKey& key, const QString& statement, bool insert) {
    // Nothing to keep for a page that names no server: its statements could go nowhere.
    if (key.server.isEmpty())
        return;
    // A statement rebuilt empty leaves only an entry of this session's: an entry from before
    // (a crash) waits for the user's answer, and a page with nothing pending costs no write.
    if (statement.isEmpty()) {
        if (kept_.removeAll(key) > 0)
            report(journal_.remove(key));
        return;
    }
    if (!kept_.contains(key))
        kept_.append(key);
    JournalEntry entry;
    entry.key = key;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.statement = statement;
    entry.insert = insert;
    report(journal_.put(entry));
}

void PendingEdits::acknowledge(const JournalKey& key) {
    if (key.server.isEmpty())
        return;
    kept_.removeAll(key);
    report(journal_.remove(key));
}

void PendingEdits::forgetKept() {
    bool ok = true;
    for (const JournalKey& key : std::exchange(kept_, {}))
        ok = journal_.remove(key) && ok;
    report(ok);
}

std::vector<JournalEntry> PendingEdits::waiting() {
    std::vector<JournalEntry> entries =
        journal_.entries(JournalServer(page_.BaseHRef()), page_.idUser());
    report(journal_.lastError().isEmpty());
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
    ui_.LbWarning->setText(journal_.lastError());
    ui_.PanelWarning->setVisible(true);
    try {
        WriteLog(journal_.lastError());
    } catch (const IoError&) {
    }
}
