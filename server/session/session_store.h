#pragma once
// Accounts and sessions, kept in the database (tUsers, tSessions) so that servers sharing one
// database share them. A session is found by the digest of its token and ends after an idle
// time; its user, groups, dealership and site are read from the account, never from a request.
// A disabled account keeps its password hash behind kDisabledMark (as a locked Unix account
// does): it signs in to nothing and has no session, and enabling it gives its password back.

#include "db/database.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

struct SessionUser {
    long long idUser = 0;
    std::string login;
    std::string concession;
    std::string site;
    std::string name, firstName;     // Nom, Prenom
    std::string earliestDate;        // the dealership's LimiteDateDeb, as replies write it
    std::vector<std::string> groups; // group names as stored (COMPTA, SUPERADMINS ...)
    std::string tokenDigest;
    // The record the account last opened (session/landing_record.h): "VO" or "CL" and its
    // number; empty and 0 when none.
    std::string lastKind;
    long long lastRecord = 0;

    // Whole names only, any case: "ADMINS" is not in "SUPERADMINS".
    bool inGroup(std::string_view group) const;
};

// Request keys are kept two days: far longer than any resend of the control or of its HTTP
// client.
constexpr long long kRequestKeySeconds = 2 * 24 * 3600;

// What the scheduled purge removed; failed when the database refused a part of it.
struct PurgeCounts {
    long long sessions = 0, requestKeys = 0, auditRows = 0;
    bool failed = false;
};

// What a stored PasswordHash starts with while its account is disabled.
constexpr char kDisabledMark = '!';
// SQL true for an enabled account's row, its PasswordHash column named `column`.
std::string enabledAccountSql(const std::string& column);

// Why a password cannot be an account's, in French; empty when it can. The sign-in reads at
// most kMaxPasswordBytes, so a longer one could never be typed back.
constexpr std::size_t kMaxPasswordBytes = 1024;
std::string passwordProblem(std::string_view password);

// Ends every session of the account, in the caller's transaction; false when the database
// refused.
bool endSessionsOf(DbConnection& db, long long idUser);

// What a token's lookup found: the session's user; or no session (unknown, expired, its account
// disabled); or failed, when the database did not answer, so whether it has one is not known.
struct SessionLookup {
    std::optional<SessionUser> user;
    bool failed = false;

    explicit operator bool() const { return user.has_value(); }
    const SessionUser& operator*() const { return *user; }
    const SessionUser* operator->() const { return &*user; }
};

// What a password check found: the account's id when login and password match, else 0; failed
// when the account could not be read; busy when the password was not checked, the hashes'
// turns being taken and a few already waiting.
struct PasswordCheck {
    long long idUser = 0;
    bool failed = false;
    bool busy = false;
};

class SessionStore {
public:
    SessionStore(ConnectionPool& pool, std::chrono::seconds idle);

    // The account's id when login and password match; 0 otherwise (unknown login, no password
    // set, wrong password, disabled account), or failed, or busy. Slow on purpose (Argon2id);
    // holds no connection meanwhile.
    PasswordCheck checkPassword(const std::string& login, const std::string& password);

    // A new session for the user: its token (the only copy), or nullopt when the database
    // refused it.
    std::optional<std::string> open(long long idUser);

    // The session of a token, its idle time renewed; none when unknown, expired (an expired one
    // is removed) or its account disabled; failed when the database did not answer.
    SessionLookup find(std::string_view token);

    // Ends the session of the token, if any.
    void close(std::string_view token);

    // Removes the sessions past their idle time, the request keys past kRequestKeySeconds and,
    // when auditDays > 0, the audit rows older than that many days.
    PurgeCounts purgeExpired(long long auditDays);

    // Sessions not past their idle time; -1 when the database did not answer or no connection
    // was free within a moment.
    long long openCount();

private:
    ConnectionPool& pool_;
    long long idle_;
    long long touchEvery_;
};

// Stores the Argon2id hash of password for login and ends its sessions; a disabled account
// stays disabled. Empty text on success, else the French reason (unknown login, a password
// passwordProblem() refuses, database).
std::string setPassword(const std::string& dbFile, const std::string& login,
                        const std::string& password);

} // namespace zelvan
