// zelvan-server: the reference server of the Zelvan control.

#include "backup/backup_command.h"
#include "db/admin_commands.h"
#include "db/database.h"
#include "db/db_connection.h"
#include "db/demo_data.h"
#include "db/first_admin.h"
#include "db/private_files.h"
#include "migrate_photos_command.h"
#include "protocol/connection_guard.h"
#include "protocol/endpoint_table.h"
#include "protocol/endpoints.h"
#include "protocol/forwarded_for.h"
#include "protocol/http_routes.h"
#include "protocol/metrics.h"
#include "protocol/request_limits.h"
#include "server_config.h"
#include "server_options.h"
#include "session/password_hash.h"
#include "session/session_store.h"
#include "session/session_token.h"
#include "stock/stock_command.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxRequestBytes = 16 * 1024 * 1024; // two photos of at most 4 MB, and margin

httplib::Server* gServer = nullptr;
httplib::Server* gMetricsServer = nullptr;

// TLS 1.2 with ECDHE and an AEAD cipher only (forward secrecy, no CBC or SHA-1 MAC), or TLS
// 1.3, whose suites all are; no renegotiation, no compression, the server's order of suites.
bool restrictTls(SSL_CTX* ctx) {
    if (!ctx || !SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION))
        return false;
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION |
                                 SSL_OP_CIPHER_SERVER_PREFERENCE);
    return SSL_CTX_set_cipher_list(ctx, "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL:!eNULL") == 1 &&
           SSL_CTX_set_ciphersuites(ctx, "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:"
                                         "TLS_AES_128_GCM_SHA256") == 1;
}

void onSignal(int) {
    // stop() only flags the listener and shuts its socket: safe enough from a handler.
    if (gServer)
        gServer->stop();
    if (gMetricsServer)
        gMetricsServer->stop();
}

// Local time to the second, such as "2031-04-07 09:05:00". Worker threads call it at the same
// time, hence localtime_r, which fills the caller's own tm rather than a shared one.
std::string nowText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
    return b;
}

// One line from the standard input, not shown when typed at a terminal.
std::string readPassword(const std::string& login) {
    std::string password;
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::cerr << "Mot de passe de " << login << " : " << std::flush;
    }
    std::getline(std::cin, password);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

// --set-password: reads one line from the standard input, and stores it as the password of
// the account. The exit status.
int storePassword(const zelvan::ServerOptions& o) {
    std::string password = readPassword(o.setPasswordLogin);
    const std::string failure = zelvan::setPassword(o.db, o.setPasswordLogin, password);
    std::fill(password.begin(), password.end(), '\0');
    if (!failure.empty()) {
        std::cerr << failure << "\n";
        return 1;
    }
    std::cout << "Mot de passe enregistré pour " << o.setPasswordLogin << ".\n";
    return 0;
}

// create-admin: refused before the password is asked when it cannot be made. The exit status.
int createAdmin(const zelvan::ServerOptions& o) {
    const zelvan::FirstAdmin admin{o.adminConcession, o.adminSite, o.adminLogin};
    if (const std::string why = zelvan::firstAdminRefusal(o.db, admin); !why.empty()) {
        std::cerr << why << "\n";
        return 1;
    }
    std::string password = readPassword(o.adminLogin);
    std::optional<std::string> hash;
    if (!password.empty())
        hash = zelvan::hashPassword(password);
    std::fill(password.begin(), password.end(), '\0');
    const std::string failure =
        !hash ? std::string(password.empty() ? "Mot de passe vide : rien n'a été écrit."
                                             : "Mémoire insuffisante pour calculer l'empreinte du"
                                               " mot de passe.")
              : zelvan::createFirstAdmin(o.db, admin, *hash);
    if (!failure.empty()) {
        std::cerr << failure << "\n";
        return 1;
    }
    std::cout << "Administrateur " << o.adminLogin << " créé pour la concession "
              << o.adminConcession << " (site " << o.adminSite << ").\n";
    return 0;
}

// create-admin, export-structure, import-structure. The exit status.
int runDatabaseStep(const zelvan::ServerOptions& o) {
    if (o.command == "export-structure")
        return zelvan::exportStructure(o.db, o.commandFile);
    if (o.command == "import-structure")
        return zelvan::importStructure(o.db, o.adminLogin, o.commandFile);
    return createAdmin(o);
}

// backup, restore. The exit status.
int runCopyStep(const zelvan::ServerOptions& o) {
    if (!zelvan::initCrypto()) {
        std::cerr << "Initialisation de libsodium impossible.\n";
        return 1;
    }
    const zelvan::BackupPlace place{o.db, o.backupDb, o.photos, o.commandFile,
                                    o.objectStore.withEnvironment()};
    std::string report;
    const std::string failure = o.command == "backup"
                                    ? zelvan::takeBackup(place, ZELVAN_VERSION, report)
                                    : zelvan::restoreBackup(place, report);
    if (!failure.empty()) {
        std::cerr << failure << "\n";
        return 1;
    }
    std::cout << report;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Asked for the version, the server opens nothing: no configuration, no database.
    if (zelvan::asksForVersion(argc, argv)) {
        std::cout << "zelvan-server " << ZELVAN_VERSION << "\n";
        return 0;
    }
    // Before any file is made: the database, its journal files, the log, the photos, exports.
    zelvan::restrictFileCreationMask();
    // The owner's steps take its address from a --config file too, as the server does.
    if (argc > 1 && (std::string(argv[1]) == "upgrade-db" || std::string(argv[1]) == "init-db" ||
                     std::string(argv[1]) == "migrate")) {
        zelvan::ConfigArguments config = zelvan::expandConfigArguments(argc, argv);
        for (const std::string& warning : config.warnings)
            std::cerr << warning << "\n";
        if (!config.error.empty()) {
            std::cerr << config.error << "\n";
            return 2;
        }
        std::vector<char*> args = config.argv();
        return zelvan::runAdminCommand(static_cast<int>(args.size()) - 1, args.data());
    }
    if (const int status = zelvan::runMigratePhotos(argc, argv); status >= 0)
        return status;
    if (const int status = zelvan::runAdminCommand(argc, argv); status >= 0)
        return status;
    if (const int status = zelvan::runStockCommand(argc, argv); status >= 0)
        return status;
    zelvan::ServerCommandLine commandLine = zelvan::parseServerCommandLine(argc, argv);
    for (const std::string& warning : commandLine.warnings)
        std::cerr << warning << "\n";
    switch (commandLine.outcome) {
    case zelvan::ServerCommandLine::Outcome::Help:
        std::cout << commandLine.text;
        return 0;
    case zelvan::ServerCommandLine::Outcome::Refused:
        std::cerr << commandLine.text;
        return 2;
    case zelvan::ServerCommandLine::Outcome::Run:
        break;
    }
    const zelvan::ServerOptions& o = commandLine.options;
    // Before anything would make or upgrade the database: a copy is of it as it is.
    if (o.command == "backup" || o.command == "restore")
        return runCopyStep(o);
    std::string error;
    {
        std::vector<std::string> ours{o.accessLog};
        if (!zelvan::isObjectStoreAddress(o.photos))
            ours.push_back(o.photos);
        if (!o.postgres)
            ours.insert(ours.end(), {o.db, o.db + "-wal", o.db + "-shm"});
        for (const std::string& warning : zelvan::openToOthersWarnings(ours))
            std::cerr << warning << "\n";
    }
    // A step on an existing description needs an existing database.
    const bool structureStep = o.command == "export-structure" || o.command == "import-structure";
    const bool serving = !o.setPassword && o.command.empty();
    const bool makesDemo =
        !o.postgres && !structureStep && o.demo && !std::filesystem::exists(o.db);
    // The photo store is opened (and an object store reached once) only by those who use it.
    std::unique_ptr<zelvan::PhotoStorage> photos;
    if (serving || makesDemo) {
        photos = zelvan::openPhotoStorage(o.photos, o.objectStore.withEnvironment(), error);
        if (!photos) {
            std::cerr << error << "\n";
            return 1;
        }
    }
    if (!o.postgres && !structureStep && !std::filesystem::exists(o.db)) {
        const bool ok = o.demo ? zelvan::createDemoDatabase(o.db, *photos, error)
                               : zelvan::createEmptyDatabase(o.db, error);
        if (!ok) {
            std::cerr << "Création de la base impossible : " << error << "\n";
            return 1;
        }
        std::cout << (o.demo ? "Base de démonstration créée : " : "Base vide créée : ") << o.db
                  << "\n";
    }
    if ((!structureStep || std::filesystem::exists(o.db)) && !zelvan::upgradeSchema(o.db, error)) {
        std::cerr << "Mise à jour de la base impossible : " << error << "\n";
        return 1;
    }
    if (!zelvan::initCrypto()) {
        std::cerr << "Initialisation de libsodium impossible.\n";
        return 1;
    }
    if (o.setPassword)
        return storePassword(o);
    if (!o.command.empty())
        return runDatabaseStep(o);
    // SIGHUP is taken by the housekeeping thread alone: blocked here, before any other thread
    // exists, so that every thread inherits the mask.
    sigset_t hangUp;
    sigemptyset(&hangUp);
    sigaddset(&hangUp, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &hangUp, nullptr);

    zelvan::ConnectionPool pool(o.db, static_cast<int>(o.dbConnections));
    if (!pool.ok()) {
        std::cerr << pool.error() << "\n";
        return 1;
    }
    zelvan::EndpointContext context(pool, *photos);
    zelvan::SessionStore sessions(pool, std::chrono::seconds(o.idleSeconds));

    std::unique_ptr<httplib::Server> serverHolder;
    if (o.tls()) {
        auto secure = std::make_unique<httplib::SSLServer>(o.tlsCert.c_str(), o.tlsKey.c_str());
        if (!secure->is_valid()) {
            std::cerr << "Certificat ou clé illisible, ou qui ne vont pas ensemble : " << o.tlsCert
                      << ", " << o.tlsKey << "\n";
            return 1;
        }
        if (!restrictTls(secure->ssl_context())) {
            std::cerr << "Réglages TLS refusés par OpenSSL.\n";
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
    guardSettings.perAddress = static_cast<int>(o.perAddress);
    guardSettings.tls = o.tls();
    guardSettings.trusted = &o.trustedProxies;
    guardSettings.perProxy = static_cast<int>(o.threads);
    zelvan::ConnectionGuard guard(guardSettings);
    zelvan::ConnectionGuard::setActive(&guard);
    zelvan::RequestLimits limits(static_cast<int>(o.perAddress), static_cast<int>(o.perSession));
    server.new_task_queue = [&guard, threads = o.threads] {
        return guard.newTaskQueue(static_cast<size_t>(threads));
    };
    // An upload's route reads up to its own bound; the routes keep every other request under
    // kMaxRequestBytes.
    server.set_payload_max_length(std::max(kMaxRequestBytes, zelvan::kMaxUploadBytes));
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
    if (!o.accessLog.empty()) {
        logFile.open(o.accessLog, std::ios::app);
        if (!logFile) {
            std::cerr << "Journal impossible à ouvrir : " << o.accessLog << "\n";
            return 1;
        }
    }
    using Clock = std::chrono::steady_clock;
    // A request is handled on one pool thread from routing to logging, so its start time can
    // live there (never in a header a client could forge).
    static thread_local Clock::time_point requestStart;
    zelvan::Metrics metrics;
    server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
        limits.leave();
        guard.answered();
        const auto start = requestStart;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        metrics.countRequest(zelvan::endpointLabel(req.path), res.status, ms / 1000);
        if (!logFile.is_open())
            return;
        char line[64];
        std::snprintf(line, sizeof line, " %d %zu %.1f", res.status, res.body.size(), ms);
        const std::string client = zelvan::clientOf(req, &o.trustedProxies).describe();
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
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("Erreur interne du serveur.\n", "text/plain; charset=UTF-8");
        });

    // After logrotate moved the access log away: the next lines go to a new file at its path.
    const auto reopenLog = [&] {
        if (o.accessLog.empty())
            return;
        std::lock_guard lock(logMutex);
        logFile.close();
        logFile.clear();
        logFile.open(o.accessLog, std::ios::app);
        if (!logFile)
            std::cerr << nowText() << " Journal impossible à rouvrir : " << o.accessLog
                      << std::endl;
    };
    std::atomic<bool> stopping{false};
    const auto routesEventLog = [&](const std::string& event) {
        std::cerr << nowText() << ' ' << event << std::endl;
        if (!logFile.is_open())
            return;
        std::lock_guard lock(logMutex);
        logFile << nowText() << ' ' << event << '\n';
        logFile.flush();
    };
    std::thread housekeeping([&] {
        auto nextPurge = Clock::now() + std::chrono::seconds(o.purgeSeconds);
        const timespec tick{1, 0};
        while (!stopping) {
            if (sigtimedwait(&hangUp, nullptr, &tick) == SIGHUP)
                reopenLog();
            if (Clock::now() >= nextPurge) {
                nextPurge = Clock::now() + std::chrono::seconds(o.purgeSeconds);
                if (sessions.purgeExpired(o.auditDays).failed)
                    routesEventLog("purge des sessions, clés de requête et historique expirés"
                                   " impossible : base indisponible");
            }
        }
    });
    struct JoinAtExit {
        std::atomic<bool>& stopping;
        std::thread& thread;
        ~JoinAtExit() {
            stopping = true;
            thread.join();
        }
    } joinHousekeeping{stopping, housekeeping};

    const std::string& bind = o.bind;
    int port = static_cast<int>(o.port);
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
    routes.eventLog = routesEventLog;
    routes.onRequestStart = [&guard] {
        requestStart = Clock::now();
        return guard.headRead();
    };
    routes.scheme = o.tls() ? "https" : "http";
    routes.limits = &limits;
    routes.maxRequestBytes = kMaxRequestBytes;
    routes.publicRoot = o.publicRoot;
    routes.trustedProxies = &o.trustedProxies;
    routes.metrics = &metrics;
    routes.metricsElsewhere = !o.metricsHost.empty();
    if (!o.oldestControl.empty())
        routes.controls.oldest = o.oldestControl;
    if (!zelvan::controlVersionRefusal(routes.controls, routes.controls.oldest).empty()) {
        std::cerr << "--oldest-control " << routes.controls.oldest
                  << " est plus récent que ce serveur (" << ZELVAN_VERSION << ")\n";
        return 1;
    }
    zelvan::installRoutes(server, context, sessions, routes);

    // Its own listener answers /metrics alone, to whoever reaches the address it was given.
    httplib::Server metricsServer;
    std::thread metricsThread;
    if (!o.metricsHost.empty()) {
        metricsServer.Get("/metrics", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(metrics.text(zelvan::readGauges(pool, sessions)),
                            "text/plain; version=0.0.4; charset=utf-8");
        });
        if (!metricsServer.bind_to_port(o.metricsHost, static_cast<int>(o.metricsPort))) {
            std::cerr << "Ecoute impossible sur " << o.metricsHost << ":" << o.metricsPort
                      << " (--metrics-bind)\n";
            return 1;
        }
        metricsThread = std::thread([&metricsServer] { metricsServer.listen_after_bind(); });
    }
    struct StopMetrics {
        httplib::Server& server;
        std::thread& thread;
        ~StopMetrics() {
            if (!thread.joinable())
                return;
            // A stop before the listener runs would be lost.
            for (int i = 0; i < 1000 && !server.is_running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            server.stop();
            thread.join();
        }
    } stopMetrics{metricsServer, metricsThread};
    // The first line is where users sign in; the two others are the roots a session's
    // BaseHRef and URLImages extend with s/TOKEN/ (scripts read the port from them).
    const std::string root = routes.scheme + "://" + host + ":" + std::to_string(port) + "/";
    std::cout << "Connexion : " << root << "\n"
              << "BaseHRef  : " << root << "\n"
              << "URLImages : " << root << "photos/\n";
    if (!o.publicRoot.empty())
        std::cout << "Adresse publique : " << o.publicRoot << "/\n";
    std::cout << std::flush;

    gServer = &server;
    gMetricsServer = o.metricsHost.empty() ? nullptr : &metricsServer;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    server.listen_after_bind();
    gServer = nullptr;
    gMetricsServer = nullptr;
    zelvan::ConnectionGuard::setActive(nullptr);
    std::cout << "Arrêt du serveur.\n";
    return 0;
}
