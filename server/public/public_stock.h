#pragma once
// What of a dealership's stock may leave the server: its published used vehicles still for sale,
// with the fields a buyer reads, their photos in order, and the dealership's public details.
// Nothing else is read here: no price paid, cost, customer, user or audit text. A vehicle is for
// sale while it has neither a delivery date nor a buyer.

#include "db/db_connection.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvan {

struct PublicDealership {
    std::string code, name, address, postcode, town, phone;
    bool vinAllowed = false;
    std::string feedTokenHash; // empty: no feed token set
};

struct PublicVehicle {
    long long id = 0; // idTVO, the record number
    std::string brand, model, version, energy, gearbox, colour;
    std::string vin; // empty unless the dealership publishes it
    std::optional<int> year;
    std::optional<long long> mileage;
    std::optional<double> price;
    std::vector<std::string> photos; // file stems in the photo tab's order, the first the default
};

// The stamp of the dealership's last change: its newest audit row (every accepted write is
// audited), as "id at"; "0" before any. Nullopt when the dealership is unknown or the database
// failed (`failed` says which).
std::optional<std::string> stockStamp(DbConnection& db, const std::string& concession,
                                      bool& failed);

std::optional<PublicDealership> publicDealership(DbConnection& db, const std::string& concession,
                                                 bool& failed);

// The published vehicles for sale, by stock number; one when `only` is given (none when it is
// not one of them).
std::vector<PublicVehicle> publicVehicles(DbConnection& db, const PublicDealership& dealership,
                                          std::optional<long long> only, bool& failed);

// True when the photo (its stem, without "m" of a thumbnail) is linked to a published vehicle
// for sale of the dealership.
bool isPublicPhoto(DbConnection& db, const std::string& concession, const std::string& stem,
                   bool& failed);

// The concession code of a public address: letters, digits, blank, "-" and "_", 1 to 50 bytes.
bool isConcessionCode(const std::string& code);

} // namespace zelvan
