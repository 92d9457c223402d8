#include "shell/record/record_fetch.h"

#include "net/endpoints.h"
#include "net/http_layer.h"
#include "net/write_log.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "view/record_model.h"

#include <QLabel>

namespace zelvan {

bool FetchRecordReplies(PageContext& page, RecordModel& model, QLabel& urlLabel,
                        const QString& vehicle, const QString& customer) {
    HttpLayer& http = page.http();
    const auto fetch = [&](const QString& url, ReplyFile file) {
        urlLabel.setText(url);
        http.HttpExecute(url, ReplyFilePath(file));
        return http.outcomeText().isEmpty();
    };
    if (!vehicle.isEmpty()) {
        if (!fetch(Endpoint::InfoVO(page.BaseHRef(), vehicle, page.idUser()), ReplyFile::VO))
            return false;
        model.VehicleFetched = true;
    }
    if (!customer.isEmpty()) {
        if (!fetch(Endpoint::InfoCL(page.BaseHRef(), customer, page.idUser()), ReplyFile::CL))
            return false;
        model.CustomerFetched = true;
    }
    return true;
}

void TellNoRecord(ControlFrame& frame) {
    const QString text = QString::fromUtf16(kNoRecordText);
    WriteLog(text);
    frame.LbWarning()->setText(text);
    frame.PanelWarning()->setVisible(true);
}

} // namespace zelvan
