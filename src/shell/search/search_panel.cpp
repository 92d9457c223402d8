#include "shell/search/search_panel.h"

#include "formats/load_file_text.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "platform/io_error.h"
#include "platform/qt/wait_cursor.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/interfaces/record_state.h"
#include "shell/search/search_panel_form.h"
#include "ui_search_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace zelvan {

SearchPanel::SearchPanel(PageContext& page, RecordCommands& commands, ControlFrame& frame,
                         SearchPanelForm& form, RecordState& record)
    : page_(page), commands_(commands), frame_(frame), form_(form.ui()), panel_(&form.panel()),
      record_(record) {
    const auto wire = [&](QAbstractButton* button, void (SearchPanel::*handler)()) {
        QObject::connect(button, &QAbstractButton::clicked, &page.formWidget(), [this, handler] {
            try {
                (this->*handler)();
            } catch (const IoError&) {
            }
        });
    };
    wire(frame.JvXPBtnSearch(), &SearchPanel::JvXPBtnSearchClick);
    wire(frame.JvXPBtnSearchImmat(), &SearchPanel::JvXPBtnSearchImmatClick);
    wire(form_.BtnOKSearch, &SearchPanel::BtnOKSearchClick);
    wire(form_.BtnCancelSearch, &SearchPanel::BtnCancelSearchClick);
    wire(form_.BtnPrevSearch, &SearchPanel::BtnPrevSearchClick);
    wire(form_.BtnNextSearch, &SearchPanel::BtnNextSearchClick);
    wire(frame.JvXPPrev(), &SearchPanel::JvXPPrevClick);
    wire(frame.JvXPNext(), &SearchPanel::JvXPNextClick);
    // ENTER in the search field is the OK button, as a dialog's default button.
    QObject::connect(form_.SearchNVO, &QLineEdit::returnPressed, &page.formWidget(), [this] {
        try {
            BtnOKSearchClick();
        } catch (const IoError&) {
        }
    });
}

void SearchPanel::HttpSearchNVO(int direction) {
    if (form_.SearchNVO->text().isEmpty())
        form_.SearchNVO->setText(QStringLiteral("0"));
    SearchInput in;
    in.direction = direction;
    in.mode = Mode;
    in.customer = !frame_.LbIDCustomer()->text().isEmpty();
    // A registration is looked for in the form the records hold it ("jc073ox" is JC-073-OX).
    if (Mode == SearchMode::Registration && !in.customer)
        form_.SearchNVO->setText(NormalizeRegistration(form_.SearchNVO->text()));
    in.searchText = form_.SearchNVO->text();
    in.customerName = record_.fieldText(QStringLiteral("cCliNom")).value_or(QString());
    in.recordKind = record_.RecordKind();
    in.whereClause = page_.WhereClause();
    in.userConcession = page_.UserConcession();
    in.site = record_.LastSite();
    customerSearch_ = in.customer;

    const QString url = Endpoint::Query(page_.BaseHRef(), SearchStatement(in));
    frame_.LbDebugInfo1()->setText(url);
    const QString replyFile = ReplyFilePath(ReplyFile::Search);
    page_.http().HttpExecute(url, replyFile);
    if (!page_.http().outcomeText().isEmpty())
        return;
    const SearchResult found = ReadSearchReply(LoadFileText(replyFile), in);
    frame_.LbDebugInfo0()->setText(found.outcome);
    if (found.row) {
        form_.SearchNVO->setText(found.keyValue);
        form_.LbInfSearch1->setText(found.info1);
        form_.LbInfSearch2->setText(found.info2);
        form_.LbInfSearch3->setText(found.info3);
        FoundId = found.foundId;
    }
    form_.LbInfSearch4->setText(frame_.LbDebugInfo0()->text());
}

void SearchPanel::openPanel(const QString& prompt, const QString& next, const QString& previous) {
    panel_->raise();
    panel_->setVisible(panel_->isHidden());
    form_.LbInfoSearch->setText(prompt);
    form_.BtnNextSearch->setText(next);
    form_.BtnPrevSearch->setText(previous);
    if (panel_->isVisible())
        form_.SearchNVO->setFocus();
}

void SearchPanel::JvXPBtnSearchClick() {
    Mode = SearchMode::Number;
    openPanel(QStringLiteral("N°VO à rechercher :"), QStringLiteral("N°VO suivant"),
              QStringLiteral("N°VO précédent"));
    form_.SearchNVO->setText(frame_.xcInfoNVO()->text());
}

void SearchPanel::JvXPBtnSearchImmatClick() {
    Mode = SearchMode::Registration;
    openPanel(QStringLiteral("Immat. à rechercher :"), QStringLiteral("Immat. suivant"),
              QStringLiteral("Immat. précédent"));
    const QString kind = frame_.JvXPBtnNewVO()->text();
    // The registration of the vehicle shown: each kind has its own field.
    std::optional<QString> registration;
    if (kind == u"VO")
        registration = record_.fieldText(QStringLiteral("cImmatriculation"));
    else if (kind == u"VD")
        registration = record_.fieldText(QStringLiteral("cVDImmatriculation"));
    if (registration)
        form_.SearchNVO->setText(*registration);
}

void SearchPanel::showFound() {
    if (customerSearch_)
        frame_.LbIDCustomer()->setText(FoundId);
    else
        frame_.LbIdTVO()->setText(FoundId);
    commands_.UpdateView(false);
}

void SearchPanel::BtnOKSearchClick() {
    HttpSearchNVO(0);
    if (!frame_.LbDebugInfo0()->text().isEmpty())
        return;
    showFound();
    panel_->hide();
}

void SearchPanel::BtnCancelSearchClick() {
    panel_->hide();
}

void SearchPanel::neighbour(int direction) {
    if (!CursorIsDefault())
        return;
    const WaitCursor wait;
    HttpSearchNVO(direction);
}

void SearchPanel::BtnPrevSearchClick() {
    neighbour(-1);
}

void SearchPanel::BtnNextSearchClick() {
    neighbour(1);
}

void SearchPanel::browse(int direction) {
    if (!CursorIsDefault())
        return;
    const WaitCursor wait;
    if (!commands_.SaveChanges())
        return;
    form_.SearchNVO->setText(frame_.xcInfoNVO()->text());
    Mode = SearchMode::Number;
    HttpSearchNVO(direction);
    if (frame_.LbDebugInfo0()->text().isEmpty())
        showFound();
}

void SearchPanel::JvXPPrevClick() {
    browse(-1);
}

void SearchPanel::JvXPNextClick() {
    browse(1);
}

} // namespace zelvan
