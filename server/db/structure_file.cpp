#include "db/structure_file.h"

#include "standard_structure_txt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>

namespace zelvan {
namespace {

constexpr char kHeading[] =
    "# Zelvan : description de l'écran (onglets, champs, grilles), groupes et listes de choix.\n"
    "# Une entrée par ligne ; format : README, « Description de l'écran ».\n";

struct NamedNumber {
    std::int64_t number;
    std::string_view name;
};
// The control kinds and value kinds the control knows, by the names the file gives them; any
// other number is written as it is.
constexpr std::array kControls{NamedNumber{104, "button"}, NamedNumber{109, "edit"},
                               NamedNumber{110, "list"},   NamedNumber{111, "choice"},
                               NamedNumber{112, "index"},  NamedNumber{120, "label"}};
constexpr std::array kTypes{NamedNumber{1, "date"}, NamedNumber{2, "text"}, NamedNumber{3, "yesno"},
                            NamedNumber{4, "int"}, NamedNumber{5, "decimal"}};

template <std::size_t N>
std::string numberName(const std::array<NamedNumber, N>& names, std::int64_t n) {
    for (const NamedNumber& k : names)
        if (k.number == n)
            return std::string(k.name);
    return std::to_string(n);
}

bool parseInteger(std::string_view text, std::int64_t& out) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

template <std::size_t N>
bool parseNamed(const std::array<NamedNumber, N>& names, std::string_view text, std::int64_t& out) {
    for (const NamedNumber& k : names)
        if (k.name == text) {
            out = k.number;
            return true;
        }
    return parseInteger(text, out);
}

// A value as the file writes it: bare when it can be read back so, else between double quotes
// with each quote doubled.
std::string token(std::string_view value) {
    const bool bare = !value.empty() && value.front() != '#' &&
                      value.find_first_of(" \t\"=") == std::string_view::npos;
    if (bare)
        return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

struct LineWriter {
    std::string out;
    void key(std::string_view name, std::string_view value) {
        out += ' ';
        out += name;
        out += '=';
        out += token(value);
    }
    void number(std::string_view name, std::int64_t value) {
        if (value != 0)
            key(name, std::to_string(value));
    }
};

std::string entryLine(const StructureEntry& e) {
    LineWriter w;
    if (e.page()) {
        w.out = "page " + token(e.descInfo) + " " + std::to_string(*e.idNum);
        w.key("caption", e.txtInfo);
        w.key("group", e.vInfo);
        w.key("table", e.tag);
        w.key("prefix", e.defval);
        return w.out;
    }
    w.out = "field " + token(e.descInfo) + " " + token(e.vInfo);
    if (!e.txtInfo.empty())
        w.key("caption", e.txtInfo);
    w.key("control", numberName(kControls, e.tControl));
    if (e.tInfo != 0)
        w.key("type", numberName(kTypes, e.tInfo));
    w.number("left", e.left);
    w.number("top", e.top);
    w.number("width", e.width);
    w.number("height", e.height);
    w.number("length", e.length);
    w.number("color", e.color);
    if (!e.tag.empty())
        w.key("rights", e.tag);
    if (e.notNull == "TRUE")
        w.key("mandatory", "oui");
    else if (e.notNull != "FALSE")
        w.key("mandatory", e.notNull);
    if (e.enabled != "True")
        w.key("enabled", e.enabled);
    if (!e.fieldInfo.empty())
        w.key("list", e.fieldInfo);
    if (!e.defval.empty())
        w.key("default", e.defval);
    return w.out;
}

// One line cut into its words: positional values, then key=value pairs.
struct Words {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> keys;
};

// Reads a quoted or bare value at `i`; false and `why` when a quote is not closed.
bool readValue(std::string_view line, std::size_t& i, std::string& out, std::string& why) {
    out.clear();
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    out += '"';
                    ++i;
                    continue;
                }
                ++i;
                if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                    why = "un blanc doit suivre le guillemet fermant";
                    return false;
                }
                return true;
            }
            out += line[i];
        }
        why = "guillemet non fermé";
        return false;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        if (line[i] == '"') {
            why = "guillemet au milieu d'une valeur (mettez la valeur entre guillemets)";
            return false;
        }
        out += line[i++];
    }
    return true;
}

bool splitWords(std::string_view line, Words& words, std::string& why) {
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            return true;
        std::size_t k = i;
        while (k < line.size() && std::isalpha(static_cast<unsigned char>(line[k])))
            ++k;
        if (k > i && k < line.size() && line[k] == '=') {
            std::string name(line.substr(i, k - i)), value;
            i = k + 1;
            if (!readValue(line, i, value, why))
                return false;
            words.keys.emplace_back(std::move(name), std::move(value));
            continue;
        }
        if (!words.keys.empty()) {
            why = "valeur sans nom après les valeurs nommées";
            return false;
        }
        std::string value;
        if (!readValue(line, i, value, why))
            return false;
        words.positional.push_back(std::move(value));
    }
}

// What a line of each kind holds.
struct LineKind {
    std::string_view word;
    std::size_t positional;
    std::string_view usage;
    std::vector<std::string_view> keys;
};

const std::vector<LineKind>& lineKinds() {
    static const std::vector<LineKind> kinds = {
        {"group", 1, "group NOM", {}},
        {"page", 2, "page TYPE NUMERO", {"caption", "group", "table", "prefix"}},
        {"field",
         2,
         "field GROUPE COLONNE",
         {"caption", "control", "type", "left", "top", "width", "height", "length", "color",
          "rights", "mandatory", "enabled", "list", "default"}},
        {"list", 2, "list LISTE TEXTE", {"item"}},
        {"option", 3, "option LISTE ABREGE TEXTE", {}},
        {"model", 2, "model MARQUE MODELE", {}},
    };
    return kinds;
}

class LineReader {
public:
    LineReader(int line, std::vector<std::string>& errors) : line_(line), errors_(errors) {}

    void fail(const std::string& why) {
        errors_.push_back("ligne " + std::to_string(line_) + " : " + why);
        failed_ = true;
    }
    bool failed() const { return failed_; }

    void take(const Words& words) {
        for (const auto& [name, value] : words.keys)
            keys_[name] = value;
    }
    std::string text(const std::string& name, const std::string& otherwise = {}) const {
        auto it = keys_.find(name);
        return it == keys_.end() ? otherwise : it->second;
    }
    bool has(const std::string& name) const { return keys_.count(name) != 0; }
    std::int64_t number(const std::string& name) {
        auto it = keys_.find(name);
        std::int64_t n = 0;
        if (it != keys_.end() && !parseInteger(it->second, n))
            fail("nombre entier attendu après " + name + "= : « " + it->second + " »");
        return n;
    }
    template <std::size_t N>
    std::int64_t named(const std::string& name, const std::array<NamedNumber, N>& names) {
        auto it = keys_.find(name);
        std::int64_t n = 0;
        if (it == keys_.end())
            return 0;
        if (!parseNamed(names, it->second, n)) {
            std::string known;
            for (const NamedNumber& k : names)
                known += (known.empty() ? "" : ", ") + std::string(k.name);
            fail("valeur inconnue après " + name + "= : « " + it->second +
                 " » (attendu : " + known + " ou un nombre)");
        }
        return n;
    }

private:
    int line_;
    std::vector<std::string>& errors_;
    std::map<std::string, std::string> keys_;
    bool failed_ = false;
};

void readLine(std::string_view text, int number, StructureDescription& out,
              std::vector<std::string>& errors) {
    LineReader r(number, errors);
    Words words;
    std::string why;
    if (!splitWords(text, words, why)) {
        r.fail(why);
        return;
    }
    const std::string word = words.positional.empty() ? std::string() : words.positional.front();
    const auto& kinds = lineKinds();
    const auto kind =
        std::find_if(kinds.begin(), kinds.end(), [&](const LineKind& k) { return k.word == word; });
    if (words.positional.empty() || kind == kinds.end()) {
        r.fail("ligne inconnue « " + (word.empty() ? std::string(text) : word) +
               " » (attendu : group, page, field, list, option ou model)");
        return;
    }
    if (words.positional.size() != kind->positional + 1) {
        r.fail("attendu : " + std::string(kind->usage) +
               (kind->keys.empty() ? "" : " puis des valeurs nommées (nom=valeur)"));
        return;
    }
    for (std::size_t i = 1; i < words.positional.size(); ++i)
        if (words.positional[i].empty()) {
            r.fail("valeur vide dans " + std::string(kind->usage));
            return;
        }
    std::map<std::string, int> seen;
    for (const auto& [name, value] : words.keys) {
        if (std::find(kind->keys.begin(), kind->keys.end(), name) == kind->keys.end())
            r.fail("nom inconnu pour " + word + " : « " + name + "= »");
        else if (++seen[name] == 2)
            r.fail("« " + name + "= » donné deux fois");
    }
    if (r.failed())
        return;
    r.take(words);
    const auto& p = words.positional;
    if (word == "group") {
        out.groups.push_back({number, p[1]});
    } else if (word == "page") {
        StructureEntry e;
        e.line = number;
        e.descInfo = p[1];
        std::int64_t n = 0;
        if (!parseInteger(p[2], n))
            r.fail("numéro d'onglet attendu : « " + p[2] + " »");
        e.idNum = n;
        for (const char* name : {"caption", "group", "table", "prefix"})
            if (!r.has(name))
                r.fail("il manque " + std::string(name) + "= à l'onglet");
        e.txtInfo = r.text("caption");
        e.vInfo = r.text("group");
        e.tag = r.text("table");
        e.defval = r.text("prefix");
        if (!r.failed())
            out.entries.push_back(std::move(e));
    } else if (word == "field") {
        StructureEntry e;
        e.line = number;
        e.descInfo = p[1];
        e.vInfo = p[2];
        e.txtInfo = r.text("caption");
        if (!r.has("control"))
            r.fail("il manque control= au champ");
        e.tControl = r.named("control", kControls);
        e.tInfo = r.named("type", kTypes);
        e.left = r.number("left");
        e.top = r.number("top");
        e.width = r.number("width");
        e.height = r.number("height");
        e.length = r.number("length");
        e.color = r.number("color");
        e.tag = r.text("rights");
        const std::string mandatory = r.text("mandatory", "non");
        e.notNull = mandatory == "oui" ? "TRUE" : mandatory == "non" ? "FALSE" : mandatory;
        if (mandatory != "oui" && mandatory != "non")
            r.fail("mandatory= vaut oui ou non : « " + mandatory + " »");
        e.enabled = r.text("enabled", "True");
        e.fieldInfo = r.text("list");
        e.defval = r.text("default");
        if (!r.failed())
            out.entries.push_back(std::move(e));
    } else if (word == "list") {
        out.lists.push_back({number, p[1], p[2], r.text("item", "..")});
    } else if (word == "option") {
        out.options.push_back({number, p[1], p[2], p[3]});
    } else {
        out.models.push_back({number, p[1], p[2]});
    }
}

} // namespace

std::string writeStructureFile(const StructureDescription& d) {
    std::string out = kHeading;
    out += "\n# Groupes d'utilisateurs (les droits des champs les nomment).\n";
    for (const GroupEntry& g : d.groups)
        out += "group " + token(g.name) + "\n";
    out += "\n# Onglets de chaque type de fiche, puis leurs champs ; gFrev et gAct : les colonnes"
           " des grilles.\n";
    const StructureEntry* previous = nullptr;
    for (const StructureEntry& e : d.entries) {
        // A blank line before each tab's run and before each group's fields.
        if (previous && (e.page() ? !previous->page() : previous->descInfo != e.descInfo))
            out += "\n";
        out += entryLine(e) + "\n";
        previous = &e;
    }
    out += "\n# Listes de choix, dans l'ordre où elles s'affichent.\n";
    for (const ListEntry& l : d.lists) {
        out += "list " + token(l.type) + " " + token(l.text);
        if (l.item != "..")
            out += " item=" + token(l.item);
        out += "\n";
    }
    out += "\n# Options des véhicules (abrégé gardé dans la fiche, texte affiché).\n";
    for (const OptionEntry& o : d.options)
        out += "option " + token(o.list) + " " + token(o.abbr) + " " + token(o.text) + "\n";
    out += "\n# Marques et modèles.\n";
    for (const ModelEntry& m : d.models)
        out += "model " + token(m.brand) + " " + token(m.model) + "\n";
    return out;
}

StructureDescription readStructureFile(std::string_view text, std::vector<std::string>& errors) {
    StructureDescription out;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        readLine(line.substr(first), number, out, errors);
    }
    return out;
}

const std::string& standardStructureText() {
    static const std::string text = kStandardStructureTxt;
    return text;
}

} // namespace zelvan
