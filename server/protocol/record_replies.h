#pragma once
// The control's reads: the structure of the form (AxInfoStruct), the lists (AxInfoEquip), a
// vehicle (AxInfoVO) or a customer (AxInfoCL) with what hangs on it, a search's first row
// (AxQuery); and a record's change history page (history).

#include "protocol/endpoints.h"

namespace zelvan {

HttpAnswer infoStructReply(EndpointContext& context, const EndpointRequest& request,
                           const SessionUser& user);
HttpAnswer infoEquipReply(EndpointContext& context, const EndpointRequest& request,
                          const SessionUser& user);
// A negative idTVO asks for an empty record of that kind.
HttpAnswer infoVOReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user);
// A negative idClient asks for an empty customer.
HttpAnswer infoCLReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user);
HttpAnswer queryReply(EndpointContext& context, const EndpointRequest& request,
                      const SessionUser& user);
HttpAnswer historyReply(EndpointContext& context, const EndpointRequest& request,
                        const SessionUser& user);

} // namespace zelvan
