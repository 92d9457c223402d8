#include "stock/stock_fields.h"

#include "db/ascii_case.h"
#include "db/database.h"

#include <algorithm>
#include <cctype>

namespace zelvan {
namespace {

constexpr int kButton = 104, kListBox = 110, kChoice = 111, kChoiceIndex = 112, kLabelOnly = 120;
constexpr int kYesNoInfo = 3;

// The server's own columns of a new record.
constexpr std::string_view kServerColumns[] = {"idVO",       "idTVO",   "TypeVO",
                                               "Concession", "idOwner", "idClient"};

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// A list entry's code: what stands before " : " ("DIESEL : gazole" is stored DIESEL).
std::string entryCode(const std::string& text) {
    const std::size_t at = text.find(" : ");
    return at == std::string::npos ? text : text.substr(0, at);
}

// The list key of a field, as the control takes it: after the ';' of fieldInfo, else the
// field's own name.
std::string listKeyOf(const std::string& fieldInfo, const std::string& column) {
    const std::size_t semicolon = fieldInfo.find(';');
    return upperAscii(semicolon == std::string::npos ? column : fieldInfo.substr(semicolon + 1));
}

void chooseSource(StockField& f, int tControl, int tInfo, const std::string& fieldInfo) {
    if (tControl == kListBox) {
        f.source = ChoiceSource::Options;
        f.listKey = listKeyOf(fieldInfo, f.column);
        return;
    }
    if ((tControl != kChoice && tControl != kChoiceIndex) || tInfo == kYesNoInfo)
        return;
    f.listKey = listKeyOf(fieldInfo, f.column);
    if (tControl == kChoiceIndex)
        f.source = ChoiceSource::RubricIndex;
    else if (f.listKey == "SITE")
        f.source = ChoiceSource::Site;
    else if (f.listKey == "INFOMARQUE")
        f.source = ChoiceSource::Brand;
    else if (f.listKey == "INFOMODELE")
        f.source = ChoiceSource::Model;
    else if (f.listKey == "INFOTYPEVERSION")
        f.source = ChoiceSource::TypeVersion;
    else
        f.source = ChoiceSource::Rubric;
}

} // namespace

std::optional<StockKind> stockKindOf(std::string_view word) {
    const std::string w = upperAscii(word);
    if (w == "VO")
        return StockKind::Used;
    if (w == "VD")
        return StockKind::Management;
    if (w == "VN")
        return StockKind::New;
    if (w == "CL")
        return StockKind::Customer;
    return std::nullopt;
}

const char* kindCode(StockKind kind) {
    switch (kind) {
    case StockKind::Used:
        return "VO";
    case StockKind::Management:
        return "VD";
    case StockKind::New:
        return "VN";
    case StockKind::Customer:
        break;
    }
    return "CL";
}

std::string descriptionKind(StockKind kind) {
    return std::string("_T") + kindCode(kind);
}

bool isVehicle(StockKind kind) {
    return kind != StockKind::Customer;
}

const char* recordTable(StockKind kind) {
    return isVehicle(kind) ? "tVehicles" : "tClients";
}

const StockField* StockFields::named(std::string_view header, bool& ambiguous) const {
    ambiguous = false;
    const std::string wanted = upperAscii(trimmed(header));
    if (wanted.empty())
        return nullptr;
    for (const StockField& f : fields)
        if (upperAscii(f.column) == wanted)
            return &f;
    const StockField* found = nullptr;
    for (const StockField& f : fields) {
        if (f.caption.empty() || upperAscii(trimmed(f.caption)) != wanted)
            continue;
        if (found) {
            ambiguous = true;
            return nullptr;
        }
        found = &f;
    }
    return found;
}

std::string StockFields::headerOf(const StockField& field) const {
    bool ambiguous = false;
    if (!field.caption.empty() && named(field.caption, ambiguous) == &field)
        return trimmed(field.caption);
    return field.column;
}

StockFields loadStockFields(DbConnection& db, const std::string& concession, StockKind kind) {
    const std::string table = recordTable(kind);
    const auto columns = schemaColumns(schemaSql(), table);
    StockFields out;
    std::set<std::string> groups;
    {
        Statement pages(db, "SELECT descInfo, vInfo, tag FROM tStructure WHERE idNum IS NOT NULL"
                            " AND (Concession IS NULL OR Concession = ?) ORDER BY idStruct");
        pages.bind(1, concession);
        while (pages.step())
            if (upperAscii(pages.text(0)) == descriptionKind(kind) && pages.text(2) == table)
                groups.insert(pages.text(1));
    }
    Statement st(db, "SELECT descInfo, vInfo, txtInfo, tControl, tInfo, length, \"notNull\", tag,"
                     " fieldInfo, defval FROM tStructure WHERE idNum IS NULL"
                     " AND (Concession IS NULL OR Concession = ?) ORDER BY idStruct");
    st.bind(1, concession);
    while (st.step()) {
        if (!groups.count(st.text(0)))
            continue;
        const std::string name = st.text(1);
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
            return upperAscii(c.first) == upperAscii(name);
        });
        const int tControl = static_cast<int>(st.integer(3));
        if (column == columns.end() || tControl == kButton || tControl == kLabelOnly ||
            std::any_of(std::begin(kServerColumns), std::end(kServerColumns),
                        [&](std::string_view s) { return upperAscii(s) == upperAscii(name); }))
            continue;
        const auto known =
            std::find_if(out.fields.begin(), out.fields.end(),
                         [&](const StockField& f) { return f.column == column->first; });
        const bool mandatory = upperAscii(st.text(6)) == "TRUE";
        // A column on two pages is one field: any of its entries' tags grants it, any mandatory
        // flag makes it mandatory.
        if (known != out.fields.end()) {
            known->tags.push_back(st.text(7));
            known->mandatory = known->mandatory || mandatory;
            continue;
        }
        StockField& f = out.fields.emplace_back();
        f.tags.push_back(st.text(7));
        f.column = column->first;
        f.type = column->second;
        f.caption = st.text(2);
        f.maxLength = f.type == ValueType::Text && st.integer(5) > 0
                          ? static_cast<std::size_t>(st.integer(5))
                          : 0;
        f.mandatory = mandatory;
        f.defval = st.text(9);
        chooseSource(f, tControl, static_cast<int>(st.integer(4)), st.text(8));
    }
    return out;
}

void ChoiceLists::add(Entries& list, const std::string& stored, const std::string& shown) {
    const std::size_t at = list.stored.size();
    list.stored.push_back(stored);
    list.index.emplace(upperAscii(stored), at);
    list.index.emplace(upperAscii(shown), at);
}

ChoiceLists ChoiceLists::load(DbConnection& db, const std::string& concession, StockKind kind) {
    ChoiceLists lists;
    {
        Statement st(db, "SELECT RubricType, RubricText FROM ListRubrics"
                         " ORDER BY RubricType, RubricIndex, idRubric");
        while (st.step()) {
            const std::string text = st.text(1);
            add(lists.rubrics_[upperAscii(st.text(0))], entryCode(text), text);
        }
    }
    {
        Statement st(db, "SELECT Site FROM tSites WHERE Concession = ? ORDER BY Site");
        st.bind(1, concession);
        while (st.step())
            add(lists.sites_, st.text(0), st.text(0));
        // The control's list of sites also holds ListRubrics' SITE entries.
        for (const std::string& s : lists.rubrics_["SITE"].stored)
            add(lists.sites_, s, s);
    }
    // The used vehicles' brands and models are everyone's; the new ones' the dealership's.
    const bool used = kind == StockKind::Used;
    Statement st(db, used ? "SELECT VMarque, VModele, '' FROM ListModels ORDER BY 1, 2"
                          : "SELECT VMarque, VModele, VVersion FROM ListVersions"
                            " WHERE VConcession = ? ORDER BY 1, 2, 3");
    if (!used)
        st.bind(1, concession);
    while (st.step()) {
        const std::string brand = st.text(0), model = st.text(1), version = st.text(2);
        if (!lists.brands_.index.count(upperAscii(brand)))
            add(lists.brands_, brand, brand);
        Entries& models = lists.models_[upperAscii(brand)];
        if (!models.index.count(upperAscii(model)))
            add(models, model, model);
        if (!used) {
            Entries& versions = lists.versions_[upperAscii(model)];
            if (!versions.index.count(upperAscii(version)))
                add(versions, version, version);
        }
    }
    Statement options(db, "SELECT OptionList, Abbr, eText FROM ListOptions ORDER BY idOption");
    while (options.step())
        add(lists.options_[upperAscii(options.text(0))], options.text(1), options.text(2));
    return lists;
}

std::optional<std::string> ChoiceLists::check(const StockField& field, const std::string& value,
                                              const std::string& brand, const std::string& model,
                                              std::string& reason) const {
    static const Entries kNone;
    const auto in = [](const std::map<std::string, Entries>& m,
                       const std::string& key) -> const Entries& {
        const auto it = m.find(upperAscii(key));
        return it == m.end() ? kNone : it->second;
    };
    const Entries* list = nullptr;
    std::string what;
    switch (field.source) {
    case ChoiceSource::None:
        return value;
    case ChoiceSource::Rubric:
    case ChoiceSource::RubricIndex:
        list = &in(rubrics_, field.listKey);
        what = "de la liste " + field.listKey;
        break;
    case ChoiceSource::Site:
        list = &sites_;
        what = "des sites de la concession";
        break;
    case ChoiceSource::Brand:
        list = &brands_;
        what = "de la liste des marques";
        break;
    case ChoiceSource::Model:
        list = &in(models_, brand);
        what = "des modèles de la marque " + brand;
        break;
    case ChoiceSource::TypeVersion:
        list = &in(versions_, model);
        what = "des versions du modèle " + model;
        break;
    case ChoiceSource::Options: {
        const Entries& options = in(options_, field.listKey);
        if (options.stored.empty())
            return value;
        // ";A;B;" as stored, or the abbreviations or texts one after the other.
        std::string stored;
        for (std::size_t at = 0; at <= value.size();) {
            const std::size_t end = std::min(value.find(';', at), value.size());
            const std::string one = trimmed(value.substr(at, end - at));
            at = end + 1;
            if (one.empty())
                continue;
            const auto it = options.index.find(upperAscii(one));
            if (it == options.index.end()) {
                reason = "option « " + one + " » absente de la liste " + field.listKey;
                return std::nullopt;
            }
            stored += ";" + options.stored[it->second];
        }
        return stored.empty() ? std::string() : stored + ";";
    }
    }
    if (list->stored.empty())
        return value;
    if (field.source == ChoiceSource::RubricIndex) {
        // The entry's number, or the entry itself.
        const ValueReading n = readValue(ValueType::Integer, value);
        if (n.ok && n.value.integer >= 1 &&
            n.value.integer <= static_cast<std::int64_t>(list->stored.size()))
            return std::to_string(n.value.integer);
        const auto it = list->index.find(upperAscii(value));
        if (it != list->index.end())
            return std::to_string(it->second + 1);
        reason =
            "ni un numéro de 1 à " + std::to_string(list->stored.size()) + " ni une entrée " + what;
        return std::nullopt;
    }
    const auto it = list->index.find(upperAscii(value));
    if (it == list->index.end()) {
        reason = "absent " + what;
        return std::nullopt;
    }
    return list->stored[it->second];
}

} // namespace zelvan
