#pragma once
// The photo store: the control's photo upload (a form post to AxInsert with the picture, its
// thumbnail and the statement that links them to a vehicle), and the stored photos served back.

#include "protocol/endpoints.h"

#include <string>

namespace zelvan {

// The text fields in order (as sent, percent-escapes undone here), the two file parts in
// order, each of at most 4 MB. The pictures are kept only when the link statement succeeds.
HttpAnswer photoUploadReply(EndpointContext& context, const EndpointRequest& request,
                            const SessionUser& user);

// A stored photo by its file name ("V0000101-01.jpg"), when it is linked to a vehicle of the
// user's dealership.
HttpAnswer photoReply(EndpointContext& context, const EndpointRequest& request,
                      const SessionUser& user);

// Photo names the upload accepts: letters, digits and "-", then ".jpg" or "m.jpg".
bool isPhotoFileName(const std::string& name);

} // namespace zelvan
