#include "protocol/endpoints.h"

#include "protocol/client_sql.h"
#include "protocol/history_page.h"
#include "protocol/jpeg_check.h"
#include "protocol/structure_rights.h"
#include "protocol/xml_reply.h"

#if __has_include("reports/report_pdf.h")
#include "reports/report_pdf.h"
#define ZELVAN_HAVE_REPORTS 1
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zelvan {
namespace {

HttpAnswer xmlAnswer(const XmlReply& r) {
    HttpAnswer a;
    a.body = r.finish();
    return a;
}

std::string param(const DecodedTarget& t, std::string_view key) {
    const std::string* v = t.find(key);
    return v ? *v : std::string();
}

// Identifiers come as decimal text; anything else is refused before touching SQL.
bool parseId(const std::string& text, long long& out) {
    if (text.empty() || text.size() > 18)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k])))
            return false;
    out = std::stoll(text);
    return true;
}

// Every column of the current row as a child element.
void writeRow(XmlReply& r, const Statement& st) {
    for (int i = 0; i < st.columnCount(); ++i)
        r.element(st.columnName(i), st.text(i));
}

std::string todayFrench() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%d/%m/%Y", &tm);
    return b;
}

// The user's elements of a vehicle reply, from the session: User/US1, OptDates, GNames.
void writeUser(XmlReply& r, const SessionUser& user) {
    r.open("User");
    r.element("US1", user.site);
    r.element("Login", user.login);
    r.element("Nom", user.name);
    r.element("Prenom", user.firstName);
    r.element("Concession", user.concession);
    r.close("User");
    r.open("OptDates");
    r.element("Opt_LimiteDateDeb", user.earliestDate);
    r.element("Now", todayFrench());
    r.close("OptDates");
    r.open("GNames");
    for (const std::string& g : user.groups)
        r.element("GName", "USER_" + g);
    r.close("GNames");
}

// The UserID a request carries must be the session's user.
bool sameUser(XmlReply& r, const DecodedTarget& t, const SessionUser& user) {
    const std::string id = param(t, "UserID");
    if (t.count("UserID") == 1 && id == std::to_string(user.idUser))
        return true;
    r.addError("Requête refusée : l'utilisateur " + id + " n'est pas celui de la session.");
    return false;
}

// A UserConcession a request carries must be the session's dealership.
bool sameDealership(XmlReply& r, const DecodedTarget& t, const SessionUser& user) {
    if (t.count("UserConcession") == 0 || param(t, "UserConcession") == user.concession)
        return true;
    r.addError("Requête refusée : la concession " + param(t, "UserConcession") +
               " n'est pas celle de la session.");
    return false;
}

// True when the record of that key column exists in the user's dealership.
bool ownRecord(DbConnection& db, const std::string& table, const std::string& key, long long id,
               const SessionUser& user) {
    Statement st(db, "SELECT Concession FROM " + table + " WHERE " + key + " = ?");
    st.bind(1, id);
    return st.step() && st.text(0) == user.concession;
}

HttpAnswer textAnswer(int status, std::string body) {
    return {status, "text/plain; charset=UTF-8", std::move(body)};
}

// A picture written beside its final name, and removed unless it was moved there.
class PendingPicture {
public:
    PendingPicture(const std::string& dir, const std::string& finalName)
        : target_((std::filesystem::path(dir) / finalName).string()) {
        std::string pattern = (std::filesystem::path(dir) / ("." + finalName + ".XXXXXX")).string();
        fd_ = ::mkstemp(pattern.data());
        if (fd_ >= 0)
            temp_ = pattern;
    }
    ~PendingPicture() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }
    PendingPicture(const PendingPicture&) = delete;
    PendingPicture& operator=(const PendingPicture&) = delete;

    // Written in full and flushed to the disk before anyone can see it.
    bool write(const std::string& bytes) {
        if (fd_ < 0)
            return false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        const bool ok = ::fchmod(fd_, 0644) == 0 && ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return ok && closed;
    }
    // rename() replaces the name at once: a reader opens the old picture or the new one.
    bool publish() {
        if (::rename(temp_.c_str(), target_.c_str()) != 0)
            return false;
        temp_.clear();
        return true;
    }

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

// A whole query as a section of entries.
// A record not stored yet: every column of the table present and empty, but for the values
// given.
void writeEmptyRecord(XmlReply& r, DbConnection& db, const std::string& table, const std::string& element,
                      const std::vector<std::pair<std::string, std::string>>& values = {}) {
    Statement st(db, "SELECT * FROM " + table + " LIMIT 0");
    r.open(element);
    for (int i = 0; i < st.columnCount(); ++i) {
        const std::string name = st.columnName(i);
        std::string value;
        for (const auto& [column, given] : values)
            if (column == name)
                value = given;
        r.element(name, value);
    }
}

void writeSection(XmlReply& r, DbConnection& db, const std::string& section, const std::string& entry,
                  const std::string& sql, const std::string& concession = {}) {
    Statement st(db, sql);
    if (!concession.empty())
        st.bind(1, concession);
    r.open(section);
    while (st.step()) {
        r.open(entry);
        writeRow(r, st);
        r.close(entry);
    }
    r.close(section);
}

} // namespace

bool isPhotoFileName(const std::string& name) {
    std::string stem;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
        stem = name.substr(0, name.size() - 4);
    else
        return false;
    if (stem.empty() || stem.size() > 64)
        return false;
    for (char c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            return false;
    return true;
}

const char* const kSessionExpired = "Session expirée, veuillez vous reconnecter";
const char* const kServerBusy =
    "Serveur occupé : trop de requêtes en cours pour ce poste ou cette session, réessayez";

Endpoints::Endpoints(ConnectionPool& pool, std::string photoDir)
    : pool_(pool), photoDir_(std::move(photoDir)) {
    auto lease = pool_.acquire();
    tables_ = writableTables(lease.get());
    views_ = searchViews(lease.get());
}

HttpAnswer Endpoints::sessionRefused(const std::string& path) {
    return refusedFor(path, 403, kSessionExpired);
}

HttpAnswer Endpoints::busyRefused(const std::string& path) {
    HttpAnswer a = refusedFor(path, 503, kServerBusy);
    a.status = 503;
    return a;
}

HttpAnswer Endpoints::refusedFor(const std::string& path, int textStatus, const std::string& text) {
    if (path == "/ReportPDF" || path == "/history" || path.rfind("/photos/", 0) == 0 ||
        path.rfind("/signin", 0) == 0 || path == "/")
        return textAnswer(textStatus, text + ".\n");
    const std::string name = path.size() > 1 && path.find('/', 1) == std::string::npos
                                 ? path.substr(1)
                                 : std::string();
    static const char* const known[] = {"AxInfoStruct", "AxInfoEquip", "AxInfoVO", "AxInfoCL",
                                        "AxUpdate", "AxInsert", "AxQuery"};
    std::string root = "AxError";
    for (const char* k : known)
        if (name == k)
            root = k;
    XmlReply r(root);
    r.addError(text);
    return xmlAnswer(r);
}

HttpAnswer Endpoints::history(const DecodedTarget& t, const SessionUser& user) {
    auto lease = pool_.acquire(user.concession);
    return historyPage(lease.get(), t, user);
}

HttpAnswer Endpoints::get(const DecodedTarget& t, const SessionUser& user) {
    const std::string& p = t.path;
    if (p == "/AxInfoStruct") return infoStruct(t, user);
    if (p == "/AxInfoEquip") return infoEquip(t, user);
    if (p == "/AxInfoVO") return infoVO(t, user);
    if (p == "/AxInfoCL") return infoCL(t, user);
    if (p == "/AxUpdate") return execute(t, false, user);
    if (p == "/AxInsert") return execute(t, true, user);
    if (p == "/AxQuery") return query(t, user);
    if (p == "/ReportPDF") return report(t, user);
    XmlReply r("AxError");
    r.addError("Point d'accès inconnu : " + p);
    HttpAnswer a = xmlAnswer(r);
    a.status = 404;
    return a;
}

HttpAnswer Endpoints::infoStruct(const DecodedTarget& t, const SessionUser& user) {
    XmlReply r("AxInfoStruct");
    if (!sameDealership(r, t, user))
        return xmlAnswer(r);
    auto lease = pool_.acquire(user.concession);
    Statement st(lease.get(),
                 "SELECT descInfo, idNum, txtInfo, vInfo, tControl, tInfo, \"left\", \"top\","
                 " width, height, length, color, tag, \"notNull\", enabled, fieldInfo, defval"
                 " FROM tStructure WHERE Concession IS NULL OR Concession = ? ORDER BY idStruct");
    st.bind(1, user.concession);
    r.open("axStructS");
    while (st.step()) {
        r.open("axStruct");
        for (int i = 0; i < st.columnCount(); ++i)
            if (!st.isNull(i))
                r.element(st.columnName(i), st.text(i));
        r.close("axStruct");
    }
    r.close("axStructS");
    return xmlAnswer(r);
}

HttpAnswer Endpoints::infoEquip(const DecodedTarget& t, const SessionUser& user) {
    XmlReply r("AxInfoEquip");
    if (!sameDealership(r, t, user))
        return xmlAnswer(r);
    auto lease = pool_.acquire(user.concession);
    DbConnection& db = lease.get();
    const std::string& concession = user.concession;
    // Parameter lists, with the sites as list SITE; entries of one type stay together.
    writeSection(r, db, "ParsS", "Pars",
                 "SELECT type, text FROM ("
                 " SELECT upper(RubricType) AS type, RubricText AS text, RubricIndex AS k1,"
                 " idRubric AS k2 FROM ListRubrics"
                 " UNION ALL SELECT 'SITE', Site, 0, 0 FROM tSites"
                 "  WHERE Concession = ?1) AS entries"
                 " ORDER BY type, k1, k2, text", concession);
    writeSection(r, db, "MarksS", "Marks",
                 "SELECT DISTINCT VMarque AS vMark FROM ListModels ORDER BY 1");
    writeSection(r, db, "ModelsS", "Models",
                 "SELECT DISTINCT upper(VMarque) AS vMark, VModele AS vModel FROM ListModels"
                 " ORDER BY 1, 2");
    writeSection(r, db, "VNMarksS", "VNMarks",
                 "SELECT DISTINCT VMarque AS vnMark FROM ListVersions WHERE VConcession = ?1"
                 " ORDER BY 1", concession);
    writeSection(r, db, "VNModelsS", "VNModels",
                 "SELECT DISTINCT upper(VMarque) AS vnMark, VModele AS vnModel FROM ListVersions"
                 " WHERE VConcession = ?1 ORDER BY 1, 2", concession);
    writeSection(r, db, "VNVersionsS", "VNVersions",
                 "SELECT DISTINCT upper(VModele) AS vnModel, VVersion AS vnVers FROM ListVersions"
                 " WHERE VConcession = ?1 ORDER BY 1, 2", concession);
    // Option lists: one section per list, named after it.
    Statement lists(db, "SELECT DISTINCT OptionList FROM ListOptions ORDER BY 1");
    while (lists.step()) {
        const std::string name = lists.text(0);
        Statement st(db, "SELECT eText, Abbr FROM ListOptions WHERE OptionList = ? ORDER BY idOption");
        st.bind(1, name);
        r.open(name + "S");
        while (st.step()) {
            r.open(name);
            writeRow(r, st);
            r.close(name);
        }
        r.close(name + "S");
    }
    writeSection(r, db, "InfoSiteS", "InfoSite",
                 "SELECT Site, MontantFraisDossier FROM tSites WHERE Concession = ?1"
                 " ORDER BY Site", concession);
    return xmlAnswer(r);
}

HttpAnswer Endpoints::infoVO(const DecodedTarget& t, const SessionUser& user) {
    XmlReply r("AxInfoVO");
    if (!sameUser(r, t, user))
        return xmlAnswer(r);
    auto lease = pool_.acquire(user.concession);
    DbConnection& db = lease.get();
    long long idTVO = 0;
    const std::string idText = param(t, "idTVO");
    if (!parseId(idText, idTVO)) {
        r.addError("Identifiant de véhicule invalide : \"" + idText + "\".");
        return xmlAnswer(r);
    }
    // The record first, then the user's elements, then what hangs on the record: the
    // control looks children up inside "tVO" by their first occurrence.
    long long idVO = 0;
    if (idTVO < 0) {
        // The kind asked for is the negated identifier.
        writeEmptyRecord(r, db, "tVehicles", "tVO", {{"TypeVO", std::to_string(-idTVO)}});
        r.element("idtVO", "");
        r.close("tVO");
    } else {
        Statement st(db, "SELECT idTVO AS idtVO, v.*, (SELECT sum(MontantHT) FROM \"tVO - Frevo\" f"
                         " WHERE f.idVO = v.idVO) AS FrevoLignes FROM tVehicles v"
                         " WHERE idTVO = ? AND Concession = ?");
        st.bind(1, idTVO);
        st.bind(2, user.concession);
        if (!st.step()) {
            r.addError("Véhicule introuvable : " + idText + ".");
            return xmlAnswer(r);
        }
        idVO = st.integer(1);
        r.open("tVO");
        const int n = st.columnCount();
        char total[32];
        std::snprintf(total, sizeof total, "%.2f", st.real(n - 1));
        for (int i = 0; i < n - 1; ++i) {
            const std::string name = st.columnName(i);
            // The cost total always follows the cost lines.
            r.element(name, name == "Frevo" ? std::string(total) : st.text(i));
        }
        r.close("tVO");
    }
    writeUser(r, user);

    Statement f(db, "SELECT idFrevo, DateFrevo, LibelleFrevo, NComptable, NomFournisseur, NFacture,"
                    " TypeFrevo, MontantHT FROM \"tVO - Frevo\" WHERE idVO = ? ORDER BY DateFrevo, idFrevo");
    f.bind(1, idVO);
    r.open("FrevoS");
    while (f.step()) {
        r.open("Frevo");
        writeRow(r, f);
        r.close("Frevo");
    }
    r.close("FrevoS");
    Statement im(db, "SELECT NomImage, DateImage, NumImage FROM \"tVO - Liens Images\""
                     " WHERE idVO = ? ORDER BY NumImage");
    im.bind(1, idVO);
    r.open("ImageS");
    while (im.step()) {
        r.open("Image");
        r.element("NomImage", im.text(0));
        r.element("DateImage", isoToFrenchDate(im.text(1)));
        r.element("NumImage", im.text(2));
        r.close("Image");
    }
    r.close("ImageS");
    return xmlAnswer(r);
}

HttpAnswer Endpoints::infoCL(const DecodedTarget& t, const SessionUser& user) {
    XmlReply r("AxInfoCL");
    if (!sameUser(r, t, user))
        return xmlAnswer(r);
    auto lease = pool_.acquire(user.concession);
    DbConnection& db = lease.get();
    long long id = 0;
    const std::string idText = param(t, "idClient");
    if (!parseId(idText, id)) {
        r.addError("Identifiant de client invalide : \"" + idText + "\".");
        return xmlAnswer(r);
    }
    if (id < 0) {
        writeEmptyRecord(r, db, "tClients", "TVC");
        r.close("TVC");
    } else {
        Statement st(db, "SELECT * FROM tClients WHERE idClient = ? AND Concession = ?");
        st.bind(1, id);
        st.bind(2, user.concession);
        if (!st.step()) {
            r.addError("Client introuvable : " + idText + ".");
            return xmlAnswer(r);
        }
        r.open("TVC");
        writeRow(r, st);
        r.close("TVC");
    }
    Statement a(db, "SELECT idAction, DateAction, idCom, TypeAction, SujetAction, Comment,"
                    " DateRelance, RidCom, RObjetAction FROM tActions WHERE idClient = ?"
                    " ORDER BY DateAction DESC, idAction");
    a.bind(1, id);
    r.open("TActS");
    while (a.step()) {
        r.open("TAct");
        writeRow(r, a);
        r.close("TAct");
    }
    r.close("TActS");
    return xmlAnswer(r);
}

namespace {

// The control's request key: 16 to 64 hexadecimal digits.
bool isRequestKey(const std::string& key) {
    return key.size() >= 16 && key.size() <= 64 &&
           std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Keys are kept two days: far longer than any resend of the control or of its HTTP client.
constexpr long long kRequestKeySeconds = 2 * 24 * 3600;

// For a write carried with `key`: the answer it gets without running when the key has run a
// write already (that write's first answer, or a refusal when the key is another user's);
// nothing when the write is to run.
std::optional<HttpAnswer> answerOfKey(DbConnection& db, const std::string& key, const SessionUser& user,
                                      const char* root) {
    if (key.empty())
        return std::nullopt;
    Statement seen(db, "SELECT idUser, Reply FROM tRequestKeys WHERE RequestKey = ?");
    seen.bind(1, key);
    if (!seen.step())
        return std::nullopt;
    if (seen.integer(0) != user.idUser) {
        XmlReply r(root);
        r.addError("Clé de requête déjà employée.");
        return xmlAnswer(r);
    }
    HttpAnswer again;
    again.body = seen.text(1);
    return again;
}

// A write's answer: its new identifier when it made one.
std::string writeAnswer(const char* root, const ClientSqlResult& res, bool withId) {
    XmlReply ok(root);
    if (withId) {
        ok.open("OutParams");
        ok.element("NewID", std::to_string(res.newId));
        ok.close("OutParams");
    }
    return ok.finish();
}

// True at most once a minute in this process: the write that then also sweeps the old keys.
// Swept by every write, they cost a statement each, and the writes of several servers would
// queue on the same expired rows.
bool sweepIsDue() {
    static std::atomic<long long> last{std::numeric_limits<long long>::min() / 2};
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    long long seen = last.load();
    return now - seen >= 60 && last.compare_exchange_strong(seen, now);
}

// Stores the key with its answer, in the write's transaction; an error text when it could not.
std::string keepKey(DbConnection& db, const std::string& key, long long idUser, const std::string& reply) {
    if (sweepIsDue()) {
        Statement purge(db, std::string("DELETE FROM tRequestKeys WHERE At < ") + nowSeconds(db) + " - ?");
        purge.bind(1, kRequestKeySeconds);
        if (!purge.run())
            return "Clé de requête non enregistrée : " + db.errorMessage();
    }
    Statement keep(db, std::string("INSERT INTO tRequestKeys (RequestKey, idUser, At, Reply)"
                                   " VALUES (?, ?, ") + nowSeconds(db) + ", ?)");
    keep.bind(1, key);
    keep.bind(2, idUser);
    keep.bind(3, reply);
    if (!keep.run())
        return "Clé de requête non enregistrée : " + db.errorMessage();
    return {};
}

// Runs a write carried with `key` (empty: none) once: a key that has run a write already gets
// that write's answer, and a resend after a lost answer does not store a record twice; else
// the key and its answer commit with the write, or not at all. An insert's answer carries its
// new identifier.
HttpAnswer keyedWrite(DbConnection& db, const TableCatalog& tables, const SessionUser& user,
                      const std::string& key, std::string_view sql, const char* root, bool insert,
                      ClientWrite options) {
    if (auto answered = answerOfKey(db, key, user, root))
        return *answered;
    const auto answer = [root, insert](const ClientSqlResult& res) {
        return writeAnswer(root, res, insert || res.hadPlaceholder);
    };
    std::string stored;
    if (!key.empty())
        options.withResult = [&](const ClientSqlResult& res) {
            stored = answer(res);
            return keepKey(db, key, user.idUser, stored);
        };
    const ClientSqlResult res = executeClientWrite(db, tables, user, sql, options);
    if (!res.error.empty()) {
        // The same key run meanwhile by another request (on another server, maybe): its
        // write stands, and so does its answer.
        if (auto answered = answerOfKey(db, key, user, root))
            return *answered;
        XmlReply r(root);
        r.addError(res.error);
        return xmlAnswer(r);
    }
    HttpAnswer a;
    a.body = stored.empty() ? answer(res) : stored;
    return a;
}

} // namespace

HttpAnswer Endpoints::execute(const DecodedTarget& t, bool insert, const SessionUser& user) {
    XmlReply r(insert ? "AxInsert" : "AxUpdate");
    if (t.count("SQLExecute") != 1) {
        r.addError("Il faut exactement une instruction SQLExecute.");
        return xmlAnswer(r);
    }
    if (t.count("RequestKey") > 1 || (t.count("RequestKey") == 1 && !isRequestKey(*t.find("RequestKey")))) {
        r.addError("Clé de requête illisible.");
        return xmlAnswer(r);
    }
    const std::string key = param(t, "RequestKey");
    const TextFromQuery sql = textFromQueryValue(*t.find("SQLExecute"));
    auto lease = pool_.acquire(user.concession);
    return keyedWrite(lease.get(), tables_, user, key, sql.text, insert ? "AxInsert" : "AxUpdate", insert, {});
}

HttpAnswer Endpoints::query(const DecodedTarget& t, const SessionUser& user) {
    XmlReply r("AxQuery");
    if (t.count("SQL") != 1) {
        r.addError("Il faut exactement une requête SQL.");
        return xmlAnswer(r);
    }
    const TextFromQuery sql = textFromQueryValue(*t.find("SQL"));
    auto lease = pool_.acquire(user.concession);
    const ClientSqlResult res = executeClientQuery(lease.get(), views_, user, sql.text);
    if (!res.error.empty()) {
        r.addError(res.error);
        return xmlAnswer(r);
    }
    // Element names are the view's own column names, never text from the request.
    r.open("AXQuery");
    if (res.hasRow) {
        for (size_t i = 0; i < res.columns.size(); ++i)
            r.element(res.columns[i], res.firstRow[i]);
    } else {
        r.element("idtVO", "0");
    }
    r.close("AXQuery");
    return xmlAnswer(r);
}

HttpAnswer Endpoints::report(const DecodedTarget& t, const SessionUser& user) {
    const std::string select = param(t, "rptSelect");
    const std::string name = textFromQueryValue(param(t, "rptName")).text;
    const auto eq = select.find('=');
    if (eq == std::string::npos || name.empty())
        return textAnswer(400, "Rapport demandé incomplet : il faut rptSelect=COLONNE=ID et rptName.\n");
    const std::string column = select.substr(0, eq);
    const std::string idText = select.substr(eq + 1);
    long long id = 0;
    auto lease = pool_.acquire(user.concession);
    const bool customer = column == "idClient";
    if (!parseId(idText, id) || (column != "idVO" && !customer) ||
        !ownRecord(lease.get(), customer ? "tClients" : "tVehicles", column, id, user))
        return textAnswer(404, "Enregistrement introuvable pour " + select + ".\n");
    // The margin sheet shows purchase prices and margins: its button's right is the rule.
    if (name == "VO - Feuille de Marge" &&
        !StructureRights::load(lease.get(), user.concession).grants(user, "_TVO", "zFeuilleMarge"))
        return textAnswer(403, "Droits insuffisants : la feuille de marge n'est pas accessible à vos groupes.\n");
#ifdef ZELVAN_HAVE_REPORTS
    std::string error;
    auto pdf = RenderReport(lease.get(), column, idText, name, error);
    if (!pdf)
        return textAnswer(404, (error.empty() ? "Rapport impossible à produire." : error) + "\n");
    HttpAnswer a;
    a.contentType = "application/pdf";
    a.body = std::move(*pdf);
    return a;
#else
    return textAnswer(501, "Les rapports PDF ne sont pas disponibles sur ce serveur.\n");
#endif
}

HttpAnswer Endpoints::upload(const std::vector<QueryPair>& fields,
                             const std::vector<UploadedFile>& files, const SessionUser& user) {
    XmlReply r("AxInsert");
    std::string big, small, sql, key;
    int statements = 0, keys = 0;
    for (const auto& f : fields) {
        if (f.key == "NFImage") big = f.value;
        else if (f.key == "NFImageMini") small = f.value;
        else if (f.key == "RequestKey") {
            key = f.value;
            ++keys;
        }
        else if (f.key == "SQLExecute") {
            // The same escapes as in a GET's query (%26, %22, %3C, %3E ...).
            sql = textFromQueryValue(percentDecode(f.value)).text;
            ++statements;
        }
    }
    if (statements != 1) {
        r.addError("Il faut exactement une instruction SQLExecute.");
        return xmlAnswer(r);
    }
    const std::string stem = big.size() > 4 ? big.substr(0, big.size() - 4) : std::string();
    if (!isPhotoFileName(big) || small != stem + "m.jpg") {
        r.addError("Nom de cliché refusé : lettres, chiffres et tiret suivis de .jpg, la "
                   "miniature du même nom suivi de m.jpg.");
        return xmlAnswer(r);
    }
    if (keys > 1 || (keys == 1 && !isRequestKey(key))) {
        r.addError("Clé de requête illisible.");
        return xmlAnswer(r);
    }
    if (files.size() != 2) {
        r.addError("Il faut deux fichiers : le cliché et sa miniature.");
        return xmlAnswer(r);
    }
    for (const auto& f : files) {
        const std::string bad = checkJpeg(f.content);
        if (!bad.empty()) {
            r.addError(bad);
            return xmlAnswer(r);
        }
    }
    // Each request writes its own temporary files; they take the pictures' names only once
    // the link is stored, inside its transaction, and are removed otherwise.
    PendingPicture pictures[] = {{photoDir_, big}, {photoDir_, small}};
    for (int i = 0; i < 2; ++i) {
        if (!pictures[i].write(files[static_cast<size_t>(i)].content)) {
            r.addError("Impossible d'enregistrer le cliché " + big + ".");
            return xmlAnswer(r);
        }
    }
    ClientWrite write;
    write.uploadedPhoto = stem;
    write.beforeCommit = [&]() -> std::string {
        for (auto& p : pictures)
            if (!p.publish())
                return "Impossible d'enregistrer le cliché " + big + ".";
        return {};
    };
    auto lease = pool_.acquire(user.concession);
    // A resent upload whose first one was stored gets the first answer, its pictures dropped.
    return keyedWrite(lease.get(), tables_, user, key, sql, "AxInsert", true, std::move(write));
}

HttpAnswer Endpoints::photo(const std::string& fileName, const SessionUser& user) {
    if (!isPhotoFileName(fileName))
        return textAnswer(404, "Cliché introuvable.\n");
    // A picture is served to the dealership whose vehicle it is linked to; the thumbnail is
    // the photo's name with "m".
    const std::string stem = fileName.substr(0, fileName.size() - 4);
    const std::string photo = stem.size() > 1 && stem.back() == 'm' ? stem.substr(0, stem.size() - 1) : stem;
    {
        auto lease = pool_.acquire(user.concession);
        Statement st(lease.get(), "SELECT 1 FROM \"tVO - Liens Images\" l JOIN tVehicles v"
                                  " ON v.idVO = l.idVO WHERE l.NomImage IN (?, ?) AND v.Concession = ?");
        st.bind(1, stem);
        st.bind(2, photo);
        st.bind(3, user.concession);
        if (!st.step())
            return textAnswer(404, "Cliché introuvable : " + fileName + "\n");
    }
    std::ifstream in(std::filesystem::path(photoDir_) / fileName, std::ios::binary);
    if (!in)
        return textAnswer(404, "Cliché introuvable : " + fileName + "\n");
    std::ostringstream s;
    s << in.rdbuf();
    HttpAnswer a;
    a.contentType = "image/jpeg";
    a.body = s.str();
    return a;
}

} // namespace zelvan
