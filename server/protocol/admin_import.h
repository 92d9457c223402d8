#pragma once
// The stock's import and export on the administration pages: the page `stock` (the upload form
// and the export's choice), the download `export?genre=vo|vd|vn|cl` (the CSV the command
// `export` writes, as an attachment) and the upload `importer` (a multipart form: genre,
// fichier, essai for a dry run, ignorer to import the valid lines), whose answer is the
// import's report. The import is the command's own (StockImport::run) for the signed-in
// administrator, on his dealership, in one transaction audited as one import. The caller has
// checked SUPERADMINS and, for the upload, the form's Origin; the token is checked here, as the
// body is only read once the size is known to be within bounds.

#include "protocol/endpoints.h"

#include <optional>
#include <string_view>

namespace zelvan {

std::optional<HttpAnswer> stockPageReply(DbConnection& db, std::string_view name,
                                         const EndpointRequest& request, const SessionUser& user);

// The answer to the upload: a refusal when the body was too large, the token wrong or the file
// no text; else the import's report.
HttpAnswer stockImportReply(DbConnection& db, const EndpointRequest& request,
                            const SessionUser& user);

} // namespace zelvan
