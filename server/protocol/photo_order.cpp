#include "protocol/photo_order.h"

#include "db/transaction_guard.h"
#include "protocol/photo_store.h"
#include "protocol/record_writes.h"
#include "protocol/request_checks.h"
#include "protocol/structure_rights.h"
#include "protocol/write_policy.h"
#include "protocol/xml_reply.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace zelvan {
namespace {

const char* const kRoot = "AxImageOrder";
// Far more than a listing site shows; a bound on what one request makes the server read.
constexpr std::size_t kMaxPhotos = 500;

std::string refused(const std::string& why) {
    return "Instruction refusée : " + why + ".";
}

struct LinkRow {
    long long idImage = 0, number = 0;
    std::string name, date;
    bool dateNull = false;
};

std::string rowText(long long idVO, const LinkRow& row, long long number) {
    return "idImage=" + std::to_string(row.idImage) + "\nidVO=" + std::to_string(idVO) +
           "\nNumImage=" + std::to_string(number) + "\nNomImage=" + row.name +
           "\nDateImage=" + (row.dateNull ? std::string("NULL") : row.date) + "\n";
}

bool audit(DbConnection& db, const SessionUser& user, const char* table, long long idVO,
           const std::string& oldValues, const std::string& newValues) {
    Statement st(db, std::string("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey,"
                                 " OldValues, NewValues) VALUES (") +
                         nowText(db) + ", ?, 'UPDATE', ?, ?, ?, ?)");
    st.bind(1, user.idUser);
    st.bind(2, std::string(table));
    st.bind(3, "idVO=" + std::to_string(idVO));
    st.bind(4, oldValues);
    st.bind(5, newValues);
    return st.run();
}

// The names of the Images parameter: photo names, each once; empty and `error` when not.
std::vector<std::string> namesOf(const std::string& list, std::string& error) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    if (list.empty())
        return names;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, end - at);
        if (!isPhotoFileName(name + ".jpg")) {
            error = refused("un nom de cliché s'écrit en lettres, chiffres et tirets");
            return {};
        }
        if (!seen.insert(name).second) {
            error = refused("le cliché " + name + " figure deux fois dans l'ordre donné");
            return {};
        }
        if (names.size() == kMaxPhotos) {
            error = refused("plus de " + std::to_string(kMaxPhotos) + " clichés");
            return {};
        }
        names.push_back(name);
        at = end + 1;
    }
    return names;
}

} // namespace

std::vector<long long> orderedNumbers(std::vector<long long> stored) {
    std::sort(stored.begin(), stored.end());
    for (std::size_t i = 1; i < stored.size(); ++i)
        stored[i] = std::max(stored[i], stored[i - 1] + 1);
    return stored;
}

std::string storeImageOrder(DbConnection& db, const SessionUser& user, long long idVO,
                            const std::vector<std::string>& names,
                            const std::function<std::string()>& keep) {
    std::shared_ptr<const StructureRights> rights;
    std::string error;
    TransactionGuard tx(db);
    if (!tx.begin(WriteSubject{"vehicle", idVO}, error,
                  [&] { rights = StructureRights::current(db, user.concession); }))
        return "Base occupée, réessayez : " + error;

    std::string kind, defaultPhoto;
    bool hasDefault = false;
    {
        Statement v(db, "SELECT Concession, TypeVO, coalesce(StatutVD, ''), NomImage"
                        " FROM tVehicles WHERE idVO = ?");
        v.bind(1, idVO);
        if (!v.step() || v.text(0) != user.concession)
            return v.failed()
                       ? "Base indisponible : " + db.errorMessage()
                       : "Enregistrement introuvable : véhicule " + std::to_string(idVO) + ".";
        kind = vehicleKind(v.integer(1), v.text(2));
        hasDefault = !v.isNull(3);
        defaultPhoto = hasDefault ? v.text(3) : std::string();
    }
    if (!mayChooseDefaultPhoto(*rights, user, kind))
        return "Droits insuffisants : l'ordre des clichés n'est pas modifiable par vos groupes.";

    // The stored links by name; one name linked twice (older data) moves as one photo.
    std::map<std::string, std::vector<LinkRow>> links;
    std::vector<long long> numbers;
    {
        Statement st(db, "SELECT idImage, NumImage, NomImage, DateImage"
                         " FROM \"tVO - Liens Images\" WHERE idVO = ? ORDER BY NumImage, idImage");
        st.bind(1, idVO);
        while (st.step()) {
            LinkRow row{st.integer(0), st.integer(1), st.text(2), st.text(3), st.isNull(3)};
            numbers.push_back(row.number);
            links[row.name].push_back(std::move(row));
        }
        if (st.failed())
            return "Base indisponible : " + db.errorMessage();
    }
    for (const std::string& name : names)
        if (!links.count(name))
            return refused("le cliché " + name + " n'est pas un cliché de ce véhicule");
    if (names.size() != links.size())
        return refused("la liste des clichés du véhicule a changé depuis son affichage (" +
                       std::to_string(links.size()) + " clichés enregistrés, " +
                       std::to_string(names.size()) + " donnés) ; rechargez la fiche");

    const std::vector<long long> given = orderedNumbers(numbers);
    std::size_t next = 0;
    for (const std::string& name : names) {
        for (const LinkRow& row : links[name]) {
            const long long number = given[next++];
            if (number == row.number)
                continue;
            Statement up(db, "UPDATE \"tVO - Liens Images\" SET NumImage = ? WHERE idImage = ?");
            up.bind(1, number);
            up.bind(2, row.idImage);
            if (!up.run() || !audit(db, user, "tVO - Liens Images", idVO,
                                    rowText(idVO, row, row.number), rowText(idVO, row, number)))
                return "Échec de l'enregistrement : " + db.errorMessage();
        }
    }
    if (!names.empty() && (!hasDefault || defaultPhoto != names.front())) {
        Statement up(db, "UPDATE tVehicles SET NomImage = ? WHERE idVO = ? AND Concession = ?");
        up.bind(1, names.front());
        up.bind(2, idVO);
        up.bind(3, user.concession);
        const std::string id = "idVO=" + std::to_string(idVO) + "\n";
        if (!up.run() ||
            !audit(db, user, "tVehicles", idVO,
                   id + "NomImage=" + (hasDefault ? defaultPhoto : std::string("NULL")) + "\n",
                   "NomImage=" + names.front() + "\n"))
            return "Échec de l'enregistrement : " + db.errorMessage();
    }
    if (keep) {
        error = keep();
        if (!error.empty())
            return error;
    }
    if (!tx.commit(error))
        return "Échec de l'enregistrement : " + error;
    return {};
}

HttpAnswer imageOrderReply(EndpointContext& context, const EndpointRequest& request,
                           const SessionUser& user) {
    const DecodedTarget& t = request.target;
    XmlReply r(kRoot);
    const auto refusal = [&r](std::string text) {
        r.addError(std::move(text));
        return xmlAnswer(r);
    };
    if (t.count("RequestKey") > 1 ||
        (t.count("RequestKey") == 1 && !isRequestKey(*t.find("RequestKey"))))
        return refusal("Clé de requête illisible.");
    long long idVO = 0;
    if (t.count("idVO") != 1 || !parseId(*t.find("idVO"), idVO) || idVO <= 0)
        return refusal(refused("le véhicule se désigne par son idVO, un nombre"));
    if (t.count("Images") != 1)
        return refusal("Il faut exactement une liste Images.");
    std::string error;
    const std::vector<std::string> names = namesOf(*t.find("Images"), error);
    if (!error.empty())
        return refusal(error);

    const std::string key = param(t, "RequestKey");
    // What the key stands for: this vehicle in this order.
    const std::string what =
        std::string(kRoot) + " idVO=" + std::to_string(idVO) + " Images=" + *t.find("Images");
    auto lease = context.pool().acquire(user.concession);
    DbConnection& db = lease.get();
    if (auto answered = answerOfRequestKey(db, key, what, user, kRoot))
        return *answered;
    const std::string answer = XmlReply(kRoot).finish();
    error = storeImageOrder(db, user, idVO, names, [&]() -> std::string {
        return key.empty() ? std::string() : keepRequestKey(db, key, what, user.idUser, answer);
    });
    if (!error.empty()) {
        // The same key run meanwhile by another request: its order stands, and its answer.
        if (auto answered = answerOfRequestKey(db, key, what, user, kRoot))
            return *answered;
        return refusal(error);
    }
    HttpAnswer a;
    a.body = answer;
    return a;
}

} // namespace zelvan
