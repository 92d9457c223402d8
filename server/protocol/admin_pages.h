#pragma once
// The administration pages under the session, GET /s/TOKEN/admin/NAME, and the forms they
// post, POST /s/TOKEN/admin/NAME (the routes have checked the form's Origin). SUPERADMINS
// only: anyone else gets a French refusal page, 403. A post must carry the session's
// anti-forgery token; one that succeeds answers 303 to the page it changed. Every refusal is
// a French message on a page, and leaves the database as it was.

#include "protocol/endpoints.h"

namespace zelvan {

HttpAnswer adminPageReply(EndpointContext& context, const EndpointRequest& request,
                          const SessionUser& user);
HttpAnswer adminFormReply(EndpointContext& context, const EndpointRequest& request,
                          const SessionUser& user);
// The stock file the import page uploads (POST /s/TOKEN/admin/importer, multipart), its body
// read only when it is within bounds: protocol/admin_import.h.
HttpAnswer adminUploadReply(EndpointContext& context, const EndpointRequest& request,
                            const SessionUser& user);

} // namespace zelvan
