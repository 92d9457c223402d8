// The administration pages through the real server, on SQLite and PostgreSQL: every action
// accepted for SUPERADMINS and refused for a salesman, the forms' anti-forgery token and
// Origin, escaping, the last administrator, a disabled account, and the dealership's borders.

#include "support/both_backends.h"

#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

std::string urlComponent(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

const char* const kSessionExpired = "Session expirée, veuillez vous reconnecter";
// Every site and dealership's details, to see that a refusal changed none.
const char* const kDealershipsState =
    "SELECT (SELECT count(*) FROM tSites) || ' ' || (SELECT sum(MontantFraisDossier) FROM"
    " tSites) || ' ' || (SELECT RaisonSociale || coalesce(Ville, '') || coalesce("
    "CAST(LimiteDateDeb AS text), '') || coalesce(Doublons, '') FROM tConcessions WHERE"
    " Concession = 'ZELVAN')";

} // namespace

class TestAdminPages : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

    httplib::Result page(const std::string& session, const std::string& name) {
        return server_->client()->Get(session + "admin/" + name);
    }

    // The anti-forgery token of a session's forms, read off its new account form.
    std::string formToken(const std::string& session) {
        const auto res = page(session, "nouveau-compte");
        if (!res)
            return {};
        const QRegularExpression token("name=\"jeton\" value=\"([0-9a-f]+)\"");
        return token.match(QString::fromStdString(res->body)).captured(1).toStdString();
    }

    // A url-encoded post from the server's own page, with the session's token unless `fields`
    // says otherwise.
    httplib::Result post(const std::string& session, const std::string& action, std::string fields,
                         const std::string& originHeader = "same", bool withToken = true) {
        if (withToken)
            fields += "&jeton=" + formToken(session);
        httplib::Headers headers;
        if (!originHeader.empty())
            headers.emplace("Origin", originHeader == "same" ? origin() : originHeader);
        return server_->client()->Post(session + "admin/" + action, headers, fields,
                                       "application/x-www-form-urlencoded");
    }

    QString sql(const QString& statement) { return server_->sql(statement); }

public:
    explicit TestAdminPages(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() { ZELVAN_START_SERVER(server_, backend_, QStringList()); }
    void cleanupTestCase() { server_.reset(); }

    // Each action, in order: refused to the salesman with nothing changed, then done for the
    // administrator, answered 303 to the page it changed, and audited as his.
    void actionsByRole_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("auditTable");
        // A rename is the control's delete and insert, each audited.
        QTest::addColumn<int>("auditRows");
        QTest::newRow("create an account")
            << "creer-compte"
            << "login=nouveau&nom=Neuf&prenom=Jean&site=LYON&groupe=VENDEURS&groupe=COMPTA"
               "&motdepasse=pass+mot%C3%A9&confirmation=pass+mot%C3%A9"
            << "SELECT u.Nom || ' ' || u.Site || ' ' || (SELECT count(*) FROM tUserGroups ug"
               " WHERE ug.idUser = u.idUser) FROM tUsers u WHERE u.Login = 'nouveau'"
            << "Neuf LYON 2"
            << "comptes?fait=cree"
            << "tUsers" << 1;
        QTest::newRow("change name, site and groups")
            << "modifier-compte"
            << "id=2&nom=MARTIN-DURAND&prenom=Claire&site=VILLEFRANCHE&groupe=COMPTA"
               "&groupe=PROFID"
            << "SELECT u.Nom || ' ' || u.Site || ' ' || (SELECT count(*) FROM tUserGroups ug"
               " WHERE ug.idUser = 2) FROM tUsers u WHERE u.idUser = 2"
            << "MARTIN-DURAND VILLEFRANCHE 2"
            << "compte?id=2&fait=modifie"
            << "tUsers" << 1;
        QTest::newRow("end the account's sessions")
            << "fermer-sessions"
            << "id=2"
            << "SELECT count(*) FROM tSessions WHERE idUser = 2"
            << "0"
            << "compte?id=2&fait=sessions"
            << "tSessions" << 1;
        QTest::newRow("disable") << "etat-compte"
                                 << "id=2&etat=desactiver"
                                 << "SELECT substr(PasswordHash, 1, 1) FROM tUsers WHERE idUser = 2"
                                 << "!"
                                 << "compte?id=2&fait=desactive"
                                 << "tUsers" << 1;
        QTest::newRow("enable") << "etat-compte"
                                << "id=2&etat=activer"
                                << "SELECT substr(PasswordHash, 1, 7) FROM tUsers WHERE idUser = 2"
                                << "$argon2"
                                << "compte?id=2&fait=active"
                                << "tUsers" << 1;
        QTest::newRow("reset the password")
            << "mot-de-passe"
            << "id=2&motdepasse=autre-secret&confirmation=autre-secret"
            << "SELECT PasswordHash FROM tUsers WHERE idUser = 2"
            << "(changed)"
            << "compte?id=2&fait=motdepasse"
            << "tUsers" << 1;
        QTest::newRow("add a list entry")
            << "liste-ajouter"
            << "type=ENERGIE&texte=HYDROGENE"
            << "SELECT count(*) FROM ListRubrics WHERE RubricText = 'HYDROGENE'"
            << "1"
            << "liste?type=ENERGIE&fait=ajoute"
            << "ListRubrics" << 1;
        QTest::newRow("rename a list entry, keeping its place")
            << "liste-renommer"
            << "type=ENERGIE&texte=HYBRIDE&nouveau=HYBRIDE+RECHARGEABLE"
            << "SELECT (SELECT count(*) FROM ListRubrics WHERE RubricText = 'HYBRIDE') || ' ' ||"
               " RubricIndex FROM ListRubrics WHERE RubricText = 'HYBRIDE RECHARGEABLE'"
            << "0 3"
            << "liste?type=ENERGIE&fait=renomme"
            << "ListRubrics" << 2;
        QTest::newRow("remove a list entry")
            << "liste-supprimer"
            << "type=ENERGIE&texte=HYDROGENE"
            << "SELECT count(*) FROM ListRubrics WHERE RubricText = 'HYDROGENE'"
            << "0"
            << "liste?type=ENERGIE&fait=supprime"
            << "ListRubrics" << 1;
        QTest::newRow("add a model")
            << "modele-ajouter"
            << "marque=DACIA&modele=SPRING"
            << "SELECT count(*) FROM ListModels WHERE VMarque = 'DACIA' AND VModele = 'SPRING'"
            << "1"
            << "modeles?fait=ajoute"
            << "ListModels" << 1;
        QTest::newRow("add a version of the dealership")
            << "version-ajouter"
            << "marque=DACIA&modele=SPRING&version=45+ESSENTIAL"
            << "SELECT VConcession FROM ListVersions WHERE VVersion = '45 ESSENTIAL'"
            << "ZELVAN"
            << "versions?fait=ajoute"
            << "ListVersions" << 1;
        QTest::newRow("create a site, its code in capitals")
            << "creer-site"
            << "code=bron&adresse=3+rue+du+Parc&ville=BRON&frais=99%2C50"
            << "SELECT Site || ' ' || Concession || ' ' || CAST(MontantFraisDossier * 100 AS"
               " integer) FROM tSites WHERE upper(Site) = 'BRON'"
            << "BRON ZELVAN 9950"
            << "sites?fait=site-cree"
            << "tSites" << 1;
        QTest::newRow("edit a site")
            << "modifier-site"
            << "code=BRON&adresse=5+avenue+Franklin&ville=BRON&frais=1%C2%A0200"
            << "SELECT Adresse || ' ' || CAST(MontantFraisDossier AS integer) FROM tSites"
               " WHERE Site = 'BRON'"
            << "5 avenue Franklin 1200"
            << "site?code=BRON&fait=site-modifie"
            << "tSites" << 1;
        QTest::newRow("remove a site") << "supprimer-site"
                                       << "code=BRON"
                                       << "SELECT count(*) FROM tSites WHERE Site = 'BRON'"
                                       << "0"
                                       << "sites?fait=site-supprime"
                                       << "tSites" << 1;
        QTest::newRow("edit the dealership's details")
            << "modifier-concession"
            << "raisonsociale=Garage+Zelvan+SA&adresse=12+avenue+Jean+Jaur%C3%A8s&cp=69007"
               "&ville=LYON&telephone=04+78+00+12+34&siret=&limite=15%2F03%2F2023"
            << "SELECT RaisonSociale || ' ' || coalesce(Siret, 'NULL') || ' ' ||"
               " CAST(LimiteDateDeb AS text) FROM tConcessions WHERE Concession = 'ZELVAN'"
            << "Garage Zelvan SA NULL 2023-03-15"
            << "concession?fait=concession"
            << "tConcessions" << 1;
        QTest::newRow("refuse duplicate vehicles")
            << "modifier-concession"
            << "raisonsociale=Garage+Zelvan+SA&ville=LYON&limite=15%2F03%2F2023&doublons=refuser"
            << "SELECT coalesce(Doublons, 'NULL') FROM tConcessions WHERE Concession = 'ZELVAN'"
            << "refuser"
            << "concession?fait=concession"
            << "tConcessions" << 1;
    }
    void actionsByRole() {
        QFETCH(QString, action);
        QFETCH(QString, fields);
        QFETCH(QString, check);
        const QString before = sql(check);

        const std::string salesman = server_->session(1);
        const auto refused = post(salesman, action.toStdString(), fields.toStdString());
        QVERIFY(refused);
        QCOMPARE(refused->status, 403);
        QVERIFY2(refused->body.find("réservées au groupe SUPERADMINS") != std::string::npos,
                 refused->body.c_str());
        QCOMPARE(sql(check), before);

        const QString audits = sql("SELECT count(*) FROM tAudit WHERE idUser = 3");
        const auto done = post(server_->session(3), action.toStdString(), fields.toStdString());
        QVERIFY(done);
        QVERIFY2(done->status == 303, done->body.c_str());
        QTEST(QString::fromStdString(done->get_header_value("Location")), "redirect");
        QFETCH(QString, expected);
        if (expected == "(changed)")
            QVERIFY(sql(check) != before);
        else
            QCOMPARE(sql(check), expected);
        QFETCH(int, auditRows);
        QCOMPARE(sql("SELECT count(*) FROM tAudit WHERE idUser = 3").toInt(),
                 audits.toInt() + auditRows);
        QTEST(sql("SELECT TableName FROM tAudit WHERE idUser = 3 ORDER BY idAudit DESC LIMIT 1"),
              "auditTable");
        // The page it leads to answers.
        const auto shown = page(server_->session(3), done->get_header_value("Location"));
        QVERIFY(shown);
        QCOMPARE(shown->status, 200);
        QVERIFY(shown->body.find("class=\"message done\"") != std::string::npos);
    }

    // A form without the session's token, or not from the server's own page, changes nothing.
    void forgedForms_data() {
        QTest::addColumn<QString>("originHeader");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("extra");
        QTest::newRow("no token") << "same" << false << "";
        QTest::newRow("a wrong token") << "same" << false << "&jeton=" + QString(64, 'a');
        QTest::newRow("two tokens") << "same" << true << "&jeton=" + QString(64, 'a');
        QTest::newRow("another site") << "http://evil.example" << true << "";
        QTest::newRow("a look-alike address")
            << QString::fromStdString(origin() + ".evil.example") << true << "";
        QTest::newRow("no Origin") << "" << true << "";
        QTest::newRow("a null Origin") << "null" << true << "";
        QTest::newRow("another port")
            << QString::fromStdString("http://127.0.0.1:" + std::to_string(server_->port() + 1))
            << true << "";
        QTest::newRow("another scheme")
            << QString::fromStdString("https://127.0.0.1:" + std::to_string(server_->port()))
            << true << "";
        QTest::newRow("another host")
            << QString::fromStdString("http://localhost:" + std::to_string(server_->port())) << true
            << "";
    }
    void forgedForms() {
        QFETCH(QString, originHeader);
        QFETCH(bool, withToken);
        QFETCH(QString, extra);
        const QString before = sql("SELECT Nom FROM tUsers WHERE idUser = 2");
        const auto res = post(server_->session(3), "modifier-compte",
                              "id=2&nom=FORGE&site=LYON&groupe=COMPTA" + extra.toStdString(),
                              originHeader.toStdString(), withToken);
        QVERIFY(res);
        QCOMPARE(res->status, 403);
        QVERIFY2(res->body.find("Formulaire refusé") != std::string::npos, res->body.c_str());
        QCOMPARE(sql("SELECT Nom FROM tUsers WHERE idUser = 2"), before);
    }

    // Another session's token is not this one's.
    void tokenIsPerSession() {
        const auto other = server_->signIn("admin", ServerFixture::password(3));
        QVERIFY(other);
        const std::string session = sessionOfPage(other->body);
        QVERIFY(!session.empty());
        const std::string token = formToken(session);
        QVERIFY(!token.empty());
        QVERIFY(token != formToken(server_->session(3)));
        const auto res =
            post(server_->session(3), "modifier-compte",
                 "id=2&nom=FORGE&site=LYON&groupe=COMPTA&jeton=" + token, "same", false);
        QVERIFY(res);
        QCOMPARE(res->status, 403);
    }

    // What a value holds is shown, never run, on every page that shows it.
    void valuesAreEscaped() {
        const std::string evil = "<script>alert('x')</script>";
        const auto created = post(server_->session(3), "creer-compte",
                                  "login=%3Cb%3Elogin&nom=%3Cscript%3Ealert('x')%3C%2Fscript%3E"
                                  "&site=LYON&groupe=VENDEURS&motdepasse=p&confirmation=p");
        QVERIFY(created);
        QCOMPARE(created->status, 303);
        const auto added = post(server_->session(3), "liste-ajouter",
                                "type=COULEUR&texte=%3Cscript%3Ealert('x')%3C%2Fscript%3E");
        QVERIFY(added);
        QCOMPARE(added->status, 303);
        const auto site = post(server_->session(3), "creer-site",
                               "code=ECHAPPE&adresse=%3Cscript%3Ealert('x')%3C%2Fscript%3E"
                               "&frais=0");
        QVERIFY(site);
        QCOMPARE(site->status, 303);
        for (const std::string& name : {std::string("comptes"), std::string("liste?type=COULEUR"),
                                        std::string("sites"), std::string("site?code=ECHAPPE")}) {
            const auto res = page(server_->session(3), name);
            QVERIFY(res);
            QVERIFY2(res->body.find(evil) == std::string::npos, name.c_str());
            QVERIFY2(res->body.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;") !=
                         std::string::npos,
                     name.c_str());
        }
        QVERIFY(page(server_->session(3), "comptes")->body.find("&lt;b&gt;login") !=
                std::string::npos);
    }

    // The last enabled SUPERADMINS account of a dealership stays one; with a second one, the
    // first may go.
    void lastAdministrator() {
        const std::string admin = server_->session(3);
        const auto disable = post(admin, "etat-compte", "id=3&etat=desactiver");
        QVERIFY(disable);
        QCOMPARE(disable->status, 400);
        QVERIFY2(disable->body.find("dernier compte SUPERADMINS") != std::string::npos,
                 disable->body.c_str());
        const auto demote =
            post(admin, "modifier-compte", "id=3&nom=LEFEVRE&site=VILLEFRANCHE&groupe=PROFID");
        QVERIFY(demote);
        QCOMPARE(demote->status, 400);
        QCOMPARE(sql("SELECT count(*) FROM tUserGroups WHERE idUser = 3"), QString("2"));
        QCOMPARE(sql("SELECT substr(coalesce(PasswordHash, ''), 1, 1) FROM tUsers"
                     " WHERE idUser = 3"),
                 QString("$"));

        QCOMPARE(post(admin, "creer-compte",
                      "login=second&nom=Second&site=LYON&groupe=SUPERADMINS&motdepasse=s"
                      "&confirmation=s")
                     ->status,
                 303);
        const QString second = sql("SELECT idUser FROM tUsers WHERE Login = 'second'");
        QCOMPARE(
            post(admin, "etat-compte", "id=" + second.toStdString() + "&etat=desactiver")->status,
            303);
        // A disabled administrator is none: the first is the last again.
        QCOMPARE(post(admin, "etat-compte", "id=3&etat=desactiver")->status, 400);
    }

    // A disabled account signs in to nothing and its open session ends at once; enabled again,
    // its password works as before.
    void disabledAccount() {
        const std::string admin = server_->session(3);
        QCOMPARE(post(admin, "creer-compte",
                      "login=temporaire&nom=Temp&site=LYON&groupe=VENDEURS&motdepasse=t1"
                      "&confirmation=t1")
                     ->status,
                 303);
        const QString id = sql("SELECT idUser FROM tUsers WHERE Login = 'temporaire'");
        const auto signedIn = server_->signIn("temporaire", "t1");
        QVERIFY(signedIn);
        QCOMPARE(signedIn->status, 200);
        const std::string session = sessionOfPage(signedIn->body);
        const auto structure = server_->client()->Get(session + "AxInfoStruct");
        QVERIFY(structure && structure->body.find(kSessionExpired) == std::string::npos);

        QCOMPARE(post(admin, "etat-compte", "id=" + id.toStdString() + "&etat=desactiver")->status,
                 303);
        const auto after = server_->client()->Get(session + "AxInfoStruct");
        QVERIFY(after);
        QVERIFY2(after->body.find(kSessionExpired) != std::string::npos, after->body.c_str());
        const auto refused = server_->signIn("temporaire", "t1");
        QVERIFY(refused);
        QCOMPARE(refused->status, 401);

        QCOMPARE(post(admin, "etat-compte", "id=" + id.toStdString() + "&etat=activer")->status,
                 303);
        QCOMPARE(server_->signIn("temporaire", "t1")->status, 200);
    }

    // Form refusals are French messages on the page, and change nothing.
    void formRefusals_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("message");
        QTest::newRow("passwords differ")
            << "creer-compte"
            << "login=x1&nom=X&site=LYON&groupe=VENDEURS&motdepasse=a&confirmation=b"
            << "Les deux mots de passe tapés diffèrent.";
        QTest::newRow("empty password")
            << "creer-compte"
            << "login=x1&nom=X&site=LYON&groupe=VENDEURS&motdepasse=&confirmation="
            << "Mot de passe vide";
        QTest::newRow("login taken")
            << "creer-compte"
            << "login=autre&nom=X&site=LYON&groupe=VENDEURS&motdepasse=a&confirmation=a"
            << "déjà pris";
        QTest::newRow("another dealership's site")
            << "creer-compte"
            << "login=x1&nom=X&site=ANNECY&groupe=VENDEURS&motdepasse=a&confirmation=a"
            << "Site inconnu de la concession";
        QTest::newRow("unknown group")
            << "creer-compte"
            << "login=x1&nom=X&site=LYON&groupe=ADMINS&motdepasse=a&confirmation=a"
            << "Groupe inconnu : ADMINS.";
        QTest::newRow("no group") << "creer-compte"
                                  << "login=x1&nom=X&site=LYON&motdepasse=a&confirmation=a"
                                  << "au moins un groupe";
        QTest::newRow("a control character")
            << "creer-compte"
            << "login=x%0A1&nom=X&site=LYON&groupe=VENDEURS&motdepasse=a&confirmation=a"
            << "caractère de contrôle";
        QTest::newRow("another dealership's account") << "modifier-compte"
                                                      << "id=4&nom=X&site=ANNECY&groupe=VENDEURS"
                                                      << "Compte introuvable.";
        QTest::newRow("another dealership's account's sessions") << "fermer-sessions"
                                                                 << "id=4"
                                                                 << "Compte introuvable.";
        QTest::newRow("another dealership's version")
            << "version-supprimer"
            << "marque=SKODA&modele=KAROQ&version=1.5+TSI+150"
            << "Entrée introuvable";
        QTest::newRow("a site in use") << "supprimer-site"
                                       << "code=LYON"
                                       << "ne peut pas être supprimé";
        // Unseen on PostgreSQL, where row-level security hides it: the engine's key tells.
        QTest::newRow("another dealership's site code")
            << "creer-site"
            << "code=annecy&frais=0"
            << "Le code de site « ANNECY » est déjà pris.";
        QTest::newRow("a site code of the dealership") << "creer-site"
                                                       << "code=Lyon&frais=0"
                                                       << "« LYON » est déjà pris.";
        QTest::newRow("an accented site code") << "creer-site"
                                               << "code=SAINT-%C3%89TIENNE&frais=0"
                                               << "lettres sans accent";
        QTest::newRow("a fee that is no amount") << "creer-site"
                                                 << "code=GIVORS&frais=12abc"
                                                 << "un montant en euros";
        QTest::newRow("a fee with three decimals") << "creer-site"
                                                   << "code=GIVORS&frais=1%2C005"
                                                   << "un montant en euros";
        QTest::newRow("another dealership's site") << "modifier-site"
                                                   << "code=ANNECY&ville=X&frais=1"
                                                   << "Site introuvable.";
        QTest::newRow("remove another dealership's site") << "supprimer-site"
                                                          << "code=ANNECY"
                                                          << "Site introuvable.";
        QTest::newRow("no company name") << "modifier-concession"
                                         << "raisonsociale=&ville=LYON"
                                         << "Raison sociale : à remplir.";
        QTest::newRow("a date not of the calendar") << "modifier-concession"
                                                    << "raisonsociale=Garage&limite=31%2F02%2F2024"
                                                    << "une date jj/mm/aaaa";
        QTest::newRow("an unknown choice for duplicates") << "modifier-concession"
                                                          << "raisonsociale=Garage&doublons=jamais"
                                                          << "Véhicules en double : choisissez";
    }
    void formRefusals() {
        QFETCH(QString, action);
        QFETCH(QString, fields);
        QFETCH(QString, message);
        const QString users = sql("SELECT count(*) || ' ' || max(Nom) FROM tUsers");
        const QString sessions = sql("SELECT count(*) FROM tSessions WHERE idUser = 4");
        const QString versions = sql("SELECT count(*) FROM ListVersions");
        const QString dealerships = sql(kDealershipsState);
        const auto res = post(server_->session(3), action.toStdString(), fields.toStdString());
        QVERIFY(res);
        QVERIFY2(res->status == 400 || res->status == 404, res->body.c_str());
        QVERIFY2(QString::fromStdString(res->body).contains(message.toHtmlEscaped()),
                 res->body.c_str());
        QCOMPARE(sql("SELECT count(*) || ' ' || max(Nom) FROM tUsers"), users);
        QCOMPARE(sql("SELECT count(*) FROM tSessions WHERE idUser = 4"), sessions);
        QCOMPARE(sql("SELECT count(*) FROM ListVersions"), versions);
        QCOMPARE(sql(kDealershipsState), dealerships);
    }

    // A site that a vehicle stands on, or an account or customer is attached to, stays; once
    // nothing is, it goes.
    void siteInUse_data() {
        QTest::addColumn<QString>("attach");
        QTest::addColumn<QString>("detach");
        QTest::addColumn<QString>("counts");
        QTest::newRow("a vehicle")
            << "INSERT INTO tVehicles (idVO, idTVO, Concession, Site) VALUES (9801, 9801,"
               " 'ZELVAN', 'GIVORS')"
            << "DELETE FROM tVehicles WHERE idVO = 9801"
            << "0 compte(s), 1 véhicule(s) et 0 client(s)";
        QTest::newRow("a customer")
            << "INSERT INTO tClients (idClient, Concession, Site) VALUES (9801, 'ZELVAN',"
               " 'givors')"
            << "DELETE FROM tClients WHERE idClient = 9801"
            << "0 compte(s), 0 véhicule(s) et 1 client(s)";
        QTest::newRow("an account")
            << "INSERT INTO tUsers (idUser, Login, Nom, Site, Concession) VALUES (9801,"
               " 'givors', 'G', 'GIVORS', 'ZELVAN')"
            << "DELETE FROM tUsers WHERE idUser = 9801"
            << "1 compte(s), 0 véhicule(s) et 0 client(s)";
    }
    void siteInUse() {
        QFETCH(QString, attach);
        QFETCH(QString, detach);
        const std::string admin = server_->session(3);
        QCOMPARE(post(admin, "creer-site", "code=GIVORS&frais=0")->status, 303);
        QCOMPARE(sql(attach), QString());
        const QString audits = sql("SELECT count(*) FROM tAudit");
        const auto kept = post(admin, "supprimer-site", "code=GIVORS");
        QVERIFY(kept);
        QCOMPARE(kept->status, 400);
        QFETCH(QString, counts);
        QVERIFY2(QString::fromStdString(kept->body).contains(counts), kept->body.c_str());
        QCOMPARE(sql("SELECT count(*) FROM tSites WHERE Site = 'GIVORS'"), QString("1"));
        QCOMPARE(sql("SELECT count(*) FROM tAudit"), audits);
        // The site's page offers no removal meanwhile.
        const auto form = page(admin, "site?code=GIVORS");
        QVERIFY(form && form->body.find("supprimer-site") == std::string::npos);

        QCOMPARE(sql(detach), QString());
        QCOMPARE(post(admin, "supprimer-site", "code=GIVORS")->status, 303);
        QCOMPARE(sql("SELECT count(*) FROM tSites WHERE Site = 'GIVORS'"), QString("0"));
    }

    // The pages show the session's dealership only; another one's account is not found.
    void dealershipBorders() {
        const std::string admin = server_->session(3);
        const std::string accounts = page(admin, "comptes")->body;
        QVERIFY(accounts.find(">vendeur<") != std::string::npos);
        QVERIFY(accounts.find(">autre<") == std::string::npos);
        QCOMPARE(page(admin, "compte?id=4")->status, 404);
        const std::string versions = page(admin, "versions")->body;
        QVERIFY(versions.find("KAROQ") == std::string::npos);
        const std::string sites = page(admin, "sites")->body;
        QVERIFY(sites.find(">LYON<") != std::string::npos);
        QVERIFY(sites.find("ANNECY") == std::string::npos);
    }

    // The administration's journal shows its changes, not the records' (the history page has
    // them) nor another dealership's.
    void journal() {
        const std::string admin = server_->session(3);
        QCOMPARE(post(admin, "creer-site", "code=JOURNAL&frais=0")->status, 303);
        if (backend_ == Backend::Sqlite) {
            sql("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey, OldValues, NewValues)"
                " VALUES ('2027-01-01 00:00:00', 4, 'UPDATE', 'tSites', 'ANNECY', '',"
                " 'Ville=AILLEURS')");
            sql("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey, OldValues, NewValues)"
                " VALUES ('2027-01-01 00:00:00', 3, 'UPDATE', 'tVehicles', 'idVO=101', '',"
                " 'Commentaires=UNE FICHE')");
        }
        const auto res = page(admin, "journal");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const QString body = QString::fromStdString(res->body);
        QVERIFY2(body.contains(QStringLiteral("création : site (Site=JOURNAL)")), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("admin (Alain LEFEVRE)")), qPrintable(body));
        QVERIFY2(!body.contains(QStringLiteral("AILLEURS")), qPrintable(body));
        QVERIFY2(!body.contains(QStringLiteral("UNE FICHE")), qPrintable(body));
        QCOMPARE(page(admin, "journal?page=0")->status, 400);
        QCOMPARE(page(server_->session(1), "journal")->status, 403);
    }

    // Who may read the pages: the administrator; a salesman gets a French 403, and a request
    // without a session the sign-in's refusal.
    void readers_data() {
        QTest::addColumn<int>("idUser");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("administrator") << 3 << 200 << "Comptes de la concession ZELVAN";
        QTest::newRow("salesman") << 1 << 403 << "réservées au groupe SUPERADMINS";
        QTest::newRow("no session") << 0 << 403 << kSessionExpired;
    }
    void readers() {
        QFETCH(int, idUser);
        const std::string session = idUser ? server_->session(idUser) : std::string("/s/none/");
        for (const char* name : {"comptes", "sites", "concessions", "concession", "listes",
                                 "modeles", "nouveau-site", "site?code=LYON", "journal"}) {
            const auto res = page(session, name);
            QVERIFY(res);
            QTEST(res->status, "status");
            QVERIFY(res->get_header_value("Content-Type").starts_with("text/html"));
        }
        const auto res = page(session, "comptes");
        // No answer is taken for another type than it says.
        QCOMPARE(res->get_header_value("X-Content-Type-Options"), std::string("nosniff"));
        QFETCH(QString, text);
        QVERIFY2(QString::fromStdString(res->body).contains(text), res->body.c_str());
    }

    // The sign-in refuses a form another site's page posts (it would sign the browser in to
    // the attacker's account); the host, which is no browser, sends no Origin.
    void signInOrigin_data() {
        QTest::addColumn<QString>("originHeader");
        QTest::addColumn<int>("status");
        QTest::newRow("the server's own page") << "same" << 200;
        QTest::newRow("no Origin, as the host") << "" << 200;
        QTest::newRow("another site") << "http://evil.example" << 403;
        QTest::newRow("a look-alike address")
            << QString::fromStdString(origin() + ".evil.example") << 403;
        QTest::newRow("a null Origin") << "null" << 403;
        // The origin is scheme, host and port together: each one alone differs.
        QTest::newRow("another port")
            << QString::fromStdString("http://127.0.0.1:" + std::to_string(server_->port() + 1))
            << 403;
        QTest::newRow("no port") << "http://127.0.0.1" << 403;
        QTest::newRow("another scheme")
            << QString::fromStdString("https://127.0.0.1:" + std::to_string(server_->port()))
            << 403;
        QTest::newRow("another host")
            << QString::fromStdString("http://localhost:" + std::to_string(server_->port())) << 403;
        QTest::newRow("the same, in capitals")
            << QString::fromStdString("HTTP://127.0.0.1:" + std::to_string(server_->port())) << 200;
    }
    void signInOrigin() {
        QFETCH(QString, originHeader);
        httplib::Headers headers;
        if (!originHeader.isEmpty())
            headers.emplace("Origin",
                            originHeader == "same" ? origin() : originHeader.toStdString());
        const QString sessions = sql("SELECT count(*) FROM tSessions WHERE idUser = 1");
        const auto res = server_->client()->Post("/signin", headers,
                                                 "login=vendeur&password=" +
                                                     urlComponent(ServerFixture::password(1)),
                                                 "application/x-www-form-urlencoded");
        QVERIFY(res);
        QTEST(res->status, "status");
        QCOMPARE(res->get_header_value("X-Content-Type-Options"), std::string("nosniff"));
        const bool opened = res->status == 200;
        QCOMPARE(!sessionOfPage(res->body).empty(), opened);
        QCOMPARE(sql("SELECT count(*) FROM tSessions WHERE idUser = 1").toInt(),
                 sessions.toInt() + (opened ? 1 : 0));
        if (!opened)
            QVERIFY2(res->body.find("Connexion refusée") != std::string::npos, res->body.c_str());
    }

    // A photo, as any answer, says its type only.
    void photoIsNotSniffed() {
        const QString name = sql("SELECT i.NomImage FROM \"tVO - Liens Images\" i JOIN tVehicles v"
                                 " ON v.idVO = i.idVO WHERE v.Concession = 'ZELVAN' LIMIT 1");
        QVERIFY(!name.isEmpty());
        // Its file, which the demo's database names and this folder may not hold yet.
        QFile file(server_->photoDir() + "/" + name + ".jpg");
        if (!file.exists()) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("\xFF\xD8\xFF\xE0 <html><script>alert(1)</script>");
            file.close();
        }
        const auto res =
            server_->client()->Get(server_->session(1) + "photos/" + name.toStdString() + ".jpg");
        QVERIFY(res);
        QVERIFY2(res->status == 200, qPrintable(name + " " + QString::fromStdString(res->body)));
        QCOMPARE(res->get_header_value("Content-Type"), std::string("image/jpeg"));
        QCOMPARE(res->get_header_value("X-Content-Type-Options"), std::string("nosniff"));
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestAdminPages)
#include "test_admin_pages.moc"
