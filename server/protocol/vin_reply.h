#pragma once
// GET /s/TOKEN/vin?VIN=...: the VIN checked and decoded offline (vin/vin_decoder.h), for any
// signed-in user; it reads nothing of the database. The reply, rooted at "vin":
//   VIN              what was typed, upper case, without blanks and dashes
//   Valide           Oui when it is 17 characters of the VIN's alphabet, else Non
//   ChiffreControle  juste, faux (a warning: many European VINs carry none), or empty
//   ChiffreCalcule   the check digit the other characters give
//   WMI, Constructeur, Pays, Zone
//   Annees           one Annee per model year the 10th character can mean
//   Message          the French sentence the control shows
// A request with two VIN parameters is refused with a LogItem.

#include "protocol/endpoints.h"

namespace zelvan {

HttpAnswer vinReply(EndpointContext& context, const EndpointRequest& request,
                    const SessionUser& user);

} // namespace zelvan
