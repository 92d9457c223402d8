#include "stock/stock_import.h"

#include "db/ascii_case.h"
#include "db/database.h"
#include "db/sql_name.h"
#include "db/stock_duplicates.h"
#include "db/transaction_guard.h"
#include "protocol/structure_rights.h"
#include "stock/csv_reader.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>
#include <unordered_set>

namespace zelvan {
namespace {

std::string quoted(std::string_view s) {
    return "« " + std::string(s) + " »";
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// FNV-1a, 64 bits: two different plates share a digest once in billions of fleets.
std::uint64_t digest(char what, const std::string& key) {
    std::uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ULL;
    };
    mix(static_cast<unsigned char>(what));
    for (char c : key)
        mix(static_cast<unsigned char>(c));
    return h;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char iso[16];
    std::strftime(iso, sizeof iso, "%Y-%m-%d", &tm);
    return iso;
}

const char* typeVOOf(StockKind kind) {
    switch (kind) {
    case StockKind::Used:
        return "1";
    case StockKind::New:
        return "2";
    case StockKind::Management:
    case StockKind::Customer:
        break;
    }
    return "3";
}

struct Scope {
    DbConnection& db;
    Scope(DbConnection& d, const std::string& concession) : db(d) { db.beginScope(concession); }
    ~Scope() { db.endScope(); }
};

// One column of the file: the field it fills, or none (a column without a header, which
// must stay empty).
struct FileColumn {
    std::string header;
    const StockField* field = nullptr;
};

class Importer {
public:
    Importer(DbConnection& db, const SessionUser& who, StockKind kind, const ImportOptions& o,
             ImportReport& report)
        : db_(db), who_(who), kind_(kind), options_(o), report_(report) {}

    void run(std::istream& in);

private:
    bool fail(std::string why) {
        report_.failure = std::move(why);
        report_.outcome = ImportReport::Outcome::Refused;
        return false;
    }
    void problem(long line, std::string column, std::string value, std::string reason,
                 bool duplicate = false, bool warning = false) {
        ImportProblem p{line,   std::move(column), std::move(value), std::move(reason), duplicate,
                        warning};
        if (options_.onProblem)
            options_.onProblem(p);
        else
            report_.problems.push_back(std::move(p));
    }
    bool readHeader(CsvReader& csv);
    bool prepareInsert();
    bool loadStock();
    void line(long number, const std::vector<std::string>& cells);
    // Another dealership's vehicles in stock with the line's VIN or registration: false when
    // the line is left out for it (or the check failed, then failure_ says why).
    bool acceptedAcrossGroup(long number, const std::vector<TypedValue>& values);
    bool write(const std::vector<TypedValue>& values);
    bool audit();

    DbConnection& db_;
    const SessionUser& who_;
    StockKind kind_;
    const ImportOptions& options_;
    ImportReport& report_;

    StockFields fields_;
    ChoiceLists lists_;
    std::vector<FileColumn> columns_;
    // The fields written, in the insert's order: those of the file, then those that only
    // have a default.
    std::vector<const StockField*> written_;
    std::unique_ptr<DbStatement> insert_;
    std::unordered_set<std::uint64_t> stock_;
    const StockField* vin_ = nullptr;
    const StockField* plate_ = nullptr;
    DuplicatePolicy duplicates_ = DuplicatePolicy::Warn;
    std::int64_t firstId_ = 0, lastId_ = 0;
    std::string failure_;
};

bool Importer::readHeader(CsvReader& csv) {
    std::vector<std::string> cells;
    if (!csv.next(cells))
        return fail(csv.error().empty() ? "Fichier vide : il faut au moins la ligne d'en-tête."
                                        : "Fichier illisible : " + csv.error() + ".");
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        FileColumn column;
        column.header = trimmed(cells[i]);
        if (column.header.empty()) {
            columns_.push_back(column);
            continue;
        }
        bool ambiguous = false;
        column.field = fields_.named(column.header, ambiguous);
        if (ambiguous)
            faults.push_back(
                "l'intitulé " + quoted(column.header) +
                " désigne plusieurs champs : nommez la colonne par son nom de colonne");
        else if (!column.field)
            faults.push_back("colonne inconnue " + quoted(column.header) +
                             " : ni un intitulé ni un nom de colonne de la fiche");
        for (const FileColumn& before : columns_)
            if (column.field && before.field == column.field)
                faults.push_back("la colonne " + quoted(column.header) +
                                 " remplit le même champ que " + quoted(before.header));
        columns_.push_back(column);
    }
    for (const StockField& f : fields_.fields) {
        const bool given = std::any_of(columns_.begin(), columns_.end(),
                                       [&](const FileColumn& c) { return c.field == &f; });
        if (f.mandatory && !given && f.defval.empty())
            faults.push_back("colonne obligatoire absente : " + quoted(fields_.headerOf(f)));
    }
    if (faults.empty())
        return true;
    std::string text = "En-tête refusé (ligne 1) :";
    for (const std::string& f : faults)
        text += "\n  - " + f;
    return fail(text);
}

bool Importer::prepareInsert() {
    std::string columns, values;
    const auto add = [&](const std::string& column) {
        columns += (columns.empty() ? "" : ", ") + quoteSqlName(column);
        values += values.empty() ? "?" : ", ?";
    };
    if (isVehicle(kind_)) {
        for (const char* c : {"idVO", "idTVO", "TypeVO"})
            add(c);
    }
    add("Concession");
    add("idOwner");
    for (const FileColumn& c : columns_)
        if (c.field)
            written_.push_back(c.field);
    for (const StockField& f : fields_.fields)
        if (!f.defval.empty() && std::find(written_.begin(), written_.end(), &f) == written_.end())
            written_.push_back(&f);
    for (const StockField* f : written_)
        add(f->column);
    std::string sql = "INSERT INTO " + quoteSqlName(recordTable(kind_)) + " (" + columns +
                      ") VALUES (" + values + ")";
    if (!isVehicle(kind_))
        sql += db_.insertKeyClause("idClient");
    insert_ = db_.prepare(sql);
    return insert_ || fail("Import impossible : " + db_.errorMessage());
}

bool Importer::loadStock() {
    for (const StockField& f : fields_.fields) {
        if (f.column == "NumeroSerie")
            vin_ = &f;
        if (f.column == "Immatriculation")
            plate_ = &f;
    }
    if (!isVehicle(kind_))
        return true;
    duplicates_ = duplicatePolicyOf(db_, who_.concession);
    // Every kind of the dealership's vehicles: a VIN is one car, used, new or demonstration.
    Statement st(db_, "SELECT NumeroSerie, Immatriculation FROM tVehicles WHERE Concession = ?");
    st.bind(1, who_.concession);
    while (st.step()) {
        if (const std::string vin = vehicleKey(st.raw(0)); !vin.empty())
            stock_.insert(digest('V', vin));
        if (const std::string plate = vehicleKey(st.raw(1)); !plate.empty())
            stock_.insert(digest('R', plate));
    }
    return !st.failed() || fail("Lecture du stock impossible : " + db_.errorMessage());
}

void Importer::line(long number, const std::vector<std::string>& cells) {
    bool bad = false;
    const auto refuse = [&](const std::string& column, const std::string& value, std::string why) {
        problem(number, column, value, std::move(why));
        bad = true;
    };
    for (std::size_t i = columns_.size(); i < cells.size(); ++i)
        if (!trimmed(cells[i]).empty())
            refuse({}, cells[i], "valeur au-delà de la dernière colonne de l'en-tête");
    // Values by field; the brand and model first, since the lists of the others hang on them.
    std::vector<TypedValue> values(written_.size());
    std::vector<bool> given(written_.size(), false);
    std::string brand, model;
    const auto cellOf = [&](std::size_t column) {
        return column < cells.size() ? trimmed(cells[column]) : std::string();
    };
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < columns_.size(); ++c)
        order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto rank = [&](std::size_t c) {
            const StockField* f = columns_[c].field;
            return !f                                 ? 3
                   : f->source == ChoiceSource::Brand ? 0
                   : f->source == ChoiceSource::Model ? 1
                                                      : 2;
        };
        return rank(a) < rank(b);
    });
    for (std::size_t c : order) {
        const FileColumn& column = columns_[c];
        std::string cell = cellOf(c);
        if (!column.field) {
            if (!cell.empty())
                refuse({}, cell, "valeur dans une colonne sans intitulé");
            continue;
        }
        const StockField& f = *column.field;
        const std::size_t slot = static_cast<std::size_t>(
            std::find(written_.begin(), written_.end(), &f) - written_.begin());
        given[slot] = true;
        if (cell.empty()) {
            if (f.mandatory && f.defval.empty())
                refuse(column.header, cell, "champ obligatoire vide");
            else
                given[slot] = false; // its default, if it has one
            continue;
        }
        if (!std::any_of(f.tags.begin(), f.tags.end(),
                         [&](const std::string& tag) { return tagGrants(who_, tag); })) {
            refuse(column.header, cell,
                   "droits insuffisants : ce champ n'est pas modifiable par vos groupes");
            continue;
        }
        std::string reason;
        const auto chosen = lists_.check(f, cell, brand, model, reason);
        if (!chosen) {
            refuse(column.header, cell, reason);
            continue;
        }
        const ValueReading read = readValue(f.type, *chosen, f.maxLength);
        if (!read.ok) {
            refuse(column.header, cell, read.reason);
            continue;
        }
        values[slot] = read.value;
        if (f.source == ChoiceSource::Brand)
            brand = *chosen;
        if (f.source == ChoiceSource::Model)
            model = *chosen;
    }
    // A new record's described defaults, for the fields the line leaves empty.
    for (std::size_t i = 0; i < written_.size(); ++i) {
        const StockField& f = *written_[i];
        if (given[i] || f.defval.empty())
            continue;
        const ValueReading read =
            readValue(f.type, upperAscii(f.defval) == "NOW" ? today() : f.defval, f.maxLength);
        if (read.ok)
            values[i] = read.value;
        else if (f.mandatory)
            refuse(fields_.headerOf(f), f.defval, "valeur par défaut illisible : " + read.reason);
    }
    if (bad) {
        ++report_.invalid;
        return;
    }
    // A vehicle in stock already, by its VIN or its registration, is not written twice.
    std::vector<std::uint64_t> keys;
    for (const StockField* f : {vin_, plate_}) {
        if (!f)
            continue;
        const auto at = std::find(written_.begin(), written_.end(), f);
        if (at == written_.end())
            continue;
        const TypedValue& v = values[static_cast<std::size_t>(at - written_.begin())];
        const std::string key = v.isNull() ? std::string() : vehicleKey(v.text);
        if (key.empty())
            continue;
        const std::uint64_t d = digest(f == vin_ ? 'V' : 'R', key);
        if (stock_.count(d)) {
            ++report_.duplicates;
            problem(number, fields_.headerOf(*f), v.text,
                    std::string(f == vin_ ? "VIN" : "immatriculation") +
                        " déjà dans le stock de la concession ou plus haut dans le fichier :"
                        " ligne laissée de côté",
                    true);
            return;
        }
        keys.push_back(d);
    }
    if (!acceptedAcrossGroup(number, values))
        return;
    stock_.insert(keys.begin(), keys.end());
    ++report_.imported;
    // Once the file is refused, nothing more is written: it would be undone anyway.
    if (failure_.empty() && (report_.invalid == 0 || options_.skipInvalid) && !write(values))
        failure_ =
            "Écriture impossible (ligne " + std::to_string(number) + ") : " + db_.errorMessage();
}

bool Importer::acceptedAcrossGroup(long number, const std::vector<TypedValue>& values) {
    std::string found, headers, given;
    for (const StockField* f : {vin_, plate_}) {
        const auto at = f ? std::find(written_.begin(), written_.end(), f) : written_.end();
        if (at == written_.end())
            continue;
        const TypedValue& v = values[static_cast<std::size_t>(at - written_.begin())];
        if (v.isNull())
            continue;
        const DuplicateKey kind = f == vin_ ? DuplicateKey::Vin : DuplicateKey::Registration;
        std::string error;
        const auto others = stockDuplicates(db_, kind, vehicleKey(v.text), 0, error);
        if (!others) {
            failure_ = "Contrôle des véhicules en double impossible (ligne " +
                       std::to_string(number) + ") : " + error;
            return false;
        }
        if (others->empty())
            continue;
        const auto join = [](std::string& to, const std::string& what, const char* between) {
            to += (to.empty() ? "" : between) + what;
        };
        join(found, duplicateText(kind, v.text, *others), " ; ");
        join(headers, fields_.headerOf(*f), ", ");
        join(given, v.text, ", ");
    }
    if (found.empty())
        return true;
    if (duplicates_ == DuplicatePolicy::Refuse) {
        ++report_.duplicates;
        problem(number, headers, given,
                "véhicule en double, refusé par la concession : " + found +
                    " : ligne laissée de côté",
                true);
        return false;
    }
    ++report_.warned;
    problem(number, headers, given, "véhicule en double, importé : " + found, false, true);
    return true;
}

bool Importer::write(const std::vector<TypedValue>& values) {
    DbStatement& st = *insert_;
    st.reset();
    int p = 0;
    if (isVehicle(kind_)) {
        // One identifier for both, as a new record of the control gets.
        const std::optional<std::int64_t> id = db_.newId();
        if (!id)
            return false;
        st.bindInt(++p, *id);
        st.bindInt(++p, *id);
        st.bindInt(++p, std::stoll(typeVOOf(kind_)));
        firstId_ = firstId_ ? firstId_ : *id;
        lastId_ = *id;
    }
    st.bindText(++p, who_.concession);
    st.bindInt(++p, who_.idUser);
    for (const TypedValue& v : values) {
        ++p;
        switch (v.kind) {
        case TypedValue::Kind::Null:
            st.bindNull(p);
            break;
        case TypedValue::Kind::Integer:
            st.bindInt(p, v.integer);
            break;
        case TypedValue::Kind::Cents:
            st.bindDouble(p, static_cast<double>(v.integer) / 100.0);
            break;
        case TypedValue::Kind::Text:
            st.bindText(p, v.text);
            break;
        }
    }
    DbStep step = st.step();
    if (!isVehicle(kind_)) {
        const std::int64_t id = step == DbStep::Row ? st.integer(0) : db_.lastInsertId();
        while (step == DbStep::Row)
            step = st.step();
        firstId_ = firstId_ ? firstId_ : id;
        lastId_ = id;
    }
    return step == DbStep::Done;
}

bool Importer::audit() {
    const std::string key = isVehicle(kind_) ? "idVO" : "idClient";
    std::string values = "Import=" + std::string(kindCode(kind_)) + "\n";
    if (!options_.sourceName.empty())
        values += "Fichier=" + options_.sourceName + "\n";
    values += "Lignes=" + std::to_string(report_.lines) + "\n" +
              "Importées=" + std::to_string(report_.imported) + "\n" +
              "Invalides=" + std::to_string(report_.invalid) + "\n" +
              "DejaEnStock=" + std::to_string(report_.duplicates) + "\n" + key + "=" +
              std::to_string(firstId_) + ".." + std::to_string(lastId_) + "\n";
    Statement st(db_, std::string("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey,"
                                  " OldValues, NewValues) VALUES (") +
                          nowText(db_) + ", ?, 'IMPORT', ?, ?, '', ?)");
    st.bind(1, who_.idUser);
    st.bind(2, std::string(recordTable(kind_)));
    st.bind(3, "import " + std::string(kindCode(kind_)));
    st.bind(4, values);
    return st.run() || fail("Journal des modifications impossible : " + db_.errorMessage());
}

void Importer::run(std::istream& in) {
    if (!who_.inGroup("SUPERADMINS")) {
        fail("Droits insuffisants : l'import du stock est réservé au groupe SUPERADMINS.");
        return;
    }
    Scope scope(db_, who_.concession);
    TransactionGuard tx(db_);
    std::string error;
    if (!tx.begin(error)) {
        fail("Base occupée, réessayez : " + error);
        return;
    }
    fields_ = loadStockFields(db_, who_.concession, kind_);
    if (fields_.fields.empty()) {
        fail(std::string("La description de l'écran n'a aucun champ pour les fiches ") +
             kindCode(kind_) + " : importez d'abord la structure.");
        return;
    }
    lists_ = ChoiceLists::load(db_, who_.concession, kind_);
    CsvReader csv(in);
    if (!readHeader(csv) || !prepareInsert() || !loadStock())
        return;
    std::vector<std::string> cells;
    while (csv.next(cells)) {
        if (std::all_of(cells.begin(), cells.end(),
                        [](const std::string& c) { return trimmed(c).empty(); }))
            continue;
        ++report_.lines;
        line(csv.line(), cells);
    }
    insert_.reset();
    if (!csv.error().empty()) {
        fail("Fichier illisible : " + csv.error() + ".");
        return;
    }
    if (!failure_.empty()) {
        fail(failure_);
        return;
    }
    if (report_.invalid > 0 && !options_.skipInvalid) {
        report_.outcome = ImportReport::Outcome::Refused;
        return;
    }
    if (options_.dryRun) {
        report_.outcome = ImportReport::Outcome::Checked;
        return;
    }
    // Nothing to write: no transaction to keep, and no import to audit.
    if (report_.imported > 0 &&
        (!audit() || (options_.beforeCommit && !options_.beforeCommit(db_, error)) ||
         !tx.commit(error))) {
        if (report_.failure.empty())
            fail("Échec de l'enregistrement : " + error);
        return;
    }
    report_.outcome = ImportReport::Outcome::Imported;
}

} // namespace

std::string ImportProblem::text() const {
    std::string out = "ligne " + std::to_string(line);
    if (!column.empty())
        out += ", colonne " + quoted(column);
    if (!value.empty())
        out += ", valeur " + quoted(value);
    return out + " : " + reason;
}

std::string ImportReport::summary(StockKind kind, const ImportOptions& options) const {
    const std::string what = isVehicle(kind) ? "véhicule(s)" : "client(s)";
    std::string left;
    if (duplicates > 0)
        left += ", " + std::to_string(duplicates) + " déjà en stock laissé(s) de côté";
    if (warned > 0)
        left += ", " + std::to_string(warned) +
                " importé(s) bien qu'en stock dans une autre concession";
    if (invalid > 0 && options.skipInvalid)
        left += ", " + std::to_string(invalid) + " ligne(s) invalide(s) laissée(s) de côté";
    switch (outcome) {
    case Outcome::Imported:
        return "Import terminé : " + std::to_string(imported) + " " + what + " importé(s) sur " +
               std::to_string(lines) + " ligne(s)" + left + ".";
    case Outcome::Checked:
        return "Essai sans écriture : " + std::to_string(imported) + " " + what +
               " seraient importé(s) sur " + std::to_string(lines) + " ligne(s)" + left +
               " ; rien n'a été écrit.";
    case Outcome::Refused:
        break;
    }
    if (!failure.empty())
        return "Import refusé : " + failure + "\nRien n'a été importé.";
    return "Import refusé : " + std::to_string(invalid) + " ligne(s) invalide(s) sur " +
           std::to_string(lines) +
           " ; rien n'a été importé (--skip-invalid importe les lignes valides).";
}

std::optional<SessionUser> accountOf(DbConnection& db, const std::string& login,
                                     std::string& error) {
    SessionUser user;
    {
        Statement st(db, "SELECT idUser, Login, Concession, Site, Nom, Prenom FROM tUsers"
                         " WHERE Login = ?");
        st.bind(1, login);
        if (!st.step()) {
            error = "Identifiant inconnu : " + login + ".";
            return std::nullopt;
        }
        user.idUser = st.integer(0);
        user.login = st.text(1);
        user.concession = st.text(2);
        user.site = st.text(3);
        user.name = st.text(4);
        user.firstName = st.text(5);
    }
    Statement groups(db, "SELECT g.GroupName FROM tUserGroups ug JOIN tGroups g"
                         " ON g.idGroup = ug.idGroup WHERE ug.idUser = ? ORDER BY 1");
    groups.bind(1, user.idUser);
    while (groups.step())
        user.groups.push_back(groups.text(0));
    return user;
}

ImportReport StockImport::run(DbConnection& db, const SessionUser& importer, StockKind kind,
                              std::istream& in, const ImportOptions& options) {
    ImportReport report;
    Importer(db, importer, kind, options, report).run(in);
    return report;
}

} // namespace zelvan
