#include "migrate_photos_command.h"

#include "server_config.h"
#include "storage/photo_migration.h"
#include "storage/photo_storage.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zelvan {
namespace {

const char* const kUsage =
    "Usage : zelvan-server migrate-photos --from DOSSIER --to s3://SEAU/PREFIXE\n"
    "                                     [--config FICHIER] [--jobs N]\n"
    "\n"
    "migrate-photos copie chaque cliché du dossier dans le stockage objet, puis le relit\n"
    "(taille et empreinte MD5) ; un cliché déjà là, de même taille et de même MD5, est laissé\n"
    "tel quel, un cliché absent ou différent est copié. La commande peut donc être relancée :\n"
    "une deuxième fois, elle ne copie rien. L'adresse, la région et les clés du stockage\n"
    "viennent du fichier de --config (s3-endpoint, s3-region, s3-access-key-id,\n"
    "s3-secret-access-key, s3-session-token) ou de l'environnement (AWS_ENDPOINT_URL,\n"
    "AWS_REGION, AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY, AWS_SESSION_TOKEN), jamais de la\n"
    "ligne de commande. --jobs : clichés copiés à la fois (8 par défaut).\n";

int wrong(const std::string& why) {
    std::cerr << why << "\n\n" << kUsage;
    return 2;
}

} // namespace

int runMigratePhotos(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "migrate-photos")
        return -1;
    std::string from, to, configFile;
    long jobs = 8;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a.rfind("--s3-", 0) == 0) {
            // Named without its value, which may be a secret.
            std::cerr << "L'option " << a.substr(0, a.find('='))
                      << " ne se donne pas sur la ligne de commande, que tout utilisateur de la"
                         " machine peut lire : mettez-la dans le fichier de --config ou dans "
                         "l'environnement.\n";
            return 2;
        }
        if ((a != "--from" && a != "--to" && a != "--config" && a != "--jobs") || i + 1 >= argc)
            return wrong("migrate-photos : option inconnue ou sans valeur : " + a);
        const std::string value = argv[++i];
        if (a == "--from") {
            from = value;
        } else if (a == "--to") {
            to = value;
        } else if (a == "--config") {
            configFile = value;
        } else {
            char* end = nullptr;
            jobs = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || jobs < 1 || jobs > 64)
                return wrong("migrate-photos : --jobs attend un nombre de 1 à 64 : " + value);
        }
    }
    // The store's lines of a service's file; its other options are the server's.
    ObjectStoreSettings settings;
    if (!configFile.empty()) {
        std::string error;
        const std::vector<std::string> lines = readConfigFile(configFile, error);
        if (!error.empty()) {
            std::cerr << error << "\n";
            return 2;
        }
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            std::string* field = lines[i] == "--s3-endpoint"            ? &settings.endpoint
                                 : lines[i] == "--s3-region"            ? &settings.region
                                 : lines[i] == "--s3-access-key-id"     ? &settings.accessKeyId
                                 : lines[i] == "--s3-secret-access-key" ? &settings.secretAccessKey
                                 : lines[i] == "--s3-session-token"     ? &settings.sessionToken
                                                                        : nullptr;
            if (field)
                *field = lines[++i];
        }
    }
    if (from.empty() || to.empty())
        return wrong("migrate-photos : il faut --from DOSSIER et --to s3://SEAU/PREFIXE.");
    if (!isObjectStoreAddress(from) && !std::filesystem::is_directory(from)) {
        std::cerr << "Dossier introuvable : " << from << "\n";
        return 1;
    }
    struct stat st {};
    if (!configFile.empty() && ::stat(configFile.c_str(), &st) == 0 && (st.st_mode & S_IROTH))
        std::cerr << "Attention : " << configFile
                  << " est lisible par tous les utilisateurs de la machine ; il peut contenir le "
                     "secret du stockage (chmod o-r "
                  << configFile << ").\n";
    settings = settings.withEnvironment();
    std::string error;
    std::unique_ptr<PhotoStorage> source = openPhotoStorage(from, settings, error);
    std::unique_ptr<PhotoStorage> target = source ? openPhotoStorage(to, settings, error) : nullptr;
    if (!target) {
        std::cerr << error << "\n";
        return 1;
    }
    const PhotoMigration done = migratePhotos(*source, *target, static_cast<int>(jobs));
    for (const std::string& failure : done.failures)
        std::cerr << failure << "\n";
    std::cout << "Clichés copiés : " << done.copied
              << " ; déjà présents et identiques : " << done.alreadyThere
              << " ; en échec : " << done.failures.size() << ".\n";
    return done.ok() ? 0 : 1;
}

} // namespace zelvan
