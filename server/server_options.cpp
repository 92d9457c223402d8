#include "server_options.h"

#include "protocol/control_versions.h"

#include "db/db_connection.h"
#include "protocol/endpoint_table.h"
#include "server_config.h"
#include "storage/object_storage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace zelvan {
namespace {

// The paragraph that names the endpoints is made from their table, at @ENDPOINTS@.
constexpr std::string_view kHelp =
    "Usage : zelvan-server --db FICHIER [options]\n"
    "\n"
    "       zelvan-server --db FICHIER [--demo] --set-password IDENTIFIANT < mot-de-passe\n"
    "       zelvan-server --db FICHIER create-admin --concession NOM --site SITE\n"
    "                     --login IDENTIFIANT < mot-de-passe\n"
    "       zelvan-server --db FICHIER export-structure FICHIER.txt\n"
    "       zelvan-server --db FICHIER import-structure --login IDENTIFIANT FICHIER.txt\n"
    "       zelvan-server backup --config FICHIER [--backup-db postgresql://...] DOSSIER\n"
    "       zelvan-server restore --config FICHIER DOSSIER\n"
    "       zelvan-server init-db | migrate | upgrade-db [--config FICHIER] ... : voir --help\n"
    "                     de chacune\n"
    "       zelvan-server migrate-photos --from DOSSIER --to s3://SEAU/PREFIXE\n"
    "                     [--config FICHIER] [--jobs N]\n"
    "\n"
    "create-admin fait, sur une base neuve ou sans administrateur, la concession NOM, son\n"
    "premier site et le compte IDENTIFIANT du groupe SUPERADMINS (mot de passe lu sur l'entrée\n"
    "standard) ; refusé dès qu'un administrateur existe. export-structure écrit la description\n"
    "de l'écran (onglets, champs, droits, grilles), les groupes et les listes de choix, une\n"
    "entrée par ligne (- : la sortie standard) ; import-structure la relit, la vérifie en entier\n"
    "et la range en une transaction, notée dans l'historique au nom d'IDENTIFIANT (SUPERADMINS),\n"
    "ou la refuse avec la liste de ce qui ne va pas. Sur PostgreSQL, --db est l'adresse du\n"
    "propriétaire du schéma.\n"
    "backup copie, pendant que les serveurs écrivent, la base (SQLite : sa sauvegarde en ligne ;\n"
    "PostgreSQL : pg_dump par le rôle de sauvegarde de --backup-db, BYPASSRLS et en lecture\n"
    "seule) puis les photos qu'elle lie, dans DOSSIER, vide ou à créer, avec un manifeste\n"
    "(version, date, empreintes SHA-256). restore vérifie les empreintes, puis remet la copie\n"
    "dans une base vide (PostgreSQL : une base neuve, --db du propriétaire) et les photos dans\n"
    "le dossier des photos ; une base qui a des lignes à elle est refusée.\n"
    "migrate-photos copie les clichés d'un dossier dans un stockage objet (voir\n"
    "zelvan-server migrate-photos --help).\n"
    "Une base SQLite est mise à jour au démarrage ; une base PostgreSQL d'une version\n"
    "antérieure l'est par son propriétaire : voir zelvan-server upgrade-db --help.\n"
    "\n"
    "@ENDPOINTS@"
    "Chaque requête passe par une session : POST /signin (login, password) répond la page du\n"
    "contrôle dont BaseHRef et URLImages portent la session (http://HOTE:PORT/s/JETON/).\n"
    "GET /s/JETON/history?idVO=N (ou idClient=N) : l'historique des modifications de la fiche,\n"
    "réservé au groupe SUPERADMINS.\n"
    "\n"
    "  --db FICHIER           base SQLite (obligatoire), ou postgresql://... (URL ou chaîne de\n"
    "                         connexion libpq) : voir zelvan-server init-db --help\n"
    "  --db-connections N     connexions à la base (PostgreSQL : 16 par défaut)\n"
    "  --bind ADRESSE         adresse d'écoute (127.0.0.1 par défaut : boucle locale seulement)\n"
    "  --port N               port d'écoute (8080 par défaut ; 0 : un port libre)\n"
    "  --photos DOSSIER       dossier des clichés (FICHIER.photos par défaut), ou\n"
    "                         s3://SEAU/PREFIXE : un stockage objet compatible S3 (voir plus\n"
    "                         bas ses réglages)\n"
    "  --demo                 crée la concession de démonstration si FICHIER n'existe pas\n"
    "  --tls-cert FICHIER     certificat (PEM, avec sa chaîne) : le serveur parle HTTPS\n"
    "  --tls-key FICHIER      clé privée (PEM) du certificat\n"
    "  --insecure-http        accepte d'écouter en HTTP clair sur une adresse qui n'est pas\n"
    "                         la boucle locale (mots de passe et jetons passent en clair)\n"
    "  --threads N            fils de traitement des requêtes (128 par défaut, au moins)\n"
    "  --max-per-address N    connexions simultanées par adresse cliente (16 par défaut)\n"
    "  --max-per-session N    requêtes simultanées par session (4 par défaut)\n"
    "  --oldest-control VERSION\n"
    "                         plus ancienne version du contrôle (zelvan-host) à laquelle le\n"
    "                         serveur répond (1.0.0.12 par défaut) ; il répond jusqu'à la sienne\n"
    "  --trusted-proxy ADRESSE\n"
    "                         relais inverse (nginx) dont on croit les en-têtes\n"
    "                         X-Forwarded-For, -Proto et -Host : une adresse IP ou un réseau\n"
    "                         (10.0.0.0/24) ; à répéter pour plusieurs. Ses connexions ne sont\n"
    "                         bornées que par --threads, et --max-per-address compte les\n"
    "                         requêtes de chaque poste qu'il relaie\n"
    "  --public-url URL       adresse que les pages donnent aux postes (https://hote[:port]),\n"
    "                         quels que soient les en-têtes des requêtes\n"
    "  --session-idle S       fin d'une session après S secondes sans requête (28800 : 8 h)\n"
    "  --set-password ID      lit une ligne sur l'entrée standard, en fait le mot de passe du\n"
    "                         compte ID (seule son empreinte Argon2id est gardée), puis s'arrête\n"
    "  --concession NOM       create-admin : la concession à faire (ou à compléter)\n"
    "  --site SITE            create-admin : son premier site\n"
    "  --login IDENTIFIANT    create-admin : le compte à faire ; import-structure : le compte\n"
    "                         SUPERADMINS qui importe\n"
    "  --backup-db URL        backup sur PostgreSQL : l'adresse du rôle de sauvegarde (sans\n"
    "                         elle, --db) ; son mot de passe dans un .pgpass ou le fichier de\n"
    "                         --config, jamais sur la ligne de commande de pg_dump\n"
    "  --metrics-bind ADRESSE:PORT\n"
    "                         /metrics sur une écoute à part (127.0.0.1:9464, [::1]:9464) ;\n"
    "                         sans elle, /metrics ne répond qu'à la boucle locale\n"
    "  --audit-days N         efface l'historique des écritures de plus de N jours (SQLite ;\n"
    "                         0, par défaut : gardé toujours)\n"
    "  --purge-every S        purge des sessions expirées, des clés de requête et de\n"
    "                         l'historique toutes les S secondes (300)\n"
    "  --access-log FICHIER   journal des requêtes (une ligne par requête : heure, méthode,\n"
    "                         chemin et requête, le jeton remplacé par ~ et 8 chiffres de son\n"
    "                         empreinte, hors session la requête remplacée par ~, statut,\n"
    "                         octets, ms) et des connexions refusées\n"
    "  --help                 cette aide\n"
    "  --config FICHIER       lit les options de FICHIER, une par ligne (db = ..., port = ...,\n"
    "                         insecure-http) : l'adresse de la base et son mot de passe n'ont\n"
    "                         pas à paraître sur la ligne de commande ; une option donnée\n"
    "                         après --config l'emporte sur celle du fichier\n"
    "  --version              affiche le nom et la version du serveur\n"
    "\n"
    "Le stockage objet de --photos s3://..., dans le fichier de --config seulement (sinon dans\n"
    "l'environnement ; refusés sur la ligne de commande, que tout utilisateur de la machine\n"
    "peut lire, et jamais écrits dans un journal) :\n"
    "  s3-endpoint = URL      adresse du stockage, http(s)://HOTE[:PORT], adressé par chemin\n"
    "                         (AWS_ENDPOINT_URL ; sans elle : AWS, SEAU.s3.REGION.amazonaws.com)\n"
    "  s3-region = REGION     sa région (AWS_REGION ; us-east-1 par défaut)\n"
    "  s3-access-key-id = CLE la clé d'accès (AWS_ACCESS_KEY_ID)\n"
    "  s3-secret-access-key = SECRET\n"
    "                         son secret (AWS_SECRET_ACCESS_KEY)\n"
    "  s3-session-token = JETON\n"
    "                         un jeton de clés temporaires (AWS_SESSION_TOKEN)\n"
    "\n"
    "Au démarrage le serveur affiche l'adresse de connexion. SIGINT ou SIGTERM l'arrêtent\n"
    "proprement.\n";

// Greedy, at `width` characters (UTF-8 continuation bytes not counted), one paragraph.
std::string wrapped(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t lineWidth = 0, start = 0;
    const auto widthOf = [](std::string_view s) {
        std::size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view word = std::string_view(text).substr(start, end - start);
        const std::size_t w = widthOf(word);
        if (!line.empty() && lineWidth + 1 + w > width) {
            out += line + "\n";
            line.clear();
            lineWidth = 0;
        }
        if (!line.empty()) {
            line += ' ';
            ++lineWidth;
        }
        line += word;
        lineWidth += w;
        start = end + 1;
    }
    return out + line + "\n";
}

// Only the loopback keeps passwords and session tokens on this machine.
bool isLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

long parseNumber(const std::string& text, long low, long high) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end && !*end && n >= low && n <= high ? n : low - 1;
}

ServerCommandLine refused(std::string text) {
    ServerCommandLine out;
    out.text = std::move(text);
    return out;
}

// Options whose value is kept as it is given.
struct TextOption {
    std::string_view name;
    std::string ServerOptions::*field;
};
constexpr std::array kTextOptions{
    TextOption{"--db", &ServerOptions::db},
    TextOption{"--bind", &ServerOptions::bind},
    TextOption{"--photos", &ServerOptions::photos},
    TextOption{"--access-log", &ServerOptions::accessLog},
    TextOption{"--tls-cert", &ServerOptions::tlsCert},
    TextOption{"--tls-key", &ServerOptions::tlsKey},
    TextOption{"--set-password", &ServerOptions::setPasswordLogin},
    TextOption{"--concession", &ServerOptions::adminConcession},
    TextOption{"--site", &ServerOptions::adminSite},
    TextOption{"--login", &ServerOptions::adminLogin},
    TextOption{"--backup-db", &ServerOptions::backupDb},
};

// The object store's settings, which only a --config file gives (server_config.h).
struct StoreOption {
    std::string_view name;
    std::string ObjectStoreSettings::*field;
};
constexpr std::array kStoreOptions{
    StoreOption{"--s3-endpoint", &ObjectStoreSettings::endpoint},
    StoreOption{"--s3-region", &ObjectStoreSettings::region},
    StoreOption{"--s3-access-key-id", &ObjectStoreSettings::accessKeyId},
    StoreOption{"--s3-secret-access-key", &ObjectStoreSettings::secretAccessKey},
    StoreOption{"--s3-session-token", &ObjectStoreSettings::sessionToken},
};

// The steps on the server's database, and whether each takes a FILE.
struct CommandWord {
    std::string_view name;
    bool file;
};
constexpr std::array kCommandWords{CommandWord{"create-admin", false},
                                   CommandWord{"export-structure", true},
                                   CommandWord{"import-structure", true},
                                   CommandWord{"backup", true}, CommandWord{"restore", true}};

// Options whose value is a decimal number in [low, high]; `refusal` is followed by the value.
struct NumberOption {
    std::string_view name;
    long ServerOptions::*field;
    long low, high;
    std::string_view refusal;
};
constexpr std::array kNumberOptions{
    NumberOption{"--port", &ServerOptions::port, 0, 65535, "Port invalide : "},
    NumberOption{"--db-connections", &ServerOptions::dbConnections, 1, 1000,
                 "Nombre de connexions à la base invalide : "},
    NumberOption{"--threads", &ServerOptions::threads, 1, 4096,
                 "Nombre invalide après --threads : "},
    NumberOption{"--max-per-address", &ServerOptions::perAddress, 1, 4096,
                 "Nombre invalide après --max-per-address : "},
    NumberOption{"--max-per-session", &ServerOptions::perSession, 1, 4096,
                 "Nombre invalide après --max-per-session : "},
    NumberOption{"--session-idle", &ServerOptions::idleSeconds, 1, 365L * 24 * 3600,
                 "Durée de session invalide (secondes) : "},
    NumberOption{"--audit-days", &ServerOptions::auditDays, 0, 36500,
                 "Durée de l'historique invalide (jours) : "},
    NumberOption{"--purge-every", &ServerOptions::purgeSeconds, 1, 86400,
                 "Intervalle de purge invalide (secondes) : "},
};

template <typename Option, std::size_t N>
const Option* named(const std::array<Option, N>& options, std::string_view name) {
    const auto it = std::find_if(options.begin(), options.end(),
                                 [name](const Option& o) { return o.name == name; });
    return it == options.end() ? nullptr : &*it;
}

// Sets the option `name` to `value`; the refusal when the value is wrong, else "".
std::string setOption(ServerOptions& o, const std::string& name, const std::string& value) {
    if (const TextOption* text = named(kTextOptions, name)) {
        o.*text->field = value;
        o.setPassword = o.setPassword || name == "--set-password";
        return {};
    }
    if (const StoreOption* store = named(kStoreOptions, name)) {
        o.objectStore.*store->field = value;
        return {};
    }
    if (const NumberOption* number = named(kNumberOptions, name)) {
        const long n = parseNumber(value, number->low, number->high);
        if (n < number->low)
            return std::string(number->refusal) + value + "\n";
        o.*number->field = n;
        return {};
    }
    if (name == "--metrics-bind") {
        const std::size_t colon = value.rfind(':');
        std::string host = colon == std::string::npos ? std::string() : value.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        const long port =
            colon == std::string::npos ? -1 : parseNumber(value.substr(colon + 1), 1, 65535);
        if (host.empty() || host.find_first_of("[]") != std::string::npos || port < 1)
            return "Adresse des métriques invalide : " + value +
                   " (attendu : ADRESSE:PORT, comme 127.0.0.1:9464 ou [::1]:9464)\n";
        o.metricsHost = host;
        o.metricsPort = port;
        return {};
    }
    if (name == "--oldest-control") {
        if (!isControlVersion(value))
            return "Version de contrôle invalide : " + value +
                   " (attendu : quatre nombres séparés par des points, comme 1.0.0.12)\n";
        o.oldestControl = value;
        return {};
    }
    if (name == "--trusted-proxy") {
        std::string why;
        return o.trustedProxies.add(value, why) ? std::string() : why + "\n";
    }
    // --public-url
    o.publicRoot = publicRoot(value);
    if (o.publicRoot.empty())
        return "Adresse publique invalide : " + value +
               " (attendu : http:// ou https://, un hôte et un port s'il le faut, sans chemin)\n";
    return {};
}

bool takesValue(const std::string& name) {
    return named(kTextOptions, name) || named(kNumberOptions, name) || named(kStoreOptions, name) ||
           name == "--trusted-proxy" || name == "--public-url" || name == "--metrics-bind" ||
           name == "--oldest-control";
}

// A step's own options, given to it alone.
std::string refusalOfCommand(const ServerOptions& o) {
    const bool admin = o.command == "create-admin", import = o.command == "import-structure";
    if (!o.command.empty() && o.setPassword)
        return o.command + " et --set-password ne vont pas ensemble.\n";
    if (!admin && (!o.adminConcession.empty() || !o.adminSite.empty()))
        return "--concession et --site ne valent que pour create-admin.\n";
    if (!admin && !import && !o.adminLogin.empty())
        return "--login ne vaut que pour create-admin et import-structure.\n";
    if (admin && (o.adminConcession.empty() || o.adminSite.empty() || o.adminLogin.empty()))
        return "create-admin : il faut --concession NOM --site SITE --login IDENTIFIANT (le mot de"
               " passe est lu sur l'entrée standard).\n";
    if (import && o.adminLogin.empty())
        return "import-structure : il faut --login IDENTIFIANT, un compte SUPERADMINS (nommé dans"
               " l'historique).\n";
    const bool backup = o.command == "backup" || o.command == "restore";
    if (backup && o.commandFile.empty())
        return o.command + " : il faut le DOSSIER de la sauvegarde.\n";
    if (!admin && !o.command.empty() && o.commandFile.empty())
        return o.command + " : il faut le FICHIER de la description.\n";
    return {};
}

// What the options say together.
std::string refusalOfWhole(const ServerOptions& o) {
    if (o.db.empty())
        return "Il faut --db FICHIER.\n\n" + serverHelpText();
    if (o.postgres && o.demo)
        return "--demo ne vaut que pour SQLite : sur PostgreSQL, la base est créée par son"
               " propriétaire (zelvan-server init-db --demo).\n";
    if (std::string why = refusalOfCommand(o); !why.empty())
        return why;
    if (o.postgres && o.auditDays > 0)
        return "--audit-days ne vaut que pour SQLite : sur PostgreSQL, le rôle des serveurs ne"
               " peut pas effacer l'historique ; son propriétaire le purge.\n";
    const bool copies = o.command == "backup" || o.command == "restore";
    const bool step = o.setPassword || (!o.command.empty() && !copies);
    if (o.photos.empty() && o.postgres && !step)
        return "Il faut --photos DOSSIER ou s3://SEAU/PREFIXE avec PostgreSQL (un stockage que"
               " les serveurs partagent).\n";
    if (isObjectStoreAddress(o.photos)) {
        std::string why;
        if (!parseObjectStoreAddress(o.photos, why))
            return why + "\n";
    }
    if (o.tlsCert.empty() != o.tlsKey.empty())
        return "--tls-cert et --tls-key vont ensemble : il faut le certificat et sa clé.\n";
    if (!o.tls() && !o.insecureHttp && !step && !isLoopback(o.bind))
        return "Démarrage refusé : l'adresse " + o.bind +
               " n'est pas la boucle locale et le serveur n'a pas de certificat. Les mots de"
               " passe et les jetons de session passeraient en clair sur le réseau.\n"
               "Donnez --tls-cert FICHIER --tls-key FICHIER, ou --insecure-http pour l'accepter"
               " quand même.\n";
    return {};
}

// The arguments after the program, --config already expanded.
ServerCommandLine parseArguments(const std::vector<std::string>& args) {
    ServerCommandLine out;
    ServerOptions& o = out.options;
    // A thread per connection: room for every workstation of a dealership, and for 64 clients
    // trickling their heads from as many addresses (each until its deadline) besides.
    o.threads = std::max(128u, 2 * std::thread::hardware_concurrency());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out.outcome = ServerCommandLine::Outcome::Help;
            out.text = serverHelpText();
            return out;
        }
        if (a == "--demo" || a == "--insecure-http") {
            (a == "--demo" ? o.demo : o.insecureHttp) = true;
            continue;
        }
        if (named(kCommandWords, a)) {
            if (!o.command.empty())
                return refused("Une seule commande à la fois : " + o.command + " ou " + a + "\n");
            o.command = a;
            continue;
        }
        if (!o.command.empty() && named(kCommandWords, o.command)->file && o.commandFile.empty() &&
            a.rfind("--", 0) != 0 && !a.empty()) {
            o.commandFile = a;
            continue;
        }
        if (!takesValue(a))
            return refused("Option inconnue : " + argumentForMessage(a) + "\n\n" +
                           serverHelpText());
        if (i + 1 >= args.size())
            return refused("Valeur manquante après " + a + "\n");
        if (std::string why = setOption(o, a, args[++i]); !why.empty())
            return refused(std::move(why));
    }
    o.postgres = isPostgresTarget(o.db);
    if (std::string why = refusalOfWhole(o); !why.empty())
        return refused(std::move(why));
    if (o.photos.empty())
        o.photos = o.db + ".photos";
    // PostgreSQL counts its connections (100 by default) for every server of the group.
    if (o.dbConnections == 0)
        o.dbConnections = o.postgres ? 16 : o.threads;
    out.outcome = ServerCommandLine::Outcome::Run;
    return out;
}

} // namespace

std::string serverHelpText() {
    const std::string paragraph = "Serveur de référence du contrôle Zelvan : répond aux requêtes " +
                                  listedEndpoints() + " sur une base SQLite.";
    std::string help(kHelp);
    const std::string_view mark = "@ENDPOINTS@";
    help.replace(help.find(mark), mark.size(), wrapped(paragraph, 88));
    return help;
}

bool asksForVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    return false;
}

ServerCommandLine parseServerCommandLine(int argc, char** argv) {
    ConfigArguments config = expandConfigArguments(argc, argv);
    if (!config.error.empty())
        return refused(config.error + "\n");
    ServerCommandLine out = parseArguments(std::vector<std::string>(
        config.args.begin() + (config.args.empty() ? 0 : 1), config.args.end()));
    out.warnings = std::move(config.warnings);
    return out;
}

} // namespace zelvan
