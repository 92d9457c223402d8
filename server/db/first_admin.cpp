#include "db/first_admin.h"

namespace zelvan {
namespace {

// A name the pages and the command line can show and type back: no blank at either end, no
// control character, at most `limit` bytes; a login has no blank at all.
std::string nameRefusal(const std::string& what, const std::string& value, bool login) {
    if (value.empty())
        return "Il faut " + what + ".";
    if (value.size() > 64)
        return what + " trop long (64 caractères au plus).";
    if (value.front() == ' ' || value.back() == ' ')
        return what + " ne commence ni ne finit par un blanc.";
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f || (login && c == ' '))
            return what +
                   (login ? " sans blanc ni caractère de contrôle : « "
                          : " sans caractère de contrôle : « ") +
                   value + " ».";
    return {};
}

std::string formRefusal(const FirstAdmin& a) {
    for (const std::string& why :
         {nameRefusal("le nom de la concession (--concession)", a.concession, false),
          nameRefusal("le nom du site (--site)", a.site, false),
          nameRefusal("l'identifiant (--login)", a.login, true)})
        if (!why.empty())
            return why;
    return {};
}

std::string alreadyThere(const std::string& login) {
    return "Un administrateur existe déjà (" + login +
           ") : create-admin ne fait que le premier. Rien n'a été écrit.";
}

bool audit(DbConnection& db, long long idUser, const std::string& table, const std::string& key,
           const std::string& values) {
    Statement st(db, std::string("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey,"
                                 " OldValues, NewValues) VALUES (") +
                         nowText(db) + ", ?, 'INSERT', ?, ?, NULL, ?)");
    st.bind(1, idUser);
    st.bind(2, table);
    st.bind(3, key);
    st.bind(4, values);
    return st.run();
}

// The writes of createFirstAdmin inside its transaction; the refusal, else empty.
std::string writeFirstAdmin(DbConnection& db, const FirstAdmin& a, const std::string& hash) {
    std::string error;
    if (auto login = administratorLogin(db, error))
        return alreadyThere(*login);
    if (!error.empty())
        return "Base illisible : " + error;
    long long group = 0;
    {
        Statement st(db, "SELECT idGroup FROM tGroups WHERE GroupName = 'SUPERADMINS'");
        if (st.step())
            group = st.integer(0);
    }
    if (group == 0)
        return "Le groupe SUPERADMINS manque à la base : importez d'abord la description"
               " (import-structure).";
    {
        Statement st(db, "SELECT 1 FROM tUsers WHERE Login = ?");
        st.bind(1, a.login);
        if (st.step())
            return "Identifiant déjà pris : " + a.login + ". Rien n'a été écrit.";
    }
    bool newConcession = true, newSite = true;
    {
        Statement st(db, "SELECT 1 FROM tConcessions WHERE Concession = ?");
        st.bind(1, a.concession);
        newConcession = !st.step();
    }
    {
        // Every dealership's sites: a site's name is the key of tSites.
        Statement st(db, "SELECT Concession FROM tSites WHERE Site = ?");
        st.bind(1, a.site);
        if (st.step()) {
            if (st.raw(0) != a.concession)
                return "Le site " + a.site +
                       " appartient à une autre concession. Rien n'a été écrit.";
            newSite = false;
        }
    }
    const auto fail = [&db](const char* what) {
        return std::string("Création impossible (") + what + ") : " + db.errorMessage();
    };
    if (newConcession) {
        Statement st(db, "INSERT INTO tConcessions (Concession, RaisonSociale) VALUES (?, ?)");
        st.bind(1, a.concession);
        st.bind(2, a.concession);
        if (!st.run())
            return fail("concession");
    }
    if (newSite) {
        Statement st(db, "INSERT INTO tSites (Site, Concession) VALUES (?, ?)");
        st.bind(1, a.site);
        st.bind(2, a.concession);
        if (!st.run())
            return fail("site");
    }
    long long idUser = 0;
    {
        Statement st(db, "INSERT INTO tUsers (Login, Nom, Site, Concession, PasswordHash)"
                         " VALUES (?, ?, ?, ?, ?)");
        st.bind(1, a.login);
        st.bind(2, a.login);
        st.bind(3, a.site);
        st.bind(4, a.concession);
        st.bind(5, hash);
        if (!st.run())
            return fail("compte");
        Statement id(db, "SELECT idUser FROM tUsers WHERE Login = ?");
        id.bind(1, a.login);
        if (!id.step())
            return fail("compte");
        idUser = id.integer(0);
    }
    {
        Statement st(db, "INSERT INTO tUserGroups (idUser, idGroup) VALUES (?, ?)");
        st.bind(1, idUser);
        st.bind(2, group);
        if (!st.run())
            return fail("groupe");
    }
    // Audited as the account it makes; its password hash stays out of the history.
    const std::string user = std::to_string(idUser);
    if ((newConcession &&
         !audit(db, idUser, "tConcessions", a.concession,
                "Concession=" + a.concession + "\nRaisonSociale=" + a.concession + "\n")) ||
        (newSite && !audit(db, idUser, "tSites", a.site,
                           "Site=" + a.site + "\nConcession=" + a.concession + "\n")) ||
        !audit(db, idUser, "tUsers", user,
               "idUser=" + user + "\nLogin=" + a.login + "\nNom=" + a.login + "\nSite=" + a.site +
                   "\nConcession=" + a.concession + "\nGroupes=SUPERADMINS\n"))
        return fail("historique");
    return {};
}

} // namespace

std::optional<std::string> administratorLogin(DbConnection& db, std::string& error) {
    Statement st(db, "SELECT u.Login FROM tUsers u JOIN tUserGroups m ON m.idUser = u.idUser"
                     " JOIN tGroups g ON g.idGroup = m.idGroup"
                     " WHERE g.GroupName = 'SUPERADMINS' ORDER BY u.idUser");
    if (st.step())
        return st.raw(0);
    if (st.failed())
        error = db.errorMessage();
    return std::nullopt;
}

bool administratorExists(ConnectionPool& pool) {
    auto lease = pool.acquire();
    std::string error;
    // A database that cannot tell gets no hint: the hint is for a new one.
    return administratorLogin(lease.get(), error).has_value() || !error.empty();
}

std::string firstAdminRefusal(const std::string& target, const FirstAdmin& admin) {
    if (std::string why = formRefusal(admin); !why.empty())
        return why;
    std::string error;
    auto db = openConnection(target, false, error);
    if (!db)
        return error;
    if (auto login = administratorLogin(*db, error))
        return alreadyThere(*login);
    return error.empty() ? std::string() : "Base illisible : " + error;
}

std::string createFirstAdmin(const std::string& target, const FirstAdmin& admin,
                             const std::string& passwordHash) {
    if (std::string why = formRefusal(admin); !why.empty())
        return why;
    std::string error;
    auto connection = openConnection(target, false, error);
    if (!connection)
        return error;
    DbConnection& db = *connection;
    // The dealership's rows are written within its scope (PostgreSQL's row-level security
    // holds for the owner too).
    db.beginScope(admin.concession);
    if (!db.begin(error))
        return "Base indisponible : " + error;
    std::string why = writeFirstAdmin(db, admin, passwordHash);
    if (why.empty() && !db.commit(error))
        why = "Création impossible : " + error;
    if (!why.empty())
        db.rollback();
    db.endScope();
    return why;
}

} // namespace zelvan
