#pragma once
// The public stock pages of a dealership, French HTML that needs no script: the list of its
// vehicles for sale, and one page per vehicle carrying its schema.org Car as JSON-LD. `root` is
// "scheme://host[:port]", for the absolute addresses JSON-LD names; links between the pages are
// relative to /stock/CODE/.

#include "public/public_stock.h"

#include <string>

namespace zelvan {

// Vehicles a page of the list shows; page 1 is /stock/CODE/, page N /stock/CODE/page-N.
constexpr std::size_t kVehiclesPerPage = 48;
// Page `page` (from 1) of the list of `vehicles`, all of the dealership's for sale, in order.
std::string stockListPage(const PublicDealership& d, const std::vector<PublicVehicle>& vehicles,
                          std::size_t current = 1);
std::string vehiclePage(const PublicDealership& d, const PublicVehicle& v, const std::string& root);
// The vehicle's schema.org Car, one JSON object.
std::string carJsonLd(const PublicDealership& d, const PublicVehicle& v, const std::string& root);
// The French page of a refusal (unknown dealership or vehicle, database down), with a link to
// `backHref` (escaped here) when it is given.
std::string publicRefusalPage(const std::string& title, const std::string& message,
                              const std::string& backHref = {});

// Absolute addresses of the public pages and photos.
std::string stockRoot(const std::string& root, const std::string& concession);
std::string vehicleUrl(const std::string& root, const std::string& concession, long long id);
std::string photoUrl(const std::string& root, const std::string& concession,
                     const std::string& stem);

} // namespace zelvan
