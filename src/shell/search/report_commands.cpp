#include "shell/search/report_commands.h"

#include "net/endpoints.h"
#include "platform/io_error.h"
#include "platform/qt/browser.h"
#include "platform/qt/control_binding.h"
#include "platform/qt/message_box.h"
#include "search/printed_reports.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/interfaces/record_state.h"

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace zelvan {

namespace {
constexpr int kPauseAfterSaveMs = 300; // the server commits before it prints

// A pause the user cannot act in; the window still paints.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

ReportCommands::ReportCommands(PageContext& page, RecordCommands& commands, ControlFrame& frame,
                               QWidget& marginSheet, RecordState& record)
    : page_(page), commands_(commands), frame_(frame), record_(record) {
    QObject::connect(frame.JvXPBtnPrint(), &QAbstractButton::clicked, &page.formWidget(), [this] {
        try {
            JvXPBtnPrintClick();
        } catch (const IoError&) {
        }
    });
    record.handlers().set(&marginSheet, ControlEvent::Click, [this](QWidget*) {
        try {
            czFeuilleMargeClick();
        } catch (const IoError&) {
        }
    });
}

void ReportCommands::open(const ReportChoice& report) {
    if (frame_.JvXPBtnSave()->isEnabled()) {
        if (!commands_.SaveChanges())
            return;
        pause(kPauseAfterSaveMs);
    }
    const QString id = report.customer ? commands_.GetIdClient(true) : commands_.GetIdVO(true);
    if (id.isEmpty())
        return;
    const QString url = Endpoint::ReportPdf(page_.BaseHRef(), report.column, id, report.name);
    frame_.LbDebugInfo1()->setText(url);
    if (!OpenInBrowser(url))
        ShowWarning(&page_.formWidget(),
                    QStringLiteral("Impossible d'ouvrir la fiche : aucun navigateur n'est associé "
                                   "aux pages web sur ce "
                                   "poste.\nAdresse de la fiche :\n") +
                        url,
                    QStringLiteral("Impression"));
}

void ReportCommands::JvXPBtnPrintClick() {
    open(PrintReport(record_.RecordElement(), frame_.JvXPBtnNewVO()->text()));
}

void ReportCommands::czFeuilleMargeClick() {
    open(MarginSheet());
}

} // namespace zelvan
