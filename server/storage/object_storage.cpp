#include "storage/object_storage.h"

#include "storage/digest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace zelvan {
namespace {

std::string xmlUnescaped(std::string s) {
    static const std::pair<const char*, char> kEntities[] = {{"&quot;", '"'}, {"&apos;", '\''},
                                                             {"&lt;", '<'},   {"&gt;", '>'},
                                                             {"&#34;", '"'},  {"&amp;", '&'}};
    for (const auto& [entity, c] : kEntities) {
        const std::string e = entity;
        for (std::size_t at = s.find(e); at != std::string::npos; at = s.find(e, at + 1))
            s.replace(at, e.size(), 1, c);
    }
    return s;
}

std::string xmlField(const std::string& xml, const std::string& tag) {
    const std::size_t open = xml.find("<" + tag + ">");
    if (open == std::string::npos)
        return {};
    const std::size_t from = open + tag.size() + 2;
    const std::size_t close = xml.find("</" + tag + ">", from);
    return close == std::string::npos ? std::string()
                                      : xmlUnescaped(xml.substr(from, close - from));
}

// An ETag that is a plain MD5 (a single-part upload or a copy of one), else "".
std::string md5OfEtag(std::string etag) {
    etag.erase(std::remove(etag.begin(), etag.end(), '"'), etag.end());
    std::transform(etag.begin(), etag.end(), etag.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool hex =
        etag.size() == 32 && std::all_of(etag.begin(), etag.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
        });
    return hex ? etag : std::string();
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(rng()));
    return b;
}

bool validBucket(const std::string& b) {
    return b.size() >= 3 && b.size() <= 63 && std::isalnum(static_cast<unsigned char>(b.front())) &&
           std::isalnum(static_cast<unsigned char>(b.back())) &&
           std::all_of(b.begin(), b.end(), [](unsigned char c) {
               return std::islower(c) || std::isdigit(c) || c == '-' || c == '.';
           });
}

bool validPrefix(const std::string& p) {
    if (p.find("//") != std::string::npos || p.front() == '/' || p.back() == '/')
        return false;
    std::size_t start = 0;
    while (start <= p.size()) {
        const std::size_t end = std::min(p.find('/', start), p.size());
        const std::string part = p.substr(start, end - start);
        if (part.empty() || part.front() == '.' ||
            !std::all_of(part.begin(), part.end(), [](unsigned char c) {
                return std::isalnum(c) || c == '-' || c == '_' || c == '.';
            }))
            return false;
        start = end + 1;
    }
    return true;
}

class StagedObject : public StagedPhoto {
public:
    StagedObject(S3Client& client, std::string staged, std::string target, std::string where)
        : client_(client), staged_(std::move(staged)), target_(std::move(target)),
          where_(std::move(where)) {}
    ~StagedObject() override {
        if (!staged_.empty())
            client_.send({"DELETE", staged_, {}, {}, {}});
    }
    std::string publish() override {
        S3Request copy{
            "PUT", target_, {}, {{"x-amz-copy-source", client_.copySource(staged_)}}, {}};
        const S3Response r = client_.send(copy);
        // A copy may fail after its 200 has gone out: the error is then in the body.
        if (!r.ok() || r.body.find("<CopyObjectResult") == std::string::npos)
            return "Stockage des photos " + where_ + " : " +
                   (r.ok() ? "copie interrompue" : r.errorText());
        client_.send({"DELETE", staged_, {}, {}, {}});
        staged_.clear();
        return {};
    }

private:
    S3Client& client_;
    std::string staged_;
    std::string target_;
    std::string where_;
};

} // namespace

std::optional<ObjectStoreAddress> parseObjectStoreAddress(const std::string& where,
                                                          std::string& error) {
    const std::string scheme = "s3://";
    if (where.rfind(scheme, 0) != 0) {
        error = "Adresse de stockage invalide : " + where + " (attendu : s3://SEAU/PREFIXE)";
        return std::nullopt;
    }
    std::string rest = where.substr(scheme.size());
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    const std::size_t slash = rest.find('/');
    ObjectStoreAddress a{rest.substr(0, slash),
                         slash == std::string::npos ? std::string() : rest.substr(slash + 1)};
    if (!validBucket(a.bucket)) {
        error = "Nom de seau invalide dans " + where +
                " : 3 à 63 minuscules, chiffres, points ou tirets";
        return std::nullopt;
    }
    if (!a.prefix.empty() && !validPrefix(a.prefix)) {
        error = "Préfixe invalide dans " + where +
                " : lettres, chiffres, '-', '_' et '.', parties séparées par '/', aucune "
                "commençant par '.'";
        return std::nullopt;
    }
    return a;
}

ObjectStorage::ObjectStorage(ObjectStoreAddress address, const ObjectStoreSettings& settings,
                             int pageSize)
    : address_(std::move(address)), client_(settings, address_.bucket), pageSize_(pageSize) {}

std::string ObjectStorage::where() const {
    return "s3://" + address_.bucket + (address_.prefix.empty() ? "" : "/" + address_.prefix);
}

std::string ObjectStorage::keyOf(const std::string& name) const {
    return address_.prefix.empty() ? name : address_.prefix + "/" + name;
}

std::string ObjectStorage::failure(const S3Response& response) const {
    return "Stockage des photos " + where() + " : " + response.errorText();
}

std::string ObjectStorage::check() {
    const S3Response r = client_.send(
        {"GET", {}, {{"list-type", "2"}, {"max-keys", "1"}, {"prefix", keyOf("")}}, {}, {}});
    return r.ok() ? std::string() : failure(r);
}

std::unique_ptr<StagedPhoto> ObjectStorage::stage(const std::string& name, const std::string& bytes,
                                                  std::string& error) {
    if (!isStorablePhotoName(name)) {
        error = "Nom de cliché refusé : " + name;
        return nullptr;
    }
    const std::string digest = md5(bytes);
    const std::string staged = keyOf("." + name + "." + randomSuffix());
    S3Request put{"PUT", staged, {}, {{"content-md5", base64Of(digest)}}, bytes};
    put.headers.emplace_back("content-type", "image/jpeg");
    const S3Response r = client_.send(put);
    if (!r.ok()) {
        error = failure(r);
        return nullptr;
    }
    auto object = std::make_unique<StagedObject>(client_, staged, keyOf(name), where());
    const auto etag = r.headers.find("etag");
    if (etag != r.headers.end() && md5OfEtag(etag->second) != hexOf(digest) &&
        !md5OfEtag(etag->second).empty()) {
        error = "Stockage des photos " + where() + " : le cliché " + name +
                " a été reçu altéré (empreinte MD5 différente)";
        return nullptr;
    }
    return object;
}

std::optional<std::string> ObjectStorage::get(const std::string& name, std::string& error) {
    if (!isStorablePhotoName(name))
        return std::nullopt;
    // The body must be the object its ETag names: a store that replaced it in place while
    // sending would give a mixture, which is read again rather than served.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        S3Response r = client_.send({"GET", keyOf(name), {}, {}, {}});
        if (r.status == 404)
            return std::nullopt;
        if (!r.ok()) {
            error = failure(r);
            return std::nullopt;
        }
        const auto etag = r.headers.find("etag");
        const std::string expected = etag == r.headers.end() ? "" : md5OfEtag(etag->second);
        if (expected.empty() || expected == hexOf(md5(r.body)))
            return std::move(r.body);
    }
    error = "Stockage des photos " + where() + " : le cliché " + name +
            " ne correspond pas à son empreinte (ETag) à la lecture";
    return std::nullopt;
}

std::optional<StoredPhoto> ObjectStorage::stat(const std::string& name, std::string& error) {
    if (!isStorablePhotoName(name))
        return std::nullopt;
    const S3Response r = client_.send({"HEAD", keyOf(name), {}, {}, {}});
    if (r.status == 404)
        return std::nullopt;
    if (!r.ok()) {
        error = failure(r);
        return std::nullopt;
    }
    StoredPhoto out{name, 0, {}};
    if (const auto length = r.headers.find("content-length"); length != r.headers.end())
        out.size = std::strtoull(length->second.c_str(), nullptr, 10);
    if (const auto etag = r.headers.find("etag"); etag != r.headers.end())
        out.md5 = md5OfEtag(etag->second);
    if (out.md5.empty()) {
        // Uploaded in parts by someone else: its ETag is no MD5 of the whole.
        const std::optional<std::string> bytes = get(name, error);
        if (!bytes)
            return std::nullopt;
        out.size = bytes->size();
        out.md5 = hexOf(md5(*bytes));
    }
    return out;
}

std::string ObjectStorage::remove(const std::string& name) {
    if (!isStorablePhotoName(name))
        return "Nom de cliché refusé : " + name;
    const S3Response r = client_.send({"DELETE", keyOf(name), {}, {}, {}});
    return r.ok() || r.status == 404 ? std::string() : failure(r);
}

std::vector<StoredPhoto> ObjectStorage::list(const std::string& prefix, std::string& error) {
    std::vector<StoredPhoto> out;
    const std::string under = keyOf("");
    std::string token;
    for (;;) {
        S3Request request{"GET", {}, {{"list-type", "2"}, {"prefix", keyOf(prefix)}}, {}, {}};
        // Only this prefix's own names: nothing under a deeper "folder".
        request.query.emplace_back("delimiter", "/");
        request.query.emplace_back("max-keys", std::to_string(pageSize_));
        if (!token.empty())
            request.query.emplace_back("continuation-token", token);
        const S3Response r = client_.send(request);
        if (!r.ok()) {
            error = failure(r);
            return out;
        }
        for (std::size_t at = r.body.find("<Contents>"); at != std::string::npos;
             at = r.body.find("<Contents>", at + 1)) {
            const std::size_t end = r.body.find("</Contents>", at);
            const std::string entry = r.body.substr(at, end == std::string::npos ? end : end - at);
            const std::string key = xmlField(entry, "Key");
            if (key.rfind(under, 0) != 0)
                continue;
            const std::string name = key.substr(under.size());
            if (!isStorablePhotoName(name))
                continue;
            out.push_back({name, std::strtoull(xmlField(entry, "Size").c_str(), nullptr, 10),
                           md5OfEtag(xmlField(entry, "ETag"))});
        }
        token = xmlField(r.body, "NextContinuationToken");
        if (xmlField(r.body, "IsTruncated") != "true" || token.empty())
            break;
    }
    std::sort(out.begin(), out.end(),
              [](const StoredPhoto& a, const StoredPhoto& b) { return a.name < b.name; });
    return out;
}

} // namespace zelvan
