#include "shell/record/update_conflict_check.h"

#include "edit/update_conflicts.h"
#include "formats/load_file_text.h"
#include "formats/txml.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "net/write_log.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/record/conflict_dialog.h"
#include "shell/record/record_view.h"
#include "view/value_normalisation.h"

#include <QDate>
#include <QLabel>

namespace zelvan {

bool FetchStoredRecord(PageContext& page, ControlFrame& frame, bool customer, const QString& id,
                       QStringView element, TXml& reply, QString& why) {
    const QString url = customer ? Endpoint::InfoCL(page.BaseHRef(), id, page.idUser())
                                 : Endpoint::InfoVO(page.BaseHRef(), id, page.idUser());
    const QString replyFile = ReplyFilePath(ReplyFile::Check);
    frame.LbDebugInfo1()->setText(url);
    page.http().HttpExecute(url, replyFile);
    if (QString outcome = page.http().outcomeText().trimmed(); !outcome.isEmpty()) {
        if (outcome.endsWith(u" -")) // the request layer's separator after the last log item
            outcome.chop(2);
        why =
            QStringLiteral("Impossible de vérifier auprès du serveur que personne n'a modifié cet "
                           "enregistrement depuis son chargement (%1).")
                .arg(outcome);
        return false;
    }
    reply.Source = LoadFileText(replyFile);
    XmlPosition(reply, element);
    if (reply.Current.isEmpty()) {
        why = QStringLiteral("Cet enregistrement n'a pas été retrouvé sur le serveur : un autre "
                             "utilisateur l'a peut-être supprimé.");
        return false;
    }
    return true;
}

UpdateConflictCheck::UpdateConflictCheck(PageContext& page, RecordView& view, ControlFrame& frame)
    : page_(page), view_(view), frame_(frame) {}

void UpdateConflictCheck::hold(const QString& why) {
    const QString text =
        why + QStringLiteral(" Rien n'a été envoyé : la modification reste en attente.");
    WriteLog(text);
    // Beside the request layer's outcome, which stays the request's own.
    frame_.LbWarning()->setText(text);
    frame_.PanelWarning()->setVisible(true);
}

UpdateCheck UpdateConflictCheck::run(int page) {
    std::vector<TsDesc>& descs = view_.model().Pages[static_cast<size_t>(page)].Descs;
    // A statement that no field explains (one an earlier run left, sent again from the
    // journal) has no loaded values to compare with.
    if (!UpdateWritesFields(descs))
        return UpdateCheck::Send;

    const bool customer = view_.model().RecordElement == u"TVC";
    const QString id = customer ? frame_.LbIDCustomer()->text() : frame_.LbIdTVO()->text();
    TXml reply;
    if (QString why;
        !FetchStoredRecord(page_, frame_, customer, id, view_.model().RecordElement, reply, why)) {
        hold(why);
        return UpdateCheck::Hold;
    }
    const std::vector<UpdateConflict> conflicts = FindUpdateConflicts(descs, XmlChildIndex(reply));
    if (conflicts.empty())
        return UpdateCheck::Send;

    WriteLog(QStringLiteral("Modification par un autre utilisateur : %1 champ(s)")
                 .arg(conflicts.size()));
    const ConflictAnswer answer = AskConflicts({&page_.formWidget(), conflicts});
    if (!answer)
        return UpdateCheck::Hold;
    for (size_t i = 0; i < conflicts.size(); ++i) {
        TsDesc& desc = descs[static_cast<size_t>(conflicts[i].field)];
        desc.SavedValue = conflicts[i].stored;
        if ((*answer)[i] == ConflictChoice::TakeStored)
            desc.CurrentValue = conflicts[i].stored;
    }
    // The user has seen the stored record: it shows whole, the fields only the other user
    // changed too, and the figures follow the prices now shown.
    showStored(XmlChildIndex(reply));
    view_.RefreshHeaderBoxes();
    view_.UpdateTVAetMarges();
    view_.TestPageUpdate(page);
    return UpdateCheck::Send;
}

void UpdateConflictCheck::showStored(const XmlChildIndex& stored) {
    RecordModel& model = view_.model();
    const bool loading = model.FlagLoading;
    model.FlagLoading = true; // what the program puts in a field builds no statement
    const QDate today = QDate::currentDate();
    for (int n = 1; n < kPageCount; ++n) {
        for (TsDesc& desc : model.Pages[static_cast<size_t>(n)].Descs) {
            const QStringView raw = stored.view(desc.vInfo);
            if (!desc.ValueBound || raw.isNull())
                continue;
            // This user's own edits stay; the conflicts' answers are already in them.
            if (desc.SavedValue == desc.CurrentValue) {
                const QString now =
                    NormaliseValue(desc.tInfo, desc.tControl, raw.toString(), today);
                desc.SavedValue = now;
                desc.CurrentValue = now;
            }
            view_.ShowCurrentValue(desc);
        }
    }
    model.FlagLoading = loading;
}

} // namespace zelvan
