#pragma once
// Photos as files of one folder. A photo is written to a hidden temporary file beside its name,
// flushed to the disk, then renamed onto its name: rename() replaces a name at once.

#include "storage/photo_storage.h"

namespace zelvan {

class FolderStorage : public PhotoStorage {
public:
    explicit FolderStorage(std::string dir);

    std::string where() const override;
    std::unique_ptr<StagedPhoto> stage(const std::string& name, const std::string& bytes,
                                       std::string& error) override;
    std::optional<std::string> get(const std::string& name, std::string& error) override;
    std::optional<StoredPhoto> stat(const std::string& name, std::string& error) override;
    std::string remove(const std::string& name) override;
    std::vector<StoredPhoto> list(const std::string& prefix, std::string& error) override;

private:
    std::string pathOf(const std::string& name) const;
    std::string dir_;
};

} // namespace zelvan
