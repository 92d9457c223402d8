#include "shell/search/search_panel.h"

#include "formats/load_file_text.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "platform/io_error.h"
#include "platform/qt/wait_cursor.h"
#include "shell/page_context.h"
#include "shell/record/record_commands.h"
#include "shell/record/record_life_cycle.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "ui_axzelvan.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

SearchPanel::SearchPanel(PageContext& page, RecordCommands& commands, Ui::TAxZelvan& ui, RecordView& view)
    : page_(page), commands_(commands), ui_(ui), view_(view) {
    const auto wire = [&](QAbstractButton* button, void (SearchPanel::*handler)()) {
        QObject::connect(button, &QAbstractButton::clicked, &page.formWidget(), [this, handler] {
            try {
                (this->*handler)();
            } catch (const IoError&) {
            }
        });
    };
    wire(ui.JvXPBtnSearch, &SearchPanel::JvXPBtnSearchClick);
    wire(ui.JvXPBtnSearchImmat, &SearchPanel::JvXPBtnSearchImmatClick);
    wire(ui.BtnOKSearch, &SearchPanel::BtnOKSearchClick);
    wire(ui.BtnCancelSearch, &SearchPanel::BtnCancelSearchClick);
    wire(ui.BtnPrevSearch, &SearchPanel::BtnPrevSearchClick);
    wire(ui.BtnNextSearch, &SearchPanel::BtnNextSearchClick);
    wire(ui.JvXPPrev, &SearchPanel::JvXPPrevClick);
    wire(ui.JvXPNext, &SearchPanel::JvXPNextClick);
    // ENTER in the search field is the OK button, as a dialog's default button.
    QObject::connect(ui.SearchNVO, &QLineEdit::returnPressed, &page.formWidget(), [this] {
        try {
            BtnOKSearchClick();
        } catch (const IoError&) {
        }
    });
}

void SearchPanel::HttpSearchNVO(int direction) {
    if (ui_.SearchNVO->text().isEmpty())
        ui_.SearchNVO->setText(QStringLiteral("0"));
    SearchInput in;
    in.direction = direction;
    in.mode = Mode;
    in.customer = !ui_.LbIDCustomer->text().isEmpty();
    // A registration is looked for in the form the records hold it ("jc073ox" is JC-073-OX).
    if (Mode == SearchMode::Registration && !in.customer)
        ui_.SearchNVO->setText(NormalizeRegistration(ui_.SearchNVO->text()));
    in.searchText = ui_.SearchNVO->text();
    in.customerName = ControlText(page_.formWidget().findChild<QWidget*>(QStringLiteral("cCliNom")));
    in.recordKind = view_.RecordKind;
    in.whereClause = page_.WhereClause();
    in.userConcession = page_.UserConcession();
    in.site = view_.LastSite;
    customerSearch_ = in.customer;

    const QString url = Endpoint::Query(page_.BaseHRef(), SearchStatement(in));
    ui_.LbDebugInfo1->setText(url);
    const QString replyFile = ReplyFilePath(ReplyFile::Search);
    page_.http().HttpExecute(url, replyFile);
    if (!page_.http().outcomeText().isEmpty())
        return;
    const SearchResult found = ReadSearchReply(LoadFileText(replyFile), in);
    ui_.LbDebugInfo0->setText(found.outcome);
    if (found.row) {
        ui_.SearchNVO->setText(found.keyValue);
        ui_.LbInfSearch1->setText(found.info1);
        ui_.LbInfSearch2->setText(found.info2);
        ui_.LbInfSearch3->setText(found.info3);
        FoundId = found.foundId;
    }
    ui_.LbInfSearch4->setText(ui_.LbDebugInfo0->text());
}

void SearchPanel::openPanel(const QString& prompt, const QString& next, const QString& previous) {
    ui_.PanelSearch->raise();
    ui_.PanelSearch->setVisible(ui_.PanelSearch->isHidden());
    ui_.LbInfoSearch->setText(prompt);
    ui_.BtnNextSearch->setText(next);
    ui_.BtnPrevSearch->setText(previous);
    if (ui_.PanelSearch->isVisible())
        ui_.SearchNVO->setFocus();
}

void SearchPanel::JvXPBtnSearchClick() {
    Mode = SearchMode::Number;
    openPanel(QStringLiteral("N°VO à rechercher :"), QStringLiteral("N°VO suivant"), QStringLiteral("N°VO précédent"));
    ui_.SearchNVO->setText(ui_.xcInfoNVO->text());
}

void SearchPanel::JvXPBtnSearchImmatClick() {
    Mode = SearchMode::Registration;
    openPanel(QStringLiteral("Immat. à rechercher :"), QStringLiteral("Immat. suivant"),
              QStringLiteral("Immat. précédent"));
    const QString kind = ui_.JvXPBtnNewVO->text();
    // The registration of the vehicle shown: each kind has its own field.
    QWidget* field = nullptr;
    if (kind == u"VO")
        field = page_.formWidget().findChild<QWidget*>(QStringLiteral("cImmatriculation"));
    else if (kind == u"VD")
        field = page_.formWidget().findChild<QWidget*>(QStringLiteral("cVDImmatriculation"));
    if (field)
        ui_.SearchNVO->setText(ControlText(field));
}

void SearchPanel::showFound() {
    if (customerSearch_)
        ui_.LbIDCustomer->setText(FoundId);
    else
        ui_.LbIdTVO->setText(FoundId);
    commands_.UpdateView(false);
}

void SearchPanel::BtnOKSearchClick() {
    HttpSearchNVO(0);
    if (!ui_.LbDebugInfo0->text().isEmpty())
        return;
    showFound();
    ui_.PanelSearch->hide();
}

void SearchPanel::BtnCancelSearchClick() {
    ui_.PanelSearch->hide();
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
    ui_.SearchNVO->setText(ui_.xcInfoNVO->text());
    Mode = SearchMode::Number;
    HttpSearchNVO(direction);
    if (ui_.LbDebugInfo0->text().isEmpty())
        showFound();
}

void SearchPanel::JvXPPrevClick() {
    browse(-1);
}

void SearchPanel::JvXPNextClick() {
    browse(1);
}
