#include "storage/photo_migration.h"

#include "storage/digest.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace zelvan {

PhotoMigration migratePhotos(PhotoStorage& from, PhotoStorage& to, int jobs) {
    PhotoMigration out;
    std::string error;
    const std::vector<StoredPhoto> sources = from.list("", error);
    if (!error.empty()) {
        out.failures.push_back(error);
        return out;
    }
    // One listing of the target gives most sizes and digests at once (an object store's ETag).
    std::map<std::string, StoredPhoto> targets;
    for (StoredPhoto& p : to.list("", error))
        targets.emplace(p.name, std::move(p));
    if (!error.empty()) {
        out.failures.push_back(error);
        return out;
    }

    std::atomic<std::size_t> next{0}, copied{0}, kept{0};
    std::mutex failuresMutex;
    const auto fail = [&](const std::string& name, const std::string& why) {
        std::lock_guard lock(failuresMutex);
        out.failures.push_back(name + " : " + why);
    };
    const auto work = [&] {
        for (std::size_t i = next++; i < sources.size(); i = next++) {
            const std::string& name = sources[i].name;
            std::string why;
            const std::optional<std::string> bytes = from.get(name, why);
            if (!bytes) {
                fail(name, why.empty() ? "disparu de la source pendant la copie" : why);
                continue;
            }
            const std::string digest = hexOf(md5(*bytes));
            const auto target = targets.find(name);
            if (target != targets.end() && target->second.size == bytes->size()) {
                std::string there = target->second.md5;
                if (there.empty())
                    if (const auto stat = to.stat(name, why))
                        there = stat->md5;
                if (there == digest) {
                    ++kept;
                    continue;
                }
            }
            if (why = to.put(name, *bytes); !why.empty()) {
                fail(name, why);
                continue;
            }
            const std::optional<StoredPhoto> back = to.stat(name, why);
            if (!back || back->size != bytes->size() || back->md5 != digest) {
                fail(name, why.empty() ? "relu différent après la copie (taille ou MD5)" : why);
                continue;
            }
            ++copied;
        }
    };
    std::vector<std::thread> workers;
    for (int j = 1; j < std::max(1, jobs); ++j)
        workers.emplace_back(work);
    work();
    for (std::thread& t : workers)
        t.join();
    out.copied = copied;
    out.alreadyThere = kept;
    std::sort(out.failures.begin(), out.failures.end());
    return out;
}

} // namespace zelvan
