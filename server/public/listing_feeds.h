#pragma once
// The feeds of a dealership's published vehicles for the listing sites, in the automotive
// inventory catalogue format of the large ad catalogues (Meta's "Automotive Inventory Ads" feed
// reference): an XML feed (<listings><listing>...) and the same fields as a CSV catalogue with
// flattened columns (mileage.value, image[0].url, address.city ...). A vehicle lacking a field the
// format requires (make, model, year, mileage, price) is left out of both. `root` is
// "scheme://host[:port]" of the links.

#include "public/public_stock.h"

#include <string>

namespace zelvan {

std::string vehicleListingsXml(const PublicDealership& d,
                               const std::vector<PublicVehicle>& vehicles, const std::string& root);
std::string vehicleCatalogueCsv(const PublicDealership& d,
                                const std::vector<PublicVehicle>& vehicles,
                                const std::string& root);

// The format's words for the stored energy and gearbox: GASOLINE, DIESEL, HYBRID, PLUGIN_HYBRID,
// ELECTRIC, OTHER or NONE; MANUAL, AUTOMATIC, OTHER or NONE.
std::string feedFuelType(const std::string& energy);
std::string feedTransmission(const std::string& gearbox);

} // namespace zelvan
