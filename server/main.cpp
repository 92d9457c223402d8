// zelvan-server: the reference server of the Zelvan control.

#include "db/admin_commands.h"
#include "db/database.h"
#include "db/db_connection.h"
#include "db/demo_data.h"
#include "protocol/connection_guard.h"
#include "protocol/endpoints.h"
#include "protocol/forwarded_for.h"
#include "protocol/http_routes.h"
#include "protocol/request_limits.h"
#include "server_config.h"
#include "session/password_hash.h"
#include "session/session_store.h"
#include "session/session_token.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const kHelp =
    "Usage : zelvan-server --db FICHIER [options]\n"
    "\n"
    "       zelvan-server --db FICHIER [--demo] --set-password IDENTIFIANT < mot-de-passe\n"
    "\n"
    "Serveur de référence du contrôle Zelvan : répond aux requêtes AxInfoStruct, AxInfoEquip,\n"
    "AxInfoVO, AxInfoCL, AxUpdate, AxInsert, AxQuery et ReportPDF sur une base SQLite.\n"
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
    "  --photos DOSSIER       dossier des clichés (FICHIER.photos par défaut)\n"
    "  --demo                 crée la concession de démonstration si FICHIER n'existe pas\n"
    "  --tls-cert FICHIER     certificat (PEM, avec sa chaîne) : le serveur parle HTTPS\n"
    "  --tls-key FICHIER      clé privée (PEM) du certificat\n"
    "  --insecure-http        accepte d'écouter en HTTP clair sur une adresse qui n'est pas\n"
    "                         la boucle locale (mots de passe et jetons passent en clair)\n"
    "  --threads N            fils de traitement des requêtes (128 par défaut, au moins)\n"
    "  --max-per-address N    connexions simultanées par adresse cliente (16 par défaut)\n"
    "  --max-per-session N    requêtes simultanées par session (4 par défaut)\n"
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
    "Au démarrage le serveur affiche l'adresse de connexion. SIGINT ou SIGTERM l'arrêtent\n"
    "proprement.\n";

constexpr size_t kMaxRequestBytes = 16 * 1024 * 1024; // two photos of at most 4 MB, and margin

httplib::Server* gServer = nullptr;

// Only the loopback keeps passwords and session tokens on this machine.
bool isLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

void onSignal(int) {
    // stop() only flags the listener and shuts its socket: safe enough from a handler.
    if (gServer)
        gServer->stop();
}

std::string nowText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
    return b;
}

long parseNumber(const std::string& text, long low, long high) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end && !*end && n >= low && n <= high ? n : low - 1;
}

} // namespace

int main(int argc, char** argv) {
    // Asked for the version, the server opens nothing: no configuration, no database.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "zelvan-server " << ZELVAN_VERSION << "\n";
            return 0;
        }
    if (const int status = zelvan::runAdminCommand(argc, argv); status >= 0)
        return status;
    zelvan::ConfigArguments config = zelvan::expandConfigArguments(argc, argv);
    if (!config.error.empty()) {
        std::cerr << config.error << "\n";
        return 2;
    }
    for (const std::string& warning : config.warnings)
        std::cerr << warning << "\n";
    std::vector<char*> configuredArgv = config.argv();
    argc = static_cast<int>(config.args.size());
    argv = configuredArgv.data();

    std::string dbFile, bind = "127.0.0.1", photos, accessLog, passwordLogin, tlsCert, tlsKey;
    std::string publicRoot;
    zelvan::TrustedProxies trustedProxies;
    int port = 8080;
    long idleSeconds = 8 * 3600;
    // A thread per connection: room for every workstation of a dealership, and for 64 clients
    // trickling their heads from as many addresses (each until its deadline) besides.
    long threads = std::max(128u, 2 * std::thread::hardware_concurrency());
    long perAddress = 16, perSession = 4, dbConnections = 0;
    bool demo = false, setPassword = false, insecureHttp = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "Valeur manquante après " << a << "\n";
                std::exit(2);
            }
            out = argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kHelp;
            return 0;
        } else if (a == "--db") value(dbFile);
        else if (a == "--bind") value(bind);
        else if (a == "--photos") value(photos);
        else if (a == "--access-log") value(accessLog);
        else if (a == "--demo") demo = true;
        else if (a == "--tls-cert") value(tlsCert);
        else if (a == "--tls-key") value(tlsKey);
        else if (a == "--insecure-http") insecureHttp = true;
        else if (a == "--trusted-proxy") {
            std::string p, why;
            value(p);
            if (!trustedProxies.add(p, why)) {
                std::cerr << why << "\n";
                return 2;
            }
        } else if (a == "--public-url") {
            std::string p;
            value(p);
            publicRoot = zelvan::publicRoot(p);
            if (publicRoot.empty()) {
                std::cerr << "Adresse publique invalide : " << p
                          << " (attendu : http:// ou https://, un hôte et un port s'il le faut,"
                             " sans chemin)\n";
                return 2;
            }
        } else if (a == "--db-connections") {
            std::string p;
            value(p);
            dbConnections = parseNumber(p, 1, 1000);
            if (dbConnections < 1) {
                std::cerr << "Nombre de connexions à la base invalide : " << p << "\n";
                return 2;
            }
        }
        else if (a == "--threads" || a == "--max-per-address" || a == "--max-per-session") {
            std::string p;
            value(p);
            const long n = parseNumber(p, 1, 4096);
            if (n < 1) {
                std::cerr << "Nombre invalide après " << a << " : " << p << "\n";
                return 2;
            }
            (a == "--threads" ? threads : a == "--max-per-address" ? perAddress : perSession) = n;
        } else if (a == "--set-password") {
            value(passwordLogin);
            setPassword = true;
        } else if (a == "--port") {
            std::string p;
            value(p);
            const long n = parseNumber(p, 0, 65535);
            if (n < 0) {
                std::cerr << "Port invalide : " << p << "\n";
                return 2;
            }
            port = static_cast<int>(n);
        } else if (a == "--session-idle") {
            std::string p;
            value(p);
            idleSeconds = parseNumber(p, 1, 365L * 24 * 3600);
            if (idleSeconds < 1) {
                std::cerr << "Durée de session invalide (secondes) : " << p << "\n";
                return 2;
            }
        } else {
            std::cerr << "Option inconnue : " << zelvan::argumentForMessage(a) << "\n\n" << kHelp;
            return 2;
        }
    }
    if (dbFile.empty()) {
        std::cerr << "Il faut --db FICHIER.\n\n" << kHelp;
        return 2;
    }
    const bool postgres = zelvan::isPostgresTarget(dbFile);
    if (postgres && demo) {
        std::cerr << "--demo ne vaut que pour SQLite : sur PostgreSQL, la base est créée par son"
                     " propriétaire (zelvan-server init-db --demo).\n";
        return 2;
    }
    if (photos.empty() && postgres && !setPassword) {
        std::cerr << "Il faut --photos DOSSIER avec PostgreSQL (un dossier que les serveurs"
                     " partagent).\n";
        return 2;
    }
    if (photos.empty())
        photos = dbFile + ".photos";
    if (tlsCert.empty() != tlsKey.empty()) {
        std::cerr << "--tls-cert et --tls-key vont ensemble : il faut le certificat et sa clé.\n";
        return 2;
    }
    const bool tls = !tlsCert.empty();
    if (!tls && !insecureHttp && !setPassword && !isLoopback(bind)) {
        std::cerr << "Démarrage refusé : l'adresse " << bind
                  << " n'est pas la boucle locale et le serveur n'a pas de certificat. Les mots de"
                     " passe et les jetons de session passeraient en clair sur le réseau.\n"
                     "Donnez --tls-cert FICHIER --tls-key FICHIER, ou --insecure-http pour l'accepter"
                     " quand même.\n";
        return 2;
    }

    std::string error;
    if (!postgres && !std::filesystem::exists(dbFile)) {
        const bool ok = demo ? zelvan::createDemoDatabase(dbFile, photos, error)
                             : zelvan::createEmptyDatabase(dbFile, error);
        if (!ok) {
            std::cerr << "Création de la base impossible : " << error << "\n";
            return 1;
        }
        std::cout << (demo ? "Base de démonstration créée : " : "Base vide créée : ") << dbFile
                  << "\n";
    }
    if (!zelvan::upgradeSchema(dbFile, error)) {
        std::cerr << "Mise à jour de la base impossible : " << error << "\n";
        return 1;
    }
    if (!zelvan::initCrypto()) {
        std::cerr << "Initialisation de libsodium impossible.\n";
        return 1;
    }
    if (setPassword) {
        std::string password;
        // Typed at a terminal, the password is not shown.
        termios saved{};
        const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
        if (terminal) {
            termios quiet = saved;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
            std::cerr << "Mot de passe de " << passwordLogin << " : " << std::flush;
        }
        std::getline(std::cin, password);
        if (terminal) {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            std::cerr << "\n";
        }
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        const std::string failure = zelvan::setPassword(dbFile, passwordLogin, password);
        std::fill(password.begin(), password.end(), '\0');
        if (!failure.empty()) {
            std::cerr << failure << "\n";
            return 1;
        }
        std::cout << "Mot de passe enregistré pour " << passwordLogin << ".\n";
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(photos, ec);

    // PostgreSQL counts its connections (100 by default) for every server of the group.
    if (dbConnections == 0)
        dbConnections = postgres ? 16 : threads;
    zelvan::ConnectionPool pool(dbFile, static_cast<int>(dbConnections));
    if (!pool.ok()) {
        std::cerr << pool.error() << "\n";
        return 1;
    }
    zelvan::EndpointContext endpoints(pool, photos);
    zelvan::SessionStore sessions(pool, std::chrono::seconds(idleSeconds));

    std::unique_ptr<httplib::Server> serverHolder;
    if (tls) {
        auto secure = std::make_unique<httplib::SSLServer>(tlsCert.c_str(), tlsKey.c_str());
        if (!secure->is_valid()) {
            std::cerr << "Certificat ou clé illisible, ou qui ne vont pas ensemble : " << tlsCert
                      << ", " << tlsKey << "\n";
            return 1;
        }
        serverHolder = std::move(secure);
    } else {
        serverHolder = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *serverHolder;

    // httplib's time-outs are per receive; the guard gives the whole head a deadline and caps
    // the connections of one address.
    zelvan::ConnectionGuard::Settings guardSettings;
    guardSettings.perAddress = static_cast<int>(perAddress);
    guardSettings.tls = tls;
    guardSettings.trusted = &trustedProxies;
    guardSettings.perProxy = static_cast<int>(threads);
    zelvan::ConnectionGuard guard(guardSettings);
    zelvan::ConnectionGuard::setActive(&guard);
    zelvan::RequestLimits limits(static_cast<int>(perAddress), static_cast<int>(perSession));
    server.new_task_queue = [&guard, threads] { return guard.newTaskQueue(static_cast<size_t>(threads)); };
    server.set_payload_max_length(kMaxRequestBytes);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(10, 0);
    // An idle kept-alive connection holds a worker: it is let go soon.
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this, kept-alive connections wait
    // for the peer's delayed acknowledgement on every reply.
    server.set_tcp_nodelay(true);

    std::ofstream logFile;
    std::mutex logMutex;
    if (!accessLog.empty()) {
        logFile.open(accessLog, std::ios::app);
        if (!logFile) {
            std::cerr << "Journal impossible à ouvrir : " << accessLog << "\n";
            return 1;
        }
    }
    using Clock = std::chrono::steady_clock;
    // A request is handled on one pool thread from routing to logging, so its start time can
    // live there (never in a header a client could forge).
    static thread_local Clock::time_point requestStart;
    server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
        limits.leave();
        guard.answered();
        if (!logFile.is_open())
            return;
        const auto start = requestStart;
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        char line[64];
        std::snprintf(line, sizeof line, " %d %zu %.1f", res.status, res.body.size(), ms);
        const std::string client = zelvan::clientOf(req, &trustedProxies).describe();
        std::lock_guard lock(logMutex);
        logFile << nowText() << ' ' << client << ' ' << req.method << ' '
                << zelvan::targetForLog(req.target) << line << '\n';
        logFile.flush();
    });

    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            res.set_content("Requête refusée (statut " + std::to_string(res.status) + ").\n",
                            "text/plain; charset=UTF-8");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                    std::exception_ptr) {
        res.status = 500;
        res.set_content("Erreur interne du serveur.\n", "text/plain; charset=UTF-8");
    });

    if (port == 0)
        port = server.bind_to_any_port(bind);
    else if (!server.bind_to_port(bind, port))
        port = -1;
    if (port <= 0) {
        std::cerr << "Ecoute impossible sur " << bind << "\n";
        return 1;
    }
    const std::string host = bind.find(':') != std::string::npos ? "[" + bind + "]" : bind;
    zelvan::RouteSettings routes;
    routes.fallbackHost = host + ":" + std::to_string(port);
    routes.eventLog = [&](const std::string& event) {
        std::cerr << nowText() << ' ' << event << std::endl;
        if (!logFile.is_open())
            return;
        std::lock_guard lock(logMutex);
        logFile << nowText() << ' ' << event << '\n';
        logFile.flush();
    };
    routes.onRequestStart = [&guard] {
        requestStart = Clock::now();
        guard.headRead();
    };
    routes.scheme = tls ? "https" : "http";
    routes.limits = &limits;
    routes.publicRoot = publicRoot;
    routes.trustedProxies = &trustedProxies;
    zelvan::installRoutes(server, endpoints, sessions, routes);
    // The first line is where users sign in; the two others are the roots a session's
    // BaseHRef and URLImages extend with s/TOKEN/ (scripts read the port from them).
    const std::string root = routes.scheme + "://" + host + ":" + std::to_string(port) + "/";
    std::cout << "Connexion : " << root << "\n"
              << "BaseHRef  : " << root << "\n"
              << "URLImages : " << root << "photos/\n";
    if (!publicRoot.empty())
        std::cout << "Adresse publique : " << publicRoot << "/\n";
    std::cout << std::flush;

    gServer = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    server.listen_after_bind();
    gServer = nullptr;
    zelvan::ConnectionGuard::setActive(nullptr);
    std::cout << "Arrêt du serveur.\n";
    return 0;
}
