#include "shell/record/pending_offer.h"

#include "edit/field_literal.h"
#include "formats/load_file_text.h"
#include "formats/txml.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "net/write_log.h"
#include "photos/photo_order.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/record/conflict_dialog.h"
#include "shell/record/pending_edits.h"
#include "shell/record/record_view.h"
#include "shell/record/update_conflict_check.h"
#include "view/struct_entries.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace zelvan {

namespace {

PendingChoice askWithQt(const PendingQuestion& q) {
    QMessageBox box(q.parent);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(q.title);
    box.setText(q.text);
    QPushButton* send = box.addButton(QStringLiteral("Envoyer"), QMessageBox::AcceptRole);
    QPushButton* abandon =
        box.addButton(QStringLiteral("Abandonner"), QMessageBox::DestructiveRole);
    QPushButton* later = box.addButton(QStringLiteral("Plus tard"), QMessageBox::RejectRole);
    box.setDefaultButton(send);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == send)
        return PendingChoice::Send;
    if (box.clickedButton() == abandon)
        return PendingChoice::Abandon;
    return PendingChoice::Later;
}

PendingOfferHandler& handler() {
    static PendingOfferHandler h;
    return h;
}

// Splits at the commas that are outside quotes and brackets.
QStringList splitList(const QString& text) {
    QStringList parts;
    QString current;
    QChar quote;
    int depth = 0;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 0) {
            parts << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        parts << current.trimmed();
    return parts;
}

QString shownValue(QString value) {
    if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
        value = value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return value;
}

const QString kTitle = QStringLiteral("Modifications non envoyées");

QString captionOf(const ScreenCaptions& captions, const QString& column) {
    QString bare = column;
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    return captions.value(bare.toLower(), column);
}

// The journalled fields as descriptors the conflict check reads, named by their captions.
std::vector<TsDesc> descsOf(const std::vector<JournalField>& fields,
                            const ScreenCaptions& captions) {
    std::vector<TsDesc> descs;
    for (const JournalField& f : fields) {
        TsDesc d;
        d.vInfo = f.column;
        d.tInfo = f.kind;
        d.tControl = f.control;
        d.SavedValue = f.loaded;
        d.CurrentValue = f.typed;
        d.ValueBound = true;
        d.txtInfo = captions.value(f.column.toLower());
        descs.push_back(std::move(d));
    }
    return descs;
}

// A page's update whose loaded values were journalled: the ones a check can be made for.
bool checkable(const JournalEntry& e) {
    return e.key.kind == JournalKind::PageStatement && !e.insert && e.fieldsKnown &&
           !e.fields.empty();
}

} // namespace

PendingOfferHandler SetPendingOfferHandler(PendingOfferHandler h) {
    PendingOfferHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

QString PendingRecordName(const QString& record) {
    const QString vehicle = record.section(u'/', 0, 0).trimmed();
    const QString customer = record.section(u'/', 1).trimmed();
    if (!vehicle.isEmpty() && vehicle != u"0" && vehicle != u"-1")
        return QStringLiteral("véhicule %1").arg(vehicle);
    if (!customer.isEmpty() && customer != u"0" && customer != u"-1")
        return QStringLiteral("client %1").arg(customer);
    return QStringLiteral("nouvel enregistrement");
}

ScreenCaptions ScreenCaptionsOf(const QString& structDoc) {
    ScreenCaptions captions;
    TXml cursor;
    cursor.Source = structDoc;
    XmlPosition(cursor, u"axStructS");
    while (XmlNext(cursor, u"axStruct") > 0) {
        const FieldEntry field = ReadFieldEntry(cursor);
        // A tab's entry names a group of fields, not a column: it has no control.
        if (field.tControl == 0 || field.vInfo.isEmpty() || field.txtInfo.trimmed().isEmpty())
            continue;
        const QString column = field.vInfo.toLower();
        if (!captions.contains(column))
            captions.insert(column, field.txtInfo.trimmed());
    }
    return captions;
}

QStringList PendingChanges(const QString& statement, const ScreenCaptions& captions) {
    static const QRegularExpression update(
        QStringLiteral("^\\s*update\\s+.+?\\s+set\\s+(.+?)\\s+where\\s"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression insert(
        QStringLiteral("^\\s*insert\\s+into\\s+.+?\\((.*?)\\)\\s*values\\s*\\((.*)\\)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QStringList lines;
    if (const QRegularExpressionMatch m = update.match(statement); m.hasMatch()) {
        for (const QString& assignment : splitList(m.captured(1))) {
            const qsizetype eq = assignment.indexOf(u'=');
            if (eq <= 0)
                return {statement};
            lines << captionOf(captions, assignment.left(eq).trimmed()) + QStringLiteral(" : ") +
                         shownValue(assignment.mid(eq + 1).trimmed());
        }
    } else if (const QRegularExpressionMatch m = insert.match(statement); m.hasMatch()) {
        const QStringList columns = splitList(m.captured(1));
        const QStringList values = splitList(m.captured(2));
        if (columns.size() != values.size())
            return {statement};
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (values[i].startsWith(u':')) // the identifiers the server gives
                continue;
            lines << captionOf(captions, columns[i]) + QStringLiteral(" : ") +
                         shownValue(values[i]);
        }
    }
    return lines.isEmpty() ? QStringList{statement} : lines;
}

QString PendingOfferText(const QString& record, const std::vector<JournalEntry>& entries,
                         const ScreenCaptions& captions,
                         const std::vector<std::vector<UpdateConflict>>& conflicts) {
    QString text =
        QStringLiteral("Des modifications du %1 n'ont pas été enregistrées par le serveur :\n")
            .arg(PendingRecordName(record));
    for (size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[i];
        const QString when = e.time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        const QStringList changes =
            e.key.kind == JournalKind::PhotoOrder
                ? QStringList{QStringLiteral("Ordre des clichés : ") +
                              ImageOrderNames(e.statement).join(QStringLiteral(", "))}
                : PendingChanges(e.statement, captions);
        for (const QString& change : changes)
            text += QStringLiteral("\n• %1 (%2)").arg(change, when);
        if (i < conflicts.size())
            for (const UpdateConflict& c : conflicts[i])
                text += QStringLiteral("\n   %1 a été modifié depuis par un autre utilisateur, "
                                       "valeur enregistrée : %2")
                            .arg(c.name, c.stored.isEmpty() ? QStringLiteral("(vide)") : c.stored);
    }
    return text + QStringLiteral("\n\nEnvoyer ces modifications au serveur, ou les abandonner ?");
}

QString UpdateWritingOnly(const QString& statement, const std::vector<JournalField>& fields) {
    static const QRegularExpression set(QStringLiteral("\\s+set\\s+"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression where(QStringLiteral("\\s+where\\s+"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch head = set.match(statement);
    // The condition is the key fields' and comes last; a typed text may hold " where ".
    qsizetype tail = -1;
    for (auto it = where.globalMatch(statement); it.hasNext();)
        tail = it.next().capturedStart();
    if (!head.hasMatch() || tail < head.capturedEnd() || fields.empty())
        return {};
    QStringList assignments;
    for (const JournalField& f : fields) {
        TsDesc d;
        d.vInfo = f.column;
        d.tInfo = f.kind;
        d.CurrentValue = f.typed;
        const FieldValue v = FormatFieldValue(d);
        assignments << v.name + u'=' + v.literal;
    }
    return statement.left(head.capturedEnd()) + assignments.join(u',') + statement.mid(tail);
}

PendingOffer::PendingOffer(PageContext& page, ControlFrame& frame, RecordCommands& commands,
                           RecordView& view, PendingEdits& edits)
    : page_(page), frame_(frame), commands_(commands), view_(view), edits_(edits) {}

void PendingOffer::hold(const QString& why) {
    const QString text =
        why + QStringLiteral(" Rien n'a été envoyé : la modification reste en attente.");
    WriteLog(text);
    frame_.LbWarning()->setText(text);
    frame_.PanelWarning()->setVisible(true);
}

std::optional<std::vector<UpdateConflict>>
PendingOffer::conflictsOf(const JournalEntry& e, const ScreenCaptions& captions, QString& why) {
    // The entry's own record, whatever the screen shows.
    const QString vehicle = e.key.record.section(u'/', 0, 0);
    const QString customer = e.key.record.section(u'/', 1);
    const bool isCustomer = !customer.isEmpty();
    TXml reply;
    if (!FetchStoredRecord(page_, frame_, isCustomer, isCustomer ? customer : vehicle,
                           isCustomer ? u"TVC" : u"tVO", reply, why))
        return std::nullopt;
    return FindUpdateConflicts(descsOf(e.fields, captions), XmlChildIndex(reply));
}

bool PendingOffer::run() {
    const std::vector<JournalEntry> entries = edits_.waiting();
    // Records in the order their first entry became pending.
    QStringList records;
    for (const JournalEntry& e : entries)
        if (!records.contains(e.key.record))
            records << e.key.record;
    bool sent = false;
    const ScreenCaptions captions = ScreenCaptionsOf(view_.model().StructDoc);
    for (const QString& record : records) {
        std::vector<JournalEntry> own;
        for (const JournalEntry& e : entries)
            if (e.key.record == record)
                own.push_back(e);
        // What another user stored since, told before the user answers; a check that cannot
        // be made now is made again (and told) when sending.
        std::vector<std::vector<UpdateConflict>> conflicts;
        for (const JournalEntry& e : own) {
            QString why;
            conflicts.push_back(
                checkable(e) ? conflictsOf(e, captions, why).value_or(std::vector<UpdateConflict>{})
                             : std::vector<UpdateConflict>{});
        }
        const PendingQuestion question{&page_.formWidget(), kTitle,
                                       PendingOfferText(record, own, captions, conflicts)};
        const PendingChoice choice = handler() ? handler()(question) : askWithQt(question);
        if (choice == PendingChoice::Later)
            continue;
        for (const JournalEntry& e : own) {
            if (choice == PendingChoice::Abandon)
                edits_.acknowledge(e.key);
            else
                sent = send(e, captions) || sent;
        }
    }
    if (sent)
        commands_.JvXPBtnActualizeClick();
    return sent;
}

// Each entry goes as its own save sent it, to its own record, through the same request layer
// and with the key it was journalled with. A page's update whose fields were journalled is
// first checked against its record as stored now, as a save is. True when the server took it
// (or the user took every stored value, which leaves nothing to send); a refusal, a check that
// could not be made or a cancelled question leaves the entry.
bool PendingOffer::send(const JournalEntry& e, const ScreenCaptions& captions) {
    QString statement = e.statement;
    QString requestKey = e.requestKey;
    if (checkable(e)) {
        QString why;
        const std::optional<std::vector<UpdateConflict>> conflicts = conflictsOf(e, captions, why);
        if (!conflicts) {
            hold(why);
            return false;
        }
        if (!conflicts->empty()) {
            WriteLog(QStringLiteral("Modification par un autre utilisateur : %1 champ(s)")
                         .arg(conflicts->size()));
            const ConflictAnswer answer = AskConflicts({&page_.formWidget(), *conflicts});
            if (!answer)
                return false;
            std::vector<JournalField> kept = e.fields;
            for (size_t i = conflicts->size(); i-- > 0;)
                if ((*answer)[i] == ConflictChoice::TakeStored)
                    kept.erase(kept.begin() + (*conflicts)[i].field);
            if (kept.size() != e.fields.size()) {
                statement = UpdateWritingOnly(e.statement, kept);
                // Another write: a key of its own.
                requestKey = Endpoint::NewRequestKey();
            }
            if (statement.isEmpty()) {
                edits_.acknowledge(e.key);
                return true;
            }
        }
    }
    const QString base = page_.BaseHRef();
    page_.http().HttpExecute(
        e.key.kind == JournalKind::PhotoOrder ? Endpoint::ImageOrder(base, statement, requestKey)
        : e.insert                            ? Endpoint::Insert(base, statement, requestKey)
                                              : Endpoint::Update(base, statement, requestKey),
        ReplyFilePath(e.key.kind == JournalKind::CostLine        ? ReplyFile::SqlFrevo
                      : e.key.kind == JournalKind::PageStatement ? ReplyFile::SqlVO
                                                                 : ReplyFile::Update));
    const bool taken = page_.http().outcomeText().isEmpty();
    if (taken)
        edits_.acknowledge(e.key);
    return taken;
}

} // namespace zelvan
