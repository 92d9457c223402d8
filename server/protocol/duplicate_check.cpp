#include "protocol/duplicate_check.h"

#include "db/stock_duplicates.h"
#include "sql/jet_tokenizer.h"

namespace zelvan {

DuplicateFinding checkDuplicates(DbConnection& db, const SessionUser& user,
                                 const ResolvedWrite& write, long long idVO) {
    DuplicateFinding out;
    if (write.table->name != "tVehicles" ||
        (write.verb != SqlVerb::Insert && write.verb != SqlVerb::Update))
        return out;
    std::string found;
    for (const ColumnValue& v : write.values) {
        const bool vin = equalsNoCase(v.column, "NumeroSerie");
        if ((!vin && !equalsNoCase(v.column, "Immatriculation")) ||
            v.value.kind != LiteralKind::Text)
            continue;
        const DuplicateKey kind = vin ? DuplicateKey::Vin : DuplicateKey::Registration;
        std::string error;
        const auto others = stockDuplicates(db, kind, vehicleKey(v.value.text), idVO, error);
        if (!others) {
            out.refusal = "Contrôle des véhicules en double impossible : " + error;
            return out;
        }
        if (!others->empty())
            found += (found.empty() ? "" : " ; ") + duplicateText(kind, v.value.text, *others);
    }
    if (found.empty())
        return out;
    if (duplicatePolicyOf(db, user.concession) == DuplicatePolicy::Refuse)
        out.refusal = "Enregistrement refusé, véhicule en double : " + found +
                      ". La concession refuse les véhicules en double.";
    else
        out.warning = "Véhicule en double : " + found + ".";
    return out;
}

} // namespace zelvan
