#include "db/admin_commands.h"

#include "db/database.h"
#include "db/database_copy.h"
#include "db/db_connection.h"
#include "db/migrate.h"
#include "db/postgres_setup.h"
#include "db/structure_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace zelvan {
namespace {

const char* const kUsage =
    "Usage : zelvan-server init-db --db postgresql://PROPRIETAIRE@... --app-role ROLE\n"
    "                              [--demo --photos DOSSIER] [--backup-role ROLE]\n"
    "        zelvan-server migrate --from FICHIER.db --to postgresql://PROPRIETAIRE@...\n"
    "                              [--app-role ROLE]\n"
    "        zelvan-server upgrade-db --db postgresql://PROPRIETAIRE@... [--app-role ROLE]\n"
    "                                 [--backup-role ROLE]\n"
    "Chacune lit aussi --config FICHIER (db = ..., app-role = ..., backup-role = ... ; pour\n"
    "migrate, db tient lieu de --to) : le mot de passe du propriétaire n'a pas à paraître\n"
    "sur la ligne de commande.\n"
    "\n"
    "init-db crée le schéma dans une base PostgreSQL vide, en tant que son propriétaire, et\n"
    "donne au rôle ROLE des serveurs (qui ne possède aucune table) la lecture et l'écriture\n"
    "des seules tables du contrôle, sous la sécurité par ligne de chaque concession.\n"
    "migrate copie toutes les tables d'une base SQLite dans une base PostgreSQL sans lignes\n"
    "(le schéma y est créé quand elle n'en a pas, avec --app-role), en une transaction.\n"
    "upgrade-db met le schéma d'une base PostgreSQL faite par une version antérieure à celle\n"
    "de ce programme, en tant que son propriétaire, en une transaction, et redonne au rôle\n"
    "des serveurs (par défaut celui qui a déjà leurs droits) ceux de cette version.\n"
    "--backup-role donne au rôle de sauvegarde la lecture de toutes les tables (zelvan-server\n"
    "backup --backup-db) ; un superutilisateur le crée d'abord : CREATE ROLE zelvan_backup\n"
    "LOGIN BYPASSRLS; ALTER ROLE zelvan_backup SET default_transaction_read_only = on;\n";

// "--name value" pairs and "--flag"s; false with a message on anything else.
bool readOptions(int argc, char** argv, std::map<std::string, std::string>& out) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--demo") {
            out[a] = "1";
        } else if ((a == "--db" || a == "--app-role" || a == "--photos" || a == "--from" ||
                    a == "--to" || a == "--backup-role") &&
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

// The entry lines of a file's text (no comment, no blank line).
std::vector<std::string> entryLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.front() != '#')
            out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
}

// The lines of `a` that `b` lacks, one a line.
std::string missingFrom(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    std::string text;
    for (const std::string& line : out)
        text += line + "\n";
    return text;
}

// The SUPERADMINS account `login`: its id and dealership; false with the refusal.
bool importingAdministrator(DbConnection& db, const std::string& login, long long& idUser,
                            std::string& concession, std::string& refusal) {
    Statement st(db, "SELECT u.idUser, u.Concession FROM tUsers u"
                     " JOIN tUserGroups m ON m.idUser = u.idUser"
                     " JOIN tGroups g ON g.idGroup = m.idGroup"
                     " WHERE u.Login = ? AND g.GroupName = 'SUPERADMINS'");
    st.bind(1, login);
    if (st.step()) {
        idUser = st.integer(0);
        concession = st.raw(1);
        return true;
    }
    refusal = st.failed() ? "Base illisible : " + db.errorMessage()
                          : "Import refusé : " + login +
                                " n'est pas un compte du groupe SUPERADMINS. Rien n'a été changé.";
    return false;
}

} // namespace

int exportStructure(const std::string& target, const std::string& file) {
    std::string error;
    if (!isPostgresTarget(target) && !std::filesystem::exists(target)) {
        std::cerr << "Base introuvable : " << target << "\n";
        return 1;
    }
    auto db = openConnection(target, false, error);
    StructureDescription d;
    if (!db || !readStoredStructure(*db, d, error)) {
        std::cerr << "Lecture de la description impossible : " << error << "\n";
        return 1;
    }
    const std::string text = writeStructureFile(d);
    if (file == "-") {
        std::cout << text << std::flush;
        return 0;
    }
    // Written beside it, then renamed: a failed export leaves the older file whole.
    const std::string part = file + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(part, ec);
            std::cerr << "Écriture impossible : " << file << "\n";
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(part, file, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        std::cerr << "Écriture impossible : " << file << "\n";
        return 1;
    }
    std::cout << "Description écrite : " << file << " (" << d.entries.size() << " entrées, "
              << d.groups.size() << " groupes, "
              << d.lists.size() + d.options.size() + d.models.size() << " entrées de listes).\n";
    return 0;
}

int importStructure(const std::string& target, const std::string& login, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    if (in.is_open())
        content << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        std::cerr << "Fichier illisible : " << file << "\n";
        return 1;
    }
    const std::string text = content.str();
    std::vector<std::string> errors;
    const StructureDescription d = readStructureFile(text, errors);
    if (!isPostgresTarget(target) && !std::filesystem::exists(target)) {
        std::cerr << "Base introuvable : " << target << "\n";
        return 1;
    }
    std::string error;
    auto connection = openConnection(target, false, error);
    if (!connection) {
        std::cerr << error << "\n";
        return 1;
    }
    DbConnection& db = *connection;
    long long idUser = 0;
    std::string concession;
    if (!importingAdministrator(db, login, idUser, concession, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    db.beginScope(concession);
    if (!db.begin(error)) {
        std::cerr << "Base indisponible : " << error << "\n";
        return 1;
    }
    const auto refuse = [&db](const std::string& why) {
        db.rollback();
        db.endScope();
        std::cerr << why;
        return 1;
    };
    // The lines that could be read are checked too: one refusal lists everything.
    const std::vector<std::string> more = checkStructure(db, d);
    errors.insert(errors.end(), more.begin(), more.end());
    std::stable_sort(errors.begin(), errors.end(), [](const std::string& a, const std::string& b) {
        const auto lineOf = [](const std::string& e) {
            return e.rfind("ligne ", 0) == 0 ? std::atoi(e.c_str() + 6) : 0;
        };
        return lineOf(a) < lineOf(b);
    });
    if (!errors.empty()) {
        std::string why = "Import refusé, rien n'a été changé : " + std::to_string(errors.size()) +
                          (errors.size() == 1 ? " erreur" : " erreurs") + " dans " + file + "\n";
        for (const std::string& e : errors)
            why += "  " + e + "\n";
        return refuse(why);
    }
    StructureDescription before;
    if (!readStoredStructure(db, before, error))
        return refuse("Lecture de la description impossible : " + error + "\n");
    const std::vector<std::string> oldLines = entryLines(writeStructureFile(before)),
                                   newLines = entryLines(writeStructureFile(d));
    if (oldLines == newLines) {
        db.rollback();
        db.endScope();
        std::cout << "Description inchangée : rien à importer.\n";
        return 0;
    }
    bool ok = storeStructure(db, d, error);
    if (ok) {
        // One row for the import: the lines it removed and the lines it added.
        Statement st(db, std::string("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey,"
                                     " OldValues, NewValues) VALUES (") +
                             nowText(db) + ", ?, 'IMPORT', 'tStructure', ?, ?, ?)");
        st.bind(1, idUser);
        st.bind(2, std::filesystem::path(file).filename().string());
        st.bind(3, missingFrom(oldLines, newLines));
        st.bind(4, missingFrom(newLines, oldLines));
        ok = st.run();
        if (!ok)
            error = db.errorMessage();
    }
    if (!ok || !db.commit(error))
        return refuse("Import impossible, rien n'a été changé : " + error + "\n");
    db.endScope();
    std::cout << "Description importée : " << d.entries.size() << " entrées, " << d.groups.size()
              << " groupes, " << d.lists.size() + d.options.size() + d.models.size()
              << " entrées de listes.\n";
    return 0;
}

namespace {

// --backup-role: the role's reading of every table, once the schema is there. The exit status.
int grantBackup(std::map<std::string, std::string>& o) {
    if (o["--backup-role"].empty())
        return 0;
    if (const std::string failure = grantBackupRole(o["--db"], o["--backup-role"]);
        !failure.empty()) {
        std::cerr << failure << "\n";
        return 1;
    }
    std::cout << "Le rôle de sauvegarde " << o["--backup-role"] << " lit toutes les tables.\n";
    return 0;
}

} // namespace

int runAdminCommand(int argc, char** argv) {
    if (argc < 2)
        return -1;
    const std::string command = argv[1];
    if (command != "init-db" && command != "migrate" && command != "upgrade-db")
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
        return grantBackup(o);
    }
    if (command == "upgrade-db") {
        if (!isPostgresTarget(o["--db"]) || o.count("--demo") || o.count("--photos") ||
            o.count("--from") || o.count("--to")) {
            std::cerr << "upgrade-db : il faut --db postgresql://... (une base SQLite est mise à"
                         " jour par le serveur à son démarrage).\n\n"
                      << kUsage;
            return 2;
        }
        std::string report;
        const std::string failure = upgradePostgres(o["--db"], o["--app-role"], report);
        if (!failure.empty()) {
            std::cerr << failure << "\n";
            return 1;
        }
        std::cout << report;
        return grantBackup(o);
    }
    if (o["--to"].empty())
        o["--to"] = o["--db"];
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
