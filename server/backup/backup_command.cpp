#include "backup/backup_command.h"

#include "db/database_copy.h"
#include "protocol/photo_store.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace zelvan {
namespace {

namespace fs = std::filesystem;

constexpr char kManifest[] = "manifest";
constexpr char kFormat[] = "zelvan-sauvegarde 1";

// The SHA-256 of a file in hexadecimal; empty when it cannot be read.
std::string digestOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    if (in.bad())
        return {};
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, hash);
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

std::string utcNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

struct Manifest {
    std::string database;                                   // the copy's file name
    std::vector<std::pair<std::string, std::string>> files; // digest, path in the folder
};

// Reads the manifest of `dir`; false and `error` when it is missing or malformed.
bool readManifest(const fs::path& dir, Manifest& m, std::string& error) {
    std::ifstream in(dir / kManifest);
    if (!in) {
        error = "Sauvegarde incomplète ou absente : pas de manifeste dans " + dir.string() + ".";
        return false;
    }
    std::string line;
    if (!std::getline(in, line) || line != kFormat) {
        error = "Manifeste illisible : " + (dir / kManifest).string() + ".";
        return false;
    }
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value, path;
        words >> key >> value;
        if (key == "base")
            m.database = value;
        if (key != "sha256")
            continue;
        std::getline(words >> std::ws, path);
        // Paths stay inside the backup's folder.
        if (value.size() != 64 || path.empty() || path.find("..") != std::string::npos ||
            path.front() == '/') {
            error = "Manifeste illisible : ligne « " + line + " ».";
            return false;
        }
        m.files.emplace_back(value, path);
    }
    if (m.database.empty()) {
        error = "Manifeste illisible : la base n'y est pas nommée.";
        return false;
    }
    return true;
}

std::string writeBackup(const BackupPlace& place, const std::string& version, std::string& report) {
    const fs::path dir(place.dir);
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_empty(dir, ec))
        return "Sauvegarde refusée : le dossier " + place.dir +
               " n'est pas vide (une sauvegarde n'en remplace pas une autre).";
    fs::create_directories(dir, ec);
    if (ec)
        return "Dossier impossible à créer : " + place.dir + " (" + ec.message() + ")";
    // The database first, then the photos it links: a photo is stored before its link, so
    // every photo the copy names is in the folder by then.
    DatabaseCopy copy;
    if (std::string why =
            copyDatabase(place.backupDb.empty() ? place.db : place.backupDb, place.dir, copy);
        !why.empty())
        return why;
    std::vector<std::string> missing;
    std::string error;
    const std::unique_ptr<PhotoStorage> photos = openPhotoStorage(place.photos, place.store, error);
    if (!photos)
        return error;
    if (std::string why = copyPhotoFiles(*photos, copy.photos, (dir / "photos").string(), missing);
        !why.empty())
        return why;

    std::string manifest = std::string(kFormat) + "\nprogramme " + version + "\ndate " + utcNow() +
                           "\nbase " + copy.file + "\n";
    for (const std::string& name : missing)
        manifest += "photo-absente " + name + "\n";
    std::vector<std::string> files{copy.file};
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "photos", ec))
        files.push_back("photos/" + e.path().filename().string());
    std::sort(files.begin() + 1, files.end());
    for (const std::string& f : files) {
        const std::string digest = digestOf(dir / f);
        if (digest.empty())
            return "Fichier de la sauvegarde illisible : " + (dir / f).string();
        manifest += "sha256 " + digest + " " + f + "\n";
    }
    const fs::path temp = dir / ".manifest";
    {
        std::ofstream out(temp, std::ios::binary);
        out << manifest;
        out.flush();
        if (!out)
            return "Manifeste impossible à écrire : " + temp.string();
    }
    fs::rename(temp, dir / kManifest, ec);
    if (ec)
        return "Manifeste impossible à écrire : " + ec.message();
    report = "Sauvegarde faite dans " + place.dir + " : la base (" + copy.file + ") et " +
             std::to_string(files.size() - 1) + " fichiers de photos.\n";
    for (const std::string& name : missing)
        report += "Attention : la photo " + name +
                  " est liée dans la base mais absente du dossier des photos.\n";
    return {};
}

} // namespace

std::string takeBackup(const BackupPlace& place, const std::string& version, std::string& report) {
    std::error_code ec;
    const bool fresh = !fs::exists(place.dir, ec) || fs::is_empty(place.dir, ec);
    std::string why = writeBackup(place, version, report);
    // A backup that failed leaves nothing behind that could pass for one; only what it wrote
    // itself is removed, in a folder that was empty.
    if (!why.empty() && fresh) {
        for (const fs::directory_entry& e : fs::directory_iterator(place.dir, ec))
            fs::remove_all(e.path(), ec);
    }
    return why;
}

std::string restoreBackup(const BackupPlace& place, std::string& report) {
    const fs::path dir(place.dir);
    Manifest m;
    std::string error;
    if (!readManifest(dir, m, error))
        return error;
    bool databaseListed = false;
    for (const auto& [digest, path] : m.files) {
        if (digestOf(dir / path) != digest)
            return "Sauvegarde altérée ou incomplète : " + path +
                   " ne correspond pas au manifeste ; rien n'a été restauré.";
        databaseListed = databaseListed || path == m.database;
    }
    if (!databaseListed)
        return "Manifeste illisible : la base n'y a pas d'empreinte.";
    // Nothing is put back that the manifest does not vouch for.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "photos", ec)) {
        const std::string path = "photos/" + e.path().filename().string();
        if (std::none_of(m.files.begin(), m.files.end(),
                         [&path](const auto& f) { return f.second == path; }))
            return "Sauvegarde altérée : " + path +
                   " n'est pas dans le manifeste ; rien n'a été restauré.";
    }
    const std::string photos = (dir / "photos").string();
    const bool hasPhotos = fs::is_directory(photos);
    std::unique_ptr<PhotoStorage> store;
    if (hasPhotos) {
        std::string error;
        store = openPhotoStorage(place.photos, place.store, error);
        if (!store)
            return "Restauration refusée : " + error;
        if (std::string why = putBackPhotoFiles(photos, *store, true); !why.empty())
            return "Restauration refusée : " + why;
    }
    if (std::string why = restoreDatabase(place.dir, m.database, place.db); !why.empty())
        return why;
    if (hasPhotos)
        if (std::string why = putBackPhotoFiles(photos, *store, false); !why.empty())
            return "Base restaurée, mais les photos pas toutes : " + why;
    report = "Sauvegarde " + place.dir + " restaurée : la base et " +
             std::to_string(m.files.size() - 1) + " fichiers de photos (" + place.photos + ").\n";
    return {};
}

} // namespace zelvan
