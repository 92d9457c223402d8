#include "protocol/stock_page.h"

#include "db/ascii_case.h"
#include "protocol/admin_page_frame.h"
#include "protocol/audit_text.h"
#include "protocol/page_style.h"
#include "protocol/stock_chart.h"
#include "protocol/stock_price_history.h"
#include "reports/report_format.h"
#include "session/sign_in_pages.h"
#include "stock/stock_aging.h"
#include "stock/stock_export.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <sstream>

namespace zelvan {
namespace {

constexpr std::size_t kRowsPerPage = 200;
constexpr std::size_t kMaxFilterBytes = 200;

struct KindWord {
    StockKind kind;
    const char* word;
};
constexpr std::array kKinds{
    KindWord{StockKind::Used, "vo"},
    KindWord{StockKind::Management, "vd"},
    KindWord{StockKind::New, "vn"},
};

const KindWord& kindWord(StockKind kind) {
    for (const KindWord& k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds.front();
}

enum class SortKey { Site, Kind, Number, Brand, Entry, Days, Purchase, Costs, Sale, Margin };
struct SortName {
    SortKey key;
    const char* code;
    const char* label;
    bool numeric; // first sorted highest first
};
constexpr std::array kSorts{
    SortName{SortKey::Site, "site", "Site", false},
    SortName{SortKey::Kind, "genre", "Genre", false},
    SortName{SortKey::Number, "numero", "N° de stock", false},
    SortName{SortKey::Brand, "marque", "Marque", false},
    SortName{SortKey::Entry, "entree", "Entrée", false},
    SortName{SortKey::Days, "jours", "Jours", true},
    SortName{SortKey::Purchase, "achat", "Prix d'achat", true},
    SortName{SortKey::Costs, "frais", "Frais", true},
    SortName{SortKey::Sale, "vente", "Prix de vente", true},
    SortName{SortKey::Margin, "marge", "Marge brute", true},
};
const SortName& sortName(SortKey key) {
    return kSorts[static_cast<std::size_t>(key)];
}

// What the query string asks for; every value checked.
struct Query {
    std::string site, brand;
    std::optional<StockKind> kind;
    std::optional<AgingBand> band;
    SortKey sort = SortKey::Site;
    bool descending = false;
    long long page = 1;
};

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

// A filter's text against a stored one, any case. A browser's form writes a blank as "+",
// which the server's decoding keeps: either reading matches.
bool sameText(const std::string& stored, const std::string& wanted) {
    const std::string a = upperAscii(trimmed(stored));
    if (a == upperAscii(wanted))
        return true;
    std::string blanks = wanted;
    std::replace(blanks.begin(), blanks.end(), '+', ' ');
    return a == upperAscii(trimmed(blanks));
}

// The page's parameters; empty `problem` when they are all good.
Query readQuery(const EndpointRequest& request, std::string& problem) {
    Query q;
    const auto one = [&](std::string_view name) -> std::string {
        const std::size_t n = request.target.count(name);
        if (n > 1 && problem.empty())
            problem = "Paramètre « " + std::string(name) + " » donné plusieurs fois.";
        return n == 1 ? trimmed(*request.target.find(name)) : std::string();
    };
    const auto text = [&](std::string_view name, const char* label) {
        std::string v = one(name);
        if (problem.empty() && (v.size() > kMaxFilterBytes || !isValidUtf8(v)))
            problem = std::string(label) + " : texte illisible ou trop long.";
        return v;
    };
    q.site = text("site", "Site");
    q.brand = text("marque", "Marque");
    if (const std::string genre = one("genre"); !genre.empty()) {
        for (const KindWord& k : kKinds)
            if (upperAscii(genre) == upperAscii(k.word))
                q.kind = k.kind;
        if (!q.kind && problem.empty())
            problem = "Genre inconnu : vo, vd ou vn.";
    }
    if (const std::string band = one("tranche"); !band.empty()) {
        for (const AgingBandName& b : agingBands())
            if (band == b.code)
                q.band = b.band;
        if (!q.band && problem.empty())
            problem = "Tranche inconnue : 0-30, 31-60, 61-90, plus-de-90 ou sans-date.";
    }
    if (const std::string sort = one("tri"); !sort.empty()) {
        const auto found = std::find_if(kSorts.begin(), kSorts.end(),
                                        [&](const SortName& s) { return sort == s.code; });
        if (found == kSorts.end() && problem.empty())
            problem = "Tri inconnu : site, genre, numero, marque, entree, jours, achat, frais, "
                      "vente ou marge.";
        if (found != kSorts.end())
            q.sort = found->key;
    }
    q.descending = sortName(q.sort).numeric;
    if (const std::string order = one("ordre"); !order.empty()) {
        if (order != "asc" && order != "desc" && problem.empty())
            problem = "Ordre inconnu : asc ou desc.";
        q.descending = order == "desc";
    }
    if (request.target.count("page") > 0) {
        const auto n = positiveId(request.target.count("page") == 1
                                      ? std::optional<std::string>(*request.target.find("page"))
                                      : std::nullopt);
        if (!n && problem.empty())
            problem = "Page : un nombre à partir de 1.";
        q.page = n.value_or(1);
    }
    return q;
}

// The address of the page for `q`, its default values left out; `extra` ("format=csv") first.
std::string addressOf(const Query& q, const std::string& extra = {}) {
    std::vector<std::string> parts;
    if (!extra.empty())
        parts.push_back(extra);
    if (!q.site.empty())
        parts.push_back("site=" + urlComponent(q.site));
    if (q.kind)
        parts.push_back(std::string("genre=") + kindWord(*q.kind).word);
    if (!q.brand.empty())
        parts.push_back("marque=" + urlComponent(q.brand));
    if (q.band)
        parts.push_back(std::string("tranche=") + agingBandName(*q.band).code);
    if (q.sort != SortKey::Site)
        parts.push_back(std::string("tri=") + sortName(q.sort).code);
    if (q.descending != sortName(q.sort).numeric)
        parts.push_back(q.descending ? "ordre=desc" : "ordre=asc");
    if (q.page > 1)
        parts.push_back("page=" + std::to_string(q.page));
    std::string out = "stock";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "&" : "?") + parts[i];
    return out;
}

bool wanted(const Query& q, const StockVehicle& v) {
    return (q.site.empty() || sameText(v.site, q.site)) && (!q.kind || v.kind == *q.kind) &&
           (q.brand.empty() || sameText(v.brand, q.brand)) && (!q.band || v.band == *q.band);
}

int kindOrder(StockKind kind) {
    return kind == StockKind::Used ? 0 : kind == StockKind::Management ? 1 : 2;
}

// -1, 0, 1 for a by the key against b; a missing value after every present one.
int compareBy(SortKey key, const StockVehicle& a, const StockVehicle& b) {
    const auto texts = [](const std::string& x, const std::string& y) {
        const std::string ux = upperAscii(x), uy = upperAscii(y);
        return ux < uy ? -1 : uy < ux ? 1 : 0;
    };
    const auto numbers = [](const std::optional<double>& x, const std::optional<double>& y) {
        if (!x || !y)
            return x ? -1 : y ? 1 : 0;
        return *x < *y ? -1 : *y < *x ? 1 : 0;
    };
    const auto days = [](const StockVehicle& v) {
        return v.days ? std::optional<double>(static_cast<double>(*v.days)) : std::nullopt;
    };
    switch (key) {
    case SortKey::Site:
        return texts(a.site, b.site);
    case SortKey::Kind:
        return kindOrder(a.kind) < kindOrder(b.kind) ? -1 : kindOrder(b.kind) < kindOrder(a.kind);
    case SortKey::Number: {
        const auto n = [](const std::string& s) { return reports::parseNumber(s); };
        return numbers(n(a.number), n(b.number));
    }
    case SortKey::Brand: {
        const int brand = texts(a.brand, b.brand);
        return brand ? brand : texts(a.model, b.model);
    }
    case SortKey::Entry:
        return texts(a.entryDate, b.entryDate);
    case SortKey::Days:
        return numbers(days(a), days(b));
    case SortKey::Purchase:
        return numbers(a.purchasePrice, b.purchasePrice);
    case SortKey::Costs:
        return numbers(a.costs, b.costs);
    case SortKey::Sale:
        return numbers(a.salePrice, b.salePrice);
    case SortKey::Margin:
        return numbers(a.grossMargin, b.grossMargin);
    }
    return 0;
}

// Whether the vehicle has no value for the key: such vehicles come last, whatever the order.
bool missing(SortKey key, const StockVehicle& v) {
    switch (key) {
    case SortKey::Number:
        return !reports::parseNumber(v.number);
    case SortKey::Entry:
    case SortKey::Days:
        return !v.days;
    case SortKey::Purchase:
        return !v.purchasePrice;
    case SortKey::Sale:
        return !v.salePrice;
    default:
        return false;
    }
}

// The table's order: the key asked for, then site, kind and the oldest first, then the record.
void sortVehicles(std::vector<const StockVehicle*>& rows, const Query& q) {
    std::stable_sort(rows.begin(), rows.end(), [&](const StockVehicle* a, const StockVehicle* b) {
        const bool noA = missing(q.sort, *a), noB = missing(q.sort, *b);
        if (noA != noB)
            return noB;
        if (const int c = noA ? 0 : compareBy(q.sort, *a, *b))
            return q.descending ? c > 0 : c < 0;
        for (SortKey k : {SortKey::Site, SortKey::Kind})
            if (const int t = compareBy(k, *a, *b))
                return t < 0;
        if (a->days != b->days)
            return a->days.value_or(-1) > b->days.value_or(-1);
        return a->idVO < b->idVO;
    });
}

std::string todayIso(reports::Instant& now) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    now = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec};
    char b[16];
    std::strftime(b, sizeof b, "%Y-%m-%d", &local);
    return b;
}

std::string amountCell(const std::optional<double>& v) {
    return "<td class=\"number\">" + (v ? htmlEscape(reports::formatAmount(*v)) : std::string()) +
           "</td>";
}

std::string bandTag(AgingBand band) {
    return "<span class=\"band band-" + std::to_string(static_cast<int>(band)) + "\">" +
           agingBandName(band).label + "</span>";
}

std::string frame(const SessionUser& user) {
    const std::string who =
        user.login + " (" +
        (user.firstName.empty() ? user.name : user.firstName + " " + user.name) + ")";
    return "<header><span class=\"app\">Zelvan — Stock</span><span>Concession " +
           htmlEscape(user.concession) + " · site " + htmlEscape(user.site) +
           "</span><span class=\"who\">" + htmlEscape(who) +
           "</span></header>\n<nav><a class=\"current\" href=\"stock\">Stock</a>" +
           (user.inGroup("SUPERADMINS") ? "<a href=\"admin/comptes\">Administration</a>" : "") +
           "</nav>\n";
}

HttpAnswer page(const SessionUser& user, int status, const std::string& title,
                const std::string& body) {
    return pageAnswer(status, htmlPage(title, body, frame(user)));
}

HttpAnswer refusal(const SessionUser& user, int status, const std::string& text) {
    return page(user, status, "Stock",
                "<p class=\"message error\">" + htmlEscape(text) +
                    "</p>\n<p><a href=\"stock\">Retour au stock</a></p>\n");
}

struct BandSums {
    std::array<long, kAgingBands> count{};
    std::array<double, kAgingBands> capital{};
    long total() const {
        long n = 0;
        for (long c : count)
            n += c;
        return n;
    }
    double capitalTotal() const {
        double n = 0;
        for (double c : capital)
            n += c;
        return n;
    }
    void add(const StockVehicle& v) {
        const auto b = static_cast<std::size_t>(v.band);
        ++count[b];
        capital[b] += v.capital();
    }
};

std::string agingSection(const BandSums& sums) {
    std::vector<AgingBar> bars;
    for (const AgingBandName& b : agingBands()) {
        const auto i = static_cast<std::size_t>(b.band);
        // Vehicles without an entry date get a bar only when there are some.
        if (b.band == AgingBand::NoEntryDate && sums.count[i] == 0)
            continue;
        bars.push_back({b.label, "band-" + std::to_string(i), sums.count[i], sums.capital[i]});
    }
    return "<h2>Ancienneté du stock</h2>\n<figure class=\"chart\">" + agingChart(bars) +
           "<figcaption>" + std::to_string(sums.total()) + " véhicule(s) en stock, " +
           htmlEscape(wholeEuros(sums.capitalTotal())) +
           " immobilisés (prix d'achat et frais).</figcaption></figure>\n";
}

// Counts by band for each site and kind, the capital of each line.
std::string siteKindSection(const std::vector<const StockVehicle*>& rows) {
    std::map<std::pair<std::string, int>, BandSums> lines;
    std::map<std::pair<std::string, int>, std::string> names;
    for (const StockVehicle* v : rows) {
        const auto key = std::make_pair(upperAscii(v->site), kindOrder(v->kind));
        lines[key].add(*v);
        names.emplace(key, v->site);
    }
    BandSums all;
    for (const auto& line : lines)
        for (std::size_t b = 0; b < kAgingBands; ++b) {
            all.count[b] += line.second.count[b];
            all.capital[b] += line.second.capital[b];
        }
    // The column of vehicles without an entry date only when there are some, as on the chart.
    const std::size_t bands =
        all.count[static_cast<std::size_t>(AgingBand::NoEntryDate)] ? kAgingBands : kAgingBands - 1;
    std::string out = "<h2>Par site et genre</h2>\n<table class=\"aging\">\n<tr><th>Site</th>"
                      "<th>Genre</th>";
    for (std::size_t b = 0; b < bands; ++b)
        out += "<th class=\"number\">" + bandTag(agingBands()[b].band) + "</th>";
    out += "<th class=\"number\">Total</th><th class=\"number\">Capital immobilisé</th></tr>\n";
    for (const auto& [key, sums] : lines) {
        out += "<tr><td>" + htmlEscape(names[key]) + "</td><td>" +
               kindCode(kKinds[key.second].kind) + "</td>";
        for (std::size_t b = 0; b < bands; ++b)
            out += "<td class=\"number\">" + std::to_string(sums.count[b]) + "</td>";
        out += "<td class=\"number\"><strong>" + std::to_string(sums.total()) +
               "</strong></td><td class=\"number\">" +
               htmlEscape(reports::formatAmount(sums.capitalTotal())) + "</td></tr>\n";
    }
    out += "<tr class=\"total\"><td colspan=\"2\">Total</td>";
    for (std::size_t b = 0; b < bands; ++b)
        out += "<td class=\"number\">" + std::to_string(all.count[b]) + "</td>";
    out += "<td class=\"number\">" + std::to_string(all.total()) + "</td><td class=\"number\">" +
           htmlEscape(reports::formatAmount(all.capitalTotal())) + "</td></tr>\n";
    out += "<tr class=\"capital\"><td colspan=\"2\">Capital immobilisé</td>";
    for (std::size_t b = 0; b < bands; ++b)
        out += "<td class=\"number\">" + htmlEscape(wholeEuros(all.capital[b])) + "</td>";
    return out + "<td></td><td></td></tr>\n</table>\n";
}

std::string option(const std::string& value, const std::string& label, bool selected) {
    return "<option value=\"" + htmlEscape(value) + "\"" + (selected ? " selected" : "") + ">" +
           htmlEscape(label) + "</option>";
}

// The filters as a form of GET: the page works the same without a script.
std::string filterForm(const Query& q, const std::vector<StockVehicle>& stock) {
    std::map<std::string, std::string> sites, brands; // upper case to as stored
    for (const StockVehicle& v : stock) {
        if (!v.site.empty())
            sites.emplace(upperAscii(v.site), v.site);
        if (!v.brand.empty())
            brands.emplace(upperAscii(v.brand), v.brand);
    }
    const auto select = [&](const char* name, const char* label, const std::string& options) {
        return std::string("<label>") + label + " <select name=\"" + name + "\" id=\"filtre-" +
               name + "\">" + options + "</select></label>\n";
    };
    std::string siteOptions = option("", "Tous", q.site.empty());
    for (const auto& [upper, site] : sites)
        siteOptions += option(site, site, !q.site.empty() && sameText(site, q.site));
    std::string kindOptions = option("", "Tous", !q.kind);
    for (const KindWord& k : kKinds)
        kindOptions += option(k.word, kindCode(k.kind), q.kind == k.kind);
    std::string brandOptions = option("", "Toutes", q.brand.empty());
    for (const auto& [upper, brand] : brands)
        brandOptions += option(brand, brand, !q.brand.empty() && sameText(brand, q.brand));
    std::string bandOptions = option("", "Toutes", !q.band);
    for (const AgingBandName& b : agingBands())
        bandOptions += option(b.code, b.label, q.band == b.band);
    std::string sortOptions;
    for (const SortName& s : kSorts)
        sortOptions += option(s.code, s.label, q.sort == s.key);
    // "As the key sorts" by default: the highest first for numbers, A to Z for texts.
    const bool usual = q.descending == sortName(q.sort).numeric;
    const std::string orderOptions = option("", "habituel", usual) +
                                     option("asc", "croissant", !usual && !q.descending) +
                                     option("desc", "décroissant", !usual && q.descending);
    return "<form class=\"inline filters\" method=\"get\" action=\"stock\">\n" +
           select("site", "Site", siteOptions) + select("genre", "Genre", kindOptions) +
           select("marque", "Marque", brandOptions) + select("tranche", "Ancienneté", bandOptions) +
           select("tri", "Trier par", sortOptions) + select("ordre", "Ordre", orderOptions) +
           "<button type=\"submit\">Afficher</button> <a class=\"button secondary\" "
           "href=\"stock\">Tout le stock</a></form>\n";
}

// A column's heading: a link that sorts by it, the other way when it is the current key.
std::string heading(const Query& q, SortKey key, bool number) {
    Query to = q;
    to.sort = key;
    to.page = 1;
    to.descending = q.sort == key ? !q.descending : sortName(key).numeric;
    const std::string mark = q.sort != key ? "" : q.descending ? " ▼" : " ▲";
    return std::string("<th") + (number ? " class=\"number\"" : "") + "><a href=\"" +
           htmlEscape(addressOf(to)) + "\">" + sortName(key).label + mark + "</a></th>";
}

std::string vehicleRow(const StockVehicle& v) {
    const std::string id = std::to_string(v.idVO);
    return "<tr class=\"band-" + std::to_string(static_cast<int>(v.band)) + "\"><td>" +
           htmlEscape(v.site) + "</td><td>" + kindCode(v.kind) + "</td><td class=\"number\">" +
           htmlEscape(v.number) + "</td><td>" + htmlEscape(v.brand) + "</td><td>" +
           htmlEscape(v.model) + "</td><td>" + htmlEscape(v.plate) + "</td><td>" +
           htmlEscape(reports::formatDate(v.entryDate)) + "</td><td>" +
           (v.sold ? htmlEscape(reports::formatDate(v.saleDate)) : std::string()) +
           "</td><td class=\"number\"><strong>" +
           (v.days ? std::to_string(*v.days) : std::string("—")) + "</strong></td><td>" +
           bandTag(v.band) + "</td>" + amountCell(v.purchasePrice) + amountCell(v.costs) +
           amountCell(v.salePrice) + amountCell(v.grossMargin) +
           "<td class=\"links\"><a href=\"stock?vehicule=" + id +
           "\">Prix</a> · <a href=\"history?idVO=" + id + "\">Historique</a></td></tr>\n";
}

std::string vehicleTable(const Query& q, const std::vector<const StockVehicle*>& rows,
                         std::size_t from, std::size_t to) {
    std::string out = "<table class=\"stock\">\n<tr>" + heading(q, SortKey::Site, false) +
                      heading(q, SortKey::Kind, false) + heading(q, SortKey::Number, true) +
                      heading(q, SortKey::Brand, false) + "<th>Modèle</th><th>Immat.</th>" +
                      heading(q, SortKey::Entry, false) + "<th>Vendu le</th>" +
                      heading(q, SortKey::Days, true) + "<th>Ancienneté</th>" +
                      heading(q, SortKey::Purchase, true) + heading(q, SortKey::Costs, true) +
                      heading(q, SortKey::Sale, true) + heading(q, SortKey::Margin, true) +
                      "<th class=\"links\"></th></tr>\n";
    double purchase = 0, costs = 0, sale = 0, margin = 0;
    for (const StockVehicle* v : rows) {
        purchase += v->purchasePrice.value_or(0);
        costs += v->costs;
        sale += v->salePrice.value_or(0);
        margin += v->grossMargin;
    }
    for (std::size_t i = from; i < to; ++i)
        out += vehicleRow(*rows[i]);
    out += "<tr class=\"total\"><td colspan=\"10\">Total des " + std::to_string(rows.size()) +
           " véhicule(s)</td>" + amountCell(purchase) + amountCell(costs) + amountCell(sale) +
           amountCell(margin) + "<td></td></tr>\n</table>\n";
    return out;
}

HttpAnswer csvDownload(DbConnection& db, const SessionUser& user, const Query& q,
                       const std::vector<const StockVehicle*>& rows) {
    if (!q.kind)
        return refusal(user, 400,
                       "Export CSV : choisissez un genre (genre=vo, vd ou vn) ; l'import lit un "
                       "genre de fiches par fichier.");
    std::vector<long long> numbers;
    for (const StockVehicle* v : rows)
        numbers.push_back(v->idTVO);
    std::ostringstream out;
    const ExportReport report = StockExport::run(db, user, *q.kind, numbers, out);
    if (!report.failure.empty())
        return refusal(user, 500, report.failure);
    HttpAnswer a{200, "text/csv; charset=UTF-8", out.str(), {}, {}};
    a.disposition =
        std::string("attachment; filename=\"stock-") + kindWord(*q.kind).word + ".csv\"";
    return a;
}

HttpAnswer listPage(DbConnection& db, const SessionUser& user, const Query& q,
                    const StockReading& stock, bool csv) {
    std::vector<const StockVehicle*> rows;
    for (const StockVehicle& v : stock.vehicles)
        if (wanted(q, v))
            rows.push_back(&v);
    sortVehicles(rows, q);
    if (csv)
        return csvDownload(db, user, q, rows);

    BandSums sums;
    for (const StockVehicle* v : rows)
        sums.add(*v);
    const std::size_t pages =
        std::max<std::size_t>(1, (rows.size() + kRowsPerPage - 1) / kRowsPerPage);
    if (static_cast<std::size_t>(q.page) > pages)
        return refusal(user, 404,
                       "Page " + std::to_string(q.page) + " introuvable : le stock affiché en a " +
                           std::to_string(pages) + ".");
    const std::size_t from = (static_cast<std::size_t>(q.page) - 1) * kRowsPerPage;
    const std::size_t to = std::min(rows.size(), from + kRowsPerPage);

    std::string body = filterForm(q, stock.vehicles);
    if (rows.empty()) {
        body += "<p class=\"message\">Aucun véhicule en stock ne répond à ces critères.</p>\n";
        return page(user, 200, "Stock de la concession " + user.concession, body);
    }
    body += agingSection(sums) + siteKindSection(rows);
    body += "<h2>Véhicules</h2>\n";
    std::string exports;
    for (const KindWord& k : kKinds) {
        if (std::none_of(rows.begin(), rows.end(),
                         [&](const StockVehicle* v) { return v->kind == k.kind; }))
            continue;
        Query only = q;
        only.kind = k.kind;
        only.page = 1;
        exports += std::string(exports.empty() ? "" : " ") +
                   "<a class=\"button secondary\" href=\"" +
                   htmlEscape(addressOf(only, "format=csv")) + "\">Exporter les " +
                   kindCode(k.kind) + " (CSV)</a>";
    }
    body += "<p class=\"exports\">" + exports +
            " <span class=\"muted\">au format de l'import du stock, dans l'ordre du tableau"
            "</span></p>\n";
    body += vehicleTable(q, rows, from, to);
    if (pages > 1) {
        std::string links = "Page " + std::to_string(q.page) + " sur " + std::to_string(pages);
        Query other = q;
        if (q.page > 1) {
            other.page = q.page - 1;
            links += " · <a class=\"button secondary\" href=\"" + htmlEscape(addressOf(other)) +
                     "\">Précédent</a>";
        }
        if (static_cast<std::size_t>(q.page) < pages) {
            other.page = q.page + 1;
            links += " · <a class=\"button secondary\" href=\"" + htmlEscape(addressOf(other)) +
                     "\">Suivant</a>";
        }
        body += "<p class=\"pages\">" + links + "</p>\n";
    }
    body += "<p class=\"muted\">Jours en stock : de l'entrée à aujourd'hui, ou à la date "
            "d'ordre pour un véhicule vendu. Un véhicule quitte le stock à sa livraison ou à sa "
            "sortie. Frais : toutes ses lignes de frais HT ; marge brute : celle de la fiche ; "
            "capital immobilisé : prix d'achat et frais.</p>\n";
    return page(user, 200, "Stock de la concession " + user.concession, body);
}

HttpAnswer vehiclePage(DbConnection& db, const SessionUser& user, long long idVO,
                       const StockReading& stock, const std::string& today) {
    const auto found = std::find_if(stock.vehicles.begin(), stock.vehicles.end(),
                                    [&](const StockVehicle& v) { return v.idVO == idVO; });
    // Another dealership's vehicle answers as one that is not in stock.
    if (found == stock.vehicles.end())
        return refusal(user, 404,
                       "Véhicule introuvable dans le stock : " + std::to_string(idVO) + ".");
    const StockVehicle& v = *found;
    const PriceHistory history = readPriceHistory(db, user.concession, idVO);
    if (!history.failure.empty())
        return refusal(user, 500, history.failure);
    const std::string title = std::string("Prix de vente : ") + kindCode(v.kind) +
                              std::string(" n° ") +
                              (v.number.empty() ? std::to_string(v.idVO) : v.number) + " " +
                              trimmed(v.brand + " " + v.model);
    std::string body =
        "<p class=\"no-print\"><a href=\"stock\">Retour au stock</a> · <a href=\"history?idVO=" +
        std::to_string(idVO) + "\">Historique complet</a></p>\n<table>\n<tr><th>Site</th><td>" +
        htmlEscape(v.site) + "</td><th>Immat.</th><td>" + htmlEscape(v.plate) +
        "</td></tr>\n<tr><th>Entrée</th><td>" + htmlEscape(reports::formatDate(v.entryDate)) +
        "</td><th>Vendu le</th><td>" +
        (v.sold ? htmlEscape(reports::formatDate(v.saleDate)) : std::string("pas encore")) +
        "</td></tr>\n<tr><th>Jours en stock</th><td><strong>" +
        (v.days ? std::to_string(*v.days) : std::string("—")) + "</strong> " + bandTag(v.band) +
        "</td><th>Prix de vente</th><td>" +
        (v.salePrice ? htmlEscape(reports::formatAmount(*v.salePrice)) : std::string()) +
        "</td></tr>\n<tr><th>Prix d'achat</th><td>" +
        (v.purchasePrice ? htmlEscape(reports::formatAmount(*v.purchasePrice)) : std::string()) +
        "</td><th>Frais</th><td>" + htmlEscape(reports::formatAmount(v.costs)) +
        "</td></tr>\n<tr><th>Marge brute</th><td>" +
        htmlEscape(reports::formatAmount(v.grossMargin)) + "</td><th>Capital immobilisé</th><td>" +
        htmlEscape(reports::formatAmount(v.capital())) +
        "</td></tr>\n</table>\n<h2>Prix de vente au fil du temps</h2>\n";
    const std::vector<PriceStep> steps = priceSteps(history.changes, v.entryDate, v.salePrice);
    const std::string chart = priceChart(steps, v.sold ? v.saleDate : today);
    body += chart.empty() ? "<p>Aucun prix de vente enregistré.</p>\n"
                          : "<figure class=\"chart\">" + chart + "</figure>\n";
    if (history.changes.empty()) {
        body += "<p class=\"muted\">Aucun changement du prix de vente dans le journal des "
                "modifications.</p>\n";
    } else {
        body += "<table>\n<tr><th>Quand</th><th>Qui</th><th class=\"number\">Ancien prix</th>"
                "<th class=\"number\">Nouveau prix</th><th class=\"number\">Écart</th></tr>\n";
        for (const PriceChange& c : history.changes) {
            const std::optional<double> gap =
                c.before && c.after ? std::optional<double>(*c.after - *c.before) : std::nullopt;
            body += "<tr><td>" + htmlEscape(auditLocalTime(c.at)) + "</td><td>" +
                    htmlEscape(c.who) + "</td>" + amountCell(c.before) + amountCell(c.after) +
                    amountCell(gap) + "</tr>\n";
        }
        body += "</table>\n";
    }
    return page(user, 200, title, body);
}

} // namespace

HttpAnswer stockReply(EndpointContext& context, const EndpointRequest& request,
                      const SessionUser& user) {
    if (!user.inGroup("SUPERADMINS") && !user.inGroup("GERANTS"))
        return refusal(user, 403,
                       "La page du stock est réservée aux groupes SUPERADMINS et GERANTS.");
    std::string problem;
    const Query q = readQuery(request, problem);
    const std::size_t formats = request.target.count("format");
    const bool csv = formats == 1 && *request.target.find("format") == "csv";
    if (problem.empty() && formats > 0 && !csv)
        problem = "Format inconnu : csv, ou rien pour la page.";
    std::optional<long long> vehicle;
    if (problem.empty() && request.target.count("vehicule") > 0) {
        vehicle = positiveId(queryField(request, "vehicule"));
        if (!vehicle)
            problem = "Véhicule : son numéro (idVO), un nombre.";
    }
    if (!problem.empty())
        return refusal(user, 400, problem);

    auto lease = context.pool().acquire(user.concession);
    DbConnection& db = lease.get();
    reports::Instant now;
    const std::string today = todayIso(now);
    std::string error;
    if (!db.beginRead(error))
        return refusal(user, 503, "Base indisponible, réessayez : " + error);
    const StockReading stock = readStock(db, user.concession, today, now);
    if (!stock.failure.empty()) {
        db.rollback();
        return refusal(user, 500, stock.failure);
    }
    if (vehicle) {
        HttpAnswer a = vehiclePage(db, user, *vehicle, stock, today);
        db.rollback();
        return a;
    }
    // The export opens its own read.
    db.rollback();
    return listPage(db, user, q, stock, csv);
}

} // namespace zelvan
