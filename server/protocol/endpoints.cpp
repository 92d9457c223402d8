#include "protocol/endpoints.h"

#include "protocol/client_sql.h"
#include "protocol/xml_reply.h"

#if __has_include("reports/report_pdf.h")
#include "reports/report_pdf.h"
#define ZELVAN_HAVE_REPORTS 1
#endif

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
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
void writeRow(XmlReply& r, sqlite3_stmt* st) {
    for (int i = 0; i < sqlite3_column_count(st); ++i)
        r.element(sqlite3_column_name(st, i), columnText(st, i));
}

std::string todayFrench() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%d/%m/%Y", &tm);
    return b;
}

// The user's elements of a vehicle reply: User/US1, OptDates, GNames. False when unknown.
bool writeUser(XmlReply& r, sqlite3* db, const std::string& userId) {
    long long id = 0;
    if (!parseId(userId, id)) {
        r.addError("Utilisateur inconnu : \"" + userId + "\".");
        return false;
    }
    Statement u(db, "SELECT u.Site, u.Login, u.Nom, u.Prenom, u.Concession, c.LimiteDateDeb"
                    " FROM tUsers u JOIN tConcessions c ON c.Concession = u.Concession"
                    " WHERE u.idUser = ?");
    u.bind(1, id);
    if (!u.step()) {
        r.addError("Utilisateur inconnu : " + userId + ".");
        return false;
    }
    r.open("User");
    r.element("US1", columnText(u.stmt, 0));
    r.element("Login", columnText(u.stmt, 1));
    r.element("Nom", columnText(u.stmt, 2));
    r.element("Prenom", columnText(u.stmt, 3));
    r.element("Concession", columnText(u.stmt, 4));
    r.close("User");
    r.open("OptDates");
    r.element("Opt_LimiteDateDeb", columnText(u.stmt, 5));
    r.element("Now", todayFrench());
    r.close("OptDates");
    Statement g(db, "SELECT g.GroupName FROM tUserGroups ug JOIN tGroups g ON g.idGroup = ug.idGroup"
                    " WHERE ug.idUser = ? ORDER BY g.GroupName");
    g.bind(1, id);
    r.open("GNames");
    while (g.step())
        r.element("GName", "USER_" + columnText(g.stmt, 0));
    r.close("GNames");
    return true;
}

// A whole query as a section of entries.
// A record not stored yet: every column of the table present and empty, but for the values
// given.
void writeEmptyRecord(XmlReply& r, sqlite3* db, const std::string& table, const std::string& element,
                      const std::vector<std::pair<std::string, std::string>>& values = {}) {
    Statement st(db, "SELECT * FROM " + table + " LIMIT 0");
    r.open(element);
    for (int i = 0; i < sqlite3_column_count(st.stmt); ++i) {
        const std::string name = sqlite3_column_name(st.stmt, i);
        std::string value;
        for (const auto& [column, given] : values)
            if (column == name)
                value = given;
        r.element(name, value);
    }
}

void writeSection(XmlReply& r, sqlite3* db, const std::string& section, const std::string& entry,
                  const std::string& sql, const std::string& concession = {}) {
    Statement st(db, sql);
    if (!concession.empty())
        st.bind(1, concession);
    r.open(section);
    while (st.step()) {
        r.open(entry);
        writeRow(r, st.stmt);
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

Endpoints::Endpoints(ConnectionPool& pool, std::string photoDir)
    : pool_(pool), photoDir_(std::move(photoDir)) {}

HttpAnswer Endpoints::get(const DecodedTarget& t) {
    const std::string& p = t.path;
    if (p == "/AxInfoStruct") return infoStruct(t);
    if (p == "/AxInfoEquip") return infoEquip(t);
    if (p == "/AxInfoVO") return infoVO(t);
    if (p == "/AxInfoCL") return infoCL(t);
    if (p == "/AxUpdate") return execute(t, false);
    if (p == "/AxInsert") return execute(t, true);
    if (p == "/AxQuery") return query(t);
    if (p == "/ReportPDF") return report(t);
    XmlReply r("AxError");
    r.addError("Point d'accès inconnu : " + p);
    HttpAnswer a = xmlAnswer(r);
    a.status = 404;
    return a;
}

HttpAnswer Endpoints::infoStruct(const DecodedTarget& t) {
    auto lease = pool_.acquire();
    XmlReply r("AxInfoStruct");
    Statement st(lease.get(),
                 "SELECT descInfo, idNum, txtInfo, vInfo, tControl, tInfo, \"left\", \"top\","
                 " width, height, length, color, tag, \"notNull\", enabled, fieldInfo, defval"
                 " FROM tStructure WHERE Concession IS NULL OR Concession = ? ORDER BY idStruct");
    st.bind(1, param(t, "UserConcession"));
    r.open("axStructS");
    while (st.step()) {
        r.open("axStruct");
        for (int i = 0; i < sqlite3_column_count(st.stmt); ++i)
            if (sqlite3_column_type(st.stmt, i) != SQLITE_NULL)
                r.element(sqlite3_column_name(st.stmt, i), columnText(st.stmt, i));
        r.close("axStruct");
    }
    r.close("axStructS");
    return xmlAnswer(r);
}

HttpAnswer Endpoints::infoEquip(const DecodedTarget& t) {
    auto lease = pool_.acquire();
    sqlite3* db = lease.get();
    const std::string concession = param(t, "UserConcession");
    XmlReply r("AxInfoEquip");
    // Parameter lists, with the sites as list SITE; entries of one type stay together.
    writeSection(r, db, "ParsS", "Pars",
                 "SELECT type, text FROM ("
                 " SELECT upper(RubricType) AS type, RubricText AS text, RubricIndex AS k1,"
                 " idRubric AS k2 FROM ListRubrics"
                 " UNION ALL SELECT 'SITE', Site, 0, rowid FROM tSites"
                 "  WHERE Concession = ?1 OR ?1 = '')"
                 " ORDER BY type, k1, k2", concession);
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
        const std::string name = columnText(lists.stmt, 0);
        Statement st(db, "SELECT eText, Abbr FROM ListOptions WHERE OptionList = ? ORDER BY idOption");
        st.bind(1, name);
        r.open(name + "S");
        while (st.step()) {
            r.open(name);
            writeRow(r, st.stmt);
            r.close(name);
        }
        r.close(name + "S");
    }
    writeSection(r, db, "InfoSiteS", "InfoSite",
                 "SELECT Site, MontantFraisDossier FROM tSites WHERE Concession = ?1 OR ?1 = ''"
                 " ORDER BY Site", concession);
    return xmlAnswer(r);
}

HttpAnswer Endpoints::infoVO(const DecodedTarget& t) {
    auto lease = pool_.acquire();
    sqlite3* db = lease.get();
    XmlReply r("AxInfoVO");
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
                         " WHERE f.idVO = v.idVO) AS FrevoLignes FROM tVehicles v WHERE idTVO = ?");
        st.bind(1, idTVO);
        if (!st.step()) {
            r.addError("Véhicule introuvable : " + idText + ".");
            return xmlAnswer(r);
        }
        idVO = sqlite3_column_int64(st.stmt, 1);
        r.open("tVO");
        const int n = sqlite3_column_count(st.stmt);
        char total[32];
        std::snprintf(total, sizeof total, "%.2f", sqlite3_column_double(st.stmt, n - 1));
        for (int i = 0; i < n - 1; ++i) {
            const std::string name = sqlite3_column_name(st.stmt, i);
            // The cost total always follows the cost lines.
            r.element(name, name == "Frevo" ? std::string(total) : columnText(st.stmt, i));
        }
        r.close("tVO");
    }
    if (!writeUser(r, db, param(t, "UserID")))
        return xmlAnswer(r);

    Statement f(db, "SELECT idFrevo, DateFrevo, LibelleFrevo, NComptable, NomFournisseur, NFacture,"
                    " TypeFrevo, MontantHT FROM \"tVO - Frevo\" WHERE idVO = ? ORDER BY DateFrevo, idFrevo");
    f.bind(1, idVO);
    r.open("FrevoS");
    while (f.step()) {
        r.open("Frevo");
        writeRow(r, f.stmt);
        r.close("Frevo");
    }
    r.close("FrevoS");
    Statement im(db, "SELECT NomImage, DateImage, NumImage FROM \"tVO - Liens Images\""
                     " WHERE idVO = ? ORDER BY NumImage");
    im.bind(1, idVO);
    r.open("ImageS");
    while (im.step()) {
        r.open("Image");
        r.element("NomImage", columnText(im.stmt, 0));
        r.element("DateImage", isoToFrenchDate(columnText(im.stmt, 1)));
        r.element("NumImage", columnText(im.stmt, 2));
        r.close("Image");
    }
    r.close("ImageS");
    return xmlAnswer(r);
}

HttpAnswer Endpoints::infoCL(const DecodedTarget& t) {
    auto lease = pool_.acquire();
    sqlite3* db = lease.get();
    XmlReply r("AxInfoCL");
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
        Statement st(db, "SELECT * FROM tClients WHERE idClient = ?");
        st.bind(1, id);
        if (!st.step()) {
            r.addError("Client introuvable : " + idText + ".");
            return xmlAnswer(r);
        }
        r.open("TVC");
        writeRow(r, st.stmt);
        r.close("TVC");
    }
    Statement a(db, "SELECT idAction, DateAction, idCom, TypeAction, SujetAction, Comment,"
                    " DateRelance, RidCom, RObjetAction FROM tActions WHERE idClient = ?"
                    " ORDER BY DateAction DESC, idAction");
    a.bind(1, id);
    r.open("TActS");
    while (a.step()) {
        r.open("TAct");
        writeRow(r, a.stmt);
        r.close("TAct");
    }
    r.close("TActS");
    return xmlAnswer(r);
}

HttpAnswer Endpoints::execute(const DecodedTarget& t, bool insert) {
    XmlReply r(insert ? "AxInsert" : "AxUpdate");
    if (t.count("SQLExecute") != 1) {
        r.addError("Il faut exactement une instruction SQLExecute.");
        return xmlAnswer(r);
    }
    const TextFromQuery sql = textFromQueryValue(*t.find("SQLExecute"));
    auto lease = pool_.acquire();
    const ClientSqlResult res = executeClientWrite(lease.get(), sql.text);
    if (!res.error.empty()) {
        r.addError(res.error);
        return xmlAnswer(r);
    }
    if (insert || res.hadPlaceholder) {
        r.open("OutParams");
        r.element("NewID", std::to_string(res.newId));
        r.close("OutParams");
    }
    return xmlAnswer(r);
}

HttpAnswer Endpoints::query(const DecodedTarget& t) {
    XmlReply r("AxQuery");
    if (t.count("SQL") != 1) {
        r.addError("Il faut exactement une requête SQL.");
        return xmlAnswer(r);
    }
    const TextFromQuery sql = textFromQueryValue(*t.find("SQL"));
    auto lease = pool_.acquire();
    const ClientSqlResult res = executeClientQuery(lease.get(), sql.text);
    if (!res.error.empty()) {
        r.addError(res.error);
        return xmlAnswer(r);
    }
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

HttpAnswer Endpoints::report(const DecodedTarget& t) {
    HttpAnswer a;
    a.contentType = "text/plain; charset=UTF-8";
    const std::string select = param(t, "rptSelect");
    const std::string name = textFromQueryValue(param(t, "rptName")).text;
    const auto eq = select.find('=');
    if (eq == std::string::npos || name.empty()) {
        a.status = 400;
        a.body = "Rapport demandé incomplet : il faut rptSelect=COLONNE=ID et rptName.\n";
        return a;
    }
#ifdef ZELVAN_HAVE_REPORTS
    auto lease = pool_.acquire();
    std::string error;
    auto pdf = RenderReport(lease.get(), select.substr(0, eq), select.substr(eq + 1), name, error);
    if (!pdf) {
        a.status = 404;
        a.body = (error.empty() ? "Rapport impossible à produire." : error) + "\n";
        return a;
    }
    a.contentType = "application/pdf";
    a.body = std::move(*pdf);
#else
    a.status = 501;
    a.body = "Les rapports PDF ne sont pas disponibles sur ce serveur.\n";
#endif
    return a;
}

HttpAnswer Endpoints::upload(const std::vector<QueryPair>& fields,
                             const std::vector<UploadedFile>& files) {
    XmlReply r("AxInsert");
    std::string big, small, sql;
    for (const auto& f : fields) {
        if (f.key == "NFImage") big = f.value;
        else if (f.key == "NFImageMini") small = f.value;
        else if (f.key == "SQLExecute") sql = f.value;
    }
    if (!isPhotoFileName(big) || !isPhotoFileName(small)) {
        r.addError("Nom de cliché refusé : lettres, chiffres et tiret suivis de .jpg seulement.");
        return xmlAnswer(r);
    }
    if (files.size() != 2) {
        r.addError("Il faut deux fichiers : le cliché et sa miniature.");
        return xmlAnswer(r);
    }
    for (const auto& f : files) {
        if (f.content.size() < 3 || static_cast<unsigned char>(f.content[0]) != 0xFF ||
            static_cast<unsigned char>(f.content[1]) != 0xD8) {
            r.addError("Le fichier envoyé n'est pas une image JPEG.");
            return xmlAnswer(r);
        }
    }
    // Write under a temporary name, then rename, so a reader never sees half a picture.
    const std::pair<const std::string*, const std::string*> parts[] = {
        {&big, &files[0].content}, {&small, &files[1].content}};
    for (const auto& [name, content] : parts) {
        const auto target = std::filesystem::path(photoDir_) / *name;
        const auto tmp = target.string() + ".part";
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content->data(), static_cast<std::streamsize>(content->size()));
        out.close();
        std::error_code ec;
        if (!out || (std::filesystem::rename(tmp, target, ec), ec)) {
            std::filesystem::remove(tmp, ec);
            r.addError("Impossible d'enregistrer le cliché " + *name + ".");
            return xmlAnswer(r);
        }
    }
    auto lease = pool_.acquire();
    const ClientSqlResult res = executeClientWrite(lease.get(), textFromQueryValue(sql).text);
    if (!res.error.empty()) {
        r.addError(res.error);
        return xmlAnswer(r);
    }
    r.open("OutParams");
    r.element("NewID", std::to_string(res.newId));
    r.close("OutParams");
    return xmlAnswer(r);
}

HttpAnswer Endpoints::photo(const std::string& fileName) {
    HttpAnswer a;
    if (!isPhotoFileName(fileName)) {
        a.status = 404;
        a.contentType = "text/plain; charset=UTF-8";
        a.body = "Cliché introuvable.\n";
        return a;
    }
    std::ifstream in(std::filesystem::path(photoDir_) / fileName, std::ios::binary);
    if (!in) {
        a.status = 404;
        a.contentType = "text/plain; charset=UTF-8";
        a.body = "Cliché introuvable : " + fileName + "\n";
        return a;
    }
    std::ostringstream s;
    s << in.rdbuf();
    a.contentType = "image/jpeg";
    a.body = s.str();
    return a;
}

} // namespace zelvan
