#include "protocol/photo_store.h"

#include "protocol/jpeg_check.h"
#include "protocol/record_writes.h"
#include "protocol/xml_reply.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvan {
namespace {

// The control's MAX_FILE_SIZE.
constexpr size_t kMaxPhotoBytes = 4096000;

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
    // Each request writes its own temporary files; they take the pictures' names only once
    // the link is stored, inside its transaction, and are removed otherwise.
    PendingPicture pictures[] = {{context.photoDir(), big}, {context.photoDir(), small}};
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
    auto lease = context.pool().acquire(user.concession);
    // A resent upload whose first one was stored gets the first answer, its pictures dropped.
    return keyedWrite(lease.get(), context.tables(), user, key, sql, "AxInsert", true,
                      std::move(write));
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
    std::ifstream in(std::filesystem::path(context.photoDir()) / fileName, std::ios::binary);
    if (!in)
        return textAnswer(404, "Cliché introuvable : " + fileName + "\n");
    std::ostringstream s;
    s << in.rdbuf();
    HttpAnswer a;
    a.contentType = "image/jpeg";
    a.body = s.str();
    return a;
}

namespace {

bool sameContents(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return x && y &&
           std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

} // namespace

std::string copyPhotoFiles(const std::string& from, const std::vector<std::string>& names,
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
            // A photo is replaced by a rename, never written in place: the copy is one of them.
            fs::copy_file(fs::path(from) / file, fs::path(to) / file,
                          fs::copy_options::overwrite_existing, ec);
            if (ec == std::errc::no_such_file_or_directory) {
                found = false;
            } else if (ec) {
                return "Copie de la photo " + file + " impossible : " + ec.message();
            }
        }
        if (!found)
            missing.push_back(name);
    }
    return {};
}

std::string putBackPhotoFiles(const std::string& from, const std::string& to, bool check) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!check) {
        fs::create_directories(to, ec);
        if (ec)
            return "Dossier des photos impossible à créer : " + to + " (" + ec.message() + ")";
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !isPhotoFileName(name))
            return "Fichier inattendu dans la sauvegarde : " + name;
        const fs::path there = fs::path(to) / name;
        if (fs::exists(there)) {
            if (!sameContents(entry.path(), there))
                return "Le dossier des photos " + to + " a déjà un autre fichier " + name +
                       " : rien n'a été remplacé.";
            continue;
        }
        if (!check) {
            fs::copy_file(entry.path(), there, ec);
            if (ec)
                return "Copie de la photo " + name + " impossible : " + ec.message();
        }
    }
    if (ec)
        return "Dossier illisible : " + from + " (" + ec.message() + ")";
    return {};
}

} // namespace zelvan
