#include "protocol/record_replies.h"

#include "protocol/client_sql.h"
#include "protocol/history_page.h"
#include "protocol/refusals.h"
#include "protocol/request_checks.h"
#include "protocol/xml_reply.h"
#include "session/landing_record.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace zelvan {
namespace {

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

// A record not stored yet: every column of the table present and empty, but for the values
// given; false when the table's columns could not be read (nothing written then).
bool writeEmptyRecord(XmlReply& r, DbConnection& db, const std::string& table,
                      const std::string& element,
                      const std::vector<std::pair<std::string, std::string>>& values = {}) {
    Statement st(db, "SELECT * FROM " + table + " LIMIT 0");
    if (!st)
        return false;
    r.open(element);
    for (int i = 0; i < st.columnCount(); ++i) {
        const std::string name = st.columnName(i);
        std::string value;
        for (const auto& [column, given] : values)
            if (column == name)
                value = given;
        r.element(name, value);
    }
    return true;
}

// Every row of a statement as an entry of a section; false when the statement failed (then
// the section is not whole).
bool writeRows(XmlReply& r, Statement& st, const std::string& section, const std::string& entry) {
    r.open(section);
    while (st.step()) {
        r.open(entry);
        writeRow(r, st);
        r.close(entry);
    }
    r.close(section);
    return !st.failed();
}

// A whole query as a section of entries; false when it failed.
bool writeSection(XmlReply& r, DbConnection& db, const std::string& section,
                  const std::string& entry, const std::string& sql,
                  const std::string& concession = {}) {
    Statement st(db, sql);
    if (!concession.empty())
        st.bind(1, concession);
    return writeRows(r, st, section, entry);
}

// A reply the database could not give whole: only the error, never a part of the reply read
// as the whole (an empty cost grid, a record that does not exist).
HttpAnswer unavailable(const char* root) {
    XmlReply r(root);
    r.addError(std::string(kDatabaseUnavailable) + ".");
    return xmlAnswer(r);
}

// The identifier of the record a read of the session's user asks for in `key`; false, with the
// error in `r`, when the request is another user's or the identifier is not a number.
bool recordId(XmlReply& r, const DecodedTarget& t, const SessionUser& user, std::string_view key,
              const std::string& what, long long& id) {
    if (!sameUser(r, t, user))
        return false;
    const std::string idText = param(t, key);
    if (parseId(idText, id))
        return true;
    r.addError("Identifiant de " + what + " invalide : \"" + idText + "\".");
    return false;
}

} // namespace

HttpAnswer infoStructReply(EndpointContext& context, const EndpointRequest& request,
                           const SessionUser& user) {
    const DecodedTarget& t = request.target;
    XmlReply r("AxInfoStruct");
    if (!sameDealership(r, t, user))
        return xmlAnswer(r);
    auto lease = context.pool().acquire(user.concession);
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
    return st.failed() ? unavailable("AxInfoStruct") : xmlAnswer(r);
}

HttpAnswer infoEquipReply(EndpointContext& context, const EndpointRequest& request,
                          const SessionUser& user) {
    const DecodedTarget& t = request.target;
    XmlReply r("AxInfoEquip");
    if (!sameDealership(r, t, user))
        return xmlAnswer(r);
    auto lease = context.pool().acquire(user.concession);
    DbConnection& db = lease.get();
    const std::string& concession = user.concession;
    // Parameter lists, with the sites as list SITE; entries of one type stay together.
    bool whole =
        writeSection(r, db, "ParsS", "Pars",
                     "SELECT type, text FROM ("
                     " SELECT upper(RubricType) AS type, RubricText AS text, RubricIndex AS k1,"
                     " idRubric AS k2 FROM ListRubrics"
                     " UNION ALL SELECT 'SITE', Site, 0, 0 FROM tSites"
                     "  WHERE Concession = ?1) AS entries"
                     " ORDER BY type, k1, k2, text",
                     concession);
    whole = whole && writeSection(r, db, "MarksS", "Marks",
                                  "SELECT DISTINCT VMarque AS vMark FROM ListModels ORDER BY 1");
    whole =
        whole &&
        writeSection(r, db, "ModelsS", "Models",
                     "SELECT DISTINCT upper(VMarque) AS vMark, VModele AS vModel FROM ListModels"
                     " ORDER BY 1, 2");
    whole =
        whole &&
        writeSection(r, db, "VNMarksS", "VNMarks",
                     "SELECT DISTINCT VMarque AS vnMark FROM ListVersions WHERE VConcession = ?1"
                     " ORDER BY 1",
                     concession);
    whole = whole &&
            writeSection(
                r, db, "VNModelsS", "VNModels",
                "SELECT DISTINCT upper(VMarque) AS vnMark, VModele AS vnModel FROM ListVersions"
                " WHERE VConcession = ?1 ORDER BY 1, 2",
                concession);
    whole = whole &&
            writeSection(
                r, db, "VNVersionsS", "VNVersions",
                "SELECT DISTINCT upper(VModele) AS vnModel, VVersion AS vnVers FROM ListVersions"
                " WHERE VConcession = ?1 ORDER BY 1, 2",
                concession);
    // Option lists: one section per list, named after it.
    Statement lists(db, "SELECT DISTINCT OptionList FROM ListOptions ORDER BY 1");
    while (lists.step()) {
        const std::string name = lists.text(0);
        Statement st(db,
                     "SELECT eText, Abbr FROM ListOptions WHERE OptionList = ? ORDER BY idOption");
        st.bind(1, name);
        whole = whole && writeRows(r, st, name + "S", name);
    }
    whole = whole && !lists.failed();
    whole =
        whole && writeSection(r, db, "InfoSiteS", "InfoSite",
                              "SELECT Site, MontantFraisDossier FROM tSites WHERE Concession = ?1"
                              " ORDER BY Site",
                              concession);
    return whole ? xmlAnswer(r) : unavailable("AxInfoEquip");
}

HttpAnswer infoVOReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user) {
    XmlReply r("AxInfoVO");
    long long idTVO = 0;
    if (!recordId(r, request.target, user, "idTVO", "véhicule", idTVO))
        return xmlAnswer(r);
    const std::string idText = param(request.target, "idTVO");
    auto lease = context.pool().acquire(user.concession);
    DbConnection& db = lease.get();
    // The record first, then the user's elements, then what hangs on the record: the
    // control looks children up inside "tVO" by their first occurrence.
    long long idVO = 0;
    if (idTVO < 0) {
        // The kind asked for is the negated identifier.
        if (!writeEmptyRecord(r, db, "tVehicles", "tVO", {{"TypeVO", std::to_string(-idTVO)}}))
            return unavailable("AxInfoVO");
        r.element("idtVO", "");
        r.close("tVO");
    } else {
        Statement st(db, "SELECT idTVO AS idtVO, v.*, (SELECT sum(MontantHT) FROM \"tVO - Frevo\" f"
                         " WHERE f.idVO = v.idVO) AS FrevoLignes FROM tVehicles v"
                         " WHERE idTVO = ? AND Concession = ?");
        st.bind(1, idTVO);
        st.bind(2, user.concession);
        if (!st.step()) {
            if (st.failed())
                return unavailable("AxInfoVO");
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

    Statement f(
        db,
        "SELECT idFrevo, DateFrevo, LibelleFrevo, NComptable, NomFournisseur, NFacture,"
        " TypeFrevo, MontantHT FROM \"tVO - Frevo\" WHERE idVO = ? ORDER BY DateFrevo, idFrevo");
    f.bind(1, idVO);
    if (!writeRows(r, f, "FrevoS", "Frevo"))
        return unavailable("AxInfoVO");
    Statement im(db, "SELECT NomImage, DateImage, NumImage FROM \"tVO - Liens Images\""
                     " WHERE idVO = ? ORDER BY NumImage, idImage");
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
    if (im.failed())
        return unavailable("AxInfoVO");
    if (idTVO > 0)
        rememberRecord(db, user, kLastVehicle, idTVO);
    return xmlAnswer(r);
}

HttpAnswer infoCLReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user) {
    XmlReply r("AxInfoCL");
    long long id = 0;
    if (!recordId(r, request.target, user, "idClient", "client", id))
        return xmlAnswer(r);
    const std::string idText = param(request.target, "idClient");
    auto lease = context.pool().acquire(user.concession);
    DbConnection& db = lease.get();
    if (id < 0) {
        if (!writeEmptyRecord(r, db, "tClients", "TVC"))
            return unavailable("AxInfoCL");
        r.close("TVC");
    } else {
        Statement st(db, "SELECT * FROM tClients WHERE idClient = ? AND Concession = ?");
        st.bind(1, id);
        st.bind(2, user.concession);
        if (!st.step()) {
            if (st.failed())
                return unavailable("AxInfoCL");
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
    if (!writeRows(r, a, "TActS", "TAct"))
        return unavailable("AxInfoCL");
    if (id > 0)
        rememberRecord(db, user, kLastCustomer, id);
    return xmlAnswer(r);
}

HttpAnswer queryReply(EndpointContext& context, const EndpointRequest& request,
                      const SessionUser& user) {
    const DecodedTarget& t = request.target;
    XmlReply r("AxQuery");
    if (t.count("SQL") != 1) {
        r.addError("Il faut exactement une requête SQL.");
        return xmlAnswer(r);
    }
    const TextFromQuery sql = textFromQueryValue(*t.find("SQL"));
    auto lease = context.pool().acquire(user.concession);
    const ClientSqlResult res = executeClientQuery(lease.get(), context.views(), user, sql.text);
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

HttpAnswer historyReply(EndpointContext& context, const EndpointRequest& request,
                        const SessionUser& user) {
    auto lease = context.pool().acquire(user.concession);
    return historyPage(lease.get(), request.target, user);
}

} // namespace zelvan
