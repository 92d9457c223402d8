#include "storage/s3_client.h"

#include "storage/digest.h"
#include "storage/sigv4.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <curl/curl.h>
#include <thread>

namespace zelvan {
namespace {

// Kept connections beyond this many idle handles are closed.
constexpr std::size_t kKeptHandles = 64;

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* out) {
    const std::string line(data, size * count);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        while (!value.empty() &&
               (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.pop_back();
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
    }
    return size * count;
}

// The text of the first <tag> in an XML reply, entities undone.
std::string xmlText(const std::string& xml, const std::string& tag) {
    const std::size_t open = xml.find("<" + tag + ">");
    if (open == std::string::npos)
        return {};
    const std::size_t from = open + tag.size() + 2;
    const std::size_t close = xml.find("</" + tag + ">", from);
    return close == std::string::npos ? std::string() : xml.substr(from, close - from);
}

void initCurlOnce() {
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

} // namespace

std::string S3Response::errorText() const {
    if (status == 0)
        return "stockage injoignable (" + transportError + ")";
    std::string code = xmlText(body, "Code");
    const std::string message = xmlText(body, "Message");
    if (code.empty())
        code = status == 403 ? "AccessDenied" : status == 404 ? "NoSuchKey" : "";
    std::string out = "le stockage répond " + std::to_string(status);
    if (!code.empty())
        out += " (" + code + (message.empty() ? "" : " : " + message) + ")";
    if (code == "SignatureDoesNotMatch" || code == "InvalidAccessKeyId")
        out += " : clé d'accès ou secret refusés";
    return out;
}

std::string S3Client::endpointRefusal(const std::string& endpoint) {
    const std::size_t sep = endpoint.find("://");
    const std::string scheme = sep == std::string::npos ? "" : endpoint.substr(0, sep);
    std::string rest = sep == std::string::npos ? "" : endpoint.substr(sep + 3);
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    const bool hostOk = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
    // Credentials written into the address are not echoed.
    const std::size_t at = endpoint.rfind('@');
    const std::string shown = at == std::string::npos
                                  ? endpoint
                                  : (sep == std::string::npos ? "" : endpoint.substr(0, sep + 3)) +
                                        "…@" + endpoint.substr(at + 1);
    if ((scheme != "http" && scheme != "https") || !hostOk)
        return "Adresse du stockage invalide : " + shown +
               " (attendu : http://hote[:port] ou https://hote[:port], sans chemin)";
    return {};
}

S3Client::S3Client(ObjectStoreSettings settings, std::string bucket)
    : settings_(std::move(settings)), bucket_(std::move(bucket)) {
    initCurlOnce();
    if (settings_.region.empty())
        settings_.region = "us-east-1";
    if (settings_.endpoint.empty()) {
        scheme_ = "https";
        authority_ = bucket_ + ".s3." + settings_.region + ".amazonaws.com";
        pathStyle_ = false;
    } else {
        const std::size_t sep = settings_.endpoint.find("://");
        scheme_ = settings_.endpoint.substr(0, sep);
        authority_ = settings_.endpoint.substr(sep + 3);
        if (!authority_.empty() && authority_.back() == '/')
            authority_.pop_back();
    }
}

S3Client::~S3Client() {
    for (void* h : handles_)
        curl_easy_cleanup(static_cast<CURL*>(h));
}

void* S3Client::takeHandle() {
    {
        std::lock_guard lock(handlesMutex_);
        if (!handles_.empty()) {
            void* h = handles_.back();
            handles_.pop_back();
            return h;
        }
    }
    return curl_easy_init();
}

void S3Client::giveBack(void* handle) {
    std::lock_guard lock(handlesMutex_);
    if (handles_.size() < kKeptHandles)
        handles_.push_back(handle);
    else
        curl_easy_cleanup(static_cast<CURL*>(handle));
}

std::string S3Client::copySource(const std::string& key) const {
    return uriEncode("/" + bucket_ + "/" + key, true);
}

S3Response S3Client::send(const S3Request& request) {
    // The store asks for another try on 500 and 503 (SlowDown); S3's requests are idempotent,
    // so a lost connection is tried again too, but not one that timed out.
    S3Response response;
    for (int attempt = 1;; ++attempt) {
        response = sendOnce(request);
        const bool again = response.status == 500 || response.status == 503 ||
                           (response.status == 0 && !response.timedOut);
        if (!again || attempt == 3)
            return response;
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
    }
}

S3Response S3Client::sendOnce(const S3Request& request) {
    S3Response response;
    const std::string path =
        (pathStyle_ ? "/" + bucket_ + (request.key.empty() ? "" : "/") : std::string("/")) +
        uriEncode(request.key, true);
    SigV4Request signing;
    signing.method = request.method;
    signing.path = path;
    signing.query = request.query;
    signing.payloadHash = hexOf(sha256(request.body));
    const std::string amzDate = amzDateNow();
    signing.headers = request.headers;
    signing.headers.emplace_back("host", authority_);
    signing.headers.emplace_back("x-amz-date", amzDate);
    signing.headers.emplace_back("x-amz-content-sha256", signing.payloadHash);
    if (!settings_.sessionToken.empty())
        signing.headers.emplace_back("x-amz-security-token", settings_.sessionToken);
    const SigV4Credentials key{settings_.accessKeyId, settings_.secretAccessKey, settings_.region,
                               "s3"};

    std::string url = scheme_ + "://" + authority_ + path;
    std::string query;
    for (const auto& [name, value] : request.query)
        query +=
            (query.empty() ? "?" : "&") + uriEncode(name, false) + "=" + uriEncode(value, false);
    url += query;

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : signing.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    headers = curl_slist_append(
        headers, ("Authorization: " + authorizationHeader(signing, key, amzDate)).c_str());
    // No 100-continue round trip; and no form type on a body libcurl would otherwise add.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Content-Type:");

    CURL* h = static_cast<CURL*>(takeHandle());
    if (!h) {
        curl_slist_free_all(headers);
        response.transportError = "libcurl indisponible";
        return response;
    }
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 60000L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // The store is reached where it was configured, not through the users' proxy.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);
    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method == "PUT" || request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    else
        response.transportError = curl_easy_strerror(code);
    response.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    curl_slist_free_all(headers);
    giveBack(h);
    return response;
}

} // namespace zelvan
