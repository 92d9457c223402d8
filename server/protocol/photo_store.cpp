#include "protocol/photo_store.h"

#include "protocol/jpeg_check.h"
#include "protocol/record_writes.h"
#include "protocol/xml_reply.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace zelvan {
namespace {

// The control's MAX_FILE_SIZE.
constexpr size_t kMaxPhotoBytes = 4096000;

// Whether the photo `stem` is linked to a vehicle; nullopt when the database cannot tell.
std::optional<bool> linkStored(EndpointContext& context, const SessionUser& user,
                               const std::string& stem) {
    auto lease = context.pool().acquire(user.concession);
    Statement st(lease.get(), "SELECT 1 FROM \"tVO - Liens Images\" WHERE NomImage = ?");
    st.bind(1, stem);
    const bool found = st.step();
    if (!found && st.failed())
        return std::nullopt;
    return found;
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

HttpAnswer photoUploadReply(EndpointContext& context, const EndpointRequest& request,
                            const SessionUser& user) {
    const std::vector<QueryPair>& fields = request.fields;
    const std::vector<UploadedFile>& files = request.files;
    for (const auto& f : files)
        if (f.content.size() > kMaxPhotoBytes)
            return textAnswer(413, "Cliché trop volumineux.\n");
    XmlReply r("AxInsert");
    std::string big, small, sql, key;
    int statements = 0, keys = 0;
    for (const auto& f : fields) {
        if (f.key == "NFImage")
            big = f.value;
        else if (f.key == "NFImageMini")
            small = f.value;
        else if (f.key == "RequestKey") {
            key = f.value;
            ++keys;
        } else if (f.key == "SQLExecute") {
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
    // Each request stages its own copies, out of every reader's sight and before the
    // transaction (the slow part, on object storage); they take the pictures' names only once
    // the link is stored, inside its transaction, and are removed otherwise.
    PhotoStorage& store = context.photos();
    std::unique_ptr<StagedPhoto> pictures[2];
    for (int i = 0; i < 2; ++i) {
        std::string why;
        pictures[i] = store.stage(i == 0 ? big : small, files[static_cast<size_t>(i)].content, why);
        if (!pictures[i]) {
            r.addError("Impossible d'enregistrer le cliché " + big + " : " + why);
            return xmlAnswer(r);
        }
    }
    bool published = false;
    ClientWrite write;
    write.uploadedPhoto = stem;
    write.beforeCommit = [&]() -> std::string {
        published = true;
        for (auto& p : pictures)
            if (std::string why = p->publish(); !why.empty())
                return "Impossible d'enregistrer le cliché " + big + " : " + why;
        return {};
    };
    HttpAnswer answer;
    {
        auto lease = context.pool().acquire(user.concession);
        // A resent upload whose first one was stored gets the first answer, its pictures
        // dropped.
        answer = keyedWrite(lease.get(), context.tables(), user, key, sql, "AxInsert", true,
                            std::move(write));
    }
    // Published, then the commit failed: no link names them, so they go. When the database
    // cannot say (a connection lost in the commit), they stay: the link may be stored.
    if (published && linkStored(context, user, stem) == false) {
        store.remove(big);
        store.remove(small);
    }
    return answer;
}

HttpAnswer photoReply(EndpointContext& context, const EndpointRequest& request,
                      const SessionUser& user) {
    const std::string& fileName = request.fileName;
    if (!isPhotoFileName(fileName))
        return textAnswer(404, "Cliché introuvable.\n");
    // A picture is served to the dealership whose vehicle it is linked to; the thumbnail is
    // the photo's name with "m".
    const std::string stem = fileName.substr(0, fileName.size() - 4);
    const std::string photo =
        stem.size() > 1 && stem.back() == 'm' ? stem.substr(0, stem.size() - 1) : stem;
    {
        auto lease = context.pool().acquire(user.concession);
        Statement st(lease.get(),
                     "SELECT 1 FROM \"tVO - Liens Images\" l JOIN tVehicles v"
                     " ON v.idVO = l.idVO WHERE l.NomImage IN (?, ?) AND v.Concession = ?");
        st.bind(1, stem);
        st.bind(2, photo);
        st.bind(3, user.concession);
        if (!st.step())
            return textAnswer(404, "Cliché introuvable : " + fileName + "\n");
    }
    std::string why;
    std::optional<std::string> bytes = context.photos().get(fileName, why);
    if (!bytes)
        return why.empty() ? textAnswer(404, "Cliché introuvable : " + fileName + "\n")
                           : textAnswer(503, "Clichés indisponibles pour le moment.\n");
    HttpAnswer a;
    a.contentType = "image/jpeg";
    a.body = std::move(*bytes);
    return a;
}

namespace {

std::optional<std::string> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return in.bad() ? std::nullopt : std::optional<std::string>(s.str());
}

} // namespace

std::string copyPhotoFiles(PhotoStorage& from, const std::vector<std::string>& names,
                           const std::string& to, std::vector<std::string>& missing) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec)
        return "Dossier impossible à créer : " + to + " (" + ec.message() + ")";
    for (const std::string& name : names) {
        // A name from the database, not a path: never a file outside the folder.
        if (!isPhotoFileName(name + ".jpg") || !isPhotoFileName(name + "m.jpg")) {
            missing.push_back(name);
            continue;
        }
        bool found = true;
        for (const std::string& file : {name + ".jpg", name + "m.jpg"}) {
            // A photo is replaced at once, never written in place: the copy is one of them.
            std::string why;
            const std::optional<std::string> bytes = from.get(file, why);
            if (!bytes && why.empty()) {
                found = false;
                continue;
            }
            if (!bytes)
                return "Copie de la photo " + file + " impossible : " + why;
            std::ofstream out(fs::path(to) / file, std::ios::binary | std::ios::trunc);
            out << *bytes;
            out.close();
            if (!out)
                return "Copie de la photo " + file + " impossible : écriture dans " + to;
        }
        if (!found)
            missing.push_back(name);
    }
    return {};
}

std::string putBackPhotoFiles(const std::string& from, PhotoStorage& to, bool check) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !isPhotoFileName(name))
            return "Fichier inattendu dans la sauvegarde : " + name;
        const std::optional<std::string> bytes = fileBytes(entry.path());
        if (!bytes)
            return "Lecture impossible de la sauvegarde : " + name;
        std::string why;
        const std::optional<std::string> there = to.get(name, why);
        if (!why.empty())
            return why;
        if (there) {
            if (*there != *bytes)
                return "Les photos " + to.where() + " ont déjà un autre fichier " + name +
                       " : rien n'a été remplacé.";
            continue;
        }
        if (!check)
            if (std::string failed = to.put(name, *bytes); !failed.empty())
                return "Copie de la photo " + name + " impossible : " + failed;
    }
    if (ec)
        return "Dossier illisible : " + from + " (" + ec.message() + ")";
    return {};
}

} // namespace zelvan
