#include "protocol/record_writes.h"

#include "protocol/request_checks.h"
#include "protocol/xml_reply.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <limits>
#include <optional>
#include <sodium.h>

namespace zelvan {
namespace {

// The statement's digest kept with its key (BLAKE2b-256, hexadecimal): a resend carries the
// same statement, a key reused for another one is told apart.
std::string statementDigest(std::string_view sql) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(sql.data()),
                       sql.size(), nullptr, 0);
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

// For a write carried with `key`: the answer it gets without running when the key has run a
// write already (that write's first answer, or a refusal when the key is another user's or
// came with another statement); nothing when the write is to run. A key kept before digests
// were (none) answers as the same statement.
std::optional<HttpAnswer> answerOfKey(DbConnection& db, const std::string& key,
                                      const std::string& digest, const SessionUser& user,
                                      const char* root) {
    if (key.empty())
        return std::nullopt;
    Statement seen(db, "SELECT idUser, Reply, Digest FROM tRequestKeys WHERE RequestKey = ?");
    seen.bind(1, key);
    if (!seen.step())
        return std::nullopt;
    if (seen.integer(0) != user.idUser) {
        XmlReply r(root);
        r.addError("Clé de requête déjà employée.");
        return xmlAnswer(r);
    }
    if (!seen.isNull(2) && seen.text(2) != digest) {
        XmlReply r(root);
        r.addError("Clé de requête déjà employée pour une autre instruction : celle-ci n'est pas "
                   "exécutée.");
        return xmlAnswer(r);
    }
    HttpAnswer again;
    again.body = seen.text(1);
    return again;
}

// A write's answer: its new identifier when it made one, and what it is to be told of. The
// warnings are an element of their own: a LogItem would say the write failed.
std::string writeAnswer(const char* root, const ClientSqlResult& res, bool withId) {
    XmlReply ok(root);
    if (!res.warning.empty()) {
        ok.open("Warnings");
        ok.element("Warning", res.warning);
        ok.close("Warnings");
    }
    if (withId) {
        ok.open("OutParams");
        ok.element("NewID", std::to_string(res.newId));
        ok.close("OutParams");
    }
    return ok.finish();
}

// True at most once a minute in this process: the write that then also sweeps the old keys.
// Swept by every write, they cost a statement each, and the writes of several servers would
// queue on the same expired rows.
bool sweepIsDue() {
    static std::atomic<long long> last{std::numeric_limits<long long>::min() / 2};
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    long long seen = last.load();
    return now - seen >= 60 && last.compare_exchange_strong(seen, now);
}

// Stores the key with its answer, in the write's transaction; an error text when it could not.
std::string keepKey(DbConnection& db, const std::string& key, const std::string& digest,
                    long long idUser, const std::string& reply) {
    if (sweepIsDue()) {
        Statement purge(db, std::string("DELETE FROM tRequestKeys WHERE At < ") + nowSeconds(db) +
                                " - ?");
        purge.bind(1, kRequestKeySeconds);
        if (!purge.run())
            return "Clé de requête non enregistrée : " + db.errorMessage();
    }
    Statement keep(db,
                   std::string("INSERT INTO tRequestKeys (RequestKey, idUser, At, Reply, Digest)"
                               " VALUES (?, ?, ") +
                       nowSeconds(db) + ", ?, ?)");
    keep.bind(1, key);
    keep.bind(2, idUser);
    keep.bind(3, reply);
    keep.bind(4, digest);
    if (!keep.run())
        return "Clé de requête non enregistrée : " + db.errorMessage();
    return {};
}

// AxUpdate and AxInsert: one statement, maybe with a request key.
HttpAnswer executeReply(EndpointContext& context, const DecodedTarget& t, bool insert,
                        const SessionUser& user) {
    XmlReply r(insert ? "AxInsert" : "AxUpdate");
    if (t.count("SQLExecute") != 1) {
        r.addError("Il faut exactement une instruction SQLExecute.");
        return xmlAnswer(r);
    }
    if (t.count("RequestKey") > 1 ||
        (t.count("RequestKey") == 1 && !isRequestKey(*t.find("RequestKey")))) {
        r.addError("Clé de requête illisible.");
        return xmlAnswer(r);
    }
    const std::string key = param(t, "RequestKey");
    const TextFromQuery sql = textFromQueryValue(*t.find("SQLExecute"));
    auto lease = context.pool().acquire(user.concession);
    return keyedWrite(lease.get(), context.tables(), user, key, sql.text,
                      insert ? "AxInsert" : "AxUpdate", insert, {});
}

} // namespace

std::optional<HttpAnswer> answerOfRequestKey(DbConnection& db, const std::string& key,
                                             std::string_view request, const SessionUser& user,
                                             const char* root) {
    return answerOfKey(db, key, key.empty() ? std::string() : statementDigest(request), user, root);
}

std::string keepRequestKey(DbConnection& db, const std::string& key, std::string_view request,
                           long long idUser, const std::string& reply) {
    return keepKey(db, key, statementDigest(request), idUser, reply);
}

bool isRequestKey(const std::string& key) {
    return key.size() >= 16 && key.size() <= 64 &&
           std::all_of(key.begin(), key.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

HttpAnswer keyedWrite(DbConnection& db, const TableCatalog& tables, const SessionUser& user,
                      const std::string& key, std::string_view sql, const char* root, bool insert,
                      ClientWrite options) {
    const std::string digest = key.empty() ? std::string() : statementDigest(sql);
    if (auto answered = answerOfKey(db, key, digest, user, root))
        return *answered;
    const auto answer = [root, insert](const ClientSqlResult& res) {
        return writeAnswer(root, res, insert || res.hadPlaceholder);
    };
    std::string stored;
    if (!key.empty())
        options.withResult = [&](const ClientSqlResult& res) {
            stored = answer(res);
            return keepKey(db, key, digest, user.idUser, stored);
        };
    const ClientSqlResult res = executeClientWrite(db, tables, user, sql, options);
    if (!res.error.empty()) {
        // The same key run meanwhile by another request (on another server, maybe): its
        // write stands, and so does its answer.
        if (auto answered = answerOfKey(db, key, digest, user, root))
            return *answered;
        XmlReply r(root);
        r.addError(res.error);
        return xmlAnswer(r);
    }
    HttpAnswer a;
    a.body = stored.empty() ? answer(res) : stored;
    return a;
}

HttpAnswer updateReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user) {
    return executeReply(context, request.target, false, user);
}

HttpAnswer insertReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user) {
    return executeReply(context, request.target, true, user);
}

} // namespace zelvan
