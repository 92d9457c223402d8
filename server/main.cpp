// zelvan-server: the reference server of the Zelvan control.

#include "db/database.h"
#include "db/demo_data.h"
#include "protocol/endpoints.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char* const kHelp =
    "Usage : zelvan-server --db FICHIER [options]\n"
    "\n"
    "Serveur de référence du contrôle Zelvan : répond aux requêtes AxInfoStruct, AxInfoEquip,\n"
    "AxInfoVO, AxInfoCL, AxUpdate, AxInsert, AxQuery et ReportPDF sur une base SQLite.\n"
    "\n"
    "  --db FICHIER          base SQLite (obligatoire)\n"
    "  --bind ADRESSE        adresse d'écoute (127.0.0.1 par défaut : boucle locale seulement)\n"
    "  --port N              port d'écoute (8080 par défaut ; 0 : un port libre)\n"
    "  --photos DOSSIER      dossier des clichés (FICHIER.photos par défaut)\n"
    "  --demo                crée la concession de démonstration si FICHIER n'existe pas\n"
    "  --access-log FICHIER  journal des requêtes (une ligne par requête : heure, méthode,\n"
    "                        chemin et requête, statut, octets, ms)\n"
    "  --help                cette aide\n"
    "\n"
    "Au démarrage le serveur affiche les adresses à donner au contrôle comme BaseHRef et\n"
    "URLImages. SIGINT ou SIGTERM l'arrêtent proprement.\n";

constexpr size_t kMaxRequestBytes = 16 * 1024 * 1024; // two photos of at most 4 MB, and margin
constexpr size_t kMaxPhotoBytes = 4096000;

httplib::Server* gServer = nullptr;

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

void send(httplib::Response& res, const zelvan::HttpAnswer& a) {
    res.status = a.status;
    res.set_content(a.body, a.contentType);
}

} // namespace

int main(int argc, char** argv) {
    std::string dbFile, bind = "127.0.0.1", photos, accessLog;
    int port = 8080;
    bool demo = false;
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
        else if (a == "--port") {
            std::string p;
            value(p);
            char* end = nullptr;
            const long n = std::strtol(p.c_str(), &end, 10);
            if (!end || *end || n < 0 || n > 65535) {
                std::cerr << "Port invalide : " << p << "\n";
                return 2;
            }
            port = static_cast<int>(n);
        } else {
            std::cerr << "Option inconnue : " << a << "\n\n" << kHelp;
            return 2;
        }
    }
    if (dbFile.empty()) {
        std::cerr << "Il faut --db FICHIER.\n\n" << kHelp;
        return 2;
    }
    if (photos.empty())
        photos = dbFile + ".photos";

    std::string error;
    if (!std::filesystem::exists(dbFile)) {
        const bool ok = demo ? zelvan::createDemoDatabase(dbFile, photos, error)
                             : zelvan::createEmptyDatabase(dbFile, error);
        if (!ok) {
            std::cerr << "Création de la base impossible : " << error << "\n";
            return 1;
        }
        std::cout << (demo ? "Base de démonstration créée : " : "Base vide créée : ") << dbFile
                  << "\n";
    }
    std::error_code ec;
    std::filesystem::create_directories(photos, ec);

    // cpp-httplib keeps a thread per kept-alive connection: leave room for every workstation
    // of a dealership, not just one per core.
    const int threads = static_cast<int>(std::max(64u, 2 * std::thread::hardware_concurrency()));
    zelvan::ConnectionPool pool(dbFile, threads);
    if (!pool.ok()) {
        std::cerr << pool.error() << "\n";
        return 1;
    }
    zelvan::Endpoints endpoints(pool, photos);

    httplib::Server server;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server.set_payload_max_length(kMaxRequestBytes);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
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
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
        if (!logFile.is_open())
            return;
        const auto start = requestStart;
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        char line[64];
        std::snprintf(line, sizeof line, " %d %zu %.1f", res.status, res.body.size(), ms);
        std::lock_guard lock(logMutex);
        logFile << nowText() << ' ' << req.method << ' ' << req.target << line << '\n';
        logFile.flush();
    });

    auto decoded = [](const httplib::Request& req) {
        return decodeRequestTarget(req.target);
    };
    server.Get(R"(/(AxInfoStruct|AxInfoEquip|AxInfoVO|AxInfoCL|AxUpdate|AxInsert|AxQuery|ReportPDF))",
               [&](const httplib::Request& req, httplib::Response& res) {
                   send(res, endpoints.get(decoded(req)));
               });
    server.Post("/AxInsert", [&](const httplib::Request& req, httplib::Response& res) {
        std::vector<QueryPair> fields;
        std::vector<zelvan::UploadedFile> files;
        if (!req.is_multipart_form_data()) {
            send(res, endpoints.upload({}, {}));
            return;
        }
        // cpp-httplib keeps parts in a multimap by name; both pictures are named "File",
        // and the multimap keeps their order of arrival.
        for (const auto& [name, part] : req.files) {
            if (name == "File") {
                if (part.content.size() > kMaxPhotoBytes) {
                    zelvan::HttpAnswer a;
                    a.status = 413;
                    a.contentType = "text/plain; charset=UTF-8";
                    a.body = "Cliché trop volumineux.\n";
                    send(res, a);
                    return;
                }
                files.push_back({name, part.content});
            } else {
                fields.push_back({name, part.content});
            }
        }
        send(res, endpoints.upload(fields, files));
    });
    server.Get(R"(/photos/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
        send(res, endpoints.photo(req.matches[1]));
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
    std::cout << "BaseHRef  : http://" << host << ':' << port << "/\n"
              << "URLImages : http://" << host << ':' << port << "/photos/\n"
              << std::flush;

    gServer = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    server.listen_after_bind();
    gServer = nullptr;
    std::cout << "Arrêt du serveur.\n";
    return 0;
}
