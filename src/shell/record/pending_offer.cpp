#include "shell/record/pending_offer.h"

#include "formats/txml.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/record/pending_edits.h"
#include "shell/record/record_view.h"
#include "view/struct_entries.h"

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
                         const ScreenCaptions& captions) {
    QString text =
        QStringLiteral("Des modifications du %1 n'ont pas été enregistrées par le serveur :\n")
            .arg(PendingRecordName(record));
    for (const JournalEntry& e : entries) {
        const QString when = e.time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        for (const QString& change : PendingChanges(e.statement, captions))
            text += QStringLiteral("\n• %1 (%2)").arg(change, when);
    }
    return text + QStringLiteral("\n\nEnvoyer ces modifications au serveur, ou les abandonner ?");
}

PendingOffer::PendingOffer(PageContext& page, RecordCommands& commands, RecordView& view,
                           PendingEdits& edits)
    : page_(page), commands_(commands), view_(view), edits_(edits) {}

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
        const PendingQuestion question{&page_.formWidget(), kTitle,
                                       PendingOfferText(record, own, captions)};
        const PendingChoice choice = handler() ? handler()(question) : askWithQt(question);
        if (choice == PendingChoice::Later)
            continue;
        for (const JournalEntry& e : own) {
            if (choice == PendingChoice::Abandon)
                edits_.acknowledge(e.key);
            else
                sent = send(e) || sent;
        }
    }
    if (sent)
        commands_.JvXPBtnActualizeClick();
    return sent;
}

// A page's update goes the way a save does: put back as the page's pending statement, then
// SaveChanges with that page as the one being left. The others (a new record, a cost line, a
// photo link, a list entry) are tied to a grid row or a screen that is no longer there: they
// go as their own save sends them, through the same request layer. True when the server took
// it; a refusal leaves the entry.
bool PendingOffer::send(const JournalEntry& e) {
    bool taken = false;
    const int page = e.key.page.toInt();
    if (e.key.kind == JournalKind::PageStatement && !e.insert && page >= 1 && page < kPageCount &&
        !page_.FlagNewEnreg()) {
        const int shown = view_.model().ShownTab;
        view_.model().ShownTab = page - 1;
        view_.model().Pages[static_cast<size_t>(page)].PendingSql = e.statement;
        edits_.adopt(e);
        taken = commands_.SaveChanges() && page_.http().outcomeText().isEmpty();
        edits_.dropAdopted();
        view_.model().ShownTab = shown;
    } else {
        const QString base = page_.BaseHRef();
        page_.http().HttpExecute(e.insert ? Endpoint::Insert(base, e.statement, e.requestKey)
                                          : Endpoint::Update(base, e.statement, e.requestKey),
                                 ReplyFilePath(e.key.kind == JournalKind::CostLine
                                                   ? ReplyFile::SqlFrevo
                                                   : ReplyFile::Update));
        taken = page_.http().outcomeText().isEmpty();
    }
    if (taken)
        edits_.acknowledge(e.key);
    return taken;
}

} // namespace zelvan
