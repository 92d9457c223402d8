#pragma once
// Vehicles in stock that another vehicle's VIN or registration names again, in any dealership
// of the database. Of another dealership's vehicle only its stock number, its dealership and
// its site are read: on PostgreSQL through a function of the schema's owner (the servers' role
// sees no other dealership's row), on SQLite by the same query in the open.
//
// A vehicle is in stock while it has no buyer, no delivery date and no cancellation date.
// Keys are compared as the search panel reads a registration: upper case (ASCII), blanks,
// dashes and dots left out; an empty key names no vehicle.

#include "db/db_connection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// A VIN or registration as it is compared: "ab-123 cd" and "AB123CD" are one key.
std::string vehicleKey(std::string_view text);

// The key of `column` in SQL (the expression the indexes of both engines are made on).
std::string vehicleKeySql(std::string_view column);

// The condition of a vehicle in stock, in SQL of both engines.
extern const char* const kInStockSql;

// The indexes of both keys (as schema.sql makes them), for a database made before them.
std::string stockKeyIndexesSql();

// The most duplicates a check names.
constexpr int kMaxStockDuplicates = 5;

struct StockDuplicate {
    std::string number;     // NVO, empty when the vehicle has none
    std::string concession; // its dealership
    std::string site;       // empty when none
};

enum class DuplicateKey { Vin, Registration };

// The vehicles in stock, other than `idVO` (0 for a record not stored yet), whose key of that
// kind is `key` (as vehicleKey gives it); a few at most. Nullopt (and `error`) when the
// database could not tell.
std::optional<std::vector<StockDuplicate>> stockDuplicates(DbConnection& db, DuplicateKey kind,
                                                           const std::string& key, long long idVO,
                                                           std::string& error);

// What a dealership does with a vehicle whose VIN or registration is in stock already:
// saves it and says so (the default), or refuses it.
enum class DuplicatePolicy { Warn, Refuse };

// The setting of `concession` (tConcessions.Doublons): "refuser" refuses, anything else warns.
DuplicatePolicy duplicatePolicyOf(DbConnection& db, const std::string& concession);

// "le VIN « X » est déjà celui du véhicule en stock n° 24007 de la concession ALPES
// (site GENEVE)", several vehicles joined; `value` as it was written.
std::string duplicateText(DuplicateKey kind, const std::string& value,
                          const std::vector<StockDuplicate>& found);

} // namespace zelvan
