#include "protocol/write_policy.h"

#include "db/database.h"
#include "db/value_types.h"
#include "sql/jet_tokenizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace zelvan {
namespace {

const char* const kCostGrid = "gFrev";
const std::string_view kWarrantyColumns[] = {"TypeGarantie", "DureeGarantie", "PrixGarantie",
                                             "MtComIntermediaire"};
const std::string_view kPhotoCommands[] = {"zCmdAssociateImage", "zCmdAssociateImageBlur",
                                           "zCmdDefaultImageVO", "zCmdDeleteImageVO"};
// The vehicle's cost totals, kept by the database from its cost lines, and the kind of line
// each one sums (empty: the lines of no other kind; "*": every line).
struct CostTotal {
    std::string_view column, kind;
};
constexpr CostTotal kCostTotals[] = {{"FrevoPrevision", ""},
                                     {"FrevoFixe", "FIXE"},
                                     {"FrevoInterne", "INTERNE"},
                                     {"FrevoExterne", "EXTERNE"},
                                     {"Frevo", "*"}};

const CostTotal* costTotalOf(std::string_view column) {
    for (const CostTotal& t : kCostTotals)
        if (equalsNoCase(t.column, column))
            return &t;
    return nullptr;
}

// A written amount in cents; nothing when the value is no number. No value is 0, as the cost
// tab shows a sum of 0 as an empty field.
std::optional<long long> centsOf(const SqlLiteral& v) {
    switch (v.kind) {
    case LiteralKind::Null:
        return 0;
    case LiteralKind::Integer:
        return static_cast<long long>(v.integer) * 100;
    case LiteralKind::Real:
        return std::llround(v.real * 100);
    default:
        return std::nullopt;
    }
}

std::string amountText(long long cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                  std::llabs(cents) % 100);
    return text;
}

std::string refused(const std::string& why) {
    return "Instruction refusée : " + why + ".";
}

// The type of each column of the writable tables, as the schema declares it: read once, as
// the schema is the program's own.
ValueType columnType(const std::string& table, std::string_view column) {
    static const auto kTypes = [] {
        std::map<std::string, std::vector<std::pair<std::string, ValueType>>> types;
        for (const char* t : {"tVehicles", "tVO - Frevo", "tVO - Liens Images", "tClients",
                              "ListRubrics", "ListModels", "ListVersions"})
            types[t] = schemaColumns(schemaSql(), t);
        return types;
    }();
    const auto columns = kTypes.find(table);
    if (columns == kTypes.end())
        return ValueType::Text;
    for (const auto& [name, type] : columns->second)
        if (equalsNoCase(name, column))
            return type;
    return ValueType::Text;
}

// A value of the column's type, as it is to be stored; nothing (and `reason`, French) when the
// value is not one. Quoted text is read as people write it, as the control quotes whatever is
// not a bare number ("12 500,50", "31/12/2024"); empty text is no value in a typed column.
std::optional<SqlLiteral> typedLiteral(ValueType type, const SqlLiteral& v, std::string& reason) {
    if (v.kind == LiteralKind::Null || v.kind == LiteralKind::Placeholder ||
        type == ValueType::Text)
        return v;
    SqlLiteral out;
    if (v.kind == LiteralKind::Text) {
        const ValueReading read = readValue(type, v.text);
        if (!read.ok) {
            reason = read.reason;
            return std::nullopt;
        }
        switch (read.value.kind) {
        case TypedValue::Kind::Null:
            break;
        case TypedValue::Kind::Integer:
            out.kind = LiteralKind::Integer;
            out.integer = read.value.integer;
            out.text = std::to_string(read.value.integer);
            break;
        case TypedValue::Kind::Cents:
            out.kind = LiteralKind::Real;
            out.real = static_cast<double>(read.value.integer) / 100;
            out.text = amountText(read.value.integer);
            break;
        case TypedValue::Kind::Text:
            out.kind = LiteralKind::Date;
            out.text = read.value.text;
            break;
        }
        return out;
    }
    switch (type) {
    case ValueType::Integer:
        if (v.kind == LiteralKind::Integer)
            return v;
        if (v.kind == LiteralKind::Real && v.real == std::trunc(v.real) &&
            std::fabs(v.real) <= 9007199254740992.0) {
            out.kind = LiteralKind::Integer;
            out.integer = static_cast<std::int64_t>(v.real);
            out.text = std::to_string(out.integer);
            return out;
        }
        reason = "nombre entier attendu";
        return std::nullopt;
    case ValueType::Decimal:
        if (v.kind == LiteralKind::Integer || v.kind == LiteralKind::Real)
            return v;
        reason = "montant attendu (par exemple 12 500,50)";
        return std::nullopt;
    case ValueType::Date:
        if (v.kind == LiteralKind::Date)
            return v;
        reason = "date attendue (jj/mm/aaaa)";
        return std::nullopt;
    case ValueType::YesNo:
        // True is 1 as the grammar reads it, -1 as Jet stores it.
        if (v.kind == LiteralKind::Integer && (v.integer == 0 || v.integer == 1))
            return v;
        if (v.kind == LiteralKind::Integer && v.integer == -1) {
            out.kind = LiteralKind::Integer;
            out.integer = 1;
            out.text = "1";
            return out;
        }
        reason = "oui ou non attendu";
        return std::nullopt;
    case ValueType::Text:
        break;
    }
    return v;
}
std::string noRight(const std::string& why) {
    return "Droits insuffisants : " + why + ".";
}
std::string quoted(std::string_view name) {
    return "« " + std::string(name) + " »";
}

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [name](std::string_view n) { return equalsNoCase(n, name); });
}

struct Vehicle {
    bool found = false;
    long long type = 0;
    std::string kind;
    bool warrantyValidated = false;
};

struct Checker {
    const WriteContext& c;
    WritePlan& plan;

    ResolvedWrite& w() { return plan.write; }

    bool fail(std::string message) {
        plan.error = std::move(message);
        return false;
    }

    // The integer of "column = n" in the condition, or of the value given to the column.
    std::optional<long long> termId(std::string_view column) {
        const KeyTerm* t = w().term(column);
        if (!t || t->op != TermOp::Equals || t->value.kind != LiteralKind::Integer)
            return std::nullopt;
        return t->value.integer;
    }
    std::optional<long long> valueId(std::string_view column) {
        const SqlLiteral* v = w().value(column);
        if (!v || v->kind != LiteralKind::Integer)
            return std::nullopt;
        return v->integer;
    }
    std::optional<std::string> valueText(std::string_view column) {
        const SqlLiteral* v = w().value(column);
        if (!v || v->kind != LiteralKind::Text)
            return std::nullopt;
        return v->text;
    }

    bool notFound(const std::string& what) {
        return fail("Enregistrement introuvable : " + what + ".");
    }

    // A vehicle of the user's dealership; any other answers as one that does not exist.
    Vehicle vehicle(long long idVO) {
        Vehicle v;
        Statement st(c.db, "SELECT Concession, TypeVO, StatutVD, DateValidationGarantie"
                           " FROM tVehicles WHERE idVO = ?");
        st.bind(1, idVO);
        if (!st.step() || st.text(0) != c.user.concession)
            return v;
        v.found = true;
        v.type = st.integer(1);
        v.kind = vehicleKind(v.type, st.text(2));
        v.warrantyValidated = !st.isNull(3) && !st.text(3).empty();
        return v;
    }
    bool ownVehicle(std::optional<long long> idVO, Vehicle& v) {
        if (!idVO)
            return fail(refused("le véhicule se désigne par son idVO, un nombre"));
        v = vehicle(*idVO);
        plan.rowKey = "idVO=" + std::to_string(*idVO);
        return v.found || notFound("véhicule " + std::to_string(*idVO));
    }

    bool superAdmin(const std::string& what) {
        return c.user.inGroup("SUPERADMINS") ||
               fail(noRight(what + " est réservé au groupe SUPERADMINS"));
    }

    void scopeToDealership() {
        KeyTerm t;
        t.column = "Concession";
        t.value.kind = LiteralKind::Text;
        t.value.text = c.user.concession;
        w().where.push_back(std::move(t));
    }

    // Owner and dealership of an insert are the session's.
    bool ownerIsSession() {
        if (valueId("idOwner") != c.user.idUser || valueText("Concession") != c.user.concession)
            return fail(
                refused("idOwner et Concession d'un ajout sont ceux de l'utilisateur connecté"));
        return true;
    }

    bool siteOfDealership() {
        const SqlLiteral* site = w().value("Site");
        if (!site || site->kind == LiteralKind::Null)
            return true;
        Statement st(c.db, "SELECT 1 FROM tSites WHERE upper(Site) = upper(?) AND Concession = ?");
        st.bind(1, site->text);
        st.bind(2, c.user.concession);
        return (site->kind == LiteralKind::Text && st.step()) ||
               fail(refused("le site " + quoted(site->text) +
                            " n'est pas un site de la concession"));
    }

    bool noPlaceholderBut(std::initializer_list<std::string_view> columns) {
        for (const ColumnValue& v : w().values)
            if (v.value.kind == LiteralKind::Placeholder && !oneOf(v.column, columns))
                return fail(
                    refused(v.value.text + " ne peut pas remplir la colonne " + quoted(v.column)));
        return true;
    }
    bool placeholder(std::string_view column, std::initializer_list<std::string_view> names) {
        const SqlLiteral* v = w().value(column);
        if (!v || v->kind != LiteralKind::Placeholder || !oneOf(v->text, names))
            return fail(refused("la colonne " + quoted(column) +
                                " d'un ajout reçoit l'identifiant du serveur (:NewID)"));
        return true;
    }

    // Every written column but the server's own must be a field of the kind the user may edit.
    bool fieldsGranted(const std::string& kind,
                       std::initializer_list<std::string_view> serverColumns) {
        for (const ColumnValue& v : w().values) {
            if (oneOf(v.column, serverColumns))
                continue;
            if (c.rights.tags(kind, v.column).empty())
                return fail(refused("la colonne " + quoted(v.column) +
                                    " n'est pas un champ de cette fiche"));
            // A new record carries the described defaults of fields the user cannot edit, and
            // the 0.00 an empty number field shows: only those values are let through.
            const bool untouched = v.value.kind == LiteralKind::Null ||
                                   (v.value.kind == LiteralKind::Integer && v.value.integer == 0) ||
                                   (v.value.kind == LiteralKind::Real && v.value.real == 0) ||
                                   c.rights.isDefault(kind, v.column, v.value);
            if (!c.rights.grants(c.user, kind, v.column) &&
                !(w().verb == SqlVerb::Insert && untouched))
                return fail(noRight("la colonne " + quoted(v.column) +
                                    " n'est pas modifiable par vos groupes"));
        }
        return true;
    }

    bool columnsAre(std::initializer_list<std::string_view> columns) {
        if (w().values.size() != columns.size())
            return fail(refused("un ajout dans " + quoted(w().table->name) +
                                " donne exactement ses colonnes de liste"));
        for (std::string_view col : columns)
            if (!w().value(col))
                return fail(refused("un ajout dans " + quoted(w().table->name) +
                                    " donne exactement ses colonnes de liste"));
        return noPlaceholderBut({});
    }

    // Every written value must be one of its column's type; quoted numbers and dates are
    // stored as the numbers and dates they write.
    bool valuesOfTheirTypes() {
        for (ColumnValue& col : w().values) {
            std::string reason;
            const auto typed =
                typedLiteral(columnType(w().table->name, col.column), col.value, reason);
            if (!typed)
                return fail(refused("la colonne " + quoted(col.column) + " reçoit une valeur qui " +
                                    "n'est pas de son type, " + reason));
            col.value = *typed;
        }
        return true;
    }

    bool vehicles() {
        switch (w().verb) {
        case SqlVerb::Insert: {
            if (!w().where.empty())
                return fail(refused("un ajout n'a pas de condition"));
            const auto type = valueId("TypeVO");
            if (!type || *type < 1 || *type > 3)
                return fail(refused("TypeVO d'un véhicule ajouté vaut 1, 2 ou 3"));
            const SqlLiteral* statut = w().value("StatutVD");
            const std::string kind = vehicleKind(
                *type, statut && statut->kind == LiteralKind::Text ? statut->text : std::string());
            return placeholder("idTVO", {":NewID"}) &&
                   placeholder("idVO", {":NewID", ":NewIDbis"}) && costTotalsMatch(std::nullopt) &&
                   noPlaceholderBut({"idTVO", "idVO"}) && ownerIsSession() &&
                   fieldsGranted(kind, {"idTVO", "idVO", "TypeVO", "idOwner", "Concession"}) &&
                   siteOfDealership();
        }
        case SqlVerb::Update: {
            if (!w().whereIsEquality({"idVO"}))
                return fail(refused("une modification de véhicule se fait par son idVO seul"));
            Vehicle v;
            if (!ownVehicle(termId("idVO"), v))
                return false;
            // A write that changes the record's kind (StatutVD of a new vehicle) is judged by
            // the rights of the kind it leaves and of the kind it makes.
            std::string becomes = v.kind;
            if (const SqlLiteral* statut = w().value("StatutVD"))
                becomes = vehicleKind(v.type, statut->kind == LiteralKind::Text ? statut->text
                                                                                : std::string());
            for (const ColumnValue& col : w().values) {
                if (oneOf(col.column, {"idVO", "idTVO", "TypeVO", "Concession", "idOwner"}))
                    return fail(refused("la colonne " + quoted(col.column) + " ne se modifie pas"));
                if (equalsNoCase(col.column, "NomImage")) {
                    if (!defaultPhoto(v, col.value, *termId("idVO")))
                        return false;
                    continue;
                }
                if (c.rights.tags(v.kind, col.column).empty())
                    return fail(refused("la colonne " + quoted(col.column) +
                                        " n'est pas un champ de cette fiche"));
                if (!c.rights.grants(c.user, v.kind, col.column))
                    return fail(noRight("la colonne " + quoted(col.column) +
                                        " n'est pas modifiable par vos groupes"));
                if (becomes != v.kind) {
                    const std::string change =
                        "cette modification fait du véhicule un " + becomes.substr(2) + ", ";
                    if (c.rights.tags(becomes, col.column).empty())
                        return fail(refused(change + "dont la fiche n'a pas de champ " +
                                            quoted(col.column)));
                    if (!c.rights.grants(c.user, becomes, col.column))
                        return fail(noRight(change + "dont la colonne " + quoted(col.column) +
                                            " n'est pas modifiable par vos groupes"));
                }
                if (oneOf(col.column, {kWarrantyColumns[0], kWarrantyColumns[1],
                                       kWarrantyColumns[2], kWarrantyColumns[3]}) &&
                    v.warrantyValidated && !c.user.inGroup("COMPTA"))
                    return fail(
                        noRight("la garantie validée ne se modifie que par le groupe COMPTA"));
            }
            if (!siteOfDealership() || !costTotalsMatch(*termId("idVO")))
                return false;
            scopeToDealership();
            return true;
        }
        case SqlVerb::Delete: {
            if (w().whereIsEquality({"idVO"})) {
                Vehicle v;
                if (!superAdmin("la suppression d'un véhicule") || !ownVehicle(termId("idVO"), v))
                    return false;
                scopeToDealership();
                return true;
            }
            const KeyTerm* type = w().term("TypeVO");
            const KeyTerm* buyer = w().term("Acheteur");
            const KeyTerm* cancelled = w().term("DateAnnulation");
            const bool sweep = w().where.size() == 3 && type && type->op == TermOp::Equals &&
                               type->value.kind == LiteralKind::Integer &&
                               type->value.integer == 2 && buyer && buyer->op == TermOp::IsNull &&
                               cancelled && cancelled->op == TermOp::IsNotNull;
            if (!sweep)
                return fail(refused("une suppression de véhicule se fait par son idVO, ou c'est la "
                                    "purge des VN annulés sans acheteur"));
            if (!superAdmin("la purge des VN annulés"))
                return false;
            plan.rowKey = "purge des VN annulés";
            scopeToDealership();
            return true;
        }
        case SqlVerb::Select:
            break;
        }
        return false;
    }

    // The cost totals a write gives must be, to the cent, the sums of the vehicle's cost lines
    // as stored (none for a new vehicle): the control sends them after each line change, and
    // nobody sets them otherwise. An accepted 0 is stored as no value, as the database keeps
    // a sum of 0.
    bool costTotalsMatch(std::optional<long long> idVO) {
        long long sums[std::size(kCostTotals)] = {};
        bool read = false;
        for (ColumnValue& col : w().values) {
            const CostTotal* total = costTotalOf(col.column);
            if (!total)
                continue;
            if (!read && idVO) {
                Statement lines(c.db, "SELECT upper(coalesce(TypeFrevo, '')), MontantHT"
                                      " FROM \"tVO - Frevo\" WHERE idVO = ?");
                lines.bind(1, *idVO);
                while (lines.step()) {
                    const long long cents =
                        lines.isNull(1)
                            ? 0
                            : std::llround(std::strtod(lines.text(1).c_str(), nullptr) * 100);
                    const std::string kind = lines.text(0);
                    for (size_t i = 0; i < std::size(kCostTotals); ++i) {
                        const std::string_view k = kCostTotals[i].kind;
                        const bool other =
                            k.empty() && kind != "FIXE" && kind != "INTERNE" && kind != "EXTERNE";
                        if (k == "*" || k == kind || other)
                            sums[i] += cents;
                    }
                }
            }
            read = true;
            const long long expected = sums[total - kCostTotals];
            const std::optional<long long> given = centsOf(col.value);
            if (given != expected)
                return fail(refused(quoted(col.column) +
                                    " est le total des lignes de frais du véhicule, " +
                                    amountText(expected) + ", et ne s'écrit pas autrement"));
            if (expected == 0)
                col.value = SqlLiteral{};
        }
        return true;
    }

    // The default photo: NULL, or a photo linked to this vehicle, by anyone who may use the
    // photo commands (the control sets it when the first photo is attached, and after a delete).
    bool defaultPhoto(const Vehicle& v, const SqlLiteral& value, long long idVO) {
        if (!mayChooseDefaultPhoto(c.rights, c.user, v.kind))
            return fail(noRight("le cliché par défaut n'est pas modifiable par vos groupes"));
        if (value.kind == LiteralKind::Null)
            return true;
        Statement st(c.db, "SELECT 1 FROM \"tVO - Liens Images\" WHERE idVO = ? AND NomImage = ?");
        st.bind(1, idVO);
        st.bind(2, value.text);
        return (value.kind == LiteralKind::Text && st.step()) ||
               fail(refused("le cliché par défaut doit être un cliché de ce véhicule"));
    }

    bool costLines() {
        const std::string table = "les lignes de frais";
        switch (w().verb) {
        case SqlVerb::Insert: {
            Vehicle v;
            if (!w().where.empty())
                return fail(refused("un ajout n'a pas de condition"));
            if (!placeholder("idFrevo", {":NewID"}) || !noPlaceholderBut({"idFrevo"}) ||
                !ownVehicle(valueId("idVO"), v))
                return false;
            if (!c.rights.gridAddGrants(c.user, kCostGrid))
                return fail(noRight("l'ajout de " + table + " n'est pas permis à vos groupes"));
            return gridColumns();
        }
        case SqlVerb::Update: {
            if (!w().whereIsEquality({"idFrevo"}))
                return fail(refused("une ligne de frais se modifie par son idFrevo seul"));
            const auto line = costLine(termId("idFrevo"));
            if (!line)
                return false;
            for (const ColumnValue& col : w().values)
                if (oneOf(col.column, {"idFrevo", "idVO"}))
                    return fail(refused("la colonne " + quoted(col.column) + " ne se modifie pas"));
            if (line->accounted && !c.user.inGroup("COMPTA"))
                return fail(noRight(
                    "une ligne de frais comptabilisée ne se modifie que par le groupe COMPTA"));
            return gridColumns();
        }
        case SqlVerb::Delete: {
            if (w().whereIsEquality({"idVO"})) {
                Vehicle v;
                return superAdmin("la suppression des frais d'un véhicule") &&
                       ownVehicle(termId("idVO"), v);
            }
            if (!w().whereIsEquality({"idFrevo"}))
                return fail(refused("une ligne de frais se supprime par son idFrevo seul"));
            const auto line = costLine(termId("idFrevo"));
            if (!line)
                return false;
            if (!c.rights.gridAddGrants(c.user, kCostGrid))
                return fail(
                    noRight("la suppression de " + table + " n'est pas permise à vos groupes"));
            if (line->invoiced && !c.user.inGroup("COMPTA"))
                return fail(
                    noRight("une ligne de frais facturée ne se supprime que par le groupe COMPTA"));
            return true;
        }
        case SqlVerb::Select:
            break;
        }
        return false;
    }

    struct CostLine {
        bool accounted = false, invoiced = false;
    };
    std::optional<CostLine> costLine(std::optional<long long> idFrevo) {
        if (!idFrevo) {
            fail(refused("une ligne de frais se désigne par son idFrevo, un nombre"));
            return std::nullopt;
        }
        plan.rowKey = "idFrevo=" + std::to_string(*idFrevo);
        Statement st(c.db,
                     "SELECT coalesce(f.NComptable, ''), coalesce(f.NFacture, ''), v.Concession"
                     " FROM \"tVO - Frevo\" f JOIN tVehicles v ON v.idVO = f.idVO"
                     " WHERE f.idFrevo = ?");
        st.bind(1, *idFrevo);
        if (!st.step() || st.text(2) != c.user.concession) {
            notFound("ligne de frais " + std::to_string(*idFrevo));
            return std::nullopt;
        }
        CostLine line;
        line.accounted = !st.text(0).empty();
        line.invoiced = !st.text(1).empty();
        return line;
    }

    bool gridColumns() {
        for (const ColumnValue& col : w().values) {
            if (oneOf(col.column, {"idFrevo", "idVO"}))
                continue;
            if (!c.rights.gridHas(kCostGrid, col.column))
                return fail(refused("la colonne " + quoted(col.column) +
                                    " n'est pas une colonne de la grille des frais"));
            if (!c.rights.gridGrants(c.user, kCostGrid, col.column))
                return fail(noRight("la colonne " + quoted(col.column) +
                                    " n'est pas modifiable par vos groupes"));
        }
        return true;
    }

    bool photoLinks() {
        switch (w().verb) {
        case SqlVerb::Insert: {
            if (c.uploadedPhoto.empty())
                return fail(
                    refused("un cliché se lie en envoyant ses fichiers (AxInsert multipart)"));
            Vehicle v;
            if (!w().where.empty() || w().values.size() != 5)
                return fail(refused(
                    "un lien de cliché donne idImage, idVO, NumImage, NomImage et DateImage"));
            if (!placeholder("idImage", {":NewID"}) || !noPlaceholderBut({"idImage"}))
                return false;
            const auto number = valueId("NumImage");
            const auto name = valueText("NomImage");
            const SqlLiteral* date = w().value("DateImage");
            if (!number || *number < 1 || !name || !date ||
                (date->kind != LiteralKind::Text && date->kind != LiteralKind::Null))
                return fail(
                    refused("un lien de cliché donne idVO, NumImage, NomImage et DateImage"));
            if (!ownVehicle(valueId("idVO"), v))
                return false;
            if (!c.rights.grants(c.user, v.kind, "zCmdAssociateImage") &&
                !c.rights.grants(c.user, v.kind, "zCmdAssociateImageBlur"))
                return fail(noRight("l'ajout de clichés n'est pas permis à vos groupes"));
            // The name says whose photo it is; another vehicle's files are never replaced.
            if (*name != photoNameOf(*valueId("idVO"), *number) || *name != c.uploadedPhoto)
                return fail(refused("le cliché de ce véhicule s'appelle " +
                                    photoNameOf(*valueId("idVO"), *number) +
                                    " comme ses fichiers"));
            Statement st(c.db,
                         "SELECT 1 FROM \"tVO - Liens Images\" WHERE idVO = ? AND NomImage = ?");
            st.bind(1, *valueId("idVO"));
            st.bind(2, *name);
            if (st.step())
                return fail(refused("le cliché " + *name + " est déjà lié à ce véhicule"));
            return true;
        }
        case SqlVerb::Delete: {
            Vehicle v;
            if (w().whereIsEquality({"idVO"}))
                return superAdmin("la suppression des clichés d'un véhicule") &&
                       ownVehicle(termId("idVO"), v);
            if (!w().whereIsEquality({"idVO", "NomImage"}))
                return fail(refused("un lien de cliché se supprime par idVO et NomImage"));
            if (!ownVehicle(termId("idVO"), v))
                return false;
            if (!c.rights.grants(c.user, v.kind, "zCmdDeleteImageVO"))
                return fail(noRight("la suppression de clichés n'est pas permise à vos groupes"));
            return true;
        }
        case SqlVerb::Update:
        case SqlVerb::Select:
            break;
        }
        return fail(refused("un lien de cliché ne se modifie pas"));
    }

    bool ownCustomer(std::optional<long long> id) {
        if (!id)
            return fail(refused("le client se désigne par son idClient, un nombre"));
        plan.rowKey = "idClient=" + std::to_string(*id);
        Statement st(c.db, "SELECT Concession FROM tClients WHERE idClient = ?");
        st.bind(1, *id);
        return (st.step() && st.text(0) == c.user.concession) ||
               notFound("client " + std::to_string(*id));
    }

    bool customers() {
        switch (w().verb) {
        case SqlVerb::Insert:
            if (!w().where.empty())
                return fail(refused("un ajout n'a pas de condition"));
            return noPlaceholderBut({}) && ownerIsSession() &&
                   fieldsGranted("_TCL", {"idOwner", "Concession"}) && siteOfDealership();
        case SqlVerb::Update:
            if (!w().whereIsEquality({"idClient"}))
                return fail(refused("une modification de client se fait par son idClient seul"));
            for (const ColumnValue& col : w().values)
                if (oneOf(col.column, {"idClient", "Concession", "idOwner"}))
                    return fail(refused("la colonne " + quoted(col.column) + " ne se modifie pas"));
            if (!ownCustomer(termId("idClient")) || !fieldsGranted("_TCL", {}) ||
                !siteOfDealership())
                return false;
            scopeToDealership();
            return true;
        case SqlVerb::Delete:
            if (!w().whereIsEquality({"idClient"}))
                return fail(refused("un client se supprime par son idClient seul"));
            if (!superAdmin("la suppression d'un client") || !ownCustomer(termId("idClient")))
                return false;
            scopeToDealership();
            return true;
        case SqlVerb::Select:
            break;
        }
        return false;
    }

    bool lists(std::initializer_list<std::string_view> key) {
        if (!superAdmin("la mise à jour des listes"))
            return false;
        const std::string& table = w().table->name;
        plan.rowKey = table;
        const bool versions = equalsNoCase(table, "ListVersions");
        if (w().verb == SqlVerb::Insert) {
            if (!columnsAre(key))
                return false;
        } else if (w().verb == SqlVerb::Delete) {
            if (!w().whereIsEquality(key))
                return fail(
                    refused("une entrée de " + quoted(table) + " se supprime par toute sa clé"));
        } else {
            return fail(
                refused("les entrées de " + quoted(table) + " s'ajoutent ou se suppriment"));
        }
        if (versions) {
            const SqlLiteral* own = w().verb == SqlVerb::Insert ? w().value("VConcession")
                                                                : &w().term("VConcession")->value;
            if (!own || own->kind != LiteralKind::Text || own->text != c.user.concession)
                return fail(
                    refused("les versions se tiennent pour la concession de l'utilisateur"));
        }
        return true;
    }
};

} // namespace

bool mayChooseDefaultPhoto(const StructureRights& rights, const SessionUser& user,
                           std::string_view kind) {
    return rights.grants(user, kind, "NomImage") ||
           std::any_of(std::begin(kPhotoCommands), std::end(kPhotoCommands),
                       [&](std::string_view b) { return rights.grants(user, kind, b); });
}

std::string photoNameOf(long long idVO, long long number) {
    char name[48];
    std::snprintf(name, sizeof name, "V%07lld-%02lld", idVO, number);
    return name;
}

WritePlan planWrite(const WriteContext& context, ResolvedWrite write) {
    WritePlan plan;
    plan.write = std::move(write);
    Checker check{context, plan};
    const std::string& table = plan.write.table->name;
    bool ok = false;
    if (!context.uploadedPhoto.empty() &&
        (table != "tVO - Liens Images" || plan.write.verb != SqlVerb::Insert))
        check.fail(refused("l'envoi d'un cliché porte le lien de ce cliché, rien d'autre"));
    else if (table == "tVehicles")
        ok = check.vehicles();
    else if (table == "tVO - Frevo")
        ok = check.costLines();
    else if (table == "tVO - Liens Images")
        ok = check.photoLinks();
    else if (table == "tClients")
        ok = check.customers();
    else if (table == "ListRubrics")
        ok = plan.write.verb == SqlVerb::Insert
                 ? check.lists({"RubricType", "RubricIndex", "RubricItem", "RubricText"})
                 : check.lists({"RubricType", "RubricText"});
    else if (table == "ListModels")
        ok = check.lists({"VMarque", "VModele"});
    else if (table == "ListVersions")
        ok = check.lists({"VMarque", "VModele", "VVersion", "VConcession"});
    else
        check.fail(refused("la table " + quoted(table) + " ne s'écrit pas"));
    if (ok)
        ok = check.valuesOfTheirTypes();
    if (!ok && plan.error.empty())
        plan.error = refused("instruction hors des formes acceptées");
    return plan;
}

} // namespace zelvan
