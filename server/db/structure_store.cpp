#include "db/structure_store.h"

#include "db/ascii_case.h"
#include "db/database.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

namespace zelvan {
namespace {

// The control's form, in pixels; positions are twips (15 a pixel) and the loader takes 35
// pixels off the top.
constexpr std::int64_t kFormWidthPx = 1024, kFormHeightPx = 700, kTopOffsetPx = 35;
constexpr int kButton = 104, kLabelOnly = 120;

// The record kinds, the table their fields are read from.
const std::map<std::string, std::string>& kindTables() {
    static const std::map<std::string, std::string> kinds = {
        {"_TVO", "tVehicles"}, {"_TVD", "tVehicles"}, {"_TVN", "tVehicles"}, {"_TCL", "tClients"}};
    return kinds;
}

// The grids' columns and the table their rows come from.
const std::map<std::string, std::string>& gridTables() {
    static const std::map<std::string, std::string> grids = {{"gFrev", "tVO - Frevo"},
                                                             {"gAct", "tActions"}};
    return grids;
}

const std::set<std::string>& pageTables() {
    static const std::set<std::string> tables = {"tVehicles", "tClients", "tVO - Frevo",
                                                 "tVO - Liens Images"};
    return tables;
}

std::string line(int n) {
    return "ligne " + std::to_string(n) + " : ";
}

class Checker {
public:
    Checker(DbConnection& db, const StructureDescription& d) : db_(db), d_(d) {}

    std::vector<std::string> run() {
        groups();
        pages();
        fields();
        lists();
        if (std::none_of(d_.entries.begin(), d_.entries.end(),
                         [](const StructureEntry& e) { return e.page(); }))
            errors_.push_back("aucun onglet (ligne page) : la description serait vide");
        std::stable_sort(errors_.begin(), errors_.end(),
                         [](const auto& a, const auto& b) { return lineOf(a) < lineOf(b); });
        return std::move(errors_);
    }

private:
    static int lineOf(const std::string& error) {
        return error.rfind("ligne ", 0) == 0 ? std::atoi(error.c_str() + 6) : 0;
    }

    // The first line that gave `key`, else 0 after noting it.
    int firstOf(std::map<std::string, int>& seen, const std::string& key, int at) {
        auto [it, fresh] = seen.emplace(key, at);
        return fresh ? 0 : it->second;
    }

    const std::set<std::string>& columnsOf(const std::string& table) {
        auto it = columns_.find(table);
        if (it == columns_.end()) {
            std::set<std::string> names;
            for (const std::string& c : db_.tableColumns(table))
                names.insert(upperAscii(c));
            it = columns_.emplace(table, std::move(names)).first;
        }
        return it->second;
    }

    void groups() {
        std::map<std::string, int> seen;
        for (const GroupEntry& g : d_.groups) {
            if (const int first = firstOf(seen, upperAscii(g.name), g.line))
                errors_.push_back(line(g.line) + "groupe « " + g.name + " » déjà donné ligne " +
                                  std::to_string(first));
            known_.insert(upperAscii(g.name));
        }
        Statement st(db_, "SELECT GroupName FROM tGroups");
        while (st.step())
            known_.insert(upperAscii(st.text(0)));
    }

    void pages() {
        std::map<std::string, int> seen;
        for (const StructureEntry& e : d_.entries) {
            if (!e.page())
                continue;
            const auto kind = kindTables().find(e.descInfo);
            if (kind == kindTables().end())
                errors_.push_back(line(e.line) + "type de fiche inconnu « " + e.descInfo +
                                  " » (attendu : _TVO, _TVD, _TVN ou _TCL)");
            if (*e.idNum < 0 || *e.idNum > 7)
                errors_.push_back(line(e.line) +
                                  "numéro d'onglet hors de 0 à 7 : " + std::to_string(*e.idNum));
            if (!pageTables().count(e.tag))
                errors_.push_back(line(e.line) + "table inconnue « " + e.tag + " »");
            if (e.vInfo.empty())
                errors_.push_back(line(e.line) + "l'onglet ne nomme pas le groupe de ses champs");
            const std::string key = e.descInfo + " " + std::to_string(*e.idNum);
            if (const int first = firstOf(seen, key, e.line))
                errors_.push_back(line(e.line) + "onglet " + key + " déjà donné ligne " +
                                  std::to_string(first));
            auto& tables = groupTables_[e.vInfo];
            if (pageTables().count(e.tag))
                tables.insert(e.tag);
            if (kind != kindTables().end())
                tables.insert(kind->second);
        }
    }

    void fields() {
        std::map<std::string, int> seen;
        for (const StructureEntry& e : d_.entries) {
            if (e.page())
                continue;
            const auto grid = gridTables().find(e.descInfo);
            const auto group = groupTables_.find(e.descInfo);
            std::set<std::string> tables;
            if (grid != gridTables().end())
                tables.insert(grid->second);
            else if (group != groupTables_.end())
                tables = group->second;
            else
                errors_.push_back(line(e.line) + "le groupe « " + e.descInfo +
                                  " » n'est sur aucun onglet (ni gFrev, ni gAct)");
            const std::string key = e.descInfo + " " + upperAscii(e.vInfo);
            if (const int first = firstOf(seen, key, e.line))
                errors_.push_back(line(e.line) + "champ " + e.vInfo + " du groupe " + e.descInfo +
                                  " déjà donné ligne " + std::to_string(first));
            // Labels and buttons show what the control computes; a name holding FDM is a
            // total the control computes and never writes.
            const bool computed = e.tControl == kButton || e.tControl == kLabelOnly ||
                                  upperAscii(e.vInfo).find("FDM") != std::string::npos;
            if (!computed && !tables.empty() &&
                std::none_of(tables.begin(), tables.end(), [&](const std::string& t) {
                    return columnsOf(t).count(upperAscii(e.vInfo)) != 0;
                })) {
                std::string names;
                for (const std::string& t : tables)
                    names += (names.empty() ? "" : ", ") + t;
                errors_.push_back(line(e.line) + "colonne inconnue « " + e.vInfo + " » (ni dans " +
                                  names + ")");
            }
            rights(e);
            if (grid == gridTables().end() && e.width > 0)
                position(e);
        }
    }

    void rights(const StructureEntry& e) {
        std::size_t start = 0;
        while (start <= e.tag.size()) {
            std::size_t end = e.tag.find(';', start);
            if (end == std::string::npos)
                end = e.tag.size();
            const std::string name = e.tag.substr(start, end - start);
            if (!name.empty() && !known_.count(upperAscii(name)))
                errors_.push_back(line(e.line) + "groupe inconnu « " + name + " » dans rights=");
            start = end + 1;
        }
    }

    void position(const StructureEntry& e) {
        const std::int64_t left = e.left / 15, top = e.top / 15 - kTopOffsetPx,
                           right = left + e.width / 15, bottom = top + e.height / 15;
        if (e.left < 0 || top < 0 || e.height < 0 || right > kFormWidthPx || bottom > kFormHeightPx)
            errors_.push_back(line(e.line) + "le champ " + e.vInfo + " sort de l'écran (" +
                              std::to_string(kFormWidthPx) + " × " + std::to_string(kFormHeightPx) +
                              " pixels) : de " + std::to_string(left) + "," + std::to_string(top) +
                              " à " + std::to_string(right) + "," + std::to_string(bottom));
    }

    void lists() {
        std::map<std::string, int> seen;
        for (const ListEntry& l : d_.lists)
            if (const int first = firstOf(seen, upperAscii(l.type) + "\n" + l.text, l.line))
                errors_.push_back(line(l.line) + "entrée « " + l.text + " » de la liste " + l.type +
                                  " déjà donnée ligne " + std::to_string(first));
        seen.clear();
        for (const OptionEntry& o : d_.options)
            if (const int first = firstOf(seen, o.list + "\n" + o.abbr, o.line))
                errors_.push_back(line(o.line) + "option " + o.abbr + " de " + o.list +
                                  " déjà donnée ligne " + std::to_string(first));
        seen.clear();
        for (const ModelEntry& m : d_.models)
            if (const int first =
                    firstOf(seen, upperAscii(m.brand) + "\n" + upperAscii(m.model), m.line))
                errors_.push_back(line(m.line) + "modèle " + m.brand + " " + m.model +
                                  " déjà donné ligne " + std::to_string(first));
    }

    DbConnection& db_;
    const StructureDescription& d_;
    std::vector<std::string> errors_;
    std::set<std::string> known_; // groups, upper case
    std::map<std::string, std::set<std::string>> groupTables_;
    std::map<std::string, std::set<std::string>> columns_;
};

bool failed(DbConnection& db, std::string& error) {
    error = db.errorMessage();
    return false;
}

} // namespace

bool readStoredStructure(DbConnection& db, StructureDescription& out, std::string& error) {
    out = {};
    {
        Statement st(db, "SELECT GroupName FROM tGroups ORDER BY idGroup");
        while (st.step())
            out.groups.push_back({0, st.text(0)});
        if (st.failed())
            return failed(db, error);
    }
    {
        Statement st(db, "SELECT descInfo, idNum, txtInfo, vInfo, tControl, tInfo, \"left\","
                         " \"top\", width, height, length, color, tag, \"notNull\", enabled,"
                         " fieldInfo, defval FROM tStructure WHERE Concession IS NULL"
                         " ORDER BY idStruct");
        while (st.step()) {
            StructureEntry e;
            e.descInfo = st.raw(0);
            if (!st.isNull(1))
                e.idNum = st.integer(1);
            e.txtInfo = st.raw(2);
            e.vInfo = st.raw(3);
            std::int64_t* ints[] = {&e.tControl, &e.tInfo,  &e.left,   &e.top,
                                    &e.width,    &e.height, &e.length, &e.color};
            for (int i = 0; i < 8; ++i)
                *ints[i] = st.isNull(4 + i) ? 0 : st.integer(4 + i);
            e.tag = st.raw(12);
            if (!e.page()) {
                e.notNull = st.raw(13);
                e.enabled = st.raw(14);
                e.fieldInfo = st.raw(15);
            }
            e.defval = st.raw(16);
            out.entries.push_back(std::move(e));
        }
        if (st.failed())
            return failed(db, error);
    }
    {
        Statement st(db, "SELECT RubricType, RubricText, RubricItem FROM ListRubrics"
                         " ORDER BY RubricType, RubricIndex, idRubric");
        while (st.step())
            out.lists.push_back({0, st.raw(0), st.raw(1), st.isNull(2) ? ".." : st.raw(2)});
        if (st.failed())
            return failed(db, error);
    }
    {
        Statement st(db, "SELECT OptionList, Abbr, eText FROM ListOptions ORDER BY idOption");
        while (st.step())
            out.options.push_back({0, st.raw(0), st.raw(1), st.raw(2)});
        if (st.failed())
            return failed(db, error);
    }
    {
        Statement st(db, "SELECT VMarque, VModele FROM ListModels ORDER BY idModel");
        while (st.step())
            out.models.push_back({0, st.raw(0), st.raw(1)});
        if (st.failed())
            return failed(db, error);
    }
    return true;
}

std::vector<std::string> checkStructure(DbConnection& db, const StructureDescription& d) {
    return Checker(db, d).run();
}

namespace {

// The description's groups that the database lacks, added; none removed.
bool addMissingGroups(DbConnection& db, const std::vector<GroupEntry>& groups, std::string& error) {
    std::set<std::string> known;
    {
        Statement st(db, "SELECT GroupName FROM tGroups");
        while (st.step())
            known.insert(upperAscii(st.text(0)));
        if (st.failed())
            return failed(db, error);
    }
    Statement add(db, "INSERT INTO tGroups (GroupName) VALUES (?)");
    for (const GroupEntry& g : groups) {
        if (!known.insert(upperAscii(g.name)).second)
            continue;
        add.reset();
        add.bind(1, g.name);
        if (!add.run())
            return failed(db, error);
    }
    return true;
}

} // namespace

bool storeStructure(DbConnection& db, const StructureDescription& d, std::string& error) {
    if (!addMissingGroups(db, d.groups, error))
        return false;
    if (!db.exec("DELETE FROM tStructure WHERE Concession IS NULL;\nDELETE FROM ListRubrics;\n"
                 "DELETE FROM ListOptions;\nDELETE FROM ListModels;",
                 error))
        return false;
    {
        Statement st(db, "INSERT INTO tStructure (descInfo, idNum, txtInfo, vInfo, tControl,"
                         " tInfo, \"left\", \"top\", width, height, length, color, tag,"
                         " \"notNull\", enabled, fieldInfo, defval)"
                         " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (const StructureEntry& e : d.entries) {
            st.reset();
            st.bind(1, e.descInfo);
            st.bind(3, e.txtInfo);
            st.bind(4, e.vInfo);
            st.bind(13, e.tag);
            st.bind(17, e.defval);
            if (e.page()) {
                st.bind(2, static_cast<long long>(*e.idNum));
            } else {
                const std::int64_t ints[] = {e.tControl, e.tInfo,  e.left,   e.top,
                                             e.width,    e.height, e.length, e.color};
                for (int i = 0; i < 8; ++i)
                    st.bind(5 + i, static_cast<long long>(ints[i]));
                st.bind(14, e.notNull);
                st.bind(15, e.enabled);
                st.bind(16, e.fieldInfo);
            }
            if (!st.run())
                return failed(db, error);
        }
    }
    {
        Statement st(db, "INSERT INTO ListRubrics (RubricType, RubricIndex, RubricItem,"
                         " RubricText) VALUES (?, ?, ?, ?)");
        std::map<std::string, long long> index;
        for (const ListEntry& l : d.lists) {
            st.reset();
            st.bind(1, l.type);
            st.bind(2, ++index[l.type]);
            st.bind(3, l.item);
            st.bind(4, l.text);
            if (!st.run())
                return failed(db, error);
        }
    }
    {
        Statement st(db, "INSERT INTO ListOptions (OptionList, Abbr, eText) VALUES (?, ?, ?)");
        for (const OptionEntry& o : d.options) {
            st.reset();
            st.bind(1, o.list);
            st.bind(2, o.abbr);
            st.bind(3, o.text);
            if (!st.run())
                return failed(db, error);
        }
    }
    {
        Statement st(db, "INSERT INTO ListModels (VMarque, VModele) VALUES (?, ?)");
        for (const ModelEntry& m : d.models) {
            st.reset();
            st.bind(1, m.brand);
            st.bind(2, m.model);
            if (!st.run())
                return failed(db, error);
        }
    }
    return true;
}

bool storeStandardStructure(DbConnection& db, std::string& error) {
    std::vector<std::string> errors;
    const StructureDescription d = readStructureFile(standardStructureText(), errors);
    if (errors.empty())
        errors = checkStructure(db, d);
    if (!errors.empty()) {
        error = "Description standard invalide (server/data/standard_structure.txt) : " +
                errors.front();
        return false;
    }
    return storeStructure(db, d, error);
}

bool addStandardGroups(DbConnection& db, std::string& error) {
    std::vector<std::string> errors;
    const StructureDescription d = readStructureFile(standardStructureText(), errors);
    if (!errors.empty()) {
        error = "Description standard invalide (server/data/standard_structure.txt) : " +
                errors.front();
        return false;
    }
    return addMissingGroups(db, d.groups, error);
}

} // namespace zelvan
