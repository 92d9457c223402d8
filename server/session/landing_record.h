#pragma once
// The record a sign-in opens: the account's last opened one while it is still a record of the
// account's dealership, else the first vehicle of the account's site, else none (the control
// then shows an empty form). The last opened record is kept on the account (tUsers.LastKind,
// LastRecord), written by the record replies only when it changes.

#include "db/database.h"
#include "session/session_store.h"

#include <string>

namespace zelvan {

struct LandingRecord {
    std::string idTVO;     // the vehicle's number, or empty
    std::string idClient;  // the customer's number, or empty
    std::string vFromHtml; // the kind the control opens: "1;10" used, "2;10" new, "3;10"
                           // management vehicle, "0;10" a customer (its kind is idClient's)
    bool failed = false;   // the database did not answer
};

// What the user lands on, read through a connection scoped to the user's dealership.
LandingRecord landingRecord(DbConnection& db, const SessionUser& user);

// The kinds a record reply remembers.
inline constexpr char kLastVehicle[] = "VO";
inline constexpr char kLastCustomer[] = "CL";

// Keeps `id` of `kind` as the user's last opened record when it is not that already. A write
// that does not get its turn is left for a later reply: the record shown matters more.
void rememberRecord(DbConnection& db, const SessionUser& user, const char* kind, long long id);

} // namespace zelvan
