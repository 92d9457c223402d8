#include "shell/record/record_fetch.h"

#include "net/endpoints.h"
#include "net/http_layer.h"
#include "shell/interfaces/page_context.h"

#include <QLabel>

namespace zelvan {

bool FetchRecordReplies(PageContext& page, QLabel& urlLabel, const QString& vehicle,
                        const QString& customer) {
    HttpLayer& http = page.http();
    const auto fetch = [&](const QString& url, ReplyFile file) {
        urlLabel.setText(url);
        http.HttpExecute(url, ReplyFilePath(file));
        return http.outcomeText().isEmpty();
    };
    if (!vehicle.isEmpty() &&
        !fetch(Endpoint::InfoVO(page.BaseHRef(), vehicle, page.idUser()), ReplyFile::VO))
        return false;
    return customer.isEmpty() ||
           fetch(Endpoint::InfoCL(page.BaseHRef(), customer, page.idUser()), ReplyFile::CL);
}

} // namespace zelvan
