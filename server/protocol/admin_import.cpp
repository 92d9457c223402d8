#include "protocol/admin_import.h"

#include "db/database.h"
#include "protocol/admin_page_frame.h"
#include "protocol/endpoint_table.h"
#include "session/sign_in_pages.h"
#include "stock/csv_reader.h"
#include "stock/stock_export.h"
#include "stock/stock_import.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <istream>
#include <sstream>
#include <streambuf>

namespace zelvan {
namespace {

const char* const kPage = "stock";

struct KindChoice {
    const char* word;
    const char* label;
};
constexpr std::array kKinds{
    KindChoice{"vo", "Véhicules d'occasion (VO)"},
    KindChoice{"vd", "Véhicules de direction ou de démonstration (VD)"},
    KindChoice{"vn", "Véhicules neufs (VN)"},
    KindChoice{"cl", "Clients (CL)"},
};

// A report page lists this many problems at most: a file of bad lines makes no page of its
// size. The command line lists them all.
constexpr std::size_t kShownProblems = 1000;

const char* kindLabel(StockKind kind) {
    return kKinds[static_cast<std::size_t>(kind)].label;
}

std::string kindSelect(const std::string& id) {
    std::string out = "<select name=\"genre\" id=\"" + id + "\" required>";
    for (const KindChoice& k : kKinds)
        out += std::string("<option value=\"") + k.word + "\">" + k.label + "</option>";
    return out + "</select>";
}

// The uploaded file read in place, without a copy.
class ViewBuffer : public std::streambuf {
public:
    explicit ViewBuffer(const std::string& text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

// Why the upload is no stock file to read, or empty. A spreadsheet's own file (.xlsx, .ods, a
// zip) or a PDF holds control bytes that no CSV has.
std::string fileProblem(const std::string& content) {
    if (content.empty())
        return "Aucun fichier choisi, ou fichier vide : choisissez le fichier CSV du stock.";
    for (char c : content) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F)
            return "Ce fichier n'est pas un texte : enregistrez le stock au format CSV (séparateur "
                   "; ou ,) depuis le tableur ou le logiciel d'origine.";
    }
    return {};
}

// The file's name as the audit keeps it: its last part, one printable line of UTF-8.
std::string sourceName(const std::string& given) {
    std::string name = given.substr(given.find_last_of("/\\") + 1);
    if (name.size() > 200)
        name.resize(200);
    name = utf8OrWindows1252(name);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return name.empty() ? std::string("fichier.csv") : name;
}

// The problems of one part of the report: bad lines, lines left out as in stock, and lines
// imported with a warning.
enum class ProblemPart { Invalid, Duplicate, Warning };
ProblemPart partOf(const ImportProblem& p) {
    return p.warning     ? ProblemPart::Warning
           : p.duplicate ? ProblemPart::Duplicate
                         : ProblemPart::Invalid;
}

std::string problemRows(const std::vector<ImportProblem>& problems, ProblemPart part) {
    std::string out = "<table>\n<tr><th>Ligne</th><th>Colonne</th><th>Valeur</th><th>Motif</th>"
                      "</tr>\n";
    for (const ImportProblem& p : problems)
        if (partOf(p) == part)
            out += "<tr><td class=\"number\">" + std::to_string(p.line) + "</td><td>" +
                   htmlEscape(p.column) + "</td><td>" + htmlEscape(p.value) + "</td><td>" +
                   htmlEscape(p.reason) + "</td></tr>\n";
    return out + "</table>\n";
}

std::string countRow(const char* label, const std::string& value) {
    return std::string("<tr><th>") + label + "</th><td>" + value + "</td></tr>\n";
}

// A key of one use that the form carries: a second post of the same form (a reload of the
// report, a double click) finds it recorded with the import and writes nothing again.
std::string formUseKey() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool isFormUseKey(const std::string& key) {
    return key.size() == 32 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

HttpAnswer formPage(const EndpointRequest& request, const SessionUser& user) {
    const std::string body =
        doneNotice(request) +
        "<form class=\"panel\" method=\"post\" action=\"importer\""
        " enctype=\"multipart/form-data\">\n" +
        tokenField(user) + "<input type=\"hidden\" name=\"cle\" value=\"" + formUseKey() + "\">\n" +
        formRow("Genre de fiches", "genre", kindSelect("genre")) +
        formRow("Fichier CSV", "fichier",
                "<input type=\"file\" id=\"fichier\" name=\"fichier\""
                " accept=\".csv,.txt,text/csv,text/plain\" required>") +
        formRow("Options", "essai",
                "<fieldset><label><input type=\"checkbox\" id=\"essai\" name=\"essai\" "
                "value=\"1\"> Vérifier seulement</label><label><input type=\"checkbox\" "
                "name=\"ignorer\" value=\"1\"> Importer les lignes valides</label></fieldset>") +
        "<button type=\"submit\">Importer</button>\n</form>\n"
        "<p class=\"muted\">La première ligne du fichier nomme les colonnes par les intitulés de "
        "l'écran ou par leurs noms de colonne, séparées par « ; » ou « , » ; texte UTF-8 ou "
        "windows-1252 ; "
        "montants 12 500,50 et dates 31/12/2024. Les fiches vont à la concession " +
        htmlEscape(user.concession) +
        ". Un fichier dont une ligne est invalide est refusé en entier, sauf avec « Importer les "
        "lignes valides » ; « Vérifier seulement » n'écrit rien. Un véhicule dont le VIN ou "
        "l'immatriculation est déjà en stock est laissé de côté ; s'il est en stock dans une "
        "autre concession du groupe, il est importé et signalé, ou laissé de côté si la "
        "concession refuse les véhicules en double. " +
        std::to_string(kMaxUploadBytes >> 20) +
        " Mo au plus ; au-delà, la commande zelvan-server import lit le fichier.</p>\n"
        "<h2>Export</h2>\n<form class=\"inline\" method=\"get\" action=\"export\">"
        "<label for=\"genre-export\">Genre de fiches</label> " +
        kindSelect("genre-export") +
        " <button type=\"submit\">Télécharger le fichier CSV</button></form>\n"
        "<p class=\"muted\">Les mêmes colonnes que l'import lit : l'export réimporté dans une "
        "base sans ce stock donne le même stock.</p>\n";
    return adminPage(user, kPage, "Import du stock", body);
}

HttpAnswer exportDownload(DbConnection& db, const EndpointRequest& request,
                          const SessionUser& user) {
    const auto kind = stockKindOf(queryField(request, "genre").value_or(""));
    if (!kind)
        return adminRefusal(user, kPage, 400,
                            "Genre de fiches inconnu : choisissez VO, VD, VN ou CL.", kPage);
    std::ostringstream out;
    const ExportReport report = StockExport::run(db, user, *kind, out);
    if (!report.failure.empty())
        return adminRefusal(user, kPage, 500, report.failure, kPage);
    HttpAnswer a{200, "text/csv; charset=UTF-8", out.str(), {}, {}};
    const std::string word = kKinds[static_cast<std::size_t>(*kind)].word;
    a.disposition = "attachment; filename=\"stock-" + word + ".csv\"";
    return a;
}

HttpAnswer reportPage(const SessionUser& user, StockKind kind, const std::string& fileName,
                      const ImportOptions& options, const ImportReport& report,
                      const std::vector<ImportProblem>& shown, long notShown) {
    using Outcome = ImportReport::Outcome;
    const bool refused = report.outcome == Outcome::Refused;
    std::string summary;
    if (refused && report.failure.empty())
        summary = "Import refusé : " + std::to_string(report.invalid) +
                  " ligne(s) invalide(s) sur " + std::to_string(report.lines) +
                  " ; rien n'a été importé (« Importer les lignes valides » importe les autres).";
    else
        summary = report.summary(kind, options);
    std::string message;
    for (std::size_t at = 0; at <= summary.size();) {
        const std::size_t end = std::min(summary.find('\n', at), summary.size());
        message += (message.empty() ? "" : "<br>") + htmlEscape(summary.substr(at, end - at));
        at = end + 1;
    }
    std::string body =
        std::string("<p class=\"message ") + (refused ? "error" : "done") + "\">" + message +
        "</p>\n<table>\n" + countRow("Fichier", htmlEscape(fileName)) +
        countRow("Genre de fiches", kindLabel(kind)) +
        countRow("Lignes lues", std::to_string(report.lines)) +
        countRow(report.outcome == Outcome::Checked ? "Importables" : "Importées",
                 refused ? "0" : std::to_string(report.imported)) +
        countRow("Lignes invalides", std::to_string(report.invalid)) +
        countRow("Déjà en stock", std::to_string(report.duplicates)) +
        countRow("En double dans le groupe, importées", std::to_string(report.warned)) +
        "</table>\n";
    const auto any = [&](ProblemPart part) {
        for (const ImportProblem& p : shown)
            if (partOf(p) == part)
                return true;
        return false;
    };
    if (any(ProblemPart::Invalid))
        body +=
            std::string("<h2>Lignes invalides</h2>\n") +
            (refused || !options.skipInvalid ? "" : "<p class=\"muted\">Laissées de côté.</p>\n") +
            problemRows(shown, ProblemPart::Invalid);
    if (any(ProblemPart::Duplicate))
        body += "<h2>Déjà en stock : laissées de côté</h2>\n" +
                problemRows(shown, ProblemPart::Duplicate);
    if (any(ProblemPart::Warning))
        body += "<h2>En stock dans une autre concession : importées</h2>\n" +
                problemRows(shown, ProblemPart::Warning);
    if (notShown > 0)
        body += "<p class=\"message error\">Et " + std::to_string(notShown) +
                " autre(s) problème(s) non affiché(s) : la commande zelvan-server import les "
                "énumère tous.</p>\n";
    body += "<p><a class=\"button secondary\" href=\"stock\">Importer un autre fichier</a></p>\n";
    return adminPage(user, kPage, "Compte rendu de l'import", body, refused ? 400 : 200);
}

} // namespace

std::optional<HttpAnswer> stockPageReply(DbConnection& db, std::string_view name,
                                         const EndpointRequest& request, const SessionUser& user) {
    if (name == kPage)
        return formPage(request, user);
    if (name == "export")
        return exportDownload(db, request, user);
    return std::nullopt;
}

HttpAnswer stockImportReply(DbConnection& db, const EndpointRequest& request,
                            const SessionUser& user) {
    const auto refuse = [&](int status, const std::string& message) {
        return adminRefusal(user, kPage, status, message, kPage);
    };
    if (request.bodyTooLarge)
        return refuse(413, "Fichier trop volumineux : " + std::to_string(kMaxUploadBytes >> 20) +
                               " Mo au plus par cette page. Importez un fichier plus grand avec "
                               "la commande zelvan-server import, ou en plusieurs fichiers.");
    if (!formTokenMatches(user, request))
        return refuse(403, "Formulaire refusé : jeton de sécurité absent ou périmé. Rechargez "
                           "la page et recommencez.");
    const auto kind = stockKindOf(formField(request, "genre").value_or(""));
    if (!kind)
        return refuse(400, "Genre de fiches inconnu : choisissez VO, VD, VN ou CL.");
    if (request.files.size() != 1 || request.files.front().field != "fichier")
        return refuse(400, "Envoyez un seul fichier CSV, dans le champ « Fichier CSV ».");
    const UploadedFile& file = request.files.front();
    if (std::string problem = fileProblem(file.content); !problem.empty())
        return refuse(400, problem);

    const std::string useKey = formField(request, "cle").value_or("");
    if (!isFormUseKey(useKey))
        return refuse(400, "Formulaire incomplet : rechargez la page et recommencez.");
    // The key lives with the control's request keys, under a prefix of its own.
    const std::string recorded = "import:" + useKey;
    {
        Statement seen(db, "SELECT 1 FROM tRequestKeys WHERE RequestKey = ?");
        seen.bind(1, recorded);
        if (seen.step())
            return refuse(409, "Ce formulaire a déjà servi : l'import a eu lieu et n'est pas "
                               "refait. Rechargez la page d'import pour un autre fichier.");
    }

    ImportOptions options;
    options.beforeCommit = [&](DbConnection& conn, std::string& error) {
        Statement keep(conn, std::string("INSERT INTO tRequestKeys (RequestKey, idUser, At, Reply,"
                                         " Digest) VALUES (?, ?, ") +
                                 nowSeconds(conn) + ", '', NULL)");
        keep.bind(1, recorded);
        keep.bind(2, static_cast<long long>(user.idUser));
        if (!keep.run()) {
            error = "clé du formulaire non enregistrée : " + conn.errorMessage();
            return false;
        }
        return true;
    };
    options.dryRun = formField(request, "essai").has_value();
    options.skipInvalid = formField(request, "ignorer").has_value();
    options.sourceName = sourceName(file.fileName);
    std::vector<ImportProblem> shown;
    long notShown = 0;
    options.onProblem = [&](const ImportProblem& p) {
        if (shown.size() < kShownProblems)
            shown.push_back(p);
        else
            ++notShown;
    };
    ViewBuffer buffer(file.content);
    std::istream in(&buffer);
    const ImportReport report = StockImport::run(db, user, *kind, in, options);
    return reportPage(user, *kind, options.sourceName, options, report, shown, notShown);
}

} // namespace zelvan
