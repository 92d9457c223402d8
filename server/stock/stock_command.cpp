#include "stock/stock_command.h"

#include "db/database.h"
#include "server_config.h"
#include "stock/stock_export.h"
#include "stock/stock_import.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace zelvan {
namespace {

const char* const kUsage =
    "Usage : zelvan-server --db BASE import --kind vo|vd|vn|cl --login IDENTIFIANT FICHIER.csv\n"
    "                      [--dry-run] [--skip-invalid]\n"
    "        zelvan-server --db BASE export --kind vo|vd|vn|cl --login IDENTIFIANT FICHIER.csv\n"
    "\n"
    "import lit le stock exporté par un autre logiciel (séparateur ; ou , lu sur l'en-tête,\n"
    "UTF-8 ou windows-1252, montants 12 500,50, dates 31/12/2024, colonnes nommées par les\n"
    "intitulés de l'écran ou par leurs noms de colonne) et l'écrit dans la concession du compte\n"
    "IDENTIFIANT (groupe SUPERADMINS), avec ses droits, en une transaction. Une ligne invalide\n"
    "fait refuser tout le fichier, avec la liste de toutes les lignes invalides ; --skip-invalid\n"
    "importe les lignes valides et signale les autres ; --dry-run vérifie sans rien écrire. Un\n"
    "véhicule dont le VIN ou l'immatriculation est déjà dans le stock est signalé et laissé de\n"
    "côté.\n"
    "export écrit les fiches de ce genre de la concession dans les mêmes colonnes.\n";

// The server's options that stand alone; every other one takes a value.
bool isSwitch(const std::string& a) {
    return a == "--demo" || a == "--insecure-http" || a == "--help" || a == "-h";
}

int wrong(const std::string& why) {
    std::cerr << why << "\n\n" << kUsage;
    return 2;
}

} // namespace

int runStockCommand(int argc, char** argv) {
    // The word is the first argument that is neither an option nor an option's value.
    int word = 1;
    while (word < argc && argv[word][0] == '-')
        word += isSwitch(argv[word]) ? 1 : 2;
    if (word >= argc)
        return -1;
    const std::string command = argv[word];
    if (command != "import" && command != "export")
        return -1;

    // --db from the options before the word, --config files read.
    ConfigArguments before = expandConfigArguments(word, argv);
    if (!before.error.empty()) {
        std::cerr << before.error << "\n";
        return 2;
    }
    for (const std::string& warning : before.warnings)
        std::cerr << warning << "\n";
    std::string target;
    for (std::size_t i = 1; i + 1 < before.args.size(); ++i)
        if (before.args[i] == "--db")
            target = before.args[i + 1];

    std::string kindWord, login, file;
    bool dryRun = false, skipInvalid = false;
    for (int i = word + 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (command == "import" && (a == "--dry-run" || a == "--skip-invalid")) {
            (a == "--dry-run" ? dryRun : skipInvalid) = true;
        } else if ((a == "--kind" || a == "--login") && i + 1 < argc) {
            (a == "--kind" ? kindWord : login) = argv[++i];
        } else if (a.starts_with("-") || !file.empty()) {
            return wrong(command + " : option inconnue ou sans valeur : " + a);
        } else {
            file = a;
        }
    }
    const auto kind = stockKindOf(kindWord);
    if (target.empty() || !kind || login.empty() || file.empty())
        return wrong(command + " : il faut --db BASE avant " + command +
                     ", puis --kind vo|vd|vn|cl, --login IDENTIFIANT et le fichier.");

    std::string error;
    if (!isPostgresTarget(target) && !std::filesystem::exists(target)) {
        std::cerr << "Base introuvable : " << target << "\n";
        return 1;
    }
    if (!upgradeSchema(target, error)) {
        std::cerr << "Mise à jour de la base impossible : " << error << "\n";
        return 1;
    }
    auto db = openConnection(target, false, error);
    if (!db) {
        std::cerr << error << "\n";
        return 1;
    }
    const auto who = accountOf(*db, login, error);
    if (!who) {
        std::cerr << error << "\n";
        return 1;
    }

    if (command == "export") {
        // Written beside its place and renamed: a failed export leaves no half file.
        const std::string part = file + ".part";
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "Fichier impossible à écrire : " << file << "\n";
            return 1;
        }
        const ExportReport report = StockExport::run(*db, *who, *kind, out);
        out.close();
        std::error_code ec;
        if (report.failure.empty() && !out.fail())
            std::filesystem::rename(part, file, ec);
        if (!report.failure.empty() || out.fail() || ec) {
            std::filesystem::remove(part, ec);
            std::cerr << (report.failure.empty() ? "Écriture du fichier impossible : " + file
                                                 : report.failure)
                      << "\n";
            return 1;
        }
        std::cout << "Export terminé : " << report.rows << " fiche(s) écrite(s) dans " << file
                  << ".\n";
        return 0;
    }

    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "Fichier illisible : " << file << "\n";
        return 1;
    }
    ImportOptions options;
    options.dryRun = dryRun;
    options.skipInvalid = skipInvalid;
    options.sourceName = std::filesystem::path(file).filename().string();
    // Each problem is printed as it is found: a file of many bad lines costs no memory.
    options.onProblem = [](const ImportProblem& p) { std::cout << p.text() << "\n"; };
    const ImportReport report = StockImport::run(*db, *who, *kind, in, options);
    const std::string summary = report.summary(*kind, options);
    if (report.outcome == ImportReport::Outcome::Refused) {
        std::cout << std::flush;
        std::cerr << summary << "\n";
        return 1;
    }
    std::cout << summary << "\n";
    return 0;
}

} // namespace zelvan
