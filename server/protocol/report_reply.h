#pragma once
// ReportPDF: a sheet of a vehicle or a customer of the user's dealership as a PDF
// (rptSelect=idVO=N or idClient=N, rptName the sheet's name); refusals are plain texts.

#include "protocol/endpoints.h"

namespace zelvan {

HttpAnswer reportReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user);

} // namespace zelvan
