#include "storage/folder_storage.h"

#include "storage/digest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvan {
namespace {

class StagedFile : public StagedPhoto {
public:
    StagedFile(std::string temp, std::string target)
        : temp_(std::move(temp)), target_(std::move(target)) {}
    ~StagedFile() override {
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }
    std::string publish() override {
        if (::rename(temp_.c_str(), target_.c_str()) != 0)
            return "Impossible de nommer le cliché " + target_ + " : " + std::strerror(errno);
        temp_.clear();
        return {};
    }

private:
    std::string temp_;
    std::string target_;
};

std::string refusedName(const std::string& name) {
    return "Nom de cliché refusé : " + name;
}

} // namespace

FolderStorage::FolderStorage(std::string dir) : dir_(std::move(dir)) {}

std::string FolderStorage::where() const {
    return "dossier " + dir_;
}

std::string FolderStorage::pathOf(const std::string& name) const {
    return (std::filesystem::path(dir_) / name).string();
}

std::unique_ptr<StagedPhoto> FolderStorage::stage(const std::string& name, const std::string& bytes,
                                                  std::string& error) {
    if (!isStorablePhotoName(name)) {
        error = refusedName(name);
        return nullptr;
    }
    std::string temp = (std::filesystem::path(dir_) / ("." + name + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "Impossible d'écrire dans " + dir_ + " : " + std::strerror(errno);
        return nullptr;
    }
    auto staged = std::make_unique<StagedFile>(temp, pathOf(name));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // Flushed before anyone can see it under its name.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    const int why = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        error =
            "Impossible d'écrire le cliché " + name + " dans " + dir_ + " : " + std::strerror(why);
        return nullptr;
    }
    return staged;
}

std::optional<std::string> FolderStorage::get(const std::string& name, std::string& error) {
    if (!isStorablePhotoName(name))
        return std::nullopt;
    std::ifstream in(pathOf(name), std::ios::binary);
    if (!in) {
        if (errno != ENOENT)
            error = "Lecture impossible du cliché " + name + " : " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        error = "Lecture impossible du cliché " + name;
        return std::nullopt;
    }
    return s.str();
}

std::optional<StoredPhoto> FolderStorage::stat(const std::string& name, std::string& error) {
    std::optional<std::string> bytes = get(name, error);
    if (!bytes)
        return std::nullopt;
    return StoredPhoto{name, bytes->size(), hexOf(md5(*bytes))};
}

std::string FolderStorage::remove(const std::string& name) {
    if (!isStorablePhotoName(name))
        return refusedName(name);
    if (::unlink(pathOf(name).c_str()) != 0 && errno != ENOENT)
        return "Impossible d'effacer le cliché " + name + " : " + std::strerror(errno);
    return {};
}

std::vector<StoredPhoto> FolderStorage::list(const std::string& prefix, std::string& error) {
    std::vector<StoredPhoto> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isStorablePhotoName(name) || name.rfind(prefix, 0) != 0)
            continue;
        std::error_code sizeError;
        const auto size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
        if (!sizeError && it->is_regular_file(sizeError))
            out.push_back({name, static_cast<std::uint64_t>(size), {}});
    }
    if (ec)
        error = "Lecture impossible du dossier " + dir_ + " : " + ec.message();
    std::sort(out.begin(), out.end(),
              [](const StoredPhoto& a, const StoredPhoto& b) { return a.name < b.name; });
    return out;
}

} // namespace zelvan
