// group_load: the mixed load of a dealership's salesmen against one address (a server or the
// balancer in front of several). Each client signs in with its own session, then, until the
// time is up, sends one request at a time: a quarter cost-line inserts, a quarter mileage
// updates, the rest record replies and searches. Prints one line of key=value figures:
// requests, rate, latency percentiles (ms), acknowledged writes and refusals.
//   group_load --port N [--host H] [--clients 64] [--seconds 30] [--tag RUN] [--sources A.B.C]
//              [--stock COPIES] [--photos DIR]
// With --photos (the demo's photo folder), a twelfth of the reads are photos of DIR read back
// through the server, and each salesman of the login vendeur uploads a photo of his own
// used vehicle (numbers 10 to 99, linked as the control links them) once in about 48 requests.
// With --sources, client t connects from its own loopback address A.B.(C + t / 254).(1 + t % 254),
// as each salesman has his own workstation (Linux answers all of 127/8).
// The password of the logins vendeur, compta and admin is read from BENCH_PASSWORD.

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Login {
    const char* name;
    int idUser;
    const char* site;
};
constexpr Login kLogins[] = {
    {"vendeur", 1, "LYON"}, {"compta", 2, "LYON"}, {"admin", 3, "VILLEFRANCHE"}};

// The demo dealership's vehicles: 101..190; the used ones 101..136 carry the cost lines. The
// bench may copy them (--stock N): copy k holds the same vehicles at 1000 * k above.
constexpr int kFirstVehicle = 101, kVehicles = 90, kUsedVehicles = 36, kCopyStep = 1000;

struct ClientFigures {
    std::vector<double> latencies, writeLatencies, readLatencies; // ms
    std::vector<double> photoLatencies, uploadLatencies;          // ms, of the two above
    long long inserts = 0, updates = 0, reads = 0, refused = 0, photoReads = 0, uploads = 0;
    std::string firstRefusal;
};

std::string sessionOf(const std::string& page) {
    const std::string mark = "name=\"BaseHRef\" value=\"";
    auto at = page.find(mark);
    if (at == std::string::npos)
        return {};
    at = page.find("/s/", at + mark.size());
    const auto end = page.find('"', at);
    return at == std::string::npos || end == std::string::npos ? std::string()
                                                               : page.substr(at, end - at);
}

bool refusedReply(const httplib::Result& res) {
    return !res || res->status != 200 || res->body.find("<LogItem>") != std::string::npos;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0;
    const auto i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", tag = "run", sources, photoDir;
    int port = 0, clients = 64, stock = 1;
    double seconds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--host")
            host = v;
        else if (a == "--port")
            port = std::atoi(v.c_str());
        else if (a == "--clients")
            clients = std::atoi(v.c_str());
        else if (a == "--seconds")
            seconds = std::atof(v.c_str());
        else if (a == "--tag")
            tag = v;
        else if (a == "--sources")
            sources = v;
        else if (a == "--stock")
            stock = std::atoi(v.c_str());
        else if (a == "--photos")
            photoDir = v;
        else {
            std::cerr << "group_load: unknown option " << a << "\n";
            return 2;
        }
    }
    const char* password = std::getenv("BENCH_PASSWORD");
    if (port <= 0 || clients <= 0 || seconds <= 0 || stock <= 0 || !password) {
        std::cerr << "usage: BENCH_PASSWORD=... group_load --port N [--host H] [--clients N]"
                     " [--seconds S] [--tag RUN] [--sources A.B.C] [--stock COPIES]\n";
        return 2;
    }

    // The photos read back, and the picture and thumbnail every upload sends.
    std::vector<std::string> photoNames;
    std::string uploadPhoto, uploadThumbnail;
    if (!photoDir.empty()) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(photoDir, ec)) {
            const std::string name = e.path().filename().string();
            // The demo's own (numbers below 10), not what an earlier run uploaded there.
            if (name.size() > 11 && name.front() == 'V' && name[8] == '-' && name[9] == '0' &&
                name.ends_with(".jpg"))
                photoNames.push_back(name);
        }
        std::sort(photoNames.begin(), photoNames.end());
        for (const std::string& name : photoNames)
            if (!name.ends_with("m.jpg") && uploadPhoto.empty()) {
                uploadPhoto = fileBytes(std::filesystem::path(photoDir) / name);
                uploadThumbnail = fileBytes(std::filesystem::path(photoDir) /
                                            (name.substr(0, name.size() - 4) + "m.jpg"));
            }
        if (photoNames.empty() || uploadPhoto.empty() || uploadThumbnail.empty()) {
            std::cerr << "group_load: no photo and thumbnail in " << photoDir << "\n";
            return 1;
        }
    }

    // Every client its own session, as every salesman has his own.
    std::vector<std::string> sessions(static_cast<size_t>(clients));
    {
        std::atomic<int> next{0};
        std::vector<std::thread> signers;
        for (int t = 0; t < 8; ++t)
            signers.emplace_back([&] {
                httplib::Client c(host, port);
                c.set_read_timeout(60, 0);
                for (int i; (i = next++) < clients;) {
                    const Login& l = kLogins[i % 3];
                    // The server hashes two passwords at a time and answers 503 to a sign-in
                    // that would wait behind more: tried again a moment later.
                    auto res = c.Post("/signin",
                                      httplib::Params{{"login", l.name}, {"password", password}});
                    for (int again = 0; res && res->status == 503 && again < 100; ++again) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        res = c.Post("/signin",
                                     httplib::Params{{"login", l.name}, {"password", password}});
                    }
                    sessions[static_cast<size_t>(i)] =
                        res && res->status == 200 ? sessionOf(res->body) : "";
                }
            });
        for (auto& s : signers)
            s.join();
        for (int i = 0; i < clients; ++i)
            if (sessions[static_cast<size_t>(i)].empty()) {
                std::cerr << "group_load: sign-in of client " << i << " failed\n";
                return 1;
            }
    }

    std::vector<ClientFigures> figures(static_cast<size_t>(clients));
    std::atomic<bool> started{false};
    std::atomic<int> ready{0};
    const auto until = [&] {
        return Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    Clock::time_point end;
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&, t] {
            ClientFigures& f = figures[static_cast<size_t>(t)];
            const std::string& session = sessions[static_cast<size_t>(t)];
            const int user = kLogins[t % 3].idUser;
            // Each client updates the mileage of its own vehicle, as a salesman edits his record.
            const int own = kFirstVehicle + t % kVehicles + kCopyStep * (t / kVehicles % stock);
            std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1);
            httplib::Client c(host, port);
            if (!sources.empty()) {
                int a = 0, b = 0, n = 0;
                std::sscanf(sources.c_str(), "%d.%d.%d", &a, &b, &n);
                const std::string source = std::to_string(a) + "." + std::to_string(b) + "." +
                                           std::to_string(n + t / 254) + "." +
                                           std::to_string(1 + t % 254);
                c.set_socket_options([source](int fd) {
                    sockaddr_in from{};
                    from.sin_family = AF_INET;
                    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
                    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
                        std::perror(("group_load: bind " + source).c_str());
                });
            }
            c.set_keep_alive(true);
            c.set_read_timeout(60, 0);
            c.set_connection_timeout(10, 0);
            // The connection is opened before the clock starts: the steady load's latency does
            // not count connecting.
            c.Get(session + "AxInfoVO?XMLC_OutputFormat=XML&idTVO=" + std::to_string(own) +
                  "&UserID=" + std::to_string(user));
            ready.fetch_add(1);
            while (!started.load())
                std::this_thread::yield();
            long long n = 0, km = 10000 + 100000LL * t;
            int nextUpload = 10;
            while (Clock::now() < end) {
                const int kind = static_cast<int>(rng() % 4);
                if (!photoNames.empty() && kind >= 2) {
                    const unsigned r = rng() % 24;
                    // The salesman's group attaches photos to used vehicles.
                    const bool upload = r == 23 && user == 1 && nextUpload <= 99 &&
                                        (own - kFirstVehicle) % kCopyStep < kUsedVehicles;
                    if (r >= 16 && (upload || r < 23)) {
                        const auto t0 = Clock::now();
                        const auto send = [&]() -> httplib::Result {
                            if (upload) {
                                char name[32];
                                std::snprintf(name, sizeof name, "V%07d-%02d", own, nextUpload);
                                const std::string link =
                                    "INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, "
                                    "NomImage, DateImage) VALUES (:NewID, " +
                                    std::to_string(own) + ", " + std::to_string(nextUpload++) +
                                    ", '" + name + "', '2024-12-01%2010:00:00')";
                                const std::string big = std::string(name) + ".jpg",
                                                  small = std::string(name) + "m.jpg";
                                return c.Post(session + "AxInsert",
                                              httplib::MultipartFormDataItems{
                                                  {"NFImage", big, "", ""},
                                                  {"XMLC_OutputFormat", "XML", "", ""},
                                                  {"SQLExecute", link, "", ""},
                                                  {"MAX_FILE_SIZE", "4096000", "", ""},
                                                  {"File", uploadPhoto, big, "file"},
                                                  {"NFImageMini", small, "", ""},
                                                  {"File", uploadThumbnail, small, "file"}});
                            }
                            return c.Get(session + "photos/" +
                                         photoNames[rng() % photoNames.size()]);
                        };
                        auto res = send();
                        const double ms =
                            std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                        f.latencies.push_back(ms);
                        (upload ? f.writeLatencies : f.readLatencies).push_back(ms);
                        (upload ? f.uploadLatencies : f.photoLatencies).push_back(ms);
                        if (refusedReply(res)) {
                            ++f.refused;
                            if (f.firstRefusal.empty())
                                f.firstRefusal =
                                    res ? std::to_string(res->status) + " " +
                                              res->body.substr(0, 300)
                                        : "no reply: " + httplib::to_string(res.error());
                            continue;
                        }
                        ++(upload ? f.uploads : f.photoReads);
                        continue;
                    }
                }
                const int vehicle =
                    kFirstVehicle + static_cast<int>(rng() % kVehicles) +
                    kCopyStep * static_cast<int>(rng() % static_cast<unsigned>(stock));
                const int used = kFirstVehicle + static_cast<int>(rng() % kUsedVehicles) +
                                 kCopyStep * static_cast<int>(rng() % static_cast<unsigned>(stock));
                std::string target;
                if (kind == 0)
                    target = session +
                             "AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert%20into%20[tVO%20-%"
                             "20Frevo]"
                             "%20(LibelleFrevo,MontantHT,idVO,idFrevo)%20Values%20('BENCH-" +
                             tag + "-" + std::to_string(t) + "-" + std::to_string(++n) +
                             "',10,%20" + std::to_string(used) + ",%20:NewID)";
                else if (kind == 1)
                    target = session +
                             "AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update%20tVehicles%20set%"
                             "20KMS=" +
                             std::to_string(++km) + "%20where%20(idVO=" + std::to_string(own) + ")";
                else if (rng() % 2)
                    target = session +
                             "AxInfoVO?XMLC_OutputFormat=XML&idTVO=" + std::to_string(vehicle) +
                             "&UserID=" + std::to_string(user);
                else
                    // The control's search by number, within the salesman's site.
                    target = session +
                             "AxQuery?XMLC_OutputFormat=XML&SQL=Select%20NVO,%20idtVO,%20idVO,"
                             "%20InfoMarque,%20InfoVersion,%20Immatriculation%20from%20(select%20*"
                             "%20from%20TVO%20VO%20)%20where%20(NVO%3E" +
                             std::to_string(24000 + rng() % 20000) +
                             ")%20and%20(Concession%3D%27ZELVAN%27)%20and%20(Site%3D%27" +
                             kLogins[t % 3].site + "%27)%20order%20by%20NVO";
                const auto t0 = Clock::now();
                auto res = c.Get(target);
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                f.latencies.push_back(ms);
                (kind < 2 ? f.writeLatencies : f.readLatencies).push_back(ms);
                if (refusedReply(res)) {
                    ++f.refused;
                    if (f.firstRefusal.empty())
                        f.firstRefusal = res ? std::to_string(res->status) + " " + res->body
                                             : "no reply: " + httplib::to_string(res.error());
                    continue;
                }
                (kind == 0 ? f.inserts : kind == 1 ? f.updates : f.reads) += 1;
            }
        });
    while (ready.load() < clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = Clock::now();
    end = until();
    started = true;
    for (auto& th : threads)
        th.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all, writes, reads, photos, uploads;
    ClientFigures total;
    for (const ClientFigures& f : figures) {
        all.insert(all.end(), f.latencies.begin(), f.latencies.end());
        photos.insert(photos.end(), f.photoLatencies.begin(), f.photoLatencies.end());
        uploads.insert(uploads.end(), f.uploadLatencies.begin(), f.uploadLatencies.end());
        total.photoReads += f.photoReads;
        total.uploads += f.uploads;
        writes.insert(writes.end(), f.writeLatencies.begin(), f.writeLatencies.end());
        reads.insert(reads.end(), f.readLatencies.begin(), f.readLatencies.end());
        total.inserts += f.inserts;
        total.updates += f.updates;
        total.reads += f.reads;
        total.refused += f.refused;
        if (total.firstRefusal.empty())
            total.firstRefusal = f.firstRefusal;
    }
    for (auto* v : {&all, &writes, &reads, &photos, &uploads})
        std::sort(v->begin(), v->end());
    if (!total.firstRefusal.empty()) {
        std::string shown = total.firstRefusal.substr(0, 600);
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        std::cerr << "group_load: first refusal: " << shown << "\n";
    }
    std::printf(
        "requests=%zu rate=%.0f p50=%.1f p99=%.1f max=%.1f inserts=%lld updates=%lld reads=%lld"
        " refused=%lld",
        all.size(), static_cast<double>(all.size()) / elapsed, percentile(all, 0.50),
        percentile(all, 0.99), all.empty() ? 0.0 : all.back(), total.inserts, total.updates,
        total.reads, total.refused);
    for (const auto& [name, v] : {std::pair{"write", &writes}, std::pair{"read", &reads}})
        std::printf(" %s_p50=%.1f %s_p99=%.1f %s_max=%.1f", name, percentile(*v, 0.50), name,
                    percentile(*v, 0.99), name, v->empty() ? 0.0 : v->back());
    if (!photoNames.empty()) {
        std::printf(" photo_reads=%lld uploads=%lld", total.photoReads, total.uploads);
        for (const auto& [name, v] : {std::pair{"photo", &photos}, std::pair{"upload", &uploads}})
            std::printf(" %s_p50=%.1f %s_p99=%.1f %s_max=%.1f", name, percentile(*v, 0.50), name,
                        percentile(*v, 0.99), name, v->empty() ? 0.0 : v->back());
    }
    std::printf("\n");
    return 0;
}
