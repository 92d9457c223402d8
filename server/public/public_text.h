#pragma once
// The public pages' and feeds' shared wording of a vehicle, and the escapes of each format. Every
// stored text reaches a page or a feed through one of these escapes.

#include "public/public_stock.h"

#include <string>
#include <string_view>

namespace zelvan {

// "RENAULT CLIO Intens": the brand, the model, and the version without a repeat of the model.
std::string vehicleTitle(const PublicVehicle& v);
// A plain French sentence of the vehicle's facts, for a feed's description.
std::string vehicleDescription(const PublicVehicle& v, const PublicDealership& d);
// "12 500 €" and "45 000 km" (no-break spaces), as people read them.
std::string frenchPrice(double euros);
std::string frenchMileage(long long km);
// "12500.00", as a feed or schema.org takes a price.
std::string plainPrice(double euros);
// The dealership's address on one line: "12 avenue Jean Jaurès, 69007 LYON".
std::string addressLine(const PublicDealership& d);

// A JSON string, quotes included; "<", ">", "&" and the line separators as \u escapes, so that
// a stored "</script>" cannot end the script that holds it.
std::string jsonString(std::string_view text);
// Text for XML content or an attribute: the five entities, control characters XML does not
// allow dropped.
std::string xmlText(std::string_view text);
// A CSV field, always quoted, quotes doubled; a line break becomes a blank.
std::string csvField(std::string_view text);

} // namespace zelvan
