#include "session/landing_record.h"

namespace zelvan {
namespace {

// vFromHtml's kind of a vehicle, as the search views tell them apart (TVO, TVN, TVD).
std::string vehicleKind(long long typeVO, const std::string& statutVD) {
    if (typeVO == 3 || (typeVO == 2 && !statutVD.empty()))
        return "3;10";
    return typeVO == 2 ? "2;10" : "1;10";
}

// A vehicle of the dealership by the statement's first row: its number, its kind.
bool readVehicle(Statement& st, LandingRecord& out) {
    if (!st.step()) {
        out.failed = out.failed || st.failed();
        return false;
    }
    out.idTVO = std::to_string(st.integer(0));
    out.vFromHtml = vehicleKind(st.integer(1), st.raw(2));
    return true;
}

} // namespace

LandingRecord landingRecord(DbConnection& db, const SessionUser& user) {
    LandingRecord out;
    // Both lookups name the dealership: a record moved to another, or an account moved to
    // another, opens nothing of the other.
    if (user.lastKind == kLastVehicle) {
        Statement st(db, "SELECT idTVO, TypeVO, StatutVD FROM tVehicles"
                         " WHERE idTVO = ? AND Concession = ?");
        st.bind(1, user.lastRecord);
        st.bind(2, user.concession);
        if (readVehicle(st, out))
            return out;
    } else if (user.lastKind == kLastCustomer) {
        Statement st(db, "SELECT idClient FROM tClients WHERE idClient = ? AND Concession = ?");
        st.bind(1, user.lastRecord);
        st.bind(2, user.concession);
        if (st.step()) {
            out.idClient = std::to_string(st.integer(0));
            out.vFromHtml = "0;10";
            return out;
        }
        out.failed = st.failed();
    }
    Statement first(db, "SELECT idTVO, TypeVO, StatutVD FROM tVehicles"
                        " WHERE Concession = ? AND Site = ? ORDER BY idTVO LIMIT 1");
    first.bind(1, user.concession);
    first.bind(2, user.site);
    if (!readVehicle(first, out))
        out.vFromHtml = "1;10";
    return out;
}

void rememberRecord(DbConnection& db, const SessionUser& user, const char* kind, long long id) {
    if (user.lastKind == kind && user.lastRecord == id)
        return;
    const WriteTurn turn = db.writeTurn();
    if (!turn)
        return;
    Statement st(db, "UPDATE tUsers SET LastKind = ?, LastRecord = ? WHERE idUser = ?");
    st.bind(1, std::string(kind));
    st.bind(2, id);
    st.bind(3, user.idUser);
    st.step();
}

} // namespace zelvan
