#include "db/admin_commands.h"

#include "db/db_connection.h"
#include "db/migrate.h"
#include "db/postgres_setup.h"

#include <iostream>
#include <map>
#include <string>

namespace zelvan {
namespace {

const char* const kUsage =
    "Usage : zelvan-server init-db --db postgresql://PROPRIETAIRE@... --app-role ROLE\n"
    "                              [--demo --photos DOSSIER]\n"
    "        zelvan-server migrate --from FICHIER.db --to postgresql://PROPRIETAIRE@...\n"
    "                              [--app-role ROLE]\n"
    "\n"
    "init-db crée le schéma dans une base PostgreSQL vide, en tant que son propriétaire, et\n"
    "donne au rôle ROLE des serveurs (qui ne possède aucune table) la lecture et l'écriture\n"
    "des seules tables du contrôle, sous la sécurité par ligne de chaque concession.\n"
    "migrate copie toutes les tables d'une base SQLite dans une base PostgreSQL sans lignes\n"
    "(le schéma y est créé quand elle n'en a pas, avec --app-role), en une transaction.\n";

// "--name value" pairs and "--flag"s; false with a message on anything else.
bool readOptions(int argc, char** argv, std::map<std::string, std::string>& out) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--demo") {
            out[a] = "1";
        } else if ((a == "--db" || a == "--app-role" || a == "--photos" || a == "--from" ||
                    a == "--to") &&
                   i + 1 < argc) {
            out[a] = argv[++i];
        } else {
            std::cerr << "Option inconnue ou sans valeur : " << argumentForMessage(a) << "\n\n"
                      << kUsage;
            return false;
        }
    }
    return true;
}

} // namespace

int runAdminCommand(int argc, char** argv) {
    if (argc < 2)
        return -1;
    const std::string command = argv[1];
    if (command != "init-db" && command != "migrate")
        return -1;
    if (argc > 2 && (std::string(argv[2]) == "--help" || std::string(argv[2]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    std::map<std::string, std::string> o;
    if (!readOptions(argc, argv, o))
        return 2;
    if (command == "init-db") {
        if (!isPostgresTarget(o["--db"]) || o["--app-role"].empty() ||
            (o.count("--demo") != 0) != (o.count("--photos") != 0)) {
            std::cerr << "init-db : il faut --db postgresql://... et --app-role ROLE ; --demo va"
                         " avec --photos DOSSIER.\n\n"
                      << kUsage;
            return 2;
        }
        const std::string failure =
            initPostgres(o["--db"], o["--app-role"], o.count("--demo") ? &o["--photos"] : nullptr);
        if (!failure.empty()) {
            std::cerr << failure << "\n";
            return 1;
        }
        std::cout << (o.count("--demo") ? "Base de démonstration créée" : "Schéma créé")
                  << " ; les serveurs s'y connectent en tant que " << o["--app-role"] << ".\n";
        return 0;
    }
    if (o["--from"].empty() || o["--to"].empty()) {
        std::cerr << "migrate : il faut --from FICHIER.db et --to postgresql://...\n\n" << kUsage;
        return 2;
    }
    std::string report;
    const std::string failure = migrateToPostgres(o["--from"], o["--to"], o["--app-role"], report);
    std::cout << report;
    if (!failure.empty()) {
        std::cerr << failure << "\n";
        return 1;
    }
    std::cout << "Migration terminée : mêmes nombres de lignes dans chaque table.\n";
    return 0;
}

} // namespace zelvan
