#include "shell/record/record_life_cycle.h"

#include "costs/fixed_fees.h"
#include "edit/record_statements.h"
#include "formats/load_file_text.h"
#include "formats/txml.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "net/write_log.h"
#include "platform/qt/message_box.h"
#include "platform/qt/wait_cursor.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/cost_line_sender.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/record/pending_edits.h"
#include "shell/record/record_fetch.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>

namespace zelvan {

MandatoryFields MandatoryFieldsOf(const QString& kindCaption) {
    if (kindCaption == u"VO")
        return {QStringLiteral("cNVO"), QStringLiteral("cSite"), QStringLiteral("cInfoMarque")};
    if (kindCaption == u"VD")
        return {QStringLiteral("cVDNVO"), QStringLiteral("cVDSite"),
                QStringLiteral("cVDInfoMarque")};
    if (kindCaption == u"VN")
        return {QStringLiteral("cVNNVO"), QStringLiteral("cVNSite"),
                QStringLiteral("cVNInfoMarque")};
    return {};
}

namespace {
QString recordId(const QString& doc, QStringView element, QStringView child) {
    TXml cursor;
    cursor.Source = doc;
    XmlPosition(cursor, element);
    QString id;
    XmlChild(cursor, child, id);
    return id;
}
} // namespace

RecordLifeCycle::RecordLifeCycle(PageContext& page, RecordCommands& commands,
                                 CostLineSender& costLines, ControlFrame& frame, RecordView& view)
    : page_(page), commands_(commands), costLines_(costLines), frame_(frame), view_(view),
      conflicts_(page, view, frame) {}

QWidget* RecordLifeCycle::formControl(const QString& name) const {
    return name.isEmpty() ? nullptr : page_.formWidget().findChild<QWidget*>(name);
}

bool RecordLifeCycle::mandatoryFieldMissing(const QString& kindCaption) {
    const MandatoryFields fields = MandatoryFieldsOf(kindCaption);
    QWidget* missing = nullptr;
    if (QWidget* number = formControl(fields.number);
        number && ControlText(number).trimmed().toInt() == 0)
        missing = number;
    else if (QWidget* site = formControl(fields.site); site && ControlText(site).isEmpty())
        missing = site;
    else if (QWidget* brand = formControl(fields.brand); brand && ControlText(brand).isEmpty())
        missing = brand;
    if (missing)
        missing->setFocus();
    return missing != nullptr;
}

bool RecordLifeCycle::SaveChanges() {
    // The warnings shown are those of this save's writes.
    page_.http().clearNotices();
    const QString kind = frame_.JvXPBtnNewVO()->text();
    const bool vehicle = kind != u"CL";
    if (vehicle) {
        WriteLog(QStringLiteral("contrôle info véhicule ") + frame_.LbIdTVO()->text());
        // A new record may be left incomplete; a stored one may not.
        if (mandatoryFieldMissing(kind))
            return page_.FlagNewEnreg();
    }
    SaveCursor cursor;
    bool sent = vehicle && costLines_.SendFirstCostLine(cursor);
    WriteLog(QStringLiteral("Save Changes -1-"));
    const PageSend pageSend = sendActivePage(cursor);
    sent = pageSend == PageSend::Sent || sent;
    WriteLog(QStringLiteral("Save Changes -2-"));
    if (kind == u"VO" && !frame_.LbIdTVO()->text().isEmpty())
        SendFixedFees(cursor);
    WriteLog(QStringLiteral("Save Changes -1-"));
    // A held update was not sent, and so not saved: what leaves the record must wait.
    const bool answer =
        pageSend != PageSend::Held && (!sent || page_.http().outcomeText().isEmpty());
    cursor.finish(answer);
    return answer;
}

RecordLifeCycle::PageSend RecordLifeCycle::sendActivePage(SaveCursor& cursor) {
    // During a tab change the tab widget already shows the new tab; the page to send is
    // the one being left.
    const int page =
        (view_.model().ShownTab >= 0 ? view_.model().ShownTab : frame_.Tabs()->currentIndex()) + 1;
    if (page < 1 || page >= kPageCount || view_.model().Pages[page].PendingSql.isEmpty())
        return PageSend::Nothing;
    const bool insert = page_.FlagNewEnreg();
    if (!insert) {
        cursor.busy();
        if (conflicts_.run(page) == UpdateCheck::Hold)
            return PageSend::Held;
    }
    // The check may have taken every field back from the server.
    const QString sql = view_.model().Pages[page].PendingSql;
    if (sql.isEmpty())
        return PageSend::Nothing;
    // Taken before the send: an insert gives the record its number, and so another key.
    const JournalKey journalKey =
        view_.journal() ? view_.journal()->key(JournalKind::PageStatement, QString::number(page))
                        : JournalKey{};
    cursor.busy();
    const QString requestKey =
        view_.journal() ? view_.journal()->requestKey(journalKey, sql) : QString();
    const QString url = insert ? Endpoint::Insert(page_.BaseHRef(), sql, requestKey)
                               : Endpoint::Update(page_.BaseHRef(), sql, requestKey);
    frame_.LbDebugInfo1()->setText(url);
    const QString replyFile = ReplyFilePath(ReplyFile::SqlVO);
    page_.http().HttpExecute(url, replyFile);
    if (page_.http().outcomeText().isEmpty()) {
        if (view_.journal())
            view_.journal()->acknowledge(journalKey);
        if (insert) {
            view_.model().RecordDoc = LoadFileText(replyFile);
            page_.setFlagNewEnreg(false);
            const QString newId =
                recordId(view_.model().RecordDoc, u"OutParams", u"NewID").trimmed();
            if (frame_.LbIDCustomer()->text() == u"-1")
                frame_.LbIDCustomer()->setText(newId);
            else
                frame_.LbIdTVO()->setText(newId);
            commands_.JvXPBtnActualizeClick();
        } else {
            for (TsDesc& desc : view_.model().Pages[page].Descs)
                desc.SavedValue = desc.CurrentValue;
        }
    }
    // A refused statement is rebuilt unchanged and waits for the next save.
    view_.TestPageUpdate(page);
    return PageSend::Sent;
}

bool RecordLifeCycle::SendFixedFees(SaveCursor& cursor) {
    FixedFeesInput in;
    in.recordDoc = view_.model().RecordDoc;
    in.equipDoc = view_.model().EquipDoc.text();
    in.idVO = GetIdVO(false);
    in.site = ControlText(formControl(QStringLiteral("cSite")));
    in.destination = ControlText(formControl(QStringLiteral("cDestination")));
    in.today = QDate::currentDate();
    const QString statement = FixedFeesStatement(in);
    if (statement.isEmpty())
        return false;
    cursor.busy();
    frame_.LbDebugInfo2()->setText(statement);
    page_.http().HttpExecute(Endpoint::Insert(page_.BaseHRef(), statement),
                             ReplyFilePath(ReplyFile::SqlFrevo));
    if (page_.http().outcomeText().isEmpty()) {
        frame_.LbDebugInfo2()->clear();
        commands_.UpdateView(false);
    }
    return true;
}

bool RecordLifeCycle::sendDeletion(const QString& statement) {
    frame_.LbDebugInfo2()->setText(statement);
    page_.http().HttpExecute(Endpoint::Update(page_.BaseHRef(), statement),
                             ReplyFilePath(ReplyFile::Delete));
    return page_.http().outcomeText().isEmpty();
}

void RecordLifeCycle::JvXPBtnSupprClick() {
    const QString kind = frame_.JvXPBtnNewVO()->text();
    if (kind == u"CL") {
        const QString question =
            CustomerDeleteQuestion(ControlText(formControl(QStringLiteral("cCliNom"))),
                                   ControlText(formControl(QStringLiteral("cCliPrenom"))));
        const QString idClient = GetIdClient(true);
        if (idClient.isEmpty() || !ConfirmYesNo(&page_.formWidget(), question, kDeleteTitle))
            return;
        if (!sendDeletion(CustomerDeleteStatement(idClient)))
            return;
    } else {
        const QString question = VehicleDeleteQuestion(kind, frame_.xcInfoNVO()->text());
        if (GetIdVO(true).isEmpty() || !ConfirmYesNo(&page_.formWidget(), question, kDeleteTitle))
            return;
        // The identifier comes from the server's reply, read again after the question.
        for (const QString& statement : VehicleDeleteStatements(GetIdVO(false))) {
            if (!sendDeletion(statement))
                return;
        }
    }
    frame_.LbDebugInfo2()->clear();
    ShowWarning(&page_.formWidget(), kDeletedText, kDeletedTitle);
    JvXPBtnNewVOClick();
}

void RecordLifeCycle::JvXPBtnSweepClick() {
    if (frame_.JvXPBtnNewVO()->text() != u"VN")
        return;
    if (!ConfirmYesNo(&page_.formWidget(), kSweepQuestion, kDeleteTitle))
        return;
    sendDeletion(kSweepStatement);
}

void RecordLifeCycle::JvXPBtnNewVOClick() {
    if (!commands_.SaveChanges())
        return;
    page_.setFlagNewEnreg(true);
    const QString kind = frame_.JvXPBtnNewVO()->text();
    int tab = 0;
    if (kind == u"VD") {
        tab = 1;
    } else if (kind == u"VN") {
        tab = 2;
    } else if (kind == u"CL") {
        frame_.LbIDCustomer()->setText(QStringLiteral("-1"));
        tab = 6;
    }
    {
        // The old record's tab data is not loaded for a screen about to be rebuilt.
        const QSignalBlocker blocker(frame_.Tabs());
        frame_.Tabs()->setCurrentIndex(tab);
    }
    view_.model().FrevoTotal.clear();
    view_.UpdateTabDesc(false);

    // The new record's site is the user's, on its own tab: each kind's page has a Site field
    // of its own (the customer's is made on the customer tab, beside the form's cSite).
    // The site last shown, else (a customer opened alone) the page's.
    const QString current =
        view_.model().LastSite.isEmpty() ? page_.UserSite() : view_.model().LastSite;
    TsPage& entry = view_.model().Pages[tab + 1];
    for (TsDesc& desc : entry.Descs) {
        auto* site = qobject_cast<QComboBox*>(view_.bindings().of(desc).combo);
        if (!site || desc.vInfo.compare(u"Site", Qt::CaseInsensitive) != 0 || current.isEmpty())
            continue;
        const int index = site->findText(current, Qt::MatchFixedString);
        if (index >= 0) {
            const QSignalBlocker blocker(site);
            site->setCurrentIndex(index);
        }
        desc.CurrentValue = current.toUpper();
        // The page's insert was built before the site was chosen.
        view_.TestPageUpdate(tab + 1);
        break;
    }
    view_.TabsChange();
}

void RecordLifeCycle::JvXPBtnActualizeClick() {
    const WaitCursor wait;
    // A failed fetch keeps the screen and its pending edits rather than showing a stale reply.
    if (!FetchRecordReplies(page_, view_.model(), *frame_.LbDebugInfo1(), frame_.LbIdTVO()->text(),
                            frame_.LbIDCustomer()->text()))
        return;
    // What was pending is given up: the journal lets it go before the rebuild journals what
    // the new screen has pending (a new record's defaults).
    if (view_.journal())
        view_.journal()->forgetKept();
    view_.UpdateTabDesc(false);
    view_.TabsChange();
}

QString RecordLifeCycle::GetIdVO(bool warn) const {
    const QString id = recordId(view_.model().RecordDoc, u"tVO", u"idVO");
    if (id.isEmpty() && warn)
        ShowWarning(&page_.formWidget(), kNoVehicleIdText, kActionCancelledTitle);
    return id;
}

QString RecordLifeCycle::GetIdClient(bool warn) const {
    const QString id = recordId(view_.model().RecordDoc, u"TVC", u"idClient");
    if (id.isEmpty() && warn)
        ShowWarning(&page_.formWidget(), kNoCustomerIdText, kActionCancelledTitle);
    return id;
}

} // namespace zelvan
