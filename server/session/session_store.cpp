#include "session/session_store.h"

#include "session/password_hash.h"
#include "session/session_token.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <utility>

namespace zelvan {
namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

long long now() {
    return static_cast<long long>(std::time(nullptr));
}

} // namespace

std::string enabledAccountSql(const std::string& column) {
    return "coalesce(substr(" + column + ", 1, 1), '') <> '" + std::string(1, kDisabledMark) + "'";
}

std::string passwordProblem(std::string_view password) {
    if (password.empty())
        return "Mot de passe vide : aucun changement.";
    if (password.size() > kMaxPasswordBytes)
        return "Mot de passe trop long : " + std::to_string(kMaxPasswordBytes) + " octets au plus.";
    return {};
}

bool endSessionsOf(DbConnection& db, long long idUser) {
    Statement end(db, "DELETE FROM tSessions WHERE idUser = ?");
    end.bind(1, idUser);
    return end.run();
}

bool SessionUser::inGroup(std::string_view group) const {
    return std::any_of(groups.begin(), groups.end(),
                       [group](const std::string& g) { return sameNoCase(g, group); });
}

SessionStore::SessionStore(ConnectionPool& pool, std::chrono::seconds idle)
    : pool_(pool), idle_(std::max<long long>(1, idle.count())),
      // The last-seen time is written at most this often: a write per request would queue
      // every reader behind the database's one writer.
      touchEvery_(std::clamp<long long>(idle_ / 4, 1, 60)) {}

PasswordCheck SessionStore::checkPassword(const std::string& login, const std::string& password) {
    long long id = 0;
    std::string hash;
    {
        auto lease = pool_.acquire();
        Statement st(lease.get(), "SELECT idUser, PasswordHash FROM tUsers WHERE Login = ?");
        st.bind(1, login);
        if (st.step()) {
            id = st.integer(0);
            hash = st.text(1);
        } else if (st.failed()) {
            return {0, true};
        }
    }
    // A disabled account's hash is checked all the same, so the answer takes as long.
    const bool disabled = !hash.empty() && hash.front() == kDisabledMark;
    const PasswordVerdict verdict = verifyPassword(disabled ? hash.substr(1) : hash, password);
    if (verdict == PasswordVerdict::Busy)
        return {0, false, true};
    if (verdict != PasswordVerdict::Match || id == 0 || disabled)
        return {};
    return {id, false};
}

std::optional<std::string> SessionStore::open(long long idUser) {
    const std::string token = newSessionToken();
    auto lease = pool_.acquire();
    DbConnection& db = lease.get();
    const WriteTurn turn = db.writeTurn();
    {
        Statement purge(db, "DELETE FROM tSessions WHERE LastSeen < ?");
        purge.bind(1, now() - idle_);
        purge.step();
    }
    Statement st(db, "INSERT INTO tSessions (TokenHash, idUser, Created, LastSeen)"
                     " VALUES (?, ?, ?, ?)");
    st.bind(1, sessionTokenDigest(token));
    st.bind(2, idUser);
    st.bind(3, now());
    st.bind(4, now());
    if (!st.run())
        return std::nullopt;
    return token;
}

SessionLookup SessionStore::find(std::string_view token) {
    if (!isSessionTokenShape(token))
        return {};
    SessionUser user;
    user.tokenDigest = sessionTokenDigest(token);
    auto lease = pool_.acquire();
    DbConnection& db = lease.get();
    long long lastSeen = 0;
    {
        // One statement for the session, its account and groups: it runs on every request.
        const std::string groupList = db.dialect().joined("g.GroupName", "';'");
        Statement st(db, "SELECT s.idUser, s.LastSeen, u.Login, u.Concession, u.Site, u.Nom,"
                         " u.Prenom, c.LimiteDateDeb, (SELECT " +
                             groupList +
                             " FROM tUserGroups ug JOIN tGroups g ON g.idGroup = ug.idGroup"
                             " WHERE ug.idUser = s.idUser), u.LastKind, u.LastRecord"
                             " FROM tSessions s"
                             " JOIN tUsers u ON u.idUser = s.idUser"
                             " LEFT JOIN tConcessions c ON c.Concession = u.Concession"
                             " WHERE s.TokenHash = ? AND " +
                             enabledAccountSql("u.PasswordHash"));
        st.bind(1, user.tokenDigest);
        if (!st.step())
            return {std::nullopt, st.failed()};
        user.idUser = st.integer(0);
        lastSeen = st.integer(1);
        user.login = st.text(2);
        user.concession = st.text(3);
        user.site = st.text(4);
        user.name = st.text(5);
        user.firstName = st.text(6);
        user.earliestDate = st.text(7);
        const std::string groups = st.text(8);
        user.lastKind = st.text(9);
        user.lastRecord = st.integer(10);
        for (std::size_t at = 0; at < groups.size();) {
            const std::size_t end = std::min(groups.find(';', at), groups.size());
            user.groups.push_back(groups.substr(at, end - at));
            at = end + 1;
        }
        std::sort(user.groups.begin(), user.groups.end());
    }
    const long long t = now();
    if (t - lastSeen > idle_) {
        const WriteTurn turn = db.writeTurn();
        Statement end(db, "DELETE FROM tSessions WHERE TokenHash = ?");
        end.bind(1, user.tokenDigest);
        end.step();
        return {};
    }
    if (t - lastSeen >= touchEvery_) {
        // Past a queue too long the last-seen time waits for a later request, not the reader
        // (the session's other writes go ahead, turn or not).
        const WriteTurn turn = db.writeTurn();
        if (turn) {
            Statement touch(db, "UPDATE tSessions SET LastSeen = ? WHERE TokenHash = ?");
            touch.bind(1, t);
            touch.bind(2, user.tokenDigest);
            touch.step();
        }
    }
    return {std::move(user), false};
}

void SessionStore::close(std::string_view token) {
    if (!isSessionTokenShape(token))
        return;
    auto lease = pool_.acquire();
    const WriteTurn turn = lease.get().writeTurn();
    Statement st(lease.get(), "DELETE FROM tSessions WHERE TokenHash = ?");
    st.bind(1, sessionTokenDigest(token));
    st.step();
}

PurgeCounts SessionStore::purgeExpired(long long auditDays) {
    PurgeCounts counts;
    auto lease = pool_.acquire();
    DbConnection& db = lease.get();
    const auto purge = [&](const std::string& sql, long long before, long long& removed) {
        const WriteTurn turn = db.writeTurn();
        if (!turn) {
            counts.failed = true;
            return;
        }
        Statement st(db, sql);
        st.bind(1, before);
        if (st.run())
            removed = db.changes();
        else
            counts.failed = true;
    };
    purge("DELETE FROM tSessions WHERE LastSeen < ?", now() - idle_, counts.sessions);
    purge(std::string("DELETE FROM tRequestKeys WHERE At < ") + nowSeconds(db) + " - ?",
          kRequestKeySeconds, counts.requestKeys);
    if (auditDays > 0) {
        // At is UTC text 'yyyy-mm-dd hh:mm:ss', which sorts as the time does.
        const std::time_t limit = static_cast<std::time_t>(now() - auditDays * 24 * 3600);
        std::tm tm{};
        gmtime_r(&limit, &tm);
        char before[32];
        std::strftime(before, sizeof before, "%Y-%m-%d %H:%M:%S", &tm);
        const WriteTurn turn = db.writeTurn();
        Statement st(db, "DELETE FROM tAudit WHERE At < ?");
        st.bind(1, std::string(before));
        if (turn && st.run())
            counts.auditRows = db.changes();
        else
            counts.failed = true;
    }
    return counts;
}

long long SessionStore::openCount() {
    // A scrape never queues behind a saturated pool: it says it could not count.
    auto lease = pool_.tryAcquire(std::chrono::milliseconds(250));
    if (!lease)
        return -1;
    Statement st(lease->get(), "SELECT count(*) FROM tSessions WHERE LastSeen >= ?");
    st.bind(1, now() - idle_);
    return st.step() ? st.integer(0) : -1;
}

std::string setPassword(const std::string& dbFile, const std::string& login,
                        const std::string& password) {
    if (std::string problem = passwordProblem(password); !problem.empty())
        return problem;
    std::string error;
    auto connection = openConnection(dbFile, false, error);
    if (!connection)
        return error;
    DbConnection& db = *connection;
    long long id = 0;
    bool disabled = false;
    {
        Statement find(db, "SELECT idUser, CASE WHEN " + enabledAccountSql("PasswordHash") +
                               " THEN 1 ELSE 0 END FROM tUsers WHERE Login = ?");
        find.bind(1, login);
        if (find.step()) {
            id = find.integer(0);
            disabled = find.integer(1) == 0;
        }
    }
    if (id == 0)
        return "Identifiant inconnu : " + login + ".";
    const auto hash = hashPassword(password);
    if (!hash)
        return "Mémoire insuffisante pour calculer l'empreinte du mot de passe.";
    bool ok;
    {
        Statement st(db, "UPDATE tUsers SET PasswordHash = ? WHERE idUser = ?");
        st.bind(1, disabled ? kDisabledMark + *hash : *hash);
        st.bind(2, id);
        ok = st.run();
        // Sessions opened with the old password end with it.
        ok = ok && endSessionsOf(db, id);
    }
    if (!ok)
        error = "Enregistrement impossible : " + db.errorMessage();
    return ok ? std::string() : error;
}

} // namespace zelvan
