#pragma once
// The photo store: the control's photo upload (a form post to AxInsert with the picture, its
// thumbnail and the statement that links them to a vehicle), and the stored photos served back.

#include "protocol/endpoints.h"

#include <string>
#include <vector>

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

// The photo store's part of a backup: the picture and thumbnail of each of `names`
// (NAME.jpg, NAMEm.jpg) copied from the store `from` into the folder `to`. A name whose files
// `from` lacks, or that is no photo name, goes to `missing`. Empty on success, else the French
// reason.
std::string copyPhotoFiles(PhotoStorage& from, const std::vector<std::string>& names,
                           const std::string& to, std::vector<std::string>& missing);

// Every photo file of the folder `from` put into the store `to`, which may hold others but none
// of the same name with other contents: with `check`, only that is checked, nothing written.
// Empty on success, else the French reason.
std::string putBackPhotoFiles(const std::string& from, PhotoStorage& to, bool check);

} // namespace zelvan
